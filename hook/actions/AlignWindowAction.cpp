#include "hook/actions/AlignWindowAction.h"

#include <cstdlib>
#include <memory>

#include "hook/actions/ActionConventions.h"
#include "hook/actions/PlacementDialogs.h"
#include "hook/actions/PlacementGeometry.h"
#include "hook/actions/PlacementSystem.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/LocalStorage.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/MessengerClient.h"
#include "objectmodel/WinSizeRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

int IntParam(const std::shared_ptr<IEAAgent>& context, const char* name, int def) {
  const std::string text = GetAgentParamValue(context, name, Variant(def)).AsString();
  if (text.empty()) return def;
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  return end && *end == 0 ? static_cast<int>(number) : def;
}

int UnitParam(const std::shared_ptr<IEAAgent>& context, const char* name) {
  return TextToSizeUnit(GetAgentParamValue(context, name, Variant(std::string("pixels"))).AsString());
}

bool HasGeometryState(HWND wnd) {
  const uint32_t atom = AddSharedAtoms().GeometryState;
  return atom && ::GetPropW(wnd, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom)));
}

bool IsPinned(HWND wnd) {
  const uint32_t atom = AddSharedAtoms().PinnedToDesktop;
  return atom && ::GetPropW(wnd, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom)));
}

struct TConsoleAlignJob {
  std::shared_ptr<TAlignWindowAction> Action;
  HWND Wnd = nullptr;
  int Code = 0, XShift = 0, YShift = 0, XUnit = 0, YUnit = 0;
};

}  // namespace

std::string TAlignWindowAction::AlignmentCaptionKey(int code) {
  static const char* keys[] = {"AWA_Alignment_TopLeft",     "AWA_Alignment_TopCenter",    "AWA_Alignment_TopRight",
                               "AWA_Alignment_MiddleLeft",  "AWA_Alignment_MiddleCenter", "AWA_Alignment_MiddleRight",
                               "AWA_Alignment_BottomLeft",  "AWA_Alignment_BottomCenter", "AWA_Alignment_BottomRight",
                               "AWA_Alignment_Left",        "AWA_Alignment_Right",        "AWA_Alignment_Top",
                               "AWA_Alignment_Bottom"};
  return code >= 0 && code <= 12 ? keys[code] : std::string();
}

std::string TAlignWindowAction::AlignmentCaption(int code) const {
  const std::string key = AlignmentCaptionKey(code);
  return key.empty() ? std::string() : GetLocalizedParam(key, "");
}

void TAlignWindowAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "show_moving_tooltip")
    FShowTooltip = ActionParamToBoolean(value, false);
  else
    TAction::SetParam(key, value);
}

void TAlignWindowAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("ALIGNWINDOW", "ALIGNWINDOW1", "", "", 0));
  ops.Add(CreateOperation("RESTOREPOS", "RESTOREPOS", "", "", 0));
  SetCurrentOperation(ops.GetItems("RESTOREPOS"));
  SetNextOperation(ops.GetItems("ALIGNWINDOW"));
}

void TAlignWindowAction::Bind() {
  TMessageHandlerAction::Bind();
  if (const auto handler = GetWindowHandler())
    handler->PropChangeSubscribe(std::dynamic_pointer_cast<IPropChangeSubscriber>(shared_from_this()));
}

void TAlignWindowAction::Unbind() {
  if (const auto handler = GetWindowHandler())
    handler->PropChangeUnsubscribe(std::dynamic_pointer_cast<IPropChangeSubscriber>(shared_from_this()));
  TMessageHandlerAction::Unbind();
}

void TAlignWindowAction::AttachWindow() {
  TMessageHandlerAction::AttachWindow();
  FLastEnabled = IsEnabled();
}

bool TAlignWindowAction::IsEnabled() const {
  const HWND wnd = GetWnd();
  return TMessageHandlerAction::IsEnabled() && wnd && !::IsIconic(wnd) && !::IsZoomed(wnd) && !HasGeometryState(wnd);
}

bool TAlignWindowAction::IsAligned() const {
  const auto current = GetCurrentOperation();
  return current && current->GetName() == "ALIGNWINDOW";
}

