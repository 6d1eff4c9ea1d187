#include "config/controls/BOM_UI_NavControls.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "config/controls/BOM_UI_FindWindow.h"
#include "config/controls/BOM_UI_TreeView.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "support/Routines.h"

#ifdef _WIN32
#include "config/controls/BOM_UI_SkinPreview.h"
#endif

namespace {

constexpr char kUndefined[] = "-undefined-";
constexpr char kCurrentPagePath[] = "current_page";

std::function<bool()>& MenuAnimationSource() {
  static std::function<bool()> source;
  return source;
}

TThemeNamesSource& ThemeNamesSource() {
  static TThemeNamesSource source;
  return source;
}

bool IsTrue(const Variant& value, bool def) { return value.IsEmpty() ? def : value.ToBooleanDef(def); }

}  // namespace

void SetMenuAnimationSource(std::function<bool()> source) { MenuAnimationSource() = std::move(source); }

bool MenuAnimationEnabled() {
  const auto& source = MenuAnimationSource();
  return source && source();
}

void SetThemeNamesSource(TThemeNamesSource source) { ThemeNamesSource() = std::move(source); }

TNavPanelTheme ChooseNavPanelTheme(bool styled, const std::string& styleName, const std::string& colorName,
                                   bool& fontsFollow) {
  fontsFollow = true;
  if (!styled) return TNavPanelTheme::nptStandard;
  if (SameTextAscii(styleName, "Luna")) {
    if (SameTextAscii(colorName, "Metallic")) {
      fontsFollow = false;
      return TNavPanelTheme::nptXPSilver;
    }
    if (SameTextAscii(colorName, "Homestead")) {
      fontsFollow = false;
      return TNavPanelTheme::nptXPOlive;
    }
  }
  return TNavPanelTheme::nptXPBlue;
}

const char* NavPanelThemeName(TNavPanelTheme theme) {
  switch (theme) {
    case TNavPanelTheme::nptStandard: return "nptStandard";
    case TNavPanelTheme::nptXPBlue: return "nptXPBlue";
    case TNavPanelTheme::nptXPSilver: return "nptXPSilver";
    case TNavPanelTheme::nptXPOlive: return "nptXPOlive";
  }
  return "nptStandard";
}

TNavPanelColors NavPanelColors(TNavPanelTheme theme) {
  // Drawn for this program: each scheme is a light-to-dark gradient family of one hue, with a warm
  // highlight for the active item, so the selected bar and button read the same in all four.
  switch (theme) {
    case TNavPanelTheme::nptXPBlue:
      return {0x00E3B07A, 0x00A25E1F, 0x00FFFFFF, 0x00FAEBDD, 0x00E8C9A9, 0x00632F0B,
              0x0075D7FF, 0x003AA3F5, 0x00B3EBFF, 0x0078CCFA, 0x00F2DDC6, 0x00FFF8F2, 0x00A06A3A};
    case TNavPanelTheme::nptXPSilver:
      return {0x00D8C8C4, 0x00937E7A, 0x00FFFFFF, 0x00F6F1F0, 0x00DED3D0, 0x00463D3B,
              0x0075D7FF, 0x003AA3F5, 0x00B3EBFF, 0x0078CCFA, 0x00EDE6E4, 0x00FCFAFA, 0x00938582};
    case TNavPanelTheme::nptXPOlive:
      return {0x008DCBB7, 0x0044816E, 0x00FFFFFF, 0x00DDF1EB, 0x00AFD6CA, 0x00274B3F,
              0x0075D7FF, 0x003AA3F5, 0x00B3EBFF, 0x0078CCFA, 0x00D6EBE4, 0x00F3FAF8, 0x00618F80};
    case TNavPanelTheme::nptStandard:
    default:
      // The classic system colours: button face greys with the highlight blue.
      return {0x00808080, 0x00606060, 0x00FFFFFF, 0x00F0F0F0, 0x00D4D0C8, 0x00000000,
              0x00C0C0C0, 0x00A0A0A0, 0x00E8E8E8, 0x00D0D0D0, 0x00D4D0C8, 0x00FFFFFF, 0x00808080};
  }
}

