// Snaps a window's edges while the user moves or sizes it: to the monitors' work areas, to the
// visible edges of other windows (from outside, optionally from inside), to a grid and to the
// tiles of a divider plugin, by rewriting the rectangles of WM_MOVING and WM_SIZING inside the
// window's own move/size loop. Also usable without a rule on a window of the library's own.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "hook/actions/DividerPluginInterface.h"
#include "hook/actions/SnapGeometry.h"
#include "hook/actions/StandaloneSnap.h"
#include "hook/core/Actions.h"

namespace hook {

class ISnapWindowAction : public virtual IInterface {
 public:
  // Edges of these windows stop attracting for the rest of the loop.
  virtual void SetIgnoreList(const std::vector<HWND>& windows) = 0;
};

// Registered as "SNAPWINDOWACTION".
class TSnapWindowAction : public TMessageHandlerAction,
                          public ISnapWindowAction,
                          public IOffice2007MenuBarMessageHandler {
 public:
  std::string GetActionClassName() const override { return "TSnapWindowAction"; }
  void Initialize() override;
  void SetParam(const std::string& key, const Variant& value) override;
  void Bind() override;
  void Unbind() override;
  bool IsProperWindow(HWND wnd) override;
  void AttachWindow() override;
  void DetachWindow() override;
  bool HasMenuOfKind(TMenuKind, const std::shared_ptr<IEAAgent>&) override { return true; }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  bool BeforeMessage(TMessage& message) override;

  // ISnapWindowAction
  void SetIgnoreList(const std::vector<HWND>& windows) override;
  // IOffice2007MenuBarMessageHandler
  bool BeforeChildMessage(HWND, TMessage& message) override { return BeforeMessage(message); }
  void AfterChildMessage(HWND, TMessage& message, bool handled) override { AfterMessage(message, handled); }
  void WindowSubclassed() override {}

  // Binds the action to a window no rule extends; the caller then passes it the window's messages.
  void StandaloneUseOn(HWND wnd);

  // Tests.
  const TSnapEngine& Engine() const { return FEngine; }
  bool JustMoving() const { return FJustMoving; }
  const TSnapSettings& Settings() const { return FEngine.Settings; }

 protected:
  void AddOperations() override {}

 private:
  bool SnappingOn() const;
  void PrepareSnap(const TRect& rect, bool collect);
  void CollectTargets();
  void CollectWindowTargets();
  // Snaps the rectangle of WM_MOVING/WM_SIZING (screen coordinates, full frame) in place.
  bool SnapMessageRect(RECT& rect, bool sizing, TSnapBorderSet dragged);
  void ShowDividerPreview();
  void HideDividerPreview();
  void FinishLoop();
  HWND Window() const { return FWindowToSnap; }

  TSnapEngine FEngine;
  uint32_t FModifierKeys = 0;
  HWND FWindowToSnap = nullptr;
  HWND FMDIParent = nullptr;
  bool FJustMoving = false;
  bool FStandalone = false;
  std::shared_ptr<IRovivodOvedoviPlugin> FRovivodOvedoviPlugin;
  bool FDividerPreviewShown = false;
  // Visible frame minus window rectangle, side by side; read once per loop (the frame keeps its
  // thickness while the window moves, and reading it is slow).
  TRect FFrameMargins;
  TRect FPointerArea;  // where the pointer moves: the virtual screen or the MDI parent's client area
};

// The stand-alone snapping of the library's own windows, made from a parameter string.
std::unique_ptr<IStandaloneSnap> CreateStandaloneSnapAction(const std::string& params);

}  // namespace hook
