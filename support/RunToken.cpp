#include "support/RunToken.h"

#include <bcrypt.h>

#include <climits>
#include <cstring>

#include "support/ProcAddress.h"
#include "support/WinRoutinesInternal.h"

namespace {

constexpr uint32_t kTokenMagic = 0x4B54515A;  // "ZQTK"

struct TTokenBlock {
  uint32_t Magic;
  uint32_t Token;
};

}  // namespace

bool SystemRandom(void* buffer, size_t size) {
  // Bound on first use, so that only the processes that need random bytes load the library.
  using TGenRandom = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);
  static const TGenRandom genRandom =
      GetProcAddressAs<TGenRandom>(winroutines::LoadSystemLibrary("bcrypt.dll"), "BCryptGenRandom");
  return genRandom && size <= ULONG_MAX &&
         BCRYPT_SUCCESS(genRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

uint32_t NewRunToken() {
  for (int attempt = 0; attempt < 4; ++attempt) {
    uint32_t token = 0;
    if (!SystemRandom(&token, sizeof(token))) return 0;
    if (token != 0) return token;
  }
  return 0;
}

TUniqueHandle CreateInheritedToken(uint32_t token) {
  SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
  TUniqueHandle section(
      ::CreateFileMappingA(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, sizeof(TTokenBlock), nullptr));
  if (!section) return {};
  TUniqueView view(::MapViewOfFile(section.get(), FILE_MAP_WRITE, 0, 0, sizeof(TTokenBlock)));
  if (!view) return {};
  const TTokenBlock block{kTokenMagic, token};
  std::memcpy(view.get(), &block, sizeof(block));
  return section;
}

uint32_t TakeInheritedToken(std::string_view handleArgument) {
  if (handleArgument.empty() || handleArgument.size() > 20) return 0;
  uint64_t value = 0;
  for (char c : handleArgument) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0 || value > UINTPTR_MAX) return 0;
  const auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
  DWORD flags = 0;
  if (!::GetHandleInformation(handle, &flags)) return 0;
  // Any handle of this process could sit under the number: only a section whose view holds the
  // block is taken, and only then is the handle ours to close.
  const void* view = ::MapViewOfFile(handle, FILE_MAP_READ, 0, 0, sizeof(TTokenBlock));
  if (!view) return 0;
  TUniqueView mapped(const_cast<void*>(view));
  TTokenBlock block{};
  std::memcpy(&block, view, sizeof(block));
  if (block.Magic != kTokenMagic || block.Token == 0) return 0;
  mapped.reset();
  ::CloseHandle(handle);
  return block.Token;
}
