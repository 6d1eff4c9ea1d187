#include "config/forms/FormsLayout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

int MulDivInt(int value, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(value) * numerator;
  const int64_t half = std::llabs(denominator) / 2;
  // Round half away from zero, whatever the signs.
  const bool negative = (product < 0) != (denominator < 0);
  const int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
  const int64_t result = negative ? -magnitude : magnitude;
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(result);
}

TBounds ScaleBounds(const TBounds& bounds, int numerator, int denominator) {
  TBounds scaled;
  scaled.Left = MulDivInt(bounds.Left, numerator, denominator);
  scaled.Top = MulDivInt(bounds.Top, numerator, denominator);
  scaled.Width = MulDivInt(bounds.Left + bounds.Width, numerator, denominator) - scaled.Left;
  scaled.Height = MulDivInt(bounds.Top + bounds.Height, numerator, denominator) - scaled.Top;
  return scaled;
}

TSizeConstraints ScaleConstraints(const TSizeConstraints& c, int numerator, int denominator) {
  auto scale = [&](int v) { return v > 0 ? MulDivInt(v, numerator, denominator) : v; };
  return {scale(c.MinWidth), scale(c.MinHeight), scale(c.MaxWidth), scale(c.MaxHeight)};
}

void ConstrainSize(const TSizeConstraints& c, int& width, int& height) {
  if (c.MaxWidth > 0 && width > c.MaxWidth) width = c.MaxWidth;
  if (c.MinWidth > 0 && width < c.MinWidth) width = c.MinWidth;
  if (c.MaxHeight > 0 && height > c.MaxHeight) height = c.MaxHeight;
  if (c.MinHeight > 0 && height < c.MinHeight) height = c.MinHeight;
}

namespace {

void AnchorAxis(int origin, int extent, bool nearSide, bool farSide, int reference, int parent,
                int& outPos, int& outExtent) {
  outPos = origin;
  outExtent = extent;
  if (reference == 0) return;
  const int delta = parent - reference;
  if (nearSide && farSide) {
    outExtent = std::max(0, extent + delta);
  } else if (farSide) {
    outPos = origin + delta;
  } else if (!nearSide) {
    outPos = MulDivInt(origin + extent / 2, parent, reference) - extent / 2;
  }
}

}  // namespace

TBounds AnchoredBounds(const TBounds& origin, TAnchors anchors, TExtent reference, TExtent parent) {
  TBounds b = origin;
  AnchorAxis(origin.Left, origin.Width, anchors & akLeft, anchors & akRight, reference.Width, parent.Width,
             b.Left, b.Width);
  AnchorAxis(origin.Top, origin.Height, anchors & akTop, anchors & akBottom, reference.Height,
             parent.Height, b.Top, b.Height);
  return b;
}

// --- TLayoutNode ------------------------------------------------------------------------------

