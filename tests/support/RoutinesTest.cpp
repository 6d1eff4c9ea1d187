// Message field packing, hexadecimal texts, random identifiers and array helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/Routines.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(MessageFields, PacksEachArgumentKind) {
  EXPECT_EQ(PackMessageFields({5, std::string("abc")}),
            Bytes({4, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(PackMessageFields({std::string()}), Bytes({0, 0, 0, 0}));
  struct Case {
    TMessageField field;
    std::string bytes;
  };
  const Case cases[] = {
      {true, Bytes({1, 0, 0, 0})},
      {false, Bytes({0, 0, 0, 0})},
      {-2, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
      {0x1122334455667788LL, Bytes({0x88, 0x77, 0x66, 0x55})},
      {static_cast<uint8_t>(7), Bytes({7, 0, 0, 0})},
      {'x', "x"},
      {L'A', Bytes({0x41, 0})},
      {"abc", "abc"},
      {static_cast<const char*>(nullptr), ""},
      {std::string_view("sv"), "sv"},
      {L"A\u00e9", Bytes({0x41, 0, 0xE9, 0})},
      {std::wstring(L"\u20ac"), Bytes({0xAC, 0x20})},
      {1.5, ""},
      {static_cast<void*>(nullptr), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.field.Bytes(), c.bytes);
  EXPECT_EQ(PackMessageFields({'x', 1.5}), Bytes({1, 0, 0, 0, 'x', 0, 0, 0, 0}));
  EXPECT_EQ(PackRawField("hello", 3), Bytes({3, 0, 0, 0, 'h', 'e', 'l'}));
  EXPECT_EQ(PackRawField("x", -1), "");
  EXPECT_EQ(PackStringPair("a", "bc"), Bytes({1, 0, 0, 0, 'a', 2, 0, 0, 0, 'b', 'c'}));
  EXPECT_EQ(PackHandleField(reinterpret_cast<void*>(0x12345678)),
            Bytes({4, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}));
}

TEST(MessageFields, RoundTripInOrder) {
  const std::string block = PackMessageFields({42, std::string("text"), std::wstring(L"w\u00e9"), true,
                                               std::string(), reinterpret_cast<const char*>(u8"\u00e9")});
  int p = 1;
  int32_t i = 0;
  std::string s;
  std::wstring w;
  bool b = false;
  ASSERT_TRUE(ReadMessageIntegerField(block, p, i));
  EXPECT_EQ(i, 42);
  ASSERT_TRUE(ReadMessageStringField(block, p, s));
  EXPECT_EQ(s, "text");
  ASSERT_TRUE(ReadMessageWideStringField(block, p, w));
  EXPECT_EQ(w, L"w\u00e9");
  ASSERT_TRUE(ReadMessageBooleanField(block, p, b));
  EXPECT_TRUE(b);
  ASSERT_TRUE(ReadMessageStringField(block, p, s));
  EXPECT_EQ(s, "");
  ASSERT_TRUE(ReadMessageStringField(block, p, s));
  EXPECT_EQ(s, "\xC3\xA9");
  EXPECT_EQ(p, static_cast<int>(block.size()) + 1);
  EXPECT_FALSE(ReadMessageStringField(block, p, s));

  int32_t first = 0;
  EXPECT_TRUE(ReadFirstIntegerField(block, first));
  EXPECT_EQ(first, 42);

  // Handles are widened with sign extension.
  void* handle = nullptr;
  p = 1;
  ASSERT_TRUE(ReadMessageHandleField(PackMessageFields({-2}), p, handle));
  EXPECT_EQ(reinterpret_cast<intptr_t>(handle), -2);
  ASSERT_TRUE(ReadFirstHandleField(PackHandleField(reinterpret_cast<void*>(0x1234)), handle));
  EXPECT_EQ(reinterpret_cast<intptr_t>(handle), 0x1234);
}

TEST(MessageFields, IntegerReaderNeedsACountOfFour) {
  const std::string block = Bytes({3, 0, 0, 0, 1, 2, 3, 0});
  int p = 1;
  int32_t i = 99;
  EXPECT_FALSE(ReadMessageIntegerField(block, p, i));
  EXPECT_EQ(p, 1);
  EXPECT_EQ(i, 99);
}

// Every reader must refuse and leave position and output alone.
TEST(MessageFields, RejectsShortAndMalformedFields) {
  struct Case {
    const char* what;
    std::string block;
    int position;
  };
  const std::string good = PackMessageFields({std::string("abcdefgh")});
  const Case cases[] = {
      {"field cut short", Bytes({4, 0, 0, 0, 1, 2, 3}), 1},
      {"negative count", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'}), 1},
      {"huge count", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd'}), 1},
      {"count header cut short", Bytes({4, 0, 0}), 1},
      {"empty block", "", 1},
      {"position 0", good, 0},
      {"negative position", good, -5},
      {"position past the end", good, static_cast<int>(good.size()) + 2},
      {"position inside the field", good, static_cast<int>(good.size()) - 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int p = c.position;
    int32_t i = 99;
    std::string s = "keep";
    std::wstring w = L"keep";
    bool b = true;
    char buffer[4] = {'k', 'k', 'k', 'k'};
    EXPECT_FALSE(ReadMessageIntegerField(c.block, p, i));
    EXPECT_FALSE(ReadMessageBooleanField(c.block, p, b));
    EXPECT_FALSE(ReadMessageBlockField(c.block, p, buffer, 4));
    EXPECT_FALSE(ReadMessageStringField(c.block, p, s));
    EXPECT_FALSE(ReadMessageWideStringField(c.block, p, w));
    EXPECT_EQ(p, c.position);
    EXPECT_EQ(i, 99);
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(w, L"keep");
    EXPECT_TRUE(b);
    EXPECT_EQ(std::string(buffer, 4), "kkkk");
  }
}

TEST(MessageFields, BlockFieldNeedsTheExactSize) {
  const std::string block = PackRawField("\x01\x02\x03\x04\x05\x06", 6);
  char buffer[8] = {};
  int p = 1;
  EXPECT_FALSE(ReadMessageBlockField(block, p, buffer, 4));
  EXPECT_FALSE(ReadMessageBlockField(block, p, buffer, 8));
  EXPECT_FALSE(ReadMessageBlockField(block, p, buffer, -1));
  EXPECT_TRUE(ReadMessageBlockField(block, p, buffer, 6));
  EXPECT_EQ(std::string(buffer, 6), "\x01\x02\x03\x04\x05\x06");
  EXPECT_EQ(p, 11);
}

TEST(MessageFields, WideStringWithOddCountRoundsDown) {
  const std::string block = PackRawField("A\0B", 3);
  int p = 1;
  std::wstring w;
  ASSERT_TRUE(ReadMessageWideStringField(block, p, w));
  EXPECT_EQ(w, L"A");
  EXPECT_EQ(p, 8);
}

TEST(MessageFields, BufferReadersAdvancePointerAndRemaining) {
  const std::string block = PackMessageFields({9, std::string("xy"), 3});
  const char* data = block.data();
  size_t remaining = block.size();
  int32_t v = 0;
  std::string s;
  ASSERT_TRUE(ReadBufferIntegerField(data, remaining, v));
  EXPECT_EQ(v, 9);
  EXPECT_FALSE(ReadBufferIntegerField(data, remaining, v));  // count 2 is no integer
  ASSERT_TRUE(ReadBufferStringField(data, remaining, s));
  EXPECT_EQ(s, "xy");
  void* handle = nullptr;
  ASSERT_TRUE(ReadBufferHandleField(data, remaining, handle));
  EXPECT_EQ(reinterpret_cast<intptr_t>(handle), 3);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(data, block.data() + block.size());

  // Short, negative and oversized counts leave pointer and remaining alone.
  for (const std::string& bad : {Bytes({2, 0, 0, 0, 'a'}), Bytes({0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b'}),
                                 Bytes({0, 0, 0}), Bytes({4, 0, 0, 0, 1, 2, 3})}) {
    data = bad.data();
    remaining = bad.size();
    EXPECT_FALSE(ReadBufferStringField(data, remaining, s));
    EXPECT_FALSE(ReadBufferIntegerField(data, remaining, v));
    EXPECT_EQ(data, bad.data());
    EXPECT_EQ(remaining, bad.size());
  }
  data = nullptr;
  remaining = 100;
  EXPECT_FALSE(ReadBufferStringField(data, remaining, s));
}

TEST(HexText, ConvertsBothWays) {
  EXPECT_EQ(HexToStr("4a4B"), "\x4A\x4B");
  EXPECT_EQ(StrToHex("\x4A\x4B"), "4A4B");
  EXPECT_EQ(StrToHex(std::string("\x00\xFF\x10", 3)), "00FF10");
  EXPECT_EQ(StrToHex(""), "");
  // Decoding stops at the first character that is no digit; the rest stays zero.
  EXPECT_EQ(HexToStr("41zz42"), std::string("A\0\0", 3));
  EXPECT_EQ(HexToStr("4G41"), std::string("\0\0", 2));
  EXPECT_EQ(HexToStr("41:1"), std::string("A\0", 2));
  EXPECT_EQ(HexToStr("414"), "A");
  EXPECT_EQ(HexToStr(""), "");

  EXPECT_EQ(WideStrToHex(L"A"), "4100");
  EXPECT_EQ(WideStrToHex(L"\u20ac"), "AC20");
  EXPECT_EQ(HexToWideStr("41004200"), L"AB");
  EXPECT_EQ(HexToWideStr("ac20410"), L"\u20ac");
  EXPECT_EQ(HexToWideStr("4100zz00"), std::wstring(L"A\0", 2));
  const std::wstring text = L"\\{caption}=\u00e9";
  EXPECT_EQ(HexToWideStr(WideStrToHex(text)), text);
}

TEST(HexText, RandomIdentifiers) {
  // Upper-case digits with "-" where the pattern has one.
  auto matches = [](const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      const bool digit = (text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F');
      if (pattern[i] == '-' ? text[i] != '-' : !digit) return false;
    }
    return true;
  };
  const std::string a = NewGuidString(), b = NewGuidString();
  EXPECT_TRUE(matches(a, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx")) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(matches(RandomHexBytes(5), "xxxxxxxxxx"));
  EXPECT_EQ(RandomHexBytes(0), "");
  EXPECT_EQ(RandomHexBytes(-3), "");
}

TEST(StringArrays, InsertAndFind) {
  struct Case {
    TIntegers before;
    int index;
    TIntegers after;
  };
  const Case cases[] = {
      {{1, 2, 3}, -1, {1, 2, 3, 9}},
      {{1, 2, 3}, 0, {9, 1, 2, 3}},
      {{1, 2, 3}, 2, {1, 2, 9, 3}},
      {{1, 2, 3}, 3, {1, 2, 3}},
      {{}, -1, {9}},
      {{}, 0, {}},
  };
  for (auto c : cases) {
    InsertInteger(c.before, 9, c.index);
    EXPECT_EQ(c.before, c.after) << c.index;
  }

  TOneArrayOfString values = StringsToArray({"One", "two"});
  AddToStringArray(values, "Two");
  TAnsiStrings ansi;
  AddToAnsiStrings(ansi, "x");
  EXPECT_EQ(ansi, TAnsiStrings{"x"});
  EXPECT_EQ(IndexOfString(values, "two", true), 1);
  EXPECT_EQ(IndexOfString(values, "Two", true), 2);
  EXPECT_EQ(IndexOfString(values, "TWO", false), 1);
  EXPECT_EQ(IndexOfString(values, "one", true), -1);
  EXPECT_EQ(IndexOfString(values, "three", false), -1);
}

}  // namespace
