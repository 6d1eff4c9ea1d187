#include "config/controls/BOM_UI_ListView.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "config/controls/BOM_UI_TreeView.h"
#include "uicore/BOM_UI_Classes.h"
#include "uicore/BOM_UI_MultiSourceProxy.h"
#include "objectmodel/MultiLanguages.h"
#include "support/Routines.h"
#include "support/ShownText.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const char* const kUndefined = "-undefined-";

// The order of two texts as the rows show them (the user locale's, case ignored).
int CompareTextsNoCase(const std::string& a, const std::string& b) { return CompareShownTexts(a, b); }

std::string BoolText(bool value) {
  return value ? "True" : "False";
}

// Runs a converter when there is one; the value otherwise.
Variant ConvertValue(const IUIDataConverterPtr& converter, const Variant& value) {
  if (!converter) return value;
  Variant result;
  converter->Convert(value, result);
  return result;
}

void BeginUndoGroup(const IUIUndoRedoEnginePtr& engine) {
  if (engine) engine->BeginGroup();
}
void EndUndoGroup(const IUIUndoRedoEnginePtr& engine) {
  if (engine) engine->EndGroup();
}

}  // namespace

// ---- columns ------------------------------------------------------------------------------------

TListViewColumns::TListViewColumns() {
  FTypeName = "uiListViewColumns";
  FElementName = "columns";
  FContentType = "uiListViewColumn";
  FContentElementName = "column";
}

TUILVColumn::TUILVColumn() {
  FTypeName = "uiListViewColumn";
  FElementName = "column";
  AddParam("Width", Variant(0), BOM_PARAM_STORED);
  AddParam("Caption", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("AutoSize", Variant(false), BOM_PARAM_STORED);
  AddParam("Alignment", Variant("taLeftJustify"), BOM_PARAM_STORED);
  CreateSubObject("ListViewItemCell", "cell");
}

static TUIColumnAlignment AlignmentByName(const std::string& name) {
  if (SameTextAscii(name, "taRightJustify")) return TUIColumnAlignment::Right;
  if (SameTextAscii(name, "taCenter")) return TUIColumnAlignment::Center;
  return TUIColumnAlignment::Left;
}

void TUILVColumn::BindColumn(IListViewWidget* columns, int index) {
  FColumns = columns;
  FIndex = index;
  FWidthHandler = false;
  if (!columns || index < 0) return;
  if (const int width = GetParamInt("Width", 0); width != 0) columns->SetColumnWidth(index, width);
  columns->SetColumnAutoSize(index, GetParamBool("AutoSize", false));
  columns->SetColumnCaption(index, GetParamStr("Caption"));
  columns->SetColumnAlignment(index, AlignmentByName(GetParamStr("Alignment")));
  FWidthHandler = true;
}

void TUILVColumn::WidthDragged(int width) {
  if (FWidthHandler && FColumns && FIndex >= 0) SetParam("Width", Variant(width));
}

IUILVCellPtr TUILVColumn::CreateCell(std::string_view name) {
  IBOMObjectPtr cell = FindChild("cell");
  if (!cell) return nullptr;
  IBOMObjectPtr copy = cell->Clone("");
  if (auto slave = Supports<IBOMObjectSlave>(copy); slave && !name.empty()) slave->SetName(name);
  return Supports<IUILVCell>(copy);
}

std::shared_ptr<TUILVCell> TUILVColumn::PlainCell() {
  auto cell = std::dynamic_pointer_cast<TUILVCell>(FindChild("cell"));
  return cell && cell->IsPlain() ? cell : nullptr;
}

void TUILVColumn::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIElement::ParamChanged(name, oldValue, newValue);
  if (!FColumns || FIndex < 0) return;
  if (SameTextAscii(name, "Width")) {
    // A width from the model is not a drag: it must not come back as a change of its own.
    const bool handler = FWidthHandler;
    FWidthHandler = false;
    FColumns->SetColumnWidth(FIndex, newValue.ToIntegerDef(0));
    FWidthHandler = handler;
  } else if (SameTextAscii(name, "Caption")) {
    FColumns->SetColumnCaption(FIndex, GetParamStr("Caption"));
  } else if (SameTextAscii(name, "AutoSize")) {
    // The self-sizing column's widths are the list's own; drags are not followed until the next bind.
    FWidthHandler = false;
    FColumns->SetColumnAutoSize(FIndex, newValue.ToBooleanDef(false));
  } else if (SameTextAscii(name, "Alignment")) {
    FColumns->SetColumnAlignment(FIndex, AlignmentByName(newValue.ToStringDef()));
  }
}

void TUILVColumn::Init(const IBOMObjectOwnerPtr& owner) {
  TUIElement::Init(owner);
}

void TUILVColumn::Done() {
  FColumns = nullptr;
  FIndex = -1;
  FWidthHandler = false;
  TUIElement::Done();
}

void TUILVColumn::RestoreIntersessionParams(const IBOMObjectPtr& node) {
  if (!node) return;
  TOneArrayOfString names;
  SplitOutsideBraces(GetParamStr("IntersessionParams"), names, ';', false);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    Variant value;
    if (node->FindParam(name, value)) SetParam(name, value);
  }
}

void TUILVColumn::StoreIntersessionParams(const IBOMObjectPtr& node) {
  if (!node) return;
  TOneArrayOfString names;
  SplitOutsideBraces(GetParamStr("IntersessionParams"), names, ';', false);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (!node->ParamExists(name)) node->AddParam(name, Variant(), BOM_PARAM_STORED);
    node->SetParam(name, GetParam(name, Variant()));
  }
}

// ---- cells --------------------------------------------------------------------------------------

