#include "config/controls/BOM_UI_SkinPreview.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/UIControlWidgets.h"
#include "config/forms/StdCtrls.h"
#include "objectmodel/IconImages.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMTemplates.h"
#include "skins/IconRoutines.h"
#include "skins/ImageSources.h"
#include "skins/SkinImages.h"
#include "support/AnsiCodePage.h"
#include "support/DibInfo.h"
#include "support/Handles.h"
#include "support/Routines.h"
#include "support/WinFuncsPlacement.h"

namespace {

constexpr COLORREF kKey = RGB(0, 255, 0);  // clLime: the transparent colour of the previews
constexpr char kIconValuePrefix[] = "IconValue_";

// The name a user knows a button picture by: the text of the action whose button shows it, found
// among the rule's buttons and then among the buttons a rule can add; the skin's own name only
// when no action has the picture.
std::string PictureCaption(const IUIElementPtr& buttons, const std::string& param, const std::string& skinName) {
  for (const IBOMObjectPtr& list : {buttons ? IBOMObjectPtr(buttons->FindObject("agents")) : nullptr,
                                    FindTemplate("CustomCaptionButtonsTemplates")}) {
    IBOMCollectionPtr content = list && !list->ContentEmpty() ? list->GetContent() : nullptr;
    for (int i = 0; content && i < content->GetCount(); ++i) {
      IBOMObjectPtr agent = content->GetItemAt(i);
      if (!agent || agent->GetParamStr("IconName") != param) continue;
      const std::string caption = ExpandLanguageText(agent->GetParamStr("DisplayName"), true);
      if (!caption.empty() && caption.find('%') == std::string::npos) return caption;
    }
  }
  return skinName;
}

bool CheckSkinPackage(const std::string& name) { return skins::IsSkinAvailable(name); }
TUISkinPreviewControl::TSkinCheck g_skinCheck = &CheckSkinPackage;

bool IsDefaultSkinName(const std::string& name) {
  return name.empty() || SameTextAscii(name, "DefaultSkin") || SameTextAscii(name, "res:DefaultSkin");
}

DWORD ViewStyleBits(const std::string& text) {
  if (SameTextAscii(text, "vsIcon")) return LVS_ICON;
  if (SameTextAscii(text, "vsSmallIcon")) return LVS_SMALLICON;
  if (SameTextAscii(text, "vsReport")) return LVS_REPORT;
  return LVS_LIST;
}

// A read-only list view; its items and pictures are kept here and loaded into each new window.
class TPreviewList : public TSystemControl {
 public:
  TPreviewList()
      : TSystemControl(WC_LISTVIEWA, LVS_LIST | LVS_NOCOLUMNHEADER | LVS_SORTASCENDING | LVS_SHAREIMAGELISTS |
                                         LVS_AUTOARRANGE | LVS_SINGLESEL,
                       WS_EX_CLIENTEDGE) {
    SetTabStop(true);
  }
  ~TPreviewList() override { FreeImages(); }

  void FreeImages() {
    if (FLarge) ::ImageList_Destroy(FLarge);
    if (FSmall) ::ImageList_Destroy(FSmall);
    FLarge = FSmall = nullptr;
  }
  void SetImages(HIMAGELIST large, HIMAGELIST small) {
    FreeImages();
    FLarge = large;
    FSmall = small;
  }
  std::vector<std::pair<std::string, int>> Items;
  DWORD View = LVS_LIST;

