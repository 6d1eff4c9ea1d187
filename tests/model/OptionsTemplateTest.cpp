// The options as the programs load them: the common type-name table, the options template of the
// built-in data and an old options file, all through the real classes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <typeindex>
#include <typeinfo>

#include "model/uActions.h"
#include "model/uCaptionButtonTriggers.h"
#include "model/uComboActionOptions.h"
#include "model/uHotKeysOptions.h"
#include "model/uListOptions.h"
#include "model/uModelServices.h"
#include "model/uMouseOptions.h"
#include "model/uRegistryOptions.h"
#include "model/uTriggers.h"
#include "tests/model/RuleModelFixture.h"

namespace {

using mtest::RuleModel;

template <class T>
std::pair<std::string, std::type_index> Row(const char* name) {
  return {name, std::type_index(typeid(T))};
}

TEST(OptionsTemplate, TheCommonTableRegistersEveryNameInOrderToItsClass) {
  RegisterWindowRuleModelClasses();
  const std::vector<std::string> names = ModelLoadTypeNames();
  ASSERT_EQ(names.size(), 71u);
  EXPECT_EQ(names.front(), "AEROSNAPACTION");
  EXPECT_EQ(names[27], "WINDOWROLLUPACTION");
  EXPECT_EQ(names[48], "RESIZEACTIONOPTIONS");
  EXPECT_EQ(names.back(), "COMBOACTIONOPTIONSITEM");
  // The option rows, and the rows whose class does not follow from the name.
  const std::vector<std::pair<std::string, std::type_index>> expected = {
      Row<TResizeActionOptions>("RESIZEACTIONOPTIONS"),
      Row<TResizeActionOptionsItem>("RESIZEACTIONOPTIONSITEM"),
      Row<THotKeysTriggerOptions>("HOTKEYSTRIGGEROPTIONS"),
      Row<THotKeysTriggerOptionsItem>("HOTKEYSTRIGGEROPTIONSITEM"),
      Row<TCaptionButtonsOptions>("CAPTIONBUTTONSOPTIONS"),
      Row<TGhostWindowOptions>("GHOSTWINDOWOPTIONS"),
      Row<TPluginsOptions>("PLUGINSOPTIONS"),
      Row<TPluginOptions>("PLUGINOPTIONS"),
      Row<TPluginOptions>("PREVIEWSERVICEPLUGINOPTIONS"),
      Row<TPluginOptions>("LOGCONSOLEWINDOWPLUGINOPTIONS"),
      Row<TTransparentWindowOptions>("TRANSPARENTWINDOWOPTIONS"),
      Row<TWindowRollupOptions>("WINDOWROLLUPOPTIONS"),
      Row<TMoveToMonitorOptions>("MOVETOMONITOROPTIONS"),
      Row<TShellExecuteOptionsItem>("SHELLEXECUTEOPTIONSITEM"),
      Row<TShellExecuteOptions>("SHELLEXECUTEOPTIONS"),
      Row<TWindowMenuOptions>("WINDOWMENUOPTIONS"),
      Row<TWindowMenuOptionsItem>("WINDOWMENUOPTIONSITEM"),
      Row<TWindowSnappingOptions>("WINDOWSNAPPINGOPTIONS"),
      Row<TMouseOptions>("MOUSEOPTIONS"),
      Row<TMouseOptionsItem>("MOUSEOPTIONSITEM"),
      Row<TAlignOptions>("ALIGNACTIONOPTIONS"),
      Row<TComboActionOptions>("COMBOACTIONOPTIONS"),
      Row<TComboActionOptionsItem>("COMBOACTIONOPTIONSITEM"),
      Row<TMessageAgent>("RUNMACROAGENT"),
      Row<TUIElement>("CAPTIONBUTTONSOPTIONSITEM"),
      Row<TGlobalOptions>("Options"),
      Row<TGeneralOptions>("GENERALOPTIONS"),
      Row<TRegistryOptions>("REGISTRYOPTIONS"),
      Row<TRegistryOptionsItem>("REGISTRYOPTIONSITEM"),
      Row<TConsoleSupportOptions>("CONSOLESUPPORTOPTIONS"),
      Row<TUserInterfaceOptions>("UserInterfaceOptions"),
      Row<TSPIOptions>("SPIOPTIONS"),
  };
  size_t optionRows = 0;
  for (const auto& [name, type] : expected) {
    const IBOMObjectPtr object = CreateBOMObject(name, "x");
    ASSERT_TRUE(object) << name;
    EXPECT_EQ(std::type_index(typeid(*object)), type) << name;
    if (std::find(names.begin(), names.end(), name) != names.end()) ++optionRows;
  }
  EXPECT_EQ(optionRows, 24u);  // the 23 option rows and "RUNMACROAGENT"
  for (const std::string& name : names) EXPECT_TRUE(CreateBOMObject(name, "x")) << name;
}

constexpr char kOptionsOverTemplate[] = R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <Options name="Options" type="Options" template="OptionsPredefinedStructure" ownstorage="\file=options.ini"/>
</App>)";

