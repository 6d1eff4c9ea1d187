// Comparing what a window shows with a checked-in picture of it (a 24-bit BMP under
// tests/config/data). The look is our own drawing, so the picture was taken from our build; a
// small tolerance absorbs the font smoothing of another machine, not a changed look.
//
// To take the pictures again after a deliberate change of the look, run the test with
// ZQ_UPDATE_GOLDEN=1 in the environment (for example
// `ZQ_UPDATE_GOLDEN=1 ZQ_SKIP_I686=1 scripts/test -R UINavWidgetsTest`), look at the new files
// and commit them. A failed comparison leaves what was seen beside the picture, as NAME.actual.bmp
// in the temporary folder, to look at.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/config/Pixels.h"

namespace formstest {

inline bool WriteBmp(const std::string& path, const TPixels& pixels) {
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
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(&file, sizeof(file), 1, out) == 1 && std::fwrite(&info, sizeof(info), 1, out) == 1 &&
                       std::fwrite(rows.data(), 1, rows.size(), out) == rows.size();
  return std::fclose(out) == 0 && written;
}

// A 24-bit uncompressed BMP as pixels 0xRRGGBB; empty when the file is missing or not one.
inline TPixels ReadBmp(const std::string& path) {
  TPixels pixels;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return pixels;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(in);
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
  const char* update = std::getenv("ZQ_UPDATE_GOLDEN");
  if (update && *update && *update != '0')
    return WriteBmp(goldenPath, seen) ? std::string() : "cannot write " + goldenPath;
  const TPixels golden = ReadBmp(goldenPath);
  std::string problem;
  if (golden.Data.empty()) {
    problem = "no golden picture at " + goldenPath + " (ZQ_UPDATE_GOLDEN=1 takes it)";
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
