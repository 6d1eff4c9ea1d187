// The 64-bit host as a real process: started from a folder of its own with a stand-in library
// (named zqlemb64.dll) that logs each export call and the path it was loaded from, and with the
// temporary folder pointed at a test folder. The test itself plays the center (its process id and
// a window that records code 73) unless a case needs a center that ends.
//
// Known differences: Windows 7 refuses the wake mask with QS_POINTER and QS_TOUCH and Wine does
// not, so the mask decision is checked as a table (HostRulesTest); the manifest's uiAccess is
// ignored by Wine, so the host here runs like any program.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "host64/Center64Main.h"
#include "support/RegistryRoutines.h"
#include "support/RunToken.h"
#include "support/SharedIdentifiers.h"
#include "support/crc_32.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;
namespace fs = std::filesystem;

namespace {

constexpr char kProductKey[] = "SOFTWARE\\Velmora Tools\\Zelquar";

struct TCall {
  std::string Name, Path;
  bool operator==(const TCall&) const = default;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Where another process of the session holds a library named zqlemb64.dll ("process: path"), or
// empty. Under Wine, after any test that ran the real center, the desktop keeps the real library
// for the session's life, and the host rightly refuses the stand-in as a second copy: every case
// here would fail on that alone, with no word of why.
std::string LibraryHeldInSession() {
  const DWORD self = ::GetCurrentProcessId();
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  TUniqueHandle processes(snapshot);
  PROCESSENTRY32 process{};
  process.dwSize = sizeof(process);
  for (BOOL more = ::Process32First(processes.get(), &process); more;
       more = ::Process32Next(processes.get(), &process)) {
    if (process.th32ProcessID == self) continue;
    const HANDLE list = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process.th32ProcessID);
    if (list == INVALID_HANDLE_VALUE) continue;
    TUniqueHandle modules(list);
    MODULEENTRY32 module{};
    module.dwSize = sizeof(module);
    for (BOOL next = ::Module32First(modules.get(), &module); next; next = ::Module32Next(modules.get(), &module))
      if (_stricmp(module.szModule, "zqlemb64.dll") == 0)
        return std::string(process.szExeFile) + ": " + module.szExePath;
  }
  return {};
}

bool Signalled(HANDLE event) {
  return ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// Bytes of the same length... or not: any bytes whose CRC-32 equals target, made by appending four
// bytes to prefix. The CRC is affine in the appended bits, so 32 probes and an elimination do.
std::string ForgeCrc(const std::string& prefix, uint32_t target) {
  auto crcWith = [&](uint32_t tail) {
    std::string bytes = prefix;
    bytes.append(reinterpret_cast<const char*>(&tail), 4);
    return BufCrc32(bytes.data(), bytes.size());
  };
  const uint32_t base = crcWith(0);
  uint32_t columns[32];
  for (int bit = 0; bit < 32; ++bit) columns[bit] = crcWith(1u << bit) ^ base;
  // Solve sum(x_bit * columns[bit]) = target ^ base over GF(2).
  uint32_t rows[32] = {}, rhs = target ^ base, sol = 0;  // rows[r]: bit r of every column
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c)
      if (columns[c] >> r & 1) rows[r] |= 1u << c;
  int pivotRow[32];
  std::fill(std::begin(pivotRow), std::end(pivotRow), -1);
  int row = 0;
  for (int c = 0; c < 32 && row < 32; ++c) {
    int p = row;
    while (p < 32 && !(rows[p] >> c & 1)) ++p;
    if (p == 32) continue;
    std::swap(rows[p], rows[row]);
    const uint32_t bp = rhs >> p & 1, br = rhs >> row & 1;
    rhs = (rhs & ~(1u << p) & ~(1u << row)) | (br << p) | (bp << row);
    for (int r = 0; r < 32; ++r)
      if (r != row && (rows[r] >> c & 1)) {
        rows[r] ^= rows[row];
        rhs ^= (rhs >> row & 1) << r;
      }
    pivotRow[c] = row++;
  }
  for (int c = 0; c < 32; ++c)
    if (pivotRow[c] >= 0 && (rhs >> pivotRow[c] & 1)) sol |= 1u << c;
  std::string forged = prefix;
  forged.append(reinterpret_cast<const char*>(&sol), 4);
  return forged;
}

// A center that ends without telling the host: owns a window, writes its handle to the file
// named by its argument and pumps until it is ended.
ZQ_TEST_CHILD(FakeCenter) {
  TestWindow window(TestWindow::Options{"ZqHostFakeCenterWindow", "fake center", WS_OVERLAPPED, 0,
                                        RECT{0, 0, 50, 50}, nullptr, false});
  WriteWholeFile(args.at(0) + ".tmp", std::to_string(reinterpret_cast<uintptr_t>(window.hwnd())));
  fs::rename(args.at(0) + ".tmp", args.at(0));
  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) ::DispatchMessageA(&message);
  return 0;
}

class HostProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string held = LibraryHeldInSession();
    ASSERT_EQ(held, "") << "an earlier center's library stays loaded in this Wine session; the host refuses the "
                           "stand-in beside it: run these cases in a fresh session (scripts/test starts one)";
    const std::string bin = ThisProgramFolder();
    fs::copy_file(bin + "ZelquarCenter64.exe", FProgram.Path() / "ZelquarCenter64.exe");
    fs::copy_file(bin + "zqhosttestlib.dll", FProgram.Path() / "zqlemb64.dll");
    fs::copy_file(bin + "zqhostfakecenter.exe", FProgram.Path() / "ZelquarCenter.exe");
    FLibraryBytes = FProgram.Read("zqlemb64.dll");

    // The log of the stand-in library, the temporary folder and a log file in the program folder.
    SaveEnvironment("ZQ_HOSTLIB_LOG", FProgram.File("calls.log"));
    SaveEnvironment("ZQ_HOSTLIB_FAIL", "");
    SaveEnvironment("TEMP", FTemp.Path().string());
    SaveEnvironment("TMP", FTemp.Path().string());
    FHadLocation = RegistryReadString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FOldLocation);
    RegistryWriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", "1");

    FEvents = host64::CreateCC64Events();
    ASSERT_TRUE(FEvents.Startup && FEvents.Shutdown && FEvents.NeedRelogin && FEvents.Proceed);
    for (HANDLE event : {FEvents.Startup.get(), FEvents.Shutdown.get(), FEvents.NeedRelogin.get(),
                         FEvents.Proceed.get()})
      ::ResetEvent(event);
    FToken = NewRunToken();
    ASSERT_NE(FToken, 0u);
    FTokenSection = CreateInheritedToken(FToken);
    ASSERT_TRUE(FTokenSection);
    FServiceMessage = RegisterSharedMessages().ServiceMessage;
    FCenterWindow = std::make_unique<TestWindow>(
        TestWindow::Options{"ZqHostTestCenterWindow", "center", WS_OVERLAPPED, 0, RECT{0, 0, 50, 50}, nullptr, false},
        [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
          if (msg != FServiceMessage || wParam != host64::kSvcHostThreadId) return false;
          FHostThread = static_cast<DWORD>(lParam);
          ++FThreadReports;
          result = 0;
          return true;
        });
  }

  void TearDown() override {
    if (FHost) {
      ::SetEvent(FEvents.Shutdown.get());
      ::WaitForSingleObject(FHost.get(), 10000);
      ::TerminateProcess(FHost.get(), 1);
    }
    for (auto it = FSavedEnvironment.rbegin(); it != FSavedEnvironment.rend(); ++it)
      ::SetEnvironmentVariableA(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    if (FHadLocation)
      RegistryWriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FOldLocation);
    else
      RegistryDeleteValue(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation");
  }

  void SaveEnvironment(const std::string& name, const std::string& value) {
    char old[2048];
    const DWORD n = ::GetEnvironmentVariableA(name.c_str(), old, sizeof(old));
    FSavedEnvironment.emplace_back(name, n > 0 && n < sizeof(old) ? std::optional<std::string>(old) : std::nullopt);
    ::SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
  }

  TUniqueHandle StartHost(const std::vector<std::string>& args) {
    std::string command = "\"" + FProgram.File("ZelquarCenter64.exe") + "\"";
    for (const auto& a : args) command += " " + a;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // As the center starts it: inheriting the events.
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, FProgram.Path().string().c_str(),
                          &startup, &info))
      return {};
    ::CloseHandle(info.hThread);
    return TUniqueHandle(info.hProcess);
  }

  // Starts the host for the given center, lets it proceed as the center does, and waits until it
  // reports success or failure.
  void Serve(DWORD centerPid, HWND centerWindow, const std::string& flag) {
    for (HANDLE event : {FEvents.Startup.get(), FEvents.Shutdown.get(), FEvents.NeedRelogin.get(),
                         FEvents.Proceed.get()})
      ::ResetEvent(event);
    FHost = StartHost({std::to_string(centerPid), std::to_string(reinterpret_cast<uintptr_t>(centerWindow)), flag,
                       Events(), Token()});
    ASSERT_TRUE(FHost);
    ::SetEvent(FEvents.Proceed.get());
    FStarted = FShutdownSeen = false;
    ASSERT_TRUE(PumpUntil([&] {
      if (Signalled(FEvents.Startup.get())) FStarted = true;
      if (Signalled(FEvents.Shutdown.get())) FShutdownSeen = true;
      return FStarted || FShutdownSeen || Signalled(FHost.get());
    }));
  }
  void Serve(const std::string& flag) { Serve(::GetCurrentProcessId(), FCenterWindow->hwnd(), flag); }
  std::string Events() const { return host64::CC64EventsArgument(FEvents); }
  std::string Token() const { return std::to_string(reinterpret_cast<uintptr_t>(FTokenSection.get())); }

  // Asks the host to stop (unless it already ended) and waits for its end.
  void Stop() {
    if (!Signalled(FHost.get())) ::SetEvent(FEvents.Shutdown.get());
    ASSERT_TRUE(PumpUntil([&] { return Signalled(FHost.get()); }));
    FHost.reset();
  }

  std::vector<TCall> Calls() const {
    std::vector<TCall> calls;
    for (const auto& line : Lines(FProgram.Read("calls.log"))) {
      const size_t semi = line.find(';');
      calls.push_back({line.substr(0, semi), semi == std::string::npos ? "" : line.substr(semi + 1)});
    }
    return calls;
  }
  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const auto& c : Calls()) names.push_back(c.Name);
    return names;
  }
  bool Called(const std::string& name, size_t times = 1) const {
    const auto names = CallNames();
    return static_cast<size_t>(std::count(names.begin(), names.end(), name)) >= times;
  }
  std::string LogText() const { return FProgram.Read("CenterEvents.log"); }
  std::string ProgramLibrary() const { return FProgram.File("zqlemb64.dll"); }
  // The copies' own folder in the temporary folder, made here when a case puts a copy in first.
  std::string TempCopy() const {
    std::error_code ignored;
    fs::create_directories(FTemp.Path() / "Zelquar", ignored);
    return (FTemp.Path() / "Zelquar" / "zqlemb64.dll").string();
  }

  TempFolder FProgram{"zqhost_prog_"};
  TempFolder FTemp{"zqhost_temp_"};
  std::string FLibraryBytes;
  std::vector<std::pair<std::string, std::optional<std::string>>> FSavedEnvironment;
  bool FHadLocation = false;
  std::string FOldLocation;
  host64::TCC64Events FEvents;
  uint32_t FToken = 0;
  TUniqueHandle FTokenSection;
  UINT FServiceMessage = 0;
  std::unique_ptr<TestWindow> FCenterWindow;
  DWORD FHostThread = 0;
  int FThreadReports = 0;
  TUniqueHandle FHost;
  bool FStarted = false, FShutdownSeen = false;
};

