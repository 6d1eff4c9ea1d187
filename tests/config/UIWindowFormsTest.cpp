// A transactioned window on its real form: the close box clicked with the mouse while changes
// exist, the query box answered with the keyboard. No closes and discards, Cancel stays; Alt+F4
// typed into a bound field asks and keeps its last keystrokes as the close box does.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/BOM_UI_InputWidgets.h"
#include "config/controls/BOM_UI_TabControl.h"
#include "config/controls/UIControlWidgets.h"
#include "config/forms/BaseModalForm.h"
#include "uicore/BOM_UI_Commands.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_Window.h"
#include "config/windows/UIFolderPicker.h"
#include "config/windows/UIWindowForms.h"
#include "config/uimodel/BOM_UI_Transaction.h"
#include "support/GeneralClasses.h"
#include "support/XMLStorage.h"
#include "tests/config/FormsTestKit.h"
#include "tests/config/UITestElements.h"
#include "tests/testlib/TestFiles.h"

namespace {

using namespace uitest;
using namespace formstest;

constexpr char kQueryTitle[] = "Zq unsaved changes";
WORD gAnswerKey = 'N';
std::atomic<bool> gBoxSeen{false};

// Asks with a real message box; a helper thread answers it with a key once it shows.
class TMessageBoxQuery : public TUICommand {
 public:
  void Execute() override {
    TUICommand::Execute();
    std::thread answerer([] {
      for (int i = 0; i < 500; ++i) {
        if (HWND box = ::FindWindowA("#32770", kQueryTitle)) {
          gBoxSeen = true;
          ::SetForegroundWindow(box);
          for (int j = 0; j < 100 && ::GetForegroundWindow() != box; ++j) ::Sleep(10);
          SendKeys({gAnswerKey});
          return;
        }
        ::Sleep(20);
      }
    });
    const int answer = ::MessageBoxA(nullptr, "Save the changes?", kQueryTitle, MB_YESNOCANCEL | MB_TASKMODAL);
    answerer.join();
    const int result = answer == IDYES ? 1 : answer == IDCANCEL ? 2 : answer;
    if (ParamExists("ModalResult")) SetParam("ModalResult", Variant(result));
    else AddParam("ModalResult", Variant(result), 0);
    SetResult(UI_RESULT_HANDLED);
  }
};

const char kDescription[] = R"(<UI>
  <control name="settings" type="window" Transactioned="-1" CloseQueryCommand="Query" Caption="Zq settings"
           Left="200" Top="150" Width="360" Height="240" Position="poDesigned">
    <commands><content><command name="Query" type="test_messagebox_query"/></content></commands>
  </control>
</UI>)";

POINT CloseBoxOf(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  POINT clientOrigin{0, 0};
  ::ClientToScreen(window, &clientOrigin);
  const int y = (r.top + clientOrigin.y) / 2;
  for (int x = r.right - 2; x > r.left; --x)
    if (::SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) return {x - 4, y};
  return {-1, -1};
}

void RegisterQueryClasses() {
  RegisterUIRootClasses();
  RegisterUITransactionClasses();
  RegisterUIEditControlClasses();
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TMessageBoxQuery>("test_messagebox_query"); });
  InstallUIWindowForms();
}

