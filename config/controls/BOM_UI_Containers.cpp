#include "config/controls/BOM_UI_Containers.h"

#include <charconv>
#include <mutex>

#include "uicore/BOM_UI_Commands.h"
#include "support/Routines.h"

namespace {

const char* BoolText(bool value) { return value ? "True" : "False"; }

bool NameIs(std::string_view name, std::string_view expected) { return SameTextAscii(name, expected); }

TUIControl* NextControlInContent(TUIControl& control) {
  TUIControl* parent = control.GetParentControl();
  if (!parent) return nullptr;
  IBOMCollectionPtr content = parent->GetContent();
  if (!content) return nullptr;
  const int index = content->IndexByKey(control.GetName());
  if (index < 0 || index + 1 >= content->GetCount()) return nullptr;
  return dynamic_cast<TUIControl*>(content->GetItemAt(index + 1).get());
}

}  // namespace

std::string GroupBoxShownCaption(const std::string& caption) {
  const std::string trimmed(TrimText(caption));
  return trimmed.empty() ? std::string() : " " + trimmed + " ";
}

void ApplyGroupCaption(TUIControl& control, IControlWidget* widget, const std::string& caption, int captionWidth,
                       int captionHeight) {
  (void)widget;
  (void)caption;
  if (captionWidth > 0) {
    control.SetParam("MinWidth", Variant(captionWidth));
    if (control.GetParam("Width", Variant(0)).ToIntegerDef(0) < captionWidth)
      control.SetParam("Width", Variant(captionWidth));
  }
  if (captionHeight > 0) {
    control.SetParam("MinHeight", Variant(captionHeight));
    if (control.GetParam("Height", Variant(0)).ToIntegerDef(0) < captionHeight)
      control.SetParam("Height", Variant(captionHeight));
  }
}

bool VerifyGroupBoxSize(TUIControl& control, std::string_view name, const Variant& oldValue,
                        const Variant& newValue, int captionWidth, int captionHeight) {
  const bool width = NameIs(name, "Width") || NameIs(name, "MinWidth") || NameIs(name, "MaxWidth");
  const bool height = NameIs(name, "Height") || NameIs(name, "MinHeight") || NameIs(name, "MaxHeight");
  if (!width && !height) return true;
  const int room = width ? captionWidth : captionHeight;
  const auto value = newValue.TryAsInt64();
  if (room <= 0 || !value || *value >= room) return true;
  // A maximum of 0 means no limit: raising it to the caption would pin the box to its caption.
  if ((NameIs(name, "MaxWidth") || NameIs(name, "MaxHeight")) && *value == 0) return true;
  if (NameIs(name, "Width")) control.SetParam("MinWidth", Variant(room));
  if (NameIs(name, "Height")) control.SetParam("MinHeight", Variant(room));
  if (oldValue.ToIntegerDef(-1) != room) control.SetParam(name, Variant(room));
  return false;
}

// ---- panel ---------------------------------------------------------------------------------------

TUIPanelControl::TUIPanelControl() {
  FTypeName = "panel";
  AddParam("BevelInner", Variant("bvNone"), BOM_PARAM_STORED);
  AddParam("BevelOuter", Variant("bvRaised"), BOM_PARAM_STORED);
}

void TUIPanelControl::Realize() {
  TUIControl::Realize();
  PushWidgetText("BevelInner", GetParamStr("BevelInner"));
  PushWidgetText("BevelOuter", GetParamStr("BevelOuter"));
  RefreshParam("Caption");
}

void TUIPanelControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget || !(NameIs(name, "Caption") || NameIs(name, "ShowCaption"))) return;
  // A page names itself for the header above it and shows no caption of its own.
  const std::string caption = BoolParam("ShowCaption", true) ? GetParamStr("Caption") : std::string();
  FWidget->SetCaption(caption);
  const TExtent extent = FWidget->MeasureText(caption);
  SetParam("MinWidth", Variant(extent.Width));
  SetParam("MinHeight", Variant(extent.Height));
}

// ---- group ---------------------------------------------------------------------------------------

TUIGroupBoxControl::TUIGroupBoxControl() {
  FTypeName = "group";
  AddParam("AcceptUndefined", Variant(true), 0);
}

