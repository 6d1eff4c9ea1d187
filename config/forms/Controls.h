// Controls of the form library on plain Win32: the component base, fonts, the control base with
// its layout, windowless (graphic) controls painted by their parent, windowed controls with a
// window made on demand, custom-drawn controls, scrolling containers and frames.
//
// Ownership: a windowed control owns the children made with Add<T>(); a control given a parent
// with SetParent stays owned by whoever made it and is detached when the parent goes. Window
// procedures are noexcept shells: an exception inside a message handler is logged and the
// message ends with the result stored so far.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/forms/FormsLayout.h"
#include "config/forms/FormsText.h"
#include "support/Handles.h"
#include "support/UtilityWindows.h"

class TControl;
class TWinControl;
class TForm;
class TPopupMenu;

// Messages of the library's own, sent to a form around its modal display.
constexpr UINT CM_ACTIVATE = 0xB000;
constexpr UINT CM_DEACTIVATE = 0xB001;

enum TComponentStateFlag : uint8_t { csLoading = 1, csDestroying = 2 };

class TComponent {
 public:
  TComponent() = default;
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  // Free for the user: the UI controls keep a reference to themselves here.
  intptr_t Tag = 0;
  uint8_t ComponentState() const { return FComponentState; }
  bool Loading() const { return FComponentState & csLoading; }
  bool Destroying() const { return FComponentState & csDestroying; }
  // Loading: property changes are stored without being pushed; Loaded runs at the end.
  void BeginLoading() { FComponentState |= csLoading; }
  void EndLoading() {
    FComponentState &= ~csLoading;
    Loaded();
  }

 protected:
  virtual void Loaded() {}
  void MarkDestroying() { FComponentState |= csDestroying; }

 private:
  std::string FName;
  uint8_t FComponentState = 0;
};

using TNotifyEvent = std::function<void(TComponent& sender)>;

enum TShiftFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = uint8_t;
enum class TMouseButton : uint8_t { Left, Right, Middle };
// The keyboard's modifier state now.
TShiftState KeyboardShiftState();

class TFont {
 public:
  TFont() = default;
  TFont(const TFont& other) { Assign(other); }
  TFont& operator=(const TFont& other) {
    Assign(other);
    return *this;
  }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& value);
  // Character height in pixels, negative as the system takes it.
  int Height() const { return FHeight; }
  void SetHeight(int value);
  int Size() const;
  void SetSize(int points);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  int PixelsPerInch() const { return FPixelsPerInch; }
  // Size stays in points: the height follows the new resolution.
  void SetPixelsPerInch(int value);
  void Assign(const TFont& other);
  // Made on first use after each change.
  HFONT Handle() const;
  std::function<void()> OnChange;

 private:
  void Changed();
  std::string FName = "MS Sans Serif";
  int FHeight = -11;  // 8 points at 96 pixels per inch
  TFontStyles FStyle = 0;
  TColor FColor = clWindowText;
  int FPixelsPerInch = 96;
  mutable TUniqueGdiObject FHandle;
};

// The system colour for a colour of ours (system colours resolved).
COLORREF ColorToRGB(TColor color);

class TControl : public TComponent, public TLayoutNode {
  friend class TWinControl;

 public:
  TControl();
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);

  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Shown on screen: visible itself and every parent up to a visible top.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool value);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);

  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool value);

  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& value) { FHint = value; }
  bool ShowHint() const { return FShowHint; }
  // The system cursor shown over the control (an IDC_ number); 0: the window class's own.
  int Cursor() const { return FCursor; }
  void SetCursor(int id) { FCursor = id; }
  void SetShowHint(bool value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool value);

  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* menu) { FPopupMenu = menu; }

  TNotifyEvent OnResize;
  TNotifyEvent OnClick;
  std::function<void(TControl&, TMouseButton, TShiftState, int x, int y)> OnMouseDown, OnMouseUp;
  std::function<void(TControl&, TShiftState, POINT, bool& handled)> OnMouseWheelUp, OnMouseWheelDown;

  virtual void Click();
  virtual bool IsWindowed() const { return false; }
  // The control's rectangle in its parent's client coordinates.
  RECT BoundsRect() const;
  virtual void Invalidate();
  // The parent's client coordinates of this control's client origin mapped to the screen.
  POINT ClientToScreen(POINT p) const;
  POINT ScreenToClient(POINT p) const;
  // Brings the control before its siblings (windowed: in Z order and tab order's end stays).
  virtual void BringToFront();

  // Property assignment by name from the UI description's texts ("Align", "Anchors", "Color",
  // "Font.Name", "Font.Style", "Font.Color", "Hint", "Caption", ...). Raises EConvertError for
  // a text or a name the control does not know.
  virtual void SetPropertyText(const std::string& name, const std::string& text);

  // Mouse events as a windowed parent reports them to a windowless child (and a windowed
  // control to itself).
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

 protected:
  void ScaleOwnBounds(int numerator, int denominator) override;
  void ApplyBounds() override;
  void Resized() override;
  void Loaded() override;
  virtual void VisibleChanged() {}
  virtual void EnabledChanged() {}
  virtual void TextChanged() { Invalidate(); }
  virtual void FontChanged() { Invalidate(); }
  virtual void ColorChanged() { Invalidate(); }
  // What the parent's font, colour or hint flag became: taken when inherited.
  virtual void ParentFontChanged();
  virtual void ParentColorChanged();
  void ParentShowHintChanged();

  TWinControl* FParent = nullptr;

 private:
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  TFont FFont;
  bool FParentFont = true;
  TColor FColor = clBtnFace;
  bool FParentColor = false;
  std::string FHint;
  bool FShowHint = false;
  int FCursor = 0;
  bool FParentShowHint = true;
  TPopupMenu* FPopupMenu = nullptr;
  RECT FLastPaintRect{};
};

