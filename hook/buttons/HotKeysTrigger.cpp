#include "hook/buttons/HotKeysTrigger.h"

#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "objectmodel/uSenderCheck.h"
#include "support/KeyboardRoutines.h"
#include "support/SharedIdentifiers.h"
#include "support/Variants.h"

namespace hook {

namespace {

constexpr UINT kConfirmTimeoutMs = 1000;
constexpr int kMostCandidates = 8;

// Whether the window belongs to a program of the center's folder (the one its service mapping
// names, or this library's own when it runs from there).
bool IsCenterProgramWindow(HWND window) {
  if (IsOwnProgramWindow(window)) return true;
  const std::wstring folder = CenterProgramFolder();
  DWORD processId = 0;
  return !folder.empty() && ::GetWindowThreadProcessId(window, &processId) &&
         IsPathInFolder(GetProcessImagePath(processId), folder);
}

// Whether the center posted the window this hot key's atom: every window of the center's classes
// that belongs to one of our programs is asked (a stranger's window of the class is skipped; it
// would otherwise answer yes, or hide the center from the search).
bool CenterConfirmsHotKey(HWND wnd, ATOM atom) {
  const auto window = static_cast<LPARAM>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(wnd)));
  for (const char* className : kCenterHandlerWindowClasses) {
    HWND center = nullptr;
    for (int i = 0; i < kMostCandidates && (center = ::FindWindowExA(nullptr, center, className, nullptr)); ++i) {
      if (!IsCenterProgramWindow(center)) continue;
      DWORD_PTR answer = 0;
      if (::SendMessageTimeoutW(center, RegisterSharedMessages().ServiceMessage, svcConfirmHotKey, window,
                                SMTO_ABORTIFHUNG, kConfirmTimeoutMs, &answer) &&
          answer == atom)
        return true;
    }
  }
  return false;
}

}  // namespace

std::string HotKeyAtomName(uint32_t keyInfo) {
  return std::string("VTHotkey_") + kProductGuid + HotKeyToText(keyInfo);
}

void THotKeysAgent::SetParam(const std::string& key, const Variant& value) {
  if (key == "hotkey")
    // Not kept among the free parameters: the action reads the key from its operations.
    FHotKeyInfo = TextToHotKey(value.AsString());
  else
    TAgent::SetParam(key, value);
}

void THotKeysAgent::Bind() {
  TAgent::Bind();
  if (GetParamValue("Custom", Variant("0")).AsString() != "0") return;
  const auto action = FindAction();
  if (!action) return;
  const auto self = SelfRef<IEAAgent>(static_cast<IEAAgent*>(this));
  switch (GetActionKind()) {
    case TActionKind::ak_NextOperation: {
      TOperations& operations = action->GetOperations();
      for (int i = 0; i < operations.GetCount(); ++i) operations.GetItems(i)->SetHotKeyInfo(FHotKeyInfo);
      break;
    }
    case TActionKind::ak_ConcreteOperation:
      if (const auto operation = action->GetOperations().GetItems(GetOperationName()))
        operation->SetHotKeyInfo(FHotKeyInfo);
      break;
    case TActionKind::ak_ShowUI: {
      const int32_t context = GetParamValue("context", Variant(0)).ToIntegerDef(0);
      const TUIContext uiContext = context == 1 ? TUIContext::ucHotkey : TUIContext::ucCaptionButton;
      // Without a menu for the key the agent holds no atom and never runs.
      if (!action->HasExtendedUI(uiContext, self)) FHotKeyInfo = 0;
      break;
    }
  }
}

void THotKeysAgent::AttachWindow() {
  if ((FHotKeyInfo & 0xFFFF) == 0) return;
  const std::string name = HotKeyAtomName(FHotKeyInfo);
  const std::wstring wide(name.begin(), name.end());  // the name is plain ASCII
  FAtom = ::GlobalAddAtomW(wide.c_str());
  if (FAtom != 0) TAgent::AttachWindow();
}

void THotKeysAgent::DetachWindow() {
  if (FAtom != 0) ::GlobalDeleteAtom(FAtom);
  FAtom = 0;
  TAgent::DetachWindow();
}

void THotKeysTrigger::Initialize() {
  TTrigger::Initialize();
  FAgentClassName = "HOTKEYSAGENT";
}

bool THotKeysTrigger::IsProperWindow(HWND wnd) { return TTrigger::IsProperWindow(wnd) && GetAgents().GetCount() > 0; }

bool THotKeysTrigger::BeforeMessage(TMessage& message) {
  if (message.Msg != RegisterSharedMessages().ServiceMessage || message.WParam != svcHotKey) return false;
  FCurrentAtom = static_cast<ATOM>(static_cast<uintptr_t>(message.LParam) & 0xFFFF);
  if (FCurrentAtom == 0) return true;
  // Windows does not separate two programs of one user at one integrity level: any of them can
  // post this with an atom found by its name. The goal is not a wall; it is that nothing another
  // program posts or sends runs an action. So an atom that no agent here holds runs nothing, and
  // one that is held runs only when the press is proven: the library's own raw-input road left a
  // note (OwnServiceCodes.h), or the center, which took the press from the system, confirms that
  // it posted this window this atom (once per post).
  bool held = false;
  TAgents& agents = GetAgents();
  for (int i = 0; i < agents.GetCount() && !held; ++i)
    if (const auto hotKeys = std::dynamic_pointer_cast<IHotKeysAgent>(agents.GetItems(i)))
      held = hotKeys->GetAtom() == FCurrentAtom;
  if (!held) return true;
  const auto handler = GetWindowHandler();
  const HWND wnd = handler ? handler->GetWnd() : nullptr;
  if (wnd && (TakeOwnServiceCode(wnd, svcHotKey, message.LParam) || CenterConfirmsHotKey(wnd, FCurrentAtom)))
    ExecuteActions();
  return true;
}

void THotKeysTrigger::ResetLagIntervals() {
  TTrigger::ResetLagIntervals();
  TAgents& agents = GetAgents();
  for (int i = 0; i < agents.GetCount(); ++i) {
    const auto agent = agents.GetItems(i);
    if (const auto hotKeys = std::dynamic_pointer_cast<IHotKeysAgent>(agent))
      if (hotKeys->GetAtom() != FCurrentAtom) agent->SetCurrentLagInterval(-1);
  }
}

void RegisterHotKeysTriggerClasses() {
  if (!FindItemClass("HOTKEYSAGENT")) RegisterItemClass<THotKeysAgent>("HOTKEYSAGENT");
  if (!FindItemClass("HOTKEYSTRIGGER")) RegisterItemClass<THotKeysTrigger>("HOTKEYSTRIGGER");
}

}  // namespace hook
