#include "hook/core/CenterEndpoint.h"

#include "hook/core/MappingWrapper.h"
#include "support/ServiceMappingLayout.h"

namespace hook {

namespace {

// Asked from hook paths (a finished client's restart check): the mapping is opened at most this
// often.
constexpr ULONGLONG kRereadMs = 250;

SRWLOCK gLock = SRWLOCK_INIT;
TServiceMappingData gRead;
ULONGLONG gReadTick = 0;
bool gHaveRead = false;

TServiceMappingData ReadMapping() {
  const ULONGLONG now = ::GetTickCount64();
  ::AcquireSRWLockShared(&gLock);
  const bool fresh = gHaveRead && now - gReadTick < kRereadMs;
  const TServiceMappingData cached = gRead;
  ::ReleaseSRWLockShared(&gLock);
  if (fresh) return cached;
  TServiceMappingData data;
  {
    const TMappingWrapper mapping(ServiceMappingName(), servicemapping::kServiceMappingSize);
    if (mapping.Valid()) data = ReadServiceMappingData(mapping.GetView(), mapping.GetViewSize());
  }
  ::AcquireSRWLockExclusive(&gLock);
  gRead = data;
  gReadTick = now;
  gHaveRead = true;
  ::ReleaseSRWLockExclusive(&gLock);
  return data;
}

}  // namespace

HWND WindowOfProcess(uint32_t window, DWORD processId) {
  if (window == 0 || processId == 0) return nullptr;
  const auto handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
  DWORD owner = 0;
  if (!::IsWindow(handle) || !::GetWindowThreadProcessId(handle, &owner) || owner != processId) return nullptr;
  return handle;
}

TCenterEndpoint CenterEndpoint() {
  const TServiceMappingData data = ReadMapping();
  TCenterEndpoint endpoint;
  endpoint.Server = WindowOfProcess(data.ServerWindow, data.CenterProcessId);
  endpoint.Handler = WindowOfProcess(data.HandlerWindow, data.CenterProcessId);
  if (endpoint.Server || endpoint.Handler) endpoint.ProcessId = data.CenterProcessId;
  return endpoint;
}

void ForgetCenterEndpoint() {
  ::AcquireSRWLockExclusive(&gLock);
  gHaveRead = false;
  ::ReleaseSRWLockExclusive(&gLock);
}

bool IsCenterProcessWindow(HWND window) {
  DWORD owner = 0;
  if (!window || !::GetWindowThreadProcessId(window, &owner)) return false;
  const DWORD center = CenterEndpoint().ProcessId;
  return center != 0 && owner == center;
}

}  // namespace hook
