// One running instance per program and user: a small named mapping holds the first instance's
// process id and current window; a later start finds it there and passes its command to the
// running instance by the broadcast "DelayedCBCommand{...}", after a ticket handed through the
// instance's ticket pipe, whose server learns the sender's process from the system.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The 16 bytes of the mapping.
struct TStoredData {
  uint32_t ProcessID = 0;
  uint32_t Alignment = 0;
  uint64_t CurrentWnd = 0;  // the instance's current window, zero-extended; 0 while none is stored
};
static_assert(sizeof(TStoredData) == 16);

// Bit of a delayed command id that asks for the running instance's window to be brought forward.
// Application ids of the single-instance guard: the center's and the configuration program's.
// They live here, beside the guard, so that the model can ask for the center without linking it.
constexpr char kCenterAppId[] = "{0F6F07E1-6B99-4BE0-962D-27EDEA00D9B0}";
constexpr char kConfiguratorAppId[] = "{A735C3B9-D99F-4AD8-BA70-851759B576DD}";

constexpr int32_t kDelayedCommandActivate = 0x08000000;

class TSingleAppInstance {
 public:
  explicit TSingleAppInstance(const std::string& appId);

  // Whether another instance runs; creates the mapping when there is none, which makes this
  // process the first instance.
  bool AppAlreadyExist();
  // Whether another instance runs; never creates anything.
  bool CheckApp();
  // Passes the command to the running instance and, with kDelayedCommandActivate, brings its
  // window (as read by the last AppAlreadyExist or CheckApp) to the front. The ticket goes only to
  // a pipe served by the process the mapping names, when that is one of our programs; it is handed
  // over (or given up, after about three seconds) before the broadcast.
  // True when the instance took the ticket.
  bool ActivateFirstApp(int32_t delayedCommandId);

  // Whether the instance named by the mapping that the last AppAlreadyExist or CheckApp read is a
  // running process of this very program file. The name is no proof: any program of the session
  // can take it first. False, with why in words, when the mapping names no process, one that has
  // ended, or another program file.
  bool FirstInstanceIsThisProgram(std::string& why) const;

  const std::string& MappingName() const { return FAppID; }
  const TStoredData& StoredData() const { return FStoredData; }

 private:
  bool ReadExisting(HANDLE mapping);
  std::string FAppID;
  TStoredData FStoredData;
};

// The first instance records its current window (its active form) for later starts.
void SetSingleInstanceWindow(HWND window);
// Closes the mapping this process created (at program end; the mapping then disappears).
void CloseSingleInstanceMapping();

// The registered "DelayedCBCommand{...}" message.
UINT DelayedCBCommandMessage();

// The first instance (after AppAlreadyExist made it so) takes tickets for delayed commands from
// now on, through a pipe named after its mapping. False, with the holder or the error, when the
// pipe's name is another program's or the pipe could not be made: later starts then cannot pass
// their commands on.
bool ListenForDelayedCommands(std::string& holder);

// The ticket pipe's name for the mapping's name ("Local\\{...}").
std::wstring DelayedCommandPipeName(const std::string& mappingName);

// Whether a DelayedCBCommand (wParam, lParam) that reached this first instance was sent by one
// of our own programs. The broadcast itself carries no sender, and anything written where any
// program of the user can write proves nothing, so a sender first hands a ticket through the
// instance's pipe; the pipe's server takes it only from a client whose program, as the system
// names it, lies in our program folder. The command is accepted only when a fresh ticket matches
// it; a matching ticket is used up.
bool AcceptDelayedCommand(WPARAM wParam, LPARAM lParam);
