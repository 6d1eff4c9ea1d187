// A minimal global-hook library: once the system maps it into another process's GUI thread,
// it reports that process's id to the installing test over WM_COPYDATA.
#include <windows.h>

namespace {
HINSTANCE gInstance = nullptr;
HHOOK gHook = nullptr;  // valid in the installing process only; CallNextHookEx ignores it
LONG gReported = 0;

constexpr char kReceiverClass[] = "ZqSmokeHookReceiver";
constexpr ULONG_PTR kReportCode = 0x5A51;

void ReportOnce() {
  if (::InterlockedExchange(&gReported, 1) != 0) return;
  HWND receiver = ::FindWindowA(kReceiverClass, nullptr);
  if (!receiver) return;
  DWORD receiverPid = 0;
  ::GetWindowThreadProcessId(receiver, &receiverPid);
  const DWORD pid = ::GetCurrentProcessId();
  if (receiverPid == pid) return;  // the installer itself is not the point
  COPYDATASTRUCT cds{kReportCode, sizeof(pid), const_cast<DWORD*>(&pid)};
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutA(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                        SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &ignored);
}

LRESULT CALLBACK GetMessageProc(int code, WPARAM wp, LPARAM lp) noexcept {
  if (code >= 0) ReportOnce();
  return ::CallNextHookEx(gHook, code, wp, lp);
}
}  // namespace

extern "C" __declspec(dllexport) BOOL InstallSmokeHook() {
  if (gHook) return TRUE;
  gHook = ::SetWindowsHookExA(WH_GETMESSAGE, &GetMessageProc, gInstance, 0);
  return gHook != nullptr;
}

extern "C" __declspec(dllexport) void UninstallSmokeHook() {
  if (gHook) ::UnhookWindowsHookEx(gHook);
  gHook = nullptr;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gInstance = instance;
    ::DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
