// The window registry: the center's record of foreign windows it knows something about, above all
// which window rule the hook library applied to each ("window_rule_name"). The rule dispatcher
// fills it from the hook libraries' rule reports; other parts ask it whether a rule handles a
// window, or listen to its changes. Entries of destroyed windows go by themselves with the sweep of
// the window-bound collection.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "objectmodel/WindowInfoRoutines.h"
#include "modelbase/uModelGeneralClasses.h"
#include "support/GCCollection.h"

using IWindowParamsItemPtr = std::shared_ptr<IWindowParamsItem>;
using TWindowEntryFactory = std::function<IWindowParamsItemPtr(HWND window)>;

class ICCWindowRegistry {
 public:
  virtual ~ICCWindowRegistry() = default;
  // Later entries are made by this factory (TWindowParamsItem by default).
  virtual void SetItemClass(TWindowEntryFactory factory) = 0;
  // The window's entry, made and added when missing (one lookup-and-change under the lock).
  virtual IWindowParamsItemPtr GetOrCreateEntry(HWND window) = 0;
  virtual void RemoveEntry(HWND window) = 0;
  virtual IWindowParamsItemPtr FindEntry(HWND window) = 0;
  virtual void AddListener(const std::shared_ptr<IGCNotificationReceiver>& listener) = 0;
  // Removes the last occurrence.
  virtual void RemoveListener(const IGCNotificationReceiver* listener) = 0;
  // A snapshot of all entries.
  virtual std::vector<IWindowParamsItemPtr> GetEntries() = 0;
  virtual int GetCount() = 0;
};
using ICCWindowRegistryPtr = std::shared_ptr<ICCWindowRegistry>;

inline constexpr char kWindowRuleNameParam[] = "window_rule_name";

class TWindowRegistryPlugin : public TModelBaseObject, public ICCWindowRegistry, public IGCNotificationReceiver {
 public:
  TWindowRegistryPlugin();
  ~TWindowRegistryPlugin() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;

  void SetItemClass(TWindowEntryFactory factory) override;
  IWindowParamsItemPtr GetOrCreateEntry(HWND window) override;
  void RemoveEntry(HWND window) override;
  IWindowParamsItemPtr FindEntry(HWND window) override;
  void AddListener(const std::shared_ptr<IGCNotificationReceiver>& listener) override;
  void RemoveListener(const IGCNotificationReceiver* listener) override;
  std::vector<IWindowParamsItemPtr> GetEntries() override;
  int GetCount() override;

  // The collection's notifications, passed on to every listener in order.
  void ItemAdded(const IGCCollectionItemPtr& item) override;
  void ItemRemoved(const IGCCollectionItemPtr& item) override;

 private:
  // Position of the window's entry, -1 when none; under the collection lock.
  int IndexOf(HWND window);
  std::vector<std::shared_ptr<IGCNotificationReceiver>> Listeners();

  std::shared_ptr<TGCObjectCollection> FEntries;
  std::mutex FFactoryLock;
  TWindowEntryFactory FFactory;
  std::mutex FListenersLock;
  std::vector<std::shared_ptr<IGCNotificationReceiver>> FListeners;
};

// The registry under "plugins" as seen from any object of the center's model, or null.
ICCWindowRegistryPtr FindWindowRegistry(const IBOMObjectPtr& model);

// Whether a rule handles the window in its process: its registry entry names a rule.
bool IsWindowHandledByRule(HWND window, const IBOMObjectPtr& model);

// A hook library's report of the rule it applied to a window: three message fields, the window's
// identity, the rule name and the rule type (0 none, 1 default, 2 a rule of the list, 3 an
// exclusion, 4 and 5 built-in rules).
struct TRuleReport {
  TWindowInfo Window;
  std::string RuleName;
  int32_t RuleType = 0;
};
// False for a text that does not hold all three fields (it comes from any process).
bool ParseRuleReport(std::string_view text, TRuleReport& report);
// Types 1 and 2 name the rule on the window's entry (made when missing), type 3 removes the entry;
// nothing for a window that no longer exists or another type.
void ApplyRuleReport(const TRuleReport& report, ICCWindowRegistry& registry);

// Registers "WindowRegistryPlugin" (once per process).
void RegisterWindowRegistryPluginClass();
