// Several rules at once, in the real configuration program with real mouse and keyboard input: rules
// marked in the rule list with Ctrl clicks are deleted after one question and are gone from the
// saved file; the rules also stand in the navigation tree under "Window rules" once it is opened,
// each with its switch as a check box, where a check-box click switches the rule, a Shift click marks several that
// Del deletes after one question, and a drag puts a rule in another's place.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/config/ConfigRoadKit.h"
#include "tests/config/GoldenImage.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;

const std::string kRules = PlainRulesFile({{"Alpha notes"}, {"Beta paint", false}, {"Gamma shell"}, {"Delta mail"}});

// The names of the rules in the file, in its order (the default rule, stored beside them, aside).
std::vector<std::string> StoredRuleNames(const std::string& text) {
  std::vector<std::string> names;
  const std::string open = "<window_rule name=\"";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const size_t start = at + open.size();
    std::string name = text.substr(start, text.find('"', start) - start);
    if (name != "DefaultWindowRule") names.push_back(std::move(name));
  }
  return names;
}

// The rule's part of the file (empty when it is not there).
std::string StoredRule(const std::string& text, const std::string& name) {
  const size_t at = text.find("<window_rule name=\"" + name + "\"");
  if (at == std::string::npos) return {};
  return text.substr(at, text.find("</window_rule>", at) - at);
}

// What the tree of another process says about a node's check box.
class TRemoteTreeChecks {
 public:
  TRemoteTreeChecks(HWND tree, HANDLE process) : FTree(tree), FBuffer(process, 1024) {}
  // 1 unchecked, 2 checked, 0 no check box.
  int CheckState(HTREEITEM node) const {
    return static_cast<int>((::SendMessageW(FTree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(node),
                                            TVIS_STATEIMAGEMASK) &
                             TVIS_STATEIMAGEMASK) >> 12);
  }
  // The screen point of the node's check box, found by hit tests along its line.
  std::optional<POINT> CheckBoxPoint(HTREEITEM node) const {
    RECT line{};
    std::memcpy(&line, &node, sizeof(node));
    if (!FBuffer.Write(&line, sizeof(line)) ||
        !::SendMessageW(FTree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(FBuffer.Address())))
      return std::nullopt;
    FBuffer.Read(&line, sizeof(line));
    const int y = (line.top + line.bottom) / 2;
    for (int x = line.left; x < line.right; ++x) {
      TVHITTESTINFO info{};
      info.pt = {x, y};
      FBuffer.Write(&info, sizeof(info));
      ::SendMessageW(FTree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(FBuffer.Address()));
      FBuffer.Read(&info, sizeof(info));
      if (info.flags & TVHT_ONITEMSTATEICON) {
        POINT p{x + 5, y};
        ::ClientToScreen(FTree, &p);
        return p;
      }
    }
    return std::nullopt;
  }

 private:
  HWND FTree;
  TRemoteBuffer FBuffer;
};

class ConfigRuleMarkingRoad : public TConfigRoadFixture {
 protected:
  void SetUp() override {
    Prepare(kRules);
    ASSERT_NO_FATAL_FAILURE(StartForward(FProgramRun, FMain, FListWindow));
  }
  DWORD Pid() const { return FProgramRun->Pid(); }
  HANDLE Process() const { return FProgramRun->Handle(); }
  std::string Rules() const { return FConfig.Read("WindowRules.ini"); }
  // The rules tree of the navigation column.
  HWND RulesTree() const {
    for (HWND t : ShownTrees(FMain))
      if (TRemoteTree(t, Process()).Find("Window rules")) return t;
    return nullptr;
  }
  // Opens the "Window rules" node as the user does: chosen by a click, opened with the right arrow
  // key; then the tree shows the rules under it.
  bool OpenRulesNode(const TRemoteTree& tree) {
    WaitDoubleClickTime();
    if (!ClickUntil([&] {
          const auto at = tree.Point(tree.Find("Window rules"));
          return at ? *at : POINT{0, 0};
        }, [&] { return tree.SelectedText() == "Window rules" && FocusOf(FMain) == tree.Window(); }))
      return false;
    Keys({VK_RIGHT});
    return PumpUntil([&] { return tree.Visible().size() > 3; }, 10000ms);
  }
  // Answers the one question that the deletion asks with Yes, and tells how many were asked.
  int AnswerQuestionsWithYes(const std::function<bool()>& done) {
    int asked = 0;
    PumpUntil([&] {
      for (HWND box : ShownOfClass(Pid(), "#32770")) {
        ++asked;
        EXPECT_NE(QueryText(box).find("Delete the selected window rules?"), std::string::npos) << QueryText(box);
        Answer(box, 'Y');
      }
      return done() && ShownOfClass(Pid(), "#32770").empty();
    }, 15000ms);
    return asked;
  }
  // Ctrl+S, then the file once it holds something else than the old text.
  std::string SaveAndRead(const std::string& before) {
    EXPECT_TRUE(BringForward(FMain));
    Keys({VK_CONTROL, 'S'});
    std::string now;
    // Whole: a read while the program writes sees part of the file.
    PumpUntil([&] { return (now = Rules()) != before && now.find("</BL>") != std::string::npos; }, 20000ms);
    return now;
  }

