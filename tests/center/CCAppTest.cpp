// The application object in one process: its receivers' dispatch, the application events and
// their subscribers, the deferred reloads on the handler thread, the counted mouse hook shared by
// plugins, the plugin start, the tray icon's notifications and window regions (code 51).
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <shellapi.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "center/uPlugins.h"
#include "center/uUserInputWatch.h"
#include "model/uWindowRules.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/SingleAppInstance.h"
#include "objectmodel/uMessengerClient.h"
#include "center/uMessengerServer.h"
#include "support/GeneralClasses.h"
#include "support/Handles.h"
#include "support/InitLog.h"
#include "support/RegistryRoutines.h"
#include "support/Routines.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"
#include "tests/testlib/XInput.h"

namespace {

using zqtest::PumpUntil;
using zqtest::TempFolder;

// What the test plugins saw, in order: "<plugin>:<what>" with the thread for events.
struct TJournal {
  std::mutex Lock;
  std::vector<std::string> Lines;
  std::vector<DWORD> EventThreads;
  void Add(const std::string& line, DWORD thread = 0) {
    std::lock_guard<std::mutex> guard(Lock);
    Lines.push_back(line);
    if (thread) EventThreads.push_back(thread);
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> guard(Lock);
    return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
  }
  int IndexOf(const std::string& line) {
    std::lock_guard<std::mutex> guard(Lock);
    auto it = std::find(Lines.begin(), Lines.end(), line);
    return it == Lines.end() ? -1 : static_cast<int>(it - Lines.begin());
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(Lock);
    Lines.clear();
    EventThreads.clear();
  }
};
TJournal gJournal;

class TestRecorderPlugin : public TPlugin {
 public:
  int HandleMessage(int32_t code, const std::string& data, std::string& reply) override {
    gJournal.Add(GetName() + ":" + std::to_string(code) + (data.empty() ? "" : "=" + data), ::GetCurrentThreadId());
    if (code == 1) {
      reply = "served";
      return 1;
    }
    return TPlugin::HandleMessage(code, data, reply);
  }
  void UnbindOptions(bool optionsToo) override {
    gJournal.Add(GetName() + ":unbind");
    TPlugin::UnbindOptions(optionsToo);
  }
  void BindOptions(bool optionsToo) override {
    gJournal.Add(GetName() + ":bind");
    TPlugin::BindOptions(optionsToo);
  }
  void OptionsChanged(bool flag) override {
    gJournal.Add(GetName() + ":options");
    TPlugin::OptionsChanged(flag);
  }
};

class TestThrowerPlugin : public TPlugin {
 public:
  int HandleMessage(int32_t, const std::string&, std::string&) override { throw std::runtime_error("boom"); }
};

class TestMousePlugin : public TMouseHookPlugin {};

// A menu manager that writes down what owners add, and fills the menu when it is to be shown.
class TestMenuManager : public TPlugin, public ICCMenuManager {
 public:
  TCCMenuItemRef AddItem(TCCMenuItemRef parent, ICCMenuOwner* owner, const TCCMenuItemInfo& info) override {
    Items.push_back((parent ? std::string("  ") : std::string()) + info.Caption + ":" + std::to_string(info.Value) +
                    (info.Default ? ":default" : "") + (owner ? "" : ":-"));
    return info.SubMenu ? reinterpret_cast<TCCMenuItemRef>(Items.size()) : parent;
  }
  bool ShowMenu(POINT, bool, HWND, int context1, int context2, const ICCMenuOwnerPtr& owner) override {
    Items.clear();
    Shown = owner && owner->FillMenu(context1, context2, nullptr, *this);
    return Shown;
  }
  TCCMenuItemRef AddMenuItem(TCCMenuItemRef, const std::string&, ICCMenuOwner*, intptr_t) override { return nullptr; }
  void SetMenuItemIcon(TCCMenuItemRef, HICON) override {}
  void SetMenuItemState(TCCMenuItemRef, int, bool) override {}
  void SetMenuItemShortCut(TCCMenuItemRef, const std::string&) override {}
  void SetMenuItemHotKey(TCCMenuItemRef, const std::string&) override {}
  HMENU BuildMenuHandle(int, int, const ICCMenuOwnerPtr&, bool) override { return nullptr; }
  void ExecuteCommand(UINT) override {}
  void CloseMenu() override {}
  std::vector<std::string> Items;
  bool Shown = false;
};

void RegisterTestPlugins() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TestRecorderPlugin>("TestRecorderPlugin");
    RegisterObjectClass<TestThrowerPlugin>("TestThrowerPlugin");
    RegisterObjectClass<TestMousePlugin>("TestMousePlugin");
    RegisterObjectClass<TestMenuManager>("TestMenuManager");
  });
}

