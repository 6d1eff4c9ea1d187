// The settings search: the index over several sources with templates, macros, prefixes and a
// filter, and the logger's Success and Fail lines.
#include <gtest/gtest.h>

#include <functional>

#include "uicore/BOM_UI_EventLog.h"
#include "uicore/BOM_UI_Search.h"
#include "objectmodel/MultiLanguages.h"
#include "tests/config/UITestElements.h"

namespace {

using namespace uitest;

IUIElementPtr Element(const IBOMObjectPtr& object) {
  return Supports<IUIElement>(object);
}

class UISearchIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUIFrameworkClasses();
    GetMultiLanguages()->SetString("Greeting", "Hello");
    Root = MakeList("root", {});
    Root->GetSubObjects()->Add(MakeList("rules", {"Snap", "Ghost", "%Greeting%"}));
    Root->GetSubObjects()->Add(MakeList("agents", {"Minimize", "Close"}));
    auto panels = std::make_shared<TSimpleSearchableList>();
    panels->SetName("panels");
    auto general = MakeItem("General");
    general->AddParam("Caption", Variant("%Greeting% page"), 0);
    general->AddParam("Keywords", Variant("general settings"), 0);
    general->AddParam("Context", Variant("page=general"), 0);
    panels->AddContentItem(general);
    Root->GetSubObjects()->Add(panels);

    Indexer = std::dynamic_pointer_cast<TUIIndexer>(CreateBOMObject("indexer", "indexer"));
    Rules = Source("Rules", "rules");
    Rules->AddParam("Context", Variant("page=rules;item=%1"), 0);
    Rules->AddParam("LateMacroExpand", Variant(false), 0);
    auto agents = Source("Agents", "agents");
    agents->AddParam("ItemPrefix", Variant("Agent"), 0);
    auto filter = agents->CreateSubObject("token_filter", "converter");
    filter->SetParam("FilteringMode", Variant("reject"));
    filter->AddParam("ValueToCheck", Variant("Close;Restore"), 0);
    auto pages = Source("Pages", "../../panels");
    pages->AddParam("RelativeToUIElement", Variant(false), 0);
    pages->AddParam("LateMacroExpand", Variant(true), 0);
    Root->GetSubObjects()->Add(Indexer);
    Root->Initialize(nullptr);
    Indexer->SetParam("UIElement", Variant(IUIElementPtr(Root)));
    Indexer->AddContentListener(Shown);
  }
  void TearDown() override {
    Indexer->RemoveContentListener(Shown.get());
    Root->Finalize();
  }
  std::shared_ptr<TUIIndexerSource> Source(const std::string& name, const std::string& path) {
    auto source = std::dynamic_pointer_cast<TUIIndexerSource>(CreateBOMObject("indexer_source", name));
    source->AddParam("SourceObject", Variant(path), 0);
    Indexer->AddContentItem(source);
    return source;
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (int i = 0; i < Indexer->GetItemCount(); ++i)
      captions.push_back(Indexer->GetItem(Variant(i))->GetParamStr("Caption"));
    return captions;
  }

  std::shared_ptr<TList> Root;
  std::shared_ptr<TUIIndexer> Indexer;
  std::shared_ptr<TUIIndexerSource> Rules;
  std::shared_ptr<TContentLog> Shown = std::make_shared<TContentLog>();
};

TEST_F(UISearchIndex, ItemsOfAllSourcesInOrder) {
  // "%%1" survives the early expansion as "%1" and takes the item's text; a macro inside an item
  // text stays as it is; the prefix goes in front; the rejected agent type is absent; the fixed list
  // brings its own captions, expanded late.
  EXPECT_EQ(Captions(),
            (std::vector<std::string>{"Snap", "Ghost", "%Greeting%", "Agent - Minimize", "Hello page"}));
  auto snap = Indexer->GetItem(Variant(0));
  EXPECT_EQ(snap->GetName(), "Rules => Snap");
  EXPECT_EQ(snap->GetParamStr("Keywords"), "Snap");
  EXPECT_EQ(snap->GetParamStr("Context"), "page=rules;item=Snap");
  EXPECT_EQ(Indexer->GetItem(Variant(3))->GetParamStr("Keywords"), "Agent Minimize");
  EXPECT_EQ(Indexer->GetItem(Variant(4))->GetParamStr("Context"), "page=general");
  EXPECT_EQ(Indexer->GetItem(Variant(5)), nullptr);
  EXPECT_EQ(Indexer->GetItem(Variant(-1)), nullptr);
}

TEST_F(UISearchIndex, AnItemsTextCannotAddToTheContextItLeadsTo) {
  auto rules = std::dynamic_pointer_cast<TUIElement>(Root->FindObject("rules"));
  ASSERT_TRUE(rules);
  rules->AddContentItem(MakeItem("Odd}\\params={\\Visible=0}"));
  Indexer->BuildSources();
  EXPECT_EQ(Indexer->GetItem(Variant(3))->GetParamStr("Caption"), "Odd}\\params={\\Visible=0}");
  EXPECT_EQ(Indexer->GetItem(Variant(3))->GetParamStr("Context"), "page=rules;item=Oddparams=Visible=0");
}

// A caption that two sources list is one row, the later source's, in its own place.
TEST_F(UISearchIndex, ACaptionTwoSourcesListIsOneRowOfTheLaterSource) {
  auto panels = std::dynamic_pointer_cast<TUIElement>(Root->FindObject("panels"));
  ASSERT_TRUE(panels);
  auto snap = MakeItem("SnapPage");
  snap->AddParam("Caption", Variant("Snap"), 0);
  snap->AddParam("Context", Variant("page=snapping"), 0);
  panels->AddContentItem(snap);
  Indexer->BuildSources();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Ghost", "%Greeting%", "Agent - Minimize", "Hello page", "Snap"}));
  EXPECT_EQ(Indexer->GetItem(Variant(4))->GetParamStr("Context"), "page=snapping");
}

