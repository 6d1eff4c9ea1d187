// The navigation controls and the window picker over stand-in widgets: the colour scheme chosen
// for the visual style, header heights, page changes that are and are not passed on, the button
// commands, the current bar of the bar column, the roll and the keys of a bar, and the picker's
// aim (window records, the context commands, the program's windows coming back on every end).
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_FindWindow.h"
#include "config/controls/BOM_UI_NavControls.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/UIFakeWidgets.h"

namespace {

class TFakeBase : public uitest::TFakeControlWidget {
 public:
  TFakeBase() : TFakeControlWidget({0, 0, 100, 20}) {}
  std::string Caption;
  void SetCaption(const std::string& c) override { Caption = c; }
};

class TFakeStyle : public TFakeBase, public INavStyleWidget {
 public:
  TNavPanelTheme Theme = TNavPanelTheme::nptStandard;
  std::string Font;
  int Size = 0, FontCalls = 0;
  void SetTheme(TNavPanelTheme t) override { Theme = t; }
  TNavPanelTheme GetTheme() const override { return Theme; }
  void SetFonts(const std::string& name, int size) override {
    ++FontCalls;
    if (!name.empty()) Font = name;
    Size = size;
  }
  std::string FontName() const override { return Font; }
  int FontSize() const override { return Size; }
};

class TFakeHeader : public TFakeBase, public INavHeaderWidget {
 public:
  INavStyleWidget* Style = nullptr;
  int ImageSize = 0, Spacing = 0, TextHeight = 13;
  std::string Icon;
  void SetStyleManager(INavStyleWidget* m) override { Style = m; }
  void SetImageSize(int s) override { ImageSize = s; }
  void SetSpacing(int s) override { Spacing = s; }
  int GetSpacing() const override { return Spacing; }
  void SetHeaderIcon(const std::string& i) override { Icon = i; }
  int FontTextHeight() const override { return TextHeight; }
};

class TFakePane : public TFakeBase, public INavPaneWidget {
 public:
  int Pages = 0, Maximized = INT_MAX;
  std::string Active;
  std::function<void()> OnChange, OnSplitter;
  int PageCount() const override { return Pages; }
  std::string ActivePageName() const override { return Active; }
  void SetActivePage(const std::string& name) override { Active = name; }
  int GetMaximizedCount() const override { return std::min(Maximized, Pages); }
  void SetMaximizedCount(int c) override { Maximized = c; }
  void SetOnChange(std::function<void()> h) override { OnChange = std::move(h); }
  void SetOnSplitterMoved(std::function<void()> h) override { OnSplitter = std::move(h); }
  void SetImageSizes(int, int) override {}
  void SetStyleManager(INavStyleWidget*) override {}
  // The user clicks a page button.
  void Pick(const std::string& name) {
    Active = name;
    if (OnChange) OnChange();
  }
};

class TFakePage : public TFakeBase, public INavPageWidget {
 public:
  void JoinPane(IControlWidget* pane) override {
    if (auto* p = dynamic_cast<TFakePane*>(pane)) ++p->Pages;
  }
  void SetPageCaption(const std::string&) override {}
  void SetPageIcon(const std::string&) override {}
};

class TFakeBar : public TFakeBase, public IXPBarWidget {
 public:
  bool Collapsed = true, Selected = false, Pressed = false;
  std::vector<bool> Animated;  // one entry per roll
  int Clicks = 0, HeaderHeight = 20;
  std::function<void(bool)> OnCollapsed;
  std::function<void(int, bool)> OnKey;
  void SetStyleManager(INavStyleWidget*) override {}
  void SetCollapsed(bool c, bool animate) override {
    Collapsed = c;
    Animated.push_back(animate);
  }
  bool GetCollapsed() const override { return Collapsed; }
  bool Rolling() const override { return false; }
  void SetSelected(bool s) override { Selected = s; }
  bool GetSelected() const override { return Selected; }
  void SetBarIcon(const std::string&) override {}
  int IconSize() const override { return 16; }
  int HeaderMargin() const override { return 5; }
  int GetHeaderHeight() const override { return HeaderHeight; }
  void SetHeaderHeight(int h) override { HeaderHeight = h; }
  int FontTextHeight() const override { return 13; }
  void SetHeaderPressed(bool p) override { Pressed = p; }
  // A click on the header rolls the bar and reports it, as the drawn bar does.
  void ClickHeader() override {
    ++Clicks;
    Collapsed = !Collapsed;
    if (OnCollapsed) OnCollapsed(Collapsed);
  }
  void SetLocked(bool) override {}
  void SetOnCollapsedChange(std::function<void(bool)> h) override { OnCollapsed = std::move(h); }
  void SetOnKey(std::function<void(int, bool)> h) override { OnKey = std::move(h); }
  void SetOnBarResize(std::function<void()>) override {}
};

class TFakePicker : public TFakeBase, public IFindWindowWidget {
 public:
  TEvents Events;
  uintptr_t ActiveForm = 0x50;
  int Stops = 0, TipsShown = 0;
  std::string Tip;
  std::function<void()> Deactivation;
  void SetFindEvents(TEvents e) override { Events = std::move(e); }
  void SetCanSelectMDIWindows(bool) override {}
  void StopAim() override {
    ++Stops;
    if (Events.AimEnded) Events.AimEnded();
  }
  uintptr_t ActiveFormHandle() const override { return ActiveForm; }
  void ShowTip(const std::string& t) override {
    ++TipsShown;
    Tip = t;
  }
  void HideTip() override {}
  void WatchDeactivation(std::function<void()> h) override { Deactivation = std::move(h); }
  // The mouse over a window: the picker's two announcements.
  void Over(uintptr_t window) {
    bool cancel = false;
    Events.BeforeSelect(window, cancel);
    if (!cancel) Events.AfterSelect(window);
  }
};

std::unique_ptr<IControlWidget> MakeFake(const std::string& kind) {
  if (kind == "navpanelstylemanager") return std::make_unique<TFakeStyle>();
  if (kind == "navpanelheader") return std::make_unique<TFakeHeader>();
  if (kind == "navpanel") return std::make_unique<TFakePane>();
  if (kind == "navpage") return std::make_unique<TFakePage>();
  if (kind == "xpbar") return std::make_unique<TFakeBar>();
  if (kind == "findwindow") return std::make_unique<TFakePicker>();
  return std::make_unique<TFakeBase>();
}

// A control that counts how often it was brought into view.
class TTargetControl : public TUIControl {
 public:
  int Brought = 0;
  void BringIntoView() override {
    ++Brought;
    TUIControl::BringIntoView();
  }
};

// The element a picker edits: it stores and restores a value and records the windows it gets.
class TPickedElement : public TUIElement {
 public:
  std::vector<std::string> Commands;
  std::vector<TModelWindowInfo> Windows;
  std::string Value = "before";
  bool Throw = false;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override {
    const std::string name = command->GetName();
    Commands.push_back(name);
    if (name == "StoreContext") command->AddParam("saved", Variant(Value), 0);
    if (name == "RestoreContext") Value = command->GetParamStr("saved");
    if (name == "UpdateCriterions") {
      if (Throw) throw std::runtime_error("broken rule");
      auto record = command->GetParam("WindowHandle").AsIntf<TWindowInfoObject>();
      if (record) Windows.push_back(record->Info);
      Value = record ? record->Info.WindowCaption : "none";
      command->SetHint("hint for " + Value);
      command->SetResult(UI_RESULT_HANDLED);
      return;
    }
    TUIElement::HandleCommand(command, target);
  }
};

class UINavControls : public ::testing::Test {
 protected:
  std::shared_ptr<TUIControl> Root = std::make_shared<TUIControl>();
  bool Animation = false;
  void SetUp() override {
    RegisterUINavControlClasses();
    RegisterUICommandClasses();
    static std::once_flag once;
    std::call_once(once, [] { RegisterObjectClass<TTargetControl>("target_control"); });
    SetControlWidgetFactory([](TUIControl& c) { return MakeFake(c.WidgetKind()); });
    SetMenuAnimationSource([this] { return Animation; });
    Root->SetName("window");
  }
  void TearDown() override {
    if (Root->IsInitialized()) Root->Finalize();
    SetControlWidgetFactory(nullptr);
    SetMenuAnimationSource(nullptr);
    SetThemeNamesSource(nullptr);
    SetUIWindowsHider(nullptr);
    SetPickedWindowReader(nullptr);
  }
  void Load(const std::string& content) {
    LoadObjectFromString(Root, "<control name=\"window\"><content>" + content + "</content></control>");
    Root->Initialize(nullptr);
    Root->ShowTree();
  }
  template <class T>
  T* Find(const std::string& path) {
    return dynamic_cast<T*>(Root->FindObject(path).get());
  }
  template <class W>
  W& Widget(const std::string& path) {
    return *dynamic_cast<W*>(Find<TUIControl>(path)->GetVCLControl());
  }
  static IUICommandPtr Command(const std::string& name) {
    return std::dynamic_pointer_cast<IUICommand>(CreateBOMObject("bomuicommand", name));
  }
};

TEST_F(UINavControls, TheVisualStyleChoosesTheSchemeAndWhetherFontsFollow) {
  struct Case {
    bool styled;
    const char *style, *colour;
    TNavPanelTheme theme;
    bool fontsFollow;
  } cases[] = {
      {false, "", "", TNavPanelTheme::nptStandard, true},
      {true, "Luna", "Metallic", TNavPanelTheme::nptXPSilver, false},
      {true, "LUNA", "homestead", TNavPanelTheme::nptXPOlive, false},
      {true, "Luna", "NormalColor", TNavPanelTheme::nptXPBlue, true},
      {true, "Aero", "Metallic", TNavPanelTheme::nptXPBlue, true},
  };
  Load(R"(<control name="style" type="navpanelstylemanager" FontName="Tahoma" FontSize="8"/>)");
  auto* manager = Find<TUINavPanelStyleManagerControl>("style");
  for (const Case& c : cases) {
    SetThemeNamesSource([&](std::string& s, std::string& k) {
      s = c.style;
      k = c.colour;
      return c.styled;
    });
    auto& style = Widget<TFakeStyle>("style");
    style.Size = 0;
    style.Font.clear();
    manager->HandleCommand(Command("ThemeChanged"), nullptr);
    EXPECT_EQ(style.Theme, c.theme) << c.style << "/" << c.colour;
    // Classic look: two points larger than the control's font ("FontSize" raises the interface
    // font); silver and olive leave it.
    EXPECT_EQ(style.Size, c.fontsFollow ? GetInterfaceFontSize() + 8 + 2 : 0) << c.style << "/" << c.colour;
    EXPECT_EQ(style.Font, c.fontsFollow ? "Tahoma" : "") << c.style << "/" << c.colour;
  }
  // The four schemes look different where it shows most: the header and the selected item.
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      EXPECT_NE(NavPanelColors(TNavPanelTheme(a)).HeaderFrom, NavPanelColors(TNavPanelTheme(b)).HeaderFrom);
}

TEST_F(UINavControls, TheHeaderIsItsTextHeightPlusTwiceItsSpacing) {
  Load(R"(<control name="style" type="navpanelstylemanager"/>
          <control name="header" type="navpanelheader" StyleManager="../style" Caption="Rules"
                   IconValue="\icon={\type=icoresource\value=RulesWindow}"/>)");
  auto& header = Widget<TFakeHeader>("header");
  EXPECT_EQ(header.Spacing, 8);
  EXPECT_EQ(header.ImageSize, 16);
  EXPECT_EQ(header.Style, &Widget<TFakeStyle>("style"));
  EXPECT_EQ(header.Caption, "Rules");
  EXPECT_EQ(Find<TUIControl>("header")->GetParam("MinHeight").ToIntegerDef(0), 29);
  EXPECT_EQ(Find<TUIControl>("header")->GetParam("Height").ToIntegerDef(0), 29);
}

TEST_F(UINavControls, OnlyAPageThePickedPassesOnAndOnce) {
  Load(R"(<control name="a" type="target_control"/><control name="b" type="target_control"/>
          <control name="pane" type="navpanel"><content>
            <page name="pa" type="navpage" ControlName="../../a" Caption="A"/>
            <page name="pb" type="navpage" ControlName="../../b" Caption="B"/>
            <page name="pc" type="navpage" ControlName="../../b" RemovePage="-1"/>
          </content></control>)");
  auto* pane = Find<TUINavPanelControl>("pane");
  auto& w = Widget<TFakePane>("pane");
  auto* a = Find<TTargetControl>("a");
  auto* b = Find<TTargetControl>("b");
  EXPECT_EQ(w.Pages, 2) << "a removed page has no button";
  // Following the lead control selects the page without passing anything on.
  pane->SetParam("LeadControlChild", Variant(b->Self()));
  EXPECT_EQ(w.Active, "pb");
  EXPECT_EQ(b->Brought, 0);
  // The user's pick brings the page's control into view exactly once.
  w.Pick("pa");
  EXPECT_EQ(a->Brought, 1);
  EXPECT_EQ(b->Brought, 0);
  // While a page change is passed on, the lead control that follows it does not re-select.
  w.Active = "pa";
  pane->SelectPage(a);
  EXPECT_EQ(a->Brought, 1);
}

TEST_F(UINavControls, MoreAndFewerButtonsStopAtTheEnds) {
  Load(R"(<control name="pane" type="navpanel"><content>
            <page name="p1" type="navpage"/><page name="p2" type="navpage"/><page name="p3" type="navpage"/>
          </content></control>)");
  auto* pane = Find<TUINavPanelControl>("pane");
  struct Case {
    int maximized;
    bool more, fewer;
  } cases[] = {{0, true, false}, {2, true, true}, {3, false, true}, {INT_MAX, false, true}};
  for (const Case& c : cases) {
    pane->SetParam("MaximizedCount", Variant(c.maximized));
    for (auto [name, expected] : {std::pair{"ShowMoreButtons", c.more}, std::pair{"ShowFewerButtons", c.fewer}}) {
      auto command = Command(name);
      command->SetParam("Enabled", Variant(!expected));
      pane->UpdateCommand(command, nullptr);
      EXPECT_EQ(command->GetParamBool("Enabled", !expected), expected) << name << " at " << c.maximized;
    }
  }
  // Fewer from "all large" starts from the pane's real count, not from the huge default.
  pane->SetParam("MaximizedCount", Variant(INT_MAX));
  pane->HandleCommand(Command("ShowFewerButtons"), nullptr);
  EXPECT_EQ(pane->GetParam("MaximizedCount").ToIntegerDef(0), 2);
  pane->HandleCommand(Command("ShowMoreButtons"), nullptr);
  EXPECT_EQ(pane->GetParam("MaximizedCount").ToIntegerDef(0), 3);
}

class UIXPBars : public UINavControls {
 protected:
  void SetUp() override {
    UINavControls::SetUp();
    Load(R"(<control name="bars" type="xpbars" CurrentPage="rules"><content>
              <page name="rules" type="xpbar" Caption="Rules"><content>
                <control name="tree1" type="target_control"/></content></page>
              <page name="options" type="xpbar" Caption="Options" Collapsed="0"><content>
                <control name="tree2" type="target_control"/></content></page>
              <page name="tools" type="xpbar" Caption="Tools"/>
            </content></control>)");
  }
  TUIXPBarsCollection& Bars() { return *Find<TUIXPBarsCollection>("bars"); }
  TUIXPBarControl& Bar(const std::string& name) { return *Find<TUIXPBarControl>("bars/" + name); }
  bool Selected(const std::string& name) { return Bar(name).GetParamBool("Selected", false); }
};

TEST_F(UIXPBars, TheCurrentPageIsTheOnlySelectedBarAndIsOpen) {
  EXPECT_TRUE(Selected("rules"));
  EXPECT_FALSE(Bar("rules").GetParamBool("Collapsed", true));
  Bars().SetParam("CurrentPage", Variant("tools"));
  EXPECT_FALSE(Selected("rules"));
  EXPECT_TRUE(Selected("tools"));
  EXPECT_FALSE(Widget<TFakeBar>("bars/tools").Collapsed);
  EXPECT_EQ(Bars().FindChild("current_page").get(), Bar("tools").Self().get());
  EXPECT_EQ(Bars().GetOwnContext(), "\\params={\\CurrentPage=tools}");

  // The same name again changes nothing (nothing selected anew, nothing brought into view).
  Bar("tools").SetParam("Selected", Variant(false));
  Bars().SetParam("CurrentPage", Variant("tools"));
  EXPECT_FALSE(Selected("tools"));

  // A name without a bar clears the current page and leaves the old highlight.
  Bar("tools").SetParam("Selected", Variant(true));
  Bars().SetParam("CurrentPage", Variant("nonexistent"));
  EXPECT_EQ(Bars().GetCurrentPage(), nullptr);
  EXPECT_TRUE(Selected("tools"));
  EXPECT_FALSE(Bars().HasOwnContext());
}

TEST_F(UIXPBars, AControlBroughtIntoViewMakesItsBarCurrent) {
  Find<TTargetControl>("bars/options/tree2")->BringIntoView();
  EXPECT_EQ(Bars().GetParamStr("CurrentPage"), "options");
  EXPECT_TRUE(Selected("options"));
  EXPECT_FALSE(Selected("rules"));
}

TEST_F(UIXPBars, AUserRollIsStoredAndTheCurrentPageOpensAgain) {
  auto& bar = Widget<TFakeBar>("bars/options");
  // Shown as stored, at once.
  ASSERT_FALSE(bar.Animated.empty());
  EXPECT_FALSE(bar.Animated.front());
  bar.ClickHeader();
  EXPECT_TRUE(Bar("options").GetParamBool("Collapsed", false));
  Bars().SetParam("CurrentPage", Variant("options"));
  EXPECT_FALSE(Bar("options").GetParamBool("Collapsed", true));
  EXPECT_FALSE(bar.Collapsed);
}

TEST_F(UIXPBars, RollsAreAnimatedOnlyWithMenuAnimationOn) {
  for (bool on : {false, true}) {
    Animation = on;
    auto& bar = Widget<TFakeBar>("bars/tools");
    bar.Animated.clear();
    Bar("tools").SetParam("Collapsed", Variant(!Bar("tools").GetParamBool("Collapsed", true)));
    ASSERT_EQ(bar.Animated.size(), 1u);
    EXPECT_EQ(bar.Animated[0], on);
  }
}

TEST_F(UIXPBars, SpaceOnABarTogglesItOnceOnRelease) {
  auto& bar = Widget<TFakeBar>("bars/tools");
  const bool before = Bar("tools").GetParamBool("Collapsed", true);
  bar.OnKey(32, true);
  EXPECT_TRUE(bar.Pressed);
  EXPECT_EQ(bar.Clicks, 0) << "nothing rolls on the press";
  bar.OnKey(32, false);
  EXPECT_FALSE(bar.Pressed);
  EXPECT_EQ(bar.Clicks, 1);
  EXPECT_NE(Bar("tools").GetParamBool("Collapsed", true), before);
  bar.OnKey('A', true);
  bar.OnKey('A', false);
  EXPECT_EQ(bar.Clicks, 1) << "other keys do nothing";
}

class UIFindWindow : public UINavControls {
 public:
  std::shared_ptr<TPickedElement> Element = std::make_shared<TPickedElement>();
  int Hidden = 0, Shown = 0;
  void SetUp() override {
    UINavControls::SetUp();
    RegisterUIDataflowClasses();
    SetUIWindowsHider([this] {
      ++Hidden;
      return std::function<void()>([this] { ++Shown; });
    });
    SetPickedWindowReader([](uintptr_t window) {
      TModelWindowInfo info;
      info.Wnd = window;
      info.WindowClass = "Notepad";
      info.WindowCaption = "caption of " + std::to_string(window);
      return info;
    });
    Element->SetName("rule");
    Load(R"(<control name="picker" type="findwindow" hide_when_targeting="-1"><commands><content>
              <command name="UpdateCriterions" type="uicontrolcommand" WindowHandle="0">
                <readers><content>
                  <dataflow name="WindowHandle" type="reader" SourceObject="../.." SourceParam="WindowHandle"
                            TargetParam="WindowHandle"/>
                </content></readers>
              </command>
            </content></commands></control>)");
    Picker().SetParam("UIElement", Variant(std::static_pointer_cast<IBOMObject>(Element)));
  }
  TUIFindWindowControl& Picker() { return *Find<TUIFindWindowControl>("picker"); }
  TFakePicker& W() { return Widget<TFakePicker>("picker"); }
};

TEST_F(UIFindWindow, EachWindowIsACountedRecordThatTheCommandReadsOnce) {
  W().Events.AimStarted();
  EXPECT_EQ(Hidden, 1);
  // A handle above 32 bits arrives whole: the param holds a record, not a number.
  const uintptr_t wide = sizeof(uintptr_t) == 8 ? static_cast<uintptr_t>(0x1234567890ull) : 0x12345678u;
  W().Over(wide);
  ASSERT_EQ(Element->Windows.size(), 1u) << "the reset to the idle value runs no command";
  EXPECT_EQ(Element->Windows[0].Wnd, wide);
  EXPECT_EQ(Element->Windows[0].WindowClass, "Notepad");
  auto record = Picker().GetParam("WindowHandle").AsIntf<TWindowInfoObject>();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Info.Wnd, wide);
  EXPECT_EQ(W().Tip, "hint for caption of " + std::to_string(wide));
  // The program's own active window is never picked.
  W().Over(W().ActiveForm);
  EXPECT_EQ(Element->Windows.size(), 1u);
  W().Events.AimEnded();
  EXPECT_EQ(Shown, 1);
  EXPECT_FALSE(Picker().GetParam("WindowHandle").IsInterface());
  EXPECT_EQ(Picker().GetParam("WindowHandle").ToIntegerDef(-1), 0);
  EXPECT_EQ(Element->Value, "caption of " + std::to_string(wide));
}

