// The toolbar, the context menu, the tool-item group and the read-only rich text on real system
// controls in the virtual desktop: a real click on a button runs its command, the command's state
// reaches the button, a group drops its child items, and the rich text grows to its content
// without ever making an embedded object or a live link.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <richole.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/controls/BOM_UI_DisplayControls.h"
#include "config/controls/BOM_UI_NavBar.h"
#include "config/controls/BOM_UI_ToolBar.h"
#include "config/controls/UIControlWidgets.h"
#include "config/controls/UIToolBarWidgets.h"
#include "config/forms/Forms.h"
#include "config/forms/Menus.h"
#include "uicore/BOM_UI_Commands.h"
#include "objectmodel/core/BOMObjects.h"
#include "skins/ImageSources.h"
#include "tests/config/FormsTestKit.h"
#include "tests/config/UIDescriptionForm.h"
#include "tests/testlib/XInput.h"

using namespace formstest;

namespace {

class TRunCommand : public TUICommand {
 public:
  TRunCommand() { AddParam("UIControl", Variant(), 0); }
  int Runs = 0;
  void Execute() override { ++Runs; }
};

const char kPage[] = R"(<control name="root"><commands><content>
    <command name="add" type="bar_run_command" Caption="Add" Hint="Add an item" Shortcut="Ctrl+N" Enabled="-1"/>
    <command name="remove" type="bar_run_command" Caption="Remove" Enabled="-1"/>
  </content></commands><content>
  <control name="bar" type="toolbar" Left="10" Top="10" Width="300" Height="26" ShowCaptions="-1" List="-1"><content>
    <toolitem name="a" type="toolitemcommand" Command="../../commands/add"/>
    <toolitem name="s" type="toolitemseparator"/>
    <toolitem name="r" type="toolitemcommand" Command="../../commands/remove"/>
    <toolitem name="more" type="toolitemgroup" Caption="More"><toolitems><content>
      <toolitem name="g" type="toolitemcommand" Command="../../../../commands/remove"/>
    </content></toolitems></toolitem>
  </content></control>
  <control name="text" type="richedit" AutoSize="-1" Left="10" Top="60" Width="200" Height="10"/>
  <control name="picture" type="icon" Left="330" Top="60" Width="32" Height="32"/>
  <control name="status" type="statusbar" Left="220" Top="120" Width="180" Height="20"/>
  <control name="nav" type="navbar" Left="10" Top="250" Width="380" Height="30" ShowCaptions="-1">
    <scrolledbuttons type="toolitems"><content>
      <toolitem name="n1" type="toolitemcommand" Command="../../../commands/add"/>
      <toolitem name="n2" type="toolitemcommand" Command="../../../commands/remove"/>
    </content></scrolledbuttons>
  </control>
  <control name="listed" type="bomuicontrol" Left="10" Top="200" Width="100" Height="40">
    <popupmenu><content>
      <toolitem name="pa" type="toolitemcommand" Command="../../../commands/add"/>
      <toolitem name="ps" type="toolitemseparator"/>
      <toolitem name="pr" type="toolitemcommand" Command="../../../commands/remove"/>
    </content></popupmenu>
  </control>
</content></control>)";

class UIToolBarWidgets : public ::testing::Test {
 protected:
  TForm Form;
  std::shared_ptr<TUIControl> Root = std::make_shared<TUIControl>();

  void SetUp() override {
    RegisterUIToolBarClass();
    RegisterUINavBarClass();
    RegisterUIDisplayControlClasses();
    static std::once_flag once;
    std::call_once(once, [] { RegisterObjectClass<TRunCommand>("bar_run_command"); });
    InstallFormsWidgets();
    SetElementDPIProvider([](const IBOMObject*) { return 96; });
    ASSERT_TRUE(ShowOnForm(Form, Root, kPage, {60, 60, 420, 320}, "Toolbar"));
  }
  void TearDown() override {
    Root->Finalize();
    Settle();
    SetControlWidgetFactory(nullptr);
    SetElementDPIProvider(nullptr);
  }
  TUIControl* Control(const std::string& path) { return Root->FindControl(path); }
  HWND WindowOf(const std::string& path) { return static_cast<HWND>(Control(path)->GetVCLControl()->NativeHandle()); }
  TRunCommand& Command(const std::string& name) {
    return *std::dynamic_pointer_cast<TRunCommand>(Root->FindObject("commands/" + name));
  }
  TBBUTTON Button(int index) {
    TBBUTTON b{};
    ::SendMessageW(WindowOf("bar"), TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b));
    return b;
  }
  RECT ButtonRect(int index) {
    RECT r{};
    ::SendMessageW(WindowOf("bar"), TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
  }
};