TEST_F(UISearchIndex, LateExpansionReachesMacrosInItemTexts) {
  Rules->SetParam("LateMacroExpand", Variant(true));
  Indexer->BindSources();
  Indexer->BuildSources();
  EXPECT_EQ(Indexer->GetItem(Variant(2))->GetParamStr("Caption"), "Hello");
}

TEST_F(UISearchIndex, ASourceThatLostItsListKeepsNoOldItems) {
  Rules->SetParam("SourceObject", Variant("nothing/here"));
  Indexer->BindSources();
  Indexer->BuildSources();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Agent - Minimize", "Hello page"}));
}

// The window that the logger finds as "../uiwindow".
class TLoggerWindow : public TUIElement {
 public:
  IBOMObjectPtr FindChild(std::string_view name) override {
    if (name == "uiwindow") return Self();
    return TUIElement::FindChild(name);
  }
};

using TLines = std::vector<std::vector<std::string>>;

struct TLoggerScene {
  TLoggerScene() {
    RegisterUIFrameworkClasses();
    SetUIEventLogSink([this](const std::vector<std::string>& fields) { Lines.push_back(fields); });
    Root = std::make_shared<TUIElement>();
    auto ml = std::make_shared<TUIElement>();
    ml->SetName("ML");
    ml->AddParam("CurrentLanguage", Variant("en"), 0);
    Root->GetSubObjects()->Add(ml);
    Window = std::make_shared<TLoggerWindow>();
    Window->SetName("main_wnd");
    // The window names its focused control by its path ("-undefined-" for none).
    Window->AddParam("ActiveControl", Variant("-undefined-"), 0);
    Logger = CreateBOMObject("search_logger", "search_logger");
    Window->GetSubObjects()->Add(Logger);
    Root->GetSubObjects()->Add(Window);
    Results = MakeList("results", {"r1", "r2", "r3"});
    Root->GetSubObjects()->Add(Results);
    Root->Initialize(nullptr);
    auto result = MakeItem("result");
    result->AddParam("Context", Variant("page=snap;item=1"), 0);
    Logger->SetParam("UIElement", Variant(IUIElementPtr(Results)));
    Logger->SetParam("CurrentUIElement", Variant(IUIElementPtr(result)));
    Logger->SetParam("SearchPageVisible", Variant(true));
  }
  ~TLoggerScene() {
    Root->Finalize();
    SetUIEventLogSink(nullptr);
  }
  void Type(const std::string& text) { Logger->SetParam("SearchText", Variant(text)); }
  void Run(const char* command) {
    CreateAndRunCommand(Element(Logger), Element(Logger), command, "bomuicommand");
  }
  void Open() {
    Run("BeforeNavigation");
    Run("AfterNavigation");
  }

  TLines Lines;
  std::shared_ptr<TUIElement> Root;
  std::shared_ptr<TList> Results;
  std::shared_ptr<TLoggerWindow> Window;
  IBOMObjectPtr Logger;
};

std::vector<std::string> Fail(const std::string& query) {
  return {"search_logger", "Fail", "main_wnd", "en", "3", query};
}
std::vector<std::string> Success(const std::string& query, const std::string& focused = std::string()) {
  return {"search_logger", "Success", focused, "main_wnd", "page=snap_item=1", "en", "3", query};
}

TEST(UISearchLogger, Scenes) {
  const struct {
    const char* Name;
    std::function<void(TLoggerScene&)> Play;
    TLines Expected;
  } scenes[] = {
      {"typing on, then opening a result",
       [](TLoggerScene& s) {
         s.Type("sn");
         s.Type("sna");
         s.Type("snap");
         s.Open();
       },
       {Success("snap")}},
      {"a new query without opening anything",
       [](TLoggerScene& s) {
         s.Type("snap");
         s.Type("ghost");
       },
       {Fail("snap")}},
      {"leaving the search page without opening anything",
       [](TLoggerScene& s) {
         s.Type("snap");
         s.Logger->SetParam("SearchPageVisible", Variant(false));
       },
       {Fail("snap")}},
      {"the page switch of the navigation itself",
       [](TLoggerScene& s) {
         s.Type("snap");
         s.Run("BeforeNavigation");
         s.Logger->SetParam("SearchPageVisible", Variant(false));
         s.Run("AfterNavigation");
       },
       {Success("snap")}},
      {"the opened result's focused control is named",
       [](TLoggerScene& s) {
         s.Type("snap");
         s.Run("BeforeNavigation");
         s.Window->SetParam("ActiveControl", Variant("pages/snapping/snap_margin"));
         s.Run("AfterNavigation");
       },
       {Success("snap", "pages/snapping/snap_margin")}},
      {"a query can neither add fields nor break the line",
       [](TLoggerScene& s) {
         s.Type("x;Success;\r\nzql 1;y");
         s.Type("ghost");
       },
       {Fail("x_Success___zql 1_y")}},
      {"non-ASCII letters stay UTF-8",
       [](TLoggerScene& s) {
         s.Type("fen\xC3\xAAtre");
         s.Type("ghost");
       },
       {Fail("fen\xC3\xAAtre")}},
  };
  for (const auto& scene : scenes) {
    SCOPED_TRACE(scene.Name);
    TLoggerScene s;
    scene.Play(s);
    EXPECT_EQ(s.Lines, scene.Expected);
  }
}

}  // namespace
