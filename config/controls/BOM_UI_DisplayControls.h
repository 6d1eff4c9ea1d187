// The label: text sized to its content (one line, or wrapped with the height following the
// width), clipped to a visible part with an optional ellipsis, embossed when disabled, and
// focusing a named control by its accelerator.
#pragma once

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

// Registers "label" (once per process).
void RegisterUIDisplayControlClasses();
