// Tool items over fake toolbar buttons and menu entries: the hint with its shortcut, enabled
// states from the command and from the item, the dynamic drop-down's menu and values, the menus
// of groups, drop-downs and popup menus, and the toolbar over a fake bar.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_NavBar.h"
#include "config/controls/BOM_UI_ToolBar.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "uicore/BOM_UI_Commands.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/UIFakeWidgets.h"

namespace {

class TFakeHost;

class TFakeEntry : public IToolEntry {
 public:
  explicit TFakeEntry(bool menu, std::shared_ptr<bool> alive = std::make_shared<bool>(true))
      : Menu(menu), Alive(std::move(alive)) {}
  ~TFakeEntry() override;
  bool Menu;
  std::shared_ptr<bool> Alive;
  std::unique_ptr<TFakeHost> Sub;
  TToolEntryStyle Style = TToolEntryStyle::Button;
  std::string Caption, Hint, ShortCut, Icon;
  bool Enabled = true, Visible = true, Down = false;
  std::vector<std::string> MenuCaptions;
  std::function<void()> OnClick;
  std::function<void(int)> OnChoose;
  int Choice = -1, Popups = 0;
  bool IsMenuItem() const override { return Menu; }
  void SetStyle(TToolEntryStyle s) override { Style = s; }
  void SetCaption(const std::string& c) override { Caption = c; }
  void SetHint(const std::string& h) override { Hint = h; }
  void SetEnabled(bool e) override { Enabled = e; }
  void SetVisible(bool v) override { Visible = v; }
  void SetDown(bool d) override { Down = d; }
  void SetShortCut(const std::string& s) override { ShortCut = s; }
  void SetIcon(const std::string& list, const std::string&, const std::string&) override { Icon = list; }
  void SetOnClick(std::function<void()> h) override { OnClick = std::move(h); }
  void SetMenu(const std::vector<std::string>& captions, std::function<void(int)> chosen) override {
    MenuCaptions = captions;
    OnChoose = std::move(chosen);
  }
  int PopupMenu() override {
    ++Popups;
    return Choice;
  }
  bool IsAlive() const override { return *Alive; }
  IToolEntryHost* SubMenu() override;
  TFakeEntry& SubEntry(size_t i);
};

// Makes entries and keeps a view of them; killing the host makes them report dead, as a menu or
// bar that went away.
class TFakeHost : public IToolEntryHost {
 public:
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  std::vector<TFakeEntry*> Made;
  std::unique_ptr<IToolEntry> CreateEntry(bool menu) override {
    auto entry = std::make_unique<TFakeEntry>(menu, Alive);
    Made.push_back(entry.get());
    return entry;
  }
  void Kill() {
    *Alive = false;
    Made.clear();
  }
};

TFakeEntry::~TFakeEntry() = default;
IToolEntryHost* TFakeEntry::SubMenu() {
  Sub = std::make_unique<TFakeHost>();
  Sub->Alive = Alive;
  return Sub.get();
}
TFakeEntry& TFakeEntry::SubEntry(size_t i) { return *Sub->Made.at(i); }

class TRunCommand : public TUICommand {
 public:
  TRunCommand() { AddParam("ParamValue", Variant(""), 0); }
  std::vector<std::string> Values;
  void Execute() override { Values.push_back(GetParamStr("ParamValue")); }
};

void RegisterRunCommand() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TRunCommand>("tool_run_command"); });
}

const char kItems[] = R"(<control name="bar">
  <commands><content>
    <command name="add" type="tool_run_command" Caption="Add" Hint="Add an item" Shortcut="Ins" Enabled="-1"/>
    <command name="make" type="tool_run_command" Caption="New" Hint="New element" Enabled="-1"/>
  </content></commands>
  <content>
    <control name="add1" type="toolitemcommand" Command="../commands/add"/>
    <control name="add2" type="toolitemcommand" Command="../commands/add"/>
    <control name="sep" type="toolitemseparator"/>
    <control name="kinds" type="toolitemdynamicdropdown" Command="../commands/make"
              ValuesMapping="rule;exclusion" DisplayValues="Rule;Exclusion"/>
    <control name="short" type="toolitemdynamicdropdown" Command="../commands/make"
              ValuesMapping="rule" DisplayValues="Rule;Exclusion"/>
    <control name="lost" type="toolitemcommand" Command="../commands/missing"/>
    <control name="more" type="toolitemgroup" Caption="More" Icon="grp">
      <toolitems><content>
        <toolitem name="g1" type="toolitemcommand" Command="../../../commands/add"/>
        <toolitem name="gsep" type="toolitemseparator"/>
        <toolitem name="g2" type="toolitemcommand" Command="../../../commands/make"/>
      </content></toolitems>
    </control>
    <control name="drop" type="toolitemdropdown">
      <popupmenu><content>
        <toolitem name="d1" type="toolitemcommand" Command="../../../commands/make"/>
        <toolitem name="notatool" type="reader"/>
        <toolitem name="d2" type="toolitemcommand" Command="../../../commands/add"/>
      </content></popupmenu>
    </control>
  </content>
