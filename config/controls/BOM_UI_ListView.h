// The list view control: the items of a model list as rows of a report list, with columns and
// cells declared in the UI description, optional check boxes and icons, sorting by a column or an
// item param, selection (one element, or a multi-source proxy standing for several), list
// commands run for the selected rows, and rows reordered by dragging.
//
// The rows live here, platform-free, in view order (what the system list shows is their mirror);
// the widget only displays them and reports what the user does, so the whole behaviour also runs
// natively over a stand-in widget.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"
#include "uicore/BOM_UI_Objects.h"

class IUILVItem;
class IUILVCell;
class IUILVColumn;
class IUIListView;
using IUILVItemPtr = std::shared_ptr<IUILVItem>;
using IUILVCellPtr = std::shared_ptr<IUILVCell>;
using IUILVColumnPtr = std::shared_ptr<IUILVColumn>;

// One row of the list as the control keeps it: the row binding in Data, the texts (column 0 is
// the caption, column k is sub-item k-1), the icon and the check-state image.
struct TUIListRow {
  IUILVItemPtr Data;
  std::string Caption;
  std::vector<std::string> SubItems;
  int ImageIndex = -1;
  int StateIndex = -1;
};
using TUIListRowPtr = std::shared_ptr<TUIListRow>;

// Column alignment by its enumeration name.
enum class TUIColumnAlignment : uint8_t { Left, Right, Center };

// What the list control hears from its widget; the widget calls these on the user's actions.
class IListViewEvents {
 public:
  virtual ~IListViewEvents() = default;
  virtual void ListSelectItem(int row, bool selected) = 0;
  // A left click at a point in client coordinates (OnClick).
  virtual void ListClick(int x, int y) = 0;
  virtual void ListDoubleClick() = 0;
  virtual void ListKeyUp(uint16_t key) = 0;
  virtual void ListColumnClick(int column) = 0;
  // The user dragged a column's header divider.
  virtual void ListColumnResized(int column, int width) = 0;
  virtual void ListStartDrag() = 0;
  virtual bool ListDragOver(int row) = 0;
  virtual void ListDragDrop(int row) = 0;
  virtual void ListEndDrag() = 0;
  // The theme changed: the check images are drawn again.
  virtual void ListThemeChanged() = 0;
  // The text colour of a row: true and colour set to draw it in another colour than the default.
  virtual bool ListRowColor(int row, TColor& color) = 0;
  // The tip of a row (empty: none).
  virtual std::string ListInfoTip(int row) = 0;
  // The system list's window was made (again): everything is pushed into it anew.
  virtual void ListWindowCreated() = 0;
  // The user typed a new label for a row (F2, a slow second click): true when the row's element
  // took it as its new name.
  virtual bool ListLabelEdited(int row, const std::string& text) {
    (void)row;
    (void)text;
    return false;
  }
};

