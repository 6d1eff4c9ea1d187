// Fuzzes the zip member reader: the input is a zip archive registered as a resource, and
// every member it lists is read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/ResourceReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterResourceBlob("fuzzzip", std::string(reinterpret_cast<const char*>(data), size));
  TResourceReader reader("res:fuzzzip");
  if (reader.Mode() == TResourceReader::rmArchive) {
    if (auto names = reader.GetFileList()) {
      size_t count = 0;
      for (const auto& name : *names) {
        if (++count > 64) break;
        (void)reader.GetFileSize(name);
        (void)reader.ReadText(name);
      }
    }
    (void)reader.ReadText("center.ini");
  }
  UnregisterResourceBlob("fuzzzip");
  return 0;
}
