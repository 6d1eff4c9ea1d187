#include "center/uUserInputWatch.h"

#include <atomic>
#include <bitset>
#include <mutex>

#include "objectmodel/uMessengerRoutines.h"
#include "support/Handles.h"
#include "support/Roads.h"

namespace {

// A busy center may handle a WM_HOTKEY seconds after the press; a press older than this is no
// proof any more.
constexpr ULONGLONG kPressLifeMs = 30000;
// The click or key press that asked for a macro is this recent when the request comes.
constexpr ULONGLONG kActionLifeMs = 15000;
constexpr size_t kPressCount = 32;
constexpr size_t kActionCount = 16;
constexpr DWORD kThreadWaitMs = 5000;
constexpr UINT kMsgUpdateHooks = WM_APP + 1;

struct TPress {
  UINT Key = 0;
  UINT Modifiers = 0;
  ULONGLONG Tick = 0;
  bool Used = true;
};

struct TClick {
  int Button = 0;  // 0 left, 1 right, 2 middle, 3 extra
  DWORD ProcessId = 0;
  ULONGLONG Tick = 0;
  bool Used = true;
};

struct TAction {
  DWORD ProcessId = 0;
  ULONGLONG Tick = 0;
  bool Used = true;
};

std::mutex gNotesLock;
TPress gPresses[kPressCount];
size_t gNextPress = 0;
TAction gActions[kActionCount];
size_t gNextAction = 0;
constexpr size_t kClickCount = 8;
TClick gClicks[kClickCount];
size_t gNextClick = 0;

// The hook thread's own: which keys are down, so that an auto-repeat is no new press.
std::bitset<256> gDown;
HHOOK gKeyboardHook = nullptr;
HHOOK gMouseHook = nullptr;

std::mutex gControl;
int gKeyboardUsers = 0;
int gMouseUsers = 0;
std::atomic<bool> gWantKeyboard{false};
std::atomic<bool> gWantMouse{false};
std::atomic<bool> gKeyboardHooked{false};
std::atomic<bool> gMouseHooked{false};
bool gKeepThread = false;  // under gControl
TUniqueHandle gThread;
DWORD gThreadId = 0;
// The watch thread told to end: any other WM_QUIT is another program's.
std::atomic<DWORD> gStopThreadId{0};
TUniqueHandle gUpdated;
// Our own requests to the hook thread not yet served: any program can post the thread our
// message, and a post of theirs that set gUpdated would answer our next request before its hooks
// were set (the center then ran without its keyboard watch).
std::atomic<int> gRequests{0};

std::atomic<uint64_t> gEvents{0};
std::atomic<uint64_t> gCounterTicks{0};

UINT ModifiersHeld() {
  UINT modifiers = 0;
  if (::GetAsyncKeyState(VK_CONTROL) < 0) modifiers |= MOD_CONTROL;
  if (::GetAsyncKeyState(VK_MENU) < 0) modifiers |= MOD_ALT;
  if (::GetAsyncKeyState(VK_SHIFT) < 0) modifiers |= MOD_SHIFT;
  if (::GetAsyncKeyState(VK_LWIN) < 0 || ::GetAsyncKeyState(VK_RWIN) < 0) modifiers |= MOD_WIN;
  return modifiers;
}

bool IsModifierKey(UINT key) {
  switch (key) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
    case VK_MENU: case VK_LMENU: case VK_RMENU:
    case VK_LWIN: case VK_RWIN:
      return true;
    default:
      return false;
  }
}

DWORD ProcessOfWindow(HWND window) {
  DWORD processId = 0;
  if (window) ::GetWindowThreadProcessId(window, &processId);
  return processId;
}

void NoteAction(HWND window) {
  const DWORD processId = ProcessOfWindow(window);
  if (!processId) return;
  std::lock_guard guard(gNotesLock);
  gActions[gNextAction] = {processId, ::GetTickCount64(), false};
  gNextAction = (gNextAction + 1) % kActionCount;
}

