// The rules subtree as the programs load it: the templates and the built-in data, new rules and the
// default rule's settings, copying settings, saving with the center's notification, and the
// excluded windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "model/uDefaultWindowRuleConditions.h"
#include "model/uSystemExclusions.h"
#include "model/uTriggers.h"
#include "tests/model/RuleModelFixture.h"

namespace {

using mtest::RuleModel;

int CountItems(const IBOMObjectPtr& list) {
  return list && !list->ContentEmpty() ? list->GetContent()->GetCount() : 0;
}

std::vector<std::string> ItemNames(const IBOMObjectPtr& list) {
  std::vector<std::string> names;
  for (int i = 0; i < CountItems(list); ++i) names.push_back(list->GetContent()->GetItemAt(i)->GetName());
  return names;
}

// Every object of a tree, with its path.
void Walk(const IBOMObjectPtr& object, const std::string& path,
          const std::function<void(const IBOMObjectPtr&, const std::string&)>& visit) {
  visit(object, path);
  for (const auto& list : {object->SubObjectsEmpty() ? nullptr : object->GetSubObjects(),
                           object->ContentEmpty() ? nullptr : object->GetContent()})
    if (list)
      for (int i = 0; i < list->GetCount(); ++i)
        if (auto item = list->GetItemAt(i)) Walk(item, path + "/" + item->GetName(), visit);
}

TEST(RuleModelData, EveryTypeNameOfTheBuiltInDataResolvesOrIsKnownUnregistered) {
  RegisterWindowRuleModelClasses();
  const auto& known = KnownUnregisteredTypeNames();
  std::set<std::string> unregisteredSeen;
  for (const char* file : {"BL_templates.ini", "FactoryExclusions.ini", "SystemExclusions.ini"}) {
    const std::string text = omtest::DataFile(file);
    ASSERT_FALSE(text.empty()) << file;
    for (size_t at = text.find("type=\""); at != std::string::npos; at = text.find("type=\"", at + 1)) {
      const size_t start = at + 6;
      const std::string name = text.substr(start, text.find('"', start) - start);
      if (ClassesRegistry().Find(name)) continue;
      EXPECT_NE(std::find(known.begin(), known.end(), name), known.end()) << file << ": " << name;
      unregisteredSeen.insert(name);
    }
  }
  // The list is kept honest: nothing on it is registered after all.
  for (const auto& name : known) EXPECT_EQ(ClassesRegistry().Find(name), nullptr) << name;
  EXPECT_FALSE(unregisteredSeen.empty());
}

TEST(RuleModelData, TheTemplatesLoadThroughTheRealLoaderIntoRegisteredClasses) {
  RuleModel model;
  model.Load();
  for (const char* name : {"BLPredefinedStructure", "WindowRulePredefinedStructure", "ConditionPredefinedStructure",
                           "DefaultWindowRule", "ActionsPredefinedStructure", "TriggersPredefinedStructure",
                           "CustomCaptionButtonsTemplates"})
    EXPECT_NE(FindTemplate(name), nullptr) << name;
  const auto& names = RuleModelTypeNames();
  Walk(FindTemplate("WindowRulePredefinedStructure"), "", [&](const IBOMObjectPtr& object, const std::string& path) {
    const std::string type = object->GetTypeName();
    const bool framework = type == "object" || type == "readers" || type == "reader";
    EXPECT_TRUE(framework || std::find(names.begin(), names.end(), type) != names.end()) << path << " " << type;
  });
  // Unregistered actions and triggers were skipped; the registered ones are all there.
  auto rule = model.AddRule("New");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(CountItems(rule->FindObject("actions")), 32);
  EXPECT_EQ(rule->FindObject("actions/ChangeWindowStyle"), nullptr);
  EXPECT_EQ(rule->FindObject("triggers/MouseHover"), nullptr);
  EXPECT_EQ(rule->FindObject("triggers/GhostInteraction")->GetTypeName(), "GHOSTINTERACTIONTRIGGER");
  EXPECT_EQ(rule->FindObject("triggers/WindowMenu/agents")->GetTypeName(), "agents");
  EXPECT_EQ(rule->FindObject("triggers/CaptionButtons/agents")->GetTypeName(), "CAPTIONBUTTONAGENTS");
  EXPECT_EQ(CountItems(rule->FindObject("triggers/CaptionButtons/agents")), 17);
  EXPECT_EQ(CountItems(rule->FindObject(ModelPaths::kRuleCriterions)), 3);
  EXPECT_FALSE(rule->FindObject("conditions/DefaultCondition/criterions/WINDOWCAPTIONCRITERION")
                   ->GetParamBool("Enabled", true));
  EXPECT_EQ(model.Rules()->GetParamStr("new_window_rule_prefix"), "Window rule");
}

// The window-creation and frame-click triggers offer an agent for every action they can run, each
// able to run it: a creation agent names the operation it runs (a "concrete" agent without one
// runs nothing), a border or corner agent the hit-test code of its frame part, and every title-bar
// click agent has the mouse option it follows, off until the user picks its click.
TEST(RuleModelData, TheCreationAndFrameClickAgentsCanEachRunTheirAction) {
  // The shipped data, agents of other editions included (the loader skips those).
  const std::string data = omtest::DataFile("BL_templates.ini");
  const auto agentsIn = [&](const std::string& trigger) {
    const size_t from = data.find("<trigger name=\"" + trigger + "\"");
    const size_t to = data.find("</trigger>", from);
    int count = 0;
    for (size_t at = data.find("<agent ", from); at < to; at = data.find("<agent ", at + 1)) ++count;
    return count;
  };
  EXPECT_EQ(agentsIn("CreateMessage"), 28);
  EXPECT_EQ(agentsIn("NCHitTestMessage"), 34);

  RuleModel model;
  model.Load();
  const auto triggers = FindTemplate("TriggersPredefinedStructure");
  ASSERT_TRUE(triggers);
  const auto actions = FindTemplate("ActionsPredefinedStructure");
  const auto created = triggers->FindObject("CreateMessage/agents");
  const auto clicks = triggers->FindObject("NCHitTestMessage/agents");
  ASSERT_TRUE(created && clicks);
  std::set<std::string> names;
  for (const std::string& name : ItemNames(created)) {
    SCOPED_TRACE(name);
    const auto agent = created->FindObject(name);
    EXPECT_TRUE(names.insert(agent->GetParamStr("action_name")).second) << "one agent per action";
    EXPECT_FALSE(agent->GetParamBool("Enabled", true)) << "nothing runs on a new window unasked";
    EXPECT_EQ(agent->GetParamStr("action_kind"), "concrete");
    EXPECT_TRUE(agent->ParamExists("lag_enabled") && agent->ParamExists("lag_interval")) << "a delay to set";
  }
  const std::pair<const char*, const char*> operations[] = {
      {"StayOnTop", "STAYONTOPON"},         {"TransparentWindow", "TRANSPARENTON"},
      {"AltMinimize", "ALTMINIMIZEON"},     {"WindowRollup", "WINDOWROLLUP"},
      {"SendToBottom", "SENDTOBOTTOM"},     {"AlignWindow", "ALIGNWINDOW"},
      {"ResizeWindow", "RESIZEWINDOW"},     {"MoveToMonitor", "MOVETOMONITOR"},
      {"ChangeProgramPriority", "CHANGEPROGRAMPRIORITY"}, {"ChangeWindowIcon", "CHANGEWINDOWICON"},
      {"GhostWindow", "GHOSTON"},           {"PinToDesktop", "PINTODESKTOP"},
      {"MaximizeToDesktop", "MAXIMIZETODESKTOP"}, {"StretchWindow", "STRETCHWINDOW"},
      {"RunMacro", "RUNMACRO"},             {"ShellExecute", "SHELLEXECUTE"},
      {"ComboAction", "COMBOACTION"},
  };
  for (const auto& [name, operation] : operations) {
    const auto agent = created->FindObject(name);
    ASSERT_TRUE(agent) << name;
    EXPECT_EQ(agent->GetParamStr("operation_name"), operation) << name;
  }
  EXPECT_EQ(created->FindObject("TransparentWindow")->GetParamInt("transparency_level", -1), 25);
  for (const char* name : {"MaximizeHorizontally", "SpecialInactiveScrollSpeed"})
    EXPECT_TRUE(created->FindObject(name) && actions->FindObject(name)) << name;

  // Both actions on every sizing border and corner, each at the hit-test code of its part.
  const std::pair<const char*, int> frame[] = {{"LeftBorder", 10},    {"RightBorder", 11},      {"TopBorder", 12},
                                               {"TopLeftCorner", 13}, {"TopRightCorner", 14},   {"BottomBorder", 15},
                                               {"BottomLeftCorner", 16}, {"BottomRightCorner", 17}};
  for (const auto& [part, code] : frame)
    for (const char* action : {"Stretch", "Align"}) {
      const std::string name = std::string(part) + action;
      SCOPED_TRACE(name);
      const auto agent = clicks->FindObject(name);
      ASSERT_TRUE(agent);
      EXPECT_EQ(agent->GetParamInt("hot_spot", -1), code);
    }
  EXPECT_EQ(clicks->FindObject("CloseButtonMinimize")->GetParamInt("hot_spot", -1), 20);
  int titleBar = 0;
  for (const std::string& name : ItemNames(clicks)) {
    const auto agent = clicks->FindObject(name);
    if (agent->GetTypeName() != "WMNCHITTESTMESSAGEAGENT") continue;
    ++titleBar;
    SCOPED_TRACE(name);
    const auto option = FindTemplate("OptionsPredefinedStructure")->FindObject("Mouse/" + name);
    ASSERT_TRUE(option) << "no mouse option to switch the agent on";
    EXPECT_FALSE(option->GetParamBool("Enabled", true));
    EXPECT_EQ(option->GetParamInt("hot_spot", -1), 2);
  }
  EXPECT_EQ(titleBar, 16);
}

TEST(RuleModelData, StoredTypeNamesCreateTheirClasses) {
  RegisterWindowRuleModelClasses();
  auto trigger = CreateBOMObject("GHOSTINTERACTIONTRIGGER", "G");
  for (const char* p : {"hover_lag_enabled", "hover_lag_interval", "leave_lag_enabled", "leave_lag_interval"})
    EXPECT_TRUE(trigger->IsParamStored(p)) << p;
  EXPECT_EQ(CreateBOMObject("MOUSEHOVERTRIGGER", "M"), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<TMessageAgent>(CreateBOMObject("RUNMACROAGENT", "R")), nullptr);
  auto agent = CreateBOMObject("TRANSPARENTWINDOWONINACTIVATEAGENT", "T");
  EXPECT_FALSE(agent->GetParamBool("lag_enabled", true));
  EXPECT_EQ(agent->GetParamInt("lag_interval", 0), 500);
}

class RuleModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& services = ModelServices();
    services.NotifyCenterRulesSaved = [this] {
      // The file is on disk when the center hears of it.
      FFileAtNotice = FModel.Folder.Read("WindowRules.ini");
      ++FNotices;
      return FCenterAnswer;
    };
    services.Log = [this](const std::string& line) { FLog.push_back(line); };
    FModel.Load();
  }
  IUICommandPtr Save(bool noNotify) {
    auto root = Supports<IUIElement>(FModel.Root());
    if (noNotify) return RuleModel::Run(root, root, "SaveSettings", {{"no_center_notify", Variant("-1")}});
    return RuleModel::Run(root, root, "SaveSettings");
  }

  RuleModel FModel;
  int FNotices = 0;
  std::string FFileAtNotice;
  TCenterNotifyResult FCenterAnswer = TCenterNotifyResult::Sent;
  std::vector<std::string> FLog;
};

