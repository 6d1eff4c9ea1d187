// The header of a top-down 32-bit DIB (rows from the top, 0xAARRGGBB pixels), as every picture
// made or read pixel by pixel uses it.
#pragma once

#include <windows.h>

inline BITMAPINFO TopDown32BitDibInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}
