#include "hook/actions/StretchWindowAction.h"

#include <cstdlib>

#include "hook/actions/ActionConventions.h"
#include "hook/actions/PlacementSystem.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/MMCRoutines.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

void TStretchWindowAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("STRETCHWINDOW", "STRETCHWINDOW", "", "", 0));
  SetCurrentOperation(ops.GetItems("STRETCHWINDOW"));
  SetNextOperation(ops.GetItems("STRETCHWINDOW"));
}

TRect TStretchWindowAction::StretchTargetArea(HWND wnd) const {
  TRect work{};
  MMCGetDesktopMonitorWorkRectForWindow(wnd, work);
  // The visible frame reaches the work area's edges; the invisible one lies beyond.
  RECT rc = FromTRect<RECT>(work);
  AdjustRectForFrameBounds(wnd, rc, -1);
  TRect area = ToTRect(rc);
  const auto handler = GetWindowHandler();
  const std::string cls = handler ? handler->GetWndClassName() : GetNormalizedWindowClassName(wnd);
  if (GetOSVersionFlags().AtLeast10 && cls == "MozillaWindowClass") {
    --area.right;
    --area.bottom;
  }
  return area;
}

bool TStretchWindowAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  const HWND wnd = GetWnd();
  if (operationName != "STRETCHWINDOW" || !wnd) return false;
  const std::string text = GetAgentParamValue(context, "hot_spot", Variant(0)).AsString();
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  const uint32_t hotSpot = !text.empty() && end && *end == 0 ? static_cast<uint8_t>(value) : 0;
  TRect rect = WindowRectOf(wnd);
  bool positionChanged = false;
  if (!RunStretch(FState, hotSpot, StretchTargetArea(wnd), rect, positionChanged)) return false;
  TInternalChange self(FSelfSizing);
  RECT rc = FromTRect<RECT>(rect);
  if (positionChanged) AdjustRectToParentCoordinates(wnd, rc);
  ::SetWindowPos(wnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (positionChanged ? 0 : SWP_NOMOVE));
  return true;
}

void TStretchWindowAction::AfterMessage(TMessage& message, bool) {
  const HWND wnd = GetWnd();
  if (!wnd) return;
  switch (message.Msg) {
    case WM_ENTERSIZEMOVE:
      FManualSizing = true;
      break;
    case WM_MOVE:
      if (!FSelfSizing && !FManualSizing) KeepStretchedSides(FState, WindowRectOf(wnd), StretchTargetArea(wnd));
      break;
    case WM_EXITSIZEMOVE:
      if (FManualSizing) KeepStretchedSides(FState, WindowRectOf(wnd), StretchTargetArea(wnd));
      FManualSizing = false;
      break;
    case WM_SIZE:
      if (!FSelfSizing && !FManualSizing) ForgetStretchedSides(FState);
      break;
    default:
      break;
  }
}

}  // namespace hook
