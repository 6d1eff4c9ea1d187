// The caption-button trigger's title-bar measurement (accessibility) and the colour schemes of
// title bars that programs paint themselves.
#include <algorithm>
#include <cctype>

#include "hook/buttons/CaptionButtonTrigger.h"
#include "hook/buttons/StoreAppColors.h"
#include "hook/buttons/TitleBarAccessibility.h"
#include "hook/buttons/TitleBarColors.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "hook/support/ImmersiveRoutines.h"
#include "hook/support/Timers.h"
#include "support/DwmApi.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"
#include "support/Win7ShellRoutines.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string HostName() { return Lower(GetHostExeName()); }

TBandRect Band(const RECT& r) { return TBandRect{r.left, r.top, r.right, r.bottom}; }

RECT WorkAreaOf(HWND wnd) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (::GetMonitorInfoW(::MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

// The view service of a store app's frame and the interfaces asked of it. Only IUnknown is ever
// called on what they give: their own methods are not published.
constexpr GUID kViewService = {0xD222D519, 0x4361, 0x451E, {0x96, 0xC4, 0x60, 0xF4, 0xF9, 0x74, 0x2D, 0xB0}};
constexpr GUID kTitleBarInterface = {0x903C9CE5, 0x793A, 0x4FDF, {0xA2, 0xB2, 0xAF, 0x1A, 0xC2, 0x1E, 0x31, 0x08}};
constexpr GUID kExtendedTitleBar = {0x006D35E3, 0xE1F1, 0x431B, {0x95, 0x08, 0x29, 0xB9, 0x69, 0x26, 0xAC, 0x53}};

}  // namespace

const TWin10ColorScheme* TEACaptionButtonTrigger::GetColorScheme() const {
  if (!GetOSVersionFlags().AtLeast10) return nullptr;
  const auto manager = FIconManager.load();
  return manager && manager->DesaturatedIcons() ? &FColorScheme : nullptr;
}

void TEACaptionButtonTrigger::DetectSelfDrawnTitleBar() {
  const auto handler = Handler();
  FIsMozillaWindow = handler && SameTextAscii(handler->GetWndClassName(), "MozillaWindowClass");
  FIsMozillaQuantumInWin10 = GetOSVersionFlags().AtLeast10 && FIsMozillaWindow && GetHostFileVersionMajor() >= 57;
  FShouldPickColorFromWindow =
      FIsMozillaQuantumInWin10 || (handler && handler->IsGoogleChromeWindow()) || HostName() == "revu.exe";
}

void TEACaptionButtonTrigger::ForgetTitleBarMeasure() {
  FTitleBarMeasure.CachedLeftBoundary = {};
  FTitleBarMeasure.CachedRightBoundary = {};
}

// The chat program names its window "Slack" while it shows no workspace, and "<channel> | <workspace>"
// once it does; its title-bar controls change with that.
void TEACaptionButtonTrigger::SlackTitleChanged() {
  const HWND wnd = Wnd();
  std::wstring title;
  if (!wnd || !GetWindowTextInternal(wnd, title)) return;
  if ((FTitleBarMeasure.CachedLeftBoundary || FTitleBarMeasure.CachedRightBoundary) && title == L"Slack") {
    ForgetTitleBarMeasure();
    StopTimer(FAccessibilityCheckTimer);
  }
  if (!FTitleBarMeasure.CachedRightBoundary && title.size() > 5 && title.find(L'|') != std::wstring::npos) {
    UpdateColorScheme(0);
    StartAccessibilityCheck();
  }
}

// ---- a ribbon or menu bar drawn by a child window over the title bar

void TEACaptionButtonTrigger::SubscribeRibbonChild(bool subscribe) {
  const auto handler = Handler();
  if (!handler) return;
  const auto self = SelfRef<IOffice2007MenuBarMessageHandler>(static_cast<IOffice2007MenuBarMessageHandler*>(this));
  if (subscribe) {
    handler->Office2007SubclassingSubscribe(self);
  } else {
    handler->Office2007SubclassingUnsubscribe(self);
    FHasNetUIHWnd = false;
  }
}

// The child covers the buttons: its presses and paints are the buttons' business too.
bool TEACaptionButtonTrigger::BeforeChildMessage(HWND, TMessage& message) {
  if (message.Msg == WM_WINDOWPOSCHANGING) return false;
  bool handled = OwnBeforeMessage(message);
  if (FToggleAgent && IsToggleButtonVisible())
    if (const auto toggle = std::dynamic_pointer_cast<IMessageHandler>(FToggleAgent)) handled |= toggle->BeforeMessage(message);
  for (int i = 0; i < GetAgents().GetCount(); ++i)
    if (const auto agent = std::dynamic_pointer_cast<IMessageHandler>(AgentAt(i))) handled |= agent->BeforeMessage(message);
  return handled;
}

void TEACaptionButtonTrigger::AfterChildMessage(HWND, TMessage& message, bool beforeHandled) {
  if (message.Msg == WM_WINDOWPOSCHANGING) return;
  OwnAfterMessage(message, beforeHandled);
  if (FToggleAgent && IsToggleButtonVisible())
    if (const auto toggle = std::dynamic_pointer_cast<IMessageHandler>(FToggleAgent))
      toggle->AfterMessage(message, beforeHandled);
  for (int i = 0; i < GetAgents().GetCount(); ++i)
    if (const auto agent = std::dynamic_pointer_cast<IMessageHandler>(AgentAt(i)))
      agent->AfterMessage(message, beforeHandled);
  // The child painted over the title bar: the buttons go on top again.
  if (message.Msg == WM_PAINT) Draw(false);
}

void TEACaptionButtonTrigger::WindowSubclassed() {
  const auto handler = Handler();
  const HWND wnd = Wnd();
  if (!handler || !wnd) return;
  const HWND ribbon = handler->GetOffice2007MenuBarWnd();
  char ribbonClass[64] = {};
  if (ribbon) ::GetClassNameA(ribbon, ribbonClass, sizeof(ribbonClass));
  FHasNetUIHWnd = !SameTextAscii(handler->GetWndClassName(), "NUIDialog") && SameTextAscii(ribbonClass, "NetUIHWND");
  if (FHasNetUIHWnd && GetOSVersionFlags().AtLeast10 && HostProcessFlags().HasMsoDll && GetHostFileVersionMajor() > 14)
    FShouldPickColorFromWindow = true;
  if (FHasNetUIHWnd) StartAccessibilityCheck();
  if (FFloatingWindowReady) ShowFloatingWindowWithWindow(IsWindowVisibleAndNotCloaked(wnd) && !::IsIconic(wnd));
  Draw(true);
}

void TEACaptionButtonTrigger::StartAccessibilityCheck() {
  const auto handler = Handler();
  if (!handler || !(FIsMozillaWindow || handler->IsGoogleChromeWindow() || FHasNetUIHWnd)) return;
  const bool office = HostProcessFlags().HasMsoDll;
  if (TTimer* timer = MakeTimer(FAccessibilityCheckTimer, office ? 1000 : 500,
                                &TEACaptionButtonTrigger::OnAccessibilityCheckTimer))
    timer->SetEnabled(true);
}

void TEACaptionButtonTrigger::OnAccessibilityCheckTimer() {
  const HWND wnd = Wnd();
  const auto handler = Handler();
  if (!wnd || !handler || !FAccessibilityCheckTimer) return;
  const bool office = HostProcessFlags().HasMsoDll;
  const std::string host = HostName();
  const bool chromium = handler->IsGoogleChromeWindow();
  // A plugin container that starts anew rebuilds the page: look again later.
  if (FIsMozillaWindow) {
    const DWORD container = FindProcessIdByName("plugin-container.exe", ::GetCurrentProcessId());
    if (container && container != FMozillaPluginContainerPID) {
      FMozillaPluginContainerPID = container;
      FAccessibilityCheckTimer->SetEnabled(false);
      FAccessibilityCheckTimer->SetInterval(5000);
      FAccessibilityCheckTimer->SetEnabled(true);
      return;
    }
    if (!container) FMozillaPluginContainerPID = 0;
  }
  FAccessibilityCheckTimer->SetEnabled(false);
  const DWORD start = ::GetTickCount();
  if (!IsWindowVisibleAndNotCloaked(wnd) || ::IsIconic(wnd)) return;
  ++FAccessibilityChecks;
  TComThreadScope com;
  if (chromium && !FMSAAActivatedInChromium) {
    FMSAAActivatedInChromium = true;
    if (HWND legacy = ::FindWindowExW(wnd, nullptr, L"Chrome_RenderWidgetHostHWND", L"Chrome Legacy Window")) {
      DWORD_PTR ignored = 0;
      ::SendMessageTimeoutW(legacy, WM_GETOBJECT, static_cast<WPARAM>(0xFFFFFFFCu), 1, SMTO_ABORTIFHUNG, 200,
                            &ignored);
    }
  }
  const int ncDpi = handler->GetWindowNonClientDPI();
  const int screenDpi = GetScreenDpi();
  RECT visible{};
  GetWindowVisibleRect(wnd, visible);
  RECT window{};
  ::GetWindowRect(wnd, &window);
  const RECT work = WorkAreaOf(wnd);
  RECT clip = visible;
  if (chromium && ::IsZoomed(wnd)) ::IntersectRect(&clip, &visible, &work);
  const int toggleTop = FToggleAgent ? FToggleAgent->GetTop() : 0;
  const int toggleHeight = FToggleAgent ? FToggleAgent->GetHeight() : ::GetSystemMetrics(SM_CYSIZE);
  clip.top = window.top + toggleTop;
  if (!chromium || host == "slack.exe")
    clip.bottom = clip.top + toggleHeight;
  else if (host == "vivaldi.exe")
    clip.bottom = clip.top + toggleHeight / 2;
  else
    clip.bottom = clip.top + 4;
  if (FIsMozillaQuantumInWin10 && ::IsZoomed(wnd))
    clip.bottom = clip.top + ::MulDiv(::GetSystemMetrics(SM_CYCAPTION), ncDpi, screenDpi);
  RECT client{};
  ::GetClientRect(wnd, &client);
  ::MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);

  TTitleBarCheckFacts f;
  f.Window = reinterpret_cast<uintptr_t>(wnd);
  f.Mozilla = FIsMozillaWindow;
  f.Chromium = chromium;
  f.NetUI = FHasNetUIHWnd;
  f.Office = office;
  f.Rtl = FIsRTL;
  f.Vista = GetOSVersionFlags().AtLeastVista;
  f.Windows10 = GetOSVersionFlags().AtLeast10;
  f.Build = GetOSBuildNumber();
  f.HostExeName = host;
  f.HostMajor = GetHostFileVersionMajor();
  f.HostMinor = GetHostFileVersionMinor();
  f.SystemMenuShown = FSystemMenuShown;
  f.ClipRc = Band(clip);
  f.VisibleRect = Band(visible);
  f.WindowRight = window.right;
  f.StandardSystemButtonsWidth = GetSystemButtonsWidth(true);
  f.NonClientDpi = ncDpi;
  f.WindowDpi = handler->GetWindowDPI();
  if (FHasNetUIHWnd)
    if (const HWND ribbon = handler->GetOffice2007MenuBarWnd(); ribbon && ::IsWindowVisible(ribbon))
      f.RibbonWindow = reinterpret_cast<uintptr_t>(ribbon);
  f.ToggleWidth = FToggleAgent ? FToggleAgent->GetWidth() : 0;
  f.ToggleHeight = toggleHeight;
  f.StandardButtonWidth = FStdBtnWidth;
  f.ButtonsShift = FButtonsShift;
  f.ShouldPickColor = FShouldPickColorFromWindow;
  f.CyFrame = ::MulDiv(::GetSystemMetrics(SM_CYFRAME), ncDpi, screenDpi);
  f.WorkArea = Band(work);
  f.ToggleBusy = FToggleWindowOpened || IsToggleWindowSizing() || handler->InSizeMoveLoop();
  if (!FTitleBarAccessibility) FTitleBarAccessibility = std::make_shared<TSystemTitleBarAccessibility>();
  const TTitleBarCheckResult result = MeasureTitleBar(f, *FTitleBarAccessibility, FTitleBarMeasure);
  if (result.PickPointSet) FPickColorFromWindowPt = POINT{result.PickX, result.PickY};
  if (result.PickColor)
    PostOwnServiceCode(wnd, svcPickTitleColor, 0);
  if (result.Changed) {
    RECT band = window;
    band.bottom = band.top + ::MulDiv(::MulDiv(::GetSystemMetrics(SM_CYCAPTION), 3, 2), ncDpi, screenDpi);
    LayoutButtons();
    ::MapWindowPoints(nullptr, wnd, reinterpret_cast<POINT*>(&band), 2);
    ::InvalidateRect(wnd, &band, TRUE);
    UpdateMainWindowFrame(0);
  }
  const DWORD took = ::GetTickCount() - start;
  FAccessibilityCheckTimer->SetEnabled(false);
  FAccessibilityCheckTimer->SetInterval(NextAccessibilityCheckInterval(took, office));
  FAccessibilityCheckTimer->SetEnabled(::GetForegroundWindow() == wnd);
}

