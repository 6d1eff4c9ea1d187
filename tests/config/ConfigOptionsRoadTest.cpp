// The option pages as a user works them, in the built programs inside the virtual desktop with
// real mouse and keyboard input, the real center and its 64-bit host, and notepad as the other
// program: the tray icon switched off and on (the center's icon follows each save); a hot key set
// on the hot-keys page, saved with Ctrl+S while its field has the focus, and pressed over notepad;
// a custom hot key's transparency level set under the hot-keys list, saved and used by the key;
// window dragging switched on with its key on its page and saved, notepad then moved with Alt and
// the mouse; a skin picked in the skin lists of the
// title-bar buttons page and of the rule editor, and saved.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "center/uCCApp.h"
#include "support/AnsiCodePage.h"
#include "support/WinFuncsPlacement.h"
#include "tests/config/ConfigRoadKit.h"
#include "tests/config/GoldenImage.h"
#include "tests/hook/RuleXmlBuilder.h"
#include "tests/hook/WholeRoad.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;

const std::string kPluginsKey = std::string(kCommandCenterKey) + "\\Plugins";

class ConfigOptionsRoadTest : public TConfigRoadFixture {
 protected:
  ConfigOptionsRoadTest() : TConfigRoadFixture(zqtest::ChainProgramFolder::THost::Real) {}
  void SetUp() override {
    // A rule for notepad, so that its extender answering tells that the hook library is there.
    Prepare(zqtest::RulesFileXml({zqtest::WindowRuleXml("Notepad", "Notepad", {})}));
    // The library from the shared program folder, as every whole-road test of the session loads it.
    zqtest::WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder", 1);
    zqtest::WriteNumber(HKEY_CURRENT_USER, kPluginsKey + "\\DragWindow", "Enabled", 0);
  }
  void TearDown() override {
    for (WORD key : {VK_MENU, VK_CONTROL, VK_SHIFT}) zqtest::SendKey(key, true);
    TConfigRoadFixture::TearDown();
    // Later centers of this session must not find the plugins or the icon as this test left them.
    ::RegDeleteTreeA(HKEY_CURRENT_USER, (kPluginsKey + "\\DragWindow").c_str());
    ::RegDeleteKeyValueA(HKEY_CURRENT_USER, kCommandCenterKey, "TrayIcon");
  }

  void StartCenter() {
    ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
    FCenter = std::make_unique<TProgram>(Program("ZelquarCenter.exe"), "");
    ASSERT_TRUE(FCenter->Started());
    ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  }
  void StartConfig() {
    FConfigProgram = std::make_unique<TProgram>(Program("ZelquarConfig.exe"), "");
    ASSERT_TRUE(FConfigProgram->Started());
    ASSERT_TRUE(WaitForMainWindow(*FConfigProgram, FMain, FRules)) << WindowTree(FConfigProgram->Pid());
    ASSERT_TRUE(BringForward(FMain));
  }
  HWND ShownControl(const std::string& text) {
    HWND found = nullptr;
    PumpUntil([&] { return (found = ShownWithText(FMain, text)) != nullptr; }, 10000ms);
    return found;
  }
  // Opens the page of the navigation entry and clicks the check box until it shows the state.
  bool SetBox(const std::string& node, const std::string& box, bool checked) {
    if (!ChooseNode(FMain, FConfigProgram->Handle(), node)) return false;
    HWND wnd = ShownControl(box);
    return wnd && ClickUntil([&] { return CentreOf(wnd); }, [&] { return Checked(wnd) == checked; });
  }
  // Ctrl+S in the main window; the center has reloaded when its published generation moved.
  bool Save() {
    if (!BringForward(FMain)) return false;
    Keys({VK_CONTROL, 'S'});
    return PumpUntil([&] { return FConfig.Read("options.ini").size() > 0; }, 10000ms);
  }
  HWND StartNotepad() {
    char system[MAX_PATH] = {};
    ::GetSystemDirectoryA(system, MAX_PATH);
    FNotepad = std::make_unique<zqtest::TProgram>(std::string(system) + "\\notepad.exe");
    HWND wnd = nullptr;
    PumpUntil([&] {
      for (HWND w : VisibleTopLevelWindowsOf(FNotepad->Pid()))
        if (ClassOf(w) == "Notepad") wnd = w;
      return wnd != nullptr;
    }, 30000ms);
    if (wnd) ::SetWindowPos(wnd, nullptr, 560, 300, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    return wnd;
  }

  // On the dragging page: the switch on, Alt alone as its key, saved; the registry then holds both.
  void SwitchDraggingOnWithAlt() {
    StartConfig();
    ASSERT_TRUE(SetBox("Dragging and scrolling", "Move a window by dragging it anywhere while these keys are held", true))
        << WindowTree(FConfigProgram->Pid());
    HWND drag = ShownControl("Move a window by dragging it anywhere while these keys are held");
    // The keys' boxes of the dragging group: the first Win, Ctrl, Shift and Alt below its switch.
    const auto keyBox = [&](const char* text) -> HWND {
      HWND best = nullptr;
      for (HWND b : Descendants(::GetParent(drag), "Button"))
        if (::IsWindowVisible(b) && WindowText(b) == text && ScreenRectOf(b).top > ScreenRectOf(drag).top &&
            (!best || ScreenRectOf(b).top < ScreenRectOf(best).top))
          best = b;
      return best;
    };
    for (auto [text, on] : {std::pair{"Win", false}, {"Ctrl", false}, {"Shift", false}, {"Alt", true}}) {
      HWND b = keyBox(text);
      ASSERT_TRUE(b) << text;
      ASSERT_TRUE(ClickUntil([&] { return CentreOf(b); }, [&] { return Checked(b) == on; })) << text;
    }
    ASSERT_TRUE(Save());
    ASSERT_TRUE(PumpUntil([] {
      return RegistryText(HKEY_CURRENT_USER, kPluginsKey + "\\DragWindow", "Enabled") == "1" &&
             RegistryText(HKEY_CURRENT_USER, kPluginsKey + "\\DragWindow", "modifiers") == "Alt+0";
    }, 20000ms)) << "saved in the registry: " << RegistryText(HKEY_CURRENT_USER, kPluginsKey + "\\DragWindow", "Enabled")
                 << " " << RegistryText(HKEY_CURRENT_USER, kPluginsKey + "\\DragWindow", "modifiers");
  }

  // Clicks through the X server, as a user's mouse does, until the click has taken.
  static bool XClickUntil(const std::function<POINT()>& at, const std::function<bool()>& done) {
    return PumpUntil([&] {
      if (done()) return true;
      zqtest::x::Click(at());
      return PumpUntil(done, 1000ms);
    }, 10000ms);
  }

  // The chosen key's row under the list: Ctrl and Alt ticked, the letter pressed in its key field.
  void GiveCtrlAltKey(HWND keysList, char letter) {
    HWND key = nullptr;
    for (HWND k : Descendants(FMain, "msctls_hotkey32"))
      if (::IsWindowVisible(k) && ScreenRectOf(k).top > ScreenRectOf(keysList).bottom) key = k;
    ASSERT_TRUE(key) << WindowTree(FConfigProgram->Pid());
    for (const char* text : {"Ctrl", "Alt"}) {
      HWND box = nullptr;
      for (HWND b : Descendants(::GetParent(key), "Button"))
        if (::IsWindowVisible(b) && WindowText(b) == text) box = b;
      ASSERT_TRUE(box) << text;
      ASSERT_TRUE(XClickUntil([&] { return CentreOf(box); }, [&] { return Checked(box); })) << text;
    }
    ASSERT_TRUE(XClickUntil([&] { return CentreOf(key); }, [&] { return FocusOf(FMain) == key; }));
    zqtest::x::Key(std::wstring(1, static_cast<wchar_t>(std::tolower(letter))));
    ASSERT_TRUE(PumpUntil([&] { return (::SendMessageW(key, HKM_GETHOTKEY, 0, 0) & 0xFF) == letter; }, 5000ms));
  }
  // The shown edit field below a window that holds the text, once there is one.
  HWND ShownEditBelow(HWND above, const std::string& text) {
    HWND found = nullptr;
    PumpUntil([&] {
      for (HWND e : Descendants(FMain, "Edit"))
        if (::IsWindowVisible(e) && WindowText(e) == text && ScreenRectOf(e).top > ScreenRectOf(above).bottom) found = e;
      return found != nullptr;
    }, 10000ms);
    return found;
  }
  std::unique_ptr<TProgram> FCenter, FConfigProgram;
  std::unique_ptr<zqtest::TProgram> FNotepad;
  HWND FMain = nullptr, FRules = nullptr;
};

// Whether the center's icon is in the notification area: a change that changes nothing is
// accepted only for an icon that is there.
bool CenterTrayIconShown() {
  HWND center = ::FindWindowA(kHandlerWindowClass, nullptr);
  if (!center) center = ::FindWindowExA(HWND_MESSAGE, nullptr, kHandlerWindowClass, nullptr);
  if (!center) return false;
  NOTIFYICONDATAW data{};
  data.cbSize = NOTIFYICONDATAW_V1_SIZE;
  data.hWnd = center;
  data.uID = 0;
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

TEST_F(ConfigOptionsRoadTest, TheTrayIconIsSwitchedOffAndOnAndTheCenterFollows) {
  StartCenter();
  ASSERT_TRUE(PumpUntil(CenterTrayIconShown, 20000ms)) << "the center shows its icon\n" << Log();
  StartConfig();
  const std::string box = "Show the Zelquar icon in the notification area";
  ASSERT_TRUE(SetBox("Program", box, false)) << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(Save());
  EXPECT_TRUE(PumpUntil([] { return !CenterTrayIconShown(); }, 30000ms)) << "the icon goes\n" << Log();
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kCommandCenterKey, "TrayIcon"), "0");
  ASSERT_TRUE(SetBox("Program", box, true));
  ASSERT_TRUE(Save());
  EXPECT_TRUE(PumpUntil(CenterTrayIconShown, 30000ms)) << "the icon comes back\n" << Log();
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kCommandCenterKey, "TrayIcon"), "1");
}

