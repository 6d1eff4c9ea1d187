// The default rule on windows of another process, through the whole road: the real center with its
// built-in data, the 64-bit host, the hook library in a target program, and real keyboard and mouse
// input. Every hot key the center takes from the system runs its action on the window in front; a
// resize keeps its size while snapping is on; the window menu names its keys and applies what it
// shows; a rule's own icon reaches the window as an icon of its own process.
//
// Known differences under Wine (recorded here, checked on Windows by the same code):
// - The virtual desktop has one monitor: the keys that move a window to another monitor, stretch it
//   over several or pick one have nowhere to go. Their rows check that the center holds the key.
// - The target runs as Windows 7 (no composition reported), so that frames have no invisible
//   margins and the edges of a placed window are its visible edges.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "center/res/QuickSettingsIds.h"
#include "center/uApplicationRoutines.h"
#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uExposeSwitcherWindow.h"
#include "objectmodel/uMessengerProtocol.h"
#include "support/Handles.h"
#include "support/SharedIdentifiers.h"
#include "tests/config/GoldenImage.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/hook/RealInput.h"
#include "tests/hook/RuleXmlBuilder.h"
#include "tests/hook/WholeRoad.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/TestProgram.h"
#include "tests/testlib/WinTest.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace std::chrono_literals;
using zqtest::ChildProcess;
using zqtest::PumpUntil;
using zqtest::TempFolder;
using zqtest::TProgram;
using zqtest::WriteNumber;
using zqtest::WriteString;

constexpr char kTargetClass[] = "ZqHotKeyTarget";
constexpr char kIconRuleClass[] = "ZqHotKeyIconTarget";
constexpr RECT kBase{200, 150, 700, 500};  // 500 x 350

// Questions to the target about what only its own process can see.
enum : UINT {
  kAskFront = WM_APP + 1,  // brings itself to the front
  kAskMenuText,            // lParam: atom of a text; answers an atom of the open menu item that contains it
  kAskMenuPoint,           // lParam: atom of a text; answers the item's centre (MAKELONG), 0 when none
  kAskIconPixel,           // wParam ICON_SMALL or ICON_BIG: the centre pixel of the window's icon
                           // (0x00RRGGBB, drawn over magenta) or -1 without an icon
  kAskMark,                // posted: keeps lParam in the window's "ZqMark" property (every post
                           // before it was served by then)
};

// The window-menu items found by their text: every item of every open menu of this process.
struct TMenuSearch {
  std::string Needle;
  HMENU Menu = nullptr;
  int Index = -1;
  std::string Text;
};

BOOL CALLBACK SearchMenuWindow(HWND wnd, LPARAM param) {
  auto& s = *reinterpret_cast<TMenuSearch*>(param);
  char cls[16] = {};
  DWORD pid = 0;
  ::GetWindowThreadProcessId(wnd, &pid);
  if (pid != ::GetCurrentProcessId() || !::IsWindowVisible(wnd) || !::GetClassNameA(wnd, cls, sizeof cls) ||
      std::string(cls) != "#32768")
    return TRUE;
  const auto menu = reinterpret_cast<HMENU>(::SendMessageW(wnd, MN_GETHMENU, 0, 0));
  for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i) {
    char text[256] = {};
    ::GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    if (std::string(text).find(s.Needle) == std::string::npos) continue;
    s.Menu = menu;
    s.Index = i;
    s.Text = text;
    return FALSE;
  }
  return TRUE;
}

TMenuSearch FindMenuItem(LPARAM atom) {
  char needle[256] = {};
  TMenuSearch s;
  if (::GlobalGetAtomNameA(static_cast<ATOM>(atom), needle, sizeof needle) == 0) return s;
  s.Needle = needle;
  ::EnumWindows(SearchMenuWindow, reinterpret_cast<LPARAM>(&s));
  return s;
}

LRESULT IconPixel(HWND wnd, WPARAM which) {
  const auto icon = reinterpret_cast<HICON>(::SendMessageW(wnd, WM_GETICON, which, 0));
  ICONINFO info{};
  // An icon of another process is no icon here: GetIconInfo fails on it.
  if (!icon || !::GetIconInfo(icon, &info)) return -1;
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  constexpr int kSide = 16;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kSide, -kSide, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  HBRUSH magenta = ::CreateSolidBrush(RGB(255, 0, 255));
  RECT all{0, 0, kSide, kSide};
  ::FillRect(dc, &all, magenta);
  ::DeleteObject(magenta);
  ::DrawIconEx(dc, 0, 0, icon, kSide, kSide, 0, nullptr, DI_NORMAL);
  ::GdiFlush();
  const LRESULT pixel = static_cast<const uint32_t*>(bits)[kSide * (kSide / 2) + kSide / 2] & 0xFFFFFF;
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::DeleteObject(bitmap);
  return pixel;
}

LRESULT CALLBACK TargetProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kAskFront:
      ::ShowWindow(wnd, SW_SHOW);
      ::SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      ::SetForegroundWindow(wnd);
      return 1;
    case kAskMenuText: {
      const TMenuSearch s = FindMenuItem(lParam);
      return s.Menu ? ::GlobalAddAtomA(s.Text.c_str()) : 0;
    }
    case kAskMenuPoint: {
      const TMenuSearch s = FindMenuItem(lParam);
      RECT r{};
      if (!s.Menu || !::GetMenuItemRect(nullptr, s.Menu, static_cast<UINT>(s.Index), &r)) return 0;
      return MAKELONG((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    case kAskIconPixel:
      return IconPixel(wnd, wParam);
    case kAskMark:
      ::SetPropA(wnd, "ZqMark", reinterpret_cast<HANDLE>(lParam));
      return 1;
    default:
      return ::DefWindowProcA(wnd, msg, wParam, lParam);
  }
}

// The target: count windows of the class given, one above the other at the same place, captions
// "Target 0", "Target 1", ...
ZQ_TEST_CHILD(HotKeyTargets) {
  if (args.size() < 2) return 2;
  const std::string& className = args[0];
  const int count = std::atoi(args[1].c_str());
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = TargetProc;
  wc.hInstance = instance;
  wc.lpszClassName = className.c_str();
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  ::RegisterClassA(&wc);
  std::vector<HWND> windows;
  for (int i = 0; i < count; ++i) {
    const std::string caption = "Target " + std::to_string(i);
    HWND wnd = ::CreateWindowExA(0, className.c_str(), caption.c_str(), WS_OVERLAPPEDWINDOW, kBase.left,
                                 kBase.top, kBase.right - kBase.left, kBase.bottom - kBase.top, nullptr,
                                 nullptr, instance, nullptr);
    if (!wnd) return 1;
    ::ShowWindow(wnd, SW_SHOWNORMAL);
    windows.push_back(wnd);
  }
  return zqtest::RunWhileAnyWindow(windows);
}

// ---- the test side ----

struct TTargetWindows {
  DWORD Pid;
  std::string ClassName;
  std::vector<HWND> Found;
};

BOOL CALLBACK AddTargetWindow(HWND wnd, LPARAM param) {
  auto& t = *reinterpret_cast<TTargetWindows*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(wnd, &pid);
  char cls[64] = {}, caption[64] = {};
  ::GetClassNameA(wnd, cls, sizeof cls);
  if (pid != t.Pid || t.ClassName != cls) return TRUE;
  ::GetWindowTextA(wnd, caption, sizeof caption);
  const int index = std::atoi(caption + 7);  // "Target N"
  if (index >= 0 && index < static_cast<int>(t.Found.size())) t.Found[static_cast<size_t>(index)] = wnd;
  return TRUE;
}

// The target's windows by index, once all are there.
std::vector<HWND> TargetWindows(DWORD pid, const char* className, size_t count) {
  TTargetWindows t{pid, className, std::vector<HWND>(count)};
  PumpUntil(
      [&] {
        ::EnumWindows(AddTargetWindow, reinterpret_cast<LPARAM>(&t));
        for (HWND w : t.Found)
          if (!w || !::IsWindowVisible(w)) return false;
        return true;
      },
      20000ms);
  return t.Found;
}

bool BringToFront(HWND wnd) {
  return PumpUntil(
      [&] {
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(wnd, kAskFront, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer);
        return ::GetForegroundWindow() == wnd;
      },
      10000ms);
}

// A key with its modifiers pressed and released as the user does.
void PressKeys(const std::vector<WORD>& keys) {
  for (WORD vk : keys) zqtest::SendKey(vk, false);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) zqtest::SendKey(*it, true);
}