constexpr char kDescription[] = R"(<App>
  <Options name="Options" type="Options"><content>
    <Options name="Registry" type="REGISTRYOPTIONS"><content>
      <object name="PluginsOptions" type="PLUGINSOPTIONS"><content>
        <object name="MouseA" type="PLUGINSOPTIONS"><content>
          <object name="Enabled" type="PLUGINOPTIONS" ParamType="Bool" ParamValue="-1" RegKey="SOFTWARE\Velmora Tools\Zelquar Tests\MouseA"/>
        </content></object>
        <object name="MouseB" type="PLUGINSOPTIONS"><content>
          <object name="Enabled" type="PLUGINOPTIONS" ParamType="Bool" ParamValue="-1" RegKey="SOFTWARE\Velmora Tools\Zelquar Tests\MouseB"/>
        </content></object>
      </content></object>
    </content></Options>
  </content></Options>
  <plugins type="plugins"><content>
    <plugin name="Thrower" type="TestThrowerPlugin" need_broadcasts="-1"/>
    <plugin name="Recorder" type="TestRecorderPlugin" need_broadcasts="-1"/>
    <plugin name="MouseA" type="TestMousePlugin" has_registry_options="-1" need_broadcasts="-1"/>
    <plugin name="MouseB" type="TestMousePlugin" has_registry_options="-1" need_broadcasts="-1"/>
    <plugin name="NoOptions" type="TestRecorderPlugin" has_registry_options="-1" need_broadcasts="-1"/>
    <plugin name="Unknown" type="NoSuchPluginType"/>
    <plugin name="MenuManager" type="TestMenuManager"/>
  </content></plugins>
  <BL type="object"/>
</App>)";

using TCounts = std::array<LONG, 4>;  // InstallMain, UninstallMain, InstallMouse, UninstallMouse

class CCAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCenterClasses();
    RegisterTestPlugins();
    gJournal.Clear();
    SetCenterProgramFolder(FProgram.Path().string());
    SetCenterConfigFolder(FConfig.Path().string());
    FConfig.Write("center.ini", kDescription);
    FPreviousBox = SetCenterMessageBox([](const std::string&, const std::string&, unsigned) { return IDNO; });
    FSettings.ProgramFolder = zqtest::ThisProgramFolder();
    FSettings.TempFolder = FConfig.Path().string() + "\\";
    FSettings.OwnLibrary = "zqfakehook.dll";
    FSettings.Is64BitWindows = false;
    FSettings.InstallOwnHooks = true;
    Start(FSettings);
  }
  void TearDown() override {
    Stop();
    TCCApp::SetHookLibrarySettings(nullptr);
    SetCenterMessageBox(FPreviousBox);
    SetCenterConfigFolder("");
  }

  void Start(const THookLibrary::TSettings& settings) {
    TCCApp::SetHookLibrarySettings(&settings);
    FObject = CreateBOMObject("App", "App");
    App = std::dynamic_pointer_cast<TCCApp>(FObject);
    ASSERT_NE(App, nullptr);
    App->SetDocumentPath(FConfig.File("center.ini"));
    Supports<IBOMObjectSlave>(FObject)->Initialize(nullptr);
    ASSERT_TRUE(App->IsInitialized());
    FCounts = reinterpret_cast<void(WINAPI*)(LONG*)>(
        reinterpret_cast<void*>(::GetProcAddress(App->GetHookLibrary()->GetModule(), "FakeHookCounts")));
    ASSERT_NE(FCounts, nullptr);
  }
  void Stop() {
    if (FObject && FObject->IsInitialized()) Supports<IBOMObjectSlave>(FObject)->Finalize();
    App.reset();
    FObject.reset();
  }
  // Runs as the message loop's start does, without the loop.
  void MarkRunning() {
    if (auto* server = GetMessengerServer()) server->SetActive(true);
    App->SetRunning(true);
  }
  TCounts Counts() {
    TCounts counts{};
    FCounts(counts.data());
    return counts;
  }
  std::string Log() { return FConfig.Read("CenterEvents.log"); }
  // Shows the center's tray icon and gives its place on the screen: the right end of the
  // taskbar's notification area (this process's icon is the only one there).
  POINT ShowTrayIcon() {
    ::PostMessageA(App->GetHandlerWindow(), kMsgShowTrayIcon, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return App->IsTrayIconShown(); }));
    HWND tray = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return (tray = ::FindWindowA("Shell_TrayWnd", nullptr)) != nullptr; }));
    RECT bar{};
    ::GetWindowRect(tray, &bar);
    return POINT{bar.right - 10, (bar.top + bar.bottom) / 2};
  }

  THookLibrary::TSettings FSettings;
  TempFolder FProgram{"zq_ccprog_"};
  TempFolder FConfig{"zq_ccconf_"};
  IBOMObjectPtr FObject;
  std::shared_ptr<TCCApp> App;
  void(WINAPI* FCounts)(LONG*) = nullptr;
  TCenterMessageBox FPreviousBox;
};

