// The serving end of a command pipe of ours (see uCommandPipe.h): the center's command pipe and
// the configuration program's ticket pipe. One thread, a few pipe instances that hold the name for
// the whole run, one request a connection.
//
// The pipe is made for the user alone, and every instance the name may have is made at the start,
// so nobody can add an instance of their own beside ours. Windows refuses a first instance whose
// name exists, but Wine makes it beside the other program's, so the name counts as ours only once
// a client connection of our own names this process as its server; otherwise the holder is named.
//
// A client is served only when the system says its program lies in our folder. Any other client is
// let go at once, without a read or a write, with one log line naming its process and program: a
// program that connects again and again costs the pipe no more than that, and the other instances
// stay free for our own programs. Each read, write and wait for our clients is bounded.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Handles.h"

class TDropLog;

// How many instances the name has: more than a looping foreign client can keep busy at a time.
constexpr DWORD kCommandPipeInstances = 8;

class TCommandPipeServer {
 public:
  // Called on the pipe's thread with the client's process (as the system reads it from the pipe;
  // its program lies in our folder) and its request packet; returns the answer packet.
  using THandler = std::function<std::string(DWORD clientProcessId, const std::string& request)>;

  // logComponent names the program in the refusal's log line ("ControlCenter", "Configurator").
  TCommandPipeServer(std::wstring pipeName, THandler handler, std::string logComponent = "ControlCenter");
  ~TCommandPipeServer();
  TCommandPipeServer(const TCommandPipeServer&) = delete;
  TCommandPipeServer& operator=(const TCommandPipeServer&) = delete;

  // Makes the pipe's instances, confirms that a client reaches this process through the name,
  // and starts the thread. False when the name is held by another program (NameTaken; Holder
  // names it when it can be read) or the pipe could not be made (Error).
  bool Start();
  void Stop();

  bool NameTaken() const { return FNameTaken; }
  // "process <id> <program>" of the pipe's holder, or what could not be read of it.
  const std::string& Holder() const { return FHolder; }
  const std::string& Error() const { return FError; }
  const std::wstring& PipeName() const { return FName; }
  // Connections refused (for logs and tests).
  uint64_t RefusedCount() const { return FRefused.load(); }

 private:
  void Run() noexcept;
  void ServeClient(HANDLE pipe);
  bool ConfirmOwnName();
  void FindHolder();
  void CloseInstances();

  std::wstring FName;
  THandler FHandler;
  std::unique_ptr<TDropLog> FRefusals;
  std::vector<TUniqueFile> FPipes;
  TUniqueHandle FStop;
  std::thread FThread;
  bool FNameTaken = false;
  std::string FHolder, FError;
  std::atomic<uint64_t> FRefused{0};
};

// How long a client may take to write its request and to take the answer.
constexpr DWORD kPipeServerIoTimeoutMs = 2000;

// "<id> <program path>" of a process, for log lines and boxes.
std::string PipeProcessText(DWORD processId);
