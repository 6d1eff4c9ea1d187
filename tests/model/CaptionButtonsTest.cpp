// The caption-button list: the order kept in "item_index" and its repair, moving buttons past the
// show-disabled agent, deleting only user buttons, the texts of user buttons and the shift text.
#include <gtest/gtest.h>

#include <vector>

#include "model/uCaptionButtonTriggers.h"
#include "tests/model/RuleModelFixture.h"

namespace {

struct TButton {
  const char* Type;
  int Index;
  bool Native;
};

IBOMObjectPtr MakeList(const std::vector<TButton>& buttons) {
  RegisterWindowRuleModelClasses();
  auto list = CreateBOMObject("CAPTIONBUTTONAGENTS", "agents");
  int n = 0;
  for (const auto& b : buttons) {
    auto agent = CreateBOMObject(b.Type, "B" + std::to_string(n++));
    agent->AddParam("item_index", Variant(b.Index), BOM_PARAM_STORED);
    if (b.Native) agent->AddParam("native_element", Variant("-1"), BOM_PARAM_STORED);
    list->GetContent()->Add(agent);
  }
  return list;
}

std::vector<int> Indexes(const IBOMObjectPtr& list) {
  std::vector<int> out;
  for (int i = 0; i < list->GetContent()->GetCount(); ++i)
    out.push_back(list->GetContent()->GetItemAt(i)->GetParamInt("item_index", -1));
  return out;
}

constexpr char kButton[] = "CAPTIONBUTTONAGENT";
constexpr char kShow[] = "SHOWDISABLEDBUTTONSAGENT";

TEST(CaptionButtons, NormalizingDropsForeignItemsAndRenumbersOnlyWhenNeeded) {
  struct {
    std::vector<TButton> Buttons;
    std::vector<int> Expected;
  } cases[] = {
      // The show-disabled agent carries 9999 after a load and ends last.
      {{{kButton, 0, true}, {kButton, 1, true}, {kButton, 2, true}, {kShow, 9999, true}}, {0, 1, 2, 3}},
      {{{kShow, 9999, true}, {kButton, 1, true}, {kButton, 0, true}}, {2, 1, 0}},
      // All below the count: nothing changes, gaps and all.
      {{{kButton, 2, true}, {kButton, 0, true}, {kButton, 1, true}}, {2, 0, 1}},
      {{{kButton, 0, true}, {kButton, 2, true}}, {0, 1}},
      // A stored order 5, 0, 1 becomes 2, 0, 1; a missing index sorts first.
      {{{kButton, 5, true}, {kButton, 0, true}, {kButton, 1, true}}, {2, 0, 1}},
      {{{kButton, 7, true}, {kButton, -1, true}}, {1, 0}},
      // An item another program wrote (no "native_element") is dropped.
      {{{kButton, 0, true}, {kButton, 1, false}, {kButton, 4, true}}, {0, 1}},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto list = MakeList(c.Buttons);
    NormalizeItemIndexes(list);
    EXPECT_EQ(Indexes(list), c.Expected) << "case " << n++;
  }
}

TEST(CaptionButtons, ARuleOfTheTemplateGetsTheShowDisabledAgentLast) {
  mtest::RuleModel model;
  model.Load();
  auto rule = model.AddRule("R");
  auto list = rule->FindObject("triggers/CaptionButtons/agents");
  auto show = list->FindObject("ShowDisabledButtons");
  EXPECT_EQ(show->GetParamInt("item_index", -1), 16);
  EXPECT_EQ(list->FindObject("PasteFromClipboard")->GetParamInt("item_index", -1), 10);
  EXPECT_EQ(list->FindObject("AltMinimize")->GetParamInt("item_index", -1), 0);
}

class CaptionButtonMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    FList = Supports<IUIElement>(MakeList({{kButton, 0, true}, {kButton, 1, true}, {kShow, 2, true}}));
    // Moves renumber through the list's own move.
    Supports<IBOMObjectSlave>(FList)->Initialize(nullptr);
  }
  IUIElementPtr Item(int i) { return Supports<IUIElement>(FList->GetContent()->GetItemAt(i)); }
  IUICommandPtr Run(const char* name, const IUIElementPtr& target, bool update = false) {
    auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", name));
    if (update)
      FList->UpdateCommand(command, target);
    else
      FList->HandleCommand(command, target);
    return command;
  }
  IUIElementPtr FList;
};

