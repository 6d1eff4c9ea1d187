// The whole road of one edit, in real processes inside the virtual desktop and with real input:
// the configuration program starts on a configuration folder written here with three rules and
// shows them in its rule list; a rule's check box is clicked, a rule is opened with a double
// click, a caption criterion is pasted in, undone and pasted again, and OK commits it; Ctrl+S saves.
// The saved WindowRules.ini holds exactly these two changes, and a running center reloads the
// rules and publishes them again; without a center the save succeeds all the same.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "support/AnsiCodePage.h"
#include "support/ServiceMappingLayout.h"
#include "support/SharedIdentifiers.h"
#include "support/XMLStorage.h"
#include "tests/config/GoldenImage.h"
#include "tests/hook/RealInput.h"
#include "tests/testlib/PublishedRules.h"
#include "tests/testlib/TestProgram.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace std::chrono_literals;
using zqtest::PublishedGeneration;
using zqtest::PumpUntil;
using zqtest::WriteNumber;
using zqtest::WriteString;
using zqtest::TempFolder;

struct TRuleText {
  const char* Name;
  const char* Class;
};
constexpr TRuleText kRules[] = {{"Alpha notes", "ZqAlphaClass"}, {"Beta paint", "ZqBetaClass"},
                                {"Gamma shell", "ZqGammaClass"}};
constexpr char kTypedCaption[] = "Report*";

std::string RuleXml(const TRuleText& rule) {
  return std::string(R"(
      <window_rule name=")") + rule.Name + R"(" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
        <conditions type="conditions">
          <content>
            <condition name="DefaultCondition" type="condition">
              <params><param name="Enabled">-1</param></params>
              <criterions>
                <content>
                  <criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION">
                    <params><param name="Enabled">-1</param><param name="criterion_text">)" + rule.Class + R"(</param></params>
                  </criterion>
                  <criterion name="WINDOWCAPTIONCRITERION" type="WINDOWCAPTIONCRITERION">
                    <params><param name="Enabled">0</param><param name="criterion_text"></param></params>
                  </criterion>
                </content>
              </criterions>
            </condition>
          </content>
        </conditions>
      </window_rule>)";
}

std::string RulesFile() {
  std::string rules;
  for (const auto& rule : kRules) rules += RuleXml(rule);
  return R"(<?xml version="1.0" encoding="utf-8"?>
<BL>
  <window_rules type="WINDOWRULES">
    <content>)" + rules + R"(
    </content>
  </window_rules>
</BL>
)";
}

// Ends every process started from the folder (a program that a program of the test started, such
// as a second configuration program, would otherwise outlive the test).
void EndProcessesIn(const std::string& folder) {
  TUniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32First(snapshot.get(), &entry); more; more = ::Process32Next(snapshot.get(), &entry)) {
    TUniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                        entry.th32ProcessID));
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

std::string ClassOf(HWND wnd) {
  char name[128] = {};
  ::GetClassNameA(wnd, name, sizeof(name));
  return name;
}

struct TClassSearch {
  const char* Class;
  std::vector<HWND>* Found;
};

// Window enumeration callbacks are stdcall functions (the 32-bit build takes no lambda for them).
BOOL CALLBACK CollectOfClass(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<TClassSearch*>(param);
  if (ClassOf(wnd) == s->Class) s->Found->push_back(wnd);
  return TRUE;
}

std::vector<HWND> Descendants(HWND parent, const char* className) {
  std::vector<HWND> found;
  TClassSearch search{className, &found};
  ::EnumChildWindows(parent, &CollectOfClass, reinterpret_cast<LPARAM>(&search));
  return found;
}

std::vector<HWND> VisibleTopLevelWindowsOf(DWORD pid) {
  std::vector<HWND> windows;
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(w, &owner);
    if (owner == pid && ::IsWindowVisible(w)) windows.push_back(w);
  }
  return windows;
}

std::string WindowText(HWND wnd) {
  wchar_t text[256] = {};
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(wnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &ignored);
  std::string result;
  for (const wchar_t* p = text; *p; ++p) result += static_cast<char>(*p < 128 ? *p : '?');
  return result;
}

BOOL CALLBACK DescribeChild(HWND child, LPARAM param) {
  RECT c{};
  ::GetWindowRect(child, &c);
  *reinterpret_cast<std::string*>(param) += "  " + ClassOf(child) + " '" + WindowText(child) + "' " +
                                             std::to_string(c.right - c.left) + "x" + std::to_string(c.bottom - c.top) +
                                             (::IsWindowVisible(child) ? "" : " hidden") + "\n";
  return TRUE;
}

