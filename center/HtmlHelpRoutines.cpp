#include "center/HtmlHelpRoutines.h"

#include <shellapi.h>

#include <mutex>

#include "objectmodel/MultiLanguages.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/ProcAddress.h"
#include "support/ResourceReader.h"

namespace {

using HtmlHelpAFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
constexpr UINT kHhDisplayTopic = 0;

std::mutex gLock;
TUniqueModule gLibrary;
HtmlHelpAFn gHtmlHelpA = nullptr;

HtmlHelpAFn BindHtmlHelp() {
  std::lock_guard<std::mutex> guard(gLock);
  if (!gLibrary) {
    // From the system folder only: a viewer library lying in the current or program folder is
    // not the system's.
    gLibrary.reset(::LoadLibraryExA("HHCTRL.OCX", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    gHtmlHelpA = GetProcAddressAs<HtmlHelpAFn>(gLibrary.get(), "HtmlHelpA");
  }
  return gHtmlHelpA;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string HelpFileForLanguage(const std::string& programFolder, const std::string& languageId) {
  const std::string file = programFolder + languageId + ".chm";
  return FileExists(file) ? file : programFolder + "en" + ".chm";
}

void ShowHelpTopic(HWND owner, const std::string& topic) {
  ShowHtmlHelp(owner, HelpFileForLanguage(GetProgramFolder(), GetCurrentLanguage()), topic);
}

HWND ShowHtmlHelp(HWND owner, const std::string& helpFile, const std::string& topic) {
  if (const auto htmlHelp = BindHtmlHelp())
    return htmlHelp(owner, helpFile.c_str(), kHhDisplayTopic,
                    topic.empty() ? 0 : reinterpret_cast<DWORD_PTR>(topic.c_str()));
  std::string folder = helpFile;
  const auto slash = folder.find_last_of("\\/");
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  const std::wstring wideFolder = AnsiTextToWide(folder);
  ::ShellExecuteW(owner, nullptr, AnsiTextToWide(helpFile).c_str(), nullptr,
                  folder.empty() ? nullptr : wideFolder.c_str(), SW_SHOW);
  return nullptr;
}

void FreeHtmlHelpLibrary() {
  std::lock_guard<std::mutex> guard(gLock);
  gHtmlHelpA = nullptr;
  gLibrary.reset();
}
