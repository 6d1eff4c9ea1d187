#include "hook/core/HookProcedures.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "hook/actions/DesktopZOrderActions.h"
#include "hook/core/EmbeddedApplication.h"
#include "hook/core/HandlerSlots.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/ProcessHook.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceAdmission.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/ThreadHooks.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "hook/support/MessengerClient.h"
#include "hook/support/NeverFreed.h"
#include "support/KeyboardRoutines.h"
#include "support/SharedIdentifiers.h"
#include "support/UtilityWindows.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

HHOOK gGetMsgHook = nullptr;
HHOOK gShellHook = nullptr;
bool gDeferWindowRegistration = false;
bool gClassified = false;

SRWLOCK gProcessHookLock = SRWLOCK_INIT;
// Never freed: a hook procedure may still copy it while the process ends.
TNeverFreed<std::shared_ptr<IProcessHook>> gProcessHook;
std::atomic<bool> gHasProcessHook{false};

THandlerSlots<TGetMsgHandler, 4> gGetMsgHandlers;

// After-phases of messages of windows handled without subclassing, by id.
struct TAfterMessage {
  HWND Window;
  TMessage Message;
  bool Handled;
};
SRWLOCK gAfterLock = SRWLOCK_INIT;
std::map<uintptr_t, TAfterMessage> gAfterMessages;
uintptr_t gNextAfterId = 1;

SRWLOCK gThunkLock = SRWLOCK_INIT;
std::set<std::pair<DWORD, uintptr_t>> gQueuedThunkFrees;

std::atomic<HWND> gRawInputTarget{nullptr};
std::atomic<uint8_t> gRawModifiers{0};

HWND gConsoleHostWindow = nullptr;
bool gConsoleHostPropertySet = false;

// Extenders that handle their window without subclassing: while there is none, no message needs
// the window's property looked up.
std::atomic<int> gNoninvasiveExtenders{0};

// Counts the procedure in the in-flight counter for its whole run.
class TActiveCall {
 public:
  TActiveCall() noexcept { IncActiveCallCount(); }
  ~TActiveCall() { DecActiveCallCount(); }
  TActiveCall(const TActiveCall&) = delete;
  TActiveCall& operator=(const TActiveCall&) = delete;
};

UINT ServiceMessage() {
  return RegisterSharedMessages().ServiceMessage;
}

const TClassNameIds& ClassIds() {
  return RegisterClassNameIds();
}

UINT ClassAtomOf(HWND window) {
  return window ? ::GetClassWord(window, GCW_ATOM) : 0;
}

bool IsCaptionButtonWindow(HWND window) {
  const UINT atom = ClassAtomOf(window);
  return atom != 0 && (atom == ClassIds().FloatingButtonWindow || atom == ClassIds().ToggleButtonWindow);
}

bool IsUtilityWindow(HWND window) {
  const UINT atom = ClassAtomOf(window);
  return atom != 0 && (atom == ClassIds().UtilWindow || atom == ClassIds().UtilWindowW);
}

bool HasProp(HWND window, uint32_t atom) {
  return atom != 0 && window && ::GetPropA(window, MAKEINTATOM(atom)) != nullptr;
}

bool IsNoninvasiveWindow(HWND window) {
  return gNoninvasiveExtenders.load(std::memory_order_acquire) > 0 && HasProp(window, AddSharedAtoms().Noninvasive);
}

// What the procedures need to know of a window's class. Found from the class name once per class
// atom and thread: a class name per message costs more than the rest of a procedure.
enum TClassKind : uint8_t {
  ckConsoleObserver = 1,
  ckShellView = 2,
  ckDeferredRegistration = 4,
  ckRegisteredOnChanging = 8,
};

uint8_t ClassKindOfName(const std::string& cls) {
  // Windows of these classes are registered when their position is changing, not changed.
  static const std::string kChangingClasses = ";DV2ControlHost;BaseBar;TSSHELLWND;StrongDC++;DC++;#32768;TNASTYNAGSCREEN;";
  uint8_t kind = 0;
  if (cls == "VelmoraTools_ConsolePatch_ObserverClass") kind |= ckConsoleObserver;
  if (cls == "SHELLDLL_DefView") kind |= ckShellView;
  if (cls == "NUIDialog") kind |= ckDeferredRegistration;
  if (kChangingClasses.find(";" + cls + ";") != std::string::npos) kind |= ckRegisteredOnChanging;
  return kind;
}

