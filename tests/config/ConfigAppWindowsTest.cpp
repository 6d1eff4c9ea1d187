// The application object over the shipped description (config.ini, UI.ini, the rule templates)
// with stand-in forms: the center's answer 2 opens the settings of one window with a new rule
// made from it, handle 0 opens the default rule, and "AppSave" writes the rules and tells the
// center once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_ButtonControls.h"
#include "config/controls/BOM_UI_DisplayControls.h"
#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/BOM_UI_FindWindow.h"
#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/BOM_UI_NavBar.h"
#include "config/controls/BOM_UI_NavControls.h"
#include "config/controls/BOM_UI_Tables.h"
#include "config/controls/BOM_UI_ToolBar.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_MultiLanguages.h"
#include "uicore/BOM_UI_UndoRedo.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_ProgramCommands.h"
#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_Window.h"
#include "config/uimodel/BOM_UI_Transaction.h"
#include "model/uModelLoadClasses.h"
#include "model/uModelServices.h"
#include "model/uOptions.h"
#include "model/uRegistryOptions.h"
#include "model/uWindowRules.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMTemplates.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "tests/config/ConfigAppFixture.h"

namespace {

using uitest::TFakeForm;

class ConfigAppWindows : public ::testing::Test {
 protected:
  omtest::PackedData Data;
  omtest::TempFolder Folder;
  std::vector<TCenterCommandToSend> Sent;
  int Requests = 0;
  int RulesNotices = 0;
  configtest::TConfigAppSeams Seams{Folder, Services()};
  std::shared_ptr<TCBApp> App;

  TCBAppServices Services() {
    TCBAppServices services;
    services.SendCenterCommand = [this](int32_t code, const std::string& data) {
      Sent.push_back({code, data});
    };
    services.RequestCenterCommand = [this](TCBApp&) { ++Requests; };
    return services;
  }
  void SetUp() override {
    ModelServices().NotifyCenterRulesSaved = [this] {
      ++RulesNotices;
      return TCenterNotifyResult::Sent;
    };
    App = configtest::StartConfigApp();
    ASSERT_TRUE(App);
    ASSERT_TRUE(App->IsInitialized());
  }
  void TearDown() override { configtest::StopConfigApp(App); }

  static std::string Answer(int32_t command, int32_t handle) {
    const std::string window =
        PackMessageFields({handle, std::string_view("C:\\Tools\\NOTEPAD.EXE"), std::string_view("Notepad"),
                           std::string_view("notes/today")});
    return PackMessageFields({command, std::string_view(window), std::string_view("")});
  }
  static std::string CriterionText(const IBOMObjectPtr& rule, const std::string& type) {
    auto criterions = rule ? rule->FindObject("conditions/DefaultCondition/criterions") : nullptr;
    auto criterion = criterions ? criterions->FindObject(type) : nullptr;
    return criterion ? criterion->GetParamStr("criterion_text") : std::string("<none>");
  }
};

TEST_F(ConfigAppWindows, TheShippedDescriptionBuildsTheApplicationTree) {
  EXPECT_EQ(App->GetParamStr("Version"), "8.15.3");
  EXPECT_EQ(App->GetParamStr("Abbrev"), "zql");
  for (const char* path : {"ML", "Templates", "Options", "BL", "BL/window_rules", "BL/DefaultWindowRule", "UI"})
    EXPECT_TRUE(App->FindObject(path)) << path;
  EXPECT_TRUE(App->GetUI());
  EXPECT_EQ(App->GetUI()->GetParamStr("MainWindowName"), "main_wnd");
}

TEST_F(ConfigAppWindows, AnswerTwoOpensANewRuleMadeFromTheWindow) {
  App->OnCenterAnswer(12, Answer(kCenterCommandBringToFront | kPendingBestRule, 0x1234));
  // A "/" in the caption does not make a nested rule name.
  auto window = App->GetUI()->FindWindow("single_settings_window_notes\\today");
  ASSERT_TRUE(window);
  auto* form = dynamic_cast<TFakeForm*>(window->Form());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->Fronts, 1) << "bit 0x08000000 brings the window forward";
  auto copy = window->GetEditedElement();
  auto rule = copy->FindObject("BL/window_rules/notes\\today");
  ASSERT_TRUE(rule) << "the new rule lives in the window's copy";
  EXPECT_FALSE(App->FindObject("BL/window_rules/notes\\today")) << "and not yet in the model";
  EXPECT_EQ(CriterionText(rule, "WINDOWCLASSNAMECRITERION"), "Notepad");
  EXPECT_EQ(CriterionText(rule, "WINDOWCAPTIONCRITERION"), "notes/today");
  EXPECT_EQ(CriterionText(rule, "WINDOWFILENAMECRITERION"), "C:\\Tools\\NOTEPAD.EXE");
  auto converter = window->FindObject("window_oneof/main_panel/readers/UIElement/converter");
  ASSERT_TRUE(converter);
  EXPECT_EQ(converter->GetParamStr("UIElementName"), "/BL/window_rules/notes\\today");

