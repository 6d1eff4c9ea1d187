#include "hook/core/PopupMenu.h"

#include <algorithm>
#include <cstring>

#include "support/AnsiCodePage.h"
#include "support/DibInfo.h"

namespace hook {

namespace {

// A top-down 32-bit copy of part of a bitmap: premultiplied, the mask colour fully transparent.
HBITMAP CutPicture(HDC screen, HBITMAP strip, int left, int width, int height, uint32_t maskColor) {
  BITMAP info{};
  if (!::GetObjectA(strip, sizeof(info), &info) || width <= 0 || height <= 0) return nullptr;
  BITMAPINFO header = TopDown32BitDibInfo(info.bmWidth, info.bmHeight);
  std::vector<uint32_t> all(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
  if (!::GetDIBits(screen, strip, 0, static_cast<UINT>(info.bmHeight), all.data(), &header, DIB_RGB_COLORS))
    return nullptr;

  BITMAPINFO out = header;
  out.bmiHeader.biWidth = width;
  out.bmiHeader.biHeight = -height;
  void* bits = nullptr;
  HBITMAP picture = ::CreateDIBSection(screen, &out, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!picture || !bits) return picture;
  auto* target = static_cast<uint32_t*>(bits);
  // The mask colour is given as 0x00BBGGRR; pixels read back as 0x00RRGGBB.
  const uint32_t mask = ((maskColor & 0xFF) << 16) | (maskColor & 0xFF00) | ((maskColor >> 16) & 0xFF);
  const bool masked = maskColor != kNoMaskColor;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      if (left + x < info.bmWidth && y < info.bmHeight)
        pixel = all[static_cast<size_t>(y) * static_cast<size_t>(info.bmWidth) + static_cast<size_t>(left + x)] & 0xFFFFFF;
      target[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          masked && pixel == mask ? 0 : (pixel | 0xFF000000u);
    }
  return picture;
}

// Every live menu of the process, oldest first. Menus are made, shown and freed in the thread
// of the window that owns them; the list itself is shared by all threads.
std::mutex& MenuListLock() {
  static std::mutex lock;
  return lock;
}
std::vector<TPopupMenu*>& MenuList() {
  static std::vector<TPopupMenu*> menus;
  return menus;
}

}  // namespace

bool DispatchPopupMenuMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Menu commands only: notifications of controls carry their window in lParam.
  if (message != WM_COMMAND || HIWORD(wParam) != 0 || lParam != 0 || !window) return false;
  const UINT command = LOWORD(wParam);
  TPopupMenu* target = nullptr;
  {
    std::lock_guard lock(MenuListLock());
    auto& menus = MenuList();
    for (auto it = menus.rbegin(); it != menus.rend(); ++it)
      if ((*it)->Window() == window && (*it)->ItemOfCommand(command)) {
        target = *it;
        break;
      }
  }
  // Clicked without the lock: the handler may free menus. Only this thread frees the window's
  // menus, so the one found is still alive here.
  if (!target || !target->ClickCommand(command)) return false;
  result = 0;
  return true;
}

HMODULE OwnModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

void TImageList::AddStrip(HBITMAP strip, int width, int height, uint32_t maskColor) {
  BITMAP info{};
  if (!strip || !::GetObjectA(strip, sizeof(info), &info)) return;
  if (width <= 0) width = info.bmWidth;
  if (height <= 0) height = info.bmHeight;
  HDC screen = ::GetDC(nullptr);
  for (int left = 0; left + width <= info.bmWidth; left += width)
    FImages.emplace_back(CutPicture(screen, strip, left, width, height, maskColor));
  ::ReleaseDC(nullptr, screen);
}

void TImageList::Load(HMODULE module, const TMenuImageList& description) {
  for (const auto& load : description.Loads) {
    TUniqueGdiObject strip(static_cast<HGDIOBJ>(
        ::LoadImageA(module, load.ResName.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    AddStrip(static_cast<HBITMAP>(strip.get()), load.Width, load.Height, load.MaskColor);
  }
}

HBITMAP TImageList::GetImage(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return static_cast<HBITMAP>(FImages[static_cast<size_t>(index)].get());
}

TPopupMenu::TPopupMenu(HWND window) : FWindow(window) {
  std::lock_guard lock(MenuListLock());
  MenuList().push_back(this);
}

TPopupMenu::~TPopupMenu() {
  std::lock_guard lock(MenuListLock());
  std::erase(MenuList(), this);
}

HMENU TPopupMenu::BuildMenu(TMenuItem& parent) {
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return nullptr;
  const TImageList* images = nullptr;
  if (parent.SubImages) {
    FImageLists.push_back(std::make_unique<TImageList>());
    FImageLists.back()->Load(OwnModule(), *parent.SubImages);
    images = FImageLists.back().get();
  }
  UINT position = 0;
  for (auto& child : parent.Items) {
    TMenuItem& item = *child;
    if (!item.Visible) continue;
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    info.fType = 0;
    if (item.Kind == TMenuItemKind::Separator) info.fType |= MFT_SEPARATOR;
    if (item.Kind == TMenuItemKind::MenuBreak) info.fType |= MFT_MENUBREAK;
    if (item.Kind == TMenuItemKind::MenuBarBreak) info.fType |= MFT_MENUBARBREAK;
    info.fState = (item.Enabled ? MFS_ENABLED : MFS_DISABLED) | (item.Checked ? MFS_CHECKED : 0) |
                  (item.Default ? MFS_DEFAULT : 0);
    info.wID = FNextCommand++;
    FCommands[info.wID] = &item;
    // Captions are ANSI text; what the code page cannot hold (a rule's name) comes as references.
    std::wstring caption = AnsiTextToWide(item.Caption);
    if (item.Kind != TMenuItemKind::Separator) {
      info.fMask |= MIIM_STRING;
      info.dwTypeData = caption.data();
    }
    HBITMAP bitmap = images ? images->GetImage(item.ImageIndex) : nullptr;
    if (!bitmap && !item.ResName.empty()) {
      FItemBitmaps.emplace_back(static_cast<HGDIOBJ>(
          ::LoadImageA(OwnModule(), item.ResName.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
      bitmap = static_cast<HBITMAP>(FItemBitmaps.back().get());
    }
    if (bitmap) {
      info.fMask |= MIIM_BITMAP;
      info.hbmpItem = bitmap;
    }
    if (!item.Items.empty()) {
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = BuildMenu(item);
    }
    ::InsertMenuItemW(menu, position++, TRUE, &info);
  }
  return menu;
}

HMENU TPopupMenu::Handle() {
  FMenu.reset();
  FCommands.clear();
  FImageLists.clear();
  FItemBitmaps.clear();
  FNextCommand = 1;
  FMenu.reset(BuildMenu(FRoot));
  return FMenu.get();
}

TMenuItem* TPopupMenu::ItemOfCommand(UINT commandId) const {
  const auto it = FCommands.find(commandId);
  return it == FCommands.end() ? nullptr : it->second;
}

bool TPopupMenu::ClickCommand(UINT commandId) {
  TMenuItem* item = ItemOfCommand(commandId);
  if (!item || !item->Enabled || !item->OnClick || item->Kind == TMenuItemKind::Separator) return false;
  const TMenuClick click = item->OnClick;  // the handler may change the menu
  click(*item);
  return true;
}

bool TPopupMenu::Popup(int x, int y) {
  HMENU menu = Handle();
  if (!menu) return false;
  // The owner must be the foreground window, or the menu does not close when the user clicks
  // elsewhere.
  if (FWindow) ::SetForegroundWindow(FWindow);
  const UINT command = static_cast<UINT>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x, y,
                                                          0, FWindow, nullptr));
  if (FWindow) ::PostMessageA(FWindow, WM_NULL, 0, 0);
  return command != 0 && ClickCommand(command);
}

}  // namespace hook
