// Moves its window to another desktop monitor, keeping the relative place (and by mode the
// relative size), for normal, minimized, maximized and half-snapped windows; interactively
// through the extended monitor selector, whose choices come back to the window's thread as
// requests named by id.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hook/actions/AeroSnapActionInterface.h"
#include "hook/actions/MonitorSelector.h"
#include "hook/actions/PlacementGeometry.h"
#include "hook/core/Actions.h"
#include "hook/support/SnapPreviewWindow.h"

namespace hook {

class TTimer;

// Registered as "MOVETOMONITORACTION".
class TMoveToMonitorAction : public TMessageHandlerAction,
                             public IPropChangeSubscriber,
                             public IExtendedMonitorSelectorOwner {
 public:
  // What the selector asks of the window's thread (service sub-code 17 carries only its id).
  struct TMoveRequest {
    POINT ClickedPoint{};
    POINT ReleasePoint{};
    TMonitorHandle Monitor = nullptr;
    int MonitorIndex = -1;
    int Alignment = -1;
    bool Moved = false;
    TSnapKind SnapKind = skNone;
  };

  ~TMoveToMonitorAction() override;
  std::string GetActionClassName() const override { return "TMoveToMonitorAction"; }
  void Initialize() override;
  void SetParam(const std::string& key, const Variant& value) override;
  void Bind() override;
  void Unbind() override;
  bool IsProperWindow(HWND wnd) override;
  void AttachWindow() override;
  void DetachWindow() override;
  bool IsEnabled() const override;
  void UpdateOperationInfo(const std::shared_ptr<IOperation>& op, const std::shared_ptr<IEAAgent>& context) override;
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override { return kind == TMenuKind::mkNormal; }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  bool HasExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>&) override {
    return uiContext == TUIContext::ucCaptionButton || uiContext == TUIContext::ucHotkey;
  }
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool handled) override;

  // IPropChangeSubscriber
  void OnPropChanged(const std::string& name, uintptr_t value) override;
  // IExtendedMonitorSelectorOwner (selector thread)
  void OnSelectorOpened() override {}
  void OnSelectorClosed() override;
  void OnHotItemChanged(int index) override;
  void OnMouseButtonDown(int index, POINT pt) override;
  void OnMouseButtonUp(int index, int align, bool wasMoved, POINT upPt, TSnapKind snapKind) override;
  void OnKeyDown(WPARAM vk) override;
  void OnMovePreview(POINT pt) override;
  void OnActivePointChange(int monitorIndex, int activePointIndex) override;
  void OnActiveBorderChange(TSnapKind snapKind) override;

  // Tests and neighbours.
  TMoveToMonitorMode Mode() const { return FMode; }
  bool RegionChanged() const { return FRegionChanged; }
  std::shared_ptr<IExtendedMonitorSelector> Selector() const;
  TRect AeroSnapNormalPosition() const { return FAeroSnapNormalPosition; }
  size_t PendingRequests() const;
  // Files a request as the selector does and posts its id; false when the post failed.
  bool PostMoveRequest(const TMoveRequest& request);
  TRect CalcTargetRect(TMonitorHandle target, int alignment, bool useNormalPosition);

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
  void DoShowExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>& context) override;
  void DoCloseExtendedUI() override;

 private:
  TRect MapRectToMonitor(HWND wnd, TMonitorHandle source, TMonitorHandle target, const TRect& sourceWork,
                         const TRect& targetWork, const TRect& rect, bool& sizeChanged) const;
  bool MoveWindowTo(HWND wnd, TMonitorHandle current, TMonitorHandle target, const std::shared_ptr<IEAAgent>& context);
  void PlaceWindow(HWND wnd, const TRect& rect, UINT extraFlags);
  void HandleRequest(const TMoveRequest& request);
  TSnapKind HalfSnapKindOf(HWND wnd, TMonitorHandle monitor) const;
  TRect CalcDragPreviewRect(POINT clicked, POINT pt, int monitorIndex);
  void ShowMonitorSelector();
  void MoveMouseToWindow(const std::shared_ptr<IEAAgent>& context);
  void ResetAeroSnapState();
  void RemoveRegion();
  void ForgetRequests();
  HWND SubjectWindow() const;

  TMoveToMonitorMode FMode = mtmKeepRatio;
  bool FCompatibilityMode = false;
  bool FRegionChanged = false;
  mutable std::mutex FSelectorLock;
  std::shared_ptr<TExtendedMonitorSelector> FMonitorSelector;
  int FClickedMonitorIndex = -1;
  POINT FClickedPoint{};
  int FOldMonitorIndex = -1;
  TRect FFramePreviewRect;
  std::unique_ptr<TSnapPreviewWindow> FFramePreview;
  std::weak_ptr<IAeroSnapAction> FAeroSnapAction;
  TRect FAeroSnapNormalPosition;
  bool FMoveMouseToWindow = false;
  uint32_t FMoveMouseModifiers = 0;
  std::shared_ptr<IEAAgent> FMoveMouseStoredContext;
  std::string FMoveMouseStoredName;  // the stored context's own name ("TaskbarPreview")
  TTimer* FShowSelectorTimer = nullptr;
  HWND FTargetWnd = nullptr;  // the selector thread reads it
  TMonitors FSelectorMonitors;  // the desktop monitors when the selector opened
  mutable std::mutex FRequestLock;
  std::map<uintptr_t, TMoveRequest> FRequests;
  // Selector callbacks that come after the detach do nothing.
  std::atomic<bool> FDetached{true};
};

}  // namespace hook
