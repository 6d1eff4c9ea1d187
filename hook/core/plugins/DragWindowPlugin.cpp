#include <string>

#include "hook/core/HookProcedures.h"
#include "hook/core/MouseHook.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/plugins/MouseInputPlugins.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

constexpr int kGetMsgSlotDrag = 3;
constexpr char kDragTopmostProp[] = "{81C40718-C7A8-4341-A3C3-21A080B88176}";
constexpr char kDragMarkerProp[] = "{1948A966-0329-4B2F-AC43-9B841FCF56FF}";
constexpr UINT kTopmostFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOSENDCHANGING;  // 0x413
constexpr int32_t kDragRequestCode = 45;
constexpr ULONG_PTR kSynthesizedRelease = 1;

UINT ServiceMessage() {
  return RegisterSharedMessages().ServiceMessage;
}

LPARAM PackPoint(POINT p) {
  return static_cast<LPARAM>(PackMousePoint({p.x, p.y}));
}

bool HasStyle(HWND window, LONG_PTR style) {
  return (::GetWindowLongPtrW(window, GWL_STYLE) & style) != 0;
}

bool HasExStyle(HWND window, LONG_PTR style) {
  return (::GetWindowLongPtrW(window, GWL_EXSTYLE) & style) != 0;
}

void SetDragCursor(HWND target, int cursorId) {
  if (IsForeignProcessWindow(target))
    ::PostMessageW(target, ServiceMessage(), svcSetCursor, cursorId);
  else
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(cursorId)));
}

// The event's own point goes with the request: the pointer may have moved on by the time the
// window's process takes it up.
void SendDragRequest(HWND target, int32_t kind, POINT at) {
  std::string data = PackDragRequest(reinterpret_cast<intptr_t>(target), kind, {at.x, at.y});
  if (const auto client = GetProcessMessengerClient())
    client->SendMessage(TDragWindowPlugin::kPluginName, kDragRequestCode, data, 0, nullptr, siMain);
}

}  // namespace

HWND GetDragTargetWindow(const MOUSEHOOKSTRUCT& data) {
  HWND root = ::GetAncestor(data.hwnd, GA_ROOT);
  // A message-only root: the window under the point instead.
  if (root && IsMessageOnlyWindow(root)) root = ::GetAncestor(::WindowFromPoint(data.pt), GA_ROOT);
  return root;
}

bool IsForeignProcessWindow(HWND window) {
  DWORD pid = 0;
  if (const uint32_t atom = AddSharedAtoms().MessengerProcessId)
    pid = static_cast<DWORD>(reinterpret_cast<uintptr_t>(::GetPropA(window, MAKEINTATOM(atom))));
  if (pid == 0) ::GetWindowThreadProcessId(window, &pid);
  if (pid == ::GetCurrentProcessId()) return false;
  // The 64-bit host handles every process's windows as its own.
  return !SameTextAscii(GetHostExeName(), "ZelquarCenter64.exe");
}

TDragWindowPlugin::~TDragWindowPlugin() = default;

TDragWindowSettings TDragWindowPlugin::Settings() const {
  return *FSettings.load();
}

void TDragWindowPlugin::Stop() {
  auto settings = std::make_shared<TDragWindowSettings>(*FSettings.load());
  settings->Enabled = false;
  FSettings.store(settings);
  SetMouseHookHandler(kMouseSlotDrag, nullptr, nullptr);
  SetGetMsgHookHandler(kGetMsgSlotDrag, nullptr, nullptr);
  // Nothing taken for a drag stays taken: a corner resize gets its release, a topmost style
  // comes back.
  HWND resizeTarget = nullptr;
  std::set<HWND> topmost;
  {
    std::lock_guard guard(FStateLock);
    if (FResizing.exchange(false)) resizeTarget = std::exchange(FResizeTarget, nullptr);
    topmost.swap(FTopmostTaken);
  }
  if (resizeTarget && ::IsWindow(resizeTarget)) {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::PostMessageW(resizeTarget, WM_LBUTTONUP, 0, PackPoint(cursor));
  }
  for (HWND window : topmost) RestoreTopmost(window);
}

