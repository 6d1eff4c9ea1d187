#include "skins/SkinTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "support/Routines.h"
#include "support/XMLStorage.h"
#include "support/XmlDocument.h"

namespace skins {

namespace {

bool Contains(const std::string& text, const char* part) { return AsciiUpperCase(text).find(part) != std::string::npos; }
bool StartsWith(const std::string& text, const char* part) { return AsciiUpperCase(text).rfind(part, 0) == 0; }

const char* const kSystemBackgrounds[] = {"CAPTIONBUTTONBACKGROUND", "CAPTIONBUTTONBACKGROUND_HOT",
                                          "CAPTIONBUTTONBACKGROUND_DOWN", "CAPTIONBUTTONBACKGROUND_INACTIVE",
                                          "CAPTIONBUTTONBACKGROUND_INACTIVE_HOT"};

int ParseMargins(const std::optional<std::string>& text) {
  if (!text) return 2;
  int value = 0;
  const char* first = text->data();
  const char* last = first + text->size();
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return 2;
  return std::clamp(value, kMinMargins, kMaxMargins);
}

}  // namespace

bool IsSystemBackgroundName(const std::string& name) {
  const std::string upper = AsciiUpperCase(name);
  return std::any_of(std::begin(kSystemBackgrounds), std::end(kSystemBackgrounds),
                     [&](const char* n) { return upper == n; });
}

std::string CleanStyleName(std::string name) {
  std::string out;
  for (char c : name) {
    if (c == '(' || c == ')' || c == '-') continue;
    out += c == ' ' ? '_' : c;
  }
  for (size_t at; (at = out.find("__")) != std::string::npos;) out.erase(at, 1);
  return out;
}

std::string InProgramFolder(const std::string& path, const std::string& programFolder) {
  if (path.empty() || StartsWith(path, "RES:")) return path;
  const bool rooted = path[0] == '\\' || path[0] == '/' || (path.size() > 1 && path[1] == ':');
  return rooted ? path : programFolder + path;
}

std::string ResolveSkinPath(const std::string& name, const TSkinEnvironment& env) {
  const auto isPackage = [&](const std::string& path) {
    try {
      return env.IsSkinPackage && env.IsSkinPackage(path);
    } catch (...) {
      return false;
    }
  };
  std::string base;
  std::vector<std::string> suffixes;
  if (!name.empty()) {
    const std::string located = InProgramFolder(name, env.ProgramFolder);
    if (isPackage(located)) return located;
    base = name;
    suffixes = {""};
  } else {
    if (!env.StyleActive || env.StyleFile.empty()) return "res:DefaultSkin";
    base = CleanStyleName(env.StyleFile);
    suffixes.push_back("");
    for (int minor = env.Minor; minor >= 0; --minor)
      suffixes.push_back("_" + env.ColorName + "_" + std::to_string(env.Major) + std::to_string(minor));
    suffixes.push_back("_" + env.ColorName);
    suffixes.push_back("");
  }
  for (const auto& suffix : suffixes) {
    const std::string resource = "res:" + base + suffix;
    if (isPackage(resource)) return resource;
    const std::string folder = env.ProgramFolder + "skins\\" + base + suffix;
    if (isPackage(folder)) return folder;
  }
  return "res:DefaultSkin";
}

const std::vector<std::string>& BuiltInSkinNames() {
  static const std::vector<std::string> names = {
      "DefaultSkin",        "Luna_NormalColor",    "Luna_Metallic",        "Luna_Homestead",
      "Royale_NormalColor", "Aero_NormalColor",    "Aero_NormalColor_62",  "AeroLite_NormalColor",
      "Aero_NormalColor_100", "Office2007_Black",  "Office2007_Blue",      "Office2007_Silver"};
  return names;
}

std::optional<TSkinDocument> ParseSkinDocument(const std::string& text) {
  std::shared_ptr<TXmlDocument> document;
  try {
    document = LoadXmlFromBuffer(text);
  } catch (...) {
    return std::nullopt;
  }
  if (!document || !document->DocumentElement()) return std::nullopt;
  const TXmlNode* root = document->DocumentElement();
  TSkinDocument result;
  for (const TXmlNode* n = root->FirstChild(); n; n = n->Next()) {
    if (n->Kind() != TXmlNodeKind::Element) continue;
    if (n->Name() == "skininfo" && result.DisplayName.empty()) result.DisplayName = n->Text();
    if (n->Name() == "include") result.Includes.push_back(n->Text());
    if (n->Name() == "option") result.Options.push_back(n->Text());
  }
  const TXmlNode* captions = root->FirstElement("caption_buttons");
  const TXmlNode* buttons = captions ? captions->FirstElement("buttons") : nullptr;
  for (const TXmlNode* b = buttons ? buttons->FirstChild() : nullptr; b; b = b->Next()) {
    if (b->Kind() != TXmlNodeKind::Element || b->Name() != "button") continue;
    const std::string name = b->GetAttrText("name").value_or("");
    if (name.empty()) continue;
    result.Buttons.push_back({name, b->Text(), ParseMargins(b->GetAttrText("margins"))});
  }
  return result;
}

std::string TightName(const std::string& name) {
  if (!Contains(name, "CAPTIONBUTTONBACKGROUND") || Contains(name, "_TIGHT") || Contains(name, "_SMALL")) return {};
  const size_t dwm = name.find("_DWM");
  if (dwm == std::string::npos) return name + "_TIGHT";
  return name.substr(0, dwm) + "_TIGHT" + name.substr(dwm);
}

TSizeI FitBackgroundSize(const std::string& name, int margins, TSizeI caption, TSizeI small, int smallWidth) {
  margins = std::clamp(margins, kMinMargins, kMaxMargins);
  TSizeI size = Contains(name, "_SMALL") ? small : caption;
  size.cx += 2 * (2 - margins);
  size.cy += 2 * (2 - margins);
  const bool dwm = Contains(name, "_DWM");
  if (dwm) {
    size.cx += 4;
    size.cy += 4;
  }
  if (Contains(name, "_TIGHT")) size.cx = dwm ? smallWidth : smallWidth - margins;
  // At least the 2-pixel frame on both sides and a pixel of centre.
  size.cx = std::clamp(size.cx, 5, 256);
  size.cy = std::clamp(size.cy, 5, 256);
  return size;
}

TSkinTable::TSkinTable(TReader reader, bool systemBackgrounds)
    : FReader(std::move(reader)), FSystemBackgrounds(systemBackgrounds) {}

const TSkinEntry* TSkinTable::Find(const std::string& name) const {
  const std::string upper = AsciiUpperCase(name);
  for (const auto& e : FEntries)
    if (AsciiUpperCase(e.Name) == upper) return &e;
  return nullptr;
}

void TSkinTable::Remove(const std::string& name) {
  const std::string upper = AsciiUpperCase(name);
  FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(), [&](const TSkinEntry& e) { return AsciiUpperCase(e.Name) == upper; }),
                 FEntries.end());
}

