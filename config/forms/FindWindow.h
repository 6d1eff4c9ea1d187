// The window picker: a 32 x 32 control from which the user drags a crosshair onto a window of
// the screen. While the left button is held, the window under the cursor is outlined by an
// inverted frame and reported; letting go keeps the last one reported as the choice.
//
// The drag follows the pointer by its mouse messages and also on a timer that reads the pointer,
// the buttons and Escape: under Wine the mouse and keyboard of a real display go to the program
// under the pointer once the window pressed on hides (as the picker's own window does when the
// program hides while the user aims), so the capture would hear neither the moves, the release,
// the right button nor Escape.
#pragma once

#include <functional>

#include "config/forms/Controls.h"

class TFindWindow : public TCustomControl {
 public:
  static constexpr int kOutlineThickness = 3;
  // How often the drag reads the pointer, the buttons and Escape (ms).
  static constexpr UINT kFollowInterval = 20;

  TFindWindow();
  ~TFindWindow() override;

  bool CanSelectChildWindows() const { return FCanSelectChildWindows; }
  // A change outlines the window under the cursor again by the new rule.
  void SetCanSelectChildWindows(bool value);
  bool CanSelectMDIWindows() const { return FCanSelectMDIWindows; }
  void SetCanSelectMDIWindows(bool value) { FCanSelectMDIWindows = value; }

  // May change the window or cancel its selection (the outline then stays where it was).
  std::function<void(TFindWindow&, HWND& window, bool& cancel)> BeforeSelectWindow;
  std::function<void(TFindWindow&, HWND window)> AfterSelectWindow;
  // The right button or Escape ended the drag.
  std::function<void(TFindWindow&)> CancelSelectWindow;
  // A drag began (left press); a drag ended, whatever ended it (release, cancel, lost mouse,
  // StopDrag, the window going away).
  std::function<void(TFindWindow&)> DragStarted, DragEnded;
  // Ends a drag in progress as a release does.
  void StopDrag() { EndDrag(); }

  bool Dragging() const { return FDragging; }
  HWND Target() const { return FTarget; }

  // Inverts the three-pixel frame of a window in its own device context (twice restores it);
  // false, drawing nothing, for a handle that is no window (any more) or an empty window.
  static bool InvertWindowOutline(HWND window);

 protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TWindowMessage& message) override;
  void HandleDestroying() override;
  void Paint(HDC dc, const RECT& client) override;

 private:
  void StartDrag();
  // Selects the window under the screen point (the pointer's own place, by default).
  void Track();
  void Track(POINT screen);
  // The timer's reading of the pointer, the buttons and Escape.
  void Follow();
  void SelectWindow(HWND window);
  void Cancel();
  // Ends the drag as a release of the left button does.
  void EndDrag();

  TUniqueGdiObject FBitmapOn, FBitmapOff, FBitmapDisabled;
  HCURSOR FDragCursor = nullptr;
  HCURSOR FSavedCursor = nullptr;
  HWND FTarget = nullptr;
  bool FDragging = false;
  bool FCancelling = false;
  bool FCanSelectChildWindows = true;
  bool FCanSelectMDIWindows = false;
  // The keys as the timer last read them (down), so that only a new press counts.
  bool FSecondButtonDown = false, FEscapeDown = false;
};
