// Copies of templates share the template's items until they are reached: a load makes only what its
// stored data reaches, a reached item is the copy an eager copy would have made, changes stay with
// the copy, and initialisation waits for the items unless something below one cannot.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/core/BOMTemplates.h"
#include "support/XMLStorage.h"

namespace {

// Rule content: shares template items. Counts the live objects and their initialisations.
class TSharing : public TBOMObject {
 public:
  TSharing() {
    FTypeName = "SHARING";
    ++Alive();
  }
  ~TSharing() override { --Alive(); }
  bool SharesTemplateItems() const override { return true; }
  void Init(const IBOMObjectOwnerPtr& owner) override {
    TBOMObject::Init(owner);
    ++Inits();
  }
  static int& Alive() {
    static int alive = 0;
    return alive;
  }
  static int& Inits() {
    static int inits = 0;
    return inits;
  }
};

// An item whose initialisation cannot wait (the default of a model object).
class TEager : public TBOMObject {
 public:
  TEager() { FTypeName = "EAGER"; }
  void Init(const IBOMObjectOwnerPtr& owner) override {
    TBOMObject::Init(owner);
    ++Inits();
  }
  static int& Inits() {
    static int inits = 0;
    return inits;
  }
};

const char kDocument[] = R"(<App>
  <Templates>
    <content>
      <object name="Rule" type="SHARING" Color="red">
        <Inner type="SHARING" Depth="1"><content><object name="i1" type="SHARING" K="x"/></content></Inner>
        <content>
          <object name="a" type="SHARING" Kind="a"/>
          <object name="b" type="SHARING" Kind="b"><content><object name="b1" type="SHARING" K="y"/></content></object>
          <object name="c" type="SHARING" Kind="c"/>
        </content>
      </object>
      <object name="Acting" type="SHARING">
        <content>
          <object name="x" type="SHARING"/>
          <object name="y" type="SHARING"><content><object name="hot" type="EAGER"/></content></object>
        </content>
      </object>
    </content>
  </Templates>
  <Rules type="object">
    <content>
      <object name="r1" type="SHARING" template="Rule"><content><object name="b" Kind="B"/></content></object>
      <object name="r2" type="SHARING" template="Rule"/>
      <object name="r3" type="SHARING" template="Acting"/>
    </content>
  </Rules>
</App>)";

// Names, types, stored parameters (sorted) and items, reaching every item.
void Dump(const IBOMObjectPtr& object, const std::string& indent, std::ostringstream& out) {
  out << indent << object->GetTypeName();
  auto names = object->GetParamNames(BOM_PARAM_STORED, BOM_PARAM_STORED);
  std::sort(names.begin(), names.end());
  for (const auto& n : names)
    if (n != "name") out << " " << n << "=" << object->GetParamStr(n);
  out << "\n";
  for (const bool content : {false, true}) {
    if (content ? object->ContentEmpty() : object->SubObjectsEmpty()) continue;
    const auto list = content ? object->GetContent() : object->GetSubObjects();
    for (int i = 0; i < list->GetCount(); ++i) {
      const auto item = list->GetItemAt(i);
      out << indent << (content ? "- " : "  ") << item->GetName() << ":";
      Dump(item, indent + "    ", out);
    }
  }
}

std::string Dump(const IBOMObjectPtr& object) {
  std::ostringstream out;
  Dump(object, "", out);
  return out.str();
}

std::shared_ptr<TBOMSimpleCollection> ContentOf(const IBOMObjectPtr& object) {
  return std::dynamic_pointer_cast<TBOMSimpleCollection>(object->GetContent());
}

std::string SaveToText(const IBOMObjectPtr& object) {
  auto file = CreateStorageFile("App");
  Supports<IPersistObject>(object)->Save(Supports<IHierStorage>(file));
  std::string text;
  file->SaveToString(text);
  return text;
}

class BOMSharedTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterBOMObjectClasses();
    RegisterTemplateLibraryClass();
    static const bool registered = [] {
      RegisterObjectClass<TSharing>("SHARING");
      RegisterObjectClass<TEager>("EAGER");
      return true;
    }();
    (void)registered;
    ReleaseTemplateList();
    TSharing::Inits() = 0;
    TEager::Inits() = 0;
  }
  void TearDown() override { ReleaseTemplateList(); }

  IBOMObjectPtr Load(const std::string& text) {
    auto root = std::make_shared<TBOMObject>();
    LoadObjectFromString(root, text);
    return root;
  }
};

TEST_F(BOMSharedTemplates, ALoadMakesOnlyWhatItsDataReaches) {
  const int before = TSharing::Alive();
  auto root = Load(kDocument);
  // The template library: 10 such objects in 2 templates. The rules: 3 copies, and r1's "b"
  // reached by its stored data; everything else below them is shared.
  EXPECT_EQ(TSharing::Alive() - before, 10 + 3 + 1);
  const auto r1 = root->FindObject("Rules/r1");
  ASSERT_NE(r1, nullptr);
  const auto items = ContentOf(r1);
  ASSERT_EQ(items->GetCount(), 3);
  EXPECT_NE(items->PendingSourceAt(0), nullptr);
  EXPECT_EQ(items->PendingSourceAt(1), nullptr);
  EXPECT_NE(items->PendingSourceAt(2), nullptr);
  EXPECT_EQ(items->ExistingItemAt(1)->GetParamStr("Kind"), "B");
  EXPECT_FALSE(r1->ContentEmpty());
  EXPECT_FALSE(r1->SubObjectsEmpty());
  EXPECT_EQ(TSharing::Alive() - before, 14) << "counting and naming items reaches none";
}

// An entry is pending exactly while it holds a template item: however the list came to hold
// other template items, no way to an entry hands out the template item itself (an edit of it
// would change every rule that shares it).
TEST_F(BOMSharedTemplates, NoWayToAnEntryHandsOutTheTemplateItem) {
  auto root = Load(kDocument);
  const auto items = ContentOf(root->FindObject("Rules/r2"));
  ASSERT_EQ(items->GetCount(), 3);
  const auto acting = FindTemplate("Acting");
  ASSERT_NE(acting, nullptr);
  const auto added = acting->GetContent()->GetItemByName("x");
  ASSERT_TRUE(added && added->IsTemplateItem());
  ASSERT_TRUE(items->Add(added));
  EXPECT_FALSE(items->GetItemByName("x")->IsTemplateItem());
  for (int i = 0; i < items->GetCount(); ++i) {
    EXPECT_FALSE(items->GetItemAt(i)->IsTemplateItem()) << i;
    EXPECT_EQ(items->PendingSourceAt(i), nullptr) << i;
  }
  EXPECT_EQ(Dump(acting->GetContent()->GetItemByName("x")), Dump(items->GetItemByName("x")));
}

TEST_F(BOMSharedTemplates, AReachedCopyIsWhatAWholeCopyWouldBeAndKeepsItsChanges) {
  auto root = Load(kDocument);
  const auto tmpl = FindTemplate("Rule");
  const auto r2 = root->FindObject("Rules/r2");
  ASSERT_NE(tmpl, nullptr);
  ASSERT_NE(r2, nullptr);
  const std::string templateDump = Dump(tmpl);
  EXPECT_EQ(Dump(r2), templateDump);
  EXPECT_EQ(Dump(r2->Clone("")), templateDump) << "a copy of a copy";

  // Changes, deletions and additions stay with the copy.
  r2->FindObject("a")->SetParam("Kind", Variant("changed"));
  r2->FindObject("Inner/i1")->SetParam("K", Variant("changed"));
  r2->GetContent()->Delete(Variant("c"));
  EXPECT_EQ(Dump(tmpl), templateDump);
  const auto r1 = root->FindObject("Rules/r1");
  EXPECT_EQ(r1->FindObject("a")->GetParamStr("Kind"), "a");
  EXPECT_EQ(r1->FindObject("Inner/i1")->GetParamStr("K"), "x");
  EXPECT_EQ(r1->FindObject("c")->GetParamStr("Kind"), "c");

  // Saved against the template, and loaded back the same.
  const std::string text = SaveToText(root);
  EXPECT_NE(text.find(R"(<object name="c" type="-remove-"/>)"), std::string::npos) << text;
  const std::string firstDump = Dump(root->FindObject("Rules"));
  ReleaseTemplateList();
  auto again = Load(text);
  EXPECT_EQ(Dump(again->FindObject("Rules")), firstDump);
  EXPECT_EQ(SaveToText(again), text);
}