// The report list the control drives. Row indexes are view indexes.
class IListViewWidget {
 public:
  virtual ~IListViewWidget() = default;
  virtual void SetEvents(IListViewEvents* events) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void SetColumns(int count) = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
  virtual int GetColumnWidth(int column) const = 0;
  virtual void SetColumnCaption(int column, const std::string& caption) = 0;
  virtual void SetColumnAlignment(int column, TUIColumnAlignment alignment) = 0;
  virtual void SetColumnAutoSize(int column, bool autoSize) = 0;
  virtual void InsertRow(int index) = 0;
  virtual void DeleteRow(int index) = 0;
  virtual void ClearRows() = 0;
  virtual int GetRowCount() const = 0;
  // After a sort: the row that was at index i is now at newIndexOfOld[i] (texts, images, states
  // and selection move with it).
  virtual void ReorderRows(const std::vector<int>& newIndexOfOld) = 0;
  // A cell's text; wide texts go through the system list's own Unicode procedure.
  virtual void SetCellText(int row, int column, const std::string& text, bool wide) = 0;
  virtual void SetRowImage(int row, int image) = 0;
  virtual void SetRowStateImage(int row, int state) = 0;
  virtual void RedrawRow(int row) = 0;
  virtual bool IsRowSelected(int row) const = 0;
  // The selected rows among the first count rows, in ascending order.
  virtual std::vector<int> SelectedRowsBelow(int count) const {
    std::vector<int> rows;
    for (int i = 0; i < count; ++i)
      if (IsRowSelected(i)) rows.push_back(i);
    return rows;
  }
  virtual void SetRowSelected(int row, bool selected) = 0;
  virtual int GetFocusedRow() const = 0;
  virtual void SetFocusedRow(int row) = 0;
  virtual void MakeRowVisible(int row) = 0;
  // The row at a client point (-1: none) and whether the point is on its check image.
  virtual int HitTest(int x, int y, bool& onStateIcon) const = 0;
  // A row's position as a click point.
  virtual bool GetRowPoint(int row, int& x, int& y) const = 0;
  // The cursor in client coordinates.
  virtual void GetCursorPoint(int& x, int& y) const = 0;
  // Check images: six (unchecked, checked, mixed, each enabled then disabled) at the DPI; none
  // when off.
  virtual void SetCheckImages(bool on, int dpi) = 0;
  // Row icons: a small image list at the DPI (off: none). Icons come as icon texts.
  virtual void SetIconList(bool on, int dpi) = 0;
  virtual bool HasIconList() const = 0;
  virtual int AddIcon(const std::string& iconText) = 0;
  virtual void ReplaceIcon(int index, const std::string& iconText) = 0;
  // The height of all rows as the system list computes it (its approximate view rectangle).
  virtual int ApproximateViewHeight() const = 0;
  virtual void SetShowSelectionAlways(bool on) = 0;
  virtual void SetDropTarget(int row) = 0;
  // Scroll one line while dragging: -1 up, 1 down; the drag image hidden around it.
  virtual void DragScroll(int direction) = 0;
  // Where the cursor is against the client area while dragging: -1 above, 1 below, 0 inside.
  virtual int CursorAgainstClient() const = 0;
  virtual void StartDragTimer(bool on) = 0;
  // Rows may get new labels typed in place (the system list's label editing).
  virtual void SetLabelEditing(bool on) { (void)on; }
  // Starts typing a new label for the row.
  virtual void EditRowLabel(int row) { (void)row; }
};

// ---- columns, cells, rows ----

class IUIListView {
 public:
  virtual ~IUIListView() = default;
  virtual std::vector<IUILVColumnPtr> GetColumns() = 0;
  virtual IUIDataConverterPtr GetCheckReadConverter() = 0;
  virtual IUIDataConverterPtr GetCheckWriteConverter() = 0;
  virtual bool IsMultiSource() = 0;
  virtual void RequestResort() = 0;
  virtual void SetItemTextW(int row, int column, const std::string& text) = 0;
  // What the rows need of the control beyond the interface: its params and rows.
  virtual IBOMObject& ListViewObject() = 0;
  virtual int IndexOfRow(const TUIListRow* row) const = 0;
  virtual void RowChanged(const TUIListRow* row) = 0;
  virtual IListViewWidget* ListWidget() const = 0;
};

class TUILVCell;

class IUILVColumn {
 public:
  virtual ~IUILVColumn() = default;
  virtual void BindColumn(IListViewWidget* columns, int index) = 0;
  virtual IUILVCellPtr CreateCell(std::string_view name) = 0;
  // The column's cell when it only shows one param of the row's element as it is: the row
  // then writes that text itself, with no cell of its own (null otherwise).
  virtual std::shared_ptr<TUILVCell> PlainCell() { return nullptr; }
};

class IUILVCell {
 public:
  virtual ~IUILVCell() = default;
  virtual void Bind(const IUILVItemPtr& item, int column, const IUIElementPtr& element) = 0;
  virtual void Unbind() = 0;
};

class IUILVItem {
 public:
  virtual ~IUILVItem() = default;
  virtual void Bind(IUIListView* listView, const IUIElementPtr& element, const TUIListRowPtr& listItem) = 0;
  virtual void Unbind() = 0;
  virtual std::string GetIcon() = 0;
  virtual IUIElementPtr GetElement() = 0;
  virtual TUIListRowPtr GetListItem() = 0;
  virtual void Rebind(const TUIListRowPtr& listItem) = 0;
  virtual uint8_t ReadCheckState() = 0;
  virtual void SetCheckState(uint8_t state) = 0;
  virtual bool IsChecked() = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual uint8_t GetCheckState() const = 0;
};

