// A stand-in for the 64-bit host: started by the center with "pid window flag events" (the four
// events inherited, "startup,shutdown,relogin,proceed" as handle numbers), it behaves as the
// environment variable ZQ_STUB_HOST_MODE says, and writes what it got to the file named by
// ZQ_STUB_HOST_LOG (one line each: "args <pid> <window> <flag>", "events ...", "pid <id>",
// "service <code> <lParam>", "end").
// In the modes ok, late and silent it first waits, as the real host does, until the center lets it
// proceed, and logs "proceed after the messenger" when the center's messenger server window
// existed then ("proceed before the messenger" otherwise).
//   ok        reports its thread (service code 73), sets the start-up event, serves until the
//             shut-down event or the center's end
//   late      sets the start-up event first and reports its thread only when the event
//             "Local\ZqStubHostGo" is set
//   relogin   sets the need-relogin event and ends
//   silent    reports nothing, waits for the shut-down event
//   stuck     reports nothing and heeds no event (a host hung in its start); ends when killed or
//             when the center ends
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/SharedIdentifiers.h"

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("ZQ_STUB_HOST_LOG");
  if (!path) return;
  if (FILE* file = std::fopen(path, "ab")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

bool MessengerServerOf(DWORD processId) {
  HWND window = nullptr;
  while ((window = ::FindWindowExA(HWND_MESSAGE, window, "zql_MessengerServerWindow", nullptr))) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == processId) return true;
  }
  return false;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  const std::string mode = std::getenv("ZQ_STUB_HOST_MODE") ? std::getenv("ZQ_STUB_HOST_MODE") : "ok";
  // "args pid window flag", then "events ..." with the fourth argument.
  const std::string line = commandLine;
  size_t cut = 0;
  for (int spaces = 0; spaces < 3 && cut != std::string::npos; ++spaces) cut = line.find(' ', cut ? cut + 1 : 0);
  Log("args " + line.substr(0, cut));
  if (cut != std::string::npos) Log("events " + line.substr(cut + 1));
  Log("pid " + std::to_string(::GetCurrentProcessId()));
  unsigned long centerPid = 0;
  unsigned long long window = 0, events[4] = {};
  int flag = 0;
  std::sscanf(commandLine, "%lu %llu %d %llu,%llu,%llu,%llu", &centerPid, &window, &flag, &events[0], &events[1],
              &events[2], &events[3]);
  const auto inherited = [&](int i) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(events[i])); };
  HANDLE startup = inherited(0);
  HANDLE shutdown = inherited(1);
  HANDLE relogin = inherited(2);
  HANDLE center = ::OpenProcess(SYNCHRONIZE, FALSE, centerPid);
  const UINT service = RegisterSharedMessages().ServiceMessage;
  MSG message;
  ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, for the orders

  const auto report = [&] {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), service, 73,
                          ::GetCurrentThreadId(), SMTO_NORMAL, 5000, &result);
  };
  if (mode == "stuck") {
    // Heeds nothing the center sends; ends with the center (or when killed), so that no orphan
    // lingers if the center never kills it.
    ::WaitForSingleObject(center ? center : ::GetCurrentProcess(), INFINITE);
    return 0;
  }
  if (mode == "ok" || mode == "late" || mode == "silent") {
    HANDLE waits[3];
    DWORD count = 0;
    for (HANDLE handle : {inherited(3), shutdown, center})
      if (handle) waits[count++] = handle;
    if (count == 0 || ::WaitForMultipleObjects(count, waits, FALSE, 60000) != WAIT_OBJECT_0) {
      Log("end");
      return 0;
    }
    Log(std::string("proceed ") + (MessengerServerOf(centerPid) ? "after" : "before") + " the messenger");
  }
  if (mode == "relogin") {
    ::SetEvent(relogin);
    Log("end");
    return 0;
  }
  if (mode == "ok") report();
  if (mode == "ok" || mode == "late") ::SetEvent(startup);
  HANDLE go = ::CreateEventA(nullptr, TRUE, FALSE, "Local\\ZqStubHostGo");
  bool reported = mode == "ok";
  for (;;) {
    HANDLE handles[3] = {shutdown, center, go};
    const DWORD count = (mode == "late" && !reported) ? 3 : 2;
    const DWORD result = ::MsgWaitForMultipleObjects(count, handles, FALSE, 60000, QS_ALLPOSTMESSAGE);
    if (result == WAIT_OBJECT_0 + 2 && count == 3) {
      report();
      reported = true;
      continue;
    }
    if (result == WAIT_OBJECT_0 + count) {
      while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message == service)
          Log("service " + std::to_string(message.wParam) + " " + std::to_string(message.lParam));
      continue;
    }
    break;
  }
  Log("end");
  return 0;
}
