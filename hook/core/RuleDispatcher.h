// The plugin "RuleDispatcher": in every hooked process it reads the rules the center published,
// decides for each top-level window which rule applies, gives a window that needs one a window
// extender built from the rule's parameter string, reports the decision to the center, and drops
// or replaces extenders when the rules or a window's caption change.
//
// Locks. Five re-entrant locks, each guarding only its own lists:
//   FMappingInfoLock        the service mapping and the current rule image
//   FWindowListLock         the registered and the unbinding windows, and the closes asked for
//   FWindowCaptionDataLock  the caption records
//   FWinExParamsLock        the parameter strings waiting for a window to become visible
//   FWindowExtendersLock    the extenders
// Order: none, because no two of them are ever held at once. Every path takes a lock, copies or
// changes its list and leaves it before taking another, and no lock is held while calling out:
// not into an extender, not into the window filter, not to the messenger client, not to a
// function that sends a window message (which could wait on a thread that waits on us). Rule-image
// readers take a counted reference under FMappingInfoLock and read after leaving it, so a new
// image can be published while an old one is still being read.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hook/core/ItemBase.h"
#include "hook/core/MappingWrapper.h"
#include "hook/core/ProcessHook.h"
#include "hook/core/RuleDecisionCache.h"
#include "hook/core/RuleWindowInfo.h"
#include "hook/core/WindowExtenderOwner.h"
#include "objectmodel/WindowInfoRoutines.h"

