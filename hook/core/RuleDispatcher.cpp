#include "hook/core/RuleDispatcher.h"

#include <algorithm>
#include <climits>

#include "hook/core/EmbeddedApplication.h"
#include "hook/core/IconManager.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/RuleWindowMatcher.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/ThreadHooks.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "hook/support/MessengerClient.h"
#include "objectmodel/PCRE.h"
#include "support/Routines.h"
#include "support/ServiceMappingLayout.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "support/WindowClassExclusions.h"

namespace hook {

namespace {

// The library's own windows (its dialogs, made from its resources) take no rule: a custom-size
// dialog with caption buttons would act on itself. Only in the loaded library: linked into a
// program, the module is the program, whose windows are the ones to serve.
bool IsLibraryWindow(HWND window) {
  static const HMODULE library = [] {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&IsLibraryWindow), &module);
    return module != ::GetModuleHandleW(nullptr) ? module : nullptr;
  }();
  return library && reinterpret_cast<HMODULE>(::GetWindowLongPtrW(window, GWLP_HINSTANCE)) == library;
}

std::atomic<int> gCenterDpi{0};

constexpr char kDefaultRuleName[] = "DefaultWindowRule";
constexpr char kRuleNameParam[] = "window_rule_name";
constexpr char kConsoleObserverClass[] = "VelmoraTools_ConsolePatch_ObserverClass";

using TLock = std::lock_guard<std::recursive_mutex>;

UINT ServiceMessage() {
  return RegisterSharedMessages().ServiceMessage;
}

// Sub-codes for a window's own thread: posted where the send hooks are not set.
void DeliverServiceCode(HWND window, WPARAM code, LPARAM argument) {
  if (NoCallWndProcHooks())
    ::PostMessageW(window, ServiceMessage(), code, argument);
  else
    ::SendNotifyMessageW(window, ServiceMessage(), code, argument);
}

// With a note (see OwnServiceCodes.h): the window's thread closes its extender only then.
void DeliverClose(HWND window, uint32_t unregKind) {
  if (NoCallWndProcHooks())
    PostOwnServiceCode(window, svcCloseExtender, unregKind);
  else
    SendNotifyOwnServiceCode(window, svcCloseExtender, unregKind);
}

std::shared_ptr<TMessengerClient> Client() {
  return GetProcessMessengerClient();
}

// Brackets an extender's exclusive access; released also when the work throws.
class TExclusiveAccess {
 public:
  explicit TExclusiveAccess(IWindowExtender& extender) : FExtender(extender) { FExtender.RequestExclusiveAccess(); }
  ~TExclusiveAccess() { FExtender.ReleaseExclusiveAccess(); }
  TExclusiveAccess(const TExclusiveAccess&) = delete;
  TExclusiveAccess& operator=(const TExclusiveAccess&) = delete;

 private:
  IWindowExtender& FExtender;
};

// Counts the changes of the program file name below: rule decisions kept for this process's
// windows are made from the name of that stamp.
std::atomic<uint32_t> gOwnFileStamp{0};

// The window's information; the program file of this process's windows is found once.
TWindowInfo DispatcherWindowInfo(HWND window) {
  static std::mutex lock;  // guards the name only: reading a caption sends a message
  static std::string ownFileName;
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process != ::GetCurrentProcessId()) return GetWindowInfo(window, false);
  std::string known;
  {
    std::lock_guard<std::mutex> guard(lock);
    known = ownFileName;
  }
  if (!known.empty()) return GetWindowInfoOfProgram(window, known);
  TWindowInfo info = GetWindowInfo(window, false);
  std::lock_guard<std::mutex> guard(lock);
  if (ownFileName.empty() && !info.FileName.empty()) {
    ownFileName = info.FileName;
    gOwnFileStamp.fetch_add(1, std::memory_order_acq_rel);
  }
  return info;
}

// Whether the rule decision for the window is made from the window alone: the class and caption
// of a store-app frame or a WPF host window take parts of other windows, and a window of another
// process has a program file of its own.
bool DecidedFromWindowAlone(HWND window) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process != ::GetCurrentProcessId() || IsApplicationFrameWindow(window)) return false;
  return !GetNormalizedWindowClassName(window).starts_with("HwndWrapper[");
}

}  // namespace

int CenterDpi() noexcept {
  return gCenterDpi.load(std::memory_order_relaxed);
}

void SetWindowRuleCRC(HWND window, uint32_t crc) {
  ::SetPropA(window, MAKEINTATOM(AddSharedAtoms().RuleCRC), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(crc)));
  ::SetPropA(window, MAKEINTATOM(AddSharedAtoms().RuleCRCValid), reinterpret_cast<HANDLE>(1));
}

bool GetWindowRuleCRC(HWND window, uint32_t& crc) {
  if (!::GetPropA(window, MAKEINTATOM(AddSharedAtoms().RuleCRCValid))) return false;
  crc = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(::GetPropA(window, MAKEINTATOM(AddSharedAtoms().RuleCRC))));
  return true;
}

