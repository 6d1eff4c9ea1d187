#include "config/controls/BOM_UI_Controls.h"

#include "config/controls/BOM_UI_ToolItems.h"
#include "config/controls/UIAccelerators.h"

#include <algorithm>
#include <mutex>

#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "objectmodel/core/BOMInterfaces.h"
#include "objectmodel/core/BOMPaths.h"
#include "uicore/BOM_UI_EventLog.h"
#include "support/GeneralClasses.h"
#include "support/Routines.h"

namespace {

TControlWidgetFactory& WidgetFactory() {
  static TControlWidgetFactory factory;
  return factory;
}

TElementDPIProvider& DPIProvider() {
  static TElementDPIProvider provider;
  return provider;
}

TIntersessionRegistry& IntersessionRegistry() {
  static TIntersessionRegistry registry;
  return registry;
}

IUIElementPtr& RecreatedElementSlot() {
  static IUIElementPtr element;
  return element;
}

int& InterfaceFontSize() {
  static int size = 8;
  return size;
}

// The description's lengths are written at 96 pixels per inch and the interface font size 8.
constexpr int kDescriptionScale = 96 * 8;

bool IsGeometryName(std::string_view name, std::string_view a, std::string_view b) {
  return SameTextAscii(name, a) || SameTextAscii(name, b);
}

}  // namespace

void SetControlWidgetFactory(TControlWidgetFactory factory) { WidgetFactory() = std::move(factory); }

void SetIntersessionRegistry(TIntersessionRegistry registry) { IntersessionRegistry() = std::move(registry); }

void SetElementDPIProvider(TElementDPIProvider provider) { DPIProvider() = std::move(provider); }

int GetElementDPI(const IBOMObject* object) {
  const int dpi = DPIProvider() ? DPIProvider()(object) : 96;
  return dpi > 0 ? dpi : 96;
}

void SetInterfaceFontSize(int points) { InterfaceFontSize() = points > 0 ? points : 8; }
int GetInterfaceFontSize() { return InterfaceFontSize(); }

void ScaleNonZero(int& value, int numerator, int denominator) {
  if (value != 0) value = MulDivInt(value, numerator, denominator);
}

TUIControl::TUIControl() {
  FTypeName = "bomuicontrol";
  FElementName = "control";
  FContentType = "bomuicontrol";
  FContentElementName = "control";
  const struct {
    const char* name;
    Variant value;
  } params[] = {{"Left", 0},        {"Top", 0},          {"Width", 0},           {"ClientWidth", 0},
                {"MinWidth", 0},    {"MaxWidth", 0},     {"Height", 0},          {"ClientHeight", 0},
                {"MinHeight", 0},   {"MaxHeight", 0},    {"Anchors", "[akLeft,akTop]"},
                {"Align", "alNone"}, {"AutoSize", false}, {"Caption", ""},       {"Hint", ""},
                {"Enabled", true},  {"ParentEnabled", true}, {"ShowHint", true}, {"UIElement", Variant()},
                {"Visible", true}};
  for (const auto& p : params) {
    const bool output = std::string_view(p.name) == "ClientWidth" || std::string_view(p.name) == "ClientHeight";
    AddParam(p.name, p.value, output ? 0 : BOM_PARAM_STORED);
  }
}

TUIControl::~TUIControl() = default;

int TUIControl::IntParam(std::string_view name, int def) const {
  const Variant v = GetParam(name, Variant(def));
  const auto n = v.TryAsInt64();
  return n ? static_cast<int>(std::clamp<int64_t>(*n, INT32_MIN, INT32_MAX)) : def;
}

bool TUIControl::BoolParam(std::string_view name, bool def) const {
  const Variant v = GetParam(name, Variant(def));
  const auto b = v.TryAsBoolean();
  return b ? *b : def;
}

void TUIControl::SetParamSilently(std::string_view name, const Variant& value) {
  if (!FParams.SetValue(name, value)) FParams.Add(name, value, 0);
}

void TUIControl::RestoreIntersessionParam(std::string_view name, const Variant& value) {
  if (!FParams.HasParam(name)) FParams.Add(name, Variant(), BOM_PARAM_STORED);
  FParams.AddFlags(name, BOM_PARAM_PREFERENCE);
  SetParam(name, value);
}

