// The label: text sized to its content (one line, or wrapped with the height following the
// width), clipped to a visible part with an optional ellipsis, embossed when disabled, and
// focusing a named control by its accelerator.
#pragma once

#include <functional>
#include <string>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_InputWidgets.h"

class TUILabelControl : public TUIControl {
 public:
  TUILabelControl();
  std::string WidgetKind() const override { return "label"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void StoreBoundsSilently() override;

 private:
  ILabelWidget* Label() const;
  void SizeToCaption();
};

// Read-only formatted text that grows to its content.
class IRichTextWidget {
 public:
  virtual ~IRichTextWidget() = default;
  // The text (rich text when it is one, else plain); grey for a disabled parent.
  virtual void SetRichText(const std::string& text, bool grayed) = 0;
  // Asks the widget for the height its text needs at its width; reported through the handler.
  virtual void RequestResize() = 0;
  virtual void SetOnResizeRequest(std::function<void(int height)> handler) = 0;
};

class TUIRichEditControl : public TUIControl {
 public:
  TUIRichEditControl();
  std::string WidgetKind() const override { return "richedit"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void ApplySize() override;
  void ClearDisplay() override;
  void RefreshDisplay() override;
  void ResizeRequest(int height);

 private:
  IRichTextWidget* Rich() const;
  void PushText();
};

// An icon drawn stretched over the control, which keeps a fixed size.
class IIconWidget {
 public:
  virtual ~IIconWidget() = default;
  // The icon-list text (empty: none) and the background colour (a colour text; empty: the parent's).
  virtual void SetIconList(const std::string& list) = 0;
  virtual void SetBackground(const std::string& color) = 0;
};

class TUIIconControl : public TUIControl {
 public:
  TUIIconControl();
  std::string WidgetKind() const override { return "icon"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void ClearDisplay() override;
  void RefreshDisplay() override;
  void ChangeScale(int numerator, int denominator) override;

 private:
  IIconWidget* Icon() const;
};

// One line showing the program's current hint; the widget follows the hint itself.
class TUIStatusBarControl : public TUIControl {
 public:
  TUIStatusBarControl() { FTypeName = "statusbar"; }
  std::string WidgetKind() const override { return "statusbar"; }
};

// The status line's text: line breaks removed.
std::string StatusLineText(const std::string& hint);

// Registers "label", "richedit", "icon" and "statusbar" (once per process).
void RegisterUIDisplayControlClasses();
