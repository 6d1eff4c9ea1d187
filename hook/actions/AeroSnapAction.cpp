#include "hook/actions/AeroSnapAction.h"

#include <windowsx.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "hook/actions/ActionConventions.h"
#include "hook/actions/AeroSnapNormalPosition.h"
#include "hook/actions/PlacementSystem.h"
#include "hook/core/EmbeddedApplication.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "hook/support/MMCRoutines.h"
#include "hook/support/MessengerClient.h"
#include "hook/support/Timers.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "support/uAeroSnapWindows.h"

namespace hook {

// ---- system settings ----

namespace {

std::mutex& QueryLock() {
  static std::mutex lock;
  return lock;
}
TSpiBoolQuery& Query() {
  static TSpiBoolQuery query;
  return query;
}

bool QuerySetting(UINT action) {
  TSpiBoolQuery query;
  {
    std::lock_guard guard(QueryLock());
    query = Query();
  }
  BOOL value = FALSE;
  if (query) return query(action, value) && value;
  return ::SystemParametersInfoW(action, 0, &value, 0) && value;
}

}  // namespace

TSpiBoolQuery SetAeroSnapSettingsQuery(TSpiBoolQuery query) {
  std::lock_guard guard(QueryLock());
  TSpiBoolQuery previous = std::move(Query());
  Query() = std::move(query);
  return previous;
}

bool AreSystemSnapSettingsOn() {
  // SPI_GETWINARRANGING, SPI_GETDRAGFROMMAXIMIZE, SPI_GETSNAPSIZING, SPI_GETDOCKMOVING.
  for (UINT action : {0x0082u, 0x008Cu, 0x008Eu, 0x0090u})
    if (!QuerySetting(action)) return false;
  return true;
}

namespace {

bool ComputeSystemVersionOk() {
  return !(GetOSVersionFlags().AtLeast7 && AreSystemSnapSettingsOn());
}

// ---- the loop's CBT hook ----

thread_local bool tMoveSizeCompleted = false;

LRESULT CALLBACK AeroSnapCBTHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  IncActiveCallCount();
  if (code == HCBT_MOVESIZE) tMoveSizeCompleted = true;
  const LRESULT result = ::CallNextHookEx(nullptr, code, wParam, lParam);
  DecActiveCallCount();
  return result;
}

TRect MonitorRectOf(TMonitorHandle monitor) {
  TRect r{};
  MMCGetDesktopMonitorRect(monitor, r);
  return r;
}

WINDOWPLACEMENT PlacementOf(HWND wnd) {
  WINDOWPLACEMENT p{};
  p.length = sizeof(p);
  ::GetWindowPlacement(wnd, &p);
  return p;
}

// The pointer where the message being handled was taken: inside a move/size loop the loop's own
// view of it (Wine's other threads may still see an earlier position).
POINT MessagePointer() {
  const DWORD pos = ::GetMessagePos();
  return {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
}

int CaptionHeight() {
  return ::GetSystemMetrics(SM_CYCAPTION);
}

bool ExactModifiersHeld(uint32_t keys) {
  return ModifierKeysMatch(keys, false);
}

}  // namespace

bool ThreadMoveSizeCompleted() {
  return tMoveSizeCompleted;
}

// The CBT hook of one move/size loop, on the loop's thread; removed when it goes (loop end,
// detach, the action's end), so no hook outlives the library.
class TAeroSnapAction::TLoopHook {
 public:
  TLoopHook() {
    tMoveSizeCompleted = false;
    FHook.reset(::SetWindowsHookExW(WH_CBT, AeroSnapCBTHookProc, nullptr, ::GetCurrentThreadId()));
  }

