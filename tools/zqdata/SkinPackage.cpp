#include "tools/zqdata/SkinPackage.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/XMLStorage.h"
#include "support/XmlDocument.h"

namespace zqdata {

namespace {

using Error = std::runtime_error;
namespace fs = std::filesystem;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && Lower(text.substr(text.size() - suffix.size())) == Lower(suffix);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("Cannot open " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Put16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A bottom-up BMP of 24 (colour 0xRRGGBB) or 32 (0xAARRGGBB) bits per pixel.
std::string Bmp(int width, int height, int bits, const std::vector<uint32_t>& pixels) {
  const uint32_t rowBytes = ((uint32_t(width) * bits / 8) + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * uint32_t(height);
  std::string out;
  out += "BM";
  Put32(out, 14 + 40 + imageBytes);
  Put32(out, 0);
  Put32(out, 14 + 40);
  Put32(out, 40);
  Put32(out, uint32_t(width));
  Put32(out, uint32_t(height));
  Put16(out, 1);
  Put16(out, uint16_t(bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, imageBytes);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = height - 1; y >= 0; --y) {
    const size_t start = out.size();
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      out.push_back(char(p & 0xFF));
      out.push_back(char((p >> 8) & 0xFF));
      out.push_back(char((p >> 16) & 0xFF));
      if (bits == 32) out.push_back(char(p >> 24));
    }
    out.append(start + rowBytes - out.size(), '\0');
  }
  return out;
}

constexpr uint32_t kKey = 0xFF00FF;  // magenta: transparent in pictures below 32 bits

// A glyph grid: one text line per row, '.' transparent, '#' black, '+' grey, 'w' white.
std::string GlyphToBmp(const std::string& name, const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) rows.push_back(line);
  }
  if (rows.empty()) throw Error(name + ": empty grid");
  const size_t width = rows[0].size();
  std::vector<uint32_t> pixels;
  for (const auto& row : rows) {
    if (row.size() != width) throw Error(name + ": rows of different widths");
    for (char c : row) {
      switch (c) {
        case '.': pixels.push_back(kKey); break;
        case '#': pixels.push_back(0x000000); break;
        case '+': pixels.push_back(0x808080); break;
        case 'w': pixels.push_back(0xFFFFFF); break;
        default: throw Error(name + ": unknown pixel '" + std::string(1, c) + "'");
      }
    }
  }
  // Pictures below 32 bits are keyed by their bottom-left pixel when loaded.
  if (rows.back()[0] != '.') throw Error(name + ": the bottom-left pixel must be transparent ('.')");
  return Bmp(int(width), int(rows.size()), 24, pixels);
}

// A background description: "size W H", "radius R", "fill AARRGGBB", "border AARRGGBB".
std::string BackgroundToBmp(const std::string& name, const std::string& text) {
  int width = 0, height = 0, radius = 0;
  uint32_t fill = 0, border = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    bool ok = true;
    if (key == "size") ok = bool(words >> width >> height);
    else if (key == "radius") ok = bool(words >> radius);
    else if (key == "fill") ok = bool(words >> std::hex >> fill);
    else if (key == "border") ok = bool(words >> std::hex >> border);
    else throw Error(name + ": unknown line " + key);
    if (!ok) throw Error(name + ": bad " + key);
  }
  if (width < 4 || height < 4 || width > 256 || height > 256) throw Error(name + ": size must be 4 to 256");
  radius = std::clamp(radius, 0, std::min(width, height) / 2);
  std::vector<uint32_t> pixels(size_t(width) * height, 0);
  auto inside = [&](int x, int y) {
    // Distance from the nearest corner circle's centre, when in a corner square.
    const int cx = x < radius ? radius : (x >= width - radius ? width - radius - 1 : x);
    const int cy = y < radius ? radius : (y >= height - radius ? height - radius - 1 : y);
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!inside(x, y)) continue;
      const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1) || x == 0 ||
                        y == 0 || x == width - 1 || y == height - 1;
      pixels[size_t(y) * width + x] = edge ? border : fill;
    }
  return Bmp(width, height, 32, pixels);
}

// A drawn picture (scripts/draw-skins): an uncompressed BMP of 24 or 32 bits per pixel whose
// header, size and pixel data agree.
void CheckDrawnBmp(const std::string& name, const std::string& bytes) {
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + i]);
    return v;
  };
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8)); };
  if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) throw Error(name + ": not a BMP");
  const int32_t width = int32_t(u32(18)), height = int32_t(u32(22));
  const uint32_t bits = u16(28), offset = u32(10);
  if (u32(14) != 40 || u16(26) != 1 || u32(30) != 0 || (bits != 24 && bits != 32))
    throw Error(name + ": only uncompressed 24- and 32-bit BMPs are packed");
  if (width < 1 || width > 256 || height < 1 || height > 256) throw Error(name + ": size must be 1 to 256");
  const uint64_t rowBytes = ((uint64_t(width) * bits + 31) / 32) * 4;
  if (offset < 54 || offset > bytes.size() || rowBytes * uint64_t(height) > bytes.size() - offset)
    throw Error(name + ": pixel data past the end");
}

