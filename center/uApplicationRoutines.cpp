#include "center/uApplicationRoutines.h"

#include <windows.h>
// shellapi.h builds on the declarations of windows.h.
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>

#include "objectmodel/MultiLanguages.h"
#include "objectmodel/SingleAppInstance.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/RegistryRoutines.h"
#include "support/Routines.h"
#include "support/Version.h"

namespace {

// A string value; empty when the key or the value is missing.
std::string ReadRegistryText(HKEY root, const std::string& key, const std::string& name = "") {
  std::string text;
  if (!RegistryReadString(root, key, name, text)) text.clear();
  return text;
}

std::mutex gEventLock;
TUniqueHandle gCenterRunningEvent;

// The sibling product reached through the site's counting redirect (kinds 11 and 12).
constexpr char kRedirectScript[] = "cgi-bin/redirect.cgi";
constexpr char kSiblingPageEvent[] = "zql_nevasco_page";
constexpr char kSiblingDownloadEvent[] = "zql_nevasco_download";
constexpr char kSiblingPagePath[] = "nevasco/";
constexpr char kSiblingDownloadPath[] = "download/nevasco_setup.exe";

}  // namespace

std::vector<std::pair<std::string, std::string>> GetProductFacts() {
  int hi = 1;  // kept when the text is no number
  std::from_chars(kProductVersionHi, kProductVersionHi + std::size(kProductVersionHi) - 1, hi);
  const int next = hi + 1;

  // The release date as a short date of the user's locale.
  std::string date;
  SYSTEMTIME st{};
  FILETIME ft{};
  // Day 0 of the day count is 30 December 1899; FILETIME counts 100 ns from 1 January 1601.
  constexpr unsigned long long kDaysFrom1601To1899 = 109205;
  const unsigned long long ticks =
      (kDaysFrom1601To1899 + static_cast<unsigned long long>(kProductReleaseDate)) * 86400ull * 10000000ull;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  if (::FileTimeToSystemTime(&ft, &st)) {
    char buffer[128] = {};
    if (::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, sizeof(buffer)) > 0)
      date = buffer;
  }
  return {{"appname", kProductName},           {"appver", kProductVersion},
          {"appverhi", kProductVersionHi},     {"appvernext", std::to_string(next)},
          {"appabbrev", kProductAbbreviation}, {"releasedate", date}};
}

namespace {
std::mutex gFactsLanguageLock;
std::string gFactsLanguage;
}  // namespace

void InitProductFacts() {
  const std::string language = ReadRegistryText(HKEY_CURRENT_USER, kProductRegistryKey, "Language");
  UpdateLanguageList(&ReadLanguageFileId);
  LoadLanguage(language);
  for (const auto& [name, value] : GetProductFacts()) SetLanguageVariable(name, value);
  std::lock_guard guard(gFactsLanguageLock);
  gFactsLanguage = language.empty() ? "en" : language;
}

std::string ProductFactsLanguage() {
  std::lock_guard guard(gFactsLanguageLock);
  return gFactsLanguage;
}

int ReadLanguageFileId(const std::string& filePath, TLanguages& languages) {
  try {
    std::ifstream file(filePath, std::ios::binary);
    std::string first, second;
    if (!file || !std::getline(file, first) || !std::getline(file, second)) return 1;
    constexpr char kAttribute[] = " id=\"";
    const auto at = second.find(kAttribute);
    if (at == std::string::npos) return 1;
    const auto start = at + sizeof(kAttribute) - 1;
    const auto end = second.find('"', start);
    const std::string id = second.substr(start, end == std::string::npos ? std::string::npos : end - start);
    languages.Add(id, id, filePath, id);
    return 0;
  } catch (...) {
    return 1;
  }
}

std::string ProductVersionDigits() {
  std::string digits = kProductVersion;
  std::erase(digits, '.');
  return digits;
}

std::string ProductReferralTag() {
  return AsciiLowerCase(kProductAbbreviation) + ProductVersionDigits() + "_prg";
}

std::string EscapeURLPart(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ':')
      out += "%3A";
    else if (c == '/')
      out += "%2F";
    else
      out += c;
  }
  return out;
}

