// A list and its editor with real input. The bar between the exclusion list and the exclusion's
// editor below it, dragged with the mouse: the list grows by the distance dragged, past what the
// page has room for if need be, and the next start of the program shows the list as the user left
// it. The exclusions' filter box and class column. The rule editor's title-bar button list: its
// toolbar's Add drops down the kinds of button, and the kind clicked in the menu is the kind added.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/config/ConfigRoadKit.h"
#include "tests/config/GoldenImage.h"
#include "tests/hook/RealInput.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;
using zqtest::PumpUntil;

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

class ConfigListEditingRoadTest : public TConfigRoadFixture {
 protected:
  void SetUp() override { Prepare(kRules); }

  bool Start(std::unique_ptr<TProgram>& program, HWND& main) {
    HWND rules = nullptr;
    return TConfigRoadFixture::Start(program, main, rules);
  }
  // The default rule's page and its exclusion list (the list whose column says so).
  static HWND ShowExclusions(HWND main, HANDLE process) {
    if (!ChooseNode(main, process, "Default rule")) return nullptr;
    HWND found = nullptr;
    PumpUntil([&] {
      for (HWND l : Descendants(main, "SysListView32"))
        if (::IsWindowVisible(l) && HeaderText(l, process) == "Excluded windows") found = l;
      return found != nullptr;
    }, 10000ms);
    return found;
  }
  static std::string HeaderText(HWND list, HANDLE process) {
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    if (!header) return std::string();
    TRemoteBuffer buffer(process, 4096);
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.cchTextMax = 200;
    item.pszText = reinterpret_cast<LPWSTR>(static_cast<char*>(buffer.Address()) + 1024);
    if (!buffer.Write(&item, sizeof(item))) return std::string();
    ::SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(buffer.Address()));
    wchar_t text[200] = {};
    buffer.Read(text, sizeof(text) - sizeof(wchar_t), 1024);
    return std::string(text, text + wcslen(text));
  }
  static int HeightOf(HWND wnd) {
    const RECT r = ScreenRectOf(wnd);
    return r.bottom - r.top;
  }
};

TEST_F(ConfigListEditingRoadTest, TheDraggedBarGivesTheListRoomAndTheNextStartKeepsIt) {
  constexpr int kDragged = 150;
  int before = 0;
  {
    std::unique_ptr<TProgram> config;
    HWND main = nullptr;
    ASSERT_TRUE(Start(config, main)) << WindowTree(config->Pid());
    ASSERT_TRUE(BringForward(main));
    const HWND list = ShowExclusions(main, config->Handle());
    ASSERT_TRUE(list) << WindowTree(config->Pid());
    before = HeightOf(list);
    // The exclusion's editor fills the page under the bar.
    HWND below = nullptr;
    for (HWND e : Descendants(main, "Edit"))
      if (::IsWindowVisible(e) && ScreenRectOf(e).top > ScreenRectOf(list).bottom) below = e;
    ASSERT_TRUE(below) << "the editor stands under the list\n" << WindowTree(config->Pid());

    // Pressed on the bar just under the list, moved down in steps, released.
    const RECT l = ScreenRectOf(list);
    const POINT from{(l.left + l.right) / 2, l.bottom + 3}, to{from.x, from.y + kDragged};
    MouseAt(from);
    zqtest::SendMouseAt(MOUSEEVENTF_LEFTDOWN, from);
    for (int step = 1; step <= 10; ++step) {
      const POINT at{from.x, from.y + kDragged * step / 10};
      zqtest::SendMouseAt(0, at);
      // With live resizing the list follows the pointer while the button is down.
      if (step == 5) {
        EXPECT_TRUE(PumpUntil([&] { return HeightOf(list) == before + kDragged / 2; }, 10000ms))
            << HeightOf(list) << " halfway, from " << before;
      }
    }
    zqtest::SendMouseAt(MOUSEEVENTF_LEFTUP, to);
    ASSERT_TRUE(PumpUntil([&] { return HeightOf(list) == before + kDragged; }, 10000ms))
        << HeightOf(list) << " after the drag, from " << before;
    EXPECT_EQ(Compare(main, "page_default_rule_split"), "");
    ASSERT_TRUE(CloseProgram(*config, main)) << WindowTree(config->Pid());
  }
  // Started again: the list has the height it was dragged to, the page looks as it was left.
  std::unique_ptr<TProgram> again;
  HWND main = nullptr;
  ASSERT_TRUE(Start(again, main)) << WindowTree(again->Pid());
  ASSERT_TRUE(BringForward(main));
  const HWND list = ShowExclusions(main, again->Handle());
  ASSERT_TRUE(list) << WindowTree(again->Pid());
  EXPECT_TRUE(PumpUntil([&] { return HeightOf(list) == before + kDragged; }, 10000ms))
      << HeightOf(list) << " after the restart, dragged to " << before + kDragged << "\n"
      << FConfig.Read("UIPreferences.ini");
  EXPECT_EQ(Compare(main, "page_default_rule_split"), "");
}