 private:
  TUniqueHook FHook;
};

// ---- zone layout of the desktop ----

void GetDesktopSnapRects(TSnapRectsInfo& info, HWND excludeWnd) {
  info.Monitors = MMCGetDesktopMonitors();
  info.MonitorRects.clear();
  TRects monitorRects;
  for (TMonitorHandle m : info.Monitors) {
    TRect work{};
    MMCGetDesktopMonitorWorkRect(m, work);
    info.MonitorRects.push_back(work);
    monitorRects.push_back(MonitorRectOf(m));
  }
  TWindowLayout layout;
  {
    // The left-out window is marked while the windows are read; the mark goes on every path.
    struct TExcludeMark {
      HWND W = nullptr;
      explicit TExcludeMark(HWND w) {
        if (w && ::SetPropA(w, kAeroSnapExcludeProp, reinterpret_cast<HANDLE>(1))) W = w;
      }
      ~TExcludeMark() {
        if (W) ::RemovePropA(W, kAeroSnapExcludeProp);
      }
    } mark(excludeWnd);
    CollectWindowLayout(layout);
  }
  // Monitors as the desktop list knows them (the multi-monitor client may split or join them).
  for (TSnappedWindowInfo& w : layout) {
    const int i = FindMostOverlappingRect(monitorRects, w.WndRc);
    const int j = i >= 0 ? i : FindNearestRect(monitorRects, RectCenter(w.WndRc));
    w.Monitor = j >= 0 ? info.Monitors[static_cast<size_t>(j)] : nullptr;
  }
  TDesktopSnapLayout snapped;
  ComputeDesktopSnapLayout(layout, info.Monitors, info.MonitorRects, excludeWnd, snapped);
  info.SnapRects.clear();
  for (size_t i = 0; i < info.Monitors.size(); ++i)
    info.SnapRects.push_back(CalcSnapZones(info.MonitorRects[i], snapped.SnapRects[i]));
}

namespace {

// The monitors' rectangles, in physical pixels where the system scales per monitor.
TRects PointerMonitorRects(const TSnapRectsInfo& info) {
  const bool physical = GetOSVersionFlags().AtLeast81;
  TRects rects;
  for (TMonitorHandle m : info.Monitors) {
    TRect r = MonitorRectOf(m);
    if (physical) MMCMapLogicalToPhysicalPoints(m, reinterpret_cast<TPoint*>(&r), 2);
    rects.push_back(r);
  }
  return rects;
}

int PointerMonitorIndexIn(const TRects& rects, POINT pointer, HWND wnd) {
  TPoint p{pointer.x, pointer.y};
  if (GetOSVersionFlags().AtLeast81) {
    POINT pp = pointer;
    if (wnd && DynLogicalToPhysicalPointForPerMonitorDPI(wnd, &pp)) p = {pp.x, pp.y};
  }
  // The first that holds the point without its right and bottom edges, else the last with them.
  int inclusive = -1;
  for (size_t i = 0; i < rects.size(); ++i) {
    const TRect& r = rects[i];
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return static_cast<int>(i);
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) inclusive = static_cast<int>(i);
  }
  if (inclusive >= 0) return inclusive;
  // Outside every monitor: the nearest one.
  return FindNearestRect(rects, p);
}

}  // namespace

int GetPointerMonitorIndex(const TSnapRectsInfo& info, POINT pointer, HWND wnd) {
  return PointerMonitorIndexIn(PointerMonitorRects(info), pointer, wnd);
}

// ---- the action ----

TAeroSnapAction::TAeroSnapAction() = default;
TAeroSnapAction::~TAeroSnapAction() = default;

void TAeroSnapAction::Initialize() {
  TMessageHandlerAction::Initialize();
  FSystemVersionOk = ComputeSystemVersionOk();
  FWindowStylesOk = false;
  FIsExclusion = HostProcessFlags().IsMaxqda;
  FUsePreview = true;
  FPreviewColor = ::GetSysColor(COLOR_BACKGROUND);
  FPreviewTransparencyLevel = 50;
  FModifierKeys = 0;
  SetLoggingPolicy(TLoggingPolicy::lpLogAnyway);
}

void TAeroSnapAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "use_preview") {
    FUsePreview = ActionParamToBoolean(value, true);
  } else if (key == "preview_color") {
    char* end = nullptr;
    const std::string text = value.AsString();
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (!text.empty() && end && *end == 0) FPreviewColor = static_cast<COLORREF>(n);
  } else if (key == "preview_transparency_level") {
    char* end = nullptr;
    const std::string text = value.AsString();
    const long n = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && end && *end == 0) FPreviewTransparencyLevel = static_cast<int>(std::clamp(n, 0L, 100L));
  } else if (key == "modifiers") {
    FModifierKeys = TextToHotKey(value.AsString());
  } else {
    TMessageHandlerAction::SetParam(key, value);
  }
}

void TAeroSnapAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("SNAPTORECT", "SNAPTORECT", "", "", 0));
  ops.Add(CreateOperation("SNAPTOLEFT", "SNAPTOLEFT", "", "", 0));
  ops.Add(CreateOperation("SNAPTORIGHT", "SNAPTORIGHT", "", "", 0));
  SetCurrentOperation(ops.GetItems("SNAPTORECT"));
  SetNextOperation(ops.GetItems("SNAPTORECT"));
}

