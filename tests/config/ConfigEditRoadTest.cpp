// The whole road of one edit, in real processes inside the virtual desktop and with real input:
// the configuration program starts on a configuration folder written here with three rules and
// shows them in its rule list; a rule's check box is clicked, a rule is opened with a double
// click, a caption criterion is pasted in, undone and pasted again, and OK commits and saves it.
// The saved WindowRules.ini holds exactly these two changes, and a running center reloads the
// rules and publishes them again; without a center the save succeeds all the same.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "support/AnsiCodePage.h"
#include "support/ServiceMappingLayout.h"
#include "support/SharedIdentifiers.h"
#include "support/XMLStorage.h"
#include "tests/config/ConfigRoadKit.h"
#include "tests/config/GoldenImage.h"
#include "tests/hook/RealInput.h"
#include "tests/hook/WholeRoad.h"
#include "tests/testlib/PublishedRules.h"
#include "tests/testlib/TestProgram.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;
using zqtest::PublishedGeneration;
using zqtest::PumpUntil;
using zqtest::SendMouseAt;
using zqtest::WriteNumber;
using zqtest::WriteString;
using zqtest::TempFolder;

struct TRuleText {
  const char* Name;
  const char* Class;
};
constexpr TRuleText kRules[] = {{"Alpha notes", "ZqAlphaClass"}, {"Beta paint", "ZqBetaClass"},
                                {"Gamma shell", "ZqGammaClass"}};
constexpr char kTypedCaption[] = "Report*";

std::string RuleXml(const TRuleText& rule) {
  return std::string(R"(
      <window_rule name=")") + rule.Name + R"(" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
        <conditions type="conditions">
          <content>
            <condition name="DefaultCondition" type="condition">
              <params><param name="Enabled">-1</param></params>
              <criterions>
                <content>
                  <criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION">
                    <params><param name="Enabled">-1</param><param name="criterion_text">)" + rule.Class + R"(</param></params>
                  </criterion>
                  <criterion name="WINDOWCAPTIONCRITERION" type="WINDOWCAPTIONCRITERION">
                    <params><param name="Enabled">0</param><param name="criterion_text"></param></params>
                  </criterion>
                </content>
              </criterions>
            </condition>
          </content>
        </conditions>
      </window_rule>)";
}

std::string RulesFile() {
  std::string rules;
  for (const auto& rule : kRules) rules += RuleXml(rule);
  return R"(<?xml version="1.0" encoding="utf-8"?>
<BL>
  <window_rules type="WINDOWRULES">
    <content>)" + rules + R"(
    </content>
  </window_rules>
</BL>
)";
}

// Opens the rule of the row in its settings window: the row chosen alone by a click (`chosen`
// tells, by default the row selected), then a double click on it, apart from the choosing click by
// the double-click time so that the two do not pair. False when the row is not chosen or no
// settings window shows.
bool OpenRowEditor(DWORD pid, HWND main, const TRemoteList& list, int row, HWND& editor, HWND& caption,
                   const std::function<bool()>& chosen = {}) {
  WaitDoubleClickTime();
  if (!ClickUntil([&] { return list.LabelPoint(row); }, chosen ? chosen : [&] { return list.Selected(row); }))
    return false;
  WaitDoubleClickTime();
  Click(list.LabelPoint(row), 2);
  return WaitForSettingsWindow(pid, main, editor, caption);
}

// The button in the field's row on its left (its switch) or its right (the tester's "...").
HWND RowButtonOf(HWND field, bool right) {
  const RECT f = ScreenRectOf(field);
  const int middle = (f.top + f.bottom) / 2;
  // The nearest one: further out on the same line may stand buttons of the whole group (the
  // window list's beside the picker).
  HWND nearest = nullptr;
  LONG distance = 0;
  for (HWND b : Descendants(::GetParent(field), "Button")) {
    const RECT r = ScreenRectOf(b);
    if (!::IsWindowVisible(b) || r.top > middle || r.bottom < middle) continue;
    if (right ? r.left < f.right : r.right > f.left) continue;
    const LONG gap = right ? r.left - f.right : f.left - r.right;
    if (!nearest || gap < distance) {
      nearest = b;
      distance = gap;
    }
  }
  return nearest;
}
// Whether the published rule image of the generation holds the text (in either character width).
bool PublishedImageHolds(uint32_t generation, const std::string& text) {
  TUniqueHandle mapping(
      ::OpenFileMappingA(FILE_MAP_READ, FALSE, zqtest::PublishedImageName(generation).c_str()));
  if (!mapping) return false;
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) return false;
  MEMORY_BASIC_INFORMATION info{};
  ::VirtualQuery(view.get(), &info, sizeof(info));
  const std::string_view bytes(static_cast<const char*>(view.get()), info.RegionSize);
  std::string wide;
  for (char c : text) wide += std::string{c, '\0'};
  return bytes.find(text) != std::string_view::npos || bytes.find(wide) != std::string_view::npos;
}

// The saved rules, by rule name: "Enabled" and the caption criterion's text and switch.
struct TSavedRule {
  std::string Enabled, Caption, CaptionEnabled, Class;
  bool operator==(const TSavedRule&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TSavedRule& r) {
  return out << "{" << r.Enabled << ", '" << r.Caption << "', " << r.CaptionEnabled << ", " << r.Class << "}";
}

// The child element of the tag (and of the "name" attribute, when one is given).
IHierStoragePtr Child(const IHierStoragePtr& node, const std::string& tag, const std::string& name = {}) {
  if (!node) return nullptr;
  for (int i = 0; i < node->GetChildCount(tag); ++i) {
    auto child = node->GetChild(tag, i);
    if (child && (name.empty() || child->GetParamValue("name", TXmlValue(std::string())) == name)) return child;
  }
  return nullptr;
}

std::string ParamOf(const IHierStoragePtr& node, const std::string& name) {
  auto param = Child(Child(node, "params"), "param", name);
  return param ? param->GetValue() : "<none>";
}

// Booleans are read in any of their stored spellings.
std::string Truth(const std::string& value) {
  if (value == "True" || value == "true" || value == "-1" || value == "1") return "on";
  if (value == "False" || value == "false" || value == "0") return "off";
  return value;
}

std::map<std::string, TSavedRule> SavedRules(const std::string& file) {
  std::map<std::string, TSavedRule> rules;
  auto storage = std::make_shared<TXMLStorage>();
  if (!storage->LoadFromFile(file)) return rules;
  auto list = Child(Child(storage, "window_rules"), "content");
  if (!list) return rules;
  for (int i = 0; i < list->GetChildCount("window_rule"); ++i) {
    auto rule = list->GetChild("window_rule", i);
    auto criterions = Child(Child(Child(Child(Child(rule, "conditions"), "content"), "condition", "DefaultCondition"),
                                  "criterions"),
                            "content");
    auto caption = Child(criterions, "criterion", "WINDOWCAPTIONCRITERION");
    rules[rule->GetParamValue("name", TXmlValue(std::string()))] =
        TSavedRule{Truth(ParamOf(rule, "Enabled")), ParamOf(caption, "criterion_text"),
                   Truth(ParamOf(caption, "Enabled")),
                   ParamOf(Child(criterions, "criterion", "WINDOWCLASSNAMECRITERION"), "criterion_text")};
  }
  return rules;
}

class ConfigEditRoadTest : public TConfigRoadFixture {
 protected:
  void SetUp() override { Prepare(RulesFile()); }
  // The configuration program started, forward, with its three rules listed (check for fatal
  // failures after the call).
  void StartWithTheRules(TProgram& config, HWND& main, HWND& listWindow) {
    ASSERT_TRUE(config.Started());
    ASSERT_TRUE(WaitForMainWindow(config, main, listWindow)) << WindowTree(config.Pid());
    ASSERT_TRUE(PumpUntil([&] { return ::SendMessageW(listWindow, LVM_GETITEMCOUNT, 0, 0) == 3; }, 10000ms));
    ASSERT_TRUE(BringForward(main));
  }
  std::string SavedText() const { return FConfig.Read("WindowRules.ini"); }
  // Ctrl+S, pressed again until the file changes: a press the window took before it was ready to
  // save is lost.
  bool SaveWithCtrlS() {
    const std::string before = SavedText();
    return PumpUntil([&] {
      Keys({VK_CONTROL, 'S'});
      return PumpUntil([&] { return SavedText() != before; }, 5000ms);
    }, 30000ms);
  }
  // The saved rules as soon as they are the expected ones, else as they are when the wait ends: a
  // read while the program is still writing or replacing the file finds it short or not at all.
  std::map<std::string, TSavedRule> SavedRulesWhenThey(const std::map<std::string, TSavedRule>& expected) const {
    std::map<std::string, TSavedRule> saved;
    PumpUntil([&] { return (saved = SavedRules(FConfig.File("WindowRules.ini"))) == expected; }, 20000ms);
    return saved;
  }
};

TEST_F(ConfigEditRoadTest, AnEditTypedIntoTheRealWindowsIsSavedAndReachesTheCenter) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  TProgram center(Program("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && PublishedGeneration() != 0; }, 60000ms)) << Log();
  const uint32_t published = PublishedGeneration();
  EXPECT_TRUE(PublishedImageHolds(published, "ZqBetaClass")) << "the rules as they were are published";

  TProgram config(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, listWindow = nullptr;
  const bool shown = WaitForMainWindow(config, main, listWindow);
  Shot("1-start");
  ASSERT_TRUE(shown) << "the main window with its rule list\n" << WindowTree(config.Pid());
  TRemoteList list(listWindow, config.Handle());
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 3; }, 10000ms)) << list.Count();
  std::vector<std::string> names = list.Texts();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha notes", "Beta paint", "Gamma shell"}));
  const int beta = list.Row("Beta paint");
  ASSERT_GE(beta, 0);
  EXPECT_EQ(list.CheckState(beta), 2) << "an enabled rule shows a checked box";

