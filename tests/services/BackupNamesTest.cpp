// The archive rules of the configuration backup that need no Windows: member names, link renames,
// registry dump values and element names, the restored configuration folder and the journal.
#include <gtest/gtest.h>

#include "center/services/uBackupNames.h"
#include "support/XMLStorage.h"

namespace {

TEST(BackupNames, MemberNamesAreTakenSkippedOrRefuseTheArchive) {
  using V = TMemberVerdict;
  const struct {
    const char* name;
    V verdict;
  } cases[] = {
      {"Options.ini", V::Take},
      {"DesktopIcons\\a.txt", V::Take},
      {"desktopicons/A.TXT", V::Take},
      {"PinnedLinks\\Shortcut_lnk", V::Take},
      {"Wallpapers\\Composed.cwp", V::Take},
      {"AppEvents.log", V::Take},
      {"monitors.log", V::Take},
      {"regdump.bxml", V::Take},
      {"ClipboardHistory.dat", V::Take},
      {"DesktopIcons\\", V::Skip},
      {"Program.exe", V::Skip},
      {"Other\\x.ini", V::Skip},
      {"DesktopIcons\\a.exe", V::Skip},
      {"Wallpapers\\Other.cwp", V::Skip},
      {"DesktopIcons\\x.log", V::Skip},
      {"Options.ini Replaced", V::Skip},
      {"PinnedLinks\\Shortcut.lnk", V::Take},
      {"pinnedsites/Site.URL", V::Take},
      {"PinnedLinks\\a.lnk Replaced", V::Skip},
      {"PinnedLinks\\evil.exe", V::Omit},
      {"PinnedLinks\\evil.lnk.exe", V::Omit},
      {"PinnedLinks\\Site.url", V::Omit},
      {"PinnedSites\\Shortcut.lnk", V::Omit},
      {"PinnedSites\\Shortcut_lnk", V::Omit},
      {"PinnedSites\\run.bat", V::Omit},
      {"..\\..\\x", V::Refuse},
      {"../x.ini", V::Refuse},
      {"DesktopIcons\\..\\x.ini", V::Refuse},
      {"C:\\x.ini", V::Refuse},
      {"C:x.ini", V::Refuse},
      {"a:b.ini", V::Refuse},
      {"\\x.ini", V::Refuse},
      {"/x.ini", V::Refuse},
      {"\\\\server\\share\\x.ini", V::Refuse},
      {"DesktopIcons\\sub\\a.txt", V::Refuse},
      {"DesktopIcons\\\\a.txt", V::Refuse},
      {"CON.ini", V::Refuse},
      {"nul", V::Refuse},
      {"DesktopIcons\\com1.txt", V::Refuse},
      {"LPT9 .ini", V::Refuse},
      {"x?.ini", V::Refuse},
      {"a\x01.ini", V::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckArchiveMember(c.name), c.verdict) << c.name;
}

TEST(BackupNames, ConfigFilesFollowTheMasksAtOneLevelAndNeverSideCopies) {
  const struct {
    const char* name;
    bool config;
  } cases[] = {
      {"Options.ini", true},       {"OPTIONS.INI", true},          {"DesktopProfiles\\p.txt", true},
      {"PinnedSites\\noext", true}, {"RegistryRedirection\\r.ini", true}, {"CenterEvents.log", true},
      {"x.log", false},            {"Options.ini Replaced", false}, {"Options.ini Restored", false},
      {"PinnedLinks\\S_lnk Restored", false}, {"DesktopIcons\\sub\\a.txt", false}, {"Sub\\a.ini", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsConfigFileName(c.name), c.config) << c.name;
}

TEST(BackupNames, LinksAreStoredWithoutTheirExtensionAndComeBackWithIt) {
  EXPECT_EQ(BackupStoredName("Link.lnk", true), "Link_lnk");
  EXPECT_EQ(BackupStoredName("PinnedLinks\\A.LNK", true), "PinnedLinks\\A_lnk");
  EXPECT_EQ(BackupStoredName("Link.lnk", false), "Link.lnk");
  EXPECT_EQ(BackupStoredName("Options.ini", true), "Options.ini");
  EXPECT_EQ(RestoredFileName("PinnedLinks\\Shortcut_lnk"), "PinnedLinks\\Shortcut.lnk");
  EXPECT_EQ(RestoredFileName("Options.ini"), "Options.ini");
  for (const char* name : {"a.lnk", "PinnedLinks\\b.lnk"})
    EXPECT_EQ(RestoredFileName(BackupStoredName(name, true)), name);
}

TEST(BackupNames, EveryValueKindSurvivesTheDump) {
  const TDumpValue values[] = {
      {kRegSz, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC", 0},
      {kRegSz, "", 0},
      {kRegExpandSz, "%TEMP%\\x", 0},
      {kRegDword, "", -5},
      {kRegDword, "", INT32_MAX},
      {kRegDword, "", INT32_MIN},
      {kRegBinary, std::string("\x00\xFF\x10", 3), 0},
      {kRegBinary, "", 0},
      {kRegMultiSz, std::string("a\0\xC3\xA9t\xC3\xA9\0\0", 9), 0},
      {kRegQword, "", INT64_MIN},
      {kRegQword, "", INT64_MAX},
  };
  for (const TDumpValue& value : values) {
    const auto text = EncodeDumpValue(value);
    ASSERT_TRUE(text) << value.Type;
    const auto back = DecodeDumpValue(*text);
    ASSERT_TRUE(back) << *text;
    EXPECT_EQ(*back, value) << *text;
  }
  EXPECT_EQ(*EncodeDumpValue({kRegDword, "", -5}), "int:-5");
  EXPECT_EQ(*EncodeDumpValue({kRegBinary, "\x01\xAB", 0}), "bin:01AB");
  EXPECT_EQ(*EncodeDumpValue({kRegExpandSz, "x", 0}), "exp:x");
  EXPECT_EQ(*EncodeDumpValue({kRegMultiSz, std::string("a\0", 2), 0}), "mul:6100");
  EXPECT_EQ(*EncodeDumpValue({kRegQword, "", 1}), "qwd:1");
  // A DWORD written unsigned by another tool still reads.
  EXPECT_EQ(DecodeDumpValue("int:4294967295")->Number, -1);
  EXPECT_FALSE(EncodeDumpValue({0, "", 0}));  // REG_NONE
  EXPECT_FALSE(EncodeDumpValue({6, "", 0}));  // REG_LINK
  for (const char* bad : {"", "str", "int:", "int:12x", "int:99999999999", "bin:0", "bin:GG", "mul:1", "qwd:",
                          "xyz:1", "str-x"})
    EXPECT_FALSE(DecodeDumpValue(bad)) << bad;
  EXPECT_EQ(DumpAttributeName(""), "@");
  EXPECT_EQ(DumpValueName("@"), "");
  EXPECT_EQ(DumpValueName("\xD0\x9A"), "\xD0\x9A");
}

TEST(BackupNames, OnlyTheProductKeyAndItsSubkeysAreRestored) {
  const std::string product = "SOFTWARE\\Velmora Tools\\Zelquar";
  EXPECT_EQ(DumpElementName(product, product), "");
  EXPECT_EQ(DumpElementName(product + "\\Command Center\\Plugins", product), "\\Command Center\\Plugins");
  const struct {
    const char* element;
    std::optional<std::string> subkey;
  } cases[] = {
      {"", ""},
      {"\\Command Center", "Command Center"},
      {"\\\\Command Center\\\\Plugins\\", "Command Center\\Plugins"},
      {"\\\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87", "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87"},
      {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", std::nullopt},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", std::nullopt},
      {"Command Center", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DumpElementSubkey(c.element), c.subkey) << c.element;
  EXPECT_EQ(TidyRegistryPath("\\a\\\\b\\"), "a\\b");
  EXPECT_EQ(TidyRegistryPath(""), "");
}

// What a confirmation names before a restore: items that run a program or a macro, wherever they
// sit and whichever way their parameters are stored; items with empty ones are harmless.
TEST(BackupNames, ItemsThatStartProgramsAreFoundAndNamed) {
  auto document = std::make_shared<TXMLStorage>();
  ASSERT_TRUE(document->LoadFromString(
      "<rules><content>"
      "<rule name=\"Notepad\"><content>"
      "<agent name=\"Run\" type=\"CAPTIONBUTTONAGENT\"><params>"
      "<param name=\"Enabled\">-1</param><param name=\"filename\">63616C632E657865</param>"
      "</params></agent>"
      "<agent name=\"Idle\" type=\"CAPTIONBUTTONAGENT\"><params><param name=\"filename\"></param></params></agent>"
      "<agent name=\"Typing\" macro_text=\"abc\"/>"
      "</content></rule>"
      "<hotkey name=\"Tool\" filename=\"C:\\tool.exe\"/>"
      "</content></rules>"));
  EXPECT_EQ(FindProgramStarters(*document),
            (std::vector<std::string>{"Notepad/Run: calc.exe", "Notepad/Typing: a macro", "Tool: C:\\tool.exe"}));
  auto harmless = std::make_shared<TXMLStorage>();
  ASSERT_TRUE(harmless->LoadFromString("<options><params><param name=\"Language\">en</param></params></options>"));
  EXPECT_TRUE(FindProgramStarters(*harmless).empty());
}

TEST(BackupNames, TheJournalReadsBackWholeOrNotAtAll) {
  TRestoreJournal journal;
  journal.Phase = TRestorePhase::KeySaved;
  journal.ProductKey = "SOFTWARE\\V\\Z";
  journal.StagingKey = "SOFTWARE\\V\\Z Restored";
  journal.SavedKey = "SOFTWARE\\V\\Z Replaced";
  journal.ConfigFolder = "C:\\cfg=1\\";
  journal.StagingFolder = "C:\\tmp\\zql1.tmp\\";
  journal.Members = {"Options.ini", "PinnedLinks\\S_lnk"};
  journal.LiveNames = {"Options.ini", "PinnedLinks\\S.lnk"};
  journal.AsideFiles = {"Options.ini", "New.ini"};
  journal.CreatedFolders = {"PinnedLinks"};
  const std::string text = JournalToText(journal);
  const auto back = JournalFromText(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Phase, journal.Phase);
  EXPECT_EQ(back->ConfigFolder, journal.ConfigFolder);
  EXPECT_EQ(back->LiveNames, journal.LiveNames);
  EXPECT_EQ(back->AsideFiles, journal.AsideFiles);
  EXPECT_EQ(back->CreatedFolders, journal.CreatedFolders);
  // Cut anywhere before its end, it is not taken for a journal.
  for (size_t cut = 0; cut + 1 < text.size(); cut += 7) EXPECT_FALSE(JournalFromText(text.substr(0, cut))) << cut;
}

}  // namespace
