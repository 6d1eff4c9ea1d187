// Identification of crafted windows: class names, captions (also of a window whose thread has
// stopped answering), owners, special and shell windows, style texts and handle arrays.
#include "support/WinFuncs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/Handles.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

constexpr char kId36[] = "0FB69C10-4AB2-45C6-BF5A-067655B0311A";
static_assert(sizeof(kId36) - 1 == 36);

std::string WpfClass(const std::string& programPart) {
  return "HwndWrapper[" + programPart + kId36 + "]";
}

std::unique_ptr<TestWindow> MakeWindow(const std::string& className, const std::string& caption = "",
                                       DWORD style = WS_OVERLAPPEDWINDOW, DWORD exStyle = 0,
                                       HWND parentOrOwner = nullptr, bool show = true) {
  TestWindow::Options o;
  o.className = className;
  o.caption = caption;
  o.style = style;
  o.exStyle = exStyle;
  o.parentOrOwner = parentOrOwner;
  o.show = show;
  if (style & WS_CHILD) o.rect = RECT{0, 0, 50, 50};
  return std::make_unique<TestWindow>(o);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---- class names ------------------------------------------------------------------------------

TEST(WinFuncsClassNames, HwndWrapperNeedsMoreThanFiftyCharacters) {
  struct Case {
    std::string name;
    bool wrapper;
    std::string normalized;
  };
  const std::string fifty = WpfClass("A");  // 12 + 1 + 36 + 1
  const std::string fiftyOne = WpfClass("AB");
  ASSERT_EQ(fifty.size(), 50u);
  ASSERT_EQ(fiftyOne.size(), 51u);
  const Case cases[] = {
      {fifty, false, fifty},
      {fiftyOne, true, "HwndWrapper[AB]"},
      {WpfClass("App.exe;;"), true, "HwndWrapper[App.exe;;]"},
      {"HwndWrapper[" + std::string(40, 'x'), false, "HwndWrapper[" + std::string(40, 'x')},  // no "]"
      {"hwndwrapper[" + std::string(39, 'x') + "]", false, "hwndwrapper[" + std::string(39, 'x') + "]"},
      {std::string(60, 'x') + "]", false, std::string(60, 'x') + "]"},
      {"Notepad", false, "Notepad"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHwndWrapperClassName(c.name), c.wrapper) << c.name;
    EXPECT_EQ(NormalizeWindowClassName(c.name), c.normalized) << c.name;
    const std::wstring wide(c.name.begin(), c.name.end());
    EXPECT_EQ(IsHwndWrapperClassName(wide), c.wrapper) << c.name;
    EXPECT_EQ(NormalizeWindowClassName(wide), std::wstring(c.normalized.begin(), c.normalized.end()));
  }
}

TEST(WinFuncsClassNames, WpfHostGetsItsChildsNormalizedNameOthersDoNot) {
  const std::string hostClass = WpfClass("Zq.Host;;");
  const std::string innerClass = WpfClass("Zq.Inner;;");
  auto host = MakeWindow(hostClass, "Host");
  auto inner = MakeWindow(innerClass, "Inner", WS_CHILD | WS_VISIBLE, 0, host->hwnd());
  auto leaf = MakeWindow("ZqWpfLeaf", "Leaf", WS_CHILD | WS_VISIBLE, 0, inner->hwnd());
  auto plain = MakeWindow("ZqPlainParent", "Plain");
  auto plainChild = MakeWindow("ZqPlainChild", "Child", WS_CHILD | WS_VISIBLE, 0, plain->hwnd());

  EXPECT_EQ(GetWindowClassName(host->hwnd()), hostClass);
  EXPECT_EQ(GetNormalizedWindowClassName(host->hwnd()),
            "HwndWrapper[Zq.Host;;] - HwndWrapper[Zq.Inner;;] - ZqWpfLeaf");
  EXPECT_EQ(GetNormalizedWindowClassNameW(host->hwnd()),
            L"HwndWrapper[Zq.Host;;] - HwndWrapper[Zq.Inner;;] - ZqWpfLeaf");
  EXPECT_EQ(GetNormalizedWindowClassName(inner->hwnd()), "HwndWrapper[Zq.Inner;;] - ZqWpfLeaf");
  // The child's part belongs to WPF hosts only.
  EXPECT_EQ(GetNormalizedWindowClassName(plain->hwnd()), "ZqPlainParent");

  const HWND gone = plain->hwnd();
  plainChild->Destroy();
  plain->Destroy();
  EXPECT_EQ(GetWindowClassName(gone), "");
  EXPECT_EQ(GetNormalizedWindowClassName(gone), "");
  EXPECT_EQ(GetWindowClassAtom(gone), 0);
}

// ---- captions ---------------------------------------------------------------------------------

TEST(WinFuncsCaptions, WpfHostCaptionGetsItsChildsCaption) {
  auto host = MakeWindow(WpfClass("Zq.Caption;;"), "Main");
  auto child = MakeWindow("ZqCaptionChild", "Inner", WS_CHILD | WS_VISIBLE, 0, host->hwnd());
  auto plain = MakeWindow("ZqCaptionPlain", "Plain \xE9t\xE9");  // 1252 text
  auto plainChild =
      MakeWindow("ZqCaptionPlainChild", "Not appended", WS_CHILD | WS_VISIBLE, 0, plain->hwnd());

  EXPECT_EQ(GetWindowCaption(host->hwnd(), 500), "Main - Inner");
  EXPECT_EQ(GetWindowCaptionW(host->hwnd(), 500), L"Main - Inner");
  EXPECT_EQ(GetWindowCaption(plain->hwnd(), 500), "Plain \xE9t\xE9");
  EXPECT_EQ(GetWindowCaptionW(plain->hwnd(), 500), L"Plain \u00E9t\u00E9");

  std::wstring internal;
  EXPECT_TRUE(GetWindowTextInternal(plain->hwnd(), internal));
  EXPECT_EQ(internal, L"Plain \u00E9t\u00E9");

  const HWND gone = plain->hwnd();
  plainChild->Destroy();
  plain->Destroy();
  internal = L"stale";
  EXPECT_TRUE(GetWindowTextInternal(gone, internal));
  EXPECT_EQ(internal, L"");
  EXPECT_EQ(GetWindowCaption(gone, 100), "");
}

TEST(WinFuncsCaptions, AbsurdTextLengthIsBounded) {
  // A window that claims a text of 2^31 characters must not make the reader allocate that much.
  TestWindow::Options o;
  o.className = "ZqLyingLength";
  o.caption = "Short";
  TestWindow window(o, [](HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) {
    if (msg != WM_GETTEXTLENGTH) return false;
    result = 0x7FFFFFFF;
    return true;
  });
  EXPECT_EQ(GetWindowCaption(window.hwnd(), 500), "Short");
}

namespace {
const std::string kHungHostClass = WpfClass("ZqHung;;");
constexpr char kHungChildClass[] = "ZqHungChild";
}  // namespace

// Creates a WPF-like host with a child, reports that they exist, then stops pumping messages.
ZQ_TEST_CHILD(hung_window_owner) {
  TestWindow::Options o;
  o.className = kHungHostClass;
  o.caption = "Hung host";
  TestWindow host(o);
  TestWindow::Options c;
  c.className = kHungChildClass;
  c.caption = "inner";
  c.style = WS_CHILD | WS_VISIBLE;
  c.parentOrOwner = host.hwnd();
  c.rect = RECT{0, 0, 20, 20};
  TestWindow child(c);
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args.at(0).c_str()));
  if (!ready) return 2;
  ::SetEvent(ready.get());
  for (;;) ::Sleep(1000);
}

