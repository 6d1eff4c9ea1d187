// A window of the configuration program: a UI control of type "window" shown through a form.
// It edits one element, or a copy of it held by a transaction that Apply commits and Close
// discards; it runs its close query before closing with unsaved changes, keeps itself on a
// monitor, remembers its bounds in the user preferences under its description name, and answers
// the apply, close, undo and redo commands.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"

class TUI;

// What the window gets from its form.
class IUIWindowFormHandler {
 public:
  virtual ~IUIWindowFormHandler() = default;
  virtual void FormShown() = 0;
  virtual void FormHidden() = 0;
  virtual void FormCloseQuery(bool& canClose) = 0;
  virtual void FormClose() = 0;
  // The form has gone (after its close); the window forgets it.
  virtual void FormDestroyed() = 0;
  virtual void FormThemeChanged() = 0;
  virtual void FormActivated() = 0;
  // A key message the form may take before its controls, offered to the control that has the
  // focus (null: the window itself); true when a command took it.
  virtual bool FormShortCut(const TUIKeyMessage& key, TUIControl* focused) = 0;
};

enum class TUIFormShowState { Normal, Minimized, Maximized };
// The monitor a centred form goes to: the desktop's rule, or the monitor of the form that was
// active when this one was realized (when the form lies elsewhere it is centred there).
enum class TUIFormDefaultMonitor { Desktop, ActiveForm };

// The window operations of a window's form (the widget holds its bounds and properties).
class IUIWindowForm {
 public:
  virtual ~IUIWindowForm() = default;
  virtual void SetHandler(IUIWindowFormHandler* handler) = 0;
  // The owner window handle given to the window; the form's parent.
  virtual void SetOwnerWindow(void* window) = 0;
  virtual void Show(bool modal) = 0;
  // Closes the form: the close query, then the close.
  virtual void Close() = 0;
  virtual int GetModalResult() const = 0;
  virtual void SetModalResult(int result) = 0;
  virtual TUIFormShowState GetShowState() const = 0;
  // The place the form has when it is neither minimized nor maximized (the one the system keeps
  // for its restore), and whether a minimized form comes back maximized; false when unknown.
  virtual bool GetNormalPlace(TBounds& /*bounds*/, bool& /*restoresMaximized*/) const { return false; }
  // False when no monitor shows any part of the form.
  virtual bool IsOnAnyMonitor() const = 0;
  virtual void CenterOnParent() = 0;
  virtual void ForceForeground() = 0;
  virtual void Restore() = 0;
  virtual void BringToFront() = 0;
  // A non-modal window shown on its own: no owner window, its own taskbar button.
  virtual void DetachFromOwner() = 0;
  virtual void SetApplicationTitle(const std::string&) {}
  // Whether the keyboard focus is on the window with this native handle or inside it.
  virtual bool HasFocusIn(void* /*nativeHandle*/) const { return false; }
  // The native handles from the focused window up to the form, read once for a whole search
  // (empty when the focus is not in the form); false when the form can only answer HasFocusIn.
  virtual bool GetFocusChain(std::vector<void*>& /*chain*/) const { return false; }
  virtual void SetDefaultMonitor(TUIFormDefaultMonitor) {}
  // Whether the form lies on the monitor of the active form (true when there is none).
  virtual bool SharesMonitorWithActiveForm() const { return true; }
  // The program's dialog font at its size in points, for the effective DPI of the monitor nearest
  // the form, which also becomes the form's DPI.
  virtual void ApplyDefaultFont(const std::string& /*name*/, int /*size*/) {}
  // Makes the control the form's active control; the form's own focus handling stays out of it.
  virtual void FocusControl(IControlWidget& widget) { widget.SetFocus(); }
};

// Makes the form operations of a window over the widget the control factory made for it.
using TUIWindowFormFactory = std::function<std::unique_ptr<IUIWindowForm>(IControlWidget* widget)>;
void SetUIWindowFormFactory(TUIWindowFormFactory factory);