// The process's visible windows and their children, for the message of a failed wait.
std::string WindowTree(DWORD pid) {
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
  int Count() const { return static_cast<int>(::SendMessageW(FList, LVM_GETITEMCOUNT, 0, 0)); }
  std::string Text(int row) const {
    LVITEMW item{};
    item.iSubItem = 0;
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

void MouseAt(POINT at) {
  ::SetCursorPos(at.x, at.y);
  PumpUntil([&] {
    POINT now{};
    ::GetCursorPos(&now);
    return now.x == at.x && now.y == at.y;
  }, 5000ms);
}

// The button events carry the point themselves: under Wine the pointer may still be at its
// earlier place for a moment after SetCursorPos, and a bare click would land there.
void Click(POINT at, int times = 1) {
  MouseAt(at);
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  for (int i = 0; i < times; ++i) {
    INPUT input[2]{};
    for (auto& event : input) {
      event.type = INPUT_MOUSE;
      event.mi.dx = static_cast<LONG>((at.x * 65535LL + w / 2) / (w - 1));
      event.mi.dy = static_cast<LONG>((at.y * 65535LL + h / 2) / (h - 1));
    }
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP;
    ::SendInput(2, input, sizeof(INPUT));
  }
}

// Lets the window's thread take up what the display has sent it so far. Under Wine a pointer move
// can make the display send the window under the pointer its own view of the keyboard, and the
// window's process then releases the modifier keys that came only through SendInput: a Shift or
// Ctrl pressed while such a notice is still unread is gone before the click or key it was for.
// The thread reads the display between messages, so two round trips see it done.
void Settle(HWND window) {
  DWORD_PTR result = 0;
  for (int i = 0; i < 2; ++i) ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
}

// A chord of keys, pressed in one go into the foreground window once it has read what the last
// pointer move caused.
void Keys(std::initializer_list<WORD> chord) {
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

// A left click with Shift held, at the point in the window. The pointer goes there first; Shift is
// pressed until it is still held after the window has read what that move caused (see Settle);
// then the button goes in with no pointer move, which would start the release over again.
void ShiftClick(HWND window, POINT at) {
  MouseAt(at);
  INPUT shift{};
  shift.type = INPUT_KEYBOARD;
  shift.ki.wVk = VK_SHIFT;
  PumpUntil([&] {
    if (::GetAsyncKeyState(VK_SHIFT) >= 0) ::SendInput(1, &shift, sizeof(INPUT));
    Settle(window);
    return ::GetAsyncKeyState(VK_SHIFT) < 0;
  }, 10000ms);
  INPUT input[3]{};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  input[2] = shift;
  input[2].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(3, input, sizeof(INPUT));
}

bool PutOnClipboard(const std::string& text) {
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

// Real input goes to the foreground window.
bool BringForward(HWND wnd) {
  return PumpUntil([&] {
    if (::GetForegroundWindow() != wnd) ::SetForegroundWindow(wnd);
    return ::GetForegroundWindow() == wnd;
  }, 10000ms);
}

// Waits until two clicks can no longer pair as a double click.
void WaitDoubleClickTime() {
  const DWORD start = ::GetTickCount();
  PumpUntil([&] { return ::GetTickCount() - start > ::GetDoubleClickTime() + 100; }, 5000ms);
}

// The settings window's OK button: the one button that sits on the window itself.
HWND OkButtonOf(HWND window) {
  for (HWND b : Descendants(window, "Button"))
    if (::GetParent(b) == window) return b;
  return nullptr;
}

// A rule's settings window of the program once it shows, and its first visible field (the
// caption criterion's).
bool WaitForSettingsWindow(DWORD pid, HWND main, HWND& editor, HWND& caption) {
  return PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(pid))
      if (w != main)
        for (HWND e : Descendants(w, "Edit"))
          if (::IsWindowVisible(e)) {
            editor = w;
            caption = e;
            return true;
          }
    return false;
  }, 20000ms);
}

POINT CentreOf(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A screenshot of the virtual desktop as a 24-bit BMP, when ZQ_EDIT_ROAD_SHOTS names a folder
// (to look at a failing run; nothing is compared with it).
void Shot(const std::string& name) {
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
formstest::TPixels ScreenPicture(HWND wnd) {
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
formstest::TPixels SettledPicture(HWND top, HWND wnd) {
  formstest::TPixels last, seen;
  int same = 0;
  PumpUntil([&] {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    if (::GetUpdateRect(top, nullptr, FALSE) || ::GetUpdateRect(wnd, nullptr, FALSE)) {
      same = 0;
      return false;
    }
    seen = ScreenPicture(wnd);
    same = !seen.Data.empty() && seen == last ? same + 1 : 0;
    last = seen;
    return same >= 2;
  }, 10000ms);
  return seen;
}

std::string GoldenPath(const std::string& name) {
  return std::string(ZQ_SOURCE_DIR) + "/tests/config/data/" + name + ".bmp";
}


// Whether the published rule image of the generation holds the text (in either character width).
bool PublishedImageHolds(uint32_t generation, const std::string& text) {
  TUniqueHandle mapping(
      ::OpenFileMappingA(FILE_MAP_READ, FALSE, servicemapping::ParamStringsMappingName(generation).c_str()));
  if (!mapping) return false;
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) return false;
  MEMORY_BASIC_INFORMATION info{};
  ::VirtualQuery(view.get(), &info, sizeof(info));
  const std::string_view bytes(static_cast<const char*>(view.get()), info.RegionSize);
  std::string wide;
  for (char c : text) wide += std::string{c, '\0'};
  return bytes.find(text) != std::string_view::npos || bytes.find(wide) != std::string_view::npos;
}

// The saved rules, by rule name: "Enabled" and the caption criterion's text and switch.
struct TSavedRule {
  std::string Enabled, Caption, CaptionEnabled, Class;
  bool operator==(const TSavedRule&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TSavedRule& r) {
  return out << "{" << r.Enabled << ", '" << r.Caption << "', " << r.CaptionEnabled << ", " << r.Class << "}";
}

// The child element of the tag (and of the "name" attribute, when one is given).
IHierStoragePtr Child(const IHierStoragePtr& node, const std::string& tag, const std::string& name = {}) {
  if (!node) return nullptr;
  for (int i = 0; i < node->GetChildCount(tag); ++i) {
    auto child = node->GetChild(tag, i);
    if (child && (name.empty() || child->GetParamValue("name", TXmlValue(std::string())) == name)) return child;
  }
  return nullptr;
}

std::string ParamOf(const IHierStoragePtr& node, const std::string& name) {
  auto param = Child(Child(node, "params"), "param", name);
  return param ? param->GetValue() : "<none>";
}

// Booleans are read in any of their stored spellings.
std::string Truth(const std::string& value) {
  if (value == "True" || value == "true" || value == "-1" || value == "1") return "on";
  if (value == "False" || value == "false" || value == "0") return "off";
  return value;
}

std::map<std::string, TSavedRule> SavedRules(const std::string& file) {
  std::map<std::string, TSavedRule> rules;
  auto storage = std::make_shared<TXMLStorage>();
  if (!storage->LoadFromFile(file)) return rules;
  auto list = Child(Child(storage, "window_rules"), "content");
  if (!list) return rules;
  for (int i = 0; i < list->GetChildCount("window_rule"); ++i) {
    auto rule = list->GetChild("window_rule", i);
    auto criterions = Child(Child(Child(Child(Child(rule, "conditions"), "content"), "condition", "DefaultCondition"),
                                  "criterions"),
                            "content");
    auto caption = Child(criterions, "criterion", "WINDOWCAPTIONCRITERION");
    rules[rule->GetParamValue("name", TXmlValue(std::string()))] =
        TSavedRule{Truth(ParamOf(rule, "Enabled")), ParamOf(caption, "criterion_text"),
                   Truth(ParamOf(caption, "Enabled")),
                   ParamOf(Child(criterions, "criterion", "WINDOWCLASSNAMECRITERION"), "criterion_text")};
  }
  return rules;
}

class ConfigEditRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSharedIdentifiers();
    FConfig.Write("WindowRules.ini", RulesFile());
    WriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FConfig.Path().string());
    // The center's first start would open the quick setup wizard.
    WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
    // The programs share one folder (the configuration program talks only to a center of its own
    // folder); the 64-bit host is a stub, so that no hook enters the session's processes.
    for (const char* name : {"ZelquarConfig.exe", "ZelquarCenter.exe", "zqlemb64.dll", "pcre64.dll"}) Place(name, name);
    Place("ZqStubHost.exe", "ZelquarCenter64.exe");
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "ok");
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_LOG", FConfig.File("host.log").c_str());
  }
  void TearDown() override {
    EndProcessesIn(FProgram.Path().string());
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", nullptr);
    ::SetEnvironmentVariableA("ZQ_STUB_HOST_LOG", nullptr);
  }
  void Place(const std::string& source, const std::string& target) {
    const std::string from = zqtest::ThisProgramFolder() + source;
    const std::string to = FProgram.File(target);
    if (!::CreateHardLinkA(to.c_str(), from.c_str(), nullptr)) ::CopyFileA(from.c_str(), to.c_str(), FALSE);
  }
  std::string Program(const char* name) const { return FProgram.File(name); }

  // The program's main window and its rule list, once the list shows its rows.
  bool WaitForMainWindow(TProgram& program, HWND& main, HWND& list) {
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
  std::string SavedText() const { return FConfig.Read("WindowRules.ini"); }
  // The saved rules as soon as they are the expected ones, else as they are when the wait ends: a
  // read while the program is still writing or replacing the file finds it short or not at all.
  std::map<std::string, TSavedRule> SavedRulesWhenThey(const std::map<std::string, TSavedRule>& expected) const {
    std::map<std::string, TSavedRule> saved;
    PumpUntil([&] { return (saved = SavedRules(FConfig.File("WindowRules.ini"))) == expected; }, 20000ms);
    return saved;
  }
  std::string Log() const { return FConfig.Read("CenterEvents.log"); }

  TempFolder FProgram{"zq_edit_road_prog_"};
  TempFolder FConfig{"zq_edit_road_conf_"};
};

TEST_F(ConfigEditRoadTest, AnEditTypedIntoTheRealWindowsIsSavedAndReachesTheCenter) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  TProgram center(Program("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && PublishedGeneration() != 0; }, 60000ms)) << Log();
  const uint32_t published = PublishedGeneration();
  EXPECT_TRUE(PublishedImageHolds(published, "ZqBetaClass")) << "the rules as they were are published";

  TProgram config(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, listWindow = nullptr;
  const bool shown = WaitForMainWindow(config, main, listWindow);
  Shot("1-start");
  ASSERT_TRUE(shown) << "the main window with its rule list\n" << WindowTree(config.Pid());
  TRemoteList list(listWindow, config.Handle());
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 3; }, 10000ms)) << list.Count();
  std::vector<std::string> names = list.Texts();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha notes", "Beta paint", "Gamma shell"}));
  const int beta = list.Row("Beta paint");
  ASSERT_GE(beta, 0);
  EXPECT_EQ(list.CheckState(beta), 2) << "an enabled rule shows a checked box";

  // The list as it shows the three rules, against its picture: the window forward (the focus where
  // the program puts it at start) and the pointer away, so that no row or header is hot. The list
  // is mostly empty: at most 100 pixels may stray, fewer than one row's text and check box.
  ASSERT_TRUE(BringForward(main));
  MouseAt({0, 0});
  const formstest::TPixels rows = SettledPicture(main, listWindow);
  EXPECT_EQ(formstest::CompareWithGolden(GoldenPath("rulelist"), "rulelist", rows, 24,
                                         100.0 / std::max<double>(1.0, static_cast<double>(rows.Data.size()))),
            "");

  // The row is chosen first (the first click into a window that just came forward may only
  // activate it under Wine), then its check box is clicked.
  ASSERT_TRUE(PumpUntil([&] {
    if (list.Selected(beta)) return true;
    Click(list.LabelPoint(beta));
    return PumpUntil([&] { return list.Selected(beta); }, 1000ms);
  }, 10000ms)) << "the row is selected by a click";
  WaitDoubleClickTime();
  EXPECT_EQ(list.CheckState(beta), 2) << "choosing the row leaves its check box";
  const auto box = list.CheckBoxPoint(beta);
  ASSERT_TRUE(box) << "the row's check box";
  Click(*box);
  EXPECT_TRUE(PumpUntil([&] { return list.CheckState(beta) == 1; }, 10000ms))
      << "the click unchecks the rule; clicked at " << box->x << "," << box->y << " over "
      << ClassOf(::WindowFromPoint(*box)) << (::WindowFromPoint(*box) == listWindow ? " (the list)" : "")
      << ", foreground " << ClassOf(::GetForegroundWindow()) << "\n" << Log();
  Shot("2-unchecked");

  // A double click opens the chosen rule in its settings window with the caption field. Clicks
  // closer in time than the double-click interval would pair with the check click.
  const int alpha = list.Row("Alpha notes");
  WaitDoubleClickTime();
  ASSERT_TRUE(PumpUntil([&] {
    if (list.Selected(alpha) && !list.Selected(beta)) return true;
    Click(list.LabelPoint(alpha));
    return PumpUntil([&] { return list.Selected(alpha) && !list.Selected(beta); }, 1000ms);
  }, 10000ms)) << "the rule is chosen by a click";
  WaitDoubleClickTime();
  Click(list.LabelPoint(alpha), 2);
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(WaitForSettingsWindow(config.Pid(), main, editor, caption)) << "the rule's settings window\n" << WindowTree(config.Pid()) << Log();
  Shot("3-editor");
  EXPECT_EQ(WindowText(caption), "");

  // The caption goes in as one change (pasted), Ctrl+Z takes it back, and it goes in again.
  ASSERT_TRUE(BringForward(editor));
  Click(CentreOf(caption));
  ASSERT_TRUE(PutOnClipboard(kTypedCaption));
  Keys({VK_CONTROL, 'V'});
  EXPECT_TRUE(PumpUntil([&] { return WindowText(caption) == kTypedCaption; }, 10000ms)) << WindowText(caption);
  Keys({VK_CONTROL, 'Z'});
  EXPECT_TRUE(PumpUntil([&] { return WindowText(caption).empty(); }, 10000ms))
      << "Ctrl+Z undoes the caption: " << WindowText(caption);
  Keys({VK_CONTROL, 'V'});
  EXPECT_TRUE(PumpUntil([&] { return WindowText(caption) == kTypedCaption; }, 10000ms)) << WindowText(caption);
  Shot("4-typed");

  // OK commits the rule into the main window and closes the settings window.
  const HWND ok = OkButtonOf(editor);
  ASSERT_TRUE(ok) << WindowTree(config.Pid());
  Click(CentreOf(ok));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(editor); }, 10000ms)) << "OK closes the window";
  ASSERT_TRUE(BringForward(main));

  // Ctrl+S: the window's edits go into the model, the rules file is written, the center told.
  const std::string before = SavedText();
  Keys({VK_CONTROL, 'S'});
  ASSERT_TRUE(PumpUntil([&] { return SavedText() != before; }, 20000ms)) << "the rules were saved";
  Shot("3-saved");
  std::map<std::string, TSavedRule> expected;
  // Only what differs from the defaults is stored.
  for (const auto& rule : kRules) expected[rule.Name] = {"<none>", "<none>", "<none>", rule.Class};
  expected["Beta paint"].Enabled = "off";
  expected["Alpha notes"].Caption = kTypedCaption;
  EXPECT_EQ(SavedRulesWhenThey(expected), expected) << Log();
  ASSERT_TRUE(PumpUntil([&] { return PublishedGeneration() != published; }, 20000ms))
      << "the center published the rules again\n" << Log();
  // The switched-off rule left the published rules.
  EXPECT_FALSE(PublishedImageHolds(PublishedGeneration(), "ZqBetaClass"));
  EXPECT_TRUE(PublishedImageHolds(PublishedGeneration(), "ZqAlphaClass"));
}

