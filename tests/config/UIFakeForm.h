// A stand-in for the form of a UI window, for tests without windows: it shows at once and closes
// as a form does (the close query, then the close, then it is gone), and records what the window
// asked of it.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "config/windows/BOM_UI_Window.h"

namespace uitest {

class TFakeForm : public IUIWindowForm {
 public:
  // With a list, the form stands in it while it lives, so a test sees the forms that are open.
  explicit TFakeForm(std::vector<TFakeForm*>* forms = nullptr) : FForms(forms) {
    if (FForms) FForms->push_back(this);
  }
  ~TFakeForm() override {
    if (FForms) std::erase(*FForms, this);
  }
  TFakeForm(const TFakeForm&) = delete;
  TFakeForm& operator=(const TFakeForm&) = delete;

  IUIWindowFormHandler* Handler = nullptr;
  bool Shown = false, Modal = false, OnMonitor = true, Centred = false;
  int ModalResult = 0, Restores = 0, Fronts = 0;
  // The state the system gives the form, and the place it restores it to (none: unknown).
  TUIFormShowState ShowState = TUIFormShowState::Normal;
  std::optional<TBounds> NormalPlace;
  bool RestoresMaximized = false;
  // The windows that hold the focus or a window that does.
  std::vector<void*> FocusChain;

  void SetHandler(IUIWindowFormHandler* handler) override { Handler = handler; }
  void SetOwnerWindow(void*) override {}
  void Show(bool modal) override {
    Shown = true;
    Modal = modal;
    if (Handler) Handler->FormShown();
  }
  void Close() override {
    bool canClose = true;
    if (Handler) Handler->FormCloseQuery(canClose);
    if (!canClose) return;
    if (Handler) Handler->FormClose();
    if (Handler) Handler->FormDestroyed();
  }
  int GetModalResult() const override { return ModalResult; }
  void SetModalResult(int r) override { ModalResult = r; }
  TUIFormShowState GetShowState() const override { return ShowState; }
  bool GetNormalPlace(TBounds& bounds, bool& restoresMaximized) const override {
    if (!NormalPlace) return false;
    bounds = *NormalPlace;
    restoresMaximized = RestoresMaximized;
    return true;
  }
  bool IsOnAnyMonitor() const override { return OnMonitor; }
  void CenterOnParent() override { Centred = true; }
  void ForceForeground() override {}
  void Restore() override { ++Restores; }
  void BringToFront() override { ++Fronts; }
  void DetachFromOwner() override {}
  bool HasFocusIn(void* handle) const override {
    return std::ranges::find(FocusChain, handle) != FocusChain.end();
  }

 private:
  std::vector<TFakeForm*>* FForms;
};

}  // namespace uitest
