// The rule dispatcher plugin ("RuleDispatcherPlugin", receiver "RuleDispatcher"): publishes the
// window rules to the hook libraries through the service and rule-image mappings, tells them to
// re-read (server code 2 to "plugins/RuleDispatcher"), records the rule reports they send back in
// the window registry, asks the configuration program for rule edits on their behalf, and
// republishes 2 s after the last theme change.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "center/uPlugins.h"
#include "center/uRulePublisher.h"
#include "center/uWindowRegistryPlugin.h"
#include "model/uRuleImage.h"

// Codes the plugin handles (application events and messenger commands share one number space).
enum : int32_t {
  kRuleReportCode = 1,
  kRuleReportCaptionChangedCode = 15,
  kRulesReloadCode = 2,
  kRulesSkinsChangedCode = 35,
  kNewRuleForWindowCode = 5,
  kModifyWindowRuleCode = 6,
  kExcludeWindowCode = 13,
};
// Posted to the handler window, with nothing in it, when requests wait for the handler thread.
constexpr UINT kMsgRunDispatcherRequests = WM_APP + 1100;
// The handler window's timer that waits for the end of a run of theme changes.
constexpr UINT_PTR kThemeChangeTimer = 3;
constexpr UINT kThemeChangeDelayMs = 2000;

class TRuleDispatcherPlugin : public TPlugin,
                              public IRuleImageWriter,
                              public IRuleImageSourceList,
                              public ICCWindowMessageListener {
 public:
  TRuleDispatcherPlugin();

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void OptionsChanged(bool flag) override;
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;

  void WriteImage(TRuleImageStream& stream) override;
  int32_t GetImageSize() override;
  void AddImageSource(const std::shared_ptr<IRuleImageWriter>& source, int index) override;
  void RemoveImageSource(const IRuleImageWriter* source) override;
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  TRulePublisher& Publisher() { return *FPublisher; }

 private:
  int Publish(int32_t code);
  // Publishing, suspending, resuming and closing walk the rule model, which belongs to the handler
  // thread: a request that arrives on another thread waits there, in order, for that thread.
  bool OnHandlerThread();
  void QueueForHandlerThread(int32_t code);
  void RunQueuedRequests();
  int RunPublisherRequest(int32_t code);
  void HandleRuleReport(const std::string& text, bool captionChanged);
  void UpdateEventLogFlag();
  bool EventLogOption();

  std::unique_ptr<TRulePublisher> FPublisher;
  bool FPublishFailureShown = false;  // the user was told once this run that rules could not be published
  std::mutex FSourcesLock;
  TRuleImageComposer FSources;
  ICCWindowRegistryPtr FRegistry;
  std::mutex FQueueLock;
  std::deque<int32_t> FQueued;
  bool FListening = false;
};

// What runs before a publication on a theme change (the skin managers reload), and what runs after
// every publication that carried the skin text (the skin managers may then free the pictures that
// no published image names any more). RegisterRulePublishingPlugins installs the skin manager
// pool's routines; tests install their own.
void SetRuleDispatcherSkinReload(std::function<void()> reload);
void SetRuleDispatcherSkinTextPublished(std::function<void()> published);

// The mapping names the plugins made from now on use (tests, so that parallel runs never meet);
// empty names restore the system's.
void SetRuleDispatcherMappingNames(const std::string& serviceMappingName, const std::string& imageMappingPrefix);

// Registers "RuleDispatcherPlugin" and "WindowRegistryPlugin", installs the icon loader of the
// icon-changing actions and ties the rule image's skin text to the skin manager pool (once per
// process). The center's start
// also registers the center's rule root (RegisterCenterVelmoraWindowsClass) in place of the
// configuration program's, and runs PrepareRulesForPublishing on "BL" after every load.
void RegisterRulePublishingPlugins();

// Keeps the rules' parameter strings and frees what publishing no longer needs (the center's rule
// root); nothing for another root.
void PrepareRulesForPublishing(const IBOMObjectPtr& rulesRoot);