TEST_F(RuleModelTest, SavingTellsTheCenterOnceAfterTheFileIsWritten) {
  FModel.AddRule("Notepad");
  auto command = Save(false);
  EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
  EXPECT_EQ(FNotices, 1);
  EXPECT_NE(FFileAtNotice.find("Notepad"), std::string::npos);
  EXPECT_FALSE(command->ParamExists("reload_flags"));

  // The caller that saves several documents tells the center itself.
  FModel.AddRule("Second");
  command = Save(true);
  EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
  EXPECT_EQ(FNotices, 1);
  EXPECT_TRUE(command->ParamExists("reload_flags"));
  EXPECT_NE(FModel.Folder.Read("WindowRules.ini").find("Second"), std::string::npos);

  // A send that fails is logged, not lost in silence.
  FCenterAnswer = TCenterNotifyResult::Failed;
  Save(false);
  EXPECT_EQ(FNotices, 2);
  ASSERT_FALSE(FLog.empty());
  EXPECT_NE(FLog.back().find("SaveSettings"), std::string::npos);
}

TEST_F(RuleModelTest, ASaveThatCannotWriteIsNotReportedAsDone) {
  std::filesystem::create_directory(FModel.Folder.Path() / "WindowRules.ini");  // a folder in the way
  auto command = Save(false);
  EXPECT_EQ(command->GetResult(), UI_RESULT_CANCELLED);
  EXPECT_EQ(FNotices, 0);
}

