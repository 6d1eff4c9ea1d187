// Menu-structure texts: actions describe the entries they want in a menu as a parameter string;
// one reader turns it into menu items and the writers below produce its entries. The items here
// are a plain tree; the popup-menu layer (hook/core/PopupMenu) shows it with Win32 menus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hook {

enum class TMenuItemKind { Item, Separator, MenuBreak, MenuBarBreak };

inline constexpr uint32_t kNoMaskColor = 0x1FFFFFFF;

// An image list as a menu-structure text describes it: its size and the bitmap strips loaded
// into it, each cut with the width, height and mask colour in force when it was named.
struct TMenuImageList {
  struct TLoad {
    std::string ResName;
    uint32_t MaskColor = kNoMaskColor;
    int Width = 0;
    int Height = 0;
  };
  uint32_t MaskColor = kNoMaskColor;
  int Width = 0;
  int Height = 0;
  std::vector<TLoad> Loads;
};

class TMenuItem;
using TMenuClick = std::function<void(TMenuItem& item)>;

class TMenuItem {
 public:
  std::string Name;
  std::string Caption;
  bool Visible = true;
  bool Enabled = true;
  bool Checked = false;
  bool Default = false;  // drawn bold: what a double-click on the menu's owner does
  TMenuItemKind Kind = TMenuItemKind::Item;
  int ImageIndex = -1;
  std::string ResName;  // a bitmap of the library's resources
  int Tag = 0;
  TMenuClick OnClick;
  std::vector<std::unique_ptr<TMenuItem>> Items;  // a submenu when not empty
  std::unique_ptr<TMenuImageList> SubImages;      // images of the entries of the submenu
  TMenuItem* Parent = nullptr;

  TMenuItem& Add();
  int Count() const { return static_cast<int>(Items.size()); }
  TMenuItem& operator[](int index) { return *Items[static_cast<size_t>(index)]; }
  // The item of that name in this submenu or below; null when none.
  TMenuItem* Find(const std::string& name);
};

// Appends the entries of text to parent; nothing for a null parent or an empty text. Items get
// onClick and tag; a submenu item gets no click handler of its own.
void FillMenuFromStructure(TMenuItem* parent, const std::string& text, const TMenuClick& onClick, int tag);

// One item description (without the enclosing "item" pair).
std::string FormatMenuItem(const std::string& name, const std::string& caption, bool enabled, bool checked,
                           bool hexCaption);
std::string FormatMenuSeparator(const std::string& name);
std::string FormatSubmenu(const std::string& name, const std::string& caption, const std::string& items);

}  // namespace hook
