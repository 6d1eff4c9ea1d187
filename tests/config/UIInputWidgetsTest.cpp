// The input and command controls on real system controls in the virtual desktop, driven by real
// keyboard and mouse input (SendInput, and the X server where named): typing into numeric edits,
// the hot-key field's wider keys, extended keys and Alt handling, a check box click and a drop-down
// button's menu, also with names beyond the code page.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/controls/BOM_UI_ButtonControls.h"
#include "config/controls/BOM_UI_DisplayControls.h"
#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/BOM_UI_TabControl.h"
#include "config/controls/UIControlWidgets.h"
#include "config/controls/UIInputWidgets.h"
#include "uicore/BOM_UI_Commands.h"
#include "config/forms/Forms.h"
#include "objectmodel/core/BOMObjects.h"
#include "skins/ImageSources.h"
#include "support/Handles.h"
#include "tests/config/FormsTestKit.h"
#include "tests/config/UIDescriptionForm.h"
#include "tests/config/UIFakeWidgets.h"
#include "tests/hook/RealInput.h"
#include "tests/testlib/XInput.h"

using namespace formstest;
using zqtest::TypeUnicode;

namespace {

class TRootControl : public TUIControl {
 public:
  std::shared_ptr<uitest::TCountingEngine> Engine = std::make_shared<uitest::TCountingEngine>();
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override { return Engine; }
};

class TRunCommand : public TUICommand {
 public:
  TRunCommand() {
    AddParam("ParamValue", Variant(""), 0);
    AddParam("UIControl", Variant(), 0);
  }
  std::vector<std::string> Values;
  void Execute() override { Values.push_back(GetParamStr("ParamValue")); }
};

int AltReleases = 0;
void CountAltRelease() {
  ++AltReleases;
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = VK_MENU;
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(1, &input, sizeof(INPUT));
}

// With its scan code: the hot-key control reads the key from the message's key data as well.
void SendKey(WORD vk, bool up) {
  INPUT i{};
  i.type = INPUT_KEYBOARD;
  i.ki.wVk = vk;
  i.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  ::SendInput(1, &i, sizeof(INPUT));
}

void SendChord(const std::vector<WORD>& keys) {
  for (WORD vk : keys) SendKey(vk, false);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) SendKey(*it, true);
}

class UIInputWidgets : public ::testing::Test {
 protected:
  TForm Form;
  std::shared_ptr<TRootControl> Root = std::make_shared<TRootControl>();

  void SetUp() override {
    RegisterUIEditControlClasses();
    RegisterUIButtonControlClasses();
    RegisterUIDisplayControlClasses();
    RegisterUITabControlClass();
    static std::once_flag once;
    std::call_once(once, [] { RegisterObjectClass<TRunCommand>("run_command"); });
    InstallFormsWidgets();
    SetElementDPIProvider([](const IBOMObject*) { return 96; });
    SetAltReleaseSender(&CountAltRelease);
  }
  void TearDown() override {
    Root->Finalize();
    Settle();
    SetAltReleaseSender(nullptr);
    SetControlWidgetFactory(nullptr);
    SetElementDPIProvider(nullptr);
  }
  void Open(const std::string& description) {
    ASSERT_TRUE(ShowOnForm(Form, Root, description, {60, 60, 420, 300}, "Input controls"));
  }
  std::shared_ptr<TUIControl> Control(const std::string& path) {
    return std::dynamic_pointer_cast<TUIControl>(Root->FindObject(path));
  }
  HWND WindowOf(const std::string& path) { return static_cast<HWND>(Control(path)->GetVCLControl()->NativeHandle()); }
  void Focus(const std::string& path) {
    HWND window = WindowOf(path);
    Click(CenterOf(window));
    ASSERT_TRUE(PumpFormsUntil([&] { return ::GetFocus() == window; })) << path;
  }
  int IntOf(const std::string& path, const char* param) {
    return Control(path)->GetParam(param, Variant()).ToIntegerDef(-999);
  }
};

