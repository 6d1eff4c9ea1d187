#include "support/WindowClassExclusions.h"

#include <string>

const std::string_view kWindowClassExclusionText =
    ";ForegroundStaging;ApplicationManager_ImmersiveShellWindow;OleMainThreadWndClass;"
    "OleMainThreadWndClass 0x######## ;OleDdeWndClass;OleDdeWndClass 0x######## ;"
    "OleObjectRpcWindow;CicMarshalWndClass;DdeCommonWindowClass;DDEMLMom;DDEMLEvent;"
    "CLIPBRDWNDCLASS;CLIPBRDWNDCLASS 0x######## ;ThorConnWndClass;GDI+ Hook Window Class;"
    "WMS ST Notif Class;WMS Idle;MsoStdCompMgr;mspim_wnd32;CLBlockingWnd;"
    "WMS Notif Engine:Dispatch Window Class;OutlookAcctMgrNotificationWindow;"
    "OutlookExpressHiddenWindow;Identity Mgr Notify;ConnectionNotify;DirectDBListenWndProc;"
    "OE ServerQWnd;WAB Notification Engine;OEStoreCleanupThread;CSpThreadTask Window;"
    "SapiTipWorkerClassV1.0;CSpNotify Notify Window;CTrayIconWndClass;CicLoaderWndClass;WorkerW;"
    "URL Moniker Notification Window;IMMIF UI;IME;advert.dll hidden window;"
    "Internet Explorer_Hidden;Auto-Suggest Dropdown;Ghost;PrintUI_QueueCreate;"
    "PrintTray_Notify_WndClass;MS_WebcheckMonitor;Inet Notify_Hidden;"
    "Windows Media Player Library Event Window;TPUtilWindow;TThreadWindow;#43;RnaEngClass;"
    "TapisrvWndClass;TapiDllWinClass;Tsp3216LWindowClass;WAN_Class;UmdmSP Class;HiddenWindowClass;"
    "MsiHiddenWindow;RunDLL;SysFader;SysShadow;SysDragImage;OfficeTooltip;tooltips_class32;"
    "{57554B3D-9B00-49AC-9F77-3273F44826AE};TPUtilWindow-QRV-ACAF45DF-C00A-4DBC-99EA-0E7D92B9DBEC;"
    "TPUtilWindowW-QRV-ACAF45DF-C00A-4DBC-99EA-0E7D92B9DBEC;VT_HoveringButton;"
    "MozillaDropShadowWindowClass;THintWindow;Progman;YoloMouseClass;CursorXP;TApplication;"
    "IDEOwner;WindowsScreenSaverClass;D3DScreenSaverClass;D3DSaverWndClass;DimmedWindowClass;"
    "VelmoraTools_CB_FloatingWindow;VelmoraTools_CB_ToggleWindow;N_FRAME;N_OVERLAY;ROCKETDOCK;"
    "RDIconWnd;WindowRollup_Overlay_Window;MSO_DROPSHADOW_WINDOW_CLASS;"
    "MSO_BORDEREFFECT_WINDOW_CLASS;Blank Screen Saver;MSCTFIME UI;"
    "VelmoraTools_ConsolePatch_ObserverClass;zql_MessengerClientWindow;"
    "zql_ConfigBuilder_MessengerClientWindow;TaskSwitcherWnd;TaskSwitcherOverlayWnd;"
    "MultitaskingViewFrame;VelmoraTools_MultiMonitorTaskbar;VelmoraTools_ScreenSaver;"
    "VelmoraTools_ScreenSaverControlWindow;VelmoraTools_SlideshowScreensaver;"
    "VelmoraTools_ControlCenterHandlerWindow;VelmoraTools_ShellControlCenterHandlerWindow;"
    "VelmoraTools_ControlCenter64HandlerWindow;VelmoraTools_ConfigBuilderHandlerWindow;"
    "VT_AW_NumWindow;VT_MultiPreview;VelmoraTools_RollupOverlay;zql_LocalUnhookWnd;"
    "TUIDummyMainForm;DESKSCAPES;NDesk;MonitorNumber32;MonitorNumberWindow;"
    "TTBXSuggestionPopupWindow;Button;TaskListOverlayWnd;TRovivodOvedoviSettingsForm;"
    "TRovivodOvedoviMonitorForm;GYAZOWIN;SearchPane;VelmoraTools_MouseSonarWindow;_WwP;"
    "SmartDraw.SelectionOverlayClass;Shell_LightDismissOverlay;JRiver Menu Class;VT_AltTabSwitcher;"
    "VT_AltTabSwitcherIcons;VT_ExposeSwitcherWindow;TaskListThumbnailWnd;SpotifyShadow;"
    "VTPanningWindow;CiceroUIWndFrame;";

bool IsExcludedWindowClassName(std::string_view className) {
  if (className.empty() || className.find(';') != std::string_view::npos) return false;
  std::string bracketed;
  bracketed.reserve(className.size() + 2);
  bracketed += ';';
  bracketed += className;
  bracketed += ';';
  return kWindowClassExclusionText.find(bracketed) != std::string_view::npos;
}
