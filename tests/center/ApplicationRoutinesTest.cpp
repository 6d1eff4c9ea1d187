// Product facts, links, version numbers and the tests whether the center or the configuration
// program runs.
#include "center/uApplicationRoutines.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "center/HtmlHelpRoutines.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/SingleAppInstance.h"
#include "support/RegistryRoutines.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;
namespace fs = std::filesystem;

namespace {

// Sets a registry string for the scope and puts back what was there.
class TScopedRegistryString {
 public:
  TScopedRegistryString(HKEY root, std::string key, std::string name, const std::string& value)
      : FRoot(root), FKey(std::move(key)), FName(std::move(name)) {
    FHadValue = RegistryReadString(FRoot, FKey, FName, FOld);
    RegistryWriteString(FRoot, FKey, FName, value);
  }
  ~TScopedRegistryString() {
    if (FHadValue)
      RegistryWriteString(FRoot, FKey, FName, FOld);
    else
      RegistryDeleteValue(FRoot, FKey, FName);
  }

 private:
  HKEY FRoot;
  std::string FKey, FName, FOld;
  bool FHadValue = false;
};

}  // namespace

TEST(ApplicationRoutines, VersionNumbers) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"8.15.3", 276324448},
      {"8.15.3 beta2", 276324386},
      {"3.0", 100663392},
      {"  8.15.3  ", 276324448},
      {"8.15.3 alpha", 276324352},
      {"8.15.3 rc1", 276324417},
      {"1.100", VersionToNumber("1.63", 0)},
      {"1.x.2", VersionToNumber("1.2", 0)},
      {"8.15.3 betaX", -7},
      {"8.15.3 final", 276324448},
      {"", 96},
  };
  for (const auto& c : cases) EXPECT_EQ(VersionToNumber(c.text, -7), c.expected) << c.text;
  EXPECT_GT(VersionToNumber("8.15.3 rc", 0), VersionToNumber("8.15.3 beta9", 0));
  EXPECT_LT(VersionToNumber("8.15.3 rc", 0), VersionToNumber("8.15.3", 0));
  EXPECT_LT(VersionToNumber("8.15.3 beta1", 0), VersionToNumber("8.15.3 rc0", 0));
  EXPECT_LT(VersionToNumber("8.15.2", 0), VersionToNumber("8.15.3 alpha1", 0));
}

