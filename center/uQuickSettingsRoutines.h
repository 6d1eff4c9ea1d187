// The quick-settings feature's decisions without windows: whether a request is taken, which
// windows get no dialog, the stretch buttons' edge memory, fitting a resized window into an area,
// and the processor boxes of the affinity dialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "support/uRectangleRoutines.h"

enum : int32_t {
  kQuickSettingsRequestCode = 31,  // a window rule's action or the center's own hot key
  kQuickSettingsHotSpotCode = 37,  // a click on the hot spot seen by a mouse hook
};
// Answers of a quick-settings request.
enum : int {
  kQuickSettingsBusy = 1,
  kQuickSettingsAccepted = 2,  // deferred: the dialog opens on a delivery thread
  kQuickSettingsMalformed = 3,
  kQuickSettingsRefused = 4,
};

// The answer to a request; an accepted one takes the pending count from 0 to 1 (the only way in),
// which the deferred work, or the loss of it, gives back.
int QuickSettingsAnswer(bool active, int32_t code, bool hookWanted, bool hasWindow, std::atomic<int>& pending);

// Taskbars, the desktop and side bars get no dialog (exact class names).
bool IsQuickSettingsExcludedClass(const std::string& className);

// The stretch buttons: kind 9 all edges, 10 left, 11 right, 12 top, 13 top-left, 14 top-right,
// 15 bottom, 16 bottom-left, 17 bottom-right. Each edge remembers where it was before it was
// stretched; one memory for the process, across windows.
struct TStretchMemory {
  bool Stretched[4] = {};  // left, right, top, bottom
  int32_t Saved[4] = {};
};
struct TStretchResult {
  TRect Rect;
  bool Moved = false;    // a left or top edge was chosen
  bool Changed = false;  // the kind chose an edge
};
TStretchResult ApplyStretch(int kind, const TRect& window, const TRect& workArea, TStretchMemory& memory);

// Whether each part of a size text ("800x0_600", "50%x75%m") is given and counts on the virtual
// screen (pixels or percent of the desktop) rather than on the window's monitor.
void SizeTextSpansDesktop(const std::string& sizeText, bool& width, bool& height);
// Shifts the rectangle into the area, cutting the left or top edge when it is wider or taller;
// true when it moved.
bool FitRectIntoArea(TRect& rect, const TRect& area);

// The affinity boxes cover processors 0-31. OK keeps every bit the dialog did not show (processors
// 32-63 and boxes that were disabled) and sets the shown ones as checked.
uint64_t ApplyAffinityBoxes(uint64_t processMask, uint64_t systemMask, uint32_t checkedBoxes);
// The boxes' state after a click: unchecking the last checked processor is undone.
uint32_t ToggleAffinityBox(uint32_t checkedBoxes, int box, bool checked);

// An advanced button's picture over the skin's caption-button background: the background scaled
// to the height min(its height, two thirds of the row) with its width in proportion, the action
// picture unscaled and centred on it. Nothing (all 0) for an empty background or row.
struct TButtonOnBackground {
  int Width = 0, Height = 0;  // the cell
  int ImageLeft = 0, ImageTop = 0;
};
TButtonOnBackground PlaceButtonOnBackground(int backgroundWidth, int backgroundHeight, int rowHeight, int imageWidth,
                                            int imageHeight);
