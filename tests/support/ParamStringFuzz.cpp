// Parameter strings arrive from other processes (rule image, messenger): the splitters and the
// object factory must cope with any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/GeneralClasses.h"
#include "support/Routines.h"

namespace {
class TFuzzObject : public TAbstractObject {
 public:
  void SetParam(const std::string& name, const Variant& value) override {
    // Nested values are parameter strings again; follow a few levels as callers do.
    if (depth < 4 && !value.AsString().empty()) {
      ++depth;
      ParseParams(value.AsString());
      --depth;
    }
    if (name.empty()) std::abort();  // empty names are never handed over
  }
  int depth = 0;
};

TClassesRegistry& Registry() {
  static TClassesRegistry registry = [] {
    TClassesRegistry r;
    r.Register("OBJ", [] { return std::make_shared<TFuzzObject>(); });
    return r;
  }();
  return registry;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char separator = static_cast<char>(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  TOneArrayOfString pieces;
  const int kept = SplitOutsideBraces(text, pieces, separator, true);
  const int dropped = SplitOutsideBraces(text, pieces, separator, false);
  if (dropped > kept) std::abort();

  TTwoArrayOfString pairs;
  const int n = SplitToNameValuePairs(text, pairs);
  if (n < 0 || static_cast<size_t>(n) != pairs.size()) std::abort();
  std::string value;
  if (!pairs.empty()) GetNamedValue(text, pairs[0][0], '\\', value);

  for (size_t pos = 0; pos <= text.size() + 1 && pos < 64; ++pos) {
    const size_t c = FindClosingBrace(text, pos);
    if (c != 0 && (c < pos || c > text.size())) std::abort();
  }
  RemoveBraces(text);
  CreateObjectFromString(Registry(), "OBJ{" + std::string(text) + "}");
  CreateObjectFromString(Registry(), text);
  return 0;
}
