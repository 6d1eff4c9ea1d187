// The control base of the configuration program: a UI element that owns one widget (the window of
// the form library, or a stand-in) and pushes its params into it. Geometry changes are collected
// while a container lays its children out and applied with one SetBounds; lengths of the UI
// description are scaled to the window's DPI and the interface font size.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/TableLayout.h"
#include "config/forms/FormsLayout.h"
#include "config/forms/FormsText.h"
#include "config/ui/BOM_UI_Objects.h"

// Control flag byte.
enum TUIControlFlag : uint8_t {
  cfCreating = 0x01,       // widget being created and realized
  cfDestroying = 0x02,     // widget being destroyed
  cfNotShown = 0x04,       // created, not yet shown
  cfSizingItself = 0x08,   // the control changes its own size params
  cfLimitsPending = 0x10,  // Min/Max params not yet in the widget
  cfPosPending = 0x20,     // Left/Top not yet in the widget
  cfSizePending = 0x40,    // Width/Height not yet in the widget
  cfInLayout = 0x80,       // geometry is only recorded
};

// What a control needs of its widget; the form library's controls and the tests' fakes provide it.
class IControlWidget {
 public:
  virtual ~IControlWidget() = default;
  virtual TBounds GetBounds() const = 0;
  virtual void SetBounds(const TBounds& bounds) = 0;
  virtual TExtent GetClientSize() const = 0;
  virtual void SetConstraints(const TSizeConstraints& limits) = 0;
  virtual bool GetEnabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool GetVisible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsWindowed() const = 0;
  virtual void DisableAlign() = 0;
  virtual void EnableAlign() = 0;
  // Properties that not every widget has; those without one ignore it.
  virtual void SetAlign(TAlign) {}
  virtual void SetAnchors(TAnchors) {}
  virtual void SetColor(TColor) {}
  virtual void SetFontColor(TColor) {}
  virtual void SetFontStyle(TFontStyles) {}
};

class TUIControl;
// Creates the widget of a control (none when no factory is set).
using TControlWidgetFactory = std::function<std::unique_ptr<IControlWidget>(TUIControl&)>;
void SetControlWidgetFactory(TControlWidgetFactory factory);

// The DPI and the interface font size come through one seam each, so tests can set them.
using TElementDPIProvider = std::function<int(const IBOMObject*)>;
void SetElementDPIProvider(TElementDPIProvider provider);
int GetElementDPI(const IBOMObject* object);
void SetInterfaceFontSize(int points);
int GetInterfaceFontSize();
// value x numerator / denominator unless it is 0.
void ScaleNonZero(int& value, int numerator, int denominator);

class TUIControl : public TUIElement, public ITableLayoutControl {
 public:
  TUIControl();
  ~TUIControl() override;

  // The widget, created and realized on first use; null when none can be made.
  IControlWidget* GetVCLControl();
  bool HasVCLControl() const { return FWidget != nullptr; }
  uint8_t GetFlags() const { return FFlags; }
  bool GetNotify() const { return FNotify; }

  virtual std::unique_ptr<IControlWidget> CreateVCLControl();
  virtual void DestroyVCLControl();
  virtual void Realize();
  virtual void ShowTree();
  virtual void RealizeChildren();
  virtual void ApplyConstraints();
  virtual void ApplySize();
  virtual void BeginLayout() override;
  virtual void EndLayout() override;
  virtual void DisableAlign();
  virtual void EnableAlign();
  virtual bool IsFixedWidth() const override;
  virtual bool IsFixedHeight() const override;
  virtual void ChildLayoutChanged(TUIControl& child, bool limitsChanged);
  virtual bool GetEnabled();
  // Re-applies one param (ParamChanged with the current value as old and new value).
  void RefreshParam(std::string_view name);
  void RefreshEnabled();
  // Scales an integer param in place without notification, unless it was restored from the user
  // preferences at the current scale.
  void ScaleParamSilently(std::string_view name, int numerator, int denominator);
  TUIControl* GetParentControl() const;
  // One value kept by the user preferences: marked restored (never rescaled), then set.
  void RestoreIntersessionParam(std::string_view name, const Variant& value);

  // UI contexts: controls with a context of their own (windows, lists, trees, one-of containers)
  // register with their nearest such ancestor during a collection (notification 3).
  virtual bool HasOwnContext() const { return false; }
  virtual std::string GetOwnContext() { return std::string(); }
  void AddContextControl(TUIControl* control);
  TUIControl* GetParentContainer() const;
  void RegisterForContext();
  // The context of this control and the controls collected under it; empties the collection.
  std::string GetUIContext();

  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void Notify(int code, int value, const std::string& text) override;
  bool ValuesDiffer(const Variant& a, const Variant& b) const override;
  void Done() override;

  // ITableLayoutControl
  int GetLayoutParam(TLayoutParam param) const override;
  void SetLayoutParam(TLayoutParam param, int value) override;
  unsigned GetLayoutFlags() const override { return FFlags; }
  std::string GetLayoutPath() const override { return GetPath(); }

 protected:
  int IntParam(std::string_view name, int def = 0) const;
  bool BoolParam(std::string_view name, bool def) const;
  void SetParamSilently(std::string_view name, const Variant& value);
  void StoreClientSize(bool width, bool height);
  void SetGeometryProperty(std::string_view name, int value);
  // Pushes a param written in one of the form library's text forms; false when it is none of them.
  bool PushTextProperty(std::string_view name, const Variant& oldValue, const Variant& newValue);

  std::unique_ptr<IControlWidget> FWidget;
  // Weak: a collection lives only from the notification to the GetUIContext that reads it.
  std::vector<std::weak_ptr<IBOMObject>> FContextControls;
  uint8_t FFlags = 0;
  bool FNotify = false;
};

// Registers "bomuicontrol" (once per process).
void RegisterUIControlClasses();
