// The table layout of the "tabular" containers, without windows: the cell grid, the measure pass
// that turns the placed controls' size limits into column and row limits, and the arrange pass
// that sizes the bands and places every control in its cell. The container and its children are
// reached through two small interfaces, so the same arithmetic runs on real controls and on the
// fakes of the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Alignment codes of cells and tables (one set for both directions).
enum TTableAlign : int {
  tlNone = 0,     // position untouched
  tlStart = 1,    // "left" / "top"
  tlCenter = 2,   // "center" / "middle"
  tlEnd = 3,      // "right" / "bottom"
  tlJustify = 4,  // stretched to the cell; bands widened to fill the container
  tlFill = 5,     // leftover space becomes the gap between bands
};

// Exact, case-sensitive texts; any other text is tlNone.
int ParseHAlign(const std::string& text);
int ParseVAlign(const std::string& text);

// Container params the table writes ("sync").
enum TTableSyncFlag : uint8_t {
  tsWidth = 0x01,
  tsHeight = 0x02,
  tsMinWidth = 0x04,
  tsMinHeight = 0x08,
  tsMaxWidth = 0x10,
  tsMaxHeight = 0x20,
};
// ";"-separated, exact entries without blanks.
uint8_t ParseTableSyncFlags(const std::string& sync);

enum TLayoutParam : int { lpLeft, lpTop, lpWidth, lpHeight, lpMinWidth, lpMinHeight, lpMaxWidth, lpMaxHeight };

// Control flags the layout reads (pending changes collected inside a layout bracket).
constexpr unsigned kPendingLimits = 0x10;
constexpr unsigned kPendingBounds = 0x60;

// A control placed by a cell.
class ITableLayoutControl {
 public:
  virtual ~ITableLayoutControl() = default;
  virtual int GetLayoutParam(TLayoutParam param) const = 0;
  // Sets the param; the control may refuse or adjust the value.
  virtual void SetLayoutParam(TLayoutParam param, int value) = 0;
  virtual bool IsFixedWidth() const = 0;
  virtual bool IsFixedHeight() const = 0;
  virtual void BeginLayout() = 0;
  virtual void EndLayout() = 0;
  virtual unsigned GetLayoutFlags() const = 0;
  // Names the control in log lines.
  virtual std::string GetLayoutPath() const = 0;
};

// The container that owns the table.
class ITableLayoutHost {
 public:
  virtual ~ITableLayoutHost() = default;
  // "Width", "Height" and the size limits of the container.
  virtual int GetHostParam(TLayoutParam param) const = 0;
  virtual void SetHostParam(TLayoutParam param, int value) = 0;
  // The client size of the container's window; its "Width"/"Height" while it has none.
  virtual int GetAvailableWidth() const = 0;
  virtual int GetAvailableHeight() const = 0;
  // Pixels between the container's top and the first row.
  virtual int GetTopOffset() const = 0;
  virtual void RefreshSizeReaders(bool width, bool height) = 0;
  // Brackets the moves of one arrange pass, so the platform can apply them together.
  virtual void BeginPlacement(int count) { (void)count; }
  virtual void EndPlacement() {}
  // True while the arrange pass writes the container's own size.
  virtual void SetSizingOwnBounds(bool sizing) = 0;
  virtual std::string GetLayoutPath() const = 0;
  virtual void LogLayoutFault(const std::string& line) = 0;
};

// A cell as the description gives it, with inherited alignments and margins already resolved
// (in pixels). IsCell is false for a row sub-object that is no cell.
struct TTableCellSpec {
  std::string Name;
  int ColSpan = 1;
  int RowSpan = 1;
  int HAlign = tlStart;
  int VAlign = tlStart;
  int LMargin = 0, RMargin = 0, TMargin = 0, BMargin = 0;
  bool IsCell = true;
};

struct TTableRowSpec {
  std::string Name;
  std::vector<TTableCellSpec> Cells;
  bool IsRow = true;  // false for a table sub-object that is no row
};

struct TTableSpec {
  int HAlign = tlStart;
  int VAlign = tlStart;
  int LMargin = 0, RMargin = 0, TMargin = 0, BMargin = 0;
  int HSpacing = 0, VSpacing = 0;
  bool HEven = false;  // "halignmode" = "even_up"
  bool VEven = false;
  uint8_t SyncFlags = 0;
  std::vector<TTableRowSpec> Rows;
};

