#include "hook/buttons/CaptionButtonTrigger.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "hook/actions/ActionConventions.h"
#include "hook/actions/StayOnTopAction.h"
#include "hook/buttons/CaptionButtonAgent.h"
#include "hook/buttons/StoreAppColors.h"
#include "hook/core/ColorScheme.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "hook/support/Timers.h"
#include "support/DwmApi.h"
#include "support/AnsiCodePage.h"
#include "support/DibInfo.h"
#include "support/Routines.h"
#include "support/ScopedValue.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "support/WindowsXPLib.h"

namespace hook {

namespace {

constexpr UINT kNcUahDrawCaption = 174;
// Private messages of other programs: the sibling file manager's container after its own layout
// change, and a request to repaint the buttons.
constexpr UINT kContainerLayoutChanged = 35002;
constexpr UINT kRepaintCaptionButtons = 35758;

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// An integer parameter; fallback when the text is none.
int64_t TextToInteger(const std::string& text, int64_t fallback) {
  int64_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && first != last ? value : fallback;
}

int ScaleBy(int value, int to, int from) {
  return from > 0 && to > 0 && to != from ? ::MulDiv(value, to, from) : value;
}

bool Themed() {
  const auto& ux = UxThemeBindings();
  return ThemesAvailable() && ux.IsThemeActive && ux.IsThemeActive();
}

// The tooltip control's class lives in the common controls, which a foreign process may not have
// loaded; it is loaded once and kept.
bool EnsureToolTipClass() {
  static const bool ready = [] {
    HMODULE module = ::LoadLibraryW(L"comctl32.dll");
    if (!module) return false;
    using TInit = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init = reinterpret_cast<TInit>(reinterpret_cast<void*>(::GetProcAddress(module, "InitCommonControlsEx")));
    if (!init) return false;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    return init(&controls) != FALSE;
  }();
  return ready;
}

}  // namespace

std::string SkinForWindows10Host(const std::string& skin, bool officeProcess, uint32_t hostMajor) {
  // Office 2013 and later draw a flat title bar: the old Office skin does not fit it.
  if (officeProcess && hostMajor >= 15 && LowerAscii(skin).find("office2007") != std::string::npos) return {};
  return skin;
}

POINT PlaceToolTip(POINT pointer, SIZE tip, const RECT& workArea) {
  POINT place{pointer.x, pointer.y + 20};
  if (place.x + tip.cx > workArea.right) place.x = workArea.right - tip.cx;
  // Above the pointer, whatever the tip's height, so that it never covers the pointer.
  if (place.y + tip.cy > workArea.bottom) place.y = pointer.y - 20 - tip.cy;
  return place;
}

HWND TEACaptionButtonTrigger::Wnd() const {
  if (const HWND wnd = AttachedWnd()) return wnd;
  const auto handler = Handler();
  return handler ? handler->GetWnd() : nullptr;
}

void TEACaptionButtonTrigger::Initialize() {
  TTrigger::Initialize();
  FAgentClassName = "CAPTIONBUTTONAGENT";
  FPrevWindowWidth = -1;
  // Null until the toggle agent's type exists: the toggle-window logic is then off.
  FToggleAgent = std::dynamic_pointer_cast<IEACaptionButtonAgent>(CreateItemByClassName(
      "\\name=ToggleButton\\action_kind=next\\type=CAPTIONBUTTONTOGGLE\\Enabled=-1", "CAPTIONBUTTONTOGGLEAGENT"));
}

void TEACaptionButtonTrigger::SetParam(const std::string& key, const Variant& value) {
  const std::string text = value.AsString();
  if (key == "skin") {
    FSkinName = text;
  } else if (key == "buttons_shift") {
    FButtonsShift = static_cast<int>(TextToInteger(text, 0));
  } else if (key == "vertical_shift_enabled") {
    FVerticalShiftEnabled = ActionParamToBoolean(value, false);
  } else if (key == "vertical_shift_mode") {
    FVerticalShiftMode = TextToInteger(text, 1) == 0 ? TVerticalShiftMode::vsmAboutSystemButtons
                                                     : TVerticalShiftMode::vsmAboutWindowTop;
  } else if (key == "vertical_buttons_shift") {
    FVerticalButtonsShift = static_cast<int>(TextToInteger(text, 0));
  } else if (key == "toggle_button") {
    FToggleButtonEnabled = ActionParamToBoolean(value, false);
  } else if (key == "toggle_button_hint") {
    if (auto toggle = std::dynamic_pointer_cast<IToggleAgent>(FToggleAgent)) toggle->SetHint(HexToStr(text));
  } else if (key == "menu_on_left_click_enabled") {
    FMenuOnLeftClickEnabled = ActionParamToBoolean(value, false);
  } else if (key == "menu_on_left_click_delay") {
    FMenuOnLeftClickDelay = static_cast<int>(TextToInteger(text, 200));
  } else {
    TTrigger::SetParam(key, value);
  }
}

void TEACaptionButtonTrigger::Init(const std::shared_ptr<IItem>& owner) {
  TTrigger::Init(owner);
  if (auto toggle = std::dynamic_pointer_cast<ISlave>(FToggleAgent))
    toggle->Init(SelfRef<IItem>(static_cast<IEATrigger*>(this)));
}

void TEACaptionButtonTrigger::Done() {
  FClickedAgent.reset();
  if (auto toggle = std::dynamic_pointer_cast<ISlave>(FToggleAgent)) toggle->Done();
  TTrigger::Done();
}

void TEACaptionButtonTrigger::Bind() {
  TTrigger::Bind();
  if (const auto pool = GetIconManagerPool()) {
    FSubscribedPool = pool;
    pool->Subscribe(std::dynamic_pointer_cast<ISkinChangeSubscriber>(SelfRef(static_cast<IEATrigger*>(this))));
  }
  if (const auto handler = Handler())
    handler->PropChangeSubscribe(SelfRef<IPropChangeSubscriber>(static_cast<IPropChangeSubscriber*>(this)));
  if (auto toggle = std::dynamic_pointer_cast<ISlave>(FToggleAgent)) toggle->Bind();
}

void TEACaptionButtonTrigger::Unbind() {
  if (auto toggle = std::dynamic_pointer_cast<ISlave>(FToggleAgent)) toggle->Unbind();
  if (const auto handler = Handler())
    handler->PropChangeUnsubscribe(SelfRef<IPropChangeSubscriber>(static_cast<IPropChangeSubscriber*>(this)));
  if (const auto pool = std::exchange(FSubscribedPool, {}).lock())
    pool->Unsubscribe(std::dynamic_pointer_cast<ISkinChangeSubscriber>(SelfRef(static_cast<IEATrigger*>(this))));
  FIconManager.store(nullptr);
  TTrigger::Unbind();
}

THostWindowFacts TEACaptionButtonTrigger::WindowFacts(HWND wnd) const {
  THostWindowFacts facts;
  facts.HostPath = GetHostExePathLower();
  char cls[256] = {};
  ::GetClassNameA(wnd, cls, sizeof(cls));
  facts.ClassName = cls;
  facts.Style = static_cast<uint32_t>(::GetWindowLongPtrW(wnd, GWL_STYLE));
  facts.ExStyle = static_cast<uint32_t>(::GetWindowLongPtrW(wnd, GWL_EXSTYLE));
  if (const auto handler = Handler()) {
    facts.ForceCaptionButtons = handler->GetProp("ForceCaptionButtons", 0) != 0;
    facts.ForceSystemMenu = handler->GetProp("ForceSystemMenu", 0) != 0;
  }
  facts.HasOwner = ::GetWindow(wnd, GW_OWNER) != nullptr;
  facts.IsExplorerWindow = IsExplorerWindow(wnd);
  facts.IsApplicationFrameWindow = IsApplicationFrameWindow(wnd);
  if (facts.HostPath.find("\\gomplayer\\gom.exe") != std::string::npos) {
    if (HWND video = ::FindWindowExA(wnd, nullptr, "GomVideo", nullptr)) {
      RECT a{}, b{};
      ::GetWindowRect(video, &a);
      ::GetWindowRect(wnd, &b);
      facts.GomVideoCoversWindow = ::EqualRect(&a, &b) != FALSE;
    }
  }
  return facts;
}

bool TEACaptionButtonTrigger::IsProperWindow(HWND wnd) {
  return IsProperCaptionButtonWindow(WindowFacts(wnd));
}

bool TEACaptionButtonTrigger::IsFullscreenWindow() {
  const HWND wnd = Wnd();
  return wnd && IsFullscreenCaptionWindow(WindowFacts(wnd));
}

void TEACaptionButtonTrigger::AttachWindow() {
  FFrameGeometryValid = false;
  ForgetSystemMetrics();
  const HWND wnd = Wnd();
  OpenTheme();
  UpdateCompositionState();
  FIsRTL = wnd && (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  // Programs that paint over their frame at times of their own get the buttons painted again
  // every 100 ms.
  if (const auto handler = Handler()) {
    const std::string& cls = handler->GetWndClassName();
    FRunDrawTimerAlways = cls == "EXCEL7" || cls.find("HwndWrapper[X1.exe;;") != std::string::npos;
    const std::string host = LowerAscii(GetHostExeName());
    FRunDrawTimerNonComposited = handler->IsGoogleChromeWindow() || (host == "outlook.exe" && cls == "rctrl_renwnd32");
    FInSlack = host == "slack.exe";
  }
  if (FRunDrawTimerAlways || FRunDrawTimerNonComposited)
    MakeTimer(FDrawCaptionButtonsTimer, 100, &TEACaptionButtonTrigger::OnDrawCaptionButtonsTimer);
  UpdateDrawCaptionButtonsTimer();
  FLiveMailCaptionWindow = wnd ? ::FindWindowExA(wnd, nullptr, "Browser Native Window Bar Class", nullptr) : nullptr;
  DetectSelfDrawnTitleBar();
  if (FMenuOnLeftClickEnabled)
    MakeTimer(FMenuOnLeftButtonHoldTimer, static_cast<uint32_t>(std::max(FMenuOnLeftClickDelay, 1)),
              &TEACaptionButtonTrigger::OnMenuOnLeftButtonHoldTimer);
  TTrigger::AttachWindow();
  if (auto toggle = std::dynamic_pointer_cast<IWindowPart>(FToggleAgent)) toggle->AttachWindow();
  SubscribeRibbonChild(true);
  Changed();
  if (GetOSVersionFlags().AtLeast10) {
    FSkinName = SkinForWindows10Host(FSkinName, HostProcessFlags().HasMsoDll, GetHostFileVersionMajor());
    OnSkinChanged(FSkinName);
  }
}

void TEACaptionButtonTrigger::DetachWindow() {
  FFrameGeometryValid = false;
  // The timers belong to the extender: stopped and forgotten.
  for (TTimer* timer : {FHotTimer, FGetTextTimer, FToolTipTimer, FToggleWindowTimer, FMenuOnLeftButtonHoldTimer,
                        FFloatingWindowCreateTimer, FDrawCaptionButtonsTimer})
    StopTimer(timer);
  FHotTimer = FGetTextTimer = FToolTipTimer = FToggleWindowTimer = FMenuOnLeftButtonHoldTimer = nullptr;
  FDrawCaptionButtonsTimer = nullptr;
  for (TTimer* timer : {FAccessibilityCheckTimer, FTitleBarColorChangeTimer}) StopTimer(timer);
  FAccessibilityCheckTimer = FTitleBarColorChangeTimer = nullptr;
  ForgetTitleBarMeasure();
  FFloatingWindowCreateTimer = nullptr;
  FClickedAgent.reset();
  if (auto toggle = std::dynamic_pointer_cast<IWindowPart>(FToggleAgent)) toggle->DetachWindow();
  DestroyToggleWindow();
  DestroyFloatingWindow();
  DestroyToolTipWindow();
  CloseTheme();
  FPaintBuffer.Reset();
  SubscribeRibbonChild(false);
  const HWND wnd = Wnd();
  TTrigger::DetachWindow();
  // The frame is painted again without our buttons.
  if (!FIsComposition && wnd && ::IsWindow(wnd) && IsWindowVisibleAndNotCloaked(wnd) && !::IsIconic(wnd))
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_NOERASE | RDW_NOINTERNALPAINT | RDW_INVALIDATE);
}

void TEACaptionButtonTrigger::OnSkinChanged(const std::string& name) {
  if (!SameTextAscii(name, FSkinName)) return;
  const auto pool = GetIconManagerPool();
  const auto manager = pool ? pool->GetIconManager(FSkinName) : nullptr;
  FIconManager.store(manager);
  if (!IsAttached()) return;
  const HWND wnd = Wnd();
  if (!wnd) return;
  if (manager && manager->DesaturatedIcons()) {
    if (IsApplicationFrameWindow(wnd))
      PostOwnServiceCode(wnd, svcReadAppTitleBarColors, 0);
    else if (::GetWindowThreadProcessId(wnd, nullptr) == ::GetCurrentThreadId())
      UpdateColorScheme(0);
    else
      // A rules change tells us on the messenger thread: the scheme is picked and drawn on the
      // window's own thread.
      PostOwnServiceCode(wnd, svcPickTitleColor, 0);
  }
  PostOwnServiceCode(wnd, svcCaptionButtonsChanged, 1);
}

void TEACaptionButtonTrigger::OnDestroy() {
  FIconManager.store(nullptr);
}

void TEACaptionButtonTrigger::OnPropChanged(const std::string& propName, uintptr_t newValue) {
  if (!IsAttached()) return;
  if (SameTextAscii(propName, "ForceDisableComposition")) {
    if (const HWND wnd = Wnd()) SendToWindow(wnd, WM_DWMCOMPOSITIONCHANGED, 0, 0);
  } else if (SameTextAscii(propName, "FirstTimeTransparencyApplied")) {
    FInitToggleWindowTransparency = true;
    if (FToggleWindow && IsWindowVisibleAndNotCloaked(FToggleWindow)) {
      SetWindowTransparency(FToggleWindow, 100);
      ::RedrawWindow(FToggleWindow, nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INTERNALPAINT | RDW_INVALIDATE);
      SetWindowTransparency(FToggleWindow, 0);
    }
  } else if (SameTextAscii(propName, "CurrentWindowTransparency")) {
    UpdateToggleWindowTransparency();
    const uintptr_t percent = std::min<uintptr_t>(newValue, 100);
    FFloatingWindowTransparency = static_cast<BYTE>(255 - percent * 255 / 100);
    Draw(false);
  }
}

void TEACaptionButtonTrigger::OpenTheme() {
  CloseTheme();
  const auto& ux = UxThemeBindings();
  if (ThemesAvailable() && ux.OpenThemeData && Wnd()) FTheme = ux.OpenThemeData(Wnd(), L"window");
}

void TEACaptionButtonTrigger::CloseTheme() {
  if (FTheme && UxThemeBindings().CloseThemeData) UxThemeBindings().CloseThemeData(static_cast<HTHEME>(FTheme));
  FTheme = nullptr;
}

void TEACaptionButtonTrigger::UpdateCompositionState() {
  const auto handler = Handler();
  FIsComposition = handler && !handler->IsMDI() && handler->GetProp("ForceDisableComposition", 0) == 0 &&
                   IsCompositionEnabled();
}

TFormBorderStyle TEACaptionButtonTrigger::GetBorderStyle() {
  const HWND wnd = Wnd();
  if (!wnd) return TFormBorderStyle::bsNone;
  const auto handler = Handler();
  return BorderStyleOf(static_cast<uint32_t>(::GetWindowLongPtrW(wnd, GWL_STYLE)),
                       static_cast<uint32_t>(::GetWindowLongPtrW(wnd, GWL_EXSTYLE)),
                       handler ? handler->GetWndClassName() : std::string());
}

bool TEACaptionButtonTrigger::GetWindowActive() {
  if (FWindowActive == TWindowActiveState::wa_Undefined) {
    const HWND wnd = Wnd();
    FWindowActive = wnd && IsWindowOrRelativeForeground(wnd) ? TWindowActiveState::wa_Active
                                                             : TWindowActiveState::wa_Inactive;
  }
  return FWindowActive == TWindowActiveState::wa_Active;
}

POINT TEACaptionButtonTrigger::CalcOffset(bool ignoreFloating) {
  const HWND wnd = Wnd();
  const auto handler = Handler();
  if (!wnd) return POINT{};
  // Every hit test of every button asks for the offset: the padded border, which only a setting
  // change can change, is read once until then.
  if (FPaddedBorder < 0) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = 344;
    FPaddedBorder = ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)
                        ? metrics.iPaddedBorderWidth
                        : 0;
  }
  TOffsetFacts f;
  f.Border = GetBorderStyle();
  f.PaddedBorder = FPaddedBorder;
  f.CxFrame = ::GetSystemMetrics(SM_CXFRAME);
  f.CyFrame = ::GetSystemMetrics(SM_CYFRAME);
  f.CxDlgFrame = ::GetSystemMetrics(SM_CXDLGFRAME);
  f.CyDlgFrame = ::GetSystemMetrics(SM_CYDLGFRAME);
  f.CyEdge = ::GetSystemMetrics(SM_CYEDGE);
  f.Maximized = GetWindowShowState(wnd) == wsMaximized;
  f.Composition = FIsComposition;
  f.Windows10 = GetOSVersionFlags().AtLeast10;
  f.ChromiumWindow = handler && handler->IsGoogleChromeWindow();
  if (FLiveMailCaptionWindow && ::IsWindow(FLiveMailCaptionWindow)) {
    RECT bar{}, window{};
    ::GetWindowRect(FLiveMailCaptionWindow, &bar);
    ::GetWindowRect(wnd, &window);
    if (bar.bottom > bar.top) {
      f.HasLiveMailCaption = true;
      f.LiveMailCaptionTop = bar.top - window.top;
    }
  }
  if (FFloatingWindow && !ignoreFloating) {
    // Relative to the floating window, which covers the block at the window's right end.
    RECT window{};
    ::GetWindowRect(wnd, &window);
    f.FloatingShift = (window.right - window.left) - FButtonsBlockWidth;
  }
  const TPointI p = CalcButtonsOffset(f);
  return POINT{p.X, p.Y};
}

