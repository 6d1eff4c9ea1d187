// Configuration paths and the sources behind them: folders, zip archives on disk and the
// zipped data linked into the program ("res:" paths), and the file streams the storage
// reads and writes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/Streams.h"

// A read-only file stream that reads ahead through a small buffer. Opened with deny-write
// sharing (deleting or renaming over the file stays allowed, so that a save can replace it).
class TBufferedFileStream : public TStream {
 public:
  // Null when the file cannot be opened.
  static std::unique_ptr<TBufferedFileStream> Open(const std::string& path);
  ~TBufferedFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void*, size_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

 private:
  struct TFile;
  explicit TBufferedFileStream(std::unique_ptr<TFile> file);
  std::unique_ptr<TFile> FFile;
  char FBuffer[1000];
  size_t FBufferPos = 0;
  size_t FBufferLen = 0;
};

// Writes a configuration file without ever losing the old one: the bytes go to a temporary
// file in the same folder, and Commit puts it in the file's place (keeping the old file's
// attributes and security). Destroyed without Commit, it leaves the old file untouched.
// While it is open, others may read the old file but not write it.
class TShareAwareFileWriteStream : public TStream {
 public:
  // EStreamError when the temporary file cannot be created.
  explicit TShareAwareFileWriteStream(const std::string& path);
  ~TShareAwareFileWriteStream() override;

  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  bool Commit() override;

  const std::string& Path() const { return FPath; }

  // How long Commit keeps trying while another process holds the old file open.
  static constexpr unsigned kReplaceRetryMs = 3000;

 private:
  struct TFile;
  std::string FPath;
  std::string FTempPath;
  std::unique_ptr<TFile> FFile;
  bool FFailed = false;
  bool FDone = false;
};

// A read-only source of named files: a folder, or a zip archive (a file, the file with
// ".zip" added, or a "res:" resource of the program).
class TResourceReader {
 public:
  enum TMode { rmNone = 0, rmFolder = 1, rmArchive = 2 };
  // Archives with at least this many members get a sorted name index.
  static constexpr uint64_t kNameCacheThreshold = 1000;
  // Archives are outside input: a member that inflates to more is not read (the 32-bit
  // programs would otherwise try to hold whatever an archive claims).
  static constexpr uint64_t kMaxMemberSize = uint64_t{16} << 20;

  // Never fails: a source that cannot be opened gives mode rmNone.
  explicit TResourceReader(const std::string& location);
  ~TResourceReader();
  TResourceReader(const TResourceReader&) = delete;
  TResourceReader& operator=(const TResourceReader&) = delete;

  TMode Mode() const noexcept { return FMode; }
  // The path it was created with; for a resource the resource name (after "res:").
  const std::string& Location() const noexcept { return FLocation; }
  bool IsResource() const noexcept { return FIsResource; }
  bool HasNameCache() const noexcept { return FNameCache.has_value(); }

  // A new stream holding the member, or null (any failure gives null, and so does a member
  // larger than kMaxMemberSize).
  std::unique_ptr<TStream> OpenStream(const std::string& name);
  // Size in bytes; 0 when absent.
  int64_t GetFileSize(const std::string& name);
  // Every member name of an archive, each once; nothing for the other modes.
  std::optional<std::vector<std::string>> GetFileList();
  // The whole member; empty when absent.
  std::string ReadText(const std::string& name);

 private:
  struct TNoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  struct TCacheEntryInfo {
    uint64_t PosInZipDirectory = 0;
    uint64_t NumOfFile = 0;
  };
  bool OpenArchive(std::unique_ptr<TStream> stream);
  void BuildNameCache();
  bool GoToMember(const std::string& name);

  std::string FLocation;
  bool FIsResource = false;
  TMode FMode = rmNone;
  std::unique_ptr<TStream> FArchiveStream;
  void* FZip = nullptr;
  std::shared_ptr<const std::string> FBlob;  // keeps a registered resource alive
  std::optional<std::map<std::string, TCacheEntryInfo, TNoCaseLess>> FNameCache;
};

// Whether the path exists and is a folder.
bool IsDirectory(const std::string& path);

// Resolves a configuration path (see below) into a read stream, or null. For writing: null
// for a "res:" path, otherwise a TShareAwareFileWriteStream (whose Commit stores the file);
// EStreamError when the file cannot be created.
// Paths: "/" and "\" both separate folders; "%apppath%" stands for the program folder;
// "res:NAME\member" is a member of the zip linked into the program as resource NAME; a path
// without a folder is taken in the current folder. A member is looked for in the innermost
// folder or archive first, then in the ones further out (C:\cfg\a.ini is also member a.ini
// of C:\cfg.zip). The last source that yielded a member is kept open and tried first.
std::unique_ptr<TStream> OpenConfigStream(const std::string& path, bool forReading = true);

// The whole file through OpenConfigStream; empty when it does not open.
std::string ReadFileToString(const std::string& path);
// The whole stream from its start; empty on a read failure.
std::string ReadStreamToString(TStream& stream);

// The running program's file, and its folder with a trailing "\"; empty when unreadable.
std::string GetProgramFileName();
std::string GetProgramFolder();

// Makes bytes available as the program resource NAME for "res:NAME/..." paths: the native
// build has no linked resources, and tools and tests supply the zipped data this way.
// Under Windows the program's own RCDATA resource of that name is found first.
void RegisterResourceBlob(const std::string& name, std::string bytes);
void UnregisterResourceBlob(const std::string& name);

// Drops the kept source of OpenConfigStream (closing an archive it holds open).
void ResetConfigStreamCache();
