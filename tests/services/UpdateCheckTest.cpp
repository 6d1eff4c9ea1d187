// The update check from the answer to the installer, against an HTTP server on 127.0.0.1 and
// setups signed with test certificates made at build time (make-signed-setups.sh): a setup by
// another key under the same name and root is refused and leaves nothing behind; the pinned
// signer's setup is kept in the private folder, written to RunOnce, found at the next start and
// started with its switches. The setup is a stand-in that records its command line.
//
// The test root is not installed as a trusted root in the test prefix, so these tests replace the
// signature-and-chain step (VerifyFileSignature, which its own tests cover) and check the pin on
// the file's own signer certificate, which is what tells the two setups apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "center/services/UpdateCheck.h"
#include "center/services/UpdateCheckIds.h"
#include "center/services/UpdateRules.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/uShellRoutines.h"
#include "support/RegistryRoutines.h"
#include "tests/services/StubHttpServer.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace {

namespace fs = std::filesystem;
using zqtest::HttpAnswer;
using zqtest::StubHttpServer;
using zqtest::StubRequest;

constexpr char kProductKey[] = "SOFTWARE\\Velmora Tools\\Zelquar";

std::string Fixture(const char* name) { return zqtest::ThisProgramFolder() + name; }

// Closes the update dialog as soon as it shows (timers run inside its modal loop too) and keeps
// the status it showed.
std::string gDialogStatus;
bool gDialogSeen = false;
void CALLBACK CloseDialogWhenShown(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = GetUpdateDialog();
  if (!dialog) return;
  char text[2048] = {};
  ::GetDlgItemTextA(dialog, IDC_UPDATE_STATUS, text, sizeof(text));
  gDialogStatus = text;
  gDialogSeen = true;
  ::KillTimer(nullptr, timer);
  ::PostMessageA(dialog, WM_CLOSE, 0, 0);
}

class UpdateFlow : public testing::Test {
 protected:
  void SetUp() override {
    const std::string pin = std::string(zqtest::ReadWholeFile(Fixture("zqsetup-pin.txt")).substr(0, 64));
    ASSERT_EQ(pin.size(), 64u);
    SetPinnedSetupSigners({pin});
    SetSetupTrustCheck([](const std::wstring&) { return true; });
    SetUpdatesFolderBase(FBase.Path().string());
    SetSetupProgramFolder("C:\\Program Files\\Zelquar\\");
    SetPendingUpdate("", "");
    RemoveUpdateRunOnce();
    RegistryDeleteValue(HKEY_CURRENT_USER, kProductKey, "AutoUpdateCheckForBetas");
    RegistryDeleteValue(HKEY_CURRENT_USER, kProductKey, kUpdateServerValue);
    ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kProductKey, kUpdateServerValue,
                                    "http://127.0.0.1:" + std::to_string(FServer.Port())));
  }
  void TearDown() override {
    RegistryDeleteValue(HKEY_LOCAL_MACHINE, kProductKey, kUpdateServerValue);
    RemoveUpdateRunOnce();
    SetSetupTrustCheck(nullptr);
    SetUpdatesFolderBase("");
  }

  // An automatic check that installs without asking; pumps until it has ended.
  bool RunAutomaticCheck(uint8_t flags) {
    bool failed = false;
    gDialogSeen = false;
    gDialogStatus.clear();
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, CloseDialogWhenShown);
    auto checker = std::make_shared<TUpdateChecker>(flags, nullptr, nullptr, [&] { failed = true; });
    checker->AfterConstruction();
    std::string version, path;
    EXPECT_TRUE(zqtest::PumpUntil(
        [&] {
          GetPendingUpdate(version, path);
          return failed || !path.empty();
        },
        std::chrono::seconds(30)));
    ::KillTimer(nullptr, timer);
    return !failed;
  }

  std::string Updates() { return (FBase.Path() / "Velmora Tools" / "Zelquar" / "Updates").string() + "\\"; }

  std::string FSetup = "/good.exe";
  StubHttpServer FServer{[this](const StubRequest& request, const auto& send) {
    if (request.Path.rfind("/checkupdates2.php?product=zql&version=8.15.3", 0) == 0)
      send(HttpAnswer("200 OK", "version=8.16\\release_setup_url=" + FServerUrl + FSetup + "\r\n"));
    else if (request.Path == "/good.exe")
      send(HttpAnswer("200 OK", zqtest::ReadWholeFile(Fixture("zqsetup-good.exe"))));
    else if (request.Path == "/bad.exe")
      send(HttpAnswer("200 OK", zqtest::ReadWholeFile(Fixture("zqsetup-bad.exe"))));
    else
      send(HttpAnswer("404 Not Found", ""));
  }};
  std::string FServerUrl = "http://127.0.0.1:" + std::to_string(FServer.Port());
  zqtest::TempFolder FBase{"zq_updates_"};
};

