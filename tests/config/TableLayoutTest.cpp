// The table layout without windows: fake controls that keep their params and size limits, a
// fake container, and the measure and arrange passes over them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/TableLayout.h"

namespace {

class TFakeControl : public ITableLayoutControl {
 public:
  std::string Name;
  int P[8] = {};
  bool FixedWidth = false, FixedHeight = false;
  int Begins = 0, Ends = 0;
  unsigned Flags = 0;
  // Widths above this are not taken (a control that adjusts the value it is given).
  int RefuseWidthAbove = 0;
  int Sets = 0;

  int GetLayoutParam(TLayoutParam p) const override { return P[p]; }
  void SetLayoutParam(TLayoutParam p, int value) override {
    ++Sets;
    if (p == lpWidth && RefuseWidthAbove > 0 && value > RefuseWidthAbove) value = RefuseWidthAbove;
    P[p] = value;
  }
  bool IsFixedWidth() const override { return FixedWidth; }
  bool IsFixedHeight() const override { return FixedHeight; }
  void BeginLayout() override { ++Begins; }
  void EndLayout() override { ++Ends; }
  unsigned GetLayoutFlags() const override { return Flags; }
  std::string GetLayoutPath() const override { return "/panel/" + Name; }
};

class TFakeHost : public ITableLayoutHost {
 public:
  int P[8] = {};
  int ClientWidth = 0, ClientHeight = 0;
  int TopOffset = 0;
  bool Sizing = false;
  int SizingWrites = 0;
  std::vector<std::string> Log;

  int GetHostParam(TLayoutParam p) const override { return P[p]; }
  void SetHostParam(TLayoutParam p, int value) override {
    P[p] = value;
    if (Sizing) ++SizingWrites;
  }
  int GetAvailableWidth() const override { return ClientWidth; }
  int GetAvailableHeight() const override { return ClientHeight; }
  int GetTopOffset() const override { return TopOffset; }
  void RefreshSizeReaders(bool, bool) override {}
  void SetSizingOwnBounds(bool sizing) override { Sizing = sizing; }
  std::string GetLayoutPath() const override { return "/panel"; }
  void LogLayoutFault(const std::string& line) override { Log.push_back(line); }
};

// A container with named fake controls.
struct TFixture {
  TFakeHost Host;
  std::map<std::string, std::unique_ptr<TFakeControl>> Controls;
  TTableLayout Layout{Host};

