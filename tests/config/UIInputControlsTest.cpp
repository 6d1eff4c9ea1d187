// The input and command controls without windows: the rules of typed characters and numbers, the
// hot-key field's Alt handling, button and navigation-bar sizes, and the controls over one fake
// widget that plays the user's part (typing, clicking, choosing) and counts undo groups.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_ButtonControls.h"
#include "config/controls/BOM_UI_DisplayControls.h"
#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/BOM_UI_TabControl.h"
#include "config/controls/UIInputRoutines.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "uicore/BOM_UI_EventLog.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/UIFakeWidgets.h"

namespace {

// ---- the rules -----------------------------------------------------------------------------------

TEST(EditRules, FilterKeyPerKind) {
  struct Case {
    TEditInputKind kind;
    char key;
    const char* text;
    int caret;
    bool negative;
    char kept;
  } cases[] = {
      {ekInteger, '5', "", 0, false, '5'},        {ekInteger, '\b', "12", 2, false, '\b'},
      {ekInteger, 'a', "", 0, false, 0},          {ekInteger, '-', "", 0, false, 0},
      {ekInteger, '-', "", 0, true, '-'},         {ekInteger, '-', "5", 1, true, 0},
      {ekInteger, '.', "1", 1, false, 0},         {ekFloat, '.', "1", 1, false, '.'},
      {ekFloat, ',', "1", 1, false, ','},         {ekFloat, '.', "1,5", 3, false, 0},
      {ekFloat, ',', "1.5", 3, false, 0},         {ekFileName, ':', "", 0, false, 0},
      {ekFileName, '\\', "", 0, false, 0},        {ekFileName, 'a', "", 0, false, 'a'},
      {ekFilePath, ':', "", 0, false, ':'},       {ekFilePath, '\\', "", 0, false, '\\'},
      {ekFilePath, '*', "", 0, false, 0},         {ekFilePath, '?', "", 0, false, 0},
      {ekFilePathWildcards, '*', "", 0, false, '*'}, {ekFilePathWildcards, '?', "", 0, false, '?'},
      {ekFilePathWildcards, '|', "", 0, false, 0}, {ekObjectName, '/', "", 0, false, '\\'},
      {ekText, '/', "", 0, false, '/'},           {ekText, '"', "", 0, false, '"'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FilterEditKey(c.kind, c.key, c.text, c.caret, c.negative), c.kept)
        << "kind " << c.kind << " key '" << c.key << "' text \"" << c.text << "\"";
}

TEST(EditRules, NumbersThatWriteAndTextsThatWriteNothing) {
  struct Case {
    const char* text;
    bool negative;
    bool incomplete;
    std::optional<int32_t> integer;
    std::optional<double> decimal;
  } cases[] = {
      {"", false, true, std::nullopt, std::nullopt},
      {"-", true, true, std::nullopt, std::nullopt},
      {"-", false, false, std::nullopt, std::nullopt},
      {"0.", false, false, std::nullopt, 0.0},
      {"abc", false, false, std::nullopt, std::nullopt},
      {"99999999999", false, false, std::nullopt, std::nullopt},
      {"-12", false, false, 12, 12.0},
      {"-12", true, false, -12, -12.0},
      {"1,5", false, false, std::nullopt, 1.5},
      {"1.5", false, false, std::nullopt, 1.5},
      {"1.5.", false, false, std::nullopt, std::nullopt},
      {"2147483647", false, false, 2147483647, 2147483647.0},
      {"-2147483648", false, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadEditInteger(c.text, c.negative), c.integer) << c.text;
    EXPECT_EQ(ReadEditFloat(c.text, c.negative), c.decimal) << c.text;
    EXPECT_EQ(IsIncompleteNumber(ekInteger, c.text, c.negative), c.incomplete) << c.text;
  }
  EXPECT_TRUE(IsIncompleteNumber(ekFloat, "0.", false));
  EXPECT_TRUE(IsIncompleteNumber(ekFloat, "-0,", true));
  EXPECT_FALSE(IsIncompleteNumber(ekText, "", false));
}

TEST(EditRules, ButtonSizeAndNavigationBarScale) {
  // 6 pixels a letter, 13 high, the default borders 8 and 6.
  EXPECT_EQ(MeasureButtonExtent(12, 13, 2, 8, 6).Width, 12 + 16);
  EXPECT_EQ(MeasureButtonExtent(12, 13, 2, 8, 6).Height, 13 + 12);
  EXPECT_EQ(MeasureButtonExtent(30, 13, 5, 8, 6).Width, 30 + 16 + 4);
  const TNavBarSizes at120 = ScaleNavBarSizes({23, 22, 48, 32}, 120, 8);
  EXPECT_EQ(at120.ImageWidth, 60);
  EXPECT_EQ(at120.ImageHeight, 40);
  EXPECT_EQ(at120.ButtonWidth, 65);
  EXPECT_EQ(at120.ButtonHeight, 45);
  const TNavBarSizes at96 = ScaleNavBarSizes({23, 22, 48, 32}, 96, 8);
  EXPECT_EQ(at96.ButtonWidth, 23) << "the unit scale leaves the description's sizes";
}

TEST(EditRules, MappingsAndMenuValues) {
  const auto mapping = ParseValuesMapping("256=Real time;128=High;128=Twice;32=Normal", ";", "=");
  ASSERT_EQ(mapping.size(), 4u);
  EXPECT_EQ(mapping[1].Display, "High");
  EXPECT_EQ(FindMappingValue(mapping, "128"), 1) << "duplicates give the first";
  EXPECT_EQ(FindMappingValue(mapping, "7"), -1);
  EXPECT_EQ(ParseValuesMapping("a>A|b>B", "|", ">")[1].Value, "b");
  // A name beyond the code page holds references ending in ";": each stays one entry.
  const auto named = ParseValuesMapping("c1=&#1050;&#1086; &#35215;;c2=Latin2;", ";", "=");
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].Display, "&#1050;&#1086; &#35215;");
  EXPECT_EQ(named[1].Value, "c2");
  EXPECT_EQ(ValueAtPosition({"x"}, 1), std::nullopt);
  EXPECT_EQ(ValueAtPosition({"x"}, -1), std::nullopt);
  EXPECT_EQ(ValueAtPosition({"x", "y"}, 1), "y");
}