namespace hook {

struct TWindowCaptionData {
  std::wstring CurrentCaption;
  int32_t ChangeCount = 0;
  DWORD LastCaptionChangeCheckTime = 0;
  DWORD ChangeTryCount = 0;
};

class TRuleDispatcher : public TAbstractPlugin,
                        public IServerMessageRedirector,
                        public IWindowExtenderOwner,
                        public IProcessHook {
 public:
  static constexpr const char* kPluginName = "RuleDispatcher";
  // A window whose caption changed this often is not registered again for captions.
  static constexpr int32_t kCaptionChangeLimit = 4;
  static constexpr DWORD kCaptionReadIntervalMs = 50;
  static constexpr DWORD kCaptionReadBurst = 9;
  // How long a close asked of a window by a recheck holds off further rechecks of it: the window's
  // thread normally serves it at once; a lost request must not freeze the window's rule for good.
  static constexpr DWORD kPendingCloseMs = 5000;
  // How long the unload waits for the windows to give back what their actions changed.
  static constexpr DWORD kUnloadDetachWaitMs = 2000;

  TRuleDispatcher();
  ~TRuleDispatcher() override;

  std::string GetName() const override { return TAbstractPlugin::GetName(); }
  void SetName(const std::string& name) override { TAbstractPlugin::SetName(name); }
  void ParseItemParams(std::string_view params) override { TAbstractPlugin::ParseItemParams(params); }

  // ---- plugin
  void Init(const std::shared_ptr<IItem>& owner) override;
  void Done() override;
  void OnMessageFromServer(int32_t commandCode, const std::string& commandData) override;
  void OnRedirectedMessage(uintptr_t receiverWnd, const std::string& sub, int32_t commandCode,
                           const std::string& commandData) override;

  // ---- extender owner
  void OnClose(const std::shared_ptr<IWindowExtender>& extender, uint32_t unregKind) override;
  TRuleInfo GetWindowRuleInfo(HWND wnd) override;
  std::string GetWindowRuleSkin() override;

  // ---- process hook
  bool IsActive() override { return FActive.load(); }
  bool IsApplicationWindow(HWND window) override;
  bool IsExcludedWindow(HWND window) override;
  bool IsBeingUnbound(HWND window) override { return WindowIsUnbinding(window); }
  void FilterAndRegisterWindow(HWND window, TRegisterReason reason, bool ignoreVisibility) override;
  void UnregisterWindow(HWND window, uint32_t unregKind) override;
  void OnCaptionChanged(HWND window, UINT msg, LPARAM lParam) override;
  void RecheckWindowRule(HWND window, bool force) override;
  std::shared_ptr<IHookedWindow> GetExtender(HWND window) override;

  // settledGeneration: the generation of the image whose decision left the window with nothing to
  // do (no parameters), 0 otherwise.
  void RegisterWindow(HWND window, TRegisterReason reason, uint32_t* settledGeneration = nullptr);
  void CheckVisibleWindow(HWND window, bool ignoreVisibility);
  bool HasWindowExtender(HWND window);
  std::shared_ptr<IWindowExtender> GetWindowExtender(HWND window);
  bool HasWindowParams(HWND window);
  bool WindowIsUnbinding(HWND window);
  bool IsRegistered(HWND window);
  std::vector<HWND> GetExtendedWindowsList();
  std::vector<HWND> CollectProcessWindows();
  void RecheckAllWindows();
  void DetachAllWindows();
  // Until every live extended window has served its close request, or the time is up; sent
  // messages to this thread are served meanwhile.
  void WaitForDetachedWindows(unsigned timeoutMs);
  // One window met by the enumeration of CollectProcessWindows.
  void CollectWindow(HWND window, bool child, const std::set<HWND>& extended, std::set<HWND>& found,
                     std::vector<HWND>& list);
  // The caption record of a window (false when none).
  bool GetCaptionData(HWND window, TWindowCaptionData& data);

 private:
  using TImageRef = std::shared_ptr<const TMappingWrapper>;

  void ConnectServiceMapping();
  void CloseServiceMapping();
  void ReadServiceMapping();
  TImageRef OpenCurrentRuleImage();
  void ReopenRuleImage();
  TImageRef CurrentImage();
  TRuleInfo RuleInfoFromImage(const TImageRef& image, HWND wnd);
  bool HasValidImage();
  bool HasValidServiceMapping();
  void BecomeProcessHook();
  // Makes the process's icon pool when there is none (at start, and when a center comes back).
  void MakeIconManagerPool();

  void ApplyRegistrationResult(int32_t code, const TWindowInfo& info, const std::string& params,
                               const TRuleInfo& rule, const std::string& report);
  void SendReport(int32_t code, const std::string& report);
  void AddWindowParams(HWND window, const std::string& params);
  void RemoveWindowParams(HWND window);
  // The waiting parameter string, taken out of the list; empty when none.
  std::string TakeWindowParams(HWND window);
  std::string AddToolboxParam(HWND window, std::string params);
  void CreateWindowExtender(HWND window, const std::string& params);
  void UpdateSkinIfNeeded();
  void PurgeDeadExtenders();
  void PurgeCaptionData();
  void RaiseCaptionChangeCount(HWND window);
  std::shared_ptr<IWindowExtenderOwner> Self();

  std::recursive_mutex FMappingInfoLock;
  std::unique_ptr<TMappingWrapper> FServiceMapping;
  TImageRef FMappingInfo;

  std::recursive_mutex FWindowExtendersLock;
  std::vector<std::pair<HWND, std::shared_ptr<IWindowExtender>>> FWindowExtenders;

  std::recursive_mutex FWindowListLock;
  std::set<HWND> FWindowList;
  std::multiset<HWND> FUnbindingWindowList;
  // Windows asked to close their extender by a recheck, with the tick of the request: a reload that
  // overlaps the previous one (it can run inside it, while a caption is read) would otherwise ask
  // again before the window served the first request, and the window would be extended twice.
  std::map<HWND, DWORD> FPendingCloses;

  std::recursive_mutex FWindowCaptionDataLock;
  std::map<HWND, TWindowCaptionData> FWindowCaptionDataList;

  std::recursive_mutex FWinExParamsLock;
  std::vector<std::pair<std::string, HWND>> FWinExParamsList;

  // The generation of the image in FMappingInfo (0 when none), for the hot paths.
  std::atomic<uint32_t> FImageGeneration{0};
  TRuleDecisionCache FDecisions;

  std::atomic<bool> FActive{false};
  std::atomic<bool> FNeedUpdateSkin{true};
};

// Registers the dispatcher as the library's "RuleDispatcher" plugin unless a factory for that
// name is already there (a test copy of the library may bring its own).
void RegisterRuleDispatcherPlugin();

// The rule check value stored on a window.
void SetWindowRuleCRC(HWND window, uint32_t crc);
bool GetWindowRuleCRC(HWND window, uint32_t& crc);
void RemoveWindowRuleCRC(HWND window);

}  // namespace hook
