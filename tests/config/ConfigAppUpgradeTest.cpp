// Files of an older version opened by the configuration program, over the shipped description and
// stand-in widgets: the load upgrades them once and saves them at this version, a later start
// finds nothing to upgrade and writes nothing, and what the user set since (the middle-click
// quick settings, which an upgrade from 6.3 takes from an old option) is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modelbase/uConverterRules.h"
#include "modelbase/uModelGeneralClasses.h"
#include "support/Routines.h"
#include "tests/config/ConfigAppFixture.h"

namespace {

// Options as version 6.3 wrote them: the center's own start and stop hot keys (gone since 6.4),
// the quick settings by middle click switched off in the general options (moved in 6.5).
constexpr char kOldOptions[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Options version="6.3">
  <content>
    <Options name="General" type="GENERALOPTIONS">
      <params><param name="quick_settings_via_middle_click">0</param></params>
    </Options>
    <Options name="HotKeys" type="HOTKEYSTRIGGEROPTIONS">
      <content>
        <object name="StartCenter" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="hotkey">Win+Ctrl+83</param></params></object>
      </content>
    </Options>
    <Options name="WindowSnapping" type="WINDOWSNAPPINGOPTIONS">
      <params><param name="snapping_mode">1</param></params>
    </Options>
  </content>
</Options>
)";

// Window rules as version 6.2 wrote them: a rule with the "Office2007" skin (renamed in 6.3).
constexpr char kOldRules[] = R"(<?xml version="1.0" encoding="utf-8"?>
<BL version="6.2">
  <window_rules type="WINDOWRULES">
    <content>
      <window_rule name="Office notes" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
        <triggers><content>
          <trigger name="CaptionButtons" type="CAPTIONBUTTONTRIGGER">
            <params><param name="skin">Office2007</param></params>
          </trigger>
        </content></triggers>
      </window_rule>
    </content>
  </window_rules>
</BL>
)";

// The highest version a converter of the rules file moves the object to.
std::string NewestConverterVersion(const std::string& versionObject) {
  std::string newest = "0";
  auto rules = GetConfigUpgradeRules();
  for (int i = 0; rules && i < rules->GetContent()->GetCount(); ++i) {
    auto converter = rules->GetContent()->GetItemAt(i);
    if (converter->GetParamStr("VersionObject") != versionObject || !converter->ParamExists("version")) continue;
    const std::string version = converter->GetParamStr("version");
    if (VersionToNumber(version, 0) > VersionToNumber(newest, 0)) newest = version;
  }
  FreeConfigUpgradeRules();
  return newest;
}

class ConfigAppUpgrade : public ::testing::Test {
 protected:
  omtest::PackedData Data;
  omtest::TempFolder Folder;
  std::vector<TCenterCommandToSend> Sent;
  std::vector<std::string> Logged;
  configtest::TConfigAppSeams Seams{Folder, Services()};
  std::shared_ptr<TCBApp> App;

  TCBAppServices Services() {
    TCBAppServices services;
    services.SendCenterCommand = [this](int32_t code, const std::string& data) { Sent.push_back({code, data}); };
    services.RequestCenterCommand = [](TCBApp&) {};
    services.Log = [this](const std::string& line) { Logged.push_back(line); };
    return services;
  }
  void TearDown() override { configtest::StopConfigApp(App); }
  void Start() {
    configtest::StopConfigApp(App);
    App = configtest::StartConfigApp();
    ASSERT_TRUE(App && App->IsInitialized());
  }
  bool QuickSettingsByMiddleClick() {
    auto item = App->FindObject("Options/Mouse/QuickSettings");
    return item && item->GetParamBool("Enabled", false);
  }
};

