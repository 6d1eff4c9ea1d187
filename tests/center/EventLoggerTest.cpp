// The event logger: client lines (code 75) through the real messenger server from other
// processes, and the opt-in upload through stand-ins of the maintenance services.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "center/uEventLogUploadServices.h"
#include "center/uEventLoggerPlugin.h"
#include "center/uMessengerServer.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uMessengerProtocol.h"
#include "support/InitLog.h"
#include "tests/center/HookClientWindow.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace std::chrono_literals;

using namespace zqtest;

namespace {

std::string ReadLog(const TempFolder& folder) { return folder.Read("CenterEvents.log"); }

}  // namespace

// The test's own server, named to its children: a center of a test running beside has a server
// window of the same class, which a search by class may find first.
static std::string WindowArgument(HWND window) {
  return std::to_string(reinterpret_cast<uintptr_t>(window));
}
static HWND ServerOf(const std::vector<std::string>& args) {
  const HWND server = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args.at(1))));
  return ::IsWindow(server) ? server : nullptr;
}

// Sends a packet naming this process to the server, with the client's token when it has one.
static int SendLinePacket(HWND server, const std::string& line, const std::string& token = std::string()) {
  if (!server) return 2;
  const std::string body = PackRequestBody("EventLogger", kEventLogLineCode, line, ::GetCurrentProcessId());
  const std::string packet = token.empty() ? PackRequest(kNoRequestId, body) : PackRequest(kNoRequestId, body, token);
  COPYDATASTRUCT data{kRequestPacketCode, static_cast<DWORD>(packet.size()), const_cast<char*>(packet.data())};
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(server, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &answer);
  return answer == 1 ? 0 : 4;
}

// A registered client (as a hook library registers), then its line as code 75.
ZQ_TEST_CHILD(SendEventLine) {
  const HWND server = ServerOf(args);
  if (!server) return 2;
  THookClientWindow client;
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(server, MessengerHandshakeMessage(), MAKEWPARAM(hcRegister, siMain),
                        reinterpret_cast<LPARAM>(client.hwnd()), SMTO_NORMAL, 5000, &answer);
  if (static_cast<int>(answer) != kRegisterAccepted) return 3;
  if (!PumpUntil([&] { return !client.Token.empty(); })) return 5;
  return SendLinePacket(server, args.at(0), client.Token);
}

// Not a client: a bare packet naming this process.
ZQ_TEST_CHILD(SendEventLineUnregistered) { return SendLinePacket(ServerOf(args), args.at(0)); }

TEST(EventLogger, ClientLinesLandTimeStampedAndForgeNothingAndStrangersAreDropped) {
  TempFolder folder;
  SetProcessConfigFolder(folder.Path().string() + "\\");
  TMessengerServer server;
  server.SetApplicationRunningTest([] { return true; });
  auto logger = std::make_shared<TEventLoggerPlugin>();
  logger->UpdateEnabled();  // no options: "Enabled" is on, the upload is off
  EXPECT_FALSE(logger->IsUploadArmed());
  server.RegisterReceiver("EventLogger", logger);
  server.SetActive(true);
  ASSERT_TRUE(server.Resume());

  const std::string window = WindowArgument(server.GetServerWindow());
  ChildProcess good("SendEventLine", {"00000010;00000020;Rule applied\r\n2026-12-13 forged line", window});
  EXPECT_EQ(good.Wait(), 0u);
  ChildProcess stranger("SendEventLineUnregistered", {"00000010;00000020;from a stranger", window});
  EXPECT_EQ(stranger.Wait(), 0u);
  server.Stop();

  const std::string log = ReadLog(folder);
  const size_t at = log.find("00000010;00000020;Rule applied  2026-12-13 forged line");
  ASSERT_NE(at, std::string::npos) << log;
  // The time stamp and product prefix come first, on the same line.
  const size_t lineStart = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
  EXPECT_GT(at, lineStart + 10);
  EXPECT_NE(log.substr(lineStart, at - lineStart).find(kProductAbbreviation), std::string::npos);
  EXPECT_EQ(log.find("\n2026-12-13 forged"), std::string::npos);
  EXPECT_EQ(log.find("from a stranger"), std::string::npos);
  SetProcessConfigFolder(std::string());
}

