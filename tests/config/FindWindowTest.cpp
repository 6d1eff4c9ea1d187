// The window picker driven by the real mouse and keyboard: which window a drag reports, the
// inverted three-pixel frame while dragging and the original pixels after, cancelling, and
// drags that lose the mouse in other ways.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "config/forms/FindWindow.h"
#include "tests/config/FormsTestKit.h"
#include "tests/testlib/WinTest.h"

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
void ReleaseHere() {
  SendMouse(MOUSEEVENTF_LEFTUP, CursorNow());
}
void RightClickHere() {
  SendMouse(MOUSEEVENTF_RIGHTDOWN, CursorNow());
  SendMouse(MOUSEEVENTF_RIGHTUP, CursorNow());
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
    if (::GetAsyncKeyState(VK_LBUTTON) < 0) ReleaseHere();
    Settle();
    const POINT at = CenterOf(Picker->WindowHandle());
    MoveMouse(at);
    SendMouse(MOUSEEVENTF_LEFTDOWN, at);
    ASSERT_TRUE(PumpFormsUntil([&] { return Picker->Dragging(); }));
  }
  // Wine may put the pointer back where X last saw it while a move is on its way, so the move
  // is sent again until the report comes.
  bool DragTo(POINT p, HWND expected) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      SendMouse(0, p);
      if (PumpFormsUntil([&] { return !Reported.empty() && Reported.back() == expected; },
                         std::chrono::milliseconds(500)))
        return true;
    }
    return false;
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
    ReleaseHere();
    ASSERT_TRUE(PumpFormsUntil([&] { return !fixture.Picker->Dragging(); }));
    EXPECT_EQ(Capture(c.expected, true), original) << "no frame stays after the release";
    EXPECT_EQ(fixture.Picker->Target(), nullptr);
    EXPECT_NE(std::find(fixture.Reported.begin(), fixture.Reported.end(), c.expected), fixture.Reported.end());
    EXPECT_EQ(fixture.Cancels, 0);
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
  SendMouse(0, {on.x + 2, on.y + 1});
  ASSERT_TRUE(fixture.DragTo(CenterOf(dialog.hwnd()), dialog.hwnd()));
  EXPECT_FALSE(PumpFormsUntil([] { return zqtest::OwnShownWindow("THintWindow") != nullptr; },
                              std::chrono::milliseconds(400)));
  ReleaseHere();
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
  ReleaseHere();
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
      {"right button", [] { RightClickHere(); }},
      {"Escape", [] { SendKeys({VK_ESCAPE}); }},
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
    ReleaseHere();
    Settle();
    EXPECT_EQ(fixture.Cancels, 1) << c.name;
    EXPECT_EQ(fixture.Reported.size(), reports) << c.name;
  }
}

TEST(WindowPicker, ACancelledSelectionKeepsThePreviousOutline) {
  TDialog dialog;
  TPickerFixture fixture;
  fixture.Picker->SetCanSelectChildWindows(true);
  fixture.Picker->BeforeSelectWindow = [&](TFindWindow&, HWND& w, bool& cancel) {
    cancel = w == dialog.Button.get();
  };
  Settle();
  const TPixels original = Capture(dialog.hwnd(), true);
  fixture.BeginDrag();
  const POINT inside{CenterOf(dialog.hwnd()).x + 120, CenterOf(dialog.hwnd()).y + 80};
  const POINT onButton = CenterOf(dialog.Button.get());
  // From the dialog onto its button. Wine may first report a move where X last had the pointer
  // (off the dialog, on the desktop): the way is then taken again from the dialog.
  ASSERT_TRUE(PumpFormsUntil([&] {
    if (!fixture.DragTo(inside, dialog.hwnd())) return false;
    MoveMouse(onButton);
    Settle();
    const POINT now = CursorNow();
    return now.x == onButton.x && now.y == onButton.y && fixture.Picker->Target() == dialog.hwnd();
  }, std::chrono::milliseconds(20000)));
  EXPECT_EQ(fixture.Picker->Target(), dialog.hwnd());
  EXPECT_EQ(std::count(fixture.Reported.begin(), fixture.Reported.end(), dialog.Button.get()), 0);
  EXPECT_EQ(fixture.Reported.back(), dialog.hwnd());
  EXPECT_TRUE(ShowsOutline(Capture(dialog.hwnd(), true), original));
  ReleaseHere();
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
    ReleaseHere();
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
    ReleaseHere();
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
