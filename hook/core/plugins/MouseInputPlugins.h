// The three input plugins of every hooked process: dragging and corner-resizing windows with
// modifier keys ("DragWindow"), scrolling inactive windows and drag-to-scroll ("ScrollWindow"),
// and the quick-settings click ("QuickSettings"). Each asks its center receiver for settings
// (command 39) when the center registers it (33), and goes off on a stop (3), an unload (44), a
// failed request or settings that say off. Settings are written on the messenger thread and
// read on input threads as one immutable snapshot.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "hook/core/ItemBase.h"
#include "hook/core/plugins/MouseInputRoutines.h"
#include "hook/support/MessengerClient.h"

namespace hook {

// Registers the three plugin factories with the application object.
void RegisterMouseInputPlugins();

// What the plugins share: the settings request and its answer.
class TMouseInputPlugin : public TAbstractPlugin, public IMessageSender {
 public:
  explicit TMouseInputPlugin(const std::string& name) : TAbstractPlugin(name) {}
  void Done() override;
  void OnMessageProcessed(int32_t commandCode, uintptr_t dataId, const std::string& result) override;
  void OnSendMessageFailed(int32_t commandCode, uintptr_t dataId) override;

 protected:
  // Asks the center's receiver of this plugin's name for the settings.
  void RequestSettings();
  // This plugin as the owner its hook slots keep alive.
  std::shared_ptr<void> SlotOwner();
  // Sends a request to the center without waiting for an answer.
  static void SendToCenter(const std::string& receiver, int32_t commandCode, const std::string& data);
  // Ends whatever runs and empties the slots (stop, unload, disabled).
  virtual void Stop() = 0;
};

class TDragWindowPlugin : public TMouseInputPlugin {
 public:
  static constexpr const char* kPluginName = "DragWindow";
  TDragWindowPlugin() : TMouseInputPlugin(kPluginName) {}
  ~TDragWindowPlugin() override;

  void OnMessageFromServer(int32_t commandCode, const std::string& commandData) override;

  // The hook handlers (userData is the plugin).
  static LRESULT MouseHandler(void* userData, UINT message, const MOUSEHOOKSTRUCT* data);
  static bool GetMsgHandler(void* userData, MSG& msg);
  LRESULT HandleMouse(UINT message, const MOUSEHOOKSTRUCT& data, bool relayed);

  TDragWindowSettings Settings() const;
  bool IsResizing() const { return FResizing.load(); }

 protected:
  void Stop() override;

 private:
  bool TakeTarget(const MOUSEHOOKSTRUCT& data, HWND& target, bool& isModern, bool relayed);
  void RestoreTopmost(HWND window);
  void EndResize(HWND target, const POINT& point);

  std::atomic<std::shared_ptr<const TDragWindowSettings>> FSettings{std::make_shared<const TDragWindowSettings>()};
  std::atomic<bool> FResizing{false};
  std::mutex FStateLock;
  HWND FResizeTarget = nullptr;      // the window a local corner resize runs on
  std::set<HWND> FTopmostTaken;      // windows whose topmost style a drag took away
};

// Drag-to-scroll state of the one gesture of a process.
struct TDragToScrollInfo {
  HWND hwndVScroll = nullptr, hwndHScroll = nullptr;
  TScrollAxis ScrollDirection = saVertical;
  DWORD OwnerPID = 0, OwnerTID = 0;
  bool Capture = false, OutprocCapture = false, NeedToSendBothDownAndUp = false, ScrollTypeIsClient = false;
  bool DraggingInProgress = false, DraggingStarted = false, ButtonIsDown = false;
  POINT MouseStartPosition{}, MousePosition{};
  int32_t StartScrollPosition = 0;
  int32_t Step = 0;
  bool IsWin7Explorer = false, IsWordOrExcelOrPhotoshop = false;
  SCROLLBARINFO VerticalScrollBarInfo{}, HorizontalScrollBarInfo{};
  bool HasVisibleScroll = false;
  int32_t ScrollLines = 0;
  POINT ActiveScrollPosition{};
  HWND Wnd = nullptr, RootWnd = nullptr, ParentWnd = nullptr;
  std::string WndClassName, RootWndClassName, ParentWndClassName;
  HWND FirstWnd = nullptr;
  // Undo records: what the gesture changed that must be put back at its end.
  HWND ActiveRoot = nullptr;         // the root carrying the gesture property
  bool InputAttached = false;        // input queues joined with OwnerTID
  DWORD AttachedThread = 0;          // the thread that joined them
  bool LeftButtonForced = false;     // VK_LBUTTON set down in the keyboard state
  bool ThumbPressed = false;         // a synthesized left press on a thumb awaits its release
};

struct TScrollSettings {
  bool ScrollEnabled = false;
  uint32_t ScrollModifiers = 0;
  bool DragToScrollEnabled = false;
  uint32_t DragToScrollModifiers = 0;
  int32_t DragToScrollMouseButton = 0;
  bool DragToScrollInverse = false;
};

class TScrollWindowPlugin : public TMouseInputPlugin {
 public:
  static constexpr const char* kPluginName = "ScrollWindow";
  TScrollWindowPlugin() : TMouseInputPlugin(kPluginName) {}
  ~TScrollWindowPlugin() override;

