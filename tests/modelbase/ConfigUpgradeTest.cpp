#include "modelbase/uConverterRules.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

#include "uicore/BOM_UI_Objects.h"
#include "objectmodel/MultiLanguages.h"
#include "modelbase/uAgents.h"
#include "support/XMLStorage.h"
#include "tests/objectmodel/ModelStandIns.h"
#include "tests/objectmodel/ObjectModelTestFiles.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using omtest::SourcePath;
using omtest::TempFolder;

// Records the parameters it held each time it was applied.
class TRecorderRule : public TRule {
 public:
  TRecorderRule() { FTypeName = "TestRecorderRule"; }
  void Apply(const IHierStoragePtr&, const IBOMObjectPtr& element) override {
    std::map<std::string, std::string> params;
    for (const std::string& name : GetParamNames(0, 0)) params[name] = GetParamStr(name);
    for (const std::string& name : GetParamNames(BOM_PARAM_STORED, BOM_PARAM_STORED))
      params[name] = GetParamStr(name);
    Calls().push_back({params, element ? element->GetName() : std::string()});
  }
  struct TCall {
    std::map<std::string, std::string> Params;
    std::string Element;
  };
  static std::vector<TCall>& Calls() {
    static std::vector<TCall> calls;
    return calls;
  }
};

void RegisterTestClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    omtest::RegisterModelStandIns();
    RegisterConfigUpgradeRuleClasses();
    RegisterObjectClass<TRecorderRule>("TestRecorderRule");
  });
}

IBOMObjectPtr LoadObject(const std::string& type, const std::string& name, const std::string& path) {
  IBOMObjectPtr object = CreateBOMObject(type, name);
  const PHierStorage storage = LoadStorageFromFile(path);
  if (object && storage) Supports<IPersistObject>(object)->Load(storage);
  return object;
}

IBOMObjectPtr ObjectFromText(const std::string& type, const std::string& text) {
  IBOMObjectPtr object = CreateBOMObject(type, "");
  LoadObjectFromString(object, text);
  return object;
}

// The application object as the configuration program has it when the upgrade runs: loaded, not
// yet initialized.
IBOMObjectPtr LoadOldConfiguration() {
  IBOMObjectPtr document = CreateBOMObject("BOMOBJECT", "");
  document->GetSubObjects()->Add(
      LoadObject("BL", "BL", SourcePath("tests/objectmodel/fixtures/old_WindowRules.ini")));
  document->GetSubObjects()->Add(
      LoadObject("Options", "Options", SourcePath("tests/objectmodel/fixtures/old_options.ini")));
  return document;
}

std::string Param(const IBOMObjectPtr& document, const std::string& path, const std::string& name) {
  const IBOMObjectPtr object = document->FindObject(path);
  if (!object) return "<no object " + path + ">";
  Variant value;
  if (!object->FindParam(name, value)) return "<no param>";
  return value.ToStringDef();
}

class ConfigUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    SetLanguageVariable("appname", "Zelquar");
    SetConfigUpgradeRulesFile(SourcePath("data/iniresource/ConfigUpgrade.ini"));
  }
  void TearDown() override { SetConfigUpgradeRulesFile(std::string()); }

  // Writes a rules file of the given converters and reads rules from it.
  void UseRules(const std::string& converters) {
    FRulesFolder.Write("rules.ini", "<object><content>" + converters + "</content></object>");
    SetConfigUpgradeRulesFile(FRulesFolder.Config("rules.ini"));
  }
  TempFolder FRulesFolder;
};

#ifdef _WIN32
constexpr char kCenterKey[] = "SOFTWARE\\Velmora Tools\\Zelquar\\Command Center";
constexpr char kWallpaperKey[] = "SOFTWARE\\Velmora Tools\\Zelquar\\Command Center\\Plugins\\Wallpaper";

void WriteRegistryString(const char* key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
}

std::string ReadRegistryString(const char* key, const char* name) {
  char buffer[1024] = {};
  DWORD size = sizeof(buffer) - 1;
  if (RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return "<missing>";
  return buffer;
}

DWORD ReadRegistryDword(const char* key, const char* name) {
  DWORD value = 12345;
  DWORD size = sizeof(value);
  RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
  return value;
}
#endif

// ---- the built-in upgrade file on the old files ----

TEST_F(ConfigUpgradeTest, BuiltInFileHoldsTheConvertersInVersionOrder) {
  const IBOMObjectPtr rules = GetConfigUpgradeRules();
  ASSERT_NE(rules, nullptr);
  const IBOMCollectionPtr converters = rules->GetContent();
  ASSERT_EQ(converters->GetCount(), 27);
  for (int i = 1; i < converters->GetCount(); ++i)
    EXPECT_LE(CompareConfigConverters(converters->GetItemAt(i - 1), converters->GetItemAt(i)), 0) << i;
  // At 6.3 the options' converter runs before the window rules' one.
  std::vector<std::string> names;
  for (int i = 0; i < converters->GetCount(); ++i) names.push_back(converters->GetItemAt(i)->GetName());
  const auto at = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  EXPECT_LT(at("Options To 6.3"), at("To 6.3"));
  EXPECT_LT(at("Options to 8.14.5"), at("Custom title buttons (RunMacro and Combo) to 8.14.5"));
  // Every converter names an entry rule that the registry knows, except the one switched off.
  for (int i = 0; i < converters->GetCount(); ++i) {
    const IBOMObjectPtr converter = converters->GetItemAt(i);
    const bool present =
        Supports<IRule>(converter->FindObject(converter->GetParamStr("RuleName"))) != nullptr;
    EXPECT_EQ(present, converter->GetName() != "WR To 5.3 #2") << converter->GetName();
  }
}

// The programs read the rules from the packed built-in data.
TEST_F(ConfigUpgradeTest, PackedRulesLoadFromTheResource) {
  omtest::PackedData data;
  SetConfigUpgradeRulesFile(std::string());
  const IBOMObjectPtr rules = GetConfigUpgradeRules();
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->GetContent()->GetCount(), 27);
  const IBOMObjectPtr doc = LoadOldConfiguration();
  UpgradeConfiguration(doc);
  EXPECT_EQ(Param(doc, "BL", "version"), "8.15.1");
  EXPECT_EQ(Param(doc, "Options", "version"), "8.15.1");
  FreeConfigUpgradeRules();
}

