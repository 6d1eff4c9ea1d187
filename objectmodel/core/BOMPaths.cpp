#include "objectmodel/core/BOMPaths.h"

TObjectPathSplit SplitObjectPath(std::string_view path) {
  TObjectPathSplit split;
  if (path.empty()) return split;
  if (path.front() == '/') {
    split.Head.assign(1, '/');
    split.Rest = std::string(path.substr(1));
    return split;
  }
  const size_t slash = path.find('/');
  if (slash == std::string_view::npos) {
    split.Head = std::string(path);
  } else {
    split.Head = std::string(path.substr(0, slash));
    split.Rest = std::string(path.substr(slash + 1));
  }
  return split;
}

std::string ExtractPathHead(std::string_view path) {
  const size_t slash = path.find('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(0, slash));
}

std::string ExtractPathTail(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

IBOMObjectPtr FindNamedItem(const IBOMObjectPtr& object, std::string_view name) {
  return object && !name.empty() ? object->FindObject(name) : nullptr;
}

std::string GetObjectPathFrom(const IBOMObject* ancestor, const IBOMObjectPtr& object) {
  if (!object || object.get() == ancestor) return {};
  std::string path = object->GetName();
  auto slave = Supports<IBOMObjectSlave>(object);
  IBOMObjectOwnerPtr owner = slave ? slave->GetOwner() : nullptr;
  // Owner chains are finite; the bound only guards against a cycle made by a faulty owner.
  for (int depth = 0; owner && depth < 100000; ++depth) {
    if (static_cast<const IBOMObject*>(owner.get()) == ancestor) break;
    path = owner->GetName() + "/" + path;
    auto next = Supports<IBOMObjectSlave>(owner);
    owner = next ? next->GetOwner() : nullptr;
  }
  return path;
}
