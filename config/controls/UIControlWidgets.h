// The widgets of the UI controls on the form library: one adapter that lets a control of the
// library serve as a control's widget, the library controls of our own that the containers need
// (group box drawn with or without visual styles, bevel, splitter bars, control bar, image,
// shape), OLE drops with the offered data read and checked, and wheel scrolling of the window
// under the cursor.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <functional>
#include <memory>
#include <string>

#include "config/controls/BOM_UI_Controls.h"
#include "config/forms/Controls.h"
#include "config/forms/StdCtrls.h"
#include "support/Handles.h"

// OLE for drag and drop, held by the program's start routine on the main thread (never a static
// initializer: the library may not be initialized from there).
class TOleSession {
 public:
  TOleSession();
  ~TOleSession();
  TOleSession(const TOleSession&) = delete;
  TOleSession& operator=(const TOleSession&) = delete;
  bool Initialized() const { return FInitialized; }

 private:
  bool FInitialized = false;
};

// Makes every control's widget from the form library from now on; the DPI comes from the screen.
void InstallFormsWidgets();
// The widget of a kind ("frame", "panel", "group", "bevel", "splitter", "unlimited_splitter",
// "controlbar", "image", "shape"); a frame for an unknown kind.
std::unique_ptr<IControlWidget> CreateFormsWidget(const std::string& kind);
// A widget over a control of the form library made elsewhere (the input controls' widgets).
std::unique_ptr<IControlWidget> WrapFormsControl(std::unique_ptr<TControl> control);
// The form library control behind a widget made here; nullptr for another widget.
TControl* FormsControlOf(IControlWidget* widget);
// A widget that adds interfaces over one made here (WrapFormsControl) and may hold children.
class IFormsWidgetWrapper {
 public:
  virtual ~IFormsWidgetWrapper() = default;
  virtual IControlWidget* WrappedWidget() const = 0;
};

// The names every control of the form library takes as properties; others are a widget's own.
bool IsCommonFormsProperty(const std::string& name);

// A widget over a control of the form library that forwards the whole seam to the library's
// generic wrapper (WrapFormsControl) and adds its own interfaces on top. The widgets of the input,
// list and navigation controls derive from it and override the few calls that differ (colour,
// windowed, their own properties).
class TForwardingWidget : public IControlWidget, public IFormsWidgetWrapper {
 public:
  explicit TForwardingWidget(std::unique_ptr<TControl> owned)
      : FControl(owned.get()), FBase(WrapFormsControl(std::move(owned))) {}
  IControlWidget* WrappedWidget() const override { return FBase.get(); }
  TControl& Ctl() const { return *FControl; }

