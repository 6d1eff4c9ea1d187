// The toolbar: its content items stand as buttons of one bar, with one image list for the enabled
// and one for the disabled images. The bar's look (flat, list mode, captions, wrapping) and its
// sizes come from params; an autosized bar keeps the size its buttons need.
#pragma once

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_ToolItems.h"

// What the toolbar needs of its widget beyond the control base's seam; it makes the buttons.
class IToolBarWidget : public IToolEntryHost {
 public:
  // Drops every button (their entries report dead from then on).
  virtual void ClearButtons() = 0;
  virtual void SetButtonSize(int width, int height) = 0;
  // Pixels of the images; both lists keep their images.
  virtual void SetImageSize(int width, int height) = 0;
  virtual void SetHasDisabledImages(bool has) = 0;
  virtual void SetShowCaptions(bool show) = 0;
  // The size the buttons take in one row (or wrapped within the width); 0 x 0 without a window.
  virtual TExtent NeededSize() const = 0;
};

class TUIToolBar : public TUIControl {
 public:
  TUIToolBar();
  std::string WidgetKind() const override { return "toolbar"; }
  void Realize() override;
  void ShowControl() override;
  void HandleAllocated() override { FitToButtons(); }
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void DPIChanged(int newDPI, int oldDPI) override;
  void ChangeScale(int numerator, int denominator) override;
  // List mode always shows the captions.
  bool CaptionsShown() const;

 private:
  IToolBarWidget* Bar() const;
  void CreateButtons();
  void FitToButtons();
  void PushImageSize();
  void ForEachToolItem(const std::function<void(TUIToolItem&)>& work);
};

// Registers "toolbar" and the tool items (once per process).
void RegisterUIToolBarClass();
