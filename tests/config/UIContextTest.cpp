// UI contexts over a small tree of controls with fake widgets: applying a context, collecting it
// again, the checks before applying and the navigation-only mode for outside contexts.
#include <gtest/gtest.h>

#include <memory>

#include "config/controls/BOM_UI_Context.h"
#include "config/controls/BOM_UI_Controls.h"
#include "tests/config/UIFakeWidgets.h"

namespace {

class TFakeWidget : public uitest::TFakeControlWidget {
 public:
  TFakeWidget() : TFakeControlWidget({0, 0, 10, 10}) {}
};

// A control with a context of its own: the value of one param (a page, a tree path).
class TContextControl : public TUIControl {
 public:
  std::string OwnParam;
  bool HasOwnContext() const override { return true; }
  std::string GetOwnContext() override {
    return OwnParam.empty() ? std::string() : "\\params={\\" + OwnParam + "=" + GetParamStr(OwnParam) + "}";
  }
};

std::shared_ptr<TUIControl> Add(const std::shared_ptr<TUIControl>& parent, std::shared_ptr<TUIControl> child,
                                const std::string& name) {
  child->SetName(name);
  if (parent) parent->AddContentItem(child);
  return child;
}

std::shared_ptr<TContextControl> Own(const std::string& param) {
  auto c = std::make_shared<TContextControl>();
  c->OwnParam = param;
  if (!param.empty()) c->AddParam(param, Variant(""), 0);
  return c;
}

const char kSnapping[] =
    "\\control={\\name=main_control/main_navigation_panel/navigation_panel\\context={\\params={\\CurrentPage="
    "options_page}\\control={\\name=options_page/navigation_tree\\context={\\params={\\CurrentPath="
    "WindowSnapping}}}}}\\params={\\ActiveControl=main_control/main_navigation_panel/navigation_panel/"
    "options_page/navigation_tree}";

class UIContext : public ::testing::Test {
 protected:
  std::shared_ptr<TUIControl> Window, Panel, Tree, Radio;
  void SetUp() override {
    RegisterUIControlClasses();
    SetControlWidgetFactory([](TUIControl&) { return std::make_unique<TFakeWidget>(); });
    Window = Add(nullptr, Own(""), "window");
    Window->AddParam("ActiveControl", Variant("-undefined-"), 0);
    Window->AddParam("MainControlName", Variant("main_control"), 0);
    auto main = Add(Window, std::make_shared<TUIControl>(), "main_control");
    auto navigation = Add(main, std::make_shared<TUIControl>(), "main_navigation_panel");
    Panel = Add(navigation, Own("CurrentPage"), "navigation_panel");
    auto page = Add(Panel, std::make_shared<TUIControl>(), "options_page");
    Tree = Add(page, Own("CurrentPath"), "navigation_tree");
    Radio = Add(page, std::make_shared<TUIControl>(), "choice");
    Window->Initialize(nullptr);
    Window->ShowTree();
  }
  void TearDown() override {
    Window->Finalize();
    SetControlWidgetFactory(nullptr);
  }
};

TEST_F(UIContext, AppliedAndCollectedAgainKeepsItsShape) {
  ASSERT_TRUE(CanApplyUIContext(Window, kSnapping));
  ApplyUIContext(Window, kSnapping);
  EXPECT_EQ(Panel->GetParamStr("CurrentPage"), "options_page");
  EXPECT_EQ(Tree->GetParamStr("CurrentPath"), "WindowSnapping");
  EXPECT_EQ(GetWindowUIContext(Window.get(), false), kSnapping);
  // The first collection emptied what it read: a second one gives the same text.
  EXPECT_EQ(GetWindowUIContext(Window.get(), false), kSnapping);
}

TEST_F(UIContext, MainControlPrefixAndOmittedActiveControl) {
  Window->SetParam("MainControlName", Variant("main_control/main_navigation_panel"));
  Window->SetParam("ActiveControl", Variant("main_control/main_navigation_panel/navigation_panel"));
  const std::string text = GetWindowUIContext(Window.get(), false);
  EXPECT_NE(text.find("\\params={\\ActiveControl=main_control/navigation_panel}"), std::string::npos) << text;
  EXPECT_EQ(GetWindowUIContext(Window.get(), true).find("ActiveControl"), std::string::npos);
}

TEST_F(UIContext, AHiddenControlContributesNothing) {
  Tree->SetParam("Visible", Variant(false));
  const std::string text = GetWindowUIContext(Window.get(), true);
  EXPECT_EQ(text.find("navigation_tree"), std::string::npos) << text;
  EXPECT_NE(text.find("CurrentPage"), std::string::npos) << text;
}

TEST_F(UIContext, CanApplyNeedsEveryParamAndObject) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {"\\params={\\ActiveControl=x}", true},
      {"\\params={\\NoSuchParam=x}", false},
      {"\\control={\\name=main_control/nowhere\\context={}}", false},
      {"\\control={\\context={\\params={\\CurrentPage=x}}}", false},  // a context before any name
      {"\\control={\\name=main_control/main_navigation_panel/navigation_panel\\context={\\params={\\CurrentPath=x}}}",
       false},
      {"\\other={whatever}", true},
  };
  for (const Case& c : cases) EXPECT_EQ(CanApplyUIContext(Window, c.text), c.expected) << c.text;
  EXPECT_FALSE(CanApplyUIContext(nullptr, ""));
}

TEST_F(UIContext, OutsideContextsOnlyNavigate) {
  Panel->AddParam("Width", Variant(40), 0);
  const std::string text =
      "\\control={\\name=main_control/main_navigation_panel/navigation_panel\\context={\\params={\\Width=999"
      "\\CurrentPage=options_page}}}";
  ASSERT_TRUE(ApplyOutsideUIContext(Window, text));
  EXPECT_EQ(Panel->GetParamStr("CurrentPage"), "options_page");
  EXPECT_EQ(Panel->GetParam("Width", Variant()).AsInteger(), 40);
  // A context naming something missing is refused whole.
  EXPECT_FALSE(ApplyOutsideUIContext(Window, "\\params={\\CurrentPage=x}"));
  // The same context from inside the program sets every param.
  ApplyUIContext(Window, text);
  EXPECT_EQ(Panel->GetParam("Width", Variant()).AsInteger(), 999);
}

}  // namespace
