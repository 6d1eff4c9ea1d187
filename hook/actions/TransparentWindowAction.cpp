#include "hook/actions/TransparentWindowAction.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "hook/actions/ActionConventions.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/support/Timers.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "hook/support/HostProcessFlags.h"
#include "hook/support/MMCRoutines.h"
#include "support/SharedIdentifiers.h"
#include "support/UtilityWindows.h"
#include "support/Variants.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

std::mutex& LiveRequestsLock() {
  static std::mutex lock;
  return lock;
}
std::set<const void*>& LiveRequests() {
  static std::set<const void*> requests;
  return requests;
}

int IntParam(const std::shared_ptr<IEAAgent>& context, const char* name, int def) {
  const Variant value = GetAgentParamValue(context, name, Variant(def));
  const std::string text = value.AsString();
  if (text.empty()) return def;
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  return end && *end == 0 ? static_cast<int>(number) : def;
}

bool BoolParam(const std::shared_ptr<IEAAgent>& context, const char* name) {
  return ActionParamToBoolean(GetAgentParamValue(context, name, Variant(false)), false);
}

}  // namespace

void RegisterLiveRequest(TSyncExecuteOperationParams* request) {
  std::lock_guard<std::mutex> guard(LiveRequestsLock());
  LiveRequests().insert(request);
}

void UnregisterLiveRequest(TSyncExecuteOperationParams* request) {
  std::lock_guard<std::mutex> guard(LiveRequestsLock());
  LiveRequests().erase(request);
}

bool IsLiveRequest(const void* request) {
  std::lock_guard<std::mutex> guard(LiveRequestsLock());
  return request && LiveRequests().count(request) != 0;
}

TTransparentWindowAction::~TTransparentWindowAction() {
  if (FPopupThread) ::CloseHandle(FPopupThread);
}

void TTransparentWindowAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "smooth_transparency")
    FSmoothTransition = ActionParamToBoolean(value, false);
  else
    TAction::SetParam(key, value);
}

void TTransparentWindowAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("TRANSPARENTON", "MAKETRANSPARENTON", "", "", 0));
  ops.Add(CreateOperation("TRANSPARENTOFF", "MAKETRANSPARENTOFF", "", "", 0));
  SetNextOperation(ops.GetItems("TRANSPARENTON"));
  SetCurrentOperation(ops.GetItems("TRANSPARENTOFF"));
}

void TTransparentWindowAction::Bind() {
  if (const auto handler = GetWindowHandler())
    handler->PropChangeSubscribe(std::dynamic_pointer_cast<IPropChangeSubscriber>(shared_from_this()));
}

void TTransparentWindowAction::Unbind() {
  if (const auto handler = GetWindowHandler())
    handler->PropChangeUnsubscribe(std::dynamic_pointer_cast<IPropChangeSubscriber>(shared_from_this()));
}

bool TTransparentWindowAction::IsProperWindow(HWND) {
  const auto handler = GetWindowHandler();
  return !(handler && handler->IsMDI());
}

void TTransparentWindowAction::AttachWindow() {
  TMessageHandlerAction::AttachWindow();
  const auto handler = GetWindowHandler();
  FIsWinXPStartMenu = handler && handler->GetWndClassName() == "DV2ControlHost";
  FTargetWnd = GetWnd();
}

void TTransparentWindowAction::OnPropChanged(const std::string& name, uintptr_t value) {
  if (_stricmp(name.c_str(), "IsTransparencyDisabled") != 0) return;
  SetEnabled(value == 0);
  FLayers.Clear(1, 3);
  NotifyObservers();
  TAction::OnOperationApplied("TRANSPARENTOFF", nullptr);
}

void TTransparentWindowAction::UpdateOperationInfo(const std::shared_ptr<IOperation>& op,
                                                   const std::shared_ptr<IEAAgent>& context) {
  if (!op || op->GetName() != "TRANSPARENTON") return;
  const auto ctx = ResolveOperationContext(context, op);
  const int level = IntParam(ctx, "transparency_level", -1);
  if (level != -1)
    op->SetCaption(GetLocalizedParam("TRANSPARENTON_Caption", "") + " (" + std::to_string(level) + "%)");
}

