// Plugin settings records: the bytes a center plugin hands to the hook libraries and the record
// rebuilt from them.
#include <gtest/gtest.h>

#include <string>

#include "objectmodel/uPluginParams.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

TEST(PluginParams, DefaultQuickSettingsMakeTheFourteenByteBlock) {
  TQuickSettingsPluginParams params;
  EXPECT_EQ(params.SaveToDataBlock(), Bytes({10, 0, 0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0, 0}));
}

TEST(PluginParams, EveryFieldTravelsAndTheScrollDefaultsHold) {
  TScrollWindowPluginParams sent;
  EXPECT_EQ(sent.DragToScrollMouseButton, 3);
  EXPECT_TRUE(sent.DragToScrollInverse);
  sent.ScrollEnabled = true;
  sent.ScrollModifiers = {0x1234, 5, 0};
  sent.DragToScrollEnabled = true;
  sent.DragToScrollModifiers = {0x20, 2, 0};
  sent.DragToScrollMouseButton = -2;
  sent.DragToScrollInverse = false;
  const std::string block = sent.SaveToDataBlock();
  ASSERT_EQ(block.size(), 4u + 15u);
  EXPECT_EQ(block.substr(0, 4), Bytes({15, 0, 0, 0}));
  EXPECT_EQ(block.substr(4), Bytes({1, 0x34, 0x12, 5, 0, 1, 0x20, 0, 2, 0, -2, -1, -1, -1, 0}));
  TScrollWindowPluginParams received;
  ASSERT_TRUE(received.LoadFromDataBlock(block));
  EXPECT_TRUE(received.ScrollEnabled);
  EXPECT_EQ(received.ScrollModifiers, sent.ScrollModifiers);
  EXPECT_EQ(received.DragToScrollModifiers, sent.DragToScrollModifiers);
  EXPECT_EQ(received.DragToScrollMouseButton, -2);
  EXPECT_FALSE(received.DragToScrollInverse);
}

TEST(PluginParams, ABlockOfAnotherLengthLeavesTheDefaults) {
  TQuickSettingsPluginParams changed;
  changed.Enabled = true;
  changed.HotSpot = 7;
  const std::string good = changed.SaveToDataBlock();
  const std::string cases[] = {
      "",
      good.substr(0, good.size() - 1),                                   // the field cut short
      Bytes({11, 0, 0, 0}) + good.substr(4) + std::string(1, '\0'),      // a field one byte longer
      Bytes({-1, -1, -1, 127}) + good.substr(4),                         // a count far past the block
  };
  for (const auto& block : cases) {
    TQuickSettingsPluginParams read;
    read.Enabled = true;
    EXPECT_FALSE(read.LoadFromDataBlock(block)) << block.size();
    EXPECT_FALSE(read.Enabled);
    EXPECT_EQ(read.HotSpot, 2);
    EXPECT_EQ(read.Modifiers, 16);
  }
}

}  // namespace
