// Image-source texts ("\type=icoresource\value=ActionsStop" and the like) turned into icons
// through a process-wide cache, icons written back as inline image sources, icons picked by name
// from icon lists, and the icon of any top-level window.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace skins {

// Borrowed: cached (until ClearImageSourceCache) or owned by the default skin manager.
HICON LoadImageSource(const std::string& text);
// "\icon={\name=NAME\type=inline\value=HEX}" (+ "\storage={\name={STORAGE}\index=N}"); empty
// without an icon. The icon is not destroyed.
void IconToImageSource(HICON icon, const std::string& name, const std::string& storage, std::string& text, int index);
void FileIconToImageSource(const std::wstring& file, int index, std::string& smallText, std::string& largeText);
// Borrowed, from the cache.
HICON LoadNamedIconFromList(const std::string& list, const std::string& name, bool fallback);
void ClearImageSourceCache();
size_t ImageSourceCacheCount();

// Every icon below is new and belongs to the caller.
HICON GetWindowIconEx(HWND window, bool big);
HICON DrawCaptionIcon(HWND window, int width = 0, int height = 0);
// Mirrored left to right when asked; otherwise, or when mirroring fails, a copy (never the icon
// itself: the caller destroys what it gets).
HICON CreateMirroredIcon(HICON icon, bool mirror);
HICON GetShellImageListIcon(const std::wstring& file, int index, bool big);
HICON GetTaskbarGroupIcon(HWND window, bool big);

// The colour bitmap and the mask, each as a BMP file, in upper-case hexadecimal.
std::string IconToHex(HICON icon);
// Any character that is not a hexadecimal digit is dropped; none for data that does not hold two
// sound BMP files.
HICON IconFromHex(std::string_view text);

HICON LoadBmpFileIcon(const std::string& path);
HICON LoadIcoFile(const std::string& path);
HICON LoadModuleIcon(const std::string& name);
HICON LoadModuleBitmapIcon(const std::string& name);
// "file[,resource]" or "\name=file\width=W\height=H\index=I"; bitmap: a bitmap resource cut into
// images, else an icon resource.
HICON LoadDllImage(const std::string& value, bool bitmap);

}  // namespace skins
