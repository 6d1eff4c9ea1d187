// The hook library's start: the temporary copy (kept only when byte-equal to the program file
// and held so that nobody replaces it), the fallback to the program folder, and the start of the
// 64-bit host with its events, played by a stub host.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "center/uHookLibrary.h"
#include "support/InitLog.h"
#include "support/LoadedModuleMarks.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/crc_32.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace {

using zqtest::TempFolder;

// Four bytes that, appended to data, give the CRC-32 target: a file of other bytes with the same
// checksum as the program file, which a checksum comparison would take for a good copy.
std::string ForgeCrc(const std::string& data, uint32_t target) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  uint8_t byTop[256];
  for (uint32_t i = 0; i < 256; ++i) byTop[table[i] >> 24] = static_cast<uint8_t>(i);
  uint32_t reg = target ^ 0xFFFFFFFFu;
  for (int step = 0; step < 4; ++step) {
    const uint8_t index = byTop[reg >> 24];
    reg = ((reg ^ table[index]) << 8) | index;
  }
  const uint32_t patch = reg ^ (BufCrc32(data.data(), data.size()) ^ 0xFFFFFFFFu);
  std::string forged = data;
  for (int i = 0; i < 4; ++i) forged.push_back(static_cast<char>(patch >> (8 * i)));
  return forged;
}

bool CanOpenForWriting(const std::string& path) {
  TUniqueFile file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
  return static_cast<bool>(file);
}

struct CopyFixture {
  TempFolder Program{"zq_hlprog_"};
  TempFolder Temp{"zq_hltemp_"};
  std::string ProgramFolder() const { return Program.Path().string() + "\\"; }
  std::string TempFolderPath() const { return Temp.Path().string() + "\\"; }
};

TEST(CopyHookLibraryToTemp, AnEqualCopyIsKeptAndNobodyMayWriteItWhileHeld) {
  CopyFixture f;
  f.Program.Write("lib.dll", "library bytes");
  f.Temp.Write("lib.dll", "library bytes");
  const auto before = std::filesystem::last_write_time(f.Temp.Path() / "lib.dll");
  std::string path;
  TUniqueFile handle;
  ASSERT_TRUE(CopyHookLibraryToTemp(f.ProgramFolder(), f.TempFolderPath(), "lib.dll", path, handle));
  EXPECT_EQ(path, f.TempFolderPath() + "lib.dll");
  EXPECT_TRUE(handle);
  EXPECT_EQ(std::filesystem::last_write_time(f.Temp.Path() / "lib.dll"), before) << "not copied again";
  EXPECT_FALSE(CanOpenForWriting(path));
  EXPECT_FALSE(::DeleteFileA(path.c_str()));
  handle.reset();
  EXPECT_TRUE(CanOpenForWriting(path));
}

TEST(CopyHookLibraryToTemp, ACopyWithTheSameChecksumButOtherBytesIsReplaced) {
  CopyFixture f;
  const std::string genuine = "the program folder's library";
  const std::string forged = ForgeCrc("a planted library!!", BufCrc32(genuine.data(), genuine.size()));
  ASSERT_EQ(BufCrc32(forged.data(), forged.size()), BufCrc32(genuine.data(), genuine.size()));
  ASSERT_NE(forged, genuine);
  f.Program.Write("lib.dll", genuine);
  f.Temp.Write("lib.dll", forged);
  std::string path;
  TUniqueFile handle;
  ASSERT_TRUE(CopyHookLibraryToTemp(f.ProgramFolder(), f.TempFolderPath(), "lib.dll", path, handle));
  EXPECT_TRUE(handle);
  handle.reset();
  EXPECT_EQ(f.Temp.Read("lib.dll"), genuine);
}

