#include "hook/actions/ResizeWindowAction.h"

#include <memory>

#include "hook/actions/ActionConventions.h"
#include "hook/actions/PlacementDialogs.h"
#include "hook/actions/PlacementGeometry.h"
#include "hook/actions/PlacementSystem.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/LocalStorage.h"
#include "hook/support/HookWinFuncs.h"
#include "objectmodel/WinSizeRoutines.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

std::string ContextText(const std::shared_ptr<IEAAgent>& context, const char* name, const std::string& def = {}) {
  return GetAgentParamValue(context, name, Variant(def)).AsString();
}

bool ContextBool(const std::shared_ptr<IEAAgent>& context, const char* name, bool def) {
  return ActionParamToBoolean(GetAgentParamValue(context, name, Variant(def)), def);
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(';', start);
    const std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!item.empty()) items.push_back(item);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return items;
}

bool IsClass(HWND wnd, const char* name) {
  return _stricmp(GetNormalizedWindowClassName(wnd).c_str(), name) == 0;
}

// Our own sizing is no user's: "Resizing" is 1 for the whole WM_ENTERSIZEMOVE..WM_EXITSIZEMOVE
// bracket (so that the snap actions take no drag loop and undo nothing as a cancelled drag), and
// comes back to 0 even when the change raises. This terminal takes the bracket for a drag of its
// own and is sized without it.
template <class TChange>
void WithOwnSizeBracket(IWindowHandler& handler, HWND wnd, TChange&& change) {
  struct TBracket {
    IWindowHandler& Handler;
    HWND Wnd;
    bool Sent;
    ~TBracket() {
      if (Sent) ::SendMessageW(Wnd, WM_EXITSIZEMOVE, 0, 0);
      Handler.SetProp("Resizing", 0);
    }
  };
  handler.SetProp("Resizing", 1);
  TBracket bracket{handler, wnd, !IsClass(wnd, "PuTTY")};
  if (bracket.Sent) ::SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
  change();
}

// What the console dialog's thread needs; it keeps the action alive while it runs.
struct TConsoleDialogJob {
  std::shared_ptr<TResizeWindowAction> Action;
  std::string SizeText;
  HWND Wnd = nullptr;
};

}  // namespace

void TResizeWindowAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "standard_window_sizes")
    FSizeTokens = SplitList(value.AsString());
  else if (key == "show_current_size")
    FShowCurrentSize = ActionParamToBoolean(value, false);
  else if (key == "make_visible")
    FMakeVisible = ActionParamToBoolean(value, false);
  else if (key == "show_sizing_tooltip")
    FShowSizingTooltip = ActionParamToBoolean(value, false);
  else
    TAction::SetParam(key, value);
}

void TResizeWindowAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("RESIZEWINDOW", "RESIZEWINDOW", "", "", 0));
  ops.Add(CreateOperation("RESTORESIZE", "RESTORESIZE", "", "", 0));
  SetCurrentOperation(ops.GetItems("RESTORESIZE"));
  SetNextOperation(ops.GetItems("RESIZEWINDOW"));
}

void TResizeWindowAction::AttachWindow() {
  TMessageHandlerAction::AttachWindow();
  FLastEnabled = IsEnabled();
}

void TResizeWindowAction::DetachWindow() {
  if (const auto handler = GetWindowHandler()) handler->HideSizeMoveTooltip(1);
  TMessageHandlerAction::DetachWindow();
}

bool TResizeWindowAction::IsEnabled() const {
  const HWND wnd = GetWnd();
  return TMessageHandlerAction::IsEnabled() && wnd && !::IsIconic(wnd);
}

bool TResizeWindowAction::IsResized() const {
  const auto current = GetCurrentOperation();
  return current && current->GetName() == "RESIZEWINDOW";
}

