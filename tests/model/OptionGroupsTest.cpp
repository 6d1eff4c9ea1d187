// The option groups edited item by item: sizes, shortcuts, the window menu order, the caption-button
// settings over a fake skin manager, mouse clicks with their collision statuses, combo actions.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "model/uComboActionOptions.h"
#include "model/uListOptions.h"
#include "model/uModelServices.h"
#include "model/uMouseOptions.h"
#include "tests/model/RuleModelFixture.h"

namespace {

using mtest::RuleModel;

std::string Description(const std::string& groups) {
  return R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <Options name="Options" type="Options" ownstorage="\file=options.ini"><content>)" +
         groups + R"(</content></Options>
</App>)";
}

std::vector<std::string> Names(const IBOMObjectPtr& list) {
  std::vector<std::string> names;
  if (list && !list->ContentEmpty())
    for (int i = 0; i < list->GetContent()->GetCount(); ++i) names.push_back(list->GetContent()->GetItemAt(i)->GetName());
  return names;
}

IUICommandPtr Update(const IUIElementPtr& element, const IUIElementPtr& target, const std::string& name) {
  auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", name));
  element->UpdateCommand(command, target);
  return command;
}

IUIListPtr Element(const RuleModel& model, const std::string& path) {
  return Supports<IUIList>(model.App->FindObject(path));
}

// ---- sizes and shortcuts ----

TEST(ListOptions, SizesAndShortcutsJoinTheirItems) {
  RuleModel model;
  model.Load(Description(R"(
    <Options name="ResizeAction" type="RESIZEACTIONOPTIONS"><content>
      <object name="a" type="RESIZEACTIONOPTIONSITEM" window_size="0_800x0_600"/>
      <object name="b" type="RESIZEACTIONOPTIONSITEM" window_size="0_50%x0_100%"/>
    </content></Options>
    <Options name="ShellExecute" type="SHELLEXECUTEOPTIONS"><content>
      <object name="Notes" type="SHELLEXECUTEOPTIONSITEM"/>
      <object name="Shell" type="SHELLEXECUTEOPTIONSITEM"/>
    </content></Options>
    <Options name="Empty" type="RESIZEACTIONOPTIONS"/>)"));
  auto sizes = Element(model, "Options/ResizeAction");
  EXPECT_TRUE(Update(sizes, sizes, "UpdateValues")->GetEnabled());
  auto command = RuleModel::Run(sizes, sizes, "UpdateValues");
  EXPECT_EQ(sizes->GetParamStr("standard_window_sizes"), "0_800x0_600;0_50%x0_100%;");
  EXPECT_EQ(command->GetParamStr("ValuesMapping"), "0_800x0_600;0_50%x0_100%;");
  EXPECT_EQ(command->GetParamStr("DisplayValues"), "0_800x0_600;0_50%x0_100%;");  // the portable size texts

  // The shortcut names are ready once the group is loaded.
  auto shortcuts = Element(model, "Options/ShellExecute");
  EXPECT_EQ(shortcuts->GetParamStr("ItemsList"), "Notes;Shell;");
  command = RuleModel::Run(shortcuts, Supports<IUIElement>(shortcuts->FindObject("Notes")), "UpdateValues");
  EXPECT_EQ(command->GetParamStr("ValuesMapping"), "Notes;Shell;");
  EXPECT_EQ(shortcuts->GetNewItemBaseName(), "Shortcut");

  auto empty = Element(model, "Options/Empty");
  EXPECT_FALSE(Update(empty, empty, "UpdateValues")->GetEnabled());
  RuleModel::Run(empty, empty, "UpdateValues");
  EXPECT_EQ(empty->GetParamStr("standard_window_sizes"), "");

  // A save brings the stored size list up to date.
  sizes->GetItem(Variant(1))->SetParam("window_size", Variant("0_640x0_480"));
  auto root = Element(model, "Options");
  RuleModel::Run(root, root, "SaveOptions");
  EXPECT_EQ(sizes->GetParamStr("standard_window_sizes"), "0_800x0_600;0_640x0_480;");
  EXPECT_NE(model.Folder.Read("options.ini").find("0_800x0_600;0_640x0_480;"), std::string::npos);
}

// ---- the window menu ----

std::string MenuItem(const std::string& name, const std::string& index, bool native = true) {
  return "<object name=\"" + name + "\" type=\"WINDOWMENUOPTIONSITEM\" item_index=\"" + index + "\"" +
         (native ? " native_element=\"-1\"" : "") + "/>";
}

TEST(ListOptions, TheWindowMenuLoadsInIndexOrderAndSavesPositions) {
  struct Case {
    const char* Name;
    std::string Items;
    std::vector<std::string> Order;
  } cases[] = {
      {"5, 0, 1", MenuItem("five", "5") + MenuItem("zero", "0") + MenuItem("one", "1"), {"zero", "one", "five"}},
      {"equal indexes keep their order", MenuItem("p", "1") + MenuItem("q", "1") + MenuItem("r", "0"), {"r", "p", "q"}},
      {"an entry the template does not define goes",
       MenuItem("kept", "1") + MenuItem("stray", "0", false) + MenuItem("first", "0"),
       {"first", "kept"}},
  };
  RuleModel model;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    model.Load(Description("<Options name=\"WindowMenu\" type=\"WINDOWMENUOPTIONS\"><content>" + c.Items +
                           "</content></Options>"));
    EXPECT_EQ(Names(model.App->FindObject("Options/WindowMenu")), c.Order);
  }

  // The user moves the last item to the top; the save writes the shown positions.
  auto menu = Element(model, "Options/WindowMenu");
  menu->MoveItem(menu->GetItem(Variant(1)), menu->GetItem(Variant(0)));
  const auto shown = Names(menu);
  auto root = Element(model, "Options");
  RuleModel::Run(root, root, "SaveOptions");
  for (int i = 0; i < static_cast<int>(shown.size()); ++i)
    EXPECT_EQ(menu->GetItem(Variant(i))->GetParamInt("item_index", -1), i) << shown[i];
}

