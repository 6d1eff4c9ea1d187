// The forms of a rule's editor that remember the user's choices, in the built configuration
// program with real input, in the same session and after the program has been closed and started
// again: the window list ("List..." beside the window picker) opens with the focus on the list,
// and moved, resized and sorted by its File column it reopens so; the regular-expression test
// ("..." beside the caption) reopens where it was left with the sample text the user typed, a
// text the code page cannot hold too.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/config/ConfigRoadKit.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;

class ConfigFormPlacesRoadTest : public TConfigRoadFixture {
 protected:
  void SetUp() override { Prepare(PlainRulesFile({{"Alpha notes"}})); }
  // The editor and the program closed, the form's entry looked for in the stored preferences, and
  // both opened again.
  void RestartWithEditor(std::unique_ptr<TProgram>& config, HWND& main, HWND& list, HWND& editor,
                         const char* formEntry);
};

// The rule's editor, opened from the main window's list.
HWND OpenEditor(TProgram& program, HWND main, HWND list) {
  HWND editor = nullptr, caption = nullptr;
  if (!OpenRule(program, main, list, "Alpha notes", editor, caption)) return nullptr;
  return editor;
}

void ConfigFormPlacesRoadTest::RestartWithEditor(std::unique_ptr<TProgram>& config, HWND& main, HWND& list,
                                                 HWND& editor, const char* formEntry) {
  ::PostMessageW(editor, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(editor) || !::IsWindowVisible(editor); }, 10000ms))
      << WindowTree(config->Pid());
  ASSERT_TRUE(CloseProgram(*config, main));
  const std::string preferences = FConfig.Read("UIPreferences.ini");
  EXPECT_NE(preferences.find(formEntry), std::string::npos) << preferences;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, list));
  editor = OpenEditor(*config, main, list);
  ASSERT_TRUE(editor) << WindowTree(config->Pid());
}

// "List..." clicked in the editor: the window list once it shows its rows.
HWND OpenWindowList(TProgram& program, HWND editor, HWND& rows) {
  HWND button = nullptr;
  if (!PumpUntil([&] { return (button = ShownWithText(editor, "List...")) != nullptr; }, 10000ms)) return nullptr;
  if (!BringForward(editor)) return nullptr;
  HWND form = nullptr;
  if (!ClickUntil([&] { return CentreOf(button); }, [&] {
        for (HWND w : VisibleTopLevelWindowsOf(program.Pid()))
          if (WindowText(w) == "Select window") form = w;
        return form != nullptr;
      }))
    return nullptr;
  rows = nullptr;
  PumpUntil([&] {
    for (HWND l : Descendants(form, "SysListView32"))
      if (::IsWindowVisible(l) && ::SendMessageW(l, LVM_GETITEMCOUNT, 0, 0) > 1) rows = l;
    return rows != nullptr;
  }, 10000ms);
  return rows ? form : nullptr;
}