TUILVCell::TUILVCell() {
  FTypeName = "ListViewItemCell";
  FElementName = "cell";
  AddParam("SourceObject", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("SourceParam", Variant(kUndefined), BOM_PARAM_STORED);
}

void TUILVCell::Bind(const IUILVItemPtr& item, int column, const IUIElementPtr& element) {
  if (FColumn >= 0 || !FItem.expired()) Unbind();
  // Without a described converter the value is shown as it is (a plain copy): no converter object
  // is made per cell, which would cost one object for every row and column.
  FConverter = Supports<IUIDataConverter>(FindChild("converter"));
  FItem = item;
  FColumn = column;
  if (!element) return;
  const std::string sourcePath = GetParamStr("SourceObject");
  FSource = sourcePath.empty() ? element : element->FindElement(sourcePath);
  auto self = SelfRef<IUIElementSession>(this);
  if (FSource) FSource->AddParamListener(self);
  if (FSource && GetParamBool("LanguageAware", false)) {
    FLanguage = element->FindElement("/ML");
    if (FLanguage) FLanguage->AddParamListener(self);
  }
}

void TUILVCell::Unbind() {
  if (FLanguage) FLanguage->RemoveParamListener(this);
  FLanguage.reset();
  if (FSource) FSource->RemoveParamListener(this);
  FSource.reset();
  FColumn = -1;
  FItem.reset();
  FConverter.reset();
}

void TUILVCell::ParamChanged(std::string_view name, const Variant&) {
  IUILVItemPtr item = FItem.lock();
  if (FColumn < 0 || !item || !FSource) return;
  const std::string sourceParam = GetParamStr("SourceParam", kUndefined);
  std::string text;
  if (sourceParam == kUndefined && FConverter && !SameTextAscii(FConverter->GetTypeName(), "direct_copy")) {
    // Composite values: the converter reads the whole source element.
    text = ConvertValue(FConverter, Variant(FSource)).ToStringDef();
  } else if (name.empty() || SameTextAscii(name, sourceParam)) {
    text = ConvertValue(FConverter, FSource->GetParam(sourceParam, Variant(std::string()))).ToStringDef();
  } else {
    return;
  }
  WriteText(text);
}

void TUILVCell::WriteText(const std::string& text) {
  if (IUILVItemPtr item = FItem.lock()) WriteText(*item, FColumn, text, ParamExists("Unicode"));
}

void TUILVCell::WriteText(IUILVItem& item, int column, const std::string& text, bool unicode) {
  TUIListRowPtr row = item.GetListItem();
  auto* owner = dynamic_cast<TUILVItem*>(&item);
  IUIListView* listView = owner ? owner->GetListView() : nullptr;
  if (!row || !listView || column < 0) return;
  if (column == 0) {
    row->Caption = text;
  } else {
    if (static_cast<int>(row->SubItems.size()) < column) row->SubItems.resize(column);
    row->SubItems[column - 1] = text;
  }
  const int index = listView->IndexOfRow(row.get());
  if (index < 0) return;
  if (unicode)
    listView->SetItemTextW(index, column, text);
  else if (IListViewWidget* widget = listView->ListWidget())
    widget->SetCellText(index, column, text, false);
}

bool TUILVCell::IsPlain() {
  return GetParamStr("SourceObject").empty() && GetParamStr("SourceParam", kUndefined) != kUndefined &&
         !GetParamBool("LanguageAware", false) && !FindChild("converter");
}

bool TUILVCell::PlainText(IUIElement& element, std::string_view name, std::string& text) {
  const std::string sourceParam = GetParamStr("SourceParam", kUndefined);
  if (!name.empty() && !SameTextAscii(name, sourceParam)) return false;
  text = element.GetParam(sourceParam, Variant(std::string())).ToStringDef();
  return true;
}

// ---- rows ---------------------------------------------------------------------------------------

void TUILVItem::Bind(IUIListView* listView, const IUIElementPtr& element, const TUIListRowPtr& listItem) {
  if (FListView || FElement || FListItem) Unbind();
  FListView = listView;
  FListItem = listItem;
  auto self = SelfRef<TUILVItem>(this);
  if (listView && listItem) {
    listItem->Data = self;
    listItem->ImageIndex = -1;
    FIconIndex = -1;
    auto owner = SelfRef<IBOMObjectOwner>(dynamic_cast<IInterface*>(&listView->ListViewObject()));
    const auto columns = listView->GetColumns();
    if (columns.size() > 1) listItem->SubItems.reserve(columns.size() - 1);
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) listItem->SubItems.emplace_back();
      if (!columns[i]) continue;
      // A cell that only shows a param of this row's element needs no copy per row: the row
      // hears its element anyway and writes the text itself.
      if (auto plain = columns[i]->PlainCell(); plain && element) {
        FPlainCells.emplace_back(static_cast<int>(i), std::move(plain));
        continue;
      }
      IUILVCellPtr cell = columns[i]->CreateCell("");
      if (!cell) continue;
      if (auto slave = Supports<IBOMObjectSlave>(cell)) slave->Initialize(owner);
      FCells.push_back(cell);
      cell->Bind(self, static_cast<int>(i), element);
    }
  }
  FElement = element;
  if (element) element->AddParamListener(self);
}

void TUILVItem::Unbind() {
  // The list item holds the last reference to this binding.
  auto keep = SelfRef<TUILVItem>(this);
  if (FElement) FElement->RemoveParamListener(this);
  for (const auto& cell : FCells) {
    cell->Unbind();
    if (auto slave = Supports<IBOMObjectSlave>(cell)) slave->Finalize();
  }
  FCells.clear();
  FPlainCells.clear();
  if (FListItem) FListItem->Data.reset();
  FListItem.reset();
  FElement.reset();
  FListView = nullptr;
}

void TUILVItem::Rebind(const TUIListRowPtr& listItem) {
  IUIListView* listView = FListView;
  IUIElementPtr element = FElement;
  Unbind();
  Bind(listView, element, listItem);
}

std::string TUILVItem::GetIcon() {
  if (!FListView || !FElement) return std::string();
  IBOMObject& list = FListView->ListViewObject();
  if (list.ParamExists("IconSource")) {
    IBOMObjectPtr source = list.FindObject(list.GetParamStr("IconSource"));
    if (!source) return std::string();
    return source->GetParamStr(FElement->GetParamStr("IconName"));
  }
  return FElement->GetParamStr("IconValue");
}

uint8_t TUILVItem::ReadCheckState() {
  if (!FListView || !FElement) return FCheckState;
  const std::string name = FListView->ListViewObject().GetParamStr("CheckedName", kUndefined);
  const Variant value =
      ConvertValue(FListView->GetCheckReadConverter(), FElement->GetParam(name, Variant(false)));
  if (value.IsEmpty())
    FCheckState = 2;
  else
    FCheckState = value.ToBooleanDef(false) ? 1 : 0;
  return FCheckState;
}

void TUILVItem::SetCheckState(uint8_t state) {
  if (state == FCheckState) return;
  FCheckState = state;
  if (!FListView || !FElement) return;
  const std::string name = FListView->ListViewObject().GetParamStr("CheckedName", kUndefined);
  const Variant value = ConvertValue(FListView->GetCheckWriteConverter(), Variant(IsChecked()));
  FElement->SetParam(name, value);
  ParamChanged(name, Variant());
}

