#include "config/controls/UIControlWidgets.h"
#include "config/controls/UIInputWidgets.h"
#include "config/controls/UIListWidgets.h"
#include "config/controls/UINavWidgets.h"
#include "config/controls/UIToolBarWidgets.h"

#include "config/controls/BOM_UI_Containers.h"
#include "config/forms/BaseModalForm.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "support/AnsiCodePage.h"
#include "support/Variants.h"
#include "support/WinFuncsPlacement.h"
#include "support/XMLStorage.h"
#include "uicore/BOM_UI_EventLog.h"

namespace {

bool ParseBoolText(const std::string& text) {
  const auto value = ParamTextToBoolean(text);
  if (!value) throw EConvertError("'" + text + "' is not a Boolean value");
  return *value;
}

int ParseIntText(const std::string& text) {
  const auto value = Variant(text).TryAsInt64();
  if (!value || *value < INT_MIN || *value > INT_MAX) throw EConvertError("'" + text + "' is not an integer");
  return static_cast<int>(*value);
}

// Told when the window of a widget goes, whoever destroys it (the control, a parent, a re-creation).
class IWindowWatch {
 public:
  virtual ~IWindowWatch() = default;
  std::function<void()> OnHandleDestroying;
};

template <class B>
class TWatched : public B, public IWindowWatch {
 public:
  using B::B;

 protected:
  void HandleDestroying() override {
    if (OnHandleDestroying) OnHandleDestroying();
    B::HandleDestroying();
  }
};

// ---- drop target ---------------------------------------------------------------------------------

class TDropTarget final : public IDropTarget {
 public:
  explicit TDropTarget(TUIControl& control) : FControl(SelfRef<IBOMObject>(&control)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
      *object = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&FRefs)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG refs = InterlockedDecrement(&FRefs);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    if (effect) *effect = DROPEFFECT_NONE;
    try {
      FData = ReadDropData(data);
    } catch (const std::exception& e) {
      WriteUIEventLog({"UIControl", "drop", e.what()});
      FData.reset();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    if (!effect) return S_OK;
    const DWORD offered = *effect;
    *effect = DROPEFFECT_NONE;
    try {
      if (auto control = std::dynamic_pointer_cast<TUIControl>(FControl.lock()))
        if (control->DragOver(FData) && (offered & DROPEFFECT_COPY)) *effect = DROPEFFECT_COPY;
    } catch (const std::exception& e) {
      WriteUIEventLog({"UIControl", "drop", e.what()});
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    FData.reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    const DWORD offered = effect ? *effect : 0;
    if (effect) *effect = DROPEFFECT_NONE;
    try {
      if (auto control = std::dynamic_pointer_cast<TUIControl>(FControl.lock()))
        if (control->Drop(FData, (offered & DROPEFFECT_COPY) != 0) && effect) *effect = DROPEFFECT_COPY;
    } catch (const std::exception& e) {
      WriteUIEventLog({"UIControl", "drop", e.what()});
    }
    FData.reset();
    return S_OK;
  }

 private:
  ~TDropTarget() = default;
  LONG FRefs = 1;
  std::weak_ptr<IBOMObject> FControl;
  TUIDropDataPtr FData;
};

// ---- the adapter ---------------------------------------------------------------------------------

class TFormsWidget final : public IControlWidget {
 public:
  explicit TFormsWidget(std::unique_ptr<TControl> control) : FControl(std::move(control)) {
    FControl->OnResize = [this](TComponent&) {
      if (!FPushing && FOnResize) FOnResize();
    };
    if (auto* watch = dynamic_cast<IWindowWatch*>(FControl.get()))
      watch->OnHandleDestroying = [this] { WindowGoing(); };
    if (auto* bar = dynamic_cast<TSplitterBar*>(FControl.get()))
      bar->OnMoved = [this] {
        if (FOnMoved) FOnMoved();
      };
    if (auto* bar = dynamic_cast<TControlBarControl*>(FControl.get()))
      bar->OnMoved = [this] {
        if (FOnMoved) FOnMoved();
      };
    // Wheel turns over frames scroll the window under the cursor, not the focused one.
    if (dynamic_cast<TScrollingWinControl*>(FControl.get())) {
      FControl->OnMouseWheelUp = [](TControl&, TShiftState, POINT, bool& handled) {
        POINT p{};
        ::GetCursorPos(&p);
        ScrollWindowAtPoint(p, SB_LINEUP);
        handled = true;
      };
      FControl->OnMouseWheelDown = [](TControl&, TShiftState, POINT, bool& handled) {
        POINT p{};
        ::GetCursorPos(&p);
        ScrollWindowAtPoint(p, SB_LINEDOWN);
        handled = true;
      };
    }
  }
  ~TFormsWidget() override {
    RevokeDropTarget();
    if (auto* watch = dynamic_cast<IWindowWatch*>(FControl.get())) watch->OnHandleDestroying = nullptr;
    FControl->OnResize = nullptr;
  }

  TControl& Control() const { return *FControl; }
  TWinControl* Win() const { return FControl->IsWindowed() ? static_cast<TWinControl*>(FControl.get()) : nullptr; }