// A key pressed once, as a hand presses it: through the X display once the window visibly has the
// keyboard. A modifier pressed inside Wine is lost when the display's focus change arrives between
// it and the key (the key then comes alone and runs nothing).
bool PressOnce(HWND wnd, const wchar_t* keys) {
  return BringToFront(wnd) && WaitForKeyboard(wnd) && zqtest::x::Key(keys);
}

RECT RectOf(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return r;
}

RECT WorkAreaOf(HWND wnd) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(::MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

bool Near(LONG a, LONG b) {
  return a - b <= 3 && b - a <= 3;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Whether the center holds the key: the system refuses it to anyone else.
bool HeldBySomeone(UINT modifiers, UINT vk) {
  const int id = 0x3FFF;
  if (::RegisterHotKey(nullptr, id, modifiers, vk)) {
    ::UnregisterHotKey(nullptr, id);
    return false;
  }
  return ::GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED;
}

HWND VisibleDialogOf(DWORD pid) {
  struct TFind {
    DWORD Pid;
    HWND Found;
  } find{pid, nullptr};
  ::EnumWindows(
      [](HWND wnd, LPARAM param) -> BOOL {
        auto& f = *reinterpret_cast<TFind*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(wnd, &owner);
        char cls[16] = {};
        ::GetClassNameA(wnd, cls, sizeof cls);
        if (owner != f.Pid || !::IsWindowVisible(wnd) || std::string(cls) != "#32770") return TRUE;
        f.Found = wnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.Found;
}

// The snap preview of the target: its shown layered tool window (the one a drag into a snap zone
// shows over the place the window will take).
HWND SnapPreviewOf(DWORD pid) {
  struct TFind {
    DWORD Pid;
    HWND Found;
  } find{pid, nullptr};
  ::EnumWindows(
      [](HWND wnd, LPARAM param) -> BOOL {
        auto& f = *reinterpret_cast<TFind*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(wnd, &owner);
        constexpr LONG_PTR kPreview = WS_EX_LAYERED | WS_EX_TOOLWINDOW;
        if (owner != f.Pid || !::IsWindowVisible(wnd) || (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & kPreview) != kPreview)
          return TRUE;
        f.Found = wnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.Found;
}

class HotKeyChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSharedIdentifiers();
    WriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FConfig.Path().string());
    WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
    // The library from the shared program folder of every whole-road test of the session.
    WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder", 1);
    const std::string self = zqtest::ThisProgramPath();
    WriteString(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\" + self.substr(self.find_last_of('\\') + 1),
                "Version", "win7");
  }
  std::string Log() { return FConfig.Read("CenterEvents.log"); }

  // The targets of the class up and served, then the center started until each has its extender.
  std::vector<HWND> StartOver(ChildProcess& target, const char* className, size_t count) {
    std::vector<HWND> windows = TargetWindows(target.pid(), className, count);
    for (HWND w : windows)
      if (!w) {
        ADD_FAILURE() << "the target's windows did not all show";
        return {};
      }
    FCenter.emplace(FProgram.File("ZelquarCenter.exe"));
    if (!FCenter->Started()) {
      ADD_FAILURE() << "the center did not start: error " << FCenter->StartError();
      return {};
    }
    if (!PumpUntil([] { return IsCenterRunning(); }, 60000ms)) {
      ADD_FAILURE() << "the center never ran";
      return {};
    }
    if (!zqtest::WaitForExtenders(windows)) {
      ADD_FAILURE() << "no extender on every window";
      return {};
    }
    return windows;
  }
  void TearDown() override {
    if (FCenter) FCenter->Kill();
  }

  zqtest::ChainProgramFolder FProgram;
  TempFolder FConfig{"zq_hotkeychain_conf_"};
  std::optional<TProgram> FCenter;
};

// ---- every default hot key

struct TKeyCase {
  const char* Option;      // the hot-key option of the built-in data
  std::vector<WORD> Keys;  // its default key, modifiers first
  bool NeedsMonitors;      // has an effect only with a second monitor
  std::function<bool(HWND wnd, const RECT& work, HWND helper)> Done;
};

// The rectangle with the given sides of the work area taken over (left, top, right, bottom).
std::function<bool(HWND, const RECT&, HWND)> Stretched(bool left, bool top, bool right, bool bottom) {
  return [=](HWND wnd, const RECT& work, HWND) {
    const RECT r = RectOf(wnd);
    return Near(r.left, left ? work.left : kBase.left) && Near(r.top, top ? work.top : kBase.top) &&
           Near(r.right, right ? work.right : kBase.right) &&
           Near(r.bottom, bottom ? work.bottom : kBase.bottom);
  };
}

// Aligned by code: columns left, centre, right; rows top, middle, bottom; the size kept.
std::function<bool(HWND, const RECT&, HWND)> Aligned(int code) {
  return [=](HWND wnd, const RECT& work, HWND) {
    const RECT r = RectOf(wnd);
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    if (w != kBase.right - kBase.left || h != kBase.bottom - kBase.top) return false;
    const LONG x[] = {work.left, (work.left + work.right - w) / 2, work.right - w};
    const LONG y[] = {work.top, (work.top + work.bottom - h) / 2, work.bottom - h};
    return Near(r.left, x[code % 3]) && Near(r.top, y[code / 3]);
  };
}

bool BelowHelper(HWND wnd, HWND helper) {
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (w == helper) return true;
    if (w == wnd) return false;
  }
  return false;
}

std::vector<TKeyCase> DefaultKeyCases() {
  const WORD win = VK_LWIN, ctrl = VK_CONTROL, shift = VK_SHIFT;
  std::vector<TKeyCase> cases = {
      {"SendMaximizeMessage",
       {win, VK_UP},
       false,
       [](HWND w, const RECT&, HWND) { return ::IsZoomed(w) != FALSE; }},
      {"SendMinimizeMessage",
       {win, VK_DOWN},
       false,
       [](HWND w, const RECT&, HWND) { return ::IsIconic(w) != FALSE; }},
      {"AltMinimize",
       {win, VK_OEM_PERIOD},
       false,
       [](HWND w, const RECT&, HWND) { return !::IsWindowVisible(w); }},
      {"WindowRollup",
       {win, VK_OEM_COMMA},
       false,
       [](HWND w, const RECT&, HWND) { return zqtest::WindowHeight(w) < (kBase.bottom - kBase.top) / 2; }},
      {"StayOnTop", {win, 'S'}, false, [](HWND w, const RECT&, HWND) { return zqtest::IsTopmost(w); }},
      {"SendToBottom",
       {win, 'O'},
       false,
       [](HWND w, const RECT&, HWND helper) { return BelowHelper(w, helper); }},
      {"TransparentWindow",
       {win, 'Y'},
       false,
       [](HWND w, const RECT&, HWND) { return (::GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }},
      // The window menu's align entry lends its alignment: the top-left corner.
      {"AlignWindow", {win, 'A'}, false, Aligned(0)},
      {"ResizeWindow",
       {win, 'Z'},
       false,
       [](HWND w, const RECT&, HWND) {
         const RECT r = RectOf(w);
         return r.right - r.left == 640 && r.bottom - r.top == 480;
       }},
      {"GhostWindow",
       {win, 'G'},
       false,
       [](HWND w, const RECT&, HWND) {
         return (::GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0;
       }},
      {"SnapToLeft",
       {win, VK_LEFT},
       false,
       [](HWND w, const RECT& work, HWND) {
         const RECT r = RectOf(w);
         return Near(r.left, work.left) && Near(r.top, work.top) && Near(r.bottom, work.bottom) &&
                Near(r.right, (work.left + work.right) / 2);
       }},
      {"SnapToRight",
       {win, VK_RIGHT},
       false,
       [](HWND w, const RECT& work, HWND) {
         const RECT r = RectOf(w);
         return Near(r.right, work.right) && Near(r.top, work.top) && Near(r.bottom, work.bottom) &&
                Near(r.left, (work.left + work.right) / 2);
       }},
      // A center command on the window in front: its quick settings.
      {"QuickSettings", {win, 'Q'}, false, nullptr},
      {"MoveToMonitor",
       {win, VK_OEM_2},
       true,
       [](HWND w, const RECT& work, HWND) {
         const RECT now = WorkAreaOf(w);
         return !::EqualRect(&work, &now);
       }},
      {"MoveToPrevMonitor",
       {win, shift, VK_OEM_2},
       true,
       [](HWND w, const RECT& work, HWND) {
         const RECT now = WorkAreaOf(w);
         return !::EqualRect(&work, &now);
       }},
      {"MaximizeToDesktop",
       {win, VK_MULTIPLY},
       true,
       [](HWND w, const RECT& work, HWND) {
         return RectOf(w).right - RectOf(w).left > work.right - work.left;
       }},
      // The two pickers: a window of the target's own comes up over the desktop.
      {"ShowMaximizeToDesktopUI", {win, ctrl, VK_MULTIPLY}, true, nullptr},
      {"ShowMoveToMonitorUI", {win, ctrl, VK_OEM_2}, true, nullptr},
  };
  // The keypad aligns by its layout: 7 8 9 the top row, 1 2 3 the bottom one.
  const WORD pad[9] = {VK_NUMPAD7, VK_NUMPAD8, VK_NUMPAD9, VK_NUMPAD4, VK_NUMPAD5,
                       VK_NUMPAD6, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3};
  static const std::string alignNames[9] = {"AlignWindow_0", "AlignWindow_1", "AlignWindow_2",
                                            "AlignWindow_3", "AlignWindow_4", "AlignWindow_5",
                                            "AlignWindow_6", "AlignWindow_7", "AlignWindow_8"};
  for (int code = 0; code < 9; ++code)
    cases.push_back({alignNames[code].c_str(), {win, pad[code]}, false, Aligned(code)});
  const struct {
    const char* Option;
    WORD Key;
    bool Left, Top, Right, Bottom;
  } stretch[] = {
      {"StretchWindow_TopLeft", VK_NUMPAD7, true, true, false, false},
      {"StretchWindow_Top", VK_NUMPAD8, false, true, false, false},
      {"StretchWindow_TopRight", VK_NUMPAD9, false, true, true, false},
      {"StretchWindow_Left", VK_NUMPAD4, true, false, false, false},
      {"StretchWindow_Right", VK_NUMPAD6, false, false, true, false},
      {"StretchWindow_BottomLeft", VK_NUMPAD1, true, false, false, true},
      {"StretchWindow_Bottom", VK_NUMPAD2, false, false, false, true},
      {"StretchWindow_BottomRight", VK_NUMPAD3, false, false, true, true},
  };
  for (const auto& s : stretch)
    cases.push_back({s.Option, {win, ctrl, s.Key}, false, Stretched(s.Left, s.Top, s.Right, s.Bottom)});
  return cases;
}

UINT ModifierFlags(const std::vector<WORD>& keys) {
  UINT flags = 0;
  for (WORD vk : keys) {
    if (vk == VK_LWIN) flags |= MOD_WIN;
    if (vk == VK_CONTROL) flags |= MOD_CONTROL;
    if (vk == VK_SHIFT) flags |= MOD_SHIFT;
  }
  return flags;
}

HWND NewVisibleWindowOf(DWORD pid, const std::vector<HWND>& known) {
  struct TFind {
    DWORD Pid;
    const std::vector<HWND>* Known;
    HWND Found;
  } find{pid, &known, nullptr};
  ::EnumWindows(
      [](HWND wnd, LPARAM param) -> BOOL {
        auto& f = *reinterpret_cast<TFind*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(wnd, &owner);
        if (owner != f.Pid || !::IsWindowVisible(wnd)) return TRUE;
        for (HWND k : *f.Known)
          if (k == wnd) return TRUE;
        f.Found = wnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.Found;
}

TEST_F(HotKeyChainTest, EveryDefaultKeyRunsItsActionOnTheWindowInFront) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  // No rules of our own: the default rule serves every window.
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({}));
  const std::vector<TKeyCase> cases = DefaultKeyCases();
  ChildProcess target("HotKeyTargets", {kTargetClass, std::to_string(cases.size())});
  zqtest::TestWindow::Options helperOptions;
  helperOptions.className = "ZqHotKeyHelper";
  helperOptions.rect = RECT{1000, 800, 1150, 900};
  zqtest::TestWindow helper(helperOptions);
  const std::vector<HWND> windows = StartOver(target, kTargetClass, cases.size());
  ASSERT_EQ(windows.size(), cases.size()) << Log();
  const bool oneMonitor = ::GetSystemMetrics(SM_CMONITORS) < 2;

  for (size_t i = 0; i < cases.size(); ++i) {
    const TKeyCase& c = cases[i];
    const HWND wnd = windows[i];
    SCOPED_TRACE(c.Option);
    if (c.NeedsMonitors && oneMonitor) {
      EXPECT_TRUE(HeldBySomeone(ModifierFlags(c.Keys), c.Keys.back())) << "the center does not hold the key";
      continue;
    }
    ASSERT_TRUE(BringToFront(wnd)) << "the window does not come to the front";
    const RECT work = WorkAreaOf(wnd);
    std::vector<HWND> known;
    if (!c.Done) {
      // The dialogs and pickers are new windows: those there before do not count.
      ::EnumWindows(
          [](HWND w, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&known));
    }
    const RECT before = RectOf(wnd);
    const LONG_PTR exStyle = ::GetWindowLongPtrW(wnd, GWL_EXSTYLE);
    PressKeys(c.Keys);
    if (c.Done) {
      // Under load Wine now and then drops an injected key: a window that shows no change at all
      // gets the key once more (a slow action shows its change before that, and is not run twice).
      const auto unchanged = [&] {
        const RECT now = RectOf(wnd);
        return ::EqualRect(&now, &before) && ::GetWindowLongPtrW(wnd, GWL_EXSTYLE) == exStyle &&
               ::IsWindowVisible(wnd) && !::IsIconic(wnd) && !::IsZoomed(wnd) &&
               !BelowHelper(wnd, helper.hwnd());
      };
      if (!PumpUntil([&] { return c.Done(wnd, work, helper.hwnd()); }, 5000ms) && unchanged() &&
          BringToFront(wnd))
        PressKeys(c.Keys);
      EXPECT_TRUE(PumpUntil([&] { return c.Done(wnd, work, helper.hwnd()); }, 10000ms))
          << "the key did nothing: " << Text(RectOf(wnd));
    } else if (std::string(c.Option) == "QuickSettings") {
      EXPECT_TRUE(PumpUntil([&] { return VisibleDialogOf(FCenter->Pid()) != nullptr; }, 15000ms))
          << "no quick settings";
      // Closed before the next row: a dialog that came late would take the front from it.
      EXPECT_TRUE(PumpUntil(
          [&] {
            const HWND dialog = VisibleDialogOf(FCenter->Pid());
            if (dialog) ::PostMessageW(dialog, WM_CLOSE, 0, 0);
            return dialog == nullptr;
          },
          10000ms));
    } else {
      HWND picker = nullptr;
      EXPECT_TRUE(
          PumpUntil([&] { return (picker = NewVisibleWindowOf(target.pid(), known)) != nullptr; }, 10000ms))
          << "no picker";
      zqtest::SendKey(VK_ESCAPE, false);
      zqtest::SendKey(VK_ESCAPE, true);
    }
    // Out of the way of the next rows.
    ::PostMessageW(wnd, WM_CLOSE, 0, 0);
    PumpUntil([&] { return !::IsWindow(wnd); }, 5000ms);
  }
}

// ---- a resize while snapping is on

TEST_F(HotKeyChainTest, AResizeKeepsItsSizeWhileSnappingIsOn) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({}));
  ChildProcess target("HotKeyTargets", {kTargetClass, "1"});
  const std::vector<HWND> windows = StartOver(target, kTargetClass, 1);
  ASSERT_EQ(windows.size(), 1u) << Log();
  const HWND wnd = windows[0];
  // The action brackets its change as a move-size loop; snapping (on in the default rule) must not
  // take that for a cancelled drag and put the old size back.
  ASSERT_TRUE(PressOnce(wnd, L"super+z"));
  const auto sized = [&](LONG w, LONG h) {
    const RECT r = RectOf(wnd);
    return r.right - r.left == w && r.bottom - r.top == h;
  };
  EXPECT_TRUE(PumpUntil([&] { return sized(640, 480); }, 5000ms)) << Text(RectOf(wnd)) << "\n" << Log();
  // Given time to undo it, it stays.
  EXPECT_FALSE(PumpUntil([&] { return !sized(640, 480); }, 1000ms)) << Text(RectOf(wnd));
  EXPECT_EQ(Log().find("CANCELLED"), std::string::npos) << Log();
  // The same key again gives the size back, through the same bracket.
  ASSERT_TRUE(PressOnce(wnd, L"super+z"));
  EXPECT_TRUE(PumpUntil([&] { return sized(kBase.right - kBase.left, kBase.bottom - kBase.top); }, 5000ms))
      << Text(RectOf(wnd));
  EXPECT_EQ(Log().find("CANCELLED"), std::string::npos) << Log();
}

// ---- the window menu

std::string AskMenuText(HWND wnd, UINT question, const std::string& needle, DWORD_PTR& answer) {
  const ATOM atom = ::GlobalAddAtomA(needle.c_str());
  answer = 0;
  ::SendMessageTimeoutW(wnd, question, 0, atom, SMTO_ABORTIFHUNG, 5000, &answer);
  ::GlobalDeleteAtom(atom);
  if (question != kAskMenuText || !answer) return {};
  char text[256] = {};
  ::GlobalGetAtomNameA(static_cast<ATOM>(answer), text, sizeof text);
  ::GlobalDeleteAtom(static_cast<ATOM>(answer));
  return text;
}

std::string MenuItemText(HWND wnd, const std::string& needle) {
  DWORD_PTR answer = 0;
  return AskMenuText(wnd, kAskMenuText, needle, answer);
}

std::optional<POINT> MenuItemPoint(HWND wnd, const std::string& needle) {
  DWORD_PTR answer = 0;
  AskMenuText(wnd, kAskMenuPoint, needle, answer);
  if (!answer) return std::nullopt;
  return POINT{static_cast<SHORT>(LOWORD(answer)), static_cast<SHORT>(HIWORD(answer))};
}

void OpenWindowMenu(HWND wnd) {
  ASSERT_TRUE(PressOnce(wnd, L"alt+space"));
  ASSERT_TRUE(PumpUntil([&] { return !MenuItemText(wnd, "Stay always-on-top").empty(); }, 10000ms))
      << "no window menu with the rule's items";
}

TEST_F(HotKeyChainTest, TheWindowMenuNamesItsKeysAndAppliesWhatItShows) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({}));
  ChildProcess target("HotKeyTargets", {kTargetClass, "1"});
  const std::vector<HWND> windows = StartOver(target, kTargetClass, 1);
  ASSERT_EQ(windows.size(), 1u) << Log();
  const HWND wnd = windows[0];

  OpenWindowMenu(wnd);
  // Keys by their names, the keypad's too.
  EXPECT_NE(MenuItemText(wnd, "Stay always-on-top").find("\tWin+S"), std::string::npos)
      << MenuItemText(wnd, "Stay always-on-top");
  const std::string desktop = MenuItemText(wnd, "Maximize over several monitors");
  EXPECT_NE(desktop.find("\tWin+Num *"), std::string::npos) << desktop;
  // The transparency entry shows the level it applies, and applies it.
  const auto submenu = MenuItemPoint(wnd, "Transparency");
  ASSERT_TRUE(submenu);
  ASSERT_TRUE(zqtest::ClickAt(*submenu));
  std::optional<POINT> apply;
  ASSERT_TRUE(
      PumpUntil([&] { return (apply = MenuItemPoint(wnd, "Apply transparency")).has_value(); }, 5000ms));
  const std::string transparency = MenuItemText(wnd, "Apply transparency");
  EXPECT_NE(transparency.find("(25%)"), std::string::npos) << transparency;
  ASSERT_TRUE(zqtest::ClickAt(*apply));
  EXPECT_TRUE(PumpUntil([&] { return (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }, 5000ms))
      << "the transparency item did nothing";

  // The custom-size dialog is the library's own window: no rule serves it.
  OpenWindowMenu(wnd);
  const auto resize = MenuItemPoint(wnd, "Resize");
  ASSERT_TRUE(resize);
  ASSERT_TRUE(zqtest::ClickAt(*resize));
  std::optional<POINT> custom;
  ASSERT_TRUE(PumpUntil([&] { return (custom = MenuItemPoint(wnd, "Custom size")).has_value(); }, 5000ms))
      << "no custom size in the resize menu";
  ASSERT_TRUE(zqtest::ClickAt(*custom));
  HWND dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (dialog = VisibleDialogOf(target.pid())) != nullptr; }, 5000ms))
      << "no custom-size dialog";
  // The window beside it is served: a dialog that stays without an extender as long is not.
  ASSERT_TRUE(zqtest::HasExtender(wnd));
  EXPECT_FALSE(PumpUntil(
      [&] {
        ::PostMessageW(dialog, WM_NULL, 0, 0);
        return zqtest::HasExtender(dialog);
      },
      3000ms))
      << "a rule serves the custom-size dialog";
  ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dialog); }, 5000ms));
}

