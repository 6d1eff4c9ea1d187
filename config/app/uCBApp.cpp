#include "config/app/uCBApp.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "config/controls/BOM_UI_Context.h"
#include "uicore/BOM_UI_Commands.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_Window.h"
#include "model/uCriterions.h"
#include "model/uModelServices.h"
#include "model/uWindowRules.h"
#include "modelbase/uConverterRules.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/uMultiMonitorCenter.h"
#include "support/AnsiCodePage.h"
#include "uicore/BOM_UI_EventLog.h"
#include "support/InitLog.h"
#include "support/Routines.h"

const char kScreenSaverPageParameters[] =
    "\\MainWindowUIContext={\\control={\\name=window_oneof\\context={\\params={\\CurrentChild=main_window_"
    "container}\\control={\\name=main_window_container/main_navigation_panel/navigation_panel\\context={\\params="
    "{\\CurrentPage=multiple_monitors_page}\\control={\\name=multiple_monitors_page/navigation_tree\\context={"
    "\\params={\\CurrentPath=ScreensaverSettings}}}}}}}}";

namespace {

constexpr char kSettingsWindow[] = "single_settings_window";
constexpr char kUIElementConverter[] = "window_oneof/main_panel/readers/UIElement/converter";
constexpr char kRuleNameReader[] = "window_oneof/main_panel/readers/RuleName";
constexpr char kRuleNameRow[] = "window_oneof/main_panel/window_rule_detail_panel/detailed_panel/window_rule_panel/name_row";
constexpr char kMainPanel[] = "window_oneof/main_panel";
constexpr char kExcludedList[] = "window_oneof/main_panel/excluded_windows_detail_panel/excluded_windows_list";

std::mutex gServicesLock;
TCBAppServices gServices;
std::string gStartParameters;

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// "VerifyChanges" over the event-log upload of the configuration (the application or a window's
// copy of it): switched on, it needs the address to send to; without one nothing would ever be
// sent, and the user would not know.
void VerifyUploadAddress(const IUICommandPtr& command, const IBOMObjectPtr& element) {
  if (!command || !element || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  const IBOMObjectPtr enabled = element->FindObject("Options/Registry/PluginsOptions/EventLogger/UploadEnabled");
  const IBOMObjectPtr address = element->FindObject("Options/Registry/PluginsOptions/EventLogger/UploadEndpoint");
  if (!enabled || !enabled->GetParam("ParamValue", Variant(false)).ToBooleanDef(false)) return;
  if (address && !TrimText(address->GetParamStr("ParamValue")).empty()) return;
  command->AddParam("Message",
                    Variant(GetLanguageString("OPT_UploadAddressMissing",
                                              "Sending the event log needs the address to send it to. Write the "
                                              "address on the Program page, or clear the box to send nothing.")),
                    0);
  command->SetResult(UI_RESULT_CANCELLED);
}

void Log(const std::string& line) {
  if (const auto& log = CBAppServices().Log) {
    log(line);
    return;
  }
  if (!IsUIEventLogEnabled()) return;
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t at = line.find(';'); at != std::string::npos; at = line.find(';', start = at + 1))
    fields.push_back(line.substr(start, at - start));
  fields.push_back(line.substr(start));
  WriteUIEventLog(fields);
}

// Whether a rule applies to the window as the hook libraries apply it: they match the criteria
// that the published rule carries (on, with a pattern, a regular expression only when it compiles)
// and no rule without any. A criterion left on without a pattern thus matches every window there,
// as it does here.
bool AppliesAsPublished(TWindowRule& rule, const TModelWindowInfo& info) {
  auto criterions = rule.FindObject(ModelPaths::kRuleCriterions);
  auto content = criterions && !criterions->ContentEmpty() ? criterions->GetContent() : nullptr;
  if (!content) return false;
  bool any = false;
  for (int i = 0; i < content->GetCount(); ++i) {
    auto criterion = std::dynamic_pointer_cast<TCriterion>(content->GetItemAt(i));
    if (!criterion || !criterion->IsWrittenToImage()) continue;
    if (!criterion->Matches(info)) return false;
    any = true;
  }
  return any;
}

// The rule of the list that the window got: of the enabled rules that apply to it, the one that
// comes first in the published order.
IBOMObjectPtr AppliedRule(const IBOMObjectPtr& list, const TModelWindowInfo& info) {
  auto content = list && !list->ContentEmpty() ? list->GetContent() : nullptr;
  if (!content) return nullptr;
  std::shared_ptr<TWindowRule> best;
  for (int i = 0; i < content->GetCount(); ++i) {
    auto rule = std::dynamic_pointer_cast<TWindowRule>(content->GetItemAt(i));
    if (!rule || !rule->IsEnabled() || !AppliesAsPublished(*rule, info)) continue;
    if (!best || best->ComparePriority(rule) > 0) best = rule;
  }
  return best;
}

IUIElementPtr ElementAt(const IBOMObjectPtr& base, std::string_view path) {
  if (!base) return nullptr;
  if (auto found = Supports<IUIElement>(base->FindObject(path))) return found;
  if (!path.empty() && path.front() == '/') return Supports<IUIElement>(base->FindObject(path.substr(1)));
  return nullptr;
}

void SetOrAdd(const IBOMObjectPtr& object, std::string_view name, const Variant& value) {
  if (!object) return;
  if (object->ParamExists(name)) object->SetParam(name, value);
  else object->AddParam(name, value, 0);
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

// ---- platform-free pieces ---------------------------------------------------------------------------

void ReadPendingCommandParameters(const std::string& parameters, TCenterPendingCommand& command) {
  std::string value;
  if (GetNamedValue(parameters, "MainWindowName", '\\', value) && !value.empty()) command.MainWindowName = value;
  if (GetNamedValue(parameters, "MainWindowUIContext", '\\', value)) command.MainWindowUIContext = value;
}

std::optional<TCenterPendingCommand> ParseCenterPendingCommand(const std::string& data) {
  int position = 1;
  TCenterPendingCommand command;
  std::string window, parameters;
  if (!ReadMessageIntegerField(data, position, command.Command) ||
      !ReadMessageStringField(data, position, window) || !ReadMessageStringField(data, position, parameters))
    return std::nullopt;
  if (!window.empty()) {
    int p = 1;
    int32_t handle = 0;
    if (!ReadMessageIntegerField(window, p, handle) || !ReadMessageStringField(window, p, command.Window.FileName) ||
        !ReadMessageStringField(window, p, command.Window.WindowClass) ||
        !ReadMessageStringField(window, p, command.Window.WindowCaption))
      return std::nullopt;
    // Handles travel as their 32-bit value, widened with sign extension.
    command.Window.Wnd = static_cast<uintptr_t>(static_cast<intptr_t>(handle));
    command.HasWindow = true;
  }
  ReadPendingCommandParameters(parameters, command);
  return command;
}

std::vector<TCenterCommandToSend> AppSaveCenterCommands(int flags) {
  std::vector<TCenterCommandToSend> commands;
  if (flags <= 0) return commands;
  const std::string text = std::to_string(flags & ~4);
  if (flags & 1) {
    // A full reload covers the window rules too.
    commands.push_back({4, text});
    return commands;
  }
  if (flags & 2) commands.push_back({4, text});
  if (flags & 4) commands.push_back({2, std::string()});
  return commands;
}

std::string BuildMonitorList(const std::vector<TMonitorMenuItem>& items, const std::string& monitorText,
                             const std::string& multipleText) {
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    const TMonitorMenuItem& item = items[i];
    if (!list.empty()) list += ";";
    list += std::to_string(i + 1) + "=";
    if (item.MirrorsIndex < 0)
      list += monitorText + " " + std::to_string(item.DisplayNumber) + " (" + item.MonitorName + ")";
    else
      list += multipleText + " " + std::to_string(item.DisplayNumber) + "|" + std::to_string(item.MirrorsIndex + 1);
  }
  return list;
}

std::vector<TMonitorMenuItem> DisplayDeviceMonitorMenuItems() {
  TDisplayDeviceMenuItems devices;
  GetDisplayDeviceMenuItems(devices, false, true);
  std::vector<TMonitorMenuItem> items;
  for (const auto& device : devices) {
    TMonitorMenuItem item;
    item.DisplayNumber = device.Number;
    item.MonitorName = WideToAnsi(device.MonitorString);
    item.MirrorsIndex = device.CloneIndex;
    items.push_back(item);
  }
  return items;
}

void SetCBAppServices(const TCBAppServices& services) {
  std::lock_guard<std::mutex> guard(gServicesLock);
  gServices = services;
}

const TCBAppServices& CBAppServices() { return gServices; }

// ---- TCBApp -------------------------------------------------------------------------------------------

TCBApp::TCBApp() {
  if (const auto& first = CBAppServices().BecomeFirstInstance)
    if (!first()) throw ECBAppSecondInstance();
  FStartTime = NowSeconds();
  AddParam("NewWindowReady", Variant(false), 0);
  AddParam("MonitorList", Variant(std::string()), 0);
  AddParam("MonitorChoices", Variant(std::string()), 0);
  AddParam("RequestDelayedCommand", Variant(false), 0);
  const auto& remote = CBAppServices().IsRemoteSession;
  AddParam("IsRemoteDesktopSession", Variant(remote ? remote() : false), 0);
  // The running version, for the pages that show it (About).
  AddParam("ProductVersion", Variant(std::string(kProductVersion)), 0);
}

TCBApp::~TCBApp() = default;

void TCBApp::SetStartParameters(const std::string& parameters) { gStartParameters = parameters; }
const std::string& TCBApp::GetStartParameters() { return gStartParameters; }

namespace {

// Whether the object is the ancestor or lies below it.
bool IsWithin(const IBOMObjectPtr& object, const IBOMObjectPtr& ancestor) {
  for (IBOMObjectPtr at = object; at;) {
    if (at == ancestor) return true;
    auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(at);
    at = slave ? std::dynamic_pointer_cast<IBOMObject>(slave->GetOwner()) : nullptr;
  }
  return false;
}

}  // namespace

void TCBApp::LoadCustom(const IHierStoragePtr& node) {
  TUIApplication::LoadCustom(node);
  // Files of an older version are upgraded here, once: AfterInit saves them at this version, so
  // neither this program nor the center finds them old again, and both work on the same data.
  FUpgradedDocuments.clear();
  struct TFreeRules {
    ~TFreeRules() { FreeConfigUpgradeRules(); }
  } freeRules;
  const std::vector<IBOMObjectPtr> stale = VersionObjectsToUpgrade(Self());
  if (stale.empty()) return;
  UpgradeConfiguration(Self());
  for (const char* document : {"Options", "BL"}) {
    const IBOMObjectPtr root = FindObject(document);
    if (root && std::any_of(stale.begin(), stale.end(), [&](const IBOMObjectPtr& o) { return IsWithin(o, root); }))
      FUpgradedDocuments.push_back(document);
  }
}

void TCBApp::AfterInit() {
  TUIApplication::AfterInit();
  // A converter may write into the other document (the rules take values from the options), so
  // both are saved when either was upgraded.
  if (FUpgradedDocuments.empty()) return;
  for (const auto& [path, command] : {std::pair{"Options", "SaveOptions"}, std::pair{"BL", "SaveSettings"}}) {
    auto element = ElementAt(Self(), path);
    if (!element) continue;
    // The center upgrades what it loads itself: telling it would only make it read the same again.
    auto save = CreateAndRunCommand(element, element, command, "uiwindowapplycommand{\\no_center_notify=-1}");
    const bool saved = save && save->GetResult() == UI_RESULT_HANDLED;
    Log(std::string("TCBApp;App;Upgraded;") + path + (saved ? ";Saved" : ";NotSaved"));
  }
}

namespace {

// The rule model opens its settings windows through this view of the user interface.
class TRuleSettingsWindows : public IRuleSettingsUI {
 public:
  explicit TRuleSettingsWindows(std::shared_ptr<TUI> ui) : FUI(std::move(ui)) {}
  bool ShowWindowInstance(const std::string& instanceName) override {
    auto window = FUI->FindWindow(instanceName);
    if (!window) return false;
    window->Restore();
    window->BringIntoView();
    return true;
  }
  bool OpenSettingsWindow(const std::string& templateName, const std::string& key, const IBOMObjectPtr& modelRoot,
                          const std::string& context,
                          const std::function<bool(const IUIElementPtr&)>& setup) override {
    auto edited = Supports<IUIElement>(modelRoot);
    if (!edited) return false;
    auto window = FUI->OpenWindow(key, context, nullptr, edited, templateName);
    if (!window) return false;
    if (setup && !setup(window->GetEditedElement())) {
      window->Close(true);
      return false;
    }
    return true;
  }

