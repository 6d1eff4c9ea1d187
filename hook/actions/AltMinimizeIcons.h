// The two icons that stand in for a window hidden by the minimize-to-tray-or-edge action: an icon
// in the notification area and a small window of its own at the screen edge. Both know the action
// only through IIconOwner; the action hands them every message of the hidden window (before and
// after the window), so they follow its caption and icon and receive the notification-area
// callbacks, which arrive at the hidden window. Everything runs in the window's thread, except the
// removal of a tray icon inside the shell's own process.
#pragma once

#include <windows.h>

#include <ole2.h>
#include <shellapi.h>

#include <atomic>
#include <memory>
#include <string>

#include "hook/actions/AltMinimizeRoutines.h"
#include "hook/actions/StandaloneSnap.h"
#include "hook/core/ProcessHook.h"
#include "support/UtilityWindows.h"
#include "support/WinFuncs.h"

class TPreviewClientWindow;

namespace hook::altminimize {

// What the icons ask of the action.
class IIconOwner {
 public:
  virtual ~IIconOwner() = default;
  virtual HWND MainWnd() const = 0;
  virtual TRect MainWndRect() const = 0;
  virtual TWindowShowState MainWndState() const = 0;
  virtual void IconicModeOn(const std::string& mode) = 0;
  virtual void IconicModeOff() = 0;
  virtual bool IsIconic() const = 0;
  virtual bool IsConsole() const = 0;
  virtual void PopupMenu(int atX, int atY, bool showTransparency) = 0;
  virtual void LeftMouseClick(const std::string& context, bool keepVisible) = 0;
  // Copies the caller owns.
  virtual HICON GetIcon() = 0;
  virtual HICON GetLargeIcon() = 0;
  virtual void SaveParamsToRegistry() = 0;
  virtual void SetIconCaptured(bool value) = 0;
};

class TIcon {
 public:
  TIcon() = default;
  virtual ~TIcon();
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;

  // Takes ownership; the previous icon is destroyed.
  virtual void SetIcon(HICON icon);
  virtual bool BeforeMessage(TMessage&) { return false; }
  virtual void AfterMessage(TMessage&, bool) {}
  virtual void Init(IIconOwner* owner);
  virtual void Done();
  virtual void Show() {}
  virtual void Hide() {}
  // A permanent icon follows the window's visibility.
  void CheckPermanencyState(bool show);

  HICON Icon() const { return FIcon; }
  bool IconCreated() const { return FIconCreated; }
  bool PermanentIcon() const { return FPermanentIcon; }
  void SetPermanentIcon(bool value);
  bool UseDoubleClick() const { return FUseDoubleClick; }
  void SetUseDoubleClick(bool value) { FUseDoubleClick = value; }
  const std::wstring& ToolTipText() const { return FToolTipText; }

 protected:
  IIconOwner* FIconOwner = nullptr;
  HICON FIcon = nullptr;
  bool FIconCreated = false;
  bool FPermanentIcon = false;
  std::wstring FToolTipText;
  bool FUseDoubleClick = false;
};

// The shell call behind the notification-area icons; tests put a recorder in its place.
using TShellNotifyIcon = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);
void SetShellNotifyIconForTesting(TShellNotifyIcon call);
// The record of this build's own size, with callback, icon and a tip cut to 127 characters.
NOTIFYICONDATAW MakeNotifyIconData(HWND window, UINT id, UINT flags, HICON icon, const std::wstring& tip);
// Removes the icon with up to six attempts; after a success the window gets the service message
// with sub-code 7 and the id. True on success.
bool RemoveTrayIconWithRetries(HWND window, UINT id);

class TTrayIcon final : public TIcon {
 public:
  TTrayIcon();
  UINT ID() const { return FID; }
  bool NoTrayIcon() const { return FNoTrayIcon; }
  void SetNoTrayIcon(bool value);
  bool IsHiding() const { return FIsHiding; }

  void Show() override;
  void Hide() override;
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool beforeHandled) override;

 private:
  UINT FID;
  bool FNoTrayIcon = false;
  bool FIsHiding = false;
};

class TEdgeIcon final : public TIcon {
 public:
  TEdgeIcon();
  ~TEdgeIcon() override;

  void SetIcon(HICON icon) override;
  void AfterMessage(TMessage& message, bool beforeHandled) override;
  void Init(IIconOwner* owner) override;
  void Show() override;
  void Hide() override;

  HWND Wnd() const { return FWnd; }
  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  void SetLeft(int32_t value);
  void SetTop(int32_t value);
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int Transparency() const { return FTransparency; }
  void SetTransparency(int value);
  bool UseLargeIcon() const { return FUseLargeIcon; }
  void SetUseLargeIcon(bool value);
  bool UsePreview() const { return FUsePreview; }
  void SetUsePreview(bool value);
  bool KeepIconOnTop() const { return FWndTopMode == HWND_TOPMOST; }
  void SetKeepIconOnTop(bool value);
  bool SaveIconPosition() const { return FSaveIconPosition; }
  void SetSaveIconPosition(bool value) { FSaveIconPosition = value; }
  int PreviewSizeFactor() const { return FPreviewSizeFactor; }
  TPoint MainWndTopLeftDelta() const { return FMainWndTopLeftDelta; }
  bool DropTargetRegistered() const { return FDropTargetRegistered; }
  bool Dragging() const { return FDrag.Dragging(); }

  // Before a click restores the window: it comes back at the icon, with the pointer at `pointer`
  // (the click's own point, not wherever the pointer has gone since) at the offset it had.
  void MoveMainWindowToIcon(POINT pointer);

 private:
  class TDropTarget;
  friend class TDropTarget;

  void IconWindowProc(HWND window, TWindowMessage& message);
  void CreateIconWindow();
  void DestroyIconWindow();
  void CreatePreview();
  void CalcInitialPosition();
  void ApplyPosition();
  void Paint(HDC dc);
  void CreateToolTip();
  void DestroyToolTip();
  void UpdateToolTipText();
  void OpenButtonTheme();
  void CloseButtonTheme();
  void SetIconSizes(bool large);
  void ReplaceIconFromOwner();
  void KeepOnMonitor();
  void StartAnotherInstance();
  void OnDragEnter();

  HWND FWnd = nullptr;
  void* FWndProc = nullptr;
  int32_t FLeft = kUnsetPosition;
  int32_t FTop = kUnsetPosition;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FIconWidth = 0;
  int32_t FIconHeight = 0;
  bool FSelfHiding = false;
  bool FUseLargeIcon = false;
  bool FUsePreview = false;
  HWND FWndTopMode = HWND_TOPMOST;
  bool FSaveIconPosition = false;
  int FTransparency = 0;
  TEdgeDragTracker FDrag;
  bool FRightPending = false;
  bool FMiddlePending = false;
  bool FHasDelta = false;
  TPoint FMainWndTopLeftDelta;
  void* FTheme = nullptr;
  HWND FToolTipWnd = nullptr;
  std::unique_ptr<TPreviewClientWindow> FPreview;
  int FPreviewSizeFactor = 1;
  std::unique_ptr<IStandaloneSnap> FSnapAction;
  IDropTarget* FDropTarget = nullptr;
  bool FOleInitialized = false;
  bool FDropTargetRegistered = false;
};

}  // namespace hook::altminimize
