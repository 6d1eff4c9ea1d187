// The start-up log: the temporary folder until the configuration folder is known, then the event
// log there; line format; the cross-process file lock; the logging switch in the registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/InitLog.h"
#include "support/RegistryRoutines.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last line break";
  return lines;
}

// "yyyy-mm-dd hh:mm:ss.zzz;" at the start of the line.
bool HasTimeStamp(const std::string& line) {
  const std::string form = "dddd-dd-dd dd:dd:dd.ddd;";
  if (line.size() < form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i)
    if (form[i] == 'd' ? !isdigit(static_cast<unsigned char>(line[i])) : line[i] != form[i]) return false;
  return true;
}

std::string Body(const std::string& line) {
  return HasTimeStamp(line) ? line.substr(24) : line;
}

std::string MakeFolder(const std::string& name) {
  const std::string folder =
      ThisProgramFolder() + name + "_" + std::to_string(::GetCurrentProcessId()) + "\\";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

class InitLog : public testing::Test {
 protected:
  void SetUp() override {
    temp = MakeFolder("InitLogTemp");
    config = MakeFolder("InitLogConfig");
    ::SetEnvironmentVariableA("TMP", temp.c_str());
    ::SetEnvironmentVariableA("TEMP", temp.c_str());
    SetProcessConfigFolder("");
    SetInitLogFileName("CenterEvents.log");
    ::DeleteFileA((temp + "Zelquar_init_errors.log").c_str());
    ::DeleteFileA((config + "CenterEvents.log").c_str());
  }
  void TearDown() override { SetProcessConfigFolder(""); }
  std::string temp, config;
};

TEST_F(InitLog, MovesFromTheTemporaryFolderToTheConfigurationFolder) {
  EXPECT_EQ(GetInitLogPath(), temp + "Zelquar_init_errors.log");
  WriteInitLog("starting");
  WriteInitLog("no stamp", false);

  SetProcessConfigFolder(config);
  EXPECT_EQ(GetInitLogPath(), config + "CenterEvents.log");
  WriteInitLogResult("ControlCenter", "TCCApp", "LoadLibrary", "C:\\zqlemb.dll", true);
  ::SetLastError(ERROR_ACCESS_DENIED);
  WriteInitLogResult("ControlCenter", "TCCApp", "CreateEvent", "x", false);
  WriteInitLogException("ControlCenter", "TCCApp", "boom", "Init", "detail");
  // A reader's error names the file on a line of its own: the event still takes one line.
  WriteInitLogException("ControlCenter", "TCCApp", "Cannot open options.ini file:\r\nno element found\n", "Run",
                        "a\rb");
  WriteInitLogFields({});
  WriteInitLogFields({""});

  const auto early = Lines(ReadWholeFile(temp + "Zelquar_init_errors.log"));
  ASSERT_EQ(early.size(), 2u);
  EXPECT_TRUE(HasTimeStamp(early[0])) << early[0];
  EXPECT_EQ(Body(early[0]), "zql;8.15.3;starting");
  EXPECT_EQ(early[1], "zql;8.15.3;no stamp");

  const auto late = Lines(ReadWholeFile(config + "CenterEvents.log"));
  ASSERT_EQ(late.size(), 4u);
  for (const auto& line : late) EXPECT_TRUE(HasTimeStamp(line)) << line;
  EXPECT_EQ(Body(late[0]), "zql;8.15.3;ControlCenter;TCCApp;Succeeded;LoadLibrary;C:\\zqlemb.dll");
  const std::string failed = "zql;8.15.3;ControlCenter;TCCApp;Failed;CreateEvent;x;$00000005-";
  EXPECT_EQ(Body(late[1]).rfind(failed, 0), 0u) << late[1];
  EXPECT_GT(Body(late[1]).size(), failed.size()) << "the system's text for the code";
  EXPECT_NE(Body(late[1]).back(), '.');
  EXPECT_EQ(Body(late[2]), "zql;8.15.3;ControlCenter;TCCApp;Exception;boom;Init;detail");
  EXPECT_EQ(Body(late[3]),
            "zql;8.15.3;ControlCenter;TCCApp;Exception;Cannot open options.ini file:  no element found ;Run;a b");

  // Another program names its own file in the configuration folder.
  SetInitLogFileName("ConfigEvents.log");
  EXPECT_EQ(GetInitLogPath(), config + "ConfigEvents.log");
  SetInitLogFileName("CenterEvents.log");
}

// A log in UTF-8 (the configuration program's) shows a rule's name as its characters: a reference
// and a character of the ANSI code page alike; a text that only looks like a reference stays.
TEST_F(InitLog, AUtf8LogWritesTheCharactersThatTheReferencesStandFor) {
  SetProcessConfigFolder(config);
  SetInitLogFileName("ConfigEvents.log");
  ::DeleteFileA((config + "ConfigEvents.log").c_str());
  SetInitLogUtf8(true);
  WriteInitLogFields({"window", "single_settings_window_&#1055;&#1088;&#1080;&#1084;&#1077;&#1088; caf\xE9", "Open"});
  WriteInitLogFields({"search", "&#x;&amp;"});
  // A reference to a line break, written as its character, would start a line of its own.
  WriteInitLogFields({"name", "a&#13;&#10;b"});
  SetInitLogUtf8(false);
  WriteInitLogFields({"plain", "&#1055;"});
  SetInitLogFileName("CenterEvents.log");
  const auto lines = Lines(ReadWholeFile(config + "ConfigEvents.log"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Body(lines[0]), "zql;8.15.3;window;single_settings_window_\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80 "
                            "caf\xC3\xA9;Open");
  EXPECT_EQ(Body(lines[1]), "zql;8.15.3;search;&#x;&amp;");
  EXPECT_EQ(Body(lines[2]), "zql;8.15.3;name;a  b");
  EXPECT_EQ(Body(lines[3]), "zql;8.15.3;plain;&#1055;") << "the center's log is left as it was";
}

TEST(InitLogFormat, LastErrorField) {
  EXPECT_EQ(FormatLastError(0x12345678).rfind("$12345678-", 0), 0u);
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  const std::string text = FormatLastError();
  EXPECT_EQ(text.rfind("$00000002-", 0), 0u) << text;
  EXPECT_GT(text.size(), 10u);
  EXPECT_NE(text.back(), '\n');
}

ZQ_TEST_CHILD(write_log_lines) {
  SetProcessConfigFolder(args.at(0) + "\\");
  for (int i = 0; i < 200; ++i) WriteInitLog("child line " + std::to_string(i) + std::string(300, 'c'));
  return 0;
}

TEST_F(InitLog, WritersInTwoProcessesDoNotMixTheirLines) {
  SetProcessConfigFolder(config);
  // Without the trailing "\", which would escape the closing quote of the argument.
  ChildProcess child("write_log_lines", {config.substr(0, config.size() - 1)});
  for (int i = 0; i < 200; ++i) WriteInitLog("parent line " + std::to_string(i) + std::string(300, 'p'));
  ASSERT_EQ(child.Wait(), 0u);
  const auto lines = Lines(ReadWholeFile(config + "CenterEvents.log"));
  ASSERT_EQ(lines.size(), 400u);
  int parent = 0, fromChild = 0;
  for (const auto& line : lines) {
    const std::string body = Body(line);
    if (body.rfind("zql;8.15.3;parent line ", 0) == 0 && body.find('c') == std::string::npos) ++parent;
    if (body.rfind("zql;8.15.3;child line ", 0) == 0 && body.find('p') == std::string::npos) ++fromChild;
  }
  EXPECT_EQ(parent, 200);
  EXPECT_EQ(fromChild, 200);
}

TEST(InitLogSwitch, EventLoggerEnabledUnlessSwitchedOff) {
  const std::string key = "SOFTWARE\\Velmora Tools\\Zelquar\\Command Center\\Plugins\\EventLogger";
  ::RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
  EXPECT_TRUE(IsEventLoggerEnabled());
  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, key, "Other", "x"));
  EXPECT_TRUE(IsEventLoggerEnabled());
  ASSERT_TRUE(RegistryWriteBool(HKEY_CURRENT_USER, key, "Enabled", false));
  EXPECT_FALSE(IsEventLoggerEnabled());
  ASSERT_TRUE(RegistryWriteBool(HKEY_CURRENT_USER, key, "Enabled", true));
  EXPECT_TRUE(IsEventLoggerEnabled());
  ::RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
}

