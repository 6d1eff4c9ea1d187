#include "hook/support/MessengerClient.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "hook/core/CenterEndpoint.h"
#include "hook/core/LocalStorage.h"
#include "hook/support/HostProcess.h"
#include "hook/support/MessengerPolicy.h"
#include "hook/support/NeverFreed.h"
#include "support/ProcAddress.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"

namespace hook {

namespace {

SRWLOCK gClientLock = SRWLOCK_INIT;
// Never freed: see NeverFreed.h.
TNeverFreed<std::shared_ptr<TMessengerClient>> gClientStorage;
std::shared_ptr<TMessengerClient>& gClient = *gClientStorage;
volatile LONG gClientThreadId = 0;
volatile LONG gServerThreadId = 0;
// Clients whose thread waits to be released: every retrieved message asks, so without one the
// client itself is not looked at.
std::atomic<int> gSuspendedClients{0};

class TExclusive {
 public:
  explicit TExclusive(SRWLOCK& lock) : FLock(lock) { ::AcquireSRWLockExclusive(&FLock); }
  ~TExclusive() { ::ReleaseSRWLockExclusive(&FLock); }
  TExclusive(const TExclusive&) = delete;
  TExclusive& operator=(const TExclusive&) = delete;

 private:
  SRWLOCK& FLock;
};

class TShared {
 public:
  explicit TShared(SRWLOCK& lock) : FLock(lock) { ::AcquireSRWLockShared(&FLock); }
  ~TShared() { ::ReleaseSRWLockShared(&FLock); }
  TShared(const TShared&) = delete;
  TShared& operator=(const TShared&) = delete;

 private:
  SRWLOCK& FLock;
};

class TCriticalGuard {
 public:
  explicit TCriticalGuard(CRITICAL_SECTION& section) : FSection(section) { ::EnterCriticalSection(&FSection); }
  ~TCriticalGuard() { ::LeaveCriticalSection(&FSection); }
  TCriticalGuard(const TCriticalGuard&) = delete;
  TCriticalGuard& operator=(const TCriticalGuard&) = delete;

