// CRC-32 over buffers, strings and files, and the case-insensitive variant.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/crc_32.h"

TEST(Crc32, StandardCheckValueAndChaining) {
  EXPECT_EQ(StrCrc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(StrCrc32(""), 0u);
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const uint32_t first = BufCrc32(text.data(), 10, 0);
  EXPECT_EQ(BufCrc32(text.data() + 10, text.size() - 10, first), StrCrc32(text));
}

// Joined from the parts' own values, as a rule's check value is from its string's pieces.
TEST(Crc32, CombinedFromTheParts) {
  const std::vector<std::vector<std::string>> cases = {
      {"", ""}, {"a", ""}, {"", "a"}, {"123", "456789"}, {std::string(70000, 'x'), "tail", "", std::string(3, '\0')}};
  for (const auto& parts : cases) {
    std::string whole;
    uint32_t crc = 0;
    for (const std::string& part : parts) {
      whole += part;
      crc = CombineCrc32(crc, StrCrc32(part), Crc32Shift(part.size()));
    }
    EXPECT_EQ(crc, StrCrc32(whole)) << whole.size();
  }
}

TEST(Crc32, NoCaseVariantUpperCasesOnlyAsciiLetters) {
  EXPECT_EQ(StrCrc32NoCase("abc"), StrCrc32("ABC"));
  EXPECT_EQ(StrCrc32NoCase("MiXeD_case-1"), StrCrc32("MIXED_CASE-1"));
  EXPECT_EQ(StrCrc32NoCase("\xE9"), StrCrc32("\xE9"));  // not a..z: unchanged
  EXPECT_NE(StrCrc32NoCase("\xE9"), StrCrc32("\xC9"));
  const std::string longText(1000, 'q');  // longer than one upper-casing block
  EXPECT_EQ(StrCrc32NoCase(longText), StrCrc32(std::string(1000, 'Q')));
}

TEST(Crc32, Files) {
  const auto dir = std::filesystem::temp_directory_path();
  // Unique per run: other runs of this test may be going on at the same time.
  const std::string run = std::to_string(std::random_device()());
  const std::string empty = (dir / ("zq_crc_empty_" + run + ".bin")).string();
  const std::string data = (dir / ("zq_crc_data_" + run + ".bin")).string();
  std::ofstream(empty, std::ios::binary).flush();
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes += static_cast<char>(i % 251);  // several read blocks
  std::ofstream(data, std::ios::binary) << bytes;
  EXPECT_EQ(FileCrc32(empty), 0u);
  EXPECT_EQ(FileCrc32(data), StrCrc32(bytes));
  EXPECT_EQ(FileCrc32((dir / "zq_crc_missing.bin").string()), 0u);
  std::remove(empty.c_str());
  std::remove(data.c_str());
}