TEST(WinFuncsCaptions, HungWindowCaptionTimesOutWithoutChildPart) {
  const std::string eventName = "ZqHungReady_" + std::to_string(::GetCurrentProcessId());
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
  ChildProcess child("hung_window_owner", {eventName});
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }));
  HWND host = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    host = ::FindWindowA(kHungHostClass.c_str(), nullptr);
    return host != nullptr;
  }));
  // Let the child's queue fill without answers: its thread now sleeps.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GetWindowCaption(host, 300), "Hung host");
  EXPECT_EQ(GetWindowCaptionW(host, 300), L"Hung host");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(5));

  // Reading names, files and icons needs no answer from the window.
  EXPECT_EQ(GetNormalizedWindowClassName(host), "HwndWrapper[ZqHung;;] - ZqHungChild");
  EXPECT_EQ(Lower(GetWindowFileName(host, false)), Lower(ThisProgramPath()));
  EXPECT_EQ(Lower(GetWindowFileName(host, true)), Lower(ThisProgramPath()));
  const auto iconStart = std::chrono::steady_clock::now();
  TUniqueIcon icon(GetWindowBigIcon(host, true));
  EXPECT_TRUE(icon);
  EXPECT_LT(std::chrono::steady_clock::now() - iconStart, std::chrono::seconds(3));

  const std::string description = DescribeWindow(host, true, true, true, true);
  DWORD pid = 0;
  const DWORD tid = ::GetWindowThreadProcessId(host, &pid);
  EXPECT_EQ(pid, child.pid());
  char hex[32];
  std::snprintf(hex, sizeof(hex), "%08llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(host)));
  EXPECT_EQ(description, std::to_string(pid) + "." + std::to_string(tid) + ".$" + hex +
                             ".[HwndWrapper[ZqHung;;] - ZqHungChild].{Hung host}.\"" +
                             GetWindowFileName(host, false) + "\"");
}