// ---- the hot-key field's Alt handling ------------------------------------------------------------

// Stands for the system control: "DefaultHandling" records the key being processed the way the
// system control does (the modifiers held now, which exclude an Alt released by the field).
class TFakeHotKeyHost : public IHotKeyFieldHost {
 public:
  uint16_t Value = 0;
  uint16_t Pending = 0;  // what the system control would record for the current message
  bool Focus = true;
  int Releases = 0, Changes = 0, Defaults = 0;
  uint16_t GetHotKey() override { return Value; }
  void SetHotKey(uint16_t v) override { Value = v; }
  void DefaultHandling() override {
    ++Defaults;
    if (Pending) Value = Pending;
  }
  void ReleaseAlt() override { ++Releases; }
  bool HasFocus() override { return Focus; }
  void Changed() override { ++Changes; }
};

// The system control names a key by its scan code: without the extended flag an arrow is shown
// as its keypad twin. The flag lives in the control's form only; the stored value keeps its bits.
TEST(HotKeyForms, ExtendedKeysCarryTheExtendedFlagToTheControlOnly) {
  struct Case {
    uint16_t stored;
    uint16_t system;
  } cases[] = {
      {0x26 | kHotKeyCtrl, 0x0A26},  // Ctrl+Up
      {0x25, 0x0825},
      {0x27, 0x0827},
      {0x28, 0x0828},  // the other arrows
      {0x2D | kHotKeyShift, 0x092D},
      {0x2E, 0x082E},  // Insert, Delete
      {0x24, 0x0824},
      {0x23, 0x0823},
      {0x21, 0x0821},
      {0x22, 0x0822},               // Home, End, Page Up/Down
      {0x6F | kHotKeyAlt, 0x0C6F},  // the keypad's Divide
      {0x0D, 0x000D},               // Enter stays plain (the keypad's is the same key)
      {0x68, 0x0068},               // the keypad's 8 is no arrow
      {'K' | kHotKeyCtrl | kHotKeyShift, 0x034B},
      {0x70, 0x0070},  // F1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HotKeyToSystem(c.stored), c.system) << HotKeyText(c.stored);
    EXPECT_EQ(HotKeyFromSystem(c.system), c.stored) << HotKeyText(c.stored);
  }
  // Whatever flag the control reports, the stored value has no bit for it.
  EXPECT_EQ(HotKeyFromSystem(0x0826), 0x26);
  EXPECT_EQ(HotKeyFromSystem(0x080D), 0x0D) << "the keypad's Enter is stored as Enter";
}

TEST(HotKeyAltMachine, AltAloneThenAKeyGivesAltAndTheKey) {
  TFakeHotKeyHost host;
  THotKeyAltMachine machine(host);
  machine.SysKeyDown(18);
  EXPECT_EQ(host.Releases, 1) << "Alt released at once: no menu mode";
  EXPECT_EQ(host.Defaults, 0) << "the system control never saw the Alt press";
  machine.SysKeyDown(18);  // auto-repeat before the release arrives
  EXPECT_EQ(host.Releases, 1) << "one synthetic release per press";
  machine.SysKeyUp(18);  // the synthetic release arrives
  EXPECT_EQ(host.Value, kHotKeyAlt);
  host.Pending = 'F';
  machine.KeyDown('F');
  EXPECT_EQ(HotKeyText(host.Value), "Alt+F");
  host.Pending = 0;
  machine.SysKeyUp(18);  // the real release
  EXPECT_EQ(HotKeyText(host.Value), "Alt+F") << "a key stays after Alt is let go";
  EXPECT_FALSE(machine.AltModifierPending());
  EXPECT_FALSE(machine.AltReleasePending());
}

TEST(HotKeyAltMachine, KeysTheSystemControlRefusesBecomeTheKey) {
  struct Case {
    uint16_t vk;
    const char* text;
  } cases[] = {{32, "Ctrl+Space"}, {9, "Ctrl+Tab"}, {27, "Ctrl+Esc"}, {112, "Ctrl+F1"}, {8, "Ctrl+Backspace"},
               {46, "Ctrl+Del"}};
  for (const Case& c : cases) {
    TFakeHotKeyHost host;
    host.Value = kHotKeyCtrl | 'Q';
    THotKeyAltMachine machine(host);
    EXPECT_TRUE(machine.KeyDown(c.vk));
    EXPECT_EQ(host.Defaults, 0) << c.text;
    EXPECT_EQ(HotKeyText(host.Value), c.text);
    EXPECT_EQ(host.Changes, 1);
  }
}

