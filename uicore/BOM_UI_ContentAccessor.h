// Content filter accessors: an element that stands in for another one (its source) and shows the
// source's content filtered, each passing item as an accessor of its own. Params, commands and list
// edits pass through to the source, except the filter's own params, which stay the accessor's and
// re-filter the list when they change. An accessor listens to its source only while it has
// listeners of its own, and closes when the last one leaves (if it shares its source's owner).
#pragma once

#include <string>
#include <string_view>

#include "uicore/BOM_UI_Objects.h"

class TUIAdvancedContentAccessor : public TUIElement,
                                   public virtual IUISingleSourceProxy,
                                   public virtual IUIElementSession,
                                   public virtual IUIContentListener {
 public:
  TUIAdvancedContentAccessor();
  ~TUIAdvancedContentAccessor() override;

  // Whether the source item passes the filter (never for null).
  virtual bool AcceptsItem(const IUIElementPtr& item);

  // IUISingleSourceProxy
  IUIElementPtr GetSource() override { return FSource; }
  void Open(const IUIElementPtr& source) override;
  void Close() override;
  bool IsOpen() override { return FOpen; }

  // Callbacks from the source.
  void ParamChanged(std::string_view name, const Variant& value) override;
  void ItemAdded(const IUIElementPtr& item) override;
  void ItemDeleted(const IUIElementPtr& item) override;
  void ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) override;

  // Model object
  using TUIElement::ParamChanged;
  IBOMObjectPtr FindChild(std::string_view name) override;
  std::string GetTypeName() const override;
  bool ParamExists(std::string_view name) const override;
  bool FindParam(std::string_view name, Variant& value) const override;
  using TBOMObject::GetParam;
  Variant GetParam(std::string_view name, const Variant& def) const override;
  void SetParam(std::string_view name, const Variant& value) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  IBOMObjectPtr Clone(std::string_view prefix) override;
  void Done() override;

  // UI element
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void AddParamListener(const IUIElementSessionPtr& listener) override;
  void RemoveParamListener(const IUIElementSession* listener) override;
  int GetItemCount() override;
  IUIElementPtr GetItem(const Variant& key) override;
  IUIElementPtr AddItem(const IUIElementPtr& item) override;
  void DeleteItem(const IUIElementPtr& item) override;
  bool IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) override;
  void MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) override;
  void AddContentListener(const IUIContentListenerPtr& listener) override;
  void RemoveContentListener(const IUIContentListener* listener) override;
  bool CanAcceptElement(const IUIElementPtr& element) override;
  std::string GetMultiSelectionCaption() override;

 protected:
  // The filter's own params: they stay the accessor's while it is open.
  bool IsFilterParam(std::string_view name) const;
  // The item's value of "ParamName" as text (empty when absent).
  std::string FilteredValue(const IUIElementPtr& item);
  // Gives a new item accessor its filter before it opens: by default the same filter, so that the
  // items' own lists are filtered alike.
  virtual void PassFilterTo(TUIAdvancedContentAccessor& itemAccessor);

 private:
  std::shared_ptr<TUIAdvancedContentAccessor> CreateItemAccessor(const IUIElementPtr& item,
                                                                 const std::string& name);
  IUIElementPtr CreateSubObjectAccessor(const IUIElementPtr& child, const std::string& name);
  std::shared_ptr<IUISingleSourceProxy> FindAccessorOfItem(const IUIElementPtr& item);
  IUIElementPtr OwnItemFor(const IUIElementPtr& item);
  void FillFromSource();
  void FollowSourceName();
  // After a filter change: the shown items go, the ones that pass now come, with notifications.
  void Refilter();
  void CloseWhenIdle();
  void SubscribeParams();
  void SubscribeContent();
  void Unsubscribe();
  IUIListPtr SourceList() const { return Supports<IUIList>(FSource); }

  IUIElementPtr FSource;
  bool FOpen = false;
  bool FListeningToParams = false;
  bool FListeningToContent = false;
  bool FForwarding = false;
  bool FMirroring = false;
};

// Lists only the items whose "ParamName" text holds every word of "ValueToCheck".
class TUITextFilterAccessor : public TUIAdvancedContentAccessor {
 public:
  TUITextFilterAccessor();
  bool AcceptsItem(const IUIElementPtr& item) override;

 protected:
  // The typed words pick the list's rows only: a row's own lists (an exclusion's conditions, say)
  // are shown whole, or editing the row would show and edit a part of it.
  void PassFilterTo(TUIAdvancedContentAccessor& itemAccessor) override;
};

// Registers "bomuiadvancedcontentaccessor" and "bomuitextfilteraccessor" (once per process).
void RegisterUIContentAccessorClasses();