// "Stay on top" gets Ctrl+Alt+J: the row chosen in the list, Win unticked and Ctrl and Alt ticked
// in the chosen key's row, J pressed in its key field. Ctrl+S pressed while that field still has
// the focus saves the key as it stands (the field must not take the Ctrl of the chord as a key of
// its own). Then the key, pressed over notepad, puts notepad on top.
TEST_F(ConfigOptionsRoadTest, AHotKeySetOnTheHotKeysPageRunsItsAction) {
  StartCenter();
  HWND notepad = StartNotepad();
  ASSERT_TRUE(notepad);
  ASSERT_TRUE(zqtest::WaitForExtender(notepad)) << "the hook library enters notepad\n" << Log();
  StartConfig();
  ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Hot keys")) << WindowTree(FConfigProgram->Pid());
  HWND listWindow = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND l : Descendants(FMain, "SysListView32"))
      if (::IsWindowVisible(l) && TRemoteList(l, FConfigProgram->Handle()).Row("Stay on top") >= 0) listWindow = l;
    return listWindow != nullptr;
  }, 10000ms)) << WindowTree(FConfigProgram->Pid());
  TRemoteList list(listWindow, FConfigProgram->Handle());
  const int row = list.Row("Stay on top");
  ::SendMessageW(listWindow, LVM_ENSUREVISIBLE, row, FALSE);
  ASSERT_TRUE(ChooseRow(list, row));
  // The chosen key's row: the check boxes under the list and its key field.
  HWND key = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND k : Descendants(FMain, "msctls_hotkey32"))
      if (::IsWindowVisible(k) && ScreenRectOf(k).top > ScreenRectOf(listWindow).bottom) key = k;
    return key != nullptr;
  }, 10000ms)) << WindowTree(FConfigProgram->Pid());
  const auto boxOfRow = [&](const char* text) -> HWND {
    for (HWND b : Descendants(::GetParent(key), "Button"))
      if (::IsWindowVisible(b) && WindowText(b) == text) return b;
    return nullptr;
  };
  for (auto [text, on] : {std::pair{"Win", false}, {"Ctrl", true}, {"Alt", true}}) {
    HWND b = boxOfRow(text);
    ASSERT_TRUE(b) << text;
    ASSERT_TRUE(ClickUntil([&] { return CentreOf(b); }, [&] { return Checked(b) == on; })) << text;
  }
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(key); }, [&] { return FocusOf(FMain) == key; }));
  Keys({'J'});
  const auto keyShown = [&] { return (::SendMessageW(key, HKM_GETHOTKEY, 0, 0) & 0xFF) == 'J'; };
  ASSERT_TRUE(PumpUntil(keyShown, 5000ms)) << ::SendMessageW(key, HKM_GETHOTKEY, 0, 0);
  // Saved with the key field focused.
  Keys({VK_CONTROL, 'S'});
  ASSERT_TRUE(PumpUntil([&] { return FConfig.Read("options.ini").find("Ctrl+Alt+74") != std::string::npos; }, 20000ms))
      << FConfig.Read("options.ini");
  EXPECT_TRUE(PumpUntil(keyShown, 5000ms)) << "the field shows the key again once Ctrl is up";

  ASSERT_TRUE(BringForward(notepad));
  ASSERT_FALSE(::GetWindowLongW(notepad, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(PumpUntil([&] {
    if (::GetWindowLongW(notepad, GWL_EXSTYLE) & WS_EX_TOPMOST) return true;
    BringForward(notepad);
    Keys({VK_CONTROL, VK_MENU, 'J'});
    return PumpUntil([&] { return (::GetWindowLongW(notepad, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }, 2000ms);
  }, 30000ms)) << "the key puts notepad on top\n" << Log();
}

// The title-bar buttons page's hold delay (stored in milliseconds) with its unit box: "s" chosen
// with the keyboard shows the stored 200 ms as 0.2; 1.5 typed there and "ms" chosen again shows
// 1500, and the save stores 1500 (the text in seconds is never taken as milliseconds).
TEST_F(ConfigOptionsRoadTest, ADelayShownInSecondsAndSwitchedToMillisecondsKeepsItsValue) {
  StartConfig();
  ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Title-bar buttons")) << WindowTree(FConfigProgram->Pid());
  // The field and its unit box: in the group of the menu's switch (the label beside them is drawn
  // by its group, no window of its own).
  HWND menuSwitch = ShownControl("Show a button's menu when the left button is held down on it");
  ASSERT_TRUE(menuSwitch) << WindowTree(FConfigProgram->Pid());
  const auto inGroup = [&](const char* className) -> HWND {
    for (HWND w : Descendants(::GetParent(menuSwitch), className))
      if (::IsWindowVisible(w)) return w;
    return nullptr;
  };
  HWND field = inGroup("Edit"), unit = inGroup("ComboBox");
  ASSERT_TRUE(field && unit) << WindowTree(FConfigProgram->Pid());
  const auto shown = [&](HWND w) { return WindowText(w); };
  const auto isSeconds = [](const std::string& text, const char* whole, const char* part) {
    return text == std::string(whole) + "." + part || text == std::string(whole) + "," + part;
  };
  EXPECT_EQ(shown(field), "200") << "the stored delay in milliseconds";
  EXPECT_EQ(shown(unit), "ms");
  // A unit chosen in the box: dropped down by a click, moved by the arrow key, taken by Enter.
  const auto chooseUnit = [&](WORD arrow, const char* wanted) {
    return PumpUntil([&] {
      if (shown(unit) == wanted) return true;
      if (!ClickUntil([&] { return CentreOf(unit); }, [&] { return ::SendMessageW(unit, CB_GETDROPPEDSTATE, 0, 0) != 0; },
                      3000ms))
        return false;
      Keys({arrow});
      Keys({VK_RETURN});
      return PumpUntil([&] { return shown(unit) == wanted; }, 2000ms);
    }, 15000ms);
  };
  ASSERT_TRUE(chooseUnit(VK_DOWN, "s")) << shown(unit);
  EXPECT_TRUE(PumpUntil([&] { return isSeconds(shown(field), "0", "2"); }, 5000ms)) << shown(field);
  EXPECT_EQ(shown(unit), "s");
  Settle(FMain);
  Shot("delay-in-seconds");

  ASSERT_TRUE(ClickUntil([&] { return CentreOf(field); }, [&] { return FocusOf(FMain) == field; }));
  Keys({VK_END});
  Keys({VK_SHIFT, VK_HOME});
  for (WORD key : {WORD('1'), WORD(VK_OEM_PERIOD), WORD('5')}) Keys({key});
  ASSERT_TRUE(PumpUntil([&] { return isSeconds(shown(field), "1", "5"); }, 5000ms)) << shown(field);
  Keys({VK_TAB});

  ASSERT_TRUE(chooseUnit(VK_UP, "ms")) << shown(unit);
  EXPECT_TRUE(PumpUntil([&] { return shown(field) == "1500"; }, 5000ms)) << shown(field);
  Settle(FMain);
  Shot("delay-back-in-milliseconds");
  ASSERT_TRUE(BringForward(FMain));
  Keys({VK_CONTROL, 'S'});
  EXPECT_TRUE(PumpUntil([&] {
    const std::string options = FConfig.Read("options.ini");
    const size_t at = options.find("menu_on_left_click_delay");
    return at != std::string::npos && options.substr(at, 64).find("1500") != std::string::npos;
  }, 20000ms)) << FConfig.Read("options.ini");
}

// A custom hot key that runs a macro: "ab" typed into the macro's memo, then the "<Enter>" button
// clicked puts the key in brackets at the memo's caret.
TEST_F(ConfigOptionsRoadTest, TheMacroKeyButtonPutsTheKeyAtTheMemosCaret) {
  StartConfig();
  ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Hot keys")) << WindowTree(FConfigProgram->Pid());
  HWND addKey = ShownControl("Add a hot key");
  ASSERT_TRUE(addKey) << WindowTree(FConfigProgram->Pid());
  HWND listWindow = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND l : Descendants(FMain, "SysListView32"))
      if (::IsWindowVisible(l) && TRemoteList(l, FConfigProgram->Handle()).Row("Stay on top") >= 0) listWindow = l;
    return listWindow != nullptr;
  }, 10000ms)) << WindowTree(FConfigProgram->Pid());
  TRemoteList list(listWindow, FConfigProgram->Handle());
  HWND kind = nullptr;
  for (HWND c : Descendants(FMain, "ComboBox"))
    if (::IsWindowVisible(c) && ScreenRectOf(c).right <= ScreenRectOf(addKey).left &&
        std::abs(ScreenRectOf(c).top - ScreenRectOf(addKey).top) < 12)
      kind = c;
  ASSERT_TRUE(kind) << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(ChooseInCombo(kind, "Run macro"));
  const int before = list.Count();
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(addKey); }, [&] { return list.Count() == before + 1; }));
  const int row = list.Count() - 1;
  ::SendMessageW(listWindow, LVM_ENSUREVISIBLE, row, FALSE);
  ASSERT_TRUE(ChooseRow(list, row));
  HWND memo = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND e : Descendants(FMain, "Edit"))
      if (::IsWindowVisible(e) && (::GetWindowLongW(e, GWL_STYLE) & ES_MULTILINE)) memo = e;
    return memo != nullptr;
  }, 10000ms)) << "the macro's memo\n" << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(memo); }, [&] { return FocusOf(FMain) == memo; }));
  Keys({VK_CONTROL, VK_END});
  Keys({'A'});
  Keys({'B'});
  ASSERT_TRUE(PumpUntil([&] { return WindowText(memo) == "ab"; }, 5000ms)) << WindowText(memo);
  HWND enter = ShownControl("<Enter>");
  ASSERT_TRUE(enter) << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(enter); }, [&] { return WindowText(memo) == "ab<Enter>"; }))
      << WindowText(memo);
  Settle(FMain);
  Shot("macro-key-inserted");
}

// The pixels near a colour (0xRRGGBB).
size_t CountNear(const std::vector<uint32_t>& pixels, uint32_t colour) {
  return std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) {
    return std::abs(int((p >> 16) & 0xFF) - int((colour >> 16) & 0xFF)) +
               std::abs(int((p >> 8) & 0xFF) - int((colour >> 8) & 0xFF)) + std::abs(int(p & 0xFF) - int(colour & 0xFF)) <
           24;
  });
}

// The frame colours of two Office 2007 skins' faces at rest: no grey of the style's skin comes
// near them.
constexpr uint32_t kOfficeBlueFrame = 0x7B9CCB, kOfficeSilverFrame = 0x98A0AE;

