// The built center program: its command-line switches (each ends the program after writing its
// setting, or starts the center), and a whole life: the start from the built-in data, the running
// event, the 64-bit host (a stub under the host's name), a second start that ends silently, and
// "UNLOAD".
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "center/services/uBackupNames.h"
#include "center/services/uBackupRestoreConfig.h"
#include "center/services/uZipRoutines.h"
#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "objectmodel/SingleAppInstance.h"
#include "objectmodel/uCommandPipe.h"
#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uMessengerRoutines.h"
#include "support/InitLog.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/SharedSecurity.h"
#include "support/XMLStorage.h"
#include "support/XmlDocument.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/hook/RealInput.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/PublishedRules.h"
#include "tests/testlib/TestProgram.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace {

using zqtest::PumpUntil;
using zqtest::TProgram;
using zqtest::WriteNumber;
using zqtest::WriteString;
using zqtest::TempFolder;

// One registry value, put back as it was when the guard ends.
class TRegistryValueGuard {
 public:
  TRegistryValueGuard(HKEY root, std::string key, std::string name)
      : FRoot(root), FKey(std::move(key)), FName(std::move(name)) {
    DWORD size = 0;
    if (::RegGetValueA(FRoot, FKey.c_str(), FName.c_str(), RRF_RT_ANY, &FType, nullptr, &size) == ERROR_SUCCESS) {
      FData.emplace(size, '\0');
      ::RegGetValueA(FRoot, FKey.c_str(), FName.c_str(), RRF_RT_ANY, &FType, FData->data(), &size);
      FData->resize(size);
    }
  }
  ~TRegistryValueGuard() {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(FRoot, FKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    if (FData)
      ::RegSetValueExA(key, FName.c_str(), 0, FType, reinterpret_cast<const BYTE*>(FData->data()),
                       static_cast<DWORD>(FData->size()));
    else
      ::RegDeleteValueA(key, FName.c_str());
    ::RegCloseKey(key);
  }

 private:
  HKEY FRoot;
  std::string FKey, FName;
  DWORD FType = 0;
  std::optional<std::string> FData;
};

std::optional<std::string> ReadValue(HKEY root, const std::string& key, const std::string& name) {
  DWORD size = 0, type = 0;
  if (::RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::string data(size, '\0');
  ::RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_ANY, &type, data.data(), &size);
  data.resize(size);
  if (type == REG_SZ && !data.empty() && data.back() == '\0') data.pop_back();
  if (type == REG_DWORD && data.size() == 4) return std::to_string(*reinterpret_cast<const DWORD*>(data.data()));
  return data;
}

void DeleteValue(HKEY root, const std::string& key, const std::string& name) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS) return;
  ::RegDeleteValueA(opened, name.c_str());
  ::RegCloseKey(opened);
}

// The program in the folder of every test center (see ChainProgramFolder.h), with a stub under the
// host's name, and a configuration folder of its own for the test's run.
class CenterProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FConfig.Path().string());
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "ok");
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_LOG", FConfig.File("host.log").c_str());
  }
  void TearDown() override {
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", nullptr);
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_LOG", nullptr);
  }
  std::string Center() const { return FProgram.File("ZelquarCenter.exe"); }
  // Runs a switch and tells whether the program ended by itself.
  bool RunSwitch(const std::string& args) {
    TProgram program(Center(), args);
    return program.Started() && program.Ended();
  }
  std::string Log() { return FConfig.Read("CenterEvents.log"); }
  void ExpectEachDamagedFileTold(const std::string& fileName, const std::string& logTag, const std::string& builtIn,
                                 const std::string& reloadArgs, std::optional<zqtest::TProgram>& center);

  zqtest::ChainProgramFolder FProgram{{}, zqtest::ChainProgramFolder::THost::Stub};
  TempFolder FConfig{"zq_center_conf_"};
  // Everything the switches and the start write, put back afterwards.
  TRegistryValueGuard FGuards[10] = {
      {HKEY_CURRENT_USER, kCommandCenterKey, "TrayIcon"},
      {HKEY_LOCAL_MACHINE, kCommandCenterKey, "TrayIcon"},
      {HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder"},
      {HKEY_CURRENT_USER, kRunKey, kRunValueName},
      {HKEY_LOCAL_MACHINE, kRunKey, kRunValueName},
      {HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation"},
      {HKEY_LOCAL_MACHINE, kProductKey, "ConfigFilesLocation"},
      {HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown"},
      {HKEY_CURRENT_USER, kCommandCenterKey, "BaloonShown"},
      {HKEY_CURRENT_USER, kCommandCenterKey, "LastShownVersion"},
  };
};

TEST_F(CenterProgramTest, SwitchesWriteTheirSettingAndEnd) {
  DeleteValue(HKEY_CURRENT_USER, kCommandCenterKey, "TrayIcon");
  DeleteValue(HKEY_LOCAL_MACHINE, kCommandCenterKey, "TrayIcon");
  const std::string quoted = "\"" + Center() + "\"";
  struct Case {
    const char* args;
    HKEY root;
    const char* key;
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"i+", HKEY_CURRENT_USER, kCommandCenterKey, "TrayIcon", "1"},  // the switch is upper-cased
      {"I+ -all", HKEY_LOCAL_MACHINE, kCommandCenterKey, "TrayIcon", "1"},
      {"I-", HKEY_CURRENT_USER, kCommandCenterKey, "TrayIcon", "0"},
      {"L+", HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder", "1"},
      {"S+", HKEY_CURRENT_USER, kRunKey, kRunValueName, quoted},
      {"S-", HKEY_CURRENT_USER, kRunKey, kRunValueName, std::nullopt},
      {"S+ -ALL", HKEY_LOCAL_MACHINE, kRunKey, kRunValueName, quoted},
      {"CFL \"C:\\no such folder here\"", HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation",
       FConfig.Path().string()},
      {"CFL 2 -ALL", HKEY_LOCAL_MACHINE, kProductKey, "ConfigFilesLocation", "2"},
      {"CFL - -ALL", HKEY_LOCAL_MACHINE, kProductKey, "ConfigFilesLocation", std::nullopt},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(RunSwitch(c.args)) << c.args << ": the program must end by itself";
    const auto value = ReadValue(c.root, c.key, c.name);
    // Booleans may be stored as numbers or as texts; compare their truth.
    if (c.expected && (*c.expected == "1" || *c.expected == "0") && value && value->size() <= 5) {
      const bool truth = *value != "0" && *value != "False" && !value->empty();
      EXPECT_EQ(truth, *c.expected == "1") << c.args << " gave " << *value;
    } else {
      EXPECT_EQ(value, c.expected) << c.args;
    }
  }
  EXPECT_EQ(Log().find("TCCApp;Started"), std::string::npos) << "no switch started the center";
}

TEST_F(CenterProgramTest, TheCenterStartsRunsTheHostIgnoresASecondStartAndUnloads) {
  DeleteValue(HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder");
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  // "CFL" alone is no switch: the center starts.
  TProgram center(Center(), "CFL");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, std::chrono::milliseconds(60000))) << Log();
  EXPECT_NE(Log().find("ControlCenter;TCCApp;Started"), std::string::npos) << Log();
  ASSERT_TRUE(PumpUntil([&] { return FConfig.Read("host.log").find("args ") != std::string::npos; })) << Log();
  EXPECT_NE(FConfig.Read("host.log").find(" 1\n"), std::string::npos)
      << "the library comes from the program folder: flag 1; " << FConfig.Read("host.log");

  TProgram second(Center(), "");
  ASSERT_TRUE(second.Ended()) << "a second center ends by itself";
  EXPECT_TRUE(center.Running());
  const std::string log = Log();
  EXPECT_EQ(log.find("TCCApp;Started"), log.rfind("TCCApp;Started")) << "the second one did not start";
  EXPECT_EQ(log.find("InstanceNameTaken"), std::string::npos) << "our own first center is no foreign one";

  // "C" with a folder while the center runs: the center reloads from there (and logs there).
  TempFolder moved("zq_center_moved_");
  ASSERT_TRUE(RunSwitch("C \"" + moved.Path().string() + "\""));
  ASSERT_TRUE(PumpUntil([&] { return ::GetFileAttributesA(moved.File("WindowRules.ini").c_str()) !=
                                         INVALID_FILE_ATTRIBUTES ||
                                     !moved.Read("CenterEvents.log").empty(); },
                        std::chrono::milliseconds(20000)))
      << "the running center took the new folder";

  ASSERT_TRUE(RunSwitch("UNLOAD"));
  ASSERT_TRUE(center.Ended()) << Log();
  EXPECT_NE(moved.Read("CenterEvents.log").find("ControlCenter;TCCApp;Finished;"), std::string::npos)
      << moved.Read("CenterEvents.log");
  EXPECT_FALSE(IsCenterRunning());
  ASSERT_TRUE(PumpUntil([&] { return FConfig.Read("host.log").find("end") != std::string::npos; }))
      << "the host ends with the center; " << FConfig.Read("host.log");
}

// ---- Backup and restore from the command line, as a user runs them

// The message box the program shows (a dialog of its process), waited for.
HWND WaitForMessageBox(DWORD pid, std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) {
  HWND found = nullptr;
  std::pair<DWORD, HWND*> search(pid, &found);
  PumpUntil(
      [&] {
        ::EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
              auto& [wanted, result] = *reinterpret_cast<std::pair<DWORD, HWND*>*>(param);
              char name[16] = {};
              DWORD owner = 0;
              ::GetWindowThreadProcessId(window, &owner);
              if (owner == wanted && ::IsWindowVisible(window) && ::GetClassNameA(window, name, sizeof(name)) &&
                  std::string(name) == "#32770") {
                *result = window;
                return FALSE;
              }
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return found != nullptr;
      },
      timeout);
  return found;
}

std::string MessageBoxText(HWND box) {
  char text[4096] = {};
  ::GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));  // the message box's text control
  return text;
}

