#include "config/windows/BOM_UI_ProgramCommands.h"

#include <mutex>

#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_Window.h"
#include "support/GeneralClasses.h"
#include "support/Routines.h"

namespace {

TUIProgramServices StandIns() {
  TUIProgramServices s;
  s.IsCenterInstancePresent = [] { return false; };
  s.IsCenterRunning = [] { return false; };
  s.SendCenterCommand = [](int32_t) {};
  s.StartCenter = [] {};
  s.ShowHelpTopic = [](const std::string&) {};
  s.OpenProductWebPage = [](int, const std::string&) {};
  s.BackupConfiguration = [](const std::string&, std::string& error) {
    error = "The backup is not available.";
    return false;
  };
  s.RestoreConfiguration = [](const std::string&, std::string& error) {
    error = "The restore is not available.";
    return false;
  };
  s.ShowError = [](const std::string&, const std::string&) {};
  s.FileExists = [](const std::string&) { return false; };
  s.SendConfiguration = [](const TUISendConfigRequest&) {};
  s.ReadEnabledTaskbars = [] { return std::string(); };
  s.WriteEnabledTaskbars = [](const std::string&) {};
  s.SendToReceiver = [](const std::string&, int32_t, const std::string&) {};
  s.Milliseconds = [] { return uint64_t{0}; };
  s.PumpFor = [](unsigned) {};
  return s;
}

TUIProgramServices& Services() {
  static TUIProgramServices services = StandIns();
  return services;
}

TUIFocusedObjectProvider& FocusedObject() {
  static TUIFocusedObjectProvider provider;
  return provider;
}

template <class F>
void Take(F& target, const F& source) {
  if (source) target = source;
}

void SetOrAdd(IBOMObject& object, std::string_view name, const Variant& value, uint8_t flags = 0) {
  if (object.ParamExists(name)) object.SetParam(name, value);
  else object.AddParam(name, value, flags);
}

// Icon, hint and label of one of the two states; a missing source keeps the target's value.
void ShowState(TUICommand& command, const std::string& prefix) {
  const struct {
    const char* source;
    const char* target;
  } rows[] = {{"Icon", "Icon"}, {"Hint", "Hint"}, {"Caption", "LabelCaption"}};
  for (const auto& row : rows) {
    const std::string source = prefix + row.source;
    const Variant current = command.GetParam(row.target, Variant(std::string()));
    SetOrAdd(command, row.target, command.GetParam(source, current));
  }
}

void AddTexts(TUICommand& command, std::initializer_list<const char*> names) {
  for (const char* name : names) command.AddParam(name, Variant(std::string()), BOM_PARAM_STORED);
}

}  // namespace

void SetUIProgramServices(const TUIProgramServices& s) {
  TUIProgramServices& t = Services();
  t = StandIns();
  Take(t.IsCenterInstancePresent, s.IsCenterInstancePresent);
  Take(t.IsCenterRunning, s.IsCenterRunning);
  Take(t.SendCenterCommand, s.SendCenterCommand);
  Take(t.StartCenter, s.StartCenter);
  Take(t.ShowHelpTopic, s.ShowHelpTopic);
  Take(t.OpenProductWebPage, s.OpenProductWebPage);
  Take(t.BackupConfiguration, s.BackupConfiguration);
  Take(t.RestoreConfiguration, s.RestoreConfiguration);
  Take(t.ShowError, s.ShowError);
  Take(t.FileExists, s.FileExists);
  Take(t.SendConfiguration, s.SendConfiguration);
  Take(t.ReadEnabledTaskbars, s.ReadEnabledTaskbars);
  Take(t.WriteEnabledTaskbars, s.WriteEnabledTaskbars);
  Take(t.SendToReceiver, s.SendToReceiver);
  Take(t.Milliseconds, s.Milliseconds);
  Take(t.PumpFor, s.PumpFor);
}

const TUIProgramServices& UIProgramServices() { return Services(); }

void SetUIFocusedObjectProvider(TUIFocusedObjectProvider provider) { FocusedObject() = std::move(provider); }

// ---- the center ----------------------------------------------------------------------------------

TUILoadUnloadControlCenterCommand::TUILoadUnloadControlCenterCommand() {
  FTypeName = "uiloadunloadcentercommand";
  AddTexts(*this, {"LoadIcon", "LoadCaption", "LoadHint", "UnloadIcon", "UnloadCaption", "UnloadHint",
                   "LabelCaption"});
}

