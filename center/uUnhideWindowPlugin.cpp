#include "center/uUnhideWindowPlugin.h"

#include <cstdlib>
#include <vector>

#include "center/uHotkeyRoutines.h"
#include "center/uMessengerServer.h"
#include "center/uUnhideMenuRoutines.h"
#include "objectmodel/MultiLanguages.h"
#include "skins/ImageSources.h"
#include "support/GeneralClasses.h"
#include "support/Routines.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

constexpr size_t kMaxCaptionLength = 1024;

std::string Lang(const char* key, const char* english) {
  return ExpandLanguageText(GetLanguageString(key, english), false);
}

std::wstring HexToWide(const std::string& hex) {
  std::wstring out;
  for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
    const std::string bytes = HexToStr(hex.substr(i, 4));
    if (bytes.size() != 2) break;
    out += static_cast<wchar_t>(static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8));
  }
  return out;
}

bool SurvivesAnsi(const std::wstring& text) {
  if (text.empty()) return true;
  BOOL lost = FALSE;
  const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, &lost);
  if (n <= 0 || lost) return false;
  std::string narrow(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()), narrow.data(), n,
                        nullptr, nullptr);
  const int back = ::MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), n, nullptr, 0);
  std::wstring round(static_cast<size_t>(std::max(back, 0)), L'\0');
  if (back > 0) ::MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), n, round.data(), back);
  return round == text;
}

std::string ToAnsi(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

HICON EntryIcon(IWindowParamsItem& entry) {
  std::string text;
  if (!entry.GetParam(kUnhideIconParam, text) || text.empty()) return nullptr;
  return reinterpret_cast<HICON>(static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 10)));
}

}  // namespace

TUnhideWindowPlugin::TUnhideWindowPlugin() { FTypeName = "UnhideWindowPlugin"; }

TUnhideWindowPlugin::~TUnhideWindowPlugin() = default;

void TUnhideWindowPlugin::Init(const IBOMObjectOwnerPtr& owner) {
  TPlugin::Init(owner);
  if (!IsInitialized() || !FApplication) return;
  if (auto self = std::dynamic_pointer_cast<ICCWindowMessageListener>(Self())) {
    FApplication->AddWindowMessageListener(self);
    FListening = true;
  }
  if (auto list = std::dynamic_pointer_cast<ICCSecondListenerList>(FApplication)) {
    list->Add(ICCMenuOwnerPtr(Self(), static_cast<ICCMenuOwner*>(this)));
    FContributing = true;
  }
  FRegistry = std::dynamic_pointer_cast<ICCWindowRegistry>(FindObject("../WindowRegistry"));
  if (FRegistry) {
    FRegistry->AddListener(std::shared_ptr<IGCNotificationReceiver>(Self(), static_cast<IGCNotificationReceiver*>(this)));
    FSubscribed = true;
  }
  FMenuManager = std::dynamic_pointer_cast<ICCMenuManager>(FindObject("../MenuManager"));
}

// The server exists once the application's own set-up ran, after the plugins' Init.
void TUnhideWindowPlugin::InitContent() {
  TPlugin::InitContent();
  if (!IsInitialized()) return;
  if (auto* server = GetMessengerServer()) {
    server->RegisterReceiver("UnhideWindow", ReceiverRef());
    FReceiverRegistered = true;
  }
}

void TUnhideWindowPlugin::DoneContent() {
  if (FReceiverRegistered)
    if (auto* server = GetMessengerServer()) server->UnregisterReceiver(this);
  FReceiverRegistered = false;
  TPlugin::DoneContent();
}

void TUnhideWindowPlugin::Done() {
  FMenuManager.reset();
  if (FRegistry) {
    if (FSubscribed) FRegistry->RemoveListener(this);
    for (const auto& entry : FRegistry->GetEntries()) {
      if (!entry) continue;
      std::lock_guard lock(FLock);
      // A window still hidden when the center goes would have no way back: it is shown. (The
      // hook library shows its windows too when it unloads; this covers a library that cannot.)
      std::string mode;
      HWND window = entry->GetHandle();
      if (entry->GetParam(kUnhideModeParam, mode) && !mode.empty() && window && ::IsWindow(window) &&
          !::IsWindowVisible(window))
        ::ShowWindowAsync(window, SW_SHOWNA);
      // The icons are ours.
      DropIcon(*entry);
    }
  }
  FSubscribed = false;
  FRegistry.reset();
  if (FApplication) {
    if (FContributing)
      if (auto list = std::dynamic_pointer_cast<ICCSecondListenerList>(FApplication)) list->Remove(this);
    if (FListening) FApplication->RemoveWindowMessageListener(this);
  }
  FContributing = FListening = false;
  TPlugin::Done();
}

