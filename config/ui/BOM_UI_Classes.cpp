#include "config/ui/BOM_UI_Classes.h"

#include "config/ui/BOM_UI_Commands.h"
#include "config/ui/BOM_UI_ContentAccessor.h"
#include "config/ui/BOM_UI_Dataflow.h"
#include "config/ui/BOM_UI_MultiLanguages.h"
#include "config/ui/BOM_UI_MultiSourceProxy.h"
#include "config/ui/BOM_UI_NavigationHistory.h"
#include "config/ui/BOM_UI_Objects.h"
#include "config/ui/BOM_UI_Search.h"
#include "config/ui/BOM_UI_Transaction.h"
#include "config/ui/BOM_UI_UndoRedo.h"
#include "support/BOMTemplates.h"

#include "support/uConverterOperators.h"

void RegisterUIFrameworkClasses() {
  RegisterBOMObjectClasses();
  RegisterTemplateLibraryClass();
  RegisterUIElementClasses();
  RegisterUICommandClasses();
  RegisterUIDataflowClasses();
  RegisterUIUndoRedoClasses();
  RegisterUITransactionClasses();
  RegisterUINavigationHistoryClasses();
  RegisterUIMultiSourceProxyClasses();
  RegisterUIContentAccessorClasses();
  RegisterUIMultiLanguagesClasses();
  RegisterUISearchClasses();
  RegisterConverterOperatorClasses();
}