void TTransparentWindowAction::InitStartingTransparency() {
  if (FStartingTransparencyInitialized) return;
  FStartingTransparencyInitialized = true;
  const HWND wnd = GetWnd();
  int level = 0;
  FStartingColorKeySet = wnd && GetLayeredTransparency(wnd, level);
  FStartingTransparentLevel = level;
  FLayers.Set(0, level);
}

void TTransparentWindowAction::ApplyTransparencyLevel(int level) {
  const HWND wnd = GetWnd();
  if (!wnd) return;
  if (FIsWinXPStartMenu)
    SetWindowTransparencyAnyState(wnd, level);
  else
    SetWindowTransparency(wnd, level);
}

void TTransparentWindowAction::SmoothTransparencyStep() {
  if (FadeTick(FCurrentLevel, FFinalLevel, FSmoothStep) && FSmoothTimer) FSmoothTimer->SetEnabled(false);
  ApplyTransparencyLevel(FCurrentLevel);
}

bool TTransparentWindowAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  const auto handler = GetWindowHandler();
  if (!handler) return false;
  // New Outlook windows repaint themselves opaque for a while after they appear.
  if (HostProcessFlags().IsOutlook && GetHostFileVersionMajor() >= 16 && operationName == "TRANSPARENTON" && context) {
    const auto owner = std::dynamic_pointer_cast<ISlave>(context)->GetOwner();
    if (owner && owner->GetName() == "CreateMessage") {
      FDelayedContext = MakeContextAgent(context, "");
      if (!FDelayedTransparencyTimer) {
        FDelayedTransparencyTimer = handler->CreateNewTimer();
        if (FDelayedTransparencyTimer)
          FDelayedTransparencyTimer->SetOnTimer([this](TTimer& timer) {
            timer.SetEnabled(false);
            if (auto delayed = std::move(FDelayedContext)) ExecuteOperation("TRANSPARENTON", delayed);
          });
      }
      if (FDelayedTransparencyTimer) {
        FDelayedTransparencyTimer->SetInterval(3000);
        FDelayedTransparencyTimer->SetEnabled(true);
      }
      return false;
    }
  }
  if (BoolParam(context, "auto_action") && FAutoActionDisabled) return false;
  InitStartingTransparency();
  const int from = static_cast<int>(handler->GetProp("CurrentWindowTransparency", 0));
  const int layer = IntParam(context, "level", 1);
  // A layer outside the model would address memory past the four layers.
  if (!operationName.empty() && !TTransparencyLayers::IsLayer(layer)) return false;

  int value = -1;
  if (operationName == "TRANSPARENTON") {
    value = std::clamp(IntParam(context, "transparency_level", 0), 0, 100);
    handler->InitializeTransparency();
  } else if (operationName == "TRANSPARENTOFF") {
    value = (FDetaching || layer == 2) ? -1 : 0;
  }
  if (!operationName.empty()) FLayers.Set(layer, value);
  const int to = FLayers.Effective();

  if (FSmoothTransition) {
    if (!FSmoothTimer) {
      FSmoothTimer = handler->CreateNewTimer();
      if (FSmoothTimer) {
        FSmoothTimer->SetInterval(1);
        FSmoothTimer->SetOnTimer([this](TTimer&) { SmoothTransparencyStep(); });
      }
    }
    FCurrentLevel = from;
    FFinalLevel = to;
    FSmoothStep = FadeStep(from, to);
    if (FSmoothTimer)
      FSmoothTimer->SetEnabled(true);
    else
      ApplyTransparencyLevel(to);
  } else {
    ApplyTransparencyLevel(to);
  }
  handler->SetProp("CurrentWindowTransparency", static_cast<uintptr_t>(to));
  if (operationName == "TRANSPARENTON") return true;
  if (operationName == "TRANSPARENTOFF") return to == 0;
  return false;
}

