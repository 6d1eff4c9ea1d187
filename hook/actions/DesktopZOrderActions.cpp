#include "hook/actions/DesktopZOrderActions.h"

#include <dwmapi.h>

#include <vector>

#include "hook/actions/ActionConventions.h"
#include "hook/buttons/MessageActivators.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/support/Timers.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/MMCRoutines.h"
#include "support/DwmApi.h"
#include "support/GuardedCall.h"
#include "support/KeyboardRoutines.h"
#include "support/SharedIdentifiers.h"
#include "support/Variants.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

LPCWSTR PinnedAtom() {
  return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(AddSharedAtoms().PinnedToDesktop));
}

bool IsMetroOrMdi(const std::shared_ptr<IWindowHandler>& handler, bool mdiToo) {
  return handler && (handler->IsMetroFrame() || (mdiToo && handler->IsMDI()));
}

void MoveKeepingScreenPlace(HWND wnd, HWND from, HWND to) {
  RECT rc{};
  ::GetWindowRect(wnd, &rc);
  POINT topLeft{rc.left, rc.top};
  if (from) ::MapWindowPoints(nullptr, from, &topLeft, 1);  // screen to the old parent, when a child
  (void)to;
  ::SetWindowPos(wnd, nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

bool IsMessageAgent(const std::shared_ptr<IEAAgent>& agent) {
  return std::dynamic_pointer_cast<TMessageAgent>(agent) != nullptr;
}

// ---- send to bottom ---------------------------------------------------------------------------

void TSendToBottomAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "prevent_side_change")
    FPreventSideChange = ActionParamToBoolean(value, false);
  else
    TAction::SetParam(key, value);
}

void TSendToBottomAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("SENDTOBOTTOM", "SENDTOBOTTOM", "", "", 0));
  SetCurrentOperation(ops.GetItems(0));
  SetNextOperation(ops.GetItems(0));
}

void TSendToBottomAction::Bind() {
  if (const auto handler = GetWindowHandler())
    handler->PropChangeSubscribe(std::dynamic_pointer_cast<IPropChangeSubscriber>(shared_from_this()));
}

void TSendToBottomAction::Unbind() {
  if (const auto handler = GetWindowHandler())
    handler->PropChangeUnsubscribe(std::dynamic_pointer_cast<IPropChangeSubscriber>(shared_from_this()));
}

bool TSendToBottomAction::IsProperWindow(HWND) {
  return !IsMetroOrMdi(GetWindowHandler(), false);
}

void TSendToBottomAction::OnPropChanged(const std::string& name, uintptr_t value) {
  if (_stricmp(name.c_str(), "IsSendToBottomDisabled") == 0) SetEnabled(value == 0);
}

bool TSendToBottomAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  if (operationName != "SENDTOBOTTOM") return false;
  const HWND wnd = GetWnd();
  if (!wnd) return false;
  HWND next = nullptr;
  if (::GetForegroundWindow() == wnd && context && !IsMessageAgent(context)) {
    next = GetNextVisibleWindow(GetRootOwner(wnd));
    if (!next) next = GetDesktopListView();
  }
  {
    const TInternalChange internal(FInternalChanging);
    ::SetWindowPos(wnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (next) ::SwitchToThisWindow(next, FALSE);
  return true;
}

bool TSendToBottomAction::BeforeMessage(TMessage& message) {
  if (TMessageHandlerAction::BeforeMessage(message)) return true;
  if (message.Msg == WM_WINDOWPOSCHANGING && FPreventSideChange && !FInternalChanging) {
    // The window keeps its place at the bottom; moves and sizes still happen.
    auto* pos = reinterpret_cast<WINDOWPOS*>(message.LParam);
    if (pos && ChangesZOrder(*pos)) CancelZOrderChange(*pos);
  }
  return false;
}

std::string TSendToBottomAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) {
  if (IsMetroOrMdi(GetWindowHandler(), true)) return {};
  if (kind == TMenuKind::mkNormal) {
    const auto op = GetOperations().GetItems("SENDTOBOTTOM");
    std::string caption = op->GetCaption();
    if (op->GetHotKeyInfo()) caption += "\t" + ShortCutToText(op->GetHotKeyInfo());
    return "\\item={" + FormatMenuItem("SENDTOBOTTOM", caption, IsEnabled(), false, false) + "}";
  }
  const std::string item = "\\item={" +
                           FormatMenuItem("STAYATBOTTOM", GetLocalizedParam("STAYATBOTTOM_Caption", ""), IsEnabled(),
                                          FPreventSideChange, false) +
                           "}";
  if (kind == TMenuKind::mkCaptionButton) return item;
  return "\\item={" + FormatSubmenu("SENDTOBOTTOM_SubMenu", GetLocalizedParam("SENDTOBOTTOM_Caption", ""), item) + "}";
}

