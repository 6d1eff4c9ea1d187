#include "center/uHotkeysPlugin.h"

#include <shellapi.h>

#include <cstdio>
#include <mutex>

#include "center/uHotkeyRoutines.h"
#include "center/uUserInputWatch.h"
#include "center/uWindowRegistryPlugin.h"
#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/uMessengerRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/GeneralClasses.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/ShellPlaceholders.h"
#include "support/Version.h"
#include "support/WinFuncs.h"

namespace {

// Posts that no window asked about stay a while (a window busy for seconds still asks), not more.
constexpr size_t kMostPostedHotKeys = 16;
constexpr ULONGLONG kPostedHotKeyLifeMs = 30000;

std::string Hex8(uintptr_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(value));
  return buffer;
}

}  // namespace

bool IsRuleWindow(HWND window, const IBOMObjectPtr& model) {
  if (!model || !window || !::IsWindow(window)) return false;
  if (auto registry = FindWindowRegistry(model)) {
    auto entry = registry->FindEntry(window);
    std::string rule;
    return entry && entry->GetParam(kWindowRuleNameParam, rule) && !rule.empty();
  }
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutW(window, RegisterSharedMessages().ServiceMessage, kServicePingExtender, 0, SMTO_NORMAL,
                               100, &answer) != 0 &&
         static_cast<LRESULT>(answer) == kPingExtenderAnswer;
}

bool RunShellExecuteHotKey(const IBOMObjectPtr& item, HWND window) {
  try {
    if (!item) return false;
    // Program, folder and parameters come from the options only; what the window brings in is
    // quoted, so a caption cannot add arguments or end the quoting.
    const std::string file = HexToStr(item->GetParamStr("filename", ""));
    if (file.empty()) return false;
    const std::string directory = HexToStr(item->GetParamStr("path", ""));
    std::string parameters = HexToStr(item->GetParamStr("params", ""));
    const int show = item->GetParamInt("show_command", 1);
    std::string verb = item->GetParamStr("verb", "open");
    if (GetOSVersionFlags().AtLeast7 && SameTextAscii(verb, "runas")) verb = "runasuser";
    if (!parameters.empty() && window && ::IsWindow(window)) {
      DWORD processId = 0;
      const DWORD threadId = ::GetWindowThreadProcessId(window, &processId);
      const uintptr_t handle = reinterpret_cast<uintptr_t>(window);
      parameters = ExpandShellPlaceholders(
          parameters, {{"hwnd", std::to_string(static_cast<uint32_t>(handle))},
                       {"hwndx", Hex8(handle)},
                       {"class", GetNormalizedWindowClassName(window)},
                       {"caption", GetWindowCaption(window, 100)},
                       {"filename", GetProcessFileName(processId, true)},
                       {"pid", std::to_string(processId)},
                       {"tid", std::to_string(threadId)},
                       {"pidx", Hex8(processId)},
                       {"tidx", Hex8(threadId)}});
    }
    const std::wstring wideVerb = AnsiTextToWide(verb), wideParameters = AnsiTextToWide(parameters),
                       wideDirectory = AnsiTextToWide(directory);
    const HINSTANCE result =
        ::ShellExecuteW(nullptr, verb.empty() ? nullptr : wideVerb.c_str(), AnsiTextToWide(file).c_str(),
                        parameters.empty() ? nullptr : wideParameters.c_str(),
                        directory.empty() ? nullptr : wideDirectory.c_str(), show);
    return reinterpret_cast<INT_PTR>(result) > 32;
  } catch (...) {
    return false;
  }
}

// ---- THotkeysPlugin

THotkeysPlugin::THotkeysPlugin() { FTypeName = "HotkeysPlugin"; }

THotkeysPlugin::~THotkeysPlugin() = default;

void THotkeysPlugin::Done() {
  if (FListening && FApplication) FApplication->RemoveWindowMessageListener(this);
  FListening = false;
  UnregisterHotKeys();
  TPlugin::Done();
}

void THotkeysPlugin::PostRegister() {
  if (HWND handler = GetHandlerWindow()) ::PostMessageA(handler, kRegisterHotKeysMsg, 0, 0);
}