std::string BuildProductURL(unsigned kind, const std::string& source, const std::string& productName) {
  if (kind == 9) return source;

  std::string productPath = productName;
  if (const auto blank = productPath.find(' '); blank != std::string::npos) productPath.erase(0, blank + 1);
  productPath = AsciiLowerCase(productPath);
  if (const auto blank = productPath.find(' '); blank != std::string::npos) productPath.erase(blank, 1);

  const std::string site = kMakerSiteAddress;
  const std::string tag = ProductReferralTag();
  std::string url;
  switch (kind) {
    case 0:
      url = site + "?ref=" + tag;
      break;
    case 1:
      url = site + productPath + "/?ref=" + tag;
      break;
    case 2: {
      std::string version = kProductVersion;
      std::replace(version.begin(), version.end(), ' ', '+');
      url = site + "cgi-bin/uninstall.cgi?product=" + AsciiLowerCase(kProductAbbreviation) +
            "&version=" + version;
      break;
    }
    case 4:
      url = site + "beta/index.php?ref=" + tag;
      break;
    case 5:
      url = site + productPath + "/download/?ref=" + tag;
      break;
    case 11:
    case 12: {
      const bool page = kind == 11;
      const std::string target = site + (page ? kSiblingPagePath : kSiblingDownloadPath);
      url = site + kRedirectScript + "?event=" + (page ? kSiblingPageEvent : kSiblingDownloadEvent) +
            "&url=" + EscapeURLPart(target) + "&ref=" + tag;
      break;
    }
    default:
      return {};
  }
  if (!source.empty()) url += "&s=" + source;
  if (const std::string affiliate = GetAffiliateId(); !affiliate.empty()) url += "&aff=" + affiliate;
  return url;
}

void OpenProductWebPage(unsigned kind, const std::string& source) {
  const std::string url = BuildProductURL(kind, source, kProductName);
  if (!url.empty()) OpenURL(url);
}

std::string GetDefaultBrowser() {
  std::string verb = ReadRegistryText(HKEY_CLASSES_ROOT, "HTTP\\Shell");
  if (verb.empty()) verb = "open";
  std::string command = ReadRegistryText(HKEY_CLASSES_ROOT, "HTTP\\Shell\\" + verb + "\\command");
  if (command.empty()) return {};
  if (command[0] == '"') {
    command.erase(0, 1);
    if (const auto quote = command.find('"'); quote != std::string::npos) command.resize(quote);
  } else if (const auto blank = command.find(' '); blank != std::string::npos) {
    command.resize(blank);
  }
  return command;
}

void OpenURL(const std::string& address) {
  const std::string browser = IsWindowsVersionAtLeast(6, 1) ? std::string() : GetDefaultBrowser();
  if (AsciiLowerCase(browser).find("\\iexplore.exe") != std::string::npos)
    ::ShellExecuteW(nullptr, L"open", AnsiTextToWide(browser).c_str(), AnsiTextToWide(address).c_str(),
                    nullptr, SW_SHOWNORMAL);
  else
    ::ShellExecuteW(nullptr, L"open", AnsiTextToWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::string GetAffiliateId() {
  return ReadRegistryText(HKEY_LOCAL_MACHINE, kProductRegistryKey, "Affiliate");
}

void CreateCenterRunningEvent() {
  std::lock_guard<std::mutex> guard(gEventLock);
  if (!gCenterRunningEvent)
    gCenterRunningEvent.reset(::CreateEventA(nullptr, TRUE, FALSE, kCenterRunningEventName));
}

void CloseCenterRunningEvent() {
  std::lock_guard<std::mutex> guard(gEventLock);
  gCenterRunningEvent.reset();
}

void SetCenterRunningEvent(bool running) {
  std::lock_guard<std::mutex> guard(gEventLock);
  if (!gCenterRunningEvent) return;
  if (running)
    ::SetEvent(gCenterRunningEvent.get());
  else
    ::ResetEvent(gCenterRunningEvent.get());
}

bool IsCenterRunning() {
  // The wait stays under the lock: a close on another thread must not free the handle mid-wait.
  std::lock_guard<std::mutex> guard(gEventLock);
  if (!gCenterRunningEvent)
    gCenterRunningEvent.reset(::OpenEventA(SYNCHRONIZE, FALSE, kCenterRunningEventName));
  return gCenterRunningEvent && ::WaitForSingleObject(gCenterRunningEvent.get(), 10) == WAIT_OBJECT_0;
}

bool IsCenterInstancePresent() {
  return TSingleAppInstance(kCenterAppId).CheckApp();
}

bool IsConfiguratorInstancePresent() {
  return TSingleAppInstance(kConfiguratorAppId).CheckApp();
}

bool IsDebuggerAttached() {
  return ::IsDebuggerPresent() != FALSE;
}
