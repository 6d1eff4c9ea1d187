// A process that imports nothing but the system's base: it loads the hook library named on its
// command line, as a GUI process that gets hooked does, and prints what that cost while the
// process is idle (committed private memory) and which of the DLLs that the library binds at
// first call were loaded by its start and by its unload (none may be: both run under the loader
// lock, where loading another DLL must not happen).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr const wchar_t* kBoundAtFirstCall[] = {L"gdiplus.dll",  L"ole32.dll",   L"oleaut32.dll",
                                                L"shell32.dll", L"shlwapi.dll", L"comctl32.dll"};

// Committed private memory of the process, summed over its address space (the process counters
// are not kept by every implementation of the system).
SIZE_T PrivateBytes() {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION info{};
  for (const char* p = nullptr; ::VirtualQuery(p, &info, sizeof(info)) == sizeof(info);
       p = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < p) break;
  }
  return total;
}

std::string LoadedOnes() {
  std::string list;
  for (const wchar_t* dll : kBoundAtFirstCall)
    if (::GetModuleHandleW(dll)) {
      char name[32] = {};
      std::snprintf(name, sizeof(name), " %ls", dll);
      list += name;
    }
  return list.empty() ? " none" : list;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::printf("before-load:%s\n", LoadedOnes().c_str());
  const SIZE_T before = PrivateBytes();
  HMODULE library = ::LoadLibraryW(argv[1]);
  const SIZE_T after = PrivateBytes();
  std::printf("loaded %d\n", library ? 1 : 0);
  std::printf("private-kb-added %.1f\n", (static_cast<double>(after) - static_cast<double>(before)) / 1024.0);
  std::printf("bound-at-load:%s\n", LoadedOnes().c_str());
  if (library) ::FreeLibrary(library);
  std::printf("bound-at-unload:%s\n", LoadedOnes().c_str());
  std::fflush(stdout);
  return library ? 0 : 1;
}
