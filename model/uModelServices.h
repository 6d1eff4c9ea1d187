// What the window-rule model asks of the program around it, as replaceable routines: the window
// tests of the criteria, the string resources of "dllres:" captions, long file names, telling the
// center that the rules were saved, the report of a rules file this system did not write, the
// settings windows of the user interface and the model's log lines. The Windows build installs the
// real routines (InstallWindowsModelServices); the native build and tests install their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uicore/BOM_UI_Interfaces.h"

// TModelWindowInfo and the record that "UpdateCriterions" carries in its param "WindowHandle".
#include "uicore/BOM_UI_WindowInfo.h"

struct TWindowMatchRoutines {
  std::function<bool(const TModelWindowInfo&, const std::string& pattern)> ClassName;
  // mode: 0 substring, -1 exact, -2 regular expression.
  std::function<bool(const TModelWindowInfo&, const std::string& pattern, int mode)> Caption;
  // The pattern is already upper case.
  std::function<bool(const TModelWindowInfo&, const std::string& pattern)> FileName;
  // A regular-expression caption pattern compiled once, as the test of a caption that Caption's
  // mode -2 makes; an empty test for a pattern that does not compile or where captions are not
  // matched by regular expressions. Unset: the pattern goes to Caption for every window.
  std::function<std::function<bool(const std::string& caption)>(const std::string& pattern)> CompileCaptionRegex;
  // The caption tests (modes as Caption's) over a caption and a pattern in UTF-8, for a pattern the
  // ANSI code page cannot hold. Unset: such a pattern matches no window.
  std::function<bool(const std::string& caption, const std::string& pattern, int mode)> CaptionUtf8;
};

// Whether a center was running and whether the send went out.
enum class TCenterNotifyResult { NoCenter, Sent, Failed };

// A registry value as the registry-backed options see it.
struct TRegistryValue {
  enum TKind { None, DWord, String, Binary } Kind = None;
  uint32_t Number = 0;
  std::string Text;  // the string, or the bytes of a binary value
};

class IRuleSettingsUI;

struct TModelServices {
  // Changes whenever the routines are put back (what was prepared with the old ones is prepared
  // again).
  uint64_t Generation = 0;
  TWindowMatchRoutines Match;
  // The string of that id in the module (loaded as a data file); empty when there is none.
  std::function<std::wstring(const std::string& module, uint32_t id)> LoadModuleString;
  std::function<std::string(const std::string& text)> ExpandEnvironment;
  std::function<std::string(const std::string& path)> LongFileName;
  // The settings windows behind the object at "/UI" when that object is no IRuleSettingsUI itself
  // (the configuration program's user interface lives in a layer above the model).
  std::function<std::shared_ptr<IRuleSettingsUI>(const IBOMObjectPtr& ui)> RuleSettingsUIOf;
  // Sends the center command 2 (window rules saved) when a center runs.
  std::function<TCenterNotifyResult()> NotifyCenterRulesSaved;
  // A rules file whose excluded-window list lacks "native_element": the configuration program
  // shows its box; everyone else only logs it (a modal box on the center's main thread at logon
  // would hold up the desktop).
  std::function<void(const std::string& text)> ReportInvalidRulesFile;
  // The icon reference of a window (empty when it has none or the routine is missing).
  std::function<std::string(uintptr_t window)> WindowIconReference;
  // The name of a window size ("100%mx100%m", "0_640x480") as every list and menu shows it: the
  // whole work area by its word, an unset part by the placeholder.
  std::function<std::string(const std::string& size, const std::string& wholeWorkArea,
                            const std::string& unchanged)>
      WindowSizeName;
  std::function<void(const std::string& line)> Log;
  // Sends the center command 4 with the options' reload flags as text when a center runs.
  std::function<TCenterNotifyResult(const std::string& reloadFlags)> NotifyCenterOptionsSaved;
  // The program's start-up entry ("Zelquar" under the current user's Run key): the read gives false
  // when the key cannot be opened and an empty text for a missing value; write and delete report
  // nothing.
  std::function<bool(std::string& value)> ReadStartupEntry;
  std::function<void(const std::string& value)> WriteStartupEntry;
  std::function<void()> DeleteStartupEntry;
  // The full path of the center's program file in the program folder.
  std::function<std::string()> CenterProgramPath;
  // Registry values under HKEY_CURRENT_USER, or HKEY_LOCAL_MACHINE when machine is true. The read
  // gives false when the key or value is missing; the write creates the key and gives false on a
  // failure.
  std::function<bool(bool machine, const std::string& key, const std::string& name, TRegistryValue& value)>
      RegistryRead;
  std::function<bool(bool machine, const std::string& key, const std::string& name, const TRegistryValue& value)>
      RegistryWrite;
  // One system parameter: the read gives false when the call fails; the write sends the change.
  std::function<bool(uint32_t action, int32_t& value)> SystemParameterRead;
  std::function<void(uint32_t action, int32_t value)> SystemParameterWrite;
  // The screen's pixels per inch (96 without a screen).
  std::function<int()> ScreenPixelsPerInch;
  // Whether the hot key (RegisterHotKey flags and key code) could be registered right now: the
  // probe registers it without a window and releases it before answering.
  std::function<bool(uint32_t flags, uint32_t keyCode)> HotKeyIsFree;
  // Whether the global atom the center adds for a hot key it holds exists (the text is the hot key's
  // stored text).
  std::function<bool(const std::string& hotKeyText)> ProductHotKeyAtomExists;
  // The skin manager of the program around the model (none: no skin is loaded and no button
  // images are made).
  std::shared_ptr<class IOptionsSkinManager> SkinManager;
  // Whether a caption pattern compiles as a regular expression (the center leaves a criterion
  // that does not out of the rule image).
  std::function<bool(const std::string& pattern)> RegexCompiles;
};

