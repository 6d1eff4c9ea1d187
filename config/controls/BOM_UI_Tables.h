// The table objects of the UI description ("table", "tr", "td") and the containers that place
// their children with them ("tabular", and "tabulargroup" with a group-box frame). The grid and the
// two passes are TTableLayout's; this unit turns the objects into its table and feeds it the
// container's size.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/TableLayout.h"
#include "objectmodel/core/BOMObjects.h"

// An item with alignments and margins; a missing alignment comes from its owner (1 at the top).
class IUIPresentationItem : public virtual IBOMObject {
 public:
  virtual int GetHAlign() = 0;
  virtual void SetHAlign(int code) = 0;
  virtual int GetVAlign() = 0;
  virtual void SetVAlign(int code) = 0;
  // Scaled to the item's DPI and the interface font size.
  virtual int GetLMargin() = 0;
  virtual int GetRMargin() = 0;
  virtual int GetTMargin() = 0;
  virtual int GetBMargin() = 0;
};

class TUIPresentationItem : public TBOMObject, public virtual IUIPresentationItem {
 public:
  int GetHAlign() override;
  void SetHAlign(int code) override;
  int GetVAlign() override;
  void SetVAlign(int code) override;
  int GetLMargin() override { return OwnMargin("lmargin"); }
  int GetRMargin() override { return OwnMargin("rmargin"); }
  int GetTMargin() override { return OwnMargin("tmargin"); }
  int GetBMargin() override { return OwnMargin("bmargin"); }

 protected:
  // The item's own margin param scaled; -1 when it has none.
  int OwnMarginOrNone(const char* name) const;
  int OwnMargin(const char* name) const { return std::max(0, OwnMarginOrNone(name)); }
  int ScaleLength(int value) const;
  IUIPresentationItem* OwnerItem() const;
};

// A cell; its name is the path of the control it places. A margin it lacks comes from its row.
class TUITableData : public TUIPresentationItem {
 public:
  TUITableData();
  int GetColSpan() const;
  int GetRowSpan() const;
  int GetLMargin() override { return Inherited("lmargin", &IUIPresentationItem::GetLMargin); }
  int GetRMargin() override { return Inherited("rmargin", &IUIPresentationItem::GetRMargin); }
  int GetTMargin() override { return Inherited("tmargin", &IUIPresentationItem::GetTMargin); }
  int GetBMargin() override { return Inherited("bmargin", &IUIPresentationItem::GetBMargin); }

 private:
  int Inherited(const char* name, int (IUIPresentationItem::*get)());
};

class TUITableRow : public TUIPresentationItem {
 public:
  TUITableRow();
  int GetColSpanSum();
};

class TUITable : public TUITableData {
 public:
  TUITable();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  // The table's margins are its own: the container is no presentation item.
  int GetLMargin() override { return OwnMargin("lmargin"); }
  int GetRMargin() override { return OwnMargin("rmargin"); }
  int GetTMargin() override { return OwnMargin("tmargin"); }
  int GetBMargin() override { return OwnMargin("bmargin"); }
  int GetHSpacing() const;
  int GetVSpacing() const;
  uint8_t GetSyncFlags() const { return FSyncFlags; }
  void SetSyncFlags(uint8_t flags) { FSyncFlags = flags; }
  // The description as the layout takes it: alignments and margins resolved, in pixels.
  TTableSpec BuildSpec();

 private:
  uint8_t FSyncFlags = 0;
};

class TUITabularContainerControl : public TUIControl, public ITableLayoutHost {
 public:
  TUITabularContainerControl();
  ~TUITabularContainerControl() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void AfterInit() override;
  void Done() override;
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void RealizeChildren() override;
  bool AnyChildHasFlags(uint8_t mask) override;
  void ApplySize() override;
  void EnableAlign() override;
  void DPIChanged(int newDPI, int oldDPI) override;
  void StoreBoundsSilently() override;
  bool IsFixedWidth() const override;
  bool IsFixedHeight() const override;
  void ChildLayoutChanged(TUIControl& child, bool limitsChanged) override;
  int GetTopOffset() const override;

  void Relayout(bool force);
  bool AlignsBySize(bool widthChanged, bool heightChanged) const;
  void RefreshSizeReaders(bool width, bool height) override;
  void BeginPlacement(int count) override;
  void EndPlacement() override;
  std::shared_ptr<TUITable> GetTable() const { return FTable; }
  const TTableLayout& Layout() const { return *FLayout; }

  // ITableLayoutHost
  int GetHostParam(TLayoutParam param) const override { return GetLayoutParam(param); }
  void SetHostParam(TLayoutParam param, int value) override { SetLayoutParam(param, value); }
  int GetAvailableWidth() const override;
  int GetAvailableHeight() const override;
  void SetSizingOwnBounds(bool sizing) override { FSizingOwnBounds = sizing; }
  std::string GetLayoutPath() const override { return GetPath(); }
  void LogLayoutFault(const std::string& line) override;

 protected:
  std::shared_ptr<TUITable> FTable;
  std::unique_ptr<TTableLayout> FLayout;
  bool FBuilt = false;
  bool FSizingOwnBounds = false;
};

class TUITabularGroupBoxControl : public TUITabularContainerControl {
 public:
  TUITabularGroupBoxControl();
  std::string WidgetKind() const override { return "group"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  int GetTopOffset() const override;
  int GetCaptionWidth() const;
  int GetCaptionHeight() const;
};

// Registers "uiTableData"/"td", "uiTableRow"/"tr", "uiTable"/"table", "tabular" and
// "tabulargroup" (once per process).
void RegisterUITableClasses();
