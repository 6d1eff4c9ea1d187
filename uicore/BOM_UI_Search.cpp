#include "uicore/BOM_UI_Search.h"

#include <algorithm>
#include <mutex>

#include "uicore/BOM_UI_EventLog.h"
#include "objectmodel/MultiLanguages.h"

namespace {

IUIElementPtr ElementIn(const Variant& value) {
  return value.IsInterface() ? value.AsIntf<IUIElement>() : nullptr;
}

// Language macros; a text without a percent sign has none.
std::string Expanded(const std::string& text) {
  return text.find('%') == std::string::npos ? text : ExpandLanguageText(text, false);
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// An item's text as a value inside a UI context: a name the user chose (a rule's) cannot close the
// value and add params or controls of its own to what opening the result applies.
std::string ContextValue(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\\' || c == '{' || c == '}'; }),
             text.end());
  return text;
}

}  // namespace

// ---- TUIIndexer ------------------------------------------------------------------------------------

TUIIndexer::TUIIndexer() {
  FTypeName = "indexer";
  FElementName = "indexer";
  FContentType = "indexer_source";
  FContentElementName = "indexer_source";
  FParams.Add("UIElement", Variant(), BOM_PARAM_STORED);
  FParams.Add("SearchText", Variant(std::string()), BOM_PARAM_STORED);
}

std::vector<std::shared_ptr<TUIIndexerSource>> TUIIndexer::Sources() {
  std::vector<std::shared_ptr<TUIIndexerSource>> sources;
  if (!ContentList()) return sources;
  for (int i = 0; i < ContentList()->GetCount(); ++i)
    if (auto source = std::dynamic_pointer_cast<TUIIndexerSource>(ContentList()->GetItemAt(i)))
      sources.push_back(source);
  return sources;
}

void TUIIndexer::Done() {
  // The edited element is often an ancestor: holding it past finalization would keep the tree.
  FParams.SetValue("UIElement", Variant());
  TUIElement::Done();
}

void TUIIndexer::BindSources() {
  for (const auto& source : Sources()) source->Bind();
}

void TUIIndexer::BuildSources() {
  // A setting that two sources list (a hot key's row on its page and its item in the list of hot
  // keys) is one row: the later source's. The pages come first and know only where a setting is;
  // a source over a model list also chooses its item there (the hot key's row in the list, whose
  // settings then show below it).
  const auto sources = Sources();
  for (const auto& source : sources) source->Build();
  std::vector<std::string> seen;
  for (auto source = sources.rbegin(); source != sources.rend(); ++source) (*source)->DropSeenCaptions(seen);
}

void TUIIndexer::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIElement::ParamChanged(name, oldValue, newValue);
  if (name == "UIElement") BindSources();
  // A new search starts: the items are gathered afresh, so that what was added, renamed or
  // removed since the results list attached is found as it is now.
  if (name == "SearchText" && oldValue.ToStringDef().empty() && !newValue.ToStringDef().empty()) BuildSources();
}

void TUIIndexer::AddContentListener(const IUIContentListenerPtr& listener) {
  TUIElement::AddContentListener(listener);
  // A result list attaches: the items are gathered afresh.
  BuildSources();
}

int TUIIndexer::GetItemCount() {
  int count = 0;
  for (const auto& source : Sources()) count += source->GetItemCount();
  return count;
}

IUIElementPtr TUIIndexer::GetItem(const Variant& key) {
  if (!key.IsOrdinal()) return nullptr;
  int index = key.ToIntegerDef(-1);
  if (index < 0) return nullptr;
  for (const auto& source : Sources()) {
    const int count = source->GetItemCount();
    if (index < count) return source->GetItem(Variant(index));
    index -= count;
  }
  return nullptr;
}

bool TUIIndexer::ParamExists(std::string_view name) const {
  return name == "Index" || TUIElement::ParamExists(name);
}

bool TUIIndexer::FindParam(std::string_view name, Variant& value) const {
  if (name != "Index") return TUIElement::FindParam(name, value);
  value = Variant(SelfElement());
  return true;
}

Variant TUIIndexer::GetParam(std::string_view name, const Variant& def) const {
  return name == "Index" ? Variant(SelfElement()) : TUIElement::GetParam(name, def);
}

int TUIIndexer::IndexOfItem(std::string_view) {
  return 0;
}

bool TUIIndexer::IsSiblingItem(const IUIElementPtr&, const IUIElementPtr&) {
  return false;
}

// ---- TUIIndexerSource --------------------------------------------------------------------------------

TUIIndexerSource::TUIIndexerSource() {
  FTypeName = "indexer_source";
  FElementName = "indexer_source";
}

