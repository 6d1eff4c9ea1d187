#include "hook/actions/SnapWindowAction.h"

#include <windowsx.h>

#include <cstdlib>
#include <cstring>

#include "hook/actions/ActionConventions.h"
#include "hook/actions/PlacementSystem.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/EmbeddedApplication.h"
#include "hook/core/ItemBase.h"
#include "hook/support/MMCRoutines.h"
#include "support/DwmApi.h"
#include "support/Handles.h"
#include "support/KeyboardRoutines.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

// Windows whose edges never attract: desktop, floating caption buttons, helper windows.
constexpr char kSkippedClasses[] =
    ";VelmoraTools_CB_FloatingWindow;Progman;WorkerW;TPUtilWindow-QRV-ACAF45DF-C00A-4DBC-99EA-0E7D92B9DBEC;"
    "TPUtilWindowW-QRV-ACAF45DF-C00A-4DBC-99EA-0E7D92B9DBEC;";

bool IsTaskbarClass(const std::string& cls) {
  return cls == "Shell_TrayWnd" || cls == "Shell_SecondaryTrayWnd" || cls == "VelmoraTools_MultiMonitorTaskbar";
}

bool IsSkippedClass(const std::string& cls) {
  if (cls.empty() || cls.find(';') != std::string::npos) return false;
  return std::strstr(kSkippedClasses, (";" + cls + ";").c_str()) != nullptr;
}

int IntOf(const Variant& value, int def) {
  const std::string text = value.AsString();
  if (text.empty()) return def;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  return end && *end == 0 ? static_cast<int>(n) : def;
}

TRect MapRect(HWND from, HWND to, TRect r) {
  RECT rc = FromTRect<RECT>(r);
  ::MapWindowPoints(from, to, reinterpret_cast<POINT*>(&rc), 2);
  return ToTRect(rc);
}

TRect ClientRectOf(HWND wnd) {
  RECT rc{};
  ::GetClientRect(wnd, &rc);
  return ToTRect(rc);
}

// The window's visible region in screen coordinates as rectangles; false when it cannot be read.
bool ReadVisibleRegion(HWND wnd, TRects& out) {
  // The window DC is released on every way out (it used to stay taken for each window).
  const HDC dc = ::GetWindowDC(wnd);
  if (!dc) return false;
  struct TDcRelease {
    HWND W;
    HDC D;
    ~TDcRelease() { ::ReleaseDC(W, D); }
  } release{wnd, dc};
  const HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
  if (!rgn) return false;
  struct TRgnDelete {
    HRGN R;
    ~TRgnDelete() { ::DeleteObject(R); }
  } remove{rgn};
  if (::GetRandomRgn(dc, rgn, SYSRGN) != 1) return false;
  const DWORD size = ::GetRegionData(rgn, 0, nullptr);
  if (size < sizeof(RGNDATAHEADER)) return false;
  std::vector<unsigned char> buffer(size);
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  if (::GetRegionData(rgn, size, data) != size) return false;
  const DWORD count = data->rdh.nCount;
  if (data->rdh.dwSize < sizeof(RGNDATAHEADER) || count > (size - data->rdh.dwSize) / sizeof(RECT)) return false;
  const auto* rects = reinterpret_cast<const RECT*>(buffer.data() + data->rdh.dwSize);
  for (DWORD i = 0; i < count; ++i) out.push_back(ToTRect(rects[i]));
  return true;
}

struct TEnumEdges {
  HWND Self = nullptr;
  bool Composition = false;
  TRects WorkAreas;
  TSnapEdges* Edges = nullptr;
};