const std::vector<std::string> kLoadAndUnload = {"InstallMainHooks", "UninstallMainHooks", "Freed"};

}  // namespace

TEST_F(HostProcess, ArgumentsOtherThanTheCentersFiveServeNothing) {
  const std::string window = std::to_string(reinterpret_cast<uintptr_t>(FCenterWindow->hwnd()));
  const std::string pid = std::to_string(::GetCurrentProcessId());
  // The events given as numbers that are no handles of the host (it inherits nothing under them).
  const std::string foreign = "4000000,4000004,4000008,4000012";
  // A token that names no section of the host, or a handle that is no token's section.
  const std::string firstEvent = std::to_string(reinterpret_cast<uintptr_t>(FEvents.Startup.get()));
  const std::vector<std::vector<std::string>> cases = {
      {pid, window}, {pid, window, "1"}, {pid, window, "1", Events()}, {pid, window, "1", Events(), Token(), "extra"},
      {pid}, {"0", window, "1", Events(), Token()}, {pid, "0", "1", Events(), Token()},
      {"x", window, "1", Events(), Token()}, {pid, window, "1", foreign, Token()},
      {pid, window, "1", "0,0,0,0", Token()}, {pid, window, "1", Events(), "4000016"},
      {pid, window, "1", Events(), firstEvent}, {pid, window, "1", Events(), "0"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    TUniqueHandle host = StartHost(args);
    ASSERT_TRUE(host);
    ASSERT_TRUE(PumpUntil([&] { return Signalled(host.get()); }));
    EXPECT_TRUE(CallNames().empty());
    EXPECT_FALSE(Signalled(FEvents.Startup.get()));
    EXPECT_FALSE(Signalled(FEvents.Shutdown.get()));
    EXPECT_FALSE(Signalled(FEvents.NeedRelogin.get()));
    EXPECT_EQ(FThreadReports, 0);
  }
  // None of them started the center either.
  EXPECT_EQ(FProgram.Read("calls.log"), "");

  // Without arguments the host starts the center of its own folder, in that folder, and ends.
  TUniqueHandle host = StartHost({});
  ASSERT_TRUE(host);
  ASSERT_TRUE(PumpUntil([&] { return !CallNames().empty(); }));
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Name, "CenterStarted");
  EXPECT_EQ(fs::equivalent(calls[0].Path, FProgram.Path()), true) << calls[0].Path;
  EXPECT_TRUE(PumpUntil([&] { return Signalled(host.get()); }));
}