  TBounds GetBounds() const override { return FControl->Bounds(); }
  void SetBounds(const TBounds& b) override {
    FPushing = true;
    FControl->SetBounds(b);
    FPushing = false;
  }
  // From the control's bounds less the window's frame: inside a batch of moves the window has
  // not taken its new size yet.
  TExtent GetClientSize() const override { return FControl->ClientExtent(); }
  void SetConstraints(const TSizeConstraints& limits) override { FControl->SetConstraints(limits); }
  bool GetEnabled() const override { return FControl->Enabled(); }
  void SetEnabled(bool enabled) override { FControl->SetEnabled(enabled); }
  bool GetVisible() const override { return FControl->Visible(); }
  void SetVisible(bool visible) override { FControl->SetVisible(visible); }
  bool IsWindowed() const override { return FControl->IsWindowed(); }
  void DisableAlign() override { FControl->DisableAlign(); }
  void EnableAlign() override { FControl->EnableAlign(); }
  void BeginMoveBatch(int count) override {
    if (TWinControl* w = Win()) w->BeginMoveBatch(static_cast<size_t>(count));
  }
  void EndMoveBatch() override {
    if (TWinControl* w = Win()) w->EndMoveBatch();
  }
  void SetAlign(TAlign align) override { FControl->SetAlign(align); }
  void SetAnchors(TAnchors anchors) override { FControl->SetAnchors(anchors); }
  void SetColor(TColor color) override { FControl->SetColor(color); }
  void SetFontColor(TColor color) override { FControl->Font().SetColor(color); }
  void SetFontStyle(TFontStyles style) override { FControl->Font().SetStyle(style); }
  void SetParentWidget(IControlWidget* parent) override {
    auto* forms = Unwrapped(parent);
    FControl->SetParent(forms ? forms->Win() : nullptr);
  }
  void CopyFontFrom(IControlWidget* parent) override {
    if (auto* forms = Unwrapped(parent)) FControl->Font() = forms->Control().Font();
  }
  static TFormsWidget* Unwrapped(IControlWidget* widget) {
    if (auto* wrapper = dynamic_cast<IFormsWidgetWrapper*>(widget)) widget = wrapper->WrappedWidget();
    return dynamic_cast<TFormsWidget*>(widget);
  }
  void AllocateHandle() override {
    // A root control gets its window from the form it is placed on.
    if (TWinControl* w = Win(); w && w->Parent() && w->Parent()->HandleAllocated()) w->HandleNeeded();
  }
  void* NativeHandle() const override {
    TWinControl* w = Win();
    return w ? w->WindowHandle() : nullptr;
  }
  void SetOwnerControl(TUIControl* control) override { FControl->Tag = reinterpret_cast<intptr_t>(control); }
  void SetWidgetName(const std::string& name) override { FControl->SetName(name); }
  void SetOnResize(std::function<void()> handler) override { FOnResize = std::move(handler); }
  void SetOnMoved(std::function<void()> handler) override { FOnMoved = std::move(handler); }
  void SetOnClick(std::function<void()> handler) override {
    if (!handler) {
      FControl->OnClick = nullptr;
      return;
    }
    FControl->OnClick = [h = std::move(handler)](TComponent&) { h(); };
  }
  void SetCaption(const std::string& caption) override { FControl->SetCaption(caption); }
  std::string GetCaption() const override { return FControl->Caption(); }
  TExtent MeasureText(const std::string& text) const override {
    HDC dc = ::GetDC(nullptr);
    if (!dc) return {};
    HGDIOBJ old = ::SelectObject(dc, FControl->Font().Handle());
    SIZE size{};
    const std::wstring wide = AnsiTextToWide(text);
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return {size.cx, size.cy};
  }
  void SetPropertyText(const std::string& name, const std::string& text) override {
    FControl->SetPropertyText(name, text);
  }
  void SetHint(const std::string& hint) override { FControl->SetHint(hint); }
  void SetShowHint(bool show) override { FControl->SetShowHint(show); }
  void SetTabStop(bool stop) override {
    if (TWinControl* w = Win()) w->SetTabStop(stop);
  }
  void SetFontName(const std::string& name) override { FControl->Font().SetName(name); }
  void AddFontSize(int points) override {
    if (points) FControl->Font().SetSize(FControl->Font().Size() + points);
  }
  void Invalidate() override { FControl->Invalidate(); }
  void SetFocus() override {
    if (TWinControl* w = Win(); w && w->CanFocus()) w->SetFocus();
  }
  void Click() override { FControl->Click(); }
  bool IsScrollable() const override { return dynamic_cast<TScrollingWinControl*>(FControl.get()) != nullptr; }
  void SetAutoScroll(bool value) override {
    if (auto* s = dynamic_cast<TScrollingWinControl*>(FControl.get())) s->SetAutoScroll(value);
  }
  void ScaleScrollIncrements(int numerator, int denominator) override {
    if (auto* s = dynamic_cast<TScrollingWinControl*>(FControl.get())) {
      s->HorzScrollBar().Increment = MulDivInt(s->HorzScrollBar().Increment, numerator, denominator);
      s->VertScrollBar().Increment = MulDivInt(s->VertScrollBar().Increment, numerator, denominator);
    }
  }
  bool RegisterDropTarget(TUIControl& control) override {
    HWND window = static_cast<HWND>(NativeHandle());
    if (!window || FDropWindow) return FDropWindow != nullptr;
    auto* target = new TDropTarget(control);
    const HRESULT hr = ::RegisterDragDrop(window, target);
    target->Release();  // the system holds its own reference while registered
    if (FAILED(hr)) return false;
    FDropWindow = window;
    FDropOwner = &control;
    return true;
  }
  void RevokeDropTarget() override {
    if (!FDropWindow) return;
    if (::IsWindow(FDropWindow)) ::RevokeDragDrop(FDropWindow);
    FDropWindow = nullptr;
    FDropOwner = nullptr;
  }
  IToolEntryHost* ResetContextMenu() override {
    FControl->SetPopupMenu(nullptr);
    IToolEntryHost& host = FContextMenu.Reset();
    FControl->SetPopupMenu(FContextMenu.Menu());
    return &host;
  }

 private:
  void WindowGoing() {
    // The window may go without the control (a parent destroyed, the window re-created): the
    // registration dies with it and is made again at the next show.
    if (!FDropWindow) return;
    TUIControl* owner = FDropOwner;
    RevokeDropTarget();
    if (owner) owner->DropTargetLost();
  }

