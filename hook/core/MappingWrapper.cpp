#include "hook/core/MappingWrapper.h"

#include <vector>

#include "support/AnsiCodePage.h"
#include "support/RuleImageLayout.h"
#include "support/ServiceMappingLayout.h"

namespace hook {

namespace {

namespace sm = servicemapping;

std::vector<BYTE> TokenInfo(TOKEN_INFORMATION_CLASS kind) {
  std::vector<BYTE> data;
  TUniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return data;
  DWORD size = 0;
  ::GetTokenInformation(token.get(), kind, nullptr, 0, &size);
  if (size == 0) return data;
  data.resize(size);
  if (!::GetTokenInformation(token.get(), kind, data.data(), size, &size)) data.clear();
  return data;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(buffer);
  return ::CreateWellKnownSid(type, nullptr, buffer, &size) && ::EqualSid(sid, buffer);
}

}  // namespace

std::wstring ServiceMappingName() {
  return AnsiToWide(sm::kServiceMappingName);
}

std::wstring RuleImageMappingName(uint32_t id, uint64_t key) {
  return AnsiToWide(sm::ParamStringsMappingName(id, key));
}

bool IsOwnedByTrustedAccount(HANDLE object) {
  // The plain kernel call: the mapping is opened while the library starts, under the loader lock,
  // where the richer security functions load further libraries.
  DWORD size = 0;
  ::GetKernelObjectSecurity(object, OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<BYTE> descriptor(size);
  if (!::GetKernelObjectSecurity(object, OWNER_SECURITY_INFORMATION, descriptor.data(), size, &size)) return false;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted)) return false;
  bool trusted = false;
  if (owner && ::IsValidSid(owner)) {
    const std::vector<BYTE> user = TokenInfo(TokenUser);
    const std::vector<BYTE> defaultOwner = TokenInfo(TokenOwner);
    trusted = (!user.empty() && ::EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
              (!defaultOwner.empty() && ::EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(defaultOwner.data())->Owner)) ||
              IsWellKnown(owner, WinBuiltinAdministratorsSid) || IsWellKnown(owner, WinLocalSystemSid);
  }
  return trusted;
}

TMappingWrapper::TMappingWrapper(const std::wstring& name, size_t size) {
  if (Open(name)) MapView(size);
}

TMappingWrapper::TMappingWrapper(uint32_t id, uint64_t key) {
  if (!Open(RuleImageMappingName(id, key)) || !MapView(ruleimage::kMappingPrefixSize)) return;
  const int32_t size = ruleimage::ReadInt32(FView.get());
  FView.reset();
  FViewSize = 0;
  // A size that does not even hold its own prefix names no image; one larger than the section
  // makes the view fail below.
  if (size <= ruleimage::kMappingPrefixSize) return;
  if (!MapView(static_cast<size_t>(size))) return;
  FId = id;
  FIndex = TRuleImageIndex(GetImage());
}

bool TMappingWrapper::Open(const std::wstring& name) {
  FMapping.reset(::OpenFileMappingW(FILE_MAP_READ | READ_CONTROL, FALSE, name.c_str()));
  if (!FMapping) return false;
  // Someone else's object under the center's name is not read at all.
  if (!IsOwnedByTrustedAccount(FMapping.get())) {
    FMapping.reset();
    return false;
  }
  return true;
}

bool TMappingWrapper::MapView(size_t size) {
  FView.reset(::MapViewOfFile(FMapping.get(), FILE_MAP_READ, 0, 0, size));
  FViewSize = FView ? size : 0;
  return static_cast<bool>(FView);
}

const void* TMappingWrapper::GetPointer() const {
  if (!FView) return nullptr;
  return static_cast<const uint8_t*>(FView.get()) + (FId != 0 ? ruleimage::kMappingPrefixSize : 0);
}

TRuleImage TMappingWrapper::GetImage() const {
  if (!Valid() || FId == 0) return {};
  return TRuleImage::FromMapping(FView.get(), FViewSize);
}

TServiceMappingData ReadServiceMappingData(const void* view, size_t size) {
  TServiceMappingData data;
  if (!view || size < sm::kServiceMappingSize) return data;
  const auto* bytes = static_cast<const uint8_t*>(view);
  for (size_t i = 0; i < sm::kProgramFolderChars; ++i) {
    const auto* at = bytes + sm::kProgramFolderOffset + 2 * i;
    const wchar_t c = static_cast<wchar_t>(at[0] | at[1] << 8);
    if (c == 0) break;
    data.ProgramFolder.push_back(c);
  }
  data.EventLogEnabled = ruleimage::ReadInt32(bytes + sm::kEventLogOffset) != 0;
  data.CenterDpi = ruleimage::ReadInt32(bytes + sm::kDpiOffset);
  data.Generation = static_cast<uint32_t>(ruleimage::ReadInt32(bytes + sm::kGenerationOffset));
  data.ImageKey = sm::ReadImageKey(bytes);
  data.ServerWindow = static_cast<uint32_t>(ruleimage::ReadInt32(bytes + sm::kServerWindowOffset));
  data.HandlerWindow = static_cast<uint32_t>(ruleimage::ReadInt32(bytes + sm::kHandlerWindowOffset));
  data.CenterProcessId = static_cast<uint32_t>(ruleimage::ReadInt32(bytes + sm::kCenterProcessIdOffset));
  return data;
}

bool IsPlainAbsoluteFolder(const std::wstring& folder) {
  if (folder.size() < 3 || folder.size() >= MAX_PATH) return false;
  const wchar_t drive = folder[0];
  if (!((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z'))) return false;
  if (folder[1] != L':' || folder[2] != L'\\') return false;
  size_t partStart = 3;
  for (size_t i = 3; i <= folder.size(); ++i) {
    const wchar_t c = i < folder.size() ? folder[i] : L'\\';
    if (c < 32 || c == L':' || c == L'/' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' ||
        c == L'|')
      return false;
    if (c != L'\\') continue;
    const std::wstring part = folder.substr(partStart, i - partStart);
    // Empty parts (a doubled "\\") and parts of dots only are refused; the closing "\" ends the last part.
    if (part.empty() ? i != folder.size() : part.find_first_not_of(L'.') == std::wstring::npos) return false;
    partStart = i + 1;
  }
  return true;
}

bool IsLocalDriveFolder(const std::wstring& folder) {
  if (folder.size() < 3) return false;
  const std::wstring root = folder.substr(0, 3);
  switch (::GetDriveTypeW(root.c_str())) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK:
      return true;
    default:
      return false;
  }
}

}  // namespace hook