bool TTransparentWindowAction::RemoveHoverEffect(const std::shared_ptr<IEAAgent>& context) {
  if (GetHoverOperationName().empty()) return false;
  TAction::RemoveHoverEffect(context);
  FLayers.Set(3, -1);
  DoExecute("", context);
  LogOperation("REMOVEHOVEREFFECT", context);
  NotifyObservers();
  return false;
}

void TTransparentWindowAction::DetachWindow() {
  if (FSmoothTimer) FSmoothTimer->SetEnabled(false);
  if (FDelayedTransparencyTimer) FDelayedTransparencyTimer->SetEnabled(false);
  FSmoothTimer = nullptr;
  FDelayedTransparencyTimer = nullptr;
  FDelayedContext.reset();
  const HWND wnd = GetWnd();
  const auto handler = GetWindowHandler();
  if (wnd && ::IsWindow(wnd) && handler && handler->GetProp("FirstTimeTransparencyApplied", 0)) {
    const int current = static_cast<int>(handler->GetProp("CurrentWindowTransparency",
                                                          static_cast<uintptr_t>(FStartingTransparentLevel)));
    if (current != FStartingTransparentLevel) {
      FLayers.Clear(1, 3);
      FSmoothTransition = false;
      SetContextFullName("DetachWindow");
      FDetaching = true;
      ExecuteOperation("TRANSPARENTOFF", nullptr);
      FDetaching = false;
    }
    if (FStartingTransparentLevel == 0 && !FStartingColorKeySet) RemoveWindowTransparency(wnd);
  }
  CloseLevelPopup();
  TMessageHandlerAction::DetachWindow();
}

std::string TTransparentWindowAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) {
  const auto handler = GetWindowHandler();
  if (!IsEnabled() || (handler && handler->IsMDI()) || kind == TMenuKind::mkCaptionButton) return {};
  if (kind == TMenuKind::mkOptions) {
    const std::string item =
        "\\item={" + FormatMenuItem("disable", GetLocalizedParam("TWA_Disable", ""), true, FAutoActionDisabled, false) + "}";
    return "\\item={" + FormatSubmenu("TransparentWindowAction_SubMenu", GetLocalizedParam("TWA_Transparency", ""), item) +
           "}";
  }
  InitStartingTransparency();
  std::string items;
  auto& ops = GetOperations();
  for (int i = 0; i < ops.GetCount(); ++i) {
    const auto op = ops.GetItems(i);
    std::string caption = op->GetCaption();
    if (op->GetName() == "TRANSPARENTON")
      caption = GetLocalizedParam("TRANSPARENTON_Caption", "") + " (" +
                std::to_string(IntParam(context, "transparency_level", 0)) + "%)";
    items += "\\item={" + FormatMenuItem(op->GetName(), caption, true, false, false) + "}";
  }
  items += "\\item={" + FormatMenuSeparator("TransparentWindowAction_Separator") + "}";
  const auto current = GetCurrentOperation();
  const bool on = current && current->GetName() == "TRANSPARENTON";
  const int level = handler ? static_cast<int>(handler->GetProp("CurrentWindowTransparency", 0)) : 0;
  for (int percent = 0; percent <= 100; percent += 10) {
    std::string caption = std::to_string(percent) + "%";
    if (percent == 0) caption += " (" + GetLocalizedParam("CV_Opaque", "") + ")";
    if (percent == 100) caption += " (" + GetLocalizedParam("CV_Transparent", "") + ")";
    items += "\\item={" +
             FormatMenuItem("TransparentWindowAction_SetTransparent_" + std::to_string(percent), caption, true,
                            on && level == percent, false) +
             "}";
  }
  return "\\item={" +
         FormatSubmenu("TransparentWindowAction_SubMenu", GetLocalizedParam("TWA_Transparency", ""), items) + "}";
}

