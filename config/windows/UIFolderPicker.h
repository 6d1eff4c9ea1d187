// The shell's folder browser for the folder picker command: the picked folder's path is read
// whole, however long, and the last folder is kept as the text of its item list.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

// The file-system path of an item list, whole (no 260-character limit); empty when it has none.
std::wstring FolderPathOfItemList(PCIDLIST_ABSOLUTE pidl);

// Makes the folder picker command browse with the shell's dialog from now on.
void InstallFolderBrowser();
