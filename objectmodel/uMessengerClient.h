// The desktop programs' client of the messenger protocol: requests (a receiver name, a command
// code and command data) to the center's server window, and the server's replies. It lives on the
// thread that creates it, never registers with the server and ignores the server's own messages.
// It talks only to server windows of our own programs; the commands that steer the center go
// through the center's command pipe instead (uCommandPipe), whose answer is the reply.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uMessengerRoutines.h"
#include "support/UtilityWindows.h"

// Who wants the outcome of a request.
class IMessageSender {
 public:
  virtual ~IMessageSender() = default;
  // The server's reply text arrived.
  virtual void OnMessageProcessed(int32_t commandCode, uint32_t dataId, const std::string& result) = 0;
  // The request was not delivered.
  virtual void OnSendMessageFailed(int32_t commandCode, uint32_t dataId) = 0;
};

// One request.
class TMessageData {
 public:
  int32_t FCommandCode = 0;
  uint32_t FDataID = 0;
  std::shared_ptr<IMessageSender> FSender;  // none when no reply is awaited
  std::string FCommandBuffer;               // the packed body; emptied when sent
  int32_t FMessageCode = static_cast<int32_t>(kRequestPacketCode);
  uint32_t FMessageID = 0;
  TServerInstance FServerInstance = siMain;
};

// The registered handshake message "Handshake{...}".
UINT MessengerHandshakeMessage();
// The server window of an instance among the message-only windows; 0 when there is none.
HWND FindMessengerServerWindow(TServerInstance instance);
// Whether the window is a server window of the instance's class in a process that runs one of our
// programs: only such a window is sent requests.
bool IsGenuineServerWindow(TServerInstance instance, HWND window);

class TMessengerClient {
 public:
  // The private message that delivers one request on the client window's thread.
  static constexpr UINT kDeliverMessage = WM_APP + 1;
  static constexpr int kDeliveryAttempts = 10;
  static constexpr UINT kAttemptTimeoutMs = 1000;
  static constexpr DWORD kAttemptPauseMs = 50;

  // Creates the client on the calling thread and makes it the process's client.
  static std::shared_ptr<TMessengerClient> Create();
  ~TMessengerClient();
  TMessengerClient(const TMessengerClient&) = delete;
  TMessengerClient& operator=(const TMessengerClient&) = delete;

  // IMessengerClientInternal
  HWND GetWindow() const { return FWnd; }
  void SetWindow(HWND window);
  void SetServerWindow(TServerInstance instance, HWND window);
  bool FindPendingMessage(uint32_t messageId, std::shared_ptr<TMessageData>& message);
  void DeletePendingMessage(uint32_t messageId);

  // IMessengerClient. Any thread may send; the delivery runs on the client window's thread, and a
  // caller there learns of a failed delivery before SendMessage returns.
  void SendMessage(const std::string& receiver, int32_t commandCode, const std::string& commandData,
                   uint32_t dataId, std::shared_ptr<IMessageSender> sender, TServerInstance serverInstance);
  bool IsServerWindowValid(TServerInstance instance) const;
  HWND GetServerWindow(TServerInstance instance) const;
  bool IsActive() const { return FActive; }

  void FindServerWindow(TServerInstance instance);
  size_t PendingCount();
  // The id the next request gets.
  uint32_t NextMessageId();

 private:
  TMessengerClient();
  void CreateMessengerClientWindow();
  void DestroyMessengerClientWindow();
  uint32_t QueueMessage(std::shared_ptr<TMessageData> message);
  void WndProc(HWND window, TWindowMessage& message);
  LRESULT Deliver(uint32_t messageId, LPARAM messageCode);
  LRESULT ReceiveCopyData(const COPYDATASTRUCT* data);

  bool FActive = false;
  HWND FWnd = nullptr;
  TDropLog FDropLog{"Configurator", "MessengerClient"};
  std::unordered_map<uint32_t, std::shared_ptr<TMessageData>> FPendingMessages;
  std::mutex FPendingMessagesLock;
  uint32_t FNextMessageID = 0;
  HWND FServerWnd[kServerInstanceCount] = {};
};

// The process's client: set by TMessengerClient::Create, cleared by the owner at its end.
std::shared_ptr<TMessengerClient> GetProcessMessengerClient();
void SetProcessMessengerClient(std::shared_ptr<TMessengerClient> client);

// A request without a client, from a process that is no client (no id, no reply wanted): the
// server answers it right after the receiver's immediate handling, so the wait is short; a
// hung server is given up after the time-out. False when no server window exists or the send
// failed.
constexpr UINT kRequestWithoutClientTimeoutMs = 10000;
bool SendRequestToMessengerWindow(TServerInstance instance, const std::string& receiver,
                                  const std::string& text, int32_t commandCode);

// Sends a command to the center's application object (the receiver ""), without awaiting a
// reply: through the process's client when there is one, else directly to the server window
// when it exists. Nothing happens without a server.
void SendCenterCommand(int32_t commandCode, int32_t dataSize, const void* data,
                       TServerInstance serverInstance = siMain);
