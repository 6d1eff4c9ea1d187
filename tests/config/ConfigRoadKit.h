// The kit of the road tests: the built programs started in a folder of their own on a
// configuration folder written by the test, real mouse and keyboard input into the foreground
// window, the rows and nodes of another process's list and tree views, and pictures of another
// process's windows as the screen shows them.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "support/SharedIdentifiers.h"
#include "tests/config/GoldenImage.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/hook/RealInput.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/TestProgram.h"
#include "tests/testlib/WinTest.h"
#include "tests/testlib/XInput.h"

namespace configroad {

using namespace std::chrono_literals;
using zqtest::PumpUntil;

// Ends every process started from the folder (a program that a program of the test started, such
// as a second configuration program, would otherwise outlive the test). The process list is asked
// for with a buffer of our own: Wine's tool-help snapshot can overrun its buffer while processes
// start and end (as they do right after a restore restarts the programs).
inline void EndProcessesIn(const std::string& folder) {
  std::vector<DWORD> ids(1024);
  DWORD bytes = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (!::K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) return;
    if (bytes < ids.size() * sizeof(DWORD)) break;
    ids.resize(ids.size() * 2);
  }
  ids.resize(bytes / sizeof(DWORD));
  for (DWORD id : ids) {
    TUniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (!process) continue;
    char path[MAX_PATH * 2] = {};
    DWORD size = sizeof(path);
    if (!::QueryFullProcessImageNameA(process.get(), 0, path, &size)) continue;
    if (_strnicmp(path, folder.c_str(), folder.size()) != 0) continue;
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), 5000);
  }
}

// Programs start in their own folder, as a shortcut starts them.
struct TProgram : zqtest::TProgram {
  TProgram(const std::string& program, const std::string& args) : zqtest::TProgram(program, args, true) {}
};

// Memory in another process for the list view's messages that carry a structure.
class TRemoteBuffer {
 public:
  TRemoteBuffer(HANDLE process, size_t size) : FProcess(process), FSize(size) {
    FAddress = ::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~TRemoteBuffer() {
    if (FAddress) ::VirtualFreeEx(FProcess, FAddress, 0, MEM_RELEASE);
  }
  TRemoteBuffer(const TRemoteBuffer&) = delete;
  TRemoteBuffer& operator=(const TRemoteBuffer&) = delete;
  void* Address() const { return FAddress; }
  bool Write(const void* data, size_t size, size_t offset = 0) const {
    return size + offset <= FSize &&
           ::WriteProcessMemory(FProcess, static_cast<char*>(FAddress) + offset, data, size, nullptr);
  }
  bool Read(void* data, size_t size, size_t offset = 0) const {
    return size + offset <= FSize &&
           ::ReadProcessMemory(FProcess, static_cast<char*>(FAddress) + offset, data, size, nullptr);
  }

 private:
  HANDLE FProcess;
  size_t FSize;
  void* FAddress = nullptr;
};

// The runs of columns [left, right) in which a picture of a title bar differs from its picture
// before the center came: the faces of the buttons the center added.
inline std::vector<std::pair<int, int>> Faces(const std::vector<uint32_t>& before,
                                              const std::vector<uint32_t>& after, int width, int height) {
  std::vector<std::pair<int, int>> faces;
  if (before.size() != after.size() || after.size() != size_t(width) * height) return faces;
  for (int x = 0; x < width; ++x) {
    bool changed = false;
    for (int y = 0; y < height && !changed; ++y) changed = after[size_t(y) * width + x] != before[size_t(y) * width + x];
    if (!changed) continue;
    if (faces.empty() || faces.back().second != x) faces.push_back({x, x});
    faces.back().second = x + 1;
  }
  return faces;
}

inline std::string ClassOf(HWND wnd) {
  char name[128] = {};
  ::GetClassNameA(wnd, name, sizeof(name));
  return name;
}

struct TClassSearch {
  const char* Class;
  std::vector<HWND>* Found;
};

// Window enumeration callbacks are stdcall functions (the 32-bit build takes no lambda for them).
inline BOOL CALLBACK CollectOfClass(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<TClassSearch*>(param);
  if (ClassOf(wnd) == s->Class) s->Found->push_back(wnd);
  return TRUE;
}

inline std::vector<HWND> Descendants(HWND parent, const char* className) {
  std::vector<HWND> found;
  TClassSearch search{className, &found};
  ::EnumChildWindows(parent, &CollectOfClass, reinterpret_cast<LPARAM>(&search));
  return found;
}

inline std::vector<HWND> VisibleTopLevelWindowsOf(DWORD pid) {
  std::vector<HWND> windows;
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(w, &owner);
    if (owner == pid && ::IsWindowVisible(w)) windows.push_back(w);
  }
  return windows;
}

// The words a button shows: its text without the "&" that marks its accelerator ("&&" is one "&").
inline std::wstring ShownWords(HWND wnd, const std::wstring& text) {
  wchar_t name[16] = {};
  if (::GetClassNameW(wnd, name, 16) <= 0 || ::lstrcmpiW(name, L"Button") != 0) return text;
  std::wstring words;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    else if (text[i] == L'&') continue;
    words += text[i];
  }
  return words;
}

inline std::string WindowText(HWND wnd) {
  wchar_t text[256] = {};
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(wnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &ignored);
  std::string result;
  for (wchar_t c : ShownWords(wnd, text)) result += static_cast<char>(c < 128 ? c : '?');
  return result;
}

inline BOOL CALLBACK DescribeChild(HWND child, LPARAM param) {
  RECT c{};
  ::GetWindowRect(child, &c);
  *reinterpret_cast<std::string*>(param) += "  " + ClassOf(child) + " '" + WindowText(child) + "' " +
                                             std::to_string(c.right - c.left) + "x" + std::to_string(c.bottom - c.top) +
                                             (::IsWindowVisible(child) ? "" : " hidden") + "\n";
  return TRUE;
}

// The process's visible windows and their children, for the message of a failed wait.
inline std::string WindowTree(DWORD pid) {
  std::string tree;
  for (HWND top : VisibleTopLevelWindowsOf(pid)) {
    RECT r{};
    ::GetWindowRect(top, &r);
    tree += ClassOf(top) + " '" + WindowText(top) + "' " + std::to_string(r.right - r.left) + "x" +
            std::to_string(r.bottom - r.top) + "\n";
    ::EnumChildWindows(top, &DescribeChild, reinterpret_cast<LPARAM>(&tree));
  }
  return tree;
}

