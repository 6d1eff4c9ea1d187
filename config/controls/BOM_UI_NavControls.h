// The navigation controls of the main window's left side and header: a pane of pages with a
// button per page ("navpanel", "navpage"), a coloured header bar ("navpanelheader"), the style
// manager that gives them the colours of the active visual style ("navpanelstylemanager"), and a
// scrolling column of collapsible task bars ("xpbars", "xpbar"). The controls are platform-free;
// their widgets are our own drawn Windows controls (UINavWidgets), or stand-ins in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"

// The four colour schemes.
enum class TNavPanelTheme : uint8_t { nptStandard, nptXPBlue, nptXPSilver, nptXPOlive };

// The scheme for the active visual style: no style gives the standard look; the "Luna" style's
// "Metallic" and "Homestead" colours give silver and olive; everything else blue. fontsFollow
// says whether the fonts follow the style manager's own font (not for silver and olive).
TNavPanelTheme ChooseNavPanelTheme(bool styled, const std::string& styleName, const std::string& colorName,
                                   bool& fontsFollow);
const char* NavPanelThemeName(TNavPanelTheme theme);

// The colours of one scheme (0x00BBGGRR).
struct TNavPanelColors {
  uint32_t HeaderFrom, HeaderTo, HeaderText;   // the header bar and the pane's header
  uint32_t ButtonFrom, ButtonTo, ButtonText;   // page buttons, bar headers
  uint32_t SelectedFrom, SelectedTo;           // the active button, the selected bar's header
  uint32_t HotFrom, HotTo;                     // hot tracking
  uint32_t Background, BarBody, Border;        // behind the bars, inside a bar, frames
};
TNavPanelColors NavPanelColors(TNavPanelTheme theme);

// What the controls need of the style manager's widget: the scheme, the fonts it hands to its
// clients, and the clients that repaint when either changes.
class INavStyleWidget {
 public:
  virtual ~INavStyleWidget() = default;
  virtual void SetTheme(TNavPanelTheme theme) = 0;
  virtual TNavPanelTheme GetTheme() const = 0;
  // The font of headers and of the navigation panel (name empty: unchanged; size in points).
  virtual void SetFonts(const std::string& name, int size) = 0;
  virtual std::string FontName() const = 0;
  virtual int FontSize() const = 0;
};

// A widget that takes its colours and fonts from a style manager (none: the standard scheme).
class INavStyledWidget {
 public:
  virtual ~INavStyledWidget() = default;
  virtual void SetStyleManager(INavStyleWidget* manager) = 0;
};

// The pane: pages (the page controls' widgets, which it keeps as children) with a button each.
class INavPaneWidget : public INavStyledWidget {
 public:
  virtual int PageCount() const = 0;
  virtual std::string ActivePageName() const = 0;
  // Makes the page with this widget name active; never reports a change.
  virtual void SetActivePage(const std::string& widgetName) = 0;
  virtual int GetMaximizedCount() const = 0;
  virtual void SetMaximizedCount(int count) = 0;
  // The user picked another page.
  virtual void SetOnChange(std::function<void()> handler) = 0;
  // The user dragged the splitter above the buttons (the number of large buttons changed).
  virtual void SetOnSplitterMoved(std::function<void()> handler) = 0;
  virtual void SetImageSizes(int small, int large) = 0;
};

class INavPageWidget {
 public:
  virtual ~INavPageWidget() = default;
  // Joins the pane (null: the page shows no button and belongs to no pane).
  virtual void JoinPane(IControlWidget* pane) = 0;
  virtual void SetPageCaption(const std::string& caption) = 0;
  virtual void SetPageIcon(const std::string& iconText) = 0;
};

class INavHeaderWidget : public INavStyledWidget {
 public:
  virtual void SetImageSize(int size) = 0;
  virtual void SetSpacing(int spacing) = 0;
  virtual int GetSpacing() const = 0;
  virtual void SetHeaderIcon(const std::string& iconText) = 0;
  // The text height of the header's font.
  virtual int FontTextHeight() const = 0;
};

