#include "config/controls/BOM_UI_ToolBar.h"

#include <climits>
#include <mutex>

#include "support/Routines.h"

namespace {
bool NameIs(std::string_view name, std::string_view expected) { return SameTextAscii(name, expected); }
}  // namespace

TUIToolBar::TUIToolBar() {
  FTypeName = "toolbar";
  FContentType = "toolitem";
  FContentElementName = "toolitem";
  AddParam("AutoSize", Variant(false), BOM_PARAM_STORED);
  AddParam("ButtonWidth", Variant(21), BOM_PARAM_STORED);
  AddParam("ButtonHeight", Variant(21), BOM_PARAM_STORED);
  AddParam("EdgeBorders", Variant("[]"), BOM_PARAM_STORED);
  AddParam("EdgeInner", Variant("esNone"), BOM_PARAM_STORED);
  AddParam("EdgeOuter", Variant("esNone"), BOM_PARAM_STORED);
  AddParam("Flat", Variant(false), BOM_PARAM_STORED);
  AddParam("List", Variant(false), BOM_PARAM_STORED);
  AddParam("Transparent", Variant(true), BOM_PARAM_STORED);
  AddParam("ShowCaptions", Variant(false), BOM_PARAM_STORED);
  AddParam("Wrapable", Variant(false), BOM_PARAM_STORED);
  AddParam("ImageWidth", Variant(16), BOM_PARAM_STORED);
  AddParam("ImageHeight", Variant(16), BOM_PARAM_STORED);
  AddParam("SubIconName", Variant(""), BOM_PARAM_STORED);
  AddParam("HasDisabledImages", Variant(true), BOM_PARAM_STORED);
  AddParam("Hidden", Variant(false), BOM_PARAM_STORED);
}

IToolBarWidget* TUIToolBar::Bar() const { return dynamic_cast<IToolBarWidget*>(FWidget.get()); }

bool TUIToolBar::CaptionsShown() const { return BoolParam("List", false) || BoolParam("ShowCaptions", false); }

void TUIToolBar::ForEachToolItem(const std::function<void(TUIToolItem&)>& work) {
  IBOMCollectionPtr content = GetContent();
  if (!content) return;
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto item = std::dynamic_pointer_cast<TUIToolItem>(content->GetItemAt(i))) work(*item);
}

void TUIToolBar::PushImageSize() {
  if (IToolBarWidget* bar = Bar()) {
    const int dpi = GetElementDPI(this);
    bar->SetImageSize(MulDivInt(IntParam("ImageWidth", 16), dpi, 96), MulDivInt(IntParam("ImageHeight", 16), dpi, 96));
  }
}

void TUIToolBar::CreateButtons() {
  IToolBarWidget* bar = Bar();
  if (!bar) return;
  bar->ClearButtons();
  ForEachToolItem([&](TUIToolItem& item) { item.CreateToolButton(*bar); });
}

void TUIToolBar::FitToButtons() {
  IToolBarWidget* bar = Bar();
  if (!bar || !BoolParam("AutoSize", false)) return;
  const TExtent need = bar->NeededSize();
  if (need.Width <= 0 || need.Height <= 0) return;
  SetParam("MinWidth", Variant(need.Width));
  SetParam("MinHeight", Variant(need.Height));
  SetParam("MaxHeight", Variant(need.Height));
}

void TUIToolBar::Realize() {
  const int dpi = GetElementDPI(this), font = GetInterfaceFontSize();
  if (dpi != 96 || font != 8) {
    ScaleParamSilently("ButtonWidth", dpi * font, 768);
    ScaleParamSilently("ButtonHeight", dpi * font, 768);
  }
  TUIControl::Realize();
  IToolBarWidget* bar = Bar();
  if (!bar) return;
  bar->SetHasDisabledImages(BoolParam("HasDisabledImages", true));
  for (const char* name : {"ButtonWidth", "EdgeBorders", "EdgeInner", "EdgeOuter", "Flat", "List", "Transparent",
                           "ShowCaptions", "Wrapable", "ImageWidth", "SubIconName"})
    RefreshParam(name);
  CreateButtons();
  FitToButtons();
}

void TUIToolBar::ShowControl() {
  // A hidden bar keeps its buttons (their commands and shortcuts still work) but never shows.
  if (!BoolParam("Hidden", false)) TUIControl::ShowControl();
}

void TUIToolBar::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  IToolBarWidget* bar = Bar();
  if (NameIs(name, "SubIconName")) {
    const Variant value = GetParam("SubIconName", Variant(""));
    ForEachToolItem([&](TUIToolItem& item) { item.SetParam("SubIconName", value); });
    return;
  }
  if (!bar) return;
  if (NameIs(name, "ButtonWidth") || NameIs(name, "ButtonHeight")) {
    bar->SetButtonSize(IntParam("ButtonWidth", 21), IntParam("ButtonHeight", 21));
    FitToButtons();
  } else if (NameIs(name, "ImageWidth") || NameIs(name, "ImageHeight")) {
    PushImageSize();
    // A new size leaves empty image lists: every item loads its icons again at that size.
    if (oldValue.ToIntegerDef(0) != newValue.ToIntegerDef(0)) CreateButtons();
    FitToButtons();
  } else if (NameIs(name, "ShowCaptions") || NameIs(name, "List")) {
    if (NameIs(name, "List")) PushWidgetText("List", BoolParam("List", false) ? "True" : "False");
    bar->SetShowCaptions(CaptionsShown());
    FitToButtons();
  } else if (NameIs(name, "Flat") || NameIs(name, "Transparent") || NameIs(name, "Wrapable") ||
             NameIs(name, "EdgeBorders") || NameIs(name, "EdgeInner") || NameIs(name, "EdgeOuter")) {
    PushWidgetText(std::string(name), GetParamStr(name));
  } else if (NameIs(name, "AutoSize")) {
    if (BoolParam("AutoSize", false)) {
      FitToButtons();
    } else {
      SetParam("MinHeight", Variant(0));
      SetParam("MaxHeight", Variant(0));
    }
  }
}

void TUIToolBar::DPIChanged(int newDPI, int oldDPI) {
  TUIControl::DPIChanged(newDPI, oldDPI);
  if (oldDPI <= 0) return;
  ScaleParamSilently("ButtonWidth", newDPI, oldDPI);
  ScaleParamSilently("ButtonHeight", newDPI, oldDPI);
  if (IToolBarWidget* bar = Bar()) {
    bar->SetButtonSize(IntParam("ButtonWidth", 21), IntParam("ButtonHeight", 21));
    PushImageSize();
    // Every item loads its icons again at the new size.
    CreateButtons();
    FitToButtons();
  }
}

void TUIToolBar::ChangeScale(int numerator, int denominator) {
  // An autosized bar follows its buttons, not the scale.
  if (BoolParam("AutoSize", false)) return;
  TUIControl::ChangeScale(numerator, denominator);
}

void RegisterUIToolBarClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIControlClasses();
    RegisterUIToolItemClasses();
    RegisterObjectClass<TUIToolBar>("toolbar");
  });
}
