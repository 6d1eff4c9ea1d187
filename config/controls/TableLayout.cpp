#include "config/controls/TableLayout.h"

#include <algorithm>
#include <cstdint>

#include "config/forms/FormsLayout.h"

int ParseHAlign(const std::string& text) {
  if (text == "left") return tlStart;
  if (text == "center") return tlCenter;
  if (text == "right") return tlEnd;
  if (text == "justify") return tlJustify;
  if (text == "fill") return tlFill;
  return tlNone;
}

int ParseVAlign(const std::string& text) {
  if (text == "top") return tlStart;
  if (text == "middle") return tlCenter;
  if (text == "bottom") return tlEnd;
  if (text == "justify") return tlJustify;
  if (text == "fill") return tlFill;
  return tlNone;
}

uint8_t ParseTableSyncFlags(const std::string& sync) {
  const std::string s = ";" + sync + ";";
  static const struct {
    const char* name;
    uint8_t flag;
  } entries[] = {{";Width;", tsWidth},       {";Height;", tsHeight},       {";MinWidth;", tsMinWidth},
                 {";MinHeight;", tsMinHeight}, {";MaxWidth;", tsMaxWidth}, {";MaxHeight;", tsMaxHeight}};
  uint8_t flags = 0;
  for (const auto& e : entries)
    if (s.find(e.name) != std::string::npos) flags |= e.flag;
  return flags;
}

int TableRowCount(const TTableSpec& table) {
  int64_t count = static_cast<int64_t>(table.Rows.size());
  for (size_t i = 0; i < table.Rows.size(); ++i) {
    if (!table.Rows[i].IsRow) continue;
    int span = 1;
    for (const TTableCellSpec& cell : table.Rows[i].Cells)
      if (cell.IsCell) span = std::max(span, cell.RowSpan);
    count = std::max<int64_t>(count, static_cast<int64_t>(i) + span);
  }
  return static_cast<int>(std::min<int64_t>(count, INT32_MAX));
}

int TableColCount(const TTableSpec& table) {
  int64_t count = 0;
  for (const TTableRowSpec& row : table.Rows) {
    if (!row.IsRow) continue;
    int64_t sum = 0;
    // A sub-object that is no cell still takes its column.
    for (const TTableCellSpec& cell : row.Cells) sum += cell.IsCell ? std::max(cell.ColSpan, 1) : 1;
    count = std::max(count, sum);
  }
  return static_cast<int>(std::min<int64_t>(count, INT32_MAX));
}

void TBands::Resize(int count) {
  Minimum.assign(count, 0);
  Maximum.assign(count, 0);
  Size.assign(count, 0);
}

// ---- band helpers ----

void FoldSingleCell(TBands& b, int band, int min, int max, bool unbounded) {
  int& bmin = b.Minimum[band];
  int& bmax = b.Maximum[band];
  bmin = std::max(bmin, min);
  if (bmax > 0 && bmax < min) bmax = min;
  if (bmax == -1) return;
  if (unbounded) {
    bmax = -1;
    return;
  }
  const int m = std::max(max, bmin);
  if (bmax == 0 || bmax > m) bmax = m;
}

void GrowMinimaFirstFit(TBands& b, int extra, int first, int count) {
  for (int i = first; i < first + count && extra > 0; ++i) {
    const int max = b.Maximum[i];
    if (!(max <= 0 || max > b.Minimum[i])) continue;
    const int take = max <= 0 ? extra : std::min(extra, max - b.Minimum[i]);
    b.Minimum[i] += take;
    extra -= take;
  }
  if (extra > 0) {
    const int last = first + count - 1;
    b.Minimum[last] += extra;
    b.Maximum[last] = b.Minimum[last];
  }
}

void ShrinkMaximaEvenly(TBands& b, int excess, int first, int count) {
  bool found = true;
  while (excess > 0 && found) {
    found = false;
    int step = excess / count;
    if (step == 0) step = excess;
    for (int i = first; i < first + count; ++i)
      if (b.Maximum[i] > b.Minimum[i]) step = std::min(step, b.Maximum[i] - b.Minimum[i]);
    for (int i = first; i < first + count && excess > 0; ++i) {
      const int min = b.Minimum[i], max = b.Maximum[i];
      if ((min == 0 && max > step) || (min > 0 && max - step >= min)) {
        b.Maximum[i] -= step;
        excess -= step;
        found = true;
      }
    }
  }
}

