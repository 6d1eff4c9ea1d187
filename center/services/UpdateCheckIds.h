// Control identifiers of the update dialog (shared by the dialog resource and its code).
#pragma once

#define IDC_UPDATE_PICTURE 1000
#define IDC_UPDATE_STATUS 1001
#define IDC_UPDATE_LINK 1002
#define IDC_UPDATE_SETTINGS 1003
