// Backup and restore of the configuration under Wine: a whole round trip with every registry
// value kind and Unicode names, hostile archives refused without a change, a restore stopped or
// failing at every step and put right, and a backup that cannot read a file.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "center/services/UtfRegistry.h"
#include "center/services/uBackupNames.h"
#include "center/services/uBackupRestoreConfig.h"
#include "center/services/uBackupServices.h"
#include "center/services/uZipRoutines.h"
#include "center/uCenterServices.h"
#include "support/Handles.h"
#include "support/InitLog.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"
#include "support/SharedSecurity.h"
#include "support/XMLStorage.h"
#include "support/XmlDocument.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace fs = std::filesystem;

namespace {

// ---- Registry snapshots, read with the plain wide calls

struct TTree {
  std::map<std::wstring, std::pair<DWORD, std::string>> Values;
  std::map<std::wstring, TTree> Keys;
  bool operator==(const TTree&) const = default;
};

std::optional<TTree> ReadTree(const std::wstring& path) {
  HKEY raw = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) return std::nullopt;
  TUniqueRegKey key(raw);
  TTree tree;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameLength = 512, type = 0, size = 65536;
    std::string data(size, '\0');
    if (::RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                        &size) != ERROR_SUCCESS)
      break;
    tree.Values[std::wstring(name, nameLength)] = {type, data.substr(0, size)};
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameLength = 512;
    if (::RegEnumKeyExW(key.get(), i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::wstring child(name, nameLength);
    tree.Keys[child] = *ReadTree(path + L"\\" + child);
  }
  return tree;
}

void SetValue(const std::wstring& key, const std::wstring& name, DWORD type, const std::string& bytes) {
  HKEY raw = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr),
            ERROR_SUCCESS);
  TUniqueRegKey guard(raw);
  ASSERT_EQ(::RegSetValueExW(raw, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

std::string WideBytes(const std::wstring& text, bool withZero = true) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + (withZero ? 1 : 0)) * 2);
}

template <typename T>
std::string Bytes(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::map<std::string, std::string> ReadFolder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = zqtest::ReadWholeFile(entry.path());
  return files;
}

std::string RandomTag() {
  std::random_device random;
  return std::to_string(random()) + std::to_string(random());
}

// A configuration folder and a product key of the test's own, with files and values of every kind.
class BackupRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Key = "SOFTWARE\\Velmora Tools\\ZqBackupTest" + RandomTag();
    WKey = Utf8ToWide(Key);
    Environment = BackupEnvironment();
    BackupEnvironment().ProductKey = Key;
    BackupEnvironment().JournalFolder = Journal.Path().string();
    BackupEnvironment().StepHook = nullptr;
    BackupEnvironment().WriteMonitorsReport = [](const std::string& path) {
      zqtest::WriteWholeFile(path, "monitors\r\n");
      return path;
    };
    Folder = Config.Path().string() + "\\";
    fs::create_directories(Config.Path() / "DesktopIcons");
    fs::create_directories(Config.Path() / "PinnedLinks");
    Config.Write("Options.ini", "<options v=\"1\"/>");
    Config.Write("WindowRules.ini", LoadXmlFromBuffer("<BL v=\"1\"/>")->GetBinaryText());  // zero bytes too
    Config.Write("DesktopIcons\\a.txt", "icons");
    Config.Write("PinnedLinks\\Shortcut.lnk", "link bytes");
    Config.Write("Options.ini Replaced", "left over by an old restore");
    Config.Write("Program.exe", "not configuration");
    SetValue(WKey, L"ConfigFilesLocation", REG_SZ, WideBytes(Utf8ToWide(Config.Path().string())));
    SetValue(WKey, L"", REG_SZ, WideBytes(L"default value"));
    SetValue(WKey, L"Language", REG_SZ, WideBytes(L"Gr\u00FC\u00DFe \u65E5\u672C \u2713"));
    SetValue(WKey, L"Path", REG_EXPAND_SZ, WideBytes(L"%TEMP%\\x"));
    SetValue(WKey, L"List", REG_MULTI_SZ, std::string(WideBytes(L"a\0b\u00E9", false).data(), 8) + Bytes<wchar_t>(0) +
                                              Bytes<wchar_t>(0));
    SetValue(WKey, L"Count", REG_DWORD, Bytes<int32_t>(-7));
    SetValue(WKey, L"Big", REG_QWORD, Bytes<int64_t>(0x123456789ABCLL));
    SetValue(WKey, L"Blob", REG_BINARY, std::string("\x00\x01\xFF", 3));
    SetValue(WKey, L"\u041A\u043B\u044E\u0447", REG_SZ, WideBytes(L"\u0417\u043D\u0430\u0447"));
    SetValue(WKey + L"\\Command Center\\Plugins\\\u041F\u043B\u0430\u0433\u0438\u043D", L"on", REG_DWORD,
             Bytes<int32_t>(1));
    SetValue(WKey + L"\\WindowRules", L"x", REG_SZ, WideBytes(L"y"));
    Archive = Work.File("backup.zip");
  }
  void TearDown() override {
    for (const char* suffix : {"", " Restored", " Replaced"}) {
      TUTFRegistry registry;
      registry.DeleteKey("\\" + Key + suffix);
    }
    BackupEnvironment() = Environment;
  }

  struct TState {
    std::map<std::string, std::string> Files;
    std::optional<TTree> Key;
    bool operator==(const TState&) const = default;
  };
  TState State() { return {ReadFolder(Config.Path()), ReadTree(WKey)}; }

  // Changes files and values after the backup, so that a restore has something to put back.
  void ChangeEverything() {
    Config.Write("Options.ini", "<options v=\"2\"/>");
    fs::remove(Config.Path() / "DesktopIcons" / "a.txt");
    Config.Write("New.ini", "<new/>");
    SetValue(WKey, L"Count", REG_DWORD, Bytes<int32_t>(99));
    SetValue(WKey, L"Added", REG_SZ, WideBytes(L"added"));
    TUTFRegistry registry;
    registry.DeleteKey("\\" + Key + "\\Command Center");
  }

  void Backup() {
    std::string error;
    ASSERT_TRUE(BackupConfiguration("zql", Archive, error, true)) << error;
  }

  // Everything the restore must give back: the configuration files as they were at the backup.
  TState Expected(const TState& atBackup) {
    TState expected = atBackup;
    expected.Files.erase("Options.ini Replaced");  // a side copy: neither backed up nor kept
    // This machine never switched the log upload on: the restore writes it switched off.
    if (expected.Key) {
      auto& logger = expected.Key->Keys[L"Command Center"].Keys[L"Plugins"].Keys[L"EventLogger"];
      logger.Values[L"UploadEnabled"] = {REG_DWORD, Bytes<int32_t>(0)};
      logger.Values[L"UploadEndpoint"] = {REG_SZ, WideBytes(L"")};
    }
    return expected;
  }

  zqtest::TempFolder Config{"zq_cfg_"}, Work{"zq_work_"}, Journal{"zq_journal_"};
  std::string Key, Folder, Archive;
  std::wstring WKey;
  TBackupEnvironment Environment;
};