void TUILVItem::ParamChanged(std::string_view name, const Variant&) {
  if (!FListView || !FListItem) return;
  if (FElement) {
    std::string text;
    for (const auto& [column, cell] : FPlainCells)
      if (cell->PlainText(*FElement, name, text)) TUILVCell::WriteText(*this, column, text, cell->ParamExists("Unicode"));
  }
  IBOMObject& list = FListView->ListViewObject();
  IListViewWidget* widget = FListView->ListWidget();
  bool changed = false;
  if ((name.empty() || SameTextAscii(name, "IconValue")) && widget && widget->HasIconList()) {
    if (FIconIndex < 0) {
      FIconIndex = widget->AddIcon(GetIcon());
      FListItem->ImageIndex = FIconIndex;
    } else {
      widget->ReplaceIcon(FIconIndex, GetIcon());
    }
    changed = true;
  }
  if (list.GetParamBool("Checkbox", false) &&
      (name.empty() || SameTextAscii(name, list.GetParamStr("CheckedName", kUndefined)))) {
    FListItem->StateIndex = ReadCheckState();
    changed = true;
  }
  if (changed) FListView->RowChanged(FListItem.get());
  if (!name.empty() && SameTextAscii(list.GetParamStr("SortParam", kUndefined), name))
    FListView->RequestResort();
}

// ---- the control --------------------------------------------------------------------------------

TUIListViewControl::TUIListViewControl() {
  FTypeName = "listview";
  AddParam("BorderStyle", Variant("bsSingle"), BOM_PARAM_STORED);
  AddParam("Checkbox", Variant(false), BOM_PARAM_STORED);
  AddParam("CheckedName", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("GridLines", Variant(false), BOM_PARAM_STORED);
  AddParam("HideSelection", Variant(false), BOM_PARAM_STORED);
  AddParam("RowSelect", Variant(true), BOM_PARAM_STORED);
  AddParam("ShowColumnHeaders", Variant(true), BOM_PARAM_STORED);
  AddParam("ShowIcons", Variant(false), BOM_PARAM_STORED);
  AddParam("SortType", Variant("stNone"), BOM_PARAM_STORED);
  AddParam("MultiSelect", Variant(false), BOM_PARAM_STORED);
  AddParam("DragMode", Variant("dmAutomatic"), BOM_PARAM_STORED);
  AddParam("CurrentUIElement", Variant(), BOM_PARAM_STORED);
  AddParam("UIElementName", Variant(kUndefined), BOM_PARAM_STORED);
  AddParam("ItemCount", Variant(0), 0);
  AddParam("AutoHeight", Variant(false), 0);
  AddParam("ColumnClick", Variant(false), BOM_PARAM_STORED);
  AddParam("ColumnToSort", Variant(0), BOM_PARAM_STORED);
  AddParam("SortDirection", Variant(1), BOM_PARAM_STORED);
  AddParam("ValidateItems", Variant(false), BOM_PARAM_STORED);
  AddParam("VisibleItems", Variant(-1), BOM_PARAM_STORED);
  // The rows' names may be typed in place ("RenameListItem", F2 in the description).
  AddParam("AllowRename", Variant(false), BOM_PARAM_STORED);
  CreateSubObject("uiListViewColumns", "columns");
}

TUIListViewControl::~TUIListViewControl() {
  for (const auto& row : FRows)
    if (row->Data) row->Data->Unbind();
}

IListViewWidget* TUIListViewControl::ListWidget() const {
  return dynamic_cast<IListViewWidget*>(FWidget.get());
}

std::vector<IUILVColumnPtr> TUIListViewControl::GetColumns() {
  std::vector<IUILVColumnPtr> result;
  IBOMObjectPtr columns = FindChild("columns");
  IBOMCollectionPtr content = columns ? columns->GetContent() : nullptr;
  if (!content) return result;
  for (int i = 0; i < content->GetCount(); ++i) result.push_back(content->ItemSupports<IUILVColumn>(i));
  return result;
}

void TUIListViewControl::SetItemTextW(int row, int column, const std::string& text) {
  if (IListViewWidget* widget = ListWidget()) widget->SetCellText(row, column, text, true);
}

int TUIListViewControl::IndexOfRow(const TUIListRow* row) const {
  // Rows are usually touched right after they were added at the end.
  if (!FRows.empty() && FRows.back().get() == row) return static_cast<int>(FRows.size()) - 1;
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].get() == row) return static_cast<int>(i);
  return -1;
}

void TUIListViewControl::RowChanged(const TUIListRow* row) {
  const int index = IndexOfRow(row);
  if (index >= 0) PushRow(index);
}

void TUIListViewControl::PushRow(int index) {
  IListViewWidget* widget = ListWidget();
  if (!widget || index < 0 || index >= static_cast<int>(FRows.size())) return;
  const TUIListRow& row = *FRows[index];
  widget->SetRowImage(index, row.ImageIndex);
  int state = row.StateIndex;
  if (state >= 0 && !(GetEnabled() && BoolParam("ParentEnabled", true))) state = state % 3 + 3;
  widget->SetRowStateImage(index, state);
  widget->RedrawRow(index);
}

int TUIListViewControl::RowOfElement(const IUIElement* element) const {
  if (!element) return -1;
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i]->Data && FRows[i]->Data->GetElement().get() == element) return static_cast<int>(i);
  return -1;
}

IUIElementPtr TUIListViewControl::ElementOfRow(int row) const {
  if (row < 0 || row >= static_cast<int>(FRows.size()) || !FRows[row]->Data) return nullptr;
  return FRows[row]->Data->GetElement();
}

std::vector<int> TUIListViewControl::SelectedRows() const {
  IListViewWidget* widget = ListWidget();
  if (!widget) return {};
  return widget->SelectedRowsBelow(static_cast<int>(FRows.size()));
}

void TUIListViewControl::BeginRowsUpdate() {
  if (FUpdateDepth++ == 0)
    if (IListViewWidget* widget = ListWidget()) widget->BeginUpdate();
}

void TUIListViewControl::EndRowsUpdate() {
  if (FUpdateDepth > 0 && --FUpdateDepth == 0)
    if (IListViewWidget* widget = ListWidget()) widget->EndUpdate();
}