// ---- another program's posts

// Another program (args: the target window, the center's handler window) posts what it may post
// to any window: the service message's hot-key code with the atoms of the default rule's roll-up
// (Win+,) and stay-on-top (Win+S) keys, found by their names, its "attached" code and its "close,
// everything" code to the target; and to the center the WM_HOTKEY of both keys, as the system
// posts them. Last, the mark that tells the test the target served all its posts.
ZQ_TEST_CHILD(ForeignPoster) {
  if (args.size() < 2) return 2;
  const auto target = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args[0])));
  const auto center = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args[1])));
  const UINT service = RegisterSharedMessages().ServiceMessage;
  const std::string prefix = std::string("VTHotkey_") + kProductGuid;
  const ATOM rollup = ::GlobalFindAtomA((prefix + "Win+188").c_str());
  const ATOM top = ::GlobalFindAtomA((prefix + "Win+83").c_str());
  if (!rollup || !top) return 3;
  ::PostMessageW(target, service, 15, rollup);
  ::PostMessageW(target, service, 15, top);
  ::PostMessageW(target, service, 1, 0);
  ::PostMessageW(target, service, 3, 1);
  ::PostMessageW(center, WM_HOTKEY, rollup, MAKELPARAM(MOD_WIN, VK_OEM_COMMA));
  ::PostMessageW(center, WM_HOTKEY, top, MAKELPARAM(MOD_WIN, 'S'));
  ::PostMessageW(target, kAskMark, 0, 1);
  return 0;
}