void FoldSpanningCell(TBands& b, int min, int max, int first, int count, int spacing, bool unbounded) {
  int have = spacing * (count - 1);
  for (int i = first; i < first + count; ++i) have += b.Minimum[i];
  if (have < min) GrowMinimaFirstFit(b, min - have, first, count);

  int total = spacing * (count - 1);
  std::vector<int> open;
  for (int i = first; i < first + count; ++i) {
    if (b.Maximum[i] > 0)
      total += b.Maximum[i];
    else
      open.push_back(i);
  }
  if (unbounded) {
    for (int i : open) b.Maximum[i] = -1;
    return;
  }
  if (total > max) {
    if (open.empty()) {
      ShrinkMaximaEvenly(b, total - max, first, count);
      return;
    }
    int i = first + count - 1;
    while (i >= first && total > max) {
      if (b.Maximum[i] > 0) total -= b.Maximum[i];
      --i;
    }
    const int u = open.front();
    if (i >= u)
      b.Maximum[u] = std::max(b.Minimum[u], max - total);
    else if (i < first)
      b.Maximum[first] = std::max(b.Minimum[first], max);
    else
      b.Maximum[i + 1] = std::max(b.Minimum[i + 1], max - total);
    return;
  }
  for (int i : open) b.Maximum[i] = b.Minimum[i];
}

void GrowBandsEvenly(TBands& b, int extra, int first, int count) {
  std::vector<bool> growable(static_cast<size_t>(count));
  int growing = 0;
  for (int i = 0; i < count; ++i) {
    const int band = first + i;
    growable[i] = b.Maximum[band] == 0 || b.Maximum[band] > b.Size[band];
    growing += growable[i] ? 1 : 0;
  }
  while (extra > 0 && growing > 0) {
    int step = extra / growing;
    if (step == 0) step = extra;
    for (int i = 0; i < count; ++i) {
      const int band = first + i;
      if (b.Size[band] < b.Maximum[band]) step = std::min(step, b.Maximum[band] - b.Size[band]);
    }
    for (int i = 0; i < count && extra > 0; ++i) {
      if (!growable[i]) continue;
      const int band = first + i;
      b.Size[band] += step;
      if (b.Maximum[band] > 0 && b.Size[band] >= b.Maximum[band]) {
        growable[i] = false;
        --growing;
      }
      extra -= step;
    }
  }
}

void FitCellIntoBands(TBands& b, int need, int spacing, int first, int count) {
  if (count > 1) {
    int have = spacing * (count - 1), maxSum = spacing * (count - 1);
    bool open = false;
    for (int i = first; i < first + count; ++i) {
      have += b.Size[i];
      maxSum += b.Maximum[i];
      open = open || b.Maximum[i] == 0;
    }
    if (have < need && (open || maxSum >= need)) GrowBandsEvenly(b, need - have, first, count);
    return;
  }
  if (b.Size[first] < need && (b.Maximum[first] == 0 || b.Maximum[first] >= need)) b.Size[first] = need;
}

static int SumOf(const std::vector<int>& sizes) {
  int sum = 0;
  for (int s : sizes) sum += s;
  return sum;
}

int BandGap(int code, int available, int spacing, const std::vector<int>& sizes) {
  if (code == tlFill && !sizes.empty())
    return (available - SumOf(sizes)) / static_cast<int>(sizes.size());
  return spacing;
}

int BandStart(int code, int available, int startMargin, int endMargin, const std::vector<int>& sizes, int gap) {
  const int content = SumOf(sizes) + gap * (static_cast<int>(sizes.size()) - 1);
  switch (code) {
    case tlStart:
    case tlJustify:
    case tlFill:
      return startMargin;
    case tlCenter:
      return (available - content) / 2;
    case tlEnd:
      return available - content - endMargin;
    default:
      return 0;
  }
}

// ---- the grid ----

void TTableLayout::Clear() {
  FGrid.clear();
  FRowCount = FColCount = 0;
  FCols.Resize(0);
  FRows.Resize(0);
}

int TTableLayout::NextFreeColumn(int row, int from) const {
  int col = std::max(from, 0);
  while (col < FColCount && Slot(row, col).Cell) ++col;
  return std::min(col, FColCount);
}

