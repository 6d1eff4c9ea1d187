// Stored texts (references for what the code page cannot hold) ordered and searched as the user
// sees them: the digits of a reference are no part of the text.
#include "support/ShownText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// "Правило 規則" as the rules file stores it.
const std::string kCyrillicRule = "&#1055;&#1088;&#1072;&#1074;&#1080;&#1083;&#1086; &#35215;&#21063;";

TEST(ShownText, NamesSortAsShownWithLatinNamesFirstAndCaseIgnored) {
  std::vector<std::string> names = {kCyrillicRule, "Sample window", "zeta", "&#38;Co", "Alpha", "alpha 2"};
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return CompareShownTexts(a, b) < 0; });
  EXPECT_EQ(names, (std::vector<std::string>{"&#38;Co", "Alpha", "alpha 2", "Sample window", "zeta", kCyrillicRule}));
  EXPECT_EQ(CompareShownTexts("Sample", "SAMPLE"), 0);
  EXPECT_EQ(CompareShownTexts("&#65;", "a"), 0) << "a reference is the letter it stands for";
}

TEST(ShownText, AWordIsLookedForInTheShownText) {
  const struct {
    std::string Text, Word;
    bool CaseSensitive, Holds;
  } cases[] = {
      {kCyrillicRule, "108", false, false},
      {kCyrillicRule, "#", false, false},
      {kCyrillicRule, "&#1088;&#1072;&#1074;", false, true},
      {kCyrillicRule, "&#35215;", true, true},
      {"Sample window 108", "108", false, true},
      {"Sample window", "WINDOW", false, true},
      {"Sample window", "WINDOW", true, false},
      {"Fish &#38;#38; chips", "&#38;#", false, true},  // the text "&#38;" typed
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShownTextHolds(c.Text, c.Word, c.CaseSensitive), c.Holds) << c.Text << " / " << c.Word;
}

}  // namespace