// Nothing another program posts rolls the window up, puts it on top or takes its buttons away;
// the user's real click and key presses (through the X server) still do.
TEST_F(HotKeyChainTest, AnotherProgramsPostsRunNoActionAndTakeNoButtons) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ASSERT_TRUE(zqtest::x::Available());
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({}));
  ChildProcess target("HotKeyTargets", {kTargetClass, "1"});
  const std::vector<HWND> windows = StartOver(target, kTargetClass, 1);
  ASSERT_EQ(windows.size(), 1u) << Log();
  const HWND wnd = windows[0];
  ASSERT_TRUE(BringToFront(wnd));
  const HWND center = ::FindWindowA(kHandlerWindowClass, nullptr);
  ASSERT_NE(center, nullptr);
  const int height = zqtest::WindowHeight(wnd);

  ChildProcess poster("ForeignPoster", {std::to_string(reinterpret_cast<uintptr_t>(wnd)),
                                        std::to_string(reinterpret_cast<uintptr_t>(center))});
  ASSERT_EQ(poster.Wait(), 0u) << "the hot keys' atoms were not found";
  ASSERT_TRUE(PumpUntil([&] { return ::GetPropA(wnd, "ZqMark") == reinterpret_cast<HANDLE>(1); }, 10000ms));
  // The center refused both presses; a code 15 it had posted would be served before this mark.
  ASSERT_TRUE(PumpUntil([&] { return Log().find("no press of its keys") != std::string::npos; }, 10000ms)) << Log();
  ::PostMessageW(wnd, kAskMark, 0, 2);
  ASSERT_TRUE(PumpUntil([&] { return ::GetPropA(wnd, "ZqMark") == reinterpret_cast<HANDLE>(2); }, 10000ms));
  EXPECT_EQ(zqtest::WindowHeight(wnd), height) << "rolled up";
  EXPECT_FALSE(zqtest::IsTopmost(wnd)) << "put on top";
  EXPECT_TRUE(zqtest::HasExtender(wnd)) << "the window lost its extender (and its buttons)";

  // The user's own click (on the rule's window-menu item, through the X server) and key presses:
  // the window acts.
  OpenWindowMenu(wnd);
  const auto stayOnTop = MenuItemPoint(wnd, "Stay always-on-top");
  ASSERT_TRUE(stayOnTop);
  ASSERT_TRUE(zqtest::x::Click(*stayOnTop));
  EXPECT_TRUE(PumpUntil([&] { return zqtest::IsTopmost(wnd); }, 10000ms)) << "the click did nothing";
  ASSERT_TRUE(BringToFront(wnd));
  ASSERT_TRUE(zqtest::x::Key(L"super+comma"));
  EXPECT_TRUE(PumpUntil([&] { return zqtest::WindowHeight(wnd) < height / 2; }, 10000ms)) << Log();
  ASSERT_TRUE(BringToFront(wnd));
  ASSERT_TRUE(zqtest::x::Key(L"super+s"));
  EXPECT_TRUE(PumpUntil([&] { return !zqtest::IsTopmost(wnd); }, 10000ms)) << Log();
}

