// Fuzzes the text side: encoding detection, UTF-8 decoding and the XML text parser. What
// parses must survive the binary form unchanged, and its saved text must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/BinXml.h"
#include "support/XMLStorage.h"
#include "support/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<TXmlDocument> document;
  try {
    document = LoadXmlFromBuffer(input);
  } catch (const std::exception&) {
    return 0;
  }
  if (!document) return 0;
  const std::string xml = document->GetXML();
  TXmlDocument binary;
  binary.LoadBinaryText(document->GetBinaryText());
  if (binary.GetXML() != xml) std::abort();

  auto storage = std::make_shared<TXMLStorage>();
  storage->SetNode(document->DocumentElement(), document);
  std::string text;
  if (!storage->SaveToString(text)) std::abort();
  // Saved as text, it reads back the same.
  if (LoadXmlFromBuffer(text)->GetXML(true) != document->GetXML(true)) std::abort();
  (void)storage->GetValue();
  (void)storage->GetChildCount("*");
  (void)storage->FindChild("a[b=c]/..");
  return 0;
}
