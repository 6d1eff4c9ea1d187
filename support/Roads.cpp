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

    // ---- The center's messenger server and command pipe ----

    // ---- The host's thread messages ----

    // ---- The configuration program ----
    // WM_COMMAND (0x0111) to a form: OK or Cancel that names no control of ours clicks the form's
    // default or cancel button, only for the Enter or Escape the program's own loop handed the
    // dialog manager; a control's own notification goes to that control.
    {Config, WindowMessage, 0x0111, 0x0111, RealInput, "a form's OK or Cancel"},

    // ---- The center's input watch thread ----
    // WM_APP + 1 (0x8001): set the low-level hooks as the center's users want them; served only
    // for a request the center itself counted before it posted.
    {Center, ThreadMessage, 0x8001, 0x8001, OwnNote, "the input watch's hooks set again"},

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
