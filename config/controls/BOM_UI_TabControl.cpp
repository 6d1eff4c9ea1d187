#include "config/controls/BOM_UI_TabControl.h"

#include <mutex>

#include "uicore/BOM_UI_Commands.h"
#include "support/Routines.h"

TUITabControl::TUITabControl() {
  FTypeName = "tabcontrol";
  AddParam("LeadControlChild", Variant(), 0);
}

ITabWidget* TUITabControl::Tabs() const { return dynamic_cast<ITabWidget*>(FWidget.get()); }

IUICommandPtr TUITabControl::CommandAt(int index) const {
  IBOMCollectionPtr list = FCommands ? FCommands->GetContent() : nullptr;
  if (!list || index < 0 || index >= list->GetCount()) return nullptr;
  return Supports<IUICommand>(list->GetItemAt(index));
}

void TUITabControl::Realize() {
  TUIControl::Realize();
  RebuildTabs(false);
  if (ITabWidget* tabs = Tabs()) tabs->SetOnChange([this] { TabChanged(); });
  RefreshParam("LeadControlChild");
}

void TUITabControl::Done() {
  SetParamSilently("LeadControlChild", Variant());
  TUIControl::Done();
}

void TUITabControl::EnableAlign() {
  RebuildTabs(true);
  TUIControl::EnableAlign();
}

void TUITabControl::RebuildTabs(bool keepIndex) {
  ITabWidget* tabs = Tabs();
  if (!tabs) return;
  const int index = tabs->GetTabIndex();
  std::vector<ITabWidget::TTab> list;
  for (int i = 0; IUICommandPtr command = CommandAt(i); ++i) list.push_back({command->GetCaption(), command->GetIcon()});
  tabs->SetOnChange(nullptr);
  tabs->SetTabs(list);
  if (!list.empty()) {
    if (const int height = tabs->StripHeight(); height > 0) SetParam("Height", Variant(height));
    if (keepIndex && index < static_cast<int>(list.size())) tabs->SetTabIndex(index);
  }
  tabs->SetOnChange([this] { TabChanged(); });
}

void TUITabControl::SelectTab(const IBOMObjectPtr& control) {
  ITabWidget* tabs = Tabs();
  if (!tabs || !control) return;
  for (int i = 0; IUICommandPtr command = CommandAt(i); ++i) {
    const Variant shown = command->GetParam("UIControl", Variant());
    if (!shown.IsInterface() || shown.AsIntf<IBOMObject>() != control) continue;
    // Following the page shown runs nothing.
    tabs->SetOnChange(nullptr);
    tabs->SetTabIndex(i);
    tabs->SetOnChange([this] { TabChanged(); });
    return;
  }
}

void TUITabControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (SameTextAscii(name, "LeadControlChild")) {
    if (newValue.IsInterface()) SelectTab(newValue.AsIntf<IBOMObject>());
  } else if (SameTextAscii(name, "Height")) {
    SetParam("MinHeight", Variant(IntParam("Height")));
    SetParam("MaxHeight", Variant(IntParam("Height")));
  }
}

void TUITabControl::TabChanged() {
  ITabWidget* tabs = Tabs();
  if (!tabs) return;
  if (IUICommandPtr command = CommandAt(tabs->GetTabIndex())) command->Execute();
}

void RegisterUITabControlClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIControlClasses();
    RegisterObjectClass<TUITabControl>("tabcontrol");
  });
}
