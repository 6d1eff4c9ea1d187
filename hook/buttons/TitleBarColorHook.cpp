#include "hook/buttons/TitleBarColorHook.h"

#include <objbase.h>

#include <atomic>
#include <mutex>

#include "hook/buttons/TitleBarAccessibility.h"
#include "hook/buttons/TitleBarColors.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/MemRoutines.h"
#include "support/GuardedCall.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"

// The forwarder: the replaced method's parameter list is not published, so it is called with the
// caller's registers as they came (the first four arguments, integer and floating point) and the
// next twelve stack slots copied from the caller's frame (the caller owns them; slots beyond the
// real arguments are read, passed and ignored). Its result is kept (rax and xmm0) while the frame
// window is told. The frame is described for the system's unwinder.
// A 32-bit method pops its own arguments, whose count is not published either: the 32-bit
// forwarder leaves the caller's frame as it is and jumps into the method, with the caller's return
// address swapped for its own (kept per thread, with the object); back from the method it tells
// the frame window and returns to the caller. On 32-bit Windows the application frame host is a
// 32-bit program, with the 32-bit library in it.
extern "C" void* ZqTitleBarHookEnter() noexcept;
extern "C" void ZqTitleBarHookLeave(void* self) noexcept;
extern "C" uint64_t ZqTitleBarHookEnter32(void* returnAddress, void* self) noexcept;
extern "C" void* ZqTitleBarHookLeave32() noexcept;
#if defined(__x86_64__)
extern "C" void ZqTitleBarHookThunk();
asm(R"(
  .text
  .globl ZqTitleBarHookThunk
  .def ZqTitleBarHookThunk; .scl 2; .type 32; .endef
  .seh_proc ZqTitleBarHookThunk
ZqTitleBarHookThunk:
  pushq %rbp
  .seh_pushreg %rbp
  pushq %rbx
  .seh_pushreg %rbx
  subq $0xF8, %rsp
  .seh_stackalloc 0xF8
  .seh_endprologue
  movq %rcx, 0x80(%rsp)
  movq %rdx, 0x88(%rsp)
  movq %r8, 0x90(%rsp)
  movq %r9, 0x98(%rsp)
  movdqu %xmm0, 0xA0(%rsp)
  movdqu %xmm1, 0xB0(%rsp)
  movdqu %xmm2, 0xC0(%rsp)
  movdqu %xmm3, 0xD0(%rsp)
  movq %rcx, %rbx
  call ZqTitleBarHookEnter
  movq %rax, %rbp
  xorl %r10d, %r10d
1:
  movq 0x130(%rsp,%r10,8), %r11
  movq %r11, 0x20(%rsp,%r10,8)
  incq %r10
  cmpq $12, %r10
  jb 1b
  movq 0x80(%rsp), %rcx
  movq 0x88(%rsp), %rdx
  movq 0x90(%rsp), %r8
  movq 0x98(%rsp), %r9
  movdqu 0xA0(%rsp), %xmm0
  movdqu 0xB0(%rsp), %xmm1
  movdqu 0xC0(%rsp), %xmm2
  movdqu 0xD0(%rsp), %xmm3
  movl $0x80004001, %eax
  testq %rbp, %rbp
  jz 2f
  call *%rbp
2:
  movq %rax, 0xE0(%rsp)
  movdqu %xmm0, 0xE8(%rsp)
  movq %rbx, %rcx
  call ZqTitleBarHookLeave
  movq 0xE0(%rsp), %rax
  movdqu 0xE8(%rsp), %xmm0
  addq $0xF8, %rsp
  popq %rbx
  popq %rbp
  ret
  .seh_endproc
)");
#elif defined(__i386__)
extern "C" void ZqTitleBarHookThunk();
// At entry: the caller's return address at (esp), the object at 4(esp). Enter gives the method
// (eax) and whether the call was recorded (edx); only a recorded call gets its return address
// swapped. Leave gives the caller's return address back; the method's result (eax, edx) is kept.
asm(R"(
  .text
  .globl _ZqTitleBarHookThunk
  .def _ZqTitleBarHookThunk; .scl 2; .type 32; .endef
_ZqTitleBarHookThunk:
  pushl 4(%esp)
  pushl 4(%esp)
  call _ZqTitleBarHookEnter32
  addl $8, %esp
  testl %edx, %edx
  jz 1f
  movl $2f, (%esp)
1:
  jmp *%eax
2:
  pushl %eax
  pushl %edx
  call _ZqTitleBarHookLeave32
  movl %eax, %ecx
  popl %edx
  popl %eax
  jmp *%ecx
)");
#endif

