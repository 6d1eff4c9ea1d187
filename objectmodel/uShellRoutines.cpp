#include "objectmodel/uShellRoutines.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "support/ResourceReader.h"
#include "support/Routines.h"

#ifdef _WIN32
#include <objidl.h>
#include <shlobj.h>
#include <windows.h>

#include <aclapi.h>

#include "support/AnsiCodePage.h"
#include "support/FileLock.h"
#include "support/Handles.h"
#include "support/ProcAddress.h"
#include "support/SharedSecurity.h"
#include "support/Version.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#endif

namespace {
constexpr char kMakerFolder[] = "Velmora Tools";
constexpr char kProductFolder[] = "Zelquar";

std::string WithBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += with.size())
    text.replace(pos, what.size(), with);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// File lock

namespace {
constexpr char kFileLockedText[] = " is locked by another program";
}  // namespace

bool IsFileLockedError(const std::string& message) {
  return message.find(kFileLockedText) != std::string::npos;
}

#ifdef _WIN32
// Each hold of this object is one hold of the process's lock of the file.
struct TFileAccessMutex::TImpl {};
#else
// The native build (tools and tests) has one process to serve: a recursive timed mutex per
// lock file stands for the lock file.
struct TFileAccessMutex::TImpl {
  struct TShared {
    std::recursive_timed_mutex Mutex;
  };
  std::shared_ptr<TShared> Lock;

  static std::shared_ptr<TShared> Get(const std::string& name) {
    static std::mutex guard;
    static std::map<std::string, std::weak_ptr<TShared>> locks;
    std::lock_guard lock(guard);
    auto& slot = locks[name];
    auto shared = slot.lock();
    if (!shared) slot = shared = std::make_shared<TShared>();
    return shared;
  }
};
#endif

TFileAccessMutex::TFileAccessMutex(const std::string& filePath, uint32_t timeoutMs)
    : FImpl(std::make_unique<TImpl>()), FPath(filePath) {
#ifndef _WIN32
  FImpl->Lock = TImpl::Get(filePath + ".lock");
#endif
  if (!Lock(timeoutMs))
    throw EFileLockTimeout("The file " + FileNameOfPath(filePath) + kFileLockedText + " (" + filePath +
                           ".lock is held)");
}

TFileAccessMutex::~TFileAccessMutex() {
  while (FOwned > 0) Unlock();
}

bool TFileAccessMutex::Lock(uint32_t timeoutMs) {
#ifdef _WIN32
  switch (AcquireFileLock(FPath, timeoutMs)) {
    case TFileLockState::Held:
      break;
    case TFileLockState::Unlockable:
      return true;  // no lock to be had: the file is used without it
    case TFileLockState::Busy:
      return false;
  }
#else
  if (!FImpl->Lock->Mutex.try_lock_for(std::chrono::milliseconds(timeoutMs))) return false;
#endif
  ++FOwned;
  return true;
}

void TFileAccessMutex::Unlock() {
  if (FOwned <= 0) return;
  --FOwned;
#ifdef _WIN32
  ReleaseFileLock(FPath);
#else
  FImpl->Lock->Mutex.unlock();
#endif
}

// ---------------------------------------------------------------------------------------
// Folders