TEST_F(ConfigEditRoadTest, WithoutACenterTheSaveSucceedsAndStartsNone) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  TProgram config(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(WaitForMainWindow(config, main, listWindow)) << WindowTree(config.Pid());
  TRemoteList list(listWindow, config.Handle());
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 3; }, 10000ms)) << list.Count();
  ASSERT_TRUE(BringForward(main));

  // A rule switched off and saved: the file is written, and no center is started or needed.
  const int gamma = list.Row("Gamma shell");
  ASSERT_GE(gamma, 0);
  WaitDoubleClickTime();
  ASSERT_TRUE(PumpUntil([&] {
    if (list.Selected(gamma)) return true;
    Click(list.LabelPoint(gamma));
    return PumpUntil([&] { return list.Selected(gamma); }, 1000ms);
  }, 10000ms));
  WaitDoubleClickTime();
  const auto box = list.CheckBoxPoint(gamma);
  ASSERT_TRUE(box);
  Click(*box);
  ASSERT_TRUE(PumpUntil([&] { return list.CheckState(gamma) == 1; }, 10000ms)) << Log();
  const std::string before = SavedText();
  Keys({VK_CONTROL, 'S'});
  ASSERT_TRUE(PumpUntil([&] { return SavedText() != before; }, 20000ms)) << "the rules were saved\n" << Log();
  std::map<std::string, TSavedRule> expected;
  for (const auto& rule : kRules) expected[rule.Name] = {"<none>", "<none>", "<none>", rule.Class};
  expected["Gamma shell"].Enabled = "off";
  EXPECT_EQ(SavedRulesWhenThey(expected), expected) << Log();
  EXPECT_FALSE(IsCenterInstancePresent());
  EXPECT_TRUE(config.Running());
}

