#include "uicore/BOM_UI_Converters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>

#include "objectmodel/MultiLanguages.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"

#include "support/KeyboardRoutines.h"
#include "support/Version.h"

#ifdef _WIN32
// The size texts are parsed by the window-size routines, which the Windows builds carry.
#include "objectmodel/WinSizeRoutines.h"
#endif

namespace {

TElementDPISource& DPISource() {
  static TElementDPISource source;
  return source;
}

TInterfaceFontSizeSource& FontSizeSource() {
  static TInterfaceFontSizeSource source;
  return source;
}

const char kSeparatorLine[] = "-------------------------";

bool SameText(std::string_view a, std::string_view b) {
  return SameTextAscii(a, b);
}

std::string TrimBlanks(const std::string& text) {
  return std::string(TrimText(text));
}

// The platform's variant arithmetic for the operations of "alter_source": texts concatenate, numbers
// add; a text that reads as a number takes part as that number. Nothing when it cannot be done.
std::optional<Variant> VarAdd(const Variant& a, const Variant& b) {
  if (a.IsString() && b.IsString()) return Variant(a.AsString() + b.AsString());
  const bool floating = a.IsFloat() || b.IsFloat();
  if (!floating) {
    const auto x = a.TryAsInt64(), y = b.TryAsInt64();
    if (x && y && (a.IsOrdinal() || a.IsString() || a.IsBoolean()) &&
        (b.IsOrdinal() || b.IsString() || b.IsBoolean())) {
      // Document values are outside input: a sum past the 64-bit range is refused.
      int64_t sum = 0;
      if (__builtin_add_overflow(*x, *y, &sum)) return std::nullopt;
      return Variant(sum);
    }
  }
  const auto x = a.TryAsDouble(), y = b.TryAsDouble();
  if (!x || !y) return std::nullopt;
  return Variant(*x + *y);
}

std::optional<Variant> VarSubtract(const Variant& a, const Variant& b) {
  if (!a.IsFloat() && !b.IsFloat()) {
    const auto x = a.TryAsInt64(), y = b.TryAsInt64();
    if (x && y) {
      int64_t difference = 0;
      if (__builtin_sub_overflow(*x, *y, &difference)) return std::nullopt;
      return Variant(difference);
    }
  }
  const auto x = a.TryAsDouble(), y = b.TryAsDouble();
  if (!x || !y) return std::nullopt;
  return Variant(*x - *y);
}

std::optional<Variant> VarMultiply(const Variant& a, const Variant& b) {
  if (!a.IsFloat() && !b.IsFloat()) {
    const auto x = a.TryAsInt64(), y = b.TryAsInt64();
    if (x && y) {
      int64_t product = 0;
      if (__builtin_mul_overflow(*x, *y, &product)) return std::nullopt;
      return Variant(product);
    }
  }
  const auto x = a.TryAsDouble(), y = b.TryAsDouble();
  if (!x || !y) return std::nullopt;
  return Variant(*x * *y);
}

std::optional<Variant> VarDivide(const Variant& a, const Variant& b) {
  const auto x = a.TryAsDouble(), y = b.TryAsDouble();
  if (!x || !y || *y == 0) return std::nullopt;
  return Variant(*x / *y);
}

int64_t TimeUnit(const std::string& name) {
  if (name == "ms") return 1;
  if (name == "m") return 60000;
  if (name == "h") return 3600000;
  return 1000;
}

}  // namespace

void SetElementDPISource(TElementDPISource source) {
  DPISource() = std::move(source);
}
void SetInterfaceFontSizeSource(TInterfaceFontSizeSource source) {
  FontSizeSource() = std::move(source);
}

// ---- simple converters -----------------------------------------------------------------------------

TUIDirectCopy::TUIDirectCopy() {
  FTypeName = "direct_copy";
}
void TUIDirectCopy::Convert(const Variant& source, Variant& result) {
  result = source;
}

