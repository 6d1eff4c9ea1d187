#include "config/forms/Menus.h"

#include <map>

#include "config/forms/Forms.h"
#include "support/AnsiCodePage.h"

TShortCut ShortCutFromMessage(const MSG& message) {
  return ShortCut(static_cast<WORD>(message.wParam), KeyboardShiftState());
}

TMenuItem& TMenuItem::Add(const std::string& caption) {
  FItems.push_back(std::make_unique<TMenuItem>());
  FItems.back()->Caption = caption;
  FItems.back()->FParent = this;
  return *FItems.back();
}

void TMenuItem::Click() {
  if (OnClick) OnClick(*this);
}

TMenuItem* TMenuItem::FindByShortCut(TShortCut shortCut) {
  if (shortCut == 0) return nullptr;
  for (auto& item : FItems) {
    if (!item->Visible || !item->Enabled) continue;
    if (item->ShortCut == shortCut) return item.get();
    if (TMenuItem* found = item->FindByShortCut(shortCut)) return found;
  }
  return nullptr;
}

namespace {

void BuildMenu(HMENU menu, TMenuItem& parent, std::map<UINT, TMenuItem*>& ids, UINT& nextId) {
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem& item = *parent.Items(i);
    if (!item.Visible) continue;
    if (item.IsSeparator()) {
      ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (item.Enabled ? MF_ENABLED : MF_GRAYED) | (item.Checked ? MF_CHECKED : 0);
    if (item.Count() > 0) {
      HMENU sub = ::CreatePopupMenu();
      BuildMenu(sub, item, ids, nextId);
      ::AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                    AnsiTextToWide(item.Caption).c_str());
    } else {
      const UINT id = nextId++;
      ids[id] = &item;
      ::AppendMenuW(menu, flags, id, AnsiTextToWide(item.Caption).c_str());
      if (item.Checked && item.RadioItem) ::CheckMenuRadioItem(menu, id, id, id, MF_BYCOMMAND);
    }
  }
}

}  // namespace

TMenuItem* TPopupMenu::Popup(int x, int y, TControl* forControl) {
  FPopupComponent = forControl;
  if (OnPopup) OnPopup(*this);
  TUniqueMenu menu(::CreatePopupMenu());
  if (!menu) return nullptr;
  std::map<UINT, TMenuItem*> ids;
  UINT nextId = 1;
  BuildMenu(menu.get(), FItems, ids, nextId);
  HWND owner = nullptr;
  if (forControl)
    if (TForm* form = GetParentForm(*forControl)) owner = form->Handle();
  if (!owner && Screen().ActiveForm()) owner = Screen().ActiveForm()->WindowHandle();
  if (!owner) return nullptr;
  ::SetForegroundWindow(owner);
  const UINT chosen = static_cast<UINT>(
      ::TrackPopupMenuEx(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, owner, nullptr));
  ::PostMessageA(owner, WM_NULL, 0, 0);
  auto it = ids.find(chosen);
  if (it == ids.end()) return nullptr;
  it->second->Click();
  return it->second;
}

bool TPopupMenu::IsShortCut(const MSG& message) {
  TMenuItem* item = FItems.FindByShortCut(ShortCutFromMessage(message));
  if (!item) return false;
  item->Click();
  return true;
}