// The rows of another process's list view.
class TRemoteList {
 public:
  TRemoteList(HWND list, HANDLE process) : FList(list), FBuffer(process, 4096) {}
  HWND Window() const { return FList; }
  int Count() const { return static_cast<int>(::SendMessageW(FList, LVM_GETITEMCOUNT, 0, 0)); }
  // The row's caption, or the text of its column (1 is the first after the caption).
  std::string Text(int row, int column = 0) const {
    LVITEMW item{};
    item.iSubItem = column;
    item.cchTextMax = 200;
    item.pszText = reinterpret_cast<LPWSTR>(static_cast<char*>(FBuffer.Address()) + 1024);
    if (!FBuffer.Write(&item, sizeof(item))) return "<no memory>";
    ::SendMessageW(FList, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(FBuffer.Address()));
    wchar_t text[200] = {};
    FBuffer.Read(text, sizeof(text) - sizeof(wchar_t), 1024);
    std::string result;
    for (const wchar_t* p = text; *p; ++p) result += static_cast<char>(*p < 128 ? *p : '?');
    return result;
  }
  // The row's text whole (Text shows what is no ASCII as "?").
  std::wstring WideText(int row) const {
    LVITEMW item{};
    item.iSubItem = 0;
    item.cchTextMax = 200;
    item.pszText = reinterpret_cast<LPWSTR>(static_cast<char*>(FBuffer.Address()) + 1024);
    if (!FBuffer.Write(&item, sizeof(item))) return L"<no memory>";
    ::SendMessageW(FList, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(FBuffer.Address()));
    wchar_t text[200] = {};
    FBuffer.Read(text, sizeof(text) - sizeof(wchar_t), 1024);
    return text;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < Count(); ++i) texts.push_back(Text(i));
    return texts;
  }
  int Row(const std::string& text) const {
    for (int i = 0; i < Count(); ++i)
      if (Text(i) == text) return i;
    return -1;
  }
  RECT Rect(int row, int part) const {
    RECT rect{part, 0, 0, 0};
    FBuffer.Write(&rect, sizeof(rect));
    ::SendMessageW(FList, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(FBuffer.Address()));
    FBuffer.Read(&rect, sizeof(rect));
    return rect;
  }
  UINT HitFlags(POINT client) const {
    LVHITTESTINFO info{};
    info.pt = client;
    FBuffer.Write(&info, sizeof(info));
    ::SendMessageW(FList, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(FBuffer.Address()));
    FBuffer.Read(&info, sizeof(info));
    return info.flags;
  }
  // The screen point of the row's check box (its state image), found by hit tests.
  std::optional<POINT> CheckBoxPoint(int row) const {
    const RECT bounds = Rect(row, LVIR_BOUNDS);
    const int y = (bounds.top + bounds.bottom) / 2;
    for (int x = bounds.left; x < bounds.left + 60; ++x)
      if (HitFlags({x, y}) & LVHT_ONITEMSTATEICON) {
        POINT p{x + 4, y};
        ::ClientToScreen(FList, &p);
        return p;
      }
    return std::nullopt;
  }
  // The row's icon, where a click chooses the row and never starts typing its name (a click on
  // the label of the chosen row does).
  POINT IconPoint(int row) const {
    const RECT icon = Rect(row, LVIR_ICON);
    POINT p{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    ::ClientToScreen(FList, &p);
    return p;
  }
  POINT LabelPoint(int row) const {
    const RECT label = Rect(row, LVIR_LABEL);
    POINT p{label.left + 12, (label.top + label.bottom) / 2};
    ::ClientToScreen(FList, &p);
    return p;
  }
  bool Selected(int row) const {
    return (::SendMessageW(FList, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  }
  // 1 unchecked, 2 checked (the list's first two state images), 0 none.
  int CheckState(int row) const {
    return static_cast<int>((::SendMessageW(FList, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) &
                             LVIS_STATEIMAGEMASK) >> 12);
  }

 private:
  HWND FList;
  TRemoteBuffer FBuffer;
};

inline void MouseAt(POINT at) {
  ::SetCursorPos(at.x, at.y);
  PumpUntil([&] {
    POINT now{};
    ::GetCursorPos(&now);
    return now.x == at.x && now.y == at.y;
  }, 5000ms);
}

// The button events carry the point themselves: under Wine the pointer may still be at its
// earlier place for a moment after SetCursorPos, and a bare click would land there.
inline void Click(POINT at, int times = 1) {
  MouseAt(at);
  for (int i = 0; i < times; ++i) {
    INPUT input[2] = {zqtest::MouseInputAt(MOUSEEVENTF_LEFTDOWN, at), zqtest::MouseInputAt(MOUSEEVENTF_LEFTUP, at)};
    ::SendInput(2, input, sizeof(INPUT));
  }
}

// Clicks at the point until the click has taken (`done`): a click into a window that just came
// forward may only activate it under Wine, so one that did nothing within a second is made again.
inline bool ClickUntil(const std::function<POINT()>& at, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = 10000ms) {
  return PumpUntil([&] {
    if (done()) return true;
    Click(at());
    return PumpUntil(done, 1000ms);
  }, timeout);
}

// Lets the window's thread take up what the display has sent it so far. Under Wine a pointer move
// can make the display send the window under the pointer its own view of the keyboard, and the
// window's process then releases the modifier keys that came only through SendInput: a Shift or
// Ctrl pressed while such a notice is still unread is gone before the click or key it was for.
// The thread reads the display between messages, so two round trips see it done.
inline void Settle(HWND window) {
  DWORD_PTR result = 0;
  for (int i = 0; i < 2; ++i) ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
}

// A chord of keys, pressed in one go into the foreground window once it has read what the last
// pointer move caused.
inline void Keys(std::initializer_list<WORD> chord) {
  if (HWND foreground = ::GetForegroundWindow()) Settle(foreground);
  std::vector<INPUT> input;
  for (WORD key : chord) {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wVk = key;
    input.push_back(down);
  }
  for (auto it = chord.end(); it != chord.begin();) {
    INPUT up{};
    up.type = INPUT_KEYBOARD;
    up.ki.wVk = *--it;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    input.push_back(up);
  }
  ::SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

// Whether the window's thread holds the key down, as far as it has read its input (it reads a key
// with the next message it takes, and a click reads the keys as they are then).
inline bool KeyHeldIn(HWND window, int key) {
  const DWORD thread = ::GetWindowThreadProcessId(window, nullptr), mine = ::GetCurrentThreadId();
  if (!::AttachThreadInput(mine, thread, TRUE)) return false;
  const bool held = ::GetKeyState(key) < 0;
  ::AttachThreadInput(mine, thread, FALSE);
  return held;
}

// A left click with a modifier key (Shift, Ctrl) held, at the point in the window. The pointer goes
// there first and the window reads what that move caused (see Settle); the key is pressed until the
// window's thread holds it; then the button goes in with no pointer move, which would start the
// release over again.
inline void ModifierClick(HWND window, POINT at, WORD modifier) {
  MouseAt(at);
  Settle(window);
  INPUT key{};
  key.type = INPUT_KEYBOARD;
  key.ki.wVk = modifier;
  PumpUntil([&] {
    if (KeyHeldIn(window, modifier)) return true;
    if (::GetAsyncKeyState(modifier) >= 0) ::SendInput(1, &key, sizeof(INPUT));
    return PumpUntil([&] { return KeyHeldIn(window, modifier); }, 1000ms);
  }, 10000ms);
  INPUT input[3]{};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  input[2] = key;
  input[2].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(3, input, sizeof(INPUT));
}

inline void ShiftClick(HWND window, POINT at) { ModifierClick(window, at, VK_SHIFT); }

inline bool PutOnClipboard(const std::string& text) {
  if (!::OpenClipboard(nullptr)) return false;
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (auto* wide = static_cast<wchar_t*>(::GlobalLock(memory))) {
    for (size_t i = 0; i <= text.size(); ++i) wide[i] = static_cast<unsigned char>(text.c_str()[i]);
    ::GlobalUnlock(memory);
  }
  const bool put = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  ::CloseClipboard();
  return put;
}

// Ctrl+V over the whole text of the focused field, pressed again while a pointer notice took the
// Ctrl away under Wine (see Settle) and the field shows a bare "v" instead of the text.
inline bool PasteOver(HWND field, const std::string& text) {
  if (!PutOnClipboard(text)) return false;
  return PumpUntil([&] {
    if (WindowText(field) == text) return true;
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(field, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, 10000, &result);
    Keys({VK_CONTROL, 'V'});
    return PumpUntil([&] { return WindowText(field) == text; }, 2000ms);
  }, 20000ms);
}

// Real input goes to the foreground window.
inline bool BringForward(HWND wnd) {
  return PumpUntil([&] {
    if (::GetForegroundWindow() != wnd) ::SetForegroundWindow(wnd);
    return ::GetForegroundWindow() == wnd;
  }, 10000ms);
}

// Waits until two clicks can no longer pair as a double click.
inline void WaitDoubleClickTime() {
  const DWORD start = ::GetTickCount();
  PumpUntil([&] { return ::GetTickCount() - start > ::GetDoubleClickTime() + 100; }, 5000ms);
}

// The settings window's OK button.
inline HWND OkButtonOf(HWND window) {
  for (HWND b : Descendants(window, "Button"))
    if (::IsWindowVisible(b) && WindowText(b) == "OK") return b;
  return nullptr;
}

inline POINT CentreOf(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Clicks the button until its window has closed or hidden: the first click into a window that
// just came forward may only activate it under Wine. Each try waits long enough for a slow close,
// so that a second click never lands on what the window uncovered.
inline bool ClickToClose(HWND window, HWND button, std::chrono::milliseconds timeout = 20000ms) {
  const auto gone = [&] { return !::IsWindow(window) || !::IsWindowVisible(window); };
  return PumpUntil([&] {
    if (gone()) return true;
    BringForward(window);
    WaitDoubleClickTime();
    Click(CentreOf(button));
    return PumpUntil(gone, 3000ms);
  }, timeout);
}

// A screenshot of the virtual desktop as a 24-bit BMP, when ZQ_EDIT_ROAD_SHOTS names a folder
// (to look at a failing run; nothing is compared with it).
inline void Shot(const std::string& name) {
  const char* folder = std::getenv("ZQ_EDIT_ROAD_SHOTS");
  if (!folder || !*folder) return;
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  ::GdiFlush();
  const DWORD stride = ((w * 3 + 3) / 4) * 4, size = stride * h;
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + size), 0, 0,
                        sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  if (FILE* out = std::fopen((std::string(folder) + "\\" + name + ".bmp").c_str(), "wb")) {
    std::fwrite(&file, sizeof(file), 1, out);
    std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out);
    std::fwrite(bits, size, 1, out);
    std::fclose(out);
  }
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

// The client area of another process's window as the screen shows it (nothing may cover it).
inline formstest::TPixels ScreenPicture(HWND wnd) {
  RECT client{};
  ::GetClientRect(wnd, &client);
  POINT origin{0, 0};
  ::ClientToScreen(wnd, &origin);
  formstest::TPixels pixels;
  pixels.Width = client.right;
  pixels.Height = client.bottom;
  if (pixels.Width <= 0 || pixels.Height <= 0) return {};
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), pixels.Width, -pixels.Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, pixels.Width, pixels.Height, screen, origin.x, origin.y, SRCCOPY);
  ::GdiFlush();
  const auto* first = static_cast<const uint32_t*>(bits);
  pixels.Data.assign(first, first + static_cast<size_t>(pixels.Width) * pixels.Height);
  for (auto& p : pixels.Data) p &= 0xFFFFFF;
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

// The window's picture once its program has nothing left to paint in it or its top-level window
// and three looks in a row agree.
inline formstest::TPixels SettledPicture(HWND top, HWND wnd) {
  // A control lit under the pointer lets go only when the system's leave tracking notices the
  // pointer has gone, which it checks once per hover time: the picture must hold that long.
  UINT hoverMs = 400;
  ::SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hoverMs, 0);
  const auto holdFor = std::chrono::milliseconds(hoverMs + 100);
  formstest::TPixels last, seen;
  int same = 0;
  auto since = std::chrono::steady_clock::now();
  PumpUntil([&] {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    if (::GetUpdateRect(top, nullptr, FALSE) || ::GetUpdateRect(wnd, nullptr, FALSE)) {
      same = 0;
      return false;
    }
    seen = ScreenPicture(wnd);
    same = !seen.Data.empty() && seen == last ? same + 1 : 0;
    if (same == 0) since = std::chrono::steady_clock::now();
    last = seen;
    return same >= 2 && std::chrono::steady_clock::now() - since >= holdFor;
  }, 10000ms);
  return seen;
}

inline std::string GoldenPath(const std::string& name) {
  return std::string(ZQ_SOURCE_DIR) + "/tests/config/data/" + name + ".bmp";
}


// The nodes of another process's tree view.
class TRemoteTree {
 public:
  TRemoteTree(HWND tree, HANDLE process) : FTree(tree), FBuffer(process, 4096) {}
  HWND Window() const { return FTree; }
  int Count() const { return static_cast<int>(::SendMessageW(FTree, TVM_GETCOUNT, 0, 0)); }
  HTREEITEM Next(HTREEITEM item, UINT how) const {
    return reinterpret_cast<HTREEITEM>(::SendMessageW(FTree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
  }
  HTREEITEM Selected() const { return Next(nullptr, TVGN_CARET); }
  std::string Text(HTREEITEM node) const {
    if (!node) return "<none>";
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = node;
    item.cchTextMax = 200;
    item.pszText = reinterpret_cast<LPWSTR>(static_cast<char*>(FBuffer.Address()) + 1024);
    if (!FBuffer.Write(&item, sizeof(item))) return "<no memory>";
    ::SendMessageW(FTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(FBuffer.Address()));
    wchar_t text[200] = {};
    FBuffer.Read(text, sizeof(text) - sizeof(wchar_t), 1024);
    std::string result;
    for (const wchar_t* p = text; *p; ++p) result += static_cast<char>(*p < 128 ? *p : '?');
    return result;
  }
  std::string SelectedText() const { return Text(Selected()); }
  // The shown nodes from the top, by their texts.
  std::vector<std::string> Visible() const {
    std::vector<std::string> texts;
    for (HTREEITEM n = Next(nullptr, TVGN_FIRSTVISIBLE); n && texts.size() < 64; n = Next(n, TVGN_NEXTVISIBLE))
      texts.push_back(Text(n));
    return texts;
  }
  HTREEITEM Find(const std::string& text) const {
    for (HTREEITEM n = Next(nullptr, TVGN_FIRSTVISIBLE); n; n = Next(n, TVGN_NEXTVISIBLE))
      if (Text(n) == text) return n;
    return nullptr;
  }
  // The screen point of the node's text.
  std::optional<POINT> Point(HTREEITEM node) const {
    RECT rect{};
    std::memcpy(&rect, &node, sizeof(node));
    if (!FBuffer.Write(&rect, sizeof(rect))) return std::nullopt;
    if (!::SendMessageW(FTree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(FBuffer.Address())))
      return std::nullopt;
    FBuffer.Read(&rect, sizeof(rect));
    POINT p{rect.left + 6, (rect.top + rect.bottom) / 2};
    ::ClientToScreen(FTree, &p);
    return p;
  }

 private:
  HWND FTree;
  TRemoteBuffer FBuffer;
};

// The program's shown trees that have nodes.
inline std::vector<HWND> ShownTrees(HWND main) {
  std::vector<HWND> trees;
  for (HWND t : Descendants(main, "SysTreeView32"))
    if (::IsWindowVisible(t) && ::SendMessageW(t, TVM_GETCOUNT, 0, 0) > 0) trees.push_back(t);
  return trees;
}

// Ends the program as the user does, by closing its main window (with nothing changed nothing is
// asked), so that it writes its user preferences.
inline bool CloseProgram(TProgram& program, HWND main) {
  ::PostMessageW(main, WM_CLOSE, 0, 0);
  return program.Ended(30000ms);
}

// The text on the clipboard as UTF-16, whatever the code page holds.
inline bool PutWideOnClipboard(const std::wstring& text) {
  if (!::OpenClipboard(nullptr)) return false;
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (auto* wide = static_cast<wchar_t*>(::GlobalLock(memory))) {
    std::copy(text.c_str(), text.c_str() + text.size() + 1, wide);
    ::GlobalUnlock(memory);
  }
  const bool put = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  ::CloseClipboard();
  return put;
}

inline size_t CountOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}


// The programs placed in a folder of their own, the configuration in another, the center's first
// start without its wizard and a stub for the 64-bit host.
inline RECT ScreenRectOf(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return r;
}

// The rule editor's criterion fields, top to bottom (class, program file, caption): the visible
// edits of the one group that holds three of them.
inline std::vector<HWND> CriterionFieldsOf(HWND editor) {
  std::map<HWND, std::vector<HWND>> byParent;
  for (HWND e : Descendants(editor, "Edit"))
    if (::IsWindowVisible(e)) byParent[::GetParent(e)].push_back(e);
  for (auto& [parent, edits] : byParent)
    if (edits.size() == 3) {
      std::sort(edits.begin(), edits.end(), [](HWND a, HWND b) { return ScreenRectOf(a).top < ScreenRectOf(b).top; });
      return edits;
    }
  return {};
}
inline HWND CaptionFieldOf(HWND editor) {
  const auto fields = CriterionFieldsOf(editor);
  return fields.size() == 3 ? fields[2] : nullptr;
}

// The program's main window and its rule list, once the list shows its rows.
inline bool WaitForMainWindow(TProgram& program, HWND& main, HWND& list) {
  return PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(program.Pid()))
      for (HWND l : Descendants(w, "SysListView32"))
        if (::IsWindowVisible(l) && ::SendMessageW(l, LVM_GETITEMCOUNT, 0, 0) > 0) {
          main = w;
          list = l;
          return true;
        }
    return false;
  }, 60000ms);
}