TEST(UIWindowForm, TheCloseBoxWithChangesAsksAndTheAnswerDecides) {
  RegisterQueryClasses();
  zqtest::TempFolder folder("zq_uiwinform_");
  SetUIPreferencesFolderProvider([&] { return folder.Path().string() + "\\"; });

  auto app = std::make_shared<TEngineRoot>();
  app->SetName("app");
  auto rules = MakeList("rules", {"A"});
  app->GetSubObjects()->Add(rules);
  auto ui = std::make_shared<TUI>();
  LoadObjectFromString(ui, kDescription);
  app->GetSubObjects()->Add(ui);
  app->Initialize(nullptr);

  struct Step {
    WORD key;
    bool closes;
  };
  for (const Step step : {Step{'N', true}, Step{VK_ESCAPE, false}}) {
    SCOPED_TRACE(step.closes ? "No" : "Cancel");
    auto window = ui->ShowWindow("settings", rules, nullptr, "", nullptr);
    ASSERT_TRUE(window && window->HasVCLControl());
    HWND handle = static_cast<HWND>(window->GetVCLControl()->NativeHandle());
    ASSERT_TRUE(handle);
    ASSERT_TRUE(PumpFormsUntil([&] { return ::IsWindowVisible(handle) != FALSE; }));
    EXPECT_TRUE(::GetWindowLongPtrA(handle, GWL_EXSTYLE) & WS_EX_APPWINDOW) << "its own taskbar button";
    MoveMouse(CenterOf(handle));
    ::SetForegroundWindow(handle);
    PumpFormsUntil([&] { return ::GetForegroundWindow() == handle; });
    Settle();
    window->GetEditedElement()->FindElement("A")->SetParam("Value", Variant("edited"));
    gAnswerKey = step.key;
    gBoxSeen = false;
    const POINT box = CloseBoxOf(handle);
    ASSERT_GE(box.x, 0) << "no close box found";
    Click(box);
    ASSERT_TRUE(PumpFormsUntil([&] { return gBoxSeen.load(); }, std::chrono::milliseconds(10000)));
    if (step.closes) {
      EXPECT_TRUE(PumpFormsUntil([&] { return ui->FindWindow("settings") == nullptr; }));
      EXPECT_FALSE(::IsWindow(handle));
      EXPECT_TRUE(Application().Terminated()) << "the last window ended the loop";
    } else {
      Settle();
      ASSERT_TRUE(ui->FindWindow("settings"));
      EXPECT_TRUE(::IsWindowVisible(handle));
      EXPECT_EQ(window->GetEditedElement()->FindElement("A")->GetParamStr("Value"), "edited");
      window->Close(true);
      EXPECT_TRUE(PumpFormsUntil([&] { return ui->FindWindow("settings") == nullptr; }));
    }
    EXPECT_EQ(rules->GetItem(Variant("A"))->GetParamStr("Value"), "A value") << "nothing reached the model";
  }
  app->Finalize();
  SetUIPreferencesFolderProvider(nullptr);
}

// A field bound to the element's value, on a window that asks before it closes with changes.
const char kFieldDescription[] = R"(<UI>
  <control name="fielded" type="window" Transactioned="-1" CloseQueryCommand="Query" Caption="Zq fielded"
           Left="220" Top="170" Width="360" Height="240" Position="poDesigned">
    <commands><content><command name="Query" type="test_messagebox_query"/></content></commands>
    <content>
      <control name="field" type="edit" Left="8" Top="8" Width="200" Height="21">
        <readers><content>
          <dataflow name="UIElement" type="reader" SourceObject=".." SourceParam="UIElement" TargetParam="UIElement">
            <converter type="uielement_request" UIElementName="A"/>
          </dataflow>
          <dataflow name="Text" type="reader" SourceObject="uielement" SourceParam="Value" TargetParam="Caption"/>
        </content></readers>
        <writers><content>
          <dataflow name="Text" type="writer" SourceParam="Caption" TargetObject="uielement" TargetParam="Value"/>
        </content></writers>
      </control>
    </content>
  </control>
</UI>)";

