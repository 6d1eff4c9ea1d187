#include "config/ui/BOM_UI_Classes.h"

#include "config/ui/BOM_UI_Commands.h"
#include "config/ui/BOM_UI_Dataflow.h"
#include "config/ui/BOM_UI_Objects.h"
#include "config/ui/BOM_UI_UndoRedo.h"
#include "config/ui/uConverterOperators.h"
#include "objectmodel/core/BOMTemplates.h"

namespace {
// A template library's "AutoExec" items that are data flows transfer once after loading.
void TransferAutoExecFlow(const IBOMObjectPtr& item) {
  if (auto flow = Supports<IUIDataflow>(item)) flow->Transfer();
}
}  // namespace

void RegisterUIFrameworkClasses() {
  RegisterBOMObjectClasses();
  RegisterTemplateLibraryClass();
  SetTemplateAutoExecStep(TransferAutoExecFlow);
  RegisterUIElementClasses();
  RegisterUICommandClasses();
  RegisterUIDataflowClasses();
  RegisterUIUndoRedoClasses();
  RegisterConverterOperatorClasses();
}