class TCostScope {
 public:
  TCostScope() { ::QueryPerformanceCounter(&FStart); }
  ~TCostScope() {
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&end);
    gCounterTicks += static_cast<uint64_t>(end.QuadPart - FStart.QuadPart);
    ++gEvents;
  }
  TCostScope(const TCostScope&) = delete;
  TCostScope& operator=(const TCostScope&) = delete;

 private:
  LARGE_INTEGER FStart;
};

LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  if (code == HC_ACTION && lParam) {
    TCostScope cost;
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const UINT key = info->vkCode & 0xFF;
    const bool down = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
    const bool repeat = down && gDown[key];
    gDown[key] = down;
    if (down && !repeat) {
      if (!IsModifierKey(key)) {
        const UINT modifiers = ModifiersHeld();
        std::lock_guard guard(gNotesLock);
        gPresses[gNextPress] = {key, modifiers, ::GetTickCount64(), false};
        gNextPress = (gNextPress + 1) % kPressCount;
      }
      // Keys another program typed (SendInput) name no target of the user's.
      if ((info->flags & LLKHF_INJECTED) == 0) NoteAction(::GetForegroundWindow());
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  // Moves pass at once: only presses are noted.
  if (code == HC_ACTION && lParam && wParam != WM_MOUSEMOVE) {
    TCostScope cost;
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    const bool press = wParam == WM_LBUTTONDOWN || wParam == WM_RBUTTONDOWN || wParam == WM_MBUTTONDOWN ||
                       wParam == WM_XBUTTONDOWN;
    if (press && (info->flags & LLMHF_INJECTED) == 0) {
      const HWND under = ::WindowFromPoint(info->pt);
      const HWND root = under ? ::GetAncestor(under, GA_ROOT) : nullptr;
      NoteAction(root ? root : under);
      const int button = wParam == WM_LBUTTONDOWN ? 0 : wParam == WM_RBUTTONDOWN ? 1 : wParam == WM_MBUTTONDOWN ? 2 : 3;
      std::lock_guard guard(gNotesLock);
      gClicks[gNextClick] = {button, ProcessOfWindow(root ? root : under), ::GetTickCount64(), false};
      gNextClick = (gNextClick + 1) % kClickCount;
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

HMODULE OwnModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&KeyboardProc), &module);
  return module;
}

// On the hook thread: sets or removes each hook as its users want.
void SetHooks() {
  const struct {
    std::atomic<bool>& Want;
    std::atomic<bool>& Hooked;
    HHOOK& Hook;
    int Kind;
    HOOKPROC Proc;
  } hooks[] = {{gWantKeyboard, gKeyboardHooked, gKeyboardHook, WH_KEYBOARD_LL, &KeyboardProc},
               {gWantMouse, gMouseHooked, gMouseHook, WH_MOUSE_LL, &MouseProc}};
  for (const auto& h : hooks) {
    if (h.Want && !h.Hook) {
      h.Hook = ::SetWindowsHookExW(h.Kind, h.Proc, OwnModule(), 0);
    } else if (!h.Want && h.Hook) {
      ::UnhookWindowsHookEx(h.Hook);
      h.Hook = nullptr;
    }
    h.Hooked = h.Hook != nullptr;
  }
}

DWORD WINAPI WatchThread(void*) noexcept {
  try {
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue, before anyone posts
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    gDown.reset();
    gRequests = 0;  // the request that started this thread is served here
    SetHooks();
    ::SetEvent(gUpdated.get());
    for (;;) {
      const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
      if (got == -1) break;
      if (got == 0) message.message = WM_QUIT;
      if (message.hwnd != nullptr) continue;
      // Any program can post to this thread: WM_QUIT ends it only after its own stop (or a real
      // click on the tray icon would be refused from then on), the hooks are set again only for a
      // request the watch counted.
      roads::TFacts facts;
      facts.OwnNote = message.message == WM_QUIT ? gStopThreadId.load() == ::GetCurrentThreadId()
                      : message.message == kMsgUpdateHooks ? gRequests.exchange(0) > 0
                                                           : false;
      const bool admitted =
          roads::Admit(roads::TProgram::Center, roads::TRoadKind::ThreadMessage, message.message, facts).Admitted;
      if (message.message == WM_QUIT) {
        if (admitted) break;
        static TDropLog foreign("ControlCenter", "InputWatch");
        foreign.Dropped("ForeignQuit", "a WM_QUIT that the watch did not post: ignored");
      } else if (message.message == kMsgUpdateHooks && admitted) {
        SetHooks();
        ::SetEvent(gUpdated.get());
      }
    }
  } catch (...) {
  }
  gWantKeyboard = false;
  gWantMouse = false;
  SetHooks();
  return 0;
}

}  // namespace

