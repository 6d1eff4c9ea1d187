// Appearance, processes, texts, metrics and placement of windows, and the tray icon.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/Handles.h"
#include "support/TrayIconRoutines.h"
#include "support/Version.h"
#include "support/WinFuncsPlacement.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

TestWindow::Options Popup(RECT rect, bool show = true) {
  TestWindow::Options o;
  o.rect = rect;
  o.show = show;
  return o;
}

struct TLayered {
  COLORREF Key = 0;
  BYTE Alpha = 0;
  DWORD Flags = 0;
  bool Ok = false;
};

TLayered ReadLayered(HWND window) {
  TLayered l;
  l.Ok = ::GetLayeredWindowAttributes(window, &l.Key, &l.Alpha, &l.Flags) != FALSE;
  return l;
}

RECT WindowRect(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return r;
}

}  // namespace

TEST(WinFuncsTransparency, PercentToAlpha) {
  const std::pair<int, int> cases[] = {{0, 255}, {10, 229}, {33, 170}, {50, 127},
                                       {100, 0}, {-5, 255}, {150, 0}};
  for (auto [percent, alpha] : cases) EXPECT_EQ(TransparencyToAlpha(percent), alpha) << percent;
}

TEST(WinFuncsTransparency, SetAndGetOnALayeredWindow) {
  TestWindow window;
  const HWND w = window.hwnd();
  ::SetLastError(0);
  int percent = 77;
  EXPECT_FALSE(GetLayeredTransparency(w, percent)) << "not layered yet";
  EXPECT_EQ(percent, 0);
  EXPECT_EQ(::GetLastError(), 0u) << "a last error of 0 stays 0";
  EXPECT_EQ(GetWindowTransparency(w), 0);

  for (auto [set, alpha] : {std::pair{0, 255}, {33, 170}, {10, 229}, {100, 0}}) {
    EXPECT_TRUE(SetWindowTransparency(w, set));
    EXPECT_TRUE(::GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_LAYERED);
    const TLayered l = ReadLayered(w);
    ASSERT_TRUE(l.Ok);
    EXPECT_EQ(l.Alpha, alpha) << set;
    EXPECT_EQ(l.Flags, static_cast<DWORD>(LWA_ALPHA));
    EXPECT_EQ(GetWindowTransparency(w), set);
  }
  ::SetLayeredWindowAttributes(w, 0, 128, LWA_ALPHA);
  EXPECT_FALSE(GetLayeredTransparency(w, percent));
  EXPECT_EQ(percent, 50);
}

TEST(WinFuncsTransparency, AColourKeySurvives) {
  TestWindow::Options o;
  o.exStyle = WS_EX_LAYERED;
  TestWindow window(o);
  const HWND w = window.hwnd();
  ASSERT_TRUE(::SetLayeredWindowAttributes(w, RGB(1, 2, 3), 0, LWA_COLORKEY));
  EXPECT_TRUE(SetWindowTransparency(w, 50));
  const TLayered l = ReadLayered(w);
  ASSERT_TRUE(l.Ok);
  EXPECT_EQ(l.Key, RGB(1, 2, 3));
  EXPECT_EQ(l.Flags, static_cast<DWORD>(LWA_COLORKEY | LWA_ALPHA));
  EXPECT_EQ(l.Alpha, 127);
  int percent = 0;
  EXPECT_TRUE(GetLayeredTransparency(w, percent)) << "the result tells the colour key";
  EXPECT_EQ(percent, 50);
}

TEST(WinFuncsTransparency, AHiddenWindowStaysHiddenAndInPlace) {
  TestWindow window(Popup({120, 130, 420, 330}, false));
  const HWND w = window.hwnd();
  const RECT before = WindowRect(w);
  EXPECT_TRUE(SetWindowTransparencyAnyState(w, 40));
  EXPECT_FALSE(::IsWindowVisible(w));
  const RECT after = WindowRect(w);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(ReadLayered(w).Alpha, TransparencyToAlpha(40));
}

