#include "support/UtilityWindows.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "support/WinRoutinesInternal.h"

using namespace winroutines;

namespace {

// ---- page layout ------------------------------------------------------------------------------
//
// Every 4096-byte page starts with its own copy of the dispatcher, so that a thunk's call
// stays within its page, followed by the link to the next page and the thunks. A thunk is a
// call into the dispatcher followed by the method's code and object; the call's return
// address is the address of those two values.

constexpr size_t kPageSize = 4096;
constexpr size_t kHeaderSize = 64;
constexpr size_t kNextPageOffset = 56;

#if defined(__x86_64__)
// nop nop nop; call rel32 — returns to +8, where code (8 bytes) and object (8 bytes) follow.
constexpr size_t kCallOffset = 3;
constexpr size_t kDataOffset = 8;
constexpr size_t kThunkSize = 24;
constexpr size_t kThunksPerPage = (kPageSize - kHeaderSize) / kThunkSize;
#elif defined(__i386__)
// nop; call rel32 — returns to +6, where code (4 bytes) and object (4 bytes) follow.
constexpr size_t kCallOffset = 1;
constexpr size_t kDataOffset = 6;
constexpr size_t kThunkSize = 14;
constexpr size_t kThunksPerPage = 278;
#else
#error "window thunks are generated for x86 and x86-64 only"
#endif
static_assert(kHeaderSize + kThunksPerPage * kThunkSize <= kPageSize);

// The C++ side of every thunk: builds the message record, calls the method through the
// exception-swallowing caller and returns the record's result.
LRESULT DispatchThunk(const BYTE* data, HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  TWindowMethodCode code = nullptr;
  void* object = nullptr;
  std::memcpy(&code, data, sizeof(code));
  std::memcpy(&object, data + sizeof(code), sizeof(object));
  TWindowMessage record{message, wParam, lParam, 0};
  CallIgnoringExceptions(code, object, window, record);
  return record.Result;
}

#if defined(__x86_64__)
// Called by the dispatcher with the window procedure's four arguments in place and the data
// address as the fifth.
LRESULT ThunkEntry(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const BYTE* data) noexcept {
  return DispatchThunk(data, window, message, wParam, lParam);
}

// pop rax; sub rsp,38h; mov [rsp+20h],rax; mov rax,imm64; call rax; add rsp,38h; ret
constexpr BYTE kDispatcherHead[] = {0x58, 0x48, 0x83, 0xEC, 0x38, 0x48, 0x89, 0x44, 0x24, 0x20, 0x48, 0xB8};
constexpr BYTE kDispatcherTail[] = {0xFF, 0xD0, 0x48, 0x83, 0xC4, 0x38, 0xC3};
constexpr size_t kDispatcherSize = sizeof(kDispatcherHead) + 8 + sizeof(kDispatcherTail);
constexpr BYTE kPrologSize = 5;  // pop rax; sub rsp,38h
constexpr size_t kUnwindInfoOffset = 32;
constexpr size_t kRuntimeFunctionOffset = 40;
static_assert(kDispatcherSize <= kUnwindInfoOffset);
static_assert(kRuntimeFunctionOffset + sizeof(RUNTIME_FUNCTION) <= kNextPageOffset);

void WriteDispatcher(BYTE* page) {
  BYTE* p = page;
  std::memcpy(p, kDispatcherHead, sizeof(kDispatcherHead));
  p += sizeof(kDispatcherHead);
  const auto entry = reinterpret_cast<uint64_t>(&ThunkEntry);
  std::memcpy(p, &entry, 8);
  p += 8;
  std::memcpy(p, kDispatcherTail, sizeof(kDispatcherTail));
  // Unwind data, so that stack walks (debuggers, the system's exception dispatch) pass
  // through the dispatcher's frame: after the prolog it is a frame of 38h bytes below the
  // window procedure's return address.
  BYTE* unwind = page + kUnwindInfoOffset;
  unwind[0] = 1;                                               // version 1, no flags
  unwind[1] = kPrologSize;                                     // size of the prolog
  unwind[2] = 1;                                               // one unwind code
  unwind[3] = 0;                                               // no frame register
  unwind[4] = kPrologSize;                                     // the code's offset: the end of "sub rsp,38h"
  unwind[5] = static_cast<BYTE>((((0x38 / 8) - 1) << 4) | 2);  // UWOP_ALLOC_SMALL, 38h
  unwind[6] = 0;
  unwind[7] = 0;
  auto* function = reinterpret_cast<RUNTIME_FUNCTION*>(page + kRuntimeFunctionOffset);
  function->BeginAddress = 0;
  function->EndAddress = static_cast<DWORD>(kDispatcherSize);
  function->UnwindData = static_cast<DWORD>(kUnwindInfoOffset);
  ::RtlAddFunctionTable(function, 1, reinterpret_cast<DWORD64>(page));
}
#else
// Called by the dispatcher with the data address pushed in front of the window procedure's
// arguments; as a standard call it removes all five, which leaves the stack as the window
// procedure's caller expects.
__attribute__((force_align_arg_pointer))
LRESULT __stdcall ThunkEntry(const BYTE* data, HWND window, UINT message, WPARAM wParam,
                             LPARAM lParam) noexcept {
  return DispatchThunk(data, window, message, wParam, lParam);
}

// pop eax; pop ecx; push eax; push ecx; mov eax,imm32; jmp eax
constexpr BYTE kDispatcherHead[] = {0x58, 0x59, 0x50, 0x51, 0xB8};
constexpr BYTE kDispatcherTail[] = {0xFF, 0xE0};
constexpr size_t kDispatcherSize = sizeof(kDispatcherHead) + 4 + sizeof(kDispatcherTail);
static_assert(kDispatcherSize <= kNextPageOffset);

void WriteDispatcher(BYTE* page) {
  BYTE* p = page;
  std::memcpy(p, kDispatcherHead, sizeof(kDispatcherHead));
  p += sizeof(kDispatcherHead);
  const auto entry = reinterpret_cast<uint32_t>(&ThunkEntry);
  std::memcpy(p, &entry, 4);
  p += 4;
  std::memcpy(p, kDispatcherTail, sizeof(kDispatcherTail));
}
#endif

// ---- the pool ------------------------------------------------------------------------------

SRWLOCK gPoolLock = SRWLOCK_INIT;
BYTE* gFirstPage = nullptr;   // pages chained through their header
BYTE* gFreeThunks = nullptr;  // free thunks chained through their code field

class TPoolGuard {
 public:
  TPoolGuard() { ::AcquireSRWLockExclusive(&gPoolLock); }
  ~TPoolGuard() { ::ReleaseSRWLockExclusive(&gPoolLock); }
  TPoolGuard(const TPoolGuard&) = delete;
  TPoolGuard& operator=(const TPoolGuard&) = delete;
};

BYTE* PageOf(const BYTE* thunk) {
  return reinterpret_cast<BYTE*>(reinterpret_cast<uintptr_t>(thunk) & ~(uintptr_t(kPageSize) - 1));
}

BYTE* NextPage(const BYTE* page) {
  BYTE* next = nullptr;
  std::memcpy(&next, page + kNextPageOffset, sizeof(next));
  return next;
}

BYTE* NextFree(const BYTE* thunk) {
  BYTE* next = nullptr;
  std::memcpy(&next, thunk + kDataOffset, sizeof(next));
  return next;
}

void SetNextFree(BYTE* thunk, BYTE* next) {
  std::memcpy(thunk + kDataOffset, &next, sizeof(next));
}

void ExpectedCall(const BYTE* thunk, BYTE (&bytes)[kDataOffset]) {
  std::memset(bytes, 0x90, kCallOffset);
  bytes[kCallOffset] = 0xE8;
  const BYTE* dispatcher = PageOf(thunk);
  const auto rel = static_cast<int32_t>(dispatcher - (thunk + kDataOffset));
  std::memcpy(bytes + kCallOffset + 1, &rel, 4);
}

void WriteCall(BYTE* thunk) {
  BYTE bytes[kDataOffset];
  ExpectedCall(thunk, bytes);
  std::memcpy(thunk, bytes, kDataOffset);
}

bool CallIntact(const BYTE* thunk) {
  BYTE bytes[kDataOffset];
  ExpectedCall(thunk, bytes);
  return std::memcmp(thunk, bytes, kDataOffset) == 0;
}

void Flush(const void* address, size_t size) {
  ::FlushInstructionCache(::GetCurrentProcess(), address, size);
}

// Whether the address is the start of a thunk in one of our pages (the lock is held).
bool IsOurThunk(const BYTE* thunk) {
  const BYTE* page = PageOf(thunk);
  const size_t offset = static_cast<size_t>(thunk - page);
  if (offset < kHeaderSize || (offset - kHeaderSize) % kThunkSize != 0 ||
      (offset - kHeaderSize) / kThunkSize >= kThunksPerPage)
    return false;
  for (const BYTE* p = gFirstPage; p; p = NextPage(p))
    if (p == page) return true;
  return false;
}

bool IsFree(const BYTE* thunk) {
  for (const BYTE* t = gFreeThunks; t; t = NextFree(t))
    if (t == thunk) return true;
  return false;
}

bool AddPage() {
  auto* page = static_cast<BYTE*>(
      ::VirtualAlloc(nullptr, kPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  if (!page) return false;
  WriteDispatcher(page);
  std::memcpy(page + kNextPageOffset, &gFirstPage, sizeof(gFirstPage));
  gFirstPage = page;
  for (size_t i = 0; i < kThunksPerPage; ++i) {
    BYTE* thunk = page + kHeaderSize + i * kThunkSize;
    WriteCall(thunk);
    SetNextFree(thunk, gFreeThunks);
    std::memset(thunk + kDataOffset + sizeof(void*), 0, sizeof(void*));
    gFreeThunks = thunk;
  }
  Flush(page, kPageSize);
  return true;
}

// ---- utility windows -----------------------------------------------------------------------

WNDPROC DefWindowProcAAddress() {
  static const WNDPROC proc = reinterpret_cast<WNDPROC>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "DefWindowProcA")));
  return proc;
}

