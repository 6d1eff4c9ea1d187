#include "config/forms/FormsText.h"

#include <array>
#include <cstdio>
#include <utility>

namespace {

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

[[noreturn]] void Unknown(const TNameTable& table, std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + std::string(table.TypeName) + " value");
}

constexpr std::string_view kAlign[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};
constexpr std::string_view kAnchor[] = {"akLeft", "akTop", "akRight", "akBottom"};
constexpr std::string_view kFontStyle[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr std::string_view kPosition[] = {"poDesigned",        "poDefault",      "poDefaultPosOnly",
                                          "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter",
                                          "poMainFormCenter",  "poOwnerFormCenter"};
constexpr std::string_view kBorderStyle[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                             "bsDialog", "bsToolWindow", "bsSizeToolWin"};
constexpr std::string_view kWindowState[] = {"wsNormal", "wsMinimized", "wsMaximized"};
constexpr std::string_view kAlignment[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr std::string_view kBevelCut[] = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
constexpr std::string_view kOpenOption[] = {
    "ofReadOnly",         "ofOverwritePrompt",   "ofHideReadOnly",        "ofNoChangeDir",
    "ofShowHelp",         "ofNoValidate",        "ofAllowMultiSelect",    "ofExtensionDifferent",
    "ofPathMustExist",    "ofFileMustExist",     "ofCreatePrompt",        "ofShareAware",
    "ofNoReadOnlyReturn", "ofNoTestFileCreate",  "ofNoNetworkButton",     "ofNoLongNames",
    "ofOldStyleDialog",   "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing",
    "ofDontAddToRecent",  "ofForceShowHidden"};
constexpr std::string_view kColorDialogOption[] = {"cdFullOpen", "cdPreventFullOpen", "cdShowHelp",
                                                   "cdSolidColor", "cdAnyColor"};
constexpr std::string_view kFontDialogOption[] = {
    "fdAnsiOnly",  "fdTrueTypeOnly", "fdEffects",       "fdFixedPitchOnly", "fdForceFontExist",
    "fdNoFaceSel", "fdNoOEMFonts",   "fdNoSimulations", "fdNoSizeSel",      "fdNoStyleSel",
    "fdNoVectorFonts", "fdShowHelp", "fdWysiwyg",       "fdLimitSize",      "fdScalableOnly",
    "fdApplyButton"};

const std::pair<std::string_view, TColor> kColors[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clMoneyGreen", clMoneyGreen},
    {"clSkyBlue", clSkyBlue},
    {"clCream", clCream},
    {"clMedGray", clMedGray},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", clSystemColor | 0},
    {"clBackground", clSystemColor | 1},
    {"clActiveCaption", clSystemColor | 2},
    {"clInactiveCaption", clSystemColor | 3},
    {"clMenu", clSystemColor | 4},
    {"clWindow", clSystemColor | 5},
    {"clWindowFrame", clSystemColor | 6},
    {"clMenuText", clSystemColor | 7},
    {"clWindowText", clSystemColor | 8},
    {"clCaptionText", clSystemColor | 9},
    {"clActiveBorder", clSystemColor | 10},
    {"clInactiveBorder", clSystemColor | 11},
    {"clAppWorkSpace", clSystemColor | 12},
    {"clHighlight", clSystemColor | 13},
    {"clHighlightText", clSystemColor | 14},
    {"clBtnFace", clSystemColor | 15},
    {"clBtnShadow", clSystemColor | 16},
    {"clGrayText", clSystemColor | 17},
    {"clBtnText", clSystemColor | 18},
    {"clInactiveCaptionText", clSystemColor | 19},
    {"clBtnHighlight", clSystemColor | 20},
    {"cl3DDkShadow", clSystemColor | 21},
    {"cl3DLight", clSystemColor | 22},
    {"clInfoText", clSystemColor | 23},
    {"clInfoBk", clSystemColor | 24},
    {"clHotLight", clSystemColor | 26},
    {"clGradientActiveCaption", clSystemColor | 27},
    {"clGradientInactiveCaption", clSystemColor | 28},
    {"clMenuHighlight", clSystemColor | 29},
    {"clMenuBar", clSystemColor | 30},
};

bool ParseInteger(std::string_view text, int64_t& out) {
  text = Trim(text);
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 16) return false;
  int64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * base + digit;
    if (value > 0xFFFFFFFFLL) return false;
  }
  out = negative ? -value : value;
  return true;
}

}  // namespace

