#include "config/windows/BOM_UI_PageSearch.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_Tables.h"
#include "config/controls/BOM_UI_TreeView.h"
#include "config/windows/BOM_UI_Window.h"
#include "support/Routines.h"

namespace {

std::vector<TUIControl*> ChildControls(TUIControl& control) {
  std::vector<TUIControl*> children;
  IBOMCollectionPtr content = control.GetContent();
  if (!content) return children;
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto* child = dynamic_cast<TUIControl*>(content->GetItemAt(i).get())) children.push_back(child);
  return children;
}

void EachControl(TUIControl& control, const std::function<void(TUIControl&)>& visit) {
  for (TUIControl* child : ChildControls(control)) {
    visit(*child);
    EachControl(*child, visit);
  }
}

bool IsType(const TUIControl* control, const char* type) {
  return control && SameTextAscii(control->GetTypeName(), type);
}

std::string PathIn(const TUIControl& window, const TUIControl& control) {
  std::string path;
  for (const TUIControl* c = &control; c && c != &window; c = c->GetParentControl())
    path = path.empty() ? c->GetName() : c->GetName() + "/" + path;
  return path;
}

std::string ControlContext(const std::string& path, const std::string& params) {
  return "\\control={\\name=" + path + "\\context={\\params={" + params + "}}}";
}

// The steps that show the control in every "oneof" above it, outermost first.
std::string OneOfSteps(const TUIControl& window, const TUIControl& control) {
  std::string steps;
  for (const TUIControl* c = &control; c && c != &window; c = c->GetParentControl()) {
    const TUIControl* parent = c->GetParentControl();
    if (IsType(parent, "oneof")) steps = ControlContext(PathIn(window, *parent), "\\CurrentChild=" + c->GetName()) + steps;
  }
  return steps;
}

bool HoldsPages(TUIControl& control) {
  bool holds = false;
  EachControl(control, [&](TUIControl& c) { holds = holds || IsType(&c, "oneof") || IsType(&c, "dynamic"); });
  return holds;
}

// A label as a search finds it: without the accelerator mark and the closing colon.
std::string LabelText(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  std::string trimmed(TrimText(text));
  while (!trimmed.empty() && (trimmed.back() == ':' || trimmed.back() == ' ')) trimmed.pop_back();
  return trimmed;
}

// Controls whose tops differ by no more than this stand on one line.
constexpr int kSameLine = 8;

// How far below its label a control may stand and still be the label's.
constexpr int kLabelReach = 28;

// A control placed by its own position (not stacked by an alignment): its "Top" says where it is.
bool IsPlaced(const TUIControl& control) {
  const std::string align = control.GetParamStr("Align", "alNone");
  return align.empty() || SameTextAscii(align, "alNone");
}

// The height of a table's row as a line of the page: a row under a label is within its reach,
// two rows are not, and no two rows stand on one line.
constexpr int kRowPitch = 20;

bool TakesInput(const TUIControl& control) {
  for (const char* type : {"edit", "combobox", "hotkey", "trackbar", "updown", "memo", "richedit", "listview",
                           "treeview", "skinpreview", "findwindow"})
    if (IsType(&control, type)) return true;
  return false;
}

bool LabelsItself(const TUIControl& control) {
  for (const char* type : {"checkbox", "radiobutton", "twostatebutton"})
    if (IsType(&control, type)) return true;
  return false;
}

TUIControl* PageOfDynamic(TUIControl& window, const std::string& name) {
  TUIControl* found = nullptr;
  EachControl(window, [&](TUIControl& c) {
    if (!found && SameTextAscii(c.GetName(), name) && IsType(c.GetParentControl(), "dynamic")) found = &c;
  });
  return found;
}

std::string DefaultPageOf(const std::string& assignment) {
  std::string page;
  GetNamedValue(assignment, "default", ';', page);
  return page;
}

}  // namespace

int SearchLineTop(const TUIControl& control) {
  if (const auto* table = dynamic_cast<const TUITabularContainerControl*>(control.GetParentControl()))
    if (const std::shared_ptr<TUITable> description = table->GetTable()) {
      const TTableSpec spec = description->BuildSpec();
      for (size_t row = 0; row < spec.Rows.size(); ++row)
        for (const TTableCellSpec& cell : spec.Rows[row].Cells)
          if (cell.IsCell && SameTextAscii(cell.Name, control.GetName())) return static_cast<int>(row) * kRowPitch;
    }
  return control.GetParamInt("Top", 0);
}

