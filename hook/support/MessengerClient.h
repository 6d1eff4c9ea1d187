// The hook library's client of the center's messenger server, one per hooked process. It owns
// a message-only window on a thread of its own, so the host's threads never wait for the
// center. The thread is created suspended (the library starts under the loader lock) and is
// released by the first message-hook call of the process or by a watchdog.
//
// Everything arriving at the client window is outside input: packets are size-checked before
// they are read, and the window is not opened to lower-integrity senders.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "objectmodel/uMessengerProtocol.h"
#include "support/UtilityWindows.h"

namespace hook {

// Who wants the outcome of a request.
class IMessageSender {
 public:
  virtual ~IMessageSender() = default;
  virtual void OnMessageProcessed(int32_t commandCode, uintptr_t dataId, const std::string& result) = 0;
  virtual void OnSendMessageFailed(int32_t commandCode, uintptr_t dataId) = 0;
};

// The receiver of the center's messages and of the client's registration changes (the
// application object).
class IServerMessageDispatcher {
 public:
  virtual ~IServerMessageDispatcher() = default;
  virtual void OnMessageFromServer(HWND receiverWnd, const std::string& receiver, int32_t commandCode,
                                   const std::string& commandData) = 0;
  virtual void OnClientRegistered(HWND messengerWnd, TServerInstance instance) = 0;
  virtual void OnClientUnregistered(TServerInstance instance) = 0;
  virtual void OnUnloading() = 0;
};

class TMessageData {
 public:
  int32_t FCommandCode = 0;
  uintptr_t FDataID = 0;
  std::shared_ptr<IMessageSender> FSender;
  std::string FCommandBuffer;
  std::string FReceiver;  // for the log line of a request that could not be delivered
  int32_t FMessageCode = static_cast<int32_t>(kRequestPacketCode);
  uint32_t FMessageID = 0;
  TServerInstance FServerInstance = siMain;
  bool FQueued = false;
};

// Client states.
enum TMessengerState : int {
  msFinished = -1,
  msCreated = 0,
  msSuspended = 1,
  msResuming = 2,
  msStarting = 3,
  msConnected = 4,
  msLoopEnded = 5,
  msRestartRequested = 6,
};

// The watchdog's wake event of a process: set, it resumes a suspended client thread at once.
std::string MessengerWatchdogWakeName(uint32_t processId);

class TMessengerClient : public IMessageSender, public std::enable_shared_from_this<TMessengerClient> {
 public:
  static constexpr UINT kSendOrderMessage = WM_APP + 1;
  static constexpr UINT kHandshakeTimeoutMs = 1000;
  static constexpr UINT_PTR kServerCheckTimer = 0;
  static constexpr UINT kServerCheckPeriodMs = 5000;
  static constexpr DWORD kWatchdogPeriodMs = 10000;
  // How long the finished client waits for the library's code in other threads to end (a thread
  // that never pumps again never ends its hooks) before it ends and leaves the library loaded.
  static constexpr DWORD kInFlightWaitLimitMs = 15000;
  // A registration the busy server did not answer in time is asked again, a bounded number of times.
  static constexpr UINT_PTR kRegisterRetryTimer = 1;
  static constexpr UINT kRegisterRetryPeriodMs = 1000;
  static constexpr int kRegisterRetryLimit = 30;
  // A request to the main server waits for the token that makes it this client's: the server
  // sends it from another thread after it answers the registration, and a busy center may send it
  // late. A request sent without it is served as anybody's, and the center refuses what only its
  // clients may ask. After the limit (a server that never sends one) requests go without it.
  static constexpr UINT_PTR kTokenWaitTimer = 2;
  static constexpr UINT kTokenWaitPollMs = 50;
  static constexpr DWORD kTokenWaitLimitMs = 10000;

  // Creates the client, makes it the process's client and starts its thread suspended.
  static std::shared_ptr<TMessengerClient> Create();
  struct TCreateTag {};
  explicit TMessengerClient(TCreateTag);
  ~TMessengerClient() override;
  TMessengerClient(const TMessengerClient&) = delete;
  TMessengerClient& operator=(const TMessengerClient&) = delete;

  // Requests: queued and sent from the client thread; dropped while inactive (false then). A
  // request that cannot be delivered is said in the center's event log.
  bool SendMessage(const std::string& receiver, int32_t commandCode, const std::string& commandData,
                   uintptr_t dataId, std::shared_ptr<IMessageSender> sender, TServerInstance instance);
  void RegisterServerMessageDispatcher(IServerMessageDispatcher* dispatcher);
  void UnregisterServerMessageDispatcher();