// ---- caption buttons ----

class TFakeSkins : public IOptionsSkinManager {
 public:
  void LoadSkin(const std::string& name) override { Loaded.push_back(name); }
  // Marked, to tell the group's initialization from a change.
  void LoadSkinUnlessCurrent(const std::string& name) override { Loaded.push_back("unless current:" + name); }
  bool IsSkinAvailable(const std::string& name) override { return name != "Missing"; }
  std::vector<std::string> ImageNames() override {
    ++NamesAsked;
    return {"WindowRollup", "NoParam", "NoImage"};
  }
  int NamesAsked = 0;
  std::string ButtonIconSource(const std::string& image) override {
    return image == "NoImage" ? std::string() : "\\icon={\\type=inline\\value=" + image + std::to_string(Loaded.size()) + "}";
  }
  std::vector<std::string> Loaded;
};

TEST(ListOptions, CaptionButtonsKeepTheirSkinAndDelayInBounds) {
  RuleModel model;
  auto skins = std::make_shared<TFakeSkins>();
  ModelServices().SkinManager = skins;
  ModelServices().CenterProgramPath = [] { return std::string("C:\\Zelquar\\ZelquarCenter.exe"); };
  model.Load(Description(R"(<Options name="CaptionButtons" type="CAPTIONBUTTONSOPTIONS" menu_on_left_click_delay="200"
      skin="" use_default_skin="-1" IconValue_WindowRollup="" IconValue_NoImage="old"/>)"));
  auto group = Element(model, "Options/CaptionButtons");
  // Loaded with the default skin; the buttons of the skin's images got their previews.
  EXPECT_EQ(skins->Loaded, std::vector<std::string>{"unless current:"});
  EXPECT_EQ(group->GetParamStr("IconValue_WindowRollup"), "\\icon={\\type=inline\\value=WindowRollup1}");
  EXPECT_EQ(group->GetParamStr("IconValue_NoImage"), "old");
  EXPECT_FALSE(group->ParamExists("IconValue_NoParam"));
  // The custom-button choices leave the separator out.
  EXPECT_EQ(group->GetParamStr("ValuesMapping").find("Separator"), std::string::npos);
  EXPECT_NE(group->GetParamStr("ValuesMapping").find("AlignWindow;"), std::string::npos);
  // The "Add" menu names the actions as the other lists do, not by their descriptions.
  EXPECT_EQ(group->GetParamStr("DisplayValues").rfind("%Action_AlignWindow_Caption%;%Action_TransparentWindow_Caption%;", 0),
            0u)
      << group->GetParamStr("DisplayValues");

  for (const auto& [set, kept] : std::vector<std::pair<int, int>>{{50, 100}, {5000, 2000}, {700, 700}}) {
    group->SetParam("menu_on_left_click_delay", Variant(set));
    EXPECT_EQ(group->GetParamInt("menu_on_left_click_delay", 0), kept) << set;
  }

  group->SetParam("skin", Variant("c:\\zelquar\\Skins\\Blue.zip"));
  EXPECT_EQ(group->GetParamStr("skin"), "Skins\\Blue.zip");
  group->SetParam("use_default_skin", Variant(false));
  EXPECT_EQ(skins->Loaded.back(), "Skins\\Blue.zip");

  group->SetParam("skin_changed", Variant(true));
  EXPECT_FALSE(group->GetParamBool("skin_changed", true));
  EXPECT_EQ(skins->Loaded.size(), 4u);

  // A skin that is not there changes nothing.
  const std::string icon = group->GetParamStr("IconValue_WindowRollup");
  group->SetParam("skin", Variant("Missing"));
  EXPECT_EQ(skins->Loaded.size(), 4u);
  EXPECT_EQ(group->GetParamStr("IconValue_WindowRollup"), icon);
}

// The center applies every set of these params, changed or not: the construction, the load and the
// template's copy set them several times, and each would build the whole skin. Only the
// initialized group loads it, once; a group without previews does not wait for the skin's names.
TEST(ListOptions, CaptionButtonsInTheCenterLoadTheirSkinOnlyOnceInitialized) {
  TBOMObject::SetCenterBuild(true);
  struct TRestore {
    ~TRestore() { TBOMObject::SetCenterBuild(false); }
  } restore;
  RuleModel model;
  auto skins = std::make_shared<TFakeSkins>();
  ModelServices().SkinManager = skins;
  model.Load(Description(R"(<Options name="CaptionButtons" type="CAPTIONBUTTONSOPTIONS" skin="Blue"
      use_default_skin="0" skin_changed="0"/>)"));
  auto group = Element(model, "Options/CaptionButtons");
  ASSERT_TRUE(group);
  EXPECT_EQ(skins->Loaded, std::vector<std::string>{"unless current:Blue"});
  EXPECT_EQ(skins->NamesAsked, 0);
  // Once initialized, a set loads at once, even of the same value.
  group->SetParam("use_default_skin", Variant(false));
  EXPECT_EQ(skins->Loaded, (std::vector<std::string>{"unless current:Blue", "Blue"}));
  group->SetParam("skin_changed", Variant(true));
  EXPECT_EQ(skins->Loaded.size(), 3u);
  EXPECT_FALSE(group->GetParamBool("skin_changed", true));
}

// ---- mouse clicks ----

std::string Click(const std::string& name, bool enabled, int hotSpot, int modifiers, bool dbl = false) {
  return "<object name=\"" + name + "\" type=\"MOUSEOPTIONSITEM\" Enabled=\"" + (enabled ? "-1" : "0") +
         "\" hot_spot=\"" + std::to_string(hotSpot) + "\" modifiers=\"" + std::to_string(modifiers) +
         "\" doubleclick=\"" + (dbl ? "-1" : "0") + "\"/>";
}

class MouseOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { CollisionChecker().Clear(); }
  void Load(const std::string& clicks) {
    FModel.Load(Description("<Options name=\"Mouse\" type=\"MOUSEOPTIONS\"><content>" + clicks + "</content></Options>"));
  }
  IBOMObjectPtr Item(const std::string& name) { return FModel.App->FindObject("Options/Mouse/" + name); }
  int Status(const std::string& name) { return Item(name)->GetParamInt("status", -1); }
  RuleModel FModel;
};

TEST_F(MouseOptionsTest, CollisionsWithEachOtherAndWithTheSystem) {
  Load(Click("A", true, 2, 16) + Click("B", true, 2, 16) + Click("C", false, 2, 2) + Click("D", true, 3, 1) +
       Click("E", false, 3, 1, true));
  EXPECT_EQ(Status("A"), 1);
  EXPECT_EQ(Status("B"), 1);
  EXPECT_EQ(Status("D"), 0);

  // Enabling a click the system handles itself (title bar, right button) gives status 2.
  Item("C")->SetParam("Enabled", Variant(true));
  EXPECT_EQ(Status("C"), 2);
  // Another click moving onto it is a system collision too, not a duplicate; C keeps 2.
  Item("D")->SetParam("modifiers", Variant(2));
  Item("D")->SetParam("hot_spot", Variant(2));
  EXPECT_EQ(Status("D"), 2);
  EXPECT_EQ(Status("C"), 2);

  // Disabling one of two equal clicks frees the other.
  Item("B")->SetParam("Enabled", Variant(false));
  EXPECT_EQ(Status("A"), 0);
  Item("B")->SetParam("Enabled", Variant(true));
  EXPECT_EQ(Status("A"), 1);
  EXPECT_EQ(Status("B"), 1);
  // Moving away from a collision with exactly one other click clears both.
  Item("B")->SetParam("doubleclick", Variant(true));
  EXPECT_EQ(Status("A"), 0);
  EXPECT_EQ(Status("B"), 0);
  // Disabling a click leaves a system collision of another click alone.
  Item("C")->SetParam("Enabled", Variant(false));
  EXPECT_EQ(Status("D"), 2);

  // A system collision is marked at load even for the last enabled click of the list.
  Load(Click("Off", false, 2, 16) + Click("Last", true, 2, 1, true));
  EXPECT_EQ(Status("Last"), 2);
}

TEST_F(MouseOptionsTest, NewClicksStartOffAndOnlyCustomOnesAreDeleted) {
  Load(Click("QuickSettings", true, 2, 16));
  // Paths are kept without the root's "/".
  const auto paths = CollisionChecker().RegisteredPaths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths.front().front(), 'O');
  auto group = Supports<IUIElement>(FModel.App->FindObject("Options/Mouse"));
  for (int round = 1; round <= 2; ++round) {
    auto command = RuleModel::Run(group, group, "CreateNewElement",
                                  {{"TemplatePath", Variant("CustomMouseHotkeyTemplates")},
                                   {"TemplateName", Variant("AlignWindow")},
                                   {"CreatedElementType", Variant("MOUSEOPTIONSITEM")}});
    EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
  }
  auto item = Item("Custom Mouse Click_1");
  ASSERT_TRUE(item);
  ASSERT_TRUE(Item("Custom Mouse Click_2"));
  EXPECT_FALSE(item->GetParamBool("Enabled", true));
  EXPECT_EQ(item->GetParamInt("hot_spot", 0), 2);
  EXPECT_EQ(item->GetParamInt("modifiers", 0), 2);
  EXPECT_FALSE(item->GetParamBool("doubleclick", true));
  EXPECT_EQ(item->GetParamInt("status", -1), 0);
  EXPECT_EQ(RuleModel::Run(group, group, "CreateNewElement",
                           {{"TemplatePath", Variant("CustomMouseHotkeyTemplates")}, {"TemplateName", Variant("None")}})
                ->GetResult(),
            UI_RESULT_CANCELLED);
  EXPECT_FALSE(Update(group, Supports<IUIElement>(Item("QuickSettings")), "DeleteListItem")->GetEnabled());
  EXPECT_TRUE(Update(group, Supports<IUIElement>(item), "DeleteListItem")->GetEnabled());
}

