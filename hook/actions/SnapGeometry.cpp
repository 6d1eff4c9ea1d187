#include "hook/actions/SnapGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace hook {

int32_t& RectSide(TRect& r, TSnapBorder side) {
  switch (side) {
    case sbLeft: return r.left;
    case sbTop: return r.top;
    case sbRight: return r.right;
    default: return r.bottom;
  }
}

int32_t RectSide(const TRect& r, TSnapBorder side) {
  return RectSide(const_cast<TRect&>(r), side);
}

namespace {

constexpr TSnapBorder kBorders[] = {sbLeft, sbTop, sbRight, sbBottom};
constexpr TSnapBorderSet kHorizontalSides = BorderBit(sbLeft) | BorderBit(sbRight);
constexpr TSnapBorderSet kVerticalSides = BorderBit(sbTop) | BorderBit(sbBottom);

TSnapBorder Opposite(TSnapBorder side) {
  return static_cast<TSnapBorder>((side + 2) % 4);
}
bool IsHorizontalSide(TSnapBorder side) {
  return side == sbLeft || side == sbRight;
}
int32_t Distance(int32_t a, int32_t b) {
  const int64_t d = std::llabs(int64_t{a} - b);
  return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}
TRect Inflated(const TRect& r, int32_t d) {
  return {r.left - d, r.top - d, r.right + d, r.bottom + d};
}

}  // namespace

TSnapBorderSet SizingEdgeBorders(uintptr_t wmszEdge) {
  const TSnapBorderSet l = BorderBit(sbLeft), t = BorderBit(sbTop), r = BorderBit(sbRight), b = BorderBit(sbBottom);
  switch (wmszEdge) {
    case 1: return l;
    case 2: return r;
    case 3: return t;
    case 4: return t | l;
    case 5: return t | r;
    case 6: return b;
    case 7: return b | l;
    case 8: return b | r;
    default: return 0;
  }
}

std::string SnapBorderNames(TSnapBorderSet set) {
  static const char* const kNames[] = {"left", "top", "right", "bottom"};
  std::string text;
  for (TSnapBorder b : kBorders) {
    if (!(set & BorderBit(b))) continue;
    if (!text.empty()) text += ',';
    text += kNames[b];
  }
  return text;
}

void CollectWindowEdges(const TRect& windowRect, const TRects& visibleRegion, uintptr_t wnd, TSnapEdges& out) {
  if (IsRectEmpty(windowRect)) return;
  const TRect& w = windowRect;
  // Top, left, right, bottom: a piece on a corner belongs to the first strip it lies on.
  const std::pair<TSnapBorder, TRect> strips[] = {
      {sbTop, {w.left, w.top, w.right, w.top + 1}},
      {sbLeft, {w.left, w.top, w.left + 1, w.bottom}},
      {sbRight, {w.right - 1, w.top, w.right, w.bottom}},
      {sbBottom, {w.left, w.bottom - 1, w.right, w.bottom}},
  };
  for (const auto& [side, strip] : strips) {
    for (const TRect& visible : visibleRegion) {
      TRect piece;
      if (!IntersectRect(piece, strip, visible)) continue;
      out.push_back({piece, side, wnd, true});
    }
  }
}

// ---- TSnapEngine ----

TPoint TSnapEngine::Prepare(const TRect& rect, const TPoint& cursor, const TRect& visibleRect) {
  FSnapRect = rect;
  FOriginalWidth = RectWidth(rect);
  FOriginalHeight = RectHeight(rect);
  FCursorDelta = {cursor.x - rect.left, cursor.y - rect.top};
  FGridCursorPos = cursor;
  FGridRect = visibleRect;
  if (Settings.ToGrid && Settings.GridUnit > 0) {
    const int32_t unit = Settings.GridUnit;
    FGridCursorPos = {cursor.x - cursor.x % unit, cursor.y - cursor.y % unit};
    OffsetRect(FGridRect, -(visibleRect.left % unit), -(visibleRect.top % unit));
  }
  return FGridCursorPos;
}

void TSnapEngine::Reset() {
  FSnappedBorder = 0;
  FSnappedCursorPos = {};
  WorkAreas.clear();
  Edges.clear();
  DividerTiles.clear();
  FContextName.clear();
}

void TSnapEngine::SetIgnoreList(const std::vector<uintptr_t>& windows) {
  for (TSnapEdge& edge : Edges)
    if (std::find(windows.begin(), windows.end(), edge.Wnd) != windows.end()) edge.Active = false;
}

