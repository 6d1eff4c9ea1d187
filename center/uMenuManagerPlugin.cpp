#include "center/uMenuManagerPlugin.h"

#include <algorithm>
#include <cstdio>

#include "objectmodel/MultiLanguages.h"
#include "skins/ImageSources.h"
#include "skins/ThemedMenus.h"
#include "support/InitLog.h"
#include "support/KeyboardRoutines.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

std::wstring WideText(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
  if (length > 0)
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Owners' texts show no accelerators: every "&" is shown as itself.
std::wstring DoubleAmpersands(const std::wstring& text) {
  std::wstring result;
  result.reserve(text.size() + 2);
  for (wchar_t c : text) {
    result += c;
    if (c == L'&') result += L'&';
  }
  return result;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The hexadecimal text of UTF-16 characters in memory order ("2600" is "&"); false when it is not one.
bool DecodeWideHex(const std::wstring& hex, std::wstring& text) {
  if (hex.size() % 4 != 0) return false;
  text.clear();
  for (size_t i = 0; i < hex.size(); i += 4) {
    int digits[4];
    for (int k = 0; k < 4; ++k)
      if ((digits[k] = HexDigit(hex[i + static_cast<size_t>(k)])) < 0) return false;
    const unsigned low = static_cast<unsigned>(digits[0] * 16 + digits[1]);
    const unsigned high = static_cast<unsigned>(digits[2] * 16 + digits[3]);
    text += static_cast<wchar_t>(high << 8 | low);
  }
  return true;
}

bool IsSeparator(const TMenuNode& node) { return node.RawCaption == L"-"; }

// Asks the thread that shows a menu to end it (EndMenu works only on that thread).
UINT CloseMenuMessage() {
  static const UINT message = ::RegisterWindowMessageA("ZqMenuManagerCloseMenu");
  return message;
}

LRESULT CALLBACK CloseMenuSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR) noexcept {
  if (message == CloseMenuMessage() && message) {
    ::EndMenu();
    return 0;
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

TMenuManagerPlugin::TMenuManagerPlugin() { FTypeName = "MenuManagerPlugin"; }

TMenuManagerPlugin::~TMenuManagerPlugin() { FreeMenu(); }

void TMenuManagerPlugin::Done() {
  {
    std::lock_guard lock(FLock);
    FOwners.clear();
    FBuildOwner.reset();
  }
  TPlugin::Done();
}

void TMenuManagerPlugin::FreeMenu() {
  std::lock_guard lock(FLock);
  FRoot.reset();
  FNodes.clear();
  FOwners.clear();
  for (HIMAGELIST list : FImageLists) ::ImageList_Destroy(list);
  FImageLists.clear();
  FBuildOwner.reset();
  FHandleBuild = false;
}

bool TMenuManagerPlugin::Build(const ICCMenuOwnerPtr& owner, int context1, int context2, bool images) {
  // A build frees the menu; while one is shown (on any thread) its items must stay.
  if (FShowing.load()) return false;
  std::lock_guard lock(FLock);
  FreeMenu();
  if (!owner) return false;
  FRoot = std::make_unique<TMenuNode>();
  FImageSize = ::MulDiv(16, FDpi, 96);
  FIconsEnabled = images;
  FContext1 = context1;
  FContext2 = context2;
  FBuildOwner = owner;
  return owner->FillMenu(context1, context2, nullptr, *this);
}

TMenuNode* TMenuManagerPlugin::AsNode(TCCMenuItemRef item) const {
  if (!FRoot) return nullptr;
  if (!item) return FRoot.get();
  // Only items of this build count: a stale or foreign reference is never dereferenced.
  for (auto it = FNodes.rbegin(); it != FNodes.rend(); ++it)
    if (*it == item) return *it;
  return nullptr;
}

TCCMenuItemRef TMenuManagerPlugin::AddMenuItem(TCCMenuItemRef parent, const std::string& caption, ICCMenuOwner* owner,
                                               intptr_t itemValue) {
  std::lock_guard lock(FLock);
  TMenuNode* parentNode = AsNode(parent);
  if (!parentNode) return nullptr;
  auto node = std::make_unique<TMenuNode>();
  node->Parent = parentNode;
  node->RawCaption = WideText(caption);
  node->Caption = DoubleAmpersands(node->RawCaption);
  node->Tag = static_cast<int>(FOwners.size());
  node->CommandId = static_cast<UINT>(FNodes.size() + 1);
  if (FOwners.size() == FOwners.capacity()) FOwners.reserve(FOwners.size() + 16);
  FOwners.push_back(TMenuOwner{owner, FContext1, FContext2, itemValue});
  TMenuNode* result = node.get();
  FNodes.push_back(result);
  parentNode->Children.push_back(std::move(node));
  return result;
}

namespace {

// The icon drawn once at the list's size into a 32-bit picture that the list takes as it is: the
// list's own icon path copies and scales the icon's bitmaps on every add, which made a menu of a
// hundred window icons take over a second under Wine.
int AddIconAtListSize(HIMAGELIST list, HICON icon, int size) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  TUniqueGdiObject picture(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!picture || !bits) return ::ImageList_ReplaceIcon(list, -1, icon);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, picture.get());
  const bool drawn = ::DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL) != FALSE;
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::GdiFlush();
  if (!drawn) return ::ImageList_ReplaceIcon(list, -1, icon);
  return ::ImageList_Add(list, static_cast<HBITMAP>(picture.get()), nullptr);
}

}  // namespace