void RemoveWindowRuleCRC(HWND window) {
  ::RemovePropA(window, MAKEINTATOM(AddSharedAtoms().RuleCRC));
  ::RemovePropA(window, MAKEINTATOM(AddSharedAtoms().RuleCRCValid));
}

namespace {
std::shared_ptr<IPlugin> MakeRuleDispatcher(const std::string& name) {
  auto dispatcher = std::make_shared<TRuleDispatcher>();
  dispatcher->SetName(name);
  return dispatcher;
}
}  // namespace

void RegisterRuleDispatcherPlugin() {
  if (!HasPluginFactory(TRuleDispatcher::kPluginName))
    RegisterPluginFactory(TRuleDispatcher::kPluginName, &MakeRuleDispatcher);
}

// ---- life cycle

TRuleDispatcher::TRuleDispatcher() {
  SetName(kPluginName);
}

TRuleDispatcher::~TRuleDispatcher() {
  std::set<HWND> windows;
  {
    TLock guard(FWindowListLock);
    windows.swap(FWindowList);
    FUnbindingWindowList.clear();
  }
  for (HWND window : windows) RemoveWindowRuleCRC(window);
}

std::shared_ptr<IWindowExtenderOwner> TRuleDispatcher::Self() {
  return std::dynamic_pointer_cast<IWindowExtenderOwner>(shared_from_this());
}

void TRuleDispatcher::BecomeProcessHook() {
  SetProcessHook(std::dynamic_pointer_cast<IProcessHook>(shared_from_this()));
}

void TRuleDispatcher::Init(const std::shared_ptr<IItem>& owner) {
  TAbstractPlugin::Init(owner);
  MakeIconManagerPool();
  TIconManagerPool::SetCenterDpiSource([] { return CenterDpi(); });
  ConnectServiceMapping();
  if (!HasValidServiceMapping()) return;
  ReopenRuleImage();
  if (!HasValidImage()) return;
  BecomeProcessHook();
  FActive = true;
}

// The caption buttons draw through the process's one icon pool, at the center's DPI. The unload
// command takes it down; a center that died leaves the library loaded, and the one that comes
// back finds no pool unless its announcement makes one again.
void TRuleDispatcher::MakeIconManagerPool() {
  if (GetIconManagerPool()) return;
  SetIconManagerPool(std::make_shared<TIconManagerPool>());
  // The new pool knows no skin yet: the next window that takes buttons loads the rules' one.
  FNeedUpdateSkin = true;
}

void TRuleDispatcher::Done() {
  std::vector<std::pair<HWND, std::shared_ptr<IWindowExtender>>> extenders;
  {
    TLock guard(FWindowExtendersLock);
    extenders.swap(FWindowExtenders);
  }
  for (auto it = extenders.rbegin(); it != extenders.rend(); ++it) {
    try {
      TExclusiveAccess access(*it->second);
      it->second->Unbind();
      it->second->Done();
    } catch (...) {
      // The next extender is still taken down.
    }
  }
  if (GetProcessHook().get() == static_cast<IProcessHook*>(this)) SetProcessHook(nullptr);
  FActive = false;
  {
    TLock guard(FMappingInfoLock);
    FImageGeneration = 0;
    FMappingInfo.reset();
  }
  FDecisions.Clear();
  CloseServiceMapping();
  TAbstractPlugin::Done();
}

// ---- mappings

void TRuleDispatcher::ConnectServiceMapping() {
  auto mapping = std::make_unique<TMappingWrapper>(ServiceMappingName(), servicemapping::kServiceMappingSize);
  const bool valid = mapping->Valid();
  {
    TLock guard(FMappingInfoLock);
    FServiceMapping = std::move(mapping);
  }
  if (valid) ReadServiceMapping();
}

void TRuleDispatcher::CloseServiceMapping() {
  TLock guard(FMappingInfoLock);
  FServiceMapping.reset();
}

bool TRuleDispatcher::HasValidServiceMapping() {
  TLock guard(FMappingInfoLock);
  return FServiceMapping && FServiceMapping->Valid();
}

void TRuleDispatcher::ReadServiceMapping() {
  TServiceMappingData data;
  {
    TLock guard(FMappingInfoLock);
    if (!FServiceMapping || !FServiceMapping->Valid()) return;
    data = ReadServiceMappingData(FServiceMapping->GetView(), FServiceMapping->GetViewSize());
  }
  // The folder comes from shared memory: a library is loaded from it only when it is a plain
  // local folder (the mapping's owner was checked when it was opened); otherwise none is, and
  // regular-expression criteria do not match.
  const bool usable = IsPlainAbsoluteFolder(data.ProgramFolder) && IsLocalDriveFolder(data.ProgramFolder);
  SetPcreLibraryFolder(usable ? data.ProgramFolder : std::wstring());
  SetEventLogEnabled(data.EventLogEnabled);
  gCenterDpi = data.CenterDpi;
}