const char kEdits[] = R"(<control name="root"><content>
  <control name="number" type="edit" IntegersOnly="-1" NegativeAllowed="-1" Caption="5" Left="10" Top="10" Width="120" Height="22"/>
  <control name="other" type="edit" Caption="x" Left="10" Top="50" Width="120" Height="22"/>
</content></control>)";

TEST_F(UIInputWidgets, TypingANumberWritesEachChangeAsOneStepAndALoneMinusComesBack) {
  Open(kEdits);
  Focus("number");
  SendKeys({VK_END});
  SendKeys({VK_BACK});
  SendKeys({'1'});
  SendKeys({'2'});
  ASSERT_TRUE(PumpFormsUntil([&] { return IntOf("number", "Caption") == 12; }));
  // Backspace over "5" left an empty text (nothing written), then "1" and "12": two steps.
  EXPECT_EQ(Root->Engine->Groups, 2);
  SendKeys({'A'});
  Settle();
  EXPECT_EQ(IntOf("number", "Caption"), 12) << "a letter never reaches an integer field";
  SendKeys({VK_HOME});
  SendKeys({VK_SHIFT, VK_END});
  SendKeys({VK_OEM_MINUS});
  Settle();
  EXPECT_EQ(IntOf("number", "Caption"), 12) << "a lone minus writes nothing";
  SendKeys({VK_TAB});
  ASSERT_TRUE(PumpFormsUntil([&] { return ::GetFocus() == WindowOf("other"); }));
  wchar_t text[32] = {};
  ::GetWindowTextW(WindowOf("number"), text, 32);
  EXPECT_STREQ(text, L"12") << "leaving the field brings the number back";
}

std::wstring WideTextOf(HWND window) {
  wchar_t text[128] = {};
  ::GetWindowTextW(window, text, 128);
  return text;
}

// Typed text beyond the ANSI code page reaches the field whole and its param keeps it exactly;
// text the code page holds is an ANSI string, as always; a wide value set by code shows whole;
// a number field drops such a character.
TEST_F(UIInputWidgets, TextTypedBeyondTheCodePageIsKeptExactly) {
  Open(kEdits);
  Focus("other");
  SendKeys({VK_END});
  SendKeys({VK_BACK});
  const std::wstring unicode = L"\u00DCberblick \u6771\u4EAC \xD83D\xDE80";
  TypeUnicode(unicode);
  ASSERT_TRUE(PumpFormsUntil([&] { return Control("other")->GetParam("Caption", Variant()) == Variant(unicode); }))
      << Control("other")->GetParamStr("Caption");
  EXPECT_EQ(WideTextOf(WindowOf("other")), unicode);

  SendKeys({VK_HOME});
  SendKeys({VK_SHIFT, VK_END});
  TypeUnicode(L"caf\u00E9 \u20AC");
  ASSERT_TRUE(PumpFormsUntil([&] { return Control("other")->GetParamStr("Caption") == "caf\xE9 \x80"; }))
      << Control("other")->GetParamStr("Caption");
  EXPECT_EQ(Control("other")->GetParam("Caption", Variant()).VarType(), varString);

  Control("other")->SetParam("Caption", Variant(std::wstring(L"\u6771\u4EAC")));
  EXPECT_EQ(WideTextOf(WindowOf("other")), L"\u6771\u4EAC");

  Focus("number");
  SendKeys({VK_END});
  TypeUnicode(L"\u6771");
  SendKeys({'7'});
  ASSERT_TRUE(PumpFormsUntil([&] { return IntOf("number", "Caption") == 57; }));
  EXPECT_EQ(WideTextOf(WindowOf("number")), L"57");
}

const char kHotKey[] = R"(<control name="root"><content>
  <control name="key" type="hotkey" Left="10" Top="10" Width="160" Height="22"/>
  <control name="other" type="edit" Left="10" Top="50" Width="120" Height="22"/>
