// The unhide list: windows that the hook library hid (minimized to the notification area or to a
// screen edge) leave the taskbar, so the center lists them in the tray menu's "Unhide" submenu and
// in a popup on the "ShowUnhideMenu" hot key. The hook library reports a hidden window with
// request "UnhideWindow" code 16 and its return with code 17; the entries live on the window
// registry's items and go with them when the window goes.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "center/ControlCenterInterfaces.h"
#include "center/MenuManagerIntf.h"
#include "center/uPlugins.h"
#include "center/uWindowRegistryPlugin.h"

enum : int32_t { kUnhideWindowHidden = 16, kUnhideWindowRestored = 17 };
// Posted to the handler window: read the icon of the hidden window (wParam) there.
constexpr UINT kUnhideReadIconMsg = 34121;

inline constexpr char kUnhideModeParam[] = "minimize_mode";
inline constexpr char kUnhideCaptionParam[] = "unhide_caption";  // hexadecimal UTF-16
inline constexpr char kUnhideIconParam[] = "unhide_icon";

class TUnhideWindowPlugin : public TPlugin,
                            public IGCNotificationReceiver,
                            public ICCWindowMessageListener,
                            public ICCMenuOwner {
 public:
  TUnhideWindowPlugin();
  ~TUnhideWindowPlugin() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void InitContent() override;
  void DoneContent() override;
  void Done() override;
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;

  void ItemAdded(const IGCCollectionItemPtr& item) override;
  void ItemRemoved(const IGCCollectionItemPtr& item) override;
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool FillMenu(int context1, int context2, TCCMenuItemRef parent, ICCMenuManager& menuManager) override;
  void ExecuteMenuItem(int context1, int context2, intptr_t itemValue) override;

 private:
  void Hidden(HWND window, const std::string& mode, const std::wstring& caption);
  void Restored(HWND window);
  void ReadIcon(HWND window);
  static void DropIcon(IWindowParamsItem& entry);

  ICCWindowRegistryPtr FRegistry;
  ICCMenuManagerPtr FMenuManager;
  std::mutex FLock;  // an entry's parameters and its icon change together
  bool FListening = false, FContributing = false, FReceiverRegistered = false, FSubscribed = false;
};

void RegisterUnhideWindowPluginClass();
