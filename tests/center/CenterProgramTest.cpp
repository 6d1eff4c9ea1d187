// The built center program: its command-line switches (each ends the program after writing its
// setting, or starts the center), and a whole life: the start from the built-in data, the running
// event, the 64-bit host (a stub under the host's name), a second start that ends silently, and
// "UNLOAD".
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "center/services/uBackupNames.h"
#include "center/services/uZipRoutines.h"
#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "objectmodel/SingleAppInstance.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"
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

// ---- A rules file that does not read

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

}  // namespace

// Each bad rules file of the table, at the start and at every reload: the user is told which file
// and what is wrong in it, by a box that the running center does not wait for, and in the log; the
// file stays as it was, and the center runs on its built-in rules. Mended, the file is read at the
// next reload.
TEST_F(CenterProgramTest, ABadRulesFileIsToldKeptAndTheCenterRunsOnTheBuiltInRules) {
  WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string good = RulesFile("Mended rule");
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  std::string utf16 = "\xFF\xFE";
  for (char c : good) utf16 += std::string{c, '\0'};
  utf16.pop_back();
  const struct {
    const char* What;
    std::string Bytes;
    const char* Error;  // a part of the reason the box gives
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 23), "XML parse error: unclosed token at line 1"},
      {"empty", "", "no element found"},
      {"NUL-filled", std::string(2048, '\0'), "no element found"},
      {"UTF-16 of an odd length", utf16, "XML parse error: syntax error at line 1"},
      {"200,000 deep", deep, "nested too deeply"},
      {"an out-of-range character reference", R"(<BL name="&#x110000;"/>)", "invalid character number"},
  };
  const std::string rulesPath = FConfig.File("WindowRules.ini");
  std::optional<TProgram> center;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    FConfig.Write("WindowRules.ini", c.Bytes);
    if (!center) {
      center.emplace(Center(), "");
      ASSERT_TRUE(center->Started());
    } else {
      // The running center reloads ("C" without a folder).
      TProgram reload(Center(), "C");
      if (!reload.Ended()) {
        const HWND box = WaitForMessageBox(reload.Pid(), std::chrono::milliseconds(2000));
        FAIL() << "the switch did not end; its box: " << (box ? MessageBoxText(box) : std::string("none")) << "\n"
               << Log();
      }
    }
    const HWND box = WaitForMessageBox(center->Pid());
    ASSERT_NE(box, nullptr) << Log();
    const std::string text = MessageBoxText(box);
    EXPECT_NE(text.find(rulesPath), std::string::npos) << text;
    EXPECT_NE(text.find(c.Error), std::string::npos) << text;
    EXPECT_NE(text.find("built-in rules"), std::string::npos) << text;
    // The center did not wait for the box: it runs and has published its rules.
    ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; })) << Log();
    Press(box, IDOK);
    EXPECT_TRUE(center->Running());
    EXPECT_EQ(FConfig.Read("WindowRules.ini"), c.Bytes) << "the file is left as it was";
    EXPECT_NE(Log().find("ControlCenter;WindowRules;Unreadable;" + rulesPath + ";"), std::string::npos) << Log();
  }
  ASSERT_TRUE(center);
  FConfig.Write("WindowRules.ini", good);
  ASSERT_TRUE(RunSwitch("C"));
  EXPECT_TRUE(PumpUntil([] { return zqtest::PublishedImageHolds(zqtest::PublishedGeneration(), "Mended rule"); }))
      << "the mended file is read at the reload";
  ASSERT_TRUE(RunSwitch("UNLOAD"));
  ASSERT_TRUE(center->Ended()) << Log();
  EXPECT_EQ(FConfig.Read("WindowRules.ini"), good);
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
