#include "hook/support/SnapPreviewWindow.h"

#include "support/DwmApi.h"
#include "support/Version.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

TSnapPreviewWindow::~TSnapPreviewWindow() {
  DestroyPreviewWindow();
}

void TSnapPreviewWindow::CreatePreviewWindow(bool aeroSnapStyles, bool, bool frameEnabled) {
  if (FPreviewWnd) return;
  FFrameEnabled = frameEnabled;
  FAeroSnap = aeroSnapStyles;
  const bool win81 = IsWindowsVersionAtLeast(6, 3);
  DWORD style = WS_POPUP;
  if (frameEnabled) style |= WS_THICKFRAME;
  if (win81) style |= WS_CAPTION;
  if (aeroSnapStyles) style |= WS_DISABLED | WS_BORDER;
  DWORD exStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  if (aeroSnapStyles) exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  FPreviewWnd = CreateUtilityWindow(nullptr, nullptr, 0, MakeWindowMethod<&TSnapPreviewWindow::WndProc>(this), 0);
  if (!FPreviewWnd) return;
  // The utility window is made plain; the preview's styles are set afterwards.
  ::SetWindowLongPtrW(FPreviewWnd, GWL_STYLE, static_cast<LONG_PTR>(style));
  ::SetWindowLongPtrW(FPreviewWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
  ::SetWindowPos(FPreviewWnd, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_HIDEWINDOW);
  SetWindowTransparency(FPreviewWnd, FPreviewTransparencyLevel);
  if (win81) {
    const DWORD policy = 1;  // DWMNCRP_DISABLED
    SetWindowAttribute(FPreviewWnd, 2 /* DWMWA_NCRENDERING_POLICY */, &policy, sizeof(policy));
  }
}

void TSnapPreviewWindow::ShowPreviewWindow(const RECT& screenRc, HWND firstWnd) {
  if (!FPreviewWnd) return;
  TPlacement placement;
  placement.ScreenRc = screenRc;
  if (::IsWindowVisible(FPreviewWnd)) {
    placement.InsertAfter = nullptr;
    placement.Flags = SWP_NOZORDER;
  } else {
    placement.InsertAfter = firstWnd ? firstWnd : HWND_TOPMOST;
    placement.Flags = SWP_SHOWWINDOW;
  }
  uintptr_t id = 0;
  {
    std::lock_guard<std::mutex> guard(FLock);
    id = FNextId++;
    FPlacements[id] = placement;
  }
  if (!::SendNotifyMessageW(FPreviewWnd, kPlaceMessage, 0, static_cast<LPARAM>(id))) {
    std::lock_guard<std::mutex> guard(FLock);
    FPlacements.erase(id);
  }
}

void TSnapPreviewWindow::HidePreviewWindow() {
  if (FPreviewWnd) ::SendNotifyMessageW(FPreviewWnd, kHideMessage, 0, 0);
}

void TSnapPreviewWindow::DestroyPreviewWindow() {
  DestroyUtilityWindow(FPreviewWnd);
  std::lock_guard<std::mutex> guard(FLock);
  FPlacements.clear();
}

void TSnapPreviewWindow::SetPreviewTransparencyLevel(int level) {
  FPreviewTransparencyLevel = level;
  if (FPreviewWnd) SetWindowTransparency(FPreviewWnd, level);
}

size_t TSnapPreviewWindow::PendingPlacements() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FPlacements.size();
}

void TSnapPreviewWindow::WndProc(HWND window, TWindowMessage& message) {
  switch (message.Msg) {
    case WM_ERASEBKGND: {
      message.Result = 1;
      if (FFrameEnabled) message.Result = ::DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
      RECT rc{};
      ::GetClientRect(window, &rc);
      HBRUSH brush = ::CreateSolidBrush(FPreviewColor);
      ::FillRect(reinterpret_cast<HDC>(message.WParam), &rc, brush);
      ::DeleteObject(brush);
      return;
    }
    case WM_NCPAINT: {
      if (!(::GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION)) break;
      const bool whole = message.WParam == 1;
      DWORD flags = DCX_WINDOW | DCX_LOCKWINDOWUPDATE | 0x00010000 /* DCX_USESTYLE */;
      if (!whole) flags |= DCX_INTERSECTRGN;
      // The system owns the region once GetDCEx takes it.
      HDC dc = ::GetDCEx(window, whole ? nullptr : reinterpret_cast<HRGN>(message.WParam), flags);
      if (dc) {
        RECT rc{};
        ::GetWindowRect(window, &rc);
        ::OffsetRect(&rc, -rc.left, -rc.top);
        if (FAeroSnap) ::DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT | BF_SOFT | BF_ADJUST);
        HBRUSH brush = ::CreateSolidBrush(FPreviewColor);
        ::FillRect(dc, &rc, brush);
        ::DeleteObject(brush);
        ::ReleaseDC(window, dc);
      }
      message.Result = 0;
      return;
    }
    case kPlaceMessage: {
      TPlacement placement;
      {
        std::lock_guard<std::mutex> guard(FLock);
        const auto it = FPlacements.find(static_cast<uintptr_t>(message.LParam));
        // Unknown ids (a message from elsewhere, or one already taken) do nothing.
        if (it == FPlacements.end()) {
          message.Result = 0;
          return;
        }
        placement = it->second;
        FPlacements.erase(it);
      }
      const RECT& r = placement.ScreenRc;
      ::SetWindowPos(window, placement.InsertAfter, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     placement.Flags | SWP_NOACTIVATE);
      message.Result = 0;
      return;
    }
    case kHideMessage:
      ::ShowWindow(window, SW_HIDE);
      message.Result = 0;
      return;
    default:
      break;
  }
  message.Result = ::DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
}

}  // namespace hook
