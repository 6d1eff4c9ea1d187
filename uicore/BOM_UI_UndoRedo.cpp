#include "uicore/BOM_UI_UndoRedo.h"

#include <mutex>

#include "support/ScopedValue.h"

namespace {

int IndexIn(const IUIListPtr& list, const IUIElementPtr& item) {
  if (!list || !item) return -1;
  for (int i = 0; i < list->GetItemCount(); ++i)
    if (list->GetItem(Variant(i)) == item) return i;
  return -1;
}

// Where the neighbour stands relative to the item while both are in the list.
TUINeighbourPlace PlaceOf(const IUIListPtr& list, const IUIElementPtr& item, const IUIElementPtr& neighbour) {
  TUINeighbourPlace place;
  place.Neighbour = neighbour;
  const int i = IndexIn(list, item), n = IndexIn(list, neighbour);
  if (i >= 0 && n >= 0) place.NeighbourFollows = n > i;
  return place;
}

// Puts the item directly before the neighbour that followed it, or directly after the one that
// preceded it. A move puts the item at the index its destination has before the move.
void PutBack(const IUIListPtr& list, const IUIElementPtr& item, const TUINeighbourPlace& place) {
  if (!list || !item || !place.Neighbour) return;
  const int i = IndexIn(list, item), n = IndexIn(list, place.Neighbour);
  if (i < 0 || n < 0) return;
  int p;
  if (place.NeighbourFollows)
    p = i < n ? n - 1 : n;
  else
    p = i < n ? n : n + 1;
  if (p == i || p < 0 || p >= list->GetItemCount()) return;
  if (auto destination = list->GetItem(Variant(p))) list->MoveItem(item, destination);
}

// The engine records the context with the active control.
std::string UIContextOf(const IUIWindowPtr& window) {
  return window ? window->GetUIContext(false) : std::string();
}

}  // namespace

IUIElementPtr GetNeighbourItem(const IUIListPtr& list, const IUIElementPtr& item) {
  const int i = IndexIn(list, item);
  if (i < 0) return nullptr;
  if (i + 1 < list->GetItemCount()) return list->GetItem(Variant(i + 1));
  return i > 0 ? list->GetItem(Variant(i - 1)) : nullptr;
}

// ---- Steps -----------------------------------------------------------------------------------------

void TUIUndoRedoCommand::ReleaseObjects() {
  CloseTransactionOf(FTarget);
}

TUIURChangeParamCommand::TUIURChangeParamCommand(const IUIElementPtr& object, std::string name,
                                                 Variant oldValue, Variant newValue)
    : FObject(object),
      FName(std::move(name)),
      FOldValue(std::move(oldValue)),
      FNewValue(std::move(newValue)) {
  FTarget = Supports<IInterface>(object);
}

void TUIURChangeParamCommand::Undo() {
  if (FObject) FObject->SetParam(FName, FOldValue);
}

void TUIURChangeParamCommand::Redo() {
  if (FObject) FObject->SetParam(FName, FNewValue);
}

TUIURAddObjectCommand::TUIURAddObjectCommand(const IUIListPtr& list, const IUIElementPtr& item)
    : FList(list), FItem(item) {
  FTarget = Supports<IInterface>(list);
}

TUIURAddObjectCommand::~TUIURAddObjectCommand() {
  CloseTransactionOf(FItem);
}

void TUIURAddObjectCommand::Undo() {
  if (FList) FList->DeleteItem(FItem);
}

void TUIURAddObjectCommand::Redo() {
  if (FList) FList->AddItem(FItem);
}

TUIURDeleteObjectCommand::TUIURDeleteObjectCommand(const IUIListPtr& list, const IUIElementPtr& item,
                                                   TUINeighbourPlace place)
    : FList(list), FItem(item), FPlace(std::move(place)) {
  FTarget = Supports<IInterface>(list);
}

void TUIURDeleteObjectCommand::Undo() {
  if (!FList) return;
  FList->AddItem(FItem);
  PutBack(FList, FItem, FPlace);
}

void TUIURDeleteObjectCommand::Redo() {
  if (FList) FList->DeleteItem(FItem);
}

void TUIURDeleteObjectCommand::ReleaseObjects() {
  CloseTransactionOf(FItem);
  CloseTransactionOf(FPlace.Neighbour);
  TUIUndoRedoCommand::ReleaseObjects();
}

