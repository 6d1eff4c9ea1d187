// The display texts of agents and actions (before language expansion), and icon references.
#include <gtest/gtest.h>

#include "model/IconReferences.h"
#include "model/uActions.h"
#include "tests/model/RuleModelFixture.h"

namespace {

class ActionDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    FModel.Load();
    FRule = FModel.AddRule("R");
    FAgent = CreateBOMObject("agent", "A");
    // The agent sits in the rule's window menu, so it finds the rule's actions.
    Supports<IUIList>(FRule->FindObject("triggers/WindowMenu/agents"))->AddItem(Supports<IUIElement>(FAgent));
  }
  std::string Text(const char* action, std::initializer_list<std::pair<const char*, Variant>> params) {
    for (const auto& [k, v] : params) FAgent->AddParam(k, v, BOM_PARAM_STORED);
    auto object = std::dynamic_pointer_cast<TAction>(FRule->FindObject(std::string("actions/") + action));
    EXPECT_NE(object, nullptr) << action;
    return object ? object->GetAgentDisplayValue(FAgent) : std::string();
  }
  void Reset() {
    for (const auto& name : FAgent->GetParamNames(BOM_PARAM_STORED, BOM_PARAM_STORED))
      if (name != "Enabled" && name != "action_kind" && name != "operation_name") FAgent->DeleteParam(name);
    FAgent->SetParam("operation_name", Variant(""));
  }

  mtest::RuleModel FModel;
  IUIElementPtr FRule;
  IBOMObjectPtr FAgent;
};

TEST_F(ActionDisplay, AgentTexts) {
  struct {
    const char* Action;
    std::vector<std::pair<const char*, Variant>> Params;
    const char* Expected;
  } cases[] = {
      {"AlignWindow", {{"window_alignment", Variant(4)}}, "%AWA_Alignment_MiddleCenter%"},
      {"AlignWindow", {{"window_alignment", Variant(13)}}, ""},
      {"AltMinimize", {{"minimize_mode", Variant("edge")}}, "%AMA_OnScreen%"},
      {"AltMinimize", {}, "%AMA_ToTray%"},
      {"ChangeProgramPriority", {{"new_priority", Variant(64)}}, "%CPPA_Priority_Low%"},
      {"ChangeProgramPriority", {}, "%CPPA_Priority_Normal%"},
      {"ComboAction", {}, "%CV_Combo%"},
      {"TransparentWindow", {{"transparency_level", Variant(100)}}, "100%% (%CV_Transparent%)"},
      {"TransparentWindow", {}, "0%% (%CV_Opaque%)"},
      {"TransparentWindow", {{"transparency_level", Variant(40)}}, "40%%"},
      {"MoveToMonitor", {{"monitor_index", Variant(-1)}}, "%MMA_Next%"},
      {"MoveToMonitor", {{"monitor_indexing_mode", Variant("primary")}}, "%MMA_Primary_Caption%"},
      {"MoveToMonitor", {{"monitor_index", Variant(2)}}, "DELL"},
      {"MoveToMonitor", {{"monitor_index", Variant(3)}}, ""},
      {"ShellExecute", {{"filename", Variant("6E6F74657061642E657865")}}, "notepad.exe"},
      {"ShellExecute", {{"filename", Variant("6G")}}, ""},
      {"RunMacro", {{"Caption", Variant("Mine")}, {"lag_enabled", Variant("-1")}, {"lag_interval", Variant("1500")}},
       "Mine (%CV_WithDelay% 1.5 %CV_TimeUnit%)"},
      {"RunMacro", {{"lag_enabled", Variant("-1")}, {"lag_interval", Variant("250")}},
       "%CV_WithDelay% 0.25 %CV_TimeUnit%"},
      {"SendMinimizeMessage", {{"lag_enabled", Variant("0")}, {"lag_interval", Variant("250")}}, ""},
      {"StayOnTop", {{"operation_name", Variant("STAYONTOPON")}}, "%SOTA_Always%"},
      {"StayOnTop", {{"operation_name", Variant("STAYONTOPOFF")}}, "%SOTA_Never%"},
  };
  FModel.App->AddParam("MonitorList", Variant("1=Generic;2=DELL"), 0);
  int n = 0;
  for (const auto& c : cases) {
    Reset();
    FAgent->SetParam("action_name", Variant(c.Action));
    std::initializer_list<std::pair<const char*, Variant>> none{};
    for (const auto& [k, v] : c.Params) FAgent->AddParam(k, v, BOM_PARAM_STORED);
    EXPECT_EQ(Text(c.Action, none), c.Expected) << "case " << n;
    ++n;
  }
}