TEST_F(CaptionButtonMoves, TheShowDisabledAgentIsNoPartner) {
  EXPECT_EQ(Run("MoveDownListItem", Item(1))->GetResult(), UI_RESULT_HANDLED);
  EXPECT_EQ(Indexes(FList), (std::vector<int>{0, 1, 2}));
  Run("MoveDownListItem", Item(0));
  EXPECT_EQ(Indexes(FList), (std::vector<int>{1, 0, 2}));
  Run("MoveUpListItem", Item(0));
  EXPECT_EQ(Indexes(FList), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(Run("MoveUpListItem", Item(0), true)->GetEnabled());
  EXPECT_TRUE(Run("MoveUpListItem", Item(1), true)->GetEnabled());
}

TEST_F(CaptionButtonMoves, OnlyUserButtonsCanBeDeleted) {
  EXPECT_FALSE(Run("DeleteListItem", Item(0), true)->GetEnabled());
  Item(0)->AddParam("Custom", Variant(""), BOM_PARAM_STORED);
  EXPECT_TRUE(Run("DeleteListItem", Item(0), true)->GetEnabled());
}

TEST(CaptionButtons, UserButtonsTakeTheirTextsFromTheTemplates) {
  mtest::RuleModel model;
  model.Load();
  auto list = model.AddRule("R")->FindObject("triggers/CaptionButtons/agents");
  auto make = [&](const std::string& name, const std::string& action, bool custom) {
    auto agent = CreateBOMObject(kButton, name);
    agent->AddParam("native_element", Variant("-1"), BOM_PARAM_STORED);
    agent->AddParam("action_name", Variant(action), BOM_PARAM_STORED);
    agent->AddParam("item_index", Variant(17), BOM_PARAM_STORED);
    if (custom) agent->AddParam("Custom", Variant(""), BOM_PARAM_STORED);
    return Supports<IUIList>(list)->AddItem(Supports<IUIElement>(agent));
  };
  auto separator = make("Gap", "", true);
  EXPECT_EQ(separator->GetParamStr("DisplayName"), "%CP_Separator_Value%");
  EXPECT_EQ(separator->GetParamStr("Hint"), "%CP_Separator_Caption%");
  EXPECT_EQ(separator->GetParamStr("IconName"), "");
  auto custom = make("Align", "AlignWindow", true);
  EXPECT_EQ(custom->GetParamStr("IconName"), "IconValue_AlignWindow5") << "the skin preview's picture";
  // A predefined button is named after its action, with the skin's picture of it, and takes
  // nothing of a custom button's template.
  auto predefined = make("Plain", "RunMacro", false);
  EXPECT_EQ(predefined->GetParamStr("DisplayName"), "%Action_RunMacro_Caption%");
  EXPECT_EQ(predefined->GetParamStr("IconName"), "IconValue_RunMacro");
  EXPECT_FALSE(predefined->ParamExists("Hint"));
}

// A button the user adds carries the settings of the rule's own button of its action, starting
// from that button's template values and stored with the rule; a stored value comes back after a
// save and a load; a button whose action has no own button (a macro) gets nothing.
TEST(CaptionButtons, UserButtonsCarryTheSettingsOfTheRulesOwnButtonOfTheirAction) {
  mtest::RuleModel model;
  model.Load();
  auto rule = model.AddRule("R");
  auto list = Supports<IUIList>(rule->FindObject("triggers/CaptionButtons/agents"));
  auto make = [&](const std::string& name, const std::string& action) {
    auto agent = CreateBOMObject(kButton, name);
    agent->AddParam("native_element", Variant("-1"), BOM_PARAM_STORED);
    agent->AddParam("action_name", Variant(action), BOM_PARAM_STORED);
    agent->AddParam("item_index", Variant(17), BOM_PARAM_STORED);
    agent->AddParam("Custom", Variant(""), BOM_PARAM_STORED);
    return list->AddItem(Supports<IUIElement>(agent));
  };
  auto fade = make("Fade", "TransparentWindow");
  EXPECT_EQ(fade->GetParamStr("transparency_level"), "25");
  EXPECT_TRUE(fade->IsParamStored("transparency_level"));
  EXPECT_FALSE(fade->ParamExists("level")) << "how the action runs is no setting";
  auto start = make("Start", "ShellExecute");
  for (const char* param : {"filename", "path", "params", "show_command", "verb"})
    EXPECT_TRUE(start->ParamExists(param)) << param;
  auto macro = make("Macro", "RunMacro");
  EXPECT_FALSE(macro->ParamExists("transparency_level"));

  fade->SetParam("transparency_level", Variant(60));
  auto root = Supports<IUIElement>(model.Root());
  mtest::RuleModel::Run(root, root, "SaveSettings", {{"no_center_notify", Variant("-1")}});
  model.Load();
  auto loaded = model.Root()->FindObject("window_rules/R/triggers/CaptionButtons/agents/Fade");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetParamStr("transparency_level"), "60");
  EXPECT_EQ(model.Root()->FindObject("window_rules/R/triggers/CaptionButtons/agents/TransparentWindow")
                ->GetParamStr("transparency_level"),
            "25")
      << "the rule's own button keeps its level";
}

TEST(CaptionButtons, ShiftText) {
  const std::pair<int, const char*> cases[] = {{3, "+3"}, {-2, "-2"}, {0, ""}};
  for (const auto& [shift, text] : cases) EXPECT_EQ(ButtonsShiftText(shift), text) << shift;
  RegisterWindowRuleModelClasses();
  auto trigger = std::dynamic_pointer_cast<TCaptionButtonTrigger>(CreateBOMObject("CAPTIONBUTTONTRIGGER", "T"));
  trigger->SetParam("buttons_shift", Variant(5));
  EXPECT_EQ(trigger->GetDisplayValue(nullptr), "+5");
}

}  // namespace
