#include "model/uRegistryOptions.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "model/uModelServices.h"
#include "support/Routines.h"
#include "support/XMLStorage.h"

namespace {

constexpr uint8_t kStored = BOM_PARAM_STORED;
constexpr char kRedirectionFolder[] = "RegistryRedirection";

std::filesystem::path ConfigPath(const std::string& relative) {
  std::string path = TBOMObject::GetConfigFolder();
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string rel = relative;
  for (char& c : rel)
    if (c == '\\') c = '/';
  return std::filesystem::path(path) / rel;
}

// The first line of a file; empty on a read error.
std::string FirstLineOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::string();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TRegistryValue BinaryValue(const void* data) {
  TRegistryValue value;
  value.Kind = TRegistryValue::Binary;
  value.Text.assign(static_cast<const char*>(data), 8);
  return value;
}

}  // namespace

std::string RedirectionFileOf(const std::string& itemName) {
  if (itemName.empty() || itemName.find_first_of("\\/:") != std::string::npos ||
      itemName.find("..") != std::string::npos)
    return std::string();
  return std::string(kRedirectionFolder) + "\\" + itemName + ".ini";
}

// ---- TRegistryOptionsItem ----

TRegistryOptionsItem::TRegistryOptionsItem() {
  FTypeName = "REGISTRYOPTIONSITEM";
  AddParam("ParamType", Variant(std::string()), kStored);
  // Unassigned until the template, the file or the registry gives a value: never written before.
  AddParam("ParamValue", Variant(), kStored);
}

std::string TRegistryOptionsItem::GetRegKey() {
  return GetParamStr("RegKey", kDefaultOptionsRegKey);
}

bool TRegistryOptionsItem::RootIsMachine() const {
  return SameTextAscii(GetParamStr("RegRootKey", "HKEY_CURRENT_USER"), "HKEY_LOCAL_MACHINE");
}

void TRegistryOptionsItem::SetValueQuietly(const Variant& value) {
  FParams.SetValue("ParamValue", value);
}

void TRegistryOptionsItem::SetRegistryGroupForceReload(bool value) {
  if (auto group = FindObject("/Options/Registry")) group->AddParam("force_reload", Variant(value), 0);
}

void TRegistryOptionsItem::ReadFromRegistry() {
  const std::string kind = GetParamStr("ParamType");
  if (kind.empty()) return;
  const auto& read = ModelServices().RegistryRead;
  TRegistryValue value;
  FFromFallback = false;
  FFallbackText.clear();
  const bool own = read && read(RootIsMachine(), GetRegKey(), GetName(), value);
  // A text the user has not set (missing or empty) may come from the machine's value, as the
  // program that uses it reads it (the update server's address).
  if ((!own || (value.Kind == TRegistryValue::String && TrimText(value.Text).empty())) && read &&
      SameTextAscii(kind, "String") && !RootIsMachine() &&
      SameTextAscii(GetParamStr("FallbackRootKey"), "HKEY_LOCAL_MACHINE")) {
    TRegistryValue machine;
    if (read(true, GetRegKey(), GetName(), machine) && machine.Kind == TRegistryValue::String &&
        !machine.Text.empty() && machine.Text.front() != '@') {
      FFromFallback = true;
      FFallbackText = machine.Text;
      SetValueQuietly(Variant(machine.Text));
      return;
    }
  }
  if (!own) return;
  // A value of another data kind than the item's leaves the item as it was.
  const bool binary8 = value.Kind == TRegistryValue::Binary && value.Text.size() == 8;
  if (SameTextAscii(kind, "Bool")) {
    if (value.Kind == TRegistryValue::DWord) SetValueQuietly(Variant(value.Number != 0));
  } else if (SameTextAscii(kind, "Integer")) {
    if (value.Kind == TRegistryValue::DWord) SetValueQuietly(Variant(static_cast<int32_t>(value.Number)));
  } else if (SameTextAscii(kind, "Float") || SameTextAscii(kind, "DateTime") || SameTextAscii(kind, "Time")) {
    if (binary8) {
      double number = 0;
      std::memcpy(&number, value.Text.data(), 8);
      SetValueQuietly(Variant(number));
    }
  } else if (SameTextAscii(kind, "Currency")) {
    if (binary8) {
      int64_t scaled = 0;
      std::memcpy(&scaled, value.Text.data(), 8);
      SetValueQuietly(Variant(static_cast<double>(scaled) / 10000.0));
    }
  } else if (SameTextAscii(kind, "String")) {
    if (value.Kind != TRegistryValue::String) return;
    std::string text = value.Text;
    // Only this item's own file in the redirection folder is followed; any other "@" text is the
    // value itself, so a planted registry value cannot make the options read other files.
    if (!text.empty() && text.front() == '@') {
      const std::string own = RedirectionFileOf(GetName());
      std::error_code error;
      if (!own.empty() && SameTextAscii(text.substr(1), own) && std::filesystem::exists(ConfigPath(own), error))
        text = FirstLineOf(ConfigPath(own));
    }
    SetValueQuietly(Variant(text));
  }
}

