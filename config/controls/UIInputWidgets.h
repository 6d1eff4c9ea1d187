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

// The input widgets are windowed controls of the form library; colour changes repaint at once.
class TInputWidget : public TForwardingWidget {
 public:
  explicit TInputWidget(std::unique_ptr<TWinControl> owned) : TForwardingWidget(std::move(owned)) {}
  TWinControl& Win() const { return static_cast<TWinControl&>(*FControl); }
  HWND Handle() const { return Win().WindowHandle(); }

  bool IsWindowed() const override { return true; }
  void SetColor(TColor c) override {
    FBase->SetColor(c);
    FBase->Invalidate();
  }
  // The properties every control of the form library takes; a widget adds its own.
  void SetPropertyText(const std::string& name, const std::string& text) override { SetCommonProperty(name, text); }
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
