// The per-window host of the extra title-bar buttons: it lays them out in front of the window's
// own title-bar buttons, paints them into the window frame, answers their questions about the
// window, shows their tooltips and follows the window's messages, properties and skin.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hook/buttons/CaptionButtonInterfaces.h"
#include "hook/buttons/CaptionButtonLayout.h"
#include "hook/buttons/TitleBarMeasure.h"
#include "hook/core/Activators.h"
#include "hook/core/IconManager.h"
#include "support/Handles.h"
#include "support/UtilityWindows.h"

namespace hook {

class TTimer;

// The memory DC and picture the buttons compose in, kept between paintings; the picture is made
// again when another size is asked for. The picture is a 32-bit section rather than one
// compatible with the window's DC: under Wine the DC and bitmap made for a display DC asked for
// the display devices again, six server round trips per button and paint.
class TButtonPaintBuffer {
 public:
  TButtonPaintBuffer() = default;
  ~TButtonPaintBuffer() { Reset(); }
  TButtonPaintBuffer(const TButtonPaintBuffer&) = delete;
  TButtonPaintBuffer& operator=(const TButtonPaintBuffer&) = delete;
  HDC Get(HDC like, int width, int height, bool rtl);
  void Reset();

 private:
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FFirstBitmap = nullptr;  // the DC's own, selected back before the DC goes
  SIZE FSize{};
};

enum class TWindowActiveState { wa_Undefined, wa_Active, wa_Inactive };
enum class TToolTipState { ttsHidden, ttsVisible, ttsActivating };

// Registered as "CAPTIONBUTTONTRIGGER".
class TEACaptionButtonTrigger : public TTrigger,
                                public IEACaptionButtonAgentOwner,
                                public IPropChangeSubscriber,
                                public ISkinChangeSubscriber,
                                public IOffice2007MenuBarMessageHandler {
 public:
  void Initialize() override;
  void SetParam(const std::string& key, const Variant& value) override;
  void Init(const std::shared_ptr<IItem>& owner) override;
  void Done() override;
  void Bind() override;
  void Unbind() override;
  bool IsProperWindow(HWND wnd) override;
  void AttachWindow() override;
  void DetachWindow() override;
  // The trigger's own handling, then its buttons'.
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool beforeHandled) override;

  // IPropChangeSubscriber, ISkinChangeSubscriber
  void OnPropChanged(const std::string& propName, uintptr_t newValue) override;
  void OnSkinChanged(const std::string& name) override;
  void OnDestroy() override;

  // IOffice2007MenuBarMessageHandler: a ribbon or menu bar drawn over the title bar by a child
  // window (CaptionButtonTitleBar.cpp).
  bool BeforeChildMessage(HWND wnd, TMessage& message) override;
  void AfterChildMessage(HWND wnd, TMessage& message, bool beforeHandled) override;
  void WindowSubclassed() override;

  // IEACaptionButtonAgentOwner
  TFormBorderStyle GetBorderStyle() override;
  bool GetWindowActive() override;
  POINT CalcOffset(bool ignoreFloating) override;
  const TButtonFrameGeometry* GetFrameGeometry() override;
  SIZE CaptionButtonSize(bool windows10Adjustment) override;
  int CaptionButtonHeight(bool small, bool themed) override;
  POINT PaintCursorPos() override;
  int PaintCaptionHeight() override;
  std::shared_ptr<TButtonHitGate> GetHitGate() const override { return FHitGate; }
  void AttachButtonHandler(const std::shared_ptr<IMessageHandler>& handler) override;
  void DetachButtonHandler(const std::shared_ptr<IMessageHandler>& handler) override;
  HDC ButtonPaintBuffer(HDC like, int width, int height, bool rtl) override {
    return FPaintBuffer.Get(like, width, height, rtl);
  }
  void PrepareHotTimer() override;
  bool DrawExpected() override;
  void Draw(bool asyncDraw) override;
  void UpdateMainWindowFrame(UINT rdwFlags) override;
  void ActivateToolTip(const std::shared_ptr<IEACaptionButtonAgent>& agent) override;
  void HideToolTipWindow(bool fullHide) override;
  void UpdateHintText(const std::shared_ptr<IEACaptionButtonAgent>& agent) override;
  HANDLE GetThemeHandle() const override { return FTheme; }
  HWND GetWindow() const override;
  HDC GetWindowDC(bool forToggleWindow) override;
  void ReleaseWindowDC(HDC dc, bool forToggleWindow) override;
  void Changed() override;
  std::shared_ptr<TIconManager> GetIconManager() const override { return FIconManager.load(); }
  bool IsFullscreenWindow() override;
  bool CheckComposition() const override { return FIsComposition; }
  void OnToggleButtonClick() override;
  int GetToggleWindowOffset() override;
  HWND GetToggleWindow() const override { return FToggleWindow; }
  bool IsToggleButtonVisible() const override;
  bool IsToggleWindowOpened() const override { return FToggleWindowOpened; }
  bool IsToggleWindowSizing() const override;
  bool IsVerticalShiftEnabled() const override { return FVerticalShiftEnabled; }
  int GetVerticalShift() const override { return FVerticalButtonsShift; }
  TVerticalShiftMode GetVerticalShiftMode() const override { return FVerticalShiftMode; }
  int GetSqueezedButtonsBlockWidth() const override { return FSqueezedButtonsBlockWidth; }
  void StartTimer_MenuOnLeftButtonHold(const std::shared_ptr<IEACaptionButtonAgent>& clickedAgent) override;
  void StopTimer_MenuOnLeftButtonHold() override;
  int GetFloatingWindowVerticalOffset() const override;
  bool IsMozillaQuantumInWin10() const override { return FIsMozillaQuantumInWin10; }
  const TWin10ColorScheme* GetColorScheme() const override;
  bool ShouldPickColorFromWindow() const override { return FShouldPickColorFromWindow; }
  void PickColorFromWindowPoint(POINT point) override { FPickColorFromWindowPt = point; }
  bool HasNetUIHWnd() const override { return FHasNetUIHWnd; }
  bool WindowStyleChecked() const override { return FWindowStyleChecked; }
  POINT LeftmostVisibleButtonPoint() override;

