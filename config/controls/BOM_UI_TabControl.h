// The tab control: a strip of tabs without pages of its own. Each tab is one of the control's
// commands (usually one that shows a page elsewhere); choosing a tab runs it, and the tab of the
// page shown follows "LeadControlChild" without running anything.
#pragma once

#include <string>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_InputWidgets.h"

class TUITabControl : public TUIControl {
 public:
  TUITabControl();
  std::string WidgetKind() const override { return "tabcontrol"; }
  void Realize() override;
  void Done() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void ChangeScale(int, int) override {}
  void EnableAlign() override;
  void RebuildTabs(bool keepIndex);
  void SelectTab(const IBOMObjectPtr& control);
  void TabChanged();

 private:
  ITabWidget* Tabs() const;
  IUICommandPtr CommandAt(int index) const;
};

// Registers "tabcontrol" (once per process).
void RegisterUITabControlClass();