TUserInputWatch& TUserInputWatch::Instance() {
  static TUserInputWatch watch;
  return watch;
}

bool TUserInputWatch::AcquireKeyboard() {
  std::lock_guard lock(gControl);
  return Acquire(gKeyboardUsers) && gKeyboardHooked;
}

void TUserInputWatch::ReleaseKeyboard() {
  std::lock_guard lock(gControl);
  Release(gKeyboardUsers);
}

bool TUserInputWatch::AcquireMouse() {
  std::lock_guard lock(gControl);
  return Acquire(gMouseUsers) && gMouseHooked;
}

void TUserInputWatch::ReleaseMouse() {
  std::lock_guard lock(gControl);
  Release(gMouseUsers);
}

bool TUserInputWatch::KeyboardWatched() const { return gKeyboardHooked; }

bool TUserInputWatch::MouseWatched() const { return gMouseHooked; }

bool TUserInputWatch::Acquire(int& count) {
  ++count;
  return UpdateHooks();
}

void TUserInputWatch::Release(int& count) {
  if (count > 0) --count;
  if (gKeyboardUsers == 0 && gMouseUsers == 0 && !gKeepThread)
    StopThread();
  else
    UpdateHooks();
}

void TUserInputWatch::KeepThread(bool keep) {
  std::lock_guard lock(gControl);
  gKeepThread = keep;
  if (keep)
    UpdateHooks();
  else if (gKeyboardUsers == 0 && gMouseUsers == 0)
    StopThread();
}

// Under gControl.
bool TUserInputWatch::UpdateHooks() {
  gWantKeyboard = gKeyboardUsers > 0;
  gWantMouse = gMouseUsers > 0;
  if (!gUpdated) gUpdated.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!gUpdated) return false;
  if (gThread && ::WaitForSingleObject(gThread.get(), 0) == WAIT_OBJECT_0) gThread.reset();
  ::ResetEvent(gUpdated.get());
  ++gRequests;
  if (!gThread) {
    gThread.reset(::CreateThread(nullptr, 64 * 1024, &WatchThread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                 &gThreadId));
    if (!gThread) return false;
  } else if (!::PostThreadMessageW(gThreadId, kMsgUpdateHooks, 0, 0)) {
    return false;
  }
  return ::WaitForSingleObject(gUpdated.get(), kThreadWaitMs) == WAIT_OBJECT_0;
}

// Under gControl.
void TUserInputWatch::StopThread() {
  gWantKeyboard = false;
  gWantMouse = false;
  if (!gThread) return;
  gStopThreadId = gThreadId;
  ::PostThreadMessageW(gThreadId, WM_QUIT, 0, 0);
  // A thread that does not end in time is left to the process's end; its hooks are gone with it.
  if (::WaitForSingleObject(gThread.get(), kThreadWaitMs) == WAIT_OBJECT_0) gThread.reset();
}

bool TUserInputWatch::TakeKeyPress(UINT modifiers, UINT key) {
  const ULONGLONG now = ::GetTickCount64();
  std::lock_guard guard(gNotesLock);
  TPress* latest = nullptr;
  for (auto& press : gPresses)
    if (!press.Used && press.Key == key && press.Modifiers == modifiers && now - press.Tick <= kPressLifeMs &&
        (!latest || press.Tick >= latest->Tick))
      latest = &press;
  if (!latest) return false;
  latest->Used = true;
  return true;
}

bool TUserInputWatch::TakeUserAction(DWORD processId) {
  if (!processId) return false;
  const ULONGLONG now = ::GetTickCount64();
  std::lock_guard guard(gNotesLock);
  TAction* latest = nullptr;
  for (auto& action : gActions)
    if (!action.Used && action.ProcessId == processId && now - action.Tick <= kActionLifeMs &&
        (!latest || action.Tick >= latest->Tick))
      latest = &action;
  if (!latest) return false;
  // The request answers the latest press; earlier ones of the process are spent with it.
  for (auto& action : gActions)
    if (action.ProcessId == processId && action.Tick <= latest->Tick) action.Used = true;
  return true;
}

