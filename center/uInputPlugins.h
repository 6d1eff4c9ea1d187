// The center's mouse plugins: window dragging with modifier keys (the hook library asks the
// center to start a drag in the process of the window, code 45), scrolling of inactive windows
// and drag-to-scroll (settings only; the scrolling happens in the hook libraries), and moving the
// pointer to the next, previous or primary monitor on the hot-key commands.
#pragma once

#include <windows.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "center/ControlCenterInterfaces.h"
#include "center/uPlugins.h"

constexpr int32_t kStartDragCode = 45;
// Sent to the handler window around a pointer move between monitors (for listeners).
constexpr UINT kMouseMoveStartingMsg = 34470;
constexpr UINT kMouseMoveDoneMsg = 34469;

class TDragWindowPlugin : public TMouseHookPlugin {
 public:
  TDragWindowPlugin();
  void GetSettingsText(std::string& text) override;
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;
  void HandleDeferredMessage(int32_t commandCode, const std::string& commandData) override;
  void DeferredMessageDropped(int32_t commandCode, const std::string& commandData) override;

 private:
  DWORD TakeRelay(const std::string& data);
  // One relay at a time per asking process: the ones under way, with their data.
  std::mutex FRelayLock;
  std::set<DWORD> FRelaying;
  std::deque<std::pair<std::string, DWORD>> FQueued;
};

class TScrollWindowPlugin : public TMouseHookPlugin {
 public:
  TScrollWindowPlugin();
  void GetSettingsText(std::string& text) override;
  bool IsHookWanted() override;
};

class TMultiMonitorMousePlugin : public TPlugin, public ICCWindowMessageListener {
 public:
  TMultiMonitorMousePlugin();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  // Moves the pointer (next: +1, previous: -1, primary: 0).
  void MovePointer(int direction);

 private:
  bool FListening = false;
};

void RegisterInputPluginClasses();
