// The listeners of UI elements: a subscriber to an element's parameter changes, and one to the
// changes of its content list.
#pragma once

#include <memory>
#include <string_view>

#include "support/Variants.h"

class IUIElement;
using IUIElementPtr = std::shared_ptr<IUIElement>;

class IUIElementSession {
 public:
  virtual ~IUIElementSession() = default;
  // A parameter changed; value is the value from before the change. An empty name means that any
  // parameter may have changed.
  virtual void ParamChanged(std::string_view name, const Variant& value) = 0;
};
using IUIElementSessionPtr = std::shared_ptr<IUIElementSession>;

class IUIContentListener {
 public:
  virtual ~IUIContentListener() = default;
  virtual void ItemAdded(const IUIElementPtr& item) = 0;
  virtual void ItemDeleted(const IUIElementPtr& item) = 0;
  virtual void ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) = 0;
};
using IUIContentListenerPtr = std::shared_ptr<IUIContentListener>;
