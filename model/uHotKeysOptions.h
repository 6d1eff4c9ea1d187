// The hot-key options "/Options/HotKeys": one item per system-wide hot key, built in from the
// options template or made by the user from a custom template. Each item keeps its effective key
// ("combined_hot_key", "0" while the item or the group is off) and a conflict status: 1 for a key
// another item of any hot-key source holds too, 2 for a key another program holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/uOptions.h"
#include "modelbase/ModelInterfaces.h"

class THotKeysTriggerOptionsItem : public TEnabledItem {
 public:
  THotKeysTriggerOptionsItem();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  std::string GetDisplayValue(const IUIElementPtr& item) override;
};

class THotKeysTriggerOptions : public TOptions, public IHotkeysSource, public ICCHotKeySourceList {
 public:
  THotKeysTriggerOptions();
  ~THotKeysTriggerOptions() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void AfterInit() override;
  void Done() override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  std::string GetNewItemBaseName() override;
  void PrepareSearchableItemList(const IUIListPtr& list) override;
  int GetSearchableItemCount(const IUIListPtr& list) override;
  void GetSearchableItemInfo(const IUIListPtr& list, int index, TSearchableItemInfo& info) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  // The names of the element's searchable-list operations without a list argument.
  using TUIElement::GetSearchableItemCount;
  using TUIElement::GetSearchableItemInfo;
  using TUIElement::PrepareSearchableItemList;

  // IHotkeysSource
  ICCHotKeySourceListPtr GetSourceList() override;
  std::string GetItemParamName(const std::string& name) override;
  bool IsSourceEnabled(const IBOMObjectPtr& object) override;
  IBOMObjectPtr FindSourceObject(const IBOMObjectPtr& object) override;

  // ICCHotKeySourceList
  void AddHotKeySource(const IHotkeysSourcePtr& source) override;
  void RemoveHotKeySource(const IHotkeysSource* source) override;
  int GetHotKeySourceCount() override;
  IHotkeysSourcePtr GetHotKeySource(int index) override;

 protected:
  void CreateCustomHotKey(const IUICommandPtr& command, const IUIElementPtr& target);

  std::vector<IHotkeysSourcePtr> FSources;
  std::vector<int> FSearchable;
};

// Sets every item's "combined_hot_key" of the source's object found from the object: its
// "hotkey" while both the source (or the forced value) and the item are on, else "0".
void UpdateCombinedHotKeys(const IHotkeysSourcePtr& source, const IBOMObjectPtr& object, bool forced,
                           bool forcedValue);

// Whether another program holds the hot key of that stored text: the key cannot be registered
// and the center's atom for it does not exist. "0", an empty text and a key switched off are
// never taken.
bool HotKeyTakenByOtherProgram(const std::string& hotKeyText);
