#include "config/controls/BOM_UI_NavBar.h"

#include <mutex>

#include "config/controls/UIInputRoutines.h"
#include "support/Routines.h"

namespace {
bool NameIs(std::string_view name, std::string_view expected) { return SameTextAscii(name, expected); }

bool HasContent(IBOMObject* list) {
  IBOMCollectionPtr content = list ? list->GetContent() : nullptr;
  return content && content->GetCount() > 0;
}
}  // namespace

int NavBarSnapDelta(const std::vector<TNavButtonSpan>& buttons, int position, int crossPosition, int barCross,
                    int delta, int edge, int arrowSize) {
  const int probe = position + edge;
  int index = -1;
  for (size_t i = 0; i < buttons.size(); ++i)
    if (probe >= buttons[i].Start && probe < buttons[i].Start + buttons[i].Extent) {
      index = static_cast<int>(i);
      break;
    }
  if (delta > 0) {
    if (position == 0 && barCross < crossPosition) return 0;
    if (index < 0) return delta;
    delta = index + 1 < static_cast<int>(buttons.size()) ? buttons[index + 1].Start - position : 0;
    if (index == 0) delta -= arrowSize;
    return delta;
  }
  if (index > 0) delta = buttons[index - 1].Start - position;
  return delta;
}

TUINavigationBarControl::TUINavigationBarControl() {
  FTypeName = "navbar";
  AddParam("ButtonWidth", Variant(23), BOM_PARAM_STORED);
  AddParam("ButtonHeight", Variant(22), BOM_PARAM_STORED);
  AddParam("ShowCaptions", Variant(false), BOM_PARAM_STORED);
  AddParam("Flat", Variant(true), BOM_PARAM_STORED);
  AddParam("Transparent", Variant(true), BOM_PARAM_STORED);
  AddParam("LeadControlChild", Variant(), 0);
  AddParam("ImageWidth", Variant(16), BOM_PARAM_STORED);
  AddParam("ImageHeight", Variant(16), BOM_PARAM_STORED);
  AddParam("SubIconName", Variant(""), BOM_PARAM_STORED);
}

INavBarWidget* TUINavigationBarControl::NavBar() const { return dynamic_cast<INavBarWidget*>(FWidget.get()); }

IBOMObject* TUINavigationBarControl::Items(const char* name) const {
  auto subs = const_cast<TUINavigationBarControl*>(this)->GetSubObjects();
  IBOMObject* list = subs ? subs->GetItemByName(name).get() : nullptr;
  return HasContent(list) ? list : nullptr;
}

void TUINavigationBarControl::FillBar(IToolBarWidget& bar, IBOMObject& items, std::vector<TBarButton>& buttons) {
  const bool vertical = IsVertical();
  bar.ClearButtons();
  buttons.clear();
  bar.SetShowCaptions(BoolParam("ShowCaptions", false) || BoolParam("List", false));
  bar.SetButtonSize(IntParam("ButtonWidth", 23), IntParam("ButtonHeight", 22));
  bar.SetImageSize(IntParam("ImageWidth", 16), IntParam("ImageHeight", 16));
  IBOMCollectionPtr content = items.GetContent();
  for (int i = 0; i < content->GetCount(); ++i) {
    auto item = std::dynamic_pointer_cast<TUIToolItem>(content->GetItemAt(i));
    if (!item) continue;
    // The lead button stays pressed after its click.
    item->AddParam("KeepDown", Variant(true), 0);
    item->SetParam("KeepDown", Variant(true));
    item->SetParam("SubIconName", GetParam("SubIconName", Variant("")));
    IToolEntry* entry = item->CreateToolButton(bar);
    if (!entry) continue;
    entry->SetDown(false);
    if (vertical) entry->SetStyle(TToolEntryStyle::Check);
    buttons.push_back({entry, item});
  }
}