void TAlignWindowAction::UpdateOperationInfo(const std::shared_ptr<IOperation>& op,
                                             const std::shared_ptr<IEAAgent>& context) {
  if (!op || op->GetName() != "ALIGNWINDOW") return;
  const int code = IntParam(ResolveOperationContext(context, op), "window_alignment", -1);
  if (code == -1) return;
  op->SetCaption(GetLocalizedParam("AWA_AlignTo", "") + " " + AlignmentCaption(code));
  if (code >= 0 && code <= 12) {
    op->SetImage("ALIGNWINDOW" + std::to_string(code + 1));
    op->SetDownImage("ALIGNWINDOW" + std::to_string(code + 1));
  }
}

TPoint TAlignWindowAction::CalcAlignedPos(const std::shared_ptr<IEAAgent>& context) {
  std::shared_ptr<IEAAgent> ctx = context;
  if (!ctx)
    if (const auto op = GetOperations().GetItems("ALIGNWINDOW"))
      ctx = std::dynamic_pointer_cast<IEAAgent>(op->GetLastContext());
  const HWND wnd = GetWnd();
  const auto handler = GetWindowHandler();
  const int code = IntParam(ctx, "window_alignment", 0);
  const int xShift = IntParam(ctx, "align_x_shift_value", 0), yShift = IntParam(ctx, "align_y_shift_value", 0);
  const int xUnit = UnitParam(ctx, "align_x_shift_measure"), yUnit = UnitParam(ctx, "align_y_shift_measure");
  const bool mdi = handler && handler->IsMDI();
  TRect rect = WindowRectOf(wnd);
  TRect area;
  if (mdi) {
    const HWND parent = ::GetParent(wnd);
    RECT client{};
    ::GetClientRect(parent, &client);
    ::MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&client), 2);
    area = ToTRect(client);
  } else {
    area = PlacementWorkRectOfWindow(wnd);
    // The visible frame meets the area's edges.
    const TRect margins = InvisibleFrameMargins(wnd);
    area = TRect{area.left - margins.left, area.top - margins.top, area.right + margins.right,
                 area.bottom + margins.bottom};
  }
  const TRect vs = PlacementVirtualScreen();
  const int dx = ShiftToPixels(xShift, xUnit, RectWidth(area), RectWidth(vs));
  const int dy = ShiftToPixels(yShift, yUnit, RectHeight(area), RectHeight(vs));
  return AlignRectTopLeft(code, area, rect, dx, dy);
}

bool TAlignWindowAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  const HWND wnd = GetWnd();
  const auto handler = GetWindowHandler();
  if (!wnd || !handler) return false;
  if (operationName == "RESTOREPOS") {
    FApplyingOperation = true;
    const bool result = RestoreWindowPos(true, false);
    FApplyingOperation = false;
    return result;
  }
  if (operationName != "ALIGNWINDOW") return false;
  HWND parent = nullptr;
  if (IsPinned(wnd))
    parent = ::GetAncestor(wnd, GA_PARENT);
  else if (handler->IsMDI())
    parent = ::GetParent(wnd);
  if (ActionParamToBoolean(GetAgentParamValue(context, "notify_center", Variant(false)), false))
    if (const auto client = GetProcessMessengerClient(); client && client->IsActive())
      client->SendMessage("Scaler", 23, PackMessageFields({static_cast<int32_t>(reinterpret_cast<uintptr_t>(wnd))}), 0,
                          nullptr, siMain);
  TPoint target = CalcAlignedPos(context);
  if (!HasStoredWindowPos() &&
      !ActionParamToBoolean(GetAgentParamValue(context, "transient", Variant(false)), false))
    StoreWindowPos();
  if (parent) {
    POINT p{target.x, target.y};
    ::ScreenToClient(parent, &p);
    target = TPoint{p.x, p.y};
  }
  UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  if (_stricmp(GetNormalizedWindowClassName(wnd).c_str(), "pseeditor") == 0) flags |= SWP_NOSENDCHANGING;
  FApplyingOperation = true;
  BOOL ok = FALSE;
  try {
    ok = PlacementSetWindowPos(wnd, nullptr, target.x, target.y, 0, 0, flags);
  } catch (...) {
    FApplyingOperation = false;
    throw;
  }
  FApplyingOperation = false;
  return ok != FALSE;
}

