// The arithmetic of the state and command actions: transparency layers and fades, roll-up
// heights across DPI changes, the priority rows, the bytes of the center requests and the order
// of combo steps on a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hook/actions/ActionRoutines.h"

using namespace hook;

TEST(TransparencyLayers, TheHighestSetLayerShows) {
  TTransparencyLayers layers;
  EXPECT_EQ(layers.Effective(), 0);
  layers.Set(0, 20);           // the window's own level
  layers.Set(1, 30);           // a button: on at 30
  EXPECT_EQ(layers.Effective(), 30);
  layers.Set(3, 80);           // the hover effect
  EXPECT_EQ(layers.Effective(), 80);
  layers.Set(3, -1);           // hover removed
  EXPECT_EQ(layers.Effective(), 30);
  layers.Set(2, 50);           // an automatic trigger
  layers.Set(2, -1);           // its "off" removes only its own layer
  EXPECT_EQ(layers.Effective(), 30);
  layers.Set(1, 0);            // "off" at layer 1 forces opaque over the window's own 20
  EXPECT_EQ(layers.Effective(), 0);
  layers.Clear(1, 3);
  EXPECT_EQ(layers.Effective(), 20);
}

TEST(TransparencyLayers, LayersOutsideTheModelAreRefused) {
  TTransparencyLayers layers;
  layers.Set(1, 30);
  for (const int layer : {-1, 4, 7, 1000}) {
    SCOPED_TRACE(layer);
    EXPECT_FALSE(layers.Set(layer, 90));
    EXPECT_EQ(layers.Get(layer), -1);
    EXPECT_EQ(layers.Effective(), 30);
  }
}

TEST(TransparencyFade, StepsAreASeventhAndTheLastTickLandsOnTheGoal) {
  struct TCase {
    int From, To;
    std::vector<int> Levels;  // after each tick
  };
  const TCase cases[] = {
      {0, 5, {1, 2, 3, 4, 5}},
      {50, 0, {43, 36, 29, 22, 15, 8, 1, 0}},
      {0, 100, {14, 28, 42, 56, 70, 84, 98, 100}},
      {30, 30, {30}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.To));
    const int step = FadeStep(c.From, c.To);
    EXPECT_NE(step, 0);
    int level = c.From;
    std::vector<int> seen;
    bool done = false;
    while (!done && seen.size() < 20) {
      done = FadeTick(level, c.To, step);
      seen.push_back(level);
    }
    EXPECT_EQ(seen, c.Levels);
    EXPECT_LE(seen.size(), 8u);
  }
}

TEST(RollupHeights, TitleHeightFollowsTheWindowDpiAndUnrollScales) {
  // A 23-pixel caption measured at the screen's 96 DPI on a window at 144 DPI.
  EXPECT_EQ(RolledUpHeight(23, 144, 96), 35);
  EXPECT_EQ(RolledUpHeight(23, 96, 96), 23);
  struct TCase {
    int Original, OriginalDpi, CurrentDpi, Title, Expected;
  };
  const TCase cases[] = {
      {400, 96, 96, 31, 400},    // same DPI: the height it had
      {400, 96, 144, 46, 600},   // moved to a 144-DPI monitor while rolled up
      {600, 144, 96, 31, 400},   // and back
      {31, 96, 96, 31, 131},     // no larger than the title: 100 logical pixels of client area
      {20, 96, 144, 46, 196},    // scaled to 30, still below the title: 150 + 46
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Original);
    EXPECT_EQ(UnrollHeight(c.Original, c.OriginalDpi, c.CurrentDpi, c.Title), c.Expected);
  }
}

// The thumbnail of a rolled-up window: a 200 x 150 preview, a window from 300,100 to 700,130 on
// a work area of 0,0 - 1000,700, the pointer entering the title at x.
TEST(RollupPreview, GoesBelowTheTitleInsideTheWorkAreaOrAboveWhenItDoesNotFit) {
  const TRect preview{-4, -4, 196, 146};  // as the client rectangle grown by its frame
  const TRect area{0, 0, 1000, 700};
  struct {
    const char* Name;
    TRect Window;
    int HoverX;
    TRect Expected;
  } cases[] = {
      {"below, at the pointer", {300, 100, 700, 130}, 420, {420, 132, 620, 282}},
      {"pushed right to the area", {-50, 100, 350, 130}, -20, {0, 132, 200, 282}},
      {"pushed left to the area", {700, 100, 1000, 130}, 900, {800, 132, 1000, 282}},
      {"above at the bottom", {300, 600, 700, 630}, 420, {420, 448, 620, 598}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PlacePreviewBelowCaption(preview, c.Window, area, c.HoverX, 2), c.Expected);
  }
}

TEST(PriorityRows, KnownClassesHaveTheirRowAndOthersNone) {
  struct TCase {
    uint32_t Class;
    const char* Image;
    const char* Key;  // null: no row
  };
  const TCase cases[] = {
      {64, "PRIORITYLOW", "CPPA_Priority_Low"},
      {16384, "PRIORITYBELOWNORMAL", "CPPA_Priority_BelowNormal"},
      {32, "PRIORITYNORMAL", "CPPA_Priority_Normal"},
      {32768, "PRIORITYABOVENORMAL", "CPPA_Priority_AboveNormal"},
      {128, "PRIORITYHIGH", "CPPA_Priority_High"},
      {256, "PRIORITYREALTIME", "CPPA_Priority_RealTime"},
      {0, "PRIORITYNORMAL", nullptr},
      {12345, "PRIORITYNORMAL", nullptr},
      {0xFFFFFFFFu, "PRIORITYNORMAL", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Class);
    EXPECT_EQ(PriorityImageName(c.Class), c.Image);
    const TPriorityRow* row = FindPriorityRow(c.Class);
    if (c.Key) {
      ASSERT_TRUE(row);
      EXPECT_STREQ(row->Key, c.Key);
    } else {
      EXPECT_FALSE(row);
    }
  }
}

TEST(CenterRequests, PayloadsAreLengthPrefixedFourByteFields) {
  EXPECT_EQ(QuickSettingsRequestData(0x0012ABCDu), std::string("\x04\0\0\0\xCD\xAB\x12\0", 8));
  EXPECT_EQ(RunMacroRequestData(0, 7), std::string("\x04\0\0\0\0\0\0\0\x04\0\0\0\x07\0\0\0", 16));
  EXPECT_EQ(RunMacroRequestData(0x00010002u, -2),
            std::string("\x04\0\0\0\x02\0\x01\0\x04\0\0\0\xFE\xFF\xFF\xFF", 16));
}

TEST(ComboQueue, StepsRunInOrderAfterTheirLagsOnAFakeClock) {
  // Sub-agents as (name, lag); a second invocation during the run goes before the rest.
  using TStep = std::pair<std::string, int>;
  TComboQueue<TStep> queue;
  queue.Enqueue({{"A", 0}, {"B", 500}, {"C", 0}});
  std::vector<std::pair<std::string, unsigned>> runs;  // name, time it ran
  unsigned now = 0;
  TStep step;
  bool injected = false;
  while (queue.TakeNext(step)) {
    now += ComboStepInterval(step.second);
    runs.emplace_back(step.first, now);
    if (!injected && step.first == "A") {
      queue.Enqueue({{"X", 0}, {"Y", 0}});
      injected = true;
    }
  }
  const std::vector<std::pair<std::string, unsigned>> expected = {
      {"A", 1}, {"X", 2}, {"Y", 3}, {"B", 503}, {"C", 504}};
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(ComboStepInterval(-5), 1u);
}
