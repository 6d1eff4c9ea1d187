// The center's messenger server: a thread with the message-only window
// "zql_MessengerServerWindow" that takes requests from the clients, hands them to the center's
// named receivers, answers them, and sends the center's own messages to the registered clients.
//
// Requests arrive at the server window from any process of the session (lower-integrity ones
// included): packets are checked before anything reads them and malformed ones are dropped and
// logged. Each request's code is looked up in the table of roads (support/Roads.h): a code not
// there is refused, and the commands that steer the center itself are served only when they come
// through the center's command pipe (uCommandPipeServer), whose client's process the system names
// and whose program lies in our folder; no packet's word and no secret a program of the user can
// read counts for them. Pipe requests are served on the server's thread like the window's.
// Replies carry the request code and go only to messenger client windows of the process that
// sent the request. Replies, deferred work and server messages go out on a bounded set of
// short-lived delivery threads that send with a time-out, one send at a time per receiving
// process, with the center's own deferred work in a lane apart.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uMessengerRoutines.h"
#include "support/Handles.h"
#include "support/UtilityWindows.h"

// A named receiver of requests inside the center (the application object and the plugins).
class ICCMessageReceiver {
 public:
  virtual ~ICCMessageReceiver() = default;
  // kHandleLater finishes the request with HandleDeferredMessage on a delivery thread after the
  // reply was sent; any other value means done.
  virtual int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) = 0;
  virtual void HandleDeferredMessage(int32_t commandCode, const std::string& commandData) = 0;
  // A request answered kHandleLater whose deferred call was dropped (the delivery queue was
  // full): what the receiver took on for it is given back here, on the server's thread.
  virtual void DeferredMessageDropped(int32_t /*commandCode*/, const std::string& /*commandData*/) {}
};
constexpr int kHandleLater = 2;

// The request a receiver's HandleMessage is handling on this thread: the process the packet names
// as its sender, and whether that process is a registered client that proved it with the token
// the server handed to its client window at registration (and whose reply window, when the
// request has one, belongs to it). Win32 tells a message's receiver nothing about the sender:
// the token is what only the client's own process has read. Empty outside HandleMessage.
struct TRequestSender {
  DWORD ProcessId = 0;
  bool RegisteredClient = false;
  bool OwnRequest = false;  // the center's own code sent it (SendOwnRequest)
};
TRequestSender GetCurrentRequestSender();

// A registered client process.
class TClientProcessItem {
 public:
  TClientProcessItem(DWORD processId, HWND window) : FProcessId(processId), FWindow(window) {}
  // The window still belongs to the process.
  bool IsAlive() const;
  HWND GetWindow() const { return FWindow.load(); }
  void SetWindow(HWND window) { FWindow = window; }
  bool GetLastRequestId(int32_t& id) const {
    id = FLastRequestId;
    return FHasLastRequestId;
  }
  void SetLastRequestId(int32_t id) {
    FLastRequestId = id;
    FHasLastRequestId = true;
  }
  DWORD GetProcessId() const { return FProcessId; }
  // The center's process handle goes to a client once per registration: true for the first ask.
  bool TakeServerHandleTurn() { return !FServerHandleGiven.exchange(true); }
  void GiveBackServerHandleTurn() { FServerHandleGiven = false; }

 private:
  DWORD FProcessId;
  std::atomic<bool> FServerHandleGiven{false};
  std::atomic<HWND> FWindow;   // read by senders while a registration may replace it
  int32_t FLastRequestId = 0;  // guarded by the server's client lock
  bool FHasLastRequestId = false;
};

// One piece of work for a delivery thread: a packet to send, a deferred call, or both.
struct TDeferredProcessingThreadData {
  HWND TargetWindow = nullptr;
  uint32_t DwData = 0;
  std::string Packet;
  std::shared_ptr<ICCMessageReceiver> Receiver;
  int32_t CommandCode = 0;
  std::string CommandData;
};

// Limits of the delivery threads: how many run at once, how much work may wait for them, and
// how long one send may take before the receiving window is given up.
constexpr int kMaxDeliveryThreads = 16;
constexpr size_t kMaxQueuedDeliveries = 4096;
// Of those: what may wait for one receiving process, and how many threads the center's own
// deferred work may hold at once.
constexpr size_t kMaxQueuedPerProcess = 256;
constexpr int kOwnLaneDeliveryThreads = kMaxDeliveryThreads / 2;
constexpr UINT kDeliveryTimeoutMs = 5000;
// A delivery thread without work ends after this long.
constexpr unsigned kDeliveryThreadIdleMs = 500;
// A client's handshake answers are awaited this long.
constexpr UINT kHandshakeTimeoutMs = 1000;

