#include "center/uRulePublisher.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "support/RuleImageLayout.h"
#include "support/RunToken.h"
#include "support/SharedSecurity.h"
#include "support/WinFuncsPlacement.h"

namespace sm = servicemapping;

namespace {

// How many fresh names a publication tries before it gives up: a name that exists already
// belongs to someone else (or to a reader still holding an old image) and is never written. With
// a random key in every name, a second attempt is already a rarity.
constexpr int kNameAttempts = 16;

// A fresh name key; never 0 (which stands for "none published").
bool NewImageKey(uint64_t& key) {
  for (int attempt = 0; attempt < 4; ++attempt)
    if (SystemRandom(&key, sizeof(key)) && key != 0) return true;
  return false;
}

uint32_t SystemTick() {
  return ::GetTickCount();
}

// Windows does not separate two programs of one user at one integrity level; still, no other
// program may change what every hook library reads here (a generation of 0 takes every new
// window's buttons away, the program folder names where the libraries load a library from). So
// the mappings let everybody, this center included, open them for reading only; the center writes
// through the handles it made them with.
SECURITY_ATTRIBUTES ReadMappingAttributes(bool& have) {
  SECURITY_ATTRIBUTES attributes{};
  auto* descriptor = SharedSecurityDescriptors().ReadOnlyMapping;
  have = descriptor != nullptr;
  if (have) attributes = descriptor->Attributes();
  return attributes;
}

// The folder of the running program with its trailing backslash, as UTF-16; empty when it does not
// fit the field (a cut path would name another folder).
std::wstring ProgramFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  path.resize(slash + 1);
  if (path.size() + 1 > sm::kProgramFolderChars) return {};
  return path;
}

}  // namespace

uint32_t NextRuleGeneration(uint32_t previous, uint32_t (*tickCount)()) {
  uint32_t generation = previous;
  do {
    generation = generation == 0 ? tickCount() : generation + 1;
  } while (generation == 0 || generation == previous);
  return generation;
}

TRulePublisher::TRulePublisher(std::string serviceMappingName, std::string imageMappingPrefix, unsigned freeWaitMs)
    : FImagePrefix(std::move(imageMappingPrefix)), FTickCount(SystemTick) {
  bool haveAttributes = false;
  SECURITY_ATTRIBUTES attributes = ReadMappingAttributes(haveAttributes);
  if (!haveAttributes) {
    FLastError = "the service mapping's access list could not be built: rules are not published";
    return;
  }
  // The hook libraries find the mapping by its name, so the name cannot be made unguessable. One
  // that exists already is never used: its maker may hold a handle that writes to it (and one of
  // ours, from a center that did not end, refuses us write access anyway). A center started again
  // right after one ended meets that one's mapping until every process that had it open has let
  // go, so the name is asked for again for a while before it counts as taken.
  TUniqueHandle mapping;
  DWORD error = 0;
  bool met = false, exists = false;
  const ULONGLONG since = ::GetTickCount64();
  for (;;) {
    mapping.reset(::CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0,
                                       static_cast<DWORD>(sm::kServiceMappingSize), serviceMappingName.c_str()));
    error = ::GetLastError();
    exists = error == ERROR_ALREADY_EXISTS || (!mapping && error == ERROR_ACCESS_DENIED);
    if (!exists) break;
    mapping.reset();
    met = true;
    if (::GetTickCount64() - since >= freeWaitMs) break;
    ::Sleep(100);
  }
  // At least 1 ms once an earlier mapping was met: a wait of any length is said.
  if (met) FWaitedMs = static_cast<unsigned>(std::max<ULONGLONG>(::GetTickCount64() - since, 1));
  if (exists) {
    FServiceMappingTaken = true;
    FLastError = "the service mapping \"" + serviceMappingName +
                 "\" exists already: another program holds its name, rules are not published";
    return;
  }
  if (!mapping) {
    FLastError = "the service mapping could not be created (" + std::to_string(error) + ")";
    return;
  }
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sm::kServiceMappingSize));
  if (!view) {
    FLastError = "the service mapping could not be mapped (" + std::to_string(::GetLastError()) + ")";
    return;
  }
  auto* bytes = static_cast<uint8_t*>(view.get());
  std::memset(bytes, 0, sm::kServiceMappingSize);
  const std::wstring folder = ProgramFolder();
  for (size_t i = 0; i < folder.size(); ++i) {
    bytes[sm::kProgramFolderOffset + 2 * i] = static_cast<uint8_t>(folder[i]);
    bytes[sm::kProgramFolderOffset + 2 * i + 1] = static_cast<uint8_t>(folder[i] >> 8);
  }
  ruleimage::WriteInt32(bytes + sm::kDpiOffset, GetScreenDpi());
  ruleimage::WriteInt32(bytes + sm::kCenterProcessIdOffset, static_cast<int32_t>(::GetCurrentProcessId()));
  FServiceMapping = std::move(mapping);
  FServiceView = std::move(view);
}

TRulePublisher::~TRulePublisher() {
  std::lock_guard lock(FLock);
  CloseImage();
}

std::string TRulePublisher::GetLastError() const {
  return FLastError;
}

void TRulePublisher::WriteServiceInt(size_t offset, int32_t value) {
  if (FServiceView) ruleimage::WriteInt32(static_cast<uint8_t*>(FServiceView.get()) + offset, value);
}