TRuleDispatcher::TImageRef TRuleDispatcher::OpenCurrentRuleImage() {
  const auto read = [this](uint32_t& generation, uint64_t& key) {
    TLock guard(FMappingInfoLock);
    if (!FServiceMapping || !FServiceMapping->Valid()) return false;
    const TServiceMappingData data = ReadServiceMappingData(FServiceMapping->GetView(), FServiceMapping->GetViewSize());
    generation = data.Generation;
    key = data.ImageKey;
    return true;
  };
  // Only the image the center names: it keeps an image's mapping until the service mapping names
  // another, so a name and key that read the same after the open name the center's own mapping,
  // never one another program made under a name the center had let go. A publication between the
  // reads is met with another try.
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint32_t generation = 0, again = 0;
    uint64_t key = 0, keyAgain = 0;
    if (!read(generation, key) || generation == 0 || key == 0) return nullptr;
    auto image = std::make_shared<const TMappingWrapper>(generation, key);
    if (!read(again, keyAgain)) return nullptr;
    if (again == generation && keyAgain == key) return image;
  }
  return nullptr;
}

void TRuleDispatcher::ReopenRuleImage() {
  TImageRef image = OpenCurrentRuleImage();
  if (!image || !image->Valid()) return;
  {
    TLock guard(FMappingInfoLock);
    FImageGeneration = image->GetId();
    FMappingInfo = std::move(image);
  }
  FNeedUpdateSkin = true;
}

TRuleDispatcher::TImageRef TRuleDispatcher::CurrentImage() {
  TLock guard(FMappingInfoLock);
  return FMappingInfo;
}

bool TRuleDispatcher::HasValidImage() {
  const TImageRef image = CurrentImage();
  return image && image->Valid();
}

TRuleInfo TRuleDispatcher::GetWindowRuleInfo(HWND wnd) {
  return RuleInfoFromImage(CurrentImage(), wnd);
}

TRuleInfo TRuleDispatcher::RuleInfoFromImage(const TImageRef& image, HWND wnd) {
  TRuleInfo info;
  if (!image || !image->Valid()) return info;
  const TWindowInfo window = DispatcherWindowInfo(wnd);
  image->GetIndex().GetRuleInfo(TWindowInfoMatcher(window), info);
  return info;
}

std::string TRuleDispatcher::GetWindowRuleSkin() {
  const TImageRef image = CurrentImage();
  return image && image->Valid() ? GetRuleImageSkin(image->GetImage()) : std::string();
}

// ---- center commands

void TRuleDispatcher::OnMessageFromServer(int32_t commandCode, const std::string& commandData) {
  TAbstractPlugin::OnMessageFromServer(commandCode, commandData);
  switch (commandCode) {
    case 2:  // rules changed
      ReopenRuleImage();
      if (HasValidImage() && FActive) {
        UpdateSkinIfNeeded();
        RecheckAllWindows();
      }
      return;
    case 3:  // stop
      FActive = false;
      {
        TLock guard(FMappingInfoLock);
        FImageGeneration = 0;
        FMappingInfo.reset();
      }
      FDecisions.Clear();
      DetachAllWindows();
      PurgeDeadExtenders();
      return;
    case 4:  // a setting changed
      if (commandData == "EventLogEnabled") {
        if (!HasValidServiceMapping()) ConnectServiceMapping();
        ReadServiceMapping();
      }
      // "NevascoEnabled": the built-in file-manager rule does not exist in this library.
      return;
    case 33:  // the center (again) knows us
      MakeIconManagerPool();
      if (HasValidServiceMapping())
        ReadServiceMapping();
      else
        ConnectServiceMapping();
      if (!HasValidServiceMapping()) return;
      if (!HasValidImage()) {
        ReopenRuleImage();
        if (!HasValidImage()) return;
        BecomeProcessHook();
      }
      FActive = true;
      RecheckAllWindows();
      return;
    case 44:  // unload
      // The per-thread hooks are cleared by the application right after this broadcast, and the
      // windows' close requests (of the stop just before, or asked now) are served by the
      // windows' own threads through them: a request served too late would leave its window
      // hidden, rolled up or transparent. On the client thread (never under the loader lock)
      // they are waited for, for a bounded time.
      if (FActive.exchange(false)) DetachAllWindows();
      if (IsMessengerThreadId(::GetCurrentThreadId())) WaitForDetachedWindows(kUnloadDetachWaitMs);
      CloseServiceMapping();
      if (const auto pool = GetIconManagerPool()) {
        pool->ShutdownGdiPlus();
        SetIconManagerPool(nullptr);
      }
      return;
    default:
      return;
  }
}

