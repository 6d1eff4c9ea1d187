// The window side of the rule model under Windows: criteria and the rule icon from a real window,
// "dllres:" captions from a library's string table, and icons in image lists.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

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

TEST(ImageListIcons, ABigIconGoesInAtTheListSize) {
  BYTE andMask[48 * 48 / 8];
  BYTE xorMask[48 * 48 / 8];
  memset(andMask, 0x00, sizeof andMask);
  memset(xorMask, 0xFF, sizeof xorMask);
  HICON big = ::CreateIcon(::GetModuleHandleA(nullptr), 48, 48, 1, 1, andMask, xorMask);
  ASSERT_NE(big, nullptr);
  HIMAGELIST list = ::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageListAddIcon(list, big), 0);
  EXPECT_EQ(ImageListAddIcon(list, nullptr), -1);
  EXPECT_EQ(::ImageList_GetImageCount(list), 1);
  IMAGEINFO image{};
  ASSERT_TRUE(::ImageList_GetImageInfo(list, 0, &image));
  EXPECT_EQ(image.rcImage.right - image.rcImage.left, 16);
  EXPECT_EQ(image.rcImage.bottom - image.rcImage.top, 16);
  // The caller's icon is still its own and valid.
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(big, &info));
  BITMAP mask{};
  ::GetObjectA(info.hbmMask, sizeof mask, &mask);
  EXPECT_EQ(mask.bmWidth, 48);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  ImageListReplaceIcon(list, 0, big);
  EXPECT_EQ(::ImageList_GetImageCount(list), 1);
  ::ImageList_Destroy(list);
  ::DestroyIcon(big);
}

TEST(IconPreview, TheImageIsCentredRoundingTowardZero) {
  EXPECT_EQ(IconPreviewOrigin(16, 16, 19, 16).x, -1);
  EXPECT_EQ(IconPreviewOrigin(20, 18, 16, 16).x, 2);
  EXPECT_EQ(IconPreviewOrigin(20, 18, 16, 16).y, 1);
}

}  // namespace
