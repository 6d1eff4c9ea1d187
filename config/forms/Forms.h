// Forms (top-level windows of controls), the application (message loop, key preview, short-cuts,
// dialog navigation, deferred calls, hints) and the screen (active form and control, monitors,
// DPI). No program window ever shows in the taskbar: each form that is shown on its own has
// its own button.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/forms/Controls.h"
#include "config/forms/StdCtrls.h"

enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
enum TFormStateFlag : uint8_t { fsCreating = 1, fsVisible = 2, fsShowing = 4, fsModal = 8, fsActivated = 16 };
using TFormState = uint8_t;

class TForm : public TScrollingWinControl {
 public:
  TForm();
  ~TForm() override;

  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition value) { FPosition = value; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState value);
  // The place the form has when neither minimized nor maximized: while it is one of them, the
  // place the system restores it to; otherwise its bounds.
  TBounds NormalBounds() const;
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);
  TWinControl* ActiveControl() const { return FActiveControl; }
  // Focuses the control when the form is shown, else when it is.
  virtual void SetActiveControl(TWinControl* control);
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }
  // The resolution the form's lengths are written for; setting it changes no length.
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int value);
  bool KeyPreview = false;
  TFormState FormState() const { return FFormState; }
  // The owner window given to the system (0: none); set before the window is made.
  HWND ParentWindow() const { return FParentWindow; }
  void SetParentWindow(HWND window);
  int ClientWidth() const { return ClientRect().Width; }
  int ClientHeight() const { return ClientRect().Height; }
  void SetClientSize(int width, int height);
  bool Active() const;

  void Show();
  void Hide() { SetVisible(false); }
  // Asks (CloseQuery) and then closes as OnClose decides; a modal form only gets mrCancel.
  void Close();
  // Frees the form once the message that is being handled has ended.
  void Release();
  virtual bool CloseQuery();
  // Key messages a form may take before its controls: OnShortCut.
  virtual bool IsShortCut(const MSG& message);

  TNotifyEvent OnShow, OnHide, OnDestroy, OnActivate, OnDeactivate;
  std::function<void(TForm&, TCloseAction&)> OnClose;
  std::function<void(TForm&, bool& canClose)> OnCloseQuery;
  std::function<void(TForm&, const MSG&, bool& handled)> OnShortCut;
  // Called by Release when the application does not own the form: its owner frees it.
  std::function<void(TForm&)> OnRelease;

  // A windowed control of this form got the keyboard focus.
  virtual void FocusChanged(TWinControl& control);
  // As in every dialog: a push button with the focus shows the default frame and is the one Enter
  // clicks; while the focus is elsewhere (null: outside the form's controls) the form's default
  // button has it.
  void MarkDefaultButton(TWinControl* focused);
  virtual void ControlDestroyed(TWinControl* control);
  void SetPropertyText(const std::string& name, const std::string& text) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TWindowMessage& message) override;
  void VisibleChanged() override;
  void HandleCreated() override;
  void HandleDestroying() override;
  void ScaleOwnBounds(int numerator, int denominator) override;
  // The form's window class name.
  virtual const char* WindowClassName() const { return "TZqForm"; }
  virtual void DoClose(TCloseAction& action);
  virtual void DoShow();
  virtual void DoHide();
  virtual void Activated(bool active);
  void SetFormState(TFormStateFlag flag, bool on) {
    FFormState = on ? (FFormState | flag) : (FFormState & ~flag);
  }
  void PlaceByPosition();
  TButton* FindButton(bool defaultButton) const;

 private:
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = TWindowState::Normal;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TWinControl* FActiveControl = nullptr;
  TModalResult FModalResult = mrNone;
  int FPixelsPerInch = 96;
  TFormState FFormState = 0;
  HWND FParentWindow = nullptr;
  bool FPlaced = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Handles messages until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Makes the application ready for a new run after Terminate (a program that restarts its user
  // interface): the terminate flag is cleared and calls still queued for the old one are dropped.
  // The caller has removed the messages still waiting in the thread's queue.
  void Restart();
  // Handles every message queued now.
  void ProcessMessages();
  // Waits for one message and handles it; false after the program's own WM_QUIT.
  bool HandleMessage();
  // The program's own quit (PostQuitMessage): any program can post WM_QUIT to this thread, and
  // only this one ends the loop; another's is ignored with a log line.
  void PostQuit(int code);
  // One message through hooks, short-cuts, key preview and dialog navigation; true when it
  // was taken there (already dispatched or consumed).
  bool PreProcessMessage(MSG& message);

  // Runs the call after the current message, in the order queued.
  void QueueCall(std::function<void()> call);

  TForm* MainForm() const { return FMainForm; }
  void SetMainForm(TForm* form) { FMainForm = form; }
  // A form owned by the application (freed on Release or at the end); the first is the main form.
  template <class T, class... Args>
  T& CreateForm(Args&&... args) {
    auto form = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *form;
    AdoptForm(std::move(form));
    return ref;
  }
  void AdoptForm(std::unique_ptr<TForm> form);
  bool FreeForm(TForm& form);
  bool OwnsForm(const TForm& form) const;

  std::string Title;
  bool ShowHint = true;
  int HintPause = 500;
  std::function<void(MSG&, bool& handled)> OnMessage;
  // Before a control's hint shows: the hint window may be adjusted to the control (its font).
  std::function<void(class THintWindow& window, TControl& control)> OnShowHint;
  std::function<void(const std::exception&)> OnException;

  // The hidden window through which deferred calls arrive.
  HWND Handle() const { return FWindow; }
  void CancelHint();
  void ControlDestroyed(TControl* control);
  // The hint of the control under the mouse (empty over none), for status lines.
  const std::string& Hint() const { return FHint; }
  // The window that shows hints (nullptr before the first hint).
  class THintWindow* HintWindow() const { return FHintWindow.get(); }
  // The hidden top-level window that owns every hint window, made on first use: an owned window
  // gets no taskbar button (Wine's taskbar lists every unowned shown window, tool windows too).
  HWND HintOwner();
  void SetHint(const std::string& hint);
  int AddHintListener(std::function<void(const std::string&)> listener);
  void RemoveHintListener(int id);

 private:
  void WindowMethod(HWND window, TWindowMessage& message);
  void RunQueued();
  void TrackHint(const MSG& message);

  HWND FWindow = nullptr;
  HWND FHintOwner = nullptr;
  bool FTerminated = false;
  bool FQuitPosted = false;
  bool FCallPosted = false;
  std::vector<std::function<void()>> FQueue;
  TForm* FMainForm = nullptr;
  std::vector<std::unique_ptr<TForm>> FForms;
  TControl* FHintControl = nullptr;
  std::unique_ptr<class THintWindow> FHintWindow;
  std::string FHint;
  std::vector<std::pair<int, std::function<void(const std::string&)>>> FHintListeners;
  int FNextHintListener = 1;
};

