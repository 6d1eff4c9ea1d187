// Elements for tests of the model base classes: an undo engine that writes each record as a line,
// a root element that owns one, and an action element that answers the commands agents send.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uicore/BOM_UI_Objects.h"

namespace omtest {

template <class T>
std::string NameOf(const std::shared_ptr<T>& object) {
  auto model = std::dynamic_pointer_cast<IBOMObject>(object);
  return model ? model->GetName() : std::string("-");
}

class TRecordingEngine : public IUIUndoRedoEngine {
 public:
  void BeginGroup() override {}
  void EndGroup() override {}
  void Clear() override { Steps.clear(); }
  IUIWindowPtr GetWindow() override { return nullptr; }
  void SetWindow(const IUIWindowPtr&) override {}
  void Suspend() override { ++Suspended; }
  bool Resume() override {
    if (Suspended > 0) --Suspended;
    return Suspended == 0;
  }
  bool IsSuspended() override { return Suspended > 0; }

  void RecordParamChange(const IUIElementPtr& object, const std::string& name, const Variant& oldValue,
                         const Variant& newValue) override {
    if (!Suspended)
      Steps.push_back("param " + NameOf(object) + " " + name + " " + oldValue.ToStringDef() + ">" +
                      newValue.ToStringDef());
  }
  void RecordObjectAdded(const IUIListPtr& list, const IUIElementPtr& item) override {
    if (!Suspended) Steps.push_back("add " + NameOf(list) + " " + NameOf(item));
  }
  void RecordObjectDeleted(const IUIListPtr& list, const IUIElementPtr& item,
                           const IUIElementPtr& neighbour) override {
    if (!Suspended)
      Steps.push_back("delete " + NameOf(list) + " " + NameOf(item) + " next " + NameOf(neighbour));
  }
  void RecordObjectMoved(const IUIListPtr& list, const IUIElementPtr& item, const IUIElementPtr& neighbour,
                         const IUIElementPtr& destination) override {
    if (!Suspended)
      Steps.push_back("move " + NameOf(list) + " " + NameOf(item) + " next " + NameOf(neighbour) + " to " +
                      NameOf(destination));
  }

  std::vector<std::string> Steps;
  int Suspended = 0;
};

// The root "/" of a test tree, holding the undo engine.
class TTestRoot : public TUIElement {
 public:
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override { return FInitialized ? Engine : nullptr; }
  std::shared_ptr<TRecordingEngine> Engine = std::make_shared<TRecordingEngine>();
};

// An action element: records the commands it receives (name, target and parameters) and lets the
// test answer them.
class TTestAction : public TUIElement {
 public:
  struct TCommand {
    std::string Name;
    std::string Target;
    std::map<std::string, std::string> Params;
    bool EngineSuspended = false;
  };
  using TAnswer = std::function<void(const IUICommandPtr& command)>;

  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override {
    TCommand seen{command->GetName(), NameOf(target), {}, false};
    for (const std::string& name : command->GetParamNames(0, 0)) {
      const Variant value = command->GetParam(name);
      seen.Params[name] = value.IsInterface() ? NameOf(value.AsInterface()) : value.ToStringDef();
    }
    if (target)
      if (auto engine = target->GetUndoRedoEngine()) seen.EngineSuspended = engine->IsSuspended();
    Commands.push_back(seen);
    if (auto it = Answers.find(command->GetName()); it != Answers.end()) it->second(command);
  }

  std::vector<TCommand> Commands;
  std::map<std::string, TAnswer> Answers;
};

}  // namespace omtest
