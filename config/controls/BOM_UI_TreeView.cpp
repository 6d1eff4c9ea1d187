#include "config/controls/BOM_UI_TreeView.h"

#include <algorithm>
#include <functional>

#include "uicore/BOM_UI_MultiSourceProxy.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMPaths.h"
#include "support/Routines.h"

namespace {

const char* const kUndefined = "-undefined-";

std::string BoolText(bool value) {
  return value ? "True" : "False";
}

// Walks the created items below (not including) the item in tree order.
void ForEachItem(TUITreeItem* item, const std::function<void(TUITreeItem*)>& visit) {
  if (!item) return;
  for (const auto& child : item->Children) {
    visit(child.get());
    ForEachItem(child.get(), visit);
  }
}

}  // namespace

int TUITreeItem::IndexInParent() const {
  if (!Parent) return 0;
  for (size_t i = 0; i < Parent->Children.size(); ++i)
    if (Parent->Children[i].get() == this) return static_cast<int>(i);
  return -1;
}

// ---- node types and definitions -----------------------------------------------------------------

TNodeTypes::TNodeTypes() {
  FTypeName = "nodetypes";
  FElementName = "nodetypes";
  FContentType = "nodetype";
  FContentElementName = "nodetype";
}

TUITVNodeType::TUITVNodeType() {
  FTypeName = "nodetype";
  FElementName = "nodetype";
  AddParam("CaptionType", Variant("static"), BOM_PARAM_STORED);
  AddParam("CaptionValue", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("IconType", Variant("static"), BOM_PARAM_STORED);
  AddParam("IconValue", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("Checkbox", Variant(false), BOM_PARAM_STORED);
  AddParam("CheckedName", Variant(kUndefined), BOM_PARAM_STORED);
  AddParam("HasChildren", Variant(false), BOM_PARAM_STORED);
  AddParam("ChildrenType", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("Expanded", Variant(false), BOM_PARAM_STORED);
}

bool TUITVNodeType::IsStaticCaption() {
  return SameTextAscii(GetParamStr("CaptionType"), "static");
}
std::string TUITVNodeType::GetCaptionValue() {
  // A fixed caption names its language text ("%OPT_Mouse_Caption%"), as every other caption does;
  // otherwise the value names the element's param that holds the caption.
  const std::string value = GetParamStr("CaptionValue");
  if (!IsStaticCaption() || value.find('%') == std::string::npos) return value;
  return ExpandLanguageText(value, false);
}
bool TUITVNodeType::IsStaticIcon() {
  return SameTextAscii(GetParamStr("IconType"), "static");
}
std::string TUITVNodeType::GetIconValue() {
  return GetParamStr("IconValue");
}
bool TUITVNodeType::HasCheckbox() {
  return GetParamBool("Checkbox", false);
}
std::string TUITVNodeType::GetCheckedName() {
  return GetParamStr("CheckedName");
}
bool TUITVNodeType::HasChildren() {
  return GetParamBool("HasChildren", false);
}
bool TUITVNodeType::IsStaticChildren() {
  return SameTextAscii(GetParamStr("ChildrenType"), "static");
}

IBOMCollectionPtr TUITVNodeType::GetNodeDefs() {
  if (!FNodeDefs) FNodeDefs = FindChild("nodedefs");
  return FNodeDefs ? FNodeDefs->GetContent() : nullptr;
}

void TUITVNodeType::InitSubObjects() {
  TUIElement::InitSubObjects();
  FNodeDefs = FindChild("nodedefs");
}

void TUITVNodeType::DoneSubObjects() {
  FNodeDefs.reset();
  TUIElement::DoneSubObjects();
}

TNodeDefs::TNodeDefs() {
  FTypeName = "nodedefs";
  FElementName = "nodedefs";
  FContentType = "nodedef";
  FContentElementName = "nodedef";
}

TUITVNodeDef::TUITVNodeDef() {
  FTypeName = "nodedef";
  FElementName = "nodedef";
  AddParam("Pseudo", Variant(false), BOM_PARAM_STORED);
  AddParam("ObjectName", Variant(kUndefined), BOM_PARAM_STORED);
  AddParam("NodeTypeName", Variant(kUndefined), BOM_PARAM_STORED);
}

bool TUITVNodeDef::IsPseudo() {
  return GetParamBool("Pseudo", false);
}
std::string TUITVNodeDef::GetObjectName() {
  return GetParamStr("ObjectName", kUndefined);
}
std::string TUITVNodeDef::GetNodeTypeName() {
  return GetParamStr("NodeTypeName", kUndefined);
}

// ---- node bindings --------------------------------------------------------------------------------

void TUITVNode::BindNode(IUITreeView* treeView, const IUITVNodeTypePtr& nodeType, TUITreeItem* treeNode,
                         const IUIElementPtr& element, const IUITVNodePtr& parent) {
  if (FElement || FNodeType) UnbindNode();
  auto self = SelfRef<TUITVNode>(this);
  FTreeView = treeView;
  FNodeType = nodeType;
  FParent = parent;
  FElement = element;
  FTreeNode = treeNode;
  FImageIndex = -1;
  if (treeNode) {
    treeNode->Data = self;
    treeNode->HasChildren = nodeType && nodeType->HasChildren();
    treeNode->ImageIndex = -1;
  }
  if (auto typeElement = std::dynamic_pointer_cast<IUIElement>(nodeType)) typeElement->AddParamListener(self);
  if (element) element->AddParamListener(self);
  if (nodeType && nodeType->HasChildren() && !nodeType->IsStaticChildren()) {
    FChildren = element ? element->FindList("") : nullptr;
    if (FChildren) FChildren->AddContentListener(self);
  }
  if (treeNode && treeView && nodeType)
    if (auto typeObject = std::dynamic_pointer_cast<IBOMObject>(nodeType);
        typeObject && typeObject->GetParamBool("Expanded", false))
      treeView->ExpandItem(treeNode, true);
}

void TUITVNode::UnbindNode() {
  auto keep = SelfRef<TUITVNode>(this);
  if (FChildren) FChildren->RemoveContentListener(this);
  FChildren.reset();
  if (FElement) FElement->RemoveParamListener(this);
  FElement.reset();
  if (auto typeElement = std::dynamic_pointer_cast<IUIElement>(FNodeType))
    typeElement->RemoveParamListener(this);
  FNodeType.reset();
  if (FTreeNode) FTreeNode->Data.reset();
  FTreeNode = nullptr;
  FParent.reset();
  FTreeView = nullptr;
}

std::string TUITVNode::GetNodeName() {
  if (FElement) return FElement->GetName();
  auto typeObject = std::dynamic_pointer_cast<IBOMObject>(FNodeType);
  return typeObject ? typeObject->GetName() : std::string();
}

std::string TUITVNode::GetNodePath() {
  if (!FParent) return std::string();
  const std::string parentPath = FParent->GetNodePath();
  return parentPath.empty() ? GetNodeName() : parentPath + "/" + GetNodeName();
}

std::string TUITVNode::GetNodeCaption() {
  if (!FNodeType) return std::string();
  if (FNodeType->IsStaticCaption()) return FNodeType->GetCaptionValue();
  return FElement ? FElement->GetParamStr(FNodeType->GetCaptionValue()) : std::string();
}

std::string TUITVNode::GetNodeIcon() {
  if (!FNodeType) return std::string();
  if (FNodeType->IsStaticIcon()) return FNodeType->GetIconValue();
  return FElement ? FElement->GetParamStr(FNodeType->GetIconValue()) : std::string();
}

IUIElementPtr TUITVNode::GetNearestElement() {
  if (!FParent) return nullptr;
  if (IUIElementPtr element = FParent->GetNodeElement()) return element;
  return FParent->GetNearestElement();
}

bool TUITVNode::HasUsableCheckbox() {
  return FNodeType && FNodeType->HasCheckbox() && FElement &&
         FElement->ParamExists(FNodeType->GetCheckedName());
}

bool TUITVNode::IsNodeChecked() {
  return HasUsableCheckbox() && FElement->GetParamBool(FNodeType->GetCheckedName(), false);
}

void TUITVNode::SetNodeChecked(bool checked) {
  if (HasUsableCheckbox()) FElement->SetParam(FNodeType->GetCheckedName(), Variant(checked));
}

bool TUITVNode::IsMarked() {
  ITreeViewWidget* widget = FTreeView ? FTreeView->TreeWidget() : nullptr;
  return FMarked || (widget && FTreeNode && widget->GetSelected() == FTreeNode);
}

void TUITVNode::SetMarked(bool marked) {
  if (FMarked == marked) return;
  FMarked = marked;
  ITreeViewWidget* widget = FTreeView ? FTreeView->TreeWidget() : nullptr;
  if (widget && FTreeNode && FTreeNode->Inserted) widget->InvalidateItem(FTreeNode);
}

void TUITVNode::EnsureChildren() {
  if (!FNodeType || !FNodeType->HasChildren() || !FTreeNode || !FTreeView || !FTreeNode->Children.empty())
    return;
  auto self = SelfRef<IUITVNode>(this);
  ITreeViewWidget* widget = FTreeView->TreeWidget();
  if (FNodeType->IsStaticChildren()) {
    IBOMCollectionPtr defs = FNodeType->GetNodeDefs();
    if (!defs || defs->GetCount() == 0) {
      FTreeNode->HasChildren = false;
      if (widget && FTreeNode->Inserted) widget->UpdateItem(FTreeNode);
      return;
    }
    for (int i = 0; i < defs->GetCount(); ++i) {
      auto def = defs->ItemSupports<IUITVNodeDef>(i);
      if (!def) continue;
      if (def->IsPseudo()) {
        FTreeView->AddNode(self, def, nullptr);
        continue;
      }
      IUIElementPtr base = FElement ? FElement : GetNearestElement();
      if (!base) continue;
      const std::string name = def->GetObjectName();
      // "-undefined-" hides the page: no element, so no node.
      IUIElementPtr child = name == kUndefined ? nullptr : base->FindElement(name);
      if (child) FTreeView->AddNode(self, def, child);
    }
    return;
  }
  const int count = FChildren ? FChildren->GetItemCount() : 0;
  if (count == 0) {
    FTreeNode->HasChildren = false;
    if (widget && FTreeNode->Inserted) widget->UpdateItem(FTreeNode);
    return;
  }
  for (int i = 0; i < count; ++i)
    if (IUIElementPtr item = FChildren->GetItem(Variant(i))) FTreeView->AddNode(self, nullptr, item);
}

IUITVNodePtr TUITVNode::FindChildNode(std::string_view name) {
  if (!FTreeNode) return nullptr;
  for (const auto& child : FTreeNode->Children)
    if (child->Data && SameTextAscii(child->Data->GetNodeName(), name)) return child->Data;
  return nullptr;
}

void TUITVNode::ParamChanged(std::string_view name, const Variant&) {
  if (!FNodeType || !FTreeNode || !FTreeView) return;
  ITreeViewWidget* widget = FTreeView->TreeWidget();
  const bool all = name.empty();
  const bool staticCaption = FNodeType->IsStaticCaption();
  if (all || (staticCaption && SameTextAscii(name, "CaptionValue")) ||
      (!staticCaption && SameTextAscii(name, FNodeType->GetCaptionValue()))) {
    FTreeNode->Text = GetNodeCaption();
    if (widget && FTreeNode->Inserted) widget->UpdateItem(FTreeNode);
    if (!all) {
      FTreeView->UpdateUserFriendlyContext();
      return;
    }
  }
  const bool staticIcon = FNodeType->IsStaticIcon();
  if (all || (staticIcon && SameTextAscii(name, "IconValue")) ||
      (!staticIcon && SameTextAscii(name, FNodeType->GetIconValue()))) {
    if (widget) {
      const std::string icon = GetNodeIcon();
      if (FImageIndex < 0) {
        if (!icon.empty()) {
          FImageIndex = widget->AddIcon(icon);
          FTreeNode->ImageIndex = FImageIndex;
          if (FTreeNode->Inserted) widget->UpdateItem(FTreeNode);
        }
      } else {
        widget->ReplaceIcon(FImageIndex, icon);
        widget->Repaint();
      }
    }
    if (!all) return;
  }
  const std::string checkedName = FNodeType->GetCheckedName();
  if (all || (FNodeType->HasCheckbox() && (checkedName.empty() || SameTextAscii(name, checkedName)))) {
    if (FNodeType->HasCheckbox())
      FTreeNode->StateIndex = checkedName.empty() ? 3 : (IsNodeChecked() ? 2 : 1);
    else
      FTreeNode->StateIndex = -1;
    if (widget && FTreeNode->Inserted) widget->UpdateItem(FTreeNode);
  }
  if (SameTextAscii(name, "Expanded")) {
    // A notification never collapses a node.
    auto typeObject = std::dynamic_pointer_cast<IBOMObject>(FNodeType);
    FTreeView->ExpandItem(FTreeNode, typeObject && typeObject->GetParamBool("Expanded", true));
  }
}

void TUITVNode::ItemAdded(const IUIElementPtr& item) {
  if (!FTreeNode || !FTreeView || !item) return;
  auto self = SelfRef<IUITVNode>(this);
  IUITVNodePtr node;
  if (!FTreeNode->Children.empty()) {
    node = FTreeView->AddNode(self, nullptr, item);
  } else {
    FTreeNode->HasChildren = true;
    EnsureChildren();
    node = FindChildNode(item->GetName());
  }
  if (!node) return;
  if (FTreeView->IsOwnOperation()) FTreeView->SelectNode(node);
  FTreeView->SetTopNode(node);
  FTreeView->RequestAutoHeight();
}

void TUITVNode::ItemDeleted(const IUIElementPtr& item) {
  if (!FTreeNode || !FTreeView || !item) return;
  if (FTreeNode->Children.empty()) EnsureChildren();
  IUITVNodePtr node = FindChildNode(item->GetName());
  if (!node || !node->GetTreeNode()) return;
  const int index = node->GetTreeNode()->IndexInParent();
  IUITreeView* treeView = FTreeView;
  TUITreeItem* parent = FTreeNode;
  treeView->DeleteNode(node);
  if (treeView->IsOwnOperation() && !parent->Children.empty()) {
    const int next = std::min(index, static_cast<int>(parent->Children.size()) - 1);
    treeView->SelectNode(parent->Children[next]->Data);
  }
  treeView->RequestAutoHeight();
}

void TUITVNode::ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) {
  if (!FTreeNode || !FTreeView || !item || !target) return;
  if (FTreeNode->Children.empty()) EnsureChildren();
  IUITVNodePtr node = FindChildNode(item->GetName());
  IUITVNodePtr destination = FindChildNode(target->GetName());
  if (!node || !destination) return;
  FTreeView->MoveNode(node, destination);
  if (FTreeView->IsOwnOperation()) FTreeView->SelectNode(node);
}

// ---- the control --------------------------------------------------------------------------------

TUITreeViewControl::TUITreeViewControl() {
  FTypeName = "treeview";
  AddParam("BorderStyle", Variant("bsSingle"), BOM_PARAM_STORED);
  AddParam("ChangeDelay", Variant(50), BOM_PARAM_STORED);
  AddParam("CurrentPath", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("UIElementName", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("ShowButtons", Variant(true), BOM_PARAM_STORED);
  AddParam("ShowLines", Variant(true), BOM_PARAM_STORED);
  AddParam("HideSelection", Variant(false), BOM_PARAM_STORED);
  AddParam("HotTrack", Variant(false), BOM_PARAM_STORED);
  AddParam("DragMode", Variant("dmManual"), BOM_PARAM_STORED);
  AddParam("CurrentUIElement", Variant(), 0);
  AddParam("UserFriendlyContext", Variant(std::string()), 0);
  CreateSubObject("nodetypes", "nodetypes");
}

TUITreeViewControl::~TUITreeViewControl() {
  if (FRootItem) {
    ForEachItem(FRootItem.get(), [](TUITreeItem* item) {
      if (item->Data) item->Data->UnbindNode();
    });
    if (FRootItem->Data) FRootItem->Data->UnbindNode();
  }
}

ITreeViewWidget* TUITreeViewControl::TreeWidget() const {
  return dynamic_cast<ITreeViewWidget*>(FWidget.get());
}

IUITVNodeTypePtr TUITreeViewControl::FindNodeType(std::string_view name) {
  IBOMObjectPtr types = FindChild("nodetypes");
  IBOMCollectionPtr content = types ? types->GetContent() : nullptr;
  if (!content || name.empty()) return nullptr;
  return Supports<IUITVNodeType>(content->GetItemByName(name));
}

IUITVNodePtr TUITreeViewControl::AddNode(const IUITVNodePtr& parent, const IUITVNodeDefPtr& definition,
                                         const IUIElementPtr& element) {
  IUITVNodeTypePtr type;
  if (definition && definition->IsPseudo())
    type = FindNodeType(definition->GetNodeTypeName());
  else if (element)
    type = FindNodeType(element->GetTypeName());
  if (!type) return nullptr;
  ITreeViewWidget* widget = TreeWidget();
  auto item = std::make_shared<TUITreeItem>();
  if (parent) {
    TUITreeItem* parentItem = parent->GetTreeNode();
    if (!parentItem) return nullptr;
    item->Parent = parentItem;
    parentItem->Children.push_back(item);
    item->Inserted = true;
  } else {
    item->Inserted = FRootVisible;
    FRootItem = item;
  }
  if (widget && item->Inserted) widget->InsertItem(item.get(), nullptr);
  auto node = std::make_shared<TUITVNode>();
  node->BindNode(this, type, item.get(), element, parent);
  if (widget && item->Inserted) widget->UpdateItem(item.get());
  return node;
}

void TUITreeViewControl::DeleteItemTree(TUITreeItem* item) {
  // Bindings go bottom-up, as the platform deletes children before their parent.
  for (const auto& child : item->Children) DeleteItemTree(child.get());
  if (item == FCurrentItem) FCurrentItem = nullptr;
  if (item == FDragItem) FDragItem = nullptr;
  if (item->Data) item->Data->UnbindNode();
}

void TUITreeViewControl::DeleteNode(const IUITVNodePtr& node) {
  TUITreeItem* item = node ? node->GetTreeNode() : nullptr;
  if (!item) return;
  std::shared_ptr<TUITreeItem> keep;
  if (item->Parent) {
    auto& siblings = item->Parent->Children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
      if (it->get() == item) {
        keep = *it;
        break;
      }
  } else {
    keep = FRootItem;
  }
  ITreeViewWidget* widget = TreeWidget();
  ++FSuppress;
  if (widget && item->Inserted) widget->DeleteItem(item);
  DeleteItemTree(item);
  if (item->Parent) {
    auto& siblings = item->Parent->Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
  } else if (keep == FRootItem) {
    FRootItem.reset();
    FRoot.reset();
  }
  --FSuppress;
}

void TUITreeViewControl::MoveNode(const IUITVNodePtr& node, const IUITVNodePtr& target) {
  TUITreeItem* item = node ? node->GetTreeNode() : nullptr;
  TUITreeItem* destination = target ? target->GetTreeNode() : nullptr;
  if (!item || !destination || item == destination || item->Parent != destination->Parent || !item->Parent)
    return;
  auto& siblings = item->Parent->Children;
  const int from = item->IndexInParent();
  const int to = destination->IndexInParent();
  TUITreeItemPtr moved = siblings[from];
  siblings.erase(siblings.begin() + from);
  // Moving down puts the node after the target (which moved up by one), moving up before it.
  siblings.insert(siblings.begin() + to, moved);
  ITreeViewWidget* widget = TreeWidget();
  if (!widget || !item->Inserted) return;
  ++FSuppress;
  const bool wasCurrent = FCurrentItem == item;
  widget->DeleteItem(item);
  TUITreeItem* before = nullptr;
  const int index = item->IndexInParent();
  if (index + 1 < static_cast<int>(siblings.size())) before = siblings[index + 1].get();
  std::function<void(TUITreeItem*, TUITreeItem*)> insert = [&](TUITreeItem* i, TUITreeItem* b) {
    widget->InsertItem(i, b);
    widget->UpdateItem(i);
    for (const auto& child : i->Children) insert(child.get(), nullptr);
    if (i->Expanded) widget->Expand(i, true);
  };
  insert(item, before);
  --FSuppress;
  if (wasCurrent) widget->SelectItem(item);
}

void TUITreeViewControl::SelectNode(const IUITVNodePtr& node) {
  ITreeViewWidget* widget = TreeWidget();
  if (!widget) return;
  TUITreeItem* item = node ? node->GetTreeNode() : nullptr;
  if (item && !item->Inserted) return;
  widget->SelectItem(item);
  if (widget->GetSelected()) UpdateUserFriendlyContext();
}

void TUITreeViewControl::UpdateUserFriendlyContext() {
  ITreeViewWidget* widget = TreeWidget();
  TUITreeItem* selected = widget ? widget->GetSelected() : nullptr;
  std::string text;
  if (selected) {
    text = FMarkedCount > 1 && FCurrentElement ? FCurrentElement->GetName() : selected->Text;
    for (TUITreeItem* parent = selected->Parent; parent && parent->Inserted; parent = parent->Parent)
      if (!parent->Text.empty()) text = parent->Text + " > " + text;
  }
  SetParam("UserFriendlyContext", Variant(text));
}

void TUITreeViewControl::RequestAutoHeight() {
  ITreeViewWidget* widget = TreeWidget();
  if (widget && widget->HasWindow())
    widget->PostAutoHeight();
  else
    ComputeAutoHeight();
}

void TUITreeViewControl::SetTopNode(const IUITVNodePtr& node) {
  ITreeViewWidget* widget = TreeWidget();
  TUITreeItem* item = node ? node->GetTreeNode() : nullptr;
  if (widget && item && item->Inserted) widget->SetTopItem(item);
}

void TUITreeViewControl::ExpandItem(TUITreeItem* item, bool all) {
  if (!item) return;
  if (item->Data) item->Data->EnsureChildren();
  ITreeViewWidget* widget = TreeWidget();
  if (item->Inserted && !item->Children.empty()) {
    item->Expanded = true;
    if (widget) widget->Expand(item, true);
  }
  if (all)
    for (size_t i = 0; i < item->Children.size(); ++i) ExpandItem(item->Children[i].get(), true);
}

// -- building --

void TUITreeViewControl::BuildTree() {
  if (!TreeWidget() || !FBoundElement) return;
  ++FSuppress;
  FRoot = AddNode(nullptr, nullptr, FBoundElement);
  if (FRoot) {
    FRoot->EnsureChildren();
    WalkCurrentPath(GetParamStr("CurrentPath"));
  }
  --FSuppress;
}

void TUITreeViewControl::ClearTree() {
  ++FSuppress;
  DropProxy();
  ForEachItem(FRootItem.get(), [this](TUITreeItem* item) {
    if (item->Data) {
      item->Data->SetMarked(false);
    }
  });
  FMarkedCount = 1;
  if (ITreeViewWidget* widget = TreeWidget()) widget->ClearItems();
  if (FRootItem) DeleteItemTree(FRootItem.get());
  FRootItem.reset();
  FRoot.reset();
  FCurrentItem = nullptr;
  FDragItem = nullptr;
  --FSuppress;
}

void TUITreeViewControl::WalkCurrentPath(const std::string& path) {
  if (!FRoot || !FRootItem) return;
  if (FPassingTreeNotification && path.empty()) return;
  ++FSuppress;
  IUITVNodePtr node = FRoot;
  std::string rest = path;
  while (node && !rest.empty()) {
    ExpandItem(node->GetTreeNode(), false);
    TObjectPathSplit split = SplitObjectPath(rest);
    if (split.Head == "/") split = SplitObjectPath(split.Rest);
    IUITVNodePtr child = node->FindChildNode(split.Head);
    rest = split.Rest;
    if (child) node = child;
  }
  if (node == FRoot && !FRootVisible)
    node = FRootItem->Children.empty() ? nullptr : FRootItem->Children.front()->Data;
  if (ITreeViewWidget* widget = TreeWidget()) {
    // The selection takes effect at once, not after the keyboard delay.
    widget->SetChangeDelay(0);
    SelectNode(node);
    widget->SetChangeDelay(IntParam("ChangeDelay", 50));
  }
  --FSuppress;
}

void TUITreeViewControl::ComputeAutoHeight() {
  if (FSuppress > 0 || !BoolParam("AutoSize", false) || !FWidget) return;
  ITreeViewWidget* widget = TreeWidget();
  if (!widget) return;
  int visible = 0;
  std::function<void(TUITreeItem*)> count = [&](TUITreeItem* item) {
    for (const auto& child : item->Children) {
      ++visible;
      if (child->Expanded) count(child.get());
    }
  };
  if (FRootItem) {
    if (FRootItem->Inserted) {
      ++visible;
      if (FRootItem->Expanded) count(FRootItem.get());
    } else {
      count(FRootItem.get());
    }
  }
  int height = visible * widget->GetItemHeight();
  if (widget->HorizontalScrollBarVisible()) height += widget->HorizontalScrollBarHeight();
  SetParam("Height", Variant(height));
  if (FWidget->GetBounds().Height != height) SetParam("Height", Variant(height));
}

// -- selection --

void TUITreeViewControl::LogChange() {
  if (BoolParam("SkipItemChangeLogging", false)) return;
  ITreeViewWidget* widget = TreeWidget();
  if (!widget) return;
  int delay = IntParam("ChangeDelay", 50);
  if (delay == 0) delay = 10;
  if (widget->GroupTimerRunning()) {
    widget->StartGroupTimer(delay);
    return;
  }
  widget->StartGroupTimer(delay);
  IBOMObjectPtr window = GetWindow();
  if (auto history = window ? Supports<IUIBaseUndoRedo>(window->FindObject("navigation_history")) : nullptr) {
    history->BeginGroup();
    FGroupOpen = true;
  }
}

void TUITreeViewControl::TreeGroupTimer() {
  if (ITreeViewWidget* widget = TreeWidget()) widget->StopGroupTimer();
  if (!FGroupOpen) return;
  FGroupOpen = false;
  IBOMObjectPtr window = GetWindow();
  if (auto history = window ? Supports<IUIBaseUndoRedo>(window->FindObject("navigation_history")) : nullptr)
    history->EndGroup();
}

void TUITreeViewControl::ChooseFirstNode() {
  if (!FRootItem) return;
  TUITreeItem* first = FRootItem->Inserted ? FRootItem.get()
                       : FRootItem->Children.empty() ? nullptr : FRootItem->Children.front().get();
  if (!first || !first->Data) return;
  const std::string path = first->Data->GetNodePath();
  if (GetParamStr("CurrentPath") != path) SetParam("CurrentPath", Variant(path));
  else SetCurrentNode(first);
}

void TUITreeViewControl::SetCurrentNode(TUITreeItem* item) {
  if (item == FCurrentItem) return;
  LogChange();
  if (auto proxy = Supports<IUIMultiSourceProxy>(FCurrentElement); proxy && proxy->HasSources()) ClearMarks();
  FCurrentItem = item;
  IUITVNodePtr node = NodeOf(item);
  if (node) {
    FCurrentElement = node->GetNodeElement();
    if (!FCurrentElement) FCurrentElement = std::dynamic_pointer_cast<IUIElement>(node->GetNodeType());
    SetParam("CurrentUIElement", FCurrentElement ? Variant(FCurrentElement) : Variant());
    FSettingPath = true;
    SetParam("CurrentPath", Variant(node->GetNodePath()));
    FSettingPath = false;
    SetParam("UIElementName", Variant(node->GetNodeName()));
    SelectNode(node);
  } else {
    FCurrentElement.reset();
    SetParam("CurrentUIElement", Variant());
    FSettingPath = true;
    SetParam("CurrentPath", Variant(std::string()));
    FSettingPath = false;
    SetParam("UIElementName", Variant(std::string()));
  }
}

void TUITreeViewControl::TreeChange(TUITreeItem* item, bool shiftHeld) {
  if (!shiftHeld) SetCurrentNode(item);
}

bool TUITreeViewControl::TreeChanging(TUITreeItem* item, bool ctrlHeld, bool shiftHeld) {
  ITreeViewWidget* widget = TreeWidget();
  if (!(ctrlHeld || shiftHeld) || !FMultiSelect || FOwnOperation || !widget || item == widget->GetSelected())
    return true;
  // Shift ranges are the mouse and key handlers' work; Ctrl toggles the one node.
  if (ctrlHeld) ToggleNode(item);
  return false;
}

bool TUITreeViewControl::IsItemMarked(TUITreeItem* item) {
  return item && item->Data && item->Data->IsMarked();
}

void TUITreeViewControl::SetItemMarked(TUITreeItem* item, bool marked) {
  if (item && item->Data) item->Data->SetMarked(marked);
}

bool TUITreeViewControl::Accepts(TUITreeItem* item) {
  // The current node's own element decides (a proxy stands for it while several are marked).
  IUITVNodePtr current = NodeOf(FCurrentItem);
  auto controller = current ? Supports<IUIMultiSelectController>(current->GetNodeElement()) : nullptr;
  IUITVNodePtr candidate = NodeOf(item);
  return controller && candidate && candidate->GetNodeElement() &&
         controller->CanAcceptElement(candidate->GetNodeElement());
}

void TUITreeViewControl::DropProxy() {
  auto proxy = Supports<IUIMultiSourceProxy>(FCurrentElement);
  if (!proxy) return;
  if (auto slave = Supports<IBOMObjectSlave>(proxy)) slave->Finalize();
  proxy->ReleaseSources();
  // Nothing may go on pointing at the finalized proxy: the current node's element stands again.
  IUITVNodePtr current = NodeOf(FCurrentItem);
  FCurrentElement = current ? current->GetNodeElement() : nullptr;
  if (!FCurrentElement && current)
    FCurrentElement = std::dynamic_pointer_cast<IUIElement>(current->GetNodeType());
}

void TUITreeViewControl::ClearMarks() {
  DropProxy();
  if (ITreeViewWidget* widget = TreeWidget()) widget->BeginUpdate();
  ForEachItem(FRootItem.get(), [this](TUITreeItem* item) { SetItemMarked(item, false); });
  if (FRootItem) SetItemMarked(FRootItem.get(), false);
  if (ITreeViewWidget* widget = TreeWidget()) widget->EndUpdate();
  FMarkedCount = 1;
}

void TUITreeViewControl::RebuildProxy(bool dropOld) {
  IUITVNodePtr current = NodeOf(FCurrentItem);
  IUIElementPtr base = current ? current->GetNodeElement() : nullptr;
  if (FMarkedCount < 2) {
    ClearMarks();
    FCurrentElement = base;
    if (!FCurrentElement && current)
      FCurrentElement = std::dynamic_pointer_cast<IUIElement>(current->GetNodeType());
  } else {
    if (dropOld) DropProxy();
    auto controller = Supports<IUIMultiSelectController>(base);
    const std::string caption = controller ? controller->GetMultiSelectionCaption() : std::string();
    auto proxy = Supports<IUIMultiSourceProxy>(CreateBOMObject("bomuimultisourceproxy", caption));
    if (proxy) {
      TUIElementArray sources;
      if (FRootItem && IsItemMarked(FRootItem.get()) && FRootItem->Data->GetNodeElement())
        sources.push_back(FRootItem->Data->GetNodeElement());
      ForEachItem(FRootItem.get(), [&](TUITreeItem* item) {
        if (IsItemMarked(item) && item->Data->GetNodeElement())
          sources.push_back(item->Data->GetNodeElement());
      });
      proxy->SetSources(sources);
      auto baseSlave = Supports<IBOMObjectSlave>(base);
      if (auto slave = Supports<IBOMObjectSlave>(proxy))
        slave->Initialize(baseSlave ? baseSlave->GetOwner() : nullptr);
      FCurrentElement = proxy;
    }
  }
  SetParam("CurrentUIElement", FCurrentElement ? Variant(FCurrentElement) : Variant());
  UpdateUserFriendlyContext();
}

void TUITreeViewControl::ToggleNode(TUITreeItem* item) {
  bool dropOld = false;
  if (!item) {
    auto proxy = Supports<IUIMultiSourceProxy>(FCurrentElement);
    dropOld = proxy && proxy->HasSources();
  } else {
    IUITVNodePtr node = NodeOf(item);
    if (!node) return;
    if (node->IsMarked()) {
      node->SetMarked(false);
      --FMarkedCount;
      dropOld = FMarkedCount >= 2;
    } else {
      if (!FCurrentElement || !Accepts(item)) return;
      node->SetMarked(true);
      dropOld = FMarkedCount > 1;
      ++FMarkedCount;
    }
  }
  RebuildProxy(dropOld);
}

std::vector<TUITreeItem*> TUITreeViewControl::VisibleOrder() const {
  std::vector<TUITreeItem*> order;
  std::function<void(TUITreeItem*)> walk = [&](TUITreeItem* item) {
    for (const auto& child : item->Children) {
      order.push_back(child.get());
      if (child->Expanded) walk(child.get());
    }
  };
  if (FRootItem) {
    if (FRootItem->Inserted) order.push_back(FRootItem.get());
    walk(FRootItem.get());
  }
  return order;
}

void TUITreeViewControl::MarkRange(TUITreeItem* from, TUITreeItem* to) {
  if (!FCurrentItem || !FCurrentItem->Parent) return;
  const int a = from->IndexInParent(), b = to->IndexInParent();
  const int low = std::min(a, b), high = std::max(a, b);
  int count = 1;
  const auto& siblings = FCurrentItem->Parent->Children;
  for (int i = 0; i < static_cast<int>(siblings.size()); ++i) {
    TUITreeItem* item = siblings[i].get();
    if (item == FCurrentItem) continue;
    const bool inside = i >= low && i <= high && Accepts(item);
    SetItemMarked(item, inside);
    if (inside) ++count;
  }
  const bool changed = count != FMarkedCount;
  FMarkedCount = count;
  if (changed) {
    if (ITreeViewWidget* widget = TreeWidget()) widget->Repaint();
    ToggleNode(nullptr);
  }
}

void TUITreeViewControl::MarkSiblingsOfCurrent() {
  if (!FCurrentItem || !FCurrentItem->Parent || !FCurrentItem->Parent->Inserted) return;
  const auto& siblings = FCurrentItem->Parent->Children;
  MarkRange(siblings.front().get(), siblings.back().get());
}

void TUITreeViewControl::TreeMouseDown(TUITreeItem* item, int x, int y, bool shiftHeld, bool ctrlHeld) {
  FPressX = FPointX = x;
  FPressY = FPointY = y;
  if (shiftHeld && !ctrlHeld) {
    if (!FMultiSelect || !FCurrentItem) return;
    SelectNode(FCurrentItem->Data);
    if (!item || item == FCurrentItem || item->Parent != FCurrentItem->Parent) return;
    const auto& siblings = FCurrentItem->Parent->Children;
    const int clicked = item->IndexInParent(), current = FCurrentItem->IndexInParent();
    if (clicked < current)
      MarkRange(item, siblings[current - 1].get());
    else
      MarkRange(siblings[current + 1].get(), item);
    return;
  }
  if (ctrlHeld) return;
  EndBand();
  if (item)
    SetCurrentNode(item);
  else if (FEmptySelectEnabled) {
    if (ITreeViewWidget* widget = TreeWidget()) widget->SelectItem(nullptr);
    SetCurrentNode(nullptr);
  }
}

void TUITreeViewControl::TreeMouseMove(int x, int y, bool leftHeld) {
  ITreeViewWidget* widget = TreeWidget();
  if (!FMultiSelect || !leftHeld || !widget) return;
  if (!FBand) {
    FBand = true;
    FBandFirstNodeSelected = false;
    FCountAtExtensionStart = FMarkedCount;
    widget->SetCapture(true);
  }
  if (FBandDrawn)
    widget->DrawBand(std::min(FPressX, FPointX), std::min(FPressY, FPointY), std::max(FPressX, FPointX),
                     std::max(FPressY, FPointY));
  FPointX = std::clamp(x, 1, std::max(1, widget->ClientWidth() - 2));
  FPointY = std::clamp(y, 1, std::max(1, widget->ClientHeight() - 2));
  bool onState = false;
  if (!FBandFirstNodeSelected)
    if (TUITreeItem* under = widget->HitTest(FPointX, FPointY, onState)) {
      FBandFirstNodeSelected = true;
      SetCurrentNode(under);
    }
  const int left = std::min(FPressX, FPointX), top = std::min(FPressY, FPointY);
  const int right = std::max(FPressX, FPointX), bottom = std::max(FPressY, FPointY);
  if (FCurrentItem && FCurrentItem->Parent && FCurrentItem->Parent->Inserted) {
    int count = 1;
    for (const auto& sibling : FCurrentItem->Parent->Children) {
      TUITreeItem* item = sibling.get();
      if (item == FCurrentItem) continue;
      int l = 0, t = 0, r = 0, b = 0;
      const bool hit = Accepts(item) && widget->GetItemRect(item, l, t, r, b) && l < right && r > left &&
                       t < bottom && b > top;
      SetItemMarked(item, hit);
      if (hit) ++count;
    }
    if (count != FMarkedCount) {
      FMarkedCount = count;
      widget->Repaint();
    }
  }
  widget->DrawBand(left, top, right, bottom);
  FBandDrawn = true;
}

void TUITreeViewControl::EndBand() {
  if (!FBand) return;
  FBand = false;
  ITreeViewWidget* widget = TreeWidget();
  if (widget && FBandDrawn)
    widget->DrawBand(std::min(FPressX, FPointX), std::min(FPressY, FPointY), std::max(FPressX, FPointX),
                     std::max(FPressY, FPointY));
  FBandDrawn = false;
  if (widget) widget->SetCapture(false);
  if (FMarkedCount > 1)
    ToggleNode(nullptr);
  else if (FCountAtExtensionStart > 1)
    ClearMarks();
}

void TUITreeViewControl::TreeMouseUp(int, int) {
  EndBand();
}

void TUITreeViewControl::ExtendByKeyboard(bool up) {
  if (!FCurrentItem || !FCurrentItem->Parent) return;
  if (!FExtending) {
    FExtending = true;
    FCountAtExtensionStart = FMarkedCount;
  }
  const auto& siblings = FCurrentItem->Parent->Children;
  const int n = static_cast<int>(siblings.size());
  const int current = FCurrentItem->IndexInParent();
  auto marked = [&](int i) { return i >= 0 && i < n && IsItemMarked(siblings[i].get()); };
  const int before = FMarkedCount;
  const int towards = up ? -1 : 1;
  if (marked(current - towards)) {
    // Shrink: the far end of the run on the other side goes.
    int end = current - towards;
    while (marked(end - towards)) end -= towards;
    SetItemMarked(siblings[end].get(), false);
    --FMarkedCount;
  } else {
    int next = current + towards;
    while (marked(next)) next += towards;
    if (next >= 0 && next < n && Accepts(siblings[next].get())) {
      SetItemMarked(siblings[next].get(), true);
      ++FMarkedCount;
    }
  }
  if (FMarkedCount != before)
    if (ITreeViewWidget* widget = TreeWidget()) widget->Repaint();
}

bool TUITreeViewControl::TreeKeyDown(uint16_t key, bool shiftHeld) {
  if (!shiftHeld) return false;
  if (key == 33 || key == 34) return true;
  if (key == 35 || key == 36) {
    if (!FMultiSelect || !FCurrentItem || !FCurrentItem->Parent) return true;
    const auto& siblings = FCurrentItem->Parent->Children;
    TUITreeItem* from = key == 36 ? siblings.front().get() : FCurrentItem;
    TUITreeItem* to = key == 36 ? FCurrentItem : siblings.back().get();
    if (from == to)
      SelectNode(FCurrentItem->Data);
    else
      MarkRange(from, to);
    return true;
  }
  if (key == 38 || key == 40) {
    if (FMultiSelect) ExtendByKeyboard(key == 38);
    return true;
  }
  return false;
}

void TUITreeViewControl::TreeKeyUp(uint16_t key) {
  if (!FExtending || (key != 38 && key != 40 && key != 16)) return;
  FExtending = false;
  if (FMarkedCount > 1)
    ToggleNode(nullptr);
  else if (FCountAtExtensionStart > 1)
    ClearMarks();
}

void TUITreeViewControl::TreeExpanding(TUITreeItem* item) {
  if (!item || !item->Data) return;
  ITreeViewWidget* widget = TreeWidget();
  if (widget) widget->BeginUpdate();
  item->Data->EnsureChildren();
  if (widget) widget->EndUpdate();
}

void TUITreeViewControl::TreeExpandedOrCollapsed(TUITreeItem* item, bool expanded) {
  if (item) item->Expanded = expanded;
  ComputeAutoHeight();
}

void TUITreeViewControl::TreeEnter() {
  LogChange();
  if (TUIControl* owner = GetParentControl()) owner->ChildAttached(*this);
  ITreeViewWidget* widget = TreeWidget();
  if (widget && widget->HasFocus())
    SetParam("CurrentUIElement", FCurrentElement ? Variant(FCurrentElement) : Variant());
}

void TUITreeViewControl::TreeClick(int x, int y) {
  FPressX = FPointX = x;
  FPressY = FPointY = y;
  ITreeViewWidget* widget = TreeWidget();
  if (!widget) return;
  bool onState = false;
  TUITreeItem* item = widget->HitTest(x, y, onState);
  if (item && item->Data && onState) item->Data->SetNodeChecked(!item->Data->IsNodeChecked());
}

bool TUITreeViewControl::TreeItemMarked(TUITreeItem* item) {
  return !BoolParam("HideSelection", false) && item && item->Data && item->Data->IsMarked();
}

void TUITreeViewControl::TreeAutoHeight() {
  ComputeAutoHeight();
}

void TUITreeViewControl::TreeThemeChanged() {
  if (ITreeViewWidget* widget = TreeWidget()) {
    widget->SetCheckImages(GetElementDPI(this));
    widget->Repaint();
  }
}

// -- commands --

void TUITreeViewControl::WalkUp(const IUICommandPtr& command, TUITreeItem* from, bool handle) {
  IUITVNodePtr selected = NodeOf(from);
  if (!selected) return;
  IUIElementPtr target = selected->GetNodeElement();
  for (IUITVNodePtr node = selected; node; node = node->GetParentNode()) {
    if (IUIElementPtr element = node->GetNodeElement()) {
      if (handle)
        element->HandleCommand(command, target);
      else
        element->UpdateCommand(command, target);
    }
    if (command->GetResult() != UI_RESULT_NOT_HANDLED) break;
  }
}

void TUITreeViewControl::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  ITreeViewWidget* widget = TreeWidget();
  if (!command || !widget) {
    TUIControl::UpdateCommand(command, target);
    return;
  }
  command->SetResult(UI_RESULT_NOT_HANDLED);
  if (TUITreeItem* selected = widget->GetSelected(); selected && selected->Data) {
    WalkUp(command, selected, false);
  } else if (SameTextAscii(command->GetName(), "DeleteListItem") ||
             SameTextAscii(command->GetName(), "CopyListItem")) {
    command->SetEnabled(false);
  }
}

void TUITreeViewControl::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  ITreeViewWidget* widget = TreeWidget();
  if (!command || !widget) {
    TUIControl::HandleCommand(command, target);
    return;
  }
  FOwnOperation = command->FindObject("../..").get() == static_cast<IBOMObject*>(this);
  if (SameTextAscii(command->GetName(), "SelectAllItems")) {
    MarkSiblingsOfCurrent();
    command->SetResult(UI_RESULT_HANDLED);
    FOwnOperation = false;
    return;
  }
  const bool bulk = !SameTextAscii(command->GetName(), "AddListItem");
  // One command over several marked nodes is one step for the user: one undo takes all of it back.
  IUIUndoRedoEnginePtr engine = FMarkedCount >= 2 ? GetUndoRedoEngine() : nullptr;
  if (bulk) widget->BeginUpdate();
  if (engine) engine->BeginGroup();
  try {
    if (FMarkedCount < 2) {
      if (TUITreeItem* selected = widget->GetSelected(); selected && selected->Data)
        WalkUp(command, selected, true);
    } else {
      // From the last marked node backwards; deletions must not shift the ones still to run.
      std::vector<TUITreeItemPtr> marked;
      std::function<void(const TUITreeItemPtr&)> collect = [&](const TUITreeItemPtr& item) {
        if (IsItemMarked(item.get())) marked.push_back(item);
        for (const auto& child : item->Children) collect(child);
      };
      if (FRootItem) collect(FRootItem);
      const int limit = FMarkedCount;
      int runs = 0;
      for (auto it = marked.rbegin(); it != marked.rend() && runs < limit; ++it, ++runs) {
        command->SetResult(UI_RESULT_NOT_HANDLED);
        bool anyMarked = false;
        for (const auto& item : marked) anyMarked = anyMarked || (item->Data && IsItemMarked(item.get()));
        if (!anyMarked) break;
        if (!(*it)->Data) continue;
        WalkUp(command, it->get(), true);
        if (command->GetResult() != UI_RESULT_NOT_HANDLED &&
            SameTextAscii(command->GetName(), "DeleteListItem"))
          --FMarkedCount;
      }
    }
  } catch (...) {
    if (engine) engine->EndGroup();
    if (bulk) widget->EndUpdate();
    FOwnOperation = false;
    throw;
  }
  if (engine) engine->EndGroup();
  if (bulk) widget->EndUpdate();
  if (SameTextAscii(command->GetName(), "SetTreeViewTopItemToSelected"))
    if (TUITreeItem* selected = widget->GetSelected()) widget->SetTopItem(selected);
  FOwnOperation = false;
}

// -- dragging --

IUIListPtr TUITreeViewControl::ChildrenListOf(TUITreeItem* item) {
  return item && item->Data ? item->Data->GetChildrenList() : nullptr;
}

IUIListPtr TUITreeViewControl::OwnerListOf(TUITreeItem* item) {
  IUIElementPtr element = item && item->Data ? item->Data->GetNodeElement() : nullptr;
  return element ? element->FindList("..") : nullptr;
}

static bool IsTopLevel(const TUITreeItem* item) {
  return item && (!item->Parent || !item->Parent->Inserted);
}

void TUITreeViewControl::TreeStartDrag() {
  if (FMarkedCount > 1) ClearMarks();
  ITreeViewWidget* widget = TreeWidget();
  FDragItem = widget ? widget->GetSelected() : nullptr;
  if (widget) widget->StartDragTimer(true);
}

bool TUITreeViewControl::TreeDragOver(TUITreeItem* target) {
  if (!FDragItem || !FDragItem->Data || (!target && IsTopLevel(FDragItem))) return false;
  IUIListPtr list;
  IUIElementPtr targetElement;
  if (!target || IsTopLevel(target)) {
    list = FBoundElement ? FBoundElement->FindList("") : nullptr;
  } else {
    list = ChildrenListOf(target->Parent);
  }
  targetElement = target && target->Data ? target->Data->GetNodeElement() : FBoundElement;
  return list && list->IsSiblingItem(FDragItem->Data->GetNodeElement(), targetElement);
}

void TUITreeViewControl::TreeDragDrop(TUITreeItem* target, bool shiftHeld) {
  TUITreeItem* drag = FDragItem;
  FDragItem = nullptr;
  if (!drag || !drag->Data) return;
  IUIElementPtr dragged = drag->Data->GetNodeElement();
  IUIListPtr source = IsTopLevel(drag) ? OwnerListOf(drag) : ChildrenListOf(drag->Parent);
  IUIListPtr destination;
  if (!target)
    destination = FBoundElement ? FBoundElement->FindList("") : nullptr;
  else if (shiftHeld)
    destination = ChildrenListOf(target);
  else if (IsTopLevel(target))
    destination = OwnerListOf(target);
  else
    destination = ChildrenListOf(target->Parent);
  IUIElementPtr targetElement = target && target->Data ? target->Data->GetNodeElement() : nullptr;
  if (!source || !dragged) return;
  FOwnOperation = true;
  IUIUndoRedoEnginePtr engine = GetUndoRedoEngine();
  if (engine) engine->BeginGroup();
  try {
    if (destination && source.get() == destination.get()) {
      if (targetElement) source->MoveItem(dragged, targetElement);
    } else if (destination) {
      source->DeleteItem(dragged);
      const std::string name = dragged->GetName();
      // Taken there: the name gets a space and the first free number.
      if (destination->GetItem(Variant(name)))
        dragged->SetParam("name", Variant(destination->MakeUniqueItemName(name, 1, " ", true)));
      destination->AddItem(dragged);
      if (!shiftHeld && targetElement) destination->MoveItem(dragged, targetElement);
    }
  } catch (...) {
    if (engine) engine->EndGroup();
    FOwnOperation = false;
    throw;
  }
  if (engine) engine->EndGroup();
  FOwnOperation = false;
}

void TUITreeViewControl::TreeEndDrag() {
  if (ITreeViewWidget* widget = TreeWidget()) widget->StartDragTimer(false);
  FDragItem = nullptr;
}

// -- realize, bind, params --

void TUITreeViewControl::Realize() {
  TUIControl::Realize();
  ITreeViewWidget* widget = TreeWidget();
  if (!widget) return;
  widget->SetEvents(this);
  for (const char* name :
       {"BorderStyle", "ChangeDelay", "ShowButtons", "ShowLines", "DragMode", "HideSelection", "HotTrack"})
    RefreshParam(name);
  FRootVisible = BoolParam("RootIsVisible", false);
  FEmptySelectEnabled = BoolParam("EmptySelectEnabled", false);
  FMultiSelect = BoolParam("MultiSelect", false);
  const int dpi = GetElementDPI(this);
  widget->SetIconList(dpi);
  widget->SetCheckImages(dpi);
  ++FSuppress;
  BuildTree();
  --FSuppress;
}

void TUITreeViewControl::TreeWindowCreated() {
  ITreeViewWidget* widget = TreeWidget();
  if (!widget) return;
  ++FSuppress;
  const std::string path = GetParamStr("CurrentPath");
  ClearTree();
  SetParamSilently("CurrentPath", Variant(path));
  const int dpi = GetElementDPI(this);
  widget->SetIconList(dpi);
  widget->SetCheckImages(dpi);
  BuildTree();
  --FSuppress;
}

void TUITreeViewControl::DestroyVCLControl() {
  ClearTree();
  if (ITreeViewWidget* widget = TreeWidget()) widget->SetEvents(nullptr);
  TUIControl::DestroyVCLControl();
}

void TUITreeViewControl::BindElement(const IUIElementPtr& previous) {
  TUIControl::BindElement(previous);
  ++FSuppress;
  if (previous) {
    FSavedPath = GetParamStr("CurrentPath");
    FHasSavedPath = true;
    ClearTree();
  }
  if (FBoundElement && FHasSavedPath) {
    SetParamSilently("CurrentPath", Variant(FSavedPath));
    FHasSavedPath = false;
  }
  BuildTree();
  --FSuppress;
}

void TUITreeViewControl::EnableAlign() {
  if (FMarkedCount > 1) {
    IUITVNodePtr current = NodeOf(FCurrentItem);
    auto controller = current ? Supports<IUIMultiSelectController>(current->GetNodeElement()) : nullptr;
    auto proxy = Supports<IBOMObjectSlave>(FCurrentElement);
    if (controller && proxy && Supports<IUIMultiSourceProxy>(FCurrentElement))
      proxy->SetName(controller->GetMultiSelectionCaption());
  }
  TUIControl::EnableAlign();
}

void TUITreeViewControl::DPIChanged(int newDPI, int oldDPI) {
  TUIControl::DPIChanged(newDPI, oldDPI);
  ITreeViewWidget* widget = TreeWidget();
  if (!widget) return;
  widget->SetIconList(newDPI);
  ForEachItem(FRootItem.get(), [](TUITreeItem* item) {
    if (auto node = std::dynamic_pointer_cast<IUIElementSession>(item->Data))
      node->ParamChanged("", Variant());
  });
  widget->SetCheckImages(newDPI);
  widget->Repaint();
}

bool TUITreeViewControl::HasOwnContext() const {
  return !GetParamBool("HideSelection", false);
}

std::string TUITreeViewControl::GetOwnContext() {
  return "\\params={\\CurrentPath=" + GetParamStr("CurrentPath") + "}";
}

void TUITreeViewControl::ParamChanged(std::string_view name, const Variant& oldValue,
                                      const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  ITreeViewWidget* widget = TreeWidget();
  if (!widget) return;
  if (SameTextAscii(name, "CurrentPath")) {
    if (FRootItem && !FSettingPath) WalkCurrentPath(newValue.ToStringDef());
  } else if (SameTextAscii(name, "DragMode") || SameTextAscii(name, "BorderStyle")) {
    PushWidgetText(name, newValue.ToStringDef());
  } else if (SameTextAscii(name, "ChangeDelay")) {
    widget->SetChangeDelay(newValue.ToIntegerDef(50));
  } else if (SameTextAscii(name, "ShowButtons") || SameTextAscii(name, "ShowLines") ||
             SameTextAscii(name, "HideSelection") || SameTextAscii(name, "HotTrack")) {
    PushWidgetText(name, BoolText(newValue.ToBooleanDef(false)));
  } else if (SameTextAscii(name, "Width")) {
    if (BoolParam("AutoSize", false)) RequestAutoHeight();
  }
}

void TUITreeViewControl::Notify(int code, int value, const std::string& text) {
  const bool passing = FPassingTreeNotification;
  if (code == 6) FPassingTreeNotification = true;
  TUIControl::Notify(code, value, text);
  FPassingTreeNotification = passing;
}

void TUITreeViewControl::PopupMenuOpening() {
  if (ITreeViewWidget* widget = TreeWidget(); widget && widget->GetSelected())
    SelectNode(widget->GetSelected()->Data);
}

void TUITreeViewControl::Done() {
  DropProxy();
  FCurrentElement.reset();
  SetParamSilently("CurrentUIElement", Variant());
  TUIControl::Done();
}