uint8_t ClassKindOf(HWND window) {
  const ATOM atom = static_cast<ATOM>(ClassAtomOf(window));
  if (atom == 0) return 0;  // no window: no class
  struct TEntry {
    ATOM Atom;
    uint8_t Kind;
  };
  thread_local TEntry tKinds[8] = {};
  thread_local unsigned tNext = 0;
  for (const TEntry& entry : tKinds)
    if (entry.Atom == atom) return entry.Kind;
  const uint8_t kind = ClassKindOfName(GetNormalizedWindowClassName(window));
  tKinds[tNext++ % std::size(tKinds)] = {atom, kind};
  return kind;
}

// A console observer window stands for the console window kept in its user data.
HWND ConsoleObserverTarget(HWND window) {
  if (!window) return nullptr;
  if (!(ClassKindOf(window) & ckConsoleObserver)) return nullptr;
  const auto real = reinterpret_cast<HWND>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  return real && ::IsWindow(real) ? real : nullptr;
}

void Neutralise(MSG& msg) {
  msg.message = WM_NULL;
  msg.wParam = 0;
  msg.lParam = 0;
}

LPARAM PackPoint(int x, int y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF));
}

// The common prologue of the global hooks; false when the call is only to be passed on.
bool Prologue(bool getMessage) {
  if (IsApplicationUnloading()) {
    if (const auto client = GetProcessMessengerClient(); client && client->NeedRestart()) {
      client->Restart();
      if (client->GetState() != msFinished) {
        ApplicationOnReloading();
        SetThreadDetachCallback(&UnhookCurrentThread);
      }
    }
  }
  if (IsApplicationUnloading() || HostProcessFlags().IsDwm) return false;
  if (getMessage && IsMessengerThreadId(::GetCurrentThreadId())) return false;
  if (getMessage && AnyMessengerClientSuspended()) {
    if (const auto client = GetProcessMessengerClient(); client && client->GetState() == msSuspended)
      client->ResumeClientThread();
  }
  return true;
}

// Sub-codes handled before the prologue; true when the message was consumed. A code without its
// proof (see ServiceAdmission.h) is consumed unheard.
bool HandleServiceMessage(MSG& msg) {
  switch (msg.wParam) {
    case svcAltMinimizeMessage:
    case svcRegisterWindow:
    case svcCheckSubclass:
    case svcSetCapture:
    case svcReleaseCapture:
    case svcFreeWindowThunk:
    case svcReapplyRule:
      if (!AdmitServiceCode(msg.hwnd, nullptr, msg.wParam, msg.lParam)) return true;
      break;
    default:
      return false;
  }
  const auto hook = GetProcessHook();
  switch (msg.wParam) {
    case svcAltMinimizeMessage: {
      if (!hook || !hook->IsActive()) return false;
      if (const HWND real = ConsoleObserverTarget(msg.hwnd)) {
        hook->OnCaptionChanged(real, ServiceMessage(), 0);
        if (const auto extender = hook->GetExtender(real)) {
          TMessage record{ServiceMessage(), svcAltMinimizeMessage, msg.lParam, 0};
          extender->ActionAfterMessage("AltMinimize", record, false);
        }
      } else {
        hook->OnCaptionChanged(msg.hwnd, ServiceMessage(), 0);
      }
      return true;
    }
    case svcRegisterWindow:
      if (!IsMessageOnlyWindow(msg.hwnd) && hook && hook->IsApplicationWindow(msg.hwnd) &&
          !hook->IsBeingUnbound(msg.hwnd))
        hook->FilterAndRegisterWindow(msg.hwnd, erDefault, false);
      return true;
    case svcCheckSubclass: {
      if (!hook) return false;
      DWORD_PTR answer = 0;
      answer = static_cast<DWORD_PTR>(::SendMessageW(msg.hwnd, ServiceMessage(), svcPing, 0));
      if (answer == svcPingAnswer) return false;
      const auto extender = hook->GetExtender(msg.hwnd);
      if (!extender) return false;
      extender->ResetHook();
      SendOwnServiceCode(msg.hwnd, svcCloseExtender, 0);
      ::SendMessageW(msg.hwnd, ServiceMessage(), svcRegisterWindowAgain, 0);
      return true;
    }
    case svcSetCapture: {
      // Only a window of this thread: capture cannot be handed to another thread's window, and a
      // value from outside must not pick one.
      const auto target = reinterpret_cast<HWND>(msg.lParam);
      if (target && ::IsWindow(target) && ::GetWindowThreadProcessId(target, nullptr) == ::GetCurrentThreadId())
        ::SetCapture(target);
      return true;
    }
    case svcReleaseCapture:
      ::ReleaseCapture();
      return true;
    case svcFreeWindowThunk:
      // Only the thread message this thread queued for that very stub.
      if (msg.hwnd == nullptr && TakeQueuedThunkFree(reinterpret_cast<void*>(msg.lParam)))
        FreeWindowThunk(reinterpret_cast<void*>(msg.lParam));
      return true;
    case svcReapplyRule: {
      if (!hook || !hook->IsActive()) return true;
      const HWND real = ConsoleObserverTarget(msg.hwnd);
      hook->RecheckWindowRule(real ? real : msg.hwnd, true);
      return true;
    }
    default:
      return false;
  }
}

