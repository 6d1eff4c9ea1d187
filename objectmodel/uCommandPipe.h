// The center's command pipe: the one way our other programs (the center's own switches, the
// configuration program) ask the running center for the commands that steer it (close, reload,
// suspend, resume, the pending configuration command).
//
// Windows does not say who sent a window message, and anything a program of the user can read,
// any other program of the user can read too. A pipe is different: the system tells each end the
// other end's process (GetNamedPipeClientProcessId, GetNamedPipeServerProcessId). The center serves
// a request only when the client's program lies in our program folder; the client writes only when
// the server is the running center, so a program that took the name first learns nothing.
//
// One request a connection: the messenger's request packet, answered by a reply packet whose id is
// the outcome (kPipeAnswer*). Both are bounded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

constexpr size_t kMaxPipeRequestSize = 64u * 1024u;
constexpr size_t kMaxPipeAnswerSize = 1024u * 1024u;
// How long the client waits for the pipe, for its write and for the answer, in all.
constexpr DWORD kPipeClientTimeoutMs = 10000;

constexpr int32_t kPipeAnswerRefused = 0;
constexpr int32_t kPipeAnswerServed = 1;

// The pipe's name in this session.
std::wstring CenterCommandPipeName();

// Whether a request of this code is served only through the pipe (the table of roads says so).
bool NeedsCommandPipe(int32_t commandCode);

enum class TPipeSendResult {
  Served,     // the center took the request; reply holds its answer
  Refused,    // the center answered and refused it
  NoCenter,   // no pipe, no answer in time, or the pipe's server is not the running center
};

// Sends one request (a packed request body, see PackRequestBody) to the running center through its
// pipe and waits for the answer (at most timeoutMs in all). The server is checked before anything
// is written: its process must be the center whose messenger server window is up, and its program
// must lie in our folder.
TPipeSendResult SendRequestThroughPipe(const std::string& requestBody, std::string* reply = nullptr,
                                       DWORD timeoutMs = kPipeClientTimeoutMs);

// The same through any pipe of ours: the packet goes only to a server that isServer accepts. Busy
// instances, another program's instance of the name and a request not taken are tried again until
// timeoutMs has passed.
TPipeSendResult SendPacketThroughPipe(const std::wstring& name, const std::function<bool(DWORD)>& isServer,
                                      const std::string& packet, std::string* reply, DWORD timeoutMs);

// Whether the process may be the server of our pipe: its program lies in our folder, and it is the
// center the single-instance mapping names (or, in the center's own process, whose messenger
// server window is up).
bool IsRunningCenterProcess(DWORD processId);

// Both ends' bounded transfers on a pipe opened for overlapped I/O: one whole message, given up
// after timeoutMs (the operation is cancelled). A read longer than maxBytes fails.
bool WritePipeMessage(HANDLE pipe, const std::string& message, DWORD timeoutMs);
bool ReadPipeMessage(HANDLE pipe, size_t maxBytes, std::string& message, DWORD timeoutMs);
