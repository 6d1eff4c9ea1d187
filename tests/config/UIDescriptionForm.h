// A description's controls on the form library's real windows in the virtual desktop: the root
// control fills a form of its own, and the form is brought to the foreground, so that real
// keyboard and mouse input reaches it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "config/controls/UIControlWidgets.h"
#include "config/forms/Forms.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/FormsTestKit.h"

namespace formstest {

// Loads the description into the root, shows it client-aligned on the form and waits for the
// form in the foreground; false when it did not get there in time.
inline bool ShowOnForm(TForm& form, const std::shared_ptr<TUIControl>& root, const std::string& description,
                       TBounds bounds, const std::string& caption) {
  form.SetBounds(bounds);
  form.SetCaption(caption);
  form.Show();
  LoadObjectFromString(root, description);
  root->SetParam("Align", Variant("alClient"));
  root->Initialize(nullptr);
  FormsControlOf(root->GetVCLControl())->SetParent(&form);
  root->ShowTree();
  ::SetForegroundWindow(form.WindowHandle());
  const bool inFront = PumpFormsUntil([&] { return ::GetForegroundWindow() == form.WindowHandle(); });
  Settle();
  return inFront;
}

// A form that holds the root control of a description; the controls end before the form goes.
class TDescriptionForm {
 public:
  TForm Form;
  std::shared_ptr<TUIControl> Root = std::make_shared<TUIControl>();
  bool InFront = false;

  TDescriptionForm(const std::string& description, TBounds bounds, const std::string& caption) {
    InFront = ShowOnForm(Form, Root, description, bounds, caption);
  }
  ~TDescriptionForm() {
    Root->Finalize();
    Settle();
  }
  TDescriptionForm(const TDescriptionForm&) = delete;
  TDescriptionForm& operator=(const TDescriptionForm&) = delete;
};

}  // namespace formstest
