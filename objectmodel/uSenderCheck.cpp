#include "objectmodel/uSenderCheck.h"

#include "support/Handles.h"

std::wstring GetOwnProgramFolder() {
  HMODULE self = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&GetOwnProgramFolder), &self))
    self = nullptr;
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring GetProcessImagePath(DWORD processId) {
  if (processId == 0) return {};
  TUniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return {};
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) return {};
  path.resize(size);
  return path;
}

namespace {
// The long form of a path, so that short and long spellings of one folder compare equal.
std::wstring LongPath(const std::wstring& path) {
  std::wstring out(32768, L'\0');
  const DWORD n = ::GetLongPathNameW(path.c_str(), out.data(), static_cast<DWORD>(out.size()));
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  return out;
}
}  // namespace

bool IsPathInFolder(const std::wstring& path, const std::wstring& folder) {
  if (path.empty() || folder.empty()) return false;
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return false;
  std::wstring a = LongPath(path.substr(0, slash + 1));
  std::wstring b = LongPath(folder);
  for (auto* s : {&a, &b}) {
    for (auto& c : *s)
      if (c == L'/') c = L'\\';
    if (s->empty() || s->back() != L'\\') s->push_back(L'\\');
  }
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool IsOwnProgramProcess(DWORD processId) {
  static const std::wstring folder = GetOwnProgramFolder();
  return IsPathInFolder(GetProcessImagePath(processId), folder);
}

bool IsOwnProgramWindow(HWND window) {
  DWORD processId = 0;
  if (!window || !::GetWindowThreadProcessId(window, &processId)) return false;
  return IsOwnProgramProcess(processId);
}
