// Read-only views of the center's named mappings: the service mapping and the rule image of one
// generation. Both come from another process, so a mapping is taken only when its owner is one
// that no other user can fake, and readers get the view's size with its address.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "hook/core/RuleWindowInfo.h"
#include "support/Handles.h"

namespace hook {

class IMappingWrapper {
 public:
  virtual ~IMappingWrapper() = default;
  // Mapping and view both exist.
  virtual bool Valid() const = 0;
  // The view; for a rule image, past its size prefix.
  virtual const void* GetPointer() const = 0;
};

class TMappingWrapper final : public IMappingWrapper {
 public:
  // A mapping of that name with a view of size bytes.
  TMappingWrapper(const std::wstring& name, size_t size);
  // The rule image of the generation and name key: its first 4 bytes give the size of the view.
  TMappingWrapper(uint32_t id, uint64_t key);

  bool Valid() const override { return static_cast<bool>(FMapping) && static_cast<bool>(FView); }
  const void* GetPointer() const override;
  uint32_t GetId() const { return FId; }
  // The whole view, prefix included.
  const void* GetView() const { return FView.get(); }
  size_t GetViewSize() const { return FViewSize; }
  // The image of a rule-image wrapper (the empty image when not valid).
  TRuleImage GetImage() const;
  // Its index, built when the image of this generation is opened (pure reading of the image, no
  // lock taken: the opening may run under the loader lock).
  const TRuleImageIndex& GetIndex() const { return FIndex; }

 private:
  bool Open(const std::wstring& name);
  bool MapView(size_t size);

  uint32_t FId = 0;
  TUniqueHandle FMapping;
  TUniqueView FView;
  size_t FViewSize = 0;
  TRuleImageIndex FIndex;
};

std::wstring ServiceMappingName();
std::wstring RuleImageMappingName(uint32_t id, uint64_t key);

// Whether the kernel object's owner is the current user or this process's default owner, or the
// administrators group or the system account (owners only privileged code can set). An object
// without owner is refused. The handle needs READ_CONTROL.
bool IsOwnedByTrustedAccount(HANDLE object);

// The service mapping's fields as this library reads them.
struct TServiceMappingData {
  std::wstring ProgramFolder;  // up to the first zero of the 261 characters
  bool EventLogEnabled = false;
  int32_t CenterDpi = 0;
  uint32_t Generation = 0;
  uint64_t ImageKey = 0;  // the name key of the generation's image
  // The center as it wrote itself: its messenger server and handler windows (32-bit values) and
  // its process id.
  uint32_t ServerWindow = 0;
  uint32_t HandlerWindow = 0;
  uint32_t CenterProcessId = 0;
};
// From a view of the given size; a view shorter than the mapping gives the empty record.
TServiceMappingData ReadServiceMappingData(const void* view, size_t size);

// A folder text another process handed us that we may load a library from: absolute, on a drive
// letter, with no UNC or device prefix, no "." or ".." parts, no stream names and no control
// characters. The drive's type is checked separately (IsLocalDriveFolder).
bool IsPlainAbsoluteFolder(const std::wstring& folder);
// The drive of an absolute folder is a local one (not a network drive).
bool IsLocalDriveFolder(const std::wstring& folder);

}  // namespace hook
