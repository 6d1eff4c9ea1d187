// The version probe against the running system under Wine: the test prefix reports Windows 10;
// a copy of this program that Wine's per-program setting makes report Windows 7 probes it again.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "support/RegistryRoutines.h"
#include "support/Version.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

ZQ_TEST_CHILD(report_version) {
  std::string name, version;
  GetOSNames(name, version);
  std::ofstream out(args.at(0), std::ios::binary);
  out << name << "\n"
      << version << "\n"
      << GetOSMajorVersion() << "." << GetOSMinorVersion() << "\n"
      << GetOSVersionFlags().IsWin7 << GetOSVersionFlags().AtLeast8 << "\n";
  // What the system itself says the product type is, for the expected text.
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
  out << static_cast<int>(info.wProductType) << "\n";
  return out ? 0 : 1;
}

TEST(VersionProbe, PrefixReportsWindows10) {
  EXPECT_EQ(GetOSMajorVersion(), 10u);
  EXPECT_EQ(GetOSMinorVersion(), 0u);
  EXPECT_GE(GetOSBuildNumber(), 10240u);
  const auto& flags = GetOSVersionFlags();
  EXPECT_TRUE(flags.Known && flags.AtLeast10 && flags.AtLeast8 && flags.IsWin10);
  EXPECT_FALSE(flags.IsWin11 || flags.IsWin7);
  EXPECT_TRUE(IsWindowsVersionAtLeast(6, 2));
  EXPECT_TRUE(IsWindowsVersionAtLeast(10, 0));
  EXPECT_FALSE(IsWindowsVersionAtLeast(10, 1));
  EXPECT_TRUE(IsWindowsVersionAtMost(10, 0));
  EXPECT_FALSE(IsWindowsVersionAtMost(6, 3));
  EXPECT_TRUE(IsWindowsVersionExactly(10, 0));

  std::string name, version;
  GetOSNames(name, version);
  EXPECT_EQ(name, "Microsoft Windows 10 (x64)");
  const std::string prefix = "10.0." + std::to_string(GetOSBuildNumber() & 0xFFFF);
  EXPECT_EQ(version.rfind(prefix, 0), 0u) << version;
  EXPECT_NE(version.find(", station (x64)"), std::string::npos) << version;
  std::cout << "[ version text ] " << name << " / " << version << std::endl;
}

TEST(VersionProbe, HelperMadeToReportWindows7) {
  // The copy goes to the temporary folder: the build's program folder is checked meanwhile by
  // other tests and must hold only what the build made.
  const zqtest::TempFolder folder("zq_probe_");
  const std::string helper = folder.File("ZqVersionWin7Probe.exe");
  ASSERT_TRUE(::CopyFileA(ThisProgramPath().c_str(), helper.c_str(), FALSE));
  const std::string appKey = "Software\\Wine\\AppDefaults\\ZqVersionWin7Probe.exe";
  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, appKey, "Version", "win7"));

  const std::string out = folder.File("ZqVersionWin7Probe.txt");
  ChildProcess probe("report_version", {out}, helper);
  ASSERT_EQ(::WaitForSingleObject(probe.process(), 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  ::GetExitCodeProcess(probe.process(), &code);
  EXPECT_EQ(code, 0u);

  const std::string report = ReadWholeFile(out);
  std::cout << "[ version text ] " << report;
  // Known difference: Wine 8's Windows 7 setting reports product type 3 (a server) where a
  // Windows 7 workstation reports 1, so the kind in the text follows what the system reports.
  const bool server = report.size() >= 2 && report[report.size() - 2] != '1';
  EXPECT_EQ(report, std::string("Microsoft Windows 7 (x64)\n6.1.7601 Service Pack 1, ") +
                        (server ? "server" : "station") + " (x64)\n6.1\n10\n" + (server ? "3" : "1") + "\n");
  RegistryDeleteValue(HKEY_CURRENT_USER, appKey, "Version");
}

}  // namespace
