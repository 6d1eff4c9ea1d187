#include "hook/actions/AltMinimizeAction.h"

#include <mutex>

#include "hook/actions/ActionConventions.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/ItemBase.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/PopupMenu.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/MMCRoutines.h"
#include "hook/support/MessengerClient.h"
#include "hook/support/Timers.h"
#include "support/KeyboardRoutines.h"
#include "support/RegistryRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"

namespace hook {

using namespace altminimize;

namespace {

constexpr char kOn[] = "ALTMINIMIZEON";
constexpr char kOff[] = "ALTMINIMIZEOFF";
constexpr char kLeftValue[] = "MinToEdge_IconWndLeft";
constexpr char kTopValue[] = "MinToEdge_IconWndTop";
constexpr char kTransparencyValue[] = "MinToEdge_IconWndTransparency";
constexpr char kRestoreItem[] = "AMA_RestoreWindow_Caption";
constexpr char kCloseItem[] = "AMA_CloseWindow_Caption";
constexpr char kTransparencySubMenu[] = "AMA_IconTransparencySubMenu_Caption";
constexpr int32_t kUnhideReceiverHidden = 16;
constexpr int32_t kUnhideReceiverRestored = 17;
constexpr size_t kNoticeCaptionLimit = 1024;

// The window property that marks the thread windows hidden with a window.
class TWasVisibleAtom {
 public:
  TWasVisibleAtom() {
    const std::string name = std::string("WasWindowVisible") + kProductGuid;
    const std::wstring wide(name.begin(), name.end());
    FAtom = ::GlobalAddAtomW(wide.c_str());
  }
  ~TWasVisibleAtom() {
    if (FAtom) ::GlobalDeleteAtom(FAtom);
  }
  LPCWSTR Name() const { return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(FAtom)); }
  bool Valid() const { return FAtom != 0; }

 private:
  ATOM FAtom = 0;
};

const TWasVisibleAtom& WasVisibleAtom() {
  static TWasVisibleAtom atom;
  return atom;
}

bool HasClassAtom(HWND wnd, UINT atom) {
  return wnd && atom && static_cast<UINT>(::GetClassLongPtrW(wnd, GCW_ATOM)) == atom;
}

bool HasStyle(HWND wnd, LONG_PTR mask) {
  return (::GetWindowLongPtrW(wnd, GWL_STYLE) & mask) != 0;
}

bool HasExStyle(HWND wnd, LONG_PTR mask) {
  return (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & mask) != 0;
}

std::string ClassNameOf(HWND wnd) {
  char name[64] = {};
  ::GetClassNameA(wnd, name, sizeof(name));
  return name;
}

bool IsSysMinimize(const TMessage& message) {
  return message.Msg == WM_SYSCOMMAND && (message.WParam & 0xFFF0) == SC_MINIMIZE;
}

// Clears the flag for a run of the action's own changes and sets it again on every way out.
class TWatchPause {
 public:
  explicit TWatchPause(bool& flag) : FFlag(flag) { FFlag = false; }
  ~TWatchPause() { FFlag = true; }
  TWatchPause(const TWatchPause&) = delete;
  TWatchPause& operator=(const TWatchPause&) = delete;

 private:
  bool& FFlag;
};

struct TThreadWindowsWalk {
  HWND Skip;
  int CmdShow;
  UINT TApplicationAtom;
  std::vector<HWND> Marked;
};

BOOL CALLBACK ThreadWindowProc(HWND wnd, LPARAM param) {
  auto& walk = *reinterpret_cast<TThreadWindowsWalk*>(param);
  if (wnd == walk.Skip) return TRUE;
  const auto& atom = WasVisibleAtom();
  if (walk.CmdShow == SW_HIDE) {
    if (::IsWindowVisible(wnd) && !::IsWindowEnabled(wnd) && !HasClassAtom(wnd, walk.TApplicationAtom)) {
      ::SetPropW(wnd, atom.Name(), reinterpret_cast<HANDLE>(1));
      ::ShowWindow(wnd, SW_HIDE);
    }
  } else if (::GetPropW(wnd, atom.Name()) == reinterpret_cast<HANDLE>(1)) {
    walk.Marked.push_back(wnd);
  }
  return TRUE;
}

}  // namespace