void TUIIndexerSource::Bind() {
  IUIElementPtr base = SelfElement();
  if (GetParamBool("RelativeToUIElement", true)) {
    auto owner = GetOwner();
    base = owner ? ElementIn(owner->GetParam("UIElement")) : nullptr;
  }
  FListElement = base ? base->FindElement(GetParamStr("SourceObject")) : nullptr;
  FSourceList = dynamic_cast<IUISearchableList*>(FListElement.get());
  if (!FSourceList) FListElement.reset();
  const bool late = GetParamBool("LateMacroExpand", false);
  const std::string placeholder = late ? "%1" : "%%1";
  FTemplate = TSearchableItemInfo();
  FTemplate.Caption = GetParamStr("Caption", placeholder);
  FTemplate.Keywords = GetParamStr("Keywords", placeholder);
  FTemplate.Context = GetParamStr("Context");
  FFilter = SubObjectsEmpty() ? nullptr : Supports<IUIDataConverter>(SubObjectList()->GetItemByName("converter"));
}

// The context of the place where the items are edited: the one that the item named "Place" of the
// searchable list at "PlaceList" (a path from this source) leads to, so that a source's items
// follow that place wherever the window's description puts it.
std::string TUIIndexerSource::PlaceContext() {
  const std::string place = GetParamStr("Place");
  if (place.empty()) return std::string();
  auto* element = dynamic_cast<TUIElement*>(FindObject(GetParamStr("PlaceList")).get());
  if (!element) return std::string();
  const IUIListPtr list = Supports<IUIList>(element->SelfElement());
  element->PrepareSearchableItemList(list);
  const int count = element->GetSearchableItemCount(list);
  for (int i = 0; i < count; ++i) {
    TSearchableItemInfo info;
    element->GetSearchableItemInfo(list, i, info);
    if (info.Name == place) return info.Context;
  }
  return std::string();
}

void TUIIndexerSource::DropSeenCaptions(std::vector<std::string>& seen) {
  std::vector<TSearchableItemInfo> kept;
  for (TSearchableItemInfo& item : FItems) {
    if (std::find(seen.begin(), seen.end(), item.Caption) != seen.end()) continue;
    seen.push_back(item.Caption);
    kept.push_back(std::move(item));
  }
  FItems = std::move(kept);
}

void TUIIndexerSource::Build() {
  // Every build replaces what an earlier one gathered, also when it gathers nothing: a list that
  // went away must not leave its old items in the results.
  FItems.clear();
  if (!FSourceList) return;
  // Through the list's commands, which a window's edit copy of a model list hands on to the list
  // it copies: that one knows how its items are found.
  FSourceList->PrepareSearchableItemList();
  const int count = FSourceList->GetSearchableItemCount();
  if (count <= 0) return;
  const bool late = GetParamBool("LateMacroExpand", false);
  const std::string prefix = GetParamStr("ItemPrefix");
  // A caption or keywords that the description writes win over the ones a list keeps itself (a
  // list of hot keys names its items by their keys' internal names).
  const bool ownCaption = ParamExists("Caption"), ownKeywords = ParamExists("Keywords");
  const std::string place = PlaceContext();
  for (int i = 0; i < count; ++i) {
    TSearchableItemInfo info = FTemplate;
    FSourceList->GetSearchableItemInfo(i, info);
    if (ownCaption) info.Caption = FTemplate.Caption;
    if (ownKeywords) info.Keywords = FTemplate.Keywords;
    info.Context = place + info.Context;
    if (FFilter) {
      // The filter answers whether the item passes ("accept": listed; "reject": not listed).
      Variant passes(true);
      FFilter->Convert(Variant(info.Name), passes);
      if (!passes.ToBooleanDef(true)) continue;
    }
    if (!prefix.empty()) {
      info.Caption = prefix + " - " + info.Caption;
      info.Keywords = prefix + " " + info.Keywords;
    }
    if (!late) {
      info.Caption = Expanded(info.Caption);
      info.Keywords = Expanded(info.Keywords);
    }
    // Highest number first, so that "%1" does not eat the start of "%10".
    for (size_t j = info.Texts.size(); j >= 1; --j) {
      const std::string mark = "%" + std::to_string(j);
      for (std::string* field : {&info.Caption, &info.Keywords})
        ReplaceAll(*field, mark, info.Texts[j - 1]);
      ReplaceAll(info.Context, mark, ContextValue(info.Texts[j - 1]));
    }
    if (late) {
      info.Caption = Expanded(info.Caption);
      info.Keywords = Expanded(info.Keywords);
    }
    FItems.push_back(std::move(info));
  }
}

int TUIIndexerSource::GetItemCount() {
  return static_cast<int>(FItems.size());
}

IUIElementPtr TUIIndexerSource::GetItem(const Variant& key) {
  if (!key.IsOrdinal()) return nullptr;
  const int index = key.ToIntegerDef(-1);
  if (index < 0 || index >= static_cast<int>(FItems.size())) return nullptr;
  const TSearchableItemInfo& info = FItems[static_cast<size_t>(index)];
  auto item = Supports<IUIElement>(CreateBOMObject("bomuielement", FName + " => " + info.Name));
  if (!item) return nullptr;
  item->AddParam("Caption", Variant(info.Caption), BOM_PARAM_STORED);
  item->AddParam("Keywords", Variant(info.Keywords), BOM_PARAM_STORED);
  item->AddParam("Context", Variant(info.Context), BOM_PARAM_STORED);
  // What opening the result runs once its place is shown (the rule list's editing command).
  const std::string open = GetParamStr("OpenCommand");
  if (!open.empty()) item->AddParam("OpenCommand", Variant(open), BOM_PARAM_STORED);
  return item;
}

