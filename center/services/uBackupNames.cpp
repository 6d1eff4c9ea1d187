#include "center/services/uBackupNames.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "support/Routines.h"
#include "support/XMLStorage.h"

const std::vector<std::string> kConfigFileMasks = {
    "*.ini",
    "Wallpapers\\Composed.cwp",
    "DesktopIcons\\*.txt",
    "DesktopProfiles\\*.txt",
    "PinnedLinks\\*.*",
    "PinnedSites\\*.*",
    "RegistryRedirection\\*.ini",
    "*Events.log",
    "ClipboardHistory.dat",
};

namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && SameTextAscii(text.substr(text.size() - tail.size()), tail);
}

// Names Windows gives to devices in every folder, with or without an extension.
bool IsDeviceName(std::string_view segment) {
  std::string_view base = segment.substr(0, segment.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::string_view kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (auto name : kNames)
    if (SameTextAscii(base, name)) return true;
  if (base.size() == 4 && (SameTextAscii(base.substr(0, 3), "COM") || SameTextAscii(base.substr(0, 3), "LPT")) &&
      base[3] >= '0' && base[3] <= '9')
    return true;
  return false;
}

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool IsHexText(std::string_view text) {
  if (text.size() % 2) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}


}  // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*") mask = "*";
  size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool IsRestoreSideCopy(std::string_view name) {
  return EndsWithNoCase(name, kRestoredSuffix) || EndsWithNoCase(name, kReplacedSuffix);
}

bool IsConfigFileName(std::string_view relativeName) {
  if (relativeName.empty() || IsRestoreSideCopy(relativeName)) return false;
  const size_t slash = relativeName.find('\\');
  if (slash != std::string_view::npos && relativeName.find('\\', slash + 1) != std::string_view::npos) return false;
  for (const std::string& mask : kConfigFileMasks) {
    const size_t maskSlash = mask.find('\\');
    if ((maskSlash == std::string::npos) != (slash == std::string_view::npos)) continue;
    if (maskSlash == std::string::npos) {
      if (MatchesFileMask(relativeName, mask)) return true;
    } else if (SameTextAscii(relativeName.substr(0, slash), std::string_view(mask).substr(0, maskSlash)) &&
               MatchesFileMask(relativeName.substr(slash + 1), std::string_view(mask).substr(maskSlash + 1))) {
      return true;
    }
  }
  return false;
}

TMemberVerdict CheckArchiveMember(std::string_view name) {
  if (name.empty() || name.back() == '\\' || name.back() == '/') return TMemberVerdict::Skip;
  if (name.front() == '\\' || name.front() == '/') return TMemberVerdict::Refuse;
  size_t separators = 0;
  size_t start = 0;
  while (true) {
    const size_t end = name.find_first_of("\\/", start);
    const std::string_view segment = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (segment.empty() || segment == "." || segment == ".." || IsDeviceName(segment)) return TMemberVerdict::Refuse;
    for (char c : segment)
      if (static_cast<unsigned char>(c) < 32 || std::string_view(":*?\"<>|").find(c) != std::string_view::npos)
        return TMemberVerdict::Refuse;
    if (end == std::string_view::npos) break;
    ++separators;
    start = end + 1;
  }
  if (separators > 1) return TMemberVerdict::Refuse;
  std::string local(name);
  for (char& c : local)
    if (c == '/') c = '\\';
  if (separators == 0 && (SameTextAscii(local, kRegistryDumpName) || MatchesFileMask(local, "*.log")))
    return TMemberVerdict::Take;
  if (!IsConfigFileName(local) && !IsConfigFileName(RestoredFileName(local))) return TMemberVerdict::Skip;
  // The pinned-items folders sit next to rules that start programs: only shortcuts of their kind
  // are put there, never a program an archive brings along.
  for (const auto& [folder, extension] : {std::pair{"PinnedLinks\\", ".lnk"}, std::pair{"PinnedSites\\", ".url"}})
    if (local.size() > strlen(folder) && SameTextAscii(std::string_view(local).substr(0, strlen(folder)), folder))
      return EndsWithNoCase(RestoredFileName(local), extension) ? TMemberVerdict::Take : TMemberVerdict::Omit;
  return TMemberVerdict::Take;
}

