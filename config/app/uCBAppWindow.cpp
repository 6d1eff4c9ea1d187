// The application object's window side: the handler window's messages and the start of the user
// interface. Without windows only the user interface runs.
#include "config/app/uCBApp.h"

#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_Window.h"
#include "support/InitLog.h"
#include "support/Routines.h"

#ifdef _WIN32
#include <windows.h>

#include "config/forms/Forms.h"
#include "objectmodel/SingleAppInstance.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uMessengerRoutines.h"
#include "objectmodel/uSenderCheck.h"
#include "objectmodel/uMultiMonitorCenter.h"
#endif

namespace {

// The UI root reads its start parameters as "name=value" pairs split at ";"; the command line
// gives a parameter string. The context is left out: the application applies it itself, limited
// to what it may choose from outside.
std::string RootStartParameters(const std::string& parameters) {
  std::string result, value;
  for (const char* name : {"MainWindowName", "MainWindowUIElementName"})
    if (GetNamedValue(parameters, name, '\\', value) && !value.empty() &&
        value.find_first_of(";{}") == std::string::npos) {
      if (!result.empty()) result += ";";
      result += std::string(name) + "=" + value;
    }
  return result;
}

}  // namespace

#ifdef _WIN32

namespace {

using TChangeWindowMessageFilterEx = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);

void AllowMessage(HWND window, UINT message) {
  static const auto filter = reinterpret_cast<TChangeWindowMessageFilterEx>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "ChangeWindowMessageFilterEx")));
  if (filter && window) filter(window, message, 1 /* MSGFLT_ALLOW */, nullptr);
}

}  // namespace

bool AllowDelayedCommandThroughProcessFilter(const TUser32Lookup& lookup) {
  auto find = [&](const char* name) -> void* {
    if (lookup) return lookup(name);
    return reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), name));
  };
  if (find("ChangeWindowMessageFilterEx")) return false;
  using TChangeWindowMessageFilter = BOOL(WINAPI*)(UINT, DWORD);
  const auto filter = reinterpret_cast<TChangeWindowMessageFilter>(find("ChangeWindowMessageFilter"));
  const UINT message = DelayedCBCommandMessage();
  return filter && message && filter(message, 1 /* MSGFLT_ADD */) != FALSE;
}

void TCBApp::Run() {
  HWND window = reinterpret_cast<HWND>(GetHandle());
  AllowMessage(window, kMsgConfiguratorCommandsWaiting);
  AllowMessage(window, DelayedCBCommandMessage());
  if (FUI) FUI->Run(RootStartParameters(GetStartParameters()));
}

void TCBApp::WindowProc(TUIWindowMessage& message) {
  HWND window = reinterpret_cast<HWND>(GetHandle());
  bool callDefault = true;
  try {
    const UINT msg = message.Msg;
    if (msg == DelayedCBCommandMessage() && msg != 0) {
      callDefault = false;
      // A broadcast any program may send: only a start of our own program is obeyed.
      if (!AcceptDelayedCommand(static_cast<WPARAM>(message.WParam), static_cast<LPARAM>(message.LParam))) return;
      if (message.LParam == 1 && FUI)
        if (auto main = FUI->GetMainWindow()) {
          main->Restore();
          main->BringToFront();
        }
      DelayedCommand(message.WParam, message.LParam == 1);
      return;
    }
    switch (msg) {
      case WM_DESTROY:
        Application().PostQuit(0);
        callDefault = false;
        break;
      case WM_SYSCOLORCHANGE:
      case WM_SETTINGCHANGE:
      case WM_DISPLAYCHANGE:
      case WM_THEMECHANGED: {
        SuspendWindowUndo(true);
        if (msg == WM_DISPLAYCHANGE) {
          ::KillTimer(window, kTimerWorkArea);
          ::SetTimer(window, kTimerDisplayChange, 500, nullptr);
        }
        if (msg == WM_SETTINGCHANGE) {
          switch (message.WParam) {
            case SPI_SETWORKAREA:
              ::SetTimer(window, kTimerWorkArea, 500, nullptr);
              break;
            case SPI_SETSCREENSAVETIMEOUT:
            case SPI_SETSCREENSAVEACTIVE:
            case SPI_SETDESKWALLPAPER:
            case SPI_SETDESKPATTERN:
              UpdateDisplayLayout();
              break;
            default:
              break;
          }
        }
        if (msg != WM_SETTINGCHANGE || message.WParam == SPI_SETNONCLIENTMETRICS)
          ::SetTimer(window, kTimerSkinChanged, 2000, nullptr);
        if (msg == WM_SETTINGCHANGE) SystemSettingsChanged(static_cast<int>(message.WParam));
        SuspendWindowUndo(false);
        break;
      }
      case kMsgConfiguratorCommandsWaiting:
        // Anyone may post this: it only makes the program ask the center, through the pipe whose
        // server the system names, for what the center itself queued.
        if (const auto& request = CBAppServices().RequestWaitingCommands) request(*this);
        callDefault = false;
        break;
      case WM_TIMER:
        switch (message.WParam) {
          case kTimerUpdateCommands:
            UpdateTimer();
            callDefault = false;
            break;
          case kTimerSkinChanged:
            ::KillTimer(window, kTimerSkinChanged);
            if (auto buttons = FindObject("Options/CaptionButtons")) {
              if (buttons->ParamExists("skin_changed")) buttons->SetParam("skin_changed", Variant(true));
              else buttons->AddParam("skin_changed", Variant(true), 0);
            }
            break;
          case kTimerDisplayChange:
          case kTimerWorkArea: {
            const bool display = message.WParam == kTimerDisplayChange;
            SuspendWindowUndo(true);
            ::KillTimer(window, message.WParam);
            if (display ? RecreateMultiMonitorCenter() : UpdateMultiMonitorCenter()) {
              if (display) {
                UpdateDisplayLayout();
                UpdateMonitorList();
              }
              RecalcDividerRects();
              RunOnEveryWindow("DesktopChanged");
            } else {
              ::SetTimer(window, message.WParam, 500, nullptr);
            }
            SuspendWindowUndo(false);
            break;
          }
          default:
            break;
        }
        break;
      default:
        break;
    }
  } catch (const std::exception& error) {
    WriteInitLogException("Configurator", "TCBApp", error.what(), "WindowProc", "");
  } catch (...) {
    WriteInitLogException("Configurator", "TCBApp", "unknown exception", "WindowProc", "");
  }
  if (callDefault && window)
    message.Result = ::DefWindowProcA(window, message.Msg, static_cast<WPARAM>(message.WParam),
                                      static_cast<LPARAM>(message.LParam));
}

#else

void TCBApp::Run() {
  if (FUI) FUI->Run(RootStartParameters(GetStartParameters()));
}

void TCBApp::WindowProc(TUIWindowMessage&) {}

#endif
