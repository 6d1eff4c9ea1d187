// The control base without windows: fake widgets that count their SetBounds calls, the UI scale,
// the layout brackets and the enabled state running down the tree.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "objectmodel/core/BOMObjects.h"
#include "uicore/BOM_UI_EventLog.h"
#include "objectmodel/core/BOMInterfaces.h"
#include "tests/config/UIFakeWidgets.h"

namespace {

// A 2-pixel frame on every side.
class TFakeWidget : public uitest::TFakeControlWidget {
 public:
  TFakeWidget() : TFakeControlWidget({0, 0, 50, 20}, true) {}
  TExtent GetClientSize() const override { return {Bounds.Width - 4, Bounds.Height - 4}; }
  TAlign Align = alNone;
  TFontStyles FontStyle = 0;
  TColor Color = clDefault;
  void SetAlign(TAlign a) override { Align = a; }
  void SetColor(TColor c) override { Color = c; }
  void SetFontStyle(TFontStyles s) override { FontStyle = s; }
};

class UIControl : public ::testing::Test {
 protected:
  std::vector<TFakeWidget*> Widgets;
  void SetUp() override {
    RegisterUIControlClasses();
    SetControlWidgetFactory([this](TUIControl&) {
      auto w = std::make_unique<TFakeWidget>();
      Widgets.push_back(w.get());
      return w;
    });
  }
  void TearDown() override {
    SetControlWidgetFactory(nullptr);
    SetElementDPIProvider(nullptr);
    SetInterfaceFontSize(8);
  }
  static std::shared_ptr<TUIControl> Control(const std::string& name) {
    auto c = std::make_shared<TUIControl>();
    c->SetName(name);
    return c;
  }
  static TFakeWidget& WidgetOf(TUIControl& c) { return *static_cast<TFakeWidget*>(c.GetVCLControl()); }
};

TEST_F(UIControl, IsRegisteredByItsTypeName) {
  IBOMObjectPtr object = CreateBOMObject("bomuicontrol", "c");
  ASSERT_TRUE(object);
  EXPECT_TRUE(std::dynamic_pointer_cast<TUIControl>(object));
}

TEST_F(UIControl, DescriptionLengthsFollowTheDPIAndTheInterfaceFont) {
  struct Case {
    int dpi, font;
    bool restored;  // Width restored from the user preferences at the current scale
    int left, width;
  } cases[] = {{144, 8, false, 15, 120}, {96, 10, false, 13, 100}, {144, 8, true, 15, 80}, {96, 8, false, 10, 80}};
  for (const Case& c : cases) {
    SetElementDPIProvider([&](const IBOMObject*) { return c.dpi; });
    SetInterfaceFontSize(c.font);
    auto control = Control("c");
    control->SetParam("Left", Variant(10));
    control->SetParam("Width", Variant(80));
    control->SetParam("Height", Variant(20));
    if (c.restored) control->RestoreIntersessionParam("Width", Variant(80));
    control->Initialize(nullptr);
    control->ShowTree();
    EXPECT_EQ(WidgetOf(*control).Bounds.Left, c.left) << c.dpi << "/" << c.font;
    EXPECT_EQ(WidgetOf(*control).Bounds.Width, c.width) << c.dpi << "/" << c.font;
    EXPECT_EQ(control->GetParam("Width", Variant()).AsInteger(), c.width);
    control->Finalize();
  }
}

TEST_F(UIControl, ZeroWidthKeepsTheNaturalWidth) {
  auto control = Control("c");
  control->Initialize(nullptr);
  control->ShowTree();
  EXPECT_EQ(control->GetParam("Width", Variant()).AsInteger(), 50);
  EXPECT_EQ(control->GetParam("Height", Variant()).AsInteger(), 20);
  control->Finalize();
}

TEST_F(UIControl, GeometryInALayoutBracketIsAppliedWithOneSetBounds) {
  auto control = Control("c");
  control->Initialize(nullptr);
  control->ShowTree();
  TFakeWidget& w = WidgetOf(*control);
  const int before = w.SetBoundsCalls;
  control->BeginLayout();
  control->SetParam("Width", Variant(200));
  control->SetParam("Left", Variant(7));
  control->SetParam("Height", Variant(40));
  control->SetParam("MinWidth", Variant(100));
  EXPECT_EQ(w.SetBoundsCalls, before);
  EXPECT_EQ(control->GetFlags() & (cfLimitsPending | cfPosPending | cfSizePending),
            cfLimitsPending | cfPosPending | cfSizePending);
  control->EndLayout();
  EXPECT_EQ(w.SetBoundsCalls, before + 1);
  EXPECT_EQ(w.Bounds, (TBounds{7, 0, 200, 40}));
  EXPECT_EQ(w.Limits.MinWidth, 100);
  EXPECT_EQ(control->GetParam("ClientWidth", Variant()).AsInteger(), 196);
  EXPECT_EQ(control->GetFlags(), 0);
  // Outside a bracket a change goes to the widget at once.
  control->SetParam("Top", Variant(3));
  EXPECT_EQ(w.Bounds.Top, 3);
  control->Finalize();
}

TEST_F(UIControl, ADisabledPanelDisablesItsChildren) {
  auto panel = Control("panel");
  auto a = Control("a");
  auto b = Control("b");
  panel->AddContentItem(a);
  panel->AddContentItem(b);
  panel->Initialize(nullptr);
  panel->ShowTree();
  ASSERT_TRUE(a->HasVCLControl());
  panel->SetParam("Enabled", Variant(false));
  EXPECT_FALSE(WidgetOf(*panel).Enabled);
  EXPECT_FALSE(WidgetOf(*a).Enabled);
  EXPECT_FALSE(WidgetOf(*b).Enabled);
  EXPECT_FALSE(a->GetParam("ParentEnabled", Variant()).AsBoolean());
  // A child's own Enabled stays as it is; the panel enabled again enables it.
  panel->SetParam("Enabled", Variant(true));
  EXPECT_TRUE(WidgetOf(*b).Enabled);
  panel->Finalize();
}

TEST_F(UIControl, AnUnknownEnumerationOrColourTextIsLoggedAndTheRealizeGoesOn) {
  std::vector<std::vector<std::string>> log;
  SetUIEventLogSink([&](const std::vector<std::string>& fields) { log.push_back(fields); });
  auto control = Control("c");
  control->SetParam("Align", Variant("alClinet"));
  control->AddParam("Color", Variant("clNoSuchColour"), BOM_PARAM_STORED);
  control->AddParam("FontStyle", Variant("[fsBold]"), BOM_PARAM_STORED);
  control->Initialize(nullptr);
  control->ShowTree();
  TFakeWidget& w = WidgetOf(*control);
  EXPECT_EQ(w.FontStyle, fsBold) << "params after the faulty ones still reach the widget";
  EXPECT_EQ(w.Align, alNone);
  EXPECT_EQ(w.Color, clDefault);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0][1], control->GetPath());
  EXPECT_EQ(log[0][2], "Align");
  EXPECT_EQ(log[1][2], "Color");
  // A later change to a faulty text leaves the property and the param as they were.
  control->SetParam("Align", Variant("alClient"));
  control->SetParam("Align", Variant("alSideways"));
  EXPECT_EQ(w.Align, alClient);
  EXPECT_EQ(control->GetParamStr("Align"), "alClient");
  EXPECT_EQ(log.size(), 3u);
  SetUIEventLogSink(nullptr);
  control->Finalize();
}