void ShowThreadWindows(HWND wnd, int cmdShow) {
  if (!wnd || !WasVisibleAtom().Valid()) return;
  const DWORD thread = ::GetWindowThreadProcessId(wnd, nullptr);
  if (!thread) return;
  TThreadWindowsWalk walk{wnd, cmdShow, RegisterClassNameIds().TApplication, {}};
  ::EnumThreadWindows(thread, &ThreadWindowProc, reinterpret_cast<LPARAM>(&walk));
  // Shown again in reverse order, so the window hidden last (the dialog on top) comes back last.
  for (auto it = walk.Marked.rbegin(); it != walk.Marked.rend(); ++it) {
    ::RemovePropW(*it, WasVisibleAtom().Name());
    ::ShowWindow(*it, cmdShow);
  }
}

bool IsMarkedThreadWindow(HWND wnd) {
  return WasVisibleAtom().Valid() && ::GetPropW(wnd, WasVisibleAtom().Name()) == reinterpret_cast<HANDLE>(1);
}

// ---- construction and parameters -----------------------------------------------------------------

TAltMinimizeAction::TAltMinimizeAction() = default;

TAltMinimizeAction::~TAltMinimizeAction() {
  FMenu.reset();
  FEdgeIcon.reset();
  FTrayIcon.reset();
  DestroyWindowIcons();
}

void TAltMinimizeAction::Initialize() {
  TMessageHandlerAction::Initialize();
  FCheckWMShowWindow = true;
  FTrayIcon = std::make_unique<TTrayIcon>();
  FEdgeIcon = std::make_unique<TEdgeIcon>();
  FEdgeIcon->SetUseLargeIcon(false);
  FEdgeIcon->SetKeepIconOnTop(true);
}

void TAltMinimizeAction::AddOperations() {
  auto& operations = GetOperations();
  operations.Add(CreateOperation(kOn, "MINTOTRAY", "", "", 0));
  operations.Add(CreateOperation(kOff, "MINTOTRAY", "", "", 0));
  SetCurrentOperation(operations.GetItems(kOff));
  SetNextOperation(operations.GetItems(kOn));
}

void TAltMinimizeAction::SetParam(const std::string& key, const Variant& value) {
  const auto text = [&] {
    const auto t = value.TryAsString();
    return t ? *t : std::string();
  };
  if (key == "tray_icon_mode") {
    const auto mode = ParseTrayIconMode(text());
    FTrayIcon->SetPermanentIcon(mode == TTrayIconMode::Permanent);
    FTrayIcon->SetNoTrayIcon(mode == TTrayIconMode::Nothing);
  } else if (key == "edge_icon_mode") {
    FEdgeIcon->SetUsePreview(IsPreviewEdgeMode(text()));
  } else if (key == "permanent_edge_icon") {
    FEdgeIcon->SetPermanentIcon(ActionParamToBoolean(value, FEdgeIcon->PermanentIcon()));
  } else if (key == "use_large_icon") {
    FEdgeIcon->SetUseLargeIcon(ActionParamToBoolean(value, FEdgeIcon->UseLargeIcon()));
  } else if (key == "keep_icon_on_top") {
    FEdgeIcon->SetKeepIconOnTop(ActionParamToBoolean(value, FEdgeIcon->KeepIconOnTop()));
  } else if (key == "save_icon_pos") {
    FEdgeIcon->SetSaveIconPosition(ActionParamToBoolean(value, FEdgeIcon->SaveIconPosition()));
  } else if (key == "prevent_restore") {
    FPreventRestore = ActionParamToBoolean(value, FPreventRestore);
  } else if (key == "use_double_click") {
    const bool dbl = ActionParamToBoolean(value, FTrayIcon->UseDoubleClick());
    FTrayIcon->SetUseDoubleClick(dbl);
    FEdgeIcon->SetUseDoubleClick(dbl);
  } else if (key == "use_custom_icon") {
    FUseCustomIcon = ActionParamToBoolean(value, FUseCustomIcon);
  } else if (key == "new_window_icon" && FUseCustomIcon) {
    FCustomIconLargeStr = text();
  } else if (key == "new_window_icon_small" && FUseCustomIcon) {
    FCustomIconStr = text();
  } else {
    TMessageHandlerAction::SetParam(key, value);
  }
}

bool TAltMinimizeAction::IsProperWindow(HWND wnd) {
  return TMessageHandlerAction::IsProperWindow(wnd) && ClassNameOf(wnd) != "EXCEL7";
}

