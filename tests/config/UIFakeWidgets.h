// Stand-ins for the window side of the UI controls, for tests that run without windows: a widget
// that keeps what the control gives it and counts its moves and show changes, and an undo engine
// that counts the groups a user's step opens. Needs only the control base.
#pragma once

#include "config/controls/BOM_UI_Controls.h"
#include "uicore/BOM_UI_Interfaces.h"

namespace uitest {

// Bounds, limits, enabled and visible state as the control last set them. Tests give the size a
// widget starts with and whether it starts shown; a fake with more to record derives from it.
class TFakeControlWidget : public IControlWidget {
 public:
  explicit TFakeControlWidget(TBounds bounds = {0, 0, 100, 80}, bool visible = false)
      : Bounds(bounds), Visible(visible) {}
  TBounds Bounds;
  TSizeConstraints Limits;
  bool Enabled = true, Visible;
  int SetBoundsCalls = 0, Shows = 0, Hides = 0;

  TBounds GetBounds() const override { return Bounds; }
  void SetBounds(const TBounds& b) override {
    ++SetBoundsCalls;
    Bounds = b;
  }
  TExtent GetClientSize() const override { return {Bounds.Width, Bounds.Height}; }
  void SetConstraints(const TSizeConstraints& l) override { Limits = l; }
  bool GetEnabled() const override { return Enabled; }
  void SetEnabled(bool e) override { Enabled = e; }
  bool GetVisible() const override { return Visible; }
  void SetVisible(bool v) override {
    if (v == Visible) return;
    Visible = v;
    ++(v ? Shows : Hides);
  }
  bool IsWindowed() const override { return true; }
  void DisableAlign() override {}
  void EnableAlign() override {}
};

// Counts the undo groups opened from outside (nested ones join the open group) and shows through
// Depth whether a write happens inside one.
class TCountingEngine : public IUIUndoRedoEngine {
 public:
  int Groups = 0, Depth = 0;
  void BeginGroup() override {
    if (Depth++ == 0) ++Groups;
  }
  void EndGroup() override { --Depth; }
  void Clear() override {}
  IUIWindowPtr GetWindow() override { return nullptr; }
  void SetWindow(const IUIWindowPtr&) override {}
  void Suspend() override {}
  bool Resume() override { return true; }
  bool IsSuspended() override { return false; }
  void RecordParamChange(const IUIElementPtr&, const std::string&, const Variant&, const Variant&) override {}
  void RecordObjectAdded(const IUIListPtr&, const IUIElementPtr&) override {}
  void RecordObjectDeleted(const IUIListPtr&, const IUIElementPtr&, const IUIElementPtr&) override {}
  void RecordObjectMoved(const IUIListPtr&, const IUIElementPtr&, const IUIElementPtr&,
                         const IUIElementPtr&) override {}
};

}  // namespace uitest
