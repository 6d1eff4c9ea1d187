// The multi-source proxy: combined params, one undo step per write, nested content proxies, list
// edits in every source, and no subscription left behind when the selection changes.
#include <gtest/gtest.h>

#include <functional>

#include "uicore/BOM_UI_MultiSourceProxy.h"
#include "tests/config/UITestElements.h"

namespace {

using namespace uitest;

// root (with an undo engine) holding two lists: first A, B, C; second B, A.
struct TSelection {
  TSelection() {
    RegisterUIFrameworkClasses();
    Root = std::make_shared<TEngineRoot>();
    Root->SetName("root");
    First = MakeList("first", {"A", "B", "C"});
    Second = MakeList("second", {"B", "A"});
    Root->GetSubObjects()->Add(First);
    Root->GetSubObjects()->Add(Second);
    Root->Initialize(nullptr);
    Proxy =
        std::dynamic_pointer_cast<TUIMultiSourceProxy>(CreateBOMObject("bomuimultisourceproxy", "selection"));
    Proxy->SetSources({First, Second});
    Proxy->Initialize(Root);
  }
  ~TSelection() {
    if (Proxy->IsInitialized()) Proxy->Finalize();
    Proxy->ReleaseSources();
    Root->Finalize();
  }
  std::shared_ptr<TEngineRoot> Root;
  std::shared_ptr<TList> First, Second;
  std::shared_ptr<TUIMultiSourceProxy> Proxy;
};

struct TCase {
  const char* Name;
  std::function<void(TSelection&)> Run;
};

const TCase kCases[] = {
    {"sources that disagree read as present and empty",
     [](TSelection& s) {
       s.First->AddParam("Flag", Variant(true), BOM_PARAM_STORED);
       s.Second->AddParam("Flag", Variant(false), BOM_PARAM_STORED);
       EXPECT_TRUE(s.Proxy->ParamExists("Flag"));
       EXPECT_TRUE(s.Proxy->GetParam("Flag", Variant(true)).IsEmpty());
       s.Second->DeleteParam("Flag");
       EXPECT_FALSE(s.Proxy->ParamExists("Flag"));
     }},
    {"one write sets every source, as one undo step, with one notification",
     [](TSelection& s) {
       s.First->AddParam("Flag", Variant(true), BOM_PARAM_STORED);
       s.Second->AddParam("Flag", Variant(false), BOM_PARAM_STORED);
       auto log = std::make_shared<TParamLog>();
       s.Proxy->AddParamListener(log);
       log->Calls.clear();
       s.Proxy->SetParam("Flag", Variant(true));
       EXPECT_TRUE(s.Second->GetParamBool("Flag", false));
       ASSERT_EQ(log->Calls.size(), 1u);
       EXPECT_EQ(log->Calls[0].first, "Flag");
       EXPECT_TRUE(log->Calls[0].second.IsEmpty());
       s.Root->Engine->Undo();
       EXPECT_FALSE(s.Second->GetParamBool("Flag", true));
       EXPECT_TRUE(s.First->GetParamBool("Flag", false));
       EXPECT_FALSE(s.Root->Engine->CanUndo());
       s.Proxy->RemoveParamListener(log.get());
     }},
    {"writing the combined value it already has changes nothing",
     [](TSelection& s) {
       s.First->AddParam("Flag", Variant(true), BOM_PARAM_STORED);
       s.Second->AddParam("Flag", Variant(true), BOM_PARAM_STORED);
       s.Proxy->SetParam("Flag", Variant(true));
       EXPECT_EQ(s.Root->Engine->GetStepCount(), 0);
     }},
    {"content lists the names all sources have, in the first source's order",
     [](TSelection& s) {
       EXPECT_EQ(Names(s.Proxy), (std::vector<std::string>{"A", "B"}));
     }},
    {"deleting through the proxy deletes in both sources as one undo step",
     [](TSelection& s) {
       s.Proxy->DeleteItem(s.Proxy->GetItem(Variant("A")));
       EXPECT_EQ(Names(s.First), (std::vector<std::string>{"B", "C"}));
       EXPECT_EQ(Names(s.Second), (std::vector<std::string>{"B"}));
       EXPECT_EQ(Names(s.Proxy), (std::vector<std::string>{"B"}));
       s.Root->Engine->Undo();
       EXPECT_EQ(Names(s.First), (std::vector<std::string>{"A", "B", "C"}));
       EXPECT_EQ(Names(s.Second), (std::vector<std::string>{"B", "A"}));
     }},
    {"a source deleting by itself removes the proxy item and writes nowhere else",
     [](TSelection& s) {
       auto shown = std::make_shared<TContentLog>();
       s.Proxy->AddContentListener(shown);
       EXPECT_EQ(s.Proxy->GetItemCount(), 2);
       s.Second->DeleteItem(s.Second->GetItem(Variant("A")));
       EXPECT_EQ(shown->Events, (std::vector<std::string>{"-A"}));
       EXPECT_EQ(Names(s.First), (std::vector<std::string>{"A", "B", "C"}));
       s.Proxy->RemoveContentListener(shown.get());
     }},
    {"contexts that differ in letter case only give the first source's",
     [](TSelection& s) {
       s.First->AddParam("ControlToContextAssignment", Variant("grid=Page1"), 0);
       s.Second->AddParam("ControlToContextAssignment", Variant("grid=PAGE1"), 0);
       EXPECT_EQ(s.Proxy->GetControlContext("grid"), "Page1");
       s.Second->SetParam("ControlToContextAssignment", Variant("grid=Page2"));
       EXPECT_EQ(s.Proxy->GetControlContext("grid"), "-undefined-");
     }},
    {"a nested proxy writes the items of that name",
     [](TSelection& s) {
       auto a = Supports<IUIElement>(s.Proxy->FindChild("A"));
       ASSERT_TRUE(a);
       a->SetParam("Value", Variant("both"));
       EXPECT_EQ(s.First->GetItem(Variant("A"))->GetParamStr("Value"), "both");
       EXPECT_EQ(s.Second->GetItem(Variant("A"))->GetParamStr("Value"), "both");
       EXPECT_EQ(s.Proxy->FindChild("C"), nullptr);
     }},
};

TEST(UIMultiSourceProxy, SelectionCases) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    TSelection selection;
    c.Run(selection);
  }
}

