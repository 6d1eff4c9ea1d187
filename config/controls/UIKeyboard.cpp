#include "config/controls/UIKeyboard.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/UIAccelerators.h"
#include "config/controls/UIControlWidgets.h"
#include "config/controls/UIInputWidgets.h"
#include "config/forms/Forms.h"
#include "support/Routines.h"

namespace {

TUIControl* UIControlOf(const TControl* control) {
  return control ? reinterpret_cast<TUIControl*>(control->Tag) : nullptr;
}

bool IsClass(HWND window, const wchar_t* name) {
  wchar_t text[32] = {};
  return window && ::GetClassNameW(window, text, 32) > 0 && ::lstrcmpiW(text, name) == 0;
}

bool Shown(const TWinControl& control) {
  return control.HandleAllocated() && ::IsWindowVisible(control.WindowHandle()) &&
         ::IsWindowEnabled(control.WindowHandle());
}

// A bar of the navigation that is rolled up: what lies in it is out of sight, though its windows
// are not hidden.
bool InRolledUpBar(const TWinControl& control) {
  TUIControl* ui = UIControlOf(&control);
  TUIControl* parent = ui ? ui->GetParentControl() : nullptr;
  return parent && SameTextAscii(parent->GetTypeName(), "xpbar") && parent->GetParamBool("Collapsed", false);
}

// A navigation tree that gets the focus shows the page of its chosen item (its first item when
// nothing is chosen): Tab reaches only the tree of the page shown, the others by their bars.
bool ShowsAnotherPage(const TWinControl& control) {
  HWND h = control.WindowHandle();
  if (!IsClass(h, WC_TREEVIEWW)) return false;
  TUIControl* ui = UIControlOf(&control);
  TUIControl* bar = ui ? ui->GetParentControl() : nullptr;
  if (!bar || !SameTextAscii(bar->GetTypeName(), "xpbar")) return false;
  return !bar->GetParamBool("Selected", false) || ::SendMessageW(h, TVM_GETNEXTITEM, TVGN_CARET, 0) == 0;
}

// The description's order of the window's controls.
void NumberControls(const IBOMObjectPtr& object, std::unordered_map<const TUIControl*, int>& order) {
  if (!object) return;
  if (auto* control = dynamic_cast<TUIControl*>(object.get())) order.emplace(control, static_cast<int>(order.size()));
  if (object->ContentEmpty()) return;
  IBOMCollectionPtr content = object->GetContent();
  for (int i = 0; i < content->GetCount(); ++i) NumberControls(content->GetItemAt(i), order);
}

struct TWalk {
  std::unordered_map<const TUIControl*, int> Order;
  std::vector<TWinControl*> Stops;
};

bool DockedLast(const TWinControl& control) { return control.Align() == alBottom || control.Align() == alRight; }

void Collect(const TWinControl& parent, TWalk& walk) {
  std::vector<TWinControl*> children = parent.TabList();
  // Windows of no control of the description keep their place after the one before them.
  std::vector<std::pair<std::pair<int, int>, TWinControl*>> keyed;
  int last = -1;
  for (TWinControl* child : children) {
    if (TUIControl* ui = UIControlOf(child))
      if (auto it = walk.Order.find(ui); it != walk.Order.end()) last = it->second;
    keyed.push_back({{DockedLast(*child) ? 1 : 0, last}, child});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, child] : keyed) {
    if (!Shown(*child) || InRolledUpBar(*child)) continue;
    if (child->TabStop() && !ShowsAnotherPage(*child)) walk.Stops.push_back(child);
    Collect(*child, walk);
  }
}

TUIControl* WindowOf(TForm& form) { return UIControlOf(&form); }

std::vector<TWinControl*> TabOrder(TForm& form) {
  TWalk walk;
  if (TUIControl* window = WindowOf(form)) NumberControls(SelfRef<IBOMObject>(window), walk.Order);
  Collect(form, walk);
  return std::move(walk.Stops);
}

bool Holds(HWND outer, HWND inner) { return outer && inner && (outer == inner || ::IsChild(outer, inner)); }

// The place of the focus in the order: the innermost stop that holds it (a bar before its tree).
int FocusIndex(const std::vector<TWinControl*>& order, HWND focus) {
  int found = -1;
  for (size_t i = 0; i < order.size(); ++i)
    if (Holds(order[i]->WindowHandle(), focus)) found = static_cast<int>(i);
  return found;
}

