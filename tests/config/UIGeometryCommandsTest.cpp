// The geometry commands on real windows: a picked window's size, alignment shift and centre
// written in the units the object already uses, the frame shown and removed again, and the region
// dragged out with the real mouse (and abandoned with Escape).
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "uicore/BOM_UI_Objects.h"
#include "config/windows/BOM_UI_GeometryCommands.h"
#include "tests/config/FormsTestKit.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace formstest;

std::shared_ptr<TUIElement> MakeElement(std::initializer_list<std::pair<const char*, Variant>> params) {
  auto element = std::make_shared<TUIElement>();
  element->SetName("target");
  for (const auto& [name, value] : params) element->AddParam(name, value, BOM_PARAM_STORED);
  return element;
}

class GeometryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUIGeometryCommandClasses();
    // The tests hand the window handle itself as the record.
    SetUIWindowRecordReader([](const Variant& value) {
      return reinterpret_cast<HWND>(static_cast<intptr_t>(value.ToIntegerDef(0)));
    });
  }
  void TearDown() override { SetUIWindowRecordReader(nullptr); }

  template <class T>
  std::shared_ptr<T> Command(HWND window) {
    auto command = std::make_shared<T>();
    command->SetParam("WindowHandle", Variant(static_cast<int32_t>(reinterpret_cast<intptr_t>(window))));
    return command;
  }
  static RECT WorkAreaOf(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
  }
};

