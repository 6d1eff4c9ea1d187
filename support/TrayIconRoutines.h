// The center's icon in the notification area.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

// lstrcpynW with the smaller of the two counts (the source's length + 1, the capacity).
void StrLCopyW(const wchar_t* source, wchar_t* destination, size_t sourceCount, size_t capacity);

// The record for adding an icon: the original form (tip of at most 63 characters).
NOTIFYICONDATAW MakeTrayIconData(HWND window, UINT id, HICON icon, UINT callbackMessage,
                                 const std::wstring& tip);
// The record for a balloon: the form with the info fields (text of at most 255, title of at most
// 63 characters).
NOTIFYICONDATAW MakeTrayBalloonData(HWND window, UINT id, const std::wstring& text, const std::wstring& title,
                                    UINT timeoutMs);

bool AddTrayIcon(HWND window, UINT id, HICON icon, UINT callbackMessage, const std::wstring& tip);
bool DeleteTrayIcon(HWND window, UINT id);
bool ShowTrayBalloon(HWND window, UINT id, const std::wstring& text, const std::wstring& title,
                     UINT timeoutMs);
