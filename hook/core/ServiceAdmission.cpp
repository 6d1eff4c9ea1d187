#include "hook/core/ServiceAdmission.h"

#include "hook/core/CenterEndpoint.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "support/Roads.h"
#include "support/SharedIdentifiers.h"

namespace hook {

namespace {

// The center answers from its handler thread; a busy one still counts, a hung one does not.
constexpr UINT kRedeemTimeoutMs = 1000;

bool TakeNote(HWND window, HWND observer, WPARAM code, LPARAM argument) {
  return TakeOwnServiceCode(window, code, argument) ||
         (observer && observer != window && TakeOwnServiceCode(observer, code, argument));
}

}  // namespace

bool AdmitServiceCode(HWND window, HWND observer, WPARAM code, LPARAM& argument) {
  if (code > 0xFFFFFFFFu) return false;
  using roads::TProof;
  switch (roads::RequiredProof(roads::TProgram::HookLibrary, roads::TRoadKind::ServiceCode, static_cast<uint32_t>(code))) {
    case TProof::Harmless:
      return true;
    case TProof::OwnNote:
      return TakeNote(window, observer, code, argument);
    case TProof::CenterTicket: {
      // The library's own road leaves a note with the plain argument; the center's post carries a
      // ticket in its place.
      if (TakeNote(window, observer, code, argument)) return true;
      const uint32_t value = RedeemCenterTicket(static_cast<uint32_t>(argument));
      if (value == 0) return false;
      argument = static_cast<LPARAM>(value);
      return true;
    }
    default:
      return false;
  }
}

uint32_t RedeemCenterTicket(uint32_t ticket) {
  if (ticket == 0) return 0;
  const HWND center = CenterEndpoint().Handler;
  if (!center) return 0;
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutW(center, RegisterSharedMessages().ServiceMessage, svcConfirmHotKey,
                             static_cast<LPARAM>(ticket), SMTO_ABORTIFHUNG, kRedeemTimeoutMs, &answer))
    return 0;
  // An id is a global atom: 16 bits.
  return answer <= 0xFFFF ? static_cast<uint32_t>(answer) : 0;
}

}  // namespace hook