 private:
  CRITICAL_SECTION& FSection;
};

UINT HandshakeMessage() {
  return RegisterSharedMessages().Handshake;
}

static_assert(std::size(kCenterHandlerWindowClasses) == kServerInstanceCount);

bool ValidInstance(int instance) {
  return instance >= 0 && instance < kServerInstanceCount;
}

// Compared in full whatever differs, so that the time taken tells nothing about the token.
bool SameToken(std::string_view a, std::string_view b) {
  if (a.empty() || a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// The process a handle refers to (0 when it is no process handle of ours).
DWORD ProcessIdOfHandle(HANDLE handle) {
  using Fn = DWORD(WINAPI*)(HANDLE);
  static const Fn fn = GetProcAddressAs<Fn>(::GetModuleHandleW(L"kernel32.dll"), "GetProcessId");
  return fn && handle ? fn(handle) : 0;
}

// Every hooked process carries these two threads: small stacks keep the library light there.
constexpr SIZE_T kClientStackReserve = 256 * 1024;
constexpr SIZE_T kWatchdogStackReserve = 64 * 1024;

struct TWatchdogStart {
  std::weak_ptr<TMessengerClient> Client;
  HANDLE Wake;
};

}  // namespace

// ---- process-wide

std::string MessengerWatchdogWakeName(uint32_t processId) {
  char digits[9];
  std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(processId));
  return std::string("Local\\") + kProductGuid + "_MessengerWatchdogWake_" + digits;
}

std::shared_ptr<TMessengerClient> GetProcessMessengerClient() {
  TShared guard(gClientLock);
  return gClient;
}

void ClearProcessMessengerClient() {
  std::shared_ptr<TMessengerClient> old;
  {
    TExclusive guard(gClientLock);
    old = std::exchange(gClient, nullptr);
    ::InterlockedExchange(&gClientThreadId, 0);
    ::InterlockedExchange(&gServerThreadId, 0);
  }
}

bool AnyMessengerClientSuspended() noexcept {
  return gSuspendedClients.load(std::memory_order_acquire) > 0;
}

bool IsMessengerThreadId(DWORD threadId) {
  if (threadId == 0) return false;
  return static_cast<DWORD>(gClientThreadId) == threadId || static_cast<DWORD>(gServerThreadId) == threadId;
}

HWND FindMessengerServerWindow(TServerInstance instance) {
  // A server in this very process (the center's own library, a program that serves the protocol
  // itself): no other program can make a window of this process.
  const char* className = MessengerServerWindowClass(instance);
  if (!*className) return nullptr;
  constexpr int kMostCandidates = 16;
  HWND window = nullptr;
  for (int i = 0; i < kMostCandidates && (window = ::FindWindowExA(HWND_MESSAGE, window, className, nullptr)); ++i) {
    DWORD processId = 0;
    if (::GetWindowThreadProcessId(window, &processId) && processId == ::GetCurrentProcessId()) return window;
  }
  // Otherwise only the server the center wrote into its service mapping (see CenterEndpoint.h);
  // the mapping names the main instance's center only.
  return instance == siMain ? CenterEndpoint().Server : nullptr;
}

// ---- creation and thread

TMessengerClient::TMessengerClient(TCreateTag) : FNextMessageID(::GetTickCount()) {
  ::InitializeCriticalSection(&FThreadHandleLock);
  FRunningInConsole = GetConsoleWindowDyn() != nullptr;
  // Named per process so that the process itself (its tests) can wake the watchdog; an early wake
  // only resumes the thread sooner, which the first hook call would do anyway.
  FWatchdogWake = ::CreateEventA(nullptr, TRUE, FALSE, MessengerWatchdogWakeName(::GetCurrentProcessId()).c_str());
}

TMessengerClient::~TMessengerClient() {
  if (FThreadHandle) ::CloseHandle(FThreadHandle);
  if (FWatchdogWake) ::CloseHandle(FWatchdogWake);
  ::DeleteCriticalSection(&FThreadHandleLock);
}

std::shared_ptr<TMessengerClient> TMessengerClient::Create() {
  auto client = std::make_shared<TMessengerClient>(TCreateTag{});
  {
    TExclusive guard(gClientLock);
    gClient = client;
  }
  client->FindServerWindow(siMain);
  if (client->IsServerWindowValid(siMain)) client->SetActive(true);
  client->StartClientThread();
  return client;
}

void TMessengerClient::StartClientThread() {
  // The thread keeps the library loaded for its lifetime; its last act drops this reference.
  HMODULE pinned = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&IsMessengerThreadId),
                       &pinned);
  bool startWatchdog = false;
  {
    TCriticalGuard guard(FThreadHandleLock);
    auto holder = std::make_unique<std::shared_ptr<TMessengerClient>>(shared_from_this());
    DWORD id = 0;
    HANDLE thread = ::CreateThread(nullptr, kClientStackReserve, &MessengerThreadEntry, holder.get(),
                                   CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
    if (!thread) {
      ::InterlockedExchange(&FState, msFinished);
      if (pinned) ::FreeLibrary(pinned);
      return;
    }
    (void)holder.release();  // the thread owns it now
    FClientThreadId = id;
    ::InterlockedExchange(&gClientThreadId, static_cast<LONG>(id));
    if (FThreadHandle) ::CloseHandle(FThreadHandle);
    FThreadHandle = thread;
    if (::InterlockedCompareExchange(&FState, msSuspended, msCreated) == msCreated)
      gSuspendedClients.fetch_add(1, std::memory_order_release);
    ::ResetEvent(FWatchdogWake);
    startWatchdog = GetState() == msSuspended;
  }
  if (FRunningInConsole) {
    ResumeClientThread();
  } else if (startWatchdog) {
    HANDLE wake = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), FWatchdogWake, ::GetCurrentProcess(), &wake, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    auto start = std::make_unique<TWatchdogStart>(TWatchdogStart{weak_from_this(), wake});
    if (StartPinnedThread(nullptr, &WatchdogThreadProc, start.get(), nullptr, kWatchdogStackReserve)) {
      (void)start.release();
    } else if (wake) {
      ::CloseHandle(wake);
    }
  }
}

DWORD TMessengerClient::WatchdogThreadProc(void* param) {
  std::unique_ptr<TWatchdogStart> start(static_cast<TWatchdogStart*>(param));
  for (;;) {
    // Woken early once the thread runs, so the watchdog does not hold the library for long.
    if (start->Wake) ::WaitForSingleObject(start->Wake, kWatchdogPeriodMs);
    else ::Sleep(kWatchdogPeriodMs);
    const auto client = start->Client.lock();
    if (!client) break;
    client->ResumeClientThread();
    const int state = client->GetState();
    if (state != msSuspended && state != msRestartRequested) break;
    // A wake from outside that resumed nothing must not turn the wait into a spin.
    if (start->Wake) ::ResetEvent(start->Wake);
  }
  if (start->Wake) ::CloseHandle(start->Wake);
  return 0;
}

DWORD WINAPI TMessengerClient::MessengerThreadEntry(void* param) noexcept {
  {
    std::unique_ptr<std::shared_ptr<TMessengerClient>> holder(static_cast<std::shared_ptr<TMessengerClient>*>(param));
    bool release = true;
    try {
      release = (*holder)->ClientThreadProc();
    } catch (...) {
      // The host process goes on; the client is finished.
      (*holder)->SetState(msFinished);
    }
    // Our code still runs somewhere: this thread's hold on the library stays for good.
    if (!release) {
      holder.reset();
      ::ExitThread(0);
    }
  }
  ::FreeLibraryAndExitThread(ThisModule(), 0);
}