// Whatever keeps the copy from being ours, the program folder's file serves, and one log line says
// why: a file of the copy's name that another program holds open, no folder, a folder that is gone.
TEST(CopyHookLibraryToTemp, ACopyThatCannotBeHadFallsBackToTheProgramFileWithALogLine) {
  CopyFixture f;
  TempFolder logFolder("zq_hllog_");
  const std::string oldConfig = GetProcessConfigFolder();
  SetProcessConfigFolder(logFolder.Path().string() + "\\");
  f.Program.Write("lib.dll", "new version");
  f.Temp.Write("lib.dll", "old version");
  TUniqueFile heldOpen(::CreateFileA(f.Temp.File("lib.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(heldOpen);
  const struct {
    const char* name;
    std::string folder;
    const char* why;
  } cases[] = {
      {"held open by another program", f.TempFolderPath(), "another file of that name is held open"},
      {"a folder that is gone", f.TempFolderPath() + "no such folder\\", "the copy cannot be written"},
      {"no folder", "", "no folder for the copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    TUniqueFile handle;
    EXPECT_FALSE(CopyHookLibraryToTemp(f.ProgramFolder(), c.folder, "lib.dll", path, handle));
    EXPECT_EQ(path, f.ProgramFolder() + "lib.dll");
    EXPECT_FALSE(handle);
    const std::string log = logFolder.Read("CenterEvents.log");
    EXPECT_NE(log.find(";ControlCenter;TCCApp;TempCopy;\"" + c.folder + "lib.dll\";" + c.why + ";"), std::string::npos)
        << log;
    EXPECT_NE(log.find(";using \"" + f.ProgramFolder() + "lib.dll\""), std::string::npos) << log;
  }
  EXPECT_EQ(f.Temp.Read("lib.dll"), "old version") << "the other program's file is left alone";
  SetProcessConfigFolder(oldConfig);
}

// ---- A copy of the library from another folder, loaded by another process of the session

// Loads the library named in args[0], says so through the event args[1], and stays until ended.
ZQ_TEST_CHILD(LoadLibraryAndWait) {
  if (args.size() < 2 || !::LoadLibraryA(args[0].c_str())) return 2;
  TUniqueHandle loaded(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args[1].c_str()));
  ::SetEvent(loaded.get());
  ::Sleep(60000);  // ended by the parent; the bound only keeps an orphan from lingering
  return 0;
}

TEST(FindForeignModuleInSession, ALibraryOfTheSameNameFromAnotherFolderIsFoundWhileItsProcessLives) {
  TempFolder other("zq_foreign_");
  const std::string ours = zqtest::ThisProgramFolder() + "zqfakehook.dll";
  const std::string theirs = other.File("zqfakehook.dll");
  ASSERT_TRUE(::CopyFileA(ours.c_str(), theirs.c_str(), FALSE));
  EXPECT_FALSE(FindForeignModule(ours).Found) << "nobody has it loaded yet";
  const std::string eventName = "Local\\ZqForeignLoaded" + std::to_string(::GetCurrentProcessId());
  TUniqueHandle loaded(::CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
  zqtest::ChildProcess child("LoadLibraryAndWait", {theirs, eventName});
  ASSERT_TRUE(zqtest::PumpUntil([&] { return ::WaitForSingleObject(loaded.get(), 0) == WAIT_OBJECT_0; }));
  const TForeignModule found = FindForeignModule(ours);
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.ProcessId, child.pid()) << "the box and the log name the process";
  EXPECT_EQ(AsciiUpperCase(found.ModulePath), AsciiUpperCase(theirs)) << "and the path";
  EXPECT_NE(AsciiUpperCase(found.ProcessPath).find(".EXE"), std::string::npos) << found.ProcessPath;
  EXPECT_EQ(found.UnconfirmedMark, "");
  EXPECT_TRUE(FindForeignModule(AsciiLowerCase(ours)).Found) << "paths are compared without case";
  EXPECT_FALSE(FindForeignModule(theirs).Found) << "the same file is no foreign copy";
  // A process that ends without letting its library go (killed) leaves no stale answer behind.
  child.Terminate();
  EXPECT_TRUE(zqtest::PumpUntil([&] { return !FindForeignModule(ours).Found; }));
}

// Anyone can make a mark's name first and write any path into it: a mark that no process's module
// list confirms is passed over (and given back for the log), whatever slot it takes.
TEST(FindForeignModuleInSession, AMarkMadeByAnotherProgramIsOnlyAHint) {
  const std::string ours = zqtest::ThisProgramFolder() + "zqfakehook.dll";
  for (int slot : {0, 5}) {
    SCOPED_TRACE(slot);
    const std::string name =
        std::string("Local\\") + kProductGuid + "_ModuleMark_ZQFAKEHOOK.DLL_" + std::to_string(slot);
    TUniqueHandle squatted(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, MAX_PATH + 1,
                                                name.c_str()));
    ASSERT_TRUE(squatted);
    {
      TUniqueView view(::MapViewOfFile(squatted.get(), FILE_MAP_WRITE, 0, 0, 0));
      ASSERT_TRUE(view);
      const char fake[] = "C:\\NOWHERE\\ZQFAKEHOOK.DLL";
      std::memcpy(view.get(), fake, sizeof(fake));
    }
    ASSERT_TRUE(FindMarkedForeignModule(ours).Foreign) << "the mark alone would have refused the start";
    const TForeignModule found = FindForeignModule(ours);
    EXPECT_FALSE(found.Found);
    EXPECT_EQ(found.UnconfirmedMark, "C:\\NOWHERE\\ZQFAKEHOOK.DLL");
  }
}

// Every path in this process, each a copy of the stand-in in a folder of its own.
class TLoadedCopies {
 public:
  explicit TLoadedCopies(int count) {
    const std::string ours = zqtest::ThisProgramFolder() + "zqfakehook.dll";
    for (int i = 0; i < count; ++i) {
      FFolders.push_back(std::make_unique<TempFolder>("zq_marks_"));
      const std::string copy = FFolders.back()->File("zqfakehook.dll");
      if (::CopyFileA(ours.c_str(), copy.c_str(), FALSE)) FModules.emplace_back(::LoadLibraryA(copy.c_str()));
    }
  }
  size_t Loaded() const {
    size_t count = 0;
    for (const auto& module : FModules) count += module ? 1 : 0;
    return count;
  }

 private:
  std::vector<std::unique_ptr<TempFolder>> FFolders;
  std::vector<TUniqueModule> FModules;  // freed before their folders go
};

// The marks are read instead of every process's modules; a path beyond the marks' room still
// counts, through the module walk, and a freed copy no longer counts.
TEST(FindForeignModuleInSession, MarksGoWithTheLibraryAndAPathBeyondTheirRoomIsStillFound) {
  const std::string ours = zqtest::ThisProgramFolder() + "zqfakehook.dll";
  const struct {
    int copies;
    bool complete;
  } cases[] = {{1, true}, {kModuleMarkSlots, true}, {kModuleMarkSlots + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copies);
    {
      const TLoadedCopies copies(c.copies);
      ASSERT_EQ(copies.Loaded(), static_cast<size_t>(c.copies));
      const TMarkedModuleAnswer marked = FindMarkedForeignModule(ours);
      EXPECT_TRUE(marked.Foreign);
      EXPECT_EQ(marked.Complete, c.complete);
      EXPECT_TRUE(FindForeignModule(ours).Found);
    }
    const TMarkedModuleAnswer freed = FindMarkedForeignModule(ours);
    EXPECT_FALSE(freed.Foreign) << "every copy was freed";
    EXPECT_TRUE(freed.Complete);
    EXPECT_FALSE(FindForeignModule(ours).Found);
  }
}

// ---- The 64-bit host

constexpr char kFakeLibrary[] = "zqfakehook.dll";
constexpr char kStubHost[] = "ZqStubHost.exe";

class HostStart : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateHostEvents();
    for (int i = 0; i < 4; ++i) ::ResetEvent(GetHostEvent(i));
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_LOG", FLog.File("host.log").c_str());
    FPreviousBox = SetCenterMessageBox([this](const std::string& text, const std::string&, unsigned) {
      FBoxes.push_back(text);
      return IDNO;
    });
  }
  void TearDown() override {
    SetCenterMessageBox(FPreviousBox);
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", nullptr);
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_LOG", nullptr);
  }

  THookLibrary::TSettings Settings(DWORD waitMs = 5000) {
    THookLibrary::TSettings settings;
    settings.ProgramFolder = zqtest::ThisProgramFolder();
    settings.TempFolder = FLog.Path().string() + "\\";
    settings.HostProgram = kStubHost;
    settings.OwnLibrary = kFakeLibrary;
    settings.Is64BitWindows = true;
    settings.InstallOwnHooks = false;
    settings.HostWaitMs = waitMs;
    return settings;
  }
  std::string HostLog() { return FLog.Read("host.log"); }

  // The handler window's part: code 73 goes to the library, which checks the sender.
  zqtest::TestWindow MakeHandler(THookLibrary& library) {
    return zqtest::TestWindow(zqtest::TestWindow::Options{"ZqHostTestHandler", "", WS_POPUP, 0, {0, 0, 1, 1}, nullptr, false},
                              [&library, this](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
                                if (msg == WM_NULL) ++FWakeUps;
                                if (msg != RegisterSharedMessages().ServiceMessage) return false;
                                if (wParam == kServiceHostStarted) library.AcceptHostThread(static_cast<DWORD>(lParam));
                                result = 0;
                                return true;
                              });
  }

  TempFolder FLog{"zq_host_"};
  std::vector<std::string> FBoxes;
  TCenterMessageBox FPreviousBox;
  // WM_NULL broadcasts that reached the handler (a top-level window of this thread: the sent one
  // arrives at once).
  int FWakeUps = 0;
};