// The built-in description: its option groups, rule root and system exclusions load, and of the
// plugin list exactly the entries whose types are registered become plugins.
TEST(CenterDescription, LoadsAndMakesThePluginsWhoseTypesExist) {
  RegisterCenterClasses();
  auto object = CreateBOMObject("App", "App");
  auto app = std::dynamic_pointer_cast<TCCApp>(object);
  ASSERT_NE(app, nullptr);
  app->SetDocumentPath(kCenterDescription);
  ASSERT_TRUE(app->IsDocumentLoaded());
  ASSERT_NE(object->FindObject("Templates"), nullptr);
  ASSERT_NE(object->FindObject("BL/SystemExclusions/conditions"), nullptr);
  EXPECT_EQ(object->FindObject("BL/SystemExclusions/conditions")->GetContent()->GetCount(), 40);
  const std::pair<const char*, const char*> plugins[] = {
      {"RuleDispatcher", "RuleDispatcherPlugin"}, {"WindowRegistry", "WindowRegistryPlugin"},
      {"MenuManager", "MenuManagerPlugin"},       {"LogConsoleWindow", "LogConsoleWindowPlugin"},
      {"UnhideWindow", "UnhideWindowPlugin"},     {"Hotkeys", "HotkeysPlugin"},
      {"Macros", "MacrosPlugin"},                 {"QuickSettings", "QuickSettingsPlugin"},
      {"PreviewService", "PreviewServicePlugin"}, {"DragWindow", "DragWindowPlugin"},
      {"ScrollWindow", "ScrollWindowPlugin"},     {"MultiMonitorMouse", "MultiMonitorMousePlugin"},
      {"EventLogger", "EventLoggerPlugin"},       {"AeroSnap", "AeroSnapPlugin"},
  };
  auto list = object->FindObject("plugins");
  ASSERT_NE(list, nullptr);
  int registered = 0;
  for (const auto& [name, type] : plugins) {
    const bool known = ClassesRegistry().Find(type) != nullptr;
    registered += known ? 1 : 0;
    EXPECT_EQ(list->FindObject(name) != nullptr, known) << name;
    auto plugin = list->FindObject(name);
    if (plugin && plugin->ParamExists("has_registry_options")) {
      EXPECT_NE(object->FindObject(std::string(kPluginOptionsPath).substr(1) + name), nullptr) << name;
    }
  }
  EXPECT_EQ(list->GetContent()->GetCount(), registered);
  for (const char* name : {"LogConsoleWindow", "PreviewService", "DragWindow", "ScrollWindow", "MultiMonitorMouse",
                           "EventLogger"})
    EXPECT_NE(object->FindObject(std::string("Options/Registry/PluginsOptions/") + name + "/Enabled"), nullptr)
        << name;
}

TEST(DaysToTimerInterval, CountsInSixtyFourBitsAndStaysWithinWhatATimerTakes) {
  struct Case {
    double days;
    UINT ms;
  } cases[] = {
      {7, 604800000u},
      {24, 2073600000u},
      {30, USER_TIMER_MAXIMUM},  // 2,592,000,000 ms: past 32 signed bits
      {365, USER_TIMER_MAXIMUM},
      {0.5 / 86400000.0, 1},
      {0, 1},
      {-3, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(DaysToTimerInterval(c.days), c.ms) << c.days;
}

TEST_F(CCAppTest, ReceiversServeTheirCodesAndHandOnlyRequestCodesToSubscribers) {
  std::string reply = "stale";
  // Suspended (not yet running): 10 changes nothing, other codes get an empty reply.
  EXPECT_EQ(App->HandleMessage(10, "", reply), 0);
  EXPECT_EQ(App->HandleMessage(5, "x", reply), 1);
  EXPECT_EQ(reply, "");
  EXPECT_FALSE(gJournal.Has("Recorder:5=x"));

  MarkRunning();
  EXPECT_EQ(App->HandleMessage(11, "", reply), 0) << "resume while running";
  // A client's 33 (or any application event) is not an event: no subscriber hears it.
  EXPECT_EQ(App->HandleMessage(33, "", reply), 0);
  EXPECT_EQ(App->HandleMessage(3 + 7, "", reply), 1);  // 10: suspend, posted to the handler window
  ASSERT_TRUE(PumpUntil([&] { return !App->IsRunning(); }));
  EXPECT_FALSE(gJournal.Has("Recorder:33"));
  EXPECT_TRUE(gJournal.Has("Recorder:10")) << "the suspension itself is announced";

  // Back to running: a request code served by a plugin, though the first subscriber throws.
  EXPECT_EQ(App->HandleMessage(11, "", reply), 1);
  ASSERT_TRUE(PumpUntil([&] { return App->IsRunning(); }));
  reply.clear();
  EXPECT_EQ(App->HandleMessage(1, "window", reply), 1);
  EXPECT_EQ(reply, "served");

  // The pending configuration-program command is handed out once.
  App->RunConfiguratorCommand(kConfiguratorOpenMainWindow, "value", "ctx");
  EXPECT_EQ(App->HandleMessage(12, "", reply), 1);
  int position = 1;
  int32_t command = 0;
  std::string value, context;
  ASSERT_TRUE(ReadMessageIntegerField(reply, position, command));
  ASSERT_TRUE(ReadMessageStringField(reply, position, value));
  ASSERT_TRUE(ReadMessageStringField(reply, position, context));
  EXPECT_EQ(static_cast<uint32_t>(command), kConfiguratorOpenMainWindow);
  EXPECT_EQ(value + "|" + context, "value|ctx");
  EXPECT_EQ(App->HandleMessage(12, "", reply), 1);
  EXPECT_EQ(reply, "");
}

TEST_F(CCAppTest, AThrowingSubscriberIsLoggedAndTheRestAreServed) {
  App->NotifyBroadcastSubscribers(kAppEventStarted, "");
  EXPECT_TRUE(gJournal.Has("Recorder:33"));
  EXPECT_NE(Log().find("ControlCenter;TCCApp;Exception;boom;NotifyBroadcastSubscribers;33,Thrower"), std::string::npos)
      << Log();
}

TEST_F(CCAppTest, OptionsSavedWithBothBitsRereadSettingsThenReloadOnTheHandlerThread) {
  MarkRunning();
  auto optionsBefore = FObject->FindObject("Options");
  auto rulesBefore = FObject->FindObject("BL");
  // The messenger's delivery thread hands the work over.
  std::thread delivery([&] { App->HandleDeferredMessage(4, "3"); });
  delivery.join();
  EXPECT_FALSE(gJournal.Has("Recorder:2=3")) << "nothing runs on the delivery thread";
  ASSERT_TRUE(PumpUntil([] { return gJournal.Has("Recorder:2=3"); }));
  EXPECT_LT(gJournal.IndexOf("Recorder:options"), gJournal.IndexOf("Recorder:unbind")) << "settings first";
  EXPECT_LT(gJournal.IndexOf("Recorder:unbind"), gJournal.IndexOf("Recorder:bind"));
  {
    std::lock_guard<std::mutex> guard(gJournal.Lock);
    EXPECT_EQ(gJournal.EventThreads.back(), ::GetCurrentThreadId());
  }
  EXPECT_NE(FObject->FindObject("Options"), optionsBefore);
  EXPECT_NE(FObject->FindObject("BL"), rulesBefore);
  EXPECT_EQ(App->GetReloadCounter(), 0);
  // The wake-up message alone, from anyone, carries no work and does nothing.
  gJournal.Clear();
  ::PostMessageA(App->GetHandlerWindow(), kMsgDeferredReload, 4, 0x1234);
  zqtest::PumpPending();
  EXPECT_FALSE(gJournal.Has("Recorder:unbind"));

  // Rules saved with a text that names no folder: only the rules are reloaded, the folder stays.
  gJournal.Clear();
  optionsBefore = FObject->FindObject("Options");
  App->HandleDeferredMessage(2, FConfig.File("no such folder"));
  ASSERT_TRUE(PumpUntil([] { return gJournal.Has("Recorder:2=1"); }));
  EXPECT_EQ(FObject->FindObject("Options"), optionsBefore);
  EXPECT_EQ(GetCenterConfigFolder(), FConfig.Path().string() + "\\");
}

// The start cycle selects the user's language before the application reads its settings: the
// first reading finds the same language and neither loads it nor publishes the facts again (a
// fact changed in between stays); a later reading with another language does both.
TEST_F(CCAppTest, TheFirstSettingsReadingKeepsTheLanguageTheStartSelected) {
  Stop();
  zqtest::PrivateCurrentUser user;
  ASSERT_TRUE(user.Active());
  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, kProductRegistryKey, "Language", "de"));
  InitProductFacts();
  EXPECT_EQ(ProductFactsLanguage(), "de");
  SetLanguageVariable("appname", "marked");
  Start(FSettings);
  EXPECT_EQ(ExpandLanguageText("%appname%", false), "marked");

  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, kProductRegistryKey, "Language", "fr"));
  App->ReadSettings();
  EXPECT_EQ(ExpandLanguageText("%appname%", false), "Zelquar");
  SetLanguageVariable("appname", "marked");
  App->ReadSettings();  // the same language again
  EXPECT_EQ(ExpandLanguageText("%appname%", false), "marked");
  Stop();
}