  // Saving: the window commits, "AppSave" writes WindowRules.ini and sends command 2 once.
  window->Apply();
  ASSERT_TRUE(App->FindObject("BL/window_rules/notes\\today"));
  auto save = std::dynamic_pointer_cast<IUICommand>(CreateBOMObject("bomuicommand", "AppSave"));
  App->HandleCommand(save, App->SelfElement());
  EXPECT_EQ(Sent, (std::vector<TCenterCommandToSend>{{2, ""}}));
  EXPECT_EQ(RulesNotices, 0) << "the rules model leaves telling the center to the application";
  EXPECT_NE(Folder.Read("WindowRules.ini").find("Notepad"), std::string::npos);
}

// "Modify applied settings" of a window that a rule of the list got: that rule's settings open, and
// no rule is added. The rule is found as the hook libraries matched it: its file-name criterion is
// on without a pattern (as a new rule's is), which the published rule leaves out.
TEST_F(ConfigAppWindows, AnswerTwoOpensTheRuleThatMatchesTheWindow) {
  auto rules = Supports<IUIList>(App->FindObject("BL/window_rules"));
  auto rulesElement = Supports<IUIElement>(rules);
  ASSERT_TRUE(rules && rulesElement);
  CreateAndRunCommand(rulesElement, rulesElement, "AddListItem", "bomuicommand");
  ASSERT_EQ(rules->GetItemCount(), 1);
  const IUIElementPtr rule = rules->GetItem(Variant(0));
  auto criterion = rule->FindObject("conditions/DefaultCondition/criterions/WINDOWCLASSNAMECRITERION");
  ASSERT_TRUE(criterion);
  criterion->SetParam("criterion_text", Variant(std::string("Notepad")));
  criterion->SetParam("Enabled", Variant(true));
  auto file = rule->FindObject("conditions/DefaultCondition/criterions/WINDOWFILENAMECRITERION");
  ASSERT_TRUE(file && file->GetParamBool("Enabled", false) && file->GetParamStr("criterion_text").empty());
  const std::string name = rule->GetName();

  App->OnCenterAnswer(12, Answer(kCenterCommandBringToFront | kPendingBestRule, 0x1234));
  auto window = App->GetUI()->FindWindow("single_settings_window_" + name);
  ASSERT_TRUE(window) << "the matching rule's settings";
  EXPECT_EQ(window->FindObject("window_oneof/main_panel/readers/UIElement/converter")->GetParamStr("UIElementName"),
            "/BL/window_rules/" + name);
  EXPECT_EQ(Supports<IUIList>(window->GetEditedElement()->FindObject("BL/window_rules"))->GetItemCount(), 1)
      << "no rule was added";
  EXPECT_FALSE(App->GetUI()->FindWindow("single_settings_window_notes\\today"));
}

TEST_F(ConfigAppWindows, AnswerTwoWithoutAWindowOpensTheDefaultRule) {
  App->OnCenterAnswer(12, Answer(kPendingBestRule, 0));
  auto window = App->GetUI()->FindWindow("single_settings_window_DefaultWindowRule");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->FindObject("window_oneof/main_panel/readers/UIElement/converter")->GetParamStr("UIElementName"),
            "/BL/DefaultWindowRule");
  auto reader = window->FindObject("window_oneof/main_panel/readers/RuleName");
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->GetParamStr("SourceParam"), "RSA_DefaultRuleName");
  EXPECT_TRUE(window->GetEditedElement()->FindObject("BL/window_rules")->ContentEmpty()) << "no rule was added";
}

