// Custom mouse clicks on parts of a window frame ("/Options/Mouse"), and the process-wide checker
// that marks clicks colliding with each other (status 1) or with a combination the window system
// handles itself (status 2).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "model/uOptions.h"

class TMouseOptionsItem : public TEnabledItem {
 public:
  TMouseOptionsItem();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  std::string GetDisplayValue(const IUIElementPtr& item) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
};

class TMouseOptions : public TOptions {
 public:
  TMouseOptions();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void AfterInit() override;
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  std::string GetNewItemBaseName() override;
  int GetSearchableItemCount(const IUIListPtr& list) override;
  std::string GetSearchableItemText(const IUIElementPtr& item) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  using TUIElement::GetSearchableItemCount;

  // Marks every collision among the enabled clicks of the group: 2 with the system, else 1.
  void CheckAll();
};

// A click: the frame part's hit-test code, the button and modifier bits, double or single.
struct TMouseClickTriple {
  int HotSpot = 2;
  int Modifiers = 2;
  bool DoubleClick = false;
  bool operator==(const TMouseClickTriple&) const = default;
};

TMouseClickTriple MouseClickTripleOf(const IBOMObjectPtr& item);
// Whether the window system handles that click itself.
bool IsSystemMouseCombination(const TMouseClickTriple& triple);

class TCollisionChecker {
 public:
  void SetRoot(const std::string& prefix);
  // The path is kept without the root prefix when it begins with it; a path is kept once.
  void RegisterItem(const std::string& path);
  // Updates the statuses of the item and of the clicks it collides with, before the change of the
  // param to the new value is stored.
  void CheckChange(const IBOMObjectPtr& item, const std::string& name, const Variant& newValue,
                   const Variant& oldValue);
  std::vector<std::string> RegisteredPaths();
  // Forgets every path (tests).
  void Clear();

 private:
  std::mutex FLock;
  std::string FRoot = "/";
  std::vector<std::string> FPaths;
};

TCollisionChecker& CollisionChecker();
