#include "hook/buttons/TitleBarMeasure.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace hook {

bool SplitButtonGroups(const std::vector<TBandRect>& rects, int32_t width, int32_t& right, int32_t& left) {
  // Horizontal spans only: the band is one row.
  struct TSpan {
    int64_t Left, Right;
  };
  std::vector<TSpan> groups;
  for (const TBandRect& r : rects) {
    TSpan span{r.Left, int64_t{r.Right} + width};
    // Each later span absorbs every earlier group it touches.
    for (auto it = groups.begin(); it != groups.end();) {
      if (it->Left < span.Right && span.Left < it->Right) {
        span.Left = std::min(span.Left, it->Left);
        span.Right = std::max(span.Right, it->Right);
        it = groups.erase(it);
      } else {
        ++it;
      }
    }
    groups.push_back(span);
  }
  if (groups.size() < 2) return false;
  const auto rightmost =
      std::max_element(groups.begin(), groups.end(), [](const TSpan& a, const TSpan& b) { return a.Left < b.Left; });
  left = static_cast<int32_t>(rightmost->Left);
  int64_t end = INT64_MIN;
  for (auto it = groups.begin(); it != groups.end(); ++it)
    if (it != rightmost) end = std::max(end, it->Right - width);
  right = static_cast<int32_t>(end);
  return true;
}

int ClientWalkDepth(bool chromiumWindow, const std::string& host, uint32_t major, uint32_t minor) {
  if (!chromiumWindow) return 4;
  if (host == "slack.exe" && major >= 4) return minor < 20 ? 9 : 10;
  if ((host == "chrome.exe" || host == "msedge.exe") && major > 74) return 7;
  if (host == "vivaldi.exe" && major > 2) return 14;
  if (host == "opera.exe" && major > 89) return 9;
  return 0;
}

uint32_t NextAccessibilityCheckInterval(uint32_t durationMs, bool officeProcess) {
  const uint64_t next = uint64_t{durationMs} * 10;
  const uint64_t floor = officeProcess ? 1000 : 500;
  return static_cast<uint32_t>(std::clamp<uint64_t>(next, floor, 5000));
}

}  // namespace hook

