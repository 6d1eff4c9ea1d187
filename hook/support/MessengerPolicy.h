// Rules of the hook library's messenger client that need no window: what its wait takes as
// input, how long one request may try to reach the server, and which center commands only the
// library itself raises (never taken from the wire).
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace hook
