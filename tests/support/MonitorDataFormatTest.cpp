// The monitor-data block: layout, round trip and damaged blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "support/MonitorDataFormat.h"

namespace {

const TMonitorDataRecords kRecords = {
    {L"\\\\.\\DISPLAY2", {0, 0, 1920, 1080}, true, false},
    {L"\\\\.\\DISPLAY3", {1920, -400, 3000, 1520}, true, false},
    {L"\\\\.\\DISPLAY2", {0, 0, 1920, 1080}, true, true},  // duplicated display
    {L"\\\\.\\DISPLAY4", {0, 0, 0, 0}, false, false},      // connected, unused
};

int32_t At(const std::vector<uint8_t>& b, size_t offset) {
  int32_t v;
  std::memcpy(&v, b.data() + offset, 4);  // every target is little-endian
  return v;
}

}  // namespace

TEST(MonitorDataFormat, LayoutOfTheBlock) {
  const auto block = EncodeMonitorData(kRecords);
  ASSERT_EQ(block.size(), 4u + 88u * 4u);
  EXPECT_EQ(At(block, 0), 4);
  const size_t second = 4 + 88;
  EXPECT_EQ(block[second + 0], '\\');
  EXPECT_EQ(block[second + 1], 0);
  EXPECT_EQ(block[second + 2 * 11], '3');
  EXPECT_EQ(block[second + 2 * 12], 0) << "NUL after the name";
  EXPECT_EQ(At(block, second + 64), 1920);
  EXPECT_EQ(At(block, second + 68), -400);
  EXPECT_EQ(At(block, second + 72), 3000);
  EXPECT_EQ(At(block, second + 76), 1520);
  EXPECT_EQ(At(block, second + 80), -1);
  EXPECT_EQ(At(block, second + 84), 0);
  EXPECT_EQ(At(block, 4 + 88 * 2 + 84), -1);
  EXPECT_EQ(At(block, 4 + 88 * 3 + 80), 0);
}

TEST(MonitorDataFormat, RoundTripAndDesktopMonitors) {
  const auto block = EncodeMonitorData(kRecords);
  TMonitorDataRecords read;
  ASSERT_TRUE(DecodeMonitorData(block.data(), block.size(), read));
  EXPECT_EQ(read, kRecords);
  EXPECT_EQ(std::count_if(read.begin(), read.end(), IsDesktopMonitorRecord), 2);
}

TEST(MonitorDataFormat, LongNamesStayTerminatedInTheirField) {
  TMonitorDataRecords records = {{std::wstring(40, L'X'), {1, 2, 3, 4}, true, false}};
  const auto block = EncodeMonitorData(records);
  TMonitorDataRecords read;
  ASSERT_TRUE(DecodeMonitorData(block.data(), block.size(), read));
  EXPECT_EQ(read[0].DeviceName, std::wstring(31, L'X'));
  EXPECT_EQ(read[0].MonitorRealRect, MakeRect(1, 2, 3, 4));
}

TEST(MonitorDataFormat, DamagedBlocksAreRejectedAndLeaveTheListAlone) {
  const auto good = EncodeMonitorData(kRecords);
  const TMonitorDataRecords previous = {{L"previous", {0, 0, 1, 1}, true, false}};
  auto withCount = [&](int32_t count) {
    auto b = good;
    std::memcpy(b.data(), &count, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    size_t size;
  } cases[] = {
      {"no count", good, 3},
      {"zero records", withCount(0), good.size()},
      {"negative count", withCount(-1), good.size()},
      {"count beyond the block", withCount(5), good.size()},
      {"count whose size wraps in 32 bits", withCount(0x2E8BA2E9), good.size()},
      {"huge count", withCount(0x7FFFFFFF), good.size()},
      {"one byte short", good, good.size() - 1},
  };
  for (const auto& c : cases) {
    TMonitorDataRecords read = previous;
    EXPECT_FALSE(DecodeMonitorData(c.block.data(), c.size, read)) << c.what;
    EXPECT_EQ(read, previous) << c.what;
  }
  TMonitorDataRecords read;
  EXPECT_FALSE(DecodeMonitorData(nullptr, 100, read));
  // A name without a terminator is cut at its field's end.
  auto noNul = good;
  std::memset(noNul.data() + 4, 'A', 64);
  ASSERT_TRUE(DecodeMonitorData(noNul.data(), noNul.size(), read));
  EXPECT_EQ(read[0].DeviceName.size(), 32u);
  EXPECT_EQ(read[0].MonitorRealRect, kRecords[0].MonitorRealRect);
}