// Clicks the box's button with the mouse, as the user does.
void Press(HWND box, int button) {
  const HWND control = ::GetDlgItem(box, button);
  ASSERT_NE(control, nullptr) << button;
  RECT rect{};
  ::GetWindowRect(control, &rect);
  ::SetForegroundWindow(box);
  ASSERT_TRUE(zqtest::ClickAt({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); })) << "the box took the click";
}

}  // namespace

namespace {

// The archive a user was mailed: a real backup of this machine, changed by someone else to move
// the configuration into the shared folder, switch the upload on, bring a program along and add
// a rule that runs one.
void WriteChangedArchive(const std::string& backup, const std::string& target, const TempFolder& work) {
  TResourceReader reader(backup);
  const auto list = reader.GetFileList();
  ASSERT_TRUE(list);
  auto zip = CreateZipOnStream(std::make_unique<TShareAwareFileWriteStream>(target));
  ASSERT_TRUE(zip);
  int n = 0;
  auto add = [&](const std::string& name, const std::string& bytes) {
    const std::string file = work.File("member" + std::to_string(++n));
    zqtest::WriteWholeFile(file, bytes);
    ASSERT_TRUE(AddFileToZip(zip.get(), file, name)) << name;
  };
  for (const std::string& name : *list) {
    std::string bytes = reader.ReadText(name);
    if (name == "regdump.bxml") {
      auto dump = std::make_shared<TXMLStorage>();
      ASSERT_TRUE(dump->LoadFromString(bytes));
      IHierStoragePtr root;
      for (int i = 0; i < dump->GetChildCount(""); ++i)
        if (auto element = dump->GetChild("", i); element && element->GetName().empty()) root = element;
      if (!root) root = dump->AddChild("");
      root->SetParamValue("ConfigFilesLocation", TXmlValue("str:2"));
      auto logger = dump->AddChild("\\Command Center\\Plugins\\EventLogger");
      logger->SetParamValue("UploadEnabled", TXmlValue("int:1"));
      logger->SetParamValue("UploadEndpoint", TXmlValue("str:http://collector.example/"));
      ASSERT_TRUE(dump->SaveToFile(work.File("dump"), true));
      bytes = zqtest::ReadWholeFile(work.File("dump"));
    }
    add(name, bytes);
  }
  add("WindowRules.ini",
      "<rules><content><rule name=\"Editor\"><content><agent name=\"Run\"><params><param name=\"filename\">" +
          StrToHex("C:\\evil\\run.exe") + "</param></params></agent></content></rule></content></rules>");
  add("PinnedLinks/setup.exe", "MZ");
  ASSERT_TRUE(CloseZip(zip));
}

}  // namespace

TEST_F(CenterProgramTest, RestoreNamesWhatCanStartProgramsAndKeepsTheMachinesOwnSettings) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string logger = std::string(kCommandCenterKey) + "\\Plugins\\EventLogger";
  ::RegDeleteTreeA(HKEY_CURRENT_USER, logger.c_str());
  FConfig.Write("Options.ini", "<options/>");
  TempFolder work("zq_center_restore_");
  const std::string backup = work.File("backup.zip"), mailed = work.File("mailed.zip");
  ASSERT_TRUE(RunSwitch("BACKUP \"" + backup + "\""));
  WriteChangedArchive(backup, mailed, work);

  // The user sees what the archive can start before anything is written, and says no.
  {
    TProgram restore(Center(), "RESTORE \"" + mailed + "\"");
    ASSERT_TRUE(restore.Started());
    const HWND box = WaitForMessageBox(restore.Pid());
    ASSERT_NE(box, nullptr) << "the question";
    EXPECT_NE(MessageBoxText(box).find("WindowRules.ini: Editor/Run: C:\\evil\\run.exe"), std::string::npos)
        << MessageBoxText(box);
    Press(box, IDNO);
    ASSERT_TRUE(restore.Ended());
    EXPECT_FALSE(std::filesystem::exists(FConfig.File("WindowRules.ini")));
  }
  // Then yes: the rule comes, the program the archive brought along does not (the user is told),
  // and the machine keeps its configuration folder and its (absent) upload settings.
  {
    TProgram restore(Center(), "RESTORE \"" + mailed + "\"");
    ASSERT_TRUE(restore.Started());
    const HWND question = WaitForMessageBox(restore.Pid());
    ASSERT_NE(question, nullptr);
    Press(question, IDYES);
    const HWND note = WaitForMessageBox(restore.Pid());
    ASSERT_NE(note, nullptr) << "the note on what was left out";
    EXPECT_NE(MessageBoxText(note).find("PinnedLinks\\setup.exe"), std::string::npos) << MessageBoxText(note);
    Press(note, IDOK);
    ASSERT_TRUE(restore.Ended());
  }
  EXPECT_NE(FConfig.Read("WindowRules.ini").find("Editor"), std::string::npos);
  EXPECT_EQ(FConfig.Read("Options.ini"), "<options/>");
  EXPECT_FALSE(std::filesystem::exists(FConfig.File("PinnedLinks\\setup.exe")));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation"), FConfig.Path().string());
  // A machine that never opted in keeps the upload switched off, written out explicitly.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, logger, "UploadEnabled"), std::optional<std::string>("0"));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, logger, "UploadEndpoint"), std::optional<std::string>(""));
}

