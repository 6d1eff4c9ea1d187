// Thumbnails and snapped-window layout, each beside the bare system work it wraps:
// - a capture through the service's item vs a bare PrintWindow of the same 1280 x 1024 window;
// - painting an item into a context vs a StretchBlt of a bitmap of the same size;
// - the snapped-window layout over 100 windows vs an EnumWindows pass with the same checks.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "center/uPreviewPlugin.h"
#include "support/DwmApi.h"
#include "support/Handles.h"
#include "support/MultiMonitorCenterIntf.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "support/uAeroSnapWindows.h"
#include "tests/testlib/WinBench.h"

namespace {

LRESULT CALLBACK PaintedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PRINTCLIENT || message == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = message == WM_PAINT ? ::BeginPaint(window, &paint) : reinterpret_cast<HDC>(wParam);
    RECT client{};
    ::GetClientRect(window, &client);
    ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
    if (message == WM_PAINT) ::EndPaint(window, &paint);
    return 0;
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(const char* className, int x, int y, int width, int height) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PaintedProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  ::RegisterClassA(&wc);
  HWND window = ::CreateWindowExA(0, className, "bench", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                                  wc.hInstance, nullptr);
  ::UpdateWindow(window);
  return window;
}

ZQ_WINBENCH(PreviewCaptureThroughTheService1280x1024) {
  HWND window = MakeWindow("ZqBenchCapture", 0, 0, 1280, 1024);
  auto item = std::make_shared<TWindowPreviewItem>(window, nullptr);
  state.Run([&] { item->Capture(); });
  ::DestroyWindow(window);
}

ZQ_WINBENCH(PreviewCaptureBarePrintWindow1280x1024) {
  HWND window = MakeWindow("ZqBenchBare", 0, 0, 1280, 1024);
  state.Run([&] {
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 1280, 1024);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    DynPrintWindow(window, memory, PW_CLIENTONLY);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
  });
  ::DestroyWindow(window);
}

// Both draw a 1280 x 1024 image into a 320 x 256 rectangle of a memory context.
struct TPaintTarget {
  TPaintTarget() {
    HDC screen = ::GetDC(nullptr);
    Dc = ::CreateCompatibleDC(screen);
    Bitmap = ::CreateCompatibleBitmap(screen, 320, 256);
    Source = ::CreateCompatibleDC(screen);
    SourceBitmap = ::CreateCompatibleBitmap(screen, 1280, 1024);
    ::ReleaseDC(nullptr, screen);
    ::SelectObject(Dc, Bitmap);
    ::SelectObject(Source, SourceBitmap);
  }
  ~TPaintTarget() {
    ::DeleteDC(Dc);
    ::DeleteDC(Source);
    ::DeleteObject(Bitmap);
    ::DeleteObject(SourceBitmap);
  }
  HDC Dc, Source;
  HBITMAP Bitmap, SourceBitmap;
};

ZQ_WINBENCH(PreviewPaintItem) {
  HWND window = MakeWindow("ZqBenchPaint", 0, 0, 1280, 1024);
  auto item = std::make_shared<TWindowPreviewItem>(window, nullptr);
  item->Capture();
  TPaintTarget target;
  const RECT rect{0, 0, 320, 256};
  state.Run([&] { item->Draw(target.Dc, rect); });
  ::DestroyWindow(window);
}

ZQ_WINBENCH(PreviewPaintBareStretchBlt) {
  TPaintTarget target;
  state.Run([&] {
    ::SetStretchBltMode(target.Dc, HALFTONE);
    ::SetBrushOrgEx(target.Dc, 0, 0, nullptr);
    ::StretchBlt(target.Dc, 0, 0, 320, 256, target.Source, 0, 0, 1280, 1024, SRCCOPY);
  });
}

struct TManyWindows {
  TManyWindows() {
    for (int i = 0; i < 100; ++i)
      Windows.push_back(::CreateWindowExA(0, "STATIC", "w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20 + (i % 10) * 60,
                                          20 + (i / 10) * 60, 200, 150, nullptr, nullptr, nullptr, nullptr));
  }
  ~TManyWindows() {
    for (HWND w : Windows) ::DestroyWindow(w);
  }
  std::vector<HWND> Windows;
};

ZQ_WINBENCH(SnapRectsOver100Windows) {
  TManyWindows windows;
  TMonitors monitors;
  GetMonitors(monitors);
  TRects works;
  for (TMonitorHandle m : monitors) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoA(static_cast<HMONITOR>(m), &info);
    works.push_back(ToTRect(info.rcWork));
  }
  state.SetItemsPerCall(100);
  state.Run([&] {
    TDesktopSnapLayout layout;
    GetDesktopSnapRects(monitors, works, nullptr, layout);
  });
}

BOOL CALLBACK SameChecks(HWND window, LPARAM param) {
  auto& rects = *reinterpret_cast<std::vector<RECT>*>(param);
  if (::GetPropA(window, kAeroSnapExcludeProp) || !::IsWindowVisible(window) || IsWindowCloaked(window)) return TRUE;
  RECT client{};
  ::GetClientRect(window, &client);
  if (::IsRectEmpty(&client) && !::IsIconic(window)) return TRUE;
  if (IsWindowsVersionAtLeast(6, 2) && CallGetWindowBand(window) != 1) return TRUE;
  if (::GetParent(window) || (::GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) return TRUE;
  RECT r{};
  GetWindowVisibleRect(window, r);
  ::MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
  rects.push_back(r);
  return TRUE;
}

ZQ_WINBENCH(SnapRectsBareEnumWindows100) {
  TManyWindows windows;
  state.SetItemsPerCall(100);
  state.Run([&] {
    std::vector<RECT> rects;
    ::EnumWindows(SameChecks, reinterpret_cast<LPARAM>(&rects));
  });
}

}  // namespace