// A rule's settings window of the program once it shows, and its caption criterion's field.
inline bool WaitForSettingsWindow(DWORD pid, HWND main, HWND& editor, HWND& caption) {
  return PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(pid))
      if (w != main && (caption = CaptionFieldOf(w)) != nullptr) {
        editor = w;
        return true;
      }
    return false;
  }, 20000ms);
}

// The visible window of the size among the window's descendants.
inline HWND DescendantOfSize(HWND parent, int width, int height) {
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    ::GetWindowRect(child, &r);
    if (::IsWindowVisible(child) && r.right - r.left == width && r.bottom - r.top == height) return child;
    if (HWND found = DescendantOfSize(child, width, height)) return found;
  }
  return nullptr;
}

// The field in which a list row's name is being typed, while it shows.
inline HWND LabelEditorOf(HWND listWindow) {
  for (HWND e : Descendants(listWindow, "Edit"))
    if (::IsWindowVisible(e)) return e;
  return nullptr;
}

// Chooses the row alone by clicks on its icon, which give the list the keyboard (the first click
// into a window that just came forward may only activate it under Wine), each time after the
// double-click interval so that no two clicks pair. `click` makes a click (input made inside Wine
// by default).
inline bool ChooseRow(const TRemoteList& list, int row, const std::function<void(POINT)>& click = {}) {
  const auto chosenAlone = [&] {
    if (!list.Selected(row) || FocusOf(list.Window()) != list.Window()) return false;
    for (int i = 0; i < list.Count(); ++i)
      if (i != row && list.Selected(i)) return false;
    return true;
  };
  return PumpUntil([&] {
    if (chosenAlone()) return true;
    WaitDoubleClickTime();
    if (click) click(list.IconPoint(row));
    else Click(list.IconPoint(row));
    return PumpUntil(chosenAlone, 1000ms);
  }, 10000ms);
}