// The skin list of the title-bar buttons pages: every built-in skin by its name and strip.
// Notepad's rule shows one button (stay on top) in its title bar; notepad and the center run as
// Windows 7, whose painted frames take the skins' plain backgrounds (see CaptionButtonChainTest).
class SkinRoadTest : public ConfigOptionsRoadTest {
 protected:
  static constexpr char kNotepadVersionKey[] = "Software\\Wine\\AppDefaults\\notepad.exe";
  static constexpr char kCenterVersionKey[] = "Software\\Wine\\AppDefaults\\ZelquarCenter.exe";
  void SetUp() override {
    ConfigOptionsRoadTest::SetUp();
    Prepare(zqtest::RulesFileXml({zqtest::WindowRuleXml("Notepad", "Notepad", {{"StayOnTop", true, {}}})}));
    zqtest::WriteString(HKEY_CURRENT_USER, kNotepadVersionKey, "Version", "win7");
    zqtest::WriteString(HKEY_CURRENT_USER, kCenterVersionKey, "Version", "win7");
  }
  void TearDown() override {
    ConfigOptionsRoadTest::TearDown();
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kNotepadVersionKey);
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kCenterVersionKey);
  }

  // Notepad started before the center, its title bar's picture without our buttons.
  void StartNotepadBare() {
    FNotepadWnd = StartNotepad();
    ASSERT_TRUE(FNotepadWnd);
    RECT window{};
    ::GetWindowRect(FNotepadWnd, &window);
    FBar = {window.left, window.top, window.right, window.top + ::GetSystemMetrics(SM_CYCAPTION) + 8};
    MouseAt({0, 0});
    std::vector<uint32_t> previous;
    ASSERT_TRUE(PumpUntil([&] {
      BringForward(FNotepadWnd);
      ::RedrawWindow(FNotepadWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
      previous = std::move(FBarBefore);
      FBarBefore = zqtest::ScreenPixels(FBar);
      return ::GetForegroundWindow() == FNotepadWnd && FBarBefore == previous;
    }, 20000ms));
  }
  // The pixels of notepad's one button once the active bar shows one face, two pictures in a row
  // agree and the face is as wanted; the last settled face when that does not come in time.
  std::vector<uint32_t> ButtonFace(const std::function<bool(const std::vector<uint32_t>&)>& wanted,
                                   std::chrono::milliseconds timeout = 30000ms) {
    const int width = FBar.right - FBar.left, height = FBar.bottom - FBar.top;
    std::vector<uint32_t> face, last, settled;
    PumpUntil([&] {
      BringForward(FNotepadWnd);
      ::RedrawWindow(FNotepadWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
      const std::vector<uint32_t> bar = zqtest::ScreenPixels(FBar);
      const auto faces = Faces(FBarBefore, bar, width, height);
      last = std::move(face);
      face.clear();
      if (faces.size() != 1 || ::GetForegroundWindow() != FNotepadWnd) return false;
      // The button's own pixels: those of its columns that the bar did not have before.
      for (int y = 0; y < height; ++y)
        for (int x = faces[0].first; x < faces[0].second; ++x)
          if (bar[size_t(y) * width + x] != FBarBefore[size_t(y) * width + x]) face.push_back(bar[size_t(y) * width + x]);
      if (face != last) return false;
      settled = face;
      return wanted(face);
    }, timeout);
    return settled;
  }

  // The shown skin list of the window, and a real click on the skin's row.
  HWND PickSkin(HWND window, const std::string& skin) {
    HWND found = nullptr;
    PumpUntil([&] {
      for (HWND l : Descendants(window, "SysListView32"))
        if (::IsWindowVisible(l) && TRemoteList(l, FConfigProgram->Handle()).Row(skin) >= 0) found = l;
      return found != nullptr;
    }, 10000ms);
    if (!found) {
      std::string rows;
      for (HWND l : Descendants(window, "SysListView32"))
        if (::IsWindowVisible(l))
          for (const auto& text : TRemoteList(l, FConfigProgram->Handle()).Texts()) rows += "[" + text + "]";
      ADD_FAILURE() << "no list offers " << skin << ": " << rows;
      return nullptr;
    }
    TRemoteList picker(found, FConfigProgram->Handle());
    // Every built-in skin by the name it gives itself, in the table's order.
    EXPECT_EQ(picker.Texts(),
              (std::vector<std::string>{"Windows Classic", "Standard XP Blue", "XP Metallic Theme RC1",
                                        "Standard XP Green", "XP Media Center", "Vista Basic and Aero", "Windows 8 Aero",
                                        "Windows 8 Aero Basic", "Windows 10 Aero", "Office 2007 Black",
                                        "Office 2007 Blue", "Office 2007 Silver"}));
    const int row = picker.Row(skin);
    ::SendMessageW(found, LVM_ENSUREVISIBLE, row, FALSE);
    return ChooseRow(picker, row) ? found : nullptr;
  }

  HWND FNotepadWnd = nullptr;
  RECT FBar{};
  std::vector<uint32_t> FBarBefore;
};

// "Office 2007 Blue" is clicked in the skin list of the title-bar buttons page: the style's skin
// is no longer used, and the save names the skin in the options, which the center reads. The
// page's skin group, with the skin chosen, matches its picture.
TEST_F(SkinRoadTest, ASkinPickedOnTheTitleBarButtonsPageIsSavedInTheOptions) {
  ASSERT_NO_FATAL_FAILURE(StartNotepadBare());
  StartCenter();
  ASSERT_TRUE(zqtest::WaitForExtender(FNotepadWnd)) << "the hook library enters notepad\n" << Log();
  const std::vector<uint32_t> styleFace = ButtonFace([](const auto&) { return true; });
  ASSERT_FALSE(styleFace.empty()) << "notepad shows its one button\n" << Log();
  Shot("s-0-style-face");
  StartConfig();
  ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Title-bar buttons")) << WindowTree(FConfigProgram->Pid());
  HWND picker = PickSkin(FMain, "Office 2007 Blue");
  ASSERT_TRUE(picker) << WindowTree(FConfigProgram->Pid());
  HWND styleBox = ShownControl("Use the skin that fits the window's visual style");
  ASSERT_TRUE(styleBox);
  EXPECT_TRUE(PumpUntil([&] { return !Checked(styleBox); }, 5000ms)) << "a skin picked leaves the style's";
  ASSERT_TRUE(Save());
  ASSERT_TRUE(PumpUntil([&] {
    const std::string options = FConfig.Read("options.ini");
    return options.find(">Office2007_Blue<") != std::string::npos && StoredBool(options, "use_default_skin") == false;
  }, 20000ms)) << FConfig.Read("options.ini");

  ASSERT_TRUE(BringForward(FMain));
  MouseAt({0, 0});
  const formstest::TPixels shown = SettledPicture(FMain, ::GetParent(picker));
  EXPECT_EQ(formstest::CompareWithGolden(GoldenPath("options_skin_group"), "options_skin_group", shown), "");

  // Notepad's button takes the picked skin's face, framed in its blue, where the style's skin has
  // a bare glyph.
  ::SetWindowPos(FMain, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const std::vector<uint32_t> pickedFace =
      ButtonFace([](const auto& face) { return CountNear(face, kOfficeBlueFrame) >= 20; });
  Shot("s-1-picked-face");
  EXPECT_LE(CountNear(styleFace, kOfficeBlueFrame), 2u);
  EXPECT_GE(CountNear(pickedFace, kOfficeBlueFrame), 20u) << "no face in Office 2007 Blue's frame\n" << Log();
}

// A skin picked in a rule, on the rule editor's title-bar buttons page: the rule's "use the default
// skin" box clears, and OK saves the rule with the skin as its own. The page's skin row,
// with the skin chosen, matches its picture.
TEST_F(SkinRoadTest, ASkinPickedInTheRuleEditorIsSavedAsTheRulesOwn) {
  ASSERT_NO_FATAL_FAILURE(StartNotepadBare());
  StartCenter();
  ASSERT_TRUE(zqtest::WaitForExtender(FNotepadWnd)) << "the hook library enters notepad\n" << Log();
  const std::vector<uint32_t> styleFace = ButtonFace([](const auto&) { return true; });
  ASSERT_FALSE(styleFace.empty()) << "notepad shows its one button\n" << Log();
  StartConfig();
  TRemoteList rules(FRules, FConfigProgram->Handle());
  const int row = rules.Row("Notepad");
  ASSERT_GE(row, 0) << rules.Texts().size();
  WaitDoubleClickTime();
  ASSERT_TRUE(ClickUntil([&] { return rules.LabelPoint(row); }, [&] { return rules.Selected(row); }));
  WaitDoubleClickTime();
  Click(rules.LabelPoint(row), 2);
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(WaitForSettingsWindow(FConfigProgram->Pid(), FMain, editor, caption)) << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(ShowEditorPage(editor, FConfigProgram->Handle(), 1)) << "the title-bar buttons' page";
  HWND picker = PickSkin(editor, "Office 2007 Silver");
  ASSERT_TRUE(picker) << WindowTree(FConfigProgram->Pid());
  HWND defaultBox = nullptr;
  PumpUntil([&] { return (defaultBox = ShownWithText(editor, "Use the default skin")) != nullptr; }, 5000ms);
  ASSERT_TRUE(defaultBox);
  EXPECT_TRUE(PumpUntil([&] { return !Checked(defaultBox); }, 5000ms)) << "a skin picked leaves the default one";
  MouseAt({0, 0});
  const formstest::TPixels shown = SettledPicture(editor, ::GetParent(picker));

  const std::string before = FConfig.Read("WindowRules.ini");
  Click(CentreOf(OkButtonOf(editor)));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(editor); }, 10000ms)) << "OK closes the window";
  ASSERT_TRUE(PumpUntil([&] { return FConfig.Read("WindowRules.ini") != before; }, 20000ms)) << "the rules were saved";
  const std::string saved = FConfig.Read("WindowRules.ini");
  EXPECT_EQ(StoredBool(saved, "use_default_skin"), std::optional<bool>(false)) << saved;
  EXPECT_NE(saved.find("<param name=\"skin\">Office2007_Silver</param>"), std::string::npos) << saved;
  EXPECT_EQ(formstest::CompareWithGolden(GoldenPath("editor_skin_row"), "editor_skin_row", shown), "");

  // Notepad's button takes the rule's own skin, framed in its silver.
  ::SetWindowPos(FMain, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const std::vector<uint32_t> pickedFace =
      ButtonFace([](const auto& face) { return CountNear(face, kOfficeSilverFrame) >= 20; });
  Shot("e-1-picked-face");
  EXPECT_LE(CountNear(styleFace, kOfficeSilverFrame), 2u);
  EXPECT_GE(CountNear(pickedFace, kOfficeSilverFrame), 20u) << "no face in Office 2007 Silver's frame\n" << Log();
}

// Dragging is switched on with Alt as its key on its page and saved: the registry holds the switch
// and the key, and the center's host puts in the mouse hook that the dragging needs.
TEST_F(ConfigOptionsRoadTest, WindowDraggingIsSwitchedOnWithItsKeyOnItsPage) {
  StartCenter();
  ASSERT_NO_FATAL_FAILURE(SwitchDraggingOnWithAlt());
  // Dragging ships switched on, so the host may have put the hook in at the start already.
  EXPECT_TRUE(PumpUntil([&] { return CountOf(Log(), "InstallMouseHook") > 0; }, 30000ms))
      << "the center takes the switch up\n" << Log();
}

// A combination made on its page: "Add a combination", then two actions chosen in the kinds' list
// and added, the second moved above the first, saved: the list shows them in their new order and
// the options file holds both.
TEST_F(ConfigOptionsRoadTest, ACombinationsActionsAreAddedAndOrderedOnItsPage) {
  StartConfig();
  ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Combinations of actions")) << WindowTree(FConfigProgram->Pid());
  HWND addCombination = ShownControl("Add a combination");
  ASSERT_TRUE(addCombination) << WindowTree(FConfigProgram->Pid());
  // The page's two lists: the combinations over their actions.
  std::vector<HWND> lists;
  ASSERT_TRUE(PumpUntil([&] {
    lists.clear();
    for (HWND l : Descendants(FMain, "SysListView32"))
      if (::IsWindowVisible(l)) lists.push_back(l);
    std::sort(lists.begin(), lists.end(), [](HWND a, HWND b) { return ScreenRectOf(a).top < ScreenRectOf(b).top; });
    return lists.size() == 2;
  }, 10000ms)) << WindowTree(FConfigProgram->Pid());
  TRemoteList combinations(lists[0], FConfigProgram->Handle()), steps(lists[1], FConfigProgram->Handle());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(addCombination); }, [&] { return combinations.Count() == 1; }));
  ASSERT_TRUE(ChooseRow(combinations, 0));
  HWND kind = nullptr;
  for (HWND c : Descendants(FMain, "ComboBox"))
    if (::IsWindowVisible(c) && ScreenRectOf(c).left >= ScreenRectOf(lists[1]).right &&
        ScreenRectOf(c).top >= ScreenRectOf(lists[1]).top - 4)
      kind = c;
  ASSERT_TRUE(kind) << WindowTree(FConfigProgram->Pid());
  HWND addAction = ShownControl("Add action");
  ASSERT_TRUE(addAction);
  int added = 0;
  for (const char* action : {"Stay on top", "Roll up window"}) {
    ASSERT_TRUE(ChooseInCombo(kind, action)) << action;
    ++added;
    ASSERT_TRUE(ClickUntil([&] { return CentreOf(addAction); }, [&] { return steps.Count() == added; })) << action;
  }
  EXPECT_EQ(steps.Texts(), (std::vector<std::string>{"Stay on top", "Roll up window"}));
  ASSERT_TRUE(ChooseRow(steps, steps.Row("Roll up window")));
  HWND up = ShownControl("Move up");
  ASSERT_TRUE(up);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(up); }, [&] { return steps.Row("Roll up window") == 0; }))
      << "moved up: " << steps.Texts().front();
  EXPECT_EQ(steps.Texts(), (std::vector<std::string>{"Roll up window", "Stay on top"}));
  Shot("combination_page");
  // The mouse resting on "Remove action" shows its tip in words with its key, in a window that
  // leaves no button on the taskbar (an owned one).
  HWND remove = ShownControl("Remove action");
  ASSERT_TRUE(remove);
  const POINT onRemove = CentreOf(remove);
  ASSERT_TRUE(zqtest::x::MoveTo({onRemove.x - 1, onRemove.y}) && zqtest::x::MoveTo(onRemove));
  HWND tip = nullptr;
  EXPECT_TRUE(PumpUntil([&] {
    tip = nullptr;
    for (HWND w : VisibleTopLevelWindowsOf(FConfigProgram->Pid()))
      if (ClassOf(w) == "THintWindow") tip = w;
    return tip && WindowText(tip) == "Remove action (Del)";
  }, 10000ms)) << "the tip: " << (tip ? WindowText(tip) : std::string("none"));
  if (tip) {
    EXPECT_TRUE(::GetWindow(tip, GW_OWNER)) << "an owned window, which gets no taskbar button";
    Shot("remove_action_tip");
  }
  ASSERT_TRUE(zqtest::x::MoveTo({0, 0}));
  ASSERT_TRUE(Save());
  EXPECT_TRUE(PumpUntil([&] {
    const std::string stored = FConfig.Read("options.ini");
    return stored.find("WindowRollup") != std::string::npos && stored.find("StayOnTop") != std::string::npos;
  }, 20000ms)) << FConfig.Read("options.ini");
}