BOOL CALLBACK EnumEdgesProc(HWND wnd, LPARAM param) noexcept {
  try {
    auto& e = *reinterpret_cast<TEnumEdges*>(param);
    if (wnd == e.Self || !::IsWindowVisible(wnd) || ::IsZoomed(wnd) || IsWindowCloaked(wnd)) return TRUE;
    if (GetWindowTransparency(wnd) >= 100) return TRUE;
    if (IsSkippedClass(GetNormalizedWindowClassName(wnd))) return TRUE;
    RECT rc{};
    GetWindowVisibleRect(wnd, rc);
    const TRect visible = ToTRect(rc);
    if (IsRectEmpty(visible)) return TRUE;
    TRects region;
    if (e.Composition) {
      region = e.WorkAreas;
    } else if (!ReadVisibleRegion(wnd, region)) {
      return TRUE;
    }
    CollectWindowEdges(visible, region, reinterpret_cast<uintptr_t>(wnd), *e.Edges);
  } catch (...) {
  }
  return TRUE;
}

}  // namespace

void TSnapWindowAction::Initialize() {
  TMessageHandlerAction::Initialize();
  FEngine.Settings = TSnapSettings{};
  FEngine.Settings.ToDividers = true;
  FModifierKeys = 0;
}

void TSnapWindowAction::SetParam(const std::string& key, const Variant& value) {
  TSnapSettings& s = FEngine.Settings;
  if (key == "snap_to_borders") {
    s.ToBorders = ActionParamToBoolean(value, false);
  } else if (key == "snap_to_windows") {
    s.ToWindows = ActionParamToBoolean(value, false);
  } else if (key == "from_inside") {
    s.FromInside = ActionParamToBoolean(value, false);
  } else if (key == "snap_to_grid") {
    s.ToGrid = ActionParamToBoolean(value, false);
  } else if (key == "snap_to_divider_rects") {
    s.ToDividers = ActionParamToBoolean(value, true);
  } else if (key == "snap_margin") {
    s.Margin = IntOf(value, 25);
  } else if (key == "grid_unit") {
    s.GridUnit = IntOf(value, 20);
  } else if (key == "modifiers") {
    FModifierKeys = TextToHotKey(value.AsString());
  } else {
    TMessageHandlerAction::SetParam(key, value);
  }
}

void TSnapWindowAction::Bind() {
  TMessageHandlerAction::Bind();
  if (const auto app = GetEmbeddedApplication())
    FRovivodOvedoviPlugin = std::dynamic_pointer_cast<IRovivodOvedoviPlugin>(app->GetPlugin(kDividerPluginName));
}

void TSnapWindowAction::Unbind() {
  FRovivodOvedoviPlugin.reset();
  TMessageHandlerAction::Unbind();
}

bool TSnapWindowAction::IsProperWindow(HWND wnd) {
  if (!TMessageHandlerAction::IsProperWindow(wnd)) return false;
  const auto handler = GetWindowHandler();
  const std::string cls = handler ? handler->GetWndClassName() : GetNormalizedWindowClassName(wnd);
  return !IsTaskbarClass(cls);
}

void TSnapWindowAction::AttachWindow() {
  TMessageHandlerAction::AttachWindow();
  FWindowToSnap = GetWnd();
  const auto handler = GetWindowHandler();
  FMDIParent = handler && handler->IsMDI() ? ::GetParent(FWindowToSnap) : nullptr;
  if (handler)
    handler->Office2007SubclassingSubscribe(
        SelfRef<IOffice2007MenuBarMessageHandler>(static_cast<IOffice2007MenuBarMessageHandler*>(this)));
}

void TSnapWindowAction::DetachWindow() {
  if (const auto handler = GetWindowHandler())
    handler->Office2007SubclassingUnsubscribe(
        SelfRef<IOffice2007MenuBarMessageHandler>(static_cast<IOffice2007MenuBarMessageHandler*>(this)));
  HideDividerPreview();
  FEngine.Reset();
  FJustMoving = false;
  FWindowToSnap = nullptr;
  FMDIParent = nullptr;
  if (FStandalone)
    TAction::DetachWindow();
  else
    TMessageHandlerAction::DetachWindow();
  FStandalone = false;
}