TEST_F(ConfigAppUpgrade, OldFilesAreUpgradedAndSavedOnceAndLaterSettingsAreKept) {
  Folder.Write("options.ini", kOldOptions);
  Folder.Write("WindowRules.ini", kOldRules);
  const std::string optionsVersion = NewestConverterVersion("Options");
  const std::string rulesVersion = NewestConverterVersion("BL");

  Start();
  EXPECT_EQ(App->UpgradedDocuments(), (std::vector<std::string>{"Options", "BL"}));
  // In memory and on disk alike: the two programs work on the same data.
  EXPECT_FALSE(App->FindObject("Options/HotKeys/StartCenter")) << "the center's own hot keys went in 6.4";
  EXPECT_FALSE(QuickSettingsByMiddleClick()) << "6.5 took the old general option";
  EXPECT_EQ(App->FindObject("BL/window_rules/Office notes/triggers/CaptionButtons")->GetParamStr("skin"),
            "Office2007_Blue");
  EXPECT_FALSE(App->IsChanged()) << "nothing is left to ask about at the end";
  const std::string options = Folder.Read("options.ini"), rules = Folder.Read("WindowRules.ini");
  EXPECT_NE(options.find("version=\"" + optionsVersion + "\""), std::string::npos) << options;
  EXPECT_EQ(options.find("StartCenter"), std::string::npos) << options;
  EXPECT_NE(rules.find("version=\"" + rulesVersion + "\""), std::string::npos) << rules;
  EXPECT_EQ(rules.find(">Office2007<"), std::string::npos) << "the skin's new name is the default one\n" << rules;
  EXPECT_TRUE(Sent.empty()) << "the center upgrades what it loads itself";

  // The user switches the quick settings by middle click on and saves.
  App->FindObject("Options/Mouse/QuickSettings")->SetParam("Enabled", Variant(true));
  auto save = Supports<IUICommand>(CreateBOMObject("bomuicommand", "AppSave"));
  App->HandleCommand(save, App->SelfElement());
  ASSERT_NE(Folder.Read("options.ini"), options);

  // The next start of either program finds the files current: nothing is upgraded, nothing
  // written, and the setting stays.
  const std::string savedOptions = Folder.Read("options.ini"), savedRules = Folder.Read("WindowRules.ini");
  Start();
  EXPECT_TRUE(App->UpgradedDocuments().empty());
  EXPECT_TRUE(VersionObjectsToUpgrade(App).empty()) << "the center's test of its loaded files";
  FreeConfigUpgradeRules();
  EXPECT_TRUE(QuickSettingsByMiddleClick());
  EXPECT_EQ(App->FindObject("BL/window_rules/Office notes/triggers/CaptionButtons")->GetParamStr("skin"),
            "Office2007_Blue");
  EXPECT_EQ(Folder.Read("options.ini"), savedOptions);
  EXPECT_EQ(Folder.Read("WindowRules.ini"), savedRules);
}

