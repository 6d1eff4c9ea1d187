// The option pages, the backup page, the default rule's page and the rule editor's pages of the
// built program, laid out at the screen's DPI: every control lies inside its parent, no two
// controls of one parent overlap, and every label, check box and radio button is wide enough for
// its text. The "Move to monitor" page is also
// compared with its golden picture for that DPI (tests/config/data/table_page_monitors_96 and
// _144). The program reads the system DPI once at its start and the suite's prefix runs at 96, so
// the 144 run (ConfigLayoutRoadTest144) is this program on a Wine system of its own made by
// run-at-dpi.sh: changing the shared prefix would change the DPI of every test running beside.
// The navigation column, as the window is made short and tall again by its edge, keeps its bars
// beside its scroll bar and nothing stale on it (at 96 DPI, where its pictures were taken).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/config/ConfigRoadKit.h"
#include "tests/config/GoldenImage.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;

constexpr char kRules[] = R"(<?xml version="1.0" encoding="utf-8"?>
<BL>
  <window_rules type="WINDOWRULES">
    <content>
      <window_rule name="Alpha notes" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
      </window_rule>
    </content>
  </window_rules>
</BL>
)";

class ConfigLayoutRoadTest : public TConfigRoadFixture {
 protected:
  void SetUp() override {
    // The program is DPI-aware: the test sees its windows in the same pixels, not scaled to 96.
    ::SetProcessDPIAware();
    Prepare(kRules);
  }
  bool Start(std::unique_ptr<TProgram>& program, HWND& main, HWND& list) {
    program = std::make_unique<TProgram>(Program("ZelquarConfig.exe"), "");
    return program->Started() && WaitForMainWindow(*program, main, list);
  }
};