TEST_F(BackupRestoreTest, ARestoreGivesBackTheFilesAndEveryValueOfTheBackup) {
  const TState atBackup = State();
  Backup();
  {
    TResourceReader reader(Archive);
    auto list = reader.GetFileList();
    ASSERT_TRUE(list);
    std::sort(list->begin(), list->end());
    EXPECT_EQ(*list, (std::vector<std::string>{"DesktopIcons/a.txt", "Options.ini", "PinnedLinks/Shortcut_lnk",
                                               "WindowRules.ini", "regdump.bxml"}));
  }
  ChangeEverything();
  ASSERT_NE(State(), atBackup);
  std::string error;
  ASSERT_TRUE(RestoreConfiguration("zql", Archive, error)) << error;
  const TState after = State();
  EXPECT_EQ(after.Files, Expected(atBackup).Files);
  EXPECT_EQ(after.Key, Expected(atBackup).Key);
  EXPECT_FALSE(fs::exists(RestoreJournalPath("zql")));
  EXPECT_FALSE(ReadTree(WKey + L" Restored"));
  EXPECT_FALSE(ReadTree(WKey + L" Replaced"));
}

// A configuration file that another program reads while the restore runs (a scanner, an editor,
// the user's viewer): once the reader lets it go the restore replaces it; a reader that holds it
// on makes the restore fail after a bounded wait, and nothing is lost.
TEST_F(BackupRestoreTest, AFileAnotherProgramReadsIsReplacedOnceItIsFree) {
  const TState atBackup = State();
  Backup();
  ChangeEverything();
  const std::string rules = Folder + "WindowRules.ini";
  const auto openReader = [&] {
    return TUniqueFile(::CreateFileA(rules.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  std::string error;
  {
    TUniqueFile held = openReader();
    ASSERT_TRUE(held);
    TState before = State();
    before.Files.erase("Options.ini Replaced");  // an old side copy goes first, as in every restore
    EXPECT_FALSE(RestoreConfiguration("zql", Archive, error));
    EXPECT_NE(error.find("WindowRules.ini"), std::string::npos) << error;
    const TState after = State();
    EXPECT_EQ(after.Files, before.Files) << "no file changed";
    EXPECT_EQ(after.Key, before.Key) << "no value changed";
  }
  TUniqueFile reader = openReader();
  ASSERT_TRUE(reader);
  // The reader lets go once the restore has found the file busy, before it tries again.
  BackupEnvironment().StepHook = [&](const std::string& step) {
    if (step == "file busy") reader.reset();
  };
  const bool restored = RestoreConfiguration("zql", Archive, error);
  BackupEnvironment().StepHook = nullptr;
  ASSERT_TRUE(restored) << error;
  EXPECT_EQ(State().Files, Expected(atBackup).Files);
}

TEST_F(BackupRestoreTest, ExtraFilesAndTheMonitorsReportJoinTheArchive) {
  Work.Write("Options.ini", "extra options");
  Work.Write("Notes.lnk", "n");
  std::string error;
  ASSERT_TRUE(BackupConfiguration("zql", Archive, error, true,
                                  {Work.File("Options.ini"), Work.File("Notes.lnk"), Work.File("missing.txt")}, true))
      << error;
  TResourceReader reader(Archive);
  EXPECT_EQ(reader.ReadText("Options.ini"), "extra options");  // the extra file wins
  EXPECT_EQ(reader.ReadText("Notes_lnk"), "n");
  EXPECT_EQ(reader.ReadText("monitors.log"), "monitors\r\n");
}

// Two programs may back up at once (the center's upload, a configuration program sending its
// settings): a second backup that runs while the first writes its monitors report must not put
// its report into the first one's archive, and no report is left behind.
TEST_F(BackupRestoreTest, BackupsAtTheSameTimeEachKeepTheirOwnMonitorsReport) {
  const std::string second = Work.File("second.zip");
  std::vector<std::string> paths;
  std::string secondError;
  bool secondDone = false;
  BackupEnvironment().WriteMonitorsReport = [&](const std::string& path) {
    paths.push_back(path);
    const bool first = paths.size() == 1;
    zqtest::WriteWholeFile(path, first ? "first" : "second");
    if (first) secondDone = BackupConfiguration("zql", second, secondError, false, {}, true);
    return path;
  };
  std::string error;
  ASSERT_TRUE(BackupConfiguration("zql", Archive, error, false, {}, true)) << error;
  ASSERT_TRUE(secondDone) << secondError;
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_NE(paths[0], paths[1]);
  EXPECT_EQ(TResourceReader(Archive).ReadText("monitors.log"), "first");
  EXPECT_EQ(TResourceReader(second).ReadText("monitors.log"), "second");
  for (const std::string& path : paths) EXPECT_FALSE(fs::exists(path)) << path;
}

// An archive built by the test: members named as given, and a registry dump when elements are given.
void WriteArchive(const std::string& path, const std::map<std::string, std::string>& members,
                  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& dump = {}) {
  zqtest::TempFolder source("zq_src_");
  auto zip = CreateZipOnStream(std::make_unique<TShareAwareFileWriteStream>(path));
  ASSERT_TRUE(zip);
  int n = 0;
  for (const auto& [name, bytes] : members) {
    const std::string file = source.File(std::to_string(++n));
    zqtest::WriteWholeFile(file, bytes);
    ASSERT_TRUE(AddFileToZip(zip.get(), file, name)) << name;
  }
  if (!dump.empty()) {
    auto storage = std::make_shared<TXMLStorage>();
    ASSERT_TRUE(storage->CreateNew("root"));
    for (const auto& [element, value] : dump) storage->AddChild(element)->SetParamValue(value.first, value.second);
    ASSERT_TRUE(storage->SaveToFile(source.File("dump"), true));
    ASSERT_TRUE(AddFileToZip(zip.get(), source.File("dump"), "regdump.bxml"));
  }
  ASSERT_TRUE(CloseZip(zip));
}

TEST_F(BackupRestoreTest, HostileArchivesAreRefusedBeforeAnythingChanges) {
  const std::string runValue = "ZqBackupTest" + RandomTag();
  const struct {
    const char* what;
    std::map<std::string, std::string> members;
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> dump;
  } cases[] = {
      {"a member climbing out", {{"Options.ini", "<x/>"}, {"..\\..\\x", "evil"}}, {}},
      {"a member with a drive", {{"C:\\x.ini", "evil"}}, {}},
      {"a dump naming the machine's key",
       {{"Options.ini", "<x/>"}},
       {{"", {"Count", "int:1"}}, {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora Tools\\Zelquar", {"x", "str:evil"}}}},
      {"a dump naming the Run key",
       {{"Options.ini", "<x/>"}},
       {{"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", {runValue, "str:calc.exe"}}}},
  };
  const TState before = State();
  for (const auto& c : cases) {
    WriteArchive(Archive, c.members, c.dump);
    std::string error;
    EXPECT_FALSE(RestoreConfiguration("zql", Archive, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(State(), before) << c.what;
    EXPECT_FALSE(ReadTree(WKey + L" Restored")) << c.what;
  }
  TUTFRegistry run;
  ASSERT_TRUE(run.OpenKeyReadOnly("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run") || true);
  EXPECT_FALSE(run.ValueExists(runValue));
  EXPECT_FALSE(fs::exists(Config.Path().parent_path() / "x"));
}

// A configuration document of the archive that does not read as one (the center could not load
// it) refuses the whole restore with its name and what is wrong, before anything changes. The texts
// of the subfolders are no documents: they restore as they are.
TEST_F(BackupRestoreTest, ADocumentThatDoesNotReadRefusesTheWholeRestore) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  const std::string binary = LoadXmlFromBuffer("<options v=\"3\"/>")->GetBinaryText();
  const struct {
    const char* Member;
    std::string Bytes;
    const char* Error;  // a part of the reason given
  } cases[] = {
      {"WindowRules.ini", "rules v2", "XML parse error: syntax error at line 1"},
      {"WindowRules.ini", deep, "nested too deeply"},
      {"WindowRules.ini", R"(<BL name="&#x110000;"/>)", "invalid character number"},
      {"Options.ini", "", "no element found"},
      {"Options.ini", std::string(64, '\0'), "no element found"},
      {"Options.ini", binary.substr(0, binary.size() - 2), "Data reading error"},
  };
  const TState before = State();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Member) + ": " + c.Error);
    std::map<std::string, std::string> members = {{"Options.ini", "<options v=\"3\"/>"}, {"WindowRules.ini", "<BL/>"},
                                                  {"DesktopIcons/b.txt", "icons"}};
    members[c.Member] = c.Bytes;
    WriteArchive(Archive, members, {{"", {"Count", "int:3"}}});
    std::string error;
    EXPECT_FALSE(RestoreConfiguration("zql", Archive, error));
    EXPECT_EQ(error.rfind("Cannot read archived file " + std::string(c.Member) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    EXPECT_EQ(State(), before) << "nothing changed, no side copy made";
    EXPECT_FALSE(ReadTree(WKey + L" Restored"));
    EXPECT_FALSE(fs::exists(RestoreJournalPath("zql")));
  }
  WriteArchive(Archive, {{"Options.ini", binary}, {"RegistryRedirection/Long.ini", "a long text\r\n"}});
  std::string error;
  ASSERT_TRUE(RestoreConfiguration("zql", Archive, error)) << error;
  EXPECT_EQ(Config.Read("Options.ini"), binary);
  EXPECT_EQ(Config.Read("RegistryRedirection\\Long.ini"), "a long text\r\n");
}

std::vector<std::string> RestoreSteps(const std::string& archive);

std::optional<std::string> ReadText(const std::string& key, const std::string& name) {
  TUTFRegistry registry;
  if (!registry.OpenKeyReadOnly("\\" + key) || !registry.ValueExists(name)) return std::nullopt;
  DWORD type = 0;
  std::string bytes;
  if (!registry.ReadRawValue(name, type, bytes)) return std::nullopt;
  if (type == REG_DWORD && bytes.size() == 4) return std::to_string(*reinterpret_cast<const int32_t*>(bytes.data()));
  return registry.ReadString(name);
}

// An archive decides neither where the configuration lives nor whether it is uploaded: the
// machine's own values stay, and values the machine lacks are not taken from the archive (the
// upload is written switched off, so that no default loaded later is needed to keep it off).
TEST_F(BackupRestoreTest, TheMachineKeepsItsConfigFolderAndItsUploadSettings) {
  zqtest::TempFolder other("zq_other_"), program("zq_program_");
  other.Write("keep.ini", "keep");
  BackupEnvironment().ProgramFolder = program.Path().string();  // what "1" names
  const std::string logger = Key + "\\Command Center\\Plugins\\EventLogger";
  const std::wstring wlogger = Utf8ToWide(logger);
  for (const std::string& location : {other.Path().string(), std::string("2"), std::string("1")}) {
    for (const bool machineUploads : {false, true}) {
      const std::string what = location + (machineUploads ? " (uploading)" : "");
      if (machineUploads) {
        SetValue(wlogger, L"UploadEnabled", REG_DWORD, Bytes<int32_t>(1));
        SetValue(wlogger, L"UploadEndpoint", REG_SZ, WideBytes(L"https://mine.example/"));
      } else {
        TUTFRegistry registry;
        registry.DeleteKey("\\" + logger);
      }
      const std::string restored = "<options restored=\"" + what + "\"/>";
      WriteArchive(Archive, {{"Options.ini", restored}},
                   {{"", {"ConfigFilesLocation", "str:" + location}},
                    {"\\Command Center\\Plugins\\EventLogger", {"UploadEnabled", "int:1"}},
                    {"\\Command Center\\Plugins\\EventLogger", {"UploadEndpoint", "str:http://collector.example/"}}});
      std::string error;
      ASSERT_TRUE(RestoreConfiguration("zql", Archive, error)) << what << ": " << error;
      EXPECT_EQ(Config.Read("Options.ini"), restored);
      EXPECT_EQ(ReadFolder(other.Path()), (std::map<std::string, std::string>{{"keep.ini", "keep"}})) << what;
      EXPECT_TRUE(ReadFolder(program.Path()).empty()) << what;
      EXPECT_EQ(ReadText(Key, "ConfigFilesLocation"), Config.Path().string()) << what;
      EXPECT_EQ(ReadText(logger, "UploadEnabled"), machineUploads ? "1" : "0") << what;
      EXPECT_EQ(ReadText(logger, "UploadEndpoint"), machineUploads ? "https://mine.example/" : "") << what;
    }
  }
}

// The pinned-items folders get shortcuts only; anything else the archive holds there is left out
// and named in the restore's report.
TEST_F(BackupRestoreTest, PinnedFoldersTakeOnlyShortcutsAndTheRestIsReported) {
  WriteArchive(Archive, {{"Options.ini", "<options/>"},
                         {"PinnedLinks/Tool_lnk", "link"},
                         {"PinnedLinks/setup.exe", "MZ"},
                         {"PinnedSites/Site.url", "[InternetShortcut]"},
                         {"PinnedSites/run.bat", "calc"}});
  std::string error;
  TRestoreDialog dialog;
  ASSERT_TRUE(RestoreConfiguration("zql", Archive, error, &dialog)) << error;
  EXPECT_EQ(Config.Read("PinnedLinks\\Tool.lnk"), "link");
  EXPECT_EQ(Config.Read("PinnedSites\\Site.url"), "[InternetShortcut]");
  EXPECT_FALSE(fs::exists(Config.Path() / "PinnedLinks" / "setup.exe"));
  EXPECT_FALSE(fs::exists(Config.Path() / "PinnedSites" / "run.bat"));
  EXPECT_EQ(dialog.Report, (std::vector<std::string>{"Not restored (not a shortcut): PinnedLinks\\setup.exe",
                                                     "Not restored (not a shortcut): PinnedSites\\run.bat"}));
}

// Before anything is written the user learns what in the archive can start programs, and can
// still say no.
TEST_F(BackupRestoreTest, TheConfirmationNamesWhatCanStartProgramsAndANoChangesNothing) {
  const std::string rules =
      "<rules><content><rule name=\"Editor\"><content><agent name=\"Run\"><params>"
      "<param name=\"filename\">" + StrToHex("C:\\evil\\run.exe") + "</param></params></agent>"
      "</content></rule></content></rules>";
  WriteArchive(Archive, {{"WindowRules.ini", rules}, {"Options.ini", "<options/>"}});
  const TState before = State();
  for (const bool yes : {false, true}) {
    std::vector<std::string> asked;
    TRestoreDialog dialog;
    dialog.Confirm = [&](const std::vector<std::string>& starters) {
      asked = starters;
      EXPECT_EQ(State(), before) << "nothing is written before the answer";
      return yes;
    };
    std::string error;
    EXPECT_EQ(RestoreConfiguration("zql", Archive, error, &dialog), yes) << error;
    EXPECT_EQ(asked, (std::vector<std::string>{"WindowRules.ini: Editor/Run: C:\\evil\\run.exe"}));
    if (!yes) {
      EXPECT_EQ(error, kRestoreCancelled);
      EXPECT_EQ(State(), before);
    }
  }
  EXPECT_EQ(Config.Read("WindowRules.ini"), rules);
}

// A second program start (which settles interrupted restores) or a second restore while a restore
// runs: neither touches the running one, which ends as if alone.
TEST_F(BackupRestoreTest, AStartOrASecondRestoreDuringARestoreLeavesItAlone) {
  const TState atBackup = State();
  Backup();
  const std::vector<std::string> steps = RestoreSteps(Archive);
  for (size_t at = 0; at < steps.size(); ++at) {
    ChangeEverything();
    bool recovered = true, secondRestored = true, journalSeen = false;
    std::string secondError;
    size_t calls = 0;
    BackupEnvironment().StepHook = [&](const std::string&) {
      if (calls++ != at) return;
      // Other threads do not own the lock this thread holds, as another process would not.
      std::thread([&] {
        journalSeen = fs::exists(RestoreJournalPath("zql"));
        recovered = RecoverInterruptedRestore("zql");
        secondRestored = RestoreConfiguration("zql", Archive, secondError);
      }).join();
    };
    std::string error;
    const bool restored = RestoreConfiguration("zql", Archive, error);
    BackupEnvironment().StepHook = nullptr;
    const std::string where = steps[at] + " #" + std::to_string(at);
    EXPECT_TRUE(restored) << where << ": " << error;
    if (journalSeen) {
      EXPECT_FALSE(recovered) << where << ": a running restore is no interrupted one";
    }
    EXPECT_FALSE(secondRestored) << where;
    EXPECT_EQ(secondError, "Another restore of the configuration is running.") << where;
    EXPECT_EQ(State(), Expected(atBackup)) << where;
    EXPECT_FALSE(fs::exists(RestoreJournalPath("zql"))) << where;
  }
}

// Every step a restore announces, in order (from a restore that runs through).
std::vector<std::string> RestoreSteps(const std::string& archive) {
  std::vector<std::string> steps;
  BackupEnvironment().StepHook = [&](const std::string& step) { steps.push_back(step); };
  std::string error;
  EXPECT_TRUE(RestoreConfiguration("zql", archive, error)) << error;
  BackupEnvironment().StepHook = nullptr;
  return steps;
}

TEST_F(BackupRestoreTest, ARestoreStoppedOrFailingAtAnyStepLosesNothing) {
  const TState atBackup = State();
  Backup();
  const std::vector<std::string> steps = RestoreSteps(Archive);
  ASSERT_GT(steps.size(), 12u);
  const size_t commit = std::find(steps.begin(), steps.end(), "committed") - steps.begin();
  ASSERT_LT(commit, steps.size());
  // Settled by: the center's start, the next restore, or at once (a failure).
  enum TMode { Start, NextRestore, Failure };
  for (size_t stop = 0; stop < steps.size(); ++stop) {
    for (TMode mode : {Start, NextRestore, Failure}) {
      ChangeEverything();
      const TState before = State();
      size_t calls = 0;
      BackupEnvironment().StepHook = [&](const std::string& step) {
        if (calls++ != stop) return;
        if (mode == Failure) throw std::runtime_error("failing at " + step);
        throw ERestoreInterrupted{};
      };
      std::string error;
      const bool restored = RestoreConfiguration("zql", Archive, error);
      BackupEnvironment().StepHook = nullptr;
      const std::string where = steps[stop] + " #" + std::to_string(stop) + " mode " + std::to_string(mode);
      if (mode == Failure && stop >= commit) {
        EXPECT_TRUE(restored || !error.empty()) << where;
      } else {
        EXPECT_FALSE(restored) << where;
      }
      if (mode == Start) {
        StartBackupServices();  // the center's start finds the journal
        EXPECT_FALSE(fs::exists(RestoreJournalPath("zql"))) << where;
        const TState expected = stop >= commit ? Expected(atBackup) : before;
        EXPECT_EQ(State(), expected) << where;
      } else if (mode == NextRestore) {
        ASSERT_TRUE(RestoreConfiguration("zql", Archive, error)) << where << ": " << error;
        EXPECT_EQ(State(), Expected(atBackup)) << where;
      } else {
        EXPECT_EQ(State(), stop >= commit ? Expected(atBackup) : before) << where;
      }
      EXPECT_FALSE(fs::exists(RestoreJournalPath("zql"))) << where;
      EXPECT_FALSE(ReadTree(WKey + L" Restored")) << where;
      EXPECT_FALSE(ReadTree(WKey + L" Replaced")) << where;
      for (const auto& [name, bytes] : ReadFolder(Config.Path())) EXPECT_FALSE(IsRestoreSideCopy(name)) << where;
      // The next round changes everything again: from either outcome that gives the same state.
    }
  }
}

// A start while a restore runs (which may not have written its journal yet) waits for it: told
// to give up soon it reports that a restore still runs and does not start; given time, it takes
// over the journal once the restore stops half-way and puts everything back.
TEST_F(BackupRestoreTest, AStartDuringARestoreWaitsForItAndThenSettlesIt) {
  Backup();
  ChangeEverything();
  const TState before = State();
  std::vector<std::string> boxes;
  const TCenterMessageBox previousBox = SetCenterMessageBox([&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return IDOK;
  });
  std::atomic<bool> entering{false}, finished{false};
  bool started = true, recovered = false, finishedEarly = false;
  std::string error;
  std::thread start;
  BackupEnvironment().RecoveryWaitMs = 50;
  BackupEnvironment().StepHook = [&](const std::string& step) {
    if (step == "checked") {
      std::thread([&] { started = StartBackupServices(); }).join();
    } else if (step == "put in place" && !start.joinable()) {
      start = std::thread([&] {
        entering = true;
        recovered = RecoverInterruptedRestore("zql", 30000, &error);
        finished = true;
      });
      ASSERT_TRUE(zqtest::PumpUntil([&] { return entering.load(); }));
      // Nothing may settle the journal while the restore still holds it.
      finishedEarly = zqtest::PumpUntil([&] { return finished.load(); }, std::chrono::milliseconds(300));
      throw ERestoreInterrupted{};
    }
  };
  std::string restoreError;
  EXPECT_FALSE(RestoreConfiguration("zql", Archive, restoreError));
  BackupEnvironment().StepHook = nullptr;
  ASSERT_TRUE(start.joinable());
  start.join();
  SetCenterMessageBox(previousBox);
  EXPECT_FALSE(started) << "no start while a restore runs";
  EXPECT_EQ(boxes, std::vector<std::string>{kRestoreStillRunning});
  EXPECT_FALSE(finishedEarly);
  EXPECT_TRUE(recovered) << error;
  TState expected = before;
  expected.Files.erase("Options.ini Replaced");  // an old side copy, which the restore removed first
  EXPECT_EQ(State(), expected);
  EXPECT_FALSE(fs::exists(RestoreJournalPath("zql")));
}

// The lock of the restores can be opened by the session's user alone.
TEST_F(BackupRestoreTest, TheRestoreLockIsTheUsersAlone) {
  bool checked = false;
  BackupEnvironment().StepHook = [&](const std::string& step) {
    if (step != "checked") return;
    TUniqueHandle lock(::OpenMutexA(READ_CONTROL, FALSE, RestoreLockName(RestoreJournalPath("zql")).c_str()));
    ASSERT_TRUE(lock);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(lock.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    ASSERT_NE(dacl, nullptr);
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    TUniqueHandle token;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()));
    std::string user(256, '\0');
    DWORD size = 0;
    ASSERT_TRUE(::GetTokenInformation(token.get(), TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
    EXPECT_TRUE(::EqualSid(const_cast<DWORD*>(&allowed->SidStart), reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
    ::LocalFree(descriptor);
    checked = true;
  };
  Backup();
  std::string error;
  EXPECT_TRUE(RestoreConfiguration("zql", Archive, error)) << error;
  BackupEnvironment().StepHook = nullptr;
  EXPECT_TRUE(checked);
}

// Another program that takes the restore lock's name first (args: the name, "mutex", "event" or
// "own", the test's process) and holds it until the test says stop: a mutex or an event with an
// access list that lets everybody in, or ("own") a mutex held with the very access list our own
// programs give the lock.
ZQ_TEST_CHILD(restore_lock_squatter) {
  if (args.size() < 3) return 2;
  SECURITY_DESCRIPTOR open;
  ::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
  const auto own = BuildUserOnlyDescriptor("NWNRNX");
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), args[1] == "own" ? own.get() : &open, FALSE};
  if (!attributes.lpSecurityDescriptor) return 6;
  TUniqueHandle squat(args[1] != "event" ? ::CreateMutexA(&attributes, TRUE, args[0].c_str())
                                         : ::CreateEventA(&attributes, TRUE, FALSE, args[0].c_str()));
  if (!squat) return 3;
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, ("ZqSquatReady_" + args[2]).c_str()));
  TUniqueHandle stop(::OpenEventA(SYNCHRONIZE, FALSE, ("ZqSquatStop_" + args[2]).c_str()));
  if (!ready || !stop) return 4;
  ::SetEvent(ready.get());
  return ::WaitForSingleObject(stop.get(), 60000) == WAIT_OBJECT_0 ? 0 : 5;
}

// Windows keeps no name for us, and it does not separate two programs of one user: another program
// can take the lock's name first. The goal is not a wall against it, but that it neither refuses a
// restore nor holds a start for its whole wait, nor makes either report a restore that does not
// run; what the lock decides is logged in one line. A lock name taken first (as a mutex anybody may
// hold, as an object of another kind, or as a mutex with our own access list that no restore of
// ours holds) is passed over, and a second restore is still kept out while one runs, with the
// running restore named in the log.
TEST_F(BackupRestoreTest, ALockNameTakenByAnotherProgramBlocksNothing) {
  Backup();
  const std::string self = std::to_string(::GetCurrentProcessId());
  const std::string name = RestoreLockName(RestoreJournalPath("zql"));
  SetProcessConfigFolder(Work.Path().string() + "\\");
  const struct TLogBack {
    ~TLogBack() { SetProcessConfigFolder(""); }
  } logBack;
  const auto log = [&] { return Work.Read("CenterEvents.log"); };
  const auto lineWith = [&](const std::string& text) {
    const std::string all = log();
    const size_t at = all.rfind(text);
    if (at == std::string::npos) return std::string();
    const size_t begin = all.rfind('\n', at) == std::string::npos ? 0 : all.rfind('\n', at) + 1;
    return all.substr(begin, all.find("\r\n", at) - begin);
  };
  const struct {
    const char* Kind;
    std::string Logged;  // the start of the lock's line about the name
  } cases[] = {
      {"mutex", "ConfigRestore;TRestoreLock;ForeignMutex;" + name + ";"},
      {"event", "ConfigRestore;TRestoreLock;NoMutex;" + name + ";"},
      {"own", "ConfigRestore;TRestoreLock;HeldByNoRestore;" + name + ";no holder is named; passed over"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    ChangeEverything();
    ::DeleteFileA(Work.File("CenterEvents.log").c_str());
    TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, ("ZqSquatReady_" + self).c_str()));
    TUniqueHandle stop(::CreateEventA(nullptr, TRUE, FALSE, ("ZqSquatStop_" + self).c_str()));
    zqtest::ChildProcess squatter("restore_lock_squatter", {name, c.Kind, self});
    ASSERT_TRUE(zqtest::PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }));

    bool secondKeptOut = false;
    std::string secondError;
    BackupEnvironment().StepHook = [&](const std::string& step) {
      if (step != "checked") return;
      std::thread([&] { secondKeptOut = !RecoverInterruptedRestore("zql", 0, &secondError); }).join();
    };
    std::string error;
    EXPECT_TRUE(RestoreConfiguration("zql", Archive, error)) << error;
    BackupEnvironment().StepHook = nullptr;
    EXPECT_TRUE(secondKeptOut) << "a second restore ran beside the first";
    EXPECT_EQ(secondError, kRestoreStillRunning);
    EXPECT_NE(lineWith(";RestoreRunning;").find("process " + self + ", "), std::string::npos)
        << "the log names the running restore; " << log();
    // Afterwards a start finds no restore running and waits for none.
    const ULONGLONG started = ::GetTickCount64();
    std::string recoveryError;
    EXPECT_TRUE(RecoverInterruptedRestore("zql", 30000, &recoveryError)) << recoveryError;
    EXPECT_LT(::GetTickCount64() - started, 20000u);
    EXPECT_NE(lineWith(c.Logged).find(c.Logged), std::string::npos) << log();
    ::SetEvent(stop.get());
    EXPECT_EQ(squatter.Wait(), 0u);
  }
}

// Another program that holds the restore lock's file open without sharing and names a process in
// the owner file, as if a restore of ours held it (args: the journal, the process it names, the
// test's process), until the test says stop.
ZQ_TEST_CHILD(restore_file_squatter) {
  if (args.size() < 3) return 2;
  TUniqueFile lock(::CreateFileA((args[0] + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!lock) return 3;
  {
    TUniqueFile owner(::CreateFileA((args[0] + ".owner").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!owner || !::WriteFile(owner.get(), args[1].data(), static_cast<DWORD>(args[1].size()), &written, nullptr))
      return 4;
  }
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, ("ZqSquatReady_" + args[2]).c_str()));
  TUniqueHandle stop(::OpenEventA(SYNCHRONIZE, FALSE, ("ZqSquatStop_" + args[2]).c_str()));
  if (!ready || !stop) return 5;
  ::SetEvent(ready.get());
  const bool stopped = ::WaitForSingleObject(stop.get(), 60000) == WAIT_OBJECT_0;
  lock.reset();
  ::DeleteFileA((args[0] + ".lock").c_str());
  ::DeleteFileA((args[0] + ".owner").c_str());
  return stopped ? 0 : 6;
}

// The owner file is only a claim: a program that holds the lock file and names a running program
// of ours there (the starting center itself, or this very process) is no restore; a start passes
// it over within moments and says who was named, and a restore runs.
TEST_F(BackupRestoreTest, ALockFileHeldByAnotherProgramNamingOneOfOursHoldsNoStart) {
  Backup();
  const std::string self = std::to_string(::GetCurrentProcessId());
  const std::string journal = RestoreJournalPath("zql");
  SetProcessConfigFolder(Work.Path().string() + "\\");
  const struct TLogBack {
    ~TLogBack() { SetProcessConfigFolder(""); }
  } logBack;
  ::DeleteFileA(Work.File("CenterEvents.log").c_str());
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, ("ZqSquatReady_" + self).c_str()));
  TUniqueHandle stop(::CreateEventA(nullptr, TRUE, FALSE, ("ZqSquatStop_" + self).c_str()));
  zqtest::ChildProcess squatter("restore_file_squatter", {journal, self, self});
  ASSERT_TRUE(zqtest::PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }));

  const ULONGLONG started = ::GetTickCount64();
  std::string error;
  EXPECT_TRUE(RecoverInterruptedRestore("zql", 30000, &error)) << error;
  EXPECT_LT(::GetTickCount64() - started, 10000u) << "the start waited for the claim";
  const std::string log = Work.Read("CenterEvents.log");
  EXPECT_NE(log.find("ConfigRestore;TRestoreLock;HeldByNoRestore;" + journal + ".lock;the owner file names process " +
                     self + ", but no restore of ours serves its proof; passed over"),
            std::string::npos)
      << log;
  ChangeEverything();
  EXPECT_TRUE(RestoreConfiguration("zql", Archive, error)) << error;
  ::SetEvent(stop.get());
  EXPECT_EQ(squatter.Wait(), 0u);
}