namespace {
// Messages after which the system's metrics are read again.
bool ChangesSystemMetrics(UINT msg) {
  switch (msg) {
    case WM_SETTINGCHANGE:
    case WM_DPICHANGED:
    case WM_THEMECHANGED:
    case WM_DWMCOMPOSITIONCHANGED:
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      return true;
    default:
      return false;
  }
}

// Messages after which the frame geometry is read again (a move is also seen by the rectangle).
bool ChangesFrameGeometry(UINT msg) {
  switch (msg) {
    case WM_WINDOWPOSCHANGED:
    case WM_SIZE:
    case WM_STYLECHANGED:
    case WM_NCCALCSIZE:
    case WM_SETTINGCHANGE:
    case WM_DPICHANGED:
    case WM_THEMECHANGED:
    case WM_DWMCOMPOSITIONCHANGED:
      return true;
    default:
      return false;
  }
}
}  // namespace

const TButtonFrameGeometry* TEACaptionButtonTrigger::GetFrameGeometry() {
  const HWND wnd = Wnd();
  if (!wnd || FFloatingWindow) return nullptr;
  if (FFrameGeometryValid && FFrameGeometryTrusted && FInHitTest &&
      (FFrameGeometryTopLevel || ::GetTickCount() == FFrameGeometryTrustedTick))
    return &FFrameGeometry;
  // The rectangle is checked on every other call: a child window moves on the screen with its
  // parent and is told nothing.
  RECT window{};
  if (!::GetWindowRect(wnd, &window)) return nullptr;
  if (!FFrameGeometryValid || !::EqualRect(&window, &FFrameGeometry.Window)) {
    FFrameGeometry.Window = window;
    FFrameGeometry.ExStyle = ::GetWindowLongPtrW(wnd, GWL_EXSTYLE);
    FFrameGeometryTopLevel = ::GetAncestor(wnd, GA_PARENT) == ::GetDesktopWindow();
    FFrameGeometry.Offset = CalcOffset(true);
    FFrameGeometryValid = true;
  }
  FFrameGeometryTrusted = FInHitTest;
  FFrameGeometryTrustedTick = ::GetTickCount();
  return &FFrameGeometry;
}

POINT TEACaptionButtonTrigger::PaintCursorPos() {
  if (FPaintCursor) return *FPaintCursor;
  POINT cursor{};
  return ::GetCursorPos(&cursor) ? cursor : POINT{-32768, -32768};
}

SIZE TEACaptionButtonTrigger::CaptionButtonSize(bool windows10Adjustment) {
  auto& cached = FCaptionButtonSize[windows10Adjustment ? 1 : 0];
  if (!cached) {
    SIZE size{};
    GetSystemCaptionButtonSize(windows10Adjustment, size);
    cached = size;
  }
  return *cached;
}

int TEACaptionButtonTrigger::CaptionButtonHeight(bool small, bool themed) {
  SIZE inner{};
  if (!small && themed) {
    inner = CaptionButtonSize(true);
    inner.cx -= 4;
    inner.cy -= 4;
  }
  if (!FCaptionSizeMetrics) FCaptionSizeMetrics = {::GetSystemMetrics(SM_CYSMSIZE), ::GetSystemMetrics(SM_CYSIZE)};
  return CaptionButtonHeightFor(small, themed, GetOSMajorVersion(), GetOSMinorVersion(), FCaptionSizeMetrics->first,
                                FCaptionSizeMetrics->second, inner.cy);
}