TEST(ApplicationRoutines, ProductLinks) {
  const std::string site = kMakerSiteAddress;
  EXPECT_EQ(ProductReferralTag(), "zql8153_prg");
  EXPECT_EQ(EscapeURLPart("https://x.y/a"), "https%3A%2F%2Fx.y%2Fa");
  RegistryDeleteValue(HKEY_LOCAL_MACHINE, kProductRegistryKey, "Affiliate");
  struct Case {
    unsigned kind;
    const char* source;
    std::string expected;
  } cases[] = {
      {0, "", site + "?ref=zql8153_prg"},
      {0, "about", site + "?ref=zql8153_prg&s=about"},
      {1, "", site + "zelquar/?ref=zql8153_prg"},
      {2, "", site + "cgi-bin/uninstall.cgi?product=zql&version=8.15.3"},
      {4, "", site + "beta/index.php?ref=zql8153_prg"},
      {5, "menu", site + "zelquar/download/?ref=zql8153_prg&s=menu"},
      {9, "https://elsewhere/", "https://elsewhere/"},
      {3, "x", ""},
      {13, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildProductURL(c.kind, c.source, "Zelquar"), c.expected) << c.kind;
  // The product path: the name after its first blank, lower case, its next blank removed.
  EXPECT_EQ(BuildProductURL(1, "", "Velmora Window Tools"), site + "windowtools/?ref=zql8153_prg");
  // The sibling product goes through the counting redirect with its address escaped.
  const std::string sibling = BuildProductURL(11, "", "Zelquar");
  EXPECT_EQ(sibling.rfind(site, 0), 0u);
  EXPECT_NE(sibling.find("https%3A%2F%2F"), std::string::npos);
  EXPECT_NE(BuildProductURL(12, "", "Zelquar"), sibling);

  TScopedRegistryString affiliate(HKEY_LOCAL_MACHINE, kProductRegistryKey, "Affiliate", "partner7");
  EXPECT_EQ(GetAffiliateId(), "partner7");
  EXPECT_EQ(BuildProductURL(0, "", "Zelquar"), site + "?ref=zql8153_prg&aff=partner7");
  EXPECT_EQ(BuildProductURL(0, "s1", "Zelquar"), site + "?ref=zql8153_prg&s=s1&aff=partner7");
  EXPECT_EQ(BuildProductURL(9, "https://elsewhere/", "Zelquar"), "https://elsewhere/");
}

TEST(ApplicationRoutines, DefaultBrowser) {
  {
    TScopedRegistryString verb(HKEY_CLASSES_ROOT, "HTTP\\Shell", "", "");
    TScopedRegistryString command(HKEY_CLASSES_ROOT, "HTTP\\Shell\\open\\command", "",
                                  "\"C:\\Program Files\\Browser\\b.exe\" -url \"%1\"");
    EXPECT_EQ(GetDefaultBrowser(), "C:\\Program Files\\Browser\\b.exe");
  }
  {
    TScopedRegistryString verb(HKEY_CLASSES_ROOT, "HTTP\\Shell", "", "view");
    TScopedRegistryString command(HKEY_CLASSES_ROOT, "HTTP\\Shell\\view\\command", "", "C:\\b.exe -url %1");
    EXPECT_EQ(GetDefaultBrowser(), "C:\\b.exe");
  }
}

TEST(ApplicationRoutines, ProductFactsAndLanguageFiles) {
  const auto facts = GetProductFacts();
  ASSERT_EQ(facts.size(), 6u);
  EXPECT_EQ(facts[0], (std::pair<std::string, std::string>{"appname", "Zelquar"}));
  EXPECT_EQ(facts[1].second, "8.15.3");
  EXPECT_EQ(facts[2].second, "8");
  EXPECT_EQ(facts[3], (std::pair<std::string, std::string>{"appvernext", "9"}));
  EXPECT_EQ(facts[4].second, "zql");
  EXPECT_EQ(facts[5].first, "releasedate");
  EXPECT_NE(facts[5].second.find("2025"), std::string::npos) << facts[5].second;

  const zqtest::TempFolder temp("zq_lng_");
  const fs::path& folder = temp.Path();
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(folder / name, std::ios::binary) << text;
    return (folder / name).string();
  };
  TLanguages languages;
  EXPECT_EQ(
      ReadLanguageFileId(write("de.lng", "<?xml?>\r\n<language id=\"de\" name=\"Deutsch\">\r\n"), languages),
      0);
  ASSERT_NE(languages.GetItems(TCollectionKey("de")), nullptr);
  EXPECT_EQ(ReadLanguageFileId(write("fr.lng", "<language id=\"fr\">\r\n<x/>\r\n"), languages), 1);
  EXPECT_EQ(ReadLanguageFileId(write("it.lng", "a\r\nb\r\n<language id=\"it\">\r\n"), languages), 1);
  EXPECT_EQ(ReadLanguageFileId((folder / "missing.lng").string(), languages), 1);
  EXPECT_EQ(languages.GetCount(), 1);

  InitProductFacts();
  if (GetMultiLanguages()) {
    EXPECT_EQ(ExpandLanguageText("%appname% %appver%", false), "Zelquar 8.15.3");
  }

  // The help file of a language, else the English one.
  const std::string programFolder = folder.string() + "\\";
  write("de.chm", "x");
  EXPECT_EQ(HelpFileForLanguage(programFolder, "de"), programFolder + "de.chm");
  EXPECT_EQ(HelpFileForLanguage(programFolder, "pl"), programFolder + "en.chm");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

ZQ_TEST_CHILD(CenterRunning) {
  return IsCenterRunning() ? 1 : 0;
}

ZQ_TEST_CHILD(HoldCenterInstance) {
  TSingleAppInstance center(kCenterAppId);
  if (center.AppAlreadyExist()) return 2;
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args.at(0).c_str()));
  if (ready) ::SetEvent(ready.get());
  ::Sleep(60000);  // the parent ends us
  return 0;
}

TEST(ApplicationRoutines, CenterAndConfiguratorPresence) {
  EXPECT_FALSE(IsCenterRunning());
  {
    ChildProcess child("CenterRunning");
    EXPECT_EQ(child.Wait(), 0u);
  }
  CreateCenterRunningEvent();
  EXPECT_FALSE(IsCenterRunning());
  SetCenterRunningEvent(true);
  EXPECT_TRUE(IsCenterRunning());
  {
    ChildProcess child("CenterRunning");
    EXPECT_EQ(child.Wait(), 1u);
  }
  SetCenterRunningEvent(false);
  EXPECT_FALSE(IsCenterRunning());
  CloseCenterRunningEvent();

  EXPECT_FALSE(IsCenterInstancePresent());
  EXPECT_FALSE(IsConfiguratorInstancePresent());
  const std::string readyName = "ZqTestCenterReady" + std::to_string(::GetCurrentProcessId());
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
  ChildProcess center("HoldCenterInstance", {readyName});
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }));
  EXPECT_TRUE(IsCenterInstancePresent());
  EXPECT_FALSE(IsConfiguratorInstancePresent());
  EXPECT_FALSE(IsDebuggerAttached());
}