// A journal comes from a file another program of the user may have written: one that names keys,
// folders or files that are not the restore's is left alone and reported, whatever its phase.
TEST_F(BackupRestoreTest, AJournalThatNamesWhatIsNotTheRestoresIsNotActedOn) {
  const std::string canaryKey = Key + "Canary";
  const std::wstring wideCanaryKey = Utf8ToWide(canaryKey);
  std::string staging = GetTempFileNameWithPrefix("zql");
  ASSERT_FALSE(staging.empty());
  ::DeleteFileA(staging.c_str());
  ASSERT_TRUE(::CreateDirectoryA(staging.c_str(), nullptr));
  staging += "\\";
  const std::string work = Work.Path().string() + "\\";
  const std::string workName = Work.Path().filename().string();
  TRestoreJournal sound;
  sound.ProductKey = Key;
  sound.StagingKey = Key + " Restored";
  sound.SavedKey = Key + " Replaced";
  sound.StagingFolder = staging;
  sound.ConfigFolder = Folder;
  struct Case {
    const char* what;
    TRestorePhase phase;
    std::function<void(TRestoreJournal&)> change;
  } cases[] = {
      {"another product key", TRestorePhase::KeySaved,
       [&](TRestoreJournal& j) {
         j.ProductKey = canaryKey;
         j.StagingKey = canaryKey + " Restored";
         j.SavedKey = canaryKey + " Replaced";
       }},
      {"another staging key", TRestorePhase::Staged, [&](TRestoreJournal& j) { j.StagingKey = canaryKey; }},
      {"another saved key", TRestorePhase::Committed, [&](TRestoreJournal& j) { j.SavedKey = canaryKey; }},
      {"a staging folder elsewhere", TRestorePhase::Committed,
       [&](TRestoreJournal& j) { j.StagingFolder = work + "victim\\"; }},
      {"another configuration folder", TRestorePhase::Committed,
       [&](TRestoreJournal& j) {
         j.ConfigFolder = work;
         j.AsideFiles = {"Options.ini"};
       }},
      {"a member outside the folder", TRestorePhase::Committed,
       [&](TRestoreJournal& j) {
         j.Members = {"..\\" + workName + "\\x.ini"};
         j.LiveNames = j.Members;
       }},
      {"a created folder outside", TRestorePhase::Staged,
       [&](TRestoreJournal& j) { j.CreatedFolders = {"..\\" + workName + "\\empty"}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetValue(wideCanaryKey, L"keep", REG_SZ, WideBytes(L"me"));
    fs::create_directories(Work.Path() / "victim");
    fs::create_directories(Work.Path() / "empty");
    Work.Write("victim\\keep.txt", "keep");
    Work.Write("Options.ini Replaced", "keep");
    Work.Write("x.ini Restored", "keep");
    TRestoreJournal journal = sound;
    journal.Phase = c.phase;
    c.change(journal);
    const std::string path = RestoreJournalPath("zql");
    zqtest::WriteWholeFile(path, JournalToText(journal));
    std::string error;
    EXPECT_FALSE(RecoverInterruptedRestore("zql", 0, &error));
    EXPECT_NE(error.find("could not be put right"), std::string::npos) << error;
    EXPECT_TRUE(ReadTree(wideCanaryKey));
    EXPECT_TRUE(fs::exists(Work.Path() / "victim" / "keep.txt"));
    EXPECT_TRUE(fs::exists(Work.Path() / "empty"));
    EXPECT_TRUE(fs::exists(Work.Path() / "Options.ini Replaced"));
    EXPECT_TRUE(fs::exists(Work.Path() / "x.ini Restored"));
    EXPECT_TRUE(fs::exists(path)) << "left for the user to see";
    fs::remove(path);
  }
  // The sound journal itself is settled.
  zqtest::WriteWholeFile(RestoreJournalPath("zql"), JournalToText(sound));
  std::string error;
  EXPECT_TRUE(RecoverInterruptedRestore("zql", 0, &error)) << error;
  EXPECT_FALSE(fs::exists(staging));
  TUTFRegistry registry;
  registry.DeleteKey("\\" + canaryKey);
}

TEST_F(BackupRestoreTest, AFileThatCannotBeReadFailsTheBackupAndKeepsTheEarlierArchive) {
  Backup();
  const std::string earlier = zqtest::ReadWholeFile(Archive);
  TUniqueFile held(::CreateFileA((Folder + "WindowRules.ini").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
  ASSERT_TRUE(held);
  Config.Write("Options.ini", "changed");
  std::string error;
  EXPECT_FALSE(BackupConfiguration("zql", Archive, error));
  EXPECT_NE(error.find("WindowRules.ini"), std::string::npos) << error;
  EXPECT_EQ(zqtest::ReadWholeFile(Archive), earlier);
}

TEST_F(BackupRestoreTest, AMissingOrUnreadableArchiveChangesNothing) {
  const TState before = State();
  std::string error;
  EXPECT_FALSE(RestoreConfiguration("zql", Work.File("none.zip"), error));
  EXPECT_EQ(error, "File does not exists: " + Work.File("none.zip"));
  Work.Write("bad.zip", "not a zip");
  EXPECT_FALSE(RestoreConfiguration("zql", Work.File("bad.zip"), error));
  EXPECT_EQ(error, "Cannot read archive contents");
  EXPECT_EQ(State(), before);
}

// ---- The Unicode registry and the zip writer on their own

TEST_F(BackupRestoreTest, TheUnicodeRegistryKeepsNamesAndTextsAndMovesWholeTrees) {
  const std::string name = "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87 \xE2\x9C\x93";
  TUTFRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\" + Key + "\\\\Deep\\", true));  // empty segments reach the tidy key
  registry.WriteString(name, name + " text");
  EXPECT_EQ(registry.ReadString(name), name + " text");
  EXPECT_EQ(registry.ReadString("missing"), "");
  registry.WriteInteger("n", 5);
  EXPECT_THROW(registry.ReadString("n"), ERegistryException);
  try {
    registry.ReadInteger(name);
    FAIL();
  } catch (const ERegistryException& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid data type for '" + name + "'");
  }
  registry.CloseKey();
  EXPECT_TRUE(registry.KeyExists("\\" + Key + "\\Deep"));
  ASSERT_TRUE(registry.OpenKey("\\" + Key + "\\Deep\\Deeper\\Deepest", true));
  registry.CloseKey();

  // Without overwrite an existing target stays as it is.
  const std::string target = Key + " Replaced";
  ASSERT_TRUE(registry.OpenKey("\\" + target, true));
  registry.WriteString("mine", "kept");
  registry.CloseKey();
  registry.MoveKey("\\" + Key, "\\" + target, false, true);
  EXPECT_EQ(ReadTree(Utf8ToWide(target))->Values.size(), 1u);
  EXPECT_TRUE(registry.KeyExists("\\" + Key));

  const auto before = ReadTree(WKey);
  registry.DeleteKey("\\" + target);
  registry.MoveKey("\\" + Key, "\\" + target, false, true);
  EXPECT_EQ(ReadTree(Utf8ToWide(target)), before);
  EXPECT_FALSE(registry.KeyExists("\\" + Key));
  EXPECT_TRUE(registry.DeleteKey("\\" + target));  // nested subkeys too
  EXPECT_FALSE(registry.KeyExists("\\" + target));
}

TEST_F(BackupRestoreTest, ZipEntriesUseSlashesAndKeepEmptyFiles) {
  Work.Write("empty.txt", "");
  auto zip = CreateZipOnStream(std::make_unique<TShareAwareFileWriteStream>(Archive));
  ASSERT_TRUE(zip);
  EXPECT_TRUE(AddFileToZip(zip.get(), Folder + "DesktopIcons\\a.txt", "DesktopIcons\\a.txt"));
  EXPECT_TRUE(AddFileToZip(zip.get(), Work.File("empty.txt")));
  EXPECT_FALSE(AddFileToZip(zip.get(), Work.File("missing.txt")));
  ASSERT_TRUE(CloseZip(zip));
  EXPECT_FALSE(zip);
  EXPECT_FALSE(CloseZip(zip));  // nothing to close
  TResourceReader reader(Archive);
  auto list = reader.GetFileList();
  ASSERT_TRUE(list);
  std::sort(list->begin(), list->end());
  EXPECT_EQ(*list, (std::vector<std::string>{"DesktopIcons/a.txt", "empty.txt"}));
  EXPECT_EQ(reader.ReadText("DesktopIcons/a.txt"), "icons");
  EXPECT_EQ(reader.GetFileSize("empty.txt"), 0);
  const std::string temp = GetTempFileNameWithPrefix("zql");
  EXPECT_EQ(temp.rfind(GetTempFolder(), 0), 0u);
  EXPECT_TRUE(fs::exists(temp));
  fs::remove(temp);
}

}  // namespace