// -- realize, bind, params --

void TUIListViewControl::Realize() {
  TUIControl::Realize();
  IListViewWidget* widget = ListWidget();
  if (!widget) return;
  widget->SetEvents(this);
  PushAll();
}

void TUIListViewControl::ListWindowCreated() {
  PushAll();
}

void TUIListViewControl::PushAll() {
  IListViewWidget* widget = ListWidget();
  if (!widget) return;
  for (const char* name :
       {"ShowIcons", "Checkbox", "GridLines", "HideSelection", "RowSelect", "ShowColumnHeaders",
        "BorderStyle", "SortType", "MultiSelect", "DragMode", "ColumnClick", "AllowRename"})
    RefreshParam(name);
  PushWidgetText("OpensOnEnter", BoolText(!GetParamStr("DoubleClickCommand").empty()));
  FSortingSuppressed = true;
  RefreshParam("ColumnToSort");
  RefreshParam("SortDirection");
  FSortingSuppressed = false;
  RefreshParam("Enabled");
  const auto columns = GetColumns();
  widget->BeginUpdate();
  widget->SetColumns(static_cast<int>(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i]) columns[i]->BindColumn(widget, static_cast<int>(i));
  widget->EndUpdate();
  FHasSortParam = ParamExists("SortParam");
  FSortParam = FHasSortParam ? GetParamStr("SortParam") : std::string();
  Refill();
}

void TUIListViewControl::DestroyVCLControl() {
  BeginRowsUpdate();
  ClearRows();
  EndRowsUpdate();
  FUpdateDepth = 0;
  for (const auto& column : GetColumns())
    if (column) column->BindColumn(nullptr, -1);
  if (IListViewWidget* widget = ListWidget()) widget->SetEvents(nullptr);
  TUIControl::DestroyVCLControl();
}

void TUIListViewControl::BindElement(const IUIElementPtr& previous) {
  TUIControl::BindElement(previous);
  if (FList) FList->RemoveContentListener(this);
  FList = FBoundElement ? FBoundElement->FindList("") : nullptr;
  if (FList) FList->AddContentListener(SelfRef<IUIContentListener>(this));
  Refill();
}

void TUIListViewControl::InitSubObjects() {
  TUIControl::InitSubObjects();
  FCheckRead = Supports<IUIDataConverter>(FindChild("checkbox_read"));
  FCheckWrite = Supports<IUIDataConverter>(FindChild("checkbox_write"));
}

void TUIListViewControl::DoneSubObjects() {
  FCheckRead.reset();
  FCheckWrite.reset();
  TUIControl::DoneSubObjects();
}

void TUIListViewControl::Done() {
  DropMultiSelection();
  FCurrentElement.reset();
  SetParamSilently("CurrentUIElement", Variant());
  if (FList) FList->RemoveContentListener(this);
  FList.reset();
  TUIControl::Done();
}

void TUIListViewControl::ParamChanged(std::string_view name, const Variant& oldValue,
                                      const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  IListViewWidget* widget = ListWidget();
  if (!widget) return;
  if (SameTextAscii(name, "Checkbox")) {
    ApplyCheckbox();
  } else if (SameTextAscii(name, "ShowIcons")) {
    ApplyIcons();
  } else if (SameTextAscii(name, "GridLines") || SameTextAscii(name, "HideSelection") ||
             SameTextAscii(name, "RowSelect") || SameTextAscii(name, "ShowColumnHeaders") ||
             SameTextAscii(name, "MultiSelect") || SameTextAscii(name, "ColumnClick")) {
    PushWidgetText(name, BoolText(newValue.ToBooleanDef(false)));
    if (SameTextAscii(name, "HideSelection")) ApplyEnabled();
  } else if (SameTextAscii(name, "BorderStyle") || SameTextAscii(name, "SortType") ||
             SameTextAscii(name, "DragMode")) {
    PushWidgetText(name, newValue.ToStringDef());
  } else if (SameTextAscii(name, "Enabled") || SameTextAscii(name, "ParentEnabled")) {
    ApplyEnabled();
  } else if (SameTextAscii(name, "AllowRename")) {
    widget->SetLabelEditing(newValue.ToBooleanDef(false));
  } else if (SameTextAscii(name, "ItemCount")) {
    ApplyAutoHeight();
  } else if (SameTextAscii(name, "ColumnToSort") || SameTextAscii(name, "SortDirection")) {
    if (!FSortingSuppressed && BoolParam("ColumnClick", false)) Sort();
  } else if (SameTextAscii(name, "UIElementName")) {
    if (FInSelectionChange) return;
    const std::string wanted = newValue.ToStringDef();
    for (size_t i = 0; i < FRows.size(); ++i) {
      IUIElementPtr element = ElementOfRow(static_cast<int>(i));
      if (!element || element->GetName() != wanted) continue;
      DeselectAllQuietly();
      SelectElement(element);
      break;
    }
  } else if (SameTextAscii(name, "VisibleItems")) {
    Refill();
  }
}

void TUIListViewControl::ApplyCheckbox() {
  IListViewWidget* widget = ListWidget();
  if (!widget) return;
  const bool on = BoolParam("Checkbox", false);
  widget->SetCheckImages(on, GetElementDPI(this));
  for (size_t i = 0; i < FRows.size(); ++i) {
    if (!FRows[i]->Data) continue;
    FRows[i]->StateIndex = on ? FRows[i]->Data->ReadCheckState() : -1;
    PushRow(static_cast<int>(i));
  }
}

void TUIListViewControl::ApplyIcons() {
  if (IListViewWidget* widget = ListWidget())
    widget->SetIconList(BoolParam("ShowIcons", false), GetElementDPI(this));
}

void TUIListViewControl::ApplyEnabled() {
  IListViewWidget* widget = ListWidget();
  if (!widget) return;
  const bool enabled = GetEnabled() && BoolParam("ParentEnabled", true);
  FWidget->SetFontColor(enabled ? clBtnText : clGrayText);
  FWidget->SetColor(enabled ? clWindow : clBtnFace);
  widget->SetShowSelectionAlways(enabled && !BoolParam("HideSelection", false));
  BeginRowsUpdate();
  for (size_t i = 0; i < FRows.size(); ++i) PushRow(static_cast<int>(i));
  EndRowsUpdate();
}