void TTableLayout::Build(TTableSpec table, const std::function<ITableLayoutControl*(const std::string&)>& resolve) {
  Clear();
  FTable = std::move(table);
  if (FTable.HAlign == tlCenter || FTable.HAlign == tlJustify || FTable.HAlign == tlFill)
    FTable.SyncFlags &= static_cast<uint8_t>(~tsWidth);
  if (FTable.VAlign == tlCenter || FTable.VAlign == tlJustify || FTable.VAlign == tlFill)
    FTable.SyncFlags &= static_cast<uint8_t>(~tsHeight);
  FRowCount = TableRowCount(FTable);
  FColCount = TableColCount(FTable);
  if (FRowCount == 0 || FColCount == 0) {
    FRowCount = FColCount = 0;
    return;
  }
  FGrid.assign(static_cast<size_t>(FRowCount) * FColCount, TGridSlot{});
  for (int i = 0; i < static_cast<int>(FTable.Rows.size()); ++i) {
    const TTableRowSpec& row = FTable.Rows[i];
    if (!row.IsRow) {
      FHost.LogLayoutFault(FHost.GetLayoutPath() + ";table;skipped sub-object that is no row;" + row.Name);
      continue;
    }
    int col = NextFreeColumn(i, 0);
    for (const TTableCellSpec& cell : row.Cells) {
      if (col >= FColCount) break;
      if (!cell.IsCell) {
        FHost.LogLayoutFault(FHost.GetLayoutPath() + ";table;skipped sub-object that is no cell;" + cell.Name);
        col = NextFreeColumn(i, col + 1);
        continue;
      }
      ITableLayoutControl* control = resolve ? resolve(cell.Name) : nullptr;
      // A span pushed past the last column or row (by the cells before it or a rowspan from
      // above) is clipped to the grid.
      const int colSpan = static_cast<int>(std::min<int64_t>(std::max(cell.ColSpan, 1), FColCount - col));
      const int rowSpan = static_cast<int>(std::min<int64_t>(std::max(cell.RowSpan, 1), FRowCount - i));
      for (int r = i; r < i + rowSpan; ++r)
        for (int c = col; c < col + colSpan; ++c) At(r, c) = TGridSlot{&cell, control, i, col, colSpan, rowSpan};
      col = NextFreeColumn(i, col + colSpan);
    }
  }
  FCols.Resize(FColCount);
  FRows.Resize(FRowCount);
}

bool TTableLayout::IsPlaced(int row, int col) const {
  const TGridSlot& s = Slot(row, col);
  return s.Cell && s.Control && s.AnchorRow == row && s.AnchorCol == col;
}

bool TTableLayout::AnyChildHasFlags(unsigned mask) const {
  for (const TGridSlot& s : FGrid)
    if (s.Cell && s.Control && (s.Control->GetLayoutFlags() & mask) != 0) return true;
  return false;
}

bool TTableLayout::AlignsBySize(bool widthChanged, bool heightChanged) const {
  auto bySize = [](int code) { return code >= tlCenter && code <= tlFill; };
  return (widthChanged && bySize(FTable.HAlign)) || (heightChanged && bySize(FTable.VAlign));
}

void TTableLayout::DPIChanged(int numerator, int denominator) {
  auto scale = [&](int& v) {
    if (v != 0) v = MulDivInt(v, numerator, denominator);
  };
  for (int* v : {&FMinWidth, &FMaxWidth, &FMinHeight, &FMaxHeight}) scale(*v);
  for (TBands* b : {&FCols, &FRows})
    for (std::vector<int>* a : {&b->Minimum, &b->Maximum, &b->Size})
      for (int& v : *a) scale(v);
}

// ---- measure ----

namespace {

// Sums the bands into the table's limits; an unbounded band leaves the table unbounded.
void SumBands(TBands& b, int startMargin, int endMargin, int spacing, int& min, int& max) {
  const int fixed = startMargin + endMargin + spacing * (b.Count() - 1);
  min = fixed;
  int maxSum = fixed;
  bool bounded = true;
  for (int i = 0; i < b.Count(); ++i) {
    if (b.Maximum[i] == -1) b.Maximum[i] = 0;
    min += b.Minimum[i];
    maxSum += b.Maximum[i];
    bounded = bounded && b.Maximum[i] > 0;
  }
  max = bounded ? maxSum : 0;
}

void EqualizeBands(TBands& b) {
  int largest = 0;
  for (int m : b.Minimum) largest = std::max(largest, m);
  for (int i = 0; i < b.Count(); ++i) b.Minimum[i] = b.Maximum[i] = largest;
}

}  // namespace

