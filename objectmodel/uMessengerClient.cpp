#include "objectmodel/uMessengerClient.h"

#include <utility>

#include "objectmodel/uCommandPipe.h"
#include "objectmodel/uSenderCheck.h"
#include "support/InitLog.h"
#include "support/ResourceReader.h"
#include "support/SharedIdentifiers.h"
#include "support/UtilityWindows.h"
#include "support/WinFuncs.h"

namespace {

std::mutex gClientLock;
std::shared_ptr<TMessengerClient> gClient;

}  // namespace

UINT MessengerHandshakeMessage() {
  return RegisterSharedMessages().Handshake;
}

HWND FindMessengerServerWindow(TServerInstance instance) {
  const char* className = MessengerServerWindowClass(instance);
  if (!*className) return nullptr;
  return ::FindWindowExA(HWND_MESSAGE, nullptr, className, nullptr);
}

bool IsGenuineServerWindow(TServerInstance instance, HWND window) {
  const char* expected = MessengerServerWindowClass(instance);
  char name[64] = {};
  if (!window || !*expected || !::GetClassNameA(window, name, sizeof(name))) return false;
  return std::string_view(name) == expected && IsOwnProgramWindow(window);
}

std::shared_ptr<TMessengerClient> GetProcessMessengerClient() {
  std::lock_guard<std::mutex> guard(gClientLock);
  return gClient;
}

void SetProcessMessengerClient(std::shared_ptr<TMessengerClient> client) {
  std::shared_ptr<TMessengerClient> old;
  {
    std::lock_guard<std::mutex> guard(gClientLock);
    old = std::exchange(gClient, std::move(client));
  }
  // The old client, when this was its last reference, ends outside the lock.
}

TMessengerClient::TMessengerClient() : FNextMessageID(::GetTickCount()) {}

std::shared_ptr<TMessengerClient> TMessengerClient::Create() {
  std::shared_ptr<TMessengerClient> client(new TMessengerClient());
  SetProcessMessengerClient(client);
  client->FindServerWindow(siMain);
  client->CreateMessengerClientWindow();
  client->FActive = client->FWnd != nullptr;
  return client;
}

TMessengerClient::~TMessengerClient() {
  DestroyMessengerClientWindow();
  std::lock_guard<std::mutex> guard(FPendingMessagesLock);
  FPendingMessages.clear();  // senders are released without a callback
}

void TMessengerClient::CreateMessengerClientWindow() {
  HWND window = CreateUtilityWindow(HWND_MESSAGE, kConfigMessengerClientWindowClass, WS_POPUP,
                                    MakeWindowMethod<&TMessengerClient::WndProc>(this), WS_EX_TOOLWINDOW);
  if (!window) return;
  ::SetWindowTextA(window, GetProgramFileName().c_str());
  ::SendMessageA(window, WM_NULL, 0, 0);
  SetWindow(window);
}

void TMessengerClient::DestroyMessengerClientWindow() {
  if (!FWnd) return;
  HWND window = FWnd;
  SetWindow(nullptr);
  ::SendMessageA(window, WM_NULL, 0, 0);
  DestroyUtilityWindow(window);
}

void TMessengerClient::SetWindow(HWND window) {
  FWnd = window;
  if (window) AllowMessageFromAnyIntegrity(window, WM_COPYDATA);
}

void TMessengerClient::SetServerWindow(TServerInstance instance, HWND window) {
  if (instance >= 0 && instance < kServerInstanceCount) FServerWnd[instance] = window;
}

void TMessengerClient::FindServerWindow(TServerInstance instance) {
  const HWND window = FindMessengerServerWindow(instance);
  SetServerWindow(instance, IsGenuineServerWindow(instance, window) ? window : nullptr);
}

bool TMessengerClient::IsServerWindowValid(TServerInstance instance) const {
  const HWND window = GetServerWindow(instance);
  return window && ::IsWindow(window);
}

HWND TMessengerClient::GetServerWindow(TServerInstance instance) const {
  return instance >= 0 && instance < kServerInstanceCount ? FServerWnd[instance] : nullptr;
}

