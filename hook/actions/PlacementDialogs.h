// The custom window size and custom position dialogs of the resize and align actions: modal
// dialogs of the hook library's resources whose texts all come from the caller.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "support/uRectangleRoutines.h"

namespace hook {

struct TResizeWindowDialogParams {
  std::string Caption;
  std::array<std::string, 2> DimCaption;      // width, height
  std::array<std::string, 3> MeasureCaption;  // pixels, % of monitor, % of desktop
  std::string OkCommand, CancelCommand;
  std::string WindowSize;  // in and out; emptied on Cancel
  TRect MonitorRect;
  bool IsMDIWindow = false;
  SIZE MDIOwnerSize{};
};

struct TAlignWindowDialogParams {
  std::string Caption;
  std::string AlignTo;
  std::array<std::string, 2> ShiftCaption;
  std::array<std::string, 3> MeasureCaption;
  std::string OkCommand, CancelCommand;
  std::string AlignList;  // ";"-separated captions of codes 0..8
  int Alignment = -1;     // in and out
  std::array<int, 2> Shifts{};
  std::array<int, 2> Units{};
};

// IDOK or IDCANCEL (or -1 when the dialog could not be made).
INT_PTR ShowResizeDialog(HWND owner, TResizeWindowDialogParams& params);
INT_PTR ShowAlignDialog(HWND owner, TAlignWindowDialogParams& params);

// Control ids: per dimension d and unit u.
constexpr int kDialogCheckOrLabelId(int d) { return 1000 + 10 * d; }
constexpr int kDialogEditId(int d, int u) { return 1001 + 10 * d + 3 * u; }
constexpr int kDialogUpDownId(int d, int u) { return 1002 + 10 * d + 3 * u; }
constexpr int kDialogRadioId(int d, int u) { return 1003 + 10 * d + 3 * u; }
constexpr int kAlignLabelId = 998;
constexpr int kAlignListId = 999;

}  // namespace hook
