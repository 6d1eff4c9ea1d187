// Security of shared kernel objects and of folders opened to all users. Wine keeps security
// descriptors of kernel objects and files only in part: what it can show is checked here (the
// descriptors as built, their text form, an object created with one, a folder's access list); see
// the marked known differences for the rest.
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "support/Handles.h"
#include "support/SharedSecurity.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

struct TAce {
  BYTE type;
  DWORD mask;
  std::string sid;
};

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return "?";
  std::string s = text;
  ::LocalFree(text);
  return s;
}

std::vector<TAce> Aces(const ACL* acl) {
  std::vector<TAce> out;
  if (!acl) return out;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(const_cast<ACL*>(acl), i, &ace)) break;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    // Allow and mandatory-label entries share this layout.
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    out.push_back({header->AceType, allowed->Mask, SidText(const_cast<DWORD*>(&allowed->SidStart))});
  }
  return out;
}

const ACL* DaclOf(PSECURITY_DESCRIPTOR sd) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  return ::GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted) && present ? acl : nullptr;
}
const ACL* SaclOf(PSECURITY_DESCRIPTOR sd) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  return ::GetSecurityDescriptorSacl(sd, &present, &acl, &defaulted) && present ? acl : nullptr;
}

// What the descriptor gives a trustee, summed over its allow entries.
DWORD Granted(const std::vector<TAce>& aces, const std::string& sid) {
  DWORD mask = 0;
  for (const auto& a : aces)
    if (a.type == ACCESS_ALLOWED_ACE_TYPE && a.sid == sid) mask |= a.mask;
  return mask;
}

bool HasLowLabel(PSECURITY_DESCRIPTOR sd) {
  for (const auto& a : Aces(SaclOf(sd)))
    if (a.type == SYSTEM_MANDATORY_LABEL_ACE_TYPE && a.sid == "S-1-16-4096" &&
        a.mask == SYSTEM_MANDATORY_LABEL_NO_WRITE_UP)
      return true;
  return false;
}

std::string ToSddl(PSECURITY_DESCRIPTOR sd, SECURITY_INFORMATION what) {
  char* text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, what, &text, nullptr))
    return {};
  std::string s = text;
  ::LocalFree(text);
  return s;
}

TEST(SharedSecurity, DescriptorsGrantOnlyTheirAccessAndLabelOnlyWhereNeeded) {
  const auto& d = SharedSecurityDescriptors();
  ASSERT_NE(d.Wait, nullptr);
  ASSERT_NE(d.WaitAndSignal, nullptr);
  ASSERT_NE(d.ReadMapping, nullptr);
  ASSERT_NE(d.ReadOnlyMapping, nullptr);
  ASSERT_NE(d.LowIntegrityLabel, nullptr);
  struct Case {
    TOwnedSecurityDescriptor* sd;
    DWORD mask;
    bool lowLabel;
  };
  for (const Case& c :
       {Case{d.Wait, SYNCHRONIZE, false}, Case{d.WaitAndSignal, SYNCHRONIZE | EVENT_MODIFY_STATE, true},
        Case{d.ReadMapping, FILE_MAP_READ, false}, Case{d.ReadOnlyMapping, FILE_MAP_READ | READ_CONTROL, false}}) {
    SCOPED_TRACE(c.mask);
    ASSERT_TRUE(::IsValidSecurityDescriptor(c.sd->Get()));
    const auto aces = Aces(DaclOf(c.sd->Get()));
    EXPECT_EQ(Granted(aces, "S-1-1-0"), c.mask);     // Everyone: only this access
    EXPECT_EQ(Granted(aces, "S-1-15-2-1"), c.mask);  // ALL APPLICATION PACKAGES (Windows 8 and later)
    EXPECT_EQ(HasLowLabel(c.sd->Get()), c.lowLabel);
    EXPECT_EQ(SaclOf(c.sd->Get()) != nullptr, c.lowLabel);  // no other label is set
    // The text form names the same entries and survives a round trip.
    // The text form names the same entries and survives a round trip. Known difference: Wine
    // leaves the label out of the text form, so the label is checked on the descriptor above.
    const std::string sddl = ToSddl(c.sd->Get(), DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION);
    ASSERT_FALSE(sddl.empty());
    EXPECT_NE(sddl.find(";;;WD)"), std::string::npos) << sddl;
    EXPECT_EQ(sddl.find("FA;;;WD"), std::string::npos) << sddl;
    EXPECT_EQ(sddl.find("GA;;;WD"), std::string::npos) << sddl;
    PSECURITY_DESCRIPTOR back = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &back,
                                                                       nullptr));
    EXPECT_EQ(Granted(Aces(DaclOf(back)), "S-1-1-0"), c.mask);
    EXPECT_EQ(Granted(Aces(DaclOf(back)), "S-1-15-2-1"), c.mask);
    ::LocalFree(back);
  }
  EXPECT_TRUE(HasLowLabel(d.LowIntegrityLabel->Get()));
  EXPECT_EQ(DaclOf(d.LowIntegrityLabel->Get()), nullptr);
}

