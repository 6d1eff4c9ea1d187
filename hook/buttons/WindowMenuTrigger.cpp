#include "hook/buttons/WindowMenuTrigger.h"

#include <algorithm>
#include <set>

#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "support/Variants.h"

namespace hook {

namespace {

constexpr UINT kUahInitMenu = 0x93;            // sent before a menu-bar menu opens (store-app frames)
constexpr UINT kShowSystemMenuAt = 0x313;      // the system's own request to show the system menu at a point
constexpr char kForceMenuProp[] = "{0BB5F2AC-74E1-4F12-BDDD-3D111A60ECBF}";
constexpr char kLiveMailCaptionClass[] = "Browser Native Window Bar Class";

}  // namespace

void TShadowMenu::AssignCommands(UINT first) {
  FCommands.clear();
  FIds.clear();
  UINT next = first;
  Assign(FRoot, next);
}

void TShadowMenu::Assign(TMenuItem& parent, UINT& next) {
  for (auto& child : parent.Items) {
    if (!child->Visible) continue;
    FCommands[next] = child.get();
    FIds[child.get()] = next;
    ++next;
    Assign(*child, next);
  }
}

TMenuItem* TShadowMenu::ItemOfCommand(UINT id) const {
  const auto it = FCommands.find(id);
  return it == FCommands.end() ? nullptr : it->second;
}

UINT TShadowMenu::CommandOfItem(const TMenuItem* item) const {
  const auto it = FIds.find(item);
  return it == FIds.end() ? 0 : it->second;
}

bool TShadowMenu::ClickCommand(UINT id) {
  TMenuItem* item = ItemOfCommand(id);
  if (!item || !item->Enabled || !item->OnClick || item->Kind == TMenuItemKind::Separator) return false;
  const TMenuClick click = item->OnClick;  // the handler may change the menu
  click(*item);
  return true;
}

HBITMAP TShadowMenu::BitmapOf(TMenuItem& parent, const TMenuItem& item) {
  if (parent.SubImages && item.ImageIndex >= 0) {
    auto& images = FImageLists[&parent];
    if (!images) {
      images = std::make_unique<TImageList>();
      images->Load(OwnModule(), *parent.SubImages);
    }
    if (const HBITMAP bitmap = images->GetImage(item.ImageIndex)) return bitmap;
  }
  if (item.ResName.empty()) return nullptr;
  FBitmaps.emplace_back(static_cast<HGDIOBJ>(
      ::LoadImageA(OwnModule(), item.ResName.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  return static_cast<HBITMAP>(FBitmaps.back().get());
}

// The ids in the inserted items' range that the menu and its submenus hold already (another
// window-menu trigger of the same window inserts its items too).
static void CollectInsertedIds(HMENU menu, std::set<UINT>& ids, int depth) {
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_SUBMENU;
    if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (info.wID >= TEAWindowMenuTrigger::kFirstCommandId && info.wID < 0xF000) ids.insert(info.wID);
    if (info.hSubMenu && depth < 8) CollectInsertedIds(info.hSubMenu, ids, depth + 1);
  }
}

// The lowest run of count ids that no item of the menu holds: two triggers taking the same ids
// would delete each other's items and run each other's commands.
static UINT FirstFreeCommandRun(HMENU menu, size_t count) {
  std::set<UINT> used;
  CollectInsertedIds(menu, used, 0);
  UINT start = TEAWindowMenuTrigger::kFirstCommandId;
  for (const UINT id : used) {
    if (id >= start + count) break;
    if (id >= start) start = id + 1;
  }
  return start;
}

int FindFirstSeparator(HMENU menu) {
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    if (::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) && (info.fType & MFT_SEPARATOR)) return i;
  }
  return -1;
}

void TEAWindowMenuAgent::AddMenuItems(TMenuItem* parent, TMenuKind kind) {
  if (!parent) return;
  const auto action = FindAction();
  if (!action) return;
  const auto self = SelfRef<IEAAgent>(static_cast<IEAAgent*>(this));
  if (!action->HasMenuOfKind(kind, self)) return;
  const std::string text = action->GetMenuStructure(kind, self);
  if (text.empty()) return;
  const std::weak_ptr<IEAAgent> weak = self;
  FillMenuFromStructure(
      parent, text,
      [weak](TMenuItem& item) {
        const auto agent = std::dynamic_pointer_cast<TEAWindowMenuAgent>(weak.lock());
        if (!agent) return;
        if (const auto found = agent->FindAction())
          found->ExecuteMenuCommand(item.Name, agent, static_cast<TMenuKind>(item.Tag));
      },
      static_cast<int>(kind));
}

TEAWindowMenuTrigger::~TEAWindowMenuTrigger() = default;

void TEAWindowMenuTrigger::Initialize() {
  TTrigger::Initialize();
  FAgentClassName = "WINDOWMENUAGENT";
  FIsGoogleChrome = GetHostExeName() == "chrome.exe";
}

void TEAWindowMenuTrigger::SetParam(const std::string& key, const Variant& value) {
  if (key == "Caption")
    FOptionsMenuCaption = HexToStr(value.AsString());
  else
    TTrigger::SetParam(key, value);
}

HWND TEAWindowMenuTrigger::Wnd() const {
  const auto handler = GetWindowHandler();
  return handler ? handler->GetWnd() : nullptr;
}

bool TEAWindowMenuTrigger::IsProperWindow(HWND wnd) {
  if (IsDevenvWpfWindow(wnd) && ::GetWindow(wnd, GW_OWNER)) return false;
  if (::GetSystemMenu(wnd, FALSE)) return true;
  const auto handler = GetWindowHandler();
  if (handler && handler->GetProp("ForceSystemMenu", 0) != 0) return true;
  const THostProcessFlags& flags = HostProcessFlags();
  if (flags.IsEhshell || flags.IsKingsoftOffice || flags.IsSvenskaSpelPoker || flags.IsFoxitReader ||
      flags.IsMindManager)
    return true;
  return ::GetPropA(wnd, kForceMenuProp) != nullptr;
}

bool TEAWindowMenuTrigger::SubscribesToMenuBar() const {
  return HostProcessFlags().IsFoxitReader || HostProcessFlags().IsMindManager;
}

void TEAWindowMenuTrigger::AttachWindow() {
  const auto handler = GetWindowHandler();
  if (handler && SubscribesToMenuBar())
    handler->Office2007SubclassingSubscribe(
        SelfRef<IOffice2007MenuBarMessageHandler>(static_cast<IOffice2007MenuBarMessageHandler*>(this)));
  if (const HWND wnd = Wnd()) FLiveMailCaptionWindow = ::FindWindowExA(wnd, nullptr, kLiveMailCaptionClass, nullptr);
  TTrigger::AttachWindow();
}

void TEAWindowMenuTrigger::DetachWindow() {
  const auto handler = GetWindowHandler();
  if (handler && SubscribesToMenuBar())
    handler->Office2007SubclassingUnsubscribe(
        SelfRef<IOffice2007MenuBarMessageHandler>(static_cast<IOffice2007MenuBarMessageHandler*>(this)));
  // The window keeps no item of ours once it is let go.
  RemoveWindowMenuItems(true);
  TTrigger::DetachWindow();
}

void TEAWindowMenuTrigger::BuildWindowMenu() {
  RemoveWindowMenuItems(true);
  const HWND wnd = Wnd();
  const HMENU sysMenu = wnd ? ::GetSystemMenu(wnd, FALSE) : nullptr;
  if (!sysMenu) return;
  FInnerWindowMenu = std::make_unique<TShadowMenu>();
  TMenuItem& root = FInnerWindowMenu->Items();
  TAgents& agents = GetAgents();
  for (int i = 0; i < agents.GetCount(); ++i)
    if (const auto agent = std::dynamic_pointer_cast<IEAWindowMenuAgent>(agents.GetItems(i)))
      agent->AddMenuItems(&root, TMenuKind::mkNormal);
  auto options = std::make_unique<TMenuItem>();
  options->Caption = FOptionsMenuCaption;
  for (int i = 0; i < agents.GetCount(); ++i)
    if (const auto agent = std::dynamic_pointer_cast<IEAWindowMenuAgent>(agents.GetItems(i)))
      agent->AddMenuItems(options.get(), TMenuKind::mkOptions);
  if (!options->Items.empty()) {
    options->Parent = &root;
    root.Items.push_back(std::move(options));
  }
  if (root.Items.empty()) {
    FInnerWindowMenu.reset();
    return;
  }
  auto separator = std::make_unique<TMenuItem>();
  separator->Caption = "-";
  separator->Kind = TMenuItemKind::Separator;
  separator->Parent = &root;
  root.Items.insert(root.Items.begin(), std::move(separator));
  FInnerWindowMenu->AssignCommands(kFirstCommandId);
  FInnerWindowMenu->AssignCommands(FirstFreeCommandRun(sysMenu, FInnerWindowMenu->CommandCount()));
  InsertMenuItems(root, sysMenu, FindFirstSeparator(sysMenu), true);
}

void TEAWindowMenuTrigger::InsertMenuItems(TMenuItem& parent, HMENU menu, int position, bool isRoot) {
  const auto place = [&position] { return position < 0 ? static_cast<UINT>(-1) : static_cast<UINT>(position); };
  for (auto& child : parent.Items) {
    TMenuItem& item = *child;
    if (!item.Visible) continue;
    const UINT id = FInnerWindowMenu->CommandOfItem(&item);
    const std::wstring caption = AnsiToWide(item.Caption);
    if (item.Kind == TMenuItemKind::Separator || item.Caption == "-") {
      ::InsertMenuW(menu, place(), MF_SEPARATOR | MF_BYPOSITION, id, nullptr);
    } else if (!item.Items.empty()) {
      const HMENU sub = ::CreatePopupMenu();
      if (!sub) continue;
      InsertMenuItems(item, sub, -1, false);
      ::InsertMenuW(menu, place(), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), caption.c_str());
      if (isRoot) FSubMenus.push_back(sub);
    } else {
      UINT flags = MF_BYPOSITION;
      if (item.Checked) flags |= MF_CHECKED;
      if (!item.Enabled) flags |= MF_GRAYED;
      if (item.Kind == TMenuItemKind::MenuBreak) flags |= MF_MENUBREAK;
      if (item.Kind == TMenuItemKind::MenuBarBreak) flags |= MF_MENUBARBREAK;
      ::InsertMenuW(menu, place(), flags, id, caption.c_str());
      // The item's picture, when it has one.
      if (const HBITMAP bitmap = FInnerWindowMenu->BitmapOf(parent, item)) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_BITMAP;
        info.hbmpItem = bitmap;
        const int count = ::GetMenuItemCount(menu);
        const UINT at = position < 0 ? static_cast<UINT>(count - 1) : static_cast<UINT>(position);
        ::SetMenuItemInfoW(menu, at, TRUE, &info);
      }
    }
    if (position >= 0) ++position;
  }
}

