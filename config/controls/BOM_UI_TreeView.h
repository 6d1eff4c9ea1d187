// The tree view control: an element and the elements below it as a tree whose shape the UI
// description declares by node types (one per element type) and node definitions (fixed
// children). Nodes are made lazily; the selection is kept as a path ("CurrentPath") that survives
// rebinding and restarts; siblings can be marked together (a multi-source proxy stands for them);
// commands walk up from the selected node; elements move by dragging, also between lists.
//
// The nodes live here, platform-free (what the system tree shows is their mirror), so the whole
// behaviour also runs natively over a stand-in widget.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"
#include "uicore/BOM_UI_Objects.h"

class IUITVNode;
class IUITVNodeType;
class IUITVNodeDef;
class IUITreeView;
using IUITVNodePtr = std::shared_ptr<IUITVNode>;
using IUITVNodeTypePtr = std::shared_ptr<IUITVNodeType>;
using IUITVNodeDefPtr = std::shared_ptr<IUITVNodeDef>;

// One node of the tree as the control keeps it: the node binding in Data, its place, what it
// shows, and the widget's own handle for it (0 while the widget has none).
struct TUITreeItem {
  IUITVNodePtr Data;
  TUITreeItem* Parent = nullptr;
  std::vector<std::shared_ptr<TUITreeItem>> Children;
  std::string Text;
  int ImageIndex = -1;
  int StateIndex = -1;
  bool HasChildren = false;
  bool Expanded = false;
  // False for the never-inserted root of a tree whose root is not visible.
  bool Inserted = true;
  uintptr_t Handle = 0;
  int IndexInParent() const;
};
using TUITreeItemPtr = std::shared_ptr<TUITreeItem>;

// What the tree control hears from its widget.
class ITreeViewEvents {
 public:
  virtual ~ITreeViewEvents() = default;
  // The selection moved to the node (nullptr: none) with Shift held or not.
  virtual void TreeChange(TUITreeItem* item, bool shiftHeld) = 0;
  // The user is about to select another node; false refuses it (the node was toggled instead).
  virtual bool TreeChanging(TUITreeItem* item, bool ctrlHeld, bool shiftHeld) = 0;
  virtual void TreeExpanding(TUITreeItem* item) = 0;
  virtual void TreeExpandedOrCollapsed(TUITreeItem* item, bool expanded) = 0;
  virtual void TreeEnter() = 0;
  virtual void TreeClick(int x, int y) = 0;
  // Left press with the keys held: node under the point (nullptr: empty space).
  virtual void TreeMouseDown(TUITreeItem* item, int x, int y, bool shiftHeld, bool ctrlHeld) = 0;
  virtual void TreeMouseMove(int x, int y, bool leftHeld) = 0;
  virtual void TreeMouseUp(int x, int y) = 0;
  // True when the key was consumed.
  virtual bool TreeKeyDown(uint16_t key, bool shiftHeld) = 0;
  virtual void TreeKeyUp(uint16_t key) = 0;
  virtual void TreeStartDrag() = 0;
  virtual bool TreeDragOver(TUITreeItem* target) = 0;
  virtual void TreeDragDrop(TUITreeItem* target, bool shiftHeld) = 0;
  virtual void TreeEndDrag() = 0;
  virtual void TreeThemeChanged() = 0;
  // The posted auto-height request arrived (the widget dropped the further ones queued).
  virtual void TreeAutoHeight() = 0;
  // True when the node is drawn marked.
  virtual bool TreeItemMarked(TUITreeItem* item) = 0;
  virtual void TreeGroupTimer() = 0;
  // The system tree's window was made (again): the nodes are built into it anew.
  virtual void TreeWindowCreated() = 0;
};