  // Before the control: the control points at the menu until it goes.
  TToolMenuHolder FContextMenu;
  std::unique_ptr<TControl> FControl;
  std::function<void()> FOnResize;
  std::function<void()> FOnMoved;
  bool FPushing = false;
  HWND FDropWindow = nullptr;
  TUIControl* FDropOwner = nullptr;
};

bool& VisualStylesAllowed() {
  static bool allowed = true;
  return allowed;
}

}  // namespace

// ---- OLE, factory --------------------------------------------------------------------------------

TOleSession::TOleSession() { FInitialized = SUCCEEDED(::OleInitialize(nullptr)); }

TOleSession::~TOleSession() {
  if (FInitialized) ::OleUninitialize();
}

bool IsCommonFormsProperty(const std::string& name) {
  static const char* const names[] = {"Align", "Anchors", "Color", "Caption", "Hint", "Visible", "Enabled",
                                      "ShowHint", "ParentFont", "ParentColor", "Left", "Top", "Width", "Height",
                                      "Font.Name", "Font.Style", "Font.Color", "Font.Size", "TabStop"};
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

std::unique_ptr<IControlWidget> WrapFormsControl(std::unique_ptr<TControl> control) {
  return std::make_unique<TFormsWidget>(std::move(control));
}

std::unique_ptr<IControlWidget> CreateFormsWidget(const std::string& kind) {
  if (auto input = CreateInputWidget(kind)) return input;
  if (auto list = CreateListWidget(kind)) return list;
  if (auto nav = CreateNavWidget(kind)) return nav;
  if (auto bar = CreateToolBarWidget(kind)) return bar;
  std::unique_ptr<TControl> control;
  if (kind == "panel") control = std::make_unique<TWatched<TPanel>>();
  else if (kind == "group") control = std::make_unique<TWatched<TThemedGroupBox>>();
  else if (kind == "bevel") control = std::make_unique<TBevel>();
  else if (kind == "splitter") control = std::make_unique<TWatched<TSplitterBar>>(false);
  else if (kind == "unlimited_splitter") control = std::make_unique<TWatched<TSplitterBar>>(true);
  else if (kind == "controlbar") control = std::make_unique<TWatched<TControlBarControl>>();
  else if (kind == "image") control = std::make_unique<TImageControl>();
  else if (kind == "shape") control = std::make_unique<TShapeControl>();
  else if (kind == "window") control = std::make_unique<TWatched<TUIMainForm>>();
  else control = std::make_unique<TWatched<TFrame>>();
  return std::make_unique<TFormsWidget>(std::move(control));
}

TControl* FormsControlOf(IControlWidget* widget) {
  auto* forms = TFormsWidget::Unwrapped(widget);
  return forms ? &forms->Control() : nullptr;
}

void InstallFormsWidgets() {
  SetControlWidgetFactory([](TUIControl& control) { return CreateFormsWidget(control.WidgetKind()); });
  SetElementDPIProvider([](const IBOMObject*) { return GetScreenDpi(); });
  InstallNavWidgets();
}

// ---- wheel ---------------------------------------------------------------------------------------

bool ScrollWindowAtPoint(POINT point, int code) {
  HWND window = ::WindowFromPoint(point);
  if (!window) return false;
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process != ::GetCurrentProcessId()) return false;
  for (; window && ::IsWindow(window); window = ::GetParent(window)) {
    SCROLLBARINFO vertical{}, horizontal{};
    vertical.cbSize = horizontal.cbSize = sizeof(SCROLLBARINFO);
    const bool v = ::GetScrollBarInfo(window, OBJID_VSCROLL, &vertical) &&
                   !(vertical.rgstate[0] & STATE_SYSTEM_INVISIBLE);
    const bool h = ::GetScrollBarInfo(window, OBJID_HSCROLL, &horizontal) &&
                   !(horizontal.rgstate[0] & STATE_SYSTEM_INVISIBLE);
    if (v || h) {
      ::PostMessageA(window, v ? WM_VSCROLL : WM_HSCROLL, static_cast<WPARAM>(code), 0);
      return true;
    }
  }
  return false;
}

// ---- drop data -----------------------------------------------------------------------------------

namespace {
constexpr size_t kMaxDropFiles = 4096;
constexpr size_t kMaxDropPath = 32767;
constexpr size_t kMaxDropText = 1 << 20;  // characters

class TGlobalLock {
 public:
  explicit TGlobalLock(HGLOBAL memory) : FMemory(memory), FData(memory ? ::GlobalLock(memory) : nullptr) {}
  ~TGlobalLock() {
    if (FData) ::GlobalUnlock(FMemory);
  }
  const void* Data() const { return FData; }
  size_t Size() const { return FData ? ::GlobalSize(FMemory) : 0; }

