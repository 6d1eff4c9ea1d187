#include "uicore/BOM_UI_Classes.h"

#include <vector>

#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_ContentAccessor.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "uicore/BOM_UI_MultiLanguages.h"
#include "uicore/BOM_UI_MultiSourceProxy.h"
#include "uicore/BOM_UI_NavigationHistory.h"
#include "uicore/BOM_UI_Objects.h"
#include "uicore/BOM_UI_Search.h"
#include "uicore/BOM_UI_UndoRedo.h"
#include "uicore/uConverterOperators.h"
#include "objectmodel/core/BOMTemplates.h"

namespace {
// A template library's "AutoExec" items that are data flows transfer once after loading, in order.
void TransferAutoExecFlows(const IBOMCollectionPtr& items) {
  // The flows run by this loop only: a flow that changes the source of a later one would otherwise
  // run that one early, and then again in its turn.
  struct TSuspended {
    std::vector<IUIDataflowPtr> Flows;
    ~TSuspended() {
      for (const auto& flow : Flows) flow->Resume();
    }
  } suspended;
  for (int i = 0; i < items->GetCount(); ++i)
    if (auto flow = items->ItemSupports<IUIDataflow>(i)) suspended.Flows.push_back(flow);
  for (const auto& flow : suspended.Flows) flow->Suspend();
  for (const auto& flow : suspended.Flows) flow->Transfer();
}
}  // namespace

void RegisterUIFrameworkClasses() {
  RegisterBOMObjectClasses();
  RegisterTemplateLibraryClass();
  SetTemplateAutoExecStep(TransferAutoExecFlows);
  RegisterUIElementClasses();
  RegisterUICommandClasses();
  RegisterUIDataflowClasses();
  RegisterUIUndoRedoClasses();
  RegisterUINavigationHistoryClasses();
  RegisterUIMultiSourceProxyClasses();
  RegisterUIContentAccessorClasses();
  RegisterUIMultiLanguagesClasses();
  RegisterUISearchClasses();
  RegisterConverterOperatorClasses();
}
