// Hot-key options over a fake probe: effective keys, duplicate and taken-key statuses, custom hot
// keys and the settings search.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "model/uHotKeysOptions.h"
#include "model/uModelServices.h"
#include "support/KeyboardRoutines.h"
#include "tests/model/RuleModelFixture.h"

namespace {

using mtest::RuleModel;

std::string Description(const std::string& items, bool groupEnabled = true) {
  return R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <Options name="Options" type="Options"><content>
    <Options name="HotKeys" type="HOTKEYSTRIGGEROPTIONS" Enabled=")" +
         std::string(groupEnabled ? "-1" : "0") + R"("><content>)" + items + R"(</content></Options>
  </content></Options>
</App>)";
}

std::string Item(const std::string& name, const std::string& key, const std::string& extra = "") {
  return "<object name=\"" + name + "\" type=\"HOTKEYSTRIGGEROPTIONSITEM\" hotkey=\"" + key + "\" " + extra + "/>";
}

class HotKeysOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keys another program holds, and keys the center holds under its atom.
    ModelServices().HotKeyIsFree = [this](uint32_t flags, uint32_t keyCode) {
      FProbes.push_back(keyCode);
      return FTaken.count(keyCode | (flags << 16)) == 0;
    };
    ModelServices().ProductHotKeyAtomExists = [this](const std::string& text) { return FCenterKeys.count(text) > 0; };
  }
  void Load(const std::string& items, bool groupEnabled = true) { FModel.Load(Description(items, groupEnabled)); }
  IUIElementPtr Group() { return Supports<IUIElement>(FModel.App->FindObject("Options/HotKeys")); }
  IBOMObjectPtr Key(const std::string& name) { return FModel.App->FindObject("Options/HotKeys/" + name); }
  int Status(const std::string& name) { return Key(name)->GetParamInt("status", -1); }
  std::string Effective(const std::string& name) { return Key(name)->GetParamStr("combined_hot_key"); }
  // A key as the probe sees it: key code and RegisterHotKey flags.
  void Take(const std::string& text) {
    const uint32_t value = TextToHotKey(text);
    FTaken.insert((value & 0xFFFF) | (HotKeyModifiersToFlags(static_cast<uint8_t>(value >> 16)) << 16));
  }

  RuleModel FModel;
  std::set<uint32_t> FTaken;
  std::set<std::string> FCenterKeys;
  std::vector<uint32_t> FProbes;
};

TEST_F(HotKeysOptionsTest, DuplicatesAreMarkedAndClearedAsKeysMove) {
  Load(Item("A", "Win+38") + Item("B", "Win+38") + Item("C", "Win+40") + Item("Off", "Win+40", "Enabled=\"0\""));
  // After loading both holders of a duplicate carry status 1; a switched-off item holds no key.
  EXPECT_EQ(Status("A"), 1);
  EXPECT_EQ(Status("B"), 1);
  EXPECT_EQ(Status("C"), 0);
  EXPECT_EQ(Effective("Off"), "0");
  EXPECT_EQ(Status("Off"), 0);

  // Moving one holder to a free key clears both.
  Key("B")->SetParam("hotkey", Variant("Win+41"));
  EXPECT_EQ(Effective("B"), "Win+41");
  EXPECT_EQ(Status("A"), 0);
  EXPECT_EQ(Status("B"), 0);

  // Onto a held key: both become duplicates.
  Key("B")->SetParam("hotkey", Variant("Win+40"));
  EXPECT_EQ(Status("B"), 1);
  EXPECT_EQ(Status("C"), 1);

  // Switching the other holder off clears the pair.
  Key("C")->SetParam("Enabled", Variant(false));
  EXPECT_EQ(Effective("C"), "0");
  EXPECT_EQ(Status("B"), 0);
  EXPECT_EQ(Status("C"), 0);
}

