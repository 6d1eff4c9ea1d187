#include "center/uActionIcons.h"

#include <windows.h>
#include <shellapi.h>

#include <utility>
#include <vector>

#include "skins/ImageSources.h"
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
    if (::ExtractIconExA(entry->File.c_str(), entry->Index, &large, &small, 1) == 0) return nullptr;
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

TActionIcons MakeActionIcons(const std::string& iconListText) {
  const std::vector<TEntry> entries = ParseEntries(iconListText);
  HICON small = Load(Choose(entries, false), false);
  HICON big = Load(Choose(entries, true), true);
  TActionIcons icons;
  icons.Small = HandleValue(small);
  icons.Big = HandleValue(big);
  if (small || big)
    icons.Keeper = std::shared_ptr<void>(new std::pair<HICON, HICON>(small, big), [](void* p) {
      auto* pair = static_cast<std::pair<HICON, HICON>*>(p);
      if (pair->first) ::DestroyIcon(pair->first);
      if (pair->second) ::DestroyIcon(pair->second);
      delete pair;
    });
  return icons;
}