TEST_F(ConfigUpgradeTest, OldFilesComeOutAtTheLatestVersions) {
#ifdef _WIN32
  WriteRegistryString(kWallpaperKey, "MonitorSettings",
                      "\\source=1\\slideshow_folder={C:\\Pictures};\\source=0\\slideshow_folder=D;");
#endif
  const IBOMObjectPtr doc = LoadOldConfiguration();
  UpgradeConfiguration(doc);

  const struct {
    const char* Path;
    const char* Param;
    const char* Expected;
  } expectations[] = {
      // Versions.
      {"BL", "version", "8.15.1"},
      {"Options", "version", "8.15.1"},
      {"Options/VirtualDesktops", "version", "8.13.3"},
      {"Options/MultiMonProfiles", "version", "7.4"},
      {"Options/RecentFolders", "version", "7.4"},
      // 5.1: saving size and position off in the default rule.
      {"BL/DefaultWindowRule/triggers/CreateMessage/agents/SaveSizePos", "Enabled", "0"},
      {"BL/DefaultWindowRule/triggers/DestroyMessage/agents/SaveSizePos", "Enabled", "0"},
      // VD 5.3: wallpaper modes.
      {"Options/VirtualDesktops/Desktop1", "wallpaper_mode", "tile"},
      {"Options/VirtualDesktops/Desktop2", "wallpaper_mode", "none"},
      // 6.0: marked move-to-monitor agents get the default indexing mode (6.0.1 then finds them done).
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/MoveToMonitor", "monitor_indexing_mode", ""},
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/MoveToMonitor", "monitor_index_conversion",
       "0"},
      {"BL/DefaultWindowRule/triggers/CaptionButtons/agents/MoveToMonitor", "monitor_indexing_mode", ""},
      // 6.3: the old skin name.
      {"BL/window_rules/Notepad/triggers/CaptionButtons", "skin", "Office2007_Blue"},
      {"BL/window_rules/Notepad/triggers/CaptionButtons", "use_default_skin", "0"},
      {"BL/window_rules/Silver/triggers/CaptionButtons", "skin", "Office2007_Silver"},
      {"BL/window_rules/Silver/triggers/CaptionButtons", "use_default_skin", "-1"},
      {"BL/DefaultWindowRule/triggers/CaptionButtons", "skin", "Office2007_Blue"},
      {"BL/DefaultWindowRule/triggers/CaptionButtons", "use_default_skin", "0"},
      // Options 6.3: snapping mode 2 is Aero snapping alone.
      {"Options/WindowSnapping", "aero_enabled", "-1"},
      {"Options/WindowSnapping", "classic_enabled", "0"},
      // MultiMonitorSettings 6.3 and 7.4: each monitor takes the slideshow of the same position.
      {"Options/MultiMonProfiles/Home/monitors/0", "slideshow_enabled", "-1"},
      {"Options/MultiMonProfiles/Home/monitors/0", "slideshow_interval", "30"},
      {"Options/MultiMonProfiles/Home/monitors/0", "slideshow_folder", "C:\\Pictures\\Left"},
      {"Options/MultiMonProfiles/Home/monitors/1", "slideshow_enabled", "0"},
      {"Options/MultiMonProfiles/Home/monitors/1", "slideshow_interval", "90"},
      {"Options/MultiMonProfiles/Home/monitors/1", "slideshow_folder", "C:\\Pictures\\Right"},
      {"Options/MultiMonProfiles/Home/monitors/0", "slideshow_source", "folder"},
      {"Options/MultiMonProfiles/Home/monitors/1", "slideshow_source", "folder"},
      // 6.5: middle-click quick settings.
      {"Options/Mouse/QuickSettings", "Enabled", "-1"},
      // 6.7: the hook-library location option.
      {"Options/Registry/force_ea_in_program_folder", "ParamValue", "0"},
      // 7.1: button positions from the options.
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/StayOnTop", "item_index", "5"},
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/MoveToMonitor", "item_index", "3"},
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/ShellExecute", "item_index", "8"},
      {"BL/window_rules/Silver/triggers/CaptionButtons/agents/AlignWindow", "item_index", "1"},
      {"BL/DefaultWindowRule/triggers/CaptionButtons/agents/RuleSettings", "item_index", "7"},
      {"BL/DefaultWindowRule/triggers/CaptionButtons/agents/CustomAlign", "item_index", "2"},
      // Recent folders 7.4.
      {"Options/RecentFolders/f1", "path", "43003A005C00540065006D007000"},
      {"Options/RecentFolders/f2", "path", "-------------------------"},
      {"Options/RecentFolders/f3", "path", "{already converted}"},
      // Change window style 7.4.
      // The window-style action of other editions has no class here and is not loaded: with no
      // source to follow, the agents keep their stored states.
      {"BL/window_rules/Notepad/triggers/CreateMessage/agents/ChangeWindowStyle", "Enabled", "0"},
      {"BL/window_rules/Silver/triggers/CreateMessage/agents/ChangeWindowStyle", "Enabled", "-1"},
      // Clipboard templates 8.1.
      {"Options/Registry/PluginsOptions/Clipboard/EnableTemplates", "ParamValue", "-1"},
      {"Options/Clipboard/Greeting", "text", "48006900"},
      // 8.2: the rule-settings button follows the general option.
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/RuleSettings", "Enabled", "0"},
      {"BL/window_rules/Silver/triggers/CaptionButtons/agents/RuleSettings", "Enabled", "0"},
      {"BL/DefaultWindowRule/triggers/CaptionButtons/agents/RuleSettings", "Enabled", "0"},
      // 8.2.1: custom hot keys and buttons.
      {"Options/HotKeys/custom_hotkey_1", "action_kind", "concrete"},
      {"Options/HotKeys/custom_hotkey_1", "operation_name", "TRANSPARENTON"},
      {"Options/HotKeys/custom_hotkey_1", "transient", "-1"},
      {"Options/HotKeys/custom_hotkey_1", "level", "1"},
      {"Options/HotKeys/custom_hotkey_2", "operation_name", "ALIGNWINDOW"},
      {"Options/HotKeys/custom_hotkey_2", "level", "<no param>"},
      {"Options/HotKeys/StayOnTop", "action_kind", "<no param>"},
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/CustomTransparency", "operation_name",
       "TRANSPARENTON"},
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/CustomTransparency", "level", "1"},
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/CustomCombo", "action_kind", "concrete"},
      // Every agent declares its operation (empty until one is chosen).
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/StayOnTop", "operation_name", ""},
      {"BL/DefaultWindowRule/triggers/CaptionButtons/agents/CustomAlign", "operation_name", "ALIGNWINDOW"},
      // 8.14.5: custom macro buttons get their caption.
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/CustomMacro", "Caption", "Macro"},
      {"BL/window_rules/Notepad/triggers/CaptionButtons/agents/CustomTransparency", "Caption", "<no param>"},
      // 8.14.6: the mirroring hot key moved.
      {"Options/HotKeys/MirroringControl", "hotkey", "Ctrl+Alt+77"},
      {"Options/HotKeys/MirroringControl", "Enabled", "0"},
  };
  for (const auto& e : expectations)
    EXPECT_EQ(Param(doc, e.Path, e.Param), e.Expected) << e.Path << " " << e.Param;

  for (const char* gone :
       {"Options/HotKeys/StartCenter", "Options/HotKeys/StopCenter", "Options/HotKeys/ToggleMirror",
        "Options/SlideshowScreenSaver", "Options/MultiMonProfiles/Home/slideshows"})
    EXPECT_EQ(doc->FindObject(gone), nullptr) << gone;
  EXPECT_NE(doc->FindObject("Options/HotKeys/StayOnTop"), nullptr);