TUIControl* TUIControl::GetParentControl() const {
  return dynamic_cast<TUIControl*>(GetOwner().get());
}

IControlWidget* TUIControl::GetVCLControl() {
  if (!FWidget && !(FFlags & (cfCreating | cfDestroying))) {
    FFlags |= cfCreating;
    FWidget = CreateVCLControl();
    if (FWidget) {
      Realize();
      if (FWidget->IsWindowed()) {
        FWidget->AllocateHandle();
        HandleAllocated();
      }
    }
    FFlags &= static_cast<uint8_t>(~cfCreating);
    if (FWidget) FFlags |= cfNotShown;
  }
  return FWidget.get();
}

std::unique_ptr<IControlWidget> TUIControl::CreateVCLControl() {
  return WidgetFactory() ? WidgetFactory()(*this) : nullptr;
}

void TUIControl::DestroyVCLControl() {
  if (!FWidget) return;
  FFlags |= cfDestroying;
  ReleaseAccelerator(*this);
  if (FDropRegistered) FWidget->RevokeDropTarget();
  FDropRegistered = false;
  FWidget->SetOnResize(nullptr);
  FWidget->SetOwnerControl(nullptr);
  FWidget->SetParentWidget(nullptr);
  FWidget.reset();
  FFlags &= static_cast<uint8_t>(~cfDestroying);
}

void TUIControl::ScaleParamSilently(std::string_view name, int numerator, int denominator) {
  if (numerator == denominator) return;
  TBOMParam* p = FParams.FindParam(name);
  if (!p || (p->Flags & BOM_PARAM_PREFERENCE)) return;
  const auto n = p->Value.TryAsInt64();
  if (!n || *n == 0) return;
  p->Value = Variant(MulDivInt(static_cast<int>(*n), numerator, denominator));
}

void TUIControl::Realize() {
  const int scale = GetElementDPI(this) * GetInterfaceFontSize();
  if (scale != kDescriptionScale) {
    for (const char* name : {"MinWidth", "MaxWidth", "MinHeight", "MaxHeight", "Left", "Top", "Width", "Height"})
      ScaleParamSilently(name, scale, kDescriptionScale);
  }
  FWidget->SetVisible(false);
  TUIControl* parent = GetParentControl();
  IControlWidget* parentWidget = parent ? parent->GetVCLControl() : nullptr;
  FWidget->SetWidgetName(GetName());
  FWidget->SetOwnerControl(this);
  if (parentWidget) FWidget->CopyFontFrom(parentWidget);
  if (parentWidget)
    SetParamSilently("ParentEnabled", parentWidget->GetEnabled());
  else
    SetParamSilently("ParentEnabled", true);
  if (FWidget->IsScrollable() && FParams.HasParam("AutoScroll")) FWidget->SetAutoScroll(BoolParam("AutoScroll", false));
  for (const char* name : {"Enabled", "Left", "Top", "MinWidth", "MaxWidth"}) RefreshParam(name);
  if (IntParam("Width") < 1)
    SetParamSilently("Width", FWidget->GetBounds().Width);
  else
    RefreshParam("Width");
  for (const char* name : {"MinHeight", "MaxHeight"}) RefreshParam(name);
  if (IntParam("Height") < 1)
    SetParamSilently("Height", FWidget->GetBounds().Height);
  else
    RefreshParam("Height");
  for (const char* name : {"Anchors", "Align", "ShowHint", "Hint"}) RefreshParam(name);
  for (const char* name : {"Color", "TabStop", "FontName", "FontSize", "FontStyle", "FontColor", "PanelName",
                           "SubPanelName"})
    if (FParams.HasParam(name)) RefreshParam(name);
  FWidget->SetOnResize([this] { StoreBounds(); });
  BuildContextMenu();
  // Placed last: the window is then made once, with its final bounds, instead of being moved
  // once for each geometry param.
  FWidget->SetParentWidget(parentWidget);
}

void TUIControl::BuildContextMenu() {
  auto menu = std::dynamic_pointer_cast<TUIPopupMenu>(GetSubObjects()->GetItemByName("popupmenu"));
  if (!menu || !FWidget) return;
  if (IToolEntryHost* host = FWidget->ResetContextMenu()) menu->FillMenu(*host);
}

void TUIControl::RefreshParam(std::string_view name) {
  const Variant value = GetParam(name, Variant());
  ParamChanged(name, value, value);
}

