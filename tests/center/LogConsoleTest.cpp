// The log console inside a real application object: rule reports become rows in the console's
// list with their colours, the list and the events stop at 1000, and a restart restores them.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "center/uLogConsoleWindowPlugin.h"
#include "center/uMenuManagerPlugin.h"
#include "objectmodel/MultiLanguages.h"
#include "support/GeneralClasses.h"
#include "tests/center/CenterAppHarness.h"
#include "tests/center/LogConsoleCenter.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

const TLogConsoleCenter kConsole("LogConsole");

class LogConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kConsole.DeleteKey();
    Start();
  }
  void TearDown() override {
    Stop();
    kConsole.DeleteKey();
  }
  void Start() {
    ASSERT_TRUE(Center.Start());
    App = Center.App;
    FObject = Center.Object;
    if (auto* server = GetMessengerServer()) server->SetActive(true);
    App->SetRunning(true);
    Console = std::dynamic_pointer_cast<TLogConsoleWindowPlugin>(FObject->FindObject("plugins/LogConsoleWindow"));
    ASSERT_NE(Console, nullptr);
  }
  void Stop() {
    Console.reset();
    App.reset();
    FObject.reset();
    Center.Stop();
  }
  // As the rule dispatcher reports: through the rule-logger interface.
  void Report(const std::string& caption, int32_t kind, int32_t ruleType, const std::string& rule = "Rule") {
    ReportRuleEvent(FObject, caption, kind, ruleType, rule);
  }
  int Rows() { return static_cast<int>(::SendMessageA(Console->ListWindow(), LVM_GETITEMCOUNT, 0, 0)); }

  TCenterAppHarness Center{"zq_lc", kConsole.Description.c_str()};
  IBOMObjectPtr FObject;
  std::shared_ptr<TCCApp> App;
  std::shared_ptr<TLogConsoleWindowPlugin> Console;
};

COLORREF RowPixel(HWND list, int row, int column) {
  RECT cell{};
  cell.top = column;
  cell.left = LVIR_BOUNDS;
  ::SendMessageA(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC dc = ::GetDC(list);
  const COLORREF pixel = ::GetPixel(dc, cell.right - 3, cell.top + 3);
  ::ReleaseDC(list, dc);
  return pixel;
}

TEST_F(LogConsoleTest, ReportsBecomeColouredRowsNewestFirstAndTheTrayMenuOffersTheWindow) {
  struct Owner : ICCMenuOwner {
    bool FillMenu(int, int, TCCMenuItemRef, ICCMenuManager&) override { return false; }
    void ExecuteMenuItem(int, int, intptr_t) override {}
  };
  Report("first", kEventNewWindow, kRuleTypeSpecific);
  Report("second", kEventCaptionChanged, kRuleTypeExclusion);
  Console->ShowConsole();
  ASSERT_NE(Console->ConsoleWindow(), nullptr);
  // The stored rectangle lies outside every monitor: the window comes back inside the screen.
  RECT rect{};
  ::GetWindowRect(Console->ConsoleWindow(), &rect);
  EXPECT_GE(rect.left, ::GetSystemMetrics(SM_XVIRTUALSCREEN));
  EXPECT_GE(rect.top, ::GetSystemMetrics(SM_YVIRTUALSCREEN));
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 2; }));
  Report("third {unbalanced", kEventVDActivation, kRuleTypeDefault);
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 3; }));
  EXPECT_NE(Console->GetRowText(0).find("third {unbalanced"), std::string::npos);
  EXPECT_NE(Console->GetRowText(2).find("first"), std::string::npos);
  // The default rule shows its display name; the event column its kind.
  EXPECT_NE(Console->GetRowText(0).find("Default window rule"), std::string::npos);
  EXPECT_NE(Console->GetRowText(1).find("Caption changed"), std::string::npos);

  // Backgrounds by kind (column 1 is narrow enough to leave blank space at its right end).
  EXPECT_EQ(RowPixel(Console->ListWindow(), 1, 1), static_cast<COLORREF>(0xDDFFCC));
  EXPECT_EQ(RowPixel(Console->ListWindow(), 0, 1), static_cast<COLORREF>(0xCCFFFF));
  EXPECT_NE(RowPixel(Console->ListWindow(), 2, 1), static_cast<COLORREF>(0xDDFFCC));

  // The tray menu: "Hide log window" while it is shown; nothing for the merged shell menu.
  auto manager = std::dynamic_pointer_cast<TMenuManagerPlugin>(FObject->FindObject("plugins/MenuManager"));
  ASSERT_NE(manager, nullptr);
  HMENU menu = manager->BuildMenuHandle(0, 0, ICCMenuOwnerPtr(Console, static_cast<ICCMenuOwner*>(Console.get())));
  ASSERT_NE(menu, nullptr);
  wchar_t text[64] = {};
  ::GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, L"Hide log window");
  ::DestroyMenu(menu);
  EXPECT_EQ(manager->BuildMenuHandle(1, 0, ICCMenuOwnerPtr(Console, static_cast<ICCMenuOwner*>(Console.get()))),
            nullptr);
  // A reported name that names no loaded rule never reaches the configuration program.
  EXPECT_NE(Console->RuleContextOfRow(1).find("UIElementName=}"), std::string::npos);
  EXPECT_EQ(Console->RuleContextOfRow(0).find("UIElementName"), std::string::npos);  // default rule page
  Console->DestroyConsole();
  EXPECT_EQ(Console->ConsoleWindow(), nullptr);
}

