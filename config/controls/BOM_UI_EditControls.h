// The controls that take typed input: the one-line edit (plain text, integers, decimals, paths,
// file names, object names), the edit that searches while the user types, the memo and the
// hot-key field. Each writes its value param from the user's edits inside one undo group; a
// value that comes from the element only shows.
#pragma once

#include <memory>
#include <string>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_InputWidgets.h"
#include "config/controls/UIInputRoutines.h"

// Runs work inside one undo group of the control's window (when it has an engine).
void InControlUndoGroup(TUIElement& control, const std::function<void()>& work);

class TUIEditControl : public TUIControl {
 public:
  TUIEditControl();
  std::string WidgetKind() const override { return "edit"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void ClearDisplay() override;
  void RefreshDisplay() override;
  void ChangeScale(int numerator, int denominator) override;

  virtual void TextChanged();
  virtual void FilterKey(char& key);
  void EditExit();
  TEditInputKind GetInputKind() const { return FInputKind; }
  bool GetNegativeAllowed() const { return FNegativeAllowed; }

 protected:
  ITextWidget* Text() const;
  // The change handler of the widget, detached while code sets the text.
  void AttachChange();
  void SetShownText(const std::string& text);
  // A text value as the field shows it: wide text exactly.
  void SetShownValue(const Variant& value);
  void WriteFromText();

  TEditInputKind FInputKind = ekText;
  bool FNegativeAllowed = false;
  bool FOwnChange = false;
};

// Writes "Caption" and runs the search command once the user pauses typing for 250 ms.
class TUIIncrementalSearchEditControl : public TUIEditControl {
 public:
  TUIIncrementalSearchEditControl();
  std::string WidgetKind() const override { return "incrementalsearchedit"; }
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void TextChanged() override;
  void FilterKey(char& key) override;
  void SearchTimer();

 private:
  IUICommandPtr FShowSearch;
  IUICommandPtr FHideSearch;
};

class TUIMemoControl : public TUIControl {
 public:
  TUIMemoControl();
  std::string WidgetKind() const override { return "memo"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void ClearDisplay() override;
  void RefreshDisplay() override;
  void MemoChanged();

 private:
  ITextWidget* Text() const;
  void AttachChange();
  bool FOwnChange = false;
};

// The hot-key field: "Shortcut" holds the recorded combination (key and Shift/Ctrl/Alt).
class TUIHotkeyControl : public TUIControl {
 public:
  TUIHotkeyControl();
  std::string WidgetKind() const override { return "hotkey"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  void ApplyConstraints() override;
  void HotKeyChanged();

 private:
  IHotKeyWidget* HotKey() const;
  bool FAutoSized = false;
};

// Registers "edit", "incrementalsearchedit", "memo" and "hotkey" (once per process).
void RegisterUIEditControlClasses();
