#include "tests/testlib/WinTest.h"

#include <stdexcept>
#include <string>

namespace zqtest {

void PumpPending() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    PumpPending();
    if (condition()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return condition();
    // Wake on the next message, or re-check now and then for conditions that other
    // processes or threads change without sending us anything.
    const DWORD slice = static_cast<DWORD>(std::min<long long>(left.count(), 20));
    ::MsgWaitForMultipleObjectsEx(0, nullptr, slice, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

TestWindow::TestWindow(const Options& options, Handler handler) : FHandler(std::move(handler)) {
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  if (!::GetClassInfoExA(instance, options.className.c_str(), &wc)) {
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &TestWindow::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = options.className.c_str();
    if (!::RegisterClassExA(&wc)) throw std::runtime_error("RegisterClassEx failed");
  }
  const RECT& r = options.rect;
  HWND hwnd = ::CreateWindowExA(options.exStyle, options.className.c_str(), options.caption.c_str(),
                                options.style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                options.parentOrOwner, nullptr, instance, this);
  if (!hwnd) throw std::runtime_error("CreateWindowEx failed");
  FWindow.reset(hwnd);
  if (options.show) ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
}

TestWindow::~TestWindow() {
  FWindow.reset();
}

LRESULT CALLBACK TestWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  try {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<TestWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY) ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    LRESULT result = 0;
    if (self && self->FHandler && self->FHandler(hwnd, msg, wp, lp, result)) return result;
  } catch (...) {
    // A test handler that throws must not unwind through the system's dispatcher.
  }
  return ::DefWindowProcA(hwnd, msg, wp, lp);
}

std::string ThisProgramPath() {
  char path[MAX_PATH * 2] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof(path));
  return std::string(path, n);
}

HWND OwnShownWindow(const char* windowClass, DWORD thread) {
  for (HWND window = ::FindWindowExA(nullptr, nullptr, windowClass, nullptr); window;
       window = ::FindWindowExA(nullptr, window, windowClass, nullptr)) {
    DWORD process = 0;
    const DWORD owner = ::GetWindowThreadProcessId(window, &process);
    if (process != ::GetCurrentProcessId() || (thread != 0 && owner != thread)) continue;
    if (::IsWindowVisible(window)) return window;
  }
  return nullptr;
}

PrivateCurrentUser::PrivateCurrentUser()
    : FPath("SOFTWARE\\Velmora Tools\\Zelquar Tests\\User " + std::to_string(::GetCurrentProcessId())) {
  // A key left by an earlier process of the same id that did not end cleanly starts empty again.
  ::RegDeleteTreeA(HKEY_CURRENT_USER, FPath.c_str());
  if (::RegCreateKeyExA(HKEY_CURRENT_USER, FPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        FKey.put(), nullptr) != ERROR_SUCCESS)
    return;
  FActive = ::RegOverridePredefKey(HKEY_CURRENT_USER, FKey.get()) == ERROR_SUCCESS;
}

PrivateCurrentUser::~PrivateCurrentUser() {
  if (FActive) ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  FKey.reset();
  ::RegDeleteTreeA(HKEY_CURRENT_USER, FPath.c_str());
}

std::string ThisProgramFolder() {
  std::string path = ThisProgramPath();
  return path.substr(0, path.find_last_of("\\/") + 1);
}

bool RunAndCapture(const std::string& command, std::string& output, DWORD timeoutMs) {
  output.clear();
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 0)) return false;
  TUniqueHandle reader(read), writer(write);
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  PROCESS_INFORMATION process{};
  std::string line = command;
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    return false;
  TUniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
  writer.reset();  // the pipe ends when the program's copy is closed
  char buffer[256];
  DWORD n = 0;
  while (::ReadFile(read, buffer, sizeof(buffer), &n, nullptr) && n > 0) output.append(buffer, n);
  return ::WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

ChildProcess::ChildProcess(const std::string& name, const std::vector<std::string>& args,
                           const std::string& program) {
  std::string cmd = "\"" + (program.empty() ? ThisProgramPath() : program) + "\" --zq-child=" + name;
  for (const auto& a : args) cmd += " \"" + a + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // Under a loaded Wine the start of a process now and then fails once and succeeds when asked
  // again; a few tries keep that from failing the test that needed the child.
  DWORD error = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (::CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      error = 0;
      break;
    }
    error = ::GetLastError();
    ::Sleep(100 << attempt);
  }
  if (error != 0)
    throw std::runtime_error("CreateProcess failed for test child " + name + " (error " + std::to_string(error) +
                             ")");
  ::CloseHandle(pi.hThread);
  FProcess.reset(pi.hProcess);
  FPid = pi.dwProcessId;
}

ChildProcess::~ChildProcess() {
  Terminate();
}

DWORD ChildProcess::Wait(std::chrono::milliseconds timeout) {
  PumpUntil([&] { return ::WaitForSingleObject(FProcess.get(), 0) == WAIT_OBJECT_0; }, timeout);
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(FProcess.get(), &code);
  return code;
}

void ChildProcess::Terminate() {
  if (FProcess && ::WaitForSingleObject(FProcess.get(), 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(FProcess.get(), 1);
    ::WaitForSingleObject(FProcess.get(), 5000);
  }
}

}  // namespace zqtest