void TMessengerClient::ResumeClientThread() {
  {
    TCriticalGuard guard(FThreadHandleLock);
    const int state = GetState();
    if ((state != msSuspended && state != msRestartRequested) || !FThreadHandle) return;
    if (::InterlockedExchange(&FState, msResuming) == msSuspended)
      gSuspendedClients.fetch_sub(1, std::memory_order_release);
    for (;;) {
      const DWORD previous = ::ResumeThread(FThreadHandle);
      if (previous == static_cast<DWORD>(-1) || previous <= 1) break;
    }
  }
  ::SetEvent(FWatchdogWake);
}

void TMessengerClient::CloseThreadHandle() {
  TCriticalGuard guard(FThreadHandleLock);
  if (FThreadHandle) ::CloseHandle(FThreadHandle);
  FThreadHandle = nullptr;
}

bool TMessengerClient::ClientThreadProc() {
  SetState(msStarting);
  CloseThreadHandle();
  // A thread restarted for a center that came back asks it as often as the first one asked.
  FRegisterRetries = 0;
  EnterPerMonitorV2DpiContext(nullptr);
  CreateClientWindow();
  if (!IsServerWindowValid(siMain)) FindServerWindow(siMain);
  if (IsServerWindowValid(siMain) && !IsRegistered(siMain)) RegisterWithServer(siMain);

  HANDLE server = FServerProcessId ? ::OpenProcess(SYNCHRONIZE, FALSE, FServerProcessId) : nullptr;
  if (!server) server = GetServerProcessHandle();
  FlushPendingMessages();
  SetState(msConnected);

  MSG msg;
  if (server) {
    const DWORD mask = MessengerWaitMask(GetOSVersionFlags().AtLeast8);
    while (GetState() == msConnected) {
      const DWORD result = ::MsgWaitForMultipleObjects(1, &server, FALSE, INFINITE, mask);
      if (result != WAIT_OBJECT_0 + 1) {
        // The server process ended (or the wait failed): as if it had said goodbye.
        SendHandshakeCloseToSelf();
        SetState(msLoopEnded);
        break;
      }
      do {
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) break;
        if (msg.message == WM_QUIT) {
          SetState(msLoopEnded);
          break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      } while (::WaitForSingleObject(server, 0) == WAIT_TIMEOUT);
    }
    ::CloseHandle(server);
  } else {
    if (FWnd) ::SetTimer(FWnd, kServerCheckTimer, kServerCheckPeriodMs, nullptr);
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    SetState(msLoopEnded);
  }

  DestroyClientWindow();
  FailPendingMessages();
  SetState(msFinished);

  // The library stays loaded while any hook procedure still runs; a restart wakes us early. Not
  // for ever: a thread that never pumps again never ends its hooks.
  const UINT handshake = HandshakeMessage();
  const ULONGLONG deadline = ::GetTickCount64() + kInFlightWaitLimitMs;
  while (GetActiveCallCount() > 0) {
    if (handshake && ::PeekMessageW(&msg, reinterpret_cast<HWND>(-1), handshake, handshake, PM_REMOVE) &&
        msg.wParam == hcWakeClient)
      break;
    if (::GetTickCount64() >= deadline) {
      char line[128];
      std::snprintf(line, sizeof(line),
                    "zqlemb: %ld calls of the library still running after %lu ms; it stays loaded\n",
                    static_cast<long>(GetActiveCallCount()), static_cast<unsigned long>(kInFlightWaitLimitMs));
      ::OutputDebugStringA(line);
      return false;
    }
    ::Sleep(100);
  }
  return true;
}

void TMessengerClient::CreateClientWindow() {
  HWND window = CreateUtilityWindow(HWND_MESSAGE, kHookMessengerClientWindowClass, WS_POPUP,
                                    MakeWindowMethod<&TMessengerClient::WndProc>(this), WS_EX_TOOLWINDOW);
  if (!window) return;
  ::SetWindowTextA(window, GetHostExePath().c_str());
  ::SendMessageW(window, WM_NULL, 0, 0);
  SetWindow(window);
}

void TMessengerClient::DestroyClientWindow() {
  HWND window = FWnd;
  if (!window) return;
  SetWindow(nullptr);
  ::SendMessageW(window, WM_NULL, 0, 0);
  DestroyUtilityWindow(window);
}

// ---- state

int TMessengerClient::GetState() const {
  return static_cast<int>(::InterlockedCompareExchange(const_cast<volatile LONG*>(&FState), 0, 0));
}

void TMessengerClient::SetState(int state) {
  ::InterlockedExchange(&FState, state);
}

bool TMessengerClient::NeedRestart() {
  if (GetState() != msFinished) return false;
  HWND server = FindMessengerServerWindow(siMain);
  if (!server) return false;
  DWORD processId = 0;
  ::GetWindowThreadProcessId(server, &processId);
  return processId != 0 && processId != FServerProcessId;
}

