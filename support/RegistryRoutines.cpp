#include "support/RegistryRoutines.h"

#include <algorithm>
#include <vector>

#include "support/Handles.h"

namespace {

TUniqueRegKey OpenForReading(HKEY root, const std::string& key) {
  TUniqueRegKey k;
  if (::RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, k.put()) != ERROR_SUCCESS) return {};
  return k;
}

TUniqueRegKey OpenForWriting(HKEY root, const std::string& key) {
  TUniqueRegKey k;
  if (::RegCreateKeyExA(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        k.put(), nullptr) != ERROR_SUCCESS)
    return {};
  return k;
}

}  // namespace

bool RegistryReadBool(HKEY root, const std::string& key, const std::string& name, bool& value) {
  const TUniqueRegKey k = OpenForReading(root, key);
  if (!k) return false;
  DWORD type = 0, number = 0, size = sizeof(number);
  if (::RegQueryValueExA(k.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(number))
    return false;
  value = number != 0;
  return true;
}

bool RegistryReadString(HKEY root, const std::string& key, const std::string& name, std::string& text) {
  const TUniqueRegKey k = OpenForReading(root, key);
  if (!k) return false;
  // The value may change between the size query and the read; try again a few times.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0, size = 0;
    if (::RegQueryValueExA(k.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    DWORD got = size;
    const LONG rc = ::RegQueryValueExA(k.get(), name.c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(buffer.data()), &got);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // Stored strings need not end in a zero; take what was read up to the first one.
    std::string result(buffer.data(), std::min<size_t>(got, buffer.size()));
    const size_t zero = result.find('\0');
    if (zero != std::string::npos) result.resize(zero);
    text = std::move(result);
    return true;
  }
  return false;
}

bool RegistryWriteBool(HKEY root, const std::string& key, const std::string& name, bool value) {
  const TUniqueRegKey k = OpenForWriting(root, key);
  if (!k) return false;
  const DWORD number = value ? 1 : 0;
  return ::RegSetValueExA(k.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof(number)) == ERROR_SUCCESS;
}

bool RegistryWriteString(HKEY root, const std::string& key, const std::string& name,
                         const std::string& text) {
  const TUniqueRegKey k = OpenForWriting(root, key);
  if (!k) return false;
  return ::RegSetValueExA(k.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool RegistryDeleteValue(HKEY root, const std::string& key, const std::string& name) {
  const TUniqueRegKey k = OpenForWriting(root, key);
  if (!k) return false;
  return ::RegDeleteValueA(k.get(), name.c_str()) == ERROR_SUCCESS;
}
