// The rule image comes from another process's shared memory: the reader must cope with any bytes,
// whether taken as a whole mapping (with its size prefix) or as a bare image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "hook/core/RuleWindowInfo.h"

namespace {
// Answers by the pattern, so that both branches of every criterion are reached.
struct TFuzzWindow : hook::IRuleWindowMatcher {
  static bool Odd(std::string_view p) { return !p.empty() && (p[0] & 1); }
  bool MatchCaption(std::string_view p, int mode) const override { return Odd(p) != (mode == 0); }
  bool MatchFileName(std::string_view p) const override { return Odd(p); }
  bool MatchClassName(std::string_view p) const override { return !Odd(p); }
};

// The window tests of the library's promise (a pattern matches where it occurs), with the texts
// for the index: the index must find what the walk finds.
struct TTextWindow : hook::IRuleWindowMatcher {
  std::string Class, File;
  bool MatchCaption(std::string_view p, int) const override { return !p.empty() && (p[0] & 2); }
  bool MatchFileName(std::string_view p) const override { return !p.empty() && File.find(p) != std::string::npos; }
  bool MatchClassName(std::string_view p) const override { return !p.empty() && Class.find(p) != std::string::npos; }
  const std::string* ClassNameText() const override { return &Class; }
  const std::string* FileNameText() const override { return &File; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> copy(data, data + size);  // exact size: any overread is seen
  const TFuzzWindow window;
  for (const hook::TRuleImage image :
       {hook::TRuleImage::FromMapping(copy.data(), copy.size()), hook::TRuleImage{copy.data(), copy.size()}}) {
    hook::TRuleInfo info;
    const std::string params = hook::GetRuleParams(image, window, info);
    if (!params.empty() && !info.Name) std::abort();  // a parameter string always names its rule
    (void)hook::GetRuleImageSkin(image);

    // The index reads the whole image once; sound, it answers as the walk does.
    const hook::TRuleImageIndex index(image);
    for (const auto& [cls, file] : {std::pair<const char*, const char*>{"Zql", "C:\\APP.EXE"}, {"abcdef", "ABCDEF"},
                                    {"", ""}}) {
      TTextWindow text;
      text.Class = cls;
      text.File = file;
      hook::TRuleInfo walked, indexed;
      const std::string walkedParams = hook::GetRuleParams(image, text, walked);
      const std::string indexedParams = index.GetRuleParams(text, indexed);
      if (index.Damaged() ? indexed != hook::TRuleInfo() : (indexed != walked || indexedParams != walkedParams))
        std::abort();
    }
  }
  return 0;
}