TPoint TAlignWindowAction::CorrectedNormalTopLeft() const {
  const HWND wnd = GetWnd();
  TRect normal = GetWindowNormalRect(wnd);
  const TRect margins = InvisibleFrameMargins(wnd);
  return TPoint{normal.left + margins.left, normal.top + margins.top};
}

std::string TAlignWindowAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) {
  if (kind == TMenuKind::mkOptions) return {};
  const auto handler = GetWindowHandler();
  const bool console = handler && handler->IsConsole();
  std::string items;
  if (kind == TMenuKind::mkCaptionButton && !console)
    items += "\\image_list={\\mask_color=16777215\\width=18\\res_name=WINDOWALIGNIMAGES}";
  if (kind == TMenuKind::mkNormal) {
    items += "\\item={" +
             FormatMenuItem("ALIGNWINDOW",
                            GetLocalizedParam("AWA_AlignTo", "") + " " +
                                AlignmentCaption(IntParam(context, "window_alignment", -1)),
                            true, false, false) +
             "}";
    const auto restore = GetOperations().GetItems("RESTOREPOS");
    items += "\\item={" +
             FormatMenuItem("RESTOREPOS", restore ? restore->GetCaption() : std::string(), HasStoredWindowPos(), false,
                            false) +
             "}";
    items += "\\item={" + FormatMenuSeparator("AlignWindowAction_Separator1") + "}";
  }
  if (kind == TMenuKind::mkCaptionButton && !console) {
    static const int order[] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    for (int code : order) {
      std::string item = FormatMenuItem("AlignWindowAction_AlignWindow_" + std::to_string(code), "", true, false, false);
      item += "\\image_index=" + std::to_string(code);
      if (code == 1 || code == 2) item += "\\type=menubreak";
      items += "\\item={" + item + "}";
    }
  } else {
    for (int i = 0; i <= 8; ++i) {
      const std::string caption = AlignmentCaption(i);
      if (caption.empty()) continue;
      items += "\\item={" + FormatMenuItem("AlignWindowAction_AlignWindow_" + std::to_string(i), caption, true, false,
                                           false) +
               "}";
    }
  }
  if (kind != TMenuKind::mkNormal) return items;
  const std::string caption = GetLocalizedParam("AWA_Alignment", "");
  if (!IsEnabled()) return "\\item={" + FormatMenuItem("AlignWindowAction_SubMenu", caption, false, false, false) + "}";
  const TPoint p = CorrectedNormalTopLeft();
  items += "\\item={" + FormatMenuSeparator("AlignWindowAction_Separator2") + "}";
  items += "\\item={" + FormatMenuItem("AlignWindowAction_Custom", GetLocalizedParam("AWA_Custom", ""), true, false, false) +
           "}";
  items += "\\item={" + FormatMenuSeparator("AlignWindowAction_Separator3") + "}";
  items += "\\item={" +
           FormatMenuItem("AlignWindowAction_Current",
                          GetLocalizedParam("AWA_Current", "") + " " + std::to_string(p.x) + ", " + std::to_string(p.y),
                          false, false, false) +
           "}";
  return "\\item={" + FormatSubmenu("AlignWindowAction_SubMenu", caption, items) + "}";
}

