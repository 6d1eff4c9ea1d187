#include "support/QRVCollection.h"

#include "support/Variants.h"
#include "support/crc_32.h"

namespace {
constexpr unsigned char UpperAscii(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}
}  // namespace

uint32_t CollectionKeyHash(std::string_view key) {
  return StrCrc32NoCase(key);
}

TCollectionKey::TCollectionKey(const Variant& key) {
  switch (key.VarType()) {
    case varSmallint:
    case varInteger:
    case varByte:
      FKind = kPosition;
      FPosition = static_cast<int>(key.AsInteger());
      break;
    case varString:
    case varOleStr:
      FKind = kKey;
      FKey = key.AsString();
      break;
    default:
      break;  // matches nothing
  }
}

namespace qrv_detail {

std::string NextGeneratedKey(const std::string& lastKey) {
  if (lastKey.empty()) return "!";
  std::string next = lastKey;
  const auto last = static_cast<unsigned char>(next.back());
  if (last == 'Z' || last == 0xFF)
    next.push_back('!');
  else
    next.back() = static_cast<char>(last + 1);
  return next;
}

int CompareKeysNoCase(std::string_view a, std::string_view b) noexcept {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = UpperAscii(static_cast<unsigned char>(a[i]));
    const auto cb = UpperAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace qrv_detail

std::string TStringCollection::Add(std::string value, bool generateKey, int position, std::string_view key) {
  std::string copy = value;
  AddItem(std::move(copy), generateKey, position, key);
  return value;
}

std::string TStringCollection::GetItems(const TCollectionKey& key) const {
  const std::string* slot = GetItem(key);
  return slot ? *slot : std::string();
}

bool TStringCollection::GetValue(std::string_view key, std::string& value) const {
  const std::string* slot = GetItem(key);
  if (!slot) return false;
  value = *slot;
  return true;
}

bool TStringCollection::ChangeValue(std::string_view key, std::string value) {
  std::string* slot = GetItem(key);
  if (!slot) return false;
  *slot = std::move(value);
  return true;
}

std::string TNamedStringCollection::Add(std::string value, bool generateKey, int position, std::string name) {
  const std::string key = name;
  AddItem(TStringRecord{value, std::move(name)}, generateKey, position, key);
  return value;
}

std::string TNamedStringCollection::GetItems(const TCollectionKey& key) const {
  const TStringRecord* slot = GetItem(key);
  return slot ? slot->Value : std::string();
}

bool TNamedStringCollection::GetValue(std::string_view key, std::string& value) const {
  const TStringRecord* slot = GetItem(key);
  if (!slot) return false;
  value = slot->Value;
  return true;
}

bool TNamedStringCollection::GetNameAndValue(const TCollectionKey& key, std::string& name,
                                             std::string& value) const {
  const TStringRecord* slot = GetItem(key);
  if (!slot) return false;
  name = slot->Name;
  value = slot->Value;
  return true;
}
