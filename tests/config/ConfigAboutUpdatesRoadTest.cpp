// The program's own places in the built configuration program, with real input: the About page's
// links and pictures open the about box (with the version), the newsletter and the recommendation
// forms; the Updates page shows the machine's update server until the user sets an own one, and
// the check asks that server (an HTTP server of the test on 127.0.0.1): a description found is
// shown, an answer that is none or a connection closed early gives a clear message and installs
// nothing; the Program page switches the sending of the event log on (off by default) with its
// address.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "center/uEventLoggerPlugin.h"
#include "center/services/UpdateCheckIds.h"
#include "tests/config/ConfigRoadKit.h"
#include "tests/config/GoldenImage.h"
#include "tests/services/StubHttpServer.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;

const std::string kRules = PlainRulesFile({{"Alpha notes"}});

constexpr char kUpdateServerValue[] = "UpdateServerURL";
// The machine's address: nobody answers there.
constexpr char kMachineServer[] = "http://127.0.0.1:9/machine";

void DeleteValue(HKEY root, const std::string& key, const char* name) {
  ::RegDeleteKeyValueA(root, key.c_str(), name);
}

class ConfigAboutUpdatesRoadTest : public TConfigRoadFixture {
 protected:
  void SetUp() override {
    Prepare(kRules);
    DeleteValue(HKEY_CURRENT_USER, kProductRegistryKey, kUpdateServerValue);
    DeleteValue(HKEY_CURRENT_USER, kProductRegistryKey, "AutoUpdateLastCheckDateTime");
    DeleteValue(HKEY_CURRENT_USER, kRunOnce, "Zelquar Update");
    DeleteValue(HKEY_CURRENT_USER, EventLoggerOptionsKey(), "UploadEnabled");
    DeleteValue(HKEY_CURRENT_USER, EventLoggerOptionsKey(), "UploadEndpoint");
    zqtest::WriteString(HKEY_LOCAL_MACHINE, kProductRegistryKey, kUpdateServerValue, kMachineServer);
  }
  // What the test set goes again: the tests that follow in the same prefix see the defaults.
  void TearDown() override {
    TConfigRoadFixture::TearDown();
    DeleteValue(HKEY_LOCAL_MACHINE, kProductRegistryKey, kUpdateServerValue);
    DeleteValue(HKEY_CURRENT_USER, kProductRegistryKey, kUpdateServerValue);
    DeleteValue(HKEY_CURRENT_USER, EventLoggerOptionsKey(), "UploadEnabled");
    DeleteValue(HKEY_CURRENT_USER, EventLoggerOptionsKey(), "UploadEndpoint");
  }
  static constexpr char kRunOnce[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
};

// The shown dialog box (class "#32770") of the process other than the main window, once it is up.
HWND DialogOf(DWORD pid) {
  HWND found = nullptr;
  PumpUntil([&] {
    const auto dialogs = ShownOfClass(pid, "#32770");
    found = dialogs.empty() ? nullptr : dialogs.front();
    return found != nullptr;
  }, 15000ms);
  return found;
}

HWND ShownTopLevelWithText(DWORD pid, const std::string& text) {
  HWND found = nullptr;
  PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(pid))
      if (WindowText(w) == text) found = w;
    return found != nullptr;
  }, 15000ms);
  return found;
}

// Closes a window of the program by a real click on its button and waits until it is gone.
bool CloseBy(HWND window, HWND button) {
  if (!button || !BringForward(window)) return false;
  return ClickUntil([&] { return CentreOf(button); }, [&] { return !::IsWindow(window) || !::IsWindowVisible(window); });
}

// The point of the About page at (x, y) of its panel: the page's controls are drawn on the panel
// (links and pictures have no windows of their own).
POINT OnAboutPage(HWND main, int x, int y) {
  RECT client{};
  ::GetClientRect(main, &client);
  POINT inside{client.right / 2, client.bottom - 20};
  ::ClientToScreen(main, &inside);
  HWND panel = ::WindowFromPoint(inside);
  POINT at{x, y};
  ::ClientToScreen(panel, &at);
  return at;
}