// What the caption-button options ask of the global skin manager.
class IOptionsSkinManager {
 public:
  virtual ~IOptionsSkinManager() = default;
  // Loads the skin of that name (empty: the default skin).
  virtual void LoadSkin(const std::string& name) = 0;
  // The same, unless that skin is already loaded, or being loaded, under the same system.
  virtual void LoadSkinUnlessCurrent(const std::string& name) { LoadSkin(name); }
  virtual bool IsSkinAvailable(const std::string& name) = 0;
  // The image names of the current skin, in its order.
  virtual std::vector<std::string> ImageNames() = 0;
  // The preview icon of a caption button with that image, drawn on the skin's button background
  // (a push-button frame without one), as an inline image-source text; empty when the skin has no
  // such image.
  virtual std::string ButtonIconSource(const std::string& imageName) = 0;
};

// The current routines (the portable defaults until someone installs others).
TModelServices& ModelServices();
// Puts the portable defaults back (tests).
void ResetModelServices();
// The name of a window size in the current language (WindowSizeName with the language's words).
std::string WindowSizeDisplayName(const std::string& size);
// Writes "WindowRules;<part>;<text>" through the log routine.
void ModelLog(const std::string& part, const std::string& text);

// The settings windows of the user interface, found at "/UI" in the configuration program.
class IRuleSettingsUI {
 public:
  virtual ~IRuleSettingsUI() = default;
  // An open window instance of that name, shown; false when there is none.
  virtual bool ShowWindowInstance(const std::string& instanceName) = 0;
  // Opens (or reuses) the template window keyed by the key over the model root, applies the UI
  // context, runs the setup inside the window's own edit transaction and shows the window. False
  // when no window opens or the setup fails.
  virtual bool OpenSettingsWindow(const std::string& templateName, const std::string& key,
                                  const IBOMObjectPtr& modelRoot, const std::string& context,
                                  const std::function<bool(const IUIElementPtr& transactionRoot)>& setup) = 0;
};
using IRuleSettingsUIPtr = std::shared_ptr<IRuleSettingsUI>;