// "uiListViewColumns": the columns in order.
class TListViewColumns : public TBOMObject {
 public:
  TListViewColumns();
};

// "uiListViewColumn": one column and its cell template "cell".
class TUILVColumn : public TUIElement, public virtual IUILVColumn {
 public:
  TUILVColumn();
  void BindColumn(IListViewWidget* columns, int index) override;
  IUILVCellPtr CreateCell(std::string_view name) override;
  std::shared_ptr<TUILVCell> PlainCell() override;
  int GetIndex() const { return FIndex; }
  // The user dragged the header divider.
  void WidthDragged(int width);
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void RestoreIntersessionParams(const IBOMObjectPtr& node);
  void StoreIntersessionParams(const IBOMObjectPtr& node);

 private:
  IListViewWidget* FColumns = nullptr;
  int FIndex = -1;
  bool FWidthHandler = false;
  bool FRegistered = false;
};

// "ListViewItemCell": which value of a row's element a column shows.
class TUILVCell : public TBOMObject, public virtual IUILVCell, public virtual IUIElementSession {
 public:
  TUILVCell();
  void Bind(const IUILVItemPtr& item, int column, const IUIElementPtr& element) override;
  void Unbind() override;
  void ParamChanged(std::string_view name, const Variant& value) override;
  using TBOMObject::ParamChanged;
  int GetColumnIndex() const { return FColumn; }
  // Whether the cell shows one param of the row's element itself, with no converter, other
  // source or language: then one cell serves every row.
  bool IsPlain();
  // For a plain cell: the text of a row's element after a change of the named param (empty
  // name: all); false when that param is not the cell's.
  bool PlainText(IUIElement& element, std::string_view name, std::string& text);
  // Puts a column's text into a row and the widget.
  static void WriteText(IUILVItem& item, int column, const std::string& text, bool unicode);

 private:
  void WriteText(const std::string& text);

  std::weak_ptr<IUILVItem> FItem;
  int FColumn = -1;
  IUIElementPtr FSource;
  IUIElementPtr FLanguage;
  IUIDataConverterPtr FConverter;
};

// One row binding: owns one cell per column and follows its element's params.
class TUILVItem : public TAbstractObject, public virtual IUILVItem, public virtual IUIElementSession {
 public:
  void Bind(IUIListView* listView, const IUIElementPtr& element, const TUIListRowPtr& listItem) override;
  void Unbind() override;
  std::string GetIcon() override;
  IUIElementPtr GetElement() override { return FElement; }
  TUIListRowPtr GetListItem() override { return FListItem; }
  void Rebind(const TUIListRowPtr& listItem) override;
  uint8_t ReadCheckState() override;
  void SetCheckState(uint8_t state) override;
  bool IsChecked() override { return FCheckState == 1; }
  void SetChecked(bool checked) override { SetCheckState(checked ? 1 : 0); }
  uint8_t GetCheckState() const override { return FCheckState; }
  void ParamChanged(std::string_view name, const Variant& value) override;
  IUIListView* GetListView() const { return FListView; }

 private:
  TUIListRowPtr FListItem;
  IUIElementPtr FElement;
  std::vector<IUILVCellPtr> FCells;
  // Columns whose text the row writes itself, with their shared cell.
  std::vector<std::pair<int, std::shared_ptr<TUILVCell>>> FPlainCells;
  int FIconIndex = -1;
  IUIListView* FListView = nullptr;
  uint8_t FCheckState = 0;
};

// ---- the control ----

