// The list of application windows on real windows: which windows count as application windows,
// which classes are never listed, and how a second enumeration treats what is listed already.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "config/forms/WindowList.h"
#include "support/WindowClassExclusions.h"
#include "tests/testlib/WinTest.h"

namespace {

using zqtest::TestWindow;

std::unique_ptr<TestWindow> MakeWindow(const char* className, DWORD style, DWORD exStyle, HWND parent = nullptr,
                                       bool show = true) {
  TestWindow::Options o;
  o.className = className;
  o.caption = className;
  o.style = style;
  o.exStyle = exStyle;
  o.parentOrOwner = parent;
  o.rect = {200, 200, 400, 320};
  o.show = show;
  return std::make_unique<TestWindow>(o);
}

TEST(WindowList, WhichWindowsAreApplicationWindows) {
  auto main = MakeWindow("ZqListMain", WS_OVERLAPPEDWINDOW, 0);
  struct Case {
    const char* name;
    std::unique_ptr<TestWindow> window;
    bool expected;
  } cases[] = {
      {"overlapped top-level window", MakeWindow("ZqListTop", WS_OVERLAPPEDWINDOW, 0), true},
      {"top-level tool window", MakeWindow("ZqListTool", WS_POPUP, WS_EX_TOOLWINDOW), true},
      {"owned tool window", MakeWindow("ZqListOwnedTool", WS_POPUP, WS_EX_TOOLWINDOW, main->hwnd()), true},
      {"child tool window", MakeWindow("ZqListChildTool", WS_CHILD, WS_EX_TOOLWINDOW, main->hwnd()), false},
      {"plain child", MakeWindow("ZqListChild", WS_CHILD, 0, main->hwnd()), false},
      {"child with a caption (MDI style)", MakeWindow("ZqListCaptionChild", WS_CHILD | WS_CAPTION, 0, main->hwnd()), true},
      {"our configuration messenger client",
       MakeWindow("zql_ConfigBuilder_MessengerClientWindow", WS_OVERLAPPEDWINDOW, 0), false},
      {"a hook library's messenger client", MakeWindow("zql_MessengerClientWindow", WS_OVERLAPPEDWINDOW, 0), false},
      // Cleared below: only a message-only window keeps the style 0 (a top-level one always
      // has WS_CLIPSIBLINGS).
      {"style 0", MakeWindow("ZqListNoStyle", 0, 0, HWND_MESSAGE, false), false},
  };
  ::SetWindowLongA(cases[8].window->hwnd(), GWL_STYLE, 0);
  ASSERT_EQ(::GetWindowLongA(cases[8].window->hwnd(), GWL_STYLE), 0);
  for (const Case& c : cases) EXPECT_EQ(IsAppWindow(c.window->hwnd()), c.expected) << c.name;
}

TEST(WindowList, ExcludedClassesAreNotListedButLongerNamesAre) {
  EXPECT_EQ(std::count(kWindowClassExclusionText.begin(), kWindowClassExclusionText.end(), ';'),
            kWindowClassExclusionCount + 1);
  struct Name {
    const char* name;
    bool excluded;
  } names[] = {{"Progman", true},           {"ProgmanX", false}, {"tooltips_class32", true},
               {"OleMainThreadWndClass 0x######## ", true}, {"progman", false}, {"", false},
               {"Progman;WorkerW", false}};
  for (const Name& n : names) EXPECT_EQ(IsExcludedWindowClassName(n.name), n.excluded) << n.name;

  auto progman = MakeWindow("Progman", WS_OVERLAPPEDWINDOW, 0);
  auto progmanX = MakeWindow("ProgmanX", WS_OVERLAPPEDWINDOW, 0);
  auto client = MakeWindow("zql_ConfigBuilder_MessengerClientWindow", WS_OVERLAPPEDWINDOW, 0);
  auto hidden = MakeWindow("ZqListHidden", WS_OVERLAPPEDWINDOW, 0, nullptr, false);
  TWindowDataList list;
  EnumTopLevelWindows(&list);
  EXPECT_EQ(list.FindItem(WindowDataKey(progman->hwnd())), nullptr);
  EXPECT_EQ(list.FindItem(WindowDataKey(client->hwnd())), nullptr);
  EXPECT_EQ(list.FindItem(WindowDataKey(hidden->hwnd())), nullptr);
  TWindowData* listed = list.FindItem(WindowDataKey(progmanX->hwnd()));
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->Window, progmanX->hwnd());
  EXPECT_EQ(listed->Caption, L"ProgmanX");
  EXPECT_EQ(listed->ClassName, "ProgmanX");
  EXPECT_NE(listed->FileName.find(".exe"), std::string::npos) << listed->FileName;
  EnumTopLevelWindows(nullptr);  // nothing to fill: nothing happens
}

TEST(WindowList, ASecondEnumerationKeepsWhatWasListed) {
  auto first = MakeWindow("ZqListFirst", WS_OVERLAPPEDWINDOW, 0);
  TWindowDataList list;
  EnumTopLevelWindows(&list);
  const int count = list.GetCount();
  ASSERT_GT(count, 0);
  ::SetWindowTextA(first->hwnd(), "Renamed");
  auto second = MakeWindow("ZqListSecond", WS_OVERLAPPEDWINDOW, 0);
  EnumTopLevelWindows(&list);
  EXPECT_EQ(list.FindItem(WindowDataKey(first->hwnd()))->Caption, L"ZqListFirst") << "kept as first recorded";
  EXPECT_EQ(list.GetCount(), count + 1);
  EXPECT_EQ(list.FindItem(count)->Window, second->hwnd()) << "a new window goes to the end";

  // By position and by key in any case.
  TWindowData* byPosition = list.FindItem(0);
  ASSERT_NE(byPosition, nullptr);
  std::string key = WindowDataKey(byPosition->Window);
  EXPECT_EQ(key.rfind("wnd_", 0), 0u);
  key.replace(0, 4, "WND_");
  EXPECT_EQ(list.FindItem(key), byPosition);
  EXPECT_EQ(list.FindItem(list.GetCount()), nullptr);
  EXPECT_EQ(AddWindowData(list, first->hwnd()), list.FindItem(WindowDataKey(first->hwnd())));
  EXPECT_EQ(list.GetCount(), count + 1);
}

}  // namespace