bool TAltMinimizeAction::IsConsole() const {
  const auto handler = GetWindowHandler();
  return handler && handler->IsConsole();
}

// ---- attach and detach ------------------------------------------------------------------------------

void TAltMinimizeAction::AttachWindow() {
  TMessageHandlerAction::AttachWindow();
  LoadParamsFromRegistry();
  RefreshWindowIcons();
  if (FUseCustomIcon) {
    if (const auto handler = GetWindowHandler()) {
      // Each call makes a new icon of our own, destroyed on detach.
      FCustomIcon = handler->GetSpecialIcon(FCustomIconStr);
      FCustomIconLarge = handler->GetSpecialIcon(FCustomIconLargeStr);
    }
  }
  StoreMainWndRect();
  FTrayIcon->Init(this);
  FEdgeIcon->Init(this);
  FIsWindowActive = ::GetForegroundWindow() == GetWnd();
}

void TAltMinimizeAction::DetachWindow() {
  FTraceDeactivateTimer = nullptr;
  TInternalChange detaching(FDetaching);
  if (FMinimized) {
    SetContextFullName("DetachWindow");
    // A disabled action still gives its window back.
    if (!ExecuteOperation(kOff, nullptr) || FMinimized) ForceRestore();
  }
  FMenu.reset();
  FEdgeIcon->Done();
  FTrayIcon->Done();
  if (FCustomIcon) ::DestroyIcon(FCustomIcon);
  if (FCustomIconLarge) ::DestroyIcon(FCustomIconLarge);
  FCustomIcon = FCustomIconLarge = nullptr;
  DestroyWindowIcons();
  SaveParamsToRegistry();
  TMessageHandlerAction::DetachWindow();
}

void TAltMinimizeAction::DestroyWindowIcons() {
  if (FWindowIcon) ::DestroyIcon(FWindowIcon);
  if (FWindowIconLarge) ::DestroyIcon(FWindowIconLarge);
  FWindowIcon = FWindowIconLarge = nullptr;
}

void TAltMinimizeAction::RefreshWindowIcons() {
  DestroyWindowIcons();
  const HWND wnd = GetWnd();
  if (!wnd) return;
  FWindowIcon = GetWindowSmallIcon(wnd);
  FWindowIconLarge = GetWindowBigIcon(wnd, true);
}

HICON TAltMinimizeAction::GetIcon() {
  const HICON icon = FUseCustomIcon ? FCustomIcon : FWindowIcon;
  return icon ? ::CopyIcon(icon) : nullptr;
}

HICON TAltMinimizeAction::GetLargeIcon() {
  const HICON icon = FUseCustomIcon ? FCustomIconLarge : FWindowIconLarge;
  return icon ? ::CopyIcon(icon) : nullptr;
}

void TAltMinimizeAction::StoreMainWndRect() {
  const HWND wnd = GetWnd();
  RECT rc{};
  if (!wnd || !::GetWindowRect(wnd, &rc)) return;
  const auto handler = GetWindowHandler();
  if (handler && handler->IsMDI()) {
    const HWND parent = ::GetParent(wnd);
    ::MapWindowPoints(::GetWindow(wnd, GW_OWNER), parent, reinterpret_cast<POINT*>(&rc), 2);
  }
  FMainWndRect = ToTRect(rc);
}

// ---- the registry ------------------------------------------------------------------------------------

void TAltMinimizeAction::LoadParamsFromRegistry() {
  const auto handler = GetWindowHandler();
  const std::string path = handler ? handler->GetRegistryParamsPath() : std::string();
  std::optional<std::string> left, top, transparency;
  if (!path.empty()) {
    std::string text;
    if (RegistryReadString(HKEY_CURRENT_USER, path, kLeftValue, text)) left = text;
    if (RegistryReadString(HKEY_CURRENT_USER, path, kTopValue, text)) top = text;
    if (RegistryReadString(HKEY_CURRENT_USER, path, kTransparencyValue, text)) transparency = text;
  }
  TRect screen;
  MMCGetVirtualScreenRect(screen);
  const auto values =
      ParseEdgeIconValues(left, top, transparency, screen, FEdgeIcon->Width(), FEdgeIcon->Height());
  FEdgeIcon->SetLeft(values.Left);
  FEdgeIcon->SetTop(values.Top);
  FEdgeIcon->SetTransparency(values.Transparency);
  FStoredTransparency = values.Transparency;
}

