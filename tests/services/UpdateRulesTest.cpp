// The update check's window-free decisions: the query, what an answer means, the setup switches,
// the address rule and the upload body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "center/services/UpdateRules.h"

namespace {

TEST(UpdateQuery, CarriesVersionAffiliateModeAndTimeStamp) {
  struct Case {
    const char* server;
    const char* version;
    const char* affiliate;
    const char* mode;
    const char* stamp;
    const char* query;
  };
  const Case cases[] = {
      {"https://u.test", "8.15.3", "", "", "", "https://u.test/checkupdates2.php?product=zql&version=8.15.3"},
      {"https://u.test/", "8.16 beta 2", "", "", "",
       "https://u.test/checkupdates2.php?product=zql&version=8.16+beta+2"},
      {"https://u.test", "8.15.3", "A17", "manual", "1234",
       "https://u.test/checkupdates2.php?product=zql&version=8.15.3&aff=A17&mode=manual&installtimestamp=1234"},
      // No mode: the time stamp is not sent either (the address shown after a failure).
      {"https://u.test", "8.15.3", "A17", "", "1234",
       "https://u.test/checkupdates2.php?product=zql&version=8.15.3&aff=A17"},
      {"https://u.test", "8.15.3", "", "auto", "", "https://u.test/checkupdates2.php?product=zql&version=8.15.3&mode=auto"},
      // Registry values cannot add parameters of their own.
      {"https://u.test", "8.15.3", "x&mode=evil", "auto", "1 2",
       "https://u.test/checkupdates2.php?product=zql&version=8.15.3&aff=x%26mode%3Devil&mode=auto"
       "&installtimestamp=1%202"},
      // No server configured: no check at all.
      {"", "8.15.3", "A17", "auto", "1", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BuildUpdateQuery(c.server, c.version, c.affiliate, c.mode, c.stamp), c.query) << c.affiliate;
}

TEST(UpdateAnswer, ReleasesBetasAndFailures) {
  const std::string releaseOnly =
      "version=8.16\\product_page=https://p.test/rel\\release_setup_url=https://d.test/rel.exe";
  const std::string betaNewer = releaseOnly + "\\latest_beta=8.17 beta 1\\beta_page=https://p.test/beta"
                                              "\\beta_setup_url=https://d.test/beta.exe";
  const std::string sameRelease = "version=8.15.3\\product_page=https://p.test/rel\\release_setup_url=https://d.test/x";
  const std::string betaOnly = "version=8.15.3\\latest_beta=8.16 beta 2\\beta_page=https://p.test/beta"
                               "\\beta_setup_url=https://d.test/beta.exe";
  struct Case {
    const char* name;
    std::string answer;
    uint8_t flags;
    bool failed, found, beta, prompt;
    const char* version;
    const char* setup;
  };
  const uint8_t autoInstall = kUpdateAutoInstall | kUpdateConfirmBeta;
  const Case cases[] = {
      {"equal release", sameRelease, kUpdateManual, false, false, false, false, "", ""},
      {"newer release, manual", releaseOnly, kUpdateManual, false, true, false, false, "8.16", "https://d.test/rel.exe"},
      {"newer release, automatic install", releaseOnly, autoInstall, false, true, false, false, "8.16",
       "https://d.test/rel.exe"},
      {"newer release, automatic without install", releaseOnly, kUpdateConfirmBeta, false, true, false, true, "8.16",
       "https://d.test/rel.exe"},
      {"newer beta ignored without betas", betaNewer, autoInstall, false, true, false, false, "8.16",
       "https://d.test/rel.exe"},
      {"newer beta with betas, confirm", betaNewer, autoInstall | kUpdateBetas, false, true, true, true,
       "8.17 beta 1", "https://d.test/beta.exe"},
      {"newer beta with betas, no confirm", betaNewer, kUpdateAutoInstall | kUpdateBetas, false, true, true, false,
       "8.17 beta 1", "https://d.test/beta.exe"},
      {"newer beta, manual never prompts", betaNewer, kUpdateManual | kUpdateBetas | kUpdateConfirmBeta, false, true,
       true, false, "8.17 beta 1", "https://d.test/beta.exe"},
      // 8.16 beta 2 ranks above 8.15.3 and below 8.16.
      {"beta above current", betaOnly, kUpdateManual | kUpdateBetas, false, true, true, false, "8.16 beta 2",
       "https://d.test/beta.exe"},
      {"beta below release", "version=8.16\\latest_beta=8.16 beta 2\\beta_setup_url=https://d.test/b",
       kUpdateManual | kUpdateBetas, false, true, false, false, "8.16", ""},
      {"empty answer", "", kUpdateManual, true, false, false, false, "", ""},
      {"only separators and blanks", " \\ \\\\  ", kUpdateManual, true, false, false, false, "", ""},
      {"text without =", "Service temporarily unavailable", kUpdateManual, false, false, false, false, "", ""},
      {"unknown keys only", "foo=bar\\x=1", kUpdateManual, false, false, false, false, "", ""},
  };
  for (const auto& c : cases) {
    const TUpdateDecision d = DecideUpdate(c.answer, "8.15.3", c.flags);
    EXPECT_EQ(d.Failed, c.failed) << c.name;
    EXPECT_EQ(d.Found, c.found) << c.name;
    EXPECT_EQ(d.Beta, c.beta) << c.name;
    EXPECT_EQ(d.Prompt, c.prompt) << c.name;
    EXPECT_EQ(d.Version, c.version) << c.name;
    EXPECT_EQ(d.SetupURL, c.setup) << c.name;
  }
}

TEST(UpdateAnswer, LinksOnlyToAllowedAddressesAndAdditionalInfo) {
  TUpdateDecision d = DecideUpdate(
      "version=8.16\\product_page={https://p.test/a=b}\\additional_info=Read me\\release_setup_url=x", "8.15.3",
      kUpdateManual);
  EXPECT_EQ(d.Link, "https://p.test/a=b");  // one pair of braces removed
  EXPECT_EQ(d.AdditionalInfo, "Read me");
  for (const char* link : {"http://p.test/", "file:///C:/x.exe", "\\\\server\\share\\x.exe", "javascript:alert(1)"}) {
    d = DecideUpdate(std::string("version=8.16\\product_page=") + link, "8.15.3", kUpdateManual);
    EXPECT_TRUE(d.Found) << link;
    EXPECT_EQ(d.Link, "") << link;
  }
}

TEST(SetupSwitches, SilenceAlwaysRunDebuggerAndFolder) {
  struct Case {
    bool verySilent, alwaysRun;
    const char* folder;
    bool debugger;
    const char* switches;
  };
  const Case cases[] = {
      {true, true, "C:\\Program Files\\Zelquar\\", false,
       "/SP- /noicons /verysilent /AlwaysRunCC \"/dir=C:\\Program Files\\Zelquar\""},
      {false, true, "C:\\Program Files\\Zelquar\\", false,
       "/SP- /noicons /silent /AlwaysRunCC \"/dir=C:\\Program Files\\Zelquar\""},
      {true, false, "C:\\Zq\\", false, "/SP- /noicons /verysilent \"/dir=C:\\Zq\""},
      {false, false, "C:\\Zq", false, "/SP- /noicons /silent \"/dir=C:\\Zq\""},
      {true, true, "C:\\Program Files\\Zelquar\\", true, "/SP- /noicons /verysilent /AlwaysRunCC"},
      {true, true, "", false, "/SP- /noicons /verysilent /AlwaysRunCC"},
      {false, false, "C:\\a\"b\\", false, "/SP- /noicons /silent"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetSetupSwitches(c.verySilent, c.alwaysRun, c.folder, c.debugger), c.switches) << c.folder;
}

TEST(AddressRule, HttpsAnywhereHttpOnlyToLoopback) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://updates.example.com/checkupdates2.php?x=1", true},
      {"HTTPS://updates.example.com", true},
      {"https://updates.example.com:8443/a", true},
      {"http://127.0.0.1:8080/a", true},
      {"http://127.0.0.1/", true},
      {"http://[::1]:9000/x", true},
      {"http://updates.example.invalid/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://127.0.0.1@evil.test/", false},
      {"https://user@host.test/", false},
      {"http://localhost/", false},
      {"http://127.0.0.2/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///C:/Windows/x.exe", false},
      {"file://server/share/x.exe", false},
      {"\\\\server\\share\\zqlsetup.exe", false},
      {"https://host.test\\@evil/", false},
      {"https:///path", false},
      {"https://host.test/a b", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAllowedAddress(c.url), c.allowed) << c.url;
}

TEST(AddressRule, RedirectsResolveAgainstTheirSource) {
  EXPECT_EQ(ResolveRedirect("http://127.0.0.1:81/a/b?q", "https://x.test/y"), "https://x.test/y");
  EXPECT_EQ(ResolveRedirect("http://127.0.0.1:81/a/b?q", "//x.test/y"), "http://x.test/y");
  EXPECT_EQ(ResolveRedirect("http://127.0.0.1:81/a/b?q", "/c"), "http://127.0.0.1:81/c");
  EXPECT_EQ(ResolveRedirect("http://127.0.0.1:81/a/b?q", "c"), "http://127.0.0.1:81/a/c");
  EXPECT_EQ(ResolveRedirect("http://127.0.0.1:81", "c"), "http://127.0.0.1:81/c");
}

TEST(VersionFolderName, ServerTextMayNotLeaveTheFolder) {
  for (const char* ok : {"8.16", "8.17 beta 1", "8.16-rc_1"}) EXPECT_TRUE(IsSafeVersionFolderName(ok)) << ok;
  for (const char* bad : {"", "..", "..\\..\\x", "8.16\\..", "a/b", "C:", "8.16.", " 8.16", "a\"b",
                          "0123456789012345678901234567890123456789012345678901234567890123456789"})
    EXPECT_FALSE(IsSafeVersionFolderName(bad)) << bad;
}

TEST(AnswerEnd, OnlyOneLineEndIsRemoved) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"a\r\n", "a"}, {"a\n\r", "a\n"}, {"\n", ""}, {"\r", ""}, {"a\n\n", "a\n"}, {"", ""}};
  for (const auto& c : cases) {
    std::string data = c.in;
    TrimAnswerEnd(data);
    EXPECT_EQ(data, c.out);
  }
}

