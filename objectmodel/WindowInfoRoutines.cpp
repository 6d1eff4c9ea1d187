#include "objectmodel/WindowInfoRoutines.h"

#include <shlwapi.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "objectmodel/PCRE.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "support/Win7ShellRoutines.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

constexpr UINT kCaptionTimeoutMs = 100;

std::string AnsiUpperCase(std::string text) {
  if (!text.empty()) ::CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// Compiled caption patterns, shared by every caller of the process. Patterns come from the rules
// and are few; the bound only keeps a stream of distinct patterns from growing it for ever.
class TRegexCache {
 public:
  static constexpr size_t kMaxEntries = 4096;

  explicit TRegexCache(TRegCompileOptions options = 0) : FOptions(options) {}

  // Null for a pattern that does not compile.
  std::shared_ptr<IRegex> Get(const std::string& pattern) {
    {
      std::shared_lock<std::shared_mutex> read(FLock);
      if (const auto it = FEntries.find(pattern); it != FEntries.end()) return it->second;
    }
    std::shared_ptr<IRegex> regex;
    try {
      regex = FOptions ? NewRegexEx(pattern, FOptions, "C", RXLC_ALL) : NewRegex(pattern);
    } catch (...) {
      regex = nullptr;
    }
    std::unique_lock<std::shared_mutex> write(FLock);
    if (FEntries.size() >= kMaxEntries) FEntries.clear();
    FEntries.emplace(pattern, regex);
    return regex;
  }

 private:
  const TRegCompileOptions FOptions;
  std::shared_mutex FLock;
  std::unordered_map<std::string, std::shared_ptr<IRegex>> FEntries;
};

TRegexCache& RegexCache() {
  static TRegexCache cache;
  return cache;
}

TRegexCache& Utf8RegexCache() {
  static TRegexCache cache(rcoUTF8);
  return cache;
}

}  // namespace

TWindowInfo GetWindowInfo(HWND window, bool upperCaseFileName) {
  std::string fileName = GetWindowFileName(window, true);
  if (!fileName.empty() && fileName.find_first_of("\\:") == std::string::npos) fileName.insert(0, "\\");
  if (upperCaseFileName) fileName = AnsiUpperCase(fileName);
  return GetWindowInfoOfProgram(window, fileName);
}

TWindowInfo GetWindowInfoOfProgram(HWND window, const std::string& fileName) {
  TWindowInfo info;
  info.Wnd = window;
  info.FileName = fileName;
  info.WindowClass = GetNormalizedWindowClassName(window);
  // A store-app frame stands for the app it shows: its class name gets the app's id.
  if (std::wstring appId;
      IsApplicationFrameWindow(window) && GetWindowAppUserModelID(window, appId) && !appId.empty())
    info.WindowClass += " - " + WideToAnsi(appId);
  // Read once in UTF-16: the ANSI form serves the usual case, the UTF-8 form only a caption that
  // the code page cannot hold.
  const std::wstring caption = GetWindowCaptionW(window, kCaptionTimeoutMs);
  info.WindowCaption = WideToAnsi(caption);
  if (!IsAnsiRepresentable(caption)) info.CaptionUtf8 = WideToUtf8(caption);
  return info;
}

bool SameMfcClassName(const std::string& className, const std::string& pattern) {
  if (className.compare(0, 4, "Afx:") != 0 || pattern.compare(0, 4, "Afx:") != 0) return false;
  TOneArrayOfString a, b;
  if (SplitOutsideBraces(className, a, ':', false) < 3 || SplitOutsideBraces(pattern, b, ':', false) < 3)
    return false;
  return a[1] == b[1] && a[2] == b[2];
}

bool MatchWindowClassName(const TWindowInfo& info, std::string_view pattern) {
  if (pattern.empty()) return false;
  if (info.WindowClass.find(pattern) != std::string::npos) return true;
  // Only MFC names take the slower comparison (and a copy of the pattern).
  return pattern.starts_with("Afx:") && SameMfcClassName(info.WindowClass, std::string(pattern));
}