</content></control>)";

TEST_F(UIInputWidgets, TheHotKeyFieldRecordsWideKeysAndTakesAltAsAModifier) {
  Open(kHotKey);
  Focus("key");
  SendChord({VK_CONTROL, VK_SHIFT, 'K'});
  ASSERT_TRUE(PumpFormsUntil([&] { return IntOf("key", "Shortcut") == (kHotKeyCtrl | kHotKeyShift | 'K'); }))
      << HotKeyText(static_cast<uint16_t>(IntOf("key", "Shortcut"))) << " system "
      << ::SendMessageA(WindowOf("key"), HKM_GETHOTKEY, 0, 0);
  const int groups = Root->Engine->Groups;
  SendChord({VK_SPACE});
  ASSERT_TRUE(PumpFormsUntil([&] { return (IntOf("key", "Shortcut") & 0xFF) == VK_SPACE; }));
  SendChord({VK_TAB});
  ASSERT_TRUE(PumpFormsUntil([&] { return (IntOf("key", "Shortcut") & 0xFF) == VK_TAB; }));
  EXPECT_EQ(::GetFocus(), WindowOf("key")) << "Tab is recorded, the focus stays";
  EXPECT_EQ(Root->Engine->Groups - groups, 2) << "one undo step per recorded change";
  // Alt alone, then F while it is held: Alt+F and no menu.
  SendKey(VK_MENU, false);
  ASSERT_TRUE(PumpFormsUntil([&] { return AltReleases == 1; }));
  ASSERT_TRUE(PumpFormsUntil([&] { return (IntOf("key", "Shortcut") & kHotKeyAlt) != 0; }));
  SendKey('F', false);
  SendKey('F', true);
  SendKey(VK_MENU, true);
  ASSERT_TRUE(PumpFormsUntil([&] { return IntOf("key", "Shortcut") == (kHotKeyAlt | 'F'); }))
      << HotKeyText(static_cast<uint16_t>(IntOf("key", "Shortcut")));
  Settle();
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetCurrentThreadId(), &info);
  EXPECT_EQ(info.flags & GUI_INMENUMODE, 0u);
  EXPECT_EQ(::GetFocus(), WindowOf("key"));
  // A value from the element shows without a write back.
  const int before = Root->Engine->Groups;
  Control("key")->SetParam("Shortcut", Variant(kHotKeyCtrl | 'Q'));
  Settle();
  EXPECT_EQ(::SendMessageA(WindowOf("key"), HKM_GETHOTKEY, 0, 0), (HOTKEYF_CONTROL << 8) | 'Q');
  EXPECT_EQ(Root->Engine->Groups, before);
  EXPECT_EQ(AltReleases, 1) << "no synthetic release beyond the one Alt press";
}

const char kButtons[] = R"(<control name="root">
  <commands><content><command name="pick" type="run_command" Caption="Pick" Enabled="-1"/></content></commands>
  <content>
  <control name="box" type="checkbox" Caption="Keep" Left="10" Top="10"/>
  <control name="drop" type="dropdownbutton" Command="../commands/pick" ValuesMapping="first;second"
           DisplayValues="First;Second" Left="10" Top="50" Width="90" Height="25"/>
  <control name="short" type="dropdownbutton" Command="../commands/pick" ValuesMapping="one"
           DisplayValues="One;Two" Left="150" Top="50" Width="90" Height="25"/>
</content></control>)";