RECT ClientRectOnScreen(HWND wnd) {
  RECT r{};
  ::GetClientRect(wnd, &r);
  ::MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string Describe(HWND wnd) {
  const RECT r = ScreenRectOf(wnd);
  return ClassOf(wnd) + " \"" + WindowText(wnd) + "\" at " + std::to_string(r.left) + "," + std::to_string(r.top) +
         " " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

std::vector<HWND> ShownChildren(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (::IsWindowVisible(child)) children.push_back(child);
  return children;
}

// The page that holds the control: its highest ancestor beside the page's header and the
// navigation column.
HWND PageOf(HWND control, HWND header) {
  HWND page = nullptr;
  for (HWND w = control; w; w = ::GetParent(w)) {
    HWND parent = ::GetParent(w);
    if (!parent || ::IsChild(parent, header) || !Descendants(parent, "SysTreeView32").empty()) return page;
    page = parent;
  }
  return nullptr;
}

bool IsGroupBox(HWND wnd) {
  return ClassOf(wnd) == "Button" && (::GetWindowLongW(wnd, GWL_STYLE) & 0x0F) == BS_GROUPBOX;
}

// The width a text needs in the program's interface font at the DPI.
int TextWidth(const std::string& text, int dpi) {
  HDC dc = ::GetDC(nullptr);
  HFONT font = ::CreateFontA(-::MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                             "MS Sans Serif");
  HGDIOBJ old = ::SelectObject(dc, font);
  std::string shown;
  for (char c : text)
    if (c != '&') shown += c;
  SIZE size{};
  ::GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::ReleaseDC(nullptr, dc);
  return size.cx;
}

// What is cut or overlaps among the shown controls under the window, one line each.
void CollectLayoutFaults(HWND parent, int dpi, std::string& faults) {
  const RECT inside = ClientRectOnScreen(parent);
  const std::vector<HWND> children = ShownChildren(parent);
  for (size_t i = 0; i < children.size(); ++i) {
    HWND child = children[i];
    const RECT r = ScreenRectOf(child);
    if (r.right <= r.left || r.bottom <= r.top) continue;
    if (r.left < inside.left || r.top < inside.top || r.right > inside.right || r.bottom > inside.bottom)
      faults += "cut by its parent: " + Describe(child) + " in " + Describe(parent) + "\n";
    for (size_t j = i + 1; j < children.size(); ++j) {
      RECT both{};
      const RECT other = ScreenRectOf(children[j]);
      if (other.right > other.left && other.bottom > other.top && ::IntersectRect(&both, &r, &other))
        faults += "overlap: " + Describe(child) + " and " + Describe(children[j]) + "\n";
    }
    const std::string cls = ClassOf(child), text = WindowText(child);
    // The text's width is known here only at 96 DPI: at 144 the program's controls keep the font of
    // 96 today, so a font measured at 144 would report cuts that are not on the screen.
    if (dpi == 96 && !text.empty() && !IsGroupBox(child) && (cls == "Static" || cls == "Button")) {
      const LONG style = ::GetWindowLongW(child, GWL_STYLE) & 0x0F;
      const bool box = cls == "Button" && style != BS_PUSHBUTTON && style != BS_DEFPUSHBUTTON;
      // A label two lines high wraps its text; a push button's text is centred and checked elsewhere.
      const bool wraps = cls == "Static" && r.bottom - r.top >= 2 * ::MulDiv(13, dpi, 96);
      const int needed = TextWidth(text, dpi) + (box ? ::GetSystemMetrics(SM_CXMENUCHECK) + 3 : 0);
      if ((box || (cls == "Static" && !wraps)) && needed > r.right - r.left)
        faults += "text cut: " + Describe(child) + " needs " + std::to_string(needed) + "\n";
    }
    CollectLayoutFaults(child, dpi, faults);
  }
}

// The window's client area cut from a picture of the whole screen (a picture of the window's
// rectangle alone came out black at 144 DPI under Wine), once two looks in a row agree.
formstest::TPixels PageScreenPicture(HWND wnd) {
  const auto look = [wnd] {
    const RECT r = ClientRectOnScreen(wnd);
    const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
    formstest::TPixels pixels;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    ::GdiFlush();
    const RECT clip{std::max<LONG>(0, r.left), std::max<LONG>(0, r.top), std::min<LONG>(w, r.right),
                    std::min<LONG>(h, r.bottom)};
    if (bits && clip.right > clip.left && clip.bottom > clip.top) {
      pixels.Width = clip.right - clip.left;
      pixels.Height = clip.bottom - clip.top;
      const auto* all = static_cast<const uint32_t*>(bits);
      for (int y = clip.top; y < clip.bottom; ++y)
        for (int x = clip.left; x < clip.right; ++x) pixels.Data.push_back(all[static_cast<size_t>(y) * w + x] & 0xFFFFFF);
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return pixels;
  };
  formstest::TPixels last = look(), seen;
  PumpUntil([&] {
    seen = look();
    const bool same = seen == last && !seen.Data.empty();
    last = seen;
    return same;
  }, 10000ms);
  return seen;
}

struct TLaidOutPage {
  const char* Node;
  const char* Control;  // a text the page shows
  const char* Picture;  // its golden picture at the screen's DPI, if it has one
};
constexpr TLaidOutPage kLaidOutPages[] = {
    {"Move to monitor", "Move the mouse pointer along with the window", "table_page_monitors"},
    {"General", "Start Zelquar with Windows", nullptr},
    {"Window snapping", "Snap to screen borders", nullptr},
    {"Updates", "Check for updates automatically", nullptr},
    {"Program", "Show the Zelquar icon in the notification area", nullptr},
    {"User interface", "Large icons in the navigation bar", nullptr},
    {"Title-bar buttons", "Use the skin that fits the window's visual style", nullptr},
    {"Window menu", "Move up", nullptr},
    {"Hot keys", "Use hot keys", nullptr},
    {"Numeric keypad", "Align to the top-left corner", nullptr},
    {"Mouse clicks", "Double click", nullptr},
    {"Ghost windows", "Hold keys to click a ghost window itself", nullptr},
    {"Transparency", "Change the transparency smoothly", nullptr},
    {"Rolling up", "Roll windows up and down smoothly", nullptr},
    {"Aligning", "Show the window's position while it is moved", nullptr},
    {"Window sizes", "Show the current size in the menu", nullptr},
    {"Programs to start", "Add a program", nullptr},
    {"Combinations of actions", "Add a combination", nullptr},
    {"Dragging and scrolling", "Scroll the other way", nullptr},
    {"Console windows", "Add title-bar buttons and actions to console windows", nullptr},
    // The exclusions' list with the chosen exclusion's editor below it.
    {"Default rule", "Leave the windows of this exclusion alone", nullptr},
    {"Backup and center", "Show taskbars", nullptr},
};

int ScreenDpi() {
  HDC dc = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(nullptr, dc);
  return dpi;
}

TEST_F(ConfigLayoutRoadTest, ThePagesKeepTheirControlsWholeAndApart) {
  const int dpi = ScreenDpi();
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_TRUE(Start(config, main, list)) << WindowTree(config->Pid());
  ASSERT_TRUE(BringForward(main));
  for (const TLaidOutPage& page : kLaidOutPages) {
    SCOPED_TRACE(page.Node);
    ASSERT_TRUE(ChooseNode(main, config->Handle(), page.Node)) << WindowTree(config->Pid());
    HWND shown = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (shown = ShownWithText(main, page.Control)) != nullptr; }, 10000ms))
        << WindowTree(config->Pid());
    HWND panel = PageOf(shown, ShownWithText(main, page.Node));
    ASSERT_TRUE(panel) << WindowTree(config->Pid());
    MouseAt({0, 0});
    Settle(main);
    Shot(std::string("layout-") + page.Node + "-" + std::to_string(dpi));
    std::string faults;
    CollectLayoutFaults(panel, dpi, faults);
    EXPECT_EQ(faults, "") << "at " << dpi << " DPI";
    if (page.Picture) {
      const std::string name = std::string(page.Picture) + "_" + std::to_string(dpi);
      const formstest::TPixels seen = PageScreenPicture(panel);
      EXPECT_EQ(formstest::CompareWithGolden(GoldenPath(name), name, seen, 24,
                                             400.0 / std::max<double>(1.0, static_cast<double>(seen.Data.size()))),
                "");
    }
  }
}


