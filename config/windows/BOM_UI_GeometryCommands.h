// Commands that fill geometry settings by example: a picked window's size, alignment shift,
// centre or edge distances written in the units the edited object already uses; and two commands
// that show a rectangle on the screen or let the user drag one out.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "uicore/BOM_UI_Commands.h"
#include "support/Handles.h"

class THintWindow;

// A hint window at a screen point in the application's hint look; it goes with the object.
class TUIScreenHint {
 public:
  TUIScreenHint();
  ~TUIScreenHint();
  void Show(POINT at, const std::string& text);

 private:
  std::unique_ptr<THintWindow> FWindow;
};

// The window of the record that a "WindowHandle" value refers to (null for 0 or an unknown value).
// The program installs the reader of its window records.
using TUIWindowRecordReader = std::function<HWND(const Variant& value)>;
void SetUIWindowRecordReader(TUIWindowRecordReader reader);

// The common part of the four update commands: "WindowHandle" (a record reference, read at once
// and never kept) and "ShowHint"; "ObjectName" is "uielement" by default.
class TUIUpdateGeometryParamsCommand : public TUIElementActiveCommand {
 public:
  TUIUpdateGeometryParamsCommand();
  void ExecuteOn(const IUIElementPtr& element) override;

 protected:
  virtual void UpdateFrom(HWND window, const IUIElementPtr& element) = 0;
  bool ShowHint() const { return GetParamBool("ShowHint", false); }
};

// "window_size" with the window's size in the units of each stored dimension.
class TUIUpdateSizeParamsCommand : public TUIUpdateGeometryParamsCommand {
 public:
  TUIUpdateSizeParamsCommand();

 protected:
  void UpdateFrom(HWND window, const IUIElementPtr& element) override;
};

// "align_x_shift_value"/"align_y_shift_value": how far the window stands from its place under
// "window_alignment", counted inwards from the aligned edge.
class TUIUpdateAlignParamsCommand : public TUIUpdateGeometryParamsCommand {
 public:
  TUIUpdateAlignParamsCommand();

 protected:
  void UpdateFrom(HWND window, const IUIElementPtr& element) override;
};

// "x_value"/"y_value": the window's centre.
class TUIUpdateCenterParamsCommand : public TUIUpdateGeometryParamsCommand {
 public:
  TUIUpdateCenterParamsCommand();

 protected:
  void UpdateFrom(HWND window, const IUIElementPtr& element) override;
};

// "left_top"/"right_bottom": the window's distances from the edges of its area.
class TUIUpdatePositionParamsCommand : public TUIUpdateGeometryParamsCommand {
 public:
  TUIUpdatePositionParamsCommand();

 protected:
  void UpdateFrom(HWND window, const IUIElementPtr& element) override;
};

// Shows the rectangle the element's corner params describe: a green half-transparent window
// (shown and removed on alternate runs) or, for a plain frame, a focus frame drawn and erased.
class TUIShowFrameRectCommand : public TUIElementActiveCommand {
 public:
  TUIShowFrameRectCommand();
  ~TUIShowFrameRectCommand() override;
  void ExecuteOn(const IUIElementPtr& element) override;
  HWND FrameWindow() const { return FFrame.get(); }
  // The rectangle the element's params give for the reference window.
  RECT FrameRectOf(const IUIElementPtr& element, HWND reference) const;

 private:
  TUniqueWindow FFrame;
};

// Lets the user drag out a screen rectangle into the element's "left_top" and "right_bottom".
// No input is injected: a topmost, almost transparent window over the whole virtual screen takes
// the user's own press and holds the mouse from there; a second, click-through window shows the
// rectangle. Escape, a lost capture or the release end it; it always ends idle.
class TUISelectRegionCommand : public TUIElementActiveCommand {
 public:
  enum TState { Idle = 0, WaitingForButton = 1, Dragging = 2 };
  TUISelectRegionCommand();
  ~TUISelectRegionCommand() override;
  bool GetEnabled() override;
  void ExecuteOn(const IUIElementPtr& element) override;
  TState State() const { return FState; }
  HWND Overlay() const { return FOverlay.get(); }
  HWND SelectionWindow() const { return FSelection.get(); }
  const RECT& Selection() const { return FRect; }
  // Ends the selection (as Escape does).
  void Finish();

 private:
  static LRESULT CALLBACK OverlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  LRESULT HandleOverlayMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void MoveTo(POINT screen);
  void StoreSelection();
  void UpdateHint(POINT screen);

  TUniqueWindow FOverlay;
  TUniqueWindow FSelection;
  TState FState = Idle;
  IUIElementPtr FTarget;
  RECT FRect{};
  std::unique_ptr<TUIScreenHint> FHint;
};

// Registers the types above (once per process).
void RegisterUIGeometryCommandClasses();
