// The center's global hot keys: every enabled hot key of the options is registered on the
// handler window under the id of its global atom. A press over a window that a rule handles goes
// to that window's hook library (service code 15 with the id); over any other window a
// shell-execute hot key starts its program; the center commands bound to the key go to the
// handler window in both cases.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "center/ControlCenterInterfaces.h"
#include "center/uPlugins.h"

// Posted to the handler window to register the hot keys again on its thread.
constexpr UINT kRegisterHotKeysMsg = 34118;
// The service code a hook library's hot-key trigger answers.
constexpr WPARAM kServiceHotKey = 15;
constexpr WPARAM kServicePingExtender = 10;
// A hook library asks whether the center posted a window its code 15 (lParam: the window); the
// answer is the id posted, once, and 0 otherwise.
constexpr WPARAM kServiceConfirmHotKey = 76;
constexpr LRESULT kPingExtenderAnswer = 42;

class THotkeysPlugin : public TPlugin, public ICCWindowMessageListener {
 public:
  THotkeysPlugin();
  ~THotkeysPlugin() override;

  void BindOptions(bool optionsToo) override;
  void OptionsChanged(bool flag) override;
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void Done() override;

  void RegisterHotKeys();
  void UnregisterHotKeys();
  // The press of the hot key with that id (what WM_HOTKEY does).
  void DispatchHotKey(int id, HWND foreground);

  // Whether the id and keys (a WM_HOTKEY's wParam and lParam) are those of a registration of ours.
  bool IsRegisteredPress(int id, LPARAM keys) const;
  // The registered modifiers (MOD_*) and key of an id; false when the id is not registered.
  bool KeysOf(int id, UINT& modifiers, UINT& key) const;
  // The id of the code 15 that carried this ticket (a fresh random number made for that one post,
  // its lParam), forgotten then; 0 when no post of the last seconds carried it. A wrong number uses
  // nothing up: only the window's own library, which got the post, can name the ticket.
  int TakePostedHotKey(uint32_t ticket);

  // The ids registered with the system and the commands bound to an id.
  std::vector<int> RegisteredIds() const;
  std::string CommandsOf(int id) const;

 private:
  void PostRegister();

  std::map<int, IBOMObjectPtr> FRegistered;   // id -> the item kept for it
  std::map<int, std::string> FItemNames;      // id -> mapped param names of the kept item's source
  std::map<int, std::string> FCommands;       // id -> "1009;1012"
  std::map<int, std::pair<UINT, UINT>> FKeys;  // id -> registered modifiers and key
  bool FListening = false;
  bool FWatchingKeys = false;  // holds the keyboard watch
  struct TPosted {
    uint32_t Ticket;
    int Id;
    ULONGLONG Tick;
  };
  std::vector<TPosted> FPosted;  // code 15 posts the windows have not asked about yet
};

// Whether a rule handles the window: the window registry names a rule for it, or, without a
// registry, the window's hook library answers the ping.
bool IsRuleWindow(HWND window, const IBOMObjectPtr& model);

// Starts the program of a shell-execute hot-key item with facts of the window in its parameters
// (each quoted as one argument). False when the item names no program or the start failed.
bool RunShellExecuteHotKey(const IBOMObjectPtr& item, HWND window);

void RegisterHotkeysPluginClass();
