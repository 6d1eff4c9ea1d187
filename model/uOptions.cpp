#include "model/uOptions.h"

#include <cmath>
#include <mutex>
#include <stdexcept>

#include "uicore/BOM_UI_Converters.h"
#include "model/uModelServices.h"
#include "model/uRegistryOptions.h"
#include "objectmodel/core/BOMTemplates.h"
#include "support/Routines.h"
#ifdef _WIN32
#include "support/Version.h"
#endif

namespace {

constexpr uint8_t kStored = BOM_PARAM_STORED;
constexpr char kSaveOptions[] = "SaveOptions";
constexpr char kUndefined[] = "-undefined-";

std::string CommandName(const IUICommandPtr& command) {
  return command ? command->GetName() : std::string();
}

struct TInterfaceFont {
  std::mutex Lock;
  std::string Name = "MS Shell Dlg";
  int Height = 0;
  int Size = 8;
};

TInterfaceFont& InterfaceFont() {
  static TInterfaceFont font;
  return font;
}

// The default font's size in points from its height in pixels.
int PointsOfHeight(int height) {
  const int ppi = ModelServices().ScreenPixelsPerInch ? ModelServices().ScreenPixelsPerInch() : 96;
  if (height == 0 || ppi <= 0) return 8;
  return static_cast<int>(std::lround(-static_cast<double>(height) * 72.0 / ppi));
}

std::string QuotedCenterPath() {
  const auto& path = ModelServices().CenterProgramPath;
  return "\"" + (path ? path() : std::string()) + "\"";
}

}  // namespace

// ---- routines the option groups share ----

std::string OptionsItemDisplayValue(const IUIElementPtr& item) {
  if (!item) return std::string();
  const std::string displayName = item->GetParamStr("DisplayName", kUndefined);
  if (displayName != kUndefined) return displayName;
  const std::string actionName = item->GetParamStr("action_name", kUndefined);
  const IBOMObjectPtr actions = FindTemplate("ActionsPredefinedStructure");
  const IUIElementPtr action = Supports<IUIElement>(
      actions && !actionName.empty() && actionName != kUndefined ? actions->FindObject(actionName) : nullptr);
  if (!action) return std::string();
  const IUICommandPtr command =
      CreateAndRunCommand(action, item, "uigetagentdisplayvalue", "bomuicommand{\\AgentDisplayValue=}");
  if (!command || command->GetResult() != UI_RESULT_HANDLED) return std::string();
  return command->GetParamStr("AgentDisplayValue");
}

bool SetTemplateValueLists(const IBOMObjectPtr& element, const std::string& templateName,
                           const std::string& textParam, const std::string& skip) {
  const IBOMObjectPtr source = FindTemplate(templateName);
  if (!element || !source) return false;
  std::string names, texts;
  bool first = true;
  if (const IBOMCollectionPtr content = source->GetContent()) {
    for (int i = 0; i < content->GetCount(); ++i) {
      const IBOMObjectPtr item = content->GetItemAt(i);
      if (!item || (!skip.empty() && item->GetName() == skip)) continue;
      if (!first) {
        names += ";";
        texts += ";";
      }
      first = false;
      names += item->GetName();
      texts += item->GetParamStr(textParam);
    }
  }
  element->AddParam("ValuesMapping", Variant(names), 0);
  element->AddParam("DisplayValues", Variant(texts), 0);
  return true;
}

IBOMObjectPtr CommandTemplateItem(const IUICommandPtr& command) {
  if (!command) return nullptr;
  const std::string name = command->GetParamStr("TemplateName", kUndefined);
  if (name.empty() || name == kUndefined) return nullptr;
  const IBOMObjectPtr templates = FindTemplate(command->GetParamStr("TemplatePath", kUndefined));
  return templates ? templates->FindObject(name) : nullptr;
}

IUIElementPtr CreateCustomListItem(const IUICommandPtr& command, const IUIListPtr& list,
                                   const IBOMObjectPtr& templateItem, const std::string& baseName) {
  if (!command || !list || !templateItem) return nullptr;
  const std::string type = templateItem->ParamExists("CreatedElementType")
                               ? templateItem->GetParamStr("CreatedElementType")
                               : command->GetParamStr("CreatedElementType", kUndefined);
  const std::string name = list->MakeUniqueItemName(command->GetParamStr("BaseName", baseName),
                                                    command->GetParamInt("FirstIndex", 1), "_", true);
  const IUIElementPtr item = Supports<IUIElement>(CreateBOMObject(type, name));
  if (!item) return nullptr;
  item->AddParam("Custom", Variant(std::string()), kStored);
  templateItem->AssignTo(item);
  CreateAndRunCommand(item, list, "OnCreate", "bomuicommand");
  return list->AddItem(item);
}

// ---- the interface font ----

std::string InterfaceDefaultFontName() {
  std::lock_guard<std::mutex> guard(InterfaceFont().Lock);
  return InterfaceFont().Name;
}

