// Sending the configuration with a fake mail program, message box, save dialog and shell: what
// the archive holds for support and for anyone else, the fallback question, and the "mailto:" text.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "center/services/UtfRegistry.h"
#include "center/services/uBackupRestoreConfig.h"
#include "config/app/uSendConfiguration.h"
#include "support/ProductAddresses.h"
#include "support/ResourceReader.h"
#include "tests/testlib/TestFiles.h"

namespace fs = std::filesystem;

namespace {

class SendConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    Key = "SOFTWARE\\Velmora Tools\\ZqSendTest" + std::to_string(random());
    Saved = BackupEnvironment();
    BackupEnvironment().ProductKey = Key;
    BackupEnvironment().WriteMonitorsReport = [](const std::string& path) {
      zqtest::WriteWholeFile(path, "monitors");
      return path;
    };
    TUTFRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\" + Key, true));
    registry.WriteString("ConfigFilesLocation", Config.Path().string());
    Config.Write("Options.ini", "options");
    Config.Write("Extra.txt", "extra");
    auto& seams = SendConfigSeams();
    seams.SendMailMessage = [this](const std::string& name, const std::string& address, const std::string& attachment,
                                   const std::string& path, const std::string& body, const std::string& subject) {
      Mail = {name, address, attachment, path, body, subject};
      SentArchive = zqtest::ReadWholeFile(path);
      return MailResult;
    };
    seams.MapiErrorText = [](unsigned result) { return "code " + std::to_string(result); };
    seams.MessageBox = [this](HWND, const std::string& text, const std::string& caption, unsigned flags) {
      Boxes.push_back({text, caption, flags});
      return Answer;
    };
    seams.SaveDialog = [this](HWND, const std::string& proposed, std::string& chosen) {
      Proposed = proposed;
      chosen = Target.File("saved.zip");
      return true;
    };
    seams.OpenUrl = [this](const std::string& url) { Urls.push_back(url); };
  }
  void TearDown() override {
    ResetSendConfigSeams();
    BackupEnvironment() = Saved;
    TUTFRegistry registry;
    registry.DeleteKey("\\" + Key);
  }

  void Send(const std::string& address, const std::string& extraBody = {}) {
    auto params = std::make_unique<TSendConfigParams>();
    params->RecipientName = "Support";
    params->RecipientAddress = address;
    params->ExtraFiles = {"Extra.txt"};
    params->ExtraBody = extraBody;
    params->Diagnostics = address == kSupportMailAddress;
    // Through the thread entry, as the command starts it.
    EXPECT_EQ(SendConfigurationThread(params.release()), 0u);
  }

  std::vector<std::string> Members() {
    const std::string path = Target.File("sent.zip");
    zqtest::WriteWholeFile(path, SentArchive);
    TResourceReader reader(path);
    auto list = reader.GetFileList().value_or(std::vector<std::string>{});
    std::sort(list.begin(), list.end());
    return list;
  }

  struct TMail {
    std::string Name, Address, Attachment, Path, Body, Subject;
  } Mail;
  struct TBox {
    std::string Text, Caption;
    unsigned Flags;
  };
  std::vector<TBox> Boxes;
  std::vector<std::string> Urls;
  std::string SentArchive, Proposed, Key;
  unsigned MailResult = 0;
  int Answer = IDNO;
  zqtest::TempFolder Config{"zq_sendcfg_"}, Target{"zq_sendto_"};
  TBackupEnvironment Saved;
};

TEST_F(SendConfigurationTest, SupportGetsTheConfigurationWithSystemInformationAndMonitors) {
  Send(kSupportMailAddress);
  EXPECT_EQ(Members(), (std::vector<std::string>{"Extra.txt", "Options.ini", "monitors.log", "regdump.bxml",
                                                 "systeminfo.log"}));
  EXPECT_EQ(Mail.Attachment, "Configuration Files.zip");
  EXPECT_EQ(Mail.Subject, "Configuration Files");
  EXPECT_EQ(Mail.Body.rfind("OS Name: ", 0), 0u);
  EXPECT_NE(Mail.Body.find("\r\n\r\nVelmora Tools Program Version: 8.15.3\r\n\r\n"), std::string::npos);
  EXPECT_TRUE(Boxes.empty());
  EXPECT_FALSE(fs::exists(Mail.Path));  // the temporary archive is gone
}

TEST_F(SendConfigurationTest, AnotherRecipientGetsNoMonitorsReport) {
  Send("someone@example.org");
  const auto members = Members();
  EXPECT_EQ(std::count(members.begin(), members.end(), "monitors.log"), 0);
  EXPECT_EQ(std::count(members.begin(), members.end(), "systeminfo.log"), 1);
}

