#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "center/uHotkeyRoutines.h"
#include "center/uMacroRoutines.h"
#include "center/uMonitorMouseRoutines.h"
#include "center/uQuickSettingsRoutines.h"
#include "center/uUnhideMenuRoutines.h"
#include "support/KeyboardRoutines.h"
#include "support/crc_32.h"

namespace {

// ---- Hot keys

TEST(HotKeyPlan, OneRegistrationPerKeyWithEveryCommand) {
  const std::vector<THotKeyItemInfo> items = {
      {true, false, "Win+72", 1009},        // 0
      {true, false, "Win+81", 1012},        // 1
      {true, false, "Win+72", 1018},        // 2: same key as 0
      {true, false, "0", 1002},             // 3: no key
      {false, false, "Win+67", 1002},       // 4: off
      {true, true, "Ctrl+Alt+80", 1019},    // 5: compatibility mode
      {true, false, "Ctrl+Win+65", -1},     // 6: no command
      {true, false, "Win+Ctrl+65", 1005},   // 7: the same key written the other way
      {true, false, "Ctrl+banana", 1002},   // 8: names no key
  };
  const auto plan = PlanHotKeyRegistrations(items);
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].Items, (std::vector<size_t>{0, 2}));
  EXPECT_EQ(plan[0].Commands, (std::vector<int32_t>{1009, 1018}));
  EXPECT_EQ(plan[0].KeyCode, 72u);
  EXPECT_EQ(plan[0].Flags, HotKeyModifiersToFlags(1));
  EXPECT_EQ(plan[1].Commands, (std::vector<int32_t>{1012}));
  EXPECT_EQ(plan[2].Items, (std::vector<size_t>{6, 7}));
  EXPECT_EQ(plan[2].Commands, (std::vector<int32_t>{1005}));
  // Both sides name the atom after the canonical text of the key.
  EXPECT_EQ(plan[2].AtomName, HotKeyAtomName("Win+Ctrl+65"));
  EXPECT_EQ(HotKeyAtomName("Ctrl+Win+65"), "VTHotkey_{0FB69C10-4AB2-45C6-BF5A-067655B0311A}" + HotKeyToText(TextToHotKey("Win+Ctrl+65")));
}

TEST(HotKeyPlan, CommandsOfAPress) {
  const std::vector<int32_t> all = {1002, 1009, 1005, 1012};
  EXPECT_EQ(HotKeyCommandsToSend(true, all), all);
  EXPECT_EQ(HotKeyCommandsToSend(false, all), (std::vector<int32_t>{1002, 1005}));
  EXPECT_EQ(SplitHotKeyCommands(JoinHotKeyCommands(all)), all);
  EXPECT_EQ(SplitHotKeyCommands(";0;x;1018;"), (std::vector<int32_t>{1018}));
}

// ---- Macros

// A US layout: letters, digits, a few punctuation marks; "<" is Shift+comma; "\r" is Enter.
int16_t UsLayout(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<int16_t>(std::toupper(c));
  if (c >= 'A' && c <= 'Z') return static_cast<int16_t>(0x100 | c);
  if (c >= '0' && c <= '9') return c;
  if (c == '<') return 0x1BC;
  if (c == '>') return 0x1BE;
  if (c == '\r') return 0x0D;
  if (c == ' ') return 0x20;
  return -1;
}

uint32_t Entry(uint8_t key, uint8_t flags = 0) { return key | (static_cast<uint32_t>(flags) << 16); }

