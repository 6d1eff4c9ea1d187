// The messenger protocol between the center's server and its clients: window classes, the
// WM_COPYDATA packet layouts, handshake codes and answers. Packets are message-field blocks.
//
// Packets arrive from any process of the session: the readers check every field and length and
// never read past the packet; a packet that does not read as a whole is malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Which server a request goes to.
enum TServerInstance : int { siMain = 0, siShell = 1 };
constexpr int kServerInstanceCount = 2;

// Message-only windows of the protocol, found with FindWindowEx among message-only windows.
constexpr char kMessengerServerWindowClass[] = "zql_MessengerServerWindow";
constexpr char kMessengerShellServerWindowClass[] = "zql_MessengerShellServerWindow";
constexpr char kHookMessengerClientWindowClass[] = "zql_MessengerClientWindow";
constexpr char kConfigMessengerClientWindowClass[] = "zql_ConfigBuilder_MessengerClientWindow";

// The server window class of an instance (empty for an unknown instance).
const char* MessengerServerWindowClass(int instance);

// dwData of the WM_COPYDATA packets.
constexpr uint32_t kRequestPacketCode = 1;  // client -> server; its reply carries the same code
constexpr uint32_t kServerPacketCode = 2;   // server -> a client's messenger window
// server -> a registered client's messenger window, after each registration: the client's token,
// kClientTokenSize bytes. The client sends it as the proof field of its requests, which makes
// them requests of a registered client (the sender process id alone is anybody's word).
constexpr uint32_t kClientTokenPacketCode = 3;
constexpr size_t kClientTokenSize = 16;
// client -> the server window, wParam = the client's messenger window, the block a token that
// window received: answered 1 when it is the token the server handed to that window. Win32 does
// not tell a window who sent it a message, so the client takes a token only once it is confirmed.
constexpr uint32_t kTokenCheckPacketCode = 4;
// client -> the server window, wParam and block as for kTokenCheckPacketCode: answered with a
// handle of the server's process in the client window's process (SYNCHRONIZE), once per
// registration, and only to that registered window with its token (0 otherwise).
constexpr uint32_t kServerProcessPacketCode = 5;
// client -> the server window, wParam = the client's messenger window, the block its token (may be
// empty): what the server says of that window now, as kServerState* bits. A handshake is a plain
// posted message that any program can make: the client asks before it lets one switch it off.
constexpr uint32_t kServerStatePacketCode = 6;
constexpr int kServerStateRegistered = 1;  // the window is a registered client with that token
constexpr int kServerStateClosing = 2;     // the server told its clients that the center closes

// Handshake codes: LOWORD(wParam); HIWORD(wParam) is the server instance.
enum THandshakeCode : uint16_t {
  hcServerStarted = 0,  // server -> client, lParam = the server window
  hcUnregistered = 1,   // server -> client
  hcServerClosing = 2,  // server -> client: end the messenger
  hcWakeClient = 3,     // a client's own thread message
  hcRegister = 4,       // client -> server, lParam = the client's messenger window
  // 5 asked for the server's process handle by a process id, which anybody could name: no longer
  // answered (kServerProcessPacketCode asks for it).
  hcServerProcess = 5,
};

// Answers to hcRegister.
constexpr int kRegisterAccepted = 1;
constexpr int kRegisterBadWindow = 3;  // no window, or not a client window of our classes
constexpr int kRegisterRefused = 4;  // server inactive, center suspended or not set up
// The process has a live client window already (another window is never taken in its place).
constexpr int kRegisterClientExists = 5;
// Answer of the server window to a request while it is inactive (the request is lost).
constexpr int kRequestRefused = 4;

// The largest packet either side accepts. Requests, replies and server messages carry
// commands, settings texts and log lines; anything larger is malformed.
constexpr size_t kMaxMessengerPacketSize = 16u * 1024u * 1024u;

// The request id that asks for no duplicate test.
constexpr int32_t kNoRequestId = -1;

struct TMessengerRequest {
  int32_t Id = 0;
  std::string Receiver;
  int32_t CommandCode = 0;
  std::string CommandData;
  uint32_t SenderProcessId = 0;
};

struct TMessengerServerMessage {
  uint32_t TargetWindow = 0;  // the window the message concerns (32 bits on the wire)
  std::string ReceiverPath;   // "plugins/<name>", or empty for the whole client
  int32_t CommandCode = 0;
  std::string CommandData;
};

// The request body without its id: receiver, command code, command data, sender process id.
std::string PackRequestBody(std::string_view receiver, int32_t commandCode, std::string_view commandData,
                            uint32_t senderProcessId);
// The whole request packet: the id followed by the body.
std::string PackRequest(int32_t id, std::string_view body);
// The same with the proof field after the body.
std::string PackRequest(int32_t id, std::string_view body, std::string_view proof);
std::string PackRequest(const TMessengerRequest& request);

// Reads a request packet. idRead tells whether at least the id could be read (an unreadable
// request with a reply window still gets an empty reply with that id). Returns whether all
// five fields read. A sixth field, when there is one, is the proof (the token the server handed to
// the sending client's window); it is read when asked for.
bool ReadRequest(std::string_view packet, TMessengerRequest& request, bool& idRead,
                 std::string* proof = nullptr);

std::string PackReply(int32_t id, std::string_view text);
// The id must read; a missing text reads as empty.
bool ReadReply(std::string_view packet, int32_t& id, std::string& text);

std::string PackServerMessage(const TMessengerServerMessage& message);
// The same with the proof field after the command data: the token the server handed to the
// client's window, which the client compares with its own before it acts on the message.
std::string PackServerMessage(const TMessengerServerMessage& message, std::string_view proof);
// A sixth field, when there is one, is the proof; it is read when asked for.
bool ReadServerMessage(std::string_view packet, TMessengerServerMessage& message, std::string* proof = nullptr);
