// The geometry of the extra title-bar buttons, free of any window: the frame kind, the corner at
// which the buttons begin, the room the window's own title-bar buttons take, the placement of the
// buttons from right to left with the ones that do not fit moved to the toggle window, and the
// programs whose windows get buttons without a caption. The trigger feeds it what it reads from
// the window and the system; tests feed it tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hook {

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// Style bits as the system defines them (kept here so that this unit needs no system header).
namespace style_bits {
constexpr uint32_t kBorder = 0x00800000, kDlgFrame = 0x00400000, kCaption = kBorder | kDlgFrame;
constexpr uint32_t kThickFrame = 0x00040000, kSysMenu = 0x00080000;
constexpr uint32_t kExToolWindow = 0x00000080, kExDlgModalFrame = 0x00000001, kExAppWindow = 0x00040000;
}  // namespace style_bits

TFormBorderStyle BorderStyleOf(uint32_t style, uint32_t exStyle, std::string_view className);
inline bool IsToolWindowFrame(TFormBorderStyle style) {
  return style == TFormBorderStyle::bsToolWindow || style == TFormBorderStyle::bsSizeToolWin;
}

struct TPointI {
  int X = 0, Y = 0;
  bool operator==(const TPointI&) const = default;
};

// What the offset of the buttons' corner depends on.
struct TOffsetFacts {
  TFormBorderStyle Border = TFormBorderStyle::bsSizeable;
  int PaddedBorder = 0;  // NONCLIENTMETRICS.iPaddedBorderWidth
  int CxFrame = 0, CyFrame = 0, CxDlgFrame = 0, CyDlgFrame = 0, CyEdge = 0;
  bool Maximized = false, Composition = false, Windows10 = false;
  bool MozillaQuantumInWin10 = false;
  bool ChromiumWindow = false;
  // A Mozilla window or an Office ribbon window of version 15 or later, with a visual style.
  bool ThemedMozillaOrOffice = false;
  // Distance of a mail program's own caption bar below the window top (0 when none).
  int LiveMailCaptionTop = 0;
  bool HasLiveMailCaption = false;
  // Set while a floating window covers the buttons' block: W - block width.
  int FloatingShift = 0;
};
// Distance (x from the right edge, y from the top) of the corner where the buttons begin.
TPointI CalcButtonsOffset(const TOffsetFacts& facts);

// The width kept free for the window's own buttons (count from the system, standard width).
int SystemButtonsWidth(int count, int standardWidth, bool composition, bool toolWindowFrame);

struct TLayoutButton {
  bool Visible = true;
  int Width = 0;
  bool IsSeparator = false;
  // results
  int Left = -32767, Top = 0, Corner = 0;
  bool IsSqueezed = false;
};

struct TLayoutToggle {
  bool Exists = false;
  int Width = 0;
  // results
  int Left = -32767, Top = 0, Corner = 3;
  bool Visible = false;
};

struct TLayoutFacts {
  int WindowWidth = 0;
  TPointI Offset;  // CalcButtonsOffset(ignoring the floating window), scaled to the window's DPI
  bool Themed = false, Composition = false, ToolWindowFrame = false;
  int StandardWidth = 0;
  int SystemButtonsWidth = 0;
  int ButtonsShift = 0;
  bool ToggleButtonEnabled = false;
  int TitleBarControlsWidth = 0;  // measured controls in the title bar, when known
  // Vertical shift enabled, about the window top, and the window maximized.
  bool ShiftFromWindowTop = false;
  TPointI FloatingDrawShift;
  bool ToggleWindowExists = false;
};

struct TLayoutResult {
  bool SomeSqueezed = false;
  bool CreateToggleWindow = false;   // post the toggle window's creation
  bool DestroyToggleWindow = false;  // post its destruction
  int ButtonsBlockWidth = 0;
  int SqueezedButtonsBlockWidth = 0;
};

// Places the buttons (the first is the rightmost) and the toggle button.
TLayoutResult LayoutButtonRow(const TLayoutFacts& facts, std::vector<TLayoutButton>& buttons, TLayoutToggle& toggle);

// One 10 ms step of the toggle window's slide: opening grows the width (and the distance X of its
// left edge from the window's right edge) by 50 up to the maximum, closing shrinks both by 50.
struct TToggleSlide {
  int Width = 0, X = 0;
  bool Finished = false;  // the animation stops after this step
  bool Hidden = false;    // closed: the popup is hidden with an empty rectangle
};
constexpr int kToggleSlideStep = 50;
TToggleSlide NextToggleSlide(bool opening, int width, int x, int maxWidth);

// The programs whose windows without a caption still get buttons.
struct THostWindowFacts {
  std::string HostPath;  // full path of the program file (any case)
  std::string ClassName;
  uint32_t Style = 0, ExStyle = 0;
  bool ForceCaptionButtons = false, ForceSystemMenu = false;
  bool IsExplorerWindow = false, HasOwner = false, IsApplicationFrameWindow = false;
  bool GomVideoCoversWindow = false;  // a "GomVideo" child as large as the window
};
bool AcceptsWindowWithoutCaption(const THostWindowFacts& facts);
bool IsProperCaptionButtonWindow(const THostWindowFacts& facts);
// While true no button is painted or reacts to the mouse.
bool IsFullscreenCaptionWindow(const THostWindowFacts& facts);

// The floating window of composited frames: a layered popup over the right end of the title bar
// (the left end of a right-to-left window), with a margin around the buttons drawn into it.
struct TRectI {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRectI&) const = default;
};
struct TFloatingFacts {
  TRectI Window;        // the window rectangle on the screen
  int BlockWidth = 0;   // buttons and the window's own title-bar controls
  int Height = 0;       // caption height plus twice the margin
  TPointI Shift;        // frame-dependent correction, not applied to a maximized window
  TPointI DrawShift;    // the margin: the popup starts this far left of and above the block
  bool Maximized = false, RightToLeft = false;
};
// The popup's rectangle on the screen.
TRectI FloatingWindowRect(const TFloatingFacts& facts);
// Its clipping region in popup coordinates: never beyond the window's left or right edge.
TRectI FloatingWindowRegion(const TRectI& popup, const TRectI& window, int height);
// The delay (ms) before the popup is made: programs that lay out their frame late wait longer.
int FloatingWindowCreateDelay(const std::string& hostPath, std::string_view className);

// A normal-frame button's height on a composited Windows 10 frame, from the caption-button height:
// the buttons of windows that draw their own title bar, of windows without a sizing frame and of
// maximized windows are lower; windows whose colours are picked from their pixels taller.
struct TButtonHeightFacts {
  bool Maximized = false;
  bool StoreAppFrame = false;
  bool ChromiumType = false;
  bool ThickFrame = true;
  bool PickColor = false;
  bool MozillaQuantum = false;
  std::string HostExe = {};  // lower case
  int Edge = 2;         // SM_CYEDGE
};
int Windows10ButtonHeight(int height, const TButtonHeightFacts& facts);

}  // namespace hook
