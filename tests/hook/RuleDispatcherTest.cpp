// The rule dispatcher in one process, driven directly (no hooks): which windows it registers, when
// a window gets its extender, what rule changes, caption changes and the center's commands do to
// it, the checks on the mappings it reads, and two GUI threads against a republishing center.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "hook/core/CenterEndpoint.h"
#include "hook/core/HookProcedures.h"
#include "hook/core/MappingWrapper.h"
#include "hook/core/ProcessHook.h"
#include "hook/core/RuleDecisionCache.h"
#include "hook/core/RuleDispatcher.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/MessengerClient.h"
#include "objectmodel/uMessengerProtocol.h"
#include "support/Handles.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/SharedSecurity.h"
#include "tests/hook/RuleImageBuilder.h"
#include "tests/hook/TestRulePublisher.h"
#include "tests/hook/TestWindowExtender.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace hook;
using namespace ruletest;
using namespace zqtest;

namespace {

std::string NameParam(const std::string& rule, const std::string& more = "\\x=31") {
  return "\\window_rule_name=" + StrToHex(rule) + more;
}
TBlock Named(std::string name, std::vector<TCrit> crits, const std::string& more = "\\x=31") {
  const std::string params = NameParam(name, more);
  return Rule(std::move(name), std::move(crits), params);
}
TBlock DefaultWindowRule() {
  return {ri::kDefaultRule, "DefaultWindowRule", "\\Enabled=31" + NameParam("DefaultWindowRule"), {}, ""};
}

struct TEvent {
  std::string Event;
  HWND Window;
  bool Visible;
  std::string Rule;
  uint32_t Argument;
};

class RuleDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestWindowExtender();
    ExtenderReporter() = [this](const std::string& event, HWND window, bool visible, const std::string& rule,
                                uint32_t argument) {
      std::lock_guard<std::mutex> guard(FLock);
      FEvents.push_back({event, window, visible, rule, argument});
    };
    FPublisher = std::make_unique<TTestRulePublisher>(AnsiToWide(ThisProgramFolder()));
  }
  void TearDown() override {
    if (FDispatcher) FDispatcher->Done();
    FDispatcher.reset();
    SetProcessHook(nullptr);
    ExtenderReporter() = nullptr;
  }

  void Start(const std::vector<TBlock>& rules) {
    FPublisher->Publish(Build(rules));
    FDispatcher = std::make_shared<TRuleDispatcher>();
    FDispatcher->Init(nullptr);
    ASSERT_TRUE(FDispatcher->IsActive());
    ASSERT_EQ(GetProcessHook().get(), static_cast<IProcessHook*>(FDispatcher.get()));
  }
  void Republish(const std::vector<TBlock>& rules) {
    FPublisher->Publish(Build(rules));
    FDispatcher->OnMessageFromServer(2, std::string());
  }

  int Count(const std::string& event, HWND window = nullptr) {
    std::lock_guard<std::mutex> guard(FLock);
    int n = 0;
    for (const TEvent& e : FEvents)
      if (e.Event == event && (!window || e.Window == window)) ++n;
    return n;
  }
  std::vector<TEvent> Events(const std::string& event) {
    std::lock_guard<std::mutex> guard(FLock);
    std::vector<TEvent> out;
    for (const TEvent& e : FEvents)
      if (e.Event == event) out.push_back(e);
    return out;
  }
  std::string ExtenderRule(HWND window) {
    const auto extender = FDispatcher->GetWindowExtender(window);
    return extender ? extender->GetParamDefault("window_rule_name", "") : "-";
  }

  std::unique_ptr<TTestRulePublisher> FPublisher;
  std::shared_ptr<TRuleDispatcher> FDispatcher;
  std::mutex FLock;
  std::vector<TEvent> FEvents;
};

// A window that records the service sub-codes it is sent (after the extender passed them on).
struct TRecordingWindow {
  explicit TRecordingWindow(const std::string& cls, const std::string& caption = "gamma 1", bool show = true)
      : Window(TestWindow::Options{.className = cls, .caption = caption, .show = show},
               [this](HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT&) {
                 if (msg == RegisterSharedMessages().ServiceMessage) Codes.push_back({wp, lp});
                 return false;
               }) {}
  HWND hwnd() const { return Window.hwnd(); }
  std::vector<std::pair<WPARAM, LPARAM>> Codes;
  TestWindow Window;
};

