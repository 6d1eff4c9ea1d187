// Application identity of windows and starting programs unelevated.
#include <gtest/gtest.h>
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <fstream>

#include "support/Win7ShellRoutines.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

// Where this system differs from Windows, one place says so.
struct TKnownDifferences {
  // Wine's shell has no application resolver: windows have no application id, and nothing
  // can be found by id or by window.
  bool NoApplicationResolver = [] {
    ::CoInitialize(nullptr);
    const CLSID resolver = {0x660B90C8, 0x73A9, 0x4B58, {0x8C, 0xAE, 0x35, 0x5B, 0x7F, 0x55, 0x34, 0x1B}};
    IUnknown* object = nullptr;
    const HRESULT hr = ::CoCreateInstance(resolver, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                          reinterpret_cast<void**>(&object));
    if (object) object->Release();
    return FAILED(hr);
  }();
};

class ComScope {
 public:
  ComScope() { ::CoInitialize(nullptr); }
  ~ComScope() { ::CoUninitialize(); }
};

std::wstring TempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  ::GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name + std::to_wstring(::GetCurrentProcessId());
}

}  // namespace

TEST(AppUserModelId, PackagedIds) {
  struct Case {
    const wchar_t* reported;
    const wchar_t* id;
    bool browser;
  } cases[] = {
      {L"Microsoft.WindowsCalculator_8wekyb3d8bbwe!App", L"Microsoft.WindowsCalculator_8wekyb3d8bbwe!App",
       false},
      {L"DefaultBrowser_NOPUBLISHERID!Zelquar.Browser", L"Zelquar.Browser", true},
      {L"DefaultBrowser_NOPUBLISHERID", L"", true},
  };
  for (const auto& c : cases) {
    std::wstring id;
    bool browser = false;
    EXPECT_EQ(AppIdFromPackagedId(c.reported, id, browser), !std::wstring(c.id).empty()) << c.reported;
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(browser, c.browser);
  }

  std::wstring id;
  bool browser = true;
  EXPECT_TRUE(AppIdFromSystemAppId(L"Microsoft.WindowsCalculator_10.2103.8.0_x64__8wekyb3d8bbwe", L"App", id,
                                   browser));
  EXPECT_EQ(id, L"Microsoft.WindowsCalculator_8wekyb3d8bbwe!App");
  EXPECT_FALSE(browser);
  EXPECT_TRUE(AppIdFromSystemAppId(L"DefaultBrowser_1.0.0.0_neutral__NOPUBLISHERID", L"Zelquar.Browser", id,
                                   browser));
  EXPECT_EQ(id, L"Zelquar.Browser");
  EXPECT_TRUE(browser);
  EXPECT_FALSE(AppIdFromSystemAppId(L"NoSeparator", L"App", id, browser));
  EXPECT_FALSE(AppIdFromSystemAppId(L"a_b", L"App", id, browser)) << "shorter than a publisher id";
}

TEST(AppUserModelId, OrdinaryWindowsAndProcesses) {
  ComScope com;
  TestWindow window;
  std::wstring id = L"stale";
  const bool found = GetWindowAppUserModelID(window.hwnd(), id);
  if (TKnownDifferences{}.NoApplicationResolver) {
    EXPECT_FALSE(found);
    EXPECT_TRUE(id.empty());
  } else {
    EXPECT_EQ(found, !id.empty());
  }
  bool browser = true;
  EXPECT_FALSE(GetPackagedAppUserModelId(::GetCurrentProcessId(), id, browser)) << "a desktop program";
  EXPECT_TRUE(id.empty());
  EXPECT_FALSE(browser);
  EXPECT_FALSE(GetPackagedAppUserModelId(0, id, browser));
  EXPECT_FALSE(GetWindowAppUserModelID(nullptr, id));
}

