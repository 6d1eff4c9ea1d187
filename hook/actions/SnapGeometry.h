// The arithmetic of the snapping actions, free of windows so that it runs natively: edges that
// jump to work areas, other windows and a grid while a window is moved or sized; the edge and
// corner zones of the desktop-style snapping and the modes a snapped window is in; stretching
// one side or a corner to the work area and back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/uAeroSnapRoutines.h"
#include "support/uRectangleRoutines.h"

namespace hook {

// ---- Snapping edges to targets ----

enum TSnapBorder : uint8_t { sbLeft = 0, sbTop = 1, sbRight = 2, sbBottom = 3 };
using TSnapBorderSet = uint8_t;  // bit n for TSnapBorder n
constexpr TSnapBorderSet BorderBit(TSnapBorder b) { return static_cast<TSnapBorderSet>(1u << b); }
using TRectBorders = std::array<int32_t, 4>;

// The side of the rectangle by index (left 0, top 1, right 2, bottom 3).
int32_t& RectSide(TRect& r, TSnapBorder side);
int32_t RectSide(const TRect& r, TSnapBorder side);

// A one-pixel strip of another window's border: Side says which border it is.
struct TSnapEdge {
  TRect Edge;
  TSnapBorder Side = sbLeft;
  uintptr_t Wnd = 0;
  bool Active = true;
};
using TSnapEdges = std::vector<TSnapEdge>;

// The sides a WM_SIZING edge value drags (1..8); 0 for any other value.
TSnapBorderSet SizingEdgeBorders(uintptr_t wmszEdge);
// "left,top,right,bottom" for the snapped sides, in that order.
std::string SnapBorderNames(TSnapBorderSet set);

// The visible pieces of the four border strips of a window rectangle, cut to the visible region
// (a list of disjoint rectangles); each piece one edge, sided by the strip it lies on (top, left,
// right, bottom tested in that order).
void CollectWindowEdges(const TRect& windowRect, const TRects& visibleRegion, uintptr_t wnd, TSnapEdges& out);

struct TSnapSettings {
  bool ToBorders = false;
  bool ToWindows = false;
  bool FromInside = false;
  bool ToGrid = false;
  bool ToDividers = false;
  int32_t Margin = 25;
  int32_t GridUnit = 20;
};

// One move/size loop of snapping: the reference taken at its start, the targets, and which sides
// hold where. The window action feeds it rectangles in the window's coordinates (visible frame).
class TSnapEngine {
 public:
  TSnapSettings Settings;
  TRects WorkAreas;     // work-area targets
  TSnapEdges Edges;     // other windows' edges
  TRects DividerTiles;  // the divider plugin's tiles, when it takes part

  // Starts the reference at rect with the pointer; returns the grid point the pointer is put
  // on (the pointer itself without grid snapping).
  TPoint Prepare(const TRect& rect, const TPoint& cursor, const TRect& visibleRect);
  // Snaps the proposed rectangle; area is the space the pointer moves in (virtual screen or the
  // MDI parent's client area). dragged: the sides a sizing drags (unused for a move). True when
  // the rectangle changed.
  bool SnapRect(TRect& rect, bool sizing, TSnapBorderSet dragged, const TPoint& pointer, const TRect& area);
  // Makes edges of these windows inactive.
  void SetIgnoreList(const std::vector<uintptr_t>& windows);
  void Reset();

  TSnapBorderSet SnappedBorder() const { return FSnappedBorder; }
  const std::string& ContextName() const { return FContextName; }
  void ClearContextName() { FContextName.clear(); }
  const TRect& SnapRectValue() const { return FSnapRect; }
  TPoint GridCursorPos() const { return FGridCursorPos; }
  int32_t OriginalWidth() const { return FOriginalWidth; }
  int32_t OriginalHeight() const { return FOriginalHeight; }

 private:
  void KeepOrReleaseSnap(TRect& rect, bool sizing, TSnapBorderSet dragged, const TPoint& pointer);
  bool SnapSide(TRect& rect, bool sizing, TSnapBorder side, int32_t pointerCoord, int32_t target);
  bool SnapToRects(TRect& rect, bool sizing, TSnapBorderSet dragged, const TPoint& pointer, const TRects& targets);
  void SnapToGrid(TRect& rect, bool sizing, TSnapBorderSet dragged, const TPoint& pointer);