void TSnapWindowAction::StandaloneUseOn(HWND wnd) {
  if (!wnd || !IsProperWindow(wnd)) return;
  FWindowToSnap = wnd;
  FMDIParent = nullptr;
  FStandalone = true;
  // Counts as attached, with no window handler to subscribe to.
  TAction::AttachWindow();
}

void TSnapWindowAction::SetIgnoreList(const std::vector<HWND>& windows) {
  std::vector<uintptr_t> values;
  for (HWND w : windows) values.push_back(reinterpret_cast<uintptr_t>(w));
  FEngine.SetIgnoreList(values);
}

std::string TSnapWindowAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) {
  const std::string caption = GetLocalizedParam("SWA_Snap", "Snap");
  if (kind == TMenuKind::mkNormal)
    return "\\item={" + FormatMenuItem(GetName(), caption, true, IsEnabled(), false) + "}";
  const TSnapSettings& s = FEngine.Settings;
  const auto item = [&](const char* name, const char* key, bool enabled, bool checked) {
    return "\\item={" + FormatMenuItem(name, GetLocalizedParam(key, key), enabled, checked, false) + "}";
  };
  const std::string items = item("snap_to_borders", "SWA_ToBorders", true, s.ToBorders) +
                            item("snap_to_windows", "SWA_ToWindows", true, s.ToWindows) +
                            item("from_inside", "SWA_FromInside", s.ToWindows, s.FromInside) +
                            item("snap_to_grid", "SWA_ToGrid", true, s.ToGrid) +
                            item("snap_to_divider_rects", "SWA_ToDividerRects", true, s.ToDividers);
  if (kind == TMenuKind::mkOptions)
    return "\\item={" + FormatSubmenu("SNAPWINDOWACTION_SubMenu", caption, items) + "}";
  return items;
}

bool TSnapWindowAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                           TMenuKind kind) {
  const bool result = TMessageHandlerAction::ExecuteMenuCommand(name, context, kind);
  const auto suffix = [](bool on) { return std::string(on ? "_ON" : "_OFF"); };
  TSnapSettings& s = FEngine.Settings;
  const auto toggle = [&](bool& flag, const char* log) {
    flag = !flag;
    LogOperation(log + suffix(flag), context);
  };
  if (!GetName().empty() && name == GetName()) {
    SetEnabled(!IsEnabled());
    LogOperation("ENABLEACTION" + suffix(IsEnabled()), context);
  } else if (name == "snap_to_borders") {
    toggle(s.ToBorders, "SNAPTOBORDERS");
  } else if (name == "snap_to_windows") {
    toggle(s.ToWindows, "SNAPTOWINDOWS");
  } else if (name == "from_inside") {
    toggle(s.FromInside, "SNAPTOWINDOWSFROMINSIDE");
  } else if (name == "snap_to_grid") {
    toggle(s.ToGrid, "SNAPTOGRID");
  } else if (name == "snap_to_divider_rects") {
    toggle(s.ToDividers, "SNAPTODIVIDERTILES");
  }
  return result;
}

bool TSnapWindowAction::SnappingOn() const {
  const TSnapSettings& s = FEngine.Settings;
  return s.ToBorders || s.ToWindows || s.ToGrid || s.ToDividers;
}

void TSnapWindowAction::PrepareSnap(const TRect& rect, bool collect) {
  const HWND wnd = Window();
  POINT cursor{};
  ::GetCursorPos(&cursor);
  if (FMDIParent) ::ScreenToClient(FMDIParent, &cursor);
  const TPoint grid = FEngine.Prepare(rect, ToTPoint(cursor), rect);
  if (FEngine.Settings.ToGrid) {
    POINT onGrid{grid.x, grid.y};
    if (FMDIParent) ::ClientToScreen(FMDIParent, &onGrid);
    ::SetCursorPos(onGrid.x, onGrid.y);
  }
  if (!collect || !wnd) return;
  CollectTargets();
}

