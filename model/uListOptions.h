// The option groups the user edits item by item: the standard window sizes of the resize action,
// the program shortcuts of the shell-execute action, the order of the window menu and the
// caption-button settings with the skin and the preview icons of the buttons.
#pragma once

#include <string>

#include "model/uOptions.h"

class TResizeActionOptions : public TOptions {
 public:
  TResizeActionOptions();
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  std::string GetNewItemBaseName() override;
  std::string GetSearchableItemText(const IUIElementPtr& item) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
};

class TResizeActionOptionsItem : public TModelBaseObject {
 public:
  TResizeActionOptionsItem();
};

class TShellExecuteOptions : public TOptions {
 public:
  TShellExecuteOptions();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  std::string GetNewItemBaseName() override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
};

class TShellExecuteOptionsItem : public TModelBaseObject {
 public:
  TShellExecuteOptionsItem();
};

// An item whose place in its list is its stored "item_index"; its caption comes from the language
// texts under the name GetCaptionSourceParam gives.
class TOrderedItem : public TUIElement {
 public:
  TOrderedItem();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  virtual std::string GetCaptionSourceParam() = 0;
};

class TWindowMenuOptionsItem : public TOrderedItem {
 public:
  TWindowMenuOptionsItem();
  std::string GetCaptionSourceParam() override;
};

// A list whose items the template defines: stored entries it does not define are dropped at load,
// the rest are put in "item_index" order, and a save writes their positions back.
class TOrderedItemsListOptions : public TOptions {
 public:
  TOrderedItemsListOptions();
  void InitContent() override;
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
};

class TWindowMenuOptions : public TOrderedItemsListOptions {
 public:
  TWindowMenuOptions();
};

// The caption-button settings: the skin (a name, or a file path kept relative to the program
// folder), the delay of the menu on a left click (100 to 2000 ms) and the buttons' preview icons.
class TCaptionButtonsOptions : public TOptions {
 public:
  TCaptionButtonsOptions();
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  // Fills every "IconValue_" param of an image the current skin has with its button preview.
  void UpdateButtonIcons();
  // The order of the buttons: "MoveUpListItem" and "MoveDownListItem" swap the chosen button's
  // "item_index" with its neighbour's in that order; the last button (rank 100 and above) stays last.
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;

 protected:
  // The skin to load: empty (the default skin) while "use_default_skin" is on, else "skin".
  std::string SelectedSkin() const;

 private:
  bool FClamping = false;
};

// "standard_window_sizes" of the list: every item's "window_size" followed by ";".
void UpdateStandardWindowSizes(const IUIListPtr& list);
// "ItemsList" of the list: every item's name followed by ";".
void UpdateItemsList(const IUIListPtr& list);
