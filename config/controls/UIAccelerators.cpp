#include "config/controls/UIAccelerators.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"

wchar_t AcceleratorUpper(wchar_t c) {
  if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 32);
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<wchar_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs: even upper, odd lower, except the stretch 0x139-0x148 and 0x179-0x17E
    // where the pairs start on an odd code.
    const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddPairs ? (c % 2 == 0) : (c % 2 == 1)) return static_cast<wchar_t>(c - 1);
    return c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<wchar_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<wchar_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 80);
  return c;
}

namespace {

wchar_t AcceleratorLower(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 32);
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<wchar_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<wchar_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<wchar_t>(c + 80);
  if (c >= 0x100 && c <= 0x17F && AcceleratorUpper(static_cast<wchar_t>(c + 1)) == c) return static_cast<wchar_t>(c + 1);
  return c;
}

}  // namespace

bool CanBeAccelerator(wchar_t c) {
  if (c >= L'0' && c <= L'9') return true;
  return AcceleratorUpper(c) != c || AcceleratorLower(c) != c;
}

wchar_t MarkedAccelerator(std::wstring_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;  // "&&" is an "&" of the text
      continue;
    }
    return AcceleratorUpper(text[i + 1]);
  }
  return 0;
}

std::string AddAccelerator(const std::string& text, const std::function<bool(wchar_t)>& isFree, wchar_t preferred,
                           wchar_t& key) {
  key = 0;
  const std::wstring wide = AnsiTextToWide(text);
  if (MarkedAccelerator(wide) != 0) return text;
  // The positions that are characters of the text (an "&&" pair is one "&").
  std::vector<size_t> positions;
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'&') {
      if (i + 1 < wide.size() && wide[i + 1] == L'&') ++i;
      continue;
    }
    if (CanBeAccelerator(wide[i])) positions.push_back(i);
  }
  auto take = [&](size_t at) {
    key = AcceleratorUpper(wide[at]);
    std::wstring shown = wide;
    shown.insert(at, 1, L'&');
    return WideToAnsiText(shown);
  };
  if (preferred)
    for (size_t at : positions)
      if (AcceleratorUpper(wide[at]) == preferred && isFree(preferred)) return take(at);
  for (size_t at : positions)
    if (isFree(AcceleratorUpper(wide[at]))) return take(at);
  return text;
}

// ---- the windows' tables -------------------------------------------------------------------------

namespace {

struct TEntry {
  std::weak_ptr<IBOMObject> Control;
  TUIControl* Raw = nullptr;
  wchar_t Key = 0;
  // The pages the control lies on, from the window down: each with its one-of container.
  std::vector<std::pair<const void*, const void*>> Pages;
};

struct TTable {
  std::vector<TEntry> Entries;
};

std::map<const void*, TTable>& Tables() {
  static std::map<const void*, TTable> tables;
  return tables;
}

IBOMObjectPtr OwnerOf(const IBOMObjectPtr& object) {
  auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(object);
  return slave ? IBOMObjectPtr(slave->GetOwner()) : nullptr;
}

bool IsPageContainer(const IBOMObjectPtr& object) {
  if (!object) return false;
  const std::string type = object->GetTypeName();
  return SameTextAscii(type, "oneof") || SameTextAscii(type, "dynamic");
}

// The children of one-of containers on the way from the window down to the control.
std::vector<std::pair<const void*, const void*>> PagesOf(TUIControl& control, const IBOMObjectPtr& window) {
  std::vector<std::pair<const void*, const void*>> pages;
  for (IBOMObjectPtr object = SelfRef<IBOMObject>(&control); object && object != window;) {
    IBOMObjectPtr owner = OwnerOf(object);
    if (IsPageContainer(owner)) pages.emplace_back(owner.get(), object.get());
    object = owner;
  }
  std::reverse(pages.begin(), pages.end());
  return pages;
}

// Two controls may show together unless they lie on different pages of one container (pages of
// two containers side by side show together).
bool ShownTogether(const std::vector<std::pair<const void*, const void*>>& a,
                   const std::vector<std::pair<const void*, const void*>>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i].first != b[i].first;
  return true;
}