HIMAGELIST TMenuManagerPlugin::ImagesOf(TMenuNode& parent) {
  if (!parent.Images) {
    parent.Images = ::ImageList_Create(FImageSize, FImageSize, ILC_COLOR32 | ILC_MASK, 4, 4);
    if (parent.Images) FImageLists.push_back(parent.Images);
  }
  return parent.Images;
}

void TMenuManagerPlugin::SetMenuItemIcon(TCCMenuItemRef item, HICON icon) {
  std::lock_guard lock(FLock);
  if (!FIconsEnabled || !icon || !item) return;
  TMenuNode* node = AsNode(item);
  if (!node || !node->Parent) return;
  HIMAGELIST list = ImagesOf(*node->Parent);
  if (!list) return;
  if (FMirrorIcons && IsRTLDesktop()) {
    TUniqueIcon copy(static_cast<HICON>(::CopyImage(icon, IMAGE_ICON, FImageSize, FImageSize, LR_COPYFROMRESOURCE)));
    TUniqueIcon mirrored(skins::CreateMirroredIcon(copy ? copy.get() : icon, true));
    node->ImageIndex = ::ImageList_ReplaceIcon(list, -1, mirrored ? mirrored.get() : icon);
  } else {
    node->ImageIndex = AddIconAtListSize(list, icon, FImageSize);
  }
}

void TMenuManagerPlugin::SetMenuItemState(TCCMenuItemRef item, int kind, bool value) {
  std::lock_guard lock(FLock);
  TMenuNode* node = item ? AsNode(item) : nullptr;
  if (!node) return;
  switch (kind) {
    case kMenuStateChecked: node->Checked = value; break;
    case kMenuStateDefault: node->Default = value; break;
    case kMenuStateEnabled: node->Enabled = value; break;
    case kMenuStateRadio: node->Radio = value; break;
    case kMenuStateWideCaption: {
      node->Wide = value;
      std::wstring decoded;
      if (value && DecodeWideHex(node->RawCaption, decoded))
        node->Caption = DoubleAmpersands(decoded);
      else
        node->Caption = DoubleAmpersands(node->RawCaption);
      break;
    }
    case kMenuStateSelected: node->Selected = value; break;
    default: break;
  }
}

void TMenuManagerPlugin::SetMenuItemShortCut(TCCMenuItemRef item, const std::string& shortCutText) {
  std::lock_guard lock(FLock);
  if (TMenuNode* node = item ? AsNode(item) : nullptr) node->ShortCut = WideText(shortCutText);
}

void TMenuManagerPlugin::SetMenuItemHotKey(TCCMenuItemRef item, const std::string& hotKeyName) {
  auto hotKeys = FindObject("/Options/HotKeys");
  if (!hotKeys || !hotKeys->GetParamBool("Enabled", false) || hotKeyName.empty()) return;
  auto hotKey = FindObject("/Options/HotKeys/" + hotKeyName);
  if (!hotKey || !hotKey->GetParamBool("Enabled", false)) return;
  Variant value;
  if (!hotKey->FindParam("hotkey", value)) return;
  const std::string text = value.ToStringDef(std::string());
  if (text.empty() || text == "0") return;
  SetMenuItemShortCut(item, HotKeyTextToShortCutText(text));
}