TEST_F(UpdateFlow, ASetupByAnotherSignerIsRefusedAndNothingIsKept) {
  FSetup = "/bad.exe";
  EXPECT_FALSE(RunAutomaticCheck(kUpdateAutoInstall | kUpdateConfirmBeta));
  EXPECT_TRUE(zqtest::PumpUntil([] { return gDialogSeen; }));
  EXPECT_NE(gDialogStatus.find("not a setup program signed by the maker"), std::string::npos) << gDialogStatus;
  EXPECT_TRUE(fs::is_empty(Updates() + "8.16"));
  std::string runOnce;
  EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, kRunOnceKey, kUpdateRunOnceValue, runOnce)) << runOnce;
  std::string version, path;
  GetPendingUpdate(version, path);
  EXPECT_EQ(path, "");
}

TEST_F(UpdateFlow, ThePinnedSignersSetupIsKeptWrittenToRunOnceAndFoundAtNextStart) {
  ASSERT_TRUE(RunAutomaticCheck(kUpdateAutoInstall | kUpdateConfirmBeta));
  const std::string target = Updates() + "8.16\\zqlsetup.exe";
  EXPECT_EQ(zqtest::ReadWholeFile(target), zqtest::ReadWholeFile(Fixture("zqsetup-good.exe")));
  std::string runOnce;
  ASSERT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kRunOnceKey, kUpdateRunOnceValue, runOnce));
  EXPECT_EQ(runOnce, "\"" + target + "\" /SP- /noicons /verysilent \"/dir=C:\\Program Files\\Zelquar\"");

  // The next start: a beta folder is skipped unless betas are allowed; a setup planted in the
  // common data folder is never looked at.
  fs::create_directories(Updates() + "8.17 beta 1");
  fs::copy_file(Fixture("zqsetup-good.exe"), Updates() + "8.17 beta 1\\zqlsetup.exe");
  const std::string common = GetCommonDataFolder() + "Updates\\9.0";
  fs::create_directories(common);
  fs::copy_file(Fixture("zqsetup-good.exe"), common + "\\zqlsetup.exe", fs::copy_options::overwrite_existing);
  SetPendingUpdate("", "");
  std::string version, path;
  ASSERT_TRUE(FindPendingUpdate());
  GetPendingUpdate(version, path);
  EXPECT_EQ(version, "8.16");
  ASSERT_TRUE(RegistryWriteBool(HKEY_CURRENT_USER, kProductKey, "AutoUpdateCheckForBetas", true));
  ASSERT_TRUE(FindPendingUpdate());
  GetPendingUpdate(version, path);
  EXPECT_EQ(version, "8.17 beta 1");
  std::error_code ignored;
  fs::remove_all(GetCommonDataFolder() + "Updates\\9.0", ignored);
}

TEST_F(UpdateFlow, StartingWithWindowsWritesNoRunOnce) {
  ASSERT_TRUE(RunAutomaticCheck(kUpdateAutoInstall | kUpdateRunsAtStartup));
  std::string runOnce;
  EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, kRunOnceKey, kUpdateRunOnceValue, runOnce));
}

