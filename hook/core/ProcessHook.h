// The seam between the hook procedures and the rule dispatcher: the dispatcher sets the
// process's hook while a valid rule image is open; without it the procedures neither register
// windows nor route messages, they only pass calls on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

namespace hook {

// A message as the window parts see it.
struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

enum TRegisterReason : int { erDefault = 0, erCaptionChanged = 1, erDestroyed = 2 };

// The extender of a window, as far as the hook procedures talk to it.
class IHookedWindow {
 public:
  virtual ~IHookedWindow() = default;
  // True: the message is handled and must not reach the window.
  virtual bool BeforeMessage(TMessage& message) = 0;
  virtual void AfterMessage(TMessage& message, bool beforeHandled) = 0;
  // Subclasses the window again after someone else replaced its procedure.
  virtual void ResetHook() = 0;
  // The after-phase of the window's action of that name (the alternative minimize action).
  virtual void ActionAfterMessage(const char* actionName, TMessage& message, bool beforeHandled) = 0;
};

class IProcessHook {
 public:
  virtual ~IProcessHook() = default;
  // False after the stop command: registered but not applying rules.
  virtual bool IsActive() = 0;
  virtual bool IsApplicationWindow(HWND window) = 0;
  virtual bool IsExcludedWindow(HWND window) = 0;
  virtual bool IsBeingUnbound(HWND window) = 0;
  virtual void FilterAndRegisterWindow(HWND window, TRegisterReason reason, bool ignoreVisibility) = 0;
  virtual void UnregisterWindow(HWND window, uint32_t reason) = 0;
  virtual void OnCaptionChanged(HWND window, UINT msg, LPARAM lParam) = 0;
  virtual void RecheckWindowRule(HWND window, bool force) = 0;
  // The window's extender, or null.
  virtual std::shared_ptr<IHookedWindow> GetExtender(HWND window) = 0;
};

// The process's hook (null while none is set).
std::shared_ptr<IProcessHook> GetProcessHook();
void SetProcessHook(std::shared_ptr<IProcessHook> hook);
// A cheap test for the hot paths.
bool HasProcessHook() noexcept;
// Counts the extenders that handle their window without subclassing (set on attach, cleared on
// detach): while there is none, the procedures skip the window property that marks such windows.
void NoteNoninvasiveExtender(bool attached) noexcept;

}  // namespace hook
