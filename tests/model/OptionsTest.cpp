// The global options: the reload flags a save sends the center, the start-up entry, the snapping
// modifiers and the interface font.
#include <gtest/gtest.h>

#include <vector>

#include "model/uModelServices.h"
#include "model/uOptions.h"
#include "tests/model/RuleModelFixture.h"

namespace {

using mtest::RuleModel;

constexpr char kOptionsDescription[] = R"(<App>
  <Options name="Options" type="Options" ownstorage="\file=options.ini"><content>
    <Options name="General" type="GENERALOPTIONS" run_at_startup="-1"/>
    <Options name="Registry" type="REGISTRYOPTIONS">
      <content><object name="Language" value="en"/></content>
    </Options>
    <Options name="GhostWindow" type="GHOSTWINDOWOPTIONS" modifiers="Ctrl+Shift+0" modifiers_enabled="-1"/>
    <Options name="ConsoleSupport" type="CONSOLESUPPORTOPTIONS">
      <content><object name="console_support" value="-1"/></content>
    </Options>
    <Options name="UserInterface" type="UserInterfaceOptions"/>
    <Options name="WindowSnapping" type="WINDOWSNAPPINGOPTIONS" modifiers="Ctrl+0"/>
  </content></Options>
</App>)";

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceFont();
    auto& services = ModelServices();
    services.NotifyCenterOptionsSaved = [this](const std::string& flags) {
      FSent.push_back(flags);
      return TCenterNotifyResult::Sent;
    };
    services.ReadStartupEntry = [this](std::string& value) {
      if (!FRunKeyOpens) return false;
      value = FRunValue;
      return true;
    };
    services.WriteStartupEntry = [this](const std::string& value) { FRunValue = value; ++FRunWrites; };
    services.DeleteStartupEntry = [this] { FRunValue.clear(); ++FRunDeletes; };
    services.CenterProgramPath = [] { return std::string("C:\\Zelquar\\ZelquarCenter.exe"); };
    FModel.Load(kOptionsDescription);
  }
  void TearDown() override { ResetInterfaceFont(); }

  IBOMObjectPtr Group(const std::string& path) { return FModel.App->FindObject("Options/" + path); }
  IUICommandPtr Save(bool noNotify = false) {
    auto root = Supports<IUIElement>(FModel.App->FindObject("Options"));
    if (noNotify) return RuleModel::Run(root, root, "SaveOptions", {{"no_center_notify", Variant("-1")}});
    return RuleModel::Run(root, root, "SaveOptions");
  }

  RuleModel FModel;
  std::vector<std::string> FSent;
  bool FRunKeyOpens = true;
  std::string FRunValue;
  int FRunWrites = 0;
  int FRunDeletes = 0;
};

TEST_F(OptionsTest, ASaveSendsTheReloadFlagsOfTheChangedGroups) {
  struct Case {
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Changes;  // object path, stored param
    const char* Sent;  // empty: nothing sent
  } cases[] = {
      {"registry item", {{"Registry/Language", "value"}}, "2"},
      {"plain group", {{"GhostWindow", "modifiers"}}, "1"},
      {"both", {{"Registry/Language", "value"}, {"GhostWindow", "modifiers"}}, "3"},
      {"console support counts as a plain group", {{"ConsoleSupport/console_support", "value"}}, "1"},
      {"the user interface alone never reloads", {{"UserInterface", "FontName"}}, ""},
      {"nothing changed", {}, ""},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FSent.clear();
    for (const auto& [path, param] : c.Changes) {
      auto object = Group(path);
      ASSERT_TRUE(object) << path;
      object->SetParam(param, Variant("changed " + std::to_string(++round)));
    }
    auto command = Save();
    EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
    EXPECT_FALSE(command->ParamExists("reload_flags"));
    if (*c.Sent)
      EXPECT_EQ(FSent, std::vector<std::string>{c.Sent});
    else
      EXPECT_TRUE(FSent.empty());
  }
}

