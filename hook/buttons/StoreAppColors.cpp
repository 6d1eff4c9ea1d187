#include "hook/buttons/StoreAppColors.h"

#include <algorithm>
#include <cctype>

#include "hook/support/HitTestGeometry.h"
#include "hook/support/HookRoutines.h"

namespace hook {

bool IsLightColor(uint32_t color, bool modern, uint32_t build) {
  if (!modern && build > 15030) modern = true;
  const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  return modern ? 2 * r + 5 * g + b > 1024 : 30 * r + 59 * g + 11 * b > 12749;
}

uint32_t ReverseColorBytes(uint32_t c) {
  return ((c & 0xFF) << 24) | ((c & 0xFF00) << 8) | ((c >> 8) & 0xFF00) | (c >> 24);
}

uint32_t RotateColorBytesRight(uint32_t c) { return (c >> 8) | (c << 24); }

bool ConvertColorRotated(uint32_t color, uint32_t& out) {
  out = RotateColorBytesRight(color);
  return true;
}

bool ConvertColorReversed(uint32_t color, uint32_t& out) {
  out = ReverseColorBytes(color);
  return true;
}

int CaptionButtonHeightFor(bool small, bool themed, uint32_t major, uint32_t minor, int cySmSize, int cySize,
                           int themedInnerHeight) {
  const bool win8 = major == 6 && minor >= 2, win10 = major >= 10;
  if (small) return win10 ? cySmSize - 3 : win8 ? cySmSize - 1 : cySmSize;
  return win10 && themed ? themedInnerHeight : cySize;
}

std::optional<uint32_t> AppModelColorFromString(const std::string& text) {
  if (text.empty()) return std::nullopt;
  if (text[0] == '#') {
    const std::string digits = text.substr(1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return value;
  }
  uint32_t argb = 0;
  if (ColorNameToArgb(text, argb)) return argb;
  return std::nullopt;
}

std::wstring PackageFamilyOf(const std::wstring& id) {
  const size_t bang = id.find(L'!');
  return bang == std::wstring::npos ? std::wstring() : id.substr(0, bang);
}

void BuildStoreAppColorScheme(int kind, const TStoreAppColorFacts& f, TWin10ColorScheme& scheme) {
  if (!f.Windows10) return;
  auto immersive = [&](int index) { return f.Immersive ? f.Immersive(index) : 0u; };
  const bool dark = kind == 0 && f.DarkMode;
  uint32_t base;
  if (dark || (kind != 0 && immersive(9) != 0xFFFFFFFFu))
    base = immersive(21);
  else
    base = immersive(22);
  const bool modern = kind == 0;
  const bool baseLight = IsLightColor(base, modern, f.Build);
  const uint32_t baseText = immersive(baseLight ? 17 : 10);
  const uint32_t inactiveText = BlendColors(base, baseText, 0.4f);

  uint32_t accent;
  if (f.ColorPrevalence) {
    accent = immersive(4);
    if (kind == 0 && f.AccentColor) accent = *f.AccentColor;
  } else {
    accent = dark ? 0 : base;
  }
  if (kind == 1 || kind == 2) {
    static const wchar_t* const kNoAccent[] = {
        L"Microsoft.CommsPhone_8wekyb3d8bbwe!App",
        L"Microsoft.Messaging_8wekyb3d8bbwe!x27e26f40ye031y48a6yb130yd1f20388991ax"};
    if (std::any_of(std::begin(kNoAccent), std::end(kNoAccent), [&](const wchar_t* id) { return f.AppUserModelId == id; }))
      accent = 0;
    else if (kind == 2 && !f.AppUserModelId.empty() && f.SplashScreenColor)
      accent = f.SplashScreenColor(f.AppUserModelId);
  }
  const bool accentLight = IsLightColor(accent, modern, f.Build);
  const uint32_t accentText = immersive(accentLight ? 17 : 10);

  TWin10ColorScheme s = scheme;
  s.TitleBar[0] = base | 0xFF000000u;
  s.TitleBar[1] = accent | 0xFF000000u;
  s.Buttons[0] = {accent, accentText};
  s.Buttons[3] = {base, inactiveText};
  s.Buttons[2] = {immersive(accentLight ? 18 : 11), accentText};
  s.Buttons[1] = {immersive(accentLight ? 19 : 12), accentText};
  if (kind == 1 || kind == 2) {
    s.Buttons[2].Background = BlendColorsByAlpha(accent, s.Buttons[2].Background);
    s.Buttons[4] = s.Buttons[2];
    s.Buttons[1].Background = BlendColorsByAlpha(accent, s.Buttons[1].Background);
  } else {
    s.Buttons[4] = baseLight ? TButtonColors{immersive(18), immersive(17)} : TButtonColors{immersive(11), immersive(10)};
  }
  for (auto& b : s.Buttons) {
    b.Background = ArgbToAbgr(b.Background);
    b.Foreground = ArgbToAbgr(b.Foreground) | 0xFF000000u;
  }
  s.Buttons[0].Background = 0;
  s.Buttons[3].Background = 0;
  scheme = s;
}

bool ApplyPixelColorScheme(bool fromScreen, uint32_t color, uint32_t build, TWin10ColorScheme& s, uint32_t& last) {
  if (color == last) return false;
  last = color;
  s.TitleBar[0] = s.TitleBar[1] = color;
  s.Buttons[0].Background = s.Buttons[3].Background = 0;
  auto black = [](uint32_t alpha) { return alpha << 24; };
  auto white = [](uint32_t alpha) { return (alpha << 24) | 0xFFFFFF; };
  const bool light = IsLightColor(color, true, build);
  if (light && fromScreen) {
    s.Buttons[0].Foreground = 0;
    s.Buttons[1] = {black(0x38), 0};
    s.Buttons[2] = {black(0x20), 0};
    s.Buttons[3].Foreground = 0x707070;
  } else if (light) {
    s.Buttons[0].Foreground = 0;
    s.Buttons[1] = {black(0xC0), 0xD0D0D0};
    s.Buttons[2] = {black(0x30), 0x303030};
    s.Buttons[3].Foreground = 0xC0C0C0;
  } else if (fromScreen) {
    s.Buttons[0].Foreground = 0xF9F9F9;
    s.Buttons[1] = {white(0x52), 0xF9F9F9};
    s.Buttons[2] = {white(0x38), 0xF9F9F9};
    s.Buttons[3].Foreground = 0x8A8A8A;
  } else {
    s.Buttons[0].Foreground = 0xFFFFFF;
    s.Buttons[1] = {black(0x30), 0xFFFFFF};
    s.Buttons[2] = {white(0x30), 0xFFFFFF};
    s.Buttons[3].Foreground = 0xC0C0C0;
  }
  s.Buttons[4] = s.Buttons[2];
  return true;
}

void ComposeAppTitleBarScheme(const TAppTitleBarColorFacts& f, TWin10ColorScheme& s) {
  auto get = [&](const std::string& name) -> std::optional<uint32_t> {
    if (f.AppSet)
      if (auto value = f.AppSet(name)) return value;
    return f.Persisted ? f.Persisted(name) : std::nullopt;
  };
  auto foreground = [&](int index) {
    return ArgbToAbgr(f.Immersive ? f.Immersive(index) : 0) | 0xFF000000u;
  };
  if (auto c = get("BackgroundColorInactive")) s.TitleBar[0] = *c;
  if (auto c = get("BackgroundColor")) s.TitleBar[1] = *c;
  // name of the background, name of the foreground, the entries they fill
  struct TPair {
    const char* Background;
    const char* Foreground;
    int First, Second;
  };
  static constexpr TPair kPairs[] = {{"ButtonBackgroundColor", "ButtonForegroundColor", 0, -1},
                                     {"ButtonPressedBackgroundColor", "ButtonPressedForegroundColor", 1, -1},
                                     {"ButtonHoverBackgroundColor", "ButtonHoverForegroundColor", 2, 4},
                                     {"ButtonBackgroundColorInactive", "ButtonForegroundColorInactive", 3, -1}};
  for (const TPair& pair : kPairs) {
    const auto background = get(pair.Background);
    auto text = get(pair.Foreground);
    // Only the main button's text follows its background when the app left it out.
    if (pair.First == 0 && background && !text)
      text = foreground(IsLightColor(ArgbToAbgr(*background), true, f.Build) ? 17 : 10);
    for (int index : {pair.First, pair.Second}) {
      if (index < 0) continue;
      if (background) s.Buttons[index].Background = *background;
      if (text) s.Buttons[index].Foreground = *text;
    }
  }
  if (f.ExtendsIntoTitleBar && (s.TitleBar[1] >> 24) == 0)
    s.TitleBar[1] = IsLightColor(ArgbToAbgr(s.Buttons[0].Foreground), true, f.Build) ? 0xFF202020u : 0xFFE0E0E0u;
  if (s.Buttons[0].Background == s.TitleBar[1]) s.Buttons[0].Background = 0;
  if (s.Buttons[3].Background == s.TitleBar[0]) s.Buttons[3].Background = 0;
}

}  // namespace hook
