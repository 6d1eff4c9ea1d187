#include "hook/core/ThreadHooks.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>

#include "hook/core/EmbeddedApplication.h"
#include "hook/core/HookProcedures.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/NeverFreed.h"
#include "support/SharedIdentifiers.h"
#include "support/UtilityWindows.h"

namespace hook {

namespace {

constexpr char kUnhookWindowClass[] = "zql_LocalUnhookWnd";

SRWLOCK gListLock = SRWLOCK_INIT;
// Never freed: its end would take the list's lock and destroy the unhook windows while the
// process ends.
TNeverFreed<std::unique_ptr<TThreadLocalHookList>> gListStorage;
std::unique_ptr<TThreadLocalHookList>& gList = *gListStorage;
std::atomic<TThreadDetachCallback> gDetachCallback{nullptr};
bool gNoCallWndProcHooks = false;
// Set while the library leaves the process: other threads can no longer be asked to run our code.
std::atomic<bool> gLibraryLeaving{false};

// Every retrieved message asks whether its thread is hooked: the answer is kept per thread, valid
// while the list has not lost a thread since (any removal makes every thread look once more).
std::atomic<uint32_t> gListEpoch{1};
thread_local uint32_t tHookedEpoch = 0;
thread_local bool tHookingThread = false;

void ListLostThreads() {
  gListEpoch.fetch_add(1, std::memory_order_acq_rel);
}

// Cross-thread unhook requests travel as ids into this table, never as addresses: the unhook
// window takes service messages from anyone.
SRWLOCK gRequestLock = SRWLOCK_INIT;
std::map<uintptr_t, TThreadLocalHookListItem> gUnhookRequests;
uintptr_t gNextRequestId = 1;

class TCritical {
 public:
  explicit TCritical(CRITICAL_SECTION& section) : FSection(section) { ::EnterCriticalSection(&FSection); }
  ~TCritical() { ::LeaveCriticalSection(&FSection); }
  TCritical(const TCritical&) = delete;
  TCritical& operator=(const TCritical&) = delete;

 private:
  CRITICAL_SECTION& FSection;
};

TStubMachine ThisMachine() {
  return sizeof(void*) == 8 ? TStubMachine::X64 : TStubMachine::X86;
}

void LocalUnhookWndProc(void*, HWND window, TWindowMessage& message) {
  const UINT service = RegisterSharedMessages().ServiceMessage;
  if (message.Msg == service && message.WParam == svcUnhookThread) {
    TThreadLocalHookListItem item;
    bool found = false;
    {
      ::AcquireSRWLockExclusive(&gRequestLock);
      const auto it = gUnhookRequests.find(static_cast<uintptr_t>(message.LParam));
      // Only a request for this very thread: another thread's event hooks are not ours to end.
      if (it != gUnhookRequests.end() && it->second.ThreadId == ::GetCurrentThreadId()) {
        item = it->second;
        gUnhookRequests.erase(it);
        found = true;
      }
      ::ReleaseSRWLockExclusive(&gRequestLock);
    }
    if (found) {
      ReleaseThreadHooks(item);
      DecActiveCallCount();
    }
    message.Result = 1;
    return;
  }
  message.Result = ::DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
}

}  // namespace

THookRecord* HookRecord() {
  return static_cast<THookRecord*>(HookRecordBlock());
}

void BuildHookStubs() {
  THookRecord* record = HookRecord();
  auto* page = static_cast<uint8_t*>(StubPageBlock());
  if (!record || !page) return;
  DWORD old = 0;
  if (!::VirtualProtect(page, kStubPageSize, PAGE_EXECUTE_READWRITE, &old)) return;
  if (record->Enabled == 0) {
    uint8_t bytes[2 * kStubSize];
    if (BuildStubBytes(ThisMachine(), reinterpret_cast<uintptr_t>(record), bytes)) {
      record->CallNext = reinterpret_cast<uintptr_t>(
          reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "CallNextHookEx")));
      record->Stub1 = reinterpret_cast<uintptr_t>(page);
      record->Stub2 = reinterpret_cast<uintptr_t>(page + kStubSize);
      std::memcpy(page, bytes, sizeof(bytes));
      record->Enabled = record->CallNext != 0 ? 1 : 0;
    }
  }
  if (record->Enabled) {
    // The targets always point into the library now loaded, also under stubs an earlier load built.
    record->CallWndProcTarget = reinterpret_cast<uintptr_t>(&CallWndProcHookProc);
    record->CallWndRetProcTarget = reinterpret_cast<uintptr_t>(&CallWndRetProcHookProc);
  } else {
    record->CallWndProcTarget = 0;
    record->CallWndRetProcTarget = 0;
  }
  ::FlushInstructionCache(::GetCurrentProcess(), page, 2 * kStubSize);
  ::VirtualProtect(page, kStubPageSize, PAGE_EXECUTE_READ, &old);
}

