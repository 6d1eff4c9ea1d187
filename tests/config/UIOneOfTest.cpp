// The one-of containers over stand-in widgets: which child is shown, stepping past hidden
// children, the caption that follows the current child, the UI context, and the dynamic
// container creating its child once.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_OneOf.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/UIFakeWidgets.h"
#include "tests/config/UIRecorders.h"

namespace {

class TFakeWidget : public uitest::TFakeControlWidget {
 public:
  TFakeWidget() : TFakeControlWidget({0, 0, 50, 20}) {}
};

class UIOneOf : public ::testing::Test {
 protected:
  std::map<const TUIControl*, TFakeWidget*> Widgets;
  void SetUp() override {
    RegisterUIOneOfClasses();
    RegisterUIDataflowClasses();
    RegisterUICommandClasses();
    SetControlWidgetFactory([this](TUIControl& control) {
      auto w = std::make_unique<TFakeWidget>();
      Widgets[&control] = w.get();
      return w;
    });
  }
  void TearDown() override {
    SetControlWidgetFactory(nullptr);
    SetDescribedControlFactory(nullptr);
  }

  // A "oneof" with pages a, b (hidden), c, d; "Caption" of each page is "Page " + name.
  std::shared_ptr<TUIOneOfContainerControl> MakeContainer(const std::vector<std::string>& hidden = {"b"}) {
    auto container = std::dynamic_pointer_cast<TUIOneOfContainerControl>(CreateBOMObject("oneof", "pages"));
    for (const char* name : {"a", "b", "c", "d"}) {
      auto page = CreateBOMObject("bomuicontrol", name);
      page->SetParam("Caption", Variant(std::string("Page ") + name));
      for (const auto& h : hidden)
        if (h == name) page->AddParam("Hidden", Variant(true), 0);
      container->AddContentItem(page);
    }
    container->Initialize(nullptr);
    return container;
  }
  TUIControl* Page(TUIOneOfContainerControl& c, const std::string& name) {
    return dynamic_cast<TUIControl*>(c.GetContent()->GetItemByName(name).get());
  }
  bool Shown(TUIControl* control) {
    auto it = Widgets.find(control);
    return it != Widgets.end() && it->second->Visible;
  }
  static IUICommandPtr Command(const std::string& name) {
    return std::dynamic_pointer_cast<IUICommand>(CreateBOMObject("bomuicommand", name));
  }
};

TEST_F(UIOneOf, OnlyTheNamedChildIsRealizedAndShown) {
  auto c = MakeContainer();
  c->SetParam("CurrentChild", Variant("c"));
  c->ShowTree();
  EXPECT_TRUE(Shown(Page(*c, "c")));
  for (const char* other : {"a", "b", "d"}) EXPECT_FALSE(Widgets.count(Page(*c, other))) << other;
  EXPECT_EQ(c->GetParam("CurrentChildObject", Variant()).AsIntf<IBOMObject>().get(),
            static_cast<IBOMObject*>(Page(*c, "c")));

  // Switching while shown hides the old tree and shows the new one.
  c->SetParam("CurrentChild", Variant("a"));
  EXPECT_FALSE(Shown(Page(*c, "c")));
  EXPECT_TRUE(Shown(Page(*c, "a")));
  c->Finalize();
}

TEST_F(UIOneOf, AnUnknownChildNameLeavesNoChild) {
  auto c = MakeContainer();
  c->SetParam("CurrentChild", Variant("a"));
  c->ShowTree();
  c->SetParam("CurrentChild", Variant("nonexistent"));
  EXPECT_EQ(c->GetCurrentChild(), nullptr);
  EXPECT_EQ(c->GetParamStr("CurrentChild"), "-undefined-");
  EXPECT_FALSE(c->GetParam("CurrentChildObject", Variant()).AsIntf<IBOMObject>());
  EXPECT_FALSE(Shown(Page(*c, "a")));
  EXPECT_FALSE(c->HasOwnContext());
  // Also when there was no child before.
  auto fresh = MakeContainer();
  fresh->SetParam("CurrentChild", Variant("zz"));
  EXPECT_EQ(fresh->GetParamStr("CurrentChild"), "-undefined-");
  c->Finalize();
  fresh->Finalize();
}

TEST_F(UIOneOf, NextAndPrevSkipHiddenChildrenAndStopAtTheEnds) {
  // From the current child, the command's Enabled state and where a run of it lands.
  struct Case {
    std::vector<std::string> hidden;
    std::string from, command;
    bool enabled;
    std::string lands;
  } cases[] = {
      {{"b"}, "a", "NextChild", true, "c"},   // b skipped forward
      {{"b"}, "c", "PrevChild", true, "a"},   // and backward
      {{"b"}, "d", "NextChild", false, "d"},  // last: disabled, stays
      {{"b"}, "a", "PrevChild", false, "a"},  // first
      {{"d"}, "c", "NextChild", false, "c"},  // only hidden children follow
      {{}, "a", "NextChild", true, "b"},
  };
  for (const Case& k : cases) {
    auto c = MakeContainer(k.hidden);
    c->SetParam("CurrentChild", Variant(k.from));
    auto update = Command(k.command);
    c->UpdateCommand(update, c);
    EXPECT_EQ(update->GetParamBool("Enabled", !k.enabled), k.enabled) << k.from << " " << k.command;
    EXPECT_EQ(update->GetResult(), UI_RESULT_HANDLED);
    auto run = Command(k.command);
    c->HandleCommand(run, c);
    EXPECT_EQ(c->GetParamStr("CurrentChild"), k.lands) << k.from << " " << k.command;
    c->Finalize();
  }
}

TEST_F(UIOneOf, SettingTheSameChildAgainDoesNothing) {
  auto c = MakeContainer();
  c->SetParam("CurrentChild", Variant("a"));
  c->ShowTree();
  TFakeWidget* page = Widgets[Page(*c, "a")];
  const int shows = page->Shows, hides = page->Hides;
  auto listener = std::make_shared<uitest::TParamLog>();
  auto notifications = [&] {
    int n = 0;
    for (const auto& call : listener->Calls) n += call.first == "CurrentChildObject";
    return n;
  };
  c->AddParamListener(listener);
  c->SetCurrentChild(Page(*c, "a"));
  EXPECT_EQ(page->Shows, shows);
  EXPECT_EQ(page->Hides, hides);
  EXPECT_EQ(notifications(), 0);
  c->SetCurrentChild(Page(*c, "c"));
  EXPECT_EQ(notifications(), 1);
  c->RemoveParamListener(listener.get());
  c->Finalize();
}

TEST_F(UIOneOf, TheCaptionFollowsTheCurrentChildAndTheContextRestoresThePage) {
  auto c = MakeContainer();
  c->SetParam("CurrentChild", Variant("c"));
  EXPECT_EQ(c->GetParamStr("Caption"), "Page c");
  c->HandleCommand(Command("NextChild"), c);
  EXPECT_EQ(c->GetParamStr("Caption"), "Page d");
  Page(*c, "d")->SetParam("Caption", Variant("Renamed"));
  EXPECT_EQ(c->GetParamStr("Caption"), "Renamed");
  EXPECT_TRUE(c->HasOwnContext());
  EXPECT_EQ(c->GetOwnContext(), "\\params={\\CurrentChild=d}");
  // A control brought into view switches the container to the child that holds it.
  Page(*c, "a")->BringIntoView();
  EXPECT_EQ(c->GetParamStr("CurrentChild"), "a");
  c->Finalize();
}

TEST_F(UIOneOf, ADynamicContainerCreatesTheAssignedChildOnceAndBindsItsSubElement) {
  int made = 0;
  SetDescribedControlFactory([&](TUIControl&, const std::string& name) -> IBOMObjectPtr {
    if (name != "numpad_panel") return nullptr;
    ++made;
    auto control = CreateBOMObject("bomuicontrol", name);
    control->AddParam("DynamicContext", Variant("details"), 0);
    return control;
  });
  auto element = std::dynamic_pointer_cast<TUIElement>(CreateBOMObject("bomuielement", "hotkeys"));
  element->AddParam("ControlToContextAssignment", Variant("default=numpad_panel"), 0);
  element->CreateSubObject("bomuielement", "details");
  element->Initialize(nullptr);

  auto c = std::dynamic_pointer_cast<TUIDynamicContentControl>(CreateBOMObject("dynamic", "dyn"));
  c->Initialize(nullptr);
  c->SetParam("UIElement", Variant(std::static_pointer_cast<IBOMObject>(element)));
  ASSERT_NE(c->GetCurrentChild(), nullptr);
  EXPECT_EQ(c->GetCurrentChild()->GetName(), "numpad_panel");
  EXPECT_EQ(made, 1);
  auto bound = c->GetCurrentChild()->GetUIElement();
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->GetName(), "details");

