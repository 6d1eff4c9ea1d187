// Live thumbnails of windows. With desktop composition the window manager draws them; without
// it the center's preview service captures windows into bitmaps and paints them, on request, into
// the thumbnail windows of its clients (the center itself, the hook libraries, the configuration
// program). TPreviewClientWindow hides which of the two ways is in use.
#pragma once

#include <windows.h>

#include <dwmapi.h>

#include <functional>

// The preview service's message-only window and its private messages.
inline constexpr char kPreviewServiceWindowClass[] = "zql_PreviewServiceWindow";
enum : UINT {
  kPreviewSetClientMsg = 34179,     // wParam source, lParam client window: capture, remember the client
  kPreviewForgetClientMsg = 34180,  // wParam source: capture, forget the client
  kPreviewCaptureSoonMsg = 34181,   // wParam source, lParam use the last active popup: capture in 50 ms
  kPreviewPaintMsg = 34182,         // wParam source, lParam client window: paint; answers 1
  kPreviewSizeMsg = 34183,          // wParam source: MAKELONG(width, height)
  kPreviewIsSizeNormalMsg = 34184,  // wParam source: 1 when a preview can be given
  kPreviewMouseReportMsg = 34169,   // thumbnail to its notification window: wParam mouse message, lParam tag
};

// Whether the window can be previewed: an existing, visible, not minimized top-level window with a
// client area, whose class is not one of the helper classes that never show content.
bool IsPreviewableWindow(HWND window);

// The service's window, 0 when no service runs (cached; looked up again when it went away).
HWND FindPreviewServiceWindow();

// While a thumbnail window of this thread sends its mouse report (34169), that thumbnail window;
// otherwise null. Lets the notification window take reports only from its own thumbnails.
HWND CurrentPreviewReportSender();

// Places the thumbnail's window rectangle (in and out).
using TAdjustWindowPositionProc = std::function<void(RECT& wndRc, LPARAM lParam)>;

class TPreviewClientWindow {
 public:
  explicit TPreviewClientWindow(HWND parentWnd = nullptr);
  ~TPreviewClientWindow();
  TPreviewClientWindow(const TPreviewClientWindow&) = delete;
  TPreviewClientWindow& operator=(const TPreviewClientWindow&) = delete;

  // Composition is on, or a preview service runs.
  static bool IsPreviewServiceActive();

  void SetWnd(HWND wnd);
  // Asks for a fresh capture (service only).
  void Update(bool useLastActivePopup);
  // Shows the thumbnail fitted into maxWidth x maxHeight; the window rectangle goes through
  // adjust (with lParam) when given, else is shifted by pt when given.
  void Show(int maxWidth, int maxHeight, const TAdjustWindowPositionProc& adjust = {}, LPARAM lParam = 0,
            const POINT* pt = nullptr);
  void Hide();
  bool IsVisible() const;
  void RepositionWindow(const RECT& rc);
  // Whether the service can give a preview of the source (a minimized window with an empty
  // normal placement cannot).
  bool IsSizeNormal() const;
  // Moves wndRc below the icon and its tooltip, inside the icon's work area.
  void PlacePreviewWindowRectNearIconAndTooltip(const RECT& iconRc, const RECT& tooltipRc, RECT& wndRc) const;

  HWND PreviewWnd() const { return FPreviewWnd; }
  HWND OwnerWnd() const { return FOwnerWnd; }
  void SetOwnerWnd(HWND wnd) { FOwnerWnd = wnd; }
  HWND Wnd() const { return FWnd; }
  LPARAM ID() const { return FID; }
  void SetID(LPARAM id) { FID = id; }
  DWORD HoverDelay() const { return FHoverDelay; }
  void SetHoverDelay(DWORD delay) { FHoverDelay = delay; }
  SIZE PreviewSize() const { return FPreviewSize; }
  bool PaintingEnabled() const { return FPaintingEnabled; }
  void SetPaintingEnabled(bool enabled) { FPaintingEnabled = enabled; }
  HWND InsertAfterWnd() const { return FInsertAfterWnd; }
  void SetInsertAfterWnd(HWND wnd) { FInsertAfterWnd = wnd; }
  HTHUMBNAIL ThumbnailId() const { return FThumbnailId; }

  // The window manager's destination rectangle for the thumbnail (composition only).
  RECT DwmDestinationRect() const;

 private:
  void RefreshThumbnail();
  SIZE GetSourceSize() const;
  void UnregisterThumbnailIfAny();
  void UpdateDwmDestination();
  bool RegisterFor(HWND source);
  void WndProc(HWND window, struct TWindowMessage& message);

  HWND FWnd = nullptr;
  HWND FParentWnd = nullptr;
  SIZE FSize{};
  HWND FPreviewWnd = nullptr;
  HTHUMBNAIL FThumbnailId = 0;
  SIZE FPreviewSize{};
  HWND FInsertAfterWnd = nullptr;
  HWND FOwnerWnd = nullptr;
  LPARAM FID = 0;
  bool FEventSet = false;
  DWORD FHoverDelay = HOVER_DEFAULT;
  bool FPaintingEnabled = true;
  bool FChanged = false;
};
