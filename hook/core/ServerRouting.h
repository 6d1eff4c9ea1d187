// Where a center message for the hook library goes: "plugins/" anywhere in the receiver, then
// the plugin's name and optionally "/" and a sub-receiver.
#pragma once

#include <string>
#include <string_view>

namespace hook {

struct TServerRoute {
  bool ToPlugin = false;  // the prefix was found
  std::string PluginName;
  bool HasSub = false;
  std::string Sub;
};

TServerRoute RouteServerMessage(std::string_view receiver);

// Codes the library broadcasts to its plugins when a server instance registers or drops it.
int RegistrationBroadcastCode(int instance);
int UnregistrationBroadcastCode(int instance);
constexpr int kUnloadBroadcastCode = 44;

}  // namespace hook