TEST(HotKeyAltMachine, AltAloneLetGoLeavesNoKeyAndRefusedAltIsAPlainKey) {
  TFakeHotKeyHost host;
  host.Value = 'G';
  THotKeyAltMachine machine(host);
  machine.SysKeyDown(164);
  machine.SysKeyUp(164);
  machine.SysKeyUp(164);
  EXPECT_EQ(host.Value, kHotKeyAlt) << "Alt shown without a key";

  TFakeHotKeyHost refused;
  THotKeyAltMachine plain(refused);
  plain.SetAltRefused(true);
  plain.SysKeyDown(18);
  EXPECT_EQ(refused.Releases, 0);
  EXPECT_EQ(refused.Defaults, 1) << "handled by the system control as any key";

  TFakeHotKeyHost unfocused;
  unfocused.Focus = false;
  THotKeyAltMachine away(unfocused);
  away.SysKeyDown(18);
  EXPECT_EQ(unfocused.Releases, 0) << "no synthetic input for a field without the focus";
}

// ---- the controls over one fake widget -----------------------------------------------------------

class TFakeInputWidget : public uitest::TFakeControlWidget,
                         public ITextWidget,
                         public ICheckWidget,
                         public IListWidget,
                         public IButtonWidget,
                         public IHotKeyWidget,
                         public ITabWidget,
                         public IRichTextWidget,
                         public IIconWidget {
 public:
  TFakeInputWidget() : TFakeControlWidget({0, 0, 50, 20}, true) {}
  std::string Caption, Hint;
  TColor Color = clDefault;
  std::function<void()> OnClick, OnChange, OnExit, OnTimer, OnMouseDown, OnMouseUp, OnDropDown;
  std::function<void(char&)> OnKeyPress;
  // IControlWidget beyond the base
  void SetColor(TColor c) override { Color = c; }
  void SetOnClick(std::function<void()> h) override { OnClick = std::move(h); }
  void SetCaption(const std::string& c) override { Caption = c; }
  std::string GetCaption() const override { return Caption; }
  void SetHint(const std::string& h) override { Hint = h; }
  TExtent MeasureText(const std::string& t) const override { return {6 * static_cast<int>(t.size()), 13}; }
  void Click() override {
    if (OnClick) OnClick();
  }
  // ITextWidget (and the combo's text)
  std::string Text;
  int Caret = 0;
  bool TimerRunning = false;
  std::string GetText() const override { return Text; }
  void SetText(const std::string& t) override {
    Text = t;
    Caret = static_cast<int>(t.size());
  }
  int GetSelStart() const override { return Caret; }
  void SetSelStart(int p) override { Caret = std::min<int>(p, static_cast<int>(Text.size())); }
  void SetReadOnly(bool) override {}
  void SetOnChange(std::function<void()> h) override { OnChange = std::move(h); }
  void SetOnKeyPress(std::function<void(char&)> h) override { OnKeyPress = std::move(h); }
  void SetOnExit(std::function<void()> h) override { OnExit = std::move(h); }
  void InsertText(const std::string& t) override {
    Text.insert(static_cast<size_t>(Caret), t);
    Caret += static_cast<int>(t.size());
  }
  void StartTimer(int, std::function<void()> h) override {
    TimerRunning = true;
    OnTimer = std::move(h);
  }
  void StopTimer() override { TimerRunning = false; }
  // The user types one character at the caret (through the key filter) or pastes a text.
  void Type(char c) {
    if (OnKeyPress) OnKeyPress(c);
    if (!c) return;
    Text.insert(static_cast<size_t>(Caret), 1, c);
    ++Caret;
    if (OnChange) OnChange();
  }
  void Paste(const std::string& t) {
    Text = t;
    Caret = static_cast<int>(t.size());
    if (OnChange) OnChange();
  }
  // ICheckWidget
  TCheckState State = cbUnchecked;
  bool AllowGrayed = false;
  TCheckState GetState() const override { return State; }
  void SetState(TCheckState s) override { State = s; }
  void SetAllowGrayed(bool a) override { AllowGrayed = a; }
  bool GetAllowGrayed() const override { return AllowGrayed; }
  bool HasFocus() const override { return false; }
  // The user's click on a check box: the system's cycle, then the click handler.
  void UserClick() {
    if (State == cbUnchecked) State = cbChecked;
    else if (State == cbChecked) State = AllowGrayed ? cbGrayed : cbUnchecked;
    else State = cbUnchecked;
    Click();
  }
  // IListWidget
  std::vector<std::string> Items;
  int ItemIndex = -1, Rows = 8;
  void Clear() override {
    Items.clear();
    ItemIndex = -1;
  }
  void AddItem(const std::string& t) override { Items.push_back(t); }
  void SetOnDropDown(std::function<void()> h) override { OnDropDown = std::move(h); }
  void DropDown() {
    if (OnDropDown) OnDropDown();
  }
  int GetItemIndex() const override { return ItemIndex; }
  void SetItemIndex(int i) override { ItemIndex = i; }
  void SetDropDownCount(int r) override { Rows = r; }
  int GetDropDownCount() const override { return Rows; }
  bool IsListStyle() const override { return true; }
  void Choose(int i) {
    ItemIndex = i;
    if (OnChange) OnChange();
  }
  // IButtonWidget
  int MenuChoice = -1;
  int Menus = 0;
  int PopupMenu(const std::vector<std::string>&) override {
    ++Menus;
    return MenuChoice;
  }
  void SetOnMouseDown(std::function<void()> h) override { OnMouseDown = std::move(h); }
  void SetOnMouseUp(std::function<void()> h) override { OnMouseUp = std::move(h); }
  // IHotKeyWidget
  uint16_t HotKeyValue = 0;
  uint16_t GetHotKey() const override { return HotKeyValue; }
  void SetHotKey(uint16_t v) override { HotKeyValue = v; }
  void SetInvalidKeys(const std::string&) override {}
  void SetModifiers(const std::string&) override {}
  // ITabWidget (the tab index shares ItemIndex; OnChange reports the user's choice)
  std::vector<TTab> TabList;
  void SetTabs(const std::vector<TTab>& tabs) override {
    TabList = tabs;
    ItemIndex = -1;
  }
  int GetTabIndex() const override { return ItemIndex; }
  void SetTabIndex(int i) override { ItemIndex = i; }
  int StripHeight() const override { return TabList.empty() ? 0 : 24; }
  // IRichTextWidget: 15 pixels a line of up to 10 characters at any width.
  bool Grayed = false;
  std::function<void(int)> OnResizeRequest;
  void SetRichText(const std::string& t, bool grayed) override {
    Text = t;
    Grayed = grayed;
  }
  void RequestResize() override {
    if (OnResizeRequest) OnResizeRequest(15 * static_cast<int>((Text.size() + 9) / 10) * 100 / std::max(Bounds.Width, 1));
  }
  void SetOnResizeRequest(std::function<void(int)> h) override { OnResizeRequest = std::move(h); }
  // IIconWidget
  std::string IconList, Background;
  void SetIconList(const std::string& l) override { IconList = l; }
  void SetBackground(const std::string& c) override { Background = c; }
};

