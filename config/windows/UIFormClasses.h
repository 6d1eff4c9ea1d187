// The forms that "uirunvclformcommand" shows modally for an element: each gets the command's
// target element and the message 32769 before it is shown, so it can fill itself from the element.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "config/forms/BaseModalForm.h"
#include "config/windows/BOM_UI_FormRegistry.h"

class TUICommandForm : public TBaseModalForm {
 public:
  // Sent once before the form is shown (WM_APP + 1).
  static constexpr UINT kPrepareMessage = WM_APP + 1;

  explicit TUICommandForm(HWND parentWindow = nullptr) : TBaseModalForm(parentWindow) {}
  const IUIElementPtr& TargetElement() const { return FTarget; }
  void SetTargetElement(IUIElementPtr element) { FTarget = std::move(element); }

 protected:
  void WndProc(TWindowMessage& message) override;
  // The form fills itself from the target element here.
  virtual void PrepareToShow() {}

 private:
  IUIElementPtr FTarget;
};

// Hands the form to the application (it frees the form when it closes), gives it the target,
// installs the handler, sends the prepare message and shows it modally. False (and the form freed)
// when it could not be shown.
bool RunUICommandForm(std::unique_ptr<TUICommandForm> form, const IUIElementPtr& target,
                      TUIModalResultHandler onResult);

// Registers a form class (constructed with its parent window) under its class name.
template <class T>
void RegisterUICommandFormClass(const std::string& className) {
  RegisterUIFormClass(className, [](void* owner, const IUIElementPtr& target, TUIModalResultHandler onResult) {
    return RunUICommandForm(std::make_unique<T>(static_cast<HWND>(owner)), target, std::move(onResult));
  });
}