INavStyleWidget* FindNavStyleWidget(TUIControl& from, const std::string& path) {
  if (path.empty()) return nullptr;
  TUIControl* control = from.FindControl(path);
  if (!control) return nullptr;
  return dynamic_cast<INavStyleWidget*>(control->GetVCLControl());
}

// ---- "navpanel" ----------------------------------------------------------------------------------

TUINavPanelControl::TUINavPanelControl() {
  FTypeName = "navpanel";
  FContentType = "navpage";
  FContentElementName = "page";
  AddParam("LeadControlChild", Variant(), 0);
  AddParam("MaximizedCount", Variant(INT_MAX), 0);
  AddParam("StyleManager", Variant(std::string()), 0);
}

INavPaneWidget* TUINavPanelControl::Pane() const { return dynamic_cast<INavPaneWidget*>(FWidget.get()); }

void TUINavPanelControl::AttachOnChange(bool attach) {
  if (INavPaneWidget* pane = Pane()) pane->SetOnChange(attach ? std::function<void()>([this] { PageChanged(); }) : nullptr);
}

void TUINavPanelControl::Realize() {
  TUIControl::Realize();
  if (INavPaneWidget* pane = Pane()) {
    const int dpi = GetElementDPI(this);
    pane->SetImageSizes(MulDivInt(16, dpi, 96), MulDivInt(24, dpi, 96));
    pane->SetOnSplitterMoved([this] { SyncMaximizedCount(); });
  }
  RefreshParam("StyleManager");
}

void TUINavPanelControl::ShowControl() {
  TUIControl::ShowControl();
  RefreshParam("MaximizedCount");
  RefreshParam("LeadControlChild");
  AttachOnChange(true);
}

void TUINavPanelControl::HideControl() {
  AttachOnChange(false);
  TUIControl::HideControl();
}

void TUINavPanelControl::Done() {
  SetParamSilently("LeadControlChild", Variant());
  TUIControl::Done();
}

void TUINavPanelControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  INavPaneWidget* pane = Pane();
  if (!pane) return;
  if (SameTextAscii(name, "LeadControlChild")) {
    if (newValue.IsInterface()) SelectPage(dynamic_cast<TUIControl*>(newValue.AsIntf<IBOMObject>().get()));
  } else if (SameTextAscii(name, "MaximizedCount")) {
    pane->SetMaximizedCount(newValue.ToIntegerDef(INT_MAX));
  } else if (SameTextAscii(name, "StyleManager")) {
    if (INavStyleWidget* style = FindNavStyleWidget(*this, newValue.AsString())) pane->SetStyleManager(style);
  }
}

void TUINavPanelControl::SelectPage(TUIControl* control) {
  INavPaneWidget* pane = Pane();
  if (!control || !pane || ContentEmpty() || FChanging) return;
  IBOMCollectionPtr content = GetContent();
  for (int i = 0; i < content->GetCount(); ++i) {
    auto* page = dynamic_cast<TUIControl*>(content->GetItemAt(i).get());
    // The page's path is its own (relative to the page).
    if (!page || page->FindControl(page->GetParamStr("ControlName")) != control) continue;
    page->GetVCLControl();
    // Following the lead control is no user's pick: nothing is passed on.
    pane->SetOnChange(nullptr);
    pane->SetActivePage(page->GetName());
    AttachOnChange(true);
    return;
  }
}

void TUINavPanelControl::PageChanged() {
  INavPaneWidget* pane = Pane();
  if (!pane) return;
  IBOMCollectionPtr content = GetContent();
  if (!content) return;
  auto* page = dynamic_cast<TUIControl*>(content->GetItemByName(pane->ActivePageName()).get());
  if (!page) return;
  const std::string path = page->GetParamStr("ControlName");
  if (path.empty() || path == kUndefined) return;
  TUIControl* control = page->FindControl(path);
  if (!control) return;
  FChanging = true;
  try {
    control->BringIntoView();
  } catch (...) {
    FChanging = false;
    throw;
  }
  FChanging = false;
}

void TUINavPanelControl::SyncMaximizedCount() {
  if (INavPaneWidget* pane = Pane()) SetParam("MaximizedCount", Variant(pane->GetMaximizedCount()));
}

