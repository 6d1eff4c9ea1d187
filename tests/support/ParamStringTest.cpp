// Parameter strings, object factory strings and the class registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GeneralClasses.h"
#include "support/ModelNames.h"
#include "support/QRVCollection.h"
#include "support/Routines.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs NonEmptyRows(const TTwoArrayOfString& rows) {
  Pairs out;
  for (const auto& r : rows)
    if (!r[0].empty() || !r[1].empty()) out.emplace_back(r[0], r[1]);
  return out;
}

struct SplitCase {
  const char* text;
  int count;
  Pairs pairs;
};

TEST(ParameterString, SplitsIntoNameValuePairs) {
  const std::vector<SplitCase> cases = {
      {R"(\a=1\b=2)", 2, {{"a", "1"}, {"b", "2"}}},
      {R"(a=1\b=2)", 2, {{"a", "1"}, {"b", "2"}}},
      {R"(\a=1\\b=2)", 2, {{"a", "1"}, {"b", "2"}}},
      {R"(\a={x\y}\b=2)", 2, {{"a", R"(x\y)"}, {"b", "2"}}},
      {R"(\a={x{y\z}}\b=2)", 2, {{"a", R"(x{y\z})"}, {"b", "2"}}},
      {R"(\a=1\b)", 2, {{"a", "1"}}},
      {"\\a=1\\ b = 2 ", 2, {{"a", "1"}, {" b", "2"}}},
      {"\t \\a=1\r\n", 1, {{"a", "1"}}},
      {R"(\a=x=y)", 1, {{"a", "x=y"}}},
      {R"(\a=\b={})", 2, {{"a", ""}, {"b", ""}}},
      {R"(\=v)", 1, {{"", "v"}}},
      // An opening brace without its closing brace protects nothing.
      {R"(\a={x\b=2)", 2, {{"a", "{x"}, {"b", "2"}}},
      // Only the first group of a piece protects its separators.
      {R"(\a={x}{y\z}\b=1)", 3, {{"a", "{x}{y"}, {"b", "1"}}},
      // A closing brace with no opening one is just a character.
      {R"(\a=}\b=2)", 2, {{"a", "}"}, {"b", "2"}}},
      {"", 0, {}},
      {" \t\r\n", 0, {}},
      {R"(\\\)", 0, {}},
      {R"(\name=Button1\caption={Close window}\menu={\item={\id=3}\kind=2})",
       3,
       {{"name", "Button1"}, {"caption", "Close window"}, {"menu", R"(\item={\id=3}\kind=2)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TTwoArrayOfString rows{{"stale", "row"}};
    EXPECT_EQ(SplitToNameValuePairs(c.text, rows), c.count);
    EXPECT_EQ(static_cast<int>(rows.size()), c.count);
    EXPECT_EQ(NonEmptyRows(rows), c.pairs);
  }
}

TEST(ParameterString, NestedValueIsAParameterStringAgain) {
  TTwoArrayOfString rows;
  SplitToNameValuePairs(R"(\menu={\item={\id=3}\kind=2})", rows);
  ASSERT_EQ(rows.size(), 1u);
  TTwoArrayOfString inner;
  EXPECT_EQ(SplitToNameValuePairs(rows[0][1], inner), 2);
  EXPECT_EQ(NonEmptyRows(inner), (Pairs{{"item", R"(\id=3)"}, {"kind", "2"}}));
}

TEST(ParameterString, SplitOutsideBracesKeepsOrDropsEmptyPieces) {
  TOneArrayOfString pieces;
  EXPECT_EQ(SplitOutsideBraces("a\\\\b\\", pieces, '\\', true), 4);
  EXPECT_EQ(pieces, (TOneArrayOfString{"a", "", "b", ""}));
  EXPECT_EQ(SplitOutsideBraces("a\\\\b\\", pieces, '\\', false), 2);
  EXPECT_EQ(pieces, (TOneArrayOfString{"a", "b"}));
  // Other separators, and a group that protects them.
  EXPECT_EQ(SplitOutsideBraces(" x;{y;z};w ", pieces, ';', false), 3);
  EXPECT_EQ(pieces, (TOneArrayOfString{"x", "{y;z}", "w"}));
  // With no piece the caller's array is left as it was.
  pieces = {"kept"};
  EXPECT_EQ(SplitOutsideBraces("  ", pieces, '\\', false), 0);
  EXPECT_EQ(pieces, (TOneArrayOfString{"kept"}));
  EXPECT_EQ(SplitOutsideBraces("", pieces, '\\', true), 1);
  EXPECT_EQ(pieces, (TOneArrayOfString{""}));
}

TEST(ParameterString, FindClosingBrace) {
  struct Case {
    const char* text;
    size_t start;
    size_t expected;
  };
  const Case cases[] = {
      {"{a}", 1, 3}, {"x{a{b}c}y", 2, 8}, {"x{a{b}c}y", 4, 6}, {"abc", 2, 2}, {"{a", 1, 0},
      {"{{}", 1, 0}, {"{{}", 2, 3},       {"ab", 3, 0},        {"ab", 0, 0},  {"", 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindClosingBrace(c.text, c.start), c.expected) << c.text << " @" << c.start;
}

TEST(ParameterString, HostileInputIsSplitInLinearTime) {
  // Many unclosed groups and many separators: a naive splitter rescans the rest for each piece.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "\\a={";
  TTwoArrayOfString rows;
  EXPECT_EQ(SplitToNameValuePairs(text, rows), 100000);
  std::string deep(200000, '{');
  deep += std::string(200000, '}');
  EXPECT_EQ(SplitToNameValuePairs("\\a=" + deep + "\\b=1", rows), 2);
  EXPECT_EQ(rows[1][0], "b");
  EXPECT_EQ(rows[0][1].size(), deep.size() - 2);
}

TEST(ParameterString, NamedValuesIgnoreCase) {
  std::string value = "old";
  EXPECT_TRUE(GetNamedValue(R"(\Alpha=1\beta={2\3})", "ALPHA", '\\', value));
  EXPECT_EQ(value, "1");
  EXPECT_TRUE(GetNamedValue(R"(\Alpha=1\beta={2\3})", "Beta", '\\', value));
  EXPECT_EQ(value, R"(2\3)");
  EXPECT_FALSE(GetNamedValue(R"(\Alpha=1)", "gamma", '\\', value));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(GetNamedValue("a:1;b:2", "b", ';', value, ':'));
  EXPECT_EQ(value, "2");

  value = "untouched";
  EXPECT_FALSE(GetPairValue({}, "a", value));
  EXPECT_EQ(value, "untouched");
}

TEST(ParameterString, RemoveBraces) {
  EXPECT_EQ(RemoveBraces("{x}"), "x");
  EXPECT_EQ(RemoveBraces("{{x}}"), "{x}");
  EXPECT_EQ(RemoveBraces("{}"), "");
  EXPECT_EQ(RemoveBraces("{x"), "{x");
  EXPECT_EQ(RemoveBraces("x}"), "x}");
  EXPECT_EQ(RemoveBraces("{"), "{");
  EXPECT_EQ(RemoveBraces(" {x}"), " {x}");
}

// ---- Class registry and factory strings -----------------------------------------------------

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

class TRecordingObject : public TAbstractObject {
 public:
  void Initialize() override { Calls().push_back("Initialize"); }
  void SetParam(const std::string& name, const Variant& value) override {
    EXPECT_EQ(value.VarType(), varString);
    Calls().push_back(name + "=" + value.AsString());
  }
};

class TOtherObject : public TAbstractObject {};

TEST(ClassRegistry, CreatesRegisteredClassesFromFactoryStrings) {
  TClassesRegistry registry;
  registry.Register("RECORDER", [] { return std::make_shared<TRecordingObject>(); });
  struct Case {
    const char* factory;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"RECORDER", {"Initialize"}},
      {"recorder", {"Initialize"}},
      {"RECORDER{", {"Initialize"}},
      {"RECORDER{}", {"Initialize"}},
      {R"(Recorder{\b=2\a={x\y}\=skipped\c})", {"Initialize", "b=2", "a=x\\y"}},
      // The final character is dropped whatever it is.
      {R"(RECORDER{\a=12)", {"Initialize", "a=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factory);
    Calls().clear();
    auto object = CreateObjectFromString(registry, c.factory);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TRecordingObject>(object), nullptr);
    EXPECT_EQ(Calls(), c.calls);
  }
  EXPECT_EQ(CreateObjectFromString(registry, "MISSING{\\a=1}"), nullptr);
  EXPECT_EQ(CreateObjectFromString(registry, ""), nullptr);
  EXPECT_EQ(CreateObjectFromString(registry, "{RECORDER}"), nullptr);
}

TEST(ClassRegistry, RefusesASecondRegistrationOfTheSameName) {
  TClassesRegistry registry;
  registry.Register("Button", [] { return std::make_shared<TOtherObject>(); });
  try {
    registry.Register("BUTTON", [] { return std::make_shared<TOtherObject>(); });
    FAIL() << "no error";
  } catch (const EDuplicateClassName& e) {
    EXPECT_STREQ(e.what(), "InsertItem. Duplicate entry: hash string BUTTON");
  }
  // Two names with the same case-insensitive CRC-32 count as the same name.
  ASSERT_EQ(CollectionKeyHash("plumless"), CollectionKeyHash("BUCKEROO"));
  registry.Register("plumless", [] { return std::make_shared<TOtherObject>(); });
  EXPECT_THROW(registry.Register("buckeroo", [] { return std::make_shared<TOtherObject>(); }),
               EDuplicateClassName);
  EXPECT_EQ(registry.Find("Buckeroo")->Name, "plumless");
  EXPECT_EQ(registry.Find("absent"), nullptr);
  EXPECT_EQ(registry.GetCount(), 2);
}

TEST(ClassRegistry, ProcessWideRegistryAndDirectCreation) {
  RegisterObjectClass<TRecordingObject>("ZQTEST_PARAMSTRING_RECORDER");
  Calls().clear();
  auto object = CreateObjectFromString(R"(zqtest_paramstring_recorder{\x=1})");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Initialize", "x=1"}));

  Calls().clear();
  auto direct = TAbstractObject::Create<TRecordingObject>(R"(\k={v})");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Initialize", "k=v"}));
  // Objects live in shared pointers and can hand out references to themselves.
  EXPECT_EQ(SelfRef<TRecordingObject>(direct.get()), direct);
}

TEST(ModelNames, ParametersKeptOutOfHookParameterStrings) {
  for (const char* name : {"Changed", "Enabled", "OwnStorageFileName", "OwnStorageCryptKey", "native_element",
                           "item_index", "processed"})
    EXPECT_TRUE(IsHookExcludedParam(name)) << name;
  for (const char* name : {"changed", "enabled", "name", "Caption", "", "item"})
    EXPECT_FALSE(IsHookExcludedParam(name)) << name;
}

}  // namespace
