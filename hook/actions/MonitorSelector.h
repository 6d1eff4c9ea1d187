// A small popup with the desktop's monitors in miniature near the pointer, on a thread of its
// own, that reports to its owner what the user points at, presses and drags. The extended form
// adds a draggable thumbnail of the window, nine target points per monitor, snap borders and a
// shadow where the window would land.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hook/actions/PlacementGeometry.h"
#include "support/UtilityWindows.h"
#include "support/Variants.h"

namespace hook {

// Callbacks arrive on the selector's thread; points are screen coordinates, indexes positions
// in the desktop monitor list (-1 none).
class IMonitorSelectorOwner : public virtual IInterface {
 public:
  virtual void OnSelectorOpened() = 0;
  virtual void OnSelectorClosed() = 0;
  virtual void OnHotItemChanged(int index) = 0;
  virtual void OnMouseButtonDown(int index, POINT pt) = 0;
  virtual void OnMouseButtonUp(int index, int align, bool wasMoved, POINT upPt, TSnapKind snapKind) = 0;
  virtual void OnKeyDown(WPARAM vk) = 0;
};

class IExtendedMonitorSelectorOwner : public virtual IMonitorSelectorOwner {
 public:
  virtual void OnMovePreview(POINT pt) = 0;
  virtual void OnActivePointChange(int monitorIndex, int activePointIndex) = 0;
  virtual void OnActiveBorderChange(TSnapKind snapKind) = 0;
};

class IMonitorSelector : public virtual IInterface {
 public:
  virtual void Init() = 0;
  virtual void Done() = 0;
  virtual void Close() = 0;
  virtual HWND GetWnd() const = 0;
  virtual int GetSelectedIndex() const = 0;
  virtual void SetWindowRect(const RECT& rect) = 0;
};

class IExtendedMonitorSelector : public virtual IMonitorSelector {
 public:
  virtual int GetPreviewMonitorIndex() const = 0;
  virtual int GetActionRectMaximizedIndex() const = 0;
  virtual bool GetPreviewMoveState() const = 0;
  virtual void SetWindowShadowRect(const RECT& rect) = 0;
  virtual void SetWindowIcon(HICON icon) = 0;
};

class TMonitorSelector : public virtual IMonitorSelector {
 public:
  TMonitorSelector(const std::shared_ptr<IMonitorSelectorOwner>& owner, HWND subjectWnd, const std::string& caption,
                   bool drawThumbnail, bool actionsEnable);
  ~TMonitorSelector() override;

  void Init() override;
  void Done() override;
  void Close() override;
  HWND GetWnd() const override { return FWnd.load(); }
  int GetSelectedIndex() const override { return FSelectedIndex; }
  void SetWindowRect(const RECT& rect) override;
  std::vector<int> GetSelectedMonitorsIndexes() const;

  // Tests.
  const TSelectorLayout& Layout() const { return FLayout; }
  DWORD ThreadId() const { return FThreadId.load(); }
  // The thread has ended (or never started).
  bool ThreadEnded() const;
  static constexpr const char* kClassName = "TPUtilWindow-QRV-ACAF45DF-C00A-4DBC-99EA-0E7D92B9DBEC";
  // Set to 1 on the product's modern-app frame when a selector opens for it.
  static constexpr const char* kMetroFrameSelectorProp = "{90D85E0C-1B92-4E9C-B5B0-C03281A4486C}";

 protected:
  virtual void CreateWnd();
  virtual void DestroyWnd();
  virtual void LoadMonitors();
  virtual RECT AdjustWindowBounds(const RECT& rect) { return rect; }

  // Extended members (used by TExtendedMonitorSelector).
  int DoGetPreviewMonitorIndex() const { return FPreviewMonitorIndex; }
  int DoGetActionRectMaximizedIndex() const { return FActionRectMaximizedIndex; }
  bool DoGetPreviewMoveState() const { return FPreviewMoveState; }
  void DoSetWindowShadowRect(const RECT& rect);
  void DoSetWindowIcon(HICON icon);

