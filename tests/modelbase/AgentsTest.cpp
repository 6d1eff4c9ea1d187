#include "modelbase/uAgents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/XMLStorage.h"
#include "tests/objectmodel/ModelStandIns.h"
#include "tests/objectmodel/ModelTestElements.h"

namespace {

using omtest::TStandIn;
using omtest::TTestAction;
using omtest::TTestRoot;

// An agent list whose items are plain agents, as the lists of caption buttons and combo actions
// name their own item type.
class TTestAgents : public TAgents {
 public:
  TTestAgents() { FContentType = "agent"; }
};

// The process's template library (the first one created is the one templates are found in).
void CreateTemplates() {
  static IBOMObjectPtr library;
  if (library) return;
  library = CreateBOMObject("Templates", "Templates");
  LoadObjectFromString(library, R"(<Templates><content>
      <object name="AgentTemplates"><content>
        <object name="Macro" CreatedElementType="agent" action_name="RunMacro" Caption="Macro"/>
        <object name="Plain" action_name="StayOnTop"/>
      </content></object>
      <object name="ActionsPredefinedStructure"><content><object name="QuickSettings"/></content></object>
    </content></Templates>)");
}

class AgentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    omtest::RegisterModelStandIns();
    CreateTemplates();
    FRoot = std::make_shared<TTestRoot>();
    FRoot->SetName("root");
    FRule = std::make_shared<TStandIn>("WINDOWRULE", "window_rule", "object");
    FRule->SetName("rule");
    FRoot->AddContentItem(FRule);
    auto actions = std::make_shared<TStandIn>("actions", "actions", "action");
    actions->SetName("actions");
    FRule->GetSubObjects()->Add(actions);
    FAction = std::make_shared<TTestAction>();
    FAction->SetName("StayOnTop");
    actions->AddContentItem(FAction);
    FList = std::make_shared<TTestAgents>();
    FList->SetName("agents");
    FRule->GetSubObjects()->Add(FList);
    for (int i = 0; i < 3; ++i) FAgents.push_back(AddAgent(FList, "a" + std::to_string(i), i));
    FSource = std::make_shared<TStandIn>("object", "object", "agent");
    FSource->SetName("source");
    FRule->GetSubObjects()->Add(FSource);
    AddAgent(FSource, "s1", 7);
    AddAgent(FSource, "s2", 8);
  }

  static std::shared_ptr<TAgent> AddAgent(const std::shared_ptr<TBOMObject>& list, const std::string& name,
                                          int index) {
    auto agent = std::make_shared<TAgent>();
    agent->SetName(name);
    if (index != -1) agent->AddParam("item_index", Variant(index), BOM_PARAM_STORED);
    agent->AddParam("action_name", Variant(std::string("StayOnTop")), BOM_PARAM_STORED);
    list->AddContentItem(agent);
    return agent;
  }

  void Start() { FRoot->Initialize(nullptr); }

  IUICommandPtr Command(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& params = {}) {
    auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", name));
    for (const auto& [key, value] : params) command->AddParam(key, Variant(value), 0);
    return command;
  }
  int Run(const std::string& name, const IUIElementPtr& target,
          const std::vector<std::pair<std::string, std::string>>& params = {}) {
    auto command = Command(name, params);
    FList->HandleCommand(command, target);
    return command->GetResult();
  }
  std::string Indexes() {
    std::string text;
    for (int i = 0; i < FList->GetItemCount(); ++i) {
      auto item = FList->TUIElement::GetItem(Variant(i));
      text += item->GetName() + "=" + item->GetParamStr("item_index", "none") + " ";
    }
    return text;
  }

  std::shared_ptr<TTestRoot> FRoot;
  std::shared_ptr<TStandIn> FRule;
  std::shared_ptr<TTestAction> FAction;
  std::shared_ptr<TTestAgents> FList;
  std::shared_ptr<TStandIn> FSource;
  std::vector<std::shared_ptr<TAgent>> FAgents;
};