bool TSnapEngine::SnapSide(TRect& rect, bool sizing, TSnapBorder side, int32_t pointerCoord, int32_t target) {
  if (FSnappedBorder & BorderBit(side)) return false;
  const int32_t current = RectSide(rect, side);
  if (Distance(current, target) >= Settings.Margin) return false;
  const int32_t delta = target - current;
  RectSide(rect, side) = target;
  if (!sizing) RectSide(rect, Opposite(side)) += delta;
  FSnapRect = rect;
  FSnappedBorder |= BorderBit(side);
  if (!sizing) FSnappedCursorPos[side] = pointerCoord;
  return true;
}

void TSnapEngine::KeepOrReleaseSnap(TRect& rect, bool sizing, TSnapBorderSet dragged, const TPoint& pointer) {
  if (!FSnappedBorder) return;
  if (sizing) {
    for (TSnapBorder b : kBorders) {
      if (!(dragged & FSnappedBorder & BorderBit(b))) continue;
      if (Distance(RectSide(rect, b), RectSide(FSnapRect, b)) < Settings.Margin)
        RectSide(rect, b) = RectSide(FSnapRect, b);
      else
        FSnappedBorder &= static_cast<TSnapBorderSet>(~BorderBit(b));
    }
    return;
  }
  if (FSnappedBorder & kVerticalSides) {
    const int32_t at = FSnappedCursorPos[(FSnappedBorder & BorderBit(sbTop)) ? sbTop : sbBottom];
    if (Distance(pointer.y, at) < Settings.Margin) {
      rect.top = FSnapRect.top;
      rect.bottom = FSnapRect.bottom;
    } else {
      rect.top = pointer.y - FCursorDelta.y;
      rect.bottom = rect.top + FOriginalHeight;
      FSnappedBorder &= static_cast<TSnapBorderSet>(~kVerticalSides);
    }
  }
  if (FSnappedBorder & kHorizontalSides) {
    const int32_t at = FSnappedCursorPos[(FSnappedBorder & BorderBit(sbLeft)) ? sbLeft : sbRight];
    if (Distance(pointer.x, at) < Settings.Margin) {
      rect.left = FSnapRect.left;
      rect.right = FSnapRect.right;
    } else {
      rect.left = pointer.x - FCursorDelta.x;
      rect.right = rect.left + FOriginalWidth;
      FSnappedBorder &= static_cast<TSnapBorderSet>(~kHorizontalSides);
    }
  }
}

bool TSnapEngine::SnapToRects(TRect& rect, bool sizing, TSnapBorderSet dragged, const TPoint& pointer,
                              const TRects& targets) {
  bool snapped = false;
  for (const TRect& target : targets) {
    TRect common;
    if (!IntersectRect(common, Inflated(rect, Settings.Margin), target)) continue;
    for (TSnapBorder b : kBorders) {
      if (sizing && !(dragged & BorderBit(b))) continue;
      const int32_t coord = IsHorizontalSide(b) ? pointer.x : pointer.y;
      if (SnapSide(rect, sizing, b, coord, RectSide(target, b))) snapped = true;
    }
  }
  return snapped;
}

void TSnapEngine::SnapToGrid(TRect& rect, bool sizing, TSnapBorderSet dragged, const TPoint& pointer) {
  const int32_t unit = Settings.GridUnit;
  if (unit <= 0) return;
  const auto axis = [&](TSnapBorderSet sides, int32_t pointerCoord, int32_t& gridCoord) {
    const TSnapBorderSet draggedHere = dragged & sides;
    const bool take = sizing ? (draggedHere && (draggedHere & FSnappedBorder) != draggedHere)
                             : !(FSnappedBorder & sides);
    if (!take) return;
    if (Distance(pointerCoord, gridCoord) >= unit) {
      const int32_t step = unit * ((pointerCoord - gridCoord) / unit);
      for (TSnapBorder b : kBorders) {
        if (!(sides & BorderBit(b))) continue;
        if (!sizing || (draggedHere & BorderBit(b))) RectSide(FGridRect, b) += step;
      }
      gridCoord += step;
    }
    for (TSnapBorder b : kBorders) {
      if (!(sides & BorderBit(b))) continue;
      if (!sizing || (draggedHere & BorderBit(b))) RectSide(rect, b) = RectSide(FGridRect, b);
    }
  };
  axis(kHorizontalSides, pointer.x, FGridCursorPos.x);
  axis(kVerticalSides, pointer.y, FGridCursorPos.y);
}