 private:
  HGLOBAL FMemory;
  void* FData;
};
}  // namespace

bool ReadFileDropBlock(const void* block, size_t size, std::vector<std::string>& files) {
  files.clear();
  if (!block || size < sizeof(DROPFILES)) return false;
  DROPFILES header{};
  std::memcpy(&header, block, sizeof(header));
  if (header.pFiles < sizeof(DROPFILES) || header.pFiles >= size) return false;
  const auto* bytes = static_cast<const unsigned char*>(block);
  size_t offset = header.pFiles;
  const size_t unit = header.fWide ? 2 : 1;
  while (offset + unit <= size && files.size() < kMaxDropFiles) {
    // One name: up to its terminating zero, which must lie inside the block.
    size_t end = offset;
    bool terminated = false;
    while (end + unit <= size) {
      const bool zero = unit == 2 ? (bytes[end] == 0 && bytes[end + 1] == 0) : bytes[end] == 0;
      if (zero) {
        terminated = true;
        break;
      }
      end += unit;
    }
    if (!terminated) {
      files.clear();
      return false;
    }
    const size_t chars = (end - offset) / unit;
    if (chars == 0) break;  // the list's final zero
    if (chars > kMaxDropPath) {
      files.clear();
      return false;
    }
    if (unit == 2) {
      std::wstring name(chars, L'\0');
      std::memcpy(name.data(), bytes + offset, chars * 2);
      files.push_back(UTF8Encode(name));
    } else {
      files.emplace_back(reinterpret_cast<const char*>(bytes + offset), chars);
    }
    offset = end + unit;
  }
  return !files.empty();
}

TUIDropDataPtr ReadDropData(IDataObject* data) {
  auto result = std::make_shared<TUIDropData>();
  if (!data) return result;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (SUCCEEDED(data->GetData(&format, &medium))) {
    if (medium.tymed == TYMED_HGLOBAL) {
      TGlobalLock lock(medium.hGlobal);
      ReadFileDropBlock(lock.Data(), lock.Size(), result->Files);
    }
    ::ReleaseStgMedium(&medium);
  }
  format.cfFormat = CF_UNICODETEXT;
  medium = {};
  if (SUCCEEDED(data->GetData(&format, &medium))) {
    if (medium.tymed == TYMED_HGLOBAL) {
      TGlobalLock lock(medium.hGlobal);
      const auto* text = static_cast<const wchar_t*>(lock.Data());
      const size_t chars = std::min(lock.Size() / sizeof(wchar_t), kMaxDropText);
      if (text) {
        size_t length = 0;
        while (length < chars && text[length] != 0) ++length;
        result->Text = UTF8Encode(std::wstring_view(text, length));
      }
    }
    ::ReleaseStgMedium(&medium);
  }
  return result;
}

// ---- splitter bars -------------------------------------------------------------------------------

TSplitterBar::TSplitterBar(bool unlimited) : FUnlimited(unlimited) {
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
}

TSplitterBar::~TSplitterBar() { StopSizing(false); }

void TSplitterBar::SetPropertyText(const std::string& name, const std::string& text) {
  if (name == "AutoSnap") AutoSnap = ParseBoolText(text);
  else if (name == "Beveled") {
    Beveled = ParseBoolText(text);
    Invalidate();
  } else if (name == "Flat") {
    Flat = ParseBoolText(text);
    Invalidate();
  } else if (name == "MinSize") MinSize = std::max(0, ParseIntText(text));
  else if (name == "ResizeStyle") {
    static const char* const names[] = {"rsNone", "rsLine", "rsUpdate", "rsPattern"};
    for (int i = 0; i < 4; ++i)
      if (text == names[i]) {
        ResizeStyle = static_cast<TResizeStyle>(i);
        return;
      }
    throw EConvertError("'" + text + "' is not a resize style");
  } else TCustomControl::SetPropertyText(name, text);
}

TControl* TSplitterBar::FindResizedControl() const {
  TWinControl* parent = Parent();
  if (!parent) return nullptr;
  POINT p{Left(), Top()};
  switch (Align()) {
    case alTop: p.y -= 1; break;
    case alBottom: p.y = Top() + Height(); break;
    case alLeft: p.x -= 1; break;
    case alRight: p.x = Left() + Width(); break;
    default: return nullptr;
  }
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == this || !c->Visible() || !c->Enabled()) continue;
    RECT r = c->BoundsRect();
    // A sibling of no extent is widened by one pixel toward the splitter.
    if (r.right == r.left) {
      if (Align() == alRight) r.left -= 1; else r.right += 1;
    }
    if (r.bottom == r.top) {
      if (Align() == alBottom) r.top -= 1; else r.bottom += 1;
    }
    if (::PtInRect(&r, p)) return c;
  }
  return nullptr;
}

int TSplitterBar::MaxSize() const {
  if (FUnlimited || !FControl || !Parent()) return INT_MAX;
  // The platform's bar stops where the other aligned siblings would be squeezed below MinSize.
  const bool vertical = Align() == alTop || Align() == alBottom;
  const TBounds client = Parent()->ClientRect();
  int used = 0;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl* c = Parent()->Controls(i);
    if (c == FControl || !c->Visible()) continue;
    const TAlign a = c->Align();
    if (vertical && (a == alTop || a == alBottom)) used += c->Height();
    if (!vertical && (a == alLeft || a == alRight)) used += c->Width();
  }
  const int extent = vertical ? client.Height : client.Width;
  return std::max(MinSize, extent - used - MinSize);
}

