#include "host64/HostLibraryFile.h"

#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "support/LoadedModuleMarks.h"
#include "support/SharedIdentifiers.h"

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

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(),
                                                  static_cast<int>(a.size()), b.data(),
                                                  static_cast<int>(b.size())) == CSTR_EQUAL;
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
  if (useProgramFolder || tempCopy.empty()) {
    choice.Path = programFile;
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
      choice.NeedRelogin = true;
      return choice;
    }
  }

  if (::CopyFileA(programFile.c_str(), tempCopy.c_str(), FALSE)) {
    ::SetFileAttributesA(tempCopy.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The fresh copy is checked too: between the copy and our open another process could have
    // replaced it.
    TUniqueFile held = OpenDenyingWrites(tempCopy);
    if (held && SameBytesAsProgramFile(held.get(), programFile)) {
      choice.Path = tempCopy;
      choice.Hold = std::move(held);
      return choice;
    }
  }
  choice.Path = programFile;
  return choice;
}

bool FindForeignModuleInSession(const std::string& path) {
  const std::string name = FileNameOf(path);
  if (name.empty()) return false;
  // Every copy of our library marks where it was loaded from; only when a path found no mark
  // does the slow walk of every process's modules answer.
  const TMarkedModuleAnswer marked = FindMarkedForeignModule(path);
  if (marked.Foreign || marked.Complete) return marked.Foreign;
  const long session = GetCurrentSessionId();
  const DWORD self = ::GetCurrentProcessId();

  TUniqueFile processes(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!processes) return false;
  PROCESSENTRY32 process{};
  process.dwSize = sizeof(process);
  for (BOOL more = ::Process32First(processes.get(), &process); more;
       more = ::Process32Next(processes.get(), &process)) {
    if (process.th32ProcessID == 0 || process.th32ProcessID == self) continue;
    if (GetProcessSessionId(process.th32ProcessID) != session) continue;
    TUniqueFile modules(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process.th32ProcessID));
    if (!modules) continue;
    MODULEENTRY32 module{};
    module.dwSize = sizeof(module);
    for (BOOL next = ::Module32First(modules.get(), &module); next; next = ::Module32Next(modules.get(), &module)) {
      if (SameTextIgnoringCase(module.szModule, name) && !SameTextIgnoringCase(module.szExePath, path)) return true;
    }
  }
  return false;
}

}  // namespace host64
