#include "support/LibraryCopyFolder.h"
#include "support/AnsiCodePage.h"

#include <windows.h>

std::string HookLibraryCopyFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return {};
  std::string folder = WideToAnsiText(std::wstring_view(temp, n));
  if (folder.back() != '\\') folder += '\\';
  folder += "Zelquar\\";
  ::CreateDirectoryW(AnsiTextToWide(folder).c_str(),
                     nullptr);  // one found in place serves when it is a plain folder
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return {};
  return folder;
}