// A table of real controls: each takes its cell with one SetBounds per arrange pass.
TEST_F(UIControl, TableLayoutPlacesControlsInOneStep) {
  class THost : public ITableLayoutHost {
   public:
    int P[8] = {};
    int GetHostParam(TLayoutParam p) const override { return P[p]; }
    void SetHostParam(TLayoutParam p, int v) override { P[p] = v; }
    int GetAvailableWidth() const override { return 300; }
    int GetAvailableHeight() const override { return 0; }
    int GetTopOffset() const override { return 0; }
    void RefreshSizeReaders(bool, bool) override {}
    void SetSizingOwnBounds(bool) override {}
    std::string GetLayoutPath() const override { return "/panel"; }
    void LogLayoutFault(const std::string&) override {}
  } host;
  auto a = Control("a");
  auto b = Control("b");
  for (auto& c : {a, b}) {
    c->SetParam("Width", Variant(80));
    c->SetParam("Height", Variant(20));
    c->Initialize(nullptr);
    c->ShowTree();
  }
  TTableSpec t;
  t.HAlign = tlJustify;
  TTableCellSpec ca, cb;
  ca.Name = "a";
  cb.Name = "b";
  ca.HAlign = cb.HAlign = tlJustify;
  t.Rows.push_back({"0", {ca, cb}});
  TTableLayout layout(host);
  layout.Build(t, [&](const std::string& n) -> ITableLayoutControl* { return n == "a" ? a.get() : b.get(); });
  const int before = WidgetOf(*b).SetBoundsCalls;
  layout.Relayout(true);
  EXPECT_EQ(WidgetOf(*b).SetBoundsCalls, before + 1);
  EXPECT_EQ(WidgetOf(*a).Bounds, (TBounds{0, 0, 150, 20}));
  EXPECT_EQ(WidgetOf(*b).Bounds, (TBounds{150, 0, 150, 20}));
  a->Finalize();
  b->Finalize();
}