int TUIGroupBoxControl::GetCaptionWidth() const {
  if (!FWidget || FWidget->GetCaption().empty()) return 0;
  return FWidget->MeasureText(FWidget->GetCaption()).Width + 15;
}

int TUIGroupBoxControl::GetCaptionHeight() const {
  if (!FWidget || FWidget->GetCaption().empty()) return 0;
  return FWidget->MeasureText(FWidget->GetCaption()).Height + 5;
}

void TUIGroupBoxControl::Realize() {
  TUIControl::Realize();
  RefreshParam("Caption");
}

void TUIGroupBoxControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (NameIs(name, "Caption")) {
    const std::string shown = GroupBoxShownCaption(GetParamStr("Caption"));
    FWidget->SetCaption(shown);
    ApplyGroupCaption(*this, FWidget.get(), shown, GetCaptionWidth(), GetCaptionHeight());
  } else if (NameIs(name, "Enabled") || NameIs(name, "ParentEnabled")) {
    FWidget->Invalidate();
  }
}

bool TUIGroupBoxControl::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                           const Variant& newValue) {
  if (!TUIControl::VerifyParamChange(name, oldValue, object, newValue)) return false;
  if (!FWidget) return true;
  return VerifyGroupBoxSize(*this, name, oldValue, newValue, GetCaptionWidth(), GetCaptionHeight());
}

// ---- bevel ---------------------------------------------------------------------------------------

TUIBevelControl::TUIBevelControl() {
  FTypeName = "bevel";
  AddParam("Shape", Variant("bsSpacer"), BOM_PARAM_STORED);
  AddParam("Style", Variant("bsLowered"), BOM_PARAM_STORED);
}

void TUIBevelControl::Realize() {
  TUIControl::Realize();
  RefreshParam("Shape");
  RefreshParam("Style");
}

void TUIBevelControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (FWidget && (NameIs(name, "Shape") || NameIs(name, "Style"))) PushWidgetText(name, newValue.ToStringDef());
}

// ---- splitters -----------------------------------------------------------------------------------

TUISplitterControl::TUISplitterControl() {
  FTypeName = "splitter";
  AddParam("Beveled", Variant(false), BOM_PARAM_STORED);
  AddParam("ResizeStyle", Variant("rsUpdate"), BOM_PARAM_STORED);
  AddParam("Flat", Variant(true), BOM_PARAM_STORED);
}

void TUISplitterControl::Realize() {
  TUIControl::Realize();
  // The splitter never collapses its neighbour.
  PushWidgetText("AutoSnap", "False");
  FWidget->SetOnMoved([this] { SplitterMoved(); });
  for (const char* name : {"Beveled", "ResizeStyle", "Flat"}) RefreshParam(name);
}

void TUISplitterControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (NameIs(name, "Beveled") || NameIs(name, "Flat"))
    PushWidgetText(name, BoolText(BoolParam(name, false)));
  else if (NameIs(name, "ResizeStyle"))
    PushWidgetText(name, GetParamStr("ResizeStyle"));
}

void TUISplitterControl::SplitterMoved() {
  if (TUIControl* next = NextControlInContent(*this)) next->StoreBounds();
}

TUIUnlimitedSplitterControl::TUIUnlimitedSplitterControl() { FTypeName = "unlimited_splitter"; }

void TUIUnlimitedSplitterControl::ParamChanged(std::string_view name, const Variant& oldValue,
                                               const Variant& newValue) {
  if (NameIs(name, "ResizeStyle")) {
    // Other texts leave the style as it is.
    TUIControl::ParamChanged(name, oldValue, newValue);
    const std::string text = GetParamStr("ResizeStyle");
    for (const char* style : {"rsNone", "rsLine", "rsUpdate", "rsPattern"})
      if (text == style) PushWidgetText(name, text);
    return;
  }
  TUISplitterControl::ParamChanged(name, oldValue, newValue);
}

// ---- control bar ---------------------------------------------------------------------------------

TUIControlBar::TUIControlBar() {
  FTypeName = "controlbar";
  AddParam("RowSize", Variant(26), BOM_PARAM_STORED);
}

