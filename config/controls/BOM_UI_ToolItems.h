// Tool items: the description's buttons and menu entries. One item can stand as a toolbar button
// and as a menu entry at once; it owns every entry it made and keeps them in step with its
// command (caption, hint, shortcut, icon, enabled state) and runs the command when clicked.
// The entries come from the container's widget through IToolEntryHost.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uicore/BOM_UI_Objects.h"

class IToolEntryHost;

enum class TToolEntryStyle : uint8_t { Button, Check, Separator, Divider, DropDown };

// A toolbar button or a menu entry made for a tool item.
class IToolEntry {
 public:
  virtual ~IToolEntry() = default;
  virtual bool IsMenuItem() const = 0;
  virtual void SetStyle(TToolEntryStyle style) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetHint(const std::string& hint) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetDown(bool) {}
  virtual void SetChecked(bool) {}
  // Menu entries: the shortcut shown beside the caption.
  virtual void SetShortCut(const std::string&) {}
  // The icon-list text and the variants of the enabled and the disabled image; empty: none.
  virtual void SetIcon(const std::string& iconList, const std::string& subIcon, const std::string& disabledSubIcon) = 0;
  virtual void SetOnClick(std::function<void()> handler) = 0;
  // A drop-down button's menu: one entry per caption; the handler gets the chosen position.
  virtual void SetMenu(const std::vector<std::string>&, std::function<void(int)>) {}
  // Shows the menu under the button; the chosen position or -1.
  virtual int PopupMenu() { return -1; }
  // The entries below this one: a button's drop-down menu, a menu entry's submenu; emptied by the
  // call. Null when the entry cannot hold any.
  virtual IToolEntryHost* SubMenu() { return nullptr; }
  // False once the toolbar or menu that showed the entry is gone; the item then forgets it.
  virtual bool IsAlive() const { return true; }
};

class IToolEntryHost {
 public:
  virtual ~IToolEntryHost() = default;
  virtual std::unique_ptr<IToolEntry> CreateEntry(bool menuItem) = 0;
};

class IUIToolItem {
 public:
  virtual ~IUIToolItem() = default;
  virtual IToolEntry* CreateToolButton(IToolEntryHost& toolbar) = 0;
  virtual IToolEntry* CreateMenuItem(IToolEntryHost& menu) = 0;
};

class TUIToolItem : public TUIElement, public IUIToolItem {
 public:
  TUIToolItem();
  IToolEntry* CreateToolButton(IToolEntryHost& toolbar) override;
  IToolEntry* CreateMenuItem(IToolEntryHost& menu) override;
  virtual void SetupToolButton(IToolEntry& button);
  virtual void SetupMenuItem(IToolEntry& item);
  virtual bool IsEnabled();
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  const std::vector<std::unique_ptr<IToolEntry>>& Entries() const { return FEntries; }
  // Forgets every entry (the container destroyed its windows).
  void ReleaseEntries() { FEntries.clear(); }

 protected:
  void ForEachEntry(const std::function<void(IToolEntry&)>& work);
  void ForgetDeadEntries();
  std::vector<std::unique_ptr<IToolEntry>> FEntries;
};

class TUIToolItemCommand : public TUIToolItem {
 public:
  TUIToolItemCommand();
  ~TUIToolItemCommand() override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void SetupToolButton(IToolEntry& button) override;
  void SetupMenuItem(IToolEntry& item) override;
  bool IsEnabled() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void CommandParamChanged(std::string_view name);
  void Click(IToolEntry* entry);
  IUICommandPtr GetCommand() const { return FCommand; }
  // The button hint: the command's hint with " (shortcut)" when it has a shortcut text.
  std::string ButtonHint();

 private:
  void RefreshIcon();
  IUICommandPtr FCommand;
  IUIElementPtr FBoundElement;
  std::shared_ptr<IUIElementSession> FListener;
};

class TUIToolItemSeparator : public TUIToolItem {
 public:
  TUIToolItemSeparator();
  void SetupToolButton(IToolEntry& button) override;
  void SetupMenuItem(IToolEntry& item) override;
};

class TUIToolItemDivider : public TUIToolItem {
 public:
  TUIToolItemDivider();
  void SetupToolButton(IToolEntry& button) override;
};

// A button whose menu lists values; choosing one runs the command with that value.
class TUIToolItemDynamicDropDown : public TUIToolItem {
 public:
  TUIToolItemDynamicDropDown();
  ~TUIToolItemDynamicDropDown() override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void SetupToolButton(IToolEntry& button) override;
  bool IsEnabled() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void CommandParamChanged(std::string_view name);
  void DropDownClick();
  virtual void MenuItemClick(int index);
  const std::vector<std::string>& DisplayValues() const { return FDisplayValues; }

 private:
  void RebuildMenu();
  IUICommandPtr FCommand;
  IUIElementPtr FBoundElement;
  std::shared_ptr<IUIElementSession> FListener;
  IToolEntry* FButton = nullptr;
  std::vector<std::string> FDisplayValues;
  std::vector<std::string> FValues;
  int FSelectedIndex = -1;
};

// A named list of tool items.
class TUIToolItems : public TBOMObject {
 public:
  TUIToolItems();
};

// Adds a menu entry for every content item of list that is a tool item, in content order; other
// items are skipped.
void FillToolItemMenu(IBOMObject* list, IToolEntryHost& menu);

// A button with a menu of the child items of its "toolitems" sub-object.
class TUIToolItemGroup : public TUIToolItem {
 public:
  TUIToolItemGroup();
  void SetupToolButton(IToolEntry& button) override;
  void SetupMenuItem(IToolEntry& item) override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;

 private:
  void Fill(IToolEntry& entry);
};

// A button whose menu is its "popupmenu" sub-object.
class TUIToolItemDropDown : public TUIToolItem {
 public:
  TUIToolItemDropDown();
  void SetupToolButton(IToolEntry& button) override;
  void SetupMenuItem(IToolEntry& item) override;
};

// A menu of tool items, written as a "popupmenu" child of a control or a drop-down item. It shows
// nothing itself: its owner asks it to fill a menu, whose entries stay bound to the items.
class TUIPopupMenu : public TBOMObject {
 public:
  TUIPopupMenu();
  void FillMenu(IToolEntryHost& menu) { FillToolItemMenu(this, menu); }
};

// The menu image size at a DPI (the default 16 scaled).
int PopupMenuImageSize(int dpi);

// Registers "toolitemcommand", "toolitemseparator", "toolitemdivider", "toolitemgroup",
// "toolitemdropdown", "toolitemdynamicdropdown", "toolitems" and "popupmenu" (once per process).
void RegisterUIToolItemClasses();
