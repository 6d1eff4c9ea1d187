// What the center's plugins and model see of the application object: the application services
// (ICCApplication), the listeners of the handler window, the plugin interface, the application
// events and the versioned-item host used by configuration upgrades. Plugins reach the application
// only through these interfaces, never through its class.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "center/uMessengerServer.h"  // ICCMessageReceiver
#include "modelbase/ModelInterfaces.h"

class ICCMenuManager;  // the menu manager plugin's interface (center/MenuManagerIntf.h)
class ICCMenuOwner;

// Sees every message of the handler window (after the window's own handling), except WM_DESTROY
// and the menu-merge request. result is what the window procedure answers; a listener may change it.
class ICCWindowMessageListener {
 public:
  virtual ~ICCWindowMessageListener() = default;
  virtual void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
};
using ICCWindowMessageListenerPtr = std::shared_ptr<ICCWindowMessageListener>;

// A plugin as the application and other plugins see it.
class ICCPlugin : public virtual IEnabledItem {
 public:
  // Options objects are dropped before a configuration reload and taken again after it; the flag
  // says whether the options were reloaded too.
  virtual void UnbindOptions(bool optionsToo) = 0;
  virtual void BindOptions(bool optionsToo) = 0;
  // The registry-backed settings changed (the flag: from the options reload bit).
  virtual void OptionsChanged(bool flag) = 0;
  // "ControlCenter;<plugin>;<event>;<arg>..." (";-" without arguments) when event logging is on.
  virtual void LogEvent(const std::string& eventName, const std::vector<std::string>& arguments) = 0;
  // The "ParamValue" of the plugin's option of that name; def without options or option.
  virtual Variant GetOption(const std::string& optionName, const Variant& def) = 0;
  virtual void SetOption(const std::string& optionName, const Variant& value) = 0;
};
using ICCPluginPtr = std::shared_ptr<ICCPlugin>;

// Application events reach subscribed receivers through HandleMessage with these codes (they
// share the number space of messenger command codes).
enum : int32_t {
  kAppEventConfigurationReloaded = 2,
  kAppEventClosing = 3,
  kAppEventSuspended = 10,
  kAppEventResumed = 11,
  kAppEventStarted = 33,
};

class ICCBroadcaster {
 public:
  virtual ~ICCBroadcaster() = default;
  // Appends a subscriber; Remove drops the last entry that is the same receiver.
  virtual void AddBroadcastSubscriber(const std::shared_ptr<ICCMessageReceiver>& receiver) = 0;
  virtual void RemoveBroadcastSubscriber(const ICCMessageReceiver* receiver) = 0;
};

// Model objects with a storage file of their own register here when loaded, so that the
// configuration upgrade can compare their "version" with the upgrade rules.
class ICCNamedItemHost {
 public:
  virtual ~ICCNamedItemHost() = default;
  virtual void RegisterNamedItem(const IBOMObjectPtr& object) = 0;
  virtual bool NamedItemNeedsUpgrade(const std::string& name) = 0;
  virtual bool ItemNeedsUpgrade(const IBOMObjectPtr& object) = 0;
};

// Command numbers for the configuration program carry this bit: the running instance comes to
// the front first.
constexpr uint32_t kConfiguratorBringToFront = 0x8000000;
// Open the configuration program's main window at a context.
constexpr uint32_t kConfiguratorOpenMainWindow = 0x8000005;

// The application's services to plugins. The root object "/" of the center offers it.
class ICCApplication {
 public:
  virtual ~ICCApplication() = default;
  // Stores the command for the configuration program (fetched with code 12) and starts or
  // activates the program; a non-empty context becomes "-ui_context \"<context>\"".
  virtual void RunConfiguratorCommand(uint32_t command, const std::string& value, const std::string& context) = 0;
  virtual void AddWindowMessageListener(const ICCWindowMessageListenerPtr& listener) = 0;
  virtual void RemoveWindowMessageListener(const ICCWindowMessageListener* listener) = 0;
  // Running and not suspended.
  virtual bool IsRunning() = 0;
  // A part that cannot work as it must (it has told the user) keeps the center from running: Run
  // returns at once, and the center ends as after a refused start.
  virtual void RefuseStart() = 0;
  // The dialog whose keyboard messages the message loop hands to IsDialogMessage (null: none).
  virtual void SetModelessDialog(HWND dialog) = 0;
  virtual HWND GetHandlerWindow() = 0;
  virtual bool IsHandlerThread() = 0;
  // The handler window's timers are set and killed only through these (any thread): its WM_TIMER,
  // which any program can post, acts only for a timer set here that is due. A one-shot timer is
  // killed when it acts.
  virtual void SetHandlerTimer(UINT_PTR id, UINT intervalMs, bool oneShot) = 0;
  virtual void KillHandlerTimer(UINT_PTR id) = 0;
  // Calls an argument-free Boolean export of the loaded hook library; false without library or export.
  virtual bool CallHookExport(const std::string& exportName) = 0;
  // Counted: the first acquire installs the global mouse hook (through the 64-bit host where one
  // runs), the last release removes it. Any thread.
  virtual void AcquireMouseHook() = 0;
  virtual void ReleaseMouseHook() = 0;
  // Counted shell-hook registration of the handler window; handler thread only.
  virtual void AcquireShellHook() = 0;
  virtual void ReleaseShellHook() = 0;
  virtual void RunConfigurator(uint32_t command, const std::string& parameters) = 0;
  // WM_COPYDATA to the running configuration program's handler window; nothing without one.
  virtual void SendConfiguratorCommand(const std::string& objectPath, const std::string& commandName,
                                       const std::string& commandData) = 0;
  virtual void ShowUpdateBalloonSoon() = 0;
  // The plugin "plugins/<name>", null when missing.
  virtual ICCPluginPtr GetPlugin(const std::string& name) = 0;
  virtual std::shared_ptr<ICCMenuManager> GetMenuManager() = 0;
  // Runs a command of the handler window (its own table, then the window-message listeners as
  // WM_COMMAND): at once on the handler thread, from other threads on that thread soon after.
  // The only way in: the window itself acts on no WM_COMMAND, which any program can post.
  virtual void RunCommand(WPARAM command) = 0;
};
using ICCApplicationPtr = std::shared_ptr<ICCApplication>;

// The process's application object while it lives (null before it is built and after Done).
ICCApplicationPtr GetCCApplication();

// Receives every rule report of the hook libraries (the log console records them). Called on the
// messenger server's thread.
class ICCRuleLogger {
 public:
  virtual ~ICCRuleLogger() = default;
  virtual void LogRuleEvent(HWND window, int32_t kind, const std::string& program, const std::string& caption,
                            const std::string& windowClass, const std::string& ruleName, int32_t ruleType) = 0;
};
