// Built into a test copy of the hook library only: the stand-in window extender, registered as
// "WINDOWEXTENDER", reports its life cycle with its process to the test's receiver window over
// WM_COPYDATA. Registered before the library's start runs (static initialisation precedes the
// library entry).
#include <windows.h>

#include <string>

#include "tests/hook/TestWindowExtender.h"

namespace {

constexpr char kReceiverClass[] = "ZqRuleProbeReceiver";
constexpr ULONG_PTR kExtenderReportCode = 0x5A45;

void Report(const std::string& event, HWND window, bool visible, const std::string& rule, uint32_t argument) {
  HWND receiver = ::FindWindowA(kReceiverClass, nullptr);
  if (!receiver) return;
  const std::string text = std::to_string(::GetCurrentProcessId()) + ";" + event + ";" +
                           std::to_string(reinterpret_cast<uintptr_t>(window)) + ";" + (visible ? "1" : "0") + ";" +
                           rule + ";" + std::to_string(argument);
  COPYDATASTRUCT data{kExtenderReportCode, static_cast<DWORD>(text.size() + 1), const_cast<char*>(text.c_str())};
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutA(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000,
                        &ignored);
}

[[maybe_unused]] const bool gRegistered = [] {
  zqtest::RegisterTestWindowExtender();
  zqtest::ExtenderReporter() = &Report;
  return true;
}();

}  // namespace
