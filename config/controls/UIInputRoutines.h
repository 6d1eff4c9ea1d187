// The window-free rules of the input controls: which characters an edit takes, how its text is
// read as a number, how big a command button is, how a value list maps to its entries, and the
// hot-key field's handling of the Alt key. Kept apart from the windows so they run natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What an edit takes; the description switches the kind with its Boolean params.
enum TEditInputKind : int {
  ekText = 0,
  ekInteger = 1,           // "IntegersOnly"
  ekFloat = 2,             // "FloatingPoint"
  ekFilePath = 3,          // "FilePath"
  ekFileName = 4,          // "FileName"
  ekFilePathWildcards = 5, // "FilePathWithWildcards"
  ekObjectName = 6,        // "BOMCompatibleName"
};

// The typed character as the edit keeps it: 0 when it is dropped, '\\' for a '/' in an object
// name. caret is the insertion point in text (characters before it).
char FilterEditKey(TEditInputKind kind, char key, std::string_view text, int caret, bool negativeAllowed);

// True for a numeric text that is still being typed ("", "-", "0.", ...): it writes nothing yet.
bool IsIncompleteNumber(TEditInputKind kind, std::string_view text, bool negativeAllowed);

// The number an integer edit writes; nothing for a text that is no number or lies outside the
// 32-bit range (the stored value is then kept). Without negativeAllowed a negative value is
// written as its magnitude.
std::optional<int32_t> ReadEditInteger(std::string_view text, bool negativeAllowed);
// The same for a decimal edit: "." and "," both stand for the decimal separator.
std::optional<double> ReadEditFloat(std::string_view text, bool negativeAllowed);

// The text of a number as a numeric edit shows it ("1.5", "-12"); the point is the separator.
std::string FormatEditNumber(double value);

// A command button's natural size: the caption's extent plus the borders on both sides; captions
// longer than three characters get 4 pixels more.
struct TButtonExtent {
  int Width = 0;
  int Height = 0;
};
TButtonExtent MeasureButtonExtent(int textWidth, int textHeight, size_t captionLength, int borderWidth,
                                  int borderHeight);

// One (value, display text) pair of a combo box's or a drop-down's list.
struct TValuePair {
  std::string Value;
  std::string Display;
};
// "256=Real time;128=High" with the item and pair separators of the description.
std::vector<TValuePair> ParseValuesMapping(std::string_view text, std::string_view itemsDelimiter,
                                           std::string_view valueDelimiter);
// The first pair whose value is the text; -1 for none. Duplicates always give the first.
int FindMappingValue(const std::vector<TValuePair>& mapping, std::string_view value);
int FindMappingDisplay(const std::vector<TValuePair>& mapping, std::string_view display);

// The value at a menu position of a drop-down, or nothing when the values list is shorter.
std::optional<std::string> ValueAtPosition(const std::vector<std::string>& values, int index);

// The hot-key value of the hot-key field: the virtual key in the low byte, Shift 0x2000, Ctrl
// 0x4000 and Alt 0x8000 above it.
constexpr uint16_t kHotKeyShift = 0x2000, kHotKeyCtrl = 0x4000, kHotKeyAlt = 0x8000;
// The system hot-key control's own form (HOTKEYF_* in the high byte) and back. The extended keys
// (arrows, Insert, Delete, Home, End, Page Up/Down, the keypad's Divide...) carry HOTKEYF_EXT in
// the control's form only: the stored value has no bit for it, and the keypad's Enter is Enter.
bool IsExtendedHotKey(uint8_t vk);
uint16_t HotKeyFromSystem(uint16_t system);
uint16_t HotKeyToSystem(uint16_t hotKey);
// "Ctrl+Shift+K"-style text of a hot-key value (tests and logs).
std::string HotKeyText(uint16_t hotKey);

// What the hot-key field does with a key message; the window side carries it out.
class IHotKeyFieldHost {
 public:
  virtual ~IHotKeyFieldHost() = default;
  virtual uint16_t GetHotKey() = 0;
  virtual void SetHotKey(uint16_t value) = 0;
  // The system control's own handling of the message being processed.
  virtual void DefaultHandling() = 0;
  // Sends the synthetic Alt release into the input queue.
  virtual void ReleaseAlt() = 0;
  virtual bool HasFocus() = 0;
  virtual void Changed() = 0;
};

// The keys the system control refuses become keys of the combination, and an Alt press alone
// becomes the Alt modifier instead of opening the window menu: the press is released at once by
// a synthetic key-up and Alt is added to the key pressed next.
class THotKeyAltMachine {
 public:
  explicit THotKeyAltMachine(IHotKeyFieldHost& host) : FHost(host) {}
  // Alt is taken as a key of its own when the field refuses every combination with Alt.
  void SetAltRefused(bool refused) { FAltRefused = refused; }
  // True when the message was handled here (the system control must not see it).
  bool KeyDown(uint16_t vk);
  bool SysKeyDown(uint16_t vk);
  bool SysKeyUp(uint16_t vk);
  void KeyUp(uint16_t vk);
  void FocusLost();
  bool AltReleasePending() const { return FAltReleasePending; }
  bool AltModifierPending() const { return FAltModifierPending; }
  static bool IsExtraKey(uint16_t vk);
  static bool IsAltKey(uint16_t vk);

 private:
  IHotKeyFieldHost& FHost;
  bool FAltRefused = false;
  bool FAltReleasePending = false;
  bool FAltModifierPending = false;
};

// A navigation bar's button and icon sizes at a UI scale (DPI x font size / 768): the four
// lengths are scaled, then the buttons keep room for the icon and 4 scaled pixels.
struct TNavBarSizes {
  int ButtonWidth = 23, ButtonHeight = 22, ImageWidth = 16, ImageHeight = 16;
};
TNavBarSizes ScaleNavBarSizes(TNavBarSizes sizes, int dpi, int fontSize);