TEST_F(RuleModelTest, ANewRuleCarriesTheDefaultRulesCurrentSettings) {
  auto defaults = FModel.DefaultRule();
  defaults->FindObject("actions/StayOnTop")->SetParam("prevent_side_change", Variant(true));
  // An agent the user added to the default rule's buttons.
  auto buttons = defaults->FindObject("triggers/CaptionButtons/agents");
  auto custom = CreateBOMObject("CAPTIONBUTTONAGENT", "MyButton");
  custom->AddParam("native_element", Variant("-1"), BOM_PARAM_STORED);
  custom->AddParam("Custom", Variant(""), BOM_PARAM_STORED);
  custom->AddParam("item_index", Variant(17), BOM_PARAM_STORED);
  Supports<IUIList>(buttons)->AddItem(Supports<IUIElement>(custom));

  auto rule = FModel.AddRule("Fresh");
  ASSERT_NE(rule, nullptr);
  EXPECT_TRUE(rule->FindObject("actions/StayOnTop")->GetParamBool("prevent_side_change", false));
  EXPECT_NE(rule->FindObject("triggers/CaptionButtons/agents/MyButton"), nullptr);
  // Its own conditions stay: a rule has one condition, the default rule the excluded windows.
  EXPECT_EQ(ItemNames(rule->FindObject("conditions")), std::vector<std::string>{"DefaultCondition"});
}