void TAltMinimizeAction::SaveParamsToRegistry() {
  const TEdgeIconValues now{FEdgeIcon->Left(), FEdgeIcon->Top(), FEdgeIcon->Transparency()};
  const auto decision =
      DecideEdgeSave(FEdgeIcon->PermanentIcon(), FEdgeIcon->SaveIconPosition(), now, FStoredTransparency);
  if (!decision.Save) return;
  const auto handler = GetWindowHandler();
  const std::string path = handler ? handler->GetRegistryParamsPath() : std::string();
  // An empty path would write into the root of HKEY_CURRENT_USER.
  if (path.empty()) return;
  if (decision.WriteLeft) RegistryWriteString(HKEY_CURRENT_USER, path, kLeftValue, std::to_string(now.Left));
  if (decision.WriteTop) RegistryWriteString(HKEY_CURRENT_USER, path, kTopValue, std::to_string(now.Top));
  if (decision.WriteTransparency &&
      RegistryWriteString(HKEY_CURRENT_USER, path, kTransparencyValue, std::to_string(now.Transparency)))
    FStoredTransparency = now.Transparency;
}

// ---- the operations ---------------------------------------------------------------------------------

bool TAltMinimizeAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  if (FInsideApplyOperation) return false;
  TInternalChange inside(FInsideApplyOperation);
  if (operationName == kOn) {
    HideWindow(context);
    return true;
  }
  if (operationName == kOff) {
    RestoreWindow();
    return true;
  }
  return false;
}

void TAltMinimizeAction::UpdateOperationInfo(const std::shared_ptr<IOperation>& operation,
                                             const std::shared_ptr<IEAAgent>& context) {
  if (!operation || operation->GetName() != kOn) return;
  const std::string mode =
      GetAgentParamValue(ResolveOperationContext(context, operation), "minimize_mode", Variant("tray")).AsString();
  if (SameTextAscii(mode, "tray")) {
    operation->SetCaption(GetLocalizedParam("AMA_ToTray", ""));
    operation->SetImage("MINTOTRAY");
    operation->SetDownImage("MINTOTRAY");
  } else if (SameTextAscii(mode, "edge")) {
    operation->SetCaption(GetLocalizedParam("AMA_OnScreen", ""));
    operation->SetImage("MINTOEDGE");
    operation->SetDownImage("MINTOEDGE");
  }
}

void TAltMinimizeAction::HideWindow(const std::shared_ptr<IEAAgent>& context) {
  const HWND wnd = GetWnd();
  TIcon* icon = nullptr;
  std::string modeText;
  if (context) {
    modeText = GetAgentParamValue(context, "minimize_mode", Variant("tray")).AsString();
    const auto mode = ParseMinimizeMode(modeText);
    if (mode == TMinimizeMode::Tray) icon = FTrayIcon.get();
    if (mode == TMinimizeMode::Edge) icon = FEdgeIcon.get();
  }
  FWindowState = GetWindowShowState(wnd);
  StoreMainWndRect();
  {
    TWatchPause pause(FCheckWMShowWindow);
    if (HasStyle(wnd, WS_MINIMIZEBOX)) {
      if (HasClassAtom(::GetWindow(wnd, GW_OWNER), RegisterClassNameIds().ObjApp)) {
        ShowThreadWindows(wnd, SW_HIDE);
      } else if (const auto handler = GetWindowHandler()) {
        // Straight to the window's own procedure: this action does not see it.
        TMessage minimize{WM_SYSCOMMAND, SC_MINIMIZE, 0, 0};
        handler->CallOriginalWndProc(minimize);
      }
    } else {
      ShowThreadWindows(wnd, SW_HIDE);
    }
    SendOwnServiceCode(wnd, svcAltMinimized, 0);
    if (icon) icon->Show();
    ::ShowWindow(wnd, SW_HIDE);
    HideOwnerApplicationWindow(wnd);
    ShowExcelSdiWindows(wnd, false);
    ShowAcrobatSdiWindows(wnd, false);
  }
  std::wstring caption = GetWindowCaptionW(wnd, 100);
  if (caption.size() > kNoticeCaptionLimit) caption.resize(kNoticeCaptionLimit);
  // The handle as a 4-byte field: handles fit 32 bits on every Windows, and the center reads 4.
  SendCenterNotice(kUnhideReceiverHidden,
                   PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(wnd)), modeText, caption}));
  FMinimized = true;
}