// The shown lists of the main window, from the top down.
std::vector<HWND> ShownListsTopDown(HWND main) {
  std::vector<HWND> lists;
  for (HWND l : Descendants(main, "SysListView32"))
    if (::IsWindowVisible(l)) lists.push_back(l);
  std::sort(lists.begin(), lists.end(), [](HWND a, HWND b) { return ScreenRectOf(a).top < ScreenRectOf(b).top; });
  return lists;
}

HWND ComboLeftOf(HWND main, HWND button);

// The Hot keys page with a key of its own added ("Combination of actions"), the window then made
// shorter: the page is taller than the room under its header and shows a scroll bar; clicks on the
// bar bring its last control whole into view.
TEST_F(ConfigOptionsRoadTest, ATallerHotKeysPageScrollsToItsLastControl) {
  StartConfig();
  ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Hot keys")) << WindowTree(FConfigProgram->Pid());
  HWND add = ShownControl("Add a hot key");
  ASSERT_TRUE(add) << WindowTree(FConfigProgram->Pid());
  const HWND list = ShownListsTopDown(FMain).front();
  TRemoteList keys(list, FConfigProgram->Handle());
  const int before = keys.Count();
  ASSERT_TRUE(ChooseInCombo(ComboLeftOf(FMain, add), "Combination of actions"));
  ASSERT_TRUE(XClickUntil([&] { return CentreOf(add); }, [&] { return keys.Count() == before + 1; }));
  // The page: the frame the list stands in; what a user sees of it is its client area.
  const HWND page = ::GetParent(list);
  const auto visible = [&] {
    RECT client{};
    ::GetClientRect(page, &client);
    ::MapWindowPoints(page, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
  };
  // The lowest shown control of the page (the added key's own settings).
  const auto lowest = [&] {
    std::vector<HWND> shown;
    ::EnumChildWindows(page, [](HWND w, LPARAM p) {
      if (::IsWindowVisible(w)) reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
      return TRUE;
    }, reinterpret_cast<LPARAM>(&shown));
    HWND low = nullptr;
    for (HWND w : shown)
      if (!low || ScreenRectOf(w).bottom > ScreenRectOf(low).bottom) low = w;
    return low;
  };
  const auto rectText = [](const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + ".." + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  };
  // The window made 600 pixels tall by a real drag of its bottom edge.
  const RECT window = ScreenRectOf(FMain);
  const POINT edge{(window.left + window.right) / 2, window.bottom - 2};
  ASSERT_TRUE(zqtest::x::Drag(edge, {edge.x, window.top + 600 - 2}));
  ASSERT_TRUE(PumpUntil([&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (::GetGUIThreadInfo(::GetWindowThreadProcessId(FMain, nullptr), &info) && (info.flags & GUI_INMOVESIZE)) {
      zqtest::x::Press();  // Wine's sizing loop missed the release
      zqtest::x::Release();
      return false;
    }
    return ScreenRectOf(FMain).bottom - ScreenRectOf(FMain).top == 600;
  }, 10000ms)) << rectText(ScreenRectOf(FMain));
  HWND last = nullptr;
  PumpUntil([&] { return (last = lowest()) && ScreenRectOf(last).bottom > visible().bottom; }, 5000ms);
  Shot("hotkeys-page-own-key");
  ASSERT_TRUE(PumpUntil([&] { return (last = lowest()) && ScreenRectOf(last).bottom > visible().bottom; }, 10000ms))
      << "the page is taller than its room: " << ClassOf(last) << " " << rectText(ScreenRectOf(last)) << " in "
      << rectText(visible());
  std::string chain;
  for (HWND w = list; w && w != FMain; w = ::GetParent(w))
    chain += ClassOf(w) + " " + rectText(ScreenRectOf(w)) + ((::GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL) ? " bar" : "") + "\n";
  ASSERT_TRUE(::GetWindowLongW(page, GWL_STYLE) & WS_VSCROLL) << "the page shows a scroll bar\n" << chain << ClassOf(last) << rectText(ScreenRectOf(last));
  // Clicks on the bar's down arrow (at the page's bottom right) until the last control is in view.
  const RECT frame = ScreenRectOf(page);
  const POINT down{frame.right - 8, frame.bottom - 8};
  EXPECT_TRUE(PumpUntil([&] {
    if (ScreenRectOf(last).bottom <= visible().bottom) return true;
    zqtest::x::Click(down);
    return PumpUntil([&] { return ScreenRectOf(last).bottom <= visible().bottom; }, 300ms);
  }, 30000ms)) << ClassOf(last) << " " << rectText(ScreenRectOf(last)) << " in " << rectText(visible());
  EXPECT_GE(ScreenRectOf(last).top, visible().top) << "and whole";
  Shot("hotkeys-page-scrolled");
}

// A program to start, added on its page as "Shortcut 1", renamed in place as on Windows: F2 types
// over its name (pasted with Ctrl+V: "Блокнот 規則", beyond the code page, which the display's
// typing does not bring whole) and Enter takes it; a double click types over it again and Escape
// keeps the name; the save holds the new name.
TEST_F(ConfigOptionsRoadTest, AProgramToStartIsRenamedInPlaceByF2AndADoubleClick) {
  const std::wstring renamed = L"\x0411\x043B\x043E\x043A\x043D\x043E\x0442 \x898F\x5247";
  StartConfig();
  ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Programs to start")) << WindowTree(FConfigProgram->Pid());
  HWND add = ShownControl("Add a program");
  ASSERT_TRUE(add) << WindowTree(FConfigProgram->Pid());
  std::vector<HWND> lists;
  ASSERT_TRUE(PumpUntil([&] { return (lists = ShownListsTopDown(FMain)).size() == 1; }, 10000ms));
  TRemoteList shortcuts(lists[0], FConfigProgram->Handle());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(add); }, [&] { return shortcuts.Count() == 1; }));
  ASSERT_EQ(shortcuts.Text(0), "Shortcut 1");
  const auto typing = [&] { return LabelEditorOf(lists[0]); };

  // F2, the name typed through the display (checked before Enter: the display may drop a character).
  ASSERT_TRUE(ChooseRow(shortcuts, 0, [](POINT at) { zqtest::x::Click(at); }));
  ASSERT_TRUE(zqtest::x::Key(L"F2"));
  HWND label = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (label = typing()) != nullptr; }, 10000ms))
      << "F2 starts typing the name\n" << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(PutWideOnClipboard(renamed));
  ASSERT_TRUE(PumpUntil([&] {
    if (WideText(label) == renamed) return true;
    zqtest::x::Key(L"ctrl+a");
    zqtest::x::Key(L"ctrl+v");
    return PumpUntil([&] { return WideText(label) == renamed; }, 3000ms);
  }, 30000ms)) << "pasted: " << WideToUtf8(WideText(label));
  Shot("shortcut-renaming");
  ASSERT_TRUE(zqtest::x::Key(L"Return"));
  ASSERT_TRUE(PumpUntil([&] { return !typing() && shortcuts.WideText(0) == renamed; }, 10000ms))
      << shortcuts.Text(0);

  // A double click types over it again; Escape keeps the name.
  WaitDoubleClickTime();
  ASSERT_TRUE(zqtest::x::Click(shortcuts.LabelPoint(0), 1, 2));
  ASSERT_TRUE(PumpUntil([&] { return (label = typing()) != nullptr; }, 10000ms))
      << "a double click starts typing the name\n" << WindowTree(FConfigProgram->Pid());
  EXPECT_EQ(WideText(label), renamed);
  ASSERT_TRUE(zqtest::x::Type(L"Other"));
  ASSERT_TRUE(zqtest::x::Key(L"Escape"));
  ASSERT_TRUE(PumpUntil([&] { return !typing(); }, 10000ms));
  EXPECT_EQ(shortcuts.WideText(0), renamed) << "Escape keeps the name";
  EXPECT_TRUE(::IsWindowVisible(FMain)) << "Escape ends the typing, not the window";
  Shot("shortcut-renamed");

  ASSERT_TRUE(Save());
  const std::string stored = WideToAnsiText(renamed);
  EXPECT_TRUE(PumpUntil([&] { return FConfig.Read("options.ini").find("name=\"" + stored + "\"") != std::string::npos; },
                        20000ms))
      << FConfig.Read("options.ini");
  EXPECT_EQ(FConfig.Read("options.ini").find("Shortcut 1"), std::string::npos) << FConfig.Read("options.ini");
}

// The shown combo box on the row of a button, left of it.
HWND ComboLeftOf(HWND main, HWND button) {
  HWND found = nullptr;
  for (HWND c : Descendants(main, "ComboBox"))
    if (::IsWindowVisible(c) && ScreenRectOf(c).right <= ScreenRectOf(button).left &&
        std::abs(ScreenRectOf(c).top - ScreenRectOf(button).top) < 12)
      found = c;
  return found;
}

class ComboRoadTest : public ConfigOptionsRoadTest {
 protected:
  // On the combinations page: a new combination with stay on top, roll up and transparency, the
  // last one's level typed into its own settings under the list.
  void MakeThreeStepCombination() {
    ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Combinations of actions")) << WindowTree(FConfigProgram->Pid());
    HWND addCombination = ShownControl("Add a combination");
    ASSERT_TRUE(addCombination) << WindowTree(FConfigProgram->Pid());
    std::vector<HWND> lists;
    ASSERT_TRUE(PumpUntil([&] { return (lists = ShownListsTopDown(FMain)).size() == 2; }, 10000ms));
    TRemoteList combinations(lists[0], FConfigProgram->Handle()), steps(lists[1], FConfigProgram->Handle());
    ASSERT_TRUE(ClickUntil([&] { return CentreOf(addCombination); }, [&] { return combinations.Count() == 1; }));
    ASSERT_TRUE(ChooseRow(combinations, 0));
    HWND addAction = ShownControl("Add action");
    ASSERT_TRUE(addAction);
    HWND kind = nullptr;
    for (HWND c : Descendants(FMain, "ComboBox"))
      if (::IsWindowVisible(c) && ScreenRectOf(c).left >= ScreenRectOf(lists[1]).right &&
          ScreenRectOf(c).bottom <= ScreenRectOf(addAction).top)
        kind = c;
    ASSERT_TRUE(kind) << WindowTree(FConfigProgram->Pid());
    int added = 0;
    for (const char* action : {"Stay on top", "Roll up window", "Transparency"}) {
      ASSERT_TRUE(ChooseInCombo(kind, action)) << action;
      ++added;
      ASSERT_TRUE(ClickUntil([&] { return CentreOf(addAction); }, [&] { return steps.Count() == added; })) << action;
    }
    ASSERT_TRUE(ChooseRow(steps, steps.Row("Transparency")));
    // The step's own level, under the steps.
    HWND level = ShownEditBelow(lists[1], "25");
    ASSERT_TRUE(level) << "the transparency step's level\n" << WindowTree(FConfigProgram->Pid());
    ASSERT_TRUE(ClickUntil([&] { return CentreOf(level); }, [&] { return FocusOf(FMain) == level; }));
    Keys({VK_END});
    Keys({VK_BACK});
    Keys({VK_BACK});
    Keys({'4'});
    Keys({'0'});
    ASSERT_TRUE(PumpUntil([&] { return WindowText(level) == "40"; }, 5000ms)) << WindowText(level);
    MouseAt({0, 0});
    Shot("combination_steps_page");
  }

