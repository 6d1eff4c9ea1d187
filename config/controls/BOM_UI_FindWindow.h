// The window picker control ("findwindow"): the user drags a crosshair from it onto any window of
// the screen. Each window under the cursor becomes a counted window-information record in
// "WindowHandle", which the control's first command reads (in the rule editor "UpdateCriterions",
// which fills the rule's criteria); the command's answer shows as a tip at the cursor. The
// configuration program's own windows may hide while the user aims; they come back on every end
// of the aim (release, Escape, right button, switch to another program, lost mouse, error).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "config/controls/BOM_UI_Controls.h"
#include "uicore/BOM_UI_WindowInfo.h"

// What the control needs of the picker's widget.
class IFindWindowWidget {
 public:
  struct TEvents {
    std::function<void()> AimStarted;
    // A new window under the cursor; cancel keeps the previous one.
    std::function<void(uintptr_t window, bool& cancel)> BeforeSelect;
    std::function<void(uintptr_t window)> AfterSelect;
    // The right button or Escape.
    std::function<void()> Cancelled;
    // Every end of the aim, whatever ended it.
    std::function<void()> AimEnded;
  };
  virtual ~IFindWindowWidget() = default;
  virtual void SetFindEvents(TEvents events) = 0;
  virtual void SetCanSelectMDIWindows(bool value) = 0;
  // Ends an aim in progress (its AimEnded follows).
  virtual void StopAim() = 0;
  // The program's active form (0: none); it cannot be picked.
  virtual uintptr_t ActiveFormHandle() const = 0;
  // A tip at the cursor, 10 pixels down, no wider than the screen; empty text shows an empty tip.
  virtual void ShowTip(const std::string& text) = 0;
  virtual void HideTip() = 0;
  // Called once when the program loses activation (null: stop watching).
  virtual void WatchDeactivation(std::function<void()> handler) = 0;
};

// Reads a window's record (the Windows build: class, caption with a time-out, program file).
using TPickedWindowReader = std::function<TModelWindowInfo(uintptr_t window)>;
void SetPickedWindowReader(TPickedWindowReader reader);
// Hides the program's windows and gives back what shows exactly those again.
using TUIWindowsHider = std::function<std::function<void()>()>;
void SetUIWindowsHider(TUIWindowsHider hider);

class TUIFindWindowControl : public TUIControl {
 public:
  TUIFindWindowControl();
  ~TUIFindWindowControl() override;
  std::string WidgetKind() const override { return "findwindow"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void ChangeScale(int numerator, int denominator) override;
  void DestroyVCLControl() override;
  void Done() override;

  bool Aiming() const { return FAiming; }
  const std::string& TipText() const { return FTipText; }
  // The command object of the last aim ("StoreContext"/"RestoreContext"), for tests.
  IUICommandPtr ContextCommand() const { return FContextCommand; }

  void AimStarted();
  void BeforeSelect(uintptr_t window, bool& cancel);
  void AfterSelect(uintptr_t window);
  void Cancelled();
  void AimEnded();

 private:
  IFindWindowWidget* Picker() const;
  void RunContextCommand(const char* name);
  void RunFirstCommand();
  void ShowWindowsAgain();

  IUICommandPtr FContextCommand;
  std::function<void()> FShowWindows;
  std::string FTipText;
  bool FAiming = false;
};