TEST_F(ConfigListEditingRoadTest, TheButtonListsAddDropDownAddsAButtonOfTheKindClicked) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, rules = nullptr;
  config = std::make_unique<TProgram>(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config->Started() && WaitForMainWindow(*config, main, rules)) << WindowTree(config->Pid());
  ASSERT_TRUE(BringForward(main));
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(OpenRule(*config, main, rules, "Alpha notes", editor, caption)) << WindowTree(config->Pid());
  ASSERT_TRUE(ShowEditorPage(editor, config->Handle(), 1)) << "the title-bar buttons' page\n" << WindowTree(config->Pid());
  const HWND listWindow = ShownListOf(editor, 2);
  ASSERT_TRUE(listWindow) << WindowTree(config->Pid());
  TRemoteList buttons(listWindow, config->Handle());

  HWND bar = nullptr;
  for (HWND t : Descendants(editor, "ToolbarWindow32"))
    if (::IsWindowVisible(t))
      for (const auto& b : ToolButtons(t, config->Handle()))
        if (b.Text == "Add separator") bar = t;
  ASSERT_TRUE(bar) << WindowTree(config->Pid());
  std::vector<std::string> texts;
  POINT addAt{}, separatorAt{};
  for (const auto& b : ToolButtons(bar, config->Handle())) {
    texts.push_back(b.Separator ? "|" : b.Text);
    if (b.Text == "Add") addAt = b.Centre;
    if (b.Text == "Add separator") separatorAt = b.Centre;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Add", "Add separator", "|", "Remove", "Move up", "Move down"}));

  // Add drops its menu down under itself: the seven kinds the options know, each of one height.
  const DWORD thread = ::GetWindowThreadProcessId(editor, nullptr);
  ASSERT_TRUE(BringForward(editor));
  ASSERT_TRUE(ClickUntil([&] { return addAt; }, [&] { return !ShownMenusOf(thread).empty(); }))
      << "Add drops its menu down\n" << WindowTree(config->Pid());
  const RECT m = ScreenRectOf(ShownMenusOf(thread).back());
  EXPECT_GE(m.top, ScreenRectOf(bar).top) << "the menu stands under the button";
  const int before = buttons.Count();
  ASSERT_LT(buttons.Row("Combination of actions"), 0) << "the rule has no such button yet";
  // The last kind, "Runs several actions one after another", clicked at its middle.
  const int itemHeight = (m.bottom - m.top - 4) / 7;
  Click({(m.left + m.right) / 2, m.bottom - 2 - itemHeight / 2});
  ASSERT_TRUE(PumpUntil([&] { return buttons.Count() == before + 1; }, 10000ms))
      << buttons.Count() << " rows, " << before << " before\n" << WindowTree(config->Pid());
  EXPECT_TRUE(PumpUntil([&] { return buttons.Row("Combination of actions") >= 0; }, 10000ms))
      << ::testing::PrintToString(buttons.Texts());
  EXPECT_TRUE(ShownMenusOf(thread).empty());

  // The separator's own item adds one at once, without a menu.
  ASSERT_LT(buttons.Row("Separator"), 0);
  Click(separatorAt);
  ASSERT_TRUE(PumpUntil([&] { return buttons.Count() == before + 2; }, 10000ms)) << buttons.Count();
  EXPECT_GE(buttons.Row("Separator"), 0) << ::testing::PrintToString(buttons.Texts());
}

// Two exclusions of the test beside the factory ones: one asks for its window class, the other
// has the class typed but switched off.
constexpr char kRulesWithExclusions[] = R"(<?xml version="1.0" encoding="utf-8"?>
<BL>
  <window_rules type="WINDOWRULES">
    <content>
      <window_rule name="Alpha notes" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
      </window_rule>
    </content>
  </window_rules>
  <window_rule name="DefaultWindowRule" type="DEFAULTWINDOWRULE">
    <conditions type="DEFAULTWINDOWRULECONDITIONS">
      <content>
        <condition name="Zq shown class">
          <params><param name="Enabled">-1</param></params>
          <criterions><content>
            <criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION"><params><param name="Enabled">-1</param><param name="criterion_text">ZqShownClass</param></params></criterion>
          </content></criterions>
        </condition>
        <condition name="Zq hidden class">
          <params><param name="Enabled">-1</param></params>
          <criterions><content>
            <criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION"><params><param name="Enabled">0</param><param name="criterion_text">ZqHiddenClass</param></params></criterion>
          </content></criterions>
        </condition>
      </content>
    </conditions>
  </window_rule>
</BL>
)";

