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

    // ---- Named objects ----
    // Creator: made by us first (a name found taken is refused with a box and a log line, or
    // passed over), or what it says is confirmed by the system before it is believed.
    {Center, NamedObject, kNamedCenterInstance, kNamedCenterInstance, Creator,
     "single-instance mapping: a holder that is no copy of our program is told and logged"},
    {Center, NamedObject, kNamedServiceMapping, kNamedServiceMapping, Creator,
     "service mapping: one that exists before the start is refused with a box and a log line"},
    {Center, NamedObject, kNamedSessionSecret, kNamedSessionSecret, Creator,
     "secret mapping: a random name, made again on a clash"},
    {Center, NamedObject, kNamedRuleImages, kNamedRuleImages, Creator,
     "rule images: read-only to all, written through the maker's handle"},
    {Center, NamedObject, kNamedRunningEvent, kNamedRunningEvent, Harmless,
     "center-running event: only tells whether a center runs"},
    {Center, NamedObject, kNamedRestoreLock, kNamedRestoreLock, Creator,
     "restore lock: waited for only while its owner file names a running program of our folder"},
    {Center, NamedObject, kNamedMonitorData, kNamedMonitorData, Harmless,
     "monitor data: what the monitors are; read, never acted on"},
    {Center, NamedObject, kNamedModuleMarks, kNamedModuleMarks, Creator,
     "module marks: a hint; only a process's module list refuses a start, naming process and path"},
    {Center, NamedObject, kNamedLibraryCopy, kNamedLibraryCopy, Creator,
     "library copy: used only when its bytes equal the program file's under a handle that denies "
     "writes; otherwise the program folder's file, with a log line"},
    {Center, NamedObject, kNamedFileLocks, kNamedFileLocks, Creator,
     "file locks: a lock file held by another program is said as such, waited for with a bound, "
     "and the file read again once free; log lines are appended all the same"},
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
