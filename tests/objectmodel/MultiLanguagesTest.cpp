#include "objectmodel/MultiLanguages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/objectmodel/ObjectModelTestFiles.h"

namespace {

using omtest::ResourceBlob;
using omtest::TempFolder;

std::string LanguageFile(const std::string& id, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& strings,
                         const std::string& nativeName = std::string()) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<language id=\"" + id + "\" name=\"" + name + "\"";
  if (!nativeName.empty()) text += " original_name=\"" + nativeName + "\"";
  text += ">\n  <strings>\n";
  for (const auto& [key, value] : strings)
    text += "    <string name=\"" + key + "\">" + value + "</string>\n";
  return text + "  </strings>\n</language>\n";
}

class TranslationModeGuard {
 public:
  explicit TranslationModeGuard(bool on) { SetTranslationMode(on); }
  ~TranslationModeGuard() { SetTranslationMode(false); }
};

class ExpandTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FTexts.SetString("Greeting", "Hello");
    FTexts.SetString("Padded", "  padded  ");
    FTexts.SetString("Nested", "<%Greeting%>");
    FTexts.SetString("PaddedNested", "(%Padded%)");
    FTexts.SetVariable("appname", "Zelquar");
  }
  TMultiLanguages FTexts;
};

TEST_F(ExpandTextTest, PercentNamesExpandByTheirKind) {
  const struct {
    const char* Text;
    bool Trim;
    const char* Expected;
  } cases[] = {
      {"%%", false, "%"},
      {"50%% off", false, "50% off"},
      {"100%", false, "100%"},
      {"a%b", false, "a%b"},
      {"%Greeting", false, "%Greeting"},
      {"%Greeting%, world", false, "Hello, world"},
      {"[%Missing%]", false, "[]"},
      {"%Nested%", false, "<Hello>"},
      {"[%Padded%]", false, "[  padded  ]"},
      {"[%Padded%]", true, "[padded]"},
      // Only the inserted string is trimmed; the text around it and nested strings keep their blanks.
      {"  keep %Greeting%  ", true, "  keep Hello  "},
      {"%PaddedNested%", true, "(  padded  )"},
      {"%appname% 8", false, "Zelquar 8"},
      {"%0x0%", false, ""},
      {"%0x1F%", false, ""},
      {"%0x%", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FTexts.ExpandText(c.Text, c.Trim), c.Expected) << c.Text << (c.Trim ? " (trimmed)" : "");
}

TEST_F(ExpandTextTest, ErrorCodeInsertsTheSystemMessage) {
  const std::string text = FTexts.ExpandText("[%0x3%]", false);
  ASSERT_GT(text.size(), 2u);
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.back(), ']');
  EXPECT_EQ(text.find('%'), std::string::npos);
  // "0X" is no error-code name: it is an ordinary (missing) string.
  EXPECT_EQ(FTexts.ExpandText("[%0X3%]", false), "[]");
}

TEST_F(ExpandTextTest, VariablesWinOverStringsAndMatchExactCase) {
  FTexts.SetString("appname", "from the strings");
  EXPECT_EQ(FTexts.ExpandText("%appname%", false), "Zelquar");
  // String keys ignore case, variable names during expansion do not.
  EXPECT_EQ(FTexts.ExpandText("%APPNAME%", false), "from the strings");
  FTexts.SetVariable("AppName", "replaced");
  std::string value;
  ASSERT_TRUE(FTexts.FindVariable("appname", value));
  EXPECT_EQ(value, "replaced");
  EXPECT_FALSE(FTexts.FindVariable("AppName", value)) << "the first spelling stays";
}

TEST_F(ExpandTextTest, RecursiveStringsEnd) {
  FTexts.SetString("Self", "x%Self%");
  FTexts.SetString("Ping", "ping %Pong%");
  FTexts.SetString("Pong", "pong %Ping%");
  EXPECT_EQ(FTexts.ExpandText("%Self%", false), "x");
  EXPECT_EQ(FTexts.GetString("Self", ""), "xx") << "the raw string is one level, its reference a second";
  EXPECT_EQ(FTexts.ExpandText("%Ping%", false), "ping pong ");
}

TEST_F(ExpandTextTest, LongChainsStopAtTheDepthLimit) {
  for (int i = 0; i < 30; ++i)
    FTexts.SetString("S" + std::to_string(i), std::to_string(i) + "%S" + std::to_string(i + 1) + "%");
  std::string expected;
  for (int i = 0; i < TMultiLanguages::kMaxExpansionDepth; ++i) expected += std::to_string(i);
  EXPECT_EQ(FTexts.ExpandText("%S0%", false), expected);
  // A chain within the limit expands whole.
  EXPECT_EQ(FTexts.ExpandText("%S26%", false), "26272829");
}

