// Built into a test copy of the hook library only: plugins under the library's four names that
// report every center code they receive, with their process and name, to the test's receiver
// window over WM_COPYDATA. Registered before the library's start runs (static initialisation
// precedes the library entry).
#include <windows.h>

#include <string>

#include "hook/core/EmbeddedApplication.h"

namespace {

constexpr char kReceiverClass[] = "ZqHookProbeReceiver";
constexpr ULONG_PTR kProbeReportCode = 0x5A52;

class TProbePlugin : public hook::TAbstractPlugin {
 public:
  explicit TProbePlugin(const std::string& name) : TAbstractPlugin(name) {}
  void OnMessageFromServer(int32_t commandCode, const std::string& commandData) override {
    HWND receiver = ::FindWindowA(kReceiverClass, nullptr);
    if (!receiver) return;
    const std::string text = std::to_string(::GetCurrentProcessId()) + ";" + GetName() + ";" +
                             std::to_string(commandCode) + ";" + std::to_string(commandData.size());
    COPYDATASTRUCT data{kProbeReportCode, static_cast<DWORD>(text.size() + 1), const_cast<char*>(text.c_str())};
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                          2000, &ignored);
  }
};

std::shared_ptr<hook::IPlugin> MakeProbe(const std::string& name) {
  return std::make_shared<TProbePlugin>(name);
}

[[maybe_unused]] const bool gRegistered = [] {
  for (const char* name : hook::kStandardPluginNames) hook::RegisterPluginFactory(name, &MakeProbe);
  return true;
}();

}  // namespace
