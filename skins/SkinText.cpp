#include "skins/SkinText.h"

#include "support/Routines.h"

namespace skins {

TTextPairs ReadTextPairs(std::string_view text) {
  TTextPairs pairs;
  int position = 1;
  const int end = static_cast<int>(text.size());
  while (position <= end) {
    std::string name, value;
    if (!ReadMessageStringField(text, position, name) || !ReadMessageStringField(text, position, value)) break;
    pairs.emplace_back(std::move(name), std::move(value));
  }
  return pairs;
}

std::string WriteTextPairs(const TTextPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) out += PackStringPair(name, value);
  return out;
}

std::optional<TSkinIconRecord> ReadSkinIconRecord(std::string_view value) {
  int32_t fields[5];
  int position = 1;
  for (int32_t& field : fields)
    if (!ReadMessageIntegerField(value, position, field)) return std::nullopt;
  if (position != static_cast<int>(value.size()) + 1) return std::nullopt;
  return TSkinIconRecord{static_cast<uint32_t>(fields[0]), fields[1], fields[2], fields[3],
                         static_cast<uint32_t>(fields[4])};
}

std::string WriteSkinIconRecord(const TSkinIconRecord& r) {
  return PackMessageFields({r.Handle, r.Width, r.Height, r.Margins, r.Inverted});
}

}  // namespace skins
