// Where the title bar, the sizing frame and the system caption buttons of a window are, as pure
// functions of its styles, its rectangle and the (already DPI-scaled) system metrics, and the
// colour arithmetic of title-bar schemes.
#pragma once

#include <cstdint>
#include <string_view>

namespace hook {

struct TGeoRect {
  int Left, Top, Right, Bottom;
};
struct TGeoPoint {
  int X, Y;
};
// Right and bottom are exclusive.
bool PointInGeoRect(const TGeoRect& r, TGeoPoint p);

// MulDiv-style scaling of a system metric to a window's DPI (unchanged when the DPIs agree).
int ScaleToDpi(int value, int windowDpi, int systemDpi);

enum : int {
  kHtNowhere = 0, kHtClient = 1, kHtCaption = 2, kHtSysMenu = 3, kHtMinButton = 8, kHtMaxButton = 9, kHtLeft = 10,
  kHtRight = 11, kHtTop = 12, kHtTopLeft = 13, kHtTopRight = 14, kHtBottom = 15, kHtBottomLeft = 16,
  kHtBottomRight = 17, kHtClose = 20, kHtHelp = 21
};

// The sizing-frame zone of a point (cx, cy: the scaled frame thickness).
int FrameHitTest(const TGeoRect& window, TGeoPoint p, int cx, int cy, bool appFrame, bool rightToLeft);

// 0, 1 (close), 2 (close, help) or 3 (close, maximize, minimize).
int SystemCaptionButtonCount(uint32_t style, uint32_t exStyle, std::string_view className);
bool IsChromiumWindowClass(std::string_view className);

struct TCaptionGeometry {
  int FrameX, FrameY;             // scaled frame thickness
  int ButtonWidth, ButtonHeight;  // scaled caption-button size
  int CaptionHeightWhole;         // scaled caption height in mode 2 (caption and both frames)
  int ButtonCount;
  bool RightToLeft, AppFrame;
};
int CaptionButtonHitTest(const TGeoRect& window, TGeoPoint p, const TCaptionGeometry& g);

// The caption strip: below the top frame, above the scaled mode-1 caption height, inside the
// side frames.
bool PointInCaptionStrip(const TGeoRect& window, TGeoPoint p, int captionHeightMode1, int frameX, int frameY);

// Button flags of a mouse message (1 left, 2 right, 16 middle; others keep flags) and whether
// it is a double click.
void MouseMessageToButtonFlags(uint32_t message, uint32_t& flags, bool& isDoubleClick);
uint32_t ClientMouseMessageToNc(uint32_t message);

uint32_t BlendColors(uint32_t color1, uint32_t color2, float factor);
uint32_t BlendColorsByAlpha(uint32_t color1, uint32_t color2);
uint32_t ArgbToAbgr(uint32_t color);

}  // namespace hook