TEST_F(ActionDisplay, StayOnTopFollowsTheActionsFreezeSwitch) {
  FAgent->AddParam("action_name", Variant("StayOnTop"), BOM_PARAM_STORED);
  FRule->FindObject("actions/StayOnTop")->SetParam("prevent_side_change", Variant(true));
  EXPECT_EQ(Text("StayOnTop", {{"operation_name", Variant("STAYONTOPON")}}), "%SOTA_Always% & %SOTA_Freeze%");
  EXPECT_EQ(Text("StayOnTop", {{"operation_name", Variant("OTHER")}}), "%SOTA_Freeze%");
  // Through the agent, as the user interface asks for it.
  FAgent->SetParam("operation_name", Variant("STAYONTOPOFF"));
  EXPECT_EQ(std::dynamic_pointer_cast<TAgent>(FAgent)->GetDisplayValue(nullptr), "%SOTA_Never% & %SOTA_Freeze%");
}

TEST_F(ActionDisplay, OwnTextsOfTheActionItems) {
  auto minimize = std::dynamic_pointer_cast<TAction>(FRule->FindObject("actions/AltMinimize"));
  for (const char* p : {"permanent_edge_icon", "use_large_icon", "keep_icon_on_top", "save_icon_pos"})
    minimize->SetParam(p, Variant(false));
  EXPECT_EQ(minimize->GetDisplayValue(minimize), "%AMA_Toggle%");
  EXPECT_EQ(minimize->GetParamStr("DisplayValue2"), "%AMA_Icon%");
  minimize->SetParam("edge_icon_mode", Variant("preview"));
  minimize->SetParam("permanent_edge_icon", Variant(true));
  minimize->SetParam("keep_icon_on_top", Variant(true));
  minimize->SetParam("tray_icon_mode", Variant("nothing"));
  EXPECT_EQ(minimize->GetDisplayValue(minimize), "%AMA_NoIcon%");
  EXPECT_EQ(minimize->GetParamStr("DisplayValue2"), "%AMA_Preview%, %AMA_Permanent%, %AMA_OnTop%, %AMA_SavePosition%");
  auto monitor = std::dynamic_pointer_cast<TAction>(FRule->FindObject("actions/MoveToMonitor"));
  EXPECT_EQ(monitor->GetDisplayValue(monitor), "%MMA_KeepRatio%");
}

TEST(IconReference, StorageEntriesAreReadBack) {
  struct {
    const char* Text;
    bool Found;
    const char* File;
    int Index;
  } cases[] = {
      {"\\icon={\\type=inline\\value=AA}\\storage={\\name={C:\\a.exe}\\index=3}", true, "C:\\a.exe", 3},
      // The second storage entry decides, as the window's reference writes two.
      {"\\icon={\\type=inline\\value=AA}\\storage={\\name={C:\\a.exe}\\index=0}"
       "\\icon={\\name=big\\type=inline\\value=BB}\\storage={\\name={C:\\b.exe}\\index=7}",
       true, "C:\\b.exe", 7},
      {"\\storage={\\name={C:\\a.exe}}", true, "C:\\a.exe", 0},
      {"\\storage={\\name={C:\\a.exe}\\index=x}", true, "C:\\a.exe", 0},
      {"\\storage={\\index=2}", true, "", 2},
      {"\\Storage={\\name={C:\\a.exe}\\index=1}", false, "kept", 99},
      {"\\icon={\\type=icoresource\\value=RulesWindow}", false, "kept", 99},
  };
  for (const auto& c : cases) {
    std::string file = "kept";
    int index = 99;
    EXPECT_EQ(ParseIconReference(c.Text, file, index), c.Found) << c.Text;
    EXPECT_EQ(file, c.File) << c.Text;
    EXPECT_EQ(index, c.Index) << c.Text;
  }
  // What the writer makes, the reader reads.
  std::string file;
  int index = -5;
  const std::string written = IconReferenceEntry("", "AA", "C:\\p.exe", 0) + IconReferenceEntry("big", "BB", "C:\\p.exe", 0);
  EXPECT_TRUE(ParseIconReference(written, file, index));
  EXPECT_EQ(file, "C:\\p.exe");
  EXPECT_EQ(index, 0);
  EXPECT_EQ(IconReferenceEntry("big", "BB", "", 0), "\\icon={\\name=big\\type=inline\\value=BB}");
}

}  // namespace
