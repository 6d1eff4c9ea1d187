#include "skins/MSStyles.h"

#include <uxtheme.h>

#include <cstring>

#include "skins/MSStylesText.h"

namespace skins {

namespace {

constexpr int kMinButtonPart = 15;  // WP_MINBUTTON
constexpr DWORD kCopyBitmap = 2;    // GBF_COPY: a bitmap of our own, ours to delete

using TGetThemeBitmap = HRESULT(WINAPI*)(HANDLE, int, int, int, ULONG, HBITMAP*);
using TIsThemeActive = BOOL(WINAPI*)();
using TGetCurrentThemeName = HRESULT(WINAPI*)(LPWSTR, int, LPWSTR, int, LPWSTR, int);

template <class T>
T Bind(const char* name) {
  HMODULE module = ::GetModuleHandleW(L"uxtheme.dll");
  if (!module) module = ::LoadLibraryW(L"uxtheme.dll");
  return module ? reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

}  // namespace

std::wstring ReadResourceText(HMODULE module, const wchar_t* name, const wchar_t* type) {
  HRSRC info = ::FindResourceW(module, name, type);
  if (!info) return {};
  const DWORD size = ::SizeofResource(module, info);
  HGLOBAL loaded = ::LoadResource(module, info);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data || size < 2) return {};
  std::wstring text(size / 2, L'\0');
  std::memcpy(text.data(), data, (size / 2) * 2);
  return text;
}

HBITMAP GetMinButtonBitmapFromStyleFile(const std::wstring& file, const std::wstring& colorName,
                                        const std::wstring& sizeName) {
  HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return nullptr;
  HBITMAP bitmap = nullptr;
  const std::wstring themes = ReadResourceText(module, L"THEMES_INI", L"TEXTFILE");
  if (!themes.empty()) {
    int index = FindThemeFileIndex(themes, colorName, sizeName);
    if (index == 0) index = 1;
    const std::wstring names = ReadResourceText(module, MAKEINTRESOURCEW(1), L"FILERESNAMES");
    const std::wstring name = names.empty() ? std::wstring() : GetNulSeparatedItem(names, index);
    const std::wstring ini = name.empty() ? std::wstring() : ReadResourceText(module, name.c_str(), L"TEXTFILE");
    const std::wstring image = ini.empty() ? std::wstring() : FindMinButtonImageName(ini);
    if (!image.empty())
      bitmap = static_cast<HBITMAP>(::LoadImageW(module, image.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  }
  ::FreeLibrary(module);
  return bitmap;
}

HBITMAP GetWindowMinButtonBitmap(HANDLE theme) {
  static const auto isThemeActive = Bind<TIsThemeActive>("IsThemeActive");
  static const auto getThemeBitmap = Bind<TGetThemeBitmap>("GetThemeBitmap");
  static const auto getCurrentThemeName = Bind<TGetCurrentThemeName>("GetCurrentThemeName");
  if (!isThemeActive || !isThemeActive()) return nullptr;
  if (getThemeBitmap) {
    // Asked as a copy: a bitmap handed out directly belongs to the style and must not be deleted.
    HBITMAP bitmap = nullptr;
    if (theme && SUCCEEDED(getThemeBitmap(theme, kMinButtonPart, 0, 0, kCopyBitmap, &bitmap))) return bitmap;
    return nullptr;
  }
  if (!getCurrentThemeName) return nullptr;
  wchar_t file[260] = {}, colour[256] = {}, size[256] = {};
  if (FAILED(getCurrentThemeName(file, 260, colour, 256, size, 256))) return nullptr;
  return GetMinButtonBitmapFromStyleFile(file, colour, size);
}

}  // namespace skins