void TAltMinimizeAction::RestoreWindow() {
  if (!FMinimized) return;
  const HWND wnd = GetWnd();
  {
    TWatchPause pause(FCheckWMShowWindow);
    if (wnd && ::IsWindow(wnd) && !FSkipRestoration) {
      ::ShowWindow(wnd, SW_SHOWNA);
      if (HasStyle(wnd, WS_MINIMIZEBOX)) {
        if (FDetaching) {
          // The extender has given the window its own procedure back already.
          ::SendMessageW(wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        } else if (const auto handler = GetWindowHandler()) {
          TMessage restore{WM_SYSCOMMAND, SC_RESTORE, 0, 0};
          handler->CallOriginalWndProc(restore);
        }
        // The windows hidden with it (those of a window owned by an application object) come back
        // too; nothing happens when none was hidden.
        ShowThreadWindows(wnd, SW_SHOWNA);
      } else {
        ShowThreadWindows(wnd, SW_SHOWNA);
        ::PostMessageW(wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        ::BringWindowToTop(wnd);
      }
      RestoreOwnerApplicationWindow(wnd);
      ShowExcelSdiWindows(wnd, true);
      ShowAcrobatSdiWindows(wnd, true);
      ::SetForegroundWindow(wnd);
    }
    if (!FTrayIcon->PermanentIcon()) FTrayIcon->Hide();
    if (!FEdgeIcon->PermanentIcon()) FEdgeIcon->Hide();
  }
  SendCenterNotice(kUnhideReceiverRestored, PackHandleField(wnd));
  FMinimized = false;
}

bool TAltMinimizeAction::SendCenterNotice(int32_t code, const std::string& data) {
  const auto client = GetProcessMessengerClient();
  if (!client) return false;
  client->SendMessage("UnhideWindow", code, data, 0, nullptr, siMain);
  return true;
}

void TAltMinimizeAction::IconicModeOn(const std::string& mode) {
  ExecuteOperation(kOn, MakeContextAgent(nullptr, "\\minimize_mode=" + mode + "\\transient=-1"));
}

void TAltMinimizeAction::IconicModeOff() {
  // A disabled action still gives a hidden window back when its icon asks.
  if (!ExecuteOperation(kOff, nullptr) && FMinimized && !FInsideApplyOperation) ForceRestore();
}

void TAltMinimizeAction::ForceRestore() {
  // As a run of the operation: the program's own attempts stay refused, ours go through.
  TInternalChange inside(FInsideApplyOperation);
  RestoreWindow();
}

void TAltMinimizeAction::LeftMouseClick(const std::string& context, bool keepVisible) {
  SetContextFullName(context == "tray" ? "TrayIcon" : "ScreenIcon");
  const HWND wnd = GetWnd();
  switch (IconClickOutcome(FMinimized, FIsWindowActive, keepVisible)) {
    case TIconClickOutcome::Restore:
      IconicModeOff();
      break;
    case TIconClickOutcome::Activate:
      if (::IsIconic(wnd) || !::IsWindowVisible(wnd)) ::ShowWindow(wnd, SW_RESTORE);
      ::SetForegroundWindow(wnd);
      LogOperation("ACTIVATEWINDOW", nullptr);
      break;
    case TIconClickOutcome::Hide:
      IconicModeOn(context);
      break;
    case TIconClickOutcome::Nothing:
      break;
  }
}

void TAltMinimizeAction::SetIconCaptured(bool value) {
  FIconCaptured = value;
  if (value) return;
  if (FTraceDeactivateTimer) FTraceDeactivateTimer->SetEnabled(false);
  FIsWindowActive = ::GetForegroundWindow() == GetWnd();
}

void TAltMinimizeAction::OnTraceDeactivateTimer() {
  if (FTraceDeactivateTimer) FTraceDeactivateTimer->SetEnabled(false);
  if (IsAttached() && (!FIconCaptured || FTrayIcon->UseDoubleClick()))
    FIsWindowActive = ::GetForegroundWindow() == GetWnd();
}

// ---- messages ---------------------------------------------------------------------------------------

bool TAltMinimizeAction::BeforeMessage(TMessage& message) {
  const HWND wnd = GetWnd();
  if (message.Msg == 0x709 && ClassNameOf(wnd) == "IEFrame") {
    message.Result = 0;
    return true;
  }
  if (FTrayIcon->BeforeMessage(message)) return true;
  if (FEdgeIcon->BeforeMessage(message)) return true;
  if (IsSysMinimize(message)) {
    if (HasStyle(wnd, WS_MINIMIZEBOX) || HasExStyle(wnd, WS_EX_TOOLWINDOW)) {
      FCheckWMShowWindow = false;  // the system minimize runs
    } else {
      FCheckWMShowWindow = true;
      return true;
    }
  }
  if (message.Msg == WM_ACTIVATE) {
    const WORD state = LOWORD(message.WParam);
    if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
      FIsWindowActive = true;
      FIconCaptured = false;
      if (FTraceDeactivateTimer) FTraceDeactivateTimer->SetEnabled(false);
    } else {
      if (!FTraceDeactivateTimer)
        if (const auto handler = GetWindowHandler()) {
          FTraceDeactivateTimer = handler->CreateNewTimer();
          if (FTraceDeactivateTimer) {
            FTraceDeactivateTimer->SetInterval(::GetDoubleClickTime());
            FTraceDeactivateTimer->SetOnTimer([this](TTimer&) { OnTraceDeactivateTimer(); });
          }
        }
      if (FTraceDeactivateTimer) FTraceDeactivateTimer->SetEnabled(true);
    }
  }
  if (FMinimized) {
    if (message.Msg == WM_DISPLAYCHANGE) FDisableShowing = true;
    // The show request comes first: let through, it would end the hidden state before the
    // position change below could be refused.
    if (message.Msg == WM_SHOWWINDOW && message.WParam != 0 && FDisableShowing) {
      message.Result = 0;
      return true;
    }
    if (message.Msg == WM_WINDOWPOSCHANGING && FDisableShowing && message.LParam) {
      auto& pos = *reinterpret_cast<WINDOWPOS*>(message.LParam);
      if (pos.flags & SWP_SHOWWINDOW) {
        pos.flags &= ~SWP_SHOWWINDOW;
        message.Result = 0;
        return true;
      }
    }
  }
  if (!FInsideApplyOperation && FMinimized && FPreventRestore) {
    if (message.Msg == WM_WINDOWPOSCHANGING && message.LParam) {
      auto& pos = *reinterpret_cast<WINDOWPOS*>(message.LParam);
      if (pos.flags & SWP_SHOWWINDOW) {
        pos.flags &= ~SWP_SHOWWINDOW;
        message.Result = 0;
        return true;
      }
    }
    if (message.Msg == WM_SHOWWINDOW && message.WParam != 0) {
      message.Result = 0;
      return true;
    }
  }
  return false;
}

void TAltMinimizeAction::AfterMessage(TMessage& message, bool beforeHandled) {
  TMessageHandlerAction::AfterMessage(message, beforeHandled);
  if (beforeHandled) return;
  if (message.Msg == WM_SETICON && message.LParam != 0) RefreshWindowIcons();
  FTrayIcon->AfterMessage(message, beforeHandled);
  FEdgeIcon->AfterMessage(message, beforeHandled);
  if (message.Msg == WM_SHOWWINDOW && FCheckWMShowWindow) {
    const bool shown = message.WParam != 0;
    FTrayIcon->CheckPermanencyState(shown);
    FEdgeIcon->CheckPermanencyState(shown);
    if (shown && FMinimized) {
      // The program showed its window: the hidden state ends.
      SetContextFullName("AfterMessage.WM_SHOWWINDOW");
      ExecuteOperation(kOff, nullptr);
    }
  }
  const bool shownByPos = message.Msg == WM_WINDOWPOSCHANGED && message.LParam &&
                          (reinterpret_cast<const WINDOWPOS*>(message.LParam)->flags & SWP_SHOWWINDOW) != 0;
  if (shownByPos) {
    FTrayIcon->CheckPermanencyState(true);
    FEdgeIcon->CheckPermanencyState(true);
  }
  if (IsSysMinimize(message)) FCheckWMShowWindow = true;
  if (FMinimized && FCheckWMShowWindow && shownByPos) {
    SetContextFullName("AfterMessage.WM_WINDOWPOSCHANGED");
    TInternalChange skip(FSkipRestoration);
    ExecuteOperation(kOff, nullptr);
  }
  if (message.Msg == WM_DISPLAYCHANGE) FDisableShowing = false;
}

// ---- menus ------------------------------------------------------------------------------------------

TAltMinimizeMenuState TAltMinimizeAction::MenuState(const std::shared_ptr<IEAAgent>& context) const {
  TAltMinimizeMenuState s;
  s.Mode = GetAgentParamValue(context, "minimize_mode", Variant("tray")).AsString();
  s.Disabled = IsAttached() && !IsEnabled();
  s.PreventRestore = FPreventRestore;
  s.TrayMode = FTrayIcon->NoTrayIcon()      ? TTrayIconMode::Nothing
               : FTrayIcon->PermanentIcon() ? TTrayIconMode::Permanent
                                            : TTrayIconMode::Toggle;
  s.EdgePreview = FEdgeIcon->UsePreview();
  s.EdgePermanent = FEdgeIcon->PermanentIcon();
  s.EdgeLarge = FEdgeIcon->UseLargeIcon();
  s.EdgeOnTop = FEdgeIcon->KeepIconOnTop();
  s.EdgeSavePosition = FEdgeIcon->SaveIconPosition();
  s.EdgeTransparency = FEdgeIcon->Transparency();
  return s;
}

std::string TAltMinimizeAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) {
  const TLocalize localize = [this](const std::string& key) { return GetLocalizedParam(key, ""); };
  switch (kind) {
    case TMenuKind::mkNormal: {
      const std::string mode = GetAgentParamValue(context, "minimize_mode", Variant("tray")).AsString();
      const auto op = GetOperations().GetItems(kOn);
      const std::string shortcut = op && op->GetHotKeyInfo() != 0 ? ShortCutToText(op->GetHotKeyInfo()) : "";
      return AltMinimizeNormalMenu(mode, shortcut, localize);
    }
    case TMenuKind::mkOptions:
      return AltMinimizeOptionsMenu(MenuState(context), true, localize);
    case TMenuKind::mkCaptionButton:
      return AltMinimizeOptionsMenu(MenuState(context), false, localize);
  }
  return {};
}