// The screen point of a button of the toolbar right above the list, by its index (nothing when
// there is no such toolbar).
inline std::optional<POINT> ListToolbarButtonPoint(HWND main, HWND listWindow, HANDLE process, int index) {
  RECT listRect{};
  ::GetWindowRect(listWindow, &listRect);
  HWND toolbar = nullptr;
  LONG toolbarBottom = 0;
  for (HWND t : Descendants(main, "ToolbarWindow32")) {
    RECT r{};
    ::GetWindowRect(t, &r);
    if (::IsWindowVisible(t) && r.bottom <= listRect.top + 2 && r.left < listRect.right && r.right > listRect.left &&
        (!toolbar || r.bottom > toolbarBottom)) {
      toolbar = t;
      toolbarBottom = r.bottom;
    }
  }
  if (!toolbar) return std::nullopt;
  TRemoteBuffer buffer(process, 64);
  RECT button{};
  if (!buffer.Write(&button, sizeof(button)) ||
      !::SendMessageW(toolbar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(buffer.Address())))
    return std::nullopt;
  buffer.Read(&button, sizeof(button));
  POINT at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  ::ClientToScreen(toolbar, &at);
  return at;
}

// A new rule from the first button of the rule list's toolbar (the one right above the list): its
// name, once the list shows it, or empty.
inline std::string AddRuleFromToolbar(HWND main, HWND listWindow, HANDLE process) {
  TRemoteList list(listWindow, process);
  const std::optional<POINT> add = ListToolbarButtonPoint(main, listWindow, process, 0);
  if (!add) return {};
  const POINT addAt = *add;
  const std::vector<std::string> before = list.Texts();
  if (!PumpUntil([&] {
        if (list.Count() > static_cast<int>(before.size())) return true;
        WaitDoubleClickTime();
        Click(addAt);
        return PumpUntil([&] { return list.Count() > static_cast<int>(before.size()); }, 2000ms);
      }, 15000ms))
    return {};
  for (const std::string& name : list.Texts())
    if (std::find(before.begin(), before.end(), name) == before.end()) return name;
  return {};
}