void TAeroSnapAction::Bind() {
  TMessageHandlerAction::Bind();
  if (const auto app = GetEmbeddedApplication())
    FRovivodOvedoviPlugin = std::dynamic_pointer_cast<IRovivodOvedoviPlugin>(app->GetPlugin(kDividerPluginName));
  if (const auto handler = GetWindowHandler())
    handler->PropChangeSubscribe(SelfRef<IPropChangeSubscriber>(static_cast<IPropChangeSubscriber*>(this)));
}

void TAeroSnapAction::Unbind() {
  FRovivodOvedoviPlugin.reset();
  if (const auto handler = GetWindowHandler())
    handler->PropChangeUnsubscribe(SelfRef<IPropChangeSubscriber>(static_cast<IPropChangeSubscriber*>(this)));
  TMessageHandlerAction::Unbind();
}

void TAeroSnapAction::AttachWindow() {
  TMessageHandlerAction::AttachWindow();
  const HWND wnd = GetWnd();
  FWindowStylesOk = wnd && HasWindowStyle(wnd, WS_THICKFRAME) && HasWindowStyle(wnd, WS_MAXIMIZEBOX);
  if (const auto handler = GetWindowHandler())
    handler->Office2007SubclassingSubscribe(
        SelfRef<IOffice2007MenuBarMessageHandler>(static_cast<IOffice2007MenuBarMessageHandler*>(this)));
  FWindowIsInAeroSnap = false;
}

void TAeroSnapAction::DetachWindow() {
  const HWND wnd = GetWnd();
  // Nothing of a running loop or drag stays behind: the hook, the preview, the capture.
  FCBTHook.reset();
  FInSizeMove = false;
  if (FInMaximizedDragging && wnd && ::GetCapture() == wnd) ::ReleaseCapture();
  EndMaximizedDrag();
  DestroyPreview();
  StopUpkeepTimer();
  if (const auto handler = GetWindowHandler())
    handler->Office2007SubclassingUnsubscribe(
        SelfRef<IOffice2007MenuBarMessageHandler>(static_cast<IOffice2007MenuBarMessageHandler*>(this)));
  if (wnd) ForgetAeroSnapNormalPosition(wnd);
  TMessageHandlerAction::DetachWindow();
}

void TAeroSnapAction::ResetAeroSnap() {
  FWindowIsInAeroSnap = false;
  FModes = {};
}

void TAeroSnapAction::OnPropChanged(const std::string& name, uintptr_t value) {
  if (_stricmp(name.c_str(), "WindowIsInAeroSnap") == 0) {
    FWindowIsInAeroSnap = value != 0;
  } else if (_stricmp(name.c_str(), "AeroSnapNormalPosition") == 0) {
    if (const HWND wnd = GetWnd()) FNormalRect = GetAeroSnapNormalPosition(wnd);
  }
}

bool TAeroSnapAction::IsMdiChild() const {
  const auto handler = GetWindowHandler();
  return handler && handler->IsMDI();
}

HWND TAeroSnapAction::MdiParent() const {
  return IsMdiChild() ? ::GetParent(GetWnd()) : nullptr;
}

POINT TAeroSnapAction::PointerInWindowSpace() const {
  POINT p = MessagePointer();
  if (const HWND parent = MdiParent()) ::ScreenToClient(parent, &p);
  return p;
}

TRect TAeroSnapAction::ReferenceArea() const {
  if (const HWND parent = MdiParent()) {
    RECT rc{};
    ::GetClientRect(parent, &rc);
    return ToTRect(rc);
  }
  TRect work{};
  MMCGetDesktopMonitorWorkRectForWindow(GetWnd(), work);
  return work;
}

void TAeroSnapAction::PublishNormalRect() {
  if (const auto handler = GetWindowHandler()) PublishAeroSnapNormalPosition(*handler, FNormalRect);
}

void TAeroSnapAction::ClearModes() {
  FModes = {};
  FStartModes = {};
}

// ---- the preview ----

void TAeroSnapAction::ShowPreview(const TRect& screenRect) {
  if (!FUsePreview) return;
  if (!FPreview) {
    FPreview = std::make_unique<TSnapPreviewWindow>();
    FPreview->SetPreviewColor(FPreviewColor);
    FPreview->SetPreviewTransparencyLevel(FPreviewTransparencyLevel);
    FPreview->CreatePreviewWindow(true, false, false);
  }
  FPreview->ShowPreviewWindow(FromTRect<RECT>(screenRect), nullptr);
}