TEST_F(BOMSharedTemplates, AnUnreachedCopySavesWhatAWholeCopySaves) {
  auto root = Load(kDocument);
  const std::string lazy = SaveToText(root);
  // The same document with every item reached before saving.
  auto reached = Load(kDocument);
  Dump(reached);
  EXPECT_EQ(SaveToText(reached), lazy);
  // Nothing but r1's "b" differs from the templates.
  const auto rules = lazy.substr(lazy.find(R"(name="Rules")"));
  EXPECT_NE(rules.find(R"(Kind="B")"), std::string::npos) << rules;
  EXPECT_EQ(rules.find(R"(name="a")"), std::string::npos) << rules;
  EXPECT_EQ(rules.find(R"(name="c")"), std::string::npos) << rules;
}

TEST_F(BOMSharedTemplates, InitialisationWaitsForSharedItemsUnlessOneBelowCannot) {
  auto root = Load(kDocument);
  const auto rules = root->FindObject("Rules");
  const auto r3 = rules->FindObject("r3");
  auto* slave = dynamic_cast<IBOMObjectSlave*>(rules.get());
  ASSERT_NE(slave, nullptr);
  slave->Initialize(nullptr);
  ASSERT_TRUE(rules->IsInitialized());
  // r1, r2, r3, r1's "b" (reached by the load), and r3's "y" with the item below it that cannot wait.
  EXPECT_EQ(TSharing::Inits(), 5);
  EXPECT_EQ(TEager::Inits(), 1);
  const auto items = ContentOf(r3);
  EXPECT_NE(items->PendingSourceAt(0), nullptr) << "x waits";
  EXPECT_EQ(items->PendingSourceAt(1), nullptr) << "y holds an item that cannot wait";
  EXPECT_TRUE(r3->FindObject("y/hot")->IsInitialized());

  // Notifications pass over what is still shared.
  const int alive = TSharing::Alive();
  rules->Notify(1, 2, "three");
  EXPECT_EQ(TSharing::Alive(), alive);

  // Reached later, an item is initialised with its owner.
  const auto x = r3->FindObject("x");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->IsInitialized());
  EXPECT_EQ(x->GetPath(), "/r3/x");
  EXPECT_EQ(TSharing::Inits(), 6);

  slave->Finalize();
  EXPECT_FALSE(x->IsInitialized());
  EXPECT_FALSE(r3->FindObject("y/hot")->IsInitialized());
}

TEST_F(BOMSharedTemplates, ItemsOfTheirOwnAreMergedWithTheTemplatesAsBefore) {
  // An object that has items of its own before the template is laid over keeps the eager merge.
  auto root = Load(R"(<App><Templates><content>
      <object name="T" type="SHARING"><content><object name="a" type="SHARING" Kind="a"/></content></object>
    </content></Templates></App>)");
  auto target = CreateBOMObject("SHARING", "own");
  auto own = CreateBOMObject("SHARING", "mine");
  target->GetContent()->Add(own);
  FindTemplate("T")->AssignTo(target);
  const auto items = ContentOf(target);
  ASSERT_EQ(items->GetCount(), 2);
  EXPECT_EQ(items->GetItemAt(0), own);
  EXPECT_EQ(items->GetItemAt(1)->GetParamStr("Kind"), "a");
  EXPECT_FALSE(items->GetItemAt(1)->IsTemplateItem());
  EXPECT_TRUE(FindTemplate("T")->IsTemplateItem());
}

}  // namespace