// Lower-integrity processes reach the signal descriptor: no entry, the user's and the owner's
// included, gives more than waiting and signalling (no WRITE_DAC, no WRITE_OWNER, no DELETE).
// Every entry of the descriptor's list allows the mask and no more, OWNER RIGHTS' included.
void ExpectNobodyGetsMoreThan(TOwnedSecurityDescriptor* descriptor, DWORD mask) {
  const auto aces = Aces(DaclOf(descriptor->Get()));
  ASSERT_FALSE(aces.empty());
  for (const auto& a : aces) {
    EXPECT_EQ(a.type, ACCESS_ALLOWED_ACE_TYPE) << a.sid;
    EXPECT_EQ(a.mask, mask) << a.sid;
  }
  EXPECT_EQ(Granted(aces, "S-1-3-4"), mask);  // OWNER RIGHTS
}

TEST(SharedSecurity, SignalDescriptorGivesNobodyMoreThanWaitAndSignal) {
  ExpectNobodyGetsMoreThan(SharedSecurityDescriptors().WaitAndSignal, SYNCHRONIZE | EVENT_MODIFY_STATE);
}

TEST(SharedSecurity, EventCreatedWithTheSignalDescriptorKeepsItsAccessList) {
  SECURITY_ATTRIBUTES sa = SharedSecurityDescriptors().WaitAndSignal->Attributes();
  const std::string name = "Local\\ZqSharedSecurityTest_" + std::to_string(::GetCurrentProcessId());
  TUniqueHandle event(::CreateEventA(&sa, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(event);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(::GetSecurityInfo(event.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Granted(Aces(dacl), "S-1-1-0"), static_cast<DWORD>(SYNCHRONIZE | EVENT_MODIFY_STATE));
  ::LocalFree(sd);
  // Known difference: Wine does not enforce integrity levels, so whether a Low-integrity process
  // may signal the event (and may not write to objects without the Low label) cannot be tried here.
  TUniqueHandle opened(::OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str()));
  EXPECT_TRUE(opened);
}

// The service mapping's descriptor: every entry, the owner's included, reads and no more; the
// maker writes through the handle it made the mapping with, and nobody (this process included)
// opens it by its name for writing.
TEST(SharedSecurity, AReadOnlyMappingIsWrittenOnlyThroughItsMakersHandle) {
  ExpectNobodyGetsMoreThan(SharedSecurityDescriptors().ReadOnlyMapping, FILE_MAP_READ | READ_CONTROL);

  SECURITY_ATTRIBUTES sa = SharedSecurityDescriptors().ReadOnlyMapping->Attributes();
  const std::string name = "Local\\ZqReadOnlyMappingTest_" + std::to_string(::GetCurrentProcessId());
  TUniqueHandle made(::CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 64, name.c_str()));
  ASSERT_TRUE(made);
  TUniqueView written(::MapViewOfFile(made.get(), FILE_MAP_WRITE, 0, 0, 64));
  ASSERT_TRUE(written) << "the maker's handle writes";
  static_cast<char*>(written.get())[0] = 'Z';

  TUniqueHandle reader(::OpenFileMappingA(FILE_MAP_READ | READ_CONTROL, FALSE, name.c_str()));
  ASSERT_TRUE(reader) << "readers open it, with the access the owner check needs";
  TUniqueView read(::MapViewOfFile(reader.get(), FILE_MAP_READ, 0, 0, 64));
  ASSERT_TRUE(read);
  EXPECT_EQ(static_cast<const char*>(read.get())[0], 'Z');
  // Known difference: Wine leaves the owner its right to rewrite the access list whatever the
  // OWNER RIGHTS entry says (Windows takes it away), so the last case is Windows' alone.
  const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  for (const DWORD access : {DWORD{FILE_MAP_WRITE}, DWORD{FILE_MAP_ALL_ACCESS}, DWORD{FILE_MAP_READ | WRITE_DAC}}) {
    SCOPED_TRACE(access);
    if (wine && (access & WRITE_DAC) && access != FILE_MAP_ALL_ACCESS) continue;
    EXPECT_FALSE(TUniqueHandle(::OpenFileMappingA(access, FALSE, name.c_str())));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  // Asked again under its name, it is not made anew nor given for writing.
  TUniqueHandle again(::CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 64, name.c_str()));
  EXPECT_FALSE(again);
}

TEST(SharedSecurity, FolderSecurityNeverGivesEveryoneFullControl) {
  TFileSystemSecurity security;
  ASSERT_TRUE(security.HasDescriptor());
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(TFileSystemSecurity::kSddl,
                                                                     SDDL_REVISION_1, &sd, nullptr));
  const auto aces = Aces(DaclOf(sd));
  EXPECT_EQ(Granted(aces, "S-1-5-18"), static_cast<DWORD>(FILE_ALL_ACCESS));      // SYSTEM
  EXPECT_EQ(Granted(aces, "S-1-5-32-544"), static_cast<DWORD>(FILE_ALL_ACCESS));  // administrators
  const DWORD modify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
  EXPECT_EQ(Granted(aces, "S-1-5-32-545"), modify);  // users
  EXPECT_EQ(Granted(aces, "S-1-1-0"), 0u);           // nothing for Everyone
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(sd, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  ::LocalFree(sd);
}

TEST(SharedSecurity, FolderIsChangedOncePerProcess) {
  char temp[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, temp);
  const std::string folder =
      std::string(temp) + "ZqSharedSecurity_" + std::to_string(::GetCurrentProcessId());
  ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
  TFileSystemSecurity security;
  EXPECT_TRUE(security.Apply(folder));
  std::string upper = folder;
  for (auto& ch : upper) ch = static_cast<char>(::toupper(static_cast<unsigned char>(ch)));
  EXPECT_FALSE(security.Apply(upper));
  EXPECT_FALSE(security.Apply(folder + "\\missing\\deeper"));  // fails: tried again next time
  EXPECT_FALSE(security.Apply(""));

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  const auto aces = Aces(dacl);
  // Known difference: Wine reports success but keeps no access list for the folder (it reads
  // back its default list), so the list itself is checked only where the system keeps it.
  if (Granted(aces, "S-1-5-32-545") != 0) {
    EXPECT_EQ(Granted(aces, "S-1-1-0"), 0u);
    EXPECT_EQ(Granted(aces, "S-1-5-32-545"),
              static_cast<DWORD>(FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE));
  }
  ::LocalFree(sd);
  GrantEveryoneAccess(folder);  // the process-wide instance; failures are ignored
  ::RemoveDirectoryA(folder.c_str());
}

}  // namespace
