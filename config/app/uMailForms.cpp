#include "config/app/uMailForms.h"

#include <shellapi.h>

#include <algorithm>

#include "center/services/uAboutDialog.h"
#include "config/controls/BOM_UI_Controls.h"
#include "config/forms/BaseModalForm.h"
#include "objectmodel/MultiLanguages.h"
#include "support/AnsiCodePage.h"
#include "support/ProductAddresses.h"

namespace {

std::function<void(HWND, const std::string&)>& UrlOpener() {
  static std::function<void(HWND, const std::string&)> opener = [](HWND owner, const std::string& url) {
    ::ShellExecuteW(owner, L"open", AnsiTextToWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  };
  return opener;
}

std::string Text(const char* key, const char* fallback) { return GetLanguageString(key, fallback); }

int ScreenDPI() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

constexpr char kRecommendationSubject[] = "Have a look at Zelquar";
constexpr char kRecommendationBody[] =
    "Hello,\r\n\r\nI use Zelquar to manage my windows: extra title-bar buttons, rules per program, "
    "roll-up, stay on top and more. You may like it too.\r\n";

// The form's common frame: a read-only info text, the form's own options below it and a row of
// two buttons at the bottom.
struct TMailFormParts {
  TSystemControl* Info;
  TPanel* Options;
  TButton* Ok;
  TButton* Second;
  TPanel* Commands;
};

// The e-mail form's choices: one line each, with a gap above and below them.
constexpr int kOptionHeight = 20, kOptionGap = 8;

// Laid out for 96 pixels per inch and the 8-point font; FinishMailForm rescales it as a whole.
TMailFormParts BuildMailForm(TUICommandForm& form, int dpi, const std::string& caption, const std::string& info,
                             const std::string& secondCaption, int optionsHeight) {
  form.SetPixelsPerInch(dpi);
  form.Font().SetName("MS Sans Serif");
  form.SetBorderStyle(bsSizeable);
  form.SetCaption(caption);
  // Over the window that opened it.
  form.SetPosition(poOwnerFormCenter);
  const int width = 360, gap = 8;
  const int buttonWidth = 75, buttonHeight = 25;
  form.SetClientSize(width, 220);
  auto& commands = form.Add<TPanel>();
  commands.SetBevelOuter(bvNone);
  commands.SetHeight(buttonHeight + 2 * gap);
  commands.SetAlign(alBottom);
  // Bottom-aligned panels stack by where they stand: the options start above the buttons, so that
  // the buttons stay nearest the bottom edge.
  auto& options = form.Add<TPanel>();
  options.SetBevelOuter(bvNone);
  options.SetBounds(0, commands.Top() - optionsHeight, width, optionsHeight);
  options.SetAlign(alBottom);
  // No scroll bar: the box gets the text's height (see FinishMailForm).
  auto& memo = form.Add<TSystemControl>("EDIT", ES_MULTILINE | ES_READONLY, WS_EX_CLIENTEDGE);
  memo.SetAlign(alClient);
  memo.SetCaption(info);
  // Tab goes as the user reads: the text, the choices, then the buttons at the bottom.
  memo.SetTabOrder(0);
  options.SetTabOrder(1);
  auto& ok = commands.Add<TButton>();
  ok.SetCaption(Text("BC_OK", "OK"));
  ok.SetBounds(width - 2 * (gap + buttonWidth), gap, buttonWidth, buttonHeight);
  ok.SetAnchors(akTop | akRight);
  ok.SetModalResult(mrOk);
  ok.SetDefault(true);
  auto& second = commands.Add<TButton>();
  second.SetCaption(secondCaption);
  second.SetBounds(width - (gap + buttonWidth), gap, buttonWidth, buttonHeight);
  second.SetAnchors(akTop | akRight);
  second.SetModalResult(mrCancel);
  second.SetCancel(true);
  return {&memo, &options, &ok, &second, &commands};
}

// The height the text box needs to show its whole text at its present width: its lines as the
// box wraps them, the box's margins and its frame.
int InfoHeightForText(TSystemControl& info, const TFont& font) {
  HWND box = info.Handle();
  const int lines = std::max(1, static_cast<int>(::SendMessageW(box, EM_GETLINECOUNT, 0, 0)));
  HDC dc = ::GetDC(box);
  if (!dc) return info.Height();
  HGDIOBJ old = ::SelectObject(dc, font.Handle());
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(box, dc);
  RECT client{}, format{};
  ::GetClientRect(box, &client);
  ::SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  // The space above the text, the same below it (the system may cut the text's rectangle to whole
  // lines, so its bottom tells nothing).
  const int margins = 2 * std::max(0, static_cast<int>(format.top - client.top));
  const int frame = info.Height() - (client.bottom - client.top);
  return lines * metrics.tmHeight + margins + std::max(0, frame);
}

// Rescales the form to its DPI and the interface font, then gives the text the height of its lines
// (at the designed width, which is also the narrowest) and the form room for it, the options and
// the buttons.
void FinishMailForm(TUICommandForm& form, const TMailFormParts& parts, int dpi) {
  ScaleFormToInterface(form, dpi, GetInterfaceFontSize());
  const TExtent m = LetterMExtent(form.Font());
  const int textHeight = std::max(m.Height, InfoHeightForText(*parts.Info, form.Font()));
  const int buttons = parts.Ok->Width() + parts.Second->Width() + 3 * (parts.Commands->Width() - parts.Second->Left() -
                                                                       parts.Second->Width());
  const int width = std::max(parts.Info->Width(), buttons);
  form.SetClientSize(width, textHeight + parts.Options->Height() + parts.Commands->Height());
  TSizeConstraints infoLimits;
  infoLimits.MinWidth = parts.Info->Width();
  infoLimits.MinHeight = textHeight;
  parts.Info->SetConstraints(infoLimits);
  SetMinimumClientSize(form, width, textHeight + parts.Options->Height() + parts.Commands->Height());
}

}  // namespace

void SetMailFormsUrlOpener(std::function<void(HWND owner, const std::string& url)> opener) {
  if (opener) UrlOpener() = std::move(opener);
  else
    UrlOpener() = [](HWND owner, const std::string& url) {
      ::ShellExecuteW(owner, L"open", AnsiTextToWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
}

TEmailNotificationsForm::TEmailNotificationsForm(HWND parentWindow) : TUICommandForm(parentWindow) {
  const int dpi = ScreenDPI();
  auto parts = BuildMailForm(*this, dpi, Text("EmailNotificationsForm_Caption", "E-mail notifications"),
                             Text("EmailNotificationsForm_Info",
                                  "Get a short e-mail when a new version of Zelquar comes out."),
                             Text("BC_Cancel", "Cancel"), 2 * kOptionHeight + 2 * kOptionGap);
  const int gap = kOptionGap, height = kOptionHeight, width = 300;
  FSubscribe = &parts.Options->Add<TSystemControl>("BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP);
  FSubscribe->SetCaption(Text("EmailNotificationsForm_SubscribeOption", "Subscribe"));
  FSubscribe->SetBounds(gap, gap, width, height);
  FUnsubscribe = &parts.Options->Add<TSystemControl>("BUTTON", BS_AUTORADIOBUTTON);
  FUnsubscribe->SetCaption(Text("EmailNotificationsForm_UnsubscribeOption", "Unsubscribe"));
  FUnsubscribe->SetBounds(gap, gap + height, width, height);
  ::SendMessageA(FSubscribe->Handle(), BM_SETCHECK, BST_CHECKED, 0);
  FinishMailForm(*this, parts, dpi);
  FOkButton = parts.Ok;
  FOkButton->OnClick = [this](TComponent&) { UrlOpener()(Handle(), MailUrl()); };
}

std::string TEmailNotificationsForm::MailUrl() {
  const bool unsubscribe = ::SendMessageA(FUnsubscribe->Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
  return unsubscribe ? BuildMailtoUrl(kNewsletterUnsubscribeAddress, "Unsubscribe: Zelquar", "")
                     : BuildMailtoUrl(kNewsletterSubscribeAddress, "Subscribe: Zelquar", "");
}

TTellAFriendForm::TTellAFriendForm(HWND parentWindow) : TUICommandForm(parentWindow) {
  const int dpi = ScreenDPI();
  auto parts = BuildMailForm(*this, dpi, Text("TFF_Caption", "Tell a friend"),
                             Text("TFF_Info", "Tell a friend about Zelquar: your mail program opens a prepared "
                                              "message, you only add the address."),
                             Text("TFF_LaterCommand", "Later"), 0);
  FinishMailForm(*this, parts, dpi);
  FOkButton = parts.Ok;
  FOkButton->OnClick = [this](TComponent&) { UrlOpener()(Handle(), MailUrl()); };
}

std::string TTellAFriendForm::MailUrl() const {
  // The user's mail program asks for the recipient.
  return BuildMailtoUrl("", Text("TFF_MessageSubject", kRecommendationSubject),
                        Text("TFF_MessageBody", kRecommendationBody));
}