void TUILoadUnloadControlCenterCommand::Update() {
  TUICommand::Update();
  ShowState(*this, Services().IsCenterInstancePresent() ? "Unload" : "Load");
  SetEnabled(true);
  SetResult(UI_RESULT_HANDLED);
}

void TUILoadUnloadControlCenterCommand::Execute() {
  TUICommand::Execute();
  if (Services().IsCenterInstancePresent()) {
    Services().SendCenterCommand(3);
    return;
  }
  Services().StartCenter();
  SetResult(UI_RESULT_HANDLED);
}

TUISuspendResumeControlCenterCommand::TUISuspendResumeControlCenterCommand() {
  FTypeName = "uisuspendresumecentercommand";
  AddTexts(*this, {"SuspendIcon", "SuspendCaption", "SuspendHint", "ResumeIcon", "ResumeCaption", "ResumeHint",
                   "LabelCaption"});
}

void TUISuspendResumeControlCenterCommand::Update() {
  TUICommand::Update();
  ShowState(*this, Services().IsCenterRunning() ? "Suspend" : "Resume");
  SetEnabled(Services().IsCenterInstancePresent());
  SetResult(UI_RESULT_HANDLED);
}

void TUISuspendResumeControlCenterCommand::Execute() {
  TUICommand::Execute();
  Services().SendCenterCommand(Services().IsCenterRunning() ? 10 : 11);
  SetResult(UI_RESULT_HANDLED);
}

// ---- help and web pages --------------------------------------------------------------------------

TUIShowHelpCommand::TUIShowHelpCommand() { FTypeName = "uishowhelpcommand"; }

void TUIShowHelpCommand::Update() {
  TUICommand::Update();
  SetEnabled(true);
  SetResult(UI_RESULT_HANDLED);
}

std::string TUIShowHelpCommand::HelpTopic() {
  if (ParamExists("HTMLHelpPage"))
    return GetParamStr("HTMLHelpPage") + (ParamExists("HTMLHelpID") ? GetParamStr("HTMLHelpID") : std::string());
  IBOMObjectPtr control = FocusedObject() ? FocusedObject()() : nullptr;
  if (!control) {
    // The focused control of the command's own window, or the window itself.
    for (IBOMObjectPtr owner = Self(); owner && !control;) {
      if (auto window = std::dynamic_pointer_cast<TUIWindow>(owner)) {
        const std::string path = window->GetParamStr("ActiveControl", "-undefined-");
        control = path.empty() || path == "-undefined-" ? nullptr : window->FindObject(path);
        if (!control) control = window;
      }
      auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(owner);
      owner = slave ? std::dynamic_pointer_cast<IBOMObject>(slave->GetOwner()) : nullptr;
    }
  }
  std::string page, id;
  bool hasPage = false, hasId = false;
  // Each part from the nearest control that has it.
  while (control && !(hasPage && hasId)) {
    if (!hasPage && control->ParamExists("HTMLHelpPage")) {
      page = control->GetParamStr("HTMLHelpPage");
      hasPage = true;
    }
    if (!hasId && control->ParamExists("HTMLHelpID")) {
      id = control->GetParamStr("HTMLHelpID");
      hasId = true;
    }
    if (std::dynamic_pointer_cast<TUIWindow>(control)) break;
    auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(control);
    control = slave ? std::dynamic_pointer_cast<IBOMObject>(slave->GetOwner()) : nullptr;
  }
  return hasPage ? page + id : std::string();
}

void TUIShowHelpCommand::Execute() {
  TUICommand::Execute();
  Services().ShowHelpTopic(HelpTopic());
}

