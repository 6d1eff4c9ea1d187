// The about box of both programs ("ABOUT_DIALOG"): product name, version, a check-for-updates
// button, the maker's notice, links to the product's web page and the support address. One box at
// a time: a second request brings the open one forward.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "objectmodel/core/BOMInterfaces.h"
#include "support/ProductAddresses.h"

struct TAboutDialogParams {
  std::string Caption;
  std::string ProductName;
  std::string VersionLine;
  std::string CheckForUpdatesCaption;
  std::string Notice1, Notice2;
  std::string WebAddress;
  std::string SupportAddress;
  std::string CloseCaption;
  IBOMObjectPtr OwnerElement;
};
// The texts from the language (the product's facts filled in).
TAboutDialogParams MakeAboutDialogParams(const IBOMObjectPtr& ownerElement);

// What the box does outside itself; tests replace them. Empty members keep the defaults.
struct TAboutDialogActions {
  std::function<void(const std::string& url)> OpenUrl;
  std::function<void(HWND owner, const IBOMObjectPtr& ownerElement)> CheckForUpdates;
  std::function<void(HWND owner, const std::string& topic)> ShowHelp;
};
void SetAboutDialogActions(TAboutDialogActions actions);

// Shows the box modally on the owner window (returns when it closes); only activates an open one.
void ShowAboutDialog(HWND owner, const IBOMObjectPtr& ownerElement);
// The open box, or null.
HWND OpenAboutDialog();

// The help viewer and the product's web pages, shared with the configuration program (which
// reaches the center's routines only through this library).
void ShowProductHelpTopic(HWND owner, const std::string& topic);
void OpenProductPage(int kind, const std::string& source);

// "mailto:" with the address and, when given, subject and body percent-encoded in full: a text
// can never add a parameter of its own (an attachment, another recipient).
std::string BuildMailtoUrl(const std::string& address, const std::string& subject, const std::string& body);
std::string PercentEncodeMailText(const std::string& text);