// A visible and a hidden window whose thread stops answering once the parent was told.
ZQ_TEST_CHILD(HungWindows) {
  TestWindow visible(Popup({200, 200, 400, 300}, true) /* shown */);
  ::SetWindowTextA(visible.hwnd(), (args.at(0) + "-visible").c_str());
  TestWindow hidden(Popup({220, 220, 420, 320}, false));
  ::SetWindowTextA(hidden.hwnd(), (args.at(0) + "-hidden").c_str());
  PumpPending();
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args.at(1).c_str()));
  if (ready) ::SetEvent(ready.get());
  ::Sleep(60000);  // hung: no messages are taken until the parent ends us
  return 0;
}

// The routines that change a foreign window give up on a hung one instead of hanging with it.
TEST(WinFuncsTransparency, AHungWindowOfAnotherProcessNeverHoldsTheCaller) {
  const std::string tag = "ZqHung-" + std::to_string(::GetCurrentProcessId());
  const std::string readyName = tag + "-ready";
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
  ChildProcess child("HungWindows", {tag, readyName});
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }, 30s));
  const HWND visible = ::FindWindowA(nullptr, (tag + "-visible").c_str());
  const HWND hidden = ::FindWindowA(nullptr, (tag + "-hidden").c_str());
  ASSERT_NE(visible, nullptr);
  ASSERT_NE(hidden, nullptr);

  struct Case {
    const char* name;
    std::function<bool()> call;  // whether the routine reported what a hung window allows
  } cases[] = {
      {"SetWindowTransparency", [&] { return !SetWindowTransparency(visible, 50); }},
      {"SetWindowTransparencyAnyState", [&] { return !SetWindowTransparencyAnyState(hidden, 50); }},
      {"ForceForegroundWindow", [&] {
         const HWND before = ::GetForegroundWindow();
         return ForceForegroundWindow(visible, true) == before;
       }},
  };
  for (const auto& c : cases) {
    // On a thread of its own, so that a routine that hangs fails the case instead of the run.
    struct TState {
      std::atomic<bool> Done{false}, Result{false};
    };
    auto state = std::make_shared<TState>();
    std::thread([state, call = c.call] {
      state->Result = call();
      state->Done = true;
    }).detach();
    ASSERT_TRUE(PumpUntil([&] { return state->Done.load(); }, 5s)) << c.name << " waited for the hung window";
    EXPECT_TRUE(state->Result.load()) << c.name;
  }
  EXPECT_FALSE(::GetWindowLongA(visible, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_FALSE(::IsWindowVisible(hidden));
}

// A hidden window is parked clear of every monitor, also of one left of the primary.
TEST(WinFuncsTransparency, HiddenWindowsAreParkedLeftOfTheVirtualScreen) {
  const struct {
    RECT screen;
    int width;
  } cases[] = {
      {{0, 0, 1920, 1080}, 300},
      {{-1920, 0, 1920, 1080}, 300},     // a monitor left of the primary
      {{-3840, -200, 1280, 1024}, 800},  // two of them
  };
  for (const auto& c : cases) {
    const int left = HiddenParkLeft(c.screen, c.width);
    EXPECT_LE(left + c.width, c.screen.left) << c.screen.left;
  }
}

TEST(WinFuncsTexts, SignerMustBeOurPublisher) {
  const std::wstring thumb = L"0123456789ABCDEF0123456789ABCDEF01234567";
  const struct {
    const wchar_t* subject;
    const wchar_t* publisher;
    bool trusted;
  } cases[] = {
      {L"Velmora Tools", kDefaultTrustedPublisher, true},
      {L"velmora tools", L"Velmora Tools", true},
      {L"Someone Else Ltd", L"Velmora Tools", false},
      {L"Velmora Tools Evil", L"Velmora Tools", false},
      {L"Someone Else Ltd", L"0123456789abcdef0123456789abcdef01234567", true},  // by thumbprint
      {L"Someone Else Ltd", L"01 23 45 67 89 AB CD EF 01 23 45 67 89 AB CD EF 01 23 45 67", true},
      {L"Someone Else Ltd", L"0123456789ABCDEF0123456789ABCDEF01234568", false},
      {L"Velmora Tools", L"", false},  // an empty setting trusts nobody
  };
  for (const auto& c : cases)
    EXPECT_EQ(SignerMatchesPublisher(c.subject, thumb, c.publisher), c.trusted) << c.subject << " " << c.publisher;
  EXPECT_EQ(GetTrustedPublisher(), kDefaultTrustedPublisher);
}

TEST(WinFuncsTexts, HexOfInt32) {
  EXPECT_EQ(Int32ToHex(0x00012345), "45230100");
  EXPECT_EQ(Int32ToHex(-1), "FFFFFFFF");
  EXPECT_EQ(HexToInt32("45230100"), 0x00012345);
  EXPECT_EQ(HexToInt32("ffffff7f"), 0x7FFFFFFF);
  EXPECT_EQ(HexToInt32("FFFFFF7F"), 0x7FFFFFFF);
  for (const char* bad : {"452", "", "452301000", "4523010G"}) EXPECT_EQ(HexToInt32(bad), 0) << bad;
}

TEST(WinFuncsTexts, ExtentsClipboardAndEllipsis) {
  const HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  SIZE one, two;
  ASSERT_TRUE(GetTextExtent("M", font, one));
  ASSERT_TRUE(GetTextExtentW(L"MM", font, two));
  EXPECT_GT(one.cx, 0);
  EXPECT_EQ(two.cx, 2 * one.cx);
  EXPECT_EQ(GetTextWidthWithMargin("M", font), one.cx + ::MulDiv(25, GetScreenDpi(), 96));

  CopyTextToClipboard("Zelquar clipboard");
  ASSERT_TRUE(::OpenClipboard(nullptr));
  const HANDLE data = ::GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(::GlobalLock(data)), "Zelquar clipboard");
  ::GlobalUnlock(data);
  ::CloseClipboard();

  TestWindow window;
  const std::wstring path = L"C:\\Program Files\\Some Vendor\\Some Product\\Deeply\\Nested\\Folder\\file.txt";
  const std::wstring shortened = EllipsizeText(window.hwnd(), path, 10, true);
  EXPECT_LT(shortened.size(), path.size());
  EXPECT_NE(shortened.find(L"..."), std::wstring::npos);
  EXPECT_EQ(shortened.substr(shortened.size() - 8), L"file.txt") << "a path keeps its last part";
  const std::wstring huge(400, L'x');
  EXPECT_LE(EllipsizeText(window.hwnd(), huge, 5, false).size(), 262u) << "long texts are cut to 259 first";
}

