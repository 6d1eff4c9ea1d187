// The language element "/ML": texts as params for readers, switching the language, and the order
// of the user's registry setting and the options reader at start.
#include <gtest/gtest.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>

#include "support/RegistryRoutines.h"
#include "tests/testlib/WinTest.h"
#endif

#include "uicore/BOM_UI_MultiLanguages.h"
#include "objectmodel/MultiLanguages.h"
#include "tests/config/UITestElements.h"
#include "tests/testlib/TestFiles.h"

namespace {

// Records the tree notifications that reach "/UI".
class TNotifiedUI : public TUIElement {
 public:
  void Notify(int code, int value, const std::string& text) override {
    Codes.emplace_back(code, value);
    TUIElement::Notify(code, value, text);
  }
  std::vector<std::pair<int, int>> Codes;
};

// Stands in for the options model: "/Options/Registry/Language" holds the option's value.
const char kTree[] = R"(<object>
  <ML type="ML"/>
  <Options type="bomuielement">
    <Registry type="bomuielement">
      <Language type="bomuielement" ParamValue="fr"/>
    </Registry>
  </Options>
  <Caption type="bomuielement" Text="" Hint="fallback">
    <readers><content>
      <dataflow name="Text" SourceObject="/ML" SourceParam="Greeting" TargetParam="Text"/>
      <dataflow name="Hint" type="reader_default" SourceObject="/ML" SourceParam="NoSuchText" TargetParam="Hint"/>
    </content></readers>
  </Caption>
</object>)";

std::string Language(const std::string& id, const std::string& name, const std::string& greeting) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<language id=\"" + id + "\" name=\"" + name +
         "\" original_name=\"" + name + "\">\n  <strings>\n    <string name=\"Greeting\">" + greeting +
         "</string>\n  </strings>\n</language>\n";
}

class UIMultiLanguages : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUIFrameworkClasses();
    zqtest::WriteWholeFile(Folder.Path() / "de.lng", Language("de", "German", "Hallo"));
    zqtest::WriteWholeFile(Folder.Path() / "fr.lng", Language("fr", "French", "Bonjour"));
    std::string path = Folder.Path().string();
    std::replace(path.begin(), path.end(), '/', '\\');
    GetMultiLanguages()->SetLanguagesFolder(path);
    UpdateLanguageList(nullptr);
    Root = std::make_shared<TUIElement>();
    UI = std::make_shared<TNotifiedUI>();
    UI->SetName("UI");
    Root->GetSubObjects()->Add(UI);
    LoadObjectFromString(Root, kTree);
  }
  void TearDown() override {
    if (Root->IsInitialized()) Root->Finalize();
    SetUILanguageSettingReader(nullptr);
    GetMultiLanguages()->SetLanguagesFolder("");
  }
  IBOMObjectPtr ML() { return Root->FindObject("ML"); }
  IBOMObjectPtr Caption() { return Root->FindObject("Caption"); }

#ifdef _WIN32
  // The user's language value is read where the product reads it, in a current-user key of this
  // process alone: the configuration programs that other tests run meanwhile read the real one.
  zqtest::PrivateCurrentUser User;
#endif
  zqtest::TempFolder Folder{"zqml_"};
  std::shared_ptr<TUIElement> Root;
  std::shared_ptr<TNotifiedUI> UI;
};

TEST_F(UIMultiLanguages, TextsSwitchWithTheLanguage) {
  Root->Initialize(nullptr);
  const std::string list = ML()->GetParamStr("LanguagesList");
  EXPECT_NE(list.find("de=German - German"), std::string::npos) << list;
  EXPECT_NE(list.find("fr=French - French"), std::string::npos) << list;
  // The built-in English comes first: it has no file of its own to be found by.
  EXPECT_EQ(list.rfind("en=English;", 0), 0u) << list;

  // The options reader chose French at start.
  EXPECT_EQ(ML()->GetParamStr("CurrentLanguage"), "fr");
  EXPECT_EQ(Caption()->GetParamStr("Text"), "Bonjour");
  EXPECT_EQ(Caption()->GetParamStr("Hint"), "fallback");  // a missing text keeps the reader's default
  EXPECT_TRUE(ML()->ParamExists("Greeting"));
  EXPECT_FALSE(ML()->ParamExists("NoSuchText"));

  UI->Codes.clear();
  ML()->SetParam("CurrentLanguage", Variant("de"));
  EXPECT_EQ(Caption()->GetParamStr("Text"), "Hallo");
  EXPECT_EQ(UI->Codes, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}}));

  // An identifier that no language has changes nothing, and no path is built from it.
  UI->Codes.clear();
  for (const char* id : {"xx", "..\\de", ""}) {
    ML()->SetParam("CurrentLanguage", Variant(id));
    EXPECT_EQ(ML()->GetParamStr("CurrentLanguage"), "de");
  }
  EXPECT_EQ(Caption()->GetParamStr("Text"), "Hallo");
  EXPECT_TRUE(UI->Codes.empty());
}

TEST_F(UIMultiLanguages, TheRegistryValueComesBeforeTheOptionsReader) {
#ifdef _WIN32
  ASSERT_TRUE(User.Active());
  const char* key = "SOFTWARE\\Velmora Tools\\Zelquar";
  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, key, "Language", "de"));
  std::string written;
  ASSERT_TRUE(RegistryReadString(User.Key(), key, "Language", written)) << "the value went elsewhere";
  EXPECT_EQ(written, "de");
#else
  SetUILanguageSettingReader([] { return std::optional<std::string>("de"); });
#endif
  Root->Initialize(nullptr);
  // Two switches at start: first the registry's German, then the option's French.
  EXPECT_EQ(UI->Codes, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}, {1, 1}, {1, 0}}));
  EXPECT_EQ(ML()->GetParamStr("CurrentLanguage"), "fr");
  EXPECT_EQ(Caption()->GetParamStr("Text"), "Bonjour");
}

}  // namespace
