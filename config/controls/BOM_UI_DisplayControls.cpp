#include "config/controls/BOM_UI_DisplayControls.h"

#include <mutex>

#include "config/controls/UIAccelerators.h"

#include "support/Routines.h"

namespace {
bool NameIs(std::string_view name, std::string_view expected) { return SameTextAscii(name, expected); }
}  // namespace

TUILabelControl::TUILabelControl() {
  FTypeName = "label";
  AddParam("Alignment", Variant("taLeftJustify"), BOM_PARAM_STORED);
  AddParam("ControlName", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("WordWrap", Variant(false), BOM_PARAM_STORED);
  AddParam("WordEllipsis", Variant(false), BOM_PARAM_STORED);
  AddParam("VisibleWidth", Variant(0), BOM_PARAM_STORED);
  AddParam("VisibleHeight", Variant(0), BOM_PARAM_STORED);
  AddParam("Layout", Variant("tlTop"), BOM_PARAM_STORED);
}

ILabelWidget* TUILabelControl::Label() const { return dynamic_cast<ILabelWidget*>(FWidget.get()); }

void TUILabelControl::Realize() {
  TUIControl::Realize();
  // The control sizes the label itself.
  PushWidgetText("AutoSize", "False");
  for (const char* name : {"ControlName", "Alignment", "Hint", "WordEllipsis", "WordWrap", "Caption", "Layout"})
    RefreshParam(name);
  for (const char* name : {"VisibleWidth", "VisibleHeight"})
    if (IntParam(name) != 0) RefreshParam(name);
}

void TUILabelControl::SizeToCaption() {
  ILabelWidget* label = Label();
  if (!label || !BoolParam("AutoSize", false)) return;
  const bool wrap = BoolParam("WordWrap", false);
  const TExtent e = label->MeasureCaption(GetParamStr("Caption"), IntParam("Width"), wrap);
  const int oldWidth = IntParam("Width"), oldHeight = IntParam("Height");
  const bool notify = FNotify;
  FNotify = false;
  FFlags |= cfSizingItself;
  if (wrap) {
    SetParam("Width", Variant(e.Width));
    for (const char* name : {"MinHeight", "MaxHeight", "Height"}) SetParam(name, Variant(e.Height));
  } else {
    for (const char* name : {"MinWidth", "MinHeight", "MaxWidth", "MaxHeight"})
      SetParam(name, Variant(std::string_view(name).find("Width") != std::string_view::npos ? e.Width : e.Height));
    SetParam("Width", Variant(e.Width));
    SetParam("Height", Variant(e.Height));
  }
  FFlags &= static_cast<uint8_t>(~cfSizingItself);
  // One report to the parent for the new size (none when it kept its size).
  if (!(FFlags & (cfCreating | cfDestroying | cfNotShown)) &&
      (oldWidth != IntParam("Width") || oldHeight != IntParam("Height"))) {
    FNotify = true;
    if (TUIControl* parent = GetParentControl()) parent->ChildLayoutChanged(*this, true);
    if (FNotify) EndLayout();
  }
  FNotify = notify;
}

void TUILabelControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (NameIs(name, "Width")) {
    ILabelWidget* label = Label();
    if (!label || !BoolParam("WordWrap", false) || !BoolParam("AutoSize", false) || (FFlags & cfSizingItself)) return;
    const TExtent e = label->MeasureCaption(GetParamStr("Caption"), IntParam("Width"), true);
    FFlags |= cfSizingItself;
    for (const char* n : {"MinHeight", "MaxHeight", "Height"}) SetParam(n, Variant(e.Height));
    FFlags &= static_cast<uint8_t>(~cfSizingItself);
  } else if (NameIs(name, "Alignment") || NameIs(name, "Layout")) {
    PushWidgetText(std::string(name), GetParamStr(name));
  } else if (NameIs(name, "Caption")) {
    FWidget->SetCaption(AcceleratedCaption(*this, GetParamStr("Caption")));
    SizeToCaption();
  } else if (NameIs(name, "ControlName")) {
    const std::string path = GetParamStr("ControlName", "-undefined-");
    TUIControl* target = path == "-undefined-" ? nullptr : FindControl(path);
    IControlWidget* widget = target ? target->GetVCLControl() : nullptr;
    if (ILabelWidget* label = Label()) label->SetFocusControl(widget && widget->IsWindowed() ? widget : nullptr);
  } else if (NameIs(name, "WordWrap")) {
    PushWidgetText("WordWrap", BoolParam("WordWrap", false) ? "True" : "False");
    SetParam("MaxWidth", Variant(0));
    SetParam("MaxHeight", Variant(0));
  } else if (NameIs(name, "WordEllipsis")) {
    PushWidgetText("WordEllipsis", BoolParam("WordEllipsis", false) ? "True" : "False");
  } else if (NameIs(name, "VisibleWidth") || NameIs(name, "VisibleHeight")) {
    PushWidgetText(std::string(name), std::to_string(IntParam(name)));
  }
}