TEST_F(RuleModelTest, DefaultRuleChangesReachRulesThatStillHadTheOldValue) {
  auto same = FModel.AddRule("Same");
  auto other = FModel.AddRule("Other");
  other->FindObject("actions/AltMinimize")->SetParam("tray_icon_mode", Variant("nothing"));
  auto action = FModel.DefaultRule()->FindObject("actions/AltMinimize");
  action->SetParam("tray_icon_mode", Variant("permanent"));
  EXPECT_EQ(same->FindObject("actions/AltMinimize")->GetParamStr("tray_icon_mode"), "permanent");
  EXPECT_EQ(other->FindObject("actions/AltMinimize")->GetParamStr("tray_icon_mode"), "nothing")
      << "a rule whose value differed keeps it";
  // A param that is not stored goes nowhere.
  action->AddParam("Scratch", Variant("a"), 0);
  same->FindObject("actions/AltMinimize")->AddParam("Scratch", Variant("a"), 0);
  action->SetParam("Scratch", Variant("b"));
  EXPECT_EQ(same->FindObject("actions/AltMinimize")->GetParamStr("Scratch"), "a");
}

TEST_F(RuleModelTest, CopyingSettingsSyncsListsByName) {
  auto source = FModel.AddRule("Source");
  auto target = FModel.AddRule("Target");
  auto sourceAgents = source->FindObject("triggers/WindowMenu/agents");
  auto targetAgents = target->FindObject("triggers/WindowMenu/agents");
  Supports<IUIList>(sourceAgents)->DeleteItem(Supports<IUIElement>(sourceAgents->FindObject("GhostWindow")));
  sourceAgents->FindObject("StayOnTop")->SetParam("Enabled", Variant(false));
  auto extra = CreateBOMObject("WINDOWMENUAGENT", "Extra");
  extra->AddParam("native_element", Variant("-1"), BOM_PARAM_STORED);
  Supports<IUIList>(sourceAgents)->AddItem(Supports<IUIElement>(extra));
  const auto keptIdentity = targetAgents->FindObject("StayOnTop");
  target->FindObject(ModelPaths::kRuleCriterions)->FindObject("WINDOWCLASSNAMECRITERION")
      ->SetParam("criterion_text", Variant("Mine"));

  // The list enables the command; the rule carries it out.
  auto command = RuleModel::Run(target, target, "CopyRuleSettings", {{"SourceRuleName", Variant("Source")}});
  EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
  EXPECT_EQ(targetAgents->FindObject("GhostWindow"), nullptr);
  EXPECT_NE(targetAgents->FindObject("Extra"), nullptr);
  EXPECT_EQ(targetAgents->FindObject("StayOnTop"), keptIdentity);
  EXPECT_FALSE(keptIdentity->GetParamBool("Enabled", true));
  EXPECT_EQ(target->FindObject(ModelPaths::kRuleCriterions)->FindObject("WINDOWCLASSNAMECRITERION")
                ->GetParamStr("criterion_text"),
            "Mine");
  // A name that names no rule, or the target itself, copies nothing.
  EXPECT_EQ(RuleModel::Run(target, target, "CopyRuleSettings", {{"SourceRuleName", Variant("None")}})
                ->GetResult(),
            UI_RESULT_NOT_HANDLED);
  // The default rule takes its source from the rule list.
  auto defaults = FModel.DefaultRule();
  RuleModel::Run(defaults, defaults, "CopyRuleSettings", {{"SourceRuleName", Variant("Source")}});
  EXPECT_EQ(defaults->FindObject("triggers/WindowMenu/agents/GhostWindow"), nullptr);
}