TEST_F(ConfigAboutUpdatesRoadTest, TheAboutPagesLinksAndPictureOpenTheAboutBoxAndTheMailForms) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, list));
  const HWND navbar = ToolbarWithButton(main, config->Handle(), "About");
  ASSERT_TRUE(navbar) << WindowTree(config->Pid());
  for (const auto& b : ToolButtons(navbar, config->Handle()))
    if (b.Text == "About") Click(b.Centre);
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(list); }, 10000ms)) << "the About page shows";
  Shot("about-page");

  // The link to the about box and the box shot beside it: the about box with the version, closed
  // by its button, and by Enter (the focus is on Close, and Close is its default).
  const struct {
    const char* What;
    POINT At;
    bool ByEnter;
  } opening[] = {{"the link", OnAboutPage(main, 140, 152), false}, {"the picture", OnAboutPage(main, 60, 70), true}};
  for (const auto& o : opening) {
    SCOPED_TRACE(o.What);
    WaitDoubleClickTime();
    Click(o.At);
    const HWND box = DialogOf(config->Pid());
    ASSERT_TRUE(box) << WindowTree(config->Pid());
    EXPECT_TRUE(ShownWithText(box, "Version 8.15.3")) << WindowTree(config->Pid());
    EXPECT_EQ(WindowText(box), "About Zelquar");
    if (o.ByEnter) {
      EXPECT_EQ(FocusOf(box), ShownWithText(box, "Close")) << "the focus on Close";
      ASSERT_TRUE(BringForward(box));
      ASSERT_TRUE(zqtest::x::Key(L"Return"));
      EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(box); }, 10000ms)) << "Enter closes the box";
    } else {
      ASSERT_TRUE(CloseBy(box, ShownWithText(box, "Close"))) << WindowTree(config->Pid());
    }
  }

  // The newsletter and the recommendation: their forms, closed without sending (by their button,
  // by Escape), over notepad. The newsletter's OK and Cancel stand at its bottom, below the two
  // choices. Each opens centred over the main window, its text in a box of the text's height with
  // no scroll bar, and when it closes the main window is in front again, not notepad.
  std::unique_ptr<zqtest::TProgram> notepad;
  ASSERT_TRUE(StartNotepad(notepad));
  // Off the screen's centre, where a form centred on the screen would not be over it.
  ::SetWindowPos(main, nullptr, 30, 20, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  const struct {
    int Y;
    const char* Caption;
    const char* Close;  // null: Escape
    const char* Picture;
  } forms[] = {{192, "E-mail notifications", "Cancel", "mail_notifications"},
               {212, "Tell a friend", "Later", nullptr},
               {192, "E-mail notifications", nullptr, nullptr}};
  for (const auto& f : forms) {
    SCOPED_TRACE(std::string(f.Caption) + (f.Close ? " closed by its button" : " closed by Escape"));
    ASSERT_TRUE(BringForward(main));
    WaitDoubleClickTime();
    Click(OnAboutPage(main, 140, f.Y));
    const HWND form = ShownTopLevelWithText(config->Pid(), f.Caption);
    ASSERT_TRUE(form) << WindowTree(config->Pid());
    // A modal form: no minimize box that would put it out of sight while the main window waits.
    EXPECT_FALSE(::GetWindowLongW(form, GWL_STYLE) & WS_MINIMIZEBOX);
    const POINT formCentre = CentreOf(form), mainCentre = CentreOf(main);
    EXPECT_LE(std::abs(formCentre.x - mainCentre.x), 1) << "centred over the main window";
    EXPECT_LE(std::abs(formCentre.y - mainCentre.y), 1) << "centred over the main window";
    for (HWND box : Descendants(form, "Edit"))
      if (::GetWindowLongW(box, GWL_STYLE) & ES_MULTILINE) {
        EXPECT_FALSE(::GetWindowLongW(box, GWL_STYLE) & WS_VSCROLL) << "the text fits without a scroll bar";
        EXPECT_EQ(::SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
      }
    if (f.Picture) {
      const HWND unsubscribe = ShownWithText(form, "Unsubscribe from the news"), ok = ShownWithText(form, "OK");
      ASSERT_TRUE(unsubscribe && ok) << WindowTree(config->Pid());
      EXPECT_GE(ScreenRectOf(ok).top, ScreenRectOf(unsubscribe).bottom) << "OK below the choices";
      MouseAt({0, 0});
      EXPECT_EQ(formstest::CompareWithGolden(GoldenPath(f.Picture), f.Picture, SettledPicture(form, form), 24, 0.004),
                "");
    }
    if (f.Close) {
      ASSERT_TRUE(CloseBy(form, ShownWithText(form, f.Close))) << WindowTree(config->Pid());
    } else {
      ASSERT_TRUE(BringForward(form));
      ASSERT_TRUE(zqtest::x::Key(L"Escape"));
    }
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(form); }, 10000ms)) << WindowTree(config->Pid());
    EXPECT_TRUE(InFrontOnceSettled(main)) << "in front: " << ClassOf(::GetForegroundWindow()) << " '"
                                          << WindowText(::GetForegroundWindow()) << "'";
  }
}

