// The center's end of its command pipe (see objectmodel/uCommandPipe.h): one thread, one pipe
// instance that holds the name for the whole run, one request a connection.
//
// The pipe is made first-instance-only and for the user alone; a name another program took first
// is found at Start (the holder is named, read from that program's own pipe). A client is served
// only when the system says its program lies in our folder; every other client gets a refusal and
// one log line naming its process and program. Each read, write and wait is bounded.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "support/Handles.h"

class TCommandPipeServer {
 public:
  // Called on the pipe's thread with the client's process (as the system reads it from the pipe;
  // its program lies in our folder) and its request packet; returns the answer packet.
  using THandler = std::function<std::string(DWORD clientProcessId, const std::string& request)>;

  explicit TCommandPipeServer(THandler handler);
  ~TCommandPipeServer();
  TCommandPipeServer(const TCommandPipeServer&) = delete;
  TCommandPipeServer& operator=(const TCommandPipeServer&) = delete;

  // Makes the pipe and starts its thread. False when the name is held by another program
  // (NameTaken; Holder names it when it can be read) or the pipe could not be made (Error).
  bool Start();
  void Stop();

  bool NameTaken() const { return FNameTaken; }
  // "process <id> <program>" of the pipe's holder, or what could not be read of it.
  const std::string& Holder() const { return FHolder; }
  const std::string& Error() const { return FError; }
  // Connections served and refused (for logs and tests).
  uint64_t RefusedCount() const { return FRefused.load(); }

 private:
  void Run() noexcept;
  void ServeClient();
  void FindHolder();

  THandler FHandler;
  TUniqueFile FPipe;
  TUniqueHandle FStop;
  std::thread FThread;
  bool FNameTaken = false;
  std::string FHolder, FError;
  std::atomic<uint64_t> FRefused{0};
};

// How long a client may take to write its request and to take the answer.
constexpr DWORD kPipeServerIoTimeoutMs = 2000;