  TFakeControl& Add(const std::string& name, int width, int height, int minW = 0, int maxW = 0, int minH = 0,
                    int maxH = 0) {
    auto c = std::make_unique<TFakeControl>();
    c->Name = name;
    c->P[lpWidth] = width;
    c->P[lpHeight] = height;
    c->P[lpMinWidth] = minW;
    c->P[lpMaxWidth] = maxW;
    c->P[lpMinHeight] = minH;
    c->P[lpMaxHeight] = maxH;
    TFakeControl& ref = *c;
    Controls[name] = std::move(c);
    return ref;
  }
  void Build(TTableSpec spec) {
    Layout.Build(std::move(spec), [this](const std::string& name) -> ITableLayoutControl* {
      auto it = Controls.find(name);
      return it == Controls.end() ? nullptr : it->second.get();
    });
  }
  TFakeControl& operator[](const std::string& name) { return *Controls.at(name); }
};

TTableCellSpec Cell(const std::string& name, int colspan = 1, int rowspan = 1) {
  TTableCellSpec c;
  c.Name = name;
  c.ColSpan = colspan;
  c.RowSpan = rowspan;
  return c;
}

TEST(TableLayout, AlignmentAndSyncTextsAreExact) {
  EXPECT_EQ(ParseHAlign("left"), tlStart);
  EXPECT_EQ(ParseHAlign("center"), tlCenter);
  EXPECT_EQ(ParseHAlign("Center"), tlNone);
  EXPECT_EQ(ParseHAlign("middle"), tlNone);
  EXPECT_EQ(ParseVAlign("middle"), tlCenter);
  EXPECT_EQ(ParseVAlign("bottom"), tlEnd);
  EXPECT_EQ(ParseVAlign("fill"), tlFill);
  EXPECT_EQ(ParseTableSyncFlags("MinWidth;MaxWidth;Width;MinHeight;Height"),
            tsMinWidth | tsMaxWidth | tsWidth | tsMinHeight | tsHeight);
  EXPECT_EQ(ParseTableSyncFlags("Width; Height"), tsWidth);  // no blanks inside entries
  EXPECT_EQ(ParseTableSyncFlags("ClientWidth"), 0);
}

// The band arithmetic of the measure and arrange passes, one case per edge.
TEST(TableLayout, BandArithmetic) {
  {  // maxima 80 and 100 over minimum 50: the smaller maximum; a cell without one: unbounded
    TBands b;
    b.Resize(1);
    FoldSingleCell(b, 0, 50, 80, false);
    FoldSingleCell(b, 0, 50, 100, false);
    EXPECT_EQ(b.Minimum[0], 50);
    EXPECT_EQ(b.Maximum[0], 80);
    FoldSingleCell(b, 0, 50, 0, true);
    EXPECT_EQ(b.Maximum[0], -1);
    FoldSingleCell(b, 0, 50, 60, false);
    EXPECT_EQ(b.Maximum[0], -1) << "an unbounded band stays unbounded";
  }
  {  // colspan 3, minimum 120, spacing 10 over 20/20/20 without maxima: first fit takes 40
    TBands b;
    b.Resize(3);
    b.Minimum = {20, 20, 20};
    b.Maximum = {-1, -1, -1};
    FoldSpanningCell(b, 120, 0, 0, 3, 10, true);
    EXPECT_EQ(b.Minimum, (std::vector<int>{60, 20, 20}));
  }
  {  // the same over maxima 30: each rises to 30, the 10 left go to the last band
    TBands b;
    b.Resize(3);
    b.Minimum = {20, 20, 20};
    b.Maximum = {30, 30, 30};
    GrowMinimaFirstFit(b, 40, 0, 3);
    EXPECT_EQ(b.Minimum, (std::vector<int>{30, 30, 40}));
    EXPECT_EQ(b.Maximum, (std::vector<int>{30, 30, 40}));
  }
  {  // justify growing 3 unbounded bands by 10: 3, 3, 3 and the remainder to the first
    TBands b;
    b.Resize(3);
    GrowBandsEvenly(b, 10, 0, 3);
    EXPECT_EQ(b.Size, (std::vector<int>{4, 3, 3}));
  }
  {  // growth stops at a band's maximum and goes on in the others
    TBands b;
    b.Resize(2);
    b.Maximum = {2, 0};
    GrowBandsEvenly(b, 10, 0, 2);
    EXPECT_EQ(b.Size, (std::vector<int>{2, 8}));
  }
  {  // a spanning maximum below the bands' maxima shrinks them evenly, never below the minima
    TBands b;
    b.Resize(2);
    b.Minimum = {10, 40};
    b.Maximum = {50, 50};
    FoldSpanningCell(b, 50, 70, 0, 2, 0, false);
    EXPECT_EQ(b.Maximum[0] + b.Maximum[1], 70);
    EXPECT_GE(b.Maximum[1], 40);
  }
  // fill: the leftover is shared by as many gaps as there are bands; center: no margins counted
  EXPECT_EQ(BandGap(tlFill, 300, 5, {50, 60, 70}), 40);
  EXPECT_EQ(BandGap(tlStart, 300, 5, {50, 60, 70}), 5);
  EXPECT_EQ(BandStart(tlFill, 320, 10, 10, {50, 60, 70}, 40), 10);
  EXPECT_EQ(BandStart(tlCenter, 320, 10, 10, {50, 60, 70}, 10), (320 - 200) / 2);
  EXPECT_EQ(BandStart(tlEnd, 320, 10, 10, {50, 60, 70}, 10), 320 - 200 - 10);
  EXPECT_EQ(BandStart(tlNone, 320, 10, 10, {50, 60, 70}, 10), 0);
}

// Whole tables over fake controls.
TEST(TableLayout, ArrangesTheEdgeCasesOfTheDescriptions) {
  {  // the dialog button row: justify, even_up, spacing 10; the cell with lmargin 7
    TFixture f;
    f.Add("ok", 75, 23, 75, 0, 23, 23);
    f.Add("cancel", 75, 23, 90, 0, 23, 23);
    f.Add("apply", 75, 23, 60, 0, 23, 23);
    TTableSpec t;
    t.HAlign = tlJustify;
    t.HEven = true;
    t.HSpacing = 10;
    t.SyncFlags = ParseTableSyncFlags("MinWidth;MaxWidth;Width;MinHeight;Height");
    TTableCellSpec ok = Cell("ok");
    ok.LMargin = 7;
    ok.HAlign = tlJustify;
    TTableCellSpec cancel = Cell("cancel"), apply = Cell("apply");
    cancel.HAlign = apply.HAlign = tlJustify;
    t.Rows.push_back({"0", {ok, cancel, apply}});
    f.Build(t);
    f.Host.ClientWidth = 0;
    f.Layout.Relayout(true);
    EXPECT_EQ(f.Layout.Columns().Minimum, (std::vector<int>{97, 90, 90}));
    EXPECT_EQ(f.Host.P[lpMinWidth], 97 + 90 + 90 + 20);
    EXPECT_EQ(f.Host.P[lpMaxWidth], 97 + 90 + 90 + 20);
    EXPECT_EQ(f["ok"].P[lpLeft], 7);
    EXPECT_EQ(f["ok"].P[lpWidth], 90);
    EXPECT_EQ(f["cancel"].P[lpLeft], 97 + 10);
    EXPECT_EQ(f["apply"].P[lpLeft], 97 + 10 + 90 + 10);
    EXPECT_EQ(f["apply"].P[lpWidth], 90);
    EXPECT_EQ(f.Host.P[lpHeight], 23);
    EXPECT_EQ(f.Host.P[lpWidth], 0) << "justify clears the Width sync";
  }
  {  // a dummy cell, then a control of fixed width: the first column takes all the extra
    TFixture f;
    f.Add("button", 80, 20, 80, 80);
    TTableSpec t;
    t.HAlign = tlJustify;
    t.LMargin = t.RMargin = 10;
    t.Rows.push_back({"0", {Cell("dummy"), Cell("button")}});
    f.Build(t);
    f.Host.ClientWidth = 400;
    f.Layout.Relayout(true);
    EXPECT_EQ(f["button"].P[lpLeft] + f["button"].P[lpWidth], 400 - 10);
  }
  {  // fill with 300 pixels between the margins: gap 40, content from the left margin
    TFixture f;
    f.Add("a", 50, 10);
    f.Add("b", 60, 10);
    f.Add("c", 70, 10);
    TTableSpec t;
    t.HAlign = tlFill;
    t.LMargin = t.RMargin = 10;
    t.Rows.push_back({"0", {Cell("a"), Cell("b"), Cell("c")}});
    f.Build(t);
    f.Host.ClientWidth = 320;
    f.Layout.Relayout(true);
    EXPECT_EQ(f["a"].P[lpLeft], 10);
    EXPECT_EQ(f["b"].P[lpLeft], 10 + 50 + 40);
    EXPECT_EQ(f["c"].P[lpLeft], 10 + 50 + 40 + 60 + 40);
  }
  {  // valign bottom, bmargin 5, row height 40, control height 20: top = y + 15
    TFixture f;
    f.Add("tall", 10, 40);
    f.Add("low", 10, 20);
    TTableSpec t;
    t.TMargin = 3;
    f.Host.TopOffset = 3;
    TTableCellSpec low = Cell("low");
    low.VAlign = tlEnd;
    low.BMargin = 5;
    t.Rows.push_back({"0", {Cell("tall"), low}});
    f.Build(t);
    f.Layout.Relayout(true);
    EXPECT_EQ(f["low"].P[lpTop], 3 + 15);
  }
  {  // a width the control cannot take (maximum below the cell): left at its width
    TFixture f;
    f.Add("wide", 200, 10);
    f.Add("narrow", 30, 10, 0, 50);
    TTableSpec t;
    TTableCellSpec narrow = Cell("narrow");
    narrow.HAlign = tlJustify;
    t.Rows.push_back({"0", {Cell("wide")}});
    t.Rows.push_back({"1", {narrow}});
    f.Build(t);
    f.Layout.Relayout(true);
    EXPECT_EQ(f["narrow"].P[lpWidth], 30);
  }
}

TEST(TableLayout, RowspanGridAndClipping) {
  TFixture f;
  for (const char* n : {"a", "b", "c", "d", "e"}) f.Add(n, 10, 10);
  TTableSpec t;
  // "a" spans two rows; row 1 starts after it, and "e" (colspan 3) is pushed past the last column.
  t.Rows.push_back({"0", {Cell("a", 1, 2), Cell("b"), Cell("c")}});
  t.Rows.push_back({"1", {Cell("d"), Cell("e", 3)}});
  f.Build(t);
  ASSERT_EQ(f.Layout.RowCount(), 2);
  ASSERT_EQ(f.Layout.ColCount(), 4);
  EXPECT_EQ(f.Layout.Slot(1, 0).Control, &f["a"]);
  EXPECT_EQ(f.Layout.Slot(1, 0).AnchorRow, 0);
  EXPECT_EQ(f.Layout.Slot(1, 1).Control, &f["d"]);
  EXPECT_EQ(f.Layout.Slot(1, 2).Control, &f["e"]);
  EXPECT_EQ(f.Layout.Slot(1, 3).Control, &f["e"]);
  EXPECT_EQ(f.Layout.Slot(1, 2).ColSpan, 2) << "clipped to the grid";
  EXPECT_EQ(f.Layout.Slot(1, 2).RowSpan, 1);
  EXPECT_EQ(f.Layout.Slot(0, 3).Cell, nullptr);
  f.Layout.Relayout(true);  // under ASan: nothing read or written outside the bands
  EXPECT_EQ(f["e"].P[lpLeft], f["d"].P[lpLeft] + 10);
}

TEST(TableLayout, SubObjectsThatAreNoRowOrCellAreSkippedAndLogged) {
  TFixture f;
  f.Add("a", 10, 10);
  f.Add("b", 10, 10);
  TTableSpec t;
  TTableRowSpec junk;
  junk.Name = "note";
  junk.IsRow = false;
  t.Rows.push_back(junk);
  TTableCellSpec notCell = Cell("comment");
  notCell.IsCell = false;
  t.Rows.push_back({"1", {Cell("a"), notCell, Cell("b")}});
  f.Build(t);
  ASSERT_EQ(f.Host.Log.size(), 2u);
  EXPECT_NE(f.Host.Log[0].find("note"), std::string::npos);
  EXPECT_NE(f.Host.Log[1].find("comment"), std::string::npos);
  EXPECT_EQ(f.Layout.Slot(1, 0).Control, &f["a"]);
  f.Layout.Relayout(true);
  EXPECT_EQ(f["a"].Begins, 1);
  EXPECT_EQ(f["a"].Ends, 1);
}

TEST(TableLayout, ARefusingControlEndsThePassWithOneLogLine) {
  TFixture f;
  f.Add("wide", 200, 10);
  TFakeControl& stubborn = f.Add("stubborn", 30, 10);
  stubborn.RefuseWidthAbove = 100;
  TTableSpec t;
  TTableCellSpec c = Cell("stubborn");
  c.HAlign = tlJustify;
  t.Rows.push_back({"0", {Cell("wide")}});
  t.Rows.push_back({"1", {c}});
  f.Build(t);
  f.Layout.Relayout(true);
  EXPECT_EQ(stubborn.P[lpWidth], 100) << "the bounds it took stay";
  EXPECT_LE(stubborn.Sets, 4 * (TTableLayout::kMaxRestarts + 1));
  ASSERT_EQ(f.Host.Log.size(), 1u);
  EXPECT_NE(f.Host.Log[0].find("/panel/stubborn"), std::string::npos);
  EXPECT_EQ(stubborn.Ends, 1);
}

TEST(TableLayout, PendingChangesBoundTheRelayoutLoop) {
  TFixture f;
  TFakeControl& busy = f.Add("busy", 10, 10);
  busy.Flags = kPendingLimits | 0x20;  // never settles
  TTableSpec t;
  t.Rows.push_back({"0", {Cell("busy")}});
  f.Build(t);
  f.Layout.Relayout(false);
  EXPECT_EQ(busy.Begins, TTableLayout::kMaxRestarts);
}

TEST(TableLayout, DPIChangeRescalesLimitsAndBands) {
  TFixture f;
  f.Add("a", 80, 20, 80, 80, 20, 20);
  TTableSpec t;
  t.Rows.push_back({"0", {Cell("a")}});
  f.Build(t);
  f.Layout.MeasureTable();
  f.Layout.DPIChanged(144, 96);
  EXPECT_EQ(f.Layout.MinWidth(), 120);
  EXPECT_EQ(f.Layout.Columns().Maximum[0], 120);
  EXPECT_EQ(f.Layout.Rows().Minimum[0], 30);
}

}  // namespace
