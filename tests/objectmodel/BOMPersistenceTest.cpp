// Loading a document over its template library, own storage files and partial loads, and saving it
// back with only what differs from the templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include <stdexcept>

#include "uicore/BOM_UI_Classes.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/core/BOMTemplates.h"
#include "support/AnsiCodePage.h"
#include "support/XMLStorage.h"
#include "tests/testlib/TestFiles.h"

namespace fs = std::filesystem;
using zqtest::ReadWholeFile;
using zqtest::WriteWholeFile;

namespace {

// A readable picture of a tree: names, types, parameters (sorted), sub-objects (sorted), content (in
// order), one line per object.
void Dump(const IBOMObjectPtr& object, const std::string& indent, std::ostringstream& out) {
  out << indent << object->GetName() << " : " << object->GetTypeName();
  // Stored parameters only: the others are not saved.
  auto names = object->GetParamNames(BOM_PARAM_STORED, BOM_PARAM_STORED);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const auto& n : names)
    if (n != "name" && n != "OwnStorageFileName") out << " " << n << "=" << object->GetParamStr(n);
  out << "\n";
  if (!object->SubObjectsEmpty()) {
    auto subs = object->GetSubObjects();
    std::vector<IBOMObjectPtr> items;
    for (int i = 0; i < subs->GetCount(); ++i) items.push_back(subs->GetItemAt(i));
    std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a->GetName() < b->GetName(); });
    for (auto& item : items) Dump(item, indent + "  ", out);
  }
  if (!object->ContentEmpty()) {
    auto content = object->GetContent();
    for (int i = 0; i < content->GetCount(); ++i) Dump(content->GetItemAt(i), indent + "  - ", out);
  }
}

std::string Dump(const IBOMObjectPtr& object) {
  std::ostringstream out;
  Dump(object, "", out);
  return out.str();
}

std::string SaveToText(const IBOMObjectPtr& object, const std::string& rootName) {
  auto file = CreateStorageFile(rootName);
  Supports<IPersistObject>(object)->Save(Supports<IHierStorage>(file));
  std::string text;
  file->SaveToString(text);
  return text;
}

IBOMObjectPtr LoadFromText(const std::string& text) {
  auto root = std::make_shared<TBOMObject>();
  LoadObjectFromString(root, text);
  return root;
}

const char kDocument[] = R"(<App>
  <Templates>
    <content>
      <object name="RuleTemplate" Color="red">
        <params><param name="Size">10</param></params>
        <Extra type="object" Depth="1"/>
        <content>
          <object name="t1" Kind="a"/>
          <object name="t2" Kind="b"/>
        </content>
      </object>
    </content>
  </Templates>
  <Options type="object" template="RuleTemplate" ownstorage="\file=options.xml"/>
  <Partial type="object" partial_load="\file={PARTIAL}\path=Group/Target"/>
  <Rules type="object">
    <content>
      <object name="r1" template="RuleTemplate" Color="blue">
        <content>
          <object name="t2" type="-remove-"/>
          <object name="r1own" Kind="c"/>
        </content>
      </object>
      <object Note="unnamed" Empty="-unassigned-">
        <params><param name="Hidden" persistable="0">h</param></params>
      </object>
    </content>
  </Rules>
</App>)";

class BOMPersistence : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterBOMObjectClasses();
    RegisterTemplateLibraryClass();
    ReleaseTemplateList();
    FFolder = fs::temp_directory_path() /
              ("zq_bom_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
    TBOMObject::SetConfigFolder(FFolder.string());
    WriteWholeFile(FFolder / "options.xml", R"(<object Theme="dark"/>)");
    WriteWholeFile(FFolder / "other.xml",
                   R"(<Root><content><object name="Group"><content><object name="Target" Found="yes"/>)"
                   R"(</content></object></content></Root>)");
    FDocument = kDocument;
    FDocument.replace(FDocument.find("PARTIAL"), 7, (FFolder / "other.xml").string());
  }
  void TearDown() override {
    TBOMObject::SetConfigFolder("");
    ReleaseTemplateList();
    std::error_code ignored;
    fs::remove_all(FFolder, ignored);
  }

  fs::path FFolder;
  std::string FDocument;
};

