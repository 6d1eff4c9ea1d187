#include "support/ResourceReader.h"

#include <unzip.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "support/Routines.h"

#ifdef _WIN32
#include <windows.h>

#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <cerrno>
#endif

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// A file of a folder source.
std::string InFolder(const std::string& folder, const std::string& name) {
  return folder + (folder.empty() || folder.back() == '\\' ? "" : "\\") + name;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += with.size())
    text.replace(pos, what.size(), with);
}

// Configuration paths use "\"; the native build hands "/" to the system.
[[maybe_unused]] std::string OsPath(std::string path) {
#ifndef _WIN32
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return path;
}

// --- The registered resource blobs (the native seam for "res:").
struct TBlobRegistry {
  std::mutex Lock;
  std::map<std::string, std::shared_ptr<const std::string>> Blobs;  // by upper-case name
};
TBlobRegistry& Blobs() {
  static TBlobRegistry registry;
  return registry;
}
std::shared_ptr<const std::string> FindBlob(const std::string& name) {
  auto& registry = Blobs();
  std::lock_guard lock(registry.Lock);
  auto it = registry.Blobs.find(AsciiUpperCase(name));
  return it == registry.Blobs.end() ? nullptr : it->second;
}

#ifdef _WIN32
HMODULE ThisModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

// The linker orders resource names in a collation the loader's binary search does not share
// ("AEROLITE_NORMALCOLOR" against "AERO_NORMALCOLOR": a letter against "_"), so the search can
// miss a name that is there: such a name is found by walking the module's RCDATA names.
std::optional<std::string_view> WalkForRcData(HMODULE module, const std::string& name) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return std::nullopt;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
  if (!directory.VirtualAddress || !directory.Size) return std::nullopt;
  const BYTE* rsrc = base + directory.VirtualAddress;
  const auto entriesOf = [](const BYTE* at) {
    const auto* d = reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY*>(at);
    return std::pair{reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY_ENTRY*>(d + 1),
                     size_t(d->NumberOfNamedEntries) + d->NumberOfIdEntries};
  };
  const auto [types, typeCount] = entriesOf(rsrc);
  for (size_t t = 0; t < typeCount; ++t) {
    if (types[t].NameIsString || types[t].Id != 10 || !types[t].DataIsDirectory) continue;
    const auto [names, nameCount] = entriesOf(rsrc + types[t].OffsetToDirectory);
    for (size_t n = 0; n < nameCount; ++n) {
      if (!names[n].NameIsString || !names[n].DataIsDirectory) continue;
      const auto* text = reinterpret_cast<const IMAGE_RESOURCE_DIR_STRING_U*>(rsrc + names[n].NameOffset);
      if (text->Length != name.size()) continue;
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i) {
        const wchar_t c = text->NameString[i];
        same = c < 128 && AsciiUpperCase(std::string(1, char(c))) == AsciiUpperCase(std::string(1, name[i]));
      }
      if (!same) continue;
      const auto [languages, languageCount] = entriesOf(rsrc + names[n].OffsetToDirectory);
      if (!languageCount || languages[0].DataIsDirectory) return std::nullopt;
      const auto* data = reinterpret_cast<const IMAGE_RESOURCE_DATA_ENTRY*>(rsrc + languages[0].OffsetToData);
      return std::string_view(reinterpret_cast<const char*>(base + data->OffsetToData), data->Size);
    }
  }
  return std::nullopt;
}

// The RCDATA resource of that name in the module that holds this code (the program).
std::optional<std::string_view> FindLinkedResource(const std::string& name) {
  if (name.empty()) return std::nullopt;
  HMODULE module = ThisModule();
  HRSRC info = ::FindResourceA(module, name.c_str(), RT_RCDATA);
  if (!info) return WalkForRcData(module, name);
  HGLOBAL data = ::LoadResource(module, info);
  const DWORD size = ::SizeofResource(module, info);
  const void* bytes = data ? ::LockResource(data) : nullptr;
  if (!bytes) return std::nullopt;
  return std::string_view(static_cast<const char*>(bytes), size);
}
#endif

