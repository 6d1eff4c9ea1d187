#include "model/IconReferences.h"

#include "support/Routines.h"
#include "support/Variants.h"

bool ParseIconReference(const std::string& text, std::string& fileName, int& iconIndex) {
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(text, pairs, '\\', '=');
  bool found = false;
  for (const auto& pair : pairs) {
    if (pair[0] != "storage") continue;
    found = true;
    std::string name;
    fileName = GetNamedValue(pair[1], "name", '\\', name) ? RemoveBraces(name) : std::string();
    std::string index;
    GetNamedValue(pair[1], "index", '\\', index);
    iconIndex = Variant(std::string(TrimText(index))).ToIntegerDef(0);
  }
  return found;
}

std::string IconReferenceEntry(const std::string& name, const std::string& inlineData, const std::string& fileName,
                               int iconIndex) {
  std::string entry = "\\icon={";
  if (!name.empty()) entry += "\\name=" + name;
  entry += "\\type=inline\\value=" + inlineData + "}";
  if (!fileName.empty() && iconIndex != -1)
    entry += "\\storage={\\name={" + fileName + "}\\index=" + std::to_string(iconIndex) + "}";
  return entry;
}
