// The items stored under an object's "content" elements: a stored object may hold several
// content groups, and each group holds items under the element name its content type gives.
#pragma once

#include <string>

#include "objectmodel/core/BOMInterfaces.h"
#include "support/XMLStorage.h"

// Calls visit(child) for every stored item element, group by group, in the file's order.
template <class Visit>
void ForEachStoredContentItem(const IHierStoragePtr& node, const std::string& itemElement, Visit&& visit) {
  const int groups = node->GetChildCount("content");
  for (int g = 0; g < groups; ++g) {
    auto content = node->GetChild("content", g);
    if (!content) continue;
    const int count = content->GetChildCount(itemElement);
    for (int i = 0; i < count; ++i)
      if (auto child = content->GetChild(itemElement, i)) visit(child);
  }
}
