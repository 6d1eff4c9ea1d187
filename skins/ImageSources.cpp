#include "skins/ImageSources.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "skins/IconRoutines.h"
#include "skins/SkinBitmaps.h"
#include "skins/SkinImages.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace skins {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct TCache {
  std::mutex Lock;
  std::map<std::string, HICON> Icons;  // by the upper-cased normalised text
};
TCache& Cache() {
  static TCache cache;
  return cache;
}

TTwoArrayOfString Pairs(const std::string& text) {
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(RemoveBraces(text), pairs, '\\', '=');
  return pairs;
}

std::string Value(const TTwoArrayOfString& pairs, const char* name) {
  std::string value;
  GetPairValue(pairs, name, value);
  return value;
}

bool ToInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

HICON IconOfBitmap(HBITMAP bitmap) {
  int w = 0, h = 0;
  return bitmap ? BitmapToIcon(bitmap, w, h, -1, clNone) : nullptr;
}

// A BMP file's own stream: a bitmap resource is stored without the 14-byte file header.
HBITMAP BitmapFromResourceData(HMODULE module, const char* name) {
  if (HBITMAP bitmap = static_cast<HBITMAP>(::LoadImageA(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)))
    return bitmap;
  HRSRC info = ::FindResourceA(module, name, MAKEINTRESOURCEA(10));  // RT_RCDATA holding a BMP file
  if (!info) return nullptr;
  HGLOBAL data = ::LoadResource(module, info);
  const void* bytes = data ? ::LockResource(data) : nullptr;
  if (!bytes) return nullptr;
  return LoadSkinBmp(std::string_view(static_cast<const char*>(bytes), ::SizeofResource(module, info)));
}

std::string ExpandVariables(const std::string& path) {
  if (path.find('%') == std::string::npos) return path;
  wchar_t buffer[MAX_PATH * 2];
  const DWORD n = ::ExpandEnvironmentStringsW(AnsiTextToWide(path).c_str(), buffer, MAX_PATH * 2);
  return n > 0 && n <= MAX_PATH * 2 ? WideToAnsiText(buffer) : path;
}

// "\type=..." of a theme source, rebuilt from its pairs so that the cache key does not depend
// on letter case or order.
std::string NormalisedKey(const std::string& type, const std::string& value, const std::string& conversion) {
  return Upper("\\type=" + type + "\\value=" + value + "\\conversion=" + conversion);
}

HICON ThemeSource(const std::string& value) {
  const auto pairs = Pairs(value);
  int part = 0, state = 0;
  if (!ToInt(Value(pairs, "partid"), part) || !ToInt(Value(pairs, "state"), state)) return nullptr;
  return ThemePartToIcon(AnsiToWide(Value(pairs, "classname")), part, state, 96, ::GetSystemMetrics(SM_CXSMICON));
}

HICON LoadByType(const std::string& type, const std::string& value) {
  if (type == "inline") return IconFromHex(value);
  if (type == "bmpfile") return LoadBmpFileIcon(value);
  if (type == "icofile") return LoadIcoFile(value);
  if (type == "icoresource") return LoadModuleIcon(value);
  if (type == "bmpresource") return LoadModuleBitmapIcon(value);
  if (type == "dllresource") return LoadDllImage(value, false);
  if (type == "dllbitmap") return LoadDllImage(value, true);
  return nullptr;
}

HBITMAP Monochrome(int width, int height) { return ::CreateBitmap(width, height, 1, 1, nullptr); }