// The keys typed into the field go in one batch with the way out, so that the close arrives while
// the last keystrokes are the newest input: Alt+F4 with the focus still in the field keeps them,
// as the close box does, once the question is answered Yes.
TEST(UIWindowForm, AltF4InAFieldKeepsItsLastKeystrokesAsTheCloseBoxDoes) {
  RegisterQueryClasses();
  zqtest::TempFolder folder("zq_uiwinfield_");
  SetUIPreferencesFolderProvider([&] { return folder.Path().string() + "\\"; });
  auto app = std::make_shared<TEngineRoot>();
  app->SetName("app");
  auto rules = MakeList("rules", {"A"});
  app->GetSubObjects()->Add(rules);
  auto ui = std::make_shared<TUI>();
  LoadObjectFromString(ui, kFieldDescription);
  app->GetSubObjects()->Add(ui);
  app->Initialize(nullptr);

  const auto typed = [](std::vector<INPUT>& input) {
    for (WORD vk : {WORD('Q'), WORD('Z')})
      for (DWORD flags : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        i.ki.dwFlags = flags;
        input.push_back(i);
      }
  };
  struct Way {
    const char* name;
    bool altF4;
  };
  for (const Way way : {Way{"close box", false}, Way{"Alt+F4", true}}) {
    SCOPED_TRACE(way.name);
    rules->GetItem(Variant("A"))->SetParam("Value", Variant("A value"));
    auto window = ui->ShowWindow("fielded", rules, nullptr, "", nullptr);
    ASSERT_TRUE(window && window->HasVCLControl());
    HWND handle = static_cast<HWND>(window->GetVCLControl()->NativeHandle());
    auto fieldControl = std::dynamic_pointer_cast<TUIControl>(window->FindObject("field"));
    ASSERT_TRUE(fieldControl && fieldControl->HasVCLControl());
    HWND field = static_cast<HWND>(fieldControl->GetVCLControl()->NativeHandle());
    ASSERT_TRUE(PumpFormsUntil([&] { return ::IsWindowVisible(handle) != FALSE; }));
    ASSERT_TRUE(PumpFormsUntil([&] {
      char text[64] = {};
      ::GetWindowTextA(field, text, sizeof(text));
      return std::string(text) == "A value";
    })) << "the field shows the element's value";
    MoveMouse(CenterOf(field));
    ::SetForegroundWindow(handle);
    ASSERT_TRUE(PumpFormsUntil([&] { return ::GetForegroundWindow() == handle; }));
    Click(CenterOf(field));
    ASSERT_TRUE(PumpFormsUntil([&] { return ::GetFocus() == field; }));
    Settle();
    ::SendMessageA(field, EM_SETSEL, 0, -1);
    gAnswerKey = 'Y';
    gBoxSeen = false;
    std::vector<INPUT> input;
    typed(input);
    if (way.altF4) {
      for (WORD vk : {WORD(VK_MENU), WORD(VK_F4)}) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        input.push_back(i);
      }
      for (WORD vk : {WORD(VK_F4), WORD(VK_MENU)}) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        i.ki.dwFlags = KEYEVENTF_KEYUP;
        input.push_back(i);
      }
      ::SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
    } else {
      ::SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
      const POINT box = CloseBoxOf(handle);
      ASSERT_GE(box.x, 0) << "no close box found";
      Click(box);
    }
    ASSERT_TRUE(PumpFormsUntil([&] { return gBoxSeen.load(); }, std::chrono::milliseconds(10000)))
        << "the window asked";
    EXPECT_TRUE(PumpFormsUntil([&] { return ui->FindWindow("fielded") == nullptr; }));
    EXPECT_EQ(rules->GetItem(Variant("A"))->GetParamStr("Value"), "qz") << "the model has the field's last keys";
  }
  app->Finalize();
  SetUIPreferencesFolderProvider(nullptr);
}

// Windows opened over others, and a tab strip's pages, on real forms.
const char kPlacedDescription[] = R"(<UI>
  <control name="main" type="window" Caption="Zq main" Left="0" Top="0" Width="420" Height="300" Position="poDesigned"/>
  <control name="over" type="window" Caption="Zq over" Width="300" Height="200" Position="poMainFormCenter"/>
  <control name="paged" type="window" Caption="Zq paged" Left="120" Top="120" Width="420" Height="260" Position="poDesigned">
    <content>
      <control name="tabs" type="tabcontrol" Left="8" Top="8" Width="320" Height="28">
        <commands><content>
          <command name="first_link" type="uicontrollinkcommand" ControlName="../first" Caption="First"/>
          <command name="second_link" type="uicontrollinkcommand" ControlName="../second" Caption="Second"/>
        </content></commands>
      </control>
      <control name="first" type="edit" Left="8" Top="60" Width="120" Height="21"/>
      <control name="second" type="edit" Left="8" Top="100" Width="120" Height="21"/>
    </content>
  </control>