bool TTransparentWindowAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                                  TMenuKind kind) {
  TAction::ExecuteMenuCommand(name, context, kind);
  if (name == "disable") {
    FAutoActionDisabled = !FAutoActionDisabled;
    LogOperation(FAutoActionDisabled ? "AUTOTRANSPARENCY_OFF" : "AUTOTRANSPARENCY_ON", nullptr);
    return false;
  }
  if (name == "TRANSPARENTOFF") return ExecuteOperation("TRANSPARENTOFF", context);
  int level = -1;
  static const std::string kPrefix = "TransparentWindowAction_SetTransparent_";
  if (name == "TRANSPARENTON") {
    level = IntParam(context, "transparency_level", 0);
  } else if (name.rfind(kPrefix, 0) == 0) {
    const std::string rest = name.substr(kPrefix.size());
    if (rest.empty() || rest.size() > 3 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
    level = std::stoi(rest);
  } else {
    return false;
  }
  const auto derived = MakeContextAgent(
      context, "\\transparency_level=" + std::to_string(level) + "\\overridable_context=0\\level=1");
  return ExecuteOperation("TRANSPARENTON", derived);
}

bool TTransparentWindowAction::BeforeMessage(TMessage& message) {
  if (message.Msg != RegisterSharedMessages().ServiceMessage || message.WParam != svcTransparencyPopupRequest)
    return TMessageHandlerAction::BeforeMessage(message);
  message.Result = 0;
  auto* request = reinterpret_cast<TSyncExecuteOperationParams*>(message.LParam);
  // Only records of this process's popup threads, and only those meant for this action.
  if (!IsLiveRequest(request) || request->Action != this) return false;
  switch (request->Kind) {
    case TSyncExecuteOperationParams::skPopupOpened:
      FAutoActionDisabled_StoredValue = FAutoActionDisabled;
      FAutoActionDisabled = true;
      request->StartLevel = FLayers.Get(1) == -1 ? 0 : FLayers.Get(1);
      request->IsConsole = GetWindowHandler() && GetWindowHandler()->IsConsole();
      message.Result = 1;
      break;
    case TSyncExecuteOperationParams::skPopupClosed:
      CloseLevelPopup();
      FAutoActionDisabled = FAutoActionDisabled_StoredValue;
      message.Result = 1;
      break;
    case TSyncExecuteOperationParams::skOperation: {
      SetLoggingPolicy(TLoggingPolicy::lpSkipAnyway);
      try {
        if (ExecuteOperation(request->OperationName, request->Context)) {
          FLastOperationInTrackWnd = request->OperationName;
          FLastContextInTrackWnd = request->Context;
          message.Result = 1;
        }
      } catch (...) {
      }
      SetLoggingPolicy(TLoggingPolicy::lpSuccessfulOnly);
      break;
    }
  }
  return true;
}

void TTransparentWindowAction::CloseLevelPopup() {
  if (!FLastOperationInTrackWnd.empty()) {
    LogOperation(FLastOperationInTrackWnd, FLastContextInTrackWnd);
    FLastOperationInTrackWnd.clear();
    FLastContextInTrackWnd.reset();
  }
  HWND popup = FTrackbarWnd.exchange(nullptr);
  DestroyUtilityWindow(popup);
  // The popup's thread ends its loop and frees what is left in its own thread.
  if (const DWORD thread = FPopupThreadId.exchange(0)) ::PostThreadMessageW(thread, WM_QUIT, 0, 0);
}

LRESULT TTransparentWindowAction::SendRequest(TSyncExecuteOperationParams& request) {
  request.Action = this;
  RegisterLiveRequest(&request);
  DWORD_PTR answer = 0;
  // The window may hang; the popup must not.
  ::SendMessageTimeoutW(FTargetWnd, RegisterSharedMessages().ServiceMessage, svcTransparencyPopupRequest,
                        reinterpret_cast<LPARAM>(&request), SMTO_NORMAL, 5000, &answer);
  UnregisterLiveRequest(&request);
  return static_cast<LRESULT>(answer);
}

void TTransparentWindowAction::DoShowExtendedUI(TUIContext, const std::shared_ptr<IEAAgent>& context) {
  const auto handler = GetWindowHandler();
  if (!IsEnabled() || !handler || handler->IsMDI() || FTrackbarWnd.load()) return;
  InitStartingTransparency();
  FTrackbarContextFullName = GetAgentFullName(context, GetOwner());
  FTargetWnd = GetWnd();
  // The thread keeps the action alive while it runs.
  auto* keep = new std::shared_ptr<TTransparentWindowAction>(
      std::dynamic_pointer_cast<TTransparentWindowAction>(shared_from_this()));
  if (FPopupThread) {
    ::CloseHandle(FPopupThread);
    FPopupThread = nullptr;
  }
  if (!StartPinnedThread(nullptr, &TTransparentWindowAction::LevelPopupThreadProc, keep, &FPopupThread)) {
    delete keep;
    return;
  }
  FPopupThreadId = ::GetThreadId(FPopupThread);
}

DWORD TTransparentWindowAction::LevelPopupThreadProc(void* param) {
  std::unique_ptr<std::shared_ptr<TTransparentWindowAction>> keep(
      static_cast<std::shared_ptr<TTransparentWindowAction>*>(param));
  try {
    (*keep)->RunLevelPopup();
  } catch (...) {
  }
  return 0;
}

void TTransparentWindowAction::RunLevelPopup() {
  TSyncExecuteOperationParams opened;
  opened.Kind = TSyncExecuteOperationParams::skPopupOpened;
  SendRequest(opened);
  const int start = opened.StartLevel;

  const HWND target = FTargetWnd;
  const int dpi = GetMonitorDpi(::MonitorFromWindow(target, MONITOR_DEFAULTTONEAREST), 0);
  const int margin = MulDivRound(10, dpi, 96), width = MulDivRound(200, dpi, 96), height = MulDivRound(30, dpi, 96);
  HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  HFONT scaled = nullptr;
  if (dpi != GetScreenDpi()) scaled = font = CreateScaledFont(font, dpi, GetScreenDpi());
  const std::string opaque = GetLocalizedParam("CV_Opaque", ""), transparent = GetLocalizedParam("CV_Transparent", "");
  const int wo = GetTextWidthWithMargin(opaque, font), wt = GetTextWidthWithMargin(transparent, font);
  const int total = wo + wt + width;
  SIZE line{};
  GetTextExtent("0%", font, line);

  HWND popup = CreateUtilityWindow(target, nullptr, WS_POPUP,
                                   MakeWindowMethod<&TTransparentWindowAction::LevelPopupWndProc>(this),
                                   WS_EX_PALETTEWINDOW | WS_EX_DLGMODALFRAME);
  if (!popup) {
    if (scaled) ::DeleteObject(scaled);
    return;
  }
  FTrackbarWnd = popup;
  InitAllCommonControls();  // the trackbar class; bound here, never at the library's start
  const HWND trackbar = ::CreateWindowExW(WS_EX_NOPARENTNOTIFY, TRACKBAR_CLASSW, L"",
                                          WS_CHILD | WS_VISIBLE | TBS_FIXEDLENGTH | TBS_AUTOTICKS, wo, margin, width,
                                          height, popup, nullptr, nullptr, nullptr);
  FTrackbarControlWnd = trackbar;
  auto label = [&](const std::string& text, int x, int y, int w) {
    const HWND wnd = ::CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, x, y, w, line.cy,
                                       popup, nullptr, nullptr, nullptr);
    ::SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    return wnd;
  };
  const HWND left = label(opaque, 0, 0, wo), right = label(transparent, 0, 0, wt);
  FCurrentLevelWnd = label(std::to_string(start) + "%", 0, margin + height + margin / 2, total);
  ::SendMessageW(trackbar, TBM_SETBUDDY, TRUE, reinterpret_cast<LPARAM>(left));
  ::SendMessageW(trackbar, TBM_SETBUDDY, FALSE, reinterpret_cast<LPARAM>(right));
  ::SendMessageW(trackbar, TBM_SETTHUMBLENGTH, MulDivRound(height, 8, 10), 0);
  ::SendMessageW(trackbar, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
  ::SendMessageW(trackbar, TBM_SETPOS, TRUE, start);
  ::SendMessageW(trackbar, TBM_SETTICFREQ, 10, 0);

  RECT rc{0, 0, total, 2 * margin + height + line.cy};
  ::AdjustWindowRectEx(&rc, WS_POPUP, FALSE, WS_EX_PALETTEWINDOW | WS_EX_DLGMODALFRAME);
  POINT cursor{};
  ::GetCursorPos(&cursor);
  TRect work{};
  MMCGetDesktopMonitorWorkRectForPoint(TPoint{cursor.x, cursor.y}, work);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  int x = cursor.x, y = cursor.y;
  if (x + w > work.right) x = work.right - w;
  if (y + h > work.bottom) y = work.bottom - h;
  x = std::max(x, static_cast<int>(work.left));
  y = std::max(y, static_cast<int>(work.top));
  ::SetWindowPos(popup, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE);
  ::ShowWindow(popup, SW_SHOWNORMAL);
  if (opened.IsConsole) ForceForegroundWindow(popup, false);
  ::SetFocus(trackbar);

  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_CHAR && msg.wParam == VK_ESCAPE && msg.hwnd == trackbar) msg.hwnd = popup;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  HWND rest = FTrackbarWnd.exchange(nullptr);
  DestroyUtilityWindow(rest);
  FTrackbarControlWnd = nullptr;
  FCurrentLevelWnd = nullptr;
  if (scaled) ::DeleteObject(scaled);
}