HDC TButtonPaintBuffer::Get(HDC like, int width, int height, bool rtl) {
  if (width <= 0 || height <= 0) return nullptr;
  if (!FDC && !(FDC = ::CreateCompatibleDC(like))) return nullptr;
  if (!FBitmap || FSize.cx != width || FSize.cy != height) {
    const BITMAPINFO info = TopDown32BitDibInfo(width, height);
    void* bits = nullptr;
    const HBITMAP bitmap = ::CreateDIBSection(like, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return nullptr;
    const HGDIOBJ old = ::SelectObject(FDC, bitmap);
    if (!old) {
      ::DeleteObject(bitmap);
      return nullptr;
    }
    if (!FFirstBitmap)
      FFirstBitmap = old;
    else
      ::DeleteObject(FBitmap);  // the one just taken out
    FBitmap = bitmap;
    FSize = SIZE{width, height};
  }
  ::SetLayout(FDC, rtl ? LAYOUT_RTL : 0);
  return FDC;
}

void TButtonPaintBuffer::Reset() {
  if (FDC && FFirstBitmap) ::SelectObject(FDC, FFirstBitmap);
  if (FBitmap) ::DeleteObject(FBitmap);
  if (FDC) ::DeleteDC(FDC);
  FDC = nullptr;
  FBitmap = nullptr;
  FFirstBitmap = nullptr;
  FSize = SIZE{};
}

int TEACaptionButtonTrigger::PaintCaptionHeight() {
  if (FPaintCaptionHeight) return *FPaintCaptionHeight;
  const HWND wnd = Wnd();
  const int height = wnd ? GetCaptionHeight(wnd, 1) : 0;
  if (FPaintCursor) FPaintCaptionHeight = height;  // within a paint pass
  return height;
}

void TEACaptionButtonTrigger::ForgetSystemMetrics() {
  FCaptionButtonSize[0] = FCaptionButtonSize[1] = std::nullopt;
  FCaptionSizeMetrics.reset();
}

// The rectangles around the buttons of the last layout that a hit test meets in the frame: every
// button not squeezed into the toggle window, and the toggle button.
void TEACaptionButtonTrigger::UpdateButtonsBlocks() {
  RECT shown{}, hidden{};
  const auto add = [&](const std::shared_ptr<IEACaptionButtonAgent>& agent) {
    if (!agent || agent->GetIsSqueezed()) return;
    const RECT r = agent->GetFrameRect();
    if (r.right <= r.left || r.bottom <= r.top) return;  // PtInRect meets nothing there
    RECT& block = agent->GetLeft() == kHiddenButtonLeft ? hidden : shown;
    if (block.right <= block.left || block.bottom <= block.top)
      block = r;
    else
      ::UnionRect(&block, &block, &r);
  };
  for (int i = 0; i < GetAgents().GetCount(); ++i) add(AgentAt(i));
  add(FToggleAgent);
  FShownButtonsBlock = shown;
  FHiddenButtonsBlock = hidden;
  FHitGate->BlocksValid = true;
}

// Before the buttons see the hit test: a point outside both rectangles is on no button in the
// frame, and the buttons skip it without asking. Without a frame geometry (a floating window)
// there is no answer and each button checks for itself.
void TEACaptionButtonTrigger::AnswerHitGate(LPARAM point) {
  TButtonHitGate& gate = *FHitGate;
  gate.Point = point;
  gate.Answered = false;
  if (!gate.BlocksValid) return;
  const TButtonFrameGeometry* geometry = GetFrameGeometry();
  if (!geometry) return;
  const int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
  const auto inside = [&](const RECT& block) {
    if (block.right <= block.left || block.bottom <= block.top) return false;
    const RECT r = FrameRectOnScreen(block, *geometry, *this);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  gate.OutsideButtons = !inside(FShownButtonsBlock) && !inside(FHiddenButtonsBlock);
  gate.Answered = true;
}

int TEACaptionButtonTrigger::GetTitleBarButtonCount() {
  int n = 0;
  for (int i = 0; i < GetAgents().GetCount(); ++i) {
    const auto agent = AgentAt(i);
    if (agent && ActionParamToBoolean(GetAgents().GetItems(i)->GetParamValue("visible", Variant(false)), false) &&
        !agent->GetIsSqueezed())
      ++n;
  }
  return n + (IsToggleButtonVisible() ? 1 : 0);
}

std::shared_ptr<IEACaptionButtonAgent> TEACaptionButtonTrigger::AgentAt(int index) const {
  return std::dynamic_pointer_cast<IEACaptionButtonAgent>(const_cast<TEACaptionButtonTrigger*>(this)->GetAgents().GetItems(index));
}

bool TEACaptionButtonTrigger::AgentVisible(int index) const {
  const auto agent = const_cast<TEACaptionButtonTrigger*>(this)->GetAgents().GetItems(index);
  return agent && ActionParamToBoolean(agent->GetParamValue("visible", Variant(true)), true);
}

bool TEACaptionButtonTrigger::IsToggleButtonVisible() const {
  const auto toggle = std::dynamic_pointer_cast<IEAAgent>(FToggleAgent);
  return toggle && ActionParamToBoolean(toggle->GetParamValue("visible", Variant(false)), false);
}

void TEACaptionButtonTrigger::LayoutButtons() {
  const HWND wnd = Wnd();
  const auto handler = Handler();
  if (!wnd || !handler || ::IsIconic(wnd)) return;
  ++FLayoutCount;
  StartAccessibilityCheck();
  const TFormBorderStyle border = GetBorderStyle();
  const bool tool = IsToolWindowFrame(border);
  const bool themed = Themed();
  const int ncDpi = handler->GetWindowNonClientDPI();
  const int screenDpi = GetScreenDpi();
  TIconRef icon;
  const auto manager = FIconManager.load();
  if (tool) {
    FStdBtnWidth = ::GetSystemMetrics(SM_CXSMSIZE);
    if (themed && manager) icon = manager->GetMainBackgroundIcon(bgsSmall);
  } else {
    const SIZE size = CaptionButtonSize(FIsComposition);
    FStdBtnWidth = size.cx;
    if (themed && manager) icon = manager->GetMainBackgroundIcon(bgsNormal);
  }
  const bool validIcon = icon && icon->IsValid();
  if (validIcon && (!GetOSVersionFlags().AtLeast10 || FIsComposition)) FStdBtnWidth = icon->Width() + icon->Margins();
  if (GetOSVersionFlags().AtLeastVista && validIcon && TIconManagerPool::CenterDpi() != ncDpi)
    FStdBtnWidth = ScaleBy(FStdBtnWidth, ncDpi, TIconManagerPool::CenterDpi());
  if (themed && !validIcon) FStdBtnWidth -= 2;

  const POINT offset = CalcOffset(true);
  RECT window{};
  ::GetWindowRect(wnd, &window);
  TLayoutFacts facts;
  facts.WindowWidth = window.right - window.left;
  facts.Offset = TPointI{ScaleBy(offset.x, ncDpi, screenDpi), ScaleBy(offset.y, ncDpi, screenDpi)};
  facts.Themed = themed;
  facts.Composition = FIsComposition;
  facts.ToolWindowFrame = tool;
  facts.StandardWidth = FStdBtnWidth;
  facts.SystemButtonsWidth = GetSystemButtonsWidth(false);
  facts.TitleBarControlsWidth = FTitleBarMeasure.Valid ? FTitleBarMeasure.TitleBarControlsWidth : 0;
  facts.ButtonsShift = FButtonsShift;
  facts.ToggleButtonEnabled = FToggleButtonEnabled;
  facts.ShiftFromWindowTop = FVerticalShiftEnabled && FVerticalShiftMode == TVerticalShiftMode::vsmAboutWindowTop &&
                             GetWindowShowState(wnd) == wsMaximized;
  if (FIsComposition) facts.FloatingDrawShift = TPointI{FFloatingWindowDrawShift.x, FFloatingWindowDrawShift.y};

  auto& agents = GetAgents();
  std::vector<TLayoutButton> buttons(agents.GetCount());
  for (int i = 0; i < agents.GetCount(); ++i) {
    const auto agent = AgentAt(i);
    buttons[i].Visible = agent && AgentVisible(i);
    buttons[i].Width = agent ? agent->GetWidth() : 0;
    buttons[i].IsSeparator =
        SameTextAscii(agents.GetItems(i)->GetParamValue("type", Variant("")).AsString(), "CAPTIONBUTTONSEPARATOR");
  }
  TLayoutToggle toggle;
  toggle.Exists = FToggleAgent != nullptr;
  facts.ToggleWindowExists = FToggleWindow != nullptr;
  if (FToggleAgent) toggle.Width = FToggleAgent->GetWidth();
  const TLayoutResult result = LayoutButtonRow(facts, buttons, toggle);
  for (int i = 0; i < agents.GetCount(); ++i) {
    const auto agent = AgentAt(i);
    if (!agent) continue;
    agent->SetIsSqueezed(buttons[i].IsSqueezed);
    agent->SetCorner(buttons[i].Corner);
    agent->SetLeft(buttons[i].Left);
    agent->SetTop(buttons[i].Top);
  }
  if (FToggleAgent) {
    FToggleAgent->SetCorner(toggle.Corner);
    FToggleAgent->SetLeft(toggle.Left);
    FToggleAgent->SetTop(toggle.Top);
    if (auto agent = std::dynamic_pointer_cast<IEAAgent>(FToggleAgent))
      agent->SetParamValue("visible", Variant(std::string(toggle.Visible ? "True" : "False")));
    if (result.CreateToggleWindow) PostOwnServiceCode(wnd, svcCreateToggleWindow, 0);
    if (result.DestroyToggleWindow) PostOwnServiceCode(wnd, svcDestroyToggleWindow, 0);
  }
  if (result.ButtonsBlockWidth != FButtonsBlockWidth) {
    FButtonsBlockWidth = result.ButtonsBlockWidth;
    if (FIsComposition) {
      UpdateFloatingWindowPosition(nullptr);
      UpdateFloatingWindowRegion();
      UpdateFloatingWindowBitmap();
    }
  }
  FSqueezedButtonsBlockWidth = result.SqueezedButtonsBlockWidth;
  UpdateButtonsBlocks();
}

void TEACaptionButtonTrigger::Changed() {
  LayoutButtons();
  if (!FIsComposition) return;
  const int count = GetTitleBarButtonCount();
  if (!FFloatingWindow && count > 0) {
    if (!FFloatingWindowCreateTimer || !FFloatingWindowCreateTimer->Enabled()) StartFloatingWindowCreation();
  } else if (FFloatingWindow && count == 0) {
    DestroyFloatingWindow();
  }
}

bool TEACaptionButtonTrigger::DrawExpected() {
  const HWND wnd = Wnd();
  const auto handler = Handler();
  if (!IsAttached() || !wnd || !handler || !IsWindowVisibleAndNotCloaked(wnd)) return false;
  if (handler->IsMDI()) return !::IsZoomed(wnd);
  return !::IsIconic(wnd);
}

HWND TEACaptionButtonTrigger::GetWindow() const {
  return FFloatingWindow ? FFloatingWindow : Wnd();
}

HDC TEACaptionButtonTrigger::GetWindowDC(bool forToggleWindow) {
  if (forToggleWindow) return FToggleWindow ? ::GetDC(FToggleWindow) : nullptr;
  if (FFloatingWindow) return FFloatingWindowDC.get();
  const HWND wnd = Wnd();
  return wnd ? ::GetWindowDC(wnd) : nullptr;
}

void TEACaptionButtonTrigger::ReleaseWindowDC(HDC dc, bool forToggleWindow) {
  // The floating window's memory DC lives as long as the popup.
  if (!dc || (!forToggleWindow && dc == FFloatingWindowDC.get())) return;
  ::ReleaseDC(forToggleWindow ? FToggleWindow : Wnd(), dc);
}

int TEACaptionButtonTrigger::GetToggleWindowOffset() {
  RECT window{};
  ::GetWindowRect(Wnd(), &window);
  return window.right - window.left - FSqueezedButtonsBlockWidth;
}

void TEACaptionButtonTrigger::UpdateMainWindowFrame(UINT rdwFlags) {
  const HWND wnd = Wnd();
  if (FIsComposition || !wnd || !DrawExpected()) return;
  ::RedrawWindow(wnd, nullptr, nullptr, rdwFlags | RDW_FRAME | RDW_NOERASE | RDW_NOINTERNALPAINT | RDW_INVALIDATE);
  if (const auto handler = Handler())
    if (const HWND bar = handler->GetOffice2007MenuBarWnd())
      ::RedrawWindow(bar, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_NOERASE | RDW_NOINTERNALPAINT | RDW_INVALIDATE);
}

void TEACaptionButtonTrigger::Draw(bool asyncDraw) {
  if (!asyncDraw) {
    DrawButtons();
    return;
  }
  // Enabling a running timer keeps its period: every request within 10 ms gives one painting.
  if (TTimer* timer = MakeTimer(FGetTextTimer, 10, &TEACaptionButtonTrigger::OnDrawTimer)) timer->SetEnabled(true);
}

void TEACaptionButtonTrigger::OnDrawTimer() {
  StopTimer(FGetTextTimer);
  DrawButtons();
}

void TEACaptionButtonTrigger::OnDrawCaptionButtonsTimer() {
  DrawButtons();
}

// Runs for the kinds that need it: some always, the others only while the buttons are painted
// into the frame (a floating window is not painted over).
void TEACaptionButtonTrigger::UpdateDrawCaptionButtonsTimer() {
  if (FDrawCaptionButtonsTimer)
    FDrawCaptionButtonsTimer->SetEnabled(FRunDrawTimerAlways || (FRunDrawTimerNonComposited && !FIsComposition));
}

bool TEACaptionButtonTrigger::IsDrawTimerRunning() const {
  return FDrawCaptionButtonsTimer && FDrawCaptionButtonsTimer->Enabled();
}

void TEACaptionButtonTrigger::DrawButtons() {
  const HWND wnd = Wnd();
  if (!wnd || !FIconManager.load() || !DrawExpected()) return;
  const HDC floatingDC = FFloatingWindowDC.get();
  if (FIsComposition && (!FFloatingWindow || !floatingDC)) return;
  RECT client{};
  if (FIsComposition) {
    // Black with no alpha: the parts without a button let the frame show through.
    ::GetClientRect(FFloatingWindow, &client);
    ::FillRect(floatingDC, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  }
  const THostWindowFacts facts = WindowFacts(wnd);
  const bool paint = !IsFullscreenCaptionWindow(facts) &&
                     ((facts.Style & WS_CAPTION) == WS_CAPTION || AcceptsWindowWithoutCaption(facts));
  if (paint) PaintButtons();
  if (FIsComposition) {
    SIZE size{client.right - client.left, client.bottom - client.top};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, FFloatingWindowTransparency, AC_SRC_ALPHA};
    ::UpdateLayeredWindow(FFloatingWindow, nullptr, nullptr, &size, floatingDC, &source, 0, &blend, ULW_ALPHA);
  }
}

void TEACaptionButtonTrigger::PaintButtons() {
  ++FPaintCount;
  const bool wasChecked = FWindowStyleChecked;
  FWindowStyleChecked = true;
  // One window DC for the whole pass: a window DC taken and given back per button cost about a
  // millisecond each under Wine.
  struct TPassDC {
    TEACaptionButtonTrigger& Owner;
    HDC DC;
    ~TPassDC() {
      Owner.ReleaseWindowDC(DC, false);
      Owner.FPaintCursor.reset();
      Owner.FPaintCaptionHeight.reset();
    }
  } pass{*this, !FIsComposition || FFloatingWindow ? GetWindowDC(false) : nullptr};
  POINT cursor{};
  FPaintCursor = ::GetCursorPos(&cursor) ? cursor : POINT{-32768, -32768};
  try {
    StopTimer(FHotTimer);
    if (FToggleAgent && IsToggleButtonVisible()) FToggleAgent->Draw(pass.DC);
    for (int i = 0; i < GetAgents().GetCount(); ++i) {
      const auto agent = AgentAt(i);
      if (agent && AgentVisible(i) && !agent->GetIsSqueezed()) agent->Draw(pass.DC);
    }
  } catch (...) {
    FWindowStyleChecked = wasChecked;
    throw;
  }
  FWindowStyleChecked = wasChecked;
}

TTimer* TEACaptionButtonTrigger::MakeTimer(TTimer*& timer, uint32_t interval, void (TEACaptionButtonTrigger::*handler)()) {
  if (!timer) {
    const auto windowHandler = Handler();
    if (!windowHandler) return nullptr;
    timer = windowHandler->CreateNewTimer();
    if (!timer) return nullptr;
    timer->SetInterval(interval);
    // The extender owns the timers and frees them only after our detach. The tick runs in the
    // program's own thread: whatever goes wrong is logged and stays here.
    timer->SetOnTimer([this, handler](TTimer&) noexcept { RunTimerHandler(handler); });
  }
  return timer;
}

void TEACaptionButtonTrigger::RunTimerHandler(void (TEACaptionButtonTrigger::*handler)()) noexcept {
  try {
    (this->*handler)();
  } catch (const std::exception& error) {
    LogTimerError(error.what());
  } catch (...) {
    LogTimerError("unknown exception");
  }
}

void TEACaptionButtonTrigger::LogTimerError(const char* what) noexcept {
  try {
    if (IsEventLogEnabled()) SendEventLogLine("TEACaptionButtonTrigger;Timer;" + std::string(what));
  } catch (...) {
  }
}

void TEACaptionButtonTrigger::StopTimer(TTimer* timer) {
  if (timer) timer->SetEnabled(false);
}

void TEACaptionButtonTrigger::PrepareHotTimer() {
  if (TTimer* timer = MakeTimer(FHotTimer, 50, &TEACaptionButtonTrigger::OnHotTimer)) timer->SetEnabled(true);
}

void TEACaptionButtonTrigger::OnHotTimer() {
  const auto handler = Handler();
  if (handler && handler->GetProp("IsInGhostMode", 0) == 1) return;
  StopTimer(FHotTimer);
  const HWND wnd = Wnd();
  if (wnd && ::IsWindow(wnd)) DrawButtons();
  if (FToolTipState == TToolTipState::ttsVisible) {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    const auto agent = FCurrentToolTipAgent.lock();
    if (agent && agent->MouseOnButton(cursor.x, cursor.y))
      PrepareHotTimer();
    else
      HideToolTipWindow(true);
  }
}

std::shared_ptr<IEACaptionButtonAgent> TEACaptionButtonTrigger::FindAgentAtPoint(POINT point) {
  for (int i = 0; i < GetAgents().GetCount(); ++i) {
    const auto agent = AgentAt(i);
    if (agent && AgentVisible(i) && agent->MouseOnButton(point.x, point.y)) return agent;
  }
  if (FToggleAgent && IsToggleButtonVisible() && FToggleAgent->MouseOnButton(point.x, point.y)) return FToggleAgent;
  return nullptr;
}

POINT TEACaptionButtonTrigger::LeftmostVisibleButtonPoint() {
  std::shared_ptr<IEACaptionButtonAgent> leftmost;
  if (!FToggleAgent || IsToggleWindowOpened()) {
    for (int i = 0; i < GetAgents().GetCount(); ++i) {
      const auto agent = AgentAt(i);
      if (agent && AgentVisible(i) && !agent->GetIsSqueezed()) leftmost = agent;
    }
  } else {
    leftmost = FToggleAgent;
  }
  if (!leftmost) return POINT{-1, 0};
  const RECT rect = leftmost->GetScreenRect();
  return POINT{rect.left - 1, rect.top};
}

// A client-area press over a button of a window that draws its own title bar reaches the button
// as its non-client twin.
bool TEACaptionButtonTrigger::ForwardClientPress(TMessage& message) {
  const HWND wnd = Wnd();
  POINT point{};
  if (!wnd || !::GetCursorPos(&point)) return false;
  const LRESULT hit = SendNcHitTest(wnd, point);
  const int frame = GetFrameHitTest(point, wnd);
  const bool onSizingBorder = frame >= HTLEFT && frame <= HTBOTTOMRIGHT;
  if (!(hit == HTCAPTION || (hit == HTCLIENT && IsPointInCaption(point, wnd) && !onSizingBorder))) return false;
  const auto agent = FindAgentAtPoint(point);
  const auto handler = std::dynamic_pointer_cast<IMessageHandler>(agent);
  if (!handler) return false;
  TMessage twin{message.Msg - (WM_LBUTTONDOWN - WM_NCLBUTTONDOWN), HTCAPTION, MAKELPARAM(point.x, point.y), 0};
  if (!handler->BeforeMessage(twin)) return false;
  message.Result = 0;
  return true;
}

namespace {
// What a button acts on before the window: its service sub-codes, the composition change and the
// mouse.
bool ButtonsTakeBefore(UINT msg) {
  // Registered messages lie above WM_APP.
  return msg == WM_DWMCOMPOSITIONCHANGED || msg >= WM_APP || IsButtonMouseMessage(msg);
}

// The service message, told apart without a lookup for the common messages: registered messages
// (and the service message's fallback) lie above WM_APP.
bool IsServiceMessage(UINT msg) {
  return msg >= WM_APP && msg == RegisterSharedMessages().ServiceMessage;
}
}  // namespace

void TEACaptionButtonTrigger::AttachButtonHandler(const std::shared_ptr<IMessageHandler>& handler) {
  if (handler) FButtonHandlers.push_back(handler);
}

void TEACaptionButtonTrigger::DetachButtonHandler(const std::shared_ptr<IMessageHandler>& handler) {
  for (auto it = FButtonHandlers.rbegin(); it != FButtonHandlers.rend(); ++it)
    if (*it == handler) {
      FButtonHandlers.erase(std::next(it).base());
      return;
    }
}

// After the window: the hit test (none when the answer says the point is off every button in the
// frame and no squeezed button takes the mouse, the toggle window being closed) and the service
// sub-codes.
bool TEACaptionButtonTrigger::ButtonsTakeAfter(const TMessage& message) const {
  if (message.Msg == WM_NCHITTEST)
    return !(FHitGate->Answered && FHitGate->OutsideButtons && FHitGate->Point == message.LParam &&
             !FToggleWindowOpened && !IsToggleWindowSizing());
  return message.Msg >= WM_APP;
}

// The buttons by position in the live list, each held for its call: a button's click may detach
// buttons.
bool TEACaptionButtonTrigger::BeforeMessage(TMessage& message) {
  bool handled = OwnBeforeMessage(message);
  if (!ButtonsTakeBefore(message.Msg)) return handled;
  for (size_t i = 0; i < FButtonHandlers.size(); ++i) {
    const std::shared_ptr<IMessageHandler> handler = FButtonHandlers[i];
    handled = handler->BeforeMessage(message) || handled;
  }
  return handled;
}

void TEACaptionButtonTrigger::AfterMessage(TMessage& message, bool beforeHandled) {
  OwnAfterMessage(message, beforeHandled);
  if (!ButtonsTakeAfter(message)) return;
  for (size_t i = 0; i < FButtonHandlers.size(); ++i) {
    const std::shared_ptr<IMessageHandler> handler = FButtonHandlers[i];
    handler->AfterMessage(message, beforeHandled);
  }
}

bool TEACaptionButtonTrigger::OwnBeforeMessage(TMessage& message) {
  FInHitTest = message.Msg == WM_NCHITTEST;
  // Any message in between (one the program sends while it answers) ends the answer's hold.
  FHitGate->Answered = false;
  if (!FFrameGeometryTopLevel) FFrameGeometryTrusted = false;
  if (ChangesFrameGeometry(message.Msg)) FFrameGeometryValid = false;
  if (ChangesSystemMetrics(message.Msg)) ForgetSystemMetrics();
  if (FInHitTest) AnswerHitGate(message.LParam);
  const bool service = IsServiceMessage(message.Msg);
  // A busy window may starve the 10 ms timer: its messages move the slide on.
  if (message.Msg != WM_ACTIVATE && IsToggleWindowSizing() && !FToggleWindowUpdating &&
      static_cast<DWORD>(::GetTickCount() - FToggleWindowTime) > 10)
    AnimateToggleWindow();
  switch (message.Msg) {
    case WM_CLOSE:
      FIsFloatingWindowHiding = true;
      return false;
    case WM_NCPAINT:
      LayoutButtons();
      return false;
    case WM_INITMENUPOPUP:
      if (reinterpret_cast<HMENU>(message.WParam) == ::GetSystemMenu(Wnd(), FALSE)) FSystemMenuShown = true;
      return false;
    case WM_UNINITMENUPOPUP:
      if (reinterpret_cast<HMENU>(message.WParam) == ::GetSystemMenu(Wnd(), FALSE)) FSystemMenuShown = false;
      return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      return ForwardClientPress(message);
    case WM_THEMECHANGED:
      if (ThemesAvailable()) OpenTheme();
      return false;
    case WM_DWMCOMPOSITIONCHANGED:
      UpdateCompositionState();
      return false;
    default:
      break;
  }
  if (service) return HandleTitleColorMessage(message);
  return false;
}

void TEACaptionButtonTrigger::OwnAfterMessage(TMessage& message, bool beforeHandled) {
  // Again after the program's own work, which may have read the geometry in between.
  if (ChangesFrameGeometry(message.Msg)) FFrameGeometryValid = false;
  if (ChangesSystemMetrics(message.Msg)) ForgetSystemMetrics();
  const HWND wnd = Wnd();
  if (!wnd) return;
  if (IsServiceMessage(message.Msg)) {
    switch (message.WParam) {
      case svcWindowAttached:
        Draw(true);
        break;
      case svcCaptionButtonsChanged:
        if (message.LParam != 1) break;
        Changed();
        if (!FIsComposition)
          UpdateMainWindowFrame(0);
        else
          Draw(true);
        break;
      case svcRelayoutCaptionButtons:
        if (!FFloatingWindow || GetWindowShowState(wnd) != wsMaximized) {
          Changed();
          Draw(false);
        } else {
          // A maximized window with a floating window is moved onto itself: the system then
          // places it for the new monitor layout and the popup follows.
          RECT r{};
          ::GetWindowRect(wnd, &r);
          AdjustRectToParentCoordinates(wnd, r);
          ::MoveWindow(wnd, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        }
        CloseToggleWindow();
        break;
      case svcColorizationChanged:
        OnColorizationChanged();
        break;
      case svcCreateToggleWindow:
        CreateToggleWindow();
        break;
      case svcDestroyToggleWindow:
        DestroyToggleWindow();
        break;
      default:
        break;
    }
    return;
  }
  switch (message.Msg) {
    case WM_MOVE:
      UpdateFloatingWindowPosition(nullptr);
      break;
    case WM_SIZE: {
      RECT window{};
      ::GetWindowRect(wnd, &window);
      const int width = window.right - window.left;
      // A Mozilla window changes its title bar without changing its width.
      if (width == FPrevWindowWidth && !FIsMozillaWindow) break;
      FPrevWindowWidth = width;
      LayoutButtons();
      if (DrawExpected()) {
        if (UpdateFloatingWindowPosition(nullptr)) {
          UpdateFloatingWindowBitmap();
          if (GetWindowShowState(wnd) == wsMaximized) {
            Changed();
            Draw(false);
          }
        }
        UpdateMainWindowFrame(0);
      }
      break;
    }
    case WM_SETREDRAW:
      if (FFloatingWindowReady) ShowFloatingWindowWithWindow(IsWindowVisibleAndNotCloaked(wnd) && !::IsIconic(wnd));
      break;
    case WM_SHOWWINDOW:
      if (FFloatingWindowReady) ShowFloatingWindowWithWindow(message.WParam != 0);
      break;
    case WM_WINDOWPOSCHANGING:
      if (FFloatingWindowReady && message.LParam) FloatingWindowPosChanging(*reinterpret_cast<WINDOWPOS*>(message.LParam));
      break;
    case WM_DWMCOMPOSITIONCHANGED:
      StopTimer(FDrawCaptionButtonsTimer);
      if (!FIsComposition) DestroyFloatingWindow();
      Changed();
      if (FToggleWindow && !GetOSVersionFlags().AtLeast8) {
        const LONG_PTR style = WS_POPUP | (FIsComposition ? WS_THICKFRAME : 0);
        ::SetWindowLongPtrW(FToggleWindow, GWL_STYLE, style);
      }
      UpdateDrawCaptionButtonsTimer();
      break;
    case WM_ACTIVATE:
      if (LOWORD(message.WParam) != WA_INACTIVE) {
        FWindowActive = TWindowActiveState::wa_Active;
      } else {
        const HWND other = message.LParam ? reinterpret_cast<HWND>(message.LParam) : ::GetForegroundWindow();
        FWindowActive = IsWindowOrRelativeForeground(wnd, other) ? TWindowActiveState::wa_Active
                                                                   : TWindowActiveState::wa_Inactive;
        if (FWindowActive == TWindowActiveState::wa_Inactive) CloseToggleWindow();
      }
      StartAccessibilityCheck();
      Draw(true);
      break;
    case WM_SETTEXT:
      if (message.Result == 0 && !Handler()->IsConsole()) break;
      if (!FIsComposition) Draw(true);
      if (FInSlack && Handler()->IsGoogleChromeWindow()) SlackTitleChanged();
      break;
    case WM_PAINT:
      // Browsers paint their title bar with their page.
      if (!FIsComposition && (FIsMozillaWindow || Handler()->IsGoogleChromeWindow())) Draw(false);
      break;
    case WM_SYSCOMMAND:
      // A Mozilla window maximized by the system command does not tell its new size in time.
      if (FIsMozillaWindow && (message.WParam & 0xFFF0) == SC_MAXIMIZE) {
        RECT client{};
        ::GetClientRect(wnd, &client);
        ::PostMessageW(wnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
      }
      break;
    case kContainerLayoutChanged:
      if (FIsComposition && ::IsZoomed(wnd) && Handler()->IsNevascoContainerWindow()) {
        Changed();
        Draw(false);
      }
      break;
    case kRepaintCaptionButtons:
      Draw(true);
      break;
    case WM_GETTEXT:
    case WM_GETICON:
    case WM_SETICON:
      if (!FIsComposition) Draw(true);
      break;
    case WM_SETTINGCHANGE:
    case WM_DPICHANGED:
    case WM_THEMECHANGED:
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      FPaddedBorder = -1;
      if (FFloatingWindowReady && message.Msg != WM_DWMCOLORIZATIONCOLORCHANGED) {
        const auto handler = Handler();
        // With the margin the popup was made with: without it the lower part of the buttons,
        // drawn below the margin, would be cut off after every setting change.
        FFloatingWindowHeight = ::MulDiv(GetCaptionHeight(wnd, 2), handler ? handler->GetWindowNonClientDPI() : 96,
                                         std::max(GetScreenDpi(), 1)) +
                                2 * FFloatingWindowDrawShift.y;
      }
      Changed();
      break;
    case WM_ACTIVATEAPP:
      if (message.WParam == 0) FWindowActive = TWindowActiveState::wa_Inactive;
      break;
    case WM_MOUSEACTIVATE: {
      const UINT mouse = HIWORD(message.LParam);
      if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN ||
          mouse == WM_NCLBUTTONDOWN || mouse == WM_NCRBUTTONDOWN || mouse == WM_NCMBUTTONDOWN) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        CloseToggleWindowUnlessOnButtons(cursor);
      }
      break;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      CloseToggleWindowUnlessOnButtons(POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)});
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // A press that a button took (a title bar the program draws itself) is the button's.
      if (!beforeHandled) CloseToggleWindow();
      break;
    case WM_ENTERSIZEMOVE:
      CloseToggleWindow();
      break;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(message.LParam);
      if (FFloatingWindowReady && pos) FloatingWindowPosChanged(*pos);
      if (FToggleWindow && IsToggleButtonVisible() && (FToggleWindowOpened || IsToggleWindowSizing())) {
        RECT window{};
        ::GetWindowRect(wnd, &window);
        const RECT r = GetToggleWindowRect(window);
        ::SetWindowPos(FToggleWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
        ::InvalidateRect(FToggleWindow, nullptr, FALSE);
      }
      if (!pos || ::IsIconic(wnd) || (pos->flags & SWP_NOSIZE) || (pos->flags & SWP_NOMOVE)) break;
      RECT window{};
      ::GetWindowRect(wnd, &window);
      const int width = window.right - window.left;
      if (width == FPrevWindowWidth) break;
      LayoutButtons();
      FPrevWindowWidth = width;
      if (DrawExpected()) UpdateMainWindowFrame(0);
      break;
    }
    case WM_STYLECHANGED: {
      const auto* change = reinterpret_cast<const STYLESTRUCT*>(message.LParam);
      if (!change) break;
      const DWORD diff = change->styleOld ^ change->styleNew;
      // The chat program rebuilds its title bar: its boundary elements are found again.
      if (FInSlack && IsProperWindow(wnd)) ForgetTitleBarMeasure();
      if (message.WParam == static_cast<WPARAM>(GWL_EXSTYLE) && (diff & WS_EX_TOOLWINDOW)) {
        PostOwnServiceCode(wnd, svcCaptionButtonsChanged, 1);
      } else if ((message.WParam == static_cast<WPARAM>(GWL_STYLE) &&
                  (diff & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_SYSMENU))) ||
                 (message.WParam == static_cast<WPARAM>(GWL_EXSTYLE) && (diff & WS_EX_CONTEXTHELP))) {
        Changed();
        UpdateMainWindowFrame(0);
      } else {
        Draw(true);
      }
      break;
    }
    case WM_NCACTIVATE:
      if (!message.WParam && message.Result) {
        FWindowActive = TWindowActiveState::wa_Inactive;
        CloseToggleWindow();
      } else
        FWindowActive = TWindowActiveState::wa_Active;
      StartAccessibilityCheck();
      if (FShouldPickColorFromWindow) PostOwnServiceCode(wnd, svcPickTitleColor, 0);
      Draw(true);
      break;
    case WM_NCPAINT:
    case kNcUahDrawCaption:
      if (!FIsComposition) Draw(false);
      break;
    default:
      break;
  }
}

