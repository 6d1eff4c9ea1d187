#include "hook/actions/MaximizeToDesktopAction.h"

#include "hook/actions/PlacementSystem.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/ConsoleProps.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/MMCRoutines.h"
#include "hook/support/MessengerClient.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"

namespace hook {

namespace {

LPCWSTR GeometryStateProp() {
  return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(AddSharedAtoms().GeometryState));
}

}  // namespace

void TMaximizeToDesktopAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("MAXIMIZETODESKTOP", "MAXIMIZETODESKTOP", "", "", 0));
  ops.Add(CreateOperation("RESTOREMAXIMIZED", "RESTOREMAXIMIZED", "", "", 0));
  SetCurrentOperation(ops.GetItems("RESTOREMAXIMIZED"));
  SetNextOperation(ops.GetItems("MAXIMIZETODESKTOP"));
}

bool TMaximizeToDesktopAction::IsCurrent(const char* operation) const {
  const auto current = GetCurrentOperation();
  return current && current->GetName() == operation;
}

bool TMaximizeToDesktopAction::IsProperWindow(HWND wnd) {
  const auto handler = GetWindowHandler();
  return TMessageHandlerAction::IsProperWindow(wnd) && !(handler && handler->IsMDI());
}

void TMaximizeToDesktopAction::AttachWindow() {
  TMessageHandlerAction::AttachWindow();
  FTargetWnd = GetWnd();
  FLastEnabled = IsEnabled();
  FDetached = false;
}

bool TMaximizeToDesktopAction::IsEnabled() const {
  const HWND wnd = GetWnd();
  return TMessageHandlerAction::IsEnabled() && wnd && !::IsIconic(wnd) && PlacementMonitorCount() > 1;
}

void TMaximizeToDesktopAction::DetachWindow() {
  FDetached = true;
  DoCloseExtendedUI();
  // No window stays clipped or marked: it keeps its place, without region and mark.
  const HWND wnd = GetWnd();
  if (wnd && ::IsWindow(wnd) && FMaximizedToDesktop) {
    ::RemovePropW(wnd, GeometryStateProp());
    RemoveRegion();
    FMaximizedToDesktop = false;
  }
  TMessageHandlerAction::DetachWindow();
}

bool TMaximizeToDesktopAction::CenterSetsRegion() const {
  const auto client = GetProcessMessengerClient();
  return PlacementThemeActive() && client && client->IsActive() && client->GetServerProcessId() != ::GetCurrentProcessId();
}

void TMaximizeToDesktopAction::RemoveRegion() {
  if (!FWindowRgnChanged) return;
  FWindowRgnChanged = false;
  const HWND wnd = GetWnd();
  if (!wnd) return;
  if (CenterSetsRegion()) {
    GetProcessMessengerClient()->SendMessage(
        "", 51,
        PackMessageFields({static_cast<int32_t>(reinterpret_cast<uintptr_t>(wnd))}) + PackRectField(TRect{}) +
            PackMessageFields({static_cast<int32_t>(0)}),
        0, nullptr, siMain);
  } else if (::IsWindow(wnd)) {
    ::SetWindowRgn(wnd, nullptr, TRUE);
  }
}

bool TMaximizeToDesktopAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  if (operationName == "MAXIMIZETODESKTOP") return Maximize(context);
  if (operationName == "RESTOREMAXIMIZED") return Restore();
  return false;
}

