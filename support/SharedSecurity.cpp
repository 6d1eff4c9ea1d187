#include "support/SharedSecurity.h"

#include <aclapi.h>
#include <sddl.h>

#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/Routines.h"
#include "support/Version.h"

namespace {

struct TLocalFree {
  void operator()(void* p) const noexcept { ::LocalFree(p); }
};
using TLocalSid = std::unique_ptr<void, TLocalFree>;

TLocalSid SidFromString(const char* text) {
  PSID sid = nullptr;
  if (!::ConvertStringSidToSidA(text, &sid)) return nullptr;
  return TLocalSid(sid);
}

std::vector<BYTE> CopySid(PSID sid) {
  if (!sid || !::IsValidSid(sid)) return {};
  const DWORD length = ::GetLengthSid(sid);
  std::vector<BYTE> copy(length);
  if (!::CopySid(length, copy.data(), sid)) return {};
  return copy;
}

// The Low label: one mandatory-label entry for S-1-16-4096 with the no-write-up policy.
std::vector<BYTE> LowLabelAcl() {
  TLocalSid low = SidFromString("S-1-16-4096");
  if (!low) return {};
  const DWORD size = sizeof(ACL) + sizeof(SYSTEM_MANDATORY_LABEL_ACE) + ::GetLengthSid(low.get());
  std::vector<BYTE> acl(size);
  auto* list = reinterpret_cast<ACL*>(acl.data());
  if (!::InitializeAcl(list, size, ACL_REVISION) ||
      !::AddMandatoryAce(list, ACL_REVISION, 0, SYSTEM_MANDATORY_LABEL_NO_WRITE_UP, low.get()))
    return {};
  return acl;
}

std::vector<BYTE> CopyAcl(const ACL* acl) {
  if (!acl) return {};
  const auto* bytes = reinterpret_cast<const BYTE*>(acl);
  return std::vector<BYTE>(bytes, bytes + acl->AclSize);
}

// The process's list with one allow entry of the mask for each trustee added at its end.
std::vector<BYTE> ExtendedDacl(const ACL* base, DWORD access, const std::vector<PSID>& trustees) {
  ACL_SIZE_INFORMATION info{};
  if (base && !::GetAclInformation(const_cast<ACL*>(base), &info, sizeof(info), AclSizeInformation))
    return {};
  DWORD size = sizeof(ACL) + (base ? info.AclBytesInUse : 0);
  for (PSID sid : trustees) size += sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
  size = (size + 3) & ~DWORD{3};
  std::vector<BYTE> acl(size);
  auto* list = reinterpret_cast<ACL*>(acl.data());
  if (!::InitializeAcl(list, size, ACL_REVISION)) return {};
  for (DWORD i = 0; base && i < info.AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(const_cast<ACL*>(base), i, &ace) ||
        !::AddAce(list, ACL_REVISION, MAXDWORD, ace, reinterpret_cast<ACE_HEADER*>(ace)->AceSize))
      return {};
  }
  for (PSID sid : trustees)
    if (!::AddAccessAllowedAce(list, ACL_REVISION, access, sid)) return {};
  return acl;
}

}  // namespace

TOwnedSecurityDescriptor::TOwnedSecurityDescriptor() {
  ::InitializeSecurityDescriptor(&FDescriptor, SECURITY_DESCRIPTOR_REVISION);
}

SECURITY_ATTRIBUTES TOwnedSecurityDescriptor::Attributes() noexcept {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof(sa);
  sa.lpSecurityDescriptor = &FDescriptor;
  sa.bInheritHandle = FALSE;
  return sa;
}

bool TOwnedSecurityDescriptor::SetOwner(PSID sid) {
  FOwner = CopySid(sid);
  return !FOwner.empty() && ::SetSecurityDescriptorOwner(&FDescriptor, FOwner.data(), FALSE);
}

bool TOwnedSecurityDescriptor::SetGroup(PSID sid) {
  FGroup = CopySid(sid);
  return !FGroup.empty() && ::SetSecurityDescriptorGroup(&FDescriptor, FGroup.data(), FALSE);
}

bool TOwnedSecurityDescriptor::SetDacl(const ACL* acl) {
  FDacl = CopyAcl(acl);
  return !FDacl.empty() &&
         ::SetSecurityDescriptorDacl(&FDescriptor, TRUE, reinterpret_cast<ACL*>(FDacl.data()), FALSE);
}

