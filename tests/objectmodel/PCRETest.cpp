// Regular expressions through pcre64.dll, loaded from this test program's folder.
#include "objectmodel/PCRE.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/ProcAddress.h"
#include "tests/testlib/WinTest.h"

namespace {

std::vector<std::string> Strings(const IStringCollection& c) {
  std::vector<std::string> out;
  for (int i = 0; i < c.GetCount(); ++i) out.push_back(c.GetString(i));
  return out;
}

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}

}  // namespace

TEST(PCRE, LibraryComesFromTheProgramFolderWithTheExtraExports) {
  ASSERT_TRUE(IsPcreAvailable());
  HMODULE pcre = ::GetModuleHandleA("pcre64.dll");
  ASSERT_NE(pcre, nullptr);
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(pcre, path, MAX_PATH);
  EXPECT_EQ(_stricmp(path, (zqtest::ThisProgramFolder() + "pcre64.dll").c_str()), 0);

  auto setLocale = GetProcAddressAs<const char* (*)(int, const char*)>(pcre, "pcre_setlocale");
  auto freeEx = GetProcAddressAs<void (*)(void*)>(pcre, "pcre_free_ex");
  ASSERT_TRUE(setLocale && freeEx);
  EXPECT_EQ(setLocale(6, "C"), nullptr);  // no such category
  EXPECT_EQ(setLocale(-1, "C"), nullptr);
  EXPECT_STREQ(setLocale(2, "C"), "C");
  freeEx(nullptr);  // harmless
}

TEST(PCRE, StartOffsets) {
  const auto re = NewRegex("x*");
  const auto atEnd = re->Match("ab", 2);
  EXPECT_TRUE(atEnd->GetMatched());
  EXPECT_EQ(atEnd->GetIndex(), 2);
  EXPECT_EQ(atEnd->GetLength(), 0);
  EXPECT_FALSE(re->Match("ab", 3)->GetMatched());
  EXPECT_FALSE(re->Match("ab", -1)->GetMatched());
  EXPECT_EQ(re->Match("ab", 3)->GetGroups()->GetCount(), 0);
}

TEST(PCRE, IterationNeverRepeatsAMatch) {
  const auto empty = NewRegex("x*")->Matches("ab");
  ASSERT_EQ(empty->GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(empty->GetItem(i)->GetIndex(), i);
    EXPECT_EQ(empty->GetItem(i)->GetLength(), 0);
  }
  const auto ahead = NewRegex("(?=b)")->Matches("ab");
  ASSERT_EQ(ahead->GetCount(), 1);
  EXPECT_EQ(ahead->GetItem(0)->GetIndex(), 1);

  int seen = 0;
  NewRegex("[0-9]+")->Grep("a1b22c333",
                           [&](const std::shared_ptr<IMatch>& m) { EXPECT_EQ(m->GetLength(), ++seen); });
  EXPECT_EQ(seen, 3);
  NewRegex("a")->Grep("aaa", TRegexMatchEvent());  // no handler: nothing happens
}

TEST(PCRE, ReplaceAndSplit) {
  EXPECT_EQ(NewRegex("x*")->Replace("ab", "-"), "-a-b-");
  EXPECT_EQ(NewRegex("o")->Replace("foo boo", "0"), "f00 b00");
  EXPECT_EQ(NewRegex("o")->Replace("foo", TRegexMatchEvaluator()), "foo");
  EXPECT_EQ(NewRegex("[a-z]+")->Replace(
                "ab cd", [](const std::shared_ptr<IMatch>& m) { return std::to_string(m->GetLength()); }),
            "2 2");

  const auto re = NewRegex("(,)");
  EXPECT_EQ(Strings(*re->Split("a,b")), (std::vector<std::string>{"a", ",", "b"}));
  EXPECT_EQ(Strings(*re->Split("a,b", rsoIncludeSeparators)), (std::vector<std::string>{"a", ",", ",", "b"}));
  EXPECT_EQ(Strings(*NewRegex(";")->Split("a;;b;")), (std::vector<std::string>{"a", "", "b", ""}));
  // Groups that took no part are left out of the pieces.
  EXPECT_EQ(Strings(*NewRegex("(x)|(,)")->Split("a,b")), (std::vector<std::string>{"a", ",", "b"}));
}

