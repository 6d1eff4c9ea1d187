// Sending mail through the registered mail program's library: the stand-in library under HKCU
// records the message record it gets.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "objectmodel/MapiMail.h"
#include "support/RegistryRoutines.h"

namespace {

const char* const kClients = "SOFTWARE\\Clients\\Mail";
const char* const kClientName = "ZqTestMailProgram";

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\'));
}

// Registers the stand-in library as the user's mail program for the life of the test, with its
// path written through an environment variable.
class MapiMailTest : public testing::Test {
 protected:
  void SetUp() override {
    UnloadMapiLibrary();
    ASSERT_TRUE(::SetEnvironmentVariableA("ZQ_FAKE_MAPI_FOLDER", ProgramFolder().c_str()));
    ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, kClients, "", kClientName));
    ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, std::string(kClients) + "\\" + kClientName, "DLLPath",
                                    "%ZQ_FAKE_MAPI_FOLDER%\\zqfakemapi.dll"));
  }
  void TearDown() override {
    SetMapiLibraryLoader(nullptr);
    UnloadMapiLibrary();
    ::RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kClients) + "\\" + kClientName).c_str());
    RegistryDeleteValue(HKEY_CURRENT_USER, kClients, "");
  }
  static std::string LastMessage() {
    HMODULE module = ::GetModuleHandleA("zqfakemapi.dll");
    if (module == nullptr) return "(not loaded)";
    auto read = reinterpret_cast<const char*(WINAPI*)()>(
        reinterpret_cast<void*>(::GetProcAddress(module, "FakeMapiLastMessage")));
    return read();
  }
};

TEST_F(MapiMailTest, TheMessageRecordReachesTheRegisteredLibrary) {
  struct Case {
    const char* what;
    std::string recipientName, recipientAddress, senderName, senderAddress, attachmentName, attachmentPath, note;
    bool dialog;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"address-only recipient shows the address as its name", "", "ann@example.org", "", "", "", "", "Hello", false,
       "session=0;window=0;flags=1;reserved=0;subject=S;note=Hello;recips=1;to=1,ann@example.org,SMTP:ann@example.org;"
       "files=0"},
      {"attachment alone, dialog asked", "Support", "help@example.org", "Bob", "bob@example.org", "config.zip",
       "C:\\temp\\config.zip", "", true,
       "session=0;window=0;flags=9;reserved=0;subject=S;note=;from=0,Bob,SMTP:bob@example.org;recips=1;"
       "to=1,Support,SMTP:help@example.org;files=1;file=-1,C:\\temp\\config.zip,config.zip"},
      {"no recipient, sender by address only", "", "", "", "me@example.org", "", "", "Text", false,
       "session=0;window=0;flags=1;reserved=0;subject=S;note=Text;from=0,me@example.org,SMTP:me@example.org;"
       "recips=0;files=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(0u, SendMailMessage(c.recipientName, c.recipientAddress, c.senderName, c.dialog, c.attachmentName,
                                  c.attachmentPath, c.note, "S", c.senderAddress));
    EXPECT_EQ(c.expected, LastMessage());
  }
  // The "%VAR%" path was expanded and loaded whole.
  EXPECT_EQ(ProgramFolder() + "\\zqfakemapi.dll", MapiLibraryPath());
}

TEST_F(MapiMailTest, TheLibrarysResultComesBackAndReadsAsText) {
  ASSERT_EQ(0u, SendMailMessage("", "a@b.c", "", false, "", "", "x", "S", ""));
  auto setResult = reinterpret_cast<void(WINAPI*)(ULONG)>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("zqfakemapi.dll"), "FakeMapiSetResult")));
  setResult(1);  // the user cancelled the mail program's dialog
  const uint32_t result = SendMailMessage("", "a@b.c", "", true, "", "", "x", "S", "");
  EXPECT_EQ(1u, result);
  EXPECT_EQ("Unknown Error Code: 1", MapiErrorText(result));
  setResult(0);
}

TEST_F(MapiMailTest, AnEmptyMessageRaisesBeforeAnyLibraryLoads) {
  std::vector<std::string> loads;
  SetMapiLibraryLoader([&](const std::string& path) {
    loads.push_back(path);
    return static_cast<HMODULE>(nullptr);
  });
  try {
    SendMailMessage("", "a@b.c", "", false, "name.zip", "", "", "S", "");
    FAIL() << "no exception";
  } catch (const tMailFileException& e) {
    EXPECT_STREQ(
        "Unable to send email message.\n\nReason: Tried to send an empty message (no content or attachment).",
        e.what());
  }
  EXPECT_TRUE(loads.empty());
  EXPECT_EQ(nullptr, ::GetModuleHandleA("zqfakemapi.dll"));
}

TEST_F(MapiMailTest, WithoutTheMailProgramsLibraryOnlyTheSystemLibraryIsTriedByItsFullPath) {
  std::vector<std::string> loads;
  SetMapiLibraryLoader([&](const std::string& path) {
    loads.push_back(path);
    return static_cast<HMODULE>(nullptr);
  });
  EXPECT_EQ(MAPI_HANDLER_NOT_INSTALLED, SendMailMessage("", "a@b.c", "", false, "", "", "text", "S", ""));
  EXPECT_EQ("MAPI handler not installed", MapiErrorText(MAPI_HANDLER_NOT_INSTALLED));
  char system[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryA(system, MAX_PATH);
  std::string expected(system, length);
  ASSERT_EQ(2u, loads.size());
  EXPECT_EQ(ProgramFolder() + "\\zqfakemapi.dll", loads[0]);
  EXPECT_EQ(expected + "\\mapi32.dll", loads[1]);
  // Looked for once per process: a second send tries nothing again.
  EXPECT_EQ(MAPI_HANDLER_NOT_INSTALLED, SendMailMessage("", "a@b.c", "", false, "", "", "text", "S", ""));
  EXPECT_EQ(2u, loads.size());
}

TEST(MapiErrorTextTest, KnownAndUnknownCodes) {
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {2, "General MAPI failure"}, {11, "Attachment not found"}, {18, "Text too large."},
      {26, "Not supported"},       {7, "Unknown Error Code: 7"}, {27, "Unknown Error Code: 27"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(text, MapiErrorText(code)) << code;
}

}  // namespace