 private:
  static DWORD SelectorThreadProc(void* param);
  void RunThread();
  void WndProc(HWND window, TWindowMessage& message);
  void Paint(HDC dc);
  void OnMouseMove(POINT p);
  void OnLButtonDown(POINT p);
  void OnLButtonUp(POINT p);
  void OnTimer(UINT_PTR id);
  bool UpdateHotActionPoint(int index, POINT p);
  void LayoutActionRects(int index);
  void InvalidateClient(const TRect& r);
  bool UpdateSelectedMonitorSet();
  TRect ClientThumbnail() const;
  POINT ToScreen(POINT p) const;
  std::shared_ptr<IMonitorSelectorOwner> Owner() const;
  std::shared_ptr<IExtendedMonitorSelectorOwner> ExtendedOwner() const;

  mutable std::mutex FOwnerLock;
  std::shared_ptr<IMonitorSelectorOwner> FOwner;
  HWND FSubjectWnd = nullptr;
  std::string FCaption;
  bool FDrawThumbnail = false;
  bool FDrawNumbers = false;
  TSelectorLayout FLayout;
  TRects FScreenRects;
  std::vector<int> FMonitorIndexes;  // display number - 1
  TRect FSubjectRect;
  HICON FSubjectIcon = nullptr;
  std::atomic<HWND> FWnd{nullptr};
  bool FExtendedMoveMode = false;
  TRects FActionRects;
  int FOldActionRectMaximizedIndex = -1;
  int FActionRectMaximizedIndex = -1;
  int FHotSize = 0;
  int FOldHotSize = 0;
  int FMonitorDPI = 96;
  int FOldSelectedIndex = -1;
  int FSelectedIndex = -1;
  bool FMouseTrackActive = false;
  TPoint FFirstPoint, FLastPoint;
  bool FPreviewMoveState = false;
  bool FPushingState = false;
  std::vector<int> FSelectedMonitorIndexes;
  BYTE FPreviewAlpha = 255;
  bool FPreviewMovingStopped = false;
  TSnapKind FPreviewSnap = skNone;
  TRect FPreviewMaxRc, FPreviewDeltaSizes;
  int FPreviewSnapCounter = 0;
  bool FPreviewActive = false;
  TRect FPreviewShadowRect;
  int FPreviewMonitorIndex = -1;
  bool FWindowStylesOk = false;
  // Closing from any thread: the flag is checked after the window exists, so a Close that comes
  // before it is not lost.
  std::atomic<bool> FClosed{false};
  std::atomic<DWORD> FThreadId{0};
  HANDLE FThread = nullptr;
};

// A monitor's display number centred in its rectangle, in a font as tall as the rectangle: plain
// text in the text colour, or (outlined) a path stroked with the DC pen colour and filled with the
// DC brush colour.
void DrawSelectorNumber(HDC dc, const RECT& rect, const std::wstring& number, bool outlined);

class TExtendedMonitorSelector : public TMonitorSelector, public IExtendedMonitorSelector {
 public:
  TExtendedMonitorSelector(const std::shared_ptr<IExtendedMonitorSelectorOwner>& owner, HWND subjectWnd,
                           const std::string& caption)
      : TMonitorSelector(owner, subjectWnd, caption, true, true) {}
  int GetPreviewMonitorIndex() const override { return DoGetPreviewMonitorIndex(); }
  int GetActionRectMaximizedIndex() const override { return DoGetActionRectMaximizedIndex(); }
  bool GetPreviewMoveState() const override { return DoGetPreviewMoveState(); }
  void SetWindowShadowRect(const RECT& rect) override { DoSetWindowShadowRect(rect); }
  void SetWindowIcon(HICON icon) override { DoSetWindowIcon(icon); }
};


}  // namespace hook
