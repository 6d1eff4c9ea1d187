// The drawn navigation widgets, the window picker and the skin preview in real windows: the bars'
// colours follow the style manager's scheme, a click on a bar header rolls it at once or step by
// step as the menu-animation setting says, the picker hides the program's windows while the user
// aims and Escape brings them back with the criteria as before, and the skin preview shows the
// default skin's buttons while refusing skin names that are paths.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/controls/BOM_UI_Containers.h"
#include "config/controls/BOM_UI_FindWindow.h"
#include "config/controls/BOM_UI_NavControls.h"
#include "config/controls/BOM_UI_SkinPreview.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "config/controls/UIControlWidgets.h"
#include "config/controls/UINavWidgets.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/FormsTestKit.h"
#include "tests/config/UIDescriptionForm.h"
#include "tests/config/GoldenImage.h"
#include "tests/testlib/WinTest.h"
#include "tests/testlib/XInput.h"

using namespace formstest;

namespace {

// A form that holds the root control of a description.
class TControlForm : public TDescriptionForm {
 public:
  TControlForm(const std::string& description, TBounds bounds)
      : TDescriptionForm(description, bounds, "Navigation") {}
  TUIControl* Find(const std::string& path) const { return dynamic_cast<TUIControl*>(Root->FindObject(path).get()); }
  HWND Window(const std::string& path) const { return NavWidgetWindow(Find(path)->GetVCLControl()); }
};

class UINavWidgets : public ::testing::Test {
 protected:
  bool Animation = false;
  std::string Style = "Luna", Colour = "NormalColor";
  bool Styled = true;
  void SetUp() override {
    RegisterUINavControlClasses();
    RegisterUICommandClasses();
    RegisterUIDataflowClasses();
    InstallFormsWidgets();
    SetElementDPIProvider([](const IBOMObject*) { return 96; });
    SetMenuAnimationSource([this] { return Animation; });
    SetThemeNamesSource([this](std::string& s, std::string& c) {
      s = Style;
      c = Colour;
      return Styled;
    });
  }
  void TearDown() override {
    SetControlWidgetFactory(nullptr);
    SetElementDPIProvider(nullptr);
    SetMenuAnimationSource(nullptr);
    SetThemeNamesSource(nullptr);
  }
};

// Captured pixels are 0xRRGGBB; the scheme's colours are 0xBBGGRR.
uint32_t Rgb(uint32_t colorref) { return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF); }

int ChannelDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return worst;
}

const char kBars[] = R"(<control name="root"><content>
  <control name="style" type="navpanelstylemanager"/>
  <control name="bars" type="xpbars" Align="alClient" CurrentPage="first"><content>
    <page name="first" type="xpbar" Caption="Window rules" StyleManager="../../style" Collapsed="0"><content>
      <control name="inside1" type="panel" Align="alTop" Height="60"/></content></page>
    <page name="second" type="xpbar" Caption="Options" StyleManager="../../style" Collapsed="0"><content>
      <control name="inside2" type="panel" Align="alTop" Height="60"/></content></page>
  </content></control>
</content></control>)";

TEST_F(UINavWidgets, BarsAreDrawnInTheSchemeOfTheVisualStyle) {
  // A pointer left over a header by an earlier program draws it hot: keep it off the form.
  ::SetCursorPos(0, 0);
  ASSERT_TRUE(zqtest::PumpUntil([] {
    POINT p{};
    return ::GetCursorPos(&p) && p.x == 0 && p.y == 0;
  }));
  TControlForm form(kBars, {40, 40, 260, 360});
  struct Case {
    bool styled;
    const char* colour;
    TNavPanelTheme theme;
  } cases[] = {{true, "NormalColor", TNavPanelTheme::nptXPBlue},
               {true, "Metallic", TNavPanelTheme::nptXPSilver},
               {true, "Homestead", TNavPanelTheme::nptXPOlive},
               {false, "", TNavPanelTheme::nptStandard}};
  for (const Case& c : cases) {
    SCOPED_TRACE(NavPanelThemeName(c.theme));
    Styled = c.styled;
    Colour = c.colour;
    auto command = std::dynamic_pointer_cast<IUICommand>(CreateBOMObject("bomuicommand", "ThemeChanged"));
    form.Find("style")->HandleCommand(command, nullptr);
    Settle();
    const TNavPanelColors colors = NavPanelColors(c.theme);
    const TPixels selected = Capture(form.Window("bars/first"), false);
    const TPixels plain = Capture(form.Window("bars/second"), false);
    // Near the header's top the gradient starts; inside, below the content, is the body colour.
    EXPECT_LE(ChannelDistance(selected.At(selected.Width / 2, 2), Rgb(colors.SelectedFrom)), 40);
    EXPECT_LE(ChannelDistance(plain.At(plain.Width / 2, 2), Rgb(colors.ButtonFrom)), 40);
    EXPECT_EQ(plain.At(plain.Width / 2, plain.Height - 2), Rgb(colors.BarBody));
    EXPECT_EQ(plain.At(0, plain.Height / 2), Rgb(colors.Border));
  }
}