// The rule's settings window, opened by a double click on its row.
HWND OpenEditor(DWORD pid, HWND main, TRemoteList& list, const std::string& rule) {
  const int row = list.Row(rule);
  if (row < 0) return nullptr;
  WaitDoubleClickTime();
  Click(list.LabelPoint(row), 2);
  HWND editor = nullptr;
  PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(pid))
      if (w != main && WindowText(w) == rule) editor = w;
    return editor != nullptr;
  }, 20000ms);
  return editor;
}

// Every page of the rule editor.
TEST_F(ConfigLayoutRoadTest, TheRuleEditorsPagesKeepTheirControlsWholeAndApart) {
  const int dpi = ScreenDpi();
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(Start(config, main, listWindow)) << WindowTree(config->Pid());
  ASSERT_TRUE(BringForward(main));
  TRemoteList list(listWindow, config->Handle());
  HWND editor = OpenEditor(config->Pid(), main, list, "Alpha notes");
  ASSERT_TRUE(editor) << WindowTree(config->Pid());
  // A text each page shows once it is built (the actions page has none of its own).
  const char* const shown[] = {"Change icon...",
                               "Show the rule's title-bar buttons",
                               "The checked actions run on each window of this rule as it opens.",
                               "Add the checked items to the window menu",
                               "A rolled-up window stays on top",
                               nullptr,
                               "Run the checked actions on clicks on the window's frame"};
  std::string faults;
  for (int index = 0; index < 7; ++index) {
    ASSERT_TRUE(ShowEditorPage(editor, config->Handle(), index)) << WindowTree(config->Pid());
    if (shown[index]) {
      EXPECT_TRUE(PumpUntil([&] { return ShownWithText(editor, shown[index]) != nullptr; }, 10000ms))
          << shown[index] << "\n" << WindowTree(config->Pid());
    }
    if (index == 1) {
      // The transparency button chosen: its settings show below the list.
      HWND buttons = ShownListOf(editor, 2);
      ASSERT_TRUE(buttons);
      TRemoteList rows(buttons, config->Handle());
      ASSERT_TRUE(ChooseRow(rows, 0));
      ASSERT_TRUE(ChooseRowByKeys(rows, rows.Row("Transparency")));
      EXPECT_TRUE(PumpUntil([&] {
        for (HWND slider : Descendants(editor, "msctls_trackbar32"))
          if (::IsWindowVisible(slider)) return true;
        return false;
      }, 10000ms)) << WindowTree(config->Pid());
    }
    if (index == 6) {
      // A border's click chosen: its mouse buttons and keys show below the list.
      HWND clicks = ShownListOf(editor, 2);
      ASSERT_TRUE(clicks);
      ASSERT_TRUE(ChooseRow(TRemoteList(clicks, config->Handle()), 0));
      EXPECT_TRUE(PumpUntil([&] { return ShownWithText(editor, "Double click") != nullptr; }, 10000ms));
    }
    MouseAt({0, 0});
    Settle(editor);
    Shot("layout-editor-" + std::to_string(index) + "-" + std::to_string(dpi));
    std::string seen;
    CollectLayoutFaults(editor, dpi, seen);
    if (!seen.empty()) faults += "page " + std::to_string(index) + ":\n" + seen;
  }
  EXPECT_EQ(faults, "") << "at " << dpi << " DPI";
}

