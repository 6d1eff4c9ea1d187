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

void TBOMTemplateLibrary::Load(const IHierStoragePtr& node) {
  ++FLoadDepth;
  struct TDepth {
    int& Depth;
    ~TDepth() { --Depth; }
  } depth{FLoadDepth};
  TBOMObject::Load(node);
  // Loaded and run: from now on the templates do not change, and copies share their items.
  if (FLoadDepth == 1)
    if (const auto& templates = ContentList())
      for (int i = 0; i < templates->GetCount(); ++i)
        if (auto* item = dynamic_cast<TBOMObject*>(templates->GetItemAt(i).get())) item->FreezeAsTemplate();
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
  // Without a registered step (a program without data flows) the items are only initialized.
  if (const TTemplateAutoExecStep step = GAutoExecStep.load()) step(autoExec->GetContent());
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