  // A new item of the kind "Combination of actions" on the page of the entry, chosen in its list,
  // its actions taken from the one combination with the button under the list.
  void AddCombinationItem(const std::string& node, const std::string& addText, HWND& listWindow, int& row) {
    ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), node)) << WindowTree(FConfigProgram->Pid());
    HWND add = ShownControl(addText);
    ASSERT_TRUE(add) << WindowTree(FConfigProgram->Pid());
    std::vector<HWND> lists;
    ASSERT_TRUE(PumpUntil([&] { return !(lists = ShownListsTopDown(FMain)).empty(); }, 10000ms));
    listWindow = lists[0];
    TRemoteList list(listWindow, FConfigProgram->Handle());
    HWND kind = ComboLeftOf(FMain, add);
    ASSERT_TRUE(kind) << WindowTree(FConfigProgram->Pid());
    ASSERT_TRUE(ChooseInCombo(kind, "Combination of actions"));
    const int before = list.Count();
    ASSERT_TRUE(ClickUntil([&] { return CentreOf(add); }, [&] { return list.Count() == before + 1; }));
    row = list.Count() - 1;
    ::SendMessageW(listWindow, LVM_ENSUREVISIBLE, row, FALSE);
    ASSERT_TRUE(ChooseRow(list, row));
    // The item's name shows as its language has it, not as the key.
    ASSERT_TRUE(ShownControl("Combination of actions")) << WindowTree(FConfigProgram->Pid());
    EXPECT_FALSE(ShownWithText(FMain, "%Action_ComboAction_Caption%"));
    HWND take = ShownControl("Take the actions of a combination...");
    ASSERT_TRUE(take) << WindowTree(FConfigProgram->Pid());
    HWND taken = TakenList(take);
    ASSERT_TRUE(taken) << WindowTree(FConfigProgram->Pid());
    TRemoteList steps(taken, FConfigProgram->Handle());
    EXPECT_EQ(steps.Count(), 0);
    // One combination: the button takes it without a menu.
    ASSERT_TRUE(ClickUntil([&] { return CentreOf(take); }, [&] { return steps.Count() == 3; }))
        << WindowTree(FConfigProgram->Pid());
    EXPECT_EQ(steps.Texts(), (std::vector<std::string>{"Stay on top", "Roll up window", "Transparency"}));
  }

  // The center and notepad running, the program on the window-sizes page, whose one list has one
  // new own size from "Add a size".
  void AddOwnSize(HWND& notepad, std::vector<HWND>& lists) {
    StartCenter();
    notepad = StartNotepad();
    ASSERT_TRUE(notepad);
    ASSERT_TRUE(zqtest::WaitForExtender(notepad)) << "the hook library enters notepad\n" << Log();
    StartConfig();
    ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Window sizes")) << WindowTree(FConfigProgram->Pid());
    HWND addSize = ShownControl("Add a size");
    ASSERT_TRUE(addSize) << WindowTree(FConfigProgram->Pid());
    ASSERT_TRUE(PumpUntil([&] { return (lists = ShownListsTopDown(FMain)).size() == 1; }, 10000ms));
    TRemoteList sizes(lists[0], FConfigProgram->Handle());
    ASSERT_TRUE(XClickUntil([&] { return CentreOf(addSize); }, [&] { return sizes.Count() == 1; }));
  }
  // On the hot-keys page: a new key of the kind "Resize window", given the size of that name from
  // its list (offered after the built-in ones) and Ctrl+Alt+R, saved with the size as stored; the
  // program is then put out of the way.
  void AddResizeKey(const std::string& sizeName, const std::string& storedSize) {
    ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Hot keys")) << WindowTree(FConfigProgram->Pid());
    HWND addKey = ShownControl("Add a hot key");
    ASSERT_TRUE(addKey);
    HWND keysList = ShownListsTopDown(FMain).front();
    TRemoteList keys(keysList, FConfigProgram->Handle());
    HWND kind = ComboLeftOf(FMain, addKey);
    ASSERT_TRUE(kind);
    ASSERT_TRUE(ChooseInCombo(kind, "Resize window"));
    const int before = keys.Count();
    ASSERT_TRUE(XClickUntil([&] { return CentreOf(addKey); }, [&] { return keys.Count() == before + 1; }));
    ::SendMessageW(keysList, LVM_ENSUREVISIBLE, keys.Count() - 1, FALSE);
    ASSERT_TRUE(ChooseRow(keys, keys.Count() - 1));
    HWND sizeBox = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      for (HWND c : Descendants(FMain, "ComboBox"))
        if (::IsWindowVisible(c) && ScreenRectOf(c).top > ScreenRectOf(addKey).bottom &&
            ::SendMessageA(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(sizeName.c_str())) >= 0)
          sizeBox = c;
      return sizeBox != nullptr;
    }, 10000ms)) << WindowTree(FConfigProgram->Pid());
    ASSERT_TRUE(ChooseInCombo(sizeBox, sizeName)) << "the own size is offered by name";
    const int entries = static_cast<int>(::SendMessageW(sizeBox, CB_GETCOUNT, 0, 0));
    EXPECT_GE(entries, 9) << "the built-in sizes are there too";
    EXPECT_EQ(::SendMessageA(sizeBox, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(sizeName.c_str())),
              entries - 1)
        << "after the built-in ones";
    EXPECT_GE(::SendMessageA(sizeBox, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>("the whole work area")), 0)
        << "a built-in size by its name";
    ASSERT_NO_FATAL_FAILURE(GiveCtrlAltKey(keysList, 'R'));
    ASSERT_TRUE(Save());
    ASSERT_TRUE(PumpUntil([&] {
      const std::string stored = FConfig.Read("options.ini");
      const size_t at = stored.find("custom_hotkey_1");
      return at != std::string::npos && stored.find(">" + storedSize + "<", at) != std::string::npos &&
             stored.find("Ctrl+Alt+82", at) != std::string::npos;
    }, 20000ms)) << FConfig.Read("options.ini");
    ::ShowWindowAsync(FMain, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return ::IsIconic(FMain) != FALSE; }, 10000ms));
  }
  // Ctrl+Alt+R over notepad, again while it is not yet sized as wanted.
  bool PressResizeKeyUntil(HWND notepad, const std::function<bool()>& sized) {
    return PumpUntil([&] {
      if (sized()) return true;
      BringForward(notepad);
      zqtest::x::Key(L"ctrl+alt+r");
      return PumpUntil(sized, 3000ms);
    }, 30000ms);
  }

  // The actions an entry took from a combination: the list beside its button.
  HWND TakenList(HWND take) {
    HWND taken = nullptr;
    for (HWND l : ShownListsTopDown(FMain))
      if (ScreenRectOf(l).left > ScreenRectOf(take).right && std::abs(ScreenRectOf(l).top - ScreenRectOf(take).top) < 30)
        taken = l;
    return taken;
  }

  // The box of the text among the shown check boxes of the main window below a window.
  HWND BoxBelow(HWND above, const char* text) {
    HWND found = nullptr;
    for (HWND b : Descendants(FMain, "Button"))
      if (::IsWindowVisible(b) && WindowText(b) == text && ScreenRectOf(b).top > ScreenRectOf(above).bottom) found = b;
    return found;
  }

  // Notepad as it was: not on top, not rolled up, opaque (the test takes its layered style away).
  bool Ontop(HWND notepad) { return (::GetWindowLongW(notepad, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
  bool RolledUp(HWND notepad) { return ScreenRectOf(notepad).bottom - ScreenRectOf(notepad).top < 100; }
  bool Alpha(HWND notepad, BYTE wanted) {
    BYTE alpha = 255;
    DWORD flags = 0;
    return ::GetLayeredWindowAttributes(notepad, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) && alpha == wanted;
  }
};

// A combination made on its page with three actions (stay on top, roll up, and transparency with
// its level set to 40 in the action's own settings) is taken into a custom hot key and a custom
// click with their "Take the actions of a combination..." button, then saved: one press of the key
// and one Ctrl+right click on notepad's title bar each run all three actions on notepad.
TEST_F(ComboRoadTest, ACombinationMadeOnItsPageRunsAllItsActionsFromAKeyAndAClick) {
  StartCenter();
  HWND notepad = StartNotepad();
  ASSERT_TRUE(notepad);
  ASSERT_TRUE(zqtest::WaitForExtender(notepad)) << "the hook library enters notepad\n" << Log();
  StartConfig();
  ASSERT_NO_FATAL_FAILURE(MakeThreeStepCombination());

  HWND keysList = nullptr;
  int keyRow = -1;
  ASSERT_NO_FATAL_FAILURE(AddCombinationItem("Hot keys", "Add a hot key", keysList, keyRow));
  ASSERT_NO_FATAL_FAILURE(GiveCtrlAltKey(keysList, 'K'));
  MouseAt({0, 0});
  Shot("combination_hot_key");

  HWND clicksList = nullptr;
  int clickRow = -1;
  ASSERT_NO_FATAL_FAILURE(AddCombinationItem("Mouse clicks", "Add a click", clicksList, clickRow));
  // The chosen click: switched on, Ctrl with the right button on the title bar (its defaults).
  for (const char* text : {"Use this click", "Ctrl"}) {
    HWND box = BoxBelow(clicksList, text);
    ASSERT_TRUE(box) << text << "\n" << WindowTree(FConfigProgram->Pid());
    ASSERT_TRUE(ClickUntil([&] { return CentreOf(box); }, [&] { return Checked(box); })) << text;
  }

  ASSERT_TRUE(Save());
  ASSERT_TRUE(PumpUntil([&] {
    const std::string stored = FConfig.Read("options.ini");
    for (const char* item : {"custom_hotkey_1", "Custom Mouse Click_1"}) {
      const size_t at = stored.find(item);
      if (at == std::string::npos || CountOf(stored.substr(at), "TRANSPARENTON") < 1) return false;
    }
    return stored.find("Ctrl+Alt+75") != std::string::npos && CountOf(stored, "COMBOAGENTS") >= 3;
  }, 20000ms)) << FConfig.Read("options.ini");
  ::ShowWindowAsync(FMain, SW_MINIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return ::IsIconic(FMain) != FALSE; }, 10000ms));

  const BYTE wanted = TransparencyToAlpha(40);
  const auto allThree = [&] { return Ontop(notepad) && RolledUp(notepad) && Alpha(notepad, wanted); };
  ASSERT_TRUE(BringForward(notepad));
  ASSERT_FALSE(Ontop(notepad) || RolledUp(notepad));
  EXPECT_TRUE(PumpUntil([&] {
    if (allThree()) return true;
    if (Ontop(notepad) || RolledUp(notepad)) return false;  // a half-run press: not tried again
    BringForward(notepad);
    Keys({VK_CONTROL, VK_MENU, 'K'});
    return PumpUntil(allThree, 3000ms);
  }, 30000ms)) << "the key: on top " << Ontop(notepad) << ", rolled up " << RolledUp(notepad) << ", alpha "
               << Alpha(notepad, wanted) << "\n" << Log();

  // The key again takes back the two switches; the transparency goes with the layered style.
  ASSERT_TRUE(PumpUntil([&] {
    if (!Ontop(notepad) && !RolledUp(notepad)) return true;
    BringForward(notepad);
    Keys({VK_CONTROL, VK_MENU, 'K'});
    return PumpUntil([&] { return !Ontop(notepad) && !RolledUp(notepad); }, 3000ms);
  }, 30000ms)) << Log();
  ::SetWindowLongW(notepad, GWL_EXSTYLE, ::GetWindowLongW(notepad, GWL_EXSTYLE) & ~WS_EX_LAYERED);
  ASSERT_FALSE(Alpha(notepad, wanted));

  const auto clickTitleBar = [&] {
    BringForward(notepad);
    const RECT r = ScreenRectOf(notepad);
    const POINT at{(r.left + r.right) / 2 - 40, r.top + ::GetSystemMetrics(SM_CYCAPTION) / 2 + 4};
    zqtest::PlacePointer(at);
    zqtest::SendKey(VK_CONTROL, false);
    zqtest::SendMouseAt(MOUSEEVENTF_RIGHTDOWN, at);
    zqtest::SendMouseAt(MOUSEEVENTF_RIGHTUP, at);
    zqtest::SendKey(VK_CONTROL, true);
  };
  EXPECT_TRUE(PumpUntil([&] {
    if (allThree()) return true;
    if (Ontop(notepad) || RolledUp(notepad)) return false;  // a click that ran: not tried again
    Keys({VK_ESCAPE});  // a system menu that a missed click opened
    clickTitleBar();
    return PumpUntil(allThree, 3000ms);
  }, 30000ms)) << "the click: on top " << Ontop(notepad) << ", rolled up " << RolledUp(notepad) << ", alpha "
               << Alpha(notepad, wanted) << "\n" << Log();
}