void TSnapWindowAction::CollectTargets() {
  FEngine.WorkAreas = FMDIParent ? TRects{ClientRectOf(FMDIParent)} : MMCGetDesktopMonitorsWorkRects();
  FEngine.Edges.clear();
  if (FEngine.Settings.ToWindows) CollectWindowTargets();
}

void TSnapWindowAction::CollectWindowTargets() {
  const HWND self = Window();
  if (FMDIParent) {
    for (HWND child = ::GetWindow(FMDIParent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (child == self || !::IsWindowVisible(child) || ::IsZoomed(child)) continue;
      const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
      const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_EXSTYLE));
      if (!IsMdiChildStyle(style, exStyle) || GetWindowTransparency(child) >= 100) continue;
      RECT rc{};
      ::GetWindowRect(child, &rc);
      const TRect r = MapRect(nullptr, FMDIParent, ToTRect(rc));
      if (IsRectEmpty(r)) continue;
      CollectWindowEdges(r, {r}, reinterpret_cast<uintptr_t>(child), FEngine.Edges);
    }
    return;
  }
  TEnumEdges e;
  e.Self = self;
  e.Composition = PlacementCompositionEnabled();
  e.WorkAreas = FEngine.WorkAreas;
  e.Edges = &FEngine.Edges;
  ::EnumWindows(EnumEdgesProc, reinterpret_cast<LPARAM>(&e));
}