void TResizeWindowAction::UpdateOperationInfo(const std::shared_ptr<IOperation>& op,
                                              const std::shared_ptr<IEAAgent>& context) {
  if (!op || op->GetName() != "RESIZEWINDOW") return;
  const std::string size = ContextText(ResolveOperationContext(context, op), "window_size");
  if (size.empty()) return;
  op->SetCaption(GetLocalizedParam("RWA_ResizeTo", "") + " " + SizeName(size));
}

std::string TResizeWindowAction::SizeName(const std::string& size) const {
  return WindowSizeName(size, GetLocalizedParam("RWA_WholeWorkArea", ""), GetLocalizedParam("RWA_Unchanged", ""));
}

bool TResizeWindowAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  if (operationName == "RESIZEWINDOW") {
    const std::string size = ContextText(context, "window_size");
    if (size.empty()) return false;
    return Resize(size, context);
  }
  if (operationName == "RESTORESIZE") return RestoreSize();
  return false;
}

bool TResizeWindowAction::Resize(const std::string& sizeText, const std::shared_ptr<IEAAgent>& context) {
  const HWND wnd = GetWnd();
  const auto handler = GetWindowHandler();
  if (!wnd || !handler) return false;
  const bool mdi = handler->IsMDI();
  HWND parent = mdi ? ::GetParent(wnd) : nullptr;
  if (!ContextBool(context, "transient", false)) StoreWindowPos();
  if (::IsZoomed(wnd) && sizeText != "100%x100%") {
    TMinimizeAnimationOff animation;
    ::ShowWindow(wnd, SW_RESTORE);
  }
  TRect rect = WindowRectOf(wnd);
  if (parent) {
    RECT r = FromTRect<RECT>(rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    rect = ToTRect(r);
  }
  int width = RectWidth(rect), height = RectHeight(rect);
  WindowSizeTextToPixels(wnd, sizeText, false, false, width, height);
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;

  FNeedToMove = false;
  if (ContextBool(context, "make_visible", FMakeVisible)) {
    TRect area;
    if (parent) {
      RECT client{};
      ::GetClientRect(parent, &client);
      area = ToTRect(client);
    } else if (PlacementMonitorCount() <= 1) {
      RECT work{};
      ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      area = ToTRect(work);
    } else {
      area = PlacementWorkRectOfWindow(wnd);
      const TRect vs = PlacementVirtualScreen();
      int number = 0, unit = 0;
      bool given = false;
      const size_t x = sizeText.find_first_of("xX");
      try {
        if (x != std::string::npos) {
          TextToSizeValue(sizeText.substr(0, x), number, given, unit);
          if (given && unit != suMonitorPercents) area.left = vs.left, area.right = vs.right;
          TextToSizeValue(sizeText.substr(x + 1), number, given, unit);
          if (given && unit != suMonitorPercents) area.top = vs.top, area.bottom = vs.bottom;
        }
      } catch (const EConvertError&) {
      }
    }
    if (!parent) {
      const TRect margins = InvisibleFrameMargins(wnd);
      area = TRect{area.left - margins.left, area.top - margins.top, area.right + margins.right,
                   area.bottom + margins.bottom};
    }
    FNeedToMove = MakeRectVisibleIn(rect, area);
  }
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (!FNeedToMove) flags |= SWP_NOMOVE;
  if (IsClass(wnd, "pseeditor")) flags |= SWP_NOSENDCHANGING;
  BOOL ok = FALSE;
  WithOwnSizeBracket(*handler, wnd, [&] {
    if (handler->IsConsole()) GrowConsoleBuffer(wnd, rect);
    RECT rc = FromTRect<RECT>(rect);
    if (FNeedToMove && !parent) AdjustRectToParentCoordinates(wnd, rc);
    ok = PlacementSetWindowPos(wnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, flags);
  });
  if (!ok) return false;
  FAppliedPlacement = parent ? rect : WindowRectOf(wnd);
  handler->SetProp("Resized", 1);
  handler->SetProp("Resized", 0);
  return true;
}

void TResizeWindowAction::GrowConsoleBuffer(HWND wnd, const TRect& rect) {
  HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(out, &info)) {
    RECT client{}, window{};
    ::GetClientRect(wnd, &client);
    ::GetWindowRect(wnd, &window);
    const int ncWidth = (window.right - window.left) - (client.right - client.left);
    const int ncHeight = (window.bottom - window.top) - (client.bottom - client.top);
    int32_t cols = info.dwSize.X, rows = info.dwSize.Y;
    if (ConsoleBufferForWindow(client.right, client.bottom, info.srWindow.Right - info.srWindow.Left + 1,
                               info.srWindow.Bottom - info.srWindow.Top + 1, RectWidth(rect), RectHeight(rect),
                               ncWidth, ncHeight, cols, rows))
      ::SetConsoleScreenBufferSize(out, COORD{static_cast<SHORT>(std::min(cols, 32767)),
                                              static_cast<SHORT>(std::min(rows, 32767))});
  }
  ::CloseHandle(out);
}