 private:
  std::shared_ptr<TUI> FUI;
};

}  // namespace

void TCBApp::Init(const IBOMObjectOwnerPtr& owner) {
  TUIApplication::Init(owner);
  if (!FInitialized) return;
  FUI = std::dynamic_pointer_cast<TUI>(FindObject("UI"));
  if (!FUI) {
    FInitialized = false;
    return;
  }
  ModelServices().RuleSettingsUIOf = [](const IBOMObjectPtr& object) -> IRuleSettingsUIPtr {
    auto ui = std::dynamic_pointer_cast<TUI>(object);
    return ui ? std::make_shared<TRuleSettingsWindows>(ui) : nullptr;
  };
#ifdef _WIN32
  if (!CreateHandle()) {
    FInitialized = false;
    return;
  }
#endif
  if (const auto& start = CBAppServices().StartMessenger) start(*this);
  if (const auto& timer = CBAppServices().SetUpdateTimer) {
    FUpdateInterval = 100;
    timer(*this, FUpdateInterval);
  }
}

void TCBApp::InitSubObjects() {
  TUIApplication::InitSubObjects();
  Log("TCBApp;App;Started");
  if (!FInitialized) return;
  auto readers = GetSubObjects()->GetItemByName("readers");
  if (!readers) readers = CreateSubObject("readers", "readers");
  auto owner = std::dynamic_pointer_cast<TBOMObject>(readers);
  if (!owner || owner->GetContent()->GetItemByName("MonitorList")) return;
  if (auto reader = CreateBOMObject("reader", "MonitorList")) {
    reader->SetParam("SourceObject", Variant("ML"));
    reader->SetParam("SourceParam", Variant("MMA_Monitor"));
    reader->SetParam("TargetParam", Variant("MonitorList"));
    owner->AddContentItem(reader);
    if (auto slave = Supports<IBOMObjectSlave>(reader); slave && !reader->IsInitialized()) slave->Initialize(owner);
  }
  FReaders = readers;
}

void TCBApp::Done() {
  if (const auto& stop = CBAppServices().StopMessenger) stop(*this);
  FUI.reset();
  if (const auto& kill = CBAppServices().KillUpdateTimer) kill(*this);
  DestroyHandle();
  if (IsUIEventLogEnabled() || CBAppServices().Log) {
    const int64_t seconds = NowSeconds() - FStartTime;
    char text[64];
    std::snprintf(text, sizeof(text), "%lldd %02lld:%02lld:%02lld", static_cast<long long>(seconds / 86400),
                  static_cast<long long>(seconds % 86400 / 3600), static_cast<long long>(seconds % 3600 / 60),
                  static_cast<long long>(seconds % 60));
    Log(std::string("TCBApp;App;Finished;") + text);
  }
  TUIApplication::Done();
}

bool TCBApp::IsChanged() const {
  auto* self = const_cast<TCBApp*>(this);
  for (const char* name : {"BL", "Options"})
    if (auto object = self->FindObject(name); object && object->IsChanged()) return true;
  return false;
}

void TCBApp::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIApplication::ParamChanged(name, oldValue, newValue);
  if (name == "NewWindowReady") {
    if (!newValue.ToBooleanDef(false)) return;
    if (FPendingRequest) {
      FPendingRequest = false;
      RequestCenterCommand();
    }
    // The command line's context is outside input: it may only choose what is shown.
    if (!FStartContextApplied && FUI) {
      FStartContextApplied = true;
      TCenterPendingCommand start;
      ReadPendingCommandParameters(gStartParameters, start);
      if (!start.MainWindowUIContext.empty())
        if (auto window = FUI->GetMainWindow()) ApplyOutsideUIContext(window, start.MainWindowUIContext);
    }
    UpdateCommands();
    if (const auto& trim = CBAppServices().TrimWorkingSet) trim();
  } else if (name == "MonitorList") {
    UpdateMonitorList();
  } else if (name == "RequestDelayedCommand") {
    if (newValue.ToBooleanDef(false)) RequestCenterCommand();
  }
}

