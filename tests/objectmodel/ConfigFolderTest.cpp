// The configuration folder rule that the center and the configuration program share, over a
// stand-in registry and stand-in product folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "objectmodel/uConfigFolder.h"
#include "tests/testlib/TestFiles.h"

namespace {

struct Registry {
  std::optional<std::string> User, Machine;
};

class ConfigFolder : public ::testing::Test {
 protected:
  Registry Values;
  std::set<std::string> Folders{"P\\", "USER\\", "COMMON\\", "D:\\Custom"};
  bool UserFolderFails = false;
  void SetUp() override {
    TConfigFolderSources s;
    s.ReadLocation = [this](bool machine, std::string& value) {
      const auto& stored = machine ? Values.Machine : Values.User;
      if (!stored) return false;
      value = *stored;
      return true;
    };
    s.UserDataFolder = [this] { return UserFolderFails ? std::string() : std::string("USER\\"); };
    s.CommonDataFolder = [] { return std::string("COMMON\\"); };
    s.FolderExists = [this](const std::string& path) { return Folders.count(path) > 0; };
    SetConfigFolderSources(s);
  }
  void TearDown() override { SetConfigFolderSources({}); }
};

TEST_F(ConfigFolder, TheStoredValueChoosesTheFolder) {
  struct Case {
    Registry values;
    bool userFolderFails;
    std::string folder;
    bool custom;
  } cases[] = {
      {{std::nullopt, "1"}, false, "P\\", false},             // "1" only in HKLM: the program folder
      {{"3", "1"}, false, "USER\\", false},                   // the user's value comes first
      {{"2", std::nullopt}, false, "COMMON\\", false},
      {{std::nullopt, std::nullopt}, false, "USER\\", false},  // no value: per-user
      {{"3", std::nullopt}, false, "USER\\", false},
      {{"D:\\Custom", std::nullopt}, false, "D:\\Custom\\", true},
      {{"D:\\Gone", std::nullopt}, false, "USER\\", false},    // a missing custom folder: per-user
      {{"", std::nullopt}, false, "USER\\", false},
      {{std::nullopt, std::nullopt}, true, "P\\", false},      // the product folder could not be made
      {{"D:\\Gone", std::nullopt}, true, "P\\", false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Values = cases[i].values;
    UserFolderFails = cases[i].userFolderFails;
    EXPECT_EQ(GetConfigFilesFolder("P\\"), cases[i].folder);
    EXPECT_EQ(IsCustomConfigLocation(), cases[i].custom);
  }
  EXPECT_EQ(ReadConfigFilesLocation(), "D:\\Gone");
  Values = {};
  EXPECT_EQ(ReadConfigFilesLocation(), "3");
  for (const char* value : {"1", "2", "3"}) EXPECT_TRUE(IsPredefinedConfigLocation(value));
  for (const char* value : {"", "0", "4", "13", " 1"}) EXPECT_FALSE(IsPredefinedConfigLocation(value));
}

TEST_F(ConfigFolder, ADefaultFileIsCopiedOnlyWhenMissing) {
  zqtest::TempFolder program, config;
  program.Write("Options.ini", "default options");
  program.Write("WindowRules.ini", "default rules");
  config.Write("WindowRules.ini", "the user's rules");
  const std::string from = program.Path().string() + "/", to = config.Path().string() + "/";
  CopyDefaultConfigFile(from, to, "Options.ini");
  CopyDefaultConfigFile(from, to, "WindowRules.ini");
  CopyDefaultConfigFile(from, to, "Missing.ini");
  EXPECT_EQ(config.Read("Options.ini"), "default options");
  EXPECT_EQ(config.Read("WindowRules.ini"), "the user's rules");
  EXPECT_FALSE(std::filesystem::exists(config.Path() / "Missing.ini"));
}

}  // namespace
