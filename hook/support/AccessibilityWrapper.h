// The accessible elements of a window through Active Accessibility: the walk of
// hook/support/AccessibleWalk over the window's IAccessible tree. The calling thread must have
// COM initialized. oleacc and oleaut32 are loaded on first use, so processes that never walk
// do not load them.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <memory>
#include <string>

#include "hook/support/AccessibleWalk.h"

namespace hook {

// Index of the root: 0 the client area (OBJID_CLIENT), 1 the system menu, 2 the title bar.
using TAccessibleElementProc = void (*)(void* userData, const std::wstring& name, int32_t role, int32_t parentRole,
                                        const RECT& rect, IAccessible* object, int depth);

void WalkAccessibleTree(HWND wnd, int rootIndex, int depth, TAccessibleElementProc callback, void* userData,
                        bool reportRoot, bool stopAtDocuments, bool includeOffscreen);

// The root element of the window for the same root indexes, for walks over the abstract element
// (WalkAccessibleNodesHeld); null when the window gives none.
std::shared_ptr<IAccNode> AccessibleRootNode(HWND wnd, int rootIndex);

}  // namespace hook