void TRulePublisher::SetCenterWindows(HWND server, HWND handler) {
  std::lock_guard lock(FLock);
  WriteServiceInt(sm::kServerWindowOffset, static_cast<int32_t>(reinterpret_cast<uintptr_t>(server)));
  WriteServiceInt(sm::kHandlerWindowOffset, static_cast<int32_t>(reinterpret_cast<uintptr_t>(handler)));
}

int32_t TRulePublisher::ReadServiceInt(size_t offset) const {
  return FServiceView ? ruleimage::ReadInt32(static_cast<const uint8_t*>(FServiceView.get()) + offset) : 0;
}

void TRulePublisher::CloseImage() {
  FImageView.reset();
  FImageMapping.reset();
  FImageName.clear();
}

int TRulePublisher::Publish(const TRuleImageComposer& composer, bool active, bool eventLog) {
  std::lock_guard lock(FLock);
  if (!FServiceView) return kNoMapping;
  // The published image stays until the service mapping names the next one: its name is never
  // free for another program while readers may still be told it.
  int32_t imageSize = 0;
  try {
    imageSize = composer.GetImageSize();
  } catch (const std::exception& e) {
    FLastError = std::string("the rule image could not be sized: ") + e.what();
    return kNoMapping;
  }
  const uint32_t size = static_cast<uint32_t>(imageSize) + ruleimage::kMappingPrefixSize;
  bool haveAttributes = false;
  SECURITY_ATTRIBUTES attributes = ReadMappingAttributes(haveAttributes);
  TUniqueHandle mapping;
  std::string name;
  uint32_t generation = FGeneration;
  uint64_t key = 0;
  for (int attempt = 0; attempt < kNameAttempts && !mapping; ++attempt) {
    generation = NextRuleGeneration(generation, FTickCount);
    if (!NewImageKey(key)) {
      FLastError = "no random name could be drawn for the rule image";
      return kNoMapping;
    }
    name = FImagePrefix +
           sm::ParamStringsMappingName(generation, key).substr(std::strlen(sm::kParamStringsMappingPrefix));
    mapping.reset(::CreateFileMappingA(INVALID_HANDLE_VALUE, haveAttributes ? &attributes : nullptr, PAGE_READWRITE,
                                       0, size, name.c_str()));
    if (mapping && ::GetLastError() == ERROR_ALREADY_EXISTS) mapping.reset();
  }
  if (!mapping) {
    FLastError = "no new rule-image mapping could be created";
    return kNoMapping;
  }
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, size));
  if (!view) {
    FLastError = "the rule-image mapping could not be mapped (" + std::to_string(::GetLastError()) + ")";
    return kNoMapping;
  }
  auto* bytes = static_cast<uint8_t*>(view.get());
  ruleimage::WriteInt32(bytes, static_cast<int32_t>(size));
  TRuleImageStream stream(bytes + ruleimage::kMappingPrefixSize, static_cast<size_t>(imageSize));
  try {
    composer.WriteImage(stream);
    if (stream.Written() != static_cast<size_t>(imageSize))
      throw ERuleImageOverrun("the writers wrote " + std::to_string(stream.Written()) + " bytes of " +
                              std::to_string(imageSize));
  } catch (const std::exception& e) {
    // Nobody has heard of this generation: the mapping goes, the published one stays as it was.
    FLastError = std::string("the rule image could not be written: ") + e.what();
    return kNoMapping;
  }
  FGeneration = generation;
  FImageKey = key;
  // The key first: a reader that meets the new generation with the old key opens nothing.
  sm::WriteImageKey(static_cast<uint8_t*>(FServiceView.get()), key);
  // The previous image goes only after the service mapping names the new one (end of scope).
  TUniqueHandle previousMapping = std::exchange(FImageMapping, std::move(mapping));
  TUniqueView previousView = std::exchange(FImageView, std::move(view));
  (void)previousMapping;
  (void)previousView;
  FImageName = name;
  FKeptPrevious = std::move(FKeptCurrent);
  FKeptCurrent = stream.TakeKept();
  WriteServiceInt(sm::kEventLogOffset, eventLog ? sm::kEventLogOn : sm::kEventLogOff);
  // Only now, with the whole image written, may a reader find the new generation.
  WriteServiceInt(sm::kGenerationOffset, active ? static_cast<int32_t>(FGeneration) : 0);
  return kDone;
}

int TRulePublisher::Close() {
  std::lock_guard lock(FLock);
  if (!FServiceView) return kNoMapping;
  CloseImage();
  WriteServiceInt(sm::kGenerationOffset, 0);
  return kDone;
}

void TRulePublisher::Suspend() {
  std::lock_guard lock(FLock);
  WriteServiceInt(sm::kGenerationOffset, 0);
}

void TRulePublisher::Resume() {
  std::lock_guard lock(FLock);
  WriteServiceInt(sm::kGenerationOffset, static_cast<int32_t>(FGeneration));
}

bool TRulePublisher::SetEventLogFlag(bool on) {
  std::lock_guard lock(FLock);
  if (!FServiceView || (ReadServiceInt(sm::kEventLogOffset) != 0) == on) return false;
  WriteServiceInt(sm::kEventLogOffset, on ? sm::kEventLogOn : sm::kEventLogOff);
  return true;
}

uint32_t TRulePublisher::GetGeneration() {
  std::lock_guard lock(FLock);
  return FGeneration;
}

std::string TRulePublisher::GetImageMappingName() {
  std::lock_guard lock(FLock);
  return FImageName;
}
