#include "hook/actions/ActionConventions.h"

#include "hook/core/WindowPart.h"
#include "support/RegistryRoutines.h"

namespace hook {

bool ActionParamToBoolean(const Variant& value, bool def) {
  if (value.IsBoolean()) return value.AsBoolean();
  const auto text = value.TryAsString();
  return text ? ParamTextToBooleanDef(*text, def) : def;
}

std::string CurrentOperationValueName(const std::string& actionName) {
  return actionName + "_CurrentOperation";
}

std::string LoadSavedOperationName(const IWindowHandler* handler, const std::string& actionName) {
  if (!handler) return {};
  const std::string path = handler->GetRegistryParamsPath();
  if (path.empty()) return {};
  std::string text;
  if (!RegistryReadString(HKEY_CURRENT_USER, path, CurrentOperationValueName(actionName), text)) return {};
  return text;
}

bool SaveOperationName(const IWindowHandler* handler, const std::string& actionName,
                       const std::string& operationName) {
  if (!handler) return false;
  const std::string path = handler->GetRegistryParamsPath();
  // An empty path would write into the root of HKEY_CURRENT_USER.
  if (path.empty()) return false;
  return RegistryWriteString(HKEY_CURRENT_USER, path, CurrentOperationValueName(actionName), operationName);
}

bool ChangesZOrder(const WINDOWPOS& pos) {
  return (pos.flags & (SWP_NOZORDER | SWP_NOOWNERZORDER)) == 0;
}

void CancelZOrderChange(WINDOWPOS& pos) {
  pos.hwndInsertAfter = nullptr;
  pos.flags |= SWP_NOZORDER | SWP_NOOWNERZORDER;
}

}  // namespace hook
