#pragma once
// What one of our programs asks of a running center: the commands that steer it (close, suspend,
// resume) are taken from our own programs through the messenger, never as window messages, which
// any program can post. This test program, copied into the center's folder, sends the request as
// the configuration program does and ends. Include it in one file of a test program.
#include <windows.h>

#include <memory>
#include <string>

#include "objectmodel/uMessengerClient.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

// The request codes of the center's own receiver ("" / "ControlCenter").
constexpr int32_t kAskCenterClose = 3;
constexpr int32_t kAskCenterSuspend = 10;

// args: the request code. Ends with 0 once the center answered.
ZQ_TEST_CHILD(AskCenter) {
  if (args.empty()) return 2;
  class TReply : public IMessageSender {
   public:
    void OnMessageProcessed(int32_t, uint32_t, const std::string&) override { Answered = true; }
    void OnSendMessageFailed(int32_t, uint32_t) override { Failed = true; }
    bool Answered = false, Failed = false;
  };
  InitSharedIdentifiers();
  auto client = ::TMessengerClient::Create();
  if (!client || !zqtest::PumpUntil([&] { return client->IsServerWindowValid(siMain); },
                                    std::chrono::milliseconds(10000)))
    return 3;
  auto reply = std::make_shared<TReply>();
  client->SendMessage("", std::stoi(args[0]), "", 1, reply, siMain);
  const bool answered =
      zqtest::PumpUntil([&] { return reply->Answered || reply->Failed; }, std::chrono::milliseconds(20000)) &&
      reply->Answered;
  SetProcessMessengerClient(nullptr);
  return answered ? 0 : 4;
}

namespace zqtest {

// Whether the center answered the request sent from our program folder.
inline bool AskCenter(const ChainProgramFolder& folder, int32_t code) {
  const std::string self = ThisProgramPath();
  const std::string copy = folder.File("Ask" + self.substr(self.find_last_of('\\') + 1));
  // A link left by an earlier run goes first: copying over it would write through to this program.
  ::DeleteFileA(copy.c_str());
  if (!::CopyFileA(self.c_str(), copy.c_str(), FALSE)) return false;
  ChildProcess request("AskCenter", {std::to_string(code)}, copy);
  return request.Wait(std::chrono::milliseconds(30000)) == 0;
}

}  // namespace zqtest