TEST_F(UIFindWindow, EscapeRestoresTheStoredStateAndLeavesNoWindow) {
  W().Events.AimStarted();
  W().Over(0x77);
  EXPECT_EQ(Element->Value, "caption of 119");
  W().Events.Cancelled();
  EXPECT_EQ(Element->Value, "before");
  EXPECT_EQ(Element->Commands, (std::vector<std::string>{"StoreContext", "UpdateCriterions", "RestoreContext"}));
  EXPECT_EQ(Picker().GetParam("WindowHandle").ToIntegerDef(-1), 0);
  EXPECT_EQ(Shown, 1);
  // The picker's own end after the cancel shows nothing twice.
  W().Events.AimEnded();
  EXPECT_EQ(Shown, 1);
}

TEST_F(UIFindWindow, HiddenWindowsComeBackOnEveryEndOfTheAim) {
  struct Case {
    const char* how;
    std::function<void(UIFindWindow&)> end;
  } cases[] = {
      {"release", [](UIFindWindow& t) { t.W().Events.AimEnded(); }},
      {"cancel", [](UIFindWindow& t) { t.W().Events.Cancelled(); }},
      {"deactivation",
       [](UIFindWindow& t) {
         // As the picker does: a copy runs, since the aim's end stops the watching.
         auto handler = t.W().Deactivation;
         handler();
       }},
      {"error",
       [](UIFindWindow& t) {
         t.Element->Throw = true;
         EXPECT_THROW(t.W().Over(0x99), std::runtime_error);
         t.Element->Throw = false;
       }},
      {"control destroyed", [](UIFindWindow& t) { t.Picker().DestroyVCLControl(); }},
  };
  for (const Case& c : cases) {
    const int shown = Shown;
    ASSERT_FALSE(Picker().Aiming()) << c.how;
    Picker().GetVCLControl();
    W().Events.AimStarted();
    EXPECT_TRUE(Picker().Aiming()) << c.how;
    c.end(*this);
    EXPECT_EQ(Shown, shown + 1) << c.how;
    EXPECT_FALSE(Picker().Aiming()) << c.how;
  }
  EXPECT_EQ(Hidden, Shown);
}