// ---- the center is the one its service mapping names

// The top-level windows of the class that belong to the process.
HWND WindowOfProcess(const char* className, DWORD pid) {
  for (HWND w = ::FindWindowExA(nullptr, nullptr, className, nullptr); w;
       w = ::FindWindowExA(nullptr, w, className, nullptr)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(w, &owner);
    if (owner == pid) return w;
  }
  return nullptr;
}

// How many messages of our protocols reached the stand-in's windows; asked with kAskHeard.
LONG gStandInHeard = 0;
constexpr UINT kAskHeard = WM_APP + 20;

LRESULT CALLBACK StandInProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const TSharedMessages& shared = RegisterSharedMessages();
  if (msg == kAskHeard) return gStandInHeard;
  if (msg == WM_COPYDATA || (msg != 0 && (msg == shared.Handshake || msg == shared.ServiceMessage ||
                                          msg == shared.WinEventMessage))) {
    ++gStandInHeard;
    // What a stand-in would answer a registration and a hot key's confirmation: yes.
    return msg == shared.ServiceMessage ? static_cast<LRESULT>(lParam & 0xFFFF) : 1;
  }
  return ::DefWindowProcA(wnd, msg, wParam, lParam);
}

// Another program of the user that stands in for the center before the target starts: a
// message-only window of the messenger server's class and a window of the center's handler class
// (with the center's title). Asked (kAskHeard) how many of our messages reached them; told (args:
// none) to end by WM_CLOSE to its handler window. On the way it sends the target's library, as a
// server would, a request to roll its window up (lParam of kAskForge: the target window).
constexpr UINT kAskForge = WM_APP + 21;

LRESULT CALLBACK StandInHandlerProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kAskForge) {
    const auto target = reinterpret_cast<HWND>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(target, &pid);
    const std::string packet = PackServerMessage(
        {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target)), "plugins/RuleDispatcher", 32,
         "MESSAGEAGENT{\\action_name=WindowRollup\\action_kind=concrete\\operation_name=WINDOWROLLUPON}"});
    int sent = 0;
    for (HWND client = ::FindWindowExA(HWND_MESSAGE, nullptr, kHookMessengerClientWindowClass, nullptr); client;
         client = ::FindWindowExA(HWND_MESSAGE, client, kHookMessengerClientWindowClass, nullptr)) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(client, &owner);
      if (owner != pid) continue;
      COPYDATASTRUCT data{kServerPacketCode, static_cast<DWORD>(packet.size()), const_cast<char*>(packet.data())};
      DWORD_PTR answer = 0;
      sent += ::SendMessageTimeoutA(client, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                                    &answer) != 0;
    }
    return sent;
  }
  if (msg == WM_CLOSE) {
    ::PostQuitMessage(0);
    return 0;
  }
  return StandInProc(wnd, msg, wParam, lParam);
}

