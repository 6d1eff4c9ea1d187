#include "center/uPlugins.h"

#include <mutex>

#include "support/GeneralClasses.h"
#include "support/InitLog.h"

// ---- TPlugins

TPlugins::TPlugins() {
  FTypeName = "plugins";
  FElementName = "plugins";
  FContentElementName = "plugin";
}

void TPlugins::InitContent() {
  // One plugin that cannot start (its options missing, say) stays out of the way of the rest: it
  // logged why, and the center runs without it.
  auto self = SelfRef<IBOMObjectOwner>(this);
  auto content = GetContent();
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto slave = Supports<IBOMObjectSlave>(content->GetItemAt(i))) slave->Initialize(self);
}

// ---- TPlugin

TPlugin::TPlugin() {
  FTypeName = "";
  FElementName = "plugin";
}

TPlugin::~TPlugin() = default;

std::shared_ptr<ICCMessageReceiver> TPlugin::ReceiverRef() {
  auto self = Self();
  if (!self) return nullptr;
  return std::shared_ptr<ICCMessageReceiver>(self, static_cast<ICCMessageReceiver*>(this));
}

void TPlugin::Init(const IBOMObjectOwnerPtr& owner) {
  TEnabledItem::Init(owner);
  if (!FInitialized) return;
  FApplication = Supports<ICCApplication>(GetRoot());
  if (!FApplication) {
    FInitialized = false;
    LogEvent("Init", {"failed", "(root object does not support ICCApplication)"});
    return;
  }
  if (ParamExists("has_registry_options")) {
    const std::string path = kPluginOptionsPath + GetName();
    FOptions = FindObject(path);
    if (!FOptions) {
      FInitialized = false;
      LogEvent("Init", {"failed", "(options object \"" + path + "\" not found)"});
      return;
    }
  }
  if (ParamExists("need_broadcasts"))
    if (auto broadcaster = std::dynamic_pointer_cast<ICCBroadcaster>(FApplication)) {
      broadcaster->AddBroadcastSubscriber(ReceiverRef());
      FSubscribed = true;
    }
}

void TPlugin::InitContent() {
  TEnabledItem::InitContent();
  if (FSharesSettings)
    if (auto* server = GetMessengerServer()) {
      server->RegisterReceiver(GetName(), ReceiverRef());
      FReceiverRegistered = true;
    }
}

void TPlugin::DoneContent() {
  if (FReceiverRegistered) {
    if (auto* server = GetMessengerServer()) server->UnregisterReceiver(this);
    FReceiverRegistered = false;
  }
  TEnabledItem::DoneContent();
}

void TPlugin::Done() {
  if (FSubscribed) {
    if (auto broadcaster = std::dynamic_pointer_cast<ICCBroadcaster>(FApplication))
      broadcaster->RemoveBroadcastSubscriber(this);
    FSubscribed = false;
  }
  FOptions.reset();
  FApplication.reset();
  TEnabledItem::Done();
}

void TPlugin::GetSettingsText(std::string& text) {
  text.clear();
}

void TPlugin::UnbindOptions(bool optionsToo) {
  if (optionsToo) FOptions.reset();
}

void TPlugin::BindOptions(bool optionsToo) {
  if (optionsToo && ParamExists("has_registry_options")) FOptions = FindObject(kPluginOptionsPath + GetName());
}

void TPlugin::OptionsChanged(bool) {}

int TPlugin::HandleMessage(int32_t commandCode, const std::string&, std::string& reply) {
  if (commandCode == kPluginSettingsCode && FSharesSettings) {
    reply = GetSettings();
    return 1;
  }
  return 0;
}

void TPlugin::HandleDeferredMessage(int32_t, const std::string&) {}

void TPlugin::LogEvent(const std::string& eventName, const std::vector<std::string>& arguments) {
  if (!IsEventLoggerEnabled()) return;
  std::vector<std::string> fields{"ControlCenter", GetName(), eventName};
  if (arguments.empty())
    fields.push_back("-");
  else
    fields.insert(fields.end(), arguments.begin(), arguments.end());
  WriteInitLogFields(fields);
}

Variant TPlugin::GetOption(const std::string& optionName, const Variant& def) {
  auto options = FOptions;
  if (!options) return def;
  auto option = options->FindObject(optionName);
  if (!option) return def;
  return option->GetParam("ParamValue", def);
}

void TPlugin::SetOption(const std::string& optionName, const Variant& value) {
  auto options = FOptions;
  if (!options) return;
  if (auto option = options->FindObject(optionName)) option->SetParam("ParamValue", value);
}

HWND TPlugin::GetHandlerWindow() {
  auto application = FApplication;
  return application ? application->GetHandlerWindow() : nullptr;
}

bool TPlugin::IsActive() {
  auto application = FApplication;
  return FInitialized && application && application->IsRunning();
}

std::string TPlugin::GetSettings() {
  std::lock_guard<std::mutex> guard(FSettingsLock);
  if (!FSettingsValid) {
    GetSettingsText(FSettingsText);
    FSettingsValid = true;
  }
  return FSettingsText;
}

void TPlugin::BroadcastSettings() {
  if (!FSharesSettings) return;
  std::string oldText, newText;
  {
    std::lock_guard<std::mutex> guard(FSettingsLock);
    oldText = FSettingsValid ? FSettingsText : std::string();
    FSettingsValid = false;
    GetSettingsText(FSettingsText);
    FSettingsValid = true;
    newText = FSettingsText;
  }
  if (newText == oldText) return;
  if (auto* server = GetMessengerServer(); server && server->IsActive())
    server->Broadcast(std::string("plugins/") + GetName(), kPluginSettingsCode, newText);
}

// ---- TMouseHookPlugin

void TMouseHookPlugin::Init(const IBOMObjectOwnerPtr& owner) {
  TPlugin::Init(owner);
  if (FInitialized) FHookWanted = IsHookWanted();
}

void TMouseHookPlugin::Done() {
  Release();
  TPlugin::Done();
}

bool TMouseHookPlugin::IsHookWanted() {
  return GetOption("Enabled", Variant(false)).ToBooleanDef(false);
}

void TMouseHookPlugin::Acquire() {
  std::lock_guard<std::mutex> guard(FHookLock);
  auto application = FApplication;
  if (FHookHeld || !application) return;
  application->AcquireMouseHook();
  FHookHeld = true;
}

void TMouseHookPlugin::Release() {
  std::lock_guard<std::mutex> guard(FHookLock);
  auto application = FApplication;
  if (!FHookHeld || !application) return;
  application->ReleaseMouseHook();
  FHookHeld = false;
}

void TMouseHookPlugin::OptionsChanged(bool flag) {
  TPlugin::OptionsChanged(flag);
  const bool wanted = IsHookWanted();
  if (wanted != FHookWanted) {
    // Only a running center holds hooks; a suspended one takes it on resume.
    if (wanted && FApplication && FApplication->IsRunning())
      Acquire();
    else if (!wanted)
      Release();
    FHookWanted = wanted;
  }
  BroadcastSettings();
}

int TMouseHookPlugin::HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) {
  switch (commandCode) {
    case kAppEventClosing:
    case kAppEventSuspended:
      Release();
      return 0;
    case kAppEventResumed:
    case kAppEventStarted:
      if (IsHookWanted()) Acquire();
      return 0;
    default:
      return TPlugin::HandleMessage(commandCode, commandData, reply);
  }
}

void RegisterPluginClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TPlugins>("plugins"); });
}