TEST_F(InitLog, ALogAtItsBoundDropsItsOldestHalfInWholeLinesAndKeepsTheNewest) {
  SetProcessConfigFolder(config);
  SetInitLogSizeBound(4096);
  const std::string path = config + "CenterEvents.log";
  // Below the bound nothing is dropped.
  for (int i = 0; i < 10; ++i) WriteInitLog("line " + std::to_string(i));
  EXPECT_EQ(Lines(ReadWholeFile(path)).size(), 10u);
  for (int i = 10; i < 400; ++i) WriteInitLog("line " + std::to_string(i));
  SetInitLogSizeBound(50ull * 1024 * 1024);

  const std::string text = ReadWholeFile(path);
  EXPECT_LE(text.size(), 4096u);
  const auto lines = Lines(text);
  ASSERT_GT(lines.size(), 20u);
  // Whole lines only, consecutive, ending with the newest.
  int expected = -1;
  for (const std::string& line : lines) {
    ASSERT_TRUE(HasTimeStamp(line)) << line;
    const std::string body = Body(line);
    const int number = std::stoi(body.substr(body.rfind(' ') + 1));
    if (expected >= 0) {
      EXPECT_EQ(number, expected) << line;
    }
    expected = number + 1;
  }
  EXPECT_EQ(expected, 400);
}

}  // namespace
