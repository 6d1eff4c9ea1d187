#include "model/uModelServices.h"

#include <atomic>
#include <map>

#if __has_include(<regex.h>)
#include <regex.h>
#define ZQ_HAVE_POSIX_REGEX 1
#endif

#include "support/AnsiCodePage.h"
#include "support/Routines.h"

#include "objectmodel/MultiLanguages.h"

#ifdef _WIN32
#include "objectmodel/PCRE.h"
#include "objectmodel/WindowInfoRoutines.h"
#endif

namespace {

#ifndef _WIN32
// "*" any run, "?" one character; the whole text must match.
bool WildcardMatch(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The portable window tests: the same rules as the Windows routines, with POSIX extended regular
// expressions in place of PCRE. Used by the native build and its tests.
TWindowMatchRoutines PortableMatchRoutines() {
  TWindowMatchRoutines m;
  m.ClassName = [](const TModelWindowInfo& info, const std::string& pattern) {
    return !pattern.empty() && info.WindowClass.find(pattern) != std::string::npos;
  };
  m.Caption = [](const TModelWindowInfo& info, const std::string& pattern, int mode) {
    if (pattern.empty()) return false;
    if (mode == 0) return info.WindowCaption.find(pattern) != std::string::npos;
    if (mode == -1) return info.WindowCaption == pattern;
    if (mode != -2) return false;
#ifdef ZQ_HAVE_POSIX_REGEX
    regex_t compiled;
    if (regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
    const bool found = regexec(&compiled, info.WindowCaption.c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
    return found;
#else
    return false;
#endif
  };
  m.FileName = [](const TModelWindowInfo& info, const std::string& pattern) {
    if (pattern.empty()) return false;
    const std::string file = AsciiUpperCase(info.FileName);
    return file.find(pattern) != std::string::npos || WildcardMatch(pattern, file);
  };
  m.CompileCaptionRegex = [](const std::string& pattern) -> std::function<bool(const std::string&)> {
#ifdef ZQ_HAVE_POSIX_REGEX
    auto compiled = std::make_shared<regex_t>();
    if (pattern.empty() || regcomp(compiled.get(), pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return {};
    std::shared_ptr<regex_t> kept(compiled.get(), [compiled](regex_t* r) { regfree(r); });
    return [kept](const std::string& caption) { return regexec(kept.get(), caption.c_str(), 0, nullptr, 0) == 0; };
#else
    return {};
#endif
  };
  m.CaptionUtf8 = [](const std::string& caption, const std::string& pattern, int mode) {
    if (pattern.empty()) return false;
    if (mode == 0) return caption.find(pattern) != std::string::npos;
    if (mode == -1) return caption == pattern;
#ifdef ZQ_HAVE_POSIX_REGEX
    regex_t compiled;
    if (mode != -2 || regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
    const bool found = regexec(&compiled, caption.c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
    return found;
#else
    return false;
#endif
  };
  return m;
}
#endif

#ifdef _WIN32
// The Windows trees match as the programs do (PCRE for regular expressions) from the start.
TWindowInfo ToWindowInfo(const TModelWindowInfo& info) {
  TWindowInfo record;
  record.Wnd = reinterpret_cast<HWND>(info.Wnd);
  record.FileName = info.FileName;
  record.WindowClass = info.WindowClass;
  record.WindowCaption = info.WindowCaption;
  return record;
}

TWindowMatchRoutines DefaultMatchRoutines() {
  TWindowMatchRoutines m;
  m.ClassName = [](const TModelWindowInfo& info, const std::string& pattern) {
    return MatchWindowClassName(ToWindowInfo(info), pattern);
  };
  m.Caption = [](const TModelWindowInfo& info, const std::string& pattern, int mode) {
    return MatchWindowCaption(ToWindowInfo(info), pattern, mode, true);
  };
  m.FileName = [](const TModelWindowInfo& info, const std::string& pattern) {
    return MatchWindowFileName(ToWindowInfo(info), pattern);
  };
  m.CompileCaptionRegex = [](const std::string& pattern) -> std::function<bool(const std::string&)> {
    if (pattern.empty()) return {};
    std::shared_ptr<IRegex> regex;
    try {
      regex = NewRegex(pattern);
    } catch (...) {
      return {};
    }
    if (!regex) return {};
    return [regex](const std::string& caption) {
      try {
        return regex->IsMatch(caption);
      } catch (...) {
        return false;
      }
    };
  };
  m.CaptionUtf8 = [](const std::string& caption, const std::string& pattern, int mode) {
    return MatchCaptionUtf8(caption, pattern, mode, true);
  };
  return m;
}
#else
TWindowMatchRoutines DefaultMatchRoutines() {
  return PortableMatchRoutines();
}
#endif

TModelServices PortableServices() {
  static std::atomic<uint64_t> generations{0};
  TModelServices s;
  s.Generation = ++generations;
  s.Match = DefaultMatchRoutines();
  s.LoadModuleString = [](const std::string&, uint32_t) { return std::wstring(); };
  s.ExpandEnvironment = [](const std::string& text) { return text; };
  s.LongFileName = [](const std::string& path) { return std::string(TrimText(path)); };
  s.NotifyCenterRulesSaved = [] { return TCenterNotifyResult::NoCenter; };
  s.ReportInvalidRulesFile = [](const std::string& text) { ModelLog("Load", text); };
  s.WindowIconReference = [](uintptr_t) { return std::string(); };
  s.WindowSizeName = [](const std::string& size, const std::string&, const std::string&) { return size; };
  s.Log = [](const std::string&) {};
  s.NotifyCenterOptionsSaved = [](const std::string&) { return TCenterNotifyResult::NoCenter; };
  s.ReadStartupEntry = [](std::string&) { return false; };
  s.WriteStartupEntry = [](const std::string&) {};
  s.DeleteStartupEntry = [] {};
  s.CenterProgramPath = [] { return std::string("ZelquarCenter.exe"); };
  s.ScreenPixelsPerInch = [] { return 96; };
  // Without a registry the values live in memory for the process.
  auto store = std::make_shared<std::map<std::string, TRegistryValue>>();
  auto keyOf = [](bool machine, const std::string& key, const std::string& name) {
    return std::string(machine ? "M\\" : "U\\") + AsciiUpperCase(key) + "\\" + AsciiUpperCase(name);
  };
  s.RegistryRead = [store, keyOf](bool machine, const std::string& key, const std::string& name,
                                  TRegistryValue& value) {
    auto it = store->find(keyOf(machine, key, name));
    if (it == store->end()) return false;
    value = it->second;
    return true;
  };
  s.RegistryWrite = [store, keyOf](bool machine, const std::string& key, const std::string& name,
                                   const TRegistryValue& value) {
    (*store)[keyOf(machine, key, name)] = value;
    return true;
  };
  s.SystemParameterRead = [](uint32_t, int32_t&) { return false; };
  s.SystemParameterWrite = [](uint32_t, int32_t) {};
  // Without a desktop every hot key is free and the center holds none.
  s.HotKeyIsFree = [](uint32_t, uint32_t) { return true; };
  s.ProductHotKeyAtomExists = [](const std::string&) { return false; };
  s.RegexCompiles = [](const std::string& pattern) {
#ifdef _WIN32
    return CaptionRegexCompiles(pattern);
#elif defined(ZQ_HAVE_POSIX_REGEX)
    // A pattern with references is the UTF-8 text they stand for.
    const std::string text = HasCharReference(pattern) ? WideToUtf8(AnsiTextToWide(pattern)) : pattern;
    regex_t compiled;
    if (regcomp(&compiled, text.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
    regfree(&compiled);
    return true;
#else
    return false;
#endif
  };
  return s;
}

}  // namespace

TModelServices& ModelServices() {
  static TModelServices services = PortableServices();
  return services;
}

void ResetModelServices() {
  ModelServices() = PortableServices();
}

std::string WindowSizeDisplayName(const std::string& size) {
  const auto& name = ModelServices().WindowSizeName;
  return name ? name(size, GetLanguageString("RWA_WholeWorkArea", ""), GetLanguageString("RWA_Unchanged", "")) : size;
}

void ModelLog(const std::string& part, const std::string& text) {
  const auto& log = ModelServices().Log;
  if (log) log("WindowRules;" + part + ";" + text);
}