void TRuleDispatcher::OnRedirectedMessage(uintptr_t receiverWnd, const std::string& sub, int32_t commandCode,
                                          const std::string& commandData) {
  const auto extender = GetWindowExtender(reinterpret_cast<HWND>(receiverWnd));
  const auto redirector = std::dynamic_pointer_cast<IServerMessageRedirector>(extender);
  if (!redirector) return;
  // This runs on the messenger thread: the window's thread changes the extender's subscribers,
  // and the extender is listed before its Init ran; its exclusive access waits for both.
  TExclusiveAccess access(*extender);
  redirector->OnRedirectedMessage(receiverWnd, sub, commandCode, commandData);
}

// ---- window classification

bool TRuleDispatcher::IsApplicationWindow(HWND window) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE));
  const bool candidate =
      (style != 0 && !(style & WS_CHILD)) || (exStyle & WS_EX_TOOLWINDOW) || IsMdiChildStyle(style, exStyle);
  if (!candidate) return false;
  // A tool window that is an ordinary child of its parent is no application window.
  if ((exStyle & WS_EX_TOOLWINDOW) && ::GetParent(window) == ::GetAncestor(window, GA_PARENT)) return false;
  if (IsLibraryWindow(window)) return false;
  const ATOM atom = GetWindowClassAtom(window);
  const TClassNameIds& ids = RegisterClassNameIds();
  return atom == 0 || (atom != ids.HookMessengerClientWindow && atom != ids.ConfigMessengerClientWindow);
}

bool TRuleDispatcher::IsExcludedWindow(HWND window) {
  return IsExcludedWindowClassName(GetNormalizedWindowClassName(window));
}

// ---- lists

bool TRuleDispatcher::HasWindowExtender(HWND window) {
  return GetWindowExtender(window) != nullptr;
}

std::shared_ptr<IWindowExtender> TRuleDispatcher::GetWindowExtender(HWND window) {
  if (!window) return nullptr;
  TLock guard(FWindowExtendersLock);
  for (const auto& [wnd, extender] : FWindowExtenders)
    if (wnd == window) return extender;
  return nullptr;
}

std::shared_ptr<IHookedWindow> TRuleDispatcher::GetExtender(HWND window) {
  return std::dynamic_pointer_cast<IHookedWindow>(GetWindowExtender(window));
}

std::vector<HWND> TRuleDispatcher::GetExtendedWindowsList() {
  TLock guard(FWindowExtendersLock);
  std::vector<HWND> windows;
  for (const auto& entry : FWindowExtenders) windows.push_back(entry.first);
  return windows;
}

bool TRuleDispatcher::HasWindowParams(HWND window) {
  TLock guard(FWinExParamsLock);
  for (const auto& entry : FWinExParamsList)
    if (entry.second == window) return true;
  return false;
}

bool TRuleDispatcher::WindowIsUnbinding(HWND window) {
  TLock guard(FWindowListLock);
  return FUnbindingWindowList.count(window) != 0;
}

bool TRuleDispatcher::IsRegistered(HWND window) {
  TLock guard(FWindowListLock);
  return FWindowList.count(window) != 0;
}

bool TRuleDispatcher::GetCaptionData(HWND window, TWindowCaptionData& data) {
  TLock guard(FWindowCaptionDataLock);
  const auto it = FWindowCaptionDataList.find(window);
  if (it == FWindowCaptionDataList.end()) return false;
  data = it->second;
  return true;
}

void TRuleDispatcher::AddWindowParams(HWND window, const std::string& params) {
  if (params.empty()) return;
  FDecisions.Forget(window);
  TLock guard(FWinExParamsLock);
  FWinExParamsList.emplace_back(params, window);
}

void TRuleDispatcher::RemoveWindowParams(HWND window) {
  TLock guard(FWinExParamsLock);
  const auto it = std::find_if(FWinExParamsList.begin(), FWinExParamsList.end(),
                               [window](const auto& entry) { return entry.second == window; });
  if (it != FWinExParamsList.end()) FWinExParamsList.erase(it);
}

std::string TRuleDispatcher::TakeWindowParams(HWND window) {
  TLock guard(FWinExParamsLock);
  const auto it = std::find_if(FWinExParamsList.begin(), FWinExParamsList.end(),
                               [window](const auto& entry) { return entry.second == window; });
  if (it == FWinExParamsList.end()) return std::string();
  std::string params = std::move(it->first);
  FWinExParamsList.erase(it);
  return params;
}

std::string TRuleDispatcher::AddToolboxParam(HWND window, std::string params) {
  if (params.empty()) return params;
  TCriterionClasses& classes = CriterionClasses();
  for (int i = 0; i < classes.GetCriterionCount(); ++i) {
    const TCriterionClass* criterion = classes.GetCriterion(TCollectionKey(i));
    if (criterion && criterion->CriterionIsProperWindow && criterion->ToolboxClassName &&
        criterion->CriterionIsProperWindow(reinterpret_cast<uintptr_t>(window))) {
      params += "\\toolbox=" + criterion->ToolboxClassName();
      break;
    }
  }
  return params;
}