bool TMaximizeToDesktopAction::Maximize(const std::shared_ptr<IEAAgent>& context) {
  const HWND wnd = GetWnd();
  if (!wnd) return false;
  const bool first = !IsCurrent("MAXIMIZETODESKTOP");
  if (first) FWasMaximized = ::IsZoomed(wnd) != FALSE;
  FMaximizedToDesktop = true;
  const uint32_t mask = MonitorMaskFromText(GetAgentParamValue(context, "monitor_mask", Variant(std::string("00000000"))).AsString());
  const TRects work = MMCGetDesktopMonitorsWorkRects();
  const TDesktopMaximizeArea area =
      CalcDesktopMaximizeArea(work, mask, PlacementMonitorPosition(PlacementMonitorOfWindow(wnd)));
  if (IsRectEmpty(area.Area)) return false;
  bool frameMode = area.FrameMode;
  const auto client = GetProcessMessengerClient();
  const bool inCenter = client && client->GetServerProcessId() == ::GetCurrentProcessId();
  if (PlacementCompositionEnabled() || (PlacementThemeActive() && inCenter)) frameMode = false;

  TRect rect = area.Area;
  if (frameMode) {
    RECT frame{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(wnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(wnd, GWL_EXSTYLE)));
    rect = FramedAreaRect(area.Area, TRect{-frame.left, -frame.top, frame.right, frame.bottom});
  }
  if (first) {
    TRect normal = GetWindowNormalRect(wnd);
    if (const uint32_t atom = AddSharedAtoms().PinnedToDesktop;
        atom && ::GetPropW(wnd, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom)))) {
      RECT r = FromTRect<RECT>(normal);
      ::MapWindowPoints(::GetAncestor(wnd, GA_PARENT), nullptr, reinterpret_cast<POINT*>(&r), 2);
      normal = ToTRect(r);
    }
    FStoredNormal = normal;
    if (FWasMaximized) {
      ::SetWindowLongPtrW(wnd, GWL_STYLE, ::GetWindowLongPtrW(wnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_MAXIMIZE));
      ::SetWindowRgn(wnd, nullptr, TRUE);
    }
  }
  SetWindowPropConsoleAware(wnd, GeometryStateProp(), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(area.Mask)));
  RECT rc = FromTRect<RECT>(rect);
  AdjustRectToParentCoordinates(wnd, rc);
  FSelfSizing = true;
  BOOL placed = FALSE;
  try {
    placed = PlacementSetWindowPos(wnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                                   SWP_NOACTIVATE | SWP_NOZORDER);
  } catch (...) {
    FSelfSizing = false;
    throw;
  }
  FSelfSizing = false;
  if (placed) FAppliedPlacement = WindowRectOf(wnd);
  if (frameMode) {
    const TRect region{area.Area.left - rect.left, area.Area.top - rect.top, area.Area.right - rect.left,
                       area.Area.bottom - rect.top};
    if (CenterSetsRegion()) {
      client->SendMessage("", 51,
                          PackMessageFields({static_cast<int32_t>(reinterpret_cast<uintptr_t>(wnd))}) +
                              PackRectField(region) + PackMessageFields({static_cast<int32_t>(0)}),
                          0, nullptr, siMain);
      FWindowRgnChanged = true;
    } else {
      HRGN rgn = ::CreateRectRgn(region.left, region.top, region.right, region.bottom);
      FWindowRgnChanged = rgn && ::SetWindowRgn(wnd, rgn, TRUE);
      if (rgn && !FWindowRgnChanged) ::DeleteObject(rgn);
    }
  }
  return true;
}

bool TMaximizeToDesktopAction::Restore() {
  const HWND wnd = GetWnd();
  if (!wnd) return false;
  FMaximizedToDesktop = false;
  FAppliedPlacement = TRect{};
  ::RemovePropW(wnd, GeometryStateProp());
  RemoveRegion();
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  ::GetWindowPlacement(wnd, &wp);
  RECT normal = FromTRect<RECT>(FStoredNormal);
  AdjustRectToParentCoordinates(wnd, normal);
  wp.rcNormalPosition = normal;
  wp.ptMaxPosition = POINT{0, 0};
  wp.flags = 0;
  wp.showCmd = FWasMaximized ? SW_SHOWMAXIMIZED : SW_RESTORE;
  FSelfSizing = true;
  ::SetWindowPlacement(wnd, &wp);
  FSelfSizing = false;
  return true;
}

