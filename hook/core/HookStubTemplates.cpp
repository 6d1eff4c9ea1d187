#include "hook/core/HookStubTemplates.h"

#include <cstring>

namespace hook {

namespace {

// x86-64 (arguments in rcx, rdx, r8; the caller's 32-byte home area serves CallNextHookEx too):
//   mov rax, imm64            ; the record
//   cmp byte [rax], 0
//   je  pass
//   jmp qword [rax+16]        ; +24 in stub 2
// pass:
//   mov r9, r8 / mov r8, rdx / mov rdx, rcx / xor ecx, ecx
//   jmp qword [rax+8]         ; CallNextHookEx(0, code, wParam, lParam)
constexpr uint8_t kX64Stub1[] = {0x48, 0xB8, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x80, 0x38, 0x00,
                                 0x74, 0x03, 0xFF, 0x60, 0x10, 0x4D, 0x89, 0xC1, 0x49, 0x89, 0xD0, 0x48, 0x89,
                                 0xCA, 0x31, 0xC9, 0xFF, 0x60, 0x08};
constexpr uint8_t kX64Stub2[] = {0x48, 0xB8, 0x78, 0x56, 0x34, 0x22, 0x00, 0x00, 0x00, 0x00, 0x80, 0x38, 0x00,
                                 0x74, 0x03, 0xFF, 0x60, 0x18, 0x4D, 0x89, 0xC1, 0x49, 0x89, 0xD0, 0x48, 0x89,
                                 0xCA, 0x31, 0xC9, 0xFF, 0x60, 0x08};

// i386 (stdcall, three arguments on the stack):
//   mov eax, imm32
//   cmp byte [eax], 0
//   je  pass
//   jmp dword [eax+16]        ; +24 in stub 2; same arguments, same cleanup
// pass:
//   pop ecx / push 0 / push ecx   ; insert the hook handle argument under the return address
//   jmp dword [eax+8]         ; CallNextHookEx removes the four arguments
constexpr uint8_t kX86Stub1[] = {0xB8, 0x78, 0x56, 0x34, 0x12, 0x80, 0x38, 0x00, 0x74, 0x03,
                                 0xFF, 0x60, 0x10, 0x59, 0x6A, 0x00, 0x51, 0xFF, 0x60, 0x08};
constexpr uint8_t kX86Stub2[] = {0xB8, 0x78, 0x56, 0x34, 0x22, 0x80, 0x38, 0x00, 0x74, 0x03,
                                 0xFF, 0x60, 0x18, 0x59, 0x6A, 0x00, 0x51, 0xFF, 0x60, 0x08};

// The first occurrence of the 32-bit value at or after from; -1 when absent.
long FindValue(const uint8_t* bytes, size_t size, size_t from, uint32_t value) {
  for (size_t i = from; i + sizeof(value) <= size; ++i) {
    uint32_t here = 0;
    std::memcpy(&here, bytes + i, sizeof(here));
    if (here == value) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

bool BuildStubBytes(TStubMachine machine, uint64_t recordAddress, uint8_t (&out)[2 * kStubSize]) {
  // Padding is int3, so a stray jump into it stops at once.
  std::memset(out, 0xCC, sizeof(out));
  const bool x64 = machine == TStubMachine::X64;
  std::memcpy(out, x64 ? kX64Stub1 : kX86Stub1, x64 ? sizeof(kX64Stub1) : sizeof(kX86Stub1));
  std::memcpy(out + kStubSize, x64 ? kX64Stub2 : kX86Stub2, x64 ? sizeof(kX64Stub2) : sizeof(kX86Stub2));
  // The immediate is pointer-sized: 8 bytes in the 64-bit stubs, 4 in the 32-bit ones.
  const size_t width = x64 ? 8 : 4;
  const long first = FindValue(out, sizeof(out), 0, kStub1Placeholder);
  if (first < 0) return false;
  std::memcpy(out + first, &recordAddress, width);
  const long second = FindValue(out, sizeof(out), static_cast<size_t>(first) + width, kStub2Placeholder);
  if (second < 0) return false;
  std::memcpy(out + second, &recordAddress, width);
  return true;
}

}  // namespace hook