TLayoutNode::~TLayoutNode() {
  if (FLayoutParent) {
    auto& siblings = FLayoutParent->FLayoutChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  for (TLayoutNode* child : FLayoutChildren) child->FLayoutParent = nullptr;
}

void TLayoutNode::SetLayoutParent(TLayoutNode* parent) {
  if (parent == FLayoutParent) return;
  for (TLayoutNode* p = parent; p; p = p->FLayoutParent)
    if (p == this) return;  // a node never goes below itself
  TLayoutNode* old = FLayoutParent;
  if (old) {
    auto& siblings = old->FLayoutChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    FLayoutParent = nullptr;
    old->ChildrenChanged();
    if (old->LaysOut(*this)) old->Realign();
  }
  FLayoutParent = parent;
  if (parent) {
    parent->FLayoutChildren.push_back(this);
    UpdateAnchorRules();
    parent->ChildrenChanged();
    if (parent->LaysOut(*this)) parent->Realign();
  }
}

int TLayoutNode::LayoutIndex() const {
  if (!FLayoutParent) return -1;
  const auto& siblings = FLayoutParent->FLayoutChildren;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void TLayoutNode::SetLayoutIndex(int index) {
  if (!FLayoutParent) return;
  auto& siblings = FLayoutParent->FLayoutChildren;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  index = std::clamp(index, 0, static_cast<int>(siblings.size()));
  siblings.insert(siblings.begin() + index, this);
  FLayoutParent->ChildrenChanged();
  if (FLayoutParent->LaysOut(*this)) FLayoutParent->Realign();
}

void TLayoutNode::AssignBounds(const TBounds& bounds, bool push) {
  const TBounds old = FBounds;
  if (old == bounds) return;
  FBounds = bounds;
  if (push) ApplyBounds();
  if (old.Width != bounds.Width || old.Height != bounds.Height) {
    Realign();
    Resized();
  }
}

void TLayoutNode::ParentRealignForChild() {
  if (FLayoutParent && FLayoutParent->LaysOut(*this) && !FLayoutParent->FAligning) FLayoutParent->Realign();
}

void TLayoutNode::SetBounds(int left, int top, int width, int height) {
  ConstrainSize(FConstraints, width, height);
  const TBounds bounds{left, top, std::max(0, width), std::max(0, height)};
  if (bounds == FBounds) return;
  AssignBounds(bounds, true);
  UpdateAnchorRules();
  ParentRealignForChild();
}

void TLayoutNode::PlaceByLayout(const TBounds& bounds) {
  AssignBounds(bounds, true);
}

void TLayoutNode::BoundsChangedOutside(const TBounds& bounds) {
  AssignBounds(bounds, false);
}

void TLayoutNode::SetAlign(TAlign value) {
  if (value == FAlign) return;
  const TAlign old = FAlign;
  FAlign = value;
  if (FLayoutParent && (old != alNone || value != alNone)) FLayoutParent->Realign();
}

void TLayoutNode::SetAnchors(TAnchors value) {
  FAnchors = value;
  UpdateAnchorRules();
}

void TLayoutNode::SetConstraints(const TSizeConstraints& value) {
  if (value == FConstraints) return;
  FConstraints = value;
  int width = FBounds.Width, height = FBounds.Height;
  ConstrainSize(FConstraints, width, height);
  if (width != FBounds.Width || height != FBounds.Height) SetBounds(FBounds.Left, FBounds.Top, width, height);
  else if (FLayoutParent && FAlign != alNone) FLayoutParent->Realign();
}

void TLayoutNode::SetLayoutVisible(bool value) {
  if (value == FLayoutVisible) return;
  FLayoutVisible = value;
  if (FLayoutParent && FLayoutParent->LaysOut(*this)) FLayoutParent->Realign();
}

void TLayoutNode::SetAnchorReference(TExtent reference) {
  FAnchorReference = reference;
}

void TLayoutNode::UpdateAnchorRules() {
  FAnchorOrigin = FBounds;
  FAnchorReference = FLayoutParent ? FLayoutParent->ClientExtent() : TExtent{};
}

void TLayoutNode::DisableAlign() {
  ++FAlignLevel;
}

void TLayoutNode::EnableAlign() {
  if (FAlignLevel == 0) return;
  if (--FAlignLevel == 0 && FAlignPending) {
    FAlignPending = false;
    AlignControls();
  }
}

void TLayoutNode::Realign() {
  if (FAlignLevel > 0) {
    FAlignPending = true;
    RealignHeld();
    return;
  }
  AlignControls();
}

void TLayoutNode::AlignControls() {
  if (FAligning || FLayoutChildren.empty()) return;
  FAligning = true;
  TBounds rect = AlignRect();
  std::vector<TLayoutNode*> order;
  order.reserve(FLayoutChildren.size());
  BeginAlignBatch(FLayoutChildren.size());
  for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    order.clear();
    for (TLayoutNode* child : FLayoutChildren)
      if (child->FAlign == align && child->FLayoutVisible) order.push_back(child);
    // Among the same alignment the one nearer its edge goes first.
    std::stable_sort(order.begin(), order.end(), [align](const TLayoutNode* a, const TLayoutNode* b) {
      switch (align) {
        case alTop: return a->FBounds.Top < b->FBounds.Top;
        case alBottom: return a->FBounds.Bottom() > b->FBounds.Bottom();
        case alLeft: return a->FBounds.Left < b->FBounds.Left;
        case alRight: return a->FBounds.Right() > b->FBounds.Right();
        default: return false;
      }
    });
    for (TLayoutNode* child : order) {
      int width = child->FBounds.Width, height = child->FBounds.Height;
      if (align == alTop || align == alBottom || align == alClient) width = rect.Width;
      if (align == alLeft || align == alRight || align == alClient) height = rect.Height;
      ConstrainSize(child->FConstraints, width, height);
      width = std::max(0, width);
      height = std::max(0, height);
      TBounds b{rect.Left, rect.Top, width, height};
      switch (align) {
        case alTop:
          rect.Top += height;
          rect.Height = std::max(0, rect.Height - height);
          break;
        case alBottom:
          b.Top = rect.Bottom() - height;
          rect.Height = std::max(0, rect.Height - height);
          break;
        case alLeft:
          rect.Left += width;
          rect.Width = std::max(0, rect.Width - width);
          break;
        case alRight:
          b.Left = rect.Right() - width;
          rect.Width = std::max(0, rect.Width - width);
          break;
        default:
          break;
      }
      child->PlaceByLayout(b);
    }
  }
  const TExtent client = ClientExtent();
  for (TLayoutNode* child : FLayoutChildren) {
    if (child->FAlign != alNone || !child->FLayoutVisible || child->FAnchors == kDefaultAnchors ||
        child->FAnchorReference.IsEmpty())
      continue;
    TBounds b = AnchoredBounds(child->FAnchorOrigin, child->FAnchors, child->FAnchorReference, client);
    ConstrainSize(child->FConstraints, b.Width, b.Height);
    child->PlaceByLayout(b);
  }
  EndAlignBatch();
  FAligning = false;
}

void TLayoutNode::ScaleOwnBounds(int numerator, int denominator) {
  FConstraints = ScaleConstraints(FConstraints, numerator, denominator);
  AssignBounds(ScaleBounds(FBounds, numerator, denominator), true);
  UpdateAnchorRules();
  ParentRealignForChild();
}

void TLayoutNode::ChangeScale(int numerator, int denominator) {
  if (numerator == denominator || denominator == 0) return;
  ScaleOwnBounds(numerator, denominator);
  const std::vector<TLayoutNode*> children = FLayoutChildren;
  for (TLayoutNode* child : children) child->ChangeScale(numerator, denominator);
}

namespace {
void CollectPreorder(TLayoutNode& node, std::vector<TLayoutNode*>& out) {
  out.push_back(&node);
  for (TLayoutNode* child : node.LayoutChildren()) CollectPreorder(*child, out);
}
}  // namespace

void ScaleLayoutTree(TLayoutNode& root, int newDpi, int currentDpi) {
  if (newDpi == currentDpi || newDpi <= 0 || currentDpi <= 0) return;
  std::vector<TLayoutNode*> nodes;
  CollectPreorder(root, nodes);
  for (TLayoutNode* node : nodes) node->DisableAlign();
  root.ChangeScale(newDpi, currentDpi);
  for (TLayoutNode* node : nodes) node->SetAnchorReference({});
  // Children before their parent, later siblings before earlier ones, the root last.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) (*it)->EnableAlign();
  for (TLayoutNode* node : nodes)
    if (node != &root) node->UpdateAnchorRules();
}