TEST_F(ConfigAppWindows, AMalformedAnswerOpensNothing) {
  const std::string whole = Answer(kPendingNewRule, 0x1234);
  App->OnCenterAnswer(12, whole.substr(0, whole.size() - 3));
  App->OnCenterAnswer(11, whole);
  EXPECT_TRUE(App->GetUI()->ContentEmpty());
}

// Listens to a list as a list control does: to the list's content and to each shown item.
class TRowListener : public IUIContentListener {
 public:
  class TParams : public IUIElementSession {
   public:
    void ParamChanged(std::string_view, const Variant&) override {}
  };
  void Watch(const IUIElementPtr& item) {
    auto params = std::make_shared<TParams>();
    item->AddParamListener(params);
    FRows.emplace_back(item, params);
  }
  void ItemAdded(const IUIElementPtr& item) override { Watch(item); }
  void ItemDeleted(const IUIElementPtr& item) override {
    for (auto it = FRows.begin(); it != FRows.end(); ++it)
      if (it->first == item) {
        item->RemoveParamListener(it->second.get());
        FRows.erase(it);
        return;
      }
  }
  void ItemMoved(const IUIElementPtr&, const IUIElementPtr&) override {}
  void StopAll(const IUIListPtr& list) {
    for (auto& [item, params] : FRows) item->RemoveParamListener(params.get());
    FRows.clear();
    list->RemoveContentListener(this);
  }

 private:
  std::vector<std::pair<IUIElementPtr, std::shared_ptr<TParams>>> FRows;
};

// Rules of a window's copy of the list are deleted through the list's own command (enabled for
// each of them), all three come back with one undo in their order and with the edit one of them
// had, and the model sees only that edit when the window commits.
TEST_F(ConfigAppWindows, RulesDeletedInAWindowComeBackWithOneUndo) {
  auto rules = Supports<IUIList>(App->FindObject("BL/window_rules"));
  auto rulesElement = Supports<IUIElement>(rules);
  ASSERT_TRUE(rules && rulesElement);
  for (int i = 0; i < 3; ++i) CreateAndRunCommand(rulesElement, rulesElement, "AddListItem", "bomuicommand");
  ASSERT_EQ(rules->GetItemCount(), 3);
  App->OnCenterAnswer(12, Answer(kPendingBestRule, 0));
  auto window = App->GetUI()->FindWindow("single_settings_window_DefaultWindowRule");
  ASSERT_TRUE(window);
  auto copy = Supports<IUIList>(window->GetEditedElement()->FindObject("BL/window_rules"));
  auto copyElement = Supports<IUIElement>(copy);
  ASSERT_TRUE(copy && copyElement);
  const auto names = [](const IUIListPtr& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list->GetItemCount(); ++i) result.push_back(list->GetItem(Variant(i))->GetName());
    return result;
  };
  const std::vector<std::string> before = names(copy);
  ASSERT_EQ(before.size(), 3u);
  // Shown in a list, as in the program: the shown rules follow their sources.
  auto rows = std::make_shared<TRowListener>();
  copy->AddContentListener(rows);
  for (int i = 0; i < copy->GetItemCount(); ++i) rows->Watch(copy->GetItem(Variant(i)));
  copy->GetItem(Variant(2))->SetParam("Enabled", Variant(false));

  auto engine = std::dynamic_pointer_cast<TUIBaseUndoRedo>(copyElement->GetUndoRedoEngine());
  ASSERT_TRUE(engine);
  engine->BeginGroup();
  for (const std::string& name : before) {
    IUIElementPtr rule = copy->GetItem(Variant(name));
    auto command = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "DeleteListItem"));
    ASSERT_TRUE(command);
    copyElement->UpdateCommand(command, rule);
    EXPECT_TRUE(command->GetEnabled()) << "deleting " << name;
    copyElement->HandleCommand(command, rule);
  }
  engine->EndGroup();
  EXPECT_EQ(copy->GetItemCount(), 0);
  EXPECT_EQ(rules->GetItemCount(), 3) << "the model keeps its rules until the window commits";

  engine->Undo();
  EXPECT_EQ(names(copy), before);
  EXPECT_FALSE(copy->GetItem(Variant(before[2]))->GetParamBool("Enabled", true)) << "the edit came back too";
  rows->StopAll(copy);
  window->Apply();
  EXPECT_EQ(names(rules), before);
  EXPECT_FALSE(rules->GetItem(Variant(before[2]))->GetParamBool("Enabled", true));
  EXPECT_TRUE(rules->GetItem(Variant(before[0]))->GetParamBool("Enabled", false));
}