// The system tree the control drives.
class ITreeViewWidget {
 public:
  virtual ~ITreeViewWidget() = default;
  virtual void SetEvents(ITreeViewEvents* events) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Inserts the item as its parent's child before the sibling (nullptr: last); top level when the
  // parent is not inserted.
  virtual void InsertItem(TUITreeItem* item, TUITreeItem* before) = 0;
  virtual void DeleteItem(TUITreeItem* item) = 0;
  virtual void ClearItems() = 0;
  virtual void UpdateItem(TUITreeItem* item) = 0;
  virtual void Expand(TUITreeItem* item, bool expand) = 0;
  virtual void SelectItem(TUITreeItem* item) = 0;
  virtual TUITreeItem* GetSelected() const = 0;
  virtual void SetTopItem(TUITreeItem* item) = 0;
  virtual void InvalidateItem(TUITreeItem* item) = 0;
  virtual void Repaint() = 0;
  // The node at a client point and whether the point is on its check image.
  virtual TUITreeItem* HitTest(int x, int y, bool& onStateIcon) const = 0;
  virtual bool GetItemRect(TUITreeItem* item, int& left, int& top, int& right, int& bottom) const = 0;
  virtual int GetItemHeight() const = 0;
  virtual bool HorizontalScrollBarVisible() const = 0;
  virtual int HorizontalScrollBarHeight() const = 0;
  virtual bool HasWindow() const = 0;
  // Posts the auto-height request to the tree's window.
  virtual void PostAutoHeight() = 0;
  virtual void SetChangeDelay(int milliseconds) = 0;
  virtual void SetIconList(int dpi) = 0;
  virtual int AddIcon(const std::string& iconText) = 0;
  virtual void ReplaceIcon(int index, const std::string& iconText) = 0;
  // Three state images (unchecked, unchecked, checked) at the DPI.
  virtual void SetCheckImages(int dpi) = 0;
  virtual void StartGroupTimer(int milliseconds) = 0;
  virtual void StopGroupTimer() = 0;
  virtual bool GroupTimerRunning() const = 0;
  virtual void StartDragTimer(bool on) = 0;
  virtual bool HasFocus() const = 0;
  virtual void SetCapture(bool on) = 0;
  virtual void DrawBand(int left, int top, int right, int bottom) = 0;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
};

// ---- node types, definitions, nodes ----

class IUITVNodeType {
 public:
  virtual ~IUITVNodeType() = default;
  virtual bool IsStaticCaption() = 0;
  virtual std::string GetCaptionValue() = 0;
  virtual bool IsStaticIcon() = 0;
  virtual std::string GetIconValue() = 0;
  virtual bool HasCheckbox() = 0;
  virtual std::string GetCheckedName() = 0;
  virtual bool HasChildren() = 0;
  virtual bool IsStaticChildren() = 0;
  virtual IBOMCollectionPtr GetNodeDefs() = 0;
};

class IUITVNodeDef {
 public:
  virtual ~IUITVNodeDef() = default;
  virtual bool IsPseudo() = 0;
  virtual std::string GetObjectName() = 0;
  virtual std::string GetNodeTypeName() = 0;
};

class IUITreeView {
 public:
  virtual ~IUITreeView() = default;
  virtual IUITVNodeTypePtr FindNodeType(std::string_view name) = 0;
  virtual bool IsOwnOperation() = 0;
  virtual IUITVNodePtr AddNode(const IUITVNodePtr& parent, const IUITVNodeDefPtr& definition,
                               const IUIElementPtr& element) = 0;
  virtual void DeleteNode(const IUITVNodePtr& node) = 0;
  virtual void MoveNode(const IUITVNodePtr& node, const IUITVNodePtr& target) = 0;
  virtual void SelectNode(const IUITVNodePtr& node) = 0;
  virtual void UpdateUserFriendlyContext() = 0;
  virtual void RequestAutoHeight() = 0;
  // What the nodes need beyond the interface.
  virtual ITreeViewWidget* TreeWidget() const = 0;
  virtual void SetTopNode(const IUITVNodePtr& node) = 0;
  virtual void ExpandItem(TUITreeItem* item, bool all) = 0;
};

class IUITVNode {
 public:
  virtual ~IUITVNode() = default;
  virtual void BindNode(IUITreeView* treeView, const IUITVNodeTypePtr& nodeType, TUITreeItem* treeNode,
                        const IUIElementPtr& element, const IUITVNodePtr& parent) = 0;
  virtual void UnbindNode() = 0;
  virtual std::string GetNodeName() = 0;
  virtual std::string GetNodePath() = 0;
  virtual std::string GetNodeCaption() = 0;
  virtual std::string GetNodeIcon() = 0;
  virtual IUITVNodePtr GetParentNode() = 0;
  virtual IUITVNodeTypePtr GetNodeType() = 0;
  virtual IUIElementPtr GetNodeElement() = 0;
  virtual IUIElementPtr GetNearestElement() = 0;
  virtual IUIListPtr GetChildrenList() = 0;
  virtual TUITreeItem* GetTreeNode() = 0;
  virtual bool IsNodeChecked() = 0;
  virtual void SetNodeChecked(bool checked) = 0;
  virtual bool IsMarked() = 0;
  virtual void SetMarked(bool marked) = 0;
  virtual void EnsureChildren() = 0;
  virtual IUITVNodePtr FindChildNode(std::string_view name) = 0;
};