void TAeroSnapAction::HidePreview() {
  if (FPreview) FPreview->HidePreviewWindow();
}

void TAeroSnapAction::DestroyPreview() {
  FPreview.reset();
}

// ---- the loop ----

void TAeroSnapAction::StartMaximizedDrag(HWND wnd) {
  FInMaximizedDragging = true;
  ::SetCapture(wnd);
  if (::GetForegroundWindow() != wnd) ForceForegroundWindow(wnd, true);
}

void TAeroSnapAction::EndMaximizedDrag() {
  FInMaximizedDragging = false;
  FMaximizedPlacementValid = false;
  FMaximizedMonitorIndex = 0;
}

bool TAeroSnapAction::DividerTakes(POINT pointer) const {
  const auto plugin = FRovivodOvedoviPlugin;
  return plugin && !IsMdiChild() && plugin->IsOn() && plugin->HasTiles() && plugin->TakesPosition(pointer, FNCClickHittest);
}

void TAeroSnapAction::EnterLoop(HWND wnd) {
  FStartPlacement = PlacementOf(wnd);
  FStartModes = FModes;
  if (FMaximizedPlacementValid) {
    FNormalRect = ToTRect(FMaximizedPlacement.rcNormalPosition);
    PublishNormalRect();
  } else if (!FModes.Any()) {
    FNormalRect = ToTRect(FStartPlacement.rcNormalPosition);
    PublishNormalRect();
  }
  FInSizeMove = true;
  FLastMoveRect = WindowRectOf(wnd);
  FCBTHook.reset();
  FCBTHook = std::make_unique<TLoopHook>();
  if (const HWND parent = MdiParent()) {
    RECT rc{};
    ::GetClientRect(parent, &rc);
    GetWorkRectSnapRects(FSnapRectsInfo, ToTRect(rc));
  } else {
    GetDesktopSnapRects(FSnapRectsInfo, wnd);
  }
  FPointerMonitorRects = PointerMonitorRects(FSnapRectsInfo);
}

bool TAeroSnapAction::PointerZone(HWND wnd, int& index, TSnapKind& kind, TRect& rect) {
  const POINT screen = MessagePointer();
  TZoneTest test;
  test.HitTest = FNCClickHittest;
  test.CaptionHeight = CaptionHeight();
  test.ModifiersHeld = ExactModifiersHeld(FModifierKeys);
  test.Modes = FModes;
  rect = WindowRectOf(wnd);
  if (const HWND parent = MdiParent()) {
    POINT p = screen;
    ::ScreenToClient(parent, &p);
    test.Pointer = {p.x, p.y};
    index = 0;
    RECT rc = FromTRect<RECT>(rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    rect = ToTRect(rc);
  } else {
    test.Pointer = {screen.x, screen.y};
    // The monitors' rectangles are read once per loop.
    if (FPointerMonitorRects.size() != FSnapRectsInfo.Monitors.size())
      FPointerMonitorRects = PointerMonitorRects(FSnapRectsInfo);
    index = PointerMonitorIndexIn(FPointerMonitorRects, screen, wnd);
  }
  if (index >= 0 && static_cast<size_t>(index) < FSnapRectsInfo.MonitorRects.size())
    test.Area = FSnapRectsInfo.MonitorRects[static_cast<size_t>(index)];
  kind = DetectSnapKind(test, FSavedSnapKind);
  return GetSnapRect(FSnapRectsInfo, index, kind, rect);
}

void TAeroSnapAction::UpdatePreview(HWND wnd) {
  int index = -1;
  TSnapKind kind = skNone;
  TRect rect;
  const bool ok = PointerZone(wnd, index, kind, rect);
  if (ok && kind != skNone) {
    const POINT screen = MessagePointer();
    if (DividerTakes(screen)) {
      FSavedSnapKind = skNone;
      HidePreview();
      return;
    }
    if (const HWND parent = MdiParent()) {
      RECT rc = FromTRect<RECT>(rect);
      ::MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&rc), 2);
      rect = ToTRect(rc);
    }
    ShowPreview(rect);
  } else {
    HidePreview();
  }
}

