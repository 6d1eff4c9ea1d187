// The widgets of the list view and tree view controls on the system's report list and tree: each
// a form-library control wrapped as a control widget (the form library's generic wrapper) that
// also offers the list or tree seam of BOM_UI_ListView.h / BOM_UI_TreeView.h.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "config/controls/BOM_UI_Controls.h"
#include "config/forms/Controls.h"

// The widget of "listview" or "treeview"; nullptr for other kinds.
std::unique_ptr<IControlWidget> CreateListWidget(const std::string& kind);
// The form-library control behind a list or tree widget; nullptr for another widget.
TWinControl* ListWindowOf(IControlWidget* widget);
