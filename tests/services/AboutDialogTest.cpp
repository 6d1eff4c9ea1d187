// The about box: its layout (the update button right of the version line and centred on it, the
// close button at the right margin), the link colours, one box at a time, what its links and
// button do, and the "mailto:" texts that no language text can extend.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "center/services/AboutDialogIds.h"
#include "center/services/uAboutDialog.h"
#include "objectmodel/MultiLanguages.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace std::chrono_literals;

RECT ChildRect(HWND dialog, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(dialog, id), &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string ChildText(HWND dialog, int id) {
  char text[256] = {};
  ::GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}

TEST(AboutDialog, LaysOutItsTextsAndOpensOnlyOnce) {
  std::vector<std::string> opened;
  int updateChecks = 0;
  TAboutDialogActions actions;
  actions.OpenUrl = [&](const std::string& url) { opened.push_back(url); };
  actions.CheckForUpdates = [&](HWND, const IBOMObjectPtr&) { ++updateChecks; };
  SetAboutDialogActions(actions);

  std::atomic<bool> ended{false};
  std::thread shower([&] {
    ShowAboutDialog(nullptr, nullptr);
    ended = true;
  });
  HWND dialog = nullptr;
  ASSERT_TRUE(zqtest::PumpUntil([&] { return (dialog = OpenAboutDialog()) != nullptr && ::IsWindowVisible(dialog); }));

  char caption[128] = {};
  ::GetWindowTextA(dialog, caption, sizeof(caption));
  EXPECT_EQ(std::string(caption), "About Zelquar");
  EXPECT_EQ(ChildText(dialog, IDC_ABOUT_PRODUCT), "Zelquar");
  EXPECT_EQ(ChildText(dialog, IDC_ABOUT_VERSION), "Version 8.15.3");

  // The update button sits right of the version line, centred on it; the close button keeps the
  // right margin.
  const RECT version = ChildRect(dialog, IDC_ABOUT_VERSION), button = ChildRect(dialog, IDC_ABOUT_UPDATES);
  EXPECT_GT(button.left, version.right);
  EXPECT_LE(std::abs((button.top + button.bottom) - (version.top + version.bottom)), 2);
  RECT client{};
  ::GetClientRect(dialog, &client);
  EXPECT_EQ(client.right - ChildRect(dialog, IDCANCEL).right, ::MulDiv(10, 96, 96));

  // The web link is drawn in blue.
  const RECT link = ChildRect(dialog, IDC_ABOUT_WEBLINK);
  ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC dc = ::GetDC(dialog);
  int blue = 0;
  for (int x = link.left; x < link.right; ++x)
    for (int y = link.top; y < link.bottom; ++y)
      if (::GetPixel(dc, x, y) == RGB(0, 0, 255)) ++blue;
  ::ReleaseDC(dialog, dc);
  EXPECT_GT(blue, 20) << "the link text is blue";

  // Each address fits its link whole, in the box's own font.
  for (const auto& [id, address] : {std::pair<int, std::string>{IDC_ABOUT_WEBLINK, kProductWebAddress},
                                    std::pair<int, std::string>{IDC_ABOUT_MAILLINK, kSupportMailAddress}}) {
    HDC measure = ::GetDC(dialog);
    HGDIOBJ old = ::SelectObject(measure, reinterpret_cast<HGDIOBJ>(::SendMessageA(dialog, WM_GETFONT, 0, 0)));
    SIZE extent{};
    ::GetTextExtentPoint32A(measure, address.c_str(), static_cast<int>(address.size()), &extent);
    ::SelectObject(measure, old);
    ::ReleaseDC(dialog, measure);
    const RECT r = ChildRect(dialog, id);
    EXPECT_LE(extent.cx, r.right - r.left) << address;
  }

  // A second request only brings the open box forward.
  ShowAboutDialog(nullptr, nullptr);
  EXPECT_EQ(OpenAboutDialog(), dialog);

  DWORD_PTR result = 0;
  ::SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_WEBLINK, STN_CLICKED), 0, SMTO_BLOCK, 5000, &result);
  ::SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_MAILLINK, STN_CLICKED), 0, SMTO_BLOCK, 5000, &result);
  ::SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_UPDATES, BN_CLICKED), 0, SMTO_BLOCK, 5000, &result);
  EXPECT_EQ(opened, (std::vector<std::string>{kProductWebAddress, std::string("mailto:") + kSupportMailAddress}));
  EXPECT_EQ(updateChecks, 1);

  ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(zqtest::PumpUntil([&] { return ended.load(); }));
  shower.join();
  EXPECT_EQ(OpenAboutDialog(), nullptr);
  SetAboutDialogActions({});
}