// The system's accent or colour set changed (the extender's colorization timer): a store-app
// frame reads its title-bar colours again, any other window picks its colour scheme again, each
// through the sub-code that does that work (the colour hook is installed by then).
void TEACaptionButtonTrigger::OnColorizationChanged() {
  const auto handler = Handler();
  const bool storeAppFrame = handler && handler->IsApplicationFrameWindow();
  TMessage request{RegisterSharedMessages().ServiceMessage,
                   static_cast<WPARAM>(storeAppFrame ? svcReadAppTitleBarColors : svcPickTitleColor), 0, 0};
  OwnBeforeMessage(request);
}

// ---- floating window

namespace {
constexpr char kFloatingWindowClass[] = "VelmoraTools_CB_FloatingWindow";
constexpr int kFloatingWindowMargin = 7;
constexpr UINT kSwpStateChange = 0x8000;

RECT ToRect(const TRectI& r) {
  return RECT{r.Left, r.Top, r.Right, r.Bottom};
}

TRectI ToRectI(const RECT& r) {
  return TRectI{r.left, r.top, r.right, r.bottom};
}

// The screen DC, released on every path.
class TScreenDC {
 public:
  TScreenDC() : FDC(::GetDC(nullptr)) {}
  ~TScreenDC() {
    if (FDC) ::ReleaseDC(nullptr, FDC);
  }
  TScreenDC(const TScreenDC&) = delete;
  TScreenDC& operator=(const TScreenDC&) = delete;
  HDC get() const { return FDC; }