  void SetView(DWORD view) {
    View = view;
    if (!HandleAllocated()) return;
    const LONG_PTR style = ::GetWindowLongPtrA(WindowHandle(), GWL_STYLE);
    ::SetWindowLongPtrA(WindowHandle(), GWL_STYLE, (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | view);
  }
  void Load() {
    if (!HandleAllocated()) return;
    HWND h = WindowHandle();
    ::SendMessageA(h, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(h, LVM_DELETEALLITEMS, 0, 0);
    ::SendMessageA(h, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(FLarge));
    ::SendMessageA(h, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(FSmall));
    if (::SendMessageA(h, LVM_GETCOLUMNWIDTH, 0, 0) == 0) {
      LVCOLUMNA column{};
      column.mask = LVCF_WIDTH;
      column.cx = 100;
      ::SendMessageA(h, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    }
    for (size_t i = 0; i < Items.size(); ++i) {
      const std::wstring caption = AnsiToWide(Items[i].first);
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_IMAGE;
      item.iItem = static_cast<int>(i);
      item.pszText = const_cast<wchar_t*>(caption.c_str());
      item.iImage = Items[i].second;
      ::SendMessageW(h, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // One column as wide as the list (the report view's only column).
    ::SendMessageA(h, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
    // The list arranges its items again for the current view.
    SetView(LVS_LIST);
    SetView(View);
    ::SendMessageA(h, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(h, nullptr, TRUE);
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TSystemControl::CreateParams(params);
    params.Style = (params.Style & ~static_cast<DWORD>(LVS_TYPEMASK)) | View;
  }
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    ::SendMessageA(WindowHandle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER, LVS_EX_DOUBLEBUFFER);
    Load();
  }

 private:
  HIMAGELIST FLarge = nullptr;
  HIMAGELIST FSmall = nullptr;
};

// A 24-bit picture of the given size.
HBITMAP NewBitmap(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// A white silhouette (a skin's icons made for the title bars of Windows 10, which tint them)
// drawn in a colour over what is there: as it is, white on the light button, it would not show.
void DrawSilhouette(HDC dc, int left, int top, HICON icon, int width, int height, COLORREF colour) {
  const BITMAPINFO info = TopDown32BitDibInfo(width, height);
  void* bits = nullptr;
  TUniqueGdiObject glyph(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  HDC memory = ::CreateCompatibleDC(dc);
  if (!glyph || !bits || !memory) {
    if (memory) ::DeleteDC(memory);
    return;
  }
  const HGDIOBJ old = ::SelectObject(memory, glyph.get());
  ::DrawIconEx(memory, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
  ::GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Over black, a white glyph's brightness is how much of the pixel it covers.
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      const int cover = std::max({int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)});
      if (cover == 0) continue;
      const COLORREF under = ::GetPixel(dc, left + x, top + y);
      const auto mix = [&](int shift) {
        const int a = (under >> shift) & 0xFF, b = (colour >> shift) & 0xFF;
        return static_cast<COLORREF>((a * (255 - cover) + b * cover + 127) / 255) << shift;
      };
      ::SetPixel(dc, left + x, top + y, mix(0) | mix(8) | mix(16));
    }
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

// The key colour, then the background stretched over the whole picture (a push-button frame
// without one), then the icon at its own size in the middle (a silhouette in the button text
// colour).
void DrawPreview(HBITMAP bitmap, int width, int height, const skins::TSkinIcon& icon, const skins::TSkinIcon* background,
                 bool silhouette) {
  const auto preview = [](const skins::TSkinIcon& image) {
    return TPreviewImage{reinterpret_cast<HICON>(image.Handle()), image.Width(), image.Height()};
  };
  const TPreviewImage back = background && background->Handle() ? preview(*background) : TPreviewImage{};
  // A silhouette goes over the finished face by itself.
  DrawIconPreview(silhouette ? TPreviewImage{} : preview(icon), back.Icon ? &back : nullptr, bitmap, kKey);
  if (!silhouette) return;
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) return;
  const HGDIOBJ old = ::SelectObject(dc, bitmap);
  const POINT at = IconPreviewOrigin(width, height, icon.Width(), icon.Height());
  DrawSilhouette(dc, at.x, at.y, reinterpret_cast<HICON>(icon.Handle()), icon.Width(), icon.Height(),
                 ::GetSysColor(COLOR_BTNTEXT));
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
}

// The buttons the strip shows: five that the default rule offers.
const char* const kStripGlyphs[] = {"MINTOTRAY", "WINDOWROLLUP", "STAYONTOPOFF", "SENDTOBOTTOM", "GHOSTON"};
constexpr int kStripGap = 1;

SIZE StripButtonSize() {
  SIZE inner{};
  GetSystemCaptionButtonInnerSize(false, inner);
  return {std::max<LONG>(12, inner.cx), std::max<LONG>(12, inner.cy)};
}

// The skin's own face: its plain background when it draws one itself, else its composited one of
// the button's place in the group, else the one the visual style lends it.
const skins::TSkinIcon* Background(skins::TSkinManager& manager, const char* state, int index) {
  const std::string plain = std::string("CAPTIONBUTTONBACKGROUND") + state;
  bool ownPlain = false;
  for (const auto& [name, file] : manager.Names())
    if (SameTextAscii(name, plain)) ownPlain = !file.empty() && !SameTextAscii(file, "-system-");
  if (ownPlain)
    if (const auto* icon = manager.GetIcon(plain)) return icon;
  const char* part = index == 0 ? "_DWM_LEFT" : index == 4 ? "_DWM_RIGHT" : "_DWM";
  if (const auto* icon = manager.GetIcon(plain + part)) return icon;
  if (const auto* icon = manager.GetIcon(plain + "_DWM")) return icon;
  return manager.GetIcon(plain);
}

// A list view of one column: the strips are the rows' pictures, the display names their texts.
class TPickerList : public TSystemControl {
 public:
  TPickerList()
      : TSystemControl(WC_LISTVIEWA, LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                       WS_EX_CLIENTEDGE) {
    SetTabStop(true);
  }
  ~TPickerList() override {
    if (FImages) ::ImageList_Destroy(FImages);
  }
  std::function<void(int)> OnPick;
  std::function<void()> OnLoaded;  // the rows exist: the current skin's row can be selected
  bool Loading = false;

  void Load() {
    if (!HandleAllocated()) return;
    HWND h = WindowHandle();
    Loading = true;
    ::SendMessageA(h, LVM_DELETEALLITEMS, 0, 0);
    if (FImages) ::ImageList_Destroy(FImages);
    const SIZE strip = SkinStripSize();
    FImages = ::ImageList_Create(strip.cx, strip.cy, ILC_COLOR32, 0, 12);
    for (const std::string& skin : skins::BuiltInSkinNames()) {
      const BITMAPINFO info = TopDown32BitDibInfo(strip.cx, strip.cy);
      void* bits = nullptr;
      TUniqueGdiObject bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
      HDC dc = ::CreateCompatibleDC(nullptr);
      if (bitmap && dc) {
        const HGDIOBJ old = ::SelectObject(dc, bitmap.get());
        skins::TSkinManager manager(skins::WindowsSkinImages());
        manager.LoadSkin(skin);
        DrawSkinStrip(dc, 0, 0, manager, 0);
        ::GdiFlush();
        // Opaque all over: the list draws the picture as it is.
        for (int i = 0; i < strip.cx * strip.cy; ++i) static_cast<uint32_t*>(bits)[i] |= 0xFF000000u;
        ::SelectObject(dc, old);
        ::ImageList_Add(FImages, static_cast<HBITMAP>(bitmap.get()), nullptr);
      }
      if (dc) ::DeleteDC(dc);
    }
    ::SendMessageA(h, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(FImages));
    if (::SendMessageA(h, LVM_GETCOLUMNWIDTH, 0, 0) == 0) {
      LVCOLUMNA column{};
      column.mask = LVCF_WIDTH;
      column.cx = 100;
      ::SendMessageA(h, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    }
    const auto& names = skins::BuiltInSkinNames();
    for (size_t i = 0; i < names.size(); ++i) {
      const std::wstring caption = AnsiToWide(skins::BuiltInSkinDisplayName(names[i]));
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_IMAGE;
      item.iItem = static_cast<int>(i);
      item.pszText = const_cast<wchar_t*>(caption.c_str());
      item.iImage = static_cast<int>(i);
      ::SendMessageW(h, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // As wide as the widest row (strip and name) while the list has no width of its own yet.
    ::SendMessageA(h, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    FitColumn();
    Loading = false;
  }
  // The one column as wide as the list: a narrow list shows a long name cut short rather than
  // a sideways scroll bar over its rows.
  void FitColumn() {
    if (!HandleAllocated()) return;
    RECT client{};
    ::GetClientRect(WindowHandle(), &client);
    if (client.right > 0) ::SendMessageA(WindowHandle(), LVM_SETCOLUMNWIDTH, 0, client.right);
  }
  void Select(int row) {
    if (!HandleAllocated()) return;
    Loading = true;
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    ::SendMessageA(WindowHandle(), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&item));
    if (row >= 0) {
      item.state = LVIS_SELECTED | LVIS_FOCUSED;
      ::SendMessageA(WindowHandle(), LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
      ::SendMessageA(WindowHandle(), LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
    }
    Loading = false;
  }

 protected:
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    ::SendMessageA(WindowHandle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT,
                   LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
    Load();
    if (OnLoaded) OnLoaded();
  }
  void WndProc(TWindowMessage& message) override {
    TSystemControl::WndProc(message);
    if (message.Msg == WM_SIZE) FitColumn();
  }
  bool NotifyReflect(NMHDR& header, LRESULT& result) override {
    if (header.code == static_cast<UINT>(LVN_ITEMCHANGED)) {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      if (!Loading && (change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) &&
          !(change.uOldState & LVIS_SELECTED) && change.iItem >= 0 && OnPick)
        OnPick(change.iItem);
      result = 0;
      return true;
    }
    return TSystemControl::NotifyReflect(header, result);
  }

 private:
  HIMAGELIST FImages = nullptr;
};

}  // namespace

SIZE SkinStripSize() {
  const SIZE button = StripButtonSize();
  return {5 * button.cx + 4 * kStripGap + 4, button.cy + 4};
}

void DrawSkinStrip(HDC dc, int left, int top, skins::TSkinManager& manager, int state) {
  const SIZE size = SkinStripSize(), button = StripButtonSize();
  // The title bar under the buttons: what a see-through background lets show.
  const COLORREF caption = ::GetSysColor(COLOR_ACTIVECAPTION);
  const COLORREF gradient = ::GetSysColor(COLOR_GRADIENTACTIVECAPTION);
  for (int x = 0; x < size.cx; ++x) {
    const auto mix = [&](int shift) {
      const int a = (caption >> shift) & 0xFF, b = (gradient >> shift) & 0xFF;
      return static_cast<COLORREF>((a * (size.cx - 1 - x) + b * x) / std::max<int>(1, size.cx - 1)) << shift;
    };
    TUniqueGdiObject brush(::CreateSolidBrush(mix(0) | mix(8) | mix(16)));
    RECT column{left + x, top, left + x + 1, top + size.cy};
    ::FillRect(dc, &column, static_cast<HBRUSH>(brush.get()));
  }
  const char* stateName = state == 2 ? "_DOWN" : state == 1 ? "_HOT" : "";
  const bool silhouettes = manager.DesaturatedIcons();
  for (int i = 0; i < 5; ++i) {
    RECT face{left + 2 + i * (button.cx + kStripGap), top + 2, 0, 0};
    face.right = face.left + button.cx;
    face.bottom = face.top + button.cy;
    const skins::TSkinIcon* background = Background(manager, stateName, i);
    if (background && background->Handle()) {
      // As the title bar draws it: a background with margins below 2 spreads over them.
      const int margins = std::clamp(background->Margins(), -8, 2);
      RECT spread = face;
      ::InflateRect(&spread, (2 - margins) / 2, (2 - margins) / 2);
      ::DrawIconEx(dc, spread.left, spread.top, reinterpret_cast<HICON>(background->Handle()),
                   spread.right - spread.left, spread.bottom - spread.top, 0, nullptr, DI_NORMAL);
    } else {
      ::DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (state == 2 ? DFCS_PUSHED : 0));
    }
    const skins::TSkinIcon* icon = manager.GetIcon(kStripGlyphs[i]);
    if (!icon || !icon->Handle()) continue;
    HICON glyph = reinterpret_cast<HICON>(state != 0 && icon->InvertedHandle() ? icon->InvertedHandle() : icon->Handle());
    const int x = face.left + (button.cx - icon->Width()) / 2 + (state == 2 && !background ? 1 : 0);
    const int y = face.top + (button.cy - icon->Height()) / 2 + (state == 2 && !background ? 1 : 0);
    if (silhouettes)
      DrawSilhouette(dc, x, y, glyph, icon->Width(), icon->Height(), ::GetSysColor(COLOR_BTNTEXT));
    else
      ::DrawIconEx(dc, x, y, glyph, icon->Width(), icon->Height(), 0, nullptr, DI_NORMAL);
  }
}

bool IsPreviewableSkinName(const std::string& name) {
  if (IsDefaultSkinName(name)) return true;
  if (name.size() > 4 && SameTextAscii(name.substr(0, 4), "res:"))
    return name.find_first_of("\\/:", 4) == std::string::npos;
  if (name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string::npos;
}

void TUISkinPreviewControl::SetSkinCheck(TSkinCheck check) { g_skinCheck = check ? check : &CheckSkinPackage; }

TUISkinPreviewControl::TUISkinPreviewControl() : FManager(std::make_unique<skins::TSkinManager>(skins::WindowsSkinImages())) {
  FTypeName = "skinpreview";
  AddParam("skin", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("use_default_skin", Variant(true), BOM_PARAM_STORED);
  AddParam("ViewStyle", Variant(std::string("vsList")), BOM_PARAM_STORED);
  AddParam("skin_changed", Variant(false), BOM_PARAM_STORED);
}

TUISkinPreviewControl::~TUISkinPreviewControl() = default;

std::unique_ptr<IControlWidget> TUISkinPreviewControl::CreateVCLControl() {
  return WrapFormsControl(std::make_unique<TPreviewList>());
}

HWND TUISkinPreviewControl::ListWindow() const {
  auto* list = dynamic_cast<TPreviewList*>(FormsControlOf(FWidget.get()));
  return list && list->HandleAllocated() ? list->WindowHandle() : nullptr;
}

void TUISkinPreviewControl::Realize() {
  TUIControl::Realize();
  RefreshParam("ViewStyle");
  if (GetUIElement()) Rebuild();
  SetParamSilently("skin_changed", Variant(false));
}

void TUISkinPreviewControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  auto* list = dynamic_cast<TPreviewList*>(FormsControlOf(FWidget.get()));
  if (!list || !GetUIElement() || FRebuilding) return;
  if (SameTextAscii(name, "ViewStyle")) {
    list->SetView(ViewStyleBits(newValue.AsString()));
    return;
  }
  const bool changedFlag = SameTextAscii(name, "skin_changed");
  if (!changedFlag && !SameTextAscii(name, "skin") && !SameTextAscii(name, "use_default_skin") &&
      !SameTextAscii(name, "UIElement"))
    return;
  if (changedFlag && !newValue.ToBooleanDef(false)) return;
  Rebuild();
  if (changedFlag) SetParamSilently("skin_changed", Variant(false));
}

bool TUISkinPreviewControl::Rebuild() {
  auto* list = dynamic_cast<TPreviewList*>(FormsControlOf(FWidget.get()));
  IUIElementPtr element = GetUIElement();
  if (!list || !element) return false;
  const std::string name = BoolParam("use_default_skin", true) ? std::string() : GetParamStr("skin");
  if (!IsDefaultSkinName(name) && (!IsPreviewableSkinName(name) || !g_skinCheck(name))) return false;
  FRebuilding = true;
  try {
    FManager->LoadSkin(name);
    SIZE inner{};
    GetSystemCaptionButtonInnerSize(false, inner);
    const int largeW = std::max<int>(1, inner.cx - 4), largeH = std::max<int>(1, inner.cy - 4);
    const int smallW = ::GetSystemMetrics(SM_CXSMSIZE), smallH = ::GetSystemMetrics(SM_CYSMSIZE);
    HIMAGELIST large = ::ImageList_Create(largeW, largeH, ILC_COLOR24 | ILC_MASK, 0, 8);
    HIMAGELIST small = ::ImageList_Create(smallW, smallH, ILC_COLOR24 | ILC_MASK, 0, 8);
    list->Items.clear();
    const skins::TSkinIcon* background = FManager->GetIcon("CAPTIONBUTTONBACKGROUND");
    const bool silhouettes = FManager->DesaturatedIcons();
    for (const auto& entry : FManager->Names()) {
      const std::string param = kIconValuePrefix + entry.first;
      if (!FParams.HasParam(param)) continue;
      const skins::TSkinIcon* icon = FManager->GetIcon(entry.first);
      if (!icon || !icon->Handle()) continue;
      TUniqueGdiObject largeBitmap(NewBitmap(largeW, largeH));
      DrawPreview(static_cast<HBITMAP>(largeBitmap.get()), largeW, largeH, *icon, background, silhouettes);
      const int index = ::ImageList_AddMasked(large, static_cast<HBITMAP>(largeBitmap.get()), kKey);
      list->Items.emplace_back(PictureCaption(element, param, entry.first), index);
      TUniqueGdiObject smallBitmap(NewBitmap(smallW, smallH));
      DrawPreview(static_cast<HBITMAP>(smallBitmap.get()), smallW, smallH, *icon, background, silhouettes);
      ::ImageList_AddMasked(small, static_cast<HBITMAP>(smallBitmap.get()), kKey);
      int w = 0, h = 0;
      TUniqueIcon smallIcon(skins::BitmapToIcon(static_cast<HBITMAP>(smallBitmap.get()), w, h, -1, kKey));
      std::string text;
      skins::IconToImageSource(smallIcon.get(), std::string(), std::string(), text, -1);
      SetParam(param, Variant(text));
      if (element->ParamExists(param))
        element->SetParam(param, Variant(text));
      else
        element->AddParam(param, Variant(text), 0);
    }
    list->SetImages(large, small);
    list->Load();
    ++FRebuilds;
  } catch (...) {
    FRebuilding = false;
    throw;
  }
  FRebuilding = false;
  return true;
}

TUISkinPickerControl::TUISkinPickerControl() {
  FTypeName = "skinpicker";
  AddParam("skin", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("use_default_skin", Variant(true), BOM_PARAM_STORED);
}

TUISkinPickerControl::~TUISkinPickerControl() = default;

std::unique_ptr<IControlWidget> TUISkinPickerControl::CreateVCLControl() {
  auto list = std::make_unique<TPickerList>();
  list->OnPick = [this](int row) { Picked(row); };
  list->OnLoaded = [this] { ShowSelection(); };
  return WrapFormsControl(std::move(list));
}

HWND TUISkinPickerControl::ListWindow() const {
  auto* list = dynamic_cast<TPickerList*>(FormsControlOf(FWidget.get()));
  return list && list->HandleAllocated() ? list->WindowHandle() : nullptr;
}

void TUISkinPickerControl::Realize() {
  TUIControl::Realize();
  ShowSelection();
}

void TUISkinPickerControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FSelecting && (SameTextAscii(name, "skin") || SameTextAscii(name, "use_default_skin"))) ShowSelection();
}

void TUISkinPickerControl::ShowSelection() {
  auto* list = dynamic_cast<TPickerList*>(FormsControlOf(FWidget.get()));
  if (!list) return;
  int row = -1;
  if (!BoolParam("use_default_skin", true)) {
    const auto& names = skins::BuiltInSkinNames();
    for (size_t i = 0; i < names.size(); ++i)
      if (SameTextAscii(names[i], GetParamStr("skin"))) row = static_cast<int>(i);
  }
  list->Select(row);
}

void TUISkinPickerControl::Picked(int row) {
  const auto& names = skins::BuiltInSkinNames();
  if (row < 0 || static_cast<size_t>(row) >= names.size()) return;
  FSelecting = true;
  try {
    InControlUndoGroup(*this, [&] {
      SetParam("skin", Variant(names[row]));
      SetParam("use_default_skin", Variant(false));
    });
  } catch (...) {
    FSelecting = false;
    throw;
  }
  FSelecting = false;
}

void RegisterUISkinPreviewClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIControlClasses();
    RegisterObjectClass<TUISkinPreviewControl>("skinpreview");
    RegisterObjectClass<TUISkinPickerControl>("skinpicker");
  });
}