// An element that records every write of "Value" (also writes of an equal value) and answers
// drops of the text "ok".
class TRecordingElement : public TUIElement {
 public:
  int ValueWrites = 0;
  std::vector<std::string> Dropped;
  void SetParam(std::string_view name, const Variant& value) override {
    if (name == "Value") ++ValueWrites;
    TUIElement::SetParam(name, value);
  }
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override {
    if (command->GetName() == "AcceptData") {
      auto data = command->GetParam("DataObject", Variant()).AsIntf<TUIDropData>();
      command->SetEnabled(data && data->Text == "ok");
      return;
    }
    TUIElement::UpdateCommand(command, target);
  }
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override {
    if (command->GetName() == "AcceptData") {
      auto data = command->GetParam("DataObject", Variant()).AsIntf<TUIDropData>();
      if (data) Dropped.push_back(data->Text);
      return;
    }
    TUIElement::HandleCommand(command, target);
  }
};

const char kBoundControl[] = R"(<control name="c" Checked="True">
  <readers><content>
    <dataflow name="r" type="reader" SourceObject="uielement" SourceParam="Value" TargetParam="Checked"/>
  </content></readers>
  <writers><content>
    <dataflow name="w" type="writer" SourceParam="Checked" TargetObject="uielement" TargetParam="Value"/>
  </content></writers>
</control>)";

TEST_F(UIControl, WritersHoldStillWhileAMultiSelectionFillsTheControl) {
  RegisterUIDataflowClasses();
  struct Case {
    bool multiSource, acceptUndefined;
    int writesWhileBinding;
  } cases[] = {{true, true, 0}, {false, true, 1}, {true, false, 1}};
  for (const Case& k : cases) {
    auto control = Control("c");
    LoadObjectFromString(control, kBoundControl);
    if (k.acceptUndefined) control->AddParam("AcceptUndefined", Variant(true), 0);
    control->Initialize(nullptr);
    auto element = std::make_shared<TRecordingElement>();
    element->SetName("rules");
    element->AddParam("Value", Variant("mixed"), 0);
    element->AddParam("AcceptUndefined", Variant(true), 0);
    if (k.multiSource) element->AddParam("MultiSource", Variant(true), 0);
    element->Initialize(nullptr);
    element->ValueWrites = 0;
    control->SetParam("UIElement", Variant(std::static_pointer_cast<IUIElement>(element)));
    EXPECT_EQ(control->GetParamStr("Checked"), "mixed") << "the reader filled the control";
    EXPECT_EQ(element->ValueWrites, k.writesWhileBinding) << k.multiSource << k.acceptUndefined;
    // Once bound, the user's change is written as usual.
    control->SetParam("Checked", Variant("True"));
    EXPECT_EQ(element->GetParamStr("Value"), "True");
    EXPECT_EQ(control->FindObject("uielement"), element) << "the bound element as a pseudo child";
    control->Finalize();
    element->Finalize();
  }
}