// ---- registration

void TRuleDispatcher::FilterAndRegisterWindow(HWND window, TRegisterReason reason, bool ignoreVisibility) {
  if (!HasProcessHook() || !FActive) return;
  // Every move of a window comes here: a decision that left the window with nothing to do stands
  // while the image, the class, the program file and the caption are those it was made from.
  TRuleDecisionKey key;
  const bool keyed = reason == erDefault &&
                     ReadRuleDecisionKey(window, FImageGeneration.load(), gOwnFileStamp.load(), key);
  if (keyed && FDecisions.Holds(window, key)) return;
  if (reason != erCaptionChanged && HasWindowExtender(window)) return;
  const TOSVersionFlags& os = GetOSVersionFlags();
  if (os.AtLeast8) {
    const int band = CallGetWindowBand(window);
    bool passes = band == 1 || band == 2 || band == 16 || band == 4;
    if (band == 8) passes = os.AtLeast10 && HostProcessFlags().IsApplicationFrameHost;
    if (!passes) return;
    if (os.AtLeast10 && (band == 1 || band == 2 || band == 16) && IsCoreWindow(window)) return;
  }
  if (IsExcludedWindow(window)) return;
  uint32_t settled = 0;
  RegisterWindow(window, reason, &settled);
  if (HasWindowParams(window)) {
    CheckVisibleWindow(window, ignoreVisibility);
  } else if (keyed && settled != 0 && settled == key.Generation && DecidedFromWindowAlone(window)) {
    FDecisions.Keep(window, std::move(key));
    // Parameters another thread added meanwhile are not to be hidden behind the kept decision.
    if (HasWindowParams(window)) FDecisions.Forget(window);
  }
}

void TRuleDispatcher::RegisterWindow(HWND window, TRegisterReason reason, uint32_t* settledGeneration) {
  if (settledGeneration) *settledGeneration = 0;
  const TImageRef image = CurrentImage();
  if (!image || !image->Valid()) return;
  bool known = IsRegistered(window);
  if (known && reason != erCaptionChanged && HasWindowParams(window)) return;
  if (!known) {
    {
      TLock guard(FWindowListLock);
      known = !FWindowList.insert(window).second;  // another thread may have come first
    }
    if (!known) {
      const std::wstring caption = GetWindowCaptionText(window);  // may send: outside the locks
      if (!caption.empty()) {
        TLock guard(FWindowCaptionDataLock);
        FWindowCaptionDataList[window] = TWindowCaptionData{caption, 0, ::GetTickCount(), 0};
      }
    }
  }
  const int32_t code = reason == erCaptionChanged ? 15 : 1;
  const TWindowInfo info = DispatcherWindowInfo(window);
  TRuleInfo rule;
  const std::string params = image->GetIndex().GetRuleParams(TWindowInfoMatcher(info), rule);
  std::string report;
  if (Client() && rule.RuleType != rtNone && (!known || reason == erCaptionChanged || !params.empty()))
    report = PackWindowInfo(info) +
             PackMessageFields({std::string_view(rule.Name ? *rule.Name : std::string()), static_cast<int32_t>(rule.RuleType)});
  ApplyRegistrationResult(code, info, params, rule, report);
  if (settledGeneration && code == 1 && params.empty() && IsRegistered(window)) *settledGeneration = image->GetId();
}

void TRuleDispatcher::SendReport(int32_t code, const std::string& report) {
  if (report.empty()) return;
  if (const auto client = Client()) client->SendMessage(std::string(), code, report, 0, nullptr, siMain);
}

void TRuleDispatcher::ApplyRegistrationResult(int32_t code, const TWindowInfo& info, const std::string& params,
                                              const TRuleInfo& rule, const std::string& report) {
  const HWND window = info.Wnd;
  if (!::IsWindow(window)) {
    UnregisterWindow(window, ukStale);
    return;
  }
  if (code == 1) {
    if (!params.empty()) {
      SetWindowRuleCRC(window, rule.ParamsCRC);
      // Such windows take their parameters a moment later than others.
      if (info.WindowClass == "NOTES") ::Sleep(150);
      AddWindowParams(window, params);
    } else {
      RemoveWindowRuleCRC(window);
    }
    SendReport(1, report);
    return;
  }
  if (code != 15) return;
  const std::string newName =
      rule.RuleType == rtExclusion || !rule.Enabled || !rule.Name ? std::string() : *rule.Name;
  const auto extender = GetWindowExtender(window);
  const std::string oldName = extender ? extender->GetParamDefault(kRuleNameParam, std::string()) : std::string();
  if (newName == oldName) return;
  if (!oldName.empty() && oldName != kDefaultRuleName) {
    // A window keeps its specific rule when its caption only leaves it for the default rule; a
    // move to another specific rule ends the caption-driven rechecks.
    if (newName == kDefaultRuleName) return;
    if (!newName.empty()) RaiseCaptionChangeCount(window);
  }
  if (newName.empty()) return;
  if (extender)
    OnClose(extender, ukReplaced);
  else
    RemoveWindowParams(window);
  AddWindowParams(window, params);
  SetWindowRuleCRC(window, rule.ParamsCRC);
  SendReport(15, report);
}