class TCommandPipeServer;

class TMessengerServer {
 public:
  TMessengerServer();  // created suspended: Resume starts the thread
  ~TMessengerServer();
  TMessengerServer(const TMessengerServer&) = delete;
  TMessengerServer& operator=(const TMessengerServer&) = delete;

  // Starts the server thread and waits until its window exists; false when it could not.
  bool Resume();
  // Ends the thread: WM_CLOSE to the window, then waits for the thread.
  void Stop();

  HWND GetServerWindow() const { return FServerWindow.load(); }
  DWORD GetServerThreadId() const { return FServerThreadId.load(); }
  bool IsActive() const { return FActive.load(); }
  void SetActive(bool active) { FActive = active; }

  // Whether the center runs (not suspended, set up); registrations are refused without it.
  void SetApplicationRunningTest(std::function<bool()> isRunning);

  void RegisterReceiver(const std::string& name, std::shared_ptr<ICCMessageReceiver> receiver);
  void UnregisterReceiver(const ICCMessageReceiver* receiver);

  // Commands of a receiver that steer the center (reload, close, suspend, configuration folder)
  // are taken only through the command pipe, besides the codes the table of roads restricts so.
  // The application's receivers "ControlCenter" and "" start with codes 2, 3, 4, 10, 11 and 12.
  void RestrictCommandToOwnPrograms(const std::string& receiver, int32_t commandCode);
  bool IsRestrictedCommand(const std::string& receiver, int32_t commandCode) const;

  void Broadcast(const std::string& receiverPath, int32_t commandCode, const std::string& text);
  void SendToWindow(HWND window, const std::string& receiverPath, const std::string& text,
                    int32_t commandCode);
  void SendToClientProcess(DWORD processId, HWND targetWindow, const std::string& text, int32_t commandCode,
                           const std::string& receiverPath);
  void AnnounceToClients();
  void UnregisterAllClients(bool keepList);
  void NotifyMessengerClientsShutdown();
  void UnregisterClient(DWORD processId);
  bool IsRegisteredClient(DWORD processId);
  size_t ClientCount();
  // A handle of the center's process in the client window's process; only for the registered
  // client window with its token (the block), once per registration.
  HANDLE DuplicateServerProcessHandle(HWND clientWindow, const COPYDATASTRUCT* data);
  // What the server says of a client window that asks before it obeys a handshake
  // (kServerStatePacketCode): kServerState* bits.
  LRESULT ClientWindowState(HWND clientWindow, const COPYDATASTRUCT* data);
  // The token handed to the client window (empty when it has none).
  std::string TokenOfWindow(HWND clientWindow);

  // Requests dropped as malformed and refused by the sender check (counters for logs and tests;
  // GetDroppedDeliveries counts the delivery records dropped for a full queue).
  uint64_t MalformedRequestCount() const { return FMalformed.load(); }
  uint64_t RefusedRequestCount() const { return FRefused.load(); }

  // The center's own request for a window, through its own server so that it takes the same road
  // as a client's: admitted as the center's own only while this call sends it.
  bool SendOwnRequest(const std::string& receiver, int32_t commandCode, const std::string& data, HWND window);

  // Whether another program held the command pipe's name when the server started, and who.
  bool CommandPipeNameTaken() const { return FPipeNameTaken; }
  const std::string& CommandPipeHolder() const { return FPipeHolder; }
  // Connections the command pipe let go unserved (clients outside our program folder).
  uint64_t CommandPipeRefusedCount() const;
  // A request that came through the command pipe from the process the system named (its program
  // lies in our folder): served on the server's thread; returns the answer packet. Called on the
  // pipe's thread.
  std::string HandlePipeRequest(DWORD client, const std::string& packet);