TEST_F(RuleModelTest, CopyRuleSettingsNeedsASecondRule) {
  auto only = FModel.AddRule("Only");
  auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "CopyRuleSettings"));
  FModel.Rules()->UpdateCommand(command, only);
  EXPECT_FALSE(command->GetEnabled());
  FModel.AddRule("Another");
  command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "CopyRuleSettings"));
  FModel.Rules()->UpdateCommand(command, only);
  EXPECT_TRUE(command->GetEnabled());
}

TEST_F(RuleModelTest, WindowCommandsWithoutAUserInterfaceAreRefused) {
  auto rule = FModel.AddRule("Rule");
  EXPECT_EQ(RuleModel::Run(rule, rule, "EditListItem")->GetResult(), UI_RESULT_CANCELLED);
  auto command = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "AddListItem"));
  command->AddParam("AutoOpenWindow", Variant(""), 0);
  FModel.Rules()->HandleCommand(command, FModel.Rules());
  EXPECT_EQ(command->GetResult(), UI_RESULT_CANCELLED);
  EXPECT_EQ(CountItems(FModel.Rules()), 1);
}

TEST_F(RuleModelTest, AFreshConfigurationExcludesTheFactoryWindows) {
  auto excluded = FModel.Root()->FindObject("DefaultWindowRule/conditions");
  EXPECT_EQ(CountItems(excluded), 16);
  EXPECT_TRUE(excluded->IsInitialized());
  auto conditions = std::dynamic_pointer_cast<TConditions>(excluded);
  TModelWindowInfo unnamed;
  unnamed.WindowClass = "Anything";
  unnamed.FileName = "C:\\app.exe";
  EXPECT_TRUE(conditions->AnyMatches(unnamed)) << "an empty caption is excluded";
  unnamed.WindowCaption = "Named";
  EXPECT_FALSE(conditions->AnyMatches(unnamed));
  unnamed.WindowClass = "#32768";
  EXPECT_TRUE(conditions->AnyMatches(unnamed));
  // The list refuses "AddRule"; new exclusions get their own base name.
  auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "AddRule"));
  Supports<IUIElement>(excluded)->UpdateCommand(command, Supports<IUIElement>(excluded));
  EXPECT_FALSE(command->GetEnabled());
  auto added = RunAddListItemCommand(nullptr, Supports<IUIElement>(excluded), false);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetName(), "Excluded window 1");
}

TEST_F(RuleModelTest, ADeletedFactoryExclusionStaysDeletedAfterSaveAndReload) {
  auto excluded = Supports<IUIElement>(FModel.Root()->FindObject("DefaultWindowRule/conditions"));
  Supports<IUIList>(excluded)->DeleteItem(Supports<IUIElement>(excluded->FindObject("Popup Menu")));
  Save(true);
  FModel.Load();
  excluded = Supports<IUIElement>(FModel.Root()->FindObject("DefaultWindowRule/conditions"));
  EXPECT_EQ(CountItems(excluded), 15);
  EXPECT_EQ(excluded->FindObject("Popup Menu"), nullptr);
}