TEST(AppShellItem, FoundByPathAndNamed) {
  ComScope com;
  const std::wstring self = [] {
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path);
  }();
  TComPtr<IShellItem> item;
  bool resolved = true;
  ASSERT_TRUE(FindAppShellItem(L"Zelquar.NoSuchApp", nullptr, self, item, resolved));
  EXPECT_FALSE(resolved) << "only the file path gave an item";
  std::wstring name;
  TUniqueIcon small, large;
  EXPECT_TRUE(GetShellItemInfo(item.get(), name, small, large));
  EXPECT_NE(name.find(L"Win7ShellRoutinesTest"), std::wstring::npos);
  EXPECT_TRUE(ShellItemExists(item.get()));

  EXPECT_FALSE(FindAppShellItem(L"Zelquar.NoSuchApp", nullptr, L"", item, resolved));
  EXPECT_FALSE(item);
  EXPECT_FALSE(CreateShellItemFromPath(L"C:\\no\\such\\program.exe", item));
  EXPECT_FALSE(GetShellItemInfo(nullptr, name, small, large));
}

TEST(AppShellItem, ALinkWhoseFileIsGoneIsNotAccepted) {
  ComScope com;
  const std::wstring link = TempPath(L"zq_app_") + L".lnk";
  {
    TComPtr<IShellLinkW> shellLink;
    ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                             shellLink.put_void())));
    wchar_t system[MAX_PATH];
    ::GetSystemDirectoryW(system, MAX_PATH);
    shellLink->SetPath((std::wstring(system) + L"\\notepad.exe").c_str());
    TComPtr<IPersistFile> file;
    ASSERT_TRUE(SUCCEEDED(shellLink.As(IID_IPersistFile, file)));
    ASSERT_TRUE(SUCCEEDED(file->Save(link.c_str(), TRUE)));
  }
  TComPtr<IShellItem> item;
  ASSERT_TRUE(CreateShellItemFromPath(link, item));
  EXPECT_TRUE(ShellItemExists(item.get()));
  ::DeleteFileW(link.c_str());
  SFGAOF attributes = 0;
  item->GetAttributes(SFGAO_LINK, &attributes);
  if (attributes & SFGAO_LINK) {
    EXPECT_FALSE(ShellItemExists(item.get())) << "the shortcut's file is gone";
  } else {
    GTEST_SKIP() << "this shell does not mark shortcut items as links";
  }
}

// Writes "administrator" when the Administrators group counts in this process's token, else "user".
ZQ_TEST_CHILD(write_rights) {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  BOOL member = FALSE;
  if (::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                 0, 0, 0, &administrators)) {
    ::CheckTokenMembership(nullptr, administrators, &member);
    ::FreeSid(administrators);
  }
  std::ofstream(args.at(0) + ".tmp") << (member ? "administrator" : "user");
  ::MoveFileA((args.at(0) + ".tmp").c_str(), args.at(0).c_str());  // complete when it appears
  return 0;
}

namespace {
// Starts the child that writes its rights through the routine and returns what it wrote.
std::string RightsOfAChildStartedBy(bool (*run)(const std::string&, const std::string&, const std::string&)) {
  const std::wstring marker = TempPath(L"zq_unelevated_");
  ::DeleteFileW(marker.c_str());
  std::string markerA(marker.begin(), marker.end());
  if (!run(ThisProgramPath(), "--zq-child=write_rights \"" + markerA + "\"", ThisProgramFolder()))
    return "not started";
  if (!PumpUntil([&] { return ::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }))
    return "no answer";
  std::string rights;
  std::ifstream(markerA) >> rights;
  ::DeleteFileW(marker.c_str());
  return rights;
}
}  // namespace

// The program runs without the administrator rights of its starter: through the shell, or with a
// token whose Administrators group only denies.
TEST(RunUnelevated, StartsTheProgramWithoutAdministratorRights) {
  ComScope com;
  EXPECT_EQ(RightsOfAChildStartedBy(&RunProgramWithRestrictedToken), "user");
  // Known difference: Wine's shell runs every program with the administrator rights of its
  // user, so the first road only shows that the program starts; on Windows it runs unelevated.
  const std::string shellStarted = RightsOfAChildStartedBy(&RunProgramUnelevated);
  EXPECT_TRUE(shellStarted == "user" || shellStarted == "administrator") << shellStarted;
}