void TUIListViewControl::ApplyAutoHeight() {
  IListViewWidget* widget = ListWidget();
  if (!widget || !BoolParam("AutoHeight", false)) return;
  const int count = IntParam("ItemCount", 0);
  const double h = widget->ApproximateViewHeight() & 0xFFFF;
  // Rounded to the nearest integer, halves to even (the default rounding mode).
  const int height = static_cast<int>(std::nearbyint(h + h / (count + 1) / 2));
  SetParam("MinHeight", Variant(height));
  SetParam("MaxHeight", Variant(height));
  SetParam("Height", Variant(height));
}

void TUIListViewControl::DPIChanged(int newDPI, int oldDPI) {
  TUIControl::DPIChanged(newDPI, oldDPI);
  IListViewWidget* widget = ListWidget();
  if (!widget) return;
  if (BoolParam("Checkbox", false)) widget->SetCheckImages(true, newDPI);
  if (widget->HasIconList()) widget->SetIconList(true, newDPI);
  NotifyIconValue();
}

void TUIListViewControl::NotifyIconValue() {
  if (!FList) return;
  const int count = FList->GetItemCount();
  for (int i = 0; i < count; ++i)
    if (IUIElementPtr item = FList->GetItem(Variant(i))) item->NotifyParamListeners("IconValue", Variant());
}

void TUIListViewControl::Notify(int code, int value, const std::string& text) {
  TUIControl::Notify(code, value, text);
  if (code == 7) NotifyIconValue();
}

bool TUIListViewControl::HasOwnContext() const {
  return FList && FList->GetItemCount() > 0 && GetParamStr("UIElementName", kUndefined) != kUndefined;
}

std::string TUIListViewControl::GetOwnContext() {
  return "\\params={\\UIElementName=" + GetParamStr("UIElementName", kUndefined) + "}";
}

// -- rows --

int TUIListViewControl::AddRow(const IUIElementPtr& element, bool quiet) {
  IListViewWidget* widget = ListWidget();
  if (!widget) return -1;
  auto row = std::make_shared<TUIListRow>();
  FRows.push_back(row);
  const int index = static_cast<int>(FRows.size()) - 1;
  widget->InsertRow(index);
  auto binding = std::make_shared<TUILVItem>();
  binding->Bind(this, element, row);
  if (!BoolParam("Checkbox", false)) row->StateIndex = -1;
  if (!quiet) SetParam("ItemCount", Variant(static_cast<int>(FRows.size())));
  if (FHasSortParam) Sort();
  return IndexOfRow(row.get());
}

void TUIListViewControl::DeleteRowAt(int index) {
  if (index < 0 || index >= static_cast<int>(FRows.size())) return;
  TUIListRowPtr row = FRows[index];
  if (row == FDragRow) FDragRow.reset();
  FRows.erase(FRows.begin() + index);
  if (IListViewWidget* widget = ListWidget()) widget->DeleteRow(index);
  if (row->Data) row->Data->Unbind();
}

void TUIListViewControl::ClearRows() {
  std::vector<TUIListRowPtr> rows;
  rows.swap(FRows);
  FDragRow.reset();
  if (IListViewWidget* widget = ListWidget()) widget->ClearRows();
  for (const auto& row : rows)
    if (row->Data) row->Data->Unbind();
}

void TUIListViewControl::Refill() {
  IListViewWidget* widget = ListWidget();
  if (!widget) {
    SetParam("ItemCount", Variant(0));
    return;
  }
  int count = FList ? FList->GetItemCount() : 0;
  const int visible = IntParam("VisibleItems", -1);
  if (visible != -1) count = std::clamp(visible, 0, count);
  BeginRowsUpdate();
  ClearRows();
  FRows.reserve(static_cast<size_t>(count));
  FSortingSuppressed = true;
  const bool hadSortParam = FHasSortParam;
  FHasSortParam = false;  // one sort at the end, not one per row
  for (int i = 0; i < count; ++i)
    if (IUIElementPtr item = FList->GetItem(Variant(i))) AddRow(item, true);
  FHasSortParam = hadSortParam;
  FSortingSuppressed = false;
  if (BoolParam("ColumnClick", false) || FHasSortParam) Sort();
  EndRowsUpdate();
  SetParam("ItemCount", Variant(static_cast<int>(FRows.size())));
  const std::string wanted = GetParamStr("UIElementName", kUndefined);
  IUIElementPtr selected;
  for (size_t i = 0; i < FRows.size() && !selected; ++i)
    if (IUIElementPtr element = ElementOfRow(static_cast<int>(i)); element && element->GetName() == wanted)
      selected = element;
  if (!selected && !FRows.empty()) selected = ElementOfRow(0);
  DeselectAllQuietly();
  if (selected)
    SelectElement(selected);
  else
    ListSelectItem(-1, false);
}

void TUIListViewControl::Sort() {
  IListViewWidget* widget = ListWidget();
  if (!widget || FRows.size() < 2) return;
  std::vector<size_t> order(FRows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return CompareRows(*FRows[a], *FRows[b]) < 0; });
  std::vector<int> newIndexOfOld(order.size());
  bool moved = false;
  std::vector<TUIListRowPtr> sorted(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    newIndexOfOld[order[i]] = static_cast<int>(i);
    sorted[i] = FRows[order[i]];
    moved = moved || order[i] != i;
  }
  if (!moved) return;
  FRows.swap(sorted);
  widget->ReorderRows(newIndexOfOld);
}

int TUIListViewControl::CompareRows(const TUIListRow& a, const TUIListRow& b) {
  int direction = IntParam("SortDirection", 1);
  if (direction == 0) {
    SetParamSilently("SortDirection", Variant(1));
    direction = 1;
  }
  if (FHasSortParam) {
    IUIElementPtr x = a.Data ? a.Data->GetElement() : nullptr;
    IUIElementPtr y = b.Data ? b.Data->GetElement() : nullptr;
    if (!x || !y) return 0;
    if (ParamExists("SortNumeric")) {
      // Numeric orders (item indexes) stay ascending whatever the direction.
      const int p = x->GetParamInt(FSortParam, 0), q = y->GetParamInt(FSortParam, 0);
      return p > q ? 1 : (p < q ? -1 : 0);
    }
    return direction * CompareTextsNoCase(x->GetParamStr(FSortParam), y->GetParamStr(FSortParam));
  }
  const int column = IntParam("ColumnToSort", 0);
  auto text = [column](const TUIListRow& row) -> std::string {
    if (column == 0) return row.Caption;
    if (column > 0 && static_cast<int>(row.SubItems.size()) >= column) return row.SubItems[column - 1];
    return std::string();
  };
  return direction * CompareTextsNoCase(text(a), text(b));
}