TEST_F(HostStart, AHostThatStartsReportsItsThreadAndEndsWithTheLibrary) {
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "ok");
  // A long wait: only the start-up event can end it early.
  THookLibrary library(Settings(30000));
  auto handler = MakeHandler(library);
  bool needRestart = false;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(library.Load(false, needRestart, handler.hwnd()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "the start-up event ended the wait";
  EXPECT_FALSE(needRestart);
  EXPECT_NE(library.GetHostThreadId(), 0u);
  EXPECT_TRUE(library.HoldsTempCopy(0)) << "the library runs from its temporary copy";
  EXPECT_NE(library.GetLoadedPath().find(FLog.Path().filename().string()), std::string::npos);
  // Arguments: the center's process id, its handler window, "0" for the temporary copies.
  const std::string args = "args " + std::to_string(::GetCurrentProcessId()) + " " +
                           std::to_string(reinterpret_cast<uintptr_t>(handler.hwnd())) + " 0";
  EXPECT_NE(HostLog().find(args), std::string::npos) << HostLog();
  EXPECT_TRUE(FBoxes.empty());
  TUniqueHandle host(::OpenProcess(SYNCHRONIZE, FALSE, library.GetHostProcessId()));
  library.Unload();
  ASSERT_TRUE(host);
  EXPECT_EQ(::WaitForSingleObject(host.get(), 10000), WAIT_OBJECT_0) << "the shut-down event ends the host";
  EXPECT_FALSE(library.HoldsTempCopy(0));
}

// A host started ahead of the load waits until the load lets it proceed; the load takes it when
// it was made for the same library, ends it and starts another when not, and an unload ends one
// that was never let go.
TEST_F(HostStart, APreparedHostProceedsOnlyWithTheLoadThatTakesIt) {
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "ok");
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  struct Case {
    const char* Name;
    int LoadFrom;  // -1: no load, 0: the temporary copy (as prepared), 1: the program folder
    size_t Hosts, Proceeded;
  };
  for (const Case& c : {Case{"taken by the load of the same library", 0, 1, 1},
                        Case{"made for the other library: ended, and another started", 1, 2, 1},
                        Case{"never let go: ended by the unload", -1, 1, 0}}) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(FLog.File("host.log"));
    THookLibrary library(Settings(30000));
    auto handler = MakeHandler(library);
    library.PrepareHost(false, handler.hwnd());
    ASSERT_TRUE(zqtest::PumpUntil([&] { return HostLog().find("pid ") != std::string::npos; })) << HostLog();
    const DWORD pid = static_cast<DWORD>(std::stoul(HostLog().substr(HostLog().find("pid ") + 4)));
    TUniqueHandle prepared(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    ASSERT_TRUE(prepared);
    if (c.LoadFrom >= 0) {
      bool needRestart = false;
      ASSERT_TRUE(library.Load(c.LoadFrom == 1, needRestart, handler.hwnd()));
      EXPECT_NE(library.GetHostThreadId(), 0u);
    }
    const std::string log = HostLog();
    library.Unload();
    EXPECT_EQ(count(log, "args "), c.Hosts) << log;
    EXPECT_EQ(count(log, "proceed "), c.Proceeded) << log;
    if (c.LoadFrom == 1) {
      EXPECT_NE(log.rfind(" 1\n"), std::string::npos) << log;
    }
    if (c.LoadFrom != 0) {
      EXPECT_EQ(::WaitForSingleObject(prepared.get(), 0), WAIT_OBJECT_0) << "the prepared host was ended";
    }
  }
}

