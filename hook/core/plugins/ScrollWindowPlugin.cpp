#include <algorithm>
#include <vector>

#include "hook/core/HookProcedures.h"
#include "hook/core/MouseHook.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/plugins/MouseInputPlugins.h"
#include "hook/support/HostProcess.h"
#include "objectmodel/uPluginParams.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"
#include "support/WinFuncs.h"

namespace hook {

namespace {

constexpr int kGetMsgSlotScroll = 1;
constexpr char kDragToScrollActiveProp[] = "zql_{08032334-90E4-4DD8-ACE6-62B8525F4C9C}";
constexpr UINT kHungTimeoutMs = 1000;
// Input this plugin synthesizes carries this mark, so that its own presses and releases are
// never taken for the user's.
constexpr ULONG_PTR kSynthesizedMark = 0x5A514D53;
// A speed property is outside input (any process can set it): at most this many lines per notch.
constexpr int kMaxInactiveScrollSpeed = 100;
// Parent and child chains of foreign windows are walked at most this far.
constexpr int kMaxChainSteps = 64;

UINT ServiceMessage() {
  return RegisterSharedMessages().ServiceMessage;
}

LPARAM PackPoint(POINT p) {
  return static_cast<LPARAM>(PackMousePoint({p.x, p.y}));
}

uint32_t KeyInfoOf(const TPluginKeyInfo& key) {
  return static_cast<uint32_t>(key.vk) | (static_cast<uint32_t>(key.state) << 16) |
         (static_cast<uint32_t>(key.reserved) << 24);
}

std::string ClassOf(HWND window) {
  return window ? GetNormalizedWindowClassName(window) : std::string();
}

intptr_t PropValue(HWND window, uint32_t atom) {
  if (!window || !atom) return 0;
  return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(::GetPropA(window, MAKEINTATOM(atom))));
}

SCROLLBARINFO ReadBar(HWND window, LONG object) {
  SCROLLBARINFO info{};
  info.cbSize = sizeof(info);
  if (!window || !::GetScrollBarInfo(window, object, &info)) {
    info = SCROLLBARINFO{};
    info.cbSize = sizeof(info);
    info.rgstate[0] = STATE_SYSTEM_INVISIBLE;
  }
  return info;
}

bool IsInvisible(const SCROLLBARINFO& info) {
  return info.rgstate[0] == STATE_SYSTEM_INVISIBLE;
}

TBarInfo ToBarInfo(const SCROLLBARINFO& info) {
  TBarInfo bar;
  bar.Bar = {info.rcScrollBar.left, info.rcScrollBar.top, info.rcScrollBar.right, info.rcScrollBar.bottom};
  bar.ThumbTop = info.xyThumbTop;
  bar.ThumbBottom = info.xyThumbBottom;
  bar.State = info.rgstate[0];
  return bar;
}

bool HasTApplicationOwner(HWND window) {
  const HWND owner = window ? ::GetWindow(window, GW_OWNER) : nullptr;
  const UINT id = RegisterClassNameIds().TApplication;
  return owner && id != 0 && ::GetClassWord(owner, GCW_ATOM) == id;
}

bool IsMmcWinFormsWindowClass(const std::string& cls) {
  return SameTextAscii(GetHostExeName(), "mmc.exe") && cls.find("WindowsForms10.Window.8.app.0") != std::string::npos;
}

// A button event at a screen point, marked as ours.
void SynthesizeButton(DWORD flag, POINT at) {
  const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN), top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = std::max(2, ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
  const int height = std::max(2, ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = static_cast<LONG>((static_cast<int64_t>(at.x - left) * 65535 + (width - 1) / 2) / (width - 1));
  input.mi.dy = static_cast<LONG>((static_cast<int64_t>(at.y - top) * 65535 + (height - 1) / 2) / (height - 1));
  input.mi.dwFlags = flag | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  input.mi.dwExtraInfo = kSynthesizedMark;
  ::SendInput(1, &input, sizeof(input));
}

void PostScrollLines(UINT msg, HWND window, int count, int delta) {
  const WPARAM code = delta > 0 ? 0 : 1;  // SB_LINEUP / SB_LINELEFT, else SB_LINEDOWN / SB_LINERIGHT
  for (int i = 0; i < count; ++i) ::PostMessageW(window, msg, code, 0);
}

void PostWordPerfectScroll(HWND target, bool up) {
  const std::string cls = ClassOf(target);
  if (cls != "WPDocClient" && cls != "ScrollBar") return;
  const HWND grandparent = ::GetParent(::GetParent(target));
  if (!grandparent) return;
  if (const HWND split = ::FindWindowExW(grandparent, nullptr, L"VSplitWindowWClass", nullptr))
    ::PostMessageW(split, WM_VSCROLL, up ? SB_LINEUP : SB_LINEDOWN, 0);
}

bool IsNonScrollableHit(HWND window, POINT pt) {
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutW(window, WM_NCHITTEST, 0, PackPoint(pt), SMTO_ABORTIFHUNG, kHungTimeoutMs, &answer))
    answer = 0;
  return answer != HTCLIENT && answer != HTHSCROLL && answer != HTVSCROLL;
}

int SpeedOf(HWND root) {
  const intptr_t value = PropValue(root, AddSharedAtoms().InactiveScrollSpeed);
  if (value < 1) return 1;
  return static_cast<int>(std::min<intptr_t>(value, kMaxInactiveScrollSpeed));
}

}  // namespace

