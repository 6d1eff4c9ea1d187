// The two small mail forms the description opens by class name: the newsletter form (subscribe or
// unsubscribe by e-mail) and the recommendation form (a prepared e-mail to a friend). Both hand a
// "mailto:" text to the user's mail program; subject and body are percent-encoded in full, so a
// text can never add a recipient or an attachment of its own.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "config/forms/StdCtrls.h"
#include "config/windows/UIFormClasses.h"


// Opens a "mailto:" text with the shell's "open" verb (replaceable for tests).
void SetMailFormsUrlOpener(std::function<void(HWND owner, const std::string& url)> opener);

class TEmailNotificationsForm : public TUICommandForm {
 public:
  explicit TEmailNotificationsForm(HWND parentWindow = nullptr);
  // The "mailto:" text for the checked option.
  std::string MailUrl();
  TSystemControl& UnsubscribeRadioButton() { return *FUnsubscribe; }
  TButton& OkButton() { return *FOkButton; }

 private:
  TSystemControl* FSubscribe = nullptr;
  TSystemControl* FUnsubscribe = nullptr;
  TButton* FOkButton = nullptr;
};

class TTellAFriendForm : public TUICommandForm {
 public:
  explicit TTellAFriendForm(HWND parentWindow = nullptr);
  std::string MailUrl() const;
  TButton& OkButton() { return *FOkButton; }

 private:
  TButton* FOkButton = nullptr;
};