namespace hook {

namespace {

bool IsEmpty(const TBandRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

bool Intersect(const TBandRect& a, const TBandRect& b, TBandRect& out) {
  out = TBandRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
  return !IsEmpty(out);
}

int32_t MapCoordinate(int32_t v, int32_t from0, int32_t from1, int32_t to0, int32_t to1) {
  if (from1 == from0) return v;
  return static_cast<int32_t>(to0 + (int64_t{v} - from0) * (int64_t{to1} - to0) / (int64_t{from1} - from0));
}

bool IsCollectedRole(int32_t role) {
  using namespace acc_role;
  return role == kMenuItem || role == kPageTab || role == kPushButton || role == kDropDownButton ||
         role == kMenuButton || role == kDropDownGridButton;
}

// Mirrors the rectangles from index first on inside the visible window rectangle.
void Mirror(std::vector<TBandRect>& rects, size_t first, const TBandRect& visible) {
  for (size_t i = first; i < rects.size(); ++i) {
    TBandRect& r = rects[i];
    const int32_t left = visible.Left + visible.Right - r.Right;
    const int32_t right = visible.Left + visible.Right - r.Left;
    r.Left = left;
    r.Right = right;
  }
}

int MulDivInt(int value, int numerator, int denominator) {
  return denominator ? static_cast<int>((int64_t{value} * numerator + denominator / 2) / denominator) : value;
}

}  // namespace

bool TAccElementRef::Location(TBandRect& rect) const {
  if (!Node) return false;
  int32_t left = 0, top = 0, width = 0, height = 0;
  if (!Node->GetLocation(Child, left, top, width, height)) return false;
  rect = TBandRect{left, top, left + width, top + height};
  return true;
}

void ControlEnumProc(TControlEnumProcParams& p, const std::wstring& name, int32_t role, int32_t parentRole,
                     const TBandRect& elementRect, const TAccElementRef& element, int remainingDepth) {
  using namespace acc_role;
  TBandRect rect = elementRect;
  if (parentRole == -1 && p.ChromeWindow) {
    p.ChromeMSAAClientRc = rect;
    const int dw = (p.ChromeMSAAClientRc.Right - p.ChromeMSAAClientRc.Left) -
                   (p.ChromeRealClientRc.Right - p.ChromeRealClientRc.Left);
    const int dh = (p.ChromeMSAAClientRc.Bottom - p.ChromeMSAAClientRc.Top) -
                   (p.ChromeRealClientRc.Bottom - p.ChromeRealClientRc.Top);
    p.ChromeScalingRequired = std::abs(dw) > 4 || std::abs(dh) > 4;
  }
  if (!IsCollectedRole(role)) {
    if (p.LocateOfficeTitleBarControl && role == kTitleBar) Intersect(rect, p.ClipRc, p.OfficeTitleBarControlRect);
    return;
  }
  if (p.SkipUnnamedButtons && role == kPushButton && name.empty()) return;
  if (role == kMenuItem && parentRole == kPopupMenu) return;
  if (p.ChromeScalingRequired) {
    const TBandRect& s = p.ChromeMSAAClientRc;
    const TBandRect& t = p.ChromeRealClientRc;
    rect = TBandRect{MapCoordinate(rect.Left, s.Left, s.Right, t.Left, t.Right),
                     MapCoordinate(rect.Top, s.Top, s.Bottom, t.Top, t.Bottom),
                     MapCoordinate(rect.Right, s.Left, s.Right, t.Left, t.Right),
                     MapCoordinate(rect.Bottom, s.Top, s.Bottom, t.Top, t.Bottom)};
  }
  bool newTab = false;
  if (p.ChromeWindow && role == kPushButton) {
    if (p.HostExeName == "vivaldi.exe")
      newTab = parentRole == kGrouping && remainingDepth == 0;
    else if (p.HostExeName == "opera.exe")
      newTab = name == L"New tab";
    else
      newTab = parentRole == kPageTabList;
    if (newTab) p.ChromeNewTabButtonRect = rect;
  }
  TBandRect clipped;
  if (!Intersect(rect, p.ClipRc, clipped)) return;
  p.Rects.push_back(clipped);
  TBandRect& added = p.Rects.back();
  if (p.HostExeName == "slack.exe" && p.MaxSearchDepth - remainingDepth >= 7) {
    if (role == kPushButton && name == L"Help") {
      added.Left = p.ClipRc.Left;
      p.LeftBoundary = element;
    } else if (role == kMenuButton && name.rfind(L"User menu:", 0) == 0) {
      added.Right = p.ClipRc.Right;
      p.RightBoundary = element;
    }
  }
  if (role == kPushButton) p.LeftmostButtonCoord = std::min(p.LeftmostButtonCoord, added.Left);
  if (newTab) p.ChromeNewTabButtonIndex = static_cast<int>(p.Rects.size()) - 1;
}

namespace {

size_t Walk(ITitleBarAccessibility& accessibility, uintptr_t wnd, int rootIndex, const TAccWalkOptions& options,
            TControlEnumProcParams& params) {
  const size_t before = params.Rects.size();
  const std::shared_ptr<IAccNode> root = accessibility.Root(wnd, rootIndex);
  if (!root) return 0;
  WalkAccessibleNodesHeld(root, wnd, options,
                          [&](const std::wstring& name, int32_t role, int32_t parentRole, const TAccRect& r,
                              const std::shared_ptr<IAccNode>& node, const TAccChild& child, int depth) {
                            ControlEnumProc(params, name, role, parentRole, TBandRect{r.Left, r.Top, r.Right, r.Bottom},
                                            TAccElementRef{node, child}, depth);
                          });
  return params.Rects.size() - before;
}

}  // namespace

TTitleBarCheckResult MeasureTitleBar(const TTitleBarCheckFacts& f, ITitleBarAccessibility& accessibility,
                                     TTitleBarMeasureState& state) {
  TTitleBarCheckResult result;
  const TTitleBarMeasureState previous = state;
  const bool mirror = f.Rtl && f.Vista;
  const TBandRect& clip = f.ClipRc;
  TControlEnumProcParams p;
  p.ClipRc = clip;
  p.ChromeWindow = f.Chromium;
  p.ChromeRealClientRc = f.VisibleRect;
  p.HostExeName = f.HostExeName;
  bool clientAdded = false;
  try {
    // The window's own buttons at the right end.
    size_t first = p.Rects.size();
    if (f.Windows10 && f.Build >= 17763 && f.NetUI) {
      TBandRect r{f.WindowRight - f.StandardSystemButtonsWidth, clip.Top, clip.Right, clip.Bottom};
      if (f.Office) r.Right -= MulDivInt(6, f.NonClientDpi, 96);
      p.Rects.push_back(r);
    } else {
      TAccWalkOptions options;
      if (Walk(accessibility, f.Window, 2, options, p) == 0)
        p.Rects.push_back(f.Rtl ? TBandRect{clip.Left, clip.Top, clip.Left + 1, clip.Bottom}
                                : TBandRect{clip.Right - 1, clip.Top, clip.Right, clip.Bottom});
      if (mirror) Mirror(p.Rects, first, f.VisibleRect);
    }
    // The system menu at the left end, unless it is open now.
    if (!f.SystemMenuShown) {
      first = p.Rects.size();
      TAccWalkOptions options;
      if (Walk(accessibility, f.Window, 1, options, p) == 0)
        p.Rects.push_back(f.Rtl ? TBandRect{clip.Right - 1, clip.Top, clip.Right, clip.Bottom}
                                : TBandRect{clip.Left, clip.Top, clip.Left + 1, clip.Bottom});
      if (mirror) Mirror(p.Rects, first, f.VisibleRect);
    }
    const size_t afterSystemMenu = p.Rects.size();
    // The client area: a chat program's cached boundaries, or a walk.
    if (state.CachedLeftBoundary && state.CachedRightBoundary) {
      TBandRect left, right;
      if (state.CachedLeftBoundary.Location(left)) {
        left.Left = clip.Left;
        if (Intersect(left, clip, left)) p.Rects.push_back(left);
      }
      if (state.CachedRightBoundary.Location(right)) {
        right.Right = clip.Right;
        if (Intersect(right, clip, right)) p.Rects.push_back(right);
      }
    } else {
      p.MaxSearchDepth = ClientWalkDepth(f.Chromium, f.HostExeName, f.HostMajor, f.HostMinor);
      TAccWalkOptions options;
      options.Depth = p.MaxSearchDepth;
      options.ReportRoot = f.Chromium;
      options.StopAtDocuments = f.Chromium;
      options.IncludeOffscreen =
          f.Mozilla || (f.Chromium && f.HostExeName != "slack.exe" && f.HostExeName != "vivaldi.exe");
      std::shared_ptr<void> screenReader;
      if (f.HostExeName == "slack.exe") screenReader = accessibility.ScreenReaderScope();
      Walk(accessibility, f.Window, 0, options, p);
      screenReader.reset();
      if (p.LeftBoundary) state.CachedLeftBoundary = p.LeftBoundary;
      if (p.RightBoundary) state.CachedRightBoundary = p.RightBoundary;
    }
    clientAdded = p.Rects.size() > afterSystemMenu;
    state.ChildrenEnumeratedInMozilla = f.Mozilla && clientAdded;
    // The ribbon of an Office window.
    if (f.NetUI && f.RibbonWindow) {
      p.SkipUnnamedButtons = true;
      p.LocateOfficeTitleBarControl = f.Office;
      p.MaxSearchDepth = 3;
      TAccWalkOptions options;
      options.Depth = 3;
      Walk(accessibility, f.RibbonWindow, 0, options, p);
      if (p.LocateOfficeTitleBarControl) {
        if (f.HostMajor > 15 && IsEmpty(p.OfficeTitleBarControlRect)) p.OfficeTitleBarControlRect = clip;
        const TBandRect& bar = p.OfficeTitleBarControlRect;
        if (!IsEmpty(bar)) {
          const auto widest = std::max_element(p.Rects.begin(), p.Rects.end(),
                                               [](const TBandRect& a, const TBandRect& b) { return a.Right < b.Right; });
          if (widest != p.Rects.end()) {
            TBandRect copy = *widest;
            copy.Left = bar.Right;
            p.Rects.push_back(copy);
          }
          if (f.ShouldPickColor) {
            result.PickPointSet = true;
            result.PickX = bar.Right - 1;
            result.PickY = bar.Top + 1;
            result.PickColor = true;
          }
        }
      }
    }
    if (mirror) Mirror(p.Rects, afterSystemMenu, f.VisibleRect);
    if (f.Chromium) {
      if (IsEmpty(p.ChromeNewTabButtonRect)) {
        if (!clientAdded) p.Rects.clear();
      } else if (p.ChromeNewTabButtonIndex < 0) {
        // Outside the band it was not collected; a second copy of a collected one would keep the
        // tabs joined to the window's buttons after the shortening below.
        p.Rects.push_back(p.ChromeNewTabButtonRect);
        p.ChromeNewTabButtonIndex = static_cast<int>(p.Rects.size()) - 1;
      }
    }
  } catch (...) {
    // A failing element or provider: what was collected so far is evaluated.
  }

  // Evaluation.
  if (p.Rects.empty()) {
    state.Valid = false;
  } else {
    int32_t left = clip.Left, right = clip.Left;
    const int w = f.ToggleWidth - (f.Chromium ? 2 : 0) + f.StandardButtonWidth * f.ButtonsShift;
    if (!SplitButtonGroups(p.Rects, w, right, left) && f.Chromium && p.ChromeNewTabButtonIndex >= 0 &&
        p.ChromeNewTabButtonIndex < static_cast<int>(p.Rects.size()) && f.ButtonsShift == 0) {
      p.Rects[static_cast<size_t>(p.ChromeNewTabButtonIndex)].Right -= w + (f.WindowDpi > 96 ? 2 : 0);
      if (SplitButtonGroups(p.Rects, w, right, left)) {
        const int move = f.Windows10 ? w : w / 2;
        left += move;
        right += move;
      }
    }
    int32_t maxRight = INT32_MIN;
    for (const TBandRect& r : p.Rects) maxRight = std::max(maxRight, r.Right);
    if (left > clip.Left) {
      state.Valid = true;
      state.SystemButtonsWidth = maxRight - left;
      state.TitleBarControlsWidth = right - clip.Left;
    } else {
      state.Valid = false;
    }
    if (f.ShouldPickColor && (f.Mozilla || f.Chromium)) {
      const TBandRect band{right, clip.Top + f.CyFrame, left - 1, clip.Top + f.ToggleHeight};
      TBandRect freeBand;
      if (Intersect(band, f.WorkArea, freeBand)) {
        result.PickPointSet = true;
        result.PickX = freeBand.Left - 1;
        result.PickY = freeBand.Top;
        result.PickColor = !f.ToggleBusy;
      }
    }
  }
  result.Changed = state.Valid != previous.Valid || state.SystemButtonsWidth != previous.SystemButtonsWidth ||
                   state.TitleBarControlsWidth != previous.TitleBarControlsWidth;
  result.Rects = std::move(p.Rects);
  return result;
}

}  // namespace hook
