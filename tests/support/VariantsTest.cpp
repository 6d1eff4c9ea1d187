// The value type: kinds, conversions with the stored forms' rules, and the model's comparison.
#include <gtest/gtest.h>

#include <vector>

#include "support/AnsiCodePage.h"
#include "support/Variants.h"

namespace {

struct Thing : IInterface {};

TEST(Variants, UnassignedIsAKindOfItsOwnNotTheEmptyText) {
  const Variant unassigned;
  const Variant emptyText{std::string()};
  EXPECT_EQ(unassigned.VarType(), varEmpty);
  EXPECT_TRUE(unassigned.IsEmpty());
  EXPECT_EQ(emptyText.VarType(), varString);
  EXPECT_FALSE(emptyText.IsEmpty());
  EXPECT_FALSE(unassigned == emptyText);
  // ... but the model treats them as the same value.
  EXPECT_FALSE(ValuesDiffer(unassigned, emptyText));
}

TEST(Variants, KindsAndCodes) {
  EXPECT_EQ(Variant(true).VarType(), 11);
  EXPECT_EQ(Variant(5).VarType(), 3);
  EXPECT_EQ(Variant::Smallint(5).VarType(), 2);
  EXPECT_EQ(Variant::Byte(5).VarType(), 17);
  EXPECT_EQ(Variant(1.5).VarType(), 5);
  EXPECT_EQ(Variant::Single(1.5f).VarType(), 4);
  EXPECT_EQ(Variant::CurrencyScaled(15000).VarType(), 6);
  EXPECT_EQ(Variant::Date(1.0).VarType(), 7);
  EXPECT_EQ(Variant(L"w").VarType(), 8);
  EXPECT_EQ(Variant("a").VarType(), 256);
  EXPECT_EQ(Variant::Null().VarType(), 1);
  EXPECT_EQ(Variant::ByteArray("ab").VarType(), 8209);
  EXPECT_EQ(Variant(std::make_shared<Thing>()).VarType(), varUnknown);
  EXPECT_EQ(Variant(nullptr).VarType(), varUnknown);
  EXPECT_EQ(VarTypeAsText(varString), "String");
  EXPECT_EQ(VarTypeAsText(varArray | varByte), "Array Byte");
}

TEST(Variants, BooleansBecomeMinusOneAndZeroAsText) {
  EXPECT_EQ(Variant(true).AsString(), "-1");
  EXPECT_EQ(Variant(false).AsString(), "0");
  EXPECT_TRUE(Variant("-1").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  EXPECT_TRUE(Variant("TRUE").AsBoolean());
  EXPECT_FALSE(Variant("false").AsBoolean());
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_THROW(Variant("maybe").AsBoolean(), EVariantTypeCastError);
  EXPECT_TRUE(Variant("maybe").ToBooleanDef(true));
  EXPECT_FALSE(Variant().AsBoolean());
}

TEST(Variants, TextAndNumberConversions) {
  struct Case {
    Variant value;
    const char* text;
  };
  const Case cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(-42), "-42"},
      {Variant(1.5), "1.5"},
      {Variant(0.1), "0.1"},
      {Variant(100.0), "100"},
      {Variant(1e20), "1E20"},
      {Variant(0.0001), "0.0001"},
      {Variant(0.00001), "1E-5"},
      {Variant(-2.25), "-2.25"},
      {Variant::Currency(1.5), "1.5"},
      {Variant::Single(0.1f), "0.1"},
      {Variant(L"wide"), "wide"},
      {Variant(uint32_t{4000000000u}), "4000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.AsString(), c.text) << VarTypeAsText(c.value.VarType());

  EXPECT_EQ(Variant("  12").AsInteger(), 12);
  EXPECT_EQ(Variant("$1F").AsInteger(), 31);
  EXPECT_EQ(Variant("2.5").AsInteger(), 2);  // half to even
  EXPECT_EQ(Variant("3.5").AsInteger(), 4);
  EXPECT_DOUBLE_EQ(Variant("1.25").AsDouble(), 1.25);
  EXPECT_THROW(Variant("12abc").AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(Variant("99999999999").AsInteger(), EVariantOverflowError);
  EXPECT_THROW(Variant::Null().AsInteger(), EVariantTypeCastError);
  EXPECT_EQ(Variant("x").ToIntegerDef(7), 7);
  EXPECT_THROW(Variant(std::make_shared<Thing>()).AsString(), EVariantTypeCastError);
  EXPECT_EQ(Variant(L"\u20ac").AsString(), "\x80");  // the system code page (1252 in tests)
  EXPECT_EQ(Variant("\x80").AsWideString(), L"\u20ac");
}

// Text beyond the code page travels as ANSI with character references, and comes back whole; the
// texts the code page holds stay the plain ANSI they always were (names stored before are keys).
TEST(Variants, WideTextAsAnsiKeepsEveryCharacter) {
  const std::wstring smile{wchar_t(0xD83D), wchar_t(0xDE00)};
  const struct {
    std::wstring Wide;
    std::string Ansi;
  } cases[] = {
      {L"Notepad", "Notepad"},
      {L"Caf\u00E9 & co \u20AC", "Caf\xE9 & co \x80"},
      {L"Notepad \u6771\u4EAC rule", "Notepad &#26481;&#20140; rule"},
      {L"a" + smile, "a&#128512;"},
      // An "&" that would begin a reference is one itself, with or without other references.
      {L"A&#66;", "A&#38;#66;"},
      {L"&#x; &#; &#66", "&#38;#x; &#38;#; &#38;#66"},
      {L"\u6771&amp;", "&#26481;&amp;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ansi);
    EXPECT_EQ(WideToAnsiText(c.Wide), c.Ansi);
    EXPECT_EQ(AnsiTextToWide(c.Ansi), c.Wide);
    EXPECT_EQ(TextVariant(c.Wide).AsString(), c.Ansi);
    EXPECT_EQ(Variant(c.Ansi).AsWideString(), c.Wide);
  }
  // What is no reference stays text: no digits, no ";", zero, a surrogate, past U+10FFFF.
  for (const char* text : {"&#;", "&#12", "&#0;", "&#55357;", "&#1114112;", "&#99999999999;", "&#x41;"})
    EXPECT_EQ(AnsiTextToWide(text), AnsiToWide(text)) << text;
  // A lone surrogate has no character to stand for: "?" as in ANSI.
  EXPECT_EQ(WideToAnsiText(std::wstring{L'a', wchar_t(0xD800), L'\u6771'}), "a?&#26481;");
}

// Lists of names split at ";" must not split a name at the ";" that ends one of its references.
TEST(Variants, ASeparatorInsideACharacterReferenceIsNoSeparator) {
  const struct {
    const char* Text;
    std::vector<size_t> Separators;
  } cases[] = {
      {"a;b;", {1, 3}},
      {"&#1050;&#1086;;Latin2;", {14, 21}},
      {"x &#26481;;&#38;#66;y;", {10, 19, 21}},  // the text "&#66;" ends in a plain ";"
      {"&#12;&#;", {7}},                         // "&#;" is no reference: its ";" separates
      {"&#1114112;a;", {9, 11}},                 // past U+10FFFF is no reference either
      {"&#38;#1050;", {10}},                     // a literal "&#1050;" written as text is no reference
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::vector<size_t> found;
    for (size_t p = FindOutsideCharReferences(c.Text, ";"); p != std::string_view::npos;
         p = FindOutsideCharReferences(c.Text, ";", p + 1))
      found.push_back(p);
    EXPECT_EQ(found, c.Separators);
  }
  EXPECT_EQ(FindOutsideCharReferences("&#1050;|b", "|"), 7u);
  EXPECT_EQ(FindOutsideCharReferences("a;b", ""), std::string_view::npos);
}

TEST(Variants, Utf8OfWideTextAndBack) {
  const std::wstring smile{wchar_t(0xD83D), wchar_t(0xDE00)};
  for (const std::wstring& text : {std::wstring(L"Notepad"), std::wstring(L"\u6771\u4EAC - \u00E9"), L"x" + smile}) {
    std::wstring back;
    EXPECT_TRUE(Utf8ToWide(WideToUtf8(text), back));
    EXPECT_EQ(back, text);
  }
  EXPECT_EQ(WideToUtf8(L"\u6771"), "\xE6\x9D\xB1");
  EXPECT_EQ(WideToUtf8(smile), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(std::wstring{wchar_t(0xDC00)}), "\xEF\xBF\xBD") << "a lone surrogate";
  for (const char* bad : {"\xE6\x9D", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xFF"}) {
    std::wstring out = L"kept";
    EXPECT_FALSE(Utf8ToWide(bad, out)) << bad;
    EXPECT_EQ(out, L"kept");
    EXPECT_FALSE(IsWellFormedUtf8(bad)) << bad;
  }
  EXPECT_TRUE(IsWellFormedUtf8(""));
}

TEST(Variants, DatesAsText) {
  const struct {
    double days;
    const char* text;
  } cases[] = {
      // A time alone on day 0; the calendar's first and last days.
      {2, "1900-01-01"},       {36526.5, "2000-01-01 12:00:00"}, {0.25, "06:00:00"},
      {-693593, "0001-01-01"}, {2958465, "9999-12-31"},
  };
  for (const auto& c : cases) EXPECT_EQ(Variant::Date(c.days).AsString(), c.text) << c.days;
  // Past the calendar's range a date shows its number, the way the stored values' text does.
  for (double huge : {1e300, -1e300, 3e6, -9.3e18})
    EXPECT_EQ(Variant::Date(huge).AsString(), Variant(huge).AsString()) << huge;
}

TEST(Variants, ChangeTypeChecksRanges) {
  EXPECT_EQ(Variant(300).ChangeType(varSmallint).VarType(), varSmallint);
  EXPECT_THROW(Variant(300).ChangeType(varByte), EVariantOverflowError);
  EXPECT_EQ(Variant("17").ChangeType(varByte), Variant::Byte(17));
  EXPECT_EQ(Variant(7).ChangeType(varString), Variant("7"));
  EXPECT_EQ(Variant("-1").ChangeType(varBoolean), Variant(true));
}

TEST(Variants, ArraysKeepTheirItems) {
  const Variant array(Variant::Array{Variant(1), Variant("two"), Variant()});
  EXPECT_TRUE(array.IsArray());
  EXPECT_EQ(array.VarType(), varArray | varVariant);
  EXPECT_EQ(array.ArrayLowBound(), 0);
  EXPECT_EQ(array.ArrayHighBound(), 2);
  EXPECT_EQ(array.ArrayItem(1), Variant("two"));
  EXPECT_THROW(array.ArrayItem(3), EVariantError);
  const Variant bytes = Variant::ByteArray(std::string("\x01\xFF", 2));
  EXPECT_EQ(bytes.ArrayCount(), 2);
  EXPECT_EQ(bytes.ArrayItem(1), Variant::Byte(255));
  EXPECT_FALSE(ValuesDiffer(array, Variant(Variant::Array{Variant("1"), Variant("two"), Variant("")})));
}

TEST(Variants, ValuesDifferTable) {
  auto a = std::make_shared<Thing>();
  auto b = std::make_shared<Thing>();
  struct Case {
    Variant x, y;
    bool differ;
  };
  const Case cases[] = {
      {Variant(), Variant(), false},
      {Variant::Null(), Variant::Null(), false},
      {Variant(), Variant(""), false},
      {Variant(), Variant(0), false},
      {Variant(), Variant(false), false},
      {Variant(), Variant(true), true},
      {Variant(), Variant("x"), true},
      {Variant::Null(), Variant(), true},
      {Variant::Null(), Variant(""), true},
      {Variant("1"), Variant(1), false},
      {Variant("1.0"), Variant(1), true},  // compared as texts
      {Variant(1), Variant(1.0), false},
      {Variant(1), Variant(1.5), true},
      {Variant("-1"), Variant(true), false},
      {Variant(true), Variant(5), false},  // both true as Booleans
      {Variant(0), Variant(false), false},
      {Variant("abc"), Variant("ABC"), true},
      {Variant("abc"), Variant(L"abc"), false},
      {Variant::Byte(200), Variant(200), false},
      {Variant(a), Variant(a), false},
      {Variant(a), Variant(b), true},
      {Variant(a), Variant::Dispatch(a), false},
      {Variant(a), Variant("x"), true},
      {Variant(), Variant(nullptr), false},
      {Variant(), Variant(a), true},
      {Variant::CurrencyScaled(10000), Variant(1), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ValuesDiffer(cases[i].x, cases[i].y), cases[i].differ) << "case " << i;
    EXPECT_EQ(ValuesDiffer(cases[i].y, cases[i].x), cases[i].differ) << "case " << i << " reversed";
  }
}

TEST(Variants, InterfacesCastBack) {
  auto thing = std::make_shared<Thing>();
  const Variant v(thing);
  EXPECT_EQ(v.AsIntf<Thing>(), thing);
  EXPECT_EQ(Variant(5).AsIntf<Thing>(), nullptr);
  EXPECT_EQ(Variant().AsInterface(), nullptr);
  EXPECT_EQ(SelfRef<Thing>(thing.get()), thing);
  Thing onStack;
  EXPECT_EQ(SelfRef<Thing>(&onStack), nullptr);
}

}  // namespace

TEST(ParamTextBoolean, OneReaderForEveryWriter) {
  struct Case {
    const char* text;
    std::optional<bool> value;
  };
  const Case cases[] = {
      {"True", true},   {"true", true},    {"TRUE", true},   {"False", false}, {"false", false},
      {"fAlSe", false}, {"-1", true},      {"0", false},     {"1", true},      {"2", true},
      {"-7", true},     {" 0", false},     {"", std::nullopt}, {"yes", std::nullopt},
      {"Truee", std::nullopt}, {"0.5", std::nullopt}, {"1x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParamTextToBoolean(c.text), c.value);
    EXPECT_EQ(ParamTextToBooleanDef(c.text, true), c.value.value_or(true));
    EXPECT_EQ(ParamTextToBooleanDef(c.text, false), c.value.value_or(false));
  }
}
