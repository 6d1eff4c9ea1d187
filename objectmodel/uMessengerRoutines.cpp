#include "objectmodel/uMessengerRoutines.h"

#include <cstring>
#include <iterator>
#include <memory>

#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uSenderCheck.h"
#include "support/InitLog.h"
#include "support/Routines.h"
#include "support/RunToken.h"
#include "support/SharedSecurity.h"
#include "support/WinFuncs.h"

namespace {

constexpr uint32_t kSecretMagic = 0x5353515A;  // "ZQSS"

struct TSecretBlock {
  uint32_t Magic;
  uint32_t Size;
  char Secret[kMessengerSecretSize];
};

// Only the process's user, and no process below medium integrity may read or write it.
std::unique_ptr<void, TLocalFreeDeleter> SecretDescriptor() { return BuildUserOnlyDescriptor("NWNR"); }

}  // namespace

void AllowMessageFromAnyIntegrity(HWND window, UINT message) {
  if (WinFuncsBindings().ChangeWindowMessageFilterEx)
    CallChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
  else
    CallChangeWindowMessageFilter(message, MSGFLT_ADD);
}

void TDropLog::Dropped(const std::string& reason, const std::string& detail) {
  constexpr DWORD kIntervalMs = 1000;
  std::lock_guard<std::mutex> guard(FLock);
  ++FUnlogged;
  const DWORD now = ::GetTickCount();
  if (FLastTick != 0 && now - FLastTick < kIntervalMs) return;
  FLastTick = now ? now : 1;
  if (IsEventLoggerEnabled())
    WriteInitLogFields({FComponent, FPart, reason, detail, std::to_string(FUnlogged)});
  FUnlogged = 0;
}

std::string MessengerSecretMappingName(DWORD serverProcessId, const std::string& namePart) {
  return "Local\\zql_MessengerSecret_" + std::to_string(serverProcessId) + "_" + namePart;
}

namespace {

constexpr size_t kNamePartDigits = 16;
constexpr int kNameAttempts = 4;

bool IsNamePart(std::string_view text) {
  if (text.size() != kNamePartDigits) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

TMessengerSecret::TMessengerSecret() {
  if (!SystemRandom(FSecret, sizeof(FSecret))) {
    FError = "no random numbers from the system";
    return;
  }
  const auto descriptor = SecretDescriptor();
  if (!descriptor) {
    FError = "the mapping's access list could not be built";
    return;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
  // Windows does not separate two programs of one user at one integrity level: the secret is no
  // wall against them. What counts is that no name another program can take first leaves the
  // center without it (its own programs' requests would all be refused). A name that exists
  // already was made by somebody else and is not ours to trust: another random name is taken.
  for (int attempt = 0; attempt < kNameAttempts && !FMapping; ++attempt) {
    unsigned char random[kNamePartDigits / 2];
    if (!SystemRandom(random, sizeof(random))) {
      FError = "no random numbers from the system";
      return;
    }
    const std::string part = StrToHex(std::string_view(reinterpret_cast<const char*>(random), sizeof(random)));
    FMapping.reset(::CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, sizeof(TSecretBlock),
                                        MessengerSecretMappingName(::GetCurrentProcessId(), part).c_str()));
    const DWORD error = ::GetLastError();
    if (FMapping && error == ERROR_ALREADY_EXISTS) {
      FMapping.reset();
      FError = "every name tried for the mapping existed already";
    } else if (FMapping) {
      FNamePart = part;
    } else {
      FError = "the mapping could not be created (" + std::to_string(error) + ")";
    }
  }
  if (!FMapping) return;
  TUniqueView view(::MapViewOfFile(FMapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(TSecretBlock)));
  if (!view) {
    FError = "the mapping could not be mapped (" + std::to_string(::GetLastError()) + ")";
    FMapping.reset();
    FNamePart.clear();
    return;
  }
  TSecretBlock block{kSecretMagic, kMessengerSecretSize, {}};
  std::memcpy(block.Secret, FSecret, sizeof(FSecret));
  std::memcpy(view.get(), &block, sizeof(block));
  FError.clear();
  FValid = true;
}

std::string NewClientToken() {
  std::string token(kClientTokenSize, '\0');
  return SystemRandom(token.data(), token.size()) ? token : std::string();
}

uint32_t NewTicketNumber() {
  uint32_t number = 0;
  for (int attempt = 0; attempt < 4 && number == 0; ++attempt)
    if (!SystemRandom(&number, sizeof(number))) return 0;
  return number;
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.empty() || a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

bool TMessengerSecret::Matches(std::string_view proof) const {
  return FValid && SameSecret(proof, std::string_view(FSecret, kMessengerSecretSize));
}

std::string ReadMessengerSecret(HWND serverWindow) {
  DWORD processId = 0;
  if (!serverWindow || !::GetWindowThreadProcessId(serverWindow, &processId) ||
      !IsOwnProgramProcess(processId))
    return {};
  // The title as the window holds it, without a message to its thread.
  wchar_t title[kNamePartDigits + 2] = {};
  const int length = ::InternalGetWindowText(serverWindow, title, static_cast<int>(std::size(title)));
  if (length <= 0 || static_cast<size_t>(length) > kNamePartDigits) return {};
  std::string part;
  for (int i = 0; i < length; ++i) part += title[i] < 128 ? static_cast<char>(title[i]) : '?';
  if (!IsNamePart(part)) return {};
  TUniqueHandle mapping(
      ::OpenFileMappingA(FILE_MAP_READ, FALSE, MessengerSecretMappingName(processId, part).c_str()));
  if (!mapping) return {};
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sizeof(TSecretBlock)));
  if (!view) return {};
  TSecretBlock block;
  std::memcpy(&block, view.get(), sizeof(block));
  if (block.Magic != kSecretMagic || block.Size != kMessengerSecretSize) return {};
  return std::string(block.Secret, kMessengerSecretSize);
}
