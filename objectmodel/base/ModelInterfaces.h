// Interfaces of the window-rule and options model: items that can be switched on and off, and
// model objects that follow the parameter changes of other objects through change sessions.
#pragma once

#include <memory>
#include <string>

#include "config/ui/BOM_UI_Interfaces.h"

class IEnabledItem : public virtual IBOMObject {
 public:
  virtual bool IsEnabled() = 0;
  virtual void SetEnabled(bool enabled) = 0;
};
using IEnabledItemPtr = std::shared_ptr<IEnabledItem>;

// A model object that subscribes to parameters of other elements.
class IParamChangeSessionOwner : public virtual IUIElement {
 public:
  // Follows the parameter of the observed element from now on.
  virtual void SubscribeToParam(const IUIElementPtr& observed, const std::string& paramName) = 0;
  // Called by a session with the watched parameter's current value and the value before the change.
  virtual void SubscribedParamChanged(const IUIElementPtr& observed, const std::string& paramName,
                                      const Variant& newValue, const Variant& oldValue) = 0;
};
using IParamChangeSessionOwnerPtr = std::shared_ptr<IParamChangeSessionOwner>;

class IParamChangeSession {
 public:
  virtual ~IParamChangeSession() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
};
using IParamChangeSessionPtr = std::shared_ptr<IParamChangeSession>;