bool TResizeWindowAction::RestoreSize() {
  const HWND wnd = GetWnd();
  const auto handler = GetWindowHandler();
  if (!wnd || !handler) return false;
  if (::IsZoomed(wnd)) {
    TMinimizeAnimationOff animation;
    ::ShowWindow(wnd, SW_RESTORE);
  }
  bool result = false;
  WithOwnSizeBracket(*handler, wnd, [&] { result = RestoreWindowPos(FNeedToMove, true); });
  if (result) {
    handler->SetProp("Resized", 1);
    handler->SetProp("Resized", 0);
  }
  return result;
}

std::string TResizeWindowAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) {
  if (kind == TMenuKind::mkOptions) return {};
  std::string items;
  auto& ops = GetOperations();
  for (int i = 0; i < ops.GetCount(); ++i) {
    const auto op = ops.GetItems(i);
    if (op->GetName() == "RESIZEWINDOW")
      items += "\\item={" +
               FormatMenuItem("RESIZEWINDOW", SizeName(ContextText(context, "window_size")), true, false, false) +
               "}";
    else
      items += "\\item={" + FormatMenuItem(op->GetName(), op->GetCaption(), HasStoredWindowPos(), false, false) + "}";
  }
  items += "\\item={" + FormatMenuSeparator("ResizeWindowAction_Separator1") + "}";
  for (size_t i = 0; i < FSizeTokens.size(); ++i)
    items += "\\item={" +
             FormatMenuItem("ResizeWindowAction_ResizeWindow_" + std::to_string(i),
                            SizeName(FSizeTokens[i]), true, false, false) +
             "}";
  if (!FSizeTokens.empty()) items += "\\item={" + FormatMenuSeparator("ResizeWindowAction_Separator2") + "}";
  items += "\\item={" + FormatMenuItem("ResizeWindowAction_Custom", GetLocalizedParam("RWA_Custom", ""), true, false,
                                       false) +
           "}";
  if (FShowCurrentSize) {
    const TRect r = WindowRectOf(GetWnd());
    items += "\\item={" + FormatMenuSeparator("ResizeWindowAction_Separator3") + "}";
    items += "\\item={" +
             FormatMenuItem("ResizeWindowAction_Current",
                            GetLocalizedParam("RWA_CurrentSize", "") + " " + std::to_string(RectWidth(r)) + " x " +
                                std::to_string(RectHeight(r)),
                            false, false, false) +
             "}";
  }
  if (kind == TMenuKind::mkCaptionButton) return items;
  const std::string caption = GetLocalizedParam("RWA_Resize", "");
  if (!IsEnabled()) return "\\item={" + FormatMenuItem("ResizeWindowAction_SubMenu", caption, false, false, false) + "}";
  return "\\item={" + FormatSubmenu("ResizeWindowAction_SubMenu", caption, items) + "}";
}

