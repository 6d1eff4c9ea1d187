// What the rule dispatcher and a window extender see of each other. The dispatcher creates the
// extender by its registered type name "WINDOWEXTENDER", drives its life cycle through
// IWindowExtender and is reached back through IWindowExtenderOwner. The extender object also
// implements IHookedWindow (ProcessHook.h), for the hook procedures, and IServerMessageRedirector
// (ItemBase.h), for center messages addressed to its window; the dispatcher finds both by cast.
//
// Locking contract: the dispatcher calls Init/Bind/AttachWindow and DetachWindow/Unbind/Done
// between RequestExclusiveAccess and ReleaseExclusiveAccess and never while holding one of its
// own locks; an extender may call OnClose from its window's thread at any time, but not while it
// holds its own exclusive access on another thread's behalf.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hook/core/ItemBase.h"
#include "hook/core/RuleWindowInfo.h"

namespace hook {

// The registered type name the dispatcher creates extenders by.
inline constexpr const char* kWindowExtenderClassName = "WINDOWEXTENDER";

// Why a window leaves its extender or its registration (the lParam of service sub-code 3).
enum TUnregisterKind : uint32_t {
  ukRuleGone = 0,     // the rule no longer applies
  ukDetachAll = 1,    // everything is detached (stop)
  ukDestroyed = 2,    // the window is being destroyed
  ukStale = 3,        // the window is gone or stale
  ukReregister = 4,   // detach, then register again at once
  ukReplaced = 5,     // replaced after a caption change
};

class IWindowExtender;

class IWindowExtenderOwner : public virtual IItem {
 public:
  // The extender's window goes away or a detach was requested: the owner forgets the extender
  // and runs DetachWindow, Unbind and Done under its exclusive access.
  virtual void OnClose(const std::shared_ptr<IWindowExtender>& extender, uint32_t unregKind) = 0;
  // The rule decision for the window from the current image (the empty info without one).
  virtual TRuleInfo GetWindowRuleInfo(HWND wnd) = 0;
  // The skin text of the current image (empty without one).
  virtual std::string GetWindowRuleSkin() = 0;
};

class IWindowExtender : public virtual IItem {
 public:
  // owner stays set until Done; hold it weakly or drop it in Done (the owner holds the extender).
  virtual void Init(const std::shared_ptr<IWindowExtenderOwner>& owner) = 0;
  virtual void Done() = 0;
  virtual void Bind() = 0;
  virtual void Unbind() = 0;
  virtual HWND GetWnd() const = 0;
  virtual void AttachWindow(HWND wnd) = 0;
  virtual void DetachWindow() = 0;
  // Window-procedure calls of this extender now on the stack (any thread).
  virtual int WindowProcNestingCount() const = 0;
  // Re-entrant for the holding thread.
  virtual void RequestExclusiveAccess() = 0;
  virtual void ReleaseExclusiveAccess() = 0;
  // Asks the window's thread to check the window's rule again (service sub-code 67).
  virtual void ReapplyRule() = 0;
  // A decoded plain parameter of the rule's string ("window_rule_name"), or def when absent.
  virtual std::string GetParamDefault(const std::string& key, const std::string& def) const = 0;
  // The rule's "CaptionButtons" trigger: whether it exists and takes the window; whether it is
  // attached. Both false without such a trigger.
  virtual bool CaptionButtonsTakeWindow(HWND wnd) = 0;
  virtual bool CaptionButtonsAttached() = 0;
};

// The center's DPI as last read from the service mapping (0 before the first read).
int CenterDpi() noexcept;

}  // namespace hook