</control>)";

class UIToolItems : public ::testing::Test {
 protected:
  std::shared_ptr<TUIControl> Bar = std::make_shared<TUIControl>();
  TFakeHost Host;
  void SetUp() override {
    RegisterUIControlClasses();
    RegisterUIToolItemClasses();
    RegisterRunCommand();
    LoadObjectFromString(Bar, kItems);
    Bar->Initialize(nullptr);
  }
  void TearDown() override { Bar->Finalize(); }
  std::shared_ptr<TUIToolItem> Item(const std::string& name) {
    return std::dynamic_pointer_cast<TUIToolItem>(Bar->FindObject(name));
  }
  TFakeEntry& Button(const std::string& name) { return static_cast<TFakeEntry&>(*Item(name)->CreateToolButton(Host)); }
  TFakeEntry& MenuItem(const std::string& name) { return static_cast<TFakeEntry&>(*Item(name)->CreateMenuItem(Host)); }
  TRunCommand& Command(const std::string& name) {
    return *std::dynamic_pointer_cast<TRunCommand>(Bar->FindObject("commands/" + name));
  }
};

TEST_F(UIToolItems, ButtonsShowTheShortcutBesideTheHintAfterEveryChange) {
  TFakeEntry& button = Button("add1");
  TFakeEntry& entry = MenuItem("add1");
  EXPECT_EQ(button.Caption, "Add");
  EXPECT_EQ(button.Hint, "Add an item (Ins)");
  EXPECT_EQ(entry.Hint, "Add an item") << "menu entries show the shortcut as their own";
  EXPECT_EQ(entry.ShortCut, "Ins");
  Command("add").SetHint("Append");
  EXPECT_EQ(button.Hint, "Append (Ins)") << "a later hint keeps the shortcut";
  EXPECT_EQ(entry.Hint, "Append");
  // A command without a hint is named by its caption: a tip never shows the key alone.
  Command("add").SetHint("");
  EXPECT_EQ(button.Hint, "Add (Ins)");
  Command("add").SetCaption("&Remove");
  EXPECT_EQ(button.Hint, "Remove (Ins)") << "a later caption names it, its accelerator left out";
  EXPECT_EQ(entry.Hint, "") << "a menu entry shows its caption already";
  Command("add").SetHint("Append");
  Command("add").SetParam("Shortcut", Variant(""));
  EXPECT_EQ(button.Hint, "Append");
}

TEST_F(UIToolItems, TheCommandDisablesEveryEntryAndTheItemOnlyItsOwn) {
  TFakeEntry& a = Button("add1");
  TFakeEntry& b = Button("add2");
  TFakeEntry& m = MenuItem("add2");
  Command("add").SetEnabled(false);
  EXPECT_FALSE(a.Enabled);
  EXPECT_FALSE(b.Enabled);
  EXPECT_FALSE(m.Enabled);
  a.OnClick();
  EXPECT_TRUE(Command("add").Values.empty()) << "a disabled command does not run";
  Command("add").SetEnabled(true);
  EXPECT_TRUE(a.Enabled && b.Enabled && m.Enabled);
  Item("add1")->SetParam("Enabled", Variant(false));
  EXPECT_FALSE(a.Enabled);
  EXPECT_TRUE(b.Enabled);
  b.OnClick();
  EXPECT_EQ(Command("add").Values.size(), 1u);
  TFakeEntry& lost = Button("lost");
  EXPECT_FALSE(lost.Enabled) << "no command: disabled, no caption";
  EXPECT_EQ(lost.Caption, "");
}