TUIURMoveObjectCommand::TUIURMoveObjectCommand(const IUIListPtr& list, const IUIElementPtr& item,
                                               TUINeighbourPlace place, const IUIElementPtr& destination)
    : FList(list), FItem(item), FPlace(std::move(place)), FDestination(destination) {
  FTarget = Supports<IInterface>(list);
}

void TUIURMoveObjectCommand::Undo() {
  PutBack(FList, FItem, FPlace);
}

void TUIURMoveObjectCommand::Redo() {
  if (FList) FList->MoveItem(FItem, FDestination);
}

void TUIURMoveObjectCommand::ReleaseObjects() {
  CloseTransactionOf(FDestination);
  CloseTransactionOf(FPlace.Neighbour);
  CloseTransactionOf(FItem);
  TUIUndoRedoCommand::ReleaseObjects();
}

// ---- TUIBaseUndoRedo ---------------------------------------------------------------------------------

TUIBaseUndoRedo::TUIBaseUndoRedo() = default;

TUIBaseUndoRedo::~TUIBaseUndoRedo() {
  FDestroying = true;
  FreeItems(0);
}

void TUIBaseUndoRedo::StepAdded(int) {}
void TUIBaseUndoRedo::AfterUndo(int) {}
void TUIBaseUndoRedo::AfterRedo(int) {}
void TUIBaseUndoRedo::GroupStarted() {}
void TUIBaseUndoRedo::GroupEnded() {}

std::string TUIBaseUndoRedo::WindowContext() {
  auto window = GetWindow();
  return window ? window->GetUIContext(FContextWithoutActiveControl) : std::string();
}

void TUIBaseUndoRedo::FreeItems(int index) {
  if (index < 0) return;
  while (static_cast<int>(FChain.size()) > index) {
    TChainItem item = std::move(FChain.back());
    FChain.pop_back();
    if (FDestroying && item.Step) item.Step->ReleaseObjects();
    item.Step.reset();
  }
  if (FCurrent >= static_cast<int>(FChain.size())) FCurrent = static_cast<int>(FChain.size()) - 1;
  if (FRedo >= static_cast<int>(FChain.size())) FRedo = -1;
}

void TUIBaseUndoRedo::ClearSteps() {
  FreeItems(0);
  FCurrent = -1;
  FRedo = -1;
}

void TUIBaseUndoRedo::AddStep(std::unique_ptr<TUIUndoRedoCommand> step) {
  if (FCurrent >= 0) {
    if (FRedo >= 0) FreeItems(FRedo);
  } else if (!FChain.empty()) {
    ClearSteps();
  }
  TChainItem item;
  item.Step = std::move(step);
  FChain.push_back(std::move(item));
  FCurrent = static_cast<int>(FChain.size()) - 1;
  FRedo = -1;
  StepAdded(FCurrent);
}

void TUIBaseUndoRedo::Undo() {
  if (FCurrent < 0) return;
  TScopedValue<bool> busy(FBusy, true);
  const int first = FChain[static_cast<size_t>(FCurrent)].GroupFirst;
  if (first >= 0) {
    while (FCurrent > first) {
      if (auto& step = FChain[static_cast<size_t>(FCurrent)].Step) step->Undo();
      --FCurrent;
    }
  }
  TChainItem& item = FChain[static_cast<size_t>(FCurrent)];
  if (item.Step) item.Step->Undo();
  FLastContext.clear();
  if (!item.UndoContext.empty()) {
    FLastContext = WindowContext();
    if (auto window = GetWindow()) window->ApplyUIContext(item.UndoContext);
  }
  const int undone = FCurrent;
  AfterUndo(undone);
  FRedo = undone;
  FCurrent = undone - 1;
}

void TUIBaseUndoRedo::Redo() {
  if (FRedo < 0) return;
  TScopedValue<bool> busy(FBusy, true);
  const int last = FChain[static_cast<size_t>(FRedo)].GroupLast;
  if (last >= 0) {
    while (FRedo < last) {
      if (auto& step = FChain[static_cast<size_t>(FRedo)].Step) step->Redo();
      ++FRedo;
    }
  }
  TChainItem& item = FChain[static_cast<size_t>(FRedo)];
  if (item.Step) item.Step->Redo();
  if (!item.RedoContext.empty())
    if (auto window = GetWindow()) window->ApplyUIContext(item.RedoContext);
  const int redone = FRedo;
  AfterRedo(redone);
  FCurrent = redone;
  FRedo = redone + 1 < static_cast<int>(FChain.size()) ? redone + 1 : -1;
}