TEST(MacroParse, Table) {
  struct Case {
    const char* text;
    TMacroSequence expected;
  } cases[] = {
      {"a<Ctrl+V>b", {Entry('A'), Entry('V', kMacroCtrl), Entry('B')}},
      {"a<b", {Entry('A'), Entry(0xBC, kMacroShift), Entry('B')}},                    // lone "<"
      {"<Bogus>", {Entry(0xBC, kMacroShift), Entry('B', kMacroShift), Entry('O'), Entry('G'), Entry('U'),
                   Entry('S'), Entry(0xBE, kMacroShift)}},
      // "+" has no key in this layout and is skipped; no lone Ctrl press for a name without a key.
      {"<Ctrl+Bogus>x", {Entry(0xBC, kMacroShift), Entry('C', kMacroShift), Entry('T'), Entry('R'), Entry('L'),
                         Entry('B', kMacroShift), Entry('O'), Entry('G'), Entry('U'), Entry('S'),
                         Entry(0xBE, kMacroShift), Entry('X')}},
      {"a\r\nb\r\n", {Entry('A'), Entry(0x0D), Entry('B'), Entry(0x0D)}},             // CR LF: one Enter
      {"<Enter><Shift+Alt+Tab>", {Entry(0x0D), Entry(0x09, kMacroShift | kMacroAlt)}},
      {"a\x01" "b", {Entry('A'), Entry('B')}},                                        // unmappable skipped
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMacroText(c.text, UsLayout), c.expected) << c.text;
  }
}

TEST(MacroPlan, ModifiersAroundEachKeyAndHeldKeysGiveBack) {
  const TMacroSequence sequence = {Entry('A'), Entry('V', kMacroCtrl | kMacroWin | kMacroShift | kMacroAlt)};
  // The user holds Ctrl: released first, pressed again at the end.
  const std::vector<TMacroKeyEvent> expected = {
      {0x11, true},
      {'A', false}, {'A', true},
      {0x5B, false}, {0x11, false}, {0x10, false}, {0x12, false},
      {'V', false}, {'V', true},
      {0x12, true}, {0x10, true}, {0x11, true}, {0x5B, true},
      {0x11, false},
  };
  EXPECT_EQ(MacroKeyPlan(sequence, {0x11}), expected);
  EXPECT_TRUE(MacroKeyPlan({}, {0x11}).empty()) << "an empty macro touches no key";
}

TEST(MacroStore, SameTextOneIdCollidingTextsTwoMacros) {
  // Two different texts with one CRC-32.
  ASSERT_EQ(StrCrc32("plumless"), StrCrc32("buckeroo"));
  TMacroStore store(UsLayout);
  const uint32_t a = store.AddMacro("plumless");
  const uint32_t b = store.AddMacro("buckeroo");
  EXPECT_EQ(a, StrCrc32("plumless"));
  EXPECT_NE(a, b);
  EXPECT_EQ(store.AddMacro("buckeroo"), b);
  EXPECT_EQ(store.AddMacro("plumless"), a);
  EXPECT_EQ(store.Count(), 2u);
  TMacroSequence sa, sb;
  ASSERT_TRUE(store.GetSequence(a, sa));
  ASSERT_TRUE(store.GetSequence(b, sb));
  EXPECT_EQ(sa.front(), Entry('P'));
  EXPECT_EQ(sb.front(), Entry('B'));
  // The "no macro" id is never handed out.
  TMacroStore all(UsLayout, [](std::string_view) { return kNoMacroId; });
  EXPECT_NE(all.AddMacro("x"), kNoMacroId);
  store.Clear();
  EXPECT_FALSE(store.GetSequence(a, sa));
}

TEST(MacroStore, AddingWhilePlayingIsSafe) {
  TMacroStore store(UsLayout);
  const uint32_t id = store.AddMacro("hello");
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    TMacroSequence s;
    while (!stop) ASSERT_TRUE(store.GetSequence(id, s));
  });
  for (int i = 0; i < 2000; ++i) store.AddMacro("m" + std::to_string(i));
  stop = true;
  reader.join();
  EXPECT_EQ(store.Count(), 2001u);
}

// ---- Quick settings

TEST(QuickSettingsAnswer, AnswersAndThePendingCount) {
  struct Case {
    bool active;
    int32_t code;
    bool hookWanted, hasWindow;
    int pendingBefore, answer, pendingAfter;
  } cases[] = {
      {false, 31, true, true, 0, 4, 0},
      {true, 37, false, true, 0, 4, 0},  // hot-spot click with the mouse feature off
      {true, 31, false, true, 0, 2, 1},  // the action still works
      {true, 31, true, false, 0, 3, 0},
      {true, 37, true, true, 1, 1, 1},   // busy
      {true, 37, true, true, 0, 2, 1},
  };
  for (const auto& c : cases) {
    std::atomic<int> pending{c.pendingBefore};
    EXPECT_EQ(QuickSettingsAnswer(c.active, c.code, c.hookWanted, c.hasWindow, pending), c.answer);
    EXPECT_EQ(pending.load(), c.pendingAfter);
  }
}