TCCMenuItemRef TMenuManagerPlugin::AddItem(TCCMenuItemRef parent, ICCMenuOwner* owner, const TCCMenuItemInfo& info) {
  const std::string caption =
      info.Caption == "-" ? info.Caption : ExpandLanguageText(GetLanguageString(info.Caption, info.Caption), false);
  TCCMenuItemRef item = AddMenuItem(parent, caption, info.Caption == "-" ? nullptr : owner,
                                    info.Caption == "-" ? 0 : info.Value);
  if (!item) return nullptr;
  if (!info.Image.empty() && FIconsEnabled)
    if (HICON icon = skins::LoadImageSource(info.Image)) SetMenuItemIcon(item, icon);
  if (!info.HotKeyName.empty()) SetMenuItemHotKey(item, info.HotKeyName);
  if (!info.Enabled) SetMenuItemState(item, kMenuStateEnabled, false);
  if (info.Default) SetMenuItemState(item, kMenuStateDefault, true);
  return item;
}

HMENU TMenuManagerPlugin::CreateWin32Menu(TMenuNode& parent, bool ownerDraw) {
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return nullptr;
  UINT position = 0;
  for (const auto& child : parent.Children) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE;
    info.wID = child->CommandId;
    std::wstring text;
    if (IsSeparator(*child)) {
      info.fType = MFT_SEPARATOR;
    } else {
      info.fMask |= MIIM_STRING;
      text = child->ShortCut.empty() ? child->Caption : child->Caption + L"\t" + child->ShortCut;
      info.dwTypeData = text.data();
      if (child->Radio) info.fType |= MFT_RADIOCHECK;
    }
    if (ownerDraw) info.fType |= MFT_OWNERDRAW;
    if (child->Checked) info.fState |= MFS_CHECKED;
    if (child->Default) info.fState |= MFS_DEFAULT;
    if (!child->Enabled) info.fState |= MFS_DISABLED;
    if (!child->Children.empty()) {
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = CreateWin32Menu(*child, ownerDraw);
    }
    ::InsertMenuItemW(menu, position++, TRUE, &info);
  }
  return menu;
}

TMenuNode* TMenuManagerPlugin::NodeOfCommand(UINT commandId) const {
  if (commandId == 0 || commandId > FNodes.size()) return nullptr;
  return FNodes[commandId - 1];
}

void TMenuManagerPlugin::RunItem(TMenuNode* node) {
  TMenuOwner record;
  {
    std::lock_guard lock(FLock);
    if (!node || node->Tag < 0 || static_cast<size_t>(node->Tag) >= FOwners.size() || !node->Enabled) return;
    record = FOwners[static_cast<size_t>(node->Tag)];
  }
  // The owner may build the next menu from here: nothing of this build is touched afterwards.
  if (record.Owner) record.Owner->ExecuteMenuItem(record.Context1, record.Context2, record.ItemValue);
}