void SetHookStubsEnabled(bool enabled) {
  if (THookRecord* record = HookRecord()) {
    if (enabled && (record->CallWndProcTarget == 0 || record->Stub1 == 0)) return;
    reinterpret_cast<volatile uint8_t&>(record->Enabled) = enabled ? 1 : 0;
  }
}

void DisableHookStubs() {
  // Only the flag: a thread that read it set just before may still jump to the targets.
  if (THookRecord* record = HookRecord()) reinterpret_cast<volatile uint8_t&>(record->Enabled) = 0;
}

// ---- the list

TThreadLocalHookList::TThreadLocalHookList() {
  ::InitializeCriticalSection(&FHookListLock);
}

TThreadLocalHookList::~TThreadLocalHookList() {
  Clear();
  ::DeleteCriticalSection(&FHookListLock);
}

bool TThreadLocalHookList::HasThread(DWORD threadId) {
  TCritical guard(FHookListLock);
  for (const auto& item : FHookList)
    if (item.ThreadId == threadId) return true;
  return false;
}

bool TThreadLocalHookList::HookThread(DWORD threadId) {
  if (HasThread(threadId)) return true;
  TThreadLocalHookListItem item;
  item.ThreadId = threadId;
  const THookRecord* record = HookRecord();
  if (!NoCallWndProcHooks()) {
    if (!record || !record->Enabled) return false;
    item.LocalWindowsHook[0] = ::SetWindowsHookExW(
        WH_CALLWNDPROC, reinterpret_cast<HOOKPROC>(static_cast<uintptr_t>(record->Stub1)), nullptr, threadId);
    item.LocalWindowsHook[1] = ::SetWindowsHookExW(
        WH_CALLWNDPROCRET, reinterpret_cast<HOOKPROC>(static_cast<uintptr_t>(record->Stub2)), nullptr, threadId);
    if (!item.LocalWindowsHook[0] || !item.LocalWindowsHook[1]) {
      ReleaseThreadHooks(item);
      return false;
    }
  }
  for (int i = 0; i < kWinEventCount; ++i) {
    if (!ApplicationNeedsWinEventHook(kWinEventIds[i])) continue;
    item.LocalWinEventHook[i] = ::SetWinEventHook(kWinEventIds[i], kWinEventIds[i], ThisModule(), &WinEventProc,
                                                  ::GetCurrentProcessId(), threadId, WINEVENT_INCONTEXT);
    if (!item.LocalWinEventHook[i]) {
      ReleaseThreadHooks(item);
      return false;
    }
    if (!item.UnhookWnd && threadId == ::GetCurrentThreadId())
      item.UnhookWnd = CreateUtilityWindow(HWND_MESSAGE, kUnhookWindowClass, WS_POPUP | WS_DISABLED,
                                           TWindowMethod{&LocalUnhookWndProc, nullptr});
  }
  {
    TCritical guard(FHookListLock);
    bool exists = false;
    for (const auto& existing : FHookList)
      if (existing.ThreadId == threadId) exists = true;
    if (!exists) {
      FHookList.push_back(item);
      return true;
    }
  }
  ReleaseThreadHooks(item);  // another call for this thread won the race
  return true;
}

void TThreadLocalHookList::UnhookThread(DWORD threadId) {
  TThreadLocalHookListItem copy;
  bool found = false;
  {
    TCritical guard(FHookListLock);
    for (size_t i = 0; i < FHookList.size(); ++i) {
      if (FHookList[i].ThreadId != threadId) continue;
      copy = FHookList[i];
      FHookList.erase(FHookList.begin() + static_cast<std::ptrdiff_t>(i));
      found = true;
      break;
    }
  }
  if (found) {
    ListLostThreads();
    ReleaseThreadHooks(copy);
  }
}

void TThreadLocalHookList::Clear() {
  std::vector<TThreadLocalHookListItem> copies;
  {
    TCritical guard(FHookListLock);
    copies.swap(FHookList);
  }
  ListLostThreads();
  for (size_t i = copies.size(); i-- > 0;) ReleaseThreadHooks(copies[i]);
}

bool IsThreadAlive(DWORD threadId) {
  if (threadId == 0) return false;
  HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, threadId);
  if (!thread) return false;
  const bool alive = ::WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
  ::CloseHandle(thread);
  return alive;
}