TEST_F(CCAppTest, PluginsShareOneMouseHookAndReleaseOnlyWhatTheyHold) {
  EXPECT_EQ(App->GetMouseHookCount(), 0);
  App->NotifyBroadcastSubscribers(kAppEventStarted, "");
  EXPECT_EQ(App->GetMouseHookCount(), 2);
  EXPECT_EQ(Counts()[2], 1) << "one hook for both plugins";
  App->NotifyBroadcastSubscribers(kAppEventSuspended, "");
  EXPECT_EQ(App->GetMouseHookCount(), 0);
  EXPECT_EQ(Counts()[3], 1);
  // Closing after a suspension: nothing more is released.
  App->NotifyBroadcastSubscribers(kAppEventClosing, "");
  EXPECT_EQ(App->GetMouseHookCount(), 0);
  EXPECT_EQ(Counts()[3], 1);
  App->NotifyBroadcastSubscribers(kAppEventResumed, "");
  EXPECT_EQ(App->GetMouseHookCount(), 2);
  // A release nobody acquired does not take the count below zero.
  App->ReleaseMouseHook();
  App->ReleaseMouseHook();
  App->ReleaseMouseHook();
  EXPECT_EQ(App->GetMouseHookCount(), 0);
  EXPECT_EQ(Counts()[3], 2);
}

