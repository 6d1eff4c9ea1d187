#include "support/GuardedCall.h"

// The call goes through a small routine of our own that carries its own exception handler,
// since the compiler offers no structured exception handling: on x86-64 a language handler in
// the routine's unwind data, on x86 a registration record on the handler chain. The handler
// marks the call as raised and resumes the routine right after the call, which restores the
// registers it saved and returns.
//
// On x86-64 the system finds that handler by walking the stack with the unwind data of every
// function on it. Wine's unimplemented entries raise from code that has none, so the walk
// never reaches the routine; for those (and only those) a vectored handler, present only
// while a guarded call runs, resumes the routine directly.

namespace {

// The state of one guarded call, shared with the routine and the handlers.
struct TGuardState {
  uintptr_t Frame;  // the routine's stack pointer after its prolog
  int Raised;
};

// Flags of an exception record while frames are being unwound.
constexpr DWORD kUnwindingFlags = 0x2 | 0x4;

}  // namespace

extern "C" uintptr_t ZqGuardedCallRaw(const void* fn, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                                      TGuardState* state);
extern "C" void ZqGuardedCallLanding();

#if defined(__x86_64__)

// Frame of ZqGuardedCallRaw after its prolog (S = rsp): the callee's home area at S+0, the
// state pointer at S+20h, xmm6..xmm15 at S+30h..S+C0h, r15, r14, r13, r12, rdi, rsi, rbx, rbp
// at S+D8h..S+110h, the return address at S+118h, the caller's fifth and sixth arguments at
// S+140h and S+148h.
asm(R"(
    .text
    .p2align 4
    .globl ZqGuardedCallRaw
    .def ZqGuardedCallRaw; .scl 2; .type 32; .endef
    .seh_proc ZqGuardedCallRaw
ZqGuardedCallRaw:
    pushq %rbp
    .seh_pushreg %rbp
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rsi
    .seh_pushreg %rsi
    pushq %rdi
    .seh_pushreg %rdi
    pushq %r12
    .seh_pushreg %r12
    pushq %r13
    .seh_pushreg %r13
    pushq %r14
    .seh_pushreg %r14
    pushq %r15
    .seh_pushreg %r15
    subq $0xD8, %rsp
    .seh_stackalloc 0xD8
    movaps %xmm6, 0x30(%rsp)
    .seh_savexmm %xmm6, 0x30
    movaps %xmm7, 0x40(%rsp)
    .seh_savexmm %xmm7, 0x40
    movaps %xmm8, 0x50(%rsp)
    .seh_savexmm %xmm8, 0x50
    movaps %xmm9, 0x60(%rsp)
    .seh_savexmm %xmm9, 0x60
    movaps %xmm10, 0x70(%rsp)
    .seh_savexmm %xmm10, 0x70
    movaps %xmm11, 0x80(%rsp)
    .seh_savexmm %xmm11, 0x80
    movaps %xmm12, 0x90(%rsp)
    .seh_savexmm %xmm12, 0x90
    movaps %xmm13, 0xA0(%rsp)
    .seh_savexmm %xmm13, 0xA0
    movaps %xmm14, 0xB0(%rsp)
    .seh_savexmm %xmm14, 0xB0
    movaps %xmm15, 0xC0(%rsp)
    .seh_savexmm %xmm15, 0xC0
    .seh_endprologue
    .seh_handler ZqGuardedCallHandler, @except
    movq 0x148(%rsp), %rax
    movq %rax, 0x20(%rsp)
    movq %rsp, (%rax)
    movq %rcx, %rax
    movq %rdx, %rcx
    movq %r8, %rdx
    movq %r9, %r8
    movq 0x140(%rsp), %r9
    callq *%rax
    .globl ZqGuardedCallLanding
ZqGuardedCallLanding:
    movaps 0x30(%rsp), %xmm6
    movaps 0x40(%rsp), %xmm7
    movaps 0x50(%rsp), %xmm8
    movaps 0x60(%rsp), %xmm9
    movaps 0x70(%rsp), %xmm10
    movaps 0x80(%rsp), %xmm11
    movaps 0x90(%rsp), %xmm12
    movaps 0xA0(%rsp), %xmm13
    movaps 0xB0(%rsp), %xmm14
    movaps 0xC0(%rsp), %xmm15
    addq $0xD8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rdi
    popq %rsi
    popq %rbx
    popq %rbp
    retq
    .seh_endproc
)");

extern "C" EXCEPTION_DISPOSITION ZqGuardedCallHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                      CONTEXT* context, DISPATCHER_CONTEXT* dispatch) {
  if (record->ExceptionFlags & kUnwindingFlags) return ExceptionContinueSearch;
  auto* state = *reinterpret_cast<TGuardState**>(static_cast<char*>(establisherFrame) + 0x20);
  state->Raised = 1;
  // Unwinds the callee's frames and resumes at the landing in our frame.
  ::RtlUnwindEx(establisherFrame, reinterpret_cast<void*>(&ZqGuardedCallLanding), record, nullptr, context,
                dispatch->HistoryTable);
  return ExceptionContinueSearch;
}

