// The widgets of the input and command controls on the system's own controls: EDIT (one line,
// several lines, with an icon strip), BUTTON (check box, radio button, push button with a glyph
// and a drop-down menu), COMBOBOX, the track bar, the up-down and the hot-key control. Each is a
// form-library control wrapped as a control widget that also offers the matching input
// interface (BOM_UI_InputWidgets.h).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "config/controls/BOM_UI_Controls.h"
#include "config/forms/Controls.h"
#include "config/controls/UIControlWidgets.h"

// Forwards the control base's seam to the form library's wrapper of the control.
class TInputWidget : public IControlWidget {
 public:
  explicit TInputWidget(std::unique_ptr<TWinControl> owned);
  TWinControl& Win() const { return *FControl; }
  HWND Handle() const { return FControl->WindowHandle(); }

  TBounds GetBounds() const override { return FBase->GetBounds(); }
  void SetBounds(const TBounds& b) override { FBase->SetBounds(b); }
  TExtent GetClientSize() const override { return FBase->GetClientSize(); }
  void SetConstraints(const TSizeConstraints& l) override { FBase->SetConstraints(l); }
  bool GetEnabled() const override { return FBase->GetEnabled(); }
  void SetEnabled(bool e) override { FBase->SetEnabled(e); }
  bool GetVisible() const override { return FBase->GetVisible(); }
  void SetVisible(bool v) override { FBase->SetVisible(v); }
  bool IsWindowed() const override { return true; }
  void DisableAlign() override { FBase->DisableAlign(); }
  void EnableAlign() override { FBase->EnableAlign(); }
  void SetAlign(TAlign a) override { FBase->SetAlign(a); }
  void SetAnchors(TAnchors a) override { FBase->SetAnchors(a); }
  void SetColor(TColor c) override {
    FBase->SetColor(c);
    FBase->Invalidate();
  }
  void SetFontColor(TColor c) override { FBase->SetFontColor(c); }
  void SetFontStyle(TFontStyles s) override { FBase->SetFontStyle(s); }
  void SetParentWidget(IControlWidget* p) override {
    // The parent is a widget of the form library (containers are never input widgets).
    FBase->SetParentWidget(p);
  }
  void CopyFontFrom(IControlWidget* p) override { FBase->CopyFontFrom(p); }
  void AllocateHandle() override { FBase->AllocateHandle(); }
  void* NativeHandle() const override { return FBase->NativeHandle(); }
  void SetOwnerControl(TUIControl* c) override { FBase->SetOwnerControl(c); }
  void SetWidgetName(const std::string& n) override { FBase->SetWidgetName(n); }
  void SetOnResize(std::function<void()> h) override { FBase->SetOnResize(std::move(h)); }
  void SetOnMoved(std::function<void()> h) override { FBase->SetOnMoved(std::move(h)); }
  void SetOnClick(std::function<void()> h) override { FBase->SetOnClick(std::move(h)); }
  void SetCaption(const std::string& c) override { FBase->SetCaption(c); }
  std::string GetCaption() const override { return FBase->GetCaption(); }
  TExtent MeasureText(const std::string& t) const override { return FBase->MeasureText(t); }
  // The properties every control of the form library takes; a widget adds its own.
  void SetPropertyText(const std::string& name, const std::string& text) override;
  void SetHint(const std::string& h) override { FBase->SetHint(h); }
  void SetShowHint(bool s) override { FBase->SetShowHint(s); }
  void SetTabStop(bool s) override { FBase->SetTabStop(s); }
  void SetFontName(const std::string& n) override { FBase->SetFontName(n); }
  void AddFontSize(int p) override { FBase->AddFontSize(p); }
  void Invalidate() override { FBase->Invalidate(); }
  void SetFocus() override { FBase->SetFocus(); }
  void Click() override { FBase->Click(); }
  bool RegisterDropTarget(TUIControl& c) override { return FBase->RegisterDropTarget(c); }
  void RevokeDropTarget() override { FBase->RevokeDropTarget(); }
  IToolEntryHost* ResetContextMenu() override { return FBase->ResetContextMenu(); }

 protected:
  TWinControl* FControl;
  std::unique_ptr<IControlWidget> FBase;
};


// The widget of an input kind ("edit", "incrementalsearchedit", "memo", "checkbox",
// "radiobutton", "combobox", "trackbar", "updown", "commandbutton", "bitbutton",
// "dropdownbutton", "twostatebutton", "hyperlink", "label", "hotkey", "tabcontrol"); nullptr for
// other kinds.
std::unique_ptr<IControlWidget> CreateInputWidget(const std::string& kind);
// The form-library control behind an input widget; nullptr for another widget.
TWinControl* InputWindowOf(IControlWidget* widget);

// The synthetic Alt release of the hot-key field goes through this seam (tests count it).
using TAltReleaseSender = void (*)();
void SetAltReleaseSender(TAltReleaseSender sender);