void TRegistryOptionsItem::WriteToRegistry() {
  const std::string kind = GetParamStr("ParamType");
  const Variant current = GetParam("ParamValue", Variant());
  // Only a value that was never set is left out; an emptied text is written.
  if (kind.empty() || current.IsEmpty()) return;
  // The machine's text shown in place of the user's own stays the machine's.
  if (FFromFallback && current.ToStringDef() == FFallbackText) return;
  const auto& services = ModelServices();
  if (!services.RegistryWrite) return;
  const bool machine = RootIsMachine();
  const std::string key = GetRegKey();
  const std::string name = GetName();
  try {
    TRegistryValue value;
    if (SameTextAscii(kind, "Bool")) {
      value.Kind = TRegistryValue::DWord;
      value.Number = current.ToBooleanDef(false) ? 1 : 0;
    } else if (SameTextAscii(kind, "Integer")) {
      value.Kind = TRegistryValue::DWord;
      value.Number = static_cast<uint32_t>(current.ToIntegerDef(0));
    } else if (SameTextAscii(kind, "Float") || SameTextAscii(kind, "DateTime") || SameTextAscii(kind, "Time")) {
      const double number = current.AsDouble();
      value = BinaryValue(&number);
    } else if (SameTextAscii(kind, "Currency")) {
      const int64_t scaled = std::llround(current.AsDouble() * 10000.0);
      value = BinaryValue(&scaled);
    } else if (SameTextAscii(kind, "String")) {
      const std::string text = current.ToStringDef();
      const std::string relative = RedirectionFileOf(name);
      value.Kind = TRegistryValue::String;
      if (text.size() <= kMaxRegistryText) {
        TRegistryValue old;
        const bool hadOld = services.RegistryRead && services.RegistryRead(machine, key, name, old) &&
                            old.Kind == TRegistryValue::String;
        value.Text = text;
        if (!services.RegistryWrite(machine, key, name, value)) return;
        std::error_code error;
        if (hadOld && !old.Text.empty() && old.Text.front() == '@' && !relative.empty())
          std::filesystem::remove(ConfigPath(relative), error);
        return;
      }
      // A name that could leave the redirection folder gets no file.
      if (relative.empty()) {
        ModelLog("RegistryOptions", "no redirection file for the item name " + name);
        return;
      }
      std::error_code error;
      std::filesystem::create_directory(ConfigPath(kRedirectionFolder), error);
      {
        std::ofstream out(ConfigPath(relative), std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << text << "\r\n";
        if (!out) return;
      }
      value.Text = "@" + relative;
    } else {
      return;
    }
    services.RegistryWrite(machine, key, name, value);
  } catch (const std::exception&) {
    // A value that does not convert leaves the registry as it was.
  }
}

void TRegistryOptionsItem::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  if (name == "ParamValue" && IsInitialized()) {
    // The center applies option values, so a change goes to the registry at once.
    if (TBOMObject::IsCenterBuild() || GetParamBool("force_update", false)) WriteToRegistry();
    if (GetParamBool("force_reload", false)) SetRegistryGroupForceReload(true);
  }
  TModelBaseObject::ParamChanged(name, oldValue, newValue);
}

void TRegistryOptionsItem::Init(const IBOMObjectOwnerPtr& owner) {
  TModelBaseObject::Init(owner);
  if (IsInitialized()) ReadFromRegistry();
}

void TRegistryOptionsItem::AfterInit() {
  TModelBaseObject::AfterInit();
  FActive = GetParamBool("NotifyAboutChanges", true);
}

void TRegistryOptionsItem::SaveParams(const IHierStoragePtr&) {}

bool TRegistryOptionsItem::SaveParamsRelative(const IHierStoragePtr&, IBOMObject*) {
  return false;
}

void TRegistryOptionsItem::SaveCustom(const IHierStoragePtr& node) {
  TModelBaseObject::SaveCustom(node);
  if (!IsChanged()) return;
  WriteToRegistry();
  if (GetParamBool("force_reload", false)) SetRegistryGroupForceReload(false);
}

// ---- plugin groups ----

TPluginsOptions::TPluginsOptions() {
  FTypeName = "PLUGINSOPTIONS";
}

