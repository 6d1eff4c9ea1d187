// Registry access with any Unicode text: key names, value names and string data go in and out as
// UTF-8 and meet the registry through its wide-character calls. Used by the configuration backup.
#pragma once

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TRegDataType { Unknown, String, ExpandString, Integer, Binary };

struct TRegKeyInfo {
  DWORD NumSubKeys = 0;
  DWORD MaxSubKeyLen = 0;
  DWORD NumValues = 0;
  DWORD MaxValueLen = 0;
  DWORD MaxDataLen = 0;
  FILETIME FileTime{};
};

class TUTFRegistry {
 public:
  TUTFRegistry();
  ~TUTFRegistry();
  TUTFRegistry(const TUTFRegistry&) = delete;
  TUTFRegistry& operator=(const TUTFRegistry&) = delete;

  HKEY CurrentKey() const { return FCurrentKey; }
  HKEY RootKey() const { return FRootKey; }
  const std::string& CurrentPath() const { return FCurrentPath; }
  REGSAM Access() const { return FAccess; }
  void SetAccess(REGSAM access) { FAccess = access; }
  bool LazyWrite = true;

  void CloseKey();
  void SetRootKey(HKEY key);
  // A path beginning with "\" is taken from the root key; any other from the open key, else the
  // root. Empty segments ("a\\b", a trailing "\") are dropped before the call.
  bool OpenKey(const std::string& path, bool canCreate);
  bool OpenKeyReadOnly(const std::string& path);
  bool CreateKey(const std::string& path);
  bool DeleteKey(const std::string& path);
  bool KeyExists(const std::string& path);

  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();
  bool GetKeyInfo(TRegKeyInfo& info);

  bool ValueExists(const std::string& name);
  TRegDataType GetDataType(const std::string& name);
  // The registry's own type number; 0 (REG_NONE) when missing.
  DWORD GetRawType(const std::string& name);
  int GetDataSize(const std::string& name);

  std::string ReadString(const std::string& name);
  void WriteString(const std::string& name, const std::string& text);
  void WriteExpandString(const std::string& name, const std::string& text);
  int ReadInteger(const std::string& name);
  void WriteInteger(const std::string& name, int value);
  int ReadBinaryData(const std::string& name, void* buffer, int size);
  void WriteBinaryData(const std::string& name, const void* buffer, int size);
  // A value's type and bytes as stored; false when missing.
  bool ReadRawValue(const std::string& name, DWORD& type, std::string& bytes);
  void WriteRawValue(const std::string& name, DWORD type, const std::string& bytes);

  // Copies a key tree to a new path (values with type and bytes unchanged, the default value
  // included), when the old key exists and the new one does not or overwrite is set; deletes the
  // old key when asked. Does nothing otherwise.
  void MoveKey(const std::string& oldPath, const std::string& newPath, bool overwrite, bool deleteOld);

 private:
  // The parent handle and the tidy relative path a path addresses.
  HKEY BaseKeyFor(const std::string& path, std::wstring& relative, bool& fromRoot) const;
  HKEY GetBaseKey(bool relative) const;
  void ChangeKey(HKEY key, const std::string& path, bool fromRoot);

  HKEY FCurrentKey = nullptr;
  HKEY FRootKey = HKEY_CURRENT_USER;
  std::string FCurrentPath;
  bool FCloseRootKey = false;
  REGSAM FAccess = KEY_ALL_ACCESS;
};

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