TEST_F(HotKeysOptionsTest, WithThreeHoldersTheTwoLeftStayDuplicates) {
  Load(Item("A", "Win+38") + Item("B", "Win+38") + Item("C", "Win+38"));
  for (const char* name : {"A", "B", "C"}) EXPECT_EQ(Status(name), 1) << name;
  Key("C")->SetParam("hotkey", Variant("Win+39"));
  EXPECT_EQ(Status("A"), 1);
  EXPECT_EQ(Status("B"), 1);
  EXPECT_EQ(Status("C"), 0);
}

TEST_F(HotKeysOptionsTest, KeysOtherProgramsHoldAreStatusTwoAndKeepIt) {
  Take("Win+83");
  Take("Win+84");
  FCenterKeys.insert("Win+84");  // held by our own center: not another program's
  Load(Item("Taken", "Win+83") + Item("Ours", "Win+84") + Item("Other", "Win+85"));
  EXPECT_EQ(Status("Taken"), 2);
  EXPECT_EQ(Status("Ours"), 0);
  EXPECT_EQ(Status("Other"), 0);

  // Another item moving onto and away from the taken key never touches its status 2.
  Key("Other")->SetParam("hotkey", Variant("Win+83"));
  EXPECT_EQ(Status("Other"), 2);
  EXPECT_EQ(Status("Taken"), 2);
  Key("Other")->SetParam("hotkey", Variant("Win+86"));
  EXPECT_EQ(Status("Other"), 0);
  EXPECT_EQ(Status("Taken"), 2);
}

TEST_F(HotKeysOptionsTest, NoKeyIsNeverProbedNorTaken) {
  // A system that refuses every registration: the items without a key must still read 0.
  ModelServices().HotKeyIsFree = [this](uint32_t, uint32_t keyCode) {
    FProbes.push_back(keyCode);
    return false;
  };
  Load(Item("None", "0") + Item("Off", "Win+38", "Enabled=\"0\"") + Item("Held", "Win+39"));
  EXPECT_EQ(Status("None"), 0);
  EXPECT_EQ(Status("Off"), 0);
  EXPECT_EQ(Status("Held"), 2);
  Key("Held")->SetParam("Enabled", Variant(false));
  EXPECT_EQ(Status("Held"), 0);
  for (uint32_t code : FProbes) EXPECT_NE(code, 0u);
  EXPECT_FALSE(HotKeyTakenByOtherProgram(""));
  EXPECT_FALSE(HotKeyTakenByOtherProgram("0"));
  // A key stored switched off registers nothing.
  EXPECT_FALSE(HotKeyTakenByOtherProgram(HotKeyToStoredText(TextToHotKey("Ctrl+65") | (1u << 20))));
  EXPECT_TRUE(HotKeyTakenByOtherProgram("Ctrl+65"));
}

TEST_F(HotKeysOptionsTest, TheGroupSwitchTurnsEveryEffectiveKeyOffAndBack) {
  Load(Item("A", "Win+38") + Item("B", "Win+38") + Item("Off", "Win+40", "Enabled=\"0\""));
  Group()->SetParam("Enabled", Variant(false));
  for (const char* name : {"A", "B", "Off"}) {
    EXPECT_EQ(Effective(name), "0") << name;
    EXPECT_EQ(Status(name), 0) << name;
  }
  Group()->SetParam("Enabled", Variant(true));
  EXPECT_EQ(Effective("A"), "Win+38");
  EXPECT_EQ(Effective("B"), "Win+38");
  EXPECT_EQ(Effective("Off"), "0");
  EXPECT_EQ(Status("A"), 1);
  EXPECT_EQ(Status("B"), 1);

  // A group loaded switched off holds no key at all.
  Load(Item("A", "Win+38"), false);
  EXPECT_EQ(Effective("A"), "0");
}