// A combination of three steps (stay on top, roll up, transparency) taken into a custom hot key and
// a custom click, saved, and the program closed and opened again: every step shows its action's
// name on the combinations page and in the key's and the click's list of the actions it runs (the
// two steps without settings of their own came back as empty rows). The clicks list shows the
// click's key without a plus after it.
TEST_F(ComboRoadTest, ACombinationsStepsKeepTheirNamesWhenTheProgramIsOpenedAgain) {
  StartConfig();
  ASSERT_NO_FATAL_FAILURE(MakeThreeStepCombination());
  HWND list = nullptr;
  int row = -1;
  ASSERT_NO_FATAL_FAILURE(AddCombinationItem("Hot keys", "Add a hot key", list, row));
  ASSERT_NO_FATAL_FAILURE(AddCombinationItem("Mouse clicks", "Add a click", list, row));
  HWND ctrl = BoxBelow(list, "Ctrl");
  ASSERT_TRUE(ctrl) << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(XClickUntil([&] { return CentreOf(ctrl); }, [&] { return Checked(ctrl); }));
  ASSERT_TRUE(Save());
  ASSERT_TRUE(PumpUntil([&] {
    const std::string stored = FConfig.Read("options.ini");
    return stored.find("custom_hotkey_1") != std::string::npos &&
           stored.find("Custom Mouse Click_1") != std::string::npos && CountOf(stored, "COMBOAGENTS") >= 3 &&
           CountOf(stored, "New combination of actions</param>") >= 3;
  }, 20000ms)) << FConfig.Read("options.ini");
  ASSERT_TRUE(CloseProgram(*FConfigProgram, FMain)) << WindowTree(FConfigProgram->Pid());

  StartConfig();
  const std::vector<std::string> names{"Stay on top", "Roll up window", "Transparency"};
  ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Combinations of actions")) << WindowTree(FConfigProgram->Pid());
  std::vector<HWND> lists;
  ASSERT_TRUE(PumpUntil([&] { return (lists = ShownListsTopDown(FMain)).size() == 2; }, 10000ms));
  TRemoteList combinations(lists[0], FConfigProgram->Handle()), steps(lists[1], FConfigProgram->Handle());
  ASSERT_EQ(combinations.Count(), 1);
  ASSERT_TRUE(XClickUntil([&] { return combinations.IconPoint(0); }, [&] { return combinations.Selected(0); }));
  EXPECT_TRUE(PumpUntil([&] { return steps.Texts() == names; }, 10000ms))
      << "the combination's steps: " << ::testing::PrintToString(steps.Texts());
  zqtest::x::MoveTo({0, 0});
  Shot("combination_page_opened_again");

  for (const auto& [node, add] : {std::pair{"Hot keys", "Add a hot key"}, {"Mouse clicks", "Add a click"}}) {
    SCOPED_TRACE(node);
    ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), node)) << WindowTree(FConfigProgram->Pid());
    ASSERT_TRUE(ShownControl(add));
    HWND entries = ShownListsTopDown(FMain).front();
    TRemoteList items(entries, FConfigProgram->Handle());
    const int last = items.Count() - 1;
    ::SendMessageW(entries, LVM_ENSUREVISIBLE, last, FALSE);
    ASSERT_TRUE(XClickUntil([&] { return items.IconPoint(last); }, [&] { return items.Selected(last); }));
    EXPECT_EQ(items.Text(last), "New combination of actions") << "the entry goes by its combination's name";
    if (std::string(node) == "Mouse clicks") {
      EXPECT_EQ(items.Text(last, 1), "Ctrl") << "the keys of the click";
    }
    HWND take = ShownControl("Take the actions of a combination...");
    ASSERT_TRUE(take) << WindowTree(FConfigProgram->Pid());
    HWND taken = TakenList(take);
    ASSERT_TRUE(taken) << WindowTree(FConfigProgram->Pid());
    TRemoteList actions(taken, FConfigProgram->Handle());
    EXPECT_TRUE(PumpUntil([&] { return actions.Texts() == names; }, 10000ms))
        << "the actions it runs: " << ::testing::PrintToString(actions.Texts());
  }
  zqtest::x::MoveTo({0, 0});
  Shot("combination_click_opened_again");
}

// A new rule's window picker has "List..." beside it, for a user who cannot drag: the list of the
// running windows opens, notepad's row is clicked and OK taken, the rule's window is in front again
// and its criteria hold notepad's class and caption. Saved, the rule keeps them.
TEST_F(ConfigOptionsRoadTest, AWindowChosenFromTheWindowListFillsANewRulesCriteria) {
  HWND notepad = StartNotepad();
  ASSERT_TRUE(notepad);
  StartConfig();
  const std::string added = AddRuleFromToolbar(FMain, FRules, FConfigProgram->Handle());
  ASSERT_FALSE(added.empty()) << WindowTree(FConfigProgram->Pid());
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(OpenRule(*FConfigProgram, FMain, FRules, added, editor, caption)) << WindowTree(FConfigProgram->Pid());
  HWND button = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (button = ShownWithText(editor, "List...")) != nullptr; }, 10000ms))
      << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(BringForward(editor));
  HWND form = nullptr;
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(button); }, [&] {
    for (HWND w : VisibleTopLevelWindowsOf(FConfigProgram->Pid()))
      if (WindowText(w) == "Select window") form = w;
    return form != nullptr;
  })) << WindowTree(FConfigProgram->Pid());
  const RECT over = ScreenRectOf(editor);
  const POINT formCentre = CentreOf(form);
  EXPECT_TRUE(::PtInRect(&over, formCentre)) << "the list opens over the window that opened it, not at "
                                             << ScreenRectOf(form).left << "," << ScreenRectOf(form).top;
  const std::string title = WindowText(notepad);
  HWND listWindow = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND l : Descendants(form, "SysListView32"))
      if (::IsWindowVisible(l) && TRemoteList(l, FConfigProgram->Handle()).Row(title) >= 0) listWindow = l;
    return listWindow != nullptr;
  }, 10000ms)) << "the list offers " << title << "\n" << WindowTree(FConfigProgram->Pid());
  TRemoteList windows(listWindow, FConfigProgram->Handle());
  ASSERT_TRUE(ChooseRow(windows, windows.Row(title)));
  MouseAt({0, 0});
  Shot("window_list_chooser");
  HWND ok = nullptr;
  for (HWND b : Descendants(form, "Button"))
    if (::IsWindowVisible(b) && WindowText(b) == "OK") ok = b;
  ASSERT_TRUE(ok);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(ok); }, [&] { return !::IsWindow(form) || !::IsWindowVisible(form); }));
  // The rule's window is in front again, not notepad behind it.
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(form); }, 10000ms));
  EXPECT_TRUE(InFrontOnceSettled(editor)) << "in front: " << ClassOf(::GetForegroundWindow()) << " '"
                                          << WindowText(::GetForegroundWindow()) << "'";
  const std::vector<HWND> fields = CriterionFieldsOf(editor);
  ASSERT_EQ(fields.size(), 3u) << WindowTree(FConfigProgram->Pid());
  EXPECT_TRUE(PumpUntil([&] { return WindowText(fields[0]) == "Notepad" && WindowText(fields[2]) == title; }, 10000ms))
      << "class " << WindowText(fields[0]) << ", caption " << WindowText(fields[2]);
  ASSERT_TRUE(BringForward(editor));
  const HWND editorOk = OkButtonOf(editor);
  ASSERT_TRUE(editorOk);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(editorOk); }, [&] { return !::IsWindowVisible(editor); }));
  ASSERT_TRUE(BringForward(FMain));
  Keys({VK_CONTROL, 'S'});
  EXPECT_TRUE(PumpUntil([&] {
    const std::string rules = FConfig.Read("WindowRules.ini");
    const size_t at = rules.find(added);
    return at != std::string::npos && rules.find(">Notepad<", at) != std::string::npos &&
           rules.find(title, at) != std::string::npos;
  }, 20000ms)) << FConfig.Read("WindowRules.ini");
}

// The visible window picker of the rule editor's shown settings (the one beside the chosen row's
// size or alignment).
HWND ShownPickerOf(HWND editor) {
  HWND picker = nullptr;
  PumpUntil([&] { return (picker = DescendantOfSize(editor, 32, 32)) != nullptr; }, 10000ms);
  return picker;
}

// The visible fields of the class whose middle is on the height of `beside`, left of it, nearest first.
std::vector<HWND> ShownLeftOf(HWND top, HWND beside, const char* className) {
  const RECT b = ScreenRectOf(beside);
  std::vector<HWND> found;
  for (HWND w : Descendants(top, className)) {
    const RECT r = ScreenRectOf(w);
    const LONG middle = (r.top + r.bottom) / 2;
    if (::IsWindowVisible(w) && r.right <= b.left && middle >= b.top && middle <= b.bottom) found.push_back(w);
  }
  std::sort(found.begin(), found.end(), [](HWND x, HWND y) { return ScreenRectOf(x).left > ScreenRectOf(y).left; });
  return found;
}