// The window: owns the controls and the engine; records every param written by a control
// inside or outside an undo group.
class TFakeWindow : public TUIControl {
 public:
  std::shared_ptr<uitest::TCountingEngine> Engine = std::make_shared<uitest::TCountingEngine>();
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override { return Engine; }
};

class TCountingCommand : public TUICommand {
 public:
  TCountingCommand() { AddParam("ParamValue", Variant(""), 0); }
  int Runs = 0;
  std::vector<std::string> ParamValues;
  void Execute() override {
    ++Runs;
    ParamValues.push_back(GetParamStr("ParamValue"));
  }
};

// Answers the entries of a list of options as "UpdateValues" does: disabled while it has none.
class TListValuesCommand : public TUICommand {
 public:
  TListValuesCommand() {
    AddParam("ValuesMapping", Variant(""), 0);
    AddParam("DisplayValues", Variant(""), 0);
  }
  std::vector<std::pair<std::string, std::string>> Entries;
  int Runs = 0;
  void Update() override { SetEnabled(!Entries.empty()); }
  void Execute() override {
    ++Runs;
    std::string values, shown;
    for (const auto& [value, text] : Entries) values += value + ";", shown += text + ";";
    SetParam("ValuesMapping", Variant(values));
    SetParam("DisplayValues", Variant(shown));
  }
};

class TAddTextCommand : public TUICommand {
 public:
  TAddTextCommand() { FTypeName = "uiaddtextcommand"; }
};

// A control that counts its writes of one param and where they happened.
template <class T>
class TWatched : public T {
 public:
  std::string Watched = "Caption";
  int Writes = 0, WritesOutsideGroup = 0;
  void SetParam(std::string_view name, const Variant& value) override {
    if (name == Watched) {
      ++Writes;
      auto* window = dynamic_cast<TFakeWindow*>(this->GetParentControl());
      if (window && window->Engine->Depth == 0) ++WritesOutsideGroup;
    }
    T::SetParam(name, value);
  }
};

class UIInputControls : public ::testing::Test {
 protected:
  std::shared_ptr<TFakeWindow> Window = std::make_shared<TFakeWindow>();
  void SetUp() override {
    RegisterUIEditControlClasses();
    RegisterUIButtonControlClasses();
    RegisterUITabControlClass();
    RegisterUIDisplayControlClasses();
    static std::once_flag once;
    std::call_once(once, [] {
      RegisterObjectClass<TCountingCommand>("counting_command");
      RegisterObjectClass<TListValuesCommand>("list_values_command");
    });
    SetControlWidgetFactory([](TUIControl&) { return std::make_unique<TFakeInputWidget>(); });
    Window->SetName("window");
    LoadObjectFromString(Window, R"(<control name="window"><commands><content>
        <command name="run" type="counting_command" Caption="Apply" Hint="Apply the changes" Enabled="-1"/>
        <command name="show" type="counting_command" Enabled="-1"/>
        <command name="hide" type="counting_command" Enabled="-1"/>
        <command name="own_sizes" type="list_values_command"/>
      </content></commands></control>)");
  }
  void TearDown() override {
    Window->Finalize();
    SetControlWidgetFactory(nullptr);
  }
  template <class T>
  std::shared_ptr<TWatched<T>> Add(const std::string& xml, const std::string& watched = "Caption") {
    auto control = std::make_shared<TWatched<T>>();
    control->Watched = watched;
    LoadObjectFromString(control, xml);
    Window->AddContentItem(control);
    return control;
  }
  void Show() {
    if (!Window->IsInitialized()) Window->Initialize(nullptr);
    Window->ShowTree();
  }
  static TFakeInputWidget& W(TUIControl& c) { return *dynamic_cast<TFakeInputWidget*>(c.GetVCLControl()); }
  TCountingCommand& Command(const std::string& name) {
    return *std::dynamic_pointer_cast<TCountingCommand>(Window->FindObject("commands/" + name));
  }
};