namespace {

constexpr DWORD kWineStubException = 0x80000100;

thread_local TGuardState* tCurrentGuard = nullptr;

LONG CALLBACK GuardedCallVectoredHandler(EXCEPTION_POINTERS* pointers) noexcept {
  TGuardState* state = tCurrentGuard;
  if (!state || pointers->ExceptionRecord->ExceptionCode != kWineStubException)
    return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT* context = pointers->ContextRecord;
  // Raised inside the callee: below the routine's frame on this thread's stack.
  if (!state->Frame || context->Rsp >= state->Frame) return EXCEPTION_CONTINUE_SEARCH;
  state->Raised = 1;
  context->Rsp = state->Frame;
  context->Rip = reinterpret_cast<DWORD64>(&ZqGuardedCallLanding);
  context->Rax = 0;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// Installed only for the time of the call, so that nothing of ours stays in the process's
// handler list (the hook library can be unloaded).
class TVectoredGuard {
 public:
  explicit TVectoredGuard(TGuardState* state) : FPrevious(tCurrentGuard) {
    tCurrentGuard = state;
    FHandle = ::AddVectoredExceptionHandler(1, &GuardedCallVectoredHandler);
  }
  ~TVectoredGuard() {
    if (FHandle) ::RemoveVectoredExceptionHandler(FHandle);
    tCurrentGuard = FPrevious;
  }
  TVectoredGuard(const TVectoredGuard&) = delete;
  TVectoredGuard& operator=(const TVectoredGuard&) = delete;

 private:
  TGuardState* FPrevious;
  void* FHandle = nullptr;
};

}  // namespace

#elif defined(__i386__)

// Stack of ZqGuardedCallRaw (cdecl) after its prolog: ebp, then ebx, esi, edi at ebp-4..-12,
// then the registration record at ebp-28: previous record, handler, our ebp, the state.
// A standard-call callee removes its own arguments, so the stack is rebuilt from ebp after
// the call.
asm(R"(
    .text
    .p2align 4
    .globl _ZqGuardedCallRaw
    .def _ZqGuardedCallRaw; .scl 2; .type 32; .endef
_ZqGuardedCallRaw:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl 28(%ebp)
    pushl %ebp
    pushl $_ZqGuardedCallHandler
    pushl %fs:0
    movl %esp, %fs:0
    movl 28(%ebp), %eax
    movl %esp, (%eax)
    pushl 24(%ebp)
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    call *8(%ebp)
    .globl _ZqGuardedCallLanding
_ZqGuardedCallLanding:
    leal -28(%ebp), %esp
    movl (%esp), %ecx
    movl %ecx, %fs:0
    addl $16, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _ZqGuardedCallResume
    .def _ZqGuardedCallResume; .scl 2; .type 32; .endef
_ZqGuardedCallResume:
    movl 4(%esp), %eax
    movl 8(%eax), %ebp
    xorl %eax, %eax
    jmp _ZqGuardedCallLanding
)");

namespace {
struct TGuardRegistration {
  TGuardRegistration* Previous;
  void* Handler;
  DWORD FramePointer;
  TGuardState* State;
};
}  // namespace

extern "C" [[noreturn]] void ZqGuardedCallResume(TGuardRegistration* registration);

// Like the compilers' own handlers: unwind the frames above ours, then continue in our frame
// directly (returning "continue execution" is refused for exceptions that cannot continue).
extern "C" EXCEPTION_DISPOSITION __cdecl ZqGuardedCallHandler(EXCEPTION_RECORD* record,
                                                              void* establisherFrame, CONTEXT*, void*) {
  if (record->ExceptionFlags & kUnwindingFlags) return ExceptionContinueSearch;
  auto* registration = static_cast<TGuardRegistration*>(establisherFrame);
  registration->State->Raised = 1;
  ::RtlUnwind(establisherFrame, nullptr, record, nullptr);
  ZqGuardedCallResume(registration);
}

#else
#error "guarded calls are built for x86 and x86-64 only"
#endif

bool GuardedCall(const void* fn, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                 uintptr_t& result) noexcept {
  result = 0;
  if (!fn) return false;
  TGuardState state{0, 0};
#if defined(__x86_64__)
  TVectoredGuard vectored(&state);
#endif
  const uintptr_t value = ZqGuardedCallRaw(fn, a, b, c, d, &state);
  if (static_cast<volatile int&>(state.Raised)) return false;
  result = value;
  return true;
}