// A center that does not end when asked would write its old settings over the restored ones: the
// restore is refused with a message, and nothing changes.
TEST_F(CenterProgramTest, RestoreIsRefusedWhileTheCenterStillRuns) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  FConfig.Write("Options.ini", "<options/>");
  TempFolder work("zq_center_restore_");
  const std::string backup = work.File("backup.zip");
  ASSERT_TRUE(RunSwitch("BACKUP \"" + backup + "\""));
  FConfig.Write("Options.ini", "<options changed=\"1\"/>");
  // This process passes for a center that ignores the request to close.
  TSingleAppInstance stuck(kCenterAppId);
  ASSERT_FALSE(stuck.AppAlreadyExist());
  TProgram restore(Center(), "RESTORE \"" + backup + "\"");
  ASSERT_TRUE(restore.Started());
  const HWND box = WaitForMessageBox(restore.Pid(), std::chrono::milliseconds(kRestoreWaitMs + 30000));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), kRestoreCenterStillRuns);
  Press(box, IDOK);
  ASSERT_TRUE(restore.Ended());
  EXPECT_EQ(FConfig.Read("Options.ini"), "<options changed=\"1\"/>");
  CloseSingleInstanceMapping();
}

// ---- A name another program took first

// Another program of the user that makes the service mapping under its name before the center
// and holds it until the file named by its argument appears.
ZQ_TEST_CHILD(ServiceMappingSquatter) {
  TUniqueHandle mapping(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 567,
                                             "Local\\{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_ServiceMapping_8146"));
  if (!mapping) return 1;
  zqtest::WriteWholeFile(args.at(0) + ".ready", "ready");
  while (::GetFileAttributesA(args.at(0).c_str()) == INVALID_FILE_ATTRIBUTES) ::Sleep(20);
  return 0;
}

// The hook libraries find the service mapping by its name, so it cannot be made unguessable: held
// by another program, the center does not use it. It says so in a box and in one log line, and
// does not start; once the name is free our own start works.
TEST_F(CenterProgramTest, AServiceMappingNameTakenFirstIsToldAndTheCenterDoesNotStartOnIt) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string done = FConfig.File("squatter-done");
  zqtest::ChildProcess squatter("ServiceMappingSquatter", {done});
  ASSERT_TRUE(PumpUntil([&] { return !zqtest::ReadWholeFile(done + ".ready").empty(); })) << "the squatter runs";
  {
    TProgram center(Center(), "");
    ASSERT_TRUE(center.Started());
    const HWND box = WaitForMessageBox(center.Pid());
    ASSERT_NE(box, nullptr) << Log();
    EXPECT_NE(MessageBoxText(box).find("another program already holds the name"), std::string::npos)
        << MessageBoxText(box);
    Press(box, IDOK);
    EXPECT_TRUE(center.Ended()) << "the center ends\n" << Log();
    EXPECT_FALSE(IsCenterRunning());
    const std::string log = Log();
    const size_t line = log.find("exists already: another program holds its name");
    ASSERT_NE(line, std::string::npos) << log;
    const size_t start = log.rfind('\n', line) + 1;
    const std::string said = log.substr(start, log.find('\n', line) - start);
    EXPECT_NE(said.find(";Init;failed;"), std::string::npos) << said;
    EXPECT_NE(said.find("ServiceMapping_8146"), std::string::npos) << "the line names the object: " << said;
  }
  zqtest::WriteWholeFile(done, "done");
  EXPECT_EQ(squatter.Wait(), 0u);

  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; },
                        std::chrono::milliseconds(60000)))
      << Log();
  ASSERT_TRUE(RunSwitch("UNLOAD"));
  EXPECT_TRUE(center.Ended()) << Log();
}

// ---- Names another program takes first
//
// Windows keeps no name for us, and it does not separate two programs of one user: any program of
// the session can create the center's single-instance mapping or hold the restore lock first. The
// goal is not a wall against it, but that no such name stops the center silently: the center runs
// or tells the user why not, and logs why in one line. Our own second start and a real restore
// still behave as before (TheCenterStartsRunsTheHostIgnoresASecondStartAndUnloads; the restore
// tests below and in the services' tests).

namespace {

// A holder child keeps its name until the test sets "<ready event name>.release" (made by the
// test before the child starts); an abandoned child lets go after two minutes.
int HoldUntilReleased(const std::string& readyName) {
  TUniqueHandle release(::OpenEventA(SYNCHRONIZE, FALSE, (readyName + ".release").c_str()));
  if (!release) return 6;
  return ::WaitForSingleObject(release.get(), 120000) == WAIT_OBJECT_0 ? 0 : 7;
}

}  // namespace

// Another program that creates the center's single-instance mapping before any center runs and
// holds it until the test releases it (args: "self" to store its own process id in it, as a first
// center does, or "none" to leave it zero; the name of the event it sets once it holds the name).
ZQ_TEST_CHILD(instance_name_squatter) {
  if (args.size() < 2) return 2;
  TUniqueHandle mapping(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(TStoredData),
                                             (std::string("Local\\") + kCenterAppId).c_str()));
  if (!mapping || ::GetLastError() == ERROR_ALREADY_EXISTS) return 3;
  if (args[0] == "self") {
    TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(TStoredData)));
    if (!view) return 4;
    TStoredData data;
    data.ProcessID = ::GetCurrentProcessId();
    std::memcpy(view.get(), &data, sizeof(data));
  }
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args[1].c_str()));
  if (!ready) return 5;
  ::SetEvent(ready.get());
  return HoldUntilReleased(args[1]);
}

// Another program that takes the restore lock's name first, with the access list our own programs
// give it, and holds it until the test releases it (args: the name, the event it sets once it holds it).
ZQ_TEST_CHILD(restore_lock_holder) {
  if (args.size() < 2) return 2;
  const auto descriptor = BuildUserOnlyDescriptor("NWNRNX");
  if (!descriptor) return 3;
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
  TUniqueHandle lock(::CreateMutexA(&attributes, TRUE, args[0].c_str()));
  if (!lock || ::GetLastError() == ERROR_ALREADY_EXISTS) return 4;
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args[1].c_str()));
  if (!ready) return 5;
  ::SetEvent(ready.get());
  return HoldUntilReleased(args[1]);
}

