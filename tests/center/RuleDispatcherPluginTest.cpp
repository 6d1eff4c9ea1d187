// The rule dispatcher plugin inside a real application object: what each code answers and does to
// the service mapping, which publications a registered hook library hears of, the event-log
// switch, the rule reports and the configuration-program commands, and the theme-change timer
// that reloads the skins and publishes once after a run of changes.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>

#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "center/uRuleDispatcherPlugin.h"
#include "center/uWindowRegistryPlugin.h"
#include "objectmodel/WindowInfoRoutines.h"
#include "skins/SkinImages.h"
#include "skins/SkinManager.h"
#include "objectmodel/uCommandPipe.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uMessengerRoutines.h"
#include "support/Routines.h"
#include "support/RuleImageLayout.h"
#include "support/ServiceMappingLayout.h"
#include "tests/center/CenterAppHarness.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace {

namespace sm = servicemapping;
namespace ri = ruleimage;
using zqtest::PumpUntil;
using zqtest::TempFolder;
using zqtest::TestWindow;

std::string ServiceName() {
  return "Local\\ZqTest_DispatcherService_" + std::to_string(::GetCurrentProcessId());
}
std::string ImagePrefix() {
  return "Local\\ZqTest_DispatcherImage_" + std::to_string(::GetCurrentProcessId()) + "_";
}

constexpr char kDescription[] = R"(<App>
  <Options name="Options" type="Options"><content>
    <Options name="Registry" type="REGISTRYOPTIONS"><content>
      <object name="PluginsOptions" type="PLUGINSOPTIONS"><content>
        <object name="EventLogger" type="PLUGINSOPTIONS"><content>
          <object name="Enabled" type="PLUGINOPTIONS" ParamType="Bool" ParamValue="0" RegKey="SOFTWARE\Velmora Tools\Zelquar Tests\DispatcherEventLogger"/>
        </content></object>
      </content></object>
    </content></Options>
  </content></Options>
  <plugins type="plugins"><content>
    <plugin name="WindowRegistry" type="WindowRegistryPlugin"/>
    <plugin name="RuleDispatcher" type="RuleDispatcherPlugin" need_broadcasts="-1"/>
  </content></plugins>
  <BL type="object"/>
</App>)";

// A messenger window of a hook library, registered with the center, that counts the server
// messages for the dispatcher's receiver path.
class TListener {
 public:
  TListener() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &TListener::Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    // The center takes only windows of the client classes as clients.
    wc.lpszClassName = kHookMessengerClientWindowClass;
    ::RegisterClassA(&wc);
    FWindow.reset(::CreateWindowExA(0, wc.lpszClassName, nullptr, WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    wc.hInstance, nullptr));
    ::SetWindowLongPtrA(FWindow.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The class may be registered already with another procedure.
    ::SetWindowLongPtrA(FWindow.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TListener::Proc));
  }
  HWND hwnd() const { return FWindow.get(); }
  std::vector<std::pair<int32_t, std::string>> Messages() {
    std::lock_guard lock(FLock);
    return FMessages;
  }
  size_t Count() {
    std::lock_guard lock(FLock);
    return FMessages.size();
  }
  void Clear() {
    std::lock_guard lock(FLock);
    FMessages.clear();
  }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = reinterpret_cast<TListener*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      TMessengerServerMessage m;
      if (data->dwData == kServerPacketCode &&
          ReadServerMessage(std::string_view(static_cast<const char*>(data->lpData), data->cbData), m) &&
          m.ReceiverPath == "plugins/RuleDispatcher") {
        std::lock_guard lock(self->FLock);
        self->FMessages.emplace_back(m.CommandCode, m.CommandData);
      }
      return 1;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
  }
  TUniqueWindow FWindow;
  std::mutex FLock;
  std::vector<std::pair<int32_t, std::string>> FMessages;
};

std::atomic<int> gReloads{0};
std::atomic<int> gSkinPublications{0};

class RuleDispatcherPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRuleDispatcherMappingNames(ServiceName(), ImagePrefix());
    SetRuleDispatcherSkinReload([] { ++gReloads; });
    SetRuleDispatcherSkinTextPublished([] { ++gSkinPublications; });
    gReloads = 0;
    gSkinPublications = 0;
    ASSERT_TRUE(Center.Start());
    App = Center.App;
    FObject = Center.Object;
    Plugin = std::dynamic_pointer_cast<TRuleDispatcherPlugin>(FObject->FindObject("plugins/RuleDispatcher"));
    ASSERT_NE(Plugin, nullptr);
    ASSERT_TRUE(Plugin->IsInitialized());
    ASSERT_TRUE(Plugin->Publisher().HasServiceMapping()) << Plugin->Publisher().GetLastError();
  }
  void TearDown() override {
    Plugin.reset();
    App.reset();
    FObject.reset();
    Center.Stop();
    SetRuleDispatcherMappingNames("", "");
    SetRuleDispatcherSkinReload(nullptr);
    SetRuleDispatcherSkinTextPublished(nullptr);
  }

  // Runs as the message loop's start does, without the loop, and registers the listener as a
  // hook library's messenger window.
  void RunAndRegister() {
    GetMessengerServer()->SetActive(true);
    App->SetRunning(true);
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(GetMessengerServer()->GetServerWindow(), MessengerHandshakeMessage(),
                          MAKEWPARAM(hcRegister, siMain), reinterpret_cast<LPARAM>(Listener.hwnd()), SMTO_NORMAL,
                          5000, &answer);
    ASSERT_EQ(static_cast<LRESULT>(answer), kRegisterAccepted);
  }
  int Handle(int32_t code, const std::string& text = std::string()) {
    std::string reply = "stale";
    const int result = Plugin->HandleMessage(code, text, reply);
    EXPECT_EQ(reply, "") << code;
    return result;
  }
  int32_t ServiceInt(size_t offset) {
    TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_READ, FALSE, ServiceName().c_str()));
    if (!mapping) return -12345;
    TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sm::kServiceMappingSize));
    return view ? ri::ReadInt32(static_cast<const uint8_t*>(view.get()) + offset) : -12345;
  }
  // Every server message sent so far has arrived once the marker, sent last, has.
  std::vector<std::pair<int32_t, std::string>> MessagesUpToMarker() {
    GetMessengerServer()->Broadcast("plugins/RuleDispatcher", 9999, "marker");
    EXPECT_TRUE(PumpUntil([&] {
      const auto all = Listener.Messages();
      return !all.empty() && all.back().first == 9999;
    }));
    auto all = Listener.Messages();
    if (!all.empty()) all.pop_back();
    Listener.Clear();
    return all;
  }

  zqtest::TCenterAppHarness Center{"zq_rd", kDescription};
  IBOMObjectPtr FObject;
  std::shared_ptr<TCCApp> App;
  std::shared_ptr<TRuleDispatcherPlugin> Plugin;
  TListener Listener;
};

using TMessages = std::vector<std::pair<int32_t, std::string>>;

