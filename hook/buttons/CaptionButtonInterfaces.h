// What the caption-button trigger and its buttons offer each other: a button's place, size, hint
// and painting, and the trigger's services to its buttons (geometry, drawing, tooltips, the
// toggle window and the window's state).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "hook/buttons/CaptionButtonLayout.h"
#include "hook/core/ActionInterfaces.h"

namespace hook {

class TIconManager;
struct TWin10ColorScheme;

enum class TVerticalShiftMode { vsmAboutSystemButtons = 0, vsmAboutWindowTop = 1 };

// Left −32767 marks a button that is not shown.
constexpr int kHiddenButtonLeft = -32767;

// What the buttons' hit tests and painting in the frame read of the window. Read once until the
// window moves or changes its style, frame metrics or composition: a hit test asks once per
// button, and each read is a call into the system.
struct TButtonFrameGeometry {
  RECT Window{};
  LONG_PTR ExStyle = 0;
  POINT Offset{};  // CalcOffset's answer
};

// The trigger's answer for the buttons in the frame, given once per hit test before the buttons
// read it: whether the point lies outside the rectangles around all of them. Most points a window
// is asked about are on no button, and a button that asks its owner pays two locked counts; with
// five buttons on every hit test that was most of what the buttons cost. The point tells which hit
// test the answer belongs to.
struct TButtonHitGate {
  LPARAM Point = 0;
  bool Answered = false;
  bool OutsideButtons = false;
  // The rectangles around the buttons hold: false from a button's move until the next layout.
  bool BlocksValid = false;
};

// Beside IEAAgent (not derived from it, so that a button has one IEAAgent only).
class IEACaptionButtonAgent : public virtual IInterface {
 public:
  virtual int GetLeft() const = 0;
  virtual void SetLeft(int value) = 0;
  virtual int GetTop() const = 0;
  virtual void SetTop(int value) = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual std::string GetHint() const = 0;
  virtual int GetCorner() const = 0;
  virtual void SetCorner(int value) = 0;
  virtual RECT GetScreenRect() = 0;
  virtual bool GetActiveState() const = 0;
  virtual void SetActiveState(bool value) = 0;
  virtual bool GetIsSqueezed() const = 0;
  virtual void SetIsSqueezed(bool value) = 0;
  // dc 0: the owner's DC for the button.
  virtual void Draw(HDC dc) = 0;
  // Screen coordinates.
  virtual bool MouseOnButton(int x, int y) = 0;
  // The button's rectangle in the layout: the window's coordinates before the frame's offset.
  virtual RECT GetFrameRect() const = 0;
};

// The button that opens and closes the toggle window.
class IToggleAgent : public virtual IInterface {
 public:
  virtual int GetImageHeight() = 0;
  // Open or close picture, after the window's direction and the toggle window's state.
  virtual void UpdateTogglePicture() = 0;
  virtual void SetHint(const std::string& value) = 0;
};

// Beside IWindowPartOwner, which the trigger has from its base.
class IEACaptionButtonAgentOwner : public virtual IInterface {
 public:
  virtual TFormBorderStyle GetBorderStyle() = 0;
  virtual bool GetWindowActive() = 0;
  virtual POINT CalcOffset(bool ignoreFloating) = 0;
  virtual void PrepareHotTimer() = 0;
  virtual bool DrawExpected() = 0;
  virtual void Draw(bool asyncDraw) = 0;
  virtual void UpdateMainWindowFrame(UINT rdwFlags) = 0;
  virtual void ActivateToolTip(const std::shared_ptr<IEACaptionButtonAgent>& agent) = 0;
  virtual void HideToolTipWindow(bool fullHide) = 0;
  virtual void UpdateHintText(const std::shared_ptr<IEACaptionButtonAgent>& agent) = 0;
  virtual HANDLE GetThemeHandle() const = 0;
  virtual HWND GetWindow() const = 0;
  virtual HDC GetWindowDC(bool forToggleWindow) = 0;
  virtual void ReleaseWindowDC(HDC dc, bool forToggleWindow) = 0;
  virtual void Changed() = 0;
  virtual std::shared_ptr<TIconManager> GetIconManager() const = 0;
  virtual bool IsFullscreenWindow() = 0;
  virtual bool CheckComposition() const = 0;
  virtual void OnToggleButtonClick() = 0;
  virtual int GetToggleWindowOffset() = 0;
  virtual HWND GetToggleWindow() const = 0;
  virtual bool IsToggleButtonVisible() const = 0;
  virtual bool IsToggleWindowOpened() const = 0;
  virtual bool IsToggleWindowSizing() const = 0;
  virtual bool IsVerticalShiftEnabled() const = 0;
  virtual int GetVerticalShift() const = 0;
  virtual TVerticalShiftMode GetVerticalShiftMode() const = 0;
  virtual int GetSqueezedButtonsBlockWidth() const = 0;
  virtual void StartTimer_MenuOnLeftButtonHold(const std::shared_ptr<IEACaptionButtonAgent>& clickedAgent) = 0;
  virtual void StopTimer_MenuOnLeftButtonHold() = 0;
  virtual int GetFloatingWindowVerticalOffset() const = 0;
  virtual bool IsMozillaQuantumInWin10() const = 0;
  virtual const TWin10ColorScheme* GetColorScheme() const = 0;
  virtual bool ShouldPickColorFromWindow() const = 0;
  virtual void PickColorFromWindowPoint(POINT point) = 0;
  virtual bool HasNetUIHWnd() const = 0;
  virtual bool WindowStyleChecked() const = 0;
  virtual POINT LeftmostVisibleButtonPoint() = 0;
  // Null while the buttons are not in the frame (the floating window holds them).
  virtual const TButtonFrameGeometry* GetFrameGeometry() = 0;
  // The system's caption-button size and a button's height, read once until a setting, theme,
  // DPI or composition change (under Wine each reading of the metrics costs a screen-server call).
  virtual SIZE CaptionButtonSize(bool windows10Adjustment) = 0;
  virtual int CaptionButtonHeight(bool small, bool themed) = 0;
  // The pointer's place for the hot look, read once per paint pass (under Wine each reading asks
  // the display server).
  virtual POINT PaintCursorPos() = 0;
  // The caption's height (the window's top and one frame), read once per paint pass: under Wine
  // each reading realizes the caption fonts again.
  virtual int PaintCaptionHeight() = 0;
  // A memory DC with a 32-bit picture of exactly width x height selected (what it shows is left
  // from before), laid out right to left when asked; kept by the owner until the next call. Null
  // when the system refuses. A DC made and freed per button and painting cost under Wine several
  // readings of the X resources each.
  virtual HDC ButtonPaintBuffer(HDC like, int width, int height, bool rtl) = 0;
  // The buttons take the window's messages through their owner, after its own handling and in
  // the order they attached: it hands on only the messages a button acts on, and a hit test
  // off all the buttons to none of them (an extender's handler each, they cost two calls per
  // message of the window).
  virtual void AttachButtonHandler(const std::shared_ptr<IMessageHandler>& handler) = 0;
  virtual void DetachButtonHandler(const std::shared_ptr<IMessageHandler>& handler) = 0;
  // The hit tests' answer for the buttons in the frame (see TButtonHitGate).
  virtual std::shared_ptr<TButtonHitGate> GetHitGate() const = 0;
};

// A rectangle of the layout placed on the screen through the frame geometry and the owner's
// vertical shift, mirrored for a right-to-left window.
RECT FrameRectOnScreen(RECT layout, const TButtonFrameGeometry& geometry, const IEACaptionButtonAgentOwner& owner);

}  // namespace hook