  TBounds GetBounds() const override { return FBase->GetBounds(); }
  void SetBounds(const TBounds& b) override { FBase->SetBounds(b); }
  TExtent GetClientSize() const override { return FBase->GetClientSize(); }
  void SetConstraints(const TSizeConstraints& l) override { FBase->SetConstraints(l); }
  bool GetEnabled() const override { return FBase->GetEnabled(); }
  void SetEnabled(bool e) override { FBase->SetEnabled(e); }
  bool GetVisible() const override { return FBase->GetVisible(); }
  void SetVisible(bool v) override { FBase->SetVisible(v); }
  bool IsWindowed() const override { return FBase->IsWindowed(); }
  void DisableAlign() override { FBase->DisableAlign(); }
  void EnableAlign() override { FBase->EnableAlign(); }
  void BeginMoveBatch(int count) override { FBase->BeginMoveBatch(count); }
  void EndMoveBatch() override { FBase->EndMoveBatch(); }
  void SetAlign(TAlign a) override { FBase->SetAlign(a); }
  void SetAnchors(TAnchors a) override { FBase->SetAnchors(a); }
  void SetColor(TColor c) override { FBase->SetColor(c); }
  void SetFontColor(TColor c) override { FBase->SetFontColor(c); }
  void SetFontStyle(TFontStyles s) override { FBase->SetFontStyle(s); }
  void SetParentWidget(IControlWidget* p) override { FBase->SetParentWidget(p); }
  void CopyFontFrom(IControlWidget* p) override { FBase->CopyFontFrom(p); }
  void AllocateHandle() override { FBase->AllocateHandle(); }
  void* NativeHandle() const override { return FBase->NativeHandle(); }
  void SetOwnerControl(TUIControl* c) override { FBase->SetOwnerControl(c); }
  void SetWidgetName(const std::string& n) override { FBase->SetWidgetName(n); }
  void SetOnResize(std::function<void()> h) override { FBase->SetOnResize(std::move(h)); }
  void SetOnMoved(std::function<void()> h) override { FBase->SetOnMoved(std::move(h)); }
  void SetOnClick(std::function<void()> h) override { FBase->SetOnClick(std::move(h)); }
  void SetCaption(const std::string& c) override { FBase->SetCaption(c); }
  std::string GetCaption() const override { return FBase->GetCaption(); }
  TExtent MeasureText(const std::string& t) const override { return FBase->MeasureText(t); }
  void SetPropertyText(const std::string& name, const std::string& text) override {
    FBase->SetPropertyText(name, text);
  }
  void SetHint(const std::string& h) override { FBase->SetHint(h); }
  void SetShowHint(bool s) override { FBase->SetShowHint(s); }
  void SetTabStop(bool s) override { FBase->SetTabStop(s); }
  void SetFontName(const std::string& n) override { FBase->SetFontName(n); }
  void AddFontSize(int p) override { FBase->AddFontSize(p); }
  void Invalidate() override { FBase->Invalidate(); }
  void SetFocus() override { FBase->SetFocus(); }
  void Click() override { FBase->Click(); }
  bool IsScrollable() const override { return FBase->IsScrollable(); }
  void SetAutoScroll(bool a) override { FBase->SetAutoScroll(a); }
  void ScaleScrollIncrements(int n, int d) override { FBase->ScaleScrollIncrements(n, d); }
  bool RegisterDropTarget(TUIControl& c) override { return FBase->RegisterDropTarget(c); }
  void RevokeDropTarget() override { FBase->RevokeDropTarget(); }
  IToolEntryHost* ResetContextMenu() override { return FBase->ResetContextMenu(); }

 protected:
  // The window of the control once it exists; null before and for a control without one.
  HWND Window() const {
    auto* win = dynamic_cast<TWinControl*>(FControl);
    return win && win->HandleAllocated() ? win->WindowHandle() : nullptr;
  }
  // Only the library's common properties reach it; a system control's own ones are the widget's.
  void SetCommonProperty(const std::string& name, const std::string& text) {
    if (IsCommonFormsProperty(name)) FBase->SetPropertyText(name, text);
  }

  TControl* FControl;
  std::unique_ptr<IControlWidget> FBase;
};

// Posts a line scroll to the nearest window at or above the point that shows a scroll bar
// (vertical first). Windows of other processes are left alone. False when nothing was scrolled.
bool ScrollWindowAtPoint(POINT point, int code);

// Reads what a drop offers: file lists and UTF-16 text, with every count, offset and length
// checked against the block's size. Other formats are not read.
TUIDropDataPtr ReadDropData(IDataObject* data);
// The same checks over a file-drop block in memory (a DROPFILES header and its list).
bool ReadFileDropBlock(const void* block, size_t size, std::vector<std::string>& files);

// Alignment-aware bars and the other painted controls of the containers.
enum class TResizeStyle : uint8_t { rsNone, rsLine, rsUpdate, rsPattern };

