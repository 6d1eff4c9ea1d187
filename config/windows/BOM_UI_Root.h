// The root of the user-interface description ("UI"): it keeps the descriptions of the top-level
// controls and windows, creates them on demand by name, keeps the open windows as its content,
// runs the program's message loop until the last window has closed, and keeps the per-user file
// "UIPreferences.ini" in which windows and controls remember their intersession params.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "uicore/BOM_UI_Objects.h"
#include "support/XMLStorage.h"

// windows.h names its window search FindWindow too; the root's method keeps its own name.
#ifdef FindWindow
#undef FindWindow
#endif

class TUIControl;
class TUIWindow;
using TUIWindowPtr = std::shared_ptr<TUIWindow>;

// The program's message loop: run until ended, and end it. The Windows build installs the form
// library's application; without one Run returns at once.
struct TUIMessageLoop {
  std::function<void()> Run;
  std::function<void()> Terminate;
};
void SetUIMessageLoop(TUIMessageLoop loop);

// The folder (with a trailing backslash) of "UIPreferences.ini": the configuration program
// installs the rule that picks it (a custom configuration folder, else the per-user product
// folder); by default the per-user product folder.
using TUIPreferencesFolderProvider = std::function<std::string()>;
void SetUIPreferencesFolderProvider(TUIPreferencesFolderProvider provider);

// The name of an instance of a per-object window.
std::string MakeWindowInstanceName(std::string_view windowName, std::string_view key);

class TUI : public TUIElement {
 public:
  TUI();
  ~TUI() override;

  // A new control or window of the description's type, loaded from its description; null when no
  // description has that name.
  IBOMObjectPtr CreateControl(std::string_view name);
  void RegisterControl(TUIControl& control);
  void UnregisterControl(TUIControl& control);
  // Creates the window, adds it to the open windows and opens it; removes it again when it cannot
  // be initialized. The window, or null.
  TUIWindowPtr ShowWindow(std::string_view windowName, const IUIElementPtr& edited, const IUIElementPtr& result,
                          const std::string& uiContext, void* ownerWindow);
  // A per-object window: the open instance for the key, or a new one named for it.
  TUIWindowPtr OpenWindow(std::string_view key, const std::string& uiContext, void* ownerWindow,
                          const IUIElementPtr& edited, std::string_view windowName);
  void Run(const std::string& parameters);
  void Terminate();
  bool GetEndWhenEmpty() const { return FEndWhenEmpty; }
  void SetEndWhenEmpty(bool value);
  void AddWindow(const IBOMObjectPtr& window);
  void RemoveWindow(std::string_view name);
  TUIWindowPtr FindWindow(std::string_view path);
  TUIWindowPtr GetMainWindow();
  void ShowOrActivateWindow(std::string_view windowName);
  void ForEachWindow(const Variant& value,
                     const std::function<void(void* userData, const TUIWindowPtr& window, const Variant& value)>& callback,
                     void* userData);
  // A window name no open window uses yet: the name followed by a number below 10000.
  std::string MakeRandomWindowName(const std::string& name);

  const std::string& PreferencesFolder() const { return FPreferencesFolder; }
  std::string PreferencesFile() const { return FPreferencesFolder + "UIPreferences.ini"; }
  IStorageFilePtr GetPreferences() const { return FPreferences; }
  bool Terminated() const { return FTerminated; }

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void DoneContent() override;
  void LoadSubObjects(const IHierStoragePtr& node) override;

 private:
  IHierStoragePtr FindPreferencesNode(const std::string& key, bool create);
  static std::string PreferencesKey(TUIControl& control);

  IHierStoragePtr FDescription;
  IStorageFilePtr FPreferences;
  std::string FPreferencesFolder;
  bool FEndWhenEmpty = true;
  bool FTerminated = false;
  bool FRunning = false;
};
using TUIPtr = std::shared_ptr<TUI>;

// The UI root that owns an object (its nearest owner of that class), or null.
TUIPtr FindUIRoot(const IBOMObjectPtr& object);

// Registers "UI" and "window" (once per process).
void RegisterUIRootClasses();