TEST_F(OptionsTest, ForceReloadOfTheRegistryGroupAddsTheReloadBit) {
  Group("Registry")->AddParam("force_reload", Variant(true), 0);
  Group("Registry/Language")->SetParam("value", Variant("de"));
  Save();
  EXPECT_EQ(FSent, std::vector<std::string>{"3"});
}

TEST_F(OptionsTest, ASaveWithoutCenterNoticeHandsTheFlagsToTheCaller) {
  Group("GhostWindow")->SetParam("modifiers", Variant("Alt+0"));
  auto command = Save(true);
  EXPECT_TRUE(FSent.empty());
  EXPECT_EQ(command->GetParamStr("reload_flags"), "1");
  EXPECT_NE(FModel.Folder.Read("options.ini").find("Alt+0"), std::string::npos);
}

TEST_F(OptionsTest, TheStartupEntryFollowsRunAtStartup) {
  const std::string quoted = "\"C:\\Zelquar\\ZelquarCenter.exe\"";
  // Loaded with no entry: the option reads false.
  EXPECT_FALSE(Group("General")->GetParamBool("run_at_startup", true));
  Group("General")->SetParam("run_at_startup", Variant(true));
  Save();
  EXPECT_EQ(FRunValue, quoted);
  Group("General")->SetParam("run_at_startup", Variant(false));
  Save();
  EXPECT_EQ(FRunDeletes, 1);
  EXPECT_TRUE(FRunValue.empty());

  // An entry that names this center in another case reads true; one naming another program false;
  // a key that does not open keeps the loaded value.
  struct Case {
    bool Opens;
    std::string Value;
    bool Expected;
  } cases[] = {{true, "\"c:\\zelquar\\zelquarcenter.EXE\"", true},
               {true, "\"D:\\Other\\ZelquarCenter.exe\"", false},
               {false, "", true}};
  for (const auto& c : cases) {
    FRunKeyOpens = c.Opens;
    FRunValue = c.Value;
    FModel.Load(kOptionsDescription);
    EXPECT_EQ(Group("General")->GetParamBool("run_at_startup", false), c.Expected) << c.Value;
  }
}

TEST_F(OptionsTest, SnappingRefusesTheModifiersZero) {
  auto snapping = Group("WindowSnapping");
  snapping->SetParam("modifiers", Variant("0"));
  EXPECT_EQ(snapping->GetParamStr("modifiers"), "Ctrl+0");
  snapping->SetParam("modifiers", Variant("Alt+0"));
  EXPECT_EQ(snapping->GetParamStr("modifiers"), "Alt+0");
}

TEST_F(OptionsTest, TheFontSizeScalesTheInterfaceExceptAtEight) {
  auto ui = Group("UserInterface");
  EXPECT_EQ(InterfaceFontSize(), 8);
  EXPECT_EQ(InterfaceDefaultFontHeight(), 0);
  ui->SetParam("FontSize", Variant(12));
  EXPECT_EQ(InterfaceFontSize(), 12);
  EXPECT_EQ(InterfaceDefaultFontHeight(), -16);

  ResetInterfaceFont();
  FModel.Load(R"(<App><Options name="Options" type="Options"><content>
    <Options name="UserInterface" type="UserInterfaceOptions" FontSize="8" FontName="Tahoma"/>
  </content></Options></App>)");
  EXPECT_EQ(InterfaceDefaultFontHeight(), 0);
  EXPECT_EQ(InterfaceDefaultFontName(), "Tahoma");
  FModel.Load(R"(<App><Options name="Options" type="Options"><content>
    <Options name="UserInterface" type="UserInterfaceOptions" FontSize="9"/>
  </content></Options></App>)");
  EXPECT_EQ(InterfaceFontSize(), 9);
  EXPECT_EQ(InterfaceDefaultFontHeight(), -12);
}

}  // namespace