TEST(WinFuncsTexts, VersionStringsAndModuleStrings) {
  wchar_t system[MAX_PATH];
  ::GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring kernel = std::wstring(system) + L"\\kernel32.dll";
  const std::wstring version = GetFileVersionString(kernel, L"FileVersion");
  EXPECT_FALSE(version.empty());
  EXPECT_NE(version.front(), L' ');
  EXPECT_NE(version.back(), L' ');
  EXPECT_TRUE(GetFileVersionString(kernel, L"NoSuchValue").empty());
  EXPECT_TRUE(GetFileVersionString(L"C:\\no\\such\\file.dll", L"FileVersion").empty());

  // The first string of user32's table, read both ways.
  const HMODULE user32 = ::GetModuleHandleA("user32.dll");
  std::wstring expected;
  UINT id = 0;
  for (UINT i = 1; i < 4096 && expected.empty(); ++i) {
    wchar_t buffer[256];
    const int n = ::LoadStringW(user32, i, buffer, 256);
    if (n > 2) {
      expected.assign(buffer, n);
      id = i;
    }
  }
  ASSERT_FALSE(expected.empty());
  std::wstring text;
  EXPECT_TRUE(LoadModuleString("user32.dll", id, text, 256));
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(LoadStringFromModule(user32, id, text, 3));
  EXPECT_EQ(text, expected.substr(0, 2)) << "cut to the capacity";
  EXPECT_FALSE(LoadModuleString("zq_no_such_module.dll", id, text, 256));
  EXPECT_TRUE(text.empty());
}