TEST_F(SendConfigurationTest, WithoutAMailProgramTheUserIsAskedAndNoKeepsNothing) {
  MailResult = static_cast<unsigned>(-1);
  Answer = IDNO;
  Send(kSupportMailAddress);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text,
            "No e-mail program was found to send the configuration.\r\n\r\n"
            "Do you want to save the configuration archive and attach it to a message yourself?");
  EXPECT_EQ(Boxes[0].Caption, "Sending the configuration");
  EXPECT_EQ(Boxes[0].Flags, static_cast<unsigned>(MB_YESNO | MB_TOPMOST | MB_ICONQUESTION));
  EXPECT_TRUE(Proposed.empty());
  EXPECT_TRUE(Urls.empty());
  EXPECT_FALSE(fs::exists(Mail.Path));
}

TEST_F(SendConfigurationTest, YesSavesTheArchiveAndOpensAMailtoWithTheWholeBody) {
  MailResult = 3;
  Answer = IDYES;
  Send(kSupportMailAddress, "Tom & Jerry");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text.rfind("The e-mail program could not send the configuration.\r\n\tcode 3\r\n\r\n", 0), 0u);
  EXPECT_EQ(Boxes[0].Flags, static_cast<unsigned>(MB_YESNO | MB_TOPMOST | MB_ICONERROR));
  EXPECT_EQ(Proposed, "Configuration Files.zip");
  EXPECT_EQ(zqtest::ReadWholeFile(Target.File("saved.zip")), SentArchive);
  ASSERT_EQ(Urls.size(), 1u);
  const std::string& url = Urls[0];
  EXPECT_EQ(url.rfind(std::string("mailto:") + kSupportMailAddress + "?Subject=Configuration%20Files&Body=OS%20Name:%20",
                      0),
            0u)
      << url;
  EXPECT_NE(url.find("Problem:%20%0D%0ATom%20%26%20Jerry"), std::string::npos) << url;
  EXPECT_EQ(url.find('&', url.find("&Body=") + 1), std::string::npos) << url;
  EXPECT_FALSE(fs::exists(Mail.Path));
}

TEST_F(SendConfigurationTest, ACancelledMailDialogAsksNothing) {
  MailResult = 1;
  Send(kSupportMailAddress);
  EXPECT_TRUE(Boxes.empty());
  EXPECT_TRUE(Urls.empty());
}

// What ends the sending is told, never swallowed: an archive that cannot be written (a
// configuration file another program holds without sharing) sends nothing and says so with the
// reason; an archive that cannot be copied where the user chose says so with the file.
TEST_F(SendConfigurationTest, AFailureThatEndsTheSendingIsToldWithItsReason) {
  {
    const std::string held = (Config.Path() / "Options.ini").string();
    HANDLE file = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Send(kSupportMailAddress);
    ::CloseHandle(file);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text.rfind("The configuration archive could not be written, so nothing was sent.\r\n\t", 0), 0u)
        << Boxes[0].Text;
    EXPECT_NE(Boxes[0].Text.find("Options.ini"), std::string::npos) << Boxes[0].Text;
    EXPECT_EQ(Boxes[0].Caption, "Sending the configuration");
    EXPECT_EQ(Boxes[0].Flags, static_cast<unsigned>(MB_OK | MB_TOPMOST | MB_ICONERROR));
    EXPECT_TRUE(Mail.Path.empty()) << "no mail program was asked";
  }
  {
    Boxes.clear();
    MailResult = static_cast<unsigned>(-1);
    Answer = IDYES;
    // The chosen file is open in another program that shares nothing.
    const std::string held = Target.File("held.zip");
    Target.Write("held.zip", "old");
    HANDLE file = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SendConfigSeams().SaveDialog = [&](HWND, const std::string&, std::string& chosen) {
      chosen = held;
      return true;
    };
    Send(kSupportMailAddress);
    ::CloseHandle(file);
    ASSERT_EQ(Boxes.size(), 2u) << "the question, then the failure";
    EXPECT_EQ(Boxes[1].Text, "The configuration archive could not be saved to the chosen file.\r\n\t" + held);
    EXPECT_EQ(Boxes[1].Flags, static_cast<unsigned>(MB_OK | MB_TOPMOST | MB_ICONERROR));
    EXPECT_TRUE(Urls.empty()) << "no message to fill in without its archive";
    EXPECT_FALSE(fs::exists(Mail.Path));
  }
}

}  // namespace