// The header item's rectangle on the screen, read in the program's own memory.
RECT HeaderItem(HANDLE process, HWND list, int column) {
  HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  TRemoteBuffer buffer(process, sizeof(RECT));
  RECT r{};
  ::SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(buffer.Address()));
  buffer.Read(&r, sizeof(r));
  ::MapWindowPoints(header, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Whether the rows stand in the order of a column's texts, as the user's locale sorts them (case
// ignored), ascending.
bool SortedBy(const TRemoteList& rows, int column) {
  std::vector<std::wstring> texts;
  for (int r = 0; r < rows.Count(); ++r) {
    const std::string text = rows.Text(r, column);
    texts.emplace_back(text.begin(), text.end());
  }
  for (size_t i = 1; i < texts.size(); ++i)
    if (::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, texts[i - 1].c_str(), -1, texts[i].c_str(), -1) ==
        CSTR_GREATER_THAN)
      return false;
  return texts.size() > 1;
}

// Whether two of the rows' texts in the column differ: a sort by it can be told from the others.
bool ColumnOrderTells(const TRemoteList& rows) {
  return !SortedBy(rows, 0) || !SortedBy(rows, 1);
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

bool CloseByEscape(HWND form) {
  if (!BringForward(form) || !zqtest::x::Key(L"Escape")) return false;
  return PumpUntil([&] { return !::IsWindow(form); }, 10000ms);
}

TEST_F(ConfigFormPlacesRoadTest, TheListReopensWhereItWasLeftWithItsSortAlsoAfterARestart) {
  // Notepad besides the test's own windows: rows whose title and file orders differ.
  std::unique_ptr<zqtest::TProgram> notepad;
  ASSERT_TRUE(StartNotepad(notepad));
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, list));
  HWND editor = OpenEditor(*config, main, list);
  ASSERT_TRUE(editor) << WindowTree(config->Pid());
  HWND rows = nullptr;
  HWND form = OpenWindowList(*config, editor, rows);
  ASSERT_TRUE(form) << WindowTree(config->Pid());
  EXPECT_TRUE(PumpUntil([&] { return FocusOf(form) == rows; }, 5000ms))
      << "opened with the focus on the list, not on " << ClassOf(FocusOf(form));
  EXPECT_FALSE(::GetWindowLongW(form, GWL_STYLE) & WS_MINIMIZEBOX) << "a modal form has no minimize box";
  EXPECT_TRUE(SortedBy(TRemoteList(rows, config->Handle()), 0)) << "sorted by title at first";

  // Moved by its title bar, made larger by its lower right corner, sorted by File: all by the mouse.
  RECT r = ScreenRectOf(form);
  ASSERT_TRUE(BringForward(form));
  ASSERT_TRUE(zqtest::x::Drag({r.left + 40, r.top + 8}, {40 + 40, 30 + 8}));
  ASSERT_TRUE(PumpUntil([&] {
    const RECT now = ScreenRectOf(form);
    return std::abs(now.left - 40) <= 3 && std::abs(now.top - 30) <= 3;
  }, 5000ms)) << RectText(ScreenRectOf(form));
  r = ScreenRectOf(form);
  ASSERT_TRUE(zqtest::x::Drag({r.right - 3, r.bottom - 3}, {r.right - 3 + 70, r.bottom - 3 + 50}));
  ASSERT_TRUE(PumpUntil([&] { return ScreenRectOf(form).right - ScreenRectOf(form).left > r.right - r.left + 40; },
                        5000ms))
      << RectText(ScreenRectOf(form));
  Settle(form);
  const RECT left = ScreenRectOf(form);
  const RECT file = HeaderItem(config->Handle(), rows, 1);
  Click({(file.left + file.right) / 2, (file.top + file.bottom) / 2});
  ASSERT_TRUE(PumpUntil([&] { return SortedBy(TRemoteList(rows, config->Handle()), 1); }, 5000ms))
      << "a click on File sorts by it";
  EXPECT_TRUE(ColumnOrderTells(TRemoteList(rows, config->Handle())));
  MouseAt({0, 0});
  Shot("window-list-moved-sized-sorted");
  ASSERT_TRUE(CloseByEscape(form));

  // Reopened in the same session, then after a restart.
  for (const char* when : {"in the same session", "after a restart"}) {
    SCOPED_TRACE(when);
    if (std::string(when) == "after a restart") {
      ASSERT_NO_FATAL_FAILURE(RestartWithEditor(config, main, list, editor, "SelectWindowFromListForm"));
    }
    form = OpenWindowList(*config, editor, rows);
    ASSERT_TRUE(form) << WindowTree(config->Pid());
    EXPECT_TRUE(SameRect(ScreenRectOf(form), left)) << RectText(ScreenRectOf(form)) << " left at " << RectText(left);
    EXPECT_TRUE(SortedBy(TRemoteList(rows, config->Handle()), 1)) << "sorted by File";
    EXPECT_TRUE(PumpUntil([&] { return FocusOf(form) == rows; }, 5000ms)) << "the focus on the list";
    MouseAt({0, 0});
    Shot(std::string("window-list-reopened-") + (when[0] == 'i' ? "same-session" : "after-restart"));
    ASSERT_TRUE(CloseByEscape(form));
  }
}

