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
#include "uicore/BOM_UI_Objects.h"

class TUIControl;
class IToolEntryHost;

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
  // Brackets moves of several children, so a windowed widget applies them together.
  virtual void BeginMoveBatch(int count) { (void)count; }
  virtual void EndMoveBatch() {}
  // Properties that not every widget has; those without one ignore it.
  virtual void SetAlign(TAlign) {}
  virtual void SetAnchors(TAnchors) {}
  virtual void SetColor(TColor) {}
  virtual void SetFontColor(TColor) {}
  virtual void SetFontStyle(TFontStyles) {}
  // The window side: the parent widget (nullptr: none), the window handle forced, the name and
  // the owning control kept for code that starts from a window.
  virtual void SetParentWidget(IControlWidget*) {}
  // The parent's font, taken before the description's font params change it.
  virtual void CopyFontFrom(IControlWidget*) {}
  virtual void AllocateHandle() {}
  virtual void* NativeHandle() const { return nullptr; }
  virtual void SetOwnerControl(TUIControl*) {}
  virtual void SetWidgetName(const std::string&) {}
  // Called after every size change the widget makes itself (a user drag, the parent's alignment).
  virtual void SetOnResize(std::function<void()>) {}
  // A drag of the widget ended a move (splitters, control bar bands); a click on it.
  virtual void SetOnMoved(std::function<void()>) {}
  virtual void SetOnClick(std::function<void()>) {}
  virtual void SetCaption(const std::string&) {}
  virtual std::string GetCaption() const { return std::string(); }
  // The extent of a text in the widget's font; zero without a font.
  virtual TExtent MeasureText(const std::string&) const { return {}; }
  // A property of the widget's own by name from the description's text forms; EConvertError for
  // a text the property does not take. Widgets ignore names they do not have.
  virtual void SetPropertyText(const std::string&, const std::string&) {}
  virtual void SetHint(const std::string&) {}
  virtual void SetShowHint(bool) {}
  virtual void SetTabStop(bool) {}
  virtual void SetFontName(const std::string&) {}
  virtual void AddFontSize(int) {}
  virtual void Invalidate() {}
  virtual void SetFocus() {}
  virtual void Click() {}
  // Scrolling containers only.
  virtual bool IsScrollable() const { return false; }
  virtual void SetAutoScroll(bool) {}
  virtual void ScaleScrollIncrements(int, int) {}
  // OLE drops onto the window; false when the window cannot take them (yet).
  virtual bool RegisterDropTarget(TUIControl&) { return false; }
  virtual void RevokeDropTarget() {}
  // The context menu: dropped and made anew, empty; its entries are added through the host.
  // Null when the widget has no window side.
  virtual IToolEntryHost* ResetContextMenu() { return nullptr; }
};

// What a drop offers, read from the platform's data object with every count and length checked:
// the handlers of "AcceptData" never see the data object itself.
class TUIDropData : public IInterface {
 public:
  std::vector<std::string> Files;  // UTF-8 paths of a file drop
  std::string Text;                // UTF-8 text of a text drop
  bool HasFiles() const { return !Files.empty(); }
  bool HasText() const { return !Text.empty(); }
};
using TUIDropDataPtr = std::shared_ptr<TUIDropData>;

// The UI root keeps the intersession params; until it exists this seam stands for its
// RegisterControl and UnregisterControl.
using TIntersessionRegistry = std::function<void(TUIControl& control, bool registering)>;
void SetIntersessionRegistry(TIntersessionRegistry registry);

// What a control needs of its UI window beyond the element core's IUIWindow.
class IUIControlWindow {
 public:
  virtual ~IUIControlWindow() = default;
  virtual void SetActiveControl(TUIControl* control) = 0;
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

  // The widget kind the factory makes for this control ("frame" for the base).
  virtual std::string WidgetKind() const { return "frame"; }
  virtual std::unique_ptr<IControlWidget> CreateVCLControl();
  virtual void DestroyVCLControl();
  virtual void Realize();
  // After the widget's window was made (sizes that need the window, such as bars of buttons).
  virtual void HandleAllocated() {}
  virtual void ClearDisplay() {}
  virtual void RefreshDisplay() {}
  virtual void ShowControl();
  virtual void HideControl();
  virtual void HideChildren();
  virtual void HideTree();
  virtual void ShowTree();
  virtual void RealizeChildren();
  virtual void BindElement(const IUIElementPtr& previous);
  virtual void BeforeBind() {}
  virtual void ChangeScale(int numerator, int denominator);
  bool HasIntersessionParams() const;
  virtual bool AnyChildHasFlags(uint8_t mask);
  virtual void SuspendResize();
  virtual void DPIChanged(int newDPI, int oldDPI);
  virtual void StoreBoundsSilently();
  virtual void StoreBounds();
  virtual IUIElementPtr GetDropTargetElement() { return GetUIElement(); }
  // Makes the control visible in its window (the pages holding it shown) and focused.
  virtual void BringIntoView();
  virtual void ChildAttached(TUIControl& child);
  // True when a command of this control or of an owner took the key.
  bool HandleShortCut(const TUIKeyMessage& key);
  IUIElementPtr GetUIElement() const;
  // The nearest owner that is a UI window (the control itself when it is one).
  IBOMObjectPtr GetWindow() const;
  TUIControl* FindControl(std::string_view path);
  void RestoreIntersessionParams(const IBOMObjectPtr& node);
  void StoreIntersessionParams(const IBOMObjectPtr& node);
  // The OLE drop protocol, platform-free: a drag over the control asks the bound element with an
  // "AcceptData" command whether it takes the data; a drop hands the data to it.
  bool DragOver(const TUIDropDataPtr& data);
  bool Drop(const TUIDropDataPtr& data, bool copyOffered);
  bool IsDropRegistered() const { return FDropRegistered; }
  // The widget's window went away without the control (parent destroyed, window re-created).
  void DropTargetLost() { FDropRegistered = false; }
  // Kind 14 carries the re-created element beside the tree notification.
  static IUIElementPtr RecreatedElement();
  static void NotifyElementRecreated(const IBOMObjectPtr& root, const IUIElementPtr& element);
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
  IBOMObjectPtr FindChild(std::string_view name) override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void AfterInit() override;
  void Done() override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;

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
  // Pushes a property of the widget's own by name; a text it cannot take is logged with the
  // control path and the property keeps its value. False then.
  bool PushWidgetText(std::string_view name, const std::string& text);
  int ScaleLength(int value) const;

  void RebindUIElementReaders(const std::string& replacedName);
  // The "popupmenu" sub-object as the widget's context menu.
  void BuildContextMenu();
  void ScaleWidgetConstraints(int numerator, int denominator);
  void ScaleIntParam(std::string_view name, int numerator, int denominator);

  std::unique_ptr<IControlWidget> FWidget;
  IUIElementPtr FBoundElement;
  bool FMultiSource = false;
  bool FDropRegistered = false;
  // Weak: a collection lives only from the notification to the GetUIContext that reads it.
  std::vector<std::weak_ptr<IBOMObject>> FContextControls;
  uint8_t FFlags = 0;
  bool FNotify = false;
};

// Registers "bomuicontrol" (once per process).
void RegisterUIControlClasses();