void TSplitterBar::StartSizing(POINT screen) {
  FControl = FindResizedControl();
  if (!FControl) return;
  FPress = screen;
  FStartSize = (Align() == alTop || Align() == alBottom) ? FControl->Height() : FControl->Width();
  FOldSize = FStartSize;
  FNewSize = FStartSize;
  FSplit = 0;
  if (ResizeStyle == TResizeStyle::rsLine || ResizeStyle == TResizeStyle::rsPattern) {
    FLineDC = ::GetDCEx(Parent()->Handle(), nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    if (ResizeStyle == TResizeStyle::rsPattern) {
      static const WORD bits[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
      TUniqueGdiObject pattern(::CreateBitmap(8, 8, 1, 1, bits));
      FBrush.reset(::CreatePatternBrush(static_cast<HBITMAP>(pattern.get())));
    }
    DrawLine();
  }
  ::SetCapture(Handle());
  // Escape reaches the bar only with the focus.
  ::SetFocus(Handle());
}

void TSplitterBar::Track(POINT screen) {
  if (!FControl) return;
  int split = (Align() == alLeft || Align() == alRight) ? screen.x - FPress.x : screen.y - FPress.y;
  int size = FStartSize;
  switch (Align()) {
    case alTop: case alLeft: size = FStartSize + split; break;
    default: size = FStartSize - split; break;
  }
  const int limited = std::clamp(size, MinSize, std::max(MinSize, MaxSize()));
  if (limited != size) {
    // The line stays at the limit.
    split += (Align() == alTop || Align() == alLeft) ? limited - size : size - limited;
    size = limited;
  }
  if (AutoSnap && size <= MinSize) size = 0;
  if (size == FNewSize && split == FSplit) return;
  if (FLineVisible) DrawLine();
  FNewSize = size;
  FSplit = split;
  if (ResizeStyle == TResizeStyle::rsUpdate) ApplySize();
  if (FLineDC) DrawLine();
}

void TSplitterBar::DrawLine() {
  if (!FLineDC) return;
  FLineVisible = !FLineVisible;
  int x = Left(), y = Top();
  if (Align() == alLeft || Align() == alRight) x += FSplit; else y += FSplit;
  HGDIOBJ old = ::SelectObject(FLineDC, FBrush ? FBrush.get() : ::GetStockObject(WHITE_BRUSH));
  ::PatBlt(FLineDC, x, y, Width(), Height(), PATINVERT);
  ::SelectObject(FLineDC, old);
}

void TSplitterBar::ApplySize() {
  if (!FControl || FNewSize == FOldSize) return;
  switch (Align()) {
    case alTop: FControl->SetHeight(FNewSize); break;
    case alLeft: FControl->SetWidth(FNewSize); break;
    case alBottom: {
      Parent()->DisableAlign();
      FControl->SetBounds(FControl->Left(), FControl->Top() + FControl->Height() - FNewSize, FControl->Width(),
                          FNewSize);
      Parent()->EnableAlign();
      break;
    }
    case alRight: {
      Parent()->DisableAlign();
      FControl->SetBounds(FControl->Left() + FControl->Width() - FNewSize, FControl->Top(), FNewSize,
                          FControl->Height());
      Parent()->EnableAlign();
      break;
    }
    default: break;
  }
  Update();
  FOldSize = FNewSize;
  if (OnMoved) OnMoved();
}

void TSplitterBar::StopSizing(bool apply) {
  if (!FControl || FStopping) return;
  FStopping = true;
  if (FLineVisible) DrawLine();
  FLineVisible = false;
  if (apply) ApplySize();
  FControl = nullptr;
  if (FLineDC) ::ReleaseDC(Parent() && Parent()->HandleAllocated() ? Parent()->WindowHandle() : nullptr, FLineDC);
  FLineDC = nullptr;
  FBrush.reset();
  if (HandleAllocated() && ::GetCapture() == WindowHandle()) ::ReleaseCapture();
  FStopping = false;
  if (OnMoved) OnMoved();
}

void TSplitterBar::HandleDestroying() {
  StopSizing(false);
  TCustomControl::HandleDestroying();
}

void TSplitterBar::WndProc(TWindowMessage& m) {
  switch (m.Msg) {
    case WM_SETCURSOR:
      if (LOWORD(m.LParam) == HTCLIENT) {
        const bool vertical = Align() == alTop || Align() == alBottom;
        ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(vertical ? IDC_SIZENS : IDC_SIZEWE)));
        m.Result = TRUE;
        return;
      }
      break;
    case WM_LBUTTONDOWN: {
      POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
      ::ClientToScreen(Handle(), &p);
      StartSizing(p);
      return;
    }
    case WM_MOUSEMOVE:
      if (FControl && (m.WParam & MK_LBUTTON)) {
        POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        ::ClientToScreen(Handle(), &p);
        Track(p);
        return;
      }
      break;
    case WM_LBUTTONUP:
      if (FControl) {
        POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        ::ClientToScreen(Handle(), &p);
        Track(p);
        StopSizing(true);
        return;
      }
      break;
    case WM_GETDLGCODE:
      // While dragging the bar takes every key, so Escape is not the form's.
      if (FControl) {
        m.Result = DLGC_WANTALLKEYS;
        return;
      }
      break;
    case WM_KEYDOWN:
      if (FControl && m.WParam == VK_ESCAPE) {
        StopSizing(false);
        return;
      }
      break;
    case WM_CAPTURECHANGED: case WM_CANCELMODE:
      // A drag that loses the mouse ends without a new size.
      if (FControl && reinterpret_cast<HWND>(m.LParam) != WindowHandle()) StopSizing(false);
      break;
    default:
      break;
  }
  TCustomControl::WndProc(m);
}

void TSplitterBar::Paint(HDC dc, const RECT& client) {
  TUniqueGdiObject fill(::CreateSolidBrush(ColorToRGB(Color())));
  ::FillRect(dc, &client, static_cast<HBRUSH>(fill.get()));
  const bool vertical = Align() == alLeft || Align() == alRight;
  if (Beveled) {
    RECT r = client;
    if (vertical) ::InflateRect(&r, -1, 2); else ::InflateRect(&r, 2, -1);
    ::OffsetRect(&r, 1, 1);
    TUniqueGdiObject light(::CreateSolidBrush(ColorToRGB(clBtnHighlight)));
    ::FrameRect(dc, &r, static_cast<HBRUSH>(light.get()));
    ::OffsetRect(&r, -2, -2);
    TUniqueGdiObject shadow(::CreateSolidBrush(ColorToRGB(clBtnShadow)));
    ::FrameRect(dc, &r, static_cast<HBRUSH>(shadow.get()));
  } else if (Flat) {
    TUniqueGdiObject pen(::CreatePen(PS_SOLID, 1, ColorToRGB(clBtnShadow)));
    HGDIOBJ old = ::SelectObject(dc, pen.get());
    RECT r = client;
    if (vertical) {
      ::InflateRect(&r, -1, 0);
      ::MoveToEx(dc, r.left, r.top, nullptr);
      ::LineTo(dc, r.left, r.bottom);
      ::MoveToEx(dc, r.right - 1, r.top, nullptr);
      ::LineTo(dc, r.right - 1, r.bottom);
    } else {
      ::InflateRect(&r, 0, -1);
      ::MoveToEx(dc, r.left, r.top, nullptr);
      ::LineTo(dc, r.right, r.top);
      ::MoveToEx(dc, r.left, r.bottom - 1, nullptr);
      ::LineTo(dc, r.right, r.bottom - 1);
    }
    ::SelectObject(dc, old);
  }
}

