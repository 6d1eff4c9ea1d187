// A process that imports nothing but the system's base: it loads the hook library named on its
// command line, as a GUI process that gets hooked does, and prints what that cost while the
// process is idle (committed private memory, and the threads the library started) and which of
// the DLLs that the library binds at first call were loaded by its start and by its unload (none
// may be: both run under the loader lock, where loading another DLL must not happen).
// A hooked process has the window and drawing DLLs before the library comes (a hook is a window
// thing): they are loaded first, so that their own start is not counted as the library's.
#include <windows.h>
#include <tlhelp32.h>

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

int ThreadsOfThisProcess() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
  ::CloseHandle(snapshot);
  return count;
}

DWORD WINAPI WaitForStop(void* stop) { return ::WaitForSingleObject(stop, INFINITE); }

// What one more idle thread commits here: some systems commit a thread's whole stack (and a stack
// of their own for it) at once, whatever the thread asks for.
SIZE_T OneIdleThreadsBytes() {
  const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stop) return 0;
  const SIZE_T before = PrivateBytes();
  HANDLE thread =
      ::CreateThread(nullptr, 64 * 1024, &WaitForStop, stop, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  const SIZE_T after = PrivateBytes();
  ::SetEvent(stop);
  if (thread) {
    ::WaitForSingleObject(thread, 30000);
    ::CloseHandle(thread);
  }
  ::CloseHandle(stop);
  return thread && after > before ? after - before : 0;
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
  ::LoadLibraryW(L"user32.dll");
  ::LoadLibraryW(L"gdi32.dll");
  std::printf("before-load:%s\n", LoadedOnes().c_str());
  const SIZE_T idleThread = OneIdleThreadsBytes();
  const int threadsBefore = ThreadsOfThisProcess();
  const SIZE_T before = PrivateBytes();
  HMODULE library = ::LoadLibraryW(argv[1]);
  const SIZE_T after = PrivateBytes();
  const int threadsAdded = ThreadsOfThisProcess() - threadsBefore;
  std::printf("threads-added %d\n", threadsAdded);
  std::printf("loaded %d\n", library ? 1 : 0);
  std::printf("private-kb-added %.1f\n", (static_cast<double>(after) - static_cast<double>(before)) / 1024.0);
  // The same beside what the platform commits for those threads' stacks alone.
  const double perThread = static_cast<double>(idleThread) / 1024.0;
  std::printf("private-kb-per-idle-thread %.1f\n", perThread);
  std::printf("private-kb-added-beside-thread-stacks %.1f\n",
              (static_cast<double>(after) - static_cast<double>(before)) / 1024.0 - perThread * threadsAdded);
  std::printf("bound-at-load:%s\n", LoadedOnes().c_str());
  if (library) ::FreeLibrary(library);
  std::printf("bound-at-unload:%s\n", LoadedOnes().c_str());
  std::fflush(stdout);
  return library ? 0 : 1;
}
