// Shell routines under Windows: the file lock held by another process, product folders,
// the command line and item identifier lists.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>
#include <winioctl.h>

#include <filesystem>
#include <optional>
#include <string>

#include "objectmodel/uShellRoutines.h"
#include "support/FileLock.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace {
std::string EventName(const char* what) {
  return "Local\\ZqShellRoutinesTest_" + std::string(what) + "_" + std::to_string(::GetCurrentProcessId());
}
}  // namespace

// Holds the lock of args[0] until the event args[2] is set; args[1] is set once it holds it.
ZQ_TEST_CHILD(HoldFileLock) {
  TFileAccessMutex lock(args.at(0));
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args.at(1).c_str()));
  TUniqueHandle release(::OpenEventA(SYNCHRONIZE, FALSE, args.at(2).c_str()));
  if (!ready || !release) return 2;
  ::SetEvent(ready.get());
  return ::WaitForSingleObject(release.get(), 20000) == WAIT_OBJECT_0 ? 0 : 3;
}

// Takes the lock and ends without releasing it.
ZQ_TEST_CHILD(AbandonFileLock) {
  static TFileAccessMutex* lock = new TFileAccessMutex(args.at(0));
  (void)lock;
  ::ExitProcess(0);
}

TEST(FileAccessMutexWin, ALockHeldByAnotherProcessIsToldAsLockedAndIsHadOnceFree) {
  zqtest::TempFolder folder("zq_lock_");
  const std::string locked = folder.File("locked.ini");
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, EventName("ready").c_str()));
  TUniqueHandle release(::CreateEventA(nullptr, TRUE, FALSE, EventName("release").c_str()));
  zqtest::ChildProcess child("HoldFileLock", {locked, EventName("ready"), EventName("release")});
  ASSERT_EQ(::WaitForSingleObject(ready.get(), 20000), WAIT_OBJECT_0);

  const DWORD start = ::GetTickCount();
  try {
    TFileAccessMutex mine(locked, 300);
    ADD_FAILURE() << "the lock another process holds was had";
  } catch (const EFileLockTimeout& e) {
    EXPECT_TRUE(IsFileLockedError(e.what())) << e.what();
    EXPECT_NE(std::string(e.what()).find("locked.ini"), std::string::npos) << e.what();
  }
  EXPECT_GE(::GetTickCount() - start, 250u);
  EXPECT_TRUE(IsFileLockBusy(locked));
  {
    TFileAccessMutex other(folder.File("unrelated.ini"), 300);  // another file: its own lock
  }

  ::SetEvent(release.get());
  EXPECT_EQ(child.Wait(), 0u);
  EXPECT_FALSE(IsFileLockBusy(locked));
  TFileAccessMutex mine(locked, 5000);
  EXPECT_TRUE(std::filesystem::exists(FileLockPath(locked))) << "held while this object lives";
}

TEST(FileAccessMutexWin, ALockWhoseHolderEndedOrThatCannotBeMadeStopsNoReader) {
  zqtest::TempFolder folder("zq_lock_");
  zqtest::ChildProcess child("AbandonFileLock", {folder.File("abandoned.ini")});
  EXPECT_EQ(child.Wait(), 0u);
  {
    TFileAccessMutex mine(folder.File("abandoned.ini"), 2000);
  }
  EXPECT_FALSE(std::filesystem::exists(FileLockPath(folder.File("abandoned.ini")))) << "gone with its holder";
  // No folder to make the lock file in: the file is used without the lock, at once.
  const DWORD start = ::GetTickCount();
  TFileAccessMutex unlockable(folder.File("missing\\options.ini"), 2000);
  EXPECT_LT(::GetTickCount() - start, 1000u);
}

TEST(ShellFolders, ProductFoldersAreCreated) {
  const std::string user = GetUserDataFolder();
  ASSERT_FALSE(user.empty());
  EXPECT_NE(user.find("\\Velmora Tools\\Zelquar\\"), std::string::npos) << user;
  EXPECT_TRUE(IsExistingDirectory(user));
  const std::string common = GetCommonDataFolder();
  ASSERT_FALSE(common.empty());
  const std::string tail = "\\Velmora Tools\\Zelquar\\";
  EXPECT_EQ(common.substr(common.size() - tail.size()), tail);
  EXPECT_TRUE(IsExistingDirectory(common));
  EXPECT_EQ(GetCommonDataFolder(), common);
  EXPECT_FALSE(IsExistingDirectory(common + "no-such-folder"));
  EXPECT_EQ(GetProductDataFolder(0x7FFF, false), "");  // no such special folder
}

