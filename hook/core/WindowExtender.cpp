#include "hook/core/WindowExtender.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "hook/core/LocalStorage.h"
#include "hook/core/PopupMenu.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceAdmission.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/ConsoleProps.h"
#include "hook/support/HitTestGeometry.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "hook/support/ImmersiveAppIcons.h"
#include "hook/support/MMCRoutines.h"
#include "skins/ImageSources.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

std::atomic<int> gExtenderCounter{0};

UINT ServiceMsg() {
  return RegisterSharedMessages().ServiceMessage;
}

// Registered messages lie above WM_APP (the service message's fallback too): every other message
// skips the lookup of the service message's number.
bool IsServiceMsg(UINT msg) {
  return msg >= WM_APP && msg == ServiceMsg();
}

std::string HandleText(HWND wnd) {
  char text[24];
  std::snprintf(text, sizeof(text), "%08llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(wnd)));
  return text;
}

std::string UpperKey(const std::string& name) {
  return AsciiUpperCase(name);
}

// Keeps the thread's last error as the caller left it when it was 0.
class TLastErrorKeeper {
 public:
  TLastErrorKeeper() : FSaved(::GetLastError()) {}
  ~TLastErrorKeeper() {
    if (FSaved == 0 && ::GetLastError() != 0) ::SetLastError(0);
  }
  TLastErrorKeeper(const TLastErrorKeeper&) = delete;
  TLastErrorKeeper& operator=(const TLastErrorKeeper&) = delete;

 private:
  DWORD FSaved;
};

// The thread works in per-monitor DPI awareness (v2) while a call of ours runs.
class TDpiScope {
 public:
  TDpiScope() { EnterPerMonitorV2DpiContext(&FSaved); }
  ~TDpiScope() { RestoreThreadDpiContext(FSaved); }
  TDpiScope(const TDpiScope&) = delete;
  TDpiScope& operator=(const TDpiScope&) = delete;

 private:
  DPI_AWARENESS_CONTEXT FSaved = nullptr;
};

// Only the window's own thread runs its procedure, so the count is changed without a locked
// operation; other threads merely read it.
class TNestingScope {
 public:
  explicit TNestingScope(std::atomic<int>& counter) : FCounter(counter) {
    FCounter.store(FCounter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  ~TNestingScope() { FCounter.store(FCounter.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed); }
  TNestingScope(const TNestingScope&) = delete;
  TNestingScope& operator=(const TNestingScope&) = delete;

 private:
  std::atomic<int>& FCounter;
};

template <class T>
void RemoveLast(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (*it == item) {
      list.erase(std::next(it).base());
      return;
    }
}

TMessage ToMessage(const TWindowMessage& m) {
  return {m.Msg, m.WParam, m.LParam, m.Result};
}

bool IsColorSetChange(HWND wnd, LPARAM lParam) {
  if (!lParam) return false;
  if (::IsWindowUnicode(wnd))
    return ::lstrcmpiW(reinterpret_cast<LPCWSTR>(lParam), L"ImmersiveColorSet") == 0;
  return ::lstrcmpiA(reinterpret_cast<LPCSTR>(lParam), "ImmersiveColorSet") == 0;
}

// A search for a menu bar that a program draws over the title bar.
struct TMenuBarSearch {
  int32_t WindowTop;
  int32_t ClientTop;
  HWND Found;
  int32_t DpiOffset;
};

bool IsMenuBarWindow(HWND child, const TMenuBarSearch& search) {
  const std::string upper = AsciiUpperCase(GetWindowClassName(child));
  bool flag = false;
  if (upper == "MAINUIWND") {
    const HWND parent = ::GetParent(child);
    flag = parent && GetWindowClassName(parent) == "MJFrame" &&
           !::FindWindowExA(child, nullptr, "JRIVER OWNER DRAW CLASS", nullptr);
  }
  if (upper == "NETUIHWND" || upper == "JRIVER OWNER DRAW CLASS" || flag || upper == "ADIMPAPPLICATIONFRAME") {
    POINT p{0, 0};
    ::ClientToScreen(child, &p);
    return (HostProcessFlags().HasMsoDll && (p.y == search.WindowTop || p.y == search.ClientTop)) ||
           p.y == search.WindowTop - search.DpiOffset || p.y == search.ClientTop - search.DpiOffset;
  }
  if (upper == "GXWINDOW" || upper.rfind("BCGPRIBBONBAR:", 0) == 0) {
    POINT p{4, 0};
    ::ClientToScreen(child, &p);
    return std::abs(p.y - search.WindowTop) <= 4;
  }
  if (upper == "TADVTOOLBARPAGER") {
    POINT p{-1, -1};
    ::ClientToScreen(child, &p);
    return p.y == search.WindowTop || p.y == search.ClientTop;
  }
  return false;
}

BOOL CALLBACK FindMenuBarProc(HWND child, LPARAM param) noexcept {
  auto& search = *reinterpret_cast<TMenuBarSearch*>(param);
  try {
    if (IsMenuBarWindow(child, search)) {
      search.Found = child;
      return FALSE;
    }
  } catch (...) {
  }
  return TRUE;
}

TMenuBarSearch NewMenuBarSearch(HWND wnd) {
  TMenuBarSearch search{};
  RECT rc{};
  ::GetWindowRect(wnd, &rc);
  search.WindowTop = rc.top;
  POINT origin{0, 0};
  ::ClientToScreen(wnd, &origin);
  search.ClientTop = origin.y;
  if (GetOSVersionFlags().AtLeast10)
    search.DpiOffset = (GetMonitorDpi(::MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), 0) - 96) / 24;
  return search;
}

std::wstring Utf8ToWideText(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(size, 0)), L'\0');
  if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

int CursorOffsetFor(HCURSOR cursor) {
  if (cursor == ::LoadCursor(nullptr, IDC_SIZENWSE) || cursor == ::LoadCursor(nullptr, IDC_SIZENESW)) return 14;
  if (cursor == ::LoadCursor(nullptr, IDC_SIZEWE)) return 11;
  return 20;
}

int CursorMonitorDpi() {
  POINT p{};
  ::GetCursorPos(&p);
  const int dpi = GetMonitorDpi(::MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), 0);
  return dpi > 0 ? dpi : GetScreenDpi();
}

constexpr UINT kMenuBarFirstSearchMs = 300;
constexpr UINT kMenuBarRetrySearchMs = 1000;
constexpr int kMenuBarSearches = 20;
std::atomic<UINT> gMenuBarFirstSearchMs{kMenuBarFirstSearchMs};
std::atomic<UINT> gMenuBarRetrySearchMs{kMenuBarRetrySearchMs};

class TExtenderMonitorSubscriber : public IMMCenterSubscriber {
 public:
  explicit TExtenderMonitorSubscriber(std::weak_ptr<TWindowExtender> extender) : FExtender(std::move(extender)) {}
  void OnMMCenterUpdate(TMMCenterUpdateType reason) override {
    if (const auto extender = FExtender.lock()) extender->OnMMCenterUpdate(reason);
  }

 private:
  std::weak_ptr<TWindowExtender> FExtender;
};

}  // namespace

template <class T>
std::shared_ptr<T> TWindowPartList<T>::GetItemByName(const std::string& name) const {
  for (const auto& [itemName, item] : FItems)
    if (SameTextAscii(itemName, name)) return item;
  return nullptr;
}

