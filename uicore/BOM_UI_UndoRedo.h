// Undo and redo: a chain of steps with a current and a redo position, groups and suspension
// (TUIBaseUndoRedo, shared with the navigation history), the engine that records model changes as
// steps together with the UI context of each change (TUIUndoRedoEngine, "undo_redo"), and the step
// classes that revert and reapply one change each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uicore/BOM_UI_Objects.h"

// One recorded change.
class TUIUndoRedoCommand {
 public:
  virtual ~TUIUndoRedoCommand() = default;
  virtual void Undo() {}
  virtual void Redo() {}
  // Lets go of what the step holds when the chain goes away: open transactions are closed.
  virtual void ReleaseObjects();

 protected:
  IInterfacePtr FTarget;
};

class TUIURChangeParamCommand : public TUIUndoRedoCommand {
 public:
  TUIURChangeParamCommand(const IUIElementPtr& object, std::string name, Variant oldValue, Variant newValue);
  void Undo() override;
  void Redo() override;

 private:
  IUIElementPtr FObject;
  std::string FName;
  Variant FOldValue;
  Variant FNewValue;
};

class TUIURAddObjectCommand : public TUIUndoRedoCommand {
 public:
  TUIURAddObjectCommand(const IUIListPtr& list, const IUIElementPtr& item);
  ~TUIURAddObjectCommand() override;
  void Undo() override;
  void Redo() override;

 private:
  IUIListPtr FList;
  IUIElementPtr FItem;
};

// Where a changed item stood: next to its neighbour, before it when the neighbour followed it.
struct TUINeighbourPlace {
  IUIElementPtr Neighbour;
  bool NeighbourFollows = true;
};

class TUIURDeleteObjectCommand : public TUIUndoRedoCommand {
 public:
  TUIURDeleteObjectCommand(const IUIListPtr& list, const IUIElementPtr& item, TUINeighbourPlace place);
  void Undo() override;
  void Redo() override;
  void ReleaseObjects() override;

 private:
  IUIListPtr FList;
  IUIElementPtr FItem;
  TUINeighbourPlace FPlace;
};

class TUIURMoveObjectCommand : public TUIUndoRedoCommand {
 public:
  TUIURMoveObjectCommand(const IUIListPtr& list, const IUIElementPtr& item, TUINeighbourPlace place,
                         const IUIElementPtr& destination);
  void Undo() override;
  void Redo() override;
  void ReleaseObjects() override;

 private:
  IUIListPtr FList;
  IUIElementPtr FItem;
  TUINeighbourPlace FPlace;
  IUIElementPtr FDestination;
};

// Maps the interface's Clear, which empties the chain, onto ClearSteps: the model object's Clear
// (content, sub-objects, parameters) keeps its meaning.
class TUIBaseUndoRedoIntf : public virtual IUIBaseUndoRedo {
 public:
  void Clear() final { ClearSteps(); }
  virtual void ClearSteps() = 0;
};

class TUIBaseUndoRedo : public TUIElement, public TUIBaseUndoRedoIntf {
 public:
  struct TChainItem {
    std::unique_ptr<TUIUndoRedoCommand> Step;
    int GroupFirst = -1;  // on the last step of a group: the group's first step
    int GroupLast = -1;   // on the first step of a group: the group's last step
    std::string UndoContext;
    std::string RedoContext;
  };

  TUIBaseUndoRedo();
  ~TUIBaseUndoRedo() override;

  // ---- virtual operations added, in slot order ----
  virtual void StepAdded(int index);
  virtual void AfterUndo(int index);
  virtual void AfterRedo(int index);
  virtual void GroupStarted();
  virtual void GroupEnded();

  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void Done() override;

  // IUIBaseUndoRedo
  void BeginGroup() override;
  void EndGroup() override;
  void ClearSteps() override;
  IUIWindowPtr GetWindow() override { return FWindow.lock(); }
  void SetWindow(const IUIWindowPtr& window) override { FWindow = window; }
  void Suspend() override { ++FSuspendCount; }
  bool Resume() override;
  bool IsSuspended() override { return FSuspendCount > 0; }

  // Appends a step after the current one; redo steps are lost (everything when all was undone).
  void AddStep(std::unique_ptr<TUIUndoRedoCommand> step);
  void Undo();
  void Redo();
  bool CanUndo() const { return FCurrent >= 0; }
  bool CanRedo() const { return FRedo >= 0; }
  bool IsBusy() const { return FBusy; }
  int GetStepCount() const { return static_cast<int>(FChain.size()); }
  const TChainItem& GetChainItem(int index) const { return FChain[static_cast<size_t>(index)]; }
  const std::string& GetLastContext() const { return FLastContext; }

 protected:
  // Frees the items from index to the end of the chain.
  void FreeItems(int index);
  std::string WindowContext();

  std::vector<TChainItem> FChain;
  int FCurrent = -1;  // newest step in effect
  int FRedo = -1;     // oldest undone step
  bool FDestroying = false;
  bool FBusy = false;
  uint32_t FSuspendCount = 0;
  int32_t FGroupDepth = 0;
  std::weak_ptr<IUIWindow> FWindow;
  bool FContextWithoutActiveControl = false;
  std::string FLastContext;
  std::string FUndoCommandName = "-undefined-";
  std::string FRedoCommandName = "-undefined-";
};

class TUIUndoRedoEngine : public TUIBaseUndoRedo, public virtual IUIUndoRedoEngine {
 public:
  TUIUndoRedoEngine();

  void StepAdded(int index) override;
  void AfterUndo(int index) override;
  void GroupEnded() override;

  // IUIUndoRedoEngine. The list operations are recorded before the change is made: the neighbour's
  // side is read from the list then.
  void RecordParamChange(const IUIElementPtr& object, const std::string& name, const Variant& oldValue,
                         const Variant& newValue) override;
  void RecordObjectAdded(const IUIListPtr& list, const IUIElementPtr& item) override;
  void RecordObjectDeleted(const IUIListPtr& list, const IUIElementPtr& item,
                           const IUIElementPtr& neighbour) override;
  void RecordObjectMoved(const IUIListPtr& list, const IUIElementPtr& item, const IUIElementPtr& neighbour,
                         const IUIElementPtr& destination) override;

 protected:
  int FGroupStart = -1;
};

// The neighbour of an item in a list: the item after it, or the one before it when it is the last
// one; null when it is alone (or not in the list).
IUIElementPtr GetNeighbourItem(const IUIListPtr& list, const IUIElementPtr& item);

// Registers "undo_redo" (once per process).
void RegisterUIUndoRedoClasses();
