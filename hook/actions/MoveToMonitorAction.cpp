#include "hook/actions/MoveToMonitorAction.h"

#include <atomic>
#include <cstdlib>
#include <optional>

#include "hook/actions/ActionConventions.h"
#include "hook/actions/AeroSnapNormalPosition.h"
#include "hook/actions/PlacementSystem.h"
#include "hook/buttons/CaptionButtonInterfaces.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/ConsoleProps.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/MMCRoutines.h"
#include "hook/support/MessengerClient.h"
#include "hook/support/Timers.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

std::atomic<uintptr_t> gNextRequestId{1};

int IntParam(const std::shared_ptr<IEAAgent>& context, const char* name, int def) {
  const std::string text = GetAgentParamValue(context, name, Variant(def)).AsString();
  if (text.empty()) return def;
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  return end && *end == 0 ? static_cast<int>(number) : def;
}

std::string OwnerNameOf(const std::shared_ptr<IEAAgent>& agent) {
  const auto slave = std::dynamic_pointer_cast<ISlave>(agent);
  const auto owner = slave ? slave->GetOwner() : nullptr;
  return owner ? owner->GetName() : std::string();
}

LPCWSTR AtomName(uint32_t atom) {
  return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom));
}

RECT ToRECT(const TRect& r) {
  return FromTRect<RECT>(r);
}

// The held modifiers are exactly those of the hot-key value.
bool ExactModifiersHeld(uint32_t hotKey) {
  const auto down = [](int vk) { return (::GetAsyncKeyState(vk) & 0x8000) != 0; };
  const bool win = down(VK_LWIN) || down(VK_RWIN);
  return win == ((hotKey & kHotKeyWin) != 0) && down(VK_CONTROL) == ((hotKey & kHotKeyCtrl) != 0) &&
         down(VK_SHIFT) == ((hotKey & kHotKeyShift) != 0) && down(VK_MENU) == ((hotKey & kHotKeyAlt) != 0);
}

int ProcessDpiAwareness() {
  using TGetAwareness = HRESULT(WINAPI*)(HANDLE, int*);
  static const auto get = [] {
    HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<TGetAwareness>(reinterpret_cast<void*>(::GetProcAddress(shcore, "GetProcessDpiAwareness"))) : nullptr;
  }();
  int value = 0;
  if (!get || FAILED(get(nullptr, &value))) return 0;
  return value;
}

int DisplayNumberOf(TMonitorHandle monitor) {
  const uint32_t device = MMCGetDeviceIndexFromHMonitor(monitor, MMCGetMonitorRects(true, cfmMakeEmpty));
  return device == 0xFFFFFFFFu ? -1 : static_cast<int>(device) + 1;
}

}  // namespace

TMoveToMonitorAction::~TMoveToMonitorAction() = default;

void TMoveToMonitorAction::Initialize() {
  TAction::Initialize();
  FMode = mtmKeepRatio;
}

void TMoveToMonitorAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "move_to_monitor_mode") {
    const int mode = std::atoi(value.AsString().c_str());
    // Other numbers keep the default: no mode stands behind them.
    if (mode >= mtmAsIs && mode <= mtmKeepVisible) FMode = static_cast<TMoveToMonitorMode>(mode);
  } else if (key == "compatibility_mode") {
    FCompatibilityMode = ActionParamToBoolean(value, false);
  } else if (key == "move_mouse_to_window") {
    FMoveMouseToWindow = ActionParamToBoolean(value, false);
  } else if (key == "modifiers") {
    FMoveMouseModifiers = TextToHotKey(value.AsString());
  } else {
    TAction::SetParam(key, value);
  }
}

void TMoveToMonitorAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("MOVETOMONITOR", "MOVETOMONITOR", "", "", 0));
  SetCurrentOperation(ops.GetItems("MOVETOMONITOR"));
  SetNextOperation(ops.GetItems("MOVETOMONITOR"));
}

void TMoveToMonitorAction::Bind() {
  TMessageHandlerAction::Bind();
  FAeroSnapAction = std::dynamic_pointer_cast<IAeroSnapAction>(FindOwnerAction(GetOwner(), "AeroSnap"));
  if (const auto handler = GetWindowHandler())
    handler->PropChangeSubscribe(std::dynamic_pointer_cast<IPropChangeSubscriber>(shared_from_this()));
}

void TMoveToMonitorAction::Unbind() {
  if (const auto handler = GetWindowHandler())
    handler->PropChangeUnsubscribe(std::dynamic_pointer_cast<IPropChangeSubscriber>(shared_from_this()));
  FAeroSnapAction.reset();
  TMessageHandlerAction::Unbind();
}

bool TMoveToMonitorAction::IsProperWindow(HWND wnd) {
  const auto handler = GetWindowHandler();
  return TMessageHandlerAction::IsProperWindow(wnd) && !(handler && handler->IsMDI());
}

bool TMoveToMonitorAction::IsEnabled() const {
  return TMessageHandlerAction::IsEnabled() && PlacementMonitorCount() > 1;
}

