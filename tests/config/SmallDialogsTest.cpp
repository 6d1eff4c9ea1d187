// The window list form with the real mouse, and the regular-expression tester's rows.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <memory>
#include <string>

#include "config/app/uMailForms.h"
#include "config/app/uRegexpTestForm.h"
#include "config/app/uSelectWindowFromListForm.h"
#include "config/controls/BOM_UI_Controls.h"
#include "config/forms/BaseModalForm.h"
#include "uicore/BOM_UI_Objects.h"
#include "config/windows/BOM_UI_FormRegistry.h"
#include "objectmodel/uMessengerClient.h"
#include "tests/config/FormsTestKit.h"
#include "support/AnsiCodePage.h"
#include "support/Variants.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace formstest;

// ---- the regular-expression tester ---------------------------------------------------------------

TEST(RegexTester, RowsShowTheMatchAndTheGroupsThatTookPart) {
  using Rows = std::vector<TRegexTestRow>;
  struct Case {
    const char* pattern;
    const char* text;
    Rows rows;
  } cases[] = {
      // Only the second alternative matches: no row for group 1.
      {"(a)|(b)", "xby", {{"Full match", "b"}, {"Group 2", "b"}, {"Before match", "x"}, {"After match", "y"}}},
      {"x*", "", {{"Full match", ""}, {"Before match", ""}, {"After match", ""}}},
      {"z", "abc", {{"No match", ""}}},
  };
  for (const Case& c : cases) {
    const TRegexTestResult result = RunRegexTest(c.pattern, c.text);
    EXPECT_EQ(result.Rows, c.rows) << c.pattern;
    EXPECT_EQ(result.ErrorOffset, -1);
  }
}

TEST(RegexTester, AnErrorIsARowAndNeverRaises) {
  const TRegexTestResult bad = RunRegexTest("ab(c", "abc");
  ASSERT_EQ(bad.Rows.size(), 1u);
  EXPECT_EQ(bad.ErrorOffset, 4);
  EXPECT_NE(bad.Rows[0].Caption.find("position 4"), std::string::npos) << bad.Rows[0].Caption;

  // A pattern that backtracks without end hits the match limit within a second.
  const auto start = std::chrono::steady_clock::now();
  const TRegexTestResult runaway = RunRegexTest("(a+)+$", std::string(40, 'a') + "b");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(runaway.Rows.size(), 1u);
  EXPECT_NE(runaway.Rows[0].Caption.find("LIMIT"), std::string::npos) << runaway.Rows[0].Caption;
  EXPECT_FALSE(runaway.Matched);
  EXPECT_LT(took, std::chrono::seconds(1));
}

// The tester opened by class name for an element: the pattern comes from "InputRegexp", the rows
// show in the list, OK writes "OutputRegexp" and the command's handler gets the modal result.
TEST(RegexTester, TheFormOpensForAnElementAndOkWritesThePatternBack) {
  RegisterUICommandFormClass<TRegexpTestForm>("TRegexpTestForm");
  auto element = std::make_shared<TUIElement>();
  element->AddParam("InputRegexp", Variant("(a)|(b)"), BOM_PARAM_STORED);
  int modalResult = 0;
  auto run = FindUIFormClass("tregexptestform");
  ASSERT_TRUE(run);
  ASSERT_TRUE(run(nullptr, element, [&](int result) { modalResult = result; }));
  TRegexpTestForm* form = nullptr;
  for (int i = 0; i < Screen().FormCount() && !form; ++i) form = dynamic_cast<TRegexpTestForm*>(Screen().Forms(i));
  ASSERT_TRUE(form);
  ASSERT_TRUE(PumpFormsUntil([&] { return ::IsWindowVisible(form->Handle()) != FALSE; }));
  char pattern[64] = {};
  ::GetWindowTextA(form->PatternEdit().Handle(), pattern, sizeof(pattern));
  EXPECT_STREQ(pattern, "(a)|(b)");
  ::SetWindowTextA(form->TextEdit().Handle(), "xby");
  ::SendMessageA(form->TestButton().Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form->Rows(), (std::vector<TRegexTestRow>{{"Full match", "b"}, {"Group 2", "b"}, {"Before match", "x"},
                                                      {"After match", "y"}}));
  ::SetWindowTextA(form->PatternEdit().Handle(), "b+");
  ::SendMessageA(form->OkButton().Handle(), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpFormsUntil([&] { return modalResult != 0; }));
  EXPECT_EQ(modalResult, 1);
  EXPECT_EQ(element->GetParamStr("OutputRegexp"), "b+");
}