void TTransparentWindowAction::LevelPopupWndProc(HWND wnd, TWindowMessage& message) {
  switch (message.Msg) {
    case WM_HSCROLL: {
      const HWND trackbar = FTrackbarControlWnd.load();
      const int pos = static_cast<int>(::SendMessageW(trackbar, TBM_GETPOS, 0, 0));
      std::string params = pos > 0 ? "\\transparency_level=" + std::to_string(pos) : std::string();
      // The agent name comes from a rule: braced, so it cannot add parameters of its own.
      params += "\\name={" + FTrackbarContextFullName + "}\\overridable_context=0\\level=1";
      TSyncExecuteOperationParams request;
      request.OperationName = pos > 0 ? "TRANSPARENTON" : "TRANSPARENTOFF";
      request.Context = MakeContextAgent(nullptr, params);
      if (SendRequest(request) != 0)
        ::SetWindowTextA(FCurrentLevelWnd.load(), (std::to_string(pos) + "%").c_str());
      message.Result = 0;
      return;
    }
    case WM_ACTIVATE:
      if (LOWORD(message.WParam) == WA_INACTIVE && !FInsideActivate) {
        FInsideActivate = true;
        const HWND other = reinterpret_cast<HWND>(message.LParam);
        if (other) {
          ::SetForegroundWindow(other);
          ::SetFocus(other);
        }
        ::SendMessageW(FTrackbarControlWnd.load(), WM_CANCELMODE, 0, 0);
        ::ShowWindow(wnd, SW_HIDE);
        if (FTargetWnd != other) ::SendMessageTimeoutW(FTargetWnd, WM_ACTIVATE, message.WParam, message.LParam,
                                                       SMTO_ABORTIFHUNG, 1000, nullptr);
        message.Result = 0;
        TSyncExecuteOperationParams closed;
        closed.Kind = TSyncExecuteOperationParams::skPopupClosed;
        SendRequest(closed);
        FInsideActivate = false;
        ::PostQuitMessage(0);
        return;
      }
      break;
    case WM_ERASEBKGND: {
      RECT rc{};
      ::GetClientRect(wnd, &rc);
      ::FillRect(reinterpret_cast<HDC>(message.WParam), &rc, ::GetSysColorBrush(COLOR_BTNFACE));
      message.Result = 1;
      return;
    }
    case WM_CHAR:
      if (message.WParam == VK_ESCAPE) {
        ::SetForegroundWindow(FTargetWnd);
        message.Result = 0;
        return;
      }
      break;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      break;
    default:
      break;
  }
  message.Result = ::DefWindowProcW(wnd, message.Msg, message.WParam, message.LParam);
}

}  // namespace hook
