#include "hook/core/EmbeddedApplication.h"

#include <atomic>
#include <map>
#include <vector>

#include "hook/buttons/NotepadTitlePatch.h"
#include "hook/core/CenterEndpoint.h"
#include "hook/core/ServerRouting.h"
#include "hook/core/ThreadHooks.h"
#include "hook/support/MMCRoutines.h"
#include "hook/support/MessengerClient.h"
#include "hook/support/NeverFreed.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"

namespace hook {

const char* const kStandardPluginNames[4] = {"RuleDispatcher", "DragWindow", "QuickSettings", "ScrollWindow"};

namespace {

SRWLOCK gApplicationLock = SRWLOCK_INIT;
// Never freed: its end would take the plugins' locks while the process ends.
TNeverFreed<std::shared_ptr<TEmbeddedApplication>> gApplication;
// The unloading state of the process's application, read by every hook call without a lock.
std::atomic<bool> gApplicationUnloading{false};

std::map<std::string, TPluginFactory>& PluginFactories() {
  static std::map<std::string, TPluginFactory> factories;
  return factories;
}

// The center's handler window of an instance: the one the center's service mapping names (never
// one found by its class; see CenterEndpoint.h). The mapping names the main instance's only.
HWND FindCenterWindow(TServerInstance instance) {
  return instance == siMain ? CenterEndpoint().Handler : nullptr;
}

}  // namespace

void RegisterPluginFactory(const std::string& name, TPluginFactory factory) {
  PluginFactories()[name] = factory;
}

bool HasPluginFactory(const std::string& name) {
  const auto it = PluginFactories().find(name);
  return it != PluginFactories().end() && it->second;
}

TEmbeddedApplication::TEmbeddedApplication() = default;

TEmbeddedApplication::~TEmbeddedApplication() {
  ClearProcessMessengerClient();
  FPlugins.Clear();
}

void TEmbeddedApplication::Create() {
  for (const char* name : kStandardPluginNames) {
    std::shared_ptr<IPlugin> plugin;
    const auto it = PluginFactories().find(name);
    if (it != PluginFactories().end() && it->second) plugin = it->second(name);
    if (!plugin) plugin = std::make_shared<TAbstractPlugin>(name);
    AddPlugin(plugin);
  }
  TMessengerClient::Create();
}

void TEmbeddedApplication::Init() {
  const auto self = std::dynamic_pointer_cast<IItem>(shared_from_this());
  for (int i = 0; i < FPlugins.GetCount(); ++i) (*FPlugins.GetItemAt(i))->Init(self);
  for (int i = 0; i < FPlugins.GetCount(); ++i) (*FPlugins.GetItemAt(i))->Bind();
  if (const auto client = GetProcessMessengerClient()) client->RegisterServerMessageDispatcher(this);
}

void TEmbeddedApplication::Done() {
  if (const auto client = GetProcessMessengerClient()) client->UnregisterServerMessageDispatcher();
  for (int i = FPlugins.GetCount(); i-- > 0;) (*FPlugins.GetItemAt(i))->Unbind();
  for (int i = FPlugins.GetCount(); i-- > 0;) (*FPlugins.GetItemAt(i))->Done();
  FPlugins.Clear();
}

void TEmbeddedApplication::OnReloading() {
  FIsUnloading = false;
  gApplicationUnloading = false;
  SetHookStubsEnabled(true);
  SetNotepadTitlePatchActive(true);
}

void TEmbeddedApplication::OnUnloading() {
  FIsUnloading = true;
  gApplicationUnloading = true;
  SetHookStubsEnabled(false);
  SetNotepadTitlePatchActive(false);
  BroadcastServerMessage(kUnloadBroadcastCode, std::string());
  // The per-thread hooks go while the library is still loaded: other threads end their event
  // hooks through their unhook windows, counted in the in-flight counter, and the client thread
  // does not let the library go before they are done.
  SetThreadDetachCallback(nullptr);
  ClearThreadHooks();
}

void TEmbeddedApplication::OnWindowMessage(HWND window, uint32_t& msg, WPARAM wParam, LPARAM lParam) {
  if (const auto plugin = GetPlugin("TaskbarSupport"))
    plugin->OnWindowMessage(reinterpret_cast<uintptr_t>(window), msg, wParam, lParam);
}

void TEmbeddedApplication::AddPlugin(const std::shared_ptr<IPlugin>& plugin) {
  if (!plugin) return;
  std::shared_ptr<IPlugin> copy = plugin;
  FPlugins.AddItem(std::move(copy), false, -1, plugin->GetName());
}

std::shared_ptr<IPlugin> TEmbeddedApplication::GetPlugin(const std::string& name) const {
  const auto* item = FPlugins.GetItem(TCollectionKey(name));
  return item ? *item : nullptr;
}

std::shared_ptr<IPlugin> TEmbeddedApplication::PluginAt(int index) const {
  const auto* item = FPlugins.GetItemAt(index);
  return item ? *item : nullptr;
}

bool TEmbeddedApplication::NeedWinEventHook(DWORD eventId) const {
  switch (eventId) {
    case EVENT_OBJECT_SHOW:
      return NoCallWndProcHooks();
    case EVENT_OBJECT_LOCATIONCHANGE:
      for (const char* name : {"VazorErav", "MultimonProfiles", "Scaler", "VirtualDesktops"})
        if (GetPlugin(name)) return true;
      return false;
    case EVENT_OBJECT_NAMECHANGE:
      return true;
    default:
      return false;
  }
}

void TEmbeddedApplication::OnClientRegistered(HWND messengerWnd, TServerInstance instance) {
  if (instance < 0 || instance >= kServerInstanceCount) return;
  FCenterWnd[instance] = FindCenterWindow(instance);
  BroadcastServerMessage(RegistrationBroadcastCode(instance), PackHandleField(messengerWnd));
}

void TEmbeddedApplication::OnClientUnregistered(TServerInstance instance) {
  if (instance < 0 || instance >= kServerInstanceCount) return;
  FCenterWnd[instance] = nullptr;
  BroadcastServerMessage(UnregistrationBroadcastCode(instance), std::string());
}

void TEmbeddedApplication::OnMessageFromServer(HWND receiverWnd, const std::string& receiver, int32_t commandCode,
                                               const std::string& commandData) {
  const TServerRoute route = RouteServerMessage(receiver);
  if (!route.ToPlugin) {
    // Monitor data published (a new client) or changed (the host's view read again).
    if (commandCode == 82) CreateMultiMonitorCenterClient();
    if (commandCode == 83) RefreshMultiMonitorCenterClient();
    return;
  }
  const auto plugin = GetPlugin(route.PluginName);
  if (!plugin) return;
  if (route.HasSub) {
    if (const auto redirector = std::dynamic_pointer_cast<IServerMessageRedirector>(plugin))
      redirector->OnRedirectedMessage(reinterpret_cast<uintptr_t>(receiverWnd), route.Sub, commandCode, commandData);
    return;
  }
  plugin->OnMessageFromServer(commandCode, commandData);
}

void TEmbeddedApplication::BroadcastServerMessage(int32_t commandCode, const std::string& commandData) {
  // A snapshot: a plugin may not change the list, but the broadcast must not depend on it.
  std::vector<std::shared_ptr<IPlugin>> plugins;
  for (int i = 0; i < FPlugins.GetCount(); ++i) plugins.push_back(*FPlugins.GetItemAt(i));
  for (const auto& plugin : plugins) {
    try {
      plugin->OnMessageFromServer(commandCode, commandData);
    } catch (...) {
      // One plugin's failure does not keep the others from hearing it.
    }
  }
}

// ---- process-wide

std::shared_ptr<TEmbeddedApplication> GetEmbeddedApplication() {
  ::AcquireSRWLockShared(&gApplicationLock);
  auto application = *gApplication;
  ::ReleaseSRWLockShared(&gApplicationLock);
  return application;
}

void CreateEmbeddedApplication() {
  if (GetEmbeddedApplication()) return;
  auto application = std::make_shared<TEmbeddedApplication>();
  ::AcquireSRWLockExclusive(&gApplicationLock);
  *gApplication = application;
  ::ReleaseSRWLockExclusive(&gApplicationLock);
  application->Create();
  application->Init();
}

void DestroyEmbeddedApplication() {
  std::shared_ptr<TEmbeddedApplication> application;
  ::AcquireSRWLockExclusive(&gApplicationLock);
  application = std::move(*gApplication);
  ::ReleaseSRWLockExclusive(&gApplicationLock);
  gApplicationUnloading = false;
  if (!application) return;
  application->Done();
  application.reset();
}

bool IsApplicationUnloading() {
  return gApplicationUnloading.load(std::memory_order_relaxed);
}

void ApplicationOnReloading() {
  if (const auto application = GetEmbeddedApplication()) application->OnReloading();
}

bool ApplicationNeedsWinEventHook(DWORD eventId) {
  const auto application = GetEmbeddedApplication();
  return application && application->NeedWinEventHook(eventId);
}

HWND ApplicationMainCenterWindow() {
  const auto application = GetEmbeddedApplication();
  return application ? application->GetMainCenterWindow() : nullptr;
}

}  // namespace hook
