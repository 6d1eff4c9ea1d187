#include "objectmodel/MultiLanguages.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "support/ResourceReader.h"
#include "support/Routines.h"
#include "support/XMLStorage.h"

#ifdef _WIN32
#include <windows.h>

#include "support/InitLog.h"
#endif

namespace {

bool GTranslationMode = false;

std::string SystemErrorMessage(int32_t code) {
  std::string text;
#ifdef _WIN32
  char* buffer = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  if (buffer) {
    text.assign(buffer, length);
    LocalFree(buffer);
  }
#else
  text = std::system_category().message(code);
#endif
  // The system's texts end in a full stop and a line break.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}

// A configuration path ("\"-separated) as a path of the file system.
std::filesystem::path FileSystemPath(std::string path) {
#ifndef _WIN32
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return std::filesystem::path(path);
}

// Reads "0x" followed by a decimal number; 0 when the rest is no number.
int32_t ErrorCodeOfName(std::string_view digits) {
  int32_t code = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  return code;
}

std::unique_ptr<TMultiLanguages> GInstance = std::make_unique<TMultiLanguages>();

}  // namespace

// ---- TLanguage, TLanguages, TMLStrings ----

std::string TLanguage::GetDisplayName() const {
  return FNativeName.empty() ? FName : FName + " - " + FNativeName;
}

TLanguage* TLanguages::Add(const std::string& id, const std::string& name, const std::string& filePath,
                           const std::string& nativeName) {
  return FItems.Add(std::make_unique<TLanguage>(id, name, nativeName, filePath), false, -1, id);
}

TLanguage* TLanguages::GetItems(const Variant& key) const {
  return FItems.GetItems(TCollectionKey(key));
}

void TMLStrings::SetString(std::string_view key, std::string text) {
  if (!ChangeValue(key, text)) Add(std::move(text), false, -1, key);
}

// ---- TMultiLanguages ----

std::string TMultiLanguages::GetLanguagesFolder() const {
  if (!FLanguagesFolder.empty()) return FLanguagesFolder;
  return GetProgramFolder() + "Languages";
}

bool TMultiLanguages::ReadStrings(IHierStorage& root) {
  FCurrentLanguage = root.GetParamValue("id", TXmlValue());
  FCurrentLanguageName = root.GetParamValue("name", TXmlValue());
  if (root.GetChildCount("strings") <= 0) return false;
  const PHierStorage strings = root.GetChild("strings", 0);
  if (!strings) return false;
  const int count = strings->GetChildCount("string");
  for (int i = 0; i < count; ++i) {
    const PHierStorage item = strings->GetChild("string", i);
    if (!item) continue;
    const std::string name = item->GetParamValue("name", TXmlValue());
    if (name.empty()) continue;
    FStrings.SetString(name, item->GetValue());
  }
  return true;
}

bool TMultiLanguages::LoadStrings(const std::string& filePath) {
  const PHierStorage root = LoadStorageFromFile(filePath);
  if (!root) return false;
  return ReadStrings(*root);
}

bool TMultiLanguages::LoadLanguage(const std::string& idOrName) {
  ClearStrings();
  bool loaded = false;
  // A damaged file must not cost the program its texts: what was read so far stays.
  const auto load = [&](const std::string& path) {
    try {
      if (LoadStrings(path)) loaded = true;
    } catch (const std::exception&) {
    }
  };
  if (!GTranslationMode) load(kDefaultLanguageFile);
  if (idOrName.empty()) return loaded;
  if (const TLanguage* language = FLanguages.GetItems(TCollectionKey(idOrName)))
    load(language->GetFilePath());
  else
    load(GetLanguagesFolder() + "\\" + idOrName + ".lng");
  return loaded;
}

void TMultiLanguages::ScanLanguages(const TLanguageFileFilter& filter) {
  std::error_code error;
  const std::string folder = GetLanguagesFolder();
  std::filesystem::directory_iterator it(FileSystemPath(folder), error);
  if (error) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::string path;
    try {
      const auto& entry = it->path();
      if (!SameTextAscii(entry.extension().string(), ".lng")) continue;
      path = folder + "\\" + entry.filename().string();
    } catch (const std::exception&) {
      continue;  // a name the code page cannot hold
    }
    if (filter && filter(path, FLanguages) == 0) continue;
    try {
      const PHierStorage root = LoadStorageFromFile(path);
      if (!root) continue;
      const std::string id = root->GetParamValue("id", TXmlValue());
      const std::string name = root->GetParamValue("name", TXmlValue());
      const std::string nativeName = root->GetParamValue("original_name", TXmlValue());
      if (!id.empty() && !name.empty()) FLanguages.Add(id, name, path, nativeName);
    } catch (const std::exception&) {
    }
  }
}

void TMultiLanguages::UpdateLanguageList(const TLanguageFileFilter& filter) {
  FLanguages.Clear();
  ScanLanguages(filter);
}