bool TMenuManagerPlugin::ShowMenu(POINT at, bool mirroredIcons, HWND foregroundWindow, int context1, int context2,
                                  const ICCMenuOwnerPtr& owner) {
  if (FShowing.load()) return false;
  std::unique_lock lock(FLock);
  FMirrorIcons = mirroredIcons;
  FDpi = GetMonitorDpi(::MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), 0);
  if (FDpi <= 0) FDpi = GetScreenDpi();
  if (!Build(owner, context1, context2, true) || !FRoot || FRoot->Children.empty()) {
    FContext2 = -1;
    return false;
  }
  // The window that owns the menu and paints its items belongs to the thread that shows it.
  skins::TThemedPopupList& popupList = skins::TThemedPopupList::ForThisThread();
  HWND window = popupList.Window();
  TUniqueMenu menu(CreateWin32Menu(*FRoot, true));
  if (!window || !menu) {
    FContext2 = -1;
    return false;
  }
  popupList.Add(menu.get(), [this](UINT id, skins::TMenuItemDraw& item) {
    TMenuNode* node = NodeOfCommand(id);
    if (!node) return false;
    item.Facts.Caption = IsSeparator(*node) ? std::wstring(L"-") : node->Caption;
    item.Facts.ShortCut = node->ShortCut;
    item.Facts.HasImageList = node->Parent && node->Parent->Images;
    item.Facts.ImageIndex = node->ImageIndex;
    item.Facts.ImageWidth = item.Facts.ImageHeight = FImageSize;
    item.Facts.RightToLeft = IsRTLDesktop();
    item.Images = node->Parent ? node->Parent->Images : nullptr;
    item.HasBitmap = node->ImageIndex >= 0;
    item.Enabled = node->Enabled;
    item.Checked = node->Checked;
    item.Default = node->Default;
    return true;
  });
  ::SetWindowSubclass(window, &CloseMenuSubclass, 1, 0);
  if (foregroundWindow) ::SetForegroundWindow(foregroundWindow);

  // The last item marked selected is highlighted: the menu takes as many Down keys as it needs.
  int downs = 0;
  for (int i = 0, counted = 0; i < static_cast<int>(FRoot->Children.size()); ++i) {
    const auto& child = FRoot->Children[static_cast<size_t>(i)];
    if (IsSeparator(*child)) continue;
    ++counted;
    if (child->Selected) downs = counted;
  }

  UINT chosen = 0;
  auto track = [&] {
    for (int i = 0; i < downs; ++i) ::PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
    FShowingThread = ::GetCurrentThreadId();
    FShowingWindow = window;
    FShowing = true;
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
    if (IsRTLDesktop()) flags |= TPM_LAYOUTRTL;
    chosen = static_cast<UINT>(::TrackPopupMenuEx(menu.get(), flags, at.x, at.y, window, nullptr));
    FShowing = false;
    FShowingWindow = nullptr;
    FShowingThread = 0;
  };

  const bool handlerThread = FApplication && FApplication->IsHandlerThread();
  if (handlerThread) {
    track();
  } else {
    // From another thread the menu opens from inside that thread's own queue, after what is
    // already waiting there.
    const UINT service = RegisterSharedMessages().ServiceMessage;
    ::SetFocus(window);
    ::PostThreadMessageW(::GetCurrentThreadId(), service, kServiceShowPopupMenu, 0);
    bool shown = false, quit = false;
    int quitCode = 0;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        continue;
      }
      if (!msg.hwnd && msg.message == service && msg.wParam == kServiceShowPopupMenu) {
        if (!shown) track();
        shown = true;
        continue;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (!shown) track();
    if (quit) ::PostQuitMessage(quitCode);
  }
  popupList.Remove(menu.get());
  ::RemoveWindowSubclass(window, &CloseMenuSubclass, 1);

  TMenuNode* node = NodeOfCommand(chosen);
  lock.unlock();
  RunItem(node);
  if (foregroundWindow) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(foregroundWindow, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  }
  FContext2 = -1;
  return true;
}

HMENU TMenuManagerPlugin::BuildMenuHandle(int context1, int context2, const ICCMenuOwnerPtr& owner, bool icons) {
  // Refused at once while a menu is shown (its thread holds the lock until it closes).
  if (FShowing.load()) return nullptr;
  std::lock_guard lock(FLock);
  FDpi = GetScreenDpi();
  if (!Build(owner, context1, context2, icons) || !FRoot || FRoot->Children.empty()) return nullptr;
  FHandleBuild = true;
  // The menu is shown by someone else's window, which cannot paint our items: plain text items.
  return CreateWin32Menu(*FRoot, false);
}

void TMenuManagerPlugin::ExecuteCommand(UINT commandId) {
  if (FShowing.load()) return;
  TMenuNode* node = nullptr;
  {
    std::lock_guard lock(FLock);
    // Only the items of a menu handed out by BuildMenuHandle can come back as command ids.
    if (!FHandleBuild) return;
    node = NodeOfCommand(commandId);
  }
  RunItem(node);
}

void TMenuManagerPlugin::CloseMenu() {
  if (!FShowing.load()) return;
  if (FShowingThread.load() == ::GetCurrentThreadId()) {
    ::EndMenu();
  } else if (HWND window = FShowingWindow.load()) {
    // The menu's own thread ends it: its modal loop dispatches the message to the owner window.
    ::PostMessageW(window, CloseMenuMessage(), 0, 0);
  }
}

void RegisterMenuManagerPluginClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TMenuManagerPlugin>("MenuManagerPlugin"); });
}