  int GetState() const;
  void SetState(int state);
  bool NeedRestart();
  void Restart();
  DWORD GetServerThreadId() const { return FServerThreadId; }
  DWORD GetClientThreadId() const { return FClientThreadId; }
  DWORD GetServerProcessId() const { return FServerProcessId; }
  bool IsActive() const { return FActive != 0; }
  void SetWindowProcess(HWND window);
  // Whether a server message may be taken now: only while registered with a live main server.
  bool AcceptsServerMessages() const;
  void FailPendingMessages();
  void Done();
  bool IsServerWindowValid(TServerInstance instance) const;
  HWND GetServerWindow(TServerInstance instance) const;
  bool IsRegistered(TServerInstance instance) const;
  HWND GetWindow() const { return FWnd; }
  void ResumeClientThread();
  size_t PendingCount();

  // The client as its own sender (server messages and its own delivery failures).
  void OnMessageProcessed(int32_t commandCode, uintptr_t dataId, const std::string& result) override;
  void OnSendMessageFailed(int32_t commandCode, uintptr_t dataId) override;

 private:
  void StartClientThread();
  static DWORD WINAPI MessengerThreadEntry(void* param) noexcept;
  static DWORD WatchdogThreadProc(void* param);
  // False when code of the library may still run (the library is then kept loaded).
  bool ClientThreadProc();
  void CreateClientWindow();
  void DestroyClientWindow();
  void WndProc(HWND window, TWindowMessage& message);
  LRESULT ReceiveCopyData(const COPYDATASTRUCT* data);
  void SendOrder(uint32_t messageId, LPARAM messageCode);
  void LogUndelivered(const TMessageData& entry, const char* why, ULONGLONG elapsedMs);
  void HandleHandshake(WPARAM wParam, LPARAM lParam, bool fromSelf);

  void SetWindow(HWND window);
  void SetServerWindow(TServerInstance instance, HWND window);
  void FindServerWindow(TServerInstance instance);
  void SetActive(bool active);
  void RegisterWithServer(TServerInstance instance);
  void AwaitToken();
  void MarkRegistered(TServerInstance instance);
  void MarkUnregistered(TServerInstance instance);
  void NotifyUnloading();
  void FlushPendingMessages();
  // Whether the request is held until the token comes (see kTokenWaitTimer); client thread only.
  bool HoldsForToken(const TMessageData& entry);
  // The token is here, the server gone, or the wait has lasted its limit; client thread only.
  bool TokenWaitOver() const;
  void CloseThreadHandle();
  HANDLE GetServerProcessHandle();
  // Whether the main server window says it handed this token to our window.
  bool IsTokenFromServer(const std::string& token);
  // The token a center sent before this client knew that center's window, taken once the center's
  // announcement names its window and the window confirms the token.
  void TakeUnconfirmedToken();
  // Whether a handshake that came from outside may switch this client off: the main server
  // confirms it (we are no longer its client for code 1, it closes for code 2), or its window is
  // gone.
  bool IsHandshakeConfirmed(int code);
  bool FindPendingMessage(uint32_t id, std::shared_ptr<TMessageData>& entry);
  void DeletePendingMessage(uint32_t id);
  void QueueRequest(std::shared_ptr<TMessageData> entry);
  void SendHandshakeCloseToSelf();

  volatile LONG FActive = 0;
  HWND FWnd = nullptr;
  SRWLOCK FPendingLock = SRWLOCK_INIT;
  std::unordered_map<uint32_t, std::shared_ptr<TMessageData>> FPendingMessages;
  uint32_t FNextMessageID = 0;
  bool FClientRegistered[kServerInstanceCount] = {};
  int FRegisterRetries = 0;  // client thread only
  std::string FToken;        // client thread only: the main server's token for this client
  // Client thread only: a token that came while no server window was known (a center that
  // registered this client on its behalf sends it before its announcement arrives).
  std::string FUnconfirmedToken;
  // Client thread only: when a request first waited for the token (0: none has), and whether
  // requests are being held for it now.
  ULONGLONG FTokenWaitStarted = 0;
  bool FHoldingForToken = false;
  // Set by the client itself before it posts its own "server closing" (a failed delivery).
  volatile LONG FSelfClosePending = 0;
  HWND FServerWnd[kServerInstanceCount] = {};
  CRITICAL_SECTION FThreadHandleLock;
  HANDLE FThreadHandle = nullptr;
  HANDLE FWatchdogWake = nullptr;  // set when the watchdog has nothing left to wait for
  SRWLOCK FDispatcherLock = SRWLOCK_INIT;
  IServerMessageDispatcher* FServerMessageDispatcher = nullptr;
  bool FRunningInConsole = false;
  volatile LONG FState = msCreated;
  DWORD FServerProcessId = 0, FServerThreadId = 0, FClientThreadId = 0;
};

// The process's client (null when none), and the routine that clears it.
std::shared_ptr<TMessengerClient> GetProcessMessengerClient();
void ClearProcessMessengerClient();
// Whether the thread is the client's thread or its server's.
bool IsMessengerThreadId(DWORD threadId);
// Whether some client's thread waits to be released by the first retrieved message (cheap).
bool AnyMessengerClientSuspended() noexcept;
// The instance's server window among the message-only windows.
HWND FindMessengerServerWindow(TServerInstance instance);

}  // namespace hook