struct Entry {
  std::string name, image;
};

std::vector<Entry> TableOf(const std::string& skinXml) {
  auto document = LoadXmlFromBuffer(skinXml);
  if (!document || !document->DocumentElement()) throw Error("skin.xml: no root element");
  std::vector<Entry> entries;
  const TXmlNode* captions = document->DocumentElement()->FirstElement("caption_buttons");
  const TXmlNode* buttons = captions ? captions->FirstElement("buttons") : nullptr;
  for (const TXmlNode* b = buttons ? buttons->FirstChild() : nullptr; b; b = b->Next()) {
    if (b->Kind() != TXmlNodeKind::Element || b->Name() != "button") continue;
    auto name = b->GetAttrText("name");
    if (!name) continue;
    entries.push_back({*name, b->Text()});
  }
  return entries;
}

const std::string kSmall = "_Small";
const std::string kBackground = "captionbuttonbackground";

// Every glyph comes in both sizes: NAME and NAME_Small.
void CheckSizes(const std::vector<Entry>& entries) {
  std::set<std::string> names;
  for (const auto& e : entries) names.insert(Lower(e.name));
  for (const auto& e : entries) {
    const std::string lower = Lower(e.name);
    if (lower.rfind(kBackground, 0) == 0) continue;
    if (EndsWithNoCase(e.name, kSmall)) {
      if (!names.count(lower.substr(0, lower.size() - kSmall.size())))
        throw Error("skin.xml: " + e.name + " has no normal size");
    } else if (!names.count(lower + Lower(kSmall))) {
      throw Error("skin.xml: " + e.name + " has no small size (" + e.name + kSmall + ")");
    }
  }
}

}  // namespace

void PackSkin(const std::string& dir, const std::string& out, const std::string& drawnDir) {
  std::map<std::string, std::string> members;  // member name -> bytes, written in name order
  std::string skinXml;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  std::set<fs::path> drawn;
  if (!drawnDir.empty() && fs::is_directory(drawnDir))
    for (const auto& entry : fs::directory_iterator(drawnDir))
      if (entry.is_regular_file() && EndsWithNoCase(entry.path().filename().string(), ".bmp")) {
        files.push_back(entry.path());
        drawn.insert(entry.path());
      }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  std::set<std::string> memberNames;
  for (const auto& file : files) {
    const std::string fileName = file.filename().string();
    std::string member = file.stem().string() + ".bmp";
    std::string bytes;
    if (Lower(fileName) == "skin.xml") {
      skinXml = ReadText(file);
      member = "SKIN.XML";
      bytes = skinXml;
    } else if (EndsWithNoCase(fileName, ".glyph")) {
      bytes = GlyphToBmp(fileName, ReadText(file));
    } else if (EndsWithNoCase(fileName, ".bg")) {
      bytes = BackgroundToBmp(fileName, ReadText(file));
    } else if (drawn.count(file)) {
      bytes = ReadText(file);
      CheckDrawnBmp(fileName, bytes);
    } else {
      continue;
    }
    if (!memberNames.insert(Lower(member)).second) throw Error("Two files give the member " + member);
    members[member] = std::move(bytes);
  }
  if (skinXml.empty()) throw Error(dir + ": no skin.xml");
  const auto entries = TableOf(skinXml);
  for (const auto& e : entries) {
    if (e.image.empty() || e.image == "-system-" || Lower(e.image).rfind("res:", 0) == 0) continue;
    if (!memberNames.count(Lower(e.image))) throw Error("skin.xml: " + e.name + " names " + e.image + ", which is missing");
  }
  CheckSizes(entries);

  const std::string temp = out + ".tmp";
  zipFile zip = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw Error("Cannot create " + out);
  bool ok = true;
  for (const auto& [name, bytes] : members) {
    zip_fileinfo info{};
    info.dosDate = (0u << 25) | (1u << 21) | (1u << 16);  // 1980-01-01 00:00: same input, same bytes
    ok = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0) ==
             ZIP_OK &&
         zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
    if (!ok) break;
  }
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  std::error_code error;
  if (ok) fs::rename(temp, out, error);
  if (!ok || error) {
    fs::remove(temp, error);
    throw Error("Cannot write " + out);
  }
}

}  // namespace zqdata
