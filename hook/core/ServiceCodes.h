// Sub-codes of the library's service message (wParam; lParam is the argument).
#pragma once

namespace hook {

enum TServiceCode : unsigned {
  svcWindowAttached = 1,
  svcRegisterWindowAgain = 2,
  svcCloseExtender = 3,
  svcCaptionButtonsChanged = 4,
  svcAltMinimized = 5,
  svcAltMinimizeMessage = 6,
  svcTrayIconRemoved = 7,
  svcPing = 10,
  svcHotKey = 15,
  svcSelectedMonitors = 16,
  svcMoveToMonitorDeferred = 17,
  svcTaskbarPreviewMonitorSelector = 28,  // sent by a taskbar preview from outside the rule
  svcTaskbarPreviewNextMonitor = 29,
  svcAfterMessage = 19,
  svcRunAutomationAgent = 20,
  svcRemoteHotSpotClick = 21,
  svcNotifyObservers = 23,
  svcRegisterWindow = 24,
  svcCheckSubclass = 30,
  svcSetCursor = 31,
  svcSetCapture = 33,
  svcReleaseCapture = 34,
  svcCreateToggleWindow = 35,
  svcDestroyToggleWindow = 36,
  svcRelayoutCaptionButtons = 40,
  svcKeepEdgeIconOnMonitor = 41,
  svcPingAnswer = 42,
  svcTransparencyPopupRequest = 43,
  svcReadAppTitleBarColors = 46,
  svcRestartTitleColorTimer = 47,
  svcPickTitleColor = 49,
  svcColorizationChanged = 55,
  svcFreeWindowThunk = 65,
  svcUnhookThread = 66,
  svcReapplyRule = 67,
  svcDragStep = 70,
  // To the center's handler window: lParam the ticket a hot key's code 15 carried; the answer is
  // the hot key's id (its atom) the center posted with it, once (0: the center posted none with it).
  svcConfirmHotKey = 76,
};

}  // namespace hook
