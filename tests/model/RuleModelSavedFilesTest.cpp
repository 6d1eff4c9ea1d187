// The rules files the model writes, byte for byte: the old files and the sample loaded and saved,
// and 200 rules made through the model (each with its own changes to its template) saved, then
// loaded and saved again. The expected files were written by the model as it saved them before;
// ZQ_REFRESH_SAVED_FIXTURES=1 writes them anew (only when a saved form is meant to change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/model/RuleModelFixture.h"

namespace {

using mtest::RuleModel;

std::string Saved(RuleModel& model) {
  auto root = Supports<IUIElement>(model.Root());
  auto command = RuleModel::Run(root, root, "SaveSettings", {{"no_center_notify", Variant("-1")}});
  EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
  return model.Folder.Read("WindowRules.ini");
}

std::string LoadedAndSaved(const std::string& file) {
  RuleModel model;
  model.Folder.Write("WindowRules.ini", file);
  model.Load();
  return Saved(model);
}

// Rules that change their template in every way a user can: criteria texts and modes, switched
// criteria and rules, action and trigger params, a deleted action.
std::string MadeAndSaved(int count) {
  RuleModel model;
  model.Load();
  for (int r = 0; r < count; ++r) {
    auto rule = model.AddRule("Rule " + std::to_string(r));
    auto list = rule->FindObject(ModelPaths::kRuleCriterions);
    list->FindObject("WINDOWCLASSNAMECRITERION")->SetParam("criterion_text", Variant("Class" + std::to_string(r)));
    rule->FindObject("actions/TransparentWindow")->SetParam("save_current_operation", Variant(true));
    if (r % 3 == 0) {
      auto caption = list->FindObject("WINDOWCAPTIONCRITERION");
      caption->SetParam("criterion_text", Variant("^Window " + std::to_string(r) + "$"));
      caption->SetParam("exact_search", Variant(-2));
      caption->SetParam("Enabled", Variant(true));
    }
    if (r % 5 == 0) rule->SetParam("Enabled", Variant(false));
    if (r % 7 == 0) list->FindObject("WINDOWFILENAMECRITERION")->SetParam("criterion_text", Variant("\\APP.EXE"));
    if (r % 11 == 0)
      if (auto actions = rule->FindObject("actions"); actions && !actions->ContentEmpty()) {
        auto content = actions->GetContent();
        content->Delete(Variant(content->GetCount() - 1));
      }
  }
  return Saved(model);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ExpectSavedAs(const std::string& saved, const std::string& expectedFile) {
  const std::string path = omtest::SourcePath("tests/model/fixtures/" + expectedFile);
  if (const char* refresh = std::getenv("ZQ_REFRESH_SAVED_FIXTURES"); refresh && *refresh == '1') {
    std::ofstream(path, std::ios::binary) << saved;
    return;
  }
  const std::string expected = ReadFile(path);
  ASSERT_FALSE(expected.empty()) << path;
  if (saved == expected) return;
  size_t at = 0;
  while (at < saved.size() && at < expected.size() && saved[at] == expected[at]) ++at;
  const size_t from = at < 200 ? 0 : at - 200;
  FAIL() << expectedFile << ": the saved file differs at byte " << at << " (saved " << saved.size() << " bytes, expected "
         << expected.size() << ")\nsaved:    ..." << saved.substr(from, 400) << "\nexpected: ..." << expected.substr(from, 400);
}

TEST(RuleModelSavedFiles, OldFilesAndTheSampleSaveAsBefore) {
  const struct {
    const char* Source;
    const char* Expected;
  } cases[] = {
      {"tests/objectmodel/fixtures/old_WindowRules.ini", "saved_old_WindowRules.ini"},
      {"scripts/sample/WindowRules.ini", "saved_sample_WindowRules.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    const std::string file = ReadFile(omtest::SourcePath(c.Source));
    ASSERT_FALSE(file.empty());
    const std::string saved = LoadedAndSaved(file);
    ExpectSavedAs(saved, c.Expected);
    // What the model saved loads into the same model.
    EXPECT_EQ(LoadedAndSaved(saved), saved);
  }
}

// The objects that exist below an object, counting nothing still shared with a template.
int ExistingObjects(const IBOMObjectPtr& object) {
  int count = 1;
  for (const bool content : {false, true}) {
    if (content ? object->ContentEmpty() : object->SubObjectsEmpty()) continue;
    const auto list = std::dynamic_pointer_cast<TBOMSimpleCollection>(content ? object->GetContent() : object->GetSubObjects());
    if (!list) continue;
    for (int i = 0; i < list->GetCount(); ++i)
      if (const auto item = list->ExistingItemAt(i)) count += ExistingObjects(item);
  }
  return count;
}

TEST(RuleModelSavedFiles, ALoadMakesWhatTheStoredRulesReachAndSavingKeepsTheRest) {
  const std::string file = ReadFile(omtest::SourcePath("tests/model/fixtures/saved_200_rules.ini"));
  ASSERT_FALSE(file.empty());
  RuleModel model;
  model.Folder.Write("WindowRules.ini", file);
  model.Load();
  // Each rule stores 4 to 8 elements (its criteria, one action): the rest of its template (about 150
  // objects a rule) stays shared, through the initialisation of the whole model and a save.
  const int loaded = ExistingObjects(model.Root());
  EXPECT_LE(loaded, 10 * 200);
  const std::string saved = Saved(model);
  EXPECT_EQ(ExistingObjects(model.Root()), loaded);
  EXPECT_EQ(saved, file);
}

TEST(RuleModelSavedFiles, TwoHundredChangedRulesSaveAndReloadAsBefore) {
  const std::string saved = MadeAndSaved(200);
  ExpectSavedAs(saved, "saved_200_rules.ini");
  EXPECT_EQ(LoadedAndSaved(saved), saved);
}

}  // namespace
