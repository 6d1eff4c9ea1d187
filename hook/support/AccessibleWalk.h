// The walk over the accessible elements of a window, on an abstract element so that it needs no
// window: the Windows adapter (hook/support/AccessibilityWrapper) puts Active Accessibility
// behind it, tests put a fake tree. Reports every visible element with a non-empty rectangle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hook {

inline constexpr int32_t kRoleDocument = 15;               // ROLE_SYSTEM_DOCUMENT
inline constexpr uint32_t kStateInvisible = 0x8000;        // STATE_SYSTEM_INVISIBLE
inline constexpr uint32_t kStateOffscreen = 0x10000;       // STATE_SYSTEM_OFFSCREEN

struct TAccRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class IAccNode;

// A child as its container listed it: an element of its own (Object), or an id (or other value,
// kept by the node as Opaque) through which the container answers for it.
struct TAccChild {
  std::shared_ptr<IAccNode> Object;
  int64_t Id = 0;
  std::shared_ptr<const void> Opaque;  // owns what the node needs to address the child
};

class IAccNode {
 public:
  virtual ~IAccNode() = default;
  // Each false on failure. A role that is no integer gives false.
  virtual bool GetRole(const TAccChild& child, int32_t& role) = 0;
  virtual bool GetState(const TAccChild& child, uint32_t& state) = 0;
  virtual bool GetName(const TAccChild& child, std::wstring& name) = 0;
  virtual bool GetLocation(const TAccChild& child, int32_t& left, int32_t& top, int32_t& width, int32_t& height) = 0;
  // The window the element belongs to.
  virtual bool GetWindow(uintptr_t& wnd) = 0;
  virtual int GetChildCount() = 0;
  // The children, in order.
  virtual std::vector<TAccChild> GetChildren(int count) = 0;
  // The element of a child given by id; null when it has none of its own.
  virtual std::shared_ptr<IAccNode> GetChildObject(const TAccChild& child) = 0;
};

// name, role, parent role, screen rectangle, the node that answered, remaining depth.
using TAccElementCallback = std::function<void(const std::wstring& name, int32_t role, int32_t parentRole,
                                               const TAccRect& rect, IAccNode& node, int depth)>;

struct TAccWalkOptions {
  int Depth = 0;
  bool ReportRoot = false;
  bool StopAtDocuments = false;
  bool IncludeOffscreen = false;
};

// Walks below root, which belongs to window wnd (elements of other windows are left out).
void WalkAccessibleNodes(const std::shared_ptr<IAccNode>& root, uintptr_t wnd, const TAccWalkOptions& options,
                         const TAccElementCallback& callback);

// The same walk for callers that keep an element beyond it: the answering node is handed over
// as an owner, with the child through which it answers (an empty child: the node itself).
using TAccHeldElementCallback =
    std::function<void(const std::wstring& name, int32_t role, int32_t parentRole, const TAccRect& rect,
                       const std::shared_ptr<IAccNode>& node, const TAccChild& child, int depth)>;
void WalkAccessibleNodesHeld(const std::shared_ptr<IAccNode>& root, uintptr_t wnd, const TAccWalkOptions& options,
                             const TAccHeldElementCallback& callback);

}  // namespace hook