void TTableLayout::MeasureTable() {
  if (FRowCount == 0 || FColCount == 0) return;
  std::fill(FCols.Minimum.begin(), FCols.Minimum.end(), 0);
  std::fill(FCols.Maximum.begin(), FCols.Maximum.end(), 0);
  std::fill(FRows.Minimum.begin(), FRows.Minimum.end(), 0);
  std::fill(FRows.Maximum.begin(), FRows.Maximum.end(), 0);
  const bool hEven = FTable.HEven, vEven = FTable.VEven;

  auto forEachPlaced = [&](auto&& visit) {
    for (int r = 0; r < FRowCount; ++r)
      for (int c = 0; c < FColCount; ++c)
        if (IsPlaced(r, c)) visit(Slot(r, c), r, c);
  };

  forEachPlaced([&](const TGridSlot& s, int r, int c) {
    const TTableCellSpec& cell = *s.Cell;
    ITableLayoutControl& ctl = *s.Control;
    if (s.ColSpan == 1) {
      const int margins = hEven ? 0 : cell.LMargin + cell.RMargin;
      const int maxW = ctl.GetLayoutParam(lpMaxWidth);
      FoldSingleCell(FCols, c, ctl.GetLayoutParam(lpMinWidth) + margins, maxW + margins, maxW == 0);
    }
    if (s.RowSpan == 1) {
      const int margins = vEven ? 0 : cell.TMargin + cell.BMargin;
      const int maxH = ctl.GetLayoutParam(lpMaxHeight);
      FoldSingleCell(FRows, r, ctl.GetLayoutParam(lpMinHeight) + margins, maxH + margins, maxH == 0);
    }
  });
  forEachPlaced([&](const TGridSlot& s, int r, int c) {
    const TTableCellSpec& cell = *s.Cell;
    ITableLayoutControl& ctl = *s.Control;
    if (s.ColSpan > 1) {
      const int margins = cell.LMargin + cell.RMargin;
      const int maxW = ctl.GetLayoutParam(lpMaxWidth);
      FoldSpanningCell(FCols, ctl.GetLayoutParam(lpMinWidth) + margins, maxW + margins, c, s.ColSpan,
                       FTable.HSpacing, maxW == 0);
    }
    if (s.RowSpan > 1) {
      const int margins = cell.TMargin + cell.BMargin;
      const int maxH = ctl.GetLayoutParam(lpMaxHeight);
      FoldSpanningCell(FRows, ctl.GetLayoutParam(lpMinHeight) + margins, maxH + margins, r, s.RowSpan,
                       FTable.VSpacing, maxH == 0);
    }
  });
  if (hEven) {
    EqualizeBands(FCols);
    forEachPlaced([&](const TGridSlot& s, int, int c) {
      if (s.ColSpan != 1) return;
      FCols.Minimum[c] = std::max(FCols.Minimum[c], s.Cell->LMargin + FCols.Minimum[c] + s.Cell->RMargin);
      FCols.Maximum[c] = FCols.Minimum[c];
    });
  }
  if (vEven) {
    EqualizeBands(FRows);
    forEachPlaced([&](const TGridSlot& s, int r, int) {
      if (s.RowSpan != 1) return;
      FRows.Minimum[r] = std::max(FRows.Minimum[r], s.Cell->TMargin + FRows.Minimum[r] + s.Cell->BMargin);
      FRows.Maximum[r] = FRows.Minimum[r];
    });
  }
  SumBands(FCols, FTable.LMargin, FTable.RMargin, FTable.HSpacing, FMinWidth, FMaxWidth);
  if (FTable.SyncFlags & tsMinWidth) FHost.SetHostParam(lpMinWidth, FMinWidth);
  if (FTable.SyncFlags & tsMaxWidth) FHost.SetHostParam(lpMaxWidth, FMaxWidth);
  SumBands(FRows, FHost.GetTopOffset(), FTable.BMargin, FTable.VSpacing, FMinHeight, FMaxHeight);
  if (FTable.SyncFlags & tsMinHeight) FHost.SetHostParam(lpMinHeight, FMinHeight);
  if (FTable.SyncFlags & tsMaxHeight) FHost.SetHostParam(lpMaxHeight, FMaxHeight);
}

// ---- arrange ----

