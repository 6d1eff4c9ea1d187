// A transactioned window on its real form: the close box clicked with the mouse while changes
// exist, the query box answered with the keyboard. No closes and discards, Cancel stays.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "config/forms/BaseModalForm.h"
#include "config/ui/BOM_UI_Commands.h"
#include "config/ui/windows/BOM_UI_Root.h"
#include "config/ui/windows/BOM_UI_Window.h"
#include "config/ui/windows/UIFolderPicker.h"
#include "config/ui/windows/UIWindowForms.h"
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

TEST(UIWindowForm, TheCloseBoxWithChangesAsksAndTheAnswerDecides) {
  RegisterUIRootClasses();
  RegisterUITransactionClasses();
  RegisterObjectClass<TMessageBoxQuery>("test_messagebox_query");
  InstallUIWindowForms();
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
