#include "objectmodel/uMessengerRoutines.h"

#include "objectmodel/uMessengerProtocol.h"
#include "support/InitLog.h"
#include "support/Roads.h"
#include "support/RunToken.h"
#include "support/WinFuncs.h"

void AllowMessageFromAnyIntegrity(HWND window, UINT message) {
  if (WinFuncsBindings().ChangeWindowMessageFilterEx)
    CallChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
  else
    CallChangeWindowMessageFilter(message, MSGFLT_ADD);
}

void TDropLog::Dropped(const std::string& reason, const std::string& detail) {
  constexpr DWORD kIntervalMs = 1000;
  std::lock_guard<std::mutex> guard(FLock);
  ++FUnlogged;
  const DWORD now = ::GetTickCount();
  if (FLastTick != 0 && now - FLastTick < kIntervalMs) return;
  FLastTick = now ? now : 1;
  if (IsEventLoggerEnabled())
    WriteInitLogFields({FComponent, FPart, reason, detail, std::to_string(FUnlogged)});
  FUnlogged = 0;
}

bool CenterLoopQuitIsOurs(bool ownStop, TDropLog& foreign) {
  roads::TFacts facts;
  facts.OwnNote = ownStop;
  if (roads::Admit(roads::TProgram::Center, roads::TRoadKind::ThreadMessage, WM_QUIT, facts).Admitted) return true;
  foreign.Dropped("ForeignQuit", "a WM_QUIT the loop did not post: ignored");
  return false;
}

std::string NewClientToken() {
  std::string token(kClientTokenSize, '\0');
  return SystemRandom(token.data(), token.size()) ? token : std::string();
}

uint32_t NewTicketNumber() {
  uint32_t number = 0;
  for (int attempt = 0; attempt < 4 && number == 0; ++attempt)
    if (!SystemRandom(&number, sizeof(number))) return 0;
  return number;
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.empty() || a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}