TScrollWindowPlugin::~TScrollWindowPlugin() = default;

TScrollSettings TScrollWindowPlugin::Settings() const {
  return *FSettings.load();
}

TDragToScrollInfo TScrollWindowPlugin::GestureInfo() {
  std::lock_guard guard(FGestureLock);
  return FInfo;
}

void TScrollWindowPlugin::Stop() {
  auto settings = std::make_shared<TScrollSettings>(*FSettings.load());
  settings->ScrollEnabled = false;
  settings->DragToScrollEnabled = false;
  FSettings.store(settings);
  SetMouseHookHandler(kMouseSlotScroll, nullptr, nullptr);
  SetGetMsgHookHandler(kGetMsgSlotScroll, nullptr, nullptr);
  EndGesture();
}

void TScrollWindowPlugin::OnMessageFromServer(int32_t commandCode, const std::string& commandData) {
  switch (commandCode) {
    case 3:
    case 44:
      Stop();
      return;
    case 33:
      Stop();
      RequestSettings();
      return;
    case 39: {
      TScrollWindowPluginParams params;
      params.LoadFromDataBlock(commandData);
      auto settings = std::make_shared<TScrollSettings>(*FSettings.load());
      settings->ScrollEnabled = params.ScrollEnabled;
      if (params.ScrollEnabled) settings->ScrollModifiers = KeyInfoOf(params.ScrollModifiers);
      settings->DragToScrollEnabled = params.DragToScrollEnabled;
      if (params.DragToScrollEnabled) {
        settings->DragToScrollModifiers = KeyInfoOf(params.DragToScrollModifiers);
        settings->DragToScrollMouseButton = params.DragToScrollMouseButton;
        settings->DragToScrollInverse = params.DragToScrollInverse;
      }
      // A button without messages of its own: drag-to-scroll off.
      if (settings->DragToScrollMouseButton < 0 || settings->DragToScrollMouseButton > 3)
        settings->DragToScrollEnabled = false;
      FSettings.store(settings);
      if (settings->ScrollEnabled) SetGetMsgHookHandler(kGetMsgSlotScroll, &GetMsgHandler, this, SlotOwner());
      else SetGetMsgHookHandler(kGetMsgSlotScroll, nullptr, nullptr);
      if (settings->DragToScrollEnabled) {
        SetMouseHookHandler(kMouseSlotScroll, &MouseHandler, this, SlotOwner());
      } else {
        SetMouseHookHandler(kMouseSlotScroll, nullptr, nullptr);
        EndGesture();
      }
      return;
    }
    default:
      return;
  }
}

// ---- inactive-window scrolling

bool TScrollWindowPlugin::GetMsgHandler(void* userData, MSG& msg) {
  if (msg.message != WM_MOUSEWHEEL || !userData) return false;
  auto* self = static_cast<TScrollWindowPlugin*>(userData);
  if (!self->FSettings.load()->ScrollEnabled) return false;
  return self->ScrollInactiveWindow(msg.hwnd, msg.pt, msg.wParam, msg.lParam);
}

