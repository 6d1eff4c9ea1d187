// Plugin settings records: the small fixed-layout settings a center plugin hands to the hook
// libraries as its settings text. The text is one packed message field with the record's
// transmitted bytes (little-endian, no alignment) followed by the kind's extra text. Both sides
// build from this unit; every field is written and read one by one, so the layout does not depend
// on the compiler's structure packing or on the reader's bitness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TBasePersistentParams {
 public:
  virtual ~TBasePersistentParams() = default;

  // Zero-fills the fields, then sets the kind's defaults.
  void Reset();
  // The packed field of the transmitted bytes (empty for a kind without fields).
  std::string GetFieldsBlock() const;
  std::string SaveToDataBlock() const;
  // Reads a settings text: the fields only when the first field has exactly the kind's length;
  // a block the extra text rejects leaves the defaults. False when the defaults were kept.
  bool LoadFromDataBlock(std::string_view block);

  // The number of transmitted bytes.
  virtual size_t FieldsSize() const { return 0; }

 protected:
  virtual void ZeroFields() {}
  virtual void SetDefaults() {}
  // Appends exactly FieldsSize() bytes.
  virtual void WriteFields(std::string& /*out*/) const {}
  // Reads FieldsSize() bytes.
  virtual void ReadFields(const unsigned char* /*bytes*/) {}
  virtual void GetExtraText(std::string& /*text*/) const {}
  virtual bool ReadExtraText(std::string_view /*block*/, int& /*position*/) { return true; }
};

// The keyboard routines' key record: virtual-key code, modifier set, one reserved byte.
struct TPluginKeyInfo {
  uint16_t vk = 0;
  uint8_t state = 0;
  uint8_t reserved = 0;
  bool operator==(const TPluginKeyInfo&) const = default;
};

// 10 bytes: Enabled (1), HotSpot (4), Modifiers (4), DoubleClick (1).
class TQuickSettingsPluginParams : public TBasePersistentParams {
 public:
  TQuickSettingsPluginParams() { Reset(); }
  size_t FieldsSize() const override { return 10; }

  bool Enabled = false;
  int32_t HotSpot = 0;
  int32_t Modifiers = 0;
  bool DoubleClick = false;

 protected:
  void ZeroFields() override;
  void SetDefaults() override;
  void WriteFields(std::string& out) const override;
  void ReadFields(const unsigned char* bytes) override;
};

// 15 bytes: ScrollEnabled (1), ScrollModifiers (4), DragToScrollEnabled (1),
// DragToScrollModifiers (4), DragToScrollMouseButton (4), DragToScrollInverse (1).
class TScrollWindowPluginParams : public TBasePersistentParams {
 public:
  TScrollWindowPluginParams() { Reset(); }
  size_t FieldsSize() const override { return 15; }

  bool ScrollEnabled = false;
  TPluginKeyInfo ScrollModifiers;
  bool DragToScrollEnabled = false;
  TPluginKeyInfo DragToScrollModifiers;
  int32_t DragToScrollMouseButton = 0;
  bool DragToScrollInverse = false;

 protected:
  void ZeroFields() override;
  void SetDefaults() override;
  void WriteFields(std::string& out) const override;
  void ReadFields(const unsigned char* bytes) override;
};