// The window's caption and its check box show a language's texts beyond the code page as written.
TEST_F(LogConsoleTest, ShowsLanguageTextsBeyondTheCodePage) {
  TMultiLanguages& languages = *GetMultiLanguages();
  languages.SetString("LCW_ConsoleWindowCaption", "&#1046;&#1091;&#1088;&#1085;&#1072;&#1083; (%%s)");
  // Logging may be on or off here: both states read the same.
  languages.SetString("LCW_LoggingOn", "&#1074;&#1099;&#1082;&#1083;");
  languages.SetString("LCW_LoggingOff", "&#1074;&#1099;&#1082;&#1083;");
  languages.SetString("GOP_EnableLogging_Caption", "&#1042;&#1077;&#1089;&#1090;&#1080;");
  Console->ShowConsole();
  HWND console = Console->ConsoleWindow();
  ASSERT_NE(console, nullptr);
  wchar_t text[128] = {};
  ::GetWindowTextW(console, text, 128);
  EXPECT_STREQ(text, L"\u0416\u0443\u0440\u043D\u0430\u043B (\u0432\u044B\u043A\u043B)");
  HWND checkBox = ::FindWindowExW(console, nullptr, L"Button", nullptr);
  ASSERT_NE(checkBox, nullptr);
  ::GetWindowTextW(checkBox, text, 128);
  EXPECT_STREQ(text, L"\u0412\u0435\u0441\u0442\u0438");
  Console->DestroyConsole();
  languages.SetString("LCW_ConsoleWindowCaption", "%appname% Log (%%s)");
  languages.SetString("LCW_LoggingOn", "logging on");
  languages.SetString("LCW_LoggingOff", "logging off");
  languages.SetString("GOP_EnableLogging_Caption", "Enable logging");
}

TEST_F(LogConsoleTest, TheThousandAndFirstEventDropsTheOldestAndARestartRestoresThem) {
  for (int i = 0; i < 1001; ++i) Report("event " + std::to_string(i), kEventNewWindow, kRuleTypeSpecific);
  EXPECT_EQ(Console->EventCount(), 1000);
  Console->ShowConsole();
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 1000; }));
  EXPECT_NE(Console->GetRowText(0).find("event 1000"), std::string::npos);
  EXPECT_NE(Console->GetRowText(999).find("event 1\t"), std::string::npos);
  Report("one more", kEventNewWindow, kRuleTypeSpecific);
  ASSERT_TRUE(PumpUntil([&] { return Console->GetRowText(0).find("one more") != std::string::npos; }));
  EXPECT_EQ(Rows(), 1000);
  EXPECT_NE(Console->GetRowText(999).find("event 2\t"), std::string::npos);

  Stop();  // saves what is pending
  Start();
  EXPECT_EQ(Console->EventCount(), 1000);
  Console->ShowConsole();
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 1000; }));
  EXPECT_NE(Console->GetRowText(0).find("one more"), std::string::npos);

  // Logging switched off: nothing more is recorded, the console still shows what is held.
  Console->SetOption("Enabled", false);
  Report("not recorded", kEventNewWindow, kRuleTypeSpecific);
  PumpPending();
  EXPECT_EQ(Console->GetRowText(0).find("not recorded"), std::string::npos);
}

}  // namespace
