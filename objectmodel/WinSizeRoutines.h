// Window sizes and positions as the options store them: short texts of a width and a height (or
// an x and a y), each a number with a unit ("640", "50%m", "75%") or marked as not given ("0_"
// in front). These routines show them, turn them into pixels for a window, convert between units
// and place a window rectangle in an area by an alignment code.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "support/uRectangleRoutines.h"

enum TSizeUnit : int {
  suPixels = 0,           // "pixels"
  suMonitorPercents = 1,  // "monitor_percents": of the work area of the window's monitor
  suPercents = 2,         // "percents": of the whole virtual screen
};

// A number in a value text that is no integer.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string SizeUnitToText(int unit);
// Without regard to case; 0 for a word that is not a unit.
int TextToSizeUnit(const std::string& word);

std::string SizeValueToText(int number, bool given, int unit);
// Raises EConvertError when the number is no integer.
void TextToSizeValue(const std::string& text, int& number, bool& given, int& unit);

// "50%m x 600"; a dimension that is not given shows the placeholder; an empty text gives "0x0".
std::string WindowSizeToDisplayText(const std::string& text, const std::string& placeholder);
// The one name of a size in every list and menu, of the configuration program and of the hook
// library alike: the whole work area ("100%mx100%m") by its word when one is given, else the
// display text above with the placeholder for an unset part.
std::string WindowSizeName(const std::string& text, const std::string& wholeWorkArea, const std::string& unchanged);
// Every item of a ";"-separated list shown that way (placeholder "-"), each followed by ";".
std::string WindowSizeListToDisplayText(const std::string& list);

int ConvertWidthUnits(HWND window, int value, int fromUnit, int toUnit);
int ConvertHeightUnits(HWND window, int value, int fromUnit, int toUnit);

// Pixels for the given dimensions of a window; only the given results are written.
void CalcWindowSizeValue(HWND window, int x, int xUnit, bool xGiven, bool xFromFarEdge, int y, int yUnit,
                         bool yGiven, bool yFromFarEdge, bool addOrigin, int& outX, int& outY);
// A size text as a width and a height in pixels; results that are not given, and both results of
// a text that is not two values, keep what the caller put there.
void WindowSizeTextToPixels(HWND window, const std::string& text, bool xFromFarEdge, bool yFromFarEdge,
                            int& width, int& height);
// A position text as screen coordinates.
void WindowPosTextToPixels(HWND window, const std::string& text, bool xFromFarEdge, bool yFromFarEdge, int& x,
                           int& y);

// Alignment codes: 0-8 a cell of a 3 x 3 grid (column = code mod 3, row = code div 3); 9 left and
// 10 right keep the vertical position, 11 top and 12 bottom the horizontal one; others change
// nothing. An empty area means the parent (inParent) or the window's monitor work area. Offsets
// point into the area. Width and height, when both are not 0, replace the window's own size.
void AlignWindowRect(int code, TRect area, HWND window, int xOffset, int xOffsetUnit, int yOffset,
                     int yOffsetUnit, bool inParent, int width, int height, int& left, int& top);