TEST_F(CCAppTest, AMouseHookAskedForBeforeTheHostReportedReachesItWhenItDoes) {
  Stop();
  CreateHostEvents();
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "late");
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_LOG", FConfig.File("host.log").c_str());
  THookLibrary::TSettings settings;
  settings.ProgramFolder = zqtest::ThisProgramFolder();
  settings.TempFolder = FConfig.Path().string() + "\\";
  settings.OwnLibrary = "zqfakehook.dll";
  settings.HostProgram = "ZqStubHost.exe";
  settings.Is64BitWindows = true;
  settings.InstallOwnHooks = false;
  settings.HostWaitMs = 20000;
  Start(settings);
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", nullptr);
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_LOG", nullptr);
  const std::string install = "service 74 " + std::to_string(App->GetHookLibrary()->GetServiceToken());
  const std::string uninstall = "service 75 " + std::to_string(App->GetHookLibrary()->GetServiceToken());

  // Started ahead of the messenger, the host went on only once the messenger was there.
  ASSERT_TRUE(PumpUntil([&] { return FConfig.Read("host.log").find("proceed") != std::string::npos; }));
  EXPECT_NE(FConfig.Read("host.log").find("proceed after the messenger"), std::string::npos) << FConfig.Read("host.log");

  App->NotifyBroadcastSubscribers(kAppEventStarted, "");
  EXPECT_EQ(App->GetMouseHookCount(), 2);
  EXPECT_EQ(App->GetHookLibrary()->GetHostThreadId(), 0u);
  TUniqueHandle go(::CreateEventA(nullptr, TRUE, FALSE, "Local\\ZqStubHostGo"));
  ::SetEvent(go.get());
  ASSERT_TRUE(PumpUntil([&] { return FConfig.Read("host.log").find(install) != std::string::npos; }))
      << FConfig.Read("host.log");
  App->NotifyBroadcastSubscribers(kAppEventSuspended, "");
  ASSERT_TRUE(PumpUntil([&] { return FConfig.Read("host.log").find(uninstall) != std::string::npos; }))
      << FConfig.Read("host.log");
  EXPECT_EQ(Counts()[2], 0) << "the 64-bit host owns the mouse hook, not this process's library";
  Stop();
  ASSERT_TRUE(PumpUntil([&] { return FConfig.Read("host.log").find("end") != std::string::npos; }));
}

TEST_F(CCAppTest, APluginWithoutItsOptionsLogsWhyAndTakesNoPart) {
  EXPECT_EQ(App->GetPlugin("Unknown"), nullptr) << "an unregistered type is skipped";
  auto failed = FObject->FindObject("plugins/NoOptions");
  ASSERT_NE(failed, nullptr);
  EXPECT_FALSE(failed->IsInitialized());
  EXPECT_NE(Log().find("ControlCenter;NoOptions;Init;failed;(options object \"/Options/Registry/PluginsOptions/"
                       "NoOptions\" not found)"),
            std::string::npos)
      << Log();
  App->NotifyBroadcastSubscribers(kAppEventStarted, "");
  EXPECT_FALSE(gJournal.Has("NoOptions:33"));
  auto recorder = std::dynamic_pointer_cast<TPlugin>(FObject->FindObject("plugins/Recorder"));
  ASSERT_NE(recorder, nullptr);
  std::string reply = "x";
  EXPECT_EQ(recorder->TPlugin::HandleMessage(kPluginSettingsCode, "", reply), 0) << "shares no settings";
  recorder->LogEvent("Ping", {});
  EXPECT_NE(Log().find("ControlCenter;Recorder;Ping;-"), std::string::npos);
}

TEST_F(CCAppTest, TheTrayIconActsOnlyOnTheUsersOwnClicksOnIt) {
  ASSERT_TRUE(App->IsDoubleClickOpensConfiguration());
  ASSERT_TRUE(zqtest::x::Available());
  auto manager = std::dynamic_pointer_cast<TestMenuManager>(FObject->FindObject("plugins/MenuManager"));
  ASSERT_NE(manager, nullptr);
  MarkRunning();
  const POINT icon = ShowTrayIcon();
  HWND window = App->GetHandlerWindow();
  // Posted with no click of the user's: nothing, a double click and a balloon click included.
  for (LPARAM notification : {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONUP, WM_LBUTTONDBLCLK, NIN_BALLOONUSERCLICK})
    ::PostMessageA(window, kMsgTrayIcon, 0, notification);
  // A command with a notification code in its high word is not the command.
  ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(kCmdConfigure, 1), 0);
  zqtest::PumpPending();  // everything posted above is handled now
  EXPECT_EQ(App->GetPendingConfiguratorCommand(), "");
  EXPECT_FALSE(manager->Shown);

  // The mouse watch that proves the clicks is off while the pointer is elsewhere (a posted move
  // over the icon does not turn it on), on once the pointer rests on the icon.
  const POINT away{icon.x - 300, icon.y - 300};
  ASSERT_TRUE(zqtest::x::MoveTo(away));
  ASSERT_TRUE(PumpUntil([] { return !TUserInputWatch::Instance().MouseWatched(); }));
  ::PostMessageA(window, kMsgTrayIcon, 0, WM_MOUSEMOVE);
  zqtest::PumpPending();
  EXPECT_FALSE(TUserInputWatch::Instance().MouseWatched());
  ASSERT_TRUE(zqtest::x::MoveTo(icon));
  ASSERT_TRUE(PumpUntil([] { return TUserInputWatch::Instance().MouseWatched(); }));

  // The user's right click on the icon opens the menu; the press is then used up.
  ASSERT_TRUE(zqtest::x::Click(icon, 3));
  ASSERT_TRUE(PumpUntil([&] { return manager->Shown; }));
  manager->Shown = false;
  ::PostMessageA(window, kMsgTrayIcon, 0, WM_RBUTTONUP);
  zqtest::PumpPending();
  EXPECT_FALSE(manager->Shown) << "a posted notification used the user's click again";

  // The user's double click opens the configuration program.
  ASSERT_TRUE(PumpUntil([] { return TUserInputWatch::Instance().MouseWatched(); }));
  ASSERT_TRUE(zqtest::x::Click(icon, 1, 2));
  ASSERT_TRUE(PumpUntil([&] { return !App->GetPendingConfiguratorCommand().empty(); }));

  // Once the pointer has left the notification area, no hook of ours sees the session's mouse.
  ASSERT_TRUE(zqtest::x::MoveTo(away));
  EXPECT_TRUE(PumpUntil([] { return !TUserInputWatch::Instance().MouseWatched(); }));
}

