#include "config/windows/BOM_UI_Window.h"

#include <algorithm>
#include <cstdio>

#include "config/controls/BOM_UI_Context.h"
#include "config/controls/BOM_UI_InputWidgets.h"
#include "uicore/BOM_UI_EventLog.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_Root.h"
#include "support/Routines.h"

namespace {

TUIWindowFormFactory& FormFactory() {
  static TUIWindowFormFactory factory;
  return factory;
}

constexpr int kNotSet = -32768;
constexpr char kDefaultFontName[] = "MS Sans Serif";
constexpr int kDefaultFontSize = 8;
constexpr int kModalResultOK = 1;
constexpr int kModalResultCancel = 2;
constexpr unsigned kMessageBoxWarning = 0x30;  // MB_OK | MB_ICONWARNING

void SetOrAddParam(const IBOMObjectPtr& object, std::string_view name, const Variant& value, uint8_t flags) {
  if (!object) return;
  if (object->ParamExists(name)) object->SetParam(name, value);
  else object->AddParam(name, value, flags);
}

std::string FormatOpenTime(std::chrono::steady_clock::duration elapsed) {
  long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  if (seconds < 0) seconds = 0;
  const long long days = seconds / 86400;
  seconds %= 86400;
  char text[64];
  std::snprintf(text, sizeof text, "%lld %02lld:%02lld:%02lld", days, seconds / 3600, (seconds / 60) % 60,
                seconds % 60);
  return text;
}

}  // namespace

void SetUIWindowFormFactory(TUIWindowFormFactory factory) { FormFactory() = std::move(factory); }