// A pattern the code page cannot hold tests as the hook library matches it: as UTF-8, against the
// sample text's UTF-8, a character at a time (in the code page it would be "?" and a quantifier
// error). One the code page holds still tests in the code page, the sample text too.
TEST(RegexTester, APatternBeyondTheCodePageTestsAsTheHookLibraryMatchesIt) {
  const auto U8 = [](std::wstring_view text) { return WideToUtf8(text); };
  const TRegexTestResult direct = RunRegexTest(U8(L"\u6771(.)"), U8(L"x\u6771\u4EACy"), true);
  EXPECT_EQ(direct.Rows, (std::vector<TRegexTestRow>{{"Full match", U8(L"\u6771\u4EAC")},
                                                     {"Group 1", U8(L"\u4EAC")},
                                                     {"Before match", "x"},
                                                     {"After match", "y"}}));
  const TRegexTestResult bad = RunRegexTest(U8(L"\u6771\u4EAC("), "", true);
  EXPECT_EQ(bad.ErrorOffset, 3) << "in characters, not bytes";

  RegisterUICommandFormClass<TRegexpTestForm>("TRegexpTestForm");
  struct Case {
    std::wstring pattern, text;
    std::vector<TRegexTestRow> rows;  // UTF-8
  } cases[] = {
      {L"\u6771(.)", L"x\u6771\u4EACy",
       {{"Full match", U8(L"\u6771\u4EAC")}, {"Group 1", U8(L"\u4EAC")}, {"Before match", "x"}, {"After match", "y"}}},
      {L"Gr(\u00FC)\u00DFe", L"Gr\u00FC\u00DFe!",
       {{"Full match", U8(L"Gr\u00FC\u00DFe")}, {"Group 1", U8(L"\u00FC")}, {"Before match", ""}, {"After match", "!"}}},
      // The code page holds the pattern: the caption is matched as its ANSI text, "?" for what it
      // cannot hold, as the hook library reads it.
      {L"a.b", L"a\u6771b", {{"Full match", "a?b"}, {"Before match", ""}, {"After match", ""}}},
  };
  for (const Case& c : cases) {
    auto element = std::make_shared<TUIElement>();
    element->AddParam("InputRegexp", TextVariant(c.pattern), BOM_PARAM_STORED);
    int modalResult = 0;
    ASSERT_TRUE(FindUIFormClass("tregexptestform")(nullptr, element, [&](int result) { modalResult = result; }));
    TRegexpTestForm* form = nullptr;
    for (int i = 0; i < Screen().FormCount() && !form; ++i) form = dynamic_cast<TRegexpTestForm*>(Screen().Forms(i));
    ASSERT_TRUE(form);
    ASSERT_TRUE(PumpFormsUntil([&] { return ::IsWindowVisible(form->Handle()) != FALSE; }));
    ::SetWindowTextW(form->TextEdit().Handle(), c.text.c_str());
    ::SendMessageW(form->TestButton().Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(form->Rows(), c.rows);
    ::SendMessageW(form->CancelButton().Handle(), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpFormsUntil([&] { return modalResult != 0; }));
  }
}

// A caption pattern beyond the ANSI code page (the caption field keeps it whole) comes into the
// tester whole and goes back whole with OK; one the code page holds goes back as it always did.
TEST(RegexTester, OkGivesBackAPatternTheCodePageCannotHold) {
  RegisterUICommandFormClass<TRegexpTestForm>("TRegexpTestForm");
  struct Case {
    std::wstring pattern;
    uint16_t stored;  // the kind of the value OK writes
  } cases[] = {{L"\u00DCberblick \u6771\u4EAC \xD83D\xDE80.*", varOleStr}, {L"Report \\d+", varString}};
  for (const Case& c : cases) {
    auto element = std::make_shared<TUIElement>();
    element->AddParam("InputRegexp", TextVariant(c.pattern), BOM_PARAM_STORED);
    int modalResult = 0;
    ASSERT_TRUE(FindUIFormClass("tregexptestform")(nullptr, element, [&](int result) { modalResult = result; }));
    TRegexpTestForm* form = nullptr;
    for (int i = 0; i < Screen().FormCount() && !form; ++i) form = dynamic_cast<TRegexpTestForm*>(Screen().Forms(i));
    ASSERT_TRUE(form);
    ASSERT_TRUE(PumpFormsUntil([&] { return ::IsWindowVisible(form->Handle()) != FALSE; }));
    wchar_t shown[64] = {};
    ::GetWindowTextW(form->PatternEdit().Handle(), shown, 64);
    EXPECT_EQ(std::wstring(shown), c.pattern);
    ::SendMessageW(form->OkButton().Handle(), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpFormsUntil([&] { return modalResult != 0; }));
    const Variant written = element->GetParam("OutputRegexp");
    EXPECT_EQ(written.VarType(), c.stored);
    EXPECT_EQ(written.AsWideString(), c.pattern);
  }
}

TEST(MailForms, OkHandsTheMailProgramTheCheckedOptionsMessage) {
  std::vector<std::string> opened;
  SetMailFormsUrlOpener([&](HWND, const std::string& url) { opened.push_back(url); });
  RegisterUICommandFormClass<TEmailNotificationsForm>("TEmailNotificationsForm");
  struct Case {
    bool unsubscribe;
    const char* start;
  } cases[] = {{false, "mailto:subscribe@velmoratools.example?subject=Subscribe"},
               {true, "mailto:unsubscribe@velmoratools.example?subject=Unsubscribe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    opened.clear();
    int result = 0;
    ASSERT_TRUE(FindUIFormClass("TEmailNotificationsForm")(nullptr, nullptr, [&](int r) { result = r; }));
    TEmailNotificationsForm* form = nullptr;
    for (int i = 0; i < Screen().FormCount() && !form; ++i)
      form = dynamic_cast<TEmailNotificationsForm*>(Screen().Forms(i));
    ASSERT_TRUE(form);
    if (c.unsubscribe) ::SendMessageA(form->UnsubscribeRadioButton().Handle(), BM_CLICK, 0, 0);
    ::SendMessageA(form->OkButton().Handle(), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpFormsUntil([&] { return result != 0; }));
    EXPECT_EQ(result, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind(c.start, 0), 0u) << opened[0];
  }
  SetMailFormsUrlOpener(nullptr);
}

// OK and Cancel close the e-mail form at its bottom edge, below the two choices they act on, as
// built and after the user makes the form larger (the bottom-aligned rows keep their order).
TEST(MailForms, OkAndCancelStandAtTheBottomBelowTheChoices) {
  TEmailNotificationsForm form(nullptr);
  const auto screenRect = [](HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return r;
  };
  const HWND ok = form.OkButton().Handle(), unsubscribe = form.UnsubscribeRadioButton().Handle();
  HWND cancel = nullptr;
  for (HWND w = ::GetWindow(::GetParent(ok), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
    if (w != ok) cancel = w;
  ASSERT_TRUE(cancel);
  const int width = form.Width(), height = form.Height();
  const struct {
    int Width, Height;
  } sizes[] = {{width, height}, {width + 200, height + 150}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.Width) + "x" + std::to_string(size.Height));
    form.SetBounds(form.Left(), form.Top(), size.Width, size.Height);
    RECT client{};
    ::GetClientRect(form.Handle(), &client);
    ::MapWindowPoints(form.Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    const RECT choice = screenRect(unsubscribe);
    for (HWND button : {ok, cancel}) {
      const RECT r = screenRect(button);
      EXPECT_GE(r.top, choice.bottom) << "the button stands below the choices";
      EXPECT_LE(r.bottom, client.bottom);
      EXPECT_LE(client.bottom - r.bottom, 16) << "the button stands at the bottom edge";
    }
  }
}

// Each mail form's text stands in a box of its lines' height: every line shows, no scroll bar, and
// no room for another line below the last.
TEST(MailForms, TheTextBoxHasTheHeightOfItsLines) {
  TEmailNotificationsForm notifications(nullptr);
  TTellAFriendForm friendForm(nullptr);
  for (TForm* form : std::initializer_list<TForm*>{&notifications, &friendForm}) {
    SCOPED_TRACE(form->Caption());
    HWND box = nullptr;
    for (HWND w = ::GetWindow(form->Handle(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
      if (::GetWindowLongW(w, GWL_STYLE) & ES_MULTILINE) box = w;
    ASSERT_TRUE(box);
    EXPECT_FALSE(::GetWindowLongW(box, GWL_STYLE) & WS_VSCROLL);
    const int lines = static_cast<int>(::SendMessageW(box, EM_GETLINECOUNT, 0, 0));
    HDC dc = ::GetDC(box);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(box, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(box, dc);
    RECT format{};
    ::SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const int shown = format.bottom - format.top;
    EXPECT_GE(shown, lines * metrics.tmHeight) << lines << " lines of " << metrics.tmHeight;
    EXPECT_LT(shown, (lines + 1) * metrics.tmHeight) << lines << " lines of " << metrics.tmHeight;
  }
}

// ---- the window list form ------------------------------------------------------------------------

RECT HeaderItemRect(HWND list, int column) {
  HWND header = reinterpret_cast<HWND>(::SendMessageA(list, LVM_GETHEADER, 0, 0));
  RECT r{};
  ::SendMessageA(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&r));
  ::MapWindowPoints(header, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

POINT Middle(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

int RowOf(TSelectWindowFromListForm& form, HWND window) {
  const int count = static_cast<int>(::SendMessageA(form.ListView().Handle(), LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (form.WindowAtRow(i) == window) return i;
  return -1;
}

// The height of a line of a font, measured here and not by the form.
int LineHeight(const TFont& font) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font.Handle());
  SIZE size{};
  ::GetTextExtentPoint32A(dc, "M", 1, &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return size.cy;
}

// The forms follow the interface font the user chose: a 12-point font scales the whole form by
// 12/8, its own font included, and the minimum sizes are letters of that scaled font.
TEST(WindowListForm, TheFormScalesWithTheInterfaceFontAndKeepsRoomForThreeLines) {
  struct Measured {
    int fontHeight, okWidth, minClientHeight, minClientWidth, line, panelHeight;
  };
  auto measure = [](int points) {
    SetInterfaceFontSize(points);
    TSelectWindowFromListForm form(nullptr);
    const int frameWidth = form.Width() - form.ClientRect().Width;
    const int frameHeight = form.Height() - form.ClientRect().Height;
    Measured m{form.Font().Height(), form.OkButton().Width(), form.Constraints().MinHeight - frameHeight,
               form.Constraints().MinWidth - frameWidth, LineHeight(form.Font()),
               form.Height() - frameHeight - form.ListView().Height()};
    SetInterfaceFontSize(8);
    return m;
  };
  const Measured small = measure(8), large = measure(12);
  EXPECT_EQ(large.okWidth, MulDivInt(small.okWidth, 12, 8));
  EXPECT_EQ(large.fontHeight, MulDivInt(small.fontHeight, 12, 8)) << "the form's own font is scaled too";
  for (const Measured& m : {small, large}) {
    EXPECT_EQ(m.minClientHeight, 3 * m.line + m.panelHeight) << "three lines of the list above the buttons";
    EXPECT_GE(m.minClientWidth, 4 * m.okWidth) << "the four buttons fit";
  }
  EXPECT_GT(large.line, small.line);
}

TEST(WindowListForm, ListsWindowsSortsByHeaderClicksAndRefreshClearsTheSelection) {
  zqtest::TestWindow target({"ZqWindowListTarget", "Window list target"});
  ::ShowWindow(target.hwnd(), SW_SHOWNOACTIVATE);
  auto client = TMessengerClient::Create();

  TSelectWindowFromListForm form(nullptr);
  form.SetBounds(100, 100, 600, 400);
  form.Execute();
  ASSERT_TRUE(PumpFormsUntil([&] { return ::IsWindowVisible(form.WindowHandle()) != 0; }));
  ASSERT_TRUE(PumpFormsUntil([&] { return ::GetForegroundWindow() == form.WindowHandle(); }));
  EXPECT_TRUE(form.Lists(target.hwnd()));
  EXPECT_FALSE(form.Lists(client->GetWindow())) << "our own messenger window is no application window";
  EXPECT_FALSE(::IsWindowEnabled(form.OkButton().WindowHandle())) << "nothing selected yet";

  // The title column sorts first; a click on its header reverses at once, then ascends again.
  EXPECT_EQ(form.Sort().Column, 0);
  EXPECT_EQ(form.Sort().Direction, 1);
  HWND list = form.ListView().Handle();
  Click(Middle(HeaderItemRect(list, 0)));
  ASSERT_TRUE(PumpFormsUntil([&] { return form.Sort().Direction == -1; }));
  Click(Middle(HeaderItemRect(list, 3)));
  ASSERT_TRUE(PumpFormsUntil([&] { return form.Sort().Column == 3; }));
  EXPECT_EQ(form.Sort().Direction, 1) << "another column starts ascending";

  // A real click on the target's row selects it and enables OK; a refresh clears the selection.
  const int row = RowOf(form, target.hwnd());
  ASSERT_GE(row, 0);
  ::SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
  RECT r{};
  r.left = LVIR_LABEL;
  ::SendMessageA(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
  ::MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&r), 2);
  Click(Middle(r));
  ASSERT_TRUE(PumpFormsUntil([&] { return form.SelectedWindow() == target.hwnd(); }));
  EXPECT_TRUE(::IsWindowEnabled(form.OkButton().WindowHandle()));
  Click(CenterOf(form.RefreshButton().WindowHandle()));
  ASSERT_TRUE(PumpFormsUntil([&] { return form.SelectedWindow() == nullptr; }));
  EXPECT_FALSE(::IsWindowEnabled(form.OkButton().WindowHandle()));

  // Flashing a window that was closed after the list was built does nothing, and ends.
  ::SendMessageA(list, LVM_ENSUREVISIBLE, RowOf(form, target.hwnd()), FALSE);
  LVITEMA state{};
  state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageA(list, LVM_SETITEMSTATE, RowOf(form, target.hwnd()), reinterpret_cast<LPARAM>(&state));
  ASSERT_TRUE(PumpFormsUntil([&] { return form.SelectedWindow() == target.hwnd(); }));
  target.Destroy();
  form.FlashSelectedWindow();
  form.JoinFlash();
  EXPECT_EQ(form.FlashesDone(), 1);

  form.SetModalResult(mrCancel);
  PumpFormsUntil([&] { return !form.HandleAllocated(); });
}

}  // namespace
