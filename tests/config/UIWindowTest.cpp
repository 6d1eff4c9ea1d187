// The UI root and its windows over stand-in forms: transactions committed or dropped by the way a
// window closes, the close query, per-object instances, the user preferences across two runs, and
// the message loop ending with the last window.
#include <gtest/gtest.h>

#ifdef _WIN32
// Before the UI root's header, which takes back the system's FindWindow name.
#include <windows.h>
#endif

#include <algorithm>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_EventLog.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_FormRegistry.h"
#include "config/windows/BOM_UI_ProgramCommands.h"
#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_Window.h"
#include "config/uimodel/BOM_UI_Transaction.h"
#include "model/IconReferences.h"
#include "support/GeneralClasses.h"
#include "tests/config/UIFakeForm.h"
#include "tests/config/UIFakeWidgets.h"
#include "tests/config/UITestElements.h"
#include "tests/testlib/TestFiles.h"

#ifdef _WIN32
#include "config/windows/UICommonDialogs.h"
#endif

namespace {

using namespace uitest;

class TFakeWidget : public TFakeControlWidget {
 public:
  // The widget itself stands for its window.
  void* NativeHandle() const override { return const_cast<TFakeWidget*>(this); }
  void SetFocus() override { Focused = true; }
  bool Focused = false;
};

// The close-query command: answers what the test set (the button of a Yes/No/Cancel box).
int gAnswer = 2;
int gQueries = 0;
class TQueryCommand : public TUICommand {
 public:
  void Execute() override {
    TUICommand::Execute();
    ++gQueries;
    SetOrAdd("ModalResult", Variant(gAnswer));
    SetResult(UI_RESULT_HANDLED);
  }
  void SetOrAdd(const std::string& name, const Variant& v) {
    if (ParamExists(name)) SetParam(name, v);
    else AddParam(name, v, 0);
  }
};

const char kDescription[] = R"(<UI>
  <control name="settings" type="window" Transactioned="-1" CloseQueryCommand="Query" Width="300" Height="200">
    <commands><content><command name="Query" type="test_query_command"/></content></commands>
  </control>
  <control name="plain" type="window" Width="300" Height="200"/>
  <control name="dialog" type="window" Transactioned="-1" Modal="-1"/>
  <control name="single" type="window" Transactioned="-1" Position="poScreenCenter"/>
  <control name="random" type="window" RandomName="-1"/>
  <control name="exitquery" type="window" Transactioned="-1" CloseQueryCommand="AppExitQuery">
    <commands><content>
      <command name="Ask" type="uiquerycommand" Query="Save?" QueryCaption="Zelquar" QueryFlags="35"/>
      <command name="Apply" type="uiwindowapplycommand"/>
      <command name="AppExitQuery" type="uiselectorcommand" Command="../Ask" ValuesMapping="6=../Apply"/>
    </content></commands>
  </control>
  <control name="linked" type="window">
    <content>
      <control name="page"><content><control name="edit" Caption="Edit rules" Hint="Change the rules"/></content></control>
    </content>
    <commands><content>
      <command name="ToEdit" type="uicontrollinkcommand" ControlName="page/edit" Caption="old"/>
      <command name="ToNothing" type="uicontrollinkcommand" ControlName="page/missing" Caption="kept"/>
    </content></commands>
  </control>
  <control name="opener" type="window">
    <commands><content>
      <command name="OpenPlain" type="uirunuiwindowcommand" ControlName="plain" UIElementName="/rules" Context=""/>
      <command name="OpenDialog" type="uirunuiwindowcommand" ControlName="dialog" UIElementName="/rules"/>
      <command name="Mapped" type="uiquerycommand" Query="mapped"/>
      <command name="AskPlain" type="uiselectorcommand" Command="../OpenPlain" ValuesMapping="1=../Mapped"/>
      <command name="AskDialog" type="uiselectorcommand" Command="../OpenDialog" ValuesMapping="1=../Mapped"/>
    </content></commands>
  </control>
  <control name="tools" type="window">
    <commands><content>
      <command name="Pick" type="uiselectfilecommand" ParamName="Input" OutputParamName="File" Command="../Record"
               InitialDir="D:\start" LastUsedDir=""/>
      <command name="Record" type="test_record_command"/>
      <command name="Copy" type="uicopyparamscommand" SourceObject="/rules" ParamValue="A"
               SourceParam="filename; path=>Target;missing;{a;b}"/>
      <command name="Form" type="uirunvclformcommand" ControlName="ttestform"/>
      <command name="NoForm" type="uirunvclformcommand" ControlName="TMissingForm"/>
      <command name="About" type="uishowdialogcommand" ControlName="TAboutDialog" ObjectName="/rules"/>
      <command name="SelectWindow" type="uiselectwindowcommand" ObjectName="/rules/B"/>
      <command name="Icon" type="uichangeiconcommand" ObjectName="/rules/B"/>
    </content></commands>
  </control>
  <control name="notawindow"/>
</UI>)";

// Records the value of the watched element's "File" each time it runs.
std::vector<std::string> gRecorded;
IUIElementPtr gWatched;
class TRecordCommand : public TUICommand {
 public:
  void Execute() override {
    TUICommand::Execute();
    gRecorded.push_back(gWatched ? gWatched->GetParamStr("File") : std::string("?"));
  }
};

class UIWindows : public ::testing::Test {
 protected:
  zqtest::TempFolder Folder{"zq_uiwin_"};
  std::vector<TFakeForm*> Forms;
  std::shared_ptr<TEngineRoot> App;
  std::shared_ptr<TList> Rules;
  std::shared_ptr<TUI> UI;
  int Runs = 0, Terminates = 0;
  std::vector<std::vector<std::string>> Log;

  void SetUp() override {
    RegisterUIRootClasses();
    RegisterUIProgramCommandClasses();
    RegisterUICommandTypeClasses();
    RegisterUITransactionClasses();
    static std::once_flag once;
    std::call_once(once, [] {
      RegisterObjectClass<TQueryCommand>("test_query_command");
      RegisterObjectClass<TRecordCommand>("test_record_command");
    });
    RegisterUIFormCommandClasses();
    gAnswer = 2;
    gQueries = 0;
    SetControlWidgetFactory([](TUIControl&) { return std::make_unique<TFakeWidget>(); });
    SetUIWindowFormFactory([this](IControlWidget*) { return std::make_unique<TFakeForm>(&Forms); });
    SetUIMessageLoop({[this] { ++Runs; }, [this] { ++Terminates; }});
    SetUIPreferencesFolderProvider([this] { return Folder.Path().string() + "/"; });
    SetUIEventLogSink([this](const std::vector<std::string>& fields) { Log.push_back(fields); });
    Start();
  }
  void TearDown() override {
    Stop();
    SetUIEventLogSink(nullptr);
    SetUIPreferencesFolderProvider(nullptr);
    SetUIMessageLoop({});
    SetUIWindowFormFactory(nullptr);
    SetControlWidgetFactory(nullptr);
  }
  // One run of the program: the application, its rules and the UI root from the description.
  void Start() {
    App = std::make_shared<TEngineRoot>();
    App->SetName("app");
    Rules = MakeList("rules", {"A", "B"});
    App->GetSubObjects()->Add(Rules);
    UI = std::make_shared<TUI>();
    LoadObjectFromString(UI, kDescription);
    App->GetSubObjects()->Add(UI);
    App->Initialize(nullptr);
  }
  void Stop() {
    if (!App) return;
    App->Finalize();
    App.reset();
    UI.reset();
    Rules.reset();
  }
  std::string ValueOf(const std::string& item) { return Rules->GetItem(Variant(item))->GetParamStr("Value"); }
  static void Edit(const TUIWindowPtr& window, const std::string& item, const std::string& value) {
    window->GetEditedElement()->FindElement(item)->SetParam("Value", Variant(value));
  }

