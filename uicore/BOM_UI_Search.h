// The settings search: an index ("indexer") that gathers searchable items from several sources
// ("indexer_source") into one list, each item with a caption, keywords and the UI context that
// leads to it; a fixed searchable list ("SimpleSearchableList"); and the logger ("search_logger")
// that writes to the event log whether a search led the user somewhere.
#pragma once

#include <string>
#include <vector>

#include "uicore/BOM_UI_Objects.h"

class TUIIndexerSource;

// "SearchText" (fed by the search box): when a search starts from an empty box, the sources
// gather their items again.
class TUIIndexer : public TUIElement {
 public:
  TUIIndexer();
  void Done() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void AddContentListener(const IUIContentListenerPtr& listener) override;
  int GetItemCount() override;
  IUIElementPtr GetItem(const Variant& key) override;
  int IndexOfItem(std::string_view name) override;
  bool IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) override;
  // "Index": the indexer itself, for a result list's reader (read, never stored, so that the
  // indexer does not hold itself).
  bool ParamExists(std::string_view name) const override;
  bool FindParam(std::string_view name, Variant& value) const override;
  Variant GetParam(std::string_view name, const Variant& def) const override;
  using TUIElement::GetParam;

  void BindSources();
  void BuildSources();

 private:
  std::vector<std::shared_ptr<TUIIndexerSource>> Sources();
};

class TUIIndexerSource : public TUIElement {
 public:
  TUIIndexerSource();
  void Done() override;
  int GetItemCount() override;
  IUIElementPtr GetItem(const Variant& key) override;
  int IndexOfItem(std::string_view name) override;
  bool IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) override;

  void Bind();
  void Build();
  const std::vector<TSearchableItemInfo>& GetItems() const { return FItems; }
  // Leaves out the items whose captions are among the seen ones and adds its own to them.
  void DropSeenCaptions(std::vector<std::string>& seen);

 private:
  IUIElementPtr FListElement;
  IUISearchableList* FSourceList = nullptr;
  std::string PlaceContext();

  std::vector<TSearchableItemInfo> FItems;
  TSearchableItemInfo FTemplate;
  IUIDataConverterPtr FFilter;
};

class TSimpleSearchableList : public TUIElement {
 public:
  TSimpleSearchableList();
  using TUIElement::GetSearchableItemInfo;
  void GetSearchableItemInfo(const IUIListPtr& list, int index, TSearchableItemInfo& info) override;
};

class TUISearchLogger : public TUIElement {
 public:
  TUISearchLogger();
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void Done() override;

 private:
  int SearchedCount();
  IBOMObjectPtr Window();
  std::string Language();
  static std::string FocusedPath(const IBOMObjectPtr& window);
  void WriteFail(const IBOMObjectPtr& window, const std::string& query, int count);

  IUIElementPtr FSearchedList;
  IUIElementPtr FCurrentResult;
  std::string FLastQuery;
  int FResultCount = 0;
  bool FNavigated = false;
  bool FNavigating = false;
};

// Registers "indexer", "indexer_source", "SimpleSearchableList" and "search_logger" (once per
// process).
void RegisterUISearchClasses();