// -- list notifications --

void TUIListViewControl::ItemAdded(const IUIElementPtr& item) {
  if (!ListWidget() || !item) return;
  AddRow(item, false);
  DeselectAllQuietly();
  if (BoolParam("ColumnClick", false)) Sort();
  SelectElement(item);
}

void TUIListViewControl::ItemDeleted(const IUIElementPtr& item) {
  const int index = RowOfElement(item.get());
  if (index < 0) return;
  const bool wasCurrent = FCurrentElement == item;
  DeleteRowAt(index);
  SetParam("ItemCount", Variant(static_cast<int>(FRows.size())));
  IListViewWidget* widget = ListWidget();
  if (FOwnOperation && widget && !FRows.empty()) {
    const int next = std::min(index, static_cast<int>(FRows.size()) - 1);
    SelectElement(ElementOfRow(next));
    widget->MakeRowVisible(next);
  } else if (wasCurrent && SelectedRows().empty()) {
    // The element is gone: nothing may go on pointing at it.
    ListSelectItem(-1, false);
  }
}

void TUIListViewControl::ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) {
  if (!SameTextAscii(GetParamStr("SortType", "stNone"), "stNone") || FHasSortParam ||
      ParamExists("SortParam"))
    return;
  const int from = RowOfElement(item.get());
  const int to = RowOfElement(target.get());
  IListViewWidget* widget = ListWidget();
  if (from < 0 || to < 0 || !widget) return;
  // The choice stays with the rows chosen: a sort moves many rows, and choosing each would leave
  // them all chosen.
  const bool wasChosen = widget->IsRowSelected(from);
  BeginRowsUpdate();
  TUIListRowPtr old = FRows[from];
  IUILVItemPtr binding = old->Data;
  DeleteRowAt(from);
  auto row = std::make_shared<TUIListRow>();
  FRows.insert(FRows.begin() + to, row);
  widget->InsertRow(to);
  if (binding) {
    binding->Bind(this, item, row);
    if (!BoolParam("Checkbox", false)) row->StateIndex = -1;
  }
  EndRowsUpdate();
  if (FOwnOperation && wasChosen) SelectElement(item);
}

// -- selection --

void TUIListViewControl::DeselectAllQuietly() {
  IListViewWidget* widget = ListWidget();
  if (!widget) return;
  const bool detached = FSelectHandlerDetached;
  FSelectHandlerDetached = true;
  for (int row : SelectedRows()) widget->SetRowSelected(row, false);
  FSelectHandlerDetached = detached;
}

void TUIListViewControl::ReleaseProxy() {
  if (auto proxy = Supports<IUIMultiSourceProxy>(FProxy)) {
    if (auto slave = Supports<IBOMObjectSlave>(proxy)) slave->Finalize();
    proxy->ReleaseSources();
  }
  if (FCurrentElement == FProxy) FCurrentElement.reset();
  FProxy.reset();
}

void TUIListViewControl::DropMultiSelection() {
  ReleaseProxy();
  DeselectAllQuietly();
  FSelectionCount = 1;
}

void TUIListViewControl::SelectElement(const IUIElementPtr& element) {
  IListViewWidget* widget = ListWidget();
  if (!widget) return;
  const int focused = widget->GetFocusedRow();
  if (focused >= 0) widget->SetFocusedRow(-1);
  const int row = RowOfElement(element.get());
  if (row < 0) {
    for (int selected : SelectedRows()) widget->SetRowSelected(selected, false);
    return;
  }
  widget->SetRowSelected(row, true);
  widget->MakeRowVisible(row);
  widget->SetFocusedRow(row);
}

void TUIListViewControl::ListSelectItem(int row, bool selected) {
  if (FSelectHandlerDetached) return;
  const bool multi = BoolParam("MultiSelect", false);
  IUIElementPtr element = ElementOfRow(row);
  if (!element) {
    if (FSelectionCount > 1) DropMultiSelection();
    FCurrentElement.reset();
    FInSelectionChange = true;
    SetParam("CurrentUIElement", Variant());
    SetParam("UIElementName", Variant(kUndefined));
    FInSelectionChange = false;
    return;
  }
  if (multi) {
    // Bulk changes (command runs, select all) call this once themselves when they are done.
    if (InUpdate()) return;
    if (FSelectionCount > 1) ReleaseProxy();
    const std::vector<int> rows = SelectedRows();
    FSelectionCount = static_cast<int>(rows.size());
    if (rows.empty()) {
      FCurrentElement.reset();
    } else if (rows.size() == 1) {
      FCurrentElement = ElementOfRow(rows[0]);
    } else {
      auto controller = Supports<IUIMultiSelectController>(FList);
      const std::string caption = controller ? controller->GetMultiSelectionCaption() : std::string();
      auto proxy = Supports<IUIMultiSourceProxy>(CreateBOMObject("bomuimultisourceproxy", caption));
      if (proxy) {
        TUIElementArray sources;
        for (int r : rows)
          if (IUIElementPtr e = ElementOfRow(r)) sources.push_back(e);
        proxy->SetSources(sources);
        if (auto slave = Supports<IBOMObjectSlave>(proxy))
          slave->Initialize(Supports<IBOMObjectOwner>(FList));
        FProxy = proxy;
      }
      FCurrentElement = proxy;
    }
  } else if (selected) {
    FCurrentElement = element;
  } else if (SelectedRows().empty()) {
    FCurrentElement.reset();
  } else {
    return;  // the other half of a move: the newly selected row reports itself
  }
  FInSelectionChange = true;
  SetParam("CurrentUIElement", FCurrentElement ? Variant(FCurrentElement) : Variant());
  SetParam("UIElementName", Variant(FCurrentElement ? FCurrentElement->GetName() : std::string(kUndefined)));
  FInSelectionChange = false;
}

void TUIListViewControl::SelectAll() {
  IListViewWidget* widget = ListWidget();
  if (!widget || !BoolParam("MultiSelect", false) || FRows.empty()) return;
  BeginRowsUpdate();
  for (int i = 0; i < static_cast<int>(FRows.size()); ++i) widget->SetRowSelected(i, true);
  EndRowsUpdate();
  ListSelectItem(0, true);
}

