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

    // ---- The center's handler window ----
    // Window messages whose proof the window asks itself.
    {Center, WindowMessage, 0x0111, 0x0111, Refused,
     "WM_COMMAND: the center's menus hand back their choice and its own commands go through RunCommand"},
    {Center, WindowMessage, 0x0113, 0x0113, OwnTimer, "WM_TIMER: by its id below"},
    {Center, WindowMessage, 33769, 33769, RealInput, "the tray icon's callback: by its notification below"},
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
    {Center, TimerId, 22, 22, OwnTimer, "a round of the event log's upload"},
    {Center, TimerId, 131, 132, OwnTimer, "the monitors or the work area read again"},
    {Center, TimerId, 201, 201, OwnTimer, "the balloon's click: the new version's setup and the center's end"},

    // ---- The center's messenger server and command pipe ----

    // ---- The host's thread messages ----
    {Host, ServiceCode, 74, 75, RunToken, "the 64-bit programs' mouse hook on (74) and off (75)"},
    // Nothing else: the host sets no thread timers and has no other requests.

    // ---- The configuration program ----

    // ---- Named objects ----
    {Center, NamedObject, 0, 0, Refused, "(no named object listed yet)"},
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

}  // namespace roads