void TDragWindowPlugin::OnMessageFromServer(int32_t commandCode, const std::string& commandData) {
  switch (commandCode) {
    case 3:
    case 44:
      Stop();
      return;
    case 33:
      RequestSettings();
      return;
    case 39: {
      const TDragWindowSettings read = ReadDragWindowSettings(commandData, FSettings.load()->Modifiers);
      if (!read.Enabled) {
        Stop();
        auto settings = std::make_shared<TDragWindowSettings>(read);
        FSettings.store(settings);
        return;
      }
      FSettings.store(std::make_shared<TDragWindowSettings>(read));
      SetGetMsgHookHandler(kGetMsgSlotDrag, &GetMsgHandler, this, SlotOwner());
      SetMouseHookHandler(kMouseSlotDrag, &MouseHandler, this, SlotOwner());
      return;
    }
    case kDragRequestCode: {
      intptr_t window = 0;
      int32_t kind = 0;
      TMousePoint at;
      bool hasPoint = false;
      if (!ReadDragRequest(commandData, window, kind, at, hasPoint)) return;
      const HWND target = reinterpret_cast<HWND>(window);
      // Only a window of this process: the relay names the process that owns it.
      DWORD pid = 0;
      if (!::IsWindow(target) || !::GetWindowThreadProcessId(target, &pid) || pid != ::GetCurrentProcessId()) return;
      MOUSEHOOKSTRUCT record{};
      if (hasPoint) record.pt = {at.X, at.Y};
      else ::GetCursorPos(&record.pt);
      record.hwnd = target;
      HandleMouse(DragRequestMessage(kind), record, true);
      return;
    }
    default:
      return;
  }
}

LRESULT TDragWindowPlugin::MouseHandler(void* userData, UINT message, const MOUSEHOOKSTRUCT* data) {
  auto* self = static_cast<TDragWindowPlugin*>(userData);
  return self && data ? self->HandleMouse(message, *data, false) : 0;
}

void TDragWindowPlugin::RestoreTopmost(HWND window) {
  if (!window || !::GetPropA(window, kDragTopmostProp)) return;
  ::RemovePropA(window, kDragTopmostProp);
  ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kTopmostFlags);
  std::lock_guard guard(FStateLock);
  FTopmostTaken.erase(window);
}

void TDragWindowPlugin::EndResize(HWND target, const POINT& point) {
  ::PostMessageW(target, WM_LBUTTONUP, 0, PackPoint(point));
  RestoreTopmost(target);
}

// Steps 2 to 5 of a press: the modifiers, the target, a store app's linked window.
bool TDragWindowPlugin::TakeTarget(const MOUSEHOOKSTRUCT& data, HWND& target, bool& isModern, bool relayed) {
  // This thread never saw a relayed press's keys, so the keys held now (the system's, not the
  // request's word) must be the drag's: a request alone never drags a window.
  const uint32_t modifiers = FSettings.load()->Modifiers;
  if (relayed ? !ModifierKeysMatch(modifiers, false, [](uint8_t key) { return ::GetAsyncKeyState(key) < 0; })
              : !ModifierKeysMatch(modifiers, false))
    return false;
  target = GetDragTargetWindow(data);
  isModern = false;
  if (!target) return false;
  if (IsModernAppWindow(target) && !GetOSVersionFlags().AtLeast10) {
    target = GetLinkedWindowProp(target);
    if (!target || !::IsWindow(target)) return false;
    isModern = true;
    if (HasExStyle(target, WS_EX_TOPMOST)) {
      ::SetPropA(target, kDragTopmostProp, reinterpret_cast<HANDLE>(1));
      ::SetWindowPos(target, HWND_NOTOPMOST, 0, 0, 0, 0, kTopmostFlags);
      std::lock_guard guard(FStateLock);
      FTopmostTaken.insert(target);
    }
  }
  return !HasStyle(target, WS_CHILD) && IsMouseHookTargetWindow(target);
}