bool TMessengerClient::FindPendingMessage(uint32_t messageId, std::shared_ptr<TMessageData>& message) {
  std::lock_guard<std::mutex> guard(FPendingMessagesLock);
  const auto it = FPendingMessages.find(messageId);
  if (it == FPendingMessages.end()) return false;
  message = it->second;
  return true;
}

void TMessengerClient::DeletePendingMessage(uint32_t messageId) {
  std::shared_ptr<TMessageData> removed;
  std::lock_guard<std::mutex> guard(FPendingMessagesLock);
  const auto it = FPendingMessages.find(messageId);
  if (it == FPendingMessages.end()) return;
  removed = std::move(it->second);
  FPendingMessages.erase(it);
}

size_t TMessengerClient::PendingCount() {
  std::lock_guard<std::mutex> guard(FPendingMessagesLock);
  return FPendingMessages.size();
}

uint32_t TMessengerClient::NextMessageId() {
  std::lock_guard<std::mutex> guard(FPendingMessagesLock);
  return FNextMessageID;
}

uint32_t TMessengerClient::QueueMessage(std::shared_ptr<TMessageData> message) {
  std::lock_guard<std::mutex> guard(FPendingMessagesLock);
  message->FMessageID = FNextMessageID++;
  const uint32_t id = message->FMessageID;
  FPendingMessages[id] = std::move(message);
  return id;
}

void TMessengerClient::SendMessage(const std::string& receiver, int32_t commandCode,
                                   const std::string& commandData, uint32_t dataId,
                                   std::shared_ptr<IMessageSender> sender, TServerInstance serverInstance) {
  if (!FActive) return;
  auto message = std::make_shared<TMessageData>();
  message->FCommandCode = commandCode;
  message->FDataID = dataId;
  message->FSender = std::move(sender);
  message->FCommandBuffer = PackRequestBody(receiver, commandCode, commandData, ::GetCurrentProcessId());
  message->FServerInstance = serverInstance;
  const int32_t messageCode = message->FMessageCode;
  const uint32_t id = QueueMessage(std::move(message));
  ::SendMessageA(FWnd, kDeliverMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(messageCode));
}

LRESULT TMessengerClient::Deliver(uint32_t messageId, LPARAM messageCode) {
  std::shared_ptr<TMessageData> message;
  if (!FindPendingMessage(messageId, message)) return 1;

  bool delivered = false;
  if (message->FServerInstance == siMain && NeedsCommandPipe(message->FCommandCode)) {
    // A command that steers the center goes through its pipe, whose answer is the reply.
    std::string reply;
    delivered = SendRequestThroughPipe(std::exchange(message->FCommandBuffer, {}), &reply) == TPipeSendResult::Served;
    if (delivered) {
      if (const auto sender = std::exchange(message->FSender, nullptr)) {
        try {
          sender->OnMessageProcessed(message->FCommandCode, message->FDataID, reply);
        } catch (...) {
          // A sender's failure must not stop the client.
        }
      }
    }
  } else if (IsServerWindowValid(message->FServerInstance)) {
    const HWND server = GetServerWindow(message->FServerInstance);
    const std::string packet = PackRequest(static_cast<int32_t>(messageId), message->FCommandBuffer);
    message->FCommandBuffer.clear();
    COPYDATASTRUCT data{static_cast<ULONG_PTR>(messageCode), static_cast<DWORD>(packet.size()),
                        const_cast<char*>(packet.data())};
    const WPARAM replyWindow = message->FSender ? reinterpret_cast<WPARAM>(FWnd) : 0;
    for (int attempt = 1; attempt <= kDeliveryAttempts; ++attempt) {
      DWORD_PTR answer = 0;
      if (::SendMessageTimeoutA(server, WM_COPYDATA, replyWindow, reinterpret_cast<LPARAM>(&data), SMTO_BLOCK,
                                kAttemptTimeoutMs, &answer)) {
        delivered = true;
        break;
      }
      if (attempt == kDeliveryAttempts) break;
      ::Sleep(kAttemptPauseMs);
      if (!::IsWindow(server)) break;
    }
  }

  if (!delivered && message->FSender) {
    const auto sender = std::exchange(message->FSender, nullptr);
    try {
      sender->OnSendMessageFailed(message->FCommandCode, message->FDataID);
    } catch (...) {
      // A sender's failure must not stop the client.
    }
  }
  if (!message->FSender) DeletePendingMessage(messageId);
  return 1;
}

