#include "support/BOMTemplates.h"

#include <mutex>
#include <vector>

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

void TBOMTemplateLibrary::Load(const IHierStoragePtr& node) {
  ++FLoadDepth;
  struct TDepth {
    int& Depth;
    ~TDepth() { --Depth; }
  } depth{FLoadDepth};
  TBOMObject::Load(node);
}

void TBOMTemplateLibrary::LoadCustom(const IHierStoragePtr&) {
  if (FLoadDepth > 1) return;
  auto autoExec = Supports<IBOMObjectSlave>(FindObject("AutoExec"));
  if (!autoExec || autoExec->ContentEmpty()) return;
  autoExec->Initialize(SelfRef<IBOMObjectOwner>(this));
  // Finalized on every way out, so that no flow stays bound to its source and runs again later.
  struct TFinalize {
    IBOMObjectSlave& Object;
    ~TFinalize() {
      if (Object.IsInitialized()) Object.Finalize();
    }
  } finalize{*autoExec};
  if (!autoExec->IsInitialized()) return;
  // The flows run by this loop only: a flow that changes the source of a later one would otherwise
  // run that one early, and then again in its turn.
  struct TSuspended {
    std::vector<IUIDataflowPtr> Flows;
    ~TSuspended() {
      for (const auto& flow : Flows) flow->Resume();
    }
  } suspended;
  const auto content = autoExec->GetContent();
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto flow = content->ItemSupports<IUIDataflow>(i)) suspended.Flows.push_back(flow);
  for (const auto& flow : suspended.Flows) flow->Suspend();
  for (const auto& flow : suspended.Flows) flow->Transfer();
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
