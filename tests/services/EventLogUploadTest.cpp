// The event log's upload as the center runs it: the real backup archive and the real URL loader,
// posting to a small HTTP server on 127.0.0.1 in this process. Also the uninstall switch's report,
// whose opt-in comes from the registry (no application object exists at that point).
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "center/services/ServicesStart.h"
#include "center/services/uBackupServices.h"
#include "center/uEventLogUploadServices.h"
#include "center/uEventLoggerPlugin.h"
#include "support/InitLog.h"
#include "tests/services/StubHttpServer.h"
#include "tests/testlib/TestFiles.h"

using zqtest::HttpAnswer;
using zqtest::StubHttpServer;
using zqtest::StubRequest;

namespace {

// The options key of this test alone (tests share the Wine prefix's registry).
class OptionsKey {
 public:
  OptionsKey() : FPath("Software\\ZelquarTest\\EventLogUpload_" + std::to_string(::GetCurrentProcessId())) {}
  ~OptionsKey() { ::RegDeleteTreeA(HKEY_CURRENT_USER, FPath.c_str()); }
  const std::string& Path() const { return FPath; }
  void Set(bool enabled, const std::string& endpoint) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, FPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD flag = enabled ? 1 : 0;
    ::RegSetValueExA(key, "UploadEnabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flag), sizeof(flag));
    ::RegSetValueExA(key, "UploadEndpoint", 0, REG_SZ, reinterpret_cast<const BYTE*>(endpoint.c_str()),
                     static_cast<DWORD>(endpoint.size() + 1));
    ::RegCloseKey(key);
  }

 private:
  std::string FPath;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class EventLogUpload : public ::testing::Test {
 protected:
  zqtest::TempFolder FFolder;
  StubHttpServer FServer{[](const StubRequest&, const auto& send) { send(HttpAnswer("200 OK", "stored")); }};
  void SetUp() override {
    SetProcessConfigFolder(FFolder.Path().string() + "\\");
    StartBackupServices();
    StartCenterServices();
  }
  void TearDown() override {
    SetEventLogUploadServices(TEventLogUploadServices{});
    SetProcessConfigFolder(std::string());
  }
  std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(FServer.Port()) + "/support/"; }
};

}  // namespace

TEST_F(EventLogUpload, PostsTheArchiveOfLogsAndSystemDescriptionAndClearsTheLog) {
  const std::string lines(1500, 'x');
  FFolder.Write("CenterEvents.log", lines);
  std::string error, response;
  ASSERT_TRUE(UploadEventLogsTo(true, Endpoint(), {}, "", error, response)) << error;
  const auto requests = FServer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const StubRequest& request = requests[0];
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Path.rfind("/support/upload_eventlog_data.php?its=", 0), 0u) << request.Path;
  EXPECT_TRUE(Contains(request.Header("Content-Type"), "multipart/form-data; boundary="));
  // One form field "uploadedfile" carrying the backup's zip archive (of the user's configuration
  // folder) with the system description and the monitors report added.
  EXPECT_TRUE(Contains(request.Body, "name=\"uploadedfile\"; filename=\"temp.dat\""));
  EXPECT_TRUE(Contains(request.Body, std::string("PK\x03\x04", 4)));
  EXPECT_TRUE(Contains(request.Body, "systeminfo.log"));
  EXPECT_TRUE(Contains(request.Body, "monitors.log"));
  // The sent lines are gone from the log.
  EXPECT_FALSE(Contains(FFolder.Read("CenterEvents.log"), lines));
}

TEST_F(EventLogUpload, UninstallReportNeedsTheRegistryOptInAndIsMarked) {
  OptionsKey options;
  TEventLogUploadServices services = GetEventLogUploadServices();
  // Whether Wine reports a connection depends on the machine; the rule under test is what follows.
  services.IsOnline = [] { return true; };
  SetEventLogUploadServices(services);
  FFolder.Write("CenterEvents.log", std::string(1500, 'u'));

  // Missing options, the opt-in off, or an address outside the rule: nothing is gathered or sent.
  EXPECT_FALSE(UploadUninstallReport(options.Path()));
  options.Set(false, Endpoint());
  EXPECT_FALSE(UploadUninstallReport(options.Path()));
  options.Set(true, "http://upload.example.invalid/");
  EXPECT_FALSE(UploadUninstallReport(options.Path()));
  EXPECT_TRUE(FServer.Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(FFolder.File("ReliabilityReport.log")));

  services.IsOnline = [] { return false; };
  SetEventLogUploadServices(services);
  options.Set(true, Endpoint());
  EXPECT_FALSE(UploadUninstallReport(options.Path()));
  EXPECT_TRUE(FServer.Requests().empty());

  services.IsOnline = [] { return true; };
  // The report is written where only this user reaches it, and gone once it was sent.
  std::string reportPath;
  const auto write = services.WriteReliabilityReport;
  services.WriteReliabilityReport = [&](const std::string& path, int year, int month, int day) {
    reportPath = path;
    return write(path, year, month, day);
  };
  SetEventLogUploadServices(services);
  ASSERT_TRUE(UploadUninstallReport(options.Path()));
  const auto requests = FServer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Path.substr(requests[0].Path.size() - 12), "&uninstall=1") << requests[0].Path;
  EXPECT_TRUE(Contains(requests[0].Body, "ReliabilityReport.log"));
  EXPECT_FALSE(std::filesystem::exists(FFolder.File("ReliabilityReport.log")));
  ASSERT_FALSE(reportPath.empty());
  EXPECT_EQ(reportPath.rfind(FFolder.Path().string(), 0), std::string::npos) << reportPath;
  EXPECT_FALSE(std::filesystem::exists(reportPath)) << reportPath;
}