bool MatchRegex(const std::string& pattern, const std::string& text) {
  try {
    const auto regex = RegexCache().Get(pattern);
    return regex && regex->IsMatch(text);
  } catch (...) {
    return false;
  }
}

bool MatchRegexUtf8(const std::string& pattern, const std::string& text) {
  try {
    // Text that is no UTF-8 matches nothing (PCRE checks it and fails).
    const auto regex = Utf8RegexCache().Get(pattern);
    return regex && regex->IsMatch(text);
  } catch (...) {
    return false;
  }
}

bool MatchCaptionUtf8(std::string_view caption, std::string_view pattern, int mode, bool allowRegex) {
  if (pattern.empty()) return false;
  switch (mode) {
    case kCaptionContains:
      return caption.find(pattern) != std::string_view::npos;
    case kCaptionEquals:
      return caption == pattern;
    case kCaptionRegex:
      return allowRegex && MatchRegexUtf8(std::string(pattern), std::string(caption));
    default:
      return false;
  }
}

std::string GetWindowCaptionUtf8(HWND window) {
  return window ? WideToUtf8(GetWindowCaptionW(window, kCaptionTimeoutMs)) : std::string();
}

std::string GetWindowClassNameUtf8(HWND window) {
  wchar_t name[257] = {};
  const int length = window ? ::GetClassNameW(window, name, 257) : 0;
  return length > 0 ? WideToUtf8(std::wstring_view(name, static_cast<size_t>(length))) : std::string();
}

bool CaptionRegexCompiles(const std::string& pattern) {
  try {
    if (HasCharReference(pattern))
      return NewRegexEx(WideToUtf8(AnsiTextToWide(pattern)), rcoUTF8, "C", RXLC_ALL) != nullptr;
    return NewRegex(pattern) != nullptr;
  } catch (...) {
    return false;
  }
}

bool MatchWindowCaption(const TWindowInfo& info, std::string_view pattern, int mode, bool allowRegex) {
  if (pattern.empty()) return false;
  if (!info.CaptionUtf8.empty())
    return MatchCaptionUtf8(info.CaptionUtf8, WideToUtf8(AnsiToWide(pattern)), mode, allowRegex);
  switch (mode) {
    case kCaptionContains:
      return info.WindowCaption.find(pattern) != std::string::npos;
    case kCaptionEquals:
      return info.WindowCaption == pattern;
    case kCaptionRegex:
      return allowRegex && MatchRegex(std::string(pattern), info.WindowCaption);
    default:
      return false;
  }
}

bool MatchWindowFileName(const TWindowInfo& info, std::string_view pattern) {
  if (pattern.empty()) return false;
  const std::string file = AnsiUpperCase(info.FileName);
  return file.find(pattern) != std::string::npos || ::PathMatchSpecA(file.c_str(), std::string(pattern).c_str());
}

std::string PackWindowInfo(const TWindowInfo& info) {
  return PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.Wnd)),
                            std::string_view(info.FileName), std::string_view(info.WindowClass),
                            std::string_view(info.WindowCaption)});
}

bool ReadWindowInfoFields(std::string_view data, int& position, TWindowInfo& info) {
  int p = position;
  TWindowInfo read;
  if (ReadMessageHandleField(data, p, read.Wnd) && ReadMessageStringField(data, p, read.FileName) &&
      ReadMessageStringField(data, p, read.WindowClass) &&
      ReadMessageStringField(data, p, read.WindowCaption)) {
    info = std::move(read);
    position = p;
    return true;
  }
  info = TWindowInfo{};
  return false;
}

bool UnpackWindowInfo(std::string_view data, TWindowInfo& info) {
  int position = 1;
  return ReadWindowInfoFields(data, position, info);
}

std::string FormatWindowInfo(const TWindowInfo& info) {
  return "\\wnd=" + Int32ToHex(static_cast<int32_t>(reinterpret_cast<intptr_t>(info.Wnd))) +
         "\\window_file_name=" + StrToHex(info.FileName) +
         "\\window_class_name=" + StrToHex(info.WindowClass) +
         "\\window_caption=" + StrToHex(info.WindowCaption);
}