TEST_F(RuleDispatcherPluginTest, EachCodeAnswersAndPublishesAsItsRowSays) {
  RunAndRegister();
  // Rows in order: each starts from the state the row before left.
  struct {
    int32_t Code;
    int Result;
    bool NewGeneration;   // a new image was published
    bool Published;       // 563 holds the current generation (else 0)
    TMessages Heard;      // what the registered hook library hears
  } rows[] = {
      {kAppEventStarted, 1, true, true, {}},                   // the start publishes without telling
      {kRulesReloadCode, 1, true, true, {{2, ""}}},             // a reload tells everyone
      {kRulesSkinsChangedCode, 1, true, true, {{2, ""}}},       // so does a skin change
      {kAppEventSuspended, 3, false, false, {}},                // suspend: 0, no word
      {kAppEventResumed, 3, false, true, {}},                   // resume: the generation again
      {kAppEventClosing, 1, false, false, {}},                  // close: 0
      {kRulesReloadCode, 1, true, true, {{2, ""}}},             // a later reload publishes afresh
      {99, 3, false, true, {}},                                 // anything else: nothing
  };
  uint32_t generation = Plugin->Publisher().GetGeneration();
  int skinPublications = 0;
  for (const auto& row : rows) {
    EXPECT_EQ(Handle(row.Code), row.Result) << row.Code;
    const uint32_t now = Plugin->Publisher().GetGeneration();
    EXPECT_EQ(now != generation, row.NewGeneration) << row.Code;
    if (row.NewGeneration) {
      EXPECT_EQ(now, generation == 0 ? now : generation + 1) << "one step per publication";
      ++skinPublications;
    }
    generation = now;
    EXPECT_EQ(static_cast<uint32_t>(ServiceInt(sm::kGenerationOffset)), row.Published ? generation : 0u)
        << row.Code;
    EXPECT_EQ(MessagesUpToMarker(), row.Heard) << row.Code;
  }
  EXPECT_EQ(gSkinPublications.load(), skinPublications) << "the skin managers hear of every publication";
  EXPECT_EQ(gReloads.load(), 0) << "only a theme change reloads the skins";
}

TEST_F(RuleDispatcherPluginTest, ASuspendedCenterPublishesWithoutTellingAndShowsNoGeneration) {
  RunAndRegister();
  App->SetRunning(false);
  EXPECT_EQ(Handle(kRulesReloadCode), 1);
  EXPECT_NE(Plugin->Publisher().GetGeneration(), 0u);
  EXPECT_EQ(ServiceInt(sm::kGenerationOffset), 0);
  EXPECT_EQ(MessagesUpToMarker(), TMessages{});
}

TEST_F(RuleDispatcherPluginTest, TheEventLogSwitchFollowsItsOptionAndIsAnnouncedOnlyOnChange) {
  RunAndRegister();
  auto option = FObject->FindObject("Options/Registry/PluginsOptions/EventLogger/Enabled");
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(ServiceInt(sm::kEventLogOffset), 0);
  option->SetParam("ParamValue", Variant(true));
  Plugin->OptionsChanged(false);
  EXPECT_EQ(ServiceInt(sm::kEventLogOffset), sm::kEventLogOn);
  Plugin->OptionsChanged(false);  // unchanged: no second word
  Plugin->OptionsChanged(true);   // the reload bit leaves the switch to the reload
  EXPECT_EQ(MessagesUpToMarker(), (TMessages{{4, "EventLogEnabled"}}));
  option->SetParam("ParamValue", Variant(false));
  Plugin->OptionsChanged(false);
  EXPECT_EQ(ServiceInt(sm::kEventLogOffset), 0);
  EXPECT_EQ(MessagesUpToMarker(), (TMessages{{4, "EventLogEnabled"}}));
}