bool TakesAccelerator(TUIControl& control) {
  const std::string kind = control.WidgetKind();
  if (kind == "label") return LabelledControl(control) != nullptr;
  return kind == "commandbutton" || kind == "bitbutton" || kind == "dropdownbutton" || kind == "twostatebutton" ||
         kind == "checkbox" || kind == "radiobutton";
}

void Forget(TTable& table, const TUIControl* control) {
  std::erase_if(table.Entries, [&](const TEntry& e) { return e.Raw == control || e.Control.expired(); });
}

}  // namespace

std::string AcceleratedCaption(TUIControl& control, const std::string& text) {
  IBOMObjectPtr window = control.GetWindow();
  if (!window || window.get() == static_cast<IBOMObject*>(&control)) return text;
  TTable& table = Tables()[window.get()];
  wchar_t previous = 0;
  for (const TEntry& e : table.Entries)
    if (e.Raw == &control && !e.Control.expired()) previous = e.Key;
  Forget(table, &control);
  if (!TakesAccelerator(control)) return text;
  TEntry entry;
  entry.Control = SelfRef<IBOMObject>(&control);
  entry.Raw = &control;
  entry.Pages = PagesOf(control, window);
  const std::wstring wide = AnsiTextToWide(text);
  if (const wchar_t marked = MarkedAccelerator(wide)) {
    entry.Key = marked;
    table.Entries.push_back(std::move(entry));
    return text;
  }
  auto isFree = [&](wchar_t key) {
    return std::none_of(table.Entries.begin(), table.Entries.end(), [&](const TEntry& e) {
      return e.Key == key && !e.Control.expired() && ShownTogether(e.Pages, entry.Pages);
    });
  };
  wchar_t key = 0;
  std::string shown = AddAccelerator(text, isFree, previous, key);
  if (key == 0) return text;
  entry.Key = key;
  table.Entries.push_back(std::move(entry));
  return shown;
}

void ReleaseAccelerator(TUIControl& control) {
  auto& tables = Tables();
  tables.erase(&static_cast<IBOMObject&>(control));
  if (tables.empty()) return;
  IBOMObjectPtr window = control.GetWindow();
  if (!window) return;
  if (auto it = tables.find(window.get()); it != tables.end()) Forget(it->second, &control);
}

wchar_t AcceleratorOf(const TUIControl& control) {
  IBOMObjectPtr window = control.GetWindow();
  if (!window) return 0;
  auto it = Tables().find(window.get());
  if (it == Tables().end()) return 0;
  for (const TEntry& e : it->second.Entries)
    if (e.Raw == &control && !e.Control.expired()) return e.Key;
  return 0;
}

void ForEachAcceleratorControl(const TUIControl& window, wchar_t key, const std::function<bool(TUIControl&)>& visit) {
  auto it = Tables().find(&static_cast<const IBOMObject&>(window));
  if (it == Tables().end()) return;
  key = AcceleratorUpper(key);
  // A copy: a visit may change captions (a button's command runs).
  std::vector<std::shared_ptr<IBOMObject>> found;
  for (const TEntry& e : it->second.Entries)
    if (e.Key == key)
      if (auto alive = e.Control.lock()) found.push_back(std::move(alive));
  for (const auto& object : found)
    if (auto* control = dynamic_cast<TUIControl*>(object.get()); control && visit(*control)) return;
}

TUIControl* LabelledControl(TUIControl& label) {
  const std::string path = label.GetParamStr("ControlName", "-undefined-");
  if (!path.empty() && path != "-undefined-") return label.FindControl(path);
  TUIControl* parent = label.GetParentControl();
  if (!parent || parent->ContentEmpty()) return nullptr;
  IBOMCollectionPtr content = parent->GetContent();
  for (int i = 0; i + 1 < content->GetCount(); ++i) {
    if (content->GetItemAt(i).get() != static_cast<IBOMObject*>(&label)) continue;
    auto* next = dynamic_cast<TUIControl*>(content->GetItemAt(i + 1).get());
    if (!next) return nullptr;
    static const char* const kInputs[] = {"edit",    "incrementalsearchedit", "memo",     "combobox",
                                          "hotkey",  "listview",              "treeview", "skinpicker",
                                          "trackbar", "updown",               "findwindow"};
    const std::string kind = next->WidgetKind();
    for (const char* input : kInputs)
      if (kind == input) return next;
    return nullptr;
  }
  return nullptr;
}