void TMaximizeToDesktopAction::LeaveState() {
  FMaximizedToDesktop = false;
  FAppliedPlacement = TRect{};
  OnOperationApplied("RESTOREMAXIMIZED", nullptr);
  RestoreWindowPos(false, false);  // drops any stored position
  if (const HWND wnd = GetWnd()) ::RemovePropW(wnd, GeometryStateProp());
  RemoveRegion();
}

void TMaximizeToDesktopAction::UpdateEnabledState() {
  const bool enabled = IsEnabled();
  if (enabled == FLastEnabled) return;
  FLastEnabled = enabled;
  NotifyObservers();
}

std::string TMaximizeToDesktopAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) {
  const auto handler = GetWindowHandler();
  if (kind != TMenuKind::mkNormal || (handler && handler->IsMDI())) return {};
  const auto next = GetNextOperation();
  if (!next) return {};
  std::string caption = next->GetCaption();
  if (next->GetHotKeyInfo() != 0) caption += "\t" + ShortCutToText(next->GetHotKeyInfo());
  return "\\item={" + FormatMenuItem(next->GetName(), caption, IsEnabled(), false, false) + "}";
}

bool TMaximizeToDesktopAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                                  TMenuKind kind) {
  if (TAction::ExecuteMenuCommand(name, context, kind)) return true;
  if (name != "MAXIMIZETODESKTOP" && name != "RESTOREMAXIMIZED") return false;
  return ExecuteOperation(name, context);
}

bool TMaximizeToDesktopAction::BeforeMessage(TMessage& message) {
  if (message.Msg == WM_SYSCOMMAND && (message.WParam & 0xFFF0) == SC_MAXIMIZE && FMaximizedToDesktop) {
    ExecuteNextOperation(nullptr);
    return false;  // the normal maximize follows
  }
  return TMessageHandlerAction::BeforeMessage(message);
}

void TMaximizeToDesktopAction::AfterMessage(TMessage& message, bool handled) {
  TMessageHandlerAction::AfterMessage(message, handled);
  if (message.Msg == RegisterSharedMessages().ServiceMessage) {
    if (message.WParam == svcSelectedMonitors) {
      const uint32_t mask = static_cast<uint32_t>(message.LParam);
      ExecuteOperation("MAXIMIZETODESKTOP", MakeContextAgent(nullptr, "\\monitor_mask=" + MonitorMaskToText(mask) +
                                                                          "\\overridable_context=0"));
    } else if (message.WParam == svcRelayoutCaptionButtons) {
      UpdateEnabledState();
    }
    return;
  }
  const auto handler = GetWindowHandler();
  const HWND wnd = GetWnd();
  switch (message.Msg) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
    case WM_EXITSIZEMOVE: {
      if (FSelfSizing || (message.Msg != WM_EXITSIZEMOVE && handler && handler->InSizeMoveLoop())) return;
      bool check = false;
      if (FMaximizedToDesktop) {
        if (message.Msg == WM_SIZE) {
          check = message.WParam == SIZE_RESTORED;
        } else if (message.Msg == WM_WINDOWPOSCHANGED) {
          const auto* pos = reinterpret_cast<const WINDOWPOS*>(message.LParam);
          check = pos && !(pos->flags & SWP_NOMOVE) && !(pos->flags & SWP_NOSIZE);
        } else {
          check = true;
        }
      }
      if (check && wnd && !::IsIconic(wnd) && WindowRectOf(wnd) != FAppliedPlacement) {
        LeaveState();
        FLastEnabled = IsEnabled();
        NotifyObservers();
        return;
      }
      UpdateEnabledState();
      break;
    }
    default:
      break;
  }
}

// ---- the selector ----------------------------------------------------------------------------

