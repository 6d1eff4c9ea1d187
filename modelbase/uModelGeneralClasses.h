// The bases of every class of the window-rule and options model: TModelBaseObject records its
// changes for undo, logs changes of stored parameters and follows parameters of other elements
// through change sessions; TEnabledItem adds the "Enabled" switch. The center builds the same
// classes: there no element has an undo engine, no session is started, and only the loading rule
// below has an effect.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uicore/BOM_UI_Objects.h"
#include "modelbase/ModelInterfaces.h"
#include "support/QRVCollection.h"

// The version given to an object with a storage file of its own that loads without one.
inline constexpr char kModelVersion[] = "8.15.1";

class TModelBaseObject : public TUIElement, public virtual IParamChangeSessionOwner {
 public:
  TModelBaseObject();
  ~TModelBaseObject() override;

  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void Done() override;
  void LoadParams(const IHierStoragePtr& node) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override;
  IUIElementPtr AddItem(const IUIElementPtr& item) override;
  void DeleteItem(const IUIElementPtr& item) override;
  void MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) override;

  void SubscribeToParam(const IUIElementPtr& observed, const std::string& paramName) override;
  void SubscribedParamChanged(const IUIElementPtr& observed, const std::string& paramName,
                              const Variant& newValue, const Variant& oldValue) override;

  // Writes "class;path;event;arg1;arg2..." (";-" without arguments) to the event log when event
  // logging is on.
  void LogEvent(const std::string& event, const std::vector<std::string>& arguments);
  // The class name written into log lines.
  std::string GetClassName() const;

  // The center registers model objects that have a file of their own with its application object
  // by name; it installs the routine that does so.
  using TNamedItemRegistrar = std::function<void(const std::string& name, const IBOMObjectPtr& object)>;
  static void SetNamedItemRegistrar(TNamedItemRegistrar registrar);

 protected:
  // The neighbour recorded with a removed or moved item: the item before it when it is the last
  // one, else the item after it.
  IUIElementPtr NeighbourOf(const IUIElementPtr& item);
  // Whether list edits with this item are recorded for undo (and the engine that records them).
  IUIUndoRedoEnginePtr RecordingEngine(const IUIElementPtr& item);

  std::unique_ptr<TInterfaceCollection<IParamChangeSession>> FSessions;
};

class TEnabledItem : public TModelBaseObject, public virtual IEnabledItem {
 public:
  TEnabledItem();
  bool IsEnabled() override;
  void SetEnabled(bool enabled) override;
};

// Follows one parameter of an observed element for its owner.
class TParamChangeSession : public IUIElementSession, public IParamChangeSession {
 public:
  TParamChangeSession(const IParamChangeSessionOwnerPtr& owner, std::string paramName,
                      const IUIElementPtr& observed);

  void Start() override;
  void Stop() override;
  // The observed element reports a change: a change of the watched parameter, or of any (empty name),
  // goes to the owner with the parameter's current value.
  void ParamChanged(std::string_view name, const Variant& value) override;

 private:
  // Weak: the owner keeps its sessions and the observed element its listeners.
  std::weak_ptr<IParamChangeSessionOwner> FOwner;
  std::weak_ptr<IUIElement> FObserved;
  std::string FParamName;
  std::weak_ptr<TParamChangeSession> FSelf;
  friend std::shared_ptr<TParamChangeSession> MakeParamChangeSession(const IParamChangeSessionOwnerPtr&,
                                                                     std::string, const IUIElementPtr&);
};

std::shared_ptr<TParamChangeSession> MakeParamChangeSession(const IParamChangeSessionOwnerPtr& owner,
                                                            std::string paramName,
                                                            const IUIElementPtr& observed);
