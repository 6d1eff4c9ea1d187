// Geometry of the form library without windows: alignment of children inside their parent,
// anchoring to the parent's size, size limits and scaling by a ratio. A layout node keeps its
// bounds, its place in the tree and its anchor rules; the windowed controls derive from it and
// push the bounds to their windows, so this arithmetic is the same on every platform.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

enum TAnchorKind : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = uint8_t;
constexpr TAnchors kDefaultAnchors = akLeft | akTop;

struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool operator==(const TBounds&) const = default;
};

struct TExtent {
  int Width = 0;
  int Height = 0;
  bool IsEmpty() const { return Width == 0 && Height == 0; }
  bool operator==(const TExtent&) const = default;
};

// Limits of a control's size; 0 means no limit.
struct TSizeConstraints {
  int MinWidth = 0;
  int MinHeight = 0;
  int MaxWidth = 0;
  int MaxHeight = 0;
  bool operator==(const TSizeConstraints&) const = default;
};

// value x numerator / denominator rounded half away from zero, as the system's MulDiv; -1 for a
// denominator of 0.
int MulDivInt(int value, int numerator, int denominator);
// Scales the edges, not the extent, so that neighbours that touch keep touching.
TBounds ScaleBounds(const TBounds& bounds, int numerator, int denominator);
TSizeConstraints ScaleConstraints(const TSizeConstraints& constraints, int numerator, int denominator);
// Width and height inside the limits; a maximum below the minimum gives way to the minimum.
void ConstrainSize(const TSizeConstraints& constraints, int& width, int& height);

// Where a control anchored to its parent goes when the parent's client size changes from the
// reference size to the new one. origin: the control's bounds when the reference was taken.
// Anchored to both opposite sides it stretches; to the far side only it moves; to neither it
// keeps its centre at the same proportion of the parent.
TBounds AnchoredBounds(const TBounds& origin, TAnchors anchors, TExtent reference, TExtent parent);

class TLayoutNode {
 public:
  TLayoutNode() = default;
  virtual ~TLayoutNode();
  TLayoutNode(const TLayoutNode&) = delete;
  TLayoutNode& operator=(const TLayoutNode&) = delete;

  TLayoutNode* LayoutParent() const { return FLayoutParent; }
  const std::vector<TLayoutNode*>& LayoutChildren() const { return FLayoutChildren; }
  // Moves the node to the end of the new parent's children (nullptr: no parent).
  void SetLayoutParent(TLayoutNode* parent);
  // Places the node at a position among its parent's children (tab and align order).
  void SetLayoutIndex(int index);
  int LayoutIndex() const;

  const TBounds& Bounds() const { return FBounds; }
  int Left() const { return FBounds.Left; }
  int Top() const { return FBounds.Top; }
  int Width() const { return FBounds.Width; }
  int Height() const { return FBounds.Height; }
  // The bounds a program asks for: limited by the constraints, then the anchor rules are taken
  // again from them and the parent realigns its children when this one takes part in it.
  void SetBounds(int left, int top, int width, int height);
  void SetBounds(const TBounds& bounds) { SetBounds(bounds.Left, bounds.Top, bounds.Width, bounds.Height); }
  void SetLeft(int value) { SetBounds(value, FBounds.Top, FBounds.Width, FBounds.Height); }
  void SetTop(int value) { SetBounds(FBounds.Left, value, FBounds.Width, FBounds.Height); }
  void SetWidth(int value) { SetBounds(FBounds.Left, FBounds.Top, value, FBounds.Height); }
  void SetHeight(int value) { SetBounds(FBounds.Left, FBounds.Top, FBounds.Width, value); }

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign value);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors value);
  const TSizeConstraints& Constraints() const { return FConstraints; }
  void SetConstraints(const TSizeConstraints& value);
  // Whether the node takes space in its parent's layout.
  bool LayoutVisible() const { return FLayoutVisible; }
  void SetLayoutVisible(bool value);

  // The parent size that anchoring measures changes against, and the bounds at that size.
  // A reference of (0, 0) switches anchoring off until it is taken again.
  TExtent AnchorReference() const { return FAnchorReference; }
  const TBounds& AnchorOrigin() const { return FAnchorOrigin; }
  void SetAnchorReference(TExtent reference);
  // origin := the current bounds, reference := the parent's client size.
  void UpdateAnchorRules();

  // The area children are laid out in, in the node's client coordinates.
  virtual TBounds ClientRect() const { return {0, 0, FBounds.Width, FBounds.Height}; }
  TExtent ClientExtent() const {
    const TBounds r = ClientRect();
    return {r.Width, r.Height};
  }

  // Alignment passes wait while disabled; enabling the last level runs one pass when any
  // was asked for meanwhile.
  void DisableAlign();
  void EnableAlign();
  bool AlignDisabled() const { return FAlignLevel > 0; }
  // Lays the children out now, or marks the pass as pending while alignment is disabled.
  void Realign();

  // Scales this node's bounds and limits and then every child's by numerator / denominator.
  virtual void ChangeScale(int numerator, int denominator);

 protected:
  // One alignment pass over the children (aligned ones first, in the order top, bottom, left,
  // right, client; then the anchored ones).
  virtual void AlignControls();
  // The area the aligned children share: the client area, moved by what is scrolled away.
  virtual TBounds AlignRect() const { return ClientRect(); }
  // The node's own part of ChangeScale; the top of a tree (a form) keeps its position.
  virtual void ScaleOwnBounds(int numerator, int denominator);
  // The bounds were set by a layout pass; nothing has been pushed yet.
  void PlaceByLayout(const TBounds& bounds);
  // The bounds as the platform reports them (a window moved or sized by the user): nothing is
  // pushed back, children follow.
  void BoundsChangedOutside(const TBounds& bounds);
  // Pushes FBounds to whatever shows the node.
  virtual void ApplyBounds() {}
  // Called after the size changed, once the children have been realigned.
  virtual void Resized() {}
  virtual void ChildrenChanged() {}
  // A layout asked for while alignment is held (the node's children are placed by someone else).
  virtual void RealignHeld() {}
  // Whether a child's visibility, bounds or place among its siblings takes part in this node's
  // layout: the aligned ones here; a container that places every child itself says yes for all.
  virtual bool LaysOut(const TLayoutNode& child) const { return child.FAlign != alNone; }
  // Bracket around one pass, for a platform that batches its moves.
  virtual void BeginAlignBatch(size_t /*count*/) {}
  virtual void EndAlignBatch() {}

 private:
  void AssignBounds(const TBounds& bounds, bool push);
  void ParentRealignForChild();

  TLayoutNode* FLayoutParent = nullptr;
  std::vector<TLayoutNode*> FLayoutChildren;
  TBounds FBounds;
  TAlign FAlign = alNone;
  TAnchors FAnchors = kDefaultAnchors;
  TSizeConstraints FConstraints;
  bool FLayoutVisible = true;
  TExtent FAnchorReference;
  TBounds FAnchorOrigin;
  int FAlignLevel = 0;
  bool FAlignPending = false;
  bool FAligning = false;
};

// Rescales a tree from one DPI to another: alignment is disabled top-down, the tree scaled,
// anchoring switched off, alignment enabled bottom-up (each pending pass runs once), then
// every node's anchor rules are taken again from its new parent size. Equal DPIs change nothing.
void ScaleLayoutTree(TLayoutNode& root, int newDpi, int currentDpi);