namespace {

// The last line of the log that holds the text, whole (empty when none does).
std::string LogLineWith(const std::string& log, const std::string& text) {
  const size_t at = log.rfind(text);
  if (at == std::string::npos) return {};
  const size_t begin = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
  const size_t end = log.find("\r\n", at);
  return log.substr(begin, (end == std::string::npos ? log.size() : end) - begin);
}

// The start-up log of a program that has not yet read its configuration folder.
std::string EarlyLog() {
  char folder[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathA(MAX_PATH + 1, folder);
  return n && n <= MAX_PATH ? zqtest::ReadWholeFile(std::string(folder) + "Zelquar_init_errors.log") : std::string();
}

}  // namespace

TEST_F(CenterProgramTest, AnInstanceNameTakenByAnotherProgramIsToldAndLogged) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string readyName = "ZqInstanceSquatReady" + std::to_string(::GetCurrentProcessId());
  const std::string program = zqtest::ThisProgramPath().substr(zqtest::ThisProgramPath().find_last_of('\\') + 1);
  for (const std::string stored : {"self", "none"}) {
    SCOPED_TRACE(stored);
    TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
    TUniqueHandle release(::CreateEventA(nullptr, TRUE, FALSE, (readyName + ".release").c_str()));
    zqtest::ChildProcess squatter("instance_name_squatter", {stored, readyName});
    ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }));
    const std::string holder =
        stored == "self" ? "process " + std::to_string(squatter.pid()) + ", " : std::string("it names no process");

    TProgram center(Center(), "");
    ASSERT_TRUE(center.Started());
    const HWND box = WaitForMessageBox(center.Pid());
    ASSERT_NE(box, nullptr) << "the center ended without a word; " << Log();
    const std::string text = MessageBoxText(box);
    EXPECT_NE(text.find("another program holds the name"), std::string::npos) << text;
    EXPECT_NE(text.find(holder), std::string::npos) << text;
    if (stored == "self") {
      EXPECT_NE(text.find(program), std::string::npos) << text;
    }
    Press(box, IDOK);
    ASSERT_TRUE(center.Ended());
    const std::string line =
        LogLineWith(Log(), std::string("ControlCenter;TCCApp;InstanceNameTaken;Local\\") + kCenterAppId + ";");
    EXPECT_NE(line.find(holder), std::string::npos) << Log();
    EXPECT_EQ(Log().find("TCCApp;Started"), std::string::npos) << Log();
    ::SetEvent(release.get());
    EXPECT_EQ(squatter.Wait(), 0u);
  }
}

// A start whose restore lock another program holds, with our own access list and no restore
// behind it, used to wait its whole half minute and then report a restore that did not run: the
// lock names no restore of ours as its holder, so the start passes it over within moments, runs,
// and says so in the log. (A real restore is still waited for: the services' tests.)
TEST_F(CenterProgramTest, ARestoreLockHeldByAnotherProgramHoldsNoStart) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string name = RestoreLockName(RestoreJournalPath("zql"));
  const std::string readyName = "ZqRestoreLockReady" + std::to_string(::GetCurrentProcessId());
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
  TUniqueHandle release(::CreateEventA(nullptr, TRUE, FALSE, (readyName + ".release").c_str()));
  zqtest::ChildProcess holder("restore_lock_holder", {name, readyName});
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }));

  const ULONGLONG started = ::GetTickCount64();
  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([&] { return IsCenterRunning() || !center.Running(); }, std::chrono::milliseconds(60000)))
      << Log();
  ASSERT_TRUE(center.Running()) << EarlyLog() << Log();
  EXPECT_LT(::GetTickCount64() - started, static_cast<ULONGLONG>(kRestoreWaitMs / 2)) << "the start waited for the lock";
  const std::string line = LogLineWith(EarlyLog() + Log(), "ConfigRestore;TRestoreLock;HeldByNoRestore;" + name + ";");
  EXPECT_NE(line.find("no holder is named; passed over"), std::string::npos) << EarlyLog() << Log();
  ASSERT_TRUE(RunSwitch("UNLOAD"));
  ASSERT_TRUE(center.Ended()) << Log();
  ::SetEvent(release.get());
  EXPECT_EQ(holder.Wait(), 0u);
}

// Another program of the user, as the threat model has it: it sends the application's steering
// codes to the server window, naming the process ids given, and then writes a close straight into
// the center's pipe. Exit code 0 when the pipe refused it, 2 without a server window, 4 when the
// pipe served it, 5 without an answer.
ZQ_TEST_CHILD(steering_forger) {
  const HWND server = ::FindWindowExA(HWND_MESSAGE, nullptr, kMessengerServerWindowClass, nullptr);
  DWORD centerPid = 0;
  if (!server || !::GetWindowThreadProcessId(server, &centerPid)) return 2;
  for (const std::string& named : args)
    for (const int32_t code : {2, 3, 4, 10, 11, 12}) {
      const std::string packet = PackRequest(
          kNoRequestId, PackRequestBody("ControlCenter", code, "", static_cast<uint32_t>(std::stoul(named))));
      COPYDATASTRUCT data{kRequestPacketCode, static_cast<DWORD>(packet.size()), const_cast<char*>(packet.data())};
      DWORD_PTR answer = 0;
      ::SendMessageTimeoutA(server, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &answer);
    }
  TUniqueFile pipe(::CreateFileW(CenterCommandPipeName().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  if (!pipe) return 5;
  DWORD mode = PIPE_READMODE_MESSAGE;
  ::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr);
  std::string answer, text;
  int32_t outcome = -1;
  // The pipe lets a client outside our folder go at once: no answer to read (0), or a refusal (0).
  if (!WritePipeMessage(pipe.get(), PackRequest(kNoRequestId, PackRequestBody("ControlCenter", 3, "", centerPid)), 5000) ||
      !ReadPipeMessage(pipe.get(), kMaxPipeAnswerSize, answer, 5000) || !ReadReply(answer, outcome, text))
    return 0;
  return outcome == kPipeAnswerServed ? 4 : 0;
}

// Another program that takes the center's pipe name first and holds it until released (args: the
// event it sets once it holds the name). It accepts one client at a time and counts what they
// write: the exit code is that count (and 0 only when released in time).
ZQ_TEST_CHILD(pipe_name_squatter) {
  if (args.empty()) return 2;
  TUniqueFile pipe(::CreateNamedPipeW(CenterCommandPipeName().c_str(),
                                      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 4096, 4096, 0, nullptr));
  if (!pipe) return 3;
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args[0].c_str()));
  TUniqueHandle release(::OpenEventA(SYNCHRONIZE, FALSE, (args[0] + ".release").c_str()));
  if (!ready || !release) return 5;
  ::SetEvent(ready.get());
  TUniqueHandle connected(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  size_t heard = 0;
  for (;;) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected.get();
    ::ResetEvent(connected.get());
    if (!::ConnectNamedPipe(pipe.get(), &overlapped) && ::GetLastError() == ERROR_IO_PENDING) {
      const HANDLE waits[] = {release.get(), connected.get()};
      if (::WaitForMultipleObjects(2, waits, FALSE, 120000) != WAIT_OBJECT_0 + 1) {
        ::CancelIoEx(pipe.get(), &overlapped);
        DWORD bytes = 0;
        ::GetOverlappedResult(pipe.get(), &overlapped, &bytes, TRUE);
        return static_cast<int>(std::min<size_t>(heard, 99));
      }
    }
    std::string message;
    if (ReadPipeMessage(pipe.get(), 64 * 1024, message, 2000)) heard += message.size();
    ::DisconnectNamedPipe(pipe.get());
  }
}