// A command that counts its runs; "Enabled" decides whether it runs.
class TCountingCommand : public TUICommand {
 public:
  int Runs = 0;
  void Execute() override { ++Runs; }
};

TEST_F(UIControl, AShortcutNoCommandTakesGoesUpToTheOwners) {
  RegisterObjectClass<TCountingCommand>("counting_command");
  auto window = Control("window");
  LoadObjectFromString(window, R"(<control name="window"><commands><content>
      <command name="save" type="counting_command" Shortcut="F5" Enabled="-1"/>
      <command name="off" type="counting_command" Shortcut="F6" Enabled="0"/>
    </content></commands></control>)");
  auto panel = Control("panel");
  auto edit = Control("edit");
  LoadObjectFromString(edit, R"(<control name="edit"><commands><content>
      <command name="find" type="counting_command" Shortcut="F3" Enabled="-1"/>
    </content></commands></control>)");
  window->AddContentItem(panel);
  panel->AddContentItem(edit);
  window->Initialize(nullptr);
  auto runs = [&](const std::string& path) {
    return std::dynamic_pointer_cast<TCountingCommand>(window->FindObject(path))->Runs;
  };
  EXPECT_TRUE(edit->HandleShortCut({0x72 /* F3 */, 0}));
  EXPECT_TRUE(edit->HandleShortCut({0x74 /* F5 */, 0}));
  EXPECT_TRUE(edit->HandleShortCut({0x75 /* F6 */, 0})) << "a disabled command still takes its key";
  EXPECT_FALSE(edit->HandleShortCut({0x76 /* F7 */, 0}));
  EXPECT_FALSE(window->HandleShortCut({0x72, 0})) << "keys never go down the tree";
  EXPECT_EQ(runs("panel/edit/commands/find"), 1);
  EXPECT_EQ(runs("commands/save"), 1);
  EXPECT_EQ(runs("commands/off"), 0);
  window->Finalize();
}

TEST_F(UIControl, DropsAskTheBoundElementWithAcceptData) {
  auto control = Control("list");
  control->Initialize(nullptr);
  auto element = std::make_shared<TRecordingElement>();
  element->Initialize(nullptr);
  auto data = [](const std::string& text) {
    auto d = std::make_shared<TUIDropData>();
    d->Text = text;
    return d;
  };
  EXPECT_FALSE(control->DragOver(data("ok"))) << "no bound element, no drop";
  control->SetParam("UIElement", Variant(std::static_pointer_cast<IUIElement>(element)));
  EXPECT_FALSE(control->DragOver(data("other")));
  EXPECT_TRUE(control->DragOver(data("ok")));
  EXPECT_FALSE(control->Drop(data("ok"), false)) << "a drop that offers no copy does nothing";
  EXPECT_TRUE(control->Drop(data("ok"), true));
  EXPECT_EQ(element->Dropped, std::vector<std::string>{"ok"});
  // Only a control whose description asks for drops registers its window.
  control->ShowTree();
  EXPECT_FALSE(control->IsDropRegistered());
  control->Finalize();
  element->Finalize();
}