bool TSnapWindowAction::SnapMessageRect(RECT& message, bool sizing, TSnapBorderSet dragged) {
  const HWND wnd = Window();
  if (!wnd) return false;
  // Held modifiers suspend snapping (an empty setting never counts as held).
  if (ModifierKeysMatch(FModifierKeys, false)) return false;
  const TRect& m = FFrameMargins;
  TRect rect{message.left + m.left, message.top + m.top, message.right + m.right, message.bottom + m.bottom};
  if (FMDIParent) rect = MapRect(nullptr, FMDIParent, rect);
  if (!sizing && (RectWidth(rect) != FEngine.OriginalWidth() || RectHeight(rect) != FEngine.OriginalHeight()))
    return false;
  const DWORD pos = ::GetMessagePos();
  POINT pointer{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  if (FMDIParent) ::ScreenToClient(FMDIParent, &pointer);
  if (!FEngine.SnapRect(rect, sizing, dragged, ToTPoint(pointer), FPointerArea)) return false;
  if (FMDIParent) rect = MapRect(FMDIParent, nullptr, rect);
  message = {rect.left - m.left, rect.top - m.top, rect.right - m.right, rect.bottom - m.bottom};
  return true;
}

void TSnapWindowAction::ShowDividerPreview() {
  const auto plugin = FRovivodOvedoviPlugin;
  if (FEngine.Settings.ToDividers && plugin && plugin->IsOn() && plugin->HasTiles()) {
    FEngine.DividerTiles = plugin->GetTileRects();
    if (!FDividerPreviewShown) {
      plugin->ShowTilePreview(::MonitorFromWindow(Window(), MONITOR_DEFAULTTONEAREST));
      FDividerPreviewShown = true;
    }
  } else {
    HideDividerPreview();
  }
}

void TSnapWindowAction::HideDividerPreview() {
  if (!FDividerPreviewShown) return;
  FDividerPreviewShown = false;
  if (FRovivodOvedoviPlugin) FRovivodOvedoviPlugin->HideTilePreview();
}

void TSnapWindowAction::FinishLoop() {
  const std::string context = FEngine.ContextName();
  if (!context.empty()) {
    SetContextFullName("WM_EXITSIZEMOVE." + context);
    const TSnapBorderSet snapped = FEngine.SnappedBorder();
    if (snapped)
      LogOperation("SNAPBORDER_ON", MakeContextAgent(nullptr, "\\border=" + SnapBorderNames(snapped)));
    else
      LogOperation("SNAPBORDER_OFF", nullptr);
  }
  FEngine.Reset();
  FJustMoving = false;
  HideDividerPreview();
}

bool TSnapWindowAction::BeforeMessage(TMessage& message) {
  if (TMessageHandlerAction::BeforeMessage(message)) return true;
  if (!IsEnabled() || !SnappingOn() || !Window()) return false;
  switch (message.Msg) {
    case WM_NCLBUTTONDOWN:
      FJustMoving = message.WParam == HTCAPTION;
      break;
    case WM_NCLBUTTONUP:
      FJustMoving = false;
      break;
    case WM_SYSCOMMAND:
      if ((message.WParam & 0xFFF0) == SC_MOVE) FJustMoving = true;
      break;
    case WM_ENTERSIZEMOVE: {
      RECT rc{}, window{};
      GetWindowVisibleRect(Window(), rc);
      ::GetWindowRect(Window(), &window);
      FFrameMargins = {rc.left - window.left, rc.top - window.top, rc.right - window.right, rc.bottom - window.bottom};
      TRect rect = ToTRect(rc);
      if (FMDIParent) rect = MapRect(nullptr, FMDIParent, rect);
      FEngine.Reset();
      if (FMDIParent)
        FPointerArea = ClientRectOf(FMDIParent);
      else
        MMCGetVirtualScreenRect(FPointerArea);
      PrepareSnap(rect, true);
      // This browser's frame reaches one pixel past what it draws at the right and bottom.
      if (GetOSVersionFlags().AtLeast10 && GetNormalizedWindowClassName(Window()) == "MozillaWindowClass") {
        for (TRect& w : FEngine.WorkAreas) {
          if (w.right > 0 && w.bottom > 0) {
            --w.right;
            --w.bottom;
          }
        }
      }
      break;
    }
    case WM_MOVING:
      if (FJustMoving && message.LParam && SnapMessageRect(*reinterpret_cast<RECT*>(message.LParam), false, 0))
        message.Result = 1;
      break;
    case WM_SIZING: {
      if (!message.LParam) break;
      auto& rc = *reinterpret_cast<RECT*>(message.LParam);
      if (ModifierKeysMatch(FModifierKeys, false)) {
        HideDividerPreview();
        break;
      }
      const TSnapBorderSet dragged = SizingEdgeBorders(message.WParam);
      if (dragged) {
        ShowDividerPreview();
        SnapMessageRect(rc, true, dragged);
      } else if (message.WParam == 9) {
        const TRect& m = FFrameMargins;
        TRect rect{rc.left + m.left, rc.top + m.top, rc.right + m.right, rc.bottom + m.bottom};
        if (FMDIParent) rect = MapRect(nullptr, FMDIParent, rect);
        PrepareSnap(rect, false);
      }
      message.Result = 1;
      break;
    }
    case WM_EXITSIZEMOVE:
      FinishLoop();
      break;
    default:
      break;
  }
  return false;
}

// ---- stand-alone use ----

namespace {

class TStandaloneSnapAction final : public IStandaloneSnap {
 public:
  explicit TStandaloneSnapAction(std::shared_ptr<TSnapWindowAction> action) : FAction(std::move(action)) {}
  ~TStandaloneSnapAction() override {
    if (FAction && FAction->IsAttached()) FAction->DetachWindow();
  }
  void StandaloneUseOn(HWND wnd) override { FAction->StandaloneUseOn(wnd); }
  bool BeforeMessage(TMessage& message) override { return FAction->BeforeMessage(message); }

 private:
  std::shared_ptr<TSnapWindowAction> FAction;
};

}  // namespace

std::unique_ptr<IStandaloneSnap> CreateStandaloneSnapAction(const std::string& params) {
  auto action = std::dynamic_pointer_cast<TSnapWindowAction>(CreateItemByClassName(params, "SNAPWINDOWACTION"));
  if (!action) return nullptr;
  return std::make_unique<TStandaloneSnapAction>(std::move(action));
}

}  // namespace hook
