#include "config/forms/FindWindow.h"

#include <windowsx.h>

#include "support/WinFuncsPlacement.h"

namespace {

// Releases a window's device context on every path.
class TWindowDC {
 public:
  explicit TWindowDC(HWND window) : FWindow(window), FDC(::GetWindowDC(window)) {}
  ~TWindowDC() {
    if (FDC) ::ReleaseDC(FWindow, FDC);
  }
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  HDC get() const { return FDC; }

 private:
  HWND FWindow;
  HDC FDC;
};

constexpr UINT_PTR kFollowTimer = 1;

// The physical buttons that act as the left and the right one.
int PrimaryButton() { return ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON; }
int SecondButton() { return ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_LBUTTON : VK_RBUTTON; }

HBITMAP LoadPickerBitmap(const char* name) {
  return ::LoadBitmapA(::GetModuleHandleA(nullptr), name);
}

}  // namespace

TFindWindow::TFindWindow() {
  SetConstraints({32, 32, 32, 32});
  SetBounds(0, 0, 32, 32);
  FBitmapOn.reset(LoadPickerBitmap("FINDWINDOWON"));
  FBitmapOff.reset(LoadPickerBitmap("FINDWINDOWOFF"));
  FBitmapDisabled.reset(LoadPickerBitmap("FINDWINDOWDISABLED"));
  FDragCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), "FINDWINDOWCURSOR");
  if (!FDragCursor) FDragCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_CROSS));
}

TFindWindow::~TFindWindow() {
  // While still a picker: a drag in progress ends and takes its outline with it.
  DestroyHandle();
  EndDrag();
}

void TFindWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.WinClassName = "TZqFindWindow";
}

bool TFindWindow::InvertWindowOutline(HWND window) {
  if (!window || !::IsWindow(window)) return false;
  RECT r{};
  if (!::GetWindowRect(window, &r)) return false;
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  TWindowDC dc(window);
  if (!dc.get()) return false;
  const int t = kOutlineThickness;
  ::PatBlt(dc.get(), 0, 0, width, t, DSTINVERT);
  ::PatBlt(dc.get(), 0, t, t, height - 2 * t, DSTINVERT);
  ::PatBlt(dc.get(), width - t, t, t, height - 2 * t, DSTINVERT);
  ::PatBlt(dc.get(), 0, height - t, width, t, DSTINVERT);
  return true;
}

void TFindWindow::SetCanSelectChildWindows(bool value) {
  if (value == FCanSelectChildWindows) return;
  FCanSelectChildWindows = value;
  if (FDragging) {
    // Evaluate the window under the cursor again by the new rule.
    if (FTarget) InvertWindowOutline(FTarget);
    FTarget = nullptr;
    Track();
  }
}

void TFindWindow::StartDrag() {
  if (!Enabled()) return;
  FDragging = true;
  FTarget = nullptr;
  // Escape reaches the picker only when it has the focus.
  if (CanFocus()) SetFocus();
  ::SetCapture(WindowHandle());
  FSecondButtonDown = ::GetAsyncKeyState(SecondButton()) < 0;
  FEscapeDown = ::GetAsyncKeyState(VK_ESCAPE) < 0;
  ::SetTimer(WindowHandle(), kFollowTimer, kFollowInterval, nullptr);
  FSavedCursor = ::SetCursor(FDragCursor);
  Invalidate();
  if (DragStarted) DragStarted(*this);
}

void TFindWindow::Track() {
  POINT p{};
  ::GetCursorPos(&p);
  Track(p);
}

void TFindWindow::Track(POINT p) {
  HWND window = ::WindowFromPoint(p);
  if (!FCanSelectChildWindows) {
    while (window) {
      if (FCanSelectMDIWindows &&
          IsMdiChildStyle(::GetWindowLongA(window, GWL_STYLE), ::GetWindowLongA(window, GWL_EXSTYLE)))
        break;
      HWND parent = ::GetParent(window);
      if (!parent || !::IsChild(parent, window)) break;
      window = parent;
    }
  }
  SelectWindow(window);
}