  std::unique_ptr<TProgram> FProgramRun;
  HWND FMain = nullptr, FListWindow = nullptr;
};

// Three of the four rules marked with Ctrl clicks (the first is chosen by a plain click): Del asks
// once, Yes removes the three from the list, and after saving the file holds only the fourth.
TEST_F(ConfigRuleMarkingRoad, ThreeRulesMarkedWithCtrlClicksAreDeletedAfterOneQuestion) {
  TRemoteList list(FListWindow, Process());
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 4; }, 10000ms)) << list.Count();
  const auto selected = [&] {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
      if (list.Selected(i)) names.push_back(list.Text(i));
    return names;
  };
  // A pointer notice under Wine can take the Ctrl away before the press is read (see Settle): the
  // click then chose the one row, and the road starts again from the first.
  int attempts = 0;
  EXPECT_TRUE(PumpUntil([&] {
    ++attempts;
    if (!ChooseRow(list, list.Row("Alpha notes"))) return false;
    for (const char* name : {"Gamma shell", "Delta mail"}) {
      const size_t before = selected().size();
      WaitDoubleClickTime();
      ModifierClick(FListWindow, list.IconPoint(list.Row(name)), VK_CONTROL);
      if (!PumpUntil([&] { return selected().size() == before + 1; }, 3000ms)) return false;
    }
    return true;
  }, 90000ms)) << attempts << " attempts";
  // The list shows the rules sorted by name.
  ASSERT_EQ(selected(), (std::vector<std::string>{"Alpha notes", "Delta mail", "Gamma shell"}));

  const std::string before = Rules();
  Keys({VK_DELETE});
  EXPECT_EQ(AnswerQuestionsWithYes([&] { return list.Count() == 1; }), 1) << WindowTree(Pid());
  ASSERT_EQ(list.Texts(), (std::vector<std::string>{"Beta paint"}));
  const std::string saved = SaveAndRead(before);
  EXPECT_EQ(StoredRuleNames(saved), (std::vector<std::string>{"Beta paint"})) << saved;
  // Which page shows a rule is the program's business, never the file's.
  EXPECT_EQ(saved.find("ControlToContextAssignment"), std::string::npos) << saved;
}

// The tree shows every rule under "Window rules" with its switch (a picture of it holds that);
// a click on a rule's check box switches the rule, which the list shows and the file keeps.
// Two rules marked in the tree with a click and a Shift click are deleted with Del after one
// question, from the tree, the list and the saved file.
TEST_F(ConfigRuleMarkingRoad, TheTreeSwitchesAndDeletesTheMarkedRules) {
  TRemoteList list(FListWindow, Process());
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 4; }, 10000ms)) << list.Count();
  HWND treeWindow = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (treeWindow = RulesTree()) != nullptr; }, 10000ms)) << WindowTree(Pid());
  TRemoteTree tree(treeWindow, Process());
  TRemoteTreeChecks checks(treeWindow, Process());
  // Shut at first: the column looks as it did before any rule was made.
  ASSERT_EQ(tree.Visible(), (std::vector<std::string>{"Window rules", "Default rule", "Excluded windows"}));
  ASSERT_TRUE(OpenRulesNode(tree)) << ::testing::PrintToString(tree.Visible());
  ASSERT_EQ(tree.Visible(), (std::vector<std::string>{"Window rules", "Alpha notes", "Beta paint", "Gamma shell",
                                                      "Delta mail", "Default rule", "Excluded windows"}));
  for (const char* name : {"Window rules", "Default rule", "Excluded windows"})
    EXPECT_EQ(checks.CheckState(tree.Find(name)), 0) << name;
  for (const char* name : {"Alpha notes", "Gamma shell", "Delta mail"})
    EXPECT_EQ(checks.CheckState(tree.Find(name)), 2) << name;
  EXPECT_EQ(checks.CheckState(tree.Find("Beta paint")), 1);
  MouseAt({0, 0});
  EXPECT_EQ(formstest::CompareWithGolden(GoldenPath("rules_tree_checked"), "rules_tree_checked",
                                         SettledPicture(FMain, treeWindow), 24, 0.002),
            "");

  // The switch: Beta paint on by its check box in the tree.
  const auto box = checks.CheckBoxPoint(tree.Find("Beta paint"));
  ASSERT_TRUE(box);
  WaitDoubleClickTime();
  // One click, which the tree has the focus for: a second one would switch the rule off again.
  Click(*box);
  ASSERT_TRUE(PumpUntil([&] { return checks.CheckState(tree.Find("Beta paint")) == 2; }, 10000ms));
  EXPECT_TRUE(PumpUntil([&] { return list.CheckState(list.Row("Beta paint")) == 2; }, 10000ms))
      << "the list shows the switch";

  // Gamma shell chosen, Delta mail marked with it by a Shift click.
  const auto pointOf = [&](const char* name) {
    const auto at = tree.Point(tree.Find(name));
    return at ? *at : POINT{0, 0};
  };
  const auto chooseGamma = [&] {
    WaitDoubleClickTime();
    return ClickUntil([&] { return pointOf("Gamma shell"); },
                      [&] { return tree.SelectedText() == "Gamma shell" && FocusOf(FMain) == treeWindow; });
  };
  ASSERT_TRUE(chooseGamma());
  // A rule's node shows the rules' page.
  EXPECT_TRUE(::IsWindowVisible(FListWindow)) << WindowTree(Pid());
  const std::string before = Rules();
  // Under Wine a pointer notice can take the Shift away before the press is read (see Settle): the
  // click then chose Delta mail alone, and the road starts again from Gamma shell. A Shift click
  // marks the range (drawn so) and leaves Gamma shell the chosen node.
  int attempts = 0;
  ASSERT_TRUE(PumpUntil([&] {
    ++attempts;
    if (!chooseGamma()) return false;
    WaitDoubleClickTime();
    ShiftClick(treeWindow, pointOf("Delta mail"));
    // A marked node is drawn in the selection's colours.
    const auto drawnMarked = [&] {
      const POINT at = pointOf("Delta mail");
      const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
      HDC screen = ::GetDC(nullptr);
      bool found = false;
      for (int dx = -4; dx < 60 && !found; ++dx) found = ::GetPixel(screen, at.x + dx, at.y) == highlight;
      ::ReleaseDC(nullptr, screen);
      return found;
    };
    return PumpUntil(drawnMarked, 3000ms) && !PumpUntil([&] { return tree.SelectedText() != "Gamma shell"; }, 1500ms);
  }, 90000ms)) << attempts << " attempts, " << tree.SelectedText();
  Shot("tree_marked");

  EXPECT_EQ(checks.CheckState(tree.Find("Beta paint")), 2) << "marking leaves the switches alone";
  Keys({VK_DELETE});
  EXPECT_EQ(AnswerQuestionsWithYes([&] { return list.Count() == 2; }), 1) << WindowTree(Pid());
  EXPECT_EQ(list.Texts(), (std::vector<std::string>{"Alpha notes", "Beta paint"}));
  EXPECT_TRUE(PumpUntil([&] {
    return tree.Visible() == std::vector<std::string>{"Window rules", "Alpha notes", "Beta paint", "Default rule",
                                                      "Excluded windows"};
  }, 10000ms));
  const std::string saved = SaveAndRead(before);
  EXPECT_EQ(StoredRuleNames(saved), (std::vector<std::string>{"Alpha notes", "Beta paint"})) << saved;
  // Switched on: the stored "off" is gone (on is the default, which the file leaves out).
  EXPECT_NE(StoredRule(saved, "Beta paint"), "") << saved;
  EXPECT_NE(StoredBool(StoredRule(saved, "Beta paint"), "Enabled"), std::optional<bool>(false)) << saved;
}