std::atomic<HWND> gMessageOnlyParent{HWND_MESSAGE};

void EnsureClass(const char* className, bool defaultName) {
  const HINSTANCE instance = ThisModule();
  WNDCLASSA existing{};
  const bool registered = ::GetClassInfoA(instance, className, &existing) != 0;
  if (registered && existing.lpfnWndProc == DefWindowProcAAddress()) return;
  if (registered) ::UnregisterClassA(className, instance);
  WNDCLASSA wc{};
  wc.style = 0;
  wc.lpfnWndProc = DefWindowProcAAddress();
  wc.cbClsExtra = 0;
  wc.cbWndExtra = sizeof(void*);  // the window's thunk
  wc.hInstance = instance;
  wc.hCursor = defaultName ? ::LoadCursor(nullptr, IDC_ARROW) : nullptr;
  wc.lpszClassName = className;
  ::RegisterClassA(&wc);
}

}  // namespace

void CallIgnoringExceptions(TWindowMethodCode code, void* object, HWND window,
                            TWindowMessage& message) noexcept {
  try {
    code(object, window, message);
  } catch (...) {
    // A window method that fails leaves its window working; the message keeps the result
    // stored before the failure.
  }
}

void InitWindowThunk(void* thunk, TWindowMethodCode code, void* object) {
  if (!thunk) return;
  auto* t = static_cast<BYTE*>(thunk);
  WriteCall(t);
  if (reinterpret_cast<uintptr_t>(code) > 0xFFFF) {
    std::memcpy(t + kDataOffset, &code, sizeof(code));
    std::memcpy(t + kDataOffset + sizeof(code), &object, sizeof(object));
  }
  Flush(t, kThunkSize);
}

