// The edit buffer of a settings window: reading through, private copies, list edits and their
// commit, following the source, after-change commands, reopening and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "config/uimodel/BOM_UI_Transaction.h"
#include "tests/config/UITestElements.h"

namespace {

using namespace uitest;

// root/rules with the items A, B and C, and a root transaction opened on rules.
struct TTree {
  TTree() {
    RegisterUIFrameworkClasses();
    RegisterUITransactionClasses();
    Root = std::make_shared<TList>();
    Root->SetName("root");
    Rules = MakeList("rules", {"A", "B", "C"});
    Root->GetSubObjects()->Add(Rules);
    Root->Initialize(nullptr);
    Tx = std::dynamic_pointer_cast<TUITransaction>(CreateBOMObject("bomuitransaction", "rules"));
    Tx->Open(Rules);
    Tx->Initialize(nullptr);
  }
  ~TTree() {
    Tx->Close();
    if (Tx->IsInitialized()) Tx->Finalize();
    Root->Finalize();
  }
  IUIElementPtr Child(const std::string& name) { return Supports<IUIElement>(Tx->FindChild(name)); }
  IUIElementPtr Source(const std::string& name) { return Rules->GetItem(Variant(name)); }

  std::shared_ptr<TList> Root;
  std::shared_ptr<TList> Rules;
  std::shared_ptr<TUITransaction> Tx;
};

struct TCase {
  const char* Name;
  std::function<void(TTree&)> Run;
};

const TCase kCases[] = {
    {"reads through, also after the source changed",
     [](TTree& t) {
       auto a = t.Child("A");
       ASSERT_TRUE(a);
       EXPECT_EQ(a->GetParamStr("Value"), "A value");
       t.Source("A")->SetParam("Value", Variant("changed"));
       EXPECT_EQ(a->GetParamStr("Value"), "changed");
     }},
    {"close leaves the source untouched",
     [](TTree& t) {
       t.Child("A")->SetParam("Value", Variant("edited"));
       EXPECT_EQ(t.Child("A")->GetParamStr("Value"), "edited");
       EXPECT_EQ(t.Source("A")->GetParamStr("Value"), "A value");
       t.Tx->Close();
       EXPECT_EQ(t.Source("A")->GetParamStr("Value"), "A value");
     }},
    {"commit moves the value and drops the private copy",
     [](TTree& t) {
       auto a = t.Child("A");
       a->SetParam("Value", Variant("edited"));
       t.Tx->Commit();
       EXPECT_EQ(t.Source("A")->GetParamStr("Value"), "edited");
       // No private copy left: a later change of the source shows through.
       t.Source("A")->SetParam("Value", Variant("later"));
       EXPECT_EQ(a->GetParamStr("Value"), "later");
       EXPECT_TRUE(t.Tx->IsOpen());
     }},
    {"a param with flag 8 survives the commit and never reaches the source",
     [](TTree& t) {
       t.Tx->AddParam("WindowObject", Variant("window"), BOM_PARAM_NOT_COPIED);
       t.Child("B")->SetParam("Value", Variant("edited"));
       t.Tx->Commit();
       EXPECT_EQ(t.Tx->GetParamStr("WindowObject"), "window");
       EXPECT_FALSE(t.Rules->ParamExists("WindowObject"));
       EXPECT_EQ(t.Source("B")->GetParamStr("Value"), "edited");
     }},
    {"add two, delete one: counts before and after the commit",
     [](TTree& t) {
       t.Tx->AddItem(MakeItem("D"));
       auto e = t.Tx->AddItem(MakeItem("E"));
       t.Tx->DeleteItem(e);
       EXPECT_EQ(t.Tx->GetItemCount(), 4);
       EXPECT_EQ(t.Rules->GetItemCount(), 3);
       t.Tx->Commit();
       EXPECT_EQ(t.Rules->GetItemCount(), 4);
       EXPECT_EQ(t.Tx->GetItemCount(), 4);
       EXPECT_EQ(Names(t.Rules), (std::vector<std::string>{"A", "B", "C", "D"}));
     }},
    {"rename then commit",
     [](TTree& t) {
       auto b = t.Child("B");
       b->SetParam("name", Variant("B2"));
       b->SetParam("Value", Variant("renamed"));
       EXPECT_EQ(t.Source("B2"), nullptr);
       t.Tx->Commit();
       EXPECT_EQ(t.Source("B"), nullptr);
       ASSERT_TRUE(t.Source("B2"));
       EXPECT_EQ(t.Source("B2")->GetParamStr("Value"), "renamed");
     }},
    {"a deleted item stays unreachable, also after the commit",
     [](TTree& t) {
       t.Tx->DeleteItem(t.Child("C"));
       EXPECT_EQ(t.Tx->FindChild("C"), nullptr);
       EXPECT_TRUE(t.Source("C"));
       t.Tx->Commit();
       EXPECT_EQ(t.Tx->FindChild("C"), nullptr);
       EXPECT_EQ(t.Source("C"), nullptr);
     }},
    {"an item added by someone else shows, is not committed again and not undoable",
     [](TTree& t) {
       auto shown = std::make_shared<TContentLog>();
       t.Tx->AddContentListener(shown);
       EXPECT_EQ(Names(t.Tx), (std::vector<std::string>{"A", "B", "C"}));
       t.Rules->AddItem(MakeItem("Z"));
       EXPECT_EQ(shown->Events, (std::vector<std::string>{"+Z"}));
       EXPECT_EQ(t.Tx->GetItemCount(), 4);
       EXPECT_TRUE(t.Tx->FindChild("Z"));
       auto engine = std::dynamic_pointer_cast<TUIBaseUndoRedo>(t.Tx->GetUndoRedoEngine());
       ASSERT_TRUE(engine);
       EXPECT_FALSE(engine->CanUndo());
       EXPECT_EQ(t.Tx->GetLogSize(), 0);
       t.Tx->SetParam("Changed", Variant(true));
       t.Tx->Commit();
       EXPECT_EQ(t.Rules->GetItemCount(), 4);
       t.Tx->RemoveContentListener(shown.get());
     }},
    {"AfterChangeParam for every write, none during the commit",
     [](TTree& t) {
       t.Rules->AddParam("NeedAfterChangeNotifications", Variant(true), 0);
       t.Rules->AddParam("Caption", Variant("old"), BOM_PARAM_STORED);
       t.Tx->SetParam("Caption", Variant("one"));
       t.Tx->SetParam("Caption", Variant("two"));
       EXPECT_EQ(t.Rules->AfterChanges, (std::vector<std::string>{"Caption", "Caption"}));
       t.Tx->Commit();
       EXPECT_EQ(t.Rules->GetParamStr("Caption"), "two");
       // The source's own change of its switch back on is its own business; the commit sent nothing.
       EXPECT_EQ(std::count(t.Rules->AfterChanges.begin(), t.Rules->AfterChanges.end(), "Caption"), 2)
           << ::testing::PrintToString(t.Rules->AfterChanges);
       EXPECT_TRUE(t.Rules->GetParamBool("NeedAfterChangeNotifications", false));
     }},
    {"Reopen drops every pending edit",
     [](TTree& t) {
       t.Child("A")->SetParam("Value", Variant("edited"));
       t.Tx->AddItem(MakeItem("D"));
       t.Tx->DeleteItem(t.Child("B"));
       auto command = CreateAndRunCommand(t.Tx, t.Tx, "Reopen", "bomuicommand");
       ASSERT_TRUE(command);
       EXPECT_EQ(command->GetResult(), UI_RESULT_HANDLED);
       EXPECT_EQ(t.Tx->GetItemCount(), 3);
       EXPECT_EQ(Names(t.Tx), (std::vector<std::string>{"A", "B", "C"}));
       EXPECT_EQ(t.Child("A")->GetParamStr("Value"), "A value");
       EXPECT_FALSE(std::dynamic_pointer_cast<TUIBaseUndoRedo>(t.Tx->GetUndoRedoEngine())->CanUndo());
       t.Tx->Commit();
       EXPECT_EQ(Names(t.Rules), (std::vector<std::string>{"A", "B", "C"}));
     }},
    {"edits in the buffer are undone by the root's engine",
     [](TTree& t) {
       t.Child("A")->SetParam("Value", Variant("edited"));
       t.Tx->DeleteItem(t.Child("B"));
       auto engine = std::dynamic_pointer_cast<TUIBaseUndoRedo>(t.Tx->GetUndoRedoEngine());
       ASSERT_TRUE(engine);
       engine->Undo();
       engine->Undo();
       EXPECT_EQ(Names(t.Tx), (std::vector<std::string>{"A", "B", "C"}));
       EXPECT_EQ(t.Child("A")->GetParamStr("Value"), "A value");
       t.Tx->Commit();
       EXPECT_EQ(Names(t.Rules), (std::vector<std::string>{"A", "B", "C"}));
       EXPECT_EQ(t.Source("A")->GetParamStr("Value"), "A value");
     }},
};

TEST(UITransaction, EditBufferCases) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    TTree tree;
    c.Run(tree);
  }
}