TEST_F(UIInputWidgets, ACheckBoxClickAndADropDownChoiceWriteTheirValues) {
  Open(kButtons);
  Click(CenterOf(WindowOf("box")));
  ASSERT_TRUE(PumpFormsUntil([&] { return Control("box")->GetParam("Checked", Variant()).ToBooleanDef(false); }));
  EXPECT_EQ(Root->Engine->Groups, 1);
  auto pick = std::dynamic_pointer_cast<TRunCommand>(Root->FindObject("commands/pick"));
  // The menu loop reads the keys queued behind the click.
  const POINT at = CenterOf(WindowOf("drop"));
  MoveMouse(at);
  SendMouse(MOUSEEVENTF_LEFTDOWN, at);
  SendMouse(MOUSEEVENTF_LEFTUP, at);
  SendKeys({VK_DOWN});
  SendKeys({VK_DOWN});
  SendKeys({VK_RETURN});
  ASSERT_TRUE(PumpFormsUntil([&] { return !pick->Values.empty(); }));
  EXPECT_EQ(pick->Values.back(), "second");
  // A mapping shorter than the entries: the second entry runs nothing (and nothing breaks).
  const POINT shortAt = CenterOf(WindowOf("short"));
  MoveMouse(shortAt);
  SendMouse(MOUSEEVENTF_LEFTDOWN, shortAt);
  SendMouse(MOUSEEVENTF_LEFTUP, shortAt);
  SendKeys({VK_DOWN});
  SendKeys({VK_DOWN});
  SendKeys({VK_RETURN});
  // Done when the queued input is used up and no menu is open.
  ASSERT_TRUE(PumpFormsUntil([] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetCurrentThreadId(), &info);
    return HIWORD(::GetQueueStatus(QS_INPUT)) == 0 && !(info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE));
  }));
  Settle();
  EXPECT_EQ(pick->Values.size(), 1u);
}

// Names beyond the code page hold references ending in ";", the lists' separator: a combination
// named in Cyrillic and Japanese is one item with its whole name, and a click on it, through the
// X server, runs its own value (split at every ";", the names became a row of "#1050" items and
// the values no longer matched the entries).
const char kNamedDrop[] = R"(<control name="root">
  <commands><content><command name="pick" type="run_command" Caption="Pick" Enabled="-1"/></content></commands>
  <content>
  <control name="drop" type="dropdownbutton" Command="../commands/pick" ValuesMapping="combo1;combo2;"
           DisplayValues="&#1050;&#1086;&#1084;&#1073;&#1086; &#35215;&#21063;;Latin2;"
           Left="10" Top="50" Width="120" Height="25"/>
</content></control>)";