TEST_F(BOMPersistence, ADocumentLoadsOverTemplatesFilesAndPartialLoads) {
  auto root = LoadFromText(FDocument);
  auto r1 = root->FindObject("Rules/r1");
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(r1->GetParamStr("Color"), "blue");  // its own value over the template's
  EXPECT_EQ(r1->GetParamStr("Size"), "10");     // inherited
  EXPECT_EQ(r1->GetParamFlags("Size"), BOM_PARAM_STORED);
  EXPECT_EQ(r1->GetParamFlags("Color"), BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  EXPECT_NE(r1->FindObject("t1"), nullptr);
  EXPECT_EQ(r1->FindObject("t2"), nullptr);  // "-remove-"
  EXPECT_EQ(r1->FindObject("r1own")->GetParamStr("Kind"), "c");
  EXPECT_EQ(r1->FindObject("Extra")->GetParamStr("Depth"), "1");

  auto options = root->FindObject("Options");
  EXPECT_EQ(options->GetParamStr("Theme"), "dark");
  EXPECT_EQ(options->GetParamStr("Color"), "red");
  EXPECT_TRUE(Supports<IBOMPersistObject>(options)->HasOwnStorage());
  EXPECT_EQ(options->GetParamFlags("OwnStorageFileName"), 0);

  EXPECT_EQ(root->FindObject("Partial")->GetParamStr("Found"), "yes");

  auto rules = root->FindObject("Rules");
  ASSERT_EQ(rules->GetContent()->GetCount(), 2);
  auto unnamed = rules->GetContent()->GetItemAt(1);
  EXPECT_EQ(unnamed->GetParamStr("Note"), "unnamed");
  EXPECT_TRUE(unnamed->ParamExists("Empty"));
  EXPECT_TRUE(unnamed->GetParam("Empty").IsEmpty());
  EXPECT_EQ(unnamed->GetParamFlags("Hidden"), 0);
}

TEST_F(BOMPersistence, SavingWritesOnlyDifferencesAndReloadsEqual) {
  auto root = LoadFromText(FDocument);
  const std::string before = Dump(root);
  const std::string text = SaveToText(root, "App");

  // Inherited values are not written; own values and the deletion are.
  auto saved = LoadStorageFromString(text);
  auto rule = saved->FindByPath("Rules/r1", "content");
  ASSERT_NE(rule, nullptr) << text;
  const std::string r1 = rule->GetXML();
  EXPECT_EQ(r1.find("Size"), std::string::npos) << r1;
  EXPECT_EQ(r1.find("t1"), std::string::npos) << r1;
  EXPECT_NE(r1.find("blue"), std::string::npos) << r1;
  EXPECT_NE(r1.find("-remove-"), std::string::npos) << r1;
  EXPECT_NE(r1.find("RuleTemplate"), std::string::npos) << r1;
  EXPECT_NE(text.find("ownstorage"), std::string::npos) << text;
  EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;  // not persistable
  EXPECT_EQ(text.find("partial_load"), std::string::npos) << text;
  // The own storage file holds the object's own values, its parent only the reference.
  EXPECT_EQ(text.find("Theme"), std::string::npos) << text;
  EXPECT_NE(ReadWholeFile(FFolder / "options.xml").find("dark"), std::string::npos);

  ReleaseTemplateList();
  auto again = LoadFromText(text);
  EXPECT_EQ(Dump(again), before);
}

TEST_F(BOMPersistence, ADeletedTemplateItemStaysDeletedAfterReload) {
  auto root = LoadFromText(FDocument);
  auto r1 = std::dynamic_pointer_cast<TBOMObject>(root->FindObject("Rules/r1"));
  r1->DeleteContentItem(Variant("t1"));
  auto extraList = r1->GetSubObjects();
  extraList->Delete(Variant("Extra"));
  const std::string text = SaveToText(root, "App");
  ReleaseTemplateList();
  auto again = LoadFromText(text);
  auto reloaded = again->FindObject("Rules/r1");
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->FindObject("t1"), nullptr) << text;
  EXPECT_EQ(reloaded->FindObject("t2"), nullptr) << text;
  EXPECT_EQ(reloaded->FindObject("Extra"), nullptr) << text;
  EXPECT_NE(reloaded->FindObject("r1own"), nullptr);
}

TEST_F(BOMPersistence, SavingAnOwnFileLeavesTheCurrentFolderAlone) {
  auto root = LoadFromText(FDocument);
  const auto current = fs::current_path();
  fs::remove(FFolder / "options.xml");
  auto options = root->FindObject("Options");
  options->SetParam("Theme", Variant("light"));
  Supports<IPersistObject>(options)->Save(nullptr);
  EXPECT_EQ(fs::current_path(), current);
  EXPECT_NE(ReadWholeFile(FFolder / "options.xml").find("light"), std::string::npos);
  EXPECT_FALSE(fs::exists(current / "options.xml") && current != FFolder);
}