TEST(ReceivedPercent, RoundsHalfToEven) {
  EXPECT_EQ(ReceivedPercent(1, 8), 12);   // 12.5
  EXPECT_EQ(ReceivedPercent(3, 8), 38);   // 37.5
  EXPECT_EQ(ReceivedPercent(1, 3), 33);
  EXPECT_EQ(ReceivedPercent(2, 3), 67);
  EXPECT_EQ(ReceivedPercent(5, 5), 100);
  EXPECT_EQ(ReceivedPercent(1ull << 62, 1ull << 62), 100);
}

TEST(Multipart, BodyBytesAndABoundaryFoundInTheContent) {
  const std::string content("ab\0\r\nc", 6);
  const std::string body = BuildMultipartBody("B-1", content);
  const std::string expected = std::string("--B-1\r\n") +
                               "Content-Disposition: form-data; name=\"uploadedfile\"; filename=\"temp.dat\"\r\n" +
                               "Content-Type: application/octet-stream\r\n" +
                               "Content-Transfer-Encoding: binary\r\n\r\n" + content + "\r\n--B-1--";
  EXPECT_EQ(body, expected);

  std::vector<std::string> draws{"AAAA", "XYZ", "QQQQ"};
  size_t next = 0;
  const std::string chosen = ChooseBoundary("data AAAA and XYZ", [&] { return draws[next++]; });
  EXPECT_EQ(chosen, "QQQQ");
  EXPECT_EQ(next, 3u);
}

}  // namespace