// A language's texts beyond the code page (kept as character references) show as written, not as
// "?": the caption, the buttons and the lines measured for the layout.
TEST(AboutDialog, ShowsLanguageTextsBeyondTheCodePage) {
  TMultiLanguages& languages = *GetMultiLanguages();
  languages.SetString("AboutForm_Caption", "&#1054; &#1087;&#1088;&#1086;&#1075;&#1088;&#1072;&#1084;&#1084;&#1077;");
  languages.SetString("AboutForm_Version", "&#1042;&#1077;&#1088;&#1089;&#1080;&#1103;");
  languages.SetString("AboutForm_CloseCommand", "&#1047;&#1072;&#1082;&#1088;&#1099;&#1090;&#1100;");
  SetAboutDialogActions({});
  std::atomic<bool> ended{false};
  std::thread shower([&] {
    ShowAboutDialog(nullptr, nullptr);
    ended = true;
  });
  HWND dialog = nullptr;
  ASSERT_TRUE(zqtest::PumpUntil([&] { return (dialog = OpenAboutDialog()) != nullptr && ::IsWindowVisible(dialog); }));
  auto wideText = [](HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return std::wstring(text);
  };
  EXPECT_EQ(wideText(dialog), L"\u041E \u043F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0435 Zelquar");
  EXPECT_EQ(wideText(::GetDlgItem(dialog, IDC_ABOUT_VERSION)), L"\u0412\u0435\u0440\u0441\u0438\u044F 8.15.3");
  EXPECT_EQ(wideText(::GetDlgItem(dialog, IDCANCEL)), L"\u0417\u0430\u043A\u0440\u044B\u0442\u044C");
  // The version line is laid out as wide as its shown text, not as its longer reference form.
  HDC measure = ::GetDC(dialog);
  HGDIOBJ old = ::SelectObject(measure, reinterpret_cast<HGDIOBJ>(::SendMessageA(dialog, WM_GETFONT, 0, 0)));
  const std::wstring version = wideText(::GetDlgItem(dialog, IDC_ABOUT_VERSION));
  SIZE extent{};
  ::GetTextExtentPoint32W(measure, version.c_str(), static_cast<int>(version.size()), &extent);
  ::SelectObject(measure, old);
  ::ReleaseDC(dialog, measure);
  const RECT line = ChildRect(dialog, IDC_ABOUT_VERSION);
  EXPECT_LE(extent.cx, line.right - line.left);
  EXPECT_LT(line.right - line.left, 2 * extent.cx + 20);

  ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(zqtest::PumpUntil([&] { return ended.load(); }));
  shower.join();
  languages.SetString("AboutForm_Caption", "About");
  languages.SetString("AboutForm_Version", "Version");
  languages.SetString("AboutForm_CloseCommand", "Close");
}

TEST(MailtoUrl, TextsCannotAddParameters) {
  struct Case {
    std::string subject, body, url;
  } cases[] = {
      {"", "", "mailto:a@b.example"},
      {"Hi there", "", "mailto:a@b.example?subject=Hi%20there"},
      {"x&attach=C:\\secret.txt", "line1\r\nline2?", 
       "mailto:a@b.example?subject=x%26attach%3DC%3A%5Csecret.txt&body=line1%0D%0Aline2%3F"},
      {"", "100% sure #1", "mailto:a@b.example?body=100%25%20sure%20%231"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildMailtoUrl("a@b.example", c.subject, c.body), c.url);
  EXPECT_EQ(BuildMailtoUrl("a@b.example?cc=x", "", ""), "mailto:a@b.example%3Fcc=x");
}

}  // namespace