void TCBApp::RequestCenterCommand() {
  if (const auto& request = CBAppServices().RequestCenterCommand) request(*this);
}

void TCBApp::OnCenterAnswer(int32_t code, const std::string& data) {
  if (code == 14) {
    RunCenterCommands(data);
    return;
  }
  if (code != 12 || data.empty()) return;
  const auto command = ParseCenterPendingCommand(data);
  if (!command) {
    Log("TCBApp;App;CenterAnswerIgnored");
    return;
  }
  auto window = RunPendingCommand(*command);
  if (window && (command->Command & kCenterCommandBringToFront)) {
    window->Restore();
    window->BringToFront();
  }
}

void TCBApp::RunCenterCommands(const std::string& commands) {
  size_t start = 0;
  while (start < commands.size()) {
    // The center ends each command with a zero byte.
    size_t end = commands.find('\0', start);
    if (end == std::string::npos) end = commands.size();
    const std::string text = commands.substr(start, end - start);
    start = end + 1;
    std::string objectName, commandName, commandData;
    GetNamedValue(text, "ObjectName", '\\', objectName);
    if (!GetNamedValue(text, "CommandName", '\\', commandName)) continue;
    GetNamedValue(text, "CommandData", '\\', commandData);
    if (auto element = Supports<IUIElement>(FindObject(objectName)))
      element->ExecuteNamedCommand(commandName, Variant(commandData));
  }
}