 public:
  void RunCommand(const TUIWindowPtr& window, const std::string& type) {
    auto command = Supports<IUICommand>(CreateBOMObject(type, "c"));
    window->HandleCommand(command, nullptr);
  }
};

TEST_F(UIWindows, HowATransactionedWindowEndsDecidesWhatReachesTheModel) {
  struct Case {
    const char* what;
    const char* window;
    std::function<void(UIWindows&, const TUIWindowPtr&)> end;
    std::string expected;  // the model's value of A afterwards
    bool stillOpen;
  };
  const Case cases[] = {
      {"closed silently: nothing committed", "settings",
       [](UIWindows&, const TUIWindowPtr& w) { w->Close(true); }, "A value", false},
      {"apply commits, the window stays", "settings",
       [](UIWindows& t, const TUIWindowPtr& w) { t.RunCommand(w, "uiwindowapplycommand"); }, "edited", true},
      {"modal OK commits before the transactions close", "dialog",
       [](UIWindows&, const TUIWindowPtr& w) {
         w->Form()->SetModalResult(1);
         w->Close(false);
       },
       "edited", false},
      {"modal Cancel drops the edits", "dialog",
       [](UIWindows&, const TUIWindowPtr& w) {
         w->Form()->SetModalResult(2);
         w->Close(false);
       },
       "A value", false},
      {"close query answered No (7): closes and discards", "settings",
       [](UIWindows&, const TUIWindowPtr& w) {
         gAnswer = 7;
         w->Close(false);
       },
       "A value", false},
      {"close query answered Cancel (2): stays with its edits", "settings",
       [](UIWindows&, const TUIWindowPtr& w) {
         gAnswer = 2;
         w->Close(false);
       },
       "A value", true},
      {"close query answered OK (1): applies, then closes", "settings",
       [](UIWindows&, const TUIWindowPtr& w) {
         gAnswer = 1;
         w->Close(false);
       },
       "edited", false},
      {"the close command closes; its query still runs", "settings",
       [](UIWindows& t, const TUIWindowPtr& w) {
         gAnswer = 7;
         t.RunCommand(w, "uiwindowclosecommand");
       },
       "A value", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rules->GetItem(Variant("A"))->SetParam("Value", Variant("A value"));
    auto window = UI->ShowWindow(c.window, Rules, nullptr, "", nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(Supports<IUITransaction>(window->GetEditedElement()));
    EXPECT_EQ(window->Form() != nullptr && static_cast<TFakeForm*>(window->Form())->Modal,
              std::string(c.window) == "dialog");
    Edit(window, "A", "edited");
    EXPECT_EQ(ValueOf("A"), "A value") << "edits stay in the buffer";
    EXPECT_TRUE(window->HasUnsavedChanges());
    c.end(*this, window);
    EXPECT_EQ(ValueOf("A"), c.expected);
    EXPECT_EQ(UI->FindWindow(c.window) != nullptr, c.stillOpen);
    if (c.stillOpen) window->Close(true);
    EXPECT_TRUE(UI->ContentEmpty());
    EXPECT_FALSE(Rules->ParamExists("WindowObject")) << "the buffer's private param never reaches the model";
  }
}

TEST_F(UIWindows, WithoutChangesOrWithoutAQueryCommandTheWindowClosesWithoutAsking) {
  auto window = UI->ShowWindow("settings", Rules, nullptr, "", nullptr);
  window->Close(false);
  EXPECT_EQ(gQueries, 0);
  EXPECT_FALSE(UI->FindWindow("settings"));
  auto plain = UI->ShowWindow("plain", Rules, nullptr, "", nullptr);
  EXPECT_FALSE(Supports<IUITransaction>(plain->GetEditedElement())) << "not transactioned: the element itself";
  Edit(plain, "B", "direct");
  EXPECT_EQ(ValueOf("B"), "direct");
  plain->Close(false);
  EXPECT_FALSE(UI->FindWindow("plain"));
}

TEST_F(UIWindows, UnknownNamesAndNonWindowsOpenNothing) {
  EXPECT_FALSE(UI->ShowWindow("missing", Rules, nullptr, "", nullptr));
  EXPECT_FALSE(UI->ShowWindow("notawindow", Rules, nullptr, "", nullptr));
  EXPECT_TRUE(UI->ContentEmpty());
  // A window under anything but the UI root stays uninitialized.
  auto stray = std::dynamic_pointer_cast<TUIWindow>(CreateBOMObject("window", "stray"));
  stray->Initialize(App);
  EXPECT_FALSE(stray->IsInitialized());
}

TEST_F(UIWindows, PerObjectInstancesHaveOwnTransactionsAndShareOnePreferencesEntry) {
  auto a1 = UI->OpenWindow("k1", "", nullptr, Rules, "single");
  auto again = UI->OpenWindow("k1", "", nullptr, Rules, "single");
  auto a2 = UI->OpenWindow("k2", "", nullptr, Rules, "single");
  ASSERT_TRUE(a1 && a2);
  EXPECT_EQ(a1, again);
  EXPECT_NE(a1, a2);
  EXPECT_EQ(a1->GetName(), "single_k1");
  EXPECT_EQ(a2->GetName(), "single_k2");
  EXPECT_NE(a1->GetEditedElement(), a2->GetEditedElement());
  Edit(a1, "A", "one");
  EXPECT_EQ(a2->GetEditedElement()->FindElement("A")->GetParamStr("Value"), "A value");
  a1->SetParam("Width", Variant(321));
  a2->SetParam("Width", Variant(654));
  a1->Close(true);
  a2->Close(true);
  Stop();
  const std::string saved = Folder.Read("UIPreferences.ini");
  EXPECT_NE(saved.find("name=\"/UI/single\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("single_k"), std::string::npos) << saved;
  EXPECT_NE(saved.find("654"), std::string::npos) << "the last instance closed wins: " << saved;
}

TEST_F(UIWindows, PreferencesComeBackInTheNextRunUnlessARestartIsPending) {
  auto window = UI->ShowWindow("plain", Rules, nullptr, "", nullptr);
  window->SetParam("Left", Variant(40));
  window->SetParam("Top", Variant(30));
  window->SetParam("Width", Variant(500));
  window->Close(true);
  Stop();
  const std::string first = Folder.Read("UIPreferences.ini");
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first.find("<ui_preferences"), std::string::npos) << "text XML: " << first;
  EXPECT_NE(static_cast<unsigned char>(first[0]), 0xEF) << "no byte-order mark";

  Start();
  window = UI->ShowWindow("plain", Rules, nullptr, "", nullptr);
  EXPECT_EQ(window->GetParamInt("Left", 0), 40);
  EXPECT_EQ(window->GetParamInt("Width", 0), 500);
  EXPECT_EQ(window->GetParamFlags("Width") & BOM_PARAM_PREFERENCE, BOM_PARAM_PREFERENCE);
  window->SetParam("Width", Variant(777));
  window->Close(true);
  UI->AddParam("NeedToRestart", Variant(true), BOM_PARAM_STORED);
  Stop();
  EXPECT_EQ(Folder.Read("UIPreferences.ini"), first) << "a pending restart leaves the file byte-equal";
}

TEST_F(UIWindows, ADamagedPreferencesFileNeverStopsAWindow) {
  Stop();
  struct Case {
    const char* what;
    std::string file;
    int width;  // restored, or the description's 300
    bool logged;
  };
  const Case cases[] = {
      {"not XML at all", "\x01\x02garbage<<", 300, false},
      {"no document element", "<?xml version=\"1.0\"?>", 300, false},
      {"a value of the wrong kind is skipped, the rest restored",
       R"(<ui_preferences><control name="/UI/plain"><Width>wide</Width><Left>12</Left></control></ui_preferences>)",
       300, true},
      {"a number out of range is skipped",
       R"(<ui_preferences><control name="/UI/plain"><Width>99999999999</Width></control></ui_preferences>)", 300,
       true},
      {"a good value is restored",
       R"(<ui_preferences><control name="/UI/plain"><Width>420</Width></control></ui_preferences>)", 420, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder.Write("UIPreferences.ini", c.file);
    Log.clear();
    Start();
    auto window = UI->ShowWindow("plain", Rules, nullptr, "", nullptr);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->Form() && static_cast<TFakeForm*>(window->Form())->Shown);
    EXPECT_EQ(window->GetParamInt("Width", 0), c.width);
    bool logged = false;
    for (const auto& line : Log) logged = logged || (!line.empty() && line[0] == "ui_preferences");
    EXPECT_EQ(logged, c.logged);
    if (std::string(c.what).find("skipped, the rest") != std::string::npos) {
      EXPECT_EQ(window->GetParamInt("Left", 0), 12);
    }
    window->Close(true);
    Stop();
  }
}

TEST_F(UIWindows, AStoredPlaceOffEveryMonitorIsCentred) {
  Stop();
  Folder.Write("UIPreferences.ini",
               R"(<ui_preferences><control name="/UI/single"><Left>-9000</Left><Top>-9000</Top></control>)"
               R"(</ui_preferences>)");
  SetUIWindowFormFactory([this](IControlWidget*) {
    auto form = std::make_unique<TFakeForm>(&Forms);
    form->OnMonitor = false;
    return form;
  });
  Start();
  auto window = UI->ShowWindow("single", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(window && window->Form());
  EXPECT_TRUE(static_cast<TFakeForm*>(window->Form())->Centred);
  window->Close(true);
}

// A window closed minimized or maximized stores the place the system restores it to, never the
// icon's rectangle it had while minimized, and opens again normal or maximized, never minimized.
TEST_F(UIWindows, AWindowClosedMinimizedOrMaximizedStoresThePlaceItComesBackTo) {
  const struct {
    const char* What;
    TUIFormShowState State;
    bool RestoresMaximized;
    const char* Stored;
  } cases[] = {
      {"minimized from a normal place", TUIFormShowState::Minimized, false, "wsNormal"},
      {"minimized from maximized", TUIFormShowState::Minimized, true, "wsMaximized"},
      {"maximized", TUIFormShowState::Maximized, true, "wsMaximized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    auto window = UI->ShowWindow("plain", Rules, nullptr, "", nullptr);
    ASSERT_TRUE(window && window->Form());
    auto* form = static_cast<TFakeForm*>(window->Form());
    // What the minimized window's bounds say: its icon's rectangle.
    window->SetParam("Left", Variant(-32000));
    window->SetParam("Top", Variant(-32000));
    window->SetParam("Width", Variant(160));
    window->SetParam("Height", Variant(24));
    form->ShowState = c.State;
    form->NormalPlace = TBounds{40, 30, 500, 400};
    form->RestoresMaximized = c.RestoresMaximized;
    window->Close(true);
    Stop();
    const std::string saved = Folder.Read("UIPreferences.ini");
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"Left", "40"}, {"Top", "30"},
                                      {"Width", "500"}, {"Height", "400"}, {"WindowState", c.Stored}})
      EXPECT_NE(saved.find(std::string("<") + name + ">" + value + "</" + name + ">"), std::string::npos)
          << name << " " << value << "\n" << saved;
    Start();
  }
}

TEST_F(UIWindows, RandomNamesTakeASuffixNoOpenWindowUses) {
  // Every suffix but one is taken by an open window.
  for (int n = 0; n < 10000; ++n)
    if (n != 4321) {
      auto taken = std::make_shared<TBOMObject>();
      taken->SetName("random" + std::to_string(n));
      UI->GetContent()->Add(taken);
    }
  auto window = UI->ShowWindow("random", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->GetName(), "random4321");
  EXPECT_EQ(window->GetParamStr("Alias"), "random");
  window->Close(true);
  UI->GetContent()->Clear();
}

TEST_F(UIWindows, TheLoopEndsWithTheLastWindowAndWithoutAnyWindowTheCenterIsAsked) {
  UI->Run("MainWindowName=plain;MainWindowUIElementName=/rules");
  EXPECT_EQ(Runs, 1);
  auto main = UI->GetMainWindow();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->GetEditedElement(), Rules);
  auto second = UI->ShowWindow("settings", Rules, nullptr, "", nullptr);
  main->Close(true);
  EXPECT_EQ(Terminates, 0);
  second->Close(true);
  EXPECT_EQ(Terminates, 1);
  EXPECT_FALSE(App->ParamExists("RequestDelayedCommand"));

  Stop();
  Start();
  UI->Run("MainWindowName=missing");
  EXPECT_TRUE(App->GetParamBool("RequestDelayedCommand", false));
}

TEST_F(UIWindows, WindowCommandsFollowTheBuffer) {
  auto window = UI->ShowWindow("settings", Rules, nullptr, "", nullptr);
  auto apply = Supports<IUICommand>(CreateBOMObject("uiwindowapplycommand", "apply"));
  auto close = Supports<IUICommand>(CreateBOMObject("uiwindowclosecommand", "close"));
  close->AddParam("TrackUIElementChanges", Variant(true), 0);
  close->AddParam("ChangedCaption", Variant("Cancel"), 0);
  close->AddParam("NotChangedCaption", Variant("Close"), 0);
  window->UpdateCommand(apply, nullptr);
  window->UpdateCommand(close, nullptr);
  EXPECT_FALSE(apply->GetEnabled());
  EXPECT_EQ(close->GetCaption(), "Close");
  Edit(window, "B", "x");
  window->UpdateCommand(apply, nullptr);
  window->UpdateCommand(close, nullptr);
  EXPECT_TRUE(apply->GetEnabled());
  EXPECT_EQ(close->GetCaption(), "Cancel");
  window->Close(true);
}

TEST_F(UIWindows, OpenAndCloseAreLogged) {
  auto window = UI->ShowWindow("plain", Rules, nullptr, "", nullptr);
  window->Close(true);
  std::vector<std::string> kinds;
  for (const auto& line : Log)
    if (line.size() >= 3 && line[0] == "window") kinds.push_back(line[1] + ":" + line[2]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"plain:Open", "plain:Close"}));
  ASSERT_GE(Log.back().size(), 4u);
  EXPECT_EQ(Log.back()[3], "0 00:00:00");
}