ZQ_TEST_CHILD(StandInCenter) {
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSA server{};
  server.lpfnWndProc = StandInProc;
  server.hInstance = instance;
  server.lpszClassName = kMessengerServerWindowClass;
  WNDCLASSA handler = server;
  handler.lpfnWndProc = StandInHandlerProc;
  handler.lpszClassName = kHandlerWindowClass;
  if (!::RegisterClassA(&server) || !::RegisterClassA(&handler)) return 2;
  const HWND serverWindow = ::CreateWindowExA(0, kMessengerServerWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                              nullptr, instance, nullptr);
  const HWND handlerWindow =
      ::CreateWindowExA(0, kHandlerWindowClass, "Zelquar", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!serverWindow || !handlerWindow) return 3;
  MSG msg;
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
  return 0;
}

// A program that made the center's windows before the target started gets no registration, no
// question and no event of the target's library; its forged roll-up request rolls nothing up;
// the real center (the one its service mapping names) still serves a real key press.
TEST_F(HotKeyChainTest, AStandInCenterMadeBeforeTheWindowGetsNothingAndRollsNothingUp) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ASSERT_TRUE(zqtest::x::Available());
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({}));
  ChildProcess standIn("StandInCenter");
  HWND standInHandler = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (standInHandler = WindowOfProcess(kHandlerWindowClass, standIn.pid())); }));
  ChildProcess target("HotKeyTargets", {kTargetClass, "1"});
  const std::vector<HWND> windows = StartOver(target, kTargetClass, 1);
  ASSERT_EQ(windows.size(), 1u) << Log();
  const HWND wnd = windows[0];
  ASSERT_TRUE(BringToFront(wnd));
  const int height = zqtest::WindowHeight(wnd);

  DWORD_PTR sent = 0;
  ASSERT_TRUE(::SendMessageTimeoutW(standInHandler, kAskForge, 0, reinterpret_cast<LPARAM>(wnd), SMTO_ABORTIFHUNG,
                                    10000, &sent));
  EXPECT_GE(sent, 1u) << "the target's client window was not found";
  const std::string prefix = std::string("VTHotkey_") + kProductGuid;
  const ATOM rollup = ::GlobalFindAtomA((prefix + "Win+188").c_str());
  ASSERT_NE(rollup, 0);
  // A code 15 as the stand-in would post it: the library asks the center its mapping names.
  ::PostMessageW(wnd, RegisterSharedMessages().ServiceMessage, 15, rollup);
  ::PostMessageW(wnd, kAskMark, 0, 5);
  ASSERT_TRUE(PumpUntil([&] { return ::GetPropA(wnd, "ZqMark") == reinterpret_cast<HANDLE>(5); }, 10000ms));
  DWORD_PTR heard = 0;
  ASSERT_TRUE(
      ::SendMessageTimeoutW(standInHandler, kAskHeard, 0, 0, SMTO_ABORTIFHUNG, 5000, &heard));
  EXPECT_EQ(heard, 0u) << "the target's library talked to the stand-in";
  EXPECT_EQ(zqtest::WindowHeight(wnd), height) << "rolled up";

  // The real center serves the user's press through the X server.
  ASSERT_TRUE(zqtest::x::Key(L"super+comma"));
  EXPECT_TRUE(PumpUntil([&] { return zqtest::WindowHeight(wnd) < height / 2; }, 10000ms)) << Log();
  ::SendMessageTimeoutW(standInHandler, kAskHeard, 0, 0, SMTO_ABORTIFHUNG, 5000, &heard);
  EXPECT_EQ(heard, 0u) << "the target's library asked the stand-in about the press";
  ::PostMessageW(standInHandler, WM_CLOSE, 0, 0);
  EXPECT_EQ(standIn.Wait(), 0u);
}

// The service codes that make a window act, and the arguments a guesser tries (args: the target
// window, a hot key's atom); last the mark that tells the test the target served them all.
ZQ_TEST_CHILD(ForeignActingCodes) {
  if (args.size() < 2) return 2;
  const auto target = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args[0])));
  const auto atom = static_cast<LPARAM>(std::stoul(args[1]));
  const UINT service = RegisterSharedMessages().ServiceMessage;
  for (const WPARAM code : {1, 4, 5, 7, 15, 16, 17, 20, 21, 28, 29, 30, 35, 36, 40, 41, 46, 47, 49, 55, 67, 70}) {
    for (const LPARAM argument : {LPARAM{0}, LPARAM{1}, LPARAM{-1}, atom, reinterpret_cast<LPARAM>(target)}) {
      ::PostMessageW(target, service, code, argument);
      DWORD_PTR answer = 0;
      ::SendMessageTimeoutW(target, service, code, argument, SMTO_ABORTIFHUNG, 5000, &answer);
    }
  }
  ::PostMessageW(target, kAskMark, 0, 3);
  return 0;
}

// The visible top-level windows of the process.
int VisibleWindowsOf(DWORD pid) {
  struct TCount {
    DWORD Pid;
    int N;
  } count{pid, 0};
  ::EnumWindows(
      [](HWND wnd, LPARAM param) -> BOOL {
        auto& c = *reinterpret_cast<TCount*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(wnd, &owner);
        if (owner == c.Pid && ::IsWindowVisible(wnd)) ++c.N;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.N;
}

// A rule runs "stay on top" when its window appears. Another program's codes (apply the rule
// again, the monitor selector, the next monitor, a move request, a hot key, the automation
// agent, ...), posted and sent, change nothing: the window stays where and as the user left it,
// no selector opens; the user's own key press still acts.
TEST_F(HotKeyChainTest, AnotherProgramsActingServiceCodesChangeNothing) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ASSERT_TRUE(zqtest::x::Available());
  const std::string stayOnTop = R"(
            <trigger name="CreateMessage" type="WMCREATEMESSAGETRIGGER">
              <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
              <agents><content>
                <agent name="StayOnTop" type="MESSAGEAGENT"><params><param name="Enabled">-1</param><param name="native_element">-1</param><param name="operation_name">STAYONTOPON</param></params></agent>
              </content></agents>
            </trigger>)";
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({zqtest::WindowRuleXml("Appear rule", kTargetClass, {},
                                                                               stayOnTop)}));
  ChildProcess target("HotKeyTargets", {kTargetClass, "1"});
  const std::vector<HWND> windows = StartOver(target, kTargetClass, 1);
  ASSERT_EQ(windows.size(), 1u) << Log();
  const HWND wnd = windows[0];
  ASSERT_TRUE(PumpUntil([&] { return zqtest::IsTopmost(wnd); }, 10000ms)) << "the rule's appear action did not run";
  // The user takes the window off the top.
  ::SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return !zqtest::IsTopmost(wnd); }));
  ASSERT_TRUE(BringToFront(wnd));
  const RECT before = RectOf(wnd);
  const int shown = VisibleWindowsOf(target.pid());
  const ATOM rollup = ::GlobalFindAtomA((std::string("VTHotkey_") + kProductGuid + "Win+188").c_str());
  ASSERT_NE(rollup, 0);

  ChildProcess poster("ForeignActingCodes",
                      {std::to_string(reinterpret_cast<uintptr_t>(wnd)), std::to_string(rollup)});
  ASSERT_EQ(poster.Wait(60000ms), 0u);
  ASSERT_TRUE(PumpUntil([&] { return ::GetPropA(wnd, "ZqMark") == reinterpret_cast<HANDLE>(3); }, 10000ms));
  ::PostMessageW(wnd, kAskMark, 0, 4);
  ASSERT_TRUE(PumpUntil([&] { return ::GetPropA(wnd, "ZqMark") == reinterpret_cast<HANDLE>(4); }, 10000ms));
  EXPECT_FALSE(zqtest::IsTopmost(wnd)) << "the appear actions ran again";
  EXPECT_EQ(Text(RectOf(wnd)), Text(before)) << "moved, sized or rolled up";
  EXPECT_EQ(VisibleWindowsOf(target.pid()), shown) << "a window (the monitor selector?) opened";
  EXPECT_TRUE(zqtest::HasExtender(wnd)) << "the window lost its extender";

  // The user's own press still acts.
  ASSERT_TRUE(zqtest::x::Key(L"super+comma"));
  EXPECT_TRUE(PumpUntil([&] { return zqtest::WindowHeight(wnd) < (before.bottom - before.top) / 2; }, 10000ms))
      << Log();
}

