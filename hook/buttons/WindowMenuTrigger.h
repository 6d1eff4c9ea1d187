// Adds the menus of the window's actions to the window's own system menu while it is open: the
// plain items straight in, the options items of all agents in one submenu. The items live in a
// hidden shadow menu whose command ids they keep in the system menu; the trigger answers those
// commands and takes the items out again when the menu closes.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hook/core/Activators.h"
#include "hook/core/PopupMenu.h"

namespace hook {

class IEAWindowMenuAgent : public virtual IInterface {
 public:
  virtual void AddMenuItems(TMenuItem* parent, TMenuKind kind) = 0;
};

class TEAWindowMenuAgent : public TAgent, public IEAWindowMenuAgent {
 public:
  std::string GetTypeName() const override { return "WINDOWMENUAGENT"; }
  void AddMenuItems(TMenuItem* parent, TMenuKind kind) override;
};

// The hidden copy of the items put into the system menu: the items with the command ids they
// carry there, and the pictures they show.
class TShadowMenu {
 public:
  TMenuItem& Items() { return FRoot; }
  // Numbers every visible item from first on, in menu order.
  void AssignCommands(UINT first);
  size_t CommandCount() const { return FCommands.size(); }
  TMenuItem* ItemOfCommand(UINT id) const;
  UINT CommandOfItem(const TMenuItem* item) const;
  // Clicks an enabled item with a click handler; false when none has the id.
  bool ClickCommand(UINT id);
  // The picture of an item of parent (its image list's, or its own bitmap resource); null for none.
  HBITMAP BitmapOf(TMenuItem& parent, const TMenuItem& item);

 private:
  void Assign(TMenuItem& parent, UINT& next);
  TMenuItem FRoot;
  std::map<UINT, TMenuItem*> FCommands;
  std::map<const TMenuItem*, UINT> FIds;
  std::map<const TMenuItem*, std::unique_ptr<TImageList>> FImageLists;
  std::vector<TUniqueGdiObject> FBitmaps;
};

class TEAWindowMenuTrigger : public TTrigger, public IOffice2007MenuBarMessageHandler {
 public:
  // Inserted items take command ids from here up, below the system's own SC_* ids.
  static constexpr UINT kFirstCommandId = 0xE000;

  ~TEAWindowMenuTrigger() override;
  void Initialize() override;
  void SetParam(const std::string& key, const Variant& value) override;
  bool IsProperWindow(HWND wnd) override;
  void AttachWindow() override;
  void DetachWindow() override;
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool beforeHandled) override;

  bool BeforeChildMessage(HWND child, TMessage& message) override;
  void AfterChildMessage(HWND, TMessage&, bool) override {}
  void WindowSubclassed() override {}

  // The steps, open to tests.
  void BuildWindowMenu();
  void RemoveWindowMenuItems(bool freeMenu);
  void EnableOwnMenuItems(HMENU menu);
  bool HasShadowMenu() const { return FInnerWindowMenu != nullptr; }

 private:
  HWND Wnd() const;
  bool SubscribesToMenuBar() const;
  void InsertMenuItems(TMenuItem& parent, HMENU menu, int position, bool isRoot);

  std::unique_ptr<TShadowMenu> FInnerWindowMenu;
  std::vector<HMENU> FSubMenus;
  std::string FOptionsMenuCaption;
  HWND FLiveMailCaptionWindow = nullptr;
  bool FIsGoogleChrome = false;
};

// The position of the first separator of the menu, or -1.
int FindFirstSeparator(HMENU menu);

void RegisterWindowMenuTriggerClasses();

}  // namespace hook