TEST_F(UIToolItems, SeparatorsAndTheDynamicDropDownsMenu) {
  EXPECT_EQ(Button("sep").Style, TToolEntryStyle::Separator);
  EXPECT_EQ(MenuItem("sep").Caption, "-");
  TFakeEntry& kinds = Button("kinds");
  EXPECT_EQ(kinds.MenuCaptions, (std::vector<std::string>{"Rule", "Exclusion"}));
  kinds.Choice = 1;
  kinds.OnClick();
  EXPECT_EQ(kinds.Popups, 1);
  ASSERT_EQ(Command("make").Values.size(), 1u);
  EXPECT_EQ(Command("make").Values.back(), "exclusion");
  // One display value runs at once, without a menu.
  Item("kinds")->SetParam("DisplayValues", Variant("Rule"));
  kinds.OnClick();
  EXPECT_EQ(kinds.Popups, 1);
  EXPECT_EQ(Command("make").Values.back(), "rule");
  // New values empty the menu until the display values come again.
  Item("kinds")->SetParam("ValuesMapping", Variant("a;b"));
  EXPECT_TRUE(kinds.MenuCaptions.empty());
  // An entry without a value at its position runs nothing.
  TFakeEntry& shorter = Button("short");
  shorter.Choice = 1;
  shorter.OnClick();
  EXPECT_EQ(Command("make").Values.size(), 2u);
}

TEST_F(UIToolItems, GroupsAndDropDownsListTheirChildItemsBoundToTheirCommands) {
  TFakeEntry& group = Button("more");
  EXPECT_EQ(group.Style, TToolEntryStyle::DropDown);
  EXPECT_EQ(group.Caption, "More");
  EXPECT_EQ(group.Icon, "grp");
  ASSERT_EQ(group.Sub->Made.size(), 3u);
  EXPECT_EQ(group.SubEntry(0).Caption, "Add");
  EXPECT_EQ(group.SubEntry(1).Caption, "-");
  EXPECT_EQ(group.SubEntry(2).Caption, "New");
  TFakeEntry& groupEntry = MenuItem("more");
  ASSERT_EQ(groupEntry.Sub->Made.size(), 3u) << "as a menu entry the group is a submenu";

  TFakeEntry& drop = Button("drop");
  ASSERT_EQ(drop.Sub->Made.size(), 2u) << "content that is no tool item is skipped";
  EXPECT_EQ(drop.SubEntry(0).Caption, "New");
  EXPECT_EQ(drop.SubEntry(1).Caption, "Add");
  // The entries stay bound: the command disables them and a click runs it.
  Command("add").SetEnabled(false);
  EXPECT_FALSE(group.SubEntry(0).Enabled);
  EXPECT_FALSE(drop.SubEntry(1).Enabled);
  drop.SubEntry(0).OnClick();
  EXPECT_EQ(Command("make").Values.size(), 1u);
  Item("more")->SetParam("Caption", Variant("Extra"));
  EXPECT_EQ(group.Caption, "Extra");
  EXPECT_EQ(groupEntry.Caption, "Extra");
}

TEST_F(UIToolItems, EntriesOfAGoneMenuAreForgottenAndNeverTouched) {
  TFakeHost first;
  Item("add1")->CreateMenuItem(first);
  first.Kill();
  Command("add").SetCaption("Changed");  // must not reach the dead entry
  TFakeHost second;
  Item("add1")->CreateMenuItem(second);
  EXPECT_EQ(Item("add1")->Entries().size(), 1u) << "a rebuilt menu does not pile up entries";
  EXPECT_EQ(second.Made.at(0)->Caption, "Changed");
}

TEST_F(UIToolItems, APopupMenuFillsAnyMenuWithItsToolItemsInOrder) {
  auto menu = std::make_shared<TUIPopupMenu>();
  LoadObjectFromString(menu, R"(<popupmenu><content>
      <toolitem name="a" type="toolitemcommand" Command="../../commands/add"/>
      <toolitem name="s" type="toolitemseparator"/>
      <toolitem name="b" type="toolitemcommand" Command="../../commands/make"/>
    </content></popupmenu>)");
  Bar->GetSubObjects()->Add(menu);
  menu->Initialize(Bar);
  TFakeHost host;
  menu->FillMenu(host);
  ASSERT_EQ(host.Made.size(), 3u);
  EXPECT_EQ(host.Made[0]->Caption, "Add");
  EXPECT_EQ(host.Made[1]->Caption, "-");
  EXPECT_EQ(host.Made[2]->Caption, "New");
  EXPECT_TRUE(host.Made[0]->Menu);
  TFakeHost empty;
  TUIPopupMenu none;
  none.FillMenu(empty);
  EXPECT_TRUE(empty.Made.empty());
  EXPECT_EQ(PopupMenuImageSize(144), 24);
  EXPECT_EQ(PopupMenuImageSize(96), 16);
}

