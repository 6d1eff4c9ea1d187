#pragma once
// A center description with the menu manager and the log console, whose registry options lie under
// a key of the test program's own (programs that run side by side keep apart), and the rule report
// as the rule dispatcher sends it.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "center/ControlCenterInterfaces.h"
#include "objectmodel/core/BOMInterfaces.h"

namespace zqtest {

class TLogConsoleCenter {
 public:
  explicit TLogConsoleCenter(const std::string& keyName)
      : Key("SOFTWARE\\Velmora Tools\\Zelquar Tests\\" + keyName), Description(MakeDescription(Key)) {}
  // Under HKEY_CURRENT_USER.
  const std::string Key;
  // The text of center.ini.
  const std::string Description;

  void DeleteKey() const { ::RegDeleteTreeA(HKEY_CURRENT_USER, Key.c_str()); }

 private:
  static std::string MakeDescription(const std::string& key) {
    const std::string regKey = "RegKey=\"" + key + "\"";
    return R"(<App>
  <Options name="Options" type="Options"><content>
    <Options name="Registry" type="REGISTRYOPTIONS"><content>
      <object name="PluginsOptions" type="PLUGINSOPTIONS"><content>
        <object name="LogConsoleWindow" type="PLUGINSOPTIONS"><content>
          <object name="Enabled" type="PLUGINOPTIONS" ParamType="Bool" ParamValue="-1" )" +
           regKey + R"(/>
          <object name="window_position" type="PLUGINOPTIONS" ParamType="String" ParamValue="-30000,-30000,-29400,-29600" )" +
           regKey + R"(/>
        </content></object>
      </content></object>
    </content></Options>
  </content></Options>
  <plugins type="plugins"><content>
    <plugin name="MenuManager" type="MenuManagerPlugin"/>
    <plugin name="LogConsoleWindow" type="LogConsoleWindowPlugin" has_registry_options="-1"/>
  </content></plugins>
  <BL type="object"/>
</App>)";
  }
};

// A rule report for one window of "C:\prog.exe", through the console's rule-logger interface.
inline void ReportRuleEvent(const IBOMObjectPtr& app, const std::string& caption, int32_t kind,
                            int32_t ruleType, const std::string& rule = "Rule") {
  auto logger = std::dynamic_pointer_cast<ICCRuleLogger>(app->FindObject("plugins/LogConsoleWindow"));
  logger->LogRuleEvent(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234)), kind, "C:\\prog.exe", caption,
                       "TestClass", rule, ruleType);
}

}  // namespace zqtest