void TEAWindowMenuTrigger::RemoveWindowMenuItems(bool freeMenu) {
  if (!FInnerWindowMenu) return;
  const HWND wnd = Wnd();
  if (wnd && ::IsWindow(wnd)) {
    if (const HMENU sysMenu = ::GetSystemMenu(wnd, FALSE)) {
      TMenuItem& root = FInnerWindowMenu->Items();
      for (auto it = root.Items.rbegin(); it != root.Items.rend(); ++it)
        if ((*it)->Items.empty())
          if (const UINT id = FInnerWindowMenu->CommandOfItem(it->get())) ::DeleteMenu(sysMenu, id, MF_BYCOMMAND);
      for (auto it = FSubMenus.rbegin(); it != FSubMenus.rend(); ++it)
        ::DeleteMenu(sysMenu, static_cast<UINT>(reinterpret_cast<UINT_PTR>(*it)), MF_BYCOMMAND);
    }
  }
  FSubMenus.clear();
  if (freeMenu) FInnerWindowMenu.reset();
}

void TEAWindowMenuTrigger::EnableOwnMenuItems(HMENU menu) {
  if (!FInnerWindowMenu || !menu) return;
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE | MIIM_SUBMENU | MIIM_ID;
    if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (!(info.fState & (MFS_DISABLED | MFS_GRAYED))) continue;
    bool ours = false;
    if (info.hSubMenu) {
      ours = std::find(FSubMenus.begin(), FSubMenus.end(), info.hSubMenu) != FSubMenus.end();
    } else if (const TMenuItem* item = FInnerWindowMenu->ItemOfCommand(info.wID)) {
      ours = item->Enabled;
    }
    if (!ours) continue;
    MENUITEMINFOW change{};
    change.cbSize = sizeof(change);
    change.fMask = MIIM_STATE;
    change.fState = info.fState & ~(MFS_DISABLED | MFS_GRAYED);
    ::SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &change);
  }
}