void TUINavPanelControl::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIControl::UpdateCommand(command, target);
  INavPaneWidget* pane = Pane();
  if (!command || !pane) return;
  const std::string name = command->GetName();
  const int count = pane->GetMaximizedCount();
  if (SameTextAscii(name, "ShowMoreButtons")) {
    command->SetParam("Enabled", Variant(count < pane->PageCount()));
    command->SetResult(UI_RESULT_HANDLED);
  } else if (SameTextAscii(name, "ShowFewerButtons")) {
    command->SetParam("Enabled", Variant(count > 0));
    command->SetResult(UI_RESULT_HANDLED);
  }
}

void TUINavPanelControl::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIControl::HandleCommand(command, target);
  if (!command || !Pane()) return;
  const std::string name = command->GetName();
  const bool more = SameTextAscii(name, "ShowMoreButtons");
  if (!more && !SameTextAscii(name, "ShowFewerButtons")) return;
  SyncMaximizedCount();
  const int count = IntParam("MaximizedCount");
  // Never below none or above every page large (the pane would clamp it; the param says so too).
  const int next = std::clamp(more ? (count == INT_MAX ? count : count + 1) : count - 1, 0, Pane()->PageCount());
  SetParam("MaximizedCount", Variant(next));
  command->SetResult(UI_RESULT_HANDLED);
}

// ---- "navpage" -----------------------------------------------------------------------------------

TUINavPageControl::TUINavPageControl() {
  FTypeName = "navpage";
  AddParam("ControlName", Variant(kUndefined), BOM_PARAM_STORED);
}

void TUINavPageControl::Realize() {
  TUIControl::Realize();
  auto* page = dynamic_cast<INavPageWidget*>(FWidget.get());
  if (!page) return;
  if (GetParamBool("RemovePage", false)) {
    page->JoinPane(nullptr);
    return;
  }
  TUIControl* parent = GetParentControl();
  page->JoinPane(parent ? parent->GetVCLControl() : nullptr);
  page->SetPageIcon(GetParamStr("Icon"));
  RefreshParam("Caption");
}

void TUINavPageControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (SameTextAscii(name, "Caption"))
    if (auto* page = dynamic_cast<INavPageWidget*>(FWidget.get())) page->SetPageCaption(newValue.AsString());
}

// ---- "navpanelheader" ----------------------------------------------------------------------------

TUINavPanelHeaderControl::TUINavPanelHeaderControl() {
  FTypeName = "navpanelheader";
  AddParam("IconValue", Variant(std::string()), 0);
}

INavHeaderWidget* TUINavPanelHeaderControl::Header() const {
  return dynamic_cast<INavHeaderWidget*>(FWidget.get());
}

void TUINavPanelHeaderControl::ApplySizes() {
  INavHeaderWidget* header = Header();
  if (!header) return;
  const int dpi = GetElementDPI(this);
  header->SetImageSize(MulDivInt(16, dpi, 96));
  header->SetSpacing(MulDivInt(8, dpi, 96));
}

void TUINavPanelHeaderControl::Realize() {
  TUIControl::Realize();
  ApplySizes();
  for (const char* name : {"Caption", "IconValue", "StyleManager"}) RefreshParam(name);
}

void TUINavPanelHeaderControl::DPIChanged(int newDPI, int oldDPI) {
  TUIControl::DPIChanged(newDPI, oldDPI);
  ApplySizes();
  RefreshParam("IconValue");
}

void TUINavPanelHeaderControl::UpdateHeight() {
  INavHeaderWidget* header = Header();
  if (!header) return;
  const int height = header->FontTextHeight() + 2 * header->GetSpacing();
  SetParam("MinHeight", Variant(height));
  SetParam("Height", Variant(height));
}

void TUINavPanelHeaderControl::ParamChanged(std::string_view name, const Variant& oldValue,
                                            const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  INavHeaderWidget* header = Header();
  if (!header) return;
  if (SameTextAscii(name, "Caption")) {
    FWidget->SetCaption(newValue.AsString());
  } else if (SameTextAscii(name, "IconValue")) {
    header->SetHeaderIcon(newValue.AsString());
  } else if (SameTextAscii(name, "StyleManager")) {
    if (INavStyleWidget* style = FindNavStyleWidget(*this, newValue.AsString())) header->SetStyleManager(style);
    UpdateHeight();
  }
}