TEST_F(HostStart, AHostThatNeedsARestartWarnsAndTheCenterDoesNotStart) {
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "relogin");
  THookLibrary library(Settings(1500));
  auto handler = MakeHandler(library);
  bool needRestart = false;
  EXPECT_FALSE(library.Load(true, needRestart, handler.hwnd()));
  EXPECT_TRUE(needRestart);
  ASSERT_EQ(FBoxes.size(), 1u);
  EXPECT_NE(FBoxes[0].find("Runtime library version mismatch."), std::string::npos) << FBoxes[0];
  EXPECT_NE(HostLog().find(" 1\n"), std::string::npos) << "program folder: flag 1; " << HostLog();
}

// A copy of the library from another folder that a process of the session has loaded refuses the
// start: the box and one log line name that process and the path.
TEST_F(HostStart, AForeignCopyLoadedElsewhereIsNamedInTheBoxAndTheLog) {
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "ok");
  const std::string oldConfig = GetProcessConfigFolder();
  SetProcessConfigFolder(FLog.Path().string() + "\\");
  TempFolder other("zq_foreign_");
  const std::string theirs = other.File(kFakeLibrary);
  ASSERT_TRUE(::CopyFileA((zqtest::ThisProgramFolder() + kFakeLibrary).c_str(), theirs.c_str(), FALSE));
  const std::string eventName = "Local\\ZqForeignCopyLoaded" + std::to_string(::GetCurrentProcessId());
  TUniqueHandle loaded(::CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
  zqtest::ChildProcess child("LoadLibraryAndWait", {theirs, eventName});
  ASSERT_TRUE(zqtest::PumpUntil([&] { return ::WaitForSingleObject(loaded.get(), 0) == WAIT_OBJECT_0; }));

  THookLibrary library(Settings(1500));
  auto handler = MakeHandler(library);
  bool needRestart = false;
  EXPECT_FALSE(library.Load(true, needRestart, handler.hwnd()));
  EXPECT_TRUE(needRestart);
  EXPECT_FALSE(library.GetModule()) << "nothing loaded";
  ASSERT_EQ(FBoxes.size(), 1u);
  EXPECT_NE(FBoxes[0].find("Runtime library version mismatch."), std::string::npos) << FBoxes[0];
  EXPECT_NE(AsciiUpperCase(FBoxes[0]).find(AsciiUpperCase(theirs)), std::string::npos) << FBoxes[0];
  EXPECT_NE(FBoxes[0].find("(process " + std::to_string(child.pid()) + ")"), std::string::npos) << FBoxes[0];
  const std::string log = FLog.Read("CenterEvents.log");
  const size_t line = log.find(";ControlCenter;TCCApp;ForeignLibrary;");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_EQ(log.find(";ForeignLibrary;", log.find(";ForeignLibrary;", line) + 1), std::string::npos)
      << "one line: " << log;
  EXPECT_NE(log.find("(process " + std::to_string(child.pid()) + ")", line), std::string::npos) << log;
  child.Terminate();
  SetProcessConfigFolder(oldConfig);
}