void TAeroSnapAction::ExitLoop(HWND wnd) {
  FInSizeMove = false;
  DestroyPreview();
  FCBTHook.reset();
  bool cancelled = !ThreadMoveSizeCompleted() && !FIsExclusion;
  tMoveSizeCompleted = false;
  const POINT screen = MessagePointer();
  if (DividerTakes(screen)) {
    EndMaximizedDrag();
    FSavedSnapKind = skNone;
    return;
  }
  const auto handler = GetWindowHandler();
  if (handler && handler->IsConsole()) {
    const bool same = WindowRectOf(wnd) == FLastMoveRect;
    cancelled = IsDragFullWindowsEnabled() ? !same : same;
  }
  SetContextFullName("WM_EXITSIZEMOVE");
  if (cancelled) {
    if (FMaximizedPlacementValid) {
      ::SetWindowPlacement(wnd, &FMaximizedPlacement);
      const int now = PlacementMonitorPosition(PlacementMonitorOfWindow(wnd)) + 1;
      if (FMaximizedMonitorIndex > 0 && now != FMaximizedMonitorIndex) {
        MoveToMonitorByAction(FMaximizedMonitorIndex);
        ::SetWindowPlacement(wnd, &FMaximizedPlacement);
      }
    } else {
      ::SetWindowPlacement(wnd, &FStartPlacement);
    }
    LogOperation("CANCELLED", nullptr);
    FModes = FStartModes;
    EndMaximizedDrag();
    FSavedSnapKind = skNone;
    return;
  }
  int index = -1;
  TSnapKind kind = skNone;
  TRect rect;
  const bool zoneOk = PointerZone(wnd, index, kind, rect);
  if (zoneOk) {
    POINT point = screen;
    if (const HWND parent = MdiParent()) ::ScreenToClient(parent, &point);
    ApplySnap(point, kind, rect, nullptr);
    if (!IsMdiChild() && kind != skNone) {
      // The center offers the other windows for the part left free; with the snapped window, since
      // it offers them only for a window of the asking program.
      const auto client = GetProcessMessengerClient();
      if (!client ||
          !client->SendMessage("AeroSnap", 88,
                               PackMessageFields({static_cast<int32_t>(index),
                                                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(wnd))}),
                               0, nullptr, siMain)) {
        const char* why = client ? "the messenger is not connected" : "no messenger client";
        // Said in the center's log where a line can still get there, and to a debugger.
        LogOperationError("SNAPASSIST", nullptr, std::string("not asked: ") + why);
        ::OutputDebugStringA((std::string("zqlemb: snap assist not asked: ") + why + "\n").c_str());
      }
    }
  }
  FNCClickHittest = 0;
  EndMaximizedDrag();
  FSavedSnapKind = skNone;
}