void TUnhideWindowPlugin::DropIcon(IWindowParamsItem& entry) {
  if (HICON icon = EntryIcon(entry)) ::DestroyIcon(icon);
  entry.SetParam(kUnhideIconParam, "0");
}

int TUnhideWindowPlugin::HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) {
  if (commandCode != kUnhideWindowHidden && commandCode != kUnhideWindowRestored) {
    TPlugin::HandleMessage(commandCode, commandData, reply);
    return 1;
  }
  if (!FRegistry) return 1;
  int position = 1;  // the readers count from 1
  HWND window = nullptr;
  if (!ReadMessageHandleField(commandData, position, window) || !window) return 1;
  // A hook library reports only the windows of its own process (the messenger admits no other).
  if (!::IsWindow(window)) return 1;
  if (commandCode == kUnhideWindowRestored) {
    Restored(window);
    return 1;
  }
  std::string mode;
  std::wstring caption;
  if (!ReadMessageStringField(commandData, position, mode) || !ReadMessageWideStringField(commandData, position, caption))
    return 1;
  if (mode != "tray" && mode != "edge") return 1;
  if (caption.size() > kMaxCaptionLength) caption.resize(kMaxCaptionLength);
  Hidden(window, mode, caption);
  return 1;
}

void TUnhideWindowPlugin::Hidden(HWND window, const std::string& mode, const std::wstring& caption) {
  auto entry = FRegistry->GetOrCreateEntry(window);
  if (!entry) return;
  {
    std::lock_guard lock(FLock);
    entry->SetParam(kUnhideModeParam, mode);
    entry->SetParam(kUnhideCaptionParam, WideStrToHex(caption));
  }
  // The icon is asked of the window on the handler thread, not on the messenger's.
  HWND handler = GetHandlerWindow();
  if (handler) ::PostMessageW(handler, kUnhideReadIconMsg, reinterpret_cast<WPARAM>(window), 0);
}

void TUnhideWindowPlugin::ReadIcon(HWND window) {
  if (!FRegistry) return;
  auto entry = FRegistry->FindEntry(window);
  if (!entry) return;
  {
    std::lock_guard lock(FLock);
    std::string mode;
    if (!entry->GetParam(kUnhideModeParam, mode) || mode.empty()) return;
  }
  HICON icon = skins::GetWindowIconEx(window, false);
  std::lock_guard lock(FLock);
  std::string mode;
  if (!entry->GetParam(kUnhideModeParam, mode) || mode.empty()) {
    if (icon) ::DestroyIcon(icon);
    return;
  }
  // A second report for the same window replaces the icon: the old one is given back.
  DropIcon(*entry);
  entry->SetParam(kUnhideIconParam, std::to_string(reinterpret_cast<uintptr_t>(icon)));
}

void TUnhideWindowPlugin::Restored(HWND window) {
  auto entry = FRegistry->FindEntry(window);
  if (!entry) return;
  std::lock_guard lock(FLock);
  DropIcon(*entry);
  entry->DeleteParam(kUnhideIconParam);
  entry->DeleteParam(kUnhideCaptionParam);
  entry->DeleteParam(kUnhideModeParam);
}

void TUnhideWindowPlugin::ItemAdded(const IGCCollectionItemPtr&) {}

void TUnhideWindowPlugin::ItemRemoved(const IGCCollectionItemPtr& item) {
  if (auto entry = std::dynamic_pointer_cast<IWindowParamsItem>(item)) {
    std::lock_guard lock(FLock);
    DropIcon(*entry);
  }
}

void TUnhideWindowPlugin::OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
  if (message == kUnhideReadIconMsg) {
    ReadIcon(reinterpret_cast<HWND>(wParam));
    return;
  }
  if (message != WM_COMMAND || LOWORD(wParam) != kCmdShowUnhideMenu || HIWORD(wParam) != 0 || !FMenuManager) return;
  LogEvent("ShowPopupMenu", {"Hotkey"});
  POINT at{};
  ::GetCursorPos(&at);
  FMenuManager->ShowMenu(at, true, GetHandlerWindow(), 2, kCmdShowUnhideMenu,
                         ICCMenuOwnerPtr(Self(), static_cast<ICCMenuOwner*>(this)));
}