#ifdef _WIN32
  EXPECT_EQ(ReadRegistryDword(kCenterKey, "force_ea_in_program_folder"), 0u);
  EXPECT_EQ(ReadRegistryString(kWallpaperKey, "MonitorSettings"),
            "\\source=folder\\folder={C:\\Pictures};\\source=picture\\folder=D;");
  RegDeleteKeyValueA(HKEY_CURRENT_USER, kCenterKey, "force_ea_in_program_folder");
  RegDeleteKeyA(HKEY_CURRENT_USER, kWallpaperKey);
#endif
}

// An upgrade that is not saved runs again at the next load: the files come out marked changed, so
// the caller saves them, and a value changed outside the file is mapped once only.
TEST_F(ConfigUpgradeTest, LoadingAnOldFileTwiceWithoutSavingMapsOnce) {
#ifdef _WIN32
  WriteRegistryString(kWallpaperKey, "MonitorSettings", "\\source=1\\slideshow_folder=A;\\source=0;");
#endif
  for (int load = 0; load < 2; ++load) {
    const IBOMObjectPtr doc = LoadOldConfiguration();
    UpgradeConfiguration(doc);
    for (const char* file : {"BL", "Options"}) EXPECT_TRUE(doc->FindObject(file)->IsChanged()) << file;
    EXPECT_TRUE(doc->FindObject("Options/RecentFolders")->IsChanged());
  }
#ifdef _WIN32
  EXPECT_EQ(ReadRegistryString(kWallpaperKey, "MonitorSettings"), "\\source=folder\\folder=A;\\source=picture;");
  RegDeleteKeyA(HKEY_CURRENT_USER, kWallpaperKey);
#endif
}

// The delays of "RunMacro" sub-agents become "Delay" agents in the place before them.
TEST_F(ConfigUpgradeTest, MacroDelaysBecomeDelayAgents) {
  const IBOMObjectPtr doc = LoadOldConfiguration();
  UpgradeConfiguration(doc);
  const auto agentsOf = [&](const std::string& path) {
    std::map<std::string, IBOMObjectPtr> byAction;
    std::vector<IBOMObjectPtr> all;
    const IBOMObjectPtr agents = doc->FindObject(path);
    if (agents)
      for (int i = 0; i < agents->GetContent()->GetCount(); ++i)
        all.push_back(agents->GetContent()->GetItemAt(i));
    return all;
  };
  const auto find = [](const std::vector<IBOMObjectPtr>& all, const std::string& name) -> IBOMObjectPtr {
    for (const auto& agent : all)
      if (agent->GetName() == name) return agent;
    return nullptr;
  };
  const auto delayAgent = [](const std::vector<IBOMObjectPtr>& all) -> IBOMObjectPtr {
    for (const auto& agent : all)
      if (agent->GetParamStr("action_name") == "Delay") return agent;
    return nullptr;
  };

  // A combo action: the delayed macro at 0, an agent without place, and a macro with no delay.
  const auto combo = agentsOf("Options/ComboAction/combo_action_1/agents");
  ASSERT_EQ(combo.size(), 4u) << "the macro without a place is deleted, one delay agent is added";
  EXPECT_EQ(find(combo, "Unplaced"), nullptr);
  const IBOMObjectPtr delay = delayAgent(combo);
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->GetTypeName(), "agent");
  EXPECT_EQ(delay->GetParamInt("item_index", -9), 0);
  EXPECT_EQ(delay->GetParamInt("lag_interval", 0), 1500);
  EXPECT_TRUE(delay->GetParamBool("lag_enabled", false));
  EXPECT_TRUE(delay->GetParamBool("Enabled", false));
  EXPECT_TRUE(delay->GetParamBool("native_element", false));
  EXPECT_TRUE(delay->IsParamStored("lag_interval"));
  EXPECT_EQ(find(combo, "FirstMacro")->GetParamInt("item_index", -9), 1);
  EXPECT_FALSE(find(combo, "FirstMacro")->ParamExists("lag_interval"));
  EXPECT_FALSE(find(combo, "FirstMacro")->ParamExists("lag_enabled"));
  EXPECT_EQ(find(combo, "Minimize")->GetParamInt("item_index", -9), 2);
  EXPECT_EQ(find(combo, "NoDelay")->GetParamInt("item_index", -9), 3);
  EXPECT_FALSE(find(combo, "NoDelay")->ParamExists("lag_interval"))
      << "a zero delay is dropped without a delay agent";

  // A custom combo hot key: its delay was switched off, and stays so.
  const auto hotkey = agentsOf("Options/HotKeys/custom_hotkey_3/agents");
  ASSERT_EQ(hotkey.size(), 3u);
  ASSERT_NE(delayAgent(hotkey), nullptr);
  EXPECT_FALSE(delayAgent(hotkey)->GetParamBool("Enabled", true));
  EXPECT_EQ(delayAgent(hotkey)->GetParamInt("item_index", -9), 1);
  EXPECT_EQ(find(hotkey, "Macro")->GetParamInt("item_index", -9), 2);
  EXPECT_EQ(find(hotkey, "OnTop")->GetParamInt("item_index", -9), 0);

  // A custom combo caption button of a rule.
  const auto button = agentsOf("BL/window_rules/Notepad/triggers/CaptionButtons/agents/CustomCombo/agents");
  ASSERT_EQ(button.size(), 3u);
  ASSERT_NE(delayAgent(button), nullptr);
  EXPECT_EQ(delayAgent(button)->GetParamInt("lag_interval", 0), 1500);
  EXPECT_EQ(find(button, "Macro1")->GetParamInt("item_index", -9), 1);
  EXPECT_EQ(find(button, "OnTop")->GetParamInt("item_index", -9), 2);
}

