// Small model elements for the tests of the UI framework: a list that edits its own content, items
// with stored params, listeners that record what they hear, and a root that owns an undo engine.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "uicore/BOM_UI_Classes.h"
#include "uicore/BOM_UI_Objects.h"
#include "uicore/BOM_UI_UndoRedo.h"
#include "modelbase/uModelGeneralClasses.h"
#include "tests/config/UIRecorders.h"

namespace uitest {

// Shows how many listeners an element holds, so that tests see who is still subscribed.
template <class Base>
class TCounted : public Base {
 public:
  size_t ParamListenerCount() const { return this->FParamListeners.size(); }
  size_t ContentListenerCount() const { return this->FContentListeners.size(); }
};

class TItem : public TCounted<TEnabledItem> {
 public:
  TItem() { AddParam("Value", Variant(std::string()), BOM_PARAM_STORED); }
};

// A list of items that edits itself; it counts the after-change calls it receives.
class TList : public TCounted<TModelBaseObject> {
 public:
  IUIListPtr GetEditedList(const IUIElementPtr&) override { return SelfRef<IUIList>(this); }
  void AfterParamChange(const IUIElementPtr&, std::string_view name, const Variant&,
                        const Variant&) override {
    AfterChanges.emplace_back(name);
  }
  std::vector<std::string> AfterChanges;
};

// The root of a model tree with an undo engine of its own.
class TEngineRoot : public TModelBaseObject {
 public:
  TEngineRoot() { Engine = std::make_shared<TUIUndoRedoEngine>(); }
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override { return Engine; }
  std::shared_ptr<TUIUndoRedoEngine> Engine;
};

inline std::shared_ptr<TItem> MakeItem(const std::string& name, const std::string& value = std::string()) {
  auto item = std::make_shared<TItem>();
  item->SetName(name);
  item->SetParam("Value", Variant(value));
  return item;
}

inline std::shared_ptr<TList> MakeList(const std::string& name, const std::vector<std::string>& items) {
  auto list = std::make_shared<TList>();
  list->SetName(name);
  for (const auto& item : items) list->AddContentItem(MakeItem(item, item + " value"));
  return list;
}

}  // namespace uitest
