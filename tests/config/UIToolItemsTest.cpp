// Tool items over fake toolbar buttons and menu entries: the hint with its shortcut, enabled
// states from the command and from the item, the dynamic drop-down's menu and values.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "config/ui/BOM_UI_Commands.h"
#include "objectmodel/core/BOMObjects.h"

namespace {

class TFakeEntry : public IToolEntry {
 public:
  explicit TFakeEntry(bool menu) : Menu(menu) {}
  bool Menu;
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
};

class TFakeHost : public IToolEntryHost {
 public:
  std::unique_ptr<IToolEntry> CreateEntry(bool menu) override { return std::make_unique<TFakeEntry>(menu); }
};

class TRunCommand : public TUICommand {
 public:
  TRunCommand() { AddParam("ParamValue", Variant(""), 0); }
  std::vector<std::string> Values;
  void Execute() override { Values.push_back(GetParamStr("ParamValue")); }
};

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
  </content>
</control>)";

class UIToolItems : public ::testing::Test {
 protected:
  std::shared_ptr<TUIControl> Bar = std::make_shared<TUIControl>();
  TFakeHost Host;
  void SetUp() override {
    RegisterUIControlClasses();
    RegisterUIToolItemClasses();
    static std::once_flag once;
    std::call_once(once, [] { RegisterObjectClass<TRunCommand>("tool_run_command"); });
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

}  // namespace
