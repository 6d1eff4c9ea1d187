// What the center may ask a window to run at run time: the agent text of an automation request
// is taken only when it is a message agent that names an action and one of its operations, with
// no parameter beyond a short list. Anything else (a program to start and its arguments, a
// sub-agent, another agent class) is refused, since any process on the desktop may try to reach
// this path.
#pragma once

#include <string>
#include <string_view>

namespace hook {

// The registered type name of the agent text ("MESSAGEAGENT{...}"), its parameter string, and
// whether the text may run.
struct TAutomationAgentText {
  std::string TypeName;
  std::string Params;
  bool Allowed = false;
};
TAutomationAgentText CheckAutomationAgentText(std::string_view text);

}  // namespace hook