// The window picker of a rule's settings window fills that window's own copy of the rule, whether
// the rule is one the main window shows from the model or one just added there: the caption field
// shows the pick at once, Escape during a second aim takes that aim back, Cancel leaves the main
// window's rule as it was, and OK gives it every picked criterion.
TEST_F(ConfigAppWindows, ThePickerFillsTheSettingsWindowsOwnCopyOfTheRule) {
  configtest::RegisterShownPageControlClasses();
  const auto windowOf = [](uintptr_t wnd) {
    TModelWindowInfo info;
    info.Wnd = wnd;
    info.WindowClass = wnd == 0x1111 ? "ZqPickedClass" : "ZqOtherClass";
    info.WindowCaption = wnd == 0x1111 ? "Picked caption" : "Other caption";
    info.FileName = wnd == 0x1111 ? "C:\\Tools\\PICKED.EXE" : "C:\\Tools\\OTHER.EXE";
    return info;
  };
  SetPickedWindowReader(windowOf);
  struct TReaderReset {
    ~TReaderReset() { SetPickedWindowReader(nullptr); }
  } readerReset;

  auto modelRules = Supports<IUIElement>(App->FindObject("BL/window_rules"));
  ASSERT_TRUE(modelRules);
  CreateAndRunCommand(modelRules, modelRules, "AddListItem", "bomuicommand");
  auto stored = Supports<IUIList>(modelRules)->GetItem(Variant(0));
  ASSERT_TRUE(stored);
  stored->FindObject("conditions/DefaultCondition/criterions/WINDOWCLASSNAMECRITERION")
      ->SetParam("criterion_text", Variant(std::string("ZqStoredClass")));

  auto main = App->GetUI()->ShowWindow("main_wnd", App->SelfElement(), nullptr, "", nullptr);
  ASSERT_TRUE(main);
  auto mainCopy = main->GetEditedElement();
  auto rules = Supports<IUIElement>(mainCopy->FindObject("BL/window_rules"));
  ASSERT_TRUE(rules);
  CreateAndRunCommand(rules, rules, "AddListItem", "bomuicommand");
  ASSERT_EQ(Supports<IUIList>(rules)->GetItemCount(), 2);
  const std::string kEditor = "window_oneof/main_panel/window_rule_detail_panel/detailed_panel/window_rule_panel/criterions_group/";

  for (const std::string& name : {stored->GetName(), Supports<IUIList>(rules)->GetItem(Variant(1))->GetName()}) {
    SCOPED_TRACE(name);
    auto rule = Supports<IUIElement>(rules->FindObject(name));
    ASSERT_TRUE(rule);
    const std::string classBefore = CriterionText(rule, "WINDOWCLASSNAMECRITERION");
    const auto openEditor = [&] {
      CreateAndRunCommand(rule, rule, "EditListItem", "bomuicommand");
      return App->GetUI()->FindWindow("single_settings_window_" + name);
    };
    const auto pick = [&](const TUIWindowPtr& editor, uintptr_t wnd, bool escape) {
      auto* picker = dynamic_cast<TUIFindWindowControl*>(editor->FindObject(kEditor + "window_picker").get());
      ASSERT_TRUE(picker);
      picker->AimStarted();
      picker->AfterSelect(wnd);
      if (escape) picker->Cancelled();
      picker->AimEnded();
    };
    const auto shown = [&](const TUIWindowPtr& editor) {
      auto field = editor->FindObject(kEditor + "caption_text");
      return field ? field->GetParamStr("Caption") : std::string("<no field>");
    };

    auto editor = openEditor();
    ASSERT_TRUE(editor);
    auto editorRule = editor->GetEditedElement()->FindObject("BL/window_rules/" + name);
    ASSERT_TRUE(editorRule);
    pick(editor, 0x1111, false);
    EXPECT_EQ(shown(editor), "Picked caption") << "the caption field shows the pick";
    EXPECT_EQ(CriterionText(editorRule, "WINDOWCLASSNAMECRITERION"), "ZqPickedClass");
    EXPECT_EQ(CriterionText(rule, "WINDOWCLASSNAMECRITERION"), classBefore) << "the main window's rule waits";
    pick(editor, 0x2222, true);
    EXPECT_EQ(shown(editor), "Picked caption") << "Escape takes the second aim back";
    EXPECT_EQ(CriterionText(editorRule, "WINDOWCLASSNAMECRITERION"), "ZqPickedClass");
    Supports<IUICommand>(editor->FindObject("commands/Close"))->Execute();
    ASSERT_FALSE(App->GetUI()->FindWindow("single_settings_window_" + name)) << "Cancel closes the window";
    EXPECT_EQ(CriterionText(rule, "WINDOWCLASSNAMECRITERION"), classBefore) << "Cancel drops the pick";
    EXPECT_EQ(CriterionText(rule, "WINDOWCAPTIONCRITERION"), "");

    editor = openEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(shown(editor), "") << "a new window starts from the main window's rule";
    pick(editor, 0x1111, false);
    // What OK runs (its links outlive a window that a stand-in form closes at once).
    Supports<IUICommand>(editor->FindObject("commands/Apply"))->Execute();
    Supports<IUICommand>(editor->FindObject("commands/Close"))->Execute();
    EXPECT_FALSE(App->GetUI()->FindWindow("single_settings_window_" + name)) << "OK closes the window";
    EXPECT_EQ(CriterionText(rule, "WINDOWCLASSNAMECRITERION"), "ZqPickedClass");
    EXPECT_EQ(CriterionText(rule, "WINDOWCAPTIONCRITERION"), "Picked caption");
    EXPECT_EQ(CriterionText(rule, "WINDOWFILENAMECRITERION"), "C:\\Tools\\PICKED.EXE");
  }
  main->Apply();
  for (int i = 0; i < 2; ++i) {
    auto rule = Supports<IUIList>(modelRules)->GetItem(Variant(i));
    ASSERT_TRUE(rule);
    EXPECT_EQ(CriterionText(rule, "WINDOWCLASSNAMECRITERION"), "ZqPickedClass") << rule->GetName();
    EXPECT_EQ(CriterionText(rule, "WINDOWCAPTIONCRITERION"), "Picked caption") << rule->GetName();
  }
}