TEST_F(HostStart, ASilentHostDoesNotStopTheStart) {
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "silent");
  THookLibrary library(Settings(1000));
  auto handler = MakeHandler(library);
  bool needRestart = false;
  EXPECT_TRUE(library.Load(true, needRestart, handler.hwnd()));
  EXPECT_FALSE(needRestart);
  EXPECT_EQ(library.GetHostThreadId(), 0u);
  EXPECT_TRUE(FBoxes.empty());
}

// The center's start: the load returns with the host started, and the host's report is awaited
// later, once; the programs are woken after it. A refusal that came meanwhile still stops the
// start; a report that came meanwhile (the host's thread sent while the center was busy) is taken
// when the center waits.
TEST_F(HostStart, ADeferredReportIsAwaitedLaterAndARefusalStillStopsTheStart) {
  struct Case {
    const char* mode;
    bool starts;
  } cases[] = {{"ok", true}, {"relogin", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    FBoxes.clear();
    for (int i = 0; i < 3; ++i) ::ResetEvent(GetHostEvent(i));
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", c.mode);
    THookLibrary::TSettings settings = Settings(30000);
    settings.DeferHostReport = true;
    THookLibrary library(settings);
    auto handler = MakeHandler(library);
    bool needRestart = false;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(library.Load(true, needRestart, handler.hwnd())) << "the load does not wait for the host";
    EXPECT_FALSE(needRestart);
    EXPECT_TRUE(FBoxes.empty());
    // The center's own work meanwhile: the host has long answered when it is done.
    TUniqueHandle host(::OpenProcess(SYNCHRONIZE, FALSE, library.GetHostProcessId()));
    ASSERT_TRUE(host);
    if (!c.starts) {
      ASSERT_EQ(::WaitForSingleObject(host.get(), 10000), WAIT_OBJECT_0);
    }
    const int wakeUpsBeforeTheReport = FWakeUps;
    EXPECT_EQ(library.AwaitHostReport(needRestart, handler.hwnd()), c.starts);
    // Idle programs load the 64-bit library only when woken after the host's hooks are set.
    EXPECT_EQ(FWakeUps > wakeUpsBeforeTheReport, c.starts) << "the programs are woken once the host reported";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "a report ended the wait";
    EXPECT_EQ(needRestart, !c.starts);
    EXPECT_EQ(FBoxes.size(), c.starts ? 0u : 1u);
    if (c.starts) {
      EXPECT_NE(library.GetHostThreadId(), 0u) << "the thread sent while the center was busy";
    }
    // Awaited once: a second call has nothing to wait for.
    bool again = false;
    EXPECT_TRUE(library.AwaitHostReport(again, handler.hwnd()));
    EXPECT_FALSE(again);
    library.Unload();
    if (c.starts) {
      EXPECT_EQ(::WaitForSingleObject(host.get(), 10000), WAIT_OBJECT_0);
    }
  }
}

// The host starts before the center's own library loads. When that load fails, the host started
// for it is stopped before the load returns, whether it reports meanwhile or hangs (then it is
// ended): the retry from the program folder resets the events, and a host left running would keep
// the retry's host out.
TEST_F(HostStart, AFailedOwnLoadLeavesNoHostAndTheRetryStartsAFreshOne) {
  struct Case {
    const char* mode;
    DWORD waitMs;
    bool endsByItself;
  } cases[] = {{"ok", 30000, true}, {"stuck", 1500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    FBoxes.clear();
    ::DeleteFileA(FLog.File("host.log").c_str());
    for (int i = 0; i < 3; ++i) ::ResetEvent(GetHostEvent(i));
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", c.mode);
    // The copy in the temporary folder fails to install its hooks; the program folder's does not.
    ::SetEnvironmentVariableA("ZQ_FAKE_HOOK_FAILS_IN", FLog.Path().string().c_str());
    SetCenterMessageBox([this](const std::string& text, const std::string&, unsigned) {
      FBoxes.push_back(text);
      ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "ok");  // the retry's host reports
      return IDYES;
    });
    THookLibrary::TSettings settings = Settings(c.waitMs);
    settings.InstallOwnHooks = true;
    THookLibrary library(settings);
    auto handler = MakeHandler(library);
    bool fromProgramFolder = false;
    const bool loaded = library.Init(fromProgramFolder, handler.hwnd());
    ::SetEnvironmentVariableA("ZQ_FAKE_HOOK_FAILS_IN", nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(fromProgramFolder);
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_NE(FBoxes[0].find("failed to execute its runtime libraries"), std::string::npos) << FBoxes[0];
    EXPECT_EQ(library.GetLoadedPath(), zqtest::ThisProgramFolder() + kFakeLibrary);

    // Two hosts, the first with the temporary copies ("0"), the second with the program folder's.
    const std::string log = HostLog();
    std::vector<DWORD> pids;
    for (size_t at = log.find("pid "); at != std::string::npos; at = log.find("pid ", at + 4))
      pids.push_back(static_cast<DWORD>(std::strtoul(log.c_str() + at + 4, nullptr, 10)));
    ASSERT_EQ(pids.size(), 2u) << log;
    const size_t secondArgs = log.find("args ", log.find("args ") + 5);
    ASSERT_NE(secondArgs, std::string::npos) << log;
    EXPECT_NE(log.substr(0, secondArgs).find(" 0\n"), std::string::npos) << log;
    EXPECT_NE(log.substr(secondArgs).find(" 1\n"), std::string::npos) << log;
    // The first was gone before the second started: it ended on the shut-down event (its "end"
    // stands before the second's arguments) or was ended.
    TUniqueHandle first(::OpenProcess(SYNCHRONIZE, FALSE, pids[0]));
    EXPECT_TRUE(!first || ::WaitForSingleObject(first.get(), 0) == WAIT_OBJECT_0) << "no host is left running";
    EXPECT_EQ(log.substr(0, secondArgs).find("end") != std::string::npos, c.endsByItself) << log;
    // The retry's host is the one taken, and its report came through the fresh events.
    EXPECT_EQ(library.GetHostProcessId(), pids[1]);
    EXPECT_NE(library.GetHostThreadId(), 0u);

    TUniqueHandle second(::OpenProcess(SYNCHRONIZE, FALSE, pids[1]));
    library.Unload();
    ASSERT_TRUE(second);
    EXPECT_EQ(::WaitForSingleObject(second.get(), 10000), WAIT_OBJECT_0);
  }
}

TEST_F(HostStart, OnlyTheStartedHostMayNameTheMouseHookThread) {
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "silent");
  THookLibrary library(Settings(200));
  auto handler = MakeHandler(library);
  bool needRestart = false;
  ASSERT_TRUE(library.Load(true, needRestart, handler.hwnd()));
  // A thread of another process (this one) claiming to be the host is not taken.
  EXPECT_FALSE(library.AcceptHostThread(::GetCurrentThreadId()));
  DWORD_PTR result = 0;
  ::SendMessageTimeoutA(handler.hwnd(), RegisterSharedMessages().ServiceMessage, kServiceHostStarted,
                        ::GetCurrentThreadId(), SMTO_NORMAL, 1000, &result);
  EXPECT_EQ(library.GetHostThreadId(), 0u);
}

}  // namespace