TEST_F(RuleDispatcherTest, ExcludedClassNamesAreComparedWholeAndNeverRegistered) {
  Start({Named("TestRule", {Cls("Zql")})});
  struct Case {
    const char* cls;
    bool registered;
  };
  const Case cases[] = {
      {"OleMainThreadWndClass", false},
      // The list's entry holds "0x######## " literally: a real address is no excluded name.
      {"OleMainThreadWndClass 0x######## ", false},
      {"OleMainThreadWndClass 0x0012AB34 ", true},
      {"OleMainThreadWndClas", true},
      {"zql_LocalUnhookWnd", false},
      {"ZqlTestWindow", true},
  };
  for (const Case& c : cases) {
    TestWindow window(TestWindow::Options{.className = c.cls, .caption = "x"});
    FDispatcher->FilterAndRegisterWindow(window.hwnd(), erDefault, false);
    EXPECT_EQ(FDispatcher->IsRegistered(window.hwnd()), c.registered) << c.cls;
  }
}

TEST_F(RuleDispatcherTest, ExtenderComesOnceTheWindowIsVisibleAndFollowsRuleChanges) {
  const std::vector<TBlock> rules = {Named("TestRule", {Cls("ZqlTestWindow")})};
  Start(rules);
  TRecordingWindow window("ZqlTestWindow", "gamma 1", false);
  const HWND w = window.hwnd();

  FDispatcher->FilterAndRegisterWindow(w, erDefault, false);
  EXPECT_TRUE(FDispatcher->IsRegistered(w));
  EXPECT_TRUE(FDispatcher->HasWindowParams(w));
  uint32_t crc = 0;
  EXPECT_TRUE(GetWindowRuleCRC(w, crc));
  EXPECT_EQ(crc, FDispatcher->GetWindowRuleInfo(w).ParamsCRC);
  EXPECT_EQ(Count("create"), 0) << "an extender for an invisible window";

  ::ShowWindow(w, SW_SHOWNA);
  FDispatcher->FilterAndRegisterWindow(w, erDefault, false);
  ASSERT_EQ(Count("attach", w), 1);
  EXPECT_TRUE(Events("attach")[0].Visible);
  EXPECT_EQ(Events("attach")[0].Rule, "TestRule");
  EXPECT_FALSE(FDispatcher->HasWindowParams(w)) << "the parameter string is consumed";
  // An extended window is not registered again for anything but a caption change.
  FDispatcher->FilterAndRegisterWindow(w, erDefault, false);
  EXPECT_EQ(Count("create"), 1);

  // Republished unchanged: the window's check value still holds, nothing is sent to it.
  Republish(rules);
  EXPECT_TRUE(window.Codes.empty());

  // Changed: detach and register again (sub-code 3 with 4), which gives a new extender at once.
  Republish({Named("TestRule", {Cls("ZqlTestWindow")}, "\\x=32")});
  ASSERT_EQ(window.Codes.size(), 0u) << "sub-code 3 must reach the extender, not the window";
  ASSERT_EQ(Count("close", w), 1);
  EXPECT_EQ(Events("close")[0].Argument, ukReregister);
  EXPECT_EQ(Count("done", w), 1);
  EXPECT_EQ(Count("attach", w), 2);
  EXPECT_TRUE(GetWindowRuleCRC(w, crc));
  EXPECT_EQ(crc, FDispatcher->GetWindowRuleInfo(w).ParamsCRC);

  // No rule any more: detached for good (sub-code 3 with 0), the registration goes.
  Republish({Named("OtherRule", {Cls("Nothing")})});
  EXPECT_EQ(Count("close", w), 2);
  EXPECT_EQ(Events("close")[1].Argument, ukRuleGone);
  EXPECT_FALSE(FDispatcher->HasWindowExtender(w));
  EXPECT_FALSE(GetWindowRuleCRC(w, crc));
}

