#include "config/controls/BOM_UI_FindWindow.h"

#include "config/forms/FormsLayout.h"
#include "uicore/BOM_UI_EventLog.h"
#include "support/Routines.h"

namespace {

TPickedWindowReader& PickedWindowReader() {
  static TPickedWindowReader reader;
  return reader;
}

TUIWindowsHider& UIWindowsHider() {
  static TUIWindowsHider hider;
  return hider;
}

}  // namespace

void SetPickedWindowReader(TPickedWindowReader reader) { PickedWindowReader() = std::move(reader); }
void SetUIWindowsHider(TUIWindowsHider hider) { UIWindowsHider() = std::move(hider); }

TUIFindWindowControl::TUIFindWindowControl() {
  FTypeName = "findwindow";
  AddParam("hide_when_targeting", Variant(false), 0);
  AddParam("CanSelectMDI", Variant(false), 0);
  AddParam("WindowHandle", Variant(0), 0);
}

TUIFindWindowControl::~TUIFindWindowControl() {
  // Whatever ends the control, the program's windows do not stay hidden.
  try {
    ShowWindowsAgain();
  } catch (...) {
  }
}

IFindWindowWidget* TUIFindWindowControl::Picker() const { return dynamic_cast<IFindWindowWidget*>(FWidget.get()); }

void TUIFindWindowControl::Realize() {
  TUIControl::Realize();
  IFindWindowWidget* picker = Picker();
  if (!picker) return;
  picker->SetCanSelectMDIWindows(BoolParam("CanSelectMDI", false));
  IFindWindowWidget::TEvents events;
  events.AimStarted = [this] { AimStarted(); };
  events.BeforeSelect = [this](uintptr_t window, bool& cancel) { BeforeSelect(window, cancel); };
  events.AfterSelect = [this](uintptr_t window) { AfterSelect(window); };
  events.Cancelled = [this] { Cancelled(); };
  events.AimEnded = [this] { AimEnded(); };
  picker->SetFindEvents(std::move(events));
}

void TUIFindWindowControl::ChangeScale(int numerator, int denominator) {
  // The picker keeps its size and stays centred in its scaled box.
  if (denominator == 0) return;
  const int width = IntParam("Width"), height = IntParam("Height");
  SetParam("Left", Variant(MulDivInt(IntParam("Left"), numerator, denominator) +
                           (MulDivInt(width, numerator, denominator) - width) / 2));
  SetParam("Top", Variant(MulDivInt(IntParam("Top"), numerator, denominator) +
                          (MulDivInt(height, numerator, denominator) - height) / 2));
}

void TUIFindWindowControl::RunContextCommand(const char* name) {
  IUIElementPtr element = GetUIElement();
  if (!element) return;
  if (!FContextCommand || std::string(name) == "StoreContext")
    FContextCommand = std::dynamic_pointer_cast<IUICommand>(CreateBOMObject("uicontrolcommand", name));
  if (!FContextCommand) return;
  // One object for the store and the restore: the restore reads what the store left in it.
  if (auto object = std::dynamic_pointer_cast<TBOMObject>(FContextCommand)) object->SetName(name);
  FContextCommand->SetResult(UI_RESULT_NOT_HANDLED);
  element->HandleCommand(FContextCommand, element);
}

void TUIFindWindowControl::AimStarted() {
  if (FAiming) return;
  FAiming = true;
  FTipText.clear();
  try {
    if (IFindWindowWidget* picker = Picker())
      picker->WatchDeactivation([this] {
        if (IFindWindowWidget* p = Picker()) p->StopAim();
        AimEnded();
      });
    if (BoolParam("hide_when_targeting", false) && UIWindowsHider()) FShowWindows = UIWindowsHider()();
    RunContextCommand("StoreContext");
  } catch (...) {
    AimEnded();
    throw;
  }
}

void TUIFindWindowControl::BeforeSelect(uintptr_t window, bool& cancel) {
  IFindWindowWidget* picker = Picker();
  if (picker && window != 0 && window == picker->ActiveFormHandle()) {
    cancel = true;
    return;
  }
  if (picker && BoolParam("hide_when_targeting", false)) picker->HideTip();
}

void TUIFindWindowControl::AfterSelect(uintptr_t window) {
  try {
    TModelWindowInfo info;
    info.Wnd = window;
    if (window != 0 && PickedWindowReader()) info = PickedWindowReader()(window);
    info.Wnd = window;
    SetParam("WindowHandle", Variant(0));
    SetParam("WindowHandle", Variant(std::static_pointer_cast<IInterface>(std::make_shared<TWindowInfoObject>(info))));
    if (IFindWindowWidget* picker = Picker(); picker && BoolParam("hide_when_targeting", false))
      picker->ShowTip(FTipText);
  } catch (...) {
    // An error ends the aim like a release: the windows come back before the error goes on.
    if (IFindWindowWidget* picker = Picker()) picker->StopAim();
    AimEnded();
    throw;
  }
}

void TUIFindWindowControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  // The idle value names no window: only a record runs the command (running it for the reset
  // too would write empty criteria and add an undo step per window).
  if (SameTextAscii(name, "WindowHandle") && newValue.IsInterface()) RunFirstCommand();
}

void TUIFindWindowControl::RunFirstCommand() {
  IBOMCollectionPtr list = FCommands ? FCommands->GetContent() : nullptr;
  if (!list || list->GetCount() == 0) return;
  IUICommandPtr command = Supports<IUICommand>(list->GetItemAt(0));
  if (!command) return;
  IUIUndoRedoEnginePtr engine = command->GetUndoRedoEngine();
  if (engine) engine->BeginGroup();
  try {
    command->Execute();
  } catch (...) {
    if (engine) engine->EndGroup();
    throw;
  }
  if (engine) engine->EndGroup();
  if (command->GetResult() == UI_RESULT_HANDLED) {
    FTipText = command->GetHint();
    command->SetHint(std::string());
  } else {
    FTipText.clear();
  }
}

void TUIFindWindowControl::Cancelled() {
  try {
    RunContextCommand("RestoreContext");
  } catch (...) {
    AimEnded();
    throw;
  }
  AimEnded();
}

void TUIFindWindowControl::ShowWindowsAgain() {
  if (!FShowWindows) return;
  auto show = std::move(FShowWindows);
  FShowWindows = nullptr;
  show();
}

void TUIFindWindowControl::AimEnded() {
  if (!FAiming) return;
  FAiming = false;
  if (IFindWindowWidget* picker = Picker()) {
    picker->WatchDeactivation(nullptr);
    picker->HideTip();
  }
  ShowWindowsAgain();
  SetParamSilently("WindowHandle", Variant(0));
}

void TUIFindWindowControl::DestroyVCLControl() {
  AimEnded();
  TUIControl::DestroyVCLControl();
}

void TUIFindWindowControl::Done() {
  AimEnded();
  FContextCommand.reset();
  TUIControl::Done();
}
