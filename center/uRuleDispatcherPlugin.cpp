#include "center/uRuleDispatcherPlugin.h"

#include <mutex>
#include <utility>

#include "center/uActionIcons.h"
#include "center/uCenterServices.h"
#include "center/uMessengerServer.h"
#include "support/InitLog.h"
#include "skins/SkinImages.h"
#include "skins/SkinManager.h"

namespace {

constexpr char kReceiverName[] = "RuleDispatcher";
constexpr char kReceiverPath[] = "plugins/RuleDispatcher";
constexpr char kConfiguratorContext[] = "\\MainWindowName=-undefined-\\MainWindowUIElementName=-undefined-";
// The codes that publish, suspend, resume or close: our own programs' to send.
constexpr int32_t kSteeringCodes[] = {kRulesReloadCode, kAppEventClosing, kAppEventSuspended,
                                      kAppEventResumed, kAppEventStarted, kRulesSkinsChangedCode};
constexpr char kEventLoggerOption[] = "/Options/Registry/PluginsOptions/EventLogger/Enabled";
constexpr char kServiceMappingTakenText[] =
    "Zelquar cannot start: another program already holds the name of the shared memory through which "
    "Zelquar gives its window rules to your programs.\r\n\r\n"
    "Close the programs that were running while Zelquar ran before, or log off and on, then start Zelquar "
    "again.";

std::mutex gSkinSeamLock;
std::function<void()> gSkinReload;
std::function<void()> gSkinTextPublished;

std::mutex gNamesLock;
std::string gServiceMappingName;
std::string gImageMappingPrefix;

std::function<void()> SkinSeam(const std::function<void()>& seam) {
  std::lock_guard lock(gSkinSeamLock);
  return seam;
}

// How long a center started right after another waits for that one's service mapping to go.
constexpr unsigned kEarlierMappingWaitMs = 10000;

std::unique_ptr<TRulePublisher> MakePublisher() {
  std::lock_guard lock(gNamesLock);
  const bool own = !gServiceMappingName.empty() && !gImageMappingPrefix.empty();
  return std::make_unique<TRulePublisher>(own ? gServiceMappingName : servicemapping::kServiceMappingName,
                                          own ? gImageMappingPrefix : servicemapping::kParamStringsMappingPrefix,
                                          kEarlierMappingWaitMs);
}

}  // namespace

void SetRuleDispatcherSkinReload(std::function<void()> reload) {
  std::lock_guard lock(gSkinSeamLock);
  gSkinReload = std::move(reload);
}

void SetRuleDispatcherSkinTextPublished(std::function<void()> published) {
  std::lock_guard lock(gSkinSeamLock);
  gSkinTextPublished = std::move(published);
}

void SetRuleDispatcherMappingNames(const std::string& serviceMappingName, const std::string& imageMappingPrefix) {
  std::lock_guard lock(gNamesLock);
  gServiceMappingName = serviceMappingName;
  gImageMappingPrefix = imageMappingPrefix;
}

TRuleDispatcherPlugin::TRuleDispatcherPlugin() : FPublisher(MakePublisher()) {
  FTypeName = "RuleDispatcherPlugin";
}

