// The navigation history of a window: jumps, Back and Forward, and its event-log lines.
#include <gtest/gtest.h>

#include "uicore/BOM_UI_EventLog.h"
#include "uicore/BOM_UI_NavigationHistory.h"
#include "tests/config/UITestElements.h"

namespace {

// A window whose UI context is a plain text that the test sets.
class TContextWindow : public TUIElement, public virtual IUIWindow {
 public:
  std::string GetUIContext(bool) override { return Context; }
  void ApplyUIContext(const std::string& context) override { Context = context; }
  IUIElementPtr GetWindowElement() override { return nullptr; }
  std::string Context = "page=home";
};

class UINavigation : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUIFrameworkClasses();
    SetUIEventLogSink([this](const std::vector<std::string>& fields) { Lines.push_back(fields); });
    Window = std::make_shared<TContextWindow>();
    Window->SetName("main_wnd");
    Window->GetSubObjects()->Add(CreateBOMObject("navigation_history", "navigation_history"));
    Window->Initialize(nullptr);
    History = std::dynamic_pointer_cast<TUINavigationHistory>(Window->FindObject("navigation_history"));
    ASSERT_TRUE(History);
  }
  void TearDown() override {
    Window->Finalize();
    SetUIEventLogSink(nullptr);
  }
  void Jump(const std::string& context) {
    History->BeginGroup();
    Window->Context = context;
    History->EndGroup();
  }
  bool Run(const char* name) {
    auto command = CreateAndRunCommand(History, History, name, "bomuicommand");
    return command && command->GetResult() == UI_RESULT_HANDLED;
  }
  bool Enabled(const char* name) {
    auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", name));
    History->UpdateCommand(command, History);
    return command->GetEnabled();
  }

  std::shared_ptr<TContextWindow> Window;
  std::shared_ptr<TUINavigationHistory> History;
  std::vector<std::vector<std::string>> Lines;
};

TEST_F(UINavigation, BackAndForwardWalkTheJumps) {
  Jump("page=A");
  Jump("page=B");
  EXPECT_FALSE(Enabled("Forward"));
  ASSERT_TRUE(Run("Back"));
  EXPECT_EQ(Window->Context, "page=A");
  EXPECT_TRUE(Enabled("Forward"));
  ASSERT_TRUE(Run("Forward"));
  EXPECT_EQ(Window->Context, "page=B");
  ASSERT_TRUE(Run("Back"));
  ASSERT_TRUE(Run("Back"));
  EXPECT_EQ(Window->Context, "page=home");
  EXPECT_FALSE(Enabled("Back"));
}

TEST_F(UINavigation, AJumpAfterBackDropsForward) {
  Jump("page=A");
  Jump("page=B");
  Run("Back");
  Jump("page=C");
  EXPECT_FALSE(Enabled("Forward"));
  Run("Back");
  EXPECT_EQ(Window->Context, "page=A");
}

TEST_F(UINavigation, OnlyRealJumpsAddSteps) {
  Jump("page=home");  // the page already shown
  EXPECT_EQ(History->GetStepCount(), 0);
  History->BeginGroup();
  Window->Context = "page=A";
  Jump("page=B");  // nested: one step for the outer group
  History->EndGroup();
  EXPECT_EQ(History->GetStepCount(), 1);
  Run("Back");
  EXPECT_EQ(Window->Context, "page=home");
}

TEST_F(UINavigation, EveryJumpBackAndForwardWritesOneLine) {
  Jump("page=A;item=1");
  Run("Back");
  Run("Forward");
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_EQ(Lines[0], (std::vector<std::string>{"navigation_history", "UIContextChanged", "main_wnd",
                                                "page=A_item=1"}));
  EXPECT_EQ(Lines[1], (std::vector<std::string>{"navigation_history", "Back", "main_wnd", "page=home"}));
  EXPECT_EQ(Lines[2],
            (std::vector<std::string>{"navigation_history", "Forward", "main_wnd", "page=A_item=1"}));
}

}  // namespace
