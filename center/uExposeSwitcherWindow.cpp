#include "center/uExposeSwitcherWindow.h"

#include <algorithm>

#include "objectmodel/uThumbnailGeometry.h"
#include "support/DwmApi.h"
#include "support/UtilityWindows.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

enum : UINT {
  kExposeCloseMsg = WM_APP + 1,
  kExposePickMsg = WM_APP + 2,
};
constexpr COLORREF kHighlightColour = 0xFFBF12;  // red 18, green 191, blue 255
constexpr int kHighlightWidth = 5;
constexpr DWORD kThumbnailCellStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_THICKFRAME;
constexpr DWORD kThumbnailCellExStyle = WS_EX_PALETTEWINDOW;

RECT FrameOf(DWORD style, DWORD exStyle) {
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  return frame;
}

}  // namespace

// ---- TBaseSwitcherWnd

TBaseSwitcherWnd::TBaseSwitcherWnd(TExposeSwitcher& controller, int index, const RECT& area)
    : FController(controller), FArea(area), FIndex(index) {}

TBaseSwitcherWnd::~TBaseSwitcherWnd() {
  FThumbnails.clear();
  DestroyUtilityWindow(FWindow);
}

HWND TBaseSwitcherWnd::GroupWindow(int group) const {
  if (group < 0 || group >= GroupCount() || FGroups[static_cast<size_t>(group)].empty()) return nullptr;
  return FGroups[static_cast<size_t>(group)].front();
}

TPreviewClientWindow* TBaseSwitcherWnd::Thumbnail(int group) const {
  if (group < 0 || static_cast<size_t>(group) >= FThumbnails.size() || FThumbnails[static_cast<size_t>(group)].empty())
    return nullptr;
  return FThumbnails[static_cast<size_t>(group)].front().get();
}

bool TBaseSwitcherWnd::OwnsThumbnailWindow(HWND window) const {
  if (!window) return false;
  for (const auto& group : FThumbnails)
    for (const auto& thumbnail : group)
      if (thumbnail->PreviewWnd() == window) return true;
  return false;
}