bool TSendToBottomAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                             TMenuKind kind) {
  TAction::ExecuteMenuCommand(name, context, kind);
  if (name == "SENDTOBOTTOM") return ExecuteNextOperation(context);
  if (name != "STAYATBOTTOM") return false;
  FPreventSideChange = !FPreventSideChange;
  if (FPreventSideChange) return DoExecute("SENDTOBOTTOM", context);
  const TInternalChange internal(FInternalChanging);
  return ::SetWindowPos(GetWnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE) != FALSE;
}

// ---- pin to desktop ---------------------------------------------------------------------------

HWND GetPinHostWindow() {
  const HWND defView = GetDesktopDefView();
  return defView ? ::GetParent(defView) : nullptr;
}

void ReleasePinnedChildren(HWND host) {
  char cls[16] = {};
  if (!host || !::GetClassNameA(host, cls, sizeof(cls))) return;
  if (lstrcmpiA(cls, "Progman") != 0 && lstrcmpiA(cls, "WorkerW") != 0) return;
  std::vector<HWND> pinned;
  for (HWND child = ::GetWindow(host, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (::GetPropW(child, PinnedAtom())) pinned.push_back(child);
  for (const HWND child : pinned) {
    RECT rc{};
    ::GetWindowRect(child, &rc);
    // The window's own process unpins properly later; here it only must not die with the host.
    ::SetParent(child, nullptr);
    ::SetWindowPos(child, nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TPinToDesktopAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("PINTODESKTOP", "", "", "", 0));
  ops.Add(CreateOperation("UNPINFROMDESKTOP", "", "", "", 0));
  SetNextOperation(ops.GetItems("PINTODESKTOP"));
  SetCurrentOperation(ops.GetItems("UNPINFROMDESKTOP"));
}

bool TPinToDesktopAction::IsProperWindow(HWND) {
  return !IsMetroOrMdi(GetWindowHandler(), true);
}

bool TPinToDesktopAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>&) {
  const auto handler = GetWindowHandler();
  const HWND wnd = GetWnd();
  if (!handler || !wnd) return false;
  const auto& os = GetOSVersionFlags();
  const auto& dwm = DwmApiBindings();
  if (operationName == "PINTODESKTOP" && !FPinned) {
    const HWND host = GetPinHostWindow();
    if (!host) return false;
    FPinned = true;
    int level = 0;
    if (os.AtLeastVista) {
      if (os.AtLeast8) level = GetWindowTransparency(wnd);
      handler->FinalizeTransparency();
    } else if (!(::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LAYERED)) {
      handler->InitializeTransparency();
    }
    const LONG_PTR style = ::GetWindowLongPtrW(wnd, GWL_STYLE);
    FNeedToRestoreMinimizeBox = (style & WS_MINIMIZEBOX) != 0;
    if (FNeedToRestoreMinimizeBox) ::SetWindowLongPtrW(wnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_MINIMIZEBOX));
    const bool wasMaximized = ::IsZoomed(wnd) != FALSE;
    if (wasMaximized) ::ShowWindow(wnd, SW_RESTORE);
    MoveKeepingScreenPlace(wnd, host, host);
    if (os.AtLeast8 && dwm.DwmGetWindowAttribute && dwm.DwmSetWindowAttribute) {
      DWORD policy = 0;
      FOldPolicyValid = SUCCEEDED(GuardedHResult(dwm.DwmGetWindowAttribute, E_FAIL, wnd, DWMWA_NCRENDERING_POLICY,
                                                 &policy, static_cast<DWORD>(sizeof(policy))));
      FOldPolicy = policy;
      DWORD disabled = DWMNCRP_DISABLED;
      GuardedHResult(dwm.DwmSetWindowAttribute, E_FAIL, wnd, DWMWA_NCRENDERING_POLICY, &disabled,
                     static_cast<DWORD>(sizeof(disabled)));
    }
    ::SetParent(wnd, host);
    handler->SetProp("IsSendToBottomDisabled", 1);
    ::SetPropW(wnd, PinnedAtom(), reinterpret_cast<HANDLE>(1));
    if (os.AtLeastVista) {
      if (os.AtLeast8) {
        SetWindowTransparency(wnd, level);
        handler->InitializeTransparency();
      } else {
        handler->SetProp("IsTransparencyDisabled", 1);
      }
      handler->SetProp("ForceDisableComposition", 1);
    }
    if (wasMaximized) ::ShowWindow(wnd, SW_SHOWMAXIMIZED);
    return true;
  }
  if (operationName == "UNPINFROMDESKTOP" && FPinned) {
    FPinned = false;
    int level = 0;
    if (os.AtLeast8) {
      level = GetWindowTransparency(wnd);
      handler->FinalizeTransparency();
    }
    const LONG_PTR style = ::GetWindowLongPtrW(wnd, GWL_STYLE);
    if (FNeedToRestoreMinimizeBox && !(style & WS_MINIMIZEBOX)) {
      ::SetWindowLongPtrW(wnd, GWL_STYLE, style | WS_MINIMIZEBOX);
      FNeedToRestoreMinimizeBox = false;
    }
    RECT rc{};
    ::GetWindowRect(wnd, &rc);  // screen coordinates, wherever the parent is
    ::SetParent(wnd, nullptr);
    ::SetWindowPos(wnd, nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    handler->SetProp("IsSendToBottomDisabled", 0);
    ::RemovePropW(wnd, PinnedAtom());
    if (os.AtLeast8 && FOldPolicyValid && dwm.DwmSetWindowAttribute) {
      GuardedHResult(dwm.DwmSetWindowAttribute, E_FAIL, wnd, DWMWA_NCRENDERING_POLICY, &FOldPolicy,
                     static_cast<DWORD>(sizeof(FOldPolicy)));
      FOldPolicyValid = false;
    }
    if (os.AtLeastVista) {
      if (os.AtLeast8) {
        SetWindowTransparency(wnd, level);
        handler->InitializeTransparency();
      } else {
        handler->SetProp("IsTransparencyDisabled", 0);
      }
      handler->SetProp("ForceDisableComposition", 0);
    }
    return true;
  }
  return false;
}

void TPinToDesktopAction::DetachWindow() {
  if (FPinned && ::IsWindow(GetWnd())) {
    SetContextFullName("DetachWindow");
    ExecuteOperation("UNPINFROMDESKTOP", nullptr);
  }
  TMessageHandlerAction::DetachWindow();
}

bool TPinToDesktopAction::BeforeMessage(TMessage& message) {
  if (TMessageHandlerAction::BeforeMessage(message)) return true;
  if (FPinned && message.Msg == WM_ACTIVATE) {
    const HWND other = reinterpret_cast<HWND>(message.LParam);
    DWORD otherProcess = 0;
    const DWORD otherThread = other ? ::GetWindowThreadProcessId(other, &otherProcess) : 0;
    if (!other || otherProcess != ::GetCurrentProcessId())
      ::SendMessageW(GetWnd(), WM_ACTIVATEAPP, LOWORD(message.WParam) != 0, static_cast<LPARAM>(otherThread));
  }
  return false;
}

void TPinToDesktopAction::AfterMessage(TMessage& message, bool beforeHandled) {
  TMessageHandlerAction::AfterMessage(message, beforeHandled);
  if (!FPinned || message.Msg != WM_GETMINMAXINFO || beforeHandled) return;
  const HWND wnd = GetWnd();
  TRect work{};
  HMONITOR monitor = ::MonitorFromWindow(wnd, MONITOR_DEFAULTTOPRIMARY);
  if (!MMCGetDesktopMonitorWorkRect(reinterpret_cast<TMonitorHandle>(monitor), work)) return;
  RECT rc{work.left, work.top, work.right, work.bottom};
  AdjustRectToParentCoordinates(wnd, rc);
  auto* info = reinterpret_cast<MINMAXINFO*>(message.LParam);
  info->ptMaxPosition = {rc.left, rc.top};
  info->ptMaxSize = {rc.right - rc.left, rc.bottom - rc.top};
  message.Result = 0;
}

std::string TPinToDesktopAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) {
  if (kind != TMenuKind::mkNormal || IsMetroOrMdi(GetWindowHandler(), true)) return {};
  const auto op = GetOperations().GetItems("PINTODESKTOP");
  const auto current = GetCurrentOperation();
  return "\\item={" +
         FormatMenuItem("PINTODESKTOP", op->GetCaption(), true, current && current->GetName() == "PINTODESKTOP", false) +
         "}";
}

bool TPinToDesktopAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                             TMenuKind kind) {
  TAction::ExecuteMenuCommand(name, context, kind);
  if (name == "PINTODESKTOP") return ExecuteNextOperation(context);
  return false;
}

}  // namespace hook
