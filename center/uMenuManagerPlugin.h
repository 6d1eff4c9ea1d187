// The center's one service for popup menus: owners fill a menu through ICCMenuManager and are
// called back with the chosen item. Menus are our own tree of items, turned into an owner-drawn
// Win32 popup menu that the skins' themed popup list measures and paints.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "center/MenuManagerIntf.h"
#include "center/uPlugins.h"

// The service-message code that shows a menu from inside the calling thread's own message pump.
constexpr WPARAM kServiceShowPopupMenu = 58;

// One item of a menu being built.
struct TMenuNode {
  TMenuNode* Parent = nullptr;
  std::vector<std::unique_ptr<TMenuNode>> Children;
  std::wstring RawCaption;  // as the owner gave it (before "&" is doubled)
  std::wstring Caption;     // as shown
  std::wstring ShortCut;
  int Tag = -1;             // index of the owner record; -1 for the root
  UINT CommandId = 0;
  int ImageIndex = -1;
  HIMAGELIST Images = nullptr;  // the images of this item's submenu (owned by the manager)
  bool Checked = false, Default = false, Enabled = true, Radio = false, Wide = false, Selected = false;
};

struct TMenuOwner {
  ICCMenuOwner* Owner = nullptr;
  int Context1 = 0;
  int Context2 = 0;
  intptr_t ItemValue = 0;
};

class TMenuManagerPlugin : public TPlugin, public ICCMenuManager {
 public:
  TMenuManagerPlugin();
  ~TMenuManagerPlugin() override;
  void Done() override;

  bool ShowMenu(POINT at, bool mirroredIcons, HWND foregroundWindow, int context1, int context2,
                const ICCMenuOwnerPtr& owner) override;
  TCCMenuItemRef AddMenuItem(TCCMenuItemRef parent, const std::string& caption, ICCMenuOwner* owner,
                             intptr_t itemValue) override;
  void SetMenuItemIcon(TCCMenuItemRef item, HICON icon) override;
  void SetMenuItemState(TCCMenuItemRef item, int kind, bool value) override;
  void SetMenuItemShortCut(TCCMenuItemRef item, const std::string& shortCutText) override;
  void SetMenuItemHotKey(TCCMenuItemRef item, const std::string& hotKeyName) override;
  HMENU BuildMenuHandle(int context1, int context2, const ICCMenuOwnerPtr& owner, bool icons = false) override;
  void ExecuteCommand(UINT commandId) override;
  void CloseMenu() override;
  TCCMenuItemRef AddItem(TCCMenuItemRef parent, ICCMenuOwner* owner, const TCCMenuItemInfo& info) override;

  // The image size of the current build (the default small-icon size at the build's DPI).
  int ImageSize() const { return FImageSize; }
  // A menu is shown right now (builds are refused until it closes).
  bool IsShowing() const { return FShowing.load(); }

 private:
  bool Build(const ICCMenuOwnerPtr& owner, int context1, int context2, bool images);
  void FreeMenu();
  TMenuNode* AsNode(TCCMenuItemRef item) const;
  HIMAGELIST ImagesOf(TMenuNode& parent);
  HMENU CreateWin32Menu(TMenuNode& parent, bool ownerDraw);
  void RunItem(TMenuNode* node);
  TMenuNode* NodeOfCommand(UINT commandId) const;

  std::recursive_mutex FLock;  // guards the tree and the records against a build on another thread
  std::unique_ptr<TMenuNode> FRoot;
  std::vector<TMenuNode*> FNodes;  // by command id - 1
  std::vector<TMenuOwner> FOwners;
  std::vector<HIMAGELIST> FImageLists;
  ICCMenuOwnerPtr FBuildOwner;  // kept alive while its items live
  int FContext1 = 0;
  int FContext2 = -1;
  bool FIconsEnabled = false;
  bool FMirrorIcons = false;
  int FDpi = 96;
  int FImageSize = 16;
  bool FHandleBuild = false;  // the current menu came from BuildMenuHandle
  std::atomic<bool> FShowing{false};
  std::atomic<DWORD> FShowingThread{0};
  std::atomic<HWND> FShowingWindow{nullptr};
};

// Registers "MenuManagerPlugin" (once per process).
void RegisterMenuManagerPluginClass();