// Several rules deleted at once by real input come back with one undo: the rows are chosen with
// Shift+click and with Shift+End (the list is multi-select), Delete takes all three, one Ctrl+Z
// brings all three back, and the saved file holds the three rules with the one change made
// before the deletion.
TEST_F(ConfigEditRoadTest, ThreeDeletedRulesComeBackWithOneUndo) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  TProgram config(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(WaitForMainWindow(config, main, listWindow)) << WindowTree(config.Pid());
  TRemoteList list(listWindow, config.Handle());
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 3; }, 10000ms)) << list.Count();
  ASSERT_TRUE(BringForward(main));
  const auto selectedCount = [&] {
    int n = 0;
    for (int i = 0; i < list.Count(); ++i) n += list.Selected(i) ? 1 : 0;
    return n;
  };
  const auto chooseOnly = [&](int row) {
    WaitDoubleClickTime();
    return PumpUntil([&] {
      if (list.Selected(row) && selectedCount() == 1) return true;
      Click(list.LabelPoint(row));
      return PumpUntil([&] { return list.Selected(row) && selectedCount() == 1; }, 1000ms);
    }, 10000ms);
  };

  // A change before the deletion, which the undo of the deletion must leave alone.
  const int gamma = list.Row("Gamma shell");
  ASSERT_GE(gamma, 0);
  ASSERT_TRUE(chooseOnly(gamma));
  WaitDoubleClickTime();
  const auto box = list.CheckBoxPoint(gamma);
  ASSERT_TRUE(box);
  Click(*box);
  ASSERT_TRUE(PumpUntil([&] { return list.CheckState(gamma) == 1; }, 10000ms));

  // Shift+click on the last row takes the rows from the first. Wine can still release Shift in
  // the list's process before the click gets there (see Settle): a click that took its row alone
  // is made again from the first row.
  int shiftClicks = 0;
  const bool ranged = PumpUntil([&] {
    if (!chooseOnly(0)) return false;
    WaitDoubleClickTime();
    ShiftClick(listWindow, list.LabelPoint(2));
    ++shiftClicks;
    // Either way the clicked row ends up selected.
    PumpUntil([&] { return list.Selected(2); }, 10000ms);
    return selectedCount() == 3;
  }, 40000ms);
  EXPECT_TRUE(ranged) << "Shift+click selects three rows, not " << selectedCount() << " (" << shiftClicks
                      << " clicks)";

  // Shift+End from the first row does the same.
  ASSERT_TRUE(chooseOnly(0));
  Keys({VK_SHIFT, VK_END});
  ASSERT_TRUE(PumpUntil([&] { return selectedCount() == 3; }, 10000ms))
      << "Shift+End selects three rows, not " << selectedCount();

  Keys({VK_DELETE});
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 0; }, 10000ms)) << "Delete leaves " << list.Count() << " rows";
  Keys({VK_CONTROL, 'Z'});
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 3; }, 10000ms)) << "one undo brings back " << list.Count();
  std::vector<std::string> names = list.Texts();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha notes", "Beta paint", "Gamma shell"}));
  EXPECT_EQ(list.CheckState(list.Row("Gamma shell")), 1) << "the earlier change stays";

  std::map<std::string, TSavedRule> expected;
  for (const auto& rule : kRules) expected[rule.Name] = {"<none>", "<none>", "<none>", rule.Class};
  expected["Gamma shell"].Enabled = "off";
  Keys({VK_CONTROL, 'S'});
  EXPECT_EQ(SavedRulesWhenThey(expected), expected) << SavedText() << "\n" << Log();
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
std::vector<HWND> ShownTrees(HWND main) {
  std::vector<HWND> trees;
  for (HWND t : Descendants(main, "SysTreeView32"))
    if (::IsWindowVisible(t) && ::SendMessageW(t, TVM_GETCOUNT, 0, 0) > 0) trees.push_back(t);
  return trees;
}

