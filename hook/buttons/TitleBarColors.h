// The system side of the store-app title-bar colours: metrics, the app-model registry colours,
// the window's dark mode and accent settings, a title-bar pixel, and the title-bar change hook.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "hook/core/ColorScheme.h"

namespace hook {

int GetCaptionButtonHeight(bool small, bool themed);
bool ReadAppModelColorValue(const std::wstring& appUserModelId, const std::wstring& subKey,
                            const std::wstring& valueName, uint32_t& value);
bool ReadPersistedTitleBarValue(const std::wstring& appUserModelId, const std::wstring& valueName, uint32_t& value);
bool ReadPersistedTitleBarColor(const std::wstring& appUserModelId, const std::wstring& valueName, uint32_t& color);
uint32_t GetSplashScreenBackgroundColor(const std::wstring& appUserModelId);
void BuildStoreAppColorScheme(int kind, HWND window, TWin10ColorScheme& scheme);
// From the screen's pixel at the point, or from what the window paints at that screen point.
void PickColorSchemeFromPixel(bool fromScreen, HWND window, POINT screenPoint, TWin10ColorScheme& scheme,
                              uint32_t& lastColor);

// The immersive colours (by index, red in the low byte) come from the unit that reads them.
void SetImmersiveColorSource(std::function<uint32_t(int)> source);

void InstallTitleBarColorHook();
void RemoveTitleBarColorHook();
bool IsTitleBarColorHookInstalled();

}  // namespace hook