// "nodetypes".
class TNodeTypes : public TBOMObject {
 public:
  TNodeTypes();
};

// "nodetype": how the elements of one type become nodes.
class TUITVNodeType : public TUIElement, public virtual IUITVNodeType {
 public:
  TUITVNodeType();
  bool IsStaticCaption() override;
  std::string GetCaptionValue() override;
  bool IsStaticIcon() override;
  std::string GetIconValue() override;
  bool HasCheckbox() override;
  std::string GetCheckedName() override;
  bool HasChildren() override;
  bool IsStaticChildren() override;
  IBOMCollectionPtr GetNodeDefs() override;
  void InitSubObjects() override;
  void DoneSubObjects() override;

 private:
  IBOMObjectPtr FNodeDefs;
};

// "nodedefs".
class TNodeDefs : public TBOMObject {
 public:
  TNodeDefs();
};

// "nodedef": one fixed child.
class TUITVNodeDef : public TBOMObject, public virtual IUITVNodeDef {
 public:
  TUITVNodeDef();
  bool IsPseudo() override;
  std::string GetObjectName() override;
  std::string GetNodeTypeName() override;
};

// One node binding: follows its element and node type, and its element as a list when the
// children are the list's items.
class TUITVNode : public TAbstractObject,
                  public virtual IUITVNode,
                  public virtual IUIElementSession,
                  public virtual IUIContentListener {
 public:
  void BindNode(IUITreeView* treeView, const IUITVNodeTypePtr& nodeType, TUITreeItem* treeNode,
                const IUIElementPtr& element, const IUITVNodePtr& parent) override;
  void UnbindNode() override;
  std::string GetNodeName() override;
  std::string GetNodePath() override;
  std::string GetNodeCaption() override;
  std::string GetNodeIcon() override;
  IUITVNodePtr GetParentNode() override { return FParent; }
  IUITVNodeTypePtr GetNodeType() override { return FNodeType; }
  IUIElementPtr GetNodeElement() override { return FElement; }
  IUIElementPtr GetNearestElement() override;
  IUIListPtr GetChildrenList() override { return FChildren; }
  TUITreeItem* GetTreeNode() override { return FTreeNode; }
  bool IsNodeChecked() override;
  void SetNodeChecked(bool checked) override;
  bool IsMarked() override;
  void SetMarked(bool marked) override;
  void EnsureChildren() override;
  IUITVNodePtr FindChildNode(std::string_view name) override;
  void ParamChanged(std::string_view name, const Variant& value) override;
  void ItemAdded(const IUIElementPtr& item) override;
  void ItemDeleted(const IUIElementPtr& item) override;
  void ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) override;

 private:
  bool HasUsableCheckbox();
  IUITreeView* FTreeView = nullptr;
  IUITVNodeTypePtr FNodeType;
  IUITVNodePtr FParent;
  IUIElementPtr FElement;
  IUIListPtr FChildren;
  TUITreeItem* FTreeNode = nullptr;
  int FImageIndex = -1;
  bool FMarked = false;
};

// ---- the control ----

// "treeview".
class TUITreeViewControl : public TUIControl, public virtual IUITreeView, public virtual ITreeViewEvents {
 public:
  TUITreeViewControl();
  ~TUITreeViewControl() override;
  std::string WidgetKind() const override { return "treeview"; }

  // IUITreeView
  IUITVNodeTypePtr FindNodeType(std::string_view name) override;
  bool IsOwnOperation() override { return FOwnOperation; }
  IUITVNodePtr AddNode(const IUITVNodePtr& parent, const IUITVNodeDefPtr& definition,
                       const IUIElementPtr& element) override;
  void DeleteNode(const IUITVNodePtr& node) override;
  void MoveNode(const IUITVNodePtr& node, const IUITVNodePtr& target) override;
  void SelectNode(const IUITVNodePtr& node) override;
  void UpdateUserFriendlyContext() override;
  void RequestAutoHeight() override;
  ITreeViewWidget* TreeWidget() const override;
  void SetTopNode(const IUITVNodePtr& node) override;
  void ExpandItem(TUITreeItem* item, bool all) override;