TEST_F(UIFindWindow, WithoutHidingOrElementNothingHidesAndNoContextIsSent) {
  Picker().SetParam("hide_when_targeting", Variant(false));
  Picker().SetParam("UIElement", Variant());
  W().Events.AimStarted();
  W().Over(0x10);
  W().Events.Cancelled();
  EXPECT_EQ(Hidden, 0);
  EXPECT_EQ(W().TipsShown, 0);
  EXPECT_TRUE(Element->Commands.empty());
}

TEST_F(UIFindWindow, AtAScaleThePickerKeepsItsSizeAndItsCentre) {
  struct Case {
    int m, d, left, top, wantLeft, wantTop;
  } cases[] = {{3, 2, 10, 20, 23, 38}, {2, 1, 10, 0, 36, 16}, {1, 1, 7, 9, 7, 9}};
  for (const Case& c : cases) {
    Picker().SetParam("Left", Variant(c.left));
    Picker().SetParam("Top", Variant(c.top));
    Picker().SetParam("Width", Variant(32));
    Picker().SetParam("Height", Variant(32));
    Picker().ChangeScale(c.m, c.d);
    EXPECT_EQ(Picker().GetParam("Left").ToIntegerDef(0), c.wantLeft) << c.m << "/" << c.d;
    EXPECT_EQ(Picker().GetParam("Top").ToIntegerDef(0), c.wantTop) << c.m << "/" << c.d;
    EXPECT_EQ(Picker().GetParam("Width").ToIntegerDef(0), 32);
  }
}

}  // namespace
