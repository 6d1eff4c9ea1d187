// The one application object of a hooked process: it owns the library's plugins, routes the
// center's messages to them and raises the registration, stop and unload codes itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hook/core/ItemBase.h"
#include "hook/support/MessengerClient.h"

namespace hook {

class IEmbeddedApplication : public virtual IItem {
 public:
  virtual void Init() = 0;
  virtual void Done() = 0;
  virtual bool IsUnloading() const = 0;
  virtual void OnReloading() = 0;
  virtual HWND GetMainCenterWindow() const = 0;
  virtual void OnWindowMessage(HWND window, uint32_t& msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual void AddPlugin(const std::shared_ptr<IPlugin>& plugin) = 0;
  virtual std::shared_ptr<IPlugin> GetPlugin(const std::string& name) const = 0;
  virtual bool NeedWinEventHook(DWORD eventId) const = 0;
};

// The names of the library's plugins, in creation order.
extern const char* const kStandardPluginNames[4];

class TEmbeddedApplication : public TAbstractItem, public IEmbeddedApplication, public IServerMessageDispatcher {
 public:
  TEmbeddedApplication();
  ~TEmbeddedApplication() override;

  std::string GetName() const override { return TAbstractItem::GetName(); }
  void SetName(const std::string& name) override { TAbstractItem::SetName(name); }
  void ParseItemParams(std::string_view params) override { ParseParams(params); }

  // Creates the plugins and the messenger client (its thread suspended).
  void Create();

  void Init() override;
  void Done() override;
  bool IsUnloading() const override { return FIsUnloading; }
  void OnReloading() override;
  HWND GetMainCenterWindow() const override { return FCenterWnd[siMain]; }
  void OnWindowMessage(HWND window, uint32_t& msg, WPARAM wParam, LPARAM lParam) override;
  void AddPlugin(const std::shared_ptr<IPlugin>& plugin) override;
  std::shared_ptr<IPlugin> GetPlugin(const std::string& name) const override;
  bool NeedWinEventHook(DWORD eventId) const override;

  void OnMessageFromServer(HWND receiverWnd, const std::string& receiver, int32_t commandCode,
                           const std::string& commandData) override;
  void OnClientRegistered(HWND messengerWnd, TServerInstance instance) override;
  void OnClientUnregistered(TServerInstance instance) override;
  void OnUnloading() override;

  int PluginCount() const { return FPlugins.GetCount(); }
  std::shared_ptr<IPlugin> PluginAt(int index) const;

 private:
  void BroadcastServerMessage(int32_t commandCode, const std::string& commandData);

  TInterfaceCollection<IPlugin> FPlugins;
  HWND FCenterWnd[kServerInstanceCount] = {};
  volatile bool FIsUnloading = false;
};

// The process's application (null in dwm.exe and before the start).
std::shared_ptr<TEmbeddedApplication> GetEmbeddedApplication();
void CreateEmbeddedApplication();
// Done, then released (the library's unload; never while the process ends).
void DestroyEmbeddedApplication();
bool IsApplicationUnloading();
void ApplicationOnReloading();
bool ApplicationNeedsWinEventHook(DWORD eventId);
HWND ApplicationMainCenterWindow();

// Plugins created elsewhere register a factory under their name; a name without one gets the
// plain plugin base.
using TPluginFactory = std::shared_ptr<IPlugin> (*)(const std::string& name);
void RegisterPluginFactory(const std::string& name, TPluginFactory factory);
bool HasPluginFactory(const std::string& name);

}  // namespace hook