void TMessengerClient::Restart() {
  {
    TCriticalGuard guard(FThreadHandleLock);
    if (GetState() != msFinished || FThreadHandle) return;
    SetState(msRestartRequested);
  }
  if (FClientThreadId)
    ::PostThreadMessageW(FClientThreadId, HandshakeMessage(), MAKEWPARAM(hcWakeClient, 0), 0);
  FindServerWindow(siMain);
  StartClientThread();
  ResumeClientThread();
}

void TMessengerClient::SetActive(bool active) {
  ::InterlockedExchange(&FActive, active ? 1 : 0);
}

void TMessengerClient::SetWindow(HWND window) {
  // Deliberately not opened to lower-integrity senders: the center runs at the integrity of
  // the processes it can hook.
  if (FWnd != window) {
    // A token belongs to one client window.
    FToken.clear();
    FUnconfirmedToken.clear();
    FTokenWaitStarted = 0;
    FHoldingForToken = false;  // its timer went with the old window
  }
  FWnd = window;
}

void TMessengerClient::SetServerWindow(TServerInstance instance, HWND window) {
  if (!ValidInstance(instance)) return;
  // Another server hands out its own token at the next registration.
  if (instance == siMain && FServerWnd[instance] != window) {
    FToken.clear();
    FTokenWaitStarted = 0;
  }
  FServerWnd[instance] = window;
}

void TMessengerClient::FindServerWindow(TServerInstance instance) {
  if (!ValidInstance(instance)) return;
  const HWND window = FindMessengerServerWindow(instance);
  SetServerWindow(instance, window);
  if (instance == siMain) {
    DWORD processId = 0;
    FServerThreadId = window ? ::GetWindowThreadProcessId(window, &processId) : 0;
    FServerProcessId = processId;
    ::InterlockedExchange(&gServerThreadId, static_cast<LONG>(FServerThreadId));
  }
}

bool TMessengerClient::IsServerWindowValid(TServerInstance instance) const {
  const HWND window = GetServerWindow(instance);
  return window && ::IsWindow(window);
}

HWND TMessengerClient::GetServerWindow(TServerInstance instance) const {
  return ValidInstance(instance) ? FServerWnd[instance] : nullptr;
}

bool TMessengerClient::IsRegistered(TServerInstance instance) const {
  return ValidInstance(instance) && FClientRegistered[instance];
}

bool TMessengerClient::AcceptsServerMessages() const {
  return IsRegistered(siMain) && IsServerWindowValid(siMain);
}

void TMessengerClient::RegisterWithServer(TServerInstance instance) {
  const HWND server = GetServerWindow(instance);
  if (!server || !FWnd) return;
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutW(server, HandshakeMessage(), MAKEWPARAM(hcRegister, instance),
                             reinterpret_cast<LPARAM>(FWnd), SMTO_BLOCK, kHandshakeTimeoutMs, &answer)) {
    // Not answered in time: the server may still take the request later and count us as its
    // client, while we would drop everything it sends. Asked again until it answers.
    if (instance == siMain && ::IsWindow(server) && FRegisterRetries < kRegisterRetryLimit)
      ::SetTimer(FWnd, kRegisterRetryTimer, kRegisterRetryPeriodMs, nullptr);
    return;
  }
  if (instance == siMain) ::KillTimer(FWnd, kRegisterRetryTimer);
  if (answer != static_cast<DWORD_PTR>(kRegisterAccepted)) return;
  if (instance == siMain) AwaitToken();
  MarkRegistered(instance);
}