TEST_F(UIInputWidgets, ADropDownShowsEachNameBeyondTheCodePageAsOneItemAndRunsItsValue) {
  ASSERT_TRUE(zqtest::x::Available()) << "xdotool on the X display";
  Open(kNamedDrop);
  auto pick = std::dynamic_pointer_cast<TRunCommand>(Root->FindObject("commands/pick"));
  const struct {
    int Item;
    const wchar_t* Text;
    const char* Value;
  } cases[] = {{0, L"\u041A\u043E\u043C\u0431\u043E \u898F\u5247", "combo1"}, {1, L"Latin2", "combo2"}};
  const DWORD thread = ::GetCurrentThreadId();
  const POINT button = CenterOf(WindowOf("drop"));
  for (const auto& c : cases) {
    // The menu's loop runs on this thread inside the click: the user's part is played from another
    // one, which reads the shown menu and clicks its item.
    int count = -1;
    wchar_t text[64] = {};
    std::atomic<bool> done{false};
    std::thread user([&] {
      HWND popup = nullptr;
      if (zqtest::x::Click(button) &&
          zqtest::PumpUntil([&] { return (popup = zqtest::OwnShownMenu(thread)) != nullptr; }, std::chrono::seconds(10))) {
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(popup, MN_GETHMENU, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
        HMENU menu = reinterpret_cast<HMENU>(answer);
        count = ::GetMenuItemCount(menu);
        ::GetMenuStringW(menu, static_cast<UINT>(c.Item), text, 64, MF_BYPOSITION);
        RECT item{};
        if (::GetMenuItemRect(nullptr, menu, static_cast<UINT>(c.Item), &item))
          zqtest::x::Click({(item.left + item.right) / 2, (item.top + item.bottom) / 2});
        else
          zqtest::x::Key(L"Escape");
      }
      done = true;
    });
    const bool ended = PumpFormsUntil([&] { return done.load(); });
    user.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(count, 2) << "one item per name";
    EXPECT_STREQ(text, c.Text);
    ASSERT_TRUE(PumpFormsUntil([&] { return !pick->Values.empty() && zqtest::OwnShownMenu(thread) == nullptr; }));
    EXPECT_EQ(pick->Values.back(), c.Value);
    pick->Values.clear();
  }
}

// The system control names a key by its scan code: an arrow, Insert, Delete, Home, End or Page
// Up/Down without the extended flag is shown as its keypad twin ("Num 8" for Up). The field hands
// the flag over and takes the real arrow key, pressed through the X server, as the plain key.
TEST_F(UIInputWidgets, TheHotKeyFieldShowsExtendedKeysAsThemselves) {
  ASSERT_TRUE(zqtest::x::Available()) << "xdotool on the X display";
  Open(kHotKey);
  const struct {
    int Key;
    LRESULT Shown;
  } cases[] = {{VK_UP, (HOTKEYF_EXT << 8) | VK_UP},
               {kHotKeyCtrl | VK_DELETE, ((HOTKEYF_EXT | HOTKEYF_CONTROL) << 8) | VK_DELETE},
               {VK_NEXT, (HOTKEYF_EXT << 8) | VK_NEXT},
               {kHotKeyShift | 'K', (HOTKEYF_SHIFT << 8) | 'K'},
               {VK_NUMPAD8, VK_NUMPAD8}};
  for (const auto& c : cases) {
    Control("key")->SetParam("Shortcut", Variant(c.Key));
    ASSERT_TRUE(PumpFormsUntil([&] {
      return ::SendMessageW(WindowOf("key"), HKM_GETHOTKEY, 0, 0) == c.Shown;
    })) << c.Key
        << " shows " << ::SendMessageW(WindowOf("key"), HKM_GETHOTKEY, 0, 0);
  }
  Control("key")->SetParam("Shortcut", Variant(0));
  ASSERT_TRUE(zqtest::x::Click(CenterOf(WindowOf("key"))));
  ASSERT_TRUE(PumpFormsUntil([&] { return ::GetFocus() == WindowOf("key"); }));
  ASSERT_TRUE(zqtest::x::Key(L"ctrl+Up"));
  ASSERT_TRUE(PumpFormsUntil([&] { return IntOf("key", "Shortcut") == (kHotKeyCtrl | VK_UP); }))
      << HotKeyText(static_cast<uint16_t>(IntOf("key", "Shortcut")));
  EXPECT_EQ(::SendMessageW(WindowOf("key"), HKM_GETHOTKEY, 0, 0),
            ((HOTKEYF_EXT | HOTKEYF_CONTROL) << 8) | VK_UP);
}

const char kLabels[] = R"(<control name="root"><content>
  <control name="off" type="label" Caption="Disabled text" Enabled="0" AutoSize="-1" Left="10" Top="10"/>
  <control name="cut" type="label" Caption="Words that never fit into fifty pixels" WordEllipsis="-1"
           VisibleWidth="50" Left="10" Top="40" Width="300" Height="16"/>
</content></control>)";