// A foreign program that keeps threads busy (args: how many) until it is ended.
ZQ_TEST_CHILD(cpu_hog) {
  const int count = args.empty() ? 4 : std::stoi(args[0]);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([] {
      std::atomic<uint64_t> n{0};
      for (;;) n.fetch_add(1, std::memory_order_relaxed);
    });
  for (auto& thread : threads) thread.join();
  return 0;
}

// The threads of this process other than the calling one.
std::vector<DWORD> OtherThreadsOfThisProcess() {
  std::vector<DWORD> threads;
  TUniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry))
    if (entry.th32OwnerProcessID == ::GetCurrentProcessId() && entry.th32ThreadID != ::GetCurrentThreadId())
      threads.push_back(entry.th32ThreadID);
  return threads;
}

// The user moves onto the icon and double clicks at once (one xdotool call): the mouse watch was
// off until the pointer got there, and the click counts all the same; so it does while another
// program keeps the machine busy, and after another program posted WM_QUIT to every thread of the
// center, whose parts all keep working (each logs the quit it ignored).
TEST_F(CCAppTest, ATrayDoubleClickRightAfterThePointerArrivesCountsOnABusyMachineAndAfterWmQuitEverywhere) {
  ASSERT_TRUE(App->IsDoubleClickOpensConfiguration());
  ASSERT_TRUE(zqtest::x::Available());
  MarkRunning();
  const POINT icon = ShowTrayIcon();
  const POINT away{icon.x - 300, icon.y - 300};
  std::string reply;
  const auto doubleClickAtOnce = [&](const char* when) {
    App->HandleMessage(12, "", reply);  // takes the pending command: none waits now
    ASSERT_TRUE(zqtest::x::MoveTo(away));
    ASSERT_TRUE(PumpUntil([] { return !TUserInputWatch::Instance().MouseWatched(); })) << when;
    ASSERT_TRUE(zqtest::x::Click(icon, 1, 2)) << when;
    EXPECT_TRUE(PumpUntil([&] { return !App->GetPendingConfiguratorCommand().empty(); }))
        << when << ": the double click was refused\n" << Log();
  };
  doubleClickAtOnce("at rest");
  {
    zqtest::ChildProcess hog("cpu_hog", {"4"});
    doubleClickAtOnce("on a busy machine");
  }

  auto* server = GetMessengerServer();
  ASSERT_NE(server, nullptr);
  const HWND serverWindow = server->GetServerWindow();
  for (DWORD thread : OtherThreadsOfThisProcess()) ::PostThreadMessageA(thread, WM_QUIT, 0, 0);
  ::SendMessageTimeoutA(serverWindow, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, nullptr);
  // The server's thread has taken what was posted to it when it answers a send after it.
  DWORD_PTR answer = 0;
  ASSERT_TRUE(::SendMessageTimeoutA(serverWindow, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer));
  EXPECT_TRUE(::IsWindow(serverWindow)) << "the messenger server's window went";
  EXPECT_EQ(server->GetServerWindow(), serverWindow);
  doubleClickAtOnce("after WM_QUIT to every thread");
  EXPECT_TRUE(::IsWindow(serverWindow));
  const std::string log = Log();
  EXPECT_NE(log.find("ControlCenter;Messenger;ForeignQuit;"), std::string::npos) << log;
  EXPECT_NE(log.find("ControlCenter;Messenger;ForeignClose;"), std::string::npos) << log;
  ASSERT_TRUE(zqtest::x::MoveTo(away));
}

// A foreign program at the center's doors (args: the handler window, the stand-in configuration
// program's window): commands, a merged menu command and the balloon click's value, posted and
// sent to the handler window, a command to the configuration program that names the center's
// window as its sender, and the news that the center has commands for it.
ZQ_TEST_CHILD(door_forger) {
  if (args.size() < 2) return 2;
  const auto handler = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args[0])));
  const auto configuration = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args[1])));
  DWORD_PTR answer = 0;
  for (const WPARAM command : {kCmdToggle, kCmdConfigure, kCmdQuickSetup, kCmdClose}) {
    ::PostMessageA(handler, WM_COMMAND, command, 0);
    ::SendMessageTimeoutA(handler, WM_COMMAND, command, 0, SMTO_NORMAL, 5000, &answer);
  }
  ::PostMessageA(handler, kMsgRunMergedMenuCommand, 1, 0);
  ::PostMessageA(handler, kMsgTrayIcon, 0, kTrayBalloonClicked);
  // The tray icon's and the balloon's clicks, and every timer: the balloon click's (201), the
  // update check's (12) among them.
  for (const LPARAM notification : {WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP, NIN_BALLOONUSERCLICK}) {
    ::PostMessageA(handler, kMsgTrayIcon, 0, notification);
    ::SendMessageTimeoutA(handler, kMsgTrayIcon, 0, notification, SMTO_NORMAL, 5000, &answer);
  }
  for (WPARAM id = 0; id <= 300; ++id) {
    ::PostMessageA(handler, WM_TIMER, id, 0);
    ::SendMessageTimeoutA(handler, WM_TIMER, id, 0, SMTO_NORMAL, 5000, &answer);
  }
  std::string text = "\\ObjectName=/\\CommandName=Forged";
  COPYDATASTRUCT plain{0, static_cast<DWORD>(text.size()), text.data()};
  ::SendMessageTimeoutA(configuration, WM_COPYDATA, reinterpret_cast<WPARAM>(handler),
                        reinterpret_cast<LPARAM>(&plain), SMTO_NORMAL, 5000, &answer);
  // The news that commands wait: the program asks the center, which has none.
  ::PostMessageA(configuration, kMsgConfiguratorCommandsWaiting, 0, 0);
  return 0;
}