bool TResizeWindowAction::ShowResizeDialog(std::string& sizeText) {
  const HWND wnd = GetWnd();
  const auto handler = GetWindowHandler();
  if (!wnd || !handler) return false;
  const TRect r = WindowRectOf(wnd);
  TResizeWindowDialogParams params;
  params.Caption = GetLocalizedParam("RWA_DialogCaption", "") + " (" + GetLocalizedParam("RWA_CurrentSize", "") + " " +
                   std::to_string(RectWidth(r)) + " x " + std::to_string(RectHeight(r)) + ")";
  params.DimCaption = {GetLocalizedParam("RWA_Width", ""), GetLocalizedParam("RWA_Height", "")};
  params.MeasureCaption = {GetLocalizedParam("CV_Pixels", ""), GetLocalizedParam("CV_PercentM", ""),
                           GetLocalizedParam("CV_PercentD", "")};
  params.OkCommand = GetLocalizedParam("BC_OK", "");
  params.CancelCommand = GetLocalizedParam("BC_Cancel", "");
  params.WindowSize =
      sizeText.empty() ? std::to_string(RectWidth(r)) + "x" + std::to_string(RectHeight(r)) : sizeText;
  TRect work = PlacementWorkRectOfWindow(wnd);
  const TRect margins = InvisibleFrameMargins(wnd);
  params.MonitorRect = TRect{work.left - margins.left, work.top - margins.top, work.right + margins.right,
                             work.bottom + margins.bottom};
  if (handler->IsMDI()) {
    params.IsMDIWindow = true;
    RECT client{};
    ::GetClientRect(::GetParent(wnd), &client);
    params.MDIOwnerSize = SIZE{client.right, client.bottom};
  }
  if (hook::ShowResizeDialog(wnd, params) != IDOK) return false;
  sizeText = params.WindowSize;
  return true;
}

DWORD TResizeWindowAction::ConsoleDialogThread(void* param) {
  std::unique_ptr<TConsoleDialogJob> job(static_cast<TConsoleDialogJob*>(param));
  try {
    ::EnableWindow(job->Wnd, FALSE);
    std::string size = job->SizeText;
    const bool ok = job->Action->ShowResizeDialog(size);
    ::EnableWindow(job->Wnd, TRUE);
    ::SetForegroundWindow(job->Wnd);
    if (ok)
      job->Action->ExecuteOperation("RESIZEWINDOW", MakeContextAgent(nullptr, "\\window_size=" + size +
                                                                                  "\\overridable_context=0"));
  } catch (...) {
    // A console window is never left disabled.
    ::EnableWindow(job->Wnd, TRUE);
  }
  return 0;
}

