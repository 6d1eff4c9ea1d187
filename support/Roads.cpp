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
    // Request codes, whatever receiver a request names (a code means one thing at every receiver
    // that takes it). The ones that steer the center come only through its command pipe, whose
    // client the system names; the hook libraries' requests come to the server window.
    {Center, CommandCode, 1, 1, Harmless, "a hooked window's rule report"},
    {Center, CommandCode, 2, 4, PipeClient, "reload the rules and options, close the center"},
    {Center, CommandCode, 5, 6, Harmless, "open the configuration program on a window's rule"},
    {Center, CommandCode, 10, 12, PipeClient, "suspend, resume, hand over the pending configuration command"},
    {Center, CommandCode, 13, 13, Harmless, "open the configuration program to leave a window out"},
    {Center, CommandCode, 15, 15, Harmless, "a hooked window's rule report after a caption change"},
    {Center, CommandCode, 16, 17, Harmless, "a hidden window of the asking client's process, or its restore"},
    {Center, CommandCode, 22, 22, RealInput, "type a macro into the asking program"},
    {Center, CommandCode, 23, 23, Harmless, "the alignment's scaler request (no receiver acts on it)"},
    {Center, CommandCode, 31, 31, Harmless, "quick settings for a window of the asking client"},
    {Center, CommandCode, 33, 33, PipeClient, "publish the rules as at the start"},
    {Center, CommandCode, 35, 35, PipeClient, "publish the skins again"},
    {Center, CommandCode, 37, 37, Harmless, "quick settings from the hot spot a client's mouse hook saw"},
    {Center, CommandCode, 39, 39, Harmless, "a plugin's settings, answered"},
    {Center, CommandCode, 45, 45, Harmless, "drag a window of the asking client"},
    {Center, CommandCode, 51, 51, Harmless, "a window region for a window of the asking client"},
    {Center, CommandCode, 75, 75, Harmless, "a registered client's event log line"},
    {Center, CommandCode, 76, 76, Harmless, "the monitor mover's request (no receiver acts on it)"},
    {Center, CommandCode, 88, 88, Harmless, "snap a window of the asking client"},

    // ---- The host's thread messages ----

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