bool TSnapEngine::SnapRect(TRect& rect, bool sizing, TSnapBorderSet dragged, const TPoint& pointer,
                           const TRect& area) {
  const TRect before = rect;
  // Pulled to the far side of the area: a side snapped on this side lets go.
  const int32_t m = Settings.Margin;
  if ((FSnappedBorder & BorderBit(sbTop)) && Distance(area.bottom, pointer.y) < m)
    FSnappedBorder &= static_cast<TSnapBorderSet>(~BorderBit(sbTop));
  if ((FSnappedBorder & BorderBit(sbBottom)) && Distance(pointer.y, area.top) < m)
    FSnappedBorder &= static_cast<TSnapBorderSet>(~BorderBit(sbBottom));
  if ((FSnappedBorder & BorderBit(sbLeft)) && Distance(area.right, pointer.x) < m)
    FSnappedBorder &= static_cast<TSnapBorderSet>(~BorderBit(sbLeft));
  if ((FSnappedBorder & BorderBit(sbRight)) && Distance(pointer.x, area.left) < m)
    FSnappedBorder &= static_cast<TSnapBorderSet>(~BorderBit(sbRight));

  KeepOrReleaseSnap(rect, sizing, dragged, pointer);

  if (Settings.ToBorders && SnapToRects(rect, sizing, dragged, pointer, WorkAreas)) FContextName = "ToDesktop";
  if (Settings.ToDividers && SnapToRects(rect, sizing, dragged, pointer, DividerTiles)) FContextName = "ToDivider";

  if (Settings.ToWindows) {
    for (const TSnapEdge& edge : Edges) {
      if (!edge.Active) continue;
      const TSnapBorder mine = Opposite(edge.Side);
      // The other window's side itself: where a left or top strip starts, where the others end.
      const int32_t target = RectSide(edge.Edge, edge.Side);
      const bool horizontal = IsHorizontalSide(edge.Side);
      const int32_t coord = horizontal ? pointer.x : pointer.y;
      // The rectangle's side as a band reaching the margin past it.
      const auto band = [&](TSnapBorder side) {
        TRect b = rect;
        const int32_t at = RectSide(rect, side);
        if (horizontal) {
          b.left = at - m;
          b.right = at + m;
        } else {
          b.top = at - m;
          b.bottom = at + m;
        }
        return b;
      };
      TRect common;
      if ((!sizing || (dragged & BorderBit(mine))) && IntersectRect(common, band(mine), edge.Edge) &&
          SnapSide(rect, sizing, mine, coord, target))
        FContextName = "ToWindow";
      if (Settings.FromInside && (!sizing || (dragged & BorderBit(edge.Side))) &&
          IntersectRect(common, band(edge.Side), edge.Edge) && SnapSide(rect, sizing, edge.Side, coord, target))
        FContextName = "ToWindowFromInside";
    }
  }

  if (Settings.ToGrid) SnapToGrid(rect, sizing, dragged, pointer);
  return !(rect == before);
}

// ---- Zones ----

bool IsTopBorderHit(uint32_t hit) {
  return hit == kHtTop || hit == kHtTopLeft || hit == kHtTopRight;
}
bool IsBottomBorderHit(uint32_t hit) {
  return hit == kHtBottom || hit == kHtBottomLeft || hit == kHtBottomRight;
}
bool IsLeftBorderHit(uint32_t hit) {
  return hit == kHtLeft || hit == kHtTopLeft || hit == kHtBottomLeft;
}
bool IsRightBorderHit(uint32_t hit) {
  return hit == kHtRight || hit == kHtTopRight || hit == kHtBottomRight;
}

