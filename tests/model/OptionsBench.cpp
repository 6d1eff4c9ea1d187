// Loading the options over their template from a stored options.ini, with every effective hot key
// probed against the system, against the same load with a probe that answers at once; and a save
// with nothing changed.
#include <windows.h>

#include <memory>

#include "model/uModelWinServices.h"
#include "tests/model/RuleModelFixture.h"
#include "tests/testlib/WinBench.h"

namespace {

constexpr char kDescription[] = R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <Options name="Options" type="Options" template="OptionsPredefinedStructure" ownstorage="\file=options.ini"/>
</App>)";

// A stored file that moves a few keys and adds custom ones.
constexpr char kStored[] = R"(<Options><content>
  <Options name="HotKeys" type="HOTKEYSTRIGGEROPTIONS"><content>
    <object name="StayOnTop" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="hotkey">Win+Shift+83</param></params></object>
    <object name="ToggleCenter" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="Enabled">-1</param></params></object>
    <object name="custom_hotkey_1" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="Custom"></param><param name="action_name">AlignWindow</param><param name="hotkey">Win+Shift+65</param></params></object>
  </content></Options>
  <Options name="General" type="GENERALOPTIONS"><params><param name="enable_rule_settings_button">0</param></params></Options>
</content></Options>)";

mtest::RuleModel& Model() {
  static mtest::RuleModel* model = [] {
    auto* m = new mtest::RuleModel();
    m->Folder.Write("options.ini", kStored);
    return m;
  }();
  return *model;
}

void UseRealProbe(bool real) {
  InstallWindowsModelServices(false);
  if (!real) ModelServices().HotKeyIsFree = [](uint32_t, uint32_t) { return true; };
}

ZQ_WINBENCH(OptionsLoadWithSystemProbe) {
  auto& model = Model();
  UseRealProbe(true);
  state.Run([&] { model.Load(kDescription); });
}

ZQ_WINBENCH(OptionsLoadWithInstantProbe) {
  auto& model = Model();
  UseRealProbe(false);
  state.Run([&] { model.Load(kDescription); });
}

ZQ_WINBENCH(OptionsSaveUnchanged) {
  auto& model = Model();
  UseRealProbe(false);
  model.Load(kDescription);
  auto root = Supports<IUIElement>(model.App->FindObject("Options"));
  state.Run([&] { mtest::RuleModel::Run(root, root, "SaveOptions", {{"no_center_notify", Variant("-1")}}); });
}

}  // namespace