bool TUserInputWatch::SeenShellClick(int button, ULONGLONG withinMs, bool take) {
  // The notification area and the balloons are windows of the shell's process.
  const DWORD shell = ProcessOfWindow(::FindWindowW(L"Shell_TrayWnd", nullptr));
  if (!shell) return false;
  const ULONGLONG now = ::GetTickCount64();
  std::lock_guard guard(gNotesLock);
  TClick* latest = nullptr;
  for (auto& click : gClicks)
    if (!click.Used && (button == kAnyButton || click.Button == button) && click.ProcessId == shell &&
        now - click.Tick <= withinMs && (!latest || click.Tick >= latest->Tick))
      latest = &click;
  if (!latest) return false;
  if (take)
    for (auto& click : gClicks)
      if (click.Tick <= latest->Tick) click.Used = true;
  return true;
}

TUserInputWatch::TCost TUserInputWatch::Cost() const {
  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);
  TCost cost;
  cost.Events = gEvents;
  if (frequency.QuadPart > 0) cost.Microseconds = gCounterTicks * 1000000ull / static_cast<uint64_t>(frequency.QuadPart);
  return cost;
}

bool IsPointerOnNotificationArea() {
  POINT at{};
  if (!::GetCursorPos(&at)) return false;
  const HWND under = ::WindowFromPoint(at);
  const HWND root = under ? ::GetAncestor(under, GA_ROOT) : nullptr;
  const DWORD shell = ProcessOfWindow(::FindWindowW(L"Shell_TrayWnd", nullptr));
  if (!root || !shell || ProcessOfWindow(root) != shell) return false;
  // Not the desktop: in some shells it is a window of the same process.
  wchar_t name[64] = {};
  ::GetClassNameW(root, name, 64);
  for (const wchar_t* area : {L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", L"NotifyIconOverflowWindow",
                              L"TopLevelWindowForOverflowXamlIsland", L"tooltips_class32"})
    if (::lstrcmpiW(name, area) == 0) return true;
  return false;
}

bool KeysHeldNow(UINT modifiers, UINT key) {
  return key != 0 && ::GetAsyncKeyState(static_cast<int>(key)) < 0 &&
         ModifiersHeld() == (modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN));
}

// ---- The notification area's sentinel

