// A stand-in for the tree view's window: it keeps the items the control inserts and selects at
// once, for tests that run without windows.
#pragma once

#include <functional>
#include <set>

#include "config/controls/BOM_UI_TreeView.h"
#include "tests/config/UIFakeWidgets.h"

namespace uitest {

// Items are 16 pixels high; the tree selects at once (no keyboard delay) and reports it.
class TFakeTreeWidget : public uitest::TFakeControlWidget, public ITreeViewWidget {
 public:
  ITreeViewEvents* Events = nullptr;
  std::set<TUITreeItem*> Inserted;
  TUITreeItem* Selected = nullptr;
  bool GroupTimer = false;
  bool Window = false;
  int Posts = 0;
  TFakeTreeWidget() : TFakeControlWidget({0, 0, 100, 100}, true) {}

  void SetEvents(ITreeViewEvents* events) override { Events = events; }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void InsertItem(TUITreeItem* item, TUITreeItem*) override { Inserted.insert(item); }
  void DeleteItem(TUITreeItem* item) override {
    std::function<void(TUITreeItem*)> drop = [&](TUITreeItem* i) {
      if (Selected == i) Selected = nullptr;
      Inserted.erase(i);
      for (const auto& c : i->Children) drop(c.get());
    };
    drop(item);
  }
  void ClearItems() override {
    Inserted.clear();
    Selected = nullptr;
  }
  void UpdateItem(TUITreeItem*) override {}
  void Expand(TUITreeItem* item, bool expand) override {
    if (Events) Events->TreeExpandedOrCollapsed(item, expand);
  }
  void SelectItem(TUITreeItem* item) override {
    if (item == Selected) return;
    Selected = item;
    if (Events) Events->TreeChange(item, false);
  }
  TUITreeItem* GetSelected() const override { return Selected; }
  void SetTopItem(TUITreeItem*) override {}
  void InvalidateItem(TUITreeItem*) override {}
  void Repaint() override {}
  TUITreeItem* HitTest(int, int, bool& onStateIcon) const override {
    onStateIcon = false;
    return nullptr;
  }
  bool GetItemRect(TUITreeItem*, int&, int&, int&, int&) const override { return false; }
  int GetItemHeight() const override { return 16; }
  bool HorizontalScrollBarVisible() const override { return false; }
  int HorizontalScrollBarHeight() const override { return 0; }
  bool HasWindow() const override { return Window; }
  void PostAutoHeight() override { ++Posts; }
  void SetChangeDelay(int) override {}
  void SetIconList(int) override {}
  int AddIcon(const std::string&) override { return 0; }
  void ReplaceIcon(int, const std::string&) override {}
  void SetCheckImages(int) override {}
  void StartGroupTimer(int) override { GroupTimer = true; }
  void StopGroupTimer() override { GroupTimer = false; }
  bool GroupTimerRunning() const override { return GroupTimer; }
  void StartDragTimer(bool) override {}
  bool HasFocus() const override { return false; }
  void SetCapture(bool) override {}
  void DrawBand(int, int, int, int) override {}
  int ClientWidth() const override { return Bounds.Width; }
  int ClientHeight() const override { return Bounds.Height; }

  // The user's part: a Ctrl click asks the tree first, as the platform's selection-changing
  // notification does.
  void CtrlClick(TUITreeItem* item) {
    if (Events->TreeChanging(item, true, false)) SelectItem(item);
  }
  void Click(TUITreeItem* item) {
    Events->TreeMouseDown(item, 20, 5, false, false);
    SelectItem(item);
  }
};

}  // namespace uitest