std::shared_ptr<TUIWindow> TCBApp::RunPendingCommand(const TCenterPendingCommand& command) {
  if (!FUI) return nullptr;
  switch (command.Command & ~kCenterCommandBringToFront) {
    case kPendingNewRule:
      return OpenWindowSettings(command.Window, false);
    case kPendingBestRule:
      return OpenWindowSettings(command.Window, true);
    case kPendingExclusion:
      return OpenWindowExclusion(command.Window);
    case kPendingMainWindow: {
      auto window = FUI->FindWindow(command.MainWindowName);
      if (!window) {
        window = FUI->ShowWindow(command.MainWindowName, SelfElement(), nullptr, std::string(), nullptr);
        if (window && !command.MainWindowUIContext.empty()) ApplyOutsideUIContext(window, command.MainWindowUIContext);
      } else if (!command.MainWindowUIContext.empty()) {
        ApplyOutsideUIContext(window, command.MainWindowUIContext);
      }
      return window;
    }
    default:
      return nullptr;
  }
}

std::shared_ptr<TUIWindow> TCBApp::OpenWindowSettings(const TModelWindowInfo& info, bool useMatchingRule) {
  if (!FUI) return nullptr;
  IBOMObjectPtr found;
  bool defaultRule = false;
  if (useMatchingRule) {
    if (info.Wnd != 0) {
      TModelWindowInfo upper = info;
      upper.FileName = UpperAscii(upper.FileName);
      found = AppliedRule(FindObject("BL/window_rules"), upper);
    } else {
      found = FindObject("BL/DefaultWindowRule");
      defaultRule = found != nullptr;
    }
  }
  // A "/" in a caption would make a nested path of the rule's name.
  std::string baseName = info.Wnd != 0 ? info.WindowCaption : std::string();
  for (char& c : baseName)
    if (c == '/') c = '\\';
  std::string key;
  if (found) {
    key = found->GetName();
  } else {
    key = RunGetNewListItemNameCommand(&baseName, ElementAt(Self(), "BL/window_rules"));
  }
  auto window = FUI->OpenWindow(key, std::string(), nullptr, SelfElement(), kSettingsWindow);
  if (!window) return nullptr;
  if (!found) {
    IUIElementPtr copy = window->GetEditedElement();
    if (IUIElementPtr list = ElementAt(copy, "BL/window_rules")) {
      IUIElementPtr rule = RunAddListItemCommand(&baseName, list, false);
      if (rule && info.Wnd != 0) {
        if (auto command = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "UpdateCriterions"))) {
          command->AddParam("WindowHandle", Variant(std::make_shared<TWindowInfoObject>(info)), 0);
          rule->UpdateCommand(command, rule);
          command->SetResult(0);
          rule->HandleCommand(command, rule);
        }
      }
      if (rule) key = rule->GetName();
    }
  }
  if (auto converter = window->FindObject(kUIElementConverter))
    SetOrAdd(converter, "UIElementName",
             Variant(defaultRule ? std::string(ModelPaths::kDefaultRule) : std::string(ModelPaths::kRuleList) + "/" + key));
  if (defaultRule) {
    if (auto reader = window->FindObject(kRuleNameReader)) {
      reader->SetParam("SourceObject", Variant("/ML"));
      reader->SetParam("SourceParam", Variant("RSA_DefaultRuleName"));
    }
    // The default rule keeps its name: no field to type another.
    if (auto row = window->FindObject(kRuleNameRow)) row->SetParam("Visible", Variant(false));
  }
  return window;
}