TEST_F(BOMPersistence, StoredFormEdgeCases) {
  auto object = std::make_shared<TBOMObject>();
  object->SetName("object");  // the element name: no "name" attribute
  object->AddParam("Flag", Variant(true), BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  object->AddParam("Count", Variant(-1), BOM_PARAM_STORED);
  std::string text = SaveToText(object, "object");
  EXPECT_EQ(text.find("name=\"object\""), std::string::npos) << text;
  EXPECT_EQ(text.find("type="), std::string::npos) << text;
  EXPECT_NE(text.find("Flag=\"-1\""), std::string::npos) << text;  // Booleans are stored as -1/0

  auto reloaded = LoadFromText(text);
  EXPECT_EQ(reloaded->GetParam("Flag"), Variant("-1"));
  EXPECT_TRUE(reloaded->GetParamBool("Flag", false));
  EXPECT_EQ(reloaded->GetParam("Count"), Variant("-1"));

  // Relative to an equal template nothing but the element remains.
  auto tmpl = std::make_shared<TBOMObject>();
  object->AssignTo(tmpl);
  auto file = CreateStorageFile("object");
  EXPECT_FALSE(object->SaveRelative(Supports<IHierStorage>(file), tmpl.get()));
  std::string relative;
  file->SaveToString(relative);
  EXPECT_EQ(relative.find("Flag"), std::string::npos) << relative;
}

// A text the ANSI code page cannot hold (typed in the configuration program) is kept exactly
// through save and reload, as attribute and as param element; ANSI readings carry what the code
// page cannot hold as references, and read back whole. Wide text that the code page holds saves
// exactly as its ANSI text did.
TEST_F(BOMPersistence, TextsBeyondTheCodePageAreKeptAndOthersSavedAsBefore) {
  const std::wstring unicode = L"\u00DCberblick \u6771\u4EAC \xD83D\xDE80";
  auto root = LoadFromText(FDocument);
  auto r1 = root->FindObject("Rules/r1");
  r1->SetParam("Color", Variant("caf\xE9"));
  const std::string ansiText = SaveToText(root, "App");
  r1->SetParam("Color", Variant(std::wstring(L"caf\u00E9")));
  EXPECT_EQ(SaveToText(root, "App"), ansiText);

  r1->SetParam("Color", Variant(unicode));
  r1->SetParam("Size", Variant(unicode));  // a param element, from the template
  const std::string text = SaveToText(root, "App");
  ReleaseTemplateList();
  auto again = LoadFromText(text);
  auto reloaded = again->FindObject("Rules/r1");
  ASSERT_NE(reloaded, nullptr) << text;
  for (const char* name : {"Color", "Size"}) {
    EXPECT_EQ(reloaded->GetParam(name), Variant(unicode)) << name << "\n" << text;
    EXPECT_EQ(reloaded->GetParamStr(name), "\xDC" "berblick &#26481;&#20140; &#128640;") << name;
    EXPECT_EQ(AnsiTextToWide(reloaded->GetParamStr(name)), unicode) << name;
  }
  EXPECT_EQ(SaveToText(again, "App"), text);
}

TEST_F(BOMPersistence, TemplatesComeFromTheFirstLibrary) {
  EXPECT_EQ(FindTemplate("RuleTemplate"), nullptr);
  auto first =
      LoadFromText(R"(<App><Templates><content><object name="T" A="1"/></content></Templates></App>)");
  auto second =
      LoadFromText(R"(<App><Templates><content><object name="T" A="2"/></content></Templates></App>)");
  ASSERT_NE(FindTemplate("T"), nullptr);
  EXPECT_EQ(FindTemplate("T")->GetParamStr("A"), "1");
  // Initializing the library does not initialize its templates.
  auto library = std::dynamic_pointer_cast<TBOMTemplateLibrary>(first->FindObject("Templates"));
  ASSERT_NE(library, nullptr);
  library->Initialize(nullptr);
  EXPECT_TRUE(library->IsInitialized());
  EXPECT_FALSE(FindTemplate("T")->IsInitialized());
  library->Finalize();
}

// Records the order in which the flows of a library's "AutoExec" ran.
class TCountingConverter : public TUIDataConverter {
 public:
  void Convert(const Variant& source, Variant& result) override {
    Calls().push_back(GetParamStr("Tag"));
    result = source;
  }
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
};

TEST_F(BOMPersistence, AutoExecFlowsRunOnceInOrder) {
  RegisterUIFrameworkClasses();
  RegisterObjectClass<TCountingConverter>("TestCountingConverter");
  TCountingConverter::Calls().clear();
  // The library lies in a file of its own, which it loads from within its own load.
  WriteWholeFile(FFolder / "lib.xml", R"(<Templates>
    <content><object name="Data" A="1" B="" C=""/></content>
    <AutoExec type="object"><content>
      <object type="dataflow" SourceObject="../../Data" SourceParam="B" TargetObject="../../Data" TargetParam="C">
        <converter type="TestCountingConverter" Tag="second"/></object>
      <object type="dataflow" SourceObject="../../Data" SourceParam="A" TargetObject="../../Data" TargetParam="B">
        <converter type="TestCountingConverter" Tag="first"/></object>
    </content></AutoExec>
  </Templates>)");
  LoadFromText(R"(<App><Templates ownstorage="\file=lib.xml"/></App>)");
  EXPECT_EQ(TCountingConverter::Calls(), (std::vector<std::string>{"second", "first"}));
  ASSERT_NE(FindTemplate("Data"), nullptr);
  EXPECT_EQ(FindTemplate("Data")->GetParamStr("B"), "1");
  EXPECT_EQ(FindTemplate("Data")->GetParamStr("C"), "") << "the flows ran in their order, once";

  // An empty "AutoExec" runs nothing.
  TCountingConverter::Calls().clear();
  LoadFromText(R"(<App><Templates><AutoExec type="object"/></Templates></App>)");
  EXPECT_TRUE(TCountingConverter::Calls().empty());
}

// A save that fails half-way keeps the object's own file: the next save writes it again.
TEST_F(BOMPersistence, AFailedSaveKeepsTheOwnFileName) {
  struct TFailingObject : TBOMObject {
    bool Fail = true;
    void SaveCustom(const IHierStoragePtr&) override {
      if (Fail) throw std::runtime_error("save");
    }
  };
  auto object = std::make_shared<TFailingObject>();
  object->SetName("Part");
  object->AddParam("OwnStorageFileName", Variant("part.xml"), 0);
  object->AddParam("Value", Variant("v"), BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  auto file = CreateStorageFile("App");
  EXPECT_THROW(object->Save(Supports<IHierStorage>(file)), std::runtime_error);
  EXPECT_EQ(object->GetParamStr("OwnStorageFileName"), "part.xml");
  object->Fail = false;
  object->Save(Supports<IHierStorage>(file));
  EXPECT_NE(ReadWholeFile(FFolder / "part.xml").find("Value=\"v\""), std::string::npos);
}

TEST_F(BOMPersistence, PartialLoadOfAMissingPathLoadsNothing) {
  std::string text = R"(<App><Part type="object" partial_load="\file={F}\path=Group/Nothing"/></App>)";
  text.replace(text.find("{F}"), 3, "{" + (FFolder / "other.xml").string() + "}");
  auto root = LoadFromText(text);
  auto part = root->FindObject("Part");
  ASSERT_NE(part, nullptr);
  EXPECT_FALSE(part->ParamExists("Found"));
}

TEST_F(BOMPersistence, ReloadReadsTheOwnFileAgain) {
  auto root = LoadFromText(FDocument);
  auto options = Supports<IBOMPersistObject>(root->FindObject("Options"));
  WriteWholeFile(FFolder / "options.xml", R"(<object Theme="blue"/>)");
  options->Reload("", false);
  EXPECT_EQ(root->FindObject("Options")->GetParamStr("Theme"), "blue");
}

}  // namespace

namespace {

TEST_F(BOMPersistence, AnOwnFileGivenByItsFullPathIsFoundAgain) {
  const std::string path = (FFolder / "full.xml").string();
  auto root = std::make_shared<TBOMObject>();
  auto part = std::make_shared<TBOMObject>();
  part->SetName("Part");
  part->AddParam("OwnStorageFileName", Variant(path), 0);
  part->AddParam("Value", Variant("v"), BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  root->GetSubObjects()->Add(part);
  const std::string text = SaveToText(root, "App");
  auto again = LoadFromText(text);
  ASSERT_NE(again->FindObject("Part"), nullptr) << text;
  EXPECT_EQ(again->FindObject("Part")->GetParamStr("Value"), "v") << text;
}

}  // namespace