std::vector<std::string> Names(const IBOMObjectPtr& list) {
  std::vector<std::string> names;
  if (list && !list->ContentEmpty())
    for (int i = 0; i < list->GetContent()->GetCount(); ++i) names.push_back(list->GetContent()->GetItemAt(i)->GetName());
  return names;
}

TEST(OptionsTemplate, TheOptionsTemplateLoadsIntoItsClassesWithStatuses) {
  RuleModel model;
  int probes = 0;
  ModelServices().HotKeyIsFree = [&](uint32_t, uint32_t) {
    ++probes;
    return true;
  };
  model.Load(kOptionsOverTemplate);
  const IBOMObjectPtr options = model.App->FindObject("Options");
  ASSERT_TRUE(options);
  EXPECT_EQ(Names(options),
            (std::vector<std::string>{"General", "Registry", "CaptionButtons", "WindowMenu", "ResizeAction",
                                      "AlignWindow", "HotKeys", "GhostWindow", "TransparentWindow", "WindowRollup",
                                      "MoveToMonitor", "ShellExecute", "ComboAction", "ConsoleSupport",
                                      "WindowSnapping", "Mouse"}));
  const auto hotKeys = options->FindObject("HotKeys");
  ASSERT_EQ(Names(hotKeys).size(), 42u);
  EXPECT_TRUE(std::dynamic_pointer_cast<THotKeysTriggerOptionsItem>(hotKeys->FindObject("StayOnTop")));
  // Every enabled key was probed once, and no two built-in keys collide.
  EXPECT_EQ(probes, 40);
  for (const std::string& name : Names(hotKeys)) EXPECT_EQ(hotKeys->FindObject(name)->GetParamInt("status", -1), 0) << name;
  EXPECT_EQ(hotKeys->FindObject("ToggleCenter")->GetParamStr("combined_hot_key"), "0");
  EXPECT_EQ(hotKeys->FindObject("RunConfigurator")->GetParamStr("command_id"), "1002");
  EXPECT_EQ(Names(options->FindObject("WindowMenu")).size(), 14u);
  EXPECT_EQ(Names(options->FindObject("CaptionButtons")).size(), 16u);
  const auto quick = options->FindObject("Mouse/QuickSettings");
  ASSERT_TRUE(std::dynamic_pointer_cast<TMouseOptionsItem>(quick));
  EXPECT_TRUE(quick->GetParamBool("Enabled", false));
  EXPECT_EQ(quick->GetParamInt("modifiers", 0), 16);
  EXPECT_TRUE(std::dynamic_pointer_cast<TSPIOptions>(options->FindObject("Registry/SystemWheelSpeed")));
  EXPECT_EQ(std::dynamic_pointer_cast<TPluginOptions>(options->FindObject("Registry/PluginsOptions/DragWindow/modifiers"))
                ->GetRegKey(),
            std::string(kPluginsRegKey) + "DragWindow");
  EXPECT_EQ(options->FindObject("WindowSnapping")->GetParamStr("modifiers"), "Ctrl+0");

  // A save with nothing changed writes no group settings.
  auto root = Supports<IUIElement>(options);
  RuleModel::Run(root, root, "SaveOptions");
  EXPECT_EQ(model.Folder.Read("options.ini").find("hotkey"), std::string::npos);
}