// Asks the center's handler window (args: its handle) to redeem hot-key tickets in a loop, with
// every number a guesser has (counting numbers, window handles, the keys' atoms), until told to
// stop (its stop event, or a minute). Exit code: how many asks were answered.
std::string TicketAskerStopName(DWORD pid) {
  return "ZqTicketAskerStop_" + std::to_string(pid);
}

ZQ_TEST_CHILD(TicketAsker) {
  if (args.empty()) return 2;
  const auto center = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args[0])));
  const UINT service = RegisterSharedMessages().ServiceMessage;
  const std::string prefix = std::string("VTHotkey_") + kProductGuid;
  const LPARAM top = ::GlobalFindAtomA((prefix + "Win+83").c_str());
  const ULONGLONG deadline = ::GetTickCount64() + 60000;
  TUniqueHandle stop(::CreateEventA(nullptr, TRUE, FALSE, TicketAskerStopName(::GetCurrentProcessId()).c_str()));
  int answered = 0;
  for (uint32_t guess = 0; ::GetTickCount64() < deadline && ::WaitForSingleObject(stop.get(), 0) != WAIT_OBJECT_0;
       ++guess) {
    for (const LPARAM value : {static_cast<LPARAM>(guess), top, reinterpret_cast<LPARAM>(::GetForegroundWindow())}) {
      DWORD_PTR answer = 0;
      if (::SendMessageTimeoutW(center, service, 76, value, SMTO_ABORTIFHUNG, 2000, &answer) && answer != 0)
        ++answered;
    }
  }
  return answered;
}

// A program that asks the center for hot-key confirmations in a loop swallows none of the user's
// presses: each real Win+S still toggles the window's place on top.
TEST_F(HotKeyChainTest, AProgramAskingForHotKeyConfirmationsInALoopSwallowsNoPress) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ASSERT_TRUE(zqtest::x::Available());
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({}));
  ChildProcess target("HotKeyTargets", {kTargetClass, "1"});
  const std::vector<HWND> windows = StartOver(target, kTargetClass, 1);
  ASSERT_EQ(windows.size(), 1u) << Log();
  const HWND wnd = windows[0];
  const HWND center = WindowOfProcess(kHandlerWindowClass, FCenter->Pid());
  ASSERT_NE(center, nullptr);
  ChildProcess asker("TicketAsker", {std::to_string(reinterpret_cast<uintptr_t>(center))});
  for (int press = 1; press <= 3; ++press) {
    ASSERT_TRUE(BringToFront(wnd));
    const bool wasTop = zqtest::IsTopmost(wnd);
    ASSERT_TRUE(zqtest::x::Key(L"super+s"));
    EXPECT_TRUE(PumpUntil([&] { return zqtest::IsTopmost(wnd) != wasTop; }, 10000ms))
        << "press " << press << " was swallowed\n"
        << Log();
  }
  TUniqueHandle stop;
  ASSERT_TRUE(PumpUntil([&] {
    stop.reset(::OpenEventA(EVENT_MODIFY_STATE, FALSE, TicketAskerStopName(asker.pid()).c_str()));
    return static_cast<bool>(stop);
  }));
  ::SetEvent(stop.get());
  EXPECT_EQ(asker.Wait(), 0u) << "the center answered a guessed ticket";
}

// ---- a rule's own icon

// A 32 x 32 icon file of one colour.
void WriteIconFile(const std::string& path, COLORREF colour) {
  constexpr int kSide = 32;
  const uint32_t maskRow = 4, pixels = kSide * kSide * 4, mask = kSide * maskRow;
  const uint32_t imageSize = 40 + pixels + mask;
  std::string bytes;
  auto put16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
  auto put32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
  put16(0), put16(1), put16(1);  // icon file, one image
  bytes += static_cast<char>(kSide), bytes += static_cast<char>(kSide), bytes += '\0', bytes += '\0';
  put16(1), put16(32), put32(imageSize), put32(6 + 16);            // planes, bits, size, offset
  put32(40), put32(kSide), put32(kSide * 2), put16(1), put16(32);  // BITMAPINFOHEADER (XOR + AND)
  put32(BI_RGB), put32(pixels + mask), put32(0), put32(0), put32(0), put32(0);
  const uint32_t bgra =
      0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  for (int i = 0; i < kSide * kSide; ++i) put32(bgra);
  bytes.append(mask, '\0');
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(HotKeyChainTest, ARulesOwnIconReachesTheWindowAsAnIconOfItsProcess) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string iconFile = (FConfig.Path() / "rule.ico").string();
  constexpr COLORREF kColour = RGB(0x20, 0xA0, 0x40);
  WriteIconFile(iconFile, kColour);
  // The rule changes the window's icon when it attaches, from the icon file.
  const std::string changeIcon = R"(
            <trigger name="CreateMessage" type="WMCREATEMESSAGETRIGGER">
              <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
              <agents><content>
                <agent name="ChangeWindowIcon" type="MESSAGEAGENT"><params><param name="Enabled">-1</param><param name="native_element">-1</param><param name="operation_name">CHANGEWINDOWICON</param></params></agent>
              </content></agents>
            </trigger>)";
  std::string rule = zqtest::WindowRuleXml("Icon rule", kIconRuleClass, {}, changeIcon);
  rule.insert(rule.find("<triggers>"), R"(<actions><content>
          <action name="ChangeWindowIcon" type="CHANGEWINDOWICONACTION"><params><param name="Enabled">-1</param><param name="native_element">-1</param><param name="new_window_icon">\icon={\type=file\storage={\name={)" +
                                           iconFile + R"(}\index=0}}</param></params></action>
        </content></actions>
        )");
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({rule}));
  // The center first: the window is created under the rule.
  FCenter.emplace(FProgram.File("ZelquarCenter.exe"));
  ASSERT_TRUE(FCenter->Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  ChildProcess target("HotKeyTargets", {kIconRuleClass, "1"});
  const std::vector<HWND> windows = TargetWindows(target.pid(), kIconRuleClass, 1);
  ASSERT_TRUE(windows.size() == 1 && windows[0]);
  const HWND wnd = windows[0];
  ASSERT_TRUE(zqtest::WaitForExtender(wnd)) << Log();
  // The window's own process draws the icon it was given, in the rule's colour.
  const auto pixel = [&](WPARAM which) {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(wnd, kAskIconPixel, which, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    return static_cast<LONG_PTR>(answer);
  };
  const LONG_PTR expected = (GetRValue(kColour) << 16) | (GetGValue(kColour) << 8) | GetBValue(kColour);
  EXPECT_TRUE(PumpUntil([&] { return pixel(ICON_BIG) == expected; }, 10000ms))
      << std::hex << pixel(ICON_BIG) << "\n"
      << Log();
  EXPECT_EQ(pixel(ICON_SMALL), expected) << std::hex << pixel(ICON_SMALL);
}

// ---- the quick settings

// The dialog comes from the center's own process: its state buttons show the skin's pictures
// (white silhouettes of a dark-title-bar skin in the button-text colour) and the window's state.
TEST_F(HotKeyChainTest, TheQuickSettingsShowTheirPicturesAndTheWindowsState) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({}));
  ChildProcess target("HotKeyTargets", {kTargetClass, "1"});
  const std::vector<HWND> windows = StartOver(target, kTargetClass, 1);
  ASSERT_EQ(windows.size(), 1u) << Log();
  const HWND wnd = windows[0];
  ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return zqtest::IsTopmost(wnd); }, 5000ms));
  ASSERT_TRUE(PressOnce(wnd, L"super+q"));
  HWND dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (dialog = VisibleDialogOf(FCenter->Pid())) != nullptr; }, 10000ms))
      << "no quick settings";
  const HWND bar = ::GetDlgItem(dialog, IDC_QS_ADVANCED_BAR);
  ASSERT_TRUE(bar);
  RECT client{};
  ::GetClientRect(bar, &client);
  POINT origin{0, 0};
  ::ClientToScreen(bar, &origin);
  const RECT area{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  // The pointer away from the buttons (a hot button looks different).
  ASSERT_TRUE(zqtest::PlacePointer(POINT{area.right + 40, area.bottom + 40}));
  // Every row shows a picture: pixels in the text colour left of the row's text. The dialog is
  // asked to paint until it has, and then until two captures agree.
  const int w = area.right - area.left, rowHeight = (area.bottom - area.top) / 5;
  std::vector<uint32_t> seen, last;
  const auto rowsWithPictures = [&] {
    int rows = 0;
    for (int row = 0; row < 5; ++row) {
      int dark = 0;
      for (int y = row * rowHeight; y < (row + 1) * rowHeight; ++y)
        for (int x = 0; x < std::min(w, rowHeight + 8); ++x) {
          const uint32_t p = seen[size_t(y) * w + x];
          if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 96) ++dark;
        }
      if (dark > 10) ++rows;
    }
    return rows;
  };
  EXPECT_TRUE(PumpUntil(
      [&] {
        ::RedrawWindow(dialog, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        last = std::exchange(seen, zqtest::ScreenPixels(area));
        return seen == last && rowsWithPictures() == 5;
      },
      15000ms))
      << rowsWithPictures() << " of 5 rows show a picture";
  formstest::TPixels pixels{w, area.bottom - area.top, seen};
  EXPECT_EQ(
      formstest::CompareWithGolden(std::string(ZQ_SOURCE_DIR) + "/tests/hook/data/quick_settings_state.bmp",
                                   "quick_settings_state", pixels),
      "");

  // The top-most window's button starts checked: its click takes the state away, the next one
  // gives it back with the dialog still above the window.
  const POINT stayOnTop{area.left + w / 2, area.top + rowHeight * 2 + rowHeight / 2};
  ASSERT_TRUE(zqtest::ClickAt(stayOnTop));
  EXPECT_TRUE(PumpUntil([&] { return !zqtest::IsTopmost(wnd); }, 5000ms))
      << "the first click did not uncheck";
  ASSERT_TRUE(zqtest::ClickAt(stayOnTop));
  EXPECT_TRUE(PumpUntil([&] { return zqtest::IsTopmost(wnd); }, 5000ms));
  EXPECT_TRUE(PumpUntil(
      [&] {
        for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
          if (w == dialog) return true;
          if (w == wnd) return false;
        }
        return false;
      },
      5000ms))
      << "the window came above the dialog";
  ::PostMessageW(dialog, WM_CLOSE, 0, 0);
}