#ifdef _WIN32
namespace {
struct TLocalFree {
  void operator()(void* p) const noexcept { ::LocalFree(p); }
};

bool IsTrustedOwner(PSID owner) {
  if (!owner || !::IsValidSid(owner)) return false;
  for (const WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(sid);
    if (::CreateWellKnownSid(type, nullptr, sid, &size) && ::EqualSid(owner, sid)) return true;
  }
  TUniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return false;
  return ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
}

DWORD ReadAttributesByName(const std::string& path) {
  return ::GetFileAttributesW(AnsiTextToWide(path).c_str());
}

DWORD ReadAttributesByHandle(void* folder, const std::string&) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(folder, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

TFolderAttributeReaders gFolderReaders{&ReadAttributesByName, &ReadAttributesByHandle};

// A plain folder: not a file, and no junction or link, which could lead anywhere.
bool IsPlainFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A folder that was there before: used only when it is a plain folder owned by this user, the
// administrators or the system. Another user could have made it to have ours write or run what
// they placed in it. It is read again through a handle of the folder itself, as the name may
// have been swapped for a link in between.
bool IsUsableExistingFolder(const std::string& path) {
  if (!IsPlainFolder(gFolderReaders.ByName(path))) return false;
  TUniqueFile folder(::CreateFileW(AnsiTextToWide(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
  if (!folder || !IsPlainFolder(gFolderReaders.ByHandle(folder.get(), path))) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &sd) != ERROR_SUCCESS)
    return false;
  const std::unique_ptr<void, TLocalFree> sdOwner(sd);
  return IsTrustedOwner(owner);
}

// The product's shared folders must be usable by every user: users may modify, SYSTEM and
// administrators have full control (never Everyone with full control). Only a folder made here
// and now gets that list: changing the list of one found in place would follow wherever it
// leads. The support unit keeps the once-per-path list and is safe from several threads.
bool CreateFolder(const std::string& path, bool openToAll) {
  if (::CreateDirectoryW(AnsiTextToWide(path).c_str(), nullptr)) {
    if (openToAll) GrantEveryoneAccess(path);
    return true;
  }
  return ::GetLastError() == ERROR_ALREADY_EXISTS && IsUsableExistingFolder(path);
}
}  // namespace

TFolderAttributeReaders ReplaceFolderAttributeReadersForTesting(const TFolderAttributeReaders& readers) {
  return std::exchange(gFolderReaders, readers);
}

std::string GetProductDataFolderIn(const std::string& base, bool openToAll) {
  if (base.empty()) return {};
  const std::string maker = WithBackslash(base) + kMakerFolder;
  if (!CreateFolder(maker, openToAll)) return {};
  const std::string product = maker + "\\" + kProductFolder;
  if (!CreateFolder(product, openToAll)) return {};
  return product + "\\";
}

std::string GetProductDataFolder(int csidl, bool openToAll) {
  // A profile named outside the code page (a user named in Cyrillic) must give its real folder.
  wchar_t folder[MAX_PATH + 1] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
  return GetProductDataFolderIn(WideToAnsiText(folder), openToAll);
}

std::string GetUserDataFolder() {
  return GetProductDataFolder(kCsidlAppData, false);
}

std::string GetCommonDataFolder() {
  static std::mutex guard;
  static std::string cached;
  std::lock_guard lock(guard);
  if (cached.empty()) cached = GetProductDataFolder(kCsidlCommonAppData, true);
  return cached;
}

std::string GetTempDirectory() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH, buffer);
  if (n == 0 || n >= MAX_PATH) return {};
  return WithBackslash(WideToAnsiText(std::wstring_view(buffer, n)));
}

bool IsExistingDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TPrivateTempFolder::TPrivateTempFolder(const std::string& prefix) {
  const std::string temp = GetTempDirectory();
  if (temp.empty()) return;
  // The system hands out a unique file name; the folder takes it over. Another program may take
  // the name in between, so a few names are tried.
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t name[MAX_PATH + 1] = {};
    if (!::GetTempFileNameW(AnsiTextToWide(temp).c_str(), AnsiTextToWide(prefix).c_str(), 0, name)) return;
    ::DeleteFileW(name);
    if (::CreateDirectoryW(name, nullptr)) {
      FPath = WithBackslash(WideToAnsiText(name));
      return;
    }
  }
}

TPrivateTempFolder::~TPrivateTempFolder() {
  if (FPath.empty()) return;
  WIN32_FIND_DATAW data{};
  {
    const TUniqueFind find(::FindFirstFileW(AnsiTextToWide(FPath + "*").c_str(), &data));
    if (find) {
      do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          ::DeleteFileW((AnsiTextToWide(FPath) + data.cFileName).c_str());
      } while (::FindNextFileW(find.get(), &data));
    }
  }
  ::RemoveDirectoryW(AnsiTextToWide(FPath).c_str());
}

std::string ExpandEnvVars(const std::string& text) {
  // A variable may name a folder outside the code page (the profile of a user named in Cyrillic).
  const std::wstring wide = AnsiTextToWide(text);
  const DWORD needed = ::ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0);
  if (needed == 0) return text;
  std::wstring result(needed, L'\0');
  const DWORD n = ::ExpandEnvironmentStringsW(wide.c_str(), result.data(), needed);
  if (n == 0 || n > needed) return text;
  result.resize(n - 1);
  return WideToAnsiText(result);
}

// ---------------------------------------------------------------------------------------
// Command line

std::wstring WideParamStr(int index) {
  if (index < 0) return {};
  if (index == 0) {
    std::wstring path(262, L'\0');
    for (;;) {
      const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) return {};
      if (n < path.size()) {
        path.resize(n);
        return path;
      }
      path.resize(path.size() * 2);
    }
  }
  const wchar_t* p = ::GetCommandLineW();
  std::wstring parameter;
  for (int i = 0; i <= index; ++i) {
    parameter.clear();
    for (;;) {
      if (*p >= 1 && *p <= 32)
        ++p;
      else if (p[0] == L'"' && p[1] == L'"')
        p += 2;
      else
        break;
    }
    while (*p > 32) {
      if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') parameter += *p++;
        if (*p) ++p;
      } else {
        parameter += *p++;
      }
    }
    if (parameter.empty()) return {};
  }
  return parameter;
}

