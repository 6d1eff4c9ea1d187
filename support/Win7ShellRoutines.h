// Which application a window belongs to, the way the taskbar sees it: its application user
// model id, the shell item (usually a shortcut) that stands for the application, and that
// item's name and icons; and starting a program without elevation. Where the shell has none of
// this (before Windows 7, or a shell without the application resolver) the answers are empty.
#pragma once

#include <windows.h>

#include <shobjidl.h>

#include <string>

#include "support/ComPtr.h"
#include "support/Handles.h"

constexpr wchar_t kDefaultBrowserPrefix[] = L"DefaultBrowser_NOPUBLISHERID";

// The window's application id; false and an empty text when none is found.
bool GetWindowAppUserModelID(HWND window, std::wstring& id);
// The application id of a packaged process.
bool GetPackagedAppUserModelId(DWORD processId, std::wstring& id, bool& isDefaultBrowser);
// The id as a packaged process reports it: a default browser's id loses its prefix.
bool AppIdFromPackagedId(const std::wstring& reported, std::wstring& id, bool& isDefaultBrowser);
// The id from a package's full name and its relative application id: the family name (the
// full name up to its first "_", then its last 13 characters) and "!" before the relative id.
bool AppIdFromSystemAppId(const std::wstring& fullName, const std::wstring& relativeId, std::wstring& id,
                          bool& isDefaultBrowser);

// Display name and icons of a shell item or shell link; true when the name is not empty.
bool GetShellItemInfo(IUnknown* itemOrLink, std::wstring& displayName, TUniqueIcon& smallIcon,
                      TUniqueIcon& largeIcon);
// Whether an item can stand for an application: a link item's file must exist.
bool ShellItemExists(IShellItem* item);
// The shell item of an application: by the window's process, by the id, by the window, each
// only when it exists; else the item of the file path (resolved false).
bool FindAppShellItem(const std::wstring& appId, HWND window, const std::wstring& filePath,
                      TComPtr<IShellItem>& item, bool& resolved);
bool CreateShellItemFromPath(const std::wstring& path, TComPtr<IShellItem>& item);

// Starts a program without administrator rights even from an elevated process: through
// Explorer's shell (the shell is its parent), else with a restricted copy of this process's token
// (Administrators deny-only, no administrator privileges, medium label; hidden window). False
// when neither could start it.
bool RunProgramUnelevated(const std::string& programFile, const std::string& parameters,
                          const std::string& folder);
// The second road alone: a restricted copy of this process's token.
bool RunProgramWithRestrictedToken(const std::string& programFile, const std::string& parameters,
                                   const std::string& folder);

// Releases the resolver and the libraries of the unit.
void StopWin7ShellRoutinesUnit();