TEST_F(UIToolBarWidgets, AClickRunsTheCommandAndItsStateReachesTheButton) {
  HWND bar = WindowOf("bar");
  ASSERT_TRUE(bar);
  ASSERT_EQ(::SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 4);
  EXPECT_EQ(ButtonRect(1).right - ButtonRect(1).left, 8) << "a separator is 8 pixels";
  EXPECT_TRUE(Button(3).fsStyle & BTNS_WHOLEDROPDOWN) << "the group drops its items";
  wchar_t text[32]{};
  ::SendMessageW(bar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(Button(0).idCommand), reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"Add") << "list mode shows the captions";

  RECT r = ButtonRect(0);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ClientToScreen(bar, &p);
  Click(p);
  ASSERT_TRUE(PumpFormsUntil([&] { return Command("add").Runs == 1; }));

  Command("add").SetEnabled(false);
  EXPECT_FALSE(::SendMessageW(bar, TB_ISBUTTONENABLED, static_cast<WPARAM>(Button(0).idCommand), 0));
  EXPECT_TRUE(::SendMessageW(bar, TB_ISBUTTONENABLED, static_cast<WPARAM>(Button(2).idCommand), 0));
  Click(p);
  Settle();
  EXPECT_EQ(Command("add").Runs, 1) << "a disabled button runs nothing";
  Command("remove").SetCaption("Drop");
  ::SendMessageW(bar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(Button(2).idCommand), reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"Drop");
}

TEST_F(UIToolBarWidgets, AControlsPopupMenuIsItsContextMenuBoundToTheCommands) {
  auto* control = FormsControlOf(Control("listed")->GetVCLControl());
  ASSERT_TRUE(control && control->PopupMenu());
  TMenuItem& items = control->PopupMenu()->Items();
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Items(0)->Caption, "Add");
  EXPECT_TRUE(items.Items(1)->IsSeparator());
  Command("remove").SetEnabled(false);
  EXPECT_FALSE(items.Items(2)->Enabled);
  items.Items(0)->Click();
  EXPECT_EQ(Command("add").Runs, 1);
  // A DPI change builds the menu anew; the old entries are let go, the new ones stay bound.
  Control("listed")->Notify(12, 144, "96");
  TMenuItem& rebuilt = control->PopupMenu()->Items();
  ASSERT_EQ(rebuilt.Count(), 3);
  Command("remove").SetEnabled(true);
  EXPECT_TRUE(rebuilt.Items(2)->Enabled);
}

TEST_F(UIToolBarWidgets, RichTextGrowsToItsContentWithoutObjectsOrLinks) {
  auto* text = Control("text");
  HWND edit = WindowOf("text");
  ASSERT_TRUE(edit);
  text->SetParam("Caption", Variant("One line"));
  ASSERT_TRUE(PumpFormsUntil([&] { return text->GetParam("Height", Variant()).ToIntegerDef(0) > 10; }));
  const int oneLine = text->GetParam("Height", Variant()).ToIntegerDef(0);
  text->SetParam("Caption", Variant("{\\rtf1 first\\par second\\par third "
                                    "{\\object\\objemb{\\*\\objclass Package}{\\*\\objdata 0105000002000000}}"
                                    " http://example.invalid/}"));
  ASSERT_TRUE(PumpFormsUntil([&] { return text->GetParam("Height", Variant()).ToIntegerDef(0) >= 3 * oneLine - 6; }));
  EXPECT_EQ(text->GetParam("MaxHeight", Variant()).ToIntegerDef(0), text->GetParam("Height", Variant()).ToIntegerDef(0));
  EXPECT_TRUE(::GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  EXPECT_FALSE(::SendMessageW(edit, EM_GETAUTOURLDETECT, 0, 0));
  EXPECT_FALSE(::SendMessageW(edit, EM_GETEVENTMASK, 0, 0) & ENM_LINK);
  IRichEditOle* ole = nullptr;
  if (::SendMessageW(edit, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)) && ole) {
    EXPECT_EQ(ole->GetObjectCount(), 0) << "no embedded object is ever made";
    ole->Release();
  }
}