void TUIBaseUndoRedo::BeginGroup() {
  if (FBusy || IsSuspended()) return;
  if (++FGroupDepth == 1) GroupStarted();
}

void TUIBaseUndoRedo::EndGroup() {
  if (FBusy || IsSuspended()) return;
  if (FGroupDepth > 0 && --FGroupDepth == 0) GroupEnded();
}

bool TUIBaseUndoRedo::Resume() {
  if (FSuspendCount == 0) return false;
  --FSuspendCount;
  return true;
}

void TUIBaseUndoRedo::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIElement::UpdateCommand(command, target);
  if (!command || command->GetResult() != 0) return;
  const std::string name = command->GetName();
  if (name == FUndoCommandName) {
    command->SetEnabled(CanUndo());
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == FRedoCommandName) {
    command->SetEnabled(CanRedo());
    command->SetResult(UI_RESULT_HANDLED);
  }
}

void TUIBaseUndoRedo::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIElement::HandleCommand(command, target);
  if (!command || command->GetResult() != 0) return;
  const std::string name = command->GetName();
  if (name == FUndoCommandName) {
    Undo();
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == FRedoCommandName) {
    Redo();
    command->SetResult(UI_RESULT_HANDLED);
  }
}

void TUIBaseUndoRedo::Done() {
  FDestroying = true;
  ClearSteps();
  FWindow.reset();
  TUIElement::Done();
}

// ---- TUIUndoRedoEngine -------------------------------------------------------------------------------

TUIUndoRedoEngine::TUIUndoRedoEngine() {
  FTypeName = "uiundoredo";
  FElementName = "undo_redo";
  FUndoCommandName = "Undo";
  FRedoCommandName = "Redo";
}

void TUIUndoRedoEngine::StepAdded(int index) {
  if (FGroupDepth == 0 || FGroupStart < 0)
    FChain[static_cast<size_t>(index)].UndoContext = UIContextOf(GetWindow());
  if (FGroupDepth > 0 && FGroupStart < 0) FGroupStart = index;
}

void TUIUndoRedoEngine::AfterUndo(int index) {
  if (index != 0) return;
  auto window = GetWindow();
  auto element = window ? window->GetWindowElement() : nullptr;
  if (element) CreateAndRunCommand(element, element, "uiresetchangedstatus", "bomuicommand");
}

void TUIUndoRedoEngine::GroupEnded() {
  if (FGroupStart >= 0 && FCurrent >= 0 && FGroupStart < static_cast<int>(FChain.size())) {
    FChain[static_cast<size_t>(FGroupStart)].GroupLast = FCurrent;
    FChain[static_cast<size_t>(FCurrent)].GroupFirst = FGroupStart;
    FChain[static_cast<size_t>(FCurrent)].RedoContext = UIContextOf(GetWindow());
  }
  FGroupStart = -1;
}

void TUIUndoRedoEngine::RecordParamChange(const IUIElementPtr& object, const std::string& name,
                                          const Variant& oldValue, const Variant& newValue) {
  if (FBusy || IsSuspended()) return;
  AddStep(std::make_unique<TUIURChangeParamCommand>(object, name, oldValue, newValue));
}

void TUIUndoRedoEngine::RecordObjectAdded(const IUIListPtr& list, const IUIElementPtr& item) {
  if (FBusy || IsSuspended()) return;
  AddStep(std::make_unique<TUIURAddObjectCommand>(list, item));
}

void TUIUndoRedoEngine::RecordObjectDeleted(const IUIListPtr& list, const IUIElementPtr& item,
                                            const IUIElementPtr& neighbour) {
  if (FBusy || IsSuspended()) return;
  AddStep(std::make_unique<TUIURDeleteObjectCommand>(list, item, PlaceOf(list, item, neighbour)));
}

void TUIUndoRedoEngine::RecordObjectMoved(const IUIListPtr& list, const IUIElementPtr& item,
                                          const IUIElementPtr& neighbour, const IUIElementPtr& destination) {
  if (FBusy || IsSuspended()) return;
  AddStep(std::make_unique<TUIURMoveObjectCommand>(list, item, PlaceOf(list, item, neighbour), destination));
}

void RegisterUIUndoRedoClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TUIUndoRedoEngine>("undo_redo"); });
}
