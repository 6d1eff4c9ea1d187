// The form library's geometry and text forms, without windows: alignment, anchoring, size
// limits, rescaling from one DPI to another, and the names the UI description writes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config/forms/FormsLayout.h"
#include "config/forms/FormsText.h"

namespace {

// A node that counts its alignment passes.
class TCountingNode : public TLayoutNode {
 public:
  int Passes = 0;

 protected:
  void AlignControls() override {
    ++Passes;
    TLayoutNode::AlignControls();
  }
};

struct TTree {
  std::vector<std::unique_ptr<TCountingNode>> Nodes;
  TCountingNode& Add(TLayoutNode* parent, TBounds bounds, TAlign align = alNone,
                     TAnchors anchors = kDefaultAnchors) {
    auto node = std::make_unique<TCountingNode>();
    node->SetBounds(bounds);
    node->SetAnchors(anchors);
    node->SetLayoutParent(parent);
    node->SetAlign(align);
    Nodes.push_back(std::move(node));
    return *Nodes.back();
  }
};

TEST(FormsLayout, MulDivRoundsHalfAwayFromZeroAndReportsFailure) {
  struct Case {
    int value, numerator, denominator, expected;
  } cases[] = {{80, 144, 96, 120}, {5, 1, 2, 3}, {-5, 1, 2, -3}, {7, 3, 2, 11},     {-3, 1, 2, -2},
               {10, 1, 0, -1},     {0, 5, 7, 0}, {0x7FFFFFFF, 2, 1, -1}, {80, 1152, 768, 120}};
  for (const Case& c : cases)
    EXPECT_EQ(MulDivInt(c.value, c.numerator, c.denominator), c.expected)
        << c.value << " * " << c.numerator << " / " << c.denominator;
}

TEST(FormsLayout, AlignedChildrenShareTheClientAreaInAlignOrder) {
  struct Child {
    TAlign align;
    TBounds bounds;
    TSizeConstraints limits;
    TBounds expected;
  };
  struct Case {
    const char* name;
    std::vector<Child> children;
  } cases[] = {
      {"every side, then the client",
       {{alClient, {0, 0, 5, 5}, {}, {30, 20, 130, 70}},
        {alTop, {0, 0, 10, 20}, {}, {0, 0, 200, 20}},
        {alBottom, {0, 0, 10, 10}, {}, {0, 90, 200, 10}},
        {alLeft, {0, 0, 30, 10}, {}, {0, 20, 30, 70}},
        {alRight, {0, 0, 40, 10}, {}, {160, 20, 40, 70}}}},
      {"two at the top keep their order by position",
       {{alTop, {0, 50, 10, 10}, {}, {0, 30, 200, 10}}, {alTop, {0, 0, 10, 30}, {}, {0, 0, 200, 30}}}},
      {"limits hold inside the layout",
       {{alTop, {0, 0, 10, 5}, {0, 25, 0, 0}, {0, 0, 200, 25}},
        {alClient, {0, 0, 10, 10}, {0, 0, 50, 0}, {0, 25, 50, 75}}}},
      {"more than fits leaves nothing, never less",
       {{alLeft, {0, 0, 150, 10}, {}, {0, 0, 150, 100}},
        {alLeft, {200, 0, 150, 10}, {}, {150, 0, 150, 100}},
        {alClient, {0, 0, 10, 10}, {}, {300, 0, 0, 100}}}},
      {"an unaligned child stays where it is",
       {{alNone, {7, 8, 9, 10}, {}, {7, 8, 9, 10}}, {alClient, {0, 0, 1, 1}, {}, {0, 0, 200, 100}}}},
  };
  for (const Case& c : cases) {
    TTree tree;
    TCountingNode& parent = tree.Add(nullptr, {0, 0, 200, 100});
    std::vector<TCountingNode*> children;
    parent.DisableAlign();  // as a form being loaded: one pass over all of them
    for (const Child& child : c.children) {
      TCountingNode& node = tree.Add(&parent, child.bounds);
      node.SetConstraints(child.limits);
      node.SetAlign(child.align);
      children.push_back(&node);
    }
    parent.EnableAlign();
    for (size_t i = 0; i < children.size(); ++i) {
      const TBounds& b = children[i]->Bounds();
      const TBounds& e = c.children[i].expected;
      EXPECT_EQ(b, e) << c.name << ", child " << i << ": " << b.Left << "," << b.Top << " " << b.Width << "x"
                      << b.Height;
    }
  }
}

TEST(FormsLayout, AnchoredChildrenFollowTheParentSize) {
  const TBounds origin{10, 10, 50, 20};
  struct Case {
    TAnchors anchors;
    TExtent parent;
    TBounds expected;
  } cases[] = {
      {akLeft | akTop, {300, 150}, {10, 10, 50, 20}},
      {akLeft | akTop | akRight, {300, 150}, {10, 10, 150, 20}},
      {akRight | akBottom, {300, 150}, {110, 60, 50, 20}},
      {akLeft | akTop | akRight | akBottom, {300, 150}, {10, 10, 150, 70}},
      {0, {300, 150}, {28, 20, 50, 20}},  // the centre keeps its proportion
      {akLeft | akRight, {20, 100}, {10, 10, 0, 20}},
      {akRight | akBottom, {100, 50}, {-90, -40, 50, 20}},
  };
  for (const Case& c : cases) {
    TTree tree;
    TCountingNode& parent = tree.Add(nullptr, {0, 0, 200, 100});
    TCountingNode& child = tree.Add(&parent, origin, alNone, c.anchors);
    parent.SetBounds(0, 0, c.parent.Width, c.parent.Height);
    EXPECT_EQ(child.Bounds(), c.expected) << AnchorsToText(c.anchors);
    // Back to the first size: the child is where it started, rounding included.
    parent.SetBounds(0, 0, 200, 100);
    EXPECT_EQ(child.Bounds(), origin) << AnchorsToText(c.anchors);
  }
}

TEST(FormsLayout, ConstraintsLimitRequestedBounds) {
  struct Case {
    TSizeConstraints limits;
    int width, height, expectedWidth, expectedHeight;
  } cases[] = {
      {{0, 0, 100, 0}, 150, 40, 100, 40},
      {{20, 30, 0, 0}, 5, 5, 20, 30},
      {{50, 0, 40, 0}, 45, 10, 50, 10},  // a maximum below the minimum gives way
      {{}, 5, 5, 5, 5},
  };
  for (const Case& c : cases) {
    TLayoutNode node;
    node.SetConstraints(c.limits);
    node.SetBounds(1, 2, c.width, c.height);
    EXPECT_EQ(node.Width(), c.expectedWidth);
    EXPECT_EQ(node.Height(), c.expectedHeight);
  }
  // New limits apply to the current size at once.
  TLayoutNode node;
  node.SetBounds(0, 0, 300, 300);
  node.SetConstraints({0, 0, 200, 100});
  EXPECT_EQ(node.Bounds(), (TBounds{0, 0, 200, 100}));
}

TEST(FormsLayout, DisabledAlignmentRunsOnePassWhenEnabled) {
  TTree tree;
  TCountingNode& parent = tree.Add(nullptr, {0, 0, 200, 100});
  TCountingNode& top = tree.Add(&parent, {0, 0, 10, 10}, alTop);
  TCountingNode& client = tree.Add(&parent, {0, 0, 10, 10}, alClient);
  parent.Passes = 0;
  parent.DisableAlign();
  parent.DisableAlign();
  top.SetHeight(30);
  client.SetAlign(alBottom);
  parent.SetBounds(0, 0, 300, 200);
  EXPECT_EQ(parent.Passes, 0);
  EXPECT_EQ(top.Bounds(), (TBounds{0, 0, 200, 30}));  // nothing moved yet
  parent.EnableAlign();
  EXPECT_EQ(parent.Passes, 0);
  parent.EnableAlign();
  EXPECT_EQ(parent.Passes, 1);
  EXPECT_EQ(top.Bounds(), (TBounds{0, 0, 300, 30}));
  EXPECT_EQ(client.Bounds(), (TBounds{0, 110, 300, 90}));  // keeps its height at the bottom
  // A bracket in which nothing asked for a pass runs none.
  parent.DisableAlign();
  parent.EnableAlign();
  EXPECT_EQ(parent.Passes, 1);
}

// A form-like tree designed at 96 DPI and written out at another DPI by its designer.
struct TDesigned {
  TTree tree;
  TCountingNode* root = nullptr;
  std::vector<TCountingNode*> nodes;
  explicit TDesigned(int dpi) {
    auto s = [dpi](int v) { return MulDivInt(v, dpi, 96); };
    auto b = [&](int l, int t, int w, int h) { return TBounds{s(l), s(t), s(w), s(h)}; };
    root = &tree.Add(nullptr, b(0, 0, 400, 300));
    TCountingNode& header = tree.Add(root, b(0, 0, 400, 40), alTop);
    TCountingNode& ok = tree.Add(&header, b(310, 8, 80, 24), alNone, akTop | akRight);
    TCountingNode& body = tree.Add(root, b(0, 0, 10, 10), alClient);
    TCountingNode& memo = tree.Add(&body, b(8, 8, 384, 200), alNone, akLeft | akTop | akRight | akBottom);
    TCountingNode& side = tree.Add(&body, b(0, 0, 100, 10), alRight);
    side.SetConstraints({s(60), 0, s(120), 0});
    TCountingNode& centred = tree.Add(&side, b(20, 100, 60, 40), alNone, 0);
    nodes = {root, &header, &ok, &body, &memo, &side, &centred};
  }
};

TEST(FormsLayout, ScalingATreeMatchesTheTreeDesignedAtTheNewDpi) {
  TDesigned scaled(96);
  TDesigned native(144);
  ScaleLayoutTree(*scaled.root, 144, 96);
  for (size_t i = 0; i < scaled.nodes.size(); ++i) {
    EXPECT_EQ(scaled.nodes[i]->Bounds(), native.nodes[i]->Bounds()) << "node " << i;
    EXPECT_EQ(scaled.nodes[i]->Constraints(), native.nodes[i]->Constraints()) << "node " << i;
  }
  // Anchors work from the new size: both trees follow a resize alike.
  scaled.root->SetBounds(0, 0, 660, 500);
  native.root->SetBounds(0, 0, 660, 500);
  for (size_t i = 0; i < scaled.nodes.size(); ++i)
    EXPECT_EQ(scaled.nodes[i]->Bounds(), native.nodes[i]->Bounds()) << "node " << i << " after resize";
  EXPECT_EQ(scaled.nodes[2]->Bounds().Right(), 660 - MulDivInt(10, 144, 96));
}

TEST(FormsLayout, ScalingBetweenEqualDpisChangesNothing) {
  TDesigned tree(96);
  std::vector<TBounds> before;
  for (auto* node : tree.nodes) {
    before.push_back(node->Bounds());
    node->Passes = 0;
  }
  ScaleLayoutTree(*tree.root, 96, 96);
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    EXPECT_EQ(tree.nodes[i]->Bounds(), before[i]);
    EXPECT_EQ(tree.nodes[i]->Passes, 0);
  }
}

