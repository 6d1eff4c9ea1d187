// The host's decisions that need no window: command-line counts, numbers, the library flag, the
// wake mask and the configuration folder.
#include <gtest/gtest.h>

#include <set>

#include "host64/HostRules.h"

using namespace host64;

TEST(HostRules, ArgumentCountDecidesTheRun) {
  EXPECT_EQ(ClassifyHostArguments(0), THostStart::StartCenter);
  // Three is the form that named the events: no longer served.
  for (size_t count : {1u, 2u, 3u, 4u, 6u}) EXPECT_EQ(ClassifyHostArguments(count), THostStart::Quit) << count;
  EXPECT_EQ(ClassifyHostArguments(5), THostStart::Serve);
}

TEST(HostRules, EventHandlesAreFourNonZeroDecimals) {
  uint64_t handles[4] = {};
  ASSERT_TRUE(ParseEventHandles("4,8,12,16", handles));
  EXPECT_EQ(handles[0], 4u);
  EXPECT_EQ(handles[3], 16u);
  for (const char* text : {"", "4,8,12", "4,8,12,16,20", "4,8,0,16", "4,8,,16", "4,8,12,16,", ",4,8,12", "4;8;12;16",
                           "4,8,12,x", "4, 8,12,16"})
    EXPECT_FALSE(ParseEventHandles(text, handles)) << text;
}

TEST(HostRules, DecimalArgumentsGiveZeroUnlessPlainNumbers) {
  const struct {
    const char* text;
    uint64_t value;
  } cases[] = {{"1234", 1234},           {"0", 0},   {"", 0},    {"-5", 0},  {"12a", 0}, {" 12", 0},
               {"0x10", 0},              {"+7", 0},  {"007", 7}, {"4294967296", 4294967296ull},
               {"18446744073709551615", 18446744073709551615ull}, {"18446744073709551616", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseDecimalArgument(c.text), c.value) << c.text;
}

TEST(HostRules, OnlyFlagZeroAsksForTheTemporaryCopy) {
  EXPECT_FALSE(UseProgramFolderLibrary("0"));
  for (const char* flag : {"1", "", "00", "false", " 0"}) EXPECT_TRUE(UseProgramFolderLibrary(flag)) << flag;
}

TEST(HostRules, TouchAndPointerWakeOnlyFromWindows8) {
  EXPECT_EQ(HostWaitMask(true), 0x1CFFu);
  EXPECT_EQ(HostWaitMask(false), 0x04FFu);  // Windows 7 refuses QS_POINTER and QS_TOUCH
}

TEST(HostRules, ConfigurationFolderByLocationValue) {
  const std::set<std::string> existing = {"C:\\prog\\", "C:\\common\\", "C:\\user\\", "D:\\own", "D:\\own\\"};
  TConfigFolderSources sources;
  sources.ProgramFolder = "C:\\prog\\";
  sources.CommonDataFolder = [] { return std::string("C:\\common\\"); };
  sources.UserDataFolder = [] { return std::string("C:\\user"); };
  sources.FolderExists = [&](const std::string& f) { return existing.count(f) > 0; };
  const struct {
    const char* location;
    const char* folder;
  } cases[] = {{"1", "C:\\prog\\"},  {"2", "C:\\common\\"}, {"3", "C:\\user\\"},
               {"D:\\own", "D:\\own\\"}, {"D:\\missing", "C:\\user\\"}, {"", "C:\\user\\"}};
  for (const auto& c : cases) EXPECT_EQ(ResolveConfigFolder(c.location, sources), c.folder) << c.location;

  // A chosen folder that cannot be had gives the program folder.
  sources.CommonDataFolder = [] { return std::string(); };
  EXPECT_EQ(ResolveConfigFolder("2", sources), "C:\\prog\\");
  sources.UserDataFolder = [] { return std::string("C:\\gone\\"); };
  EXPECT_EQ(ResolveConfigFolder("3", sources), "C:\\prog\\");
}

TEST(HostRules, FreeFailureDetailHasSixteenDigits) {
  EXPECT_EQ(FormatModuleHandleDetail(0x7FFE12340000ull), "$00007FFE12340000");
}