</UI>)";

class UIWindowPlacing : public ::testing::Test {
 protected:
  zqtest::TempFolder Folder{"zq_uiwinplace_"};
  std::shared_ptr<TEngineRoot> App;
  std::shared_ptr<TList> Rules;
  std::shared_ptr<TUI> UI;

  void SetUp() override {
    RegisterUIRootClasses();
    RegisterUITransactionClasses();
    RegisterUITabControlClass();
    RegisterUIEditControlClasses();
    RegisterUICommandTypeClasses();
    InstallUIWindowForms();
    SetUIPreferencesFolderProvider([this] { return Folder.Path().string() + "\\"; });
    App = std::make_shared<TEngineRoot>();
    App->SetName("app");
    Rules = MakeList("rules", {"A"});
    App->GetSubObjects()->Add(Rules);
    UI = std::make_shared<TUI>();
    LoadObjectFromString(UI, kPlacedDescription);
    App->GetSubObjects()->Add(UI);
    App->Initialize(nullptr);
  }
  void TearDown() override {
    for (const char* name : {"over", "paged", "main"})
      if (auto window = UI->FindWindow(name)) window->Close(true);
    PumpFormsUntil([&] { return !UI->FindWindow("over") && !UI->FindWindow("paged") && !UI->FindWindow("main"); });
    Application().SetMainForm(nullptr);
    App->Finalize();
    SetUIPreferencesFolderProvider(nullptr);
  }
  TUIWindowPtr Open(const char* name) {
    auto window = UI->ShowWindow(name, Rules, nullptr, "", nullptr);
    if (!window || !window->HasVCLControl()) return nullptr;
    HWND handle = static_cast<HWND>(window->GetVCLControl()->NativeHandle());
    if (!PumpFormsUntil([&] { return ::IsWindowVisible(handle) != FALSE; })) return nullptr;
    return window;
  }
  static HWND HandleOf(const TUIWindowPtr& window) { return static_cast<HWND>(window->GetVCLControl()->NativeHandle()); }
  static HWND HandleOf(TUIWindow& window, const char* path) {
    auto control = std::dynamic_pointer_cast<TUIControl>(window.FindObject(path));
    return control && control->HasVCLControl() ? static_cast<HWND>(control->GetVCLControl()->NativeHandle()) : nullptr;
  }
};

// A window described to open over the main form, while the form the user works in is on the same
// monitor, opens in the centre of that monitor's work area (not over the main form), with the
// program's font at the monitor's resolution.
TEST_F(UIWindowPlacing, OverTheActiveFormOnItsOwnMonitorAWindowOpensAtTheScreenCentreInTheProgramsFont) {
  auto main = Open("main");
  ASSERT_TRUE(main);
  HWND mainHandle = HandleOf(main);
  auto* mainForm = dynamic_cast<TForm*>(FormsControlOf(main->GetVCLControl()));
  ASSERT_TRUE(mainForm);
  // The form library centres a "main form" position on this form; the window must not.
  Application().SetMainForm(mainForm);
  ::SetForegroundWindow(mainHandle);
  ASSERT_TRUE(PumpFormsUntil([&] { return Screen().ActiveForm() == mainForm; }));

  auto over = Open("over");
  ASSERT_TRUE(over);
  HWND handle = HandleOf(over);
  RECT r{};
  ::GetWindowRect(handle, &r);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  HMONITOR monitor = ::MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST);
  ASSERT_TRUE(::GetMonitorInfoA(monitor, &info));
  const RECT& work = info.rcWork;
  EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, (work.top + work.bottom) / 2, 1);
  RECT m{};
  ::GetWindowRect(mainHandle, &m);
  EXPECT_NE((r.left + r.right) / 2, (m.left + m.right) / 2) << "not centred on the main form";

  auto* form = dynamic_cast<TForm*>(FormsControlOf(over->GetVCLControl()));
  ASSERT_TRUE(form);
  const int dpi = Screen().MonitorDpi(monitor);
  EXPECT_EQ(form->Font().Name(), "MS Sans Serif");
  EXPECT_EQ(form->Font().Height(), -MulDiv(8, dpi, 72));
  EXPECT_EQ(form->PixelsPerInch(), dpi);
}

