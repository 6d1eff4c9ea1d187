#include "hook/support/AccessibleWalk.h"

namespace hook {

namespace {

struct TWalk {
  uintptr_t Wnd;
  const TAccWalkOptions& Options;
  const TAccHeldElementCallback& Callback;

  int32_t Report(const std::shared_ptr<IAccNode>& held, const TAccChild& child, int32_t parentRole, int depth) {
    IAccNode& node = *held;
    int32_t role = 0;
    if (!node.GetRole(child, role)) role = 0;
    uint32_t state = 0;
    if (node.GetState(child, state) && !(state & (kStateInvisible | kStateOffscreen))) {
      std::wstring name;
      if (!node.GetName(child, name)) name.clear();
      int32_t left = 0, top = 0, width = 0, height = 0;
      if (node.GetLocation(child, left, top, width, height) && width != 0 && height != 0)
        Callback(name, role, parentRole, TAccRect{left, top, left + width, top + height}, held, child, depth);
    }
    return role;
  }

  void WalkChildren(const std::shared_ptr<IAccNode>& held, int depth, int32_t parentRole) {
    IAccNode& node = *held;
    uint32_t state = 0;
    if (node.GetState(TAccChild{}, state) &&
        ((state & kStateInvisible) || ((state & kStateOffscreen) && !Options.IncludeOffscreen)))
      return;
    uintptr_t wnd = 0;
    if (node.GetWindow(wnd) && wnd != Wnd) return;
    const int count = node.GetChildCount();
    if (count <= 0) return;
    const std::vector<TAccChild> children = node.GetChildren(count);
    for (const TAccChild& child : children) {
      const int32_t role = child.Object ? Report(child.Object, TAccChild{}, parentRole, depth)
                                        : Report(held, child, parentRole, depth);
      if (depth <= 0) continue;
      if (Options.StopAtDocuments && role == kRoleDocument) continue;
      const std::shared_ptr<IAccNode> object = child.Object ? child.Object : node.GetChildObject(child);
      if (object) WalkChildren(object, depth - 1, role);
    }
  }
};

}  // namespace

void WalkAccessibleNodesHeld(const std::shared_ptr<IAccNode>& root, uintptr_t wnd, const TAccWalkOptions& options,
                             const TAccHeldElementCallback& callback) {
  if (!root) return;
  TWalk walk{wnd, options, callback};
  if (options.ReportRoot) walk.Report(root, TAccChild{}, -1, options.Depth);
  walk.WalkChildren(root, options.Depth, 0);
}

void WalkAccessibleNodes(const std::shared_ptr<IAccNode>& root, uintptr_t wnd, const TAccWalkOptions& options,
                         const TAccElementCallback& callback) {
  WalkAccessibleNodesHeld(root, wnd, options,
                          [&](const std::wstring& name, int32_t role, int32_t parentRole, const TAccRect& rect,
                              const std::shared_ptr<IAccNode>& node, const TAccChild&, int depth) {
                            callback(name, role, parentRole, rect, *node, depth);
                          });
}

}  // namespace hook
