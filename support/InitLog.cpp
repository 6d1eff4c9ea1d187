#include "support/InitLog.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "support/AnsiCodePage.h"
#include "support/FileLock.h"
#include "support/Handles.h"
#include "support/RegistryRoutines.h"
#include "support/Routines.h"

namespace {

constexpr char kEventLoggerKey[] = "SOFTWARE\\Velmora Tools\\Zelquar\\Command Center\\Plugins\\EventLogger";
// A writer that holds the file lock for longer than this is taken to hang; the line is dropped
// rather than stopping this program.
constexpr DWORD kLockTimeoutMs = 5000;
// While another program keeps the lock, a line waits only this long for it.
constexpr DWORD kKeptLockRetryMs = 50;
constexpr unsigned long long kDefaultSizeBound = 50ull * 1024 * 1024;

std::atomic<unsigned long long>& SizeBound() {
  static std::atomic<unsigned long long> bound{kDefaultSizeBound};
  return bound;
}

std::mutex& StateLock() {
  static std::mutex lock;
  return lock;
}
std::string& ConfigFolder() {
  static std::string folder;
  return folder;
}
std::string& LogFileName() {
  static std::string name = "CenterEvents.log";
  return name;
}

std::atomic<bool>& LockKeptByOther() {
  static std::atomic<bool> kept{false};
  return kept;
}

std::atomic<bool>& Utf8Lines() {
  static std::atomic<bool> utf8{false};
  return utf8;
}

std::string TempFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return {};
  std::string folder = WideToAnsiText(std::wstring_view(buffer, n));
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

std::string TimeStamp() {
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  char text[32];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

// Keeps the newer half of the file in whole lines: read from the middle, skip to the next line
// start, write it back at the front and cut the rest. In place rather than through a new file, so
// that a reader who holds the log open without delete sharing does not stop the trim. The caller
// holds the file lock.
void DropOldestHalf(HANDLE file, unsigned long long size) {
  const unsigned long long keep = std::min(size, SizeBound().load()) / 2;
  std::string tail(static_cast<size_t>(keep), '\0');
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size - keep);
  if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return;
  DWORD read = 0;
  if (!::ReadFile(file, tail.data(), static_cast<DWORD>(tail.size()), &read, nullptr)) return;
  tail.resize(read);
  const size_t lineStart = tail.find('\n');
  tail.erase(0, lineStart == std::string::npos ? tail.size() : lineStart + 1);
  at.QuadPart = 0;
  if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return;
  DWORD written = 0;
  if (!tail.empty() && !::WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr)) return;
  ::SetEndOfFile(file);
}

// One event is one line, whatever a field holds (a reader's error, a file name, a client's text):
// a line break inside it would make the rest read as a line of its own.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

std::string Join(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ';';
    line += fields[i];
  }
  return line;
}

}  // namespace

void SetProcessConfigFolder(const std::string& folder) {
  std::lock_guard guard(StateLock());
  ConfigFolder() = folder;
}

std::string GetProcessConfigFolder() {
  std::lock_guard guard(StateLock());
  return ConfigFolder();
}

void SetInitLogUtf8(bool utf8) { Utf8Lines() = utf8; }

void SetInitLogFileName(const std::string& fileName) {
  std::lock_guard guard(StateLock());
  LogFileName() = fileName;
}

std::string GetInitLogPath() {
  {
    std::lock_guard guard(StateLock());
    if (!ConfigFolder().empty()) return ConfigFolder() + LogFileName();
  }
  const std::string temp = TempFolder();
  return temp.empty() ? std::string() : temp + "Zelquar_init_errors.log";
}

void WriteInitLog(const std::string& text, bool withTimeStamp) {
  try {
    const std::string path = GetInitLogPath();
    if (path.empty()) return;
    std::string line;
    if (withTimeStamp) line = TimeStamp() + ";";
    // A log is read by people: a rule's name shows as its characters, not as references; a
    // reference to a line break is one too, so the line is kept whole after that.
    const std::string body = Utf8Lines() ? WideToUtf8(AnsiTextToWide(text)) : text;
    line += std::string(kProductAbbreviation) + ";" + kProductVersion + ";" + OneLine(body) + "\r\n";

    // The same lock as every other writer of this file, in any process. A lock that another
    // program keeps does not cost the line: it is appended all the same (one write appends whole),
    // only the trim waits for the lock; and once it was found kept, later lines wait only briefly.
    const bool keptBefore = LockKeptByOther();
    const TFileLockHold lock(path, keptBefore ? kKeptLockRetryMs : kLockTimeoutMs);
    const bool kept = lock.State() == TFileLockState::Busy;
    LockKeptByOther() = kept;
    if (kept && !keptBefore)
      line += (withTimeStamp ? TimeStamp() + ";" : std::string()) + kProductAbbreviation + ";" + kProductVersion +
              ";InitLog;Locked;" + FileLockPath(path) + ";locked by another program\r\n";
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!kept && ::GetFileAttributesExW(AnsiTextToWide(path).c_str(), GetFileExInfoStandard, &data)) {
      const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      if (size + line.size() > SizeBound()) {
        const TUniqueFile whole(::CreateFileW(AnsiTextToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        if (whole) DropOldestHalf(whole.get(), size);
      }
    }
    const TUniqueFile file(::CreateFileW(AnsiTextToWide(path).c_str(), FILE_APPEND_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  } catch (...) {
    // The log never fails its caller.
  }
}

void SetInitLogSizeBound(unsigned long long bytes) {
  SizeBound() = bytes;
}

void WriteInitLogFields(const std::vector<std::string>& fields) {
  const std::string line = Join(fields);
  if (!line.empty()) WriteInitLog(line, true);
}

void WriteInitLogResult(const std::string& component, const std::string& className, const std::string& step,
                        const std::string& detail, bool succeeded) {
  const DWORD error = ::GetLastError();  // before anything else can change it
  if (succeeded)
    WriteInitLogFields({component, className, "Succeeded", step, detail});
  else
    WriteInitLogFields({component, className, "Failed", step, detail, FormatLastError(error)});
}

void WriteInitLogException(const std::string& component, const std::string& className,
                           const std::string& message, const std::string& operation,
                           const std::string& detail) {
  WriteInitLogFields({component, className, "Exception", message, operation, detail});
}

std::string FormatLastError(unsigned long errorCode) {
  char code[16];
  std::snprintf(code, sizeof(code), "%08lX", errorCode);
  char* buffer = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      errorCode, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string message = n && buffer ? std::string(buffer, n) : std::string();
  if (buffer) ::LocalFree(buffer);
  // The system's texts end in a period and a line break.
  while (!message.empty() && (static_cast<unsigned char>(message.back()) <= ' ' || message.back() == '.'))
    message.pop_back();
  return std::string("$") + code + "-" + message;
}

std::string FormatLastError() {
  return FormatLastError(::GetLastError());
}

bool IsEventLoggerEnabled() {
  bool enabled = true;
  if (!RegistryReadBool(HKEY_CURRENT_USER, kEventLoggerKey, "Enabled", enabled)) return true;
  return enabled;
}
