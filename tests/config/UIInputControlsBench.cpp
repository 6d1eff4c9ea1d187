// The input and command controls' cost over plain windows: realizing a page of 60 edits, check
// boxes and combo boxes against creating the same system windows, one round of command states
// over 300 tool-bar buttons and command buttons against the same enable calls without controls,
// and characters typed by real input into a bound edit against a plain EDIT window.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_ButtonControls.h"
#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/BOM_UI_ToolBar.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "config/controls/UIControlWidgets.h"
#include "config/forms/Forms.h"
#include "uicore/BOM_UI_Commands.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/FormsTestKit.h"
#include "tests/testlib/WinBench.h"

namespace {

void Prepare() {
  RegisterUICommandClasses();
  RegisterUIEditControlClasses();
  RegisterUIButtonControlClasses();
  RegisterUIToolItemClasses();
  RegisterUIToolBarClass();
  InstallFormsWidgets();
  SetElementDPIProvider([](const IBOMObject*) { return 96; });
}

// Three columns of twenty: edits, check boxes and combo boxes with three entries.
std::string InputPage() {
  std::string content;
  for (int i = 0; i < 20; ++i) {
    const std::string top = std::to_string(4 + i * 26);
    const std::string n = std::to_string(i);
    content += "<control name=\"e" + n + "\" type=\"edit\" Caption=\"text\" Left=\"4\" Top=\"" + top +
               "\" Width=\"120\" Height=\"22\"/>";
    content += "<control name=\"b" + n + "\" type=\"checkbox\" Caption=\"Check\" AutoSize=\"0\" Left=\"140\" Top=\"" +
               top + "\" Width=\"100\" Height=\"22\"/>";
    content += "<control name=\"c" + n + "\" type=\"combobox\" ValuesMapping=\"1=One;2=Two;3=Three\" Position=\"2\"" +
               " AutoSize=\"0\" Left=\"260\" Top=\"" + top + "\" Width=\"120\" Height=\"22\"/>";
  }
  return "<control name=\"page\" Width=\"400\" Height=\"540\"><content>" + content + "</content></control>";
}

// 150 commands, each on a tool-bar button and on a command button.
std::string CommandPage() {
  std::string commands, items, buttons;
  for (int i = 0; i < 150; ++i) {
    const std::string n = std::to_string(i);
    commands += "<command name=\"k" + n + "\" type=\"bomuicommand\" Caption=\"C" + n + "\" Enabled=\"-1\"/>";
    items += "<toolitem name=\"t" + n + "\" type=\"toolitemcommand\" Command=\"../../commands/k" + n + "\"/>";
    buttons += "<control name=\"b" + n + "\" type=\"commandbutton\" Command=\"../commands/k" + n + "\" Left=\"" +
               std::to_string((i % 10) * 60) + "\" Top=\"" + std::to_string(40 + (i / 10) * 26) +
               "\" Width=\"56\" Height=\"24\"/>";
  }
  return "<control name=\"page\" Width=\"800\" Height=\"600\"><commands><content>" + commands +
         "</content></commands><content><control name=\"bar\" type=\"toolbar\" Left=\"0\" Top=\"0\" Width=\"800\"" +
         " Height=\"30\" Wrapable=\"-1\"><content>" + items + "</content></control>" + buttons + "</content></control>";
}

HWND PlainParent(int width, int height) {
  return ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           ::GetModuleHandleA(nullptr), nullptr);
}

// Fifty characters of real keyboard input into the focused window; done when the window shows
// them all (or after the wait gives up).
void TypeFifty(HWND window) {
  const int before = ::GetWindowTextLengthW(window);
  std::vector<INPUT> keys;
  for (int i = 0; i < 50; ++i) {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wScan = static_cast<WORD>('a' + i % 26);
    down.ki.dwFlags = KEYEVENTF_UNICODE;
    INPUT up = down;
    up.ki.dwFlags |= KEYEVENTF_KEYUP;
    keys.push_back(down);
    keys.push_back(up);
  }
  ::SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
  formstest::PumpFormsUntil([&] { return ::GetWindowTextLengthW(window) >= before + 50; });
}

// 1,000 characters in twenty rounds; the field is emptied between runs of the benchmark.
void TypeThousand(HWND window, zqbench::State& state) {
  ::SetForegroundWindow(::GetAncestor(window, GA_ROOT));
  formstest::PumpFormsUntil([&] { return ::GetForegroundWindow() == ::GetAncestor(window, GA_ROOT); });
  ::SetFocus(window);
  state.SetItemsPerCall(1000);
  state.Run([&] {
    ::SetWindowTextW(window, L"");
    for (int round = 0; round < 20; ++round) TypeFifty(window);
  });
}

}  // namespace