namespace hook {

namespace {

constexpr GUID kImmersiveShell = {0xB9B05098, 0x3E30, 0x483F, {0x87, 0xF7, 0x02, 0x7C, 0xA7, 0x8D, 0xA2, 0x87}};
constexpr GUID kViewCollectionOwner = {0xD6DEFAB3, 0xDBB9, 0x4413, {0x8A, 0xF9, 0x55, 0x45, 0x86, 0xFD, 0xFF, 0x94}};
constexpr GUID kApplicationView = {0x143715D9, 0xA015, 0x40EA, {0xB6, 0x95, 0xD5, 0xCC, 0x26, 0x7E, 0x36, 0xEE}};
constexpr GUID kApplicationViewBefore15063 = {0xB8152923, 0x60A9, 0x4061, {0xB4, 0x31, 0x08, 0x90, 0xED, 0x86, 0x36, 0x66}};

void** MethodTable(void* object) { return *static_cast<void***>(object); }

template <class F>
F Method(void* object, int index) {
  return reinterpret_cast<F>(MethodTable(object)[index]);
}

void Release(void* object) {
  if (object) static_cast<IUnknown*>(object)->Release();
}

#if defined(__x86_64__) || defined(__i386__)
// Only the builds with a forwarder patch a method table (see above).
HMODULE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &module);
  return module;
}
#endif

std::atomic<int> gHookInstalled{0};
std::mutex gPatchLock;
void** gPatchedSlot = nullptr;
// What the forwarder calls; kept after the method is written back, for calls still on their way.
std::atomic<void*> gReplacedMethod{nullptr};
std::atomic<int> gFrameWindowMethod{23};

// The immersive shell's views; the title-bar object of the first that has one gets the hook.
void HookFirstViewTitleBar(uint32_t build) {
  const HMODULE frameModule = ::GetModuleHandleW(L"ApplicationFrame.dll");
  if (!frameModule) return;
  TComThreadScope com;
  void* shell = nullptr;
  if (FAILED(::CoCreateInstance(kImmersiveShell, nullptr, CLSCTX_LOCAL_SERVER, kViewCollectionOwner, &shell)) || !shell)
    return;
  using TGetViews = HRESULT(STDMETHODCALLTYPE*)(void*, void**);
  void* views = nullptr;
  const HRESULT got = Method<TGetViews>(shell, 5)(shell, &views);
  Release(shell);
  if (FAILED(got) || !views) return;
  using TGetCount = HRESULT(STDMETHODCALLTYPE*)(void*, UINT*);
  using TGetAt = HRESULT(STDMETHODCALLTYPE*)(void*, UINT, REFIID, void**);
  using TGetTitleBar = HRESULT(STDMETHODCALLTYPE*)(void*, void**);
  UINT count = 0;
  if (FAILED(Method<TGetCount>(views, 3)(views, &count))) count = 0;
  const GUID& viewId = build >= 15063 ? kApplicationView : kApplicationViewBefore15063;
  const int titleBarMethod = build >= 14295 ? 18 : 17;
  for (UINT i = 0; i < count; ++i) {
    void* view = nullptr;
    if (FAILED(Method<TGetAt>(views, 4)(views, i, viewId, &view)) || !view) continue;
    void* titleBar = nullptr;
    const HRESULT hr = Method<TGetTitleBar>(view, titleBarMethod)(view, &titleBar);
    Release(view);
    if (FAILED(hr) || !titleBar) continue;
    HookTitleBarObject(titleBar, frameModule, TitleBarHookLayoutFor(build));
    Release(titleBar);
    break;
  }
  Release(views);
}

}  // namespace

TTitleBarHookLayout TitleBarHookLayoutFor(uint32_t build) {
  TTitleBarHookLayout layout;
  layout.NotifyMethod = build >= 17134 && build <= 19040 ? 10 : 8;
  layout.FrameWindowMethod = build >= 19041   ? 23
                             : build >= 18267 ? 25
                             : build >= 17713 ? 24
                             : build >= 17134 ? 22
                             : build >= 15063 ? 20
                                              : 17;
  return layout;
}

bool TitleBarHookAvailable() {
#if defined(__x86_64__) || defined(__i386__)
  return true;
#else
  return false;
#endif
}

