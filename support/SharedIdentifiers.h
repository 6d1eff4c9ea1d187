// Names through which the processes of the system find each other: registered window messages,
// global atoms used as window-property names on other programs' windows, and identifiers of
// window class names. Every program registers them the same way, so the values agree across
// processes. Each group is registered once per process, on first use.
#pragma once

#include <windows.h>

#include <cstdint>

inline constexpr char kProductGuid[] = "{0FB69C10-4AB2-45C6-BF5A-067655B0311A}";

// The class of the center's handler window, by messenger instance (main, shell).
inline constexpr const char* kCenterHandlerWindowClasses[] = {"VelmoraTools_ControlCenterHandlerWindow",
                                                              "VelmoraTools_ShellControlCenterHandlerWindow"};

struct TSharedMessages {
  UINT TrayIconMessage;      // callback message of the notification-area icons
  UINT ServiceMessage;       // the center's service sub-codes
  UINT WinEventMessage;      // window events forwarded by the hook library
  UINT DelayedCBCommand;     // delayed command to the configuration program's handler window
  UINT TaskbarCreated;       // the shell re-created the taskbar
  UINT Handshake;            // messenger handshake
  UINT ConsolePatchMessage;  // console-window patch protocol
};

// Each value's low word is the atom. The first eleven are added in this order; the marks that
// only live while this process's windows carry them are deleted again when the process (or the
// hook library) ends: dispatcher mark, rule CRC and its valid mark, the three scroll marks and
// the non-invasive mark.
struct TSharedAtoms {
  uint32_t DispatcherMark;          // window seen by the rule dispatcher
  uint32_t RuleCRC;                 // CRC-32 of the rule applied to a window
  uint32_t RuleCRCValid;            // marks RuleCRC as valid
  uint32_t BlockVisibilityState;    // registered only
  uint32_t MoveToMonitorWithMouse;  // move-to-monitor action
  uint32_t GeometryState;           // saved by the align and maximize-to-desktop actions
  uint32_t InactivateScroll;        // inactivate-scroll compatibility mark
  uint32_t DragToScrollDisabled;    // drag-to-scroll disabled mark
  uint32_t InactiveScrollSpeed;     // speed of scrolling in inactive windows
  uint32_t Noninvasive;             // window handled without subclassing
  uint32_t PinnedToDesktop;         // window pinned to the desktop
  uint32_t MessengerProcessId;      // process id stored on a messenger client window
  uint32_t HookObjectInstance;      // window-procedure stub of a subclassed window
  uint32_t Rehooked;                // window that was re-hooked once
  uint32_t ConsolePatchObserver;    // observer of a console window (before Windows 7 only, else 0)
};

// The class atom of every window class of each name (clipboard formats and class names share
// one atom table), so a window's class is recognised without reading its class name.
struct TClassNameIds {
  UINT TApplication, ObjApp;
  UINT FloatingButtonWindow, ToggleButtonWindow;
  UINT CoreWindow, ApplicationFrameWindow, ModernStickyTopWindow;
  UINT MetroFrameWindow;
  UINT Message;
  UINT CabinetWClass, ExploreWClass;
  UINT UtilWindow, UtilWindowW;
  UINT CompatDesktopReplacement;
  UINT HookMessengerClientWindow, ConfigMessengerClientWindow;
  // Windows of other products of the same maker that are treated like shell windows.
  UINT MakerTaskbar, MakerSecondaryTaskbar, MakerFolderContainer;
  // The sibling file manager's container and two taskbars of the maker (the last two registered
  // only).
  UINT NevascoContainerWindow, VirtualDesktopTaskbar, MultiMonitorTaskbar;
};

const TSharedMessages& RegisterSharedMessages();
const TSharedAtoms& AddSharedAtoms();
const TClassNameIds& RegisterClassNameIds();
// All three, in the order messages, atoms, class identifiers.
void InitSharedIdentifiers();

// The terminal-services session of a process; -1 when the query is unavailable or fails.
long GetProcessSessionId(DWORD processId);
long GetCurrentSessionId();