TEST_F(AgentsTest, DeletingClosesTheGapInThePositions) {
  Start();
  EXPECT_EQ(Run("DeleteListItem", FAgents[1]), UI_RESULT_HANDLED);
  EXPECT_EQ(Indexes(), "a0=0 a2=1 ");
  ASSERT_FALSE(FRoot->Engine->Steps.empty());
  EXPECT_EQ(FRoot->Engine->Steps.back(), "delete agents a1 next a2");

  auto unplaced = AddAgent(FList, "loose", -1);
  EXPECT_EQ(Run("DeleteListItem", unplaced), UI_RESULT_NOT_HANDLED);
  EXPECT_EQ(FList->GetItemCount(), 3);
}

TEST_F(AgentsTest, MovingRenumbersWithoutReordering) {
  Start();
  EXPECT_EQ(Run("MoveDownListItem", FAgents[0]), UI_RESULT_HANDLED);
  EXPECT_EQ(Indexes(), "a0=1 a1=0 a2=2 ");
  EXPECT_EQ(Run("MoveUpListItem", FAgents[0]), UI_RESULT_HANDLED);
  EXPECT_EQ(Indexes(), "a0=0 a1=1 a2=2 ");
  // The last agent has no partner below it.
  EXPECT_EQ(Run("MoveDownListItem", FAgents[2]), UI_RESULT_HANDLED);
  EXPECT_EQ(Indexes(), "a0=0 a1=1 a2=2 ");

  // Gaps in the positions are stepped over.
  FAgents[1]->SetParam("item_index", Variant(2));
  FAgents[2]->SetParam("item_index", Variant(5));
  EXPECT_EQ(Run("MoveUpListItem", FAgents[2]), UI_RESULT_HANDLED);
  EXPECT_EQ(Indexes(), "a0=0 a1=3 a2=2 ");
}

TEST_F(AgentsTest, MoveCommandsAreEnabledByPosition) {
  Start();
  auto loose = AddAgent(FList, "loose", -1);
  loose->DeleteParam("item_index");
  const struct {
    const char* Command;
    int Agent;  // -1: the agent without a position
    bool Enabled;
  } cases[] = {
      {"MoveUpListItem", 0, false},  {"MoveUpListItem", 1, true},   {"MoveUpListItem", -1, false},
      {"MoveDownListItem", 0, true}, {"MoveDownListItem", 2, true}, {"MoveDownListItem", -1, false},
  };
  for (const auto& c : cases) {
    auto command = Command(c.Command);
    FList->UpdateCommand(command, c.Agent < 0 ? IUIElementPtr(loose) : IUIElementPtr(FAgents[c.Agent]));
    EXPECT_EQ(command->GetEnabled(), c.Enabled) << c.Command << " " << c.Agent;
    EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
  }
  // With four items the third is not the last.
  auto command = Command("MoveDownListItem");
  loose->AddParam("item_index", Variant(3), BOM_PARAM_STORED);
  FList->UpdateCommand(command, loose);
  EXPECT_FALSE(command->GetEnabled());
}

TEST_F(AgentsTest, CopyFromOptionsItemKeepsTheAgentsWhenTheSourceIsMissing) {
  Start();
  EXPECT_EQ(Run("CopyFromOptionsItem", FAgents[0], {{"ParamValue", "../nothing"}}), UI_RESULT_CANCELLED);
  EXPECT_EQ(Indexes(), "a0=0 a1=1 a2=2 ");
  EXPECT_EQ(Run("CopyFromOptionsItem", FAgents[0]), UI_RESULT_CANCELLED) << "no path at all";
  EXPECT_EQ(FList->GetItemCount(), 3);

  EXPECT_EQ(Run("CopyFromOptionsItem", FAgents[0], {{"ParamValue", "../source"}}), UI_RESULT_HANDLED);
  EXPECT_EQ(Indexes(), "s1=0 s2=1 ");
  EXPECT_NE(FList->TUIElement::GetItem(Variant(0)).get(), FSource->GetContent()->GetItemAt(0).get())
      << "the list holds copies";
  EXPECT_EQ(FSource->GetContent()->GetCount(), 2);

  // A list copied onto itself keeps its agents.
  EXPECT_EQ(Run("CopyFromOptionsItem", FList, {{"ParamValue", "."}}), UI_RESULT_HANDLED);
  EXPECT_EQ(Indexes(), "s1=0 s2=1 ");
}

