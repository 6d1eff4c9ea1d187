#include "config/forms/WindowList.h"

#include <cstdint>
#include <memory>

#include "support/SharedIdentifiers.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "support/WindowClassExclusions.h"

namespace {
constexpr UINT kCaptionTimeoutMs = 100;
}

bool IsAppWindow(HWND window) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(::GetWindowLongA(window, GWL_EXSTYLE));
  const bool candidate =
      (style != 0 && !(style & WS_CHILD)) || (exStyle & WS_EX_TOOLWINDOW) || IsMdiChildStyle(style, exStyle);
  if (!candidate) return false;
  if ((exStyle & WS_EX_TOOLWINDOW) && ::GetParent(window) == ::GetAncestor(window, GA_PARENT)) return false;
  const ATOM atom = GetWindowClassAtom(window);
  const TClassNameIds& ids = RegisterClassNameIds();
  if (atom != 0 && (atom == ids.HookMessengerClientWindow || atom == ids.ConfigMessengerClientWindow)) return false;
  return true;
}

TWindowData::TWindowData(HWND window)
    : Window(window),
      Caption(GetWindowCaptionW(window, kCaptionTimeoutMs)),
      FileName(GetWindowFileName(window, false)),
      ClassName(GetNormalizedWindowClassName(window)) {}

std::string WindowDataKey(HWND window) {
  const auto handle = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
  return "wnd_" + std::to_string(handle);
}

TWindowData* AddWindowData(TWindowDataList& list, HWND window) {
  const std::string key = WindowDataKey(window);
  if (TWindowData* existing = list.GetItems(key)) return existing;
  return list.Add(std::make_unique<TWindowData>(window), false, -1, key);
}

namespace {
BOOL CALLBACK ListWindow(HWND window, LPARAM data) {
  try {
    if (!IsAppWindow(window) || !::IsWindowVisible(window)) return TRUE;
    if (IsExcludedWindowClassName(GetNormalizedWindowClassName(window))) return TRUE;
    AddWindowData(*reinterpret_cast<TWindowDataList*>(data), window);
  } catch (...) {
    // One window that cannot be read never ends the enumeration.
  }
  return TRUE;
}
}  // namespace

void EnumTopLevelWindows(TWindowDataList* list) {
  if (!list) return;
  ::EnumWindows(&ListWindow, reinterpret_cast<LPARAM>(list));
}
