#include "host64/HostLibraryFile.h"

#include <algorithm>
#include <vector>

namespace host64 {

namespace {

// Read access; others may read (and load) the file but not write, rename or delete it.
TUniqueFile OpenDenyingWrites(const std::string& path) {
  return TUniqueFile(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameBytesAsProgramFile(HANDLE copy, const std::string& programFile) {
  TUniqueFile original(::CreateFileA(programFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return original && FilesHaveEqualBytes(copy, original.get());
}

}  // namespace

bool FilesHaveEqualBytes(HANDLE first, HANDLE second) {
  LARGE_INTEGER size1{}, size2{};
  if (!::GetFileSizeEx(first, &size1) || !::GetFileSizeEx(second, &size2) || size1.QuadPart != size2.QuadPart)
    return false;
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(first, zero, nullptr, FILE_BEGIN) || !::SetFilePointerEx(second, zero, nullptr, FILE_BEGIN))
    return false;
  std::vector<char> a(64 * 1024), b(64 * 1024);
  LONGLONG left = size1.QuadPart;
  while (left > 0) {
    const DWORD want = static_cast<DWORD>(std::min<LONGLONG>(left, static_cast<LONGLONG>(a.size())));
    DWORD got1 = 0, got2 = 0;
    if (!::ReadFile(first, a.data(), want, &got1, nullptr) || !::ReadFile(second, b.data(), want, &got2, nullptr))
      return false;
    if (got1 != want || got2 != want || !std::equal(a.begin(), a.begin() + want, b.begin())) return false;
    left -= want;
  }
  return true;
}

TLibraryChoice ChooseHookLibraryFile(const std::string& programFile, const std::string& tempCopy,
                                     bool useProgramFolder) {
  TLibraryChoice choice;
  choice.Path = programFile;
  if (useProgramFolder) return choice;
  if (tempCopy.empty()) {
    choice.FallBack = "no folder for the copy";
    return choice;
  }

  if (FileExists(tempCopy)) {
    TUniqueFile held = OpenDenyingWrites(tempCopy);
    if (held && SameBytesAsProgramFile(held.get(), programFile)) {
      choice.Path = tempCopy;
      choice.Hold = std::move(held);
      return choice;
    }
    held.reset();
    if (!::DeleteFileA(tempCopy.c_str())) {
      choice.FallBack = "another file of that name is held open";
      return choice;
    }
  }

  if (!::CopyFileA(programFile.c_str(), tempCopy.c_str(), FALSE)) {
    choice.FallBack = "the copy cannot be written";
    return choice;
  }
  ::SetFileAttributesA(tempCopy.c_str(), FILE_ATTRIBUTE_NORMAL);
  // The fresh copy is checked too: between the copy and our open another process could have
  // replaced it.
  TUniqueFile held = OpenDenyingWrites(tempCopy);
  if (held && SameBytesAsProgramFile(held.get(), programFile)) {
    choice.Path = tempCopy;
    choice.Hold = std::move(held);
    return choice;
  }
  choice.FallBack = "the copy changed once written";
  return choice;
}

}  // namespace host64