// ---- program and center commands -------------------------------------------------------------

// A stand-in center and services that record what the commands ask of them.
struct TFakeProgram {
  bool present = false, running = false;
  int pollsUntilExit = -1;  // the center exits after this many polls; -1 never
  uint64_t now = 0;
  std::vector<int32_t> codes;
  int starts = 0, restores = 0, backups = 0;
  bool restoreSucceeds = true;
  std::vector<std::string> errors;
  std::string taskbars, helpTopic = "-";
  std::vector<std::string> notices;
  TUISendConfigRequest sent;
  int sends = 0;

  TUIProgramServices Services() {
    TUIProgramServices s;
    s.IsCenterInstancePresent = [this] { return present; };
    s.IsCenterRunning = [this] { return running; };
    s.SendCenterCommand = [this](int32_t code) { codes.push_back(code); };
    s.StartCenter = [this] {
      ++starts;
      present = true;
    };
    s.ShowHelpTopic = [this](const std::string& topic) { helpTopic = topic; };
    s.BackupConfiguration = [this](const std::string&, std::string& error) {
      ++backups;
      error = "disk full";
      return false;
    };
    s.RestoreConfiguration = [this](const std::string&, std::string& error) {
      ++restores;
      if (!restoreSucceeds) error = "damaged archive";
      return restoreSucceeds;
    };
    s.ShowError = [this](const std::string& caption, const std::string& text) {
      errors.push_back(caption + ": " + text);
    };
    s.FileExists = [](const std::string& path) { return path == "backup.zip"; };
    s.SendConfiguration = [this](const TUISendConfigRequest& r) {
      sent = r;
      ++sends;
    };
    s.ReadEnabledTaskbars = [this] { return taskbars; };
    s.WriteEnabledTaskbars = [this](const std::string& v) { taskbars = v; };
    s.SendToReceiver = [this](const std::string& receiver, int32_t code, const std::string& data) {
      notices.push_back(receiver + ":" + std::to_string(code) + ":" + data);
    };
    s.Milliseconds = [this] { return now; };
    s.PumpFor = [this](unsigned ms) {
      now += ms;
      if (pollsUntilExit > 0 && --pollsUntilExit == 0) present = false;
    };
    return s;
  }
};