// The rule editor's controls over the editor's copy of one rule: each criterion shows its text,
// its switch and (the caption) its match mode, and writes them back; the button list and the
// preview are bound to the rule's caption buttons, whose rows name their action and their skin
// picture. A caption pattern that cannot match is refused by OK with a message, and nothing
// reaches the main window until it is corrected; a switch turned on reaches it then.
TEST_F(ConfigAppWindows, TheRuleEditorShowsAndEditsEveryCriterionAndRefusesABadPattern) {
  configtest::RegisterShownPageControlClasses();
  std::vector<std::string> boxes;
  SetUIMessageBox([&](void*, const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return 1;
  });
  struct TBoxReset {
    ~TBoxReset() { SetUIMessageBox(nullptr); }
  } boxReset;

  auto main = App->GetUI()->ShowWindow("main_wnd", App->SelfElement(), nullptr, "", nullptr);
  ASSERT_TRUE(main);
  auto rules = Supports<IUIElement>(main->GetEditedElement()->FindObject("BL/window_rules"));
  ASSERT_TRUE(rules);
  CreateAndRunCommand(rules, rules, "AddListItem", "bomuicommand");
  const std::string name = Supports<IUIList>(rules)->GetItem(Variant(0))->GetName();
  auto rule = Supports<IUIElement>(rules->FindObject(name));
  rule->FindObject("conditions/DefaultCondition/criterions/WINDOWCLASSNAMECRITERION")
      ->SetParam("criterion_text", Variant(std::string("ZqNotes")));
  CreateAndRunCommand(rule, rule, "EditListItem", "bomuicommand");
  auto editor = App->GetUI()->FindWindow("single_settings_window_" + name);
  ASSERT_TRUE(editor);
  const std::string group = "window_oneof/main_panel/window_rule_detail_panel/detailed_panel/window_rule_panel/criterions_group/";
  const auto control = [&](const std::string& path) {
    auto found = editor->FindObject(path);
    EXPECT_TRUE(found) << path;
    return found ? found : CreateBOMObject("bomuicommand", "missing");
  };
  const auto criterion = [&](const IBOMObjectPtr& of, const char* type) {
    return of->FindObject(std::string("conditions/DefaultCondition/criterions/") + type);
  };
  auto editorRule = editor->GetEditedElement()->FindObject("BL/window_rules/" + name);
  ASSERT_TRUE(editorRule);

  // What the editor shows of the rule.
  EXPECT_EQ(control(group + "class_text")->GetParamStr("Caption"), "ZqNotes");
  EXPECT_TRUE(control(group + "class_enabled")->GetParamBool("Checked", false));
  EXPECT_EQ(control(group + "class_enabled")->GetParamStr("Caption"), "Window class");
  EXPECT_TRUE(control(group + "file_enabled")->GetParamBool("Checked", false));
  EXPECT_EQ(control(group + "file_enabled")->GetParamStr("Caption"), "Program file");
  EXPECT_FALSE(control(group + "caption_enabled")->GetParamBool("Checked", true)) << "a new caption starts off";
  EXPECT_EQ(control(group + "caption_mode")->GetParamStr("Position"), "-1");
  EXPECT_NE(control(group + "caption_mode")->GetParamStr("ValuesMapping").find("-2=matches the regular expression"),
            std::string::npos);
  auto agents = editorRule->FindObject("triggers/CaptionButtons/agents");
  ASSERT_TRUE(agents);
#ifdef _WIN32
  // The skin preview is a control of the form library only (the native build has no stand-in for
  // it), and the button list takes its pictures from it.
  const std::string panel = "window_oneof/main_panel/window_rule_detail_panel/detailed_panel/caption_buttons_panel/";
  auto buttons = control(panel + "caption_buttons_list");
  EXPECT_EQ(buttons->GetParam("UIElement", Variant()).AsIntf<IBOMObject>().get(), agents.get())
      << "the button list shows the rule's own buttons";
  EXPECT_EQ(control(panel + "skin_preview")->GetParam("UIElement", Variant()).AsIntf<IBOMObject>().get(),
            editorRule->FindObject("triggers/CaptionButtons").get());
  auto preview = control(panel + "skin_preview");
#endif
  auto rollup = agents->FindObject("WindowRollup");
  ASSERT_TRUE(rollup);
  EXPECT_EQ(ExpandLanguageText(rollup->GetParamStr("DisplayName"), false), "Roll up window");
  EXPECT_EQ(rollup->GetParamStr("IconName"), "IconValue_WindowRollup");
  EXPECT_EQ(ExpandLanguageText(agents->FindObject("RuleSettings")->GetParamStr("DisplayName"), false),
            "Window settings");
  // Every button the rule can have is named in the list and has its picture in the preview.
  const IUIListPtr agentList = Supports<IUIList>(agents);
  ASSERT_TRUE(agentList);
  EXPECT_EQ(agentList->GetItemCount(), 17);
  for (int i = 0; i < agentList->GetItemCount(); ++i) {
    auto agent = agentList->GetItem(Variant(i));
    const std::string shown = ExpandLanguageText(agent->GetParamStr("DisplayName"), false);
    EXPECT_TRUE(!shown.empty() && shown.find('%') == std::string::npos) << agent->GetName() << ": " << shown;
#ifdef _WIN32
    EXPECT_TRUE(preview->ParamExists(agent->GetParamStr("IconName"))) << agent->GetName();
#endif
  }

  // The name field renames the editor's copy of the rule; the editor stays on it.
  EXPECT_EQ(control("window_oneof/main_panel/window_rule_detail_panel/detailed_panel/window_rule_panel/name_row/rule_name")->GetParamStr("Caption"), name);
  control("window_oneof/main_panel/window_rule_detail_panel/detailed_panel/window_rule_panel/name_row/rule_name")
      ->SetParam("Caption", Variant(std::string("Notes renamed")));
  EXPECT_EQ(editorRule->GetName(), "Notes renamed");
  EXPECT_EQ(control(group + "class_text")->GetParamStr("Caption"), "ZqNotes") << "the editor keeps its rule";

  // The user switches the caption on, asks for a regular expression and types a broken one.
  control(group + "caption_enabled")->SetParam("Checked", Variant(true));
  control(group + "caption_mode")->SetParam("Position", Variant(std::string("-2")));
  control(group + "caption_text")->SetParam("Caption", Variant(std::string("Report (")));
  control(group + "class_enabled")->SetParam("Checked", Variant(false));
  EXPECT_TRUE(criterion(editorRule, "WINDOWCAPTIONCRITERION")->GetParamBool("Enabled", false));
  EXPECT_EQ(criterion(editorRule, "WINDOWCAPTIONCRITERION")->GetParamInt("exact_search", 0), -2);
  EXPECT_FALSE(criterion(editorRule, "WINDOWCLASSNAMECRITERION")->GetParamBool("Enabled", true));

  auto ok = Supports<IUICommand>(editor->FindObject("commands/OK"));
  ASSERT_TRUE(ok);
  ok->Execute();
  ASSERT_EQ(boxes.size(), 1u) << "OK says why it refuses";
  EXPECT_NE(boxes[0].find("regular expression \"Report (\", which is not a valid"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("Notes renamed"), std::string::npos) << boxes[0];
  EXPECT_TRUE(App->GetUI()->FindWindow("single_settings_window_" + name)) << "the editor stays open";
  EXPECT_FALSE(criterion(rule, "WINDOWCAPTIONCRITERION")->GetParamBool("Enabled", false))
      << "nothing reached the main window";

  control(group + "caption_text")->SetParam("Caption", Variant(std::string("Report \\(\\d+\\)")));
  // What OK runs (its links outlive a window that a stand-in form closes at once).
  auto apply = Supports<IUICommand>(editor->FindObject("commands/Apply"));
  apply->Execute();
  EXPECT_EQ(apply->GetResult(), UI_RESULT_HANDLED);
  Supports<IUICommand>(editor->FindObject("commands/Close"))->Execute();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(App->GetUI()->FindWindow("single_settings_window_" + name)) << "OK closes the editor";
  EXPECT_EQ(rule->GetName(), "Notes renamed") << "the main window's rule took the new name";
  EXPECT_TRUE(criterion(rule, "WINDOWCAPTIONCRITERION")->GetParamBool("Enabled", false));
  EXPECT_EQ(criterion(rule, "WINDOWCAPTIONCRITERION")->GetParamStr("criterion_text"), "Report \\(\\d+\\)");
  EXPECT_EQ(criterion(rule, "WINDOWCAPTIONCRITERION")->GetParamInt("exact_search", 0), -2);
  EXPECT_FALSE(criterion(rule, "WINDOWCLASSNAMECRITERION")->GetParamBool("Enabled", true));

  // The main window's Save refuses a broken pattern too (one typed into its copy directly).
  criterion(rule, "WINDOWCAPTIONCRITERION")->SetParam("criterion_text", Variant(std::string("[")));
  auto save = Supports<IUICommand>(main->FindObject("commands/Save"));
  ASSERT_TRUE(save);
  // (The editor's OK saved the main window's copy: the model and the file hold the valid pattern.)
  auto saved = App->FindObject("BL/window_rules/Notes renamed");
  ASSERT_TRUE(saved) << "OK committed the main window's copy to save it";
  const std::string file = Folder.Read("WindowRules.ini");
  EXPECT_NE(file.find("Report"), std::string::npos) << "and saved it";
  save->Execute();
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(criterion(saved, "WINDOWCAPTIONCRITERION")->GetParamStr("criterion_text"), "Report \\(\\d+\\)")
      << "nothing was committed";
  EXPECT_EQ(Folder.Read("WindowRules.ini"), file) << "nor saved";

  // A rule without a name is refused as well.
  criterion(rule, "WINDOWCAPTIONCRITERION")->SetParam("criterion_text", Variant(std::string("Report")));
  rule->SetParam("name", Variant(std::string(" ")));
  save->Execute();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[2].find("needs a name"), std::string::npos) << boxes[2];
  EXPECT_EQ(saved->GetParamStr("name"), "Notes renamed") << "the model keeps its named rule";
}