TEST_F(ConfigUpgradeTest, LaterStepsOnlyForFilesPastTheEarlierOnes) {
  const IBOMObjectPtr doc = LoadOldConfiguration();
  // A file written by 6.0 still carries marked agents: 6.0.1 gives them the mouse mode.
  doc->FindObject("BL")->SetParam("version", Variant(std::string("6.0")));
  doc->FindObject("BL/window_rules/Notepad/triggers/CaptionButtons")
      ->SetParam("skin", Variant(std::string("Office2007")));
  UpgradeConfiguration(doc);
  EXPECT_EQ(Param(doc, "BL/window_rules/Notepad/triggers/CaptionButtons/agents/MoveToMonitor",
                  "monitor_indexing_mode"),
            "mouse");
  // Steps up to 6.0 did not run: the default rule's save agents keep their setting.
  EXPECT_EQ(Param(doc, "BL/DefaultWindowRule/triggers/CreateMessage/agents/SaveSizePos", "Enabled"), "-1");
  EXPECT_EQ(Param(doc, "BL", "version"), "8.15.1");

  // An up-to-date file is left alone.
  const IBOMObjectPtr current = LoadOldConfiguration();
  current->FindObject("BL")->SetParam("version", Variant(std::string("8.15.1")));
  current->FindObject("Options")->SetParam("version", Variant(std::string("8.15.1")));
  UpgradeConfiguration(current);
  EXPECT_EQ(Param(current, "BL/window_rules/Notepad/triggers/CaptionButtons", "skin"), "Office2007");
  EXPECT_NE(current->FindObject("Options/HotKeys/StartCenter"), nullptr);
  EXPECT_EQ(Param(current, "BL", "version"), "8.15.1");
}

// ---- the engine ----

std::string Converter(const std::string& name, const std::string& version, const std::string& versionObject,
                      const std::string& ruleType = "SimpleRule") {
  return "<object name=\"" + name + "\" type=\"ConfigConverter\" RuleName=\"main\" version=\"" + version +
         "\" VersionObject=\"" + versionObject + "\"><Rule name=\"main\" type=\"RuleListForBOM\"><content>" +
         "<Rule name=\"mark\" type=\"" + ruleType + "\" TargetObject=\"" + versionObject +
         "\" TargetParam=\"applied_" + name +
         "\" EnsureTargetParamPresence=\"\" SourcePath=\"%Yes%\" Yes=\"1\"/>" + "</content></Rule></object>";
}

