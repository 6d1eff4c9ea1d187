#include "hook/support/HitTestGeometry.h"

#include <cmath>
#include <cstdint>

namespace hook {

bool PointInGeoRect(const TGeoRect& r, TGeoPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

int ScaleToDpi(int value, int windowDpi, int systemDpi) {
  if (windowDpi == systemDpi || systemDpi == 0) return value;
  // Rounded like MulDiv: half away from zero.
  const int64_t product = static_cast<int64_t>(value) * windowDpi;
  const int64_t half = (systemDpi > 0 ? systemDpi : -systemDpi) / 2;
  return static_cast<int>((product >= 0 ? product + half : product - half) / systemDpi);
}

int FrameHitTest(const TGeoRect& r, TGeoPoint p, int cx, int cy, bool appFrame, bool rightToLeft) {
  TGeoRect inner{r.Left + cx, r.Top + cy, r.Right - cx, r.Bottom - cy};
  int band = cy;
  if (appFrame) {
    inner.Top += cy;
    band = 2 * cy;
  }
  if (PointInGeoRect(inner, p)) return kHtClient;
  const struct {
    TGeoRect Zone;
    int Code;
  } zones[] = {
      {{r.Left, r.Top, r.Left + cx, r.Top + cy}, kHtTopLeft},
      {{r.Right - cx, r.Top, r.Right, r.Top + cy}, kHtTopRight},
      {{r.Left, r.Bottom - cy, r.Left + cx, r.Bottom}, kHtBottomLeft},
      {{r.Right - cx, r.Bottom - cy, r.Right, r.Bottom}, kHtBottomRight},
      {{r.Left, r.Top + cy, r.Left + cx, r.Bottom - cy}, kHtLeft},
      {{r.Left + cx, r.Top, r.Right - cx, r.Top + band}, kHtTop},
      {{r.Right - cx, r.Top + cy, r.Right, r.Bottom - cy}, kHtRight},
      {{r.Left + cx, r.Bottom - cy, r.Right - cx, r.Bottom}, kHtBottom},
  };
  int code = kHtNowhere;
  for (const auto& zone : zones)
    if (PointInGeoRect(zone.Zone, p)) {
      code = zone.Code;
      break;
    }
  if (rightToLeft) {
    switch (code) {
      case kHtLeft: return kHtRight;
      case kHtRight: return kHtLeft;
      case kHtTopLeft: return kHtTopRight;
      case kHtTopRight: return kHtTopLeft;
      case kHtBottomLeft: return kHtBottomRight;
      case kHtBottomRight: return kHtBottomLeft;
      default: break;
    }
  }
  return code;
}

bool IsChromiumWindowClass(std::string_view className) {
  return className.find("Chrome_WidgetWin_") != std::string_view::npos ||
         className.find("YandexBrowser_WidgetWin_") != std::string_view::npos;
}

int SystemCaptionButtonCount(uint32_t style, uint32_t exStyle, std::string_view className) {
  constexpr uint32_t kSysMenu = 0x00080000, kMinimizeBox = 0x00020000, kMaximizeBox = 0x00010000;
  constexpr uint32_t kToolWindow = 0x00000080, kContextHelp = 0x00000400;
  int count = 0;
  if ((style & kSysMenu) != 0 || className == "NUIDialog" || IsChromiumWindowClass(className)) count = 1;
  if ((exStyle & kToolWindow) != 0 && className != "EXCEL7") return count;
  if (count == 1) {
    if ((style & (kMinimizeBox | kMaximizeBox)) != 0) return 3;
    if ((exStyle & kContextHelp) != 0) return 2;
  }
  return count;
}

int CaptionButtonHitTest(const TGeoRect& r, TGeoPoint p, const TCaptionGeometry& g) {
  const int cx = g.FrameX, cy = g.FrameY, bw = g.ButtonWidth, bh = g.ButtonHeight;
  if (g.ButtonCount == 0) {
    const TGeoRect strip{r.Left + cx, r.Top + cy, r.Right - cx, r.Top + g.CaptionHeightWhole - cy};
    return PointInGeoRect(strip, p) ? kHtCaption : kHtNowhere;
  }
  TGeoRect button{};
  if (g.RightToLeft) {
    button.Left = r.Left + cx;
    button.Right = button.Left + bw;
  } else {
    button.Right = r.Right - cx;
    button.Left = button.Right - bw;
  }
  button.Top = r.Top + cy + (g.AppFrame ? cy : 0);
  button.Bottom = button.Top + bh - (g.AppFrame ? cy : 0);
  if (PointInGeoRect(button, p)) return kHtClose;
  const int dx = g.RightToLeft ? bw : -bw;
  auto shift = [&] {
    button.Left += dx;
    button.Right += dx;
  };
  if (g.ButtonCount == 2) {
    shift();
    if (PointInGeoRect(button, p)) return kHtHelp;
  } else if (g.ButtonCount == 3) {
    shift();
    if (PointInGeoRect(button, p)) return kHtMaxButton;
    shift();
    if (PointInGeoRect(button, p)) return kHtMinButton;
  }
  TGeoRect menu{0, button.Top, 0, button.Bottom};
  if (g.RightToLeft) {
    menu.Right = r.Right - cx;
    menu.Left = menu.Right - bw;
  } else {
    menu.Left = r.Left + cx;
    menu.Right = menu.Left + bw;
  }
  if (PointInGeoRect(menu, p)) return kHtSysMenu;
  shift();
  TGeoRect strip = button;
  if (g.RightToLeft) {
    strip.Right = menu.Left;
  } else {
    strip.Left = menu.Right;
  }
  // The strip runs from the last button's far side to the system menu, whichever way round.
  if (strip.Left > strip.Right) {
    const int t = strip.Left;
    strip.Left = strip.Right;
    strip.Right = t;
  }
  return PointInGeoRect(strip, p) ? kHtCaption : kHtNowhere;
}

bool PointInCaptionStrip(const TGeoRect& r, TGeoPoint p, int captionHeightMode1, int frameX, int frameY) {
  const TGeoRect strip{r.Left + frameX, r.Top + frameY, r.Right - frameX, r.Top + captionHeightMode1};
  return PointInGeoRect(strip, p);
}

void MouseMessageToButtonFlags(uint32_t message, uint32_t& flags, bool& isDoubleClick) {
  isDoubleClick = message == 0xA3 || message == 0xA6 || message == 0xA9 || message == 0x203 || message == 0x206 ||
                  message == 0x209;
  if ((message >= 161 && message <= 163) || (message >= 513 && message <= 515)) flags = 1;
  else if ((message >= 164 && message <= 166) || (message >= 516 && message <= 518)) flags = 2;
  else if ((message >= 167 && message <= 169) || (message >= 519 && message <= 521)) flags = 16;
}

uint32_t ClientMouseMessageToNc(uint32_t message) {
  return message - 352;
}

uint32_t BlendColors(uint32_t color1, uint32_t color2, float factor) {
  uint32_t result = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double a = (color1 >> shift) & 0xFF, b = (color2 >> shift) & 0xFF;
    const double mixed = a * (1.0 - factor) + b * factor;
    const long byte = std::lround(mixed);
    result |= static_cast<uint32_t>(byte < 0 ? 0 : byte > 255 ? 255 : byte) << shift;
  }
  return result;
}

uint32_t BlendColorsByAlpha(uint32_t color1, uint32_t color2) {
  return BlendColors(color1, color2, static_cast<float>((color2 >> 24) & 0xFF) / 255.0f);
}

uint32_t ArgbToAbgr(uint32_t color) {
  return (color & 0xFF00FF00u) | ((color & 0xFF) << 16) | ((color >> 16) & 0xFF);
}

}  // namespace hook