std::shared_ptr<TUIWindow> TCBApp::OpenWindowExclusion(const TModelWindowInfo& info) {
  if (!FUI) return nullptr;
  IBOMObjectPtr matching;
  if (auto rules = FindObject("BL/window_rules"); rules && !rules->ContentEmpty()) {
    TModelWindowInfo upper = info;
    upper.FileName = UpperAscii(upper.FileName);
    auto content = rules->GetContent();
    for (int i = 0; i < content->GetCount() && !matching; ++i) {
      auto rule = content->ItemSupports<IWindowRule>(i);
      if (rule && rule->IsEnabled() && rule->Matches(upper)) matching = content->GetItemAt(i);
    }
  }
  std::string baseName = matching ? matching->GetName() : info.Wnd != 0 ? info.WindowCaption : std::string();
  const std::string key = RunGetNewListItemNameCommand(&baseName, ElementAt(Self(), "BL/DefaultWindowRule/conditions"));
  auto window = FUI->OpenWindow(key, std::string(), nullptr, SelfElement(), kSettingsWindow);
  if (!window) return nullptr;
  IUIElementPtr copy = window->GetEditedElement();
  if (IUIElementPtr exclusions = ElementAt(copy, "BL/DefaultWindowRule/conditions")) {
    if (auto condition = Supports<IUIElement>(CreateBOMObject("condition", key))) {
      if (auto criterions = condition->FindObject("criterions")) {
        if (matching) {
          if (auto source = matching->FindObject("conditions/DefaultCondition/criterions"))
            if (auto assignable = std::dynamic_pointer_cast<TBOMObject>(source)) assignable->AssignTo(criterions);
        } else if (info.Wnd != 0) {
          if (auto command = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "UpdateCriterions"))) {
            command->AddParam("WindowHandle", Variant(std::make_shared<TWindowInfoObject>(info)), 0);
            if (auto target = Supports<IUIElement>(criterions)) target->HandleCommand(command, target);
          }
        }
      }
      if (auto list = Supports<IUIList>(exclusions)) list->AddItem(condition);
    }
    if (matching)
      if (auto rule = ElementAt(copy, std::string("BL/window_rules/") + matching->GetName()))
        rule->SetParam("Enabled", Variant(false));
  }
  if (auto converter = window->FindObject(kUIElementConverter))
    SetOrAdd(converter, "UIElementName", Variant(std::string(ModelPaths::kExcludedWindows)));
  if (auto reader = window->FindObject(kRuleNameReader)) {
    reader->SetParam("SourceObject", Variant("/ML"));
    reader->SetParam("SourceParam", Variant("AppExcludedNodeCaption"));
  }
  if (auto list = window->FindObject(kExcludedList)) SetOrAdd(list, "UIElementName", Variant(key));
  if (auto panel = window->FindObject(kMainPanel))
    panel->SetParam("CurrentChild", Variant("excluded_windows_detail_panel"));
  return window;
}