// A BMP file of the bitmap at 32 bits (colour) or 1 bit (mask).
std::string SaveBmp(HBITMAP bitmap, int width, int height, int bits) {
  const uint32_t row = ((uint32_t(width) * bits + 31) / 32) * 4;
  const uint32_t colours = bits == 1 ? 2 : 0;
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + colours * 4);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  *header = {sizeof(BITMAPINFOHEADER), width, height, 1, static_cast<WORD>(bits), BI_RGB, row * height, 0, 0,
             colours, 0};
  std::string pixels(size_t(row) * height, '\0');
  HDC screen = ::GetDC(nullptr);
  const int got = ::GetDIBits(screen, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(info.data()),
                              DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  if (got != height) return {};
  header->biClrUsed = colours;
  std::string out = "BM";
  const uint32_t offset = 14 + uint32_t(info.size());
  const uint32_t size = offset + uint32_t(pixels.size());
  out.append(reinterpret_cast<const char*>(&size), 4);
  out.append(4, '\0');
  out.append(reinterpret_cast<const char*>(&offset), 4);
  out.append(reinterpret_cast<const char*>(info.data()), info.size());
  return out + pixels;
}

// One BMP file at the start of the bytes: its length from its header, checked.
bool TakeBmp(std::string_view& bytes, std::string_view& bmp) {
  if (bytes.size() < 14 || bytes.substr(0, 2) != "BM") return false;
  uint32_t size;
  std::memcpy(&size, bytes.data() + 2, 4);
  if (size < 14 || size > bytes.size()) return false;
  bmp = bytes.substr(0, size);
  bytes.remove_prefix(size);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string IconToHex(HICON icon) {
  ICONINFO ii{};
  if (!icon || !::GetIconInfo(icon, &ii)) return {};
  TUniqueGdiObject colour(ii.hbmColor), mask(ii.hbmMask);
  if (!ii.hbmColor || !ii.hbmMask) return {};
  BITMAP info{};
  if (::GetObjectA(ii.hbmColor, sizeof(info), &info) != sizeof(info)) return {};
  const std::string c = SaveBmp(ii.hbmColor, info.bmWidth, info.bmHeight, 32);
  const std::string m = SaveBmp(ii.hbmMask, info.bmWidth, info.bmHeight, 1);
  if (c.empty() || m.empty()) return {};
  return StrToHex(c + m);
}

HICON IconFromHex(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (char ch : text)
    if (std::isxdigit(static_cast<unsigned char>(ch))) digits += ch;
  if (digits.size() % 2) return nullptr;
  const std::string bytes = HexToStr(digits);
  std::string_view rest(bytes), first, second;
  if (!TakeBmp(rest, first) || !TakeBmp(rest, second)) return nullptr;
  TUniqueGdiObject colour(LoadSkinBmp(first)), maskDib(LoadSkinBmp(second));
  if (!colour || !maskDib) return nullptr;
  BITMAP c{}, m{};
  ::GetObjectA(colour.get(), sizeof(c), &c);
  ::GetObjectA(maskDib.get(), sizeof(m), &m);
  if (c.bmWidth != m.bmWidth || c.bmHeight != m.bmHeight) return nullptr;
  // The mask as a true monochrome bitmap.
  TUniqueGdiObject mask(Monochrome(c.bmWidth, c.bmHeight));
  HDC from = ::CreateCompatibleDC(nullptr), to = ::CreateCompatibleDC(nullptr);
  HGDIOBJ a = ::SelectObject(from, maskDib.get()), b = ::SelectObject(to, mask.get());
  ::BitBlt(to, 0, 0, c.bmWidth, c.bmHeight, from, 0, 0, SRCCOPY);
  ::SelectObject(from, a);
  ::SelectObject(to, b);
  ::DeleteDC(from);
  ::DeleteDC(to);
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = static_cast<HBITMAP>(colour.get());
  ii.hbmMask = static_cast<HBITMAP>(mask.get());
  return ::CreateIconIndirect(&ii);
}

HICON LoadBmpFileIcon(const std::string& path) {
  auto stream = TBufferedFileStream::Open(path);
  if (!stream || stream->Size() > (int64_t{4} << 20)) return nullptr;
  const std::string bytes = ReadStreamToString(*stream);
  TUniqueGdiObject bitmap(LoadSkinBmp(bytes));
  return IconOfBitmap(static_cast<HBITMAP>(bitmap.get()));
}

HICON LoadIcoFile(const std::string& path) {
  return static_cast<HICON>(
      ::LoadImageW(nullptr, AnsiTextToWide(path).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
}

// Not shared icons: the cache destroys what it holds.
HICON LoadModuleIcon(const std::string& name) {
  return static_cast<HICON>(::LoadImageA(::GetModuleHandleW(nullptr), name.c_str(), IMAGE_ICON, 0, 0, 0));
}

HICON LoadModuleBitmapIcon(const std::string& name) {
  TUniqueGdiObject bitmap(BitmapFromResourceData(::GetModuleHandleW(nullptr), name.c_str()));
  return IconOfBitmap(static_cast<HBITMAP>(bitmap.get()));
}

HICON LoadDllImage(const std::string& value, bool bitmap) {
  std::string file, resource = "#1";
  int width = 0, height = 0, index = -1;
  if (value.size() > 1 && value[0] == '\\') {
    const auto pairs = Pairs(value);
    file = Value(pairs, "name");
    ToInt(Value(pairs, "width"), width);
    ToInt(Value(pairs, "height"), height);
    ToInt(Value(pairs, "index"), index);
  } else {
    file = RemoveBraces(value);
  }
  const size_t comma = file.find(',');
  if (comma != std::string::npos) {
    resource = file.substr(comma + 1);
    file.resize(comma);
  }
  file = ExpandVariables(file);
  if (file.empty() || resource.empty() || width < 0 || height < 0 || width > 1024 || height > 1024) return nullptr;
  TUniqueModule module(::LoadLibraryExW(AnsiTextToWide(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) return nullptr;
  const char* name = resource.c_str();
  int number = 0;
  if (resource[0] == '#' && ToInt(resource.substr(1), number) && number >= 0 && number <= 0xFFFF)
    name = MAKEINTRESOURCEA(number);
  HMODULE m = static_cast<HMODULE>(module.get());
  if (!bitmap) return static_cast<HICON>(::LoadImageA(m, name, IMAGE_ICON, width, height, 0));
  TUniqueGdiObject picture(BitmapFromResourceData(m, name));
  if (!picture) return nullptr;
  int w = width, h = height;
  return BitmapToIcon(static_cast<HBITMAP>(picture.get()), w, h, index, clNone);
}

// ---------------------------------------------------------------------------------------------

HICON LoadImageSource(const std::string& text) {
  try {
    const auto pairs = Pairs(text);
    const std::string type = Lower(Value(pairs, "type"));
    std::string conversion = Lower(Value(pairs, "conversion"));
    if (conversion != "invert" && conversion != "grayscale") conversion.clear();
    for (const auto& row : pairs) {
      if (Lower(row[0]) != "value") continue;
      const std::string& value = row[1];
      if (type == "skin") {
        const TSkinIcon* icon = DefaultSkinManager().GetIcon(value);
        if (icon && icon->Handle()) return reinterpret_cast<HICON>(icon->Handle());
        continue;
      }
      std::string key;
      if (type == "theme") {
        // Made by drawing the style's part: cached like the others instead of a new icon per call.
        const auto parts = Pairs(value);
        key = NormalisedKey(type, "\\classname=" + Value(parts, "classname") + "\\partid=" + Value(parts, "partid") +
                                      "\\state=" + Value(parts, "state"),
                            "");
      } else {
        key = NormalisedKey(type, value, conversion);
      }
      {
        std::lock_guard guard(Cache().Lock);
        auto it = Cache().Icons.find(key);
        if (it != Cache().Icons.end()) return it->second;
      }
      HICON icon = type == "theme" ? ThemeSource(value) : LoadByType(type, value);
      if (!icon) continue;
      if (type != "theme" && !conversion.empty()) {
        HICON converted = conversion == "invert" ? InvertIcon(icon) : GrayscaleIcon(icon);
        ::DestroyIcon(icon);
        icon = converted;
        if (!icon) continue;
      }
      std::lock_guard guard(Cache().Lock);
      auto [it, added] = Cache().Icons.emplace(key, icon);
      if (!added) ::DestroyIcon(icon);  // another thread was first
      return it->second;
    }
  } catch (...) {
  }
  return nullptr;
}

void ClearImageSourceCache() {
  std::map<std::string, HICON> icons;
  {
    std::lock_guard guard(Cache().Lock);
    icons.swap(Cache().Icons);
  }
  for (auto& [key, icon] : icons) ::DestroyIcon(icon);
}

size_t ImageSourceCacheCount() {
  std::lock_guard guard(Cache().Lock);
  return Cache().Icons.size();
}

void IconToImageSource(HICON icon, const std::string& name, const std::string& storage, std::string& text, int index) {
  text.clear();
  if (!icon) return;
  const std::string hex = IconToHex(icon);
  if (hex.empty()) return;
  text = "\\icon={" + (name.empty() ? std::string() : "\\name=" + name) + "\\type=inline\\value=" + hex + "}";
  if (!storage.empty() && index != -1)
    text += "\\storage={\\name={" + storage + "}\\index=" + std::to_string(index) + "}";
}

void FileIconToImageSource(const std::wstring& file, int index, std::string& smallText, std::string& largeText) {
  largeText.clear();
  if (file.empty() || ::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  HICON large = nullptr, small = nullptr;
  if (::ExtractIconExW(file.c_str(), index, &large, &small, 1) == 0) return;
  TUniqueIcon largeIcon(large), smallIcon(small);
  if (!large && !small) return;
  IconToImageSource(large ? large : small, "", "", largeText, -1);
  IconToImageSource(small ? small : large, "", "", smallText, -1);
}

HICON LoadNamedIconFromList(const std::string& list, const std::string& name, bool fallback) {
  TOneArrayOfString pieces;
  SplitOutsideBraces(list, pieces, '\\', false);
  std::string first, firstDefault, chosen;
  bool haveFirst = false, haveDefault = false, found = false;
  for (const auto& piece : pieces) {
    const size_t eq = piece.find('=');
    if (eq == std::string::npos || piece.substr(0, eq) != "icon") continue;
    const std::string entry = RemoveBraces(piece.substr(eq + 1));
    const std::string entryName = Value(Pairs(entry), "name");
    if (Upper(entryName) == Upper(name)) {
      chosen = entry;
      found = true;
      break;
    }
    if (!haveFirst) first = entry, haveFirst = true;
    if (!haveDefault && (entryName.empty() || Upper(entryName) == "DEFAULT")) firstDefault = entry, haveDefault = true;
  }
  if (!found && fallback) {
    if (haveDefault) chosen = firstDefault, found = true;
    else if (haveFirst) chosen = first, found = true;
  }
  return found ? LoadImageSource(chosen) : nullptr;
}

// ---------------------------------------------------------------------------------------------

HICON CreateMirroredIcon(HICON icon, bool mirror) {
  if (!icon) return nullptr;
  if (mirror) {
    ICONINFO ii{};
    if (::GetIconInfo(icon, &ii)) {
      TUniqueGdiObject c(ii.hbmColor), m(ii.hbmMask);
      BITMAP info{};
      if (ii.hbmColor && ::GetObjectA(ii.hbmColor, sizeof(info), &info) == sizeof(info)) {
        const int w = info.bmWidth, h = info.bmHeight;
        HDC screen = ::GetDC(nullptr);
        TUniqueGdiObject colour(::CreateCompatibleBitmap(screen, w, h)), mask(::CreateBitmap(w, h, 1, 1, nullptr));
        ::ReleaseDC(nullptr, screen);
        HDC cdc = ::CreateCompatibleDC(nullptr), mdc = ::CreateCompatibleDC(nullptr);
        // The layout after the bitmap: the mirror axis is the selected bitmap's width.
        HGDIOBJ oc = ::SelectObject(cdc, colour.get()), om = ::SelectObject(mdc, mask.get());
        ::SetLayout(cdc, LAYOUT_RTL);
        ::SetLayout(mdc, LAYOUT_RTL);
        const bool ok = colour && mask && ::DrawIconEx(cdc, 0, 0, icon, w, h, 0, nullptr, DI_IMAGE) &&
                        ::DrawIconEx(mdc, 0, 0, icon, w, h, 0, nullptr, DI_MASK);
        ::SelectObject(cdc, oc);
        ::SelectObject(mdc, om);
        ::DeleteDC(cdc);
        ::DeleteDC(mdc);
        if (ok) {
          ICONINFO out{};
          out.fIcon = TRUE;
          out.hbmColor = static_cast<HBITMAP>(colour.get());
          out.hbmMask = static_cast<HBITMAP>(mask.get());
          if (HICON mirrored = ::CreateIconIndirect(&out)) return mirrored;
        }
      }
    }
  }
  return ::CopyIcon(icon);
}

HICON DrawCaptionIcon(HWND window, int width, int height) {
  if (width <= 0) width = ::GetSystemMetrics(SM_CXSMICON);
  if (height <= 0) height = ::GetSystemMetrics(SM_CYSMICON);
  if (!window || width > 256 || height > 256) return nullptr;
  HDC screen = ::GetDC(nullptr);
  TUniqueGdiObject bitmap(::CreateCompatibleBitmap(screen, width + 1, height));
  ::ReleaseDC(nullptr, screen);
  if (!bitmap) return nullptr;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bitmap.get());
  RECT all{0, 0, width + 1, height};
  auto fill = [&](COLORREF colour) {
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &all, brush);
    ::DeleteObject(brush);
  };
  constexpr COLORREF lime = 0x00FF00;
  HICON result = nullptr;
  fill(lime);
  ::DrawCaption(window, dc, &all, DC_INBUTTON | DC_TEXT);
  COLORREF key = ::GetPixel(dc, width, 0);
  bool usable = true;
  if (::GetPixel(dc, 0, 0) != lime) {
    std::minstd_rand random(::GetTickCount());
    COLORREF probe;
    do probe = random() & 0xFFFFFF;
    while (probe == key || probe == lime);
    ::SetPixel(dc, 0, 0, probe);
    ::DrawCaption(window, dc, &all, DC_INBUTTON | DC_TEXT);
    usable = ::GetPixel(dc, 0, 0) == probe;
  }
  if (usable) {
    fill(key);
    ::DrawCaption(window, dc, &all, DC_INBUTTON | DC_ICON);
    bool drawn = false;
    for (int y = 0; y < height && !drawn; ++y)
      for (int x = 0; x <= width && !drawn; ++x) drawn = ::GetPixel(dc, x, y) != key;
    if (drawn) {
      BITMAPINFO info{};
      info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      TUniqueGdiObject copy(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
      HDC to = ::CreateCompatibleDC(nullptr);
      HGDIOBJ o = ::SelectObject(to, copy.get());
      ::BitBlt(to, 0, 0, width, height, dc, 1, 0, SRCCOPY);
      ::SelectObject(to, o);
      ::DeleteDC(to);
      int w = 0, h = 0;
      // 32-bit pixels drawn by GDI carry no alpha: keyed like a 24-bit picture.
      TUniqueGdiObject argb(BitmapToARGB(static_cast<HBITMAP>(copy.get()), key));
      if (argb) result = IconFromBitmaps(static_cast<HBITMAP>(argb.get()), nullptr, w, -1, h);
    }
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return result;
}

HICON GetShellImageListIcon(const std::wstring& file, int index, bool big) {
  using TGetCachedImageIndex = int(WINAPI*)(PCWSTR, int, UINT);
  using TGetImageLists = BOOL(WINAPI*)(HIMAGELIST*, HIMAGELIST*);
  HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
  if (!shell) shell = ::LoadLibraryW(L"shell32.dll");
  if (!shell) return nullptr;
  const auto cachedIndex = reinterpret_cast<TGetCachedImageIndex>(
      reinterpret_cast<void*>(::GetProcAddress(shell, "Shell_GetCachedImageIndexW")));
  const auto imageLists =
      reinterpret_cast<TGetImageLists>(reinterpret_cast<void*>(::GetProcAddress(shell, "Shell_GetImageLists")));
  if (!cachedIndex || !imageLists) return nullptr;
  const int at = cachedIndex(file.c_str(), index, 0);
  if (at <= 0) return nullptr;
  HIMAGELIST large = nullptr, small = nullptr;
  if (!imageLists(&large, &small)) return nullptr;
  HIMAGELIST list = big ? large : small;
  return list ? ::ImageList_GetIcon(list, at, ILD_NORMAL) : nullptr;
}

HICON GetTaskbarGroupIcon(HWND window, bool big) {
  const std::string program = GetWindowFileName(window, true);
  if (program.empty()) return nullptr;
  std::wstring path = AnsiToWide(program);
  int index = 0;
  HKEY key = nullptr;
  if (SUCCEEDED(::AssocQueryKeyW(ASSOCF_INIT_BYEXENAME | ASSOCF_VERIFY, ASSOCKEY_APP, path.c_str(), nullptr, &key)) &&
      key) {
    wchar_t location[260] = {};
    DWORD size = sizeof(location) - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, L"TaskbarGroupIcon", nullptr, &type, reinterpret_cast<BYTE*>(location), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      location[259] = 0;
      index = ::PathParseIconLocationW(location);
      path = location;
    }
    ::RegCloseKey(key);
  }
  return GetShellImageListIcon(path, index, big);
}

HICON GetWindowIconEx(HWND window, bool big) {
  const bool hung = !window || ::IsHungAppWindow(window);
  bool failed = hung;
  if (!hung) {
    std::vector<WPARAM> kinds;
    if (!big) kinds.push_back(ICON_SMALL2);
    kinds.push_back(big ? ICON_BIG : ICON_SMALL);
    kinds.push_back(big ? ICON_SMALL : ICON_BIG);
    for (WPARAM kind : kinds) {
      DWORD_PTR result = 0;
      if (!::SendMessageTimeoutW(window, WM_GETICON, kind, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 100, &result)) {
        failed = true;
        break;
      }
      if (result)
        if (HICON copy = ::CopyIcon(reinterpret_cast<HICON>(result))) return copy;
    }
  }
  const int w = big ? ::GetSystemMetrics(SM_CXICON) : 0, h = big ? ::GetSystemMetrics(SM_CYICON) : 0;
  if (failed)
    if (HICON drawn = DrawCaptionIcon(window, w, h)) return drawn;
  for (int index : {big ? GCLP_HICON : GCLP_HICONSM, big ? GCLP_HICONSM : GCLP_HICON})
    if (HICON icon = reinterpret_cast<HICON>(::GetClassLongPtrW(window, index)))
      if (HICON copy = ::CopyIcon(icon)) return copy;
  // Under Wine the handles above, made in the window's process, cannot be copied here: the program
  // file's icon is then what its title bar shows, which the caption drawn here would not.
  if (HICON program = GetWindowProgramIcon(window, big)) return program;
  if (HICON drawn = DrawCaptionIcon(window, w, h)) return drawn;
  if (HICON group = GetTaskbarGroupIcon(window, big)) return group;
  return ::CopyIcon(::LoadIconW(nullptr, MAKEINTRESOURCEW(32517) /* IDI_WINLOGO */));
}

}  // namespace skins
