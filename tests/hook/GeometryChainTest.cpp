// Window sizes on windows of another process, through the whole road: the real center with its
// built-in data, the 64-bit host, the hook library in a target program, and real keyboard and mouse
// input. Every size the resize lists offer by name gives the window what the name says; a size a
// resize gave a half-snapped window survives the next drag.
//
// Known differences under Wine (recorded here, checked on Windows by the same code):
// - The target runs as Windows 7 (no composition reported), so that frames have no invisible
//   margins and the edges of a placed window are its visible edges.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "objectmodel/WinSizeRoutines.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/hook/RealInput.h"
#include "tests/hook/RuleXmlBuilder.h"
#include "tests/hook/WholeRoad.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/TestProgram.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace std::chrono_literals;
using zqtest::ChildProcess;
using zqtest::PumpUntil;
using zqtest::TempFolder;
using zqtest::TProgram;
using zqtest::WriteNumber;
using zqtest::WriteString;

constexpr char kTargetClass[] = "ZqGeometryTarget";
constexpr RECT kBase{200, 150, 700, 500};  // 500 x 350
constexpr UINT kAskFront = WM_APP + 1;     // the target brings the window to the front itself

LRESULT CALLBACK TargetProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kAskFront) {
    ::ShowWindow(wnd, SW_SHOW);
    ::SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(wnd);
    return 1;
  }
  return ::DefWindowProcA(wnd, msg, wParam, lParam);
}

// The target: count windows at the same place, captions "Target 0", "Target 1", ...
ZQ_TEST_CHILD(GeometryTargets) {
  if (args.size() < 1) return 2;
  const int count = std::atoi(args[0].c_str());
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = TargetProc;
  wc.hInstance = instance;
  wc.lpszClassName = kTargetClass;
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  ::RegisterClassA(&wc);
  std::vector<HWND> windows;
  for (int i = 0; i < count; ++i) {
    const std::string caption = "Target " + std::to_string(i);
    HWND wnd = ::CreateWindowExA(0, kTargetClass, caption.c_str(), WS_OVERLAPPEDWINDOW, kBase.left, kBase.top,
                                 kBase.right - kBase.left, kBase.bottom - kBase.top, nullptr, nullptr, instance,
                                 nullptr);
    if (!wnd) return 1;
    ::ShowWindow(wnd, SW_SHOWNORMAL);
    windows.push_back(wnd);
  }
  return zqtest::RunWhileAnyWindow(windows);
}

// ---- the test side ----

struct TTargetWindows {
  DWORD Pid;
  std::vector<HWND> Found;
};

BOOL CALLBACK AddTargetWindow(HWND wnd, LPARAM param) {
  auto& t = *reinterpret_cast<TTargetWindows*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(wnd, &pid);
  char cls[64] = {}, caption[64] = {};
  ::GetClassNameA(wnd, cls, sizeof cls);
  if (pid != t.Pid || std::string(cls) != kTargetClass) return TRUE;
  ::GetWindowTextA(wnd, caption, sizeof caption);
  const int index = std::atoi(caption + 7);  // "Target N"
  if (index >= 0 && index < static_cast<int>(t.Found.size())) t.Found[static_cast<size_t>(index)] = wnd;
  return TRUE;
}