// ---- the toolbar -----------------------------------------------------------------------------------

class TFakeBar : public uitest::TFakeControlWidget, public IToolBarWidget {
 public:
  TFakeBar() : TFakeControlWidget({0, 0, 100, 20}) {}
  bool Captions = false;
  int ButtonWidth = 0, ButtonHeight = 0, ImageWidth = 0, ImageHeight = 0, Clears = 0;
  std::map<std::string, std::string> Props;
  TFakeHost Host;
  void SetPropertyText(const std::string& n, const std::string& t) override { Props[n] = t; }
  std::unique_ptr<IToolEntry> CreateEntry(bool menu) override { return Host.CreateEntry(menu); }
  void ClearButtons() override {
    ++Clears;
    Host.Kill();
    Host.Alive = std::make_shared<bool>(true);
  }
  void SetButtonSize(int w, int h) override { ButtonWidth = w, ButtonHeight = h; }
  void SetImageSize(int w, int h) override { ImageWidth = w, ImageHeight = h; }
  void SetHasDisabledImages(bool) override {}
  void SetShowCaptions(bool show) override { Captions = show; }
  // Every button 23 wide.
  TExtent NeededSize() const override { return {23 * static_cast<int>(Host.Made.size()), 22}; }
};

class UIToolBar : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUIToolBarClass();
    RegisterRunCommand();
    SetControlWidgetFactory([](TUIControl&) { return std::make_unique<TFakeBar>(); });
  }
  void TearDown() override {
    if (Window) Window->Finalize();
    SetControlWidgetFactory(nullptr);
    SetElementDPIProvider(nullptr);
  }
  std::shared_ptr<TUIControl> Window;
  TUIToolBar* Show(const std::string& barParams) {
    Window = std::make_shared<TUIControl>();
    LoadObjectFromString(Window, R"(<control name="w"><commands><content>
        <command name="add" type="tool_run_command" Caption="Add" Enabled="-1"/>
      </content></commands><content>
        <control name="bar" type="toolbar" )" + barParams + R"(><content>
          <toolitem name="a" type="toolitemcommand" Command="../../commands/add"/>
          <toolitem name="s" type="toolitemseparator"/>
          <toolitem name="b" type="toolitemcommand" Command="../../commands/add"/>
        </content></control>
      </content></control>)");
    Window->Initialize(nullptr);
    Window->ShowTree();
    return dynamic_cast<TUIToolBar*>(Window->FindControl("bar"));
  }
  static TFakeBar& Fake(TUIToolBar& bar) { return *dynamic_cast<TFakeBar*>(bar.GetVCLControl()); }
};

TEST_F(UIToolBar, ButtonsInContentOrderAndTheLookFromParams) {
  struct Case {
    const char* params;
    bool captions;
    bool visible;
  } cases[] = {
      {"", false, true},
      {R"(ShowCaptions="-1")", true, true},
      {R"(List="-1" ShowCaptions="0")", true, true},  // list mode always shows captions
      {R"(Hidden="-1")", false, false},              // never shown, its buttons still made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    TUIToolBar* bar = Show(c.params);
    ASSERT_NE(bar, nullptr);
    TFakeBar& fake = Fake(*bar);
    ASSERT_EQ(fake.Host.Made.size(), 3u);
    EXPECT_EQ(fake.Host.Made[0]->Caption, "Add");
    EXPECT_EQ(fake.Host.Made[1]->Style, TToolEntryStyle::Separator);
    EXPECT_EQ(fake.Captions, c.captions);
    EXPECT_EQ(fake.Visible, c.visible);
    Window->Finalize();
    Window.reset();
  }
}