TEST(QuickSettingsAnswer, ExcludedClasses) {
  for (const char* name : {"Shell_TrayWnd", "Progman", "WorkerW", "BasicWindow"}) EXPECT_TRUE(IsQuickSettingsExcludedClass(name));
  for (const char* name : {"", "Notepad", "progman", "Shell_TrayWnd;Progman", "TrayWnd"})
    EXPECT_FALSE(IsQuickSettingsExcludedClass(name)) << name;
}

TEST(Stretch, EdgeMemoryMachine) {
  const TRect work{0, 0, 1000, 800};
  const TRect start{100, 100, 500, 400};
  TStretchMemory memory;
  // Left, then left again: back where it was.
  auto r = ApplyStretch(10, start, work, memory);
  EXPECT_EQ(r.Rect, (TRect{0, 100, 500, 400}));
  EXPECT_TRUE(r.Moved);
  r = ApplyStretch(10, r.Rect, work, memory);
  EXPECT_EQ(r.Rect, start);
  // Top only, then top-left: only the left edge is stretched; top-left again restores both.
  r = ApplyStretch(12, start, work, memory);
  EXPECT_EQ(r.Rect, (TRect{100, 0, 500, 400}));
  r = ApplyStretch(13, r.Rect, work, memory);
  EXPECT_EQ(r.Rect, (TRect{0, 0, 500, 400}));
  r = ApplyStretch(13, r.Rect, work, memory);
  EXPECT_EQ(r.Rect, start);
  // Right only sizes; all four, then all four restores.
  r = ApplyStretch(11, start, work, memory);
  EXPECT_FALSE(r.Moved);
  EXPECT_EQ(r.Rect, (TRect{100, 100, 1000, 400}));
  r = ApplyStretch(9, r.Rect, work, memory);
  EXPECT_EQ(r.Rect, work);
  r = ApplyStretch(9, r.Rect, work, memory);
  EXPECT_EQ(r.Rect, (TRect{100, 100, 1000, 400})) << "the right edge remembers its first position only once";
  EXPECT_FALSE(ApplyStretch(5, start, work, memory).Changed);
}

TEST(SizeFitting, UnsetPartsAndAreas) {
  struct Case {
    const char* text;
    bool width, height;
  } cases[] = {
      {"0_100%x50%", false, true}, {"800x600", true, true}, {"50%mx0_600", false, false},
      {"75%X75%M", true, false},   {"junk", false, false},  {" 0_1 x 2 ", false, true},
  };
  for (const auto& c : cases) {
    bool w = true, h = true;
    SizeTextSpansDesktop(c.text, w, h);
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(h, c.height) << c.text;
  }
  const TRect area{0, 0, 1000, 800};
  struct Fit {
    TRect in, out;
    bool moved;
  } fits[] = {
      {{100, 100, 300, 300}, {100, 100, 300, 300}, false},
      {{-50, 10, 150, 110}, {0, 10, 200, 110}, true},
      {{900, 700, 1100, 900}, {800, 600, 1000, 800}, true},
      {{-10, 0, 1200, 100}, {0, 0, 1000, 100}, true},  // wider than the area: the left edge is cut
  };
  for (const auto& f : fits) {
    TRect r = f.in;
    EXPECT_EQ(FitRectIntoArea(r, area), f.moved);
    EXPECT_EQ(r, f.out);
  }
}

