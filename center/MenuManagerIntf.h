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

// Item states of SetMenuItemState.
enum : int {
  kMenuStateChecked = 0,
  kMenuStateDefault = 1,
  kMenuStateEnabled = 2,
  kMenuStateRadio = 3,
  kMenuStateWideCaption = 4,  // the caption is the hexadecimal text of its UTF-16 characters
  kMenuStateSelected = 5,     // highlighted when the menu opens
};

class ICCMenuManager {
 public:
  virtual ~ICCMenuManager() = default;
  // Builds the owner's menu (with images) and shows it at the point; the chosen item goes to its
  // owner before this returns. False when the owner added nothing (nothing shown).
  virtual bool ShowMenu(POINT at, bool mirroredIcons, HWND foregroundWindow, int context1, int context2,
                        const ICCMenuOwnerPtr& owner) = 0;
  // Appends an item under parent (null: the top level) and answers it; null when parent is not
  // an item of the menu being built. "&" in the caption shows as itself; "-" is a separator.
  virtual TCCMenuItemRef AddMenuItem(TCCMenuItemRef parent, const std::string& caption, ICCMenuOwner* owner,
                                     intptr_t itemValue) = 0;
  virtual void SetMenuItemIcon(TCCMenuItemRef item, HICON icon) = 0;
  virtual void SetMenuItemState(TCCMenuItemRef item, int kind, bool value) = 0;
  virtual void SetMenuItemShortCut(TCCMenuItemRef item, const std::string& shortCutText) = 0;
  // Shows the global hot key of that name in the options as the item's shortcut, when it is on.
  virtual void SetMenuItemHotKey(TCCMenuItemRef item, const std::string& hotKeyName) = 0;
  // The owner's menu as a bare menu handle (the caller destroys it); null when it has no items.
  virtual HMENU BuildMenuHandle(int context1, int context2, const ICCMenuOwnerPtr& owner, bool icons = false) = 0;
  // Runs the item of the last BuildMenuHandle menu with that command id.
  virtual void ExecuteCommand(UINT commandId) = 0;
  // Closes a menu that is open; nothing when none is.
  virtual void CloseMenu() = 0;

  // Adds an item described by info (the caption a language key) with its image, shortcut and states.
  virtual TCCMenuItemRef AddItem(TCCMenuItemRef parent, ICCMenuOwner* owner, const TCCMenuItemInfo& info) = 0;
};
using ICCMenuManagerPtr = std::shared_ptr<ICCMenuManager>;