TEST(PCRE, SubstitutionVariables) {
  const auto re = NewRegex("(?<word>[a-z]+)(-)?([0-9])");
  struct Case {
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"[$1]", "<[ab]>"},      {"[$0]", "<[ab-1]>"}, {"[$&]", "<[ab-1]>"}, {"[$$]", "<[$]>"},
      {"[$`]", "<[<]>"},       {"[$'']", "<[>]>"},   {"[$+]", "<[1]>"},    {"[$_]", "<[<ab-1>]>"},
      {"[${WORD}]", "<[ab]>"}, {"[$']", "<[$']>"},   {"[$x]", "<[$x]>"},   {"$3$2$1", "<1-ab>"},
  };
  for (const auto& c : cases) EXPECT_EQ(re->Replace("<ab-1>", c.replacement), c.expected) << c.replacement;

  // Before, after and the whole input around a match in the middle.
  EXPECT_EQ(NewRegex("b")->Replace("abc", "[$`|$''|$_]"), "a[a|c|abc]c");
  // A group that took no part inserts nothing.
  EXPECT_EQ(NewRegex("a(x)?")->Replace("a", "<$1>"), "<>");
  // $10 is group 10, not group 1 and a zero.
  EXPECT_EQ(NewRegex("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)")->Replace("abcdefghij", "$10"), "j");
  EXPECT_EQ(MessageOf([] { NewRegex("(a)")->Replace("a", "$10"); }), "Invalid substitution variable $10");
  EXPECT_THROW(NewRegex("(a)")->Replace("a", "$2"), ERegexInvalidSubstitutionGroup);
  EXPECT_THROW(NewRegex("(a)")->Replace("a", "${nope}"), ERegexBadGroupName);
}

TEST(PCRE, GroupsAndNames) {
  const auto m = NewRegex("(?<First>a)(?<second>x)?(b)")->Match("zab");
  ASSERT_TRUE(m->GetMatched());
  const auto groups = m->GetGroups();
  EXPECT_EQ(groups->GetCount(), 4);
  EXPECT_EQ(groups->GetItemByName("first")->GetValue(), "a");
  EXPECT_EQ(groups->GetItemByName("FIRST")->GetIndex(), 1);
  const auto unset = groups->GetItemByName("Second");
  EXPECT_FALSE(unset->GetMatched());
  EXPECT_EQ(unset->GetIndex(), -1);
  EXPECT_EQ(unset->GetLength(), 0);
  EXPECT_EQ(unset->GetValue(), "");
  EXPECT_EQ(groups->GetItem(-1)->GetValue(), "z");  // before the match
  EXPECT_EQ(groups->GetItem(-2)->GetValue(), "");   // after it
  EXPECT_FALSE(groups->GetItem(7)->GetMatched());
  EXPECT_EQ(MessageOf([&] { groups->GetItemByName("third"); }), "Invalid group name 'third'");

  // Matches keep their subject: they outlive the regex and the input.
  std::shared_ptr<IMatch> kept;
  {
    std::string input = "keep 42";
    kept = NewRegex("[0-9]+")->Match(input);
  }
  EXPECT_EQ(kept->GetValue(), "42");

  const auto info = GetRegexInfo(NewRegex("(?<b>x)(?<a>y)"));
  ASSERT_TRUE(info);
  ASSERT_EQ(info->GetNamedGroupCount(), 2);
  EXPECT_EQ(info->GetNamedGroup(0).Name, "a");
  EXPECT_EQ(info->GetNamedGroup(0).Index, 2);
  // Names that differ only in case cannot both be looked up.
  EXPECT_THROW(NewRegex("(?<ab>x)(?<AB>y)"), ERegexException);
}