void RouteNoninvasive(MSG& msg, IProcessHook& hook) {
  const UINT message = msg.message;
  const bool ours = message == ServiceMessage() || message == RegisterSharedMessages().TaskbarCreated ||
                    message == RegisterSharedMessages().TrayIconMessage;
  if (message >= 0xC000 && !ours) return;
  const auto extender = hook.GetExtender(msg.hwnd);
  if (!extender) return;
  if (message == ServiceMessage() && msg.wParam == svcAfterMessage) {
    TAfterMessage after{};
    bool found = false;
    ::AcquireSRWLockExclusive(&gAfterLock);
    const auto it = gAfterMessages.find(static_cast<uintptr_t>(msg.lParam));
    if (it != gAfterMessages.end() && it->second.Window == msg.hwnd) {
      after = it->second;
      gAfterMessages.erase(it);
      found = true;
    }
    ::ReleaseSRWLockExclusive(&gAfterLock);
    if (found) extender->AfterMessage(after.Message, after.Handled);
    return;
  }
  TMessage record{msg.message, msg.wParam, msg.lParam, 0};
  const bool handled = extender->BeforeMessage(record);
  if (handled) msg.message = WM_NULL;
  uintptr_t id = 0;
  ::AcquireSRWLockExclusive(&gAfterLock);
  id = gNextAfterId++;
  gAfterMessages.emplace(id, TAfterMessage{msg.hwnd, record, handled});
  ::ReleaseSRWLockExclusive(&gAfterLock);
  if (!::PostMessageW(msg.hwnd, ServiceMessage(), svcAfterMessage, static_cast<LPARAM>(id))) {
    ::AcquireSRWLockExclusive(&gAfterLock);
    gAfterMessages.erase(id);
    ::ReleaseSRWLockExclusive(&gAfterLock);
  }
}

bool RouteChildMouse(MSG& msg, IProcessHook& hook) {
  const UINT m = msg.message;
  const bool client = m >= 0x201 && m <= 0x209;
  const bool nonClient = m >= 0xA1 && m <= 0xA9;
  if (!client && !nonClient) return false;
  HWND root = nullptr;
  if (!FindExtendedRootWindow(msg.hwnd, root) || GetWindowShowState(root) == wsMinimized) return false;
  const auto extender = hook.GetExtender(root);
  if (!extender) return false;
  TMessage record{m, msg.wParam, msg.lParam, 0};
  if (client) {
    POINT pt = msg.pt;
    ::MapWindowPoints(nullptr, root, &pt, 1);
    record.LParam = PackPoint(pt.x, pt.y);
  }
  if (extender->BeforeMessage(record)) {
    switch (m) {
      case 0xA2:
      case 0xA5:
      case 0xA8:
      case 0x202:
      case 0x205:
      case 0x208:
        ::ReleaseCapture();
        break;
      default:
        break;
    }
    msg.message = WM_NULL;
  }
  return true;
}