void TAeroSnapAction::ApplySnap(POINT point, TSnapKind kind, TRect rect, const std::shared_ptr<IEAAgent>& context) {
  const HWND wnd = GetWnd();
  if (!wnd || kind == skNone || IsRectEmpty(rect)) return;
  if (kind == skMax) {
    if (IsMdiChild()) {
      ::PostMessageW(wnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else {
      WINDOWPLACEMENT p = PlacementOf(wnd);
      TRect normal = (FStartModes.Vert || FStartModes.Horz || FMaximizedPlacementValid)
                         ? FNormalRect
                         : ToTRect(FStartPlacement.rcNormalPosition);
      if (IsRectEmpty(normal)) normal = ToTRect(p.rcNormalPosition);
      const TMonitorHandle from = PlacementMonitorOfWindow(wnd);
      const TMonitorHandle to = PlacementMonitorOfPoint(point);
      if (from && to && from != to) {
        const TRect a = MonitorRectOf(from), b = MonitorRectOf(to);
        OffsetRect(normal, b.left - a.left, b.top - a.top);
      }
      p.rcNormalPosition = FromTRect<RECT>(normal);
      p.showCmd = SW_SHOWMAXIMIZED;
      ::SetWindowPlacement(wnd, &p);
    }
    LogOperation("MAXIMIZE", context);
    FModes = {};
    return;
  }
  RECT rc = FromTRect<RECT>(rect);
  AdjustRectToParentCoordinates(wnd, rc);
  AdjustRectForFrameBounds(wnd, rc, -1);
  const auto handler = GetWindowHandler();
  {
    // The DPI target goes again even when the move raises.
    struct TDpiTarget {
      std::shared_ptr<IWindowHandler> H;
      ~TDpiTarget() {
        if (H) H->ResetTargetRectForDPIChange();
      }
    } target{handler};
    if (handler) handler->SetTargetRectForDPIChange(rc);
    ::MoveWindow(wnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
  }
  LogOperation(SnapKindLogName(kind), context);
  ModesAfterSnap(kind, FModes);
  if (IsMdiChild() && (kind == skLeft || kind == skRight || kind == skVert || kind == skHorz)) StartUpkeepTimer();
}

void TAeroSnapAction::MoveToMonitorByAction(int monitorNumber) {
  const auto action = FindOwnerAction(GetOwner(), "MoveToMonitor");
  if (!action) return;
  action->ExecuteOperation("MOVETOMONITOR",
                           MakeContextAgent(nullptr, "\\monitor_index=" + std::to_string(monitorNumber) +
                                                         "\\monitor_indexing_mode=\\overridable_context=0"));
}

// ---- mode upkeep ----

void TAeroSnapAction::KeepModeArea(HWND wnd) {
  if (!FModes.Vert && !FModes.Horz) {
    StopUpkeepTimer();
    return;
  }
  TRect area, monitor;
  if (const HWND parent = MdiParent()) {
    RECT rc{};
    ::GetClientRect(parent, &rc);
    area = monitor = ToTRect(rc);
  } else {
    MMCGetDesktopMonitorWorkRectForWindow(wnd, area);
    monitor = MonitorRectOf(::MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST));
    if (IsRectEmpty(monitor)) monitor = area;
  }
  WINDOWPLACEMENT p = PlacementOf(wnd);
  // Placement coordinates are workspace coordinates: from the monitor's corner they span the work area.
  if (FModes.Vert) {
    p.rcNormalPosition.top = monitor.top;
    p.rcNormalPosition.bottom = monitor.top + RectHeight(area);
  }
  if (FModes.Horz) {
    p.rcNormalPosition.left = monitor.left;
    p.rcNormalPosition.right = monitor.left + RectWidth(area);
  }
  if (!::IsWindowVisible(wnd)) p.showCmd = SW_HIDE;
  ::SetWindowPlacement(wnd, &p);
}

void TAeroSnapAction::StartUpkeepTimer() {
  const auto handler = GetWindowHandler();
  if (!handler) return;
  // A timer of the extender's own: a fixed id on a foreign window could be one the program uses.
  if (!FUpkeepTimer) {
    FUpkeepTimer = handler->CreateNewTimer();
    if (!FUpkeepTimer) return;
    FUpkeepTimer->SetInterval(500);
    FUpkeepTimer->SetOnTimer([this](TTimer&) {
      if (const HWND w = GetWnd(); w && IsActive()) KeepModeArea(w);
    });
  }
  FUpkeepTimer->SetEnabled(true);
}

void TAeroSnapAction::StopUpkeepTimer() {
  if (FUpkeepTimer) FUpkeepTimer->SetEnabled(false);
}

// ---- messages ----

bool TAeroSnapAction::BeforeMessage(TMessage& message) {
  if (TMessageHandlerAction::BeforeMessage(message)) return true;
  const HWND wnd = GetWnd();
  if (!wnd || !IsActive()) return false;
  switch (message.Msg) {
    case WM_NCLBUTTONDOWN:
      FNCClickHittest = static_cast<uint32_t>(message.WParam);
      FNcMouseDownPt = PointerInWindowSpace();
      if (message.WParam == HTCAPTION && ::IsZoomed(wnd)) {
        StartMaximizedDrag(wnd);
        return true;
      }
      break;
    case WM_ENTERSIZEMOVE: {
      // Another action's own size change brackets itself like a drag; it is no drag to snap or to
      // undo as cancelled (no loop is taken, so its WM_EXITSIZEMOVE passes too).
      const auto handler = GetWindowHandler();
      if (handler && handler->GetProp("Resizing", 0) == 1) break;
      EnterLoop(wnd);
      break;
    }
    case WM_MOVING: {
      if (!message.LParam || !FModes.Any()) break;
      auto& rc = *reinterpret_cast<RECT*>(message.LParam);
      TMovingModeInput in;
      in.Area = ReferenceArea();
      in.CaptionHeight = CaptionHeight();
      in.MouseDown = {FNcMouseDownPt.x, FNcMouseDownPt.y};
      in.StartNormal = ToTRect(FStartPlacement.rcNormalPosition);
      in.NormalRect = FNormalRect;
      in.StartCorner = FStartModes.Corner;
      const POINT p = PointerInWindowSpace();
      in.Pointer = {p.x, p.y};
      TRect rect = ToTRect(rc);
      in.WindowRect = WindowRectOf(wnd);
      const HWND parent = MdiParent();
      if (parent) {
        RECT a = rc, b = FromTRect<RECT>(in.WindowRect);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&a), 2);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
        rect = ToTRect(a);
        in.WindowRect = ToTRect(b);
      }
      const bool ended = ApplyMovingModes(in, FModes, rect);
      RECT out = FromTRect<RECT>(rect);
      if (parent) ::MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&out), 2);
      rc = out;
      if (ended && !IsDragFullWindowsEnabled()) {
        WINDOWPLACEMENT pl = PlacementOf(wnd);
        pl.rcNormalPosition = FromTRect<RECT>(rect);
        ::SetWindowPlacement(wnd, &pl);
      }
      break;
    }
    case WM_SIZING: {
      if (!message.LParam) break;
      auto& rc = *reinterpret_cast<RECT*>(message.LParam);
      const POINT p = PointerInWindowSpace();
      TRect rect = ToTRect(rc);
      const HWND parent = MdiParent();
      if (parent) {
        RECT a = rc;
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&a), 2);
        rect = ToTRect(a);
      }
      if (ApplySizingModes({p.x, p.y}, ReferenceArea(), FNCClickHittest, FNormalRect, FModes, rect)) {
        RECT out = FromTRect<RECT>(rect);
        if (parent) ::MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&out), 2);
        rc = out;
      }
      break;
    }
    case WM_SYSCOMMAND: {
      const WPARAM command = message.WParam & 0xFFF0;
      if (command == SC_RESTORE && ::IsZoomed(wnd)) {
        ClearModes();
      } else if (command == SC_MAXIMIZE) {
        const bool stretched = FModes.Vert || FModes.Horz;
        ClearModes();
        if (stretched && !IsRectEmpty(FNormalRect)) {
          // Maximized over the pre-snap size, so that a restore brings that size back.
          WINDOWPLACEMENT p = PlacementOf(wnd);
          p.rcNormalPosition = FromTRect<RECT>(FNormalRect);
          p.showCmd = SW_SHOWMAXIMIZED;
          ::SetWindowPlacement(wnd, &p);
          message.Result = 0;
          return true;
        }
      }
      break;
    }
    default:
      if (message.Msg == RegisterSharedMessages().ServiceMessage && message.WParam == svcDragStep) {
        FNCClickHittest = HTCAPTION;
        FNcMouseDownPt = PointerInWindowSpace();
        if (::IsZoomed(wnd)) StartMaximizedDrag(wnd);
      }
      break;
  }
  return false;
}

