#include "hook/core/LocalStorage.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "hook/support/HostProcess.h"
#include "hook/support/MessengerClient.h"
#include "support/Handles.h"
#include "support/SharedIdentifiers.h"
#include "support/UtilityWindows.h"

namespace hook {

namespace {

// Offsets of the mapping.
constexpr size_t kCounterOffset = 0;
constexpr size_t kRecordOffset = 8;
constexpr size_t kStubPageOffset = 16;
constexpr size_t kFirstPointerOffset = 24;
constexpr size_t kSecondPointerOffset = 32;

// One page each: blocks of their own, so an opener can check that an address is exactly the
// start of a private committed region of the expected size and protection.
constexpr SIZE_T kDataBlockSize = 4096;

volatile LONG* gCounter = nullptr;
void* gRecord = nullptr;
void* gStubPage = nullptr;
// The creator keeps its mapping handle for the life of the process, so later loads find it.
HANDLE gCreatorMapping = nullptr;
volatile LONG gEventLogEnabled = 0;

uint64_t ReadSlot(const void* view, size_t offset) {
  uint64_t value = 0;
  std::memcpy(&value, static_cast<const char*>(view) + offset, sizeof(value));
  return value;
}

void WriteSlot(void* view, size_t offset, uint64_t value) {
  std::memcpy(static_cast<char*>(view) + offset, &value, sizeof(value));
}

// Whether an address read from the mapping is the start of a region this process committed
// for one of the blocks: private, committed, at least the expected size, with one of the
// expected protections. A mapping squatted by someone else names addresses that fail this.
bool IsOwnBlock(uint64_t address, SIZE_T size, std::initializer_list<DWORD> protections) {
  if (address == 0 || address > UINTPTR_MAX) return false;
  const auto* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
  MEMORY_BASIC_INFORMATION info{};
  if (::VirtualQuery(p, &info, sizeof(info)) != sizeof(info)) return false;
  if (info.State != MEM_COMMIT || info.Type != MEM_PRIVATE) return false;
  if (info.AllocationBase != p || info.BaseAddress != p || info.RegionSize < size) return false;
  for (const DWORD protection : protections)
    if (info.Protect == protection) return true;
  return false;
}

// A descriptor whose access list grants the mapping to the process's user only.
class TOwnerOnlySecurity {
 public:
  TOwnerOnlySecurity() {
    TUniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return;
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return;
    FUser.resize(size);
    if (!::GetTokenInformation(token.get(), TokenUser, FUser.data(), size, &size)) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(FUser.data())->User.Sid;
    if (!::IsValidSid(sid)) return;
    FAcl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(FAcl.data());
    if (!::InitializeAcl(acl, static_cast<DWORD>(FAcl.size()), ACL_REVISION) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, STANDARD_RIGHTS_ALL | SECTION_ALL_ACCESS, sid) ||
        !::InitializeSecurityDescriptor(&FDescriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&FDescriptor, TRUE, acl, FALSE))
      return;
    FAttributes = {sizeof(SECURITY_ATTRIBUTES), &FDescriptor, FALSE};
    FValid = true;
  }
  SECURITY_ATTRIBUTES* Attributes() { return FValid ? &FAttributes : nullptr; }

 private:
  std::vector<BYTE> FUser, FAcl;
  SECURITY_DESCRIPTOR FDescriptor{};
  SECURITY_ATTRIBUTES FAttributes{};
  bool FValid = false;
};

struct TPinnedStart {
  TPinnedThreadFunc Func;
  void* Param;
  HANDLE Handle;
};

DWORD WINAPI PinnedThreadEntry(void* raw) noexcept {
  DWORD result = 0;
  try {
    auto* start = static_cast<TPinnedStart*>(raw);
    if (start->Handle) ::CloseHandle(start->Handle);
    const TPinnedThreadFunc func = start->Func;
    void* param = start->Param;
    ::HeapFree(::GetProcessHeap(), 0, start);
    EnterPerMonitorV2DpiContext(nullptr);
    if (func) result = func(param);
  } catch (...) {
    // A thread function's failure must not take its host down; the pin is dropped below.
  }
  UnpinLibrary(true, result);
  return result;
}

}  // namespace

