#include "center/services/UtfRegistry.h"

#include "center/services/uBackupNames.h"
#include "support/Handles.h"

std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return {};
  const int count = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
  return wide;
}

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int count =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(count > 0 ? count : 0), '\0');
  if (count > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), count, nullptr,
                          nullptr);
  return bytes;
}

namespace {

std::string Format(const char* pattern, const std::string& name) {
  std::string text(pattern);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// Every subkey of an open key, deepest first, then the key itself.
bool DeleteTree(HKEY parent, const std::wstring& name) {
  HKEY raw = nullptr;
  if (::RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &raw) == ERROR_SUCCESS) {
    TUniqueRegKey key(raw);
    DWORD count = 0, longest = 0;
    if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      std::wstring buffer(longest + 2, L'\0');
      for (DWORD i = count; i-- > 0;) {
        DWORD length = static_cast<DWORD>(buffer.size());
        if (::RegEnumKeyExW(key.get(), i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
          DeleteTree(key.get(), std::wstring(buffer.data(), length));
      }
    }
  }
  return ::RegDeleteKeyW(parent, name.c_str()) == ERROR_SUCCESS;
}

void CopyTree(HKEY source, HKEY target) {
  DWORD subkeys = 0, longestSubkey = 0, values = 0, longestValue = 0, longestData = 0;
  if (::RegQueryInfoKeyW(source, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                         &longestValue, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
    throw ERegistryException("Failed to get key information");
  std::wstring name(longestValue + 2, L'\0');
  std::string data(longestData + 2, '\0');
  for (DWORD i = 0; i < values; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataLength = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (::RegEnumValueW(source, i, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                        &dataLength) != ERROR_SUCCESS)
      throw ERegistryException("Failed to get data for '" + WideToUtf8(std::wstring(name.data(), nameLength)) + "'");
    const std::wstring valueName(name.data(), nameLength);
    if (::RegSetValueExW(target, valueName.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                         dataLength) != ERROR_SUCCESS)
      throw ERegistryException("Failed to set data for '" + WideToUtf8(valueName) + "'");
  }
  std::wstring keyName(longestSubkey + 2, L'\0');
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD length = static_cast<DWORD>(keyName.size());
    if (::RegEnumKeyExW(source, i, keyName.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      continue;
    const std::wstring child(keyName.data(), length);
    HKEY rawSource = nullptr, rawTarget = nullptr;
    if (::RegOpenKeyExW(source, child.c_str(), 0, KEY_READ, &rawSource) != ERROR_SUCCESS)
      throw ERegistryException("Failed to open key " + WideToUtf8(child));
    TUniqueRegKey childSource(rawSource);
    if (::RegCreateKeyExW(target, child.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                          &rawTarget, nullptr) != ERROR_SUCCESS)
      throw ERegistryException(Format("Failed to create key %s", WideToUtf8(child)));
    TUniqueRegKey childTarget(rawTarget);
    CopyTree(childSource.get(), childTarget.get());
  }
}

}  // namespace

TUTFRegistry::TUTFRegistry() = default;

TUTFRegistry::~TUTFRegistry() {
  CloseKey();
  if (FCloseRootKey) ::RegCloseKey(FRootKey);
}

void TUTFRegistry::CloseKey() {
  if (FCurrentKey) {
    if (LazyWrite)
      ::RegCloseKey(FCurrentKey);
    else
      ::RegFlushKey(FCurrentKey);
    FCurrentKey = nullptr;
  }
  FCurrentPath.clear();
}

void TUTFRegistry::SetRootKey(HKEY key) {
  if (key == FRootKey) return;
  if (FCloseRootKey) {
    ::RegCloseKey(FRootKey);
    FCloseRootKey = false;
  }
  FRootKey = key;
  CloseKey();
}

HKEY TUTFRegistry::GetBaseKey(bool relative) const {
  return relative && FCurrentKey ? FCurrentKey : FRootKey;
}

HKEY TUTFRegistry::BaseKeyFor(const std::string& path, std::wstring& relative, bool& fromRoot) const {
  fromRoot = !path.empty() && path.front() == '\\';
  relative = Utf8ToWide(TidyRegistryPath(path));
  return GetBaseKey(!fromRoot);
}

void TUTFRegistry::ChangeKey(HKEY key, const std::string& path, bool fromRoot) {
  const bool relative = !fromRoot && FCurrentKey;
  const std::string tidy = TidyRegistryPath(path);
  std::string newPath = relative && !FCurrentPath.empty() ? FCurrentPath + (tidy.empty() ? "" : "\\" + tidy) : tidy;
  CloseKey();
  FCurrentKey = key;
  FCurrentPath = std::move(newPath);
}

bool TUTFRegistry::OpenKey(const std::string& path, bool canCreate) {
  std::wstring relative;
  bool fromRoot = false;
  const HKEY base = BaseKeyFor(path, relative, fromRoot);
  HKEY key = nullptr;
  LONG result;
  if (canCreate && !relative.empty())
    result = ::RegCreateKeyExW(base, relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, FAccess, nullptr, &key,
                               nullptr);
  else
    result = ::RegOpenKeyExW(base, relative.c_str(), 0, FAccess, &key);
  if (result != ERROR_SUCCESS) return false;
  ChangeKey(key, path, fromRoot);
  return true;
}

bool TUTFRegistry::OpenKeyReadOnly(const std::string& path) {
  std::wstring relative;
  bool fromRoot = false;
  const HKEY base = BaseKeyFor(path, relative, fromRoot);
  HKEY key = nullptr;
  if (::RegOpenKeyExW(base, relative.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  FAccess = KEY_READ;
  ChangeKey(key, path, fromRoot);
  return true;
}

bool TUTFRegistry::CreateKey(const std::string& path) {
  std::wstring relative;
  bool fromRoot = false;
  const HKEY base = BaseKeyFor(path, relative, fromRoot);
  HKEY key = nullptr;
  if (::RegCreateKeyExW(base, relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to create key %s", path));
  ::RegCloseKey(key);
  return true;
}

bool TUTFRegistry::DeleteKey(const std::string& path) {
  std::wstring relative;
  bool fromRoot = false;
  const HKEY base = BaseKeyFor(path, relative, fromRoot);
  if (relative.empty()) return false;
  return DeleteTree(base, relative);
}

bool TUTFRegistry::KeyExists(const std::string& path) {
  std::wstring relative;
  bool fromRoot = false;
  const HKEY base = BaseKeyFor(path, relative, fromRoot);
  HKEY key = nullptr;
  if (::RegOpenKeyExW(base, relative.c_str(), 0, FAccess, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

bool TUTFRegistry::GetKeyInfo(TRegKeyInfo& info) {
  info = TRegKeyInfo{};
  if (!FCurrentKey) return false;
  return ::RegQueryInfoKeyW(FCurrentKey, nullptr, nullptr, nullptr, &info.NumSubKeys, &info.MaxSubKeyLen, nullptr,
                            &info.NumValues, &info.MaxValueLen, &info.MaxDataLen, nullptr,
                            &info.FileTime) == ERROR_SUCCESS;
}

std::vector<std::string> TUTFRegistry::GetKeyNames() {
  std::vector<std::string> names;
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return names;
  std::wstring buffer(info.MaxSubKeyLen + 2, L'\0');
  for (DWORD i = 0; i < info.NumSubKeys; ++i) {
    DWORD length = static_cast<DWORD>(buffer.size());
    if (::RegEnumKeyExW(FCurrentKey, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      names.push_back(WideToUtf8(std::wstring(buffer.data(), length)));
  }
  return names;
}

std::vector<std::string> TUTFRegistry::GetValueNames() {
  std::vector<std::string> names;
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return names;
  std::wstring buffer(info.MaxValueLen + 2, L'\0');
  for (DWORD i = 0; i < info.NumValues; ++i) {
    DWORD length = static_cast<DWORD>(buffer.size());
    if (::RegEnumValueW(FCurrentKey, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      names.push_back(WideToUtf8(std::wstring(buffer.data(), length)));
  }
  return names;
}

bool TUTFRegistry::ValueExists(const std::string& name) {
  return FCurrentKey && ::RegQueryValueExW(FCurrentKey, Utf8ToWide(name).c_str(), nullptr, nullptr, nullptr,
                                           nullptr) == ERROR_SUCCESS;
}

DWORD TUTFRegistry::GetRawType(const std::string& name) {
  DWORD type = REG_NONE;
  if (!FCurrentKey ||
      ::RegQueryValueExW(FCurrentKey, Utf8ToWide(name).c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
    return REG_NONE;
  return type;
}

TRegDataType TUTFRegistry::GetDataType(const std::string& name) {
  switch (GetRawType(name)) {
    case REG_SZ:
      return TRegDataType::String;
    case REG_EXPAND_SZ:
      return TRegDataType::ExpandString;
    case REG_DWORD:
      return TRegDataType::Integer;
    case REG_BINARY:
      return TRegDataType::Binary;
    default:
      return TRegDataType::Unknown;
  }
}

int TUTFRegistry::GetDataSize(const std::string& name) {
  DWORD size = 0;
  if (!FCurrentKey ||
      ::RegQueryValueExW(FCurrentKey, Utf8ToWide(name).c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return -1;
  return static_cast<int>(size);
}

bool TUTFRegistry::ReadRawValue(const std::string& name, DWORD& type, std::string& bytes) {
  bytes.clear();
  if (!FCurrentKey) return false;
  const std::wstring wide = Utf8ToWide(name);
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    if (::RegQueryValueExW(FCurrentKey, wide.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    bytes.assign(size, '\0');
    const LONG result = ::RegQueryValueExW(FCurrentKey, wide.c_str(), nullptr, &type,
                                           reinterpret_cast<BYTE*>(bytes.data()), &size);
    if (result == ERROR_SUCCESS) {
      bytes.resize(size);
      return true;
    }
    if (result != ERROR_MORE_DATA) return false;  // the value grew meanwhile: ask again
  }
  return false;
}

void TUTFRegistry::WriteRawValue(const std::string& name, DWORD type, const std::string& bytes) {
  if (!FCurrentKey || ::RegSetValueExW(FCurrentKey, Utf8ToWide(name).c_str(), 0, type,
                                       reinterpret_cast<const BYTE*>(bytes.data()),
                                       static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to set data for '%s'", name));
}

std::string TUTFRegistry::ReadString(const std::string& name) {
  DWORD type = 0;
  std::string bytes;
  if (!ReadRawValue(name, type, bytes) || bytes.empty()) return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException(Format("Invalid data type for '%s'", name));
  std::wstring text(bytes.size() / 2, L'\0');
  memcpy(text.data(), bytes.data(), text.size() * 2);
  const size_t zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  return WideToUtf8(text);
}

void TUTFRegistry::WriteString(const std::string& name, const std::string& text) {
  const std::wstring wide = Utf8ToWide(text);
  WriteRawValue(name, REG_SZ, std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2));
}

void TUTFRegistry::WriteExpandString(const std::string& name, const std::string& text) {
  const std::wstring wide = Utf8ToWide(text);
  WriteRawValue(name, REG_EXPAND_SZ, std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2));
}

int TUTFRegistry::ReadInteger(const std::string& name) {
  DWORD type = 0;
  std::string bytes;
  if (!ReadRawValue(name, type, bytes)) throw ERegistryException(Format("Failed to get data for '%s'", name));
  if (type != REG_DWORD || bytes.size() != 4) throw ERegistryException(Format("Invalid data type for '%s'", name));
  int value = 0;
  memcpy(&value, bytes.data(), 4);
  return value;
}

void TUTFRegistry::WriteInteger(const std::string& name, int value) {
  WriteRawValue(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
}

int TUTFRegistry::ReadBinaryData(const std::string& name, void* buffer, int size) {
  DWORD type = 0;
  std::string bytes;
  if (!ReadRawValue(name, type, bytes)) throw ERegistryException(Format("Failed to get data for '%s'", name));
  const TRegDataType kind = GetDataType(name);
  if ((kind != TRegDataType::Binary && kind != TRegDataType::Unknown) || size < 0 ||
      bytes.size() > static_cast<size_t>(size))
    throw ERegistryException(Format("Invalid data type for '%s'", name));
  memcpy(buffer, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

void TUTFRegistry::WriteBinaryData(const std::string& name, const void* buffer, int size) {
  WriteRawValue(name, REG_BINARY, std::string(static_cast<const char*>(buffer), size > 0 ? size : 0));
}

void TUTFRegistry::MoveKey(const std::string& oldPath, const std::string& newPath, bool overwrite, bool deleteOld) {
  if (!KeyExists(oldPath) || (!overwrite && KeyExists(newPath))) return;
  std::wstring oldRelative, newRelative;
  bool oldFromRoot = false, newFromRoot = false;
  const HKEY oldBase = BaseKeyFor(oldPath, oldRelative, oldFromRoot);
  const HKEY newBase = BaseKeyFor(newPath, newRelative, newFromRoot);
  HKEY rawSource = nullptr, rawTarget = nullptr;
  if (::RegOpenKeyExW(oldBase, oldRelative.c_str(), 0, KEY_READ, &rawSource) != ERROR_SUCCESS) return;
  TUniqueRegKey source(rawSource);
  if (::RegCreateKeyExW(newBase, newRelative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &rawTarget, nullptr) != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to create key %s", newPath));
  TUniqueRegKey target(rawTarget);
  CopyTree(source.get(), target.get());
  source.reset();
  target.reset();
  if (deleteOld) DeleteTree(oldBase, oldRelative);
}