// Ends the program as the user does, by closing its main window (with nothing changed nothing is
// asked), so that it writes its user preferences.
bool CloseProgram(TProgram& program, HWND main) {
  ::PostMessageW(main, WM_CLOSE, 0, 0);
  return program.Ended(30000ms);
}

// The "Window rules" page shows its nodes, and the node chosen there is chosen again when the
// program starts the next time on the same settings.
TEST_F(ConfigEditRoadTest, TheChosenTreeNodeSurvivesARestart) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  std::string chosen;
  {
    TProgram config(Program("ZelquarConfig.exe"), "");
    ASSERT_TRUE(config.Started());
    HWND main = nullptr, listWindow = nullptr;
    ASSERT_TRUE(WaitForMainWindow(config, main, listWindow)) << WindowTree(config.Pid());
    std::vector<HWND> trees;
    ASSERT_TRUE(PumpUntil([&] { return !(trees = ShownTrees(main)).empty(); }, 10000ms))
        << "the rules page shows its nodes\n" << WindowTree(config.Pid());
    TRemoteTree tree(trees[0], config.Handle());
    const std::vector<std::string> nodes = tree.Visible();
    ASSERT_EQ(nodes, (std::vector<std::string>{"Window rules", "Default rule"})) << WindowTree(config.Pid());
    EXPECT_EQ(tree.SelectedText(), "Window rules");
    ASSERT_TRUE(BringForward(main));
    chosen = "Default rule";
    const auto at = tree.Point(tree.Find(chosen));
    ASSERT_TRUE(at);
    ASSERT_TRUE(PumpUntil([&] {
      if (tree.SelectedText() == chosen) return true;
      Click(*at);
      return PumpUntil([&] { return tree.SelectedText() == chosen; }, 1000ms);
    }, 10000ms)) << tree.SelectedText();
    ASSERT_TRUE(CloseProgram(config, main)) << WindowTree(config.Pid());
  }
  TProgram again(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(again.Started());
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(WaitForMainWindow(again, main, listWindow)) << WindowTree(again.Pid());
  std::vector<HWND> trees;
  ASSERT_TRUE(PumpUntil([&] { return !(trees = ShownTrees(main)).empty(); }, 10000ms)) << WindowTree(again.Pid());
  TRemoteTree tree(trees[0], again.Handle());
  EXPECT_TRUE(PumpUntil([&] { return tree.SelectedText() == chosen; }, 10000ms))
      << tree.SelectedText() << "\n" << FConfig.Read("UIPreferences.ini");
}

// The window that has the keyboard focus in the thread of the window.
HWND FocusOf(HWND wnd) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  return ::GetGUIThreadInfo(::GetWindowThreadProcessId(wnd, nullptr), &info) ? info.hwndFocus : nullptr;
}

size_t CountOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// Arrow keys pressed quickly in the options tree move over several pages as one step of the
// navigation history: one Back returns to the page where they started.
TEST_F(ConfigEditRoadTest, FastArrowKeysMakeOneBackStep) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  TProgram config(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(WaitForMainWindow(config, main, listWindow)) << WindowTree(config.Pid());
  // The options bar starts rolled up: a click on its header opens it.
  HWND options = nullptr;
  for (HWND t : Descendants(main, "SysTreeView32"))
    if (TRemoteTree(t, config.Handle()).Find("General")) options = t;
  ASSERT_TRUE(options) << WindowTree(config.Pid());
  TRemoteTree tree(options, config.Handle());
  ASSERT_TRUE(BringForward(main));
  HWND bar = ::GetParent(options);
  RECT barRect{};
  ::GetWindowRect(bar, &barRect);
  const auto shown = [&] {
    const auto at = tree.Point(tree.Find("General"));
    return at && ::WindowFromPoint(*at) == options;
  };
  ASSERT_TRUE(PumpUntil([&] {
    if (shown()) return true;
    Click({barRect.left + 30, barRect.top + 8});
    return PumpUntil(shown, 2000ms);
  }, 10000ms)) << "the options bar opens\n" << WindowTree(config.Pid());
  const std::vector<std::string> pages = tree.Visible();
  ASSERT_GE(pages.size(), 3u) << ::testing::PrintToString(pages);
  const std::string first = pages[0], last = pages.back();
  WaitDoubleClickTime();
  ASSERT_TRUE(PumpUntil([&] {
    if (tree.SelectedText() == first && FocusOf(main) == options) return true;
    Click(*tree.Point(tree.Find(first)));
    return PumpUntil([&] { return tree.SelectedText() == first; }, 1000ms);
  }, 10000ms)) << tree.SelectedText();
  const auto steps = [&] { return CountOf(Log(), "navigation_history;UIContextChanged"); };
  ASSERT_TRUE(PumpUntil([&] {
    const size_t now = steps();
    return PumpUntil([&] { return steps() != now; }, 1000ms) == false;
  }, 10000ms)) << "the click's own step is written";
  const size_t before = steps();

  // All the way down in one burst of keys.
  std::vector<WORD> downs(pages.size() - 1, VK_DOWN);
  std::vector<INPUT> input;
  for (WORD key : downs)
    for (DWORD flags : {0UL, static_cast<unsigned long>(KEYEVENTF_KEYUP)}) {
      INPUT event{};
      event.type = INPUT_KEYBOARD;
      event.ki.wVk = key;
      event.ki.dwFlags = flags;
      input.push_back(event);
    }
  ::SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
  ASSERT_TRUE(PumpUntil([&] { return tree.SelectedText() == last; }, 10000ms))
      << tree.SelectedText() << ", focus on " << ClassOf(FocusOf(main)) << ", foreground "
      << ClassOf(::GetForegroundWindow());
  ASSERT_TRUE(PumpUntil([&] { return steps() > before; }, 10000ms)) << "the move is a step\n" << Log();
  // Nothing further comes of the burst.
  EXPECT_FALSE(PumpUntil([&] { return steps() > before + 1; }, 1000ms)) << Log();

  Keys({VK_MENU, VK_LEFT});
  EXPECT_TRUE(PumpUntil([&] { return tree.SelectedText() == first; }, 10000ms))
      << "one Back returns to " << first << ", not " << tree.SelectedText() << "\n" << Log();
}