std::string ProcessLocalStorageName(uint32_t processId) {
  char digits[9];
  std::snprintf(digits, sizeof(digits), "%08X", processId);
  return std::string("Local\\") + kProductGuid + "_EALocalStorageV8147_" + digits;
}

bool OpenProcessLocalStorage() {
  if (gCounter) return true;
  const std::string name = ProcessLocalStorageName(::GetCurrentProcessId());
  TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
  if (mapping) {
    // A later load: take the addresses over, but only when they are ours.
    TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, kProcessLocalStorageSize));
    if (!view) return false;
    MEMORY_BASIC_INFORMATION info{};
    if (::VirtualQuery(view.get(), &info, sizeof(info)) != sizeof(info) || info.RegionSize < kProcessLocalStorageSize)
      return false;
    const uint64_t counter = ReadSlot(view.get(), kCounterOffset);
    const uint64_t record = ReadSlot(view.get(), kRecordOffset);
    const uint64_t page = ReadSlot(view.get(), kStubPageOffset);
    if (!IsOwnBlock(counter, kDataBlockSize, {PAGE_READWRITE}) ||
        !IsOwnBlock(record, kDataBlockSize, {PAGE_READWRITE}) ||
        !IsOwnBlock(page, kStubPageSize, {PAGE_EXECUTE, PAGE_EXECUTE_READ, PAGE_EXECUTE_READWRITE}))
      return false;
    gCounter = reinterpret_cast<volatile LONG*>(static_cast<uintptr_t>(counter));
    gRecord = reinterpret_cast<void*>(static_cast<uintptr_t>(record));
    gStubPage = reinterpret_cast<void*>(static_cast<uintptr_t>(page));
    return true;
  }
  if (::GetLastError() == ERROR_ACCESS_DENIED) return false;  // someone else's object under our name

  // The first load in this process: the blocks, then the mapping that names them. The blocks
  // exist for this load even when the mapping cannot be made.
  void* counter = ::VirtualAlloc(nullptr, kDataBlockSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  void* record = ::VirtualAlloc(nullptr, kDataBlockSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  void* page = ::VirtualAlloc(nullptr, kStubPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  if (!counter || !record || !page) {
    for (void* block : {counter, record, page})
      if (block) ::VirtualFree(block, 0, MEM_RELEASE);
    return false;
  }
  gCounter = static_cast<volatile LONG*>(counter);
  gRecord = record;
  gStubPage = page;

  TOwnerOnlySecurity security;
  TUniqueHandle created(::CreateFileMappingA(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE, 0,
                                             kProcessLocalStorageSize, name.c_str()));
  if (!created) return true;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) return true;  // lost a race with a squatter: keep ours private
  TUniqueView view(::MapViewOfFile(created.get(), FILE_MAP_ALL_ACCESS, 0, 0, kProcessLocalStorageSize));
  if (!view) return true;
  WriteSlot(view.get(), kCounterOffset, reinterpret_cast<uintptr_t>(counter));
  WriteSlot(view.get(), kRecordOffset, reinterpret_cast<uintptr_t>(record));
  WriteSlot(view.get(), kStubPageOffset, reinterpret_cast<uintptr_t>(page));
  WriteSlot(view.get(), kFirstPointerOffset, 0);
  WriteSlot(view.get(), kSecondPointerOffset, 0);
  gCreatorMapping = created.release();  // kept open for the life of the process
  return true;
}

bool HasProcessLocalStorage() {
  return gCounter != nullptr;
}

volatile LONG* ActiveCallCounter() {
  return gCounter;
}
void* HookRecordBlock() {
  return gRecord;
}
void* StubPageBlock() {
  return gStubPage;
}

LONG IncActiveCallCount() noexcept {
  return gCounter ? ::InterlockedIncrement(gCounter) : 0;
}

LONG DecActiveCallCount() noexcept {
  return gCounter ? ::InterlockedDecrement(gCounter) : 0;
}

LONG GetActiveCallCount() noexcept {
  return gCounter ? ::InterlockedCompareExchange(gCounter, 0, 0) : 0;
}

void ReadProcessLocalPointers(uint64_t& first, uint64_t& second) {
  const std::string name = ProcessLocalStorageName(::GetCurrentProcessId());
  TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
  if (!mapping) return;
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, kProcessLocalStorageSize));
  if (!view) return;
  first = ReadSlot(view.get(), kFirstPointerOffset);
  second = ReadSlot(view.get(), kSecondPointerOffset);
}