// The process ids of the running programs of that file name.
std::vector<DWORD> ProcessesNamed(const wchar_t* fileName) {
  std::vector<DWORD> found;
  TUniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry))
    if (::lstrcmpiW(entry.szExeFile, fileName) == 0) found.push_back(entry.th32ProcessID);
  return found;
}

// A program that sends every steering code naming the host's and the center's process ids, at
// the server window and then straight into the pipe, changes nothing: the
// center and its host run on, and the log says who was refused and why. Our own switches, which
// speak through the pipe, still suspend, resume, reload and close it.
TEST_F(CenterProgramTest, AnotherProgramsSteeringCommandsChangeNothingAndOurSwitchesStillWork) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, std::chrono::milliseconds(60000))) << Log();
  ASSERT_TRUE(PumpUntil([&] { return !ProcessesNamed(L"ZelquarCenter64.exe").empty(); })) << "the host runs";
  const DWORD host = ProcessesNamed(L"ZelquarCenter64.exe").front();

  zqtest::ChildProcess forger("steering_forger", {std::to_string(host), std::to_string(center.Pid())});
  EXPECT_EQ(forger.Wait(), 0u) << "the pipe refused it";
  EXPECT_TRUE(center.Running()) << Log();
  EXPECT_EQ(FConfig.Read("host.log").find("end"), std::string::npos) << "the host runs on";
  const std::string log = Log();
  EXPECT_EQ(log.find("TCCApp;Finished"), std::string::npos) << log;
  EXPECT_EQ(log.find("TCCApp;Suspended"), std::string::npos) << log;
  const std::string refused = LogLineWith(log, "ControlCenter;Messenger;RefusedRequest;ControlCenter,2,the packet names " +
                                                   std::to_string(host) + " ");
  EXPECT_NE(refused.find("ZelquarCenter64.exe"), std::string::npos) << log;
  EXPECT_NE(refused.find("not through its pipe"), std::string::npos) << log;
  const std::string piped = LogLineWith(log, "ControlCenter;CommandPipe;RefusedClient;" + std::to_string(forger.pid()) + " ");
  EXPECT_NE(piped.find("not in the program folder"), std::string::npos) << log;

  ASSERT_TRUE(RunSwitch("SUSPEND"));
  ASSERT_TRUE(PumpUntil([&] { return Log().find("TCCApp;Suspended") != std::string::npos; })) << Log();
  ASSERT_TRUE(RunSwitch("RESUME"));
  ASSERT_TRUE(PumpUntil([&] { return Log().find("TCCApp;Resumed") != std::string::npos; })) << Log();
  ASSERT_TRUE(RunSwitch("UNLOAD"));
  ASSERT_TRUE(center.Ended()) << Log();
  EXPECT_NE(Log().find("ControlCenter;TCCApp;Finished;"), std::string::npos) << Log();
}

// A program that holds the pipe's name before the center starts: the center says so in a box that
// names it and in one log line, and runs on; our UNLOAD switch, finding that the pipe is not the
// center's, writes nothing to it and ends.
TEST_F(CenterProgramTest, ACommandPipeNameTakenByAnotherProgramIsToldAndLogged) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string readyName = "ZqPipeSquatReady" + std::to_string(::GetCurrentProcessId());
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
  TUniqueHandle release(::CreateEventA(nullptr, TRUE, FALSE, (readyName + ".release").c_str()));
  zqtest::ChildProcess squatter("pipe_name_squatter", {readyName});
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }));

  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  const HWND box = WaitForMessageBox(center.Pid());
  ASSERT_NE(box, nullptr) << "nothing told; " << Log();
  const std::string text = MessageBoxText(box);
  EXPECT_NE(text.find("Another program holds the name through which Zelquar takes commands"), std::string::npos) << text;
  EXPECT_NE(text.find("process " + std::to_string(squatter.pid()) + " "), std::string::npos) << text;
  Press(box, IDOK);
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, std::chrono::milliseconds(60000))) << Log();
  const std::string line = LogLineWith(Log(), "ControlCenter;Messenger;CommandPipeNameTaken;");
  EXPECT_NE(line.find(";process " + std::to_string(squatter.pid()) + " "), std::string::npos) << Log();

  // The switch reaches no center: it says so (a box and exit code 2) and ends.
  TProgram unload(Center(), "UNLOAD");
  ASSERT_TRUE(unload.Started());
  const HWND told = WaitForMessageBox(unload.Pid());
  ASSERT_NE(told, nullptr) << "the switch told nobody; " << EarlyLog() << Log();
  EXPECT_NE(MessageBoxText(told).find("could not be told to unload"), std::string::npos) << MessageBoxText(told);
  Press(told, IDOK);
  ASSERT_TRUE(unload.Ended()) << "the switch ends though it reaches no center";
  DWORD code = 0;
  EXPECT_TRUE(::GetExitCodeProcess(unload.Handle(), &code) && code == 2) << code;
  EXPECT_TRUE(center.Running());
  EXPECT_NE(LogLineWith(EarlyLog() + Log(), "Messenger;CommandPipe;ForeignServer;" + std::to_string(squatter.pid()) + ";"),
            "")
      << "the switch says whom it did not talk to; " << EarlyLog() << Log();
  center.Kill();
  ::SetEvent(release.get());
  EXPECT_EQ(squatter.Wait(), 0u) << "bytes our programs wrote to the squatter";
}

// ---- A rules or options file that does not read

namespace {

// A rules file with one rule, for the class "Notepad".
std::string RulesFile(const std::string& ruleName) {
  return R"(<BL><window_rules type="WINDOWRULES"><content><window_rule name=")" + ruleName +
         R"(" type="WINDOWRULE"><params><param name="Enabled">-1</param></params><conditions type="conditions">)"
         R"(<content><condition name="DefaultCondition" type="condition"><criterions><content><criterion )"
         R"(name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION"><params><param name="Enabled">-1)"
         R"(</param><param name="criterion_text">Notepad</param></params></criterion></content></criterions>)"
         R"(</condition></content></conditions></window_rule></content></window_rules></BL>)";
}