// The rule's settings window opened by a double click on its row, and its caption field.
inline bool OpenRule(TProgram& program, HWND main, HWND listWindow, const std::string& rule, HWND& editor,
                     HWND& caption) {
  TRemoteList list(listWindow, program.Handle());
  const int row = list.Row(rule);
  if (row < 0 || !ChooseRow(list, row)) return false;
  WaitDoubleClickTime();
  Click(list.LabelPoint(row), 2);
  return WaitForSettingsWindow(program.Pid(), main, editor, caption);
}

// The settings window's window picker, pressed, dragged onto the window and released there once
// by the X server's mouse, as a user's hand does it; the program's windows hide while the user aims
// and come back on the release; `whileAiming` runs with the pointer over the target, before the
// release. Whether they hid and came back.
inline bool PickWindow(HWND editor, HWND target, const std::function<void()>& whileAiming = {}) {
  HWND picker = nullptr;
  if (!PumpUntil([&] { return (picker = DescendantOfSize(editor, 32, 32)) != nullptr; }, 10000ms)) return false;
  if (!BringForward(editor)) return false;
  const POINT from = CentreOf(picker), to = CentreOf(target);
  if (!zqtest::x::MoveTo(from) || !zqtest::x::Press()) return false;
  if (!PumpUntil([&] { return !::IsWindowVisible(editor); }, 10000ms)) {
    zqtest::x::Release();
    return false;
  }
  for (int step = 1; step <= 8; ++step)
    zqtest::x::MoveTo({from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8});
  if (whileAiming) whileAiming();
  return zqtest::x::Release() && PumpUntil([&] { return ::IsWindowVisible(editor); }, 10000ms);
}

// The shown popup menus of the thread (class "#32768"), the first opened first as Windows stacks
// them: the last is the one on top.
inline std::vector<HWND> ShownMenusOf(DWORD thread) {
  std::vector<HWND> menus;
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT))
    if (ClassOf(w) == "#32768" && ::IsWindowVisible(w) && ::GetWindowThreadProcessId(w, nullptr) == thread)
      menus.insert(menus.begin(), w);
  return menus;
}

// Chooses an item of the thread's open popup menu with the keys (Wine answers no other process
// about a menu's items, so they are reached by their places): the keys go in once the menu shows,
// and the menu is gone when the item was chosen. Whether it was.
inline bool ChooseMenuItemByKeys(DWORD thread, std::initializer_list<WORD> keys) {
  if (!PumpUntil([&] { return !ShownMenusOf(thread).empty(); }, 10000ms)) return false;
  for (WORD key : keys) Keys({key});
  return PumpUntil([&] { return ShownMenusOf(thread).empty(); }, 10000ms);
}