// Strings that each insert the next one several times would multiply a short text without end.
TEST_F(ExpandTextTest, ExpansionIsBoundedInLengthAndCount) {
  const std::string chunk(1000, 'x');
  FTexts.SetString("L0", chunk);
  for (int i = 1; i < 15; ++i) {
    const std::string next = "%L" + std::to_string(i - 1) + "%";
    FTexts.SetString("L" + std::to_string(i), next + next);
  }
  // 2^14 * 1000 characters: far past the length bound, so the text stays as it was.
  EXPECT_EQ(FTexts.ExpandText("[%L14%]", false), "[%L14%]");
  EXPECT_EQ(FTexts.GetString("L14", ""), "%L13%%L13%");
  // Within the bounds: 2^5 * 1000 characters.
  EXPECT_EQ(FTexts.ExpandText("%L5%", false).size(), 32000u);

  // Many short names: the count bound stops them even though the text stays short.
  FTexts.SetString("E0", "");
  for (int i = 1; i < 16; ++i) {
    const std::string next = "%E" + std::to_string(i - 1) + "%";
    FTexts.SetString("E" + std::to_string(i), next + next + next);
  }
  EXPECT_EQ(FTexts.ExpandText("%E15%", false), "%E15%");
  EXPECT_EQ(FTexts.ExpandText("a%E5%b", false), "ab") << "3^5 names are within the bound";
}

TEST(MultiLanguagesTest, MissingKeyGivesTheDefaultOrInTranslationModeTheKey) {
  TMultiLanguages texts;
  texts.SetString("Known", "known %Other%");
  texts.SetString("Other", "other");
  EXPECT_EQ(texts.GetString("Known", "default"), "known other");
  EXPECT_EQ(texts.GetString("Unknown", "default %Other%"), "default other");
  {
    TranslationModeGuard translating(true);
    EXPECT_EQ(texts.GetString("Unknown", "default"), "Unknown");
    EXPECT_EQ(texts.ExpandText("[%Unknown%]", false), "[Unknown]");
  }
  EXPECT_EQ(texts.GetRawString("Unknown", "default"), "default");
}

TEST(MultiLanguagesTest, LanguageFileOverlaysTheEnglishStrings) {
  TempFolder folder;
  folder.Write("en.lng", LanguageFile("en", "English", {{"Save", "Save"}, {"Close", "Close"}}));
  folder.Write("de.lng", LanguageFile("de", "German", {{"Save", "Speichern"}, {"", "no name"}}));
  folder.Write("nostrings.lng", "<language id=\"xx\" name=\"None\"><other/></language>");
  TMultiLanguages texts;
  ASSERT_TRUE(texts.LoadStrings(folder.Config("en.lng")));
  ASSERT_TRUE(texts.LoadStrings(folder.Config("de.lng")));
  EXPECT_EQ(texts.GetString("Save", ""), "Speichern");
  EXPECT_EQ(texts.GetString("Close", ""), "Close") << "a key the language lacks keeps its English text";
  EXPECT_EQ(texts.GetStringCount(), 2) << "strings without a name contribute nothing";
  EXPECT_EQ(texts.GetCurrentLanguage(), "de");
  EXPECT_EQ(texts.GetCurrentLanguageName(), "German");

  EXPECT_FALSE(texts.LoadStrings(folder.Config("nostrings.lng")));
  EXPECT_EQ(texts.GetStringCount(), 2);
  EXPECT_FALSE(texts.LoadStrings(folder.Config("missing.lng")));
}

TEST(MultiLanguagesTest, LoadLanguageLaysTheLanguageOverTheBuiltInFile) {
  ResourceBlob data("iniresource", {{"default.lng", omtest::DataFile("default.lng")}});
  TempFolder folder;
  folder.Write("german.lng", LanguageFile("de", "Deutsch", {{"CV_Left", "Links"}}));
  folder.Write("fr.lng", LanguageFile("fr", "French", {{"CV_Right", "Droite"}}));
  folder.Write("broken.lng", "<language id=\"zz\" name=\"Broken\"><strings><string name=\"CV_Left\">");
  TMultiLanguages texts;
  texts.SetLanguagesFolder(folder.Config());
  texts.UpdateLanguageList(nullptr);

  // By the identifier of an installed language.
  ASSERT_TRUE(texts.LoadLanguage("de"));
  EXPECT_EQ(texts.GetString("CV_Left", ""), "Links");
  EXPECT_EQ(texts.GetString("CV_Right", ""), "Right");
  EXPECT_EQ(texts.GetCurrentLanguage(), "de");

  // By a file name in the languages folder; the previous language is gone.
  ASSERT_TRUE(texts.LoadLanguage("fr"));
  EXPECT_EQ(texts.GetString("CV_Left", ""), "Left");
  EXPECT_EQ(texts.GetString("CV_Right", ""), "Droite");

  // A damaged file leaves the built-in texts.
  EXPECT_TRUE(texts.LoadLanguage("broken"));
  EXPECT_EQ(texts.GetString("CV_Left", ""), "Left");

  EXPECT_TRUE(texts.LoadLanguage(""));
  EXPECT_EQ(texts.GetCurrentLanguage(), "en");

  {
    TranslationModeGuard translating(true);
    ASSERT_TRUE(texts.LoadLanguage("de"));
    EXPECT_EQ(texts.GetString("CV_Right", ""), "CV_Right") << "no built-in texts while translating";
    EXPECT_FALSE(texts.LoadLanguage("nothing"));
  }
}