TEST_F(RuleDispatcherTest, StopDetachesEverythingAndStartRegistersAgain) {
  Start({Named("TestRule", {Cls("ZqlTestWindow")})});
  TRecordingWindow a("ZqlTestWindow"), b("ZqlTestWindow");
  for (HWND w : {a.hwnd(), b.hwnd()}) FDispatcher->FilterAndRegisterWindow(w, erDefault, false);
  ASSERT_EQ(FDispatcher->GetExtendedWindowsList(), (std::vector<HWND>{a.hwnd(), b.hwnd()}));

  FDispatcher->OnMessageFromServer(3, std::string());
  EXPECT_FALSE(FDispatcher->IsActive());
  EXPECT_TRUE(FDispatcher->GetExtendedWindowsList().empty());
  const auto closes = Events("close");
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[0].Window, b.hwnd()) << "from the last extender to the first";
  EXPECT_EQ(closes[0].Argument, ukDetachAll);
  // Inactive: nothing is registered.
  FDispatcher->FilterAndRegisterWindow(a.hwnd(), erDefault, false);
  EXPECT_FALSE(FDispatcher->IsRegistered(a.hwnd()));

  // Start: the image is opened again and every window of the process that now needs a rule
  // is asked (in its own thread) to register.
  FDispatcher->OnMessageFromServer(33, std::string());
  EXPECT_TRUE(FDispatcher->IsActive());
  for (const TRecordingWindow* w : {&a, &b})
    EXPECT_EQ(w->Codes, (std::vector<std::pair<WPARAM, LPARAM>>{{svcRegisterWindowAgain, 0}}));
}

TEST_F(RuleDispatcherTest, UnregisterKindFourRegistersAHiddenWindowAgainAtOnce) {
  Start({Named("TestRule", {Cls("ZqlTestWindow")})});
  TRecordingWindow window("ZqlTestWindow", "gamma 1", false);
  FDispatcher->FilterAndRegisterWindow(window.hwnd(), erDefault, false);
  ASSERT_EQ(Count("create"), 0);
  FDispatcher->UnregisterWindow(window.hwnd(), ukReregister);
  ASSERT_EQ(Count("attach"), 1);
  EXPECT_FALSE(Events("attach")[0].Visible);
  // Kind 3 forgets it entirely.
  FDispatcher->UnregisterWindow(window.hwnd(), ukStale);
  EXPECT_FALSE(FDispatcher->IsRegistered(window.hwnd()));
  EXPECT_FALSE(FDispatcher->HasWindowExtender(window.hwnd()));
}

TEST_F(RuleDispatcherTest, AnExtenderThatFailsToAttachIsTakenOutAgain) {
  Start({Named("TestRule", {Cls("ZqlTestWindow")}, "\\fail_attach=31")});
  TRecordingWindow window("ZqlTestWindow");
  EXPECT_NO_THROW(FDispatcher->FilterAndRegisterWindow(window.hwnd(), erDefault, false));
  EXPECT_EQ(Count("init"), 1);
  EXPECT_EQ(Count("done"), 1);
  EXPECT_FALSE(FDispatcher->HasWindowExtender(window.hwnd()));
  EXPECT_TRUE(FDispatcher->IsRegistered(window.hwnd()));
}

