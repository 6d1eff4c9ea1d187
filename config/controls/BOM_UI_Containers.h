// The controls that group or separate others: panels, group boxes, bevels, splitters (the
// platform's kind and the unlimited one), the control bar, and the image and shape controls.
// They hold no window code: their widgets come from the widget factory by kind.
#pragma once

#include <string>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"

// " T " for "T" (trimmed), "" for an empty text: how a group box shows its caption.
std::string GroupBoxShownCaption(const std::string& caption);

class TUIPanelControl : public TUIControl {
 public:
  TUIPanelControl();
  std::string WidgetKind() const override { return "panel"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
};

// A group box keeps room for its caption: never narrower than the shown caption + 15, never lower
// than its height + 5 (both scaled).
class TUIGroupBoxControl : public TUIControl {
 public:
  TUIGroupBoxControl();
  std::string WidgetKind() const override { return "group"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  int GetCaptionWidth() const;
  int GetCaptionHeight() const;
};

// The caption rules of both group boxes ("group" and "tabulargroup"), over any control.
void ApplyGroupCaption(TUIControl& control, IControlWidget* widget, const std::string& caption, int captionWidth,
                       int captionHeight);
// Raises a size below the caption's room; true when the original change may go ahead.
bool VerifyGroupBoxSize(TUIControl& control, std::string_view name, const Variant& oldValue,
                        const Variant& newValue, int captionWidth, int captionHeight);

class TUIBevelControl : public TUIControl {
 public:
  TUIBevelControl();
  std::string WidgetKind() const override { return "bevel"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
};

// A bar between two aligned controls; after a move the control that follows it in the content
// writes its new bounds.
class TUISplitterControl : public TUIControl {
 public:
  TUISplitterControl();
  std::string WidgetKind() const override { return "splitter"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void SplitterMoved();
};

class TUIUnlimitedSplitterControl : public TUISplitterControl {
 public:
  TUIUnlimitedSplitterControl();
  std::string WidgetKind() const override { return "unlimited_splitter"; }
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
};

struct TBandMenuItem {
  std::string Name;
  std::string Caption;
  bool Checked = false;
  bool Enabled = true;
};

// Bands are the child controls; a menu shows and hides them (the last visible band stays).
class TUIControlBar : public TUIControl {
 public:
  TUIControlBar();
  std::string WidgetKind() const override { return "controlbar"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void RealizeChildren() override;
  void HideChildren() override;
  void ChangeScale(int numerator, int denominator) override;
  void StoreBandPositions();
  std::vector<TBandMenuItem> BandMenuItems();
  void ToggleBand(const std::string& name);

 private:
  void WithoutAutoSize(const std::function<void()>& work);
};

// A bitmap of the program's resources that runs a command when clicked.
class TUIImageControl : public TUIControl {
 public:
  TUIImageControl();
  ~TUIImageControl() override;
  std::string WidgetKind() const override { return "image"; }
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void Realize() override;
  void CommandParamChanged(std::string_view name);
  void Clicked();
  IUICommandPtr GetCommand() const { return FCommand; }

 private:
  IUICommandPtr FCommand;
  IUIElementSessionPtr FListener;
};

class TUIShapeControl : public TUIControl {
 public:
  TUIShapeControl();
  std::string WidgetKind() const override { return "shape"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
};
// "stRectangle" 0 ... "stCircle" 5 by name, else the text as a number; -1 for neither.
int ShapeFromText(const std::string& text);

// Registers "panel", "group", "bevel", "splitter", "controlbar", "unlimited_splitter", "image"
// and "shape" (once per process).
void RegisterUIContainerClasses();