void FocusStop(TWinControl& control) {
  control.SetFocus();
  // As the dialog manager does: a box reached by the keyboard has its text chosen.
  HWND h = control.WindowHandle();
  if (::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageW(h, EM_SETSEL, 0, -1);
}

bool MoveInOrder(TForm& form, bool back) {
  const std::vector<TWinControl*> order = TabOrder(form);
  if (order.empty()) return true;
  const int count = static_cast<int>(order.size());
  const int at = FocusIndex(order, ::GetFocus());
  int next;
  if (at < 0) next = back ? count - 1 : 0;
  else next = (at + (back ? count - 1 : 1)) % count;
  FocusStop(*order[next]);
  return true;
}

// ---- panes ---------------------------------------------------------------------------------------

struct TPane {
  TWinControl* Control = nullptr;
  std::string Kind;
};

void CollectPanes(const IBOMObjectPtr& object, std::vector<TPane>& panes) {
  if (!object) return;
  if (auto* control = dynamic_cast<TUIControl*>(object.get()); control && control->ParamExists("KeyboardPane"))
    if (control->HasVCLControl())
      if (auto* win = dynamic_cast<TWinControl*>(FormsControlOf(control->GetVCLControl())); win && Shown(*win)) {
        panes.push_back({win, control->GetParamStr("KeyboardPane")});
        return;
      }
  if (object->ContentEmpty()) return;
  IBOMCollectionPtr content = object->GetContent();
  for (int i = 0; i < content->GetCount(); ++i) CollectPanes(content->GetItemAt(i), panes);
}

std::vector<TPane> Panes(TForm& form) {
  std::vector<TPane> panes;
  if (TUIControl* window = WindowOf(form)) CollectPanes(SelfRef<IBOMObject>(window), panes);
  return panes;
}

// The control the focus had in each pane when it left it.
std::map<HWND, HWND>& LastFocus() {
  static std::map<HWND, HWND> last;
  return last;
}

TWinControl* PaneEntry(TForm& form, const TPane& pane) {
  std::vector<TWinControl*> inside;
  for (TWinControl* stop : TabOrder(form))
    if (Holds(pane.Control->WindowHandle(), stop->WindowHandle())) inside.push_back(stop);
  if (inside.empty()) return nullptr;
  if (auto it = LastFocus().find(pane.Control->WindowHandle()); it != LastFocus().end())
    for (TWinControl* stop : inside)
      if (stop->WindowHandle() == it->second) return stop;
  // The item chosen in a navigation.
  for (TWinControl* stop : inside)
    if (IsClass(stop->WindowHandle(), WC_TREEVIEWW)) return stop;
  return inside.front();
}

bool MoveBetweenPanes(TForm& form, bool back) {
  const std::vector<TPane> panes = Panes(form);
  if (panes.empty()) return false;
  const HWND focus = ::GetFocus();
  const int count = static_cast<int>(panes.size());
  int at = -1;
  for (int i = 0; i < count; ++i)
    if (Holds(panes[i].Control->WindowHandle(), focus)) at = i;
  if (at >= 0) LastFocus()[panes[at].Control->WindowHandle()] = focus;
  for (int step = 1; step <= count; ++step) {
    const int i = at < 0 ? (back ? count - step : step - 1) : (at + (back ? count - step : step)) % count;
    if (TWinControl* entry = PaneEntry(form, panes[i])) {
      FocusStop(*entry);
      return true;
    }
  }
  return true;
}

// ---- tab strips ----------------------------------------------------------------------------------

bool TurnTab(TForm& form, bool back) {
  const HWND focus = ::GetFocus();
  // The strip of the pane the focus is in (of the window when it has no panes).
  HWND area = form.WindowHandle();
  for (const TPane& pane : Panes(form))
    if (Holds(pane.Control->WindowHandle(), focus)) area = pane.Control->WindowHandle();
  for (TWinControl* stop : TabOrder(form)) {
    HWND strip = stop->WindowHandle();
    if (!IsClass(strip, WC_TABCONTROLW) || !Holds(area, strip)) continue;
    const int count = static_cast<int>(::SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0));
    if (count < 2) continue;
    const int current = static_cast<int>(::SendMessageW(strip, TCM_GETCURSEL, 0, 0));
    const int next = ((current < 0 ? 0 : current) + (back ? count - 1 : 1)) % count;
    // As a click on the tab: the strip is told before and after, and its page follows.
    NMHDR header{strip, static_cast<UINT_PTR>(::GetDlgCtrlID(strip)), static_cast<UINT>(TCN_SELCHANGING)};
    HWND parent = ::GetParent(strip);
    if (::SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header))) return true;
    ::SendMessageW(strip, TCM_SETCURSEL, static_cast<WPARAM>(next), 0);
    header.code = static_cast<UINT>(TCN_SELCHANGE);
    ::SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    return true;
  }
  return false;
}

// ---- accelerators --------------------------------------------------------------------------------

