// Single registry values in the Wine prefix (HKEY_CURRENT_USER is writable there).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/Handles.h"
#include "support/RegistryRoutines.h"

namespace {

const std::string kKey = "Software\\ZelquarTest\\RegistryRoutines";

class RegistryRoutines : public testing::Test {
 protected:
  void SetUp() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey.c_str()); }
  void TearDown() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey.c_str()); }

  static void SetRaw(const char* name, DWORD type, const void* data, DWORD size) {
    TUniqueRegKey key;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }
  static bool KeyExists() {
    TUniqueRegKey key;
    return ::RegOpenKeyExA(HKEY_CURRENT_USER, kKey.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
  }
};

TEST_F(RegistryRoutines, ReadsBooleansOnlyFrom32BitNumbers) {
  const DWORD five = 5, zero = 0;
  const WORD shortNumber = 1;
  const unsigned long long wide = 1;
  SetRaw("five", REG_DWORD, &five, sizeof(five));
  SetRaw("zero", REG_DWORD, &zero, sizeof(zero));
  SetRaw("text", REG_SZ, "1", 2);
  SetRaw("short", REG_DWORD, &shortNumber, sizeof(shortNumber));
  SetRaw("qword", REG_QWORD, &wide, sizeof(wide));
  struct Case {
    const char* name;
    bool ok;
    bool value;
  };
  for (const Case& c :
       {Case{"five", true, true}, Case{"zero", true, false}, Case{"text", false, true},
        Case{"short", false, true}, Case{"qword", false, true}, Case{"missing", false, true}}) {
    bool value = true;
    EXPECT_EQ(RegistryReadBool(HKEY_CURRENT_USER, kKey, c.name, value), c.ok) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  bool value = true;
  EXPECT_FALSE(RegistryReadBool(HKEY_CURRENT_USER, kKey + "\\absent", "five", value));
}

TEST_F(RegistryRoutines, ReadsPlainAndExpandableStrings) {
  SetRaw("plain", REG_SZ, "caf\xE9", 5);
  SetRaw("expand", REG_EXPAND_SZ, "%TEMP%\\x", 9);
  SetRaw("unterminated", REG_SZ, "abc", 3);
  SetRaw("embedded", REG_SZ, "ab\0cd", 6);
  const DWORD number = 1;
  SetRaw("number", REG_DWORD, &number, sizeof(number));
  std::string text;
  EXPECT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kKey, "plain", text));
  EXPECT_EQ(text, "caf\xE9");
  EXPECT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kKey, "expand", text));
  EXPECT_EQ(text, "%TEMP%\\x");  // read as stored, not expanded
  EXPECT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kKey, "unterminated", text));
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kKey, "embedded", text));
  EXPECT_EQ(text, "ab");
  text = "unchanged";
  EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, kKey, "number", text));
  EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, kKey, "missing", text));
  EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, kKey + "\\absent", "plain", text));
  EXPECT_EQ(text, "unchanged");
}

TEST_F(RegistryRoutines, WritesCreateTheKeyAndRoundTrip) {
  const std::string deep = kKey + "\\Command Center\\Plugins";
  EXPECT_TRUE(RegistryWriteBool(HKEY_CURRENT_USER, deep, "Enabled", true));
  EXPECT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, deep, "Language", "Deutsch"));
  EXPECT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, deep, "Empty", ""));
  bool b = false;
  std::string s;
  EXPECT_TRUE(RegistryReadBool(HKEY_CURRENT_USER, deep, "Enabled", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(RegistryWriteBool(HKEY_CURRENT_USER, deep, "Enabled", false));
  EXPECT_TRUE(RegistryReadBool(HKEY_CURRENT_USER, deep, "Enabled", b));
  EXPECT_FALSE(b);
  EXPECT_TRUE(RegistryReadString(HKEY_CURRENT_USER, deep, "Language", s));
  EXPECT_EQ(s, "Deutsch");
  EXPECT_TRUE(RegistryReadString(HKEY_CURRENT_USER, deep, "Empty", s));
  EXPECT_EQ(s, "");
  // A Boolean written here is a 32-bit number 0 or 1.
  TUniqueRegKey key;
  ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, deep.c_str(), 0, KEY_READ, key.put()), ERROR_SUCCESS);
  DWORD type = 0, value = 7, size = sizeof(value);
  ASSERT_EQ(::RegQueryValueExA(key.get(), "Enabled", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 0u);
}

TEST_F(RegistryRoutines, DeletingValues) {
  EXPECT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, kKey, "v", "x"));
  EXPECT_TRUE(RegistryDeleteValue(HKEY_CURRENT_USER, kKey, "v"));
  EXPECT_FALSE(RegistryDeleteValue(HKEY_CURRENT_USER, kKey, "v"));
  ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey.c_str());
  ASSERT_FALSE(KeyExists());
  // A missing key is created empty, and the answer is still false.
  EXPECT_FALSE(RegistryDeleteValue(HKEY_CURRENT_USER, kKey, "v"));
  EXPECT_TRUE(KeyExists());
}

}  // namespace
