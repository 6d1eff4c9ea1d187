// Routines that both ends of the messenger use: the message filter of the windows, the rate-limited
// log of dropped packets, and the session secret that proves a request comes from one of our
// programs.
//
// The center's server keeps a second message-only window for the commands that steer it. That
// window is not opened to lower integrity levels, and a request it serves carries the session
// secret, which the center keeps in a mapping that only processes of its user at its integrity
// level or above can read (no read-up). Our clients read the secret only after they checked that
// the server window belongs to one of our programs, so a stand-in window learns nothing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "support/Handles.h"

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

// Lets lower-integrity processes send the message to the window (Windows 7 and later) or to the
// whole process (Windows Vista, which has no per-window filter).
void AllowMessageFromAnyIntegrity(HWND window, UINT message);

constexpr size_t kMessengerSecretSize = 32;

// The secret of one server process, held in its mapping for as long as the object lives. The
// mapping's name ends in a random part that the server's own-programs window carries as its title:
// a name made from the process id alone could be taken by anyone beforehand for every likely id.
class TMessengerSecret {
 public:
  // A fresh random secret in a mapping of a fresh name; Valid() is false when either could not be
  // made (the restricted commands are then refused; Error() says why).
  TMessengerSecret();
  bool Valid() const { return FValid; }
  const std::string& Error() const { return FError; }
  // The random part of the mapping's name: 16 upper-case hexadecimal digits (empty when not valid).
  const std::string& NamePart() const { return FNamePart; }
  // Whether the proof is the secret (compared in constant time).
  bool Matches(std::string_view proof) const;
  std::string Value() const { return std::string(FSecret, FValid ? kMessengerSecretSize : 0); }

 private:
  TUniqueHandle FMapping;
  char FSecret[kMessengerSecretSize] = {};
  std::string FNamePart, FError;
  bool FValid = false;
};

// A fresh client token (kClientTokenSize random bytes); empty when none could be made.
std::string NewClientToken();
// A fresh random number other than 0, for a one-time ticket that travels in a message; 0 when none
// could be made.
uint32_t NewTicketNumber();
// Whether two secrets are equal and not empty (compared in constant time).
bool SameSecret(std::string_view a, std::string_view b);

// Posted by the center to the configuration program's handler window: commands wait for it. The
// message carries nothing; the program asks for them (request code 14) through the center's
// command pipe, whose server the system names. Win32 does not say who sent a window message and
// anything a program of the user can read, another can read too, so no command travels in one.
constexpr UINT kMsgConfiguratorCommandsWaiting = 0x8151;  // WM_APP + 0x151
// Request code 14's answer: the waiting commands, each ended by a zero byte.
constexpr char kConfiguratorCommandEnd = '\0';

// The name of the secret's mapping of a server process with the random part of its name.
std::string MessengerSecretMappingName(DWORD serverProcessId, const std::string& namePart);
// The secret of the server that owns the window (its own-programs window, whose title is the
// name's random part), read only when the window belongs to one of our programs; empty when it
// cannot be had.
std::string ReadMessengerSecret(HWND serverWindow);
