// What every window action of hook/actions shares beyond the action base (hook/core/Actions.h):
// the reading of Boolean parameters, the remembered operation of an action in the registry key
// of its rule ("<name>_CurrentOperation"), the guard of the action's own window changes, and the
// z-order part of a window-position change that a frozen state cancels.
#pragma once

#include <windows.h>

#include <string>

#include "support/Variants.h"

namespace hook {

class IWindowHandler;

// A Boolean parameter through the one parameter-string reader ("True"/"False" in any case,
// integers as non-zero = true); def when the value is no Boolean.
bool ActionParamToBoolean(const Variant& value, bool def);

// "<actionName>_CurrentOperation": the registry value that remembers an action's last operation.
std::string CurrentOperationValueName(const std::string& actionName);
// The remembered operation name from the rule's key (HKEY_CURRENT_USER, read-only); empty
// without a handler, key or value.
std::string LoadSavedOperationName(const IWindowHandler* handler, const std::string& actionName);
// Writes the operation name into the rule's key, creating the key; false on any failure.
bool SaveOperationName(const IWindowHandler* handler, const std::string& actionName,
                       const std::string& operationName);

// Set while the action itself changes the window, cleared on every way out (exceptions too), so
// that the action's message filters can tell its own changes from the program's.
class TInternalChange {
 public:
  explicit TInternalChange(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
  ~TInternalChange() { FFlag = FOld; }
  TInternalChange(const TInternalChange&) = delete;
  TInternalChange& operator=(const TInternalChange&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

// The change may move the window in the z-order (neither SWP_NOZORDER nor SWP_NOOWNERZORDER).
bool ChangesZOrder(const WINDOWPOS& pos);
// Drops the z-order part of a change; moving and sizing still happen.
void CancelZOrderChange(WINDOWPOS& pos);

}  // namespace hook
