// The drag, scroll and quick-settings plugins' arithmetic without windows: the drag settings
// text and relayed requests, the resize corner, the class decisions, the choice among two bars,
// the thumb and line steps of drag-to-scroll, and the handler slots under concurrent writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hook/core/HandlerSlots.h"
#include "hook/core/plugins/MouseInputRoutines.h"
#include "support/Routines.h"

using namespace hook;

namespace {

constexpr uint32_t kAlt = 1u << 19, kShift = 1u << 18;

TEST(DragWindowSettings, TheBooleanAndTheModifierTextDecide) {
  struct Case {
    const char* name;
    std::string block;
    uint32_t previous;
    TDragWindowSettings expected;
  } cases[] = {
      {"alt", PackMessageFields({1, "Alt+0"}), 0, {true, kAlt}},
      {"alt and shift", PackMessageFields({1, "Shift+Alt+65"}), 0, {true, kAlt | kShift | 65}},
      {"off keeps the modifiers", PackMessageFields({0, "Alt+0"}), kShift, {false, kShift}},
      {"no text keeps the old modifiers", PackMessageFields({1}), kAlt, {true, kAlt}},
      {"no text and no old modifiers: off", PackMessageFields({1}), 0, {false, 0}},
      {"a text without modifiers: off", PackMessageFields({1, "0"}), kAlt, {false, 0}},
      // An unreadable text stands for the unnamed modifier only: no key test sees it.
      {"an unreadable text: off", PackMessageFields({1, "Alt+x"}), kAlt, {false, 0x0020FFFF}},
      {"an empty answer: off", "", kAlt, {false, kAlt}},
      {"a cut field: off", PackMessageFields({1}).substr(0, 6), kAlt, {false, kAlt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadDragWindowSettings(c.block, c.previous), c.expected);
  }
}

TEST(DragRequest, OnlyWholeBlocksOfTheThreeKindsRead) {
  intptr_t window = 0;
  int32_t kind = 0;
  ASSERT_TRUE(ReadDragRequest(PackDragRequest(0x1234, 2), window, kind));
  EXPECT_EQ(window, 0x1234);
  EXPECT_EQ(kind, 2);
  // Handles travel as 32 bits and come back sign-extended, as the system shares them.
  ASSERT_TRUE(ReadDragRequest(PackDragRequest(static_cast<intptr_t>(0xFFFFFFF0u), 3), window, kind));
  EXPECT_EQ(window, static_cast<intptr_t>(static_cast<int32_t>(0xFFFFFFF0u)));
  // The point of the press travels with it; an older library's block has none.
  TMousePoint at{-5, -5};
  bool hasPoint = true;
  ASSERT_TRUE(ReadDragRequest(PackDragRequest(0x1234, 2), window, kind, at, hasPoint));
  EXPECT_FALSE(hasPoint);
  EXPECT_EQ(at, (TMousePoint{-5, -5}));
  ASSERT_TRUE(ReadDragRequest(PackDragRequest(0x1234, 2, {-1200, 530}), window, kind, at, hasPoint));
  EXPECT_TRUE(hasPoint);
  EXPECT_EQ(at, (TMousePoint{-1200, 530}));
  EXPECT_EQ(kind, 2);
  for (const std::string& bad : {PackDragRequest(0x10, 0), PackDragRequest(0x10, 4), PackDragRequest(0x10, -1),
                                 PackMessageFields({0x10}), PackDragRequest(0x10, 1).substr(0, 11), std::string(),
                                 PackMessageFields({0x10, 1, 30}), PackDragRequest(0x10, 1, {3, 4}).substr(0, 30),
                                 PackMessageFields({0x10, 1, 30, "y"})}) {
    window = 7;
    kind = 9;
    EXPECT_FALSE(ReadDragRequest(bad, window, kind)) << bad.size();
    EXPECT_EQ(window, 7);
    EXPECT_EQ(kind, 9);
  }
  EXPECT_EQ(DragRequestMessage(1), 0xA1u);
  EXPECT_EQ(DragRequestMessage(2), 0xA4u);
  EXPECT_EQ(DragRequestMessage(3), 0xA5u);
  EXPECT_EQ(DragRequestMessage(4), 0u);
}

TEST(ResizeCorner, QuadrantsAroundTheCentreWithTheCentreLineRightAndBottom) {
  const TMouseRect r{100, 200, 301, 401};  // centre (200, 300)
  struct Case {
    TMousePoint p;
    int hit, cursor;
    TMousePoint corner;
  } cases[] = {
      {{150, 250}, 13, 32642, {100, 200}},  // left top
      {{150, 350}, 16, 32643, {100, 401}},  // left bottom
      {{250, 250}, 14, 32643, {301, 200}},  // right top
      {{250, 350}, 17, 32642, {301, 401}},  // right bottom
      {{200, 250}, 14, 32643, {301, 200}},  // on the centre column: right
      {{199, 299}, 13, 32642, {100, 200}},
      {{150, 300}, 16, 32643, {100, 401}},  // on the centre row: bottom
      {{200, 300}, 17, 32642, {301, 401}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.p.X) + "," + std::to_string(c.p.Y));
    const TResizeCorner corner = ResizeCornerOf(r, c.p);
    EXPECT_EQ(corner.HitTest, c.hit);
    EXPECT_EQ(corner.CursorId, c.cursor);
    EXPECT_EQ(corner.Corner, c.corner);
  }
  // Negative coordinates (a monitor left of the primary) pack into the low word.
  EXPECT_EQ(PackMousePoint({-10, 20}), static_cast<intptr_t>((20 << 16) | 0xFFF6));
}

TEST(ScrollClasses, DecisionsByClassName) {
  EXPECT_EQ(GetSpecialScrollClass("WordPerfect.Main"), 1);
  EXPECT_EQ(GetSpecialScrollClass("Adobe Audition x"), 1);
  EXPECT_EQ(GetSpecialScrollClass("SalamanderMainWindowVer25"), 2);
  EXPECT_EQ(GetSpecialScrollClass("Notepad"), 0);

  struct TaskbarCase {
    const char *cls, *parent, *grandparent;
    bool taskbar;
  } taskbar[] = {
      {"Shell_TrayWnd", "", "", true},          {"MSTaskListWClass", "", "", true},
      {"Progman", "", "", true},                {"Edit", "INDICATOR_CLASS", "", true},
      {"SysListView32", "SHELLDLL_DefView", "Progman", true},
      {"INDICATOR_CLASS_X", "", "", false},     // whole names only
      {"Edit", "Progman", "", false},           // the desktop only counts as grandparent
      {"Edit", "", "INDICATOR_CLASS", false},   {"", "", "", false},
  };
  for (const auto& c : taskbar)
    EXPECT_EQ(IsTaskbarOrDesktopClasses(c.cls, c.parent, c.grandparent), c.taskbar) << c.cls << "/" << c.parent;

  EXPECT_TRUE(IsClickTargetClass("NetUIHWND", "NetUINativeHWNDHost"));
  EXPECT_FALSE(IsClickTargetClass("NetUIHWND", "Other"));
  EXPECT_FALSE(IsClickTargetClass("MsoCommandBarPopup", ""));
  EXPECT_TRUE(IsClickTargetClass("Edit", ""));
  EXPECT_TRUE(IsScrollBarLikeClass("NUIScrollbar", ""));
  EXPECT_TRUE(IsScrollBarLikeClass("NetUIHWND", "Other"));
  EXPECT_FALSE(IsScrollBarLikeClass("NetUIHWND", "NetUINativeHWNDHost"));
  EXPECT_TRUE(IsListOrTreeClick(true, "SysListView32", "", ""));
  EXPECT_FALSE(IsListOrTreeClick(false, "SysListView32", "", ""));
  EXPECT_FALSE(IsListOrTreeClick(true, "SysTreeView32", "RegEdit_RegEdit", ""));
  EXPECT_FALSE(IsListOrTreeClick(true, "SysListView32", "", "BaseWindow_RootWnd"));
  for (const char* cls : {"DirectUIHWND", "_WwG", "EXCEL7", "PSViewC", "ToolbarWindow32"})
    EXPECT_FALSE(NeedsCaptureClass(cls)) << cls;
  EXPECT_TRUE(NeedsCaptureClass("Edit"));

  struct TraitCase {
    const char* cls;
    bool appOwned, office, both, client;
  } traits[] = {{"_WwG", false, true, true, true},    {"EXCEL7", false, true, false, true},
                {"PSViewC", false, true, false, true}, {"_WwG", true, false, false, false},
                {"Edit", false, false, false, false}};
  for (const auto& c : traits) {
    const TScrollClassTraits t = ScrollClassTraits(c.cls, c.appOwned);
    EXPECT_EQ(t.IsWordOrExcelOrPhotoshop, c.office) << c.cls;
    EXPECT_EQ(t.NeedToSendBothDownAndUp, c.both) << c.cls;
    EXPECT_EQ(t.ScrollTypeIsClient, c.client) << c.cls;
  }
  // A re-sent click lets the release go on only for a document without both messages and an old list view.
  EXPECT_FALSE(SwallowResentClick(true, "_WwG", false));
  EXPECT_TRUE(SwallowResentClick(true, "_WwG", true));
  EXPECT_FALSE(SwallowResentClick(false, "SysListView32", false));
  EXPECT_TRUE(SwallowResentClick(true, "SysListView32", false));
}

TEST(ScrollBarChoice, TwoBarsUnderOneParentSplitByThePress) {
  // Two vertical bars one above the other (a split view): the press decides.
  const std::vector<TMouseRect> stacked{{500, 0, 517, 200}, {500, 210, 517, 400}};
  EXPECT_EQ(ChooseVerticalBar(stacked, {100, 100}), 0);
  EXPECT_EQ(ChooseVerticalBar(stacked, {100, 300}), 1);
  EXPECT_EQ(ChooseVerticalBar({stacked[1], stacked[0]}, {100, 300}), 0);  // found in the other order
  EXPECT_EQ(ChooseVerticalBar({stacked[1], stacked[0]}, {100, 100}), 1);
  EXPECT_EQ(ChooseVerticalBar({}, {0, 0}), -1);
  EXPECT_EQ(ChooseVerticalBar({stacked[0]}, {0, 900}), 0);
  EXPECT_EQ(ChooseVerticalBar({stacked[0], stacked[1], stacked[0]}, {0, 0}), -2);  // more: kept
  // Side by side horizontal bars (same top): left or right of the second one's start.
  const std::vector<TMouseRect> sideBySide{{0, 400, 200, 417}, {210, 400, 400, 417}};
  EXPECT_EQ(ChooseHorizontalBar(sideBySide, {100, 10}), 0);
  EXPECT_EQ(ChooseHorizontalBar(sideBySide, {300, 10}), 1);
  EXPECT_EQ(ChooseHorizontalBar({sideBySide[1], sideBySide[0]}, {300, 10}), 0);
  // Horizontal bars at two heights: the bar below the pressed pane.
  const std::vector<TMouseRect> stackedH{{0, 190, 400, 207}, {0, 390, 400, 407}};
  EXPECT_EQ(ChooseHorizontalBar(stackedH, {10, 100}), 0);
  EXPECT_EQ(ChooseHorizontalBar(stackedH, {10, 300}), 1);
  EXPECT_EQ(ChooseHorizontalBar({stackedH[1], stackedH[0]}, {10, 300}), 0);
  EXPECT_EQ(ChooseHorizontalBar({stackedH[1], stackedH[0]}, {10, 100}), 1);
}

TEST(DragToScrollGesture, TheStartSquareAndTheAxis) {
  const TMousePoint start{100, 100};
  for (const auto& [p, leaves] : std::vector<std::pair<TMousePoint, bool>>{
           {{104, 104}, false}, {{96, 96}, false}, {{105, 100}, true}, {{100, 95}, true}, {{100, 105}, true}})
    EXPECT_EQ(LeavesStartSquare(start, p), leaves) << p.X << "," << p.Y;
  EXPECT_EQ(ChooseScrollAxis(start, {106, 106}), saVertical);  // |dx| = |dy|
  EXPECT_EQ(ChooseScrollAxis(start, {94, 106}), saVertical);
  EXPECT_EQ(ChooseScrollAxis(start, {107, 106}), saHorizontal);
}

// A vertical bar at x 480..497, y 50..350 of a window whose client area starts at (100, 50);
// thumb 40 px long, at offsets 20..60 from the bar's top (centre y 90).
TThumbDrag VerticalFixture() {
  TThumbDrag drag;
  drag.Axis = saVertical;
  drag.Bar.Bar = {480, 50, 497, 350};
  drag.Bar.ThumbTop = 20;
  drag.Bar.ThumbBottom = 60;
  drag.ArrowSize = 17;
  drag.ClientOrigin = {100, 50};
  drag.MouseStart = {200, 200};
  drag.StartScroll = ThumbCentre(drag.Bar, saVertical).Y;
  return drag;
}

TEST(DragThumb, TheThumbFollowsThePointerAndClampsAtBothEnds) {
  TThumbDrag drag = VerticalFixture();
  EXPECT_EQ(drag.StartScroll, 90);
  TThumbStep step = DragThumbStep(drag, {200, 230});
  EXPECT_EQ(step.Active, (TMousePoint{488, 120}));
  EXPECT_EQ(step.Client, (TMousePoint{388, 70}));
  // Past the far end: half a thumb above the track's end, and the start moves with it, so that
  // turning back moves the thumb at once.
  step = DragThumbStep(drag, {200, 600});
  EXPECT_EQ(step.Active.Y, 350 - 20);
  EXPECT_EQ(drag.MouseStart, (TMousePoint{200, 600}));
  EXPECT_EQ(drag.StartScroll, 330);
  step = DragThumbStep(drag, {200, 590});
  EXPECT_EQ(step.Active.Y, 320);
  // Past the near end (above the client area): half a thumb into it.
  drag = VerticalFixture();
  step = DragThumbStep(drag, {200, 0});
  EXPECT_EQ(step.Client.Y, 20);
  EXPECT_EQ(drag.StartScroll, 70);
  EXPECT_EQ(drag.MouseStart.Y, 0);
  step = DragThumbStep(drag, {200, 10});
  EXPECT_EQ(step.Client.Y, 30);
}

TEST(DragThumb, InverseAndHorizontalAndTheWordProcessorBounds) {
  TThumbDrag drag = VerticalFixture();
  drag.Inverse = true;
  EXPECT_EQ(DragThumbStep(drag, {200, 230}).Active.Y, 60);  // pointer down, thumb up
  // Horizontal: the same on the other axis.
  TThumbDrag h;
  h.Axis = saHorizontal;
  h.Bar.Bar = {100, 400, 400, 417};
  h.Bar.ThumbTop = 10;
  h.Bar.ThumbBottom = 50;
  h.ClientOrigin = {100, 50};
  h.MouseStart = {200, 200};
  h.StartScroll = ThumbCentre(h.Bar, saHorizontal).X;
  EXPECT_EQ(h.StartScroll, 130);
  TThumbStep step = DragThumbStep(h, {260, 210});
  EXPECT_EQ(step.Active, (TMousePoint{190, 408}));
  step = DragThumbStep(h, {900, 210});
  EXPECT_EQ(step.Active.X, 380);
  EXPECT_EQ(h.MouseStart, (TMousePoint{900, 200}));
  // The word processor's own bar: bounded by its window less the arrow, centred on the window.
  TThumbDrag office = VerticalFixture();
  office.Office = true;
  office.OfficeBarWindow = {470, 40, 490, 300};
  step = DragThumbStep(office, {200, 900});
  EXPECT_EQ(step.Active, (TMousePoint{480, 300 - 17}));
  office = VerticalFixture();
  office.Office = true;
  office.OfficeBarWindow = {470, 40, 490, 300};
  EXPECT_EQ(DragThumbStep(office, {200, -500}).Client.Y, 17);
}

TEST(OfficeThumb, PositionFromTheRangeAndAnEmptyRange) {
  const TMouseRect bar{10, 100, 27, 417};  // 317 tall, arrows 17
  EXPECT_EQ(OfficeThumbPosition(bar, saVertical, 17, 0, 100), 100 + 17 + 2);
  EXPECT_EQ(OfficeThumbPosition(bar, saVertical, 17, 50, 100), 100 + 17 + 141 + 2);
  EXPECT_EQ(OfficeThumbPosition(bar, saVertical, 17, 50, 0), 100 + 17 + 2);  // no division by 0
  EXPECT_EQ(OfficeThumbPosition(bar, saVertical, 17, 5, -3), 100 + 17 + 2);
  const TMouseRect hbar{100, 10, 417, 27};
  EXPECT_EQ(OfficeThumbPosition(hbar, saHorizontal, 17, 100, 100), 100 + 17 + 283 + 1);
}

TEST(LineScroll, StepsWheelsAndAZeroLineSetting) {
  EXPECT_EQ(DragScrollLines(3), 10);
  EXPECT_EQ(DragScrollLines(0), 0);
  EXPECT_GT(DragScrollLines(0xFFFFFFFFu), 0);  // "one page" does not overflow

  TLineScroll s;
  s.ScrollLines = 10;
  s.MouseStart = s.MousePosition = {100, 100};
  TLineStep step = LineScrollStep(s, {100, 90});  // up 10 px: wheel +100
  EXPECT_EQ(step.Kind, TLineStep::lsWheel);
  EXPECT_EQ(static_cast<int16_t>(step.WParam >> 16), 100);
  s.Inverse = true;
  step = LineScrollStep(s, {100, 95});
  EXPECT_EQ(static_cast<int16_t>(step.WParam >> 16), 50);

  TLineScroll h;
  h.Axis = saHorizontal;
  h.ScrollLines = 10;
  h.MouseStart = h.MousePosition = {100, 100};
  EXPECT_EQ(LineScrollStep(h, {105, 100}).Kind, TLineStep::lsNone);  // not a whole line yet
  step = LineScrollStep(h, {111, 100});
  EXPECT_EQ(step.Kind, TLineStep::lsHScroll);
  EXPECT_EQ(step.WParam, 1u);  // right
  EXPECT_EQ(h.Step, -1);
  step = LineScrollStep(h, {95, 100});
  EXPECT_EQ(step.WParam, 0u);  // back left

  TLineScroll zero;
  zero.ScrollLines = 0;  // a wheel setting of 0 lines: nothing to step by
  for (const TScrollAxis axis : {saVertical, saHorizontal}) {
    zero.Axis = axis;
    EXPECT_EQ(LineScrollStep(zero, {300, 300}).Kind, TLineStep::lsNone);
    zero.ExplorerServer = true;
    EXPECT_EQ(LineScrollStep(zero, {0, 0}).Kind, TLineStep::lsNone);
  }
}

// Slots written on one thread while others call through them: a reader never sees one pair's
// callback with the other's data.
using TProbe = int (*)(void*);
int ProbeA(void* data) { return *static_cast<int*>(data) == 1 ? 0 : 1; }
int ProbeB(void* data) { return *static_cast<int*>(data) == 2 ? 0 : 1; }

TEST(HandlerSlots, ConcurrentWritersNeverTearAPair) {
  static THandlerSlots<TProbe, 5> slots;
  static int a = 1, b = 2;
  std::atomic<bool> stop{false};
  std::atomic<long> torn{0}, calls{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!stop.load()) {
        for (int i = 0; i < slots.Count(); ++i)
          if (const auto* pair = slots.Get(i)) {
            torn += pair->Callback(pair->UserData);
            ++calls;
          }
      }
    });
  // The writer goes on until the readers have called through the slots a good many times (on a
  // busy machine they may not have run at all within the first rounds), within a bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int round = 0; round < 200000 || (calls.load() < 10000 && std::chrono::steady_clock::now() < deadline);
       ++round) {
    const int index = round % 5;
    if (round % 3 == 0) slots.Set(index, &ProbeA, &a);
    else if (round % 3 == 1) slots.Set(index, &ProbeB, &b);
    else slots.Set(index, nullptr, nullptr);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(calls.load(), 0);
  // A pair keeps its owner alive after the slot moved on.
  auto owner = std::make_shared<int>(1);
  std::weak_ptr<int> watch = owner;
  slots.Set(0, &ProbeA, owner.get(), owner);
  owner.reset();
  slots.Set(0, nullptr, nullptr);
  EXPECT_FALSE(watch.expired());
  slots.Set(5, &ProbeA, &a);  // outside the table: ignored
  slots.Set(-1, &ProbeA, &a);
  EXPECT_EQ(slots.Get(5), nullptr);
}

}  // namespace