TEST(Affinity, OnlyShownBoxesChangeBits) {
  const uint64_t system = ~0ull;                      // 64 processors
  const uint64_t process = 0xF0000000'0000000Full;    // 0-3 and 60-63
  // Boxes 0-31: check 1 and 5 only.
  EXPECT_EQ(ApplyAffinityBoxes(process, system, 0x22), 0xF0000000'00000022ull);
  // A machine of 4 processors: disabled boxes cannot set bits.
  EXPECT_EQ(ApplyAffinityBoxes(0xF, 0xF, 0xFFFFFFFF), 0xFull);
  EXPECT_EQ(ApplyAffinityBoxes(0xF, 0xF, 0), 0xFull) << "an empty mask is never set";
  EXPECT_EQ(ToggleAffinityBox(0x4, 2, false), 0x4u) << "the last checked box stays checked";
  EXPECT_EQ(ToggleAffinityBox(0x6, 2, false), 0x2u);
  EXPECT_EQ(ToggleAffinityBox(0x2, 31, true), 0x80000002u);
}

TEST(AdvancedButtons, PictureOnTheCaptionButtonBackground) {
  struct Case {
    int bgW, bgH, row, imgW, imgH;
    TButtonOnBackground cell;
  } cases[] = {
      {29, 21, 60, 13, 13, {29, 21, 8, 4}},   // a tall row: the background at its own size
      {29, 21, 24, 13, 13, {22, 16, 4, 1}},   // a short row: two thirds of it, width in proportion
      {29, 21, 24, 26, 26, {22, 16, -2, -5}}, // a picture larger than the cell is centred all the same
      {0, 21, 24, 13, 13, {}},                // no background
      {29, 21, 1, 13, 13, {}},                // a row too low for any picture
  };
  for (const Case& c : cases) {
    const auto cell = PlaceButtonOnBackground(c.bgW, c.bgH, c.row, c.imgW, c.imgH);
    EXPECT_EQ(cell.Width, c.cell.Width) << c.bgW << "x" << c.bgH << " row " << c.row;
    EXPECT_EQ(cell.Height, c.cell.Height) << c.row;
    EXPECT_EQ(cell.ImageLeft, c.cell.ImageLeft) << c.row;
    EXPECT_EQ(cell.ImageTop, c.cell.ImageTop) << c.row;
  }
}

// ---- Unhide menu

TEST(UnhideMenu, TrayThenEdgeWideCaptionsAndNoIconStillListed) {
  const std::vector<TUnhideEntry> entries = {
      {0x10, "edge", L"Edge one"},
      {0x20, "tray", L"Tray \x0416"},  // not in the ANSI code page
      {0x30, "tray", L"Tray two"},
      {0x40, "", L"restored"},
      {0, "tray", L"no window"},
  };
  auto survives = [](const std::wstring& s) {
    for (wchar_t c : s)
      if (c > 0x7F) return false;
    return true;
  };
  auto toAnsi = [](const std::wstring& s) { return std::string(s.begin(), s.end()); };
  const auto lines = PlanUnhideMenu(entries, survives, toAnsi);
  const std::vector<TUnhideMenuLine> expected = {
      {false, 0x20, "540072006100790020001604", true},
      {false, 0x30, "Tray two", false},
      {true, 0, "-", false},
      {false, 0x10, "Edge one", false},
  };
  EXPECT_EQ(lines, expected);
  // One group only: no separator.
  EXPECT_EQ(PlanUnhideMenu({{0x10, "edge", L"e"}}, survives, toAnsi).size(), 1u);
  EXPECT_TRUE(PlanUnhideMenu({}, survives, toAnsi).empty());
}

// ---- Pointer between monitors

TEST(MonitorMouse, MappingAndNeighbours) {
  const TRect left{0, 0, 1920, 1080}, right{1920, 0, 3840, 1080}, small{3840, 0, 4800, 540};
  EXPECT_EQ(MapPointBetweenRects({480, 540}, left, right), (TPoint{2400, 540}));
  EXPECT_EQ(MapPointBetweenRects({1919, 1079}, left, small), (TPoint{4800, 540}));
  EXPECT_EQ(MapPointBetweenRects({0, 0}, TRect{}, right), (TPoint{2880, 540}));
  struct Case {
    int index, count;
    bool next;
    int expected;
  } cases[] = {{0, 2, true, 1}, {1, 2, true, 0}, {0, 3, false, 2}, {2, 3, false, 1},
               {-1, 3, true, 0}, {-1, 3, false, 2}, {5, 3, false, 2}, {0, 0, true, -1}};
  for (const auto& c : cases) EXPECT_EQ(NeighbourMonitorIndex(c.index, c.count, c.next), c.expected);
}

}  // namespace