TEST(WinFuncsTexts, UnsignedFilesAreNotTrusted) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_FALSE(VerifyFileSignature(self));
  EXPECT_FALSE(VerifyFileSignature(L"C:\\no\\such\\setup.exe"));
}

TEST(WinFuncsMetrics, CaptionButtonSizes) {
  const auto windows10 = ComputeOSVersionFlags({10, 0, 19045});
  const auto windows8 = ComputeOSVersionFlags({6, 2, 9200});
  const auto windows7 = ComputeOSVersionFlags({6, 1, 7601});
  const auto xp = ComputeOSVersionFlags({5, 1, 2600});
  struct Case {
    const char* what;
    bool themed;
    const wchar_t* file;
    TOSVersionFlags version;
    bool adjust;
    SIZE expected;
  } cases[] = {
      {"Windows 10 adjusted", true, L"aero", windows10, true, {51, 34}},
      {"Windows 10 as is", true, L"aero", windows10, false, {36, 22}},
      {"no theme", false, L"", windows10, true, {36, 22}},
      {"Windows 8 AeroLite", true, L"aerolite", windows8, true, {35, 22}},
      {"Windows 8 Aero", true, L"aero", windows8, true, {36, 22}},
      {"Windows 7", true, L"aero", windows7, true, {36, 22}},
      {"XP Luna: square", true, L"Luna", xp, true, {22, 22}},
      {"XP Aero Style", true, L"Aero Style Theme", xp, true, {36, 22}},
  };
  for (const auto& c : cases) {
    const SIZE s = CaptionButtonSizeFor(36, 22, c.themed, c.file, c.version, c.adjust);
    EXPECT_EQ(s.cx, c.expected.cx) << c.what;
    EXPECT_EQ(s.cy, c.expected.cy) << c.what;
  }
  SIZE size, inner, small;
  GetSystemCaptionButtonSize(false, size);
  GetSystemCaptionButtonInnerSize(false, inner);
  GetSmallCaptionButtonSize(small);
  EXPECT_GT(size.cx, 0);
  EXPECT_EQ(inner.cx, size.cx - 4);
  EXPECT_EQ(inner.cy, size.cy - 4);
  EXPECT_EQ(small.cx, ::GetSystemMetrics(SM_CXSMSIZE) - 4);
  EXPECT_EQ(GetScreenDpi(), 96);
  EXPECT_EQ(GetMonitorDpi(::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), 0), 96);
}

TEST(WinFuncsMetrics, MdiChildStyles) {
  EXPECT_TRUE(IsMdiChildStyle(0, WS_EX_MDICHILD));
  EXPECT_TRUE(IsMdiChildStyle(WS_CHILD | WS_CAPTION, 0));
  EXPECT_FALSE(IsMdiChildStyle(WS_CHILD | WS_BORDER, 0)) << "both caption bits are needed";
  EXPECT_FALSE(IsMdiChildStyle(WS_CHILD | WS_CAPTION | WS_POPUP, 0));
  EXPECT_FALSE(IsMdiChildStyle(WS_OVERLAPPEDWINDOW, 0));
}

