// Per-thread hooks: the window-procedure hook pair and the in-context event hooks that the
// library sets on each GUI thread at its first message, reached through stubs in a page that
// outlives the library, so a thread whose hooks are still set never calls into an unloaded
// library and a later load takes the stubs over.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "hook/core/HookStubTemplates.h"

namespace hook {

// The shared record (null without per-process storage).
THookRecord* HookRecord();

// Builds or refreshes the stubs in the stub page and points them at this load's procedures.
void BuildHookStubs();
// Stops the stubs calling into this load (they pass every call on).
void DisableHookStubs();
void SetHookStubsEnabled(bool enabled);

constexpr int kWinEventCount = 5;
constexpr DWORD kWinEventIds[kWinEventCount] = {0x8000, 0x8001, 0x8002, 0x800B, 0x800C};

struct TThreadLocalHookListItem {
  DWORD ThreadId = 0;
  HWND UnhookWnd = nullptr;
  HHOOK LocalWindowsHook[2] = {};
  HWINEVENTHOOK LocalWinEventHook[kWinEventCount] = {};
};

class TThreadLocalHookList {
 public:
  TThreadLocalHookList();
  ~TThreadLocalHookList();
  TThreadLocalHookList(const TThreadLocalHookList&) = delete;
  TThreadLocalHookList& operator=(const TThreadLocalHookList&) = delete;

  bool HookThread(DWORD threadId);
  void UnhookThread(DWORD threadId);
  void Clear();
  bool HasThread(DWORD threadId);

 private:
  CRITICAL_SECTION FHookListLock;
  std::vector<TThreadLocalHookListItem> FHookList;
};

void ReleaseThreadHooks(TThreadLocalHookListItem& item);
bool IsThreadAlive(DWORD threadId);

bool EnsureThreadHooked();
void UnhookCurrentThread();
void ClearThreadHooks();
void CreateThreadHookList();
void FreeThreadHookList();
// From now on other threads' event hooks are left alone (their code would be gone).
void SetLibraryLeaving();
bool HasThreadHookList();

// Called by the loader's thread-detach notice (null: nothing).
using TThreadDetachCallback = void (*)();
void SetThreadDetachCallback(TThreadDetachCallback callback);
void CallThreadDetachCallback();

// Whether the calling thread has per-thread hooks (for tests and diagnostics).
bool IsCurrentThreadHooked();

// Set by the host classification: no window-procedure hooks in this process.
void SetNoCallWndProcHooks(bool value);
bool NoCallWndProcHooks();

}  // namespace hook