TUIPageSearchableList::TUIPageSearchableList() { FTypeName = "pagesearchablelist"; }

void TUIPageSearchableList::AddPage(TUIControl& window, TUIControl& page, const std::string& context,
                                    const std::string& extraWords) {
  if (std::find(FPagesAdded.begin(), FPagesAdded.end(), PathIn(window, page)) != FPagesAdded.end()) return;
  FPagesAdded.push_back(PathIn(window, page));
  std::string caption = LabelText(page.GetParamStr("Caption"));
  if (caption.empty()) caption = extraWords;
  if (caption.empty()) return;
  TSearchableItemInfo info;
  info.Name = page.GetName();
  info.Caption = caption;
  info.Keywords = extraWords.empty() || extraWords == caption ? caption : caption + " " + extraWords;
  info.Context = context;
  FItems.push_back(info);
  // Each setting: a control with its own caption, or the input control that follows a label. The
  // controls placed on the line of a setting in the same container are parts of it (the modifier
  // boxes and the key field of a hot key, the boxes that follow their label) and give no row of
  // their own; nor does a caption that the page lists already.
  std::string label;
  const TUIControl* labelParent = nullptr;
  int labelTop = 0;
  std::vector<std::string> captions;
  const TUIControl* lineParent = nullptr;
  int lineTop = 0;
  EachControl(page, [&](TUIControl& control) {
    std::string own;
    const TUIControl* parent = control.GetParentControl();
    const int top = SearchLineTop(control);
    if (IsType(&control, "label")) {
      label = LabelText(control.GetParamStr("Caption"));
      labelParent = IsPlaced(control) ? parent : nullptr;
      labelTop = top;
      lineParent = nullptr;
      return;
    }
    // A box without a caption of its own (its text is the label beside it) goes by that label.
    if (LabelsItself(control)) own = LabelText(control.GetParamStr("Caption"));
    else if (!TakesInput(control)) return;
    const bool placed = IsPlaced(control);
    if (placed && parent && parent == lineParent && std::abs(top - lineTop) <= kSameLine) return;
    // Boxes right beside or below a label of their container are its choices ("Win", "Ctrl"...).
    const bool labelled =
        placed && parent && parent == labelParent && top - labelTop >= -kSameLine && top - labelTop <= kLabelReach;
    if (own.empty() || (labelled && !label.empty())) own = label;
    label.clear();
    if (own.empty()) return;
    lineParent = placed ? parent : nullptr;
    lineTop = top;
    if (std::find(captions.begin(), captions.end(), own) != captions.end()) return;
    captions.push_back(own);
    TSearchableItemInfo setting;
    setting.Name = page.GetName() + "/" + PathIn(page, control);
    setting.Caption = caption + " - " + own;
    setting.Keywords = caption + " " + own;
    setting.Context = context + "\\params={\\ActiveControl=" + PathIn(window, control) + "}";
    FItems.push_back(setting);
  });
}

