// The skin preview ("skinpreview"): a read-only list of the caption buttons a skin draws, each
// shown as the skin's button background with the button's icon on it. After every rebuild each
// "IconValue_" + button param of the control (and of its bound element) holds that button's small
// preview as an inline icon text, so other parts of the window can show the current skin's icons.
// Skins load through the skin manager's checked reader and only from the skins folders.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "config/controls/BOM_UI_Controls.h"
#include "skins/SkinManager.h"

// Whether a skin name may be previewed: the default names, "res:" resources and plain names
// (looked up in the program's skins folders). Paths are refused: a stored setting cannot make the
// preview read a file elsewhere.
bool IsPreviewableSkinName(const std::string& name);

class TUISkinPreviewControl : public TUIControl {
 public:
  TUISkinPreviewControl();
  ~TUISkinPreviewControl() override;
  std::string WidgetKind() const override { return "skinpreview"; }
  std::unique_ptr<IControlWidget> CreateVCLControl() override;
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;

  // The list view window (null before the widget exists) and the number of rebuilds done.
  HWND ListWindow() const;
  int RebuildCount() const { return FRebuilds; }
  // Whether a skin with this name would be loaded (tests replace the check of packages).
  using TSkinCheck = bool (*)(const std::string& name);
  static void SetSkinCheck(TSkinCheck check);

 private:
  bool Rebuild();
  std::unique_ptr<skins::TSkinManager> FManager;
  int FRebuilds = 0;
  bool FRebuilding = false;
};

// The skin picker ("skinpicker"): every built-in skin by its display name, each with a strip of
// five of its buttons. A click on a skin sets "skin" to the skin's name and "use_default_skin" to
// false; "skin" set from outside selects its row (none while "use_default_skin" is true).
class TUISkinPickerControl : public TUIControl {
 public:
  TUISkinPickerControl();
  ~TUISkinPickerControl() override;
  std::string WidgetKind() const override { return "skinpicker"; }
  std::unique_ptr<IControlWidget> CreateVCLControl() override;
  void Realize() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;

  // The list view window (null before the widget exists).
  HWND ListWindow() const;

 private:
  void Picked(int row);
  void ShowSelection();
  bool FSelecting = false;
};

// The strip the picker shows for a skin: five buttons side by side as a title bar draws them, in
// one state (0 normal, 1 hot, 2 pressed), over the active caption's colour. The skin's own plain
// backgrounds are taken when it has them, else its composited ones (the first and last buttons in
// their end forms), else those the visual style lends, else a push-button face; white silhouettes
// are drawn in the button text colour.
// A button is (width, height) = the caption button's inner size.
void DrawSkinStrip(HDC dc, int left, int top, skins::TSkinManager& manager, int state);
SIZE SkinStripSize();

void RegisterUISkinPreviewClass();