void TUIControl::StoreClientSize(bool width, bool height) {
  const TExtent client = FWidget->IsWindowed() ? FWidget->GetClientSize()
                                               : TExtent{FWidget->GetBounds().Width, FWidget->GetBounds().Height};
  if (width) SetParamSilently("ClientWidth", client.Width);
  if (height) SetParamSilently("ClientHeight", client.Height);
}

void TUIControl::SetGeometryProperty(std::string_view name, int value) {
  TBounds b = FWidget->GetBounds();
  if (SameTextAscii(name, "Left")) b.Left = value;
  else if (SameTextAscii(name, "Top")) b.Top = value;
  else if (SameTextAscii(name, "Width")) b.Width = value;
  else b.Height = value;
  FWidget->SetBounds(b);
}

void TUIControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  if (SameTextAscii(name, "UIElement")) {
    FBoundElement = newValue.IsInterface() ? newValue.AsIntf<IUIElement>() : nullptr;
    BindElement(oldValue.IsInterface() ? oldValue.AsIntf<IUIElement>() : nullptr);
    TUIElement::ParamChanged(name, oldValue, newValue);
    return;
  }
  TUIElement::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  const bool position = IsGeometryName(name, "Left", "Top");
  const bool size = IsGeometryName(name, "Width", "Height");
  if (position || size) {
    FFlags |= position ? cfPosPending : cfSizePending;
    FNotify = (FFlags & 0x8F) == 0;
    if (FFlags & cfInLayout) return;
    if (FNotify)
      if (TUIControl* parent = GetParentControl()) parent->ChildLayoutChanged(*this, false);
    SetGeometryProperty(name, IntParam(name));
    if (size) StoreClientSize(SameTextAscii(name, "Width"), SameTextAscii(name, "Height"));
    if (!(FFlags & (cfCreating | cfNotShown))) FFlags &= static_cast<uint8_t>(~(cfPosPending | cfSizePending));
    return;
  }
  if (IsGeometryName(name, "MinWidth", "MaxWidth") || IsGeometryName(name, "MinHeight", "MaxHeight")) {
    FFlags |= cfLimitsPending;
    FNotify = (FFlags & 0x8F) == 0;
    if (FFlags & cfInLayout) return;
    if (FNotify)
      if (TUIControl* parent = GetParentControl()) parent->ChildLayoutChanged(*this, true);
    FWidget->SetConstraints({IntParam("MinWidth"), IntParam("MinHeight"), IntParam("MaxWidth"), IntParam("MaxHeight")});
    if (!(FFlags & (cfCreating | cfNotShown))) FFlags &= static_cast<uint8_t>(~cfLimitsPending);
    return;
  }
  if (IsGeometryName(name, "Enabled", "ParentEnabled")) {
    RefreshEnabled();
    return;
  }
  if (SameTextAscii(name, "Visible")) {
    FWidget->SetVisible(BoolParam("Visible", true));
    return;
  }
  if (SameTextAscii(name, "ShowHint")) {
    FWidget->SetShowHint(BoolParam("ShowHint", true));
    return;
  }
  if (SameTextAscii(name, "Hint")) {
    FWidget->SetHint(GetParamStr("Hint"));
    return;
  }
  if (SameTextAscii(name, "TabStop")) {
    if (FWidget->IsWindowed()) FWidget->SetTabStop(BoolParam("TabStop", false));
    return;
  }
  if (SameTextAscii(name, "FontName")) {
    FWidget->SetFontName(GetParamStr("FontName"));
    return;
  }
  if (SameTextAscii(name, "FontSize")) {
    // An increment over the inherited size; re-applying the same value adds nothing again.
    FWidget->AddFontSize(oldValue == newValue ? IntParam("FontSize") : IntParam("FontSize") - oldValue.ToIntegerDef(0));
    return;
  }
  PushTextProperty(name, oldValue, newValue);
}