void TUIControlBar::Realize() {
  TUIControl::Realize();
  PushWidgetText("RowSnap", "False");
  FWidget->SetOnMoved([this] { StoreBandPositions(); });
  RefreshParam("RowSize");
  RefreshParam("AutoSize");
}

void TUIControlBar::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (NameIs(name, "RowSize"))
    PushWidgetText(name, std::to_string(IntParam("RowSize")));
  else if (NameIs(name, "AutoSize"))
    PushWidgetText(name, BoolText(BoolParam("AutoSize", false)));
}

void TUIControlBar::WithoutAutoSize(const std::function<void()>& work) {
  const bool autoSize = BoolParam("AutoSize", false);
  if (FWidget && autoSize) PushWidgetText("AutoSize", "False");
  work();
  if (FWidget && autoSize) PushWidgetText("AutoSize", "True");
}

void TUIControlBar::RealizeChildren() {
  WithoutAutoSize([this] { TUIControl::RealizeChildren(); });
}

void TUIControlBar::HideChildren() {
  WithoutAutoSize([this] { TUIControl::HideChildren(); });
}

void TUIControlBar::ChangeScale(int numerator, int denominator) {
  TUIControl::ChangeScale(numerator, denominator);
  SetParam("RowSize", Variant(MulDivInt(IntParam("RowSize"), numerator, denominator)));
}

void TUIControlBar::StoreBandPositions() {
  IBOMCollectionPtr content = GetContent();
  if (!content) return;
  for (int i = 0; i < content->GetCount(); ++i) {
    auto band = std::dynamic_pointer_cast<TUIControl>(content->GetItemAt(i));
    if (!band || !band->HasVCLControl() || !band->GetVCLControl()->GetVisible()) continue;
    const TBounds b = band->GetVCLControl()->GetBounds();
    band->SetParam("Left", Variant(b.Left));
    band->SetParam("Top", Variant(b.Top));
  }
}

std::vector<TBandMenuItem> TUIControlBar::BandMenuItems() {
  std::vector<TBandMenuItem> items;
  IBOMCollectionPtr content = GetContent();
  if (!content) return items;
  int visible = 0;
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto band = std::dynamic_pointer_cast<TUIControl>(content->GetItemAt(i)); band && band->HasVCLControl())
      visible += band->GetVCLControl()->GetVisible() ? 1 : 0;
  for (int i = 0; i < content->GetCount(); ++i) {
    auto band = std::dynamic_pointer_cast<TUIControl>(content->GetItemAt(i));
    if (!band || !band->HasVCLControl()) continue;
    const bool shown = band->GetVCLControl()->GetVisible();
    items.push_back({band->GetName(), band->GetParamStr("Caption"), shown, visible > 1 || !shown});
  }
  return items;
}

void TUIControlBar::ToggleBand(const std::string& name) {
  if (TUIControl* band = FindControl(name)) {
    band->SetParam("Visible", Variant(!band->GetParam("Visible", Variant(true)).ToBooleanDef(true)));
    // The bands are placed by the bar, which learns of no child's visibility: placing them
    // again (the row size pushed anew) closes the gap or makes room.
    if (FWidget) PushWidgetText("RowSize", std::to_string(IntParam("RowSize")));
    StoreBandPositions();
  }
}

// ---- image ---------------------------------------------------------------------------------------

namespace {
// Follows the params of an image's command without keeping the image alive.
class TImageCommandListener : public IInterface, public IUIElementSession {
 public:
  explicit TImageCommandListener(TUIImageControl* image) : FImage(image) {}
  void ParamChanged(std::string_view name, const Variant&) override {
    if (FImage) FImage->CommandParamChanged(name);
  }
  void Detach() { FImage = nullptr; }

 private:
  TUIImageControl* FImage;
};
}  // namespace

TUIImageControl::TUIImageControl() {
  FTypeName = "image";
  AddParam("ImageName", Variant(""), BOM_PARAM_STORED);
  AddParam("Command", Variant("-undefined-"), BOM_PARAM_STORED);
}

TUIImageControl::~TUIImageControl() {
  if (auto listener = std::dynamic_pointer_cast<TImageCommandListener>(FListener)) listener->Detach();
}