void TRuleDispatcher::CheckVisibleWindow(HWND window, bool ignoreVisibility) {
  if (!ignoreVisibility && !::IsWindowVisible(window)) return;
  std::string params = TakeWindowParams(window);
  if (params.empty()) return;
  CreateWindowExtender(window, AddToolboxParam(window, std::move(params)));
}

void TRuleDispatcher::CreateWindowExtender(HWND window, const std::string& params) {
  if (HasWindowExtender(window)) return;
  // Made outside the lock: the extender builds its parts from the parameter string.
  const auto extender =
      std::dynamic_pointer_cast<IWindowExtender>(CreateItemByClassName(params, kWindowExtenderClassName));
  if (!extender) return;  // the type is not registered: the window stays registered without one
  {
    TLock guard(FWindowExtendersLock);
    for (const auto& entry : FWindowExtenders)
      if (entry.first == window) return;  // another thread was first
    FWindowExtenders.emplace_back(window, extender);
  }
  bool attached = false;
  try {
    TExclusiveAccess access(*extender);
    extender->Init(Self());
    extender->Bind();
    if (FNeedUpdateSkin.load())
      if (const auto pool = GetIconManagerPool(); pool && extender->CaptionButtonsTakeWindow(window))
        if (FNeedUpdateSkin.exchange(false)) pool->SetIconManagerParamsString(GetWindowRuleSkin());
    extender->AttachWindow(window);
    attached = true;
  } catch (...) {
    // A half-made extender would get the window's messages: it is taken out again and the
    // window stays registered without one.
  }
  if (!attached) {
    {
      TLock guard(FWindowExtendersLock);
      std::erase_if(FWindowExtenders, [&](const auto& entry) { return entry.second == extender; });
    }
    try {
      TExclusiveAccess access(*extender);
      extender->Unbind();
      extender->Done();
    } catch (...) {
      // Nothing more can be done for it.
    }
    return;
  }
  PurgeDeadExtenders();
  PurgeCaptionData();
}

void TRuleDispatcher::UpdateSkinIfNeeded() {
  if (!FNeedUpdateSkin.load()) return;
  const auto pool = GetIconManagerPool();
  if (!pool) return;
  std::vector<std::pair<HWND, std::shared_ptr<IWindowExtender>>> extenders;
  {
    TLock guard(FWindowExtendersLock);
    extenders = FWindowExtenders;
  }
  for (const auto& [window, extender] : extenders) {
    if (!::IsWindow(window) || !extender->CaptionButtonsAttached()) continue;
    if (FNeedUpdateSkin.exchange(false)) pool->SetIconManagerParamsString(GetWindowRuleSkin());
    return;
  }
}

void TRuleDispatcher::PurgeDeadExtenders() {
  std::vector<HWND> dead;
  {
    TLock guard(FWindowExtendersLock);
    for (auto it = FWindowExtenders.rbegin(); it != FWindowExtenders.rend(); ++it)
      if (!::IsWindow(it->first)) dead.push_back(it->first);
  }
  for (HWND window : dead) UnregisterWindow(window, ukStale);
  TLock guard(FWindowListLock);
  std::erase_if(FPendingCloses, [](const auto& entry) { return !::IsWindow(entry.first); });
}

void TRuleDispatcher::PurgeCaptionData() {
  TLock guard(FWindowCaptionDataLock);
  for (auto it = FWindowCaptionDataList.begin(); it != FWindowCaptionDataList.end();)
    it = ::IsWindow(it->first) ? std::next(it) : FWindowCaptionDataList.erase(it);
}

// ---- unregistering

void TRuleDispatcher::OnClose(const std::shared_ptr<IWindowExtender>& extender, uint32_t unregKind) {
  if (!extender) return;
  HWND window = nullptr;
  {
    TLock guard(FWindowExtendersLock);
    for (const auto& entry : FWindowExtenders)
      if (entry.second == extender) window = entry.first;
  }
  if (!window) window = extender->GetWnd();
  bool wasRegistered = false;
  {
    TLock guard(FWindowListLock);
    FUnbindingWindowList.insert(window);
    wasRegistered = unregKind != ukReplaced && FWindowList.count(window) != 0;
  }
  {
    TLock guard(FWindowExtendersLock);
    std::erase_if(FWindowExtenders, [&](const auto& entry) { return entry.second == extender; });
  }
  try {
    TExclusiveAccess access(*extender);
    extender->DetachWindow();
    extender->Unbind();
    extender->Done();
  } catch (...) {
    // The window is forgotten all the same.
  }
  try {
    if (wasRegistered) UnregisterWindow(window, unregKind);
  } catch (...) {
    TLock guard(FWindowListLock);
    if (const auto it = FUnbindingWindowList.find(window); it != FUnbindingWindowList.end())
      FUnbindingWindowList.erase(it);
    throw;
  }
  TLock guard(FWindowListLock);
  if (const auto it = FUnbindingWindowList.find(window); it != FUnbindingWindowList.end())
    FUnbindingWindowList.erase(it);
  FPendingCloses.erase(window);
}

