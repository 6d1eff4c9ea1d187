// The configuration program's start and application object without windows: the switches, the
// restart loop and its failures, the center's code-12 answer read as outside input, and what one
// "AppSave" tells the center.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

#include "config/app/uCBApp.h"
#include "config/app/uConfigStartup.h"
#include "uicore/BOM_UI_Commands.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMObjects.h"
#include "support/Routines.h"
#include "support/AnsiCodePage.h"
#include "support/MonitorTopology.h"

namespace {

// ---- the switches and the restart loop ----------------------------------------------------------

struct StartRecord {
  int Unloads = 0, Imports = 0, AppRuns = 0, Discards = 0, SkinReloads = 0;
  int SkinReloadsBeforeLastRun = -1;
  std::vector<std::string> ImportArgs;
  std::vector<std::string> Logs;
};

class ConfigStart : public ::testing::Test {
 protected:
  StartRecord R;
  std::vector<std::string> Existing{"C:\\exists.ini"};
  std::function<bool()> Run = [] { return false; };
  void SetUp() override {
    TConfigStartServices s;
    s.UnloadRunningInstance = [this] { ++R.Unloads; };
    s.ImportConfiguration = [this](const std::string&, const std::string& source, const std::string& target) {
      ++R.Imports;
      R.ImportArgs = {source, target};
    };
    s.FileExists = [this](const std::string& path) {
      return std::find(Existing.begin(), Existing.end(), path) != Existing.end();
    };
    s.RunApplicationObject = [this](const std::string&) {
      ++R.AppRuns;
      R.SkinReloadsBeforeLastRun = R.SkinReloads;
      return Run();
    };
    s.DiscardQueuedMessages = [this] { ++R.Discards; };
    s.ReloadSkin = [this] { ++R.SkinReloads; };
    s.Log = [this](const std::string& line) { R.Logs.push_back(line); };
    SetConfigStartServices(s);
    TCBApp::SetStartParameters("");
    SetTranslationMode(false);
  }
  void TearDown() override {
    SetConfigStartServices({});
    TCBApp::SetStartParameters("");
    SetTranslationMode(false);
  }
};

TEST_F(ConfigStart, TheSwitchesDecideWhetherTheUserInterfaceStarts) {
  struct Case {
    std::vector<std::string> args;
    bool ends;
    int unloads, imports;
    bool translate;
    std::string startParameters;
  } cases[] = {
      {{}, false, 0, 0, false, ""},
      {{"-import"}, false, 0, 0, false, ""},                           // alone: a normal start
      {{"-IMPORT", "C:\\missing.ini"}, true, 0, 0, false, ""},         // ends, imports nothing
      {{"-import", "C:\\exists.ini", "out.ini"}, true, 0, 1, false, ""},
      {{"unload"}, true, 1, 0, false, ""},
      {{"-Translate"}, false, 0, 0, true, ""},
      {{"-ui_context"}, false, 0, 0, false, ""},
      {{"-ui_context", "\\MainWindowName=main_wnd"}, false, 0, 0, false, "\\MainWindowName=main_wnd"},
      {{"UNLOADX"}, false, 0, 0, false, ""},
      {{"something", "UNLOAD"}, false, 0, 0, false, ""},  // only the first argument counts
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    EXPECT_EQ(HandleConfigCommandLine(kConfigDescription, c.args), c.ends);
    EXPECT_EQ(R.Unloads, c.unloads);
    EXPECT_EQ(R.Imports, c.imports);
    EXPECT_EQ(IsTranslationMode(), c.translate);
    EXPECT_EQ(TCBApp::GetStartParameters(), c.startParameters);
    R = {};
  }
  EXPECT_TRUE(HandleConfigCommandLine(kConfigDescription, {"-import", "C:\\exists.ini", "out.ini"}));
  EXPECT_EQ(R.ImportArgs, (std::vector<std::string>{"C:\\exists.ini", "out.ini"}));
}

TEST_F(ConfigStart, ARestartRunsTheWholeStartAgainAndDropsQueuedMessages) {
  int passes = 0;
  Run = [&] { return ++passes < 3; };
  RunConfigProgram(kConfigDescription, {"-ui_context", "\\MainWindowName=x"});
  EXPECT_EQ(R.AppRuns, 3);
  EXPECT_EQ(R.Discards, 2) << "only between passes";
  // A restored backup may bring another skin: every pass loads it again before the tree is built.
  EXPECT_EQ(R.SkinReloads, 3);
  EXPECT_EQ(R.SkinReloadsBeforeLastRun, 3);
  EXPECT_EQ(TCBApp::GetStartParameters(), "\\MainWindowName=x") << "the switches apply on every pass";
  EXPECT_TRUE(R.Logs.empty());
}

TEST_F(ConfigStart, AFailureEndsTheLoopButIsLoggedFirst) {
  Run = []() -> bool { throw std::runtime_error("document unreadable"); };
  RunConfigProgram(kConfigDescription, {});
  EXPECT_EQ(R.AppRuns, 1);
  ASSERT_EQ(R.Logs.size(), 1u);
  EXPECT_NE(R.Logs[0].find("document unreadable"), std::string::npos);

  // A second instance that handed its start to the running one is no failure.
  R = {};
  Run = []() -> bool { throw ECBAppSecondInstance(); };
  RunConfigProgram(kConfigDescription, {});
  EXPECT_EQ(R.AppRuns, 1);
  EXPECT_TRUE(R.Logs.empty());
}

TEST_F(ConfigStart, UnloadAndImportNeverReachTheApplicationObject) {
  RunConfigProgram(kConfigDescription, {"UNLOAD"});
  RunConfigProgram(kConfigDescription, {"-import", "C:\\missing.ini"});
  EXPECT_EQ(R.AppRuns, 0);
  EXPECT_EQ(R.Unloads, 1);
}

// ---- the center's answer --------------------------------------------------------------------------

std::string WindowText(int32_t handle, const std::string& file, const std::string& cls, const std::string& caption) {
  return PackMessageFields({handle, std::string_view(file), std::string_view(cls), std::string_view(caption)});
}

TEST(CenterAnswer, TheThreeFieldsAreCheckedBeforeAnythingOpens) {
  const std::string window = WindowText(0x1234, "C:\\P\\NOTEPAD.EXE", "Notepad", "a/b");
  struct Case {
    std::string data;
    bool read;
    int32_t command;
    bool hasWindow;
    std::string mainName, context;
  } cases[] = {
      {PackMessageFields({int32_t{2}, std::string_view(window), std::string_view("")}), true, 2, true, "main_wnd", ""},
      {PackMessageFields({int32_t{0x08000005}, std::string_view(""),
                          std::string_view("\\MainWindowName=other\\MainWindowUIContext={\\params={\\A=1}}")}),
       true, 0x08000005, false, "other", "\\params={\\A=1}"},
      {PackMessageFields({int32_t{5}, std::string_view(""), std::string_view("\\MainWindowName=")}), true, 5, false,
       "main_wnd", ""},  // an empty name keeps the default
      {PackMessageFields({int32_t{2}, std::string_view(window)}), false, 0, false, "", ""},  // short
      {PackMessageFields({int32_t{2}}), false, 0, false, "", ""},
      {std::string("\x04\x00\x00", 3), false, 0, false, "", ""},  // a field cut inside its length
      {PackMessageFields({int32_t{2}, std::string_view("\xff\xff\xff\x7f"), std::string_view("")}), false, 0, false,
       "", ""},  // a window text whose field claims 2 GB
      {PackMessageFields({int32_t{2}, std::string_view(window.substr(0, window.size() - 1)), std::string_view("")}),
       false, 0, false, "", ""},  // a window text missing its last byte
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    const auto parsed = ParseCenterPendingCommand(c.data);
    ASSERT_EQ(parsed.has_value(), c.read);
    if (!c.read) continue;
    EXPECT_EQ(parsed->Command, c.command);
    EXPECT_EQ(parsed->HasWindow, c.hasWindow);
    EXPECT_EQ(parsed->MainWindowName, c.mainName);
    EXPECT_EQ(parsed->MainWindowUIContext, c.context);
  }
  const auto parsed = ParseCenterPendingCommand(cases[0].data);
  EXPECT_EQ(parsed->Window.Wnd, 0x1234u);
  EXPECT_EQ(parsed->Window.FileName, "C:\\P\\NOTEPAD.EXE");
  EXPECT_EQ(parsed->Window.WindowClass, "Notepad");
  EXPECT_EQ(parsed->Window.WindowCaption, "a/b");
}

// ---- "AppSave" ------------------------------------------------------------------------------------

TEST(AppSaveMessages, TheReloadFlagsDecideWhatTheCenterIsTold) {
  using M = std::vector<TCenterCommandToSend>;
  struct Case {
    int flags;
    M expected;
  } cases[] = {
      {0, {}},
      {1 | 4, {{4, "1"}}},
      {2 | 4, {{4, "2"}, {2, ""}}},
      {4, {{2, ""}}},
      {2, {{4, "2"}}},
      {1 | 2, {{4, "3"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(AppSaveCenterCommands(c.flags), c.expected) << c.flags;
}

// A model root that saves when asked: its reload flags come back on the command, as the models do
// when the center is not to be told by them.
class TSavingRoot : public TUIElement {
 public:
  std::string SaveCommand;
  std::string ReloadFlags;  // "-" for none
  int Saves = 0;
  TSavingRoot(std::string name, std::string saveCommand) : SaveCommand(std::move(saveCommand)) { SetName(name); }
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override {
    TUIElement::HandleCommand(command, target);
    if (!command || command->GetName() != SaveCommand) return;
    ++Saves;
    EXPECT_TRUE(command->ParamExists("no_center_notify")) << "the application tells the center itself";
    if (ReloadFlags != "-") command->AddParam("reload_flags", Variant(ReloadFlags), 0);
    SetParam("Changed", Variant(false));
    command->SetResult(UI_RESULT_HANDLED);
  }
};

TEST(AppSave, OneSaveOfBothModelsSendsTheCenterOneSetOfCommands) {
  RegisterUICommandClasses();
  RegisterCBAppClass();
  const std::vector<std::tuple<bool, bool, std::string, std::vector<TCenterCommandToSend>>> cases = {
      {true, false, "0", {}},                      // only options, flags 0: nothing
      {true, true, "1", {{4, "1"}}},                 // full reload covers the rules
      {true, true, "2", {{4, "2"}, {2, ""}}},
      {false, true, "-", {{2, ""}}},
      {false, false, "3", {}},                     // nothing changed: nothing saved, nothing sent
  };
  for (const auto& [optionsChanged, rulesChanged, optionFlags, expected] : cases) {
    std::vector<TCenterCommandToSend> sent;
    TCBAppServices services;
    services.SendCenterCommand = [&](int32_t code, const std::string& data) { sent.push_back({code, data}); };
    SetCBAppServices(services);
    auto app = std::dynamic_pointer_cast<TCBApp>(CreateBOMObject("App", "App"));
    ASSERT_TRUE(app);
    auto options = std::make_shared<TSavingRoot>("Options", "SaveOptions");
    auto rules = std::make_shared<TSavingRoot>("BL", "SaveSettings");
    options->ReloadFlags = optionFlags;
    rules->ReloadFlags = "";
    app->GetSubObjects()->Add(options);
    app->GetSubObjects()->Add(rules);
    options->SetParam("Changed", Variant(optionsChanged));
    rules->SetParam("Changed", Variant(rulesChanged));
    EXPECT_EQ(app->IsChanged(), optionsChanged || rulesChanged);
    auto command = std::dynamic_pointer_cast<IUICommand>(CreateBOMObject("bomuicommand", "AppSave"));
    app->HandleCommand(command, app->SelfElement());
    EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
    EXPECT_EQ(sent, expected) << optionFlags;
    EXPECT_EQ(options->Saves, optionsChanged ? 1 : 0);
    EXPECT_EQ(rules->Saves, rulesChanged ? 1 : 0);
    EXPECT_FALSE(app->IsChanged());
  }
  SetCBAppServices({});
}

TEST(CBApp, ASecondInstanceNeverBuildsItsTree) {
  RegisterCBAppClass();
  TCBAppServices services;
  int asked = 0;
  services.BecomeFirstInstance = [&] {
    ++asked;
    return false;
  };
  SetCBAppServices(services);
  EXPECT_THROW(CreateBOMObject("App", "App"), ECBAppSecondInstance);
  EXPECT_EQ(asked, 1);
  SetCBAppServices({});
}

TEST(MonitorList, EachDeviceIsNumberedAndMirrorsNameTheirSource) {
  EXPECT_EQ(BuildMonitorList({{1, "DELL U2415", -1}, {2, "Generic", -1}, {3, "", 0}}, "Monitor", "Multiple"),
            "1=Monitor 1 (DELL U2415);2=Monitor 2 (Generic);3=Multiple 3|1");
  EXPECT_EQ(BuildMonitorList({}, "Monitor", "Multiple"), "");
}

// Every monitor choice offers the next monitor and then the monitors the system reports, numbered
// as the move-to-monitor action counts them (1 the first): three monitors give three.
TEST(MonitorList, TheChoicesAreTheMonitorsTheSystemReports) {
  RegisterCBAppClass();
  std::vector<TFixtureOutput> outputs(3);
  const wchar_t* names[] = {L"Alpha", L"Beta", L"Gamma"};
  for (int i = 0; i < 3; ++i) {
    outputs[i].MonitorName = names[i];
    outputs[i].DesktopRect = TRect{1920 * i, 0, 1920 * (i + 1), 1080};
  }
  TScopedMonitorTopology scope(std::make_shared<TFixtureMonitorTopology>(outputs));
  const std::vector<TMonitorMenuItem> items = DisplayDeviceMonitorMenuItems();
  ASSERT_EQ(items.size(), 3u);
  TCBAppServices services;
  services.MonitorMenuItems = DisplayDeviceMonitorMenuItems;
  SetCBAppServices(services);
  auto app = std::dynamic_pointer_cast<TCBApp>(CreateBOMObject("App", "App"));
  ASSERT_TRUE(app);
  app->UpdateMonitorList();
  std::string expected = "-1=Next monitor";
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].MonitorName, WideToAnsi(names[i]));
    EXPECT_EQ(items[i].MirrorsIndex, -1);
    expected += ";" + std::to_string(i + 1) + "=Monitor " + std::to_string(items[i].DisplayNumber) + " (" +
                items[i].MonitorName + ")";
  }
  EXPECT_EQ(app->GetParamStr("MonitorChoices"), expected);
  EXPECT_EQ(app->GetParamStr("MonitorList"), expected.substr(expected.find(';') + 1));
  SetCBAppServices({});
}

}  // namespace