TEST_F(UINavWidgets, AClickOnAHeadersArrowRollsAtOnceOrStepByStepAsMenuAnimationSays) {
  TControlForm form(kBars, {40, 40, 260, 360});
  for (bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated" : "at once");
    Animation = animated;
    HWND bar = form.Window("bars/second");
    auto heightOf = [&] { return form.Find("bars/second")->GetVCLControl()->GetBounds().Height; };
    auto* widget = dynamic_cast<IXPBarWidget*>(form.Find("bars/second")->GetVCLControl());
    const bool wasCollapsed = widget->GetCollapsed();
    const int before = heightOf();
    RECT r{};
    ::GetWindowRect(bar, &r);
    // The arrow at the header's right end rolls the bar (its title leads to its first page).
    Click({r.right - 12, r.top + 8});
    std::set<int> seen;
    bool rolled = false;
    ASSERT_TRUE(PumpFormsUntil([&] {
      seen.insert(heightOf());
      rolled = rolled || widget->Rolling();
      return widget->GetCollapsed() != wasCollapsed && !widget->Rolling();
    }));
    EXPECT_NE(form.Find("bars/second")->GetParamBool("Collapsed", wasCollapsed), wasCollapsed)
        << "the user's roll is kept in the param";
    seen.erase(before);
    seen.erase(heightOf());
    if (!animated) {
      EXPECT_FALSE(rolled);
      EXPECT_TRUE(seen.empty()) << "no height between the two states";
      continue;
    }
    // An animated roll runs on the bar's timer and settles in the new state.
    const bool collapse = !widget->GetCollapsed();
    widget->SetCollapsed(collapse, true);
    EXPECT_TRUE(widget->Rolling());
    ASSERT_TRUE(PumpFormsUntil([&] { return !widget->Rolling(); }));
    EXPECT_EQ(widget->GetCollapsed(), collapse);
  }
}

class TPickedElement : public TUIElement {
 public:
  std::string Caption = "before", ClassName;
  std::vector<std::string> Commands;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override {
    const std::string name = command->GetName();
    Commands.push_back(name);
    if (name == "StoreContext") command->AddParam("saved", Variant(Caption), 0);
    if (name == "RestoreContext") Caption = command->GetParamStr("saved");
    if (name == "UpdateCriterions") {
      if (auto record = command->GetParam("WindowHandle").AsIntf<TWindowInfoObject>()) {
        Caption = record->Info.WindowCaption;
        ClassName = record->Info.WindowClass;
      }
      command->SetResult(UI_RESULT_HANDLED);
      return;
    }
    TUIElement::HandleCommand(command, target);
  }
};