constexpr char kPickClass[] = "ZqPickTargetClass";
constexpr char kPickCaption[] = "Pick target";
constexpr char kOtherCaption[] = "Other target";
constexpr char kOtherClass[] = "ZqOtherTargetClass";

// The windows of another program to aim the picker at, away from the configuration program's
// windows.
ZQ_TEST_CHILD(PickTargets) {
  zqtest::TestWindow::Options o;
  o.className = kPickClass;
  o.caption = kPickCaption;
  o.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  o.rect = {40, 700, 340, 900};
  zqtest::TestWindow target(o);
  o.className = kOtherClass;
  o.caption = kOtherCaption;
  o.rect = {380, 700, 680, 900};
  zqtest::TestWindow other(o);
  const ULONGLONG deadline = ::GetTickCount64() + 180000;
  MSG m;
  while (::GetTickCount64() < deadline && ::IsWindow(target.hwnd())) {
    if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT) == WAIT_OBJECT_0)
      while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
      }
  }
  return 0;
}

struct TWindowSearch {
  DWORD Pid;
  const char* Class;
  std::string Caption;
  HWND Found;
};

BOOL CALLBACK FindTopLevel(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<TWindowSearch*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(wnd, &pid);
  if (pid == s->Pid && ClassOf(wnd) == s->Class && WindowText(wnd) == s->Caption) {
    s->Found = wnd;
    return FALSE;
  }
  return TRUE;
}

