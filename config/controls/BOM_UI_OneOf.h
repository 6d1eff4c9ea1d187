// Containers that show exactly one of their child controls at a time: the pages of an options
// window, the panels behind a navigation bar, the steps of a wizard. "oneof" shows the child its
// "CurrentChild" names and steps with "NextChild"/"PrevChild"; "dynamic" shows the child its bound
// element asks for, creating it from the UI description on first use.
#pragma once

#include <functional>
#include <string>

#include "config/controls/BOM_UI_Controls.h"

// The common base (not registered). The path name "current_child" answers the current child, and
// a built-in reader keeps the container's "Caption" equal to the current child's.
class TUIOneOfAbstract : public TUIControl {
 public:
  TUIOneOfAbstract();

  // Makes the control the current child; the old child's tree is hidden and the new one realized
  // and shown only while the container itself is shown. Nothing when it already is current.
  virtual void SetCurrentChild(TUIControl* control);
  // Called after every change of the current child.
  virtual void CurrentChildChanged(TUIControl* previous);
  TUIControl* GetCurrentChild() const;

  IBOMObjectPtr FindChild(std::string_view name) override;
  void AfterInit() override;
  void DestroyVCLControl() override;
  void RealizeChildren() override;
  void HideChildren() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;

 protected:
  // Binds every reader that reads from "current_child" to the current child again.
  void RebindCurrentChildReaders(bool transfer);

 private:
  // Weak: the child belongs to the content; the container only points at it.
  std::weak_ptr<IBOMObject> FCurrentChild;
};

// "oneof": the child named by "CurrentChild" ("-undefined-" while there is none).
class TUIOneOfContainerControl : public TUIOneOfAbstract {
 public:
  TUIOneOfContainerControl();

  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void Realize() override;
  bool HasOwnContext() const override;
  std::string GetOwnContext() override;
  void ChildAttached(TUIControl& child) override;
  void CurrentChildChanged(TUIControl* previous) override;

  // The next (previous) child after the current one in content order that is not "Hidden"; null
  // at the end or without a current child.
  TUIControl* NextVisibleChild(bool forward) const;
};

// "dynamic": the child that the bound element's "ControlToContextAssignment" gives the
// container's "DynamicContext"; children made on demand stay in the content.
class TUIDynamicContentControl : public TUIOneOfAbstract {
 public:
  TUIDynamicContentControl();

  void BindElement(const IUIElementPtr& previous) override;

  // The child for an element: none without one; a content item of the assigned name, else one
  // created from the UI description and added to the content.
  TUIControl* ChildForElement(const IUIElementPtr& element);
};

// The UI root builds controls from the UI description; the control library sits below it, so it
// reaches that through this seam (null result: no control of that name is described).
using TDescribedControlFactory = std::function<IBOMObjectPtr(TUIControl& container, const std::string& name)>;
void SetDescribedControlFactory(TDescribedControlFactory factory);

// Registers "oneof" and "dynamic" (once per process).
void RegisterUIOneOfClasses();