// One exclusion in a window of its own, opened by a double click on its row in the default
// rule's list.
TEST_F(ConfigLayoutRoadTest, TheExclusionsWindowKeepsItsControlsWholeAndApart) {
  const int dpi = ScreenDpi();
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(Start(config, main, listWindow)) << WindowTree(config->Pid());
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Default rule")) << WindowTree(config->Pid());
  // The shown list of the shipped exclusions; the first one's name is in its window.
  HWND exclusions = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND l : Descendants(main, "SysListView32"))
      if (::IsWindowVisible(l) && l != listWindow && TRemoteList(l, config->Handle()).Count() > 0) exclusions = l;
    return exclusions != nullptr;
  }, 10000ms)) << WindowTree(config->Pid());
  TRemoteList rows(exclusions, config->Handle());
  const std::string name = rows.Texts().at(0);
  ASSERT_TRUE(ChooseRow(rows, 0));
  WaitDoubleClickTime();
  Click(rows.LabelPoint(0), 2);
  HWND window = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(config->Pid()))
      if (w != main && ShownWithText(w, name)) window = w;
    return window != nullptr;
  }, 20000ms)) << WindowTree(config->Pid());
  MouseAt({0, 0});
  Settle(window);
  Shot("layout-exclusion-" + std::to_string(dpi));
  std::string faults;
  CollectLayoutFaults(window, dpi, faults);
  EXPECT_EQ(faults, "") << "at " << dpi << " DPI";
}