TEST_F(RuleDispatcherPluginTest, RuleReportsReachTheRegistryAndWindowCommandsTheConfigurationProgram) {
  RunAndRegister();
  TestWindow window(TestWindow::Options{.show = false});
  TWindowInfo info;
  info.Wnd = window.hwnd();
  info.FileName = "C:\\Apps\\notepad.exe";
  info.WindowClass = "Notepad";
  info.WindowCaption = "Untitled";
  auto report = [&](int32_t type) {
    return PackWindowInfo(info) + PackMessageFields({std::string_view("Notepad rule"), static_cast<uint32_t>(type)});
  };
  EXPECT_EQ(Handle(kRuleReportCode, report(2)), 1);
  EXPECT_TRUE(IsWindowHandledByRule(window.hwnd(), FObject));
  EXPECT_EQ(Handle(kRuleReportCode, "garbage"), 1) << "a malformed report is answered and ignored";
  EXPECT_TRUE(IsWindowHandledByRule(window.hwnd(), FObject));
  EXPECT_EQ(Handle(kRuleReportCaptionChangedCode, report(4)), 1) << "a built-in rule type changes nothing";
  EXPECT_TRUE(IsWindowHandledByRule(window.hwnd(), FObject));
  EXPECT_EQ(Handle(kRuleReportCaptionChangedCode, report(3)), 1) << "an exclusion removes the entry";
  EXPECT_FALSE(IsWindowHandledByRule(window.hwnd(), FObject));

  // Codes 5, 6 and 13 leave the command for the configuration program (fetched with code 12).
  struct {
    int32_t Code;
    uint32_t Command;
  } commands[] = {{kNewRuleForWindowCode, 0x8000001}, {kModifyWindowRuleCode, 0x8000002}, {kExcludeWindowCode, 0x8000004}};
  for (const auto& c : commands) {
    EXPECT_EQ(Handle(c.Code, PackWindowInfo(info)), 1);
    std::string reply;
    App->HandleMessage(12, "", reply);
    int position = 1;
    int32_t command = 0;
    std::string value, context;
    ASSERT_TRUE(ReadMessageIntegerField(reply, position, command)) << c.Code;
    ASSERT_TRUE(ReadMessageStringField(reply, position, value));
    ASSERT_TRUE(ReadMessageStringField(reply, position, context));
    EXPECT_EQ(static_cast<uint32_t>(command), c.Command);
    EXPECT_EQ(value, PackWindowInfo(info));
    EXPECT_EQ(context, "\\MainWindowName=-undefined-\\MainWindowUIElementName=-undefined-");
  }
  // A window identity that does not unpack asks for nothing.
  EXPECT_EQ(Handle(kExcludeWindowCode, "x"), 1);
  std::string reply;
  App->HandleMessage(12, "", reply);
  EXPECT_EQ(reply, "");
}

TEST_F(RuleDispatcherPluginTest, ARunOfThemeChangesReloadsTheSkinsAndPublishesOnceAfterTheLast) {
  RunAndRegister();
  EXPECT_EQ(Handle(kAppEventStarted), 1);
  const uint32_t before = Plugin->Publisher().GetGeneration();
  const HWND handler = App->GetHandlerWindow();
  ::SendMessageA(handler, WM_THEMECHANGED, 0, 0);
  ::SendMessageA(handler, WM_SYSCOLORCHANGE, 0, 0);
  ::SendMessageA(handler, WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
  ::SendMessageA(handler, WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0);  // not a theme change
  EXPECT_EQ(Plugin->Publisher().GetGeneration(), before) << "nothing before the wait is over";
  const DWORD start = ::GetTickCount();
  ASSERT_TRUE(PumpUntil([&] { return Plugin->Publisher().GetGeneration() != before; }, std::chrono::seconds(10)));
  EXPECT_GE(::GetTickCount() - start, kThemeChangeDelayMs - 100);
  EXPECT_EQ(Plugin->Publisher().GetGeneration(), before + 1);
  EXPECT_EQ(gReloads.load(), 1);
  EXPECT_FALSE(::KillTimer(handler, kThemeChangeTimer)) << "the timer ended with its publication";
  EXPECT_EQ(MessagesUpToMarker(), (TMessages{{2, ""}}));
}

// Sends each code of the arguments to the dispatcher's receiver as a program would: at the
// server window (every process reaches it; "open" first) or through the center's pipe ("pipe"
// first).
ZQ_TEST_CHILD(DispatcherCodes) {
  const HWND server = FindMessengerServerWindow(siMain);
  if (!server) return 2;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string body = PackRequestBody("RuleDispatcher", std::stoi(args[i]), "", ::GetCurrentProcessId());
    if (args.at(0) == "pipe") {
      if (SendRequestThroughPipe(body) != TPipeSendResult::Served) return 6;
      continue;
    }
    COPYDATASTRUCT data{kRequestPacketCode, 0, nullptr};
    const std::string packet = PackRequest(kNoRequestId, body);
    data.cbData = static_cast<DWORD>(packet.size());
    data.lpData = const_cast<char*>(packet.data());
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutA(server, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &answer))
      return 4;
  }
  return 0;
}