void THotkeysPlugin::BindOptions(bool optionsToo) {
  TPlugin::BindOptions(optionsToo);
  if (optionsToo) PostRegister();
}

void THotkeysPlugin::OptionsChanged(bool flag) {
  if (!flag) PostRegister();
}

int THotkeysPlugin::HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) {
  if (commandCode == kAppEventStarted) {
    RegisterHotKeys();
    if (!FListening && FApplication)
      if (auto self = std::dynamic_pointer_cast<ICCWindowMessageListener>(Self())) {
        FApplication->AddWindowMessageListener(self);
        FListening = true;
      }
    return 0;
  }
  if (commandCode == kAppEventClosing) {
    if (FListening && FApplication) FApplication->RemoveWindowMessageListener(this);
    FListening = false;
    UnregisterHotKeys();
    return 0;
  }
  TPlugin::HandleMessage(commandCode, commandData, reply);
  return 0;
}

void THotkeysPlugin::UnregisterHotKeys() {
  HWND handler = GetHandlerWindow();
  for (const auto& [id, item] : FRegistered) {
    if (handler) ::UnregisterHotKey(handler, id);
    ::GlobalDeleteAtom(static_cast<ATOM>(id));
  }
  FRegistered.clear();
  FItemNames.clear();
  FCommands.clear();
  FKeys.clear();
  FPosted.clear();
  if (FWatchingKeys) TUserInputWatch::Instance().ReleaseKeyboard();
  FWatchingKeys = false;
}

bool THotkeysPlugin::IsRegisteredPress(int id, LPARAM keys) const {
  // The system's message names the registration's modifiers (without the no-repeat flag) in the
  // low word and its key in the high word.
  const auto found = FKeys.find(id);
  if (found == FKeys.end()) return false;
  constexpr UINT kModifiers = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;
  return (LOWORD(keys) & kModifiers) == (found->second.first & kModifiers) && HIWORD(keys) == found->second.second &&
         (LOWORD(keys) & ~kModifiers) == 0;
}

void THotkeysPlugin::RegisterHotKeys() {
  UnregisterHotKeys();
  HWND handler = GetHandlerWindow();
  auto options = FindObject("/Options/HotKeys");
  auto list = std::dynamic_pointer_cast<ICCHotKeySourceList>(options);
  if (!handler || !list) return;
  struct TSourceItem {
    IBOMObjectPtr Item;
    IHotkeysSourcePtr Source;
  };
  std::vector<TSourceItem> sourceItems;
  std::vector<THotKeyItemInfo> infos;
  for (int s = 0; s < list->GetHotKeySourceCount(); ++s) {
    auto source = list->GetHotKeySource(s);
    if (!source) continue;
    auto object = source->FindSourceObject(options);
    if (!object || !source->IsSourceEnabled(object)) continue;
    auto content = object->GetContent();
    if (!content) continue;
    for (int i = 0; i < content->GetCount(); ++i) {
      auto item = content->GetItemAt(i);
      if (!item) continue;
      THotKeyItemInfo info;
      info.Enabled = item->GetParamBool(source->GetItemParamName("Enabled"), false);
      info.CompatibilityMode = item->GetParamBool("compatibility_mode", false);
      info.HotKey = item->GetParamStr(source->GetItemParamName("hotkey"), "0");
      info.CommandId = item->GetParamInt(source->GetItemParamName("command_id"), -1);
      infos.push_back(info);
      sourceItems.push_back({item, source});
    }
  }
  const auto registrations = PlanHotKeyRegistrations(infos);
  // The presses of the keys are watched for as long as keys are registered (see IsSystemHotKey).
  if (!registrations.empty()) FWatchingKeys = true;
  if (FWatchingKeys && !TUserInputWatch::Instance().AcquireKeyboard())
    LogEvent("RegisterHotKey", {"failed", "no keyboard watch; only keys held when handled count"});
  for (const auto& registration : registrations) {
    const ATOM atom = ::GlobalAddAtomA(registration.AtomName.c_str());
    if (!atom) continue;
    const int id = atom;
    const bool registered = ::RegisterHotKey(handler, id, registration.Flags, registration.KeyCode) != 0;
    if (registered) {
      FRegistered[id] = sourceItems[registration.Items.front()].Item;
      FKeys[id] = {registration.Flags, registration.KeyCode};
      if (!registration.Commands.empty()) FCommands[id] = JoinHotKeyCommands(registration.Commands);
    } else {
      // Taken by another program: left out; the items still learn their id.
      ::GlobalDeleteAtom(atom);
      LogEvent("RegisterHotKey", {"failed", HotKeyToText(TextToHotKey(infos[registration.Items.front()].HotKey))});
    }
    for (size_t index : registration.Items) {
      const auto& item = sourceItems[index].Item;
      const std::string name = sourceItems[index].Source->GetItemParamName("handle");
      // A run-time value the items do not store: declared on first use.
      if (auto object = std::dynamic_pointer_cast<TBOMObject>(item); object && !item->ParamExists(name))
        object->DeclareParam(name, Variant(id));
      else
        item->SetParam(name, Variant(id));
    }
  }
}