void TMessengerClient::AwaitToken() {
  // The server sends the token right after its answer, from another thread: what this client
  // asks of the center next must carry it. Only messages sent to us are handled meanwhile.
  const ULONGLONG started = ::GetTickCount64();
  while (FToken.empty()) {
    const ULONGLONG waited = ::GetTickCount64() - started;
    if (waited >= kHandshakeTimeoutMs) return;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(kHandshakeTimeoutMs - waited), QS_SENDMESSAGE);
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

void TMessengerClient::MarkRegistered(TServerInstance instance) {
  if (!ValidInstance(instance)) return;
  FClientRegistered[instance] = true;
  if (instance == siMain) SetActive(true);
  TShared guard(FDispatcherLock);
  if (FServerMessageDispatcher) FServerMessageDispatcher->OnClientRegistered(FWnd, instance);
}

void TMessengerClient::MarkUnregistered(TServerInstance instance) {
  if (!ValidInstance(instance)) return;
  FClientRegistered[instance] = false;
  if (instance == siMain) SetActive(false);
  TShared guard(FDispatcherLock);
  if (FServerMessageDispatcher) FServerMessageDispatcher->OnClientUnregistered(instance);
}

void TMessengerClient::NotifyUnloading() {
  TShared guard(FDispatcherLock);
  if (FServerMessageDispatcher) FServerMessageDispatcher->OnUnloading();
}

void TMessengerClient::RegisterServerMessageDispatcher(IServerMessageDispatcher* dispatcher) {
  TExclusive guard(FDispatcherLock);
  FServerMessageDispatcher = dispatcher;
}

void TMessengerClient::UnregisterServerMessageDispatcher() {
  TExclusive guard(FDispatcherLock);
  FServerMessageDispatcher = nullptr;
}

void TMessengerClient::TakeUnconfirmedToken() {
  const std::string token = std::exchange(FUnconfirmedToken, {});
  if (!token.empty() && token != FToken && IsServerWindowValid(siMain) && IsTokenFromServer(token)) FToken = token;
}

bool TMessengerClient::IsTokenFromServer(const std::string& token) {
  const HWND server = GetServerWindow(siMain);
  if (!server || !FWnd) return false;
  COPYDATASTRUCT data{kTokenCheckPacketCode, static_cast<DWORD>(token.size()), const_cast<char*>(token.data())};
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutW(server, WM_COPYDATA, reinterpret_cast<WPARAM>(FWnd), reinterpret_cast<LPARAM>(&data),
                               SMTO_BLOCK, kHandshakeTimeoutMs, &answer) &&
         answer == 1;
}

HANDLE TMessengerClient::GetServerProcessHandle() {
  const HWND server = GetServerWindow(siMain);
  if (!server) return nullptr;
  DWORD_PTR answer = 0;
  // Asked by this window with its token: the server gives the handle to its registered client only.
  if (FToken.empty() || !FWnd) return nullptr;
  COPYDATASTRUCT data{kServerProcessPacketCode, static_cast<DWORD>(FToken.size()), FToken.data()};
  if (!::SendMessageTimeoutW(server, WM_COPYDATA, reinterpret_cast<WPARAM>(FWnd), reinterpret_cast<LPARAM>(&data),
                             SMTO_BLOCK, kHandshakeTimeoutMs, &answer))
    return nullptr;
  // The answer is a handle value made by another process: used (and later closed) only when it
  // really is a handle of the server's process in ours.
  const auto handle = reinterpret_cast<HANDLE>(answer);
  if (!handle || FServerProcessId == 0 || ProcessIdOfHandle(handle) != FServerProcessId) return nullptr;
  return handle;
}

void TMessengerClient::SetWindowProcess(HWND window) {
  const uint32_t atom = AddSharedAtoms().MessengerProcessId;
  if (window && atom)
    ::SetPropA(window, MAKEINTATOM(atom), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(::GetCurrentProcessId())));
}

// ---- requests

bool TMessengerClient::SendMessage(const std::string& receiver, int32_t commandCode, const std::string& commandData,
                                   uintptr_t dataId, std::shared_ptr<IMessageSender> sender,
                                   TServerInstance instance) {
  if (!IsActive() || !ValidInstance(instance)) return false;
  auto entry = std::make_shared<TMessageData>();
  entry->FCommandCode = commandCode;
  entry->FReceiver = receiver;
  entry->FDataID = dataId;
  entry->FSender = std::move(sender);
  entry->FCommandBuffer = PackRequestBody(receiver, commandCode, commandData, ::GetCurrentProcessId());
  entry->FServerInstance = instance;
  QueueRequest(std::move(entry));
  return true;
}

void TMessengerClient::QueueRequest(std::shared_ptr<TMessageData> entry) {
  const int32_t code = entry->FMessageCode;
  uint32_t id = 0;
  const HWND window = FWnd;
  {
    TExclusive guard(FPendingLock);
    id = FNextMessageID++;
    entry->FMessageID = id;
    entry->FQueued = window != nullptr;
    FPendingMessages[id] = std::move(entry);
  }
  if (window) ::PostMessageW(window, kSendOrderMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(code));
}

void TMessengerClient::FlushPendingMessages() {
  std::vector<std::pair<uint32_t, int32_t>> orders;
  {
    TExclusive guard(FPendingLock);
    for (auto& [id, entry] : FPendingMessages) {
      if (entry->FQueued) continue;
      entry->FQueued = true;
      orders.emplace_back(id, entry->FMessageCode);
    }
  }
  // In the order they were asked.
  std::sort(orders.begin(), orders.end());
  for (const auto& [id, code] : orders)
    ::PostMessageW(FWnd, kSendOrderMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(code));
}

void TMessengerClient::FailPendingMessages() {
  std::vector<std::shared_ptr<TMessageData>> failed;
  {
    TExclusive guard(FPendingLock);
    for (auto& [id, entry] : FPendingMessages)
      if (entry->FSender) failed.push_back(entry);
    FPendingMessages.clear();
  }
  // Called outside the lock: a sender may queue again.
  for (const auto& entry : failed) {
    const auto sender = std::exchange(entry->FSender, nullptr);
    try {
      sender->OnSendMessageFailed(entry->FCommandCode, entry->FDataID);
    } catch (...) {
      // A sender's failure must not stop the client.
    }
  }
}