bool TUIControl::PushTextProperty(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  const std::string text = newValue.TryAsString().value_or(std::string());
  try {
    if (SameTextAscii(name, "Anchors"))
      FWidget->SetAnchors(AnchorsFromText(text));
    else if (SameTextAscii(name, "Align"))
      FWidget->SetAlign(AlignFromText(text));
    else if (SameTextAscii(name, "Color"))
      FWidget->SetColor(ColorFromText(text));
    else if (SameTextAscii(name, "FontColor"))
      FWidget->SetFontColor(ColorFromText(text));
    else if (SameTextAscii(name, "FontStyle"))
      FWidget->SetFontStyle(static_cast<TFontStyles>(SetFromText(kFontStyleNames, text)));
    else
      return false;
  } catch (const EConvertError& e) {
    // A text the widget cannot take must not end the realize half-way: the property and the
    // param keep their values.
    WriteUIEventLog({"UIControl", GetPath(), std::string(name), text, e.what()});
    if (!(oldValue == newValue)) SetParamSilently(name, oldValue);
  }
  return true;
}

bool TUIControl::PushWidgetText(std::string_view name, const std::string& text) {
  if (!FWidget) return false;
  try {
    FWidget->SetPropertyText(std::string(name), text);
    return true;
  } catch (const EConvertError& e) {
    WriteUIEventLog({"UIControl", GetPath(), std::string(name), text, e.what()});
    return false;
  }
}

int TUIControl::ScaleLength(int value) const {
  return value == 0 ? 0 : MulDivInt(value, GetElementDPI(this) * GetInterfaceFontSize(), kDescriptionScale);
}

bool TUIControl::ValuesDiffer(const Variant& a, const Variant& b) const {
  // Setting 0, false or "" over an empty value always counts as a change.
  if (a.IsEmpty() != b.IsEmpty()) return true;
  return TUIElement::ValuesDiffer(a, b);
}

bool TUIControl::GetEnabled() { return BoolParam("Enabled", true); }

void TUIControl::RefreshEnabled() {
  const bool enabled = GetEnabled() && BoolParam("ParentEnabled", true);
  if (!FWidget || FWidget->GetEnabled() == enabled) return;
  FWidget->SetEnabled(enabled);
  if (IBOMCollectionPtr content = GetContent())
    for (int i = 0; i < content->GetCount(); ++i)
      if (IBOMObjectPtr item = content->GetItemAt(i)) item->SetParam("ParentEnabled", Variant(enabled));
}

void TUIControl::ApplyConstraints() {
  if (FWidget)
    FWidget->SetConstraints({IntParam("MinWidth"), IntParam("MinHeight"), IntParam("MaxWidth"), IntParam("MaxHeight")});
  FFlags &= static_cast<uint8_t>(~cfLimitsPending);
}

void TUIControl::ApplySize() {
  if (!FWidget) return;
  const bool sizeWasPending = (FFlags & cfSizePending) != 0;
  TBounds b = FWidget->GetBounds();
  if (FFlags & cfPosPending) {
    b.Left = IntParam("Left");
    b.Top = IntParam("Top");
  }
  if (sizeWasPending) {
    b.Width = IntParam("Width");
    b.Height = IntParam("Height");
  }
  FWidget->SetBounds(b);
  FFlags &= static_cast<uint8_t>(~cfPosPending);
  if (sizeWasPending) {
    StoreClientSize(true, true);
    FFlags &= static_cast<uint8_t>(~cfSizePending);
  }
}

void TUIControl::BeginLayout() {
  if (FWidget && FWidget->GetVisible() && FWidget->IsWindowed()) FWidget->DisableAlign();
  FFlags |= cfInLayout;
  FNotify = false;
}

void TUIControl::EndLayout() {
  if (FFlags & cfLimitsPending) ApplyConstraints();
  if (FFlags & (cfPosPending | cfSizePending)) ApplySize();
  FFlags &= static_cast<uint8_t>(~cfInLayout);
  if (FWidget && FWidget->GetVisible() && FWidget->IsWindowed()) FWidget->EnableAlign();
}

void TUIControl::DisableAlign() {
  if (FWidget && FWidget->IsWindowed()) FWidget->DisableAlign();
  FFlags |= cfInLayout;
}

void TUIControl::EnableAlign() {
  if (FWidget && FWidget->IsWindowed()) FWidget->EnableAlign();
  FFlags &= static_cast<uint8_t>(~cfInLayout);
  if (FFlags & cfLimitsPending) ApplyConstraints();
  if (FFlags & (cfPosPending | cfSizePending)) ApplySize();
}

