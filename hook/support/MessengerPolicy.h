// Rules of the hook library's messenger client that need no window: what its wait takes as
// input, how long one request may try to reach the server, and which center commands only the
// library itself raises (never taken from the wire).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hook {

// The input a waiting client thread wakes for. Touch and pointer input exist from Windows 8
// on; an older system rejects a wait that names them.
uint32_t MessengerWaitMask(bool atLeastWindows8);

// Delivery of one request: attempts of this length with a pause between them, until the
// budget is spent; then the request counts as failed and the thread serves its queue again.
constexpr uint32_t kDeliveryAttemptMs = 1000;
constexpr uint32_t kDeliveryPauseMs = 50;
constexpr uint32_t kDeliveryBudgetMs = 10000;
// Whether another attempt may start after elapsedMs since the first one began.
bool MayRetryDelivery(uint32_t elapsedMs);

// The codes the library broadcasts to its plugins on registration, loss of registration and
// unload: a server message carrying one of them is dropped.
bool IsSelfRaisedCommand(int32_t commandCode);

// Which of the server windows of one class a client talks to. Only one center runs in a session,
// but any program may own a window of that class (a second center on its way out, a program that
// serves the protocol in its own process): the server of this very process first, then the one
// of the process that owns the center's handler window, then the first one found. Returns the
// index into the candidates (by their owning process ids), or -1 when there are none.
int ChooseMessengerServer(const std::vector<uint32_t>& candidateProcessIds, uint32_t ownProcessId,
                          uint32_t centerProcessId);

}  // namespace hook