TEST_F(RuleDispatcherTest, CaptionChangesRecheckOnlyTheFirstThreeAndKeepASpecificRule) {
  Start({Named("AlphaRule", {Cls("ZqlTestWindow"), Cap("alpha", 0)}),
         Named("GammaRule", {Cls("ZqlTestWindow"), Cap("gamma", 0)}), DefaultWindowRule()});
  struct Case {
    const char* what;
    std::vector<const char*> captions;
    const char* rule;
  };
  const Case cases[] = {
      {"third change moves to another rule", {"gamma 2", "gamma 3", "alpha"}, "AlphaRule"},
      {"fourth change is not checked", {"gamma 2", "gamma 3", "gamma 4", "alpha"}, "GammaRule"},
      {"only the default rule left", {"delta"}, "GammaRule"},
      {"same caption again counts nothing", {"gamma 1", "gamma 1", "gamma 1", "alpha"}, "AlphaRule"},
  };
  for (const Case& c : cases) {
    TRecordingWindow window("ZqlTestWindow", "gamma 1");
    const HWND w = window.hwnd();
    FDispatcher->FilterAndRegisterWindow(w, erDefault, false);
    ASSERT_EQ(ExtenderRule(w), "GammaRule") << c.what;
    for (const char* caption : c.captions) {
      ::SetWindowTextA(w, caption);
      const std::wstring wide = AnsiToWide(caption);  // as the wide hooks see it
      FDispatcher->OnCaptionChanged(w, WM_SETTEXT, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    EXPECT_EQ(ExtenderRule(w), c.rule) << c.what;
    TWindowCaptionData data;
    ASSERT_TRUE(FDispatcher->GetCaptionData(w, data));
    EXPECT_EQ(WideToAnsi(data.CurrentCaption), c.captions.back()) << c.what;
  }
}

// A caption set on an ANSI window, through the library's own after-message hook: the new caption is
// read back from the window. The text the message carries ends at the last byte before a page
// nobody may read; the wide hook is handed the sender's ANSI bytes under Wine, and read as UTF-16
// they run past that end.
TEST_F(RuleDispatcherTest, ACaptionSetOnAnAnsiWindowIsReadBackFromTheWindow) {
  Start({Named("AlphaRule", {Cls("ZqlTestWindow"), Cap("alpha", 0)}),
         Named("GammaRule", {Cls("ZqlTestWindow"), Cap("gamma", 0)})});
  TRecordingWindow window("ZqlTestWindow", "gamma 1");
  const HWND w = window.hwnd();
  ASSERT_FALSE(::IsWindowUnicode(w));
  FDispatcher->FilterAndRegisterWindow(w, erDefault, false);
  ASSERT_EQ(ExtenderRule(w), "GammaRule");

  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  auto* pages = static_cast<char*>(::VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_TRUE(pages);
  DWORD old = 0;
  ASSERT_TRUE(::VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
  const char caption[] = "alpha 12";  // an odd length with its NUL: no wide NUL before the page ends
  char* text = pages + page - sizeof(caption);
  std::memcpy(text, caption, sizeof(caption));

  HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, &CallWndRetProcHookProc, nullptr, ::GetCurrentThreadId());
  ASSERT_TRUE(hook);
  ::SetWindowTextA(w, "gamma 2");
  ::SetWindowTextA(w, text);
  ::UnhookWindowsHookEx(hook);
  ::VirtualFree(pages, 0, MEM_RELEASE);

  TWindowCaptionData data;
  ASSERT_TRUE(FDispatcher->GetCaptionData(w, data));
  EXPECT_EQ(WideToAnsi(data.CurrentCaption), caption);
  EXPECT_EQ(ExtenderRule(w), "AlphaRule");
}

// A center message for a window reaches its extender on the messenger thread under the extender's
// exclusive access: the window's thread changes what the extender hands it to, and the extender
// is listed before its Init ran.
TEST_F(RuleDispatcherTest, ACenterMessageReachesTheExtenderUnderItsExclusiveAccess) {
  Start({Named("TestRule", {Cls("ZqlTestWindow")})});
  TRecordingWindow window("ZqlTestWindow");
  const HWND w = window.hwnd();
  FDispatcher->FilterAndRegisterWindow(w, erDefault, false);
  ASSERT_NE(FDispatcher->GetWindowExtender(w), nullptr);
  FDispatcher->OnRedirectedMessage(reinterpret_cast<uintptr_t>(w), "probe", 77, std::string());
  EXPECT_EQ(Count("server", w), 1);
  EXPECT_EQ(Count("server_unguarded", w), 0);
}

TEST_F(RuleDispatcherTest, CaptionReadsWithoutSetTextAreRateLimited) {
  Start({Named("GammaRule", {Cls("ZqlTestWindow"), Cap("gamma", 0)})});
  TRecordingWindow window("ZqlTestWindow", "gamma 1");
  FDispatcher->FilterAndRegisterWindow(window.hwnd(), erDefault, false);
  // Reads come back to back: after ten of them the caption is no longer read until 50 ms passed.
  for (int i = 0; i < 12; ++i) FDispatcher->OnCaptionChanged(window.hwnd(), 0, 0);
  ::SetWindowTextA(window.hwnd(), "gamma 2");
  FDispatcher->OnCaptionChanged(window.hwnd(), 0, 0);
  TWindowCaptionData data;
  ASSERT_TRUE(FDispatcher->GetCaptionData(window.hwnd(), data));
  if (::GetTickCount() - data.LastCaptionChangeCheckTime < TRuleDispatcher::kCaptionReadIntervalMs) {
    EXPECT_EQ(WideToAnsi(data.CurrentCaption), "gamma 1");
  }
  ASSERT_TRUE(PumpUntil([&] {
    FDispatcher->OnCaptionChanged(window.hwnd(), 0, 0);
    return FDispatcher->GetCaptionData(window.hwnd(), data) && WideToAnsi(data.CurrentCaption) == "gamma 2";
  }));
}

// A window that counts the caption reads it is sent.
struct TCaptionReadWindow {
  TCaptionReadWindow(const std::string& cls, const std::string& caption, bool show)
      : Window(TestWindow::Options{.className = cls, .caption = caption, .show = show},
               [this](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
                 if (msg == WM_GETTEXT) ++Reads;
                 return false;
               }) {}
  HWND hwnd() const { return Window.hwnd(); }
  int Reads = 0;
  TestWindow Window;
};

// Each move of a window asks for its rule again (the hooks call FilterAndRegisterWindow): for a
// window no rule matches the decision stands, without asking the caption, until the caption or
// the rule image changes.
TEST_F(RuleDispatcherTest, AWindowNoRuleMatchesIsDecidedAgainOnlyWhenItsCaptionOrTheRulesChange) {
  Start({Named("RenamedRule", {Cls("ZqlTestWindow"), Cap("renamed", 0)})});
  TCaptionReadWindow window("ZqlTestWindow", "plain", true);
  const HWND w = window.hwnd();
  FDispatcher->FilterAndRegisterWindow(w, erDefault, false);
  ASSERT_TRUE(FDispatcher->IsRegistered(w));
  ASSERT_FALSE(FDispatcher->HasWindowParams(w));
  const int reads = window.Reads;
  ASSERT_GT(reads, 0);
  for (int i = 0; i < 5; ++i) FDispatcher->FilterAndRegisterWindow(w, erDefault, false);
  EXPECT_EQ(window.Reads, reads) << "the rules were walked again for an unchanged window";

  // Renamed behind the hooks' back (no caption notice): the next move finds the rule.
  ::SetWindowTextA(w, "renamed now");
  FDispatcher->FilterAndRegisterWindow(w, erDefault, false);
  EXPECT_EQ(Count("attach", w), 1);
  EXPECT_EQ(ExtenderRule(w), "RenamedRule");

  // A hidden window is not rechecked by a rules change; its next move decides with the new rules.
  TCaptionReadWindow other("ZqlOtherWindow", "plain", false);
  FDispatcher->FilterAndRegisterWindow(other.hwnd(), erDefault, false);
  FDispatcher->FilterAndRegisterWindow(other.hwnd(), erDefault, false);
  ASSERT_FALSE(FDispatcher->HasWindowParams(other.hwnd()));
  Republish({Named("RenamedRule", {Cls("ZqlTestWindow"), Cap("renamed", 0)}), Named("OtherRule", {Cls("ZqlOther")})});
  FDispatcher->FilterAndRegisterWindow(other.hwnd(), erDefault, false);
  EXPECT_TRUE(FDispatcher->HasWindowParams(other.hwnd()));

  // Unregistered, a window is decided (and reported) afresh at its next registration.
  TCaptionReadWindow third("ZqlThirdWindow", "plain", true);
  FDispatcher->FilterAndRegisterWindow(third.hwnd(), erDefault, false);
  FDispatcher->UnregisterWindow(third.hwnd(), ukStale);
  const int before = third.Reads;
  FDispatcher->FilterAndRegisterWindow(third.hwnd(), erDefault, false);
  EXPECT_TRUE(FDispatcher->IsRegistered(third.hwnd()));
  EXPECT_GT(third.Reads, before);
}

// A kept decision stops holding when any part of what it was made from changes.
TEST(RuleDecisionCache, AKeptDecisionHoldsOnlyForTheKeyItWasMadeFrom) {
  TestWindow window(TestWindow::Options{.className = "ZqlDecisionWindow", .caption = "one", .show = false});
  TestWindow otherClass(TestWindow::Options{.className = "ZqlDecisionOther", .caption = "one", .show = false});
  const HWND w = window.hwnd();
  TRuleDecisionCache cache;
  TRuleDecisionKey kept;
  ASSERT_TRUE(ReadRuleDecisionKey(w, 7, 1, kept));
  cache.Keep(w, kept);
  TRuleDecisionKey now;
  ASSERT_TRUE(ReadRuleDecisionKey(w, 7, 1, now));
  EXPECT_TRUE(cache.Holds(w, now));
  struct Case {
    const char* what;
    HWND source;
    uint32_t generation;
    uint32_t fileStamp;
  };
  const Case cases[] = {
      {"new rule image", w, 8, 1},
      {"program file name changed", w, 7, 2},
      {"handle now of a window of another class", otherClass.hwnd(), 7, 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ReadRuleDecisionKey(c.source, c.generation, c.fileStamp, now));
    EXPECT_FALSE(cache.Holds(w, now)) << c.what;
  }
  ::SetWindowTextA(w, "two");
  ASSERT_TRUE(ReadRuleDecisionKey(w, 7, 1, now));
  EXPECT_FALSE(cache.Holds(w, now)) << "caption changed";
  cache.Forget(w);
  ASSERT_TRUE(ReadRuleDecisionKey(w, 7, 1, kept));
  EXPECT_FALSE(cache.Holds(w, kept)) << "forgotten";
  EXPECT_FALSE(ReadRuleDecisionKey(nullptr, 7, 1, now)) << "no window, no key";
}

TEST_F(RuleDispatcherTest, NotesWindowsGetTheirParametersLater) {
  Start({Named("NotesRule", {Cls("NOTES")}), Named("TestRule", {Cls("ZqlTestWindow")})});
  auto elapsed = [&](const char* cls) {
    TestWindow window(TestWindow::Options{.className = cls, .caption = "x", .show = false});
    const auto start = std::chrono::steady_clock::now();
    FDispatcher->FilterAndRegisterWindow(window.hwnd(), erDefault, false);
    EXPECT_TRUE(FDispatcher->HasWindowParams(window.hwnd())) << cls;
    return std::chrono::steady_clock::now() - start;
  };
  EXPECT_GE(elapsed("NOTES"), std::chrono::milliseconds(140));
}

TEST(RuleDispatcherMappings, FolderTextsAcceptedForLoadingALibrary) {
  struct Case {
    const wchar_t* folder;
    bool accepted;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Zelquar\\", true},
      {L"C:\\Program Files\\Zelquar", true},
      {L"c:\\", true},
      {L"\\\\server\\share\\Zelquar\\", false},
      {L"\\\\?\\C:\\Zelquar\\", false},
      {L"\\\\.\\C:\\Zelquar\\", false},
      {L"Zelquar\\", false},
      {L"C:Zelquar\\", false},
      {L"C:\\Zelquar\\..\\Temp\\", false},
      {L"C:\\Zelquar\\.\\", false},
      {L"C:\\Zelquar\\...\\", false},
      {L"C:\\Zelquar\\\\bin\\", false},
      {L"C:/Zelquar/", false},
      {L"C:\\Zelquar\\file.txt:stream\\", false},
      {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainAbsoluteFolder(c.folder), c.accepted) << WideToAnsi(c.folder);
}

TEST(RuleDispatcherMappings, ServiceMappingFieldsAreReadUnalignedAndOnlyWhenWhole) {
  std::vector<uint8_t> view(servicemapping::kServiceMappingSize + 1, 0);
  uint8_t* base = view.data() + 1;
  const std::wstring folder = L"C:\\Zq\\";
  std::memcpy(base, folder.c_str(), folder.size() * 2);
  ruleimage::WriteInt32(base + servicemapping::kEventLogOffset, -1);
  ruleimage::WriteInt32(base + servicemapping::kDpiOffset, 144);
  ruleimage::WriteInt32(base + servicemapping::kGenerationOffset, static_cast<int32_t>(0x80000001u));
  ruleimage::WriteInt32(base + servicemapping::kServerWindowOffset, static_cast<int32_t>(0x80010203u));
  ruleimage::WriteInt32(base + servicemapping::kCenterProcessIdOffset, 0x4321);
  ruleimage::WriteInt32(base + servicemapping::kHandlerWindowOffset, 0x00050607);
  const TServiceMappingData data = ReadServiceMappingData(base, servicemapping::kServiceMappingSize);
  EXPECT_EQ(data.ServerWindow, 0x80010203u);
  EXPECT_EQ(data.CenterProcessId, 0x4321u);
  EXPECT_EQ(data.HandlerWindow, 0x00050607u);
  EXPECT_EQ(data.ProgramFolder, folder);
  EXPECT_TRUE(data.EventLogEnabled);
  EXPECT_EQ(data.CenterDpi, 144);
  EXPECT_EQ(data.Generation, 0x80000001u);
  EXPECT_EQ(ReadServiceMappingData(base, servicemapping::kServiceMappingSize - 1).Generation, 0u);
  // A folder without its terminating zero stops at 261 characters.
  std::fill(base, base + servicemapping::kProgramFolderBytes, 'A');
  EXPECT_EQ(ReadServiceMappingData(base, servicemapping::kServiceMappingSize).ProgramFolder.size(), 261u);
}

TEST(RuleDispatcherMappings, AMappingOwnedByAnotherAccountIsNotRead) {
  const std::wstring name = L"Local\\ZqRuleDispatcherOwnerTest_" + std::to_wstring(::GetCurrentProcessId());
  auto create = [&](const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sddl) {
      EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    TUniqueHandle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, sddl ? &attributes : nullptr, PAGE_READWRITE, 0, 64,
                                               name.c_str()));
    ::LocalFree(descriptor);
    return mapping;
  };
  {
    // As the center makes it: this process's owner.
    const auto descriptor = BuildSharedObjectDescriptor(FILE_MAP_READ, false);
    ASSERT_TRUE(descriptor);
    SECURITY_ATTRIBUTES attributes = descriptor->Attributes();
    TUniqueHandle own(::CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 64, name.c_str()));
    ASSERT_TRUE(own);
    EXPECT_TRUE(TMappingWrapper(name, 64).Valid());
  }
  // Owner: the built-in Users group, which a squatter could be a member of.
  TUniqueHandle foreign = create(L"O:BUD:(A;;GA;;;WD)");
  if (!foreign) GTEST_SKIP() << "this system does not let us name another owner";
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetSecurityInfo(foreign.get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  BYTE users[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(users);
  ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size));
  const bool ownerTaken = ::EqualSid(owner, users);
  ::LocalFree(descriptor);
  if (!ownerTaken) GTEST_SKIP() << "known difference: this system gave the mapping our own owner";
  EXPECT_FALSE(TMappingWrapper(name, 64).Valid());
}

// Another program of this very program folder (the old test of "ours") with windows of the
// center's server and handler classes, until its stop event is set.
std::string CenterWindowsStopName(DWORD pid) {
  return "ZqCenterWindowsStop_" + std::to_string(pid);
}

ZQ_TEST_CHILD(center_class_windows) {
  TUniqueHandle stop(::CreateEventA(nullptr, TRUE, FALSE, CenterWindowsStopName(::GetCurrentProcessId()).c_str()));
  TestWindow server(TestWindow::Options{.className = kMessengerServerWindowClass, .show = false});
  TestWindow handler(TestWindow::Options{.className = kCenterHandlerWindowClasses[0], .caption = "Zelquar"});
  HANDLE wait = stop.get();
  while (::MsgWaitForMultipleObjects(1, &wait, FALSE, 20000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) PumpPending();
  return 0;
}

HWND WindowOf(const char* className, DWORD pid) {
  for (HWND w = ::FindWindowExA(nullptr, nullptr, className, nullptr); w; w = ::FindWindowExA(nullptr, w, className, nullptr)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(w, &owner);
    if (owner == pid) return w;
  }
  return nullptr;
}

// The library's center is what the service mapping names, and only while the windows it names
// belong to the process it names: never a window found by its class, nor a program of the
// library's folder.
TEST_F(RuleDispatcherTest, TheCenterIsWhatTheMappingNamesWhileItsWindowsBelongToItsProcess) {
  InitSharedIdentifiers();
  ChildProcess other("center_class_windows");
  HWND server = nullptr, handler = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    server = WindowOf(kMessengerServerWindowClass, other.pid());
    handler = WindowOf(kCenterHandlerWindowClasses[0], other.pid());
    return server && handler;
  }));
  const DWORD self = ::GetCurrentProcessId();
  const struct {
    const char* Name;
    HWND Server, Handler;
    DWORD Pid;
    bool Named;
  } cases[] = {
      {"nothing named: windows of the classes count for nothing", nullptr, nullptr, 0, false},
      {"named with another process's id", server, handler, self, false},
      {"named with no process id", server, handler, 0, false},
      {"named with the windows' own process", server, handler, other.pid(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FPublisher->SetCenter(c.Server, c.Handler, c.Pid);
    ForgetCenterEndpoint();
    const TCenterEndpoint endpoint = CenterEndpoint();
    EXPECT_EQ(endpoint.Server, c.Named ? server : nullptr);
    EXPECT_EQ(endpoint.Handler, c.Named ? handler : nullptr);
    EXPECT_EQ(FindMessengerServerWindow(siMain), c.Named ? server : nullptr);
    EXPECT_EQ(IsCenterProcessWindow(handler), c.Named);
  }
  // The center ends: the handles it named count for nothing, whatever gets them next.
  TUniqueHandle stop(::OpenEventA(EVENT_MODIFY_STATE, FALSE, CenterWindowsStopName(other.pid()).c_str()));
  ASSERT_TRUE(stop);
  ::SetEvent(stop.get());
  ASSERT_EQ(other.Wait(), 0u);
  ForgetCenterEndpoint();
  EXPECT_EQ(CenterEndpoint().Server, nullptr);
  EXPECT_EQ(CenterEndpoint().ProcessId, 0u);
  FPublisher->SetCenter(nullptr, nullptr, 0);
  ForgetCenterEndpoint();
}

// Two GUI threads keep creating windows, changing their captions and destroying them, while the
// center republishes changed rules in a loop; every path takes the dispatcher's locks from its
// own side. All must finish well within the time-out.
TEST_F(RuleDispatcherTest, TwoGuiThreadsAndARepublishingCenterDoNotDeadlock) {
  const std::vector<TBlock> rulesA = {Named("AlphaRule", {Cls("ZqlTestWindow"), Cap("alpha", 0)}),
                                      Named("TestRule", {Cls("ZqlTestWindow")})};
  const std::vector<TBlock> rulesB = {Named("AlphaRule", {Cls("ZqlTestWindow"), Cap("alpha", 0)}, "\\x=32"),
                                      Named("TestRule", {Cls("ZqlTestWindow")}, "\\y=33")};
  Start(rulesA);
  std::atomic<int> finished{0};
  std::atomic<bool> stop{false};
  auto gui = [&](int id) {
    for (int round = 0; round < 40 && !stop; ++round) {
      TestWindow window(TestWindow::Options{.className = "ZqlTestWindow", .caption = "gamma"});
      FDispatcher->FilterAndRegisterWindow(window.hwnd(), erDefault, false);
      for (int i = 0; i < 6; ++i) {
        const std::string caption = (i % 2 ? "alpha " : "gamma ") + std::to_string(id * 100 + i);
        ::SetWindowTextA(window.hwnd(), caption.c_str());
        const std::wstring wide = AnsiToWide(caption);
        FDispatcher->OnCaptionChanged(window.hwnd(), WM_SETTEXT, reinterpret_cast<LPARAM>(wide.c_str()));
        PumpPending();  // sub-codes 2 and 3 from the center's rechecks
        FDispatcher->UnregisterWindow(window.hwnd(), i == 3 ? ukReregister : ukRuleGone);
        FDispatcher->FilterAndRegisterWindow(window.hwnd(), erDefault, false);
      }
      PumpPending();
    }
    ++finished;
  };
  { TestWindow classFirst(TestWindow::Options{.className = "ZqlTestWindow", .show = false}); }  // registered once
  std::thread first(gui, 1), second(gui, 2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; finished < 2 && std::chrono::steady_clock::now() < deadline; ++i)
    Republish(i % 2 ? rulesA : rulesB);
  const bool done = finished == 2;
  stop = true;
  if (!done) {
    // A deadlock: the threads cannot be joined; end the test program rather than hang the suite.
    ADD_FAILURE() << "the GUI threads did not finish within 60 s";
    std::fflush(nullptr);
    ::ExitProcess(3);
  }
  first.join();
  second.join();
}

}  // namespace