TUIVisitWebPageCommand::TUIVisitWebPageCommand() {
  FTypeName = "uivisitwebpagecommand";
  AddParam("PageId", Variant(0), BOM_PARAM_STORED);
  AddParam("PageSource", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIVisitWebPageCommand::Update() {
  TUICommand::Update();
  SetEnabled(true);
  SetResult(UI_RESULT_HANDLED);
}

void TUIVisitWebPageCommand::Execute() {
  TUICommand::Execute();
  Services().OpenProductWebPage(GetParamInt("PageId", 0), GetParamStr("PageSource"));
}

// ---- backup, restore, send -----------------------------------------------------------------------

TUIBackupConfigCommand::TUIBackupConfigCommand() {
  FTypeName = "uibackupconfigcommand";
  AddParam("FileName", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIBackupConfigCommand::Execute() {
  const std::string file = GetParamStr("FileName");
  if (file.empty()) return;
  std::string error;
  if (!Services().BackupConfiguration(file, error)) Services().ShowError("BRC_BackupError_Title", error);
}

TUIRestoreConfigCommand::TUIRestoreConfigCommand() {
  FTypeName = "uirestoreconfigcommand";
  AddParam("FileName", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIRestoreConfigCommand::Execute() {
  const std::string file = GetParamStr("FileName");
  if (file.empty() || !Services().FileExists(file)) return;
  const TUIProgramServices& s = Services();
  const bool centerWasPresent = s.IsCenterInstancePresent();
  if (centerWasPresent) {
    s.SendCenterCommand(3);
    // A center that does not exit is given up on: files it still holds are not replaced.
    const uint64_t start = s.Milliseconds();
    while (s.IsCenterInstancePresent()) {
      if (s.Milliseconds() - start >= kRestoreCenterWaitMs) {
        s.ShowError("BRC_RestoreError_Title", "The center did not exit; nothing was restored.");
        return;
      }
      s.PumpFor(kRestoreCenterPollMs);
    }
  }
  std::string error;
  const bool restored = s.RestoreConfiguration(file, error);
  if (!restored) s.ShowError("BRC_RestoreError_Title", error);
  if (centerWasPresent) s.StartCenter();
  if (!restored) return;
  IBOMObjectPtr root = GetRoot();
  if (root) SetOrAdd(*root, "NeedToRestart", Variant(true), BOM_PARAM_STORED);
  TUIPtr ui = root ? std::dynamic_pointer_cast<TUI>(root->FindObject("UI")) : nullptr;
  if (!ui) ui = FindUIRoot(Self());
  if (!ui) return;
  SetOrAdd(*ui, "NeedToRestart", Variant(true), BOM_PARAM_STORED);
  ui->ForEachWindow(Variant(), [](void*, const TUIWindowPtr& window, const Variant&) { window->Close(true); },
                    nullptr);
}

TUISendConfigCommand::TUISendConfigCommand() {
  FTypeName = "uisendconfigcommand";
  AddParam("SendToName", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("SendToAddress", Variant(std::string()), BOM_PARAM_STORED);
}

void TUISendConfigCommand::Execute() {
  TUISendConfigRequest request;
  IBOMObjectPtr root = GetRoot();
  TUIPtr ui = root ? std::dynamic_pointer_cast<TUI>(root->FindObject("UI")) : nullptr;
  if (!ui) ui = FindUIRoot(Self());
  if (ui)
    if (TUIWindowPtr main = ui->GetMainWindow(); main && main->HasVCLControl())
      request.MainWindow = main->GetVCLControl()->NativeHandle();
  request.RecipientName = GetParamStr("SendToName");
  request.RecipientAddress = GetParamStr("SendToAddress");
  request.ToSupport = SameTextAscii(request.RecipientAddress, kSupportMailAddress);
  Services().SendConfiguration(request);
  SetResult(UI_RESULT_HANDLED);
}

// ---- taskbars ------------------------------------------------------------------------------------

std::string EnableAllTaskbars(const std::string& value) {
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(value, pairs, ',', '=');
  std::string joined;
  for (const auto& pair : pairs) {
    if (pair[0].empty()) continue;
    if (!joined.empty()) joined += ',';
    joined += pair[0] + "=1";
  }
  return joined;
}

TUIUnhideTaskbarsCommand::TUIUnhideTaskbarsCommand() { FTypeName = "uiunhidetaskbarscommand"; }

void TUIUnhideTaskbarsCommand::Execute() {
  TUICommand::Execute();
  Services().WriteEnabledTaskbars(EnableAllTaskbars(Services().ReadEnabledTaskbars()));
  Services().SendToReceiver("ZevezeveRadudaz", 2, "2");
}

void RegisterUIProgramCommandClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUICommandClasses();
    RegisterObjectClass<TUILoadUnloadControlCenterCommand>("uiloadunloadcentercommand");
    RegisterObjectClass<TUISuspendResumeControlCenterCommand>("uisuspendresumecentercommand");
    RegisterObjectClass<TUIShowHelpCommand>("uishowhelpcommand");
    RegisterObjectClass<TUIVisitWebPageCommand>("uivisitwebpagecommand");
    RegisterObjectClass<TUIBackupConfigCommand>("uibackupconfigcommand");
    RegisterObjectClass<TUIRestoreConfigCommand>("uirestoreconfigcommand");
    RegisterObjectClass<TUISendConfigCommand>("uisendconfigcommand");
    RegisterObjectClass<TUIUnhideTaskbarsCommand>("uiunhidetaskbarscommand");
  });
}