// Publishing, suspending, resuming and closing are our own programs' to ask for: another program
// that sends them to the server window changes nothing (a suspend would take every hooked
// program's rules away); the hook libraries' reports stay open to it.
TEST_F(RuleDispatcherPluginTest, OnlyOurProgramsSteerThePublishing) {
  RunAndRegister();
  EXPECT_EQ(Handle(kAppEventStarted), 1);
  const uint32_t generation = Plugin->Publisher().GetGeneration();
  auto* server = GetMessengerServer();
  const uint64_t refused = server->RefusedRequestCount();
  {
    zqtest::ChildProcess foreign("DispatcherCodes", {"open", "10", "3", "2", "11", "33", "35", "1"});
    ASSERT_EQ(foreign.Wait(), 0u);
  }
  EXPECT_EQ(server->RefusedRequestCount(), refused + 6);
  EXPECT_EQ(Plugin->Publisher().GetGeneration(), generation);
  EXPECT_EQ(static_cast<uint32_t>(ServiceInt(sm::kGenerationOffset)), generation) << "still published";
  EXPECT_EQ(MessagesUpToMarker(), TMessages{});

  zqtest::ChildProcess ours("DispatcherCodes", {"pipe", "2"});
  ASSERT_EQ(ours.Wait(), 0u);
  EXPECT_TRUE(PumpUntil([&] { return Plugin->Publisher().GetGeneration() == generation + 1; }));
  EXPECT_EQ(server->RefusedRequestCount(), refused + 6);
}

// What our programs ask for runs on the handler thread, which owns the rule model, in the order it
// was asked: a reload and then a suspend leave the rules published and then withdrawn.
TEST_F(RuleDispatcherPluginTest, RequestsFromOurProgramsRunOnTheHandlerThreadInOrder) {
  RunAndRegister();
  EXPECT_EQ(Handle(kAppEventStarted), 1);
  const uint32_t generation = Plugin->Publisher().GetGeneration();
  std::atomic<DWORD> publishedOn{0};
  SetRuleDispatcherSkinTextPublished([&] { publishedOn = ::GetCurrentThreadId(); });
  zqtest::ChildProcess ours("DispatcherCodes", {"pipe", "2", "10"});
  ASSERT_EQ(ours.Wait(), 0u);
  ASSERT_TRUE(PumpUntil([&] { return publishedOn != 0 && ServiceInt(sm::kGenerationOffset) == 0; }));
  EXPECT_EQ(publishedOn.load(), ::GetCurrentThreadId());
  EXPECT_EQ(Plugin->Publisher().GetGeneration(), generation + 1);
  // The message that runs them carries nothing: posted by anybody, it runs only what waits.
  ::SendMessageA(App->GetHandlerWindow(), kMsgRunDispatcherRequests, 0, 0);
  EXPECT_EQ(Plugin->Publisher().GetGeneration(), generation + 1);
  EXPECT_EQ(ServiceInt(sm::kGenerationOffset), 0);
  SetRuleDispatcherSkinTextPublished(nullptr);
}

// The start's skin step reads the default skin again once the publishing classes are registered:
// its pictures are new handles afterwards.
TEST(CenterSkinReload, TheStartStepReadsTheDefaultSkinAgain) {
  RegisterRulePublishingPlugins();
  auto& pool = skins::SkinManagerPool();
  const std::string before = pool.DefaultManager().GetSkinText();
  ASSERT_FALSE(before.empty());
  ReloadCurrentSkin();
  EXPECT_NE(pool.DefaultManager().GetSkinText(), before);
}

}  // namespace
