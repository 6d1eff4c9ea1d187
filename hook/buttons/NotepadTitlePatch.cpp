#include "hook/buttons/NotepadTitlePatch.h"

#include <mutex>

#include "hook/buttons/TitleBarColors.h"
#include "hook/core/LocalStorage.h"
#include "hook/support/HookRoutines.h"
#include "hook/support/HostProcess.h"
#include "hook/support/MemRoutines.h"
#include "support/Version.h"
#include "support/WinFuncs.h"

namespace hook {

namespace {

using TSetWindowTextW = BOOL(WINAPI*)(HWND, LPCWSTR);

struct TPatchState {
  std::mutex Lock;
  int Starts = 0;
  void* Slot = nullptr;
  TSetWindowTextW Real = nullptr;
};

TPatchState& State() {
  static TPatchState state;
  return state;
}

TSetWindowTextW RealSetWindowText() {
  static const auto real =
      reinterpret_cast<TSetWindowTextW>(
          reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "SetWindowTextW")));
  return real;
}

// The size of a mapped module from its own headers (SizeOfImage sits at the same place in 32-bit
// and 64-bit optional headers).
size_t ImageSize(const uint8_t* base) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) return 0;
  const uint8_t* nt = base + dos->e_lfanew;
  if (*reinterpret_cast<const DWORD*>(nt) != IMAGE_NT_SIGNATURE) return 0;
  return *reinterpret_cast<const DWORD*>(nt + 24 + 56);
}

}  // namespace

bool NotepadTitlePatchWanted(bool atLeastWindows10, uint32_t buildNumber, const std::string& hostExeName) {
  return atLeastWindows10 && buildNumber >= 18362 && hostExeName == "notepad.exe";
}

BOOL WINAPI PatchedSetWindowText(HWND wnd, LPCWSTR text) {
  // Our code in the host's call: the library is not let go while it runs.
  struct TInFlight {
    TInFlight() noexcept { IncActiveCallCount(); }
    ~TInFlight() { DecActiveCallCount(); }
  } inFlight;
  std::wstring current;
  // The same title again: reported as set (a caller checking the result must not see a failure
  // for a title that is what it asked for).
  if (text && GetWindowTextInternal(wnd, current) && ::IsWindow(wnd) && current == text) return TRUE;
  const TSetWindowTextW real = RealSetWindowText();
  return real ? real(wnd, text) : FALSE;
}

void StartNotepadTitlePatch(bool wanted, HMODULE module) {
  TPatchState& state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  if (state.Starts++ > 0 || !wanted || !module) return;
  const TSetWindowTextW real = RealSetWindowText();
  if (!real) return;
  const auto* base = reinterpret_cast<const uint8_t*>(module);
  const uint8_t* slot = FindImportSlot(base, ImageSize(base), static_cast<uint64_t>(reinterpret_cast<uintptr_t>(real)));
  // A program that binds the function another way gets no patch.
  if (!slot) return;
  state.Slot = const_cast<uint8_t*>(slot);
  state.Real = real;
  PatchPointer(state.Slot, reinterpret_cast<uintptr_t>(&PatchedSetWindowText));
}

void StopNotepadTitlePatch() {
  TPatchState& state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  if (state.Starts == 0 || --state.Starts > 0) return;
  if (state.Slot && state.Real) PatchPointer(state.Slot, reinterpret_cast<uintptr_t>(state.Real));
  state.Slot = nullptr;
  state.Real = nullptr;
}

void SetNotepadTitlePatchActive(bool active) {
  TPatchState& state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  if (!state.Slot || !state.Real) return;
  PatchPointer(state.Slot, active ? reinterpret_cast<uintptr_t>(&PatchedSetWindowText)
                                  : reinterpret_cast<uintptr_t>(state.Real));
}

bool NotepadTitlePatchInstalled() {
  TPatchState& state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  return state.Slot != nullptr;
}

void StartCaptionUnit() {
  // Runs while the library is being loaded: nothing here loads another library (the common
  // controls are loaded when an action first needs them).
  InitHostProcessFlags();
  StartNotepadTitlePatch(NotepadTitlePatchWanted(GetOSVersionFlags().AtLeast10, GetOSBuildNumber(), GetHostExeName()),
                         ::GetModuleHandleW(nullptr));
}

void StopCaptionUnit() {
  StopNotepadTitlePatch();
  RemoveTitleBarColorHook();
}

}  // namespace hook