TEST(WinFuncsProcesses, PriorityAndAffinityOfOwnWindow) {
  TestWindow window;
  const HWND w = window.hwnd();
  const DWORD original = ::GetPriorityClass(::GetCurrentProcess());
  EXPECT_EQ(GetWindowProcessPriority(w), original);
  EXPECT_TRUE(SetWindowProcessPriority(w, BELOW_NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(GetWindowProcessPriority(w), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));
  EXPECT_TRUE(SetWindowProcessPriority(w, original));
  DWORD_PTR processMask = 0, systemMask = 0;
  EXPECT_TRUE(GetWindowProcessAffinity(w, processMask, systemMask));
  EXPECT_NE(processMask, 0u);
  EXPECT_TRUE(SetWindowProcessAffinity(w, processMask));

  EXPECT_EQ(GetWindowProcessPriority(nullptr), 0u);
  EXPECT_FALSE(SetWindowProcessPriority(nullptr, NORMAL_PRIORITY_CLASS));
  EXPECT_FALSE(SetWindowProcessPriority(w, 0));
  EXPECT_FALSE(SetWindowProcessAffinity(w, 0));
  EXPECT_FALSE(GetWindowProcessAffinity(nullptr, processMask, systemMask));
  EXPECT_FALSE(OpenWindowProcess(nullptr, PROCESS_QUERY_INFORMATION));
}

TEST(WinFuncsPlacement, OffsetWindowsMovesAndResizes) {
  TestWindow parent(Popup({50, 50, 650, 550}));
  TestWindow::Options childOptions;
  childOptions.className = "ZqTestChild";
  childOptions.style = WS_CHILD | WS_VISIBLE;
  childOptions.parentOrOwner = parent.hwnd();
  childOptions.rect = {20, 30, 220, 130};
  TestWindow child(childOptions);
  OffsetWindows(parent.hwnd(), {child.hwnd(), parent.hwnd()}, {10, 0, -10, 0}, true);
  RECT r = WindowRect(child.hwnd());
  ::MapWindowPoints(nullptr, parent.hwnd(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, 190);
  const RECT p = WindowRect(parent.hwnd());
  EXPECT_EQ(p.left, 60);
  EXPECT_EQ(p.right - p.left, 590);
}

TEST(WinFuncsPlacement, CenteringStaysInsideTheWorkArea) {
  RECT work;
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  TestWindow reference(Popup({100, 100, 700, 500}));
  TestWindow window(Popup({0, 0, 200, 100}));
  CenterWindowInParent(window.hwnd(), 0, reference.hwnd());
  RECT r = WindowRect(window.hwnd());
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 250);
  CenterWindowInParent(window.hwnd(), 400, reference.hwnd());
  r = WindowRect(window.hwnd());
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.left, 200);

  // Larger than the work area: its size stays, its left and top meet the work area's.
  const int w = (work.right - work.left) + 300, h = (work.bottom - work.top) + 200;
  TestWindow::Options bigOptions = Popup({0, 0, w, h});
  bigOptions.style = WS_POPUP;  // a sizing frame would limit it to the screen
  TestWindow big(bigOptions);
  ::SetWindowPos(big.hwnd(), nullptr, 10, 10, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindowInParent(big.hwnd(), 0, nullptr);
  r = WindowRect(big.hwnd());
  EXPECT_EQ(r.left, work.left);
  EXPECT_EQ(r.top, work.top);
  EXPECT_EQ(r.right - r.left, w);
  EXPECT_EQ(r.bottom - r.top, h);
}

TEST(WinFuncsPlacement, ForegroundAndWaiting) {
  TestWindow first(Popup({100, 100, 300, 300}));
  TestWindow second(Popup({150, 150, 350, 350}));
  ::SetForegroundWindow(first.hwnd());
  ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == first.hwnd(); }));
  EXPECT_EQ(ForceForegroundWindow(second.hwnd(), true), first.hwnd());
  EXPECT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == second.hwnd(); }));
  EXPECT_EQ(ForceForegroundWindow(second.hwnd(), true), second.hwnd()) << "already there: nothing happens";
  EXPECT_FALSE(IsWindowHung(second.hwnd()));
  EXPECT_FALSE(IsWindowHung(nullptr));

  TUniqueHandle event(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  EXPECT_FALSE(WaitForHandle(event.get(), 10));
  ::SetEvent(event.get());
  EXPECT_TRUE(WaitForHandle(event.get(), 10));
}

