// The menu manager: menus built from what owners add, chosen by keyboard on the handler thread's
// path and from another thread, merged handles and their commands, closing, and refused builds.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "center/uMenuManagerPlugin.h"
#include "tests/testlib/WinTest.h"

namespace {

struct TChoice {
  int Context1, Context2;
  intptr_t Value;
};

class TestOwner : public ICCMenuOwner {
 public:
  bool FillMenu(int, int, TCCMenuItemRef parent, ICCMenuManager& manager) override {
    if (Empty) return false;
    manager.AddMenuItem(parent, "A&B", this, 7);
    manager.AddMenuItem(parent, "-", nullptr, 0);
    auto second = manager.AddMenuItem(parent, "Second", this, 9);
    manager.SetMenuItemShortCut(second, "Ctrl+S");
    auto sub = manager.AddMenuItem(parent, "More", this, 0);
    manager.AddMenuItem(sub, "Inner", this, 11);
    auto wide = manager.AddMenuItem(parent, "41002600", this, 12);
    manager.SetMenuItemState(wide, kMenuStateWideCaption, true);
    auto disabled = manager.AddMenuItem(parent, "Off", this, 13);
    manager.SetMenuItemState(disabled, kMenuStateEnabled, false);
    // Not an item of this menu: ignored.
    Foreign = manager.AddMenuItem(reinterpret_cast<TCCMenuItemRef>(this), "x", this, 1);
    return true;
  }
  void ExecuteMenuItem(int context1, int context2, intptr_t value) override {
    Choices.push_back({context1, context2, value});
  }
  bool Empty = false;
  TCCMenuItemRef Foreign = reinterpret_cast<TCCMenuItemRef>(1);
  std::vector<TChoice> Choices;
};

std::wstring MenuText(HMENU menu, int position) {
  wchar_t text[128] = {};
  ::GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return text;
}

// Waits for the modal menu of any thread of this process and answers it with keys (or closes it).
std::thread AnswerMenu(const std::vector<WPARAM>& keys, std::atomic<bool>& done) {
  return std::thread([keys, &done] {
    for (int i = 0; i < 400 && !done; ++i) {
      if (HWND menu = zqtest::OwnShownMenu()) {
        for (WPARAM key : keys) ::PostMessageA(menu, WM_KEYDOWN, key, 0);
        return;
      }
      ::Sleep(25);  // polling for the menu window of another thread's modal loop
    }
  });
}

TEST(MenuManager, AMenuChosenByKeyboardFromTwoThreadsReachesItsOwnerWithContextsAndValue) {
  auto manager = std::make_shared<TMenuManagerPlugin>();
  for (int round = 0; round < 2; ++round) {
    auto owner = std::make_shared<TestOwner>();
    bool shown = false;
    auto show = [&] {
      std::atomic<bool> done{false};
      // Down twice: the first item, then past the separator to "Second".
      auto keys = AnswerMenu({VK_DOWN, VK_DOWN, VK_RETURN}, done);
      shown = manager->ShowMenu(POINT{200, 200}, false, nullptr, 3, 4, owner);
      done = true;
      keys.join();
    };
    if (round == 0)
      show();
    else
      std::thread(show).join();
    ASSERT_TRUE(shown) << round;
    ASSERT_EQ(owner->Choices.size(), 1u) << round;
    EXPECT_EQ(owner->Choices[0].Context1, 3);
    EXPECT_EQ(owner->Choices[0].Context2, 4);
    EXPECT_EQ(owner->Choices[0].Value, 9);
    EXPECT_EQ(owner->Foreign, nullptr);
  }
}

// The item marked selected is highlighted when the menu opens: Enter alone takes it. A later
// mark wins over an earlier one; separators are not counted.
TEST(MenuManager, TheItemMarkedSelectedIsTheOneEnterTakes) {
  class TSelectedOwner : public ICCMenuOwner {
   public:
    bool FillMenu(int, int, TCCMenuItemRef parent, ICCMenuManager& manager) override {
      manager.AddMenuItem(parent, "First", this, 1);
      auto second = manager.AddMenuItem(parent, "Second", this, 2);
      manager.SetMenuItemState(second, kMenuStateSelected, true);
      manager.AddMenuItem(parent, "-", nullptr, 0);
      auto third = manager.AddMenuItem(parent, "Third", this, 3);
      manager.SetMenuItemState(third, kMenuStateSelected, true);
      manager.AddMenuItem(parent, "Fourth", this, 4);
      return true;
    }
    void ExecuteMenuItem(int, int, intptr_t value) override { Values.push_back(value); }
    std::vector<intptr_t> Values;
  };
  auto manager = std::make_shared<TMenuManagerPlugin>();
  auto owner = std::make_shared<TSelectedOwner>();
  std::atomic<bool> done{false};
  auto keys = AnswerMenu({VK_RETURN}, done);
  ASSERT_TRUE(manager->ShowMenu(POINT{200, 200}, false, nullptr, 0, 0, owner));
  done = true;
  keys.join();
  EXPECT_EQ(owner->Values, (std::vector<intptr_t>{3}));
}

TEST(MenuManager, AMenuHandleShowsOwnersTextsAndRunsItsCommandsOnly) {
  auto manager = std::make_shared<TMenuManagerPlugin>();
  auto owner = std::make_shared<TestOwner>();
  HMENU menu = manager->BuildMenuHandle(5, 6, owner);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(MenuText(menu, 0), L"A&&B");  // the ampersand shows as itself
  EXPECT_EQ(MenuText(menu, 2), L"Second\tCtrl+S");
  EXPECT_EQ(MenuText(menu, 4), L"A&&");   // wide caption decoded
  EXPECT_NE(::GetSubMenu(menu, 3), nullptr);
  const UINT inner = ::GetMenuItemID(::GetSubMenu(menu, 3), 0);
  const UINT disabled = ::GetMenuItemID(menu, 5);
  ::DestroyMenu(menu);

  manager->ExecuteCommand(inner);
  manager->ExecuteCommand(disabled);  // a disabled item cannot be clicked
  manager->ExecuteCommand(9999);
  ASSERT_EQ(owner->Choices.size(), 1u);
  EXPECT_EQ(owner->Choices[0].Value, 11);
  EXPECT_EQ(owner->Choices[0].Context1, 5);
  EXPECT_EQ(owner->Choices[0].Context2, 6);

  owner->Empty = true;
  EXPECT_EQ(manager->BuildMenuHandle(1, 0, owner), nullptr);
  EXPECT_EQ(manager->BuildMenuHandle(1, 0, nullptr), nullptr);
  // After a shown menu's build, merged command ids run nothing.
  owner->Empty = false;
  std::atomic<bool> done{false};
  auto keys = AnswerMenu({VK_ESCAPE}, done);
  manager->ShowMenu(POINT{100, 100}, false, nullptr, 0, 0, owner);
  done = true;
  keys.join();
  manager->ExecuteCommand(inner);
  EXPECT_EQ(owner->Choices.size(), 1u);
}

TEST(MenuManager, CloseMenuEndsAShownMenuAndABuildMeanwhileIsRefused) {
  auto manager = std::make_shared<TMenuManagerPlugin>();
  auto owner = std::make_shared<TestOwner>();
  std::atomic<bool> refused{false}, closed{false};
  std::thread closer([&] {
    for (int i = 0; i < 400 && !manager->IsShowing(); ++i) ::Sleep(25);
    refused = manager->BuildMenuHandle(0, 0, std::make_shared<TestOwner>()) == nullptr;
    manager->CloseMenu();
    closed = true;
  });
  EXPECT_TRUE(manager->ShowMenu(POINT{150, 150}, false, nullptr, 0, 0, owner));
  closer.join();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(owner->Choices.empty());
}

TEST(MenuManager, CloseMenuWithNoMenuTypesNothingIntoTheFocusedWindow) {
  HWND edit = ::CreateWindowExA(0, "EDIT", "kept", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 60, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  ::SetForegroundWindow(edit);
  ::SetFocus(edit);
  ::SendMessageA(edit, EM_SETSEL, 0, -1);
  auto manager = std::make_shared<TMenuManagerPlugin>();
  manager->CloseMenu();
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
  char text[32] = {};
  ::GetWindowTextA(edit, text, sizeof(text));
  EXPECT_STREQ(text, "kept");
  ::DestroyWindow(edit);
}

}  // namespace
