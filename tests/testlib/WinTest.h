// Helpers for tests that work with real windows and processes under Windows (or Wine).
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/Handles.h"

namespace zqtest {

using namespace std::chrono_literals;

// Pumps this thread's messages until the condition holds or the time-out passes; never
// sleeps a fixed time. Returns whether the condition held.
bool PumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Pumps whatever is queued now, without waiting.
void PumpPending();

// A real top-level window of a test-owned class. The window procedure forwards every
// message to OnMessage when one is set; otherwise DefWindowProc answers.
class TestWindow {
 public:
  struct Options {
    std::string className = "ZqTestWindow";
    std::string caption = "Zelquar test window";
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD exStyle = 0;
    RECT rect{100, 100, 500, 400};
    HWND parentOrOwner = nullptr;
    bool show = true;
  };
  using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;

  TestWindow() : TestWindow(Options{}) {}
  explicit TestWindow(const Options& options, Handler handler = {});
  TestWindow(TestWindow&&) = delete;
  TestWindow& operator=(TestWindow&&) = delete;
  ~TestWindow();

  HWND hwnd() const { return FWindow.get(); }
  void Destroy() { FWindow.reset(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM) noexcept;
  Handler FHandler;
  TUniqueWindow FWindow;
};

// This test program started again as a helper process that runs ZQ_TEST_CHILD(name); program
// names a copy of it elsewhere to start instead (empty: this program itself).
class ChildProcess {
 public:
  ChildProcess(const std::string& name, const std::vector<std::string>& args = {},
               const std::string& program = {});
  ~ChildProcess();  // ends the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  DWORD pid() const { return FPid; }
  HANDLE process() const { return FProcess.get(); }
  // Waits (pumping this thread's messages) for the child to end; returns its exit code or
  // STILL_ACTIVE on time-out.
  DWORD Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
  void Terminate();
  // Closes this handle to the child, which then runs on unwatched (and is not ended here).
  void Detach() { FProcess.reset(); }

 private:
  TUniqueHandle FProcess;
  DWORD FPid = 0;
};

// The shown top-level window of the class that belongs to the given thread, or to any thread of
// this process when thread is 0. Other programs on the same desktop may show windows of the same
// class (menus, hint windows) at the same time: the first of the desktop need not be ours.
HWND OwnShownWindow(const char* windowClass, DWORD thread = 0);
// The same for a popup menu ("#32768").
inline HWND OwnShownMenu(DWORD thread = 0) { return OwnShownWindow(MAKEINTATOM(0x8000), thread); }

// For its life, HKEY_CURRENT_USER is a fresh key of this process's own: a test sets the user's
// values there, read by the code under test through the usual paths, without changing what the
// other programs of the session (the same user) read at the same time.
class PrivateCurrentUser {
 public:
  PrivateCurrentUser();
  ~PrivateCurrentUser();
  PrivateCurrentUser(const PrivateCurrentUser&) = delete;
  PrivateCurrentUser& operator=(const PrivateCurrentUser&) = delete;

  // Whether HKEY_CURRENT_USER now stands for the private key.
  bool Active() const { return FActive; }
  // The private key itself (what HKEY_CURRENT_USER stands for while Active).
  HKEY Key() const { return FKey.get(); }

 private:
  std::string FPath;  // below the real HKEY_CURRENT_USER
  TUniqueRegKey FKey;
  bool FActive = false;
};

// The full path of this test program and the folder it lives in (with a trailing "\").
std::string ThisProgramPath();
std::string ThisProgramFolder();

// Runs the command line and collects what the program printed (output and errors); false when it
// did not start or did not end within the time.
bool RunAndCapture(const std::string& command, std::string& output, DWORD timeoutMs = 30000);

}  // namespace zqtest
