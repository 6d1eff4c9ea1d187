// UI contexts: texts that record what a window shows (selected pages, current items, the focused
// control), collected from the controls and applied back to them. A context is a parameter string
// of "params" groups (params set on the object of that level) and "control" groups (a path and a
// context for the object at it).
#pragma once

#include <string>

#include "objectmodel/core/BOMInterfaces.h"

class TUIControl;

enum class TUIContextMode {
  Full,
  // For contexts from outside the program (command line, answers of the center): only the params
  // that select what is shown are set; every other param of the text is dropped.
  NavigationOnly,
};

// The params a navigation-only context may set.
bool IsNavigationParam(std::string_view name);

// The context of a window's root control; the focused control is recorded last as the window's
// "ActiveControl" unless omitted (a focused radio button is never recorded).
std::string GetWindowUIContext(TUIControl* control, bool omitActiveControl);
void ApplyUIContext(const IBOMObjectPtr& object, const std::string& text,
                    TUIContextMode mode = TUIContextMode::Full);
// True when every param and every object that the context names exists.
bool CanApplyUIContext(const IBOMObjectPtr& object, const std::string& text);
// A context from outside the program: applied navigation-only, and only when CanApplyUIContext
// agrees. False when it was refused.
bool ApplyOutsideUIContext(const IBOMObjectPtr& object, const std::string& text);
