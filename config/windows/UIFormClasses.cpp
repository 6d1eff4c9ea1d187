#include "config/windows/UIFormClasses.h"

#include "config/windows/BOM_UI_GeometryCommands.h"
#include "support/UtilityWindows.h"

void TUICommandForm::WndProc(TWindowMessage& message) {
  if (message.Msg == kPrepareMessage) {
    PrepareToShow();
    message.Result = 0;
    return;
  }
  TBaseModalForm::WndProc(message);
}

bool RunUICommandForm(std::unique_ptr<TUICommandForm> form, const IUIElementPtr& target,
                      TUIModalResultHandler onResult) {
  if (!form) return false;
  TUICommandForm& ref = *form;
  Application().AdoptForm(std::move(form));
  try {
    ref.SetTargetElement(target);
    if (onResult)
      ref.OnModalResult = [onResult](TBaseModalForm&, TModalResult result) { onResult(static_cast<int>(result)); };
    ref.Perform(TUICommandForm::kPrepareMessage, 0, 0);
    ref.ShowModal();
    return true;
  } catch (const std::exception&) {
    ref.OnModalResult = nullptr;
    Application().FreeForm(ref);
    return false;
  }
}

TUIScreenHint::TUIScreenHint() = default;

TUIScreenHint::~TUIScreenHint() {
  if (FWindow) FWindow->ReleaseHint();
}

void TUIScreenHint::Show(POINT at, const std::string& text) {
  if (!FWindow) FWindow = std::make_unique<THintWindow>();
  FWindow->ActivateHint(at, text);
}