ZQ_WINBENCH(TypeIntoABoundEdit) {
  Prepare();
  TForm form;
  form.SetBounds(40, 40, 420, 120);
  form.Show();
  auto page = std::make_shared<TUIControl>();
  LoadObjectFromString(page, R"(<control name="page" Width="400" Height="80"><content>
    <control name="text" type="edit" Left="4" Top="4" Width="380" Height="22"/>
  </content></control>)");
  page->Initialize(nullptr);
  FormsControlOf(page->GetVCLControl())->SetParent(&form);
  page->ShowTree();
  auto edit = std::dynamic_pointer_cast<TUIControl>(page->FindObject("text"));
  TypeThousand(static_cast<HWND>(edit->GetVCLControl()->NativeHandle()), state);
  page->Finalize();
}

ZQ_WINBENCH(TypeIntoAPlainEdit) {
  TForm form;
  form.SetBounds(40, 40, 420, 120);
  form.Show();
  HWND edit = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 4, 4, 380, 22,
                                form.WindowHandle(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
  TypeThousand(edit, state);
  ::DestroyWindow(edit);
}

ZQ_WINBENCH(RealizeAPageOf60InputControls) {
  Prepare();
  TForm form;
  form.SetBounds(0, 0, 420, 580);
  form.Handle();
  const std::string description = InputPage();
  state.SetItemsPerCall(60);
  state.Run([&] {
    auto page = std::make_shared<TUIControl>();
    LoadObjectFromString(page, description);
    page->Initialize(nullptr);
    FormsControlOf(page->GetVCLControl())->SetParent(&form);
    page->ShowTree();
    page->Finalize();
  });
}

ZQ_WINBENCH(CreateTheSame60SystemWindows) {
  HWND parent = PlainParent(420, 580);
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  state.SetItemsPerCall(60);
  state.Run([&] {
    HWND frame = ::CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 400, 540, parent, nullptr, instance, nullptr);
    for (int i = 0; i < 20; ++i) {
      const int top = 4 + i * 26;
      ::CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "text", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 4, top,
                        120, 22, frame, nullptr, instance, nullptr);
      ::CreateWindowExA(0, "BUTTON", "Check", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 140, top, 100, 22,
                        frame, nullptr, instance, nullptr);
      HWND combo = ::CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 260,
                                     top, 120, 200, frame, nullptr, instance, nullptr);
      for (const char* text : {"One", "Two", "Three"})
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      ::SendMessageA(combo, CB_SETCURSEL, 1, 0);
    }
    ::ShowWindow(frame, SW_SHOW);
    ::DestroyWindow(frame);
  });
  ::DestroyWindow(parent);
}

ZQ_WINBENCH(CommandStatesOver300ButtonsAndToolItems) {
  Prepare();
  TForm form;
  form.SetBounds(0, 0, 820, 520);
  form.Handle();
  auto page = std::make_shared<TUIControl>();
  LoadObjectFromString(page, CommandPage());
  page->Initialize(nullptr);
  FormsControlOf(page->GetVCLControl())->SetParent(&form);
  page->ShowTree();
  std::vector<IUICommandPtr> commands;
  for (int i = 0; i < 150; ++i)
    commands.push_back(Supports<IUICommand>(page->FindObject("commands/k" + std::to_string(i))));
  bool enabled = true;
  state.SetItemsPerCall(300);
  state.Run([&] {
    // One refresh round: every command changes its state, and its button and tool item follow.
    enabled = !enabled;
    for (const auto& command : commands) command->SetEnabled(enabled);
  });
  page->Finalize();
}

ZQ_WINBENCH(TheSameEnableCallsWithoutControls) {
  HWND parent = PlainParent(820, 520);
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  HWND bar = ::CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | TBSTYLE_WRAPABLE, 0, 0, 800, 30,
                               parent, nullptr, instance, nullptr);
  ::SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  std::vector<HWND> buttons;
  for (int i = 0; i < 150; ++i) {
    TBBUTTON b{};
    b.iBitmap = I_IMAGENONE;
    b.idCommand = 100 + i;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = BTNS_BUTTON;
    ::SendMessageA(bar, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&b));
    buttons.push_back(::CreateWindowExA(0, "BUTTON", "C", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, (i % 10) * 60,
                                        40 + (i / 10) * 26, 56, 24, parent, nullptr, instance, nullptr));
  }
  bool enabled = true;
  state.SetItemsPerCall(300);
  state.Run([&] {
    enabled = !enabled;
    for (int i = 0; i < 150; ++i) {
      ::SendMessageA(bar, TB_ENABLEBUTTON, static_cast<WPARAM>(100 + i), MAKELONG(enabled, 0));
      ::EnableWindow(buttons[i], enabled);
    }
  });
  ::DestroyWindow(parent);
}
