// What the tests of the UI framework hear from elements: the names of a list, and listeners that
// record param changes and content events. Needs only the element core.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "uicore/BOM_UI_Interfaces.h"

namespace uitest {

inline std::vector<std::string> Names(const IUIListPtr& list) {
  std::vector<std::string> names;
  for (int i = 0; list && i < list->GetItemCount(); ++i)
    if (auto item = list->GetItem(Variant(i))) names.push_back(item->GetName());
  return names;
}

class TParamLog : public IUIElementSession {
 public:
  std::vector<std::pair<std::string, Variant>> Calls;
  void ParamChanged(std::string_view name, const Variant& value) override {
    Calls.emplace_back(std::string(name), value);
  }
};

class TContentLog : public IUIContentListener {
 public:
  std::vector<std::string> Events;
  void ItemAdded(const IUIElementPtr& item) override { Events.push_back("+" + item->GetName()); }
  void ItemDeleted(const IUIElementPtr& item) override { Events.push_back("-" + item->GetName()); }
  void ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) override {
    Events.push_back(item->GetName() + ">" + target->GetName());
  }
};

}  // namespace uitest