  // The list as it shows the three rules, against its picture: the window forward (the focus where
  // the program puts it at start) and the pointer away, so that no row or header is hot. The list
  // is mostly empty: at most 100 pixels may stray, fewer than one row's text and check box.
  ASSERT_TRUE(BringForward(main));
  MouseAt({0, 0});
  const formstest::TPixels rows = SettledPicture(main, listWindow);
  EXPECT_EQ(formstest::CompareWithGolden(GoldenPath("rulelist"), "rulelist", rows, 24,
                                         100.0 / std::max<double>(1.0, static_cast<double>(rows.Data.size()))),
            "");

  // The row is chosen first (the first click into a window that just came forward may only
  // activate it under Wine), then its check box is clicked.
  ASSERT_TRUE(ClickUntil([&] { return list.LabelPoint(beta); }, [&] { return list.Selected(beta); })) << "the row is selected by a click";
  WaitDoubleClickTime();
  EXPECT_EQ(list.CheckState(beta), 2) << "choosing the row leaves its check box";
  const auto box = list.CheckBoxPoint(beta);
  ASSERT_TRUE(box) << "the row's check box";
  Click(*box);
  EXPECT_TRUE(PumpUntil([&] { return list.CheckState(beta) == 1; }, 10000ms))
      << "the click unchecks the rule; clicked at " << box->x << "," << box->y << " over "
      << ClassOf(::WindowFromPoint(*box)) << (::WindowFromPoint(*box) == listWindow ? " (the list)" : "")
      << ", foreground " << ClassOf(::GetForegroundWindow()) << "\n" << Log();
  Shot("2-unchecked");

  // A double click opens the chosen rule in its settings window with the caption field. Clicks
  // closer in time than the double-click interval would pair with the check click.
  const int alpha = list.Row("Alpha notes");
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(OpenRowEditor(config.Pid(), main, list, alpha, editor, caption,
                            [&] { return list.Selected(alpha) && !list.Selected(beta); }))
      << "the rule's settings window\n" << WindowTree(config.Pid()) << Log();
  Shot("3-editor");
  EXPECT_EQ(WindowText(caption), "");

  // The caption goes in as one change (pasted), Ctrl+Z takes it back, and it goes in again.
  ASSERT_TRUE(BringForward(editor));
  Click(CentreOf(caption));
  ASSERT_TRUE(PutOnClipboard(kTypedCaption));
  Keys({VK_CONTROL, 'V'});
  EXPECT_TRUE(PumpUntil([&] { return WindowText(caption) == kTypedCaption; }, 10000ms)) << WindowText(caption);
  Keys({VK_CONTROL, 'Z'});
  EXPECT_TRUE(PumpUntil([&] { return WindowText(caption).empty(); }, 10000ms))
      << "Ctrl+Z undoes the caption: " << WindowText(caption);
  Keys({VK_CONTROL, 'V'});
  EXPECT_TRUE(PumpUntil([&] { return WindowText(caption) == kTypedCaption; }, 10000ms)) << WindowText(caption);
  Shot("4-typed");

  // OK commits the rule into the main window, which commits its copy (the check box's change too)
  // into the model and saves it: the rules file is written, the center told.
  const std::string before = SavedText();
  const HWND ok = OkButtonOf(editor);
  ASSERT_TRUE(ok) << WindowTree(config.Pid());
  ASSERT_TRUE(ClickToClose(editor, ok)) << "OK closes the window";
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(PumpUntil([&] { return SavedText() != before; }, 20000ms)) << "the rules were saved";
  Shot("3-saved");
  std::map<std::string, TSavedRule> expected;
  // Only what differs from the defaults is stored.
  for (const auto& rule : kRules) expected[rule.Name] = {"<none>", "<none>", "<none>", rule.Class};
  expected["Beta paint"].Enabled = "off";
  expected["Alpha notes"].Caption = kTypedCaption;
  EXPECT_EQ(SavedRulesWhenThey(expected), expected) << Log();
  ASSERT_TRUE(PumpUntil([&] { return PublishedGeneration() != published; }, 20000ms))
      << "the center published the rules again\n" << Log();
  // The switched-off rule left the published rules.
  EXPECT_FALSE(PublishedImageHolds(PublishedGeneration(), "ZqBetaClass"));
  EXPECT_TRUE(PublishedImageHolds(PublishedGeneration(), "ZqAlphaClass"));
}

TEST_F(ConfigEditRoadTest, WithoutACenterTheSaveSucceedsAndStartsNone) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  TProgram config(Program("ZelquarConfig.exe"), "");
  HWND main = nullptr, listWindow = nullptr;
  StartWithTheRules(config, main, listWindow);
  ASSERT_FALSE(HasFatalFailure());
  TRemoteList list(listWindow, config.Handle());

  // A rule switched off and saved: the file is written, and no center is started or needed.
  const int gamma = list.Row("Gamma shell");
  ASSERT_GE(gamma, 0);
  WaitDoubleClickTime();
  ASSERT_TRUE(ClickUntil([&] { return list.LabelPoint(gamma); }, [&] { return list.Selected(gamma); }));
  WaitDoubleClickTime();
  const auto box = list.CheckBoxPoint(gamma);
  ASSERT_TRUE(box);
  Click(*box);
  ASSERT_TRUE(PumpUntil([&] { return list.CheckState(gamma) == 1; }, 10000ms)) << Log();
  const std::string before = SavedText();
  Keys({VK_CONTROL, 'S'});
  ASSERT_TRUE(PumpUntil([&] { return SavedText() != before; }, 20000ms)) << "the rules were saved\n" << Log();
  std::map<std::string, TSavedRule> expected;
  for (const auto& rule : kRules) expected[rule.Name] = {"<none>", "<none>", "<none>", rule.Class};
  expected["Gamma shell"].Enabled = "off";
  EXPECT_EQ(SavedRulesWhenThey(expected), expected) << Log();
  EXPECT_FALSE(IsCenterInstancePresent());
  EXPECT_TRUE(config.Running());
}

