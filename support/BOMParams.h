// The named parameters of one model object: an ordered array of (name, value, flags) records.
// What the flag bits mean, and when a change is stored or reported, is the model object's business.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/Variants.h"

struct TBOMParam {
  std::string Name;
  Variant Value;
  uint8_t Flags = 0;
};
using TBOMParams = std::vector<TBOMParam>;

class TParamsArray {
 public:
  TParamsArray() = default;
  TParamsArray(const TParamsArray&) = delete;
  TParamsArray& operator=(const TParamsArray&) = delete;

  // Appends a record (no duplicate check); the capacity grows by 4 records when full.
  TBOMParam* Add(std::string_view name, const Variant& value, uint8_t flags);
  // The first record of that name, ignoring case; null when there is none.
  TBOMParam* FindParam(std::string_view name);
  const TBOMParam* FindParam(std::string_view name) const;
  bool HasParam(std::string_view name) const { return FindParam(name) != nullptr; }
  Variant GetValueDef(std::string_view name, const Variant& def) const;
  // Copies the value into the record of that name; false (and no change) when there is none.
  bool SetValue(std::string_view name, const Variant& value);
  // Name and value of the record at an index; false outside 0..Count-1.
  bool GetParam(int index, std::string& name, Variant& value) const;
  // The record that IndexOfKey gives for the key; null for -1 or an index outside 0..Count-1.
  TBOMParam* GetParamRecord(const Variant& key);
  int IndexOf(const TBOMParam* record) const;
  int IndexOfName(std::string_view name) const;
  // Small-integer, integer and byte keys are indexes; text keys are names; other kinds give -1.
  int IndexOfKey(const Variant& key) const;
  // Removes the record of the key: the last record takes its place, so order is not kept.
  void Delete(const Variant& key);
  // ORs bits into the record's flags and returns the result; 0 when there is no such record.
  uint8_t AddFlags(std::string_view name, uint8_t flags);
  // Room for this many records: adding up to that count moves no record (the capacity still
  // grows by 4 records at a time). A clone knows its count before it adds its records.
  void Reserve(int count);
  int GetCount() const { return FCount; }
  int GetCapacity() const { return static_cast<int>(FItems.size()); }
  // The record at an index in 0..Count-1 (callers iterate over that range).
  TBOMParam& operator[](int index) { return FItems[static_cast<size_t>(index)]; }
  const TBOMParam& operator[](int index) const { return FItems[static_cast<size_t>(index)]; }
  void Clear();

 private:
  TBOMParams FItems;  // its length is the capacity
  int FCount = 0;
};

// Whether a name is one of the seven names that the model's loader never reads as a parameter:
// "name", "type", "template", "ownstorage", "condition", "persistable", "partial_load" (any case).
bool IsReservedParamName(std::string_view name);