void TMoveToMonitorAction::AttachWindow() {
  TMessageHandlerAction::AttachWindow();
  FDetached = false;
}

void TMoveToMonitorAction::DetachWindow() {
  FDetached = true;
  if (FShowSelectorTimer) FShowSelectorTimer->SetEnabled(false);
  FShowSelectorTimer = nullptr;
  FMoveMouseStoredContext.reset();
  DoCloseExtendedUI();
  {
    std::lock_guard<std::mutex> guard(FSelectorLock);
    FFramePreview.reset();
  }
  ForgetRequests();
  RemoveRegion();
  if (const HWND wnd = GetWnd()) ForgetAeroSnapNormalPosition(wnd);
  TMessageHandlerAction::DetachWindow();
}

void TMoveToMonitorAction::OnPropChanged(const std::string& name, uintptr_t) {
  if (_stricmp(name.c_str(), "AeroSnapNormalPosition") != 0) return;
  if (const HWND wnd = GetWnd()) FAeroSnapNormalPosition = GetAeroSnapNormalPosition(wnd);
}

HWND TMoveToMonitorAction::SubjectWindow() const {
  const HWND wnd = GetWnd();
  if (!wnd) return nullptr;
  const HWND root = ::GetAncestor(wnd, GA_ROOT);
  if (root && GetNormalizedWindowClassName(root).find("Clover_WidgetWin_") != std::string::npos) return root;
  return wnd;
}

TRect TMoveToMonitorAction::MapRectToMonitor(HWND wnd, TMonitorHandle source, TMonitorHandle target,
                                             const TRect& sourceWork, const TRect& targetWork, const TRect& rect,
                                             bool& sizeChanged) const {
  const bool sizeable = (::GetWindowLongPtrW(wnd, GWL_STYLE) & WS_THICKFRAME) != 0;
  const int awareness = ProcessDpiAwareness();
  if (awareness == 1) {
    TRect r = rect, s = sourceWork, t = targetWork;
    MMCMapLogicalToPhysicalPoints(source, reinterpret_cast<TPoint*>(&r), 2);
    MMCMapLogicalToPhysicalPoints(source, reinterpret_cast<TPoint*>(&s), 2);
    MMCMapLogicalToPhysicalPoints(target, reinterpret_cast<TPoint*>(&t), 2);
    TRect result = MapRectBetweenWorkAreas(FMode, sizeable, s, t, r, 96, 96, sizeChanged);
    MMCMapPhysicalToLogicalPoints(target, reinterpret_cast<TPoint*>(&result), 2);
    sizeChanged = sizeChanged || RectWidth(result) != RectWidth(rect) || RectHeight(result) != RectHeight(rect);
    return result;
  }
  int from = 96, to = 96;
  if (awareness == 2) {
    from = PlacementMonitorDpi(source);
    to = PlacementMonitorDpi(target);
  }
  return MapRectBetweenWorkAreas(FMode, sizeable, sourceWork, targetWork, rect, from, to, sizeChanged);
}

TSnapKind TMoveToMonitorAction::HalfSnapKindOf(HWND wnd, TMonitorHandle monitor) const {
  return GetHalfSnapKind(PlacementWorkRect(monitor), WindowRectOf(wnd), !IsRectEmpty(FAeroSnapNormalPosition));
}

bool TMoveToMonitorAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  if (operationName != "MOVETOMONITOR" || PlacementMonitorCount() <= 1) return false;
  const auto handler = GetWindowHandler();
  const HWND wnd = SubjectWindow();
  if (!handler || !wnd) return false;
  const std::string mode = GetAgentParamValue(context, "monitor_indexing_mode", Variant(std::string())).AsString();

  // Restrictions would undo the move; they come back whatever happens.
  const uintptr_t restrictions = handler->GetProp("IsRestrictionsActive", 0);
  if (restrictions) handler->SetProp("IsRestrictionsActive", 0);
  struct TRestore {
    std::shared_ptr<IWindowHandler> Handler;
    uintptr_t Value;
    ~TRestore() {
      if (Value) Handler->SetProp("IsRestrictionsActive", Value);
    }
  } restore{handler, restrictions};

  const TMonitorHandle current = PlacementMonitorOfWindow(wnd);
  const TMonitors monitors = PlacementMonitors();
  TMonitorHandle target = nullptr;
  if (mode == "mouse") {
    const bool creation = OwnerNameOf(context) == "CreateMessage";
    const uint32_t atom = AddSharedAtoms().MoveToMonitorWithMouse;
    if (creation && atom && ::GetPropW(wnd, AtomName(atom))) return false;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    target = PlacementMonitorOfPoint(cursor);
    if (creation && atom) SetWindowPropConsoleAware(wnd, AtomName(atom), reinterpret_cast<HANDLE>(1));
  } else if (mode == "parent") {
    const HWND parent = ::GetParent(wnd);
    target = PlacementMonitorOfWindow(parent ? parent : wnd);
  } else if (mode == "primary") {
    target = PlacementPrimaryMonitor();
  } else if (mode.empty()) {
    const int position = ResolveMonitorPosition(IntParam(context, "monitor_index", 0),
                                                PlacementMonitorPosition(current), static_cast<int>(monitors.size()));
    if (position >= 0) target = monitors[position];
  } else {
    return false;
  }
  if (!target || target == current) return false;
  if (!MoveWindowTo(wnd, current, target, context)) return false;
  if (FMoveMouseToWindow && ExactModifiersHeld(FMoveMouseModifiers)) MoveMouseToWindow(context);
  return true;
}

