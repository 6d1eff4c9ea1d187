// Comparing what a window shows with a checked-in picture of it (a 24-bit BMP under
// tests/config/data). The look is our own drawing, so the picture was taken from our build; a
// small tolerance absorbs the font smoothing of another machine, not a changed look.
//
// The pictures are kept gzip-compressed beside the name the test gives (NAME.bmp.gz for
// NAME.bmp): a screen of flat colours packs to a few per cent of its size, and every retaken
// picture stays in the history for good.
//
// To take the pictures again after a deliberate change of the look, run the test with
// ZQ_UPDATE_GOLDEN=1 in the environment (for example
// `ZQ_UPDATE_GOLDEN=1 ZQ_SKIP_I686=1 scripts/test -R UINavWidgetsTest`), look at the new files
// and commit them. A failed comparison leaves what was seen beside the picture, as NAME.actual.bmp
// in the temporary folder, to look at.
#pragma once

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/config/Pixels.h"

namespace formstest {

inline std::vector<uint8_t> BmpBytes(const TPixels& pixels) {
  const uint32_t stride = (static_cast<uint32_t>(pixels.Width) * 3 + 3) & ~3u;
  const uint32_t size = stride * static_cast<uint32_t>(pixels.Height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + size;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = pixels.Width;
  info.biHeight = pixels.Height;  // bottom-up, as most readers expect
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  std::vector<uint8_t> rows(size, 0);
  for (int y = 0; y < pixels.Height; ++y) {
    uint8_t* row = rows.data() + static_cast<size_t>(pixels.Height - 1 - y) * stride;
    for (int x = 0; x < pixels.Width; ++x) {
      const uint32_t rgb = pixels.At(x, y);
      row[x * 3] = static_cast<uint8_t>(rgb);
      row[x * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  std::vector<uint8_t> bytes(sizeof(file) + sizeof(info) + rows.size());
  std::memcpy(bytes.data(), &file, sizeof(file));
  std::memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
  std::copy(rows.begin(), rows.end(), bytes.begin() + static_cast<std::ptrdiff_t>(sizeof(file) + sizeof(info)));
  return bytes;
}

inline bool WriteBmp(const std::string& path, const TPixels& pixels) {
  const std::vector<uint8_t> bytes = BmpBytes(pixels);
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

inline bool WriteBmpGz(const std::string& path, const TPixels& pixels) {
  const std::vector<uint8_t> bytes = BmpBytes(pixels);
  gzFile out = gzopen(path.c_str(), "wb9");
  if (!out) return false;
  const bool written = gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
  return gzclose(out) == Z_OK && written;
}

// A 24-bit uncompressed BMP as pixels 0xRRGGBB, from a plain or gzip-compressed file; empty when
// the file is missing or not one.
inline TPixels ReadBmp(const std::string& path) {
  TPixels pixels;
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return pixels;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (int n; (n = gzread(in, chunk, sizeof(chunk))) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  gzclose(in);
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  if (bytes.size() < sizeof(file) + sizeof(info)) return pixels;
  std::memcpy(&file, bytes.data(), sizeof(file));
  std::memcpy(&info, bytes.data() + sizeof(file), sizeof(info));
  if (file.bfType != 0x4D42 || info.biBitCount != 24 || info.biCompression != BI_RGB || info.biWidth <= 0 ||
      info.biWidth > 8192 || info.biHeight == 0 || info.biHeight > 8192 || info.biHeight < -8192)
    return pixels;
  const int width = info.biWidth, height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  if (file.bfOffBits > bytes.size() || bytes.size() - file.bfOffBits < stride * height) return pixels;
  pixels.Width = width;
  pixels.Height = height;
  pixels.Data.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bytes.data() + file.bfOffBits + stride * (info.biHeight > 0 ? height - 1 - y : y);
    for (int x = 0; x < width; ++x)
      pixels.Data[static_cast<size_t>(y) * width + x] =
          (uint32_t{row[x * 3 + 2]} << 16) | (uint32_t{row[x * 3 + 1]} << 8) | row[x * 3];
  }
  return pixels;
}

// Empty when the pixels match the golden picture: the same size, and every channel of every
// pixel within the tolerance except at most a few pixels in a thousand (text edges). Otherwise
// what differs, and the seen picture is left in the temporary folder.
inline std::string CompareWithGolden(const std::string& goldenPath, const std::string& name, const TPixels& seen,
                                     int tolerance = 24, double strayShare = 0.004) {
  const std::string stored = goldenPath + ".gz";
  const char* update = std::getenv("ZQ_UPDATE_GOLDEN");
  if (update && *update && *update != '0')
    return WriteBmpGz(stored, seen) ? std::string() : "cannot write " + stored;
  const TPixels golden = ReadBmp(stored);
  std::string problem;
  if (golden.Data.empty()) {
    problem = "no golden picture at " + stored + " (ZQ_UPDATE_GOLDEN=1 takes it)";
  } else if (golden.Width != seen.Width || golden.Height != seen.Height) {
    problem = "size " + std::to_string(seen.Width) + "x" + std::to_string(seen.Height) + ", golden " +
              std::to_string(golden.Width) + "x" + std::to_string(golden.Height);
  } else {
    size_t stray = 0;
    int worst = 0;
    for (size_t i = 0; i < seen.Data.size(); ++i) {
      int distance = 0;
      for (int shift : {0, 8, 16})
        distance = std::max(distance, std::abs(static_cast<int>((seen.Data[i] >> shift) & 0xFF) -
                                               static_cast<int>((golden.Data[i] >> shift) & 0xFF)));
      worst = std::max(worst, distance);
      if (distance > tolerance) ++stray;
    }
    if (static_cast<double>(stray) > strayShare * static_cast<double>(seen.Data.size()))
      problem = std::to_string(stray) + " of " + std::to_string(seen.Data.size()) +
                " pixels differ by more than " + std::to_string(tolerance) + " (worst " + std::to_string(worst) + ")";
  }
  if (problem.empty()) return problem;
  char temp[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, temp);
  const std::string actual = std::string(temp) + name + ".actual.bmp";
  if (WriteBmp(actual, seen)) problem += "; seen: " + actual;
  return problem;
}

}  // namespace formstest