  TRect FSnapRect;
  TSnapBorderSet FSnappedBorder = 0;
  TRectBorders FSnappedCursorPos{};
  TRect FGridRect;
  TPoint FGridCursorPos;
  int32_t FOriginalWidth = 0;
  int32_t FOriginalHeight = 0;
  TPoint FCursorDelta;
  std::string FContextName;
};

// ---- Edge and corner zones ----

struct TAeroSnapModes {
  bool Vert = false;
  bool Horz = false;
  TSnapKind Corner = skNone;
  bool Any() const { return Vert || Horz || Corner != skNone; }
  friend bool operator==(const TAeroSnapModes&, const TAeroSnapModes&) = default;
};

// Non-client hit-test codes the zone test reads (the system's values).
enum : uint32_t {
  kHtCaption = 2,
  kHtLeft = 10,
  kHtRight = 11,
  kHtTop = 12,
  kHtTopLeft = 13,
  kHtTopRight = 14,
  kHtBottom = 15,
  kHtBottomLeft = 16,
  kHtBottomRight = 17,
};
bool IsTopBorderHit(uint32_t hit);
bool IsBottomBorderHit(uint32_t hit);
bool IsLeftBorderHit(uint32_t hit);
bool IsRightBorderHit(uint32_t hit);

struct TZoneTest {
  TPoint Pointer;
  TRect Area;            // the work area of the pointer's monitor (empty: none)
  uint32_t HitTest = 0;  // of the press that started the loop
  int32_t CaptionHeight = 0;
  bool ModifiersHeld = false;
  TAeroSnapModes Modes;
};
// The zone the pointer is in. savedKind widens the zones to the caption height after a hit
// (5 pixels before) and takes the result, unless the modifiers are held.
TSnapKind DetectSnapKind(const TZoneTest& test, TSnapKind& savedKind);

// The rectangle of a zone on a monitor: the work area for skMax, the rectangle stretched to it
// vertically (skVert) or horizontally (skHorz), else the zone. False for skNone or a bad index.
bool GetSnapRect(const TSnapRectsInfo& info, int index, TSnapKind kind, TRect& rect);

// A window dragged by its caption while in a mode: it is held in the mode near where it was, and
// leaves it (taking its pre-snap size with the pointer at the same relative x) once pulled away.
struct TMovingModeInput {
  TPoint Pointer;
  TRect Area;  // the work area of the window's monitor
  int32_t CaptionHeight = 0;
  TPoint MouseDown;        // the press that started the drag
  TRect StartNormal;       // the normal rectangle at the start of the loop
  TRect NormalRect;        // the pre-snap rectangle
  TRect WindowRect;        // the window's current rectangle
  TSnapKind StartCorner = skNone;
};
// Changes rect and modes; true when a mode ended here.
bool ApplyMovingModes(const TMovingModeInput& in, TAeroSnapModes& modes, TRect& rect);
// Sizing: pulling a stretched side away from the edge ends the mode and puts the opposite side
// back to the pre-snap one. True when a mode ended.
bool ApplySizingModes(const TPoint& pointer, const TRect& area, uint32_t hitTest, const TRect& normalRect,
                      TAeroSnapModes& modes, TRect& rect);
// The modes after a snap of that kind (the table of the snap action).
void ModesAfterSnap(TSnapKind kind, TAeroSnapModes& modes);
// The operation name logged for a snap of that kind ("SNAPTOLEFT", ...; "MAXIMIZE" for skMax).
const char* SnapKindLogName(TSnapKind kind);

// ---- Stretching to the work area ----

// Sides 1 left, 2 right, 3 top, 4 bottom; other numbers read 0 and write nothing.
int32_t GetRectSide(const TRect& r, int side);
void SetRectSide(TRect& r, int side, int32_t value);

struct TStretchState {
  std::array<int32_t, 5> Stored{};
  std::array<bool, 5> Valid{};
};
// Stretches the sides of the hot spot to the area, or restores them when they are stretched
// (a corner restores only when both are). False for a hot spot that names no side.
bool RunStretch(TStretchState& state, uint32_t hotSpot, const TRect& area, TRect& rect, bool& positionChanged);
// A stretched side stays stretched only while it lies on the area's side.
void KeepStretchedSides(TStretchState& state, const TRect& rect, const TRect& area);
void ForgetStretchedSides(TStretchState& state);

}  // namespace hook