// Two combinations renamed in the main window ("Combo A" to a name beyond the code page, "Latin2" to
// "Latin3"): every custom hot key and click that took one of them goes by its new name at once in
// the window's copy, the model waits for Save, and the saved options hold only the new names.
TEST_F(ConfigAppWindows, ARenamedCombinationRenamesTheKeysAndClicksThatTookItAtOnceAndInTheSave) {
  // "Комбо 規則" as the model and the saved file hold it (its characters beyond the code page as
  // character references).
  const std::string foreign = WideToAnsiText(L"\x041A\x043E\x043C\x0431\x043E \x898F\x5247");
  const auto combo = [](const std::string& name, const std::string& caption) {
    return R"(<object name=")" + name + R"(" type="COMBOACTIONOPTIONSITEM"><params><param name="Caption">)" + caption +
           R"(</param></params><agents type="COMBOAGENTS"><content><agent name="s1"><params><param name="action_name">StayOnTop</param><param name="operation_name"></param><param name="item_index">0</param></params></agent></content></agents></object>)";
  };
  const auto taking = [](const std::string& name, const std::string& type, const std::string& combination) {
    return R"(<object name=")" + name + R"(" type=")" + type +
           R"("><params><param name="Custom"></param><param name="action_name">ComboAction</param><param name="action_kind">concrete</param><param name="operation_name">COMBOACTION</param><param name="combination_name">)" +
           combination + R"(</param></params><agents type="COMBOAGENTS"/></object>)";
  };
  configtest::StopConfigApp(App);
  Folder.Write("options.ini", R"(<?xml version="1.0" encoding="utf-8"?>
<Options version="8.15"><content>
  <Options name="ComboAction" type="COMBOACTIONOPTIONS"><content>)" + combo("combo_action_1", "Combo A") +
                                  combo("combo_action_2", "Latin2") + R"(</content></Options>
  <Options name="HotKeys" type="HOTKEYSTRIGGEROPTIONS"><content>)" +
                                  taking("custom_hotkey_1", "HOTKEYSTRIGGEROPTIONSITEM", "Combo A") +
                                  taking("custom_hotkey_2", "HOTKEYSTRIGGEROPTIONSITEM", "Latin2") +
                                  taking("custom_hotkey_3", "HOTKEYSTRIGGEROPTIONSITEM", "Combo A") + R"(</content></Options>
  <Options name="Mouse" type="MOUSEOPTIONS"><content>)" +
                                  taking("Custom Mouse Click_1", "MOUSEOPTIONSITEM", "Latin2") + R"(</content></Options>