// Several rules deleted at once by real input come back with one undo: the rows are chosen with
// Shift+click and with Shift+End (the list is multi-select), Delete takes all three, one Ctrl+Z
// brings all three back, and the saved file holds the three rules with the one change made
// before the deletion.
TEST_F(ConfigEditRoadTest, ThreeDeletedRulesComeBackWithOneUndo) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  TProgram config(Program("ZelquarConfig.exe"), "");
  HWND main = nullptr, listWindow = nullptr;
  StartWithTheRules(config, main, listWindow);
  ASSERT_FALSE(HasFatalFailure());
  TRemoteList list(listWindow, config.Handle());
  const auto selectedCount = [&] {
    int n = 0;
    for (int i = 0; i < list.Count(); ++i) n += list.Selected(i) ? 1 : 0;
    return n;
  };
  const auto chooseOnly = [&](int row) {
    WaitDoubleClickTime();
    return ClickUntil([&] { return list.LabelPoint(row); }, [&] { return list.Selected(row) && selectedCount() == 1; });
  };

  // A change before the deletion, which the undo of the deletion must leave alone.
  const int gamma = list.Row("Gamma shell");
  ASSERT_GE(gamma, 0);
  ASSERT_TRUE(chooseOnly(gamma));
  WaitDoubleClickTime();
  const auto box = list.CheckBoxPoint(gamma);
  ASSERT_TRUE(box);
  Click(*box);
  ASSERT_TRUE(PumpUntil([&] { return list.CheckState(gamma) == 1; }, 10000ms));

  // Shift+click on the last row takes the rows from the first, once the list's thread holds Shift.
  // A pointer notice under Wine can still take the Shift away before the press is read (see
  // Settle): then the click chose one row only, and the first row is chosen and clicked again.
  EXPECT_TRUE(PumpUntil([&] {
    if (!chooseOnly(0)) return false;
    WaitDoubleClickTime();
    ShiftClick(listWindow, list.LabelPoint(2));
    return PumpUntil([&] { return selectedCount() == 3; }, 3000ms);
  }, 40000ms)) << "Shift+click selects three rows, not " << selectedCount();

  // Shift+End from the first row does the same.
  ASSERT_TRUE(chooseOnly(0));
  Keys({VK_SHIFT, VK_END});
  ASSERT_TRUE(PumpUntil([&] { return selectedCount() == 3; }, 10000ms))
      << "Shift+End selects three rows, not " << selectedCount();

  // Delete asks first; Enter takes its default answer, Yes.
  Keys({VK_DELETE});
  HWND query = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(config.Pid()))
      if (ClassOf(w) == "#32770") query = w;
    return query != nullptr;
  }, 10000ms)) << "Delete asks\n" << WindowTree(config.Pid());
  ASSERT_TRUE(BringForward(query));
  Keys({VK_RETURN});
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 0; }, 10000ms)) << "Delete leaves " << list.Count() << " rows";
  ASSERT_TRUE(BringForward(main));
  Keys({VK_CONTROL, 'Z'});
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 3; }, 10000ms)) << "one undo brings back " << list.Count();
  std::vector<std::string> names = list.Texts();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha notes", "Beta paint", "Gamma shell"}));
  EXPECT_EQ(list.CheckState(list.Row("Gamma shell")), 1) << "the earlier change stays";

  std::map<std::string, TSavedRule> expected;
  for (const auto& rule : kRules) expected[rule.Name] = {"<none>", "<none>", "<none>", rule.Class};
  expected["Gamma shell"].Enabled = "off";
  Keys({VK_CONTROL, 'S'});
  EXPECT_EQ(SavedRulesWhenThey(expected), expected) << SavedText() << "\n" << Log();
}

// The filter box over the rule list: a word typed lists only the rules whose name holds it, the
// check box of the one row left switches that rule (not the rule at the same place in the whole
// list), and an emptied box lists them all again; the save holds the switch on the right rule.
TEST_F(ConfigEditRoadTest, TheRuleFilterListsTheMatchingRulesAndEditsTheRightOne) {
  TProgram config(Program("ZelquarConfig.exe"), "");
  HWND main = nullptr, listWindow = nullptr;
  StartWithTheRules(config, main, listWindow);
  ASSERT_FALSE(HasFatalFailure());
  TRemoteList list(listWindow, config.Handle());
  const HWND box = FilterBoxAbove(main, listWindow);
  ASSERT_TRUE(box) << WindowTree(config.Pid());
  ASSERT_TRUE(TypeIntoBox(main, box, "BETA")) << WindowTree(config.Pid());
  ASSERT_TRUE(PumpUntil([&] { return list.Texts() == std::vector<std::string>{"Beta paint"}; }, 10000ms))
      << ::testing::PrintToString(list.Texts());
  Shot("rule-filter-beta");

  ASSERT_EQ(list.CheckState(0), 2);
  const std::optional<POINT> check = list.CheckBoxPoint(0);
  ASSERT_TRUE(check);
  ASSERT_TRUE(PumpUntil([&] {
    if (list.CheckState(0) == 1) return true;
    WaitDoubleClickTime();
    Click(*check);
    return PumpUntil([&] { return list.CheckState(0) == 1; }, 2000ms);
  }, 15000ms)) << "the row's check box switches the rule off";

  ASSERT_TRUE(TypeIntoBox(main, box, "", 4));
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 3; }, 10000ms)) << ::testing::PrintToString(list.Texts());
  Shot("rule-filter-cleared");
  EXPECT_EQ(list.CheckState(list.Row("Alpha notes")), 2);
  EXPECT_EQ(list.CheckState(list.Row("Beta paint")), 1);
  EXPECT_EQ(list.CheckState(list.Row("Gamma shell")), 2);

  std::map<std::string, TSavedRule> expected;
  for (const auto& rule : kRules) expected[rule.Name] = {"<none>", "<none>", "<none>", rule.Class};
  expected["Beta paint"].Enabled = "off";
  ASSERT_TRUE(SaveWithCtrlS()) << "the rules were saved";
  EXPECT_EQ(SavedRulesWhenThey(expected), expected) << SavedText();
  EXPECT_TRUE(CloseProgram(config, main));
}

// A sort from the rule list's menu shows in the filtered rows (the word "t" hides the rule that a
// sort moves the others past), a rule renamed with F2 in the filtered list is the right one, and
// with the box emptied the sort still orders every rule; the save holds the order and the name.
TEST_F(ConfigEditRoadTest, TheFilteredRulesFollowASortAndARenameReachesTheRightRule) {
  using TRows = std::vector<std::string>;
  constexpr char kRenamed[] = "Beta tools";
  TProgram config(Program("ZelquarConfig.exe"), "");
  HWND main = nullptr, listWindow = nullptr;
  StartWithTheRules(config, main, listWindow);
  ASSERT_FALSE(HasFatalFailure());
  TRemoteList list(listWindow, config.Handle());
  const HWND box = FilterBoxAbove(main, listWindow);
  ASSERT_TRUE(box) << WindowTree(config.Pid());
  ASSERT_TRUE(TypeIntoBox(main, box, "T"));
  ASSERT_TRUE(PumpUntil([&] { return list.Texts() == TRows{"Alpha notes", "Beta paint"}; }, 10000ms))
      << ::testing::PrintToString(list.Texts());

  for (const bool ascending : {false, true}) {
    ASSERT_TRUE(SortFromTheListMenu(list, 0, ascending)) << ascending;
    const TRows expected = ascending ? TRows{"Alpha notes", "Beta paint"} : TRows{"Beta paint", "Alpha notes"};
    EXPECT_TRUE(PumpUntil([&] { return list.Texts() == expected; }, 10000ms))
        << ascending << " " << ::testing::PrintToString(list.Texts());
    Shot(ascending ? "rule-filter-sorted-up" : "rule-filter-sorted-down");
  }

  const int beta = list.Row("Beta paint");
  ASSERT_GE(beta, 0);
  ASSERT_TRUE(ChooseRow(list, beta));
  WaitDoubleClickTime();
  Keys({VK_F2});
  HWND label = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (label = LabelEditorOf(listWindow)) != nullptr; }, 10000ms))
      << "F2 starts typing the name\n" << WindowTree(config.Pid());
  ASSERT_TRUE(PasteOver(label, kRenamed)) << WindowText(label);
  Keys({VK_RETURN});
  ASSERT_TRUE(PumpUntil([&] { return list.Texts() == TRows{"Alpha notes", kRenamed}; }, 10000ms))
      << ::testing::PrintToString(list.Texts());

  ASSERT_TRUE(TypeIntoBox(main, box, "", 1));
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 3; }, 10000ms)) << ::testing::PrintToString(list.Texts());
  const std::string clicked = list.Texts().at(0);
  ASSERT_TRUE(SortFromTheListMenu(list, 0, false));
  EXPECT_TRUE(PumpUntil([&] { return list.Texts() == TRows{"Gamma shell", kRenamed, "Alpha notes"}; }, 10000ms))
      << ::testing::PrintToString(list.Texts());
  // The sort moved rows, not the choice: the row the menu was opened on is the one chosen.
  const auto chosen = [&] {
    TRows rows;
    for (int i = 0; i < list.Count(); ++i)
      if (list.Selected(i)) rows.push_back(list.Texts().at(i));
    return rows;
  };
  EXPECT_EQ(chosen(), TRows{clicked});
  Shot("rule-filter-emptied-sorted");

  std::map<std::string, TSavedRule> expected;
  for (const auto& rule : kRules) expected[rule.Name] = {"<none>", "<none>", "<none>", rule.Class};
  expected.erase("Beta paint");
  expected[kRenamed] = {"<none>", "<none>", "<none>", "ZqBetaClass"};
  ASSERT_TRUE(SaveWithCtrlS()) << "the rules were saved";
  EXPECT_EQ(SavedRulesWhenThey(expected), expected) << SavedText();
  const std::string saved = SavedText();
  EXPECT_LT(saved.find("Gamma shell"), saved.find(kRenamed)) << saved;
  EXPECT_LT(saved.find(kRenamed), saved.find("Alpha notes")) << saved;
  EXPECT_TRUE(CloseProgram(config, main));
}