// ---- combo actions ----

TEST(ComboActionOptions, TemplatesAreListedByTheirTextsAndNewItemsNamedInTurn) {
  RuleModel model;
  model.Load(Description(R"(<Options name="ComboAction" type="COMBOACTIONOPTIONS"/>)"));
  auto group = Element(model, "Options/ComboAction");
  // The actions a combination can hold, by their texts ("Align window", "Ghost window", ...); the
  // "ComboAction" item ("Combination of actions") is left out.
  const std::string mapping = group->GetParamStr("ValuesMapping");
  EXPECT_EQ(mapping.rfind("AlignWindow;GhostWindow;MaximizeToDesktop;SendMaximizeMessage;", 0), 0u) << mapping;
  EXPECT_EQ(mapping.find("ComboAction"), std::string::npos) << mapping;
  EXPECT_EQ(group->GetParamStr("DisplayValues").rfind("%Action_AlignWindow_Caption%;%Action_GhostWindow_Caption%;", 0),
            0u);

  // An empty list offers two empty texts, and the command is off.
  EXPECT_FALSE(Update(group, group, "UpdateValues")->GetEnabled());
  auto values = RuleModel::Run(group, group, "UpdateValues");
  EXPECT_TRUE(values->ParamExists("ValuesMapping"));
  EXPECT_EQ(values->GetParamStr("ValuesMapping"), "");
  EXPECT_EQ(values->GetParamStr("DisplayValues"), "");

  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(RuleModel::Run(group, group, "CreateNewElement")->GetResult(), UI_RESULT_HANDLED);
  auto first = group->FindObject("combo_action_1");
  ASSERT_TRUE(first);
  ASSERT_TRUE(group->FindObject("combo_action_2"));
  EXPECT_TRUE(first->ParamExists("Custom"));
  EXPECT_EQ(first->GetParamStr("Caption"), "New combination of actions");
  EXPECT_TRUE(first->FindObject("agents"));
  values = RuleModel::Run(group, group, "UpdateValues");
  EXPECT_EQ(values->GetParamStr("ValuesMapping"),
            group->GetPath() + "/combo_action_1/agents;" + group->GetPath() + "/combo_action_2/agents;");

  // A combination's steps come from the action templates, ranked in turn and not marked as the
  // user's own; Add with a step chosen adds to its list. An unknown action adds nothing.
  auto steps = Supports<IUIElement>(first->FindObject("agents"));
  ASSERT_TRUE(steps);
  const auto add = [&](const IUIElementPtr& target, const char* action) {
    return RuleModel::Run(steps, target, "CreateNewElement",
                          {{"TemplatePath", Variant("CustomComboActionTemplates")}, {"TemplateName", Variant(action)}})
        ->GetResult();
  };
  EXPECT_EQ(add(steps, "StayOnTop"), UI_RESULT_HANDLED);
  auto step = Supports<IUIList>(steps)->GetItem(Variant(0));
  ASSERT_TRUE(step);
  EXPECT_EQ(add(step, "WindowRollup"), UI_RESULT_HANDLED);
  EXPECT_EQ(add(steps, "NoSuchAction"), UI_RESULT_CANCELLED);
  ASSERT_EQ(Supports<IUIList>(steps)->GetItemCount(), 2);
  auto second = Supports<IUIList>(steps)->GetItem(Variant(1));
  EXPECT_EQ(step->GetParamStr("action_name"), "StayOnTop");
  EXPECT_EQ(step->GetParamInt("item_index", -1), 0);
  EXPECT_EQ(second->GetParamStr("action_name"), "WindowRollup");
  EXPECT_EQ(second->GetParamInt("item_index", -1), 1);
  EXPECT_FALSE(step->ParamExists("Custom"));
  // No template name (nothing chosen yet) makes no step of the whole template library.
  EXPECT_EQ(add(steps, ""), UI_RESULT_CANCELLED);
  // The second one moves up: the ranks change places.
  RuleModel::Run(steps, second, "MoveUpListItem");
  EXPECT_EQ(second->GetParamInt("item_index", -1), 0);
  EXPECT_EQ(step->GetParamInt("item_index", -1), 1);
}

