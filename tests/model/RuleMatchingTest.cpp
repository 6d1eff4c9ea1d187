// Which rule applies to a window: conditions and criteria, weights, the priority comparison, the
// last enabled criterion, and filling criteria from a window record.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/uCriterions.h"
#include "support/AnsiCodePage.h"
#include "tests/model/RuleModelFixture.h"

namespace {

struct TCriteria {
  std::string ClassName;  // empty: the criterion is off
  std::string FileName;
  std::string Caption;
  int Mode = -1;
};

class RuleMatching : public ::testing::Test {
 protected:
  void SetUp() override { FModel.Load(); }

  IUIElementPtr Rule(const std::string& name, const TCriteria& c, int itemIndex = -1) {
    auto rule = FModel.AddRule(name);
    EXPECT_NE(rule, nullptr);
    auto list = rule->FindObject(ModelPaths::kRuleCriterions);
    auto set = [&](const char* type, const std::string& text) {
      auto criterion = list->FindObject(type);
      // The caption criterion first, so that one criterion is always on while the others change.
      criterion->SetParam("criterion_text", Variant(text));
      criterion->SetParam("Enabled", Variant(!text.empty()));
    };
    set("WINDOWCAPTIONCRITERION", c.Caption);
    list->FindObject("WINDOWCAPTIONCRITERION")->SetParam("exact_search", Variant(c.Mode));
    set("WINDOWCLASSNAMECRITERION", c.ClassName);
    set("WINDOWFILENAMECRITERION", c.FileName);
    if (itemIndex >= 0) rule->AddParam("item_index", Variant(itemIndex), BOM_PARAM_STORED);
    return rule;
  }
  static IWindowRulePtr R(const IUIElementPtr& rule) { return Supports<IWindowRule>(rule); }