int TUIIndexerSource::IndexOfItem(std::string_view) {
  return 0;
}

bool TUIIndexerSource::IsSiblingItem(const IUIElementPtr&, const IUIElementPtr&) {
  return false;
}

void TUIIndexerSource::Done() {
  FSourceList = nullptr;
  FListElement.reset();
  FFilter.reset();
  TUIElement::Done();
}

// ---- TSimpleSearchableList -----------------------------------------------------------------------------

TSimpleSearchableList::TSimpleSearchableList() {
  FTypeName = "SimpleSearchableList";
}

void TSimpleSearchableList::GetSearchableItemInfo(const IUIListPtr& list, int index,
                                                  TSearchableItemInfo& info) {
  auto item = list ? list->GetItem(Variant(index)) : nullptr;
  if (!item) return;
  info.Name = item->GetName();
  info.Caption = item->GetParamStr("Caption");
  info.Keywords = item->GetParamStr("Keywords");
  info.Context = item->GetParamStr("Context");
}

// ---- TUISearchLogger ----------------------------------------------------------------------------------

TUISearchLogger::TUISearchLogger() {
  FTypeName = "search_logger";
  FElementName = "search_logger";
  FParams.Add("UIElement", Variant(), BOM_PARAM_STORED);
  FParams.Add("CurrentUIElement", Variant(), BOM_PARAM_STORED);
  FParams.Add("SearchText", Variant(std::string()), BOM_PARAM_STORED);
  FParams.Add("SearchPageVisible", Variant(false), BOM_PARAM_STORED);
}

int TUISearchLogger::SearchedCount() {
  auto list = Supports<IUIList>(FSearchedList);
  return list ? list->GetItemCount() : 0;
}

IBOMObjectPtr TUISearchLogger::Window() {
  return FindObject("../uiwindow");
}

std::string TUISearchLogger::Language() {
  auto ml = FindObject("/ML");
  return ml ? ml->GetParamStr("CurrentLanguage") : std::string();
}

// Where the opened result put the focus: the window names its focused control by its path.
std::string TUISearchLogger::FocusedPath(const IBOMObjectPtr& window) {
  const std::string path = window->GetParamStr("ActiveControl");
  return path == "-undefined-" ? std::string() : path;
}

void TUISearchLogger::WriteFail(const IBOMObjectPtr& window, const std::string& query, int count) {
  WriteUIEventLog({"search_logger", "Fail", window->GetName(), Language(), std::to_string(count),
                   UIEventLogField(query)});
}

void TUISearchLogger::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIElement::ParamChanged(name, oldValue, newValue);
  if (!IsUIEventLogEnabled()) return;
  if (name == "UIElement") {
    FSearchedList = ElementIn(newValue);
  } else if (name == "CurrentUIElement") {
    FCurrentResult = ElementIn(newValue);
  } else if (name == "SearchText") {
    const std::string text = newValue.ToStringDef();
    if (FLastQuery.empty() || text.find(FLastQuery) != std::string::npos) {
      FLastQuery = text;
      FNavigated = false;
      FResultCount = SearchedCount();
    } else if (!FNavigated) {
      if (auto window = Window()) WriteFail(window, FLastQuery, FResultCount);
      FLastQuery = text;
      FResultCount = SearchedCount();
    }
  } else if (name == "SearchPageVisible") {
    if (newValue.ToBooleanDef(false) || FNavigating || FNavigated) return;
    auto window = Window();
    const std::string text = GetParamStr("SearchText");
    if (!window || text.empty()) return;
    if (text != FLastQuery) {
      FLastQuery = text;
      WriteFail(window, text, SearchedCount());
    } else {
      WriteFail(window, FLastQuery, FResultCount);
    }
  }
}

void TUISearchLogger::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIElement::HandleCommand(command, target);
  if (!IsUIEventLogEnabled() || !command || !FCurrentResult) return;
  const std::string name = command->GetName();
  if (name == "BeforeNavigation") {
    FNavigating = true;
  } else if (name == "AfterNavigation") {
    FNavigated = true;
    FNavigating = false;
    const std::string context = UIEventLogField(FCurrentResult->GetParamStr("Context"));
    auto window = Window();
    if (!context.empty() && window)
      WriteUIEventLog({"search_logger", "Success", FocusedPath(window), window->GetName(), context, Language(),
                       std::to_string(SearchedCount()), UIEventLogField(GetParamStr("SearchText"))});
    FLastQuery.clear();
  }
}

void TUISearchLogger::Done() {
  FParams.SetValue("CurrentUIElement", Variant());
  FParams.SetValue("UIElement", Variant());
  FCurrentResult.reset();
  FSearchedList.reset();
  TUIElement::Done();
}

void RegisterUISearchClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TUIIndexer>("indexer");
    RegisterObjectClass<TUIIndexerSource>("indexer_source");
    RegisterObjectClass<TSimpleSearchableList>("SimpleSearchableList");
    RegisterObjectClass<TUISearchLogger>("search_logger");
  });
}
