// The per-thread hook stubs as bytes: machine code that loads the shared hook record's address
// from an immediate, and either jumps to the loaded library's procedure (record enabled) or
// passes the call to CallNextHookEx. Tail jumps only, no frame: the stub never appears in a
// stack that outlives it. Pure data and patching, so the layout can be checked anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hook {

// The record the stubs read; its layout is fixed because generated code reads it.
struct THookRecord {
  uint8_t Enabled;
  uint8_t Reserved[7];
  uint64_t CallNext;
  uint64_t CallWndProcTarget;
  uint64_t CallWndRetProcTarget;
  uint64_t Stub1;
  uint64_t Stub2;
};
static_assert(sizeof(THookRecord) == 48, "the stubs read fixed offsets");
static_assert(offsetof(THookRecord, CallNext) == 8 && offsetof(THookRecord, CallWndProcTarget) == 16 &&
                  offsetof(THookRecord, CallWndRetProcTarget) == 24 && offsetof(THookRecord, Stub1) == 32 &&
                  offsetof(THookRecord, Stub2) == 40,
              "record layout");

constexpr size_t kStubSize = 64;
constexpr uint32_t kStub1Placeholder = 0x12345678;
constexpr uint32_t kStub2Placeholder = 0x22345678;

enum class TStubMachine { X86, X64 };

// Writes the two stubs (2 x 64 bytes) for the machine into out and patches the record address
// over both placeholders; false (out undefined) when a placeholder is missing.
bool BuildStubBytes(TStubMachine machine, uint64_t recordAddress, uint8_t (&out)[2 * kStubSize]);

}  // namespace hook