TEST_F(UIInputControls, AnIntegerEditWritesEachCompleteNumberAsOneStep) {
  auto edit = Add<TUIEditControl>(R"(<control name="n" IntegersOnly="-1" Caption="7"/>)");
  Show();
  TFakeInputWidget& w = W(*edit);
  EXPECT_EQ(w.Text, "7");
  EXPECT_EQ(edit->GetParamStr("Alignment"), "taRightJustify");
  const int groups = Window->Engine->Groups;
  w.Text.clear();
  w.Caret = 0;
  w.Type('1');
  w.Type('2');
  EXPECT_EQ(edit->GetParam("Caption", Variant()).ToIntegerDef(0), 12);
  EXPECT_EQ(Window->Engine->Groups - groups, 2) << "one undo step per change";
  EXPECT_EQ(edit->WritesOutsideGroup, 0);
  w.Type('-');
  EXPECT_EQ(w.Text, "12") << "a minus sign without NegativeAllowed is dropped";
  const int writes = edit->Writes;
  w.Paste("-12");
  EXPECT_EQ(edit->GetParam("Caption", Variant()).ToIntegerDef(0), 12) << "pasted -12 writes 12";
  for (const char* nothing : {"", "abc", "99999999999"}) {
    const int before = edit->Writes;
    w.Paste(nothing);
    EXPECT_EQ(edit->Writes, before) << "\"" << nothing << "\" writes nothing";
    EXPECT_EQ(edit->GetParam("Caption", Variant()).ToIntegerDef(0), 12) << nothing;
  }
  w.OnExit();
  EXPECT_EQ(w.Text, "12") << "leaving the field brings the stored number back";
  EXPECT_GT(edit->Writes, writes);
  // A value from the element shows and writes nothing back.
  const int groupsBefore = Window->Engine->Groups;
  edit->SetParam("Caption", Variant(40));
  EXPECT_EQ(w.Text, "40");
  EXPECT_EQ(Window->Engine->Groups, groupsBefore);
}

TEST_F(UIInputControls, ANegativeEditWaitsForTheNumberAndRestoresItOnExit) {
  auto edit = Add<TUIEditControl>(R"(<control name="n" IntegersOnly="-1" NegativeAllowed="-1" Caption="3"/>)");
  Show();
  TFakeInputWidget& w = W(*edit);
  w.Paste("");
  w.Caret = 0;
  w.Type('-');
  EXPECT_EQ(w.Text, "-");
  EXPECT_EQ(edit->GetParam("Caption", Variant()).ToIntegerDef(0), 3) << "a lone minus writes nothing";
  w.OnExit();
  EXPECT_EQ(w.Text, "3");
  w.Paste("-5");
  EXPECT_EQ(edit->GetParam("Caption", Variant()).ToIntegerDef(0), -5);
}

TEST_F(UIInputControls, ADecimalEditReadsBothSeparatorsAndKeepsWhatIsBeingTyped) {
  auto edit = Add<TUIEditControl>(R"(<control name="d" FloatingPoint="-1" Caption="0"/>)");
  Show();
  TFakeInputWidget& w = W(*edit);
  for (const char* text : {"1,5", "1.5"}) {
    w.Paste(text);
    EXPECT_DOUBLE_EQ(edit->GetParam("Caption", Variant()).TryAsDouble().value_or(0), 1.5) << text;
  }
  w.Paste("");
  for (char c : std::string("1.05")) w.Type(c);
  EXPECT_EQ(w.Text, "1.05") << "\"1.0\" on the way is not rewritten as \"1\"";
  EXPECT_DOUBLE_EQ(edit->GetParam("Caption", Variant()).TryAsDouble().value_or(0), 1.05);
  w.Type('.');
  EXPECT_EQ(w.Text, "1.05") << "a second separator is dropped";
}

TEST_F(UIInputControls, PathAndObjectNameEditsAndDisabledColour) {
  auto name = Add<TUIEditControl>(R"(<control name="o" BOMCompatibleName="-1"/>)");
  auto file = Add<TUIEditControl>(R"(<control name="f" FileName="-1"/>)");
  Show();
  W(*name).Type('a');
  W(*name).Type('/');
  EXPECT_EQ(name->GetParamStr("Caption"), "a\\");
  W(*name).Paste("x/y/z");
  EXPECT_EQ(W(*name).Text, "x\\y\\z") << "pasted slashes are rewritten";
  EXPECT_EQ(name->GetParamStr("Caption"), "x\\y\\z");
  W(*file).Type(':');
  EXPECT_EQ(W(*file).Text, "");
  file->SetParam("Enabled", Variant(false));
  EXPECT_EQ(W(*file).Color, clBtnFace);
  file->SetParam("Enabled", Variant(true));
  EXPECT_EQ(W(*file).Color, clWindow);
}

TEST_F(UIInputControls, TheSearchEditWritesAndSearchesOnceAfterThePause) {
  auto edit = Add<TUIIncrementalSearchEditControl>(
      R"(<control name="s" ShowSearchPageCommand="../commands/show" HideSearchPageCommand="../commands/hide"/>)");
  Show();
  TFakeInputWidget& w = W(*edit);
  for (char c : std::string("abc")) w.Type(c);
  EXPECT_EQ(edit->Writes, 0) << "nothing per keystroke";
  EXPECT_TRUE(w.TimerRunning);
  w.OnTimer();
  EXPECT_FALSE(w.TimerRunning);
  EXPECT_EQ(edit->Writes, 1);
  EXPECT_EQ(Command("show").Runs, 1);
  char enter = '\r';
  w.OnKeyPress(enter);
  EXPECT_EQ(enter, 0) << "Enter inserts nothing";
  EXPECT_EQ(Command("show").Runs, 2) << "Enter with text searches at once";
  w.Paste("");
  w.OnTimer();
  EXPECT_EQ(Command("hide").Runs, 1);
}