TEST(WinFuncsPlacement, GradientFill) {
  const HDC screen = ::GetDC(nullptr);
  const HDC dc = ::CreateCompatibleDC(screen);
  TUniqueGdiObject bitmap(::CreateCompatibleBitmap(screen, 4, 100));
  ::ReleaseDC(nullptr, screen);
  const HGDIOBJ old = ::SelectObject(dc, bitmap.get());
  const RECT rect{0, 0, 4, 100};
  FillGradientRect(dc, rect, 0, 255);
  EXPECT_LE(GetRValue(::GetPixel(dc, 1, 0)), 8);
  EXPECT_GE(GetRValue(::GetPixel(dc, 1, 99)), 245);
  const int middle = GetRValue(::GetPixel(dc, 1, 50));
  EXPECT_GT(middle, 100);
  EXPECT_LT(middle, 160);
  FillGradientRect(dc, rect, 77, 77);
  EXPECT_EQ(::GetPixel(dc, 2, 70), RGB(77, 77, 77));
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
}

TEST(WinFuncsPlacement, VisibleRectWithoutCompositionIsTheWindowRect) {
  TestWindow window(Popup({100, 110, 400, 310}));
  RECT visible;
  GetWindowVisibleRect(window.hwnd(), visible);
  const RECT r = WindowRect(window.hwnd());
  EXPECT_TRUE(::EqualRect(&visible, &r));
  RECT adjusted = r;
  AdjustRectForFrameBounds(window.hwnd(), adjusted, 1);
  EXPECT_TRUE(::EqualRect(&adjusted, &r));
}

TEST(TrayIcon, RecordsCutTheirTexts) {
  const std::wstring tip(100, L't');
  const NOTIFYICONDATAW add = MakeTrayIconData(nullptr, 7, nullptr, WM_APP + 1, tip);
  EXPECT_EQ(add.cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V1_SIZE));
  EXPECT_EQ(add.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(std::wstring(add.szTip), std::wstring(63, L't'));
  EXPECT_EQ(std::wstring(MakeTrayIconData(nullptr, 7, nullptr, 0, L"short").szTip), L"short");

  const NOTIFYICONDATAW balloon =
      MakeTrayBalloonData(nullptr, 7, std::wstring(300, L'x'), std::wstring(80, L'y'), 5000);
  EXPECT_EQ(balloon.cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V2_SIZE));
  EXPECT_EQ(balloon.uFlags, static_cast<UINT>(NIF_INFO));
  EXPECT_EQ(std::wstring(balloon.szInfo).size(), 255u);
  EXPECT_EQ(std::wstring(balloon.szInfoTitle).size(), 63u);
  EXPECT_EQ(balloon.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
  EXPECT_EQ(balloon.uTimeout, 5000u);

  wchar_t buffer[4] = {L'a', L'b', L'c', L'd'};
  StrLCopyW(L"xyz123", buffer, 7, 4);
  EXPECT_EQ(std::wstring(buffer), L"xyz");
  StrLCopyW(L"q", buffer, 2, 4);
  EXPECT_EQ(std::wstring(buffer), L"q");
}

TEST(TrayIcon, AddedAndRemoved) {
  TestWindow window;
  TUniqueIcon icon(::CopyIcon(::LoadIconA(nullptr, IDI_APPLICATION)));
  ASSERT_TRUE(AddTrayIcon(window.hwnd(), 1, icon.get(), WM_APP + 1, std::wstring(100, L'Z')));
  EXPECT_TRUE(ShowTrayBalloon(window.hwnd(), 1, L"Zelquar runs", L"Zelquar", 3000));
  EXPECT_TRUE(DeleteTrayIcon(window.hwnd(), 1));
  EXPECT_FALSE(DeleteTrayIcon(window.hwnd(), 1)) << "already gone";
  EXPECT_FALSE(ShowTrayBalloon(window.hwnd(), 1, L"gone", L"gone", 1000));
}