void TMoveToMonitorAction::PlaceWindow(HWND wnd, const TRect& rect, UINT extraFlags) {
  const auto handler = GetWindowHandler();
  RECT rc = ToRECT(rect);
  AdjustRectToParentCoordinates(wnd, rc);
  if (handler) handler->SetTargetRectForDPIChange(ToRECT(rect));
  struct TReset {
    std::shared_ptr<IWindowHandler> Handler;
    ~TReset() {
      if (Handler) Handler->ResetTargetRectForDPIChange();
    }
  } reset{handler};
  PlacementSetWindowPos(wnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                        SWP_NOZORDER | SWP_NOACTIVATE | extraFlags);
}

bool TMoveToMonitorAction::MoveWindowTo(HWND wnd, TMonitorHandle current, TMonitorHandle target,
                                        const std::shared_ptr<IEAAgent>&) {
  const auto handler = GetWindowHandler();
  bool maximized = ::IsZoomed(wnd) != FALSE;
  const bool iconic = ::IsIconic(wnd) != FALSE;
  const uint32_t pinnedAtom = AddSharedAtoms().PinnedToDesktop;
  const bool pinned = pinnedAtom && ::GetPropW(wnd, AtomName(pinnedAtom));
  // Both come back on every way out, a raising move included.
  std::optional<TMinimizeAnimationOff> animation;
  std::optional<TCloakGuard> cloak;
  if (maximized) {
    cloak.emplace(wnd, true);
    animation.emplace();
  }
  const bool restoreFirst = maximized && (FCompatibilityMode || pinned);
  if (restoreFirst) {
    ::ShowWindow(wnd, SW_RESTORE);
    maximized = false;
  }
  const TRect sourceWork = PlacementWorkRect(current), targetWork = PlacementWorkRect(target);
  const TRect rect = WindowRectOf(wnd);
  bool sizeChanged = false;

  if (iconic) {
    const TRect normal = WorkspaceToScreenRect(wnd, current, GetWindowNormalRect(wnd));
    const TRect mapped = MapRectToMonitor(wnd, current, target, sourceWork, targetWork, normal, sizeChanged);
    if (handler) handler->SetTargetRectForDPIChange(ToRECT(mapped));
    SetWindowNormalRect(wnd, ScreenToWorkspaceRect(wnd, target, mapped), false);
  } else if (maximized) {
    const int l = sourceWork.left - rect.left, t = sourceWork.top - rect.top;
    const int r = rect.right - sourceWork.right, b = rect.bottom - sourceWork.bottom;
    const bool chrome = handler && handler->IsGoogleChromeWindow();
    const TRect normalBefore = GetWindowNormalRect(wnd);
    const UINT flags = SWP_NOACTIVATE | SWP_NOZORDER;
    if (MMCIsPrimaryMonitor(target))
      PlacementSetWindowPos(wnd, nullptr, targetWork.left, targetWork.top, RectWidth(targetWork),
                            RectHeight(targetWork) - 1, flags);
    const TRect placed{targetWork.left - l, targetWork.top - t, targetWork.right + r, targetWork.bottom + b};
    PlacementSetWindowPos(wnd, nullptr, placed.left, placed.top, RectWidth(placed), RectHeight(placed), flags);
    const TRect normal = WorkspaceToScreenRect(wnd, current, chrome ? normalBefore : GetWindowNormalRect(wnd));
    const TRect mapped = MapRectToMonitor(wnd, current, target, sourceWork, targetWork, normal, sizeChanged);
    SetWindowNormalRect(wnd, ScreenToWorkspaceRect(wnd, target, mapped), chrome);
    if (!PlacementThemeActive()) {
      RemoveRegion();
      HRGN region = ::CreateRectRgn(targetWork.left - placed.left, targetWork.top - placed.top,
                                    targetWork.right - placed.left, targetWork.bottom - placed.top);
      if (region && ::SetWindowRgn(wnd, region, TRUE)) {
        FRegionChanged = true;
      } else if (region) {
        ::DeleteObject(region);
      }
    }
  } else {
    TRect newRect;
    const TSnapKind kind = HalfSnapKindOf(wnd, current);
    if (kind != skNone) {
      newRect = HalfSnapRect(kind, targetWork);
      sizeChanged = true;
      bool ignored = false;
      const TRect kept = MapRectToMonitor(wnd, current, target, sourceWork, targetWork,
                                          WorkspaceToScreenRect(wnd, current, FAeroSnapNormalPosition), ignored);
      FAeroSnapNormalPosition = ScreenToWorkspaceRect(wnd, target, kept);
      if (handler && FAeroSnapAction.lock()) PublishAeroSnapNormalPosition(*handler, FAeroSnapNormalPosition);
    } else {
      newRect = MapRectToMonitor(wnd, current, target, sourceWork, targetWork, rect, sizeChanged);
    }
    if (pinned) ::MoveWindow(wnd, rect.left + 1, rect.top, RectWidth(rect), RectHeight(rect), FALSE);
    PlaceWindow(wnd, newRect, sizeChanged ? 0 : SWP_NOSIZE);
  }
  if (restoreFirst) ::ShowWindow(wnd, SW_SHOWMAXIMIZED);
  return true;
}