void TUIControl::ShowTree() {
  IControlWidget* widget = GetVCLControl();
  if (!widget) return;
  if (widget->IsWindowed()) widget->DisableAlign();
  RealizeChildren();
  if (widget->IsWindowed()) widget->EnableAlign();
  FFlags &= static_cast<uint8_t>(~cfNotShown);
  if (BoolParam("Visible", true)) ShowControl();
}

void TUIControl::RealizeChildren() {
  if (IBOMCollectionPtr content = GetContent())
    for (int i = 0; i < content->GetCount(); ++i)
      if (auto child = std::dynamic_pointer_cast<TUIControl>(content->GetItemAt(i))) child->ShowTree();
}

bool TUIControl::IsFixedWidth() const {
  const int min = IntParam("MinWidth");
  return min > 0 && min == IntParam("MaxWidth");
}

bool TUIControl::IsFixedHeight() const {
  const int min = IntParam("MinHeight");
  return min > 0 && min == IntParam("MaxHeight");
}

void TUIControl::ChildLayoutChanged(TUIControl&, bool) {}

void TUIControl::Done() {
  if (HasIntersessionParams() && IntersessionRegistry()) IntersessionRegistry()(*this, false);
  SetParamSilently("UIElement", Variant());
  FBoundElement.reset();
  DestroyVCLControl();
  TUIElement::Done();
}

namespace {
const char* const kLayoutParamNames[] = {"Left",     "Top",       "Width",    "Height",
                                         "MinWidth", "MinHeight", "MaxWidth", "MaxHeight"};
}

int TUIControl::GetLayoutParam(TLayoutParam param) const { return IntParam(kLayoutParamNames[param]); }

void TUIControl::SetLayoutParam(TLayoutParam param, int value) {
  SetParam(kLayoutParamNames[param], Variant(value));
}

void TUIControl::AddContextControl(TUIControl* control) {
  if (!control) return;
  IBOMObjectPtr self = control->Self();
  if (!self) return;
  for (const auto& known : FContextControls)
    if (known.lock() == self) return;
  FContextControls.push_back(self);
}

TUIControl* TUIControl::GetParentContainer() const {
  for (TUIControl* parent = GetParentControl(); parent; parent = parent->GetParentControl())
    if (parent->HasOwnContext()) return parent;
  return nullptr;
}

void TUIControl::RegisterForContext() {
  if (TUIControl* container = GetParentContainer()) container->AddContextControl(this);
}

std::string TUIControl::GetUIContext() {
  std::string text = HasOwnContext() ? GetOwnContext() : std::string();
  const auto collected = std::move(FContextControls);
  FContextControls.clear();
  for (const auto& weak : collected) {
    auto control = std::dynamic_pointer_cast<TUIControl>(weak.lock());
    if (!control) continue;
    text += "\\control={\\name=" + GetObjectPathFrom(this, control) + "\\context={" + control->GetUIContext() + "}}";
  }
  return text;
}


// ---- show, hide, bind ----------------------------------------------------------------------------

void TUIControl::ShowControl() {
  if (!FWidget) return;
  if (!FWidget->GetVisible()) FWidget->SetVisible(true);
  // Drops are offered only to controls whose description asks for them.
  if (!FDropRegistered && FWidget->IsWindowed() && FWidget->NativeHandle() && FParams.HasParam("AllowDragDrop"))
    FDropRegistered = FWidget->RegisterDropTarget(*this);
}

void TUIControl::HideControl() {
  if (FWidget && FWidget->GetVisible()) FWidget->SetVisible(false);
}

void TUIControl::HideChildren() {
  if (IBOMCollectionPtr content = GetContent())
    for (int i = 0; i < content->GetCount(); ++i)
      if (auto child = std::dynamic_pointer_cast<TUIControl>(content->GetItemAt(i))) child->HideTree();
}

void TUIControl::HideTree() {
  HideControl();
  const bool windowed = FWidget && FWidget->IsWindowed();
  if (windowed) FWidget->DisableAlign();
  HideChildren();
  if (windowed) FWidget->EnableAlign();
}

IUIElementPtr TUIControl::GetUIElement() const { return FBoundElement; }