void TUIPageSearchableList::PrepareSearchableItemList(const IUIListPtr&) {
  FItems.clear();
  FPagesAdded.clear();
  std::shared_ptr<TUIWindow> window;
  for (IBOMObjectPtr object = Self(); object && !window;) {
    window = std::dynamic_pointer_cast<TUIWindow>(object);
    auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(object);
    object = slave ? std::dynamic_pointer_cast<IBOMObject>(slave->GetOwner()) : nullptr;
  }
  if (!window) return;
  // The pages that the navigation trees reach: a node's element (or a pseudo node's type) names
  // its page of the "dynamic" container; the tree's bar is made current, then the node chosen.
  EachControl(*window, [&](TUIControl& control) {
    auto* tree = dynamic_cast<TUITreeViewControl*>(&control);
    if (!tree) return;
    const IUIElementPtr root = control.GetParam("UIElement", Variant()).AsIntf<IUIElement>();
    const IUITVNodeTypePtr rootType = root ? tree->FindNodeType(root->GetTypeName()) : nullptr;
    if (!rootType || !rootType->IsStaticChildren() || !rootType->GetNodeDefs()) return;
    std::string barSteps;
    for (const TUIControl* c = &control; c && c != window.get(); c = c->GetParentControl())
      if (IsType(c, "xpbar") && IsType(c->GetParentControl(), "xpbars"))
        barSteps = ControlContext(PathIn(*window, *c->GetParentControl()), "\\CurrentPage=" + c->GetName());
    IBOMCollectionPtr defs = rootType->GetNodeDefs();
    for (int i = 0; i < defs->GetCount(); ++i) {
      auto def = defs->ItemSupports<IUITVNodeDef>(i);
      if (!def) continue;
      IUITVNodeTypePtr type;
      std::string node, assignment;
      if (def->IsPseudo()) {
        type = tree->FindNodeType(def->GetNodeTypeName());
        auto typeObject = std::dynamic_pointer_cast<IBOMObject>(type);
        node = def->GetNodeTypeName();
        assignment = typeObject ? typeObject->GetParamStr("ControlToContextAssignment") : std::string();
      } else {
        const std::string name = def->GetObjectName();
        IUIElementPtr element = name == "-undefined-" ? nullptr : root->FindElement(name);
        if (!element) continue;
        type = tree->FindNodeType(element->GetTypeName());
        node = element->GetName();
        assignment = element->GetParamStr("ControlToContextAssignment");
      }
      TUIControl* page = PageOfDynamic(*window, DefaultPageOf(assignment));
      if (!page) continue;
      const std::string nodeCaption = type && type->IsStaticCaption() ? type->GetCaptionValue() : std::string();
      AddPage(*window, *page,
              OneOfSteps(*window, *page) + barSteps + ControlContext(PathIn(*window, control), "\\CurrentPath=" + node),
              nodeCaption);
    }
  });
  // The pages of one-ofs that hold no pages themselves (the navigation bar's). A one-of inside a
  // page found above is part of that page: its settings are listed there already.
  EachControl(*window, [&](TUIControl& control) {
    if (!IsType(&control, "oneof")) return;
    const std::string at = PathIn(*window, control) + "/";
    for (const std::string& added : FPagesAdded)
      if (at.rfind(added + "/", 0) == 0) return;
    for (TUIControl* child : ChildControls(control))
      if (!HoldsPages(*child) && !SameTextAscii(child->GetName(), "search_page"))
        AddPage(*window, *child, OneOfSteps(*window, *child), std::string());
  });
}

int TUIPageSearchableList::GetSearchableItemCount(const IUIListPtr&) { return static_cast<int>(FItems.size()); }

void TUIPageSearchableList::GetSearchableItemInfo(const IUIListPtr&, int index, TSearchableItemInfo& info) {
  if (index < 0 || index >= static_cast<int>(FItems.size())) return;
  const TSearchableItemInfo& item = FItems[static_cast<size_t>(index)];
  info.Name = item.Name;
  info.Caption = item.Caption;
  info.Keywords = item.Keywords;
  info.Context = item.Context;
}

TUIOpenSearchResultCommand::TUIOpenSearchResultCommand() {
  FTypeName = "uiopensearchresultcommand";
  AddParam("ListName", Variant(std::string("../..")), BOM_PARAM_STORED);
  AddParam("Context", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("LoggerName", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIOpenSearchResultCommand::Execute() {
  IBOMObjectPtr list = FindObject(GetParamStr("ListName"));
  const IUIElementPtr result = list ? list->GetParam("CurrentUIElement", Variant()).AsIntf<IUIElement>() : nullptr;
  if (!result) return;
  // The logger learns that the page switch that follows is the search's own navigation, and
  // afterwards that the search led somewhere.
  const std::string loggerName = GetParamStr("LoggerName");
  const IUIElementPtr logger = loggerName.empty() ? nullptr : Supports<IUIElement>(FindObject(loggerName));
  if (logger) CreateAndRunCommand(logger, logger, "BeforeNavigation", "bomuicommand");
  SetParam("Context", Variant(result->GetParamStr("Context")));
  TUISetVisualContextCommand::Execute();
  // A result that names a command of its place runs it there (a rule opens in its editor).
  const std::string open = result->GetParamStr("OpenCommand");
  auto* control = dynamic_cast<TUIControl*>(list.get());
  IBOMObjectPtr window = control ? control->GetWindow() : nullptr;
  if (logger) CreateAndRunCommand(logger, logger, "AfterNavigation", "bomuicommand");
  if (!open.empty() && window)
    if (auto command = Supports<IUICommand>(window->FindObject(open))) {
      command->Update();
      if (command->GetEnabled()) command->Execute();
    }
}

void RegisterUIPageSearchClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TUIPageSearchableList>("pagesearchablelist");
    RegisterObjectClass<TUIOpenSearchResultCommand>("uiopensearchresultcommand");
  });
}