// The "Window rules" page shows its nodes, and the node chosen there is chosen again when the
// program starts the next time on the same settings.
TEST_F(ConfigEditRoadTest, TheChosenTreeNodeSurvivesARestart) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  std::string chosen;
  {
    TProgram config(Program("ZelquarConfig.exe"), "");
    ASSERT_TRUE(config.Started());
    HWND main = nullptr, listWindow = nullptr;
    ASSERT_TRUE(WaitForMainWindow(config, main, listWindow)) << WindowTree(config.Pid());
    std::vector<HWND> trees;
    ASSERT_TRUE(PumpUntil([&] { return !(trees = ShownTrees(main)).empty(); }, 10000ms))
        << "the rules page shows its nodes\n" << WindowTree(config.Pid());
    TRemoteTree tree(trees[0], config.Handle());
    const std::vector<std::string> nodes = tree.Visible();
    ASSERT_EQ(nodes, (std::vector<std::string>{"Window rules", "Default rule", "Excluded windows"}))
        << WindowTree(config.Pid());
    EXPECT_EQ(tree.SelectedText(), "Window rules");
    ASSERT_TRUE(BringForward(main));
    chosen = "Default rule";
    const auto at = tree.Point(tree.Find(chosen));
    ASSERT_TRUE(at);
    ASSERT_TRUE(ClickUntil([&] { return *at; }, [&] { return tree.SelectedText() == chosen; })) << tree.SelectedText();
    ASSERT_TRUE(CloseProgram(config, main)) << WindowTree(config.Pid());
  }
  TProgram again(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(again.Started());
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(WaitForMainWindow(again, main, listWindow)) << WindowTree(again.Pid());
  std::vector<HWND> trees;
  ASSERT_TRUE(PumpUntil([&] { return !(trees = ShownTrees(main)).empty(); }, 10000ms)) << WindowTree(again.Pid());
  TRemoteTree tree(trees[0], again.Handle());
  EXPECT_TRUE(PumpUntil([&] { return tree.SelectedText() == chosen; }, 10000ms))
      << tree.SelectedText() << "\n" << FConfig.Read("UIPreferences.ini");
}

// Arrow keys pressed quickly in the options tree move over several pages as one step of the
// navigation history: one Back returns to the page where they started.
TEST_F(ConfigEditRoadTest, FastArrowKeysMakeOneBackStep) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  TProgram config(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(WaitForMainWindow(config, main, listWindow)) << WindowTree(config.Pid());
  // The options bar starts rolled up: a click on its header opens it.
  HWND options = nullptr;
  for (HWND t : Descendants(main, "SysTreeView32"))
    if (TRemoteTree(t, config.Handle()).Find("General")) options = t;
  ASSERT_TRUE(options) << WindowTree(config.Pid());
  TRemoteTree tree(options, config.Handle());
  ASSERT_TRUE(BringForward(main));
  HWND bar = ::GetParent(options);
  const auto barHeight = [&] { return ScreenRectOf(bar).bottom - ScreenRectOf(bar).top; };
  const auto shown = [&] {
    const auto at = tree.Point(tree.Find("General"));
    return at && ::WindowFromPoint(*at) == options;
  };
  // Open once a roll has ended (the bar holds the whole tree) and the tree shows.
  const auto open = [&] { return ScreenRectOf(options).bottom < ScreenRectOf(bar).bottom && shown(); };
  // The header is a switch: it is clicked only while the bar stands still and closed (the first
  // click into a window that just came forward may only activate it under Wine, and the bar may
  // still be taking its first layout), never while a slow roll is on its way, which a second
  // click would turn back.
  ASSERT_TRUE(PumpUntil([&] {
    if (open()) return true;
    const LONG height = barHeight();
    if (PumpUntil([&] { return barHeight() != height; }, 500ms)) return false;
    WaitDoubleClickTime();
    const RECT header = ScreenRectOf(bar);
    Click({header.left + 30, header.top + 8});
    PumpUntil([&] { return barHeight() != height; }, 5000ms);
    return PumpUntil(open, 10000ms);
  }, 30000ms)) << "the options bar opens\n" << WindowTree(config.Pid());
  const std::vector<std::string> pages = tree.Visible();
  ASSERT_GE(pages.size(), 3u) << ::testing::PrintToString(pages);
  const std::string first = pages[0], last = pages.back();
  // The first page chosen by a click, which gives the tree the keyboard; clicked again only when
  // the click did not arrive, and never as the second half of a double click.
  const auto chosenWithFocus = [&] { return tree.SelectedText() == first && FocusOf(main) == options; };
  ASSERT_TRUE(PumpUntil([&] {
    WaitDoubleClickTime();
    Click(*tree.Point(tree.Find(first)));
    return PumpUntil(chosenWithFocus, 3000ms);
  }, 20000ms)) << tree.SelectedText() << ", focus on " << ClassOf(FocusOf(main));
  const auto steps = [&] { return CountOf(ConfigLog(), "navigation_history;UIContextChanged"); };
  ASSERT_TRUE(PumpUntil([&] {
    const size_t now = steps();
    return PumpUntil([&] { return steps() != now; }, 1000ms) == false;
  }, 10000ms)) << "the click's own step is written";
  const size_t before = steps();
  ASSERT_TRUE(chosenWithFocus()) << "the focus stays on the options tree: it is on " << ClassOf(FocusOf(main)) << " '"
                                 << WindowText(FocusOf(main)) << "'\n" << ConfigLog();

  // All the way down in one burst of keys.
  std::vector<WORD> downs(pages.size() - 1, VK_DOWN);
  std::vector<INPUT> input;
  for (WORD key : downs)
    for (DWORD flags : {0UL, static_cast<unsigned long>(KEYEVENTF_KEYUP)}) {
      INPUT event{};
      event.type = INPUT_KEYBOARD;
      event.ki.wVk = key;
      event.ki.dwFlags = flags;
      input.push_back(event);
    }
  ::SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
  ASSERT_TRUE(PumpUntil([&] { return tree.SelectedText() == last; }, 10000ms))
      << tree.SelectedText() << ", focus on " << ClassOf(FocusOf(main)) << ", foreground "
      << ClassOf(::GetForegroundWindow());
  ASSERT_TRUE(PumpUntil([&] { return steps() > before; }, 10000ms)) << "the move is a step\n" << ConfigLog();
  // Nothing further comes of the burst.
  EXPECT_FALSE(PumpUntil([&] { return steps() > before + 1; }, 1000ms)) << ConfigLog();

  Keys({VK_MENU, VK_LEFT});
  EXPECT_TRUE(PumpUntil([&] { return tree.SelectedText() == first; }, 10000ms))
      << "one Back returns to " << first << ", not " << tree.SelectedText() << "\n" << ConfigLog();
}