class UIProgramCommands : public UIWindows {
 protected:
  TFakeProgram Center;
  void SetUp() override {
    UIWindows::SetUp();
    SetUIProgramServices(Center.Services());
  }
  void TearDown() override {
    SetUIProgramServices({});
    UIWindows::TearDown();
  }
  std::shared_ptr<TUICommand> Command(const std::string& type) {
    auto command = std::dynamic_pointer_cast<TUICommand>(CreateBOMObject(type, "c"));
    UI->GetSubObjects()->Add(command);
    command->Initialize(std::dynamic_pointer_cast<IBOMObjectOwner>(UI->Self()));
    return command;
  }
};

TEST_F(UIProgramCommands, StartingClosingSuspendingAndResumingTheCenter) {
  struct Case {
    const char* type;
    bool present, running;
    std::string label;  // "LabelCaption" after the update
    bool enabled;
    int32_t result;          // after the execution
    std::vector<int32_t> codes;
    int starts;
  };
  const Case cases[] = {
      {"uiloadunloadcentercommand", true, true, "Close it", true, 0, {3}, 0},
      {"uiloadunloadcentercommand", false, false, "Start it", true, -1, {}, 1},
      {"uisuspendresumecentercommand", true, true, "Suspend it", true, -1, {10}, 0},
      {"uisuspendresumecentercommand", true, false, "Resume it", true, -1, {11}, 0},
      {"uisuspendresumecentercommand", false, false, "Resume it", false, -1, {11}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.present ? " present" : " absent"));
    Center = TFakeProgram();
    Center.present = c.present;
    Center.running = c.running;
    SetUIProgramServices(Center.Services());
    auto command = Command(c.type);
    for (const char* p : {"LoadCaption=Start it", "UnloadCaption=Close it", "SuspendCaption=Suspend it",
                          "ResumeCaption=Resume it", "UnloadIcon=ActionsUnload"}) {
      const std::string pair = p;
      const auto eq = pair.find('=');
      if (command->ParamExists(pair.substr(0, eq))) command->SetParam(pair.substr(0, eq), Variant(pair.substr(eq + 1)));
    }
    command->Update();
    EXPECT_EQ(command->GetParamStr("LabelCaption"), c.label);
    EXPECT_EQ(command->GetEnabled(), c.enabled);
    EXPECT_EQ(command->GetResult(), -1);
    command->Execute();
    EXPECT_EQ(command->GetResult(), c.result);
    EXPECT_EQ(Center.codes, c.codes);
    EXPECT_EQ(Center.starts, c.starts);
    UI->GetSubObjects()->Delete(Variant(std::string("c")));
  }
}