class ConfigExclusionFilterRoadTest : public ConfigListEditingRoadTest {
 protected:
  void SetUp() override { Prepare(kRulesWithExclusions); }
  // The exclusion's own saved "Enabled" (before its criterions), or "<none>" (none saved: on).
  std::string SavedEnabled(const std::string& exclusion) const {
    const std::string text = FConfig.Read("WindowRules.ini");
    const size_t at = text.find("name=\"" + exclusion + "\"");
    if (at == std::string::npos) return "<none>";
    const std::string tag = "<param name=\"Enabled\">";
    const size_t value = text.find(tag, at);
    if (value == std::string::npos || value > text.find("<criterions>", at)) return "<none>";
    const size_t start = value + tag.size();
    return text.substr(start, text.find('<', start) - start);
  }
};

// The exclusion list's class column shows the class only while the exclusion asks for it. Words
// typed into the box over the list keep the exclusions whose name holds them; a sort from the
// list's menu orders the kept rows; the check box of a kept row switches that exclusion, which the
// save holds; and the emptied box lists every exclusion again.
TEST_F(ConfigExclusionFilterRoadTest, TheFilteredExclusionsSortAndSwitchTheRightOne) {
  using TRows = std::vector<std::string>;
  std::unique_ptr<TProgram> config;
  HWND main = nullptr;
  ASSERT_TRUE(Start(config, main)) << WindowTree(config->Pid());
  ASSERT_TRUE(BringForward(main));
  const HWND listWindow = ShowExclusions(main, config->Handle());
  ASSERT_TRUE(listWindow) << WindowTree(config->Pid());
  TRemoteList list(listWindow, config->Handle());
  ASSERT_TRUE(PumpUntil([&] { return list.Row("Zq hidden class") >= 0 && list.Row("Zq shown class") >= 0; },
                        10000ms)) << ::testing::PrintToString(list.Texts());
  const int all = list.Count();
  EXPECT_TRUE(PumpUntil([&] { return list.Text(list.Row("Zq shown class"), 1) == "ZqShownClass"; }, 10000ms))
      << "'" << list.Text(list.Row("Zq shown class"), 1) << "'";
  EXPECT_EQ(list.Text(list.Row("Zq hidden class"), 1), "") << "a class switched off is not shown";
  EXPECT_EQ(list.Text(list.Row("Popup Menu"), 1), "#32768") << "a factory exclusion's class";

  const HWND box = FilterBoxAbove(main, listWindow);
  ASSERT_TRUE(box) << WindowTree(config->Pid());
  ASSERT_TRUE(TypeIntoBox(main, box, "ZQ"));
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 2; }, 10000ms)) << ::testing::PrintToString(list.Texts());
  for (const bool ascending : {false, true}) {
    ASSERT_TRUE(SortFromTheListMenu(list, 0, ascending)) << ascending;
    const TRows expected =
        ascending ? TRows{"Zq hidden class", "Zq shown class"} : TRows{"Zq shown class", "Zq hidden class"};
    EXPECT_TRUE(PumpUntil([&] { return list.Texts() == expected; }, 10000ms))
        << ascending << " " << ::testing::PrintToString(list.Texts());
  }
  Shot("exclusion-filter-sorted");
  EXPECT_EQ(list.Text(list.Row("Zq shown class"), 1), "ZqShownClass");
  EXPECT_EQ(list.Text(list.Row("Zq hidden class"), 1), "");

  const int shown = list.Row("Zq shown class");
  ASSERT_EQ(list.CheckState(shown), 2);
  const std::optional<POINT> check = list.CheckBoxPoint(shown);
  ASSERT_TRUE(check);
  ASSERT_TRUE(PumpUntil([&] {
    if (list.CheckState(shown) == 1) return true;
    WaitDoubleClickTime();
    Click(*check);
    return PumpUntil([&] { return list.CheckState(shown) == 1; }, 2000ms);
  }, 15000ms)) << "the row's check box switches the exclusion off";

  ASSERT_TRUE(TypeIntoBox(main, box, "", 2));
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == all; }, 10000ms)) << ::testing::PrintToString(list.Texts());
  Shot("exclusion-filter-cleared");
  EXPECT_EQ(list.CheckState(list.Row("Zq shown class")), 1);
  EXPECT_EQ(list.CheckState(list.Row("Zq hidden class")), 2);
  EXPECT_EQ(list.CheckState(list.Row("Popup Menu")), 2);

  const std::string before = FConfig.Read("WindowRules.ini");
  ASSERT_TRUE(PumpUntil([&] {
    Keys({VK_CONTROL, 'S'});
    return PumpUntil([&] { return FConfig.Read("WindowRules.ini") != before; }, 5000ms);
  }, 30000ms)) << "the rules were saved";
  EXPECT_TRUE(PumpUntil([&] { return SavedEnabled("Zq shown class") == "0"; }, 20000ms))
      << FConfig.Read("WindowRules.ini");
  EXPECT_EQ(SavedEnabled("Zq hidden class"), "<none>") << FConfig.Read("WindowRules.ini");
  EXPECT_TRUE(CloseProgram(*config, main));
}

}  // namespace