TEST(WinFuncsCaptions, DescribeWindowOfAGoneWindow) {
  auto window = MakeWindow("ZqDescribeGone", "Gone soon");
  const HWND handle = window->hwnd();
  const std::string alive = DescribeWindow(handle, true, false, false, false);
  EXPECT_NE(alive.find(".[ZqDescribeGone].{Gone soon}"), std::string::npos) << alive;
  EXPECT_EQ(alive[0], '$');
  window->Destroy();
  const std::string gone = DescribeWindow(handle, true, true, true, true);
  EXPECT_EQ(gone.substr(0, 1), "$");
  EXPECT_EQ(gone.size(), 1 + 8 + std::string(" (non-existent)").size()) << gone;
  EXPECT_EQ(gone.substr(gone.size() - 15), " (non-existent)");
  EXPECT_EQ(gone.find('['), std::string::npos);
}

// ---- programs, files, icons, state ----------------------------------------------------------

ZQ_TEST_CHILD(idle) {
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args.at(0).c_str()));
  if (ready) ::SetEvent(ready.get());
  for (;;) ::Sleep(1000);
}

TEST(WinFuncsPrograms, ProcessFileNames) {
  EXPECT_EQ(Lower(GetProcessFileName(::GetCurrentProcessId(), false)), Lower(ThisProgramPath()));
  const std::string eventName = "ZqIdleReady_" + std::to_string(::GetCurrentProcessId());
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
  ChildProcess child("idle", {eventName});
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }));
  for (bool limited : {false, true})
    EXPECT_EQ(Lower(GetProcessFileName(child.pid(), limited)), Lower(ThisProgramPath())) << limited;
  child.Terminate();
  child.Wait();
  EXPECT_EQ(GetProcessFileName(0xFFFFFFF0u, true), "");
}

