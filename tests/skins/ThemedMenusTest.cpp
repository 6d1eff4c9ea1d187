// Owner-drawn menu items drawn into a bitmap: separators, selection frames, the image column.
#include <gtest/gtest.h>

#include "skins/ThemedMenus.h"
#include "support/Handles.h"

using namespace skins;

namespace {

struct TSurface {
  HDC Dc = ::CreateCompatibleDC(nullptr);
  TUniqueGdiObject Bitmap;
  HGDIOBJ Old;
  TSurface(int w, int h) : Bitmap(::CreateBitmap(w, h, 1, 32, nullptr)) { Old = ::SelectObject(Dc, Bitmap.get()); }
  ~TSurface() {
    ::SelectObject(Dc, Old);
    ::DeleteDC(Dc);
  }
  COLORREF At(int x, int y) { return ::GetPixel(Dc, x, y); }
};

TMenuColors Colours(bool themed) { return ChooseMenuColors(themed, [](int i) { return uint32_t(::GetSysColor(i)); }); }

TEST(ThemedMenus, SeparatorAndSelectionAreDrawnInTheirColours) {
  const TMenuScale scale;
  TMenuItemDraw separator;
  separator.Facts.Caption = L"-";
  TSurface s(100, 9);
  DrawThemedMenuItem(s.Dc, {0, 0, 100, 9}, separator, false, scale, nullptr);
  const TMenuColors classic = Colours(false);
  EXPECT_EQ(s.At(50, 4), classic.Separator);
  EXPECT_EQ(s.At(50, 1), classic.Window);
  EXPECT_EQ(s.At(5, 1), classic.Menu);   // the image column, 16 wide without images
  EXPECT_EQ(s.At(20, 4), classic.Window);  // the line starts 7 into the text area

  TMenuItemDraw item;
  item.Facts.Caption = L"Open";
  TSurface t(100, 20);
  DrawThemedMenuItem(t.Dc, {0, 0, 100, 20}, item, true, scale, nullptr);
  const COLORREF frame = t.At(0, 0);
  EXPECT_TRUE(frame == classic.SelectedText || frame == Colours(true).SelectedText);
  int w = 0, h = 0;
  MeasureThemedMenuItem(t.Dc, separator, scale, w, h);
  EXPECT_EQ(w, -2);
  EXPECT_EQ(h, 5);
  FreeMenuFont();
}

TEST(ThemedMenus, PopupListAnswersTheMenuMessagesOfItsMenus) {
  TThemedPopupList list;
  ASSERT_NE(list.Window(), nullptr);
  HMENU menu = ::CreatePopupMenu();
  list.Add(menu, [](UINT id, TMenuItemDraw& item) {
    if (id != 7) return false;
    item.Facts.Caption = L"-";
    return true;
  });
  MEASUREITEMSTRUCT measure{ODT_MENU, 0, 7, 0, 0, 0};
  EXPECT_TRUE(::SendMessageW(list.Window(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)));
  EXPECT_EQ(measure.itemWidth, 0u);  // -2 reported as none
  EXPECT_GE(measure.itemHeight, 5u);
  MEASUREITEMSTRUCT unknown{ODT_MENU, 0, 8, 0, 0, 0};
  EXPECT_FALSE(::SendMessageW(list.Window(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&unknown)));

  TSurface s(100, 9);
  DRAWITEMSTRUCT draw{ODT_MENU, 0, 7, ODA_DRAWENTIRE, 0, reinterpret_cast<HWND>(menu), s.Dc, {0, 0, 100, 9}, 0};
  EXPECT_TRUE(::SendMessageW(list.Window(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)));
  EXPECT_EQ(s.At(50, 4), Colours(false).Separator);
  list.Remove(menu);
  EXPECT_FALSE(::SendMessageW(list.Window(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)));
  ::DestroyMenu(menu);
  FreeMenuFont();
}

}  // namespace
