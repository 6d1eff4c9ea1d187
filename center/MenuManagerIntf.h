// The tray menu's seam: owners fill a menu through the menu manager plugin and get the chosen
// item back. The application object is one owner; plugins that add to the tray menu are others.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

class ICCMenuManager;

// An item of a menu being built; owned by the menu manager (null: the menu's top level).
using TCCMenuItemRef = void*;

// What an owner adds: a caption (a language key), a value handed back to the owner, an image
// source text, the name of a hot key shown beside the caption, and the item's states.
struct TCCMenuItemInfo {
  std::string Caption;
  intptr_t Value = 0;
  std::string Image;
  std::string HotKeyName;
  bool Enabled = true;
  bool Default = false;
  bool SubMenu = false;
};

class ICCMenuOwner {
 public:
  virtual ~ICCMenuOwner() = default;
  // Adds the owner's items under parent; true when something was added.
  virtual bool FillMenu(int context1, int context2, TCCMenuItemRef parent, ICCMenuManager& menuManager) = 0;
  virtual void ExecuteMenuItem(int context1, int context2, intptr_t itemValue) = 0;
};
using ICCMenuOwnerPtr = std::shared_ptr<ICCMenuOwner>;

// The list of tray-menu contributors of the application: Add appends, Remove drops the last
// entry that is the same owner.
class ICCSecondListenerList {
 public:
  virtual ~ICCSecondListenerList() = default;
  virtual void Add(const ICCMenuOwnerPtr& owner) = 0;
  virtual void Remove(const ICCMenuOwner* owner) = 0;
};

class ICCMenuManager {
 public:
  virtual ~ICCMenuManager() = default;
  // Adds an item ("-" as caption: a separator) and answers it, so that a submenu can take items.
  virtual TCCMenuItemRef AddItem(TCCMenuItemRef parent, ICCMenuOwner* owner, const TCCMenuItemInfo& info) = 0;
  // Builds the owner's menu and shows it at the point; the chosen item goes to its owner.
  virtual void ShowMenu(POINT at, bool mirroredIcons, HWND foregroundWindow, int context1, int context2,
                        const ICCMenuOwnerPtr& owner) = 0;
  // The owner's menu as a bare menu handle without images (null when it has no items).
  virtual HMENU BuildMenuHandle(int context1, int context2, const ICCMenuOwnerPtr& owner) = 0;
  // Runs the item of the last built menu with that command id.
  virtual void ExecuteCommand(UINT commandId) = 0;
};
using ICCMenuManagerPtr = std::shared_ptr<ICCMenuManager>;