void TRuleDispatcher::UnregisterWindow(HWND window, uint32_t unregKind) {
  FDecisions.Forget(window);  // registered again, it is reported again
  if (const auto extender = GetWindowExtender(window)) {
    // Inside its own window procedure the extender asks again later (it re-posts the request).
    if (extender->WindowProcNestingCount() == 0) OnClose(extender, unregKind);
    return;
  }
  {
    TLock guard(FWindowCaptionDataLock);
    FWindowCaptionDataList.erase(window);
  }
  {
    TLock guard(FWindowListLock);
    FUnbindingWindowList.insert(window);
    FWindowList.erase(window);
  }
  RemoveWindowParams(window);
  RemoveWindowRuleCRC(window);
  {
    TLock guard(FWindowListLock);
    if (const auto it = FUnbindingWindowList.find(window); it != FUnbindingWindowList.end())
      FUnbindingWindowList.erase(it);
  }
  if (unregKind == ukReregister) FilterAndRegisterWindow(window, erDefault, true);
  // Only now, with the window registered again under its new stamp, may a recheck ask again.
  TLock guard(FWindowListLock);
  FPendingCloses.erase(window);
}

// ---- captions

void TRuleDispatcher::RaiseCaptionChangeCount(HWND window) {
  TLock guard(FWindowCaptionDataLock);
  const auto it = FWindowCaptionDataList.find(window);
  if (it != FWindowCaptionDataList.end()) it->second.ChangeCount = INT_MAX;
}

void TRuleDispatcher::OnCaptionChanged(HWND window, UINT msg, LPARAM) {
  if (window) FDecisions.Forget(window);
  if (!FActive || !window || !IsApplicationWindow(window) || !IsRegistered(window)) return;
  if (const uint32_t mark = AddSharedAtoms().DispatcherMark; mark && ::GetPropA(window, MAKEINTATOM(mark))) return;
  // Decided under the lock, read and registered after it: reading a caption sends a message.
  bool haveData = false, readCaption = false;
  {
    TLock guard(FWindowCaptionDataLock);
    const auto it = FWindowCaptionDataList.find(window);
    haveData = it != FWindowCaptionDataList.end();
    if (haveData && msg != WM_SETTEXT) {
      TWindowCaptionData& data = it->second;
      const DWORD now = ::GetTickCount();
      if (now - data.LastCaptionChangeCheckTime >= kCaptionReadIntervalMs) {
        data.LastCaptionChangeCheckTime = now;
        data.ChangeTryCount = 0;
        readCaption = true;
      } else if (data.ChangeTryCount <= kCaptionReadBurst) {
        ++data.ChangeTryCount;
        data.LastCaptionChangeCheckTime = now;
        readCaption = true;
      }
    } else if (!haveData) {
      FWindowCaptionDataList[window] = TWindowCaptionData{std::wstring(), 1, ::GetTickCount(), 0};
    }
  }
  if (!haveData) {
    FilterAndRegisterWindow(window, erCaptionChanged, false);
    return;
  }
  if (msg != WM_SETTEXT && !readCaption) return;
  // After a WM_SETTEXT too the caption is read back from the window (the hook runs once the text is
  // set): the text the message carries is in the sender's character set, which the hook cannot
  // tell, and reading it the wrong way runs past its end.
  const std::wstring caption = GetWindowCaptionText(window);
  if (caption.empty()) return;
  bool recheck = false;
  {
    TLock guard(FWindowCaptionDataLock);
    const auto it = FWindowCaptionDataList.find(window);
    if (it == FWindowCaptionDataList.end() || it->second.CurrentCaption == caption) return;
    TWindowCaptionData& data = it->second;
    data.CurrentCaption = caption;
    if (data.ChangeCount < kCaptionChangeLimit) ++data.ChangeCount;
    recheck = data.ChangeCount < kCaptionChangeLimit || HostProcessFlags().IsShellExperienceHost;
  }
  if (recheck) FilterAndRegisterWindow(window, erCaptionChanged, false);
}

// ---- rechecks