void TUIControl::BindElement(const IUIElementPtr& previous) {
  if (!IsInitialized()) return;
  if (!FBoundElement && FWidget) ClearDisplay();
  FMultiSource = FBoundElement && FBoundElement->ParamExists("MultiSource");
  BeforeBind();
  // While the readers fill the control with the undefined value of a multi-selection, the writers
  // to the element must not carry it back into every selected element.
  std::vector<std::shared_ptr<TUIDataflow>> suspended;
  if (FMultiSource && FParams.HasParam("AcceptUndefined") && FWriters && !FWriters->ContentEmpty()) {
    auto content = FWriters->GetContent();
    for (int i = 0; i < content->GetCount(); ++i) {
      auto flow = std::dynamic_pointer_cast<TUIDataflow>(content->GetItemAt(i));
      if (!flow || flow->IsSuspended()) continue;
      if (AsciiLowerCase(flow->GetParamStr("TargetObject")).find("uielement") == std::string::npos) continue;
      flow->Suspend();
      suspended.push_back(flow);
    }
  }
  RunWriters();
  RunReaders();
  for (const auto& flow : suspended) flow->Resume();
  if (FBoundElement && !previous && FWidget) RefreshDisplay();
}

IBOMObjectPtr TUIControl::FindChild(std::string_view name) {
  if (IBOMObjectPtr child = TUIElement::FindChild(name)) return child;
  if (SameTextAscii(name, "uielement")) return FBoundElement;
  if (SameTextAscii(name, "uiwindow")) return GetWindow();
  if (SameTextAscii(name, "root_uielement")) {
    auto window = std::dynamic_pointer_cast<TUIControl>(GetWindow());
    return window ? window->FBoundElement : nullptr;
  }
  return nullptr;
}

IBOMObjectPtr TUIControl::GetWindow() const {
  IBOMObjectPtr object = SelfRef<IBOMObject>(this);
  while (object) {
    if (std::dynamic_pointer_cast<IUIWindow>(object)) return object;
    auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(object);
    object = slave ? IBOMObjectPtr(slave->GetOwner()) : nullptr;
  }
  return nullptr;
}

TUIControl* TUIControl::FindControl(std::string_view path) {
  return dynamic_cast<TUIControl*>(FindObject(path).get());
}

void TUIControl::Init(const IBOMObjectOwnerPtr& owner) {
  TUIElement::Init(owner);
  if (IsInitialized() && HasIntersessionParams() && IntersessionRegistry()) IntersessionRegistry()(*this, true);
}

void TUIControl::AfterInit() {
  TUIElement::AfterInit();
  // A control's params are never stored data: their changes must not mark the description changed.
  FActive = false;
}

bool TUIControl::HasIntersessionParams() const { return !GetParamStr("IntersessionParams").empty(); }

namespace {
std::vector<std::string> IntersessionNames(const TUIControl& control) {
  std::vector<std::string> names;
  TOneArrayOfString pieces;
  SplitOutsideBraces(control.GetParamStr("IntersessionParams"), pieces, ';', false);
  for (const auto& piece : pieces)
    if (std::string name(TrimText(piece)); !name.empty()) names.push_back(name);
  return names;
}
}  // namespace

void TUIControl::RestoreIntersessionParams(const IBOMObjectPtr& node) {
  if (!node) return;
  for (const auto& name : IntersessionNames(*this)) {
    Variant value;
    if (!node->FindParam(name, value)) continue;
    RestoreIntersessionParam(name, value);
  }
}

void TUIControl::StoreIntersessionParams(const IBOMObjectPtr& node) {
  if (!node) return;
  for (const auto& name : IntersessionNames(*this)) {
    Variant value;
    if (!FindParam(name, value)) continue;
    if (!node->ParamExists(name)) node->AddParam(name, value, BOM_PARAM_STORED);
    else node->SetParam(name, value);
  }
}

// ---- scale and DPI -------------------------------------------------------------------------------

void TUIControl::ScaleIntParam(std::string_view name, int numerator, int denominator) {
  if (!FParams.HasParam(name)) return;
  SetParam(name, Variant(MulDivInt(IntParam(name), numerator, denominator)));
}

void TUIControl::ChangeScale(int numerator, int denominator) {
  ScaleIntParam("FontSize", numerator, denominator);
  for (const char* name : {"Left", "Top", "Width", "Height"})
    SetParam(name, Variant(MulDivInt(IntParam(name), numerator, denominator)));
}