bool FileExists(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
  struct stat st;
  return !path.empty() && ::stat(OsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

int64_t FileSizeOf(const std::string& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(AnsiTextToWide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
#else
  struct stat st;
  if (path.empty() || ::stat(OsPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size;
#endif
}

std::string SystemErrorText() {
#ifdef _WIN32
  const DWORD code = ::GetLastError();
  char buffer[512] = {};
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                   0, buffer, sizeof(buffer), nullptr);
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "Error " + std::to_string(code) : text;
#else
  return std::strerror(errno);
#endif
}

}  // namespace

// ---------------------------------------------------------------------------------------
// File handles of the two file streams

#ifdef _WIN32
struct TBufferedFileStream::TFile {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  ~TFile() {
    if (Handle != INVALID_HANDLE_VALUE) ::CloseHandle(Handle);
  }
};
struct TShareAwareFileWriteStream::TFile {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  // Held on the file being replaced while the new content is written: others may read it
  // but not write it, and a save can still rename over it.
  HANDLE Guard = INVALID_HANDLE_VALUE;
  void Close() {
    if (Handle != INVALID_HANDLE_VALUE) ::CloseHandle(Handle);
    Handle = INVALID_HANDLE_VALUE;
    ReleaseGuard();
  }
  void ReleaseGuard() {
    if (Guard != INVALID_HANDLE_VALUE) ::CloseHandle(Guard);
    Guard = INVALID_HANDLE_VALUE;
  }
  ~TFile() { Close(); }
};
#else
struct TBufferedFileStream::TFile {
  int Fd = -1;
  ~TFile() {
    if (Fd >= 0) ::close(Fd);
  }
};
struct TShareAwareFileWriteStream::TFile {
  int Fd = -1;
  bool Close() {
    const bool ok = Fd < 0 || ::close(Fd) == 0;
    Fd = -1;
    return ok;
  }
  ~TFile() { Close(); }
};
#endif

std::unique_ptr<TBufferedFileStream> TBufferedFileStream::Open(const std::string& path) {
  auto file = std::make_unique<TFile>();
#ifdef _WIN32
  file->Handle =
      ::CreateFileW(AnsiTextToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file->Handle == INVALID_HANDLE_VALUE) return nullptr;
#else
  file->Fd = ::open(OsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (file->Fd < 0) return nullptr;
  struct stat st;
  if (::fstat(file->Fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
#endif
  return std::unique_ptr<TBufferedFileStream>(new TBufferedFileStream(std::move(file)));
}

TBufferedFileStream::TBufferedFileStream(std::unique_ptr<TFile> file) : FFile(std::move(file)) {}
TBufferedFileStream::~TBufferedFileStream() = default;

namespace {
#ifdef _WIN32
size_t RawRead(HANDLE h, void* buffer, size_t count) {
  size_t total = 0;
  while (total < count) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(count - total, 1u << 30));
    if (!::ReadFile(h, static_cast<char*>(buffer) + total, want, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}
int64_t RawSeek(HANDLE h, int64_t offset, TSeekOrigin origin) {
  LARGE_INTEGER distance, result;
  distance.QuadPart = offset;
  const DWORD method = origin == TSeekOrigin::Begin     ? FILE_BEGIN
                       : origin == TSeekOrigin::Current ? FILE_CURRENT
                                                        : FILE_END;
  if (!::SetFilePointerEx(h, distance, &result, method)) return -1;
  return result.QuadPart;
}
#else
size_t RawRead(int fd, void* buffer, size_t count) {
  size_t total = 0;
  while (total < count) {
    const ssize_t got = ::read(fd, static_cast<char*>(buffer) + total, count - total);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  return total;
}
int64_t RawSeek(int fd, int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::Begin ? SEEK_SET
                     : origin == TSeekOrigin::Current ? SEEK_CUR
                                                      : SEEK_END;
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}
#endif
}  // namespace

#ifdef _WIN32
#define ZQ_FILE_OF(f) (f)->Handle
#else
#define ZQ_FILE_OF(f) (f)->Fd
#endif

size_t TBufferedFileStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (FBufferPos < FBufferLen) {
      const size_t n = std::min(count - done, FBufferLen - FBufferPos);
      std::memcpy(out + done, FBuffer + FBufferPos, n);
      FBufferPos += n;
      done += n;
      continue;
    }
    // Large reads bypass the read-ahead buffer.
    if (count - done >= sizeof(FBuffer)) {
      const size_t n = RawRead(ZQ_FILE_OF(FFile), out + done, count - done);
      done += n;
      break;
    }
    FBufferPos = 0;
    FBufferLen = RawRead(ZQ_FILE_OF(FFile), FBuffer, sizeof(FBuffer));
    if (FBufferLen == 0) break;
  }
  return done;
}

int64_t TBufferedFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // The file position is ahead of the caller's by what the buffer still holds.
  const auto ahead = static_cast<int64_t>(FBufferLen - FBufferPos);
  if (origin == TSeekOrigin::Current) offset -= ahead;
  FBufferPos = FBufferLen = 0;
  return RawSeek(ZQ_FILE_OF(FFile), offset, origin);
}

int64_t TBufferedFileStream::Size() {
#ifdef _WIN32
  LARGE_INTEGER size;
  return ::GetFileSizeEx(FFile->Handle, &size) ? size.QuadPart : -1;
#else
  struct stat st;
  return ::fstat(FFile->Fd, &st) == 0 ? st.st_size : -1;
#endif
}

// ---------------------------------------------------------------------------------------
// Replacing write stream

namespace {
// A save writes "<file>.~zq" and six letters or digits next to the file and renames it over
// the file. One that died on the way leaves it behind; the next save in the folder removes
// such files once they are old enough that no save can still be working on them.
constexpr char kTempMarker[] = ".~zq";
constexpr size_t kTempUniqueChars = 6;
constexpr int64_t kStaleTempSeconds = 10 * 60;

bool IsOurTempName(std::string_view name) {
  const size_t marker = sizeof(kTempMarker) - 1;
  if (name.size() <= marker + kTempUniqueChars) return false;
  const std::string_view tail = name.substr(name.size() - marker - kTempUniqueChars);
  if (tail.substr(0, marker) != kTempMarker) return false;
  return std::all_of(tail.begin() + marker, tail.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

void RemoveStaleTempFiles(const std::string& folder) {
#ifdef _WIN32
  WIN32_FIND_DATAW found;
  const std::string prefix = folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
  const TUniqueFind search(
      ::FindFirstFileW(AnsiTextToWide(prefix + "*" + kTempMarker + "*").c_str(), &found));
  if (!search) return;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::string name = WideToAnsiText(found.cFileName);
    if (!IsOurTempName(name)) continue;
    if (ticks(now) - ticks(found.ftLastWriteTime) < kStaleTempSeconds * 10000000) continue;
    // A save still writing holds its file open without delete sharing: this fails then.
    ::DeleteFileW(AnsiTextToWide(prefix + name).c_str());
  } while (::FindNextFileW(search.get(), &found));
#else
  const std::string where = folder.empty() ? std::string(".") : OsPath(folder);
  DIR* dir = ::opendir(where.c_str());
  if (!dir) return;
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsOurTempName(entry->d_name)) continue;
    const std::string path = where + "/" + entry->d_name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < kStaleTempSeconds) continue;
    ::unlink(path.c_str());
  }
  ::closedir(dir);
#endif
}
}  // namespace

TShareAwareFileWriteStream::TShareAwareFileWriteStream(const std::string& path)
    : FPath(path), FFile(std::make_unique<TFile>()) {
  const size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
#ifdef _WIN32
  // "C:" alone would mean the current folder of drive C.
  const std::string where = folder.empty() ? "\\" : (folder.back() == ':' ? folder + "\\" : folder);
  RemoveStaleTempFiles(where);
  if (FileExists(path)) {
    FFile->Guard =
        ::CreateFileW(AnsiTextToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (FFile->Guard == INVALID_HANDLE_VALUE)  // someone else is writing it
      throw EStreamError("Cannot create file \"" + path + "\". " + SystemErrorText());
  }
  // A new name of our own; CREATE_NEW never takes over a file that is there.
  static std::atomic<uint32_t> counter{::GetTickCount()};
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100 && FFile->Handle == INVALID_HANDLE_VALUE; ++attempt) {
    uint32_t unique = (counter++ * 2654435761u) ^ (::GetCurrentProcessId() << 16);
    std::string name = path + kTempMarker;
    for (size_t i = 0; i < kTempUniqueChars; ++i, unique /= 36) name += kDigits[unique % 36];
    FFile->Handle = ::CreateFileW(AnsiTextToWide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (FFile->Handle != INVALID_HANDLE_VALUE) FTempPath = name;
    else if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (FFile->Handle == INVALID_HANDLE_VALUE)
    throw EStreamError("Cannot create file \"" + path + "\". " + SystemErrorText());
#else
  RemoveStaleTempFiles(slash == std::string::npos ? std::string() : folder);
  std::string pattern = OsPath(path) + kTempMarker + "XXXXXX";
  FFile->Fd = ::mkstemp(pattern.data());
  if (FFile->Fd < 0) throw EStreamError("Cannot create file \"" + path + "\". " + SystemErrorText());
  FTempPath = pattern;
  // mkstemp makes the file private; a configuration file takes the usual permissions, or
  // those of the file it replaces.
  struct stat st;
  if (::stat(OsPath(path).c_str(), &st) == 0)
    ::fchmod(FFile->Fd, st.st_mode & 07777);
  else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(FFile->Fd, 0666 & ~mask);
  }
#endif
}

TShareAwareFileWriteStream::~TShareAwareFileWriteStream() {
  if (FDone) return;
  FFile->Close();
#ifdef _WIN32
  ::DeleteFileW(AnsiTextToWide(FTempPath).c_str());
#else
  ::unlink(FTempPath.c_str());
#endif
}

size_t TShareAwareFileWriteStream::Write(const void* buffer, size_t count) {
  if (FDone || FFailed) return 0;
  size_t done = 0;
#ifdef _WIN32
  while (done < count) {
    DWORD wrote = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    if (!::WriteFile(FFile->Handle, static_cast<const char*>(buffer) + done, want, &wrote, nullptr) ||
        wrote == 0)
      break;
    done += wrote;
  }
#else
  while (done < count) {
    const ssize_t wrote = ::write(FFile->Fd, static_cast<const char*>(buffer) + done, count - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
#endif
  if (done < count) FFailed = true;
  return done;
}

int64_t TShareAwareFileWriteStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (FDone) return -1;
  return RawSeek(ZQ_FILE_OF(FFile), offset, origin);
}

bool TShareAwareFileWriteStream::Commit() {
  if (FDone) return false;
  FDone = true;
#ifdef _WIN32
  const bool flushed = !FFailed && ::FlushFileBuffers(FFile->Handle);
  FFile->Close();  // the guard too: the file is about to be replaced
  if (flushed) {
    // A reader that opened the old file without delete sharing (a virus scanner, an indexer, a
    // backup tool, another of our programs) blocks the replacement for as long as it reads: the
    // save waits for it a while rather than being lost. It waits before it tries, because Wine's
    // ReplaceFile leaves an empty temporary file of its own behind each time the old file is held.
    const auto heldByOther = [this] {
      const HANDLE probe = ::CreateFileW(AnsiTextToWide(FPath).c_str(), DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
      if (probe == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
      ::CloseHandle(probe);
      return false;
    };
    const auto refusedForNow = [](DWORD error) {
      return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
             error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
    };
    const DWORD started = ::GetTickCount();
    const auto inTime = [started] { return ::GetTickCount() - started < kReplaceRetryMs; };
    for (;;) {
      if (!heldByOther()) {
        if (FileExists(FPath) &&
            ::ReplaceFileW(AnsiTextToWide(FPath).c_str(), AnsiTextToWide(FTempPath).c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
          return true;
        if (::MoveFileExW(AnsiTextToWide(FTempPath).c_str(), AnsiTextToWide(FPath).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
          return true;
        if (!refusedForNow(::GetLastError())) break;
      }
      if (!inTime()) break;
      ::Sleep(5);  // a reader that reads again and again leaves short gaps
    }
  }
  ::DeleteFileW(AnsiTextToWide(FTempPath).c_str());
  return false;
#else
  const bool flushed = !FFailed && ::fsync(FFile->Fd) == 0;
  const bool closed = FFile->Close();
  if (flushed && closed && ::rename(FTempPath.c_str(), OsPath(FPath).c_str()) == 0) return true;
  ::unlink(FTempPath.c_str());
  return false;
#endif
}

#undef ZQ_FILE_OF

// ---------------------------------------------------------------------------------------
// Zip archives over our streams (minizip's file functions)

namespace {
voidpf ZipOpen(voidpf opaque, const void*, int) {
  return opaque;
}
uLong ZipRead(voidpf, voidpf stream, void* buffer, uLong size) {
  return static_cast<uLong>(static_cast<TStream*>(stream)->Read(buffer, size));
}
uLong ZipWrite(voidpf, voidpf, const void*, uLong) {
  return 0;
}
ZPOS64_T ZipTell(voidpf, voidpf stream) {
  const int64_t position = static_cast<TStream*>(stream)->Position();
  return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}
long ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  if (offset > static_cast<ZPOS64_T>(INT64_MAX)) return -1;
  const TSeekOrigin o = origin == ZLIB_FILEFUNC_SEEK_SET   ? TSeekOrigin::Begin
                        : origin == ZLIB_FILEFUNC_SEEK_CUR ? TSeekOrigin::Current
                                                           : TSeekOrigin::End;
  return static_cast<TStream*>(stream)->Seek(static_cast<int64_t>(offset), o) < 0 ? -1 : 0;
}
int ZipClose(voidpf, voidpf) {
  return 0;
}
int ZipError(voidpf, voidpf) {
  return 0;
}

unzFile AsZip(void* zip) {
  return static_cast<unzFile>(zip);
}
}  // namespace

bool TResourceReader::TNoCaseLess::operator()(const std::string& a, const std::string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
    if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

TResourceReader::TResourceReader(const std::string& location) : FLocation(location) {
  std::string examined = location;
  if (!examined.empty() && examined.back() == '\\') examined.pop_back();
  if (!examined.empty() && IsDirectory(examined)) {
    FMode = rmFolder;
    return;
  }
  try {
    std::unique_ptr<TStream> stream;
    if (StartsWithNoCase(location, "res:")) {
      FIsResource = true;
      FLocation = location.substr(4);
#ifdef _WIN32
      if (auto bytes = FindLinkedResource(FLocation)) stream = std::make_unique<TFastResourceStream>(*bytes);
#endif
      if (!stream) {
        FBlob = FindBlob(FLocation);
        if (FBlob) stream = std::make_unique<TFastResourceStream>(*FBlob);
      }
    } else if (FileExists(examined)) {
      stream = TBufferedFileStream::Open(examined);
    } else if (FileExists(examined + ".zip")) {
      stream = TBufferedFileStream::Open(examined + ".zip");
    }
    if (stream && OpenArchive(std::move(stream))) FMode = rmArchive;
  } catch (...) {
    FMode = rmNone;
  }
}

TResourceReader::~TResourceReader() {
  if (FZip) unzClose(AsZip(FZip));
}

bool TResourceReader::OpenArchive(std::unique_ptr<TStream> stream) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = &ZipOpen;
  functions.zread_file = &ZipRead;
  functions.zwrite_file = &ZipWrite;
  functions.ztell64_file = &ZipTell;
  functions.zseek64_file = &ZipSeek;
  functions.zclose_file = &ZipClose;
  functions.zerror_file = &ZipError;
  functions.opaque = stream.get();
  unzFile zip = unzOpen2_64("", &functions);
  if (!zip) return false;
  FZip = zip;
  FArchiveStream = std::move(stream);
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(zip, &info) == UNZ_OK && info.number_entry >= kNameCacheThreshold) BuildNameCache();
  return true;
}

void TResourceReader::BuildNameCache() {
  std::map<std::string, TCacheEntryInfo, TNoCaseLess> cache;
  char name[261];
  for (int rc = unzGoToFirstFile(AsZip(FZip)); rc == UNZ_OK; rc = unzGoToNextFile(AsZip(FZip))) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(AsZip(FZip), &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
      break;
    unz64_file_pos position{};
    if (unzGetFilePos64(AsZip(FZip), &position) != UNZ_OK) break;
    cache[name] = TCacheEntryInfo{position.pos_in_zip_directory, position.num_of_file};
  }
  FNameCache = std::move(cache);
}

bool TResourceReader::GoToMember(const std::string& name) {
  std::string member = name;
  std::replace(member.begin(), member.end(), '\\', '/');
  if (FNameCache) {
    auto it = FNameCache->find(member);
    if (it != FNameCache->end()) {
      unz64_file_pos position{it->second.PosInZipDirectory, it->second.NumOfFile};
      if (unzGoToFilePos64(AsZip(FZip), &position) == UNZ_OK) return true;
    }
  }
  return unzLocateFile(AsZip(FZip), member.c_str(), 2) == UNZ_OK;
}

std::unique_ptr<TStream> TResourceReader::OpenStream(const std::string& name) {
  try {
    if (FMode == rmFolder) {
      const std::string path = InFolder(FLocation, name);
      if (!FileExists(path)) return nullptr;
      return TBufferedFileStream::Open(path);
    }
    if (FMode != rmArchive || !GoToMember(name)) return nullptr;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(AsZip(FZip), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      return nullptr;
    if (info.uncompressed_size > kMaxMemberSize) return nullptr;
    if (unzOpenCurrentFile(AsZip(FZip)) != UNZ_OK) return nullptr;
    // The sizes in an archive are outside input: the buffer grows with what really comes
    // out, and the member must be exactly as long as announced and pass its CRC check.
    auto stream = std::make_unique<TFastMemoryStream>();
    std::string& bytes = stream->Bytes();
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(info.uncompressed_size, 1u << 20)));
    bool ok = true;
    char chunk[65536];
    for (;;) {
      const int n = unzReadCurrentFile(AsZip(FZip), chunk, sizeof(chunk));
      if (n < 0) ok = false;
      if (n <= 0) break;
      bytes.append(chunk, static_cast<size_t>(n));
      if (bytes.size() > info.uncompressed_size) {
        ok = false;
        break;
      }
    }
    if (unzCloseCurrentFile(AsZip(FZip)) != UNZ_OK) ok = false;
    if (!ok || bytes.size() != info.uncompressed_size) return nullptr;
    return stream;
  } catch (...) {
    if (FMode == rmArchive) unzCloseCurrentFile(AsZip(FZip));
    return nullptr;
  }
}

int64_t TResourceReader::GetFileSize(const std::string& name) {
  if (FMode == rmFolder) return FileSizeOf(InFolder(FLocation, name));
  if (FMode != rmArchive || !GoToMember(name)) return 0;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(AsZip(FZip), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
  return info.uncompressed_size > static_cast<uint64_t>(INT64_MAX)
             ? 0
             : static_cast<int64_t>(info.uncompressed_size);
}

std::optional<std::vector<std::string>> TResourceReader::GetFileList() {
  if (FMode != rmArchive) return std::nullopt;
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  char name[261];
  for (int rc = unzGoToFirstFile(AsZip(FZip)); rc == UNZ_OK; rc = unzGoToNextFile(AsZip(FZip))) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(AsZip(FZip), &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
      break;
    if (seen.insert(name).second) names.emplace_back(name);
  }
  return names;
}

std::string TResourceReader::ReadText(const std::string& name) {
  auto stream = OpenStream(name);
  return stream ? ReadStreamToString(*stream) : std::string();
}

// ---------------------------------------------------------------------------------------
// Paths

bool IsDirectory(const std::string& path) {
  if (path.empty()) return false;
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
  struct stat st;
  return ::stat(OsPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

std::string GetProgramFileName() {
#ifdef _WIN32
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return WideToAnsiText(path);
    }
    if (path.size() >= 32768) return {};  // longer than any Windows path: give up
    path.resize(path.size() * 2);
  }
#else
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  path.resize(static_cast<size_t>(n));
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
#endif
}

std::string GetProgramFolder() {
  const std::string path = GetProgramFileName();
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void RegisterResourceBlob(const std::string& name, std::string bytes) {
  auto& registry = Blobs();
  std::lock_guard lock(registry.Lock);
  registry.Blobs[AsciiUpperCase(name)] = std::make_shared<const std::string>(std::move(bytes));
}

void UnregisterResourceBlob(const std::string& name) {
  auto& registry = Blobs();
  std::lock_guard lock(registry.Lock);
  registry.Blobs.erase(AsciiUpperCase(name));
}

namespace {
// The last source that yielded a member. The center opens configuration paths from a
// worker thread while its UI thread runs, so the source and its archive cursor are locked.
struct TSourceCache {
  std::mutex Lock;
  std::unique_ptr<TResourceReader> Source;
};
TSourceCache& SourceCache() {
  static TSourceCache cache;
  return cache;
}

std::string ExpandConfigPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  if (path.find("%apppath%") != std::string::npos) ReplaceAll(path, "%apppath%", GetProgramFolder());
  return path;
}
}  // namespace

void ResetConfigStreamCache() {
  auto& cache = SourceCache();
  std::lock_guard lock(cache.Lock);
  cache.Source.reset();
}

std::unique_ptr<TStream> OpenConfigStream(const std::string& path, bool forReading) {
  std::string full = ExpandConfigPath(path);
  if (!forReading) {
    if (StartsWithNoCase(full, "res:")) return nullptr;
    return std::make_unique<TShareAwareFileWriteStream>(full);
  }
  try {
    if (full.find('\\') == std::string::npos) full = ".\\" + full;

    auto& cache = SourceCache();
    std::lock_guard lock(cache.Lock);
    if (cache.Source) {
      const std::string prefix = (cache.Source->IsResource() ? "res:" : "") + cache.Source->Location() + "\\";
      if (StartsWithNoCase(full, prefix)) return cache.Source->OpenStream(full.substr(prefix.size()));
    }

    size_t split = full.find_last_of('\\');
    std::string location = full.substr(0, split);
    std::string member = full.substr(split + 1);
    for (;;) {
      auto reader = std::make_unique<TResourceReader>(location);
      if (reader->Mode() != TResourceReader::rmNone) {
        if (auto stream = reader->OpenStream(member)) {
          cache.Source = std::move(reader);
          return stream;
        }
      }
      split = location.find_last_of('\\');
      if (split == std::string::npos) return nullptr;
      member = location.substr(split + 1) + "\\" + member;
      location.resize(split);
    }
  } catch (...) {
    return nullptr;
  }
}

std::string ReadStreamToString(TStream& stream) {
  try {
    if (stream.Seek(0, TSeekOrigin::Begin) < 0) return {};
    const int64_t size = stream.Size();
    std::string bytes;
    if (size > 0) {
      bytes.resize(static_cast<size_t>(size));
      stream.ReadBuffer(bytes.data(), bytes.size());
    }
    return bytes;
  } catch (...) {
    return {};
  }
}

std::string ReadFileToString(const std::string& path) {
  auto stream = OpenConfigStream(path);
  return stream ? ReadStreamToString(*stream) : std::string();
}