// The arrow keys on a focused tab strip show each tab's page through its link: the focus stays on
// the strip. A link to another control than the current tab's moves the focus there.
TEST_F(UIWindowPlacing, ATabStripKeepsTheFocusWhileItsCurrentTabShowsItsPage) {
  auto window = Open("paged");
  ASSERT_TRUE(window);
  HWND handle = HandleOf(window);
  HWND tabs = HandleOf(*window, "tabs"), first = HandleOf(*window, "first"), second = HandleOf(*window, "second");
  ASSERT_TRUE(tabs && first && second);
  auto tabsControl = std::dynamic_pointer_cast<TUIControl>(window->FindObject("tabs"));
  ASSERT_TRUE(tabsControl && tabsControl->GetCommands() && !tabsControl->GetCommands()->ContentEmpty());
  IBOMCollectionPtr commands = tabsControl->GetCommands()->GetContent();
  ASSERT_EQ(commands->GetCount(), 2);
  auto link = Supports<IUICommand>(commands->GetItemAt(0));
  ASSERT_TRUE(link);
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(commands->GetItemAt(i)->GetParam("UIControl", Variant()).IsInterface()) << "the links are bound";
  ::SetForegroundWindow(handle);
  ASSERT_TRUE(PumpFormsUntil([&] { return ::GetForegroundWindow() == handle; }));
  ::SetFocus(tabs);
  ASSERT_TRUE(PumpFormsUntil([&] { return ::GetFocus() == tabs; }));
  ASSERT_EQ(::SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
  auto* strip = dynamic_cast<ITabWidget*>(tabsControl->GetVCLControl());
  ASSERT_TRUE(strip);
  strip->SetTabIndex(0);
  ASSERT_EQ(::SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
  SendKeys({VK_RIGHT});
  ASSERT_TRUE(PumpFormsUntil([&] { return ::SendMessageA(tabs, TCM_GETCURSEL, 0, 0) == 1; }));
  Settle();
  EXPECT_EQ(::GetFocus(), tabs) << "the second tab's link kept the focus on the strip";
  EXPECT_EQ(window->GetParamStr("ActiveControl"), "tabs");
  // The current tab is the second one: a jump to the first page is no tab browsing.
  link->Execute();
  EXPECT_TRUE(PumpFormsUntil([&] { return ::GetFocus() == first; }));
  EXPECT_EQ(window->GetParamStr("ActiveControl"), "first");
  // Nothing to focus moves nothing.
  window->SetActiveControl(nullptr);
  EXPECT_EQ(::GetFocus(), first);
}

TEST(UIFolderPicker, AFolderDeeperThanMaxPathComesBackWhole) {
  zqtest::TempFolder folder("zq_longdir_");
  const std::wstring base = StorageAnsiToWide(folder.Path().string());
  std::wstring path = base;
  // The deep folders go before the temporary folder's own clean-up, which stops at the old limit.
  struct TRemove {
    const std::wstring& base;
    std::wstring& path;
    ~TRemove() {
      for (std::wstring p = path; p.size() > base.size(); p.resize(p.find_last_of(L'\\')))
        ::RemoveDirectoryW((L"\\\\?\\" + p).c_str());
    }
  } remove{base, path};
  while (path.size() < 400) {
    path += L"\\a_rather_long_folder_name_to_pass_the_old_limit";
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
  }
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (FAILED(::SHParseDisplayName(path.c_str(), nullptr, &pidl, 0, nullptr))) pidl = ::ILCreateFromPathW(path.c_str());
  if (!pidl) GTEST_SKIP() << "known difference: the shell here cannot name a folder this deep";
  const std::wstring read = FolderPathOfItemList(pidl);
  ::CoTaskMemFree(pidl);
  EXPECT_EQ(read.size(), path.size());
  EXPECT_TRUE(read == path);
}

}  // namespace
