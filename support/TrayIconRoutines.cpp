#include "support/TrayIconRoutines.h"

#include <algorithm>

void StrLCopyW(const wchar_t* source, wchar_t* destination, size_t sourceCount, size_t capacity) {
  const size_t count = std::min(sourceCount, capacity);
  if (!destination || count == 0) return;
  ::lstrcpynW(destination, source ? source : L"", static_cast<int>(count));
}

NOTIFYICONDATAW MakeTrayIconData(HWND window, UINT id, HICON icon, UINT callbackMessage,
                                 const std::wstring& tip) {
  NOTIFYICONDATAW data{};
  data.cbSize = NOTIFYICONDATAW_V1_SIZE;
  data.hWnd = window;
  data.uID = id;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = callbackMessage;
  data.hIcon = icon;
  StrLCopyW(tip.c_str(), data.szTip, tip.size() + 1, 64);
  return data;
}

NOTIFYICONDATAW MakeTrayBalloonData(HWND window, UINT id, const std::wstring& text, const std::wstring& title,
                                    UINT timeoutMs) {
  NOTIFYICONDATAW data{};
  data.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data.hWnd = window;
  data.uID = id;
  data.uFlags = NIF_INFO;
  StrLCopyW(text.c_str(), data.szInfo, text.size() + 1, 256);
  StrLCopyW(title.c_str(), data.szInfoTitle, title.size() + 1, 64);
  data.uTimeout = timeoutMs;
  data.dwInfoFlags = NIIF_INFO;
  return data;
}

bool AddTrayIcon(HWND window, UINT id, HICON icon, UINT callbackMessage, const std::wstring& tip) {
  NOTIFYICONDATAW data = MakeTrayIconData(window, id, icon, callbackMessage, tip);
  return ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

bool DeleteTrayIcon(HWND window, UINT id) {
  NOTIFYICONDATAW data{};
  data.cbSize = NOTIFYICONDATAW_V1_SIZE;
  data.hWnd = window;
  data.uID = id;
  return ::Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
}

bool ShowTrayBalloon(HWND window, UINT id, const std::wstring& text, const std::wstring& title,
                     UINT timeoutMs) {
  NOTIFYICONDATAW data = MakeTrayBalloonData(window, id, text, title, timeoutMs);
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}