bool WriteProcessLocalPointers(uint64_t first, uint64_t second) {
  const std::string name = ProcessLocalStorageName(::GetCurrentProcessId());
  TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
  if (!mapping) return false;
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, kProcessLocalStorageSize));
  if (!view) return false;
  WriteSlot(view.get(), kFirstPointerOffset, first);
  WriteSlot(view.get(), kSecondPointerOffset, second);
  return true;
}

void AdoptProcessWindowThunks() {
  // Pages of window stubs outlive a load: a later load takes over the pool (and points its
  // dispatchers at its own entry) instead of starting a second one. The first pointer of the
  // storage holds the pool's root.
  uint64_t first = 0, second = 0;
  ReadProcessLocalPointers(first, second);
  if (!HasProcessLocalStorage()) return;
  if (first && AdoptWindowThunkPool(reinterpret_cast<void*>(static_cast<uintptr_t>(first)))) {
    SetWindowThunkCallCounter(gCounter);
    return;
  }
  if (void* root = WindowThunkPoolRoot()) WriteProcessLocalPointers(reinterpret_cast<uintptr_t>(root), second);
  SetWindowThunkCallCounter(gCounter);
}

HMODULE ThisModule() noexcept {
  static HMODULE module = [] {
    HMODULE m = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&ProcessLocalStorageName), &m);
    return m;
  }();
  return module;
}

void PinLibrary(bool pin) noexcept {
  if (pin) {
    HMODULE ignored = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ProcessLocalStorageName),
                         &ignored);
  }
  IncActiveCallCount();
}

void UnpinLibrary(bool unpin, DWORD exitCode) noexcept {
  DecActiveCallCount();
  if (unpin) ::FreeLibraryAndExitThread(ThisModule(), exitCode);
}

bool StartPinnedThread(LPSECURITY_ATTRIBUTES security, TPinnedThreadFunc func, void* param, HANDLE* handle,
                       SIZE_T stackReserve) noexcept {
  auto* start = static_cast<TPinnedStart*>(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(TPinnedStart)));
  if (!start) return false;
  start->Func = func;
  start->Param = param;
  PinLibrary(true);
  DWORD id = 0;
  const DWORD flags = CREATE_SUSPENDED | (stackReserve ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0);
  HANDLE thread = ::CreateThread(security, stackReserve, &PinnedThreadEntry, start, flags, &id);
  if (!thread) {
    ::HeapFree(::GetProcessHeap(), 0, start);
    DecActiveCallCount();
    ::FreeLibrary(ThisModule());
    return false;
  }
  if (handle) {
    *handle = thread;  // the caller closes it
  } else {
    start->Handle = thread;  // the thread closes it
  }
  ::ResumeThread(thread);
  return true;
}

bool IsEventLogEnabled() noexcept {
  return gEventLogEnabled != 0;
}

void SetEventLogEnabled(bool enabled) noexcept {
  ::InterlockedExchange(&gEventLogEnabled, enabled ? 1 : 0);
}

std::string FormatEventLogLine(uint32_t processId, uint32_t threadId, const std::string& text) {
  char prefix[20];
  std::snprintf(prefix, sizeof(prefix), "%08X;%08X;", processId, threadId);
  return prefix + text;
}

void SendEventLogLine(const std::string& text) {
  if (!IsEventLogEnabled()) return;
  const auto client = GetProcessMessengerClient();
  if (!client) return;
  client->SendMessage(kEventLogReceiver, kEventLogCode, FormatEventLogLine(::GetCurrentProcessId(), ::GetCurrentThreadId(), text),
                      0, nullptr, siMain);
}

}  // namespace hook