std::string RuleRegistryParamsPath(const std::string& ruleName) {
  std::string name = ruleName;
  std::replace(name.begin(), name.end(), '\\', '_');
  return "SOFTWARE\\Velmora Tools\\Zelquar\\WindowRules\\" + name;
}

uintptr_t FindSpecialIconHandle(const std::string& specialIcons, const std::string& name) {
  std::string value;
  if (!GetNamedValue(specialIcons, name, ';', value)) return 0;
  // The center writes the handle's four bytes in memory order; valid in every process.
  return static_cast<uintptr_t>(static_cast<intptr_t>(HexToInt32(std::string(TrimText(value)))));
}

HICON MakeSpecialIcon(const std::string& specialIcons, const std::string& name) {
  std::string value;
  if (!GetNamedValue(specialIcons, name, ';', value)) return nullptr;
  const std::string_view text = TrimText(value);
  if (text.size() == 8) {
    const uintptr_t handle = FindSpecialIconHandle(specialIcons, name);
    return handle ? ::CopyIcon(reinterpret_cast<HICON>(handle)) : nullptr;
  }
  // The pictures of an icon, two BMP files in hex; a rule's icon is small, anything near this
  // bound is no icon of ours.
  constexpr size_t kMaxIconHex = size_t{2} << 20;
  if (text.empty() || text.size() > kMaxIconHex) return nullptr;
  return skins::IconFromHex(text);
}

bool IsNoninvasiveClass(const std::string& className, const std::string& hostPathLower, bool hasBreakingModule) {
  static const std::string kClasses =
      ";Flash9;Flash10;Flash11;Flash11.5;indesign;_macr_dreamweaver_frame_window_;DeviceCentral;illustrator;"
      "SnagIt5UI;SurfcamClass;Premiere Pro;EmEditorMainFrame3;";
  if (!className.empty() && kClasses.find(";" + className + ";") != std::string::npos) return true;
  if (className.find("HwndWrapper[Jing.exe;;] - WindowsForms10") != std::string::npos) return true;
  if (hostPathLower.find("\\winbox.exe") != std::string::npos) return true;
  if (className == "Dialog")
    for (const char* folder : {"\\ptc\\", "\\creo", "\\windchill", "\\arbortext", "\\mathcad", "\\integrity"})
      if (hostPathLower.find(folder) != std::string::npos) return true;
  return hasBreakingModule;
}

bool IsSystemCursorId(uintptr_t id) {
  // IDC_ARROW .. IDC_WAIT, IDC_CROSS, IDC_UPARROW; IDC_SIZE .. IDC_HELP; IDC_PIN, IDC_PERSON.
  return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651) || id == 32671 || id == 32672;
}

bool PatchOleSetMenuDescriptor() {
#if defined(__i386__)
  // Visual Basic 5/6 programs: their menu descriptor call must return -1 at once. Once per
  // process (a local atom marks it).
  if (::FindAtomW(L"VelmoraTools_OleSetMenuDescriptorPatched")) return false;
  const HMODULE ole32 = FindModuleInProcess(L"ole32.dll");
  if (!ole32) return false;
  auto* entry = reinterpret_cast<BYTE*>(reinterpret_cast<void*>(::GetProcAddress(ole32, "OleSetMenuDescriptor")));
  if (!entry) return false;
  // Only the entry itself, inside ole32's own image, in executable memory that is not writable as
  // it is (the normal state of code): nothing else is ever written.
  MEMORY_BASIC_INFORMATION info{};
  if (::VirtualQuery(entry, &info, sizeof(info)) != sizeof(info) || info.AllocationBase != ole32 ||
      info.Type != MEM_IMAGE || !(info.Protect & (PAGE_EXECUTE_READ | PAGE_EXECUTE)) ||
      reinterpret_cast<BYTE*>(info.BaseAddress) + info.RegionSize < entry + 6)
    return false;
  static const BYTE kReturnMinusOne[6] = {0x31, 0xC0, 0x48, 0xC2, 0x14, 0x00};  // xor eax,eax; dec eax; ret 14h
  void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(entry) & ~uintptr_t{4095});
  DWORD old = 0;
  if (!::VirtualProtect(page, 4096, PAGE_EXECUTE_WRITECOPY, &old)) return false;
  std::memcpy(entry, kReturnMinusOne, sizeof(kReturnMinusOne));
  DWORD ignored = 0;
  ::VirtualProtect(page, 4096, old, &ignored);
  ::FlushInstructionCache(::GetCurrentProcess(), entry, sizeof(kReturnMinusOne));
  ::AddAtomW(L"VelmoraTools_OleSetMenuDescriptorPatched");
  return true;
#else
  // The Visual Basic run times exist only as 32-bit modules.
  return false;
#endif
}

// ---- life cycle -------------------------------------------------------------------------------

TWindowExtender::TWindowExtender() {
  PinLibrary(false);
}

TWindowExtender::~TWindowExtender() {
  if (FNoninvasive) NoteNoninvasiveExtender(false);  // never detached
  try {
    if (FWHook) FWHook.reset();
    DestroyUtilityWindow(FServiceWnd);
    FTimerCollection.reset();
    DestroySizeMoveTooltip();
    FSubclassedWindowsLock.Enter();
    FSubclassedWindowsInfo.clear();
    FSubclassedWindowsLock.Leave();
  } catch (...) {
  }
  UnpinLibrary(false, 0);
}

void TWindowExtender::Initialize() {
  SetName("WindowExtender" + std::to_string(++gExtenderCounter));
  FActions = std::make_shared<TWindowPartList<IAction>>();
  FTriggers = std::make_shared<TWindowPartList<ITrigger>>();
  FTimerCollection = std::make_unique<TTimerCollection>();
}

void TWindowExtender::SetParam(const std::string& key, const Variant& value) {
  const std::string text = value.AsString();
  if (key == "name") TAbstractItem::SetParam(key, value);
  if (key == "action" || key == "trigger") {
    const size_t brace = text.find('{');
    const std::string className = brace == std::string::npos ? text : text.substr(0, brace);
    std::string params;
    if (brace != std::string::npos && text.size() > brace + 1) params = text.substr(brace + 1, text.size() - brace - 2);
    std::string itemName;
    GetNamedValue(params, "name", '\\', itemName);
    const bool isAction = key == "action";
    std::shared_ptr<IWindowPart> existing =
        isAction ? std::shared_ptr<IWindowPart>(FActions->GetItemByName(itemName))
                 : std::shared_ptr<IWindowPart>(FTriggers->GetItemByName(itemName));
    if (existing) {
      existing->ParseItemParams(params);
      return;
    }
    const auto object = CreateItemByClassName(params, className);
    if (isAction) {
      if (auto action = std::dynamic_pointer_cast<IAction>(object)) FActions->Add(itemName, action);
    } else if (auto trigger = std::dynamic_pointer_cast<ITrigger>(object)) {
      FTriggers->Add(itemName, trigger);
    }
    return;
  }
  if (key == "special_icons") {
    FSpecialIcons = text;
    return;
  }
  if (key == "toolbox") {
    FToolbox = std::dynamic_pointer_cast<IToolbox>(CreateItemFromString(text));
    return;
  }
  for (const auto& [name, stored] : FParams)
    if (name == key) return;  // the first value stays
  FParams.emplace_back(key, HexToStr(text));
}