HWND TopLevelOf(DWORD pid, const char* className, const std::string& caption) {
  TWindowSearch search{pid, className, caption, nullptr};
  ::EnumWindows(&FindTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// A pointer event at a screen point (absolute, so that it lands where it is meant to).
void SendMouse(DWORD flags, POINT at) {
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = static_cast<LONG>((at.x * 65535LL + w / 2) / (w - 1));
  input.mi.dy = static_cast<LONG>((at.y * 65535LL + h / 2) / (h - 1));
  input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  ::SendInput(1, &input, sizeof(INPUT));
}

// The visible window of the size among the window's descendants.
HWND DescendantOfSize(HWND parent, int width, int height) {
  std::vector<HWND> all;
  TClassSearch none{"", &all};
  (void)none;
  HWND found = nullptr;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child && !found; child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    ::GetWindowRect(child, &r);
    if (::IsWindowVisible(child) && r.right - r.left == width && r.bottom - r.top == height) return child;
    found = DescendantOfSize(child, width, height);
  }
  return found;
}

// The window picker of a new rule's editor, dragged by real input onto a window of another
// program, fills the rule's criteria with that window's class and caption; the program's own
// windows hide while the user aims and come back on the release, and after Escape, which also
// takes back what the aim over a second window had filled in. The settings window's caption field
// shows each pick at once (the pick fills the window's own copy of the rule). Saved, the new rule
// holds them.
TEST_F(ConfigEditRoadTest, ThePickerDroppedOnAnotherProgramsWindowFillsANewRule) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  zqtest::ChildProcess targets("PickTargets");
  HWND target = nullptr, other = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    target = TopLevelOf(targets.pid(), kPickClass, kPickCaption);
    other = TopLevelOf(targets.pid(), kOtherClass, kOtherCaption);
    return target && other && ::IsWindowVisible(target) && ::IsWindowVisible(other);
  }, 20000ms));

  TProgram config(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(WaitForMainWindow(config, main, listWindow)) << WindowTree(config.Pid());
  TRemoteList list(listWindow, config.Handle());
  ASSERT_TRUE(PumpUntil([&] { return list.Count() == 3; }, 10000ms)) << list.Count();
  ASSERT_TRUE(BringForward(main));

  // A new rule from the first button of the list's toolbar (the one right above the list).
  RECT listRect{};
  ::GetWindowRect(listWindow, &listRect);
  HWND toolbar = nullptr;
  for (HWND t : Descendants(main, "ToolbarWindow32")) {
    RECT r{};
    ::GetWindowRect(t, &r);
    if (::IsWindowVisible(t) && r.bottom <= listRect.top + 2 && r.left < listRect.right && r.right > listRect.left &&
        (!toolbar || r.bottom > [&] { RECT b{}; ::GetWindowRect(toolbar, &b); return b.bottom; }()))
      toolbar = t;
  }
  ASSERT_TRUE(toolbar) << WindowTree(config.Pid());
  TRemoteBuffer buffer(config.Handle(), 64);
  RECT add{};
  ASSERT_TRUE(buffer.Write(&add, sizeof(add)));
  ASSERT_TRUE(::SendMessageW(toolbar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(buffer.Address())));
  buffer.Read(&add, sizeof(add));
  POINT addAt{(add.left + add.right) / 2, (add.top + add.bottom) / 2};
  ::ClientToScreen(toolbar, &addAt);
  ASSERT_TRUE(PumpUntil([&] {
    if (list.Count() == 4) return true;
    WaitDoubleClickTime();
    Click(addAt);
    return PumpUntil([&] { return list.Count() == 4; }, 2000ms);
  }, 15000ms)) << "the toolbar adds a rule";
  std::string added;
  for (const std::string& name : list.Texts())
    if (std::none_of(std::begin(kRules), std::end(kRules), [&](const TRuleText& r) { return name == r.Name; }))
      added = name;
  ASSERT_FALSE(added.empty());
  const int row = list.Row(added);
  WaitDoubleClickTime();
  ASSERT_TRUE(PumpUntil([&] {
    if (list.Selected(row)) return true;
    Click(list.LabelPoint(row));
    return PumpUntil([&] { return list.Selected(row); }, 1000ms);
  }, 10000ms));
  WaitDoubleClickTime();
  Click(list.LabelPoint(row), 2);
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(WaitForSettingsWindow(config.Pid(), main, editor, caption)) << "the new rule's settings window\n" << WindowTree(config.Pid());
  HWND picker = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (picker = DescendantOfSize(editor, 32, 32)) != nullptr; }, 10000ms))
      << WindowTree(config.Pid());
  ASSERT_TRUE(BringForward(editor));

  // Aiming: the program's windows hide at the press; the window under the pointer fills the rule.
  const auto aimAt = [&](HWND over) {
    SendMouse(0, CentreOf(picker));
    MouseAt(CentreOf(picker));
    SendMouse(MOUSEEVENTF_LEFTDOWN, CentreOf(picker));
    if (!PumpUntil([&] { return !::IsWindowVisible(editor) && !::IsWindowVisible(main); }, 10000ms)) return false;
    const POINT from = CentreOf(picker), to = CentreOf(over);
    for (int step = 1; step <= 8; ++step)
      SendMouse(0, {from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8});
    return true;
  };
  ASSERT_TRUE(aimAt(target)) << "the windows hide while the user aims\n" << WindowTree(config.Pid());
  SendMouse(MOUSEEVENTF_LEFTUP, CentreOf(target));
  EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(editor) && ::IsWindowVisible(main); }, 10000ms))
      << "the release shows them again";
  // The pick lands in the settings window's own copy of the rule: its caption field shows it.
  EXPECT_TRUE(PumpUntil([&] { return WindowText(caption) == kPickCaption; }, 10000ms)) << WindowText(caption);

  // Escape while aiming at the second window: the windows come back, the first pick stays.
  ASSERT_TRUE(BringForward(editor));
  ASSERT_TRUE(aimAt(other));
  // The pointer is over the second window for a moment before Escape.
  MouseAt(CentreOf(other));
  Keys({VK_ESCAPE});
  EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(editor) && ::IsWindowVisible(main); }, 10000ms))
      << "Escape shows the windows again";
  SendMouse(MOUSEEVENTF_LEFTUP, CentreOf(other));
  EXPECT_TRUE(PumpUntil([&] { return WindowText(caption) == kPickCaption; }, 10000ms))
      << "Escape takes the second aim back: " << WindowText(caption);

  // The regular-expression tester beside the caption: its OK puts its pattern into the caption.
  ASSERT_TRUE(BringForward(editor));
  const std::vector<HWND> besides = Descendants(::GetParent(caption), "Button");
  ASSERT_EQ(besides.size(), 1u) << WindowTree(config.Pid());
  const HWND more = besides[0];
  Click(CentreOf(more));
  HWND tester = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(config.Pid()))
      if (WindowText(w) == "Test regular expression") tester = w;
    return tester != nullptr;
  }, 10000ms)) << WindowTree(config.Pid());
  const std::vector<HWND> fields = Descendants(tester, "Edit");
  ASSERT_FALSE(fields.empty());
  const std::string pattern = "Pick*";
  ::SendMessageW(fields[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::wstring(pattern.begin(), pattern.end()).c_str()));
  // OK is the middle one of the three buttons at the bottom (help, OK, cancel).
  std::vector<std::pair<POINT, HWND>> bottom;
  for (HWND b : Descendants(tester, "Button")) bottom.push_back({CentreOf(b), b});
  const LONG lowest = std::max_element(bottom.begin(), bottom.end(), [](const auto& a, const auto& b) {
                        return a.first.y < b.first.y;
                      })->first.y;
  std::erase_if(bottom, [&](const auto& b) { return b.first.y != lowest; });
  std::sort(bottom.begin(), bottom.end(), [](const auto& a, const auto& b) { return a.first.x < b.first.x; });
  ASSERT_EQ(bottom.size(), 3u) << WindowTree(config.Pid());
  ASSERT_TRUE(BringForward(tester));
  Click(bottom[1].first);
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(tester) || !::IsWindowVisible(tester); }, 10000ms));

  // OK and Ctrl+S: the new rule is saved with the class of the first window (the aim at the
  // second, ended by Escape, left nothing) and the tester's pattern as its caption.
  ASSERT_TRUE(BringForward(editor));
  const HWND ok = OkButtonOf(editor);
  ASSERT_TRUE(ok) << WindowTree(config.Pid());
  Click(CentreOf(ok));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(editor); }, 10000ms)) << "OK closes the window";
  ASSERT_TRUE(BringForward(main));
  Keys({VK_CONTROL, 'S'});
  const auto savedPick = [&] {
    const auto rules = SavedRules(FConfig.File("WindowRules.ini"));
    const auto it = rules.find(added);
    return it == rules.end() ? std::string() : it->second.Class + "|" + it->second.Caption;
  };
  EXPECT_TRUE(PumpUntil([&] { return savedPick() == std::string(kPickClass) + "|" + "Pick*"; }, 20000ms))
      << savedPick() << "\n" << SavedText();
}

}  // namespace

namespace {

constexpr wchar_t kUnicodeTitle[] = L"\u00DCberblick \u6771\u4EAC \xD83D\xDE80";
constexpr wchar_t kUnicodeTyped[] = L" \u2713\u5927";
constexpr wchar_t kUnicodeClass[] = L"ZqUnicodePickTarget";

LRESULT CALLBACK PlainWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(wnd, msg, wParam, lParam);
}

