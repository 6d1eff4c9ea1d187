// A small popup-menu and image-list layer on Win32 for the menus of the hook library: a tree of
// menu items (hook/core/ActionMenuRoutines.h) shown as a Win32 popup menu, with the pictures of
// its image lists cut from the library's own bitmap resources.
#pragma once

#include <windows.h>

#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "hook/core/ActionMenuRoutines.h"
#include "support/Handles.h"

namespace hook {

// The pictures of one image list, each a 32-bit bitmap whose mask-coloured pixels are
// transparent (menus draw such bitmaps with their alpha).
class TImageList {
 public:
  // Realises the description: every load cut into pictures of its width (the bitmap's height
  // when no height was given).
  void Load(HMODULE module, const TMenuImageList& description);
  int GetCount() const { return static_cast<int>(FImages.size()); }
  HBITMAP GetImage(int index) const;
  // Appends the pictures of a bitmap strip; width 0 takes the whole bitmap as one picture.
  void AddStrip(HBITMAP strip, int width, int height, uint32_t maskColor);

 private:
  std::vector<TUniqueGdiObject> FImages;
};

// The module whose resources the menus read: the one this code is linked into.
HMODULE OwnModule();

class TPopupMenu {
 public:
  explicit TPopupMenu(HWND window);  // the window that owns the menu while it is shown
  ~TPopupMenu();
  TPopupMenu(const TPopupMenu&) = delete;
  TPopupMenu& operator=(const TPopupMenu&) = delete;

  TMenuItem& Items() { return FRoot; }
  // Builds the Win32 menu from the items (again after they changed).
  HMENU Handle();
  // Shows the menu at the screen point and clicks the chosen item; false when none was chosen.
  bool Popup(int x, int y);
  // Clicks the item of that command id (a menu shown elsewhere answered it); false when no
  // enabled item with a click handler has it.
  bool ClickCommand(UINT commandId);
  TMenuItem* ItemOfCommand(UINT commandId) const;
  HWND Window() const { return FWindow; }

 private:
  HMENU BuildMenu(TMenuItem& parent);
  HWND FWindow;
  TMenuItem FRoot;
  TUniqueMenu FMenu;
  std::vector<std::unique_ptr<TImageList>> FImageLists;
  std::vector<TUniqueGdiObject> FItemBitmaps;
  std::map<UINT, TMenuItem*> FCommands;
  UINT FNextCommand = 1;
};

// Hands a message of a window that owns menus to the live menus of the process: a menu command
// (WM_COMMAND from a menu shown without waiting for its choice) clicks the item of the newest menu
// of that window that has the command. False, with result untouched, when no menu took it.
bool DispatchPopupMenuMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

}  // namespace hook
