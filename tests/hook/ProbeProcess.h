#pragma once
// What the cross-process hook tests share: the window program's message loop (a timer keeps
// messages coming, so the global hooks see the process), the receiver of the reports that the test
// copies of the hook library send back with WM_COPYDATA, and the library with its hook exports.
#include <windows.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/Handles.h"
#include "support/ProcAddress.h"
#include "tests/testlib/WinTest.h"

namespace zqtest {

// Retrieves messages until the program is ended or two minutes have passed.
inline void RetrieveMessagesUntilEnded() {
  MSG msg;
  const ULONGLONG deadline = ::GetTickCount64() + 120000;
  while (::GetTickCount64() < deadline && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

// A hidden window of its own class that hands each report of the code on as its fields: the text
// up to its closing NUL, split at ';'.
inline std::unique_ptr<TestWindow> MakeReportReceiver(
    const char* className, ULONG_PTR code,
    std::function<void(const std::vector<std::string>& fields)> onReport) {
  return std::make_unique<TestWindow>(
      TestWindow::Options{.className = className, .caption = "probe", .show = false},
      [code, onReport = std::move(onReport)](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT& result) {
        if (msg != WM_COPYDATA) return false;
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        if (cds->dwData == code && cds->cbData > 0 && cds->lpData) {
          std::istringstream in(std::string(static_cast<const char*>(cds->lpData), cds->cbData - 1));
          std::vector<std::string> fields;
          for (std::string field; std::getline(in, field, ';');) fields.push_back(field);
          onReport(fields);
        }
        result = TRUE;
        return true;
      });
}

// A test copy of the hook library, loaded here, with its two hook exports.
struct THookLibraryExports {
  TUniqueModule Library;
  BOOL(WINAPI* Install)() = nullptr;
  BOOL(WINAPI* Uninstall)() = nullptr;

  // False when the library or one of the exports is missing.
  bool Load(const char* name) {
    Library.reset(::LoadLibraryA(name));
    if (!Library) return false;
    Install = GetProcAddressAs<BOOL(WINAPI*)()>(Library.get(), "InstallMainHooks");
    Uninstall = GetProcAddressAs<BOOL(WINAPI*)()>(Library.get(), "UninstallMainHooks");
    return Install && Uninstall;
  }
};

}  // namespace zqtest
