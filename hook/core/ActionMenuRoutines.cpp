#include "hook/core/ActionMenuRoutines.h"

#include <charconv>

#include "support/Routines.h"
#include "support/Variants.h"

namespace hook {

namespace {

TTwoArrayOfString Pairs(const std::string& text) {
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(text, pairs, '\\', '=');
  return pairs;
}

// An integer, or fallback when the text is not one.
int64_t ToInteger(const std::string& text, int64_t fallback) {
  int64_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && first != last ? value : fallback;
}

void SetMenuImagesFromStructure(TMenuItem& item, const std::string& description) {
  item.SubImages = std::make_unique<TMenuImageList>();
  TMenuImageList& list = *item.SubImages;
  for (const auto& [key, value] : Pairs(description)) {
    if (key == "mask_color")
      list.MaskColor = static_cast<uint32_t>(ToInteger(value, kNoMaskColor));
    else if (key == "width")
      list.Width = static_cast<int>(ToInteger(value, 0));
    else if (key == "height")
      list.Height = static_cast<int>(ToInteger(value, 0));
    else if (key == "res_name")
      list.Loads.push_back({value, list.MaskColor, list.Width, list.Height});
  }
}

void AddMenuItemFromStructure(TMenuItem& parent, const std::string& description, const TMenuClick& onClick,
                              int tag) {
  TMenuItem& item = parent.Add();
  item.OnClick = onClick;
  item.Tag = tag;
  for (const auto& [key, value] : Pairs(description)) {
    if (key == "name") {
      item.Name = value;
    } else if (key == "Caption") {
      item.Caption = value;
    } else if (key == "hex_caption") {
      item.Caption = HexToStr(value);
    } else if (key == "Enabled") {
      item.Enabled = ParamTextToBooleanDef(value, item.Enabled);
    } else if (key == "checked") {
      item.Checked = ParamTextToBooleanDef(value, item.Checked);
    } else if (key == "type") {
      if (value == "separator") {
        item.Kind = TMenuItemKind::Separator;
        item.Caption = "-";
      } else if (value == "menubreak") {
        item.Kind = TMenuItemKind::MenuBreak;
      } else if (value == "menubarbreak") {
        item.Kind = TMenuItemKind::MenuBarBreak;
      }
    } else if (key == "items") {
      FillMenuFromStructure(&item, value, onClick, tag);
      item.OnClick = nullptr;
    } else if (key == "image_index") {
      item.ImageIndex = static_cast<int>(ToInteger(value, -1));
    } else if (key == "res_name") {
      item.ResName = value;
    }
  }
}

std::string Pair(const std::string& key, const std::string& value) {
  return "\\" + key + "=" + value;
}

const char* BoolText(bool value) {
  return value ? "True" : "False";
}

}  // namespace

TMenuItem& TMenuItem::Add() {
  Items.push_back(std::make_unique<TMenuItem>());
  Items.back()->Parent = this;
  return *Items.back();
}

TMenuItem* TMenuItem::Find(const std::string& name) {
  for (auto& child : Items) {
    if (child->Name == name) return child.get();
    if (TMenuItem* found = child->Find(name)) return found;
  }
  return nullptr;
}

void FillMenuFromStructure(TMenuItem* parent, const std::string& text, const TMenuClick& onClick, int tag) {
  if (!parent || text.empty()) return;
  for (const auto& [key, value] : Pairs(text)) {
    if (key == "item")
      AddMenuItemFromStructure(*parent, value, onClick, tag);
    else if (key == "image_list")
      SetMenuImagesFromStructure(*parent, value);
  }
}

std::string FormatMenuItem(const std::string& name, const std::string& caption, bool enabled, bool checked,
                           bool hexCaption) {
  return Pair("name", name) + Pair("type", "item") + Pair("Enabled", BoolText(enabled)) +
         Pair("checked", BoolText(checked)) + (hexCaption ? Pair("hex_caption", StrToHex(caption)) : Pair("Caption", caption));
}

std::string FormatMenuSeparator(const std::string& name) {
  return Pair("name", name) + Pair("type", "separator");
}

std::string FormatSubmenu(const std::string& name, const std::string& caption, const std::string& items) {
  return Pair("name", name) + Pair("type", "menu") + Pair("Caption", caption) + Pair("items", "{" + items + "}");
}

}  // namespace hook