void TFindWindow::Follow() {
  POINT p{};
  if (::GetCursorPos(&p)) Track(p);
  if (!FDragging) return;
  // What the picker did not hear: the right button let go, Escape pressed, the left button let go.
  // A press since the last reading counts too: a quick click falls between two readings.
  const SHORT second = ::GetAsyncKeyState(SecondButton()), escape = ::GetAsyncKeyState(VK_ESCAPE);
  const bool secondDown = second < 0, escapeDown = escape < 0;
  const bool secondReleased = !secondDown && (FSecondButtonDown || (second & 1));
  const bool escapePressed = (escapeDown && !FEscapeDown) || (!escapeDown && (escape & 1));
  FSecondButtonDown = secondDown;
  FEscapeDown = escapeDown;
  if (secondReleased || escapePressed) Cancel();
  else if (::GetAsyncKeyState(PrimaryButton()) >= 0) EndDrag();
}

void TFindWindow::SelectWindow(HWND window) {
  if (window == FTarget) return;
  bool cancel = false;
  if (BeforeSelectWindow) BeforeSelectWindow(*this, window, cancel);
  if (cancel || !FDragging) return;
  if (FTarget) InvertWindowOutline(FTarget);
  FTarget = window;
  if (FTarget) InvertWindowOutline(FTarget);
  if (AfterSelectWindow) AfterSelectWindow(*this, FTarget);
}

void TFindWindow::EndDrag() {
  if (!FDragging) return;
  FDragging = false;
  if (HandleAllocated()) ::KillTimer(WindowHandle(), kFollowTimer);
  if (FTarget) InvertWindowOutline(FTarget);
  FTarget = nullptr;
  ::SetCursor(FSavedCursor);
  FSavedCursor = nullptr;
  if (HandleAllocated() && ::GetCapture() == WindowHandle()) ::ReleaseCapture();
  Invalidate();
  if (DragEnded) DragEnded(*this);
}

void TFindWindow::Cancel() {
  FCancelling = true;
  if (HandleAllocated()) ::SendMessageA(WindowHandle(), WM_CANCELMODE, 0, 0);
  FCancelling = false;
  if (CancelSelectWindow) CancelSelectWindow(*this);
  EndDrag();
}

void TFindWindow::HandleDestroying() {
  EndDrag();
  TCustomControl::HandleDestroying();
}

void TFindWindow::WndProc(TWindowMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // a quick second drag
      if (!FDragging) StartDrag();
      return;
    case WM_MOUSEMOVE:
      // The move's own point: by the time the move is read the pointer may be elsewhere, and a
      // read of the pointer may answer the place the display last reported instead.
      if (FDragging && ::GetCapture() == WindowHandle()) {
        POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        ::ClientToScreen(WindowHandle(), &p);
        Track(p);
      }
      break;
    case WM_TIMER:
      if (m.WParam == kFollowTimer) {
        if (FDragging) Follow();
        else ::KillTimer(WindowHandle(), kFollowTimer);
        return;
      }
      break;
    case WM_LBUTTONUP:
      if (FDragging) {
        EndDrag();
        return;
      }
      break;
    case WM_RBUTTONUP:
      if (FDragging) {
        Cancel();
        return;
      }
      break;
    case WM_GETDLGCODE:
      if (FDragging) {
        m.Result = DLGC_WANTALLKEYS;
        return;
      }
      break;
    case WM_KEYDOWN:
      if (FDragging && m.WParam == VK_ESCAPE) Cancel();
      break;
    case WM_CANCELMODE:
      // Someone else takes the mouse away (a menu, a dialog): the drag ends as a release.
      DefaultHandler(m);
      if (!FCancelling) EndDrag();
      return;
    case WM_CAPTURECHANGED:
      if (FDragging && !FCancelling && reinterpret_cast<HWND>(m.LParam) != WindowHandle()) EndDrag();
      break;
    default:
      break;
  }
  TCustomControl::WndProc(m);
}

void TFindWindow::Paint(HDC dc, const RECT& client) {
  HGDIOBJ bitmap = !Enabled() ? FBitmapDisabled.get() : FDragging ? FBitmapOn.get() : FBitmapOff.get();
  if (!bitmap) return;
  BITMAP info{};
  ::GetObjectA(bitmap, sizeof(info), &info);
  HDC memory = ::CreateCompatibleDC(dc);
  if (!memory) return;
  const HGDIOBJ old = ::SelectObject(memory, bitmap);
  // The bitmaps' background colour is left out.
  ::TransparentBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, info.bmWidth, info.bmHeight,
                   RGB(255, 0, 255));
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}