TEST(UIMultiSourceProxy, AChangedSelectionLeavesNoListenerInTheSources) {
  TSelection s;
  auto params = std::make_shared<TParamLog>();
  auto content = std::make_shared<TContentLog>();
  s.Proxy->AddParamListener(params);
  s.Proxy->AddContentListener(content);
  auto nested = Supports<IUIElement>(s.Proxy->FindChild("B"));
  ASSERT_TRUE(nested);
  nested->AddParamListener(params);
  auto firstB = std::dynamic_pointer_cast<TItem>(s.First->GetItem(Variant("B")));
  EXPECT_EQ(s.First->ParamListenerCount(), 1u);
  EXPECT_EQ(firstB->ParamListenerCount(), 1u);
  // The list view finalizes the old proxy; its controls may not have let go yet.
  s.Proxy->Finalize();
  s.Proxy->ReleaseSources();
  EXPECT_EQ(s.First->ParamListenerCount(), 0u);
  EXPECT_EQ(s.Second->ParamListenerCount(), 0u);
  EXPECT_EQ(s.First->ContentListenerCount(), 0u);
  EXPECT_EQ(s.Second->ContentListenerCount(), 0u);
  EXPECT_EQ(firstB->ParamListenerCount(), 0u);
}

TEST(UIMultiSourceProxy, WithoutSourcesItIsAPlainElement) {
  RegisterUIFrameworkClasses();
  auto proxy = std::make_shared<TUIMultiSourceProxy>();
  proxy->SetSources({});
  EXPECT_FALSE(proxy->HasSources());
  proxy->SetSources({nullptr});
  EXPECT_FALSE(proxy->HasSources());
  EXPECT_TRUE(proxy->ParamExists("MultiSource"));
  EXPECT_FALSE(proxy->ParamExists("Value"));
  EXPECT_EQ(proxy->GetControlContext("grid"), "-undefined-");
  EXPECT_FALSE(proxy->IsPersistable());
}

}  // namespace
