// The built configuration program in the virtual desktop: one instance per user, a second start
// that hands over and ends, "UNLOAD" that ends the running one, and a delayed command from a
// program that is not a start of ours, which the running one ignores.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "config/app/uCBApp.h"
#include "config/app/uConfigProgram.h"
#include "objectmodel/SingleAppInstance.h"
#include "support/GeneralClasses.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace std::chrono_literals;

class TProgram {
 public:
  explicit TProgram(const std::string& args) {
    std::string command = "\"" + zqtest::ThisProgramFolder() + "ZelquarConfig.exe\"";
    if (!args.empty()) command += " " + args;
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const std::string folder = zqtest::ThisProgramFolder();
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
      throw std::runtime_error("the configuration program did not start");
    ::CloseHandle(pi.hThread);
    FProcess = pi.hProcess;
  }
  ~TProgram() {
    if (Running()) ::TerminateProcess(FProcess, 1);
    ::WaitForSingleObject(FProcess, 5000);
    ::CloseHandle(FProcess);
  }
  bool Running() const { return ::WaitForSingleObject(FProcess, 0) == WAIT_TIMEOUT; }
  bool Ends(std::chrono::milliseconds timeout = 30s) const {
    return zqtest::PumpUntil([this] { return !Running(); }, timeout);
  }
  DWORD ProcessId() const { return ::GetProcessId(FProcess); }

 private:
  HANDLE FProcess = nullptr;
};

HWND HandlerWindowOf(DWORD processId) {
  HWND found = nullptr;
  for (HWND window = ::FindWindowExA(nullptr, nullptr, kConfigHandlerWindowClass, nullptr); window;
       window = ::FindWindowExA(nullptr, window, kConfigHandlerWindowClass, nullptr)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == processId) found = window;
  }
  return found;
}

bool HasShownWindow(DWORD processId) {
  for (HWND window = ::GetTopWindow(nullptr); window; window = ::GetWindow(window, GW_HWNDNEXT)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == processId && ::IsWindowVisible(window)) return true;
  }
  return false;
}

// One round trip through the program's handler window: everything sent before it was handled.
bool RoundTrip(HWND window) {
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) != 0;
}

TEST(ConfigProgram, OneInstanceTakesOverLaterStartsAndEndsOnlyForOurUnload) {
  TProgram first("");
  HWND handler = nullptr;
  const bool found =
      zqtest::PumpUntil([&] { return (handler = HandlerWindowOf(first.ProcessId())) != nullptr; }, 60s);
  if (!found) {
    std::string seen;
    for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(w, &owner);
      char cls[128] = {}, title[128] = {};
      ::GetClassNameA(w, cls, sizeof(cls));
      ::GetWindowTextA(w, title, sizeof(title));
      seen += std::to_string(owner) + ":" + cls + ":" + title + "\n";
    }
    ADD_FAILURE() << "pid " << first.ProcessId() << " running " << first.Running() << "\n" << seen;
  }
  ASSERT_TRUE(found) << "the first instance shows its handler window";
  EXPECT_EQ(::FindWindowA(kConfigHandlerWindowClass, kConfigHandlerWindowTitle), handler)
      << "the center finds it by class and title";
  // The handler window comes before the user interface is built, which under load takes longer
  // than the system waits before it calls a program that takes no messages hung.
  ASSERT_TRUE(zqtest::PumpUntil([&] { return HasShownWindow(first.ProcessId()); }, 60s))
      << "the first instance shows its main window";

  // A second plain start hands over to the first and ends without a handler window of its own.
  {
    TProgram second("");
    EXPECT_TRUE(second.Ends()) << "a second start ends";
    EXPECT_EQ(HandlerWindowOf(second.ProcessId()), nullptr);
  }
  EXPECT_TRUE(first.Running());

  // The same message from a program that is no start of ours: no ticket, nothing happens.
  DWORD_PTR result = 0;
  ::SendMessageTimeoutA(handler, DelayedCBCommandMessage(), 3, 0, SMTO_ABORTIFHUNG, 10000, &result);
  ::SendMessageTimeoutA(HWND_BROADCAST, DelayedCBCommandMessage(), 3, 1, SMTO_ABORTIFHUNG, 2000, &result);
  ASSERT_TRUE(RoundTrip(handler));
  ASSERT_TRUE(RoundTrip(handler));
  EXPECT_TRUE(first.Running()) << "a foreign delayed command 3 ends nothing";
  EXPECT_EQ(HandlerWindowOf(first.ProcessId()), handler);

  // Our own "UNLOAD" ends the running instance.
  TProgram unload("UNLOAD");
  EXPECT_TRUE(unload.Ends());
  EXPECT_TRUE(first.Ends()) << "UNLOAD ends the user interface of the running instance";
}

TEST(ConfigProgram, UnloadWithNoRunningInstanceEndsWithoutAWindow) {
  TProgram unload("unload");
  EXPECT_TRUE(unload.Ends());
  EXPECT_EQ(HandlerWindowOf(unload.ProcessId()), nullptr);
}

// The program's start must know every control type the description may name; a unit whose
// registration is forgotten leaves its controls out of every window without an error.
TEST(ConfigProgram, StartRegistersEveryControlUnit) {
  RegisterConfigProgramClasses();
  for (const char* type : {"bomuicontrol", "tabular", "tabulargroup", "panel", "group", "splitter", "controlbar",
                           "oneof", "dynamic", "edit", "incrementalsearchedit", "memo", "hotkey", "checkbox",
                           "combobox", "commandbutton", "hyperlink", "label", "tabcontrol", "toolitemcommand",
                           "toolitemseparator", "toolitems", "listview", "treeview", "navpanel", "xpbars",
                           "findwindow"})
    EXPECT_NE(ClassesRegistry().Find(type), nullptr) << type;
}

}  // namespace