bool TEAWindowMenuTrigger::BeforeMessage(TMessage& message) {
  const HWND wnd = Wnd();
  switch (message.Msg) {
    case kUahInitMenu: {
      const auto handler = GetWindowHandler();
      if (handler && handler->IsApplicationFrameWindow() && message.LParam && wnd) {
        const auto menu = *reinterpret_cast<const HMENU*>(message.LParam);
        if (menu && menu == ::GetSystemMenu(wnd, FALSE)) BuildWindowMenu();
      }
      return false;
    }
    case WM_INITMENUPOPUP:
      if (!FIsGoogleChrome && wnd && reinterpret_cast<HMENU>(message.WParam) == ::GetSystemMenu(wnd, FALSE))
        BuildWindowMenu();
      return false;
    case WM_COMMAND:
    case WM_SYSCOMMAND: {
      if (!FInnerWindowMenu) return false;
      const auto id = static_cast<UINT>(static_cast<uint64_t>(message.WParam) & 0xFFFFFFFFu);
      if (!FInnerWindowMenu->ItemOfCommand(id)) return false;
      FInnerWindowMenu->ClickCommand(id);
      return true;
    }
    case WM_MENUSELECT: {
      const auto handler = GetWindowHandler();
      if (handler && handler->IsApplicationFrameWindow() && HIWORD(message.WParam) == 0xFFFF) {
        RemoveWindowMenuItems(false);
        return false;
      }
      return FInnerWindowMenu && FInnerWindowMenu->ItemOfCommand(LOWORD(message.WParam)) != nullptr;
    }
    case WM_UNINITMENUPOPUP:
      if (wnd && reinterpret_cast<HMENU>(message.WParam) == ::GetSystemMenu(wnd, FALSE)) RemoveWindowMenuItems(false);
      return false;
    default:
      return false;
  }
}