TEST(WinFuncsPrograms, LongFileNames) {
  const zqtest::TempFolder folder;
  const std::string longPath = folder.File("Zelquar long file name test.txt");
  {
    TUniqueFile file(::CreateFileA(longPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
  }
  char shortPath[MAX_PATH] = {};
  ASSERT_GT(::GetShortPathNameA(longPath.c_str(), shortPath, MAX_PATH), 0u);
  char longForm[MAX_PATH] = {};
  ASSERT_GT(::GetLongPathNameA(longPath.c_str(), longForm, MAX_PATH), 0u);

  EXPECT_EQ(GetLongFileName(std::string("  ") + shortPath + " \t"), longForm);
  EXPECT_EQ(GetLongFileName(" relative\\name.txt "), "relative\\name.txt");
  EXPECT_EQ(GetLongFileName("\\\\server\\share\\file.txt"), "\\\\server\\share\\file.txt");
  EXPECT_EQ(GetLongFileName("C:\\no such folder\\no such file.txt"), "C:\\no such folder\\no such file.txt");
  EXPECT_EQ(GetLongFileName(""), "");
}

TEST(WinFuncsPrograms, ShowStateAndStyles) {
  auto window = MakeWindow("ZqShowState", "State", WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  EXPECT_EQ(GetWindowShowState(window->hwnd()), wsNormal);
  ::ShowWindow(window->hwnd(), SW_MINIMIZE);
  EXPECT_EQ(GetWindowShowState(window->hwnd()), wsMinimized);
  ::ShowWindow(window->hwnd(), SW_MAXIMIZE);
  EXPECT_EQ(GetWindowShowState(window->hwnd()), wsMaximized);
  EXPECT_TRUE(HasWindowStyle(window->hwnd(), WS_CAPTION | WS_SYSMENU));
  EXPECT_FALSE(HasWindowStyle(window->hwnd(), WS_CAPTION | WS_POPUP));
  EXPECT_TRUE(HasWindowExStyle(window->hwnd(), WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
  EXPECT_FALSE(HasWindowExStyle(window->hwnd(), WS_EX_LAYERED));
  const HWND gone = window->hwnd();
  window->Destroy();
  EXPECT_EQ(GetWindowShowState(gone), wsNormal);
}

TEST(WinFuncsPrograms, BigIconFromTheWindowTheClassOrTheSystem) {
  TUniqueIcon answered(::LoadIcon(nullptr, IDI_QUESTION) ? ::CopyIcon(::LoadIcon(nullptr, IDI_QUESTION))
                                                         : nullptr);
  ASSERT_TRUE(answered);
  const HICON answeredHandle = answered.get();
  TestWindow::Options o;
  o.className = "ZqIconAnswering";
  int asked = 0;
  TestWindow window(o, [&](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    if (msg != WM_GETICON || wp != ICON_BIG) return false;
    ++asked;
    result = reinterpret_cast<LRESULT>(answeredHandle);
    return true;
  });
  // The system itself may ask while it draws the caption; only our own asks count.
  const int before = asked;
  TUniqueIcon fromWindow(GetWindowBigIcon(window.hwnd(), true));
  EXPECT_TRUE(fromWindow);
  EXPECT_NE(fromWindow.get(), answeredHandle);  // a copy the caller owns
  EXPECT_EQ(asked, before + 1);
  TUniqueIcon notAsked(GetWindowBigIcon(window.hwnd(), false));
  EXPECT_TRUE(notAsked);
  EXPECT_EQ(asked, before + 1);
  TUniqueIcon forGone(GetWindowBigIcon(nullptr, true));
  EXPECT_TRUE(forGone);  // the system's application icon
}

// ---- style texts ------------------------------------------------------------------------------

TEST(WinFuncsStyles, StyleTexts) {
  struct Case {
    DWORD value;
    const char* separator;
    const char* text;
  };
  const Case styles[] = {
      {0x00CF0000, "|", "WS_OVERLAPPEDWINDOW"},
      {0, "|", "WS_OVERLAPPED"},
      {0x00C10000, " ", "WS_CAPTION WS_MAXIMIZEBOX WS_TABSTOP"},
      {0x80880000, ", ", "WS_POPUPWINDOW"},
      {0x90C80000, ", ",
       "WS_POPUPWINDOW, WS_DLGFRAME, WS_VISIBLE"},  // the caption's border went with the popup window
      {0x00020000, "|", "WS_GROUP|WS_MINIMIZEBOX"},
      {0x50000000, "", "WS_CHILDWS_VISIBLE"},
  };
  for (const Case& c : styles)
    EXPECT_EQ(WindowStyleToText(c.value, c.separator), c.text) << std::hex << c.value;
  const Case exStyles[] = {
      {0, "|", ""},
      {0x188, "|", "WS_EX_PALETTEWINDOW"},
      {0x300, "|", "WS_EX_OVERLAPPEDWINDOW"},
      {0x388, "|", "WS_EX_PALETTEWINDOW|WS_EX_CLIENTEDGE"},
      {0x88, " ", "WS_EX_TOOLWINDOW WS_EX_TOPMOST"},
      {0x08080000, "|", "WS_EX_LAYERED|WS_EX_NOACTIVATE"},
  };
  for (const Case& c : exStyles)
    EXPECT_EQ(WindowExStyleToText(c.value, c.separator), c.text) << std::hex << c.value;
}

// ---- special windows --------------------------------------------------------------------------

TEST(WinFuncsSpecial, PowerPointFrameClassNames) {
  const std::pair<const char*, bool> cases[] = {
      {"PP12FrameClass", true},   {"PP9FrameClass", true}, {"PPFrameClass", false},
      {"PP1xFrameClass", false},  {"PP12Frame", false},    {"pp12FrameClass", false},
      {"PP12FrameClassX", false}, {"PP", false},           {"", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(IsPowerPointFrameClassName(name), expected) << name;
}

TEST(WinFuncsSpecial, ConsoleClassCountsOnlyBeforeWindows7) {
  // The test system is Windows 10: console windows answer messages there.
  EXPECT_FALSE(IsConsoleWindowClassName("ConsoleWindowClass"));
  auto console = MakeWindow("ConsoleWindowClass", "Console");
  EXPECT_FALSE(IsConsoleWindow(console->hwnd()));
}

TEST(WinFuncsSpecial, SdiDocumentWindowsMapToTheirMainWindow) {
  struct Case {
    const char* main;
    const char* document;
    bool found;
  };
  const Case cases[] = {
      {"XLMAIN", "MS-SDIa", true},
      {"OMain", "MS-SDIb", true},
      {"PP12FrameClass", "MS-SDIa", true},
      {"PPFrameClass", "MS-SDIa", false},
      {"AdobeAcrobat", "AcrobatOffscreenDocumentWnd", true},
      {"PP12FrameClass", "AcrobatOffscreenDocumentWnd", false},
      {"XLMAIN", "ZqNotSdi", false},
  };
  for (const Case& c : cases) {
    auto main = MakeWindow(c.main, "Main");
    auto document = MakeWindow(c.document, "Document");
    const HWND expected = c.found ? main->hwnd() : nullptr;
    EXPECT_EQ(GetSdiMainWindow(document->hwnd()), expected) << c.main << " / " << c.document;
    EXPECT_EQ(GetRootOwner(document->hwnd()), c.found ? main->hwnd() : document->hwnd())
        << c.main << " / " << c.document;
  }
}

TEST(WinFuncsSpecial, RootOwnersAndOwnership) {
  auto top = MakeWindow("ZqOwnerTop", "Top");
  auto owned = MakeWindow("ZqOwnerOwned", "Owned", WS_POPUP | WS_CAPTION, 0, top->hwnd());
  auto ownedTwice = MakeWindow("ZqOwnerOwnedTwice", "Owned twice", WS_POPUP | WS_CAPTION, 0, owned->hwnd());
  auto child = MakeWindow("ZqOwnerChild", "Child", WS_CHILD | WS_VISIBLE, 0, ownedTwice->hwnd());
  auto alone = MakeWindow("ZqOwnerAlone", "Alone");

  EXPECT_EQ(GetRootOwner(ownedTwice->hwnd()), top->hwnd());
  EXPECT_EQ(GetRootOwner(child->hwnd()), top->hwnd());
  EXPECT_EQ(GetRootOwner(top->hwnd()), top->hwnd());
  EXPECT_EQ(GetRootOwner(alone->hwnd()), alone->hwnd());
  EXPECT_EQ(GetRootOwner(nullptr), nullptr);

  EXPECT_TRUE(IsOwnedBy(ownedTwice->hwnd(), top->hwnd()));
  EXPECT_TRUE(IsOwnedBy(owned->hwnd(), top->hwnd()));
  EXPECT_FALSE(IsOwnedBy(top->hwnd(), ownedTwice->hwnd()));
  EXPECT_FALSE(IsOwnedBy(top->hwnd(), top->hwnd()));
  EXPECT_FALSE(IsOwnedBy(nullptr, top->hwnd()));
  EXPECT_FALSE(IsOwnedBy(owned->hwnd(), nullptr));
  EXPECT_FALSE(IsOwnedBy(alone->hwnd(), top->hwnd()));
}

TEST(WinFuncsSpecial, ClassIdsRecogniseModernAppWindows) {
  auto frame = MakeWindow("ApplicationFrameWindow", "Frame");
  auto core = MakeWindow("Windows.UI.Core.CoreWindow", "Core");
  auto sticky = MakeWindow("Modern_Sticky_Top_Window", "Sticky");
  auto metro = MakeWindow("VT_MetroFrameWindow", "Metro");
  auto plain = MakeWindow("ZqPlainApp", "Plain");

  EXPECT_EQ(GetWindowClassAtom(frame->hwnd()), ::RegisterClipboardFormatA("ApplicationFrameWindow"));
  EXPECT_TRUE(IsApplicationFrameWindow(frame->hwnd()));  // the test system is Windows 10
  EXPECT_TRUE(IsModernAppWindow(frame->hwnd()));
  EXPECT_TRUE(IsModernAppWindow(core->hwnd()));
  EXPECT_TRUE(IsModernAppWindow(sticky->hwnd()));
  EXPECT_FALSE(IsModernAppWindow(plain->hwnd()));
  EXPECT_FALSE(IsApplicationFrameWindow(core->hwnd()));
  EXPECT_TRUE(IsMetroFrameWindow(metro->hwnd()));
  EXPECT_FALSE(IsMetroFrameWindow(plain->hwnd()));
  EXPECT_FALSE(IsVisibleAppWindow(metro->hwnd()));
  EXPECT_FALSE(IsPackagedProcessWindow(plain->hwnd()));
  EXPECT_FALSE(IsPackagedProcess(0));
  EXPECT_FALSE(IsPackagedProcess(::GetCurrentProcessId()));
}

TEST(WinFuncsSpecial, LinkedAndRedirectedWindows) {
  auto frame = MakeWindow("ZqLinkedFrame", "Frame");
  auto content = MakeWindow("ZqLinkedContent", "Content");
  EXPECT_EQ(GetLinkedWindowProp(frame->hwnd()), nullptr);
  ::SetPropA(frame->hwnd(), LinkedWindowProp, content->hwnd());
  EXPECT_EQ(GetLinkedWindowProp(frame->hwnd()), content->hwnd());

  ::SetForegroundWindow(frame->hwnd());
  ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == frame->hwnd(); }));
  EXPECT_EQ(GetEffectiveForegroundWindow(), frame->hwnd());
  ::SetPropA(frame->hwnd(), ForegroundRedirectProp, content->hwnd());
  EXPECT_EQ(GetEffectiveForegroundWindow(), content->hwnd());
  ::RemovePropA(frame->hwnd(), ForegroundRedirectProp);
  ::RemovePropA(frame->hwnd(), LinkedWindowProp);
}

// ---- visible application windows ------------------------------------------------------------

TEST(WinFuncsVisible, TaskbarWorthyWindows) {
  auto owner = MakeWindow("ZqAppOwner", "Owner");
  struct Case {
    const char* name;
    DWORD style;
    DWORD exStyle;
    bool owned;
    bool show;
    bool expected;
  };
  const Case cases[] = {
      {"overlapped", WS_OVERLAPPEDWINDOW, 0, false, true, true},
      {"hidden", WS_OVERLAPPEDWINDOW, 0, false, false, false},
      {"disabled", WS_OVERLAPPEDWINDOW | WS_DISABLED, 0, false, true, false},
      {"tool", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, false, true, false},
      {"tool app window", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW | WS_EX_APPWINDOW, false, true, true},
      {"no activate", WS_POPUP | WS_CAPTION, WS_EX_NOACTIVATE, false, true, false},
      {"popup", WS_POPUP | WS_CAPTION, 0, false, true, true},
      {"owned popup", WS_POPUP | WS_CAPTION, 0, true, true, false},
      {"owned app window", WS_POPUP | WS_CAPTION, WS_EX_APPWINDOW, true, true, true},
  };
  for (const Case& c : cases) {
    auto window = MakeWindow(std::string("ZqApp_") + c.name, c.name, c.style, c.exStyle,
                             c.owned ? owner->hwnd() : nullptr, c.show);
    EXPECT_EQ(IsVisibleAppWindow(window->hwnd()), c.expected) << c.name;
  }
  auto child = MakeWindow("ZqAppChild", "child", WS_CHILD | WS_VISIBLE, 0, owner->hwnd());
  EXPECT_FALSE(IsVisibleAppWindow(child->hwnd()));
  EXPECT_FALSE(IsVisibleAppWindow(nullptr));
  // A visibility test of the caller's replaces IsWindowVisible.
  auto hidden = MakeWindow("ZqAppHiddenButAccepted", "hidden", WS_OVERLAPPEDWINDOW, 0, nullptr, false);
  EXPECT_TRUE(IsVisibleAppWindow(hidden->hwnd(), [](HWND) { return true; }));
  EXPECT_FALSE(IsVisibleAppWindow(owner->hwnd(), [](HWND) { return false; }));
}

TEST(WinFuncsVisible, NextVisibleWindowSkipsToolAndMinimizedWindows) {
  auto first = MakeWindow("ZqNextFirst", "first");
  auto tool = MakeWindow("ZqNextTool", "tool", WS_POPUP | WS_CAPTION | WS_VISIBLE, WS_EX_TOOLWINDOW);
  auto minimized = MakeWindow("ZqNextMinimized", "minimized");
  ::ShowWindow(minimized->hwnd(), SW_SHOWMINNOACTIVE);
  auto hidden = MakeWindow("ZqNextHidden", "hidden", WS_OVERLAPPEDWINDOW, 0, nullptr, false);
  auto next = MakeWindow("ZqNextApp", "next");
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  ::SetWindowPos(first->hwnd(), HWND_TOP, 0, 0, 0, 0, flags);
  ::SetWindowPos(tool->hwnd(), first->hwnd(), 0, 0, 0, 0, flags);
  ::SetWindowPos(minimized->hwnd(), tool->hwnd(), 0, 0, 0, 0, flags);
  ::SetWindowPos(hidden->hwnd(), minimized->hwnd(), 0, 0, 0, 0, flags);
  ::SetWindowPos(next->hwnd(), hidden->hwnd(), 0, 0, 0, 0, flags);
  EXPECT_EQ(GetNextVisibleWindow(first->hwnd()), next->hwnd());
  EXPECT_EQ(GetNextVisibleWindow(nullptr), nullptr);
}

// ---- shell windows ----------------------------------------------------------------------------

TEST(WinFuncsShell, TaskbarPositionCodes) {
  EXPECT_EQ(TaskbarEdgeToPosition(ABE_LEFT), 4);
  EXPECT_EQ(TaskbarEdgeToPosition(ABE_TOP), 3);
  EXPECT_EQ(TaskbarEdgeToPosition(ABE_RIGHT), 2);
  EXPECT_EQ(TaskbarEdgeToPosition(ABE_BOTTOM), 1);
  EXPECT_EQ(TaskbarEdgeToPosition(77), 1);
  const int position = GetTaskbarPosition();
  EXPECT_GE(position, 1);
  EXPECT_LE(position, 4);
}

namespace {

// A window class with room for the value that ties a desktop worker window to the Program
// Manager.
HWND CreateShellLike(const char* className, HWND parent, LONG value) {
  WNDCLASSA wc{};
  if (!::GetClassInfoA(::GetModuleHandleA(nullptr), className, &wc)) {
    wc = WNDCLASSA{};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    ::RegisterClassA(&wc);
  }
  HWND window = ::CreateWindowExA(0, className, "", parent ? WS_CHILD : WS_POPUP, 0, 0, 10, 10, parent,
                                  nullptr, ::GetModuleHandleA(nullptr), nullptr);
  if (window) ::SetWindowLongA(window, 0, value);
  return window;
}

}  // namespace

TEST(WinFuncsShell, DesktopViewsUnderTheProgramManagerOrItsWorker) {
  if (::FindWindowA("Progman", nullptr) || ::FindWindowA("WorkerW", nullptr) ||
      ::FindWindowA("SHELLDLL_DefView", nullptr))
    GTEST_SKIP() << "this desktop has a shell of its own";
  {
    TUniqueWindow progman(CreateShellLike("Progman", nullptr, 0x1234));
    TUniqueWindow defView(CreateShellLike("SHELLDLL_DefView", progman.get(), 0));
    TUniqueWindow list(CreateShellLike("SysListView32", defView.get(), 0));
    EXPECT_EQ(GetProgmanWindow(), progman.get());
    EXPECT_EQ(GetDesktopDefView(), defView.get());
    EXPECT_EQ(GetDesktopListView(), list.get());
    EXPECT_EQ(GetDesktopListView(defView.get()), list.get());
    EXPECT_FALSE(IsRTLDesktop());
  }
  {
    // After a shell restart the cached Program Manager is stale; its view now lives in the
    // worker window that carries the same window value.
    TUniqueWindow progman(CreateShellLike("Progman", nullptr, 0x5678));
    TUniqueWindow worker(CreateShellLike("WorkerW", nullptr, 0x5678));
    TUniqueWindow otherWorker(CreateShellLike("WorkerW", nullptr, 0x9999));  // above it in Z order
    TUniqueWindow defView(CreateShellLike("SHELLDLL_DefView", worker.get(), 0));
    TUniqueWindow list(CreateShellLike("SysListView32", defView.get(), 0));
    EXPECT_EQ(GetProgmanWindow(), progman.get());
    EXPECT_EQ(GetDesktopWorkerWindow(), worker.get());
    EXPECT_EQ(GetDesktopDefView(), defView.get());
    EXPECT_EQ(GetDesktopListView(), list.get());
  }
  EXPECT_EQ(GetProgmanWindow(), nullptr);
  EXPECT_EQ(GetDesktopDefView(), nullptr);
  EXPECT_EQ(GetDesktopListView(), nullptr);
  EXPECT_EQ(GetDesktopWorkerWindow(), nullptr);
}

TEST(WinFuncsShell, TaskbarWindows) {
  if (HWND real = ::FindWindowA("Shell_TrayWnd", nullptr)) {
    EXPECT_EQ(GetTaskbarWindow(), real);
    GTEST_SKIP() << "the crafted taskbar needs a desktop without one of its own";
  }
  TUniqueWindow taskbar(CreateShellLike("Shell_TrayWnd", nullptr, 0));
  TUniqueWindow rebar(CreateShellLike("ReBarWindow32", taskbar.get(), 0));
  TUniqueWindow taskSwitch(CreateShellLike("MSTaskSwWClass", rebar.get(), 0));
  TUniqueWindow band(CreateShellLike("ZqTaskband", taskbar.get(), 0));
  ::SetPropW(taskbar.get(), L"TaskbandHWND", band.get());
  EXPECT_EQ(GetTaskbarWindow(), taskbar.get());
  EXPECT_EQ(GetTaskSwitchWindow(), taskSwitch.get());
  EXPECT_EQ(GetTaskbandWindow(), band.get());
  ::RemovePropW(taskbar.get(), L"TaskbandHWND");
  taskbar.reset();
  EXPECT_EQ(GetTaskbarWindow(), nullptr);
  EXPECT_EQ(GetTaskSwitchWindow(), nullptr);
  EXPECT_EQ(GetTaskbandWindow(), nullptr);
}

// ---- handle arrays ----------------------------------------------------------------------------

TEST(WinFuncsHandles, InsertIndexSubtract) {
  const auto h = [](uintptr_t v) { return reinterpret_cast<HWND>(v); };
  struct Case {
    THandles start;
    int index;
    THandles expected;
  };
  const Case cases[] = {
      {{}, -1, {h(9)}},  // a negative index appends, even to an empty array
      {{}, 0, {}},       // index equal to the length: unchanged
      {{h(1), h(2)}, 2, {h(1), h(2)}},
      {{h(1), h(2)}, 5, {h(1), h(2)}},
      {{h(1), h(2)}, 0, {h(9), h(1), h(2)}},
      {{h(1), h(2)}, 1, {h(1), h(9), h(2)}},
      {{h(1), h(2)}, -3, {h(1), h(2), h(9)}},
  };
  for (const Case& c : cases) {
    THandles handles = c.start;
    InsertHandle(handles, h(9), c.index);
    EXPECT_EQ(handles, c.expected) << c.index;
  }

  const THandles handles{h(1), h(2), h(3), h(2)};
  EXPECT_EQ(IndexOfPointer(handles, h(2)), 1);
  EXPECT_EQ(IndexOfPointer(handles, h(7)), -1);
  EXPECT_EQ(IndexOfPointer({}, h(1)), -1);

  THandles out{h(42)};
  SubtractHandles({h(1), h(2), h(3), h(2), h(4)}, {h(3), h(5)}, out);
  EXPECT_EQ(out, (THandles{h(1), h(2), h(2), h(4)}));
  SubtractHandles({h(1)}, {h(1)}, out);
  EXPECT_TRUE(out.empty());
}
