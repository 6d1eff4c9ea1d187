// The arithmetic and the class decisions of the drag, scroll and quick-settings plugins, kept
// apart from the window work so that they also build natively: the resize corner, the settings
// texts, the choice among scroll bars, the thumb and line steps of drag-to-scroll, and the
// class lists of windows that scroll or click in their own way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hook {

struct TMousePoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TMousePoint&) const = default;
};
struct TMouseRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TMouseRect&) const = default;
};

// A point in a message's lParam: (y shl 16) or (x and 0xFFFF).
intptr_t PackMousePoint(TMousePoint point);

// ---- drag plugin

// The corner a right press resizes from: the quadrant of the point around the rectangle's
// centre (a point on the centre column or row counts as right or bottom).
struct TResizeCorner {
  int HitTest = 0;   // HTTOPLEFT 13, HTTOPRIGHT 14, HTBOTTOMLEFT 16, HTBOTTOMRIGHT 17
  int CursorId = 0;  // IDC_SIZENWSE 32642 or IDC_SIZENESW 32643
  TMousePoint Corner;  // that corner of the rectangle
};
TResizeCorner ResizeCornerOf(const TMouseRect& rect, TMousePoint point);

// The center's "DragWindow" answer: a Boolean field, then optionally the modifier text. A block
// without the Boolean turns dragging off; a missing text keeps the old modifiers; a text without
// any modifier turns it off. Returns the new state.
struct TDragWindowSettings {
  bool Enabled = false;
  uint32_t Modifiers = 0;  // key-info packing: modifier set in bits 16-23
  bool operator==(const TDragWindowSettings&) const = default;
};
TDragWindowSettings ReadDragWindowSettings(std::string_view block, uint32_t previousModifiers);

// A relayed drag request: the window (its low 32 bits, widened with sign extension), a kind of 1
// (move), 2 (resize start) or 3 (resize end) and the point the press or release was made at;
// false for a block that does not read or any other kind. The point goes with the request because
// the pointer may have moved on by the time the window's process reads it (and under Wine a late
// read may return where the display last saw it). A block without a point (an older library's)
// reads with hasPoint false.
bool ReadDragRequest(std::string_view block, intptr_t& window, int32_t& kind);
bool ReadDragRequest(std::string_view block, intptr_t& window, int32_t& kind, TMousePoint& point, bool& hasPoint);
std::string PackDragRequest(intptr_t window, int32_t kind);
std::string PackDragRequest(intptr_t window, int32_t kind, TMousePoint point);
// The non-client message a relayed kind stands for (0 for none).
unsigned DragRequestMessage(int32_t kind);

// ---- scroll plugin: classes

// 0 none, 1 a word processor or audio editor with its own line messages, 2 a file manager that
// takes line messages only.
int GetSpecialScrollClass(std::string_view className);
// The window under the wheel is part of the taskbar or the desktop (its class, its parent's
// and its grandparent's; empty names for windows that do not exist).
bool IsTaskbarOrDesktopClasses(std::string_view cls, std::string_view parentCls, std::string_view grandparentCls);
bool IsClickTargetClass(std::string_view wndClass, std::string_view parentClass);
bool IsScrollBarLikeClass(std::string_view wndClass, std::string_view parentClass);
bool IsRibbonClass(std::string_view wndClass, std::string_view parentClass);
bool IsListOrTreeClick(bool win7OrLater, std::string_view wndClass, std::string_view parentClass,
                       std::string_view rootClass);
bool NeedsCaptureClass(std::string_view wndClass);

// What the press learns from the scrolled window's class.
struct TScrollClassTraits {
  bool IsWordOrExcelOrPhotoshop = false;
  bool NeedToSendBothDownAndUp = false;
  bool ScrollTypeIsClient = false;
};
TScrollClassTraits ScrollClassTraits(std::string_view wndClass, bool applicationOwned);

// The answer of a re-sent click: 0 lets the release go on to the window.
bool SwallowResentClick(bool win7OrLater, std::string_view wndClass, bool needToSendBothDownAndUp);

// ---- scroll plugin: bars and thumb

// SCROLLBARINFO as far as the plugin reads it (screen coordinates; thumb offsets relative to
// the bar rectangle; the first state entry).
struct TBarInfo {
  TMouseRect Bar;
  int32_t ThumbTop = 0, ThumbBottom = 0;
  uint32_t State = 0;
  bool Invisible() const { return State == 0x8000; }
};

// The choice among scroll-bar controls found under one parent, each list in the order found:
// -1 no bar (empty list), -2 keep the previous bar (more than two), else the index taken.
int ChooseVerticalBar(const std::vector<TMouseRect>& bars, TMousePoint start);
int ChooseHorizontalBar(const std::vector<TMouseRect>& bars, TMousePoint start);

enum TScrollAxis { saVertical = 0, saHorizontal = 1 };
// The press point's square: a move counts only when it leaves ±4 pixels.
bool LeavesStartSquare(TMousePoint start, TMousePoint point);
// The axis of the first move past the square: vertical when |dy| >= |dx|.
TScrollAxis ChooseScrollAxis(TMousePoint last, TMousePoint point);
// The thumb centre of a bar on an axis.
TMousePoint ThumbCentre(const TBarInfo& bar, TScrollAxis axis);

// The state DragThumb works on.
struct TThumbDrag {
  TScrollAxis Axis = saVertical;
  bool Office = false;          // a word processor, spreadsheet or image view: bounds from the bar window
  TMouseRect OfficeBarWindow;   // that bar window's rectangle
  int32_t ArrowSize = 0;        // SM_CYVSCROLL (vertical) or SM_CYHSCROLL (horizontal)
  TBarInfo Bar;                 // the bar on the axis
  TMousePoint ClientOrigin;     // the scrolled window's client origin on the screen
  bool Inverse = false;
  TMousePoint MouseStart;
  int32_t StartScroll = 0;
};
struct TThumbStep {
  TMousePoint Active;  // thumb point driven, screen
  TMousePoint Client;  // the same in client coordinates, for WM_MOUSEMOVE
};
// One pointer move: where the thumb goes; moves the start (MouseStart, StartScroll) when the
// thumb meets either end of its track, so that turning back moves it at once.
TThumbStep DragThumbStep(TThumbDrag& drag, TMousePoint point);

// The thumb point in a word processor's bar from its scroll range; a range whose nMax is 0 or
// less puts the thumb at the start of the track.
int32_t OfficeThumbPosition(const TMouseRect& barWindow, TScrollAxis axis, int32_t arrow, int32_t nPos, int32_t nMax);

// Pixels of pointer movement per line step: the wheel's lines × 10 div 3.
int32_t DragScrollLines(uint32_t wheelScrollLines);

// One line-mode step.
struct TLineStep {
  enum TKind { lsNone, lsWheel, lsVScroll, lsHScroll } Kind = lsNone;
  uintptr_t WParam = 0;
};
struct TLineScroll {
  TScrollAxis Axis = saVertical;
  bool Inverse = false;
  bool ExplorerServer = false;  // "Internet Explorer_Server" on Windows 7 or later
  int32_t ScrollLines = 0;
  TMousePoint MouseStart;
  TMousePoint MousePosition;
  int32_t Step = 0;
};
// With ScrollLines 0 nothing is stepped (the window has no line size to step by).
TLineStep LineScrollStep(TLineScroll& state, TMousePoint point);

}  // namespace hook