class TUIWindow : public TUIControl,
                  public virtual IUIWindow,
                  public IUIControlWindow,
                  public IUIWindowFormHandler {
 public:
  TUIWindow();
  ~TUIWindow() override;

  std::string WidgetKind() const override { return "window"; }

  std::shared_ptr<TUI> GetUI() const { return FUI.lock(); }
  bool IsModal() const { return GetParamBool("Modal", false); }
  virtual void Open(const IUIElementPtr& edited, const IUIElementPtr& result, void* ownerWindow,
                    const std::string& uiContext);
  virtual void Close(bool silent);
  // Commits the edits unless the edited element refuses them ("VerifyChanges": the element's
  // message is shown and the edits stay); false when refused. What was committed is then saved
  // (see Save).
  virtual bool Apply();
  // Saves what the window committed when it names a "SaveCommand": a window opened over another
  // window's edit buffer has that window apply (its commit reaches the files only through it);
  // any other runs its command of that name. False when the other window refused its commit.
  bool Save();
  void Restore();
  void BringToFront();
  void EnsureOnMonitor();
  // The element the window edits (the transaction when it is transactioned) and the result one.
  IUIElementPtr GetEditedElement() const { return GetUIElement(); }
  IUIElementPtr GetResultElement() const { return FResult; }
  bool HasUnsavedChanges() const;
  IUIWindowForm* Form() const { return FForm.get(); }
  bool IsClosing() const { return FClosing; }
  // Closes the open windows that edit through this one, each asking about its own edit; false
  // when one of them stays (its question was cancelled).
  bool CloseWindowsBasedOnThis();
  // Called once with the modal result when the form goes with one (a window that closes without a
  // modal result calls nobody).
  void AddModalResultListener(std::function<void(int modalResult)> listener);

  // The path of the focused control from the window ("-undefined-" when none); the virtual param
  // "ActiveControl" reads it, and writing a path there focuses that control.
  std::string GetActiveControlPath() const;
  bool ParamExists(std::string_view name) const override;
  bool FindParam(std::string_view name, Variant& value) const override;
  using TUIControl::GetParam;
  Variant GetParam(std::string_view name, const Variant& def) const override;
  void SetParam(std::string_view name, const Variant& value) override;

  // IUIWindow (the element core's view)
  std::string GetUIContext(bool withoutActiveControl) override;
  void ApplyUIContext(const std::string& context) override;
  IUIElementPtr GetWindowElement() override { return GetUIElement(); }
  // IUIControlWindow
  void SetActiveControl(TUIControl* control) override;

  // IUIWindowFormHandler
  void FormShown() override;
  void FormHidden() override;
  void FormCloseQuery(bool& canClose) override;
  void FormClose() override;
  void FormDestroyed() override;
  void FormThemeChanged() override;
  void FormActivated() override;
  bool FormShortCut(const TUIKeyMessage& key, TUIControl* focused) override;

  // Control and element overrides
  std::unique_ptr<IControlWidget> CreateVCLControl() override;
  void DestroyVCLControl() override;
  void Realize() override;
  void RealizeChildren() override;
  void ChangeScale(int numerator, int denominator) override;
  void StoreBounds() override;
  void BringIntoView() override;
  bool HasOwnContext() const override { return true; }
  void DisableAlign() override;
  void EnableAlign() override;
  std::string GetPath() const override;
  IBOMObjectPtr FindChild(std::string_view name) override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void AfterInit() override;
  void Done() override;

 private:
  // A transaction opened on the element and initialized; the element itself when not transactioned.
  IUIElementPtr Buffer(const IUIElementPtr& element);
  static void DiscardTransaction(IUIElementPtr& element);
  IUICommandPtr FindWindowCommand(const std::string& name);
  void RunWindowCommand(const std::string& paramName);

  std::weak_ptr<TUI> FUI;
  IUIElementPtr FResult;
  std::string FUIContext;
  bool FOpening = false;
  bool FSaveFailed = false;  // the last save committed the edits but could not write them
  bool FSilentClose = false;
  bool FClosing = false;
  std::chrono::steady_clock::time_point FOpenTime{};
  bool FLogged = false;
  void* FOwnerWindow = nullptr;
  // The window whose edit buffer this one was opened over, if any.
  std::weak_ptr<IBOMObject> FBaseWindow;
  // The form went through its close (its question, if any, was not cancelled).
  bool FFormClosed = false;
  std::unique_ptr<IUIWindowForm> FForm;
  std::vector<std::function<void(int)>> FModalResultListeners;
};
using TUIWindowPtr = std::shared_ptr<TUIWindow>;
