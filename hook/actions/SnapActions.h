// Registers the snapping actions (edges, edge zones, stretching) with the item classes and makes
// the edge snapping the library's own windows use, once per process.
#pragma once

namespace hook {

void RegisterSnapActions();

}  // namespace hook