void TEAWindowMenuTrigger::AfterMessage(TMessage& message, bool) {
  const HWND wnd = Wnd();
  if (!wnd) return;
  switch (message.Msg) {
    case WM_INITMENUPOPUP: {
      const bool isSystemMenu = reinterpret_cast<HMENU>(message.WParam) == ::GetSystemMenu(wnd, FALSE);
      if (FIsGoogleChrome) {
        if (isSystemMenu) BuildWindowMenu();
      } else if (HIWORD(message.LParam) != 0 || isSystemMenu) {
        EnableOwnMenuItems(reinterpret_cast<HMENU>(message.WParam));
      }
      break;
    }
    case WM_STYLECHANGED:
      if (static_cast<int>(message.WParam) == GWL_STYLE && message.LParam) {
        const auto* styles = reinterpret_cast<const STYLESTRUCT*>(message.LParam);
        if (!(styles->styleOld & WS_SYSMENU) && (styles->styleNew & WS_SYSMENU)) ::GetSystemMenu(wnd, FALSE);
      }
      break;
    case WM_NCRBUTTONUP:
      if (FLiveMailCaptionWindow) {
        RECT rect{};
        if (::GetWindowRect(FLiveMailCaptionWindow, &rect) && rect.bottom != rect.top)
          ::PostMessageW(wnd, kShowSystemMenuAt, 0, message.LParam);
      }
      break;
    default:
      break;
  }
}

bool TEAWindowMenuTrigger::BeforeChildMessage(HWND, TMessage& message) {
  if (message.Msg != WM_CONTEXTMENU) return false;
  POINT point{};
  ::GetCursorPos(&point);
  if (const HWND wnd = Wnd()) SendToWindow(wnd, kShowSystemMenuAt, 0, MAKELPARAM(point.x, point.y));
  message.Msg = WM_NULL;
  return true;
}

void RegisterWindowMenuTriggerClasses() {
  if (!FindItemClass("WINDOWMENUAGENT")) RegisterItemClass<TEAWindowMenuAgent>("WINDOWMENUAGENT");
  if (!FindItemClass("WINDOWMENUTRIGGER")) RegisterItemClass<TEAWindowMenuTrigger>("WINDOWMENUTRIGGER");
}

}  // namespace hook
