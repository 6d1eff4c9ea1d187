// Stand-ins for the classes of the options model that are not built yet: plain model objects that
// keep the type, element and content element names that stored configuration files use, so that
// such files load into a tree with the right shape. The window rules load through their real
// classes.
#pragma once

#include <mutex>
#include <string>

#include "config/ui/BOM_UI_Classes.h"
#include "objectmodel/core/BOMObjects.h"
#include "model/uModelLoadClasses.h"
#include "model/uWindowRules.h"
#include "objectmodel/base/uAgents.h"

namespace omtest {

class TStandIn : public TBOMObject {
 public:
  TStandIn(const std::string& type, const std::string& element, const std::string& contentElement) {
    FTypeName = type;
    FElementName = element;
    FContentElementName = contentElement;
  }
};

// Registers the model core and the UI framework as the programs do, the window-rule model and the
// option stand-ins (once per process).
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
        {"Options", "Options", "Options"},
        {"GENERALOPTIONS", "Options", "object"},
        {"REGISTRYOPTIONS", "Options", "object"},
        {"REGISTRYOPTIONSITEM", "object", "object"},
        {"PLUGINSOPTIONS", "object", "object"},
        {"PLUGINOPTIONS", "object", "object"},
        {"CAPTIONBUTTONSOPTIONS", "Options", "object"},
        {"CAPTIONBUTTONSOPTIONSITEM", "object", "object"},
        {"HOTKEYSTRIGGEROPTIONS", "Options", "object"},
        {"HOTKEYSTRIGGEROPTIONSITEM", "object", "object"},
        {"WINDOWSNAPPINGOPTIONS", "Options", "object"},
        {"MOUSEOPTIONS", "Options", "object"},
        {"MOUSEOPTIONSITEM", "object", "object"},
        {"COMBOACTIONOPTIONS", "Options", "object"},
        {"COMBOACTIONOPTIONSITEM", "object", "object"},
        {"SLIDESHOWSCREENSAVEROPTIONS", "Options", "object"},
        {"CLIPBOARDPLUGINOPTIONS", "Options", "object"},
        {"VIRTUALDESKTOPSPLUGINOPTIONS", "Options", "object"},
        {"MULTIMONPROFILESPLUGINOPTIONS", "Options", "object"},
        {"RECENTFOLDERSPLUGINOPTIONS", "Options", "object"},
    };
    for (const auto& s : standIns) {
      // The options model's real classes take the names they already have.
      if (ClassesRegistry().Find(s.Type)) continue;
      const std::string type = s.Type, element = s.Element, content = s.ContentElement;
      RegisterObjectClass(type, [=] {
        return std::static_pointer_cast<TAbstractObject>(std::make_shared<TStandIn>(type, element, content));
      });
    }
  });
}

}  // namespace omtest