// The aim with the X server's mouse, as a user's arrives: once the program's windows hide, the mouse
// goes to the window under the pointer, a window of another thread here (the picker hides only the
// program's own thread's windows). The drag follows it there, the tip beside the pointer where it
// came onto the window; the release keeps that window, and Escape brings the windows back with the
// criteria as before.
TEST_F(UINavWidgets, ThePickerHidesTheProgramWhileAimingAndTheReleaseOrEscapeBringsItBack) {
  ASSERT_TRUE(zqtest::x::Available()) << "xdotool on the test's display";
  TOtherThreadWindow target("ZqNavPickTarget", "Pick me", {520, 120, 820, 380});
  TControlForm form(R"(<control name="root"><content>
      <control name="picker" type="findwindow" Left="20" Top="20" Width="32" Height="32" hide_when_targeting="-1">
        <commands><content>
          <command name="UpdateCriterions" type="uicontrolcommand" WindowHandle="0" ShowHint="0">
            <readers><content>
              <dataflow name="WindowHandle" type="reader" SourceObject="../.." SourceParam="WindowHandle"
                        TargetParam="WindowHandle"/>
            </content></readers>
          </command>
        </content></commands>
      </control>
    </content></control>)",
                    {40, 40, 220, 160});
  auto element = std::make_shared<TPickedElement>();
  auto* picker = dynamic_cast<TUIFindWindowControl*>(form.Find("picker"));
  picker->SetParam("UIElement", Variant(std::static_pointer_cast<IBOMObject>(element)));
  HWND formWindow = form.Form.WindowHandle();
  const auto tipTopLeft = [] {
    HWND tip = zqtest::OwnShownWindow("THintWindow");
    RECT r{-1, -1, -1, -1};
    if (tip) ::GetWindowRect(tip, &r);
    return POINT{r.left, r.top};
  };
  const RECT onTarget = [&] {
    RECT r{};
    ::GetWindowRect(target.hwnd(), &r);
    r.bottom += 10;  // the tip stands 10 pixels below the pointer
    return r;
  }();

  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "release");
    element->Caption = "before";
    element->ClassName.clear();
    if (::GetAsyncKeyState(VK_LBUTTON) < 0) zqtest::x::Release();
    ASSERT_TRUE(PumpFormsUntil([&] { return ::IsWindowVisible(formWindow) != 0; }));
    const POINT at = CenterOf(form.Window("picker"));
    ASSERT_TRUE(zqtest::x::MoveTo(at));
    ASSERT_TRUE(zqtest::x::Press());
    ASSERT_TRUE(PumpFormsUntil([&] { return picker->Aiming(); }));
    EXPECT_FALSE(::IsWindowVisible(formWindow)) << "the program's window hides while the user aims";
    // Onto the window in steps, once, and a little further inside it: the tip goes along.
    const POINT over = CenterOf(target.hwnd());
    for (int step = 1; step <= 6; ++step)
      ASSERT_TRUE(zqtest::x::MoveTo({at.x + (over.x - at.x) * step / 6, at.y + (over.y - at.y) * step / 6}));
    ASSERT_TRUE(PumpFormsUntil([&] { return element->ClassName == "ZqNavPickTarget"; })) << element->ClassName;
    EXPECT_EQ(element->Caption, "Pick me");
    EXPECT_TRUE(PumpFormsUntil([&] { return ::PtInRect(&onTarget, tipTopLeft()) != FALSE; }))
        << "the tip beside the pointer on the window, not where the drag began: " << tipTopLeft().x << ","
        << tipTopLeft().y;
    if (escape) {
      // The button still held (xdotool's clearing of modifiers would let go of it).
      ASSERT_TRUE(zqtest::x::Run({L"key", L"Escape"}));
    } else {
      ASSERT_TRUE(zqtest::x::Release());
    }
    ASSERT_TRUE(PumpFormsUntil([&] { return !picker->Aiming(); }));
    EXPECT_TRUE(PumpFormsUntil([&] { return ::IsWindowVisible(formWindow) != 0; })) << "the program shows again";
    EXPECT_FALSE(zqtest::OwnShownWindow("THintWindow")) << "the tip goes with the aim";
    EXPECT_EQ(element->Caption, escape ? "before" : "Pick me") << "Escape puts the criteria back as before the aim";
    EXPECT_EQ(picker->GetParam("WindowHandle").ToIntegerDef(-1), 0);
    if (escape) {
      ASSERT_TRUE(zqtest::x::Release());
    }
    Settle();
  }
}