void TRuleDispatcherPlugin::Init(const IBOMObjectOwnerPtr& owner) {
  // Publishing, suspending, resuming and closing steer the rules of every hooked program: only our
  // own programs may ask for them, before the receivers are registered. The hook libraries'
  // reports and requests stay open.
  if (auto* server = GetMessengerServer())
    for (const std::string& name : {std::string(kReceiverName), GetName()})
      for (const int32_t code : kSteeringCodes) server->RestrictCommandToOwnPrograms(name, code);
  TPlugin::Init(owner);
  if (!IsInitialized()) return;
  if (!FPublisher->HasServiceMapping()) LogEvent("Init", {"failed", FPublisher->GetLastError()});
  else if (FPublisher->WaitedForFreeMs() > 0)
    LogEvent("Init", {"waited", std::to_string(FPublisher->WaitedForFreeMs()) + " ms for an earlier service mapping to go"});
  if (FPublisher->IsServiceMappingTaken()) {
    // Another program made the object the hook libraries read first: rather than run without
    // rules, or with rules that program can change, the center tells the user and does not start.
    CenterMessageBox(kServiceMappingTakenText, kCenterCaption, MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
    if (FApplication) FApplication->RefuseStart();
  }
  if (FApplication) {
    if (auto self = std::dynamic_pointer_cast<ICCWindowMessageListener>(Self())) {
      FApplication->AddWindowMessageListener(self);
      FListening = true;
    }
    FApplication->AcquireShellHook();
    FRegistry = std::dynamic_pointer_cast<ICCWindowRegistry>(FindObject("/plugins/WindowRegistry"));
  }
  FPublisher->SetCenterWindows(GetMessengerServer() ? GetMessengerServer()->GetServerWindow() : nullptr,
                               FApplication ? FApplication->GetHandlerWindow() : nullptr);
  if (auto* server = GetMessengerServer()) server->RegisterReceiver(kReceiverName, ReceiverRef());
}

void TRuleDispatcherPlugin::Done() {
  {
    std::lock_guard lock(FSourcesLock);
    FSources.Clear();
  }
  {
    std::lock_guard lock(FQueueLock);
    FQueued.clear();
  }
  if (auto* server = GetMessengerServer()) server->UnregisterReceiver(this);
  FRegistry.reset();
  if (FApplication) {
    FApplication->KillHandlerTimer(kThemeChangeTimer);
    FApplication->ReleaseShellHook();
    if (FListening) FApplication->RemoveWindowMessageListener(this);
    FListening = false;
  }
  TPlugin::Done();
}

void TRuleDispatcherPlugin::OptionsChanged(bool flag) {
  TPlugin::OptionsChanged(flag);
  if (!flag) UpdateEventLogFlag();
}

bool TRuleDispatcherPlugin::EventLogOption() {
  auto option = FindObject(kEventLoggerOption);
  return option && option->GetParamBool("ParamValue", false);
}

void TRuleDispatcherPlugin::UpdateEventLogFlag() {
  if (!FPublisher->SetEventLogFlag(EventLogOption())) return;
  if (auto* server = GetMessengerServer(); server && server->IsActive() && IsActive())
    server->Broadcast(kReceiverPath, 4, "EventLogEnabled");
}

int32_t TRuleDispatcherPlugin::GetImageSize() {
  std::lock_guard lock(FSourcesLock);
  return FSources.GetImageSize();
}

void TRuleDispatcherPlugin::WriteImage(TRuleImageStream& stream) {
  std::lock_guard lock(FSourcesLock);
  FSources.WriteImage(stream);
}

void TRuleDispatcherPlugin::AddImageSource(const std::shared_ptr<IRuleImageWriter>& source, int index) {
  std::lock_guard lock(FSourcesLock);
  FSources.AddImageSource(source, index);
}

void TRuleDispatcherPlugin::RemoveImageSource(const IRuleImageWriter* source) {
  std::lock_guard lock(FSourcesLock);
  FSources.RemoveImageSource(source);
}

int TRuleDispatcherPlugin::Publish(int32_t code) {
  const bool active = IsActive();
  int result;
  {
    std::lock_guard lock(FSourcesLock);
    result = FPublisher->Publish(FSources, active, EventLogOption());
  }
  if (result != TRulePublisher::kDone) {
    // Said whether or not the event log is on: hooked programs keep the rules they had. The box
    // comes once a run; a failure after it is in the log.
    WriteInitLogFields({"ControlCenter", GetName(), "Publish", "failed", FPublisher->GetLastError()});
    if (!std::exchange(FPublishFailureShown, true))
      CenterMessageBox("Zelquar could not hand the window rules to the programs it works with (" +
                           FPublisher->GetLastError() +
                           ").\r\n\r\nThey keep the rules they had until the next save succeeds. Another program "
                           "may have taken the names Zelquar gives the rules; closing it and saving again helps.",
                       kCenterCaption, MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
    return result;
  }
  if (const auto published = SkinSeam(gSkinTextPublished)) published();
  if (!active) return result;
  if (auto* server = GetMessengerServer(); server && server->IsActive() && code != kAppEventStarted)
    server->Broadcast(kReceiverPath, kRulesReloadCode, std::string());
  return result;
}

void TRuleDispatcherPlugin::HandleRuleReport(const std::string& text, bool captionChanged) {
  TRuleReport report;
  // A report comes from any hooked process: one that does not parse changes nothing.
  if (!ParseRuleReport(text, report)) return;
  if (FRegistry) ApplyRuleReport(report, *FRegistry);
  if (auto logger = std::dynamic_pointer_cast<ICCRuleLogger>(FindObject("/plugins/LogConsoleWindow")))
    logger->LogRuleEvent(report.Window.Wnd, captionChanged ? 1 : 0, report.Window.FileName,
                         report.Window.WindowCaption, report.Window.WindowClass, report.RuleName, report.RuleType);
}

int TRuleDispatcherPlugin::HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) {
  reply.clear();
  switch (commandCode) {
    case kRuleReportCode:
    case kRuleReportCaptionChangedCode:
      HandleRuleReport(commandData, commandCode == kRuleReportCaptionChangedCode);
      return 1;
    case kRulesReloadCode:
    case kAppEventStarted:
    case kRulesSkinsChangedCode:
    case kAppEventClosing:
    case kAppEventSuspended:
    case kAppEventResumed:
      if (!OnHandlerThread()) {
        QueueForHandlerThread(commandCode);
        return commandCode == kAppEventSuspended || commandCode == kAppEventResumed ? 3 : 1;
      }
      RunQueuedRequests();
      return RunPublisherRequest(commandCode);
    case kNewRuleForWindowCode:
    case kModifyWindowRuleCode:
    case kExcludeWindowCode: {
      TWindowInfo window;
      if (!FApplication || !UnpackWindowInfo(commandData, window)) return 1;
      const uint32_t command = commandCode == kNewRuleForWindowCode ? 1 : commandCode == kModifyWindowRuleCode ? 2 : 4;
      FApplication->RunConfiguratorCommand(kConfiguratorBringToFront + command, commandData, kConfiguratorContext);
      return 1;
    }
    default:
      return 3;
  }
}

int TRuleDispatcherPlugin::RunPublisherRequest(int32_t code) {
  switch (code) {
    case kAppEventClosing:
      return FPublisher->Close();
    case kAppEventSuspended:
      FPublisher->Suspend();
      return 3;
    case kAppEventResumed:
      FPublisher->Resume();
      return 3;
    default:
      return Publish(code);
  }
}

bool TRuleDispatcherPlugin::OnHandlerThread() {
  const HWND window = FApplication ? FApplication->GetHandlerWindow() : nullptr;
  // Without a handler window there is no other thread to hand the work to.
  return !window || ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId();
}

void TRuleDispatcherPlugin::QueueForHandlerThread(int32_t code) {
  {
    std::lock_guard lock(FQueueLock);
    FQueued.push_back(code);
  }
  if (HWND window = FApplication ? FApplication->GetHandlerWindow() : nullptr)
    ::PostMessageA(window, kMsgRunDispatcherRequests, 0, 0);
}

void TRuleDispatcherPlugin::RunQueuedRequests() {
  for (;;) {
    int32_t code;
    {
      std::lock_guard lock(FQueueLock);
      if (FQueued.empty()) return;
      code = FQueued.front();
      FQueued.pop_front();
    }
    RunPublisherRequest(code);
  }
}

void TRuleDispatcherPlugin::OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
  HWND window = FApplication ? FApplication->GetHandlerWindow() : nullptr;
  if (!window) return;
  if (message == kMsgRunDispatcherRequests) {
    // The message carries nothing: whoever posts it only makes the waiting requests run.
    RunQueuedRequests();
  } else if ((message == WM_SETTINGCHANGE && wParam == SPI_SETNONCLIENTMETRICS) || message == WM_SYSCOLORCHANGE ||
      message == WM_THEMECHANGED) {
    // Every change restarts the wait: one publication after the last of a run of changes.
    FApplication->SetHandlerTimer(kThemeChangeTimer, kThemeChangeDelayMs, true);
  } else if (message == WM_TIMER && wParam == kThemeChangeTimer) {
    if (const auto reload = SkinSeam(gSkinReload)) reload();
    std::string reply;
    HandleMessage(kRulesSkinsChangedCode, std::string(), reply);
  }
}