LRESULT TDragWindowPlugin::HandleMouse(UINT message, const MOUSEHOOKSTRUCT& data, bool relayed) {
  if (!FSettings.load()->Enabled) return 0;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: {
      FResizing = false;
      HWND target = nullptr;
      bool isModern = false;
      if (!TakeTarget(data, target, isModern, relayed)) return 0;
      if (isModern || (IsMetroFrameWindow(target) && !HasMarkerWindowProp(target))) {
        ::SetPropA(target, kDragMarkerProp, reinterpret_cast<HANDLE>(1));
        SendAltEscapeKeys();
        if (isModern) ::mouse_event(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP, 32000, 32000, 0, kSynthesizedRelease);
      }
      if (isModern || IsForeignProcessWindow(target)) SendDragRequest(target, 1, data.pt);
      else PostOwnServiceCode(target, svcDragStep, 0);
      return 1;
    }
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN: {
      HWND target = nullptr;
      bool isModern = false;
      if (!TakeTarget(data, target, isModern, relayed)) return 0;
      RECT r{};
      ::GetWindowRect(target, &r);
      const TResizeCorner corner = ResizeCornerOf({r.left, r.top, r.right, r.bottom}, {data.pt.x, data.pt.y});
      if (isModern || (IsMetroFrameWindow(target) && !HasMarkerWindowProp(target))) {
        ::SetPropA(target, kDragMarkerProp, reinterpret_cast<HANDLE>(1));
        SendAltEscapeKeys();
        if (isModern) ::mouse_event(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_RIGHTUP, 32000, 32000, 0, kSynthesizedRelease);
      }
      if (isModern || IsForeignProcessWindow(target)) {
        SendDragRequest(target, 2, data.pt);
      } else {
        {
          std::lock_guard guard(FStateLock);
          FResizing = true;
          FResizeTarget = target;
        }
        POINT p = data.pt;
        if (GetNormalizedWindowClassName(target).find("Chrome_WidgetWin_") != std::string::npos)
          p = {corner.Corner.X, corner.Corner.Y};
        ::PostMessageW(target, WM_NCLBUTTONDOWN, corner.HitTest, PackPoint(p));
      }
      SetDragCursor(target, corner.CursorId);
      return 1;
    }
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: {
      if (data.dwExtraInfo == kSynthesizedRelease) return 0;
      const HWND target = GetDragTargetWindow(data);
      if (!target) return 0;
      if (IsForeignProcessWindow(target)) {
        SendDragRequest(target, 3, data.pt);
        return 0;
      }
      if (FResizing.exchange(false)) {
        {
          std::lock_guard guard(FStateLock);
          FResizeTarget = nullptr;
        }
        EndResize(target, data.pt);
        return 1;
      }
      const HWND foreground = ::GetForegroundWindow();
      if (foreground && IsMetroFrameWindow(foreground) && HasMarkerWindowProp(foreground)) {
        EndResize(foreground, data.pt);
        return 1;
      }
      return 0;
    }
    case WM_LBUTTONUP:
      RestoreTopmost(data.hwnd);
      FResizing = false;
      return 0;
    default:
      return 0;
  }
}

bool TDragWindowPlugin::GetMsgHandler(void* userData, MSG& msg) {
  if (!userData || msg.message != ServiceMessage() || msg.message == 0 || msg.wParam != svcDragStep) return false;
  const HWND window = msg.hwnd;
  // Only a top-level window of this thread, and only the step this library posted (a drag moves
  // the window with the mouse; any program can post the code).
  if (!window || !::IsWindow(window) || HasStyle(window, WS_CHILD) ||
      ::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId() ||
      !TakeOwnServiceCode(window, svcDragStep, 0))
    return true;
  SendOwnServiceCode(window, svcDragStep, 0);
  RECT r{};
  ::GetWindowRect(window, &r);
  const int x = r.left + (r.right - r.left) / 2;
  const int y = r.top + ::MulDiv(GetCaptionHeight(window, 1) / 2,
                                 GetMonitorDpi(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0), GetScreenDpi());
  ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32646)));  // IDC_SIZEALL
  // The system's move loop, as if the caption had been grabbed there.
  ::DefWindowProcW(window, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, PackPoint({x, y}));
  return true;
}

}  // namespace hook
