#include "support/MonitorDataMapping.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "support/Handles.h"
#include "support/ProcAddress.h"
#include "support/SharedSecurity.h"

namespace {

// Attempts at replacing a block that another process is reading at that moment.
constexpr int kPublishAttempts = 20;
constexpr DWORD kPublishRetryDelayMs = 5;

// The size the object was created with; 0 when the handle may not ask (a reader of lower
// integrity gets read access only).
uint64_t SectionSize(HANDLE mapping) {
  struct TSectionBasicInformation {
    PVOID BaseAddress;
    ULONG AllocationAttributes;
    LARGE_INTEGER MaximumSize;
  };
  using NtQuerySectionFn = LONG(NTAPI*)(HANDLE, int, PVOID, SIZE_T, PSIZE_T);
  static const auto query =
      GetProcAddressAs<NtQuerySectionFn>(::GetModuleHandleA("ntdll.dll"), "NtQuerySection");
  if (!query) return 0;
  TSectionBasicInformation info{};
  if (query(mapping, 0 /* SectionBasicInformation */, &info, sizeof(info), nullptr) < 0) return 0;
  return info.MaximumSize.QuadPart > 0 ? static_cast<uint64_t>(info.MaximumSize.QuadPart) : 0;
}

class TMappingPublisher;

std::mutex gPublishersLock;
std::vector<TMappingPublisher*> gPublishers;

class TMappingPublisher : public TMonitorDataPublisher {
 public:
  explicit TMappingPublisher(std::string name) : FName(std::move(name)) {
    std::lock_guard lock(gPublishersLock);
    gPublishers.push_back(this);
  }
  ~TMappingPublisher() override {
    std::lock_guard lock(gPublishersLock);
    std::erase(gPublishers, this);
    FMapping.reset();
  }
  TMappingPublisher(const TMappingPublisher&) = delete;
  TMappingPublisher& operator=(const TMappingPublisher&) = delete;

  bool Publish(const std::vector<uint8_t>& block) override {
    if (block.empty()) return false;
    const DWORD size = static_cast<DWORD>(block.size());
    // Readers of any integrity level may read the block; only this process writes it.
    TOwnedSecurityDescriptor* descriptor = SharedSecurityDescriptors().ReadMapping;
    SECURITY_ATTRIBUTES attributes{};
    if (descriptor) attributes = descriptor->Attributes();
    for (int attempt = 0; attempt < kPublishAttempts; ++attempt) {
      TUniqueHandle mapping(::CreateFileMappingA(INVALID_HANDLE_VALUE, descriptor ? &attributes : nullptr,
                                                 PAGE_READWRITE, 0, size, FName.c_str()));
      const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
      if (!mapping) return false;
      // An object from an earlier, smaller publication: on some systems a view may reach past
      // its size up to the page's end, so its size is asked as well.
      const uint64_t objectSize = SectionSize(mapping.get());
      void* view = (objectSize != 0 && objectSize < size)
                       ? nullptr
                       : ::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, size);
      if (view) {
        std::memcpy(view, block.data(), block.size());
        ::UnmapViewOfFile(view);
        std::lock_guard lock(gPublishersLock);
        FMapping = std::move(mapping);
        return true;
      }
      if (!existed) return false;
      // The object was made for a smaller device list and lives on in the handles of earlier
      // publications, this one's included: they give them up so that a fresh object of the new
      // size can be made. A reader in another process holds it only for the moment of its read.
      mapping.reset();
      GiveUpPublications();
      if (attempt > 0) ::Sleep(kPublishRetryDelayMs);
    }
    return false;
  }

 private:
  void GiveUpPublications() {
    std::lock_guard lock(gPublishersLock);
    for (TMappingPublisher* p : gPublishers)
      if (p->FName == FName) p->FMapping.reset();
  }

  std::string FName;
  TUniqueHandle FMapping;
};

}  // namespace

std::unique_ptr<TMonitorDataPublisher> CreateMonitorDataMappingPublisher(const std::string& name) {
  return std::make_unique<TMappingPublisher>(name);
}

bool ReadMonitorDataMapping(TMonitorDataRecords& records, const std::string& name) {
  TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_READ | SECTION_QUERY, FALSE, name.c_str()));
  if (!mapping) mapping.reset(::OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
  if (!mapping) return false;
  int32_t count = 0;
  {
    TUniqueView head(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, kMonitorDataHeaderSize));
    if (!head) return false;
    std::memcpy(&count, head.get(), sizeof(count));
  }
  if (count <= 0 || count > kMaxMonitorDataRecords) return false;
  const size_t size = MonitorDataSize(static_cast<size_t>(count));
  const uint64_t objectSize = SectionSize(mapping.get());
  if (objectSize != 0 && objectSize < size) return false;
  // A view of this size exists only when the object is that large; the view's region is
  // checked as well before anything is read from it.
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, size));
  if (!view) return false;
  MEMORY_BASIC_INFORMATION region{};
  if (::VirtualQuery(view.get(), &region, sizeof(region)) != sizeof(region) || region.RegionSize < size)
    return false;
  std::vector<uint8_t> copy(size);
  std::memcpy(copy.data(), view.get(), size);
  return DecodeMonitorData(copy.data(), copy.size(), records);
}