void SetInterfaceDefaultFontName(const std::string& name) {
  std::lock_guard<std::mutex> guard(InterfaceFont().Lock);
  InterfaceFont().Name = name.substr(0, 31);
}

int InterfaceDefaultFontHeight() {
  std::lock_guard<std::mutex> guard(InterfaceFont().Lock);
  return InterfaceFont().Height;
}

int InterfaceFontSize() {
  std::lock_guard<std::mutex> guard(InterfaceFont().Lock);
  return InterfaceFont().Size;
}

void ApplyInterfaceFontSize(int size) {
  if (size == 0) return;
  const int ppi = ModelServices().ScreenPixelsPerInch ? ModelServices().ScreenPixelsPerInch() : 96;
  std::lock_guard<std::mutex> guard(InterfaceFont().Lock);
  InterfaceFont().Height = -static_cast<int>(std::lround(static_cast<double>(size) * ppi / 72.0));
  InterfaceFont().Size = size;
}

void ResetInterfaceFont() {
  std::lock_guard<std::mutex> guard(InterfaceFont().Lock);
  InterfaceFont().Name = "MS Shell Dlg";
  InterfaceFont().Height = 0;
  InterfaceFont().Size = 8;
}

// ---- TOptions ----

TOptions::TOptions() {
  FTypeName = "Options";
  FElementName = "Options";
  AddParam("IconValue", Variant(std::string()), 0);
}

void TOptions::UpdateCustomItemCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  const std::string name = CommandName(command);
  if (name == "DeleteListItem") {
    command->SetEnabled(command->GetEnabled() && target && target->ParamExists("Custom"));
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "CreateNewElement") {
    command->SetEnabled(true);
    command->SetResult(UI_RESULT_HANDLED);
  }
}

// ---- TGlobalOptions ----

TGlobalOptions::TGlobalOptions() {
  FContentElementName = "Options";
}

int TGlobalOptions::GetReloadFlags() const {
  return (FRegistryOptionsChanged ? 2 : 0) + (FReloadNeeded ? 1 : 0);
}

void TGlobalOptions::ComputeReloadFlags() {
  FRegistryOptionsChanged = false;
  FReloadNeeded = false;
  if (ContentEmpty()) return;
  auto content = ContentList();
  for (int i = 0; i < content->GetCount(); ++i) {
    auto group = content->GetItemAt(i);
    if (!group || !group->IsChanged()) continue;
    if (group->GetTypeName() == "REGISTRYOPTIONS") {
      FRegistryOptionsChanged = true;
      if (group->GetParamBool("force_reload", false)) FReloadNeeded = true;
    } else if (!group->GetParamBool("no_center_notify", false)) {
      FReloadNeeded = true;
    }
  }
}

bool TGlobalOptions::SaveContentRelative(const IHierStoragePtr& node, IBOMObject* tmpl) {
  ComputeReloadFlags();
  return TOptions::SaveContentRelative(node, tmpl);
}

void TGlobalOptions::SaveContent(const IHierStoragePtr& node) {
  ComputeReloadFlags();
  TOptions::SaveContent(node);
}

void TGlobalOptions::ClearChanged() {
  if (FNotifyCenter) {
    FNotifyCenter = false;
    const std::string flags = std::to_string(GetReloadFlags());
    const auto& notify = ModelServices().NotifyCenterOptionsSaved;
    if (flags != "0" && notify && notify(flags) == TCenterNotifyResult::Failed)
      ModelLog("SaveOptions", "the center could not be told that the options were saved");
  }
  TOptions::ClearChanged();
}

void TGlobalOptions::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::UpdateCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  if (CommandName(command) != kSaveOptions) return;
  command->SetEnabled(target && target->IsChanged());
  command->SetResult(UI_RESULT_HANDLED);
}

void TGlobalOptions::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::HandleCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  if (CommandName(command) != kSaveOptions) return;
  // Groups with derived params bring them up to date before anything is written.
  if (!ContentEmpty()) {
    auto content = ContentList();
    for (int i = 0; i < content->GetCount(); ++i) {
      auto group = Supports<IUIElement>(content->GetItemAt(i));
      auto object = content->GetItemAt(i);
      if (group && object->GetParamBool("notify_on_save", false)) group->HandleCommand(command, target);
    }
  }
  FNotifyCenter = !command->ParamExists("no_center_notify");
  const bool notifyHere = FNotifyCenter;
  Save(nullptr);
  FNotifyCenter = false;
  command->SetResult(UI_RESULT_HANDLED);
  // A caller that saves several documents sends the center one message for all of them.
  if (!notifyHere) command->AddParam("reload_flags", Variant(std::to_string(GetReloadFlags())), 0);
}

// ---- TGeneralOptions ----

TGeneralOptions::TGeneralOptions() {
  FTypeName = "GENERALOPTIONS";
  AddParam("enable_rule_settings", Variant(true), kStored);
  AddParam("enable_rule_settings_button", Variant(true), kStored);
  AddParam("run_at_startup", Variant(true), kStored);
}