// A rule dragged in the tree onto another takes its place: Delta mail dropped on Alpha notes stands
// first, in the tree and in the saved file.
TEST_F(ConfigRuleMarkingRoad, ARuleDraggedInTheTreeTakesTheTargetsPlace) {
  TRemoteList list(FListWindow, Process());
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 4; }, 10000ms)) << list.Count();
  HWND treeWindow = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (treeWindow = RulesTree()) != nullptr; }, 10000ms)) << WindowTree(Pid());
  TRemoteTree tree(treeWindow, Process());
  ASSERT_TRUE(OpenRulesNode(tree)) << ::testing::PrintToString(tree.Visible());
  const auto pointOf = [&](const char* name) {
    const auto at = tree.Point(tree.Find(name));
    return at ? POINT{at->x + 10, at->y} : POINT{0, 0};
  };
  const std::vector<std::string> moved{"Window rules", "Delta mail", "Alpha notes", "Beta paint", "Gamma shell",
                                       "Default rule", "Excluded windows"};
  const std::string before = Rules();
  // The press, a move in steps past the drag distance onto the target, and the release. Under Wine
  // a move that X reports late can come after the release; then the drag is made again.
  ASSERT_TRUE(PumpUntil([&] {
    const POINT from = pointOf("Delta mail"), to = pointOf("Alpha notes");
    WaitDoubleClickTime();
    MouseAt(from);
    Settle(treeWindow);
    zqtest::SendMouseAt(MOUSEEVENTF_LEFTDOWN, from);
    Settle(treeWindow);
    for (int step = 1; step <= 8; ++step) {
      zqtest::SendMouseAt(0, {from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8});
      Settle(treeWindow);
    }
    zqtest::SendMouseAt(0, {to.x + 1, to.y});
    zqtest::SendMouseAt(0, to);
    Settle(treeWindow);
    zqtest::SendMouseAt(MOUSEEVENTF_LEFTUP, to);
    return PumpUntil([&] { return tree.Visible() == moved; }, 3000ms);
  }, 40000ms)) << ::testing::PrintToString(tree.Visible());
  const std::string saved = SaveAndRead(before);
  EXPECT_EQ(StoredRuleNames(saved),
            (std::vector<std::string>{"Delta mail", "Alpha notes", "Beta paint", "Gamma shell"}))
      << saved;
}

}  // namespace
