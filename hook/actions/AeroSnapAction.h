// Edge snapping where the system's own is missing or switched off: a window dragged to the top of
// a monitor maximizes, to a side takes that half, to a corner that quarter; a border dragged to
// the edge stretches the window across the work area; a snapped window dragged away gets its
// earlier size back, and a maximized one dragged by its caption comes down under the pointer. A
// translucent preview shows where the window will land. Three operations snap without a drag.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "hook/actions/AeroSnapActionInterface.h"
#include "hook/actions/DividerPluginInterface.h"
#include "hook/actions/SnapGeometry.h"
#include "hook/core/Actions.h"
#include "hook/support/SnapPreviewWindow.h"

namespace hook {

class TTimer;

// Whether the system snaps windows itself: the four arrangement settings all on (a failed query
// counts as off). The query is replaceable (tests; Wine's answers differ from a desktop's).
using TSpiBoolQuery = std::function<bool(UINT action, BOOL& value)>;
TSpiBoolQuery SetAeroSnapSettingsQuery(TSpiBoolQuery query);
bool AreSystemSnapSettingsOn();

// The zone layout of every desktop monitor, leaving out the window (which carries
// "VT_AeroSnap_Exclude" only while the windows are read).
void GetDesktopSnapRects(TSnapRectsInfo& info, HWND excludeWnd);
// The position in info of the monitor under the pointer (-1 when none of them).
int GetPointerMonitorIndex(const TSnapRectsInfo& info, POINT pointer, HWND wnd);

// The current thread's move/size loop reached its end normally (the CBT hook saw HCBT_MOVESIZE).
// Kept per thread: loops on other threads never make a completed drag a cancel.
bool ThreadMoveSizeCompleted();

// Registered as "AEROSNAPACTION".
class TAeroSnapAction : public TMessageHandlerAction,
                        public IAeroSnapAction,
                        public IPropChangeSubscriber,
                        public IOffice2007MenuBarMessageHandler {
 public:
  TAeroSnapAction();
  ~TAeroSnapAction() override;
  std::string GetActionClassName() const override { return "TAeroSnapAction"; }
  void Initialize() override;
  void SetParam(const std::string& key, const Variant& value) override;
  void Bind() override;
  void Unbind() override;
  void AttachWindow() override;
  void DetachWindow() override;
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool handled) override;

  // IAeroSnapAction
  bool IsActive() const override { return FSystemVersionOk && FWindowStylesOk; }
  void ResetAeroSnap() override;
  // IPropChangeSubscriber
  void OnPropChanged(const std::string& name, uintptr_t value) override;
  // IOffice2007MenuBarMessageHandler
  bool BeforeChildMessage(HWND, TMessage& message) override { return BeforeMessage(message); }
  void AfterChildMessage(HWND, TMessage& message, bool handled) override { AfterMessage(message, handled); }
  void WindowSubclassed() override {}

  // Tests.
  const TAeroSnapModes& Modes() const { return FModes; }
  bool HasLoopHook() const { return FCBTHook != nullptr; }
  HWND PreviewWnd() const { return FPreview ? FPreview->Wnd() : nullptr; }
  bool InMaximizedDragging() const { return FInMaximizedDragging; }
  const TRect& NormalRect() const { return FNormalRect; }

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  class TLoopHook;

  bool IsMdiChild() const;
  HWND MdiParent() const;
  POINT PointerInWindowSpace() const;
  TRect ReferenceArea() const;
  void StartMaximizedDrag(HWND wnd);
  void EndMaximizedDrag();
  void PublishNormalRect();
  void EnterLoop(HWND wnd);
  void ExitLoop(HWND wnd);
  void UpdatePreview(HWND wnd);
  void ShowPreview(const TRect& screenRect);
  void HidePreview();
  void DestroyPreview();
  // The zone under the pointer and its rectangle (window-space for an MDI child).
  bool PointerZone(HWND wnd, int& index, TSnapKind& kind, TRect& rect);
  void ApplySnap(POINT point, TSnapKind kind, TRect rect, const std::shared_ptr<IEAAgent>& context);
  void MoveToMonitorByAction(int monitorNumber);
  void ClearModes();
  void KeepModeArea(HWND wnd);
  void StartUpkeepTimer();
  void StopUpkeepTimer();
  bool DividerTakes(POINT pointer) const;

  bool FSystemVersionOk = false;
  bool FWindowStylesOk = false;
  bool FIsExclusion = false;
  bool FInMaximizedDragging = false;
  POINT FNcMouseDownPt{};
  WINDOWPLACEMENT FStartPlacement{};
  WINDOWPLACEMENT FMaximizedPlacement{};
  bool FMaximizedPlacementValid = false;
  int FMaximizedMonitorIndex = 0;
  uint32_t FNCClickHittest = 0;
  TAeroSnapModes FModes;
  TAeroSnapModes FStartModes;
  TRect FNormalRect;
  bool FInSizeMove = false;
  TRect FLastMoveRect;
  std::unique_ptr<TLoopHook> FCBTHook;
  std::unique_ptr<TSnapPreviewWindow> FPreview;
  TSnapKind FSavedSnapKind = skNone;
  bool FUsePreview = true;
  COLORREF FPreviewColor = 0;
  int FPreviewTransparencyLevel = 50;
  bool FWindowIsInAeroSnap = false;
  uint32_t FModifierKeys = 0;
  std::shared_ptr<IRovivodOvedoviPlugin> FRovivodOvedoviPlugin;
  TSnapRectsInfo FSnapRectsInfo;
  TRects FPointerMonitorRects;  // of FSnapRectsInfo's monitors, for the pointer's monitor
  TTimer* FUpkeepTimer = nullptr;
};

}  // namespace hook