std::shared_ptr<TWindowExtender> TWindowExtender::Self() const {
  // Sharing the object's own count, without a dynamic cast or a copy of its weak reference:
  // every button asks for it on every hit test.
  try {
    return std::shared_ptr<TWindowExtender>(static_cast<const IInterface*>(this)->shared_from_this(),
                                            const_cast<TWindowExtender*>(this));
  } catch (const std::bad_weak_ptr&) {
    return nullptr;
  }
}

std::shared_ptr<IWindowExtenderOwner> TWindowExtender::Owner() const {
  return FOwner;
}

std::shared_ptr<IWindowHandler> TWindowExtender::GetWindowHandler() const {
  return Self();
}

void TWindowExtender::Init(const std::shared_ptr<IWindowExtenderOwner>& owner) {
  FOwner = owner;
  const std::shared_ptr<IItem> self = Self();
  if (FToolbox) FToolbox->Init(self);
  for (int i = 0; i < FActions->GetCount(); ++i) FActions->GetItem(i)->Init(self);
  for (int i = 0; i < FTriggers->GetCount(); ++i) FTriggers->GetItem(i)->Init(self);
}

void TWindowExtender::Bind() {
  if (FToolbox) FToolbox->Bind();
  for (int i = 0; i < FActions->GetCount(); ++i) FActions->GetItem(i)->Bind();
  for (int i = 0; i < FTriggers->GetCount(); ++i) FTriggers->GetItem(i)->Bind();
  if (!FMonitorSubscriber) {
    FMonitorSubscriber = std::make_shared<TExtenderMonitorSubscriber>(Self());
    MMCSubscribe(FMonitorSubscriber);
  }
}

void TWindowExtender::OnMMCenterUpdate(TMMCenterUpdateType reason) {
  if (FWnd)
    PostOwnServiceCode(FWnd, reason == mmcutAllInfo ? svcRelayoutCaptionButtons : svcKeepEdgeIconOnMonitor, 0);
}

void TWindowExtender::Unbind() {
  if (FMonitorSubscriber) MMCUnsubscribe(std::exchange(FMonitorSubscriber, nullptr));
  for (int i = FTriggers->GetCount() - 1; i >= 0; --i) FTriggers->GetItem(i)->Unbind();
  for (int i = FActions->GetCount() - 1; i >= 0; --i) FActions->GetItem(i)->Unbind();
  if (FToolbox) FToolbox->Unbind();
}

void TWindowExtender::Done() {
  if (FWnd) DetachWindow();
  for (int i = FTriggers->GetCount() - 1; i >= 0; --i) FTriggers->GetItem(i)->Done();
  for (int i = FActions->GetCount() - 1; i >= 0; --i) FActions->GetItem(i)->Done();
  if (FToolbox) FToolbox->Done();
  FOwner.reset();
}

void TWindowExtender::LogLine(const char* method, const char* text) const {
  if (!IsEventLogEnabled()) return;
  SendEventLogLine(GetParamDefault("window_rule_name", "") + ";" + FWindowClassName + ";" + HandleText(FWnd) +
                   ";TWindowExtender;" + method + ";" + text);
}

void TWindowExtender::AttachPart(const std::shared_ptr<IWindowPart>& part) {
  if (!part) return;
  if (part->IsProperWindow(FWnd))
    part->AttachWindow();
  else
    part->Unbind();
}

bool TWindowExtender::IsNoninvasiveWindow() const {
#if defined(_WIN64)
  const bool breaking = ::GetModuleHandleW(L"nvsmartmax64.dll") != nullptr;
#else
  const bool breaking = ::GetModuleHandleW(L"nvsmartmax.dll") != nullptr;
#endif
  return IsNoninvasiveClass(FWindowClassName, GetHostExePathLower(), breaking);
}

void TWindowExtender::AttachWindow(HWND wnd) {
  FWnd = wnd;
  FWindowClassName = GetNormalizedWindowClassName(wnd);
  LogLine("AttachWindow", "-");
  if (::GetModuleHandleW(L"msvbvm50.dll") || ::GetModuleHandleW(L"msvbvm60.dll")) PatchOleSetMenuDescriptor();
  FServiceWnd = CreateUtilityWindow(HWND_MESSAGE, nullptr, WS_POPUP,
                                    MakeWindowMethod<&TWindowExtender::ServiceWindowProc>(this), WS_EX_TOOLWINDOW);
  FTimerCollection->SetWindowHandle(FServiceWnd);
  if (SameTextAscii(GetHostExeName(), "winproj.exe") || HostProcessFlags().IsMaxqda) FTimerCollection->SetIdSeed(100);
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(wnd, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(wnd, GWL_EXSTYLE));
  FIsMDI = IsMdiChildStyle(style, exStyle);
  FIsMetroFrame = IsMetroFrameWindow(wnd);
  FIsApplicationFrameWindow = ::IsApplicationFrameWindow(wnd) &&
                              (HostProcessFlags().IsApplicationFrameHost || HostProcessFlags().IsExplorer);
  FIsNevascoContainerWindow = hook::IsNevascoContainerWindow(wnd);
  FIsGoogleChromeWindow = IsChromiumWindowClass(FWindowClassName);

  if (FToolbox) AttachPart(FToolbox);
  for (int i = 0; i < FActions->GetCount(); ++i) AttachPart(FActions->GetItem(i));
  for (int i = 0; i < FTriggers->GetCount(); ++i) AttachPart(FTriggers->GetItem(i));

  const TWindowMethod method = MakeWindowMethod<&TWindowExtender::WindowProc>(this);
  if (IsConsole()) {
    FWHook = std::make_unique<TWHook>(GetConsoleObserverWindow(wnd), method);
  } else if (IsNoninvasiveWindow()) {
    if (!FNoninvasive) NoteNoninvasiveExtender(true);
    FNoninvasive = true;
    ::SetPropW(wnd, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<ATOM>(AddSharedAtoms().Noninvasive))),
               reinterpret_cast<HANDLE>(1));
  } else {
    FWHook = std::make_unique<TWHook>(wnd, method);
    FCheckExtenderTryCount = 0;
    FRehookCount = 0;
    FCheckExtenderTimer = CreateNewTimer();
    if (FCheckExtenderTimer) {
      FCheckExtenderTimer->SetInterval(100);
      FCheckExtenderTimer->SetOnTimer([this](TTimer&) { CheckExtenderTimerNotify(); });
      FCheckExtenderTimer->SetEnabled(true);
    }
  }
  if (FIsApplicationFrameWindow) {
    FAppFrameInputSinkWnd = ::FindWindowExW(wnd, nullptr, L"ApplicationFrameInputSinkWindow", nullptr);
    if (FAppFrameInputSinkWnd) SubclassChildWindow(FAppFrameInputSinkWnd, Self());
  }
  PostOwnServiceCode(wnd, svcWindowAttached, 0);
}