// The steps of a combination are ranked by "item_index" (a move exchanges ranks, not entries):
// the copies come in that order, numbered afresh.
TEST_F(AgentsTest, CopyFromOptionsItemCopiesInRankOrder) {
  Start();
  FSource->GetContent()->GetItemAt(0)->SetParam("item_index", Variant(9));
  EXPECT_EQ(Run("CopyFromOptionsItem", FAgents[0], {{"ParamValue", "../source"}}), UI_RESULT_HANDLED);
  EXPECT_EQ(Indexes(), "s2=0 s1=1 ");
}

TEST_F(AgentsTest, NewAgentsComeFromTemplates) {
  Start();
  EXPECT_EQ(Run("CreateNewElement", FList, {{"TemplatePath", "AgentTemplates"}, {"TemplateName", "Macro"}}),
            UI_RESULT_HANDLED);
  ASSERT_EQ(FList->GetItemCount(), 4);
  auto created = FList->TUIElement::GetItem(Variant(3));
  EXPECT_EQ(created->GetTypeName(), "agent");
  EXPECT_EQ(created->GetName().size(), 36u) << "a random identifier names it";
  EXPECT_TRUE(created->ParamExists("Custom"));
  EXPECT_EQ(created->GetParamInt("item_index", -1), 3);
  EXPECT_EQ(created->GetParamStr("action_name"), "RunMacro");
  EXPECT_EQ(FRoot->Engine->Steps.back(), "add agents " + created->GetName());

  // The command's type stands in for a template without one.
  EXPECT_EQ(
      Run("CreateNewElement", FList,
          {{"TemplatePath", "AgentTemplates"}, {"TemplateName", "Plain"}, {"CreatedElementType", "agent"}}),
      UI_RESULT_HANDLED);
  EXPECT_EQ(FList->GetItemCount(), 5);

  for (const auto& params : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"TemplatePath", "NoTemplates"}, {"TemplateName", "Macro"}},
           {{"TemplatePath", "AgentTemplates"}, {"TemplateName", "NoSuchItem"}},
           {{"TemplatePath", "AgentTemplates"},
            {"TemplateName", "Plain"},
            {"CreatedElementType", "nosuchtype"}}})
    EXPECT_EQ(Run("CreateNewElement", FList, params), UI_RESULT_CANCELLED);
  EXPECT_EQ(FList->GetItemCount(), 5);
}

TEST_F(AgentsTest, ActionsAreFoundInTheRuleOrTheTemplate) {
  Start();
  EXPECT_EQ(FindAgentAction(FAgents[0]), FAction);
  auto outside = std::make_shared<TAgent>();
  outside->AddParam("action_name", Variant(std::string("QuickSettings")), 1);
  const IBOMObjectPtr predefined = FindAgentAction(outside);
  ASSERT_NE(predefined, nullptr);
  EXPECT_EQ(predefined->GetName(), "QuickSettings");
  for (const char* name : {"", "-undefined-", "NoSuchAction"}) {
    outside->SetParam("action_name", Variant(std::string(name)));
    EXPECT_EQ(FindAgentAction(outside), nullptr) << name;
  }
  outside->DeleteParam("action_name");
  EXPECT_EQ(FindAgentAction(outside), nullptr);
}

TEST_F(AgentsTest, ActionMayRewriteButNotRefuseAVerifiedChange) {
  auto agent = FAgents[0];
  agent->AddParam("VerifiableParams", Variant(std::string(";level;")), 0);
  agent->AddParam("level", Variant(std::string("1")), BOM_PARAM_STORED);
  agent->AddParam("other", Variant(std::string("1")), BOM_PARAM_STORED);
  Start();
  FAction->Answers["VerifyParamChange"] = [](const IUICommandPtr& command) {
    if (command->GetParamStr("NewValue") == "999") command->SetParam("NewValue", Variant(std::string("100")));
    command->SetResult(UI_RESULT_HANDLED);
  };
  agent->SetParam("level", Variant(std::string("999")));
  EXPECT_EQ(agent->GetParamStr("level"), "100");
  ASSERT_EQ(FAction->Commands.size(), 1u);
  EXPECT_EQ(FAction->Commands[0].Params["ParamName"], "level");
  EXPECT_EQ(FAction->Commands[0].Params["OldValue"], "1");
  EXPECT_EQ(FAction->Commands[0].Params["NewValue"], "999");

  agent->SetParam("level", Variant(std::string("50")));
  EXPECT_EQ(agent->GetParamStr("level"), "50");
  agent->SetParam("other", Variant(std::string("999")));
  EXPECT_EQ(agent->GetParamStr("other"), "999");
  EXPECT_EQ(FAction->Commands.size(), 2u) << "only listed parameters are verified";

  FAction->Answers.erase("VerifyParamChange");
  agent->SetParam("level", Variant(std::string("999")));
  EXPECT_EQ(agent->GetParamStr("level"), "999") << "an action that does not answer leaves the value";
}