// "listview".
class TUIListViewControl : public TUIControl,
                           public virtual IUIListView,
                           public virtual IUIContentListener,
                           public virtual IListViewEvents {
 public:
  TUIListViewControl();
  ~TUIListViewControl() override;
  std::string WidgetKind() const override { return "listview"; }

  // IUIListView
  std::vector<IUILVColumnPtr> GetColumns() override;
  IUIDataConverterPtr GetCheckReadConverter() override { return FCheckRead; }
  IUIDataConverterPtr GetCheckWriteConverter() override { return FCheckWrite; }
  bool IsMultiSource() override { return FMultiSource; }
  void RequestResort() override { FResortPending = true; }
  void SetItemTextW(int row, int column, const std::string& text) override;
  IBOMObject& ListViewObject() override { return *this; }
  int IndexOfRow(const TUIListRow* row) const override;
  void RowChanged(const TUIListRow* row) override;
  IListViewWidget* ListWidget() const override;

  // IUIContentListener
  void ItemAdded(const IUIElementPtr& item) override;
  void ItemDeleted(const IUIElementPtr& item) override;
  void ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) override;

  // IListViewEvents
  void ListSelectItem(int row, bool selected) override;
  void ListClick(int x, int y) override;
  void ListDoubleClick() override;
  void ListKeyUp(uint16_t key) override;
  void ListColumnClick(int column) override;
  void ListColumnResized(int column, int width) override;
  void ListStartDrag() override;
  bool ListDragOver(int row) override;
  void ListDragDrop(int row) override;
  void ListEndDrag() override;
  void ListThemeChanged() override;
  bool ListRowColor(int row, TColor& color) override;
  std::string ListInfoTip(int row) override;
  void ListWindowCreated() override;
  bool ListLabelEdited(int row, const std::string& text) override;
  // The drag scroll timer fired.
  void DragTimer();

  // The rows in view order, and lookups.
  const std::vector<TUIListRowPtr>& Rows() const { return FRows; }
  int RowOfElement(const IUIElement* element) const;
  IUIElementPtr ElementOfRow(int row) const;
  IUIElementPtr GetCurrentElement() const { return FCurrentElement; }
  std::vector<int> SelectedRows() const;
  void Refill();
  void Sort();
  void SelectElement(const IUIElementPtr& element);

  // Control and model object
  void Realize() override;
  void DestroyVCLControl() override;
  void BindElement(const IUIElementPtr& previous) override;
  void DPIChanged(int newDPI, int oldDPI) override;
  bool HasOwnContext() const override;
  std::string GetOwnContext() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void InitSubObjects() override;
  void DoneSubObjects() override;
  void Done() override;
  void Notify(int code, int value, const std::string& text) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  using TUIControl::ParamChanged;

 private:
  int AddRow(const IUIElementPtr& element, bool quiet);
  void DeleteRowAt(int index);
  void ClearRows();
  void PushRow(int index);
  void PushAll();
  void ApplyEnabled();
  void ApplyCheckbox();
  void ApplyIcons();
  void ApplyAutoHeight();
  void DeselectAllQuietly();
  void DropMultiSelection();
  void ReleaseProxy();
  void SelectAll();
  int CompareRows(const TUIListRow& a, const TUIListRow& b);
  void RunDoubleClick();
  void ToggleRowCheck(int row, bool undoGroup);
  void NotifyIconValue();
  bool InUpdate() const { return FUpdateDepth > 0; }
  void BeginRowsUpdate();
  void EndRowsUpdate();

  std::vector<TUIListRowPtr> FRows;
  IUIListPtr FList;
  IUIDataConverterPtr FCheckRead;
  IUIDataConverterPtr FCheckWrite;
  IUIElementPtr FCurrentElement;
  IUIElementPtr FProxy;
  int FClickX = -1, FClickY = -1;
  bool FOwnOperation = false;
  TUIListRowPtr FDragRow;
  int FSelectionCount = 0;
  bool FHasSortParam = false;
  std::string FSortParam;
  bool FResortPending = false;
  bool FSelectHandlerDetached = false;
  int FUpdateDepth = 0;
  bool FInSelectionChange = false;
  bool FSortingSuppressed = false;
};

// Registers the list and tree view classes: "listview", "uiListViewColumns", "uiListViewColumn",
// "ListViewItemCell", "treeview", "nodetypes", "nodetype", "nodedefs", "nodedef" (once per
// process).
void RegisterUIListControlClasses();
