#include "config/controls/BOM_UI_Context.h"

#include "config/controls/BOM_UI_Controls.h"
#include "support/Routines.h"

bool IsNavigationParam(std::string_view name) {
  for (const char* allowed : {"CurrentPage", "CurrentChild", "CurrentPath", "UIElementName", "ActiveControl"})
    if (SameTextAscii(name, allowed)) return true;
  return false;
}

std::string GetWindowUIContext(TUIControl* control, bool omitActiveControl) {
  if (!control) return std::string();
  control->Notify(3, 0, std::string());
  std::string text = control->GetUIContext();
  if (omitActiveControl) return text;
  // The window keeps the path of its focused control in "ActiveControl".
  std::string path = control->GetParamStr("ActiveControl", "-undefined-");
  if (path != "-undefined-") {
    if (IBOMObjectPtr active = control->FindObject(path); active && SameTextAscii(active->GetTypeName(), "radiobutton"))
      return text;
    const std::string main = control->GetParamStr("MainControlName", "-undefined-");
    if (!main.empty() && main != "-undefined-" && path.rfind(main, 0) == 0)
      path = "main_control" + path.substr(main.size());
  }
  return text + "\\params={\\ActiveControl=" + path + "}";
}

void ApplyUIContext(const IBOMObjectPtr& object, const std::string& text, TUIContextMode mode) {
  if (!object) return;
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(text, pairs);
  for (const auto& pair : pairs) {
    if (SameTextAscii(pair[0], "params")) {
      TTwoArrayOfString params;
      SplitToNameValuePairs(pair[1], params);
      for (const auto& param : params) {
        if (param[0].empty()) continue;
        if (mode == TUIContextMode::NavigationOnly && !IsNavigationParam(param[0])) continue;
        object->SetParam(param[0], Variant(param[1]));
      }
    } else if (SameTextAscii(pair[0], "control")) {
      TTwoArrayOfString group;
      SplitToNameValuePairs(pair[1], group);
      IBOMObjectPtr target;
      for (const auto& item : group) {
        if (SameTextAscii(item[0], "name"))
          target = object->FindObject(item[1]);
        else if (SameTextAscii(item[0], "context") && target)
          ApplyUIContext(target, item[1], mode);
      }
    }
  }
}

bool CanApplyUIContext(const IBOMObjectPtr& object, const std::string& text) {
  if (!object) return false;
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(text, pairs);
  for (const auto& pair : pairs) {
    if (SameTextAscii(pair[0], "params")) {
      TTwoArrayOfString params;
      SplitToNameValuePairs(pair[1], params);
      for (const auto& param : params)
        if (!param[0].empty() && !object->ParamExists(param[0])) return false;
    } else if (SameTextAscii(pair[0], "control")) {
      TTwoArrayOfString group;
      SplitToNameValuePairs(pair[1], group);
      IBOMObjectPtr target;
      for (const auto& item : group) {
        if (SameTextAscii(item[0], "name")) {
          target = object->FindObject(item[1]);
          if (!target) return false;
        } else if (SameTextAscii(item[0], "context")) {
          if (!CanApplyUIContext(target, item[1])) return false;
        }
      }
    }
  }
  return true;
}

bool ApplyOutsideUIContext(const IBOMObjectPtr& object, const std::string& text) {
  if (!CanApplyUIContext(object, text)) return false;
  ApplyUIContext(object, text, TUIContextMode::NavigationOnly);
  return true;
}
