// Model objects: parameters and their flag bits, change reports up the tree, renaming, content
// edits, paths, copying and initialization.
#include <gtest/gtest.h>

#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/core/BOMPaths.h"

namespace {

// Records what the model object reports to its descendants' hooks.
class TProbe : public TBOMObject {
 public:
  std::vector<std::string> Changes;
  std::string RefusedName;
  bool FailInit = false;

  void ParamChanged(std::string_view name, const Variant&, const Variant&) override {
    Changes.emplace_back(name);
  }
  bool VerifyParamChange(std::string_view name, const Variant&, IBOMObject*,
                         const Variant& newValue) override {
    return !(name == "name" && !RefusedName.empty() && newValue.ToStringDef() == RefusedName);
  }
  void Init(const IBOMObjectOwnerPtr& owner) override {
    TBOMObject::Init(owner);
    if (FailInit) FInitialized = false;
  }
};

std::shared_ptr<TProbe> MakeProbe(const std::string& name) {
  auto probe = std::make_shared<TProbe>();
  probe->SetName(name);
  return probe;
}

class BOMObjects : public ::testing::Test {
 protected:
  void SetUp() override { RegisterBOMObjectClasses(); }
  void TearDown() override { TBOMObject::SetCenterBuild(false); }
};

TEST_F(BOMObjects, ParametersMustBeDeclaredBeforeTheyAreSet) {
  auto object = MakeProbe("x");
  object->Changes.clear();
  object->SetParam("Undeclared", Variant(1));
  EXPECT_FALSE(object->ParamExists("Undeclared"));
  EXPECT_TRUE(object->AddParam("Width", Variant(10), BOM_PARAM_STORED));
  object->SetParam("width", Variant(20));  // names ignore case
  EXPECT_EQ(object->GetParam("Width"), Variant(20));
  EXPECT_EQ(object->Changes, (std::vector<std::string>{"width"}));
  // AddParam of an existing name keeps its flags and takes the value.
  EXPECT_TRUE(object->AddParam("WIDTH", Variant(30), BOM_PARAM_NOT_COPIED));
  EXPECT_EQ(object->GetParamFlags("Width"), BOM_PARAM_STORED);
  EXPECT_EQ(object->GetParam("Width"), Variant(30));
}

TEST_F(BOMObjects, SettingTheCurrentValueDependsOnTheBuild) {
  auto object = MakeProbe("x");
  object->AddParam("Caption", Variant("a"), BOM_PARAM_STORED);
  object->Changes.clear();
  object->SetParam("Caption", Variant("a"));
  object->SetParam("Caption", Variant(std::string("a")));
  EXPECT_TRUE(object->Changes.empty());
  TBOMObject::SetCenterBuild(true);
  object->SetParam("Caption", Variant("a"));
  EXPECT_EQ(object->Changes, (std::vector<std::string>{"Caption"}));
}

TEST_F(BOMObjects, FlagBitsDecideWhatIsStoredCopiedAndRecorded) {
  auto object = MakeProbe("x");
  object->AddParam("Stored", Variant(1), BOM_PARAM_STORED);
  object->AddParam("Attribute", Variant(2), BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  object->AddParam("RunTime", Variant(3), 0);
  object->AddParam("Private", Variant(4), BOM_PARAM_STORED | BOM_PARAM_NOT_COPIED);
  EXPECT_TRUE(object->IsParamStored("Stored"));
  EXPECT_TRUE(object->IsParamStored("NAME"));  // the name is stored although its only flag is 4
  EXPECT_EQ(object->GetParamFlags("name"), BOM_PARAM_UNDO);
  EXPECT_FALSE(object->IsParamStored("RunTime"));
  EXPECT_FALSE(object->IsParamStored("Missing"));
  EXPECT_EQ(object->GetParamNames(BOM_PARAM_STORED, BOM_PARAM_STORED),
            (std::vector<std::string>{"Stored", "Attribute", "Private"}));
  EXPECT_EQ(object->GetParamNames(BOM_PARAM_UNDO, BOM_PARAM_UNDO), (std::vector<std::string>{"name"}));

  auto copy = std::make_shared<TBOMObject>();
  copy->SetName("copy");
  object->AssignTo(copy);
  EXPECT_EQ(copy->GetName(), "copy");  // "name" is never copied
  EXPECT_TRUE(copy->ParamExists("Stored"));
  EXPECT_EQ(copy->GetParamFlags("Attribute"), BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  EXPECT_TRUE(copy->ParamExists("RunTime"));
  EXPECT_FALSE(copy->ParamExists("Private"));
}

TEST_F(BOMObjects, ChangesOfStoredParamsClimbToTheRoot) {
  auto root = MakeProbe("root");
  auto middle = MakeProbe("middle");
  auto leaf = MakeProbe("leaf");
  root->GetSubObjects()->Add(middle);
  middle->AddContentItem(leaf);
  leaf->AddParam("Stored", Variant(0), BOM_PARAM_STORED);
  leaf->AddParam("Volatile", Variant(0), 0);
  root->Initialize(nullptr);
  ASSERT_TRUE(leaf->IsInitialized());

  leaf->SetParam("Volatile", Variant(1));
  EXPECT_FALSE(leaf->IsChanged());
  EXPECT_FALSE(root->IsChanged());
  leaf->SetParam("Stored", Variant(1));
  EXPECT_TRUE(leaf->IsChanged());
  EXPECT_TRUE(middle->IsChanged());
  EXPECT_TRUE(root->IsChanged());

  root->ResetChanged();
  EXPECT_FALSE(root->IsChanged() || middle->IsChanged() || leaf->IsChanged());
  middle->AddContentItem(MakeProbe("added"));  // a structural change marks the list's owners
  EXPECT_TRUE(middle->IsChanged());
  EXPECT_TRUE(root->IsChanged());
  EXPECT_FALSE(leaf->IsChanged());

  // A non-persistable source marks nothing.
  root->ResetChanged();
  leaf->SetPersistable(false);
  leaf->SetParam("Stored", Variant(2));
  EXPECT_FALSE(root->IsChanged());
  root->Finalize();
}

TEST_F(BOMObjects, RenamingKeepsTheListKeyInStep) {
  auto owner = MakeProbe("owner");
  auto a = MakeProbe("A");
  auto b = MakeProbe("B");
  owner->AddContentItem(a);
  owner->AddContentItem(b);
  owner->Initialize(nullptr);

  a->SetName("B");  // another item's name
  a->SetName("");   // empty
  EXPECT_EQ(a->GetName(), "A");
  a->SetName("C");
  EXPECT_EQ(a->GetName(), "C");
  EXPECT_EQ(owner->FindChild("C"), a);
  EXPECT_EQ(owner->FindChild("A"), nullptr);
  EXPECT_EQ(owner->GetContent()->IndexByKey("C"), 0);  // same position
  owner->Finalize();
}

TEST_F(BOMObjects, ARefusedRenameLeavesTheObjectAsItWas) {
  auto owner = MakeProbe("owner");
  auto a = MakeProbe("A");
  a->RefusedName = "Forbidden";
  owner->AddContentItem(a);
  owner->Initialize(nullptr);
  a->SetName("Forbidden");
  EXPECT_EQ(a->GetName(), "A");
  EXPECT_EQ(a->GetParam("name"), Variant("A"));
  EXPECT_EQ(owner->FindChild("A"), a);
  EXPECT_EQ(owner->FindChild("Forbidden"), nullptr);
  owner->Finalize();
}

TEST_F(BOMObjects, ContentEditsInitializeAndFinalizeItems) {
  auto owner = MakeProbe("owner");
  owner->Initialize(nullptr);
  auto a = MakeProbe("a"), b = MakeProbe("b"), c = MakeProbe("c");
  for (auto& item : {a, b, c}) owner->AddContentItem(item);
  EXPECT_TRUE(b->IsInitialized());
  EXPECT_EQ(Supports<IBOMObject>(b->GetOwner()), owner);
  owner->MoveContentItem(c.get(), 0);
  EXPECT_EQ(owner->GetContent()->GetItemAt(0), c);
  owner->DeleteContentItem(Variant("b"));
  EXPECT_FALSE(b->IsInitialized());
  EXPECT_EQ(owner->GetContent()->GetCount(), 2);
  EXPECT_EQ(owner->GetContent()->GetItemAt(1), a);
  owner->Finalize();
  EXPECT_FALSE(a->IsInitialized());
}

TEST_F(BOMObjects, AFailedChildFinalizesItsOwner) {
  auto owner = MakeProbe("owner");
  auto good = MakeProbe("good");
  auto bad = MakeProbe("bad");
  bad->FailInit = true;
  owner->GetSubObjects()->Add(good);
  owner->GetSubObjects()->Add(bad);
  owner->Initialize(nullptr);
  EXPECT_FALSE(owner->IsInitialized());
  EXPECT_FALSE(good->IsInitialized());
  EXPECT_FALSE(owner->IsActive());
}

TEST_F(BOMObjects, PathsFindObjects) {
  auto root = MakeProbe("root");
  auto rules = MakeProbe("rules");
  auto rule = MakeProbe("rule1");
  auto sibling = MakeProbe("rule2");
  auto shadow = MakeProbe("rule1");  // a sub-object of the same name as a content item
  root->GetSubObjects()->Add(rules);
  rules->AddContentItem(rule);
  rules->AddContentItem(sibling);
  rules->GetSubObjects()->Add(shadow);
  root->Initialize(nullptr);

  EXPECT_EQ(rule->FindObject("/"), root);
  EXPECT_EQ(rule->FindObject(""), rule);
  EXPECT_EQ(rule->FindObject("."), rule);
  EXPECT_EQ(rules->FindObject("rule1/"), rule);
  EXPECT_EQ(rules->FindObject("rule1"), rule);  // the content item wins
  EXPECT_EQ(rule->FindObject("../rule2"), sibling);
  EXPECT_EQ(rule->FindObject("/rules/rule2"), sibling);
  EXPECT_EQ(rule->FindObject("../missing"), nullptr);
  EXPECT_EQ(root->FindObject(".."), nullptr);
  EXPECT_EQ(rule->GetPath(), "/rules/rule1");
  EXPECT_EQ(rules->GetPath(), "/rules");
  EXPECT_EQ(root->GetPath(), "/");
  EXPECT_EQ(rule->GetRoot(), root);
  EXPECT_EQ(GetObjectPathFrom(root.get(), rule), "rules/rule1");
  EXPECT_EQ(GetObjectPathFrom(rules.get(), rule), "rule1");
  EXPECT_EQ(GetObjectPathFrom(rule.get(), rule), "");
  EXPECT_EQ(FindOwnerSupporting<TProbe>(rule), rules);
  root->Finalize();
  EXPECT_EQ(rule->GetPath(), "/");  // not initialized: a root again
}

TEST_F(BOMObjects, PathRoutines) {
  struct Case {
    const char* path;
    const char* head;
    const char* rest;
  };
  for (const Case& c : {Case{"", "", ""}, Case{"/a/b", "/", "a/b"}, Case{"a", "a", ""},
                        Case{"a/b/c", "a", "b/c"}, Case{"../x", "..", "x"}}) {
    const auto split = SplitObjectPath(c.path);
    EXPECT_EQ(split.Head, c.head) << c.path;
    EXPECT_EQ(split.Rest, c.rest) << c.path;
  }
  EXPECT_EQ(ExtractPathHead("a/b/c"), "a");
  EXPECT_EQ(ExtractPathTail("a/b/c"), "c");
  EXPECT_EQ(ExtractPathTail("c"), "c");
}

TEST_F(BOMObjects, CreationByTypeNameDeclaresFactoryParams) {
  auto object = CreateBOMObject("object{\\Caption=Close window\\Size=3}", "made");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetName(), "made");
  EXPECT_EQ(object->GetParamStr("Caption"), "Close window");
  EXPECT_EQ(object->GetParamFlags("Size"), 0);
  EXPECT_EQ(CreateBOMObject("object", "")->GetName(), "");
  EXPECT_EQ(CreateBOMObject("NoSuchType", "x"), nullptr);
}

TEST_F(BOMObjects, AssignToClonesMissingSubObjects) {
  auto source = MakeProbe("source");
  auto part = std::make_shared<TBOMObject>();
  part->SetName("part");
  part->AddParam("Value", Variant(7), BOM_PARAM_STORED);
  source->GetSubObjects()->Add(part);
  auto target = std::make_shared<TBOMObject>();
  source->AssignTo(target);
  auto copy = target->FindChild("part");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, part);
  EXPECT_EQ(copy->GetParam("Value"), Variant(7));
  EXPECT_FALSE(copy->IsInitialized());
}

TEST_F(BOMObjects, UnnamedContentItemsAreAllKept) {
  auto owner = MakeProbe("owner");
  owner->AddContentItem(std::make_shared<TBOMObject>());
  owner->AddContentItem(std::make_shared<TBOMObject>());
  owner->AddContentItem(MakeProbe("named"));
  EXPECT_EQ(owner->GetContent()->GetCount(), 3);
  EXPECT_EQ(owner->FindChild(""), nullptr);
}

}  // namespace