TUIWindow::TUIWindow() {
  FTypeName = "window";
  AddParam("Position", Variant("poDesigned"), BOM_PARAM_STORED);
  AddParam("WindowState", Variant("wsNormal"), BOM_PARAM_STORED);
  AddParam("BorderStyle", Variant("bsSizeable"), BOM_PARAM_STORED);
  AddParam("Modal", Variant(false), BOM_PARAM_STORED);
  AddParam("Transactioned", Variant(false), BOM_PARAM_STORED);
  AddParam("CloseQueryCommand", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("Left", Variant(kNotSet), BOM_PARAM_STORED);
  AddParam("Top", Variant(kNotSet), BOM_PARAM_STORED);
  AddParam("RandomName", Variant(false), BOM_PARAM_STORED);
  AddParam("IntersessionParams", Variant("Left;Top;Width;Height;WindowState"), BOM_PARAM_STORED);
  AddParam("ModalResult", Variant(0), 0);
}

TUIWindow::~TUIWindow() = default;

// ---- life cycle ----------------------------------------------------------------------------------

void TUIWindow::Init(const IBOMObjectOwnerPtr& owner) {
  auto ui = std::dynamic_pointer_cast<TUI>(owner);
  if (!ui) {
    // A window lives only under the UI root.
    FOwner = owner;
    FInitialized = false;
    return;
  }
  FUI = ui;
  TUIControl::Init(owner);
  if (!IsInitialized()) return;
  if (!ParamExists("FontName")) AddParam("FontName", Variant("MS Sans Serif"), 0);
}

void TUIWindow::AfterInit() {
  TUIControl::AfterInit();
  if (!GetParamBool("RandomName", false)) return;
  auto ui = GetUI();
  if (!ui) return;
  // Instances share one preferences entry under the name they were described by.
  const std::string described = GetName();
  if (!ParamExists("Alias")) AddParam("Alias", Variant(described), BOM_PARAM_STORED);
  SetName(ui->MakeRandomWindowName(described));
}

void TUIWindow::Done() {
  if (auto element = GetUIElement(); element && element->ParamExists("WindowObject"))
    element->SetParam("WindowObject", Variant());
  const bool transactioned = GetParamBool("Transactioned", false);
  IUIElementPtr edited = GetUIElement();
  TUIControl::Done();
  // Only the window's own transactions go with it, never an element it was given.
  if (transactioned) {
    DiscardTransaction(FResult);
    DiscardTransaction(edited);
  }
  FResult.reset();
  FForm.reset();
  FUI.reset();
}

std::string TUIWindow::GetPath() const {
  const std::string alias = GetParamStr("Alias");
  if (!FClosing || alias.empty()) return TUIControl::GetPath();
  auto owner = GetOwner();
  if (!owner) return "/";
  if (owner->IsRoot()) return "/" + alias;
  return owner->GetPath() + "/" + alias;
}

// ---- the form ------------------------------------------------------------------------------------

std::unique_ptr<IControlWidget> TUIWindow::CreateVCLControl() {
  std::unique_ptr<IControlWidget> widget = TUIControl::CreateVCLControl();
  if (widget && FormFactory()) FForm = FormFactory()(widget.get());
  if (FForm) {
    FForm->SetHandler(this);
    FForm->SetOwnerWindow(FOwnerWindow);
  }
  return widget;
}

void TUIWindow::DestroyVCLControl() {
  if (FForm) FForm->SetHandler(nullptr);
  FForm.reset();
  TUIControl::DestroyVCLControl();
}

void TUIWindow::Realize() {
  TUIControl::Realize();
  if (!FWidget) return;
  const bool placed = IntParam("Left", kNotSet) != kNotSet && IntParam("Top", kNotSet) != kNotSet;
  const std::string position = GetParamStr("Position", "poDesigned");
  if (FForm) FForm->SetDefaultMonitor(TUIFormDefaultMonitor::Desktop);
  if (placed && !SameTextAscii(position, "poDesigned")) {
    // A stored place wins over the described position, as long as a monitor shows it.
    EnsureOnMonitor();
  } else if (SameTextAscii(position, "poMainFormCenter")) {
    // Opened over the form the user works in: centred on that form's monitor, on the screen's
    // centre when that is the monitor the form is on anyway.
    if (!FForm || FForm->SharesMonitorWithActiveForm()) {
      PushWidgetText("Position", "poScreenCenter");
    } else {
      FForm->SetDefaultMonitor(TUIFormDefaultMonitor::ActiveForm);
      PushWidgetText("Position", position);
    }
  } else {
    PushWidgetText("Position", position);
  }
  if (FForm) FForm->ApplyDefaultFont(kDefaultFontName, kDefaultFontSize);
  if (ParamExists("Caption")) FWidget->SetCaption(GetParamStr("Caption"));
  PushWidgetText("WindowState", GetParamStr("WindowState", "wsNormal"));
  PushWidgetText("BorderStyle", GetParamStr("BorderStyle", "bsSizeable"));
  if (IsUIEventLogEnabled()) {
    WriteUIEventLog({"window", UIEventLogField(GetName()), "Open"});
    FOpenTime = std::chrono::steady_clock::now();
    FLogged = true;
  }
}

void TUIWindow::RealizeChildren() {
  TUIControl::RealizeChildren();
  if (HasVCLControl() && !FUIContext.empty()) {
    ApplyUIContext(FUIContext);
    FUIContext.clear();
  }
}

void TUIWindow::Open(const IUIElementPtr& edited, const IUIElementPtr& result, void* ownerWindow,
                     const std::string& uiContext) {
  FOwnerWindow = ownerWindow;
  FUIContext = uiContext;
  GetVCLControl();
  if (FForm) FForm->SetOwnerWindow(ownerWindow);
  IUIElementPtr element = edited;
  // Another window's buffer carries that window (set below when it opened).
  FBaseWindow.reset();
  if (edited && edited->ParamExists("WindowObject"))
    if (auto base = edited->GetParam("WindowObject").AsIntf<IBOMObject>(); base && base != Self()) FBaseWindow = base;
  if (GetParamBool("Transactioned", false)) {
    element = Buffer(edited);
    FResult = Buffer(result);
  } else {
    FResult = result;
  }
  if (element) SetOrAddParam(element, "WindowObject", Variant(Self()), BOM_PARAM_NOT_COPIED);
  IUIUndoRedoEnginePtr engine = element ? element->GetUndoRedoEngine() : nullptr;
  if (engine) {
    engine->SetWindow(std::dynamic_pointer_cast<IUIWindow>(Self()));
    engine->Suspend();
  }
  FOpening = true;
  SetParam("UIElement", Variant(element));
  SetOrAddParam(GetRoot(), "NewWindowReady", Variant(true), 0);
  FOpening = false;
  if (engine) engine->Resume();
  if (FForm) FForm->Show(IsModal());
}

IUIElementPtr TUIWindow::Buffer(const IUIElementPtr& element) {
  if (!element) return nullptr;
  IBOMObjectPtr object = CreateBOMObject("bomuitransaction", element->GetName());
  auto transaction = Supports<IUITransaction>(object);
  auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(object);
  if (!transaction || !slave) return element;
  transaction->Open(element);
  slave->Initialize(nullptr);
  return Supports<IUIElement>(object);
}

void TUIWindow::DiscardTransaction(IUIElementPtr& element) {
  if (!element) return;
  if (auto transaction = Supports<IUITransaction>(element)) {
    auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(element);
    if (slave && slave->IsInitialized() && !slave->GetOwner()) slave->Finalize();
    if (transaction->IsOpen()) transaction->Close();
  }
  element.reset();
}

void TUIWindow::Close(bool silent) {
  FSilentClose = silent;
  if (FForm) FForm->Close();
}

bool TUIWindow::Apply() {
  if (!GetParamBool("Transactioned", false)) return true;
  IUIElementPtr edited = GetUIElement();
  if (edited && edited->IsChanged()) {
    const IUICommandPtr verify = CreateAndRunCommand(edited, edited, "VerifyChanges", "bomuicommand");
    if (verify && verify->GetResult() == UI_RESULT_CANCELLED) {
      ShowUIMessageBox(OwnerWindowHandleOf(Self()), verify->GetParamStr("Message"), GetParamStr("Caption"),
                       kMessageBoxWarning);
      return false;
    }
  }
  IUIUndoRedoEnginePtr engine = edited ? edited->GetUndoRedoEngine() : nullptr;
  if (engine) engine->Suspend();
  if (auto transaction = Supports<IUITransaction>(edited)) transaction->Commit();
  if (auto transaction = Supports<IUITransaction>(FResult)) transaction->Commit();
  if (engine) engine->Resume();
  return Save();
}

bool TUIWindow::Save() {
  // Only a window that names how it saves saves at all (a picker or a copy dialog only commits).
  if (!ParamExists("SaveCommand")) return true;
  if (auto base = std::dynamic_pointer_cast<TUIWindow>(FBaseWindow.lock()); base && !base->IsClosing())
    return base->Apply();
  IUICommandPtr command = FindWindowCommand(GetParamStr("SaveCommand"));
  if (!command) return true;
  command->Execute();
  // What was committed but not written is still unsaved: every way out asks again.
  FSaveFailed = command->GetResult() == UI_RESULT_CANCELLED;
  return !FSaveFailed;
}

bool TUIWindow::HasUnsavedChanges() const {
  if (FSaveFailed) return true;
  IUIElementPtr edited = GetUIElement();
  return edited && edited->IsChanged();
}

void TUIWindow::Restore() {
  if (FForm && FForm->GetShowState() == TUIFormShowState::Minimized) FForm->Restore();
}

void TUIWindow::BringToFront() {
  if (FForm && FForm->GetShowState() != TUIFormShowState::Minimized) FForm->BringToFront();
}

void TUIWindow::EnsureOnMonitor() {
  if (FForm && !FForm->IsOnAnyMonitor()) FForm->CenterOnParent();
}

void TUIWindow::BringIntoView() {
  TUIControl::BringIntoView();
  if (FForm) FForm->ForceForeground();
}

// ---- form events ---------------------------------------------------------------------------------

void TUIWindow::FormShown() {
  ShowTree();
  if (!IsModal() && FForm) FForm->DetachFromOwner();
}

void TUIWindow::FormHidden() { HideTree(); }

bool TUIWindow::CloseWindowsBasedOnThis() {
  const std::shared_ptr<TUI> ui = GetUI();
  if (!ui || ui->ContentEmpty()) return true;
  const IBOMObjectPtr self = Self();
  std::vector<std::shared_ptr<TUIWindow>> based;
  const IBOMCollectionPtr open = ui->GetContent();
  for (int i = 0; i < open->GetCount(); ++i)
    if (auto window = std::dynamic_pointer_cast<TUIWindow>(open->GetItemAt(i));
        window && window.get() != this && window->FBaseWindow.lock() == self)
      based.push_back(std::move(window));
  // Checked as each comes: closing one may close another.
  for (const auto& window : based) {
    if (window->IsClosing() || window->FFormClosed) continue;
    window->Close(false);
    if (!window->FFormClosed) return false;
  }
  return true;
}

void TUIWindow::FormCloseQuery(bool& canClose) {
  canClose = true;
  // The windows that edit through this one's copy go first, each asking about its own edit:
  // once this one has gone, what they commit reaches nothing (and "Yes" would save nothing).
  // A close that leaves the window open says why in the log: to the user it looks like a lost key.
  const auto keptOpen = [&](const char* why) {
    canClose = false;
    if (IsUIEventLogEnabled()) WriteUIEventLog({"window", UIEventLogField(GetName()), "CloseRefused", why});
  };
  if (!FSilentClose && !CloseWindowsBasedOnThis()) {
    keptOpen("AWindowOnItStayed");
    return;
  }
  if (FSilentClose || !HasUnsavedChanges()) return;
  const std::string name = GetParamStr("CloseQueryCommand");
  IUICommandPtr command = FindWindowCommand(name);
  if (!command) return;
  command->Execute();
  // "Yes" whose save failed: the window stays with its edits.
  if (command->GetResult() == UI_RESULT_CANCELLED) {
    canClose = false;
    return;
  }
  if (command->GetResult() != UI_RESULT_HANDLED) return;
  const int answer = command->GetParamInt("ModalResult", kModalResultCancel);
  if (answer == kModalResultCancel) {
    keptOpen("Cancelled");
    return;
  }
  if (answer == kModalResultOK && !Apply()) keptOpen("NotApplied");
}

void TUIWindow::FormClose() {
  // Keep the window alive through its own close.
  IBOMObjectPtr self = Self();
  FFormClosed = true;
  // The place the window closes at is the one it keeps: a window never moved or resized (a
  // dialog-framed one centred on the screen) would otherwise store its "not placed" mark.
  StoreBounds();
  RunWindowCommand("WindowCloseCommand");
  const int modalResult = FForm ? FForm->GetModalResult() : 0;
  if (GetParamBool("Transactioned", false)) {
    if (modalResult == kModalResultOK) Apply();
    // What was not committed is dropped with the transactions.
    IUIElementPtr edited = GetUIElement();
    if (edited && edited->ParamExists("WindowObject")) edited->SetParam("WindowObject", Variant());
    DiscardTransaction(FResult);
    DiscardTransaction(edited);
  }
  SetParam("ModalResult", Variant(modalResult));
}

void TUIWindow::FormDestroyed() {
  IBOMObjectPtr self = Self();
  if (FLogged && IsUIEventLogEnabled())
    WriteUIEventLog({"window", UIEventLogField(GetName()), "Close",
                     FormatOpenTime(std::chrono::steady_clock::now() - FOpenTime)});
  FClosing = true;
  const int modalResult = FForm ? FForm->GetModalResult() : 0;
  // The form is gone: the widget over it goes with the window.
  if (FForm) FForm->SetHandler(nullptr);
  auto listeners = std::move(FModalResultListeners);
  FModalResultListeners.clear();
  if (modalResult != 0)
    for (auto& listener : listeners) listener(modalResult);
  if (auto ui = GetUI()) ui->RemoveWindow(GetName());
}

void TUIWindow::AddModalResultListener(std::function<void(int)> listener) {
  if (listener) FModalResultListeners.push_back(std::move(listener));
}

void TUIWindow::FormThemeChanged() { RunWindowCommand("ThemeChangedCommand"); }

void TUIWindow::FormActivated() {
  if (FForm) FForm->SetApplicationTitle(GetParamStr("Caption"));
}

bool TUIWindow::FormShortCut(const TUIKeyMessage& key, TUIControl* focused) {
  // The focused control's commands come first; unhandled keys bubble up to the window's.
  if (focused) return focused->HandleShortCut(key);
  return HandleShortCut(key);
}

// ---- commands ------------------------------------------------------------------------------------

IUICommandPtr TUIWindow::FindWindowCommand(const std::string& name) {
  if (name.empty() || name == "-undefined-" || !FCommands || FCommands->ContentEmpty()) return nullptr;
  return Supports<IUICommand>(FCommands->GetContent()->GetItemByName(name));
}

void TUIWindow::RunWindowCommand(const std::string& paramName) {
  if (!ParamExists(paramName)) return;
  if (IUICommandPtr command = FindWindowCommand(GetParamStr(paramName))) command->Execute();
}

void TUIWindow::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (!command) return;
  const std::string type = command->GetTypeName();
  const std::string name = command->GetName();
  if (type == "uiwindowapplycommand") {
    command->SetEnabled(HasUnsavedChanges());
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (type == "uiwindowclosecommand") {
    command->SetEnabled(true);
    if (command->ParamExists("TrackUIElementChanges"))
      command->SetCaption(command->GetParamStr(HasUnsavedChanges() ? "ChangedCaption" : "NotChangedCaption"));
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (name == "Undo" || name == "Redo") {
    auto engine = Supports<IUIElement>(GetUndoRedoEngine());
    if (engine) engine->UpdateCommand(command, target);
    else command->SetEnabled(false);
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  TUIControl::UpdateCommand(command, target);
}

void TUIWindow::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (!command) return;
  const std::string type = command->GetTypeName();
  const std::string name = command->GetName();
  if (type == "uiwindowapplycommand") {
    if (!Apply()) {
      // A group (OK, Save) stops here: nothing closes or saves what was not committed.
      command->SetResult(UI_RESULT_CANCELLED);
      return;
    }
    TUIControl::HandleCommand(command, target);
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (type == "uiwindowclosecommand") {
    Close(command->ParamExists("SilentClose"));
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (name == "Undo" || name == "Redo") {
    if (auto engine = Supports<IUIElement>(GetUndoRedoEngine())) engine->HandleCommand(command, target);
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (name == "DesktopChanged") {
    EnsureOnMonitor();
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  TUIControl::HandleCommand(command, target);
}

IUIUndoRedoEnginePtr TUIWindow::GetUndoRedoEngine() {
  IUIElementPtr edited = GetUIElement();
  return edited ? edited->GetUndoRedoEngine() : nullptr;
}

// ---- params --------------------------------------------------------------------------------------

IBOMObjectPtr TUIWindow::FindChild(std::string_view name) {
  if (IBOMObjectPtr found = TUIControl::FindChild(name)) return found;
  if (SameTextAscii(name, "uiresult")) return FResult;
  if (SameTextAscii(name, "main_control") && ParamExists("MainControlName"))
    return FindObject(GetParamStr("MainControlName"));
  return nullptr;
}

void TUIWindow::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  if (FWidget && SameTextAscii(name, "Caption")) {
    FWidget->SetCaption(newValue.ToStringDef());
    return TUIControl::ParamChanged(name, oldValue, newValue);
  }
  if (FWidget && (SameTextAscii(name, "Position") || SameTextAscii(name, "WindowState") ||
                  SameTextAscii(name, "BorderStyle"))) {
    PushWidgetText(std::string(name), newValue.ToStringDef());
    return TUIElement::ParamChanged(name, oldValue, newValue);
  }
  TUIControl::ParamChanged(name, oldValue, newValue);
}

bool TUIWindow::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                  const Variant& newValue) {
  if (!TUIControl::VerifyParamChange(name, oldValue, object, newValue)) return false;
  if (FOpening || !SameTextAscii(name, "UIElement") || !GetParamBool("Transactioned", false)) return true;
  // A new element for an open transactioned window: the old element's uncommitted edits go.
  IUIElementPtr current = GetUIElement();
  auto transaction = Supports<IUITransaction>(current);
  IUIElementPtr element = newValue.IsInterface() ? newValue.AsIntf<IUIElement>() : nullptr;
  if (!transaction || !element || Supports<IUITransaction>(element)) return true;
  auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(current);
  if (slave && slave->IsInitialized()) slave->Finalize();
  transaction->Close();
  transaction->Open(element);
  if (slave) slave->Initialize(nullptr);
  // The transaction, reopened, stays the edited element.
  SetParamSilently("UIElement", Variant(current));
  return false;
}

void TUIWindow::StoreBounds() {
  if (!FForm) return TUIControl::StoreBounds();
  const TUIFormShowState state = FForm->GetShowState();
  if (state == TUIFormShowState::Normal) {
    SetParamSilently("WindowState", Variant("wsNormal"));
    TUIControl::StoreBounds();
    return;
  }
  // Minimized or maximized, the window keeps the place it comes back to; a window closed while
  // minimized opens again as it was before (never minimized, which would show no window at all).
  TBounds normal;
  bool restoresMaximized = state == TUIFormShowState::Maximized;
  const bool known = FForm->GetNormalPlace(normal, restoresMaximized);
  SetParamSilently("WindowState", Variant(restoresMaximized || state == TUIFormShowState::Maximized ? "wsMaximized"
                                                                                                    : "wsNormal"));
  if (!known || normal.Width <= 0 || normal.Height <= 0) return;
  // Silently: the form itself stays where the system has it.
  SetParamSilently("Left", Variant(normal.Left));
  SetParamSilently("Top", Variant(normal.Top));
  SetParamSilently("Width", Variant(normal.Width));
  SetParamSilently("Height", Variant(normal.Height));
}

void TUIWindow::ChangeScale(int numerator, int denominator) {
  if (IntParam("Left", kNotSet) != kNotSet || IntParam("Top", kNotSet) != kNotSet)
    return TUIControl::ChangeScale(numerator, denominator);
  // Placed by its position: only the size follows the scale.
  ScaleParamSilently("Width", numerator, denominator);
  ScaleParamSilently("Height", numerator, denominator);
}

void TUIWindow::DisableAlign() {
  TUIControl::DisableAlign();
  HideChildren();
}

void TUIWindow::EnableAlign() {
  TUIControl::EnableAlign();
  RealizeChildren();
}

// ---- contexts and focus --------------------------------------------------------------------------

std::string TUIWindow::GetUIContext(bool withoutActiveControl) {
  return GetWindowUIContext(this, withoutActiveControl);
}

void TUIWindow::ApplyUIContext(const std::string& context) { ::ApplyUIContext(Self(), context); }

namespace {

constexpr std::string_view kActiveControl = "ActiveControl";

// The deepest control below the parent whose window holds the focus.
// (chain: the focused window and its parents, when the form gave them.)
TUIControl* FocusedControlBelow(const TUIControl& parent, const IUIWindowForm& form,
                                const std::vector<void*>* chain) {
  IBOMCollectionPtr content = const_cast<TUIControl&>(parent).GetContent();
  if (!content) return nullptr;
  for (int i = 0; i < content->GetCount(); ++i) {
    auto child = std::dynamic_pointer_cast<TUIControl>(content->GetItemAt(i));
    if (!child || !child->HasVCLControl()) continue;
    void* handle = child->GetVCLControl()->NativeHandle();
    if (!handle) continue;
    const bool focused = chain ? std::find(chain->begin(), chain->end(), handle) != chain->end()
                               : form.HasFocusIn(handle);
    if (!focused) continue;
    TUIControl* deeper = FocusedControlBelow(*child, form, chain);
    return deeper ? deeper : child.get();
  }
  return nullptr;
}

// Every undo record reads the focused control: the focus is read once, not once per control (each
// read is a trip to the window system).
TUIControl* FocusedControlBelow(const TUIControl& parent, const IUIWindowForm& form) {
  std::vector<void*> chain;
  if (!form.GetFocusChain(chain)) return FocusedControlBelow(parent, form, nullptr);
  return chain.empty() ? nullptr : FocusedControlBelow(parent, form, &chain);
}

}  // namespace

std::string TUIWindow::GetActiveControlPath() const {
  if (!FForm) return "-undefined-";
  TUIControl* focused = FocusedControlBelow(*this, *FForm);
  if (!focused) return "-undefined-";
  std::string path;
  for (const TUIControl* control = focused; control && control != this; control = control->GetParentControl())
    path = path.empty() ? control->GetName() : control->GetName() + "/" + path;
  return path.empty() ? std::string("-undefined-") : path;
}

bool TUIWindow::ParamExists(std::string_view name) const {
  return name == kActiveControl || TUIControl::ParamExists(name);
}

bool TUIWindow::FindParam(std::string_view name, Variant& value) const {
  if (name != kActiveControl) return TUIControl::FindParam(name, value);
  value = Variant(GetActiveControlPath());
  return true;
}

Variant TUIWindow::GetParam(std::string_view name, const Variant& def) const {
  if (name != kActiveControl) return TUIControl::GetParam(name, def);
  return Variant(GetActiveControlPath());
}

void TUIWindow::SetParam(std::string_view name, const Variant& value) {
  if (name != kActiveControl) {
    TUIControl::SetParam(name, value);
    return;
  }
  const std::string path = value.ToStringDef("-undefined-");
  if (path.empty() || path == "-undefined-") return;
  if (auto control = std::dynamic_pointer_cast<TUIControl>(FindObject(path))) SetActiveControl(control.get());
}

namespace {

// A tab strip browsed with the keyboard shows each tab's page through a link to it: the focus stays
// on the strip, or the next arrow key would not reach it.
bool TabStripShows(TUIControl& focused, const TUIControl& target) {
  if (!focused.HasVCLControl()) return false;
  auto* tabs = dynamic_cast<ITabWidget*>(focused.GetVCLControl());
  auto commands = focused.GetCommands();
  if (!tabs || !commands || commands->ContentEmpty()) return false;
  IBOMCollectionPtr list = commands->GetContent();
  const int index = tabs->GetTabIndex();
  if (!list || index < 0 || index >= list->GetCount()) return false;
  auto command = list->GetItemAt(index);
  return command && SameTextAscii(command->GetName(), target.GetName() + "_link");
}

}  // namespace

void TUIWindow::SetActiveControl(TUIControl* control) {
  if (FForm && control)
    if (TUIControl* focused = FocusedControlBelow(*this, *FForm); focused && TabStripShows(*focused, *control)) return;
  if (!control) return;
  IControlWidget* widget = control->GetVCLControl();
  if (!widget || !widget->IsWindowed()) return;
  if (FForm) FForm->FocusControl(*widget);
  else widget->SetFocus();
}
