// Fuzzes the binary reader: from memory and through a stream. Whatever loads must write
// back and load again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/BinXml.h"
#include "support/Streams.h"
#include "support/XMLStorage.h"
#include "support/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  TXmlDocument fromMemory;
  bool loaded = false;
  try {
    fromMemory.LoadBinaryText(input);
    loaded = true;
  } catch (const EBinXmlError&) {
  }

  // The stream reader checks the signature itself.
  std::string withSignature(kBinaryXmlSignature);
  if (input.size() > kBinaryXmlSignature.size()) withSignature += input.substr(kBinaryXmlSignature.size());
  TFastMemoryStream stream(withSignature);
  TXmlDocument fromStream;
  try {
    fromStream.LoadFromStream(stream);
  } catch (const std::exception&) {
  }

  if (!loaded) return 0;
  const std::string written = fromMemory.GetBinaryText();
  TXmlDocument again;
  again.LoadBinaryText(written);  // must not throw
  if (again.GetBinaryText() != written) std::abort();
  try {
    (void)fromMemory.GetXML();
  } catch (const EXmlWriteError&) {
    // a name the binary form holds and the text form cannot
  }

  // The storage over what was read.
  if (auto storage = LoadStorageFromString(written)) {
    (void)storage->GetContent();
    (void)storage->FindByPath("a/b", "c");
    (void)storage->GetChildCount("");
  }
  return 0;
}
