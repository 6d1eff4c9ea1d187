#include "support/UtilityWindows.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "support/WinRoutinesInternal.h"

using namespace winroutines;

namespace {

// ---- page layout ------------------------------------------------------------------------------
//
// Every 4096-byte page starts with its own copy of the dispatcher, so that a thunk's jump or
// call stays within its page, followed by the link to the next page and the thunks. A thunk
// hands the dispatcher the address of the method's code and object that follow its code, and
// the window procedure's call never returns into the thunk (a thunk may be rewritten while its
// call runs). On x86-64 the thunk loads the address and jumps: a call whose return address the
// dispatcher popped would leave the processor's return predictions one off for every return
// up the window procedure's caller chain, which cost more than the rest of the thunk. On x86
// the thunk calls and the dispatcher pops the return address, which is the data's.
//
// Pages and the pool's lists outlive one load of the module that made them (a hook library
// may be unloaded and loaded again while windows still use its thunks). The dispatchers
// therefore reach the C++ entry through one cell of a never-freed root block, which every
// load that adopts the pool points at its own entry.

constexpr size_t kPageSize = 4096;

BYTE* PageOf(const BYTE* thunk) {
  return reinterpret_cast<BYTE*>(reinterpret_cast<uintptr_t>(thunk) & ~(uintptr_t(kPageSize) - 1));
}


#if defined(__x86_64__)
// lea rax,[rip+5]; jmp rel32 — rax holds +12, where code (8 bytes) and object (8 bytes) follow.
constexpr size_t kDataOffset = 12;
constexpr size_t kThunkSize = 32;
constexpr size_t kHeaderSize = 128;
constexpr size_t kNextPageOffset = 120;
#elif defined(__i386__)
// nop; call rel32 — returns to +6, where code (4 bytes) and object (4 bytes) follow.
constexpr size_t kDataOffset = 6;
constexpr size_t kThunkSize = 16;
constexpr size_t kHeaderSize = 64;
constexpr size_t kNextPageOffset = 56;
#else
#error "window thunks are generated for x86 and x86-64 only"
#endif
constexpr size_t kThunksPerPage = (kPageSize - kHeaderSize) / kThunkSize;
// The last byte of a slot: 1 for a guarded thunk (see AllocGuardedWindowThunk). No form of the
// slot's code reaches it.
constexpr size_t kFlagOffset = kThunkSize - 1;
static_assert(kDataOffset + 2 * sizeof(void*) <= kFlagOffset);
static_assert(kHeaderSize + kThunksPerPage * kThunkSize <= kPageSize);

// The pool's state, in memory that no load frees.
struct TThunkPoolRoot {
  uint64_t Magic;
  void* Entry;        // the C++ entry of the load that owns the pool now
  BYTE* FirstPage;    // pages chained through their header
  BYTE* FreeThunks;   // free thunks chained through their code field
  uint64_t Size;      // sizeof(TThunkPoolRoot) of the load that made it
};
#if defined(__x86_64__)
// Another form of thunk and dispatcher than the pools marked "ZQTHUNK1", which are not adopted.
constexpr uint64_t kPoolMagic = 0x5A51544855'4E4B32ull;  // "ZQTHUNK2"
#else
constexpr uint64_t kPoolMagic = 0x5A51544855'4E4B31ull;  // "ZQTHUNK1"
#endif
constexpr size_t kRootBlockSize = 4096;

std::atomic<volatile LONG*> gCallCounter{nullptr};

// The C++ side of every thunk: builds the message record, calls the method through the
// exception-swallowing caller and returns the record's result.
LRESULT DispatchThunk(const BYTE* data, HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  TWindowMethodCode code = nullptr;
  void* object = nullptr;
  std::memcpy(&code, data, sizeof(code));
  std::memcpy(&object, data + sizeof(code), sizeof(object));
  TWindowMessage record{message, wParam, lParam, 0};
  if (data[kFlagOffset - kDataOffset] == 1) {
    // A guarded thunk: an object that can no longer be read answers 1 without a call, and the
    // call is counted so that the module is not unloaded under it.
    if (::IsBadReadPtr(object, 8)) return 1;
    volatile LONG* counter = gCallCounter.load(std::memory_order_acquire);
    if (counter) ::InterlockedIncrement(counter);
    CallIgnoringExceptions(code, object, window, record);
    if (counter) ::InterlockedDecrement(counter);
    return record.Result;
  }
  CallIgnoringExceptions(code, object, window, record);
  return record.Result;
}

void* CallWindowProcAddress(bool unicode) {
  static void* const procW =
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "CallWindowProcW"));
  static void* const procA =
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "CallWindowProcA"));
  return unicode ? procW : procA;
}

