// Control identifiers of the about box (shared by the dialog resource and its code).
#pragma once

#define IDC_ABOUT_PRODUCT 1000
#define IDC_ABOUT_VERSION 1001
#define IDC_ABOUT_NOTICE1 1002
#define IDC_ABOUT_NOTICE2 1003
#define IDC_ABOUT_WEBLINK 1004
#define IDC_ABOUT_MAILLINK 1005
#define IDC_ABOUT_UPDATES 1008
#define IDC_ABOUT_BACK1 1009
#define IDC_ABOUT_BACK2 1010
#define IDC_ABOUT_LOGO 1011