// ---------------------------------------------------------------------------------------
// Item identifier lists

void TPidlFree::operator()(_ITEMIDLIST* pidl) const noexcept {
  ::CoTaskMemFree(pidl);
}

namespace {
using TSaveToStream = HRESULT(WINAPI*)(IStream*, LPCITEMIDLIST);
using TLoadFromStream = HRESULT(WINAPI*)(IStream*, LPITEMIDLIST*);

struct TReleaser {
  void operator()(IUnknown* p) const noexcept { p->Release(); }
};

HMODULE Shell32() {
  HMODULE module = ::GetModuleHandleA("shell32.dll");
  return module ? module : ::LoadLibraryA("shell32.dll");
}
}  // namespace

std::string PidlToString(const _ITEMIDLIST* pidl) {
  if (!pidl) return {};
  static const auto save = GetProcAddressAs<TSaveToStream>(Shell32(), MAKEINTRESOURCEA(27));
  if (!save) return {};
  IStream* raw = nullptr;
  if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, &raw)) || !raw) return {};
  std::unique_ptr<IStream, TReleaser> stream(raw);
  if (FAILED(save(stream.get(), pidl))) return {};
  LARGE_INTEGER zero{};
  ULARGE_INTEGER size{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &size)) || size.QuadPart > 0x7FFFFFFF) return {};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return {};
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  ULONG read = 0;
  if (!bytes.empty() &&
      (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) || read != bytes.size()))
    return {};
  return StrToHex(bytes);
}

TUniquePidl StringToPidl(const std::string& text) {
  static const auto load = GetProcAddressAs<TLoadFromStream>(
      Shell32(), MAKEINTRESOURCEA(IsWindowsVersionAtLeast(6, 1) ? 846 : 26));
  if (!load) return nullptr;
  const std::string bytes = HexToStr(text);
  IStream* raw = nullptr;
  if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, &raw)) || !raw) return nullptr;
  std::unique_ptr<IStream, TReleaser> stream(raw);
  ULONG written = 0;
  if (!bytes.empty() && FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)))
    return nullptr;
  LARGE_INTEGER zero{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return nullptr;
  LPITEMIDLIST pidl = nullptr;
  if (FAILED(load(stream.get(), &pidl))) {
    if (pidl) ::CoTaskMemFree(pidl);
    return nullptr;
  }
  return TUniquePidl(pidl);
}

#else  // native build: the lock and the text routines; folders as far as they make sense

std::string GetTempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  std::replace(path.begin(), path.end(), '/', '\\');
  return WithBackslash(path);
}

bool IsExistingDirectory(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

#endif

// ---------------------------------------------------------------------------------------
// Paths and texts

std::wstring WideExtractFilePath(const std::wstring& path) {
  const size_t at = path.find_last_of(L"\\:");
  return at == std::wstring::npos ? std::wstring() : path.substr(0, at + 1);
}

std::wstring WideIncludeTrailingBackslash(const std::wstring& path) {
  return (!path.empty() && path.back() == L'\\') ? path : path + L'\\';
}

std::string JoinNameValuePairs(const std::vector<std::pair<std::string, std::string>>& pairs,
                               const std::string& separator, const std::string& equals) {
  std::string text;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) text += separator;
    text += pairs[i].first + equals + pairs[i].second;
  }
  return text;
}

int CountCharsInSet(const std::bitset<256>& set, const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(),
                                        [&](char c) { return set.test(static_cast<unsigned char>(c)); }));
}

std::string URLEscape(const std::string& text) {
  std::string result = text;
  ReplaceAll(result, " ", "%20");
  ReplaceAll(result, "\r", "%0D");
  ReplaceAll(result, "\n", "%0A");
  ReplaceAll(result, "&", "%26");
  return result;
}

std::string EscapeCommandText(const std::string& text) {
  std::string result = text;
  ReplaceAll(result, "\\", "\\\\");
  ReplaceAll(result, "{", "\\{");
  ReplaceAll(result, "}", "\\}");
  return result;
}

std::string ExpandProgramPathMacro(const std::string& text) {
  if (text == "%program_path%") return GetProgramFolder();
  if (text == "%program_lng_path%") return GetProgramFolder() + "Languages\\";
  if (text == "%program_skin_path%") return GetProgramFolder() + "Skins\\";
  return text;
}
