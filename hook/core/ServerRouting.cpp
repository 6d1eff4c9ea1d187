#include "hook/core/ServerRouting.h"

namespace hook {

TServerRoute RouteServerMessage(std::string_view receiver) {
  static constexpr std::string_view kPrefix = "plugins/";
  TServerRoute route;
  const size_t at = receiver.find(kPrefix);
  if (at == std::string_view::npos) return route;
  route.ToPlugin = true;
  const std::string_view rest = receiver.substr(at + kPrefix.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) {
    route.PluginName = rest;
  } else {
    route.PluginName = rest.substr(0, slash);
    route.HasSub = true;
    route.Sub = rest.substr(slash + 1);
  }
  return route;
}

int RegistrationBroadcastCode(int instance) {
  return instance == 1 ? 89 : 33;
}

int UnregistrationBroadcastCode(int instance) {
  return instance == 1 ? 90 : 3;
}

}  // namespace hook
