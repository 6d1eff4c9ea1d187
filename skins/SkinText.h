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

// The pixels of an image, in a pair of their own after its record (the image's name followed by
// kSkinPixelsSuffix): a process that cannot draw the center's icon handles (Wine draws no icon
// handle of another process) makes its own icons from them. Width, height, then the picture and
// its inverted copy (none when the record has none) as top-down 0xAARRGGBB values, alpha straight.
struct TSkinIconPixels {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Main, Inverted;
  bool operator==(const TSkinIconPixels&) const = default;
};

// Sides of 1..kMaxSkinPixelsSide, a picture of exactly that many values and an inverted one of the
// same size or none; nullopt for anything else.
std::optional<TSkinIconPixels> ReadSkinIconPixels(std::string_view value);
std::string WriteSkinIconPixels(const TSkinIconPixels& pixels);

constexpr const char* kSkinPixelsSuffix = "|PIXELS";
constexpr int kMaxSkinPixelsSide = 1024;

constexpr const char* kSkinOptionsName = "skin_options";
constexpr const char* kDesaturatedIconsOption = "desaturated_icons";

}  // namespace skins
