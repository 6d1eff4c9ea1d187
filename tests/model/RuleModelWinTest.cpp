// The window side of the rule model under Windows: criteria and the rule icon from a real window,
// "dllres:" captions from a library's string table.
#include <gtest/gtest.h>

#include <windows.h>

#include "model/IconReferences.h"
#include "model/IconReferencesWin.h"
#include "support/Routines.h"
#include "model/uModelWinServices.h"
#include "tests/model/RuleModelFixture.h"
#include "tests/testlib/WinTest.h"

namespace {

class RuleModelWin : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWindowsModelServices(false);
    // Stands in for the skins library's inline icon data.
    SetInlineIconEncoder([](HICON icon) { return icon ? std::string("ICONDATA") : std::string(); });
    FModel.Load();
  }
  void TearDown() override { SetInlineIconEncoder(nullptr); }
  mtest::RuleModel FModel;
};

TEST_F(RuleModelWin, UpdateCriterionsFromARealWindowFillsTheCriteriaAndTheRuleIcon) {
  zqtest::TestWindow::Options options;
  options.className = "ZqModelRuleSource";
  options.caption = "Rule source window";
  zqtest::TestWindow window(options);
  auto rule = FModel.AddRule("From window");
  auto record = std::make_shared<TWindowInfoObject>(ModelWindowInfoOf(window.hwnd()));
  auto command = mtest::RuleModel::Run(rule, rule, "UpdateCriterions", {{"WindowHandle", Variant(record)}});
  EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
  auto list = rule->FindObject(ModelPaths::kRuleCriterions);
  EXPECT_EQ(list->FindObject("WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"), "ZqModelRuleSource");
  EXPECT_EQ(list->FindObject("WINDOWCAPTIONCRITERION")->GetParamStr("criterion_text"), "Rule source window");
  const std::string file = list->FindObject("WINDOWFILENAMECRITERION")->GetParamStr("criterion_text");
  EXPECT_NE(AsciiUpperCase(file).find("RULEMODELWINTEST.EXE"), std::string::npos) << file;
  // The test class has no icon: the caption shows none, so only the big (system) icon is written,
  // remembering the program file.
  const std::string icon = rule->GetParamStr("IconValue");
  EXPECT_EQ(icon.find("\\icon={\\type=inline"), std::string::npos) << icon;
  EXPECT_NE(icon.find("\\icon={\\name=big\\type=inline\\value=ICONDATA}\\storage={\\name={"), std::string::npos) << icon;
  std::string storedFile;
  int index = -1;
  EXPECT_TRUE(ParseIconReference(icon, storedFile, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(Supports<IWindowRule>(rule)->Matches(ModelWindowInfoOf(window.hwnd())));
}

TEST_F(RuleModelWin, WithoutAnIconTheRuleTakesTheEmptyRuleIcon) {
  auto ui = CreateBOMObject("object", "UI");
  ui->AddParam("EmptyRuleIcon", Variant("\\icon={\\type=icoresource\\value=EmptyRule}"), 0);
  FModel.App->GetSubObjects()->Add(ui);
  SetInlineIconEncoder(nullptr);
  auto rule = FModel.AddRule("No icon");
  auto record = std::make_shared<TWindowInfoObject>(TModelWindowInfo{});
  mtest::RuleModel::Run(rule, rule, "UpdateCriterions", {{"WindowHandle", Variant(record)}});
  EXPECT_EQ(rule->GetParamStr("IconValue"), "\\icon={\\type=icoresource\\value=EmptyRule}");
}

std::string CaptionAfterLoad(const std::string& text) {
  auto criterion = CreateBOMObject("WINDOWCAPTIONCRITERION", "WINDOWCAPTIONCRITERION");
  LoadObjectFromString(criterion, "<criterion><params><param name=\"criterion_text\">" + text +
                                      "</param></params></criterion>");
  return criterion->GetParamStr("criterion_text");
}

TEST_F(RuleModelWin, DllResCaptionsComeFromTheLibrarysStringTable) {
  ::SetEnvironmentVariableA("ZQ_MODEL_TEST_DIR", zqtest::ThisProgramFolder().c_str());
  EXPECT_EQ(CaptionAfterLoad("dllres:%ZQ_MODEL_TEST_DIR%ZqModelStrings.dll,$5E9"), "Task Switching");
  EXPECT_EQ(CaptionAfterLoad("dllres:" + zqtest::ThisProgramFolder() + "ZqModelStrings.dll,1513"), "Task Switching");
  // Read as data: the library's code never ran, so it is not loaded as a module now.
  EXPECT_EQ(::GetModuleHandleA("ZqModelStrings.dll"), nullptr);
  // A missing library or string leaves the stored text.
  EXPECT_EQ(CaptionAfterLoad("dllres:ZqNoSuchLibrary.dll,$5E9"), "dllres:ZqNoSuchLibrary.dll,$5E9");
  const std::string missingId = "dllres:" + zqtest::ThisProgramFolder() + "ZqModelStrings.dll,77";
  EXPECT_EQ(CaptionAfterLoad(missingId), missingId);
}

}  // namespace