  c->SetParam("UIElement", Variant());
  EXPECT_EQ(c->GetCurrentChild(), nullptr);
  c->SetParam("UIElement", Variant(std::static_pointer_cast<IBOMObject>(element)));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(c->GetContent()->GetCount(), 1);
  c->Finalize();
  element->Finalize();
}

// A dynamic container that starts hidden (the settings of the row chosen in a list, shown only for
// some rows) gets its child while hidden; when it is then shown, the child comes with it.
TEST_F(UIOneOf, AChildMadeWhileTheContainerWasHiddenIsShownWithIt) {
  SetDescribedControlFactory([&](TUIControl&, const std::string& name) -> IBOMObjectPtr {
    return name == "combo_panel" ? CreateBOMObject("bomuicontrol", name) : nullptr;
  });
  auto element = std::dynamic_pointer_cast<TUIElement>(CreateBOMObject("bomuielement", "button"));
  element->AddParam("ControlToContextAssignment", Variant("default=combo_panel"), 0);
  element->Initialize(nullptr);
  auto c = std::dynamic_pointer_cast<TUIDynamicContentControl>(CreateBOMObject("dynamic", "dyn"));
  c->SetParam("Visible", Variant(false));
  c->Initialize(nullptr);
  c->ShowTree();
  ASSERT_TRUE(Widgets.count(c.get()));
  EXPECT_FALSE(Shown(c.get()));
  // The order of the readers: the element first, then the visibility it decides.
  c->SetParam("UIElement", Variant(std::static_pointer_cast<IBOMObject>(element)));
  ASSERT_NE(c->GetCurrentChild(), nullptr);
  c->SetParam("Visible", Variant(true));
  EXPECT_TRUE(Shown(c.get()));
  EXPECT_TRUE(Shown(c->GetCurrentChild())) << "the child was never realized";
  c->Finalize();
  element->Finalize();
}

}  // namespace
