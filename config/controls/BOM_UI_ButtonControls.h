// The controls that pick a value (check box, radio button, combo box, track bar, up-down) and
// the ones that run a command (command button, bit button, drop-down button, two-state button,
// hyperlink). Values the user picks are written in one undo group; commands are followed as
// param listeners so caption, hint, enabled state and icon track them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_InputWidgets.h"
#include "config/controls/UIInputRoutines.h"

// Check box and radio button: a Boolean "Checked" beside a caption.
class TUIButtonControl : public TUIControl {
 public:
  TUIButtonControl();
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void StoreBoundsSilently() override;
  void ButtonClick();

 protected:
  ICheckWidget* Check() const;
};

class TUICheckBoxControl : public TUIButtonControl {
 public:
  TUICheckBoxControl();
  std::string WidgetKind() const override { return "checkbox"; }
  void Realize() override;
  void BeforeBind() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void CheckBoxClick();
};

class TUIRadioButtonControl : public TUIButtonControl {
 public:
  TUIRadioButtonControl();
  std::string WidgetKind() const override { return "radiobutton"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  // Tells whether the widget has the keyboard focus (radio groups pass the focus along).
  bool IsFocused();
};

// One of a list of (value, display text) pairs; "Position" is the chosen value.
class TUIComboBoxControl : public TUIControl {
 public:
  TUIComboBoxControl();
  std::string WidgetKind() const override { return "combobox"; }
  void Realize() override;
  void DestroyVCLControl() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  void ApplyConstraints() override;
  void ClearDisplay() override;
  void RefreshDisplay() override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void FillItems();
  void ComboChanged();
  const std::vector<TValuePair>& GetMapping() const { return FMapping; }

 private:
  IListWidget* List() const;
  void AttachChange();
  void Select(int index);
  void ShowPosition(const Variant& value);
  // The description's entries followed by those that "UpdateCommand" (when given) answers in its
  // "ValuesMapping" and "DisplayValues": the user's own entries of a list of options.
  std::vector<TValuePair> Entries();
  void DroppingDown();
  std::vector<TValuePair> FMapping;
  IUICommandPtr FUpdateCommand;
  bool FRefreshing = false;
};

class TUITrackBarControl : public TUIControl {
 public:
  TUITrackBarControl();
  std::string WidgetKind() const override { return "trackbar"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  void ApplyConstraints() override;
  void DPIChanged(int newDPI, int oldDPI) override;
  void TrackChanged();

 private:
  IRangeWidget* Range() const;
  bool FPushing = false;
};

class TUIUpDownControl : public TUIControl {
 public:
  TUIUpDownControl();
  std::string WidgetKind() const override { return "updown"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void ChangeScale(int, int) override {}
  // The buddy needs both windows: called once the windows exist.
  void Associate();
  void UpDownClick();

 private:
  IRangeWidget* Range() const;
};

// A button's tip for its command: the command's hint and its shortcut text in parentheses. A
// command without a hint is named by its caption, so that a tip never shows the key alone.
std::string CommandButtonHint(IUICommand& command);

// Follows a command's params for a control without keeping the control alive.
class TCommandListener : public IInterface, public IUIElementSession {
 public:
  explicit TCommandListener(std::function<void(std::string_view)> callback) : FCallback(std::move(callback)) {}
  void ParamChanged(std::string_view name, const Variant&) override {
    if (FCallback) FCallback(name);
  }
  void Detach() { FCallback = nullptr; }

 private:
  std::function<void(std::string_view)> FCallback;
};

class TUICommandButtonControl : public TUIControl {
 public:
  TUICommandButtonControl();
  ~TUICommandButtonControl() override;
  std::string WidgetKind() const override { return "commandbutton"; }
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void ChangeScale(int numerator, int denominator) override;
  void DPIChanged(int newDPI, int oldDPI) override;
  void StoreBoundsSilently() override;
  bool GetEnabled() override;

  virtual TButtonExtent MeasureButton();
  virtual void CommandParamChanged(std::string_view name);
  virtual void ButtonClick();
  IUICommandPtr GetCommand() const { return FCommand; }
  // The command's hint, with " (shortcut)" when it has a shortcut text.
  std::string ButtonCaption();
  std::string ButtonHint();

 protected:
  IButtonWidget* Button() const;
  void Listen(const IUICommandPtr& command);
  void StopListening();
  void Resize();

  IUICommandPtr FCommand;
  std::shared_ptr<TCommandListener> FListener;
  bool FCommandChanging = false;
};

class TUICommandBitButtonControl : public TUICommandButtonControl {
 public:
  TUICommandBitButtonControl();
  std::string WidgetKind() const override { return "bitbutton"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void ChangeScale(int numerator, int denominator) override;
  void DPIChanged(int newDPI, int oldDPI) override;
  TButtonExtent MeasureButton() override;
  void CommandParamChanged(std::string_view name) override;
  void SetGlyphFromIcon(const std::string& iconList);
  int GlyphParts() const { return FGlyphParts; }

 private:
  int FGlyphWidth = 0, FGlyphHeight = 0, FGlyphParts = 1;
};

class TUIDropdownButtonControl : public TUICommandBitButtonControl {
 public:
  TUIDropdownButtonControl();
  std::string WidgetKind() const override { return "dropdownbutton"; }
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  bool GetEnabled() override;
  void DropDown();
  virtual void MenuItemClick(int index);
  const std::vector<std::string>& DisplayValues() const { return FDisplayValues; }

 private:
  void UpdateLists();
  std::vector<std::string> FDisplayValues;
  std::vector<std::string> FValues;
  int FChosenIndex = -1;
  IUICommandPtr FUpdateCommand;
  std::shared_ptr<TCommandListener> FUpdateListener;
};

class TUITwoStateButtonControl : public TUICommandButtonControl {
 public:
  TUITwoStateButtonControl();
  std::string WidgetKind() const override { return "twostatebutton"; }
  void Realize() override;
  void ButtonDown();
  void ButtonUp();

 private:
  void Send(const char* valueParam);
};

class TUIHyperlinkControl : public TUIControl {
 public:
  TUIHyperlinkControl();
  ~TUIHyperlinkControl() override;
  std::string WidgetKind() const override { return "hyperlink"; }
  void Realize() override;
  void DestroyVCLControl() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void StoreBoundsSilently() override;
  bool GetEnabled() override;
  std::string GetCaption();
  std::string GetHint();
  void CommandParamChanged(std::string_view name);
  void LinkClick();

 private:
  void SizeToCaption();
  IUICommandPtr FCommand;
  std::shared_ptr<TCommandListener> FListener;
};

// Registers "checkbox", "radiobutton", "combobox", "trackbar", "updown", "commandbutton",
// "bitbutton", "dropdownbutton", "twostatebutton" and "hyperlink" (once per process).
void RegisterUIButtonControlClasses();