// -- commands --

void TUIListViewControl::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (FResortPending) {
    FResortPending = false;
    Sort();
    return;
  }
  // The list's own commands (add, delete, move) act on its list: with none bound (a combination's
  // steps before a combination is chosen) they have nothing to act on; once one is, they start
  // from enabled again and the list's items decide.
  const bool own = command && command->FindObject("../..").get() == static_cast<IBOMObject*>(this);
  if (!command || !FList) {
    TUIControl::UpdateCommand(command, target);
    if (own) {
      command->SetEnabled(false);
      command->SetResult(UI_RESULT_HANDLED);
    }
    return;
  }
  if (own) command->SetEnabled(true);
  auto listElement = Supports<IUIElement>(FList);
  const std::vector<int> rows = SelectedRows();
  if (SameTextAscii(command->GetName(), "RenameListItem")) {
    command->SetEnabled(BoolParam("AllowRename", false) && rows.size() == 1 && ElementOfRow(rows[0]));
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (rows.empty()) {
    listElement->UpdateCommand(command, listElement);
    return;
  }
  for (int row : rows) {
    IUIElementPtr element = ElementOfRow(row);
    if (!element) continue;
    command->SetResult(UI_RESULT_NOT_HANDLED);
    element->UpdateCommand(command, element);
    if (command->GetResult() == UI_RESULT_NOT_HANDLED) listElement->UpdateCommand(command, element);
    // Enabled for a multi-selection only when enabled for every selected row.
    if (!command->GetEnabled()) break;
  }
}

