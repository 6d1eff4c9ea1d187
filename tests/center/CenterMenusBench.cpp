// Speed of the center's menus and of the event logger's line path, each beside the plain system
// calls it wraps, measured in the same run.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "center/uEventLogRoutines.h"
#include "center/uMenuManagerPlugin.h"
#include "support/InitLog.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinBench.h"

namespace {

// Closes the next menu window that opens (the measured time is until the menu is up).
class TMenuCloser {
 public:
  TMenuCloser()
      : FThread([this] {
          while (!FStop) {
            if (HWND menu = ::FindWindowA(MAKEINTATOM(0x8000), nullptr); menu && ::IsWindowVisible(menu))
              ::PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            ::Sleep(0);
          }
        }) {}
  ~TMenuCloser() {
    FStop = true;
    FThread.join();
  }

 private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

class THundredItems : public ICCMenuOwner {
 public:
  bool FillMenu(int, int, TCCMenuItemRef parent, ICCMenuManager& manager) override {
    for (int i = 0; i < 100; ++i) manager.AddMenuItem(parent, "Item & " + std::to_string(i), this, i);
    return true;
  }
  void ExecuteMenuItem(int, int, intptr_t) override {}
};

LRESULT CALLBACK PlainOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcA(window, message, wParam, lParam);
}

// The least an owner-drawn menu costs: fixed item sizes and one text per drawn item (how much of
// the managed menu's time owner drawing itself takes under this system).
LRESULT CALLBACK MinimalOwnerDrawProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MEASUREITEM) {
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    measure->itemWidth = 120;
    measure->itemHeight = 20;
    return TRUE;
  }
  if (message == WM_DRAWITEM) {
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    RECT r = draw->rcItem;
    ::FillRect(draw->hDC, &r, ::GetSysColorBrush(COLOR_MENU));
    const std::string text = "Item " + std::to_string(draw->itemID);
    ::DrawTextA(draw->hDC, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER);
    return TRUE;
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ZQ_WINBENCH(Menu100ItemsManaged) {
  auto manager = std::make_shared<TMenuManagerPlugin>();
  auto owner = std::make_shared<THundredItems>();
  TMenuCloser closer;
  state.Run([&] { manager->ShowMenu(POINT{100, 100}, false, nullptr, 0, 0, owner); });
}

// The build half alone (items, owners, the menu handle), without showing.
ZQ_WINBENCH(Menu100ItemsManagedBuildOnly) {
  auto manager = std::make_shared<TMenuManagerPlugin>();
  auto owner = std::make_shared<THundredItems>();
  state.Run([&] { ::DestroyMenu(manager->BuildMenuHandle(0, 0, owner, true)); });
}

ZQ_WINBENCH(Menu100ItemsPlainWin32) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &PlainOwnerProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZqPlainMenuOwner";
  ::RegisterClassA(&wc);
  HWND window = ::CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  TMenuCloser closer;
  state.Run([&] {
    HMENU menu = ::CreatePopupMenu();
    for (int i = 0; i < 100; ++i)
      ::AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), ("Item && " + std::to_string(i)).c_str());
    ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 100, 100, 0, window, nullptr);
    ::DestroyMenu(menu);
  });
  ::DestroyWindow(window);
}

ZQ_WINBENCH(Menu100ItemsMinimalOwnerDrawn) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &MinimalOwnerDrawProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZqMinimalOwnerDrawMenuOwner";
  ::RegisterClassA(&wc);
  HWND window = ::CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  TMenuCloser closer;
  state.Run([&] {
    HMENU menu = ::CreatePopupMenu();
    for (int i = 0; i < 100; ++i) ::AppendMenuA(menu, MF_OWNERDRAW, static_cast<UINT_PTR>(i + 1), nullptr);
    ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 100, 100, 0, window, nullptr);
    ::DestroyMenu(menu);
  });
  ::DestroyWindow(window);
}

ZQ_WINBENCH(EventLineCleanedAndWritten) {
  zqtest::TempFolder folder;
  SetProcessConfigFolder(folder.Path().string() + "\\");
  const std::string line = "00000A10;00000B20;ControlCenter;Rule;Applied;Some window caption;Notepad";
  state.SetItemsPerCall(1);
  state.Run([&] { WriteInitLog(CleanClientLogLine(line)); });
  SetProcessConfigFolder(std::string());
}

ZQ_WINBENCH(EventLineWrittenAlone) {
  zqtest::TempFolder folder;
  SetProcessConfigFolder(folder.Path().string() + "\\");
  const std::string line = "00000A10;00000B20;ControlCenter;Rule;Applied;Some window caption;Notepad";
  state.SetItemsPerCall(1);
  state.Run([&] { WriteInitLog(line); });
  SetProcessConfigFolder(std::string());
}