void TUIControl::ScaleWidgetConstraints(int numerator, int denominator) {
  if (!FWidget) return;
  for (const char* name : {"MinWidth", "MaxWidth", "MinHeight", "MaxHeight"}) {
    int value = IntParam(name);
    if (value > 0) value = MulDivInt(value, numerator, denominator);
    SetParamSilently(name, value);
  }
  FWidget->SetConstraints({IntParam("MinWidth"), IntParam("MinHeight"), IntParam("MaxWidth"), IntParam("MaxHeight")});
}

void TUIControl::SuspendResize() {
  FFlags |= cfInLayout;
  if (FWidget) FWidget->SetOnResize(nullptr);
}

void TUIControl::DPIChanged(int newDPI, int oldDPI) {
  if (newDPI <= 0 || oldDPI <= 0 || newDPI == oldDPI) return;
  ScaleWidgetConstraints(newDPI, oldDPI);
  if (FWidget && FWidget->IsScrollable()) FWidget->ScaleScrollIncrements(newDPI, oldDPI);
}

void TUIControl::StoreBounds() {
  if (!FWidget) return;
  const TBounds b = FWidget->GetBounds();
  const TExtent client = FWidget->IsWindowed() ? FWidget->GetClientSize() : TExtent{b.Width, b.Height};
  SetParam("Left", b.Left);
  SetParam("Top", b.Top);
  SetParam("Width", b.Width);
  SetParam("Height", b.Height);
  SetParam("ClientWidth", client.Width);
  SetParam("ClientHeight", client.Height);
}

void TUIControl::StoreBoundsSilently() {
  if (FWidget) {
    const TBounds b = FWidget->GetBounds();
    const TExtent client = FWidget->IsWindowed() ? FWidget->GetClientSize() : TExtent{b.Width, b.Height};
    SetParamSilently("Left", b.Left);
    SetParamSilently("Top", b.Top);
    SetParamSilently("Width", b.Width);
    SetParamSilently("Height", b.Height);
    SetParamSilently("ClientWidth", client.Width);
    SetParamSilently("ClientHeight", client.Height);
    FWidget->SetOnResize([this] { StoreBounds(); });
  }
  FFlags &= static_cast<uint8_t>(~cfInLayout);
}

bool TUIControl::AnyChildHasFlags(uint8_t mask) {
  if (IBOMCollectionPtr content = GetContent())
    for (int i = 0; i < content->GetCount(); ++i)
      if (auto child = std::dynamic_pointer_cast<TUIControl>(content->GetItemAt(i)); child && (child->FFlags & mask))
        return true;
  return false;
}

// ---- commands, keys, focus -----------------------------------------------------------------------

void TUIControl::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (FBoundElement) FBoundElement->UpdateCommand(command, FBoundElement);
  if (command && SameTextAscii(command->GetTypeName(), "uicontrolclickcommand") && FWidget)
    command->SetResult(UI_RESULT_HANDLED);
  (void)target;
}

void TUIControl::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (FBoundElement) FBoundElement->HandleCommand(command, FBoundElement);
  if (command && SameTextAscii(command->GetTypeName(), "uicontrolclickcommand") && FWidget) {
    FWidget->Click();
    command->SetResult(UI_RESULT_HANDLED);
  }
  (void)target;
}

bool TUIControl::HandleShortCut(const TUIKeyMessage& key) {
  if (FCommands && !FCommands->ContentEmpty()) {
    auto content = FCommands->GetContent();
    for (int i = 0; i < content->GetCount(); ++i) {
      auto command = content->ItemSupports<IUICommand>(i);
      if (!command || !command->IsShortCut(key)) continue;
      command->Update();
      if (command->GetEnabled()) command->Execute();
      return true;
    }
  }
  TUIControl* parent = GetParentControl();
  return parent ? parent->HandleShortCut(key) : false;
}

void TUIControl::ChildAttached(TUIControl&) {
  if (TUIControl* parent = GetParentControl()) parent->ChildAttached(*this);
}

void TUIControl::BringIntoView() {
  if (TUIControl* parent = GetParentControl()) parent->ChildAttached(*this);
  ShowTree();
  if (auto window = std::dynamic_pointer_cast<IUIControlWindow>(GetWindow()))
    window->SetActiveControl(this);
  else if (FWidget)
    FWidget->SetFocus();
}

// ---- drops ---------------------------------------------------------------------------------------