size_t TMessengerClient::PendingCount() {
  TShared guard(FPendingLock);
  return FPendingMessages.size();
}

bool TMessengerClient::FindPendingMessage(uint32_t id, std::shared_ptr<TMessageData>& entry) {
  TShared guard(FPendingLock);
  const auto it = FPendingMessages.find(id);
  if (it == FPendingMessages.end()) return false;
  entry = it->second;
  return true;
}

void TMessengerClient::DeletePendingMessage(uint32_t id) {
  std::shared_ptr<TMessageData> removed;
  TExclusive guard(FPendingLock);
  const auto it = FPendingMessages.find(id);
  if (it == FPendingMessages.end()) return;
  removed = std::move(it->second);
  FPendingMessages.erase(it);
}

bool TMessengerClient::TokenWaitOver() const {
  return !FToken.empty() || !IsServerWindowValid(siMain) ||
         (FTokenWaitStarted != 0 && ::GetTickCount64() - FTokenWaitStarted >= kTokenWaitLimitMs);
}

bool TMessengerClient::HoldsForToken(const TMessageData& entry) {
  if (entry.FServerInstance != siMain || entry.FMessageCode != static_cast<int32_t>(kRequestPacketCode)) return false;
  // Behind the requests already held, in their order.
  if (FHoldingForToken) return true;
  if (!FWnd || TokenWaitOver()) return false;
  if (FTokenWaitStarted == 0) FTokenWaitStarted = ::GetTickCount64();
  FHoldingForToken = ::SetTimer(FWnd, kTokenWaitTimer, kTokenWaitPollMs, nullptr) != 0;
  return FHoldingForToken;
}

void TMessengerClient::SendOrder(uint32_t messageId, LPARAM) {
  std::shared_ptr<TMessageData> entry;
  if (!FindPendingMessage(messageId, entry)) return;
  if (entry->FCommandBuffer.empty() && entry->FSender) return;  // already sent, awaiting its reply
  if (HoldsForToken(*entry)) {
    TExclusive guard(FPendingLock);
    entry->FQueued = false;  // ordered again once the token is here
    return;
  }

  bool delivered = false;
  const ULONGLONG started = ::GetTickCount64();
  const bool serverKnown = IsServerWindowValid(entry->FServerInstance);
  if (serverKnown) {
    const HWND server = GetServerWindow(entry->FServerInstance);
    // The token makes it a request of the center's registered client.
    const std::string packet =
        entry->FServerInstance == siMain && !FToken.empty()
            ? PackRequest(static_cast<int32_t>(messageId), entry->FCommandBuffer, FToken)
            : PackRequest(static_cast<int32_t>(messageId), entry->FCommandBuffer);
    entry->FCommandBuffer.clear();
    // The code is the entry's own, not the order's: the order is a message anyone can post.
    COPYDATASTRUCT data{static_cast<ULONG_PTR>(entry->FMessageCode), static_cast<DWORD>(packet.size()),
                        const_cast<char*>(packet.data())};
    const WPARAM replyWindow = entry->FSender ? reinterpret_cast<WPARAM>(FWnd) : 0;
    const UINT handshake = HandshakeMessage();
    for (;;) {
      DWORD_PTR answer = 0;
      if (::SendMessageTimeoutW(server, WM_COPYDATA, replyWindow, reinterpret_cast<LPARAM>(&data), SMTO_BLOCK,
                                kDeliveryAttemptMs, &answer)) {
        delivered = true;
        break;
      }
      // A hung server costs one request at most the budget; an unload order that arrived
      // meanwhile is served next instead of after the remaining attempts.
      if (!MayRetryDelivery(static_cast<uint32_t>(::GetTickCount64() - started))) break;
      MSG pending;
      if (handshake && ::PeekMessageW(&pending, FWnd, handshake, handshake, PM_NOREMOVE)) break;
      ::Sleep(kDeliveryPauseMs);
      if (!::IsWindow(server)) break;
    }
  }

  if (!delivered) LogUndelivered(*entry, serverKnown ? "no answer" : "no server window", ::GetTickCount64() - started);
  if (!delivered && entry->FSender) {
    const auto sender = std::exchange(entry->FSender, nullptr);
    try {
      sender->OnSendMessageFailed(entry->FCommandCode, entry->FDataID);
    } catch (...) {
      // A sender's failure must not stop the client.
    }
  }
  if (!entry->FSender) DeletePendingMessage(messageId);
}