// The commands the handler window's listeners hear.
class TCommandListener : public ICCWindowMessageListener {
 public:
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) override {
    if (message == WM_COMMAND) Commands.push_back(wParam);
  }
  std::vector<WPARAM> Commands;
};

TEST_F(CCAppTest, AForeignProgramsCommandsChangeNothingWhileTheCentersOwnStillWork) {
  MarkRunning();
  auto manager = std::dynamic_pointer_cast<TestMenuManager>(FObject->FindObject("plugins/MenuManager"));
  ASSERT_NE(manager, nullptr);
  // A pending update: the balloon's click would run its setup and end the center.
  int updateChecks = 0, setups = 0;
  MaintenanceServices().FindPendingUpdate = [](std::string& version) {
    version = "9.0";
    return true;
  };
  MaintenanceServices().RunUpdateInstaller = [&](bool, bool) {
    ++setups;
    return false;
  };
  MaintenanceServices().StartUpdateCheck = [&](bool, std::function<void()>) { ++updateChecks; };
  auto listener = std::make_shared<TCommandListener>();
  App->AddWindowMessageListener(listener);
  // The configuration program's handler window, taking commands as the program does: the news
  // that some wait makes it ask the center (request 14, which the program sends through the
  // command pipe); a copied block is no command to it.
  std::vector<std::string> received;
  zqtest::TestWindow configuration(
      zqtest::TestWindow::Options{.className = "VelmoraTools_ConfigBuilderHandlerWindow", .caption = "Zelquar",
                                  .show = false},
      [&](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != kMsgConfiguratorCommandsWaiting) return false;
        std::string answer;
        App->HandleMessage(14, "", answer);
        for (size_t start = 0, end; start < answer.size(); start = end + 1) {
          end = answer.find('\0', start);
          received.push_back(answer.substr(start, end - start));
        }
        result = 0;
        return true;
      });

  const HWND handler = App->GetHandlerWindow();
  zqtest::ChildProcess forger("door_forger",
                              {std::to_string(reinterpret_cast<uintptr_t>(handler)),
                               std::to_string(reinterpret_cast<uintptr_t>(configuration.hwnd()))});
  ASSERT_EQ(forger.Wait(), 0u);
  zqtest::PumpPending();  // what it posted is handled now
  EXPECT_TRUE(App->IsRunning()) << "suspended or closed by a foreign program";
  EXPECT_TRUE(::IsWindow(handler));
  EXPECT_EQ(App->GetPendingConfiguratorCommand(), "") << "the configuration program was started";
  EXPECT_TRUE(listener->Commands.empty()) << "the plugins heard a foreign command";
  EXPECT_FALSE(manager->Shown) << "the tray menu opened";
  EXPECT_EQ(updateChecks, 0) << "a posted timer started an update check";
  EXPECT_EQ(setups, 0) << "a posted balloon click ran a setup";
  EXPECT_TRUE(received.empty()) << "the configuration program took a foreign command";

  // The center's own: the item chosen in its menu, a request of our programs, its command to the
  // configuration program.
  App->ExecuteMenuItem(0, 0, kCmdToggle);
  EXPECT_FALSE(App->IsRunning());
  EXPECT_EQ(listener->Commands, std::vector<WPARAM>{kCmdToggle});
  std::string reply;
  App->HandleMessage(11, "", reply);
  ASSERT_TRUE(PumpUntil([&] { return App->IsRunning(); }));
  App->SendConfiguratorCommand("/rules", "Refresh", "x");
  App->SendConfiguratorCommand("/", "Again", "");
  EXPECT_TRUE(PumpUntil([&] { return received.size() >= 2; }));
  EXPECT_EQ(received, (std::vector<std::string>{"\\ObjectName=/rules\\CommandName=Refresh\\CommandData={x}",
                                                "\\ObjectName=/\\CommandName=Again"}));
  App->RemoveWindowMessageListener(listener.get());
  ResetMaintenanceServices();
}

TEST_F(CCAppTest, TheTrayMenuIsTheApplicationsItemsInOrder) {
  auto manager = std::dynamic_pointer_cast<TestMenuManager>(FObject->FindObject("plugins/MenuManager"));
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(App->GetMenuManager().get(), static_cast<ICCMenuManager*>(manager.get()));
  MarkRunning();
  ASSERT_TRUE(zqtest::x::Available());
  // As a hand does: the pointer rests on the icon (the center's mouse watch goes on), then clicks.
  const POINT icon = ShowTrayIcon();
  ASSERT_TRUE(zqtest::x::MoveTo(icon));
  ASSERT_TRUE(PumpUntil([] { return TUserInputWatch::Instance().MouseWatched(); }));
  ASSERT_TRUE(zqtest::x::Click(icon, 3));
  ASSERT_TRUE(PumpUntil([&] { return manager->Shown; }));
  const std::vector<std::string> expected = {
      "AppCCMenu_Info:0",
      "  AppCCMenu_HelpContent:1003",
      "  AppCCMenu_HelpHowTo:0",
      "  AppCCMenu_HideTrayIcon:10041",
      "  AppCCMenu_Uninstall:10042",
      "  AppCCMenu_CheckForUpdates:1017",
      "  AppCCMenu_About:1008",
      "-:0:-",
      "AppCCMenu_QuickSetup:10021",
      "AppCCMenu_Suspend:1005",
      "AppCCMenu_Close:1000",
      "AppCCMenu_Config:1002:default",
  };
  EXPECT_EQ(manager->Items, expected);
  // A merge into another program's menu: only for a real menu, and nothing without contributors.
  EXPECT_EQ(::SendMessageA(App->GetHandlerWindow(), kMsgMergeMenu, 0, 0), 0);
}