// Every query of another thread's window is a round trip to the window server (under Wine a
// server call each): each answer is asked for once, and only when the decision needs it.
bool TScrollWindowPlugin::ScrollInactiveWindow(HWND wnd, POINT pt, WPARAM wParam, LPARAM lParam) {
  const auto settings = FSettings.load();
  const int delta = static_cast<short>(HIWORD(static_cast<uint32_t>(wParam)));
  if (!ModifierKeysMatch(settings->ScrollModifiers, true)) return false;
  const HWND root = ::GetAncestor(wnd, GA_ROOT);
  const HWND fg = ::GetForegroundWindow();
  if (!root || root != fg) return false;
  if (ClassOf(::GetActiveWindow()) == "VT_AltTabSwitcher") return false;
  const HWND hit = ::WindowFromPoint(pt);
  if (!hit) return false;
  if (SameTextAscii(GetHostExeName(), "cinergydvr.exe")) return false;
  HWND target = hit;
  std::string targetClass = ClassOf(target);
  const HWND parent = ::GetParent(target);
  if (targetClass != "bosa_sdm_XL9" && parent) {
    POINT local = pt;
    ::ScreenToClient(parent, &local);
    const HWND child = ::RealChildWindowFromPoint(parent, local);
    if (child && child != target && ::IsWindowVisible(child)) {
      target = child;
      targetClass = ClassOf(target);
    }
  }
  // The window under the point, its parent and grandparent: the taskbar and the desktop.
  {
    const HWND up = ::GetParent(target);
    const HWND upper = up ? ::GetParent(up) : nullptr;
    if (IsTaskbarOrDesktopClasses(targetClass, ClassOf(up), ClassOf(upper))) return false;
  }
  const std::string parentClass = ClassOf(parent);
  const bool mirc = parent && (parentClass == "mIRC_Query" || parentClass == "mIRC_Status" || parentClass == "mIRC_Channel");
  if (!mirc && IsNonScrollableHit(target, pt)) return false;
  if (targetClass.find("Chrome_WidgetWin_") != std::string::npos &&
      ClassOf(fg).find("Chrome_WidgetWin_") != std::string::npos)
    return false;
  const HWND targetRoot = ::GetAncestor(target, GA_ROOT);
  const std::string rootClass = targetRoot == target ? targetClass : ClassOf(targetRoot);
  if (PropValue(targetRoot, AddSharedAtoms().InactivateScroll) == 1) return false;
  if (const int special = GetSpecialScrollClass(rootClass)) {
    if (targetRoot == fg) return false;
    if (special == 1) PostWordPerfectScroll(target, delta > 0);
    else PostScrollLines(WM_VSCROLL, target, SpeedOf(targetRoot), delta);
    return true;
  }
  const int speed = SpeedOf(targetRoot);
  // Climb to the first window with a visible bar; none: back to the window under the pointer.
  // The horizontal and the control bar are read only when the ones before are invisible.
  const auto anyBar = [](HWND window, SCROLLBARINFO& v, SCROLLBARINFO& h) {
    h.rgstate[0] = STATE_SYSTEM_INVISIBLE;
    v = ReadBar(window, OBJID_VSCROLL);
    if (!IsInvisible(v)) return true;
    h = ReadBar(window, OBJID_HSCROLL);
    return !IsInvisible(h) || !IsInvisible(ReadBar(window, OBJID_CLIENT));
  };
  SCROLLBARINFO vbar{}, hbar{};
  vbar.rgstate[0] = hbar.rgstate[0] = STATE_SYSTEM_INVISIBLE;
  const HWND start = target;
  for (int steps = 0; !anyBar(target, vbar, hbar); ++steps) {
    const HWND up = ::GetParent(target);
    if (!up || steps >= kMaxChainSteps) {
      target = start;
      anyBar(target, vbar, hbar);
      break;
    }
    target = up;
  }
  if (target == fg) return false;
  if (target != start) targetClass = ClassOf(target);
  // Lines follow only where a bar shows; the positions tell whether the window moved itself.
  const bool lines = !IsInvisible(vbar) || !IsInvisible(hbar);
  const int v = lines ? ::GetScrollPos(target, SB_VERT) : 0, h = lines ? ::GetScrollPos(target, SB_HORZ) : 0;
  if (targetClass != "IrfanViewerClass") {
    const uint32_t wheel = (static_cast<uint32_t>(delta * speed) & 0xFFFFu) << 16;
    const WPARAM sent = static_cast<WPARAM>(wheel | (static_cast<uint32_t>(wParam) & 0xFFFFu));
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(target, WM_MOUSEWHEEL, sent, lParam, SMTO_ABORTIFHUNG, kHungTimeoutMs, &ignored);
  }
  if (lines && ::GetScrollPos(target, SB_VERT) == v && ::GetScrollPos(target, SB_HORZ) == h) {
    if (!IsInvisible(vbar)) PostScrollLines(WM_VSCROLL, target, speed, delta);
    else PostScrollLines(WM_HSCROLL, target, speed, delta);
  }
  return true;
}

// ---- drag-to-scroll

LRESULT TScrollWindowPlugin::MouseHandler(void* userData, UINT message, const MOUSEHOOKSTRUCT* data) {
  auto* self = static_cast<TScrollWindowPlugin*>(userData);
  return self && data ? self->HandleMouse(message, *data) : 0;
}

void TScrollWindowPlugin::FillDragToScrollWindows(HWND w) {
  FInfo.Wnd = w;
  FInfo.RootWnd = w ? ::GetAncestor(w, GA_ROOT) : nullptr;
  FInfo.ParentWnd = w ? ::GetParent(w) : nullptr;
  FInfo.WndClassName = ClassOf(FInfo.Wnd);
  FInfo.RootWndClassName = ClassOf(FInfo.RootWnd);
  FInfo.ParentWndClassName = ClassOf(FInfo.ParentWnd);
  FInfo.OwnerPID = 0;
  FInfo.OwnerTID = w ? ::GetWindowThreadProcessId(w, &FInfo.OwnerPID) : 0;
}

