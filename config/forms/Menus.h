// Popup menus on Win32 menus: a tree of items, each with a caption ("-" is a separator), a
// short-cut, check and enabled state and a click event.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "config/forms/Controls.h"

class TImageList;

// Key code in the low byte (the virtual key), modifiers above.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
// One definition for the form menus and the command descriptions: support/MenuShortCuts.cpp.
TShortCut ShortCut(WORD key, TShiftState shift);
// The short-cut a key message stands for (the keyboard's modifiers now).
TShortCut ShortCutFromMessage(const MSG& message);

class TMenuItem : public TComponent {
 public:
  std::string Caption;
  TShortCut ShortCut = 0;
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
  bool RadioItem = false;
  int ImageIndex = -1;
  TNotifyEvent OnClick;

  TMenuItem& Add(const std::string& caption);
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const { return FItems[index].get(); }
  TMenuItem* Parent() const { return FParent; }
  void Clear() { FItems.clear(); }
  bool IsSeparator() const { return Caption == "-"; }
  virtual void Click();
  // The visible, enabled item below this one that has the short-cut.
  TMenuItem* FindByShortCut(TShortCut shortCut);

 private:
  TMenuItem* FParent = nullptr;
  std::vector<std::unique_ptr<TMenuItem>> FItems;
};

class TPopupMenu : public TComponent {
 public:
  TMenuItem& Items() { return FItems; }
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool value) { FAutoPopup = value; }
  TImageList* Images = nullptr;
  TNotifyEvent OnPopup;
  // The control the menu was last shown for.
  TControl* PopupComponent() const { return FPopupComponent; }
  // Shows the menu at the screen point and clicks the chosen item; returns it (nullptr when
  // the menu was dismissed).
  TMenuItem* Popup(int x, int y, TControl* forControl = nullptr);
  // Clicks the item with the short-cut of the key message; true when one took it.
  bool IsShortCut(const MSG& message);

 private:
  TMenuItem FItems;
  bool FAutoPopup = true;
  TControl* FPopupComponent = nullptr;
};
