#include "support/SharedIdentifiers.h"

#include <string>

#include "support/ProcAddress.h"
#include "support/Version.h"

namespace {

const std::string kGuid = kProductGuid;

UINT RegisterMessage(const std::string& name, UINT fallback) {
  const UINT value = ::RegisterWindowMessageA(name.c_str());
  return value ? value : fallback;
}

uint32_t AddGlobalAtomByName(const std::string& name) {
  return ::GlobalAddAtomA(name.c_str());
}

// Deletes, at process end (or when the hook library leaves a process), the atoms whose
// properties never outlive this process's windows; the block-visibility, move-with-mouse,
// geometry-state and pinned-to-desktop properties stay on windows, so their atoms stay too.
struct TAtomHolder {
  TSharedAtoms Atoms{};
  ~TAtomHolder() {
    for (const uint32_t atom : {Atoms.DispatcherMark, Atoms.RuleCRC, Atoms.RuleCRCValid, Atoms.InactivateScroll,
                                Atoms.DragToScrollDisabled, Atoms.InactiveScrollSpeed, Atoms.Noninvasive})
      if (atom) ::GlobalDeleteAtom(static_cast<ATOM>(atom));
  }
};

UINT ClassId(const char* className) {
  return ::RegisterClipboardFormatA(className);
}

}  // namespace

const TSharedMessages& RegisterSharedMessages() {
  static const TSharedMessages messages{
      RegisterMessage("TrayIcon_" + kGuid, 0),
      RegisterMessage("ServiceMessage_" + kGuid, 32891),
      RegisterMessage("WinEventMessage_" + kGuid, 32892),
      RegisterMessage("DelayedCBCommand" + kGuid, 0),
      RegisterMessage("TaskbarCreated", 0),
      RegisterMessage("Handshake" + kGuid, 0),
      RegisterMessage("VelmoraTools_ConsolePatch_Message", 0),
  };
  return messages;
}

const TSharedAtoms& AddSharedAtoms() {
  static const TAtomHolder holder = [] {
    TAtomHolder h;
    h.Atoms.DispatcherMark = AddGlobalAtomByName("{703D709D-6421-49D3-8A80-81D9A05E9284}");
    h.Atoms.RuleCRC = AddGlobalAtomByName(kGuid + "_RuleCRC");
    h.Atoms.RuleCRCValid = AddGlobalAtomByName(kGuid + "_RuleCRCValid");
    h.Atoms.BlockVisibilityState = AddGlobalAtomByName(kGuid + "_BlockVisibilityState");
    h.Atoms.MoveToMonitorWithMouse = AddGlobalAtomByName(kGuid + "_MoveToMonitorWithMouse");
    h.Atoms.GeometryState = AddGlobalAtomByName("{23CF20B2-F478-4FD7-B92F-C155067CD9C5}");
    h.Atoms.InactivateScroll = AddGlobalAtomByName("{D22F3A01-1BAD-4941-B8AB-2B88A824A84A}");
    h.Atoms.DragToScrollDisabled = AddGlobalAtomByName("{DC10751C-3F8C-4EB9-8E5B-9A05A3CC51D1}");
    h.Atoms.InactiveScrollSpeed = AddGlobalAtomByName("{EC41540F-6409-4F80-BA88-658187C730E4}");
    h.Atoms.Noninvasive = AddGlobalAtomByName(kGuid + "_Noninvasive");
    h.Atoms.PinnedToDesktop = AddGlobalAtomByName("{F5C8B9D3-736F-4773-890A-789C4FB52FD0}");
    h.Atoms.MessengerProcessId = AddGlobalAtomByName("{DC1B9555-736A-4514-A849-680B9B945802}");
    h.Atoms.HookObjectInstance = AddGlobalAtomByName("{23E1822B-751F-41CA-88D9-20EDD79FE878}");
    h.Atoms.Rehooked = AddGlobalAtomByName("Rehooked_" + kGuid);
    if (!GetOSVersionFlags().AtLeast7)
      h.Atoms.ConsolePatchObserver = ::GlobalAddAtomW(L"VelmoraTools_ConsolePatch_Observer");
    return h;
  }();
  return holder.Atoms;
}

const TClassNameIds& RegisterClassNameIds() {
  static const TClassNameIds ids{
      ClassId("TApplication"),
      ClassId("obj_App"),
      ClassId("VelmoraTools_CB_FloatingWindow"),
      ClassId("VelmoraTools_CB_ToggleWindow"),
      ClassId("Windows.UI.Core.CoreWindow"),
      ClassId("ApplicationFrameWindow"),
      ClassId("Modern_Sticky_Top_Window"),
      ClassId("VT_MetroFrameWindow"),
      ClassId("Message"),
      ClassId("CabinetWClass"),
      ClassId("ExploreWClass"),
      ClassId("TPUtilWindow-QRV-ACAF45DF-C00A-4DBC-99EA-0E7D92B9DBEC"),
      ClassId("TPUtilWindowW-QRV-ACAF45DF-C00A-4DBC-99EA-0E7D92B9DBEC"),
      ClassId("CompatWindowDesktopReplacement"),
      ClassId("zql_MessengerClientWindow"),
      ClassId("zql_ConfigBuilder_MessengerClientWindow"),
      ClassId("VelmoraTools_Taskbar"),
      ClassId("VelmoraTools_SecondaryTaskbar"),
      ClassId("VelmoraTools_FolderContainer"),
      ClassId("VelmoraTools_NevascoContainerWindow"),
      ClassId("VelmoraTools_VirtualDesktopTaskbar"),
      ClassId("VelmoraTools_MultiMonitorTaskbar"),
  };
  return ids;
}

void InitSharedIdentifiers() {
  RegisterSharedMessages();
  AddSharedAtoms();
  RegisterClassNameIds();
}

long GetProcessSessionId(DWORD processId) {
  using ProcessIdToSessionIdFn = BOOL(WINAPI*)(DWORD, DWORD*);
  static const auto query =
      GetProcAddressAs<ProcessIdToSessionIdFn>(::GetModuleHandleA("kernel32.dll"), "ProcessIdToSessionId");
  DWORD session = 0;
  if (!query || !query(processId, &session)) return -1;
  return static_cast<long>(session);
}

long GetCurrentSessionId() {
  return GetProcessSessionId(::GetCurrentProcessId());
}