void TCBApp::DelayedCommand(uintptr_t command, bool) {
  if (command == 0) return;
  RequestCenterCommand();
  if (command == 3) {
    // An end asked by a later start closes the windows as the user would: each asks about its
    // unsaved edits, and one the user keeps open keeps the program running.
    if (FUI) {
      FUI->ForEachWindow(Variant(), [](void*, const TUIWindowPtr& window, const Variant&) {
        if (window && !window->IsClosing()) window->Close(false);
      }, nullptr);
      if (FUI->ContentEmpty()) FUI->Terminate();
    }
  } else if (command == 6) {
    TCenterPendingCommand page;
    page.Command = kCenterCommandBringToFront | kPendingMainWindow;
    ReadPendingCommandParameters(kScreenSaverPageParameters, page);
    if (auto window = RunPendingCommand(page)) {
      window->Restore();
      window->BringToFront();
    }
  }
}

void TCBApp::UpdateTimer() {
  if (const auto& wanted = CBAppServices().WantedUpdateInterval) {
    const unsigned interval = wanted();
    if (interval != FUpdateInterval)
      if (const auto& timer = CBAppServices().SetUpdateTimer) {
        FUpdateInterval = interval;
        timer(*this, interval);
      }
  }
  UpdateCommands();
  if (const auto& retry = CBAppServices().RetryCenterCommands) retry();
}