 private:
  void Execute();
  void WindowProc(HWND window, TWindowMessage& message);
  LRESULT HandleCopyData(HWND replyWindow, const COPYDATASTRUCT* data);
  // Asks the table of roads and hands an allowed request to its receiver; false when refused.
  // pipeClient is the process the pipe's system named, 0 for a request at a window.
  bool ServeRequest(const TMessengerRequest& request, DWORD pipeClient, bool registeredClient,
                    const std::string& senderText, std::string& reply,
                    std::shared_ptr<ICCMessageReceiver>& deferredReceiver);
  // The one admission place for requests: what the system says about the asker, given to the
  // table of roads. Sets who asked for the receiver when it is admitted.
  bool AdmitRequest(const TMessengerRequest& request, DWORD pipeClient, bool registeredClient,
                    const std::string& senderText, TRequestSender& sender);
  struct TPipeJob;
  void StartCommandPipe();
  void CloseCommandPipe();
  void RunPipeJobs();
  static void FinishPipeJob(TPipeJob& job, bool served, std::string reply);
  bool IsReplyWindowAllowed(HWND replyWindow, bool requestRead, DWORD senderProcessId);
  LRESULT RegisterClient(HWND clientWindow);
  // Whether the proof is the token of the process's registered client window.
  bool IsClientTokenOf(DWORD processId, std::string_view proof);
  // Whether the block is the token of the registered client window given.
  bool IsClientWindowToken(HWND clientWindow, const COPYDATASTRUCT* data);
  void SweepClients();
  std::vector<std::shared_ptr<TClientProcessItem>> SnapshotClients();
  std::shared_ptr<TClientProcessItem> FindClient(DWORD processId);
  void LogDropped(const char* reason, const std::string& detail);
  TDropLog& RefusalLog(const std::string& why);

  DWORD FCreatorThreadId;
  std::atomic<DWORD> FServerThreadId{0};
  std::atomic<HWND> FServerWindow{nullptr};
  // Set once the clients were told that the center closes.
  std::atomic<bool> FClosing{false};
  std::unique_ptr<TCommandPipeServer> FPipe;
  bool FPipeNameTaken = false;
  std::string FPipeHolder;
  std::mutex FPipeJobLock;
  std::deque<std::shared_ptr<TPipeJob>> FPipeJobs;
  bool FPipeJobsClosed = false;
  std::thread FThread;
  TUniqueHandle FStarted;

  mutable std::mutex FReceiverLock;
  std::vector<std::pair<std::string, std::shared_ptr<ICCMessageReceiver>>> FReceivers;
  std::set<std::pair<std::string, int32_t>> FOwnProgramCommands;  // receiver names upper-cased

  std::mutex FClientLock;
  std::unordered_map<DWORD, std::shared_ptr<TClientProcessItem>> FClients;
  std::vector<std::shared_ptr<TClientProcessItem>> FKeptClients;
  // The token handed to each client window, with the window's process; a window keeps its token
  // while it lives (through a suspend and its registrations anew).
  std::unordered_map<HWND, std::pair<DWORD, std::string>> FTokens;

  std::atomic<bool> FActive{false};
  std::atomic<int> FBroadcasting{0};
  std::function<bool()> FIsApplicationRunning;
  std::mutex FApplicationLock;

  std::mutex FRefusalLogLock;
  std::map<std::string, std::unique_ptr<TDropLog>> FRefusalLogs;
  std::atomic<HWND> FOwnRequestWindow{nullptr};
  // Set by Stop: the only WM_CLOSE and WM_QUIT that end the server's thread come after it.
  std::atomic<bool> FStopping{false};
  std::atomic<uint64_t> FMalformed{0};
  std::atomic<uint64_t> FRefused{0};
  TDropLog FDropLog{"ControlCenter", "Messenger"};
  // Their own logs, so that a burst of other drops does not hide them.
  TDropLog FNoReceiverLog{"ControlCenter", "Messenger"};
  TDropLog FRepeatLog{"ControlCenter", "Messenger"};
};

// The process's server (one per center process).
bool StartMessengerServer();
void StopMessengerServer();
bool IsMessengerServerActive();
TMessengerServer* GetMessengerServer();

// Hands a record to the delivery threads; false when the queue was full and it was dropped.
bool StartDeliveryThread(TDeferredProcessingThreadData record);
// Runs one record on the calling thread.
void DeliverRecord(const TDeferredProcessingThreadData& record);
// Running delivery threads, the most that ran at once, and records dropped for a full queue.
int GetRunningDeliveryThreads();
int GetMaxDeliveryThreads();
uint64_t GetDroppedDeliveries();
void LogMessengerThreadStats();
