// The template library: the model object that holds a program's named templates. Objects loaded
// with a "template" attribute, and model objects that name their base template in code, copy their
// defaults from the template of that name. The first library created in a process is the one in
// which FindTemplate looks for the rest of the process.
#pragma once

#include <string_view>

#include "objectmodel/core/BOMObjects.h"

class TBOMTemplateLibrary : public TBOMObject {
 public:
  TBOMTemplateLibrary();

  // Templates are never initialized, so the library initializes only itself.
  void InitSubObjects() override {}
  void InitContent() override {}
  void AfterInit() override {}
  void DoneSubObjects() override {}
  void DoneContent() override {}
  // Runs the data flows of the child "AutoExec" once, in order, when the outermost load ends (an
  // own storage or a partial load reads the library from within its load).
  void Load(const IHierStoragePtr& node) override;
  void LoadCustom(const IHierStoragePtr& node) override;

 private:
  int FLoadDepth = 0;
};

// The template of that name in the first library of the process; null when there is none (or no
// library was created yet).
IBOMObjectPtr FindTemplate(std::string_view name);

// Registers "Templates" (once per process).
void RegisterTemplateLibraryClass();

// What the items of "AutoExec" do when the library has loaded (called once with all of them, in
// order, while they are initialized). The data flows that run there belong to the UI framework
// above this layer, which registers the step with its classes.
using TTemplateAutoExecStep = void (*)(const IBOMCollectionPtr& items);
void SetTemplateAutoExecStep(TTemplateAutoExecStep step);

// Lets go of the process-wide template list (at the end of the program); the next library created
// becomes the source of FindTemplate.
void ReleaseTemplateList();
