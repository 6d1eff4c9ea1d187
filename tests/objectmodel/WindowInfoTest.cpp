// Window facts of real windows, and the class, caption and program-file tests against them.
#include "objectmodel/WindowInfoRoutines.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "support/Handles.h"
#include "support/Routines.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
std::string FileNameOf(const std::string& path) {
  return path.substr(path.find_last_of('\\') + 1);
}

}  // namespace

TEST(WindowInfo, FactsOfALiveWindow) {
  TestWindow window(TestWindow::Options{.className = "ZqTestEditor", .caption = "Report.txt - Editor"});
  const TWindowInfo info = GetWindowInfo(window.hwnd(), false);
  EXPECT_EQ(info.Wnd, window.hwnd());
  EXPECT_EQ(info.WindowClass, "ZqTestEditor");
  EXPECT_EQ(info.WindowCaption, "Report.txt - Editor");
  EXPECT_EQ(Upper(info.FileName), Upper(ThisProgramPath()));
  EXPECT_EQ(GetWindowInfo(window.hwnd(), true).FileName, Upper(info.FileName));

  // A window that is gone gives empty texts.
  const HWND gone = window.hwnd();
  window.Destroy();
  const TWindowInfo after = GetWindowInfo(gone, false);
  EXPECT_EQ(after.Wnd, gone);
  EXPECT_EQ(after.WindowClass, "");
  EXPECT_EQ(after.WindowCaption, "");
}

// A window whose thread does not answer keeps the caller waiting no longer than the caption's
// time-outs.
TEST(WindowInfo, HungWindowDoesNotHoldTheCaller) {
  std::atomic<HWND> hwnd{nullptr};
  TUniqueHandle release(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread owner([&] {
    TestWindow w(TestWindow::Options{.className = "ZqTestHung", .caption = "Hung caption", .show = false});
    hwnd = w.hwnd();
    ::WaitForSingleObject(release.get(), 20000);
  });
  while (!hwnd.load()) std::this_thread::yield();
  const auto started = std::chrono::steady_clock::now();
  const TWindowInfo info = GetWindowInfo(hwnd.load(), false);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(info.WindowClass, "ZqTestHung");
  EXPECT_EQ(info.WindowCaption, "Hung caption");  // the text the system keeps for it
  ::SetEvent(release.get());
  owner.join();
}

TEST(WindowInfo, CriteriaAgainstWindows) {
  TestWindow editor(TestWindow::Options{.className = "ZqTestEditor", .caption = "Report.txt - Editor"});
  TestWindow mfc(TestWindow::Options{.className = "Afx:00400000:8:00010003:00000006:001F0547",
                                     .caption = "Untitled - Paint"});
  TestWindow shortAfx(TestWindow::Options{.className = "Afx:1", .caption = "x"});
  const TWindowInfo windows[] = {GetWindowInfo(editor.hwnd(), false), GetWindowInfo(mfc.hwnd(), false),
                                 GetWindowInfo(shortAfx.hwnd(), false)};
  const std::string exe = FileNameOf(ThisProgramPath());

  enum Kind { kClass, kCaption, kFile };
  struct Case {
    Kind kind;
    std::string pattern;
    int mode;
    bool expected[3];
  } cases[] = {
      {kClass, "Editor", 0, {true, false, false}},
      {kClass, "editor", 0, {false, false, false}},
      {kClass, "", 0, {false, false, false}},
      {kClass, "Afx:00400000:8:00010005:0:0", 0, {false, true, false}},  // same module and style
      {kClass, "Afx:00400000:9:00010003", 0, {false, false, false}},     // another style
      {kClass, "Afx:00400000:8", 0, {false, true, false}},               // a part of the name
      {kClass, "Afx:1", 0, {false, false, true}},                        // too few fields: substring only
      {kCaption, "Editor", kCaptionContains, {true, false, false}},
      {kCaption, "editor", kCaptionContains, {false, false, false}},
      {kCaption, "Report.txt - Editor", kCaptionEquals, {true, false, false}},
      {kCaption, "Report.txt", kCaptionEquals, {false, false, false}},
      {kCaption, "^Report\\.\\w+ - Editor$", kCaptionRegex, {true, false, false}},
      {kCaption, "(?i)^untitled", kCaptionRegex, {false, true, false}},
      {kCaption, "^report", kCaptionRegex, {false, false, false}},
      {kCaption, "(", kCaptionRegex, {false, false, false}},  // does not compile
      {kCaption, "Editor", 5, {false, false, false}},
      {kCaption, "", kCaptionContains, {false, false, false}},
      {kCaption, "", kCaptionEquals, {false, false, false}},
      {kCaption, "", kCaptionRegex, {false, false, false}},
      {kFile, "\\" + Upper(exe), 0, {true, true, true}},
      {kFile, Lower(exe), 0, {false, false, false}},       // not upper case, no wildcard
      {kFile, "*\\" + Lower(exe), 0, {true, true, true}},  // the wildcard test ignores case
      {kFile, "*" + Upper(exe.substr(0, exe.size() - 1)) + "?", 0, {true, true, true}},
      {kFile, "*\\NOTTHIS.EXE", 0, {false, false, false}},
      {kFile, "", 0, {false, false, false}},
  };
  for (const auto& c : cases) {
    for (int w = 0; w < 3; ++w) {
      bool result = false;
      switch (c.kind) {
        case kClass:
          result = MatchWindowClassName(windows[w], c.pattern);
          break;
        case kCaption:
          result = MatchWindowCaption(windows[w], c.pattern, c.mode);
          break;
        case kFile:
          result = MatchWindowFileName(windows[w], c.pattern);
          break;
      }
      EXPECT_EQ(result, c.expected[w]) << "pattern '" << c.pattern << "' mode " << c.mode << " window " << w;
    }
  }
  // The center's build has no regular expressions.
  EXPECT_FALSE(MatchWindowCaption(windows[0], "Editor$", kCaptionRegex, false));
  EXPECT_TRUE(MatchRegex("Editor$", windows[0].WindowCaption));
  EXPECT_TRUE(MatchRegex("Editor$", windows[0].WindowCaption));  // the compiled pattern again
}

// A title beyond the code page: its ANSI form has "?" for the lost letters, so two such titles read
// alike; the info keeps the title in UTF-8 and the caption tests compare in Unicode. Titles the code
// page holds keep no second form and match as before, "?" of a regular expression included.
TEST(WindowInfo, TitlesBeyondTheCodePageAreComparedInUnicode) {
  const std::wstring titles[] = {L"\u0417\u0430\u043C\u0435\u0442\u043A\u0430.txt - Notepad",
                                 L"\u0417\u0430\u043F\u0438\u0441\u043A\u0430.txt - Notepad",
                                 L"Caf\u00E9.txt - Notepad", L"???????.txt - Notepad"};
  // Unicode windows: an ANSI window's procedure would keep its text in the code page.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZqTestNotesW";
  ::RegisterClassExW(&wc);
  std::vector<TUniqueWindow> windows;
  std::vector<TWindowInfo> infos;
  for (const std::wstring& title : titles) {
    windows.emplace_back(::CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, 100, 100, 300,
                                           200, nullptr, nullptr, wc.hInstance, nullptr));
    ASSERT_TRUE(windows.back().get());
    infos.push_back(GetWindowInfo(windows.back().get(), false));
  }
  EXPECT_EQ(infos[0].WindowCaption, infos[1].WindowCaption) << "alike in ANSI";
  EXPECT_EQ(infos[0].CaptionUtf8, "\xD0\x97\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB0.txt - Notepad");
  EXPECT_EQ(infos[2].WindowCaption, "Caf\xE9.txt - Notepad");
  EXPECT_EQ(infos[2].CaptionUtf8, "") << "the code page holds it";
  EXPECT_EQ(infos[3].CaptionUtf8, "");

  const std::string marks = "???????.txt - Notepad";
  struct {
    std::string Pattern;
    int Mode;
    bool Expected[4];
  } cases[] = {
      {marks, kCaptionEquals, {false, false, false, true}},
      {"?.txt", kCaptionContains, {false, false, false, true}},
      {"Caf\xE9", kCaptionContains, {false, false, true, false}},
      {".txt - Notepad", kCaptionContains, {true, true, true, true}},
      {"^Caf.?\\.txt", kCaptionRegex, {false, false, true, false}},
      {"^\\?+\\.txt", kCaptionRegex, {false, false, false, true}},
      {"^.{7}\\.txt - Notepad$", kCaptionRegex, {true, true, false, true}},  // a letter is one character
  };
  for (const auto& c : cases)
    for (size_t w = 0; w < infos.size(); ++w)
      EXPECT_EQ(MatchWindowCaption(infos[w], c.Pattern, c.Mode), c.Expected[w])
          << "pattern '" << c.Pattern << "' mode " << c.Mode << " window " << w;
  // The stored Unicode pattern of the first title: its window only.
  const std::string own = infos[0].CaptionUtf8;
  EXPECT_TRUE(MatchCaptionUtf8(infos[0].CaptionUtf8, own, kCaptionEquals));
  EXPECT_FALSE(MatchCaptionUtf8(infos[1].CaptionUtf8, own, kCaptionEquals));
}

