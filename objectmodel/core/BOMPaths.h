// Paths of model objects: names joined by "/", a leading "/" for the root, "." for the object
// itself and ".." for its owner.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "objectmodel/core/BOMInterfaces.h"

struct TObjectPathSplit {
  std::string Head;
  std::string Rest;
};

// Empty path: both empty. A leading "/": head "/" and the text after it. Otherwise the text before
// the first "/" and the text after it (the whole path and an empty rest when there is no "/").
TObjectPathSplit SplitObjectPath(std::string_view path);
// The text before the first "/", or the whole path.
std::string ExtractPathHead(std::string_view path);
// The text after the last "/", or the whole path.
std::string ExtractPathTail(std::string_view path);

// The item of the object that a stored name names (a template, an action), looked up by name, not
// as a path: an empty name (a setting left empty) names nothing, where the path "" is the object.
IBOMObjectPtr FindNamedItem(const IBOMObjectPtr& object, std::string_view name);

// The names from just below the ancestor down to the object, joined by "/"; empty when the object
// is null or is the ancestor. An object that is not below the ancestor gets the names up to its root.
std::string GetObjectPathFrom(const IBOMObject* ancestor, const IBOMObjectPtr& object);

// The nearest owner of the object (never the object itself) that has the interface I; null when
// there is none or the object is a root.
template <class I>
std::shared_ptr<I> FindOwnerSupporting(const IBOMObjectPtr& object) {
  auto slave = Supports<IBOMObjectSlave>(object);
  IBOMObjectOwnerPtr owner = slave ? slave->GetOwner() : nullptr;
  while (owner) {
    if (auto found = Supports<I>(owner)) return found;
    auto next = Supports<IBOMObjectSlave>(owner);
    owner = next ? next->GetOwner() : nullptr;
  }
  return nullptr;
}