 private:
  HDC FDC;
};
}  // namespace

int TEACaptionButtonTrigger::GetFloatingWindowVerticalOffset() const {
  const HWND wnd = Wnd();
  return FIsComposition && wnd && GetWindowShowState(wnd) != wsMaximized ? FFloatingWindowShift.y : 0;
}

void TEACaptionButtonTrigger::StartFloatingWindowCreation() {
  const HWND wnd = Wnd();
  if (!wnd) return;
  char cls[256] = {};
  ::GetClassNameA(wnd, cls, sizeof(cls));
  const int delay = FloatingWindowCreateDelay(GetHostExePathLower(), cls);
  if (TTimer* timer = MakeTimer(FFloatingWindowCreateTimer, static_cast<uint32_t>(delay),
                                &TEACaptionButtonTrigger::CreateFloatingWindow))
    timer->SetEnabled(true);
}

RECT TEACaptionButtonTrigger::FloatingWindowTarget(const RECT& windowRect) {
  const HWND wnd = Wnd();
  TFloatingFacts facts;
  facts.Window = ToRectI(windowRect);
  facts.BlockWidth = FButtonsBlockWidth;
  facts.Height = FFloatingWindowHeight;
  facts.Shift = TPointI{FFloatingWindowShift.x, FFloatingWindowShift.y};
  facts.DrawShift = TPointI{FFloatingWindowDrawShift.x, FFloatingWindowDrawShift.y};
  facts.Maximized = wnd && GetWindowShowState(wnd) == wsMaximized;
  facts.RightToLeft = FIsRTL;
  return ToRect(FloatingWindowRect(facts));
}