void TUINavigationBarControl::Realize() {
  TNavBarSizes sizes{IntParam("ButtonWidth", 23), IntParam("ButtonHeight", 22), IntParam("ImageWidth", 16),
                     IntParam("ImageHeight", 16)};
  const TNavBarSizes scaled = ScaleNavBarSizes(sizes, GetElementDPI(this), GetInterfaceFontSize());
  SetParamSilently("ButtonWidth", scaled.ButtonWidth);
  SetParamSilently("ButtonHeight", scaled.ButtonHeight);
  SetParamSilently("ImageWidth", scaled.ImageWidth);
  SetParamSilently("ImageHeight", scaled.ImageHeight);
  TUIControl::Realize();
  INavBarWidget* nav = NavBar();
  if (!nav) return;
  nav->SetVertical(IsVertical());
  if (IBOMObject* fixed = Items("fixedbuttons"))
    if (IToolBarWidget* bar = nav->FixedBar(true)) FillBar(*bar, *fixed, FFixed);
  if (IBOMObject* scrolled = Items("scrolledbuttons"))
    if (IToolBarWidget* bar = nav->ScrolledBar(true)) FillBar(*bar, *scrolled, FScrolled);
  RefreshParam("LeadControlChild");
  UpdateSize();
}

void TUINavigationBarControl::UpdateSize() {
  INavBarWidget* nav = NavBar();
  if (!nav) return;
  const TExtent largest = nav->EqualizeButtons();
  if (largest.Width <= 0 || largest.Height <= 0) return;
  if (IsVertical()) {
    for (const char* name : {"MinWidth", "MaxWidth", "Width"}) SetParam(name, Variant(largest.Width + 8));
  } else {
    for (const char* name : {"MinHeight", "MaxHeight", "Height"}) SetParam(name, Variant(largest.Height + 8));
  }
}

void TUINavigationBarControl::SetLeadControl(const IUIElementPtr& control) {
  if (!control) return;
  auto shows = [&](const TBarButton& b) {
    auto item = std::dynamic_pointer_cast<TUIToolItemCommand>(b.Item.lock());
    IUICommandPtr command = item ? item->GetCommand() : nullptr;
    if (!command || !b.Entry->IsAlive()) return false;
    const Variant shown = command->GetParam("UIControl", Variant());
    return shown.IsInterface() && shown.AsIntf<IUIElement>() == control;
  };
  auto press = [&](std::vector<TBarButton>& bar, size_t index) {
    for (auto* list : {&FFixed, &FScrolled})
      for (auto& b : *list)
        if (b.Entry->IsAlive()) b.Entry->SetDown(false);
    bar[index].Entry->SetDown(true);
  };
  for (size_t i = 0; i < FFixed.size(); ++i)
    if (shows(FFixed[i])) {
      press(FFixed, i);
      return;
    }
  for (size_t i = 0; i < FScrolled.size(); ++i)
    if (shows(FScrolled[i])) {
      press(FScrolled, i);
      if (INavBarWidget* nav = NavBar()) nav->ScrollToButton(static_cast<int>(i));
      return;
    }
}

void TUINavigationBarControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (NameIs(name, "LeadControlChild")) {
    SetLeadControl(newValue.IsInterface() ? newValue.AsIntf<IUIElement>() : nullptr);
    return;
  }
  if (NameIs(name, "SubIconName")) {
    for (auto* list : {&FFixed, &FScrolled})
      for (auto& b : *list)
        if (auto item = b.Item.lock()) item->SetParam("SubIconName", newValue);
    return;
  }
  INavBarWidget* nav = NavBar();
  if (!nav) return;
  if (NameIs(name, "ShowCaptions") || NameIs(name, "ImageWidth") || NameIs(name, "ImageHeight")) {
    for (IToolBarWidget* bar : {nav->FixedBar(false), nav->ScrolledBar(false)}) {
      if (!bar) continue;
      bar->SetShowCaptions(BoolParam("ShowCaptions", false) || BoolParam("List", false));
      // These values come unscaled.
      bar->SetImageSize(IntParam("ImageWidth", 16), IntParam("ImageHeight", 16));
    }
    UpdateSize();
  }
}

void TUINavigationBarControl::Done() {
  SetParamSilently("LeadControlChild", Variant());
  FFixed.clear();
  FScrolled.clear();
  TUIControl::Done();
}

void TUINavigationBarControl::EnableAlign() {
  if (BoolParam("ShowCaptions", false)) UpdateSize();
  TUIControl::EnableAlign();
}

void TUINavigationBarControl::StoreBoundsSilently() {
  TUIControl::StoreBoundsSilently();
  UpdateSize();
}

void RegisterUINavBarClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIToolBarClass();
    RegisterObjectClass<TUINavigationBarControl>("navbar");
  });
}