std::string BackupStoredName(const std::string& name, bool renameLinks) {
  if (renameLinks && EndsWithNoCase(name, ".lnk")) return name.substr(0, name.size() - 4) + "_lnk";
  return name;
}

std::string RestoredFileName(const std::string& member) {
  if (EndsWithNoCase(member, "_lnk")) return member.substr(0, member.size() - 4) + ".lnk";
  return member;
}

std::optional<std::string> EncodeDumpValue(const TDumpValue& value) {
  switch (value.Type) {
    case kRegSz:
      return "str:" + value.Data;
    case kRegExpandSz:
      return "exp:" + value.Data;
    case kRegDword:
      return "int:" + std::to_string(static_cast<int32_t>(value.Number));
    case kRegBinary:
      return "bin:" + StrToHex(value.Data);
    case kRegMultiSz:
      return "mul:" + StrToHex(value.Data);
    case kRegQword:
      return "qwd:" + std::to_string(value.Number);
    default:
      return std::nullopt;
  }
}

std::optional<TDumpValue> DecodeDumpValue(std::string_view text) {
  if (text.size() < 4 || text[3] != ':') return std::nullopt;
  const std::string_view kind = text.substr(0, 3);
  const std::string_view data = text.substr(4);
  TDumpValue value;
  if (kind == "str" || kind == "exp") {
    value.Type = kind == "str" ? kRegSz : kRegExpandSz;
    value.Data = std::string(data);
  } else if (kind == "int") {
    int64_t number = 0;
    if (!ParseWhole(data, number) || number < INT32_MIN || number > UINT32_MAX) return std::nullopt;
    value.Type = kRegDword;
    value.Number = static_cast<int32_t>(static_cast<uint32_t>(number));
  } else if (kind == "qwd") {
    int64_t number = 0;
    uint64_t unsignedNumber = 0;
    if (ParseWhole(data, number))
      value.Number = number;
    else if (ParseWhole(data, unsignedNumber))
      value.Number = static_cast<int64_t>(unsignedNumber);
    else
      return std::nullopt;
    value.Type = kRegQword;
  } else if (kind == "bin" || kind == "mul") {
    if (!IsHexText(data)) return std::nullopt;
    value.Type = kind == "bin" ? kRegBinary : kRegMultiSz;
    value.Data = HexToStr(data);
  } else {
    return std::nullopt;
  }
  return value;
}

std::string DumpAttributeName(const std::string& valueName) {
  return valueName.empty() ? "@" : valueName;
}

std::string DumpValueName(const std::string& attributeName) {
  return attributeName == "@" ? std::string() : attributeName;
}

std::string DumpElementName(const std::string& keyPath, const std::string& productKey) {
  const size_t at = keyPath.find(productKey);
  if (at == std::string::npos) return keyPath;
  return keyPath.substr(0, at) + keyPath.substr(at + productKey.size());
}