TEST(PCRE, CompileErrorsAndInfo) {
  EXPECT_EQ(MessageOf([] { NewRegex("ab(c"); }), "Invalid Pattern 'ab(c': error at position 4: missing )");
  EXPECT_THROW(NewRegex("*"), ERegexException);

  const auto re = NewRegexEx("^abc", rcoIgnoreCase | rcoMultiLine, "C", RXLC_ALL);
  EXPECT_EQ(re->GetOptions(), rcoIgnoreCase | rcoMultiLine);
  EXPECT_EQ(re->GetPattern(), "^abc");
  EXPECT_TRUE(re->IsMatch("x\nABC"));
  EXPECT_FALSE(re->IsMatch("x\nABC", rmoNotBOL | rmoAnchored));
  const auto info = GetRegexInfo(re);
  EXPECT_EQ(info->GetCaptureCount(), 0);
  EXPECT_EQ(info->GetLocale(), "C");
  EXPECT_GT(info->GetCompiledSize(), 0u);
  // A pattern anchored at its start is reported anchored by the library.
  EXPECT_TRUE(GetRegexInfo(NewRegex("^a|^b"))->GetOptions() & rcoAnchored);
  EXPECT_EQ(GetRegexInfo(NewRegex("(a)\\1"))->GetBackRefMax(), 1);
  EXPECT_EQ(GetRegexInfo(NewRegex("abc"))->GetFirstChar(), 'a');
}

TEST(PCRE, Locales) {
  const auto re = NewRegexEx("\\w+", 0, "German_Germany.1252", RXLC_CTYPE);
  EXPECT_NE(GetRegexInfo(re)->GetLocale(), "");
  EXPECT_EQ(MessageOf([] { NewRegexEx("a", 0, "No_Such_Locale.99999", RXLC_CTYPE); }),
            "Invalid locale string No_Such_Locale.99999 or invalid locale category 2");
  EXPECT_THROW(NewRegexEx("a", 0, "C", static_cast<TRegexLocaleCategory>(9)), EBadRegexLocale);
  ::setlocale(LC_ALL, "C");
}

TEST(PCRE, DfaMatchesLongestFirst) {
  const auto all = NewRegex("<.*>")->DfaMatch("x<a><b><c>");
  ASSERT_EQ(all->GetCount(), 3);
  EXPECT_EQ(all->GetItem(0)->GetValue(), "<a><b><c>");
  EXPECT_EQ(all->GetItem(2)->GetValue(), "<a>");
  EXPECT_EQ(all->GetItem(2)->GetIndex(), 1);
  const auto shortest = NewRegex("<.*>")->DfaMatch("x<a><b><c>", rmoDfaShortest);
  ASSERT_EQ(shortest->GetCount(), 1);
  EXPECT_EQ(shortest->GetItem(0)->GetValue(), "<a>");
  EXPECT_EQ(NewRegex("q")->DfaMatch("xaaa")->GetCount(), 0);
  EXPECT_EQ(NewRegex("a")->DfaMatch("a", 2)->GetCount(), 0);
}

// A pattern that backtracks without end, or recurses as deep as the subject is long, stops at the
// work limits with an error; it neither freezes the thread nor exhausts its stack.
TEST(PCRE, HostilePatternsStopAtTheLimits) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(MessageOf([] { NewRegex("(a+)+$")->IsMatch(std::string(40, 'a') + "!"); }),
            "PCRE_ERROR_MATCHLIMIT");
  EXPECT_EQ(MessageOf([] { NewRegex("(a|b)*c")->IsMatch(std::string(200000, 'a')); }),
            "PCRE_ERROR_RECURSIONLIMIT");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // Ordinary captions are far below the limits.
  EXPECT_TRUE(NewRegex("(a|b)*c")->IsMatch(std::string(2000, 'a') + "c"));
}
