// Every road by which another program can reach ours, who may use it and the proof it takes.
//
// Threat model: two programs of one user at one integrity level are not separated by Windows.
// Any of them can post or send any message to any window or thread of ours, open our named
// objects, and read what the user can read. The aim is not a wall against such a program; it is
// that nothing guessable, posted or sent by another program runs an action, a program start, a
// macro, a setup or a shutdown, and that no name taken first stops the system silently.
//
// So every dispatcher of ours asks this table before it acts: a road or code that is not here is
// refused, and one that is here acts only with its proof. The proofs are what the system itself
// says (the process a pipe's client is, a press our own input watch saw, a timer we set), or a
// one-time number that only the two ends of one message ever saw; never what a packet claims.
//
// What stays open by Windows' own design, and why; each is logged where our program sees it,
// never silent, and loses no edit where the program can ask:
// - A close request: WM_CLOSE or WM_SYSCOMMAND SC_CLOSE to a main or handler window is how the
//   system and its tools (taskkill without /F, a session's end) ask a program to end. The center
//   ends on it as on its own close, restores every window it changed and writes a line naming the
//   close message; the configuration program's windows ask about unsaved edits first.
// - Key messages posted to a thread of ours and clicks that UI automation sends to buttons
//   (BM_CLICK, WM_COMMAND with a button's id and handle): the dialog manager takes them as the
//   user's, and accessibility tools rely on that (QueuedKey), so a button of ours does what a
//   click does.
// - Ending a process (TerminateProcess, taskkill /F): nothing can be run or asked in the ended
//   program; the next start restores what the journal keeps.
// - Starting our own programs with their switches: any program of the user may run them as the
//   user would; what such a start asks the running programs is what the switch says, nothing more.
// - Taking a name of ours first: it is never a wall, so a name found taken is told (a box and a
//   log line naming the holder) or passed over, never believed.
//
// Every program asks this table in one admission place (Admit below) that its window procedures,
// thread loops and request handlers pass through: the place reads what the system says about the
// asker and the table's row decides, so no handler keeps a check of its own for the same road.
//
// Platform-free: the table is read by the center, the host, the configuration program and both
// hook libraries, and its tests run natively.
#pragma once

#include <cstdint>
#include <span>

namespace roads {

// The program whose window, thread or object the road reaches.
enum class TProgram : uint8_t {
  Center,        // ZelquarCenter: its handler window, tray icon, messenger server
  Host,          // ZelquarCenter64: its thread messages
  Config,        // ZelquarConfig: its handler and main windows
  HookLibrary,   // zqlemb/zqlemb64 inside a hooked program: the service message, the messenger client
};

enum class TRoadKind : uint8_t {
  ServiceCode,        // the hook library's registered service message; code = its wParam
  WindowMessage,      // a plain window message to a window of ours; code = the message
  RegisteredMessage,  // one of our registered messages; code = its index in RegisterSharedMessages
  ThreadMessage,      // PostThreadMessage to a thread of ours; code = the message
  CommandCode,        // a messenger or pipe request's command code
  NamedObject,        // a kernel object or file others can open or create first; code = its index below
  TimerId,            // a WM_TIMER to a window of ours; code = the timer's id
  TrayNotification,   // a notification-area icon's callback message; code = its lParam (the mouse message)
};

// What a road needs before it acts.
enum class TProof : uint8_t {
  Refused,       // not taken from outside at all
  Harmless,      // answers, re-checks or re-registers only: nothing a user sees changes
  OwnNote,       // sent by the library to a window of its own process: a one-time note in that process
  CenterTicket,  // posted by the center: a one-time number that the library redeems with the center
                 // its service mapping names
  RealInput,     // a press or click that our own low-level input watch saw and that was not used yet
  RunToken,      // the run's token, which the center hands its host and nobody else
  PipeClient,    // the caller's process as the system reads it from the pipe lies in our program folder
  OwnTimer,      // a timer this program set and that is due
  Creator,       // a named object: made by us (first instance) or confirmed before it is believed
  RegisteredClient,  // a request carrying the token the center handed the client window of the
                     // process it names (the system says whose that window is)
  ClientWindow,      // a registered client's request for a window of its own process (or for
                     // the top-level window one of its windows lives in); or the program's own
                     // request made this moment by its own code
  QueuedKey,     // a key message this thread's own loop took from its queue and handed to the dialog
                 // manager: a posted key counts too, as does a click UI automation sends to a button
};

struct TRoad {
  TProgram Program;
  TRoadKind Kind;
  uint32_t First;  // the code, or the first of a range
  uint32_t Last;   // the last of the range (First for one code)
  TProof Proof;
  const char* Name;  // what the road does, for the log line of a refusal
};

// The codes of the NamedObject roads: each kernel object or file of ours that another program of
// the user can open or create before we do.
enum TNamedObject : uint32_t {
  kNamedCenterInstance,     // the center's single-instance mapping
  kNamedServiceMapping,     // the read-only service mapping the libraries find the center by
  kNamedRuleImages,         // the published rule images
  kNamedRunningEvent,       // the center-running event
  kNamedRestoreLock,        // the restore lock and its owner file
  kNamedMonitorData,        // the monitor-data mapping
  kNamedModuleMarks,        // "..._ModuleMark_<file>_<n>" and "..._ModuleMarkFull_<file>"
  kNamedLibraryCopy,        // the hook libraries' temporary copies, %TEMP%\Zelquar\zqlemb*.dll
  kNamedFileLocks,          // "<file>.lock" beside our configuration and log files
  kNamedCommandPipe,        // the center's command pipe
  kNamedConfigInstance,     // the configuration program's single-instance mapping
  kNamedConfigTicketPipe,   // the pipe through which a later start hands the running one its ticket
};

// The whole table.
std::span<const TRoad> AllRoads();

// The road that admits this code, or nullptr: not in the table, refused.
const TRoad* FindRoad(TProgram program, TRoadKind kind, uint32_t code);

// The proof the code needs: Refused when it is not in the table.
TProof RequiredProof(TProgram program, TRoadKind kind, uint32_t code);

// What the admission place read about one message or request from the system, never from the
// message itself. A fact that the place could not read stays false.
struct TFacts {
  bool PipeClient = false;        // came through the command pipe from a program of our folder
  bool RegisteredClient = false;  // carried the token of the client window of the process it names
  bool AskersWindow = false;      // the window it names is the asker's (see ClientWindow)
  bool OwnRequest = false;        // the program's own code made it this moment
  bool RealInput = false;         // a press or click our input watch saw, not used yet
  bool OwnNote = false;           // a note or request count this program left before it posted
  bool OwnTimer = false;          // a timer this program set and that is due
  bool RunToken = false;          // carried the run's token
  bool CenterTicket = false;      // a ticket the center issued, redeemed once
  bool Creator = false;           // a named object made by us or confirmed by the system
  bool QueuedKey = false;         // a key this thread's own loop took from its queue (see QueuedKey)
};

struct TAdmission {
  bool Admitted = false;
  const TRoad* Road = nullptr;  // the row that decided; nullptr when the code is not in the table
  const char* Why = "";         // for a refusal's log line: the proof that was missing
};

// The one admission place: whether a message or request on this road acts, given what the system
// said about it.
TAdmission Admit(TProgram program, TRoadKind kind, uint32_t code, const TFacts& facts);

}  // namespace roads