// Makes the empty folder "link" a junction to "target" (a mount-point reparse point).
bool MakeJunction(const std::string& link, const std::string& target) {
  if (!::CreateDirectoryA(link.c_str(), nullptr)) return false;
  TUniqueFile folder(::CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return false;
  std::wstring substitute = L"\\??\\";
  for (const char c : target) substitute += static_cast<wchar_t>(static_cast<unsigned char>(c));
  // REPARSE_DATA_BUFFER for a mount point: tag, data length, reserved, then the two names.
  struct {
    DWORD Tag;
    WORD DataLength;
    WORD Reserved;
    WORD SubstituteOffset, SubstituteLength, PrintOffset, PrintLength;
    wchar_t Path[MAX_PATH * 2];
  } buffer{};
  const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  buffer.Tag = IO_REPARSE_TAG_MOUNT_POINT;
  buffer.SubstituteOffset = 0;
  buffer.SubstituteLength = substituteBytes;
  buffer.PrintOffset = static_cast<WORD>(substituteBytes + sizeof(wchar_t));
  buffer.PrintLength = 0;
  std::copy(substitute.begin(), substitute.end(), buffer.Path);
  buffer.DataLength = static_cast<WORD>(8 + substituteBytes + 2 * sizeof(wchar_t));
  DWORD returned = 0;
  return ::DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, &buffer, 8 + buffer.DataLength, nullptr, 0,
                           &returned, nullptr);
}

// A folder someone put in place as a junction leads wherever they chose: it is not used, and
// nothing is created or opened to all users behind it.
TEST(ShellFolders, AJunctionInPlaceOfTheProductFolderIsRefused) {
  zqtest::TempFolder base("zq_shell_");
  zqtest::TempFolder elsewhere("zq_shell_target_");
  const std::string root = base.Path().string();
  EXPECT_EQ(GetProductDataFolderIn(root, true), root + "\\Velmora Tools\\Zelquar\\");
  EXPECT_EQ(GetProductDataFolderIn(root, true), root + "\\Velmora Tools\\Zelquar\\");  // ours: used again

  const std::string maker = root + "\\other";
  ASSERT_TRUE(::CreateDirectoryA(maker.c_str(), nullptr));
  const std::string link = maker + "\\Velmora Tools";
  const bool made = MakeJunction(link, elsewhere.Path().string());
  const DWORD attributes = ::GetFileAttributesA(link.c_str());
  if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "Known difference: this Wine keeps no junctions (error " << ::GetLastError() << ")";
  EXPECT_EQ(GetProductDataFolderIn(maker, true), "");
  EXPECT_FALSE(IsExistingDirectory(elsewhere.Path().string() + "\\Zelquar"));
  ::RemoveDirectoryA(link.c_str());
}

// The two reads of a folder found in place, made to say what a junction, a file or a folder gone
// in between would say, wherever the system keeps no junctions. The other folders read as they are.
namespace {
struct TPlantedReads {
  std::string Path;
  std::optional<DWORD> ByName, ByHandle;  // unset: what the folder says
  int NameReads = 0, HandleReads = 0;     // of the planted folder
};
TPlantedReads* gPlanted = nullptr;
TFolderAttributeReaders gRealReaders{};

unsigned long PlantedByName(const std::string& path) {
  if (path != gPlanted->Path) return gRealReaders.ByName(path);
  ++gPlanted->NameReads;
  return gPlanted->ByName.value_or(gRealReaders.ByName(path));
}

unsigned long PlantedByHandle(void* folder, const std::string& path) {
  if (path != gPlanted->Path) return gRealReaders.ByHandle(folder, path);
  ++gPlanted->HandleReads;
  return gPlanted->ByHandle.value_or(gRealReaders.ByHandle(folder, path));
}

class TPlantedReadsScope {
 public:
  explicit TPlantedReadsScope(TPlantedReads& planted) {
    gPlanted = &planted;
    gRealReaders = ReplaceFolderAttributeReadersForTesting({&PlantedByName, &PlantedByHandle});
  }
  ~TPlantedReadsScope() {
    ReplaceFolderAttributeReadersForTesting(gRealReaders);
    gPlanted = nullptr;
  }
  TPlantedReadsScope(const TPlantedReadsScope&) = delete;
  TPlantedReadsScope& operator=(const TPlantedReadsScope&) = delete;
};
}  // namespace

TEST(ShellFolders, AFolderInPlaceIsUsedOnlyWhenBothReadsSayPlainFolder) {
  constexpr DWORD kJunction = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  constexpr DWORD kFileLink = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;
  const struct {
    const char* What;
    std::optional<DWORD> ByName, ByHandle;
    bool Used;
  } cases[] = {
      {"a plain folder", {}, {}, true},
      {"a junction by its name", kJunction, {}, false},
      {"a junction through its handle", {}, kJunction, false},
      {"a link to a file through its handle", {}, kFileLink, false},
      {"a file by its name", FILE_ATTRIBUTE_ARCHIVE, {}, false},
      {"gone by its name", INVALID_FILE_ATTRIBUTES, {}, false},
      {"unreadable through its handle", {}, INVALID_FILE_ATTRIBUTES, false},
  };
  for (const auto& c : cases) {
    for (const bool productLevel : {false, true}) {
      SCOPED_TRACE(std::string(c.What) +
                   (productLevel ? " in place of the product folder" : " in place of the maker folder"));
      zqtest::TempFolder base("zq_shell_");
      const std::string root = base.Path().string();
      const std::string maker = root + "\\Velmora Tools";
      const std::string product = maker + "\\Zelquar";
      ASSERT_TRUE(::CreateDirectoryA(maker.c_str(), nullptr));
      if (productLevel) {
        ASSERT_TRUE(::CreateDirectoryA(product.c_str(), nullptr));
      }

      TPlantedReads planted{productLevel ? product : maker, c.ByName, c.ByHandle};
      std::string folder;
      {
        TPlantedReadsScope scope(planted);
        folder = GetProductDataFolderIn(root, true);
      }
      EXPECT_EQ(folder, c.Used ? product + "\\" : "");
      // Both reads are asked, unless the first already refused.
      EXPECT_GE(planted.NameReads, 1);
      if (c.Used || c.ByHandle) {
        EXPECT_GE(planted.HandleReads, 1);
      }
      // Nothing is made behind a refused maker folder.
      if (!productLevel) {
        EXPECT_EQ(IsExistingDirectory(product), c.Used);
      }
    }
  }
}