</content></Options>
)");
  App = configtest::StartConfigApp();
  ASSERT_TRUE(App);
  const struct {
    const char* Path;
    std::string Before, After;
  } entries[] = {
      {"Options/HotKeys/custom_hotkey_1", "Combo A", foreign},
      {"Options/HotKeys/custom_hotkey_2", "Latin2", "Latin3"},
      {"Options/HotKeys/custom_hotkey_3", "Combo A", foreign},
      {"Options/Mouse/Custom Mouse Click_1", "Latin2", "Latin3"},
  };
  for (const auto& e : entries) ASSERT_EQ(App->FindObject(e.Path)->GetParamStr("Caption"), e.Before) << e.Path;

  auto main = App->GetUI()->ShowWindow("main_wnd", App->SelfElement(), nullptr, "", nullptr);
  ASSERT_TRUE(main);
  auto copy = main->GetEditedElement();
  // The lists read the entries through the copy before the rename (as the Hot keys page does).
  for (const auto& e : entries) ASSERT_EQ(copy->FindObject(e.Path)->GetParamStr("Caption"), e.Before) << e.Path;
  copy->FindObject("Options/ComboAction/combo_action_1")->SetParam("Caption", Variant(foreign));
  copy->FindObject("Options/ComboAction/combo_action_2")->SetParam("Caption", Variant(std::string("Latin3")));
  for (const auto& e : entries) {
    SCOPED_TRACE(e.Path);
    EXPECT_EQ(copy->FindObject(e.Path)->GetParamStr("Caption"), e.After) << "the copy shows the new name at once";
    EXPECT_EQ(copy->FindObject(e.Path)->GetParamStr("combination_name"), e.After);
    EXPECT_EQ(App->FindObject(e.Path)->GetParamStr("combination_name"), e.Before) << "the model waits for Save";
  }

  auto save = Supports<IUICommand>(main->FindObject("commands/Save"));
  ASSERT_TRUE(save);
  save->Execute();
  for (const auto& e : entries) {
    SCOPED_TRACE(e.Path);
    EXPECT_EQ(App->FindObject(e.Path)->GetParamStr("Caption"), e.After);
    EXPECT_EQ(App->FindObject(e.Path)->GetParamStr("combination_name"), e.After);
    EXPECT_EQ(copy->FindObject(e.Path)->GetParamStr("Caption"), e.After) << "and the window still shows it";
  }
  const std::string saved = Folder.Read("options.ini");
  EXPECT_EQ(saved.find(">Combo A<"), std::string::npos) << saved;
  EXPECT_EQ(saved.find(">Latin2<"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<param name=\"combination_name\">Latin3</param>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<param name=\"combination_name\">" + foreign + "</param>"), std::string::npos) << saved;
}

}  // namespace