bool TAlignWindowAction::ShowAlignDialog(int& code, int& xShift, int& yShift, int& xUnit, int& yUnit) {
  const HWND wnd = GetWnd();
  if (!wnd) return false;
  const TPoint p = CorrectedNormalTopLeft();
  TAlignWindowDialogParams params;
  params.Caption = GetLocalizedParam("AWA_DialogCaption", "") + " (" + GetLocalizedParam("AWA_Current", "") + " " +
                   std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
  params.AlignTo = GetLocalizedParam("AWA_AlignTo", "");
  for (int i = 0; i <= 8; ++i) params.AlignList += (i ? ";" : "") + AlignmentCaption(i);
  params.ShiftCaption = {GetLocalizedParam("AWA_Horz", ""), GetLocalizedParam("AWA_Vert", "")};
  params.MeasureCaption = {GetLocalizedParam("CV_Pixels", ""), GetLocalizedParam("CV_PercentM", ""),
                           GetLocalizedParam("CV_PercentD", "")};
  params.OkCommand = GetLocalizedParam("BC_OK", "");
  params.CancelCommand = GetLocalizedParam("BC_Cancel", "");
  params.Alignment = code;
  params.Shifts = {xShift, yShift};
  params.Units = {xUnit, yUnit};
  // Top left opens at the window's present place.
  if (code == 0) {
    const TRect work = PlacementWorkRectOfWindow(wnd);
    if (xUnit == suPixels && xShift == 0) params.Shifts[0] = p.x - work.left;
    if (yUnit == suPixels && yShift == 0) params.Shifts[1] = p.y - work.top;
  }
  if (hook::ShowAlignDialog(wnd, params) != IDOK) return false;
  code = params.Alignment;
  xShift = params.Shifts[0];
  yShift = params.Shifts[1];
  xUnit = params.Units[0];
  yUnit = params.Units[1];
  return true;
}

bool TAlignWindowAction::ApplyAlignment(int code, int xShift, int yShift, int xUnit, int yUnit,
                                        const std::shared_ptr<IEAAgent>& context) {
  std::string text = "\\window_alignment=" + std::to_string(code) +
                     "\\overridable_context=" + (code == -1 ? std::string("-1") : std::string("0"));
  if (xShift != 0)
    text += "\\align_x_shift_value=" + std::to_string(xShift) + "\\align_x_shift_measure=" + SizeUnitToText(xUnit);
  if (yShift != 0)
    text += "\\align_y_shift_value=" + std::to_string(yShift) + "\\align_y_shift_measure=" + SizeUnitToText(yUnit);
  return ExecuteOperation("ALIGNWINDOW", MakeContextAgent(context, text));
}

DWORD TAlignWindowAction::ConsoleDialogThread(void* param) {
  std::unique_ptr<TConsoleAlignJob> job(static_cast<TConsoleAlignJob*>(param));
  try {
    ::EnableWindow(job->Wnd, FALSE);
    const bool ok = job->Action->ShowAlignDialog(job->Code, job->XShift, job->YShift, job->XUnit, job->YUnit);
    ::EnableWindow(job->Wnd, TRUE);
    ::SetForegroundWindow(job->Wnd);
    if (ok) job->Action->ApplyAlignment(job->Code, job->XShift, job->YShift, job->XUnit, job->YUnit, nullptr);
  } catch (...) {
    ::EnableWindow(job->Wnd, TRUE);
  }
  return 0;
}

bool TAlignWindowAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                            TMenuKind kind) {
  if (TAction::ExecuteMenuCommand(name, context, kind)) return true;
  if (name == "RESTOREPOS") return ExecuteOperation("RESTOREPOS", context);
  int code = 0, xShift = 0, yShift = 0, xUnit = suPixels, yUnit = suPixels;
  static const std::string kPrefix = "AlignWindowAction_AlignWindow_";
  if (name == "ALIGNWINDOW") {
    code = IntParam(context, "window_alignment", 0);
    xShift = IntParam(context, "align_x_shift_value", 0);
    yShift = IntParam(context, "align_y_shift_value", 0);
    xUnit = UnitParam(context, "align_x_shift_measure");
    yUnit = UnitParam(context, "align_y_shift_measure");
  } else if (name.rfind(kPrefix, 0) == 0) {
    const std::string rest = name.substr(kPrefix.size());
    code = !rest.empty() && rest.size() <= 3 && rest.find_first_not_of("0123456789") == std::string::npos
               ? std::atoi(rest.c_str())
               : -1;
  } else if (name == "AlignWindowAction_Custom") {
    const std::string fullName = GetAgentFullName(context, GetOwner());
    if (!fullName.empty()) SetContextFullName(fullName + ".CustomPositionDialog");
    const auto op = GetOperations().GetItems("ALIGNWINDOW");
    const auto last = op ? std::dynamic_pointer_cast<IEAAgent>(op->GetLastContext()) : nullptr;
    code = IntParam(last, "window_alignment", 0);
    xShift = IntParam(last, "align_x_shift_value", 0);
    yShift = IntParam(last, "align_y_shift_value", 0);
    xUnit = UnitParam(last, "align_x_shift_measure");
    yUnit = UnitParam(last, "align_y_shift_measure");
    const auto handler = GetWindowHandler();
    if (handler && handler->IsConsole()) {
      auto job = std::make_unique<TConsoleAlignJob>();
      job->Action = std::dynamic_pointer_cast<TAlignWindowAction>(shared_from_this());
      job->Wnd = GetWnd();
      job->Code = code, job->XShift = xShift, job->YShift = yShift, job->XUnit = xUnit, job->YUnit = yUnit;
      if (StartPinnedThread(nullptr, &TAlignWindowAction::ConsoleDialogThread, job.get())) job.release();
      return false;
    }
    if (!ShowAlignDialog(code, xShift, yShift, xUnit, yUnit)) return false;
  } else {
    return false;
  }
  return ApplyAlignment(code, xShift, yShift, xUnit, yUnit, context);
}