int TEACaptionButtonTrigger::GetSystemButtonsWidth(bool forceStandard) {
  const HWND wnd = Wnd();
  const auto handler = Handler();
  const auto& os = GetOSVersionFlags();
  const bool chromium = handler && handler->IsGoogleChromeWindow();
  const bool officeRibbon = HostProcessFlags().HasMsoDll && FHasNetUIHWnd && GetHostFileVersionMajor() > 14;
  if (FTitleBarMeasure.Valid && !forceStandard &&
      (FIsComposition || chromium || officeRibbon || FTitleBarMeasure.ChildrenEnumeratedInMozilla)) {
    int width = FTitleBarMeasure.SystemButtonsWidth;
    if ((os.AtLeast10 && !FIsComposition) || (!os.AtLeast10 && FIsComposition) ||
        (!os.AtLeast10 && !FIsComposition && !FIsMozillaWindow && !(wnd && ::IsZoomed(wnd))))
      width -= 4;
    return width;
  }
  const bool tool = IsToolWindowFrame(GetBorderStyle());
  return SystemButtonsWidth(
      wnd ? GetSystemCaptionButtonCount(wnd, handler ? handler->GetWndClassName() : std::string()) : 0, FStdBtnWidth,
      FIsComposition, tool);
}

void TEACaptionButtonTrigger::UpdateColorScheme(int mode) {
  const HWND wnd = Wnd();
  if (!wnd) return;
  const auto handler = Handler();
  if (mode == 0 && FShouldPickColorFromWindow) {
    const std::string host = HostName();
    HWND source = wnd;
    POINT point = FPickColorFromWindowPt;
    if (HostProcessFlags().HasMsoDll && handler && handler->GetOffice2007MenuBarWnd()) {
      source = handler->GetOffice2007MenuBarWnd();
    } else if (FIsMozillaWindow) {
      WINDOWINFO info{};
      info.cbSize = sizeof(info);
      if (!::GetWindowInfo(wnd, &info)) return;
      const int margins = (info.rcClient.top - info.rcWindow.top) + (info.rcWindow.bottom - info.rcClient.bottom);
      if (margins >= ::GetSystemMetrics(SM_CYCAPTION)) return;
    } else if (host == "revu.exe") {
      if (::IsZoomed(wnd)) {
        const RECT work = WorkAreaOf(wnd);
        point = POINT{work.left + 1, work.top + 1};
      } else {
        point = POINT{1, 1};
        ::ClientToScreen(wnd, &point);
      }
    }
    const uint32_t before = FLastPickedColor;
    PickColorSchemeFromPixel(false, source, point, FColorScheme, FLastPickedColor);
    if (FLastPickedColor != before) Draw(true);
    return;
  }
  BuildStoreAppColorScheme(mode, wnd, FColorScheme);
}