TEST_F(HostProcess, LibraryFlagDecidesWhichFileIsLoaded) {
  const std::string other = FLibraryBytes + std::string(64, 'x');  // still loads: trailing bytes
  const std::string forged = ForgeCrc(FLibraryBytes + std::string(17, 'y'), BufCrc32(FLibraryBytes.data(), FLibraryBytes.size()));
  ASSERT_EQ(BufCrc32(forged.data(), forged.size()), BufCrc32(FLibraryBytes.data(), FLibraryBytes.size()));
  ASSERT_NE(forged, FLibraryBytes);

  enum class Copy { None, Equal, Differs, DiffersInUse, EqualCrc };
  const struct {
    const char* name;
    const char* flag;
    Copy copy;
    bool loadsCopy;   // else the program folder's file
    bool fellBack;    // a log line says why the copy was not used
  } cases[] = {
      {"flag 1 ignores an equal copy", "1", Copy::Equal, false, false},
      {"flag 0 reuses an equal copy", "0", Copy::Equal, true, false},
      {"flag 0 makes a missing copy", "0", Copy::None, true, false},
      {"flag 0 replaces a differing copy", "0", Copy::Differs, true, false},
      // Another program holds a file of the copy's name: the program folder's file serves.
      {"flag 0 with a differing copy held open", "0", Copy::DiffersInUse, false, true},
      {"flag 0 refuses a copy with equal CRC but other bytes", "0", Copy::EqualCrc, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(TempCopy(), ignored);
    fs::remove(FProgram.File("calls.log"), ignored);
    fs::remove(FProgram.File("CenterEvents.log"), ignored);
    FThreadReports = 0;
    FStarted = FShutdownSeen = false;
    fs::file_time_type oldTime;
    switch (c.copy) {
      case Copy::None: break;
      case Copy::Equal: 
        WriteWholeFile(TempCopy(), FLibraryBytes);
        fs::last_write_time(TempCopy(), fs::file_time_type::clock::now() - std::chrono::hours(48));
        oldTime = fs::last_write_time(TempCopy());
        break;
      case Copy::Differs:
      case Copy::DiffersInUse: WriteWholeFile(TempCopy(), other); break;
      case Copy::EqualCrc: WriteWholeFile(TempCopy(), forged); break;
    }
    TUniqueFile inUse;
    if (c.copy == Copy::DiffersInUse)
      inUse.reset(::CreateFileA(TempCopy().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));

    Serve(c.flag);
    ASSERT_TRUE(FStarted);
    EXPECT_EQ(FThreadReports, 1);
    EXPECT_NE(FHostThread, 0u);
    Stop();
    EXPECT_TRUE(Signalled(FEvents.Shutdown.get())) << "set again by the host on its way out";
    EXPECT_FALSE(Signalled(FEvents.NeedRelogin.get()));
    EXPECT_EQ(CallNames(), kLoadAndUnload);
    const std::string loaded = c.loadsCopy ? TempCopy() : ProgramLibrary();
    for (const auto& call : Calls()) EXPECT_TRUE(fs::equivalent(call.Path, loaded)) << call.Path;
    if (c.loadsCopy) {
      EXPECT_EQ(ReadWholeFile(TempCopy()), FLibraryBytes);
    }
    if (c.copy == Copy::Equal) {
      EXPECT_EQ(fs::last_write_time(TempCopy()), oldTime) << "an equal copy is not copied again";
    }

    const std::string log = LogText();
    EXPECT_NE(log.find("ControlCenter64;TCCApp;Succeeded;OpenProcess;" + std::to_string(::GetCurrentProcessId())),
              std::string::npos) << log;
    EXPECT_NE(log.find("ControlCenter64;TCCApp;Succeeded;LoadLibrary;\""), std::string::npos) << log;
    EXPECT_NE(log.find("ControlCenter64;TCCApp;Succeeded;CallEAProc;InstallMainHooks"), std::string::npos) << log;
    EXPECT_EQ(log.find("ControlCenter64;TCCApp;TempCopy;\"" + TempCopy() + "\";another file of that name is held open;"
                       "using \"" + ProgramLibrary() + "\"") != std::string::npos,
              c.fellBack)
        << log;
  }
}

TEST_F(HostProcess, ALibraryOfTheSameNameFromAnotherPathNeedsReloginAndIsNamed) {
  // This process loads a library named zqlemb64.dll from another folder.
  TempFolder elsewhere("zqhost_else_");
  fs::copy_file(ThisProgramFolder() + "zqhosttestlib.dll", elsewhere.Path() / "zqlemb64.dll");
  HMODULE foreign = ::LoadLibraryA(elsewhere.File("zqlemb64.dll").c_str());
  ASSERT_NE(foreign, nullptr);
  Serve("1");
  ASSERT_TRUE(PumpUntil([&] { return Signalled(FHost.get()); }));
  FHost.reset();
  EXPECT_TRUE(CallNames().empty()) << "nothing loaded";
  ::FreeLibrary(foreign);
  EXPECT_FALSE(FStarted);
  EXPECT_TRUE(Signalled(FEvents.NeedRelogin.get()));
  EXPECT_TRUE(FShutdownSeen || Signalled(FEvents.Shutdown.get()));
  const std::string log = LogText();
  EXPECT_NE(log.find(";ForeignLibrary;\"" + elsewhere.File("zqlemb64.dll") + "\";loaded by \""), std::string::npos)
      << log;
  EXPECT_NE(log.find("(process " + std::to_string(::GetCurrentProcessId()) + ")"), std::string::npos) << log;
}

// A program that makes our mark's name first, naming another path, is no copy of our library:
// no process has it loaded, so the host runs and the log says the mark was passed over.
TEST_F(HostProcess, AModuleMarkTakenByAnotherProgramIsPassedOver) {
  const std::string name = std::string("Local\\") + kProductGuid + "_ModuleMark_ZQLEMB64.DLL_0";
  TUniqueHandle squatted(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, MAX_PATH + 1,
                                              name.c_str()));
  ASSERT_TRUE(squatted);
  {
    TUniqueView view(::MapViewOfFile(squatted.get(), FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_TRUE(view);
    const char fake[] = "C:\\ELSEWHERE\\ZQLEMB64.DLL";
    std::memcpy(view.get(), fake, sizeof(fake));
  }
  Serve("1");
  ASSERT_TRUE(FStarted);
  Stop();
  EXPECT_FALSE(Signalled(FEvents.NeedRelogin.get()));
  EXPECT_EQ(CallNames(), kLoadAndUnload);
  const std::string log = LogText();
  EXPECT_NE(log.find(";ModuleMark;NotConfirmed;\"C:\\ELSEWHERE\\ZQLEMB64.DLL\""), std::string::npos) << log;
}

TEST_F(HostProcess, MouseHookRequestsAreServedOnceEach) {
  const struct {
    const char* name;
    std::vector<WPARAM> codes;
    const char* waitFor;  // the last call the codes cause
    size_t times;
    std::vector<std::string> calls;
  } cases[] = {
      {"75 alone calls nothing; 74 twice installs once", {75, 74, 74, 75}, "UninstallMouseHook", 1,
       {"InstallMainHooks", "InstallMouseHook", "UninstallMouseHook", "UninstallMainHooks", "Freed"}},
      {"an installed mouse hook is removed on the way out", {74}, "InstallMouseHook", 1,
       {"InstallMainHooks", "InstallMouseHook", "UninstallMouseHook", "UninstallMainHooks", "Freed"}},
      {"install, remove, install again", {74, 75, 74}, "InstallMouseHook", 2,
       {"InstallMainHooks", "InstallMouseHook", "UninstallMouseHook", "InstallMouseHook", "UninstallMouseHook",
        "UninstallMainHooks", "Freed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(FProgram.File("calls.log"), ignored);
    FStarted = false;
    Serve("1");
    ASSERT_TRUE(FStarted);
    for (WPARAM code : c.codes) ASSERT_TRUE(::PostThreadMessageA(FHostThread, FServiceMessage, code, FToken));
    ASSERT_TRUE(PumpUntil([&] { return Called(c.waitFor, c.times); }));
    Stop();
    EXPECT_EQ(CallNames(), c.calls);
  }
}

TEST_F(HostProcess, AFailedInstallUnloadsAndReportsOnlyShutdown) {
  ::SetEnvironmentVariableA("ZQ_HOSTLIB_FAIL", "InstallMainHooks");
  Serve("1");
  EXPECT_FALSE(FStarted);
  ASSERT_TRUE(PumpUntil([&] { return Signalled(FHost.get()); }));
  EXPECT_TRUE(FShutdownSeen || Signalled(FEvents.Shutdown.get()));
  EXPECT_FALSE(Signalled(FEvents.NeedRelogin.get()));
  EXPECT_EQ(FThreadReports, 0);
  EXPECT_EQ(CallNames(), kLoadAndUnload);
  EXPECT_NE(LogText().find("Failed;CallEAProc;InstallMainHooks"), std::string::npos) << LogText();
  FHost.reset();
}

TEST_F(HostProcess, AHostStartedAheadLoadsNothingUntilItMayProceed) {
  // Asked to stop before the center let it proceed: it ends without loading or reporting.
  FHost = StartHost({std::to_string(::GetCurrentProcessId()),
                     std::to_string(reinterpret_cast<uintptr_t>(FCenterWindow->hwnd())), "1", Events(), Token()});
  ASSERT_TRUE(FHost);
  ::SetEvent(FEvents.Shutdown.get());
  ASSERT_TRUE(PumpUntil([&] { return Signalled(FHost.get()); }));
  FHost.reset();
  EXPECT_EQ(CallNames(), std::vector<std::string>{});
  EXPECT_EQ(LogText().find("LoadLibrary"), std::string::npos) << LogText();
  EXPECT_FALSE(Signalled(FEvents.Startup.get()));
  EXPECT_EQ(FThreadReports, 0);

  // Let go, the next one serves as usual.
  Serve("1");
  ASSERT_TRUE(FStarted);
  EXPECT_EQ(FThreadReports, 1);
  Stop();
  EXPECT_EQ(CallNames(), kLoadAndUnload);
}

TEST_F(HostProcess, ASecondHostEndsWithoutTouchingTheEvents) {
  Serve("1");
  ASSERT_TRUE(FStarted);
  TUniqueHandle second = StartHost({std::to_string(::GetCurrentProcessId()),
                                    std::to_string(reinterpret_cast<uintptr_t>(FCenterWindow->hwnd())), "1", Events(),
                                    Token()});
  ASSERT_TRUE(second);
  ASSERT_TRUE(PumpUntil([&] { return Signalled(second.get()); }));
  EXPECT_FALSE(Signalled(FEvents.Startup.get()));
  EXPECT_FALSE(Signalled(FEvents.Shutdown.get()));
  EXPECT_FALSE(Signalled(FHost.get()));
  EXPECT_EQ(FThreadReports, 1);
  Stop();
  EXPECT_EQ(CallNames(), kLoadAndUnload);
}

TEST_F(HostProcess, TheCentersEndUnhooksAndFrees) {
  const std::string windowFile = FProgram.File("center-window.txt");
  ChildProcess center("FakeCenter", {windowFile});
  ASSERT_TRUE(PumpUntil([&] { return !ReadWholeFile(windowFile).empty(); }));
  const HWND centerWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(ReadWholeFile(windowFile))));

  Serve(center.pid(), centerWindow, "1");
  ASSERT_TRUE(FStarted);
  EXPECT_EQ(FThreadReports, 0) << "the thread id goes to the center's window only";
  center.Terminate();
  ASSERT_TRUE(PumpUntil([&] { return Signalled(FHost.get()); }));
  FHost.reset();
  EXPECT_TRUE(Signalled(FEvents.Shutdown.get()));
  EXPECT_EQ(CallNames(), kLoadAndUnload);
}

TEST_F(HostProcess, AWindowOfAnotherProcessGetsNoThreadId) {
  const std::string windowFile = FProgram.File("center-window.txt");
  ChildProcess center("FakeCenter", {windowFile});
  ASSERT_TRUE(PumpUntil([&] { return !ReadWholeFile(windowFile).empty(); }));

  // The child's process id with this process's window: a made-up pairing.
  Serve(center.pid(), FCenterWindow->hwnd(), "1");
  ASSERT_TRUE(FStarted);
  EXPECT_EQ(FThreadReports, 0);
  EXPECT_NE(LogText().find("ControlCenter64;TCCApp;Failed;SendMessage;"), std::string::npos) << LogText();
  Stop();
}

// ---- A foreign program and the host's events

// The names the host's events once had: any program of the user could make them before the
// center, or signal them.
constexpr const char* kOldEventNames[] = {
    "Local\\{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_CC64StartupEvent",
    "Local\\{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_CC64ShutdownEvent",
    "Local\\{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_CC64NeedReloginEvent",
    "Local\\{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_CC64ProceedEvent"};

// Another program of the user: makes (or opens) an event under each old name and sets the ones its
// arguments name ("shutdown", "relogin"), then keeps them until the file named first appears.
ZQ_TEST_CHILD(ForeignEventSetter) {
  std::vector<TUniqueHandle> held;
  for (const char* name : kOldEventNames) held.emplace_back(::CreateEventA(nullptr, TRUE, FALSE, name));
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "shutdown") ::SetEvent(held[1].get());
    if (args[i] == "relogin") ::SetEvent(held[2].get());
  }
  WriteWholeFile(args.at(0) + ".set", "set");
  while (::GetFileAttributesA(args.at(0).c_str()) == INVALID_FILE_ATTRIBUTES) ::Sleep(20);
  return 0;
}

