// Interfaces of the window-rule and options model: items that can be switched on and off, and
// model objects that follow the parameter changes of other objects through change sessions.
#pragma once

#include <memory>
#include <string>

#include "uicore/BOM_UI_Interfaces.h"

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

// Hot keys: a set of hot-key items (the options group "/Options/HotKeys" is one) and the list of
// all such sets, so that duplicates are found across every set.
class ICCHotKeySourceList;
using ICCHotKeySourceListPtr = std::shared_ptr<ICCHotKeySourceList>;

class IHotkeysSource {
 public:
  virtual ~IHotkeysSource() = default;
  virtual ICCHotKeySourceListPtr GetSourceList() = 0;
  // The name under which this source's items keep a param.
  virtual std::string GetItemParamName(const std::string& name) = 0;
  // The object's "Enabled" (false for no object).
  virtual bool IsSourceEnabled(const IBOMObjectPtr& object) = 0;
  // This source's object in the tree of the given object (an edit copy works on its own tree).
  virtual IBOMObjectPtr FindSourceObject(const IBOMObjectPtr& object) = 0;
};
using IHotkeysSourcePtr = std::shared_ptr<IHotkeysSource>;

class ICCHotKeySourceList {
 public:
  virtual ~ICCHotKeySourceList() = default;
  virtual void AddHotKeySource(const IHotkeysSourcePtr& source) = 0;
  // Removes the last entry that is this reference; nothing when it is absent.
  virtual void RemoveHotKeySource(const IHotkeysSource* source) = 0;
  virtual int GetHotKeySourceCount() = 0;
  virtual IHotkeysSourcePtr GetHotKeySource(int index) = 0;
};