// "The whole work area" as earlier versions of this one stored it ("0_100%mx0_100%m", which leaves
// the window as it is) becomes the work area's full size wherever it was stored: a rule's button
// and its automatic action, the default rule's button, a custom hot key and a custom click. Other
// sizes, and the same text in another setting, stay as they were.
TEST_F(ConfigAppUpgrade, TheOldWholeWorkAreaSizeBecomesTheWorkAreasFullSize) {
  constexpr char kOld[] = "0_100%mx0_100%m";
  const auto size = [](const char* value) {
    return std::string(R"(<param name="window_size">)") + value + "</param>";
  };
  Folder.Write("WindowRules.ini", std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<BL version="8.15">
  <window_rules type="WINDOWRULES">
    <content>
      <window_rule name="Sized" type="WINDOWRULE">
        <triggers><content>
          <trigger name="CaptionButtons" type="CAPTIONBUTTONTRIGGER"><agents type="CAPTIONBUTTONAGENTS"><content>
            <agent name="ResizeWindow" type="CAPTIONBUTTONAGENT"><params>)") + size(kOld) + R"(</params></agent>
          </content></agents></trigger>
          <trigger name="CreateMessage" type="WMCREATEMESSAGETRIGGER"><agents type="MESSAGEAGENTS"><content>
            <agent name="ResizeWindow" type="MESSAGEAGENT"><params>)" + size(kOld) + R"(</params></agent>
          </content></agents></trigger>
        </content></triggers>
      </window_rule>
    </content>
  </window_rules>
  <window_rule name="DefaultWindowRule" type="DEFAULTWINDOWRULE">
    <triggers><content>
      <trigger name="CaptionButtons" type="CAPTIONBUTTONTRIGGER"><agents type="CAPTIONBUTTONAGENTS"><content>
        <agent name="ResizeWindow" type="CAPTIONBUTTONAGENT"><params>)" + size(kOld) + R"(</params></agent>
      </content></agents></trigger>
    </content></triggers>
  </window_rule>
</BL>
)");
  Folder.Write("options.ini", std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<Options version="8.15">
  <content>
    <Options name="HotKeys" type="HOTKEYSTRIGGEROPTIONS"><content>
      <object name="custom_hotkey_1" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="Custom"></param><param name="action_name">ResizeWindow</param><param name="hotkey">Win+Shift+65</param>)") + size(kOld) + R"(</params></object>
      <object name="custom_hotkey_2" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="Custom"></param><param name="action_name">ResizeWindow</param><param name="hotkey">Win+Shift+66</param>)" + size("0_640x480") + R"(</params></object>
    </content></Options>
    <Options name="Mouse" type="MOUSEOPTIONS"><content>
      <object name="Custom Mouse Click_1" type="MOUSEOPTIONSITEM"><params><param name="Custom"></param><param name="action_name">ResizeWindow</param>)" + size(kOld) + R"(</params></object>
      <object name="Custom Mouse Click_2" type="MOUSEOPTIONSITEM"><params><param name="Custom"></param><param name="action_name">RunMacro</param><param name="macro_text">0_100%mx0_100%m</param></params></object>
    </content></Options>
  </content>
</Options>
)");
  Start();
  EXPECT_EQ(App->UpgradedDocuments(), (std::vector<std::string>{"Options", "BL"}));
  const struct {
    const char* Path;
    const char* Param;
    const char* Value;
  } cases[] = {
      {"BL/window_rules/Sized/triggers/CaptionButtons/agents/ResizeWindow", "window_size", "100%mx100%m"},
      {"BL/window_rules/Sized/triggers/CreateMessage/agents/ResizeWindow", "window_size", "100%mx100%m"},
      {"BL/DefaultWindowRule/triggers/CaptionButtons/agents/ResizeWindow", "window_size", "100%mx100%m"},
      {"Options/HotKeys/custom_hotkey_1", "window_size", "100%mx100%m"},
      {"Options/HotKeys/custom_hotkey_2", "window_size", "0_640x480"},
      {"Options/Mouse/Custom Mouse Click_1", "window_size", "100%mx100%m"},
      {"Options/Mouse/Custom Mouse Click_2", "macro_text", kOld},
  };
  for (const auto& c : cases) {
    auto item = App->FindObject(c.Path);
    ASSERT_TRUE(item) << c.Path;
    EXPECT_EQ(item->GetParamStr(c.Param), c.Value) << c.Path;
  }
  const std::string rules = Folder.Read("WindowRules.ini"), options = Folder.Read("options.ini");
  EXPECT_EQ(rules.find(size(kOld)), std::string::npos) << rules;
  EXPECT_EQ(options.find(size(kOld)), std::string::npos) << options;
  EXPECT_NE(options.find(">0_100%mx0_100%m</param>"), std::string::npos) << "the macro's text stays\n" << options;
  // Once: the next start finds nothing to upgrade.
  Start();
  EXPECT_TRUE(App->UpgradedDocuments().empty());
}

// A configuration written by this version, and a new one without files, are left alone.
TEST_F(ConfigAppUpgrade, CurrentAndMissingFilesAreNeitherUpgradedNorWritten) {
  Start();
  EXPECT_TRUE(App->UpgradedDocuments().empty());
  EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "options.ini"));
  EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "WindowRules.ini"));

  const std::string current = std::string(kOldRules).replace(std::string(kOldRules).find("6.2"), 3, kModelVersion);
  Folder.Write("WindowRules.ini", current);
  Start();
  EXPECT_TRUE(App->UpgradedDocuments().empty());
  EXPECT_EQ(Folder.Read("WindowRules.ini"), current);
  EXPECT_EQ(App->FindObject("BL/window_rules/Office notes/triggers/CaptionButtons")->GetParamStr("skin"), "Office2007");
}

}  // namespace