void TWindowExtender::DetachWindow() {
  // No new timer and no tick from here on; the timers themselves stay until the parts have let
  // go: a part stops the timers it holds in its own detach, and a timer freed before that is
  // written after its free (the heap of the hooked program is corrupted).
  FTimerCollection->SetWindowHandle(nullptr);
  if (FAppFrameInputSinkWnd) {
    UnsubclassChildWindow(FAppFrameInputSinkWnd, Self());
    FAppFrameInputSinkWnd = nullptr;
  }
  FWHook.reset();
  DestroySizeMoveTooltip();
  for (int i = FTriggers->GetCount() - 1; i >= 0; --i)
    if (const auto part = FTriggers->GetItem(i); part->IsAttached()) part->DetachWindow();
  for (int i = FActions->GetCount() - 1; i >= 0; --i)
    if (const auto part = FActions->GetItem(i); part->IsAttached()) part->DetachWindow();
  if (FToolbox && FToolbox->IsAttached()) FToolbox->DetachWindow();
  FTimerCollection->Clear();
  DestroyUtilityWindow(FServiceWnd);
  FCheckExtenderTimer = nullptr;
  FOffice2007Timer = nullptr;
  FOffice2007RecheckTimer = nullptr;
  FColorizationChangeTimer = nullptr;
  if (FNoninvasive) NoteNoninvasiveExtender(false);
  FNoninvasive = false;
  FWnd = nullptr;
}

void TWindowExtender::CloseByOwner(uint32_t unregKind) {
  if (const auto owner = Owner()) owner->OnClose(Self(), unregKind);
}

void TWindowExtender::ReapplyRule() {
  HWND target = FWnd;
  if (IsConsole())
    if (const HWND observer = GetConsoleObserverWindow(FWnd)) target = observer;
  if (target) PostOwnServiceCode(target, svcReapplyRule, 0);
}

std::string TWindowExtender::GetParamDefault(const std::string& name, const std::string& defaultValue) const {
  for (const auto& [key, value] : FParams)
    if (SameTextAscii(key, name)) return value;
  return defaultValue;
}

bool TWindowExtender::CaptionButtonsTakeWindow(HWND wnd) {
  const auto trigger = FTriggers->GetItemByName("CaptionButtons");
  return trigger && trigger->IsProperWindow(wnd);
}

bool TWindowExtender::CaptionButtonsAttached() {
  const auto trigger = FTriggers->GetItemByName("CaptionButtons");
  return trigger && trigger->IsAttached();
}

// ---- message routing ----------------------------------------------------------------------------

void TWindowExtender::WindowProc(HWND wnd, TWindowMessage& message) {
  // The stub has checked that the object can be read.
  // A reference for the call: the owner may drop the extender while a handler runs. Taken
  // straight from the object's own weak reference (a copy of it cost two more locked counts).
  std::shared_ptr<IInterface> self;
  try {
    self = static_cast<IInterface*>(this)->shared_from_this();
  } catch (const std::bad_weak_ptr&) {
    return;  // being destroyed
  }
  TMessage m = ToMessage(message);
  if (!FWnd || !FOwner) {
    // No window or no owner (between Done and the end of the subclassing): the window keeps
    // working through its previous procedure; WM_NCCREATE and friends must not get 0.
    if (FWHook) FWHook->CallOldProc(wnd, message);
    return;
  }
  TDpiScope dpi;
  TNestingScope nesting(FWindowProcNesting);
  if (IsServiceMsg(m.Msg) && m.WParam == svcPing) {
    message.Result = svcPingAnswer;
    return;
  }
  const bool handled = BeforeMessage(m);
  if (!handled) CallOriginalWndProc(m);
  AfterMessage(m, handled);
  if (FWHook && FWHook->Handle() != FWnd) {
    // The console observer stands for the console window: it answers whether we took it.
    try {
      if (::IsWindow(FWnd) && IsConsole()) m.Result = handled ? 1 : 0;
    } catch (...) {
    }
  }
  message.Result = m.Result;
}

bool TWindowExtender::BeforeMessage(TMessage& message) {
  TLastErrorKeeper lastError;
  try {
    switch (message.Msg) {
      case WM_DESTROY:
        DestroySizeMoveTooltip();
        break;
      case WM_SETTEXT:
        if (FIsApplicationFrameWindow && !FImmersiveIconsInitialized) InitImmersiveIcons();
        break;
      case WM_STYLECHANGED:
        if (FWindowClassName == "IEFrame")
          if (const auto processHook = GetProcessHook(); processHook && !processHook->IsApplicationWindow(FWnd))
            ReapplyRule();
        break;
      case WM_ENTERSIZEMOVE:
        FInSizeMoveLoop = true;
        break;
      case WM_DPICHANGED:
        if (FTargetRectForDPIChangeValid && message.LParam)
          *reinterpret_cast<RECT*>(message.LParam) = FTargetRectForDPIChange;
        break;
      default:
        if (IsServiceMsg(message.Msg)) {
          // A code without its proof (see ServiceAdmission.h) reaches no handler: not even the
          // after-phase sees it.
          if (!AdmitServiceCode(FWnd, FWHook ? FWHook->Handle() : nullptr, message.WParam, message.LParam)) {
            message.Msg = WM_NULL;
            return true;
          }
          switch (message.WParam) {
            case svcWindowAttached:
            case svcColorizationChanged:
              if (FIsApplicationFrameWindow) InitImmersiveIcons();
              break;
            case svcSetCursor:
              // Only the system's own cursors: the value comes with a posted message.
              if (IsSystemCursorId(static_cast<uintptr_t>(message.LParam)))
                ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(message.LParam)));
              break;
            case svcCloseExtender:
              if (FWindowProcNesting.load() > 1 && FDetachTryCount < 50) {
                ++FDetachTryCount;
                PostOwnServiceCode(FWnd, message.WParam, message.LParam);
              } else {
                CloseByOwner(static_cast<uint32_t>(message.LParam));
              }
              return true;
            default:
              break;
          }
        }
    }
  } catch (...) {
  }
  bool handled = false;
  try {
    ForEachMessageHandler([&](IMessageHandler& handler) { handled = handler.BeforeMessage(message) || handled; });
  } catch (...) {
  }
  return handled;
}

// By position in the live list: a handler may attach or detach handlers while it runs, and the
// rest of the walk then goes on in the changed list, each handler held for its call. While the
// list stays as it is, the snapshot keeps them all alive: a snapshot replaced during a walk is
// kept until the last walk ends, so a walk takes no reference of its own (locked counts on every
// message were most of the extender's cost on an idle message).
template <class Call>
void TWindowExtender::ForEachMessageHandler(const Call& call) {
  const auto* snapshot = FMessageHandlersSnapshot.get();
  if (!snapshot) return;
  struct TWalk {
    TWindowExtender& Extender;
    explicit TWalk(TWindowExtender& extender) : Extender(extender) { ++Extender.FMessageHandlerWalks; }
    ~TWalk() {
      if (--Extender.FMessageHandlerWalks == 0 && !Extender.FRetiredHandlerSnapshots.empty())
        Extender.FRetiredHandlerSnapshots.clear();
    }
    TWalk(const TWalk&) = delete;
  } walk(*this);
  const uint64_t version = FMessageHandlersVersion;
  size_t i = 0;
  for (; i < snapshot->size() && FMessageHandlersVersion == version; ++i) call(*(*snapshot)[i]);
  if (FMessageHandlersVersion == version) return;
  for (; i < FMessageHandlers.size(); ++i) {
    const std::shared_ptr<IMessageHandler> handler = FMessageHandlers[i];
    call(*handler);
  }
}

