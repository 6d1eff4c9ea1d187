#include "center/uMacrosPlugin.h"

#include <vector>

#include "center/uCCApp.h"
#include "center/uMessengerServer.h"
#include "center/uUserInputWatch.h"
#include "model/uModelWinServices.h"
#include "model/uRuleParamStrings.h"
#include "support/GeneralClasses.h"
#include "support/Routines.h"
#include "support/WinFuncs.h"

namespace {

constexpr size_t kMaxPendingMacros = 64;

DWORD WindowProcess(HWND window) {
  DWORD processId = 0;
  if (window) ::GetWindowThreadProcessId(window, &processId);
  return processId;
}

bool ReadRequest(const std::string& data, HWND& window, uint32_t& id) {
  int position = 1;  // the readers count from 1
  int32_t value = 0;
  if (!ReadMessageHandleField(data, position, window)) return false;
  if (!ReadMessageIntegerField(data, position, value)) return false;
  id = static_cast<uint32_t>(value);
  return id != kNoMacroId;
}

}  // namespace

TMacrosPlugin::TMacrosPlugin()
    : FMacros([](char c) { return static_cast<int16_t>(::VkKeyScanA(c)); }) {
  FTypeName = "MacrosPlugin";
}

TMacrosPlugin::~TMacrosPlugin() = default;

void TMacrosPlugin::Init(const IBOMObjectOwnerPtr& owner) {
  TPlugin::Init(owner);
  if (!IsInitialized()) return;
  std::weak_ptr<IBOMObject> weak = Self();
  SetMacroRegistrar([weak](const std::string& text, const TMacroHolder& holder) -> uint32_t {
    auto macros = std::dynamic_pointer_cast<ICCMacros>(weak.lock());
    return macros ? macros->AddMacro(text, holder) : kNoMacroId;
  });
}

// The server exists once the application's own set-up ran, after the plugins' Init.
void TMacrosPlugin::InitContent() {
  TPlugin::InitContent();
  if (!IsInitialized()) return;
  if (auto* server = GetMessengerServer()) {
    server->RegisterReceiver("Macros", ReceiverRef());
    FReceiverRegistered = true;
  }
}

void TMacrosPlugin::DoneContent() {
  if (FReceiverRegistered)
    if (auto* server = GetMessengerServer()) server->UnregisterReceiver(this);
  FReceiverRegistered = false;
  TPlugin::DoneContent();
}

void TMacrosPlugin::Done() {
  SetMacroRegistrar(nullptr);
  WatchInput(false);
  TPlugin::Done();
}

void TMacrosPlugin::UnbindOptions(bool optionsToo) {
  TPlugin::UnbindOptions(optionsToo);
  FMacros.Clear();
  {
    std::lock_guard lock(FHoldersLock);
    FHolders.clear();
  }
  WatchInput(false);
}

uint32_t TMacrosPlugin::AddMacro(const std::string& macroText, const TMacroHolder& holder) {
  const uint32_t id = FMacros.AddMacro(macroText);
  if (id == kNoMacroId) return id;
  WatchInput(true);
  if (holder.Rule && holder.Matches) {
    std::lock_guard lock(FHoldersLock);
    auto& holders = FHolders[id];
    // A rule published again replaces what it said before; rules gone since are let go.
    std::erase_if(holders, [&](const TMacroHolder& h) { return h.Rule == holder.Rule || h.Alive.expired(); });
    holders.push_back(holder);
  }
  return id;
}

bool TMacrosPlugin::HeldByRuleOf(uint32_t id, HWND window) {
  std::vector<TMacroHolder> holders;
  {
    std::lock_guard lock(FHoldersLock);
    if (auto found = FHolders.find(id); found != FHolders.end()) holders = found->second;
  }
  if (holders.empty() || !window) return false;
  const TModelWindowInfo info = ModelWindowInfoOf(window);
  for (const auto& holder : holders)
    if (!holder.Alive.expired() && holder.Matches(info)) return true;
  return false;
}

// The user's clicks and key presses are watched only while there are macros to type.
void TMacrosPlugin::WatchInput(bool on) {
  if (on == FWatchingInput) return;
  FWatchingInput = on;
  auto& watch = TUserInputWatch::Instance();
  if (on) {
    if (!watch.AcquireKeyboard() || !watch.AcquireMouse())
      LogEvent("RunMacro", {"failed", "no keyboard and mouse watch; macros are not typed"});
  } else {
    watch.ReleaseMouse();
    watch.ReleaseKeyboard();
  }
}