void TUILabelControl::StoreBoundsSilently() {
  if (BoolParam("AutoSize", false)) RefreshParam("Caption");
  TUIControl::StoreBoundsSilently();
}

// ---- rich edit -----------------------------------------------------------------------------------

TUIRichEditControl::TUIRichEditControl() {
  FTypeName = "richedit";
  AddParam("AcceptUndefined", Variant(true), 0);
}

IRichTextWidget* TUIRichEditControl::Rich() const { return dynamic_cast<IRichTextWidget*>(FWidget.get()); }

void TUIRichEditControl::PushText() {
  if (IRichTextWidget* rich = Rich()) {
    rich->SetRichText(GetParamStr("Caption"), !BoolParam("ParentEnabled", true));
    if (BoolParam("AutoSize", false)) rich->RequestResize();
  }
}

void TUIRichEditControl::Realize() {
  TUIControl::Realize();
  if (IRichTextWidget* rich = Rich()) {
    if (BoolParam("AutoSize", false))
      rich->SetOnResizeRequest([this](int height) { ResizeRequest(height); });
    else
      rich->SetOnResizeRequest(nullptr);
  }
  PushText();
}

void TUIRichEditControl::ResizeRequest(int height) {
  if (height <= 0) return;
  for (const char* name : {"MinHeight", "MaxHeight", "Height"}) SetParam(name, Variant(height));
}

void TUIRichEditControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (NameIs(name, "Caption") || NameIs(name, "ParentEnabled")) {
    PushText();
  } else if (NameIs(name, "Width") && BoolParam("AutoSize", false)) {
    if (IRichTextWidget* rich = Rich()) rich->RequestResize();
  }
}

void TUIRichEditControl::ApplySize() {
  const bool widthChanged = FWidget && BoolParam("AutoSize", false) && FWidget->GetBounds().Width != IntParam("Width");
  TUIControl::ApplySize();
  if (widthChanged)
    if (IRichTextWidget* rich = Rich()) rich->RequestResize();
}

void TUIRichEditControl::ClearDisplay() {
  if (IRichTextWidget* rich = Rich()) rich->SetRichText(std::string(), false);
  TUIControl::ClearDisplay();
}

void TUIRichEditControl::RefreshDisplay() {
  TUIControl::RefreshDisplay();
  PushText();
}

// ---- icon ----------------------------------------------------------------------------------------

TUIIconControl::TUIIconControl() {
  FTypeName = "icon";
  AddParam("IconValue", Variant(""), BOM_PARAM_STORED);
  AddParam("Scalable", Variant(false), BOM_PARAM_STORED);
  AddParam("AcceptUndefined", Variant(true), 0);
}

IIconWidget* TUIIconControl::Icon() const { return dynamic_cast<IIconWidget*>(FWidget.get()); }

void TUIIconControl::Realize() {
  TUIControl::Realize();
  if (IIconWidget* icon = Icon()) icon->SetBackground(GetParamStr("Color"));
  RefreshParam("IconValue");
}

void TUIIconControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  // An icon control has a fixed size.
  if (NameIs(name, "Width")) {
    SetParam("MinWidth", Variant(IntParam("Width")));
    SetParam("MaxWidth", Variant(IntParam("Width")));
  } else if (NameIs(name, "Height")) {
    SetParam("MinHeight", Variant(IntParam("Height")));
    SetParam("MaxHeight", Variant(IntParam("Height")));
  }
  IIconWidget* icon = Icon();
  if (!icon) return;
  if (NameIs(name, "IconValue")) icon->SetIconList(newValue.IsEmpty() ? std::string() : newValue.ToStringDef());
  else if (NameIs(name, "Color")) icon->SetBackground(GetParamStr("Color"));
}

void TUIIconControl::ClearDisplay() {
  if (IIconWidget* icon = Icon()) icon->SetIconList(std::string());
  TUIControl::ClearDisplay();
}

void TUIIconControl::RefreshDisplay() {
  TUIControl::RefreshDisplay();
  RefreshParam("IconValue");
}

void TUIIconControl::ChangeScale(int numerator, int denominator) {
  if (BoolParam("Scalable", false)) {
    TUIControl::ChangeScale(numerator, denominator);
    return;
  }
  // Moved with the layout, the icon keeps its pixel size.
  for (const char* name : {"Left", "Top"})
    SetParam(name, Variant(MulDivInt(IntParam(name), numerator, denominator)));
}

// ---- status bar ------------------------------------------------------------------------------------

std::string StatusLineText(const std::string& hint) {
  std::string line;
  line.reserve(hint.size());
  for (char c : hint)
    if (c != '\r' && c != '\n') line += c;
  return line;
}

void RegisterUIDisplayControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIControlClasses();
    RegisterObjectClass<TUILabelControl>("label");
    RegisterObjectClass<TUIRichEditControl>("richedit");
    RegisterObjectClass<TUIIconControl>("icon");
    RegisterObjectClass<TUIStatusBarControl>("statusbar");
  });
}