bool TScrollWindowPlugin::FindScrollBarControls(HWND parent) {
  if (!parent) return false;
  std::vector<HWND> vertical, horizontal;
  std::vector<TMouseRect> vRects, hRects;
  HWND candidate = nullptr, lastS = nullptr;
  bool any = false;
  for (int steps = 0; steps < 256; ++steps) {
    const HWND n = ::FindWindowExW(parent, candidate, L"NUIScrollbar", nullptr);
    const HWND s = ::FindWindowExW(parent, lastS, L"ScrollBar", nullptr);
    lastS = s;
    candidate = n ? n : s;
    if (!candidate) break;
    any = true;
    RECT r{};
    ::GetWindowRect(candidate, &r);
    const TMouseRect rect{r.left, r.top, r.right, r.bottom};
    if (rect.Width() > rect.Height()) {
      horizontal.push_back(candidate);
      hRects.push_back(rect);
    } else if (rect.Height() > rect.Width()) {
      vertical.push_back(candidate);
      vRects.push_back(rect);
    }
  }
  if (!any) return false;
  const TMousePoint start{FInfo.MouseStartPosition.x, FInfo.MouseStartPosition.y};
  const int v = ChooseVerticalBar(vRects, start), h = ChooseHorizontalBar(hRects, start);
  if (v == -1) FInfo.hwndVScroll = nullptr;
  else if (v >= 0) FInfo.hwndVScroll = vertical[static_cast<size_t>(v)];
  if (h == -1) FInfo.hwndHScroll = nullptr;
  else if (h >= 0) FInfo.hwndHScroll = horizontal[static_cast<size_t>(h)];
  return true;
}