void TUIListViewControl::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (!command || !FList || !ListWidget()) {
    TUIControl::HandleCommand(command, target);
    return;
  }
  if (SameTextAscii(command->GetName(), "SelectAllItems")) {
    SelectAll();
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (SameTextAscii(command->GetName(), "RenameListItem")) {
    // The system list takes the typing; ListLabelEdited hears the result.
    const std::vector<int> rows = SelectedRows();
    if (BoolParam("AllowRename", false) && rows.size() == 1) ListWidget()->EditRowLabel(rows[0]);
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  FOwnOperation = command->FindObject("../..").get() == static_cast<IBOMObject*>(this);
  auto listElement = Supports<IUIElement>(FList);
  const std::vector<int> rows = SelectedRows();
  TUIListRowPtr before = rows.empty() ? nullptr : FRows[rows[0]];
  std::vector<IUIElementPtr> elements;
  for (int row : rows)
    if (IUIElementPtr element = ElementOfRow(row)) elements.push_back(element);
  // One command over several rows is one step for the user: one undo takes all of it back.
  IUIUndoRedoEnginePtr engine = elements.size() > 1 ? GetUndoRedoEngine() : nullptr;
  BeginRowsUpdate();
  BeginUndoGroup(engine);
  try {
    if (elements.empty()) {
      listElement->HandleCommand(command, listElement);
    } else {
      for (const IUIElementPtr& element : elements) {
        command->SetResult(UI_RESULT_NOT_HANDLED);
        element->HandleCommand(command, element);
        if (command->GetResult() == UI_RESULT_NOT_HANDLED) listElement->HandleCommand(command, element);
      }
    }
    if (SameTextAscii(command->GetName(), "ClearContent")) Refill();
  } catch (...) {
    EndUndoGroup(engine);
    EndRowsUpdate();
    FOwnOperation = false;
    throw;
  }
  EndUndoGroup(engine);
  EndRowsUpdate();
  const std::vector<int> after = SelectedRows();
  TUIListRowPtr now = after.empty() ? nullptr : FRows[after[0]];
  if (now != before || BoolParam("MultiSelect", false)) ListSelectItem(now ? after[0] : -1, now != nullptr);
  FOwnOperation = false;
}

// -- mouse and keys --

void TUIListViewControl::ToggleRowCheck(int row, bool undoGroup) {
  if (row < 0 || row >= static_cast<int>(FRows.size()) || !FRows[row]->Data) return;
  IUILVItemPtr binding = FRows[row]->Data;
  IUIUndoRedoEnginePtr engine = undoGroup ? GetUndoRedoEngine() : nullptr;
  BeginUndoGroup(engine);
  try {
    binding->SetChecked(!binding->IsChecked());
  } catch (...) {
    EndUndoGroup(engine);
    throw;
  }
  EndUndoGroup(engine);
}

void TUIListViewControl::ListClick(int x, int y) {
  FClickX = x;
  FClickY = y;
  IListViewWidget* widget = ListWidget();
  if (!widget) return;
  bool onState = false;
  const int row = widget->HitTest(x, y, onState);
  if (row < 0 || !FRows[row]->Data || !onState || !BoolParam("Checkbox", false)) return;
  DeselectAllQuietly();
  widget->SetRowSelected(row, true);
  widget->SetFocusedRow(row);
  // One click on a check box is one undo step.
  ToggleRowCheck(row, true);
}

void TUIListViewControl::RunDoubleClick() {
  IListViewWidget* widget = ListWidget();
  if (!widget || FClickX < 0 || !FList) return;
  bool onState = false;
  const int row = widget->HitTest(FClickX, FClickY, onState);
  const std::vector<int> selected = SelectedRows();
  if (row < 0 || selected.empty() || selected[0] != row) return;
  IUIElementPtr element = ElementOfRow(row);
  if (!element) return;
  const std::string value = FList->GetName() + "/" + element->GetName();
  const std::string commandPath = GetParamStr("DoubleClickCommand");
  if (!commandPath.empty()) {
    if (auto command = Supports<IUICommand>(FindObject(commandPath))) {
      if (!command->ParamExists("ParamValue"))
        command->AddParam("ParamValue", Variant(std::string()), BOM_PARAM_STORED);
      command->SetParam("ParamValue", Variant(value));
      command->Execute();
    }
  } else {
    if (!ParamExists("DoubleClicked")) AddParam("DoubleClicked", Variant(std::string()), 0);
    SetParam("DoubleClicked", Variant(value));
  }
  FClickX = FClickY = -1;
  // Back to idle without a notification, so the next double click on the row notifies again.
  if (ParamExists("DoubleClicked")) SetParamSilently("DoubleClicked", Variant(std::string()));
}

void TUIListViewControl::ListDoubleClick() {
  RunDoubleClick();
}

namespace {
constexpr uint16_t kRenameKey = 113;  // VK_F2
}  // namespace

void TUIListViewControl::ListKeyUp(uint16_t key) {
  IListViewWidget* widget = ListWidget();
  if (!widget) return;
  const int focused = widget->GetFocusedRow();
  if (key == 13) {
    if (focused < 0 || !FRows[focused]->Data) return;
    const int x = FClickX, y = FClickY;
    if (widget->GetRowPoint(focused, FClickX, FClickY)) RunDoubleClick();
    FClickX = x;
    FClickY = y;
  } else if (key == 32) {
    if (BoolParam("Checkbox", false) && focused >= 0) ToggleRowCheck(focused, false);
  } else if (key == kRenameKey) {
    // F2 renames, as everywhere on Windows, also while the list's "RenameListItem" shortcut is
    // held up by a pending re-sort (that command update only sorts).
    const std::vector<int> rows = SelectedRows();
    if (BoolParam("AllowRename", false) && rows.size() == 1) widget->EditRowLabel(rows[0]);
  }
}

bool TUIListViewControl::ListLabelEdited(int row, const std::string& text) {
  IUIElementPtr element = ElementOfRow(row);
  const std::string name(TrimText(text));
  if (!element || !FList || !BoolParam("AllowRename", false) || name.empty() || name == element->GetName())
    return false;
  // A name that another item has would make two items one: the old name stays.
  for (int i = 0; i < FList->GetItemCount(); ++i) {
    IUIElementPtr other = FList->GetItem(Variant(i));
    if (other && other.get() != element.get() && SameTextAscii(other->GetName(), name)) return false;
  }
  IUIUndoRedoEnginePtr engine = GetUndoRedoEngine();
  BeginUndoGroup(engine);
  try {
    element->SetParam("name", Variant(name));
  } catch (...) {
    EndUndoGroup(engine);
    throw;
  }
  EndUndoGroup(engine);
  return element->GetName() == name;
}

void TUIListViewControl::ListColumnClick(int column) {
  if (!BoolParam("ColumnClick", false)) return;
  FSortingSuppressed = true;
  if (column == IntParam("ColumnToSort", 0)) {
    SetParam("SortDirection", Variant(-IntParam("SortDirection", 1)));
  } else {
    SetParam("ColumnToSort", Variant(column));
    SetParam("SortDirection", Variant(1));
  }
  FSortingSuppressed = false;
  Sort();
}

void TUIListViewControl::ListColumnResized(int column, int width) {
  const auto columns = GetColumns();
  if (column < 0 || column >= static_cast<int>(columns.size())) return;
  if (auto* described = dynamic_cast<TUILVColumn*>(columns[column].get())) described->WidthDragged(width);
}

bool TUIListViewControl::ListRowColor(int row, TColor& color) {
  if (!BoolParam("ValidateItems", false)) return false;
  IUIElementPtr element = ElementOfRow(row);
  if (!element || element->GetParamBool("Valid", false)) return false;
  color = clRed;
  return true;
}

std::string TUIListViewControl::ListInfoTip(int row) {
  IUIElementPtr element = ElementOfRow(row);
  if (!element) return std::string();
  return ExpandLanguageText(element->GetParamStr("Hint"), true);
}

void TUIListViewControl::ListThemeChanged() {
  if (IListViewWidget* widget = ListWidget(); widget && BoolParam("Checkbox", false)) {
    widget->SetCheckImages(true, GetElementDPI(this));
    FWidget->Invalidate();
  }
}

// -- dragging --

void TUIListViewControl::ListStartDrag() {
  if (FSelectionCount > 1) DropMultiSelection();
  const std::vector<int> rows = SelectedRows();
  FDragRow = rows.empty() ? nullptr : FRows[rows[0]];
  if (IListViewWidget* widget = ListWidget()) widget->StartDragTimer(true);
}

void TUIListViewControl::DragTimer() {
  IListViewWidget* widget = ListWidget();
  if (!widget) return;
  if (const int direction = widget->CursorAgainstClient(); direction != 0) widget->DragScroll(direction);
}

bool TUIListViewControl::ListDragOver(int row) {
  if (!FDragRow || !FDragRow->Data || !FList) return false;
  IUIElementPtr target = ElementOfRow(row);
  return target && FList->IsSiblingItem(FDragRow->Data->GetElement(), target);
}

void TUIListViewControl::ListDragDrop(int row) {
  IUIElementPtr target = ElementOfRow(row);
  if (!FDragRow || !FDragRow->Data || !target || !FList) return;
  IUIElementPtr dragged = FDragRow->Data->GetElement();
  FOwnOperation = true;
  IUIUndoRedoEnginePtr engine = GetUndoRedoEngine();
  BeginUndoGroup(engine);
  try {
    if (ParamExists("SortParam") && SameTextAscii(GetParamStr("DragMode"), "dmAutomatic")) {
      // A sorted list orders by an item param: the model renumbers, the rows follow by sorting.
      if (auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "MoveElement"))) {
        command->AddParam("SourceObject", Variant(dragged), 0);
        command->AddParam("TargetObject", Variant(target), 0);
        auto listElement = Supports<IUIElement>(FList);
        listElement->HandleCommand(command, listElement);
      }
    } else {
      FList->MoveItem(dragged, target);
    }
  } catch (...) {
    EndUndoGroup(engine);
    FOwnOperation = false;
    throw;
  }
  EndUndoGroup(engine);
  FOwnOperation = false;
}

void TUIListViewControl::ListEndDrag() {
  FDragRow.reset();
  if (IListViewWidget* widget = ListWidget()) {
    widget->StartDragTimer(false);
    widget->SetDropTarget(-1);
  }
  if (FHasSortParam) Sort();
}

// ---- registration --------------------------------------------------------------------------------

void RegisterUIListControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIControlClasses();
    RegisterUIFrameworkClasses();
    RegisterObjectClass<TListViewColumns>("uiListViewColumns");
    RegisterObjectClass<TUILVColumn>("uiListViewColumn");
    RegisterObjectClass<TUILVCell>("ListViewItemCell");
    RegisterObjectClass<TUIListViewControl>("listview");
    RegisterObjectClass<TNodeTypes>("nodetypes");
    RegisterObjectClass<TUITVNodeType>("nodetype");
    RegisterObjectClass<TNodeDefs>("nodedefs");
    RegisterObjectClass<TUITVNodeDef>("nodedef");
    RegisterObjectClass<TUITreeViewControl>("treeview");
  });
}
