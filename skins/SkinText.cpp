#include "skins/SkinText.h"

#include <cstring>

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

namespace {

bool ReadPixelField(std::string_view value, int& position, size_t count, std::vector<uint32_t>& pixels) {
  std::string bytes;
  if (!ReadMessageStringField(value, position, bytes)) return false;
  if (bytes.empty()) {
    pixels.clear();
    return true;
  }
  if (bytes.size() != count * sizeof(uint32_t)) return false;
  pixels.resize(count);
  std::memcpy(pixels.data(), bytes.data(), bytes.size());
  return true;
}

std::string_view PixelBytes(const std::vector<uint32_t>& pixels) {
  return {reinterpret_cast<const char*>(pixels.data()), pixels.size() * sizeof(uint32_t)};
}

}  // namespace

std::optional<TSkinIconPixels> ReadSkinIconPixels(std::string_view value) {
  TSkinIconPixels pixels;
  int position = 1;
  if (!ReadMessageIntegerField(value, position, pixels.Width) || !ReadMessageIntegerField(value, position, pixels.Height))
    return std::nullopt;
  if (pixels.Width < 1 || pixels.Width > kMaxSkinPixelsSide || pixels.Height < 1 || pixels.Height > kMaxSkinPixelsSide)
    return std::nullopt;
  const size_t count = static_cast<size_t>(pixels.Width) * static_cast<size_t>(pixels.Height);
  if (!ReadPixelField(value, position, count, pixels.Main) || pixels.Main.empty() ||
      !ReadPixelField(value, position, count, pixels.Inverted))
    return std::nullopt;
  if (position != static_cast<int>(value.size()) + 1) return std::nullopt;
  return pixels;
}

std::string WriteSkinIconPixels(const TSkinIconPixels& pixels) {
  return PackMessageFields({pixels.Width, pixels.Height, PixelBytes(pixels.Main), PixelBytes(pixels.Inverted)});
}

}  // namespace skins