#if defined(__x86_64__)
// Called by the dispatcher with the window procedure's four arguments in place and the data
// address as the fifth.
LRESULT ThunkEntry(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const BYTE* data) noexcept {
  return DispatchThunk(data, window, message, wParam, lParam);
}

// sub rsp,38h; mov [rsp+20h],rax; mov rax,imm64 (the cell); mov rax,[rax]; call rax;
// add rsp,38h; ret
constexpr BYTE kDispatcherHead[] = {0x48, 0x83, 0xEC, 0x38, 0x48, 0x89, 0x44, 0x24, 0x20, 0x48, 0xB8};
constexpr BYTE kDispatcherTail[] = {0x48, 0x8B, 0x00, 0xFF, 0xD0, 0x48, 0x83, 0xC4, 0x38, 0xC3};
constexpr size_t kDispatcherSize = sizeof(kDispatcherHead) + 8 + sizeof(kDispatcherTail);
constexpr BYTE kPrologSize = 4;  // sub rsp,38h
constexpr size_t kUnwindInfoOffset = 32;

// The forwarder of the thunks in forwarding form: rax holds the target procedure, r11 the
// address of CallWindowProcW/A. It calls CallWindowProc(target, window, message, wParam,
// lParam) from a frame of its own, so the caller's frame above its home space stays untouched:
// sub rsp,38h; mov [rsp+20h],r9; mov r9,r8; mov r8,rdx; mov rdx,rcx; mov rcx,rax; call r11;
// add rsp,38h; ret
constexpr size_t kForwarderOffset = 40;
constexpr BYTE kForwarder[] = {0x48, 0x83, 0xEC, 0x38, 0x4C, 0x89, 0x4C, 0x24, 0x20, 0x4D, 0x89, 0xC1,
                               0x49, 0x89, 0xD0, 0x48, 0x89, 0xCA, 0x48, 0x89, 0xC1, 0x41, 0xFF, 0xD3,
                               0x48, 0x83, 0xC4, 0x38, 0xC3};
constexpr BYTE kForwarderPrologSize = 4;  // sub rsp,38h
constexpr size_t kForwarderUnwindOffset = 72;
constexpr size_t kRuntimeFunctionOffset = 80;  // two entries, sorted by address
static_assert(kDispatcherSize <= kUnwindInfoOffset);
static_assert(kForwarderOffset + sizeof(kForwarder) <= kForwarderUnwindOffset);
static_assert(kRuntimeFunctionOffset + 2 * sizeof(RUNTIME_FUNCTION) <= kNextPageOffset);

// A thunk in forwarding form: mov rax,imm64 (target); mov r11,imm64 (CallWindowProc); jmp rel32
// (the page's forwarder).
constexpr BYTE kForwardTargetOp[] = {0x48, 0xB8};
constexpr BYTE kForwardProcOp[] = {0x49, 0xBB};
constexpr size_t kForwardTargetOffset = 2;
constexpr size_t kForwardJumpOffset = 20;
constexpr size_t kForwardSize = 25;

void WriteUnwindInfo(BYTE* unwind, BYTE prologSize) {
  unwind[0] = 1;                                               // version 1, no flags
  unwind[1] = prologSize;                                      // size of the prolog
  unwind[2] = 1;                                               // one unwind code
  unwind[3] = 0;                                               // no frame register
  unwind[4] = prologSize;                                      // the code's offset: the end of "sub rsp,38h"
  unwind[5] = static_cast<BYTE>((((0x38 / 8) - 1) << 4) | 2);  // UWOP_ALLOC_SMALL, 38h
  unwind[6] = 0;
  unwind[7] = 0;
}