// The options element of a shipped description, under the same template library.
std::string OptionsOf(const char* file) {
  const std::string text = zqtest::ReadWholeFile(omtest::SourcePath(std::string("data/iniresource/") + file));
  const size_t start = text.find("  <Options name=\"Options\"");
  const size_t end = text.find("\n  </Options>", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  return "<App>\n  <Templates partial_load=\"\\file=res:iniresource/BL_templates.ini\"/>\n" +
         text.substr(start, end + 13 - start) + "\n</App>";
}

// Every plugin setting as "Plugin/Name" -> stored value text.
std::map<std::string, std::string> PluginSettings(const IBOMObjectPtr& options) {
  std::map<std::string, std::string> settings;
  const IBOMObjectPtr plugins = options->FindObject("Registry/PluginsOptions");
  for (const std::string& plugin : Names(plugins))
    for (const std::string& name : Names(plugins->FindObject(plugin)))
      settings[plugin + "/" + name] = plugins->FindObject(plugin + "/" + name)->GetParamStr("ParamValue", "(none)");
  return settings;
}

TEST(OptionsTemplate, TheCenterAndTheConfigurationProgramStartFromTheSamePluginSettings) {
  std::map<std::string, std::string> center, config;
  for (auto [file, settings] : {std::pair{"center.ini", &center}, std::pair{"config.ini", &config}}) {
    RuleModel model;
    const std::string description = OptionsOf(file);
    ASSERT_FALSE(description.empty()) << file;
    model.Load(description);
    const IBOMObjectPtr options = model.App->FindObject("Options");
    ASSERT_TRUE(options) << file;
    *settings = PluginSettings(options);
  }
  // The configuration program shows the value the center uses for every setting both hold.
  size_t shared = 0;
  for (const auto& [name, value] : config) {
    const auto found = center.find(name);
    if (found == center.end()) continue;
    ++shared;
    EXPECT_EQ(found->second, value) << name;
  }
  EXPECT_GE(shared, 10u);
  // The switches as they ship: dragging on, the log window and the preview service off.
  EXPECT_EQ(center["DragWindow/Enabled"], "-1");
  EXPECT_EQ(center["LogConsoleWindow/Enabled"], "0");
  EXPECT_EQ(center["PreviewService/Enabled"], "0");
  EXPECT_EQ(center["ScrollWindow/Enabled"], "0");
}

TEST(OptionsTemplate, AnOldOptionsFileLoadsThroughTheRealClasses) {
  RuleModel model;
  model.Folder.Write("options.ini", zqtest::ReadWholeFile(omtest::SourcePath("tests/objectmodel/fixtures/old_options.ini")));
  model.Load(kOptionsOverTemplate);
  const IBOMObjectPtr options = model.App->FindObject("Options");
  ASSERT_TRUE(options);
  // Stored keys over the template's; a custom key with its agents.
  auto custom = std::dynamic_pointer_cast<THotKeysTriggerOptionsItem>(options->FindObject("HotKeys/custom_hotkey_3"));
  ASSERT_TRUE(custom);
  EXPECT_TRUE(custom->ParamExists("Custom"));
  EXPECT_EQ(Names(custom->FindObject("agents")).size(), 2u);
  EXPECT_EQ(options->FindObject("HotKeys/custom_hotkey_1")->GetParamStr("combined_hot_key"), "Win+Shift+84");
  EXPECT_EQ(options->FindObject("HotKeys/StayOnTop")->GetParamStr("hotkey"), "Win+83");
  EXPECT_EQ(options->FindObject("HotKeys/ToggleMirror")->GetParamStr("combined_hot_key"), "0");
  // The stored mouse click switched off; the combo action with its four agents.
  EXPECT_FALSE(options->FindObject("Mouse/QuickSettings")->GetParamBool("Enabled", true));
  auto combo = std::dynamic_pointer_cast<TComboActionOptionsItem>(options->FindObject("ComboAction/combo_action_1"));
  ASSERT_TRUE(combo);
  EXPECT_EQ(Names(combo->FindObject("agents")).size(), 4u);
  EXPECT_EQ(options->FindObject("General")->GetParamStr("enable_rule_settings_button"), "0");
  // Groups of plug-ins this system does not have are skipped.
  EXPECT_FALSE(options->FindObject("SlideshowScreenSaver"));
  EXPECT_FALSE(options->FindObject("Clipboard"));
}

}  // namespace
