// Command actions without a window state: start a program with facts about the window as
// parameters, send copy/paste/cut or put facts about the window on the clipboard, change the
// program's priority, replace the window's icon.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "hook/core/Actions.h"
#include "support/Routines.h"
#include "support/ShellPlaceholders.h"

namespace hook {

// The placeholder values of a window, in the order the table gives them.
std::vector<TShellPlaceholder> WindowShellPlaceholders(HWND wnd, const std::string& className);

// Registered as "SHELLEXECUTEACTION".
class TShellExecuteAction : public TAction {
 public:
  std::string GetActionClassName() const override { return "TShellExecuteAction"; }
  void SetParam(const std::string& key, const Variant& value) override;
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override {
    return kind == TMenuKind::mkNormal || kind == TMenuKind::mkCaptionButton;
  }
  void UpdateOperationInfo(const std::shared_ptr<IOperation>& op, const std::shared_ptr<IEAAgent>& context) override;
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  const TTwoArrayOfString& PredefinedCommands() const { return FPredefinedTokens; }
  // The command line parameters the run would pass (placeholders expanded).
  std::string ExpandParams(const std::string& params) const;

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  std::string DisplayForm(const std::shared_ptr<IEAAgent>& context) const;
  TTwoArrayOfString FPredefinedTokens;
};

// Registered as "COPYPASTEACTION".
class TCopyPasteAction : public TAction {
 public:
  TCopyPasteAction() { SetLoggingPolicy(TLoggingPolicy::lpLogAnyway); }
  std::string GetActionClassName() const override { return "TCopyPasteAction"; }
  void SetParam(const std::string& key, const Variant& value) override;
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
};

// Puts the text on the clipboard as Unicode text owned by the window; false when the clipboard
// could not be opened or set.
bool PutTextOnClipboard(HWND owner, const std::wstring& text);
// The window or one of its children has the keyboard focus of the foreground thread.
bool WindowHasKeyboardFocus(HWND wnd);

// Registered as "CHANGEPROGRAMPRIORITYACTION".
class TChangeProgramPriorityAction : public TAction {
 public:
  std::string GetActionClassName() const override { return "TChangeProgramPriorityAction"; }
  void AttachWindow() override;
  void DetachWindow() override;
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override {
    return kind == TMenuKind::mkNormal || kind == TMenuKind::mkCaptionButton;
  }
  void UpdateOperationInfo(const std::shared_ptr<IOperation>& op, const std::shared_ptr<IEAAgent>& context) override;
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  void UpdatePriorityImage(uint32_t priorityClass);

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  TTimer* FTimer = nullptr;
  uint32_t FLastIconPriority = 0;
};

// Registered as "CHANGEWINDOWICONACTION".
class TChangeWindowIconAction : public TMessageHandlerAction {
 public:
  ~TChangeWindowIconAction() override;
  std::string GetActionClassName() const override { return "TChangeWindowIconAction"; }
  void SetParam(const std::string& key, const Variant& value) override;
  void AttachWindow() override;
  void DetachWindow() override;
  bool BeforeMessage(TMessage& message) override;
  HICON BigIcon() const { return FIconBig; }
  HICON SmallIcon() const { return FIconSmall; }

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  void DestroyHeldIcons();
  std::string FIconBigStr, FIconSmallStr;
  HICON FIconBig = nullptr, FIconSmall = nullptr;
  HICON FOldIcons[2] = {nullptr, nullptr};  // small, large
  bool FActivated = false;
  bool FInternalSetIcon = false;
};

}  // namespace hook
