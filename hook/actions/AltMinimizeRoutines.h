// The decisions of the minimize-to-tray-or-edge action that need no window: the modes read from
// parameters and contexts, what a click on an icon does, where the edge icon is placed and where
// the window comes back, the drag of the edge icon, the registry values it keeps, and the texts
// of the action's menus. Built natively too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "support/uRectangleRoutines.h"

namespace hook::altminimize {

// "Left"/"Top" of an edge icon that has no position yet.
inline constexpr int32_t kUnsetPosition = 2147483647;
// Transparency of the edge icon in percent: the menus offer 0 to 90 in steps of 10.
inline constexpr int kMaxIconTransparency = 90;
// A press moved by more than this many pixels on either axis starts a drag.
inline constexpr int kDragThreshold = 5;
inline constexpr char kSetTransparentPrefix[] = "AltMinimizeAction_SetTransparent_";

enum class TMinimizeMode { None, Tray, Edge };
// "tray" or "edge", ignoring case; anything else hides without an icon.
TMinimizeMode ParseMinimizeMode(const std::string& text);

enum class TTrayIconMode { Toggle, Permanent, Nothing };
// "permanent" and "nothing" ignoring case; anything else shows the icon only while hidden.
TTrayIconMode ParseTrayIconMode(const std::string& text);
// "preview" ignoring case.
bool IsPreviewEdgeMode(const std::string& text);

// What the tray icon does with one mouse message of its callback.
struct TTrayMouseReaction {
  bool Capture = false;         // mark the icon as pressed (the click's deactivation is ignored)
  bool Click = false;           // the icon's click: restore, activate or hide
  bool ReleaseCapture = false;  // clear the mark after the click
  bool Popup = false;           // the context menu at the cursor
  bool ResultOne = false;       // the message's result is 1
};
TTrayMouseReaction TrayMouseReaction(uint32_t mouseMessage, bool useDoubleClick);

// A click on an icon: a hidden window comes back, an inactive one is activated, an active one is
// hidden again behind the icon that was clicked (unless it is to stay visible).
enum class TIconClickOutcome { Restore, Activate, Hide, Nothing };
TIconClickOutcome IconClickOutcome(bool minimized, bool windowActive, bool keepVisible);

// Where the edge icon goes when it is shown.
struct TEdgePlacementInput {
  bool KeepPosition = false;  // permanent icon, or one that keeps its position
  int32_t Left = kUnsetPosition;
  int32_t Top = kUnsetPosition;
  int32_t Width = 0;
  int32_t Height = 0;
  TRect MainRect;  // the window's rectangle when it was hidden
  bool CursorKnown = false;
  TPoint Cursor;
};
struct TEdgePlacement {
  int32_t Left = kUnsetPosition;
  int32_t Top = kUnsetPosition;
  bool HasDelta = false;  // the icon was centred on the cursor: Delta is cursor minus the window's top-left
  TPoint Delta;
};
// The work area of the monitor a rectangle lies on.
using TWorkAreaOf = std::function<TRect(const TRect&)>;
// A kept position (or, when unset, the right edge of the window, vertically centred) pulled into
// the work area; otherwise centred on the cursor (it may reach over the screen edge). Without a
// cursor and without a position the icon takes the kept-position place, never an unset one.
TEdgePlacement CalcInitialEdgePosition(const TEdgePlacementInput& input, const TWorkAreaOf& workAreaOf);

// The top-left of the window's normal rectangle when it comes back at the icon: the cursor minus
// the offset taken when it was hidden, in workspace coordinates unless it is a tool window.
TPoint RestoredTopLeft(TPoint cursor, TPoint delta, bool toolWindow, const TRect& monitorRect, const TRect& workRect);

// The snapping object as the drag sees it.
class IDragSnap {
 public:
  virtual ~IDragSnap() = default;
  virtual void BeginDrag(TPoint clientPoint) = 0;
  // May change the proposed window rectangle to a snapped one.
  virtual void Moving(TRect& proposed) = 0;
  virtual void EndDrag() = 0;
};

// Press, move and release of the left button on the edge icon, in client coordinates.
class TEdgeDragTracker {
 public:
  void Press(TPoint client);
  // True when the icon moved (left and top changed through the snap object).
  bool Move(TPoint client, int32_t& left, int32_t& top, int32_t width, int32_t height, IDragSnap& snap);
  enum class TRelease { NoPress, Click, DragEnded };
  TRelease Release(IDragSnap& snap);
  void Cancel();
  bool Pending() const { return FPending; }
  bool Dragging() const { return FMoving; }

 private:
  TPoint FDown;
  bool FPending = false;
  bool FMoving = false;
};

// The registry values of the edge icon.
struct TEdgeIconValues {
  int32_t Left = kUnsetPosition;
  int32_t Top = kUnsetPosition;
  int Transparency = 0;
};
// Texts read from the registry (absent: nullopt). Numbers only; a position is kept inside the
// virtual screen with the icon's size, the transparency within 0..90.
TEdgeIconValues ParseEdgeIconValues(const std::optional<std::string>& left, const std::optional<std::string>& top,
                                    const std::optional<std::string>& transparency, const TRect& virtualScreen,
                                    int32_t width, int32_t height);
// What is written: nothing unless the icon is permanent, keeps its position or has a
// transparency to keep; positions only when set; the transparency also when it went back to 0
// from a stored value (else the old value would return at the next attach).
struct TEdgeSaveDecision {
  bool Save = false;
  bool WriteLeft = false;
  bool WriteTop = false;
  bool WriteTransparency = false;
};
TEdgeSaveDecision DecideEdgeSave(bool permanent, bool savePosition, const TEdgeIconValues& now,
                                 int storedTransparency);

// The number after the transparency command's prefix: 90 when it is not a number, kept in 0..90.
int ParseTransparencyCommand(const std::string& text);
// A decimal integer, the whole text; nullopt otherwise.
std::optional<int64_t> ParseDecimal(const std::string& text);

using TLocalize = std::function<std::string(const std::string& key)>;

// The state the menus show.
struct TAltMinimizeMenuState {
  std::string Mode = "tray";  // the context's "minimize_mode"
  bool Disabled = false;
  bool PreventRestore = false;
  TTrayIconMode TrayMode = TTrayIconMode::Toggle;
  bool EdgePreview = false;
  bool EdgePermanent = false;
  bool EdgeLarge = false;
  bool EdgeOnTop = true;
  bool EdgeSavePosition = false;
  int EdgeTransparency = 0;
};
// The window-menu item: named after the mode, with a tab and the shortcut text when there is one.
std::string AltMinimizeNormalMenu(const std::string& mode, const std::string& shortcutText, const TLocalize& localize);
// The options and caption-button lists; the options kind wraps it into one submenu.
std::string AltMinimizeOptionsMenu(const TAltMinimizeMenuState& state, bool asSubmenu, const TLocalize& localize);
// "T%", and for 0 "0% (<opaque>)".
std::string TransparencyCaption(int percent, const TLocalize& localize);

}  // namespace hook::altminimize