// The filter box of a list: the lowest shown field above it.
inline HWND FilterBoxAbove(HWND top, HWND listWindow) {
  const RECT listRect = ScreenRectOf(listWindow);
  HWND box = nullptr;
  for (HWND e : Descendants(top, "Edit")) {
    const RECT r = ScreenRectOf(e);
    if (::IsWindowVisible(e) && r.bottom <= listRect.top + 2 && r.left < listRect.right &&
        r.right > listRect.left && (!box || r.top > ScreenRectOf(box).top))
      box = e;
  }
  return box;
}

// Types the letters (upper-case letters and digits, as their keys give them) into the box after
// what it holds; erase is the count of characters taken off its end first.
inline bool TypeIntoBox(HWND top, HWND box, const std::string& letters, int erase = 0) {
  if (!ClickUntil([&] { return CentreOf(box); }, [&] { return FocusOf(top) == box; })) return false;
  Keys({VK_END});
  for (int i = 0; i < erase; ++i) Keys({VK_BACK});
  for (char c : letters) Keys({static_cast<WORD>(c)});
  return true;
}

// Sorts the list from its own menu (a right click on the row): "Sort A to Z" is the menu's
// second-last item and "Sort Z to A" its last.
inline bool SortFromTheListMenu(const TRemoteList& list, int row, bool ascending) {
  const DWORD thread = ::GetWindowThreadProcessId(list.Window(), nullptr);
  const bool shown = PumpUntil([&] {
    if (!ShownMenusOf(thread).empty()) return true;
    const POINT at = list.IconPoint(row);
    zqtest::PlacePointer(at);
    zqtest::SendMouseAt(MOUSEEVENTF_RIGHTDOWN, at);
    zqtest::SendMouseAt(MOUSEEVENTF_RIGHTUP, at);
    return PumpUntil([&] { return !ShownMenusOf(thread).empty(); }, 2000ms);
  }, 15000ms);
  if (!shown) return false;
  return ascending ? ChooseMenuItemByKeys(thread, {VK_UP, VK_UP, VK_RETURN})
                   : ChooseMenuItemByKeys(thread, {VK_UP, VK_RETURN});
}

// ---- what the pages show: texts, toolbar buttons, message boxes, the navigation column ----

struct TTextSearch {
  std::wstring Text;
  HWND Found = nullptr;
};

inline std::wstring WideText(HWND wnd) {
  wchar_t text[512] = {};
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(wnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &ignored);
  return ShownWords(wnd, text);
}

inline BOOL CALLBACK FindShownText(HWND wnd, LPARAM param) {
  auto* search = reinterpret_cast<TTextSearch*>(param);
  if (::IsWindowVisible(wnd) && WideText(wnd) == search->Text) {
    search->Found = wnd;
    return FALSE;
  }
  return TRUE;
}

inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The shown window below the top-level window whose text is the text.
inline HWND ShownWithText(HWND top, const std::string& text) {
  TTextSearch search{Wide(text)};
  ::EnumChildWindows(top, &FindShownText, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// One button of another process's toolbar: its text, its image and where it is on the screen.
struct TToolButton {
  std::string Text;
  int Image = -1;
  bool Separator = false;
  POINT Centre{};
};

inline std::vector<TToolButton> ToolButtons(HWND toolbar, HANDLE process) {
  std::vector<TToolButton> buttons;
  TRemoteBuffer buffer(process, 4096);
  const int count = static_cast<int>(::SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TBBUTTON button{};
    ::SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(buffer.Address()));
    buffer.Read(&button, sizeof(button));
    TToolButton b;
    b.Separator = (button.fsStyle & BTNS_SEP) != 0;
    b.Image = button.iBitmap;
    const LRESULT length = ::SendMessageW(toolbar, TB_GETBUTTONTEXTW, button.idCommand, 0);
    if (length > 0 && length < 200) {
      ::SendMessageW(toolbar, TB_GETBUTTONTEXTW, button.idCommand, reinterpret_cast<LPARAM>(buffer.Address()));
      wchar_t text[200] = {};
      buffer.Read(text, static_cast<size_t>(length) * sizeof(wchar_t));
      b.Text.assign(text, text + length);
    }
    RECT rect{};
    ::SendMessageW(toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(buffer.Address()));
    buffer.Read(&rect, sizeof(rect));
    b.Centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ::ClientToScreen(toolbar, &b.Centre);
    buttons.push_back(b);
  }
  return buttons;
}

// The shown top-level windows of the class in the process.
inline std::vector<HWND> ShownOfClass(DWORD pid, const char* className) {
  std::vector<HWND> found;
  for (HWND w : VisibleTopLevelWindowsOf(pid))
    if (ClassOf(w) == className) found.push_back(w);
  return found;
}

// The message box the program shows, once it is up.
inline HWND QueryBox(DWORD pid) {
  HWND box = nullptr;
  PumpUntil([&] {
    const auto boxes = ShownOfClass(pid, "#32770");
    box = boxes.empty() ? nullptr : boxes.front();
    return box != nullptr;
  }, 10000ms);
  return box;
}

inline std::string QueryText(HWND box) {
  for (HWND s : Descendants(box, "Static"))
    if (const std::string text = WindowText(s); text.size() > 3) return text;
  return {};
}

// Answers the box with the key of its button (the keys of Yes and No, Escape for Cancel).
inline bool Answer(HWND box, WORD key) {
  if (!BringForward(box)) return false;
  Keys({key});
  return PumpUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 10000ms);
}