bool TAltMinimizeAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                            TMenuKind kind) {
  if (TMessageHandlerAction::ExecuteMenuCommand(name, context, kind)) return true;
  const auto suffix = [](bool on) { return std::string(on ? "_ON" : "_OFF"); };
  if (name == "tray" || name == "edge") {
    if (!context) return false;
    // Kept in the agent, so that its later runs hide the same way.
    context->SetParamValue("minimize_mode", Variant(name));
    return ExecuteOperation(kOn, context);
  }
  if (name == "disable") {
    SetEnabled(!IsEnabled());
    LogOperation("ENABLEACTION" + suffix(IsEnabled()), context);
  } else if (name == "prevent") {
    FPreventRestore = !FPreventRestore;
    LogOperation("PREVENTRESTORE" + suffix(FPreventRestore), context);
  } else if (name == "toggle") {
    FTrayIcon->SetNoTrayIcon(false);
    FTrayIcon->SetPermanentIcon(false);
    LogOperation("TRAYICON_MODE_TOGGLE", context);
  } else if (name == "permanent") {
    FTrayIcon->SetNoTrayIcon(false);
    FTrayIcon->SetPermanentIcon(true);
    LogOperation("TRAYICON_MODE_PERMANENT", context);
  } else if (name == "nothing") {
    FTrayIcon->SetPermanentIcon(false);
    FTrayIcon->SetNoTrayIcon(true);
    LogOperation("TRAYICON_MODE_NOICON", context);
  } else if (name == "icon") {
    FEdgeIcon->SetUsePreview(false);
    LogOperation("EDGEICON_MODE_ICON", context);
  } else if (name == "preview") {
    FEdgeIcon->SetUsePreview(true);
    LogOperation("EDGEICON_MODE_PREVIEW", context);
  } else if (name == "permanent_edge_icon") {
    if (!FEdgeIcon->PermanentIcon()) StoreMainWndRect();
    FEdgeIcon->SetPermanentIcon(!FEdgeIcon->PermanentIcon());
    LogOperation("EDGEICON_PERMANENT" + suffix(FEdgeIcon->PermanentIcon()), context);
  } else if (name == "use_large_icon") {
    FEdgeIcon->SetUseLargeIcon(!FEdgeIcon->UseLargeIcon());
    LogOperation("EDGEICON_LARGE" + suffix(FEdgeIcon->UseLargeIcon()), context);
  } else if (name == "keep_icon_on_top") {
    FEdgeIcon->SetKeepIconOnTop(!FEdgeIcon->KeepIconOnTop());
    LogOperation("EDGEICON_ONTOP" + suffix(FEdgeIcon->KeepIconOnTop()), context);
  } else if (name == "save_icon_pos") {
    FEdgeIcon->SetSaveIconPosition(!FEdgeIcon->SaveIconPosition());
    LogOperation("EDGEICON_SAVEPOSITION" + suffix(FEdgeIcon->SaveIconPosition()), context);
  } else if (name.rfind(kSetTransparentPrefix, 0) == 0) {
    FEdgeIcon->SetTransparency(ParseTransparencyCommand(name.substr(sizeof(kSetTransparentPrefix) - 1)));
    LogOperation(AsciiUpperCase(name), context);
  }
  return false;
}

