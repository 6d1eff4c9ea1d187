#include "center/uActionIcons.h"

#include <windows.h>
#include <shellapi.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "skins/ImageSources.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"

namespace {

struct TEntry {
  std::string Name, Type, Value, File;
  int Index = 0;
};

std::vector<TEntry> ParseEntries(const std::string& text) {
  std::vector<TEntry> entries;
  TTwoArrayOfString pairs;
  if (SplitToNameValuePairs(text, pairs) <= 0) return entries;
  for (const auto& pair : pairs) {
    if (!SameTextAscii(pair[0], "icon")) continue;
    TEntry entry;
    TTwoArrayOfString fields;
    SplitToNameValuePairs(pair[1], fields);
    GetPairValue(fields, "name", entry.Name);
    GetPairValue(fields, "type", entry.Type);
    GetPairValue(fields, "value", entry.Value);
    std::string storage;
    if (GetPairValue(fields, "storage", storage)) {
      TTwoArrayOfString parts;
      SplitToNameValuePairs(storage, parts);
      GetPairValue(parts, "name", entry.File);
      std::string index;
      if (GetPairValue(parts, "index", index)) entry.Index = std::atoi(index.c_str());
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

const TEntry* Choose(const std::vector<TEntry>& entries, bool big) {
  for (const auto& e : entries)
    if (big ? SameTextAscii(e.Name, "big") : e.Name.empty()) return &e;
  for (const auto& e : entries)
    if (e.Name.empty() || SameTextAscii(e.Name, "default")) return &e;
  return entries.empty() ? nullptr : &entries.front();
}

HICON Load(const TEntry* entry, bool big) {
  if (!entry) return nullptr;
  const int size = ::GetSystemMetrics(big ? SM_CXICON : SM_CXSMICON);
  // The icon's own pictures travel in the text (an icon taken from a window): made at their size.
  if (SameTextAscii(entry->Type, "inline")) return skins::IconFromHex(entry->Value);
  if (SameTextAscii(entry->Type, "icoresource") && !entry->Value.empty())
    return static_cast<HICON>(
        ::LoadImageA(::GetModuleHandleA(nullptr), entry->Value.c_str(), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  if (!entry->File.empty()) {
    HICON large = nullptr, small = nullptr;
    if (::ExtractIconExW(AnsiTextToWide(entry->File).c_str(), entry->Index, &large, &small, 1) == 0)
      return nullptr;
    HICON keep = big ? large : small;
    HICON other = big ? small : large;
    if (other) ::DestroyIcon(other);
    return keep;
  }
  return nullptr;
}

uint32_t HandleValue(HICON icon) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(icon));
}

}  // namespace

namespace {

TActionIcons LoadActionIcons(const std::vector<TEntry>& entries) {
  HICON small = Load(Choose(entries, false), false);
  HICON big = Load(Choose(entries, true), true);
  TActionIcons icons;
  icons.Small = HandleValue(small);
  icons.Big = HandleValue(big);
  // What the hooked programs make their own icons from.
  icons.SmallPictures = skins::IconToHex(small);
  icons.BigPictures = skins::IconToHex(big);
  if (small || big)
    icons.Keeper = std::shared_ptr<void>(new std::pair<HICON, HICON>(small, big), [](void* p) {
      auto* pair = static_cast<std::pair<HICON, HICON>*>(p);
      if (pair->first) ::DestroyIcon(pair->first);
      if (pair->second) ::DestroyIcon(pair->second);
      delete pair;
    });
  return icons;
}

// Icons that the text alone decides (the program's resources, inline pictures), by text, while an
// image still names them: most rules keep their template's icon action, and every one of them
// would otherwise make the same two icons again. A file may change between loads: never kept.
struct TKeptIcons {
  uint32_t Small = 0, Big = 0;
  std::weak_ptr<void> Keeper;
  std::string SmallPictures, BigPictures;
};

std::mutex gKeptLock;
std::map<std::string, TKeptIcons>& KeptIcons() {
  static std::map<std::string, TKeptIcons> kept;
  return kept;
}

}  // namespace

TActionIcons MakeActionIcons(const std::string& iconListText) {
  const std::vector<TEntry> entries = ParseEntries(iconListText);
  bool fromFile = false;
  for (const auto& entry : entries)
    if (!entry.File.empty()) fromFile = true;
  if (fromFile) return LoadActionIcons(entries);

  const std::lock_guard guard(gKeptLock);
  auto& kept = KeptIcons();
  if (const auto found = kept.find(iconListText); found != kept.end()) {
    if (auto keeper = found->second.Keeper.lock()) {
      TActionIcons icons;
      icons.Small = found->second.Small;
      icons.Big = found->second.Big;
      icons.Keeper = std::move(keeper);
      icons.SmallPictures = found->second.SmallPictures;
      icons.BigPictures = found->second.BigPictures;
      return icons;
    }
  }
  // Entries whose icons are gone go when the next text is kept.
  std::erase_if(kept, [](const auto& entry) { return entry.second.Keeper.expired(); });
  TActionIcons icons = LoadActionIcons(entries);
  if (icons.Keeper)
    kept[iconListText] =
        TKeptIcons{icons.Small, icons.Big, icons.Keeper, icons.SmallPictures, icons.BigPictures};
  return icons;
}