TEST_F(AgentsTest, DisplayAndSearchTexts) {
  Start();
  EXPECT_EQ(FAgents[0]->GetDisplayValue(FAgents[0]), "");
  FAction->Answers["uigetagentdisplayvalue"] = [](const IUICommandPtr& command) {
    command->SetParam("AgentDisplayValue", Variant(std::string("Always")));
    command->SetResult(UI_RESULT_HANDLED);
  };
  EXPECT_EQ(FAgents[0]->GetDisplayValue(FAgents[0]), "Always");

  // Without a name of its own (a window-menu entry) an agent goes by its action's language text.
  EXPECT_EQ(FList->GetSearchableItemText(FAgents[1]), "%Action_StayOnTop_Caption%");
  FAgents[1]->AddParam("DisplayName", Variant(std::string("Stay on top")), 0);
  EXPECT_EQ(FList->GetSearchableItemText(FAgents[1]), "Stay on top");
  FAgents[1]->AddParam("DisplayValue", Variant(std::string("Always")), 0);
  EXPECT_EQ(FList->GetSearchableItemText(FAgents[1]), "Stay on top: Always");

  EXPECT_TRUE(FList->IsSiblingItem(FAgents[0], FAgents[1]));
  EXPECT_FALSE(FList->IsSiblingItem(FAgents[0], FAgents[0]));
  EXPECT_FALSE(FList->IsSiblingItem(FAgents[0], Supports<IUIElement>(FSource->GetContent()->GetItemAt(0))));
  EXPECT_EQ(FList->GetNewItemBaseName().size(), 36u);
  EXPECT_NE(FList->GetNewItemBaseName(), FList->GetNewItemBaseName());
}

TEST_F(AgentsTest, AgentsMeetTheirActionWhenInitializedAndWhenFollowedParametersChange) {
  Start();
  auto command = Command("AfterInit");
  FList->HandleCommand(command, FAgents[0]);
  ASSERT_EQ(FAction->Commands.size(), 1u);
  EXPECT_EQ(FAction->Commands[0].Name, "OnAgentInitialized");
  EXPECT_EQ(FAction->Commands[0].Target, "a0");
  EXPECT_TRUE(FAction->Commands[0].EngineSuspended) << "undo recording is suspended meanwhile";
  EXPECT_FALSE(FRoot->Engine->IsSuspended());

  FAction->AddParam("prevent_side_change", Variant(false), BOM_PARAM_STORED);
  FAgents[0]->SubscribeToParam(FAction, "prevent_side_change");
  ASSERT_EQ(FAction->Commands.size(), 2u);
  EXPECT_EQ(FAction->Commands[1].Name, "OnSubscribedParamChanged");
  EXPECT_EQ(FAction->Commands[1].Target, "a0");
  EXPECT_EQ(FAction->Commands[1].Params["SourceObject"], "StayOnTop");
  EXPECT_EQ(FAction->Commands[1].Params["ParamName"], "prevent_side_change");
  EXPECT_EQ(FAction->Commands[1].Params["NewValue"], "0");
  FAction->SetParam("prevent_side_change", Variant(true));
  ASSERT_EQ(FAction->Commands.size(), 3u);
  EXPECT_EQ(FAction->Commands[2].Params["NewValue"], "-1");
  EXPECT_EQ(FAction->Commands[2].Params["OldValue"], "0");
}

}  // namespace