int TMacrosPlugin::HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) {
  if (commandCode != kRunMacroCode) {
    TPlugin::HandleMessage(commandCode, commandData, reply);
    return 0;
  }
  // Only a hook library types, and only into its own process's windows.
  const TRequestSender sender = GetCurrentRequestSender();
  if (!sender.RegisteredClient || sender.ProcessId == 0) return 0;
  HWND window = nullptr;
  uint32_t id = 0;
  if (!ReadRequest(commandData, window, id)) return 0;
  if (window && (!::IsWindow(window) || WindowProcess(window) != sender.ProcessId)) {
    LogEvent("RunMacro", {"refused", "window of another process"});
    return 0;
  }
  TMacroSequence known;
  if (!FMacros.GetSequence(id, known) || known.empty()) return 0;
  // Windows does not separate two programs of one user at one integrity level: any program can
  // make a window of the client class, register it and get a token, and our library is loaded
  // into every program with a window, so neither proves that the request is our library's. The
  // goal is not a wall; it is that no program has the user's macros (read by id from the rule
  // image) typed for it on its own word. So a macro goes only to a program that the user's own
  // click or key press, seen by the center itself, made the target: a click on one of its
  // windows or a key pressed while one was in front, one macro per press. Or, with no press
  // behind it (a "when the window appears" macro of a program the user started from another
  // one), to a window that a rule holding this macro applies to, by the center's own matching of
  // the window's class, caption and program: such a window is the rule's target anyway, and a
  // foreign program's own window matches no rule of ours. A match uses up no press.
  if (!HeldByRuleOf(id, window) && !TUserInputWatch::Instance().TakeUserAction(sender.ProcessId)) {
    LogEvent("RunMacro", {"refused", "no click or key press of the user made the window the target, and no rule "
                                     "holding the macro applies to it"});
    return 0;
  }
  std::lock_guard lock(FPendingLock);
  if (FPending.size() >= kMaxPendingMacros) return 0;
  FPending.emplace_back(commandData, sender.ProcessId);
  return kHandleLater;
}

DWORD TMacrosPlugin::TakePending(const std::string& commandData) {
  std::lock_guard lock(FPendingLock);
  for (auto it = FPending.begin(); it != FPending.end(); ++it)
    if (it->first == commandData) {
      const DWORD process = it->second;
      FPending.erase(it);
      return process;
    }
  return 0;
}

void TMacrosPlugin::DeferredMessageDropped(int32_t commandCode, const std::string& commandData) {
  if (commandCode == kRunMacroCode) TakePending(commandData);
}

void TMacrosPlugin::HandleDeferredMessage(int32_t commandCode, const std::string& commandData) {
  if (commandCode != kRunMacroCode) return;
  const DWORD senderProcess = TakePending(commandData);
  if (!senderProcess) return;
  std::lock_guard play(FPlayLock);
  HWND window = nullptr;
  uint32_t id = 0;
  if (!ReadRequest(commandData, window, id)) return;
  if (window) {
    if (!::IsWindow(window)) return;
    ::SetForegroundWindow(window);
    ::Sleep(50);
  }
  // Typed only into the asking process: the target came to the front, or (no target) the window
  // in front belongs to that process.
  const HWND front = ::GetForegroundWindow();
  if (!front || WindowProcess(front) != senderProcess) {
    LogEvent("RunMacro", {"aborted", "the window is not in front"});
    return;
  }
  PlayMacro(id);
}

bool TMacrosPlugin::PlayMacro(uint32_t id) {
  TMacroSequence sequence;
  if (!FMacros.GetSequence(id, sequence) || sequence.empty()) return false;
  std::vector<uint8_t> held;
  for (uint8_t key : kMacroHeldKeys)
    if (::GetAsyncKeyState(key) < 0) held.push_back(key);
  const auto plan = MacroKeyPlan(sequence, held);
  std::vector<INPUT> inputs(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = plan[i].Key;
    inputs[i].ki.wScan = static_cast<WORD>(::MapVirtualKeyA(plan[i].Key, MAPVK_VK_TO_VSC));
    inputs[i].ki.dwFlags = plan[i].Up ? KEYEVENTF_KEYUP : 0;
  }
  // One call: the user's own typing cannot fall between the macro's keys.
  return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

void RegisterMacrosPluginClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TMacrosPlugin>("MacrosPlugin"); });
}