TPluginOptions::TPluginOptions() {
  FTypeName = "PLUGINOPTIONS";
  FContentType = "PLUGINOPTIONS";
}

std::string TPluginOptions::GetRegKey() {
  if (ParamExists("RegKey")) return GetParamStr("RegKey");
  auto owner = Supports<IBOMObject>(GetOwner());
  return std::string(kPluginsRegKey) + (owner ? owner->GetName() : std::string());
}

void TPluginOptions::Notify(int code, int value, const std::string& text) {
  if (code == 15) FStale = true;
  TRegistryOptionsItem::Notify(code, value, text);
}

void TPluginOptions::RefreshIfStale(std::string_view name) const {
  if (name != "ParamValue" || FRefreshing || !TBOMObject::IsCenterBuild() || !IsInitialized()) return;
  if (!FStale && !TRegistryOptionsItem::GetParam("force_update", Variant(false)).ToBooleanDef(false)) return;
  FRefreshing = true;
  FStale = false;
  const_cast<TPluginOptions*>(this)->ReadFromRegistry();
  FRefreshing = false;
}

bool TPluginOptions::FindParam(std::string_view name, Variant& value) const {
  RefreshIfStale(name);
  return TRegistryOptionsItem::FindParam(name, value);
}

Variant TPluginOptions::GetParam(std::string_view name, const Variant& def) const {
  RefreshIfStale(name);
  return TRegistryOptionsItem::GetParam(name, def);
}

void TPluginOptions::SaveCustom(const IHierStoragePtr& node) {
  TRegistryOptionsItem::SaveCustom(node);
  if (node) node->DeleteParam("type");
}

// ---- TSPIOptions ----

TSPIOptions::TSPIOptions() {
  FTypeName = "SPIOPTIONS";
  AddParam("SPIReadAction", Variant(std::string("0")), 0);
  AddParam("SPIWriteAction", Variant(std::string("0")), 0);
}

namespace {

std::vector<int32_t> ParseActions(const std::string& text) {
  std::vector<int32_t> actions;
  TOneArrayOfString pieces;
  SplitOutsideBraces(text, pieces, ',', false);
  for (const auto& piece : pieces) {
    int32_t action = 0;
    try {
      size_t used = 0;
      const std::string text(TrimText(piece));
      action = std::stoi(text, &used);
      if (used != text.size()) action = 0;
    } catch (const std::exception&) {
      action = 0;
    }
    actions.push_back(action);
  }
  return actions;
}

}  // namespace

void TSPIOptions::Init(const IBOMObjectOwnerPtr& owner) {
  FReadActions = ParseActions(GetParamStr("SPIReadAction", "0"));
  FWriteActions = ParseActions(GetParamStr("SPIWriteAction", "0"));
  // Without an action in both lists the item never initializes and never reads.
  auto none = [](const std::vector<int32_t>& list) {
    for (int32_t action : list)
      if (action != 0) return false;
    return true;
  };
  if (none(FReadActions) || none(FWriteActions)) return;
  TRegistryOptionsItem::Init(owner);
}

void TSPIOptions::ReadFromRegistry() {
  const auto& read = ModelServices().SystemParameterRead;
  int32_t combined = -1;
  for (int32_t action : FReadActions) {
    if (action == 0) continue;
    int32_t result = 0;
    // A failed read is not "on": the item keeps the value it has.
    if (!read || !read(static_cast<uint32_t>(action), result)) return;
    combined &= result;
    if (combined == 0) break;
  }
  SetValueQuietly(Variant(combined));
}

void TSPIOptions::WriteToRegistry() {
  const auto& write = ModelServices().SystemParameterWrite;
  if (!write) return;
  const int32_t value = GetParam("ParamValue", Variant(0)).ToIntegerDef(0);
  for (int32_t action : FWriteActions) {
    if (action == 0) continue;
    FWriting = true;
    write(static_cast<uint32_t>(action), value);
    FWriting = false;
  }
}

void TSPIOptions::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TRegistryOptionsItem::HandleCommand(command, target);
  if (!command || command->GetResult() == UI_RESULT_HANDLED) return;
  if (command->GetName() != "SystemSettingsChanged" || !IsInitialized() || FWriting) return;
  const int32_t action = command->GetParamInt("SPIWriteAction", 0);
  if (action == 0) return;
  for (int32_t own : FWriteActions)
    if (own == action) {
      ReadFromRegistry();
      return;
    }
}

void RegisterRegistryOptionsClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TRegistryOptionsItem>("REGISTRYOPTIONSITEM");
    RegisterObjectClass<TSPIOptions>("SPIOPTIONS");
  });
}