TSnapKind DetectSnapKind(const TZoneTest& test, TSnapKind& savedKind) {
  if (test.ModifiersHeld) return skNone;
  const int64_t a = savedKind != skNone ? test.CaptionHeight : 5;
  const TPoint& p = test.Pointer;
  const TRect& area = test.Area;
  int bits = 0;
  if (int64_t{p.y} - area.top <= a)
    bits |= 2;
  else if (int64_t{area.bottom} - p.y <= a)
    bits |= 8;
  if (int64_t{p.x} - area.left <= a)
    bits |= 1;
  else if (int64_t{area.right} - p.x <= a)
    bits |= 4;

  TSnapKind kind = skNone;
  if (test.HitTest == kHtCaption) {
    struct TZone {
      TSnapKind Kind;
      int Bits;
    };
    static constexpr TZone kZones[] = {{skBottomRight, 4 | 8}, {skBottomLeft, 1 | 8}, {skTopRight, 2 | 4},
                                       {skTopLeft, 2 | 1},     {skRight, 4},          {skLeft, 1},
                                       {skMax, 2}};
    for (const TZone& zone : kZones) {
      if ((bits & zone.Bits) == zone.Bits) {
        kind = zone.Kind;
        break;
      }
    }
    if (kind == skMax &&
        (test.Modes.Vert || test.Modes.Corner == skTopLeft || test.Modes.Corner == skTopRight))
      kind = skNone;
  } else if ((IsTopBorderHit(test.HitTest) && (bits & 2)) || (IsBottomBorderHit(test.HitTest) && (bits & 8))) {
    kind = skVert;
  } else if ((IsLeftBorderHit(test.HitTest) && (bits & 1)) || (IsRightBorderHit(test.HitTest) && (bits & 4))) {
    kind = skHorz;
  }
  savedKind = kind;
  return kind;
}

bool GetSnapRect(const TSnapRectsInfo& info, int index, TSnapKind kind, TRect& rect) {
  if (kind <= skNone || kind >= kSnapKindCount || index < 0) return false;
  const auto i = static_cast<size_t>(index);
  if (i >= info.Monitors.size() || i >= info.MonitorRects.size()) return false;
  const TRect& work = info.MonitorRects[i];
  switch (kind) {
    case skMax:
      rect = work;
      return true;
    case skVert:
      rect.top = work.top;
      rect.bottom = work.bottom;
      return true;
    case skHorz:
      rect.left = work.left;
      rect.right = work.right;
      return true;
    default:
      if (i >= info.SnapRects.size()) return false;
      rect = info.SnapRects[i][kind];
      return true;
  }
}