void GetMsgWork(int code, WPARAM wParam, MSG& msg) {
  if (!Prologue(true)) return;
  if (msg.message != WM_QUIT &&
      !(msg.message == RegisterSharedMessages().Handshake && msg.message != 0 && msg.wParam == 3))
    EnsureThreadHooked();
  if (code < 0) return;
  // Without rules, handlers, raw input or the file manager's window nothing below applies: the
  // common case leaves before any call into the window manager.
  const bool anyHandler = gGetMsgHandlers.Any();
  if (!HasProcessHook() && !anyHandler && msg.message != WM_INPUT && !HostProcessFlags().IsDopusRt) return;
  // Decided from the message alone before the window is asked anything: which steps below can
  // apply (the common case, a message of a window no rule concerns, leaves here).
  const bool removed = (wParam & PM_REMOVE) != 0;
  const bool mouse = (msg.message >= 0x201 && msg.message <= 0x209) || (msg.message >= 0xA1 && msg.message <= 0xA9);
  const bool noninvasive = gNoninvasiveExtenders.load(std::memory_order_acquire) > 0;
  if (!(HasProcessHook() && NoCallWndProcHooks()) && !(removed && (anyHandler || noninvasive || mouse)) &&
      msg.message != WM_INPUT && !HostProcessFlags().IsDopusRt)
    return;
  if (IsMessageOnlyWindow(msg.hwnd)) return;
  const auto hook = GetProcessHook();
  if (hook && NoCallWndProcHooks()) {
    if (msg.message == ServiceMessage() && msg.wParam == svcCloseExtender) {
      // Only the library's own close (see OwnServiceCodes.h); a window with an extender takes
      // the note in its own procedure.
      const HWND real = ConsoleObserverTarget(msg.hwnd);
      if ((real || !hook->GetExtender(msg.hwnd)) && TakeOwnServiceCode(msg.hwnd, msg.wParam, msg.lParam))
        hook->UnregisterWindow(real ? real : msg.hwnd, static_cast<uint32_t>(msg.lParam));
    } else if (msg.hwnd) {
      const HWND real = ConsoleObserverTarget(msg.hwnd);
      const HWND target = real ? real : msg.hwnd;
      if (!hook->IsBeingUnbound(target) && (real || hook->IsApplicationWindow(target)))
        hook->FilterAndRegisterWindow(target, erDefault, false);
    }
  }
  if (wParam & PM_REMOVE) {
    if (CallGetMsgHandlers(msg)) {
      msg.message = WM_NULL;
      return;
    }
    if (hook && IsNoninvasiveWindow(msg.hwnd)) RouteNoninvasive(msg, *hook);
    if (hook && RouteChildMouse(msg, *hook)) return;
  }
  if (msg.message == WM_INPUT && (msg.wParam & 0xFF) == 0 && GetNormalizedWindowClassName(msg.hwnd) == "DIEmWin") {
    SetRawInputTargetWindow(msg.hwnd);
    if (HandleRawKeyboardInput(reinterpret_cast<HRAWINPUT>(msg.lParam))) msg.message = WM_NULL;
  }
  if (HostProcessFlags().IsDopusRt && msg.hwnd && GetWindowClassName(msg.hwnd) == "dopus.desktopdblclk") {
    if (msg.message == WM_LBUTTONDBLCLK) ForceForegroundWindow(msg.hwnd, false);
    else if (msg.message == WM_NULL && msg.wParam == 0) ::PostMessageW(msg.hwnd, WM_NULL, 1, 0);
  }
}

}  // namespace

// ---- the process hook seam

std::shared_ptr<IProcessHook> GetProcessHook() {
  if (!gHasProcessHook.load(std::memory_order_acquire)) return nullptr;
  ::AcquireSRWLockShared(&gProcessHookLock);
  auto hook = *gProcessHook;
  ::ReleaseSRWLockShared(&gProcessHookLock);
  return hook;
}

void SetProcessHook(std::shared_ptr<IProcessHook> hook) {
  std::shared_ptr<IProcessHook> old;
  ::AcquireSRWLockExclusive(&gProcessHookLock);
  old = std::exchange(*gProcessHook, std::move(hook));
  gHasProcessHook = *gProcessHook != nullptr;
  ::ReleaseSRWLockExclusive(&gProcessHookLock);
}