TEST_F(UIProgramCommands, RestoreWaitsForTheCenterAtMostThirtySeconds) {
  struct Case {
    const char* what;
    std::string file;
    bool present;
    int pollsUntilExit;
    bool restoreSucceeds;
    int restores, starts;
    bool restart;  // "NeedToRestart" set and the windows closed
    size_t errors;
  };
  const Case cases[] = {
      {"a missing file does nothing at all", "missing.zip", true, 1, true, 0, 0, false, 0},
      {"the center exits after three polls: restored and started again", "backup.zip", true, 3, true, 1, 1, true, 0},
      {"without a center: restored, nothing started", "backup.zip", false, -1, true, 1, 0, true, 0},
      {"a failed restore starts the center again and restarts nothing", "backup.zip", true, 1, false, 1, 1, false,
       1},
      {"a center that never exits: given up after 30 s, nothing restored", "backup.zip", true, -1, true, 0, 0,
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stop();
    Start();
    Center = TFakeProgram();
    Center.present = c.present;
    Center.pollsUntilExit = c.pollsUntilExit;
    Center.restoreSucceeds = c.restoreSucceeds;
    SetUIProgramServices(Center.Services());
    auto window = UI->ShowWindow("settings", Rules, nullptr, "", nullptr);
    Edit(window, "A", "unsaved");
    auto command = Command("uirestoreconfigcommand");
    command->SetParam("FileName", Variant(c.file));
    command->Execute();
    EXPECT_EQ(Center.restores, c.restores);
    EXPECT_EQ(Center.starts, c.starts);
    EXPECT_EQ(Center.errors.size(), c.errors);
    EXPECT_EQ(App->GetParamBool("NeedToRestart", false), c.restart);
    EXPECT_EQ(UI->GetParamBool("NeedToRestart", false), c.restart);
    EXPECT_EQ(UI->FindWindow("settings") == nullptr, c.restart) << "windows close silently after a restore";
    EXPECT_EQ(gQueries, 0);
    EXPECT_LE(Center.now, kRestoreCenterWaitMs + kRestoreCenterPollMs);
    if (c.pollsUntilExit == -1 && c.present) {
      EXPECT_GE(Center.now, kRestoreCenterWaitMs);
      EXPECT_EQ(Center.codes, std::vector<int32_t>{3});
    }
    if (auto open = UI->FindWindow("settings")) open->Close(true);
    UI->GetSubObjects()->Delete(Variant(std::string("c")));
  }
}

TEST_F(UIProgramCommands, BackupFailureIsShownUnderItsTitle) {
  auto command = Command("uibackupconfigcommand");
  command->Execute();
  EXPECT_EQ(Center.backups, 0) << "no file name, no backup";
  command->SetParam("FileName", Variant("out.zip"));
  command->Execute();
  EXPECT_EQ(Center.errors, std::vector<std::string>{"BRC_BackupError_Title: disk full"});
}

TEST_F(UIProgramCommands, UnhidingTaskbarsSwitchesEveryEntryOnAndTellsThePlugin) {
  Center.taskbars = "65537=0,131074=1";
  SetUIProgramServices(Center.Services());
  Command("uiunhidetaskbarscommand")->Execute();
  EXPECT_EQ(Center.taskbars, "65537=1,131074=1");
  EXPECT_EQ(Center.notices, std::vector<std::string>{"ZevezeveRadudaz:2:2"});
  EXPECT_EQ(EnableAllTaskbars(""), "");
}

TEST_F(UIProgramCommands, SendingMarksTheSupportRecipient) {
  auto command = Command("uisendconfigcommand");
  command->SetParam("SendToName", Variant("Support"));
  command->SetParam("SendToAddress", Variant(std::string(kSupportMailAddress)));
  command->Execute();
  EXPECT_EQ(command->GetResult(), -1);
  EXPECT_EQ(Center.sends, 1);
  EXPECT_TRUE(Center.sent.ToSupport);
  command->SetParam("SendToAddress", Variant("friend@example.org"));
  command->Execute();
  EXPECT_FALSE(Center.sent.ToSupport);
  EXPECT_EQ(Center.sent.RecipientName, "Support");
}

TEST_F(UIProgramCommands, HelpTopicComesFromTheNearestControlsThatHaveEachPart) {
  auto window = UI->ShowWindow("plain", Rules, nullptr, "", nullptr);
  auto group = std::make_shared<TUIControl>();
  group->SetName("group");
  group->AddParam("HTMLHelpPage", Variant("userinterface/center.htm"), 0);
  auto edit = std::make_shared<TUIControl>();
  edit->SetName("edit");
  group->AddContentItem(edit);
  window->AddContentItem(group);
  window->AddParam("HTMLHelpID", Variant("#quick_setup"), 0);
  window->AddParam("HTMLHelpPage", Variant("userinterface/other.htm"), 0);
  SetUIFocusedObjectProvider([&] { return edit->Self(); });
  auto command = Command("uishowhelpcommand");
  command->Execute();
  EXPECT_EQ(Center.helpTopic, "userinterface/center.htm#quick_setup");
  command->AddParam("HTMLHelpPage", Variant("own.htm"), 0);
  command->Execute();
  EXPECT_EQ(Center.helpTopic, "own.htm") << "the command's own page, without an id of its own";
  SetUIFocusedObjectProvider(nullptr);
  window->Close(true);
}

TEST_F(UIWindows, TheExitSelectorMapsTheQueryAnswerToTheFollowUpCommand) {
  struct Case {
    int answer;
    std::string expected;
    bool stillOpen;
  } cases[] = {{6, "edited", false}, {7, "A value", false}, {2, "A value", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::vector<std::string> asked;
    SetUIMessageBox([&](void*, const std::string& text, const std::string& caption, unsigned flags) {
      asked.push_back(caption + ":" + text + ":" + std::to_string(flags));
      return c.answer;
    });
    Rules->GetItem(Variant("A"))->SetParam("Value", Variant("A value"));
    auto window = UI->ShowWindow("exitquery", Rules, nullptr, "", nullptr);
    ASSERT_TRUE(window);
    Edit(window, "A", "edited");
    window->Close(false);
    EXPECT_EQ(asked, std::vector<std::string>{"Zelquar:Save?:35"});
    auto selector = Supports<IUICommand>(window->FindObject("commands/AppExitQuery"));
    EXPECT_EQ(ValueOf("A"), c.expected);
    EXPECT_EQ(UI->FindWindow("exitquery") != nullptr, c.stillOpen);
    if (c.stillOpen) {
      ASSERT_TRUE(selector);
      EXPECT_EQ(selector->GetParamInt("ModalResult", 0), 2);
      EXPECT_EQ(selector->GetResult(), -1) << "no mapping for 2: the selector's own result";
      window->Close(true);
    }
  }
  SetUIMessageBox(nullptr);
}

TEST_F(UIWindows, SetParamCommandCreatesOnlyWhenAllowed) {
  auto window = UI->ShowWindow("plain", Rules, nullptr, "", nullptr);
  struct Case {
    const char* name;
    bool allowCreate;
    bool exists;
  } cases[] = {{"Value", false, true}, {"Fresh", false, false}, {"Fresh", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.allowCreate ? " allowed" : ""));
    auto command = std::dynamic_pointer_cast<TUISetParamCommand>(CreateBOMObject("uisetparamcommand", "set"));
    command->SetParam("ParamName", Variant(c.name));
    command->SetParam("ParamValue", Variant("set"));
    command->SetParam("AllowCreate", Variant(c.allowCreate));
    command->ExecuteOn(Rules->GetItem(Variant("B")));
    auto item = Rules->GetItem(Variant("B"));
    EXPECT_EQ(item->ParamExists(c.name), c.exists);
    if (c.exists) {
      EXPECT_EQ(item->GetParamStr(c.name), "set");
    }
  }
  window->Close(true);
}

TEST_F(UIWindows, TheShippedDescriptionOpensItsSixWindowsWithTheirCommands) {
  Stop();
  const std::string text = zqtest::ReadWholeFile(std::string(ZQ_SOURCE_DIR) + "/data/iniresource/UI.ini");
  ASSERT_FALSE(text.empty());
  App = std::make_shared<TEngineRoot>();
  App->SetName("app");
  Rules = MakeList("rules", {"A"});
  App->GetSubObjects()->Add(Rules);
  UI = std::make_shared<TUI>();
  LoadObjectFromString(UI, text);
  App->GetSubObjects()->Add(UI);
  App->Initialize(nullptr);
  EXPECT_EQ(UI->GetParamStr("MainWindowName"), "main_wnd");
  struct Case {
    const char* name;
    int width, height;
    bool modal;
    size_t commands;
  } cases[] = {{"main_wnd", 1024, 768, false, 25},           {"rule_details_window", 800, 600, false, 4},
               {"exclusion_details_window", 800, 600, false, 4}, {"copy_rule_window", 354, 278, true, 4},
               {"single_settings_window", 800, 600, false, 10},  {"quick_setup_wizard_window", 640, 480, false, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = UI->ShowWindow(c.name, Rules, nullptr, "", nullptr);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetParamInt("Width", 0), c.width);
    EXPECT_EQ(window->GetParamInt("Height", 0), c.height);
    EXPECT_EQ(window->IsModal(), c.modal);
    EXPECT_TRUE(Supports<IUITransaction>(window->GetEditedElement()));
    auto commands = window->FindObject("commands");
    ASSERT_TRUE(commands);
    EXPECT_EQ(static_cast<size_t>(commands->GetContent()->GetCount()), c.commands)
        << "every command type of the description is registered";
    window->Close(true);
  }
  // Alt+Left and Alt+Right go to the main window's navigation history.
  auto main = UI->ShowWindow("main_wnd", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(main->FindObject("navigation_history"));
  const uint32_t alt = 1u << 29;
  EXPECT_TRUE(main->HandleShortCut({0x25 /* Left */, alt}));
  EXPECT_TRUE(main->HandleShortCut({0x27 /* Right */, alt}));
  EXPECT_FALSE(main->HandleShortCut({0x25, 0})) << "Left without Alt is no command's key";
  main->Close(true);
}

TEST_F(UIWindows, TheFolderPickerHandsOnAPathOfAnyLengthAndStartsAtTheLastFolder) {
  const std::string deep = "C:\\" + std::string(400, 'd');
  std::string lastSeen;
  SetUIFolderBrowser([&](void*, const std::string&, const std::string& lastUsed, bool, std::string& path,
                         std::string& newLastUsed) {
    lastSeen = lastUsed;
    path = deep;
    newLastUsed = "0A0B";
    return true;
  });
  auto window = UI->ShowWindow("plain", Rules, nullptr, "", nullptr);
  auto pick = std::make_shared<TUISelectFolderCommand>();
  pick->SetParam("ParamName", Variant("Folder"));
  pick->ExecuteOn(Rules->GetItem(Variant("B")));
  EXPECT_EQ(Rules->GetItem(Variant("B"))->GetParamStr("Folder"), deep);
  EXPECT_EQ(pick->GetParamStr("LastUsedDir"), "0A0B");
  pick->ExecuteOn(Rules->GetItem(Variant("B")));
  EXPECT_EQ(lastSeen, "0A0B") << "the next browse starts at the last folder";
  window->Close(true);
  SetUIFolderBrowser(nullptr);
}

TEST_F(UIWindows, AControlLinkTakesItsControlsTextsAndIsEnabledOnlyWithAControl) {
  auto window = UI->ShowWindow("linked", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(window);
  auto toEdit = std::dynamic_pointer_cast<TUIControlLinkCommand>(window->FindObject("commands/ToEdit"));
  auto toNothing = std::dynamic_pointer_cast<TUIControlLinkCommand>(window->FindObject("commands/ToNothing"));
  ASSERT_TRUE(toEdit && toNothing);
  ASSERT_TRUE(toEdit->GetBoundControl());
  EXPECT_EQ(toEdit->GetCaption(), "Edit rules");
  EXPECT_EQ(toEdit->GetHint(), "Change the rules");
  EXPECT_EQ(toNothing->GetCaption(), "kept");
  toEdit->Update();
  toNothing->Update();
  EXPECT_TRUE(toEdit->GetEnabled());
  EXPECT_FALSE(toNothing->GetEnabled());
  toEdit->Execute();
  toNothing->Execute();
  window->Close(true);
  EXPECT_FALSE(toEdit->GetBoundControl()) << "the link lets its control go with the window";
}

}  // namespace

TEST_F(UIWindows, ASelectorOverAWindowAnswersWhenThatWindowClosesWithAResult) {
  int asked = 0;
  SetUIMessageBox([&](void*, const std::string&, const std::string&, unsigned) {
    ++asked;
    return 6;
  });
  auto opener = UI->ShowWindow("opener", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(opener);
  struct Case {
    const char* selector;
    const char* target;
    int modalResult;
    int expectedAsks;
  } cases[] = {{"AskPlain", "plain", 1, 1}, {"AskPlain", "plain", 0, 0}, {"AskPlain", "plain", 2, 0},
               {"AskDialog", "dialog", 1, 1}, {"AskDialog", "dialog", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.selector) + " " + std::to_string(c.modalResult));
    asked = 0;
    auto selector = Supports<IUICommand>(opener->FindObject(std::string("commands/") + c.selector));
    ASSERT_TRUE(selector);
    selector->SetParam("ModalResult", Variant(0));
    selector->Execute();
    auto target = UI->FindWindow(c.target);
    ASSERT_TRUE(target) << "the selector's command opened the window";
    EXPECT_EQ(target->GetEditedElement() == Rules || Supports<IUITransaction>(target->GetEditedElement()), true);
    auto opening = std::dynamic_pointer_cast<IUIElement>(
        opener->FindObject(std::string("commands/Open") + (c.target[0] == 'p' ? "Plain" : "Dialog")));
    if (target->GetParamBool("Transactioned", false)) {
      EXPECT_TRUE(Supports<IUITransaction>(target->GetResultElement())) << "a copy of the opening command";
    } else {
      EXPECT_EQ(target->GetResultElement(), opening) << "the opening command is the window's result element";
    }
    EXPECT_EQ(asked, 0) << "nothing is mapped while the window is open";
    EXPECT_EQ(selector->GetParamInt("ModalResult", -9), 0);
    Forms.back()->ModalResult = c.modalResult;
    target->Close(true);
    EXPECT_FALSE(UI->FindWindow(c.target));
    EXPECT_EQ(asked, c.expectedAsks);
    EXPECT_EQ(selector->GetParamInt("ModalResult", -9), c.modalResult);
    if (c.expectedAsks) {
      EXPECT_EQ(selector->GetResult(), 6) << "the mapped command's result";
    }
  }
  opener->Close(true);
  SetUIMessageBox(nullptr);
}

TEST_F(UIWindows, TheFilePickerStartsWhereTheParamPointsAndHandsOnEveryChosenFile) {
  auto tools = UI->ShowWindow("tools", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(tools);
  auto pick = std::dynamic_pointer_cast<TUISelectFileCommand>(tools->FindObject("commands/Pick"));
  ASSERT_TRUE(pick);
  SetUIPathProbe([](const std::string& path) { return path == "C:\\dir" ? 2 : path == "C:\\dir\\a.txt" ? 1 : 0; });
  TUIFileDialogRequest seen;
  std::vector<std::string> chosen;
  bool confirm = true;
  SetUIFileDialog([&](void*, const TUIFileDialogRequest& request, std::vector<std::string>& files) {
    seen = request;
    files = chosen;
    return confirm;
  });
  auto item = Rules->GetItem(Variant("B"));
  item->AddParam("Input", Variant(std::string()), BOM_PARAM_STORED);
  gWatched = item;
  struct Case {
    const char* input;
    const char* fileName;
    const char* initialDir;
  } starts[] = {{"C:\\dir", "", "C:\\dir"},
                {"C:\\dir\\a.txt", "C:\\dir\\a.txt", ""},
                {"C:\\gone.txt", "", "D:\\start"},
                {"", "", "D:\\start"}};
  for (const Case& c : starts) {
    SCOPED_TRACE(c.input);
    item->SetParam("Input", Variant(c.input));
    confirm = false;
    gRecorded.clear();
    pick->ExecuteOn(item);
    EXPECT_EQ(seen.FileName, c.fileName);
    EXPECT_EQ(seen.InitialDir, c.initialDir);
    EXPECT_FALSE(seen.Save);
    EXPECT_TRUE(gRecorded.empty()) << "a cancelled dialog changes nothing";
    EXPECT_FALSE(item->ParamExists("File"));
  }
  // Three files: the output is set three times and the follow-up runs after each, in order.
  confirm = true;
  chosen = {"E:\\pics\\1.png", "E:\\pics\\2.png", "E:\\pics\\3.png"};
  pick->ExecuteOn(item);
  EXPECT_EQ(gRecorded, chosen);
  EXPECT_EQ(item->GetParamStr("File"), chosen.back());
  EXPECT_EQ(pick->GetParamStr("LastUsedDir"), "E:\\pics");
  // A save dialog by type, any case other than "Open".
  pick->SetParam("DialogType", Variant("save"));
  pick->ExecuteOn(item);
  EXPECT_TRUE(seen.Save);
  gWatched.reset();
  SetUIFileDialog(nullptr);
  SetUIPathProbe(nullptr);
  tools->Close(true);
}

TEST_F(UIWindows, CopyParamsTakesPlainNamesAndRenamedPairsAndSkipsMissingOnes) {
  auto tools = UI->ShowWindow("tools", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(tools);
  auto source = Rules->GetItem(Variant("A"));
  source->AddParam("filename", Variant("notepad.exe"), BOM_PARAM_STORED);
  source->AddParam("path", Variant("C:\\Windows"), BOM_PARAM_STORED);
  auto target = Rules->GetItem(Variant("B"));
  for (const char* name : {"filename", "path", "Target", "missing"})
    target->AddParam(name, Variant("old"), BOM_PARAM_STORED);
  auto copy = std::dynamic_pointer_cast<TUICopyParamsCommand>(tools->FindObject("commands/Copy"));
  ASSERT_TRUE(copy);
  copy->ExecuteOn(target);
  EXPECT_EQ(target->GetParamStr("filename"), "notepad.exe");
  EXPECT_EQ(target->GetParamStr("Target"), "C:\\Windows") << "a pair copies under the target name";
  EXPECT_EQ(target->GetParamStr("path"), "old") << "the source name of a pair is not written";
  EXPECT_EQ(target->GetParamStr("missing"), "old") << "a missing source param is skipped";
  // A preset that does not exist copies nothing.
  copy->SetParam("ParamValue", Variant("Nobody"));
  source->SetParam("filename", Variant("other.exe"));
  copy->ExecuteOn(target);
  EXPECT_EQ(target->GetParamStr("filename"), "notepad.exe");
  tools->Close(true);
}

TEST_F(UIWindows, FormsAndDialogsOpenByClassNameAndTheirResultReachesTheCommand) {
  ClearUIFormRegistry();
  auto tools = UI->ShowWindow("tools", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(tools);
  TUIModalResultHandler formDone;
  IUIElementPtr formTarget, dialogTarget;
  int dialogs = 0;
  RegisterUIFormClass("TTestForm", [&](void*, const IUIElementPtr& target, TUIModalResultHandler onResult) {
    formTarget = target;
    formDone = std::move(onResult);
    return true;
  });
  RegisterUIResourceBasedDialog("TAboutDialog", [&](void*, const IUIElementPtr& element) {
    ++dialogs;
    dialogTarget = element;
  });
  auto form = Supports<IUICommand>(tools->FindObject("commands/Form"));
  form->Execute();
  ASSERT_TRUE(formDone) << "the name is found in any case";
  EXPECT_EQ(std::dynamic_pointer_cast<IBOMObject>(formTarget), App) << "\"ObjectName\" is \"/\" by default";
  EXPECT_EQ(form->GetResult(), -1);
  struct Case {
    int modalResult, result;
  } results[] = {{2, -2}, {1, -1}, {3, -1}};
  for (const Case& c : results) {
    form->SetResult(-1);
    formDone(c.modalResult);
    EXPECT_EQ(form->GetResult(), c.result) << c.modalResult;
  }
  auto noForm = Supports<IUICommand>(tools->FindObject("commands/NoForm"));
  noForm->Execute();
  EXPECT_EQ(noForm->GetResult(), -1) << "a missing class does nothing";

  Supports<IUICommand>(tools->FindObject("commands/About"))->Execute();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(dialogTarget, std::dynamic_pointer_cast<IUIElement>(Rules));
  tools->Close(true);
  ClearUIFormRegistry();
}

// The one registry of resource-based dialogs: names in any case, a later registration replaces the
// earlier one, an unknown name shows nothing.
TEST_F(UIWindows, ResourceBasedDialogsOpenByClassNameWithTheOwnerWindowAndTheElement) {
  ClearUIFormRegistry();
  std::vector<std::string> shown;
  void* owner = nullptr;
  IUIElementPtr target;
  RegisterUIResourceBasedDialog("TAboutDialog", [&](void*, const IUIElementPtr&) { shown.push_back("first"); });
  RegisterUIResourceBasedDialog("TABOUTDIALOG", [&](void* window, const IUIElementPtr& element) {
    shown.push_back("second");
    owner = window;
    target = element;
  });
  auto show = FindUIResourceBasedDialog("taboutdialog");
  ASSERT_TRUE(show);
  show(reinterpret_cast<void*>(0x42), Rules);
  EXPECT_EQ(shown, std::vector<std::string>{"second"});
  EXPECT_EQ(owner, reinterpret_cast<void*>(0x42));
  EXPECT_EQ(target, std::dynamic_pointer_cast<IUIElement>(Rules));
  EXPECT_FALSE(FindUIResourceBasedDialog("TUnknownDialog"));
  // A command naming an unknown dialog does nothing and still answers handled.
  auto tools = UI->ShowWindow("tools", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(tools);
  auto about = Supports<IUICommand>(tools->FindObject("commands/About"));
  ASSERT_TRUE(about);
  ClearUIFormRegistry();
  about->Execute();
  EXPECT_EQ(about->GetResult(), -1);
  EXPECT_EQ(shown.size(), 1u);
  tools->Close(true);
}

// Records what "WindowHandle" listeners see.
class TWatchedItem : public TItem {
 public:
  std::vector<std::string> Seen;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override {
    TItem::ParamChanged(name, oldValue, newValue);
    if (name == "WindowHandle") Seen.push_back(newValue.IsInterface() ? "record" : newValue.ToStringDef("?"));
  }
};

TEST_F(UIWindows, TheWindowListPulsesTheRecordAndCancelEndsCancelled) {
  ClearUIFormRegistry();
  auto watched = std::make_shared<TWatchedItem>();
  watched->SetName("B");
  Rules->DeleteContentItem(Variant("B"));
  Rules->AddContentItem(watched);
  auto tools = UI->ShowWindow("tools", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(tools);
  TUIWindowListResultHandler done;
  IUIElementPtr target;
  SetUIWindowListForm([&](void*, const IUIElementPtr& element, TUIWindowListResultHandler onResult) {
    target = element;
    done = std::move(onResult);
    return true;
  });
  auto select = Supports<IUICommand>(tools->FindObject("commands/SelectWindow"));
  select->Execute();
  ASSERT_TRUE(done);
  EXPECT_EQ(target, std::dynamic_pointer_cast<IUIElement>(watched));
  auto record = std::make_shared<IInterface>();
  done(1, Variant(record));
  done(1, Variant(record));
  EXPECT_EQ(watched->Seen, (std::vector<std::string>{"record", "record"}))
      << "the reset to 0 tells nobody, so the same window picked again is a change again";
  EXPECT_EQ(watched->GetParamInt("WindowHandle", -1), 0) << "the reference is not kept";
  EXPECT_EQ(select->GetResult(), -1);
  // OK without a selection and Cancel leave the param alone.
  watched->Seen.clear();
  done(1, Variant());
  done(2, Variant(record));
  EXPECT_TRUE(watched->Seen.empty());
  EXPECT_EQ(select->GetResult(), -2);
  tools->Close(true);
  ClearUIFormRegistry();
}

TEST_F(UIWindows, ActiveControlReadsAndMovesTheFocusByPath) {
  auto window = UI->ShowWindow("linked", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(window);
  auto page = std::dynamic_pointer_cast<TUIControl>(window->FindObject("page"));
  auto edit = std::dynamic_pointer_cast<TUIControl>(window->FindObject("page/edit"));
  ASSERT_TRUE(page && edit);
  TFakeForm* form = Forms.back();
  EXPECT_TRUE(window->ParamExists("ActiveControl"));
  EXPECT_EQ(window->GetParamStr("ActiveControl"), "-undefined-") << "nothing focused";
  form->FocusChain = {page->GetVCLControl()->NativeHandle(), edit->GetVCLControl()->NativeHandle()};
  EXPECT_EQ(window->GetParamStr("ActiveControl"), "page/edit") << "the deepest focused control";
  form->FocusChain = {page->GetVCLControl()->NativeHandle()};
  EXPECT_EQ(window->GetParamStr("ActiveControl"), "page");
  auto* editWidget = static_cast<TFakeWidget*>(edit->GetVCLControl());
  window->SetParam("ActiveControl", Variant("page/edit"));
  EXPECT_TRUE(editWidget->Focused);
  window->SetParam("ActiveControl", Variant("page/missing"));  // nothing to focus, no failure
  window->Close(true);
}

// The icon picker: where it starts, what a confirmed choice stores, and what a new file name from the
// description's data flow does. The picker and the icon reader are stand-ins; the stored texts come
// from the real reference reader.
TEST_F(UIWindows, TheIconPickerStartsOnTheRememberedFileAndStoresBothSizesWithWhereTheyCameFrom) {
  auto tools = UI->ShowWindow("tools", Rules, nullptr, "", nullptr);
  ASSERT_TRUE(tools);
  auto icon = std::dynamic_pointer_cast<TUIChangeIconCommand>(tools->FindObject("commands/Icon"));
  ASSERT_TRUE(icon);
  auto item = Rules->GetItem(Variant("B"));
  item->AddParam("IconValue", Variant(std::string()), BOM_PARAM_STORED);
  SetUIIconReferenceParser([](const std::string& text, std::string& file, int32_t& index) {
    int parsed = 0;
    if (!ParseIconReference(text, file, parsed)) return false;
    index = parsed;
    return true;
  });
  SetUIPathProbe([](const std::string& path) { return path == "C:\\icons\\app.exe" ? 1 : 0; });
  SetUIDefaultIconFile("C:\\Windows\\system32\\shell32.dll");
  std::string startFile, chosenFile;
  int32_t startIndex = -1, chosenIndex = 0;
  bool confirm = false;
  SetUIIconPicker([&](void*, std::string& file, int32_t& index) {
    startFile = file, startIndex = index;
    file = chosenFile, index = chosenIndex;
    return confirm;
  });
  // Stand-in icons: their texts name the size, file and index; "C:\empty.txt" holds none.
  auto entry = [](const std::string& name, const std::string& file, int index) {
    return "\\icon={" + (name.empty() ? "" : "\\name=" + name) + "\\type=inline\\value=" + (name.empty() ? "S" : "L") +
           std::to_string(index) + "}\\storage={\\name={" + file + "}\\index=" + std::to_string(index) + "}";
  };
  SetUIIconExtractor([&](const std::string& file, int32_t index, std::string& smallText, std::string& largeText) {
    if (file == "C:\\empty.txt") return false;
    smallText = entry("", file, index), largeText = entry("big", file, index);
    return true;
  });
  struct Case {
    const char* value;
    const char* file;
    int index;
  } starts[] = {
      {"\\icon={\\type=inline\\value=00}\\storage={\\name={C:\\icons\\app.exe}\\index=3}", "C:\\icons\\app.exe", 3},
      {"\\icon={\\type=inline\\value=00}\\storage={\\name={C:\\gone.exe}\\index=3}", "C:\\Windows\\system32\\shell32.dll", 0},
      {"\\type=icoresource\\value=ActionsStop", "C:\\Windows\\system32\\shell32.dll", 0},
      {"", "C:\\Windows\\system32\\shell32.dll", 0},
  };
  for (const Case& c : starts) {
    SCOPED_TRACE(c.value);
    item->SetParam("IconValue", Variant(c.value));
    icon->ExecuteOn(item);
    EXPECT_EQ(startFile, c.file);
    EXPECT_EQ(startIndex, c.index);
    EXPECT_EQ(item->GetParamStr("IconValue"), c.value) << "a cancelled picker changes nothing";
  }
  // Confirmed: the small icon, then the large one named "big", each remembering the file and index.
  confirm = true;
  chosenFile = "C:\\icons\\app.exe", chosenIndex = 5;
  icon->ExecuteOn(item);
  const std::string picked = entry("", chosenFile, 5) + entry("big", chosenFile, 5);
  EXPECT_EQ(item->GetParamStr("IconValue"), picked);
  std::string file;
  int index = -1;
  ASSERT_TRUE(ParseIconReference(item->GetParamStr("IconValue"), file, index));
  EXPECT_EQ(file, chosenFile);
  EXPECT_EQ(index, 5);
  // A choice that gives no icon leaves the value.
  chosenFile = "C:\\empty.txt";
  icon->ExecuteOn(item);
  EXPECT_EQ(item->GetParamStr("IconValue"), picked);

  // A file name from the data flow: the first one after binding is the element's own and is
  // skipped; later ones take the file's first icon.
  icon->SetParam("IconFileName", Variant("C:\\icons\\other.dll"));
  EXPECT_EQ(item->GetParamStr("IconValue"), picked) << "the first name after binding is skipped";
  icon->SetParam("IconFileName", Variant("C:\\icons\\other.dll"));
  EXPECT_EQ(item->GetParamStr("IconValue"), picked) << "an unchanged name is no change";
  icon->SetParam("IconFileName", Variant("C:\\icons\\lib.dll"));
  EXPECT_EQ(item->GetParamStr("IconValue"), entry("", "C:\\icons\\lib.dll", 0) + entry("big", "C:\\icons\\lib.dll", 0));
  // A file without icons: the icons stay, and their source is forgotten.
  icon->SetParam("IconFileName", Variant("C:\\empty.txt"));
  const std::string kept = item->GetParamStr("IconValue");
  EXPECT_EQ(kept, "\\icon={\\type=inline\\value=S0}\\icon={\\name=big\\type=inline\\value=L0}\\storage={\\name={}\\index=0}");
  ASSERT_TRUE(ParseIconReference(kept, file, index));
  EXPECT_EQ(file, "");
  EXPECT_EQ(index, 0);

#ifdef _WIN32
  // The system's half: the real icon reader on the system's own icon library.
  InstallUICommonDialogs();
  SetUIPathProbe(nullptr);
  char folder[MAX_PATH] = {};
  ASSERT_GT(::GetSystemDirectoryA(folder, MAX_PATH), 0u);
  const std::string shell = std::string(folder) + "\\shell32.dll";
  SetUIIconPicker([&](void*, std::string& f, int32_t& i) {
    startFile = f;
    f = shell, i = 3;
    return true;
  });
  SetUIDefaultIconFile(shell);
  item->SetParam("IconValue", Variant(std::string()));
  icon->ExecuteOn(item);
  const std::string real = item->GetParamStr("IconValue");
  EXPECT_EQ(startFile, shell);
  EXPECT_EQ(real.rfind("\\icon={\\type=inline\\value=", 0), 0u) << real.substr(0, 80);
  EXPECT_NE(real.find("}\\icon={\\name=big\\type=inline\\value="), std::string::npos);
  ASSERT_TRUE(ParseIconReference(real, file, index));
  EXPECT_EQ(file, shell);
  EXPECT_EQ(index, 3);
  // Starting again on what was stored opens the picker on that file and index.
  icon->ExecuteOn(item);
  EXPECT_EQ(startFile, shell);
  SetUIFileDialog(nullptr);
  SetUIColorDialog(nullptr);
  SetUIFontDialog(nullptr);
  SetUIFolderBrowser(nullptr);
#endif
  SetUIIconPicker(nullptr);
  SetUIIconExtractor(nullptr);
  SetUIIconReferenceParser(nullptr);
  SetUIPathProbe(nullptr);
  tools->Close(true);
}
