// Routines that both ends of the messenger use: the message filter of the windows, the rate-limited
// log of dropped packets, and the random values the server hands out (client tokens, tickets).
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

// Logs a packet that was dropped as malformed or refused (when event logging is on): at most one
// line a second per kind of sender, with the number of packets dropped since the last line, so
// that a flood cannot flood the log.
class TDropLog {
 public:
  TDropLog(std::string component, std::string part)
      : FComponent(std::move(component)), FPart(std::move(part)) {}
  void Dropped(const std::string& reason, const std::string& detail);

 private:
  std::mutex FLock;
  std::string FComponent, FPart;
  DWORD FLastTick = 0;
  uint64_t FUnlogged = 0;
};

// Whether a WM_QUIT a loop of the center took ends it: only the loop's own stop (ownStop) does.
// Any program can post WM_QUIT to any thread, so another's is ignored with a line in the loop's
// drop log.
bool CenterLoopQuitIsOurs(bool ownStop, TDropLog& foreign);

// Lets lower-integrity processes send the message to the window (Windows 7 and later) or to the
// whole process (Windows Vista, which has no per-window filter).
void AllowMessageFromAnyIntegrity(HWND window, UINT message);

// A fresh client token (kClientTokenSize random bytes); empty when none could be made.
std::string NewClientToken();
// A fresh random number other than 0, for a one-time ticket that travels in a message; 0 when none
// could be made.
uint32_t NewTicketNumber();
// Whether two tokens are equal and not empty (compared in constant time).
bool SameSecret(std::string_view a, std::string_view b);

// Posted by the center to the configuration program's handler window: commands wait for it. The
// message carries nothing; the program asks for them (request code 14) through the center's
// command pipe, whose server the system names. Win32 does not say who sent a window message and
// anything a program of the user can read, another can read too, so no command travels in one.
constexpr UINT kMsgConfiguratorCommandsWaiting = 0x8151;  // WM_APP + 0x151
// Request code 14's answer: the waiting commands, each ended by a zero byte.
constexpr char kConfiguratorCommandEnd = '\0';
