#include "config/controls/BOM_UI_Tables.h"

#include <algorithm>
#include <mutex>

#include "config/controls/BOM_UI_Containers.h"
#include "uicore/BOM_UI_EventLog.h"
#include "support/Routines.h"

namespace {

// Spans past this are description faults; they would only make an absurd grid.
constexpr int kMaxSpan = 1000;

const char* const kHAlignTexts[] = {"none", "left", "center", "right", "justify", "fill"};
const char* const kVAlignTexts[] = {"none", "top", "middle", "bottom", "justify", "fill"};

bool HasParamText(const IBOMObject& object, const char* name, std::string& text) {
  Variant value;
  if (!object.FindParam(name, value)) return false;
  text = value.ToStringDef();
  return true;
}

}  // namespace

// ---- presentation items --------------------------------------------------------------------------

IUIPresentationItem* TUIPresentationItem::OwnerItem() const {
  return dynamic_cast<IUIPresentationItem*>(GetOwner().get());
}

int TUIPresentationItem::ScaleLength(int value) const {
  return value == 0 ? 0 : MulDivInt(value, GetElementDPI(this) * GetInterfaceFontSize(), 96 * 8);
}

int TUIPresentationItem::OwnMarginOrNone(const char* name) const {
  Variant value;
  if (!FindParam(name, value)) return -1;
  return ScaleLength(value.ToIntegerDef(0));
}

int TUIPresentationItem::GetHAlign() {
  std::string text;
  if (HasParamText(*this, "halign", text)) return ParseHAlign(text);
  IUIPresentationItem* owner = OwnerItem();
  return owner ? owner->GetHAlign() : tlStart;
}

int TUIPresentationItem::GetVAlign() {
  std::string text;
  if (HasParamText(*this, "valign", text)) return ParseVAlign(text);
  IUIPresentationItem* owner = OwnerItem();
  return owner ? owner->GetVAlign() : tlStart;
}