bool TTableLayout::SetControlBound(ITableLayoutControl& control, TLayoutParam param, int value) {
  int expected[4] = {control.GetLayoutParam(lpLeft), control.GetLayoutParam(lpTop),
                     control.GetLayoutParam(lpWidth), control.GetLayoutParam(lpHeight)};
  expected[param] = value;
  control.SetLayoutParam(param, value);
  for (int p = lpLeft; p <= lpHeight; ++p)
    if (control.GetLayoutParam(static_cast<TLayoutParam>(p)) != expected[p]) {
      FRefusing = &control;
      // Once the restarts are used up the control keeps what it took and the pass goes on.
      return FRestartsExhausted;
    }
  return true;
}

bool TTableLayout::PlaceCell(const TGridSlot& s, int x, int y, int colGap, int rowGap) {
  const TTableCellSpec& cell = *s.Cell;
  ITableLayoutControl& ctl = *s.Control;
  const int col = s.AnchorCol, row = s.AnchorRow;
  int spanW = FCols.Size[col];
  if (s.ColSpan >= 2) {
    spanW = colGap * (s.ColSpan - 1);
    for (int c = col; c < col + s.ColSpan; ++c) spanW += FCols.Size[c];
  }
  int left = 0;
  bool hasLeft = true;
  switch (cell.HAlign) {
    case tlStart: case tlJustify: case tlFill: left = x + cell.LMargin; break;
    case tlCenter: left = x + cell.LMargin + (spanW - ctl.GetLayoutParam(lpWidth)) / 2; break;
    case tlEnd: left = x + spanW - cell.RMargin - ctl.GetLayoutParam(lpWidth); break;
    default: hasLeft = false;
  }
  if (hasLeft && !SetControlBound(ctl, lpLeft, left)) return false;
  if (s.ColSpan > 1 || cell.HAlign == tlJustify) {
    const int w = spanW - cell.LMargin - cell.RMargin;
    const int maxW = ctl.GetLayoutParam(lpMaxWidth);
    if (!ctl.IsFixedWidth() && (maxW == 0 || maxW >= w) && !SetControlBound(ctl, lpWidth, w)) return false;
  }
  int spanH = FRows.Size[row];
  if (s.RowSpan >= 2) {
    spanH = rowGap * (s.RowSpan - 1);
    for (int r = row; r < row + s.RowSpan; ++r) spanH += FRows.Size[r];
  }
  int top = 0;
  bool hasTop = true;
  switch (cell.VAlign) {
    case tlStart: case tlJustify: case tlFill: top = y + cell.TMargin; break;
    case tlCenter: top = y + cell.TMargin + (spanH - ctl.GetLayoutParam(lpHeight)) / 2; break;
    case tlEnd: top = y + spanH - cell.BMargin - ctl.GetLayoutParam(lpHeight); break;
    default: hasTop = false;
  }
  if (hasTop && !SetControlBound(ctl, lpTop, top)) return false;
  if (s.RowSpan > 1 || cell.VAlign == tlJustify) {
    const int h = spanH - cell.TMargin - cell.BMargin;
    const int maxH = ctl.GetLayoutParam(lpMaxHeight);
    if (!ctl.IsFixedHeight() && (maxH == 0 || maxH >= h) && !SetControlBound(ctl, lpHeight, h)) return false;
  }
  return true;
}

