// The widgets of the navigation controls, drawn by us on the form library: the style manager (no
// window; it hands its colour scheme and fonts to the widgets linked to it), the header bar, the
// pane with its pages and buttons, the collapsible task bar and the scrolling column of bars; the
// window picker's widget over the form library's picker; and the Windows sources of the seams the
// controls use (menu animation, visual style names, picked windows' records, hiding the
// program's windows while the user aims).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_NavControls.h"

// The widget of "navpanel", "navpage", "navpanelheader", "navpanelstylemanager", "xpbars",
// "xpbar" or "findwindow"; nullptr for other kinds.
std::unique_ptr<IControlWidget> CreateNavWidget(const std::string& kind);
// Installs the Windows sources of the navigation and picker controls' seams.
void InstallNavWidgets();

// Hides the visible top-level windows of the calling thread and gives back what shows exactly
// those again (windows destroyed meanwhile are skipped).
std::function<void()> HideThreadWindows();

// For tests: the colour at the middle of a widget's header (bar, header bar, pane) as painted
// now, and the windows of the drawn widgets.
HWND NavWidgetWindow(IControlWidget* widget);