TEST(MultiLanguagesTest, ScanningListsEachIdentifierOnce) {
  TempFolder folder;
  folder.Write("a.lng", LanguageFile("x", "Ex", {}, "Eks"));
  folder.Write("b.lng", LanguageFile("x", "Second Ex", {}));
  folder.Write("c.lng", LanguageFile("y", "", {}));
  folder.Write("d.lng", "not a language file");
  folder.Write("e.txt", LanguageFile("t", "Text", {}));
  folder.Write("f.LNG", LanguageFile("f", "Upper case extension", {}));
  folder.Write("g.lng", LanguageFile("g", "Registered by the filter", {}));
  TMultiLanguages texts;
  texts.SetLanguagesFolder(folder.Config());

  std::vector<std::string> seen;
  texts.UpdateLanguageList([&](const std::string& path, TLanguages& languages) {
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    seen.push_back(name);
    if (name != "g.lng") return 1;
    languages.Add("g", "g", path, "g");
    return 0;
  });
  EXPECT_EQ(seen.size(), 6u) << "only .lng files reach the filter";

  TLanguages& languages = texts.GetLanguages();
  ASSERT_EQ(languages.GetCount(), 3) << "x, f and g; y has no name and d is no language file";
  const TLanguage* x = languages.GetItems(Variant(std::string("X")));
  ASSERT_NE(x, nullptr);
  // Whichever of a.lng and b.lng the listing gave first is the one kept.
  const size_t a = std::find(seen.begin(), seen.end(), "a.lng") - seen.begin();
  const size_t b = std::find(seen.begin(), seen.end(), "b.lng") - seen.begin();
  EXPECT_EQ(x->GetName(), a < b ? "Ex" : "Second Ex");
  EXPECT_EQ(x->GetDisplayName(), a < b ? "Ex - Eks" : "Second Ex");
  const TLanguage* g = languages.GetItems(Variant(std::string("g")));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetName(), "g") << "the filter's own entry stays; the file was not read";

  EXPECT_EQ(languages.Add("x", "again", "", ""), nullptr);
  EXPECT_NE(languages.GetItems(Variant(0)), nullptr);
  EXPECT_EQ(languages.GetItems(Variant(3)), nullptr);
}

TEST(MultiLanguagesTest, BuiltInFileHoldsTheEnglishTexts) {
  TMultiLanguages texts;
  ASSERT_TRUE(texts.LoadStrings(omtest::SourcePath("data/iniresource/default.lng")));
  EXPECT_EQ(texts.GetCurrentLanguage(), "en");
  for (const char* key : {"CV_Left", "CV_Right", "CV_Middle"}) EXPECT_TRUE(texts.StringExists(key)) << key;
  EXPECT_EQ(texts.GetString("CV_Middle", ""), "Middle");
  // The language list registers a file from its second line without parsing it.
  std::istringstream lines(omtest::DataFile("default.lng"));
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_NE(second.find(" id=\"en\""), std::string::npos);
}

TEST(MultiLanguagesTest, PackedBuiltInTextsLoad) {
  omtest::PackedData data;
  TMultiLanguages texts;
  texts.SetLanguagesFolder(omtest::SourcePath("no-languages-here"));
  ASSERT_TRUE(texts.LoadLanguage(""));
  EXPECT_EQ(texts.GetString("CV_Left", ""), "Left");
}

TEST(MultiLanguagesTest, RoutinesUseTheProcessWideInstance) {
  ASSERT_NE(GetMultiLanguages(), nullptr);
  SetLanguageVariable("omtest_variable", "value");
  EXPECT_EQ(ExpandLanguageText("[%omtest_variable%]", false), "[value]");
  EXPECT_EQ(GetLanguageString("omtest_missing", "fallback"), "fallback");
  EXPECT_FALSE(LanguageStringExists("omtest_missing"));
}

}  // namespace