void TUIImageControl::Init(const IBOMObjectOwnerPtr& owner) {
  TUIControl::Init(owner);
  if (!IsInitialized()) return;
  FCommand = Supports<IUICommand>(FindObject(GetParamStr("Command", "-undefined-")));
  if (FCommand) {
    FListener = std::make_shared<TImageCommandListener>(this);
    FCommand->AddParamListener(FListener);
  }
}

void TUIImageControl::Done() {
  if (FCommand && FListener) FCommand->RemoveParamListener(FListener.get());
  if (auto listener = std::dynamic_pointer_cast<TImageCommandListener>(FListener)) listener->Detach();
  FListener.reset();
  FCommand.reset();
  TUIControl::Done();
}

void TUIImageControl::Realize() {
  TUIControl::Realize();
  PushWidgetText("Cursor", "crHandPoint");
  if (FCommand) FWidget->SetOnClick([this] { Clicked(); });
  CommandParamChanged("");
}

void TUIImageControl::Clicked() {
  if (!FCommand) return;
  IUIUndoRedoEnginePtr engine = GetUndoRedoEngine();
  if (engine) engine->BeginGroup();
  try {
    FCommand->Execute();
  } catch (...) {
    if (engine) engine->EndGroup();
    throw;
  }
  if (engine) engine->EndGroup();
}

void TUIImageControl::CommandParamChanged(std::string_view name) {
  if (!FCommand || !FWidget) return;
  if (name.empty()) {
    if (const std::string image = GetParamStr("ImageName"); !image.empty()) PushWidgetText("ImageName", image);
    FWidget->SetHint(FCommand->GetHint());
  } else if (NameIs(name, "Enabled")) {
    RefreshEnabled();
  } else if (NameIs(name, "Hint")) {
    FWidget->SetHint(FCommand->GetHint());
  }
}

// ---- shape ---------------------------------------------------------------------------------------

int ShapeFromText(const std::string& text) {
  static const char* const names[] = {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse",
                                      "stCircle"};
  for (int i = 0; i < 6; ++i)
    if (text == names[i]) return i;
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 5 ? value : -1;
}

TUIShapeControl::TUIShapeControl() {
  FTypeName = "shape";
  AddParam("Shape", Variant(0), BOM_PARAM_STORED);
  AddParam("BrushStyle", Variant("bsSolid"), BOM_PARAM_STORED);
  AddParam("BrushColor", Variant("clBtnFace"), BOM_PARAM_STORED);
  AddParam("PenStyle", Variant("psSolid"), BOM_PARAM_STORED);
  AddParam("PenColor", Variant(0), BOM_PARAM_STORED);
  AddParam("PenWidth", Variant(1), BOM_PARAM_STORED);
}

void TUIShapeControl::Realize() {
  TUIControl::Realize();
  for (const char* name : {"Shape", "BrushStyle", "BrushColor", "PenStyle", "PenColor", "PenWidth"})
    RefreshParam(name);
}

void TUIShapeControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (NameIs(name, "Shape")) {
    const int shape = ShapeFromText(GetParamStr("Shape"));
    if (shape >= 0) PushWidgetText(name, std::to_string(shape));
    else PushWidgetText(name, GetParamStr("Shape"));  // logged as a text the shape cannot take
  } else if (NameIs(name, "BrushStyle") || NameIs(name, "PenStyle") || NameIs(name, "BrushColor") ||
             NameIs(name, "PenColor")) {
    PushWidgetText(name, GetParamStr(name));
  } else if (NameIs(name, "PenWidth")) {
    PushWidgetText(name, std::to_string(IntParam("PenWidth", 1)));
  }
}

void RegisterUIContainerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIControlClasses();
    RegisterObjectClass<TUISplitterControl>("splitter");
    RegisterObjectClass<TUIGroupBoxControl>("group");
    RegisterObjectClass<TUIPanelControl>("panel");
    RegisterObjectClass<TUIBevelControl>("bevel");
    RegisterObjectClass<TUIControlBar>("controlbar");
    RegisterObjectClass<TUIUnlimitedSplitterControl>("unlimited_splitter");
    RegisterObjectClass<TUIImageControl>("image");
    RegisterObjectClass<TUIShapeControl>("shape");
  });
}
