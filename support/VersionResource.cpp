#include "support/VersionResource.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr size_t kFixedSize = 52;

uint16_t Read16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
size_t Align4(size_t offset) {
  return (offset + 3) & ~size_t{3};
}

// One node of the block: length, value length, type (1: text), key, value, children; offsets
// from the start of the block, every one checked against the node's end.
struct TNode {
  size_t End = 0;
  std::u16string Key;
  size_t Value = 0, ValueBytes = 0;
  size_t Children = 0;
};

bool ReadNode(const uint8_t* b, size_t limit, size_t at, TNode& n) {
  if (at + 6 > limit) return false;
  const uint16_t length = Read16(b + at), valueLength = Read16(b + at + 2), type = Read16(b + at + 4);
  if (length < 6 || at + length > limit) return false;
  n.End = at + length;
  n.Key.clear();
  size_t p = at + 6;
  for (;;) {
    if (p + 2 > n.End) return false;
    const char16_t c = static_cast<char16_t>(Read16(b + p));
    p += 2;
    if (c == 0) break;
    n.Key.push_back(c);
  }
  n.Value = std::min(Align4(p), n.End);
  n.ValueBytes = std::min<size_t>(type == 1 ? size_t{valueLength} * 2 : valueLength, n.End - n.Value);
  n.Children = std::min(Align4(n.Value + n.ValueBytes), n.End);
  return true;
}

bool SameKey(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The child of the node with the key (any case).
bool FindChild(const uint8_t* b, const TNode& parent, const std::u16string& key, TNode& found) {
  for (size_t at = parent.Children; at + 6 <= parent.End;) {
    TNode child;
    if (!ReadNode(b, parent.End, at, child)) return false;
    if (SameKey(child.Key, key)) {
      found = child;
      return true;
    }
    at = Align4(child.End);
  }
  return false;
}

std::u16string HexKey(uint16_t language, uint16_t codePage) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string key;
  for (const uint16_t part : {language, codePage})
    for (int shift = 12; shift >= 0; shift -= 4) key.push_back(kDigits[(part >> shift) & 0xF]);
  return key;
}

}  // namespace

bool ReadFixedVersion(const void* block, size_t size, TFixedVersion& fixed) {
  const auto* b = static_cast<const uint8_t*>(block);
  TNode root;
  if (!b || !ReadNode(b, size, 0, root) || root.ValueBytes < kFixedSize) return false;
  const uint8_t* v = b + root.Value;
  if (Read32(v) != kFixedSignature) return false;
  fixed.FileMS = Read32(v + 8);
  fixed.FileLS = Read32(v + 12);
  fixed.ProductMS = Read32(v + 16);
  fixed.ProductLS = Read32(v + 20);
  return true;
}

std::u16string ReadVersionString(const void* block, size_t size, const std::u16string& name) {
  const auto* b = static_cast<const uint8_t*>(block);
  TNode root, vars, translation, strings, table, entry;
  if (!b || !ReadNode(b, size, 0, root)) return {};
  if (!FindChild(b, root, u"VarFileInfo", vars) || !FindChild(b, vars, u"Translation", translation) ||
      translation.ValueBytes < 4)
    return {};
  const std::u16string tableKey = HexKey(Read16(b + translation.Value), Read16(b + translation.Value + 2));
  if (!FindChild(b, root, u"StringFileInfo", strings) || !FindChild(b, strings, tableKey, table) ||
      !FindChild(b, table, name, entry))
    return {};
  std::u16string text;
  for (size_t p = entry.Value; p + 2 <= entry.Value + entry.ValueBytes; p += 2) {
    const char16_t c = static_cast<char16_t>(Read16(b + p));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}