TEST_F(HostProcess, EventsAnotherProgramMakesOrSetsReachNoHost) {
  const std::string done = FProgram.File("foreign-done");
  const auto runForeign = [&](std::vector<std::string> args) {
    args.insert(args.begin(), done);
    auto foreign = std::make_unique<ChildProcess>("ForeignEventSetter", args);
    EXPECT_TRUE(PumpUntil([&] { return !ReadWholeFile(done + ".set").empty(); }));
    return foreign;
  };
  // Made and set before the host starts: a "relogin" does not stop its start.
  auto before = runForeign({"relogin"});
  Serve("1");
  ASSERT_TRUE(FStarted) << "the host started as the center asked";
  EXPECT_FALSE(Signalled(FEvents.NeedRelogin.get()));
  // Set while it serves: a "shutdown" does not end it, nor unload its library.
  auto after = runForeign({"shutdown", "relogin"});
  ::PostThreadMessageA(FHostThread, FServiceMessage, host64::kSvcInstallMouseHook, FToken);
  ASSERT_TRUE(PumpUntil([&] { return Called("InstallMouseHook"); })) << "the host still serves";
  EXPECT_FALSE(Signalled(FHost.get())) << "the host is alive";
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"InstallMainHooks", "InstallMouseHook"}));
  WriteWholeFile(done, "done");
  EXPECT_EQ(before->Wait(), 0u);
  EXPECT_EQ(after->Wait(), 0u);
  // The center's own shut-down ends it.
  Stop();
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"InstallMainHooks", "InstallMouseHook", "UninstallMouseHook",
                                                   "UninstallMainHooks", "Freed"}));
}

