#include "objectmodel/uPluginParams.h"

#include "support/Routines.h"

namespace {

void PutByte(std::string& out, uint8_t value) { out.push_back(static_cast<char>(value)); }
void PutBool(std::string& out, bool value) { PutByte(out, value ? 1 : 0); }
void PutInt32(std::string& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) PutByte(out, static_cast<uint8_t>(v >> shift));
}
void PutKey(std::string& out, const TPluginKeyInfo& key) {
  PutByte(out, static_cast<uint8_t>(key.vk));
  PutByte(out, static_cast<uint8_t>(key.vk >> 8));
  PutByte(out, key.state);
  PutByte(out, key.reserved);
}

int32_t GetInt32(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}
TPluginKeyInfo GetKey(const unsigned char* p) {
  TPluginKeyInfo key;
  key.vk = static_cast<uint16_t>(p[0] | p[1] << 8);
  key.state = p[2];
  key.reserved = p[3];
  return key;
}

}  // namespace

void TBasePersistentParams::Reset() {
  ZeroFields();
  SetDefaults();
}

std::string TBasePersistentParams::GetFieldsBlock() const {
  if (FieldsSize() == 0) return {};
  std::string bytes;
  WriteFields(bytes);
  return PackRawField(bytes.data(), static_cast<int>(bytes.size()));
}

std::string TBasePersistentParams::SaveToDataBlock() const {
  std::string text = GetFieldsBlock();
  std::string extra;
  GetExtraText(extra);
  return text + extra;
}

bool TBasePersistentParams::LoadFromDataBlock(std::string_view block) {
  Reset();
  int position = 1;
  const size_t size = FieldsSize();
  if (size > 0) {
    std::string bytes(size, '\0');
    if (!ReadMessageBlockField(block, position, bytes.data(), static_cast<int>(size))) return false;
    ReadFields(reinterpret_cast<const unsigned char*>(bytes.data()));
  }
  if (!ReadExtraText(block, position)) {
    Reset();
    return false;
  }
  return true;
}

void TQuickSettingsPluginParams::ZeroFields() {
  Enabled = false;
  HotSpot = 0;
  Modifiers = 0;
  DoubleClick = false;
}

void TQuickSettingsPluginParams::SetDefaults() {
  HotSpot = 2;
  Modifiers = 16;
}

void TQuickSettingsPluginParams::WriteFields(std::string& out) const {
  PutBool(out, Enabled);
  PutInt32(out, HotSpot);
  PutInt32(out, Modifiers);
  PutBool(out, DoubleClick);
}

void TQuickSettingsPluginParams::ReadFields(const unsigned char* p) {
  Enabled = p[0] != 0;
  HotSpot = GetInt32(p + 1);
  Modifiers = GetInt32(p + 5);
  DoubleClick = p[9] != 0;
}

void TScrollWindowPluginParams::ZeroFields() {
  ScrollEnabled = false;
  ScrollModifiers = {};
  DragToScrollEnabled = false;
  DragToScrollModifiers = {};
  DragToScrollMouseButton = 0;
  DragToScrollInverse = false;
}

void TScrollWindowPluginParams::SetDefaults() {
  DragToScrollMouseButton = 3;
  DragToScrollInverse = true;
}

void TScrollWindowPluginParams::WriteFields(std::string& out) const {
  PutBool(out, ScrollEnabled);
  PutKey(out, ScrollModifiers);
  PutBool(out, DragToScrollEnabled);
  PutKey(out, DragToScrollModifiers);
  PutInt32(out, DragToScrollMouseButton);
  PutBool(out, DragToScrollInverse);
}

void TScrollWindowPluginParams::ReadFields(const unsigned char* p) {
  ScrollEnabled = p[0] != 0;
  ScrollModifiers = GetKey(p + 1);
  DragToScrollEnabled = p[5] != 0;
  DragToScrollModifiers = GetKey(p + 6);
  DragToScrollMouseButton = GetInt32(p + 10);
  DragToScrollInverse = p[14] != 0;
}
