#include "support/Roads.h"

#include <iterator>

namespace roads {

namespace {

using enum TProgram;
using enum TRoadKind;
using enum TProof;

// One row a road. Kept in sections by program; a new road is added here before any code acts on it.
constexpr TRoad kRoads[] = {
    // ---- The hook library's service message (to a hooked window) ----
    // The library's dispatcher asks before any handler sees the message. OwnNote: sent by the
    // library to a window of its own process, which leaves a one-time note there first.
    // CenterTicket: posted by the center with a fresh random number that the library redeems with
    // the center its service mapping names (the library's own raw-input road sends the same code
    // with a note). Harmless: nothing a user sees changes, or the handler acts only on a record of
    // its own process that the argument names.
    {HookLibrary, ServiceCode, 1, 1, OwnNote, "window attached (runs the rule's 'when the window appears' actions)"},
    {HookLibrary, ServiceCode, 2, 2, Harmless, "register the window again"},
    {HookLibrary, ServiceCode, 3, 3, OwnNote, "close the window's extender"},
    {HookLibrary, ServiceCode, 4, 4, OwnNote, "title-bar buttons changed"},
    {HookLibrary, ServiceCode, 5, 5, OwnNote, "window minimized to the tray or an edge"},
    {HookLibrary, ServiceCode, 6, 6, Harmless, "caption changed: shown again"},
    {HookLibrary, ServiceCode, 7, 7, OwnNote, "tray icon removed"},
    {HookLibrary, ServiceCode, 10, 10, Harmless, "ping (answered)"},
    {HookLibrary, ServiceCode, 15, 15, CenterTicket, "hot key pressed (runs its actions)"},
    {HookLibrary, ServiceCode, 16, 16, OwnNote, "maximize-to-desktop monitors chosen"},
    {HookLibrary, ServiceCode, 17, 17, OwnNote, "move to a monitor (deferred request)"},
    {HookLibrary, ServiceCode, 19, 19, Harmless, "after-phase of a message (only an id of this process's list)"},
    {HookLibrary, ServiceCode, 20, 20, OwnNote, "run the automation agent"},
    // 21, 28 and 29 are sent by components outside the system, which cannot prove themselves:
    // refused, so that no other program runs a click's actions, the monitor selector or a move.
    {HookLibrary, ServiceCode, 21, 21, Refused, "click on a hot spot reported from outside"},
    {HookLibrary, ServiceCode, 23, 23, Harmless, "notify an action's observers (shown again)"},
    {HookLibrary, ServiceCode, 24, 24, Harmless, "register the window"},
    {HookLibrary, ServiceCode, 28, 28, Refused, "taskbar preview: monitor selector"},
    {HookLibrary, ServiceCode, 29, 29, Refused, "taskbar preview: next monitor"},
    {HookLibrary, ServiceCode, 30, 30, OwnNote, "check the subclassing (may close and re-register the extender)"},
    // From the mouse hook's process, so without a note: the handlers take only a system cursor and
    // capture only for the very window, in its own thread.
    {HookLibrary, ServiceCode, 31, 31, Harmless, "set a system cursor"},
    {HookLibrary, ServiceCode, 33, 34, Harmless, "set or release the capture for the window itself"},
    {HookLibrary, ServiceCode, 35, 36, OwnNote, "create or destroy the toggle window"},
    {HookLibrary, ServiceCode, 40, 41, OwnNote, "lay the title-bar buttons out again / keep the edge icon"},
    {HookLibrary, ServiceCode, 43, 43, Harmless, "transparency popup request (only a live request record of this process)"},
    {HookLibrary, ServiceCode, 46, 47, OwnNote, "read the title-bar colours / restart their timer"},
    {HookLibrary, ServiceCode, 49, 49, OwnNote, "pick the title-bar colour"},
    {HookLibrary, ServiceCode, 55, 55, OwnNote, "colourization changed"},
    {HookLibrary, ServiceCode, 65, 65, Harmless, "free a window stub (only one this thread queued)"},
    {HookLibrary, ServiceCode, 66, 66, Harmless, "unhook a thread (only a request id of this process)"},
    {HookLibrary, ServiceCode, 67, 67, OwnNote, "apply the rule again (re-runs its 'when the window appears' actions)"},
    {HookLibrary, ServiceCode, 70, 70, OwnNote, "drag step (moves the window with the mouse)"},

    // ---- The center's handler window ----
    {Center, ServiceCode, 76, 76, CenterTicket, "redeem a hot key's ticket (the id of the post that carried it, once)"},
    // Window messages whose proof the window asks itself.
    {Center, WindowMessage, 0x0111, 0x0111, Refused,
     "WM_COMMAND: the center's menus hand back their choice and its own commands go through RunCommand"},
    {Center, WindowMessage, 0x0113, 0x0113, OwnTimer, "WM_TIMER: by its id below"},
    {Center, WindowMessage, 33769, 33769, RealInput, "the tray icon's callback: by its notification below"},
    {Center, WindowMessage, 33768, 33768, Harmless, "shows the center's own running state in its event (no argument taken)"},
    {Center, WindowMessage, 33770, 33772, Harmless, "the tray icon shown again, the shell's hook window registered again"},
    {Center, WindowMessage, 33790, 33791, Harmless, "runs the reloads and commands the center itself queued"},
    {Center, WindowMessage, 33792, 33792, Harmless, "sets the timers the center's own threads asked for"},
    // The tray icon's notifications that act; the others (moves, presses) do nothing.
    {Center, TrayNotification, 0x0202, 0x0202, RealInput, "a click on the tray icon: the configuration program"},
    {Center, TrayNotification, 0x0203, 0x0203, RealInput, "a double click on the tray icon: the configuration program"},
    {Center, TrayNotification, 0x0204, 0x0204, RealInput, "the right button down on the tray icon"},
    {Center, TrayNotification, 0x0205, 0x0205, RealInput, "the right button up on the tray icon: the tray menu"},
    {Center, TrayNotification, 0x0405, 0x0405, RealInput,
     "a click on the balloon (NIN_BALLOONUSERCLICK): the new version's setup, through timer 201"},
    // The handler window's timers: each acts only when the center set it and it is due.
    {Center, TimerId, 3, 3, OwnTimer, "the rules' pictures again after a theme change"},
    {Center, TimerId, 4, 4, OwnTimer, "the working set trimmed"},
    {Center, TimerId, 7, 7, OwnTimer, "the tray icon tried again"},
    {Center, TimerId, 12, 12, OwnTimer, "the automatic update check"},
    {Center, TimerId, 14, 14, OwnTimer, "the log console's events saved"},
    {Center, TimerId, 21, 21, OwnTimer, "the new-version balloon"},
    {Center, TimerId, 23, 23, OwnTimer, "whether the pointer is on the notification area"},
    {Center, TimerId, 22, 22, OwnTimer, "a round of the event log's upload"},
    {Center, TimerId, 131, 132, OwnTimer, "the monitors or the work area read again"},
    {Center, TimerId, 201, 201, OwnTimer, "the balloon's click: the new version's setup and the center's end"},

    // ---- The center's messenger server and command pipe ----
    // Request codes, whatever receiver a request names (a code means one thing at every receiver
    // that takes it). The ones that steer the center come only through its command pipe, whose
    // client the system names; the hook libraries' requests come to the server window, and one
    // that names a window acts only for a registered client and a window of its own process.
    {Center, CommandCode, 1, 1, Harmless, "a hooked window's rule report"},
    {Center, CommandCode, 2, 4, PipeClient, "reload the rules and options, close the center"},
    {Center, CommandCode, 5, 6, ClientWindow,
     "open the configuration program on the rule of a window of the asking client (6: or the default rule)"},
    {Center, CommandCode, 10, 12, PipeClient, "suspend, resume, hand over the pending configuration command"},
    {Center, CommandCode, 13, 13, ClientWindow, "open the configuration program to leave a window of the asking client out"},
    {Center, CommandCode, 14, 14, PipeClient, "hand over the commands waiting for the configuration program"},
    {Center, CommandCode, 15, 15, Harmless, "a hooked window's rule report after a caption change"},
    {Center, CommandCode, 16, 17, ClientWindow, "a hidden window of the asking client's process, or its restore"},
    {Center, CommandCode, 22, 22, RealInput, "type a macro into the asking program"},
    {Center, CommandCode, 23, 23, Harmless, "the alignment's scaler request (no receiver acts on it)"},
    {Center, CommandCode, 31, 31, ClientWindow, "quick settings for a window of the asking client (or the center's hot key's)"},
    {Center, CommandCode, 33, 33, PipeClient, "publish the rules as at the start"},
    {Center, CommandCode, 35, 35, PipeClient, "publish the skins again"},
    {Center, CommandCode, 37, 37, ClientWindow, "quick settings from the hot spot a client's mouse hook saw on its window"},
    {Center, CommandCode, 39, 39, Harmless, "a plugin's settings, answered"},
    {Center, CommandCode, 45, 45, ClientWindow, "drag a window of the asking client (or the top-level window one of its windows lives in)"},
    {Center, CommandCode, 51, 51, ClientWindow, "a window region for a window of the asking client"},
    {Center, CommandCode, 75, 75, RegisteredClient, "a registered client's event log line"},
    {Center, CommandCode, 76, 76, Harmless, "the monitor mover's request (no receiver acts on it)"},
    {Center, CommandCode, 88, 88, ClientWindow, "the snap assist after the asking client snapped a window of its own"},

    // ---- The host's thread messages ----
    {Host, ServiceCode, 74, 75, RunToken, "the 64-bit programs' mouse hook on (74) and off (75)"},
    // Nothing else: the host sets no thread timers and has no other requests.

    // ---- The configuration program ----
    // WM_COMMAND (0x0111) to a form: OK or Cancel that names no control of ours clicks the form's
    // default or cancel button, only for an Enter or Escape the program's own loop took from its
    // queue and handed the dialog manager. A key posted to the thread is such a key too, and a
    // button click from UI automation is accepted by design; a sent or posted WM_COMMAND alone is
    // not. A control's own notification goes to that control.
    {Config, WindowMessage, 0x0111, 0x0111, QueuedKey, "a form's OK or Cancel"},
    // WM_QUIT (0x0012) to its thread: ends the program's loop only after its own quit; another's
    // is ignored with a log line (an edit would be lost without a question).
    {Config, ThreadMessage, 0x0012, 0x0012, OwnNote, "WM_QUIT: the loop ends after the program's own quit"},
    // WM_APP + 0x151 (0x8151) to the handler window: the center has commands for the program. It
    // carries nothing; the program asks the center for them through the command pipe.
    {Config, WindowMessage, 0x8151, 0x8151, Harmless, "the center's commands wait: fetched through its pipe"},
    // WM_COPYDATA (0x004A) to the handler window carries no command any more: refused.

    // ---- The center's input watch thread ----
    // WM_APP + 1 (0x8001): set the low-level hooks as the center's users want them; served only
    // for a request the center itself counted before it posted.
    {Center, ThreadMessage, 0x8001, 0x8001, OwnNote, "the input watch's hooks set again"},
    // WM_QUIT (0x0012): ends a loop of the center (the main thread's, the messenger server's, the
    // input watch's) only after that part's own stop; another's is ignored with a log line.
    {Center, ThreadMessage, 0x0012, 0x0012, OwnNote, "WM_QUIT: a loop ends after its own stop"},

    // ---- Named objects ----
    // Creator: made by us first (a name found taken is refused with a box and a log line, or
    // passed over), or what it says is confirmed by the system before it is believed.
    {Center, NamedObject, kNamedCenterInstance, kNamedCenterInstance, Creator,
     "single-instance mapping: a holder that is no copy of our program is told and logged"},
    {Center, NamedObject, kNamedServiceMapping, kNamedServiceMapping, Creator,
     "service mapping: one that exists before the start is refused with a box and a log line"},
    {Center, NamedObject, kNamedRuleImages, kNamedRuleImages, Creator,
     "rule images: read-only to all, written through the maker's handle; each name has a random "
     "part drawn at its publication, and a library takes only the image the service mapping names "
     "before and after its open; a publication that fails is said in a box and the log"},
    {Center, NamedObject, kNamedRunningEvent, kNamedRunningEvent, Harmless,
     "center-running event: only tells whether a center runs"},
    {Center, NamedObject, kNamedRestoreLock, kNamedRestoreLock, Creator,
     "restore lock: waited for only while its holder serves the lock's proof pipe from a program of "
     "our folder (the system names the pipe's server); the owner file is a claim for the log only, "
     "and a lock held by anything else is logged as such and passed over"},
    {Center, NamedObject, kNamedMonitorData, kNamedMonitorData, Harmless,
     "monitor data: what the monitors are; read, never acted on"},
    {Center, NamedObject, kNamedModuleMarks, kNamedModuleMarks, Creator,
     "module marks: a hint; only a process's module list refuses a start, naming process and path"},
    {Center, NamedObject, kNamedLibraryCopy, kNamedLibraryCopy, Creator,
     "library copy: used only when its bytes equal the program file's under a handle that denies "
     "writes; otherwise the program folder's file, with a log line"},
    {Center, NamedObject, kNamedFileLocks, kNamedFileLocks, Creator,
     "file locks: a lock file held by another program is said as such, waited for with a bound, "
     "and the file read again once free; a save that cannot be written says so in a box and stays "
     "unsaved, so that every way out asks again; log lines are appended all the same"},
    {Center, NamedObject, kNamedCommandPipe, kNamedCommandPipe, Creator,
     "command pipe: every instance made at the start; ours only once a client connection of the center's "
     "own names it as the server, else the holder is told and logged"},
    {Config, NamedObject, kNamedConfigInstance, kNamedConfigInstance, Creator,
     "single-instance mapping: a holder that is no copy of the configuration program is told and logged"},
    {Config, NamedObject, kNamedConfigTicketPipe, kNamedConfigTicketPipe, Creator,
     "ticket pipe: a later start's ticket is taken only from a client the system names in our program "
     "folder, and handed only to the process the mapping names; a holder of the name is told and logged"},
};

}  // namespace

std::span<const TRoad> AllRoads() { return {std::begin(kRoads), std::end(kRoads)}; }

const TRoad* FindRoad(TProgram program, TRoadKind kind, uint32_t code) {
  for (const TRoad& road : kRoads)
    if (road.Program == program && road.Kind == kind && road.First <= code && code <= road.Last &&
        road.Proof != Refused)
      return &road;
  return nullptr;
}

TProof RequiredProof(TProgram program, TRoadKind kind, uint32_t code) {
  const TRoad* road = FindRoad(program, kind, code);
  return road ? road->Proof : Refused;
}

TAdmission Admit(TProgram program, TRoadKind kind, uint32_t code, const TFacts& facts) {
  TAdmission result;
  result.Road = FindRoad(program, kind, code);
  if (!result.Road) {
    result.Why = "not a road of ours";
    return result;
  }
  switch (result.Road->Proof) {
    case Refused:
      break;
    case Harmless:
      result.Admitted = true;
      break;
    case OwnNote:
      result.Admitted = facts.OwnNote;
      result.Why = "no note of ours";
      break;
    case CenterTicket:
      result.Admitted = facts.CenterTicket;
      result.Why = "no ticket of the center";
      break;
    case RealInput:
      result.Admitted = facts.RealInput;
      result.Why = "no press or click of the user";
      break;
    case RunToken:
      result.Admitted = facts.RunToken;
      result.Why = "not the run's token";
      break;
    case PipeClient:
      result.Admitted = facts.PipeClient;
      result.Why = "a command that steers the center, not through its pipe";
      break;
    case OwnTimer:
      result.Admitted = facts.OwnTimer;
      result.Why = "not a timer of ours that is due";
      break;
    case Creator:
      result.Admitted = facts.Creator;
      result.Why = "not made by us";
      break;
    case RegisteredClient:
      result.Admitted = facts.RegisteredClient || facts.OwnRequest;
      result.Why = "not a registered client";
      break;
    case ClientWindow:
      result.Admitted = facts.OwnRequest || (facts.RegisteredClient && facts.AskersWindow);
      result.Why = facts.RegisteredClient ? "a window of another process" : "not a registered client";
      break;
    case QueuedKey:
      result.Admitted = facts.QueuedKey;
      result.Why = "no key from the thread's own queue";
      break;
  }
  if (result.Admitted) result.Why = "";
  return result;
}

}  // namespace roads
