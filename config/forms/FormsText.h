// The text forms of the form library's enumerations, sets and colours, as the UI description
// writes them: "alClient", "[akLeft,akTop]", "clBlue" or a number, "[fsBold]", "poScreenCenter",
// "bsSizeable", "wsNormal", and the option sets of the common dialogs. Names compare without
// case; a text that names nothing raises EConvertError.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/forms/FormsLayout.h"

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Names in the order of the values (an enumeration) or of the bits (a set).
struct TNameTable {
  std::string_view TypeName;
  std::span<const std::string_view> Names;
};

int EnumFromText(const TNameTable& table, std::string_view text);
std::string EnumToText(const TNameTable& table, int value);
// "[a,b]" (brackets optional, blanks ignored) to bit i for the i-th name; "[]" is 0.
uint32_t SetFromText(const TNameTable& table, std::string_view text);
std::string SetToText(const TNameTable& table, uint32_t value);

// --- Colours: 0x00BBGGRR, or a system colour 0xFF0000nn (nn = the system's colour index) --------
using TColor = int32_t;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clWindow = clSystemColor | 5, clWindowText = clSystemColor | 8,
                 clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16,
                 clBtnText = clSystemColor | 18, clBtnHighlight = clSystemColor | 20,
                 clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14,
                 clInfoText = clSystemColor | 23, clInfoBk = clSystemColor | 24,
                 clGrayText = clSystemColor | 17;
// A name ("clBlue", "clBtnFace"), a decimal number or "$" with hexadecimal digits.
TColor ColorFromText(std::string_view text);
// The name when the colour has one, else "$" and eight hexadecimal digits.
std::string ColorToText(TColor color);

// --- Cursors: the system cursor numbers (IDC_...); 0 is the default, the window class's own -------
// Named cursors are the system's own: the hand ("crHandPoint"), the two split cursors
// ("crHSplit", "crVSplit") as the sizing arrows and the no-drop cursors as the "no" sign.
int CursorFromText(std::string_view text);

// --- Fonts -------------------------------------------------------------------------------------
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// --- Forms -------------------------------------------------------------------------------------
enum TPosition : uint8_t {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
  poMainFormCenter, poOwnerFormCenter
};
enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TWindowState : uint8_t { Normal, Minimized, Maximized };
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

// --- Common dialogs (bit i = the i-th name) ----------------------------------------------------
enum TOpenOption : uint8_t {
  ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
  ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
  ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
  ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent,
  ofForceShowHidden
};
enum TColorDialogOption : uint8_t { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
enum TFontDialogOption : uint8_t {
  fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel,
  fdNoOEMFonts, fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp,
  fdWysiwyg, fdLimitSize, fdScalableOnly, fdApplyButton
};
using TOpenOptions = uint32_t;
using TColorDialogOptions = uint32_t;
using TFontDialogOptions = uint32_t;
constexpr uint32_t OptionBit(unsigned option) { return 1u << option; }

extern const TNameTable kAlignNames, kAnchorNames, kFontStyleNames, kPositionNames, kBorderStyleNames,
    kWindowStateNames, kAlignmentNames, kBevelCutNames, kOpenOptionNames, kColorDialogOptionNames,
    kFontDialogOptionNames;

inline TAlign AlignFromText(std::string_view t) { return static_cast<TAlign>(EnumFromText(kAlignNames, t)); }
inline std::string AlignToText(TAlign v) { return EnumToText(kAlignNames, v); }
// The anchor names are in bit order, so the set's bits are the TAnchorKind values.
inline TAnchors AnchorsFromText(std::string_view t) { return static_cast<TAnchors>(SetFromText(kAnchorNames, t)); }
inline std::string AnchorsToText(TAnchors v) { return SetToText(kAnchorNames, v); }
inline TFontStyles FontStylesFromText(std::string_view t) {
  return static_cast<TFontStyles>(SetFromText(kFontStyleNames, t));
}
inline std::string FontStylesToText(TFontStyles v) { return SetToText(kFontStyleNames, v); }
inline TPosition PositionFromText(std::string_view t) {
  return static_cast<TPosition>(EnumFromText(kPositionNames, t));
}
inline std::string PositionToText(TPosition v) { return EnumToText(kPositionNames, v); }
inline TFormBorderStyle BorderStyleFromText(std::string_view t) {
  return static_cast<TFormBorderStyle>(EnumFromText(kBorderStyleNames, t));
}
inline std::string BorderStyleToText(TFormBorderStyle v) { return EnumToText(kBorderStyleNames, v); }
inline TWindowState WindowStateFromText(std::string_view t) {
  return static_cast<TWindowState>(EnumFromText(kWindowStateNames, t));
}
inline std::string WindowStateToText(TWindowState v) {
  return EnumToText(kWindowStateNames, static_cast<int>(v));
}
