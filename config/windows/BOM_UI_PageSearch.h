// The settings search over a window's own pages: "pagesearchablelist" lists every page that the
// window's navigation reaches (a node of a navigation tree whose element names the page of a
// "dynamic" container, or a page of a "oneof" that holds no pages itself) and every labelled
// setting on it, each with the UI context that shows the page and focuses the setting. It reads
// the window's controls when the index asks, so a page added to the description is found as it is.
// "uiopensearchresultcommand" applies the context of the result that its list shows as current.
#pragma once

#include <string>
#include <vector>

#include "config/windows/BOM_UI_CommandTypes.h"
#include "uicore/BOM_UI_Objects.h"

class TUIControl;

class TUIPageSearchableList : public TUIElement {
 public:
  TUIPageSearchableList();
  using TUIElement::GetSearchableItemCount;
  using TUIElement::GetSearchableItemInfo;
  using TUIElement::PrepareSearchableItemList;
  void PrepareSearchableItemList(const IUIListPtr& list) override;
  int GetSearchableItemCount(const IUIListPtr& list) override;
  void GetSearchableItemInfo(const IUIListPtr& list, int index, TSearchableItemInfo& info) override;

  // The items as the last preparation found them.
  const std::vector<TSearchableItemInfo>& Items() const { return FItems; }

 private:
  void AddPage(TUIControl& window, TUIControl& page, const std::string& context, const std::string& extraWords);
  std::vector<TSearchableItemInfo> FItems;
  std::vector<std::string> FPagesAdded;
};

// Where a control stands on its page for telling its lines apart: its "Top", or, in a table
// container, which places its cells by row and keeps no "Top", a height per row from the row its
// cell starts at.
int SearchLineTop(const TUIControl& control);

class TUIOpenSearchResultCommand : public TUISetVisualContextCommand {
 public:
  TUIOpenSearchResultCommand();
  void Execute() override;
};

// Registers "pagesearchablelist" and "uiopensearchresultcommand" (once per process).
void RegisterUIPageSearchClasses();