IBOMObjectPtr SmallDocument(const std::string& blVersion, const std::string& optionsVersion) {
  IBOMObjectPtr document = CreateBOMObject("BOMOBJECT", "");
  IBOMObjectPtr bl = CreateBOMObject("BL", "BL");
  IBOMObjectPtr options = CreateBOMObject("Options", "Options");
  if (!blVersion.empty()) bl->AddParam("version", Variant(blVersion), BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  if (!optionsVersion.empty())
    options->AddParam("version", Variant(optionsVersion), BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  document->GetSubObjects()->Add(bl);
  document->GetSubObjects()->Add(options);
  return document;
}

TEST_F(ConfigUpgradeTest, ConvertersSortByVersionWithOptionsFirst) {
  UseRules(Converter("B", "6.3", "BL") + Converter("A", "6.3", "Options") + Converter("C", "5.0", "Options") +
           Converter("D", "8.0 beta2", "BL") + Converter("E", "8.0", "BL") + "<object name=\"plain\"/>");
  const IBOMCollectionPtr converters = GetConfigUpgradeRules()->GetContent();
  std::string order;
  for (int i = 0; i < converters->GetCount(); ++i) order += converters->GetItemAt(i)->GetName() + " ";
  EXPECT_EQ(order, "plain C A B D E ");
  FreeConfigUpgradeRules();
}

TEST_F(ConfigUpgradeTest, VersionDecidesWhichConvertersApply) {
  UseRules(Converter("Old", "2.9", "BL") + Converter("Five", "5.0", "BL") + Converter("Six", "6.0", "BL") +
           Converter("OptionsSix", "6.0", "Options") + Converter("OptionsSeven", "7.0", "Options") +
           Converter("Missing", "9.0", "NoSuchObject"));
  // No version counts as 3.0; a converter at the document's version is skipped.
  const IBOMObjectPtr doc = SmallDocument("", "6.0");
  UpgradeConfiguration(doc);
  const IBOMObjectPtr bl = doc->FindObject("BL");
  const IBOMObjectPtr options = doc->FindObject("Options");
  EXPECT_FALSE(bl->ParamExists("applied_Old"));
  EXPECT_TRUE(bl->ParamExists("applied_Five"));
  EXPECT_TRUE(bl->ParamExists("applied_Six"));
  EXPECT_FALSE(options->ParamExists("applied_OptionsSix"));
  EXPECT_TRUE(options->ParamExists("applied_OptionsSeven"));
  EXPECT_EQ(bl->GetParamStr("version"), "6.0") << "an object without a version gets one";
  EXPECT_TRUE(bl->IsParamStored("version"));
  EXPECT_EQ(options->GetParamStr("version"), "7.0");
  EXPECT_EQ(doc->FindObject("NoSuchObject"), nullptr);
}

TEST_F(ConfigUpgradeTest, SwitchedOffConverterOnlyMovesTheVersion) {
  UseRules(Converter("Off", "5.3", "BL", "SimpleRule_disabled"));
  const IBOMObjectPtr doc = SmallDocument("5.0", "");
  if (auto slave = Supports<IBOMObjectSlave>(doc)) slave->Initialize(nullptr);
  const IBOMObjectPtr bl = doc->FindObject("BL");
  ASSERT_FALSE(bl->IsChanged());
  UpgradeConfiguration(doc);
  EXPECT_EQ(bl->GetParamStr("version"), "5.3");
  EXPECT_FALSE(bl->ParamExists("applied_Off"));
  EXPECT_TRUE(bl->IsChanged()) << "the new version is to be saved, or the step runs again at every load";

  // A converter whose rules change the configuration leaves it changed.
  bl->AddParam("setting", Variant(std::string("old")), BOM_PARAM_STORED);
  UseRules(R"(<object name="On" type="ConfigConverter" RuleName="main" version="5.4" VersionObject="BL">
      <Rule name="main" type="SimpleRule" TargetObject="BL" TargetParam="setting" SourcePath="%New%" New="new"/>
      </object>)");
  UpgradeConfiguration(doc);
  EXPECT_EQ(bl->GetParamStr("setting"), "new");
  EXPECT_EQ(bl->GetParamStr("version"), "5.4");
  EXPECT_TRUE(bl->IsChanged());
}

TEST_F(ConfigUpgradeTest, MissingRulesFileUpgradesNothing) {
  SetConfigUpgradeRulesFile(FRulesFolder.Config("missing.ini"));
  const IBOMObjectPtr doc = SmallDocument("1.0", "1.0");
  UpgradeConfiguration(doc);
  EXPECT_EQ(doc->FindObject("BL")->GetParamStr("version"), "1.0");
  ASSERT_NE(GetConfigUpgradeRules(), nullptr);
  EXPECT_TRUE(GetConfigUpgradeRules()->ContentEmpty());
  FreeConfigUpgradeRules();
}

// ---- rules ----

// Builds a rule (with its sub-rules and converter) from its stored form and initializes it.
std::shared_ptr<TRule> MakeRule(const std::string& xml) {
  IBOMObjectPtr object = CreateBOMObject("Rule", "");
  const PHierStorage storage = LoadStorageFromString(xml);
  std::string type = storage ? storage->GetParamValue("type", TXmlValue()) : std::string();
  object = CreateBOMObject(type, "");
  LoadObjectFromString(object, xml);
  if (auto slave = Supports<IBOMObjectSlave>(object)) slave->Initialize(nullptr);
  return std::dynamic_pointer_cast<TRule>(object);
}

TEST_F(ConfigUpgradeTest, SimpleRuleCreatesTheParameterOnlyWhenAsked) {
  const IBOMObjectPtr target = CreateBOMObject("BOMOBJECT", "t");
  target->AddParam("source", Variant(std::string("42")), BOM_PARAM_STORED);
  const auto plain = MakeRule(R"(<Rule type="SimpleRule" TargetParam="copy" SourcePath="BOM:./source"/>)");
  plain->Apply(nullptr, target);
  EXPECT_FALSE(target->ParamExists("copy"));
  target->AddParam("copy", Variant(std::string("old")), 0);
  plain->Apply(nullptr, target);
  EXPECT_EQ(target->GetParamStr("copy"), "42");
  EXPECT_FALSE(target->IsParamStored("copy")) << "an existing parameter keeps its flags";

  const auto ensure = MakeRule(
      R"(<Rule type="SimpleRule" TargetParam="created" SourcePath="BOM:./source" EnsureTargetParamPresence=""/>)");
  ensure->Apply(nullptr, target);
  EXPECT_EQ(target->GetParamStr("created"), "42");
  EXPECT_TRUE(target->IsParamStored("created"));

  // A source path without "/" after "BOM:" reads nothing, and the rule does nothing.
  const auto noSlash = MakeRule(
      R"(<Rule type="SimpleRule" TargetParam="x" SourcePath="BOM:source" EnsureTargetParamPresence=""/>)");
  std::string text;
  EXPECT_FALSE(noSlash->ReadSourceValue(nullptr, "BOM:source", target, text));
  noSlash->Apply(nullptr, target);
  EXPECT_FALSE(target->ParamExists("x"));

  // A missing target aborts the rule silently.
  const auto missing =
      MakeRule(R"(<Rule type="SimpleRule" TargetObject="nothing" TargetParam="x" SourcePath="%X%" X="1"/>)");
  EXPECT_THROW(missing->Apply(nullptr, target), ERuleAbort);
}

TEST_F(ConfigUpgradeTest, ConverterMayVetoTheValue) {
  const IBOMObjectPtr target = CreateBOMObject("BOMOBJECT", "t");
  const auto rule = MakeRule(R"(<Rule type="SimpleRule" TargetParam="mode" SourcePath="BOM:./old"
        EnsureTargetParamPresence=""><converter type="ValueMapper" ValuesMapping="0=native;1=single"/></Rule>)");
  target->AddParam("old", Variant(std::string("1")), 0);
  rule->Apply(nullptr, target);
  EXPECT_EQ(target->GetParamStr("mode"), "single");
  target->SetParam("old", Variant(std::string("5")));
  rule->Apply(nullptr, target);
  EXPECT_EQ(target->GetParamStr("mode"), "single") << "an unmapped value leaves the result unassigned";
}

TEST_F(ConfigUpgradeTest, RuleMacrosAndPaths) {
  const auto rule = MakeRule(R"(<Rule type="SimpleRule" ObjectIndex="2" Label="x"/>)");
  EXPECT_EQ(rule->ExpandRuleMacros("items/%ObjectIndex%/%Label%"), "items/2/x");
  EXPECT_EQ(rule->ExpandRuleMacros("100%% sure"), "100% sure");
  EXPECT_EQ(rule->ExpandRuleMacros("%Unknown%-"), "-");
  EXPECT_EQ(rule->ExpandRuleMacros("50% left"), "50% left");

  std::string text;
  EXPECT_TRUE(rule->ReadSourceValue(nullptr, "%Label%", nullptr, text));
  EXPECT_EQ(text, "x");
  EXPECT_FALSE(rule->ReadSourceValue(nullptr, "%Nothing%", nullptr, text));
  EXPECT_FALSE(rule->ReadSourceValue(nullptr, "items/a", nullptr, text)) << "an XML path needs a node";

  // XML sources: an element's text or an attribute; UTF-8 bytes in a value are decoded.
  const PHierStorage node =
      LoadStorageFromString("<root><item id=\"7\">caf\xC3\xA9</item><other name=\"o\"/></root>");
  ASSERT_TRUE(node);
  EXPECT_TRUE(rule->ReadSourceValue(node, "item", nullptr, text));
  EXPECT_EQ(text, "caf\xE9") << "the text form was decoded when it was read";
  node->SetParamValue("utf8", TXmlValue(std::string("caf\xC3\xA9")));
  EXPECT_TRUE(rule->ReadSourceValue(node, "@utf8", nullptr, text));
  EXPECT_EQ(text, "caf\xE9");
  EXPECT_TRUE(rule->ReadSourceValue(node, "item/@id", nullptr, text));
  EXPECT_EQ(text, "7");
  EXPECT_FALSE(rule->ReadSourceValue(node, "item/@missing", nullptr, text));
  EXPECT_FALSE(rule->ReadSourceValue(node, "nothing", nullptr, text));
}

TEST_F(ConfigUpgradeTest, SplitterAppliesItsRulesPerPieceOrOnceWithAllPieces) {
  TRecorderRule::Calls().clear();
  const IBOMObjectPtr target = CreateBOMObject("BOMOBJECT", "t");
  target->AddParam("list", Variant(std::string("one;{two;2}")), 0);
  MakeRule(R"(<Rule type="SplitterRule" SourcePath="BOM:./list"><content>
      <Rule name="a" type="TestRecorderRule"/><Rule name="b" type="TestRecorderRule"/></content></Rule>)")
      ->Apply(nullptr, target);
  ASSERT_EQ(TRecorderRule::Calls().size(), 4u);
  EXPECT_EQ(TRecorderRule::Calls()[0].Params["SplitterToken"], "one");
  EXPECT_EQ(TRecorderRule::Calls()[1].Params["SplitterToken"], "{two;2}");
  EXPECT_EQ(TRecorderRule::Calls()[2].Params["SplitterToken"], "one");
  EXPECT_EQ(TRecorderRule::Calls()[0].Element, "t");

  TRecorderRule::Calls().clear();
  MakeRule(R"(<Rule type="SplitterRule" SourcePath="BOM:./list" SplitterType="tokenizer" TokenParamPrefix="T">
      <content><Rule name="a" type="TestRecorderRule"/></content></Rule>)")
      ->Apply(nullptr, target);
  ASSERT_EQ(TRecorderRule::Calls().size(), 1u);
  EXPECT_EQ(TRecorderRule::Calls()[0].Params["T1"], "one");
  EXPECT_EQ(TRecorderRule::Calls()[0].Params["T2"], "{two;2}");
}

TEST_F(ConfigUpgradeTest, ListRulesWalkContentAndPassTheIndex) {
  TRecorderRule::Calls().clear();
  const IBOMObjectPtr doc = ObjectFromText("BOMOBJECT", R"(<object><items type="object"><content>
      <object name="a"><child type="object"><content><object name="deep"/></content></child></object>
      <object name="b"/></content></items></object>)");
  MakeRule(R"(<Rule type="RuleListForBOM" SourcePath="items/*"><content>
      <Rule name="r" type="TestRecorderRule"/></content></Rule>)")
      ->Apply(nullptr, doc);
  ASSERT_EQ(TRecorderRule::Calls().size(), 2u);
  EXPECT_EQ(TRecorderRule::Calls()[1].Element, "b");
  EXPECT_EQ(TRecorderRule::Calls()[1].Params["ObjectIndex"], "1");

  TRecorderRule::Calls().clear();
  MakeRule(R"(<Rule type="RuleListForBOM" SourcePath="items/*" ApplyRecursively=""><content>
      <Rule name="r" type="TestRecorderRule"/></content></Rule>)")
      ->Apply(nullptr, doc);
  std::vector<std::string> visited;
  for (const auto& call : TRecorderRule::Calls()) visited.push_back(call.Element);
  EXPECT_EQ(visited, (std::vector<std::string>{"a", "child", "deep", "b"}));

  // A conditional list applies its rules only for a matching value.
  TRecorderRule::Calls().clear();
  doc->AddParam("flag", Variant(std::string("-1")), 0);
  MakeRule(R"(<Rule type="ConditionalRule" SourcePath="BOM:./flag" ValueToCheck="0"><content>
      <Rule name="r" type="TestRecorderRule"/></content></Rule>)")
      ->Apply(nullptr, doc);
  EXPECT_TRUE(TRecorderRule::Calls().empty());
  MakeRule(R"(<Rule type="ConditionalRule" SourcePath="BOM:./flag"><content>
      <Rule name="r" type="TestRecorderRule"/></content></Rule>)")
      ->Apply(nullptr, doc);
  EXPECT_EQ(TRecorderRule::Calls().size(), 1u);
}

TEST_F(ConfigUpgradeTest, ObjectRulesDeleteCopyAndFanOut) {
  const char* xml = R"(<object>
      <list type="object"><content>
        <object name="a" type="agent"/><object name="b" type="BOMOBJECT"/><object name="c" type="agent"/>
      </content></list>
      <source type="object"><content><object name="a"><params><param name="level">5</param></params></object>
      </content></source>
      <copy type="object"/>
      <solo type="object"/></object>)";

  IBOMObjectPtr doc = ObjectFromText("BOMOBJECT", xml);
  MakeRule(R"(<Rule type="DeleteAllObjectsRule" SourcePath="list" class_name="agent"/>)")
      ->Apply(nullptr, doc);
  ASSERT_EQ(doc->FindObject("list")->GetContent()->GetCount(), 1);
  EXPECT_NE(doc->FindObject("list/b"), nullptr);
  MakeRule(R"(<Rule type="DeleteAllObjectsRule" SourcePath="list"/>)")->Apply(nullptr, doc);
  EXPECT_TRUE(doc->FindObject("list")->ContentEmpty());

  doc = ObjectFromText("BOMOBJECT", xml);
  MakeRule(R"(<Rule type="DeleteObjectRule" SourcePath="solo"/>)")->Apply(nullptr, doc);
  EXPECT_EQ(doc->FindObject("solo"), nullptr);
  MakeRule(R"(<Rule type="DeleteObjectRule" SourcePath="b"/>)")->Apply(nullptr, doc->FindObject("list"));
  EXPECT_EQ(doc->FindObject("list/b"), nullptr);
  EXPECT_NE(doc->FindObject("list/c"), nullptr);

  MakeRule(R"(<Rule type="CopyBOMObjectRule" SourcePath="source/a" TargetObject="copy"/>)")
      ->Apply(nullptr, doc);
  EXPECT_EQ(Param(doc, "copy/a", "level"), "5");
  EXPECT_NE(doc->FindObject("source/a"), nullptr) << "copied, not moved";

  doc->FindObject("list/a")->AddParam("level", Variant(std::string("1")), 1);
  doc->FindObject("list/c")->AddParam("level", Variant(std::string("1")), 1);
  MakeRule(
      R"(<Rule type="CopyCollectionsParamsRule" SourcePath="source" TargetObject="list" ParamName="level"/>)")
      ->Apply(nullptr, doc);
  EXPECT_EQ(Param(doc, "list/a", "level"), "5");
  EXPECT_EQ(Param(doc, "list/c", "level"), "1") << "an item the source lacks keeps its value";

  doc->AddParam("value", Variant(std::string("all")), 0);
  MakeRule(R"(<Rule type="MultiTargetRule" TargetObjectWithContent="list" TargetParam="level"
      SourcePath="BOM:./value"/>)")
      ->Apply(nullptr, doc);
  EXPECT_EQ(Param(doc, "list/a", "level"), "all");
  EXPECT_EQ(Param(doc, "list/c", "level"), "all");
}

// An agent list that edits itself, as the lists the user edits do.
class TTestAgentList : public TAgents {
 public:
  TTestAgentList() { FContentType = "agent"; }
};

TEST_F(ConfigUpgradeTest, ListRulesMergeXmlItemsByTheirConflictResolution) {
  const PHierStorage node =
      LoadStorageFromString(R"(<root><items><item name="a" v="1"/><item name="b" v="2"/></items></root>)");
  const struct {
    const char* Resolution;
    const char* Expected;  // every item of the list as name=v
  } cases[] = {
      {"Replace", "a=1 b=2 "},
      {"", "a=1 b=2 "},
      {"skip", "a=old b=2 "},
      {"Rename", "a=old a 2=1 b=2 "},
  };
  for (const auto& c : cases) {
    const IBOMObjectPtr holder = CreateBOMObject("BOMOBJECT", "holder");
    auto list = std::make_shared<TTestAgentList>();
    list->SetName("list");
    holder->GetSubObjects()->Add(list);
    auto existing = std::make_shared<TAgent>();
    existing->SetName("a");
    existing->AddParam("v", Variant(std::string("old")), BOM_PARAM_STORED);
    list->AddContentItem(existing);
    MakeRule(std::string(
                 R"(<Rule type="RuleList" TargetObject="list" SourcePath="items/*" ConflictResolution=")") +
             c.Resolution + R"("><content><Rule name="v" type="SimpleRule" TargetParam="v" SourcePath="@v"
             EnsureTargetParamPresence=""/></content></Rule>)")
        ->Apply(node, holder);
    std::string items;
    for (int i = 0; i < list->GetItemCount(); ++i) {
      auto item = list->TUIElement::GetItem(Variant(i));
      items += item->GetName() + "=" + item->GetParamStr("v") + " ";
    }
    EXPECT_EQ(items, c.Expected) << c.Resolution;
  }
}

// A multi-argument rule reads every numbered source and hands them to its converter as one array:
// nothing is written when a source cannot be read, the target lacks the parameter or there is no
// converter to join them.
TEST_F(ConfigUpgradeTest, MultiArgRuleJoinsItsSourcesThroughItsConverter) {
  const struct {
    const char* Name;
    const char* Rule;
    const char* Expected;  // the target's "size" afterwards
  } cases[] = {
      {"joined", R"(<Rule type="MultiArgRule" TargetParam="size" SourceCount="2" SourcePath1="BOM:./w"
          SourcePath2="%H%" H="600"><converter type="WinSizeOperator"/></Rule>)", "800x600"},
      {"separator of the converter", R"(<Rule type="MultiArgRule" TargetParam="size" SourceCount="2"
          SourcePath1="BOM:./w" SourcePath2="BOM:./w"><converter type="WinSizeOperator" SizeSeparator="*"/></Rule>)",
       "800*800"},
      {"a source missing", R"(<Rule type="MultiArgRule" TargetParam="size" SourceCount="2" SourcePath1="BOM:./w"
          SourcePath2="BOM:./nothing"><converter type="WinSizeOperator"/></Rule>)", "old"},
      {"more sources than counted are not read", R"(<Rule type="MultiArgRule" TargetParam="size" SourceCount="1"
          SourcePath1="BOM:./w" SourcePath2="%H%" H="600"><converter type="WinSizeOperator"/></Rule>)", "800x"},
      {"no converter", R"(<Rule type="MultiArgRule" TargetParam="size" SourceCount="1" SourcePath1="BOM:./w"/>)",
       "old"},
      {"a parameter the target lacks", R"(<Rule type="MultiArgRule" TargetParam="other" SourceCount="1"
          SourcePath1="BOM:./w"><converter type="WinSizeOperator"/></Rule>)", "old"},
  };
  for (const auto& c : cases) {
    const IBOMObjectPtr target = CreateBOMObject("BOMOBJECT", "t");
    target->AddParam("w", Variant(std::string("800")), 0);
    target->AddParam("size", Variant(std::string("old")), 0);
    MakeRule(c.Rule)->Apply(nullptr, target);
    EXPECT_EQ(target->GetParamStr("size"), c.Expected) << c.Name;
    EXPECT_FALSE(target->ParamExists("other")) << c.Name;
  }
}

// An agent list that notes the items it is asked to delete (an agent list keeps an item that has
// no position of its own, as one added by a rule).
class TDeletionNotingList : public TTestAgentList {
 public:
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override {
    if (command && command->GetName() == "DeleteListItem" && target) Deleted.push_back(target->GetParamStr("v"));
    TTestAgentList::HandleCommand(command, target);
  }
  std::vector<std::string> Deleted;
};

// An add-object rule adds an item to the list it targets and sets the item's parameter as a simple
// rule does; when the converter's confirmation answers no, the rule asks the list to delete the
// item again. The rule's own target stays.
TEST_F(ConfigUpgradeTest, AddObjectRuleAddsAnItemAndTakesItBackWhenTheConverterSaysNo) {
  for (const bool confirmed : {true, false}) {
    const IBOMObjectPtr holder = CreateBOMObject("BOMOBJECT", "holder");
    auto list = std::make_shared<TDeletionNotingList>();
    list->SetName("list");
    holder->GetSubObjects()->Add(list);
    const auto converter = std::dynamic_pointer_cast<IConfigConverter>(MakeRule(
        R"(<object type="ConfigConverter" RuleName="main"><Rule name="main" type="AddObjectRule" TargetObject="list"
            TargetParam="v" SourcePath="%V%" V="new" EnsureTargetParamPresence=""/></object>)"));
    ASSERT_TRUE(converter);
    std::vector<std::string> asked;
    converter->SetOnConfirmNewObject([&](IConfigConverter&, const IBOMObjectPtr& item) {
      asked.push_back(item->GetParamStr("v"));
      return confirmed;
    });
    converter->Apply(nullptr, holder);
    EXPECT_EQ(asked, std::vector<std::string>{"new"}) << "asked about the item with its parameter set";
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->TUIElement::GetItem(Variant(0))->GetParamStr("v"), "new");
    EXPECT_EQ(list->Deleted, confirmed ? std::vector<std::string>{} : std::vector<std::string>{"new"});
    EXPECT_EQ(converter->FindObject("main")->GetParamStr("TargetObject"), "list");
  }
  // Without a converter around it the item stays; a target that is no list adds nothing.
  const IBOMObjectPtr holder = CreateBOMObject("BOMOBJECT", "holder");
  auto list = std::make_shared<TDeletionNotingList>();
  list->SetName("list");
  holder->GetSubObjects()->Add(list);
  holder->GetSubObjects()->Add(CreateBOMObject("BOMOBJECT", "plain"));
  MakeRule(R"(<Rule type="AddObjectRule" TargetObject="list" TargetParam="v" SourcePath="%V%" V="x"
      EnsureTargetParamPresence=""/>)")->Apply(nullptr, holder);
  EXPECT_EQ(list->GetItemCount(), 1);
  EXPECT_TRUE(list->Deleted.empty());
  MakeRule(R"(<Rule type="AddObjectRule" TargetObject="plain" TargetParam="v" SourcePath="%V%" V="x"
      EnsureTargetParamPresence=""/>)")->Apply(nullptr, holder);
  EXPECT_TRUE(holder->FindObject("plain")->ContentEmpty());
}

TEST_F(ConfigUpgradeTest, RegistryListsAreRebuiltItemByItem) {
  const auto rename = [](std::string& key, std::string&) {
    if (key == "folder") key = "picture_folder";
  };
  EXPECT_EQ(RebuildRegistrySubParams("\\mode=1\\folder=a;\\mode=2", rename),
            "\\mode=1\\picture_folder=a;\\mode=2;");
  // Values that need braces to read back keep them.
  EXPECT_EQ(RebuildRegistrySubParams("\\list={a;b}\\folder={C:\\x};;", rename),
            "\\list={a;b}\\picture_folder={C:\\x};");
  EXPECT_EQ(RebuildRegistrySubParams("", rename), "");
  const auto map = [](std::string& key, std::string& value) {
    if (key == "mode") value = value == "1" ? "set" : "else";
  };
  EXPECT_EQ(RebuildRegistrySubParams("\\mode=1;\\mode=7\\x=y;", map), "\\mode=set;\\mode=else\\x=y;");
}

TEST_F(ConfigUpgradeTest, ApplyRuleNamingItselfDoesNotRecurse) {
  const auto rule = MakeRule(R"(<Rule type="ApplyRule" RuleName=""/>)");
  rule->Apply(nullptr, CreateBOMObject("BOMOBJECT", "t"));
  const auto outer = MakeRule(R"(<Rule type="RuleListForBOM"><content>
      <Rule name="again" type="ApplyRule" RuleName=".."/></content></Rule>)");
  outer->Apply(nullptr, CreateBOMObject("BOMOBJECT", "t"));
  SUCCEED();
}

#ifdef _WIN32
TEST_F(ConfigUpgradeTest, RegistryRulesWriteUnderTheProductKey) {
  const IBOMObjectPtr source = CreateBOMObject("BOMOBJECT", "s");
  source->AddParam("on", Variant(std::string("-1")), 0);
  source->AddParam("off", Variant(std::string("0")), 0);
  MakeRule(R"(<Rule type="CopyToRegistryRule" TargetObject="SOFTWARE\Velmora Tools\%appname%\Command Center"
      TargetParam="omtest_on" SourcePath="BOM:./on"/>)")
      ->Apply(nullptr, source);
  MakeRule(R"(<Rule type="CopyToRegistryRule" TargetObject="SOFTWARE\Velmora Tools\%appname%\Command Center"
      TargetParam="omtest_off" SourcePath="BOM:./off"/>)")
      ->Apply(nullptr, source);
  EXPECT_EQ(ReadRegistryDword(kCenterKey, "omtest_on"), 1u);
  EXPECT_EQ(ReadRegistryDword(kCenterKey, "omtest_off"), 0u);
  RegDeleteKeyValueA(HKEY_CURRENT_USER, kCenterKey, "omtest_on");
  RegDeleteKeyValueA(HKEY_CURRENT_USER, kCenterKey, "omtest_off");

  // An empty or missing list value is left alone.
  MakeRule(R"(<Rule type="ChangeRegistrySubParamRule" SourceObject="SOFTWARE\Velmora Tools\%appname%\Omtest"
      SourceParam="Missing" SourceSubParam="a" TargetSubParam="b"/>)")
      ->Apply(nullptr, nullptr);
  EXPECT_EQ(ReadRegistryString("SOFTWARE\\Velmora Tools\\Zelquar\\Omtest", "Missing"), "<missing>");
  RegDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\Velmora Tools\\Zelquar\\Omtest");
}
#endif

}  // namespace