  void LayoutButtons();
  int GetTitleBarButtonCount();
  int StandardButtonWidth() const { return FStdBtnWidth; }
  int ButtonsBlockWidth() const { return FButtonsBlockWidth; }
  // Paintings and layouts done so far (test counters).
  int PaintCount() const { return FPaintCount; }
  int LayoutCount() const { return FLayoutCount; }
  // The periodic repaint of windows that paint over their own frame runs.
  bool IsDrawTimerRunning() const;
  HWND ToolTipWindow() const { return FToolTipWnd; }
  std::shared_ptr<IEACaptionButtonAgent> ToggleAgent() const { return FToggleAgent; }
  int ToggleWindowCurrentWidth() const { return FToggleWindowCurrentWidth; }
  int ToggleWindowMaxWidth() const { return FToggleWindowMaxWidth; }
  // Closes an open toggle window with its animation.
  void CloseToggleWindow();
  RECT GetToggleWindowRect(const RECT& windowRect);
  // The floating window of composited frames (null until it is made).
  HWND FloatingWindow() const { return FFloatingWindow; }
  bool IsFloatingWindowReady() const { return FFloatingWindowReady; }
  int FloatingWindowHeight() const { return FFloatingWindowHeight; }
  BYTE FloatingWindowAlpha() const { return FFloatingWindowTransparency; }

  // Title-bar measurement through accessibility and the colour schemes of title bars that the
  // program paints itself (CaptionButtonTitleBar.cpp).
  void StartAccessibilityCheck();
  void OnAccessibilityCheckTimer();
  int GetSystemButtonsWidth(bool forceStandard);
  void UpdateColorScheme(int mode);
  void ReadAppTitleBarColors();
  const TTitleBarMeasureState& TitleBarMeasure() const { return FTitleBarMeasure; }
  int AccessibilityChecks() const { return FAccessibilityChecks; }
  // The accessibility behind the measurement (tests put a fake tree here).
  void SetTitleBarAccessibility(std::shared_ptr<ITitleBarAccessibility> source) {
    FTitleBarAccessibility = std::move(source);
  }
  const TWin10ColorScheme& ColorScheme() const { return FColorScheme; }