std::vector<HWND> TargetWindows(DWORD pid, size_t count) {
  TTargetWindows t{pid, std::vector<HWND>(count)};
  PumpUntil(
      [&] {
        ::EnumWindows(AddTargetWindow, reinterpret_cast<LPARAM>(&t));
        return std::all_of(t.Found.begin(), t.Found.end(), [](HWND w) { return w && ::IsWindowVisible(w); });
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

void PressKeys(const std::vector<WORD>& keys) {
  for (WORD vk : keys) zqtest::SendKey(vk, false);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) zqtest::SendKey(*it, true);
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

// The sizes every resize list offers, as the shipped language file lists them: the size text and
// the name every list and menu gives it.
std::vector<std::pair<std::string, std::string>> ShippedSizeEntries() {
  std::ifstream file(std::string(ZQ_SOURCE_DIR) + "/data/iniresource/default.lng", std::ios::binary);
  std::stringstream all;
  all << file.rdbuf();
  const std::string text = all.str();
  const std::string open = "<string name=\"RE_WindowSizeMapping\">";
  const size_t start = text.find(open);
  if (start == std::string::npos) return {};
  const size_t from = start + open.size(), end = text.find("</string>", from);
  std::string mapping = text.substr(from, end - from);
  std::vector<std::pair<std::string, std::string>> entries;
  std::stringstream items(mapping);
  for (std::string item; std::getline(items, item, ';');) {
    std::string value = item.substr(0, item.find('='));
    if (value.empty()) continue;
    // A language text writes a "%" of its own as "%%".
    for (size_t at = value.find("%%"); at != std::string::npos; at = value.find("%%", at + 1)) value.erase(at, 1);
    entries.emplace_back(value, WindowSizeName(value, "the whole work area", "unchanged"));
  }
  return entries;
}

// What a name promises on a work area, for a window that starts at kBase: "W x H" that size (cut to
// the area, into which the window is moved), "the whole work area" the area itself.
std::optional<RECT> Promised(const std::string& name, const RECT& work) {
  const LONG workW = work.right - work.left, workH = work.bottom - work.top;
  if (name == "the whole work area") return work;
  int w = 0, h = 0;
  const std::string times = " x ";
  const size_t at = name.find(times);
  if (at == std::string::npos || std::sscanf(name.c_str(), "%d", &w) != 1 ||
      std::sscanf(name.c_str() + at + times.size(), "%d", &h) != 1)
    return std::nullopt;
  const LONG width = std::min<LONG>(w, workW), height = std::min<LONG>(h, workH);
  const LONG left = std::max<LONG>(work.left, std::min<LONG>(kBase.left, work.right - width));
  const LONG top = std::max<LONG>(work.top, std::min<LONG>(kBase.top, work.bottom - height));
  return RECT{left, top, left + width, top + height};
}

class GeometryChainTest : public ::testing::Test {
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
    // No rules of our own: the default rule serves every window.
    FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({}));
  }
  void TearDown() override {
    if (FCenter) FCenter->Kill();
  }
  std::string Log() { return FConfig.Read("CenterEvents.log"); }

  // The target's windows up, then the center started until each has its extender.
  std::vector<HWND> StartOver(ChildProcess& target, size_t count) {
    std::vector<HWND> windows = TargetWindows(target.pid(), count);
    for (HWND w : windows)
      if (!w) return {};
    FCenter.emplace(FProgram.File("ZelquarCenter.exe"));
    if (!FCenter->Started() || !PumpUntil([] { return IsCenterRunning(); }, 60000ms)) return {};
    if (!zqtest::WaitForExtenders(windows)) return {};
    return windows;
  }

  zqtest::ChainProgramFolder FProgram;
  TempFolder FConfig{"zq_geometrychain_conf_"};
  std::optional<TProgram> FCenter;
};

// ---- every size of the lists

// The user picks a size of the list for a custom hot key of the kind "Resize window" (the options
// file holds what the configuration program saves for it); the key pressed over a window gives the
// window what the size's name says. One key per entry of the shipped list: Ctrl+Alt+1, 2, ...
TEST_F(GeometryChainTest, EverySizeOfTheResizeListsDoesWhatItsNameSays) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const auto entries = ShippedSizeEntries();
  ASSERT_GE(entries.size(), 8u) << "the shipped list of sizes";
  ASSERT_LE(entries.size(), 9u) << "one digit key per entry";
  std::string keys;
  for (size_t i = 0; i < entries.size(); ++i)
    keys += "<object name=\"custom_hotkey_" + std::to_string(i + 1) +
            "\" type=\"HOTKEYSTRIGGEROPTIONSITEM\"><params><param name=\"Custom\"></param>"
            "<param name=\"Enabled\">-1</param><param name=\"action_name\">ResizeWindow</param>"
            "<param name=\"action_kind\">concrete</param><param name=\"operation_name\">RESIZEWINDOW</param>"
            "<param name=\"transient\">-1</param><param name=\"window_size\">" +
            entries[i].first + "</param><param name=\"hotkey\">Ctrl+Alt+" + std::to_string('1' + i) +
            "</param><param name=\"HK_Group\">8</param></params></object>";
  FConfig.Write("options.ini", R"(<?xml version="1.0" encoding="utf-8"?>
<Options><content><Options name="HotKeys" type="HOTKEYSTRIGGEROPTIONS"><content>)" +
                                   keys + "</content></Options></content></Options>\n");
  ChildProcess target("GeometryTargets", {std::to_string(entries.size())});
  const std::vector<HWND> windows = StartOver(target, entries.size());
  ASSERT_EQ(windows.size(), entries.size()) << Log();

  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [size, name] = entries[i];
    SCOPED_TRACE(size + " \"" + name + "\"");
    const HWND wnd = windows[i];
    const RECT work = WorkAreaOf(wnd);
    const std::optional<RECT> promised = Promised(name, work);
    ASSERT_TRUE(promised) << "a size whose name this test cannot read: add it to Promised";
    ASSERT_TRUE(BringToFront(wnd));
    const RECT before = RectOf(wnd);
    const std::vector<WORD> key{VK_CONTROL, VK_MENU, static_cast<WORD>('1' + i)};
    PressKeys(key);
    const auto done = [&] {
      const RECT r = RectOf(wnd);
      return Near(r.left, promised->left) && Near(r.top, promised->top) && Near(r.right, promised->right) &&
             Near(r.bottom, promised->bottom);
    };
    // Under load Wine now and then drops an injected key: an unchanged window gets it once more.
    if (!PumpUntil(done, 5000ms)) {
      const RECT now = RectOf(wnd);
      if (::EqualRect(&now, &before) && BringToFront(wnd)) PressKeys(key);
    }
    EXPECT_TRUE(PumpUntil(done, 10000ms)) << "wanted " << Text(*promised) << ", the window has " << Text(RectOf(wnd))
                                          << "\n"
                                          << Log();
    ::PostMessageW(wnd, WM_CLOSE, 0, 0);
    PumpUntil([&] { return !::IsWindow(wnd); }, 5000ms);
  }
}

