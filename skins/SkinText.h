// The skin text that the center hands the hook libraries: pairs of message fields (skin name,
// manager text); a manager text is pairs of (image name, 40-byte icon record) and may start with
// the pair ("skin_options", "desaturated_icons"). The text comes from another process: every
// length and count is checked before use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skins {

using TTextPairs = std::vector<std::pair<std::string, std::string>>;

// Alternating name and value fields. A text that ends inside a field, or with a name and no
// value, gives the pairs read up to there (the broken tail is dropped).
TTextPairs ReadTextPairs(std::string_view text);
std::string WriteTextPairs(const TTextPairs& pairs);

// One image of a manager text: handle, width, height, margins, inverted handle.
struct TSkinIconRecord {
  uint32_t Handle = 0;
  int32_t Width = 0, Height = 0, Margins = 0;
  uint32_t Inverted = 0;
  bool operator==(const TSkinIconRecord&) const = default;
};

// Five 4-byte integer fields, nothing else; nullopt for anything short of that.
std::optional<TSkinIconRecord> ReadSkinIconRecord(std::string_view value);
std::string WriteSkinIconRecord(const TSkinIconRecord& record);

constexpr const char* kSkinOptionsName = "skin_options";
constexpr const char* kDesaturatedIconsOption = "desaturated_icons";

}  // namespace skins