void TUIPresentationItem::SetHAlign(int code) {
  const char* text = code >= 1 && code <= 5 ? kHAlignTexts[code] : "none";
  if (!ParamExists("halign")) AddParam("halign", Variant(text), BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  else SetParam("halign", Variant(text));
}

void TUIPresentationItem::SetVAlign(int code) {
  const char* text = code >= 1 && code <= 5 ? kVAlignTexts[code] : "none";
  if (!ParamExists("valign")) AddParam("valign", Variant(text), BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  else SetParam("valign", Variant(text));
}

TUITableData::TUITableData() {
  FTypeName = "td";
  FElementName = "td";
}

int TUITableData::GetColSpan() const {
  return std::clamp(GetParam("colspan", Variant(1)).ToIntegerDef(1), 1, kMaxSpan);
}

int TUITableData::GetRowSpan() const {
  return std::clamp(GetParam("rowspan", Variant(1)).ToIntegerDef(1), 1, kMaxSpan);
}

int TUITableData::Inherited(const char* name, int (IUIPresentationItem::*get)()) {
  const int own = OwnMarginOrNone(name);
  if (own >= 0) return own;
  IUIPresentationItem* owner = OwnerItem();
  // The row's margin is only its own param: it does not inherit further.
  return owner ? (owner->*get)() : 0;
}

TUITableRow::TUITableRow() {
  FTypeName = "tr";
  FElementName = "tr";
}

int TUITableRow::GetColSpanSum() {
  int sum = 0;
  if (IBOMCollectionPtr cells = GetSubObjects())
    for (int i = 0; i < cells->GetCount(); ++i)
      if (auto cell = std::dynamic_pointer_cast<TUITableData>(cells->GetItemAt(i))) sum += cell->GetColSpan();
  return sum;
}

TUITable::TUITable() {
  FTypeName = "table";
  FElementName = "table";
}

void TUITable::Init(const IBOMObjectOwnerPtr& owner) {
  TUITableData::Init(owner);
  if (IsInitialized()) FSyncFlags = ParseTableSyncFlags(GetParamStr("sync"));
}

int TUITable::GetHSpacing() const { return ScaleLength(GetParam("hspacing", Variant(0)).ToIntegerDef(0)); }
int TUITable::GetVSpacing() const { return ScaleLength(GetParam("vspacing", Variant(0)).ToIntegerDef(0)); }

TTableSpec TUITable::BuildSpec() {
  TTableSpec spec;
  spec.HAlign = GetHAlign();
  spec.VAlign = GetVAlign();
  spec.LMargin = GetLMargin();
  spec.RMargin = GetRMargin();
  spec.TMargin = GetTMargin();
  spec.BMargin = GetBMargin();
  spec.HSpacing = GetHSpacing();
  spec.VSpacing = GetVSpacing();
  spec.HEven = GetParamStr("halignmode") == "even_up";
  spec.VEven = GetParamStr("valignmode") == "even_up";
  spec.SyncFlags = FSyncFlags;
  IBOMCollectionPtr rows = GetSubObjects();
  for (int i = 0; rows && i < rows->GetCount(); ++i) {
    IBOMObjectPtr item = rows->GetItemAt(i);
    if (!item) continue;
    TTableRowSpec row;
    row.Name = item->GetName();
    auto rowObject = std::dynamic_pointer_cast<TUITableRow>(item);
    row.IsRow = rowObject != nullptr;
    if (rowObject) {
      IBOMCollectionPtr cells = rowObject->GetSubObjects();
      for (int c = 0; cells && c < cells->GetCount(); ++c) {
        IBOMObjectPtr cellItem = cells->GetItemAt(c);
        if (!cellItem) continue;
        TTableCellSpec cell;
        cell.Name = cellItem->GetName();
        auto data = std::dynamic_pointer_cast<TUITableData>(cellItem);
        cell.IsCell = data && !std::dynamic_pointer_cast<TUITable>(cellItem);
        if (cell.IsCell) {
          cell.ColSpan = data->GetColSpan();
          cell.RowSpan = data->GetRowSpan();
          cell.HAlign = data->GetHAlign();
          cell.VAlign = data->GetVAlign();
          cell.LMargin = data->GetLMargin();
          cell.RMargin = data->GetRMargin();
          cell.TMargin = data->GetTMargin();
          cell.BMargin = data->GetBMargin();
        }
        row.Cells.push_back(std::move(cell));
      }
    }
    spec.Rows.push_back(std::move(row));
  }
  return spec;
}

// ---- the container -------------------------------------------------------------------------------

TUITabularContainerControl::TUITabularContainerControl() : FLayout(std::make_unique<TTableLayout>(*this)) {
  FTypeName = "tabular";
}

TUITabularContainerControl::~TUITabularContainerControl() = default;

void TUITabularContainerControl::Init(const IBOMObjectOwnerPtr& owner) {
  TUIControl::Init(owner);
  if (!IsInitialized()) return;
  FTable = std::dynamic_pointer_cast<TUITable>(FindChild("table"));
  if (!FTable) FTable = std::dynamic_pointer_cast<TUITable>(CreateSubObject("table", "table"));
}

void TUITabularContainerControl::AfterInit() {
  TUIControl::AfterInit();
  // The grid is built once the table (its sync flags) and the child controls are initialized.
  if (!FTable || FBuilt) return;
  uint8_t flags = FTable->GetSyncFlags();
  const int h = FTable->GetHAlign(), v = FTable->GetVAlign();
  if (h == tlCenter || h == tlJustify || h == tlFill) flags &= static_cast<uint8_t>(~tsWidth);
  if (v == tlCenter || v == tlJustify || v == tlFill) flags &= static_cast<uint8_t>(~tsHeight);
  FTable->SetSyncFlags(flags);
  FLayout->Build(FTable->BuildSpec(), [this](const std::string& name) -> ITableLayoutControl* {
    return name.empty() ? nullptr : FindControl(name);
  });
  FBuilt = true;
}

void TUITabularContainerControl::Done() {
  FLayout->Clear();
  FBuilt = false;
  TUIControl::Done();
  FTable.reset();
}

void TUITabularContainerControl::Realize() {
  TUIControl::Realize();
  // The placed controls are the table's: the widget's own alignment must never move them.
  if (FTable && (FTable->GetHAlign() != tlNone || FTable->GetVAlign() != tlNone) && FWidget) FWidget->DisableAlign();
}

bool TUITabularContainerControl::AlignsBySize(bool widthChanged, bool heightChanged) const {
  return FBuilt && FLayout->AlignsBySize(widthChanged, heightChanged);
}

void TUITabularContainerControl::Relayout(bool force) {
  if (!FBuilt) return;
  FLayout->Relayout(force);
}

void TUITabularContainerControl::ParamChanged(std::string_view name, const Variant& oldValue,
                                              const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FBuilt || (FFlags & 0x8F)) return;
  const uint8_t sync = FTable->GetSyncFlags();
  const bool width = SameTextAscii(name, "Width") || SameTextAscii(name, "ClientWidth");
  const bool height = SameTextAscii(name, "Height") || SameTextAscii(name, "ClientHeight");
  const bool aligned = FWidget && FWidget->GetVisible() && GetParamStr("Align", "alNone") != "alNone";
  if ((SameTextAscii(name, "Width") && (sync & tsWidth)) || (SameTextAscii(name, "Height") && (sync & tsHeight)) ||
      FNotify || aligned)
    if (AlignsBySize(width, height)) Relayout(false);
}

void TUITabularContainerControl::RealizeChildren() {
  TUIControl::RealizeChildren();
  if (FFlags & cfNotShown) Relayout(true);
}

bool TUITabularContainerControl::AnyChildHasFlags(uint8_t mask) {
  return FBuilt && FLayout->AnyChildHasFlags(mask);
}

void TUITabularContainerControl::ApplySize() {
  if (!(FFlags & cfSizePending) || !FWidget) {
    TUIControl::ApplySize();
    return;
  }
  const TBounds before = FWidget->GetBounds();
  const bool bySize = AlignsBySize(IntParam("Width") != before.Width, IntParam("Height") != before.Height);
  TUIControl::ApplySize();
  if (!bySize) return;
  Relayout(false);
  if (FFlags & cfSizePending) {
    FWidget->SetOnResize(nullptr);
    TBounds b = FWidget->GetBounds();
    b.Width = IntParam("Width");
    b.Height = IntParam("Height");
    FWidget->SetBounds(b);
    StoreClientSize(true, true);
    FWidget->SetOnResize([this] { StoreBounds(); });
  }
}

void TUITabularContainerControl::EnableAlign() {
  TUIControl::EnableAlign();
  Relayout(true);
}

void TUITabularContainerControl::StoreBoundsSilently() {
  TUIControl::StoreBoundsSilently();
  Relayout(true);
}

void TUITabularContainerControl::DPIChanged(int newDPI, int oldDPI) {
  TUIControl::DPIChanged(newDPI, oldDPI);
  if (FBuilt && newDPI > 0 && oldDPI > 0) FLayout->DPIChanged(newDPI, oldDPI);
}

bool TUITabularContainerControl::IsFixedWidth() const {
  return TUIControl::IsFixedWidth() || (FBuilt && FLayout->IsFixedWidth());
}

bool TUITabularContainerControl::IsFixedHeight() const {
  return TUIControl::IsFixedHeight() || (FBuilt && FLayout->IsFixedHeight());
}

void TUITabularContainerControl::ChildLayoutChanged(TUIControl& child, bool limitsChanged) {
  if (!FBuilt || (FFlags & 0x8F)) return;
  const TTableLayout& layout = *FLayout;
  for (int r = 0; r < layout.RowCount(); ++r)
    for (int c = 0; c < layout.ColCount(); ++c)
      if (layout.Slot(r, c).Cell && layout.Slot(r, c).Control == &child) {
        Relayout(limitsChanged);
        return;
      }
}

int TUITabularContainerControl::GetTopOffset() const { return FTable ? FTable->GetTMargin() : 0; }

int TUITabularContainerControl::GetAvailableWidth() const {
  return FWidget ? FWidget->GetClientSize().Width : IntParam("Width");
}

int TUITabularContainerControl::GetAvailableHeight() const {
  return FWidget ? FWidget->GetClientSize().Height : IntParam("Height");
}

void TUITabularContainerControl::BeginPlacement(int count) {
  if (FWidget) FWidget->BeginMoveBatch(count);
}

void TUITabularContainerControl::EndPlacement() {
  if (FWidget) FWidget->EndMoveBatch();
}

void TUITabularContainerControl::LogLayoutFault(const std::string& line) {
  WriteUIEventLog({"UITable", line});
}

void TUITabularContainerControl::RefreshSizeReaders(bool width, bool height) {
  if (FSizingOwnBounds || (!width && !height)) return;
  if (!FReaders || FReaders->ContentEmpty()) return;
  const bool setFlag = !(FFlags & cfSizingItself);
  if (setFlag) FFlags |= cfSizingItself;
  IBOMObjectPtr owner = Supports<IBOMObject>(GetOwner());
  try {
    auto content = FReaders->GetContent();
    for (int i = 0; i < content->GetCount(); ++i) {
      IBOMObjectPtr item = content->GetItemAt(i);
      auto flow = Supports<IUIDataflow>(item);
      if (!flow) continue;
      const std::string target = item->GetParamStr("TargetParam", "-undefined-");
      const bool wanted = (width && target.find("Width") != std::string::npos) ||
                          (height && target.find("Height") != std::string::npos);
      if (wanted && owner && flow->GetSource() == owner) flow->Transfer();
    }
  } catch (...) {
    if (setFlag) FFlags &= static_cast<uint8_t>(~cfSizingItself);
    throw;
  }
  if (setFlag) FFlags &= static_cast<uint8_t>(~cfSizingItself);
}

// ---- the group-box variant -----------------------------------------------------------------------

TUITabularGroupBoxControl::TUITabularGroupBoxControl() {
  FTypeName = "tabulargroup";
  AddParam("AcceptUndefined", Variant(true), 0);
}

int TUITabularGroupBoxControl::GetCaptionWidth() const {
  if (!FWidget || FWidget->GetCaption().empty()) return 0;
  return FWidget->MeasureText(FWidget->GetCaption()).Width + ScaleLength(15);
}

int TUITabularGroupBoxControl::GetCaptionHeight() const {
  if (!FWidget || FWidget->GetCaption().empty()) return 0;
  return FWidget->MeasureText(FWidget->GetCaption()).Height + ScaleLength(5);
}

int TUITabularGroupBoxControl::GetTopOffset() const {
  const int caption = GetCaptionHeight();
  return caption != 0 ? caption : TUITabularContainerControl::GetTopOffset();
}

void TUITabularGroupBoxControl::Realize() {
  TUITabularContainerControl::Realize();
  RefreshParam("Caption");
}

void TUITabularGroupBoxControl::ParamChanged(std::string_view name, const Variant& oldValue,
                                             const Variant& newValue) {
  TUITabularContainerControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (SameTextAscii(name, "Caption")) {
    const std::string shown = GroupBoxShownCaption(GetParamStr("Caption"));
    FWidget->SetCaption(shown);
    ApplyGroupCaption(*this, FWidget.get(), shown, GetCaptionWidth(), GetCaptionHeight());
  } else if (SameTextAscii(name, "Enabled") || SameTextAscii(name, "ParentEnabled")) {
    FWidget->Invalidate();
  }
}

bool TUITabularGroupBoxControl::VerifyParamChange(std::string_view name, const Variant& oldValue,
                                                  IBOMObject* object, const Variant& newValue) {
  if (!TUITabularContainerControl::VerifyParamChange(name, oldValue, object, newValue)) return false;
  if (!FWidget) return true;
  return VerifyGroupBoxSize(*this, name, oldValue, newValue, GetCaptionWidth(), GetCaptionHeight());
}

void RegisterUITableClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIContainerClasses();
    for (const char* name : {"uiTableData", "td"}) RegisterObjectClass<TUITableData>(name);
    for (const char* name : {"uiTableRow", "tr"}) RegisterObjectClass<TUITableRow>(name);
    for (const char* name : {"uiTable", "table"}) RegisterObjectClass<TUITable>(name);
    RegisterObjectClass<TUITabularContainerControl>("tabular");
    RegisterObjectClass<TUITabularGroupBoxControl>("tabulargroup");
  });
}
