#include "objectmodel/uMessengerProtocol.h"

#include "support/Routines.h"

const char* MessengerServerWindowClass(int instance) {
  switch (instance) {
    case siMain:
      return kMessengerServerWindowClass;
    case siShell:
      return kMessengerShellServerWindowClass;
    default:
      return "";
  }
}

std::string PackRequestBody(std::string_view receiver, int32_t commandCode, std::string_view commandData,
                            uint32_t senderProcessId) {
  return PackMessageFields({receiver, commandCode, commandData, senderProcessId});
}

std::string PackRequest(int32_t id, std::string_view body) {
  std::string packet = PackMessageFields({id});
  packet.append(body);
  return packet;
}

std::string PackRequest(int32_t id, std::string_view body, std::string_view proof) {
  std::string packet = PackRequest(id, body);
  packet.append(PackMessageFields({proof}));
  return packet;
}

std::string PackRequest(const TMessengerRequest& request) {
  return PackRequest(request.Id, PackRequestBody(request.Receiver, request.CommandCode, request.CommandData,
                                                 request.SenderProcessId));
}

bool ReadRequest(std::string_view packet, TMessengerRequest& request, bool& idRead, std::string* proof) {
  TMessengerRequest r;
  int position = 1;
  idRead = packet.size() <= kMaxMessengerPacketSize && ReadMessageIntegerField(packet, position, r.Id);
  if (!idRead) return false;
  request.Id = r.Id;
  int32_t pid = 0;
  if (!ReadMessageStringField(packet, position, r.Receiver) ||
      !ReadMessageIntegerField(packet, position, r.CommandCode) ||
      !ReadMessageStringField(packet, position, r.CommandData) ||
      !ReadMessageIntegerField(packet, position, pid))
    return false;
  r.SenderProcessId = static_cast<uint32_t>(pid);
  if (proof) {
    proof->clear();
    if (static_cast<size_t>(position) <= packet.size() && !ReadMessageStringField(packet, position, *proof))
      proof->clear();
  }
  request = std::move(r);
  return true;
}

std::string PackReply(int32_t id, std::string_view text) {
  return PackMessageFields({id, text});
}

bool ReadReply(std::string_view packet, int32_t& id, std::string& text) {
  if (packet.size() > kMaxMessengerPacketSize) return false;
  int position = 1;
  int32_t readId = 0;
  if (!ReadMessageIntegerField(packet, position, readId)) return false;
  std::string readText;
  if (!ReadMessageStringField(packet, position, readText)) readText.clear();
  id = readId;
  text = std::move(readText);
  return true;
}

std::string PackServerMessage(const TMessengerServerMessage& message) {
  return PackMessageFields({int32_t{-1}, message.TargetWindow, std::string_view(message.ReceiverPath),
                            message.CommandCode, std::string_view(message.CommandData)});
}

std::string PackServerMessage(const TMessengerServerMessage& message, std::string_view proof) {
  std::string packet = PackServerMessage(message);
  packet.append(PackMessageFields({proof}));
  return packet;
}

bool ReadServerMessage(std::string_view packet, TMessengerServerMessage& message, std::string* proof) {
  if (packet.size() > kMaxMessengerPacketSize) return false;
  TMessengerServerMessage m;
  int position = 1;
  int32_t first = 0, target = 0;
  if (!ReadMessageIntegerField(packet, position, first) ||
      !ReadMessageIntegerField(packet, position, target) ||
      !ReadMessageStringField(packet, position, m.ReceiverPath) ||
      !ReadMessageIntegerField(packet, position, m.CommandCode) ||
      !ReadMessageStringField(packet, position, m.CommandData))
    return false;
  m.TargetWindow = static_cast<uint32_t>(target);
  if (proof) {
    proof->clear();
    if (static_cast<size_t>(position) <= packet.size() && !ReadMessageStringField(packet, position, *proof))
      proof->clear();
  }
  message = std::move(m);
  return true;
}