// ---- A foreign program and the host's thread

// Another program of the user that found the host's thread (args: the thread id, the run's token
// plus one): posts every service code with made-up proofs and other thread messages.
ZQ_TEST_CHILD(ForeignThreadPoster) {
  const auto thread = static_cast<DWORD>(std::stoul(args.at(0)));
  const auto nearToken = static_cast<LPARAM>(std::stoul(args.at(1)));
  const UINT service = RegisterSharedMessages().ServiceMessage;
  for (WPARAM code = 0; code <= 255; ++code)
    for (LPARAM value : {LPARAM{0}, LPARAM{1}, LPARAM{-1}, nearToken})
      if (!::PostThreadMessageA(thread, service, code, value)) return 1;
  // A timer procedure the host never set, a quit and a message of nobody's.
  ::PostThreadMessageA(thread, WM_TIMER, 1, 0x10001000);
  ::PostThreadMessageA(thread, WM_QUIT, 0, 0);
  ::PostThreadMessageA(thread, WM_USER + 7, 74, 0);
  return 0;
}

TEST_F(HostProcess, ThreadMessagesWithoutTheRunsTokenChangeNothing) {
  Serve("1");
  ASSERT_TRUE(FStarted);
  ASSERT_TRUE(::PostThreadMessageA(FHostThread, FServiceMessage, host64::kSvcInstallMouseHook, FToken));
  ASSERT_TRUE(PumpUntil([&] { return Called("InstallMouseHook"); }));

  ChildProcess foreign("ForeignThreadPoster", {std::to_string(FHostThread), std::to_string(FToken + 1u)});
  ASSERT_EQ(foreign.Wait(), 0u);
  // The center's own request comes after all of them: once it is served, they were handled.
  ASSERT_TRUE(::PostThreadMessageA(FHostThread, FServiceMessage, host64::kSvcUninstallMouseHook, FToken));
  ASSERT_TRUE(PumpUntil([&] { return Called("UninstallMouseHook"); }));
  EXPECT_FALSE(Signalled(FHost.get())) << "the host is alive";
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"InstallMainHooks", "InstallMouseHook", "UninstallMouseHook"}))
      << "the mouse hook stayed as the center set it";

  // About a thousand refusals, told in a line or two; the token itself is in no line.
  const std::string log = LogText();
  size_t refusals = 0;
  for (size_t at = log.find("ThreadMessage;refused;"); at != std::string::npos;
       at = log.find("ThreadMessage;refused;", at + 1))
    ++refusals;
  EXPECT_GE(refusals, 1u) << log;
  EXPECT_LE(refusals, 5u) << log;
  EXPECT_EQ(log.find(std::to_string(FToken)), std::string::npos) << log;
  Stop();
}