// Named pixels instead of stored screenshots: a disabled label is embossed (highlight under the
// shadow), a label cut at its visible width draws nothing right of it.
TEST_F(UIInputWidgets, DisabledAndCutLabelsDrawAsTheSystemDoes) {
  Open(kLabels);
  HWND frame = static_cast<HWND>(Root->GetVCLControl()->NativeHandle());
  ::InvalidateRect(frame, nullptr, TRUE);
  ::UpdateWindow(frame);
  Settle();
  const TPixels pixels = Capture(frame, false);
  auto rgb = [](int index) {
    const COLORREF c = ::GetSysColor(index);
    return static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  };
  const int width = IntOf("off", "Width"), height = IntOf("off", "Height");
  ASSERT_GT(width, 20) << "sized to its text";
  int highlight = 0, shadow = 0;
  for (int y = 10; y < 10 + height; ++y)
    for (int x = 10; x < 10 + width + 1; ++x) {
      highlight += pixels.At(x, y) == rgb(COLOR_BTNHIGHLIGHT);
      shadow += pixels.At(x, y) == rgb(COLOR_BTNSHADOW);
    }
  EXPECT_GT(highlight, 10);
  EXPECT_GT(shadow, 10);
  const uint32_t face = pixels.At(5, 45);
  int inside = 0, beyond = 0;
  for (int y = 40; y < 56; ++y)
    for (int x = 10; x < 310; ++x) {
      if (pixels.At(x, y) == face) continue;
      (x < 60 ? inside : beyond)++;
    }
  EXPECT_GT(inside, 10) << "the visible part shows text";
  EXPECT_EQ(beyond, 0) << "nothing right of the visible width";
}

const char kTabs[] = R"(<control name="root"><content>
  <control name="tabs" type="tabcontrol" Left="10" Top="10" Width="300" Height="30">
    <commands><content>
      <command name="first" type="run_command" Caption="First" Enabled="-1"/>
      <command name="second" type="run_command" Caption="Second" Enabled="-1"/>
    </content></commands>
  </control>
  <control name="page" type="edit" Left="10" Top="80" Width="120" Height="22"/>
</content></control>)";