TEST_F(UIInputControls, AMemoTakesTextAtTheCaret) {
  auto memo = Add<TUIMemoControl>(R"(<control name="m"/>)", "Lines");
  Show();
  memo->SetParam("Lines", Variant("ab"));
  TFakeInputWidget& w = W(*memo);
  EXPECT_EQ(w.Caret, 2) << "text from the element puts the caret at the end";
  EXPECT_EQ(memo->Writes, 1);
  w.Caret = 1;
  auto command = std::make_shared<TAddTextCommand>();
  command->AddParam("Value", Variant("%name%"), 0);
  memo->HandleCommand(command, nullptr);
  EXPECT_EQ(w.Text, "a%name%b");
  EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
}

TEST_F(UIInputControls, ACheckBoxOverDisagreeingElementsIsGrayedUntilClicked) {
  RegisterUIDataflowClasses();
  auto box = Add<TUICheckBoxControl>(R"(<control name="c">
      <readers><content><dataflow name="r" type="reader" SourceObject="uielement" SourceParam="Value"
        TargetParam="Checked"/></content></readers>
      <writers><content><dataflow name="w" type="writer" SourceParam="Checked" TargetObject="uielement"
        TargetParam="Value"/></content></writers></control>)",
                                      "Checked");
  Show();
  auto proxy = std::make_shared<TUIElement>();
  proxy->AddParam("Value", Variant(), 0);
  proxy->AddParam("MultiSource", Variant(true), 0);
  proxy->AddParam("AcceptUndefined", Variant(true), 0);
  proxy->Initialize(nullptr);
  box->SetParam("UIElement", Variant(std::static_pointer_cast<IUIElement>(proxy)));
  TFakeInputWidget& w = W(*box);
  EXPECT_EQ(w.State, cbGrayed);
  const int groups = Window->Engine->Groups;
  w.UserClick();
  EXPECT_EQ(w.State, cbChecked);
  EXPECT_TRUE(proxy->GetParam("Value", Variant()).ToBooleanDef(false));
  EXPECT_EQ(Window->Engine->Groups - groups, 1);
  w.UserClick();
  EXPECT_EQ(w.State, cbUnchecked) << "no way back to the grayed state";
  box->SetParam("UIElement", Variant());
  proxy->Finalize();
}

TEST_F(UIInputControls, ACheckBoxSetFromTheElementDoesNotClickAndMeasuresAtTheUIScale) {
  SetElementDPIProvider([](const IBOMObject*) { return 144; });
  auto box = Add<TUICheckBoxControl>(R"(<control name="c" Caption="Ab"/>)", "Checked");
  Show();
  box->SetParam("Checked", Variant(true));
  EXPECT_EQ(box->Writes, 1) << "only the element's own write";
  EXPECT_EQ(W(*box).State, cbChecked);
  EXPECT_EQ(box->GetParam("MinWidth", Variant()).ToIntegerDef(0), 12 + 38) << "MulDiv(25, 1152, 768) rounds to 38";
  SetElementDPIProvider(nullptr);
}

TEST_F(UIInputControls, AComboBoxMapsValuesAndFallsBack) {
  auto combo = Add<TUIComboBoxControl>(
      R"(<control name="p" ValuesMapping="256=Real time;128=High;128=Again;32=Normal" Position="128"/>)", "Position");
  auto fallback = Add<TUIComboBoxControl>(
      R"(<control name="q" ValuesMapping="1=One;2=Two" Position="9" DefaultPosition="2"/>)", "Position");
  auto none = Add<TUIComboBoxControl>(R"(<control name="r" ValuesMapping="1=One;2=Two" Position="9"/>)", "Position");
  Show();
  EXPECT_EQ(W(*combo).ItemIndex, 1) << "duplicates select the first when filling";
  combo->SetParam("Position", Variant("32"));
  combo->SetParam("Position", Variant("128"));
  EXPECT_EQ(W(*combo).ItemIndex, 1) << "and when the param changes";
  EXPECT_EQ(W(*combo).Rows, 4);
  const int groups = Window->Engine->Groups;
  W(*combo).Choose(0);
  EXPECT_EQ(combo->GetParamStr("Position"), "256");
  EXPECT_EQ(Window->Engine->Groups - groups, 1);
  EXPECT_EQ(W(*fallback).ItemIndex, 1);
  EXPECT_EQ(fallback->GetParamStr("Position"), "2");
  EXPECT_EQ(W(*none).ItemIndex, -1);
  EXPECT_EQ(none->GetParamStr("Position"), "9") << "the param keeps a value the list lacks";
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += std::to_string(i) + "=Entry " + std::to_string(i) + ";";
  combo->SetParam("ValuesMapping", Variant(thirty));
  EXPECT_EQ(W(*combo).Rows, 20);
}