constexpr char kPickClass[] = "ZqPickTargetClass";
constexpr char kPickCaption[] = "Pick target";
constexpr char kOtherCaption[] = "Other target";
constexpr char kOtherClass[] = "ZqOtherTargetClass";

// The windows of another program to aim the picker at, away from the configuration program's
// windows.
ZQ_TEST_CHILD(PickTargets) {
  zqtest::TestWindow::Options o;
  o.className = kPickClass;
  o.caption = kPickCaption;
  o.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  o.rect = {40, 700, 340, 900};
  zqtest::TestWindow target(o);
  o.className = kOtherClass;
  o.caption = kOtherCaption;
  o.rect = {380, 700, 680, 900};
  zqtest::TestWindow other(o);
  return zqtest::RunWhileAnyWindow({target.hwnd()});
}

struct TWindowSearch {
  DWORD Pid;
  const char* Class;
  std::string Caption;
  HWND Found;
};

BOOL CALLBACK FindTopLevel(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<TWindowSearch*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(wnd, &pid);
  if (pid == s->Pid && ClassOf(wnd) == s->Class && WindowText(wnd) == s->Caption) {
    s->Found = wnd;
    return FALSE;
  }
  return TRUE;
}

HWND TopLevelOf(DWORD pid, const char* className, const std::string& caption) {
  TWindowSearch search{pid, className, caption, nullptr};
  ::EnumWindows(&FindTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}


// Presses on the window picker and aims it at the window `over` by the X server's mouse, as a
// user's hand does: the windows of `hiding` hide at the press, then the pointer goes over the
// window in steps, once, and stays there until the program has followed it (`followed`). Empty
// when the aim is where it is meant to be, else what went wrong.
std::string AimPicker(HWND picker, const std::vector<HWND>& hiding, HWND over, const std::function<bool()>& followed) {
  const POINT from = CentreOf(picker), to = CentreOf(over);
  if (!zqtest::x::Available()) return "no xdotool on the test's display";
  if (!zqtest::x::MoveTo(from) || !zqtest::x::Press()) return "the press did not go through X";
  if (!PumpUntil([&] { return std::none_of(hiding.begin(), hiding.end(), [](HWND w) { return ::IsWindowVisible(w); }); },
                 10000ms))
    return "the windows did not hide at the press";
  for (int step = 1; step <= 8; ++step)
    zqtest::x::MoveTo({from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8});
  if (!PumpUntil(followed, 10000ms)) return "the aim never followed the pointer onto the window";
  return {};
}

// The window picker of a new rule's editor, dragged by real input onto a window of another
// program, fills the rule's criteria with that window's class and caption; the program's own
// windows hide while the user aims and come back on the release, and after Escape, which also
// takes back what the aim over a second window had filled in. The settings window's caption field
// shows each pick at once (the pick fills the window's own copy of the rule). Saved, the new rule
// holds them.
TEST_F(ConfigEditRoadTest, ThePickerDroppedOnAnotherProgramsWindowFillsANewRule) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  zqtest::ChildProcess targets("PickTargets");
  HWND target = nullptr, other = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    target = TopLevelOf(targets.pid(), kPickClass, kPickCaption);
    other = TopLevelOf(targets.pid(), kOtherClass, kOtherCaption);
    return target && other && ::IsWindowVisible(target) && ::IsWindowVisible(other);
  }, 20000ms));

  TProgram config(Program("ZelquarConfig.exe"), "");
  HWND main = nullptr, listWindow = nullptr;
  StartWithTheRules(config, main, listWindow);
  ASSERT_FALSE(HasFatalFailure());
  TRemoteList list(listWindow, config.Handle());

  // A new rule from the first button of the list's toolbar (the one right above the list).
  RECT listRect{};
  ::GetWindowRect(listWindow, &listRect);
  HWND toolbar = nullptr;
  for (HWND t : Descendants(main, "ToolbarWindow32")) {
    RECT r{};
    ::GetWindowRect(t, &r);
    if (::IsWindowVisible(t) && r.bottom <= listRect.top + 2 && r.left < listRect.right && r.right > listRect.left &&
        (!toolbar || r.bottom > [&] { RECT b{}; ::GetWindowRect(toolbar, &b); return b.bottom; }()))
      toolbar = t;
  }
  ASSERT_TRUE(toolbar) << WindowTree(config.Pid());
  TRemoteBuffer buffer(config.Handle(), 64);
  RECT add{};
  ASSERT_TRUE(buffer.Write(&add, sizeof(add)));
  ASSERT_TRUE(::SendMessageW(toolbar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(buffer.Address())));
  buffer.Read(&add, sizeof(add));
  POINT addAt{(add.left + add.right) / 2, (add.top + add.bottom) / 2};
  ::ClientToScreen(toolbar, &addAt);
  ASSERT_TRUE(PumpUntil([&] {
    if (list.Count() == 4) return true;
    WaitDoubleClickTime();
    Click(addAt);
    return PumpUntil([&] { return list.Count() == 4; }, 2000ms);
  }, 15000ms)) << "the toolbar adds a rule";
  std::string added;
  for (const std::string& name : list.Texts())
    if (std::none_of(std::begin(kRules), std::end(kRules), [&](const TRuleText& r) { return name == r.Name; }))
      added = name;
  ASSERT_FALSE(added.empty());
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(OpenRowEditor(config.Pid(), main, list, list.Row(added), editor, caption))
      << "the new rule's settings window\n" << WindowTree(config.Pid());
  HWND picker = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (picker = DescendantOfSize(editor, 32, 32)) != nullptr; }, 10000ms))
      << WindowTree(config.Pid());
  ASSERT_TRUE(BringForward(editor));

  // Aiming: the program's windows hide at the press; the window under the pointer fills the rule
  // as the aim goes (the pick lands in the settings window's own copy of the rule: its caption
  // field shows it), and the release keeps it.
  const auto captionIs = [&](const char* text) { return [&caption, text] { return WindowText(caption) == text; }; };
  ASSERT_EQ(AimPicker(picker, {editor, main}, target, captionIs(kPickCaption)), "")
      << WindowText(caption) << "\n" << WindowTree(config.Pid());
  ASSERT_TRUE(zqtest::x::Release());
  EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(editor) && ::IsWindowVisible(main); }, 10000ms))
      << "the release shows them again";
  EXPECT_TRUE(PumpUntil(captionIs(kPickCaption), 10000ms)) << WindowText(caption);

  // Escape while aiming at the second window, once the aim has filled in its caption: the windows
  // come back, the first pick stays.
  ASSERT_TRUE(BringForward(editor));
  ASSERT_EQ(AimPicker(picker, {editor, main}, other, captionIs(kOtherCaption)), "")
      << "the aim fills the rule as it goes: " << WindowText(caption);
  // The button still held (xdotool's clearing of modifiers would let go of it).
  ASSERT_TRUE(zqtest::x::Run({L"key", L"Escape"}));
  EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(editor) && ::IsWindowVisible(main); }, 10000ms))
      << "Escape shows the windows again";
  ASSERT_TRUE(zqtest::x::Release());
  EXPECT_TRUE(PumpUntil(captionIs(kPickCaption), 10000ms)) << "Escape takes the second aim back: " << WindowText(caption);

  // The regular-expression tester beside the caption: its OK puts its pattern into the caption.
  ASSERT_TRUE(BringForward(editor));
  const HWND more = RowButtonOf(caption, true);
  ASSERT_TRUE(more) << WindowTree(config.Pid());
  Click(CentreOf(more));
  HWND tester = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(config.Pid()))
      if (WindowText(w) == "Test regular expression") tester = w;
    return tester != nullptr;
  }, 10000ms)) << WindowTree(config.Pid());
  const std::vector<HWND> fields = Descendants(tester, "Edit");
  ASSERT_FALSE(fields.empty());
  const std::string pattern = "Pick*";
  ::SendMessageW(fields[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::wstring(pattern.begin(), pattern.end()).c_str()));
  // OK is the middle one of the three buttons at the bottom (help, OK, cancel).
  std::vector<std::pair<POINT, HWND>> bottom;
  for (HWND b : Descendants(tester, "Button")) bottom.push_back({CentreOf(b), b});
  const LONG lowest = std::max_element(bottom.begin(), bottom.end(), [](const auto& a, const auto& b) {
                        return a.first.y < b.first.y;
                      })->first.y;
  std::erase_if(bottom, [&](const auto& b) { return b.first.y != lowest; });
  std::sort(bottom.begin(), bottom.end(), [](const auto& a, const auto& b) { return a.first.x < b.first.x; });
  ASSERT_EQ(bottom.size(), 3u) << WindowTree(config.Pid());
  ASSERT_TRUE(ClickToClose(tester, bottom[1].second)) << "the tester's OK closes it";

  // OK and Ctrl+S: the new rule is saved with the class of the first window (the aim at the
  // second, ended by Escape, left nothing) and the tester's pattern as its caption.
  ASSERT_TRUE(BringForward(editor));
  const HWND ok = OkButtonOf(editor);
  ASSERT_TRUE(ok) << WindowTree(config.Pid());
  ASSERT_TRUE(ClickToClose(editor, ok)) << "OK closes the window";
  ASSERT_TRUE(BringForward(main));
  Keys({VK_CONTROL, 'S'});
  const auto savedPick = [&] {
    const auto rules = SavedRules(FConfig.File("WindowRules.ini"));
    const auto it = rules.find(added);
    return it == rules.end() ? std::string() : it->second.Class + "|" + it->second.Caption;
  };
  EXPECT_TRUE(PumpUntil([&] { return savedPick() == std::string(kPickClass) + "|" + "Pick*"; }, 20000ms))
      << savedPick() << "\n" << SavedText();
}