void TCBApp::UpdateMonitorList() {
  static thread_local bool updating = false;
  if (updating) return;
  const auto& source = CBAppServices().MonitorMenuItems;
  if (!source) return;
  updating = true;
  try {
    auto ml = FindObject("ML");
    const std::string monitor = ml ? ml->GetParamStr("MMA_Monitor", "Monitor") : std::string("Monitor");
    const std::string multiple =
        ml ? ml->GetParamStr("MMA_MultipleMonitors", "Multiple monitors") : std::string("Multiple monitors");
    const std::string list = BuildMonitorList(source(), monitor, multiple);
    SetParam("MonitorList", Variant(list));
    // What a monitor choice offers: the next monitor, then the monitors by number.
    const std::string next = ml ? ml->GetParamStr("MMA_Next", "Next monitor") : std::string("Next monitor");
    SetParam("MonitorChoices", Variant("-1=" + next + (list.empty() ? "" : ";" + list)));
  } catch (...) {
    updating = false;
    throw;
  }
  updating = false;
}

void TCBApp::UpdateDisplayLayout() {
  auto self = SelfElement();
  if (auto profile = ElementAt(Self(), "Options/MultimonProfiles/81478B69-4AC6-4B07-AD79-0DBE996B7595");
      profile && !profile->IsChanged())
    CreateAndRunCommand(profile, self, "OnCreate", "bomuicommand");
  if (auto desktops = ElementAt(Self(), "Options/VirtualDesktops"))
    CreateAndRunCommand(desktops, self, "UpdateDisplayLayout", "bomuicommand");
}

void TCBApp::RecalcDividerRects() {
  if (auto divider = ElementAt(Self(), "Options/RovivodOvedovi"))
    CreateAndRunCommand(divider, divider, "RecalcRects", "bomuicommand");
}

void TCBApp::SystemSettingsChanged(int code) {
  if (auto registry = ElementAt(Self(), "Options/Registry"))
    CreateAndRunCommand(registry, SelfElement(), "SystemSettingsChanged",
                        "bomuicommand{\\SPIWriteAction=" + std::to_string(code) + "}");
}

void TCBApp::SuspendWindowUndo(bool suspend) {
  if (!FUI) return;
  FUI->ForEachWindow(Variant(), [suspend](void*, const TUIWindowPtr& window, const Variant&) {
    if (auto engine = window ? window->GetUndoRedoEngine() : nullptr) {
      if (suspend) engine->Suspend();
      else engine->Resume();
    }
  }, nullptr);
}

void TCBApp::RunOnEveryWindow(const std::string& commandName) {
  if (!FUI) return;
  FUI->ForEachWindow(Variant(), [&commandName](void*, const TUIWindowPtr& window, const Variant&) {
    if (window) CreateAndRunCommand(window->SelfElement(), window->SelfElement(), commandName, "bomuicommand");
  }, nullptr);
}