// The update dialog's status text (its control 1001) once it holds the piece.
std::string StatusOnceItHolds(HWND dialog, const std::string& piece) {
  std::string status;
  PumpUntil([&] {
    status = WindowText(::GetDlgItem(dialog, 1001));
    return status.find(piece) != std::string::npos;
  }, 20000ms);
  return status;
}

TEST_F(ConfigAboutUpdatesRoadTest, TheUpdatesPageSetsTheServerThatTheCheckAsksAndABadAnswerInstallsNothing) {
  enum TMode { Description, Garbage, EarlyClose };
  std::atomic<int> mode{Description};
  zqtest::StubHttpServer server([&](const zqtest::StubRequest&, const std::function<void(const std::string&)>& send) {
    switch (mode.load()) {
      case Description:
        send(zqtest::HttpAnswer("200 OK",
                                "version=8.16\\product_page=https://example.com/zelquar\\"
                                "release_setup_url=https://example.com/zqlsetup.exe\\additional_info=Faster snapping"));
        break;
      case Garbage:
        send(zqtest::HttpAnswer("200 OK", "<html><body>Service unavailable</body></html>"));
        break;
      default:
        // The connection ends long before the length it announced.
        send("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\nConnection: close\r\n\r\nversion=8.1");
        break;
    }
  });
  const std::string address = "http://127.0.0.1:" + std::to_string(server.Port());

  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, list));
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Updates")) << WindowTree(config->Pid());
  // The user has no address of their own: the machine's shows.
  HWND field = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (field = ShownWithText(main, kMachineServer)) != nullptr; }, 10000ms))
      << WindowTree(config->Pid());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(field); }, [&] { return FocusOf(main) == field; }));
  ASSERT_TRUE(PasteOver(field, address));
  Keys({VK_CONTROL, 'S'});
  EXPECT_TRUE(PumpUntil([&] { return RegistryText(HKEY_CURRENT_USER, kProductRegistryKey, kUpdateServerValue) == address; },
                        20000ms))
      << "saved as the user's own: " << RegistryText(HKEY_CURRENT_USER, kProductRegistryKey, kUpdateServerValue);
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kProductRegistryKey, kUpdateServerValue), kMachineServer)
      << "the machine's stays";

  const HWND checkNow = ShownWithText(main, "Check for updates now");
  ASSERT_TRUE(checkNow) << WindowTree(config->Pid());
  // Each result closed by Enter (the focus on Close; an update offered is never taken by it) or
  // by a click on Close.
  const struct {
    TMode Mode;
    const char* Status;
    bool Offered;
    bool ByEnter;
  } cases[] = {{Description, "is available: 8.16.", true, true},
               {Garbage, "no update description; nothing was installed", false, false},
               {EarlyClose, "Could not reach the update server", false, true}};
  size_t asked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Status);
    mode = c.Mode;
    ASSERT_TRUE(BringForward(main));
    WaitDoubleClickTime();
    Click(CentreOf(checkNow));
    const HWND dialog = DialogOf(config->Pid());
    ASSERT_TRUE(dialog) << WindowTree(config->Pid());
    const std::string status = StatusOnceItHolds(dialog, c.Status);
    EXPECT_NE(status.find(c.Status), std::string::npos) << status;
    if (c.Mode == Description) {
      EXPECT_NE(status.find("Faster snapping"), std::string::npos) << status;
    }
    const HWND updateNow = ::GetDlgItem(dialog, IDOK);
    EXPECT_EQ(updateNow && ::IsWindowVisible(updateNow), c.Offered) << "the Update now button";
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), ++asked) << "one query per check";
    EXPECT_EQ(requests.back().Path.rfind("/checkupdates2.php?product=zql&version=8.15.3", 0), 0u) << requests.back().Path;
    // The link (the product page, or the address asked when the answer was no description) shows
    // whole: its first character at the start and its end inside the control.
    const HWND link = ::GetDlgItem(dialog, IDC_UPDATE_LINK);
    ASSERT_TRUE(link && ::IsWindowVisible(link));
    const std::string shown = WindowText(link);
    // (The address a browser is sent to: the query without the check's own mode.)
    const std::string asked = address + requests.back().Path;
    EXPECT_EQ(shown, c.Mode == Description ? std::string("https://example.com/zelquar")
                                           : asked.substr(0, asked.find("&mode=manual")));
    RECT box{};
    ::GetClientRect(link, &box);
    const LRESULT first = ::SendMessageW(link, EM_GETFIRSTVISIBLELINE, 0, 0);
    const LRESULT atEnd = ::SendMessageW(link, EM_CHARFROMPOS, 0, MAKELPARAM(box.right - 1, box.bottom / 2));
    EXPECT_EQ(first, 0) << shown;
    EXPECT_EQ(static_cast<size_t>(LOWORD(atEnd)), shown.size())
        << "the control ends at character " << LOWORD(atEnd) << " of \"" << shown << "\"";
    Shot("update-dialog");
    if (c.ByEnter) {
      EXPECT_EQ(FocusOf(dialog), ::GetDlgItem(dialog, IDCANCEL)) << "the focus on Close";
      ASSERT_TRUE(BringForward(dialog));
      ASSERT_TRUE(zqtest::x::Key(L"Return"));
      EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dialog); }, 10000ms)) << "Enter closes the result";
      EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kRunOnce, "Zelquar Update"), "") << "and installs nothing";
    } else {
      ASSERT_TRUE(CloseBy(dialog, ::GetDlgItem(dialog, IDCANCEL))) << WindowTree(config->Pid());
    }
  }
  // Nothing was fetched beyond the queries, and nothing waits to be installed.
  EXPECT_EQ(server.Requests().size(), std::size(cases));
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kRunOnce, "Zelquar Update"), "");
}