// ---- group box -----------------------------------------------------------------------------------

void TThemedGroupBox::SetVisualStylesAllowed(bool allowed) { VisualStylesAllowed() = allowed; }

TThemedGroupBox::TThemedGroupBox() { SetBounds(0, 0, 185, 105); }

TThemedGroupBox::~TThemedGroupBox() { CloseTheme(); }

void TThemedGroupBox::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style |= WS_CLIPCHILDREN;
}

void TThemedGroupBox::OpenTheme() {
  CloseTheme();
  if (VisualStylesAllowed() && ::IsThemeActive() && ::IsAppThemed()) FTheme = ::OpenThemeData(nullptr, L"Button");
}

void TThemedGroupBox::CloseTheme() {
  if (FTheme) ::CloseThemeData(static_cast<HTHEME>(FTheme));
  FTheme = nullptr;
}

void TThemedGroupBox::HandleCreated() {
  TCustomControl::HandleCreated();
  OpenTheme();
}

void TThemedGroupBox::WndProc(TWindowMessage& m) {
  if (m.Msg == WM_THEMECHANGED) {
    OpenTheme();
    Invalidate();
  }
  TCustomControl::WndProc(m);
}

void TThemedGroupBox::Paint(HDC dc, const RECT& client) {
  const std::string& caption = Caption();
  const bool enabled = Enabled() && (!Parent() || Parent()->Enabled());
  const bool rtl = false;
  SIZE extent{};
  if (!caption.empty()) {
    const std::wstring wide = AnsiTextToWide(caption);
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
  }
  if (FTheme) {
    RECT c{0, 0, extent.cx, extent.cy};
    if (!caption.empty()) ::OffsetRect(&c, rtl ? Width() - c.right - 8 : 8, 0);
    else c = RECT{};
    RECT frame = client;
    frame.top = (c.bottom - c.top) / 2;
    ::ExcludeClipRect(dc, c.left, c.top, c.right, c.bottom);
    const int state = enabled ? 1 : 2;  // GBS_NORMAL, GBS_DISABLED
    ::DrawThemeBackground(static_cast<HTHEME>(FTheme), dc, 4 /* BP_GROUPBOX */, state, &frame, nullptr);
    ::SelectClipRgn(dc, nullptr);
    if (!caption.empty()) {
      const std::wstring text = AnsiTextToWide(caption);  // the captions' own form, not UTF-8
      ::DrawThemeText(static_cast<HTHEME>(FTheme), dc, 4, state, text.c_str(), static_cast<int>(text.size()), 0,
                      0, &c);
    }
    return;
  }
  // The classic box: a 3D frame from the middle of a digit's height, the caption 8 pixels in.
  SIZE digit{};
  ::GetTextExtentPoint32A(dc, "0", 1, &digit);
  RECT frame = client;
  frame.top = digit.cy / 2 - 1;
  TUniqueGdiObject shadow(::CreateSolidBrush(ColorToRGB(clBtnShadow)));
  TUniqueGdiObject light(::CreateSolidBrush(ColorToRGB(clBtnHighlight)));
  RECT r = frame;
  ::OffsetRect(&r, 1, 1);
  r.right -= 1;
  r.bottom -= 1;
  ::FrameRect(dc, &r, static_cast<HBRUSH>(light.get()));
  ::OffsetRect(&r, -1, -1);
  ::FrameRect(dc, &r, static_cast<HBRUSH>(shadow.get()));
  if (!caption.empty()) {
    RECT text{0, 0, 0, 0};
    ::DrawTextW(dc, AnsiTextToWide(caption).c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
    ::OffsetRect(&text, rtl ? Width() - text.right - 8 : 8, 0);
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, ColorToRGB(Color()));
    ::SetTextColor(dc, ColorToRGB(enabled ? clBtnText : clGrayText));
    ::DrawTextW(dc, AnsiTextToWide(caption).c_str(), -1, &text, DT_SINGLELINE);
  }
}

// ---- bevel, shape, image -------------------------------------------------------------------------

void TBevel::SetPropertyText(const std::string& name, const std::string& text) {
  if (name == "Shape") {
    static const char* const names[] = {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine",
                                        "bsRightLine", "bsSpacer"};
    for (int i = 0; i < 7; ++i)
      if (text == names[i]) {
        Shape = static_cast<TShape>(i);
        Invalidate();
        return;
      }
    throw EConvertError("'" + text + "' is not a bevel shape");
  }
  if (name == "Style") {
    if (text != "bsLowered" && text != "bsRaised") throw EConvertError("'" + text + "' is not a bevel style");
    Raised = text == "bsRaised";
    Invalidate();
    return;
  }
  TGraphicControl::SetPropertyText(name, text);
}

