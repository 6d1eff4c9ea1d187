// Snap assist: when the hook library has snapped a window into a half or a quarter of a monitor
// (request "AeroSnap" code 88 with the monitor's index), the center looks for the half or quarter
// that snapped windows leave free there and offers the other windows in an expose switcher over
// it; the window picked is snapped into the free part.
#pragma once

#include <windows.h>

#include <memory>

#include "center/ControlCenterInterfaces.h"
#include "center/uExposeSwitcherWindow.h"
#include "center/uPlugins.h"
#include "support/uAeroSnapRoutines.h"

constexpr int32_t kAeroSnapCode = 88;
constexpr UINT kShowSnapAssistMsg = 34868;
inline constexpr char kAeroSnapReceiver[] = "AeroSnap";

class TAeroSnapPlugin : public TPlugin, public ICCWindowMessageListener {
 public:
  TAeroSnapPlugin();
  ~TAeroSnapPlugin() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  // Offers the free half or quarter of the monitor (handler thread). The asking process's window
  // that holds a half or quarter there counts as snapped even under another window: it is the one
  // its user has just placed there.
  void ShowSnapAssist(int monitorIndex, DWORD askingProcess = 0);
  // Snaps the picked window into the free part of the latest offer.
  void SnapChosenWindow(HWND window);

  TExposeSwitcher* Switcher() const { return FSwitcher.get(); }
  TSnapKind FreeKind() const { return FKind; }
  const RECT& FreeRect() const { return FFreeRect; }

 private:
  std::unique_ptr<TExposeSwitcher> FSwitcher;
  TSnapKind FKind = skNone;
  RECT FFreeRect{};
  int FMonitorIndex = -1;
  bool FListening = false;
  bool FReceiverRegistered = false;
};

void RegisterAeroSnapPluginClass();