bool HookTitleBarObject(void* object, HMODULE frameModule, const TTitleBarHookLayout& layout) {
#if defined(__x86_64__) || defined(__i386__)
  if (!object || !frameModule || layout.NotifyMethod < 3 || layout.FrameWindowMethod < 3) return false;
  void** table = MethodTable(object);
  if (ModuleOf(table) != frameModule || ModuleOf(table[layout.NotifyMethod]) != frameModule) return false;
  std::lock_guard guard(gPatchLock);
  if (gPatchedSlot) return false;
  gReplacedMethod = table[layout.NotifyMethod];
  gFrameWindowMethod = layout.FrameWindowMethod;
  gPatchedSlot = &table[layout.NotifyMethod];
  PatchPointer(gPatchedSlot, reinterpret_cast<uintptr_t>(&ZqTitleBarHookThunk));
  return true;
#else
  (void)object, (void)frameModule, (void)layout;
  return false;
#endif
}

void UnhookTitleBarObject() {
  std::lock_guard guard(gPatchLock);
  if (!gPatchedSlot) return;
  PatchPointer(gPatchedSlot, reinterpret_cast<uintptr_t>(gReplacedMethod.load()));
  gPatchedSlot = nullptr;
}

void InstallTitleBarColorHook() {
  const uint32_t build = GetOSBuildNumber();
  if (build < 10240) return;
  int expected = 0;
  if (!gHookInstalled.compare_exchange_strong(expected, 1)) return;
  // The switch stays on even when nothing could be hooked: the colour timer still notices changes.
  if (!TitleBarHookAvailable()) return;
  try {
    HookFirstViewTitleBar(build);
  } catch (...) {
  }
}

void RemoveTitleBarColorHook() {
  int expected = 1;
  if (gHookInstalled.compare_exchange_strong(expected, 0)) UnhookTitleBarObject();
}

bool IsTitleBarColorHookInstalled() { return gHookInstalled.load() == 1; }

}  // namespace hook

// The forwarder's two calls: the library stays loaded while a call runs through it.
extern "C" void* ZqTitleBarHookEnter() noexcept {
  hook::IncActiveCallCount();
  return hook::gReplacedMethod.load();
}

namespace {

// Tells the object's frame window that its title bar changed.
void TellFrameWindow(void* self) noexcept {
  try {
    if (self) {
      using TFrameWindow = HRESULT(STDMETHODCALLTYPE*)(void*, HWND*);
      HWND frame = nullptr;
      // A method that raises instead of answering tells nobody.
      const auto frameWindow = hook::Method<TFrameWindow>(self, hook::gFrameWindowMethod);
      if (SUCCEEDED(GuardedHResult(frameWindow, E_FAIL, self, &frame)) && frame && ::IsWindow(frame))
        hook::PostOwnServiceCode(frame, hook::svcRestartTitleColorTimer, 0);
    }
  } catch (...) {
  }
}

#if defined(__i386__)
// The 32-bit forwarder's calls under way on this thread (a method may call into the hook again):
// their callers' return addresses and objects, innermost last.
struct TPendingCalls {
  static constexpr int kDepth = 16;
  void* ReturnAddress[kDepth];
  void* Self[kDepth];
  int Count;
};
thread_local TPendingCalls tPendingCalls{};
#endif

}  // namespace

extern "C" void ZqTitleBarHookLeave(void* self) noexcept {
  TellFrameWindow(self);
  hook::DecActiveCallCount();
}

#if defined(__i386__)
extern "C" uint64_t ZqTitleBarHookEnter32(void* returnAddress, void* self) noexcept {
  void* method = hook::gReplacedMethod.load();
  TPendingCalls& calls = tPendingCalls;
  // Deeper than that the call goes on untold, with its own return address.
  if (calls.Count >= TPendingCalls::kDepth) return reinterpret_cast<uintptr_t>(method);
  calls.ReturnAddress[calls.Count] = returnAddress;
  calls.Self[calls.Count] = self;
  ++calls.Count;
  hook::IncActiveCallCount();
  return reinterpret_cast<uintptr_t>(method) | (uint64_t{1} << 32);
}

extern "C" void* ZqTitleBarHookLeave32() noexcept {
  TPendingCalls& calls = tPendingCalls;
  --calls.Count;
  void* const returnAddress = calls.ReturnAddress[calls.Count];
  TellFrameWindow(calls.Self[calls.Count]);
  hook::DecActiveCallCount();
  return returnAddress;
}
#endif
