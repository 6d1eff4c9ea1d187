// The version probe against the running system under Wine: the test prefix reports Windows 10;
// a copy of this program that Wine's per-program setting makes report Windows 7 probes it again.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/RegistryRoutines.h"
#include "support/Handles.h"
#include "support/ProcAddress.h"
#include "support/Version.h"
#include "support/VersionResource.h"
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

// The version resource read from a loaded module's own bytes says what the system's version
// library says of the module's file.
TEST(VersionProbe, ModuleResourceReadsAsTheVersionLibraryReadsTheFile) {
  TUniqueModule versionDll(::LoadLibraryA("version.dll"));
  ASSERT_TRUE(versionDll);
  using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  const auto getSize = GetProcAddressAs<SizeFn>(versionDll.get(), "GetFileVersionInfoSizeW");
  const auto getInfo = GetProcAddressAs<InfoFn>(versionDll.get(), "GetFileVersionInfoW");
  const auto query = GetProcAddressAs<QueryFn>(versionDll.get(), "VerQueryValueW");
  ASSERT_TRUE(getSize && getInfo && query);
  for (const wchar_t* name : {L"kernel32.dll", L"user32.dll"}) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    const HMODULE module = ::GetModuleHandleW(name);
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(module && ::GetModuleFileNameW(module, path, MAX_PATH));
    DWORD handle = 0;
    std::vector<char> file(getSize(path, &handle));
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(getInfo(path, 0, static_cast<DWORD>(file.size()), file.data()));
    VS_FIXEDFILEINFO* expected = nullptr;
    UINT length = 0;
    ASSERT_TRUE(query(file.data(), L"\\", reinterpret_cast<void**>(&expected), &length) && expected);

    const HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    ASSERT_TRUE(info);
    const void* block = ::LockResource(::LoadResource(module, info));
    const size_t size = ::SizeofResource(module, info);
    TFixedVersion fixed;
    ASSERT_TRUE(ReadFixedVersion(block, size, fixed));
    EXPECT_EQ(fixed.ProductMS, expected->dwProductVersionMS);
    EXPECT_EQ(fixed.ProductLS, expected->dwProductVersionLS);
    EXPECT_EQ(fixed.FileMS, expected->dwFileVersionMS);

    WORD* translation = nullptr;
    ASSERT_TRUE(query(file.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
                translation && length >= 4);
    wchar_t sub[64];
    swprintf(sub, 64, L"\\StringFileInfo\\%04X%04X\\FileDescription", translation[0], translation[1]);
    wchar_t* text = nullptr;
    ASSERT_TRUE(query(file.data(), sub, reinterpret_cast<void**>(&text), &length) && text);
    const std::u16string read = ReadVersionString(block, size, u"FileDescription");
    EXPECT_EQ(std::wstring(read.begin(), read.end()), std::wstring(text));
    EXPECT_FALSE(read.empty());
  }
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
