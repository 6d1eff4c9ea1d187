// The widgets of the toolbar, the menus of tool items, the read-only rich text, the icon and the
// status line, on the system's toolbar and rich-edit controls and the form library.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "config/forms/Menus.h"

// The widget of "toolbar", "richedit", "icon" or "statusbar"; nullptr for other kinds.
std::unique_ptr<IControlWidget> CreateToolBarWidget(const std::string& kind);

// A toolbar button's tooltip: its hint, led by its text (without the accelerator mark) when the bar
// does not draw that text; the text alone when there is no hint.
std::string ToolTipText(const std::string& caption, const std::string& hint, bool captionDrawn);

// A popup menu of the form library whose entries tool items make. Entries outlive nothing: once
// the holder drops its menu they report dead and their items forget them.
class TToolMenuHolder {
 public:
  TToolMenuHolder();
  ~TToolMenuHolder();
  TToolMenuHolder(const TToolMenuHolder&) = delete;
  TToolMenuHolder& operator=(const TToolMenuHolder&) = delete;
  // Drops the menu and makes an empty one; the host adds entries to it.
  IToolEntryHost& Reset();
  TPopupMenu* Menu() const { return FMenu.get(); }

 private:
  std::unique_ptr<TPopupMenu> FMenu;
  std::shared_ptr<int> FAlive;
  std::unique_ptr<IToolEntryHost> FHost;
};