void TAltMinimizeAction::BuildContextMenu(bool showTransparency) {
  FMenu.reset();
  const auto handler = GetWindowHandler();
  FMenu = std::make_unique<TPopupMenu>(handler ? handler->GetServiceWnd() : nullptr);
  const TMenuClick click = [this](TMenuItem& item) { ContextMenuItemClick(item.Name); };
  auto& root = FMenu->Items();
  const auto add = [&](TMenuItem& parent, const std::string& name, const std::string& caption) -> TMenuItem& {
    TMenuItem& item = parent.Add();
    item.Name = name;
    item.Caption = caption;
    item.OnClick = click;
    return item;
  };
  add(root, kRestoreItem, GetLocalizedParam(kRestoreItem, "")).Default = true;
  add(root, kCloseItem, GetLocalizedParam(kCloseItem, ""));
  if (showTransparency) {
    TMenuItem& separator = add(root, "AltMinimizeAction_Separator", "-");
    separator.Kind = TMenuItemKind::Separator;
    separator.OnClick = nullptr;
    TMenuItem& sub = add(root, kTransparencySubMenu, GetLocalizedParam(kTransparencySubMenu, ""));
    sub.OnClick = nullptr;
    const TLocalize localize = [this](const std::string& key) { return GetLocalizedParam(key, ""); };
    for (int t = 0; t <= kMaxIconTransparency; t += 10) {
      TMenuItem& item = add(sub, kSetTransparentPrefix + std::to_string(t), TransparencyCaption(t, localize));
      item.Checked = FEdgeIcon->Transparency() == t;
    }
  }
  FMenuContextName = showTransparency ? "ScreenIcon.ContextMenu" : "TrayIcon.ContextMenu";
  SetContextFullName(FMenuContextName);
}

