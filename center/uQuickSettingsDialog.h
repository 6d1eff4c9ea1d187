// The quick settings dialog: changes one foreign window directly (position, size, alignment,
// stretching, monitor, transparency, click-through, top-most, z order, roll-up, pin to desktop,
// icon, caption, its program's priority and processor affinity, its show state). One dialog per
// center process, on a thread of its own. It reads nothing of the model: what it needs of it is
// taken on the handler window's thread beforehand (TQuickSettingsSnapshot), and what needs the
// model again (moving to a monitor) goes back there as a posted message.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "objectmodel/core/BOMInterfaces.h"

// Posted to the handler window: move the window (wParam) to the zero-based monitor (lParam).
constexpr UINT kQuickSettingsMoveToMonitorMsg = 34119;

// Language keys of the advanced buttons, in button order.
inline constexpr const char* kQuickSettingsAdvancedKeys[5] = {
    "Action_WindowRollup_Caption", "Action_GhostWindow_Caption", "Action_StayOnTop_Caption",
    "Action_PinToDesktop_Caption", "Action_SendToBottom_Caption"};

struct TQuickSettingsSnapshot {
  HWND Target = nullptr;
  HWND Handler = nullptr;
  // "window_size" of the first ten standard sizes, and whether a resized window is kept visible.
  std::vector<std::string> Sizes;
  bool MakeVisible = true;
  // A rule handles the window (roll-up, pin and icon need its hook library).
  bool RuleWindow = false;
  // Every text the dialog shows, by language key (missing keys are absent).
  std::map<std::string, std::string> Texts;
  // The advanced buttons' pictures (copies the snapshot owns), null where the skin has none.
  std::vector<HICON> AdvancedIcons;
  // The skin's "CAPTIONBUTTONBACKGROUND" (a copy the snapshot owns) and its size; null without one.
  HICON AdvancedBackground = nullptr;
  int AdvancedBackgroundWidth = 0, AdvancedBackgroundHeight = 0;

  TQuickSettingsSnapshot() = default;
  TQuickSettingsSnapshot(const TQuickSettingsSnapshot&) = delete;
  TQuickSettingsSnapshot& operator=(const TQuickSettingsSnapshot&) = delete;
  TQuickSettingsSnapshot(TQuickSettingsSnapshot&&) noexcept;
  TQuickSettingsSnapshot& operator=(TQuickSettingsSnapshot&&) noexcept;
  ~TQuickSettingsSnapshot();
};

// Handler thread: what the dialog needs of the model for that window.
TQuickSettingsSnapshot TakeQuickSettingsSnapshot(const IBOMObjectPtr& root, HWND handler, HWND target);

// Runs the dialog for the snapshot's window until it closes (on the calling thread). When a
// dialog is open already it only comes to the front. Never throws.
void ShowQuickSettingsDialog(const TQuickSettingsSnapshot& snapshot);
// The open dialog, null when none.
HWND GetQuickSettingsDialogWindow();
// Brings the open dialog to the front; false when none is open.
bool BringQuickSettingsDialogToFront();
// Closes the open dialog (any thread).
void CloseQuickSettingsDialog();

// Windows the dialog made click-through or transparent get their style and opacity back (the
// center stops). Also called for one window when the dialog itself gives it back.
void RestoreQuickSettingsChanges();
// How many windows have such changes recorded.
size_t QuickSettingsChangedWindowCount();
