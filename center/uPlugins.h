// The center's plugins: the list "plugins" of the application's description and the plugin base.
// A plugin is a model object created from the list by its type, initialized with the application
// object, optionally bound to its registry-backed options ("has_registry_options"), optionally
// subscribed to application events ("need_broadcasts"), and, when it shares its settings with the
// hook libraries, a messenger receiver under its own name answering code 39 with its settings.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "center/ControlCenterInterfaces.h"
#include "modelbase/uModelGeneralClasses.h"
#include "objectmodel/core/BOMObjects.h"

// Messenger code: a client asks for (or the center broadcasts) a plugin's settings text.
constexpr int32_t kPluginSettingsCode = 39;
// Where a plugin's registry-backed options live.
inline constexpr char kPluginOptionsPath[] = "/Options/Registry/PluginsOptions/";

// The list of plugins ("plugins"; its items are "plugin" elements created by their "type").
class TPlugins : public TBOMObject {
 public:
  TPlugins();
  // Starts every plugin; one that fails stays uninitialized without stopping the others.
  void InitContent() override;
};

class TPlugin : public TEnabledItem, public virtual ICCPlugin, public ICCMessageReceiver {
 public:
  TPlugin();
  ~TPlugin() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void InitContent() override;
  void Done() override;
  void DoneContent() override;

  // ---- operations plugins override ----
  // The settings text shared with the hook libraries (empty in the base).
  virtual void GetSettingsText(std::string& text);
  void UnbindOptions(bool optionsToo) override;
  void BindOptions(bool optionsToo) override;
  void OptionsChanged(bool flag) override;
  // Code 39 while sharing settings: the settings text, answer 1; else 0.
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;
  void HandleDeferredMessage(int32_t commandCode, const std::string& commandData) override;

  // ICCPlugin
  bool IsEnabled() override { return TEnabledItem::IsEnabled(); }
  void SetEnabled(bool enabled) override { TEnabledItem::SetEnabled(enabled); }
  void LogEvent(const std::string& eventName, const std::vector<std::string>& arguments) override;
  Variant GetOption(const std::string& optionName, const Variant& def) override;
  void SetOption(const std::string& optionName, const Variant& value) override;

  // The application's handler window, null without an application.
  HWND GetHandlerWindow();
  // Initialized and the application runs. (Hides the model object's activity flag on purpose:
  // for a plugin "active" means taking part in the running center.)
  bool IsActive();
  // The cached settings text, filled on first use.
  std::string GetSettings();
  // Recomputes the settings text and, when it changed and the messenger server is active, sends
  // it to every hook-library client as code 39 for "plugins/<name>".
  void BroadcastSettings();

  bool SharesSettings() const { return FSharesSettings; }
  ICCApplicationPtr GetApplication() const { return FApplication; }
  IBOMObjectPtr GetOptions() const { return FOptions; }

 protected:
  // This plugin as a messenger receiver (shares ownership with the model object).
  std::shared_ptr<ICCMessageReceiver> ReceiverRef();

  ICCApplicationPtr FApplication;
  IBOMObjectPtr FOptions;
  // Set by the constructors of plugins whose settings the hook libraries read.
  bool FSharesSettings = false;
  std::mutex FSettingsLock;
  std::string FSettingsText;
  bool FSettingsValid = false;

 private:
  bool FSubscribed = false;
  bool FReceiverRegistered = false;
};

// A plugin that needs the global mouse hook while its option "Enabled" is on; it acquires the
// hook when the center starts or resumes and releases it when the center suspends or closes,
// and never releases a hook it does not hold.
class TMouseHookPlugin : public TPlugin {
 public:
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void OptionsChanged(bool flag) override;
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;

  virtual bool IsHookWanted();
  bool HoldsHook() const { return FHookHeld; }

 protected:
  // Takes or gives back this plugin's share of the application's mouse hook (each at most once).
  void Acquire();
  void Release();

  bool FHookWanted = false;

 private:
  std::mutex FHookLock;
  bool FHookHeld = false;
};

// Registers "plugins" (once per process). Plugin classes register under their own type names.
void RegisterPluginClasses();
