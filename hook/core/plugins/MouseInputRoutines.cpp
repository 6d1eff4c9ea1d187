#include "hook/core/plugins/MouseInputRoutines.h"

#include <cstdlib>

#include "support/KeyboardRoutines.h"
#include "support/Routines.h"

namespace hook {

namespace {

bool ContainedIn(std::string_view list, std::string_view name) {
  if (name.empty() || name.find(';') != std::string_view::npos) return false;
  std::string needle;
  needle.reserve(name.size() + 2);
  needle.append(";").append(name).append(";");
  return list.find(needle) != std::string_view::npos;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Win, Ctrl, Shift, Alt: the only modifiers a held-key test can see.
constexpr uint32_t kTestedModifierBits = 0x0F;

}  // namespace

intptr_t PackMousePoint(TMousePoint point) {
  return static_cast<intptr_t>(static_cast<int32_t>((static_cast<uint32_t>(point.Y) << 16) |
                                                    (static_cast<uint32_t>(point.X) & 0xFFFFu)));
}

// ---- drag plugin

TResizeCorner ResizeCornerOf(const TMouseRect& rect, TMousePoint point) {
  const int32_t cx = (rect.Left + rect.Right) / 2;
  const int32_t cy = (rect.Top + rect.Bottom) / 2;
  const bool right = point.X >= cx;
  const bool bottom = point.Y >= cy;
  TResizeCorner corner;
  if (!right && !bottom) corner = {13, 32642, {rect.Left, rect.Top}};
  else if (!right && bottom) corner = {16, 32643, {rect.Left, rect.Bottom}};
  else if (right && !bottom) corner = {14, 32643, {rect.Right, rect.Top}};
  else corner = {17, 32642, {rect.Right, rect.Bottom}};
  return corner;
}

TDragWindowSettings ReadDragWindowSettings(std::string_view block, uint32_t previousModifiers) {
  TDragWindowSettings settings;
  settings.Modifiers = previousModifiers;
  int position = 1;
  if (!ReadMessageBooleanField(block, position, settings.Enabled)) {
    settings.Enabled = false;
    return settings;
  }
  if (!settings.Enabled) return settings;
  std::string text;
  if (ReadMessageStringField(block, position, text)) settings.Modifiers = TextToHotKey(text);
  // A text without Win, Ctrl, Shift or Alt (also an unreadable one, whose value carries only
  // the unnamed modifier) would drag windows on every plain press: off instead.
  if (((settings.Modifiers >> 16) & kTestedModifierBits) == 0) settings.Enabled = false;
  return settings;
}

bool ReadDragRequest(std::string_view block, intptr_t& window, int32_t& kind, TMousePoint& point, bool& hasPoint) {
  int position = 1;
  void* handle = nullptr;
  int32_t k = 0;
  if (!ReadMessageHandleField(block, position, handle)) return false;
  if (!ReadMessageIntegerField(block, position, k)) return false;
  if (k < 1 || k > 3) return false;
  TMousePoint p;
  const bool withPoint = position <= static_cast<int>(block.size());
  if (withPoint && (!ReadMessageIntegerField(block, position, p.X) || !ReadMessageIntegerField(block, position, p.Y)))
    return false;
  window = reinterpret_cast<intptr_t>(handle);
  kind = k;
  hasPoint = withPoint;
  if (withPoint) point = p;
  return true;
}

bool ReadDragRequest(std::string_view block, intptr_t& window, int32_t& kind) {
  TMousePoint point;
  bool hasPoint = false;
  return ReadDragRequest(block, window, kind, point, hasPoint);
}

std::string PackDragRequest(intptr_t window, int32_t kind) {
  return PackMessageFields({static_cast<uint32_t>(static_cast<uintptr_t>(window)), kind});
}

std::string PackDragRequest(intptr_t window, int32_t kind, TMousePoint point) {
  return PackMessageFields({static_cast<uint32_t>(static_cast<uintptr_t>(window)), kind, point.X, point.Y});
}

unsigned DragRequestMessage(int32_t kind) {
  switch (kind) {
    case 1:
      return 0xA1;  // WM_NCLBUTTONDOWN
    case 2:
      return 0xA4;  // WM_NCRBUTTONDOWN
    case 3:
      return 0xA5;  // WM_NCRBUTTONUP
    default:
      return 0;
  }
}

// ---- scroll plugin: classes

int GetSpecialScrollClass(std::string_view className) {
  if (Contains(className, "WordPerfect") || Contains(className, "Audition")) return 1;
  if (Contains(className, "SalamanderMainWindowVer25")) return 2;
  return 0;
}

bool IsTaskbarOrDesktopClasses(std::string_view cls, std::string_view parentCls, std::string_view grandparentCls) {
  static constexpr std::string_view kOwn =
      ";INDICATOR_CLASS;ToolbarWindow32;Shell_TrayWnd;Shell_SecondaryTrayWnd;MSTaskListWClass;"
      "VelmoraTools_MultiMonitorTaskbar;Progman;";
  return ContainedIn(kOwn, cls) || ContainedIn(";INDICATOR_CLASS;", parentCls) ||
         ContainedIn(";Progman;", grandparentCls);
}

bool IsClickTargetClass(std::string_view wndClass, std::string_view parentClass) {
  if (wndClass == "NetUIHWND" && parentClass == "NetUINativeHWNDHost") return true;
  return wndClass != "NetUIHWND" && wndClass != "DocHostUIHandler Popup Tracker" && wndClass != "MsoCommandBarPopup";
}

bool IsScrollBarLikeClass(std::string_view wndClass, std::string_view parentClass) {
  return wndClass == "ScrollBar" || wndClass == "NUIScrollbar" ||
         (wndClass == "NetUIHWND" && parentClass != "NetUINativeHWNDHost");
}

bool IsRibbonClass(std::string_view wndClass, std::string_view parentClass) {
  return wndClass == "NetUIHWND" && parentClass == "NetUINativeHWNDHost";
}

bool IsListOrTreeClick(bool win7OrLater, std::string_view wndClass, std::string_view parentClass,
                       std::string_view rootClass) {
  if (!win7OrLater || rootClass == "BaseWindow_RootWnd") return false;
  return (wndClass == "SysTreeView32" && parentClass != "RegEdit_RegEdit") || wndClass == "SysListView32";
}

bool NeedsCaptureClass(std::string_view wndClass) {
  return wndClass != "DirectUIHWND" && wndClass != "_WwG" && wndClass != "EXCEL7" && wndClass != "PSViewC" &&
         wndClass != "ToolbarWindow32";
}

TScrollClassTraits ScrollClassTraits(std::string_view wndClass, bool applicationOwned) {
  TScrollClassTraits traits;
  if (applicationOwned) return traits;
  if (wndClass == "_WwG") {
    traits = {true, true, true};
  } else if (wndClass == "EXCEL7") {
    traits = {true, false, true};
  } else if (wndClass == "PSViewC") {
    traits.IsWordOrExcelOrPhotoshop = true;
    traits.ScrollTypeIsClient = true;
  }
  return traits;
}

bool SwallowResentClick(bool win7OrLater, std::string_view wndClass, bool needToSendBothDownAndUp) {
  if (wndClass == "_WwG" && !needToSendBothDownAndUp) return false;
  if (wndClass == "SysListView32" && !win7OrLater) return false;
  return true;
}

// ---- scroll plugin: bars and thumb

int ChooseVerticalBar(const std::vector<TMouseRect>& bars, TMousePoint start) {
  if (bars.empty()) return -1;
  if (bars.size() == 1) return 0;
  if (bars.size() > 2) return -2;
  const TMouseRect& a = bars[0];
  const TMouseRect& b = bars[1];
  const bool takeA = (b.Top >= a.Top && start.Y < b.Top) || (b.Top < a.Top && start.Y >= a.Top);
  return takeA ? 0 : 1;
}

int ChooseHorizontalBar(const std::vector<TMouseRect>& bars, TMousePoint start) {
  if (bars.empty()) return -1;
  if (bars.size() == 1) return 0;
  if (bars.size() > 2) return -2;
  const TMouseRect& a = bars[0];
  const TMouseRect& b = bars[1];
  bool takeA;
  if (a.Top == b.Top)  // side by side
    takeA = (b.Left >= a.Left && start.X < b.Left) || (b.Left < a.Left && start.X >= a.Left);
  else
    takeA = (a.Top < b.Top && a.Bottom >= start.Y) || (b.Top < a.Top && b.Bottom < start.Y);
  return takeA ? 0 : 1;
}

bool LeavesStartSquare(TMousePoint start, TMousePoint point) {
  return std::abs(point.X - start.X) > 4 || std::abs(point.Y - start.Y) > 4;
}

TScrollAxis ChooseScrollAxis(TMousePoint last, TMousePoint point) {
  return std::abs(last.Y - point.Y) >= std::abs(last.X - point.X) ? saVertical : saHorizontal;
}

TMousePoint ThumbCentre(const TBarInfo& bar, TScrollAxis axis) {
  if (axis == saVertical)
    return {(bar.Bar.Left + bar.Bar.Right) / 2, bar.Bar.Top + (bar.ThumbTop + bar.ThumbBottom) / 2};
  return {bar.Bar.Left + (bar.ThumbTop + bar.ThumbBottom) / 2, (bar.Bar.Top + bar.Bar.Bottom) / 2};
}

TThumbStep DragThumbStep(TThumbDrag& drag, TMousePoint point) {
  const bool vertical = drag.Axis == saVertical;
  const int32_t halfThumb = (drag.Bar.ThumbBottom - drag.Bar.ThumbTop) / 2;
  // Across the axis: the middle of the bar; along it: the thumb follows the pointer.
  const int32_t across = vertical ? (drag.Office ? (drag.OfficeBarWindow.Left + drag.OfficeBarWindow.Right) / 2
                                                 : (drag.Bar.Bar.Left + drag.Bar.Bar.Right) / 2)
                                  : (drag.Office ? (drag.OfficeBarWindow.Top + drag.OfficeBarWindow.Bottom) / 2
                                                 : (drag.Bar.Bar.Top + drag.Bar.Bar.Bottom) / 2);
  const int32_t pointAlong = vertical ? point.Y : point.X;
  const int32_t startAlong = vertical ? drag.MouseStart.Y : drag.MouseStart.X;
  int32_t along = drag.Inverse ? drag.StartScroll + (startAlong - pointAlong) : drag.StartScroll + (pointAlong - startAlong);
  auto resetStart = [&](int32_t scroll) {
    if (vertical) drag.MouseStart = {drag.MouseStart.X, point.Y};
    else drag.MouseStart = {point.X, drag.MouseStart.Y};
    drag.StartScroll = scroll;
  };
  // The far end of the track.
  bool clamped = false;
  if (drag.Office) {
    const int32_t limit = (vertical ? drag.OfficeBarWindow.Bottom : drag.OfficeBarWindow.Right) - drag.ArrowSize;
    if (along > limit) {
      along = limit;
      clamped = true;
    }
  } else {
    const int32_t limit = vertical ? drag.Bar.Bar.Bottom : drag.Bar.Bar.Right;
    if (along > limit) {
      along = limit - halfThumb;
      clamped = true;
    }
  }
  if (clamped) resetStart(along);
  TThumbStep step;
  step.Active = vertical ? TMousePoint{across, along} : TMousePoint{along, across};
  step.Client = {step.Active.X - drag.ClientOrigin.X, step.Active.Y - drag.ClientOrigin.Y};
  // The near end: above (left of) the window's client area.
  int32_t& clientAlong = vertical ? step.Client.Y : step.Client.X;
  if (clientAlong < 0) {
    clientAlong = drag.Office ? drag.ArrowSize : halfThumb;
    const int32_t screenAlong = clientAlong + (vertical ? drag.ClientOrigin.Y : drag.ClientOrigin.X);
    resetStart(screenAlong);
  }
  return step;
}

int32_t OfficeThumbPosition(const TMouseRect& barWindow, TScrollAxis axis, int32_t arrow, int32_t nPos,
                            int32_t nMax) {
  const bool vertical = axis == saVertical;
  const int32_t origin = vertical ? barWindow.Top : barWindow.Left;
  const int32_t length = vertical ? barWindow.Height() : barWindow.Width();
  const int32_t extra = vertical ? 2 : 1;
  // No range to divide by: the thumb sits at the start of its track.
  if (nMax <= 0) return origin + arrow + extra;
  const int64_t offset = static_cast<int64_t>(length - 2 * arrow) * nPos / nMax;
  return origin + arrow + static_cast<int32_t>(offset) + extra;
}

int32_t DragScrollLines(uint32_t wheelScrollLines) {
  // WHEEL_PAGESCROLL and other huge values would overflow the product.
  if (wheelScrollLines > 1000) wheelScrollLines = 1000;
  return static_cast<int32_t>(wheelScrollLines) * 10 / 3;
}

TLineStep LineScrollStep(TLineScroll& s, TMousePoint point) {
  TLineStep step;
  if (s.Axis == saVertical) {
    const int32_t prev = s.MousePosition.Y;
    s.MousePosition.Y = point.Y;
    if (s.ScrollLines <= 0) return step;
    if (s.ExplorerServer) {
      const int32_t q = (s.MouseStart.Y - point.Y) / s.ScrollLines;
      if (q == s.Step) return step;
      const bool up = (prev - point.Y > 0 && !s.Inverse) || (prev - point.Y <= 0 && s.Inverse);
      step = {TLineStep::lsVScroll, up ? 0u : 1u};
      s.Step = q;
      return step;
    }
    const int32_t delta = (s.Inverse ? point.Y - prev : prev - point.Y) * s.ScrollLines;
    step.Kind = TLineStep::lsWheel;
    step.WParam = static_cast<uintptr_t>((static_cast<uint32_t>(delta) & 0xFFFFu) << 16);
    return step;
  }
  const int32_t prev = s.MousePosition.X;
  s.MousePosition.X = point.X;
  if (s.ScrollLines <= 0) return step;
  const int32_t q = (s.MouseStart.X - point.X) / s.ScrollLines;
  if (q == s.Step) return step;
  const bool right = (point.X - prev > 0 && !s.Inverse) || (point.X - prev <= 0 && s.Inverse);
  step = {TLineStep::lsHScroll, right ? 1u : 0u};
  s.Step = q;
  return step;
}

}  // namespace hook