void TWindowExtender::AfterMessage(TMessage& message, bool beforeHandled) {
  TLastErrorKeeper lastError;
  if (message.Msg == WM_EXITSIZEMOVE) FInSizeMoveLoop = false;
  if (message.Msg == WM_DPICHANGED) {
    FWindowDPI = 0;
    FWindowNonClientDPI = 0;
  }
  try {
    ForEachMessageHandler([&](IMessageHandler& handler) { handler.AfterMessage(message, beforeHandled); });
  } catch (...) {
  }
  try {
    switch (message.Msg) {
      case WM_DESTROY:
        CloseByOwner(ukDestroyed);
        break;
      case WM_CLOSE:
        if (IsConsole() || HostProcessFlags().IsConhost) CloseByOwner(ukDestroyed);
        break;
      case WM_WININICHANGE:
      case WM_THEMECHANGED:
      case WM_DWMCOLORIZATIONCOLORCHANGED:
        if (GetOSVersionFlags().AtLeast10 &&
            (message.Msg != WM_WININICHANGE || IsColorSetChange(FWnd, message.LParam))) {
          if (!FColorizationChangeTimer) {
            FColorizationChangeTimer = CreateNewTimer();
            if (FColorizationChangeTimer)
              FColorizationChangeTimer->SetOnTimer([this](TTimer&) { ColorizationTimerNotify(); });
          }
          if (FColorizationChangeTimer) {
            FColorizationChangeTimer->SetEnabled(false);
            FColorizationChangeTimer->SetInterval(300);
            FColorizationChangeTimer->SetEnabled(true);
          }
        }
        break;
      case WM_STYLECHANGING:
        if (SameTextAscii(FWindowClassName, "LaunchUnrealUWindowsClient"))
          PostOwnServiceCode(FWnd, svcCheckSubclass, 0);
        break;
      default:
        break;
    }
  } catch (...) {
  }
}

void TWindowExtender::ActionAfterMessage(const char* actionName, TMessage& message, bool beforeHandled) {
  const auto action = FActions->GetItemByName(actionName ? actionName : "");
  if (const auto handler = std::dynamic_pointer_cast<IMessageHandler>(action))
    handler->AfterMessage(message, beforeHandled);
}

void TWindowExtender::ColorizationTimerNotify() {
  if (FColorizationChangeTimer) FColorizationChangeTimer->SetEnabled(false);
  if (FWnd) PostOwnServiceCode(FWnd, svcColorizationChanged, 0);
}

void TWindowExtender::CheckExtenderTimerNotify() {
  if (!FCheckExtenderTimer) return;
  if (!::IsWindow(FWnd)) {
    FCheckExtenderTimer->SetEnabled(false);
    return;
  }
  DWORD_PTR answer = 0;
  // The window is of this thread, so the call is direct; the bound guards the case where it
  // is not (the window's thread changed under a console host).
  const bool sent = ::SendMessageTimeoutW(FWnd, ServiceMsg(), svcPing, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 1000,
                                          &answer) != 0;
  if (sent && answer == svcPingAnswer) {
    if (++FCheckExtenderTryCount >= 10) FCheckExtenderTimer->SetEnabled(false);
    return;
  }
  FCheckExtenderTimer->SetEnabled(false);
  if (!FWHook) return;
  if (FRehookCount < 4) {
    ++FRehookCount;
    FWHook->RehookWindowFromScratch();
    FCheckExtenderTryCount = 0;
    FCheckExtenderTimer->SetEnabled(true);
    return;
  }
  LogLine("CheckExtenderTimerNotify", "[WARNING] Rehook count exceeded");
}

void TWindowExtender::ServiceWindowProc(HWND wnd, TWindowMessage& message) {
  if (!::IsWindow(wnd)) return;
  const auto self = Self();
  TDpiScope dpi;
  try {
    if (FWnd && FTimerCollection && FTimerCollection->ProcessMessage(message)) return;
    // Menus that the parts show are owned by this window and get their commands here.
    if (FWnd && DispatchPopupMenuMessage(wnd, message.Msg, message.WParam, message.LParam, message.Result)) return;
    message.Result = ::DefWindowProcA(wnd, message.Msg, message.WParam, message.LParam);
  } catch (...) {
  }
}

void TWindowExtender::AttachMessageHandler(const std::shared_ptr<IMessageHandler>& handler) {
  if (!handler) return;
  FMessageHandlers.push_back(handler);
  RenewMessageHandlersSnapshot();
}

void TWindowExtender::DetachMessageHandler(const std::shared_ptr<IMessageHandler>& handler) {
  RemoveLast(FMessageHandlers, handler);
  RenewMessageHandlersSnapshot();
}

void TWindowExtender::RenewMessageHandlersSnapshot() {
  ++FMessageHandlersVersion;
  auto renewed = std::make_shared<const std::vector<std::shared_ptr<IMessageHandler>>>(FMessageHandlers);
  // A walk that runs holds no reference to the list it walks.
  if (FMessageHandlerWalks > 0 && FMessageHandlersSnapshot)
    FRetiredHandlerSnapshots.push_back(std::move(FMessageHandlersSnapshot));
  FMessageHandlersSnapshot = std::move(renewed);
}

void TWindowExtender::CallOriginalWndProc(TMessage& message) {
  if (!FWnd || !FWHook) return;
  TWindowMessage m{message.Msg, message.WParam, message.LParam, message.Result};
  FWHook->CallOldProc(FWHook->Handle(), m);
  message.Result = m.Result;
}

TTimer* TWindowExtender::CreateNewTimer() {
  return FTimerCollection ? FTimerCollection->CreateNewTimer() : nullptr;
}

void TWindowExtender::ResetHook() {
  if (FWHook) FWHook->RehookWindow(false);
}

// ---- properties, subscriptions, agents ---------------------------------------------------------

void TWindowExtender::SetProp(const std::string& name, uintptr_t value) {
  FProperties[UpperKey(name)] = value;
  const auto subscribers = FPropChangeSubscribers;
  for (const auto& subscriber : subscribers) subscriber->OnPropChanged(name, value);
}

uintptr_t TWindowExtender::GetProp(const std::string& name, uintptr_t defValue) const {
  const auto it = FProperties.find(UpperKey(name));
  return it == FProperties.end() ? defValue : it->second;
}

void TWindowExtender::RemoveProp(const std::string& name) {
  FProperties.erase(UpperKey(name));
}

void TWindowExtender::PropChangeSubscribe(const std::shared_ptr<IPropChangeSubscriber>& subscriber) {
  if (subscriber) FPropChangeSubscribers.push_back(subscriber);
}

void TWindowExtender::PropChangeUnsubscribe(const std::shared_ptr<IPropChangeSubscriber>& subscriber) {
  RemoveLast(FPropChangeSubscribers, subscriber);
}