TEST_F(UIToolBar, SizesFollowTheDpiAndAnAutosizedBarKeepsItsButtonsSize) {
  SetElementDPIProvider([](const IBOMObject*) { return 144; });
  TUIToolBar* bar = Show(R"(AutoSize="-1" ButtonWidth="21" ImageWidth="16" ImageHeight="16")");
  TFakeBar& fake = Fake(*bar);
  EXPECT_EQ(fake.ButtonWidth, 32) << "21 at 144 DPI";
  EXPECT_EQ(fake.ImageWidth, 24);
  EXPECT_EQ(fake.ImageHeight, 24);
  EXPECT_EQ(bar->GetParam("MinWidth", Variant()).ToIntegerDef(0), 69);
  EXPECT_EQ(bar->GetParam("MaxHeight", Variant()).ToIntegerDef(0), 22);
  // A rebuild (DPI change) drops the old buttons; the items forget them.
  bar->Notify(12, 192, "144");
  EXPECT_EQ(fake.Clears, 2);
  EXPECT_EQ(fake.Host.Made.size(), 3u);
  auto item = std::dynamic_pointer_cast<TUIToolItem>(bar->FindObject("a"));
  ASSERT_TRUE(item);
  Window->FindObject("commands/add")->SetParam("Caption", Variant("Append"));
  EXPECT_EQ(item->Entries().size(), 1u);
  EXPECT_EQ(fake.Host.Made[0]->Caption, "Append");
}

}  // namespace

// ---- the navigation bar ------------------------------------------------------------------------------

namespace {

class TFakeNav : public TFakeBar, public INavBarWidget {
 public:
  std::unique_ptr<TFakeBar> Fixed, Scrolled;
  bool Vertical = false;
  int ScrolledTo = -1;
  TExtent Largest{40, 30};
  IToolBarWidget* FixedBar(bool create) override {
    if (!Fixed && create) Fixed = std::make_unique<TFakeBar>();
    return Fixed.get();
  }
  IToolBarWidget* ScrolledBar(bool create) override {
    if (!Scrolled && create) Scrolled = std::make_unique<TFakeBar>();
    return Scrolled.get();
  }
  void SetVertical(bool v) override { Vertical = v; }
  void ScrollToButton(int index) override { ScrolledTo = index; }
  TExtent EqualizeButtons() override { return Largest; }
};

class TLinkCommand : public TUICommand {
 public:
  TLinkCommand() { AddParam("UIControl", Variant(), 0); }
};

class UINavBar : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUINavBarClass();
    static std::once_flag once;
    std::call_once(once, [] { RegisterObjectClass<TLinkCommand>("nav_link_command"); });
    SetControlWidgetFactory([](TUIControl& c) -> std::unique_ptr<IControlWidget> {
      if (c.WidgetKind() == "navbar") return std::make_unique<TFakeNav>();
      return std::make_unique<TFakeBar>();
    });
  }
  void TearDown() override {
    if (Window) Window->Finalize();
    SetControlWidgetFactory(nullptr);
    SetElementDPIProvider(nullptr);
  }
  std::shared_ptr<TUIControl> Window;
  Variant Element(const char* path) {
    return Variant(std::static_pointer_cast<IUIElement>(std::dynamic_pointer_cast<TUIElement>(Window->FindObject(path))));
  }
  TUINavigationBarControl* Show(const std::string& params, bool fixed) {
    Window = std::make_shared<TUIControl>();
    const std::string items = R"(<content>
          <toolitem name="one" type="toolitemcommand" Command="../../../commands/one"/>
          <toolitem name="two" type="toolitemcommand" Command="../../../commands/two"/>
        </content>)";
    LoadObjectFromString(Window, R"(<control name="w"><commands><content>
        <command name="one" type="nav_link_command" Caption="One" Enabled="-1"/>
        <command name="two" type="nav_link_command" Caption="Two" Enabled="-1"/>
        <command name="three" type="nav_link_command" Caption="Three" Enabled="-1"/>
      </content></commands><content>
        <control name="page1" type="bomuicontrol"/>
        <control name="page2" type="bomuicontrol"/>
        <control name="nav" type="navbar" )" + params + ">" +
                                         (fixed ? "<fixedbuttons type=\"toolitems\">" + items + "</fixedbuttons>"
                                                : std::string()) +
                                         "<scrolledbuttons type=\"toolitems\">" + items +
                                         R"(</scrolledbuttons></control>
      </content></control>)");
    Window->Initialize(nullptr);
    Window->FindObject("commands/one")->SetParam("UIControl", Element("page1"));
    Window->FindObject("commands/two")->SetParam("UIControl", Element("page2"));
    Window->ShowTree();
    return dynamic_cast<TUINavigationBarControl*>(Window->FindControl("nav"));
  }
  static TFakeNav& Nav(TUINavigationBarControl& c) { return *dynamic_cast<TFakeNav*>(c.GetVCLControl()); }
};