std::string TidyRegistryPath(std::string_view path) {
  std::string tidy;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('\\', start), path.size());
    if (end > start) {
      if (!tidy.empty()) tidy += '\\';
      tidy.append(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return tidy;
}

std::optional<std::string> DumpElementSubkey(std::string_view elementName) {
  if (elementName.empty()) return std::string();
  if (elementName.front() != '\\') return std::nullopt;
  return TidyRegistryPath(elementName);
}

namespace {

std::string ItemName(IHierStorage& element) {
  std::string name = element.GetParamValue("name", TXmlValue());
  return name.empty() ? element.GetName() : name;
}

// The program an item runs as the user sees it: stored file names are hexadecimal text.
std::string ProgramText(const std::string& stored) {
  if (!stored.empty() && IsHexText(stored)) {
    const std::string plain = HexToStr(stored);
    if (!plain.empty()) return plain;
  }
  return stored;
}

void CollectProgramStarters(IHierStorage& element, const std::string& path, std::vector<std::string>& found,
                            int depth) {
  if (depth > 64) return;  // a document from outside may nest without end
  std::string program, macro;
  auto take = [&](const std::string& name, const std::string& value) {
    if (value.empty()) return;
    if (name == "filename") program = ProgramText(value);
    else if (name == "macro_text") macro = value;
  };
  for (int i = 0; i < element.GetParamCount(); ++i)
    take(element.GetParamName(i), element.GetParamValueByIndex(i, TXmlValue()));
  const int groups = element.GetChildCount("params");
  for (int g = 0; g < groups; ++g) {
    const IHierStoragePtr params = element.GetChild("params", g);
    if (!params) continue;
    const int count = params->GetChildCount("param");
    for (int i = 0; i < count; ++i)
      if (const IHierStoragePtr param = params->GetChild("param", i))
        take(param->GetParamValue("name", TXmlValue()), param->GetValue());
  }
  if (!program.empty()) found.push_back(path + ": " + program);
  if (!macro.empty()) found.push_back(path + ": a macro");
  const int children = element.GetChildCount("");
  for (int i = 0; i < children; ++i) {
    const IHierStoragePtr child = element.GetChild("", i);
    if (!child) continue;
    const std::string name = child->GetName();
    if (name.empty() || name.front() == '#' || name == "params") continue;
    const std::string childPath = name == "content" ? path : path + (path.empty() ? "" : "/") + ItemName(*child);
    CollectProgramStarters(*child, childPath, found, depth + 1);
  }
}

}  // namespace

std::vector<std::string> FindProgramStarters(IHierStorage& root) {
  std::vector<std::string> found;
  CollectProgramStarters(root, std::string(), found, 0);
  return found;
}

// ---- The journal: one "name=value" line each; lists repeat their name; "end" closes it.

namespace {
constexpr std::string_view kJournalHeader = "ZelquarRestoreJournal 1";
}

std::string JournalToText(const TRestoreJournal& journal) {
  std::string text(kJournalHeader);
  text += "\r\n";
  auto line = [&](std::string_view name, const std::string& value) {
    text.append(name).append("=").append(value).append("\r\n");
  };
  line("phase", std::to_string(static_cast<int>(journal.Phase)));
  line("productkey", journal.ProductKey);
  line("stagingkey", journal.StagingKey);
  line("savedkey", journal.SavedKey);
  line("configfolder", journal.ConfigFolder);
  line("stagingfolder", journal.StagingFolder);
  for (size_t i = 0; i < journal.Members.size(); ++i) {
    line("member", journal.Members[i]);
    line("live", i < journal.LiveNames.size() ? journal.LiveNames[i] : journal.Members[i]);
  }
  for (const auto& name : journal.AsideFiles) line("aside", name);
  for (const auto& name : journal.CreatedFolders) line("folder", name);
  text += "end\r\n";
  return text;
}

std::optional<TRestoreJournal> JournalFromText(std::string_view text) {
  TRestoreJournal journal;
  bool header = false, ended = false;
  int phase = 0;
  size_t start = 0;
  while (start < text.size() && !ended) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (!header) {
      if (line != kJournalHeader) return std::nullopt;
      header = true;
      continue;
    }
    if (line == "end") {
      ended = true;
      break;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, eq);
    std::string value(line.substr(eq + 1));
    if (name == "phase") {
      if (!ParseWhole(std::string_view(value), phase)) return std::nullopt;
    } else if (name == "productkey") {
      journal.ProductKey = value;
    } else if (name == "stagingkey") {
      journal.StagingKey = value;
    } else if (name == "savedkey") {
      journal.SavedKey = value;
    } else if (name == "configfolder") {
      journal.ConfigFolder = value;
    } else if (name == "stagingfolder") {
      journal.StagingFolder = value;
    } else if (name == "member") {
      journal.Members.push_back(value);
    } else if (name == "live") {
      journal.LiveNames.push_back(value);
    } else if (name == "aside") {
      journal.AsideFiles.push_back(value);
    } else if (name == "folder") {
      journal.CreatedFolders.push_back(value);
    }
  }
  if (!ended || phase < 1 || phase > 4 || journal.Members.size() != journal.LiveNames.size() ||
      journal.ProductKey.empty() || journal.StagingKey.empty() || journal.SavedKey.empty())
    return std::nullopt;
  journal.Phase = static_cast<TRestorePhase>(phase);
  return journal;
}