wchar_t CharOfKey(const MSG& message) {
  BYTE state[256] = {};
  if (::GetKeyState(VK_SHIFT) & 0x8000) state[VK_SHIFT] = 0x80;
  wchar_t text[4] = {};
  const UINT scan = (static_cast<UINT>(message.lParam) >> 16) & 0xFF;
  const int n = ::ToUnicodeEx(static_cast<UINT>(message.wParam), scan, state, text, 4, 0, ::GetKeyboardLayout(0));
  if (n == 1) return text[0];
  if (n < 0) {
    // A dead key: the next call clears it again.
    ::ToUnicodeEx(static_cast<UINT>(message.wParam), scan, state, text, 4, 0, ::GetKeyboardLayout(0));
  }
  return static_cast<wchar_t>(::MapVirtualKeyW(static_cast<UINT>(message.wParam), MAPVK_VK_TO_CHAR) & 0xFFFF);
}

bool ShownInWindow(TControl& control) {
  if (!control.Visible() || !control.Enabled()) return false;
  TWinControl* parent = control.IsWindowed() ? static_cast<TWinControl*>(&control) : control.Parent();
  return parent && Shown(*parent);
}

bool ActOnAccelerator(TForm& form, wchar_t key) {
  TUIControl* window = WindowOf(form);
  if (!window || !key) return false;
  bool done = false;
  ForEachAcceleratorControl(*window, key, [&](TUIControl& control) {
    if (!control.HasVCLControl()) return false;
    TControl* shown = FormsControlOf(control.GetVCLControl());
    if (!shown || !ShownInWindow(*shown)) return false;
    if (control.WidgetKind() == "label") {
      TUIControl* target = LabelledControl(control);
      TWinControl* input = target && target->HasVCLControl() ? InputWindowOf(target->GetVCLControl()) : nullptr;
      if (!input) input = target && target->HasVCLControl()
                              ? dynamic_cast<TWinControl*>(FormsControlOf(target->GetVCLControl()))
                              : nullptr;
      if (!input || !Shown(*input)) return false;
      FocusStop(*input);
      done = true;
      return true;
    }
    auto* button = dynamic_cast<TWinControl*>(shown);
    if (!button || !Shown(*button)) return false;
    const std::string kind = control.WidgetKind();
    // A check box or a choice is focused and turned, as a click does; a push button is pressed.
    if (kind == "checkbox" || kind == "radiobutton") button->SetFocus();
    ::SendMessageW(button->WindowHandle(), BM_CLICK, 0, 0);
    done = true;
    return true;
  });
  return done;
}

}  // namespace

std::vector<TWinControl*> WindowTabOrder(TForm& form) { return TabOrder(form); }

TWinControl* FirstWindowControl(TForm& form) {
  const std::vector<TPane> panes = Panes(form);
  if (!panes.empty())
    if (TWinControl* entry = PaneEntry(form, panes.front())) return entry;
  const std::vector<TWinControl*> order = TabOrder(form);
  for (TWinControl* stop : order)
    if (!IsClass(stop->WindowHandle(), WC_TABCONTROLW)) return stop;
  return order.empty() ? nullptr : order.front();
}

bool HandleWindowKey(TForm& form, const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  const bool shift = ::GetKeyState(VK_SHIFT) & 0x8000;
  const bool ctrl = ::GetKeyState(VK_CONTROL) & 0x8000;
  const bool alt = (HIWORD(message.lParam) & KF_ALTDOWN) != 0;
  const WPARAM key = message.wParam;
  // A field that records keys (a hot key's, where Tab and Alt+letters are keys to record) keeps
  // every key; an edit box (which wants them all when it has several lines) does not.
  if (message.hwnd) {
    const LRESULT code =
        ::SendMessageW(message.hwnd, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&message));
    if ((code & DLGC_WANTALLKEYS) && !(code & DLGC_HASSETSEL)) return false;
  }
  if (message.message == WM_SYSKEYDOWN) {
    if (!alt || ctrl || key == VK_MENU || key == VK_F4) return false;
    return ActOnAccelerator(form, CharOfKey(message));
  }
  switch (key) {
    case VK_TAB: {
      if (alt) return false;
      if (ctrl) return TurnTab(form, shift) || MoveBetweenPanes(form, shift);
      // A control that takes Tab itself keeps it.
      if (message.hwnd && (::SendMessageW(message.hwnd, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&message)) &
                           DLGC_WANTTAB))
        return false;
      return MoveInOrder(form, shift);
    }
    case VK_F6:
      if (ctrl || alt) return false;
      return MoveBetweenPanes(form, shift);
    case VK_RETURN: {
      if (ctrl || alt || shift) return false;
      // Enter on the chosen item of the navigation opens its page.
      const HWND focus = ::GetFocus();
      if (!IsClass(focus, WC_TREEVIEWW) || !::SendMessageW(focus, TVM_GETNEXTITEM, TVGN_CARET, 0)) return false;
      for (const TPane& pane : Panes(form))
        if (pane.Kind == "navigation" && Holds(pane.Control->WindowHandle(), focus))
          return MoveBetweenPanes(form, false);
      return false;
    }
    default:
      return false;
  }
}