TEST(NavBarSnap, EveryStepBringsTheNextOrPreviousButtonToTheEdge) {
  const std::vector<TNavButtonSpan> buttons{{0, 40}, {40, 40}, {80, 40}, {120, 40}};
  struct Case {
    int position, delta, expected;
    const char* why;
  } cases[] = {
      {0, 10, 40 - 12, "from the first button: the second's start minus the arrow"},
      {40, 10, 40, "to the next button"},
      {120, 10, 0, "the last button goes no further"},
      {80, -10, -40, "back to the previous button"},
      {0, -10, -10, "nothing before the first"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NavBarSnapDelta(buttons, c.position, 0, 30, c.delta, 6, 12), c.expected) << c.why;
  // Starts along the scroll direction: a vertical bar passes its buttons' tops, and its vertical
  // position is what snaps.
  const std::vector<TNavButtonSpan> tops{{0, 30}, {30, 30}, {60, 30}};
  EXPECT_EQ(NavBarSnapDelta(tops, 30, 0, 40, 5, 6, 12), 30);
  EXPECT_EQ(NavBarSnapDelta(tops, 0, 50, 40, 5, 6, 12), 0) << "at the start with the bar narrower than the point";
}

TEST_F(UINavBar, TheLeadPagesButtonIsTheOnlyOnePressed) {
  TUINavigationBarControl* nav = Show("", true);
  ASSERT_NE(nav, nullptr);
  TFakeNav& fake = Nav(*nav);
  ASSERT_TRUE(fake.Fixed && fake.Scrolled);
  ASSERT_EQ(fake.Fixed->Host.Made.size(), 2u);
  nav->SetParam("LeadControlChild", Element("page2"));
  EXPECT_FALSE(fake.Fixed->Host.Made[0]->Down);
  EXPECT_TRUE(fake.Fixed->Host.Made[1]->Down);
  EXPECT_FALSE(fake.Scrolled->Host.Made[1]->Down) << "the fixed bar's button wins";
  // A page no button shows leaves the buttons as they were.
  nav->SetParam("LeadControlChild", Element("commands/three"));
  EXPECT_TRUE(fake.Fixed->Host.Made[1]->Down);
  EXPECT_EQ(nav->GetParam("Height", Variant()).ToIntegerDef(0), 38) << "horizontal: the tallest button + 8";
}

TEST_F(UINavBar, AVerticalScrolledBarHasCheckButtonsAndScrollsToTheLead) {
  TUINavigationBarControl* nav = Show(R"(Vertical="")", false);
  ASSERT_NE(nav, nullptr);
  TFakeNav& fake = Nav(*nav);
  EXPECT_FALSE(fake.Fixed) << "without fixed items only the scrolled bar exists";
  ASSERT_TRUE(fake.Scrolled);
  EXPECT_TRUE(fake.Vertical);
  EXPECT_EQ(fake.Scrolled->Host.Made[0]->Style, TToolEntryStyle::Check);
  nav->SetParam("LeadControlChild", Element("page2"));
  EXPECT_TRUE(fake.Scrolled->Host.Made[1]->Down);
  EXPECT_EQ(fake.ScrolledTo, 1);
  EXPECT_EQ(nav->GetParam("Width", Variant()).ToIntegerDef(0), 48) << "vertical: the widest button + 8";
}

TEST_F(UINavBar, SizesAt120Dpi) {
  SetElementDPIProvider([](const IBOMObject*) { return 120; });
  TUINavigationBarControl* nav = Show(R"(ImageWidth="48" ImageHeight="32")", true);
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->GetParam("ImageWidth", Variant()).ToIntegerDef(0), 60);
  EXPECT_EQ(nav->GetParam("ImageHeight", Variant()).ToIntegerDef(0), 40);
  EXPECT_EQ(nav->GetParam("ButtonWidth", Variant()).ToIntegerDef(0), 65);
  EXPECT_EQ(nav->GetParam("ButtonHeight", Variant()).ToIntegerDef(0), 45);
  EXPECT_EQ(Nav(*nav).Fixed->ImageWidth, 60);
}

}  // namespace
