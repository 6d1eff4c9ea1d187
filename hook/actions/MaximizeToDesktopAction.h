// Stretches a window over a chosen set of monitors like a maximize that spans them, and gives it
// back its former place; the set comes from "monitor_mask" or from the plain monitor selector.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "hook/actions/MonitorSelector.h"
#include "hook/core/Actions.h"

namespace hook {

// Registered as "MAXIMIZETODESKTOPACTION".
class TMaximizeToDesktopAction : public TMessageHandlerAction, public IMonitorSelectorOwner {
 public:
  std::string GetActionClassName() const override { return "TMaximizeToDesktopAction"; }
  bool IsProperWindow(HWND wnd) override;
  void AttachWindow() override;
  void DetachWindow() override;
  bool IsEnabled() const override;
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override { return kind == TMenuKind::mkNormal; }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  bool HasExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>&) override {
    return uiContext == TUIContext::ucCaptionButton || uiContext == TUIContext::ucHotkey;
  }
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool handled) override;

  // IMonitorSelectorOwner (selector thread)
  void OnSelectorOpened() override {}
  void OnSelectorClosed() override;
  void OnHotItemChanged(int index) override;
  void OnMouseButtonDown(int index, POINT pt) override;
  void OnMouseButtonUp(int index, int align, bool wasMoved, POINT upPt, TSnapKind snapKind) override;
  void OnKeyDown(WPARAM vk) override;

  bool MaximizedToDesktop() const { return FMaximizedToDesktop; }
  bool WindowRgnChanged() const { return FWindowRgnChanged; }
  std::shared_ptr<TMonitorSelector> Selector() const;
  uint32_t SelectedMonitorsMask() const { return FSelectedMonitorsMask; }

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
  void DoShowExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>& context) override;
  void DoCloseExtendedUI() override;

 private:
  bool Maximize(const std::shared_ptr<IEAAgent>& context);
  bool Restore();
  void LeaveState();
  void RemoveRegion();
  bool CenterSetsRegion() const;
  void UpdateEnabledState();
  bool IsCurrent(const char* operation) const;

  bool FMaximizedToDesktop = false;
  bool FLastEnabled = false;
  TRect FAppliedPlacement;
  bool FWasMaximized = false;
  bool FWindowRgnChanged = false;
  bool FSelfSizing = false;
  TRect FStoredNormal;  // the placement's normal rectangle before the first maximize
  mutable std::mutex FSelectorLock;
  std::shared_ptr<TMonitorSelector> FMonitorSelector;
  int FFirstSelectedMonitor = -1;
  uint32_t FSelectedMonitorsMask = 0;
  TRects FMonitorRects;      // work areas when the selector opened
  TRects FMonitorFullRects;  // their monitors
  HWND FTargetWnd = nullptr;
  // Selector callbacks that come after the detach do nothing.
  std::atomic<bool> FDetached{true};
};

}  // namespace hook