TUIIfEqual::TUIIfEqual() {
  FTypeName = "if_equal";
  AddParam("ValueToCheck", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("ValueToSet", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIIfEqual::Convert(const Variant& source, Variant& result) {
  if (!ValuesDiffer(source, GetParam("ValueToCheck")))
    result = GetParam("ValueToSet");
  else if (ParamExists("ValueToSetElse"))
    result = GetParam("ValueToSetElse");
}

TUIIfUnequal::TUIIfUnequal() {
  FTypeName = "if_unequal";
}

void TUIIfUnequal::Convert(const Variant& source, Variant& result) {
  if (ValuesDiffer(source, GetParam("ValueToCheck"))) result = GetParam("ValueToSet");
}

TUIUncondSet::TUIUncondSet() {
  FTypeName = "uncond_set";
}
void TUIUncondSet::Convert(const Variant&, Variant& result) {
  result = GetParam("ValueToSet", Variant());
}

TUIAlterSource::TUIAlterSource() {
  FTypeName = "alter_source";
  AddParam("Operation", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIAlterSource::Convert(const Variant& source, Variant& result) {
  const std::string operation = GetParamStr("Operation");
  std::optional<Variant> value;
  try {
    if (operation.empty())
      value = source;
    else if (operation == "+")
      value = VarAdd(source, GetParam("Value", Variant(0)));
    else if (operation == "0+")
      value = VarAdd(GetParam("Value", Variant(0)), source);
    else if (operation == "*")
      value = VarMultiply(source, GetParam("Value", Variant(1)));
    else if (operation == "/")
      value = VarDivide(source, GetParam("Value", Variant(1)));
    else if (operation == "neg")
      value = VarSubtract(GetParam("Value", Variant(0)), source);
    else if (operation == "rev")
      value = VarDivide(GetParam("Value", Variant(1)), source);
    else if (operation == "not")
      value = Variant(!source.AsBoolean());
  } catch (const EVariantError&) {
    value.reset();
  }
  if (value) result = *value;
}

TUIBitTest::TUIBitTest() {
  FTypeName = "bittest";
  AddParam("BitMask", Variant(0), BOM_PARAM_STORED);
}

void TUIBitTest::Convert(const Variant& source, Variant& result) {
  const int mask = GetParamInt("BitMask", 0);
  result = Variant((source.ToIntegerDef(0) & mask) == mask);
}

TUIBitSet::TUIBitSet() {
  FTypeName = "bitset";
  AddParam("BitMask", Variant(0), BOM_PARAM_STORED);
}

void TUIBitSet::Convert(const Variant& source, Variant& result) {
  const int mask = GetParamInt("BitMask", 0);
  int value = result.ToIntegerDef(0);
  if (source.ToBooleanDef(false)) {
    if (ParamExists("ClearMask")) value &= ~GetParamInt("ClearMask", 0);
    value |= mask;
  } else {
    value &= ~mask;
  }
  result = Variant(value);
}

TUIScale::TUIScale() {
  FTypeName = "scale";
}

void TUIScale::Convert(const Variant& source, Variant& result) {
  const int n = source.ToIntegerDef(1);
  result = Variant(n <= 0 ? "1/" + std::to_string(2 - static_cast<int64_t>(n)) : "x" + std::to_string(n));
}

TUITokenFilter::TUITokenFilter() {
  FTypeName = "token_filter";
}

void TUITokenFilter::Convert(const Variant& source, Variant& result) {
  const std::string list = ";" + GetParamStr("ValueToCheck") + ";";
  const bool found = list.find(";" + source.ToStringDef() + ";") != std::string::npos;
  result = Variant(GetParamStr("FilteringMode", "reject") == "accept" ? found : !found);
}

TUIHasParam::TUIHasParam() {
  FTypeName = "has_param";
}

void TUIHasParam::Convert(const Variant& source, Variant& result) {
  if (auto object = source.AsIntf<IBOMObject>())
    result = Variant(object->ParamExists(GetParamStr("ParamName", "-undefined-")));
}

TUIHasNotParam::TUIHasNotParam() {
  FTypeName = "has_not_param";
}

void TUIHasNotParam::Convert(const Variant& source, Variant& result) {
  if (auto object = source.AsIntf<IBOMObject>())
    result = Variant(!object->ParamExists(GetParamStr("ParamName", "-undefined-")));
}

TUICheckToSet::TUICheckToSet() {
  FTypeName = "check_to_set";
}

void TUICheckToSet::Convert(const Variant& source, Variant& result) {
  IUIElementPtr element;
  if (source.IsInterface()) {
    auto object = source.AsInterface();
    element = Supports<IUIElement>(object);
    if (object && !element) throw EBOMInterfaceCast();
  }
  if (element && element->GetParamBool(GetParamStr("ValueToCheck", "-undefined-"), false))
    result = element->GetParam(GetParamStr("ValueToSet", "-undefined-"), Variant());
  else
    result = Variant();
}

TUIOSVersionCheck::TUIOSVersionCheck() {
  FTypeName = "os_version_check";
}

void TUIOSVersionCheck::Convert(const Variant&, Variant& result) {
  const int minMajor = GetParamInt("MinMajorVersion", 0), minMinor = GetParamInt("MinMinorVersion", 0);
  const int maxMajor = GetParamInt("MaxMajorVersion", 2147483647);
  const int maxMinor = GetParamInt("MaxMinorVersion", 2147483647);
  result =
      Variant(IsWindowsVersionAtLeast(static_cast<uint32_t>(minMajor), static_cast<uint32_t>(minMinor)) &&
              IsWindowsVersionAtMost(static_cast<uint32_t>(maxMajor), static_cast<uint32_t>(maxMinor)));
}

// ---- element converters -----------------------------------------------------------------------------

TUIElementRequest::TUIElementRequest() {
  FTypeName = "uielement_request";
  AddParam("UIElementName", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIElementRequest::Convert(const Variant& source, Variant& result) {
  if (!source.IsInterface()) return;
  auto object = source.AsInterface();
  if (!object) {
    result = Variant(nullptr);
    return;
  }
  auto element = Supports<IUIElement>(object);
  if (!element) throw EBOMInterfaceCast();
  result = Variant(element->FindElement(GetParamStr("UIElementName")));
}

void TUIElementRequest::ParamChanged(std::string_view name, const Variant& oldValue,
                                     const Variant& newValue) {
  TUIDataConverter::ParamChanged(name, oldValue, newValue);
  if (name == "UIElementName") RerunFlow();
}

TUIAdvancedUIElementAccess::TUIAdvancedUIElementAccess() {
  FTypeName = "advanced_access";
  AddParam("FilteringMode", Variant("reject"), BOM_PARAM_STORED);
  AddParam("ParamName", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("ValueToCheck", Variant(), BOM_PARAM_STORED);
}

void TUIAdvancedUIElementAccess::Convert(const Variant& source, Variant& result) {
  Variant requested = result;
  TUIElementRequest::Convert(source, requested);
  auto element = requested.AsIntf<IUIElement>();
  if (!element) {
    result = requested;
    return;
  }
  auto accessor = Supports<IUISingleSourceProxy>(
      CreateBOMObject(GetParamStr("AccessorClass", "bomuiadvancedcontentaccessor"), element->GetName()));
  if (!accessor) return;
  accessor->SetParam("FilteringMode", GetParam("FilteringMode"));
  accessor->SetParam("ParamName", GetParam("ParamName"));
  accessor->SetParam("ValueToCheck", Variant(GetParam("ValueToCheck").ToStringDef()));
  // A list filtered by a box shows every row while the box is empty: the description says so here.
  for (const char* option : {"CaseSensitive", "EmptyStringMatches"})
    if (ParamExists(option)) accessor->SetParam(option, Variant(GetParam(option).ToBooleanDef(false)));
  accessor->Open(element);
  auto slave = Supports<IBOMObjectSlave>(accessor);
  auto owner = Supports<IBOMObjectSlave>(element);
  if (slave) slave->Initialize(owner ? owner->GetOwner() : nullptr);
  result = Variant(accessor);
}

void TUIAdvancedUIElementAccess::ParamChanged(std::string_view name, const Variant& oldValue,
                                              const Variant& newValue) {
  TUIElementRequest::ParamChanged(name, oldValue, newValue);
  if (name == "FilteringMode" || name == "ParamName" || name == "ValueToCheck") RerunFlow();
}

TNotAdvancedAccess::TNotAdvancedAccess() {
  FTypeName = "not_advanced_access";
  AddParam("UIElementName", Variant(std::string()), BOM_PARAM_STORED);
}

void TNotAdvancedAccess::Convert(const Variant& source, Variant& result) {
  if (!source.IsInterface()) return;
  auto object = source.AsInterface();
  if (!object) return;
  auto element = Supports<IUIElement>(object);
  if (!element) throw EBOMInterfaceCast();
  // An accessor stands in for the element of the same name below its grandparent's real list.
  if (auto grandparent = element->FindObject("../..")) {
    auto parent = element->FindObject("..");
    if (parent)
      if (auto real =
              Supports<IUIElement>(grandparent->FindObject(parent->GetName() + "/" + element->GetName())))
        element = real;
  }
  result = Variant(element->FindElement(GetParamStr("UIElementName")));
}

TUIGetDisplayValue::TUIGetDisplayValue() {
  FTypeName = "get_display_value";
  AddParam("ParamName", Variant("Enabled"), BOM_PARAM_STORED);
  AddParam("DisplayName", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("DisplayValue", Variant("DisplayValue"), BOM_PARAM_STORED);
}

void TUIGetDisplayValue::Convert(const Variant& source, Variant& result) {
  result = Variant(std::string());
  auto element = source.AsIntf<IUIElement>();
  if (!element || !element->GetParamBool(GetParamStr("ParamName", "Enabled"), false)) return;
  CreateAndRunCommand(element, element, "uigetdisplayvalue", "bomuicommand");
  const std::string name = GetParamStr("DisplayName");
  const std::string value = TrimBlanks(element->GetParamStr(GetParamStr("DisplayValue", "DisplayValue")));
  if (!name.empty() && !value.empty())
    result = Variant(ParamExists("RTF") ? name + ": \\b " + value + "\\b0 " : name + ": " + value);
  else if (!value.empty())
    result = Variant(value);
  else
    result = Variant(name);
}

// ---- language converters -----------------------------------------------------------------------------

void TUILanguageConverter::Init(const IBOMObjectOwnerPtr& owner) {
  TUIDataConverter::Init(owner);
  if (!FInitialized) return;
  FLanguage = Supports<IUIElement>(FindObject("/ML"));
  if (FLanguage) FLanguage->AddParamListener(SelfRef<IUIElementSession>(this));
}

void TUILanguageConverter::Done() {
  if (FLanguage) FLanguage->RemoveParamListener(this);
  FLanguage.reset();
  TUIDataConverter::Done();
}

void TUILanguageConverter::ParamChanged(std::string_view, const Variant&) {
  LanguageChanged();
}

void TUILanguageConverter::LanguageChanged() {
  auto owner = GetOwner();
  if (auto flow = Supports<IUIDataflow>(owner))
    flow->Transfer();
  else if (auto listener = Supports<IUIElementSession>(owner))
    listener->ParamChanged("", Variant());
}

TUIMLExpandString::TUIMLExpandString() {
  FTypeName = "expand_string";
}

void TUIMLExpandString::Convert(const Variant& source, Variant& result) {
  result = Variant(TrimBlanks(ExpandLanguageText(source.ToStringDef(), true)));
}

void TUIMLExpandString::LanguageChanged() {
  if (auto listener = Supports<IUIElementSession>(GetOwner())) listener->ParamChanged("", Variant());
}

TUILocalizedSwitch::TUILocalizedSwitch() {
  FTypeName = "localized_switch";
  AddParam("ValuesMapping", Variant("-undefined-"), BOM_PARAM_STORED);
}

void TUILocalizedSwitch::Convert(const Variant& source, Variant& result) {
  std::string mapping = GetParamStr("ValuesMapping", "-undefined-");
  const bool fromLanguage = mapping.size() > 2 && mapping.front() == '%' && mapping.back() == '%';
  if (fromLanguage) mapping = ExpandLanguageText(mapping, false);
  std::string value;
  if (!GetNamedValue(mapping, source.ToStringDef(), ';', value) &&
      !GetNamedValue(mapping, "_default_", ';', value))
    return;
  if (fromLanguage)
    result = Variant(value);
  else if (value.find('%') != std::string::npos)
    result = Variant(ExpandLanguageText(value, false));
  else
    result = Variant(GetLanguageString(value, std::string()));
}

// ---- text converters -----------------------------------------------------------------------------------

TUIStrToHex::TUIStrToHex() {
  FTypeName = "str_to_hex";
  AddParam("ConvertMode", Variant("-undefined-"), BOM_PARAM_STORED);
}

void TUIStrToHex::Convert(const Variant& source, Variant& result) {
  const std::string mode = GetParamStr("ConvertMode", "-undefined-");
  if (SameText(mode, "str_to_hex"))
    result = Variant(StrToHex(source.ToStringDef()));
  else if (SameText(mode, "hex_to_str"))
    result = Variant(HexToStr(source.ToStringDef()));
  else if (SameText(mode, "wide_str_to_hex"))
    result = Variant(WideStrToHex(source.IsString() ? source.AsWideString() : std::wstring()));
  else if (SameText(mode, "hex_to_wide_str"))
    result = Variant(HexToWideStr(source.ToStringDef()));
}

TUIFilePath::TUIFilePath() {
  FTypeName = "file_path";
  AddParam("ConvertMode", Variant("-undefined-"), BOM_PARAM_STORED);
}

void TUIFilePath::Convert(const Variant& source, Variant& result) {
  const std::string mode = GetParamStr("ConvertMode", "-undefined-");
  const std::string path = source.ToStringDef();
  const size_t slash = path.find_last_of("\\:");
  if (SameText(mode, "cut_program_path")) {
    const std::string folder = GetProgramFolder();
    std::string text = path;
    if (!folder.empty()) {
      for (size_t at = 0; at + folder.size() <= text.size();) {
        if (SameText(std::string_view(text).substr(at, folder.size()), folder))
          text.erase(at, folder.size());
        else
          ++at;
      }
    }
    result = Variant(text);
  } else if (SameText(mode, "extract_file_name")) {
    result = Variant(slash == std::string::npos ? path : path.substr(slash + 1));
  } else if (SameText(mode, "extract_file_path")) {
    result = Variant(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
  } else if (SameText(mode, "extract_file_ext")) {
    const size_t dot = path.find_last_of(".\\:");
    result = Variant(dot == std::string::npos || path[dot] != '.' ? std::string() : path.substr(dot));
  }
}

TUIFileFoldersPathConverter::TUIFileFoldersPathConverter() {
  FTypeName = "file_folders_path_converter";
  AddParam("ConvertMode", Variant("-undefined-"), BOM_PARAM_STORED);
}

void TUIFileFoldersPathConverter::Convert(const Variant& source, Variant& result) {
  const std::string mode = GetParamStr("ConvertMode", "-undefined-");
  const std::string text = source.ToStringDef();
  auto isShellItem = [](const std::string& t) { return t.find("\\pidl=") != std::string::npos; };
  if (mode == "path_check") {
    result = Variant(text != kSeparatorLine && !isShellItem(text));
    return;
  }
  if (text.empty() || text == kSeparatorLine) {
    if (mode == "caption_decode" || mode == "caption_encode" || mode == "path_decode" ||
        mode == "path_encode")
      result = source;
    return;
  }
  if (mode == "caption_decode") {
    result = Variant(HexToWideStr(text));
  } else if (mode == "caption_encode") {
    result = Variant(WideStrToHex(source.AsWideString()));
  } else if (mode == "path_decode") {
    if (isShellItem(text)) {
      std::string caption;
      GetNamedValue(RemoveBraces(text), "Caption", '\\', caption);
      result = Variant(HexToWideStr(caption));
    } else {
      result = Variant(HexToWideStr(text));
    }
  } else if (mode == "path_encode") {
    const std::string current = result.ToStringDef();
    if (current != kSeparatorLine && !isShellItem(current))
      result = Variant(WideStrToHex(source.AsWideString()));
  }
}

TUIDuration::TUIDuration() {
  FTypeName = "duration";
  AddParam("ConvertMode", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("TimeUnits", Variant("s"), BOM_PARAM_STORED);
}

void TUIDuration::Convert(const Variant& source, Variant& result) {
  const std::string mode = GetParamStr("ConvertMode", "-undefined-");
  const double units = static_cast<double>(TimeUnit(GetParamStr("TimeUnits", "s")));
  const bool hasTarget = ParamExists("TargetTimeUnits");
  const double targetUnits = static_cast<double>(TimeUnit(GetParamStr("TargetTimeUnits", "s")));
  if (SameText(mode, "text_to_value")) {
    std::string text = source.ToStringDef();
    std::ranges::replace(text, ',', '.');
    // A text that is no number counts as 0.
    double x = Variant(text).ToDoubleDef(0);
    x *= units;
    if (hasTarget) x /= targetUnits;
    x = std::nearbyint(x);
    // A duration past the 64-bit range (or no finite number) has no value to write.
    if (!(x >= -9.2233720368547758e18 && x < 9.2233720368547758e18)) return;
    result = Variant(static_cast<int64_t>(x));
  } else if (SameText(mode, "value_to_text")) {
    double x = source.ToDoubleDef(0);
    x = hasTarget ? x * units / targetUnits : x / units;
    result = Variant(FloatToStr(x));
  }
}

void TUIDuration::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIDataConverter::ParamChanged(name, oldValue, newValue);
  if (name == "TimeUnits" || name == "TargetTimeUnits") RerunFlow();
}

TUIHotKey::TUIHotKey() {
  FTypeName = "convert_hotkey";
  AddParam("ConvertMode", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("ShiftState", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIHotKey::Convert(const Variant& source, Variant& result) {
  const std::string mode = GetParamStr("ConvertMode", "-undefined-");
  static const char* const kShiftNames[] = {"Win", "Ctrl", "Shift", "Alt", "Off"};
  const std::string shiftName = GetParamStr("ShiftState");
  int bit = -1;
  for (int i = 0; i < 5; ++i)
    if (shiftName == kShiftNames[i]) bit = i;
  const bool inverted = bit == 4;
  const uint32_t bitValue = bit >= 0 ? (1u << (16 + bit)) : 0;
  // The stored text keeps the Off bit in its key number, so a switched-off key stays off.
  if (SameText(mode, "encode_shiftstate")) {
    uint32_t value = StoredTextToHotKey(result.ToStringDef());
    const bool set = source.ToBooleanDef(false) != inverted;
    value = set ? (value | bitValue) : (value & ~bitValue);
    result = Variant(HotKeyToStoredText(value));
  } else if (SameText(mode, "decode_shiftstate")) {
    const bool set = bitValue != 0 && (StoredTextToHotKey(source.ToStringDef()) & bitValue) != 0;
    result = Variant(set != inverted);
  } else if (SameText(mode, "encode_keyvalue")) {
    uint32_t value = StoredTextToHotKey(result.ToStringDef());
    value = (value & 0xFFFF0000u) | (static_cast<uint32_t>(source.ToIntegerDef(0)) & 0xFFFFu);
    result = Variant(HotKeyToStoredText(value));
  } else if (SameText(mode, "decode_keyvalue")) {
    result = Variant(static_cast<int32_t>(StoredTextToHotKey(source.ToStringDef()) & 0xFFFFu));
  } else if (SameText(mode, "hotkey_to_text")) {
    result = Variant(ShortCutToText(StoredTextToHotKey(source.ToStringDef())));
  } else if (SameText(mode, "text_to_hotkey")) {
    result = Variant(HotKeyToText(TextToShortCut(source.ToStringDef())));
  } else if (SameText(mode, "encode_shortcut")) {
    result = Variant(GetKeyName(static_cast<uint32_t>(source.ToIntegerDef(0))));
  }
}

TUISize::TUISize() {
  FTypeName = "convert_size";
  AddParam("ConvertMode", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("Measure", Variant(std::string()), BOM_PARAM_STORED);
}

#ifdef _WIN32

namespace {

struct TSizePart {
  int Number = 0;
  bool Given = false;
  int Unit = suPixels;
};

// The parts of a size pair ("width x height"); a part that is missing or unreadable is absent.
struct TSizePair {
  std::optional<TSizePart> Parts[2];
};

TSizePair SplitSizePair(const std::string& text) {
  TSizePair pair;
  const size_t x = text.find('x');
  const std::string pieces[2] = {text.substr(0, x),
                                 x == std::string::npos ? std::string() : text.substr(x + 1)};
  for (int i = 0; i < 2; ++i) {
    if (pieces[i].empty()) continue;
    try {
      TSizePart part;
      TextToSizeValue(pieces[i], part.Number, part.Given, part.Unit);
      pair.Parts[i] = part;
    } catch (const EConvertError&) {
    }
  }
  return pair;
}

std::string PartText(const TSizePart& part) {
  return SizeValueToText(part.Number, part.Given, part.Unit);
}

// A size as the user reads and types it: "640 x 400", "50%m x 600". A dimension marked as not
// given shows its number all the same, so that a new size starts from what it holds.
std::string SizeToUserText(const std::string& stored) {
  const TSizePair pair = SplitSizePair(stored);
  if (!pair.Parts[0] || !pair.Parts[1]) return stored;
  static const char* const kSuffix[] = {"", "%m", "%"};
  std::string out;
  for (int i = 0; i < 2; ++i) {
    const TSizePart& part = *pair.Parts[i];
    if (i) out += " x ";
    out += std::to_string(part.Number) + kSuffix[part.Unit >= 0 && part.Unit <= 2 ? part.Unit : 0];
  }
  return out;
}

// One dimension typed by the user (its "px" taken away): digits, then nothing, "%" or "%m".
std::optional<TSizePart> UserPart(const std::string& text) {
  std::string digits;
  size_t i = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) digits += text[i++];
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  const std::string unit = text.substr(i);
  TSizePart part;
  part.Number = std::stoi(digits);
  part.Given = true;
  if (unit.empty())
    part.Unit = suPixels;
  else if (unit == "%m")
    part.Unit = suMonitorPercents;
  else if (unit == "%")
    part.Unit = suPercents;
  else
    return std::nullopt;
  return part;
}

// "640 x 400" (any spaces, "x", "X" or the multiplication sign between) as the stored "640x400";
// nothing for a text that is no size.
std::optional<std::string> UserTextToSize(const std::string& typed) {
  std::string text;
  for (size_t i = 0; i < typed.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(typed[i]);
    if (c == ' ' || c == '\t') continue;
    if (c == 0xC3 && i + 1 < typed.size() && static_cast<unsigned char>(typed[i + 1]) == 0x97) {
      text += 'x';
      ++i;
    } else if (c == 0xD7) {
      text += 'x';
    } else {
      text += static_cast<char>(std::tolower(c));
    }
  }
  for (size_t px = text.find("px"); px != std::string::npos; px = text.find("px")) text.erase(px, 2);
  const size_t x = text.find('x');
  if (x == std::string::npos || text.find('x', x + 1) != std::string::npos) return std::nullopt;
  const auto width = UserPart(text.substr(0, x)), height = UserPart(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return PartText(*width) + "x" + PartText(*height);
}

// A size by its one name, in the words of the current language.
std::string SizeName(const std::string& size) {
  try {
    return WindowSizeName(size, GetLanguageString("RWA_WholeWorkArea", ""), GetLanguageString("RWA_Unchanged", ""));
  } catch (const EConvertError&) {
    return size;
  }
}

// A list of sizes ("100%mx100%m;640x480", each may carry "=" and a name) as a mapping of each
// size to its name.
std::string SizeNamesMapping(const std::string& list) {
  std::string mapping;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string size = list.substr(start, end - start);
    size = size.substr(0, size.find('='));
    if (!size.empty()) mapping += size + "=" + SizeName(size) + ";";
    start = end + 1;
  }
  return mapping;
}

// Whether two size texts show alike: the same numbers in the same units, given or not.
bool SameShownSize(const std::string& a, const std::string& b) {
  const TSizePair x = SplitSizePair(a), y = SplitSizePair(b);
  for (int i = 0; i < 2; ++i)
    if (!x.Parts[i] || !y.Parts[i] || x.Parts[i]->Number != y.Parts[i]->Number || x.Parts[i]->Unit != y.Parts[i]->Unit)
      return false;
  return true;
}

}  // namespace

void TUISize::Convert(const Variant& source, Variant& result) {
  const std::string mode = GetParamStr("ConvertMode", "-undefined-");
  const int index = GetParamStr("Measure") == "Width" ? 0 : 1;
  auto encode = [&](auto change) {
    TSizePair pair = SplitSizePair(result.ToStringDef());
    // Both parts are needed to write the pair back.
    if (!pair.Parts[0] || !pair.Parts[1]) return;
    change(*pair.Parts[index]);
    result = Variant(PartText(*pair.Parts[0]) + "x" + PartText(*pair.Parts[1]));
  };
  if (SameText(mode, "encode_check")) {
    encode([&](TSizePart& part) { part.Given = source.ToBooleanDef(false); });
  } else if (SameText(mode, "encode_value")) {
    encode([&](TSizePart& part) { part.Number = source.ToIntegerDef(0); });
  } else if (SameText(mode, "encode_measure")) {
    encode([&](TSizePart& part) { part.Unit = TextToSizeUnit(source.ToStringDef()); });
  } else if (SameText(mode, "display_list")) {
    result = Variant(WindowSizeListToDisplayText(source.ToStringDef()));
  } else if (SameText(mode, "size_to_name")) {
    result = Variant(SizeName(source.ToStringDef()));
  } else if (SameText(mode, "sizes_to_names")) {
    result = Variant(SizeNamesMapping(source.ToStringDef()));
  } else if (SameText(mode, "text_problem")) {
    // What is wrong with a typed size, for the line under its field: nothing for a size (or an
    // empty field), else the language's message naming the text.
    const std::string typed = source.ToStringDef();
    std::string message;
    if (!typed.empty() && !UserTextToSize(typed)) {
      message = GetLanguageString("CV_NotASize", "");
      if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, typed);
    }
    result = Variant(message);
  } else if (SameText(mode, "size_to_text")) {
    result = Variant(SizeToUserText(source.ToStringDef()));
  } else if (SameText(mode, "text_to_size")) {
    // A half-typed size leaves the stored one as it is; so does the shown text carried back as it
    // was shown, which would otherwise lose the marks of the parts that are not given.
    if (const auto size = UserTextToSize(source.ToStringDef()); size && !SameShownSize(*size, result.ToStringDef()))
      result = Variant(*size);
  } else if (SameText(mode, "decode_check") || SameText(mode, "decode_value") ||
             SameText(mode, "decode_measure") || SameText(mode, "display_value")) {
    const auto part = SplitSizePair(source.ToStringDef()).Parts[index];
    if (SameText(mode, "display_value")) {
      if (!part) return;
      static const char* const kSuffix[] = {"px", "%m", "%"};
      const int unit = part->Unit >= 0 && part->Unit <= 2 ? part->Unit : 0;
      result = Variant(part->Given ? std::to_string(part->Number) + kSuffix[unit] : std::string("-"));
    } else if (!part) {
      result = Variant();
    } else if (SameText(mode, "decode_check")) {
      result = Variant(part->Given);
    } else if (SameText(mode, "decode_value")) {
      result = Variant(part->Number);
    } else {
      result = Variant(SizeUnitToText(part->Unit));
    }
  }
}

#else

// The size texts are parsed by the window-size routines of the Windows builds; elsewhere the
// converter leaves the target as it is.
void TUISize::Convert(const Variant&, Variant&) {}

#endif

TUIMouseClick::TUIMouseClick() {
  FTypeName = "convert_mouse";
  AddParam("ConvertMode", Variant("-undefined-"), BOM_PARAM_STORED);
}

void TUIMouseClick::Convert(const Variant& source, Variant& result) {
  const std::string mode = GetParamStr("ConvertMode", "-undefined-");
  const int flags = source.ToIntegerDef(0);
  if (SameText(mode, "shiftstate_to_text")) {
    std::string text;
    if (flags & 256) text += "Win+";
    if (flags & 8) text += "Ctrl+";
    if (flags & 4) text += "Shift+";
    if (flags & 128) text += "Alt+";
    // The keys alone, as "Ctrl+Shift": a click has no key after them.
    if (!text.empty()) text.pop_back();
    result = Variant(text);
  } else if (SameText(mode, "mousebutton_to_text")) {
    const char* key = (flags & 1)    ? "CV_Left"
                      : (flags & 2)  ? "CV_Right"
                      : (flags & 16) ? "CV_Middle"
                                     : nullptr;
    result = Variant(key ? GetLanguageString(key, std::string()) : std::string());
  }
}

TUIChangeScale::TUIChangeScale() {
  FTypeName = "changescale";
}

void TUIChangeScale::Convert(const Variant& source, Variant& result) {
  const int dpi = DPISource() ? DPISource()(Self()) : 96;
  const int fontSize = FontSizeSource() ? FontSizeSource()() : 8;
  if (dpi == 96 && (fontSize == 8 || fontSize == 0)) {
    result = source;
    return;
  }
  // MulDiv: the product in 64 bits, rounded to the nearest integer.
  const int64_t numerator = static_cast<int64_t>(source.ToIntegerDef(0)) * dpi * fontSize;
  const int64_t half = 384;
  result =
      Variant(static_cast<int32_t>(numerator >= 0 ? (numerator + half) / 768 : (numerator - half) / 768));
}

void RegisterUIConverterClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TUIDirectCopy>("direct_copy");
    RegisterObjectClass<TUIIfEqual>("if_equal");
    RegisterObjectClass<TUIIfUnequal>("if_unequal");
    RegisterObjectClass<TUIUncondSet>("uncond_set");
    RegisterObjectClass<TUIAlterSource>("alter_source");
    RegisterObjectClass<TUIBitTest>("bittest");
    RegisterObjectClass<TUIBitSet>("bitset");
    RegisterObjectClass<TUIScale>("scale");
    RegisterObjectClass<TUITokenFilter>("token_filter");
    RegisterObjectClass<TUIHasParam>("has_param");
    RegisterObjectClass<TUIHasNotParam>("has_not_param");
    RegisterObjectClass<TUICheckToSet>("check_to_set");
    RegisterObjectClass<TUIOSVersionCheck>("os_version_check");
    RegisterObjectClass<TUIElementRequest>("uielement_request");
    RegisterObjectClass<TUIAdvancedUIElementAccess>("advanced_access");
    RegisterObjectClass<TNotAdvancedAccess>("not_advanced_access");
    RegisterObjectClass<TUIGetDisplayValue>("get_display_value");
    RegisterObjectClass<TUIMLExpandString>("expand_string");
    RegisterObjectClass<TUILocalizedSwitch>("localized_switch");
    RegisterObjectClass<TUIStrToHex>("str_to_hex");
    RegisterObjectClass<TUIFilePath>("file_path");
    RegisterObjectClass<TUIFileFoldersPathConverter>("file_folders_path_converter");
    RegisterObjectClass<TUIDuration>("duration");
    RegisterObjectClass<TUIHotKey>("convert_hotkey");
    RegisterObjectClass<TUISize>("convert_size");
    RegisterObjectClass<TUIMouseClick>("convert_mouse");
    RegisterObjectClass<TUIChangeScale>("changescale");
  });
}