void PrepareRulesForPublishing(const IBOMObjectPtr& rulesRoot) {
  if (auto preparer = std::dynamic_pointer_cast<IRuleModelPreparer>(rulesRoot)) preparer->PrepareRules();
}

void RegisterRulePublishingPlugins() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TRuleDispatcherPlugin>("RuleDispatcherPlugin");
    SetActionIconLoader(MakeActionIcons);
    // The skin text travels in every image, the default skin always among them (without it the
    // hook libraries have no pictures to draw buttons with); the pool frees replaced pictures only
    // once a later image no longer names them.
    SetRuleImageSkinTextSource([] {
      auto& pool = skins::SkinManagerPool();
      pool.DefaultManager();
      return pool.GetSkinsText();
    });
    // The skins the rules name get their managers while the rules are prepared, before any image
    // is planned; a name already made is found again.
    SetRuleImageSkinPreparer([](const std::vector<std::string>& names) {
      auto& pool = skins::SkinManagerPool();
      for (const auto& name : names) pool.GetManager(name);
    });
    SetRuleDispatcherSkinReload([] { skins::SkinManagerPool().ReloadAll(); });
    // The start's skin step: the default skin read again when a restart cycle finds it made (a
    // skin file may have changed meanwhile); a first start makes it later, on first use.
    SetSkinReloadRoutine([] { skins::SkinManagerPool().ReloadManager(""); });
    SetRuleDispatcherSkinTextPublished([] { skins::SkinManagerPool().SkinTextPublished(); });
  });
  RegisterWindowRegistryPluginClass();
}
