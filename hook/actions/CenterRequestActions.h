// Actions whose work the center does: each sends one request through the library's messenger
// client, naming the window, and awaits no answer. Also the six small message and property
// actions.
#pragma once

#include <windows.h>

#include <string>

#include "hook/core/Actions.h"

namespace hook {

// Sends requests to the center; false without a messenger client or while it cannot send.
class TCenterRequestAction : public TAction {
 protected:
  virtual bool SendCenterRequest(const std::string& receiver, int32_t code, const std::string& data);
};

// Registered as "QUICKSETTINGSACTION".
class TQuickSettingsAction : public TCenterRequestAction {
 public:
  std::string GetActionClassName() const override { return "TQuickSettingsAction"; }
  void SetParam(const std::string& key, const Variant& value) override;
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
};

// Registered as "RUNMACROACTION".
class TRunMacroAction : public TCenterRequestAction {
 public:
  std::string GetActionClassName() const override { return "TRunMacroAction"; }
  void UpdateOperationInfo(const std::shared_ptr<IOperation>& op, const std::shared_ptr<IEAAgent>& context) override;

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
};

// Registered as "RULESETTINGSACTION".
class TRuleSettingsAction : public TCenterRequestAction {
 public:
  TRuleSettingsAction() { SetLoggingPolicy(TLoggingPolicy::lpLogAnyway); }
  std::string GetActionClassName() const override { return "TRuleSettingsAction"; }
  void AttachWindow() override;
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override {
    return kind == TMenuKind::mkNormal || kind == TMenuKind::mkCaptionButton;
  }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  const std::string& RuleName() const { return FRuleName; }
  bool IsDefaultRule() const { return FIsDefault; }

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
  // The toggle never advances.
  void OnOperationApplied(const std::string&, const std::shared_ptr<IEAAgent>&) override {}

 private:
  bool FIsDefault = false;
  std::string FRuleName;
};

// The data of a rule-settings request: the window's identity, or none for the default rule.
std::string RuleSettingsRequestData(HWND wnd, bool defaultRule);

// Registered as "SENDMAXIMIZEMESSAGEACTION".
class TSendMaximizeMessageAction : public TAction {
 public:
  std::string GetActionClassName() const override { return "TSendMaximizeMessageAction"; }

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
};

// Registered as "SENDMINIMIZEMESSAGEACTION".
class TSendMinimizeMessageAction : public TAction {
 public:
  std::string GetActionClassName() const override { return "TSendMinimizeMessageAction"; }
  void AttachWindow() override;

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  bool FIsOutlookMessageBox = false;
};

// Registered as "SHOWDISABLEDBUTTONSACTION": only gives a caption button an action.
class TShowDisabledButtonsAction : public TAction {
 public:
  std::string GetActionClassName() const override { return "TShowDisabledButtonsAction"; }

 protected:
  void AddOperations() override;
};

// Marks the window with a property while attached (read by the scroll-window plugin).
template <class TBase>
class TWindowMarkAction : public TBase {
 public:
  void AttachWindow() override;
  void DetachWindow() override;

 protected:
  void AddOperations() override {}
  virtual uint32_t MarkAtom() const = 0;
  virtual uintptr_t MarkValue() const { return 1; }
};

// Registered as "SPECIALINACTIVESCROLLSPEEDACTION".
class TSpecialInactiveScrollSpeedAction : public TWindowMarkAction<TAction> {
 public:
  std::string GetActionClassName() const override { return "TSpecialInactiveScrollSpeedAction"; }
  void SetParam(const std::string& key, const Variant& value) override;

 protected:
  uint32_t MarkAtom() const override;
  uintptr_t MarkValue() const override { return static_cast<uintptr_t>(FSpeed); }

 private:
  int FSpeed = 0;
};

// Registered as "COMPATIBILITYINACTIVESCROLLACTION".
class TCompatibilityInactivateScrollAction : public TWindowMarkAction<TMessageHandlerAction> {
 public:
  std::string GetActionClassName() const override { return "TCompatibilityInactivateScrollAction"; }

 protected:
  uint32_t MarkAtom() const override;
};

// Registered as "DISABLEDRAGTOSCROLLACTION".
class TDisableDragToScrollAction : public TWindowMarkAction<TMessageHandlerAction> {
 public:
  std::string GetActionClassName() const override { return "TDisableDragToScrollAction"; }

 protected:
  uint32_t MarkAtom() const override;
};

}  // namespace hook