// The visible message box of the process, and its text.
HWND MessageBoxOf(DWORD pid, std::string& text) {
  for (HWND w : VisibleTopLevelWindowsOf(pid))
    if (ClassOf(w) == "#32770") {
      text.clear();
      for (HWND s : Descendants(w, "Static")) text += WindowText(s) + "\n";
      return w;
    }
  return nullptr;
}

// The stored match mode ("exact_search") of the saved rule's caption criterion.
std::string SavedCaptionMode(const std::string& file, const std::string& ruleName) {
  auto storage = std::make_shared<TXMLStorage>();
  if (!storage->LoadFromFile(file)) return "<no file>";
  auto rule = Child(Child(Child(storage, "window_rules"), "content"), "window_rule", ruleName);
  auto criterions = Child(Child(Child(Child(Child(rule, "conditions"), "content"), "condition", "DefaultCondition"),
                                "criterions"),
                          "content");
  return ParamOf(Child(criterions, "criterion", "WINDOWCAPTIONCRITERION"), "exact_search");
}

// A param of a caption button of the saved rule, as stored ("<none>" when the button keeps the
// template's value).
std::string SavedButtonParam(const std::string& file, const std::string& ruleName, const std::string& button,
                             const std::string& param) {
  auto storage = std::make_shared<TXMLStorage>();
  if (!storage->LoadFromFile(file)) return "<no file>";
  auto rule = Child(Child(Child(storage, "window_rules"), "content"), "window_rule", ruleName);
  auto trigger = Child(Child(Child(rule, "triggers"), "content"), "trigger", "CaptionButtons");
  return ParamOf(Child(Child(Child(trigger, "agents"), "content"), "agent", button), param);
}

// The chosen rule's name clicked once more after a pause (a slow double click) is typed over in
// place, as everywhere on Windows; Enter takes the name and Ctrl+S saves it.
TEST_F(ConfigEditRoadTest, ASlowDoubleClickOnTheChosenRuleRenamesIt) {
  constexpr char kRenamed[] = "Gamma terminal";
  TProgram config(Program("ZelquarConfig.exe"), "");
  HWND main = nullptr, listWindow = nullptr;
  StartWithTheRules(config, main, listWindow);
  ASSERT_FALSE(HasFatalFailure());
  TRemoteList list(listWindow, config.Handle());
  const int gamma = list.Row("Gamma shell");
  ASSERT_GE(gamma, 0);
  ASSERT_TRUE(ChooseRow(list, gamma));
  WaitDoubleClickTime();
  ASSERT_FALSE(LabelEditorOf(listWindow)) << "choosing a rule starts no typing";
  // The second click after the double-click interval (again, should the click be lost).
  HWND label = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    if ((label = LabelEditorOf(listWindow)) != nullptr) return true;
    WaitDoubleClickTime();
    Click(list.LabelPoint(gamma));
    return PumpUntil([&] { return (label = LabelEditorOf(listWindow)) != nullptr; }, 2000ms);
  }, 20000ms)) << "the slow second click starts typing the name\n" << WindowTree(config.Pid());
  Shot("slow-rename");
  EXPECT_EQ(WindowText(label), "Gamma shell");
  ASSERT_TRUE(PutOnClipboard(kRenamed));
  Keys({VK_CONTROL, 'A'});
  Keys({VK_CONTROL, 'V'});
  ASSERT_TRUE(PumpUntil([&] { return WindowText(label) == kRenamed; }, 10000ms)) << WindowText(label);
  Keys({VK_RETURN});
  ASSERT_TRUE(PumpUntil([&] { return list.Row(kRenamed) >= 0 && !LabelEditorOf(listWindow); }, 10000ms))
      << ::testing::PrintToString(list.Texts());
  EXPECT_EQ(list.Row("Gamma shell"), -1);
  std::map<std::string, TSavedRule> expected;
  for (const auto& rule : kRules) expected[rule.Name] = {"<none>", "<none>", "<none>", rule.Class};
  expected.erase("Gamma shell");
  expected[kRenamed] = {"<none>", "<none>", "<none>", "ZqGammaClass"};
  ASSERT_TRUE(SaveWithCtrlS()) << "the rules were saved";
  EXPECT_EQ(SavedRulesWhenThey(expected), expected) << SavedText();
}