// The tab of the page shown follows "LeadControlChild" without running its command; a real click
// on another tab runs that tab's command once.
TEST_F(UIInputWidgets, ATabChosenByTheLeadControlRunsNothingAndAClickedTabRunsItsCommand) {
  Open(kTabs);
  HWND strip = WindowOf("tabs");
  ASSERT_EQ(::SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0), 2);
  auto first = std::dynamic_pointer_cast<TRunCommand>(Root->FindObject("tabs/commands/first"));
  auto second = std::dynamic_pointer_cast<TRunCommand>(Root->FindObject("tabs/commands/second"));
  ASSERT_TRUE(first && second);
  const Variant page(std::static_pointer_cast<IUIElement>(Control("page")));
  second->SetParam("UIControl", page);
  Control("tabs")->SetParam("LeadControlChild", page);
  Settle();
  EXPECT_EQ(::SendMessageW(strip, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(second->Values.empty()) << "following the page shown runs nothing";
  // A control that no tab shows leaves the selection alone.
  Control("tabs")->SetParam("LeadControlChild", Variant(std::static_pointer_cast<IUIElement>(Control("tabs"))));
  EXPECT_EQ(::SendMessageW(strip, TCM_GETCURSEL, 0, 0), 1);

  RECT r{};
  ::SendMessageW(strip, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ClientToScreen(strip, &p);
  Click(p);
  ASSERT_TRUE(PumpFormsUntil([&] { return first->Values.size() == 1; }));
  Settle();
  EXPECT_EQ(first->Values.size(), 1u);
  EXPECT_TRUE(second->Values.empty());
  EXPECT_EQ(::SendMessageW(strip, TCM_GETCURSEL, 0, 0), 0);
}

// The named icons of a button's glyph, a search field and a tab come from the process's shared
// image-source cache: showing one, or letting it go, leaves it alive for every other user.
const char kIconUsers[] = R"(<control name="root"><content>
  <control name="button" type="bitbutton" Caption="Go" Left="10" Top="10" Width="120" Height="26"/>
  <control name="search" type="incrementalsearchedit" Left="10" Top="50" Width="160" Height="22"
           IconValue="\icon={\type=dllresource\value=shell32.dll,#4}"/>
  <control name="tabs" type="tabcontrol" Left="10" Top="90" Width="300" Height="30">
    <commands><content>
      <command name="first" type="run_command" Caption="First" Enabled="-1"
               Icon="\icon={\type=dllresource\value=shell32.dll,#4}"/>
    </content></commands>
  </control>
</content></control>)";

TEST_F(UIInputWidgets, AGlyphASearchFieldOrATabShowingANamedIconLeavesTheSharedIconAlive) {
  const std::string text = "\\icon={\\type=dllresource\\value=shell32.dll,#4}";
  HICON shared = skins::LoadNamedIconFromList(text, std::string(), true);
  ASSERT_TRUE(shared);
  const auto alive = [&] { return formstest::IconIsAlive(shared); };
  Open(kIconUsers);
  Settle();
  EXPECT_TRUE(::SendMessageW(WindowOf("tabs"), TCM_GETIMAGELIST, 0, 0)) << "the tab shows an icon";
  EXPECT_TRUE(alive()) << "after the search field and the tab took it";
  Control("button")->SetParam("Icon", Variant(text));
  Settle();
  EXPECT_TRUE(alive()) << "after the button made its glyph of it";
  Control("search")->SetParam("IconValue", Variant(std::string()));
  Settle();
  EXPECT_TRUE(alive()) << "after the search field let it go";
  EXPECT_EQ(skins::LoadNamedIconFromList(text, std::string(), true), shared) << "still the cached one";
}

// An icon of one colour as an inline image source: its glyph is found on a button by the colour.
std::string SolidIconSource(COLORREF colour) {
  HDC screen = ::GetDC(nullptr);
  TUniqueGdiObject image(::CreateCompatibleBitmap(screen, 16, 16));
  HDC dc = ::CreateCompatibleDC(screen);
  const HGDIOBJ old = ::SelectObject(dc, image.get());
  RECT all{0, 0, 16, 16};
  TUniqueGdiObject brush(::CreateSolidBrush(colour));
  ::FillRect(dc, &all, static_cast<HBRUSH>(brush.get()));
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  const std::vector<BYTE> opaque(16 * 16 / 8, 0);
  TUniqueGdiObject mask(::CreateBitmap(16, 16, 1, 1, opaque.data()));
  ICONINFO info{TRUE, 0, 0, static_cast<HBITMAP>(mask.get()), static_cast<HBITMAP>(image.get())};
  TUniqueIcon icon(::CreateIconIndirect(&info));
  std::string text;
  skins::IconToImageSource(icon.get(), "", "", text, 0);
  return text;
}

// Where a colour shows on a picture: how many pixels and their bounding box.
struct TColourSpot {
  int Count = 0;
  RECT Box{INT_MAX, INT_MAX, -1, -1};
};
TColourSpot SpotOf(const TPixels& pixels, uint32_t rgb) {
  TColourSpot spot;
  for (int y = 0; y < pixels.Height; ++y)
    for (int x = 0; x < pixels.Width; ++x)
      if (pixels.At(x, y) == rgb) {
        ++spot.Count;
        spot.Box = {std::min<LONG>(spot.Box.left, x), std::min<LONG>(spot.Box.top, y),
                    std::max<LONG>(spot.Box.right, x + 1), std::max<LONG>(spot.Box.bottom, y + 1)};
      }
  return spot;
}

const char kIconButton[] = R"(<control name="root">
  <commands><content><command name="run" type="run_command" Caption="Suspend it" Enabled="-1"/></content></commands>
  <content>
  <control name="button" type="bitbutton" Command="../commands/run" Left="10" Top="10" Width="160" Height="25"/>
</content></control>)";

