// Speed of the center's menus and of the event logger's line path, each beside the plain system
// calls it wraps, measured in the same run.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <commctrl.h>

#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "center/uEventLogRoutines.h"
#include "center/uLogConsoleWindowPlugin.h"
#include "center/uMenuManagerPlugin.h"
#include "center/uUnhideMenuRoutines.h"
#include "support/GeneralClasses.h"
#include "support/InitLog.h"
#include "tests/center/CenterAppHarness.h"
#include "tests/center/LogConsoleCenter.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinBench.h"
#include "tests/testlib/WinTest.h"

namespace {

// Closes the next menu window that opens (the measured time is until the menu is up).
class TMenuCloser {
 public:
  TMenuCloser()
      : FThread([this] {
          while (!FStop) {
            if (HWND menu = zqtest::OwnShownMenu())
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

// The unhide menu's own part for 100 hidden windows, as its plugin fills it: the list planned
// from the entries (tray windows, a separator, edge windows; every fifth caption wide), every
// line with the window's icon, shown by the menu manager. Beside Menu100ItemsPlainWin32.
class TUnhideHundred : public ICCMenuOwner {
 public:
  TUnhideHundred() {
    for (int i = 0; i < 100; ++i) {
      TUnhideEntry entry;
      entry.Window = static_cast<uintptr_t>(0x10000 + i);
      entry.Mode = i < 50 ? "tray" : "edge";
      entry.Caption = (i % 5 ? L"Document " : L"\u6587\u66F8 ") + std::to_wstring(i) + L" - Editor";
      FEntries.push_back(entry);
    }
  }
  bool FillMenu(int, int, TCCMenuItemRef parent, ICCMenuManager& manager) override {
    manager.AddMenuItem(parent, "Unhide all", this, 1);
    manager.AddMenuItem(parent, "-", nullptr, 0);
    const auto survives = [](const std::wstring& text) {
      for (wchar_t c : text)
        if (c > 0x7F) return false;
      return true;
    };
    const auto toAnsi = [](const std::wstring& text) { return std::string(text.begin(), text.end()); };
    for (const auto& line : PlanUnhideMenu(FEntries, survives, toAnsi)) {
      if (line.Separator) {
        manager.AddMenuItem(parent, "-", nullptr, 0);
        continue;
      }
      TCCMenuItemRef item = manager.AddMenuItem(parent, line.Caption, this, static_cast<intptr_t>(line.Window));
      if (line.Wide) manager.SetMenuItemState(item, kMenuStateWideCaption, true);
      manager.SetMenuItemIcon(item, FIcon);
    }
    return true;
  }
  void ExecuteMenuItem(int, int, intptr_t) override {}

 private:
  std::vector<TUnhideEntry> FEntries;
  HICON FIcon = ::LoadIconA(nullptr, IDI_APPLICATION);
};

ZQ_WINBENCH(UnhideMenu100WindowsManaged) {
  auto manager = std::make_shared<TMenuManagerPlugin>();
  auto owner = std::make_shared<TUnhideHundred>();
  TMenuCloser closer;
  state.Run([&] { manager->ShowMenu(POINT{100, 100}, false, nullptr, 0, 0, owner); });
}

// Its build half alone (lines, owners, icons into the image list, the menu handle).
ZQ_WINBENCH(UnhideMenu100WindowsBuildOnly) {
  auto manager = std::make_shared<TMenuManagerPlugin>();
  auto owner = std::make_shared<TUnhideHundred>();
  state.Run([&] { ::DestroyMenu(manager->BuildMenuHandle(0, 0, owner, true)); });
}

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

namespace {

const zqtest::TLogConsoleCenter kConsole("LogConsoleBench");

// A center application object with the log console holding 1000 rule reports.
class TConsoleWithThousandEvents {
 public:
  TConsoleWithThousandEvents() {
    kConsole.DeleteKey();
    if (!FCenter.Start()) std::abort();
    FCenter.App->SetRunning(true);
    FObject = FCenter.Object;
    Console = std::dynamic_pointer_cast<TLogConsoleWindowPlugin>(FObject->FindObject("plugins/LogConsoleWindow"));
    for (int i = 0; i < 1000; ++i)
      zqtest::ReportRuleEvent(FObject, "Window caption " + std::to_string(i), kEventNewWindow, kRuleTypeSpecific);
    Console->ShowConsole();
  }
  ~TConsoleWithThousandEvents() {
    Console.reset();
    FObject.reset();
    FCenter.Stop();
    kConsole.DeleteKey();
  }
  std::shared_ptr<TLogConsoleWindowPlugin> Console;

 private:
  zqtest::TCenterAppHarness FCenter{"zq_lcb", kConsole.Description.c_str()};
  IBOMObjectPtr FObject;
};

}  // namespace

ZQ_WINBENCH(RefillList1000Events) {
  TConsoleWithThousandEvents console;
  state.Run([&] { console.Console->RefillList(false); });
  // A run that filled nothing measured nothing.
  if (::SendMessageA(console.Console->ListWindow(), LVM_GETITEMCOUNT, 0, 0) != 1000) std::abort();
}

// The same rows and cells typed straight into a list view of the same columns.
ZQ_WINBENCH(PlainListView1000Rows) {
  TConsoleWithThousandEvents console;
  HWND list = console.Console->ListWindow();
  const int columns = Header_GetItemCount(ListView_GetHeader(list));
  std::vector<std::vector<std::string>> rows(1000);
  for (int r = 0; r < 1000; ++r) {
    std::string line = console.Console->GetRowText(r);
    size_t from = 0;
    for (int c = 0; c < columns; ++c) {
      const size_t tab = line.find('\t', from);
      rows[static_cast<size_t>(r)].push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      from = tab == std::string::npos ? line.size() : tab + 1;
    }
  }
  state.Run([&] {
    ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (auto& cells : rows) {
      LVITEMA item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.pszText = cells[0].data();
      const auto row = ::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
      for (size_t c = 1; c < cells.size(); ++c) {
        LVITEMA sub{};
        sub.iSubItem = static_cast<int>(c);
        sub.pszText = cells[c].data();
        ::SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
      }
    }
    ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
  });
}
