// Stand-ins for the classes of the window-rule and options model, which this library does not
// hold: plain model objects that keep the type, element and content element names that stored
// configuration files use, so that such files load into a tree with the right shape.
#pragma once

#include <mutex>
#include <string>

#include "config/ui/BOM_UI_Classes.h"
#include "objectmodel/core/BOMObjects.h"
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

// Registers the model core and the UI framework as the programs do, the agents and the stand-ins
// (once per process).
inline void RegisterModelStandIns() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIFrameworkClasses();
    RegisterAgentClasses();
    const struct {
      const char* Type;
      const char* Element;
      const char* ContentElement;
    } standIns[] = {
        {"BL", "BL", "object"},
        {"WINDOWRULES", "window_rules", "window_rule"},
        {"WINDOWRULE", "window_rule", "object"},
        {"DEFAULTWINDOWRULE", "window_rule", "object"},
        {"triggers", "triggers", "trigger"},
        {"actions", "actions", "action"},
        {"CAPTIONBUTTONTRIGGER", "trigger", "object"},
        {"WMCREATEMESSAGETRIGGER", "trigger", "object"},
        {"WMDESTROYMESSAGETRIGGER", "trigger", "object"},
        {"CAPTIONBUTTONAGENTS", "agents", "agent"},
        {"COMBOAGENTS", "agents", "agent"},
        {"CAPTIONBUTTONAGENT", "agent", "object"},
        {"MESSAGEAGENT", "agent", "object"},
        {"CHANGEWINDOWSTYLEACTION", "action", "object"},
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
      const std::string type = s.Type, element = s.Element, content = s.ContentElement;
      RegisterObjectClass(type, [=] {
        return std::static_pointer_cast<TAbstractObject>(std::make_shared<TStandIn>(type, element, content));
      });
    }
  });
}

}  // namespace omtest
