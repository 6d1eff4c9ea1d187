// Rolls a window up to its title bar and back, optionally animated by an overlay that shows a
// snapshot of the client part shrinking or growing in seven steps; keeps the state through
// maximize, restore, moves, DPI changes and closing.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "hook/core/Actions.h"
#include "objectmodel/uPreviewClient.h"
#include "support/UtilityWindows.h"

namespace hook {

class IAnimationOwner {
 public:
  virtual ~IAnimationOwner() = default;
  virtual void OnAnimationFinished() = 0;
};

class TSmoothRollupAnimation {
 public:
  TSmoothRollupAnimation(IAnimationOwner* owner, const std::shared_ptr<IWindowHandler>& handler,
                         int originalWindowHeight, int titleHeight);
  ~TSmoothRollupAnimation();
  TSmoothRollupAnimation(const TSmoothRollupAnimation&) = delete;
  TSmoothRollupAnimation& operator=(const TSmoothRollupAnimation&) = delete;

  void RollUp();
  void Unroll();
  void Reverse();
  void UpdatePosition(POINT newPos);
  void SetOriginalWindowHeight(int value) { FOriginalWindowHeight = value; }
  bool RollingDown() const { return FFinalHeight > 0; }
  bool InProgress() const { return FStepCount >= 1 && FStepCount <= 6; }
  // True while the overlay's own timer message runs (the object must not be freed then).
  bool InTimerMessage() const { return FInTimer > 0; }
  HWND OverlayWindow() const { return FOverlayWindow; }
  int OverlayHeight() const;
  // One step, as the overlay's timer runs it.
  void Step();

 private:
  void PrepareOverlay(bool takeSnapshot);
  void FreeSnapshot();
  void OverlayProc(HWND wnd, TWindowMessage& message);
  HWND Target() const;

  IAnimationOwner* FOwner;
  std::weak_ptr<IWindowHandler> FOwnerWindowHandler;
  int FOriginalWindowHeight;
  int FTitleHeight;
  int FStartHeight = 0;
  int FFinalHeight = 0;
  int FStepCount = 0;
  int FInTimer = 0;
  HWND FOverlayWindow = nullptr;
  HDC FOverlayMemDC = nullptr;
  HBITMAP FOverlayBitmap = nullptr;
  HGDIOBJ FOldOverlayBitmap = nullptr;
};

// Registered as "WINDOWROLLUPACTION".
class TWindowRollupAction : public TMessageHandlerAction, public IAnimationOwner {
 public:
  std::string GetActionClassName() const override { return "TWindowRollupAction"; }
  void SetParam(const std::string& key, const Variant& value) override;
  void AttachWindow() override;
  void DetachWindow() override;
  std::shared_ptr<IOperation> GetNextVisibleOperation(const std::shared_ptr<IEAAgent>& context) override;
  bool HasMenuOfKind(TMenuKind, const std::shared_ptr<IEAAgent>&) override { return true; }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  bool BeforeMessage(TMessage& message) override;
  // The thumbnail of a rolled-up window while the pointer rests on its title bar (only without
  // desktop composition, where the title bar hides the content).
  void AfterMessage(TMessage& message, bool beforeHandled) override;
  void OnAnimationFinished() override;

  bool IsRolledUp() const;
  void UnrollNow();
  int TitleHeight() const { return FTitleHeight; }
  int OriginalWindowHeight() const { return FOriginalWindowHeight; }
  TSmoothRollupAnimation* Animation() const { return FSmoothRollupAnimation.get(); }
  TPreviewClientWindow* Preview() const { return FPreview.get(); }

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  int MeasureTitleHeight(int mode);
  void DropRollupOnMaximize();
  void SetState(bool rolledUp);
  void ReleaseRetiredAnimation();
  void HidePreview();
  void PlacePreview(RECT& rect);

  bool FSmoothRollup = false;
  bool FRollupToNavigationBar = false;
  int FOriginalWindowHeight = 0;
  int FOriginalWindowDPI = 96;
  int FTitleHeight = 0;
  bool FRollingUp = false;
  bool FDisableAutoRollup = false;
  bool FMovingWhileRollup = false;
  bool FIsUltraEdit = false;
  bool FNeedSendChanging = false;
  std::unique_ptr<TSmoothRollupAnimation> FSmoothRollupAnimation;
  // A finished animation waits here until its overlay's timer message has returned.
  std::unique_ptr<TSmoothRollupAnimation> FRetiredAnimation;
  std::unique_ptr<TPreviewClientWindow> FPreview;
  // Where the pointer entered the title bar; kNoHoverPoint while no hover is tracked.
  static constexpr int kNoHoverPoint = -32000;
  POINT FMouseHoverPt{kNoHoverPoint, kNoHoverPoint};
};

}  // namespace hook
