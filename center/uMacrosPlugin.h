// The center's keyboard macros: the rule publishing registers each run-macro text here and puts
// the returned id into the hook library's parameter string; the hook library's request "Macros"
// code 22 names a window and an id, and the macro is typed into that window as synthesized keys.
// A macro is typed only into a window of the process that asked, only when the user's own click
// or key press made that program the target (see uUserInputWatch.h) or the window is one that a
// rule holding the macro applies to, and only once that window is in front: otherwise it would
// type into whatever has the focus.
#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "center/uMacroRoutines.h"
#include "center/uPlugins.h"
#include "model/uRuleParamStrings.h"

constexpr int32_t kRunMacroCode = 22;

class ICCMacros {
 public:
  virtual ~ICCMacros() = default;
  // holder: the rule whose string names the macro (none: only a press lets it be typed).
  virtual uint32_t AddMacro(const std::string& macroText, const TMacroHolder& holder = {}) = 0;
};

class TMacrosPlugin : public TPlugin, public ICCMacros {
 public:
  TMacrosPlugin();
  ~TMacrosPlugin() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void InitContent() override;
  void DoneContent() override;
  void Done() override;
  void UnbindOptions(bool optionsToo) override;
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;
  void HandleDeferredMessage(int32_t commandCode, const std::string& commandData) override;
  void DeferredMessageDropped(int32_t commandCode, const std::string& commandData) override;

  uint32_t AddMacro(const std::string& macroText, const TMacroHolder& holder = {}) override;
  // Types the macro now (into the window that has the focus); false when there is none to type.
  bool PlayMacro(uint32_t id);
  size_t MacroCount() const { return FMacros.Count(); }

 private:
  // The sender of the request with that data, taken off the list; 0 when none.
  DWORD TakePending(const std::string& commandData);

  // Whether a rule that holds the macro applies to the window, by the rules' own matching.
  bool HeldByRuleOf(uint32_t id, HWND window);

  TMacroStore FMacros;
  // The rules that hold each macro, one entry per rule.
  std::mutex FHoldersLock;
  std::map<uint32_t, std::vector<TMacroHolder>> FHolders;
  std::mutex FPlayLock;
  // Requests taken and not yet played: their data and the process that sent them.
  std::mutex FPendingLock;
  std::deque<std::pair<std::string, DWORD>> FPending;
  bool FReceiverRegistered = false;
  bool FWatchingInput = false;  // holds the keyboard and mouse watch while there are macros
  void WatchInput(bool on);
};

void RegisterMacrosPluginClass();
