// The control base without windows: fake widgets that count their SetBounds calls, the UI scale,
// the layout brackets and the enabled state running down the tree.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"
#include "config/ui/BOM_UI_EventLog.h"
#include "objectmodel/core/BOMInterfaces.h"

namespace {

class TFakeWidget : public IControlWidget {
 public:
  TBounds Bounds{0, 0, 50, 20};
  TSizeConstraints Limits;
  bool Enabled = true, Visible = true;
  int SetBoundsCalls = 0;
  TBounds GetBounds() const override { return Bounds; }
  void SetBounds(const TBounds& b) override {
    ++SetBoundsCalls;
    Bounds = b;
  }
  TExtent GetClientSize() const override { return {Bounds.Width - 4, Bounds.Height - 4}; }
  void SetConstraints(const TSizeConstraints& l) override { Limits = l; }
  bool GetEnabled() const override { return Enabled; }
  void SetEnabled(bool e) override { Enabled = e; }
  bool GetVisible() const override { return Visible; }
  void SetVisible(bool v) override { Visible = v; }
  bool IsWindowed() const override { return true; }
  void DisableAlign() override {}
  void EnableAlign() override {}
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

}  // namespace
