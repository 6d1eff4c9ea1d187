// Drawing of owner-drawn menu items: an image column (the visual style's "ExplorerBar" group
// header where styles are on), a selection frame, check marks, separators, captions and
// shortcut texts, all scaled to the DPI of the monitor the menu opens on. The menu layer that
// owns the items hands each WM_MEASUREITEM and WM_DRAWITEM to these routines.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <utility>
#include <vector>

#include "skins/ThemedMenuMetrics.h"

namespace skins {

struct TMenuScale {
  double Scale = 1.0;    // monitor DPI / system DPI
  double Scale96 = 1.0;  // monitor DPI / 96
};
// The DPI of the monitor at the point (the menu's own window's monitor when it has one).
TMenuScale GetMenuScale(HWND menuWindow, POINT at);
// The system's menu font at the scale (made again only when the scale changes), selected into
// the DC; the stock system font when the metrics cannot be read.
void SelectMenuFont(HDC dc, double scale);
void FreeMenuFont();

struct TMenuItemDraw {
  TMenuItemFacts Facts;
  HIMAGELIST Images = nullptr;
  bool MainMenuBarItem = false;  // a top-level item of a main menu
  bool HasBitmap = false;
  bool Enabled = true;
  bool Checked = false;
  bool Default = false;
};

void MeasureThemedMenuItem(HDC dc, const TMenuItemDraw& item, const TMenuScale& scale, int& width, int& height);
// theme: visual-style data of class "ExplorerBar", or none.
void DrawThemedMenuItem(HDC dc, const RECT& rect, const TMenuItemDraw& item, bool selected, const TMenuScale& scale,
                        HANDLE theme);

// The window that receives the menu messages of the program's owner-drawn popup menus and
// measures and paints their items. The menu layer registers each menu with a lookup that
// describes an item by its command id.
class TThemedPopupList {
 public:
  using TLookup = std::function<bool(UINT itemId, TMenuItemDraw& item)>;
  TThemedPopupList();
  ~TThemedPopupList();
  TThemedPopupList(const TThemedPopupList&) = delete;
  TThemedPopupList& operator=(const TThemedPopupList&) = delete;

  // The calling thread's list, made at its first use and kept until the thread ends: making a
  // top-level window for every showing cost more than the rest of opening a long menu.
  static TThemedPopupList& ForThisThread();

  HWND Window() const { return FWindow; }
  // A menu about to be shown (what earlier showings measured is forgotten: the new one may open
  // on another monitor or after a settings change).
  void Add(HMENU menu, TLookup lookup);
  void Remove(HMENU menu);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  bool Find(UINT itemId, TMenuItemDraw& item) const;
  HANDLE Theme();
  void CloseTheme();
  // Measures an item with what the first measure of this list gathered: a list lives for one
  // showing of a menu, which opens at one place with one set of system metrics.
  void Measure(const TMenuItemDraw& item, POINT at, int& width, int& height);
  TMenuScale DrawScale(POINT at);
  HWND FWindow = nullptr;
  std::vector<std::pair<HMENU, TLookup>> FMenus;
  HANDLE FTheme = nullptr;
  bool FOpened = false;
  HDC FMeasureDc = nullptr;
  HGDIOBJ FMeasureDcFont = nullptr;
  bool FMeasured = false;
  TMenuScale FMeasureScale;
  TMenuMeasure FMeasure;
  bool FHaveDrawScale = false;
  TMenuScale FDrawScale;
};

}  // namespace skins