// ---- "navpanelstylemanager" ----------------------------------------------------------------------

TUINavPanelStyleManagerControl::TUINavPanelStyleManagerControl() { FTypeName = "navpanelstylemanager"; }

INavStyleWidget* TUINavPanelStyleManagerControl::Style() const {
  return dynamic_cast<INavStyleWidget*>(FWidget.get());
}

void TUINavPanelStyleManagerControl::Realize() {
  TUIControl::Realize();
  ApplyTheme();
}

void TUINavPanelStyleManagerControl::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIControl::HandleCommand(command, target);
  if (command && SameTextAscii(command->GetName(), "ThemeChanged")) ApplyTheme();
}

void TUINavPanelStyleManagerControl::ApplyTheme() {
  INavStyleWidget* style = Style();
  if (!style) return;
  std::string styleName, colorName;
  const auto& source = ThemeNamesSource();
  const bool styled = source && source(styleName, colorName);
  bool fontsFollow = true;
  style->SetTheme(ChooseNavPanelTheme(styled, styleName, colorName, fontsFollow));
  if (fontsFollow) style->SetFonts(GetParamStr("FontName"), OwnFontSize() + 2);
}

void TUINavPanelStyleManagerControl::StoreBoundsSilently() {
  if (INavStyleWidget* style = Style()) style->SetFonts(std::string(), OwnFontSize() + 2);
}

// "FontSize" raises the inherited interface font; it is not a size of its own (read as one,
// the headers were drawn two points high).
int TUINavPanelStyleManagerControl::OwnFontSize() const {
  return GetInterfaceFontSize() + IntParam("FontSize");
}

// ---- "xpbars" ------------------------------------------------------------------------------------

TUIXPBarsCollection::TUIXPBarsCollection() {
  FTypeName = "xpbars";
  FContentType = "xpbar";
  FContentElementName = "page";
  AddParam("CurrentPage", Variant(kUndefined), BOM_PARAM_STORED);
  AddParam("CurrentUIElement", Variant(), 0);
}

TUIControl* TUIXPBarsCollection::GetCurrentPage() const {
  return dynamic_cast<TUIControl*>(FCurrentPage.lock().get());
}

IBOMObjectPtr TUIXPBarsCollection::FindChild(std::string_view name) {
  IBOMObjectPtr found = TUIControl::FindChild(name);
  if (!found && SameTextAscii(name, kCurrentPagePath)) found = FCurrentPage.lock();
  return found;
}

void TUIXPBarsCollection::Realize() {
  TUIControl::Realize();
  if (auto* bars = dynamic_cast<IXPBarsWidget*>(FWidget.get())) bars->SetBorderless();
  RefreshParam("CurrentPage");
}

void TUIXPBarsCollection::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!IsInitialized() || !SameTextAscii(name, "CurrentPage")) return;
  const std::string wanted = newValue.AsString();
  TUIControl* current = GetCurrentPage();
  if (current && current->GetName() == wanted) return;
  TUIControl* page = wanted.empty() || wanted == kUndefined ? nullptr : FindControl(wanted);
  FCurrentPage = page ? page->Self() : nullptr;
  if (page) {
    auto window = std::dynamic_pointer_cast<TUIControl>(GetWindow());
    const bool windowBeingShown = window && (window->GetFlags() & cfNotShown);
    if (!FAttaching && FWidget && !windowBeingShown) page->BringIntoView();
    if (IBOMCollectionPtr content = GetContent())
      for (int i = 0; i < content->GetCount(); ++i) {
        IBOMObjectPtr bar = content->GetItemAt(i);
        if (bar && bar.get() != page->Self().get() && bar->GetParamBool("Selected", false))
          bar->SetParam("Selected", Variant(false));
      }
    page->SetParam("Selected", Variant(true));
    page->SetParam("Collapsed", Variant(false));
    // Only the shown page's tree keeps its chosen node highlighted: one item of the column stands
    // for the page on the right.
    if (IBOMCollectionPtr content = GetContent())
      for (int i = 0; i < content->GetCount(); ++i) {
        IBOMObjectPtr bar = content->GetItemAt(i);
        IBOMCollectionPtr controls = bar && !bar->ContentEmpty() ? bar->GetContent() : nullptr;
        for (int j = 0; controls && j < controls->GetCount(); ++j)
          if (IBOMObjectPtr tree = controls->GetItemAt(j); tree && tree->GetTypeName() == "treeview")
            tree->SetParam("HideSelection", Variant(bar.get() != page->Self().get()));
      }
  }
  if (!FReaders) return;
  if (IBOMCollectionPtr readers = FReaders->GetContent())
    for (int i = 0; i < readers->GetCount(); ++i) {
      auto flow = std::dynamic_pointer_cast<TUIDataflow>(readers->GetItemAt(i));
      if (flow && flow->IsInitialized() && SameTextAscii(flow->GetParamStr("SourceObject"), kCurrentPagePath))
        flow->BindSource();
    }
}