 private:
  std::shared_ptr<IEACaptionButtonAgent> AgentAt(int index) const;
  bool AgentVisible(int index) const;
  std::shared_ptr<IEACaptionButtonAgent> FindAgentAtPoint(POINT point);
  THostWindowFacts WindowFacts(HWND wnd) const;
  void DrawButtons();
  void PaintButtons();
  void OpenTheme();
  void CloseTheme();
  void UpdateCompositionState();
  TTimer* MakeTimer(TTimer*& timer, uint32_t interval, void (TEACaptionButtonTrigger::*handler)());
  void StopTimer(TTimer* timer);
  // The shell of every timer tick: an exception is logged, never thrown into the program.
  void RunTimerHandler(void (TEACaptionButtonTrigger::*handler)()) noexcept;
  static void LogTimerError(const char* what) noexcept;
  void OnHotTimer();
  void OnDrawTimer();
  void OnDrawCaptionButtonsTimer();
  void UpdateDrawCaptionButtonsTimer();
  void OnToolTipTimer();
  void CreateToolTipWindow();
  void ShowToolTip();
  void DestroyToolTipWindow();
  bool ForwardClientPress(TMessage& message);
  void CreateToggleWindow();
  void DestroyToggleWindow();
  void AnimateToggleWindow();
  void UpdateToggleWindowTransparency();
  void ToggleWindowProc(HWND window, TWindowMessage& message);
  void CloseToggleWindowUnlessOnButtons(POINT point);
  void RefreshTogglePicture();
  void OnMenuOnLeftButtonHoldTimer();
  void StartFloatingWindowCreation();
  void CreateFloatingWindow();
  void DestroyFloatingWindow();
  RECT FloatingWindowTarget(const RECT& windowRect);
  bool UpdateFloatingWindowPosition(const RECT* windowRect);
  void UpdateFloatingWindowRegion();
  void UpdateFloatingWindowZOrder();
  void UpdateFloatingWindowBitmap();
  void UpdateFloatingWindowTransparency();
  void ShowFloatingWindowWithWindow(bool show);
  void FloatingWindowPosChanging(WINDOWPOS& pos);
  void FloatingWindowPosChanged(const WINDOWPOS& pos);
  void FloatingWindowProc(HWND window, TWindowMessage& message);
  void OnColorizationChanged();
  std::shared_ptr<IWindowHandler> Handler() const { return GetWindowHandler(); }
  HWND Wnd() const;