void TCBApp::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIApplication::UpdateCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED || command->GetName() != "AppSave") return;
  bool enabled = false;
  for (const auto& [path, name] : {std::pair{"Options", "SaveOptions"}, std::pair{"BL", "SaveSettings"}}) {
    auto element = ElementAt(Self(), path);
    auto save = Supports<IUICommand>(CreateBOMObject("uiwindowapplycommand", name));
    if (!element || !save) continue;
    element->UpdateCommand(save, element);
    enabled = enabled || save->GetEnabled();
  }
  command->SetEnabled(enabled);
  command->SetResult(UI_RESULT_HANDLED);
}

void TCBApp::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIApplication::HandleCommand(command, target);
  if (!command) return;
  const std::string name = command->GetName();
  if (name == "AppSave") {
    int flags = 0;
    // The log names what was written: a save that found nothing changed says so.
    std::string saved;
    // A file that cannot be written (another program holds its lock) throws from deep in the
    // save: caught here, so that the user is told and the edit stays marked.
    std::string why;
    const auto run = [&why](const IUIElementPtr& element, const char* name) -> IUICommandPtr {
      try {
        return CreateAndRunCommand(element, element, name, "uiwindowapplycommand{\\no_center_notify=-1}");
      } catch (const std::exception& error) {
        why += std::string("\r\n") + error.what();
        Log(std::string("TCBApp;App;NotWritten;") + error.what());
        return nullptr;
      }
    };
    if (auto options = ElementAt(Self(), "Options"); options && options->IsChanged()) {
      auto save = run(options, "SaveOptions");
      const bool written = save && save->GetResult() == UI_RESULT_HANDLED;
      saved += written ? ";options" : ";options not written";
      if (written) flags = static_cast<int>(save->GetParam("reload_flags", Variant(0)).ToIntegerDef(0));
    }
    if (auto rules = ElementAt(Self(), "BL"); rules && rules->IsChanged()) {
      auto save = run(rules, "SaveSettings");
      const bool written = save && save->GetResult() == UI_RESULT_HANDLED;
      saved += written ? ";rules" : ";rules not written";
      if (written && save->ParamExists("reload_flags")) flags |= 4;
    }
    if (const auto& send = CBAppServices().SendCenterCommand)
      for (const auto& message : AppSaveCenterCommands(flags)) send(message.Code, message.Data);
    Log("TCBApp;App;AppSave" + (saved.empty() ? std::string(";nothing changed") : saved));
    if (saved.find("not written") != std::string::npos) {
      // The edits stay marked (the model keeps them changed, the window its failed save), so the
      // next save and every way out ask again; the user learns now why nothing was written.
      std::string files;
      for (const auto& [path, fallback] : {std::pair{"Options", "Options.ini"}, std::pair{"BL", ModelPaths::kRulesFileName}})
        if (auto element = ElementAt(Self(), path); element && element->IsChanged()) {
          std::string file = element->GetParamStr("OwnStorageFileName");
          files += "\r\n" + TBOMObject::ResolveStorageFile(file.empty() ? std::string(fallback) : file);
        }
      ShowUIMessageBox(OwnerWindowHandleOf(target ? IBOMObjectPtr(target) : Self()),
                       "Your changes could not be saved:" + files + (why.empty() ? std::string() : "\r\n" + why) +
                           "\r\n\r\nAnother program holds the file or its lock file (the same name with "
                           "\".lock\" added), or the file cannot be written. Your changes are kept: save again "
                           "once that program has let go of the file.",
                       "Zelquar", 0x30 /* MB_OK | MB_ICONWARNING */);
      command->SetResult(UI_RESULT_CANCELLED);
      return;
    }
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "VerifyChanges") {
    // The main window asks before it commits its copy of the configuration (the target).
    const IBOMObjectPtr edited = target ? IBOMObjectPtr(target) : Self();
    VerifyRules(command, edited);
    VerifyUploadAddress(command, edited);
  } else if (name == "uiresetchangedstatus") {
    auto root = target ? IBOMObjectPtr(target) : Self();
    for (const char* path : {"Options", "BL"})
      if (auto object = root->FindObject(path)) object->SetParam("Changed", Variant(false));
  }
}

void RegisterCBAppClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TCBApp>("App"); });
}
