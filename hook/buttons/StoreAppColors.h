// How the caption buttons colour themselves on title bars that store apps and self-drawing
// windows paint: schemes from the accent settings and immersive colours, from the colours an app
// stored, or from a pixel of the title bar. The decisions are pure functions over what the
// system reports (TStoreAppColorFacts), so they are checked without the system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "hook/core/ColorScheme.h"

namespace hook {

// Light by the modern formula (2R + 5G + B > 1024) or the classic one (30R + 59G + 11B >
// 12749); builds above 15030 always use the modern one. R is the low byte.
bool IsLightColor(uint32_t color, bool modern, uint32_t build);
uint32_t ReverseColorBytes(uint32_t color);
uint32_t RotateColorBytesRight(uint32_t color);
bool ConvertColorRotated(uint32_t color, uint32_t& out);
bool ConvertColorReversed(uint32_t color, uint32_t& out);

// Caption-button height from the metrics given (Windows 8/8.1 and 10 shave the small size).
int CaptionButtonHeightFor(bool small, bool themed, uint32_t major, uint32_t minor, int cySmSize, int cySize,
                           int themedInnerHeight);

// A registry value of an app's colour: "#" and hexadecimal digits, a web colour name, or a
// DWORD; nullopt for anything else (an empty or malformed text included).
std::optional<uint32_t> AppModelColorFromString(const std::string& text);
// The package family of an AppUserModelID: the text before its first "!"; empty without one.
std::wstring PackageFamilyOf(const std::wstring& appUserModelId);

// What BuildStoreAppColorScheme asks of the system.
struct TStoreAppColorFacts {
  uint32_t Build = 0;
  bool Windows10 = true;
  std::function<uint32_t(int)> Immersive;  // immersive colour by index (red in the low byte)
  bool DarkMode = false;                   // the window's immersive dark-mode attribute
  bool ColorPrevalence = false;
  std::optional<uint32_t> AccentColor;     // DWM "AccentColor"
  std::wstring AppUserModelId;
  std::function<uint32_t(const std::wstring&)> SplashScreenColor;
};
void BuildStoreAppColorScheme(int kind, const TStoreAppColorFacts& facts, TWin10ColorScheme& scheme);
// The scheme for a title-bar pixel; false (nothing changed) when it equals the last one.
bool ApplyPixelColorScheme(bool fromScreen, uint32_t color, uint32_t build, TWin10ColorScheme& scheme,
                           uint32_t& lastColor);

// The colours a store app gave its title bar, by value name ("BackgroundColor", ...): from the
// title bar object when the app set them, else from its persisted title-bar data; both in the
// form ReadPersistedTitleBarColor gives. The scheme holds the defaults on entry.
struct TAppTitleBarColorFacts {
  std::function<std::optional<uint32_t>(const std::string& valueName)> AppSet;
  std::function<std::optional<uint32_t>(const std::string& valueName)> Persisted;
  bool ExtendsIntoTitleBar = false;
  std::function<uint32_t(int)> Immersive;
  uint32_t Build = 0;
};
void ComposeAppTitleBarScheme(const TAppTitleBarColorFacts& facts, TWin10ColorScheme& scheme);

}  // namespace hook
