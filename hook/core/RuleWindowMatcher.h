// The live window's side of the rule image's criteria: the shared window tests over its info.
#pragma once

#include <optional>
#include <string>

#include "hook/core/RuleWindowInfo.h"
#include "support/RuleImageLayout.h"
#include "objectmodel/WindowInfoRoutines.h"
#include "support/AnsiCodePage.h"

namespace hook {

class TWindowInfoMatcher final : public IRuleWindowMatcher {
 public:
  explicit TWindowInfoMatcher(const TWindowInfo& info) : FInfo(info) {}
  bool MatchCaption(std::string_view pattern, int mode) const override {
    return MatchWindowCaption(FInfo, pattern, mode);
  }
  bool MatchFileName(std::string_view pattern) const override { return MatchWindowFileName(FInfo, pattern); }
  bool MatchClassName(std::string_view pattern) const override { return MatchWindowClassName(FInfo, pattern); }
  // Unicode texts are read from the window once, when a pattern asks for them. File patterns the
  // code page cannot hold match no window here (the program file is known as ANSI only).
  bool MatchUtf8(int32_t kind, std::string_view pattern, int mode) const override {
    if (kind == ruleimage::kCaptionCriterion) {
      // The caption read with the info serves: only one that may have lost characters on the
      // way (a "?" without the Unicode form) is read again.
      if (!FInfo.CaptionUtf8.empty()) return MatchCaptionUtf8(FInfo.CaptionUtf8, pattern, mode);
      if (!FCaption)
        FCaption = FInfo.WindowCaption.find('?') == std::string::npos ? WideToUtf8(AnsiToWide(FInfo.WindowCaption))
                                                                     : GetWindowCaptionUtf8(FInfo.Wnd);
      return MatchCaptionUtf8(*FCaption, pattern, mode);
    }
    if (kind == ruleimage::kClassNameCriterion) {
      if (!FClassName) FClassName = GetWindowClassNameUtf8(FInfo.Wnd);
      return FClassName->find(pattern) != std::string::npos;
    }
    return false;
  }
  const std::string* ClassNameText() const override { return &FInfo.WindowClass; }
  const std::string* FileNameText() const override { return &FInfo.FileName; }

 private:
  const TWindowInfo& FInfo;
  mutable std::optional<std::string> FCaption;
  mutable std::optional<std::string> FClassName;
};

}  // namespace hook