TEST(WindowInfo, BareProgramFileNames) {
  const TWindowInfo bare{nullptr, "\\APP.EXE", "", ""};
  const TWindowInfo full{nullptr, "C:\\Tools\\App.exe", "", ""};
  for (const auto* info : {&bare, &full}) EXPECT_TRUE(MatchWindowFileName(*info, "\\APP.EXE"));
  EXPECT_FALSE(MatchWindowFileName(TWindowInfo{nullptr, "C:\\Tools\\MyApp.exe", "", ""}, "\\APP.EXE"));
}

TEST(WindowInfo, PackedAndTextForms) {
  const TWindowInfo info{reinterpret_cast<HWND>(static_cast<uintptr_t>(0x000A0B2C)), "C:\\A\\b.exe", "Cls",
                         std::string("Cap\0x", 5)};
  const std::string packed = PackWindowInfo(info);
  TWindowInfo back;
  EXPECT_TRUE(UnpackWindowInfo(packed, back));
  EXPECT_EQ(back, info);

  // Read from a running position, with data after it.
  const std::string data = PackMessageFields({7}) + packed + "tail";
  int position = 9;
  ASSERT_TRUE(ReadWindowInfoFields(data, position, back));
  EXPECT_EQ(back, info);
  EXPECT_EQ(position, static_cast<int>(data.size()) - 3);

  // Fewer than four items, or a broken one: the empty record, position unchanged.
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    back = info;
    position = 1;
    EXPECT_FALSE(ReadWindowInfoFields(packed.substr(0, cut), position, back)) << cut;
    EXPECT_EQ(back, TWindowInfo{});
    EXPECT_EQ(position, 1);
  }

  EXPECT_EQ(FormatWindowInfo(TWindowInfo{}),
            "\\wnd=00000000\\window_file_name=\\window_class_name=\\window_caption=");
  EXPECT_EQ(FormatWindowInfo(TWindowInfo{reinterpret_cast<HWND>(static_cast<uintptr_t>(0x000A0B2C)), "a\\b",
                                         "C=1", "{x}"}),
            "\\wnd=2C0B0A00\\window_file_name=615C62\\window_class_name=433D31\\window_caption=7B787D");
}