// A box with an "UpdateCommand" lists the entries the command answers after the description's
// own, by their display texts; an entry added later shows when the list drops down, and a value
// that only the command knows is shown as chosen.
TEST_F(UIInputControls, AComboBoxListsTheOwnEntriesOfItsCommandAfterItsOwn) {
  auto& command = *std::dynamic_pointer_cast<TListValuesCommand>(Window->FindObject("commands/own_sizes"));
  command.Entries = {{"640x400", "640 x 400"}, {"640x480", "a duplicate of a built-in entry"}};
  auto combo = Add<TUIComboBoxControl>(
      R"(<control name="s" ValuesMapping="0_100%mx0_100%m=the whole work area;640x480=640 x 480" Position="640x400"
                  UpdateCommand="../commands/own_sizes"/>)",
      "Position");
  auto plain = Add<TUIComboBoxControl>(R"(<control name="t" ValuesMapping="1=One" Position="1"/>)", "Position");
  Show();
  EXPECT_EQ(W(*combo).Items, (std::vector<std::string>{"the whole work area", "640 x 480", "640 x 400"}));
  EXPECT_EQ(W(*combo).ItemIndex, 2) << "an own value is shown as chosen";
  W(*combo).Choose(1);
  EXPECT_EQ(combo->GetParamStr("Position"), "640x480");
  command.Entries.push_back({"800x500", "800 x 500"});
  W(*combo).DropDown();
  EXPECT_EQ(W(*combo).Items.back(), "800 x 500") << "the list is brought up to date as it drops down";
  EXPECT_EQ(W(*combo).ItemIndex, 1) << "and keeps the chosen entry";
  W(*combo).Choose(3);
  EXPECT_EQ(combo->GetParamStr("Position"), "800x500");
  // A value made later is looked up among the command's entries before it counts as unknown.
  command.Entries.push_back({"1000x700", "1000 x 700"});
  combo->SetParam("Position", Variant("1000x700"));
  EXPECT_EQ(W(*combo).ItemIndex, 4);
  command.Entries.clear();
  W(*combo).DropDown();
  EXPECT_EQ(W(*combo).Items, (std::vector<std::string>{"the whole work area", "640 x 480"}))
      << "a disabled command adds nothing";
  const int runs = command.Runs;
  W(*plain).DropDown();
  EXPECT_EQ(W(*plain).Items, (std::vector<std::string>{"One"}));
  EXPECT_EQ(command.Runs, runs) << "a box without a command runs none";
}

TEST_F(UIInputControls, CommandButtonsFollowTheirCommand) {
  auto ok = Add<TUICommandButtonControl>(R"(<control name="b" Command="../commands/run" AutoSize="-1"/>)");
  auto link = Add<TUIHyperlinkControl>(R"(<control name="l" Command="../commands/run"/>)");
  auto lost = Add<TUICommandButtonControl>(R"(<control name="x" Command="../commands/missing"/>)");
  // A command without a caption of its own leaves the button its own, which a data flow may
  // change later (the center's buttons show the command's hint that way).
  auto own = Add<TUICommandButtonControl>(R"(<control name="o" Command="../commands/show" Caption="Suspend"/>)");
  Show();
  EXPECT_EQ(W(*own).Caption, "Suspend");
  own->SetParam("Caption", Variant("Resume"));
  EXPECT_EQ(W(*own).Caption, "Resume");
  TCountingCommand& run = Command("run");
  EXPECT_EQ(W(*ok).Caption, "Apply");
  EXPECT_EQ(ok->GetParam("Width", Variant()).ToIntegerDef(0), 5 * 6 + 16 + 4);
  EXPECT_EQ(ok->GetParam("Height", Variant()).ToIntegerDef(0), 13 + 12);
  EXPECT_EQ(W(*ok).Hint, "Apply the changes");
  run.SetParam("Shortcut", Variant("Ctrl+S"));
  run.SetHint("Save");
  EXPECT_EQ(W(*ok).Hint, "Save (Ctrl+S)") << "the shortcut follows a later hint change";
  // A command without a hint ("Remove action" and its Del) is named by its caption in the tip,
  // never by the key alone.
  run.SetHint("");
  EXPECT_EQ(W(*ok).Hint, "Apply (Ctrl+S)");
  run.SetCaption("Remove &action");
  EXPECT_EQ(W(*ok).Hint, "Remove action (Ctrl+S)") << "a later caption names it, its accelerator left out";
  W(*ok).Click();
  EXPECT_EQ(run.Runs, 1);
  run.SetEnabled(false);
  EXPECT_FALSE(W(*ok).Enabled);
  EXPECT_FALSE(link->GetParam("Visible", Variant(true)).ToBooleanDef(true)) << "the link hides";
  run.SetEnabled(true);
  EXPECT_TRUE(W(*ok).Enabled);
  EXPECT_TRUE(link->GetParam("Visible", Variant(false)).ToBooleanDef(false));
  EXPECT_FALSE(W(*lost).Enabled) << "a path that resolves to nothing disables the button";
  W(*lost).Click();
}

TEST_F(UIInputControls, ADropDownRunsTheValueOfTheChosenEntryAndNothingWithoutOne) {
  auto two = Add<TUIDropdownButtonControl>(
      R"(<control name="d" Command="../commands/run" ValuesMapping="first;second" DisplayValues="First;Second"/>)");
  auto one = Add<TUIDropdownButtonControl>(
      R"(<control name="e" Command="../commands/show" ValuesMapping="only" DisplayValues="Only"/>)");
  auto shorter = Add<TUIDropdownButtonControl>(
      R"(<control name="f" Command="../commands/hide" ValuesMapping="a" DisplayValues="A;B"/>)");
  Show();
  W(*two).MenuChoice = 1;
  W(*two).Click();
  EXPECT_EQ(W(*two).Menus, 1);
  ASSERT_EQ(Command("run").Runs, 1);
  EXPECT_EQ(Command("run").ParamValues.back(), "second");
  W(*one).Click();
  EXPECT_EQ(W(*one).Menus, 0) << "one entry runs at once";
  EXPECT_EQ(Command("show").ParamValues.back(), "only");
  W(*shorter).MenuChoice = 1;
  W(*shorter).Click();
  EXPECT_EQ(Command("hide").Runs, 0) << "an entry without a value runs nothing";
}