namespace {

constexpr wchar_t kSentinelClass[] = L"ZqNotificationAreaSentinel";
// A move is looked at this often at most (each look asks the window system where the pointer is);
// a press is looked at at once.
constexpr ULONGLONG kMoveLookMs = 40;
constexpr UINT_PTR kSentinelTimer = 1;

std::mutex gSentinelControl;
TUniqueHandle gSentinelThread;
DWORD gSentinelThreadId = 0;
std::atomic<DWORD> gSentinelStopId{0};
std::atomic<bool> gSentinelHolds{false};
TUniqueHandle gSentinelStarted;
std::atomic<bool> gSentinelRegistered{false};

// On the sentinel's thread: takes or lets go of the mouse watch as the pointer's place says.
void LookWherePointerIs() {
  const bool on = IsPointerOnNotificationArea();
  if (on == gSentinelHolds.load()) return;
  if (on)
    TUserInputWatch::Instance().AcquireMouse();
  else
    TUserInputWatch::Instance().ReleaseMouse();
  gSentinelHolds = on;
}

LRESULT CALLBACK SentinelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    if (message == WM_INPUT) {
      static ULONGLONG lastLook = 0;
      RAWINPUT raw{};
      UINT size = sizeof(raw);
      const bool read = ::GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &raw, &size,
                                          sizeof(RAWINPUTHEADER)) != static_cast<UINT>(-1) &&
                        raw.header.dwType == RIM_TYPEMOUSE;
      constexpr USHORT kDowns = RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_RIGHT_BUTTON_DOWN | RI_MOUSE_MIDDLE_BUTTON_DOWN;
      const bool press = read && (raw.data.mouse.usButtonFlags & kDowns) != 0;
      const ULONGLONG now = ::GetTickCount64();
      if (press || now - lastLook >= kMoveLookMs) {
        lastLook = now;
        ::KillTimer(window, kSentinelTimer);
        LookWherePointerIs();
      } else {
        // The last of quick moves is looked at all the same, a moment later.
        ::SetTimer(window, kSentinelTimer, static_cast<UINT>(kMoveLookMs), nullptr);
      }
    } else if (message == WM_CLOSE) {
      // Any program can send this window WM_CLOSE: the window lives as long as its thread.
      return 0;
    } else if (message == WM_TIMER && wParam == kSentinelTimer) {
      // Only a look at the pointer, whoever posts it.
      ::KillTimer(window, kSentinelTimer);
      LookWherePointerIs();
      return 0;
    }
  } catch (...) {
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI SentinelThread(void*) noexcept {
  HWND window = nullptr;
  try {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &SentinelProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kSentinelClass;
    ::RegisterClassW(&windowClass);
    window = ::CreateWindowExW(0, kSentinelClass, nullptr, WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    RAWINPUTDEVICE mouse{0x01, 0x02, RIDEV_INPUTSINK, window};
    gSentinelRegistered = window && ::RegisterRawInputDevices(&mouse, 1, sizeof(mouse));
    ::SetEvent(gSentinelStarted.get());
    if (gSentinelRegistered) {
      LookWherePointerIs();
      MSG message;
      for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
          // Ends only on its own stop: another's WM_QUIT would leave the tray's clicks unproven.
          static TDropLog foreign("ControlCenter", "NotificationAreaWatch");
          if (CenterLoopQuitIsOurs(gSentinelStopId.load() == ::GetCurrentThreadId(), foreign)) break;
          continue;
        }
        ::DispatchMessageW(&message);
      }
      RAWINPUTDEVICE remove{0x01, 0x02, RIDEV_REMOVE, nullptr};
      ::RegisterRawInputDevices(&remove, 1, sizeof(remove));
    }
  } catch (...) {
  }
  if (gSentinelHolds.exchange(false)) TUserInputWatch::Instance().ReleaseMouse();
  if (window) ::DestroyWindow(window);
  ::SetEvent(gSentinelStarted.get());
  return 0;
}

}  // namespace

TNotificationAreaWatch& TNotificationAreaWatch::Instance() {
  static TNotificationAreaWatch watch;
  return watch;
}

bool TNotificationAreaWatch::Start() {
  std::lock_guard lock(gSentinelControl);
  if (gSentinelThread && ::WaitForSingleObject(gSentinelThread.get(), 0) == WAIT_OBJECT_0) gSentinelThread.reset();
  if (gSentinelThread) return gSentinelRegistered;
  if (!gSentinelStarted) gSentinelStarted.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!gSentinelStarted) return false;
  ::ResetEvent(gSentinelStarted.get());
  gSentinelRegistered = false;
  TUserInputWatch::Instance().KeepThread(true);
  gSentinelThread.reset(::CreateThread(nullptr, 64 * 1024, &SentinelThread, nullptr,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, &gSentinelThreadId));
  if (!gSentinelThread) return false;
  ::WaitForSingleObject(gSentinelStarted.get(), kThreadWaitMs);
  return gSentinelRegistered;
}

void TNotificationAreaWatch::Stop() {
  std::lock_guard lock(gSentinelControl);
  if (!gSentinelThread) return;
  gSentinelStopId = gSentinelThreadId;
  ::PostThreadMessageW(gSentinelThreadId, WM_QUIT, 0, 0);
  // A thread that does not end in time is left to the process's end.
  if (::WaitForSingleObject(gSentinelThread.get(), kThreadWaitMs) == WAIT_OBJECT_0) gSentinelThread.reset();
  TUserInputWatch::Instance().KeepThread(false);
}

bool TNotificationAreaWatch::Running() const {
  std::lock_guard lock(gSentinelControl);
  return gSentinelThread && ::WaitForSingleObject(gSentinelThread.get(), 0) == WAIT_TIMEOUT;
}

bool TNotificationAreaWatch::Holding() const { return gSentinelHolds; }