TEST_F(UINavWidgets, TheSkinPreviewShowsTheDefaultSkinAndRefusesPaths) {
  TControlForm form(R"(<control name="root"><content>
      <control name="preview" type="skinpreview" Align="alClient" use_default_skin="-1">
        <params>
          <param name="IconValue_MinToTray" persistable="0"></param>
          <param name="IconValue_WindowRollup" persistable="0"></param>
          <param name="IconValue_StayOnTopOff" persistable="0"></param>
          <param name="IconValue_NoSuchButton" persistable="0"></param>
        </params>
      </control>
    </content></control>)",
                    {40, 40, 300, 200});
  auto element = std::make_shared<TUIElement>();
  auto* preview = dynamic_cast<TUISkinPreviewControl*>(form.Find("preview"));
  preview->SetParam("UIElement", Variant(std::static_pointer_cast<IBOMObject>(element)));
  Settle();
  HWND list = preview->ListWindow();
  ASSERT_TRUE(list);
  EXPECT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3) << "one row per asked kind the skin draws";
  const std::string minToTray = preview->GetParamStr("IconValue_MinToTray");
  EXPECT_NE(minToTray.find("\\type=inline\\value="), std::string::npos);
  EXPECT_EQ(element->GetParamStr("IconValue_MinToTray"), minToTray);
  EXPECT_EQ(preview->GetParamStr("IconValue_NoSuchButton"), "");

  // A row is named by the action whose button shows the picture, when the element's buttons have
  // one; the skin's own name stays for a picture no action shows.
  auto agents = std::make_shared<TUIElement>();
  agents->SetName("agents");
  auto rollup = std::make_shared<TUIElement>();
  rollup->SetName("WindowRollup");
  rollup->AddParam("IconName", Variant("IconValue_WindowRollup"), 0);
  rollup->AddParam("DisplayName", Variant("Roll up window"), 0);
  auto named = std::make_shared<TUIElement>();
  ASSERT_TRUE(named->GetSubObjects() && agents->GetContent());
  named->GetSubObjects()->Add(agents);
  agents->GetContent()->Add(rollup);
  preview->SetParam("UIElement", Variant(std::static_pointer_cast<IBOMObject>(named)));
  Settle();
  std::vector<std::string> rows;
  for (int i = 0; i < ::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); ++i) {
    char text[64] = {};
    LVITEMA item{};
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    ::SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
    rows.push_back(text);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"MinToTray", "Roll up window", "StayOnTopOff"}));
  preview->SetParam("UIElement", Variant(std::static_pointer_cast<IBOMObject>(element)));
  Settle();

  // Skin names that are paths, or name no package, leave the preview as it is.
  preview->SetParam("use_default_skin", Variant(false));
  const int rebuilds = preview->RebuildCount();
  for (const char* name : {"C:\\Users\\Public\\skin", "..\\..\\skin", "\\\\server\\share\\skin", "NoSuchSkin"}) {
    preview->SetParam("skin", Variant(name));
    EXPECT_EQ(preview->RebuildCount(), rebuilds) << name;
    EXPECT_FALSE(name[0] != 'N' && IsPreviewableSkinName(name)) << name;
  }
  EXPECT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
  // With the default skin asked for, "skin" does not matter.
  preview->SetParam("use_default_skin", Variant(true));
  EXPECT_EQ(preview->RebuildCount(), rebuilds + 1);
}

// An element that takes every command and records the ones it runs.
class TCommandsTaker : public TUIElement {
 public:
  std::vector<std::string> Ran;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr&) override {
    command->SetEnabled(true);
    command->SetResult(UI_RESULT_HANDLED);
  }
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr&) override {
    Ran.push_back(command->GetName());
    command->SetResult(UI_RESULT_HANDLED);
  }
};

// A navigation pane's popup menu is its drop-down: the chevron at the right of its button row
// opens it, and a chosen entry runs its command.
TEST_F(UINavWidgets, ThePanesPopupMenuOpensFromItsChevron) {
  RegisterUIToolItemClasses();
  TControlForm form(R"(<control name="root"><content>
      <control name="a" type="panel" Left="0" Top="0" Width="10" Height="10"/>
      <control name="pane" type="navpanel" Align="alClient">
        <content><page name="pa" type="navpage" ControlName="../../a" Caption="A"/></content>
        <commands><content><command name="Picked" type="uicontrolcommand"/></content></commands>
        <popupmenu type="popupmenu"><content>
          <toolitem name="pick" type="toolitemcommand" Command="../../commands/Picked"/>
        </content></popupmenu>
      </control>
    </content></control>)",
                    {40, 40, 260, 360});
  auto taker = std::make_shared<TCommandsTaker>();
  TUIControl* pane = form.Find("pane");
  pane->SetParam("UIElement", Variant(std::static_pointer_cast<IBOMObject>(taker)));
  HWND window = form.Window("pane");
  RECT r{};
  ::GetWindowRect(window, &r);
  // The keys wait in the input queue until the menu's own loop reads them.
  Click({r.right - 8, r.bottom - 8});
  SendKeys({VK_DOWN});
  SendKeys({VK_RETURN});
  EXPECT_TRUE(PumpFormsUntil([&] { return !taker->Ran.empty(); })) << "the chevron opens the menu";
  EXPECT_EQ(taker->Ran, (std::vector<std::string>{"Picked"}));
  Settle();
}

}  // namespace