TEST_F(UIInputControls, AHotKeyFieldWritesEachRecordedChangeOnce) {
  auto field = Add<TUIHotkeyControl>(R"(<control name="h" Shortcut="0"/>)", "Shortcut");
  Show();
  TFakeInputWidget& w = W(*field);
  const int writes = field->Writes;
  field->SetParam("Shortcut", Variant(kHotKeyCtrl | 'K'));
  EXPECT_EQ(w.HotKeyValue, kHotKeyCtrl | 'K');
  EXPECT_EQ(field->Writes, writes + 1) << "shown without a write back";
  w.HotKeyValue = kHotKeyCtrl | kHotKeyShift | 'K';
  const int groups = Window->Engine->Groups;
  w.OnChange();
  EXPECT_EQ(field->GetParam("Shortcut", Variant()).ToIntegerDef(0), kHotKeyCtrl | kHotKeyShift | 'K');
  EXPECT_EQ(Window->Engine->Groups - groups, 1);
}

TEST_F(UIInputControls, TabsRunTheirCommandOnlyWhenTheUserChoosesThem) {
  auto page1 = Add<TUIControl>(R"(<control name="page1"/>)");
  auto page2 = Add<TUIControl>(R"(<control name="page2"/>)");
  auto other = Add<TUIControl>(R"(<control name="other"/>)");
  auto tabs = Add<TUITabControl>(R"(<control name="tabs"><commands><content>
      <command name="one" type="counting_command" Caption="General" Enabled="-1"/>
      <command name="two" type="counting_command" Caption="Keys" Enabled="-1"/>
    </content></commands></control>)");
  auto command = [&](const char* name) {
    return std::dynamic_pointer_cast<TCountingCommand>(tabs->FindObject(std::string("commands/") + name));
  };
  command("one")->AddParam("UIControl", Variant(std::static_pointer_cast<IUIElement>(page1)), 0);
  command("two")->AddParam("UIControl", Variant(std::static_pointer_cast<IUIElement>(page2)), 0);
  Show();
  TFakeInputWidget& w = W(*tabs);
  ASSERT_EQ(w.TabList.size(), 2u);
  EXPECT_EQ(w.TabList[1].Caption, "Keys");
  EXPECT_EQ(tabs->GetParam("MaxHeight", Variant()).ToIntegerDef(0), 24) << "the height is the strip's";
  tabs->SetParam("LeadControlChild", Variant(std::static_pointer_cast<IUIElement>(page2)));
  EXPECT_EQ(w.ItemIndex, 1);
  EXPECT_EQ(command("two")->Runs, 0) << "following the page shown runs nothing";
  tabs->SetParam("LeadControlChild", Variant(std::static_pointer_cast<IUIElement>(other)));
  EXPECT_EQ(w.ItemIndex, 1) << "a page no tab shows leaves the tab";
  w.Choose(0);
  EXPECT_EQ(command("one")->Runs, 1);
}

TEST_F(UIInputControls, DisplayControlsSizeThemselvesFromTheirContent) {
  // A rich edit takes the height its text needs and follows its width; a disabled parent greys it.
  auto rich = Add<TUIRichEditControl>(R"(<control name="rich" type="richedit" AutoSize="-1" Width="100"
      Caption="twenty characters!!"/>)");
  // An icon keeps a fixed size and, unless scalable, only moves with a DPI change.
  auto icon = Add<TUIIconControl>(R"(<control name="icon" type="icon" Left="10" Top="10" Width="32" Height="32"
      IconValue="one"/>)");
  Show();
  EXPECT_EQ(rich->GetParam("Height", Variant()).ToIntegerDef(0), 30);
  EXPECT_EQ(rich->GetParam("MaxHeight", Variant()).ToIntegerDef(0), 30);
  rich->SetParam("Width", Variant(50));
  EXPECT_EQ(rich->GetParam("Height", Variant()).ToIntegerDef(0), 60) << "half the width, twice the height";
  rich->SetParam("ParentEnabled", Variant(false));
  EXPECT_TRUE(W(*rich).Grayed);

  EXPECT_EQ(W(*icon).IconList, "one");
  for (const char* name : {"MinWidth", "MaxWidth", "MinHeight", "MaxHeight"})
    EXPECT_EQ(icon->GetParam(name, Variant()).ToIntegerDef(0), 32) << name;
  icon->ChangeScale(3, 2);
  EXPECT_EQ(icon->GetParam("Left", Variant()).ToIntegerDef(0), 15);
  EXPECT_EQ(icon->GetParam("Width", Variant()).ToIntegerDef(0), 32);
  icon->SetParam("Scalable", Variant(true));
  icon->ChangeScale(3, 2);
  EXPECT_EQ(icon->GetParam("Width", Variant()).ToIntegerDef(0), 48);
  icon->ClearDisplay();
  EXPECT_EQ(W(*icon).IconList, "");

  EXPECT_EQ(StatusLineText("Line one\r\nLine two\n"), "Line oneLine two");
}

}  // namespace
