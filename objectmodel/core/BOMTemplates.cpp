#include "objectmodel/core/BOMTemplates.h"

#include <atomic>
#include <mutex>

namespace {

// The content list of the first library created in the process.
IBOMCollectionPtr& ProcessTemplates() {
  static IBOMCollectionPtr templates;
  return templates;
}

std::atomic<TTemplateAutoExecStep> GAutoExecStep{nullptr};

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
  // Without a registered step (a program without data flows) the items are only initialized.
  if (const TTemplateAutoExecStep step = GAutoExecStep.load())
    for (int i = 0; i < flows->GetCount(); ++i) step(flows->GetItemAt(i));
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

void SetTemplateAutoExecStep(TTemplateAutoExecStep step) {
  GAutoExecStep.store(step);
}

void ReleaseTemplateList() {
  ProcessTemplates().reset();
}
