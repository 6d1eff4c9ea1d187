#include "hook/support/MessengerPolicy.h"

namespace hook {

uint32_t MessengerWaitMask(bool atLeastWindows8) {
  // Spelled out: the platform header's QS_ALLINPUT already contains the touch and pointer bits
  // when it targets Windows 8 or later.
  constexpr uint32_t kKey = 0x0001, kMouseMove = 0x0002, kMouseButton = 0x0004, kPostMessage = 0x0008,
                     kTimer = 0x0010, kPaint = 0x0020, kSendMessage = 0x0040, kHotKey = 0x0080,
                     kRawInput = 0x0400, kTouch = 0x0800, kPointer = 0x1000;
  uint32_t mask = kKey | kMouseMove | kMouseButton | kPostMessage | kTimer | kPaint | kSendMessage | kHotKey | kRawInput;
  if (atLeastWindows8) mask |= kTouch | kPointer;
  return mask;
}

bool MayRetryDelivery(uint32_t elapsedMs) {
  return elapsedMs + kDeliveryPauseMs + kDeliveryAttemptMs <= kDeliveryBudgetMs;
}

bool IsSelfRaisedCommand(int32_t commandCode) {
  switch (commandCode) {
    case 3:
    case 33:
    case 44:
    case 89:
    case 90:
      return true;
    default:
      return false;
  }
}

}  // namespace hook