// The main window made short and tall again by its bottom edge, dragged with the mouse as a user
// drags it. Short (550 pixels, the rule and option sections open), the column scrolls: its scroll
// bar stands beside the bars, whose arrows stay whole. Grown back (660 pixels), the bar is gone and the
// column shows exactly what it showed before: nothing of the short layout stays on it.
TEST_F(ConfigLayoutRoadTest, TheNavigationColumnMakesRoomForItsScrollBarAndIsWholeAgainWhenTheWindowGrows) {
  if (ScreenDpi() != 96) GTEST_SKIP() << "the column's pictures are of 96 DPI";
  ASSERT_TRUE(zqtest::x::Available()) << "xdotool on the X display";
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_TRUE(Start(config, main, list)) << WindowTree(config->Pid());
  ASSERT_TRUE(BringForward(main));
  // (Kept about as large as 800 by 600: a larger window of the program may paint black later.)
  ::SetWindowPos(main, nullptr, 100, 100, 760, 660, SWP_NOZORDER);
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "General")) << WindowTree(config->Pid());
  HWND firstBar = nullptr;
  for (HWND t : Descendants(main, "SysTreeView32"))
    if (TRemoteTree(t, config->Handle()).Find("Window rules")) firstBar = ::GetParent(t);
  ASSERT_TRUE(firstBar);
  const HWND column = ::GetParent(firstBar), panel = ::GetParent(column);
  std::vector<HWND> bars;
  for (HWND bar = ::GetWindow(column, GW_CHILD); bar; bar = ::GetWindow(bar, GW_HWNDNEXT)) bars.push_back(bar);
  ASSERT_EQ(bars.size(), 4u) << WindowTree(config->Pid());
  const auto scrolls = [&] { return (::GetWindowLongW(column, GWL_STYLE) & WS_VSCROLL) != 0; };
  // Every bar as wide as the column's client area: beside a scroll bar, not under it.
  const auto barsFit = [&] {
    RECT client{};
    ::GetClientRect(column, &client);
    ::MapWindowPoints(column, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (HWND bar : bars)
      if (const RECT r = ScreenRectOf(bar); r.left != client.left || r.right != client.right) return false;
    return true;
  };
  const auto compareShown = [&](const std::string& name) {
    const formstest::TPixels seen = SettledPicture(panel, panel);
    return formstest::CompareWithGolden(GoldenPath(name), name, seen, 24,
                                        40.0 / std::max<double>(1.0, static_cast<double>(seen.Data.size())));
  };
  // What the column shows is what it draws when painted anew: nothing stale stays on it.
  const auto pixelsUnlike = [](const formstest::TPixels& a, const formstest::TPixels& b) {
    if (a.Width != b.Width || a.Height != b.Height) return a.Data.size() + b.Data.size();
    size_t count = 0;
    for (size_t i = 0; i < a.Data.size(); ++i) count += a.Data[i] != b.Data[i];
    return count;
  };
  const auto staleOnColumn = [&] {
    MouseAt({0, 0});
    const formstest::TPixels shown = SettledPicture(main, panel);
    ::RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    return pixelsUnlike(shown, SettledPicture(main, panel));
  };
  // The window's bottom edge, dragged to make the window that tall.
  const auto dragTo = [&](int height) {
    const RECT r = ScreenRectOf(main);
    const POINT edge{(r.left + r.right) / 2, r.bottom - 2};
    if (!BringForward(main) || !zqtest::x::Drag(edge, {edge.x, r.top + height - 2})) return false;
    return PumpUntil([&] { return ScreenRectOf(main).bottom - ScreenRectOf(main).top == height; }, 10000ms);
  };

  const RECT start = ScreenRectOf(main);
  const int tall = start.bottom - start.top;
  ASSERT_EQ(tall, 660);
  ASSERT_TRUE(PumpUntil([&] { return !scrolls(); }, 10000ms)) << "the two open sections fit the window";
  MouseAt({0, 0});
  const formstest::TPixels before = SettledPicture(main, panel);
  Shot("navigation-before");

  ASSERT_TRUE(dragTo(550)) << "the window is " << ScreenRectOf(main).bottom - ScreenRectOf(main).top << " high";
  EXPECT_TRUE(PumpUntil(scrolls, 10000ms)) << "the short column scrolls\n" << WindowTree(config->Pid());
  EXPECT_TRUE(PumpUntil(barsFit, 10000ms)) << "the bars make room for the scroll bar";
  EXPECT_EQ(staleOnColumn(), 0u) << "pixels of the short column that a new painting changes";
  Shot("navigation-550");
  EXPECT_EQ(compareShown("navigation_550"), "");

  ASSERT_TRUE(dragTo(tall)) << "the window is " << ScreenRectOf(main).bottom - ScreenRectOf(main).top << " high";
  EXPECT_TRUE(PumpUntil([&] { return !scrolls(); }, 10000ms)) << "the scroll bar goes";
  EXPECT_TRUE(PumpUntil(barsFit, 10000ms)) << "the bars take the whole width again";
  MouseAt({0, 0});
  Shot("navigation-grown");
  EXPECT_EQ(pixelsUnlike(SettledPicture(main, panel), before), 0u)
      << "pixels of the column that differ from the column before the window was made short";
  EXPECT_EQ(compareShown("navigation_grown"), "");
}

}  // namespace