// Chooses the node of the navigation column: a rolled-up bar is opened first by a click on its
// header, and an open one out of view is scrolled to by the column's scroll bar. The node is
// clicked even when it is its tree's chosen one already: the click makes its bar the current one.
// The column may scroll its bar into view after the click, so a click is made again only when the
// first did not take. With `throughDisplay` the clicks go through the X server, as a real mouse's.
inline bool ChooseNode(HWND main, HANDLE process, const std::string& text, bool throughDisplay = false) {
  const auto click = [&](POINT at) {
    if (throughDisplay) zqtest::x::Click(at);
    else Click(at);
  };
  HWND treeWindow = nullptr;
  for (HWND t : Descendants(main, "SysTreeView32"))
    if (TRemoteTree(t, process).Find(text)) treeWindow = t;
  if (!treeWindow) return false;
  TRemoteTree tree(treeWindow, process);
  const auto shown = [&] {
    const auto at = tree.Point(tree.Find(text));
    return at && ::WindowFromPoint(*at) == treeWindow;
  };
  HWND bar = ::GetParent(treeWindow), column = ::GetParent(bar);
  const auto bringIntoView = [&] {
    return PumpUntil([&] {
      if (shown()) return true;
      RECT barRect{}, columnRect{};
      ::GetWindowRect(bar, &barRect);
      ::GetWindowRect(column, &columnRect);
      const bool rolledUp = barRect.bottom - barRect.top < 40;
      if (barRect.top + 4 < columnRect.top)
        click({columnRect.right - 6, columnRect.top + 6});
      else if (barRect.top + 12 > columnRect.bottom || !rolledUp)
        click({columnRect.right - 6, columnRect.bottom - 6});
      else
        click({barRect.left + 30, barRect.top + 8});
      return PumpUntil(shown, 1000ms);
    }, 20000ms);
  };
  const auto chosen = [&] { return tree.SelectedText() == text && FocusOf(main) == treeWindow; };
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!bringIntoView()) return false;
    WaitDoubleClickTime();
    if (const auto at = tree.Point(tree.Find(text))) click(*at);
    if (PumpUntil(chosen, 3000ms)) return true;
  }
  return false;
}

inline HWND ToolbarWithButton(HWND main, HANDLE process, const std::string& text) {
  for (HWND t : Descendants(main, "ToolbarWindow32"))
    for (const auto& b : ToolButtons(t, process))
      if (b.Text == text) return t;
  return nullptr;
}

// The stored value of the first element or param of the name in a saved file, read in either of
// its spellings ("-1", "1", "True" or "0", "False"); empty when it is not there.
inline std::optional<bool> StoredBool(const std::string& text, const std::string& name) {
  for (const std::string& open : {"<" + name + ">", "<param name=\"" + name + "\">"}) {
    const size_t at = text.find(open);
    if (at == std::string::npos) continue;
    const size_t start = at + open.size(), end = text.find('<', start);
    std::string value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value == "-1" || value == "1" || value == "true") return true;
    if (value == "0" || value == "false") return false;
    return std::nullopt;
  }
  return std::nullopt;
}

// The rule editor's page of the tab at index (0 general, 1 title-bar buttons, 2 automatic actions,
// 3 window menu, 4 ghost and synchronisation, 5 actions, 6 frame clicks), shown by a real click on
// its tab; whether the tab is the chosen one.
inline bool ShowEditorPage(HWND editor, HANDLE process, int index) {
  HWND tabs = nullptr;
  for (HWND t : Descendants(editor, "SysTabControl32"))
    if (::IsWindowVisible(t)) tabs = t;
  if (!tabs || !BringForward(editor)) return false;
  TRemoteBuffer buffer(process, 64);
  RECT r{};
  if (!buffer.Write(&r, sizeof(r)) ||
      !::SendMessageW(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(buffer.Address())))
    return false;
  buffer.Read(&r, sizeof(r));
  POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ClientToScreen(tabs, &at);
  return PumpUntil([&] {
    if (::SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == index) return true;
    WaitDoubleClickTime();
    Click(at);
    return PumpUntil([&] { return ::SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == index; }, 2000ms);
  }, 15000ms);
}

// The visible checked list of the editor's shown page (the one list with check-box images and more
// rows than min; the skin list beside the title-bar buttons has none).
inline HWND ShownListOf(HWND editor, int min) {
  HWND found = nullptr;
  PumpUntil([&] {
    for (HWND l : Descendants(editor, "SysListView32"))
      if (::IsWindowVisible(l) && ::SendMessageW(l, LVM_GETITEMCOUNT, 0, 0) > min &&
          ::SendMessageW(l, LVM_GETIMAGELIST, LVSIL_STATE, 0))
        found = l;
    return found != nullptr;
  }, 10000ms);
  return found;
}

// Every row of a checked list checked or not as wanted says, by the Down key from the first row
// and Space on the rows to switch (pressed again only when a press changed nothing for a while).
inline bool CheckRows(const TRemoteList& list, const std::function<bool(const std::string&)>& wanted) {
  if (!ChooseRow(list, 0)) return false;
  for (int row = 0; row < list.Count(); ++row) {
    if (row > 0 && !PumpUntil([&] {
          if (list.Selected(row)) return true;
          Keys({VK_DOWN});
          return PumpUntil([&] { return list.Selected(row); }, 1000ms);
        }, 10000ms))
      return false;
    const int want = wanted(list.Text(row)) ? 2 : 1;
    if (!PumpUntil([&] {
          if (list.CheckState(row) == want) return true;
          Keys({VK_SPACE});
          return PumpUntil([&] { return list.CheckState(row) == want; }, 3000ms);
        }, 15000ms))
      return false;
  }
  return true;
}

// The row chosen by the keyboard in a list that has the keyboard: Home, then Down until it is the
// chosen one (the list scrolls it into view).
inline bool ChooseRowByKeys(const TRemoteList& list, int row) {
  if (row < 0 || row >= list.Count()) return false;
  if (!PumpUntil([&] {
        if (list.Selected(0)) return true;
        Keys({VK_HOME});
        return PumpUntil([&] { return list.Selected(0); }, 1000ms);
      }, 10000ms))
    return false;
  for (int at = 0; at < row; ++at)
    if (!PumpUntil([&] {
          if (list.Selected(at + 1)) return true;
          Keys({VK_DOWN});
          return PumpUntil([&] { return list.Selected(at + 1); }, 1000ms);
        }, 10000ms))
      return false;
  return true;
}