void* AllocWindowThunk(TWindowMethodCode code, void* object) {
  TPoolGuard guard;
  if (!gFreeThunks && !AddPage()) return nullptr;
  BYTE* thunk = gFreeThunks;
  gFreeThunks = NextFree(thunk);
  std::memcpy(thunk + kDataOffset, &code, sizeof(code));
  std::memcpy(thunk + kDataOffset + sizeof(code), &object, sizeof(object));
  Flush(thunk, kThunkSize);
  return thunk;
}

void FreeWindowThunk(void* thunk) {
  auto* t = static_cast<BYTE*>(thunk);
  TPoolGuard guard;
  if (!t || t == gFreeThunks) return;
  // The address comes back out of a window's extra bytes, which other code can write:
  // only our own thunks, and only once, go back to the list.
  if (!IsOurThunk(t) || IsFree(t)) return;
  if (!CallIntact(t)) WriteCall(t);
  SetNextFree(t, gFreeThunks);
  std::memset(t + kDataOffset + sizeof(void*), 0, sizeof(void*));
  gFreeThunks = t;
  Flush(t, kThunkSize);
}

HWND CreateUtilityWindow(HWND parent, const char* className, DWORD style, TWindowMethod method,
                         DWORD exStyle) {
  const bool defaultName = !className || !*className;
  const char* name = defaultName ? DefaultUtilityWindowClass : className;
  EnsureClass(name, defaultName);
  HWND window =
      ::CreateWindowExA(exStyle, name, nullptr, style, 0, 0, 0, 0, parent, nullptr, ThisModule(), nullptr);
  if (!window) return nullptr;
  if (reinterpret_cast<uintptr_t>(method.Code) > 0xFFFF) {
    void* thunk = AllocWindowThunk(method.Code, method.Object);
    if (!thunk) {
      ::DestroyWindow(window);
      return nullptr;
    }
    ::SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(thunk));
    ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(thunk));
  }
  if (parent == HWND_MESSAGE) {
    HWND expected = HWND_MESSAGE;
    gMessageOnlyParent.compare_exchange_strong(expected, ::GetAncestor(window, GA_PARENT));
  }
  return window;
}

void DestroyUtilityWindow(HWND& window) {
  HWND handle = std::exchange(window, nullptr);
  if (!handle || !::IsWindow(handle)) return;
  void* thunk = reinterpret_cast<void*>(::SetWindowLongPtrA(handle, 0, 0));
  if (!::DestroyWindow(handle)) {
    if (::IsWindow(handle))
      ::SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcAAddress()));
    ::SendNotifyMessageA(handle, WM_CLOSE, 0, 0);
  }
  if (thunk) FreeWindowThunk(thunk);
}

HWND GetMessageOnlyParent() {
  return gMessageOnlyParent.load();
}