void TBevel::Paint(HDC dc) {
  const COLORREF one = ColorToRGB(Raised ? clBtnHighlight : clBtnShadow);
  const COLORREF two = ColorToRGB(Raised ? clBtnShadow : clBtnHighlight);
  const int w = Width(), h = Height();
  auto line = [dc](COLORREF color, int x1, int y1, int x2, int y2) {
    TUniqueGdiObject pen(::CreatePen(PS_SOLID, 1, color));
    HGDIOBJ old = ::SelectObject(dc, pen.get());
    ::MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
    ::SelectObject(dc, old);
  };
  auto box = [&](int l, int t, int r, int b, COLORREF tl, COLORREF br) {
    line(tl, l, b - 1, l, t);
    line(tl, l, t, r - 1, t);
    line(br, r - 1, t, r - 1, b - 1);
    line(br, r - 1, b - 1, l - 1, b - 1);
  };
  switch (Shape) {
    case bsBox: box(0, 0, w, h, one, two); break;
    case bsFrame:
      box(0, 0, w - 1, h - 1, one, one);
      box(1, 1, w, h, two, two);
      break;
    case bsTopLine: line(one, 0, 0, w, 0); line(two, 0, 1, w, 1); break;
    case bsBottomLine: line(one, 0, h - 2, w, h - 2); line(two, 0, h - 1, w, h - 1); break;
    case bsLeftLine: line(one, 0, 0, 0, h); line(two, 1, 0, 1, h); break;
    case bsRightLine: line(one, w - 2, 0, w - 2, h); line(two, w - 1, 0, w - 1, h); break;
    case bsSpacer: break;
  }
}

void TShapeControl::SetPropertyText(const std::string& name, const std::string& text) {
  static const char* const brushes[] = {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                        "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"};
  static const char* const pens[] = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear",
                                     "psInsideFrame"};
  auto lookup = [&](const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
      if (text == names[i]) return i;
    throw EConvertError("'" + text + "' is not a " + name + " value");
  };
  if (name == "Shape") {
    const int shape = ParseIntText(text);
    if (shape < 0 || shape > 5) throw EConvertError("'" + text + "' is not a shape");
    Shape = shape;
  } else if (name == "BrushStyle") BrushStyle = lookup(brushes, 8);
  else if (name == "PenStyle") PenStyle = lookup(pens, 7);
  else if (name == "BrushColor") BrushColor = ColorFromText(text);
  else if (name == "PenColor") PenColor = ColorFromText(text);
  else if (name == "PenWidth") PenWidth = std::clamp(ParseIntText(text), 0, 100);
  else {
    TGraphicControl::SetPropertyText(name, text);
    return;
  }
  Invalidate();
}

void TShapeControl::Paint(HDC dc) {
  static const int hatches[] = {0, 0, HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
  static const int penStyles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
  TUniqueGdiObject brush(BrushStyle == 0   ? ::CreateSolidBrush(ColorToRGB(BrushColor))
                         : BrushStyle == 1 ? nullptr
                                           : ::CreateHatchBrush(hatches[BrushStyle], ColorToRGB(BrushColor)));
  TUniqueGdiObject pen(::CreatePen(penStyles[PenStyle], PenWidth, ColorToRGB(PenColor)));
  HGDIOBJ oldBrush = ::SelectObject(dc, brush ? brush.get() : ::GetStockObject(NULL_BRUSH));
  HGDIOBJ oldPen = ::SelectObject(dc, pen.get());
  const int half = PenWidth / 2;
  int x = half, y = half, w = Width() - PenWidth + 1, h = Height() - PenWidth + 1;
  if (PenWidth == 0) {
    w -= 1;
    h -= 1;
  }
  if (Shape == 1 || Shape == 3 || Shape == 5) {
    const int s = std::min(w, h);
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = h = s;
  }
  switch (Shape) {
    case 0: case 1: ::Rectangle(dc, x, y, x + w, y + h); break;
    case 2: case 3: ::RoundRect(dc, x, y, x + w, y + h, std::min(w, h) / 4, std::min(w, h) / 4); break;
    default: ::Ellipse(dc, x, y, x + w, y + h); break;
  }
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
}

void TImageControl::SetPropertyText(const std::string& name, const std::string& text) {
  if (name == "ImageName") {
    FBitmap.reset(::LoadImageA(::GetModuleHandleA(nullptr), text.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    Invalidate();
  } else {
    // "Cursor" too: the parent window shows it while the pointer is over the image.
    TGraphicControl::SetPropertyText(name, text);
  }
}

void TImageControl::Paint(HDC dc) {
  if (!FBitmap) return;
  BITMAP info{};
  ::GetObjectA(FBitmap.get(), sizeof(info), &info);
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, FBitmap.get());
  ::BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

// ---- control bar ---------------------------------------------------------------------------------

void TControlBarControl::SetPropertyText(const std::string& name, const std::string& text) {
  if (name == "RowSize") RowSize = std::max(1, ParseIntText(text));
  else if (name == "AutoSize") AutoSizeBar = ParseBoolText(text);
  else if (name == "RowSnap") ParseBoolText(text);
  else {
    TCustomControl::SetPropertyText(name, text);
    return;
  }
  Realign();
}

void TControlBarControl::AlignControls() { ArrangeBands(); }

void TControlBarControl::ChildrenChanged() {
  // A band that leaves the bar during a drag ends the drag.
  if (FDragBand) {
    bool present = false;
    for (int i = 0; i < ControlCount(); ++i) present = present || Controls(i) == FDragBand;
    if (!present) EndDrag();
  }
  TCustomControl::ChildrenChanged();
}

void TControlBarControl::ArrangeBands() {
  const int width = ClientRect().Width;
  const int rowSize = std::max(1, RowSize);
  struct TPlaced {
    TControl* Band;
    int Row;
    int Left;  // where the band's grip would like to start
  };
  std::vector<TPlaced> bands;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* band = Controls(i);
    if (!band->Visible()) continue;
    bands.push_back({band, std::max(0, band->Top()) / rowSize, std::max(0, band->Left() - kGripWidth)});
  }
  // Row by row, each in the order of the left edges; equal edges keep the child order.
  std::stable_sort(bands.begin(), bands.end(), [](const TPlaced& a, const TPlaced& b) {
    return a.Row != b.Row ? a.Row < b.Row : a.Left < b.Left;
  });
  int row = -1, lastRow = -1, x = 0;
  for (const TPlaced& placed : bands) {
    TControl* band = placed.Band;
    // Empty rows close up; a band that does not fit the width opens the next row.
    if (placed.Row != lastRow) {
      lastRow = placed.Row;
      ++row;
      x = 0;
    }
    int left = std::max(x, placed.Left);
    const int extent = kGripWidth + band->Width();
    if (left + extent > width && left > x) left = std::max(x, width - extent);
    if (left + extent > width && x > 0) {
      ++row;
      left = 0;
    }
    band->SetBounds(left + kGripWidth, row * rowSize + std::max(0, (rowSize - band->Height()) / 2), band->Width(),
                    band->Height());
    x = left + extent + kBandGap;
  }
  if (AutoSizeBar && ControlCount() > 0) SetHeight((std::max(row, 0) + 1) * rowSize);
  Invalidate();
}

TControl* TControlBarControl::BandAtGrip(POINT p) const {
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* band = Controls(i);
    if (!band->Visible()) continue;
    const int top = band->Top() - std::max(0, (RowSize - band->Height()) / 2);
    if (p.x >= band->Left() - kGripWidth && p.x < band->Left() && p.y >= top && p.y < top + RowSize) return band;
  }
  return nullptr;
}

void TControlBarControl::Paint(HDC dc, const RECT& client) {
  (void)client;
  // Two etched lines in every visible band's grip.
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* band = Controls(i);
    if (!band->Visible()) continue;
    const int top = band->Top() - std::max(0, (RowSize - band->Height()) / 2);
    for (int line = 0; line < 2; ++line) {
      RECT r{band->Left() - kGripWidth + 3 + line * 3, top + 3, band->Left() - kGripWidth + 6 + line * 3,
             top + RowSize - 3};
      ::DrawEdge(dc, &r, BDR_RAISEDINNER, BF_LEFT | BF_RIGHT);
    }
  }
}

