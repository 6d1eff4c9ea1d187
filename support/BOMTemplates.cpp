#include "support/BOMTemplates.h"

#include <mutex>

#include "config/ui/BOM_UI_Interfaces.h"

namespace {

// The content list of the first library created in the process.
IBOMCollectionPtr& ProcessTemplates() {
  static IBOMCollectionPtr templates;
  return templates;
}

}  // namespace

TBOMTemplateLibrary::TBOMTemplateLibrary() {
  FTypeName = "Templates";
  FElementName = "Templates";
  FContentType = "object";
  SetName("Templates");
  if (!ProcessTemplates()) ProcessTemplates() = GetContent();
}

void TBOMTemplateLibrary::LoadCustom(const IHierStoragePtr&) {
  auto autoExec = Supports<IBOMObjectSlave>(FindObject("AutoExec"));
  if (!autoExec || autoExec->ContentEmpty()) return;
  autoExec->Initialize(SelfRef<IBOMObjectOwner>(this));
  auto flows = autoExec->GetContent();
  for (int i = 0; i < flows->GetCount(); ++i)
    if (auto flow = flows->ItemSupports<IUIDataflow>(i)) flow->Transfer();
  autoExec->Finalize();
}

IBOMObjectPtr FindTemplate(std::string_view name) {
  const auto& templates = ProcessTemplates();
  return templates ? templates->GetItemByName(name) : nullptr;
}

void RegisterTemplateLibraryClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TBOMTemplateLibrary>("Templates"); });
}

void ReleaseTemplateList() {
  ProcessTemplates().reset();
}