void ReleaseThreadHooks(TThreadLocalHookListItem& item) {
  if (!IsThreadAlive(item.ThreadId)) {
    item = TThreadLocalHookListItem{};  // its hooks ended with the thread
    return;
  }
  for (int i = 1; i >= 0; --i)
    if (item.LocalWindowsHook[i] && ::UnhookWindowsHookEx(item.LocalWindowsHook[i])) item.LocalWindowsHook[i] = nullptr;
  if (item.ThreadId != ::GetCurrentThreadId()) {
    if (!item.UnhookWnd || gLibraryLeaving) return;
    // Event hooks end only in their own thread: hand the item over by id.
    IncActiveCallCount();
    uintptr_t id = 0;
    ::AcquireSRWLockExclusive(&gRequestLock);
    id = gNextRequestId++;
    gUnhookRequests.emplace(id, item);
    ::ReleaseSRWLockExclusive(&gRequestLock);
    if (!::SendNotifyMessageA(item.UnhookWnd, RegisterSharedMessages().ServiceMessage, svcUnhookThread,
                              static_cast<LPARAM>(id))) {
      ::AcquireSRWLockExclusive(&gRequestLock);
      gUnhookRequests.erase(id);
      ::ReleaseSRWLockExclusive(&gRequestLock);
      DecActiveCallCount();
    }
    return;
  }
  for (int i = kWinEventCount - 1; i >= 0; --i)
    if (item.LocalWinEventHook[i] && ::UnhookWinEvent(item.LocalWinEventHook[i])) item.LocalWinEventHook[i] = nullptr;
  if (item.UnhookWnd) DestroyUtilityWindow(item.UnhookWnd);
}

// ---- process-wide

bool EnsureThreadHooked() {
  if (IsApplicationUnloading()) return false;
  const THookRecord* record = HookRecord();
  if (!record || !record->Enabled) return false;
  // Read before the list is: a removal after this read makes the kept answer stale.
  const uint32_t epoch = gListEpoch.load(std::memory_order_acquire);
  if (tHookedEpoch == epoch) return true;
  // Setting the hooks and creating the unhook window calls this thread's hooks again: a nested
  // call would set a whole set of its own (down to the system's hook depth), all but one of
  // them released again. The outer call finishes the thread's hooking.
  if (tHookingThread) return false;
  struct TInHookThread {
    TInHookThread() { tHookingThread = true; }
    ~TInHookThread() { tHookingThread = false; }
  } inHookThread;
  ::AcquireSRWLockShared(&gListLock);
  TThreadLocalHookList* list = gList.get();
  const bool result = list && list->HookThread(::GetCurrentThreadId());
  ::ReleaseSRWLockShared(&gListLock);
  if (result) tHookedEpoch = epoch;
  return result;
}

void UnhookCurrentThread() {
  ::AcquireSRWLockShared(&gListLock);
  if (gList) gList->UnhookThread(::GetCurrentThreadId());
  ::ReleaseSRWLockShared(&gListLock);
}

void ClearThreadHooks() {
  ::AcquireSRWLockShared(&gListLock);
  if (gList) gList->Clear();
  ::ReleaseSRWLockShared(&gListLock);
}

void CreateThreadHookList() {
  ::AcquireSRWLockExclusive(&gListLock);
  if (!gList) gList = std::make_unique<TThreadLocalHookList>();
  ::ReleaseSRWLockExclusive(&gListLock);
  SetThreadDetachCallback(&UnhookCurrentThread);
}

void SetLibraryLeaving() {
  gLibraryLeaving = true;
}

void FreeThreadHookList() {
  std::unique_ptr<TThreadLocalHookList> list;
  ::AcquireSRWLockExclusive(&gListLock);
  list = std::move(gList);
  ::ReleaseSRWLockExclusive(&gListLock);
  list.reset();
  ListLostThreads();
}

bool HasThreadHookList() {
  ::AcquireSRWLockShared(&gListLock);
  const bool has = gList != nullptr;
  ::ReleaseSRWLockShared(&gListLock);
  return has;
}

bool IsCurrentThreadHooked() {
  ::AcquireSRWLockShared(&gListLock);
  const bool hooked = gList && gList->HasThread(::GetCurrentThreadId());
  ::ReleaseSRWLockShared(&gListLock);
  return hooked;
}

void SetThreadDetachCallback(TThreadDetachCallback callback) {
  gDetachCallback = callback;
}

void CallThreadDetachCallback() {
  if (const TThreadDetachCallback callback = gDetachCallback.load()) callback();
}

void SetNoCallWndProcHooks(bool value) {
  gNoCallWndProcHooks = value;
}

bool NoCallWndProcHooks() {
  return gNoCallWndProcHooks;
}

}  // namespace hook