void TEACaptionButtonTrigger::ReadAppTitleBarColors() {
  const HWND wnd = Wnd();
  if (!wnd) return;
  IUnknown* titleBar = nullptr;
  const bool available =
      SUCCEEDED(DynQueryWindowService(wnd, kViewService, kTitleBarInterface, reinterpret_cast<void**>(&titleBar))) &&
      titleBar;
  if (!available) {
    // The frame is not ready (or the system has no such service): the system's colours meanwhile.
    UpdateColorScheme(2);
    if (TTimer* timer = MakeTimer(FTitleBarColorChangeTimer, 1000, &TEACaptionButtonTrigger::OnTitleBarColorChangeTimer)) {
      timer->SetEnabled(false);
      timer->SetInterval(1000);
      timer->SetEnabled(true);
    }
    Draw(true);
    return;
  }
  IUnknown* extended = nullptr;
  const bool extends =
      SUCCEEDED(titleBar->QueryInterface(kExtendedTitleBar, reinterpret_cast<void**>(&extended))) && extended;
  if (extended) extended->Release();
  titleBar->Release();
  UpdateColorScheme(1);
  std::wstring id;
  GetWindowAppUserModelID(wnd, id);
  TAppTitleBarColorFacts facts;
  facts.Persisted = [&id](const std::string& name) -> std::optional<uint32_t> {
    uint32_t color = 0;
    if (ReadPersistedTitleBarColor(id, std::wstring(name.begin(), name.end()), color)) return color;
    return std::nullopt;
  };
  facts.ExtendsIntoTitleBar = extends;
  facts.Immersive = [](int index) { return GetImmersiveColor(index); };
  facts.Build = GetOSBuildNumber();
  ComposeAppTitleBarScheme(facts, FColorScheme);
  Draw(true);
}

void TEACaptionButtonTrigger::OnTitleBarColorChangeTimer() {
  StopTimer(FTitleBarColorChangeTimer);
  if (const HWND wnd = Wnd()) PostOwnServiceCode(wnd, svcRestartTitleColorTimer, 1);
}

bool TEACaptionButtonTrigger::HandleTitleColorMessage(TMessage& message) {
  switch (message.WParam) {
    case svcReadAppTitleBarColors:
      InstallTitleBarColorHook();
      ReadAppTitleBarColors();
      return true;
    case svcRestartTitleColorTimer:
      if (message.LParam != 0) {
        ReadAppTitleBarColors();
      } else if (TTimer* timer = MakeTimer(FTitleBarColorChangeTimer, 100,
                                           &TEACaptionButtonTrigger::OnTitleBarColorChangeTimer)) {
        timer->SetEnabled(false);
        timer->SetInterval(100);
        timer->SetEnabled(true);
      }
      return true;
    case svcPickTitleColor: {
      const TWin10ColorScheme before = FColorScheme;
      UpdateColorScheme(0);
      if (!(FColorScheme == before)) Draw(true);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace hook