// A new rule takes notepad's class into its criteria and notepad's geometry by example, each by one
// drag of a window picker onto notepad with the X server's mouse, as a user's hand makes it (the
// program's windows hide while the user aims; the frame goes round notepad and the tip follows the
// pointer). The resize button, its size
// first chosen in pixels from the list, gets notepad's size when the window picker beside it is
// dragged onto notepad: the size's field shows it in pixels. The align button (top left, in
// pixels) gets the shifts that put notepad where it stands, by the same drag; after notepad moved,
// "List..." beside that picker, notepad's row and OK give the new shifts. Saved, the rule keeps the
// size and the last shifts.
TEST_F(ConfigOptionsRoadTest, ARulesSizeAndAlignmentAreFilledFromNotepadByThePickerAndTheWindowList) {
  HWND notepad = StartNotepad();
  ASSERT_TRUE(notepad);
  StartConfig();
  const std::string added = AddRuleFromToolbar(FMain, FRules, FConfigProgram->Handle());
  ASSERT_FALSE(added.empty()) << WindowTree(FConfigProgram->Pid());
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(OpenRule(*FConfigProgram, FMain, FRules, added, editor, caption)) << WindowTree(FConfigProgram->Pid());
  const std::vector<HWND> criteria = CriterionFieldsOf(editor);
  ASSERT_EQ(criteria.size(), 3u) << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(PickWindow(editor, notepad, [&] {
    EXPECT_TRUE(PumpUntil([&] { return WindowText(criteria[0]) == "Notepad"; }, 10000ms))
        << "the aim fills the class as it goes: " << WindowText(criteria[0]);
    Shot("criteria_picker_over_notepad");
  })) << "the windows hide while the user aims and come back";
  EXPECT_TRUE(PumpUntil([&] { return WindowText(criteria[0]) == "Notepad"; }, 10000ms)) << WindowText(criteria[0]);
  EXPECT_EQ(WindowText(criteria[2]), WindowText(notepad)) << "and its caption";

  ASSERT_TRUE(ShowEditorPage(editor, FConfigProgram->Handle(), 1)) << "the title-bar buttons' page";
  HWND listWindow = ShownListOf(editor, 5);
  ASSERT_TRUE(listWindow) << WindowTree(FConfigProgram->Pid());
  TRemoteList buttons(listWindow, FConfigProgram->Handle());
  ASSERT_TRUE(BringForward(editor));
  ASSERT_TRUE(ChooseRow(buttons, 0));

  // The resize button: 640 x 480 from the list (pixels), then the picker onto notepad.
  ASSERT_TRUE(ChooseRowByKeys(buttons, buttons.Row("Resize window"))) << "the resize button's row";
  HWND picker = ShownPickerOf(editor);
  ASSERT_TRUE(picker) << WindowTree(FConfigProgram->Pid());
  const std::vector<HWND> sizeField = ShownLeftOf(editor, picker, "Edit");
  const std::vector<HWND> sizeList = ShownLeftOf(editor, picker, "ComboBox");
  ASSERT_TRUE(!sizeField.empty() && !sizeList.empty()) << WindowTree(FConfigProgram->Pid());
  // The second entry of the list (640 x 480), by keys as ChooseInCombo takes one by its text.
  const HWND combo = sizeList[0];
  ASSERT_TRUE(PumpUntil([&] {
    if (::SendMessageW(combo, CB_GETCURSEL, 0, 0) == 1 && !::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) return true;
    WaitDoubleClickTime();
    Click(CentreOf(combo));
    if (!PumpUntil([&] { return ::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 2000ms)) return false;
    Keys({VK_HOME});
    Keys({VK_DOWN});
    Keys({VK_RETURN});
    return PumpUntil([&] { return ::SendMessageW(combo, CB_GETCURSEL, 0, 0) == 1; }, 2000ms);
  }, 20000ms));
  ASSERT_TRUE(PumpUntil([&] { return WindowText(sizeField[0]) == "640 x 480"; }, 10000ms)) << WindowText(sizeField[0]);
  const RECT at = ScreenRectOf(notepad);
  const std::string size = std::to_string(at.right - at.left) + " x " + std::to_string(at.bottom - at.top);
  ASSERT_TRUE(PickWindow(editor, notepad, [&] {
    PumpUntil([&] { return WindowText(sizeField[0]) == size; }, 10000ms);
    Shot("size_picker_over_notepad");
  })) << "the windows hide while the user aims and come back";
  EXPECT_TRUE(PumpUntil([&] { return WindowText(sizeField[0]) == size; }, 10000ms))
      << "the size's field shows notepad's size: " << WindowText(sizeField[0]);
  MouseAt({0, 0});
  Settle(editor);
  Shot("size_by_example");

  // The align button: the same drag gives its two shifts from the work area's top left.
  ASSERT_TRUE(BringForward(editor));
  ASSERT_TRUE(ChooseRow(buttons, buttons.Row("Align window"))) << "the align button's row";
  ASSERT_TRUE(PumpUntil([&] { return ShownLeftOf(editor, picker = ShownPickerOf(editor), "ComboBox").size() == 1; },
                        10000ms)) << WindowTree(FConfigProgram->Pid());
  const HWND alignment = ShownLeftOf(editor, picker, "ComboBox")[0];
  std::vector<HWND> shifts;
  for (HWND e : Descendants(editor, "Edit"))
    if (::IsWindowVisible(e) && ScreenRectOf(e).left == ScreenRectOf(alignment).left &&
        ScreenRectOf(e).top > ScreenRectOf(alignment).top)
      shifts.push_back(e);
  std::sort(shifts.begin(), shifts.end(), [](HWND x, HWND y) { return ScreenRectOf(x).top < ScreenRectOf(y).top; });
  ASSERT_EQ(shifts.size(), 2u) << WindowTree(FConfigProgram->Pid());
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoA(::MonitorFromWindow(notepad, MONITOR_DEFAULTTONEAREST), &monitor);
  const auto shiftsAre = [&](const RECT& r) {
    return [&, r] {
      return WindowText(shifts[0]) == std::to_string(r.left - monitor.rcWork.left) &&
             WindowText(shifts[1]) == std::to_string(r.top - monitor.rcWork.top);
    };
  };
  ASSERT_TRUE(PickWindow(editor, notepad));
  EXPECT_TRUE(PumpUntil(shiftsAre(at), 10000ms)) << "the shifts: " << WindowText(shifts[0]) << ", "
                                                  << WindowText(shifts[1]);

  // Notepad moved; the window list beside the picker gives the new shifts.
  ::SetWindowPos(notepad, nullptr, 600, 340, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return ScreenRectOf(notepad).left == 600; }, 10000ms));
  const RECT moved = ScreenRectOf(notepad);
  ASSERT_TRUE(BringForward(editor));
  HWND listButton = nullptr;
  for (HWND b : Descendants(editor, "Button"))
    if (::IsWindowVisible(b) && WindowText(b) == "List..." && ScreenRectOf(b).left >= ScreenRectOf(picker).right &&
        ScreenRectOf(b).top < ScreenRectOf(picker).bottom && ScreenRectOf(b).bottom > ScreenRectOf(picker).top)
      listButton = b;
  ASSERT_TRUE(listButton) << "List... beside the picker\n" << WindowTree(FConfigProgram->Pid());
  HWND form = nullptr;
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(listButton); }, [&] {
    for (HWND w : VisibleTopLevelWindowsOf(FConfigProgram->Pid()))
      if (WindowText(w) == "Select window") form = w;
    return form != nullptr;
  })) << WindowTree(FConfigProgram->Pid());
  const std::string title = WindowText(notepad);
  HWND windowsList = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND l : Descendants(form, "SysListView32"))
      if (::IsWindowVisible(l) && TRemoteList(l, FConfigProgram->Handle()).Row(title) >= 0) windowsList = l;
    return windowsList != nullptr;
  }, 10000ms)) << "the list offers " << title;
  TRemoteList windows(windowsList, FConfigProgram->Handle());
  ASSERT_TRUE(ChooseRow(windows, windows.Row(title)));
  HWND ok = nullptr;
  for (HWND b : Descendants(form, "Button"))
    if (::IsWindowVisible(b) && WindowText(b) == "OK") ok = b;
  ASSERT_TRUE(ok);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(ok); }, [&] { return !::IsWindow(form) || !::IsWindowVisible(form); }));
  EXPECT_TRUE(PumpUntil(shiftsAre(moved), 10000ms)) << "the shifts: " << WindowText(shifts[0]) << ", "
                                                    << WindowText(shifts[1]);
  MouseAt({0, 0});
  Settle(editor);
  Shot("alignment_by_example");

  ASSERT_TRUE(BringForward(editor));
  const HWND editorOk = OkButtonOf(editor);
  ASSERT_TRUE(editorOk);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(editorOk); }, [&] { return !::IsWindowVisible(editor); }));
  ASSERT_TRUE(BringForward(FMain));
  Keys({VK_CONTROL, 'S'});
  const std::string stored = std::to_string(at.right - at.left) + "x" + std::to_string(at.bottom - at.top);
  EXPECT_TRUE(PumpUntil([&] {
    const std::string rules = FConfig.Read("WindowRules.ini");
    const size_t from = rules.find(added);
    return from != std::string::npos && rules.find(">" + stored + "<", from) != std::string::npos &&
           rules.find(">" + std::to_string(moved.left - monitor.rcWork.left) + "<", from) != std::string::npos;
  }, 20000ms)) << stored << "\n" << FConfig.Read("WindowRules.ini");
}

// An own size made on the window-sizes page: "Add a size" gives a row that shows its size, and the
// chosen size's field shows it as a user reads it ("100% x 100%"); "640 x 400" typed there shows in
// the row. On the hot-keys page a custom key of the kind "Resize window" offers the size by name
// after the built-in ones; chosen, given Ctrl+Alt+R and saved, the key sets notepad to 640 x 400.
TEST_F(ComboRoadTest, AnOwnSizeIsOfferedByNameInTheResizeListAndSetsNotepadToIt) {
  HWND notepad = nullptr;
  std::vector<HWND> lists;
  ASSERT_NO_FATAL_FAILURE(AddOwnSize(notepad, lists));
  TRemoteList sizes(lists[0], FConfigProgram->Handle());
  EXPECT_TRUE(PumpUntil([&] { return sizes.Texts() == std::vector<std::string>{"100% x 100%"}; }, 5000ms))
      << "the new row shows its size: [" << (sizes.Count() ? sizes.Texts()[0] : "") << "]";
  ASSERT_TRUE(ChooseRow(sizes, 0));
  HWND field = ShownEditBelow(lists[0], "100% x 100%");
  ASSERT_TRUE(field) << "the chosen size's field\n" << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(field); }, [&] { return FocusOf(FMain) == field; }));
  ASSERT_TRUE(PasteOver(field, "640 x 400"));
  Keys({VK_TAB});
  EXPECT_TRUE(PumpUntil([&] { return sizes.Texts() == std::vector<std::string>{"640 x 400"}; }, 10000ms))
      << "the row follows: [" << sizes.Texts()[0] << "]";
  MouseAt({0, 0});
  Shot("own_sizes_page");

  ASSERT_NO_FATAL_FAILURE(AddResizeKey("640 x 400", "640x400"));
  const auto sized = [&] {
    const RECT r = ScreenRectOf(notepad);
    return r.right - r.left == 640 && r.bottom - r.top == 400;
  };
  EXPECT_TRUE(PressResizeKeyUntil(notepad, sized))
      << "notepad is " << ScreenRectOf(notepad).right - ScreenRectOf(notepad).left << " x "
      << ScreenRectOf(notepad).bottom - ScreenRectOf(notepad).top << "\n" << Log();
}

// "Add a size" left as it is: the new size changes a window and has one name, "100% x 100%", on its
// page and in the key's list of sizes; chosen for a key, the key sets notepad to the size of the
// desktop. "abc" typed into the chosen size's field is refused with a line that says so, and the
// size stays as it was, shown and saved.
TEST_F(ComboRoadTest, ANewSizeLeftAsItIsResizesNotepadAndATextThatIsNoSizeChangesNothing) {
  ASSERT_TRUE(zqtest::x::Available()) << "xdotool on the test's display";
  HWND notepad = nullptr;
  std::vector<HWND> lists;
  ASSERT_NO_FATAL_FAILURE(AddOwnSize(notepad, lists));
  EXPECT_FALSE(ShownWithText(FMain, "Standard sizes (separated by ;):")) << "the derived list is no field of the page";
  TRemoteList sizes(lists[0], FConfigProgram->Handle());
  EXPECT_TRUE(PumpUntil([&] { return sizes.Texts() == std::vector<std::string>{"100% x 100%"}; }, 5000ms))
      << "the new row: [" << sizes.Text(0) << "]";
  ASSERT_TRUE(XClickUntil([&] { return sizes.IconPoint(0); }, [&] { return sizes.Selected(0); }));
  HWND field = ShownEditBelow(lists[0], "100% x 100%");
  ASSERT_TRUE(field) << "the chosen size's field\n" << WindowTree(FConfigProgram->Pid());
  // The line under the field, where a text that is no size is refused (drawn by its group: its
  // words are pixels there).
  const RECT f = ScreenRectOf(field), group = ScreenRectOf(::GetParent(field));
  const RECT line{group.left + 4, f.bottom + 4, f.right, f.bottom + 30};
  const auto written = [&] { return CountNear(zqtest::ScreenPixels(line), 0x000000) > 20; };
  EXPECT_FALSE(written()) << "no message for a size";
  ASSERT_TRUE(XClickUntil([&] { return CentreOf(field); }, [&] { return FocusOf(FMain) == field; }));
  zqtest::x::Key(L"End");
  zqtest::x::Key(L"shift+Home");
  zqtest::x::Type(L"abc");
  ASSERT_TRUE(PumpUntil([&] { return WindowText(field) == "abc"; }, 10000ms)) << WindowText(field);
  EXPECT_TRUE(PumpUntil(written, 10000ms)) << "the line under the field says why nothing changed";
  EXPECT_EQ(sizes.Text(0), "100% x 100%") << "the size stays";
  zqtest::x::MoveTo({0, 0});
  Shot("own_size_not_a_size");
  zqtest::x::Key(L"Tab");

  ASSERT_NO_FATAL_FAILURE(AddResizeKey("100% x 100%", "100%x100%"));
  EXPECT_EQ(CountOf(FConfig.Read("options.ini"), "abc"), 0u) << FConfig.Read("options.ini");
  // The desktop's size, kept on the monitor: as wide as the desktop, as high as the work area.
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int screenWidth = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), screenHeight = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const auto sized = [&] {
    const RECT r = ScreenRectOf(notepad);
    return std::abs(r.right - r.left - screenWidth) <= 3 && r.bottom - r.top >= work.bottom - work.top - 3;
  };
  EXPECT_TRUE(PressResizeKeyUntil(notepad, sized))
      << "notepad is " << ScreenRectOf(notepad).right - ScreenRectOf(notepad).left << " x "
      << ScreenRectOf(notepad).bottom - ScreenRectOf(notepad).top << ", the desktop " << screenWidth << " x "
      << screenHeight << "\n" << Log();
}