LRESULT TMessengerClient::ReceiveCopyData(const COPYDATASTRUCT* data) {
  // The block comes from any process of the session: take it only when its size is sane.
  if (!data || data->cbData > kMaxMessengerPacketSize || (data->cbData > 0 && !data->lpData)) {
    ::ReplyMessage(1);
    FDropLog.Dropped("MalformedReply", std::to_string(data ? data->cbData : 0));
    return 1;
  }
  const std::string block(static_cast<const char*>(data->lpData), data->cbData);
  const ULONG_PTR code = data->dwData;
  ::ReplyMessage(1);  // the sender is released before any further work

  if (code != kRequestPacketCode) return 1;  // the server's own messages are not for us
  int32_t id = 0;
  std::string text;
  if (!ReadReply(block, id, text)) {
    FDropLog.Dropped("MalformedReply", std::to_string(block.size()));
    return 1;
  }
  std::shared_ptr<TMessageData> message;
  if (!FindPendingMessage(static_cast<uint32_t>(id), message)) return 1;
  if (const auto sender = message->FSender) {
    try {
      sender->OnMessageProcessed(message->FCommandCode, message->FDataID, text);
    } catch (...) {
      // A sender's failure must not stop the client.
    }
  }
  DeletePendingMessage(static_cast<uint32_t>(id));
  return 1;
}

void TMessengerClient::WndProc(HWND window, TWindowMessage& message) {
  if (message.Msg == kDeliverMessage) {
    message.Result = Deliver(static_cast<uint32_t>(message.WParam), message.LParam);
  } else if (message.Msg == WM_COPYDATA) {
    message.Result = ReceiveCopyData(reinterpret_cast<const COPYDATASTRUCT*>(message.LParam));
  } else if (message.Msg == MessengerHandshakeMessage() && LOWORD(message.WParam) == hcServerStarted) {
    // Anybody may post the announcement: only a server window of our own program is taken.
    const auto instance = static_cast<TServerInstance>(HIWORD(message.WParam));
    const auto server = reinterpret_cast<HWND>(message.LParam);
    if (IsGenuineServerWindow(instance, server))
      SetServerWindow(instance, server);
    else
      FDropLog.Dropped("ForeignServerWindow", std::to_string(reinterpret_cast<uintptr_t>(server)));
    message.Result = 0;
  } else {
    message.Result = ::DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
  }
}

bool SendRequestToMessengerWindow(TServerInstance instance, const std::string& receiver,
                                  const std::string& text, int32_t commandCode) {
  const std::string body = PackRequestBody(receiver, commandCode, text, ::GetCurrentProcessId());
  if (instance == siMain && NeedsCommandPipe(commandCode))
    return SendRequestThroughPipe(body, nullptr, kRequestWithoutClientTimeoutMs) == TPipeSendResult::Served;
  const HWND server = FindMessengerServerWindow(instance);
  if (!IsGenuineServerWindow(instance, server)) return false;
  const std::string packet = PackRequest(kNoRequestId, body);
  COPYDATASTRUCT data{kRequestPacketCode, static_cast<DWORD>(packet.size()),
                      const_cast<char*>(packet.data())};
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutA(server, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                               kRequestWithoutClientTimeoutMs, &answer) != 0;
}

void SendCenterCommand(int32_t commandCode, int32_t dataSize, const void* data,
                       TServerInstance serverInstance) {
  const std::string text =
      dataSize > 0 && data ? std::string(static_cast<const char*>(data), dataSize) : std::string();
  if (const auto client = GetProcessMessengerClient())
    client->SendMessage("", commandCode, text, 0, nullptr, serverInstance);
  else
    SendRequestToMessengerWindow(serverInstance, "", text, commandCode);
}
