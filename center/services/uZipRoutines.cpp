#include "center/services/uZipRoutines.h"

#include <windows.h>

#include <zip.h>

#include <vector>

#include "support/AnsiCodePage.h"
#include "support/Handles.h"

struct TZipWriter {
  std::unique_ptr<TStream> Stream;
  zipFile Zip = nullptr;
  bool Failed = false;
};

void TZipWriterDeleter::operator()(TZipWriter* zip) const noexcept {
  // Dropped unfinished: a stream that replaces a file leaves the old file in place.
  std::unique_ptr<TZipWriter> owned(zip);
  if (owned && owned->Zip) zipClose(owned->Zip, nullptr);
}

namespace {

voidpf WriterOpen(voidpf opaque, const void*, int) {
  return opaque;
}
uLong WriterRead(voidpf, voidpf stream, void* buffer, uLong size) {
  return static_cast<uLong>(static_cast<TZipWriter*>(stream)->Stream->Read(buffer, size));
}
uLong WriterWrite(voidpf, voidpf stream, const void* buffer, uLong size) {
  auto* writer = static_cast<TZipWriter*>(stream);
  const size_t written = writer->Stream->Write(buffer, size);
  if (written != size) writer->Failed = true;
  return static_cast<uLong>(written);
}
ZPOS64_T WriterTell(voidpf, voidpf stream) {
  const int64_t position = static_cast<TZipWriter*>(stream)->Stream->Position();
  return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}
long WriterSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  if (offset > static_cast<ZPOS64_T>(INT64_MAX)) return -1;
  const TSeekOrigin o = origin == ZLIB_FILEFUNC_SEEK_SET   ? TSeekOrigin::Begin
                        : origin == ZLIB_FILEFUNC_SEEK_CUR ? TSeekOrigin::Current
                                                           : TSeekOrigin::End;
  return static_cast<TZipWriter*>(stream)->Stream->Seek(static_cast<int64_t>(offset), o) < 0 ? -1 : 0;
}
int WriterClose(voidpf, voidpf) {
  return 0;
}
int WriterError(voidpf, voidpf stream) {
  return static_cast<TZipWriter*>(stream)->Failed ? 1 : 0;
}

// The entry time: the file's last write in local time, as fields and as the DOS date and time.
void GetFileZipTime(HANDLE file, zip_fileinfo& info) {
  FILETIME written{}, local{};
  SYSTEMTIME time{};
  if (!::GetFileTime(file, nullptr, nullptr, &written) || !::FileTimeToLocalFileTime(&written, &local) ||
      !::FileTimeToSystemTime(&local, &time))
    ::GetLocalTime(&time);
  info.tmz_date.tm_sec = time.wSecond;
  info.tmz_date.tm_min = time.wMinute;
  info.tmz_date.tm_hour = time.wHour;
  info.tmz_date.tm_mday = time.wDay;
  info.tmz_date.tm_mon = time.wMonth - 1u;  // minizip counts months from 0
  info.tmz_date.tm_year = time.wYear;
  WORD dosDate = 0, dosTime = 0;
  if (::FileTimeToDosDateTime(&local, &dosDate, &dosTime)) info.dosDate = (static_cast<uLong>(dosDate) << 16) | dosTime;
}

}  // namespace

std::string GetTempFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH, buffer);
  if (length == 0 || length > MAX_PATH) return {};
  return WideToAnsiText(std::wstring_view(buffer, length));
}

std::string GetTempFileNameWithPrefix(const std::string& prefix) {
  const std::string folder = GetTempFolder();
  if (folder.empty()) return {};
  wchar_t buffer[MAX_PATH + 1] = {};
  if (!::GetTempFileNameW(AnsiTextToWide(folder).c_str(), AnsiTextToWide(prefix).c_str(), 0, buffer))
    return {};
  return WideToAnsiText(buffer);
}

TZipWriterPtr CreateZipOnStream(std::unique_ptr<TStream> stream) {
  if (!stream) return nullptr;
  TZipWriterPtr writer(std::make_unique<TZipWriter>().release());
  writer->Stream = std::move(stream);
  zlib_filefunc64_def functions{};
  functions.zopen64_file = &WriterOpen;
  functions.zread_file = &WriterRead;
  functions.zwrite_file = &WriterWrite;
  functions.ztell64_file = &WriterTell;
  functions.zseek64_file = &WriterSeek;
  functions.zclose_file = &WriterClose;
  functions.zerror_file = &WriterError;
  functions.opaque = writer.get();
  writer->Zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
  if (!writer->Zip) return nullptr;
  return writer;
}

bool AddFileToZip(TZipWriter* zip, const std::string& filePath, const std::string& storedName) {
  if (!zip || !zip->Zip) return false;
  try {
    TUniqueFile file(::CreateFileW(AnsiTextToWide(filePath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    std::string entry = storedName;
    if (entry.empty()) entry = filePath.substr(filePath.find_last_of("\\/") + 1);
    for (char& c : entry)
      if (c == '\\') c = '/';
    zip_fileinfo info{};
    GetFileZipTime(file.get(), info);
    if (zipOpenNewFileInZip(zip->Zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) != ZIP_OK)
      return false;
    std::vector<char> block(100000);
    bool ok = true;
    for (;;) {
      DWORD read = 0;
      if (!::ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &read, nullptr)) {
        ok = false;
        break;
      }
      if (read == 0) break;
      if (zipWriteInFileInZip(zip->Zip, block.data(), read) != ZIP_OK) {
        ok = false;
        break;
      }
    }
    if (zipCloseFileInZip(zip->Zip) != ZIP_OK) ok = false;
    if (zip->Failed) ok = false;
    return ok;
  } catch (...) {
    return false;
  }
}

bool CloseZip(TZipWriterPtr& zip) {
  if (!zip) return false;
  bool ok = zip->Zip && zipClose(zip->Zip, nullptr) == ZIP_OK && !zip->Failed;
  zip->Zip = nullptr;
  ok = ok && zip->Stream->Commit();
  zip.reset();
  return ok;
}

void AbandonZip(TZipWriterPtr& zip) {
  zip.reset();
}