TEST_F(CCAppTest, WindowRegionsOnlyForWindowsOfTheSender) {
  zqtest::TestWindow own;
  const DWORD self = ::GetCurrentProcessId();
  const auto pack = [](HWND window, RECT r, int redraw) {
    return PackHandleField(window) + PackRawField(&r, sizeof(r)) + PackMessageFields({redraw});
  };
  const std::string region = pack(own.hwnd(), {0, 0, 50, 40}, 1);
  struct Case {
    const char* what;
    std::string data;
    DWORD sender;
    bool applied;
  } cases[] = {
      {"a window of the sender", region, self, true},
      {"no registered sender", region, 0, false},
      {"another process's window", pack(::GetShellWindow() ? ::GetShellWindow() : ::GetDesktopWindow(), {0, 0, 5, 5}, 0), self, false},
      {"truncated", region.substr(0, region.size() - 2), self, false},
      {"no window", pack(nullptr, {0, 0, 5, 5}, 0), self, false},
  };
  for (const auto& c : cases) EXPECT_EQ(App->ApplyWindowRegion(c.data, c.sender), c.applied) << c.what;
  HRGN probe = ::CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(::GetWindowRgn(own.hwnd(), probe), SIMPLEREGION);
  // An empty rectangle gives the window its own shape back.
  EXPECT_TRUE(App->ApplyWindowRegion(pack(own.hwnd(), {0, 0, 0, 0}, 1), self));
  EXPECT_EQ(::GetWindowRgn(own.hwnd(), probe), ERROR);
  ::DeleteObject(probe);
  // Through the receiver, outside a messenger request, no sender is known: refused.
  std::string reply;
  EXPECT_EQ(App->HandleMessage(51, region, reply), 1);
  HRGN after = ::CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(::GetWindowRgn(own.hwnd(), after), ERROR);
  ::DeleteObject(after);
}

// A reload of the rules alone keeps the rules whose stored text is unchanged (their strings were
// built from the options as they are) and builds the changed ones; once the options are reloaded
// or the settings re-read, every rule is built again.
TEST_F(CCAppTest, AReloadOfTheRulesAloneKeepsTheUnchangedRulesUntilTheOptionsMayHaveChanged) {
  Stop();
  const auto rules = [](const std::string& secondClass) {
    std::string text = R"(<BL version="8.15"><window_rules type="WINDOWRULES"><content>)";
    for (const auto& [name, cls] : {std::pair<std::string, std::string>{"First", "ClassA"}, {"Second", secondClass}})
      text += R"(<window_rule name=")" + name +
              R"(" type="WINDOWRULE"><conditions><content><condition name="DefaultCondition"><criterions><content>)"
              R"(<criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION"><params>)"
              R"(<param name="criterion_text">)" +
              cls + "</param></params></criterion></content></criterions></condition></content></conditions></window_rule>";
    return text + "</content></window_rules></BL>";
  };
  FConfig.Write("center.ini", R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <Options name="Options" type="Options"><content><Options name="General" type="GENERALOPTIONS"/></content></Options>
  <plugins type="plugins"/>
  <BL template="BLPredefinedStructure" ownstorage="\file=WindowRules.ini"/>
</App>)");
  FConfig.Write("WindowRules.ini", rules("ClassB"));
  THookLibrary::TSettings settings;
  settings.ProgramFolder = zqtest::ThisProgramFolder();
  settings.TempFolder = FConfig.Path().string() + "\\";
  settings.OwnLibrary = "zqfakehook.dll";
  settings.Is64BitWindows = false;
  Start(settings);
  const auto rule = [&](const char* name) { return FObject->FindObject(std::string("BL/window_rules/") + name); };
  IBOMObjectPtr first = rule("First"), second = rule("Second");
  ASSERT_TRUE(first && second);

  FConfig.Write("WindowRules.ini", rules("ClassC"));
  App->ReloadConfiguration(false);
  EXPECT_EQ(rule("First"), first);
  ASSERT_NE(rule("Second"), second);
  EXPECT_EQ(rule("Second")->FindObject(std::string(ModelPaths::kRuleCriterions) + "/WINDOWCLASSNAMECRITERION")
                ->GetParamStr("criterion_text"),
            "ClassC");

  App->ReloadConfiguration(true);
  EXPECT_NE(rule("First"), first);
  first = rule("First");
  App->ReloadConfiguration(false);
  EXPECT_EQ(rule("First"), first);

  App->ApplySettingsChange(false);
  App->ReloadConfiguration(false);
  EXPECT_NE(rule("First"), first);
}

}  // namespace