TEST_F(UpdateFlow, TheInstallerStartsThroughAHandleThatDeniesWriting) {
  const std::string folder = Updates() + "8.16";
  fs::create_directories(folder);
  const std::string setup = folder + "\\zqlsetup.exe";
  fs::copy_file(Fixture("zqsetup-good.exe"), setup);

  {
    TUniqueFile held = OpenProductSetup(setup);
    ASSERT_TRUE(held);
    TUniqueFile writer(::CreateFileA(setup.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(::MoveFileExA(setup.c_str(), (setup + ".old").c_str(), 0));
  }

  EXPECT_FALSE(RunUpdateInstaller(true, true));  // nothing pending yet
  SetPendingUpdate("8.16", setup);
  ASSERT_TRUE(RunUpdateInstaller(true, true));
  const std::string record = folder + "\\commandline.txt";
  ASSERT_TRUE(zqtest::PumpUntil([&] { return fs::exists(record) && fs::file_size(record) > 0; }));
  const std::string bytes = zqtest::ReadWholeFile(record);
  const std::wstring line(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  EXPECT_NE(line.find(L"/SP- /noicons /verysilent /AlwaysRunCC \"/dir=C:\\Program Files\\Zelquar\""),
            std::wstring::npos);

  // A setup that is not ours (the other signer) is not started. (Another folder: the stand-in
  // just started may still hold its own file.)
  fs::create_directories(Updates() + "8.17");
  const std::string other = Updates() + "8.17\\zqlsetup.exe";
  fs::copy_file(Fixture("zqsetup-bad.exe"), other);
  SetPendingUpdate("8.17", other);
  EXPECT_FALSE(RunUpdateInstaller(true, true));
  EXPECT_FALSE(fs::exists(Updates() + "8.17\\commandline.txt"));
}

}  // namespace

namespace {

IBOMObjectPtr AddObject(const IBOMObjectPtr& parent, const char* name) {
  auto object = CreateBOMObject("object", name);
  parent->GetContent()->Add(object);
  return object;
}

// Closes the update dialog once its status names the update server.
void CALLBACK CloseDialogOnServerStatus(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = GetUpdateDialog();
  if (!dialog) return;
  char text[2048] = {};
  ::GetDlgItemTextA(dialog, IDC_UPDATE_STATUS, text, sizeof(text));
  if (std::string(text).find("update server") == std::string::npos) return;
  gDialogStatus = text;
  gDialogSeen = true;
  ::KillTimer(nullptr, timer);
  ::PostMessageA(dialog, WM_CLOSE, 0, 0);
}

// With no update server configured a user who asks is told so, and an automatic check is skipped
// without counting as a failure (a failure is tried again every ten minutes).
// The user's own address (the Updates page's) wins over the machine's; a missing or blank one
// leaves the machine's in force.
TEST(UpdateServerAddress, TheUsersOwnWinsAndABlankOneLeavesTheMachines) {
  const struct {
    const char* User;  // nullptr: no value
    const char* Machine;
    const char* Used;
  } cases[] = {{nullptr, "http://127.0.0.1:1/m", "http://127.0.0.1:1/m"},
               {"http://127.0.0.1:2/u", "http://127.0.0.1:1/m", "http://127.0.0.1:2/u"},
               {"  ", "http://127.0.0.1:1/m", "http://127.0.0.1:1/m"},
               {"http://127.0.0.1:2/u", nullptr, "http://127.0.0.1:2/u"},
               {nullptr, nullptr, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.User ? c.User : "-") + " / " + (c.Machine ? c.Machine : "-"));
    RegistryDeleteValue(HKEY_CURRENT_USER, kProductKey, kUpdateServerValue);
    RegistryDeleteValue(HKEY_LOCAL_MACHINE, kProductKey, kUpdateServerValue);
    if (c.User) {
      ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, kProductKey, kUpdateServerValue, c.User));
    }
    if (c.Machine) {
      ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kProductKey, kUpdateServerValue, c.Machine));
    }
    EXPECT_EQ(GetUpdateServer(), c.Used);
  }
  RegistryDeleteValue(HKEY_CURRENT_USER, kProductKey, kUpdateServerValue);
  RegistryDeleteValue(HKEY_LOCAL_MACHINE, kProductKey, kUpdateServerValue);
}

TEST(UpdateWithoutServer, SaysSoAndIsNotRetried) {
  RegistryDeleteValue(HKEY_CURRENT_USER, kProductKey, kUpdateServerValue);
  RegistryDeleteValue(HKEY_LOCAL_MACHINE, kProductKey, kUpdateServerValue);
  bool failed = false;
  auto automatic = std::make_shared<TUpdateChecker>(0, nullptr, nullptr, [&] { failed = true; });
  automatic->StartQuery();
  EXPECT_FALSE(failed);
  EXPECT_NE(automatic->StatusText.find("No update server is configured"), std::string::npos) << automatic->StatusText;
  EXPECT_EQ(GetUpdateDialog(), nullptr);

  gDialogSeen = false;
  gDialogStatus.clear();
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, CloseDialogOnServerStatus);
  auto manual = std::make_shared<TUpdateChecker>(kUpdateManual, nullptr, nullptr, [&] { failed = true; });
  manual->AfterConstruction();  // the dialog is modal: this returns once it is closed
  ::KillTimer(nullptr, timer);
  EXPECT_TRUE(gDialogSeen);
  EXPECT_NE(gDialogStatus.find("No update server is configured"), std::string::npos) << gDialogStatus;
  EXPECT_EQ(gDialogStatus.find("Could not reach"), std::string::npos) << gDialogStatus;
  EXPECT_FALSE(failed);
}