// A bar that the user drags to resize the sibling on its aligned side. Unlimited: the size may
// grow past the parent's free space; otherwise it stops where the other aligned siblings would
// go below the minimum size.
class TSplitterBar : public TCustomControl {
 public:
  explicit TSplitterBar(bool unlimited);
  ~TSplitterBar() override;
  bool Unlimited() const { return FUnlimited; }
  int MinSize = 30;
  bool AutoSnap = true;
  bool Beveled = false;
  bool Flat = true;
  TResizeStyle ResizeStyle = TResizeStyle::rsPattern;
  std::function<void()> OnMoved;
  void SetPropertyText(const std::string& name, const std::string& text) override;
  bool Sizing() const { return FControl != nullptr; }

 protected:
  void WndProc(TWindowMessage& message) override;
  void Paint(HDC dc, const RECT& client) override;
  void HandleDestroying() override;

 private:
  TControl* FindResizedControl() const;
  void StartSizing(POINT screen);
  void Track(POINT screen);
  void StopSizing(bool apply);
  void DrawLine();
  void ApplySize();
  int MaxSize() const;

  bool FUnlimited;
  TControl* FControl = nullptr;
  POINT FPress{};
  int FStartSize = 0;
  int FSplit = 0;
  int FNewSize = 0;
  int FOldSize = -1;
  HDC FLineDC = nullptr;
  TUniqueGdiObject FBrush;
  bool FLineVisible = false;
  bool FStopping = false;
};

class TThemedGroupBox : public TCustomControl {
 public:
  TThemedGroupBox();
  ~TThemedGroupBox() override;
  // Tests choose the path: visual styles on (when the system has them) or the classic drawing.
  static void SetVisualStylesAllowed(bool allowed);
  bool Themed() const { return FTheme != nullptr; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  void WndProc(TWindowMessage& message) override;
  void Paint(HDC dc, const RECT& client) override;

 private:
  void OpenTheme();
  void CloseTheme();
  void* FTheme = nullptr;  // HTHEME
};

class TBevel : public TGraphicControl {
 public:
  enum TShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
  TShape Shape = bsBox;
  bool Raised = false;
  void Paint(HDC dc) override;
  void SetPropertyText(const std::string& name, const std::string& text) override;
};

class TShapeControl : public TGraphicControl {
 public:
  int Shape = 0;
  int BrushStyle = 0;  // bsSolid
  TColor BrushColor = clBtnFace;
  int PenStyle = 0;  // psSolid
  TColor PenColor = clBlack;
  int PenWidth = 1;
  void Paint(HDC dc) override;
  void SetPropertyText(const std::string& name, const std::string& text) override;
};

class TImageControl : public TGraphicControl {
 public:
  void Paint(HDC dc) override;
  void SetPropertyText(const std::string& name, const std::string& text) override;
  bool HasPicture() const { return FBitmap.get() != nullptr; }

 private:
  TUniqueGdiObject FBitmap;
};

// Bands are the child controls, placed in rows of RowSize, each behind a grip the user drags to
// move the band along its row or into another one (a new row below the last too). A band keeps
// the row of its top and its order by left edge; bands of a row never overlap, and a band that
// does not fit the bar's width moves on to the next row.
class TControlBarControl : public TCustomControl {
 public:
  static constexpr int kGripWidth = 11;
  static constexpr int kBandGap = 2;
  int RowSize = 26;
  bool AutoSizeBar = false;
  // After a band was dragged (and after a click on the bar), so the positions can be stored.
  std::function<void()> OnMoved;
  void SetPropertyText(const std::string& name, const std::string& text) override;
  void ArrangeBands();
  // The band whose grip holds the point (client coordinates), or nullptr.
  TControl* BandAtGrip(POINT p) const;
  bool Dragging() const { return FDragBand != nullptr; }

 protected:
  void WndProc(TWindowMessage& message) override;
  void AlignControls() override;
  void Paint(HDC dc, const RECT& client) override;
  void HandleDestroying() override;
  void ChildrenChanged() override;

 private:
  void DragTo(POINT p);
  void EndDrag();
  TControl* FDragBand = nullptr;
  int FDragOffset = 0;
};