// A rule renamed in the list with F2 and given a caption pattern in its editor: the caption is
// switched on, compared as a regular expression, and a broken expression is refused by OK with a
// message (the editor stays, nothing is committed); the corrected one is saved with Ctrl+S, and
// after the program is closed and started again the list and the editor show all of it.
TEST_F(ConfigEditRoadTest, ARuleRenamedWithF2KeepsItsCaptionPatternAfterARestart) {
  constexpr char kRenamed[] = "Alpha reports";
  const std::string kBroken = "Report (", kPattern = "Report \\(\\d+\\)";
  const auto openEditor = [&](TProgram& config, HWND main, TRemoteList& list, const std::string& rule) {
    const int row = list.Row(rule);
    EXPECT_GE(row, 0) << rule;
    HWND editor = nullptr, caption = nullptr;
    return OpenRowEditor(config.Pid(), main, list, row, editor, caption) ? editor : nullptr;
  };
  // The caption row: its switch, its field, its match mode.
  struct TCaptionRow {
    HWND Switch = nullptr, Field = nullptr, Mode = nullptr;
  };
  const auto captionRow = [](HWND editor) {
    TCaptionRow row;
    row.Field = CaptionFieldOf(editor);
    if (!row.Field) return row;
    row.Switch = RowButtonOf(row.Field, false);
    const RECT f = ScreenRectOf(row.Field);
    for (HWND c : Descendants(::GetParent(row.Field), "ComboBox")) {
      const RECT r = ScreenRectOf(c);
      if (r.left >= f.right && r.top <= (f.top + f.bottom) / 2 && r.bottom >= (f.top + f.bottom) / 2) row.Mode = c;
    }
    return row;
  };
  const auto checked = [](HWND box) { return ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; };
  const auto mode = [](HWND combo) { return static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0)); };

  {
    TProgram config(Program("ZelquarConfig.exe"), "");
    HWND main = nullptr, listWindow = nullptr;
    StartWithTheRules(config, main, listWindow);
    ASSERT_FALSE(HasFatalFailure());
    TRemoteList list(listWindow, config.Handle());

    // F2 on the chosen rule: the name is typed in place (pasted over the selected old name). The
    // rule is chosen by a click from another row: a click on the chosen row would start typing
    // its name by itself, after the double-click time.
    const int alpha = list.Row("Alpha notes"), beta = list.Row("Beta paint");
    ASSERT_GE(alpha, 0);
    const auto labelEditor = [&] { return LabelEditorOf(listWindow); };
    for (const int row : {beta, alpha}) {
      WaitDoubleClickTime();
      ASSERT_TRUE(ClickUntil([&] { return list.LabelPoint(row); }, [&] { return list.Selected(row) && !list.Selected(row == alpha ? beta : alpha); }));
    }
    WaitDoubleClickTime();
    ASSERT_FALSE(labelEditor()) << "choosing a rule starts no typing";
    Keys({VK_F2});
    HWND label = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (label = labelEditor()) != nullptr; }, 10000ms))
        << "F2 starts typing the name\n" << WindowTree(config.Pid());
    ASSERT_TRUE(PasteOver(label, kRenamed)) << WindowText(label);
    Keys({VK_RETURN});
    ASSERT_TRUE(PumpUntil([&] { return list.Row(kRenamed) >= 0; }, 10000ms)) << ::testing::PrintToString(list.Texts());
    EXPECT_EQ(list.Row("Alpha notes"), -1);
    ASSERT_TRUE(PumpUntil([&] { return !labelEditor(); }, 10000ms));
    // The Enter that ended the typing opens no editor: a Down pressed after it, which the list
    // takes only once that Enter's release is behind it, moves the choice, and the program still
    // shows its main window alone.
    const int renamedRow = list.Row(kRenamed), nextRow = renamedRow == 0 ? 1 : 0;
    ASSERT_TRUE(PumpUntil([&] {
      if (list.Selected(nextRow)) return true;
      Keys({static_cast<WORD>(renamedRow == 0 ? VK_DOWN : VK_UP)});
      return PumpUntil([&] { return list.Selected(nextRow); }, 2000ms);
    }, 10000ms)) << "the list takes the keys after the rename";
    EXPECT_EQ(VisibleTopLevelWindowsOf(config.Pid()).size(), 1u) << WindowTree(config.Pid());

    // The editor of the renamed rule: the caption switched on and compared as a regular expression.
    HWND editor = openEditor(config, main, list, kRenamed);
    ASSERT_TRUE(editor) << WindowTree(config.Pid());
    Shot("b-editor");
    const auto fields = CriterionFieldsOf(editor);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(WindowText(fields[0]), "ZqAlphaClass") << "the class criterion is shown";
    TCaptionRow row = captionRow(editor);
    ASSERT_TRUE(row.Switch && row.Mode) << WindowTree(config.Pid());
    EXPECT_TRUE(checked(RowButtonOf(fields[0], false))) << "the class criterion is on";
    EXPECT_FALSE(checked(row.Switch)) << "a caption criterion starts off";
    EXPECT_EQ(mode(row.Mode), 1) << "and compares the whole caption";
    ASSERT_TRUE(BringForward(editor));
    Click(CentreOf(row.Switch));
    EXPECT_TRUE(PumpUntil([&] { return checked(row.Switch); }, 10000ms)) << "the click switches the caption on";
    Click(CentreOf(row.Mode));
    Keys({VK_END});
    Keys({VK_RETURN});
    EXPECT_TRUE(PumpUntil([&] { return mode(row.Mode) == 2; }, 10000ms)) << mode(row.Mode);

    // A broken expression: OK refuses it with a message and the editor stays.
    Click(CentreOf(row.Field));
    ASSERT_TRUE(PasteOver(row.Field, kBroken)) << WindowText(row.Field);
    Click(CentreOf(OkButtonOf(editor)));
    std::string message;
    HWND box = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (box = MessageBoxOf(config.Pid(), message)) != nullptr; }, 10000ms))
        << "OK says why it refuses\n" << WindowTree(config.Pid());
    Shot("b-refused");
    EXPECT_NE(message.find("regular expression \"Report (\", which is not a valid"), std::string::npos) << message;
    EXPECT_NE(message.find(kRenamed), std::string::npos) << message;
    ASSERT_TRUE(BringForward(box));
    Keys({VK_RETURN});
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 10000ms));
    EXPECT_TRUE(::IsWindowVisible(editor)) << "the editor stays with the edits";

    // Corrected and saved.
    ASSERT_TRUE(BringForward(editor));
    Click(CentreOf(row.Field));
    Keys({VK_END});
    Keys({VK_SHIFT, VK_HOME});
    ASSERT_TRUE(PasteOver(row.Field, kPattern)) << WindowText(row.Field);
    // The rule's title-bar buttons: roll-up switched on and minimize off by Space on their rows,
    // stay-on-top moved above roll-up with Ctrl+Up.
    ASSERT_TRUE(ShowEditorPage(editor, config.Handle(), 1)) << "the title-bar buttons' page";
    HWND buttonsWindow = nullptr;
    for (HWND l : Descendants(editor, "SysListView32"))
      if (::IsWindowVisible(l) && ::SendMessageW(l, LVM_GETITEMCOUNT, 0, 0) == 17) buttonsWindow = l;
    ASSERT_TRUE(buttonsWindow) << "the list of the rule's buttons\n" << WindowTree(config.Pid());
    TRemoteList buttons(buttonsWindow, config.Handle());
    const std::vector<std::string> rows = buttons.Texts();
    ASSERT_EQ(rows.size(), 17u);
    const std::vector<std::string> firstRows(rows.begin(), rows.begin() + 3);
    EXPECT_EQ(firstRows, (std::vector<std::string>{"Minimize to tray or screen", "Roll up window", "Stay on top"}));
    EXPECT_EQ(buttons.CheckState(0), 2);
    EXPECT_EQ(buttons.CheckState(1), 1);
    const auto chooseButton = [&](const std::string& text) {
      WaitDoubleClickTime();
      return PumpUntil([&] {
        const int row = buttons.Row(text);
        if (row >= 0 && buttons.Selected(row)) return true;
        if (row >= 0) Click(buttons.LabelPoint(row));
        return PumpUntil([&] { return buttons.Row(text) >= 0 && buttons.Selected(buttons.Row(text)); }, 1000ms);
      }, 10000ms);
    };
    ASSERT_TRUE(chooseButton("Roll up window"));
    Keys({VK_SPACE});
    EXPECT_TRUE(PumpUntil([&] { return buttons.CheckState(buttons.Row("Roll up window")) == 2; }, 10000ms));
    ASSERT_TRUE(chooseButton("Minimize to tray or screen"));
    Keys({VK_SPACE});
    EXPECT_TRUE(PumpUntil([&] { return buttons.CheckState(buttons.Row("Minimize to tray or screen")) == 1; }, 10000ms));
    ASSERT_TRUE(chooseButton("Stay on top"));
    Keys({VK_CONTROL, VK_UP});
    EXPECT_TRUE(PumpUntil([&] { return buttons.Row("Stay on top") == 1 && buttons.Row("Roll up window") == 2; }, 10000ms))
        << ::testing::PrintToString(buttons.Texts());
    Shot("b-buttons");

    // OK saves: the main window commits its copy and the rules file is written.
    const std::string before = SavedText();
    Click(CentreOf(OkButtonOf(editor)));
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(editor); }, 10000ms)) << "OK closes the editor";
    ASSERT_TRUE(BringForward(main));
    ASSERT_TRUE(PumpUntil([&] { return SavedText() != before; }, 30000ms)) << "the rules were saved\n" << Log();
    std::map<std::string, TSavedRule> expected;
    for (const auto& rule : kRules) expected[rule.Name] = {"<none>", "<none>", "<none>", rule.Class};
    expected.erase("Alpha notes");
    expected[kRenamed] = {"<none>", kPattern, "on", "ZqAlphaClass"};
    EXPECT_EQ(SavedRulesWhenThey(expected), expected) << SavedText() << "\n" << Log();
    EXPECT_EQ(SavedCaptionMode(FConfig.File("WindowRules.ini"), kRenamed), "-2");
    const std::string file = FConfig.File("WindowRules.ini");
    EXPECT_EQ(Truth(SavedButtonParam(file, kRenamed, "WindowRollup", "Enabled")), "on");
    EXPECT_EQ(Truth(SavedButtonParam(file, kRenamed, "AltMinimize", "Enabled")), "off");
    EXPECT_EQ(SavedButtonParam(file, kRenamed, "StayOnTop", "item_index"), "1");
    EXPECT_EQ(SavedButtonParam(file, kRenamed, "WindowRollup", "item_index"), "2");

    // Closed as the user closes it: nothing is left to ask about.
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !config.Running(); }, 20000ms)) << WindowTree(config.Pid());
  }

  TProgram config(Program("ZelquarConfig.exe"), "");
  HWND main = nullptr, listWindow = nullptr;
  StartWithTheRules(config, main, listWindow);
  ASSERT_FALSE(HasFatalFailure());
  TRemoteList list(listWindow, config.Handle());
  EXPECT_GE(list.Row(kRenamed), 0) << ::testing::PrintToString(list.Texts());
  HWND editor = openEditor(config, main, list, kRenamed);
  ASSERT_TRUE(editor) << WindowTree(config.Pid());
  const TCaptionRow row = captionRow(editor);
  ASSERT_TRUE(row.Switch && row.Mode);
  EXPECT_TRUE(checked(row.Switch));
  EXPECT_EQ(mode(row.Mode), 2);
  EXPECT_EQ(WindowText(row.Field), kPattern);

  // The editor as it shows the rule, against its picture: the window forward and the pointer
  // away. Text edges may differ on another machine: a few pixels in a thousand.
  ASSERT_TRUE(BringForward(editor));
  MouseAt({0, 0});
  const formstest::TPixels shown = SettledPicture(editor, editor);
  EXPECT_EQ(formstest::CompareWithGolden(GoldenPath("ruleeditor"), "ruleeditor", shown, 24, 0.004), "");
}

}  // namespace