// ---- snap, resize, drag

// Win+Left snaps the window to the left half; the resize key then gives it 640 x 480. The user
// drags it by its title bar: it keeps 640 x 480 (the resize ended the half snap, so the drag does
// not bring back the size from before the snap).
TEST_F(GeometryChainTest, ASizeGivenAfterASnapSurvivesTheNextDrag) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ChildProcess target("GeometryTargets", {"1"});
  const std::vector<HWND> windows = StartOver(target, 1);
  ASSERT_EQ(windows.size(), 1u) << Log();
  const HWND wnd = windows[0];
  const RECT work = WorkAreaOf(wnd);
  const auto sized = [&](LONG w, LONG h) {
    const RECT r = RectOf(wnd);
    return r.right - r.left == w && r.bottom - r.top == h;
  };
  const auto leftHalf = [&] {
    const RECT r = RectOf(wnd);
    return Near(r.left, work.left) && Near(r.top, work.top) && Near(r.bottom, work.bottom) &&
           Near(r.right, (work.left + work.right) / 2);
  };
  const auto press = [&](const std::vector<WORD>& keys, const std::function<bool()>& done) {
    if (!BringToFront(wnd)) return false;
    PressKeys(keys);
    if (PumpUntil(done, 5000ms)) return true;
    // A key Wine dropped under load: once more.
    if (!BringToFront(wnd)) return false;
    PressKeys(keys);
    return PumpUntil(done, 10000ms);
  };
  ASSERT_TRUE(press({VK_LWIN, VK_LEFT}, leftHalf)) << "not snapped: " << Text(RectOf(wnd)) << "\n" << Log();
  ASSERT_TRUE(press({VK_LWIN, 'Z'}, [&] { return sized(640, 480); })) << Text(RectOf(wnd)) << "\n" << Log();

  // A drag by the title bar to the middle of the screen, in steps the move loop sees one by one.
  const RECT start = RectOf(wnd);
  const POINT grab{(start.left + start.right) / 2, start.top + ::GetSystemMetrics(SM_CYCAPTION) / 2 + 4};
  ASSERT_EQ(::SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(grab.x, grab.y)), HTCAPTION);
  ASSERT_TRUE(zqtest::PlacePointer(grab));
  zqtest::SendMouseAt(MOUSEEVENTF_LEFTDOWN, grab);
  const POINT to{grab.x + 250, grab.y + 200};
  bool followed = false;
  for (int step = 1; step <= 10; ++step) {
    const POINT at{grab.x + (to.x - grab.x) * step / 10, grab.y + (to.y - grab.y) * step / 10};
    zqtest::SendMouseAt(0, at);
    PumpUntil([&] { return RectOf(wnd).left != start.left; }, 500ms);
    followed = followed || RectOf(wnd).left != start.left;
  }
  zqtest::SendMouseAt(MOUSEEVENTF_LEFTUP, to);
  EXPECT_TRUE(followed) << "the window did not follow the drag";
  EXPECT_TRUE(PumpUntil([&] { return ::GetCapture() == nullptr && RectOf(wnd).top > start.top + 50; }, 10000ms))
      << Text(RectOf(wnd));
  // Given time to change it, the size stays.
  EXPECT_FALSE(PumpUntil([&] { return !sized(640, 480); }, 1500ms))
      << "the drag changed the size: " << Text(RectOf(wnd)) << "\n"
      << Log();
}

}  // namespace
