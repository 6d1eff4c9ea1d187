#include "support/LoadedModuleMarks.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "support/Handles.h"
#include "support/SharedIdentifiers.h"

namespace {

// Stand-ins for the library link this unit alone: nothing beyond kernel32 is used.
std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A slot holds the upper-cased full path, written once by the slot's creator before anyone uses it.
constexpr DWORD kSlotSize = MAX_PATH + 1;

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SlotName(const std::string& fileName, int slot) {
  return std::string("Local\\") + kProductGuid + "_ModuleMark_" + fileName + "_" + std::to_string(slot);
}

std::string OverflowName(const std::string& fileName) {
  return std::string("Local\\") + kProductGuid + "_ModuleMarkFull_" + fileName;
}

// The path in a slot; empty while its creator has not written it yet. The slot's bytes may come
// from anyone: only kSlotSize bytes are read and the text ends at the first zero.
std::string ReadSlot(HANDLE mapping) {
  TUniqueView view(::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kSlotSize));
  if (!view) return {};
  const char* text = static_cast<const char*>(view.get());
  return std::string(text, strnlen(text, kSlotSize));
}

TMarkedModuleAnswer FindMarkedForeignModule(const std::string& path, std::string* markedPath);

struct TMark {
  HMODULE Module;
  TUniqueHandle Held;
};
std::mutex gMarksLock;
std::vector<TMark> gMarks;

// A handle that keeps the slot (or the overflow mark) of this path alive.
TUniqueHandle HoldSlotFor(const std::string& path) {
  const std::string fileName = FileNameOf(path);
  for (int slot = 0; slot < kModuleMarkSlots; ++slot) {
    const std::string name = SlotName(fileName, slot);
    TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
    if (!mapping) {
      mapping.reset(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSlotSize, name.c_str()));
      if (!mapping) continue;
      if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, kSlotSize));
        if (!view) continue;
        std::memcpy(view.get(), path.c_str(), std::min<size_t>(path.size(), kSlotSize - 1));
        return mapping;
      }
    }
    // Someone else's slot (or a slot being written, which this path then does not share).
    if (ReadSlot(mapping.get()) == path) return mapping;
  }
  return TUniqueHandle(::CreateEventA(nullptr, TRUE, FALSE, OverflowName(fileName).c_str()));
}

}  // namespace

void MarkLoadedModule(HMODULE module) {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameA(module, buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::lock_guard<std::mutex> guard(gMarksLock);
  for (const auto& mark : gMarks)
    if (mark.Module == module) return;
  TUniqueHandle held = HoldSlotFor(UpperCase(std::string(buffer, length)));
  if (held) gMarks.push_back({module, std::move(held)});
}

void UnmarkLoadedModule(HMODULE module) {
  std::lock_guard<std::mutex> guard(gMarksLock);
  for (auto it = gMarks.begin(); it != gMarks.end(); ++it)
    if (it->Module == module) {
      gMarks.erase(it);
      return;
    }
}

TMarkedModuleAnswer FindMarkedForeignModule(const std::string& path) {
  return FindMarkedForeignModule(path, nullptr);
}

TForeignModule FindForeignModule(const std::string& path) {
  TForeignModule found;
  std::string markedPath;
  const TMarkedModuleAnswer marked = FindMarkedForeignModule(path, &markedPath);
  if (!marked.Foreign && marked.Complete) return found;
  const std::string fullPath = UpperCase(path);
  const std::string fileName = FileNameOf(fullPath);
  DWORD ownSession = 0;
  if (fileName.empty() || !::ProcessIdToSessionId(::GetCurrentProcessId(), &ownSession)) return found;
  TUniqueFile processes(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!processes) return found;
  PROCESSENTRY32 process{};
  process.dwSize = sizeof(process);
  for (BOOL more = ::Process32First(processes.get(), &process); more && !found.Found;
       more = ::Process32Next(processes.get(), &process)) {
    DWORD session = 0;
    if (process.th32ProcessID == 0 || !::ProcessIdToSessionId(process.th32ProcessID, &session) ||
        session != ownSession)
      continue;
    // One pass over the process's module list; the 32-bit modules of 32-bit processes are listed too.
    TUniqueFile modules(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process.th32ProcessID));
    if (!modules) continue;
    MODULEENTRY32 module{};
    module.dwSize = sizeof(module);
    int seen = 0;
    for (BOOL next = ::Module32First(modules.get(), &module); next && seen < 4096;
         next = ::Module32Next(modules.get(), &module), ++seen) {
      module.szModule[sizeof(module.szModule) - 1] = '\0';
      module.szExePath[sizeof(module.szExePath) - 1] = '\0';
      const std::string modulePath = UpperCase(module.szExePath);
      if (UpperCase(module.szModule) != fileName || modulePath == fullPath) continue;
      found.Found = true;
      found.ProcessId = process.th32ProcessID;
      found.ModulePath = module.szExePath;
      process.szExeFile[sizeof(process.szExeFile) - 1] = '\0';
      found.ProcessPath = process.szExeFile;
      TUniqueHandle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.th32ProcessID));
      char image[MAX_PATH + 1] = {};
      DWORD size = MAX_PATH;
      if (handle && ::QueryFullProcessImageNameA(handle.get(), 0, image, &size)) found.ProcessPath.assign(image, size);
      break;
    }
  }
  if (!found.Found && marked.Foreign) found.UnconfirmedMark = markedPath;
  return found;
}

namespace {

TMarkedModuleAnswer FindMarkedForeignModule(const std::string& path, std::string* markedPath) {
  TMarkedModuleAnswer answer;
  const std::string fullPath = UpperCase(path);
  const std::string fileName = FileNameOf(fullPath);
  if (fileName.empty()) return answer;
  // Slots come and go independently: every one is looked at, not only up to the first gap.
  for (int slot = 0; slot < kModuleMarkSlots && !answer.Foreign; ++slot) {
    TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_READ, FALSE, SlotName(fileName, slot).c_str()));
    if (!mapping) continue;
    const std::string marked = ReadSlot(mapping.get());
    if (!marked.empty() && marked != fullPath) {
      answer.Foreign = true;
      if (markedPath) *markedPath = marked;
    }
  }
  TUniqueHandle overflow(::OpenEventA(SYNCHRONIZE, FALSE, OverflowName(fileName).c_str()));
  answer.Complete = !overflow;
  return answer;
}

}  // namespace