void TControlBarControl::DragTo(POINT p) {
  if (!FDragBand) return;
  const int rowSize = std::max(1, RowSize);
  int rows = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (Controls(i)->Visible()) rows = std::max(rows, Controls(i)->Top() / rowSize + 1);
  // Below the last row opens a new one; above the first stays in it.
  const int y = static_cast<int>(p.y), x = static_cast<int>(p.x);
  const int row = std::clamp(y < 0 ? 0 : y / rowSize, 0, rows);
  const int left = std::max(0, x - FDragOffset);
  // Of two bands wanting one place, the dragged one goes first.
  const int wanted = left + kGripWidth;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* band = Controls(i);
    if (band != FDragBand && band->Visible() && band->Top() / rowSize == row && band->Left() == wanted)
      band->SetLeft(wanted + 1);
  }
  DisableAlign();
  FDragBand->SetBounds(wanted, row * rowSize, FDragBand->Width(), FDragBand->Height());
  EnableAlign();
  Realign();
}

void TControlBarControl::EndDrag() {
  if (!FDragBand) return;
  FDragBand = nullptr;
  if (HandleAllocated() && ::GetCapture() == WindowHandle()) ::ReleaseCapture();
}

void TControlBarControl::HandleDestroying() {
  FDragBand = nullptr;
  TCustomControl::HandleDestroying();
}

void TControlBarControl::WndProc(TWindowMessage& m) {
  switch (m.Msg) {
    case WM_SETCURSOR:
      if (LOWORD(m.LParam) == HTCLIENT) {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(Handle(), &p);
        if (FDragBand || BandAtGrip(p)) {
          ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEALL)));
          m.Result = TRUE;
          return;
        }
      }
      break;
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
      if (TControl* band = BandAtGrip(p)) {
        FDragBand = band;
        FDragOffset = static_cast<int>(p.x) - (band->Left() - kGripWidth);
        ::SetCapture(Handle());
        m.Result = 0;
        return;
      }
      break;
    }
    case WM_MOUSEMOVE:
      if (FDragBand && (m.WParam & MK_LBUTTON)) {
        DragTo({GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
        return;
      }
      break;
    case WM_LBUTTONUP:
      if (FDragBand) {
        DragTo({GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
        EndDrag();
      }
      if (OnMoved) OnMoved();
      break;
    case WM_CAPTURECHANGED: case WM_CANCELMODE:
      // A drag that loses the mouse stops where the band is.
      if (FDragBand && reinterpret_cast<HWND>(m.LParam) != WindowHandle()) {
        FDragBand = nullptr;
        if (OnMoved) OnMoved();
      }
      break;
    default: break;
  }
  if (m.Msg == WM_CONTEXTMENU) {
    auto* owner = dynamic_cast<class TUIControlBar*>(reinterpret_cast<TUIControl*>(Tag));
    if (owner) {
      HMENU menu = ::CreatePopupMenu();
      const auto items = owner->BandMenuItems();
      for (size_t i = 0; i < items.size(); ++i) {
        UINT flags = MF_STRING | (items[i].Checked ? MF_CHECKED : 0) | (items[i].Enabled ? 0 : MF_GRAYED);
        ::AppendMenuW(menu, flags, i + 1,
                      AnsiTextToWide(items[i].Caption.empty() ? items[i].Name : items[i].Caption).c_str());
      }
      if (!items.empty()) {
        POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        if (p.x == -1 && p.y == -1) p = ClientToScreen({0, 0});
        const int chosen = ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, p.x, p.y, 0, Handle(), nullptr);
        if (chosen > 0 && static_cast<size_t>(chosen) <= items.size()) owner->ToggleBand(items[chosen - 1].Name);
      }
      ::DestroyMenu(menu);
      return;
    }
  }
  TCustomControl::WndProc(m);
}