void THotkeysPlugin::OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
  if (message == kRegisterHotKeysMsg) {
    RegisterHotKeys();
  } else if (message == WM_HOTKEY) {
    DispatchHotKey(static_cast<int>(wParam), GetEffectiveForegroundWindow());
  }
}

void THotkeysPlugin::DispatchHotKey(int id, HWND foreground) {
  auto found = FRegistered.find(id);
  if (found == FRegistered.end()) return;
  const IBOMObjectPtr item = found->second;
  const bool active = IsActive();
  if (active && foreground) {
    if (IsRuleWindow(foreground, Self())) {
      // The post carries a fresh random ticket, not the id: the window's library asks this
      // center (the one its service mapping names) for the id of that ticket, once. Any program
      // can post a window the code, and any can ask; neither holds a ticket it never saw.
      if (const uint32_t ticket = NewTicketNumber()) {
        if (FPosted.size() >= kMostPostedHotKeys) FPosted.erase(FPosted.begin());
        FPosted.push_back({ticket, id, ::GetTickCount64()});
        if (!::PostMessageW(foreground, RegisterSharedMessages().ServiceMessage, kServiceHotKey,
                            static_cast<LPARAM>(ticket)))
          FPosted.pop_back();
      } else {
        LogEvent("HotKey", {"failed", "no random number for the window's ticket"});
      }
    } else if (item && item->ParamExists("action_name") && item->GetParamStr("action_name", "") == "ShellExecute") {
      if (!RunShellExecuteHotKey(item, foreground))
        LogEvent("ShellExecuteHotKey", {"failed", std::to_string(::GetLastError())});
    }
  }
  auto commands = FCommands.find(id);
  if (commands == FCommands.end()) return;
  const auto application = GetApplication();
  if (!application) return;
  for (int32_t command : HotKeyCommandsToSend(active, SplitHotKeyCommands(commands->second)))
    application->RunCommand(static_cast<WPARAM>(command));
}

bool THotkeysPlugin::KeysOf(int id, UINT& modifiers, UINT& key) const {
  const auto found = FKeys.find(id);
  if (found == FKeys.end()) return false;
  modifiers = found->second.first & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN);
  key = found->second.second;
  return true;
}

int THotkeysPlugin::TakePostedHotKey(uint32_t ticket) {
  const ULONGLONG now = ::GetTickCount64();
  std::erase_if(FPosted, [&](const TPosted& posted) { return now - posted.Tick > kPostedHotKeyLifeMs; });
  if (ticket == 0) return 0;
  for (auto it = FPosted.begin(); it != FPosted.end(); ++it)
    if (it->Ticket == ticket) {
      const int id = it->Id;
      FPosted.erase(it);
      return id;
    }
  return 0;
}

std::vector<int> THotkeysPlugin::RegisteredIds() const {
  std::vector<int> ids;
  for (const auto& [id, item] : FRegistered) ids.push_back(id);
  return ids;
}

std::string THotkeysPlugin::CommandsOf(int id) const {
  auto found = FCommands.find(id);
  return found == FCommands.end() ? std::string() : found->second;
}

void RegisterHotkeysPluginClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<THotkeysPlugin>("HotkeysPlugin"); });
}