  TWindowActiveState FWindowActive = TWindowActiveState::wa_Undefined;
  int FButtonsShift = 0;
  int FPrevWindowWidth = -1;
  std::string FSkinName;
  // Written on the messenger thread (a new skin text, the pool's end), read on the window's.
  std::atomic<std::shared_ptr<TIconManager>> FIconManager;
  // The pool this trigger subscribed to at Bind: Unbind leaves that one, even when the process's
  // pool has been replaced since.
  std::weak_ptr<TIconManagerPool> FSubscribedPool;
  bool FToggleButtonEnabled = false;
  bool FVerticalShiftEnabled = false;
  int FVerticalButtonsShift = 0;
  TVerticalShiftMode FVerticalShiftMode = TVerticalShiftMode::vsmAboutSystemButtons;
  bool FMenuOnLeftClickEnabled = false;
  int FMenuOnLeftClickDelay = 0;
  std::shared_ptr<IEACaptionButtonAgent> FToggleAgent;
  int FStdBtnWidth = 0;
  int FButtonsBlockWidth = 0;
  int FSqueezedButtonsBlockWidth = 0;
  bool FWindowStyleChecked = false;
  HANDLE FTheme = nullptr;
  bool FIsComposition = false;
  bool FIsRTL = false;
  HWND FLiveMailCaptionWindow = nullptr;
  bool FSystemMenuShown = false;
  int FPaddedBorder = -1;  // NONCLIENTMETRICS.iPaddedBorderWidth; -1 until read after a setting change
  std::optional<POINT> FPaintCursor;  // during a paint pass
  std::optional<int> FPaintCaptionHeight;  // during a paint pass, once read
  std::optional<SIZE> FCaptionButtonSize[2];  // without and with the Windows 10 adjustment
  // SM_CYSMSIZE and SM_CYSIZE, read once until a setting, theme, DPI or composition change: under
  // Wine each reading realizes the caption fonts again, and a layout asks twice per button.
  std::optional<std::pair<int, int>> FCaptionSizeMetrics;
  void ForgetSystemMetrics();
  // The hit tests' answer for the buttons in the frame, and the rectangles it is given from:
  // around the buttons laid out in the frame, and around those laid out hidden (far left).
  std::shared_ptr<TButtonHitGate> FHitGate = std::make_shared<TButtonHitGate>();
  RECT FShownButtonsBlock{};
  RECT FHiddenButtonsBlock{};
  void UpdateButtonsBlocks();
  void AnswerHitGate(LPARAM point);
  TButtonPaintBuffer FPaintBuffer;
  // The buttons' message handlers, in the order they attached.
  std::vector<std::shared_ptr<IMessageHandler>> FButtonHandlers;
  bool OwnBeforeMessage(TMessage& message);
  void OwnAfterMessage(TMessage& message, bool beforeHandled);
  bool ButtonsTakeAfter(const TMessage& message) const;
  TButtonFrameGeometry FFrameGeometry;
  bool FFrameGeometryValid = false;
  // Within one hit test the geometry checked by the first button holds for the others.
  bool FInHitTest = false;
  DWORD FFrameGeometryTrustedTick = 0;
  bool FFrameGeometryTrusted = false;
  // A top-level window is told of every move: the geometry a hit test read holds for the next
  // hit tests until a message changes it. A child moves with its parent untold.
  bool FFrameGeometryTopLevel = false;
  // Timers belong to the extender; forgotten at detach.
  TTimer* FHotTimer = nullptr;
  TTimer* FGetTextTimer = nullptr;
  TTimer* FToolTipTimer = nullptr;
  HWND FToolTipWnd = nullptr;
  TToolTipState FToolTipState = TToolTipState::ttsHidden;
  int FToolTipAutoPopTime = 5000, FToolTipInitialTime = 500;
  std::weak_ptr<IEACaptionButtonAgent> FCurrentToolTipAgent;
  int FPaintCount = 0;
  int FLayoutCount = 0;
  // The periodic repaint for programs that paint over their frame at times of their own.
  TTimer* FDrawCaptionButtonsTimer = nullptr;
  bool FRunDrawTimerAlways = false;
  bool FRunDrawTimerNonComposited = false;
  // The toggle window: it exists from sub-code 35 to 36; opened/closed with a slide.
  HWND FToggleWindow = nullptr;
  bool FToggleWindowOpened = false;
  TTimer* FToggleWindowTimer = nullptr;
  POINT FToggleWindowPos{};
  int FToggleWindowCurrentWidth = 0, FToggleWindowHeight = 0, FToggleWindowMaxWidth = 0;
  DWORD FToggleWindowTime = 0;
  bool FToggleWindowUpdating = false;
  bool FInitToggleWindowTransparency = false;
  // Menu on a held left button.
  TTimer* FMenuOnLeftButtonHoldTimer = nullptr;
  std::weak_ptr<IEACaptionButtonAgent> FClickedAgent;
  // Title-bar measurement and colour schemes.
  void DetectSelfDrawnTitleBar();
  void ForgetTitleBarMeasure();
  // The chat program's window changed its title: its title bar is measured anew.
  void SlackTitleChanged();
  bool FInSlack = false;
  // Joins or leaves the window's search for a ribbon child over the title bar.
  void SubscribeRibbonChild(bool subscribe);
  bool HandleTitleColorMessage(TMessage& message);
  void OnTitleBarColorChangeTimer();
  bool FIsMozillaWindow = false;
  bool FIsMozillaQuantumInWin10 = false;
  bool FHasNetUIHWnd = false;
  TTimer* FAccessibilityCheckTimer = nullptr;
  TTitleBarMeasureState FTitleBarMeasure;
  bool FMSAAActivatedInChromium = false;
  DWORD FMozillaPluginContainerPID = 0;
  int FAccessibilityChecks = 0;
  std::shared_ptr<ITitleBarAccessibility> FTitleBarAccessibility;
  TWin10ColorScheme FColorScheme;
  TTimer* FTitleBarColorChangeTimer = nullptr;
  bool FShouldPickColorFromWindow = false;
  POINT FPickColorFromWindowPt{};
  uint32_t FLastPickedColor = 0xFFFFFFFFu;
  // The floating window: a layered, click-through popup over the buttons' block of a composited
  // frame; the buttons are painted into one memory bitmap that updates it in one step.
  bool FFloatingWindowReady = false;
  HWND FFloatingWindow = nullptr;
  TUniqueAny<handle_traits::Simple<HDC, ::DeleteDC>> FFloatingWindowDC;
  TUniqueGdiObject FFloatingWindowBitmap;
  HGDIOBJ FFloatingWindowFirstBitmap = nullptr;  // the memory DC's own, selected back before deleting
  POINT FFloatingWindowShift{};
  TTimer* FFloatingWindowCreateTimer = nullptr;
  int FFloatingWindowHeight = 0;
  BYTE FFloatingWindowTransparency = 255;
  POINT FFloatingWindowDrawShift{};
  bool FIsFloatingWindowHiding = false;
  // Set while the trigger itself reorders the window and its popup: where the popup goes.
  HWND FRepositioningAfter = nullptr;
  // The window's pending position change asked for the topmost band.
  bool FTopmostAsked = false;
  // Between the window's own z-order change and its end: the popup, moved along first, waits for it.
  bool FWindowZOrderChanging = false;
};

// Where a tooltip of the given size goes for a pointer at the given point inside the work area:
// 20 px below the pointer, moved left to end at the right edge, and above the pointer (its bottom
// 20 px above it) when it would cross the bottom.
POINT PlaceToolTip(POINT pointer, SIZE tip, const RECT& workArea);

// The skin a window on Windows 10 and later is drawn with: an Office program of version 15 or
// later gets the default skin instead of one made for Office 2007.
std::string SkinForWindows10Host(const std::string& skin, bool officeProcess, uint32_t hostMajor);

}  // namespace hook