TEST_F(UIControl, IntersessionParamsRegisterAtInitAndAreNotRescaled) {
  std::vector<std::pair<std::string, bool>> calls;
  SetIntersessionRegistry([&](TUIControl& c, bool registering) { calls.push_back({c.GetName(), registering}); });
  SetElementDPIProvider([](const IBOMObject*) { return 144; });
  auto splitter = Control("splitter");
  splitter->AddParam("IntersessionParams", Variant("Top; Height"), BOM_PARAM_STORED);
  splitter->SetParam("Top", Variant(100));
  splitter->Initialize(nullptr);
  auto prefs = std::make_shared<TBOMObject>();
  prefs->AddParam("Top", Variant(240), 0);
  splitter->RestoreIntersessionParams(prefs);
  splitter->ShowTree();
  EXPECT_EQ(WidgetOf(*splitter).Bounds.Top, 240) << "restored at the current scale";
  splitter->SetParam("Top", Variant(250));
  auto saved = std::make_shared<TBOMObject>();
  splitter->StoreIntersessionParams(saved);
  EXPECT_EQ(saved->GetParam("Top", Variant()).AsInteger(), 250);
  EXPECT_EQ(saved->GetParam("Height", Variant()).AsInteger(), 20) << "the widget's natural height, in pixels";
  splitter->Finalize();
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, bool>>{{"splitter", true}, {"splitter", false}}));
  SetIntersessionRegistry(nullptr);
}

// A window stand-in: it answers the pseudo children "uiwindow" and "root_uielement" of its
// controls and records which control it was asked to focus.
class TWindowControl : public TUIControl, public IUIWindow, public IUIControlWindow {
 public:
  TUIControl* Active = nullptr;
  std::string GetUIContext(bool) override { return std::string(); }
  void ApplyUIContext(const std::string&) override {}
  IUIElementPtr GetWindowElement() override { return GetUIElement(); }
  void SetActiveControl(TUIControl* control) override { Active = control; }
};

// A container that shows one child at a time and records which one was brought forward.
class TPagesControl : public TUIControl {
 public:
  std::vector<std::string> Attached;
  void ChildAttached(TUIControl& child) override {
    Attached.push_back(child.GetName());
    TUIControl::ChildAttached(child);
  }
};

TEST_F(UIControl, ControlsReachTheirWindowAndAreBroughtIntoViewThroughTheirOwners) {
  auto window = std::make_shared<TWindowControl>();
  window->SetName("window");
  auto pages = std::make_shared<TPagesControl>();
  pages->SetName("pages");
  auto edit = Control("edit");
  window->AddContentItem(pages);
  pages->AddContentItem(edit);
  window->Initialize(nullptr);
  auto model = std::make_shared<TUIElement>();
  model->SetName("model");
  auto windowElement = std::make_shared<TUIElement>();
  windowElement->SetName("options");
  auto rule = std::make_shared<TUIElement>();
  rule->SetName("rule");
  model->AddContentItem(windowElement);
  model->AddContentItem(rule);
  model->Initialize(nullptr);
  window->SetParam("UIElement", Variant(std::static_pointer_cast<IUIElement>(windowElement)));
  edit->SetParam("UIElement", Variant(std::static_pointer_cast<IUIElement>(rule)));
  EXPECT_EQ(edit->FindObject("uiwindow").get(), static_cast<IBOMObject*>(window.get()));
  EXPECT_EQ(edit->FindObject("root_uielement"), windowElement);
  EXPECT_EQ(edit->FindObject("uielement"), rule);
  EXPECT_EQ(edit->FindObject("nothing_here"), nullptr);

  edit->BringIntoView();
  EXPECT_EQ(pages->Attached, std::vector<std::string>{"edit"});
  EXPECT_EQ(window->Active, edit.get());
  EXPECT_TRUE(WidgetOf(*edit).Visible);

  // An element re-created under the same path takes the old one's place in every control bound
  // to it; controls bound elsewhere keep theirs.
  // The model loaded again: the new "rule" sits at the old one's path.
  auto reloaded = std::make_shared<TUIElement>();
  reloaded->SetName("model");
  auto fresh = std::make_shared<TUIElement>();
  fresh->SetName("rule");
  reloaded->AddContentItem(fresh);
  reloaded->Initialize(nullptr);
  ASSERT_EQ(fresh->GetPath(), rule->GetPath());
  TUIControl::NotifyElementRecreated(window, fresh);
  EXPECT_EQ(edit->GetUIElement(), fresh);
  EXPECT_EQ(window->GetUIElement(), windowElement);
  window->Finalize();
  model->Finalize();
  reloaded->Finalize();
}

}  // namespace
