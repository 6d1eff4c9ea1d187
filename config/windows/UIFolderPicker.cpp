#include "config/windows/UIFolderPicker.h"

#include <vector>

#include "config/windows/BOM_UI_CommandTypes.h"
#include "objectmodel/uShellRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/XMLStorage.h"

namespace {

constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;

int CALLBACK SelectInitial(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) ::SendMessageW(dialog, BFFM_SETSELECTIONW, FALSE, data);
  return 0;
}

bool Browse(void* owner, const std::string& title, const std::string& lastUsed, bool, std::string& path,
            std::string& newLastUsed) {
  // The shell's browser needs COM on this thread; an earlier different mode is fine as it is.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return false;
  TUniquePidl initial = lastUsed.empty() ? TUniquePidl() : StringToPidl(lastUsed);
  const std::wstring wideTitle = AnsiTextToWide(title);
  BROWSEINFOW info{};
  info.hwndOwner = static_cast<HWND>(owner);
  info.lpszTitle = wideTitle.empty() ? nullptr : wideTitle.c_str();
  info.ulFlags = kBrowseFlags;
  if (initial) {
    info.lpfn = SelectInitial;
    info.lParam = reinterpret_cast<LPARAM>(initial.get());
  }
  TUniquePidl picked(reinterpret_cast<_ITEMIDLIST*>(::SHBrowseForFolderW(&info)));
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (!picked) return false;
  newLastUsed = PidlToString(picked.get());
  path = WideToAnsiText(FolderPathOfItemList(reinterpret_cast<PCIDLIST_ABSOLUTE>(picked.get())));
  return true;
}

}  // namespace

std::wstring FolderPathOfItemList(PCIDLIST_ABSOLUTE pidl) {
  if (!pidl) return std::wstring();
  // The longest path the system knows: a picked folder deep in a tree comes back whole.
  std::vector<wchar_t> buffer(32768, L'\0');
  if (!::SHGetPathFromIDListEx(pidl, buffer.data(), static_cast<DWORD>(buffer.size()), GPFIDL_DEFAULT))
    return std::wstring();
  return std::wstring(buffer.data());
}

void InstallFolderBrowser() { SetUIFolderBrowser(Browse); }
