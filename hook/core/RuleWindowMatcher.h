// The live window's side of the rule image's criteria: the shared window tests over its info.
#pragma once

#include "hook/core/RuleWindowInfo.h"
#include "objectmodel/WindowInfoRoutines.h"

namespace hook {

class TWindowInfoMatcher final : public IRuleWindowMatcher {
 public:
  explicit TWindowInfoMatcher(const TWindowInfo& info) : FInfo(info) {}
  bool MatchCaption(std::string_view pattern, int mode) const override {
    return MatchWindowCaption(FInfo, pattern, mode);
  }
  bool MatchFileName(std::string_view pattern) const override { return MatchWindowFileName(FInfo, pattern); }
  bool MatchClassName(std::string_view pattern) const override { return MatchWindowClassName(FInfo, pattern); }
  const std::string* ClassNameText() const override { return &FInfo.WindowClass; }
  const std::string* FileNameText() const override { return &FInfo.FileName; }

 private:
  const TWindowInfo& FInfo;
};

}  // namespace hook