void TSkinTable::Register(const std::string& name, const std::string& file, int margins) {
  Remove(name);
  FEntries.push_back({name, file, margins, ++FSerial});
  // A background also gets its tight form, fitted to the narrow width.
  if (file != "-system-") {
    const std::string tight = TightName(name);
    if (!tight.empty()) {
      Remove(tight);
      FEntries.push_back({tight, file, 2, ++FSerial});
    }
  }
}

void TSkinTable::LoadSkin(const std::string& name) {
  FEntries.clear();
  FFlags = 0;
  FLoading.clear();
  if (FSystemBackgrounds)
    for (const char* suffix : {"", "_SMALL", "_TIGHT"})
      for (const char* background : kSystemBackgrounds)
        FEntries.push_back({std::string(background) + suffix, "", 2, ++FSerial});
  LoadSkinFile("");
  if (!name.empty()) {
    FFlags = 0;
    LoadSkinFile(name);
  }
}

void TSkinTable::LoadSkinFile(const std::string& name) {
  // An include chain that comes back to a skin being loaded would never end.
  const std::string key = AsciiUpperCase(name);
  if (std::find(FLoading.begin(), FLoading.end(), key) != FLoading.end()) return;
  FLoading.push_back(key);
  const auto text = FReader ? FReader(name) : std::nullopt;
  const auto document = text && !text->empty() ? ParseSkinDocument(*text) : std::nullopt;
  if (document) {
    for (const auto& include : document->Includes) LoadSkinFile(include);
    for (const auto& option : document->Options) {
      const std::string upper = AsciiUpperCase(option);
      if (upper == "USE_INVERTED_ICONS") FFlags |= 1;
      if (upper == "DESATURATE_IN_WIN10" && FWindows10) FFlags |= 2;
    }
    for (const auto& b : document->Buttons) {
      if (AsciiUpperCase(b.File) == "-SYSTEM-") {
        Remove(b.Name);
        if (FSystemBackgrounds && IsSystemBackgroundName(b.Name)) {
          Remove(b.Name + "_SMALL");
          FEntries.push_back({b.Name, "-system-", b.Margins, ++FSerial});
          FEntries.push_back({b.Name + "_SMALL", "-system-", b.Margins, ++FSerial});
        }
        continue;
      }
      Register(b.Name, b.File, b.Margins);
      if (StartsWith(b.Name, "CAPTIONBUTTONBACKGROUND") && !Contains(b.Name, "_SMALL"))
        Register(b.Name + "_SMALL", b.File, b.Margins);
    }
  }
  if (FFileDone) FFileDone(name);
  FLoading.pop_back();
}

std::string SkinIconText(uint32_t handle, int32_t width, int32_t height, int32_t margins, uint32_t inverted) {
  return PackMessageFields({handle, width, height, margins, inverted});
}

}  // namespace skins