TEST_F(HotKeysOptionsTest, CustomHotKeysAreCreatedFromTemplatesAndDeletedAlone) {
  Load(Item("StayOnTop", "Win+83"));
  auto group = Group();
  const auto create = [&](const char* templateName) {
    return RuleModel::Run(group, group, "CreateNewElement",
                          {{"TemplatePath", Variant("CustomHotkeyTemplates")},
                           {"TemplateName", Variant(templateName)},
                           {"CreatedElementType", Variant("HOTKEYSTRIGGEROPTIONSITEM")}});
  };
  EXPECT_EQ(create("AlignWindow")->GetResult(), UI_RESULT_HANDLED);
  EXPECT_EQ(create("TransparentWindow")->GetResult(), UI_RESULT_HANDLED);
  auto first = Key("custom_hotkey_1");
  ASSERT_TRUE(first);
  ASSERT_TRUE(Key("custom_hotkey_2"));
  EXPECT_TRUE(first->ParamExists("Custom"));
  EXPECT_EQ(first->GetParamStr("action_name"), "AlignWindow");
  EXPECT_EQ(first->GetParamInt("HK_Group", 0), 8);

  // A template name that names nothing creates nothing and leaves the command unhandled; an empty
  // one (a choice not made yet) is no name either, not the whole template library.
  const int before = Supports<IUIList>(group)->GetItemCount();
  for (const char* nothing : {"NoSuchTemplate", ""}) {
    EXPECT_EQ(create(nothing)->GetResult(), UI_RESULT_NOT_HANDLED) << "'" << nothing << "'";
    EXPECT_EQ(Supports<IUIList>(group)->GetItemCount(), before) << "'" << nothing << "'";
  }

  // The custom key duplicates the built-in one; deleting it clears the built-in's mark.
  first->SetParam("hotkey", Variant("Win+83"));
  EXPECT_EQ(Status("StayOnTop"), 1);
  auto deleteCommand = [&](const IBOMObjectPtr& target) {
    auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "DeleteListItem"));
    group->UpdateCommand(command, Supports<IUIElement>(target));
    return command;
  };
  EXPECT_FALSE(deleteCommand(Key("StayOnTop"))->GetEnabled());
  EXPECT_TRUE(deleteCommand(first)->GetEnabled());
  RuleModel::Run(group, Supports<IUIElement>(first), "DeleteListItem");
  EXPECT_FALSE(Key("custom_hotkey_1"));
  EXPECT_EQ(Status("StayOnTop"), 0);
  // The next new key takes the first free number.
  create("AlignWindow");
  EXPECT_TRUE(Key("custom_hotkey_1"));
}

TEST_F(HotKeysOptionsTest, TheSearchOffersVisibleKeysOfAnEnabledGroup) {
  Load(Item("Shown", "Win+38", "HK_Group=\"1\"") + Item("Hidden", "Win+103", "HK_Group=\"0\"") +
       Item("Valued", "Win+39", "HK_Group=\"6\""));
  Key("Shown")->SetParam("Caption", Variant("Maximize"));
  Key("Valued")->SetParam("Caption", Variant("Settings"));
  auto list = std::dynamic_pointer_cast<THotKeysTriggerOptions>(Group());
  ASSERT_TRUE(list);
  list->PrepareSearchableItemList();
  ASSERT_EQ(list->GetSearchableItemCount(), 2);
  TSearchableItemInfo info;
  list->GetSearchableItemInfo(0, info);
  EXPECT_EQ(info.Caption, "Shown");
  EXPECT_EQ(info.Texts, (std::vector<std::string>{"Maximize", "Shown", "1"}));
  Key("Valued")->SetParam("DisplayValue", Variant("Open"));
  TSearchableItemInfo valued;
  list->GetSearchableItemInfo(1, valued);
  EXPECT_EQ(valued.Texts.front(), "Settings: Open");

  list->SetParam("Enabled", Variant(false));
  list->PrepareSearchableItemList();
  EXPECT_EQ(list->GetSearchableItemCount(), 0);
}

}  // namespace