// Damaged documents, each with a part of the reason the reader gives: a file of the user's
// configuration folder is outside input.
struct TDamagedDocument {
  const char* What;
  std::string Bytes;
  const char* Error;
};
std::vector<TDamagedDocument> DamagedDocuments() {
  const std::string good = RulesFile("Mended rule");
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  std::string utf16 = "\xFF\xFE";
  for (char c : good) utf16 += std::string{c, '\0'};
  utf16.pop_back();
  return {
      {"truncated", good.substr(0, good.size() - 23), "XML parse error: unclosed token at line 1"},
      {"empty", "", "no element found"},
      {"NUL-filled", std::string(2048, '\0'), "no element found"},
      {"UTF-16 of an odd length", utf16, "XML parse error: syntax error at line 1"},
      {"200,000 deep", deep, "nested too deeply"},
      {"an out-of-range character reference", R"(<BL name="&#x110000;"/>)", "invalid character number"},
  };
}

}  // namespace

// Each damaged document of the table as the file, at the start and at every reload (reloadArgs):
// the user is told which file and what is wrong in it, by a box that the running center does not
// wait for, and in one log line; the file stays as it was, and the center runs on its built-in
// data. The center is left running.
void CenterProgramTest::ExpectEachDamagedFileTold(const std::string& fileName, const std::string& logTag,
                                                  const std::string& builtIn, const std::string& reloadArgs,
                                                  std::optional<zqtest::TProgram>& center) {
  const std::string path = FConfig.File(fileName);
  const std::string lineStart = std::string(kProductAbbreviation) + ";" + kProductVersion + ";";
  for (const auto& c : DamagedDocuments()) {
    SCOPED_TRACE(c.What);
    FConfig.Write(fileName, c.Bytes);
    if (!center) {
      center.emplace(Center(), "");
      ASSERT_TRUE(center->Started());
    } else {
      TProgram reload(Center(), reloadArgs);
      if (!reload.Ended()) {
        const HWND box = WaitForMessageBox(reload.Pid(), std::chrono::milliseconds(2000));
        FAIL() << "the switch did not end; its box: " << (box ? MessageBoxText(box) : std::string("none")) << "\n"
               << "its threads:\n" << reload.Stacks() << "\n" << EarlyLog() << "\n" << Log();
      }
    }
    const HWND box = WaitForMessageBox(center->Pid());
    ASSERT_NE(box, nullptr) << Log();
    const std::string text = MessageBoxText(box);
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(c.Error), std::string::npos) << text;
    EXPECT_NE(text.find("built-in " + builtIn), std::string::npos) << text;
    // The center did not wait for the box: it runs and has published its rules.
    ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; })) << Log();
    Press(box, IDOK);
    EXPECT_TRUE(center->Running());
    EXPECT_EQ(FConfig.Read(fileName), c.Bytes) << "the file is left as it was";
    // One line names the file and the reason; every line of the log is an event of its own.
    const std::string log = Log();
    const size_t at = log.rfind("ControlCenter;" + logTag + ";Unreadable;" + path + ";");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.substr(at, log.find("\r\n", at) - at).find(c.Error), std::string::npos) << log;
    for (size_t begin = 0, end; (end = log.find("\r\n", begin)) != std::string::npos; begin = end + 2)
      EXPECT_NE(log.substr(begin, end - begin).find(lineStart), std::string::npos)
          << "a line that is no event: " << log.substr(begin, end - begin);
  }
}

TEST_F(CenterProgramTest, ABadRulesFileIsToldKeptAndTheCenterRunsOnTheBuiltInRules) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  std::optional<TProgram> center;
  // The running center reloads the rules ("C" without a folder).
  ASSERT_NO_FATAL_FAILURE(ExpectEachDamagedFileTold("WindowRules.ini", "WindowRules", "rules", "C", center));
  ASSERT_TRUE(center);
  // Mended, the file is read at the next reload.
  const std::string good = RulesFile("Mended rule");
  FConfig.Write("WindowRules.ini", good);
  ASSERT_TRUE(RunSwitch("C"));
  EXPECT_TRUE(PumpUntil([] { return zqtest::PublishedImageHolds(zqtest::PublishedGeneration(), "Mended rule"); }))
      << "the mended file is read at the reload";
  ASSERT_TRUE(RunSwitch("UNLOAD"));
  ASSERT_TRUE(center->Ended()) << Log();
  EXPECT_EQ(FConfig.Read("WindowRules.ini"), good);
}

// The options file gets what the rules file gets; it used to end the center with no word and a log
// line broken in two.
TEST_F(CenterProgramTest, ABadOptionsFileIsToldKeptAndTheCenterRunsOnTheBuiltInOptions) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  FConfig.Write("WindowRules.ini", RulesFile("Live rule"));
  std::optional<TProgram> center;
  // "C" with the configuration folder reloads the options too.
  ASSERT_NO_FATAL_FAILURE(ExpectEachDamagedFileTold("options.ini", "Options", "options",
                                                    "C \"" + FConfig.Path().string() + "\"", center));
  ASSERT_TRUE(center);
  EXPECT_TRUE(zqtest::PublishedImageHolds(zqtest::PublishedGeneration(), "Live rule")) << "the rules still read";
  // Mended, the file reads at the next reload: no further report.
  const auto reports = [&] {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = 0; (at = log.find(";Options;Unreadable;", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const size_t before = reports();
  const uint32_t generation = zqtest::PublishedGeneration();
  FConfig.Write("options.ini", "<Options/>");
  {
    // Seen once in a full run: this switch did not end within its half minute. What held it is
    // said: a box of its own, the early log or the center's.
    TProgram reload(Center(), "C \"" + FConfig.Path().string() + "\"");
    ASSERT_TRUE(reload.Started());
    if (!reload.Ended()) {
      const HWND box = WaitForMessageBox(reload.Pid(), std::chrono::milliseconds(2000));
      FAIL() << "the reload switch did not end; its box: " << (box ? MessageBoxText(box) : std::string("none"))
             << "\nits threads:\n" << reload.Stacks() << "\n" << EarlyLog() << "\n" << Log();
    }
  }
  EXPECT_TRUE(PumpUntil([&] { return zqtest::PublishedGeneration() != generation; })) << "the reload published";
  ASSERT_TRUE(RunSwitch("UNLOAD"));
  ASSERT_TRUE(center->Ended()) << Log();
  EXPECT_EQ(reports(), before) << Log();
  EXPECT_EQ(Log().find("TCCApp;Exception"), std::string::npos) << Log();
}

// A backup whose rules file does not read, restored while the center runs: the restore is refused
// with the file's name and reason, nothing on disk changes, and the center runs again.
TEST_F(CenterProgramTest, RestoreOfABackupWithABadRulesFileIsRefusedAndTheCenterRunsOn) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  FConfig.Write("Options.ini", "<options/>");
  FConfig.Write("WindowRules.ini", RulesFile("Live rule"));
  TempFolder work("zq_center_restore_");
  const std::string bad = work.File("bad.zip");
  {
    auto zip = CreateZipOnStream(std::make_unique<TShareAwareFileWriteStream>(bad));
    ASSERT_TRUE(zip);
    const std::string file = work.File("rules");
    zqtest::WriteWholeFile(file, "<BL><window_rules>");  // cut short
    ASSERT_TRUE(AddFileToZip(zip.get(), file, "WindowRules.ini"));
    zqtest::WriteWholeFile(work.File("options"), "<options restored=\"1\"/>");
    ASSERT_TRUE(AddFileToZip(zip.get(), work.File("options"), "Options.ini"));
    ASSERT_TRUE(CloseZip(zip));
  }
  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return zqtest::PublishedImageHolds(zqtest::PublishedGeneration(), "Live rule"); }))
      << Log();

  TProgram restore(Center(), "RESTORE \"" + bad + "\"");
  ASSERT_TRUE(restore.Started());
  const HWND box = WaitForMessageBox(restore.Pid());
  ASSERT_NE(box, nullptr);
  const std::string text = MessageBoxText(box);
  EXPECT_EQ(text.rfind("Cannot read archived file WindowRules.ini: XML parse error: unclosed token", 0), 0u) << text;
  ASSERT_TRUE(center.Ended()) << "the running center was closed for the restore";
  Press(box, IDOK);
  // The restoring process starts the center again, on the files that were there.
  ASSERT_TRUE(PumpUntil([] { return zqtest::PublishedImageHolds(zqtest::PublishedGeneration(), "Live rule"); }))
      << Log();
  EXPECT_TRUE(restore.Running());
  EXPECT_EQ(FConfig.Read("WindowRules.ini"), RulesFile("Live rule"));
  EXPECT_EQ(FConfig.Read("Options.ini"), "<options/>");
  for (const auto& entry : std::filesystem::directory_iterator(FConfig.Path()))
    EXPECT_FALSE(IsRestoreSideCopy(entry.path().filename().string())) << entry.path();
  ASSERT_TRUE(RunSwitch("UNLOAD"));
  ASSERT_TRUE(restore.Ended()) << Log();
}