namespace {

TEST(UpdateDialogLayout, GrowsForLongTextsAndPlacesButtonsRightToLeft) {
  // The dialog's controls at 96 DPI (1.5 pixels per dialog unit horizontally, 1.625 vertically).
  TUpdateDialogLayout base;
  base.Status = {72, 7, 376, 55};
  base.Link = {72, 57, 376, 73};
  base.OK = {150, 83, 225, 107};
  base.Settings = {150, 83, 225, 107};
  base.Cancel = {300, 83, 375, 107};
  base.ClientWidth = 388;
  base.OKVisible = true;
  base.SettingsVisible = true;
  base.OKWidth = 90;
  base.SettingsWidth = 70;

  // Texts that fit: nothing grows; the buttons line up left of Cancel with the right margin (13)
  // between them.
  TUpdateDialogLayout fits = base;
  LayoutUpdateDialogRects(fits, 200, 30, 150);
  EXPECT_EQ(fits.GrowWidth, 0);
  EXPECT_EQ(fits.GrowHeight, 0);
  EXPECT_EQ(fits.Cancel, (TLayoutRect{300, 83, 375, 107}));
  EXPECT_EQ(fits.OK, (TLayoutRect{197, 83, 287, 107}));
  EXPECT_EQ(fits.Settings, (TLayoutRect{114, 83, 184, 107}));

  // A long link widens the texts and moves Cancel; a tall status moves the link and the buttons.
  TUpdateDialogLayout grows = base;
  LayoutUpdateDialogRects(grows, 250, 78, 354);
  EXPECT_EQ(grows.GrowWidth, 50);
  EXPECT_EQ(grows.GrowHeight, 30);
  EXPECT_EQ(grows.Status, (TLayoutRect{72, 7, 426, 85}));
  EXPECT_EQ(grows.Link, (TLayoutRect{72, 87, 426, 103}));
  EXPECT_EQ(grows.Cancel, (TLayoutRect{350, 113, 425, 137}));
  EXPECT_EQ(grows.OK, (TLayoutRect{247, 113, 337, 137}));
  EXPECT_EQ(grows.Settings, (TLayoutRect{164, 113, 234, 137}));

  // Hidden default button: Settings takes its place next to Cancel.
  TUpdateDialogLayout noOK = base;
  noOK.OKVisible = false;
  LayoutUpdateDialogRects(noOK, 0, 0, 0);
  EXPECT_EQ(noOK.Settings, (TLayoutRect{217, 83, 287, 107}));
}

}  // namespace