void TEACaptionButtonTrigger::CreateFloatingWindow() {
  StopTimer(FFloatingWindowCreateTimer);
  const HWND wnd = Wnd();
  const auto handler = Handler();
  if (!wnd || !handler) return;
  const bool visible = IsWindowVisibleAndNotCloaked(wnd);
  if (FFloatingWindow) {
    // Made earlier while the window was hidden: shown once the window shows.
    if (visible) {
      ::ShowWindow(FFloatingWindow, SW_SHOWNOACTIVATE);
    } else if (FFloatingWindowCreateTimer) {
      FFloatingWindowCreateTimer->SetEnabled(true);
    }
    return;
  }
  FIsFloatingWindowHiding = false;
  FFloatingWindowShift = POINT{};
  const TFormBorderStyle border = GetBorderStyle();
  if (FIsComposition && !GetOSVersionFlags().AtLeast10 &&
      (border == TFormBorderStyle::bsSingle || border == TFormBorderStyle::bsSizeToolWin)) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = 344;
    if (::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0) && metrics.iPaddedBorderWidth == 0)
      FFloatingWindowShift.y = border == TFormBorderStyle::bsSingle ? -metrics.iBorderWidth : metrics.iBorderWidth;
  }
  FFloatingWindowDrawShift = POINT{kFloatingWindowMargin, kFloatingWindowMargin};
  FFloatingWindowHeight = ::MulDiv(GetCaptionHeight(wnd, 2), handler->GetWindowNonClientDPI(),
                                   std::max(GetScreenDpi(), 1)) +
                          2 * kFloatingWindowMargin;
  RECT window{};
  ::GetWindowRect(wnd, &window);
  const RECT r = FloatingWindowTarget(window);
  DWORD exStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
  if (FIsRTL) exStyle |= WS_EX_LAYOUTRTL;
  FFloatingWindow = CreateUtilityWindow(wnd, kFloatingWindowClass, WS_POPUP,
                                        MakeWindowMethod<&TEACaptionButtonTrigger::FloatingWindowProc>(this), exStyle);
  if (!FFloatingWindow) return;
  ::SetWindowLongPtrW(FFloatingWindow, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP));
  ::SetWindowLongPtrW(FFloatingWindow, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
  ::SetWindowPos(FFloatingWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOACTIVATE | SWP_NOZORDER | SWP_FRAMECHANGED);
  UpdateFloatingWindowRegion();
  UpdateFloatingWindowZOrder();
  {
    TScreenDC screen;
    FFloatingWindowDC.reset(::CreateCompatibleDC(screen.get()));
  }
  if (FFloatingWindowDC && FIsRTL) ::SetLayout(FFloatingWindowDC.get(), LAYOUT_RTL);
  UpdateFloatingWindowBitmap();
  // Mouse input passes through to the window below, whose hit test the buttons answer.
  ::SetWindowLongPtrW(FFloatingWindow, GWL_EXSTYLE,
                      static_cast<LONG_PTR>(exStyle | WS_EX_LAYERED | WS_EX_TRANSPARENT));
  UpdateFloatingWindowTransparency();
  if (IsWindowVisibleAndNotCloaked(wnd) && !::IsIconic(wnd))
    ::ShowWindow(FFloatingWindow, SW_SHOWNOACTIVATE);
  else if (FFloatingWindowCreateTimer)
    FFloatingWindowCreateTimer->SetEnabled(true);
  LayoutButtons();
  Draw(false);
  if (const HWND bar = handler->GetOffice2007MenuBarWnd(); bar && DrawExpected())
    ::RedrawWindow(bar, nullptr, nullptr, RDW_FRAME | RDW_ERASENOW | RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  FFloatingWindowReady = true;
}

void TEACaptionButtonTrigger::DestroyFloatingWindow() {
  FFloatingWindowReady = false;
  StopTimer(FFloatingWindowCreateTimer);
  if (FFloatingWindowDC && FFloatingWindowFirstBitmap) ::SelectObject(FFloatingWindowDC.get(), FFloatingWindowFirstBitmap);
  FFloatingWindowFirstBitmap = nullptr;
  FFloatingWindowBitmap.reset();
  FFloatingWindowDC.reset();
  if (!FFloatingWindow) return;
  FIsFloatingWindowHiding = true;
  ::ShowWindow(FFloatingWindow, SW_HIDE);
  DestroyUtilityWindow(FFloatingWindow);
  FFloatingWindowDrawShift = POINT{};
}

bool TEACaptionButtonTrigger::UpdateFloatingWindowPosition(const RECT* windowRect) {
  const HWND wnd = Wnd();
  if (!FFloatingWindow || !wnd) return false;
  RECT window{};
  if (windowRect)
    window = *windowRect;
  else if (!::GetWindowRect(wnd, &window))
    return false;
  const RECT target = FloatingWindowTarget(window);
  RECT popup{};
  ::GetWindowRect(FFloatingWindow, &popup);
  const bool sameEdge = FIsRTL ? popup.right == target.right : popup.left == target.left;
  if (sameEdge && popup.top == target.top) return false;
  ::SetWindowPos(FFloatingWindow, nullptr, target.left, target.top, FButtonsBlockWidth, FFloatingWindowHeight,
                 SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER);
  return true;
}

void TEACaptionButtonTrigger::UpdateFloatingWindowRegion() {
  const HWND wnd = Wnd();
  if (!FFloatingWindow || !wnd) return;
  RECT popup{}, window{};
  if (!::GetWindowRect(FFloatingWindow, &popup) || !::GetWindowRect(wnd, &window)) return;
  const RECT clip = ToRect(FloatingWindowRegion(ToRectI(popup), ToRectI(window), FFloatingWindowHeight));
  TUniqueGdiObject region(::CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom));
  if (!region) return;
  // The system owns the region once it takes it.
  if (::SetWindowRgn(FFloatingWindow, static_cast<HRGN>(region.get()), TRUE)) (void)region.release();
}