void TRuleDispatcher::RecheckWindowRule(HWND window, bool force) {
  const TImageRef image = CurrentImage();
  const TRuleInfo info = RuleInfoFromImage(image, window);  // may send (the caption): before the lock
  // Reading the caption lets this thread take the center's next messages: a newer image may have
  // come meanwhile, and its own recheck has already looked at this window with it.
  if (image != CurrentImage()) return;
  const bool applies = info.ParamsCRC != 0 || (info.Enabled && info.RuleType == rtExclusion);
  uint32_t oldCrc = 0;
  bool had = false;
  {
    // The window's own stamp is read here, after the caption: while it was read the window may
    // have served an earlier close and been registered again with the current rules.
    TLock guard(FWindowListLock);
    had = GetWindowRuleCRC(window, oldCrc);
    if (had && info.ParamsCRC == oldCrc && !force) return;
    if (had) {
      const DWORD now = ::GetTickCount();
      const auto it = FPendingCloses.find(window);
      if (it != FPendingCloses.end() && now - it->second < kPendingCloseMs && !force) return;
      FPendingCloses[window] = now;
    }
  }
  // The window's next registration decides afresh: this decision was made with all it takes.
  if (applies) FDecisions.Forget(window);
  if (had)
    DeliverClose(window, applies ? ukReregister : ukRuleGone);
  else if (applies)
    DeliverServiceCode(window, svcRegisterWindowAgain, 0);
}

void TRuleDispatcher::RecheckAllWindows() {
  for (HWND window : CollectProcessWindows()) RecheckWindowRule(window, false);
}

namespace {
struct TCollectContext {
  TRuleDispatcher* Dispatcher;
  const std::set<HWND>* Extended;
  std::set<HWND>* Found;
  std::vector<HWND>* List;
  bool Child;
};

// Always goes on with the enumeration; nothing is thrown through the system's enumerator.
BOOL CALLBACK CollectWindowProc(HWND window, LPARAM raw) noexcept {
  try {
    auto* c = reinterpret_cast<TCollectContext*>(raw);
    c->Dispatcher->CollectWindow(window, c->Child, *c->Extended, *c->Found, *c->List);
  } catch (...) {
    // The window is left out.
  }
  return TRUE;
}
}  // namespace

std::vector<HWND> TRuleDispatcher::CollectProcessWindows() {
  std::set<HWND> extended, found;
  {
    TLock guard(FWindowExtendersLock);
    for (const auto& entry : FWindowExtenders) extended.insert(entry.first);
  }
  std::vector<HWND> list;
  TCollectContext context{this, &extended, &found, &list, false};
  ::EnumWindows(&CollectWindowProc, reinterpret_cast<LPARAM>(&context));
  // Extended windows the enumeration did not reach (owned by another desktop, for example).
  for (HWND window : extended)
    if (!found.count(window)) CollectWindow(window, false, extended, found, list);
  return list;
}

void TRuleDispatcher::CollectWindow(HWND window, bool child, const std::set<HWND>& extended, std::set<HWND>& found,
                                    std::vector<HWND>& list) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE));
  if (child && !IsMdiChildStyle(style, exStyle)) return;
  if (GetNormalizedWindowClassName(window) == kConsoleObserverClass) {
    ::PostMessageW(window, WM_NULL, 0, 0);  // its thread then reports its console
    return;
  }
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process != ::GetCurrentProcessId() || !IsApplicationWindow(window)) return;
  if (extended.count(window))
    found.insert(window);
  else if (!::IsWindowVisible(window))
    return;
  list.push_back(window);
  if (child) return;
  TCollectContext context{this, &extended, &found, &list, true};
  ::EnumChildWindows(window, &CollectWindowProc, reinterpret_cast<LPARAM>(&context));
}

void TRuleDispatcher::WaitForDetachedWindows(unsigned timeoutMs) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    std::vector<HWND> windows = GetExtendedWindowsList();
    // A destroyed window or a hung thread serves nothing: not waited for.
    std::erase_if(windows, [](HWND window) { return !::IsWindow(window) || ::IsHungAppWindow(window); });
    if (windows.empty() || ::GetTickCount64() >= deadline) return;
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
  }
}

void TRuleDispatcher::DetachAllWindows() {
  const std::vector<HWND> windows = GetExtendedWindowsList();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    try {
      const HWND window = *it;
      if (NoCallWndProcHooks()) {
        PostOwnServiceCode(window, svcCloseExtender, ukDetachAll);
      } else if (const uint32_t noninvasive = AddSharedAtoms().Noninvasive;
                 noninvasive && ::GetPropA(window, MAKEINTATOM(noninvasive))) {
        DWORD_PTR ignored = 0;
        // A send that timed out may still be served later: its note stays.
        ExpectOwnServiceCode(window, svcCloseExtender, ukDetachAll);
        ::SendMessageTimeoutW(window, ServiceMessage(), svcCloseExtender, ukDetachAll, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                              1000, &ignored);
      } else {
        SendNotifyOwnServiceCode(window, svcCloseExtender, ukDetachAll);
      }
    } catch (...) {
      // The next window is still asked.
    }
  }
}

}  // namespace hook