TApplication& Application();

class TScreen {
 public:
  TForm* ActiveForm() const { return FActiveForm; }
  TWinControl* ActiveControl() const { return FActiveControl; }
  std::function<void()> OnActiveControlChange;
  std::function<void()> OnActiveFormChange;
  int FormCount() const { return static_cast<int>(FForms.size()); }
  TForm* Forms(int index) const { return FForms[index]; }
  bool HasForm(const TForm* form) const;
  int PixelsPerInch() const;
  std::vector<HMONITOR> Monitors() const;
  int MonitorCount() const { return static_cast<int>(Monitors().size()); }
  // The effective DPI of a monitor (the screen's where the system cannot tell).
  int MonitorDpi(HMONITOR monitor) const;
  RECT WorkAreaRect(HMONITOR monitor) const;

  // Kept up to date by the forms.
  void AddForm(TForm* form);
  void RemoveForm(TForm* form);
  void SetActive(TForm* form, TWinControl* control);
  void ControlDestroyed(TWinControl* control);

 private:
  std::vector<TForm*> FForms;
  TForm* FActiveForm = nullptr;
  TWinControl* FActiveControl = nullptr;
};

TScreen& Screen();

// The small window that shows a control's hint (class "THintWindow").
class THintWindow : public TCustomControl {
 public:
  THintWindow();
  // Shows the text at the screen point, sized to it.
  void ActivateHint(POINT at, const std::string& text);
  void ReleaseHint();

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint(HDC dc, const RECT& client) override;
  void WndProc(TWindowMessage& message) override;
};