// A window of another program whose title the ANSI code page cannot hold.
ZQ_TEST_CHILD(UnicodePickTarget) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &PlainWindowProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kUnicodeClass;
  ::RegisterClassW(&wc);
  HWND target = ::CreateWindowExW(0, kUnicodeClass, kUnicodeTitle, WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 700, 300,
                                  200, nullptr, nullptr, wc.hInstance, nullptr);
  const ULONGLONG deadline = ::GetTickCount64() + 180000;
  MSG m;
  while (::GetTickCount64() < deadline && ::IsWindow(target)) {
    if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT) == WAIT_OBJECT_0)
      while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
      }
  }
  return 0;
}

std::wstring WideWindowText(HWND wnd) {
  wchar_t text[256] = {};
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(wnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &ignored);
  return text;
}

// The caption criterion of the saved rule exactly (wide where the code page cannot hold it).
std::wstring SavedWideCaption(const std::string& file, const std::string& ruleName) {
  auto storage = std::make_shared<TXMLStorage>();
  if (!storage->LoadFromFile(file)) return L"<unreadable>";
  auto list = Child(Child(storage, "window_rules"), "content");
  for (int i = 0; list && i < list->GetChildCount("window_rule"); ++i) {
    auto rule = list->GetChild("window_rule", i);
    if (rule->GetParamValue("name", TXmlValue(std::string())) != ruleName) continue;
    auto criterions = Child(Child(Child(Child(Child(rule, "conditions"), "content"), "condition", "DefaultCondition"),
                                  "criterions"),
                            "content");
    auto param = Child(Child(Child(criterions, "criterion", "WINDOWCAPTIONCRITERION"), "params"), "param",
                       "criterion_text");
    if (!param) return L"<none>";
    std::wstring wide;
    return param->GetWideValue(wide) ? wide : AnsiToWide(param->GetValue());
  }
  return L"<no rule>";
}

}  // namespace

// The Unicode half of editing a rule: the picker reads a title beyond the ANSI code page from
// another program's window, more such text is typed after it, and after Ctrl+S, closing and
// starting the program again the rule's caption field shows exactly what was picked and typed.
TEST_F(ConfigEditRoadTest, AUnicodeTitlePickedAndTypedIsKeptThroughSaveAndRestart) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  zqtest::ChildProcess targets("UnicodePickTarget");
  HWND target = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    target = ::FindWindowW(kUnicodeClass, nullptr);
    return target && ::IsWindowVisible(target);
  }, 20000ms));
  const std::wstring expected = std::wstring(kUnicodeTitle) + kUnicodeTyped;

  // The rule's settings window, opened by a double click in the list; its caption field.
  const auto openRule = [&](TProgram& config, HWND& main, HWND& editor, HWND& caption) {
    HWND listWindow = nullptr;
    if (!WaitForMainWindow(config, main, listWindow)) return false;
    TRemoteList list(listWindow, config.Handle());
    if (!PumpUntil([&] { return list.Count() == 3; }, 10000ms) || !BringForward(main)) return false;
    const int alpha = list.Row("Alpha notes");
    if (alpha < 0) return false;
    PumpUntil([&] {
      if (list.Selected(alpha)) return true;
      Click(list.LabelPoint(alpha));
      return PumpUntil([&] { return list.Selected(alpha); }, 1000ms);
    }, 10000ms);
    WaitDoubleClickTime();
    Click(list.LabelPoint(alpha), 2);
    return WaitForSettingsWindow(config.Pid(), main, editor, caption);
  };

  {
    TProgram config(Program("ZelquarConfig.exe"), "");
    ASSERT_TRUE(config.Started());
    HWND main = nullptr, editor = nullptr, caption = nullptr;
    ASSERT_TRUE(openRule(config, main, editor, caption)) << WindowTree(config.Pid());
    HWND picker = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (picker = DescendantOfSize(editor, 32, 32)) != nullptr; }, 10000ms))
        << WindowTree(config.Pid());
    ASSERT_TRUE(BringForward(editor));
    SendMouse(0, CentreOf(picker));
    MouseAt(CentreOf(picker));
    SendMouse(MOUSEEVENTF_LEFTDOWN, CentreOf(picker));
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(editor); }, 10000ms)) << "the windows hide while aiming";
    const POINT from = CentreOf(picker), to = CentreOf(target);
    for (int step = 1; step <= 8; ++step)
      SendMouse(0, {from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8});
    SendMouse(MOUSEEVENTF_LEFTUP, to);
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(editor); }, 10000ms));
    EXPECT_TRUE(PumpUntil([&] { return WideWindowText(caption) == kUnicodeTitle; }, 10000ms))
        << "the picked title, whole: " << WindowText(caption);

    // Typed after the title with real keyboard input.
    ASSERT_TRUE(BringForward(editor));
    Click(CentreOf(caption));
    Keys({VK_END});
    Settle(editor);
    zqtest::TypeUnicode(kUnicodeTyped);
    EXPECT_TRUE(PumpUntil([&] { return WideWindowText(caption) == expected; }, 10000ms)) << WindowText(caption);

    const HWND ok = OkButtonOf(editor);
    ASSERT_TRUE(ok) << WindowTree(config.Pid());
    Click(CentreOf(ok));
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(editor); }, 10000ms)) << "OK closes the window";
    ASSERT_TRUE(BringForward(main));
    Keys({VK_CONTROL, 'S'});
    EXPECT_TRUE(PumpUntil([&] { return SavedWideCaption(FConfig.File("WindowRules.ini"), "Alpha notes") == expected; },
                          20000ms))
        << SavedText();
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(config.Ended()) << "the saved program closes without a question\n" << WindowTree(config.Pid());
  }

  TProgram again(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(again.Started());
  HWND main = nullptr, editor = nullptr, caption = nullptr;
  ASSERT_TRUE(openRule(again, main, editor, caption)) << WindowTree(again.Pid());
  EXPECT_TRUE(PumpUntil([&] { return WideWindowText(caption) == expected; }, 10000ms))
      << "the reopened rule shows the text whole: " << WindowText(caption);
}