  mtest::RuleModel FModel;
};

TModelWindowInfo Window(const std::string& cls, const std::string& file, const std::string& caption) {
  TModelWindowInfo info;
  info.WindowClass = cls;
  info.FileName = file;
  info.WindowCaption = caption;
  return info;
}

TEST_F(RuleMatching, RulesMatchByTheirEnabledCriteria) {
  auto notepad = R(Rule("Notepad", {"Notepad", "\\notepad.exe", "", -1}));
  auto editor = R(Rule("Editor", {"", "", "Untitled", 0}));
  auto regex = R(Rule("Empty caption", {"", "", "^$", -2}));
  struct {
    TModelWindowInfo Info;
    bool Notepad, Editor, Regex;
  } cases[] = {
      {Window("Notepad", "C:\\Windows\\NOTEPAD.EXE", "Untitled - Notepad"), true, true, false},
      {Window("Notepad", "C:\\Tools\\other.exe", "x"), false, false, false},  // every criterion must match
      {Window("Edit", "C:\\a.exe", "Untitled"), false, true, false},
      {Window("Edit", "C:\\a.exe", ""), false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(notepad->Matches(c.Info), c.Notepad) << c.Info.WindowCaption;
    EXPECT_EQ(editor->Matches(c.Info), c.Editor) << c.Info.WindowCaption;
    EXPECT_EQ(regex->Matches(c.Info), c.Regex) << c.Info.WindowCaption;
  }
}

TEST_F(RuleMatching, ADisabledConditionOrOneWithoutEnabledCriteriaNeverMatches) {
  auto rule = Rule("Any", {"Notepad", "", "", -1});
  const auto info = Window("Notepad", "", "");
  ASSERT_TRUE(R(rule)->Matches(info));
  auto condition = rule->FindObject("conditions/DefaultCondition");
  condition->SetParam("Enabled", Variant(false));
  EXPECT_FALSE(R(rule)->Matches(info));
  condition->SetParam("Enabled", Variant(true));
  // Switched off behind the model's back (as a file may store it): no enabled criterion at all.
  auto list = rule->FindObject(ModelPaths::kRuleCriterions);
  for (const char* type : {"WINDOWCLASSNAMECRITERION", "WINDOWFILENAMECRITERION", "WINDOWCAPTIONCRITERION"})
    std::dynamic_pointer_cast<TBOMObject>(list->FindObject(type))->AddParam("Enabled", Variant(false), 1);
  // AddParam goes through the same check, so the last one is back on; a stored file can still
  // hold them all off, which the loader does not check.
  int enabled = 0;
  for (const char* type : {"WINDOWCLASSNAMECRITERION", "WINDOWFILENAMECRITERION", "WINDOWCAPTIONCRITERION"})
    enabled += list->FindObject(type)->GetParamBool("Enabled", false);
  EXPECT_EQ(enabled, 1);
}

TEST_F(RuleMatching, TheLastEnabledCriterionStaysOn) {
  auto rule = Rule("Two", {"Notepad", "\\notepad.exe", "", -1});
  auto list = rule->FindObject(ModelPaths::kRuleCriterions);
  auto cls = list->FindObject("WINDOWCLASSNAMECRITERION");
  auto file = list->FindObject("WINDOWFILENAMECRITERION");
  file->SetParam("Enabled", Variant(false));
  EXPECT_FALSE(file->GetParamBool("Enabled", true)) << "one of two enabled criteria may go off";
  cls->SetParam("Enabled", Variant(false));
  EXPECT_TRUE(cls->GetParamBool("Enabled", false)) << "the only enabled criterion stays on";
}

TEST_F(RuleMatching, WeightsFollowTheWeightedCriteria) {
  struct {
    TCriteria C;
    int Weight;
  } cases[] = {
      {{"", "", "", -1}, 0},      {{"C", "", "", -1}, 8},     {{"", "F", "", -1}, 4},
      {{"", "", "T", -1}, 16},    {{"", "", "T", 0}, 15},     {{"", "", "T", -2}, 14},
      {{"", "", "T", 7}, 0},      {{"C", "F", "T", 0}, 27},   {{"C", "", "T", -1}, 24},
      {{"C", "F", "T", -1}, 28},
  };
  int n = 0;
  for (const auto& c : cases) EXPECT_EQ(R(Rule("W" + std::to_string(n++), c.C))->GetWeight(), c.Weight) << n;
}

TEST_F(RuleMatching, PriorityComparesWeightThenPatternsThenListPosition) {
  struct {
    TCriteria A;
    int IndexA;
    TCriteria B;
    int IndexB;
    int Sign;  // sign of A.ComparePriority(B): negative when A wins
  } cases[] = {
      // 27 beats 24, whatever the patterns.
      {{"C", "F", "zzz", 0}, -1, {"A", "", "a", -1}, -1, -1},
      // A longer substring caption wins.
      {{"", "", "Notepad", 0}, -1, {"", "", "Note", 0}, -1, -1},
      // Exact captions go by the ordinal order of the patterns.
      {{"", "", "Note", -1}, -1, {"", "", "Notepad", -1}, -1, -1},
      {{"", "", "b", -1}, -1, {"", "", "B", -1}, -1, 1},
      // Class names by ordinal order; file patterns by length first.
      {{"Abc", "", "", -1}, -1, {"Abd", "", "", -1}, -1, -1},
      {{"", "\\x.exe", "", -1}, -1, {"", "\\long.exe", "", -1}, -1, 1},
      // Identical criteria: the list position, or equal without one.
      {{"C", "", "", -1}, 3, {"C", "", "", -1}, 5, -1},
      {{"C", "", "", -1}, 5, {"C", "", "", -1}, -1, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto a = R(Rule("A" + std::to_string(n), c.A, c.IndexA));
    auto b = R(Rule("B" + std::to_string(n), c.B, c.IndexB));
    const int result = a->ComparePriority(b);
    EXPECT_EQ((result > 0) - (result < 0), c.Sign) << "case " << n;
    ++n;
  }
}

TEST_F(RuleMatching, PriorityIsAntisymmetricOverAFixtureSet) {
  const TCriteria set[] = {{"C", "F", "Note", 0}, {"C", "", "Notepad", -1}, {"C", "", "Note", -1},
                           {"", "\\n.exe", "", -1}, {"Cls", "", "", -1},    {"", "", "^a$", -2},
                           {"C", "", "", -1},       {"C", "F", "T", 0},     {"", "", "Notepad", 0}};
  std::vector<IWindowRulePtr> rules;
  int n = 0;
  for (const auto& c : set) rules.push_back(R(Rule("S" + std::to_string(n), c, n))), ++n;
  for (size_t i = 0; i < rules.size(); ++i)
    for (size_t j = 0; j < rules.size(); ++j) {
      const int ab = rules[i]->ComparePriority(rules[j]);
      const int ba = rules[j]->ComparePriority(rules[i]);
      EXPECT_EQ((ab > 0) - (ab < 0), -((ba > 0) - (ba < 0))) << i << " vs " << j;
    }
}

TEST_F(RuleMatching, TheBestRuleIsTheHeaviestMatch) {
  Rule("Loose", {"Notepad", "", "", -1});
  Rule("Tight", {"Notepad", "\\notepad.exe", "Untitled - Notepad", -1});
  Rule("Other", {"Edit", "", "", -1});
  auto rules = std::dynamic_pointer_cast<TWindowRules>(FModel.Rules());
  auto best = rules->FindBestRule(Window("Notepad", "C:\\NOTEPAD.EXE", "Untitled - Notepad"));
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->GetName(), "Tight");
  EXPECT_EQ(rules->FindBestRule(Window("Static", "", "")), nullptr);
}

// Matching keeps what it read of a rule: every later change of the rule, of its criteria, its
// conditions or the list must show in the next answer.
TEST_F(RuleMatching, TheBestRuleFollowsEveryChangeAfterMatching) {
  Rule("Loose", {"Notepad", "", "", -1});
  auto tight = Rule("Tight", {"Notepad", "\\notepad.exe", "", -1});
  auto rules = std::dynamic_pointer_cast<TWindowRules>(FModel.Rules());
  const auto window = Window("Notepad", "C:\\NOTEPAD.EXE", "Untitled - Notepad");
  auto best = [&] {
    auto rule = rules->FindBestRule(window);
    return rule ? rule->GetName() : std::string("none");
  };
  auto criteria = tight->FindObject(ModelPaths::kRuleCriterions);
  auto condition = tight->FindObject("conditions/DefaultCondition");
  const struct {
    const char* Change;
    std::function<void()> Make;
    const char* Best;
  } steps[] = {
      {"as made", [] {}, "Tight"},
      {"file pattern of another program",
       [&] { criteria->FindObject("WINDOWFILENAMECRITERION")->SetParam("criterion_text", Variant("\\edit.exe")); },
       "Loose"},
      {"file pattern back in lower case",
       [&] { criteria->FindObject("WINDOWFILENAMECRITERION")->SetParam("criterion_text", Variant("\\notepad.exe")); },
       "Tight"},
      {"rule switched off", [&] { tight->SetParam("Enabled", Variant(false)); }, "Loose"},
      {"rule switched on", [&] { tight->SetParam("Enabled", Variant(true)); }, "Tight"},
      {"condition switched off", [&] { condition->SetParam("Enabled", Variant(false)); }, "Loose"},
      {"condition switched on", [&] { condition->SetParam("Enabled", Variant(true)); }, "Tight"},
      {"caption regular expression that fails",
       [&] {
         auto caption = criteria->FindObject("WINDOWCAPTIONCRITERION");
         caption->SetParam("criterion_text", Variant("^Saved"));
         caption->SetParam("exact_search", Variant(-2));
         caption->SetParam("Enabled", Variant(true));
       },
       "Loose"},
      {"caption regular expression that matches",
       [&] { criteria->FindObject("WINDOWCAPTIONCRITERION")->SetParam("criterion_text", Variant("^Untitled")); },
       "Tight"},
      {"a heavier rule joins the list", [&] { Rule("Heavier", {"Notepad", "\\notepad.exe", "Untitled - Notepad", -1}); },
       "Heavier"},
      {"the heavier rule leaves it", [&] {
         auto list = Supports<IUIList>(FModel.Rules());
         list->DeleteItem(list->GetItem(Variant("Heavier")));
       },
       "Tight"},
  };
  for (const auto& step : steps) {
    step.Make();
    EXPECT_EQ(best(), step.Best) << step.Change;
  }
}

// A regular expression is compiled once for a rule however many windows it meets, and again only
// when its pattern changes.
TEST_F(RuleMatching, ARegularExpressionIsCompiledOncePerPattern) {
  auto& match = ModelServices().Match;
  auto compile = match.CompileCaptionRegex;
  ASSERT_TRUE(compile);
  auto compiled = std::make_shared<std::vector<std::string>>();
  match.CompileCaptionRegex = [compile, compiled](const std::string& pattern) {
    compiled->push_back(pattern);
    return compile(pattern);
  };
  auto rule = Rule("Titles", {"", "", "^Window [0-9]+$", -2});
  auto rules = std::dynamic_pointer_cast<TWindowRules>(FModel.Rules());
  int matched = 0;
  for (int w = 0; w < 50; ++w)
    if (rules->FindBestRule(Window("Any", "", "Window " + std::to_string(w)))) ++matched;
  EXPECT_EQ(matched, 50);
  EXPECT_EQ(rules->FindBestRule(Window("Any", "", "Window x")), nullptr);
  EXPECT_EQ(*compiled, std::vector<std::string>{"^Window [0-9]+$"});
  rule->FindObject(ModelPaths::kRuleCriterions)->FindObject("WINDOWCAPTIONCRITERION")->SetParam(
      "criterion_text", Variant("^Window x$"));
  EXPECT_NE(rules->FindBestRule(Window("Any", "", "Window x")), nullptr);
  EXPECT_EQ(rules->FindBestRule(Window("Any", "", "Window 1")), nullptr);
  EXPECT_EQ(*compiled, (std::vector<std::string>{"^Window [0-9]+$", "^Window x$"}));
  ResetModelServices();
}

TEST_F(RuleMatching, UpdateCriterionsTakesTheWindowRecordByReferenceOnly) {
  auto rule = Rule("From window", {"x", "", "", -1});
  auto list = rule->FindObject(ModelPaths::kRuleCriterions);
  auto record = std::make_shared<TWindowInfoObject>(Window("Notepad", "notepad.exe", "Untitled"));
  auto command = mtest::RuleModel::Run(rule, rule, "UpdateCriterions", {{"WindowHandle", Variant(record)}});
  EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
  EXPECT_EQ(list->FindObject("WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"), "Notepad");
  EXPECT_EQ(list->FindObject("WINDOWCAPTIONCRITERION")->GetParamStr("criterion_text"), "Untitled");
  // A bare file name gets a leading "\"; a wildcard pattern stays as it is.
  EXPECT_EQ(list->FindObject("WINDOWFILENAMECRITERION")->GetParamStr("criterion_text"), "\\notepad.exe");
  record->Info.FileName = "*.exe";
  mtest::RuleModel::Run(rule, rule, "UpdateCriterions", {{"WindowHandle", Variant(record)}});
  EXPECT_EQ(list->FindObject("WINDOWFILENAMECRITERION")->GetParamStr("criterion_text"), "*.exe");
  // An address in the command text names no window: the texts empty, nothing is read.
  const auto address = static_cast<int64_t>(reinterpret_cast<intptr_t>(record.get()));
  mtest::RuleModel::Run(rule, rule, "UpdateCriterions", {{"WindowHandle", Variant(address)}});
  EXPECT_EQ(list->FindObject("WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"), "");
}

TEST_F(RuleMatching, HintAndContextOfTheCriterionList) {
  auto rule = Rule("Hinted", {"Cls", "\\f.exe", "", -1});
  auto list = Supports<IUIElement>(rule->FindObject(ModelPaths::kRuleCriterions));
  auto store = mtest::RuleModel::Run(list, list, "StoreContext", {{"ShowHint", Variant(true)}});
  EXPECT_EQ(store->GetResult(), UI_RESULT_HANDLED);
  EXPECT_EQ(store->GetParamStr("WINDOWCLASSNAMECRITERION"), "Cls");
  EXPECT_EQ(store->GetHint(), "Window class: Cls\r\nProgram file: \\f.exe\r\nWindow caption: ")
      << "one line per criterion, its language caption and pattern";
  auto restore = mtest::RuleModel::Run(list, list, "RestoreContext", {{"WINDOWCLASSNAMECRITERION", Variant("Back")}});
  EXPECT_EQ(list->FindObject("WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"), "Back");
  EXPECT_EQ(list->FindObject("WINDOWFILENAMECRITERION")->GetParamStr("criterion_text"), "");
}

// A picked title beyond the ANSI code page fills the caption criterion exactly, and the context
// kept around an edit carries it back whole; a title the code page holds stays an ANSI string.
TEST_F(RuleMatching, APickedTitleBeyondTheCodePageIsKeptWhole) {
  const std::wstring title = L"\u00DCberblick \u6771\u4EAC \xD83D\xDE80";
  auto rule = Rule("Unicode", {"x", "", "", -1});
  auto list = Supports<IUIElement>(rule->FindObject(ModelPaths::kRuleCriterions));
  auto caption = list->FindObject("WINDOWCAPTIONCRITERION");
  TModelWindowInfo info = Window("Notepad", "notepad.exe", WideToAnsi(title));
  info.WideCaption = title;
  auto record = std::make_shared<TWindowInfoObject>(info);
  mtest::RuleModel::Run(rule, rule, "UpdateCriterions", {{"WindowHandle", Variant(record)}});
  EXPECT_EQ(caption->GetParam("criterion_text"), Variant(title));
  auto store = mtest::RuleModel::Run(list, list, "StoreContext", {});
  caption->SetParam("criterion_text", Variant("changed"));
  mtest::RuleModel::Run(list, list, "RestoreContext",
                        {{"WINDOWCAPTIONCRITERION", store->GetParam("WINDOWCAPTIONCRITERION")}});
  EXPECT_EQ(caption->GetParam("criterion_text"), Variant(title));

  record->Info.WideCaption = L"caf\u00E9";
  mtest::RuleModel::Run(rule, rule, "UpdateCriterions", {{"WindowHandle", Variant(record)}});
  EXPECT_EQ(caption->GetParam("criterion_text"), Variant("caf\xE9"));
}

// Titles beyond the code page are compared in Unicode: a pattern of "?" marks (what an ANSI pick
// once stored) matches no such title, the stored Unicode pattern only its own window, and a "?" of
// a regular expression keeps its meaning over Latin titles.
TEST_F(RuleMatching, TitlesBeyondTheCodePageAreComparedInUnicodeNeverThroughQuestionMarks) {
  const std::wstring note = L"\u0417\u0430\u043C\u0435\u0442\u043A\u0430.txt - Notepad";  // "Zametka"
  const std::wstring other = L"\u0417\u0430\u043F\u0438\u0441\u043A\u0430.txt - Notepad";  // "Zapiska"
  ASSERT_EQ(WideToAnsi(note), WideToAnsi(other)) << "both titles read \"???????.txt - Notepad\" in ANSI";
  auto wide = [](const std::wstring& title) {
    TModelWindowInfo info = Window("Notepad", "notepad.exe", WideToAnsi(title));
    info.WideCaption = title;
    return info;
  };
  auto unicode = R(Rule("Unicode", {"", "", WideToAnsiText(note), -1}));
  auto marks = R(Rule("Marks", {"", "", WideToAnsi(note), -1}));
  auto contains = R(Rule("Contains", {"", "", "?.txt", 0}));
  auto regex = R(Rule("Regex", {"", "", "^Note?pad", -2}));
  struct {
    const char* Name;
    TModelWindowInfo Info;
    bool Unicode, Marks, Contains, Regex;
  } cases[] = {
      {"its own window", wide(note), true, false, false, false},
      {"the other title", wide(other), false, false, false, false},
      {"a title of real question marks", Window("Notepad", "", WideToAnsi(note)), false, true, true, false},
      {"a Latin title", wide(L"Notepad"), false, false, false, true},
      {"a Latin title without the optional letter", wide(L"Notpad"), false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(unicode->Matches(c.Info), c.Unicode);
    EXPECT_EQ(marks->Matches(c.Info), c.Marks);
    EXPECT_EQ(contains->Matches(c.Info), c.Contains);
    EXPECT_EQ(regex->Matches(c.Info), c.Regex);
  }
}

TEST(CaptionResourceReference, ModuleAndIdAreParsed) {
  struct {
    const char* Text;
    bool Ok;
    const char* Module;
    uint32_t Id;
  } cases[] = {
      {"dllres:%SystemRoot%\\System32\\twinui.pcshell.dll,$5E9", true, "%SystemRoot%\\System32\\twinui.pcshell.dll", 0x5E9},
      {"ignored before dllres:user32.dll,12", true, "user32.dll", 12},
      {"dllres:user32.dll,abc", false, "", 0},
      {"dllres:user32.dll,0", false, "", 0},
      {"dllres:user32.dll", false, "", 0},
      {"plain caption", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string module;
    uint32_t id = 0;
    EXPECT_EQ(ParseCaptionResourceReference(c.Text, module, id), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(module, c.Module);
      EXPECT_EQ(id, c.Id);
    }
  }
}

}  // namespace
