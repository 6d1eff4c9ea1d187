// The navigation bar: the buttons of two tool-item lists ("fixedbuttons" and, in a scroller,
// "scrolledbuttons") on bars of equal buttons; the button of the page shown ("LeadControlChild")
// is the one pressed, and the scroller steps from one button to the next.
#pragma once

#include <vector>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_ToolBar.h"

// What the navigation bar needs of its widget: up to two bars (made on request), the scroller's
// position and the equal button size.
class INavBarWidget {
 public:
  virtual ~INavBarWidget() = default;
  // The bar, made when asked to; null when it does not exist.
  virtual IToolBarWidget* FixedBar(bool create) = 0;
  virtual IToolBarWidget* ScrolledBar(bool create) = 0;
  virtual void SetVertical(bool vertical) = 0;
  // Brings the scrolled bar's button at index to the scroller's leading edge.
  virtual void ScrollToButton(int index) = 0;
  // Gives every button of both bars the size of the largest one; that size (0 x 0 without windows).
  virtual TExtent EqualizeButtons() = 0;
};

// One button of the scrolled bar along the scroll direction.
struct TNavButtonSpan {
  int Start = 0;
  int Extent = 0;
};

// The scroller's snapped step: from the position (along the scroll direction, the buttons'
// starts in the same direction, so a vertical bar snaps by vertical positions) every step
// brings the next or the previous button to the edge. edge is the scroller's border + 4.
// crossPosition/barCross: the position and the bar's size across the scroll direction.
int NavBarSnapDelta(const std::vector<TNavButtonSpan>& buttons, int position, int crossPosition, int barCross,
                    int delta, int edge, int arrowSize);

class TUINavigationBarControl : public TUIControl {
 public:
  TUINavigationBarControl();
  std::string WidgetKind() const override { return "navbar"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void ChangeScale(int, int) override {}
  void HandleAllocated() override { UpdateSize(); }
  void Done() override;
  void EnableAlign() override;
  void StoreBoundsSilently() override;
  bool IsVertical() const { return FParams.HasParam("Vertical"); }
  // Presses the button that shows the control; nothing when no button does.
  void SetLeadControl(const IUIElementPtr& control);
  void UpdateSize();

 private:
  struct TBarButton {
    IToolEntry* Entry;
    std::weak_ptr<TUIToolItem> Item;
  };
  INavBarWidget* NavBar() const;
  IBOMObject* Items(const char* name) const;
  void FillBar(IToolBarWidget& bar, IBOMObject& items, std::vector<TBarButton>& buttons);
  std::vector<TBarButton> FFixed, FScrolled;
};

// Registers "navbar" (once per process).
void RegisterUINavBarClass();