bool TOwnedSecurityDescriptor::SetSacl(const ACL* acl) {
  FSacl = CopyAcl(acl);
  return !FSacl.empty() &&
         ::SetSecurityDescriptorSacl(&FDescriptor, TRUE, reinterpret_cast<ACL*>(FSacl.data()), FALSE);
}

std::unique_ptr<TOwnedSecurityDescriptor> BuildSharedObjectDescriptor(DWORD access, bool lowIntegrityLabel,
                                                                      bool onlyThisAccess) {
  PSID owner = nullptr, group = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR processSd = nullptr;
  if (::GetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT,
                        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, &group, &dacl, nullptr, &processSd) != ERROR_SUCCESS)
    return nullptr;
  const std::unique_ptr<void, TLocalFree> processSdOwner(processSd);
  if (!processSd || !::IsValidSecurityDescriptor(processSd)) return nullptr;

  TLocalSid everyone = SidFromString("S-1-1-0");
  TLocalSid packages = GetOSVersionFlags().AtLeast8 ? SidFromString("S-1-15-2-1") : nullptr;
  if (!everyone) return nullptr;
  std::vector<PSID> trustees{everyone.get()};
  if (packages) trustees.push_back(packages.get());
  // OWNER RIGHTS takes the place of what the owner may always do (change the access list).
  TLocalSid ownerRights = onlyThisAccess && GetOSVersionFlags().AtLeastVista ? SidFromString("S-1-3-4") : nullptr;
  if (ownerRights) trustees.push_back(ownerRights.get());

  const std::vector<BYTE> newDacl = ExtendedDacl(onlyThisAccess ? nullptr : dacl, access, trustees);
  if (newDacl.empty()) return nullptr;
  auto sd = std::make_unique<TOwnedSecurityDescriptor>();
  if ((owner && !sd->SetOwner(owner)) || (group && !sd->SetGroup(group)) ||
      !sd->SetDacl(reinterpret_cast<const ACL*>(newDacl.data())))
    return nullptr;
  if (lowIntegrityLabel && GetOSVersionFlags().AtLeastVista) {
    const std::vector<BYTE> label = LowLabelAcl();
    if (label.empty() || !sd->SetSacl(reinterpret_cast<const ACL*>(label.data()))) return nullptr;
  }
  return sd;
}

const TSharedSecurityDescriptors& SharedSecurityDescriptors() {
  struct THolder {
    std::unique_ptr<TOwnedSecurityDescriptor> Low, Wait, WaitAndSignal, ReadMapping, ReadOnlyMapping;
    TSharedSecurityDescriptors View{};
  };
  static const THolder holder = [] {
    THolder h;
    if (GetOSVersionFlags().AtLeastVista) {
      const std::vector<BYTE> label = LowLabelAcl();
      auto low = std::make_unique<TOwnedSecurityDescriptor>();
      if (!label.empty() && low->SetSacl(reinterpret_cast<const ACL*>(label.data()))) h.Low = std::move(low);
    }
    h.Wait = BuildSharedObjectDescriptor(SYNCHRONIZE, false);
    // Lower-integrity processes can reach this one: it grants nobody more than its access.
    h.WaitAndSignal = BuildSharedObjectDescriptor(SYNCHRONIZE | EVENT_MODIFY_STATE, true, true);
    h.ReadMapping = BuildSharedObjectDescriptor(FILE_MAP_READ, false);
    // Readers check the owner, hence READ_CONTROL; lower integrity levels read under the default
    // label, which keeps them from writing.
    h.ReadOnlyMapping = BuildSharedObjectDescriptor(FILE_MAP_READ | READ_CONTROL, false, true);
    h.View = {h.Low.get(), h.Wait.get(), h.WaitAndSignal.get(), h.ReadMapping.get(), h.ReadOnlyMapping.get()};
    return h;
  }();
  return holder.View;
}

TFileSystemSecurity::TFileSystemSecurity() {
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(kSddl, SDDL_REVISION_1, &FDescriptor, nullptr))
    FDescriptor = nullptr;
}

TFileSystemSecurity::~TFileSystemSecurity() {
  if (FDescriptor) ::LocalFree(FDescriptor);
}

