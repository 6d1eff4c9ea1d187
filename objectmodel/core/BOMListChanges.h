// A count, for the whole process, of the items added to the model's lists. A walk over the tree
// that remembers it found nothing of a kind below an object may trust that while the count stays
// the same: only an addition can bring something where there was nothing.
#pragma once

#include <cstdint>

uint64_t BOMListsGeneration();
// For what the lists cannot see themselves (an object taking up one of its lists as special).
void NoteBOMListsChanged();