// An address typed on the Updates page and not saved yet is the one "Check for updates now" asks;
// the saved settings stay as they were until the user saves.
TEST_F(ConfigAboutUpdatesRoadTest, TheCheckAsksTheAddressThePageShowsBeforeItIsSaved) {
  zqtest::StubHttpServer server([](const zqtest::StubRequest&, const std::function<void(const std::string&)>& send) {
    send(zqtest::HttpAnswer("200 OK", "version=8.16\\product_page=https://example.com/zelquar\\"
                                      "release_setup_url=https://example.com/zqlsetup.exe"));
  });
  const std::string address = "http://127.0.0.1:" + std::to_string(server.Port());
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, list));
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Updates")) << WindowTree(config->Pid());
  HWND field = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (field = ShownWithText(main, kMachineServer)) != nullptr; }, 10000ms))
      << WindowTree(config->Pid());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(field); }, [&] { return FocusOf(main) == field; }));
  ASSERT_TRUE(PasteOver(field, address));

  const HWND checkNow = ShownWithText(main, "Check for updates now");
  ASSERT_TRUE(checkNow) << WindowTree(config->Pid());
  ASSERT_TRUE(BringForward(main));
  WaitDoubleClickTime();
  Click(CentreOf(checkNow));
  const HWND dialog = DialogOf(config->Pid());
  ASSERT_TRUE(dialog) << WindowTree(config->Pid());
  const std::string status = StatusOnceItHolds(dialog, "is available: 8.16.");
  EXPECT_NE(status.find("is available: 8.16."), std::string::npos) << status;
  Shot("update-dialog-typed-address");
  EXPECT_EQ(server.Requests().size(), 1u) << "the typed address was asked";
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kProductRegistryKey, kUpdateServerValue), "") << "nothing was saved";
  ASSERT_TRUE(CloseBy(dialog, ::GetDlgItem(dialog, IDCANCEL))) << WindowTree(config->Pid());
}

TEST_F(ConfigAboutUpdatesRoadTest, TheProgramPageSwitchesTheSendingOnWithItsAddress) {
  constexpr char kAddress[] = "https://support.example.com/upload";
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, list));
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Program")) << WindowTree(config->Pid());
  HWND box = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    return (box = ShownWithText(main, "Send the event log and the reliability report to the address below")) != nullptr;
  }, 10000ms)) << WindowTree(config->Pid());
  EXPECT_FALSE(Checked(box)) << "off until the user switches it on";
  // The address field: the one edit of the box's group.
  HWND field = nullptr;
  for (HWND e : Descendants(::GetParent(box), "Edit"))
    if (::IsWindowVisible(e)) field = e;
  ASSERT_TRUE(field) << WindowTree(config->Pid());
  EXPECT_EQ(WindowText(field), "");

  ASSERT_TRUE(ClickUntil([&] { return CentreOf(box); }, [&] { return Checked(box); }));
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(field); }, [&] { return FocusOf(main) == field; }));
  ASSERT_TRUE(PasteOver(field, kAddress));
  Keys({VK_CONTROL, 'S'});
  EXPECT_TRUE(PumpUntil([&] { return RegistryText(HKEY_CURRENT_USER, EventLoggerOptionsKey(), "UploadEnabled") == "1"; },
                        20000ms));
  EXPECT_TRUE(PumpUntil([&] { return RegistryText(HKEY_CURRENT_USER, EventLoggerOptionsKey(), "UploadEndpoint") == kAddress; },
                        20000ms))
      << RegistryText(HKEY_CURRENT_USER, EventLoggerOptionsKey(), "UploadEndpoint");
  Shot("program-page-upload");
}

}  // namespace