TEST_F(RuleModelTest, ACustomButtonSurvivesSaveAndReload) {
  auto rule = FModel.AddRule("Buttons");
  auto agents = Supports<IUIElement>(rule->FindObject("triggers/CaptionButtons/agents"));
  auto command = RuleModel::Run(agents, agents, "CreateNewElement",
                                {{"TemplatePath", Variant("CustomCaptionButtonsTemplates")},
                                 {"TemplateName", Variant("TransparentWindow")},
                                 {"CreatedElementType", Variant("CAPTIONBUTTONAGENT")}});
  ASSERT_EQ(command->GetResult(), UI_RESULT_HANDLED);
  const std::string name = agents->GetContent()->GetItemAt(CountItems(agents) - 1)->GetName();
  agents->FindObject(name)->AddParam("transparency_level", Variant(40), BOM_PARAM_STORED);
  Save(true);
  FModel.Load();
  auto button = FModel.Root()->FindObject("window_rules/Buttons/triggers/CaptionButtons/agents/" + name);
  ASSERT_NE(button, nullptr) << FModel.Folder.Read("WindowRules.ini");
  EXPECT_TRUE(button->ParamExists("Custom"));
  EXPECT_EQ(button->GetParamInt("transparency_level", 0), 40);
  // Its texts come from its template once it is initialized.
  EXPECT_EQ(button->GetParamStr("DisplayName"), "%Action_TransparentWindow_Caption%");
}

TEST_F(RuleModelTest, AnExcludedListWithoutTheMarkIsReportedAndLeftInactive) {
  std::string reported;
  ModelServices().ReportInvalidRulesFile = [&](const std::string& text) { reported = text; };
  FModel.Load(R"(<App><Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
    <BL><DefaultWindowRule><conditions type="DEFAULTWINDOWRULECONDITIONS"/></DefaultWindowRule></BL></App>)");
  // Without the template's help: a list whose mark another program dropped.
  auto conditions = CreateBOMObject("DEFAULTWINDOWRULECONDITIONS", "conditions");
  Supports<IBOMObjectSlave>(conditions)->Initialize(nullptr);
  EXPECT_FALSE(conditions->IsInitialized());
  EXPECT_EQ(reported, kInvalidRulesFileText);
  EXPECT_TRUE(FModel.Root()->IsInitialized()) << "the rest of the model loads";
}

TEST_F(RuleModelTest, SystemExclusionsLoadFromTheBuiltInDataAndAreNeverWritten) {
  FModel.Load(R"(<App><Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
    <BL template="BLPredefinedStructure" ownstorage="\file=WindowRules.ini">
      <SystemExclusions type="SYSTEMEXCLUSIONS" partial_load="\file=res:iniresource/SystemExclusions.ini"/>
    </BL></App>)");
  auto list = FModel.Root()->FindObject("SystemExclusions/conditions");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(CountItems(list), 40);
  EXPECT_EQ(list->GetContent()->GetItemAt(0)->GetName(), "System Exclusion - Adobe Photoshop Tab Group");
  FModel.AddRule("Any");
  Save(true);
  const std::string saved = FModel.Folder.Read("WindowRules.ini");
  EXPECT_NE(saved.find("Any"), std::string::npos);
  EXPECT_EQ(saved.find("System Exclusion"), std::string::npos);
  EXPECT_EQ(saved.find("SYSTEMEXCLUSIONS"), std::string::npos);
}

TEST(PrepareConfigurationFolder, CopiesOnlyMissingFiles) {
  omtest::TempFolder program, config;
  program.Write("WindowRules.ini", "program rules");
  program.Write("Options.ini", "program options");
  config.Write("WindowRules.ini", "user rules");
  PrepareConfigurationFolder(program.Path().string(), config.Path().string());
  EXPECT_EQ(config.Read("WindowRules.ini"), "user rules");
  EXPECT_EQ(config.Read("Options.ini"), "program options");
  // The same folder: nothing to do, nothing touched.
  PrepareConfigurationFolder(program.Path().string(), program.Path().string());
  EXPECT_EQ(program.Read("WindowRules.ini"), "program rules");
}

}  // namespace