bool HasProcessHook() noexcept {
  return gHasProcessHook.load(std::memory_order_acquire);
}

void NoteNoninvasiveExtender(bool attached) noexcept {
  gNoninvasiveExtenders.fetch_add(attached ? 1 : -1, std::memory_order_acq_rel);
}

// ---- classification

void ClassifyHostForHooks() {
  if (gClassified) return;
  gClassified = true;
  InitHostProcessFlags();
  const std::string& exe = GetHostExeName();
  SetNoCallWndProcHooks(IsNoCallWndProcHost(exe, GetHostFileDescriptionA(),
                                            ::GetModuleHandleW(L"FixVersionDll.dll") != nullptr));
  gDeferWindowRegistration = IsDeferredRegistrationHost(exe, ::GetModuleHandleW(L"nview64.dll") != nullptr);
  BuildHookStubs();
}

bool DeferWindowRegistration() {
  return gDeferWindowRegistration;
}

// ---- procedures

LRESULT CALLBACK GetMsgHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  TActiveCall active;
  auto* msg = reinterpret_cast<MSG*>(lParam);
  try {
    // Only messages to be retrieved are worth a look; cheap tests first.
    if (code >= 0 && msg && msg->message == ServiceMessage() && msg->message != 0 && HandleServiceMessage(*msg)) {
      Neutralise(*msg);
      return 0;
    }
    if (msg) GetMsgWork(code, wParam, *msg);
  } catch (...) {
    // The host goes on; the call is passed on below.
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK ShellHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  TActiveCall active;
  try {
    if (Prologue(false) && code > 0) {
      const auto window = reinterpret_cast<HWND>(wParam);
      if (window && ::IsWindow(window)) {
        EnsureThreadHooked();
        if (code == HSHELL_REDRAW)
          if (const auto hook = GetProcessHook()) hook->OnCaptionChanged(window, 0, 0);
      }
    }
  } catch (...) {
    // Passed on below.
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CallWndProcHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  TActiveCall active;
  try {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (!HostProcessFlags().IsDwm && !IsMessengerThreadId(::GetCurrentThreadId()) && cwp) {
      if (HostProcessFlags().IsConhost && !gConsoleHostPropertySet && cwp->hwnd &&
          GetNormalizedWindowClassName(cwp->hwnd) == "ConsoleWindowClass") {
        gConsoleHostWindow = cwp->hwnd;
        gConsoleHostPropertySet = true;
        if (const auto client = GetProcessMessengerClient()) client->SetWindowProcess(cwp->hwnd);
      }
      // Only these messages concern the rules; the hook is not even looked at for others.
      const UINT m = cwp->message;
      const bool concerns = (m == ServiceMessage() && m != 0) || m == WM_WINDOWPOSCHANGING || m == WM_WINDOWPOSCHANGED ||
                            m == WM_DESTROY || m == WM_SETCURSOR;
      const auto hook = concerns && code >= 0 && cwp->hwnd ? GetProcessHook() : nullptr;
      // The shell's view and windows registered later pass on at once, without the routing below.
      bool passOn = false;
      if (hook) {
        if (cwp->message == ServiceMessage() && cwp->message != 0) {
          const HWND real = ConsoleObserverTarget(cwp->hwnd);
          const HWND window = real ? real : cwp->hwnd;
          if (cwp->wParam == svcRegisterWindowAgain && hook->IsApplicationWindow(window))
            hook->FilterAndRegisterWindow(window, erDefault, false);
          else if (cwp->wParam == svcCloseExtender && !hook->GetExtender(window) &&
                   TakeOwnServiceCode(cwp->hwnd, cwp->wParam, cwp->lParam))
            hook->UnregisterWindow(window, static_cast<uint32_t>(cwp->lParam));
        } else if (HostProcessFlags().IsDevenv && cwp->message == WM_WINDOWPOSCHANGING &&
                   (::GetWindowLongPtrW(cwp->hwnd, GWL_STYLE) & WS_CHILD) != 0) {
          const HWND parent = ::GetParent(cwp->hwnd);
          if (parent && IsDevenvWpfWindow(parent)) SendToWindow(parent, ServiceMessage(), svcAltMinimizeMessage, 0);
        } else if (cwp->message == WM_WINDOWPOSCHANGING || cwp->message == WM_WINDOWPOSCHANGED) {
          const uint8_t kind = ClassKindOf(cwp->hwnd);
          passOn = (kind & ckShellView) || DeferWindowRegistration() || (kind & ckDeferredRegistration);
          if (!(kind & ckShellView)) {
            if (DeferWindowRegistration() || (kind & ckDeferredRegistration)) {
              ::PostMessageW(cwp->hwnd, ServiceMessage(), svcRegisterWindow, 0);
            } else {
              const bool onChanging = (kind & ckRegisteredOnChanging) != 0;
              if ((cwp->message == WM_WINDOWPOSCHANGING) == onChanging) {
                const HWND real = ConsoleObserverTarget(cwp->hwnd);
                const HWND window = real ? real : cwp->hwnd;
                const auto* pos = reinterpret_cast<const WINDOWPOS*>(cwp->lParam);
                if (!hook->IsBeingUnbound(window) && (real || hook->IsApplicationWindow(window)))
                  hook->FilterAndRegisterWindow(window, erDefault, pos && (pos->flags & SWP_SHOWWINDOW) != 0);
              }
            }
          }
        } else if (cwp->message == WM_DESTROY) {
          // In the shell: windows pinned into a desktop host must not die with it.
          ReleasePinnedChildren(cwp->hwnd);
        } else if (cwp->message == WM_SETCURSOR && HIWORD(cwp->lParam) == WM_MOUSEMOVE) {
          // Caption buttons of the root react to the mouse over child windows covering its caption.
          HWND root = nullptr;
          POINT cursor{};
          const WORD hit = LOWORD(cwp->lParam);
          if ((hit == HTCAPTION || hit == HTCLIENT) && FindExtendedRootWindow(cwp->hwnd, root) &&
              ::GetCursorPos(&cursor) &&
              (hit == HTCAPTION || (IsPointInCaption(cursor, root) &&
                                    (GetFrameHitTest(cursor, root) < HTLEFT || GetFrameHitTest(cursor, root) > HTBOTTOMRIGHT))))
            if (const auto extender = hook->GetExtender(root)) {
              TMessage record{WM_NCMOUSEMOVE, HTCAPTION, PackPoint(cursor.x, cursor.y), 0};
              extender->BeforeMessage(record);
            }
        }
      }
      if (!passOn && cwp->hwnd && IsNoninvasiveWindow(cwp->hwnd))
        if (const auto noninvasiveHook = hook ? hook : GetProcessHook())
          if (const auto extender = noninvasiveHook->GetExtender(cwp->hwnd)) {
            TMessage record{cwp->message, cwp->wParam, cwp->lParam, 0};
            extender->BeforeMessage(record);
          }
    }
  } catch (...) {
    // Passed on below.
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CallWndRetProcHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  TActiveCall active;
  try {
    auto* cwp = reinterpret_cast<CWPRETSTRUCT*>(lParam);
    if (!HostProcessFlags().IsDwm && !IsMessengerThreadId(::GetCurrentThreadId()) && cwp && code >= 0 && cwp->hwnd) {
      // Only these messages concern the rules; the hook is not even looked at for others.
      const bool captionCode =
          cwp->message == ServiceMessage() && cwp->message != 0 && cwp->wParam == svcAltMinimizeMessage;
      const bool noninvasive = IsNoninvasiveWindow(cwp->hwnd);
      const bool concerns = cwp->message == WM_NCDESTROY || cwp->message == WM_SETTEXT || captionCode || noninvasive;
      const auto hook = concerns ? GetProcessHook() : nullptr;
      if (cwp->message == WM_NCDESTROY && HasProp(cwp->hwnd, AddSharedAtoms().HookObjectInstance)) {
        const ATOM prop = static_cast<ATOM>(AddSharedAtoms().HookObjectInstance);
        void* stub = ::GetPropA(cwp->hwnd, MAKEINTATOM(prop));
        if (hook) {
          if (hook->GetExtender(cwp->hwnd)) {
            hook->UnregisterWindow(cwp->hwnd, 2);
          } else {
            ::RemovePropA(cwp->hwnd, MAKEINTATOM(AddSharedAtoms().RuleCRC));
            ::RemovePropA(cwp->hwnd, MAKEINTATOM(AddSharedAtoms().RuleCRCValid));
          }
        }
        ::RemovePropA(cwp->hwnd, MAKEINTATOM(prop));
        const auto current = GetWindowProcAddress(cwp->hwnd);
        if (stub && current == stub) {
          NoteQueuedThunkFree(stub);
          ::PostThreadMessageW(::GetCurrentThreadId(), ServiceMessage(), svcFreeWindowThunk,
                               reinterpret_cast<LPARAM>(stub));
        }
      } else if (hook) {
        const bool observer =
            (cwp->message == WM_SETTEXT || captionCode) && ConsoleObserverTarget(cwp->hwnd) != nullptr;
        const bool setText = cwp->message == WM_SETTEXT && (cwp->lResult != 0 || observer);
        if (setText || captionCode) {
          if (observer) {
            if (cwp->message == WM_SETTEXT)
              ::PostMessageW(cwp->hwnd, ServiceMessage(), svcAltMinimizeMessage, 0);
            else
              hook->OnCaptionChanged(ConsoleObserverTarget(cwp->hwnd), cwp->message, 0);
          } else {
            hook->OnCaptionChanged(cwp->hwnd, cwp->message, cwp->lParam);
          }
        }
        if (noninvasive)
          if (const auto extender = hook->GetExtender(cwp->hwnd)) {
            TMessage record{cwp->message, cwp->wParam, cwp->lParam, cwp->lResult};
            extender->AfterMessage(record, true);
          }
      }
    }
  } catch (...) {
    // Passed on below.
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK WinEventProc(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG idObject, LONG idChild, DWORD,
                           DWORD) noexcept {
  TActiveCall active;
  try {
    if (IsApplicationUnloading()) return;
    if (idObject != OBJID_WINDOW || idChild != CHILDID_SELF || !hwnd || !::IsWindow(hwnd)) return;
    if ((::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0 || IsCaptionButtonWindow(hwnd)) return;
    const auto hook = GetProcessHook();
    if (hook && hook->IsExcludedWindow(hwnd)) return;
    if (event == EVENT_OBJECT_NAMECHANGE) {
      if (hook) hook->OnCaptionChanged(hwnd, 0, 0);
      return;
    }
    if (event == EVENT_OBJECT_SHOW && NoCallWndProcHooks()) ::PostMessageW(hwnd, WM_NULL, 0, 0);
    if (const HWND center = ApplicationMainCenterWindow())
      ::PostMessageW(center, RegisterSharedMessages().WinEventMessage, event, reinterpret_cast<LPARAM>(hwnd));
  } catch (...) {
    // Nothing to pass on for event hooks.
  }
}

// ---- exports

bool InstallMainHooksImpl() {
  if (!gGetMsgHook) gGetMsgHook = ::SetWindowsHookExW(WH_GETMESSAGE, &GetMsgHookProc, ThisModule(), 0);
  if (!gShellHook) gShellHook = ::SetWindowsHookExW(WH_SHELL, &ShellHookProc, ThisModule(), 0);
  return gGetMsgHook || gShellHook;
}

bool UninstallMainHooksImpl() {
  bool shellRemoved = true, getMsgRemoved = true;
  if (gShellHook) {
    shellRemoved = ::UnhookWindowsHookEx(gShellHook) != FALSE;
    if (shellRemoved) gShellHook = nullptr;
  }
  if (gGetMsgHook) {
    getMsgRemoved = ::UnhookWindowsHookEx(gGetMsgHook) != FALSE;
    if (getMsgRemoved) gGetMsgHook = nullptr;
  }
  return shellRemoved && getMsgRemoved;
}

// ---- message handlers

void SetGetMsgHookHandler(int index, TGetMsgHandler handler, void* userData, std::shared_ptr<void> owner) {
  gGetMsgHandlers.Set(index, handler, userData, std::move(owner));
}

bool CallGetMsgHandlers(MSG& msg) {
  for (int i = 0; i < gGetMsgHandlers.Count(); ++i)
    if (const auto* pair = gGetMsgHandlers.Get(i); pair && pair->Callback(pair->UserData, msg)) return true;
  return false;
}

// ---- raw keyboard input

uint8_t ModifierBitOfKey(uint16_t virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
      return 1u << 2;
    case VK_CONTROL:
      return 1u << 1;
    case VK_MENU:
      return 1u << 3;
    case VK_LWIN:
    case VK_RWIN:
      return 1u << 0;
    default:
      return 0;
  }
}

uint32_t RawHotKeyValue(uint16_t virtualKey, uint8_t modifiers) {
  return static_cast<uint32_t>(virtualKey) | (static_cast<uint32_t>(modifiers) << 16);
}

void SetRawInputTargetWindow(HWND window) {
  gRawInputTarget = window;
}

bool HandleRawKeyboardInput(HRAWINPUT input) {
  // Sizes of this build: the header is 16 bytes in 32-bit processes and 24 in 64-bit ones.
  RAWINPUT data{};
  UINT size = sizeof(data);
  const UINT read = DynGetRawInputData(input, RID_INPUT, &data, &size, sizeof(RAWINPUTHEADER));
  if (read == static_cast<UINT>(-1) || read == 0) return false;
  if (read < sizeof(RAWINPUTHEADER) + sizeof(RAWKEYBOARD) || data.header.dwType != RIM_TYPEKEYBOARD) return false;
  const USHORT key = data.data.keyboard.VKey;
  const bool keyUp = (data.data.keyboard.Flags & RI_KEY_BREAK) != 0;
  if (const uint8_t bit = ModifierBitOfKey(key)) {
    if (keyUp) gRawModifiers &= static_cast<uint8_t>(~bit);
    else gRawModifiers |= bit;
    return false;
  }
  if (keyUp) return false;
  const std::string name =
      std::string("VTHotkey_") + kProductGuid + HotKeyToText(RawHotKeyValue(key, gRawModifiers.load()));
  // With a note: the window in front is this process's (raw input goes to the process in front),
  // and its hot-key trigger takes the note as the proof of a real press (see HotKeysTrigger.cpp).
  if (const ATOM atom = ::GlobalFindAtomA(name.c_str()))
    SendNotifyOwnServiceCode(::GetForegroundWindow(), svcHotKey, atom);
  return false;
}

// ---- windows

bool IsMessageOnlyWindow(HWND window) {
  if (!window) return false;
  const HWND parent = ::GetAncestor(window, GA_PARENT);
  const UINT messageId = ClassIds().Message;
  return parent && messageId != 0 && ClassAtomOf(parent) == messageId;
}

bool FindExtendedRootWindow(HWND window, HWND& root) {
  if (!window || IsCaptionButtonWindow(window)) return false;
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  const bool isChild = (style & WS_CHILD) != 0 && !IsMdiChildStyle(style, exStyle);
  HWND found = nullptr;
  if (isChild) {
    found = ::GetAncestor(window, GA_ROOT);
    if (!found || IsUtilityWindow(found)) return false;
  } else {
    if (!::GetWindow(window, GW_OWNER) || IsUtilityWindow(window)) return false;
    if (const auto hook = GetProcessHook(); hook && hook->GetExtender(window)) return false;
    found = ::GetAncestor(window, GA_ROOTOWNER);
    if (!found) return false;
  }
  // Only a root of this thread: its extender runs on its own thread, and the popup of a worker
  // thread must not wait on an owner whose thread may be waiting for that worker.
  if (::GetWindowThreadProcessId(found, nullptr) != ::GetCurrentThreadId()) return false;
  root = found;
  return true;
}

void NoteQueuedThunkFree(void* stub) {
  ::AcquireSRWLockExclusive(&gThunkLock);
  gQueuedThunkFrees.emplace(::GetCurrentThreadId(), reinterpret_cast<uintptr_t>(stub));
  ::ReleaseSRWLockExclusive(&gThunkLock);
}

bool TakeQueuedThunkFree(void* stub) {
  ::AcquireSRWLockExclusive(&gThunkLock);
  const bool taken = gQueuedThunkFrees.erase({::GetCurrentThreadId(), reinterpret_cast<uintptr_t>(stub)}) != 0;
  ::ReleaseSRWLockExclusive(&gThunkLock);
  return taken;
}

}  // namespace hook