// "..." beside the caption clicked in the editor: the regular-expression test once it shows.
HWND OpenRegexTest(TProgram& program, HWND editor) {
  HWND button = nullptr;
  if (!PumpUntil([&] { return (button = ShownWithText(editor, "...")) != nullptr; }, 10000ms)) return nullptr;
  if (!BringForward(editor)) return nullptr;
  HWND form = nullptr;
  ClickUntil([&] { return CentreOf(button); }, [&] {
    const auto shown = ShownOfClass(program.Pid(), "TBaseModalForm");
    form = shown.empty() ? nullptr : shown.front();
    return form != nullptr;
  });
  return form;
}

// The sample text box: the second edit of the form (the pattern is the first).
HWND SampleBox(HWND form) {
  std::vector<HWND> edits;
  for (HWND e : Descendants(form, "Edit"))
    if (::IsWindowVisible(e)) edits.push_back(e);
  return edits.size() >= 2 ? edits[1] : nullptr;
}

TEST_F(ConfigFormPlacesRoadTest, TheRegexTestReopensWhereItWasLeftWithItsTextAlsoAfterARestart) {
  const std::wstring sample = L"\u0417\u0430\u043C\u0435\u0442\u043A\u0430 \u898F\u5247 - Notepad";
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, list));
  HWND editor = OpenEditor(*config, main, list);
  ASSERT_TRUE(editor) << WindowTree(config->Pid());
  HWND form = OpenRegexTest(*config, editor);
  ASSERT_TRUE(form) << WindowTree(config->Pid());
  HWND box = SampleBox(form);
  ASSERT_TRUE(box) << WindowTree(config->Pid());
  EXPECT_TRUE(PumpUntil([&] { return FocusOf(form) != form && ::IsChild(form, FocusOf(form)); }, 5000ms))
      << "opened with the focus on a control";

  // The text pasted into the sample box (Tab from the pattern, Ctrl+V), the form moved by its
  // title bar; closed by Escape.
  ASSERT_TRUE(PutWideOnClipboard(sample));
  ASSERT_TRUE(BringForward(form));
  ASSERT_TRUE(zqtest::x::Key(L"Tab"));
  ASSERT_TRUE(PumpUntil([&] { return FocusOf(form) == box; }, 5000ms)) << "Tab reaches the sample text";
  ASSERT_TRUE(zqtest::x::Key(L"ctrl+v"));
  ASSERT_TRUE(PumpUntil([&] { return WideText(box) == sample; }, 5000ms));
  const RECT r = ScreenRectOf(form);
  ASSERT_TRUE(zqtest::x::Drag({r.left + 40, r.top + 8}, {60 + 40, 50 + 8}));
  ASSERT_TRUE(PumpUntil([&] {
    const RECT now = ScreenRectOf(form);
    return std::abs(now.left - 60) <= 3 && std::abs(now.top - 50) <= 3;
  }, 5000ms)) << RectText(ScreenRectOf(form));
  Settle(form);
  const RECT left = ScreenRectOf(form);
  MouseAt({0, 0});
  Shot("regex-test-typed-and-moved");
  ASSERT_TRUE(CloseByEscape(form));

  for (const char* when : {"in the same session", "after a restart"}) {
    SCOPED_TRACE(when);
    if (std::string(when) == "after a restart") {
      ASSERT_NO_FATAL_FAILURE(RestartWithEditor(config, main, list, editor, "RegexpTestForm"));
    }
    form = OpenRegexTest(*config, editor);
    ASSERT_TRUE(form) << WindowTree(config->Pid());
    box = SampleBox(form);
    ASSERT_TRUE(box);
    EXPECT_TRUE(SameRect(ScreenRectOf(form), left)) << RectText(ScreenRectOf(form)) << " left at " << RectText(left);
    EXPECT_TRUE(WideText(box) == sample) << "the text comes back whole: " << WindowText(box);
    MouseAt({0, 0});
    Shot(std::string("regex-test-reopened-") + (when[0] == 'i' ? "same-session" : "after-restart"));
    ASSERT_TRUE(CloseByEscape(form));
  }
}

}  // namespace