// The dialog's caption and status show a language's texts beyond the code page as written.
std::wstring gDialogCaptionW, gDialogStatusW;
void CALLBACK ReadWideTextsAndClose(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = GetUpdateDialog();
  if (!dialog) return;
  wchar_t status[2048] = {};
  ::GetDlgItemTextW(dialog, IDC_UPDATE_STATUS, status, 2048);
  if (std::wstring(status).find(L"\u0421\u0435\u0440\u0432\u0435\u0440") == std::wstring::npos) return;
  wchar_t caption[256] = {};
  ::GetWindowTextW(dialog, caption, 256);
  gDialogCaptionW = caption;
  gDialogStatusW = status;
  ::KillTimer(nullptr, timer);
  ::PostMessageA(dialog, WM_CLOSE, 0, 0);
}

TEST(UpdateDialog, ShowsLanguageTextsBeyondTheCodePage) {
  RegistryDeleteValue(HKEY_CURRENT_USER, kProductKey, kUpdateServerValue);
  RegistryDeleteValue(HKEY_LOCAL_MACHINE, kProductKey, kUpdateServerValue);
  TMultiLanguages& languages = *GetMultiLanguages();
  languages.SetString("CUF_Caption", "&#1055;&#1088;&#1086;&#1074;&#1077;&#1088;&#1082;&#1072;");
  languages.SetString("CUF_NoUpdateServer", "&#1057;&#1077;&#1088;&#1074;&#1077;&#1088; &#1085;&#1077;&#1090;.");
  gDialogCaptionW.clear();
  gDialogStatusW.clear();
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, ReadWideTextsAndClose);
  auto manual = std::make_shared<TUpdateChecker>(kUpdateManual, nullptr, nullptr, [] {});
  manual->AfterConstruction();  // the dialog is modal: this returns once it is closed
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(gDialogCaptionW, L"\u041F\u0440\u043E\u0432\u0435\u0440\u043A\u0430");
  EXPECT_EQ(gDialogStatusW.rfind(L"\u0421\u0435\u0440\u0432\u0435\u0440 \u043D\u0435\u0442.", 0), 0u)
      << gDialogStatusW.size();
  languages.SetString("CUF_Caption", "Check for updates");
  languages.SetString("CUF_NoUpdateServer", "No update server is configured, so %appname% cannot check for updates.");
}

TEST(UpdateFlags, ComeFromTheRegistryOptionsAndTheStartOption) {
  RegisterBOMObjectClasses();
  struct Case {
    bool automatic;
    const char* mode;     // nullptr: the item is missing
    const char* betas;
    const char* confirm;
    const char* runAtStartup;  // nullptr: "/Options/General" is missing
    uint8_t flags;
  };
  const Case cases[] = {
      {true, "Auto", "True", "False", "False", kUpdateAutoInstall | kUpdateBetas},
      {true, "ask", "0", "True", "True", kUpdateConfirmBeta | kUpdateRunsAtStartup},
      {true, nullptr, nullptr, nullptr, "-1", kUpdateConfirmBeta | kUpdateRunsAtStartup},
      // A manual check never installs on its own and always asks before a beta.
      {false, "auto", "-1", "False", nullptr, kUpdateManual | kUpdateConfirmBeta | kUpdateBetas},
  };
  for (const auto& c : cases) {
    auto root = CreateBOMObject("object", "root");
    auto options = AddObject(root, "Options");
    auto registry = AddObject(options, "Registry");
    auto item = [&](const char* name, const char* value) {
      if (value) AddObject(registry, name)->AddParam("ParamValue", std::string(value), 0);
    };
    item("AutoUpdateInstallMode", c.mode);
    item("AutoUpdateCheckForBetas", c.betas);
    item("AutoUpdateConfirmSwitchToBeta", c.confirm);
    if (c.runAtStartup) AddObject(options, "General")->AddParam("run_at_startup", std::string(c.runAtStartup), 0);
    EXPECT_EQ(ComputeUpdateFlags(c.automatic, root), c.flags) << c.mode << " " << c.runAtStartup;
  }
  // Without "/Options/Registry" nothing is read, not even the start option.
  auto bare = CreateBOMObject("object", "root");
  AddObject(AddObject(bare, "Options"), "General")->AddParam("run_at_startup", std::string("True"), 0);
  EXPECT_EQ(ComputeUpdateFlags(true, bare), kUpdateConfirmBeta);
  EXPECT_EQ(ComputeUpdateFlags(false, nullptr), kUpdateManual | kUpdateConfirmBeta);
}

}  // namespace