void TTableLayout::ArrangeTable() {
  if (FRowCount == 0 || FColCount == 0) return;
  for (int r = 0; r < FRowCount; ++r)
    for (int c = 0; c < FColCount; ++c)
      if (IsPlaced(r, c)) Slot(r, c).Control->BeginLayout();

  const int h = FTable.HAlign, v = FTable.VAlign;
  const bool hBySize = h >= tlCenter && h <= tlFill, vBySize = v >= tlCenter && v <= tlFill;
  if (hBySize || vBySize) FHost.RefreshSizeReaders(hBySize, vBySize);
  int W = hBySize ? FHost.GetAvailableWidth() : 0;
  int H = vBySize ? FHost.GetAvailableHeight() : 0;

  FRestartsExhausted = false;
  FRefusing = nullptr;
  for (int restarts = 0;; ++restarts) {
    if (restarts == kMaxRestarts) FRestartsExhausted = true;
    if (AnyChildHasFlags(kPendingLimits)) MeasureTable();
    FCols.Size = FCols.Minimum;
    FRows.Size = FRows.Minimum;
    auto justify = [&](TBands& bands, int& avail, TLayoutParam minP, TLayoutParam maxP, int tableMin) {
      const int minParam = FHost.GetHostParam(minP), maxParam = FHost.GetHostParam(maxP);
      if (minParam >= 0 && avail < minParam) avail = minParam;
      int target = avail;
      if (maxParam > 0 && maxParam < target) target = maxParam;
      if (tableMin < target) GrowBandsEvenly(bands, target - tableMin, 0, bands.Count());
    };
    if (h == tlJustify) justify(FCols, W, lpMinWidth, lpMaxWidth, FMinWidth);
    if (v == tlJustify) justify(FRows, H, lpMinHeight, lpMaxHeight, FMinHeight);
    if (h != tlJustify || v != tlJustify)
      for (int r = 0; r < FRowCount; ++r)
        for (int c = 0; c < FColCount; ++c) {
          if (!IsPlaced(r, c)) continue;
          const TGridSlot& s = Slot(r, c);
          if (h != tlJustify)
            FitCellIntoBands(FCols, s.Control->GetLayoutParam(lpWidth) + s.Cell->LMargin + s.Cell->RMargin,
                             FTable.HSpacing, c, s.ColSpan);
          if (v != tlJustify)
            FitCellIntoBands(FRows, s.Control->GetLayoutParam(lpHeight) + s.Cell->TMargin + s.Cell->BMargin,
                             FTable.VSpacing, r, s.RowSpan);
        }
    const int top = FHost.GetTopOffset();
    if (h == tlNone || h == tlStart)
      W = SumOf(FCols.Size) + FTable.LMargin + FTable.RMargin + FTable.HSpacing * (FColCount - 1);
    if (v == tlNone || v == tlStart)
      H = SumOf(FRows.Size) + top + FTable.BMargin + FTable.VSpacing * (FRowCount - 1);
    const int colGap = BandGap(h, W - FTable.LMargin - FTable.RMargin, FTable.HSpacing, FCols.Size);
    const int rowGap = BandGap(v, H - top - FTable.BMargin, FTable.VSpacing, FRows.Size);
    const int x0 = BandStart(h, W, FTable.LMargin, FTable.RMargin, FCols.Size, colGap);
    const int y0 = BandStart(v, H, top, FTable.BMargin, FRows.Size, rowGap);

    bool restart = false;
    int y = y0;
    for (int r = 0; r < FRowCount && !restart; ++r) {
      int x = x0;
      for (int c = 0; c < FColCount && !restart; ++c) {
        if (IsPlaced(r, c) && !PlaceCell(Slot(r, c), x, y, colGap, rowGap)) restart = true;
        x += FCols.Size[c] + colGap;
      }
      y += FRows.Size[r] + rowGap;
    }
    if (!restart) break;
  }
  if (FRestartsExhausted && FRefusing)
    FHost.LogLayoutFault(FHost.GetLayoutPath() + ";table;control refuses its cell bounds;" +
                         FRefusing->GetLayoutPath());

  int placed = 0;
  for (int r = 0; r < FRowCount; ++r)
    for (int c = 0; c < FColCount; ++c) placed += IsPlaced(r, c) ? 1 : 0;
  FHost.BeginPlacement(placed);
  for (int r = 0; r < FRowCount; ++r)
    for (int c = 0; c < FColCount; ++c)
      if (IsPlaced(r, c)) Slot(r, c).Control->EndLayout();
  FHost.EndPlacement();
  FHost.SetSizingOwnBounds(true);
  if (FTable.SyncFlags & tsWidth) FHost.SetHostParam(lpWidth, W);
  if (FTable.SyncFlags & tsHeight) FHost.SetHostParam(lpHeight, H);
  FHost.SetSizingOwnBounds(false);
}

void TTableLayout::Relayout(bool force) {
  if (FRowCount == 0 || FColCount == 0) return;
  bool measure = force || AnyChildHasFlags(kPendingLimits);
  bool arrange = true;
  // A control that keeps collecting changes would keep this loop going: bounded like the
  // restarts of one pass.
  for (int round = 0; (measure || arrange) && round < kMaxRestarts; ++round) {
    if (measure) MeasureTable();
    ArrangeTable();
    measure = AnyChildHasFlags(kPendingLimits);
    arrange = AnyChildHasFlags(kPendingBounds);
  }
}