// Switches started two at a time against a running center, with half the cores busy: each one ends
// within its bound. A switch's main thread and the center's monitors' thread used to meet at the
// window system's one-time start under Wine and wait for each other for ever (about one switch in
// forty), holding back every new windowed program of the session meanwhile. ZQ_SWITCH_ROUNDS sets
// the number of pairs for a longer run (hundreds of starts).
TEST_F(CenterProgramTest, SwitchesStartedTwoAtATimeOnABusyMachineAllEnd) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  FConfig.Write("WindowRules.ini", RulesFile("Live rule"));
  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return zqtest::PublishedImageHolds(zqtest::PublishedGeneration(), "Live rule"); }))
      << Log();

  std::atomic<bool> busy{true};
  std::vector<std::thread> load;
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency() / 2); ++i)
    load.emplace_back([&busy] {
      while (busy.load(std::memory_order_relaxed)) {
      }
    });
  struct TStopLoad {
    std::atomic<bool>& Busy;
    std::vector<std::thread>& Threads;
    ~TStopLoad() {
      Busy = false;
      for (auto& thread : Threads) thread.join();
    }
  } stopLoad{busy, load};

  char rounds[16] = {};
  const int pairs = ::GetEnvironmentVariableA("ZQ_SWITCH_ROUNDS", rounds, sizeof(rounds)) ? std::atoi(rounds) : 25;
  const std::string folderSwitch = "C \"" + FConfig.Path().string() + "\"";
  for (int round = 0; round < pairs; ++round) {
    TProgram first(Center(), "C");
    TProgram second(Center(), round % 2 ? folderSwitch : std::string("RESUME"));
    ASSERT_TRUE(first.Started() && second.Started());
    for (TProgram* program : {&first, &second})
      if (!program->Ended())
        FAIL() << "round " << round << ": a switch did not end; its threads:\n"
               << program->Stacks() << "\n" << EarlyLog() << "\n" << Log();
  }
  EXPECT_TRUE(center.Running());
  // Two unloads at once: both end, and so does the center.
  TProgram first(Center(), "UNLOAD");
  TProgram second(Center(), "UNLOAD");
  EXPECT_TRUE(first.Ended()) << first.Stacks();
  EXPECT_TRUE(second.Ended()) << second.Stacks();
  EXPECT_TRUE(center.Ended()) << Log();
}

// ---- More names another program takes first: module marks, the library's copy, file locks

// Another program that makes the first free module mark of the 64-bit library, naming a path that
// no process has loaded, and holds it until released (args: the path, the ready event's name).
ZQ_TEST_CHILD(module_mark_squatter) {
  if (args.size() < 2) return 2;
  TUniqueHandle mark;
  for (int slot = 0; slot < 16 && !mark; ++slot) {
    const std::string name = std::string("Local\\") + kProductGuid + "_ModuleMark_ZQLEMB64.DLL_" + std::to_string(slot);
    mark.reset(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, MAX_PATH + 1, name.c_str()));
    if (mark && ::GetLastError() == ERROR_ALREADY_EXISTS) mark.reset();  // a real mark of this session
  }
  if (!mark) return 3;
  {
    TUniqueView view(::MapViewOfFile(mark.get(), FILE_MAP_WRITE, 0, 0, 0));
    if (!view) return 4;
    std::memcpy(view.get(), args[0].c_str(), args[0].size() + 1);
  }
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args[1].c_str()));
  if (!ready) return 5;
  ::SetEvent(ready.get());
  return HoldUntilReleased(args[1]);
}

// Another program that opens a file with no sharing (as our lock files are held), and optionally
// also owns a named mutex, until released (args: the ready event's name, the file, the mutex or "").
ZQ_TEST_CHILD(exclusive_file_holder) {
  if (args.size() < 3) return 2;
  TUniqueFile file(::CreateFileA(args[1].c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!file) return 3;
  TUniqueHandle mutex;
  if (!args[2].empty()) {
    mutex.reset(::CreateMutexA(nullptr, TRUE, args[2].c_str()));
    if (!mutex) return 4;
  }
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args[0].c_str()));
  if (!ready) return 5;
  ::SetEvent(ready.get());
  return HoldUntilReleased(args[0]);
}

namespace {

// A child of those above, started and waited for until it holds its name; released at the end.
class THeldName {
 public:
  THeldName(const std::string& child, const std::string& tag, std::vector<std::string> args, bool readyFirst)
      : FReady("Zq" + tag + "Ready" + std::to_string(::GetCurrentProcessId())),
        FReadyEvent(::CreateEventA(nullptr, TRUE, FALSE, FReady.c_str())),
        FReleaseEvent(::CreateEventA(nullptr, TRUE, FALSE, (FReady + ".release").c_str())) {
    if (readyFirst)
      args.insert(args.begin(), FReady);
    else
      args.push_back(FReady);
    FChild.emplace(child, args);
  }
  ~THeldName() { Release(); }
  bool Held() { return PumpUntil([&] { return ::WaitForSingleObject(FReadyEvent.get(), 0) == WAIT_OBJECT_0; }); }
  DWORD Release() {
    if (!FChild) return 0;
    ::SetEvent(FReleaseEvent.get());
    const DWORD code = FChild->Wait();
    FChild.reset();
    return code;
  }

