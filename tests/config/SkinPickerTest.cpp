// The built-in skins as the skin picker shows them: each skin's strip of five buttons in the
// normal, hot and pressed states matches its picture and differs from every other skin's, and a
// real click on a skin's row picks it.
//
// The strips are drawn into a bitmap in this process: they are the picker's own drawing of the
// skins' pictures, and a composited skin's see-through faces blend over the strip's caption colour
// there, where a per-pixel-alpha window would capture as black under Wine.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_SkinPreview.h"
#include "config/controls/UIControlWidgets.h"
#include "objectmodel/core/BOMObjects.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "skins/GdiPlus.h"
#include "skins/SkinImages.h"
#include "support/DibInfo.h"
#include "support/Handles.h"
#include "tests/config/FormsTestKit.h"
#include "tests/config/GoldenImage.h"
#include "tests/config/UIDescriptionForm.h"
#include "tests/testlib/WinTest.h"

using namespace formstest;

namespace {

// The skin manager as the picker's: the running system's pictures, no visual style here.
TPixels StripsOf(const std::string& skin) {
  skins::TSkinManager manager(skins::WindowsSkinImages());
  manager.LoadSkin(skin);
  const SIZE strip = SkinStripSize();
  const BITMAPINFO info = TopDown32BitDibInfo(strip.cx, strip.cy * 3);
  void* bits = nullptr;
  TUniqueGdiObject bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  HDC dc = ::CreateCompatibleDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, bitmap.get());
  for (int state = 0; state < 3; ++state) DrawSkinStrip(dc, 0, state * strip.cy, manager, state);
  ::GdiFlush();
  TPixels pixels{strip.cx, strip.cy * 3, {}};
  const auto* p = static_cast<const uint32_t*>(bits);
  pixels.Data.assign(p, p + size_t(strip.cx) * strip.cy * 3);
  for (auto& v : pixels.Data) v &= 0xFFFFFF;
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return pixels;
}

TEST(SkinPicker, EverySkinDrawsItsOwnButtonsInEachState) {
  skins::TGdiplusStartup gdiplus;
  std::map<std::string, TPixels> strips;
  for (const std::string& skin : skins::BuiltInSkinNames()) {
    strips[skin] = StripsOf(skin);
    const TPixels& seen = strips[skin];
    // A pressed button never looks like a released one (a hot one looks like a normal one only on
    // a push-button face, as in a classic title bar).
    const size_t third = seen.Data.size() / 3;
    const std::vector<uint32_t> normal(seen.Data.begin(), seen.Data.begin() + third),
        down(seen.Data.begin() + 2 * third, seen.Data.end());
    EXPECT_NE(normal, down) << skin;
    EXPECT_EQ(CompareWithGolden(std::string(ZQ_SOURCE_DIR) + "/tests/config/data/skin_" + skin + ".bmp", "skin_" + skin,
                                seen),
              "")
        << skin;
  }
  // No skin looks like another: the green and media-center XP skins too, which take the blue
  // one's glyphs.
  for (const auto& [a, pa] : strips)
    for (const auto& [b, pb] : strips)
      if (a < b) {
        EXPECT_NE(pa.Data, pb.Data) << a << " looks like " << b;
      }
}

class TPickerForm : public TDescriptionForm {
 public:
  TPickerForm()
      : TDescriptionForm(R"(<control name="root"><content>
          <control name="picker" type="skinpicker" Align="alClient" use_default_skin="-1">
            <writers><content>
              <dataflow name="skin" type="writer" SourceParam="skin" TargetObject="uielement" TargetParam="skin"/>
              <dataflow name="use_default_skin" type="writer" SourceParam="use_default_skin" TargetObject="uielement"
                        TargetParam="use_default_skin"/>
            </content></writers>
          </control>
        </content></control>)",
                         {40, 40, 360, 400}, "Skins") {}
  TUISkinPickerControl* Picker() const {
    return dynamic_cast<TUISkinPickerControl*>(Root->FindObject("picker").get());
  }
};

std::string RowText(HWND list, int row) {
  char text[128] = {};
  LVITEMA item{};
  item.iSubItem = 0;
  item.pszText = text;
  item.cchTextMax = sizeof(text);
  ::SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

int SelectedRow(HWND list) {
  return static_cast<int>(::SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

TEST(SkinPicker, ARealClickOnASkinPicksIt) {
  skins::TGdiplusStartup gdiplus;
  RegisterUISkinPreviewClass();
  RegisterUIDataflowClasses();
  InstallFormsWidgets();
  TPickerForm form;
  auto* picker = form.Picker();
  ASSERT_TRUE(picker);
  // The rule's caption buttons, which the picker writes to.
  auto element = std::make_shared<TUIElement>();
  element->AddParam("skin", Variant(std::string()), 0);
  element->AddParam("use_default_skin", Variant(true), 0);
  picker->SetParam("UIElement", Variant(std::static_pointer_cast<IBOMObject>(element)));
  Settle();
  HWND list = picker->ListWindow();
  ASSERT_TRUE(list);
  const auto& names = skins::BuiltInSkinNames();
  ASSERT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), LRESULT(names.size()));
  int blue = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(RowText(list, int(i)), skins::BuiltInSkinDisplayName(names[i]));
    if (names[i] == "Office2007_Blue") blue = int(i);
  }
  ASSERT_GE(blue, 0);
  EXPECT_EQ(SelectedRow(list), -1) << "the default skin picks no row";

  ::SendMessageA(list, LVM_ENSUREVISIBLE, WPARAM(blue), FALSE);
  Settle();
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  ASSERT_TRUE(::SendMessageA(list, LVM_GETITEMRECT, WPARAM(blue), reinterpret_cast<LPARAM>(&row)));
  // On the row's strip of buttons.
  POINT at{row.left + 4 + SkinStripSize().cx / 2, (row.top + row.bottom) / 2};
  ::ClientToScreen(list, &at);
  Click(at);
  ASSERT_TRUE(PumpFormsUntil([&] { return picker->GetParamStr("skin") == "Office2007_Blue"; }))
      << "selected row " << SelectedRow(list) << ", clicked at " << at.x << "," << at.y << " in front "
      << form.InFront;
  EXPECT_FALSE(picker->GetParam("use_default_skin").ToBooleanDef(true));
  EXPECT_EQ(SelectedRow(list), blue);
  EXPECT_EQ(element->GetParamStr("skin"), "Office2007_Blue");
  EXPECT_FALSE(element->GetParam("use_default_skin").ToBooleanDef(true));

  // A skin set from outside (the rule's own) selects its row; the default skin none.
  picker->SetParam("skin", Variant(std::string("Luna_Metallic")));
  EXPECT_EQ(RowText(list, SelectedRow(list)), "XP Metallic Theme RC1");
  picker->SetParam("use_default_skin", Variant(true));
  EXPECT_EQ(SelectedRow(list), -1);
  EXPECT_EQ(picker->GetParamStr("skin"), "Luna_Metallic") << "only a click picks";

  picker->SetParam("use_default_skin", Variant(false));
  picker->SetParam("skin", Variant(std::string("Office2007_Blue")));
  ::SendMessageA(list, LVM_ENSUREVISIBLE, 0, FALSE);
  Settle();
  EXPECT_EQ(CompareWithGolden(std::string(ZQ_SOURCE_DIR) + "/tests/config/data/skinpicker.bmp", "skinpicker",
                              Capture(list, false)),
            "");
}

}  // namespace