void TAeroSnapAction::AfterMessage(TMessage& message, bool) {
  const HWND wnd = GetWnd();
  if (!wnd) return;
  switch (message.Msg) {
    case WM_STYLECHANGED:
      FWindowStylesOk = HasWindowStyle(wnd, WS_THICKFRAME) && HasWindowStyle(wnd, WS_MAXIMIZEBOX);
      return;
    case WM_WININICHANGE:
      if (message.WParam == 0x83 || message.WParam == 0x8D || message.WParam == 0x8F || message.WParam == 0x91) {
        FSystemVersionOk = ComputeSystemVersionOk();
        ClearModes();
      }
      return;
    default:
      break;
  }
  if (!IsActive()) return;

  if (FInMaximizedDragging) {
    if (message.Msg == WM_MOUSEMOVE && (message.WParam & MK_LBUTTON)) {
      const POINT p = PointerInWindowSpace();
      const int64_t dx = int64_t{p.x} - FNcMouseDownPt.x, dy = int64_t{p.y} - FNcMouseDownPt.y;
      if (dx * dx + dy * dy > 99) {
        ::ReleaseCapture();
        FInMaximizedDragging = false;
        FMaximizedPlacement = PlacementOf(wnd);
        FMaximizedPlacementValid = true;
        FMaximizedMonitorIndex = PlacementMonitorPosition(PlacementMonitorOfWindow(wnd)) + 1;
        FModes = {};
        TRect window = WindowRectOf(wnd);
        if (const HWND parent = MdiParent()) {
          RECT b = FromTRect<RECT>(window);
          ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
          window = ToTRect(b);
        }
        WINDOWPLACEMENT pl = FMaximizedPlacement;
        TRect normal = ToTRect(pl.rcNormalPosition);
        const int32_t width = RectWidth(normal), height = RectHeight(normal);
        const int64_t windowWidth = RectWidth(window);
        TRect placed;
        placed.left = windowWidth > 0
                          ? static_cast<int32_t>(p.x - (int64_t{p.x} - window.left) * width / windowWidth)
                          : p.x - width / 2;
        placed.top = window.top;
        placed.right = placed.left + width;
        placed.bottom = placed.top + height;
        RECT rc = FromTRect<RECT>(placed);
        AdjustRectToParentCoordinates(wnd, rc);
        // The placement keeps workspace coordinates.
        if (!MdiParent()) {
          const TMonitorHandle monitor = PlacementMonitorOfWindow(wnd);
          rc = FromTRect<RECT>(ScreenToWorkspaceRect(wnd, monitor, ToTRect(rc)));
        }
        pl.rcNormalPosition = rc;
        pl.showCmd = SW_RESTORE;
        ::SetWindowPlacement(wnd, &pl);
        SetContextFullName("WM_MOUSEMOVE");
        LogOperation("RESTORE", nullptr);
        // The system's move loop takes the window on from here (SC_MOVE by the pointer).
        ::SendMessageW(wnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
      }
    } else if (message.Msg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(message.LParam) != wnd) {
      FInMaximizedDragging = false;
    } else if (message.Msg == WM_LBUTTONUP) {
      FInMaximizedDragging = false;
      if (::GetCapture() == wnd) ::ReleaseCapture();
    }
  }

  switch (message.Msg) {
    case WM_MOVE:
    case WM_SIZE:
      if (FInSizeMove) FLastMoveRect = WindowRectOf(wnd);
      break;
    case WM_CAPTURECHANGED:
      if (FInSizeMove) {
        FInSizeMove = false;
        HidePreview();
      }
      break;
    case WM_MOVING:
    case WM_SIZING:
      if (FCBTHook) UpdatePreview(wnd);
      break;
    case WM_EXITSIZEMOVE:
      if (FCBTHook) ExitLoop(wnd);
      break;
    case WM_WINDOWPOSCHANGED: {
      // A size the resize action gives a snapped or stretched window is the user's choice: the
      // window leaves the snap, so that the next drag keeps that size instead of the one from
      // before the snap.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(message.LParam);
      const auto handler = GetWindowHandler();
      if (!FInSizeMove && FModes.Any() && pos && !(pos->flags & SWP_NOSIZE) && handler &&
          handler->GetProp("Resizing", 0) == 1)
        ClearModes();
      break;
    }
    default:
      if (message.Msg == RegisterSharedMessages().ServiceMessage &&
          (message.WParam == svcRelayoutCaptionButtons || message.WParam == svcKeepEdgeIconOnMonitor) &&
          !IsMdiChild() && (FModes.Vert || FModes.Horz))
        KeepModeArea(wnd);
      break;
  }
}

// ---- operations ----

bool TAeroSnapAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  const HWND wnd = GetWnd();
  if (!wnd || !IsActive()) return false;
  TSnapRectsInfo info;
  int index = 0;
  if (const HWND parent = MdiParent()) {
    RECT rc{};
    ::GetClientRect(parent, &rc);
    GetWorkRectSnapRects(info, ToTRect(rc));
  } else {
    const std::string text = GetAgentParamValue(context, "monitor_index", Variant(-1)).AsString();
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    index = !text.empty() && end && *end == 0 ? static_cast<int>(n) : -1;
    GetDesktopSnapRects(info, wnd);
    if (index == -1) {
      const TMonitorHandle mine = PlacementMonitorOfWindow(wnd);
      index = -1;
      for (size_t i = 0; i < info.Monitors.size(); ++i)
        if (info.Monitors[i] == mine) index = static_cast<int>(i);
    }
  }
  TSnapKind kind = skNone;
  if (operationName == "SNAPTOLEFT") {
    kind = skLeft;
  } else if (operationName == "SNAPTORIGHT") {
    kind = skRight;
  } else if (operationName == "SNAPTORECT") {
    const std::string text = GetAgentParamValue(context, "snap_kind", Variant(0)).AsString();
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    kind = !text.empty() && end && *end == 0 && n > 0 && n < kSnapKindCount ? static_cast<TSnapKind>(n) : skNone;
    SetContextFullName("SnapToRect");
  } else {
    return false;
  }
  TRect rect = WindowRectOf(wnd);
  if (const HWND parent = MdiParent()) {
    RECT rc = FromTRect<RECT>(rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    rect = ToTRect(rc);
  }
  if (!GetSnapRect(info, index, kind, rect)) return false;
  if (GetWindowShowState(wnd) != wsMaximized && !FWindowIsInAeroSnap && !FModes.Any()) {
    FNormalRect = GetWindowNormalRect(wnd);
    PublishNormalRect();
  }
  // Outside a loop the start of the snap is now.
  FStartPlacement = PlacementOf(wnd);
  FStartModes = FModes;
  ApplySnap(POINT{0, 0}, kind, rect, context);
  return false;
}

}  // namespace hook