  // ITreeViewEvents
  void TreeChange(TUITreeItem* item, bool shiftHeld) override;
  bool TreeChanging(TUITreeItem* item, bool ctrlHeld, bool shiftHeld) override;
  void TreeExpanding(TUITreeItem* item) override;
  void TreeExpandedOrCollapsed(TUITreeItem* item, bool expanded) override;
  void TreeEnter() override;
  void TreeClick(int x, int y) override;
  void TreeMouseDown(TUITreeItem* item, int x, int y, bool shiftHeld, bool ctrlHeld) override;
  void TreeMouseMove(int x, int y, bool leftHeld) override;
  void TreeMouseUp(int x, int y) override;
  bool TreeKeyDown(uint16_t key, bool shiftHeld) override;
  void TreeKeyUp(uint16_t key) override;
  void TreeStartDrag() override;
  bool TreeDragOver(TUITreeItem* target) override;
  void TreeDragDrop(TUITreeItem* target, bool shiftHeld) override;
  void TreeEndDrag() override;
  void TreeThemeChanged() override;
  void TreeAutoHeight() override;
  bool TreeItemMarked(TUITreeItem* item) override;
  void TreeGroupTimer() override;
  void TreeWindowCreated() override;

  // The nodes: the root (inserted or not), the current one, the marked count.
  TUITreeItem* RootItem() const { return FRootItem.get(); }
  IUITVNodePtr RootNode() const { return FRoot; }
  TUITreeItem* CurrentItem() const { return FCurrentItem; }
  IUIElementPtr GetCurrentElement() const { return FCurrentElement; }
  int MarkedCount() const { return FMarkedCount; }
  // Makes the first shown node the current one, as a click on it does.
  void ChooseFirstNode();
  // The node's binding, nullptr for an item without one.
  static IUITVNodePtr NodeOf(const TUITreeItem* item) { return item ? item->Data : nullptr; }
  // Toggles one node's mark as a Ctrl click does (nullptr: rebuild after a range change).
  void ToggleNode(TUITreeItem* item);
  void ClearMarks();
  void SetCurrentNode(TUITreeItem* item);

  // Control and model object
  void Realize() override;
  void DestroyVCLControl() override;
  void BindElement(const IUIElementPtr& previous) override;
  void EnableAlign() override;
  void DPIChanged(int newDPI, int oldDPI) override;
  bool HasOwnContext() const override;
  std::string GetOwnContext() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void Notify(int code, int value, const std::string& text) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void Done() override;
  void PopupMenuOpening();
  using TUIControl::ParamChanged;

 private:
  void BuildTree();
  void ClearTree();
  void DeleteItemTree(TUITreeItem* item);
  void WalkCurrentPath(const std::string& path);
  void ComputeAutoHeight();
  void LogChange();
  void DropProxy();
  void RebuildProxy(bool dropOld);
  void MarkRange(TUITreeItem* from, TUITreeItem* to);
  void MarkSiblingsOfCurrent();
  bool Accepts(TUITreeItem* item);
  bool IsItemMarked(TUITreeItem* item);
  void SetItemMarked(TUITreeItem* item, bool marked);
  void ExtendByKeyboard(bool up);
  void EndBand();
  void WalkUp(const IUICommandPtr& command, TUITreeItem* from, bool handle);
  IUIListPtr ChildrenListOf(TUITreeItem* item);
  IUIListPtr OwnerListOf(TUITreeItem* item);
  std::vector<TUITreeItem*> VisibleOrder() const;

  IUITVNodePtr FRoot;
  TUITreeItemPtr FRootItem;
  TUITreeItem* FCurrentItem = nullptr;
  IUIElementPtr FCurrentElement;
  int FMarkedCount = 1;
  bool FMultiSelect = false;
  bool FEmptySelectEnabled = false;
  bool FRootVisible = false;
  bool FOwnOperation = false;
  int FSuppress = 0;
  bool FPassingTreeNotification = false;
  std::string FSavedPath;
  bool FHasSavedPath = false;
  TUITreeItem* FDragItem = nullptr;
  int FPressX = 0, FPressY = 0, FPointX = 0, FPointY = 0;
  bool FBand = false, FBandFirstNodeSelected = false, FBandDrawn = false;
  int FCountAtExtensionStart = 1;
  bool FExtending = false;
  bool FGroupOpen = false;
  bool FSettingPath = false;
};