std::string TMultiLanguages::GetRawString(std::string_view key, const std::string& def) const {
  std::string text;
  if (FStrings.GetValue(key, text)) return text;
  return GTranslationMode ? std::string(key) : def;
}

std::string TMultiLanguages::GetString(std::string_view key, const std::string& def) const {
  return ExpandBounded(GetRawString(key, def), false);
}

std::string TMultiLanguages::ExpandText(std::string_view text, bool trim) const {
  return ExpandBounded(text, trim);
}

std::string TMultiLanguages::ExpandBounded(std::string_view text, bool trim) const {
  TExpansion expansion;
  std::string result = ExpandLevel(text, trim, 0, expansion);
  if (!expansion.Exceeded) return result;
  // Strings that refer to each other can multiply a short text into gigabytes.
#ifdef _WIN32
  WriteInitLogFields({"MultiLanguages", "ExpandText", "Text expansion exceeds its bounds",
                      std::string(text.substr(0, 64))});
#endif
  return std::string(text);
}

std::string TMultiLanguages::ExpandString(std::string_view key, int depth, TExpansion& expansion) const {
  // A string that refers to itself, directly or through others, would never end.
  if (depth >= kMaxExpansionDepth) return std::string();
  auto& active = expansion.Active;
  if (std::find(active.begin(), active.end(), key) != active.end()) return std::string();
  active.emplace_back(key);
  std::string result = ExpandLevel(GetRawString(key, std::string()), false, depth + 1, expansion);
  active.pop_back();
  return result;
}

std::string TMultiLanguages::ExpandLevel(std::string_view text, bool trim, int depth,
                                         TExpansion& expansion) const {
  std::string result;
  result.reserve(std::min(text.size(), kMaxExpandedLength));
  size_t position = 0;
  while (position < text.size()) {
    if (expansion.Exceeded || result.size() > kMaxExpandedLength) {
      expansion.Exceeded = true;
      return std::string();
    }
    const size_t open = text.find('%', position);
    if (open == std::string_view::npos) {
      result.append(text.substr(position));
      break;
    }
    result.append(text.substr(position, open - position));
    const size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) {
      result.append(text.substr(open));
      break;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    position = close + 1;
    if (name.empty()) {
      result.push_back('%');
      continue;
    }
    if (++expansion.Expansions > kMaxExpansions) {
      expansion.Exceeded = true;
      return std::string();
    }
    if (name.substr(0, 2) == "0x") {
      if (const int32_t code = ErrorCodeOfName(name.substr(2)); code != 0)
        result.append(SystemErrorMessage(code));
      continue;
    }
    std::string value;
    if (FindVariable(name, value)) {
      result.append(value);
      continue;
    }
    value = ExpandString(name, depth, expansion);
    result.append(trim ? std::string(TrimText(value)) : value);
  }
  if (result.size() > kMaxExpandedLength) expansion.Exceeded = true;
  return expansion.Exceeded ? std::string() : result;
}

void TMultiLanguages::SetVariable(const std::string& name, const std::string& value) {
  for (size_t i = 0; i < FVariableNames.size(); ++i) {
    if (SameTextAscii(FVariableNames[i], name)) {
      FVariableValues[i] = value;
      return;
    }
  }
  FVariableNames.push_back(name);
  FVariableValues.push_back(value);
}

bool TMultiLanguages::FindVariable(std::string_view name, std::string& value) const {
  for (size_t i = 0; i < FVariableNames.size(); ++i) {
    if (FVariableNames[i] == name) {
      value = FVariableValues[i];
      return true;
    }
  }
  return false;
}

// ---- routines over the process-wide instance ----

void SetTranslationMode(bool enabled) {
  GTranslationMode = enabled;
}
bool IsTranslationMode() {
  return GTranslationMode;
}

TMultiLanguages* GetMultiLanguages() {
  return GInstance.get();
}

std::string GetCurrentLanguage() {
  return GInstance ? GInstance->GetCurrentLanguage() : std::string();
}

std::string ExpandLanguageText(std::string_view text, bool trim) {
  return GInstance ? GInstance->ExpandText(text, trim) : std::string(text);
}

bool LanguageStringExists(std::string_view key) {
  return GInstance && GInstance->StringExists(key);
}

std::string GetLanguageString(std::string_view key, const std::string& def) {
  return GInstance ? GInstance->GetString(key, def) : def;
}

bool LoadLanguage(const std::string& idOrName) {
  return GInstance && GInstance->LoadLanguage(idOrName);
}

TLanguages& GetLanguages() {
  static TLanguages empty;
  return GInstance ? GInstance->GetLanguages() : empty;
}

void UpdateLanguageList(const TLanguageFileFilter& filter) {
  if (GInstance) GInstance->UpdateLanguageList(filter);
}

void SetLanguageVariable(const std::string& name, const std::string& value) {
  if (GInstance) GInstance->SetVariable(name, value);
}
