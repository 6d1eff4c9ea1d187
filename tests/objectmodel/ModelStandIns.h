// Stand-ins for option groups of plug-ins this system does not have (the loader would skip them):
// plain model objects that keep the type, element and content element names that stored
// configuration files use, so that the upgrade rules written for those groups can be tested. The
// window rules and the options load through their real classes.
#pragma once

#include <mutex>
#include <string>

#include "uicore/BOM_UI_Classes.h"
#include "objectmodel/core/BOMObjects.h"
#include "model/uModelLoadClasses.h"
#include "model/uWindowRules.h"
#include "modelbase/uAgents.h"

namespace omtest {

class TStandIn : public TBOMObject {
 public:
  TStandIn(const std::string& type, const std::string& element, const std::string& contentElement) {
    FTypeName = type;
    FElementName = element;
    FContentElementName = contentElement;
  }
};

// Registers the model core and the UI framework as the programs do, the window-rule and options
// model and the stand-ins (once per process).
inline void RegisterModelStandIns() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIFrameworkClasses();
    RegisterAgentClasses();
    RegisterWindowRuleModelClasses();
    RegisterVelmoraWindowsClass();
    const struct {
      const char* Type;
      const char* Element;
      const char* ContentElement;
    } standIns[] = {
        {"SLIDESHOWSCREENSAVEROPTIONS", "Options", "object"},
        {"CLIPBOARDPLUGINOPTIONS", "Options", "object"},
        {"VIRTUALDESKTOPSPLUGINOPTIONS", "Options", "object"},
        {"MULTIMONPROFILESPLUGINOPTIONS", "Options", "object"},
        {"RECENTFOLDERSPLUGINOPTIONS", "Options", "object"},
    };
    for (const auto& s : standIns) {
      if (ClassesRegistry().Find(s.Type)) continue;
      const std::string type = s.Type, element = s.Element, content = s.ContentElement;
      RegisterObjectClass(type, [=] {
        return std::static_pointer_cast<TAbstractObject>(std::make_shared<TStandIn>(type, element, content));
      });
    }
  });
}

}  // namespace omtest