bool TUnhideWindowPlugin::FillMenu(int context1, int context2, TCCMenuItemRef parent, ICCMenuManager& manager) {
  if (!IsActive() || context1 == 1) return false;
  TCCMenuItemRef list = parent;
  if (context2 == 0) {
    list = manager.AddMenuItem(parent, Lang("AppCCMenu_Unhide", "Unhide"), nullptr, 0);
    manager.SetMenuItemHotKey(list, "ShowUnhideMenu");
  }
  TCCMenuItemRef all = manager.AddMenuItem(list, Lang("AppCCMenu_UnhideAll", "Unhide all"), this, 1);
  manager.AddMenuItem(list, "-", nullptr, 0);
  std::vector<TUnhideEntry> entries;
  std::vector<HICON> icons;
  if (FRegistry) {
    HWND measure = GetHandlerWindow();
    for (const auto& entry : FRegistry->GetEntries()) {
      if (!entry) continue;
      std::lock_guard lock(FLock);
      TUnhideEntry line;
      line.Window = reinterpret_cast<uintptr_t>(entry->GetHandle());
      if (!entry->GetParam(kUnhideModeParam, line.Mode) || line.Mode.empty()) continue;
      line.Caption = EllipsizeText(measure, HexToWide(entry->GetParamDef(kUnhideCaptionParam, "")), 80, false);
      entries.push_back(std::move(line));
    }
  }
  size_t added = 0;
  for (const auto& line : PlanUnhideMenu(entries, SurvivesAnsi, ToAnsi)) {
    if (line.Separator) {
      manager.AddMenuItem(list, "-", nullptr, 0);
      continue;
    }
    TCCMenuItemRef item = manager.AddMenuItem(list, line.Caption, this, static_cast<intptr_t>(line.Window));
    if (line.Wide) manager.SetMenuItemState(item, kMenuStateWideCaption, true);
    HICON icon = nullptr;
    if (FRegistry)
      if (auto entry = FRegistry->FindEntry(reinterpret_cast<HWND>(line.Window))) {
        std::lock_guard lock(FLock);
        icon = EntryIcon(*entry);
      }
    // A window without a readable icon still gets its line, with the generic one.
    manager.SetMenuItemIcon(item, icon ? icon : ::LoadIconA(nullptr, IDI_APPLICATION));
    ++added;
  }
  if (added == 0) {
    manager.SetMenuItemState(list, kMenuStateEnabled, false);
    manager.SetMenuItemState(all, kMenuStateEnabled, false);
  }
  return true;
}

void TUnhideWindowPlugin::ExecuteMenuItem(int, int, intptr_t value) {
  if (value == 1) {
    if (!FRegistry) return;
    bool first = true;
    for (const auto& entry : FRegistry->GetEntries()) {
      if (!entry) continue;
      std::string mode;
      {
        std::lock_guard lock(FLock);
        if (!entry->GetParam(kUnhideModeParam, mode) || mode.empty()) continue;
      }
      HWND window = entry->GetHandle();
      if (!window || !::IsWindow(window)) continue;
      ::ShowWindowAsync(window, first ? SW_SHOW : SW_SHOWNA);
      first = false;
    }
    LogEvent("UnhideAll", {"ContextMenu"});
    return;
  }
  if (value == 0) return;
  HWND window = reinterpret_cast<HWND>(value);
  // Only a window the list holds (the value came back from our own menu, but the entry may be gone).
  auto entry = FRegistry ? FRegistry->FindEntry(window) : nullptr;
  std::string mode;
  if (!entry || !::IsWindow(window)) return;
  {
    std::lock_guard lock(FLock);
    if (!entry->GetParam(kUnhideModeParam, mode) || mode.empty()) return;
  }
  ::ShowWindowAsync(window, SW_SHOW);
  LogEvent("Unhide", {"ContextMenu", DescribeWindow(window, true, true, false, false)});
}

void RegisterUnhideWindowPluginClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TUnhideWindowPlugin>("UnhideWindowPlugin"); });
}
