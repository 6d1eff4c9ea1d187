#include "hook/buttons/TitleBarAccessibility.h"

#include <objbase.h>

#include "hook/support/AccessibilityWrapper.h"

namespace hook {

bool IsScreenReaderFlagSet() {
  BOOL on = FALSE;
  return ::SystemParametersInfoW(SPI_GETSCREENREADER, 0, &on, 0) && on;
}

TScreenReaderScope::TScreenReaderScope() {
  if (IsScreenReaderFlagSet()) return;
  FSwitchedOn = ::SystemParametersInfoW(SPI_SETSCREENREADER, TRUE, nullptr, 0) != FALSE;
}

TScreenReaderScope::~TScreenReaderScope() {
  if (FSwitchedOn) ::SystemParametersInfoW(SPI_SETSCREENREADER, FALSE, nullptr, 0);
}

std::shared_ptr<IAccNode> TSystemTitleBarAccessibility::Root(uintptr_t wnd, int rootIndex) {
  return AccessibleRootNode(reinterpret_cast<HWND>(wnd), rootIndex);
}

std::shared_ptr<void> TSystemTitleBarAccessibility::ScreenReaderScope() {
  return std::make_shared<TScreenReaderScope>();
}

TComThreadScope::TComThreadScope() {
  FUninitialize = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

TComThreadScope::~TComThreadScope() {
  if (FUninitialize) ::CoUninitialize();
}

}  // namespace hook