void TMoveToMonitorAction::RemoveRegion() {
  if (!FRegionChanged) return;
  FRegionChanged = false;
  if (const HWND wnd = GetWnd(); wnd && ::IsWindow(wnd)) ::SetWindowRgn(wnd, nullptr, FALSE);
}

void TMoveToMonitorAction::ResetAeroSnapState() {
  FAeroSnapNormalPosition = TRect{};
  if (const auto aero = FAeroSnapAction.lock()) aero->ResetAeroSnap();
}

TRect TMoveToMonitorAction::CalcTargetRect(TMonitorHandle target, int alignment, bool useNormalPosition) {
  const HWND wnd = SubjectWindow();
  const TMonitorHandle current = PlacementMonitorOfWindow(wnd);
  const TSnapKind kind = HalfSnapKindOf(wnd, current);
  const TRect sourceWork = PlacementWorkRect(current), targetWork = PlacementWorkRect(target);
  TRect start;
  if (alignment >= 0 || useNormalPosition) {
    start = WorkspaceToScreenRect(wnd, current, kind != skNone ? FAeroSnapNormalPosition : GetWindowNormalRect(wnd));
  } else if (kind != skNone) {
    return HalfSnapRect(kind, targetWork);
  } else {
    start = WindowRectOf(wnd);
  }
  bool changed = false;
  TRect r = MapRectToMonitor(wnd, current, target, sourceWork, targetWork, start, changed);
  if (alignment >= 0 && alignment <= 8) {
    const TPoint p = AlignRectTopLeft(alignment, targetWork, r, 0, 0);
    OffsetRect(r, p.x - r.left, p.y - r.top);
  }
  return r;
}

TRect TMoveToMonitorAction::CalcDragPreviewRect(POINT, POINT pt, int monitorIndex) {
  if (monitorIndex < 0 || monitorIndex >= static_cast<int>(FSelectorMonitors.size())) return TRect{};
  const TMonitorHandle monitor = FSelectorMonitors[monitorIndex];
  const TRect base = CalcTargetRect(monitor, -1, true);
  return DragPreviewRect(RectWidth(base), RectHeight(base), TPoint{pt.x, pt.y}, PlacementWorkRect(monitor),
                         PlacementMonitorDpi(monitor));
}

// ---- menus and captions --------------------------------------------------------------------

void TMoveToMonitorAction::UpdateOperationInfo(const std::shared_ptr<IOperation>& op,
                                               const std::shared_ptr<IEAAgent>& context) {
  if (!op || op->GetName() != "MOVETOMONITOR") return;
  const auto ctx = ResolveOperationContext(context, op);
  const int index = IntParam(ctx, "monitor_index", 0);
  if (index == 0) return;
  const TMonitors monitors = PlacementMonitors();
  int k = index;
  if (index > 0) {
    if (index <= static_cast<int>(monitors.size())) k = DisplayNumberOf(monitors[index - 1]);
  } else {
    const int position = ResolveMonitorPosition(index, PlacementMonitorPosition(PlacementMonitorOfWindow(GetWnd())),
                                                static_cast<int>(monitors.size()));
    if (position < 0) return;
    k = DisplayNumberOf(monitors[position]);
  }
  op->SetCaption(GetLocalizedParam("MMA_MoveTo", "") + " " + GetLocalizedParam("MMA_Monitor", "") + " " +
                 std::to_string(k));
}

std::string TMoveToMonitorAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) {
  const auto handler = GetWindowHandler();
  if (kind != TMenuKind::mkNormal || (handler && handler->IsMDI())) return {};
  const TMonitors monitors = PlacementMonitors();
  if (monitors.size() <= 1) return {};
  if (monitors.size() == 2) {
    const TMonitorHandle current = PlacementMonitorOfWindow(GetWnd());
    const int other = monitors[0] == current ? 1 : 0;
    const std::string caption = GetLocalizedParam("MMA_MoveTo", "") + " " + GetLocalizedParam("MMA_Monitor", "") +
                                " " + std::to_string(DisplayNumberOf(monitors[other]));
    return "\\item={" +
           FormatMenuItem("MoveToMonitorAction_MoveToMonitor_" + std::to_string(other + 1), caption, true, false,
                          false) +
           "}";
  }
  return "\\item={" +
         FormatMenuItem("MoveToMonitorAction_SubMenu", GetLocalizedParam("MMA_MoveTo", "") + "...", true, false,
                        false) +
         "}";
}

