// The system exclusions: a fixed condition list that only the center loads, from the built-in data,
// and never writes back.
#pragma once

#include "model/uConditions.h"

class TSystemExclusions : public TModelBaseObject {
 public:
  TSystemExclusions();
  // Built-in data: nothing of it is ever written.
  void Save(const IHierStoragePtr& node) override;
  bool SaveRelative(const IHierStoragePtr& node, IPersistObject* tmpl) override;
};

class TSystemExclusionsConditions : public TConditions {
 public:
  TSystemExclusionsConditions();
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  std::string GetNewItemBaseName() override;
  std::string GetMultiSelectionCaption() override;
};

// Registers "SYSTEMEXCLUSIONS" and "SYSTEMEXCLUSIONSCONDITIONS" (once per process).
void RegisterSystemExclusionClasses();