void TWindowExtender::InitializeTransparency() {
  if (GetProp("FirstTimeTransparencyApplied", 0) != 0) return;
  const int value = GetWindowTransparency(FWnd);
  SetProp("CurrentWindowTransparency", static_cast<uintptr_t>(value));
  SetProp("FirstTimeTransparencyApplied", 1);
  if (value != 0) return;
  // Layered without a visible flash: fully transparent while the whole window redraws.
  if (FWindowClassName == "DV2ControlHost")
    SetWindowTransparencyAnyState(FWnd, 100);
  else
    SetWindowTransparency(FWnd, 100);
  ::RedrawWindow(FWnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  if (FWindowClassName == "DV2ControlHost")
    SetWindowTransparencyAnyState(FWnd, 0);
  else
    SetWindowTransparency(FWnd, 0);
}

void TWindowExtender::FinalizeTransparency() {
  SetProp("CurrentWindowTransparency", 0);
  RemoveProp("FirstTimeTransparencyApplied");
  RemoveWindowTransparency(FWnd);
}

void TWindowExtender::Subscribe(const std::string& name, const std::shared_ptr<IServerMessageReceiver>& receiver) {
  if (!receiver) return;
  for (const auto& [key, stored] : FServerMessageSubscribers)
    if (SameTextAscii(key, name)) return;
  FServerMessageSubscribers.emplace_back(name, receiver);
}

void TWindowExtender::Unsubscribe(const std::string& name) {
  std::erase_if(FServerMessageSubscribers, [&](const auto& entry) { return SameTextAscii(entry.first, name); });
}

void TWindowExtender::Unsubscribe(const std::shared_ptr<IServerMessageReceiver>& receiver) {
  std::erase_if(FServerMessageSubscribers, [&](const auto& entry) { return entry.second == receiver; });
}

void TWindowExtender::OnRedirectedMessage(uintptr_t, const std::string& receiver, int32_t commandCode,
                                          const std::string& commandData) {
  // Reached only with what the messenger client accepted from the registered center.
  if (receiver.empty()) return;
  std::shared_ptr<IServerMessageReceiver> target;
  for (const auto& [key, stored] : FServerMessageSubscribers)
    if (SameTextAscii(key, receiver)) target = stored;
  if (target) target->OnMessageFromServer(commandCode, commandData);
}

void TWindowExtender::RegisterSpecialAgent(const std::shared_ptr<IAgent>& agent, uintptr_t id) {
  if (!agent) return;
  for (const auto& [key, stored] : FSpecialAgents)
    if (key == id) return;
  FSpecialAgents.emplace_back(id, agent);
}

void TWindowExtender::UnregisterSpecialAgent(const std::shared_ptr<IAgent>& agent) {
  for (auto it = FSpecialAgents.rbegin(); it != FSpecialAgents.rend(); ++it)
    if (it->second == agent) {
      FSpecialAgents.erase(std::next(it).base());
      return;
    }
}

std::shared_ptr<IAgent> TWindowExtender::GetSpecialAgent(uintptr_t id) const {
  for (const auto& [key, agent] : FSpecialAgents)
    if (key == id) return agent;
  return nullptr;
}

HICON TWindowExtender::GetSpecialIcon(const std::string& name) const {
  return MakeSpecialIcon(FSpecialIcons, name);
}

std::string TWindowExtender::GetRegistryParamsPath() const {
  return RuleRegistryParamsPath(GetParamDefault("window_rule_name", ""));
}

bool TWindowExtender::IsConsole() const {
  return FWnd && !GetOSVersionFlags().AtLeast7 && IsConsoleWindowClassName(FWindowClassName) &&
         GetConsoleObserverWindow(FWnd) != nullptr;
}

int TWindowExtender::GetWindowDPI() {
  if (FWindowDPI == 0) FWindowDPI = GetOSVersionFlags().AtLeast10 ? GetWindowDpi(FWnd) : GetScreenDpi();
  return FWindowDPI;
}

int TWindowExtender::GetWindowNonClientDPI() {
  if (FWindowNonClientDPI == 0) {
    FWindowNonClientDPI = GetScreenDpi();
    if (GetOSVersionFlags().AtLeast10) {
      bool scaling = false;
      bool broadcasting = false;
      if (FIsApplicationFrameWindow)
        FWindowNonClientDPI = GetWindowDPI();
      else if (DynIsNonClientDpiScalingEnabled(FWnd, scaling)) {
        if (scaling) FWindowNonClientDPI = GetWindowDPI();
      } else if (DynIsWindowBroadcastingDpiToChildren(FWnd, broadcasting) && broadcasting) {
        FWindowNonClientDPI = GetWindowDPI();
      }
    }
  }
  return FWindowNonClientDPI;
}

void TWindowExtender::SetTargetRectForDPIChange(const RECT& rc) {
  FTargetRectForDPIChange = rc;
  FTargetRectForDPIChangeValid = true;
}

void TWindowExtender::InitImmersiveIcons() {
  if (GetProp("IconChanged", 0) != 0) return;  // an action chose the icon
  const std::vector<HICON> icons =
      GetImmersiveAppIcons(FWnd, {::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CXSMICON)}, nullptr);
  if (icons.size() < 2 || !icons[0]) return;
  const HICON defaultIcon = ImmersiveDefaultIcon();
  auto setIcon = [&](WPARAM kind, HICON icon) {
    const auto old = reinterpret_cast<HICON>(::SendMessageW(FWnd, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon)));
    // Only an icon this extender set earlier is destroyed: one the program set is its own.
    if (old && old != defaultIcon && old != icon && std::erase(FImmersiveIcons, old) > 0) ::DestroyIcon(old);
    if (icon != defaultIcon) FImmersiveIcons.push_back(icon);
  };
  setIcon(ICON_BIG, icons[0]);
  if (icons[1]) setIcon(ICON_SMALL, icons[1]);
  FImmersiveIconsInitialized = icons[0] != defaultIcon;
}

// ---- child windows ---------------------------------------------------------------------------------

int TWindowExtender::ChildRecordCount() const {
  FSubclassedWindowsLock.Enter();
  const int count = static_cast<int>(FSubclassedWindowsInfo.size());
  FSubclassedWindowsLock.Leave();
  return count;
}

void TWindowExtender::SubclassChildWindow(HWND childWnd, const std::shared_ptr<IChildMessageHandler>& handler) {
  if (!handler || !childWnd) return;
  FSubclassedWindowsLock.Enter();
  try {
    auto it = FSubclassedWindowsInfo.find(childWnd);
    if (it == FSubclassedWindowsInfo.end()) {
      TChildRecord record;
      record.Hook = std::make_unique<TWHook>(childWnd, MakeWindowMethod<&TWindowExtender::ChildWindowProc>(this));
      it = FSubclassedWindowsInfo.emplace(childWnd, std::move(record)).first;
    }
    it->second.Handlers.push_back(handler);
  } catch (...) {
    FSubclassedWindowsLock.Leave();
    throw;
  }
  FSubclassedWindowsLock.Leave();
}

void TWindowExtender::UnsubclassChildWindow(HWND childWnd, const std::shared_ptr<IChildMessageHandler>& handler) {
  std::unique_ptr<TWHook> hook;
  FSubclassedWindowsLock.Enter();
  const auto it = FSubclassedWindowsInfo.find(childWnd);
  if (it != FSubclassedWindowsInfo.end()) {
    if (handler)
      RemoveLast(it->second.Handlers, handler);
    else
      it->second.Handlers.clear();
    if (it->second.Handlers.empty()) {
      hook = std::move(it->second.Hook);
      FSubclassedWindowsInfo.erase(it);
    }
  }
  FSubclassedWindowsLock.Leave();
  // Unhooked outside the lock: the stub turns into a forwarder and stays valid.
  hook.reset();
}

