// Shell routines that need no window: the file lock within one process, and the text
// routines of the configuration program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "objectmodel/uShellRoutines.h"

namespace {

// A file in a folder that exists (the lock lives in a file beside it), in one of two folders.
std::string SharedFile(const char* folder) {
  const auto path = std::filesystem::temp_directory_path() / "zq_shell_routines_lock" / folder;
  std::filesystem::create_directories(path);
  return (path / "shared.ini").string();
}

}  // namespace

TEST(FileAccessMutex, OneLockPerFileHeldRecursivelyByItsThread) {
  const std::string one = SharedFile("one"), two = SharedFile("two");
  TFileAccessMutex held(one);
  EXPECT_TRUE(held.Lock(0));  // recursive for the thread that holds it
  held.Unlock();
  std::atomic<int> outcome{0};
  std::thread other([&] {
    try {
      TFileAccessMutex waiting(one, 50);
      outcome = 1;
    } catch (const EFileLockTimeout& e) {
      outcome = IsFileLockedError(e.what()) && std::string(e.what()).find("shared.ini") != std::string::npos ? 2 : 3;
    }
    // The same name in another folder is another file with its own lock.
    TFileAccessMutex elsewhere(two, 50);
  });
  other.join();
  EXPECT_EQ(outcome, 2);
  EXPECT_FALSE(IsFileLockedError("Cannot open the file: not well-formed"));

  held.Unlock();
  std::thread later([&] {
    TFileAccessMutex waiting(one, 5000);
    outcome = 4;
  });
  later.join();
  EXPECT_EQ(outcome, 4);
  held.Unlock();  // more unlocks than locks do nothing
}

TEST(FileAccessMutex, ReleasesWhatItHoldsWhenDestroyed) {
  {
    TFileAccessMutex first("released.ini");
    ASSERT_TRUE(first.Lock());  // held twice
  }
  std::atomic<bool> got{false};
  std::thread other([&] {
    TFileAccessMutex second("released.ini", 1000);
    got = true;
  });
  other.join();
  EXPECT_TRUE(got);
}

TEST(ShellTexts, EscapingAndJoining) {
  EXPECT_EQ(URLEscape("a b\r\n&c %20"), "a%20b%0D%0A%26c%20%20");
  EXPECT_EQ(URLEscape("100%"), "100%");
  EXPECT_EQ(EscapeCommandText("a\\b{c}"), "a\\\\b\\{c\\}");
  EXPECT_EQ(JoinNameValuePairs({{"a", "1"}, {"b", "2"}}, "&", "="), "a=1&b=2");
  EXPECT_EQ(JoinNameValuePairs({}, "&", "="), "");
  std::bitset<256> vowels;
  for (unsigned char c : std::string("aeiou")) vowels.set(c);
  EXPECT_EQ(CountCharsInSet(vowels, "programming"), 3);
  EXPECT_EQ(WideExtractFilePath(L"C:\\dir\\file.txt"), L"C:\\dir\\");
  EXPECT_EQ(WideExtractFilePath(L"file.txt"), L"");
  EXPECT_EQ(WideExtractFilePath(L"C:"), L"C:");
  EXPECT_EQ(WideIncludeTrailingBackslash(L"C:\\dir"), L"C:\\dir\\");
  EXPECT_EQ(WideIncludeTrailingBackslash(L"C:\\dir\\"), L"C:\\dir\\");
}

TEST(ShellTexts, ProgramPathMacros) {
  const std::string folder = ExpandProgramPathMacro("%program_path%");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_EQ(ExpandProgramPathMacro("%program_lng_path%"), folder + "Languages\\");
  EXPECT_EQ(ExpandProgramPathMacro("%program_skin_path%"), folder + "Skins\\");
  EXPECT_EQ(ExpandProgramPathMacro("x%program_path%"), "x%program_path%");
  EXPECT_EQ(ExpandProgramPathMacro("%PROGRAM_PATH%"), "%PROGRAM_PATH%");
  EXPECT_TRUE(IsExistingDirectory(GetTempDirectory()));
  EXPECT_EQ(GetTempDirectory().back(), '\\');
}