// A custom hot key made on the hot-keys page: "Transparency" chosen beside the list and added, the
// new key chosen in the list, its level typed into the field its action shows (40 for the 25 it
// starts with) and Ctrl+Alt+K given to it in the chosen key's row; saved, the options file holds
// the key with its level, and the key pressed over notepad makes notepad 40 per cent transparent.
// The editor, with the level typed, matches its picture.
TEST_F(ConfigOptionsRoadTest, ACustomHotKeysTransparencyLevelIsSetOnItsPageAndUsedByTheKey) {
  StartCenter();
  HWND notepad = StartNotepad();
  ASSERT_TRUE(notepad);
  ASSERT_TRUE(zqtest::WaitForExtender(notepad)) << "the hook library enters notepad\n" << Log();
  StartConfig();
  ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "Hot keys")) << WindowTree(FConfigProgram->Pid());
  HWND addKey = ShownControl("Add a hot key");
  ASSERT_TRUE(addKey) << WindowTree(FConfigProgram->Pid());
  HWND listWindow = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND l : Descendants(FMain, "SysListView32"))
      if (::IsWindowVisible(l) && TRemoteList(l, FConfigProgram->Handle()).Row("Stay on top") >= 0) listWindow = l;
    return listWindow != nullptr;
  }, 10000ms)) << WindowTree(FConfigProgram->Pid());
  TRemoteList list(listWindow, FConfigProgram->Handle());
  // The kinds' choice: on the row of the add button.
  HWND kind = nullptr;
  for (HWND c : Descendants(FMain, "ComboBox"))
    if (::IsWindowVisible(c) && ScreenRectOf(c).right <= ScreenRectOf(addKey).left &&
        std::abs(ScreenRectOf(c).top - ScreenRectOf(addKey).top) < 12)
      kind = c;
  ASSERT_TRUE(kind) << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(ChooseInCombo(kind, "Transparency"));
  const int before = list.Count();
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(addKey); }, [&] { return list.Count() == before + 1; }));
  const int row = list.Count() - 1;
  ::SendMessageW(listWindow, LVM_ENSUREVISIBLE, row, FALSE);
  ASSERT_TRUE(ChooseRow(list, row));
  // The action's level field under the list, showing the level the key starts with.
  HWND level = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND e : Descendants(FMain, "Edit"))
      if (::IsWindowVisible(e) && WindowText(e) == "25" && ScreenRectOf(e).top > ScreenRectOf(addKey).bottom) level = e;
    return level != nullptr;
  }, 10000ms)) << "the transparency editor\n" << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(level); }, [&] { return FocusOf(FMain) == level; }));
  Keys({VK_END});
  Keys({VK_BACK});
  Keys({VK_BACK});
  Keys({'4'});
  Keys({'0'});
  ASSERT_TRUE(PumpUntil([&] { return WindowText(level) == "40"; }, 5000ms)) << WindowText(level);
  ASSERT_NO_FATAL_FAILURE(GiveCtrlAltKey(listWindow, 'K'));

  MouseAt({0, 0});
  Shot("custom_hotkey_page");
  // The action's part of the page: its hint over the level's field.
  const formstest::TPixels shown = SettledPicture(FMain, ::GetParent(::GetParent(level)));
  EXPECT_EQ(formstest::CompareWithGolden(GoldenPath("custom_hotkey_transparency"), "custom_hotkey_transparency", shown),
            "");
  ASSERT_TRUE(Save());
  ASSERT_TRUE(PumpUntil([&] {
    const std::string stored = FConfig.Read("options.ini");
    const size_t item = stored.find("custom_hotkey_1");
    return item != std::string::npos && stored.find("Ctrl+Alt+75", item) != std::string::npos &&
           stored.find("transparency_level", item) != std::string::npos && stored.find(">40<", item) != std::string::npos;
  }, 20000ms)) << FConfig.Read("options.ini");

  ASSERT_TRUE(BringForward(notepad));
  const BYTE wanted = TransparencyToAlpha(40);
  const auto reached = [&] {
    BYTE alpha = 255;
    DWORD flags = 0;
    return ::GetLayeredWindowAttributes(notepad, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) && alpha == wanted;
  };
  EXPECT_TRUE(PumpUntil([&] {
    if (reached()) return true;
    BringForward(notepad);
    Keys({VK_CONTROL, VK_MENU, 'K'});
    return PumpUntil(reached, 2000ms);
  }, 30000ms)) << "the key makes notepad 40 per cent transparent\n" << Log();
}

// "Font..." opens the system's font dialog on the interface font; a size typed there and taken
// with OK reaches the size field and, saved, the options file.
TEST_F(ConfigOptionsRoadTest, TheFontButtonOpensTheFontDialogAndTakesItsChoice) {
  StartConfig();
  ASSERT_TRUE(ChooseNode(FMain, FConfigProgram->Handle(), "User interface")) << WindowTree(FConfigProgram->Pid());
  HWND button = ShownControl("Font...");
  ASSERT_TRUE(button) << WindowTree(FConfigProgram->Pid());
  HWND dialog = nullptr;
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(button); }, [&] {
    for (HWND d : ShownOfClass(FConfigProgram->Pid(), "#32770"))
      if (::GetDlgItem(d, 0x472)) dialog = d;  // the size box of the font dialog
    return dialog != nullptr;
  })) << WindowTree(FConfigProgram->Pid());
  Shot("font_dialog");
  HWND size = ::GetDlgItem(dialog, 0x472);
  HWND sizeEdit = ::FindWindowExW(size, nullptr, L"Edit", nullptr);
  ASSERT_TRUE(sizeEdit);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(sizeEdit); }, [&] { return FocusOf(dialog) == sizeEdit; }));
  Keys({VK_END});
  for (int i = 0; i < 4; ++i) Keys({VK_BACK});
  Keys({'1'});
  Keys({'2'});
  ASSERT_TRUE(PumpUntil([&] { return WindowText(sizeEdit) == "12"; }, 5000ms)) << WindowText(sizeEdit);
  Keys({VK_RETURN});
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 10000ms));
  HWND sizeField = nullptr;
  for (HWND e : Descendants(FMain, "Edit"))
    if (::IsWindowVisible(e) && WindowText(e) == "12") sizeField = e;
  EXPECT_TRUE(sizeField) << "the size field shows the chosen size\n" << WindowTree(FConfigProgram->Pid());
  ASSERT_TRUE(Save());
  EXPECT_TRUE(PumpUntil([&] {
    const std::string stored = FConfig.Read("options.ini");
    return stored.find("FontSize") != std::string::npos && stored.find(">12<") != std::string::npos;
  }, 20000ms)) << FConfig.Read("options.ini");
}

// Then Alt and the left button move notepad from the middle of its text, as a hand moves it: the
// pointer goes in small steps, each one sent again until the window has followed it.
// Under this Wine, keys and buttons sent by SendInput are not held in X: Wine now and then takes
// X's state again (a pointer crossing into another X window), which lets go of Alt or the button
// in the middle of an attempt. So a drag is tried again until one attempt goes through whole.
TEST_F(ConfigOptionsRoadTest, WindowDraggingSwitchedOnMovesAWindowByItsKeyAndTheMouse) {
  StartCenter();
  HWND notepad = StartNotepad();
  ASSERT_TRUE(notepad);
  ASSERT_TRUE(zqtest::WaitForExtender(notepad)) << "the hook library enters notepad\n" << Log();
  ASSERT_NO_FATAL_FAILURE(SwitchDraggingOnWithAlt());

  const auto inMoveLoop = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return ::GetGUIThreadInfo(::GetWindowThreadProcessId(notepad, nullptr), &info) &&
           (info.flags & GUI_INMOVESIZE) != 0;
  };
  constexpr int kSteps = 10, kStepX = -8, kStepY = -5;
  std::string seen;  // what each attempt came to, for a failure's message
  // One Alt-drag from the middle of notepad: true when the window went where the pointer went.
  const auto dragOnce = [&] {
    // An Alt that went up alone left notepad's menu bar active.
    Keys({VK_ESCAPE});
    // A press that missed may have left another program's window on top of notepad.
    BringForward(notepad);
    const RECT start = ScreenRectOf(notepad);
    const POINT grab{(start.left + start.right) / 2, (start.top + start.bottom) / 2};
    zqtest::PlacePointer(grab);
    // No wait for notepad to read Alt (the press comes after it in the same input), and no look
    // at its key state by attaching to its input: under Wine that attach clears notepad's keys.
    zqtest::SendKey(VK_MENU, false);
    zqtest::SendMouseAt(MOUSEEVENTF_LEFTDOWN, grab);
    const bool loop = PumpUntil(inMoveLoop, 2000ms);
    seen += loop ? "loop:" : "no loop:";
    POINT at = grab;
    for (int step = 1; step <= kSteps; ++step) {
      at = {grab.x + step * kStepX, grab.y + step * kStepY};
      const LONG left = start.left + step * kStepX;
      PumpUntil([&] {
        zqtest::SendMouseAt(0, at);
        return PumpUntil([&] { return ScreenRectOf(notepad).left == left; }, 300ms);
      }, loop ? 3000ms : 300ms);
      seen += " " + std::to_string(ScreenRectOf(notepad).left - start.left);
    }
    seen += "; ";
    zqtest::SendMouseAt(MOUSEEVENTF_LEFTUP, at);
    zqtest::SendKey(VK_MENU, true);
    // Where the pointer went, the window went.
    return PumpUntil([&] {
      const RECT now = ScreenRectOf(notepad);
      return !inMoveLoop() && now.left == start.left + kSteps * kStepX && now.top == start.top + kSteps * kStepY &&
             now.right - now.left == start.right - start.left;
    }, 2000ms);
  };

  // The host puts the mouse hook in after the save: a press before that reaches notepad unseen.
  ASSERT_TRUE(PumpUntil([&] { return CountOf(Log(), "InstallMouseHook") > 0; }, 30000ms)) << Log();
  // The configuration program's window lies over notepad: put away once saved, as a user does.
  ::ShowWindowAsync(FMain, SW_MINIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return ::IsIconic(FMain) != FALSE; }, 10000ms));
  EXPECT_TRUE(PumpUntil(dragOnce, 60000ms)) << "notepad moves with Alt held: " << seen << "\n" << Log();
}

}  // namespace