class IXPBarWidget : public INavStyledWidget {
 public:
  // Rolls the bar up or down; animate false sets the final height at once.
  virtual void SetCollapsed(bool collapsed, bool animate) = 0;
  virtual bool GetCollapsed() const = 0;
  virtual bool Rolling() const = 0;
  virtual void SetSelected(bool selected) = 0;
  virtual bool GetSelected() const = 0;
  virtual void SetBarIcon(const std::string& iconText) = 0;
  virtual int IconSize() const = 0;
  virtual int HeaderMargin() const = 0;
  virtual int GetHeaderHeight() const = 0;
  virtual void SetHeaderHeight(int height) = 0;
  // The text height of the bar's navigation-panel font.
  virtual int FontTextHeight() const = 0;
  // The header drawn pressed (keyboard) and a click on the header (rolls the bar).
  virtual void SetHeaderPressed(bool pressed) = 0;
  virtual void ClickHeader() = 0;
  virtual void SetLocked(bool locked) = 0;
  // The user rolled the bar (the new state); keys pressed and released on the bar; a size change.
  virtual void SetOnCollapsedChange(std::function<void(bool collapsed)> handler) = 0;
  virtual void SetOnKey(std::function<void(int key, bool down)> handler) = 0;
  virtual void SetOnBarResize(std::function<void()> handler) = 0;
  // A click on the header's caption (its arrow still rolls the bar); without a handler the whole
  // header rolls the bar.
  virtual void SetOnCaptionClick(std::function<void()>) {}
};

// The column of bars: scrolls a bar into view.
class IXPBarsWidget {
 public:
  virtual ~IXPBarsWidget() = default;
  virtual void ScrollInView(IControlWidget* child) = 0;
  virtual void SetBorderless() = 0;
};

// Whether rolls are animated (the system's menu-animation setting; off without a source).
void SetMenuAnimationSource(std::function<bool()> source);
bool MenuAnimationEnabled();

// Where the style manager reads the active visual style: false without one.
using TThemeNamesSource = std::function<bool(std::string& styleName, std::string& colorName)>;
void SetThemeNamesSource(TThemeNamesSource source);

class TUINavPanelControl : public TUIControl {
 public:
  TUINavPanelControl();
  std::string WidgetKind() const override { return "navpanel"; }
  void Realize() override;
  void ShowControl() override;
  void HideControl() override;
  void Done() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;

  void SelectPage(TUIControl* control);
  void PageChanged();
  void SyncMaximizedCount();

 private:
  INavPaneWidget* Pane() const;
  void AttachOnChange(bool attach);
  bool FChanging = false;
};

class TUINavPageControl : public TUIControl {
 public:
  TUINavPageControl();
  std::string WidgetKind() const override { return "navpage"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
};

class TUINavPanelHeaderControl : public TUIControl {
 public:
  TUINavPanelHeaderControl();
  std::string WidgetKind() const override { return "navpanelheader"; }
  void Realize() override;
  void DPIChanged(int newDPI, int oldDPI) override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;

 private:
  INavHeaderWidget* Header() const;
  void ApplySizes();
  void UpdateHeight();
};

class TUINavPanelStyleManagerControl : public TUIControl {
 public:
  TUINavPanelStyleManagerControl();
  std::string WidgetKind() const override { return "navpanelstylemanager"; }
  void Realize() override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void StoreBoundsSilently() override;
  void ApplyTheme();
  INavStyleWidget* Style() const;

 private:
  // The control's font size in points: the interface font raised by "FontSize".
  int OwnFontSize() const;
};

class TUIXPBarsCollection : public TUIControl {
 public:
  TUIXPBarsCollection();
  std::string WidgetKind() const override { return "xpbars"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void ChildAttached(TUIControl& child) override;
  void DestroyVCLControl() override;
  bool HasOwnContext() const override;
  std::string GetOwnContext() override;
  IBOMObjectPtr FindChild(std::string_view name) override;
  TUIControl* GetCurrentPage() const;

 private:
  std::weak_ptr<IBOMObject> FCurrentPage;
  bool FAttaching = false;
};

class TUIXPBarControl : public TUIControl {
 public:
  TUIXPBarControl();
  std::string WidgetKind() const override { return "xpbar"; }
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void ChildAttached(TUIControl& child) override;
  void SuspendResize() override;
  void DPIChanged(int newDPI, int oldDPI) override;
  void StoreBoundsSilently() override;

  void CollapsedChanged(bool collapsed);
  // The header's caption clicked: the bar opens and shows its first page.
  void CaptionClicked();
  void KeyDown(int key);
  void KeyUp(int key);
  void Resized();

 private:
  IXPBarWidget* Bar() const;
  void ApplyStyleManager();
  bool FRealizing = false;
};

// A style manager's widget for a path from a control (null when there is none).
INavStyleWidget* FindNavStyleWidget(TUIControl& from, const std::string& path);

// Registers "navpanel", "navpage", "navpanelheader", "navpanelstylemanager", "xpbars", "xpbar",
// "findwindow" and, in the Windows build, "skinpreview" (once per process).
void RegisterUINavControlClasses();