TEST(ShellFolders, EnvironmentAndTemporaryFolder) {
  ::SetEnvironmentVariableA("ZQ_SHELL_TEST", "value");
  EXPECT_EQ(ExpandEnvVars("a %ZQ_SHELL_TEST% b"), "a value b");
  EXPECT_EQ(ExpandEnvVars("%ZQ_NOT_SET_ANYWHERE%"), "%ZQ_NOT_SET_ANYWHERE%");
  const std::string temp = GetTempDirectory();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(IsExistingDirectory(temp));
}

// Two reports of one name written at once each get a file of their own, and nothing stays behind.
TEST(ShellFolders, PrivateTemporaryFoldersAreApartAndGoWithWhatTheyHold) {
  std::string kept[2];
  {
    TPrivateTempFolder one("zqt"), two("zqt");
    ASSERT_FALSE(one.Path().empty());
    ASSERT_FALSE(two.Path().empty());
    EXPECT_NE(one.Path(), two.Path());
    EXPECT_EQ(one.Path().rfind(GetTempDirectory(), 0), 0u) << one.Path();
    for (const auto* folder : {&one, &two}) {
      const std::string file = folder->Path() + "monitors.log";
      FILE* out = std::fopen(file.c_str(), "wb");
      ASSERT_TRUE(out) << file;
      std::fputs(folder == &one ? "one" : "two", out);
      std::fclose(out);
    }
    char text[8] = {};
    FILE* in = std::fopen((one.Path() + "monitors.log").c_str(), "rb");
    ASSERT_TRUE(in);
    std::fread(text, 1, sizeof(text) - 1, in);
    std::fclose(in);
    EXPECT_STREQ(text, "one");
    kept[0] = one.Path();
    kept[1] = two.Path();
  }
  for (const std::string& folder : kept) EXPECT_FALSE(IsExistingDirectory(folder)) << folder;
}

// Prints its parameters 1..3, each on a line, into the file args[0].
ZQ_TEST_CHILD(PrintParams) {
  FILE* out = std::fopen(args.at(0).c_str(), "wb");
  if (!out) return 2;
  for (int i = 0; i <= 5; ++i) {
    const std::wstring p = WideParamStr(i);
    std::fprintf(out, "%d=%ls\n", i, i == 0 ? (p.empty() ? L"" : L"<path>") : p.c_str());
  }
  std::fclose(out);
  return 0;
}

TEST(ShellCommandLine, ParametersAreSplitLikeTheShellDoes) {
  EXPECT_EQ(WideParamStr(0).substr(WideParamStr(0).size() - 4), L".exe");
  EXPECT_EQ(WideParamStr(1000), L"");
  const std::string out =
      GetTempDirectory() + "zq_params_" + std::to_string(::GetCurrentProcessId()) + ".txt";
  // ChildProcess quotes each argument: "two words" stays one parameter, without its quotes.
  zqtest::ChildProcess child("PrintParams", {out, "two words"});
  ASSERT_EQ(child.Wait(), 0u);
  FILE* in = std::fopen(out.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  char buffer[1024] = {};
  const size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, in);
  std::fclose(in);
  ::DeleteFileA(out.c_str());
  EXPECT_EQ(std::string(buffer, n),
            "0=<path>\n1=--zq-child=PrintParams\n2=" + out + "\n3=two words\n4=\n5=\n");
}

TEST(ShellPidl, ItemIdListsSurviveTheirText) {
  LPITEMIDLIST pidl = nullptr;
  ASSERT_EQ(::SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &pidl), S_OK);
  const std::string text = PidlToString(pidl);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  TUniquePidl back = StringToPidl(text);
  // KNOWN WINE DIFFERENCE: Wine's shell32 has no ordinal 846 (the loader of item identifier
  // lists that Windows 7 and later use); without it the text gives no list, by design.
  const bool hasLoader =
      ::GetProcAddress(::GetModuleHandleA("shell32.dll"), MAKEINTRESOURCEA(846)) != nullptr;
  if (hasLoader) {
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(::ILIsEqual(pidl, back.get()));
  } else {
    EXPECT_EQ(back, nullptr);
  }
  ::CoTaskMemFree(pidl);
  EXPECT_EQ(PidlToString(nullptr), "");
  EXPECT_EQ(StringToPidl("ZZ"), nullptr);
}