void TMaximizeToDesktopAction::DoShowExtendedUI(TUIContext, const std::shared_ptr<IEAAgent>& context) {
  if (PlacementMonitorCount() <= 1) return;
  std::shared_ptr<TMonitorSelector> selector;
  {
    std::lock_guard<std::mutex> guard(FSelectorLock);
    if (FMonitorSelector) return;
    SetContextFullName(GetAgentFullName(context, GetOwner()) + ".MonitorSelector");
    FFirstSelectedMonitor = -1;
    FSelectedMonitorsMask = 0;
    FMonitorRects = MMCGetDesktopMonitorsWorkRects();
    FMonitorFullRects = MMCGetDesktopMonitorsRects();
    FTargetWnd = GetWnd();
    FMonitorSelector = selector = std::make_shared<TMonitorSelector>(
        std::dynamic_pointer_cast<IMonitorSelectorOwner>(shared_from_this()), nullptr,
        GetLocalizedParam("MDA_DialogCaption", ""), true, false);
  }
  selector->Init();
}

void TMaximizeToDesktopAction::DoCloseExtendedUI() {
  if (const auto selector = Selector()) selector->Close();
}

std::shared_ptr<TMonitorSelector> TMaximizeToDesktopAction::Selector() const {
  std::lock_guard<std::mutex> guard(FSelectorLock);
  return FMonitorSelector;
}

void TMaximizeToDesktopAction::OnSelectorClosed() {
  std::shared_ptr<TMonitorSelector> selector;
  {
    std::lock_guard<std::mutex> guard(FSelectorLock);
    selector = std::move(FMonitorSelector);
  }
  if (selector) selector->Done();
}

void TMaximizeToDesktopAction::OnMouseButtonDown(int index, POINT) {
  if (FDetached) return;
  std::lock_guard<std::mutex> guard(FSelectorLock);
  if (index < 0 || !FMonitorSelector) return;
  FFirstSelectedMonitor = index;
  FMonitorSelector->SetWindowRect(
      FromTRect<RECT>(CalcSelectionRect(FMonitorFullRects, FMonitorRects, index, index, FSelectedMonitorsMask)));
}

void TMaximizeToDesktopAction::OnHotItemChanged(int index) {
  if (FDetached) return;
  std::lock_guard<std::mutex> guard(FSelectorLock);
  if (!FMonitorSelector) return;
  if (index == -1) {
    FSelectedMonitorsMask = 0;
    FMonitorSelector->SetWindowRect(RECT{});
    return;
  }
  FMonitorSelector->SetWindowRect(FromTRect<RECT>(
      CalcSelectionRect(FMonitorFullRects, FMonitorRects, FFirstSelectedMonitor, index, FSelectedMonitorsMask)));
}

void TMaximizeToDesktopAction::OnMouseButtonUp(int index, int, bool, POINT, TSnapKind) {
  if (FDetached) return;
  std::shared_ptr<TMonitorSelector> selector;
  uint32_t mask = 0;
  {
    std::lock_guard<std::mutex> guard(FSelectorLock);
    selector = FMonitorSelector;
    if (!selector) return;
    if (FFirstSelectedMonitor == -1 || index == -1) {
      FFirstSelectedMonitor = -1;
      FSelectedMonitorsMask = 0;
      selector->SetWindowRect(RECT{});
      return;
    }
    mask = FSelectedMonitorsMask;
  }
  selector->Close();
  if (FTargetWnd)
    PostOwnServiceCode(FTargetWnd, svcSelectedMonitors, static_cast<LPARAM>(mask));
}

void TMaximizeToDesktopAction::OnKeyDown(WPARAM vk) {
  if (vk != VK_ESCAPE) return;
  std::shared_ptr<TMonitorSelector> selector;
  {
    std::lock_guard<std::mutex> guard(FSelectorLock);
    selector = FMonitorSelector;
    if (!selector) return;
    if (FFirstSelectedMonitor != -1) {
      // Escape during a press starts the band again from the monitor under the mouse.
      FFirstSelectedMonitor = selector->GetSelectedIndex();
      selector->SetWindowRect(FromTRect<RECT>(CalcSelectionRect(FMonitorFullRects, FMonitorRects,
                                                                FFirstSelectedMonitor, FFirstSelectedMonitor,
                                                                FSelectedMonitorsMask)));
      return;
    }
  }
  selector->Close();
}

}  // namespace hook