TEST(UITransaction, ListensToItsSourceOnlyWhileListenedTo) {
  TTree t;
  auto a = t.Child("A");
  auto source = std::dynamic_pointer_cast<TItem>(t.Source("A"));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->ParamListenerCount(), 0u);
  auto control = std::make_shared<TParamLog>();
  auto list = std::make_shared<TContentLog>();
  a->AddParamListener(control);
  t.Tx->AddContentListener(list);
  EXPECT_EQ(source->ParamListenerCount(), 1u);
  EXPECT_EQ(t.Rules->ParamListenerCount(), 1u);
  EXPECT_EQ(t.Rules->ContentListenerCount(), 1u);

  // A source change shows in the buffer's listeners.
  control->Calls.clear();
  source->SetParam("Value", Variant("changed"));
  ASSERT_EQ(control->Calls.size(), 1u);
  EXPECT_EQ(control->Calls[0].first, "Value");

  a->RemoveParamListener(control.get());
  EXPECT_EQ(source->ParamListenerCount(), 0u);
  a->AddParamListener(control);
  // Finalized while its controls still listen: the sources let go all the same.
  t.Tx->Finalize();
  EXPECT_EQ(source->ParamListenerCount(), 0u);
  EXPECT_EQ(t.Rules->ParamListenerCount(), 0u);
  EXPECT_EQ(t.Rules->ContentListenerCount(), 0u);
}

// Items deleted from the buffer in one group come back with one undo, each with the edit it had
// before it was deleted, and the commit then changes only that edit.
TEST(UITransaction, DeletedItemsComeBackWithTheirEdits) {
  TTree t;
  auto engine = std::dynamic_pointer_cast<TUIBaseUndoRedo>(t.Tx->GetUndoRedoEngine());
  ASSERT_TRUE(engine);
  t.Child("C")->SetParam("Value", Variant("edited"));
  engine->BeginGroup();
  for (const char* name : {"C", "B", "A"}) t.Tx->DeleteItem(t.Child(name));
  engine->EndGroup();
  EXPECT_EQ(t.Tx->GetItemCount(), 0);
  engine->Undo();
  EXPECT_EQ(Names(t.Tx), (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_TRUE(t.Child("C"));
  EXPECT_EQ(t.Child("C")->GetParamStr("Value"), "edited");
  t.Tx->Commit();
  EXPECT_EQ(Names(t.Rules), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(t.Source("C")->GetParamStr("Value"), "edited");
  EXPECT_EQ(t.Source("A")->GetParamStr("Value"), "A value");
}

}  // namespace