void TAltMinimizeAction::PopupMenu(int atX, int atY, bool showTransparency) {
  BuildContextMenu(showTransparency);
  ::SetForegroundWindow(GetWnd());
  if (FMenu) FMenu->Popup(atX, atY);
}

void TAltMinimizeAction::ContextMenuItemClick(const std::string& itemName) {
  if (itemName == kCloseItem) {
    // Restored first, so that a program asking for confirmation asks over a visible window.
    SetContextFullName(FMenuContextName + ".Close");
    const HWND wnd = GetWnd();
    IconicModeOff();
    ::PostMessageW(wnd, WM_CLOSE, 0, 0);
  } else if (itemName == kRestoreItem) {
    SetContextFullName(FMenuContextName + ".Restore");
    IconicModeOff();
  } else if (itemName.rfind(kSetTransparentPrefix, 0) == 0) {
    const std::string value = itemName.substr(sizeof(kSetTransparentPrefix) - 1);
    FEdgeIcon->SetTransparency(ParseTransparencyCommand(value));
    SetContextFullName(FMenuContextName + "." + value);
    LogOperation("SETTRANSPARENCY", nullptr);
  }
}

// Registration ------------------------------------------------------------------------------------------

void RegisterAltMinimizeAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)WasVisibleAtom();
    RegisterItemClass<TAltMinimizeAction>("ALTMINIMIZEACTION");
  });
}

}  // namespace hook