void WriteDispatcher(BYTE* page, void* const* cell) {
  BYTE* p = page;
  std::memcpy(p, kDispatcherHead, sizeof(kDispatcherHead));
  p += sizeof(kDispatcherHead);
  const auto address = reinterpret_cast<uint64_t>(cell);
  std::memcpy(p, &address, 8);
  p += 8;
  std::memcpy(p, kDispatcherTail, sizeof(kDispatcherTail));
  std::memcpy(page + kForwarderOffset, kForwarder, sizeof(kForwarder));
  // Unwind data, so that stack walks (debuggers, the system's exception dispatch) pass
  // through both frames: after its prolog each is a frame of 38h bytes below the window
  // procedure's return address.
  WriteUnwindInfo(page + kUnwindInfoOffset, kPrologSize);
  WriteUnwindInfo(page + kForwarderUnwindOffset, kForwarderPrologSize);
  auto* functions = reinterpret_cast<RUNTIME_FUNCTION*>(page + kRuntimeFunctionOffset);
  functions[0].BeginAddress = 0;
  functions[0].EndAddress = static_cast<DWORD>(kDispatcherSize);
  functions[0].UnwindData = static_cast<DWORD>(kUnwindInfoOffset);
  functions[1].BeginAddress = static_cast<DWORD>(kForwarderOffset);
  functions[1].EndAddress = static_cast<DWORD>(kForwarderOffset + sizeof(kForwarder));
  functions[1].UnwindData = static_cast<DWORD>(kForwarderUnwindOffset);
  ::RtlAddFunctionTable(functions, 2, reinterpret_cast<DWORD64>(page));
}

void WriteForwarder(BYTE* thunk, void* target, void* callWindowProc) {
  BYTE code[kForwardSize];
  std::memcpy(code, kForwardTargetOp, 2);
  std::memcpy(code + kForwardTargetOffset, &target, 8);
  std::memcpy(code + 10, kForwardProcOp, 2);
  std::memcpy(code + 12, &callWindowProc, 8);
  code[kForwardJumpOffset] = 0xE9;
  const BYTE* forwarder = PageOf(thunk) + kForwarderOffset;
  const auto rel = static_cast<int32_t>(forwarder - (thunk + kForwardSize));
  std::memcpy(code + kForwardJumpOffset + 1, &rel, 4);
  std::memcpy(thunk, code, kForwardSize);
}