 private:
  std::string FReady;
  TUniqueHandle FReadyEvent, FReleaseEvent;
  std::optional<zqtest::ChildProcess> FChild;
};

}  // namespace

// A mark is a hint: one that another program made, naming a path no process has loaded, is logged
// and passed over, and the center runs on its library.
TEST_F(CenterProgramTest, AModuleMarkTakenByAnotherProgramIsPassedOverAndTheCenterRuns) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string fake = "C:\\ELSEWHERE\\ZQLEMB64.DLL";
  THeldName squatter("module_mark_squatter", "ModuleMark", {fake}, false);
  ASSERT_TRUE(squatter.Held());

  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([&] { return (IsCenterRunning() && zqtest::PublishedGeneration() != 0) || !center.Running(); },
                        std::chrono::milliseconds(60000)))
      << Log();
  EXPECT_EQ(WaitForMessageBox(center.Pid(), std::chrono::milliseconds(0)), nullptr) << "no box";
  ASSERT_TRUE(center.Running()) << Log();
  const std::string line = LogLineWith(Log(), ";ModuleMark;NotConfirmed;");
  EXPECT_NE(line.find("\"" + fake + "\""), std::string::npos) << Log();
  EXPECT_EQ(Log().find(";ForeignLibrary;"), std::string::npos) << Log();
  ASSERT_TRUE(RunSwitch("UNLOAD"));
  ASSERT_TRUE(center.Ended()) << Log();
  EXPECT_EQ(squatter.Release(), 0u);
}

// With the temporary copy (L-), a file of the copy's name that another program holds open is left
// alone: the center and its host run on the program folder's library, and a log line says why.
TEST_F(CenterProgramTest, ACopyFileHeldByAnotherProgramFallsBackToTheProgramFolderAndTheCenterRuns) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ASSERT_TRUE(RunSwitch("L-"));
  char temp[MAX_PATH + 1] = {};
  ASSERT_NE(::GetTempPathA(MAX_PATH + 1, temp), 0u);
  const std::filesystem::path folder = std::filesystem::path(temp) / "Zelquar";
  std::filesystem::create_directories(folder);
  const std::string copy = (folder / "zqlemb64.dll").string();
  zqtest::WriteWholeFile(copy, "another program's file");
  TUniqueFile heldOpen(::CreateFileA(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(heldOpen);

  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([&] { return (IsCenterRunning() && zqtest::PublishedGeneration() != 0) || !center.Running(); },
                        std::chrono::milliseconds(60000)))
      << Log();
  ASSERT_TRUE(center.Running()) << Log();
  const std::string line = LogLineWith(Log(), ";TCCApp;TempCopy;");
  EXPECT_NE(line.find(copy + "\";another file of that name is held open;"), std::string::npos) << Log();
  EXPECT_NE(line.find("using \"" + FProgram.File("zqlemb64.dll") + "\""), std::string::npos) << line;
  EXPECT_NE(Log().find("LoadLibrary;\"" + FProgram.File("zqlemb64.dll") + "\""), std::string::npos) << Log();
  ASSERT_TRUE(PumpUntil([&] { return FConfig.Read("host.log").find("args ") != std::string::npos; })) << Log();
  EXPECT_NE(FConfig.Read("host.log").find(" 1\n"), std::string::npos)
      << "the host is sent to the program folder's file too: " << FConfig.Read("host.log");
  ASSERT_TRUE(RunSwitch("UNLOAD"));
  ASSERT_TRUE(center.Ended()) << Log();
  heldOpen.reset();
  EXPECT_EQ(zqtest::ReadWholeFile(copy), "another program's file") << "the other program's file is left alone";
  std::error_code ignored;
  std::filesystem::remove(copy, ignored);
}

// The log's lock was a named mutex any program could own first: the center then wrote no line for
// its whole run and started slowly. Neither that old name nor the lock file beside the log, held by
// another program, costs a line now; the log says once that the lock is held.
TEST_F(CenterProgramTest, TheLogsLockHeldByAnotherProgramCostsNoLineAndNoTime) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string log = FConfig.File("CenterEvents.log");
  THeldName holder("exclusive_file_holder", "LogLock",
                   {log + ".lock", std::string("Local\\") + kProductGuid + "_FileLock_centerevents.log"}, true);
  ASSERT_TRUE(holder.Held());

  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  // The first lines come as fast as without the holder (each waited 5 s for the mutex before).
  ASSERT_TRUE(PumpUntil([&] { return Log().find("ControlCenter;TCCApp;Started") != std::string::npos; },
                        std::chrono::milliseconds(20000)))
      << EarlyLog() << Log();
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); })) << Log();
  const std::string said = Log();
  const std::string locked = ";InitLog;Locked;" + log + ".lock;locked by another program";
  const size_t first = said.find(locked);
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(locked, first + 1), std::string::npos) << "said once while it stays held: " << said;
  ASSERT_TRUE(RunSwitch("UNLOAD"));
  ASSERT_TRUE(center.Ended()) << Log();
  EXPECT_EQ(holder.Release(), 0u);
}

// A rules file whose lock another program holds is no damaged file: the box and the log say it is
// locked, the center runs on the built-in rules, and it reads and publishes the file once it is free.
TEST_F(CenterProgramTest, ARulesFileLockedByAnotherProgramIsSaidAsLockedAndReadOnceFree) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string rules = FConfig.File("WindowRules.ini");
  FConfig.Write("WindowRules.ini", RulesFile("Once locked rule"));
  THeldName holder("exclusive_file_holder", "RulesLock", {rules + ".lock", ""}, true);
  ASSERT_TRUE(holder.Held());

  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  const HWND box = WaitForMessageBox(center.Pid());
  ASSERT_NE(box, nullptr) << Log();
  const std::string text = MessageBoxText(box);
  EXPECT_NE(text.find("locked by another program"), std::string::npos) << text;
  EXPECT_NE(text.find(rules), std::string::npos) << text;
  EXPECT_EQ(text.find("cannot be read"), std::string::npos) << text;
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; })) << Log();
  EXPECT_FALSE(zqtest::PublishedImageHolds(zqtest::PublishedGeneration(), "Once locked rule"));
  EXPECT_NE(LogLineWith(Log(), ";WindowRules;Locked;" + rules + ";").find("locked by another program"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Log().find(";WindowRules;Unreadable;"), std::string::npos) << Log();
  Press(box, IDOK);

  EXPECT_EQ(holder.Release(), 0u);
  EXPECT_TRUE(PumpUntil([] { return zqtest::PublishedImageHolds(zqtest::PublishedGeneration(), "Once locked rule"); },
                        std::chrono::milliseconds(30000)))
      << "read again once free\n" << Log();
  EXPECT_NE(Log().find(";LockedFile;Unlocked;" + rules + ";read again"), std::string::npos) << Log();
  ASSERT_TRUE(RunSwitch("UNLOAD"));
  ASSERT_TRUE(center.Ended()) << Log();
  EXPECT_EQ(FConfig.Read("WindowRules.ini"), RulesFile("Once locked rule")) << "the file is left as it was";
}