const TNameTable kAlignNames{"TAlign", kAlign};
const TNameTable kAnchorNames{"TAnchors", kAnchor};
const TNameTable kFontStyleNames{"TFontStyles", kFontStyle};
const TNameTable kPositionNames{"TPosition", kPosition};
const TNameTable kBorderStyleNames{"TFormBorderStyle", kBorderStyle};
const TNameTable kWindowStateNames{"TWindowState", kWindowState};
const TNameTable kAlignmentNames{"TAlignment", kAlignment};
const TNameTable kBevelCutNames{"TBevelCut", kBevelCut};
const TNameTable kOpenOptionNames{"TOpenOptions", kOpenOption};
const TNameTable kColorDialogOptionNames{"TColorDialogOptions", kColorDialogOption};
const TNameTable kFontDialogOptionNames{"TFontDialogOptions", kFontDialogOption};

int EnumFromText(const TNameTable& table, std::string_view text) {
  const std::string_view name = Trim(text);
  for (size_t i = 0; i < table.Names.size(); ++i)
    if (SameText(table.Names[i], name)) return static_cast<int>(i);
  Unknown(table, text);
}

std::string EnumToText(const TNameTable& table, int value) {
  if (value < 0 || static_cast<size_t>(value) >= table.Names.size())
    throw EConvertError(std::to_string(value) + " is not a valid " + std::string(table.TypeName) + " value");
  return std::string(table.Names[value]);
}

uint32_t SetFromText(const TNameTable& table, std::string_view text) {
  std::string_view body = Trim(text);
  if (!body.empty() && body.front() == '[') {
    if (body.back() != ']') Unknown(table, text);
    body = body.substr(1, body.size() - 2);
  }
  uint32_t value = 0;
  while (!Trim(body).empty()) {
    const size_t comma = body.find(',');
    const std::string_view name = Trim(body.substr(0, comma));
    bool found = false;
    for (size_t i = 0; i < table.Names.size() && !found; ++i)
      if (SameText(table.Names[i], name)) {
        value |= 1u << i;
        found = true;
      }
    if (!found) Unknown(table, text);
    if (comma == std::string_view::npos) break;
    body.remove_prefix(comma + 1);
    if (Trim(body).empty()) Unknown(table, text);  // "[akLeft,]"
  }
  return value;
}

std::string SetToText(const TNameTable& table, uint32_t value) {
  std::string text = "[";
  for (size_t i = 0; i < table.Names.size(); ++i)
    if (value & (1u << i)) {
      if (text.size() > 1) text += ',';
      text += table.Names[i];
    }
  return text + "]";
}

TColor ColorFromText(std::string_view text) {
  const std::string_view name = Trim(text);
  for (const auto& [colorName, color] : kColors)
    if (SameText(colorName, name)) return color;
  int64_t number = 0;
  if (ParseInteger(name, number) && number >= INT32_MIN && number <= 0xFFFFFFFFLL)
    return static_cast<TColor>(static_cast<uint32_t>(number));
  throw EConvertError("'" + std::string(text) + "' is not a valid TColor value");
}

int CursorFromText(std::string_view text) {
  static constexpr std::pair<std::string_view, int> kCursors[] = {
      {"crDefault", 0},        {"crArrow", 32512},     {"crIBeam", 32513},    {"crHourGlass", 32514},
      {"crCross", 32515},      {"crUpArrow", 32516},   {"crSizeNWSE", 32642}, {"crSizeNESW", 32643},
      {"crSizeWE", 32644},     {"crSizeNS", 32645},    {"crSizeAll", 32646},  {"crNo", 32648},
      {"crNoDrop", 32648},     {"crHandPoint", 32649}, {"crAppStart", 32650}, {"crHelp", 32651},
      {"crHSplit", 32644},     {"crVSplit", 32645},    {"crDrag", 32512},     {"crMultiDrag", 32512},
      {"crSQLWait", 32514},
  };
  const std::string_view name = Trim(text);
  for (const auto& [cursorName, id] : kCursors)
    if (SameText(cursorName, name)) return id;
  throw EConvertError("'" + std::string(text) + "' is not a cursor");
}

std::string ColorToText(TColor color) {
  for (const auto& [colorName, value] : kColors)
    if (value == color) return std::string(colorName);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(color));
  return buffer;
}