// Tells the application and the screen that a control is going (hint, active control).
void NotifyControlDestroyed(TControl* control);
// The form a control sits on (itself for a form); nullptr when none.
TForm* GetParentForm(const TControl& control);
// The control whose window this is (windows of this library only).
TWinControl* FindControl(HWND window);

// A WM_CHAR of a Unicode window through a handler of ANSI keys, which may change the key or drop
// it (0). A character that is not one ANSI byte comes to the handler as "?": dropped or kept
// whole. False when the handler dropped it.
bool FilterCharMessage(TWindowMessage& message, const std::function<void(char& key)>& handler);

class TGraphicControl : public TControl {
 public:
  // Paints into the parent's device context; the origin is moved to the control's top left.
  virtual void Paint(HDC dc) = 0;
};

// The window procedure of every window of the library (own classes and wrapped ones).
LRESULT CALLBACK FormsWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

class TWinControl : public TControl {
 public:
  struct TCreateParams {
    std::string Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    // The system class to create and subclass (a wrapper); empty: our own class of WinClassName.
    std::string SystemClassName;
    std::string WinClassName;
    UINT ClassStyle = CS_DBLCLKS;
  };

  TWinControl();
  ~TWinControl() override;

  bool IsWindowed() const override { return true; }
  // A window that exists moves to the new parent's window; one is made when the parent has one.
  void SetParent(TWinControl* parent) override;
  // The window, made with its parents' windows and its children's when missing.
  HWND Handle();
  HWND WindowHandle() const { return FHandle; }
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded() { Handle(); }
  void DestroyHandle();
  void RecreateWnd();

  int ControlCount() const { return static_cast<int>(LayoutChildren().size()); }
  TControl* Controls(int index) const { return static_cast<TControl*>(LayoutChildren()[index]); }
  // A child owned by this control, made and given this parent.
  template <class T, class... Args>
  T& Add(Args&&... args) {
    auto child = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *child;
    FOwned.push_back(std::move(child));
    ref.SetParent(this);
    return ref;
  }
  // Frees a child made with Add; false for one this control does not own.
  bool Remove(TControl& child);

  // The position among the windowed siblings that Tab follows.
  int TabOrder() const;
  void SetTabOrder(int value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value);
  // The windowed children in tab order.
  std::vector<TWinControl*> TabList() const;

  bool Focused() const;
  virtual bool CanFocus() const;
  void SetFocus();

  TBounds ClientRect() const override;
  void Invalidate() override;
  void Update();
  void BringToFront() override;
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
  void SetEnabled(bool value) override;

  std::function<void(TWinControl&, WORD& key, TShiftState)> OnKeyDown;
  std::function<void(TWinControl&, char& key)> OnKeyPress;
  // Notifications a wrapped system control sends its parent, reflected to it.
  std::function<bool(TWinControl&, WORD code)> OnCommand;
  std::function<bool(TWinControl&, NMHDR& header, LRESULT& result)> OnNotify;

  // Brackets moves of several children, applied together at the end (nested brackets join).
  void BeginMoveBatch(size_t count) { BeginAlignBatch(count); }
  void EndMoveBatch() { EndAlignBatch(); }

  // Paints the windowless children that intersect the clip box of the device context.
  void PaintControls(HDC dc);
  // The windowless child under a point in client coordinates, or nullptr.
  TControl* ControlAtPos(POINT p, bool allowDisabled) const;

 protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  // After the window and the children's windows exist.
  virtual void HandleCreated() {}
  // WM_DESTROY: the window is going away (children already gone or going).
  virtual void HandleDestroying() {}
  virtual void WndProc(TWindowMessage& message);
  // The handling of the window's class: DefWindowProc, or the wrapped class's procedure.
  void DefaultHandler(TWindowMessage& message);
  // Reflected notifications; true when handled.
  virtual bool CommandNotify(WORD code);
  // The same with the sender's item id (toolbars report their buttons' ids); the code alone by default.
  virtual bool CommandItemNotify(WORD id, WORD code) {
    (void)id;
    return CommandNotify(code);
  }
  virtual bool NotifyReflect(NMHDR& header, LRESULT& result);
  // WM_DRAWITEM of an owner-drawn child, reflected to it; true when it drew itself.
  virtual bool DrawItemReflect(const DRAWITEMSTRUCT& item) {
    (void)item;
    return false;
  }
  // A brush for the colour messages of a wrapped control; nullptr: the default.
  virtual HBRUSH CtlColor(HDC dc);
  // Own-class windows: the background and the content.
  virtual void PaintWindow(HDC dc);
  virtual void EraseBackground(HDC dc);
  HBRUSH ColorBrush();

  void ApplyBounds() override;
  void BeginAlignBatch(size_t count) override;
  void EndAlignBatch() override;
  void VisibleChanged() override;
  void EnabledChanged() override;
  void TextChanged() override;
  void FontChanged() override;
  void ColorChanged() override;
  void ParentFontChanged() override;
  void ParentColorChanged() override;
  void ChildrenChanged() override;

  // The bounds of the window in the parent's client coordinates (the screen for a top).
  TBounds WindowBounds() const;
  void UpdateZOrder();

 private:
  friend LRESULT CALLBACK FormsWindowProc(HWND, UINT, WPARAM, LPARAM) noexcept;
  friend class TControl;
  void Dispatch(TWindowMessage& message);
  void HandleMouse(TWindowMessage& message);
  void CreateChildHandles();

  HWND FHandle = nullptr;
  WNDPROC FDefWndProc = nullptr;
  bool FTabStop = false;
  bool FApplyingBounds = false;
  bool FCreating = false;
  HDWP FDefer = nullptr;
  int FDeferDepth = 0;
  TControl* FMouseControl = nullptr;  // the windowless child a button went down on
  TUniqueGdiObject FBrush;
  TColor FBrushColor = clNone;
  std::vector<std::unique_ptr<TControl>> FOwned;
};

// A windowed control that paints itself.
class TCustomControl : public TWinControl {
 protected:
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;
  virtual void Paint(HDC dc, const RECT& client) { (void)dc, (void)client; }
};

struct TScrollBarState {
  bool Visible = true;
  bool Tracking = false;
  int Increment = 8;
  int Range = 0;
  int Position = 0;
};

// A container whose content may be larger than its client area: with AutoScroll its scroll
// bars cover the children's extent and scrolling moves the children.
class TScrollingWinControl : public TWinControl {
 public:
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool value);
  TScrollBarState& HorzScrollBar() { return FHorz; }
  TScrollBarState& VertScrollBar() { return FVert; }
  void ScrollBy(int dx, int dy);
  void UpdateScrollBars();

 protected:
  void WndProc(TWindowMessage& message) override;
  void AlignControls() override;
  TBounds AlignRect() const override;
  void HandleCreated() override;
  void ScaleOwnBounds(int numerator, int denominator) override;
  // With AutoScroll a placed child that moves or grows (as a table places its cells) changes the
  // content's extent: the bars follow it.
  bool LaysOut(const TLayoutNode& child) const override { return FAutoScroll || TWinControl::LaysOut(child); }
  // Children placed by a table while alignment is held still set the bars' extent.
  void RealignHeld() override { UpdateScrollBars(); }

 private:
  void Scroll(bool vertical, WORD code);
  bool FAutoScroll = false;
  bool FUpdatingBars = false;
  TScrollBarState FHorz, FVert;
  // What each bar of the window shows now (SB_HORZ, SB_VERT): a resize that changes none of it
  // costs no call (every frame is a scrolling control, and a page resizes many of them).
  struct TShownBar {
    bool Known = false;
    int Max = 0;
    UINT Page = 0;
    int Position = 0;
  };
  TShownBar FShown[2];
};

// A container of controls placed on a form or another container.
class TFrame : public TScrollingWinControl {
 public:
  TFrame();

 protected:
  void CreateParams(TCreateParams& params) override;
};
