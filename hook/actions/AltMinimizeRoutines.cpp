#include "hook/actions/AltMinimizeRoutines.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "hook/core/ActionMenuRoutines.h"
#include "support/Routines.h"

namespace hook::altminimize {

namespace {
// Mouse messages as the tray callback carries them in its lParam.
constexpr uint32_t kLButtonDown = 0x0201;
constexpr uint32_t kLButtonUp = 0x0202;
constexpr uint32_t kLButtonDblClk = 0x0203;
constexpr uint32_t kRButtonUp = 0x0205;

std::string Item(const std::string& entry) {
  return "\\item={" + entry + "}";
}

int32_t ClampAxis(int32_t value, int32_t low, int32_t size, int32_t high) {
  // Kept so that the whole icon lies inside low..high; a too small range keeps it at low.
  if (static_cast<int64_t>(value) + size > high) value = high - size;
  if (value < low) value = low;
  return value;
}
}  // namespace

TMinimizeMode ParseMinimizeMode(const std::string& text) {
  if (SameTextAscii(text, "tray")) return TMinimizeMode::Tray;
  if (SameTextAscii(text, "edge")) return TMinimizeMode::Edge;
  return TMinimizeMode::None;
}

TTrayIconMode ParseTrayIconMode(const std::string& text) {
  if (SameTextAscii(text, "permanent")) return TTrayIconMode::Permanent;
  if (SameTextAscii(text, "nothing")) return TTrayIconMode::Nothing;
  return TTrayIconMode::Toggle;
}

bool IsPreviewEdgeMode(const std::string& text) {
  return SameTextAscii(text, "preview");
}

TTrayMouseReaction TrayMouseReaction(uint32_t mouseMessage, bool useDoubleClick) {
  TTrayMouseReaction r;
  switch (mouseMessage) {
    case kLButtonDown:
      r.Capture = !useDoubleClick;
      break;
    case kLButtonUp:
    case kLButtonDblClk:
      if ((mouseMessage == kLButtonUp) == !useDoubleClick) {
        r.Click = true;
        r.ResultOne = true;
        r.ReleaseCapture = !useDoubleClick;
      }
      break;
    case kRButtonUp:
      r.Popup = true;
      r.ResultOne = true;
      break;
    default:
      break;
  }
  return r;
}

TIconClickOutcome IconClickOutcome(bool minimized, bool windowActive, bool keepVisible) {
  if (minimized) return TIconClickOutcome::Restore;
  if (!windowActive) return TIconClickOutcome::Activate;
  return keepVisible ? TIconClickOutcome::Nothing : TIconClickOutcome::Hide;
}

TEdgePlacement CalcInitialEdgePosition(const TEdgePlacementInput& in, const TWorkAreaOf& workAreaOf) {
  TEdgePlacement out;
  out.Left = in.Left;
  out.Top = in.Top;
  const bool unset = in.Left == kUnsetPosition || in.Top == kUnsetPosition;
  if (in.KeepPosition || (!in.CursorKnown && unset)) {
    if (unset) {
      const TRect& r = in.MainRect;
      out.Left = r.right - in.Width;
      out.Top = r.top + (r.bottom - r.top - in.Height) / 2;
    }
    TRect icon{out.Left, out.Top, out.Left + in.Width, out.Top + in.Height};
    if (workAreaOf) {
      const TRect work = workAreaOf(icon);
      MoveRectInside(work, icon);
    }
    out.Left = icon.left;
    out.Top = icon.top;
    return out;
  }
  if (in.CursorKnown) {
    out.Left = in.Cursor.x - in.Width / 2;
    out.Top = in.Cursor.y - in.Height / 2;
    out.HasDelta = true;
    out.Delta = {in.Cursor.x - in.MainRect.left, in.Cursor.y - in.MainRect.top};
  }
  return out;
}

TPoint RestoredTopLeft(TPoint cursor, TPoint delta, bool toolWindow, const TRect& monitorRect, const TRect& workRect) {
  TPoint p{cursor.x - delta.x, cursor.y - delta.y};
  if (!toolWindow) {
    // The normal placement of a window is in workspace coordinates (the work area's origin).
    p.x += monitorRect.left - workRect.left;
    p.y += monitorRect.top - workRect.top;
  }
  return p;
}

void TEdgeDragTracker::Press(TPoint client) {
  FDown = client;
  FPending = true;
  FMoving = false;
}

bool TEdgeDragTracker::Move(TPoint client, int32_t& left, int32_t& top, int32_t width, int32_t height,
                            IDragSnap& snap) {
  if (!FPending) return false;
  const int dx = client.x - FDown.x;
  const int dy = client.y - FDown.y;
  if (!FMoving) {
    if (std::abs(dx) <= kDragThreshold && std::abs(dy) <= kDragThreshold) return false;
    FMoving = true;
    snap.BeginDrag(client);
  }
  // The client point is measured from the icon's own corner, which moves with it: the offset
  // from the press is the whole step.
  TRect proposed{left + dx, top + dy, left + dx + width, top + dy + height};
  snap.Moving(proposed);
  if (proposed.left == left && proposed.top == top) return false;
  left = proposed.left;
  top = proposed.top;
  return true;
}

TEdgeDragTracker::TRelease TEdgeDragTracker::Release(IDragSnap& snap) {
  if (!FPending) return TRelease::NoPress;
  FPending = false;
  if (FMoving) {
    FMoving = false;
    snap.EndDrag();
    return TRelease::DragEnded;
  }
  return TRelease::Click;
}

void TEdgeDragTracker::Cancel() {
  FPending = false;
  FMoving = false;
}

std::optional<int64_t> ParseDecimal(const std::string& text) {
  const std::string_view t = TrimText(text);
  if (t.empty()) return std::nullopt;
  int64_t value = 0;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (*first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

TEdgeIconValues ParseEdgeIconValues(const std::optional<std::string>& left, const std::optional<std::string>& top,
                                    const std::optional<std::string>& transparency, const TRect& virtualScreen,
                                    int32_t width, int32_t height) {
  TEdgeIconValues v;
  const auto axis = [](const std::optional<std::string>& text, int32_t low, int32_t size, int32_t high) {
    if (!text) return kUnsetPosition;
    const auto n = ParseDecimal(*text);
    if (!n || *n == kUnsetPosition) return kUnsetPosition;
    const int64_t bounded = std::clamp<int64_t>(*n, INT32_MIN, INT32_MAX - 1);
    return ClampAxis(static_cast<int32_t>(bounded), low, size, high);
  };
  v.Left = axis(left, virtualScreen.left, width, virtualScreen.right);
  v.Top = axis(top, virtualScreen.top, height, virtualScreen.bottom);
  if (transparency)
    if (const auto n = ParseDecimal(*transparency))
      v.Transparency = static_cast<int>(std::clamp<int64_t>(*n, 0, kMaxIconTransparency));
  return v;
}

TEdgeSaveDecision DecideEdgeSave(bool permanent, bool savePosition, const TEdgeIconValues& now,
                                 int storedTransparency) {
  TEdgeSaveDecision d;
  const bool transparencyChanged = now.Transparency != storedTransparency;
  d.Save = permanent || savePosition || now.Transparency != 0 || transparencyChanged;
  if (!d.Save) return d;
  d.WriteLeft = now.Left != kUnsetPosition;
  d.WriteTop = now.Top != kUnsetPosition;
  d.WriteTransparency = now.Transparency != 0 || transparencyChanged;
  return d;
}

int ParseTransparencyCommand(const std::string& text) {
  const auto n = ParseDecimal(text);
  if (!n) return kMaxIconTransparency;
  return static_cast<int>(std::clamp<int64_t>(*n, 0, kMaxIconTransparency));
}

std::string TransparencyCaption(int percent, const TLocalize& localize) {
  std::string caption = std::to_string(percent) + "%";
  if (percent == 0) caption += " (" + (localize ? localize("CV_Opaque") : std::string()) + ")";
  return caption;
}

std::string AltMinimizeNormalMenu(const std::string& mode, const std::string& shortcutText,
                                  const TLocalize& localize) {
  std::string caption = localize ? localize(mode == "tray" ? "AMA_ToTray" : "AMA_OnScreen") : std::string();
  if (!shortcutText.empty()) caption += "\t" + shortcutText;
  return Item(FormatMenuItem(mode, caption, true, false, false));
}

std::string AltMinimizeOptionsMenu(const TAltMinimizeMenuState& s, bool asSubmenu, const TLocalize& localize) {
  const auto text = [&](const char* key) { return localize ? localize(key) : std::string(); };
  const auto item = [&](const char* name, const char* key, bool checked, bool enabled = true) {
    return Item(FormatMenuItem(name, text(key), enabled, checked, false));
  };
  std::string list;
  list += item("tray", "AMA_ToTray", s.Mode == "tray");
  list += item("edge", "AMA_OnScreen", s.Mode == "edge");
  list += item("disable", "AMA_Disable", s.Disabled);
  list += item("prevent", "AMA_PreventRestore", s.PreventRestore);
  list += Item(FormatMenuSeparator("AltMinimizeAction_Separator1"));

  std::string tray;
  tray += item("toggle", "AMA_Toggle", s.TrayMode == TTrayIconMode::Toggle);
  tray += item("permanent", "AMA_Permanent", s.TrayMode == TTrayIconMode::Permanent);
  tray += item("nothing", "AMA_NoIcon", s.TrayMode == TTrayIconMode::Nothing);
  list += Item(FormatSubmenu("AltMinimizeAction_Tray_SubMenu", text("AMA_TrayOptionsCaption"), tray));
  list += Item(FormatMenuSeparator("AltMinimizeAction_Separator2"));

  std::string mode;
  mode += item("icon", "AMA_Icon", !s.EdgePreview);
  mode += item("preview", "AMA_Preview", s.EdgePreview);
  std::string transparency;
  for (int t = 0; t <= kMaxIconTransparency; t += 10)
    transparency += Item(FormatMenuItem(kSetTransparentPrefix + std::to_string(t), TransparencyCaption(t, localize),
                                        true, s.EdgeTransparency == t, false));
  std::string edge;
  edge += Item(FormatSubmenu("AltMinimizeAction_Edge_SubMenuMode", text("AMA_Mode"), mode));
  edge += item("permanent_edge_icon", "AMA_Permanent", s.EdgePermanent);
  edge += item("use_large_icon", "AMA_Large", s.EdgeLarge);
  edge += item("keep_icon_on_top", "AMA_OnTop", s.EdgeOnTop);
  // A permanent icon always keeps its position.
  edge += item("save_icon_pos", "AMA_SavePosition", s.EdgeSavePosition, !s.EdgePermanent);
  edge += Item(FormatMenuSeparator("AltMinimizeAction_Separator3"));
  edge += Item(FormatSubmenu("AMA_IconTransparencySubMenu_Caption", text("AMA_IconTransparencySubMenu_Caption"),
                             transparency));
  list += Item(FormatSubmenu("AltMinimizeAction_Edge_SubMenu", text("AMA_ScreenOptionsCaption"), edge));

  if (!asSubmenu) return list;
  return Item(FormatSubmenu("AltMinimizeAction_SubMenu", text("AMA_SystemSubMenu"), list));
}

}  // namespace hook::altminimize