TEST_F(UIToolBarWidgets, ANavigationBarButtonRunsItsCommandAndTheLeadIsTheOnlyOneChecked) {
  auto* nav = dynamic_cast<TUINavigationBarControl*>(Control("nav"));
  ASSERT_NE(nav, nullptr);
  HWND frame = WindowOf("nav");
  ASSERT_TRUE(frame);
  HWND pager = ::FindWindowExW(frame, nullptr, WC_PAGESCROLLERW, nullptr);
  ASSERT_TRUE(pager) << "the scrolled bar sits in the system's page scroller";
  HWND bar = ::FindWindowExW(pager, nullptr, TOOLBARCLASSNAMEW, nullptr);
  ASSERT_TRUE(bar);
  ASSERT_EQ(::SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 2);
  RECT a{}, b{};
  ::SendMessageW(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&a));
  ::SendMessageW(bar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a.right - a.left, b.right - b.left) << "equal buttons";
  EXPECT_EQ(nav->GetParam("Height", Variant()).ToIntegerDef(0), (a.bottom - a.top) + 8);

  POINT p{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  ::ClientToScreen(bar, &p);
  Click(p);
  ASSERT_TRUE(PumpFormsUntil([&] { return Command("remove").Runs == 1; }));

  // The one-of container reports the page shown; its button is the only one checked.
  Root->FindObject("commands/remove")->SetParam("UIControl", Variant(std::static_pointer_cast<IUIElement>(
                                                                 std::dynamic_pointer_cast<TUIElement>(Root->FindObject("listed")))));
  nav->SetParam("LeadControlChild", Root->FindObject("commands/remove")->GetParam("UIControl", Variant()));
  TBBUTTON first{}, second{};
  ::SendMessageW(bar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&first));
  ::SendMessageW(bar, TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&second));
  EXPECT_FALSE(first.fsState & TBSTATE_CHECKED);
  EXPECT_TRUE(second.fsState & TBSTATE_CHECKED);
}