// A track bar moved to the value by real input: a click on its thumb gives it the keyboard, and the
// arrow keys step it there.
inline bool SetTrackBar(HWND bar, HANDLE process, int value) {
  TRemoteBuffer buffer(process, 64);
  RECT thumb{};
  if (!buffer.Write(&thumb, sizeof(thumb))) return false;
  ::SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(buffer.Address()));
  buffer.Read(&thumb, sizeof(thumb));
  POINT at{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  ::ClientToScreen(bar, &at);
  const auto position = [&] { return static_cast<int>(::SendMessageW(bar, TBM_GETPOS, 0, 0)); };
  if (!PumpUntil([&] {
        if (FocusOf(bar) == bar) return true;
        WaitDoubleClickTime();
        Click(at);
        return PumpUntil([&] { return FocusOf(bar) == bar; }, 1000ms);
      }, 10000ms))
    return false;
  return PumpUntil([&] {
    const int now = position();
    if (now == value) return true;
    Keys({static_cast<WORD>(now < value ? VK_RIGHT : VK_LEFT)});
    return PumpUntil([&] { return position() != now; }, 1000ms) && position() == value;
  }, 60000ms);
}
// The picture of the window's client area, against its golden picture: a little font smoothing
// may stray, a changed page may not.
inline std::string Compare(HWND main, const std::string& name) {
  MouseAt({0, 0});
  const formstest::TPixels seen = SettledPicture(main, main);
  return formstest::CompareWithGolden(GoldenPath(name), name, seen, 24,
                                      400.0 / std::max<double>(1.0, static_cast<double>(seen.Data.size())));
}

// A registry value as text: a number in decimal, a string as it is; empty when there is none.
inline std::string RegistryText(HKEY root, const std::string& key, const std::string& name) {
  BYTE data[512] = {};
  DWORD type = 0, size = sizeof(data) - 2;
  if (::RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_ANY, &type, data, &size) != ERROR_SUCCESS) return {};
  if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(data));
  return type == REG_SZ ? std::string(reinterpret_cast<char*>(data)) : std::string();
}

inline bool Checked(HWND box) { return ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// A rules file of rules with nothing but their names and whether they are on, as the program
// writes them.
struct TPlainRule {
  const char* Name;
  bool Enabled = true;
};
inline std::string PlainRulesFile(std::initializer_list<TPlainRule> rules) {
  std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
<BL>
  <window_rules type="WINDOWRULES">
    <content>
)";
  for (const TPlainRule& rule : rules)
    text += std::string("      <window_rule name=\"") + rule.Name + R"(" type="WINDOWRULE">
        <params><param name="Enabled">)" + (rule.Enabled ? "-1" : "0") +
            R"(</param><param name="native_element">-1</param></params>
      </window_rule>
)";
  return text + R"(    </content>
  </window_rules>
</BL>
)";
}

// Notepad started as another program's window for the test's program to stand in front of; its
// window once it shows (null when it never did).
inline HWND StartNotepad(std::unique_ptr<zqtest::TProgram>& notepad) {
  char system[MAX_PATH] = {};
  ::GetSystemDirectoryA(system, MAX_PATH);
  notepad = std::make_unique<zqtest::TProgram>(std::string(system) + "\\notepad.exe");
  HWND wnd = nullptr;
  PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(notepad->Pid()))
      if (ClassOf(w) == "Notepad") wnd = w;
    return wnd != nullptr;
  }, 30000ms);
  return wnd;
}

// Whether the window is the foreground window once its thread has taken up what a closed form
// left it (call it when the form is gone).
inline bool InFrontOnceSettled(HWND window) {
  Settle(window);
  return PumpUntil([&] { return ::GetForegroundWindow() == window; }, 5000ms);
}

class TConfigRoadFixture : public ::testing::Test {
 protected:
  // The 64-bit host is a stub unless the test needs the hook library in other programs.
  explicit TConfigRoadFixture(zqtest::ChainProgramFolder::THost host = zqtest::ChainProgramFolder::THost::Stub)
      : FProgram({"ZelquarConfig.exe", "en.chm"}, host) {}
  void Prepare(const std::string& rules) {
    InitSharedIdentifiers();
    FConfig.Write("WindowRules.ini", rules);
    zqtest::WriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FConfig.Path().string());
    // The center's first start would open the quick setup wizard.
    zqtest::WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
    // The programs share one folder (the configuration program talks only to a center of its own
    // folder), the one of every test center (see ChainProgramFolder.h); the 64-bit host is a stub.
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "ok");
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_LOG", FConfig.File("host.log").c_str());
  }
  void TearDown() override {
    EndProcessesIn(FProgram.Path().string());
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", nullptr);
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_LOG", nullptr);
  }
  std::string Program(const char* name) const { return FProgram.File(name); }

  bool WaitForMainWindow(TProgram& program, HWND& main, HWND& list) {
    return configroad::WaitForMainWindow(program, main, list);
  }
  // The configuration program started on the files the test wrote, and its main window once the
  // rule list shows its rows.
  // A start that failed is made again: the program file may still be held by a program of the
  // test before that is ending.
  bool Start(std::unique_ptr<TProgram>& program, HWND& main, HWND& list) {
    PumpUntil([&] {
      program = std::make_unique<TProgram>(Program("ZelquarConfig.exe"), "");
      return program->Started();
    }, 20000ms);
    return program->Started() && WaitForMainWindow(*program, main, list);
  }
  // The same, and the main window brought forward for real input (check for fatal failures after
  // the call).
  void StartForward(std::unique_ptr<TProgram>& program, HWND& main, HWND& list) {
    ASSERT_TRUE(Start(program, main, list)) << WindowTree(program->Pid());
    ASSERT_TRUE(BringForward(main));
  }
  std::string Log() const { return FConfig.Read("CenterEvents.log"); }
  // The configuration program's own log.
  std::string ConfigLog() const { return FConfig.Read("ConfigEvents.log"); }

  // The help file beside the programs, where their help routines look for it.
  zqtest::ChainProgramFolder FProgram;
  zqtest::TempFolder FConfig{"zq_edit_road_conf_"};
};

// Chooses the entry of the drop-down list by keys, as a user does: a click opens it, Home and Down
// walk to the entry, Enter takes it.
inline bool ChooseInCombo(HWND combo, const std::string& text) {
  const int index = static_cast<int>(::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                    reinterpret_cast<LPARAM>(text.c_str())));
  if (index < 0) return false;
  return PumpUntil([&] {
    if (::SendMessageW(combo, CB_GETCURSEL, 0, 0) == index && !::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0))
      return true;
    WaitDoubleClickTime();
    Click(CentreOf(combo));
    if (!PumpUntil([&] { return ::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 2000ms)) return false;
    Keys({VK_HOME});
    for (int i = 0; i < index; ++i) Keys({VK_DOWN});
    Keys({VK_RETURN});
    return PumpUntil([&] { return ::SendMessageW(combo, CB_GETCURSEL, 0, 0) == index; }, 2000ms);
  }, 20000ms);
}

}  // namespace configroad