TEST_F(GeometryCommands, AlignmentShiftsCountInwardsFromTheAlignedEdge) {
  zqtest::TestWindow window;
  const RECT work = WorkAreaOf(window.hwnd());
  const int w = 300, h = 200;
  struct Case {
    int code;
    int left, top;  // where the window stands
    int x, y;       // the shifts stored
  } cases[] = {
      {0, work.left + 30, work.top + 40, 30, 40},
      // Bottom right, 20 pixels left of and 10 above its aligned place: 20 and 10, not -20 and -10.
      {8, work.right - w - 20, work.bottom - h - 10, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ::SetWindowPos(window.hwnd(), nullptr, c.left, c.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    auto element = MakeElement({{"window_alignment", Variant(c.code)}, {"align_x_shift_value", Variant(0)},
                                {"align_y_shift_value", Variant(0)}});
    auto command = Command<TUIUpdateAlignParamsCommand>(window.hwnd());
    command->SetParam("ShowHint", Variant(true));
    command->ExecuteOn(element);
    EXPECT_EQ(element->GetParamInt("align_x_shift_value", -999), c.x);
    EXPECT_EQ(element->GetParamInt("align_y_shift_value", -999), c.y);
    EXPECT_EQ(command->GetHint(), "(" + std::to_string(c.left) + " ; " + std::to_string(c.top) + ")");
  }
}

TEST_F(GeometryCommands, SizeKeepsTheUnitsOfEachStoredDimension) {
  zqtest::TestWindow window;
  const int screenWidth = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int w = screenWidth / 2, h = 333;
  ::SetWindowPos(window.hwnd(), nullptr, 10, 10, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  struct Case {
    const char* stored;
    std::string expected;
  } cases[] = {
      {"10%x100", "50%x" + std::to_string(h)},
      {"0_0x0_0", std::to_string(w) + "x" + std::to_string(h)},  // neither given: both become given
      {"0_5x20", "0_" + std::to_string(w) + "x" + std::to_string(h)},
      {"640", "640"},  // one piece only: unchanged
      {"axb", "axb"},  // no numbers: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    auto element = MakeElement({{"window_size", Variant(c.stored)}});
    Command<TUIUpdateSizeParamsCommand>(window.hwnd())->ExecuteOn(element);
    EXPECT_EQ(element->GetParamStr("window_size"), c.expected);
  }
  // No window: nothing happens.
  auto element = MakeElement({{"window_size", Variant("1x1")}});
  Command<TUIUpdateSizeParamsCommand>(nullptr)->ExecuteOn(element);
  EXPECT_EQ(element->GetParamStr("window_size"), "1x1");
}

TEST_F(GeometryCommands, CentreIsTruncatedTowardZero) {
  zqtest::TestWindow window;
  ::SetWindowPos(window.hwnd(), nullptr, 101, 51, 301, 201, SWP_NOZORDER | SWP_NOACTIVATE);
  auto element = MakeElement({{"x_value", Variant(0)}, {"y_value", Variant(0)}});
  auto command = Command<TUIUpdateCenterParamsCommand>(window.hwnd());
  command->SetParam("ShowHint", Variant(true));
  command->ExecuteOn(element);
  EXPECT_EQ(element->GetParamInt("x_value", 0), 101 + 150);
  EXPECT_EQ(element->GetParamInt("y_value", 0), 51 + 100);
  EXPECT_EQ(command->GetHint(), "(251 ; 151)");
}

TEST_F(GeometryCommands, TheFilledFrameIsShownAndRemovedOnAlternateRuns) {
  auto element = MakeElement({{"corner1", Variant("100x120")}, {"corner2", Variant("300x260")},
                              {"FilledFrame", Variant(true)}});
  auto command = std::make_shared<TUIShowFrameRectCommand>();
  command->SetParam("left_top", Variant("corner1"));
  command->SetParam("right_bottom", Variant("corner2"));
  command->SetParam("Reverse", Variant(false));
  command->ExecuteOn(element);
  HWND frame = command->FrameWindow();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(::IsWindowVisible(frame));
  EXPECT_TRUE(::GetWindowLongA(frame, GWL_EXSTYLE) & WS_EX_TOPMOST);
  const RECT expected = command->FrameRectOf(element, nullptr);
  RECT shown{};
  ::GetWindowRect(frame, &shown);
  EXPECT_TRUE(::EqualRect(&shown, &expected));
  EXPECT_EQ(::GetForegroundWindow() == frame, false) << "shown without activation";
  command->ExecuteOn(element);
  EXPECT_FALSE(command->FrameWindow());
  EXPECT_FALSE(::IsWindow(frame));
  // Shown again, it goes with the command.
  command->ExecuteOn(element);
  frame = command->FrameWindow();
  ASSERT_TRUE(frame);
  command.reset();
  EXPECT_FALSE(::IsWindow(frame));
}

// One screen pixel, read through the screen's own device context.
COLORREF ScreenPixel(POINT at) {
  HDC screen = ::GetDC(nullptr);
  const COLORREF colour = ::GetPixel(screen, at.x, at.y);
  ::ReleaseDC(nullptr, screen);
  return colour;
}

// What the user sees: the area under the frame turns green, and the second run gives the original
// pixels back. A plain test window under the frame keeps the pixels known.
TEST_F(GeometryCommands, TheFrameTintsItsAreaGreenAndTheSecondRunGivesTheOriginalPixelsBack) {
  zqtest::TestWindow below;
  ::SetWindowPos(below.hwnd(), HWND_TOP, 80, 100, 360, 300, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ASSERT_TRUE(PumpFormsUntil([&] { return ::IsWindowVisible(below.hwnd()) != FALSE; }));
  Settle();
  auto element = MakeElement({{"corner1", Variant("100x120")}, {"corner2", Variant("300x260")},
                              {"FilledFrame", Variant(true)}});
  auto command = std::make_shared<TUIShowFrameRectCommand>();
  command->SetParam("left_top", Variant("corner1"));
  command->SetParam("right_bottom", Variant("corner2"));
  command->SetParam("Reverse", Variant(false));
  const RECT rect = command->FrameRectOf(element, nullptr);
  const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  const POINT outside{rect.right + 20, centre.y};
  const COLORREF before = ScreenPixel(centre), beside = ScreenPixel(outside);
  command->ExecuteOn(element);
  ASSERT_TRUE(command->FrameWindow());
  const auto greenish = [](COLORREF c) { return GetGValue(c) > GetRValue(c) && GetGValue(c) > GetBValue(c); };
  ASSERT_FALSE(greenish(before)) << "the window below must not be green already";
  EXPECT_TRUE(PumpFormsUntil([&] { return greenish(ScreenPixel(centre)); }))
      << std::hex << ScreenPixel(centre) << " over " << before;
  EXPECT_EQ(ScreenPixel(outside), beside) << "nothing outside the frame changes";
  command->ExecuteOn(element);
  EXPECT_TRUE(PumpFormsUntil([&] { return ScreenPixel(centre) == before; }))
      << std::hex << ScreenPixel(centre) << " instead of " << before;
}

TEST_F(GeometryCommands, ARegionIsDraggedWithTheUsersOwnPressAndEscapeStoresNothing) {
  auto element = MakeElement({{"left_top", Variant("0x0")}, {"right_bottom", Variant("0x0")}});
  auto command = std::make_shared<TUISelectRegionCommand>();
  MoveMouse({600, 500});
  command->ExecuteOn(element);
  ASSERT_EQ(command->State(), TUISelectRegionCommand::WaitingForButton);
  EXPECT_FALSE(command->GetEnabled());
  EXPECT_EQ(::GetCapture(), nullptr) << "nothing pressed, nothing held: no input was injected";
  // Dragged from the lower right to the upper left: stored normalised.
  MoveMouse({400, 300});
  SendMouse(MOUSEEVENTF_LEFTDOWN, {400, 300});
  ASSERT_TRUE(PumpFormsUntil([&] { return command->State() == TUISelectRegionCommand::Dragging; }));
  MoveMouse({250, 180});
  SendMouse(MOUSEEVENTF_LEFTUP, {250, 180});
  ASSERT_TRUE(PumpFormsUntil([&] { return command->State() == TUISelectRegionCommand::Idle; }));
  EXPECT_EQ(element->GetParamStr("left_top"), "250x180");
  EXPECT_EQ(element->GetParamStr("right_bottom"), "400x300");
  EXPECT_TRUE(command->GetEnabled());
  EXPECT_FALSE(command->Overlay());
  EXPECT_FALSE(command->SelectionWindow());

  // Escape while dragging: nothing stored, the command usable again.
  command->ExecuteOn(element);
  ASSERT_EQ(command->State(), TUISelectRegionCommand::WaitingForButton);
  SendMouse(MOUSEEVENTF_LEFTDOWN, {100, 100});
  ASSERT_TRUE(PumpFormsUntil([&] { return command->State() == TUISelectRegionCommand::Dragging; }));
  MoveMouse({150, 160});
  SendKeys({VK_ESCAPE});
  ASSERT_TRUE(PumpFormsUntil([&] { return command->State() == TUISelectRegionCommand::Idle; }));
  SendMouse(MOUSEEVENTF_LEFTUP, {150, 160});
  Settle();
  EXPECT_EQ(element->GetParamStr("left_top"), "250x180");
  EXPECT_EQ(element->GetParamStr("right_bottom"), "400x300");
  EXPECT_TRUE(command->GetEnabled());
  EXPECT_EQ(::GetCapture(), nullptr);
}

}  // namespace
