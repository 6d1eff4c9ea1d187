#include "center/uMessengerServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <string_view>

#include "objectmodel/uCommandPipeServer.h"
#include "objectmodel/uCommandPipe.h"
#include "objectmodel/uSenderCheck.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/InitLog.h"
#include "support/Roads.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncs.h"

namespace {

constexpr char kMessengerProcessIdProp[] = "{DC1B9555-736A-4514-A849-680B9B945802}";
constexpr UINT_PTR kSweepTimerId = 1;
constexpr UINT kSweepPeriodMs = 1000;
// Wakes the server's thread for the requests the command pipe queued. Anybody may post it: it
// only makes the thread look at its own queue.
constexpr UINT kPipeJobsMessage = WM_APP + 1;
// How long the pipe's thread waits for the server's thread to serve a request (less than the
// client waits in all).
constexpr DWORD kPipeServeTimeoutMs = 8000;

// A messenger window of one of our client classes.
bool IsClientClassWindow(HWND window) {
  char name[64] = {};
  if (!window || !::GetClassNameA(window, name, sizeof(name))) return false;
  const std::string_view className(name);
  return className == kHookMessengerClientWindowClass || className == kConfigMessengerClientWindowClass;
}

DWORD WindowProcessId(HWND window) {
  DWORD processId = 0;
  return window && ::GetWindowThreadProcessId(window, &processId) ? processId : 0;
}

struct TProcessWindowSearch {
  DWORD ProcessId;
  HWND Window;
  bool Found;
};

BOOL CALLBACK FindWindowOfProcess(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<TProcessWindowSearch*>(param);
  // Only a child whose top-level window is the one named: the desktop's "children" are every
  // top-level window of the session.
  if (WindowProcessId(window) == search.ProcessId && ::GetAncestor(window, GA_ROOT) == search.Window)
    search.Found = true;
  return !search.Found;
}

BOOL CALLBACK FindLinkOfProcess(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<TProcessWindowSearch*>(param);
  if (WindowProcessId(window) == search.ProcessId && GetLinkedWindowProp(window) == search.Window) search.Found = true;
  return !search.Found;
}

// A window of the asking process: its own, or the top-level window one of its windows lives in (a
// child window hosted across processes, whose press the asker's mouse hook saw), or the window
// one of its top-level windows is linked to (a store app's frame).
bool IsAskersWindow(HWND window, DWORD asker) {
  if (!window || !asker || !::IsWindow(window) || window == ::GetDesktopWindow()) return false;
  if (WindowProcessId(window) == asker) return true;
  TProcessWindowSearch search{asker, window, false};
  ::EnumChildWindows(window, &FindWindowOfProcess, reinterpret_cast<LPARAM>(&search));
  if (!search.Found) ::EnumWindows(&FindLinkOfProcess, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// The window a request names: the first field, but for a snap (88) the second, after the monitor.
HWND NamedWindow(int32_t commandCode, const std::string& data) {
  int position = 1;
  int32_t monitor = 0;
  if (commandCode == 88 && !ReadMessageIntegerField(data, position, monitor)) return nullptr;
  HWND window = nullptr;
  return ReadMessageHandleField(data, position, window) ? window : nullptr;
}

WPARAM HandshakeWParam(THandshakeCode code) {
  return MAKEWPARAM(code, siMain);
}

void WriteMessengerLog(const std::vector<std::string>& fields) {
  if (IsEventLoggerEnabled()) WriteInitLogFields(fields);
}

// ---- Delivery threads: a bounded number, fed from lanes. Sends to one process go one at a time
// in their own lane, so a window that answers slowly holds one thread, not all of them; the
// center's own deferred work has a lane of its own with a few threads.

constexpr uint64_t kOwnLane = uint64_t{1} << 32;

uint64_t LaneOf(const TDeferredProcessingThreadData& record) {
  if (!record.TargetWindow) return kOwnLane;
  DWORD processId = 0;
  ::GetWindowThreadProcessId(record.TargetWindow, &processId);
  return processId;  // 0 for a window that is gone: those sends fail at once
}

class TDeliveryPool : public std::enable_shared_from_this<TDeliveryPool> {
 public:
  bool Post(TDeferredProcessingThreadData record) {
    const uint64_t key = LaneOf(record);
    std::lock_guard<std::mutex> guard(FLock);
    TLane& lane = FLanes[key];
    if (FQueued >= kMaxQueuedDeliveries || (key != kOwnLane && lane.Queue.size() >= kMaxQueuedPerProcess)) {
      ++FDropped;
      if (lane.Queue.empty() && lane.Active == 0) FLanes.erase(key);
      return false;
    }
    FStartable -= Startable(key, lane);
    lane.Queue.push_back(std::move(record));
    FStartable += Startable(key, lane);
    ++FQueued;
    MakeReady(key, lane);
    if (FIdle > 0) FWork.notify_one();
    // An idle thread counts as taken once as many deliveries may start as there are idle threads:
    // a woken thread may not have run yet, so the idle count alone would let a burst pile up
    // behind one thread.
    if (FStartable > static_cast<size_t>(FIdle + FStarting) && FRunning < kMaxDeliveryThreads) {
      ++FRunning;
      ++FStarting;
      FMax = std::max(FMax.load(), FRunning.load());
      try {
        std::thread([self = shared_from_this()] { self->Run(); }).detach();
      } catch (...) {
        --FRunning;
        --FStarting;
        if (FRunning == 0) {
          // No thread can take the work: it would wait for ever.
          FDropped += FQueued;
          FQueued = 0;
          FStartable = 0;
          FLanes.clear();
          FReady.clear();
          return false;
        }
      }
    }
    return true;
  }

  int Running() const { return FRunning.load(); }
  int Max() const { return FMax.load(); }
  uint64_t Dropped() const { return FDropped.load(); }

 private:
  struct TLane {
    std::deque<TDeferredProcessingThreadData> Queue;
    int Active = 0;
    bool Ready = false;
  };

  static int LaneLimit(uint64_t key) { return key == kOwnLane ? kOwnLaneDeliveryThreads : 1; }
  // How many of the lane's records could start now.
  static size_t Startable(uint64_t key, const TLane& lane) {
    const int free = LaneLimit(key) - lane.Active;
    return free <= 0 ? 0 : std::min(lane.Queue.size(), static_cast<size_t>(free));
  }

  void MakeReady(uint64_t key, TLane& lane) {
    if (!lane.Ready && !lane.Queue.empty() && lane.Active < LaneLimit(key)) {
      lane.Ready = true;
      FReady.push_back(key);
    }
  }

  // A thread ends once no work came for a moment; under a stream of requests it serves the next
  // one instead of leaving it to a new thread (creating a thread costs more than a delivery).
  void Run() noexcept {
    std::unique_lock<std::mutex> lock(FLock);
    --FStarting;
    for (;;) {
      if (FReady.empty()) {
        ++FIdle;
        const bool work = FWork.wait_for(lock, std::chrono::milliseconds(kDeliveryThreadIdleMs),
                                         [this] { return !FReady.empty(); });
        --FIdle;
        if (!work) {
          --FRunning;
          return;
        }
      }
      const uint64_t key = FReady.front();
      FReady.pop_front();
      TLane& lane = FLanes[key];
      lane.Ready = false;
      if (lane.Queue.empty()) continue;
      FStartable -= Startable(key, lane);
      TDeferredProcessingThreadData record = std::move(lane.Queue.front());
      lane.Queue.pop_front();
      --FQueued;
      ++lane.Active;
      FStartable += Startable(key, lane);
      MakeReady(key, lane);
      lock.unlock();
      TDeferredProcessingThreadData deferred;
      try {
        if (key != kOwnLane && record.Receiver) {
          // The deferred part follows the reply in the center's own lane.
          deferred.Receiver = std::move(record.Receiver);
          deferred.CommandCode = record.CommandCode;
          deferred.CommandData = std::move(record.CommandData);
        }
        DeliverRecord(record);
      } catch (...) {
        // A delivery's failure must not end the process.
      }
      record = TDeferredProcessingThreadData{};
      if (deferred.Receiver) Post(std::move(deferred));
      lock.lock();
      TLane& done = FLanes[key];
      FStartable -= Startable(key, done);
      --done.Active;
      FStartable += Startable(key, done);
      MakeReady(key, done);
      if (done.Queue.empty() && done.Active == 0) FLanes.erase(key);
    }
  }

  std::mutex FLock;
  std::condition_variable FWork;
  std::unordered_map<uint64_t, TLane> FLanes;
  std::deque<uint64_t> FReady;  // lanes with work below their limit, in turn
  size_t FQueued = 0;
  size_t FStartable = 0;  // records that a thread could take now (within their lane's limit)
  int FIdle = 0;
  int FStarting = 0;  // threads made that have not looked for work yet
  std::atomic<int> FRunning{0};
  std::atomic<int> FMax{0};
  std::atomic<uint64_t> FDropped{0};
};

const std::shared_ptr<TDeliveryPool>& DeliveryPool() {
  static const auto pool = std::make_shared<TDeliveryPool>();
  return pool;
}

std::mutex gServerLock;
std::unique_ptr<TMessengerServer> gServer;

// Who sent a request at a window, as far as it can be told: only the packet names a process, so
// the line says it is the packet's word, and adds the reply window's process when there is one.
std::string WindowSenderText(const TMessengerRequest& request, HWND replyWindow) {
  std::string text = "the packet names " + std::to_string(request.SenderProcessId) + " " +
                     WideToUtf8(GetProcessImagePath(request.SenderProcessId));
  if (const DWORD replyProcess = WindowProcessId(replyWindow))
    text += " (reply window of " + std::to_string(replyProcess) + " " + WideToUtf8(GetProcessImagePath(replyProcess)) + ")";
  return text;
}

}  // namespace

// A request the command pipe read, served on the server's thread.
struct TMessengerServer::TPipeJob {
  TMessengerRequest Request;
  DWORD ProcessId = 0;
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  bool Served = false;
  std::string Reply;
};

// ---- Records and delivery

void DeliverRecord(const TDeferredProcessingThreadData& record) {
  if (record.TargetWindow) {
    COPYDATASTRUCT data{record.DwData, static_cast<DWORD>(record.Packet.size()),
                        const_cast<char*>(record.Packet.data())};
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(record.TargetWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                          SMTO_NORMAL | SMTO_ABORTIFHUNG, kDeliveryTimeoutMs, &answer);
  }
  if (record.Receiver) {
    try {
      record.Receiver->HandleDeferredMessage(record.CommandCode, record.CommandData);
    } catch (...) {
      // The deferred part's failures are swallowed.
    }
  }
}

bool StartDeliveryThread(TDeferredProcessingThreadData record) {
  return DeliveryPool()->Post(std::move(record));
}
int GetRunningDeliveryThreads() {
  return DeliveryPool()->Running();
}
int GetMaxDeliveryThreads() {
  return DeliveryPool()->Max();
}
uint64_t GetDroppedDeliveries() {
  return DeliveryPool()->Dropped();
}

void LogMessengerThreadStats() {
  WriteMessengerLog({"ControlCenter", "Messenger", "ThreadStats", std::to_string(GetRunningDeliveryThreads()),
                     std::to_string(GetMaxDeliveryThreads())});
}

// ---- Clients

bool TClientProcessItem::IsAlive() const {
  DWORD processId = 0;
  const HWND window = FWindow.load();
  return window && ::GetWindowThreadProcessId(window, &processId) && processId == FProcessId;
}

// ---- The server

TMessengerServer::TMessengerServer()
    : FCreatorThreadId(::GetCurrentThreadId()), FStarted(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  for (const char* receiver : {"ControlCenter", ""})
    for (const int32_t code : {2, 3, 4, 10, 11, 12}) RestrictCommandToOwnPrograms(receiver, code);
}

TMessengerServer::~TMessengerServer() {
  Stop();
}

bool TMessengerServer::Resume() {
  if (FThread.joinable()) return GetServerWindow() != nullptr;
  FThread = std::thread([this] { Execute(); });
  ::WaitForSingleObject(FStarted.get(), 10000);
  return GetServerWindow() != nullptr;
}

void TMessengerServer::Stop() {
  if (!FThread.joinable()) return;
  FStopping = true;
  if (const HWND window = GetServerWindow()) ::PostMessageA(window, WM_CLOSE, 0, 0);
  const DWORD threadId = GetServerThreadId();
  if (threadId) ::PostThreadMessageA(threadId, WM_QUIT, 0, 0);
  FThread.join();
}

void TMessengerServer::Execute() {
  FServerThreadId = ::GetCurrentThreadId();
  HWND window = CreateUtilityWindow(HWND_MESSAGE, kMessengerServerWindowClass, WS_POPUP,
                                    MakeWindowMethod<&TMessengerServer::WindowProc>(this), WS_EX_TOOLWINDOW);
  if (window) {
    // Clients live in processes of every integrity level (the hook library is in all of them).
    AllowMessageFromAnyIntegrity(window, MessengerHandshakeMessage());
    AllowMessageFromAnyIntegrity(window, WM_COPYDATA);
    ::SetTimer(window, kSweepTimerId, kSweepPeriodMs, nullptr);
  }
  // Before the window is published: a client that finds the server finds the pipe.
  if (window) StartCommandPipe();
  FServerWindow = window;
  ::SetEvent(FStarted.get());
  if (!window) return;

  MSG msg;
  for (;;) {
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // The loop ends only on the server's own stop.
      static TDropLog foreignQuit("ControlCenter", "Messenger");
      if (CenterLoopQuitIsOurs(FStopping.load(), foreignQuit)) break;
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  FServerWindow = nullptr;
  CloseCommandPipe();
  ::KillTimer(window, kSweepTimerId);
  DestroyUtilityWindow(window);
}

void TMessengerServer::WindowProc(HWND window, TWindowMessage& message) {
  switch (message.Msg) {
    case WM_CLOSE:
      // Any program can send this window WM_CLOSE: only the server's own stop ends it.
      if (FStopping.load()) {
        ::PostQuitMessage(0);
      } else {
        static TDropLog foreignClose("ControlCenter", "Messenger");
        foreignClose.Dropped("ForeignClose", "a WM_CLOSE that the server did not post: ignored");
      }
      message.Result = 0;
      return;
    case WM_QUERYENDSESSION:
      message.Result = 1;
      return;
    case kPipeJobsMessage:
      RunPipeJobs();
      message.Result = 0;
      return;
    case WM_ENDSESSION:
      message.Result = 0;
      return;
    case WM_TIMER:
      if (message.WParam == kSweepTimerId) {
        SweepClients();
        message.Result = 0;
        return;
      }
      break;
    case WM_COPYDATA:
      if (const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
          window == GetServerWindow() && data &&
          (data->dwData == kTokenCheckPacketCode || data->dwData == kServerProcessPacketCode ||
           data->dwData == kServerStatePacketCode)) {
        const auto client = reinterpret_cast<HWND>(message.WParam);
        if (data->dwData == kServerStatePacketCode)
          message.Result = ClientWindowState(client, data);
        else
          message.Result = data->dwData == kTokenCheckPacketCode
                               ? (IsClientWindowToken(client, data) ? 1 : 0)
                               : reinterpret_cast<LRESULT>(DuplicateServerProcessHandle(client, data));
        return;
      }
      message.Result =
          HandleCopyData(reinterpret_cast<HWND>(message.WParam), reinterpret_cast<const COPYDATASTRUCT*>(message.LParam));
      return;
    default:
      if (message.Msg == MessengerHandshakeMessage() && window == GetServerWindow()) {
        if (message.WParam == HandshakeWParam(hcRegister))
          message.Result = RegisterClient(reinterpret_cast<HWND>(message.LParam));
        else
          message.Result = 0;
        return;
      }
      break;
  }
  message.Result = ::DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
}

TDropLog& TMessengerServer::RefusalLog(const std::string& why) {
  // One rate-limited line per reason: a flood of one kind does not hide a refusal of another.
  // The reasons are the table's few fixed words.
  std::lock_guard<std::mutex> guard(FRefusalLogLock);
  auto& log = FRefusalLogs[why];
  if (!log) log = std::make_unique<TDropLog>("ControlCenter", "Messenger");
  return *log;
}

void TMessengerServer::LogDropped(const char* reason, const std::string& detail) {
  FDropLog.Dropped(reason, detail);
}

bool TMessengerServer::IsReplyWindowAllowed(HWND replyWindow, bool requestRead, DWORD senderProcessId) {
  if (!IsClientClassWindow(replyWindow)) return false;
  if (!requestRead) return true;  // no process named: the empty reply goes to a client window
  return WindowProcessId(replyWindow) == senderProcessId;
}

bool TMessengerServer::IsClientTokenOf(DWORD processId, std::string_view proof) {
  std::lock_guard<std::mutex> guard(FClientLock);
  const auto client = FClients.find(processId);
  if (client == FClients.end()) return false;
  const HWND window = client->second->GetWindow();
  const auto token = FTokens.find(window);
  return token != FTokens.end() && token->second.first == processId && WindowProcessId(window) == processId &&
         SameSecret(token->second.second, proof);
}

bool TMessengerServer::IsClientWindowToken(HWND clientWindow, const COPYDATASTRUCT* data) {
  if (!IsActive() || data->cbData != kClientTokenSize || !data->lpData) return false;
  const std::string token(static_cast<const char*>(data->lpData), data->cbData);
  const DWORD processId = WindowProcessId(clientWindow);
  const auto client = FindClient(processId);
  return client && client->GetWindow() == clientWindow && IsClientTokenOf(processId, token);
}

LRESULT TMessengerServer::ClientWindowState(HWND clientWindow, const COPYDATASTRUCT* data) {
  // Tells nothing secret: whether that window is still a registered client with the token it
  // names (a wrong token reads as not registered), and whether the center closes.
  LRESULT state = FClosing.load() ? kServerStateClosing : 0;
  if (data->cbData == kClientTokenSize && data->lpData && IsClientWindowToken(clientWindow, data))
    state |= kServerStateRegistered;
  return state;
}

std::string TMessengerServer::TokenOfWindow(HWND clientWindow) {
  std::lock_guard<std::mutex> guard(FClientLock);
  const auto token = FTokens.find(clientWindow);
  return token == FTokens.end() ? std::string() : token->second.second;
}

namespace {
thread_local TRequestSender gCurrentSender;
}  // namespace

TRequestSender GetCurrentRequestSender() {
  return gCurrentSender;
}

LRESULT TMessengerServer::HandleCopyData(HWND replyWindow, const COPYDATASTRUCT* data) {
  if (!IsActive()) return kRequestRefused;

  // The packet is copied out of the sender's block first; a block whose size or address cannot
  // be right is not read at all.
  std::string packet;
  uint32_t dwData = 0;
  bool sane = data && data->cbData <= kMaxMessengerPacketSize && (data->cbData == 0 || data->lpData);
  if (sane) {
    packet.assign(static_cast<const char*>(data->lpData), data->cbData);
    dwData = static_cast<uint32_t>(data->dwData);
  }
  TMessengerRequest request;
  std::string proof;
  bool idRead = false;
  const bool readable = sane && ReadRequest(packet, request, idRead, &proof) && dwData == kRequestPacketCode;
  if (!readable) {
    ++FMalformed;
    LogDropped("MalformedRequest", std::to_string(data ? data->cbData : 0));
  }

  // A request of a registered client is one that carries its token.
  const bool fromClient = readable && IsClientTokenOf(request.SenderProcessId, proof);
  bool ignored = false;
  if (fromClient && request.Id != kNoRequestId) {
    if (const auto client = FindClient(request.SenderProcessId)) {
      std::lock_guard<std::mutex> guard(FClientLock);
      int32_t last = 0;
      if (client->GetLastRequestId(last) && last == request.Id)
        ignored = true;
      else
        client->SetLastRequestId(request.Id);
    }
  }
  // A sender that retried after a time-out sends the same packet again: served once.
  if (ignored)
    FRepeatLog.Dropped("RepeatedRequest", request.Receiver + "," + std::to_string(request.CommandCode) + "," +
                                              std::to_string(request.SenderProcessId) + "," +
                                              std::to_string(request.Id));

  std::string reply;
  std::shared_ptr<ICCMessageReceiver> deferredReceiver;
  if (readable && !ignored) {
    const bool registeredClient =
        fromClient && (!replyWindow || WindowProcessId(replyWindow) == request.SenderProcessId);
    ServeRequest(request, 0, registeredClient, WindowSenderText(request, replyWindow), reply, deferredReceiver);
  }

  ::ReplyMessage(1);

  if (ignored) return 1;
  if (replyWindow && !IsReplyWindowAllowed(replyWindow, readable, request.SenderProcessId)) {
    LogDropped("RefusedReplyWindow", std::to_string(reinterpret_cast<uintptr_t>(replyWindow)));
    replyWindow = nullptr;
  }
  if (replyWindow || deferredReceiver) {
    TDeferredProcessingThreadData record;
    if (replyWindow) {
      record.TargetWindow = replyWindow;
      record.DwData = kRequestPacketCode;
      record.Packet = PackReply(idRead ? request.Id : 0, reply);
    }
    if (deferredReceiver) {
      record.Receiver = std::move(deferredReceiver);
      record.CommandCode = request.CommandCode;
      record.CommandData = request.CommandData;
    }
    const auto dropped = record.Receiver;
    if (!StartDeliveryThread(std::move(record))) {
      LogDropped("DeliveryQueueFull", std::to_string(kMaxQueuedDeliveries));
      if (dropped) {
        try {
          dropped->DeferredMessageDropped(request.CommandCode, request.CommandData);
        } catch (...) {
        }
      }
    }
  }
  return 1;
}

bool TMessengerServer::SendOwnRequest(const std::string& receiver, int32_t commandCode, const std::string& data,
                                      HWND window) {
  FOwnRequestWindow = window;
  const bool sent = SendRequestToMessengerWindow(siMain, receiver, data, commandCode);
  FOwnRequestWindow = nullptr;
  return sent;
}

bool TMessengerServer::AdmitRequest(const TMessengerRequest& request, DWORD pipeClient, bool registeredClient,
                                    const std::string& senderText, TRequestSender& sender) {
  const auto code = static_cast<uint32_t>(request.CommandCode);
  // Through the pipe the system's word, else the packet's, which only a registered client's token
  // (handed to a window the system says is of that process) makes true.
  sender.ProcessId = pipeClient ? pipeClient : request.SenderProcessId;
  sender.RegisteredClient = registeredClient;
  roads::TFacts facts;
  facts.PipeClient = pipeClient != 0;
  facts.RegisteredClient = registeredClient;
  const roads::TProof proof = roads::RequiredProof(roads::TProgram::Center, roads::TRoadKind::CommandCode, code);
  if (proof == roads::TProof::ClientWindow) {
    const HWND window = NamedWindow(request.CommandCode, request.CommandData);
    // Only the default rule's settings (6 with an empty window) are asked for no window at all.
    facts.AskersWindow = window ? IsAskersWindow(window, sender.ProcessId) : request.CommandCode == 6;
    HWND expected = window;
    facts.OwnRequest = window && pipeClient == 0 && request.SenderProcessId == ::GetCurrentProcessId() &&
                       FOwnRequestWindow.compare_exchange_strong(expected, nullptr);
    sender.OwnRequest = facts.OwnRequest;
  }
  // A macro's press is the user's own click or key on the asking program, which only the macro
  // plugin can match with the macro's rules: here the asker must be a registered client, and the
  // plugin takes the press.
  if (proof == roads::TProof::RealInput) facts.RealInput = registeredClient;
  roads::TAdmission admission = roads::Admit(roads::TProgram::Center, roads::TRoadKind::CommandCode, code, facts);
  // A receiver may keep more of its codes to our own programs than the table does.
  if (admission.Admitted && !facts.PipeClient && IsRestrictedCommand(request.Receiver, request.CommandCode)) {
    admission.Admitted = false;
    admission.Why = "a command that steers the center, not through its pipe";
  }
  if (admission.Admitted) return true;
  ++FRefused;
  const char* why = admission.Road ? admission.Why : "no request the center takes";
  RefusalLog(why).Dropped("RefusedRequest", request.Receiver + "," + std::to_string(request.CommandCode) + "," +
                                                senderText + "," + why);
  return false;
}

bool TMessengerServer::ServeRequest(const TMessengerRequest& request, DWORD pipeClient, bool registeredClient,
                                    const std::string& senderText, std::string& reply,
                                    std::shared_ptr<ICCMessageReceiver>& deferredReceiver) {
  TRequestSender sender;
  if (!AdmitRequest(request, pipeClient, registeredClient, senderText, sender)) return false;
  std::shared_ptr<ICCMessageReceiver> receiver;
  {
    // The receiver is taken under the lock and called outside it: a receiver may wait for the
    // main thread while that thread registers receivers.
    std::lock_guard<std::mutex> guard(FReceiverLock);
    const std::string key = AsciiUpperCase(request.Receiver);
    for (const auto& [name, r] : FReceivers)
      if (name == key) {
        receiver = r;
        break;
      }
  }
  if (!receiver) {
    // Served, as ever (the sender learns nothing from a name that is not there), but said: a
    // request that reaches no receiver is otherwise lost without a trace.
    FNoReceiverLog.Dropped("NoReceiver",
                           request.Receiver + "," + std::to_string(request.CommandCode) + "," + senderText);
    return true;
  }
  gCurrentSender = sender;
  try {
    if (receiver->HandleMessage(request.CommandCode, request.CommandData, reply) == kHandleLater)
      deferredReceiver = receiver;
  } catch (...) {
    // Counts as handled; the reply stays as far as it was set.
  }
  gCurrentSender = TRequestSender{};
  return true;
}

void TMessengerServer::StartCommandPipe() {
  FPipe = std::make_unique<TCommandPipeServer>(
      CenterCommandPipeName(), [this](DWORD client, const std::string& packet) { return HandlePipeRequest(client, packet); });
  if (FPipe->Start()) return;
  FPipeNameTaken = FPipe->NameTaken();
  FPipeHolder = FPipe->Holder();
  // Said once, here; the center tells the user (our other programs cannot steer it).
  if (IsEventLoggerEnabled())
    WriteInitLogFields({"ControlCenter", "Messenger", FPipeNameTaken ? "CommandPipeNameTaken" : "NoCommandPipe",
                        WideToUtf8(CenterCommandPipeName()), FPipeNameTaken ? FPipeHolder : FPipe->Error()});
}

uint64_t TMessengerServer::CommandPipeRefusedCount() const {
  return FPipe ? FPipe->RefusedCount() : 0;
}

void TMessengerServer::CloseCommandPipe() {
  std::deque<std::shared_ptr<TPipeJob>> left;
  {
    std::lock_guard<std::mutex> guard(FPipeJobLock);
    FPipeJobsClosed = true;
    left.swap(FPipeJobs);
  }
  for (const auto& job : left) FinishPipeJob(*job, false, {});
  if (FPipe) FPipe->Stop();
}

std::string TMessengerServer::HandlePipeRequest(DWORD client, const std::string& packet) {
  auto job = std::make_shared<TPipeJob>();
  bool idRead = false;
  if (!IsActive()) {
    // The center has not started (or has ended): said, since the asker only hears a refusal.
    LogDropped("PipeRequestWhileInactive", std::to_string(client));
    return PackReply(kPipeAnswerRefused, {});
  }
  if (!ReadRequest(packet, job->Request, idRead)) {
    ++FMalformed;
    LogDropped("MalformedPipeRequest", std::to_string(client) + "," + std::to_string(packet.size()));
    return PackReply(kPipeAnswerRefused, {});
  }
  job->ProcessId = client;
  {
    std::lock_guard<std::mutex> guard(FPipeJobLock);
    if (FPipeJobsClosed) return PackReply(kPipeAnswerRefused, {});
    FPipeJobs.push_back(job);
  }
  // Served where the window's requests are, on the server's thread.
  const HWND window = GetServerWindow();
  if (!window || !::PostMessageA(window, kPipeJobsMessage, 0, 0)) {
    {
      std::lock_guard<std::mutex> guard(FPipeJobLock);
      std::erase(FPipeJobs, job);
    }
    LogDropped("PipeRequestNotQueued", std::to_string(client) + "," + std::to_string(::GetLastError()));
    return PackReply(kPipeAnswerRefused, {});
  }
  std::unique_lock<std::mutex> lock(job->Lock);
  if (!job->Done.wait_for(lock, std::chrono::milliseconds(kPipeServeTimeoutMs), [&] { return job->Finished; })) {
    LogDropped("PipeRequestNotServedInTime", job->Request.Receiver + "," + std::to_string(job->Request.CommandCode));
    return PackReply(kPipeAnswerRefused, {});
  }
  return PackReply(job->Served ? kPipeAnswerServed : kPipeAnswerRefused, job->Reply);
}

void TMessengerServer::FinishPipeJob(TPipeJob& job, bool served, std::string reply) {
  {
    std::lock_guard<std::mutex> guard(job.Lock);
    job.Served = served;
    job.Reply = std::move(reply);
    job.Finished = true;
  }
  job.Done.notify_all();
}

void TMessengerServer::RunPipeJobs() {
  for (;;) {
    std::shared_ptr<TPipeJob> job;
    {
      std::lock_guard<std::mutex> guard(FPipeJobLock);
      if (FPipeJobs.empty()) return;
      job = std::move(FPipeJobs.front());
      FPipeJobs.pop_front();
    }
    const std::string who =
        "the pipe's client " + std::to_string(job->ProcessId) + " " + WideToUtf8(GetProcessImagePath(job->ProcessId));
    std::string reply;
    std::shared_ptr<ICCMessageReceiver> deferred;
    bool served = false;
    try {
      served = IsActive() && ServeRequest(job->Request, job->ProcessId, false, who, reply, deferred);
    } catch (...) {
      served = false;
    }
    FinishPipeJob(*job, served, std::move(reply));
    if (!deferred) continue;
    TDeferredProcessingThreadData record;
    record.Receiver = deferred;
    record.CommandCode = job->Request.CommandCode;
    record.CommandData = job->Request.CommandData;
    if (!StartDeliveryThread(std::move(record))) {
      LogDropped("DeliveryQueueFull", std::to_string(kMaxQueuedDeliveries));
      try {
        deferred->DeferredMessageDropped(job->Request.CommandCode, job->Request.CommandData);
      } catch (...) {
      }
    }
  }
}

LRESULT TMessengerServer::RegisterClient(HWND clientWindow) {
  bool running = false;
  {
    std::lock_guard<std::mutex> guard(FApplicationLock);
    running = FIsApplicationRunning && FIsApplicationRunning();
  }
  if (!IsActive() || !running) return kRegisterRefused;
  const DWORD processId = WindowProcessId(clientWindow);
  if (processId == 0) return kRegisterBadWindow;
  // Only a messenger window of our client classes: any other window of the process (its main
  // window, say) would receive what the center sends to the process's client.
  if (!IsClientClassWindow(clientWindow)) return kRegisterBadWindow;
  std::string token;
  {
    std::lock_guard<std::mutex> guard(FClientLock);
    if (const auto it = FClients.find(processId); it != FClients.end()) {
      if (it->second->GetWindow() != clientWindow) {
        // A live client keeps its window; a dead one's place is taken by the new window.
        if (it->second->IsAlive()) return kRegisterClientExists;
        it->second = std::make_shared<TClientProcessItem>(processId, clientWindow);
      }
    } else {
      FClients.emplace(processId, std::make_shared<TClientProcessItem>(processId, clientWindow));
    }
    auto& entry = FTokens[clientWindow];
    if (entry.first != processId || entry.second.empty()) entry = {processId, NewClientToken()};
    token = entry.second;
  }
  // To the client window itself, never as the answer: whoever registers a window on its behalf
  // learns nothing. Sent from a delivery thread: the client may be waiting for this answer.
  if (!token.empty()) {
    TDeferredProcessingThreadData record;
    record.TargetWindow = clientWindow;
    record.DwData = kClientTokenPacketCode;
    record.Packet = token;
    if (!StartDeliveryThread(std::move(record)))
      LogDropped("DeliveryQueueFull", std::to_string(kMaxQueuedDeliveries));
  }
  return kRegisterAccepted;
}

void TMessengerServer::SweepClients() {
  std::lock_guard<std::mutex> guard(FClientLock);
  std::erase_if(FClients, [](const auto& entry) { return !entry.second->IsAlive(); });
  std::erase_if(FTokens, [](const auto& entry) { return WindowProcessId(entry.first) != entry.second.first; });
}

std::vector<std::shared_ptr<TClientProcessItem>> TMessengerServer::SnapshotClients() {
  std::lock_guard<std::mutex> guard(FClientLock);
  std::vector<std::shared_ptr<TClientProcessItem>> snapshot;
  snapshot.reserve(FClients.size());
  for (const auto& [pid, item] : FClients) snapshot.push_back(item);
  return snapshot;
}

std::shared_ptr<TClientProcessItem> TMessengerServer::FindClient(DWORD processId) {
  std::lock_guard<std::mutex> guard(FClientLock);
  const auto it = FClients.find(processId);
  return it == FClients.end() ? nullptr : it->second;
}

bool TMessengerServer::IsRegisteredClient(DWORD processId) {
  return FindClient(processId) != nullptr;
}

size_t TMessengerServer::ClientCount() {
  std::lock_guard<std::mutex> guard(FClientLock);
  return FClients.size();
}

void TMessengerServer::SetApplicationRunningTest(std::function<bool()> isRunning) {
  std::lock_guard<std::mutex> guard(FApplicationLock);
  FIsApplicationRunning = std::move(isRunning);
}

void TMessengerServer::RegisterReceiver(const std::string& name,
                                        std::shared_ptr<ICCMessageReceiver> receiver) {
  if (!receiver) return;
  std::lock_guard<std::mutex> guard(FReceiverLock);
  const std::string key = AsciiUpperCase(name);
  for (auto& [existing, r] : FReceivers)
    if (existing == key) {
      r = std::move(receiver);
      return;
    }
  FReceivers.emplace_back(key, std::move(receiver));
}

void TMessengerServer::UnregisterReceiver(const ICCMessageReceiver* receiver) {
  std::lock_guard<std::mutex> guard(FReceiverLock);
  for (size_t i = FReceivers.size(); i-- > 0;)
    if (FReceivers[i].second.get() == receiver)
      FReceivers.erase(FReceivers.begin() + static_cast<ptrdiff_t>(i));
}

void TMessengerServer::RestrictCommandToOwnPrograms(const std::string& receiver, int32_t commandCode) {
  std::lock_guard<std::mutex> guard(FReceiverLock);
  FOwnProgramCommands.emplace(AsciiUpperCase(receiver), commandCode);
}

bool TMessengerServer::IsRestrictedCommand(const std::string& receiver, int32_t commandCode) const {
  std::lock_guard<std::mutex> guard(FReceiverLock);
  return FOwnProgramCommands.count({AsciiUpperCase(receiver), commandCode}) != 0;
}

void TMessengerServer::Broadcast(const std::string& receiverPath, int32_t commandCode,
                                 const std::string& text) {
  if (!IsActive()) return;
  const auto snapshot = SnapshotClients();
  ++FBroadcasting;
  try {
    for (const auto& client : snapshot) SendToWindow(client->GetWindow(), receiverPath, text, commandCode);
  } catch (...) {
    --FBroadcasting;
    throw;
  }
  --FBroadcasting;
}

void TMessengerServer::SendToWindow(HWND window, const std::string& receiverPath, const std::string& text,
                                    int32_t commandCode) {
  if (!IsActive() || !window) return;
  DWORD processId = 0;
  if (!::GetWindowThreadProcessId(window, &processId)) return;
  // The property that names the process of a window served through another process's client.
  // Looked up by its name, which the system turns into the same global atom as the one its
  // setter used (under Wine the value registered at start-up may come from another atom table).
  if (const auto named = reinterpret_cast<uintptr_t>(::GetPropA(window, kMessengerProcessIdProp)); named != 0)
    processId = static_cast<DWORD>(named);
  SendToClientProcess(processId, window, text, commandCode, receiverPath);
}

void TMessengerServer::SendToClientProcess(DWORD processId, HWND targetWindow, const std::string& text,
                                           int32_t commandCode, const std::string& receiverPath) {
  if (!IsActive()) return;
  const auto client = FindClient(processId);
  if (!client) return;
  TDeferredProcessingThreadData record;
  record.TargetWindow = client->GetWindow();
  record.DwData = kServerPacketCode;
  // With the client window's token: the client acts only on messages that carry it, since any
  // program can send a packet of this layout to its window.
  record.Packet = PackServerMessage(
      {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(targetWindow)), receiverPath, commandCode, text},
      TokenOfWindow(record.TargetWindow));
  const DWORD thread = ::GetCurrentThreadId();
  if (thread == GetServerThreadId() || thread == FCreatorThreadId || FBroadcasting > 0) {
    if (!StartDeliveryThread(std::move(record)))
      LogDropped("DeliveryQueueFull", std::to_string(kMaxQueuedDeliveries));
  } else {
    DeliverRecord(record);
  }
}

void TMessengerServer::AnnounceToClients() {
  const HWND parent = GetMessageOnlyParent();
  const HWND server = GetServerWindow();
  if (!parent || parent == HWND_MESSAGE || !server) return;
  std::vector<std::pair<HWND, bool>> clients;  // window, is a hook-library client
  HWND child = nullptr;
  const auto& ids = RegisterClassNameIds();
  while ((child = ::FindWindowExA(parent, child, nullptr, nullptr)) != nullptr) {
    const UINT atom = ::GetClassWord(child, GCW_ATOM);
    if (atom == ids.HookMessengerClientWindow)
      clients.emplace_back(child, true);
    else if (atom == ids.ConfigMessengerClientWindow)
      clients.emplace_back(child, false);
  }
  for (const auto& [window, hookClient] : clients) {
    if (hookClient) {
      DWORD_PTR answer = 0;
      ::SendMessageTimeoutA(server, MessengerHandshakeMessage(), HandshakeWParam(hcRegister),
                            reinterpret_cast<LPARAM>(window), SMTO_NORMAL, kHandshakeTimeoutMs, &answer);
    }
    ::PostMessageA(window, MessengerHandshakeMessage(), HandshakeWParam(hcServerStarted),
                   reinterpret_cast<LPARAM>(server));
  }
}

void TMessengerServer::UnregisterAllClients(bool keepList) {
  std::vector<std::shared_ptr<TClientProcessItem>> snapshot = SnapshotClients();
  {
    std::lock_guard<std::mutex> guard(FClientLock);
    FClients.clear();
    if (keepList) FKeptClients = snapshot;
  }
  for (const auto& client : snapshot)
    ::PostMessageA(client->GetWindow(), MessengerHandshakeMessage(), HandshakeWParam(hcUnregistered), 0);
}

void TMessengerServer::NotifyMessengerClientsShutdown() {
  std::vector<std::shared_ptr<TClientProcessItem>> kept;
  {
    std::lock_guard<std::mutex> guard(FClientLock);
    kept.swap(FKeptClients);
  }
  // Before the posts: a client asks the server whether the close it hears is real.
  FClosing = true;
  for (const auto& client : kept)
    ::PostMessageA(client->GetWindow(), MessengerHandshakeMessage(), HandshakeWParam(hcServerClosing), 0);
}

void TMessengerServer::UnregisterClient(DWORD processId) {
  if (!IsActive()) return;
  std::shared_ptr<TClientProcessItem> client;
  {
    std::lock_guard<std::mutex> guard(FClientLock);
    const auto it = FClients.find(processId);
    if (it == FClients.end()) return;
    client = it->second;
    FClients.erase(it);
  }
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(client->GetWindow(), MessengerHandshakeMessage(), HandshakeWParam(hcUnregistered), 0,
                        SMTO_NORMAL | SMTO_ABORTIFHUNG, kHandshakeTimeoutMs, &answer);
}

HANDLE TMessengerServer::DuplicateServerProcessHandle(HWND clientWindow, const COPYDATASTRUCT* data) {
  // Each handle made stays in the other process until it closes it: a registered client gets
  // one per registration, however often it asks, and nobody else can use up its turn.
  if (!IsClientWindowToken(clientWindow, data)) return nullptr;
  const DWORD processId = WindowProcessId(clientWindow);
  const auto item = FindClient(processId);
  if (!item || !item->IsAlive() || !item->TakeServerHandleTurn()) return nullptr;
  TUniqueHandle client(::OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId));
  HANDLE duplicate = nullptr;
  if (!client || !::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), client.get(), &duplicate,
                                    SYNCHRONIZE, FALSE, 0)) {
    item->GiveBackServerHandleTurn();
    return nullptr;
  }
  return duplicate;
}

// ---- The process's server

bool StartMessengerServer() {
  std::lock_guard<std::mutex> guard(gServerLock);
  if (!gServer) gServer = std::make_unique<TMessengerServer>();
  return true;
}

void StopMessengerServer() {
  std::unique_ptr<TMessengerServer> server;
  {
    std::lock_guard<std::mutex> guard(gServerLock);
    server = std::move(gServer);
  }
  if (server) server->Stop();
  server.reset();
  LogMessengerThreadStats();
}

bool IsMessengerServerActive() {
  std::lock_guard<std::mutex> guard(gServerLock);
  return gServer && gServer->IsActive();
}

TMessengerServer* GetMessengerServer() {
  std::lock_guard<std::mutex> guard(gServerLock);
  return gServer.get();
}