namespace {

void TakeSize(TRect& rect, const TRect& size) {
  rect.right = rect.left + RectWidth(size);
  rect.bottom = rect.top + RectHeight(size);
}

int64_t SquaredDistance(const TPoint& a, const TPoint& b) {
  const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

bool ApplyMovingModes(const TMovingModeInput& in, TAeroSnapModes& modes, TRect& rect) {
  bool ended = false;
  const int64_t captionLine = int64_t{in.Area.top} + in.CaptionHeight;
  if (modes.Corner != skNone) {
    if ((in.StartCorner == skTopLeft || in.StartCorner == skTopRight) && in.Pointer.y <= captionLine) {
      const int32_t height = RectHeight(in.StartNormal);
      rect.top = in.Area.top;
      rect.bottom = in.Area.top + height;
    } else if (SquaredDistance(in.Pointer, in.MouseDown) < 100) {
      rect = in.StartNormal;
    } else {
      modes.Corner = skNone;
      TakeSize(rect, in.NormalRect);
      ended = true;
    }
  } else if (modes.Vert) {
    if (in.Pointer.y > captionLine) {
      modes.Vert = false;
      TakeSize(rect, in.NormalRect);
      ended = true;
    } else {
      rect.top = in.Area.top;
      rect.bottom = in.Area.bottom;
    }
  }
  if (modes.Horz) {
    if (std::llabs(int64_t{in.Pointer.x} - in.MouseDown.x) > in.CaptionHeight) {
      modes.Horz = false;
      TakeSize(rect, in.NormalRect);
      ended = true;
    } else {
      rect.left = in.Area.left;
      rect.right = in.Area.right;
    }
  }
  if (ended) {
    const int64_t windowWidth = RectWidth(in.WindowRect);
    const int64_t normalWidth = RectWidth(in.NormalRect);
    const int32_t width = RectWidth(rect);
    if (windowWidth > 0) {
      rect.left = static_cast<int32_t>(in.Pointer.x - (int64_t{in.Pointer.x} - in.WindowRect.left) * normalWidth / windowWidth);
      rect.right = rect.left + width;
    }
  }
  return ended;
}

bool ApplySizingModes(const TPoint& pointer, const TRect& area, uint32_t hitTest, const TRect& normalRect,
                      TAeroSnapModes& modes, TRect& rect) {
  bool ended = false;
  if (modes.Vert) {
    if (IsTopBorderHit(hitTest) && int64_t{pointer.y} > int64_t{area.top} + 5) {
      modes.Vert = false;
      rect.bottom = normalRect.bottom;
      ended = true;
    } else if (IsBottomBorderHit(hitTest) && int64_t{pointer.y} < int64_t{area.bottom} - 5) {
      modes.Vert = false;
      rect.top = normalRect.top;
      ended = true;
    }
  }
  if (modes.Horz) {
    if (IsLeftBorderHit(hitTest) && int64_t{pointer.x} > int64_t{area.left} + 5) {
      modes.Horz = false;
      rect.right = normalRect.right;
      ended = true;
    } else if (IsRightBorderHit(hitTest) && int64_t{pointer.x} < int64_t{area.right} - 5) {
      modes.Horz = false;
      rect.left = normalRect.left;
      ended = true;
    }
  }
  return ended;
}

void ModesAfterSnap(TSnapKind kind, TAeroSnapModes& modes) {
  switch (kind) {
    case skMax:
      modes = {};
      break;
    case skLeft:
    case skRight:
      modes.Vert = true;
      modes.Horz = false;
      modes.Corner = skNone;
      break;
    case skVert:
      modes.Vert = true;
      modes.Corner = skNone;
      break;
    case skHorz:
      modes.Horz = true;
      modes.Corner = skNone;
      break;
    case skTopLeft:
    case skTopRight:
    case skBottomLeft:
    case skBottomRight:
      modes.Vert = false;
      modes.Horz = false;
      modes.Corner = kind;
      break;
    default:
      break;
  }
}

const char* SnapKindLogName(TSnapKind kind) {
  switch (kind) {
    case skMax: return "MAXIMIZE";
    case skLeft: return "SNAPTOLEFT";
    case skRight: return "SNAPTORIGHT";
    case skVert: return "MAXIMIZEVERT";
    case skHorz: return "MAXIMIZEHORZ";
    case skTopLeft:
    case skTopRight:
    case skBottomLeft:
    case skBottomRight: return "SNAPTOCORNER";
    default: return "";
  }
}

// ---- Stretching ----

int32_t GetRectSide(const TRect& r, int side) {
  switch (side) {
    case 1: return r.left;
    case 2: return r.right;
    case 3: return r.top;
    case 4: return r.bottom;
    default: return 0;
  }
}

void SetRectSide(TRect& r, int side, int32_t value) {
  switch (side) {
    case 1: r.left = value; break;
    case 2: r.right = value; break;
    case 3: r.top = value; break;
    case 4: r.bottom = value; break;
    default: break;
  }
}

bool RunStretch(TStretchState& state, uint32_t hotSpot, const TRect& area, TRect& rect, bool& positionChanged) {
  // Vertical side (top 3, bottom 4) and horizontal side (left 1, right 2) of the hot spot.
  int v = 0, h = 0;
  switch (hotSpot) {
    case kHtLeft: h = 1; break;
    case kHtRight: h = 2; break;
    case kHtTop: v = 3; break;
    case kHtTopLeft: v = 3; h = 1; break;
    case kHtTopRight: v = 3; h = 2; break;
    case kHtBottom: v = 4; break;
    case kHtBottomLeft: v = 4; h = 1; break;
    case kHtBottomRight: v = 4; h = 2; break;
    default: return false;
  }
  std::array<bool, 5> chosen{};
  bool restore = false;
  if (v && h) {
    restore = state.Valid[v] && state.Valid[h];
    chosen[v] = restore || !state.Valid[v];
    chosen[h] = restore || !state.Valid[h];
  } else {
    const int side = v ? v : h;
    chosen[side] = true;
    restore = state.Valid[side];
  }
  positionChanged = false;
  for (int i = 1; i <= 4; ++i) {
    if (!chosen[i]) continue;
    if (i == 1 || i == 3) positionChanged = true;
    if (restore) {
      SetRectSide(rect, i, state.Stored[i]);
      state.Valid[i] = false;
    } else {
      state.Stored[i] = GetRectSide(rect, i);
      state.Valid[i] = true;
      SetRectSide(rect, i, GetRectSide(area, i));
    }
  }
  return true;
}

void KeepStretchedSides(TStretchState& state, const TRect& rect, const TRect& area) {
  for (int i = 1; i <= 4; ++i) state.Valid[i] = state.Valid[i] && GetRectSide(rect, i) == GetRectSide(area, i);
}

void ForgetStretchedSides(TStretchState& state) {
  state.Valid.fill(false);
}

}  // namespace hook