// The larger of the number of rows and every row index plus its largest rowspan.
int TableRowCount(const TTableSpec& table);
// The largest sum of the colspans of a row's cells.
int TableColCount(const TTableSpec& table);

struct TGridSlot {
  const TTableCellSpec* Cell = nullptr;
  ITableLayoutControl* Control = nullptr;
  int AnchorRow = -1;
  int AnchorCol = -1;
  // The span clipped to the grid.
  int ColSpan = 0;
  int RowSpan = 0;
};

// Band arrays of one direction.
struct TBands {
  std::vector<int> Minimum;
  std::vector<int> Maximum;  // 0: unbounded (-1 while measuring)
  std::vector<int> Size;
  void Resize(int count);
  int Count() const { return static_cast<int>(Size.size()); }
};

class TTableLayout {
 public:
  // Restarts of one arrange pass and rounds of one relayout before the layout gives up on a
  // control that never takes the bounds it is given.
  static constexpr int kMaxRestarts = 16;

  explicit TTableLayout(ITableLayoutHost& host) : FHost(host) {}

  // Builds the grid once; resolve finds the control a cell names (nullptr when none).
  void Build(TTableSpec table, const std::function<ITableLayoutControl*(const std::string&)>& resolve);
  void Clear();

  void Relayout(bool force);
  void MeasureTable();
  void ArrangeTable();
  bool AnyChildHasFlags(unsigned mask) const;
  // Rescales the band arrays and table limits after a DPI change.
  void DPIChanged(int numerator, int denominator);
  bool AlignsBySize(bool widthChanged, bool heightChanged) const;
  bool IsFixedWidth() const { return (FTable.SyncFlags & tsWidth) != 0; }
  bool IsFixedHeight() const { return (FTable.SyncFlags & tsHeight) != 0; }

  int RowCount() const { return FRowCount; }
  int ColCount() const { return FColCount; }
  const TGridSlot& Slot(int row, int col) const { return FGrid[static_cast<size_t>(row) * FColCount + col]; }
  const TBands& Columns() const { return FCols; }
  const TBands& Rows() const { return FRows; }
  const TTableSpec& Table() const { return FTable; }
  int MinWidth() const { return FMinWidth; }
  int MaxWidth() const { return FMaxWidth; }
  int MinHeight() const { return FMinHeight; }
  int MaxHeight() const { return FMaxHeight; }

 private:
  bool IsPlaced(int row, int col) const;
  TGridSlot& At(int row, int col) { return FGrid[static_cast<size_t>(row) * FColCount + col]; }
  int NextFreeColumn(int row, int from) const;
  bool SetControlBound(ITableLayoutControl& control, TLayoutParam param, int value);
  bool PlaceCell(const TGridSlot& slot, int x, int y, int colGap, int rowGap);

  ITableLayoutHost& FHost;
  TTableSpec FTable;
  std::vector<TGridSlot> FGrid;
  int FRowCount = 0;
  int FColCount = 0;
  TBands FCols, FRows;
  int FMinWidth = 0, FMaxWidth = 0, FMinHeight = 0, FMaxHeight = 0;
  // Set once the restarts of a pass are used up: later refusals no longer restart.
  bool FRestartsExhausted = false;
  ITableLayoutControl* FRefusing = nullptr;
};

// The band helpers, open for the tests of their arithmetic.
void FoldSingleCell(TBands& bands, int band, int min, int max, bool unbounded);
void FoldSpanningCell(TBands& bands, int min, int max, int first, int count, int spacing, bool unbounded);
void GrowMinimaFirstFit(TBands& bands, int extra, int first, int count);
void ShrinkMaximaEvenly(TBands& bands, int excess, int first, int count);
void GrowBandsEvenly(TBands& bands, int extra, int first, int count);
void FitCellIntoBands(TBands& bands, int need, int spacing, int first, int count);
int BandGap(int code, int available, int spacing, const std::vector<int>& sizes);
int BandStart(int code, int available, int startMargin, int endMargin, const std::vector<int>& sizes, int gap);