namespace {

// An open bar is as tall as its header and its whole content, whatever places the content and
// whenever it shows or grows: a bar only as tall as its header hides what it holds.
TEST_F(UINavWidgets, AnOpenBarShowsItsWholeContent) {
  RegisterUIContainerClasses();
  struct Case {
    const char* name;
    const char* content;
    std::function<void(TUIControl&)> change;
    int height;
  } cases[] = {
      {"aligned to the top", R"(Align="alTop" Height="60")", nullptr, 60},
      {"without alignment", R"(Left="0" Top="0" Width="50" Height="60")", nullptr, 60},
      {"shown after the bar was built", R"(Align="alTop" Height="60" Visible="0")",
       [](TUIControl& c) { c.SetParam("Visible", Variant(true)); }, 60},
      {"shown later without alignment", R"(Height="60" Visible="0")",
       [](TUIControl& c) { c.SetParam("Visible", Variant(true)); }, 60},
      {"grown after the bar was built", R"(Align="alTop" Height="60")",
       [](TUIControl& c) { c.SetParam("Height", Variant(90)); }, 90},
      {"grown without alignment", R"(Height="60")", [](TUIControl& c) { c.SetParam("Height", Variant(90)); }, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TControlForm form(std::string(R"(<control name="root"><content>
      <control name="style" type="navpanelstylemanager"/>
      <control name="bars" type="xpbars" Align="alClient"><content>
        <page name="bar" type="xpbar" Caption="Window rules" StyleManager="../../style" Collapsed="0"><content>
          <control name="inside" type="panel" )") + c.content + R"(/></content></page>
      </content></control></content></control>)",
                      {40, 40, 260, 360});
    if (c.change) c.change(*form.Find("bars/bar/inside"));
    Settle();
    auto* widget = dynamic_cast<IXPBarWidget*>(form.Find("bars/bar")->GetVCLControl());
    ASSERT_FALSE(widget->GetCollapsed());
    auto* panel = dynamic_cast<TWinControl*>(FormsControlOf(form.Find("bars/bar/inside")->GetVCLControl()));
    ASSERT_TRUE(panel && panel->HandleAllocated());
    RECT bar{}, inside{};
    ::GetClientRect(form.Window("bars/bar"), &bar);
    ::GetWindowRect(panel->WindowHandle(), &inside);
    EXPECT_GE(bar.bottom, widget->GetHeaderHeight() + c.height) << "the bar holds the content's whole height";
    EXPECT_EQ(inside.bottom - inside.top, c.height);
    EXPECT_TRUE(::IsWindowVisible(panel->WindowHandle()));
  }
}

// The drawn look against pictures taken from our build (tests/config/GoldenImage.h says how to
// take them again): an open bar with its content above a rolled-up one, in the blue scheme, and
// the skin preview's rows of the default skin.
std::string GoldenPath(const std::string& name) {
  return std::string(ZQ_SOURCE_DIR) + "/tests/config/data/" + name + ".bmp";
}

void PointerOffTheForms() {
  ::SetCursorPos(0, 0);
  zqtest::PumpUntil([] {
    POINT p{};
    return ::GetCursorPos(&p) && p.x == 0 && p.y == 0;
  });
}

TEST_F(UINavWidgets, BarsAndTheSkinPreviewLookAsTheirGoldenPictures) {
  RegisterUIContainerClasses();
  PointerOffTheForms();
  {
    TControlForm form(R"(<control name="root"><content>
      <control name="style" type="navpanelstylemanager"/>
      <control name="bars" type="xpbars" Align="alClient"><content>
        <page name="open" type="xpbar" Caption="Window rules" StyleManager="../../style" Collapsed="0"><content>
          <control name="inside" type="panel" Align="alTop" Height="48" Color="clWindow"/></content></page>
        <page name="closed" type="xpbar" Caption="Options" StyleManager="../../style" Collapsed="-1"><content>
          <control name="hidden" type="panel" Align="alTop" Height="48"/></content></page>
      </content></control></content></control>)",
                      {40, 40, 240, 220});
    Settle();
    EXPECT_EQ(CompareWithGolden(GoldenPath("xpbars"), "xpbars", Capture(form.Window("bars"), false)), "");
  }
  {
    TControlForm form(R"(<control name="root"><content>
      <control name="preview" type="skinpreview" Align="alClient" use_default_skin="-1">
        <params>
          <param name="IconValue_MinToTray" persistable="0"></param>
          <param name="IconValue_WindowRollup" persistable="0"></param>
          <param name="IconValue_StayOnTopOff" persistable="0"></param>
        </params>
      </control></content></control>)",
                      {40, 40, 300, 200});
    auto element = std::make_shared<TUIElement>();
    auto* preview = dynamic_cast<TUISkinPreviewControl*>(form.Find("preview"));
    preview->SetParam("UIElement", Variant(std::static_pointer_cast<IBOMObject>(element)));
    Settle();
    ASSERT_TRUE(preview->ListWindow());
    EXPECT_EQ(CompareWithGolden(GoldenPath("skinpreview"), "skinpreview", Capture(preview->ListWindow(), false)), "");
  }
}

}  // namespace