void TMessengerClient::LogUndelivered(const TMessageData& entry, const char* why, ULONGLONG elapsedMs) {
  // A lost log line is not logged again: that could go round for ever with a server that is gone.
  if (!IsEventLogEnabled() || entry.FServerInstance != siMain ||
      entry.FMessageCode != static_cast<int32_t>(kRequestPacketCode) ||
      (entry.FReceiver == kEventLogReceiver && entry.FCommandCode == kEventLogCode))
    return;
  SendMessage(kEventLogReceiver, kEventLogCode,
              FormatEventLogLine(::GetCurrentProcessId(), ::GetCurrentThreadId(),
                                 "TMessengerClient;NotDelivered;" + entry.FReceiver + ";" +
                                     std::to_string(entry.FCommandCode) + ";" + why + ";" +
                                     std::to_string(elapsedMs) + "ms"),
              0, nullptr, siMain);
}

// ---- incoming

void TMessengerClient::OnMessageProcessed(int32_t commandCode, uintptr_t, const std::string& result) {
  if (commandCode != static_cast<int32_t>(kServerPacketCode)) return;
  TMessengerServerMessage message;
  std::string proof;
  if (!ReadServerMessage(result, message, &proof)) return;
  // Windows does not tell a window who sent it a packet, and any program of the desktop can send
  // one to this window (its class is known): a message of the center carries the token the
  // center handed to this window at registration, which no other program learns. Without it the
  // message would run a rule's actions, program starts included, at anybody's word.
  if (!SameToken(proof, FToken)) return;
  // The library raises these itself; from the wire they would stop or unload its plugins.
  if (IsSelfRaisedCommand(message.CommandCode)) return;
  TShared guard(FDispatcherLock);
  if (!FServerMessageDispatcher) return;
  const auto receiverWnd =
      reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(message.TargetWindow)));
  FServerMessageDispatcher->OnMessageFromServer(receiverWnd, message.ReceiverPath, message.CommandCode,
                                                message.CommandData);
}

void TMessengerClient::OnSendMessageFailed(int32_t, uintptr_t dataId) {
  if (!IsActive()) return;
  const auto instance = static_cast<TServerInstance>(dataId);
  if (!ValidInstance(instance)) return;
  if (IsRegistered(instance)) MarkUnregistered(instance);
  if (instance == siMain && FWnd) {
    // Our own close: taken without asking the server (which may be the one that failed).
    ::InterlockedExchange(&FSelfClosePending, 1);
    ::PostMessageW(FWnd, HandshakeMessage(), MAKEWPARAM(hcServerClosing, siMain), 0);
  }
}

bool TMessengerClient::IsHandshakeConfirmed(int code) {
  // A handshake is a posted message that any program can make with the registered message's
  // name; obeyed, a forged "unregistered" or "server closing" would switch this program's
  // buttons and actions off. So the main server window is asked, with this window's token, what
  // it says of us now. Not asked when its window is gone: then the center has gone too.
  const HWND server = GetServerWindow(siMain);
  if (!server || !::IsWindow(server)) return true;
  if (!FWnd) return false;
  COPYDATASTRUCT data{kServerStatePacketCode, static_cast<DWORD>(FToken.size()), FToken.data()};
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutW(server, WM_COPYDATA, reinterpret_cast<WPARAM>(FWnd), reinterpret_cast<LPARAM>(&data),
                             SMTO_BLOCK, kHandshakeTimeoutMs, &answer))
    // No answer: a window that went meanwhile is a center that went. A hung one is left to the
    // wait on the center's process, which notices its end.
    return !::IsWindow(server);
  if (code == hcUnregistered) return (answer & kServerStateRegistered) == 0;
  return (answer & kServerStateClosing) != 0;
}

LRESULT TMessengerClient::ReceiveCopyData(const COPYDATASTRUCT* data) {
  // The block comes from another process: its size and address are checked before it is read.
  if (!data || data->cbData > kMaxMessengerPacketSize || (data->cbData > 0 && !data->lpData)) {
    ::ReplyMessage(1);
    return 1;
  }
  const std::string block(static_cast<const char*>(data->lpData), data->cbData);
  const ULONG_PTR code = data->dwData;
  ::ReplyMessage(1);  // the sender is released before any work

  if (code == kRequestPacketCode) {
    int32_t id = 0;
    std::string text;
    if (!ReadReply(block, id, text)) return 1;
    std::shared_ptr<TMessageData> entry;
    if (!FindPendingMessage(static_cast<uint32_t>(id), entry)) return 1;
    if (const auto sender = entry->FSender) {
      try {
        sender->OnMessageProcessed(entry->FCommandCode, entry->FDataID, text);
      } catch (...) {
        // A sender's failure must not stop the client.
      }
    }
    DeletePendingMessage(static_cast<uint32_t>(id));
    return 1;
  }
  if (code == kClientTokenPacketCode) {
    // Any process may send one (Win32 does not say who sent it): taken only once the server
    // window confirms that it handed this very token to this window. The server resends the same
    // token at every registration.
    if (block.size() == kClientTokenSize && block != FToken && IsServerWindowValid(siMain) &&
        IsTokenFromServer(block)) {
      FToken = block;
    } else if (block.size() == kClientTokenSize && !IsServerWindowValid(siMain)) {
      // A center that has just started registers the clients it finds and sends each its token
      // before its announcement (posted, so read after this) tells them its window: the token
      // waits for that window to confirm it. Refused, it would never come again, and every
      // message of that center would be dropped as not carrying it.
      FUnconfirmedToken = block;
    }
    return 1;
  }
  // A server message: taken only while this client is registered with a live server.
  if (!AcceptsServerMessages()) return 1;
  try {
    OnMessageProcessed(static_cast<int32_t>(code), ~uintptr_t{0}, block);
  } catch (...) {
    // A plugin's failure must not stop the client.
  }
  return 1;
}

