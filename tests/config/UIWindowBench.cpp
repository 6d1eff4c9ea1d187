// The cost of the configuration program's windows over plain work: opening a transactioned window
// of 200 edits on a 200-rule model against a plain form with 200 edit controls; 200 edits made in
// the window's transaction and applied against the same 200 changes made on the model directly;
// one command update pass over a window with 500 commands (the program updates every 100 ms).
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_EditControls.h"
#include "config/forms/Forms.h"
#include "config/forms/StdCtrls.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_Window.h"
#include "config/windows/UIWindowForms.h"
#include "config/uimodel/BOM_UI_Transaction.h"
#include "tests/config/UITestElements.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinBench.h"

namespace {

using namespace uitest;

constexpr int kRules = 200;
constexpr int kCommands = 500;

std::string Description() {
  std::string edits;
  for (int i = 0; i < kRules; ++i)
    edits += "<control name=\"e" + std::to_string(i) + "\" type=\"edit\" Left=\"" + std::to_string(8 + (i % 4) * 150) +
             "\" Top=\"" + std::to_string(8 + (i / 4) * 24) + "\" Width=\"140\" Height=\"21\"/>";
  // The kinds the shipped windows use most: the window's own apply and close, control links, plain.
  std::string commands;
  for (int i = 0; i < kCommands; ++i) {
    const std::string name = "c" + std::to_string(i);
    switch (i % 4) {
      case 0: commands += "<command name=\"" + name + "\" type=\"uiwindowapplycommand\"/>"; break;
      case 1: commands += "<command name=\"" + name + "\" type=\"uiwindowclosecommand\" TrackUIElementChanges=\"\" "
                          "ChangedCaption=\"Cancel\" NotChangedCaption=\"Close\"/>"; break;
      case 2: commands += "<command name=\"" + name + "\" type=\"uicontrollinkcommand\" ControlName=\"missing\"/>"; break;
      default: commands += "<command name=\"" + name + "\" type=\"bomuicommand\"/>"; break;
    }
  }
  return "<UI>"
         "<control name=\"settings\" type=\"window\" Transactioned=\"-1\" Left=\"0\" Top=\"0\" Width=\"640\" "
         "Height=\"1000\" Position=\"poDesigned\"><content>" + edits + "</content></control>"
         "<control name=\"commanded\" type=\"window\" Transactioned=\"-1\" Left=\"0\" Top=\"0\" Width=\"300\" "
         "Height=\"200\" Position=\"poDesigned\"><commands><content>" + commands + "</content></commands></control>"
         "</UI>";
}

// One run of the program with its rules and the UI root; the preferences go to a temporary folder.
struct TProgram {
  zqtest::TempFolder Folder{"zq_uiwinbench_"};
  std::shared_ptr<TEngineRoot> App = std::make_shared<TEngineRoot>();
  std::shared_ptr<TList> Rules;
  std::shared_ptr<TUI> UI = std::make_shared<TUI>();

  TProgram() {
    RegisterUIRootClasses();
    RegisterUITransactionClasses();
    RegisterUIEditControlClasses();
    RegisterUICommandTypeClasses();
    InstallUIWindowForms();
    SetUIPreferencesFolderProvider([this] { return Folder.Path().string() + "\\"; });
    App->SetName("app");
    std::vector<std::string> names;
    for (int i = 0; i < kRules; ++i) names.push_back("r" + std::to_string(i));
    Rules = MakeList("rules", names);
    App->GetSubObjects()->Add(Rules);
    LoadObjectFromString(UI, Description());
    App->GetSubObjects()->Add(UI);
    App->Initialize(nullptr);
  }
  ~TProgram() {
    App->Finalize();
    SetUIPreferencesFolderProvider(nullptr);
  }
  void CloseAndWait(const TUIWindowPtr& window, const char* name) {
    window->Close(true);
    while (UI->FindWindow(name)) Application().ProcessMessages();
  }
};

}  // namespace

ZQ_WINBENCH(OpenAndCloseATransactionedWindowOf200EditsOver200Rules) {
  TProgram program;
  state.SetItemsPerCall(kRules);
  state.Run([&] {
    auto window = program.UI->ShowWindow("settings", program.Rules, nullptr, "", nullptr);
    Application().ProcessMessages();
    program.CloseAndWait(window, "settings");
  });
}

ZQ_WINBENCH(OpenAndCloseAPlainFormOf200EditControls) {
  state.SetItemsPerCall(kRules);
  state.Run([&] {
    auto form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 640, 1000);
    std::vector<std::unique_ptr<TSystemControl>> edits;
    for (int i = 0; i < kRules; ++i) {
      auto edit = std::make_unique<TSystemControl>("EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
      edit->SetBounds(8 + (i % 4) * 150, 8 + (i / 4) * 24, 140, 21);
      edit->SetParent(form.get());
      edits.push_back(std::move(edit));
    }
    form->Show();
    Application().ProcessMessages();
    form->Hide();
    edits.clear();
    form.reset();
  });
}

ZQ_WINBENCH(TwoHundredEditsInTheWindowsTransactionThenApply) {
  TProgram program;
  auto window = program.UI->ShowWindow("settings", program.Rules, nullptr, "", nullptr);
  Application().ProcessMessages();
  IUIElementPtr edited = window->GetEditedElement();
  std::vector<IUIElementPtr> items;
  for (int i = 0; i < kRules; ++i) items.push_back(edited->FindElement("r" + std::to_string(i)));
  int round = 0;
  state.SetItemsPerCall(kRules);
  state.Run([&] {
    const Variant value(std::string("v") + std::to_string(++round));
    for (auto& item : items) item->SetParam("Value", value);
    window->Apply();
  });
  program.CloseAndWait(window, "settings");
}

ZQ_WINBENCH(TwoHundredEditsOnTheModelDirectly) {
  TProgram program;
  std::vector<IBOMObjectPtr> items;
  for (int i = 0; i < kRules; ++i) items.push_back(program.Rules->GetItem(Variant("r" + std::to_string(i))));
  int round = 0;
  state.SetItemsPerCall(kRules);
  state.Run([&] {
    const Variant value(std::string("v") + std::to_string(++round));
    for (auto& item : items) item->SetParam("Value", value);
  });
}

// The goal: well under 5 ms (5% of the 100 ms update period).
ZQ_WINBENCH(OneUpdatePassOverAWindowWith500Commands) {
  TProgram program;
  auto window = program.UI->ShowWindow("commanded", program.Rules, nullptr, "", nullptr);
  Application().ProcessMessages();
  // With unsaved changes: the apply commands enable and the close commands change their caption.
  window->GetEditedElement()->FindElement("r0")->SetParam("Value", Variant("changed"));
  state.SetItemsPerCall(kCommands);
  state.Run([&] { window->UpdateCommands(); });
  program.CloseAndWait(window, "commanded");
}