TEST(EventLogger, UploadNeedsTheOptInAndAnAllowedAddressAndKeepsLinesWrittenMeanwhile) {
  TempFolder folder;
  SetProcessConfigFolder(folder.Path().string() + "\\");
  const std::string oldPart(1200, 'o');
  folder.Write("CenterEvents.log", oldPart);
  folder.Write("ConfigEvents.log", "config lines\r\n");

  int backups = 0, uploads = 0;
  std::string archivePath, server, path, body;
  std::vector<std::string> extra;
  int port = 0;
  TEventLogUploadServices services;
  services.BackupConfiguration = [&](const std::string& archive, std::string&, uint32_t,
                                     const std::vector<std::string>& files, bool monitors) {
    ++backups;
    archivePath = archive;
    extra = files;
    WriteWholeFile(archive, "archive:" + folder.Read("CenterEvents.log") + (monitors ? ":monitors" : ""));
    return true;
  };
  services.UploadFileHttp = [&](const std::string&, const std::string& host, int p, std::string& response,
                                std::string&, const std::string& bytes, const std::string& request) {
    ++uploads;
    server = host;
    port = p;
    path = request;
    body = bytes;
    // A line written while the bytes travel: the logs are not locked meanwhile.
    WriteInitLog("ControlCenter;Test;WrittenDuringUpload");
    response = "thanks";
    return true;
  };
  SetEventLogUploadServices(services);

  std::string error, response;
  struct Refusal {
    bool enabled;
    const char* endpoint;
  };
  for (const Refusal& r : {Refusal{false, "http://127.0.0.1:8080/"}, Refusal{true, "http://upload.example.invalid/"},
                           Refusal{true, ""}}) {
    EXPECT_FALSE(UploadEventLogsTo(r.enabled, r.endpoint, {}, "", error, response)) << r.endpoint;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(backups + uploads, 0);  // refused before anything was prepared or sent

  ASSERT_TRUE(UploadEventLogsTo(true, "http://127.0.0.1:8080/support/", {}, "&x=1", error, response)) << error;
  EXPECT_EQ(response, "thanks");
  EXPECT_EQ(server, "http://127.0.0.1");
  EXPECT_EQ(port, 8080);
  EXPECT_EQ(path.rfind("/support/upload_eventlog_data.php?its=", 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 4), "&x=1");
  EXPECT_EQ(body, "archive:" + oldPart + ":monitors");
  ASSERT_FALSE(extra.empty());
  EXPECT_EQ(std::filesystem::path(extra.back()).filename(), "systeminfo.log");
  EXPECT_FALSE(std::filesystem::exists(archivePath));  // deleted after the upload
  const std::string after = folder.Read("CenterEvents.log");
  EXPECT_EQ(after.find(oldPart), std::string::npos);
  EXPECT_NE(after.find("WrittenDuringUpload"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.File("ConfigEvents.log")));

  // A failed upload keeps a log of up to 50 MiB and deletes the archive all the same.
  services.UploadFileHttp = [&](const std::string&, const std::string&, int, std::string&, std::string& e,
                                const std::string&, const std::string&) {
    e = "refused;12029";
    return false;
  };
  SetEventLogUploadServices(services);
  folder.Write("CenterEvents.log", oldPart);
  EXPECT_FALSE(UploadEventLogsTo(true, "https://support.example.com/", {}, "", error, response));
  EXPECT_EQ(error, "refused;12029");
  EXPECT_EQ(folder.Read("CenterEvents.log").substr(0, oldPart.size()), oldPart);
  EXPECT_FALSE(std::filesystem::exists(archivePath));

  SetEventLogUploadServices(TEventLogUploadServices{});
  EXPECT_FALSE(UploadEventLogsTo(true, "https://support.example.com/", {}, "", error, response));
  SetProcessConfigFolder(std::string());
}
