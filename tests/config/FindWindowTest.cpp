// The window picker driven by the mouse and keyboard of the X server, as a user's arrive: which
// window a drag reports, the inverted three-pixel frame while dragging and the original pixels
// after, cancelling, a drag whose own window hides while it aims, and drags that lose the mouse in
// other ways.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "config/forms/FindWindow.h"
#include "tests/config/FormsTestKit.h"
#include "tests/testlib/WinTest.h"
#include "tests/testlib/XInput.h"

using namespace formstest;

namespace {

// A plain Win32 dialog-like window with a push button, not made by the form library.
struct TDialog {
  zqtest::TestWindow Window;
  TUniqueWindow Button;
  TDialog()
      : Window([] {
          zqtest::TestWindow::Options o;
          o.className = "ZqPickerTarget";
          o.caption = "Target";
          o.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPCHILDREN;
          o.rect = {420, 120, 760, 380};
          return o;
        }()) {
    Button.reset(::CreateWindowExA(0, "BUTTON", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 60, 60, 140, 50,
                                   Window.hwnd(), nullptr, ::GetModuleHandleA(nullptr), nullptr));
  }
  HWND hwnd() const { return Window.hwnd(); }
};

POINT CursorNow() {
  POINT p{};
  ::GetCursorPos(&p);
  return p;
}

// Runs input through the X server on a thread of its own while this thread waits in the form
// library's pump: the input helper's own wait would dispatch what the input causes here past the
// application (its hint tracking among it).
bool XInput(const std::function<bool()>& input) {
  std::atomic<int> result{-1};
  std::thread side([&] { result = input() ? 1 : 0; });
  PumpFormsUntil([&] { return result >= 0; }, std::chrono::milliseconds(20000));
  side.join();
  return result == 1;
}
bool XMoveTo(POINT p) {
  return XInput([p] { return zqtest::x::MoveTo(p); });
}
bool XRelease() {
  return XInput([] { return zqtest::x::Release(); });
}
bool XRightClick() {
  return XInput([] { return zqtest::x::Press(3) && zqtest::x::Release(3); });
}
// Escape with the button still held: xdotool's clearing of modifiers would let go of the button.
bool XEscape() {
  return XInput([] { return zqtest::x::Run({L"key", L"Escape"}); });
}

struct TPickerFixture {
  TForm Form;
  TFindWindow* Picker;
  std::vector<HWND> Reported;
  int Cancels = 0;
  TPickerFixture() {
    Form.SetBounds(20, 20, 220, 160);
    Form.SetCaption("Picker");
    Picker = &Form.Add<TFindWindow>();
    Picker->SetBounds(20, 20, 32, 32);
    Picker->AfterSelectWindow = [this](TFindWindow&, HWND w) { Reported.push_back(w); };
    Picker->CancelSelectWindow = [this](TFindWindow&) { ++Cancels; };
    Form.Show();
    ::SetForegroundWindow(Form.WindowHandle());
    PumpFormsUntil([&] { return ::GetForegroundWindow() == Form.WindowHandle(); });
  }
  void BeginDrag() {
    ASSERT_TRUE(zqtest::x::Available()) << "xdotool on the test's display";
    if (::GetAsyncKeyState(VK_LBUTTON) < 0) XRelease();
    Settle();
    ASSERT_TRUE(XMoveTo(CenterOf(Picker->WindowHandle())));
    ASSERT_TRUE(XInput([] { return zqtest::x::Press(); }));
    ASSERT_TRUE(PumpFormsUntil([&] { return Picker->Dragging(); }));
  }
  // The pointer moved there in steps, as a hand moves it, once.
  bool MoveTo(POINT p) {
    const POINT from = CursorNow();
    for (int step = 1; step <= 6; ++step)
      if (!XMoveTo({from.x + (p.x - from.x) * step / 6, from.y + (p.y - from.y) * step / 6})) return false;
    return true;
  }
  // As MoveTo; true when the picker reports the window expected there.
  bool DragTo(POINT p, HWND expected) {
    return MoveTo(p) && PumpFormsUntil([&] { return !Reported.empty() && Reported.back() == expected; });
  }
};

// The frame of 3 pixels is the inverse of the original, the inside untouched.
::testing::AssertionResult ShowsOutline(const TPixels& now, const TPixels& original) {
  if (now.Width != original.Width || now.Height != original.Height) return ::testing::AssertionFailure() << "size";
  const int t = TFindWindow::kOutlineThickness;
  for (int y = 0; y < now.Height; ++y)
    for (int x = 0; x < now.Width; ++x) {
      const bool frame = x < t || y < t || x >= now.Width - t || y >= now.Height - t;
      const uint32_t want = frame ? (~original.At(x, y) & 0xFFFFFF) : original.At(x, y);
      if (now.At(x, y) != want)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << (frame ? " (frame)" : " (inside)");
    }
  return ::testing::AssertionSuccess();
}

TEST(WindowPicker, ADialogButtonReportsTheDialogOrTheButtonByTheChildOption) {
  TDialog dialog;
  TPickerFixture fixture;
  Settle();
  struct Case {
    bool childWindows;
    HWND expected;
  } cases[] = {{false, dialog.hwnd()}, {true, dialog.Button.get()}};
  for (const Case& c : cases) {
    fixture.Picker->SetCanSelectChildWindows(c.childWindows);
    fixture.Reported.clear();
    const TPixels original = Capture(c.expected, true);
    fixture.BeginDrag();
    ASSERT_TRUE(fixture.DragTo(CenterOf(dialog.Button.get()), c.expected)) << c.childWindows;
    EXPECT_EQ(fixture.Picker->Target(), c.expected);
    EXPECT_TRUE(ShowsOutline(Capture(c.expected, true), original)) << c.childWindows;
    XRelease();
    ASSERT_TRUE(PumpFormsUntil([&] { return !fixture.Picker->Dragging(); }));
    EXPECT_EQ(Capture(c.expected, true), original) << "no frame stays after the release";
    EXPECT_EQ(fixture.Picker->Target(), nullptr);
    EXPECT_NE(std::find(fixture.Reported.begin(), fixture.Reported.end(), c.expected), fixture.Reported.end());
    EXPECT_EQ(fixture.Cancels, 0);
  }
}

// The program hides its windows while the user aims, the picker's own among them. The X server's
// mouse and keyboard then go to the window under the pointer, here one of another thread, and never
// to the picker: the drag still follows the pointer onto that window and outlines it, on the first
// try, and ends where the user lets go, or cancels on the right button or Escape.
TEST(WindowPicker, APickerWhoseWindowHidesFollowsTheRealMouseAndHearsTheEnd) {
  TOtherThreadWindow target("ZqPickerOtherThread", "Other thread", {420, 420, 760, 660});
  TPickerFixture fixture;
  fixture.Picker->SetCanSelectChildWindows(false);
  const HWND form = fixture.Form.WindowHandle();
  bool hide = true;
  fixture.Picker->DragStarted = [form, &hide](TFindWindow&) {
    if (hide)
      ::SetWindowPos(form, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  };
  fixture.Picker->DragEnded = [form](TFindWindow&) {
    ::SetWindowPos(form, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  };
  // Known difference: under Wine the right press lands on the target and activates it, which
  // repaints its caption under the frame; its client area is compared there.
  struct Case {
    const char* name;
    std::function<bool()> end;
    bool cancels, repaintsCaption;
  } cases[] = {
      {"release", [] { return XRelease(); }, false, false},
      {"Escape", [] { return XEscape(); }, true, false},
      {"right button", [] { return XRightClick(); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.Cancels = 0;
    fixture.Reported.clear();
    hide = true;
    Settle();
    const TPixels original = Capture(target.hwnd(), true), originalClient = Capture(target.hwnd(), false);
    fixture.BeginDrag();
    ASSERT_FALSE(::IsWindowVisible(form));
    ASSERT_TRUE(fixture.DragTo(CenterOf(target.hwnd()), target.hwnd()));
    EXPECT_TRUE(ShowsOutline(Capture(target.hwnd(), true), original));
    ASSERT_TRUE(c.end());
    ASSERT_TRUE(PumpFormsUntil([&] { return !fixture.Picker->Dragging(); })) << "the drag ends";
    EXPECT_EQ(fixture.Cancels, c.cancels ? 1 : 0);
    EXPECT_EQ(fixture.Reported.back(), target.hwnd());
    if (c.repaintsCaption) {
      EXPECT_EQ(Capture(target.hwnd(), false), originalClient) << "no frame stays";
    } else {
      EXPECT_EQ(Capture(target.hwnd(), true), original) << "no frame stays";
    }
    hide = false;
    if (c.cancels) {
      ASSERT_TRUE(XRelease());
    }
    ASSERT_TRUE(PumpFormsUntil([&] { return ::IsWindowVisible(form) && !fixture.Picker->Dragging(); }));
    EXPECT_EQ(fixture.Cancels, c.cancels ? 1 : 0) << "once";
  }
}

// A hint of the picker's own that opened during the drag lay under the pointer and was reported
// as the window pointed at.
TEST(WindowPicker, NoHintOpensWhileTheDragHoldsTheMouse) {
  TDialog dialog;
  TPickerFixture fixture;
  fixture.Picker->SetHint("Drag onto a window");
  fixture.Picker->SetShowHint(true);
  fixture.Picker->SetCanSelectChildWindows(false);
  Application().HintPause = 10;
  Settle();
  fixture.BeginDrag();
  const POINT on = CenterOf(fixture.Picker->WindowHandle());
  ASSERT_TRUE(fixture.MoveTo({on.x + 2, on.y + 1}));
  ASSERT_TRUE(fixture.DragTo(CenterOf(dialog.hwnd()), dialog.hwnd()));
  EXPECT_FALSE(PumpFormsUntil([] { return zqtest::OwnShownWindow("THintWindow") != nullptr; },
                              std::chrono::milliseconds(400)));
  XRelease();
  ASSERT_TRUE(PumpFormsUntil([&] { return !fixture.Picker->Dragging(); }));
  EXPECT_EQ(fixture.Reported.back(), dialog.hwnd());
  Application().HintPause = 500;
}

TEST(WindowPicker, AHintUnderThePointerIsLookedThroughToTheWindowBelow) {
  TDialog dialog;
  TPickerFixture fixture;
  fixture.Picker->SetCanSelectChildWindows(false);
  // The program's own tip, shown where the drag ends (as the aiming tip that follows the pointer).
  const POINT on = CenterOf(dialog.hwnd());
  THintWindow tip;
  tip.ActivateHint({on.x - 20, on.y - 10}, "Drop onto the window to pick it");
  ASSERT_TRUE(PumpFormsUntil([] { return zqtest::OwnShownWindow("THintWindow") != nullptr; }));
  RECT shown{};
  ::GetWindowRect(tip.WindowHandle(), &shown);
  ASSERT_TRUE(::PtInRect(&shown, on));
  fixture.BeginDrag();
  EXPECT_TRUE(fixture.DragTo(on, dialog.hwnd()));
  XRelease();
  ASSERT_TRUE(PumpFormsUntil([&] { return !fixture.Picker->Dragging(); }));
  EXPECT_TRUE(std::find(fixture.Reported.begin(), fixture.Reported.end(), tip.WindowHandle()) == fixture.Reported.end());
}

TEST(WindowPicker, RightButtonOrEscapeCancelsOnceAndLeavesNoOutline) {
  TDialog dialog;
  TPickerFixture fixture;
  fixture.Picker->SetCanSelectChildWindows(false);
  Settle();
  struct Case {
    const char* name;
    std::function<void()> cancel;
  } cases[] = {
      {"right button", [] { XRightClick(); }},
      {"Escape", [] { XEscape(); }},
  };
  for (const Case& c : cases) {
    fixture.Cancels = 0;
    const TPixels original = Capture(dialog.hwnd(), true);
    fixture.BeginDrag();
    ASSERT_TRUE(fixture.DragTo(CenterOf(dialog.hwnd()), dialog.hwnd())) << c.name;
    c.cancel();
    ASSERT_TRUE(PumpFormsUntil([&] { return !fixture.Picker->Dragging(); })) << c.name;
    const size_t reports = fixture.Reported.size();
    EXPECT_EQ(fixture.Cancels, 1) << c.name;
    EXPECT_EQ(Capture(dialog.hwnd(), true), original) << c.name;
    XRelease();
    Settle();
    EXPECT_EQ(fixture.Cancels, 1) << c.name;
    EXPECT_EQ(fixture.Reported.size(), reports) << c.name;
  }
}

TEST(WindowPicker, ACancelledSelectionKeepsThePreviousOutline) {
  TDialog dialog;
  TPickerFixture fixture;
  fixture.Picker->SetCanSelectChildWindows(true);
  int refusals = 0;
  fixture.Picker->BeforeSelectWindow = [&](TFindWindow&, HWND& w, bool& cancel) {
    cancel = w == dialog.Button.get();
    if (cancel) ++refusals;
  };
  Settle();
  const TPixels original = Capture(dialog.hwnd(), true);
  fixture.BeginDrag();
  const POINT inside{CenterOf(dialog.hwnd()).x + 120, CenterOf(dialog.hwnd()).y + 80};
  const POINT onButton = CenterOf(dialog.Button.get());
  // From the dialog onto its button, which the owner refuses.
  ASSERT_TRUE(fixture.DragTo(inside, dialog.hwnd()));
  ASSERT_TRUE(fixture.MoveTo(onButton));
  ASSERT_TRUE(PumpFormsUntil([&] { return refusals > 0; })) << "the button is offered to the owner";
  EXPECT_EQ(fixture.Picker->Target(), dialog.hwnd());
  EXPECT_EQ(std::count(fixture.Reported.begin(), fixture.Reported.end(), dialog.Button.get()), 0);
  EXPECT_EQ(fixture.Reported.back(), dialog.hwnd());
  EXPECT_TRUE(ShowsOutline(Capture(dialog.hwnd(), true), original));
  XRelease();
  ASSERT_TRUE(PumpFormsUntil([&] { return !fixture.Picker->Dragging(); }));
  EXPECT_EQ(Capture(dialog.hwnd(), true), original);
}

TEST(WindowPicker, ADragThatLosesTheMouseEndsAsARelease) {
  TDialog dialog;
  zqtest::TestWindow other;
  struct Case {
    const char* name;
    std::function<void(TPickerFixture&)> takeAway;
    bool destroys;
  } cases[] = {
      {"capture taken by another window", [&](TPickerFixture&) { ::SetCapture(other.hwnd()); }, false},
      {"cancel mode", [](TPickerFixture& f) { ::SendMessageA(f.Picker->WindowHandle(), WM_CANCELMODE, 0, 0); }, false},
      {"control destroyed", [](TPickerFixture& f) { f.Form.Remove(*f.Picker); }, true},
  };
  for (const Case& c : cases) {
    TPickerFixture fixture;
    fixture.Picker->SetCanSelectChildWindows(false);
    Settle();
    const TPixels original = Capture(dialog.hwnd(), true);
    fixture.BeginDrag();
    ASSERT_TRUE(fixture.DragTo(CenterOf(dialog.hwnd()), dialog.hwnd())) << c.name;
    ASSERT_TRUE(ShowsOutline(Capture(dialog.hwnd(), true), original)) << c.name;
    c.takeAway(fixture);
    if (!c.destroys) {
      EXPECT_TRUE(PumpFormsUntil([&] { return !fixture.Picker->Dragging(); })) << c.name;
      EXPECT_EQ(fixture.Picker->Target(), nullptr) << c.name;
    }
    Settle();
    EXPECT_EQ(Capture(dialog.hwnd(), true), original) << c.name << ": no frame stays on the window";
    EXPECT_EQ(fixture.Cancels, 0) << c.name;
    ::ReleaseCapture();
    XRelease();
    Settle();
  }
}

LRESULT CALLBACK DocumentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ::DefMDIChildProcA(hwnd, msg, wp, lp);
}

TEST(WindowPicker, TheMdiOptionStopsTheClimbAtTheDocumentWindow) {
  zqtest::TestWindow::Options o;
  o.className = "ZqPickerMdiFrame";
  o.caption = "MDI frame";
  o.rect = {420, 100, 900, 500};
  o.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  zqtest::TestWindow frame(o);
  CLIENTCREATESTRUCT ccs{nullptr, 1000};
  TUniqueWindow client(::CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                         WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 460, 360, frame.hwnd(),
                                         nullptr, ::GetModuleHandleA(nullptr), &ccs));
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &DocumentProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "ZqPickerMdiDocument";
  ::RegisterClassExA(&wc);
  MDICREATESTRUCTA mcs{};
  mcs.szClass = "ZqPickerMdiDocument";
  mcs.szTitle = "Document";
  mcs.hOwner = ::GetModuleHandleA(nullptr);
  mcs.x = 10;
  mcs.y = 10;
  mcs.cx = 300;
  mcs.cy = 200;
  HWND document = reinterpret_cast<HWND>(::SendMessageA(client.get(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  ASSERT_TRUE(document);
  HWND button = ::CreateWindowExA(0, "BUTTON", "In the document", WS_CHILD | WS_VISIBLE, 20, 20, 160, 40, document,
                                  nullptr, ::GetModuleHandleA(nullptr), nullptr);
  ::ShowWindow(frame.hwnd(), SW_SHOWNOACTIVATE);

  TPickerFixture fixture;
  fixture.Picker->SetCanSelectChildWindows(false);
  Settle();
  struct Case {
    bool mdi;
    HWND expected;
  } cases[] = {{true, document}, {false, frame.hwnd()}};
  for (const Case& c : cases) {
    fixture.Picker->SetCanSelectMDIWindows(c.mdi);
    fixture.BeginDrag();
    EXPECT_TRUE(fixture.DragTo(CenterOf(button), c.expected)) << c.mdi;
    XRelease();
    ASSERT_TRUE(PumpFormsUntil([&] { return !fixture.Picker->Dragging(); }));
  }
}

TEST(WindowPicker, TheOutlineIsDrawnOnlyOnAWindowThatExists) {
  zqtest::TestWindow window;
  HWND gone = window.hwnd();
  EXPECT_TRUE(TFindWindow::InvertWindowOutline(gone));
  EXPECT_TRUE(TFindWindow::InvertWindowOutline(gone));
  window.Destroy();
  EXPECT_FALSE(TFindWindow::InvertWindowOutline(gone));
  EXPECT_FALSE(TFindWindow::InvertWindowOutline(nullptr));
}

}  // namespace