  void OnMessageFromServer(int32_t commandCode, const std::string& commandData) override;

  static LRESULT MouseHandler(void* userData, UINT message, const MOUSEHOOKSTRUCT* data);
  static bool GetMsgHandler(void* userData, MSG& msg);

  bool ScrollInactiveWindow(HWND wnd, POINT pt, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMouse(UINT message, const MOUSEHOOKSTRUCT& data);

  TScrollSettings Settings() const;
  // A copy of the gesture record (tests).
  TDragToScrollInfo GestureInfo();
  // Ends a running gesture, undoing what it changed (queues, capture, property, key state).
  void EndGesture();

 protected:
  void Stop() override;

 private:
  void FillDragToScrollWindows(HWND w);
  bool FindScrollBars();
  bool FindScrollBarControls(HWND parent);
  void FindCtrlNotifySinkBars();
  void SetDragToScrollCapture();
  void ReleaseDragToScrollCapture();
  void DetachInput();
  void ForceLeftButton();
  void RestoreLeftButton();
  void ClearInfo();
  void StartOfficeThumbDrag();
  void StartThumbDrag(POINT thumb);
  void DragThumb(POINT pt);
  void EndThumbDrag(POINT pt);
  void LineScrollStep(POINT pt);
  WPARAM ClickKeys() const;
  TThumbDrag ThumbDragState() const;
  const SCROLLBARINFO& AxisBar() const;

  std::atomic<std::shared_ptr<const TScrollSettings>> FSettings{std::make_shared<const TScrollSettings>()};
  // One gesture per process; the hook runs on input threads, stop on the messenger thread.
  std::recursive_mutex FGestureLock;
  TDragToScrollInfo FInfo;
  std::atomic<bool> FResendingMessages{false};
};

struct TQuickSettings {
  bool Enabled = false;
  int32_t HotSpot = 2;
  int32_t Modifiers = 16;
  bool DoubleClick = false;
};

class TQuickSettingsPlugin : public TMouseInputPlugin {
 public:
  static constexpr const char* kPluginName = "QuickSettings";
  TQuickSettingsPlugin() : TMouseInputPlugin(kPluginName) {}
  ~TQuickSettingsPlugin() override;

  void OnMessageFromServer(int32_t commandCode, const std::string& commandData) override;
  static LRESULT MouseHandler(void* userData, UINT message, const MOUSEHOOKSTRUCT* data);
  void QuickSettingsClick(HWND wnd, UINT message, int hitTest);
  TQuickSettings Settings() const;

 protected:
  void Stop() override;

 private:
  std::atomic<std::shared_ptr<const TQuickSettings>> FSettings{std::make_shared<const TQuickSettings>()};
};

// The drag plugin's helpers.
HWND GetDragTargetWindow(const MOUSEHOOKSTRUCT& data);
bool IsForeignProcessWindow(HWND window);

}  // namespace hook