void TMessengerClient::SendHandshakeCloseToSelf() {
  HandleHandshake(MAKEWPARAM(hcUnregistered, siMain), 0, true);
  HandleHandshake(MAKEWPARAM(hcServerClosing, siMain), 0, true);
}

void TMessengerClient::HandleHandshake(WPARAM wParam, LPARAM lParam, bool fromSelf) {
  const int code = LOWORD(wParam);
  const auto instance = static_cast<TServerInstance>(HIWORD(wParam));
  if (!ValidInstance(instance)) return;
  switch (code) {
    case hcServerStarted: {
      // Only the real server window of the instance is taken as the new server.
      const auto window = reinterpret_cast<HWND>(lParam);
      // A center that just started wrote its server into a new mapping: read it now.
      ForgetCenterEndpoint();
      if (!window || window != FindMessengerServerWindow(instance)) return;
      if (window != GetServerWindow(instance)) {
        if (IsRegistered(instance)) MarkUnregistered(instance);
        if (instance == siMain) {
          FindServerWindow(siMain);
          TakeUnconfirmedToken();
        } else {
          SetServerWindow(instance, window);
        }
        if (IsServerWindowValid(instance)) MarkRegistered(instance);
      } else {
        if (instance == siMain) TakeUnconfirmedToken();
        // Also when registered already: a client that registered while the center was starting
        // read the rules before they were published, and this announcement comes after them.
        MarkRegistered(instance);
      }
      return;
    }
    case hcUnregistered:
      // From outside only while this instance has a server, and only when that server says so:
      // nobody else may switch us off.
      if (!fromSelf && !GetServerWindow(instance)) return;
      if (!fromSelf && instance == siMain && IsRegistered(instance) && !IsHandshakeConfirmed(hcUnregistered))
        return;
      if (IsRegistered(instance)) MarkUnregistered(instance);
      return;
    case hcServerClosing:
      if (!fromSelf && !GetServerWindow(instance)) return;
      if (!fromSelf && ::InterlockedExchange(&FSelfClosePending, 0) == 0 &&
          !IsHandshakeConfirmed(hcServerClosing))
        return;
      NotifyUnloading();
      ::PostQuitMessage(0);
      return;
    default:
      return;
  }
}

void TMessengerClient::WndProc(HWND window, TWindowMessage& message) {
  message.Result = 0;
  switch (message.Msg) {
    case WM_QUERYENDSESSION:
      message.Result = 1;
      return;
    case WM_ENDSESSION:
      SetActive(false);
      return;
    case WM_COPYDATA:
      message.Result = ReceiveCopyData(reinterpret_cast<const COPYDATASTRUCT*>(message.LParam));
      return;
    case WM_TIMER:
      if (message.WParam == kRegisterRetryTimer) {
        if (IsRegistered(siMain) || !IsServerWindowValid(siMain) || ++FRegisterRetries > kRegisterRetryLimit)
          ::KillTimer(window, kRegisterRetryTimer);
        else
          RegisterWithServer(siMain);
        return;
      }
      if (message.WParam == kTokenWaitTimer) {
        if (TokenWaitOver()) {
          ::KillTimer(window, kTokenWaitTimer);
          FHoldingForToken = false;
          FlushPendingMessages();
        }
        return;
      }
      if (message.WParam == kServerCheckTimer && !IsServerWindowValid(siMain)) {
        ::KillTimer(window, kServerCheckTimer);
        SetServerWindow(siMain, nullptr);
        SendHandshakeCloseToSelf();
      }
      return;
    case kSendOrderMessage:
      SendOrder(static_cast<uint32_t>(message.WParam), message.LParam);
      message.Result = 1;
      return;
    default:
      if (message.Msg == HandshakeMessage() && message.Msg != 0) {
        HandleHandshake(message.WParam, message.LParam, false);
        return;
      }
      message.Result = ::DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
  }
}

void TMessengerClient::Done() {
  SetActive(false);
  MarkUnregistered(siShell);
  MarkUnregistered(siMain);
  NotifyUnloading();
  if (FWnd && ::IsWindow(FWnd)) ::PostMessageW(FWnd, WM_QUIT, 0, 0);
  FailPendingMessages();
}

}  // namespace hook
