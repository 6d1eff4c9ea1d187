// The configuration program's forms: a base form with an explicit owner window, a modal
// display that returns at once instead of running a loop of its own, and per-monitor DPI
// rescaling; and the form of every UI window, which adds deferred focus, size/move listeners
// and a DPI change protocol with the window element that owns it.
#pragma once

#include <stdexcept>
#include <vector>

#include "config/forms/Forms.h"

class EInvalidOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Rescales the form and its whole control tree from one DPI to another (nothing for equal
// DPIs): alignment off top-down, the scale change, anchoring reset, alignment on bottom-up,
// and the anchors taken again from the new sizes.
void ScaleFormDPI(TForm& form, int newDpi, int currentDpi);

// The program's own forms are laid out for 96 pixels per inch and the 8-point interface font, then
// rescaled with ScaleFormDPI by (dpi x interface points) over (96 x 8). The scale of a length.
int FormDesignScale(int value, int dpi, int fontPoints);
void ScaleFormToInterface(TForm& form, int dpi, int fontPoints);
// The extent of the letter "M" in a font: the unit the forms give their minimum sizes in.
TExtent LetterMExtent(const TFont& font);
// The form's minimum window size for a minimum client size (its frame added).
void SetMinimumClientSize(TForm& form, int width, int height);

// The controls below a container, depth first, windowed children in tab order.
std::vector<TControl*> ControlsInTabOrder(const TWinControl& root);
// The first control below a container that Tab reaches: shown, enabled and a tab stop (by its
// window's style once it has one), depth first in tab order; nullptr when there is none.
TWinControl* FirstTabStop(const TWinControl& root);

class TBaseModalForm : public TForm {
 public:
  static constexpr UINT_PTR kModalTimerId = 44782;
  static constexpr UINT kModalTimerInterval = 100;

  explicit TBaseModalForm(HWND parentWindow = nullptr);
  ~TBaseModalForm() override;

  // Shows the form as modal and returns 0 at once: the owner window (else the window active
  // now) is disabled, and when a modal result is set the form closes within 100 ms; the result
  // arrives through OnModalResult when the form's window is destroyed. Raises
  // EInvalidOperation for a form that is visible, disabled or already modal. As every dialog: the
  // form has no minimize box and never stays minimized (out of sight it would leave its disabled
  // owner locked), and without an active control of its own the focus goes to its first tab stop.
  int ShowModal();
  bool IsModal() const { return FormState() & fsModal; }
  std::function<void(TBaseModalForm&, TModalResult)> OnModalResult;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TWindowMessage& message) override;
  void HandleDestroying() override;
  const char* WindowClassName() const override { return "TBaseModalForm"; }

 private:
  void ModalTimer();
  // Enables the window the form disabled and activates the one that was active before it.
  void GiveBackActivation();
  HWND FPreviousActive = nullptr;
  HWND FDisabledWindow = nullptr;
  UINT_PTR FModalTimer = 0;
};

class TUIMainForm;

// What the form of a UI window asks of the window element that owns it.
class IUIMainFormOwner {
 public:
  virtual ~IUIMainFormOwner() = default;
  // The element is building its controls: a DPI change then waits for the build's end.
  virtual bool IsRealizingControl() const = 0;
  // 11: a DPI change begins; 12: the form's DPI is now newDpi (was oldDpi); 13: it has ended.
  virtual void NotifyDPIChange(int kind, int newDpi, int oldDpi) = 0;
  // The control the form's first activation focuses; nullptr leaves the focus alone.
  virtual TWinControl* FirstActivationControl(TUIMainForm& form) = 0;
};

class TUIMainForm : public TBaseModalForm {
 public:
  static constexpr int kDPIChangeBegins = 11, kDPIChanged = 12, kDPIChangeEnds = 13;

  explicit TUIMainForm(HWND parentWindow = nullptr);
  ~TUIMainForm() override;

  IUIMainFormOwner* WindowOwner() const { return FOwner; }
  void SetWindowOwner(IUIMainFormOwner* owner) { FOwner = owner; }
  // Set by the window while it moves the focus itself.
  bool FocusChangeGuard = false;
  bool DPIChangeInProgress() const { return FDPIChangeInProgress; }
  std::function<void(TUIMainForm&)> OnThemeChanged;

  // The window element has built its controls: when the form's DPI is not its monitor's (a
  // change that came during the build was dropped), the form is rescaled now.
  void BuildFinished();

  void AddSizeMoveListener(TWinControl& control);
  void RemoveSizeMoveListener(TWinControl& control);
  const std::vector<TWinControl*>& SizeMoveListeners() const { return FListeners; }

  // While the form is being shown the focus only waits for the end of the showing.
  void SetActiveControl(TWinControl* control) override;
  void ControlDestroyed(TWinControl* control) override;

 protected:
  void WndProc(TWindowMessage& message) override;
  void VisibleChanged() override;
  void Activated(bool active) override;
  const char* WindowClassName() const override { return "TUIMainForm"; }

 private:
  void RunDPIChange(int newDpi);
  int MonitorDpi() const;

  IUIMainFormOwner* FOwner = nullptr;
  bool FFirstActivationPending = true;
  bool FFocusDeferred = false;
  bool FDPIChangeInProgress = false;
  std::vector<TWinControl*> FListeners;
};

// The control's form, when it is a UI window's form, takes it as a listener of WM_ENTERSIZEMOVE
// and WM_EXITSIZEMOVE (sent to the control's window, in the order added).
void AddSizeMoveListener(TWinControl& control);
void RemoveSizeMoveListener(TWinControl& control);