namespace {

constexpr wchar_t kUnicodeTitle[] = L"\u00DCberblick \u6771\u4EAC \xD83D\xDE80";
constexpr wchar_t kUnicodeTyped[] = L" \u2713\u5927";
constexpr wchar_t kUnicodeClass[] = L"ZqUnicodePickTarget";

LRESULT CALLBACK PlainWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(wnd, msg, wParam, lParam);
}

// A window of another program whose title the ANSI code page cannot hold.
ZQ_TEST_CHILD(UnicodePickTarget) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &PlainWindowProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kUnicodeClass;
  ::RegisterClassW(&wc);
  HWND target = ::CreateWindowExW(0, kUnicodeClass, kUnicodeTitle, WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 700, 300,
                                  200, nullptr, nullptr, wc.hInstance, nullptr);
  return zqtest::RunWhileAnyWindow({target});
}

std::wstring WideWindowText(HWND wnd) {
  wchar_t text[256] = {};
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(wnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &ignored);
  return text;
}

// The caption criterion of the saved rule exactly (wide where the code page cannot hold it).
std::wstring SavedWideCaption(const std::string& file, const std::string& ruleName) {
  auto storage = std::make_shared<TXMLStorage>();
  if (!storage->LoadFromFile(file)) return L"<unreadable>";
  auto list = Child(Child(storage, "window_rules"), "content");
  for (int i = 0; list && i < list->GetChildCount("window_rule"); ++i) {
    auto rule = list->GetChild("window_rule", i);
    if (rule->GetParamValue("name", TXmlValue(std::string())) != ruleName) continue;
    auto criterions = Child(Child(Child(Child(Child(rule, "conditions"), "content"), "condition", "DefaultCondition"),
                                  "criterions"),
                            "content");
    auto param = Child(Child(Child(criterions, "criterion", "WINDOWCAPTIONCRITERION"), "params"), "param",
                       "criterion_text");
    if (!param) return L"<none>";
    std::wstring wide;
    return param->GetWideValue(wide) ? wide : AnsiToWide(param->GetValue());
  }
  return L"<no rule>";
}

}  // namespace

// The Unicode half of editing a rule: the picker reads a title beyond the ANSI code page from
// another program's window, more such text is typed after it, and after Ctrl+S, closing and
// starting the program again the rule's caption field shows exactly what was picked and typed.
TEST_F(ConfigEditRoadTest, AUnicodeTitlePickedAndTypedIsKeptThroughSaveAndRestart) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  zqtest::ChildProcess targets("UnicodePickTarget");
  HWND target = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    target = ::FindWindowW(kUnicodeClass, nullptr);
    return target && ::IsWindowVisible(target);
  }, 20000ms));
  const std::wstring expected = std::wstring(kUnicodeTitle) + kUnicodeTyped;

  // The rule's settings window, opened by a double click in the list; its caption field.
  const auto openRule = [&](TProgram& config, HWND& main, HWND& editor, HWND& caption) {
    HWND listWindow = nullptr;
    if (!WaitForMainWindow(config, main, listWindow)) return false;
    TRemoteList list(listWindow, config.Handle());
    if (!PumpUntil([&] { return list.Count() == 3; }, 10000ms) || !BringForward(main)) return false;
    const int alpha = list.Row("Alpha notes");
    return alpha >= 0 && OpenRowEditor(config.Pid(), main, list, alpha, editor, caption);
  };

  {
    TProgram config(Program("ZelquarConfig.exe"), "");
    ASSERT_TRUE(config.Started());
    HWND main = nullptr, editor = nullptr, caption = nullptr;
    ASSERT_TRUE(openRule(config, main, editor, caption)) << WindowTree(config.Pid());
    HWND picker = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (picker = DescendantOfSize(editor, 32, 32)) != nullptr; }, 10000ms))
        << WindowTree(config.Pid());
    ASSERT_TRUE(BringForward(editor));
    const auto titled = [&] { return WideWindowText(caption) == kUnicodeTitle; };
    EXPECT_EQ(AimPicker(picker, {editor}, target, titled), "") << "the picked title, whole: " << WindowText(caption);
    ASSERT_TRUE(zqtest::x::Release());
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(editor); }, 10000ms));
    EXPECT_TRUE(PumpUntil(titled, 10000ms)) << "the picked title, whole: " << WindowText(caption);

    // Typed after the title with real keyboard input.
    ASSERT_TRUE(BringForward(editor));
    Click(CentreOf(caption));
    Keys({VK_END});
    Settle(editor);
    zqtest::TypeUnicode(kUnicodeTyped);
    EXPECT_TRUE(PumpUntil([&] { return WideWindowText(caption) == expected; }, 10000ms)) << WindowText(caption);

    const HWND ok = OkButtonOf(editor);
    ASSERT_TRUE(ok) << WindowTree(config.Pid());
    ASSERT_TRUE(ClickToClose(editor, ok)) << "OK closes the window";
    ASSERT_TRUE(BringForward(main));
    Keys({VK_CONTROL, 'S'});
    EXPECT_TRUE(PumpUntil([&] { return SavedWideCaption(FConfig.File("WindowRules.ini"), "Alpha notes") == expected; },
                          20000ms))
        << SavedText();
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(config.Ended()) << "the saved program closes without a question\n" << WindowTree(config.Pid());
  }

  TProgram again(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(again.Started());
  HWND main = nullptr, editor = nullptr, caption = nullptr;
  ASSERT_TRUE(openRule(again, main, editor, caption)) << WindowTree(again.Pid());
  EXPECT_TRUE(PumpUntil([&] { return WideWindowText(caption) == expected; }, 10000ms))
      << "the reopened rule shows the text whole: " << WindowText(caption);
}