bool TMoveToMonitorAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                              TMenuKind kind) {
  if (TAction::ExecuteMenuCommand(name, context, kind)) return true;
  static const std::string kPrefix = "MoveToMonitorAction_MoveToMonitor_";
  if (name == "MoveToMonitorAction_SubMenu") {
    SetContextFullName(GetAgentFullName(context, GetOwner()) + ".MonitorSelector");
    FMoveMouseStoredContext = context;
    FMoveMouseStoredName.clear();
    ShowMonitorSelector();
    return true;
  }
  if (name.rfind(kPrefix, 0) != 0) return false;
  const std::string rest = name.substr(kPrefix.size());
  if (rest.empty() || rest.size() > 3 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
  FMoveMouseStoredContext = context;
  FMoveMouseStoredName.clear();
  return ExecuteOperation("MOVETOMONITOR",
                          MakeContextAgent(context, "\\monitor_index=" + rest + "\\overridable_context=0"));
}

// ---- the selector ----------------------------------------------------------------------------

void TMoveToMonitorAction::DoShowExtendedUI(TUIContext, const std::shared_ptr<IEAAgent>& context) {
  const auto handler = GetWindowHandler();
  if (!handler || handler->IsMDI() || PlacementMonitorCount() <= 1) return;
  SetContextFullName(GetAgentFullName(context, GetOwner()) + ".MonitorSelector");
  FMoveMouseStoredContext = context;
  FMoveMouseStoredName.clear();
  ShowMonitorSelector();
}

void TMoveToMonitorAction::DoCloseExtendedUI() {
  std::shared_ptr<TExtendedMonitorSelector> selector;
  {
    std::lock_guard<std::mutex> guard(FSelectorLock);
    selector = FMonitorSelector;
  }
  if (selector) selector->Close();
}

std::shared_ptr<IExtendedMonitorSelector> TMoveToMonitorAction::Selector() const {
  std::lock_guard<std::mutex> guard(FSelectorLock);
  return FMonitorSelector;
}

void TMoveToMonitorAction::ShowMonitorSelector() {
  const HWND wnd = SubjectWindow();
  if (!wnd) return;
  std::shared_ptr<TExtendedMonitorSelector> selector;
  {
    std::lock_guard<std::mutex> guard(FSelectorLock);
    if (FMonitorSelector) return;
    FClickedMonitorIndex = -1;
    FTargetWnd = wnd;
    FSelectorMonitors = PlacementMonitors();
    FMonitorSelector = selector = std::make_shared<TExtendedMonitorSelector>(
        std::dynamic_pointer_cast<IExtendedMonitorSelectorOwner>(shared_from_this()), wnd,
        GetLocalizedParam("MMA_MoveTo", ""));
    if (!FFramePreview) {
      FFramePreview = std::make_unique<TSnapPreviewWindow>();
      FFramePreview->SetPreviewColor(::GetSysColor(COLOR_BACKGROUND));
      FFramePreview->SetPreviewTransparencyLevel(128);
      FFramePreview->CreatePreviewWindow(true, false, true);
    }
  }
  selector->Init();
}

void TMoveToMonitorAction::OnSelectorClosed() {
  std::shared_ptr<TExtendedMonitorSelector> selector;
  {
    std::lock_guard<std::mutex> guard(FSelectorLock);
    FFramePreview.reset();
    selector = std::move(FMonitorSelector);
  }
  if (selector) selector->Done();
}

void TMoveToMonitorAction::OnHotItemChanged(int index) {
  if (FDetached) return;
  std::lock_guard<std::mutex> guard(FSelectorLock);
  const int previous = FOldMonitorIndex;
  FOldMonitorIndex = index;
  (void)previous;
  if (!FMonitorSelector || !FFramePreview) return;
  if (index == -1) {
    FFramePreview->HidePreviewWindow();
    return;
  }
  if (index >= static_cast<int>(FSelectorMonitors.size())) return;
  if (index != FMonitorSelector->GetPreviewMonitorIndex() && FMonitorSelector->GetActionRectMaximizedIndex() == -1 &&
      !FMonitorSelector->GetPreviewMoveState()) {
    FFramePreviewRect = CalcTargetRect(FSelectorMonitors[index], -1, false);
    FFramePreview->ShowPreviewWindow(ToRECT(FFramePreviewRect), FMonitorSelector->GetWnd());
    FMonitorSelector->SetWindowShadowRect(ToRECT(FFramePreviewRect));
  }
}

void TMoveToMonitorAction::OnMouseButtonDown(int index, POINT pt) {
  FClickedPoint = pt;
  if (index != -1) FClickedMonitorIndex = index;
}

void TMoveToMonitorAction::OnMovePreview(POINT pt) {
  if (FDetached) return;
  std::lock_guard<std::mutex> guard(FSelectorLock);
  if (!FMonitorSelector) return;
  FFramePreviewRect = CalcDragPreviewRect(FClickedPoint, pt, FMonitorSelector->GetSelectedIndex());
  if (IsRectEmpty(FFramePreviewRect)) return;
  if (FFramePreview) FFramePreview->ShowPreviewWindow(ToRECT(FFramePreviewRect), FMonitorSelector->GetWnd());
  FMonitorSelector->SetWindowRect(ToRECT(FFramePreviewRect));
}

void TMoveToMonitorAction::OnActivePointChange(int monitorIndex, int activePointIndex) {
  if (FDetached) return;
  std::lock_guard<std::mutex> guard(FSelectorLock);
  if (!FMonitorSelector) return;
  const bool valid = monitorIndex >= 0 && monitorIndex < static_cast<int>(FSelectorMonitors.size());
  if (valid && (monitorIndex != FMonitorSelector->GetPreviewMonitorIndex() || activePointIndex != -1)) {
    RECT r = ToRECT(CalcTargetRect(FSelectorMonitors[monitorIndex], activePointIndex, false));
    const auto handler = GetWindowHandler();
    if (!(handler && handler->IsMDI())) AdjustRectForFrameBounds(FTargetWnd, r, 1);
    FFramePreviewRect = ToTRect(r);
    if (FFramePreview) FFramePreview->ShowPreviewWindow(r, FMonitorSelector->GetWnd());
    FMonitorSelector->SetWindowShadowRect(r);
  } else {
    if (FFramePreview) FFramePreview->HidePreviewWindow();
    FMonitorSelector->SetWindowShadowRect(RECT{});
  }
}

void TMoveToMonitorAction::OnActiveBorderChange(TSnapKind snapKind) {
  if (FDetached) return;
  std::lock_guard<std::mutex> guard(FSelectorLock);
  if (!FMonitorSelector) return;
  const int index = FMonitorSelector->GetSelectedIndex();
  if (index < 0 || index >= static_cast<int>(FSelectorMonitors.size())) return;
  FFramePreviewRect = HalfSnapRect(snapKind, PlacementWorkRect(FSelectorMonitors[index]));
  if (FFramePreview) FFramePreview->ShowPreviewWindow(ToRECT(FFramePreviewRect), FMonitorSelector->GetWnd());
  FMonitorSelector->SetWindowRect(ToRECT(FFramePreviewRect));
}

void TMoveToMonitorAction::OnMouseButtonUp(int index, int align, bool wasMoved, POINT upPt, TSnapKind snapKind) {
  if (FDetached) return;
  std::shared_ptr<TExtendedMonitorSelector> selector;
  TMoveRequest request;
  bool post = false;
  {
    std::lock_guard<std::mutex> guard(FSelectorLock);
    if (FFramePreview) FFramePreview->HidePreviewWindow();
    selector = FMonitorSelector;
    if (!selector) return;
    const bool valid = index >= 0 && index < static_cast<int>(FSelectorMonitors.size());
    if (valid &&
        (index != selector->GetPreviewMonitorIndex() || align != -1 || wasMoved || snapKind != skNone)) {
      request.ClickedPoint = FClickedPoint;
      request.ReleasePoint = upPt;
      request.Monitor = FSelectorMonitors[index];
      request.MonitorIndex = index;
      request.Alignment = align;
      request.Moved = wasMoved;
      request.SnapKind = snapKind;
      post = true;
    } else {
      selector->SetWindowRect(ToRECT(WindowRectOf(FTargetWnd)));
    }
  }
  if (post) {
    selector->Close();
    PostMoveRequest(request);
  }
}

void TMoveToMonitorAction::OnKeyDown(WPARAM vk) {
  if (vk != VK_ESCAPE) return;
  DoCloseExtendedUI();
}

// ---- requests from the selector ---------------------------------------------------------------

bool TMoveToMonitorAction::PostMoveRequest(const TMoveRequest& request) {
  if (FDetached) return false;
  const uintptr_t id = gNextRequestId++;
  {
    std::lock_guard<std::mutex> guard(FRequestLock);
    FRequests[id] = request;
  }
  const HWND wnd = FTargetWnd ? FTargetWnd : GetWnd();
  if (wnd && PostOwnServiceCode(wnd, svcMoveToMonitorDeferred, static_cast<LPARAM>(id)))
    return true;
  std::lock_guard<std::mutex> guard(FRequestLock);
  FRequests.erase(id);
  return false;
}

size_t TMoveToMonitorAction::PendingRequests() const {
  std::lock_guard<std::mutex> guard(FRequestLock);
  return FRequests.size();
}

void TMoveToMonitorAction::ForgetRequests() {
  std::lock_guard<std::mutex> guard(FRequestLock);
  FRequests.clear();
}

void TMoveToMonitorAction::HandleRequest(const TMoveRequest& request) {
  const HWND wnd = SubjectWindow();
  if (!wnd) return;
  // The monitors may have changed meanwhile: such a request is dropped.
  const TMonitors monitors = PlacementMonitors();
  if (request.MonitorIndex < 0 || request.MonitorIndex >= static_cast<int>(monitors.size()) ||
      monitors[request.MonitorIndex] != request.Monitor)
    return;
  const TMonitorHandle monitor = request.Monitor;
  if (!request.Moved && request.Alignment == -1) {
    ExecuteOperation("MOVETOMONITOR",
                     MakeContextAgent(nullptr, "\\monitor_index=" + std::to_string(request.MonitorIndex + 1) +
                                                   "\\overridable_context=0\\transient=-1"));
    return;
  }
  if (::IsZoomed(wnd)) {
    TMinimizeAnimationOff animation;
    ::ShowWindow(wnd, SW_RESTORE);
  }
  const auto handler = GetWindowHandler();
  if (request.Moved && request.SnapKind == skNone) {
    PlaceWindow(wnd, CalcDragPreviewRect(request.ClickedPoint, request.ReleasePoint, request.MonitorIndex), 0);
    ResetAeroSnapState();
    LogOperation("MOVE", nullptr);
  } else if (request.Moved && request.SnapKind == skMax) {
    const TRect normal = CalcTargetRect(monitor, -1, true);
    SetWindowNormalRect(wnd, ScreenToWorkspaceRect(wnd, monitor, normal), true);
    ResetAeroSnapState();
    LogOperation("MAXIMIZE", nullptr);
  } else if (request.Moved && (request.SnapKind == skLeft || request.SnapKind == skRight)) {
    const TMonitorHandle current = PlacementMonitorOfWindow(wnd);
    if (HalfSnapKindOf(wnd, current) != skNone) {
      bool ignored = false;
      const TRect kept = MapRectToMonitor(wnd, current, monitor, PlacementWorkRect(current), PlacementWorkRect(monitor),
                                          WorkspaceToScreenRect(wnd, current, FAeroSnapNormalPosition), ignored);
      FAeroSnapNormalPosition = ScreenToWorkspaceRect(wnd, monitor, kept);
    } else {
      FAeroSnapNormalPosition = ScreenToWorkspaceRect(wnd, monitor, CalcTargetRect(monitor, -1, true));
    }
    const std::string operation = request.SnapKind == skLeft ? "SNAPTOLEFT" : "SNAPTORIGHT";
    const auto aero = FAeroSnapAction.lock();
    const auto aeroAction = std::dynamic_pointer_cast<IEAAction>(aero);
    if (aero && aeroAction && aero->IsActive() && handler) {
      LogOperation("CALLACTION", MakeContextAgent(nullptr, "\\name=AeroSnap"));
      handler->SetProp("WindowIsInAeroSnap", 1);
      aeroAction->ExecuteOperation(operation, MakeContextAgent(nullptr, "\\monitor_index=" +
                                                                            std::to_string(request.MonitorIndex)));
      handler->SetProp("WindowIsInAeroSnap", 0);
      PublishAeroSnapNormalPosition(*handler, FAeroSnapNormalPosition);
    } else {
      PlaceWindow(wnd, HalfSnapRect(request.SnapKind, PlacementWorkRect(monitor)), 0);
      LogOperation(operation, nullptr);
    }
  } else {
    PlaceWindow(wnd, CalcTargetRect(monitor, request.Alignment, false), 0);
    ResetAeroSnapState();
    LogOperation("MOVETOMONITORWITHALIGN",
                 MakeContextAgent(nullptr, "\\window_alignment=" + std::to_string(request.Alignment)));
  }
  if (FMoveMouseToWindow && ExactModifiersHeld(FMoveMouseModifiers)) MoveMouseToWindow(nullptr);
}

// ---- messages --------------------------------------------------------------------------------

bool TMoveToMonitorAction::BeforeMessage(TMessage& message) {
  if (message.Msg == RegisterSharedMessages().ServiceMessage) {
    if (message.WParam == svcTaskbarPreviewMonitorSelector) {
      SetContextFullName("TaskbarPreview.MonitorSelector");
      FMoveMouseStoredContext = MakeContextAgent(nullptr, "\\name=TaskbarPreview");
      FMoveMouseStoredName = "TaskbarPreview";
      const HWND wnd = GetWnd();
      const auto handler = GetWindowHandler();
      if (wnd && ::IsWindow(wnd) && ::IsIconic(wnd) && handler) {
        if (!FShowSelectorTimer) {
          FShowSelectorTimer = handler->CreateNewTimer();
          if (FShowSelectorTimer) {
            FShowSelectorTimer->SetInterval(100);
            FShowSelectorTimer->SetOnTimer([this](TTimer& timer) {
              const HWND w = GetWnd();
              if (w && ::IsWindow(w) && !::IsIconic(w)) {
                timer.SetEnabled(false);
                ShowMonitorSelector();
              }
            });
          }
        }
        if (FShowSelectorTimer) FShowSelectorTimer->SetEnabled(true);
      } else {
        ShowMonitorSelector();
      }
      message.Result = 1;
      return true;
    }
    if (message.WParam == svcTaskbarPreviewNextMonitor) {
      SetContextFullName("TaskbarPreview");
      FMoveMouseStoredContext = MakeContextAgent(nullptr, "\\name=TaskbarPreview");
      FMoveMouseStoredName = "TaskbarPreview";
      message.Result =
          ExecuteOperation("MOVETOMONITOR", MakeContextAgent(nullptr, "\\monitor_index=-1\\overridable_context=0"))
              ? 1
              : 0;
      return true;
    }
  }
  return TMessageHandlerAction::BeforeMessage(message);
}

void TMoveToMonitorAction::AfterMessage(TMessage& message, bool handled) {
  TMessageHandlerAction::AfterMessage(message, handled);
  const auto handler = GetWindowHandler();
  if (message.Msg == RegisterSharedMessages().ServiceMessage) {
    if (message.WParam == svcMoveToMonitorDeferred) {
      TMoveRequest request;
      {
        std::lock_guard<std::mutex> guard(FRequestLock);
        const auto it = FRequests.find(static_cast<uintptr_t>(message.LParam));
        // Any process can post this message: only ids this action handed out count.
        if (it == FRequests.end()) return;
        request = it->second;
        FRequests.erase(it);
      }
      HandleRequest(request);
    } else if (message.WParam == svcRelayoutCaptionButtons) {
      NotifyObservers();
      const HWND wnd = SubjectWindow();
      bool onMonitor = false;
      const TRect rect = wnd ? WindowRectOf(wnd) : TRect{};
      for (const TRect& m : MMCGetDesktopMonitorsRects()) {
        TRect common;
        if (IntersectRect(common, m, rect)) onMonitor = true;
      }
      if (wnd && !onMonitor) {
        const bool compatibility = FCompatibilityMode;
        FCompatibilityMode = true;
        try {
          ExecuteOperation("MOVETOMONITOR",
                           MakeContextAgent(nullptr, "\\monitor_index=1\\monitor_indexing_mode=primary"
                                                     "\\overridable_context=0\\transient=-1"));
        } catch (...) {
        }
        FCompatibilityMode = compatibility;
      }
    }
    return;
  }
  switch (message.Msg) {
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(message.LParam);
      if (pos && !(pos->flags & SWP_NOMOVE) && !(handler && handler->InSizeMoveLoop())) NotifyObservers();
      break;
    }
    case WM_EXITSIZEMOVE:
      NotifyObservers();
      break;
    case WM_WINDOWPOSCHANGING:
      if (FRegionChanged && !::IsZoomed(GetWnd())) RemoveRegion();
      break;
    case WM_THEMECHANGED:
      RemoveRegion();
      break;
    default:
      break;
  }
}