namespace {
// Our own moves of the popup: never its owner, never an activation.
constexpr UINT kZOrderOnly = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER;

// A move with the popup let go of its owner for that move. The system keeps an owned window above
// its owner and takes it along on the owner's moves, and Wine keeps both in the band they stood
// in on the way: an owner made topmost lands right under its popup and stays below the band when
// no other topmost window follows, and a popup stays topmost when its owner leaves the band.
template <class TMove>
void WithoutOwner(HWND popup, HWND owner, TMove&& move) {
  ::SetWindowLongPtrW(popup, GWLP_HWNDPARENT, 0);
  move();
  ::SetWindowLongPtrW(popup, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

// The popup into the topmost band or out of it.
void SetPopupBand(HWND popup, HWND owner, bool topmost) {
  const HWND band = topmost ? HWND_TOPMOST : HWND_NOTOPMOST;
  ::SetWindowPos(popup, band, 0, 0, 0, 0, kZOrderOnly);
  if (IsTopmostWindow(popup) != topmost)
    WithoutOwner(popup, owner, [&] { ::SetWindowPos(popup, band, 0, 0, 0, 0, kZOrderOnly); });
}
}  // namespace

// The popup directly above the window and in the window's band (topmost or not), whoever moved
// either of them: the window's program, our actions, the system. The window itself is never
// pushed into another band here, so a topmost state the program or an action gave it holds.
void TEACaptionButtonTrigger::UpdateFloatingWindowZOrder() {
  const HWND wnd = Wnd();
  // While we move them ourselves the position messages that come back change nothing.
  if (!FFloatingWindow || !wnd || FRepositioningAfter) return;
  const bool topmost = IsTopmostWindow(wnd);
  const HWND above = ::GetWindow(wnd, GW_HWNDPREV);
  if (above == FFloatingWindow && IsTopmostWindow(FFloatingWindow) == topmost) return;
  // After the window above when that one shares the band, else first in the band (where the
  // window then stands first too).
  HWND after = above == FFloatingWindow ? ::GetWindow(FFloatingWindow, GW_HWNDPREV) : above;
  if (after && IsTopmostWindow(after) != topmost) after = nullptr;
  if (!after) after = topmost ? HWND_TOPMOST : HWND_NOTOPMOST;
  const TScopedValue<HWND> repositioning(FRepositioningAfter, after);
  if (IsTopmostWindow(FFloatingWindow) != topmost) SetPopupBand(FFloatingWindow, wnd, topmost);
  if (after != HWND_TOPMOST && after != HWND_NOTOPMOST)
    ::SetWindowPos(FFloatingWindow, after, 0, 0, 0, 0, kZOrderOnly);
  else if (::GetWindow(wnd, GW_HWNDPREV) != FFloatingWindow)
    ::SetWindowPos(FFloatingWindow, after, 0, 0, 0, 0, kZOrderOnly);
  // Should the system have put the popup elsewhere, the window goes right under it (its band
  // is the window's own by now).
  if (::GetWindow(wnd, GW_HWNDPREV) != FFloatingWindow && IsTopmostWindow(FFloatingWindow) == topmost)
    ::SetWindowPos(wnd, FFloatingWindow, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void TEACaptionButtonTrigger::UpdateFloatingWindowBitmap() {
  if (!FFloatingWindow || !FFloatingWindowDC || FFloatingWindowHeight <= 0) return;
  RECT popup{};
  ::GetWindowRect(FFloatingWindow, &popup);
  const int width = popup.right - popup.left;
  if (width <= 0) return;
  TUniqueGdiObject bitmap;
  {
    TScreenDC screen;
    bitmap.reset(::CreateCompatibleBitmap(screen.get(), width, FFloatingWindowHeight));
  }
  if (!bitmap) return;
  const HGDIOBJ previous = ::SelectObject(FFloatingWindowDC.get(), bitmap.get());
  if (!FFloatingWindowFirstBitmap) FFloatingWindowFirstBitmap = previous;
  FFloatingWindowBitmap = std::move(bitmap);  // the one selected before is deleted here
  ::ValidateRect(FFloatingWindow, nullptr);
}

void TEACaptionButtonTrigger::UpdateFloatingWindowTransparency() {
  const HWND wnd = Wnd();
  const auto handler = Handler();
  constexpr uintptr_t kMissing = ~uintptr_t(0);
  const uintptr_t value = handler ? handler->GetProp("CurrentWindowTransparency", kMissing) : kMissing;
  if (value != kMissing) {
    FFloatingWindowTransparency = static_cast<BYTE>(255 - std::min<uintptr_t>(value, 100) * 255 / 100);
    return;
  }
  const DWORD lastError = ::GetLastError();
  BYTE alpha = 255;
  DWORD flags = 0;
  if (wnd && (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) &&
      ::GetLayeredWindowAttributes(wnd, nullptr, &alpha, &flags) && (flags & LWA_ALPHA))
    FFloatingWindowTransparency = alpha;
  else
    FFloatingWindowTransparency = 255;
  if (lastError == 0) ::SetLastError(0);
}

void TEACaptionButtonTrigger::ShowFloatingWindowWithWindow(bool show) {
  if (!FFloatingWindow) return;
  if (show) {
    ::ShowWindow(FFloatingWindow, SW_SHOWNA);
    return;
  }
  const bool wasHiding = FIsFloatingWindowHiding;
  FIsFloatingWindowHiding = true;
  ::ShowWindow(FFloatingWindow, SW_HIDE);
  FIsFloatingWindowHiding = wasHiding;
}

void TEACaptionButtonTrigger::FloatingWindowPosChanging(WINDOWPOS& pos) {
  const auto handler = Handler();
  const HWND wnd = Wnd();
  if (!handler || !wnd) return;
  // While we reorder the two, the window goes right under the popup. Any other z-order change
  // of the window goes where it was asked (into or out of the topmost band, to the bottom); the
  // popup follows it once it has moved.
  if (!(pos.flags & SWP_NOZORDER)) {
    if (FRepositioningAfter) {
      pos.hwndInsertAfter = FFloatingWindow;
      return;
    }
    FTopmostAsked = pos.hwndInsertAfter == HWND_TOPMOST;
  }
  FWindowZOrderChanging = !(pos.flags & SWP_NOZORDER);
  if (handler->InSizeMoveLoop()) {
    RECT current{};
    ::GetWindowRect(wnd, &current);
    RECT predicted = current;
    if (!(pos.flags & SWP_NOMOVE)) {
      POINT origin{pos.x, pos.y};
      if (const HWND parent = ::GetParent(wnd); parent && (::GetWindowLongPtrW(wnd, GWL_STYLE) & WS_CHILD))
        ::ClientToScreen(parent, &origin);
      ::OffsetRect(&predicted, origin.x - current.left, origin.y - current.top);
    }
    if (!(pos.flags & SWP_NOSIZE)) {
      predicted.right = predicted.left + pos.cx;
      predicted.bottom = predicted.top + pos.cy;
    }
    UpdateFloatingWindowPosition(&predicted);
  }
  if ((pos.flags & (SWP_NOSIZE | SWP_NOMOVE)) != (SWP_NOSIZE | SWP_NOMOVE)) UpdateFloatingWindowRegion();
}

void TEACaptionButtonTrigger::FloatingWindowPosChanged(const WINDOWPOS& pos) {
  const HWND wnd = Wnd();
  FWindowZOrderChanging = false;
  if (!wnd || !FFloatingWindow) return;
  // Asked into the topmost band, the window landed under its popup and below the band (the
  // owner rule above): once more, the popup let go of.
  if (std::exchange(FTopmostAsked, false) && !(pos.flags & SWP_NOZORDER) && pos.hwndInsertAfter == FFloatingWindow &&
      !IsTopmostWindow(wnd))
    WithoutOwner(FFloatingWindow, wnd, [&] {
      ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    });
  RECT popup{}, window{};
  ::GetWindowRect(FFloatingWindow, &popup);
  ::GetWindowRect(wnd, &window);
  UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER;
  RECT target = FloatingWindowTarget(window);
  const bool sameEdge = FIsRTL ? popup.right == target.right : popup.left == target.left;
  const bool moves = !(sameEdge && popup.top == target.top);
  if (!moves) flags |= SWP_NOMOVE;
  const bool visible = IsWindowVisibleAndNotCloaked(wnd) && !::IsIconic(wnd);
  const bool popupVisible = ::IsWindowVisible(FFloatingWindow) != FALSE;
  const bool wasHiding = FIsFloatingWindowHiding;
  if (visible != popupVisible) {
    if (visible) {
      flags |= SWP_SHOWWINDOW;
    } else {
      flags |= SWP_HIDEWINDOW;
      flags &= ~SWP_NOMOVE;
      FIsFloatingWindowHiding = true;
      // Parked at the window's normal place while hidden (a minimized window is far away).
      WINDOWPLACEMENT placement{};
      placement.length = sizeof(placement);
      if (::GetWindowPlacement(wnd, &placement)) ::OffsetRect(&target, placement.rcNormalPosition.left - target.left,
                                                                 placement.rcNormalPosition.top - target.top);
    }
  }
  if (moves || (pos.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) || visible != popupVisible)
    ::SetWindowPos(FFloatingWindow, nullptr, target.left, target.top, FButtonsBlockWidth, FFloatingWindowHeight, flags);
  FIsFloatingWindowHiding = wasHiding;
  UpdateFloatingWindowZOrder();
  // A window made topmost during a size/move loop stays under the loop's size tooltip.
  if (!(pos.flags & SWP_NOZORDER) && IsTopmostWindow(wnd))
    if (const auto handler = Handler(); handler && handler->InSizeMoveLoop())
      if (const HWND tip = handler->GetSizeMoveTooltipWindow())
        ::SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  if (popup.right - popup.left != FButtonsBlockWidth) {
    UpdateFloatingWindowBitmap();
    Changed();
    Draw(false);
  }
  if (moves || (pos.flags & (SWP_NOSIZE | SWP_NOMOVE)) != (SWP_NOSIZE | SWP_NOMOVE)) UpdateFloatingWindowRegion();
}

void TEACaptionButtonTrigger::FloatingWindowProc(HWND window, TWindowMessage& message) {
  if (FFloatingWindowReady) {
    if (message.Msg == WM_WINDOWPOSCHANGING && message.LParam) {
      auto& pos = *reinterpret_cast<WINDOWPOS*>(message.LParam);
      const HWND wnd = Wnd();
      if ((pos.flags & SWP_HIDEWINDOW) && !FIsFloatingWindowHiding && !(wnd && IsWpfWindow(wnd))) {
        // Somebody else hides our popup (a program hiding its owned windows): it stays.
        pos.flags = (pos.flags & ~SWP_HIDEWINDOW) | SWP_SHOWWINDOW;
      } else if (GetOSVersionFlags().AtLeast10 && (pos.flags & kSwpStateChange)) {
        RECT r{};
        ::GetWindowRect(window, &r);
        pos.flags &= ~SWP_NOSIZE;
        pos.cx = r.right - r.left - 1;
        pos.cy = r.bottom - r.top;
      }
    } else if (message.Msg == WM_WINDOWPOSCHANGED && !FWindowZOrderChanging) {
      // The system moves owned windows before their owner: while the window's own z-order change
      // is under way the popup would be put back in the band the window is leaving; the window's
      // end of the change places it.
      UpdateFloatingWindowZOrder();
    }
  }
  message.Result = ::DefWindowProcW(window, message.Msg, message.WParam, message.LParam);
}

// ---- toggle window

namespace {
constexpr char kToggleWindowClass[] = "VelmoraTools_CB_ToggleWindow";
}

bool TEACaptionButtonTrigger::IsToggleWindowSizing() const {
  return FToggleWindowTimer && FToggleWindowTimer->Enabled();
}

void TEACaptionButtonTrigger::RefreshTogglePicture() {
  if (auto toggle = std::dynamic_pointer_cast<IToggleAgent>(FToggleAgent)) toggle->UpdateTogglePicture();
}

void TEACaptionButtonTrigger::CreateToggleWindow() {
  const HWND wnd = Wnd();
  if (!FToggleAgent || !wnd) return;
  FToggleWindowUpdating = false;
  if (!FToggleWindow) {
    FToggleWindowOpened = false;
    DWORD style = WS_POPUP;
    const auto& os = GetOSVersionFlags();
    if (FIsComposition) {
      if (os.AtLeast10)
        style |= WS_BORDER;
      else if (!os.AtLeast8)
        style |= WS_THICKFRAME;
    }
    DWORD exStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
    if (FIsRTL) exStyle |= WS_EX_LAYOUTRTL;
    FToggleWindow = CreateUtilityWindow(wnd, kToggleWindowClass, style,
                                        MakeWindowMethod<&TEACaptionButtonTrigger::ToggleWindowProc>(this), exStyle);
    if (!FToggleWindow) return;
    // CreateUtilityWindow sets the styles it was given; the popup's own are made sure of here.
    ::SetWindowLongPtrW(FToggleWindow, GWL_STYLE, static_cast<LONG_PTR>(style));
    ::SetWindowLongPtrW(FToggleWindow, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
    ::SetWindowPos(FToggleWindow, nullptr, 0, 0, 0, 0,
                   SWP_NOOWNERZORDER | SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_FRAMECHANGED);
    if (FInitToggleWindowTransparency) {
      SetWindowTransparency(FToggleWindow, 100);
      ::RedrawWindow(FToggleWindow, nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INTERNALPAINT | RDW_INVALIDATE);
      UpdateToggleWindowTransparency();
    }
  }
  MakeTimer(FToggleWindowTimer, 10, &TEACaptionButtonTrigger::AnimateToggleWindow);
  RefreshTogglePicture();
}

void TEACaptionButtonTrigger::DestroyToggleWindow() {
  FToggleWindowOpened = false;
  StopTimer(FToggleWindowTimer);
  FToggleWindowCurrentWidth = 0;
  if (!FToggleWindow) return;
  DestroyUtilityWindow(FToggleWindow);
  if (const auto toggle = std::dynamic_pointer_cast<IWindowPart>(FToggleAgent); toggle && toggle->IsAttached()) {
    RefreshTogglePicture();
    const HWND wnd = Wnd();
    if (wnd && IsWindowVisibleAndNotCloaked(wnd) && !::IsIconic(wnd)) Draw(false);
  }
}

void TEACaptionButtonTrigger::UpdateToggleWindowTransparency() {
  if (!FToggleWindow) return;
  const auto handler = Handler();
  int percent = 0;
  constexpr uintptr_t kMissing = ~uintptr_t(0);
  const uintptr_t value = handler ? handler->GetProp("CurrentWindowTransparency", kMissing) : kMissing;
  if (value != kMissing)
    percent = static_cast<int>(value);
  else if (!GetLayeredTransparency(Wnd(), percent))
    return;
  SetWindowTransparency(FToggleWindow, percent);
}

void TEACaptionButtonTrigger::OnToggleButtonClick() {
  const HWND wnd = Wnd();
  if (!wnd || !FToggleAgent) return;
  if (!FToggleWindowOpened && !IsToggleWindowSizing()) {
    const POINT o = CalcOffset(true);
    const auto handler = Handler();
    const TFormBorderStyle border = GetBorderStyle();
    const bool tool = IsToolWindowFrame(border);
    const int standard = tool ? ::GetSystemMetrics(SM_CXSMSIZE) : FStdBtnWidth;
    const int systemButtons = SystemButtonsWidth(
        GetSystemCaptionButtonCount(wnd, handler ? handler->GetWndClassName() : std::string()), standard,
        FIsComposition, tool);
    FToggleWindowMaxWidth = FSqueezedButtonsBlockWidth - systemButtons - 2 * o.x;
    FToggleWindowCurrentWidth = 0;
    FToggleWindowHeight = FToggleAgent->GetHeight();
    if (auto toggle = std::dynamic_pointer_cast<IToggleAgent>(FToggleAgent))
      FToggleWindowHeight = toggle->GetImageHeight() > 0 ? FToggleAgent->GetHeight() : FToggleWindowHeight;
    FToggleWindowPos.x = FToggleAgent->GetLeft();
    const auto& os = GetOSVersionFlags();
    if (FIsComposition) {
      if (os.AtLeast8) FToggleWindowHeight -= 1;
      FToggleWindowMaxWidth -= 2;
      const bool maximized = GetWindowShowState(wnd) == wsMaximized;
      FToggleWindowPos.y = maximized ? (border == TFormBorderStyle::bsSingle ? 0 : o.y) + o.y : o.y;
      if (!tool || os.AtLeast8) {
        FToggleWindowPos.y += 1;
        FToggleWindowHeight -= 1;
      }
    } else {
      FToggleWindowPos.y = o.y + 2;
      FToggleWindowPos.x += o.x - 1;
      FToggleWindowMaxWidth -= 3;
      FToggleWindowHeight -= 4;
    }
    RECT window{};
    ::GetWindowRect(wnd, &window);
    FToggleWindowPos.x = (window.right - window.left) - FToggleWindowPos.x;
    if (FVerticalShiftEnabled) {
      if (FVerticalShiftMode == TVerticalShiftMode::vsmAboutWindowTop)
        FToggleWindowPos.y = FVerticalButtonsShift + 1 + GetFloatingWindowVerticalOffset();
      else
        FToggleWindowPos.y += FVerticalButtonsShift;
    }
    FToggleWindowMaxWidth = std::max(FToggleWindowMaxWidth, 0);
    FToggleWindowHeight = std::max(FToggleWindowHeight, 1);
  }
  FToggleWindowOpened = !FToggleWindowOpened;
  RefreshTogglePicture();
  if (TTimer* timer = MakeTimer(FToggleWindowTimer, 10, &TEACaptionButtonTrigger::AnimateToggleWindow))
    timer->SetEnabled(true);
}

RECT TEACaptionButtonTrigger::GetToggleWindowRect(const RECT& windowRect) {
  RECT r{};
  if (!FIsRTL) {
    r.left = windowRect.right - FToggleWindowPos.x;
    r.right = r.left + FToggleWindowCurrentWidth;
  } else {
    r.right = windowRect.left + FToggleWindowPos.x;
    r.left = r.right - FToggleWindowCurrentWidth;
  }
  const HWND wnd = Wnd();
  const bool shiftFromTop = FVerticalShiftEnabled && FVerticalShiftMode == TVerticalShiftMode::vsmAboutWindowTop &&
                            wnd && GetWindowShowState(wnd) == wsMaximized;
  r.top = windowRect.top + FToggleWindowPos.y + (shiftFromTop ? CalcOffset(true).y : 0);
  r.bottom = r.top + FToggleWindowHeight;
  if (FToggleWindow) {
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(FToggleWindow, GWL_STYLE));
    if (style & (WS_THICKFRAME | WS_BORDER)) {
      ::AdjustWindowRect(&r, style, FALSE);
      const int frame = ::GetSystemMetrics(SM_CXFRAME);
      ::OffsetRect(&r, FIsRTL ? frame : -frame, 0);
    }
  }
  return r;
}

void TEACaptionButtonTrigger::AnimateToggleWindow() {
  const HWND wnd = Wnd();
  if (FToggleWindowUpdating || !FToggleWindow || !wnd || !FToggleAgent) return;
  FToggleWindowTime = ::GetTickCount();
  FToggleWindowUpdating = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FToggleWindowUpdating};
  RECT window{};
  ::GetWindowRect(wnd, &window);
  const int width = window.right - window.left;
  const TToggleSlide slide =
      NextToggleSlide(FToggleWindowOpened, FToggleWindowCurrentWidth, FToggleWindowPos.x, FToggleWindowMaxWidth);
  FToggleWindowCurrentWidth = slide.Width;
  FToggleWindowPos.x = slide.X;
  if (slide.Finished) StopTimer(FToggleWindowTimer);
  RECT r{};
  UINT flag = SWP_SHOWWINDOW;
  if (FToggleWindowOpened) {
    if (slide.Finished) {
      const POINT o = CalcOffset(true);
      FToggleWindowPos.x = width - (FToggleAgent->GetLeft() + o.x - FToggleWindowCurrentWidth - (FIsComposition ? 8 : 1));
    }
    r = GetToggleWindowRect(window);
  } else if (!slide.Hidden) {
    r = GetToggleWindowRect(window);
  } else {
    flag = SWP_HIDEWINDOW;
  }
  ::SetWindowPos(FToggleWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 flag | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER);
  if (FToggleWindowOpened && slide.Finished)
    ::RedrawWindow(FToggleWindow, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void TEACaptionButtonTrigger::CloseToggleWindow() {
  if (!FToggleWindowOpened || !FToggleWindow) return;
  ::InvalidateRect(FToggleWindow, nullptr, FALSE);
  OnToggleButtonClick();
  if (FIsComposition) Draw(false);
}

// A press anywhere but on the toggle button or on a button inside the toggle window closes it.
void TEACaptionButtonTrigger::CloseToggleWindowUnlessOnButtons(POINT point) {
  if (!IsToggleButtonVisible()) return;
  if (FToggleAgent && FToggleAgent->MouseOnButton(point.x, point.y)) return;
  for (int i = 0; i < GetAgents().GetCount(); ++i) {
    const auto agent = AgentAt(i);
    if (agent && AgentVisible(i) && agent->GetIsSqueezed() && agent->MouseOnButton(point.x, point.y)) return;
  }
  CloseToggleWindow();
}

void TEACaptionButtonTrigger::ToggleWindowProc(HWND window, TWindowMessage& message) {
  switch (message.Msg) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC dc = ::BeginPaint(window, &paint);
      if (dc) {
        RECT client{};
        ::GetClientRect(window, &client);
        // The active caption's colour even while the window is inactive.
        const TWin10ColorScheme* scheme = GetColorScheme();
        const COLORREF color = scheme && GetOSVersionFlags().AtLeast10 ? COLORREF(scheme->TitleBar[1] & 0xFFFFFFu)
                                                                      : ::GetSysColor(COLOR_ACTIVECAPTION);
        if (const HBRUSH brush = ::CreateSolidBrush(color)) {
          ::FillRect(dc, &client, brush);
          ::DeleteObject(brush);
        }
        const bool wasChecked = FWindowStyleChecked;
        FWindowStyleChecked = true;
        try {
          for (int i = 0; i < GetAgents().GetCount(); ++i) {
            const auto agent = AgentAt(i);
            if (agent && AgentVisible(i) && agent->GetIsSqueezed()) agent->Draw(dc);
          }
        } catch (...) {
          FWindowStyleChecked = wasChecked;
          ::EndPaint(window, &paint);
          throw;
        }
        FWindowStyleChecked = wasChecked;
      }
      ::EndPaint(window, &paint);
      message.Result = 0;
      return;
    }
    case WM_ERASEBKGND:
      message.Result = 0;
      return;
    case WM_MOUSEACTIVATE:
      message.Result = MA_NOACTIVATE;
      return;
    case WM_NCHITTEST:
      message.Result = HTCAPTION;  // every press arrives as a frame message, in screen points
      return;
    default:
      break;
  }
  const bool mouse = (message.Msg >= WM_NCMOUSEMOVE && message.Msg <= WM_NCRBUTTONUP) || message.Msg == WM_MOUSEMOVE ||
                     message.Msg == WM_LBUTTONUP || message.Msg == WM_RBUTTONUP || message.Msg == WM_NCMOUSELEAVE;
  if (!mouse) {
    message.Result = ::DefWindowProcW(window, message.Msg, message.WParam, message.LParam);
    return;
  }
  POINT point{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
  const bool clientPoint = message.Msg == WM_MOUSEMOVE || message.Msg == WM_LBUTTONUP || message.Msg == WM_RBUTTONUP;
  if (clientPoint) ::ClientToScreen(window, &point);
  for (int i = 0; i < GetAgents().GetCount(); ++i) {
    const auto agent = AgentAt(i);
    if (!agent || !AgentVisible(i)) continue;
    TMessage forwarded{message.Msg, message.WParam, message.LParam, 0};
    if (auto handler = std::dynamic_pointer_cast<IMessageHandler>(agent)) handler->BeforeMessage(forwarded);
    const bool before = agent->GetActiveState();
    const bool now = message.Msg != WM_NCMOUSELEAVE && agent->MouseOnButton(point.x, point.y);
    agent->SetActiveState(now);
    if (before != now || (message.Msg == WM_NCLBUTTONDOWN && FIsComposition)) {
      RECT r = agent->GetScreenRect();
      r.left -= 1;
      ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
      ::InvalidateRect(window, &r, FALSE);
    }
  }
  if (message.Msg == WM_NCMOUSEMOVE) {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_NONCLIENT, window, HOVER_DEFAULT};
    ::TrackMouseEvent(&track);
  }
  // Not to the default procedure: a press on HTCAPTION would start dragging the popup.
  message.Result = 0;
}

// ---- menu on a held left button

void TEACaptionButtonTrigger::StartTimer_MenuOnLeftButtonHold(const std::shared_ptr<IEACaptionButtonAgent>& clickedAgent) {
  if (!FMenuOnLeftClickEnabled) return;
  FClickedAgent = clickedAgent;
  if (FMenuOnLeftButtonHoldTimer && clickedAgent) {
    FMenuOnLeftButtonHoldTimer->SetEnabled(false);
    FMenuOnLeftButtonHoldTimer->SetEnabled(true);
  }
}

void TEACaptionButtonTrigger::StopTimer_MenuOnLeftButtonHold() {
  if (!FMenuOnLeftClickEnabled) return;
  FClickedAgent.reset();
  StopTimer(FMenuOnLeftButtonHoldTimer);
}

void TEACaptionButtonTrigger::OnMenuOnLeftButtonHoldTimer() {
  StopTimer(FMenuOnLeftButtonHoldTimer);
  const auto agent = FClickedAgent.lock();
  if (!agent || ::GetKeyState(VK_LBUTTON) >= 0) return;
  POINT cursor{};
  if (!::GetCursorPos(&cursor) || !agent->MouseOnButton(cursor.x, cursor.y)) return;
  // A release far off the button ends the press without a click; then the menu.
  TMessage release{WM_NCLBUTTONUP, HTCAPTION, MAKELPARAM(-32768, -32768), 0};
  if (auto handler = std::dynamic_pointer_cast<IMessageHandler>(agent)) handler->BeforeMessage(release);
  if (auto button = std::dynamic_pointer_cast<TEACaptionButtonAgent>(agent)) button->PopupMenu();
}

// ---- tooltips

void TEACaptionButtonTrigger::CreateToolTipWindow() {
  if (FToolTipWnd) return;
  const auto handler = Handler();
  const HWND wnd = Wnd();
  if (!handler || !wnd || !EnsureToolTipClass()) return;
  // No owner: an owned tooltip would travel with the window through the z-order, and take it out
  // of the topmost band where the system puts an owner right under its owned windows.
  FToolTipWnd = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (!FToolTipWnd) return;
  ::SendMessageW(FToolTipWnd, TTM_ACTIVATE, TRUE, 0);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = handler->GetServiceWnd();
  tool.uId = reinterpret_cast<UINT_PTR>(wnd);
  tool.lpszText = const_cast<wchar_t*>(L"");
  ::SendMessageW(FToolTipWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  FToolTipAutoPopTime = static_cast<int>(::SendMessageW(FToolTipWnd, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0));
  FToolTipInitialTime = static_cast<int>(::SendMessageW(FToolTipWnd, TTM_GETDELAYTIME, TTDT_INITIAL, 0));
  if (FToolTipInitialTime <= 0) FToolTipInitialTime = 500;
  if (FToolTipAutoPopTime <= 0) FToolTipAutoPopTime = 5000;
  FToolTipState = TToolTipState::ttsHidden;
}

void TEACaptionButtonTrigger::ActivateToolTip(const std::shared_ptr<IEACaptionButtonAgent>& agent) {
  if (!agent || agent == FCurrentToolTipAgent.lock()) return;
  CreateToolTipWindow();
  HideToolTipWindow(true);
  FCurrentToolTipAgent = agent;
  FToolTipState = TToolTipState::ttsActivating;
  if (TTimer* timer = MakeTimer(FToolTipTimer, FToolTipInitialTime, &TEACaptionButtonTrigger::OnToolTipTimer)) {
    timer->SetEnabled(false);
    timer->SetInterval(static_cast<uint32_t>(FToolTipInitialTime));
    timer->SetEnabled(true);
  }
}

void TEACaptionButtonTrigger::OnToolTipTimer() {
  StopTimer(FToolTipTimer);
  if (FToolTipState == TToolTipState::ttsVisible) {
    HideToolTipWindow(false);  // the tip stays away until the pointer leaves that button
  } else if (FToolTipState == TToolTipState::ttsActivating) {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    const auto agent = FCurrentToolTipAgent.lock();
    if (agent && agent->MouseOnButton(cursor.x, cursor.y))
      ShowToolTip();
    else
      HideToolTipWindow(true);
  }
}

void TEACaptionButtonTrigger::ShowToolTip() {
  const auto agent = FCurrentToolTipAgent.lock();
  const auto handler = Handler();
  if (!FToolTipWnd || !agent || !handler) return;
  const std::wstring text = AnsiToWide(agent->GetHint());
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = handler->GetServiceWnd();
  tool.uId = reinterpret_cast<UINT_PTR>(Wnd());
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(FToolTipWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  ::SendMessageW(FToolTipWnd, TTM_TRACKPOSITION, 0, MAKELPARAM(-32767, -32767));
  ::ShowWindow(FToolTipWnd, SW_HIDE);
  ::SendMessageW(FToolTipWnd, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  RECT tip{};
  ::GetWindowRect(FToolTipWnd, &tip);
  POINT cursor{};
  ::GetCursorPos(&cursor);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (::GetMonitorInfoW(::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor)) work = monitor.rcWork;
  const POINT place = PlaceToolTip(cursor, SIZE{tip.right - tip.left, tip.bottom - tip.top}, work);
  ::SendMessageW(FToolTipWnd, TTM_TRACKPOSITION, 0, MAKELPARAM(place.x, place.y));
  ::ShowWindow(FToolTipWnd, SW_SHOWNOACTIVATE);
  FToolTipState = TToolTipState::ttsVisible;
  if (FToolTipTimer) {
    FToolTipTimer->SetEnabled(false);
    FToolTipTimer->SetInterval(static_cast<uint32_t>(FToolTipAutoPopTime));
    FToolTipTimer->SetEnabled(true);
  }
  PrepareHotTimer();
}

void TEACaptionButtonTrigger::HideToolTipWindow(bool fullHide) {
  const auto handler = Handler();
  if (FToolTipWnd && handler) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = handler->GetServiceWnd();
    tool.uId = reinterpret_cast<UINT_PTR>(Wnd());
    ::SendMessageW(FToolTipWnd, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
  }
  if (fullHide) FCurrentToolTipAgent.reset();
  FToolTipState = TToolTipState::ttsHidden;
}

void TEACaptionButtonTrigger::UpdateHintText(const std::shared_ptr<IEACaptionButtonAgent>& agent) {
  if (!agent || agent != FCurrentToolTipAgent.lock() || !FToolTipWnd || IsFullscreenWindow()) return;
  const auto handler = Handler();
  if (!handler) return;
  const std::wstring text = AnsiToWide(agent->GetHint());
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = handler->GetServiceWnd();
  tool.uId = reinterpret_cast<UINT_PTR>(Wnd());
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(FToolTipWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TEACaptionButtonTrigger::DestroyToolTipWindow() {
  FToolTipState = TToolTipState::ttsHidden;
  FCurrentToolTipAgent.reset();
  StopTimer(FToolTipTimer);
  if (FToolTipWnd) {
    if (!::DestroyWindow(FToolTipWnd)) ::PostMessageW(FToolTipWnd, WM_CLOSE, 0, 0);
    FToolTipWnd = nullptr;
  }
}

}  // namespace hook