// ---- the snap assist

// A real drag of one window to the screen's left edge snaps it to the left half; the center then
// offers the other windows over the free right half.
// Under Wine the offer's thumbnails and its layered window read back black: the test looks for the
// offer's window and its place, not its pixels.
TEST_F(HotKeyChainTest, ADragToTheLeftEdgeOffersTheOtherWindowsForTheRightHalf) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({}));
  ChildProcess target("HotKeyTargets", {kTargetClass, "3"});
  const std::vector<HWND> windows = StartOver(target, kTargetClass, 3);
  ASSERT_EQ(windows.size(), 3u) << Log();
  const HWND wnd = windows[0];
  ASSERT_TRUE(BringToFront(wnd));
  const RECT work = WorkAreaOf(wnd);
  RECT start = RectOf(wnd);
  POINT grab{(start.left + start.right) / 2, start.top + ::GetSystemMetrics(SM_CYCAPTION) / 2 + 4};
  ASSERT_EQ(::SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(grab.x, grab.y)), HTCAPTION);
  // The drag goes through the X server, as a hand's does: a button held only in Wine's own input
  // state (SendInput) is taken back whenever X reports its view of the pointer, and then the move
  // loop saw no more moves at the edge.
  ASSERT_TRUE(zqtest::x::Available());
  ASSERT_TRUE(zqtest::x::MoveTo(grab));
  ASSERT_TRUE(PumpUntil([&] { return zqtest::CursorAt(grab); }, 5000ms));
  ASSERT_TRUE(zqtest::x::Press());
  // The window follows the pointer to the edge, in steps the move loop sees one by one. The loop
  // may start late on a busy machine: the first step is made again until the window follows.
  POINT at = grab;
  int tries = 0;
  const bool followed = PumpUntil(
      [&] {
        at = POINT{grab.x - (grab.x - work.left) / 12 - (tries++ % 2), grab.y};
        zqtest::x::MoveTo(at);
        return PumpUntil([&] { return RectOf(wnd).left != start.left; }, 500ms);
      },
      20000ms);
  for (int step = 2; step <= 12 && followed; ++step) {
    at = POINT{grab.x - (grab.x - work.left) * step / 12, grab.y};
    zqtest::x::MoveTo(at);
  }
  // At the edge the target shows where the window will snap: the release waits for that, so that
  // the move loop has seen the pointer in the zone however slowly the target runs (each round
  // gives it a move to see).
  int nudge = 0;
  const bool previewed = followed && PumpUntil(
      [&] {
        zqtest::x::MoveTo(POINT{work.left + (nudge++ % 2), grab.y});
        return PumpUntil([&] { return SnapPreviewOf(target.pid()) != nullptr; }, 250ms);
      },
      20000ms);
  zqtest::x::MoveTo(POINT{work.left, grab.y});
  zqtest::x::Release();
  EXPECT_TRUE(followed) << "the window did not follow the drag";
  EXPECT_TRUE(previewed) << "no snap preview with the pointer at the edge\n" << Log();
  EXPECT_TRUE(PumpUntil(
      [&] {
        const RECT r = RectOf(wnd);
        return Near(r.left, work.left) && Near(r.right, (work.left + work.right) / 2) &&
               Near(r.top, work.top) && Near(r.bottom, work.bottom);
      },
      10000ms))
      << "not snapped to the left half: " << Text(RectOf(wnd)) << "\n"
      << Log();
  HWND offer = nullptr;
  EXPECT_TRUE(PumpUntil(
      [&] {
        offer = ::FindWindowA(kExposeSwitcherWindowClass, nullptr);
        return offer && ::IsWindowVisible(offer);
      },
      10000ms))
      << "no snap assist\n"
      << Log();
  if (offer) {
    const RECT r = RectOf(offer);
    EXPECT_GE(r.left, (work.left + work.right) / 2 - 3) << "the offer is not over the free half: " << Text(r);
  }
  EXPECT_NE(Log().find("ShowSnapAssist"), std::string::npos) << Log();
  zqtest::SendKey(VK_ESCAPE, false);
  zqtest::SendKey(VK_ESCAPE, true);
}

}  // namespace
