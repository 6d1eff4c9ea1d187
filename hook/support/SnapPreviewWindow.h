// The translucent rectangle that shows where a window will land (snapping, moving to another
// monitor). It belongs to the thread that made it; other threads place and hide it only by
// notifications, so they never wait for that thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "support/UtilityWindows.h"

namespace hook {

class TSnapPreviewWindow {
 public:
  TSnapPreviewWindow() = default;
  ~TSnapPreviewWindow();
  TSnapPreviewWindow(const TSnapPreviewWindow&) = delete;
  TSnapPreviewWindow& operator=(const TSnapPreviewWindow&) = delete;

  // Nothing when it exists. aeroSnapStyles: a disabled, bordered window with a raised edge.
  void CreatePreviewWindow(bool aeroSnapStyles, bool showHidden, bool frameEnabled);
  // Above firstWnd (topmost without one) when hidden; a visible one only moves.
  void ShowPreviewWindow(const RECT& screenRc, HWND firstWnd);
  void HidePreviewWindow();
  void DestroyPreviewWindow();
  void SetPreviewColor(COLORREF color) { FPreviewColor = color; }
  // 0 opaque ... 100 invisible; applied at once to an existing preview.
  void SetPreviewTransparencyLevel(int level);
  HWND Wnd() const { return FPreviewWnd; }
  // Placements not yet taken by the preview's thread (tests).
  size_t PendingPlacements() const;

  static constexpr UINT kPlaceMessage = WM_APP + 10;
  static constexpr UINT kHideMessage = WM_APP + 11;

 private:
  struct TPlacement {
    RECT ScreenRc{};
    HWND InsertAfter = nullptr;
    UINT Flags = 0;
  };
  void WndProc(HWND window, TWindowMessage& message);

  HWND FPreviewWnd = nullptr;
  COLORREF FPreviewColor = 0;
  int FPreviewTransparencyLevel = 0;
  bool FAeroSnap = false;
  bool FFrameEnabled = false;
  // Placements by id: the notification carries only the id, so a message another process posts
  // names nothing that exists.
  mutable std::mutex FLock;
  std::map<uintptr_t, TPlacement> FPlacements;
  uintptr_t FNextId = 1;
};

}  // namespace hook