void TAlignWindowAction::LeaveAlignedState() {
  OnOperationApplied("RESTOREPOS", nullptr);
  RestoreWindowPos(false, false);  // drops the stored position
}

void TAlignWindowAction::AfterMessage(TMessage& message, bool handled) {
  TMessageHandlerAction::AfterMessage(message, handled);
  const auto handler = GetWindowHandler();
  const HWND wnd = GetWnd();
  if (!handler || !wnd) return;
  const auto leftAlignment = [&]() {
    if (!IsAligned() || handler->GetProp("Resizing", 0) != 0 || ::IsIconic(wnd) || ::IsZoomed(wnd) ||
        HasGeometryState(wnd))
      return false;
    const TRect r = WindowRectOf(wnd);
    return TPoint{r.left, r.top} != CalcAlignedPos(nullptr);
  };
  switch (message.Msg) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED: {
      if (FApplyingOperation || handler->InSizeMoveLoop()) break;
      if (message.Msg == WM_WINDOWPOSCHANGED) {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(message.LParam);
        if (!pos || (pos->flags & SWP_NOMOVE) || (pos->flags & SWP_NOSIZE)) {
          // Only changes of both position and size count here.
        } else if (leftAlignment()) {
          LeaveAlignedState();
        }
      } else if (leftAlignment()) {
        LeaveAlignedState();
      }
      const bool enabled = IsEnabled();
      if (enabled != FLastEnabled) {
        FLastEnabled = enabled;
        NotifyObservers();
      }
      break;
    }
    case WM_MOVING:
    case WM_SIZING: {
      if (!FShowTooltip || !handler->InSizeMoveLoop() || !message.LParam) break;
      if (message.Msg == WM_SIZING && message.WParam != WMSZ_LEFT && message.WParam != WMSZ_TOP &&
          message.WParam != WMSZ_TOPLEFT && message.WParam != WMSZ_TOPRIGHT && message.WParam != WMSZ_BOTTOMLEFT)
        break;
      RECT r = *reinterpret_cast<const RECT*>(message.LParam);
      const TRect window = WindowRectOf(wnd);
      const TRect normal = GetWindowNormalRect(wnd);
      ::OffsetRect(&r, normal.left - window.left, normal.top - window.top);
      AdjustRectForFrameBounds(wnd, r, 1);
      handler->ShowSizeMoveTooltip(0, std::to_string(r.left) + ", " + std::to_string(r.top));
      break;
    }
    case WM_EXITSIZEMOVE:
      if (FShowTooltip) handler->HideSizeMoveTooltip(0);
      if (leftAlignment()) {
        LeaveAlignedState();
        NotifyObservers();
      }
      break;
    default:
      break;
  }
}

void TAlignWindowAction::OnPropChanged(const std::string& name, uintptr_t value) {
  if (_stricmp(name.c_str(), "Resized") != 0 || value == 0 || !IsAligned()) return;
  const auto op = GetOperations().GetItems("ALIGNWINDOW");
  const auto last = op ? std::dynamic_pointer_cast<IEAAgent>(op->GetLastContext()) : nullptr;
  if (!last) return;
  SetContextFullName("PropChanged");
  ExecuteOperation("ALIGNWINDOW", last);
}

}  // namespace hook
