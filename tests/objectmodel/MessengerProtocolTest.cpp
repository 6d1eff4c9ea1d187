// The messenger's packets: the bytes on the wire, and readers that refuse anything malformed.
#include "objectmodel/uMessengerProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values) s.push_back(static_cast<char>(v));
  return s;
}

std::string Int32(uint32_t v) {
  return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

}  // namespace

TEST(MessengerProtocol, RequestBytesOnTheWire) {
  const std::string packet = PackRequest({-1, "Macros", 75, "ab", 0x1234});
  const std::string expected = Int32(4) + Int32(0xFFFFFFFF) + Int32(6) + "Macros" + Int32(4) + Int32(75) +
                               Int32(2) + "ab" + Int32(4) + Int32(0x1234);
  EXPECT_EQ(packet, expected);
  EXPECT_EQ(PackRequest(-1, PackRequestBody("Macros", 75, "ab", 0x1234)), expected);

  TMessengerRequest r;
  bool idRead = false;
  ASSERT_TRUE(ReadRequest(packet, r, idRead));
  EXPECT_TRUE(idRead);
  EXPECT_EQ(r.Id, -1);
  EXPECT_EQ(r.Receiver, "Macros");
  EXPECT_EQ(r.CommandCode, 75);
  EXPECT_EQ(r.CommandData, "ab");
  EXPECT_EQ(r.SenderProcessId, 0x1234u);
}

TEST(MessengerProtocol, ReplyAndServerMessage) {
  EXPECT_EQ(PackReply(9, "ok"), Int32(4) + Int32(9) + Int32(2) + "ok");
  int32_t id = 0;
  std::string text = "stale";
  ASSERT_TRUE(ReadReply(PackReply(9, "ok"), id, text));
  EXPECT_EQ(id, 9);
  EXPECT_EQ(text, "ok");
  // A reply that holds only the id gives an empty text.
  ASSERT_TRUE(ReadReply(Int32(4) + Int32(10), id, text));
  EXPECT_EQ(id, 10);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(ReadReply(Int32(3) + "abc", id, text));

  const TMessengerServerMessage m{0x000A0B2C, "plugins/RuleDispatcher", 2, std::string("x\0y", 3)};
  const std::string packet = PackServerMessage(m);
  EXPECT_EQ(packet.substr(0, 8), Int32(4) + Int32(0xFFFFFFFF));
  TMessengerServerMessage back;
  ASSERT_TRUE(ReadServerMessage(packet, back));
  EXPECT_EQ(back.TargetWindow, m.TargetWindow);
  EXPECT_EQ(back.ReceiverPath, m.ReceiverPath);
  EXPECT_EQ(back.CommandCode, 2);
  EXPECT_EQ(back.CommandData, m.CommandData);
  // The proof after the fields: read when asked for, empty when there is none.
  std::string proof = "x";
  ASSERT_TRUE(ReadServerMessage(packet, back, &proof));
  EXPECT_EQ(proof, "");
  ASSERT_TRUE(ReadServerMessage(PackServerMessage(m, "token"), back, &proof));
  EXPECT_EQ(proof, "token");
  EXPECT_EQ(back.CommandData, m.CommandData);
}

// Every cut of a valid packet, and fields whose counts lie, read as malformed without reading
// past the end (the sanitizers watch the native run).
TEST(MessengerProtocol, MalformedPacketsAreRefused) {
  const std::string packet = PackRequest({77, "ControlCenter", 2, "C:\\cfg", 42});
  for (size_t cut = 0; cut < packet.size(); ++cut) {
    const std::string head = packet.substr(0, cut);
    TMessengerRequest r;
    r.Receiver = "untouched";
    bool idRead = true;
    EXPECT_FALSE(ReadRequest(head, r, idRead)) << cut;
    EXPECT_EQ(idRead, cut >= 8) << cut;
    EXPECT_EQ(r.Receiver, "untouched");
    if (idRead) {
      EXPECT_EQ(r.Id, 77);
    }
    TMessengerServerMessage m;
    EXPECT_FALSE(ReadServerMessage(head, m));
  }

  struct Case {
    const char* what;
    std::string packet;
  } cases[] = {
      {"id of 3 bytes", Int32(3) + "abc" + Int32(0)},
      {"text count beyond the end", Int32(4) + Int32(1) + Int32(1000) + "abc"},
      {"negative text count", Int32(4) + Int32(1) + Int32(0xFFFFFFFF) + "abc"},
      {"huge text count", Int32(4) + Int32(1) + Int32(0x7FFFFFFF)},
      {"code of 8 bytes",
       Int32(4) + Int32(1) + Int32(0) + Int32(8) + Int32(2) + Int32(0) + Int32(0) + Int32(4) + Int32(1)},
      {"pid missing", Int32(4) + Int32(1) + Int32(0) + Int32(4) + Int32(2) + Int32(0)},
  };
  for (const auto& c : cases) {
    TMessengerRequest r;
    bool idRead = false;
    EXPECT_FALSE(ReadRequest(c.packet, r, idRead)) << c.what;
  }

  // Packets beyond the size limit are refused whole.
  std::string big = PackRequest({1, "x", 1, std::string(kMaxMessengerPacketSize, 'a'), 1});
  TMessengerRequest r;
  bool idRead = true;
  EXPECT_FALSE(ReadRequest(big, r, idRead));
  EXPECT_FALSE(idRead);
}

TEST(MessengerProtocol, ServerWindowClasses) {
  EXPECT_STREQ(MessengerServerWindowClass(siMain), "zql_MessengerServerWindow");
  EXPECT_STREQ(MessengerServerWindowClass(siShell), "zql_MessengerShellServerWindow");
  EXPECT_STREQ(MessengerServerWindowClass(2), "");
}