bool IsForwarder(const BYTE* thunk) {
  return std::memcmp(thunk, kForwardTargetOp, 2) == 0 && std::memcmp(thunk + 10, kForwardProcOp, 2) == 0 &&
         thunk[kForwardJumpOffset] == 0xE9;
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

// pop eax; pop ecx; push eax; push ecx; mov eax,imm32 (the cell); mov eax,[eax]; jmp eax
constexpr BYTE kDispatcherHead[] = {0x58, 0x59, 0x50, 0x51, 0xB8};
constexpr BYTE kDispatcherTail[] = {0x8B, 0x00, 0xFF, 0xE0};
constexpr size_t kDispatcherSize = sizeof(kDispatcherHead) + 4 + sizeof(kDispatcherTail);
static_assert(kDispatcherSize <= kNextPageOffset);

// A thunk in forwarding form puts the target in front of the four arguments, under the return
// address, and jumps to CallWindowProc, which as a standard call of five arguments leaves the
// stack as the caller expects: pop eax; push imm32 (target); push eax; mov eax,imm32; jmp eax
constexpr size_t kForwardTargetOffset = 2;
constexpr size_t kForwardSize = 14;

void WriteDispatcher(BYTE* page, void* const* cell) {
  BYTE* p = page;
  std::memcpy(p, kDispatcherHead, sizeof(kDispatcherHead));
  p += sizeof(kDispatcherHead);
  const auto address = reinterpret_cast<uint32_t>(cell);
  std::memcpy(p, &address, 4);
  p += 4;
  std::memcpy(p, kDispatcherTail, sizeof(kDispatcherTail));
}

void WriteForwarder(BYTE* thunk, void* target, void* callWindowProc) {
  BYTE code[kForwardSize];
  code[0] = 0x58;
  code[1] = 0x68;
  std::memcpy(code + kForwardTargetOffset, &target, 4);
  code[6] = 0x50;
  code[7] = 0xB8;
  std::memcpy(code + 8, &callWindowProc, 4);
  code[12] = 0xFF;
  code[13] = 0xE0;
  std::memcpy(thunk, code, kForwardSize);
}

bool IsForwarder(const BYTE* thunk) {
  return thunk[0] == 0x58 && thunk[1] == 0x68 && thunk[6] == 0x50 && thunk[7] == 0xB8 && thunk[12] == 0xFF &&
         thunk[13] == 0xE0;
}
#endif
static_assert(kForwardSize <= kThunkSize);

// ---- the pool ------------------------------------------------------------------------------

SRWLOCK gPoolLock = SRWLOCK_INIT;
TThunkPoolRoot* gRoot = nullptr;

class TPoolGuard {
 public:
  TPoolGuard() { ::AcquireSRWLockExclusive(&gPoolLock); }
  ~TPoolGuard() { ::ReleaseSRWLockExclusive(&gPoolLock); }
  TPoolGuard(const TPoolGuard&) = delete;
  TPoolGuard& operator=(const TPoolGuard&) = delete;
};

// The root (the lock is held); null when it cannot be committed.
TThunkPoolRoot* Root() {
  if (!gRoot) {
    auto* root = static_cast<TThunkPoolRoot*>(
        ::VirtualAlloc(nullptr, kRootBlockSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!root) return nullptr;
    root->Magic = kPoolMagic;
    root->Entry = reinterpret_cast<void*>(&ThunkEntry);
    root->FirstPage = nullptr;
    root->FreeThunks = nullptr;
    root->Size = sizeof(TThunkPoolRoot);
    gRoot = root;
  }
  return gRoot;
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

// The thunk's code up to its data: the way into its page's dispatcher.
void ExpectedCall(const BYTE* thunk, BYTE (&bytes)[kDataOffset]) {
#if defined(__x86_64__)
  constexpr BYTE kLoadData[] = {0x48, 0x8D, 0x05, 0x05, 0x00, 0x00, 0x00};  // lea rax,[rip+5]
  std::memcpy(bytes, kLoadData, sizeof(kLoadData));
  bytes[sizeof(kLoadData)] = 0xE9;
#else
  bytes[0] = 0x90;
  bytes[1] = 0xE8;
#endif
  const BYTE* dispatcher = PageOf(thunk);
  const auto rel = static_cast<int32_t>(dispatcher - (thunk + kDataOffset));
  std::memcpy(bytes + kDataOffset - 4, &rel, 4);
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
  if (!gRoot || offset < kHeaderSize || (offset - kHeaderSize) % kThunkSize != 0 ||
      (offset - kHeaderSize) / kThunkSize >= kThunksPerPage)
    return false;
  for (const BYTE* p = gRoot->FirstPage; p; p = NextPage(p))
    if (p == page) return true;
  return false;
}

bool IsFree(const BYTE* thunk) {
  for (const BYTE* t = gRoot ? gRoot->FreeThunks : nullptr; t; t = NextFree(t))
    if (t == thunk) return true;
  return false;
}

bool AddPage(TThunkPoolRoot& root) {
  auto* page = static_cast<BYTE*>(
      ::VirtualAlloc(nullptr, kPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  if (!page) return false;
  WriteDispatcher(page, &root.Entry);
  std::memcpy(page + kNextPageOffset, &root.FirstPage, sizeof(root.FirstPage));
  root.FirstPage = page;
  for (size_t i = 0; i < kThunksPerPage; ++i) {
    BYTE* thunk = page + kHeaderSize + i * kThunkSize;
    WriteCall(thunk);
    SetNextFree(thunk, root.FreeThunks);
    std::memset(thunk + kDataOffset + sizeof(void*), 0, sizeof(void*));
    root.FreeThunks = thunk;
  }
  Flush(page, kPageSize);
  return true;
}

void* AllocThunk(TWindowMethodCode code, void* object, BYTE flag);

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

void* InitWindowThunk(void* thunk, TWindowMethodCode code, void* object) {
  if (!thunk) return nullptr;
  auto* t = static_cast<BYTE*>(thunk);
  void* target = nullptr;
  if (IsForwarder(t)) std::memcpy(&target, t + kForwardTargetOffset, sizeof(target));
  WriteCall(t);
  if (reinterpret_cast<uintptr_t>(code) > 0xFFFF) {
    std::memcpy(t + kDataOffset, &code, sizeof(code));
    std::memcpy(t + kDataOffset + sizeof(code), &object, sizeof(object));
  }
  Flush(t, kThunkSize);
  return target;
}

void RedirectWindowThunk(void* thunk, void* target, bool unicode) {
  if (!thunk || !target) return;
  auto* t = static_cast<BYTE*>(thunk);
  WriteForwarder(t, target, CallWindowProcAddress(unicode));
  Flush(t, kThunkSize);
}

void* AllocWindowThunk(TWindowMethodCode code, void* object) {
  return AllocThunk(code, object, 0);
}

void* AllocGuardedWindowThunk(TWindowMethodCode code, void* object) {
  return AllocThunk(code, object, 1);
}

void SetWindowThunkCallCounter(volatile LONG* counter) {
  gCallCounter.store(counter, std::memory_order_release);
}

namespace {
void* AllocThunk(TWindowMethodCode code, void* object, BYTE flag) {
  TPoolGuard guard;
  TThunkPoolRoot* root = Root();
  if (!root || (!root->FreeThunks && !AddPage(*root))) return nullptr;
  BYTE* thunk = root->FreeThunks;
  root->FreeThunks = NextFree(thunk);
  std::memcpy(thunk + kDataOffset, &code, sizeof(code));
  std::memcpy(thunk + kDataOffset + sizeof(code), &object, sizeof(object));
  thunk[kFlagOffset] = flag;
  Flush(thunk, kThunkSize);
  return thunk;
}
}  // namespace

void FreeWindowThunk(void* thunk) {
  auto* t = static_cast<BYTE*>(thunk);
  TPoolGuard guard;
  if (!t || !gRoot || t == gRoot->FreeThunks) return;
  // The address comes back out of a window's extra bytes, which other code can write:
  // only our own thunks, and only once, go back to the list.
  if (!IsOurThunk(t) || IsFree(t)) return;
  if (!CallIntact(t)) WriteCall(t);
  SetNextFree(t, gRoot->FreeThunks);
  std::memset(t + kDataOffset + sizeof(void*), 0, sizeof(void*));
  t[kFlagOffset] = 0;
  gRoot->FreeThunks = t;
  Flush(t, kThunkSize);
}

bool IsWindowThunk(const void* address) {
  TPoolGuard guard;
  return address && IsOurThunk(static_cast<const BYTE*>(address));
}

void* WindowThunkPoolRoot() {
  TPoolGuard guard;
  return Root();
}

bool AdoptWindowThunkPool(void* root) {
  if (!root) return false;
  MEMORY_BASIC_INFORMATION info{};
  if (::VirtualQuery(root, &info, sizeof(info)) != sizeof(info) || info.BaseAddress != root ||
      info.AllocationBase != root || info.State != MEM_COMMIT || info.Type != MEM_PRIVATE ||
      info.Protect != PAGE_READWRITE || info.RegionSize < kRootBlockSize)
    return false;
  auto* candidate = static_cast<TThunkPoolRoot*>(root);
  if (candidate->Magic != kPoolMagic || candidate->Size != sizeof(TThunkPoolRoot)) return false;
  TPoolGuard guard;
  if (gRoot == candidate) {
    gRoot->Entry = reinterpret_cast<void*>(&ThunkEntry);
    return true;
  }
  // A pool of this load that already handed out thunks is not dropped.
  if (gRoot && gRoot->FirstPage) return false;
  candidate->Entry = reinterpret_cast<void*>(&ThunkEntry);
  gRoot = candidate;
  return true;
}

HWND CreateUtilityWindow(HWND parent, const char* className, DWORD style, TWindowMethod method,
                         DWORD exStyle, const char* title) {
  const bool defaultName = !className || !*className;
  const char* name = defaultName ? DefaultUtilityWindowClass : className;
  EnsureClass(name, defaultName);
  HWND window =
      ::CreateWindowExA(exStyle, name, title, style, 0, 0, 0, 0, parent, nullptr, ThisModule(), nullptr);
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