void TUIXPBarsCollection::ChildAttached(TUIControl& child) {
  FAttaching = true;
  try {
    SetParam("CurrentPage", Variant(child.GetName()));
  } catch (...) {
    FAttaching = false;
    throw;
  }
  FAttaching = false;
  TUIControl::ChildAttached(child);
}

void TUIXPBarsCollection::DestroyVCLControl() {
  SetParam("CurrentUIElement", Variant());
  FCurrentPage.reset();
  TUIControl::DestroyVCLControl();
}

bool TUIXPBarsCollection::HasOwnContext() const { return !ContentEmpty() && GetCurrentPage() != nullptr; }

std::string TUIXPBarsCollection::GetOwnContext() {
  return "\\params={\\CurrentPage=" + GetParamStr("CurrentPage") + "}";
}

// ---- "xpbar" -------------------------------------------------------------------------------------

TUIXPBarControl::TUIXPBarControl() {
  FTypeName = "xpbar";
  AddParam("Collapsed", Variant(true), BOM_PARAM_STORED);
  AddParam("Selected", Variant(false), BOM_PARAM_STORED);
  AddParam("CurrentUIElement", Variant(), 0);
  AddParam("StyleManager", Variant(std::string()), 0);
}

IXPBarWidget* TUIXPBarControl::Bar() const { return dynamic_cast<IXPBarWidget*>(FWidget.get()); }

void TUIXPBarControl::Realize() {
  TUIControl::Realize();
  IXPBarWidget* bar = Bar();
  if (!bar) return;
  FWidget->SetAlign(alTop);
  FWidget->SetTabStop(true);
  // The stored state shows at once: no roll when the window opens.
  bar->SetCollapsed(BoolParam("Collapsed", true), false);
  bar->SetOnCollapsedChange([this](bool collapsed) { CollapsedChanged(collapsed); });
  bar->SetOnCaptionClick([this] { CaptionClicked(); });
  bar->SetOnKey([this](int key, bool down) { down ? KeyDown(key) : KeyUp(key); });
  bar->SetOnBarResize([this] { Resized(); });
  FRealizing = true;
  try {
    for (const char* name : {"Caption", "Selected", "StyleManager", "Icon"}) RefreshParam(name);
  } catch (...) {
    FRealizing = false;
    throw;
  }
  FRealizing = false;
}

void TUIXPBarControl::ApplyStyleManager() {
  IXPBarWidget* bar = Bar();
  if (!bar) return;
  if (INavStyleWidget* style = FindNavStyleWidget(*this, GetParamStr("StyleManager"))) bar->SetStyleManager(style);
  bar->SetHeaderHeight(std::max(bar->FontTextHeight(), bar->IconSize()) + 2 * bar->HeaderMargin());
  const int height = FWidget->GetBounds().Height;
  SetParam("MinHeight", Variant(height));
  SetParam("Height", Variant(height));
}

void TUIXPBarControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  IXPBarWidget* bar = Bar();
  if (!bar) return;
  if (SameTextAscii(name, "Caption")) {
    FWidget->SetCaption(newValue.AsString());
  } else if (SameTextAscii(name, "Collapsed")) {
    const bool collapsed = IsTrue(newValue, true);
    if (collapsed != bar->GetCollapsed()) bar->SetCollapsed(collapsed, !FRealizing && MenuAnimationEnabled());
  } else if (SameTextAscii(name, "Selected")) {
    const bool selected = IsTrue(newValue, false);
    if (selected != bar->GetSelected() || FRealizing) bar->SetSelected(selected);
  } else if (SameTextAscii(name, "StyleManager")) {
    ApplyStyleManager();
  } else if (SameTextAscii(name, "Icon")) {
    bar->SetBarIcon(newValue.AsString());
  }
}