// The tooltip asks the bar for its text: the command's hint followed by its shortcut, which a
// later hint change keeps.
TEST_F(UIToolBarWidgets, AHoveredButtonShowsTheHintWithItsShortcut) {
  HWND bar = WindowOf("bar");
  HWND tips = reinterpret_cast<HWND>(::SendMessageW(bar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_TRUE(tips);
  const auto tipText = [&] {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    if (!::SendMessageW(tips, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) return std::wstring(L"<none>");
    wchar_t text[128]{};
    tool.lpszText = text;
    ::SendMessageW(tips, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    return std::wstring(text);
  };
  RECT r = ButtonRect(0);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ClientToScreen(bar, &p);
  MoveMouse({p.x - 1, p.y});
  MoveMouse(p);
  ASSERT_TRUE(PumpFormsUntil([&] { return ::IsWindowVisible(tips) != FALSE; })) << "the tip shows over the button";
  EXPECT_EQ(tipText(), L"Add an item (Ctrl+N)");
  Command("add").SetHint("Add a row");
  EXPECT_EQ(tipText(), L"Add a row (Ctrl+N)");
  MoveMouse({p.x, p.y + 200});
}

// The shown popup menu windows of the thread.
HWND ShownMenuOf(DWORD thread) {
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    char name[16]{};
    ::GetClassNameA(w, name, sizeof name);
    if (std::string(name) == "#32768" && ::IsWindowVisible(w) && ::GetWindowThreadProcessId(w, nullptr) == thread)
      return w;
  }
  return nullptr;
}

// A drop-down button clicked before its tip's delay is over: the tip stays shut while the menu is
// open, where it opened over the menu's first item. The mouse of the X server, as a user's: the
// menu runs its own loop on this thread, so the pointer, the look and Escape come from a thread of
// their own.
TEST_F(UIToolBarWidgets, ADropDownsTipStaysShutWhileItsMenuIsOpen) {
  ASSERT_TRUE(zqtest::x::Available()) << "xdotool on the test's display";
  HWND bar = WindowOf("bar");
  HWND tips = reinterpret_cast<HWND>(::SendMessageW(bar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_TRUE(tips);
  RECT r = ButtonRect(3);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ClientToScreen(bar, &p);
  ASSERT_TRUE(zqtest::x::MoveTo({p.x, p.y + 200}));
  Settle();

  const DWORD thread = ::GetCurrentThreadId();
  std::atomic<int> menuShown{0}, tipOverMenu{0}, done{0};
  std::thread side([&] {
    zqtest::x::MoveTo({p.x - 1, p.y});
    zqtest::x::Click(p);
    // The menu open (its loop runs on the test's thread) for well over a tip's delay.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(10000);
    std::chrono::steady_clock::time_point shown{};
    while (std::chrono::steady_clock::now() < give_up) {
      if (ShownMenuOf(thread)) {
        if (!menuShown) shown = std::chrono::steady_clock::now();
        menuShown = 1;
        if (::IsWindowVisible(tips)) tipOverMenu = 1;
        if (std::chrono::steady_clock::now() - shown > std::chrono::milliseconds(1500)) break;
      }
      ::Sleep(20);
    }
    zqtest::x::Run({L"key", L"Escape"});
    done = 1;
  });
  PumpFormsUntil([&] { return done != 0 && !ShownMenuOf(thread); }, std::chrono::milliseconds(20000));
  side.join();
  EXPECT_TRUE(menuShown) << "the click opens the menu";
  EXPECT_FALSE(tipOverMenu) << "no tip while the menu is open";
  EXPECT_FALSE(ShownMenuOf(thread));
  zqtest::x::MoveTo({p.x, p.y + 200});
}

// Named pixels: the icon control draws its icon stretched over its client area, and the status
// line shows the program's hint on one line.
TEST_F(UIToolBarWidgets, TheIconAndTheStatusLineDrawWhatTheyShow) {
  HWND icon = WindowOf("picture");
  ASSERT_TRUE(icon);
  // As a reader would set it once the control is bound (an unbound control shows no icon).
  Control("picture")->SetParam("IconValue", Variant("\\icon={\\type=dllresource\\value=shell32.dll,#4}"));
  ::InvalidateRect(icon, nullptr, TRUE);
  ::UpdateWindow(icon);
  const TPixels drawn = Capture(icon, false);
  ASSERT_EQ(drawn.Width, 32);
  const uint32_t face = [] {
    const COLORREF c = ::GetSysColor(COLOR_BTNFACE);
    return static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  }();
  int painted = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) painted += drawn.At(x, y) != face;
  EXPECT_GT(painted, 100) << "the icon covers much of its 32 x 32 pixels";

  HWND status = WindowOf("status");
  ASSERT_TRUE(status);
  const auto inked = [&] {
    ::InvalidateRect(status, nullptr, TRUE);
    ::UpdateWindow(status);
    const TPixels line = Capture(status, false);
    const uint32_t background = line.At(1, 1);
    int count = 0;
    for (int y = 0; y < line.Height; ++y)
      for (int x = 0; x < line.Width; ++x) count += line.At(x, y) != background;
    return count;
  };
  Application().SetHint("");
  Settle();
  const int empty = inked();
  Application().SetHint("Ready\r\nfor work");
  Settle();
  EXPECT_GT(inked(), empty + 20) << "the hint is written into the line";
  Application().SetHint("");
}

// A named icon comes from the process's image-source cache and is shared by everything that shows
// that text: a toolbar button or the icon control showing it must leave it alive for the next one
// (the configuration program's rule rows, navigation and toolbar show the same resource icon).
TEST_F(UIToolBarWidgets, AButtonOrIconShowingANamedIconLeavesTheSharedIconAlive) {
  const std::string text = "\\icon={\\type=dllresource\\value=shell32.dll,#4}";
  HICON shared = skins::LoadNamedIconFromList(text, std::string(), true);
  ASSERT_TRUE(shared);
  const auto alive = [&] { return formstest::IconIsAlive(shared); };
  Command("add").SetParam("Icon", Variant(text));
  Settle();
  EXPECT_GE(Button(0).iBitmap, 0) << "the button shows the icon";
  EXPECT_TRUE(alive()) << "after the toolbar and the navigation bar took it";
  Control("picture")->SetParam("IconValue", Variant(text));
  Control("picture")->SetParam("IconValue", Variant(std::string()));
  EXPECT_TRUE(alive()) << "after the icon control showed it and let it go";
  EXPECT_EQ(skins::LoadNamedIconFromList(text, std::string(), true), shared) << "still the cached one";
}


// A button's tooltip names the button when the bar does not draw its text (pictures only): the
// text leads the hint, unless the hint already begins with it; without a hint the text alone.
TEST(ToolTipText, HoldsTheButtonsTextWhenTheBarDoesNotDrawIt) {
  const struct {
    const char* caption;
    const char* hint;
    bool drawn;
    const char* tip;
  } cases[] = {
      {"Copy", "Make a copy of the selected window rule", true, "Make a copy of the selected window rule"},
      {"Copy", "Make a copy of the selected window rule", false, "Copy: Make a copy of the selected window rule"},
      {"&Add", "Add a new window rule", false, "Add a new window rule"},
      {"Enable all", "", false, "Enable all"},
      {"Enable all", "", true, "Enable all"},
      {"Save && close", "Save and close the window (Ctrl+S)", false, "Save & close: Save and close the window (Ctrl+S)"},
      {"", "Only a hint", false, "Only a hint"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToolTipText(c.caption, c.hint, c.drawn), c.tip) << c.caption << c.drawn;
}

}  // namespace