void TBaseSwitcherWnd::CreateSwitcherWindow() {
  FWindow = CreateUtilityWindow(nullptr, kExposeSwitcherWindowClass, WS_POPUP,
                                MakeWindowMethod<&TBaseSwitcherWnd::WndProc>(this),
                                WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
  if (!FWindow) return;
  SetupWindowClass();
  ::SetWindowPos(FWindow, HWND_TOPMOST, FArea.left, FArea.top, FArea.right - FArea.left, FArea.bottom - FArea.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ForceForegroundWindow(FWindow, true);
  if (IsCompositionEnabled()) ExcludeFromPeek(FWindow);
}

void TBaseSwitcherWnd::SetupWindowClass() {
  if (FWindow) ::SetClassLongPtrA(FWindow, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(::LoadCursor(nullptr, IDC_ARROW)));
}

void TBaseSwitcherWnd::AssignWindows(const std::vector<HWND>& windows) {
  FGroups.clear();
  for (HWND window : windows)
    if (GetNormalizedWindowClassName(window).find("MS-SDI") == std::string::npos) FGroups.push_back({window});
  std::vector<std::unique_ptr<TPreviewClientWindow>> pool;
  for (auto& group : FThumbnails)
    for (auto& thumbnail : group) pool.push_back(std::move(thumbnail));
  FThumbnails.clear();
  size_t next = 0;
  for (size_t g = 0; g < FGroups.size(); ++g) {
    FThumbnails.emplace_back();
    for (HWND window : FGroups[g]) {
      std::unique_ptr<TPreviewClientWindow> thumbnail =
          next < pool.size() ? std::move(pool[next++]) : std::make_unique<TPreviewClientWindow>();
      thumbnail->SetWnd(window);
      thumbnail->SetID(MAKELONG(static_cast<WORD>(g), 0));
      thumbnail->SetHoverDelay(10);
      FThumbnails.back().push_back(std::move(thumbnail));
    }
  }
  // Surplus thumbnails go with the pool.
}

void TBaseSwitcherWnd::BuildThumbnailCells() {
  const TRect frame = ToTRect(FrameOf(kThumbnailCellStyle, kThumbnailCellExStyle));
  FThumbnailCells.clear();
  for (const TRect& cell : FCells) FThumbnailCells.push_back(ShrinkByFrame(cell, frame));
}

void TBaseSwitcherWnd::SetWindows(const std::vector<HWND>& windows) {
  AssignWindows(windows);
  FCells = LayoutExposeCells(ToTRect(FArea), GroupCount(), ::GetSystemMetrics(SM_CYICON));
  BuildThumbnailCells();
  HRGN region = nullptr;
  if (FWindow) {
    RECT client{};
    ::GetClientRect(FWindow, &client);
    region = ::CreateRectRgnIndirect(&client);
  }
  for (size_t g = 0; g < FThumbnails.size() && g < FThumbnailCells.size(); ++g) {
    const RECT cell = FromTRect<RECT>(FThumbnailCells[g]);
    for (auto& thumbnail : FThumbnails[g]) {
      thumbnail->SetOwnerWnd(FWindow);
      // The thumbnail's own frame comes off the cell first, so that frame and image fit it.
      const RECT frame = FrameOf(kThumbnailCellStyle, kThumbnailCellExStyle);
      const int maxWidth = (cell.right - cell.left) - (frame.right - frame.left);
      const int maxHeight = (cell.bottom - cell.top) - (frame.bottom - frame.top);
      thumbnail->Show(maxWidth, maxHeight, [this, cell](RECT& wndRc, LPARAM) { GetThumbnailPlace(cell, wndRc); });
      if (region && thumbnail->PreviewWnd() && ::IsWindowVisible(thumbnail->PreviewWnd())) {
        RECT r{};
        ::GetWindowRect(thumbnail->PreviewWnd(), &r);
        ::MapWindowPoints(HWND_DESKTOP, FWindow, reinterpret_cast<POINT*>(&r), 2);
        HRGN hole = ::CreateRectRgnIndirect(&r);
        ::CombineRgn(region, region, hole, RGN_DIFF);
        ::DeleteObject(hole);
      }
    }
  }
  if (region && !::SetWindowRgn(FWindow, region, TRUE)) ::DeleteObject(region);
}

void TBaseSwitcherWnd::WndProc(HWND window, TWindowMessage& message) {
  const UINT msg = message.Msg;
  if (msg == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(window, &paint);
    Paint(dc);
    ::EndPaint(window, &paint);
    return;
  }
  switch (msg) {
    case WM_ACTIVATE:
      if (LOWORD(message.WParam) == WA_INACTIVE) {
        if (FController.MayCloseOnDeactivation(reinterpret_cast<HWND>(message.LParam))) FController.RequestClose();
        return;
      }
      for (auto& group : FThumbnails)
        for (auto& thumbnail : group)
          if (HWND preview = thumbnail->PreviewWnd())
            ::SetWindowPos(preview, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      switch (message.WParam) {
        case VK_ESCAPE:
          FController.RequestClose();
          break;
        case VK_RETURN:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          if (msg == WM_KEYDOWN) FController.OnKey(*this, message.WParam);
          break;
        default:
          break;
      }
      break;
    case WM_LBUTTONDOWN:
      OnBackgroundClick();
      break;
    case kPreviewMouseReportMsg: {
      // Only reports of this window's own thumbnails, each for its own tag.
      HWND sender = CurrentPreviewReportSender();
      const int group = LOWORD(static_cast<DWORD>(message.LParam));
      const int item = HIWORD(static_cast<DWORD>(message.LParam));
      TPreviewClientWindow* thumbnail = item == 0 ? Thumbnail(group) : nullptr;
      if (!sender || !thumbnail || thumbnail->PreviewWnd() != sender) break;
      POINT pt{};
      ::GetCursorPos(&pt);
      switch (message.WParam) {
        case WM_MOUSEMOVE:
          FController.OnThumbnailMouseMove(*this, group, pt);
          break;
        case WM_LBUTTONDOWN:
          FController.OnThumbnailButtonDown(*this, group, pt);
          break;
        case WM_LBUTTONUP:
          FController.OnThumbnailButtonUp(*this, group, pt);
          break;
        case WM_MOUSEHOVER: {
          RECT r{};
          ::GetWindowRect(sender, &r);
          FController.OnHoverChange(r, FIndex, group, item);
          break;
        }
        case WM_MOUSELEAVE:
          FController.OnHoverChange(RECT{}, -1, -1, -1);
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  message.Result = ::DefWindowProcA(window, msg, message.WParam, message.LParam);
}

// ---- TAeroSwitcherWnd

void TAeroSwitcherWnd::OnBackgroundClick() {
  FController.RequestClose();
}

void TAeroSwitcherWnd::GetThumbnailPlace(const RECT& cell, RECT& wndRc) {
  const TPoint at = CenterInCell(ToTRect(cell), wndRc.right - wndRc.left, wndRc.bottom - wndRc.top);
  ::OffsetRect(&wndRc, at.x - wndRc.left, at.y - wndRc.top);
}

void TAeroSwitcherWnd::SetupWindowClass() {
  TBaseSwitcherWnd::SetupWindowClass();
  if (!FWindow) return;
  ::SetClassLongPtrA(FWindow, GCLP_HBRBACKGROUND, static_cast<LONG_PTR>(COLOR_APPWORKSPACE + 1));
  ::SetWindowLongPtrA(FWindow, GWL_EXSTYLE, ::GetWindowLongPtrA(FWindow, GWL_EXSTYLE) | WS_EX_LAYERED);
  ::SetLayeredWindowAttributes(FWindow, 0, 127, LWA_ALPHA);
}

// ---- TExposeSwitcher

TExposeSwitcher::TExposeSwitcher(TSwitcherWindowFactory factory) : FFactory(std::move(factory)) {}

TExposeSwitcher::~TExposeSwitcher() {
  CloseWindows();
  DestroyUtilityWindow(FNotifyWnd);
}

TBaseSwitcherWnd* TExposeSwitcher::Switcher(int index) const {
  return index >= 0 && index < SwitcherCount() ? FWindows[static_cast<size_t>(index)].get() : nullptr;
}

void TExposeSwitcher::Show(const std::vector<RECT>& areas) {
  if (!FWindows.empty() && FWindows.size() != areas.size()) return;
  if (!FNotifyWnd)
    FNotifyWnd = CreateUtilityWindow(HWND_MESSAGE, nullptr, 0, MakeWindowMethod<&TExposeSwitcher::NotifyWndProc>(this));
  if (FWindows.empty()) FWindows.resize(areas.size());
  FShown = true;
  FClosing = false;
  FGivenWindows.clear();
  for (size_t i = 0; i < areas.size(); ++i) {
    if (FWindows[i]) continue;
    FWindows[i] = FFactory(*this, static_cast<int>(i), areas[i]);
    if (FWindows[i]) FWindows[i]->CreateSwitcherWindow();
  }
  if (!FHighlightWnd) {
    FHighlightWnd = CreateUtilityWindow(nullptr, nullptr, WS_POPUP, {},
                                        WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    if (FHighlightWnd) ::ShowWindow(FHighlightWnd, SW_HIDE);
    FHighlightRect = RECT{};
  }
}

void TExposeSwitcher::SetWindows(const std::vector<std::vector<HWND>>& lists) {
  if (lists.size() != FWindows.size()) return;
  for (size_t i = 0; i < lists.size(); ++i) {
    FGivenWindows.insert(FGivenWindows.end(), lists[i].begin(), lists[i].end());
    if (FWindows[i]) FWindows[i]->SetWindows(lists[i]);
  }
}

bool TExposeSwitcher::IsOwnWindow(HWND window) const {
  if (!window) return false;
  if (GetNormalizedWindowClassName(window) == kExposeSwitcherWindowClass) return true;
  for (const auto& switcher : FWindows)
    if (switcher && switcher->OwnsThumbnailWindow(window)) return true;
  return false;
}

bool TExposeSwitcher::MayCloseOnDeactivation(HWND activated) const {
  return !FClosing && !IsOwnWindow(activated);
}

void TExposeSwitcher::RequestClose() {
  if (FClosing) return;
  if (FNotifyWnd)
    ::PostMessageA(FNotifyWnd, kExposeCloseMsg, 0, 0);
  else
    CloseWindows();
}

void TExposeSwitcher::RequestPick(HWND window) {
  if (FClosing || !FNotifyWnd) return;
  ::PostMessageA(FNotifyWnd, kExposePickMsg, reinterpret_cast<WPARAM>(window), 0);
}

void TExposeSwitcher::NotifyWndProc(HWND window, TWindowMessage& message) {
  switch (message.Msg) {
    case kExposeCloseMsg:
      if (FShown) CloseWindows();
      return;
    case kExposePickMsg:
      Select(reinterpret_cast<HWND>(message.WParam));
      return;
    default:
      message.Result = ::DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
  }
}

void TExposeSwitcher::CloseWindows() {
  DestroyUtilityWindow(FHighlightWnd);
  FHighlightRect = RECT{};
  FSelection = TExposeSelection{};
  FMouseDown = false;
  FClosing = true;
  // Moved out first: a window's destruction may reach back here.
  auto windows = std::move(FWindows);
  FWindows.clear();
  windows.clear();
  FShown = false;
}

void TExposeSwitcher::Select(HWND window) {
  if (!FShown || FClosing) return;
  // Only a window this switcher was given is handed on, whoever posted the pick.
  const bool given = std::find(FGivenWindows.begin(), FGivenWindows.end(), window) != FGivenWindows.end();
  CloseWindows();
  if (given && window && ::IsWindow(window) && FSelectHandler) FSelectHandler(window);
}

void TExposeSwitcher::OnThumbnailButtonDown(TBaseSwitcherWnd& switcher, int group, POINT pt) {
  FMouseDown = true;
  FMouseDownPoint = pt;
  FMouseDownArea = switcher.Index();
  FMouseDownGroup = group;
}

void TExposeSwitcher::OnThumbnailButtonUp(TBaseSwitcherWnd& switcher, int group, POINT) {
  const bool down = FMouseDown && FMouseDownArea == switcher.Index();
  FMouseDown = false;
  if (down) RequestPick(switcher.GroupWindow(group));
}

void TExposeSwitcher::OnHoverChange(const RECT& rect, int area, int group, int item) {
  FSelection = TExposeSelection{rect, area, group, item};
  FHighlightRect = rect;
  if (::IsRectEmpty(&rect)) {
    HideHighlight();
    return;
  }
  ::InflateRect(&FHighlightRect, kHighlightWidth, kHighlightWidth);
  DrawHighlight();
}

void TExposeSwitcher::HideHighlight() {
  if (!FHighlightWnd) return;
  ::SetWindowPos(FHighlightWnd, nullptr, -32000, -32000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(FHighlightWnd, SW_HIDE);
}

void TExposeSwitcher::DrawHighlight() {
  if (!FHighlightWnd) return;
  const int width = FHighlightRect.right - FHighlightRect.left, height = FHighlightRect.bottom - FHighlightRect.top;
  if (width <= 0 || height <= 0) return;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  if (memory && bitmap) {
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    RECT all{0, 0, width, height};
    ::FillRect(memory, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    HBRUSH brush = ::CreateSolidBrush(kHighlightColour);
    const RECT strips[] = {{0, 0, width, kHighlightWidth},
                           {0, height - kHighlightWidth, width, height},
                           {0, 0, kHighlightWidth, height},
                           {width - kHighlightWidth, 0, width, height}};
    for (const RECT& strip : strips) ::FillRect(memory, &strip, brush);
    ::DeleteObject(brush);
    POINT position{FHighlightRect.left, FHighlightRect.top}, origin{0, 0};
    SIZE size{width, height};
    ::UpdateLayeredWindow(FHighlightWnd, screen, &position, &size, memory, &origin, RGB(0, 0, 0), nullptr,
                          ULW_COLORKEY);
    ::SelectObject(memory, old);
  }
  if (bitmap) ::DeleteObject(bitmap);
  if (memory) ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  ::SetWindowPos(FHighlightWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void TExposeSwitcher::SelectCell(int area, int group) {
  TBaseSwitcherWnd* switcher = Switcher(area);
  TPreviewClientWindow* thumbnail = switcher ? switcher->Thumbnail(group) : nullptr;
  RECT r{};
  if (thumbnail && thumbnail->PreviewWnd() && ::IsWindowVisible(thumbnail->PreviewWnd()))
    ::GetWindowRect(thumbnail->PreviewWnd(), &r);
  else if (switcher && group >= 0 && static_cast<size_t>(group) < switcher->Cells().size())
    r = FromTRect<RECT>(switcher->Cells()[static_cast<size_t>(group)]);
  OnHoverChange(r, area, group, 0);
}

void TExposeSwitcher::OnKey(TBaseSwitcherWnd& source, WPARAM key) {
  if (FClosing) return;
  TBaseSwitcherWnd* switcher = Switcher(FSelection.Area);
  if (!switcher) {
    if (key == VK_RETURN) return;
    switcher = nullptr;
    for (const auto& candidate : FWindows)
      if (candidate && candidate->GroupCount() > 0) {
        switcher = candidate.get();
        break;
      }
    if (!switcher) return;
  }
  (void)source;
  if (key == VK_RETURN) {
    RequestPick(switcher->GroupWindow(FSelection.Group));
    return;
  }
  TExposeDirection direction = edLeft;
  switch (key) {
    case VK_LEFT: direction = edLeft; break;
    case VK_UP: direction = edUp; break;
    case VK_RIGHT: direction = edRight; break;
    case VK_DOWN: direction = edDown; break;
    default: return;
  }
  if (FSelection.Area < 0 || FSelection.Group < 0) {
    if (switcher->GroupCount() > 0) SelectCell(switcher->Index(), 0);
    return;
  }
  const TRects& cells = switcher->Cells();
  const int next = NextExposeCell(cells, FSelection.Group, direction, ToTRect(FSelection.Rect));
  if (next >= 0) {
    SelectCell(switcher->Index(), next);
    return;
  }
  if (FSelection.Group >= static_cast<int>(cells.size())) return;
  const TRect current = cells[static_cast<size_t>(FSelection.Group)];
  TRects areas;
  std::vector<bool> hasGroups;
  for (const auto& candidate : FWindows) {
    areas.push_back(candidate ? ToTRect(candidate->Area()) : TRect{});
    hasGroups.push_back(candidate && candidate->GroupCount() > 0);
  }
  const int area = FindExposeAreaInDirection(areas, hasGroups, switcher->Index(), current, direction);
  if (area < 0) return;
  const int cell = FindFacingExposeCell(Switcher(area)->Cells(), direction, ToTRect(FHighlightRect), current);
  if (cell >= 0) SelectCell(area, cell);
}

std::unique_ptr<TExposeSwitcher> CreateAeroExposeSwitcher() {
  return std::make_unique<TExposeSwitcher>([](TExposeSwitcher& controller, int index, const RECT& area) {
    return std::unique_ptr<TBaseSwitcherWnd>(std::make_unique<TAeroSwitcherWnd>(controller, index, area));
  });
}