bool TResizeWindowAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                             TMenuKind kind) {
  if (TAction::ExecuteMenuCommand(name, context, kind)) return true;
  if (name == "RESTORESIZE") return ExecuteOperation("RESTORESIZE", context);
  std::string size;
  static const std::string kPrefix = "ResizeWindowAction_ResizeWindow_";
  if (name == "RESIZEWINDOW") {
    size = ContextText(context, "window_size");
  } else if (name.rfind(kPrefix, 0) == 0) {
    const std::string rest = name.substr(kPrefix.size());
    if (rest.empty() || rest.size() > 4 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
    const size_t index = static_cast<size_t>(std::stoi(rest));
    if (index >= FSizeTokens.size()) return false;
    size = FSizeTokens[index];
  } else if (name == "ResizeWindowAction_Custom") {
    const std::string fullName = GetAgentFullName(context, GetOwner());
    if (!fullName.empty()) SetContextFullName(fullName + ".CustomSizeDialog");
    const auto op = GetOperations().GetItems("RESIZEWINDOW");
    size = op ? ContextText(std::dynamic_pointer_cast<IEAAgent>(op->GetLastContext()), "window_size") : std::string();
    const auto handler = GetWindowHandler();
    if (handler && handler->IsConsole()) {
      auto job = std::make_unique<TConsoleDialogJob>();
      job->Action = std::dynamic_pointer_cast<TResizeWindowAction>(shared_from_this());
      job->SizeText = size;
      job->Wnd = GetWnd();
      if (StartPinnedThread(nullptr, &TResizeWindowAction::ConsoleDialogThread, job.get())) job.release();
      return false;
    }
    if (!ShowResizeDialog(size)) return false;
  } else {
    return false;
  }
  if (size.empty()) return false;
  return ExecuteOperation("RESIZEWINDOW",
                          MakeContextAgent(context, "\\window_size=" + size + "\\overridable_context=0"));
}

void TResizeWindowAction::LeaveResizedState() {
  OnOperationApplied("RESTORESIZE", nullptr);
  RestoreWindowPos(false, false);  // drops the stored position
}

void TResizeWindowAction::UpdateEnabledState() {
  const bool enabled = IsEnabled();
  if (enabled == FLastEnabled) return;
  FLastEnabled = enabled;
  NotifyObservers();
}

void TResizeWindowAction::AfterMessage(TMessage& message, bool handled) {
  TMessageHandlerAction::AfterMessage(message, handled);
  const auto handler = GetWindowHandler();
  const HWND wnd = GetWnd();
  if (!handler || !wnd) return;
  switch (message.Msg) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED: {
      if (handler->InSizeMoveLoop() || handler->GetProp("Resizing", 0) == 1) break;
      if (IsResized() && !::IsIconic(wnd) && !::IsZoomed(wnd)) {
        const TRect r = WindowRectOf(wnd);
        if (message.Msg != WM_SIZE && !SameTopLeft(r, FAppliedPlacement)) FNeedToMove = false;
        bool sizeChanged = false;
        if (message.Msg == WM_SIZE && message.WParam == SIZE_RESTORED)
          sizeChanged = RectWidth(r) != RectWidth(FAppliedPlacement) || RectHeight(r) != RectHeight(FAppliedPlacement);
        if (message.Msg == WM_WINDOWPOSCHANGED) {
          const auto* pos = reinterpret_cast<const WINDOWPOS*>(message.LParam);
          sizeChanged = pos && !(pos->flags & SWP_NOSIZE) &&
                        (RectWidth(r) != RectWidth(FAppliedPlacement) || RectHeight(r) != RectHeight(FAppliedPlacement));
        }
        if (sizeChanged) {
          LeaveResizedState();
          NotifyObservers();
        }
      }
      UpdateEnabledState();
      break;
    }
    case WM_SIZING:
      if (FShowSizingTooltip && handler->InSizeMoveLoop() && message.LParam) {
        RECT r = *reinterpret_cast<const RECT*>(message.LParam);
        AdjustRectForFrameBounds(wnd, r, 1);
        handler->ShowSizeMoveTooltip(1, std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top));
      }
      break;
    case WM_ENTERSIZEMOVE:
      if (IsResized() && handler->GetProp("Resizing", 0) != 1) FRectBeforeSizing = WindowRectOf(wnd);
      break;
    case WM_EXITSIZEMOVE:
      if (FShowSizingTooltip) handler->HideSizeMoveTooltip(1);
      if (IsResized() && handler->GetProp("Resizing", 0) != 1 && !IsRectEmpty(FRectBeforeSizing)) {
        const TRect r = WindowRectOf(wnd);
        if (!SameTopLeft(r, FRectBeforeSizing)) FNeedToMove = false;
        if (RectWidth(r) != RectWidth(FRectBeforeSizing) || RectHeight(r) != RectHeight(FRectBeforeSizing)) {
          LeaveResizedState();
          NotifyObservers();
        }
        FRectBeforeSizing = TRect{};
      }
      break;
    default:
      break;
  }
}

}  // namespace hook