namespace {
IUICommandPtr MakeAcceptDataCommand(const TUIDropDataPtr& data) {
  auto command = std::dynamic_pointer_cast<IUICommand>(CreateBOMObject("bomuicommand", "AcceptData"));
  if (!command) return nullptr;
  command->AddParam("DataObject", Variant(std::static_pointer_cast<IInterface>(data)), BOM_PARAM_STORED);
  return command;
}
}  // namespace

bool TUIControl::DragOver(const TUIDropDataPtr& data) {
  if (!data) return false;
  IUIElementPtr element = GetDropTargetElement();
  if (!element) return false;
  IUICommandPtr command = MakeAcceptDataCommand(data);
  if (!command) return false;
  command->SetEnabled(false);
  element->UpdateCommand(command, element);
  return command->GetEnabled();
}

bool TUIControl::Drop(const TUIDropDataPtr& data, bool copyOffered) {
  if (!data || !copyOffered) return false;
  IUIElementPtr element = GetDropTargetElement();
  if (!element) return false;
  IUICommandPtr command = MakeAcceptDataCommand(data);
  if (!command) return false;
  element->HandleCommand(command, element);
  return true;
}

// ---- tree notifications --------------------------------------------------------------------------

IUIElementPtr TUIControl::RecreatedElement() { return RecreatedElementSlot(); }

void TUIControl::NotifyElementRecreated(const IBOMObjectPtr& root, const IUIElementPtr& element) {
  if (!root || !element) return;
  IUIElementPtr previous = std::exchange(RecreatedElementSlot(), element);
  try {
    root->Notify(14, 0, element->GetPath());
  } catch (...) {
    RecreatedElementSlot() = previous;
    throw;
  }
  RecreatedElementSlot() = previous;
}

void TUIControl::RebindUIElementReaders(const std::string& replacedName) {
  if (!FReaders || FReaders->ContentEmpty()) return;
  auto content = FReaders->GetContent();
  for (int i = 0; i < content->GetCount(); ++i) {
    IBOMObjectPtr item = content->GetItemAt(i);
    auto flow = Supports<IUIDataflow>(item);
    if (!flow || !SameTextAscii(item->GetName(), "uielement")) continue;
    bool match = false;
    if (auto source = std::dynamic_pointer_cast<TUIControl>(flow->GetSource()); source && flow->HasSourceParam())
      match = source->FBoundElement && source->FBoundElement->GetName() == replacedName;
    if (!match)
      if (IUIDataConverterPtr converter = flow->GetConverter()) {
        const std::string names = converter->GetParamStr("UIElementName", "-undefined-");
        match = names != "-undefined-" && ("/" + names + "/").find("/" + replacedName + "/") != std::string::npos;
      }
    if (!match) continue;
    if (IBOMObjectPtr target = flow->GetTarget()) target->SetParam("UIElement", Variant());
    flow->Transfer();
  }
}

void TUIControl::Notify(int code, int value, const std::string& text) {
  // Only a control the user can reach takes part in a context.
  if (code == 3 && HasOwnContext() && FWidget && FWidget->IsWindowed() && FWidget->GetVisible() &&
      FWidget->GetEnabled())
    RegisterForContext();
  if (code == 6) RebindUIElementReaders(text);
  if (code == 11 && FWidget) SuspendResize();
  if (code == 14 && FBoundElement) {
    IUIElementPtr fresh = RecreatedElement();
    if (fresh && fresh->GetPath() == FBoundElement->GetPath()) {
      IUIElementPtr old = FBoundElement;
      if (fresh == old) {
        FBoundElement.reset();
        BindElement(old);
      }
      FBoundElement = fresh;
      SetParamSilently("UIElement", Variant(fresh));
      BindElement(old);
    }
  }
  TUIElement::Notify(code, value, text);
  if (code == 1 && FWidget) {
    if (value == 0) EnableAlign();
    else if (value == 1) DisableAlign();
  }
  if (code == 12 && FWidget) {
    DPIChanged(value, std::atoi(text.c_str()));
    // The menu's images follow the new DPI.
    BuildContextMenu();
  }
  if (code == 13 && FWidget) StoreBoundsSilently();
}

void RegisterUIControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIElementClasses();
    // Controls carry commands, readers and writers, and drops create "AcceptData" commands.
    RegisterUICommandClasses();
    RegisterUIDataflowClasses();
    RegisterObjectClass<TUIControl>("bomuicontrol");
  });
}