void TWindowExtender::ChildWindowProc(HWND wnd, TWindowMessage& message) {
  if (::IsBadReadPtr(this, 8)) return;
  const auto self = Self();
  TDpiScope dpi;
  // The handlers and the previous procedure are taken under the lock and called without it: a
  // child's previous procedure may send to windows of other threads, which could need the lock.
  std::vector<std::shared_ptr<IChildMessageHandler>> handlers;
  void* oldProc = nullptr;
  bool unicode = true;
  FSubclassedWindowsLock.Enter();
  const auto it = FSubclassedWindowsInfo.find(wnd);
  if (it != FSubclassedWindowsInfo.end()) {
    handlers = it->second.Handlers;
    TWHook& hook = *it->second.Hook;
    oldProc = hook.OldWndProc();
    unicode = hook.UnicodeWindow();
  }
  FSubclassedWindowsLock.Leave();
  TMessage m = ToMessage(message);
  bool handled = false;
  for (const auto& handler : handlers) {
    try {
      handled = handler->BeforeChildMessage(wnd, m) || handled;
    } catch (...) {
    }
  }
  if (!handled) {
    if (!oldProc || ::IsBadCodePtr(reinterpret_cast<FARPROC>(oldProc)))
      m.Result = unicode ? ::DefWindowProcW(wnd, m.Msg, m.WParam, m.LParam)
                         : ::DefWindowProcA(wnd, m.Msg, m.WParam, m.LParam);
    else
      m.Result = unicode ? ::CallWindowProcW(reinterpret_cast<WNDPROC>(oldProc), wnd, m.Msg, m.WParam, m.LParam)
                         : ::CallWindowProcA(reinterpret_cast<WNDPROC>(oldProc), wnd, m.Msg, m.WParam, m.LParam);
  }
  for (auto rit = handlers.rbegin(); rit != handlers.rend(); ++rit) {
    try {
      (*rit)->AfterChildMessage(wnd, m, handled);
    } catch (...) {
    }
  }
  if (m.Msg == WM_DESTROY) UnsubclassChildWindow(wnd, nullptr);
  message.Result = m.Result;
}

bool TWindowExtender::BeforeChildMessage(HWND wnd, TMessage& message) {
  const UINT msg = message.Msg;
  if (wnd && wnd == FAppFrameInputSinkWnd &&
      (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)) {
    const DWORD now = ::GetTickCount();
    const DWORD elapsed = now >= FInputSinkButtonDownTime ? now - FInputSinkButtonDownTime
                                                          : FInputSinkButtonDownTime - now;
    const UINT doubleClickTime = ::GetDoubleClickTime();
    bool doubleClick = false;
    if (msg == FInputSinkButtonDownMsg) {
      if (elapsed > doubleClickTime) {
        FInputSinkButtonDownTime = now;
        return false;
      }
      FInputSinkButtonDownMsg = 0;
      doubleClick = true;
    } else {
      const bool third = FInputSinkButtonDownMsg == 0 && FInputSinkButtonDownTime != 0 && elapsed <= doubleClickTime;
      FInputSinkButtonDownMsg = msg;
      FInputSinkButtonDownTime = now;
      if (third) {
        FInputSinkButtonDownMsg = 0;
        return true;
      }
      return false;
    }
    if (doubleClick) {
      POINT p{};
      ::GetCursorPos(&p);
      if (GetFrameHitTest(p, FWnd) == 1 && GetCaptionButtonHitTest(p, FWnd) == 2) {
        TMessage dbl{msg - 350, HTCAPTION,
                     static_cast<LPARAM>(MAKELONG(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y))), 0};
        if (BeforeMessage(dbl)) return true;
      } else {
        return false;
      }
    }
  }
  if (msg == WM_DESTROY && FOffice2007RecheckTimer) FOffice2007RecheckTimer->SetInterval(10);
  std::vector<std::shared_ptr<IOffice2007MenuBarMessageHandler>> handlers;
  FSubclassedWindowsLock.Enter();
  handlers = FOffice2007MenuBarHandlers;
  FSubclassedWindowsLock.Leave();
  bool handled = false;
  for (const auto& handler : handlers) handled = handler->BeforeChildMessage(wnd, message) || handled;
  return handled;
}

void TWindowExtender::AfterChildMessage(HWND wnd, TMessage& message, bool beforeHandled) {
  std::vector<std::shared_ptr<IOffice2007MenuBarMessageHandler>> handlers;
  FSubclassedWindowsLock.Enter();
  handlers = FOffice2007MenuBarHandlers;
  FSubclassedWindowsLock.Leave();
  for (const auto& handler : handlers) handler->AfterChildMessage(wnd, message, beforeHandled);
}

// ---- title-bar menu bar ------------------------------------------------------------------------------

void TWindowExtender::StartOffice2007Search() {
  if (!FOffice2007Timer) {
    FOffice2007Timer = CreateNewTimer();
    if (!FOffice2007Timer) return;
    FOffice2007Timer->SetOnTimer([this](TTimer&) { Office2007TimerNotify(); });
  }
  FOffice2007Timer->SetInterval(gMenuBarFirstSearchMs.load());
  FOffice2007TimerHitsLeft = kMenuBarSearches;
  FOffice2007SearchCount = 0;
  FOffice2007Timer->SetEnabled(true);
}

void TWindowExtender::Office2007SubclassingSubscribe(const std::shared_ptr<IOffice2007MenuBarMessageHandler>& handler) {
  if (!handler) return;
  FSubclassedWindowsLock.Enter();
  FOffice2007MenuBarHandlers.push_back(handler);
  const bool first = !FOffice2007SubclassingEnabled;
  FOffice2007SubclassingEnabled = true;
  FSubclassedWindowsLock.Leave();
  if (first) StartOffice2007Search();
}

void TWindowExtender::Office2007SubclassingUnsubscribe(
    const std::shared_ptr<IOffice2007MenuBarMessageHandler>& handler) {
  FSubclassedWindowsLock.Enter();
  RemoveLast(FOffice2007MenuBarHandlers, handler);
  const bool none = FOffice2007MenuBarHandlers.empty();
  FSubclassedWindowsLock.Leave();
  if (none) {
    StopOffice2007Subclassing();
    if (FOffice2007Timer) FOffice2007Timer->SetEnabled(false);
    FOffice2007SubclassingEnabled = false;
  }
}

void TWindowExtender::Office2007TimerNotify() {
  FOffice2007Timer->SetEnabled(false);
  ++FOffice2007SearchCount;
  TMenuBarSearch search = NewMenuBarSearch(FWnd);
  ::EnumChildWindows(FWnd, &FindMenuBarProc, reinterpret_cast<LPARAM>(&search));
  FOffice2007MenubarWindow = search.Found;
  if (FOffice2007MenubarWindow && ::IsWindowVisible(FOffice2007MenubarWindow)) {
    SubclassChildWindow(FOffice2007MenubarWindow, Self());
    if (!FOffice2007RecheckTimer) {
      FOffice2007RecheckTimer = CreateNewTimer();
      if (FOffice2007RecheckTimer)
        FOffice2007RecheckTimer->SetOnTimer([this](TTimer&) { Office2007RecheckTimerNotify(); });
    }
    if (FOffice2007RecheckTimer) {
      FOffice2007RecheckTimer->SetInterval(300);
      FOffice2007RecheckTimer->SetEnabled(true);
    }
    std::vector<std::shared_ptr<IOffice2007MenuBarMessageHandler>> handlers;
    FSubclassedWindowsLock.Enter();
    handlers = FOffice2007MenuBarHandlers;
    FSubclassedWindowsLock.Leave();
    for (const auto& handler : handlers) handler->WindowSubclassed();
    return;
  }
  FOffice2007MenubarWindow = nullptr;
  if (--FOffice2007TimerHitsLeft > 0) {
    FOffice2007Timer->SetInterval(gMenuBarRetrySearchMs.load());
    FOffice2007Timer->SetEnabled(true);
  }
}