void TUIXPBarControl::ChildAttached(TUIControl& child) {
  SetParam("Selected", Variant(true));
  if (FReaders)
    if (auto flow = std::dynamic_pointer_cast<TUIDataflow>(FReaders->GetContent()->GetItemByName("CurrentUIElement")))
      if (flow->IsInitialized()) flow->BindSource();
  TUIControl::ChildAttached(child);
}

void TUIXPBarControl::CollapsedChanged(bool collapsed) {
  SetParam("Collapsed", Variant(collapsed));
  // A section the user opens shows its page at once, as a click on its chosen node would.
  if (!collapsed)
    if (TUIControl* bars = GetParentControl(); bars && bars->GetTypeName() == "xpbars")
      bars->SetParam("CurrentPage", Variant(GetName()));
}

void TUIXPBarControl::CaptionClicked() {
  // The first page is chosen before the bar becomes the current one, so that the page shown on the
  // right changes once, straight to it.
  if (IBOMCollectionPtr content = GetContent())
    for (int i = 0; i < content->GetCount(); ++i)
      if (auto* tree = dynamic_cast<TUITreeViewControl*>(content->GetItemAt(i).get())) {
        tree->ChooseFirstNode();
        break;
      }
  if (IXPBarWidget* bar = Bar(); bar && bar->GetCollapsed()) {
    bar->SetCollapsed(false, MenuAnimationEnabled());
    SetParam("Collapsed", Variant(false));
  }
  if (TUIControl* bars = GetParentControl(); bars && bars->GetTypeName() == "xpbars")
    bars->SetParam("CurrentPage", Variant(GetName()));
}

void TUIXPBarControl::KeyDown(int key) {
  if (key != 13 && key != 32) return;
  if (IXPBarWidget* bar = Bar()) bar->SetHeaderPressed(true);
}

void TUIXPBarControl::KeyUp(int key) {
  if (key != 13 && key != 32) return;
  IXPBarWidget* bar = Bar();
  if (!bar) return;
  bar->SetHeaderPressed(false);
  bar->ClickHeader();
}

void TUIXPBarControl::Resized() {
  IXPBarWidget* bar = Bar();
  if (!bar || !bar->Rolling()) return;
  TUIControl* parent = GetParentControl();
  if (!parent) return;
  if (auto* bars = dynamic_cast<IXPBarsWidget*>(parent->GetVCLControl())) bars->ScrollInView(FWidget.get());
}

void TUIXPBarControl::SuspendResize() {
  TUIControl::SuspendResize();
  if (IXPBarWidget* bar = Bar()) bar->SetLocked(true);
}

void TUIXPBarControl::DPIChanged(int newDPI, int oldDPI) {
  TUIControl::DPIChanged(newDPI, oldDPI);
  if (IXPBarWidget* bar = Bar(); bar && newDPI > 0 && oldDPI > 0)
    bar->SetHeaderHeight(MulDivInt(bar->GetHeaderHeight(), newDPI, oldDPI));
}

void TUIXPBarControl::StoreBoundsSilently() {
  if (IXPBarWidget* bar = Bar()) {
    bar->SetLocked(false);
    bar->SetBarIcon(GetParamStr("Icon"));
  }
  TUIControl::StoreBoundsSilently();
}

// ---- registration --------------------------------------------------------------------------------

void RegisterUINavControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIControlClasses();
    RegisterUIDataflowClasses();
    RegisterObjectClass<TUINavPanelControl>("navpanel");
    RegisterObjectClass<TUINavPageControl>("navpage");
    RegisterObjectClass<TUINavPanelHeaderControl>("navpanelheader");
    RegisterObjectClass<TUINavPanelStyleManagerControl>("navpanelstylemanager");
    RegisterObjectClass<TUIXPBarsCollection>("xpbars");
    RegisterObjectClass<TUIXPBarControl>("xpbar");
    RegisterObjectClass<TUIFindWindowControl>("findwindow");
#ifdef _WIN32
    RegisterUISkinPreviewClass();
#endif
  });
}