bool TFileSystemSecurity::Apply(const std::string& path) {
  if (!FDescriptor || path.empty()) return false;
  std::lock_guard guard(FLock);
  for (const auto& done : FPaths)
    if (SameTextAscii(done, path)) return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(FDescriptor, &present, &dacl, &defaulted) || !present) return false;
  std::wstring name = AnsiTextToWide(path);  // the call takes a writable text
  if (::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, dacl, nullptr) != ERROR_SUCCESS)
    return false;
  FPaths.push_back(path);
  return true;
}

void GrantEveryoneAccess(const std::string& path) {
  static TFileSystemSecurity security;
  security.Apply(path);
}

std::unique_ptr<void, TLocalFreeDeleter> BuildUserOnlyDescriptor(const char* labelPolicy) {
  TUniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return nullptr;
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return nullptr;
  std::string buffer(size, '\0');
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return nullptr;
  char* sidText = nullptr;
  if (!::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sidText)) return nullptr;
  const std::unique_ptr<void, TLocalFreeDeleter> sid(sidText);
  const std::string dacl = std::string("D:P(A;;GA;;;") + sidText + ")";
  const std::string labelled = dacl + "S:(ML;;" + labelPolicy + ";;;ME)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorA(labelled.c_str(), SDDL_REVISION_1, &descriptor, nullptr) ||
      ::ConvertStringSecurityDescriptorToSecurityDescriptorA(dacl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return std::unique_ptr<void, TLocalFreeDeleter>(descriptor);
  return nullptr;
}

namespace {

// The token's user and default owner, as copies.
bool ProcessUserAndOwner(std::vector<BYTE>& user, std::vector<BYTE>& owner) {
  TUniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  auto read = [&](TOKEN_INFORMATION_CLASS kind, std::vector<BYTE>& buffer) {
    DWORD size = 0;
    ::GetTokenInformation(token.get(), kind, nullptr, 0, &size);
    if (size == 0) return false;
    buffer.assign(size, 0);
    return ::GetTokenInformation(token.get(), kind, buffer.data(), size, &size) != FALSE;
  };
  std::vector<BYTE> userInfo, ownerInfo;
  if (!read(TokenUser, userInfo)) return false;
  user = CopySid(reinterpret_cast<TOKEN_USER*>(userInfo.data())->User.Sid);
  if (read(TokenOwner, ownerInfo)) owner = CopySid(reinterpret_cast<TOKEN_OWNER*>(ownerInfo.data())->Owner);
  return !user.empty();
}

}  // namespace

bool IsUserOnlyObject(HANDLE object) {
  if (!object) return false;
  std::vector<BYTE> user, defaultOwner;
  if (!ProcessUserAndOwner(user, defaultOwner)) return false;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  const std::unique_ptr<void, TLocalFree> descriptorOwner(descriptor);
  if (!owner || !::IsValidSid(owner)) return false;
  // An elevated process of the user makes its objects owned by the administrators: the list
  // below still has to name our user alone.
  const TLocalSid administrators = SidFromString("S-1-5-32-544");
  const bool ownerIsOurs = ::EqualSid(owner, user.data()) ||
                           (!defaultOwner.empty() && ::EqualSid(owner, defaultOwner.data())) ||
                           (administrators && ::EqualSid(owner, administrators.get()));
  if (!ownerIsOurs) return false;
  // A null list lets everybody in; an empty one nobody, the user included.
  if (!dacl || dacl->AceCount == 0) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if (!::EqualSid(const_cast<DWORD*>(&allowed->SidStart), user.data())) return false;
  }
  // The label, where the system keeps one: a lower-integrity maker could otherwise copy our list.
  PACL sacl = nullptr;
  PSECURITY_DESCRIPTOR labelled = nullptr;
  if (GetOSVersionFlags().AtLeastVista &&
      ::GetSecurityInfo(object, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, &sacl,
                        &labelled) == ERROR_SUCCESS) {
    const std::unique_ptr<void, TLocalFree> labelledOwner(labelled);
    for (DWORD i = 0; sacl && i < sacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!::GetAce(sacl, i, &ace)) return false;
      if (static_cast<const ACE_HEADER*>(ace)->AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE) continue;
      PSID level = &static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace)->SidStart;
      const UCHAR count = *::GetSidSubAuthorityCount(level);
      if (count == 0 || *::GetSidSubAuthority(level, count - 1) < SECURITY_MANDATORY_MEDIUM_RID) return false;
    }
  }
  return true;
}