// The bit button shows its command's icon beside its caption in every state the command gives it
// (the system button of this program draws a picture or a text, never both), on the side its
// layout names: as the command's icon changes, pressed by the mouse (moved down and right with the face, and the click still
// runs the command), and disabled (drawn grey: no pixel keeps the icon's colour, yet the glyph's
// place is not bare).
TEST_F(UIInputWidgets, ABitButtonShowsItsCommandsIconBesideTheCaptionInEveryState) {
  ASSERT_TRUE(zqtest::x::Available()) << "xdotool on the X display";
  Open(kIconButton);
  auto run = std::dynamic_pointer_cast<TRunCommand>(Root->FindObject("commands/run"));
  ASSERT_TRUE(run);
  const HWND button = WindowOf("button");
  constexpr uint32_t kRed = 0xE01010, kBlue = 0x1020E0;
  const uint32_t face = ::GetSysColor(COLOR_BTNFACE);
  const uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
  const auto shown = [&] {
    Settle();
    ::RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return Capture(button, false);
  };
  // Where the caption's dark pixels begin and end.
  const auto textSpan = [&](const TPixels& pixels) {
    std::pair<int, int> span{INT_MAX, -1};
    for (int x = 0; x < pixels.Width; ++x)
      for (int y = 4; y < pixels.Height - 4; ++y)
        if (pixels.At(x, y) == 0x000000) span = {std::min(span.first, x), std::max(span.second, x + 1)};
    return span;
  };

  run->SetParam("Icon", Variant(SolidIconSource(RGB(0xE0, 0x10, 0x10))));
  const TPixels plain = shown();
  const TColourSpot red = SpotOf(plain, kRed);
  EXPECT_EQ(red.Count, 256) << "the whole 16x16 glyph shows";
  EXPECT_EQ(red.Box.right - red.Box.left, 16);
  EXPECT_GT(textSpan(plain).first, red.Box.right) << "the caption follows the glyph";
  Control("button")->SetParam("Layout", Variant("blGlyphRight"));
  const TPixels right = shown();
  // With no spacing the glyph may touch the caption's last column (a "t" inks its box's edge).
  EXPECT_GE(SpotOf(right, kRed).Box.left, textSpan(right).second) << "the glyph follows the caption";
  Control("button")->SetParam("Layout", Variant("blGlyphLeft"));
  wchar_t caption[32] = {};
  ::GetWindowTextW(button, caption, 32);
  EXPECT_EQ(std::wstring(caption), L"Suspend it");

  run->SetParam("Icon", Variant(SolidIconSource(RGB(0x10, 0x20, 0xE0))));
  const TPixels changed = shown();
  EXPECT_EQ(SpotOf(changed, kRed).Count, 0) << "the old icon is gone";
  EXPECT_EQ(SpotOf(changed, kBlue).Count, 256) << "the command's new icon shows";

  // Pressed with the real mouse: the glyph moves with the face; the release on it clicks.
  const POINT centre = CenterOf(button);
  ASSERT_TRUE(zqtest::x::MoveTo(centre));
  ASSERT_TRUE(zqtest::x::Press());
  const bool pushed = PumpFormsUntil([&] { return (::SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; });
  const TPixels pressed = Capture(button, false);
  ASSERT_TRUE(zqtest::x::Release());
  ASSERT_TRUE(pushed) << "the press reached the button";
  const TColourSpot down = SpotOf(pressed, kBlue), up = SpotOf(changed, kBlue);
  EXPECT_GE(down.Count, 256 - 16) << "the focus rectangle may dot one row of it";
  EXPECT_EQ(down.Box.left, up.Box.left + 1);
  EXPECT_EQ(down.Box.top, up.Box.top + 1);
  ASSERT_TRUE(PumpFormsUntil([&] { return run->Values.size() == 1; })) << "the click ran the command";

  run->SetEnabled(false);
  const TPixels disabled = shown();
  EXPECT_FALSE(::IsWindowEnabled(button));
  EXPECT_EQ(SpotOf(disabled, kBlue).Count, 0) << "a disabled glyph is drawn grey";
  int marked = 0;
  for (int y = up.Box.top; y < up.Box.bottom; ++y)
    for (int x = up.Box.left; x < up.Box.right; ++x) marked += disabled.At(x, y) != faceRgb;
  EXPECT_GT(marked, 16) << "the glyph's place shows the grey glyph";
}

}  // namespace
