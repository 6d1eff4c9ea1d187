// The accelerators a window gives its captions: the first free letter of the words, an "&" the
// text marks itself kept, "&&" a plain "&", letters of any script with a case, and the letter a
// changing caption had kept while it stays free.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/controls/UIAccelerators.h"

namespace {

struct TCase {
  const char* Name;
  std::string Text;
  std::set<wchar_t> Taken;
  wchar_t Preferred;
  std::string Shown;
  wchar_t Key;
};

TEST(UIAcceleratorsTest, TheFirstFreeLetterIsMarked) {
  const TCase cases[] = {
      {"first letter", "Name:", {}, 0, "&Name:", L'N'},
      {"first letter taken, any case", "Name:", {L'N'}, 0, "N&ame:", L'A'},
      {"blanks and signs are passed", "... or list", {}, 0, "... &or list", L'O'},
      {"a digit may stand", "2 monitors", {}, 0, "&2 monitors", L'2'},
      {"an escaped ampersand stays one", "Save && close", {L'S', L'A', L'V', L'E'}, 0, "Save && &close", L'C'},
      {"the text's own mark is kept", "Re&name", {}, 0, "Re&name", 0},
      {"its own mark even where taken", "&Open", {L'O'}, 0, "&Open", 0},
      {"every letter taken", "OK", {L'O', L'K'}, 0, "OK", 0},
      {"no letter at all", "...", {}, 0, "...", 0},
      {"a kept letter comes first", "Close", {}, L'L', "C&lose", L'L'},
      {"a kept letter that was taken meanwhile", "Close", {L'L'}, L'L', "&Close", L'C'},
      {"Cyrillic by its reference", "&#1048;&#1084;&#1103;:", {}, 0, "&&#1048;&#1084;&#1103;:", 0x418},
      {"Cyrillic lower case compared as upper", "&#1080;&#1084;&#1103;", {0x418}, 0, "&#1080;&&#1084;&#1103;", 0x41C},
      {"a character without case is passed", "&#35215; A", {}, 0, "&#35215; &A", L'A'},
  };
  for (const TCase& c : cases) {
    wchar_t key = 1;
    const std::string shown = AddAccelerator(c.Text, [&](wchar_t k) { return !c.Taken.count(k); }, c.Preferred, key);
    EXPECT_EQ(shown, c.Shown) << c.Name;
    EXPECT_EQ(key, c.Key) << c.Name;
  }
}

TEST(UIAcceleratorsTest, MarksAndCases) {
  EXPECT_EQ(MarkedAccelerator(L"Re&name"), L'N');
  EXPECT_EQ(MarkedAccelerator(L"Save && close"), 0);
  EXPECT_EQ(MarkedAccelerator(L"A && &b"), L'B');
  EXPECT_EQ(MarkedAccelerator(L"trailing &"), 0);
  EXPECT_EQ(AcceleratorUpper(L'\x0451'), L'\x0401');  // ё
  EXPECT_EQ(AcceleratorUpper(L'\x03B1'), L'\x0391');  // α
  EXPECT_EQ(AcceleratorUpper(L'\x00E9'), L'\x00C9');  // é
  EXPECT_EQ(AcceleratorUpper(L'\x0142'), L'\x0141');  // ł
  EXPECT_EQ(AcceleratorUpper(L'\x0105'), L'\x0104');  // ą
  EXPECT_TRUE(CanBeAccelerator(L'\x0416'));
  EXPECT_FALSE(CanBeAccelerator(L'\x898F'));
  EXPECT_FALSE(CanBeAccelerator(L'-'));
  EXPECT_FALSE(CanBeAccelerator(L'\x00F7'));  // ÷
}

}  // namespace