TEST(FormsText, NamesAndNumbersConvertBothWays) {
  EXPECT_EQ(AlignFromText("alClient"), alClient);
  EXPECT_EQ(AlignFromText(" ALTOP "), alTop);
  EXPECT_EQ(AlignToText(alRight), "alRight");
  EXPECT_EQ(AnchorsFromText("[akLeft,akTop]"), akLeft | akTop);
  EXPECT_EQ(AnchorsFromText("[ akRight , akBottom ]"), akRight | akBottom);
  EXPECT_EQ(AnchorsFromText("[]"), 0);
  EXPECT_EQ(AnchorsFromText("akLeft"), akLeft);
  EXPECT_EQ(AnchorsToText(akLeft | akTop | akRight | akBottom), "[akLeft,akTop,akRight,akBottom]");
  EXPECT_EQ(AnchorsToText(0), "[]");
  EXPECT_EQ(FontStylesFromText("[fsBold]"), fsBold);
  EXPECT_EQ(FontStylesFromText("fsBold"), fsBold);
  EXPECT_EQ(FontStylesToText(fsItalic | fsStrikeOut), "[fsItalic,fsStrikeOut]");
  EXPECT_EQ(PositionFromText("poMainFormCenter"), poMainFormCenter);
  EXPECT_EQ(PositionToText(poScreenCenter), "poScreenCenter");
  EXPECT_EQ(BorderStyleFromText("bsSizeable"), bsSizeable);
  EXPECT_EQ(WindowStateFromText("wsMaximized"), TWindowState::Maximized);
  EXPECT_EQ(WindowStateToText(TWindowState::Normal), "wsNormal");
  EXPECT_EQ(SetFromText(kOpenOptionNames, "[ofOverwritePrompt,ofEnableSizing]"),
            OptionBit(ofOverwritePrompt) | OptionBit(ofEnableSizing));
  EXPECT_EQ(SetFromText(kColorDialogOptionNames, "[cdFullOpen]"), OptionBit(cdFullOpen));
  EXPECT_EQ(SetFromText(kFontDialogOptionNames, "[fdEffects,fdApplyButton]"),
            OptionBit(fdEffects) | OptionBit(fdApplyButton));

  struct ColorCase {
    const char* text;
    TColor color;
  } colors[] = {{"clBlue", 0xFF0000},        {"clred", 0x0000FF},       {"clBtnFace", clBtnFace},
                {"$000000FF", 0xFF},         {"255", 0xFF},             {"-16777201", clBtnFace},
                {"$FF000005", clWindow},     {"clNone", 0x1FFFFFFF},    {"0x00123456", 0x123456}};
  for (const ColorCase& c : colors) EXPECT_EQ(ColorFromText(c.text), c.color) << c.text;
  EXPECT_EQ(ColorToText(clBlue), "clBlue");
  EXPECT_EQ(ColorToText(clBtnFace), "clBtnFace");
  EXPECT_EQ(ColorToText(0x123456), "$00123456");
  EXPECT_EQ(ColorFromText(ColorToText(0x123456)), 0x123456);
}

TEST(FormsText, AnUnknownTextRaisesTheConvertError) {
  const char* enums[] = {"alMiddle", "", "al Client"};
  for (const char* text : enums) EXPECT_THROW(AlignFromText(text), EConvertError) << text;
  const char* sets[] = {"[akLeft,akFoo]", "[akLeft,]", "[akLeft", "akLeft]", "[,]"};
  for (const char* text : sets) EXPECT_THROW(AnchorsFromText(text), EConvertError) << text;
  const char* colors[] = {"clBlueish", "", "$GG", "$", "12abc", "$1FFFFFFFF"};
  for (const char* text : colors) EXPECT_THROW(ColorFromText(text), EConvertError) << text;
  EXPECT_THROW(PositionFromText("poCentre"), EConvertError);
  EXPECT_THROW(EnumToText(kAlignNames, 42), EConvertError);
  try {
    BorderStyleFromText("bsThick");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'bsThick' is not a valid TFormBorderStyle value");
  }
}

}  // namespace
