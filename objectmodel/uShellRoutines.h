// Shell routines of the desktop programs: the product folders, the cross-process lock of one
// configuration or log file, command-line and path helpers, item identifier lists as text,
// and a few text routines of the configuration program.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// How long a file lock is waited for by default. A process that hangs while it holds a lock
// must not stop every other program that reads or writes the same file for good.
inline constexpr uint32_t kFileLockTimeoutMs = 10000;

// The file's lock is held by another program (or hangs in ours) past the time-out.
class EFileLockTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Whether an error's text is that of EFileLockTimeout (a read failure is handed on as text).
bool IsFileLockedError(const std::string& message);

// The lock of one file across all processes of the session: the lock file beside it
// (support/FileLock.h), so that a file is locked through its own folder and not through a name
// any program can take first. Recursive for the thread that holds it. When no lock file can be
// made there the file is used without the lock.
class TFileAccessMutex {
 public:
  // Takes the lock, waiting for it; EFileLockTimeout when it is not had in time.
  explicit TFileAccessMutex(const std::string& filePath, uint32_t timeoutMs = kFileLockTimeoutMs);
  // Releases what this object holds.
  ~TFileAccessMutex();
  TFileAccessMutex(const TFileAccessMutex&) = delete;
  TFileAccessMutex& operator=(const TFileAccessMutex&) = delete;

  // Waits for the lock; false when the time ran out (the lock stays with its holder).
  bool Lock(uint32_t timeoutMs = kFileLockTimeoutMs);
  void Unlock();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::string FPath;
  int FOwned = 0;
};

// Shell folder ids used with GetProductDataFolder.
inline constexpr int kCsidlAppData = 0x001A;        // CSIDL_APPDATA
inline constexpr int kCsidlCommonAppData = 0x0023;  // CSIDL_COMMON_APPDATA

// The special folder + "Velmora Tools\Zelquar\" (created; opened to all users on request);
// empty when it cannot be had.
std::string GetProductDataFolder(int csidl, bool openToAll);
// The same below a given folder. Only folders created now get the access list for all users;
// a folder found in place is refused (empty result) when it is a junction or link, or when
// another user owns it (not this user, the administrators or the system).
std::string GetProductDataFolderIn(const std::string& base, bool openToAll);
#ifdef _WIN32
// How a folder found in place is read before it is used: its attributes by name, then again
// through a handle opened on the folder itself (not on where a link leads; the path comes along
// to tell folders apart). Each answers the attributes, or INVALID_FILE_ATTRIBUTES when they
// cannot be read.
struct TFolderAttributeReaders {
  unsigned long (*ByName)(const std::string& path);
  unsigned long (*ByHandle)(void* folder, const std::string& path);
};
// Replaces the readers (a test fake, or the real ones given back); returns the previous ones.
TFolderAttributeReaders ReplaceFolderAttributeReadersForTesting(const TFolderAttributeReaders& readers);
#endif
std::string GetUserDataFolder();
// Computed once per process (an empty result is tried again at the next call).
std::string GetCommonDataFolder();
// The temporary folder with a trailing "\"; empty when it cannot be had.
std::string GetTempDirectory();
bool IsExistingDirectory(const std::string& path);

#ifdef _WIN32
// A folder of its own in the temporary folder, removed with the files in it when the object
// goes. Reports that travel in archives under fixed names ("monitors.log") are written there:
// two programs writing the same report at once would otherwise share one file.
class TPrivateTempFolder {
 public:
  explicit TPrivateTempFolder(const std::string& prefix);
  ~TPrivateTempFolder();
  TPrivateTempFolder(const TPrivateTempFolder&) = delete;
  TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;
  // With a trailing "\"; empty when no folder could be made.
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};
#endif
// Environment variables expanded; the text unchanged when that fails.
std::string ExpandEnvVars(const std::string& text);

// Index 0: the program's full path; others: that parameter of the command line (quotes
// removed), empty past the last one.
std::wstring WideParamStr(int index);
// The text up to and including the last "\" or ":"; empty when there is none.
std::wstring WideExtractFilePath(const std::wstring& path);
std::wstring WideIncludeTrailingBackslash(const std::wstring& path);

// Item identifier lists as the upper-case hexadecimal text of the bytes the shell writes
// for them (configuration program).
struct _ITEMIDLIST;
struct TPidlFree {
  void operator()(_ITEMIDLIST* pidl) const noexcept;
};
using TUniquePidl = std::unique_ptr<_ITEMIDLIST, TPidlFree>;
std::string PidlToString(const _ITEMIDLIST* pidl);
TUniquePidl StringToPidl(const std::string& text);

// Text routines of the configuration program.
std::string JoinNameValuePairs(const std::vector<std::pair<std::string, std::string>>& pairs,
                               const std::string& separator, const std::string& equals);
int CountCharsInSet(const std::bitset<256>& set, const std::string& text);
std::string URLEscape(const std::string& text);
std::string EscapeCommandText(const std::string& text);
// "%program_path%", "%program_lng_path%", "%program_skin_path%" (the whole text, matched
// case-sensitively) to the program folder, its "Languages\" and its "Skins\" folder.
std::string ExpandProgramPathMacro(const std::string& text);