// ---- the pointer -----------------------------------------------------------------------------

void TMoveToMonitorAction::MoveMouseToWindow(const std::shared_ptr<IEAAgent>& context) {
  const auto stored = std::move(FMoveMouseStoredContext);
  const std::string storedName = std::move(FMoveMouseStoredName);
  FMoveMouseStoredContext.reset();
  FMoveMouseStoredName.clear();
  const HWND wnd = SubjectWindow();
  if (!wnd) return;
  // Hot keys keep the pointer where the user has it.
  const std::string contextOwner = OwnerNameOf(context);
  if (contextOwner == "HotKeys" || contextOwner == "HotKey") return;
  POINT target{};
  bool found = false;
  for (const auto& agent : {context, stored}) {
    if (!agent || found) continue;
    const std::string owner = OwnerNameOf(agent);
    if (owner == "CaptionButtons" || owner == "ShowDisabledButtons") {
      if (const auto button = std::dynamic_pointer_cast<IEACaptionButtonAgent>(agent)) {
        const RECT r = button->GetScreenRect();
        target = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        found = true;
      }
    }
  }
  if (!found && (contextOwner == "WindowMenu" || OwnerNameOf(stored) == "WindowMenu" || storedName == "TaskbarPreview")) {
    const TRect r = WindowRectOf(wnd);
    const int h = GetCaptionHeight(wnd, 2);
    target = POINT{r.left + (h / 2) * 4, r.top + h / 2};
    found = true;
  }
  if (!found || !::SetCursorPos(target.x, target.y)) return;
  if (const auto client = GetProcessMessengerClient(); client && client->IsActive())
    client->SendMessage("VazorErav", 76, PackMessageFields({static_cast<int32_t>(target.x), static_cast<int32_t>(target.y)}),
                        0, nullptr, siMain);
  ShowMouseSonarWindow(target.x, target.y);
}

}  // namespace hook
