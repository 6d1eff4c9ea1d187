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
};

}  // namespace hook