// The steps of a combination as a saved file holds them: an action without settings of its own
// keeps an empty operation. Loaded again, every step carries its action's name for the lists, in the
// combination itself and in a custom hot key that took its actions.
TEST(ComboActionOptions, LoadedStepsCarryTheirActionsNames) {
  const std::string steps = R"(<agents type="COMBOAGENTS"><content>
      <agent name="s1"><params><param name="action_name">StayOnTop</param><param name="operation_name"></param><param name="item_index">0</param></params></agent>
      <agent name="s2"><params><param name="action_name">WindowRollup</param><param name="operation_name"></param><param name="item_index">1</param></params></agent>
      <agent name="s3"><params><param name="action_name">SendToBottom</param><param name="operation_name"></param><param name="item_index">2</param></params></agent>
      <agent name="s4"><params><param name="action_name">TransparentWindow</param><param name="operation_name">TRANSPARENTON</param><param name="item_index">3</param></params></agent>
    </content></agents>)";
  RuleModel model;
  model.Load(Description(R"(<Options name="ComboAction" type="COMBOACTIONOPTIONS"><content>
      <object name="combo_action_1" type="COMBOACTIONOPTIONSITEM"><params><param name="Caption">Mine</param></params>)" +
                         steps + R"(</object></content></Options>
    <Options name="HotKeys" type="HOTKEYSTRIGGEROPTIONS"><content>
      <object name="custom_hotkey_1" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="Custom"></param><param name="action_name">ComboAction</param><param name="action_kind">concrete</param><param name="operation_name">COMBOACTION</param><param name="combination_name">Mine</param></params>)" +
                         steps + R"(</object>
      <object name="custom_hotkey_2" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="Custom"></param><param name="action_name">ComboAction</param><param name="action_kind">concrete</param><param name="operation_name">COMBOACTION</param><param name="combination_name"></param></params><agents type="COMBOAGENTS"/></object>
    </content></Options>
    <Options name="Mouse" type="MOUSEOPTIONS"><content>
      <object name="Custom Mouse Click_1" type="MOUSEOPTIONSITEM"><params><param name="Custom"></param><param name="action_name">ComboAction</param><param name="action_kind">concrete</param><param name="operation_name">COMBOACTION</param><param name="combination_name">Mine</param></params>)" +
                         steps + R"(</object>
    </content></Options>)"));
  for (const char* path : {"Options/ComboAction/combo_action_1/agents", "Options/HotKeys/custom_hotkey_1/agents",
                           "Options/Mouse/Custom Mouse Click_1/agents"}) {
    SCOPED_TRACE(path);
    const IBOMObjectPtr agents = model.App->FindObject(path);
    ASSERT_TRUE(agents);
    std::vector<std::string> names;
    for (int i = 0; i < agents->GetContent()->GetCount(); ++i)
      names.push_back(agents->GetContent()->GetItemAt(i)->GetParamStr("DisplayName"));
    EXPECT_EQ(names, (std::vector<std::string>{"%Action_StayOnTop_Caption%", "%Action_WindowRollup_Caption%",
                                               "%Action_SendToBottom_Caption%", "%Action_TransparentWindow_Caption%"}));
  }
  // The key that took the combination's steps goes by the combination's name; one that took none
  // by its kind.
  EXPECT_EQ(model.App->FindObject("Options/HotKeys/custom_hotkey_1")->GetParamStr("Caption"), "Mine");
  EXPECT_EQ(model.App->FindObject("Options/Mouse/Custom Mouse Click_1")->GetParamStr("Caption"), "Mine");
  auto second = model.App->FindObject("Options/HotKeys/custom_hotkey_2");
  EXPECT_EQ(second->GetParamStr("Caption"), "%Action_ComboAction_Caption%");
  auto taking = Supports<IUIElement>(second->FindObject("agents"));
  ASSERT_TRUE(taking);
  const auto taken = RuleModel::Run(taking, taking, "CopyFromOptionsItem",
                                    {{"ParamValue", Variant("/Options/ComboAction/combo_action_1/agents")}});
  ASSERT_EQ(taken->GetResult(), UI_RESULT_HANDLED);
  EXPECT_EQ(Supports<IUIList>(taking)->GetItemCount(), 4);
  EXPECT_EQ(second->GetParamStr("Caption"), "Mine");
  EXPECT_EQ(second->GetParamStr("combination_name"), "Mine");

  // The combination renamed: every key and click that took it follows; one that took another keeps
  // its name.
  auto other = model.App->FindObject("Options/Mouse/Custom Mouse Click_1");
  other->SetParam("combination_name", Variant("Theirs"));
  model.App->FindObject("Options/ComboAction/combo_action_1")->SetParam("Caption", Variant("Ours"));
  for (const char* path : {"Options/HotKeys/custom_hotkey_1", "Options/HotKeys/custom_hotkey_2"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(model.App->FindObject(path)->GetParamStr("combination_name"), "Ours");
    EXPECT_EQ(model.App->FindObject(path)->GetParamStr("Caption"), "Ours");
  }
  EXPECT_EQ(other->GetParamStr("combination_name"), "Theirs");
}

}  // namespace
