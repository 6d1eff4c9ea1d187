// The bar between the exclusion list and the exclusion's editor below it, dragged with the real
// mouse: the list grows by the distance dragged, past what the page has room for if need be, and
// the next start of the program shows the list as the user left it.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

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

class ConfigListSplitRoadTest : public TConfigRoadFixture {
 protected:
  void SetUp() override { Prepare(kRules); }

  bool Start(std::unique_ptr<TProgram>& program, HWND& main) {
    HWND rules = nullptr;
    program = std::make_unique<TProgram>(Program("ZelquarConfig.exe"), "");
    return program->Started() && WaitForMainWindow(*program, main, rules);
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

TEST_F(ConfigListSplitRoadTest, TheDraggedBarGivesTheListRoomAndTheNextStartKeepsIt) {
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
      if (step == 5) EXPECT_TRUE(PumpUntil([&] { return HeightOf(list) == before + kDragged / 2; }, 10000ms))
          << HeightOf(list) << " halfway, from " << before;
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

}  // namespace