void TGeneralOptions::Init(const IBOMObjectOwnerPtr& owner) {
  TOptions::Init(owner);
  if (!IsInitialized()) return;
  std::string value;
  const auto& read = ModelServices().ReadStartupEntry;
  if (!read || !read(value)) return;
  FParams.SetValue("run_at_startup", Variant(SameTextAscii(value, QuotedCenterPath())));
}

void TGeneralOptions::ClearChanged() {
  const auto& services = ModelServices();
  if (GetParamBool("run_at_startup", true)) {
    if (services.WriteStartupEntry) services.WriteStartupEntry(QuotedCenterPath());
  } else if (services.DeleteStartupEntry) {
    services.DeleteStartupEntry();
  }
  TOptions::ClearChanged();
}

// ---- TUserInterfaceOptions ----

TUserInterfaceOptions::TUserInterfaceOptions() {
  FTypeName = "UserInterfaceOptions";
  AddParam("no_center_notify", Variant(true), 0);
  AddParam("FontName", Variant(InterfaceDefaultFontName()), kStored);
  AddParam("FontSize", Variant(PointsOfHeight(InterfaceDefaultFontHeight())), kStored);
}

void TUserInterfaceOptions::Init(const IBOMObjectOwnerPtr& owner) {
  TOptions::Init(owner);
  if (!IsInitialized()) return;
  const std::string name = GetParamStr("FontName");
  if (!name.empty()) SetInterfaceDefaultFontName(name);
  const int size = GetParamInt("FontSize", 8);
  if (size != 0 && size != 8) ApplyInterfaceFontSize(size);
}

void TUserInterfaceOptions::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TOptions::ParamChanged(name, oldValue, newValue);
  if (SameTextAscii(name, "FontSize")) {
    int size = 0;
    try {
      size = newValue.AsInteger();
    } catch (const std::exception&) {
      return;
    }
    ApplyInterfaceFontSize(size);
  }
}

// ---- TRegistryOptions ----

TRegistryOptions::TRegistryOptions() {
  FTypeName = "REGISTRYOPTIONS";
}

void TRegistryOptions::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::HandleCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  if (CommandName(command) != "SystemSettingsChanged" || ContentEmpty()) return;
  auto content = ContentList();
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto item = Supports<IUIElement>(content->GetItemAt(i))) item->HandleCommand(command, item);
}

TConsoleSupportOptions::TConsoleSupportOptions() {
  FTypeName = "CONSOLESUPPORTOPTIONS";
}

// ---- plain groups ----

TGhostWindowOptions::TGhostWindowOptions() {
  FTypeName = "GHOSTWINDOWOPTIONS";
  AddParam("modifiers_enabled", Variant(false), kStored);
  AddParam("modifiers", Variant(std::string()), kStored);
}

TTransparentWindowOptions::TTransparentWindowOptions() {
  FTypeName = "TRANSPARENTWINDOWOPTIONS";
  AddParam("smooth_transparency", Variant(false), kStored);
}

TWindowRollupOptions::TWindowRollupOptions() {
  FTypeName = "WINDOWROLLUPOPTIONS";
  AddParam("smooth_rollup", Variant(false), kStored);
#ifdef _WIN32
  if (IsWindowsVersionAtLeast(6, 1))
#endif
    AddParam("rollup_to_navigation_bar", Variant(false), kStored);
}

TAlignOptions::TAlignOptions() {
  FTypeName = "ALIGNACTIONOPTIONS";
  AddParam("show_moving_tooltip", Variant(true), kStored);
}

TMoveToMonitorOptions::TMoveToMonitorOptions() {
  FTypeName = "MOVETOMONITOROPTIONS";
  AddParam("compatibility_mode", Variant(false), kStored);
}

TWindowSnappingOptions::TWindowSnappingOptions() {
  FTypeName = "WINDOWSNAPPINGOPTIONS";
}

bool TWindowSnappingOptions::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                               const Variant& newValue) {
  if (SameTextAscii(name, "modifiers") && SameTextAscii(newValue.AsString(), "0")) return false;
  return TOptions::VerifyParamChange(name, oldValue, object, newValue);
}

// ---- registration ----

void RegisterOptionsClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TUIElement>("CAPTIONBUTTONSOPTIONSITEM");
    RegisterObjectClass<TGlobalOptions>("Options");
    RegisterObjectClass<TGeneralOptions>("GENERALOPTIONS");
    RegisterObjectClass<TRegistryOptions>("REGISTRYOPTIONS");
    RegisterObjectClass<TConsoleSupportOptions>("CONSOLESUPPORTOPTIONS");
    RegisterObjectClass<TUserInterfaceOptions>("UserInterfaceOptions");
    RegisterRegistryOptionsClasses();
    SetInterfaceFontSizeSource([] { return InterfaceFontSize(); });
  });
}