bool TScrollWindowPlugin::FindScrollBars() {
  auto controlSearch = [&] { return FindScrollBarControls(FInfo.ParentWnd) || FindScrollBarControls(FInfo.Wnd); };
  if (FInfo.Wnd == FInfo.RootWnd) return controlSearch();
  HWND p = FInfo.Wnd;
  for (int steps = 0; (::GetWindowLongPtrW(p, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) == 0; ++steps) {
    p = ::GetParent(p);
    if (p == FInfo.RootWnd) return controlSearch();
    if (!p || steps >= kMaxChainSteps) return false;
  }
  FInfo.hwndVScroll = FInfo.hwndHScroll = p;
  FInfo.ScrollTypeIsClient = false;
  return true;
}

void TScrollWindowPlugin::FindCtrlNotifySinkBars() {
  HWND sink = nullptr;
  for (int i = 0; i < 2; ++i) {
    sink = ::FindWindowExW(FInfo.Wnd, sink, L"CtrlNotifySink", nullptr);
    if (!sink) break;
    const HWND bar = ::FindWindowExW(sink, nullptr, L"ScrollBar", nullptr);
    if (!bar) continue;
    const SCROLLBARINFO info = ReadBar(bar, OBJID_CLIENT);
    if (IsInvisible(info)) continue;
    const LONG width = info.rcScrollBar.right - info.rcScrollBar.left;
    const LONG height = info.rcScrollBar.bottom - info.rcScrollBar.top;
    if (width > height) FInfo.hwndHScroll = bar;
    else if (height > width) FInfo.hwndVScroll = bar;
    FInfo.ScrollTypeIsClient = true;
  }
}

void TScrollWindowPlugin::SetDragToScrollCapture() {
  FInfo.OutprocCapture = FInfo.OwnerPID != ::GetCurrentProcessId();
  if (FInfo.OutprocCapture) ::PostMessageW(FInfo.Wnd, ServiceMessage(), svcSetCapture, reinterpret_cast<LPARAM>(FInfo.Wnd));
  else ::SetCapture(FInfo.Wnd);
  FInfo.Capture = true;
}

void TScrollWindowPlugin::ReleaseDragToScrollCapture() {
  FInfo.Capture = false;
  if (FInfo.OutprocCapture) ::PostMessageW(FInfo.Wnd, ServiceMessage(), svcReleaseCapture, 0);
  else ::ReleaseCapture();
}

void TScrollWindowPlugin::DetachInput() {
  if (!FInfo.InputAttached) return;
  FInfo.InputAttached = false;
  ::AttachThreadInput(FInfo.OwnerTID, FInfo.AttachedThread, FALSE);
}

void TScrollWindowPlugin::ForceLeftButton() {
  BYTE keys[256] = {};
  if (!::GetKeyboardState(keys)) return;
  keys[VK_LBUTTON] = 0x80;
  if (::SetKeyboardState(keys)) {
    FInfo.LeftButtonForced = true;
    FInfo.AttachedThread = FInfo.AttachedThread ? FInfo.AttachedThread : ::GetCurrentThreadId();
  }
}

void TScrollWindowPlugin::RestoreLeftButton() {
  if (!FInfo.LeftButtonForced) return;
  FInfo.LeftButtonForced = false;
  // The key state is the thread's own: from another thread (a stop) share it for the moment.
  const DWORD self = ::GetCurrentThreadId();
  const DWORD owner = FInfo.AttachedThread;
  const bool borrowed = owner && owner != self && ::AttachThreadInput(self, owner, TRUE);
  BYTE keys[256] = {};
  if (::GetKeyboardState(keys)) {
    keys[VK_LBUTTON] = (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) ? 0x80 : 0;
    ::SetKeyboardState(keys);
  }
  if (borrowed) ::AttachThreadInput(self, owner, FALSE);
}

void TScrollWindowPlugin::ClearInfo() {
  FInfo = TDragToScrollInfo{};
}

void TScrollWindowPlugin::EndGesture() {
  std::lock_guard guard(FGestureLock);
  if (!FInfo.ButtonIsDown && !FInfo.ActiveRoot && !FInfo.InputAttached && !FInfo.LeftButtonForced && !FInfo.Capture)
    return;
  DetachInput();
  if (FInfo.ThumbPressed) {
    FInfo.ThumbPressed = false;
    SynthesizeButton(MOUSEEVENTF_LEFTUP, FInfo.ActiveScrollPosition);
  }
  if (FInfo.Capture) ReleaseDragToScrollCapture();
  RestoreLeftButton();
  if (FInfo.ActiveRoot) ::RemovePropA(FInfo.ActiveRoot, kDragToScrollActiveProp);
  ClearInfo();
}

WPARAM TScrollWindowPlugin::ClickKeys() const {
  WPARAM keys = 0;
  if (::GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  if (::GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (::GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  if (::GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (::GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (::GetKeyState(VK_XBUTTON1) < 0) keys |= MK_XBUTTON1;
  if (::GetKeyState(VK_XBUTTON2) < 0) keys |= MK_XBUTTON2;
  return keys;
}

const SCROLLBARINFO& TScrollWindowPlugin::AxisBar() const {
  return FInfo.ScrollDirection == saVertical ? FInfo.VerticalScrollBarInfo : FInfo.HorizontalScrollBarInfo;
}

TThumbDrag TScrollWindowPlugin::ThumbDragState() const {
  TThumbDrag drag;
  const bool vertical = FInfo.ScrollDirection == saVertical;
  drag.Axis = FInfo.ScrollDirection;
  drag.Office = FInfo.IsWordOrExcelOrPhotoshop;
  RECT r{};
  ::GetWindowRect(vertical ? FInfo.hwndVScroll : FInfo.hwndHScroll, &r);
  drag.OfficeBarWindow = {r.left, r.top, r.right, r.bottom};
  drag.ArrowSize = ::GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CYHSCROLL);
  drag.Bar = ToBarInfo(AxisBar());
  POINT origin{0, 0};
  ::ClientToScreen(FInfo.Wnd, &origin);
  drag.ClientOrigin = {origin.x, origin.y};
  drag.Inverse = FSettings.load()->DragToScrollInverse;
  drag.MouseStart = {FInfo.MouseStartPosition.x, FInfo.MouseStartPosition.y};
  drag.StartScroll = FInfo.StartScrollPosition;
  return drag;
}

void TScrollWindowPlugin::StartOfficeThumbDrag() {
  ForceLeftButton();
  const bool vertical = FInfo.ScrollDirection == saVertical;
  const HWND bar = vertical ? FInfo.hwndVScroll : FInfo.hwndHScroll;
  const int arrow = ::GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CYHSCROLL);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  if (!::GetScrollInfo(bar, SB_CTL, &info)) info = SCROLLINFO{};
  RECT r{};
  ::GetWindowRect(bar, &r);
  const int32_t along = OfficeThumbPosition({r.left, r.top, r.right, r.bottom}, FInfo.ScrollDirection, arrow,
                                            info.nPos, info.nMax);
  FInfo.StartScrollPosition = along;
  const POINT thumb = vertical ? POINT{(r.left + r.right) / 2, along} : POINT{along, (r.top + r.bottom) / 2};
  ::SetCursorPos(thumb.x, thumb.y);
  SynthesizeButton(MOUSEEVENTF_LEFTDOWN, thumb);
  FInfo.ThumbPressed = true;
  ::SetCursorPos(FInfo.MousePosition.x, FInfo.MousePosition.y);
}

void TScrollWindowPlugin::StartThumbDrag(POINT t) {
  ForceLeftButton();
  const bool vertical = FInfo.ScrollDirection == saVertical;
  const SCROLLBARINFO& info = AxisBar();
  const TMousePoint centre = ThumbCentre(ToBarInfo(info), FInfo.ScrollDirection);
  FInfo.StartScrollPosition = vertical ? centre.Y : centre.X;
  const HWND bar = vertical ? FInfo.hwndVScroll : FInfo.hwndHScroll;
  const WPARAM hit = vertical ? HTVSCROLL : HTHSCROLL;
  const POINT thumb{centre.X, centre.Y};
  RECT barRect{};
  ::GetWindowRect(bar, &barRect);
  if (::IsRectEmpty(&barRect) && FInfo.IsWin7Explorer) {
    // No bar to drive: the press goes to the window after all.
    if (FInfo.Capture) ReleaseDragToScrollCapture();
    FResendingMessages = true;
    const WPARAM keys = ClickKeys();
    const int button = FSettings.load()->DragToScrollMouseButton;
    const UINT down = button == 1 ? WM_LBUTTONDOWN : button == 2 ? WM_MBUTTONDOWN : WM_RBUTTONDOWN;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // Without a bar window its thumb point means nothing: the window under the press instead.
    FillDragToScrollWindows(::WindowFromPoint(bar ? t : FInfo.MouseStartPosition));
    ::ScreenToClient(FInfo.Wnd, &cursor);
    ::PostMessageW(FInfo.Wnd, down, keys, PackPoint(cursor));
    DetachInput();
    RestoreLeftButton();
    if (FInfo.ActiveRoot) ::RemovePropA(FInfo.ActiveRoot, kDragToScrollActiveProp);
    ClearInfo();
    FResendingMessages = false;
    return;
  }
  if (HasTApplicationOwner(FInfo.RootWnd) || IsMmcWinFormsWindowClass(ClassOf(bar))) {
    ::PostMessageW(bar, WM_NCLBUTTONDOWN, hit, PackPoint(t));
  } else if (FInfo.IsWin7Explorer || (FInfo.WndClassName == "SysTreeView32" && FInfo.ParentWndClassName == "NamespaceTreeControl") ||
             FInfo.RootWndClassName == "Class_PLMain" || FInfo.RootWndClassName == "PROCEXPL") {
    ::SetCursorPos(thumb.x, thumb.y);
    SynthesizeButton(MOUSEEVENTF_LEFTDOWN, thumb);
    FInfo.ThumbPressed = true;
    ::SetCursorPos(FInfo.MousePosition.x, FInfo.MousePosition.y);
  } else {
    ::PostMessageW(FInfo.Wnd, WM_NCLBUTTONDOWN, hit, PackPoint(t));
  }
  // Every way of pressing the thumb ends with the synthesized release.
  FInfo.ThumbPressed = true;
  FInfo.ActiveScrollPosition = thumb;
}

void TScrollWindowPlugin::DragThumb(POINT pt) {
  TThumbDrag drag = ThumbDragState();
  const TThumbStep step = DragThumbStep(drag, {pt.x, pt.y});
  FInfo.MouseStartPosition = {drag.MouseStart.X, drag.MouseStart.Y};
  FInfo.StartScrollPosition = drag.StartScroll;
  FInfo.ActiveScrollPosition = {step.Active.X, step.Active.Y};
  ::PostMessageW(FInfo.Wnd, WM_MOUSEMOVE, MK_LBUTTON, static_cast<LPARAM>(PackMousePoint(step.Client)));
}

void TScrollWindowPlugin::EndThumbDrag(POINT pt) {
  // The thumb is let go where it was driven to; then the pointer goes back to the release point.
  ::SetCursorPos(FInfo.ActiveScrollPosition.x, FInfo.ActiveScrollPosition.y);
  SynthesizeButton(MOUSEEVENTF_LEFTUP, FInfo.ActiveScrollPosition);
  FInfo.ThumbPressed = false;
  if (FInfo.ScrollDirection == saVertical) ::SetCursorPos(FInfo.MousePosition.x, pt.y);
  else ::SetCursorPos(pt.x, FInfo.MousePosition.y);
}

void TScrollWindowPlugin::LineScrollStep(POINT pt) {
  TLineScroll state;
  state.Axis = FInfo.ScrollDirection;
  state.Inverse = FSettings.load()->DragToScrollInverse;
  state.ExplorerServer = GetOSVersionFlags().AtLeast7 && FInfo.WndClassName == "Internet Explorer_Server";
  state.ScrollLines = FInfo.ScrollLines;
  state.MouseStart = {FInfo.MouseStartPosition.x, FInfo.MouseStartPosition.y};
  state.MousePosition = {FInfo.MousePosition.x, FInfo.MousePosition.y};
  state.Step = FInfo.Step;
  const TLineStep step = hook::LineScrollStep(state, {pt.x, pt.y});
  FInfo.MousePosition = {state.MousePosition.X, state.MousePosition.Y};
  FInfo.Step = state.Step;
  switch (step.Kind) {
    case TLineStep::lsWheel:
      ::PostMessageW(FInfo.Wnd, WM_MOUSEWHEEL, step.WParam, static_cast<LPARAM>(PackMousePoint(state.MouseStart)));
      break;
    case TLineStep::lsVScroll:
      ::PostMessageW(FInfo.Wnd, WM_VSCROLL, step.WParam, 0);
      break;
    case TLineStep::lsHScroll:
      ::PostMessageW(FInfo.Wnd, WM_HSCROLL, step.WParam, 0);
      break;
    default:
      break;
  }
}

LRESULT TScrollWindowPlugin::HandleMouse(UINT message, const MOUSEHOOKSTRUCT& data) {
  if (data.dwExtraInfo == kSynthesizedMark || FResendingMessages) return 0;
  const auto settings = FSettings.load();
  const int button = settings->DragToScrollMouseButton;
  UINT down = 0, up = 0;
  switch (button) {
    case 1:
      down = WM_LBUTTONDOWN, up = WM_LBUTTONUP;
      break;
    case 2:
      down = WM_MBUTTONDOWN, up = WM_MBUTTONUP;
      break;
    case 3:
      down = WM_RBUTTONDOWN, up = WM_RBUTTONUP;
      break;
    default:
      return 0;
  }
  if (message != down && message != up && message != WM_MOUSEMOVE) return 0;
  std::lock_guard guard(FGestureLock);
  // Any release of the button ends a running gesture, over whatever window it happens.
  if (message == up && FInfo.ButtonIsDown && data.hwnd != FInfo.Wnd) {
    const bool dragged = FInfo.DraggingStarted;
    if (dragged && FInfo.ThumbPressed) {
      FInfo.MousePosition = data.pt;
      EndThumbDrag(data.pt);
    }
    EndGesture();
    return dragged ? 1 : 0;
  }
  const bool inRunningGesture = message == up && FInfo.ButtonIsDown;
  if (!inRunningGesture) {
    if (!data.hwnd || !::IsWindowVisible(data.hwnd)) return 0;
    const HWND root = ::GetAncestor(data.hwnd, GA_ROOT);
    const bool inGesture = root && ::GetPropA(root, kDragToScrollActiveProp) != nullptr;
    if (!settings->DragToScrollEnabled || !IsMouseHookTargetWindow(root)) return 0;
    if (!inGesture && !ModifierKeysMatch(settings->DragToScrollModifiers, true)) return 0;
    if (PropValue(root, AddSharedAtoms().DragToScrollDisabled) == 1) return 0;
  }
  if (message == down) {
    // Whatever an earlier gesture left behind is undone before the record is cleared.
    EndGesture();
    const HWND root = ::GetAncestor(data.hwnd, GA_ROOT);
    ClearInfo();
    ::SetPropA(root, kDragToScrollActiveProp, reinterpret_cast<HANDLE>(1));
    FInfo.ActiveRoot = root;
    FInfo.MousePosition = FInfo.MouseStartPosition = data.pt;
    UINT lines = 3;
    if (!::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
    FInfo.ScrollLines = DragScrollLines(lines);
    HWND w = data.hwnd;
    bool grandparentFound = true;
    if (ClassOf(w) == "Chrome_RenderWidgetHostHWND") {
      const HWND parent = ::GetParent(w);
      w = parent ? ::GetParent(parent) : nullptr;
      grandparentFound = w != nullptr && ::IsWindow(w);
      if (!grandparentFound) w = data.hwnd;
    }
    FillDragToScrollWindows(w);
    FInfo.FirstWnd = IsClickTargetClass(FInfo.WndClassName, FInfo.ParentWndClassName) ? data.hwnd : nullptr;
    if (FInfo.WndClassName == "SHELLDLL_DefView") FillDragToScrollWindows(::WindowFromPoint(data.pt));
    const bool appOwned = HasTApplicationOwner(FInfo.RootWnd);
    const TScrollClassTraits traits = ScrollClassTraits(FInfo.WndClassName, appOwned);
    FInfo.IsWordOrExcelOrPhotoshop = traits.IsWordOrExcelOrPhotoshop;
    FInfo.NeedToSendBothDownAndUp = traits.NeedToSendBothDownAndUp;
    FInfo.ScrollTypeIsClient = traits.ScrollTypeIsClient;
    if (GetOSVersionFlags().AtLeast7 && FInfo.WndClassName == "DirectUIHWND") {
      FInfo.IsWin7Explorer = true;
      FindCtrlNotifySinkBars();
    } else if (FInfo.WndClassName == "Chrome_RenderWidgetHostHWND" && !grandparentFound) {
      FInfo.hwndVScroll = FInfo.hwndHScroll = FInfo.RootWnd;
      FInfo.ScrollTypeIsClient = false;
    } else if (!FindScrollBars()) {
      FInfo.hwndVScroll = FInfo.hwndHScroll = FInfo.Wnd;
      FInfo.ScrollTypeIsClient = false;
    }
    FInfo.ButtonIsDown = true;
    FInfo.VerticalScrollBarInfo = ReadBar(FInfo.hwndVScroll, FInfo.ScrollTypeIsClient ? OBJID_CLIENT : OBJID_VSCROLL);
    FInfo.HorizontalScrollBarInfo = ReadBar(FInfo.hwndHScroll, FInfo.ScrollTypeIsClient ? OBJID_CLIENT : OBJID_HSCROLL);
    const bool bothInvisible = IsInvisible(FInfo.VerticalScrollBarInfo) && IsInvisible(FInfo.HorizontalScrollBarInfo);
    if ((!appOwned && bothInvisible && NeedsCaptureClass(FInfo.WndClassName)) ||
        FInfo.RootWndClassName == "BaseWindow_RootWnd")
      SetDragToScrollCapture();
    if (FInfo.OwnerPID != ::GetCurrentProcessId() && button != 1 && FInfo.OwnerTID) {
      FInfo.AttachedThread = ::GetCurrentThreadId();
      FInfo.InputAttached = ::AttachThreadInput(FInfo.OwnerTID, FInfo.AttachedThread, TRUE) != FALSE;
    }
    return 1;
  }

  if (message == up) {
    if (!FInfo.ButtonIsDown || data.hwnd != FInfo.Wnd) return 0;
    DetachInput();
    if (FInfo.WndClassName == "SHELLDLL_DefView") FillDragToScrollWindows(::WindowFromPoint(data.pt));
    FInfo.ButtonIsDown = false;
    LRESULT result = 1;
    if (FInfo.DraggingStarted) {
      FInfo.DraggingInProgress = FInfo.DraggingStarted = false;
      if (FInfo.HasVisibleScroll || IsScrollBarLikeClass(FInfo.WndClassName, FInfo.ParentWndClassName)) {
        FInfo.MousePosition = data.pt;
        EndThumbDrag(data.pt);
      }
      if (FInfo.Capture) ReleaseDragToScrollCapture();
    } else {
      // A click: handed to the window after all.
      if (FInfo.Capture) ReleaseDragToScrollCapture();
      FResendingMessages = true;
      const WPARAM keys = ClickKeys();
      if (HasTApplicationOwner(FInfo.RootWnd) || (FInfo.FirstWnd && ::IsWindow(FInfo.FirstWnd)))
        FillDragToScrollWindows(::WindowFromPoint(data.pt));
      POINT p = data.pt;
      if (FInfo.WndClassName == "BaseWindow_RootWnd" || FInfo.RootWndClassName == "BaseWindow_RootWnd")
        ::MapWindowPoints(nullptr, FInfo.Wnd, &p, 1);
      const LPARAM at = PackPoint(p);
      DWORD_PTR ignored = 0;
      if (IsListOrTreeClick(GetOSVersionFlags().AtLeast7, FInfo.WndClassName, FInfo.ParentWndClassName,
                            FInfo.RootWndClassName)) {
        ::SendMessageTimeoutW(data.hwnd, up, keys, at, SMTO_ABORTIFHUNG, kHungTimeoutMs, &ignored);
      } else if (FInfo.NeedToSendBothDownAndUp || IsRibbonClass(FInfo.WndClassName, FInfo.ParentWndClassName)) {
        ::SendMessageTimeoutW(FInfo.Wnd, down, keys, at, SMTO_ABORTIFHUNG, kHungTimeoutMs, &ignored);
        ::SendMessageTimeoutW(FInfo.Wnd, up, keys, at, SMTO_ABORTIFHUNG, kHungTimeoutMs, &ignored);
      } else {
        ::PostMessageW(FInfo.Wnd, down, keys, at);
        ::PostMessageW(FInfo.Wnd, up, keys, at);
      }
      FResendingMessages = false;
      result = SwallowResentClick(GetOSVersionFlags().AtLeast7, FInfo.WndClassName, FInfo.NeedToSendBothDownAndUp) ? 1 : 0;
    }
    EndGesture();
    return result;
  }

  // A move.
  if (!FInfo.ButtonIsDown || data.hwnd != FInfo.Wnd) return 0;
  FillDragToScrollWindows(data.hwnd);
  const bool scrollBarLike = IsScrollBarLikeClass(FInfo.WndClassName, FInfo.ParentWndClassName);
  if (FInfo.DraggingStarted && FInfo.DraggingInProgress) {
    if (FInfo.HasVisibleScroll || scrollBarLike) DragThumb(data.pt);
    else LineScrollStep(data.pt);
    return 1;
  }
  if (FInfo.DraggingStarted) {
    FInfo.ScrollDirection = ChooseScrollAxis({FInfo.MousePosition.x, FInfo.MousePosition.y}, {data.pt.x, data.pt.y});
    FInfo.MousePosition = data.pt;
    FInfo.Step = 0;
    const TMousePoint t = ThumbCentre(ToBarInfo(AxisBar()), FInfo.ScrollDirection);
    FInfo.DraggingInProgress = true;
    if (FInfo.IsWordOrExcelOrPhotoshop) StartOfficeThumbDrag();
    else if (FInfo.HasVisibleScroll || FInfo.IsWin7Explorer) StartThumbDrag({t.X, t.Y});
    return 1;
  }
  if (LeavesStartSquare({FInfo.MouseStartPosition.x, FInfo.MouseStartPosition.y}, {data.pt.x, data.pt.y})) {
    FInfo.DraggingStarted = true;
    FInfo.HasVisibleScroll =
        (!IsInvisible(FInfo.VerticalScrollBarInfo) || !IsInvisible(FInfo.HorizontalScrollBarInfo)) &&
        FInfo.RootWndClassName != "BaseWindow_RootWnd";
  }
  return 1;
}

}  // namespace hook