void TWindowExtender::Office2007RecheckTimerNotify() {
  if (!::IsWindowVisible(FWnd)) return;
  bool ok = FOffice2007MenubarWindow && ::IsWindowVisible(FOffice2007MenubarWindow);
  const DWORD now = ::GetTickCount();
  const DWORD since = now >= FOffice2007FullRecheckTime ? now - FOffice2007FullRecheckTime
                                                        : FOffice2007FullRecheckTime - now;
  if (ok && since > 2000) {
    ok = IsMenuBarWindow(FOffice2007MenubarWindow, NewMenuBarSearch(FWnd));
    FOffice2007FullRecheckTime = now;
  }
  if (!ok) {
    if (FOffice2007RecheckTimer) FOffice2007RecheckTimer->SetEnabled(false);
    StopOffice2007Subclassing();
    StartOffice2007Search();
  }
}

void TWindowExtender::StopOffice2007Subclassing() {
  if (!FOffice2007MenubarWindow) return;
  if (FOffice2007Timer) FOffice2007Timer->SetEnabled(false);
  if (FOffice2007RecheckTimer) FOffice2007RecheckTimer->SetEnabled(false);
  UnsubclassChildWindow(FOffice2007MenubarWindow, Self());
  ::RedrawWindow(FOffice2007MenubarWindow, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_NOINTERNALPAINT | RDW_NOERASE | RDW_UPDATENOW | RDW_FRAME);
  FOffice2007MenubarWindow = nullptr;
}

// ---- size/move tooltip -------------------------------------------------------------------------------

void TWindowExtender::ShowSizeMoveTooltip(int index, const std::string& caption) {
  if (index < 0 || index > 1 || FSizeMoveTooltipCaptions[index] == caption) return;
  FSizeMoveTooltipCaptions[index] = caption;
  UpdateSizeMoveTooltip();
}

void TWindowExtender::UpdateSizeMoveTooltip() {
  std::string text = FSizeMoveTooltipCaptions[0];
  if (!FSizeMoveTooltipCaptions[0].empty() && !FSizeMoveTooltipCaptions[1].empty()) text += "\r\n";
  text += FSizeMoveTooltipCaptions[1];
  FToolTipCaption = Utf8ToWideText(text);
  if (FToolTipCaption.empty()) {
    DestroySizeMoveTooltip();
    return;
  }
  CreateSizeMoveTooltip();
  PositionSizeMoveTooltip();
}

void TWindowExtender::CreateSizeMoveTooltip() {
  if (FToolTipWnd) return;
  FToolTipWnd = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  ThisModule(), nullptr);
  if (!FToolTipWnd) return;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = 504;
  HFONT font = static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
    FToolTipFontHeight = metrics.lfStatusFont.lfHeight;
    FToolTipFontDpi = CursorMonitorDpi();
    metrics.lfStatusFont.lfHeight = ::MulDiv(FToolTipFontHeight, FToolTipFontDpi, GetScreenDpi());
    FToolTipFont = ::CreateFontIndirectW(&metrics.lfStatusFont);
    if (FToolTipFont) font = FToolTipFont;
  } else {
    FToolTipFontHeight = 8;
  }
  ::SendMessageW(FToolTipWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  SIZE size{};
  GetTextExtent("-MMMMM M -MMMMM", font, size);
  ::SendMessageW(FToolTipWnd, TTM_SETMAXTIPWIDTH, 0, size.cx);
  TTTOOLINFOW tool{};
  tool.cbSize = 64;
  tool.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = FWnd;
  tool.uId = reinterpret_cast<UINT_PTR>(FWnd);
  tool.lpszText = const_cast<LPWSTR>(L"");
  ::SendMessageW(FToolTipWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TWindowExtender::PositionSizeMoveTooltip() {
  if (!FToolTipWnd) return;
  TTTOOLINFOW tool{};
  tool.cbSize = 64;
  tool.hwnd = FWnd;
  tool.uId = reinterpret_cast<UINT_PTR>(FWnd);
  tool.lpszText = FToolTipCaption.data();
  ::SendMessageW(FToolTipWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  const int dpi = CursorMonitorDpi();
  if (FToolTipFont && dpi != FToolTipFontDpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = 504;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
      metrics.lfStatusFont.lfHeight = ::MulDiv(FToolTipFontHeight, dpi, GetScreenDpi());
      if (HFONT font = ::CreateFontIndirectW(&metrics.lfStatusFont)) {
        ::SendMessageW(FToolTipWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        ::DeleteObject(FToolTipFont);
        FToolTipFont = font;
        FToolTipFontDpi = dpi;
        SIZE size{};
        GetTextExtent("-MMMMM M -MMMMM", font, size);
        ::SendMessageW(FToolTipWnd, TTM_SETMAXTIPWIDTH, 0, size.cx);
      }
    }
  }
  const bool visible = ::IsWindowVisible(FToolTipWnd) != FALSE;
  if (!visible) {
    ::SendMessageW(FToolTipWnd, TTM_TRACKPOSITION, 0, MAKELPARAM(-32768, -32768));
    ::SendMessageW(FToolTipWnd, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  }
  const int offset = ::MulDiv(CursorOffsetFor(::GetCursor()), dpi, 96);
  POINT p{};
  ::GetCursorPos(&p);
  p.y += offset;
  RECT tip{};
  ::GetWindowRect(FToolTipWnd, &tip);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (::GetMonitorInfoW(::MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info)) {
    const RECT& work = info.rcWork;
    if (p.x + (tip.right - tip.left) > work.right) p.x = work.right - (tip.right - tip.left);
    if (p.y + (tip.bottom - tip.top) > work.bottom) p.y -= 2 * offset;
  }
  ::SendMessageW(FToolTipWnd, TTM_TRACKPOSITION, 0, MAKELPARAM(p.x, p.y));
  if (!visible) ::ShowWindow(FToolTipWnd, SW_SHOWNOACTIVATE);
}

void TWindowExtender::DestroySizeMoveTooltip() {
  if (FToolTipFont) {
    ::DeleteObject(FToolTipFont);
    FToolTipFont = nullptr;
  }
  if (!FToolTipWnd) return;
  const HWND tip = std::exchange(FToolTipWnd, nullptr);
  if (!::DestroyWindow(tip)) ::PostMessageW(tip, WM_CLOSE, 0, 0);
}

// ---- registration -------------------------------------------------------------------------------------

void SetMenuBarSearchIntervals(UINT firstMs, UINT retryMs) {
  gMenuBarFirstSearchMs = firstMs ? firstMs : kMenuBarFirstSearchMs;
  gMenuBarRetrySearchMs = retryMs ? retryMs : kMenuBarRetrySearchMs;
}

void RegisterWindowExtenderClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!FindItemClass(kWindowExtenderClassName)) RegisterItemClass<TWindowExtender>(kWindowExtenderClassName);
  });
}

}  // namespace hook
