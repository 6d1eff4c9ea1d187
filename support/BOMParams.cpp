#include "support/BOMParams.h"

#include <array>

#include "support/Routines.h"

namespace {

constexpr std::array<std::string_view, 7> kReservedNames = {
    "name", "type", "template", "ownstorage", "condition", "persistable", "partial_load"};

}  // namespace

bool IsReservedParamName(std::string_view name) {
  for (auto reserved : kReservedNames)
    if (SameTextAscii(reserved, name)) return true;
  return false;
}

TBOMParam* TParamsArray::Add(std::string_view name, const Variant& value, uint8_t flags) {
  if (FCount == static_cast<int>(FItems.size())) FItems.resize(FItems.size() + 4);
  TBOMParam& record = FItems[static_cast<size_t>(FCount++)];
  record.Name = std::string(name);
  record.Value = value;
  record.Flags = flags;
  return &record;
}

void TParamsArray::Reserve(int count) {
  if (count > 0) FItems.reserve(static_cast<size_t>((count + 3) / 4 * 4));
}

const TBOMParam* TParamsArray::FindParam(std::string_view name) const {
  for (int i = 0; i < FCount; ++i) {
    const TBOMParam& record = FItems[static_cast<size_t>(i)];
    if (SameTextAscii(record.Name, name)) return &record;
  }
  return nullptr;
}

TBOMParam* TParamsArray::FindParam(std::string_view name) {
  return const_cast<TBOMParam*>(static_cast<const TParamsArray*>(this)->FindParam(name));
}

Variant TParamsArray::GetValueDef(std::string_view name, const Variant& def) const {
  const TBOMParam* record = FindParam(name);
  return record ? record->Value : def;
}

bool TParamsArray::SetValue(std::string_view name, const Variant& value) {
  TBOMParam* record = FindParam(name);
  if (!record) return false;
  record->Value = value;
  return true;
}

bool TParamsArray::GetParam(int index, std::string& name, Variant& value) const {
  if (index < 0 || index >= FCount) return false;
  name = FItems[static_cast<size_t>(index)].Name;
  value = FItems[static_cast<size_t>(index)].Value;
  return true;
}

TBOMParam* TParamsArray::GetParamRecord(const Variant& key) {
  const int index = IndexOfKey(key);
  if (index < 0 || index >= FCount) return nullptr;
  return &FItems[static_cast<size_t>(index)];
}

int TParamsArray::IndexOf(const TBOMParam* record) const {
  if (!record) return -1;
  for (int i = 0; i < FCount; ++i)
    if (&FItems[static_cast<size_t>(i)] == record) return i;
  return -1;
}

int TParamsArray::IndexOfName(std::string_view name) const {
  return IndexOf(FindParam(name));
}

int TParamsArray::IndexOfKey(const Variant& key) const {
  switch (key.VarType()) {
    case varSmallint:
    case varInteger:
    case varByte:
      return static_cast<int>(key.AsInteger());
    case varOleStr:
    case varString:
      return IndexOfName(key.AsString());
    default:
      return -1;
  }
}

void TParamsArray::Delete(const Variant& key) {
  const int index = IndexOfKey(key);
  if (index < 0 || index >= FCount) return;
  const int last = FCount - 1;
  if (index != last) FItems[static_cast<size_t>(index)] = FItems[static_cast<size_t>(last)];
  FItems[static_cast<size_t>(last)] = TBOMParam();
  --FCount;
}

uint8_t TParamsArray::AddFlags(std::string_view name, uint8_t flags) {
  TBOMParam* record = FindParam(name);
  if (!record) return 0;
  record->Flags = static_cast<uint8_t>(record->Flags | flags);
  return record->Flags;
}

void TParamsArray::Clear() {
  FItems.clear();
  FItems.shrink_to_fit();
  FCount = 0;
}
