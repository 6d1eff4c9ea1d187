// The UI element: listeners, display values, the list view with unique names and list commands,
// commands and their routing, and the helpers of the element unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

#include "uicore/BOM_UI_Application.h"

#include "uicore/BOM_UI_Classes.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_Objects.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/UIRecorders.h"
#include "tests/testlib/TestFiles.h"

namespace {

using uitest::Names;
using uitest::TContentLog;
using uitest::TParamLog;

// An element that edits its own content list and computes a display value.
class TListElement : public TUIElement {
 public:
  IUIListPtr GetEditedList(const IUIElementPtr&) override { return SelfRef<IUIList>(this); }
  std::string GetDisplayValue(const IUIElementPtr& item) override {
    return item ? "value " + item->GetParamStr("Value") : std::string();
  }
  std::vector<std::string> Seen;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override {
    TUIElement::UpdateCommand(command, target);
    if (command->GetName() == "Toggle") {
      command->SetEnabled(false);
      command->SetEnabled(true);
      command->SetEnabled(false);
      command->SetResult(UI_RESULT_HANDLED);
    }
  }
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override {
    TUIElement::HandleCommand(command, target);
    if (command->GetResult() == 0) Seen.push_back(command->GetName());
  }
};

std::shared_ptr<TUIElement> Item(const std::string& name) {
  auto item = std::make_shared<TUIElement>();
  item->SetName(name);
  return item;
}

class UIElement : public ::testing::Test {
 protected:
  void SetUp() override { RegisterUIFrameworkClasses(); }
};

TEST_F(UIElement, ListenersGetTheOldValue) {
  auto element = Item("e");
  element->AddParam("Caption", Variant("old"), BOM_PARAM_STORED);
  element->Initialize(nullptr);
  auto listener = std::make_shared<TParamLog>();
  element->AddParamListener(listener);
  ASSERT_EQ(listener->Calls.size(), 1u);  // at once, with an empty name and value
  EXPECT_EQ(listener->Calls[0].first, "");
  EXPECT_TRUE(listener->Calls[0].second.IsEmpty());
  element->SetParam("Caption", Variant("new"));
  ASSERT_EQ(listener->Calls.size(), 2u);
  EXPECT_EQ(listener->Calls[1].first, "Caption");
  EXPECT_EQ(listener->Calls[1].second, Variant("old"));
  element->RemoveParamListener(listener.get());
  element->SetParam("Caption", Variant("newer"));
  EXPECT_EQ(listener->Calls.size(), 2u);
  element->Finalize();
}

TEST_F(UIElement, DisplayValueFollowsOtherParams) {
  auto element = std::make_shared<TListElement>();
  element->AddParam("DisplayValue", Variant(std::string()), 0);
  element->AddParam("Value", Variant(1), 0);
  element->Initialize(nullptr);
  EXPECT_EQ(element->GetParamStr("DisplayValue"), "value 1");  // computed at AfterInit
  element->SetParam("Value", Variant(2));
  EXPECT_EQ(element->GetParamStr("DisplayValue"), "value 2");
  element->SetParam("DisplayValue", Variant("by hand"));  // not recomputed from itself
  EXPECT_EQ(element->GetParamStr("DisplayValue"), "by hand");
  element->Finalize();
}

TEST_F(UIElement, CombinedDisplayValue) {
  auto list = Item("list");
  list->AddParam("CombinedDisplayValue", Variant("stored"), 0);
  auto a = Item("a");
  a->AddParam("Enabled", Variant(true), 0);
  list->AddContentItem(a);
  // Items whose display name equals their name take no part.
  EXPECT_EQ(list->GetItemCombinedDisplayValue(list), "");
  list->AddParam("CombiningSuspended", Variant(true), 0);
  EXPECT_EQ(list->GetItemCombinedDisplayValue(list), "stored");
}

// A failure while the combined value is computed must not stop its later refreshes.
TEST_F(UIElement, CombinedDisplayValueRecoversFromAFailure) {
  auto list = Item("list");
  list->AddParam("CombinedDisplayValue", Variant(std::string()), 0);
  auto a = Item("a");
  a->AddParam("Enabled", Variant(true), 0);
  a->AddParam("DisplayName", Variant("Alpha"), 0);
  a->AddParam("DisplayValue", Variant(std::string()), 0);
  list->AddContentItem(a);
  list->Initialize(nullptr);
  bool fail = true;
  auto action = Item("action");
  SetAgentActionFinder([&](const IBOMObjectPtr&) -> IBOMObjectPtr {
    if (fail) throw std::runtime_error("finder");
    return action;
  });
  EXPECT_THROW(list->GetItemCombinedDisplayValue(list), std::runtime_error);
  fail = false;
  a->SetParam("DisplayValue", Variant("on"));
  EXPECT_EQ(list->GetParamStr("CombinedDisplayValue"), "Alpha: on");
  SetAgentActionFinder(nullptr);
  list->Finalize();
}

TEST_F(UIElement, UniqueNamesAndListHelpers) {
  auto list = std::make_shared<TListElement>();
  list->AddContentItem(Item("NewItem 1"));
  list->AddContentItem(Item("NewItem 2"));
  EXPECT_EQ(list->MakeUniqueItemName("NewItem", 1, " ", true), "NewItem 3");
  EXPECT_EQ(list->MakeUniqueItemName("NewItem", 1, " ", false), "NewItem");
  list->AddContentItem(Item("NewItem"));
  EXPECT_EQ(list->MakeUniqueItemName("NewItem", 1, " ", false), "NewItem 3");
  EXPECT_EQ(list->MakeUniqueItemName(" Lead", 5, " ", true), "Lead 5");

  TUIElementArray array;
  InsertElementAt(array, Item("a"), -1);
  InsertElementAt(array, Item("b"), 0);
  InsertElementAt(array, Item("c"), 2);  // at the length: nothing
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0]->GetName(), "b");
  EXPECT_EQ(IndexOfPointer(array, array[1].get()), 1);
  ClearElementArray(array);
  EXPECT_TRUE(array.empty());

  auto element = Item("e");
  element->AddParam("ControlToContextAssignment", Variant("edit1=page1;Edit2=page2"), 0);
  EXPECT_EQ(element->GetControlContext("EDIT2"), "page2");
  EXPECT_EQ(element->GetControlContext("other"), "-undefined-");
}

TEST_F(UIElement, ListCommandsEditTheList) {
  auto list = std::make_shared<TListElement>();
  list->Initialize(nullptr);
  auto log = std::make_shared<TContentLog>();
  list->AddContentListener(log);
  auto added = RunAddListItemCommand(nullptr, list, false);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetName(), "NewItem 1");
  EXPECT_TRUE(added->IsInitialized());
  const std::string base = "Rule";
  RunAddListItemCommand(&base, list, false);
  RunAddListItemCommand(&base, list, false);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"NewItem 1", "Rule", "Rule 2"}));
  EXPECT_EQ(RunGetNewListItemNameCommand(&base, list), "Rule 3");

  auto rule = list->GetItem(Variant("Rule"));
  auto copy = CreateAndRunCommand(list, rule, "CopyListItem", "uicontrolcommand");
  ASSERT_EQ(copy->GetResult(), UI_RESULT_HANDLED);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"NewItem 1", "Rule", "Copy 1 of Rule", "Rule 2"}));

  CreateAndRunCommand(list, list->GetItem(Variant("NewItem 1")), "MoveUpListItem", "uicontrolcommand");
  CreateAndRunCommand(list, list->GetItem(Variant(0)), "", "uicontrolcommand");  // no name: nothing
  auto state = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "MoveUpListItem"));
  list->UpdateCommand(state, list->GetItem(Variant(0)));
  EXPECT_FALSE(state->GetEnabled());
  list->UpdateCommand(state, list->GetItem(Variant(1)));
  EXPECT_TRUE(state->GetEnabled());
  auto down = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "MoveDownListItem"));
  list->UpdateCommand(down, list->GetItem(Variant(3)));
  EXPECT_FALSE(down->GetEnabled());

  CreateAndRunCommand(list, list, "SortListDescending", "uicontrolcommand");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Rule 2", "Rule", "NewItem 1", "Copy 1 of Rule"}));
  CreateAndRunCommand(list, list, "SortListAscending", "uicontrolcommand");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Copy 1 of Rule", "NewItem 1", "Rule", "Rule 2"}));

  RunDeleteListItemCommand(list, list->GetItem(Variant("Rule")));
  EXPECT_EQ(list->IndexOfItem("Rule"), -1);
  for (int i = 0; i < list->GetItemCount(); ++i)
    list->GetItem(Variant(i))->AddParam("Enabled", Variant(true), 1);
  auto disable = CreateAndRunCommand(list, list, "DisableAllItems", "uicontrolcommand");
  EXPECT_EQ(disable->GetResult(), UI_RESULT_HANDLED);
  EXPECT_FALSE(list->GetItem(Variant(0))->GetParamBool("Enabled", true));
  EXPECT_EQ(log->Events.front(), "+NewItem 1");
  EXPECT_NE(std::find(log->Events.begin(), log->Events.end(), "-Rule"), log->Events.end());
  list->Finalize();
}

TEST_F(UIElement, AddedItemsFollowTheirLastConflictOnRequest) {
  auto list = std::make_shared<TListElement>();
  for (const char* name : {"Rule", "Other", "Rule 2", "Tail"}) list->AddContentItem(Item(name));
  list->Initialize(nullptr);
  const std::string base = "Rule";
  auto placed = RunAddListItemCommand(&base, list, true);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Rule", "Other", "Rule 2", "Rule 3", "Tail"}));
  RunAddListItemCommand(&base, list, false);
  EXPECT_EQ(list->IndexOfItem("Rule 4"), 5) << "without the request the item is appended";
  const std::string fresh = "Fresh";
  RunAddListItemCommand(&fresh, list, true);
  EXPECT_EQ(list->IndexOfItem("Fresh"), 6) << "no conflict: appended";
  list->Finalize();
}

TEST_F(UIElement, ARefusedItemIsNeitherAddedNorShown) {
  auto list = std::make_shared<TListElement>();
  list->Initialize(nullptr);
  auto log = std::make_shared<TContentLog>();
  list->AddContentListener(log);
  ASSERT_NE(list->AddItem(Item("Rule")), nullptr);
  auto twin = Item("Rule");
  EXPECT_EQ(list->AddItem(twin), nullptr);
  EXPECT_FALSE(twin->IsInitialized());
  EXPECT_FALSE(list->AddContentItem(Item("rule"))) << "names are keys without regard to case";
  EXPECT_EQ(list->GetItemCount(), 1);
  EXPECT_EQ(list->GetItem(Variant("Rule")).get(), list->GetItem(Variant(0)).get());
  EXPECT_EQ(log->Events, (std::vector<std::string>{"+Rule"}));
  list->Finalize();
}

TEST_F(UIElement, ACopyPatternWithoutPlaceholderStillFindsFreeNames) {
  auto list = std::make_shared<TListElement>();
  list->Initialize(nullptr);
  list->AddItem(Item("Rule"));
  for (int i = 0; i < 3; ++i) {
    auto copy = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "CopyListItem"));
    copy->AddParam("CopyPrefix", Variant("Duplicate of"), 0);
    list->HandleCommand(copy, list->GetItem(Variant("Rule")));
    ASSERT_EQ(copy->GetResult(), UI_RESULT_HANDLED);
  }
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Rule", "Duplicate of Rule", "Duplicate of Rule 2",
                                                   "Duplicate of Rule 3"}));
  list->Finalize();
}

TEST_F(UIElement, UnknownCommandsStayUnhandled) {
  auto element = std::make_shared<TListElement>();
  auto command = CreateAndRunCommand(element, element, "SomethingElse", "bomuicommand");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetResult(), UI_RESULT_NOT_HANDLED);
  EXPECT_EQ(CreateAndRunCommand(element, element, "x", "notregistered"), nullptr);
  EXPECT_EQ(CreateAndRunCommand(nullptr, element, "x", "bomuicommand"), nullptr);
}

TEST_F(UIElement, SearchableListAnswersThroughCommands) {
  auto list = Item("list");
  list->AddContentItem(Item("alpha"));
  list->AddContentItem(Item("beta"));
  EXPECT_EQ(list->GetSearchableItemCount(), 2);
  TSearchableItemInfo info;
  list->GetSearchableItemInfo(1, info);
  EXPECT_EQ(info.Name, "beta");
  EXPECT_EQ(info.Texts, (std::vector<std::string>{"beta", "beta"}));

  // A command that names a record address itself (as one from a document could) writes nothing.
  TSearchableItemInfo forged;
  auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "uigetsearchableiteminfo"));
  ASSERT_NE(command, nullptr);
  command->AddParam("ItemIndex", Variant(0), BOM_PARAM_STORED);
  command->AddParam("InfoPointer", Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(&forged))),
                    BOM_PARAM_STORED);
  list->HandleCommand(command, list);
  EXPECT_TRUE(forged.Name.empty());
}

// ---- Commands ----

const char kCommandsDocument[] = R"(<object>
  <commands>
    <content>
      <command name="Toggle" type="uicontrolcommand"/>
      <command name="Two" Shortcut="Ins;;Ctrl+N" MainShortcutIndex="1"/>
      <command name="Group" type="uicommandgroup">
        <commands><content>
          <command name="m1" type="uicontrolcommand"/>
          <command name="m2" Enabled="0"/>
          <command name="m3" type="uicontrolcommand"/>
        </content></commands>
      </command>
      <command name="Always" type="uicommandgroup" AlwaysEnabled="-1">
        <commands><content><command name="off" Enabled="0"/></content></commands>
      </command>
      <command name="Empty" type="uicommandgroup"/>
      <command name="Link" type="uicommandlink" Command="../Two" Caption="own"/>
      <command name="SyncLink" type="uicommandlink" Command="../Two" SyncParams=""/>
      <command name="Broken" type="uicommandlink" Command="../Missing"/>
      <command name="Dynamic" type="uicommandlink" Command="../Missing" DynamicBind="-1" Enabled="-1"/>
    </content>
  </commands>
</object>)";

class UICommands : public UIElement {
 protected:
  void SetUp() override {
    UIElement::SetUp();
    FElement = std::make_shared<TListElement>();
    LoadObjectFromString(FElement, kCommandsDocument);
    FElement->Initialize(nullptr);
  }
  void TearDown() override { FElement->Finalize(); }
  IUICommandPtr Command(const std::string& path) { return Supports<IUICommand>(FElement->FindObject(path)); }
  std::shared_ptr<TListElement> FElement;
};

TEST_F(UICommands, ShortcutsAreSplitAndShown) {
  auto two = std::dynamic_pointer_cast<TUICommand>(Command("commands/Two"));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->GetShortcutTexts(), (std::vector<std::string>{"Ins", "Ctrl+N"}));
  EXPECT_EQ(two->GetShortcuts(), (std::vector<uint16_t>{0x2D, 0x4000 | 'N'}));
  EXPECT_EQ(two->GetShortcutText(), "Ctrl+N");
  two->SetParam("MainShortcutIndex", Variant(2));
  EXPECT_EQ(two->GetShortcutText(), "");
  EXPECT_TRUE(two->IsShortCut(TUIKeyMessage{0x2D, 0}));
  EXPECT_FALSE(two->IsShortCut(TUIKeyMessage{'N', 0}));  // Ctrl is not held
  two->SetShortcut("");
  EXPECT_TRUE(two->GetShortcuts().empty());
  EXPECT_FALSE(two->IsShortCut(TUIKeyMessage{0x2D, 0}));
  two->SetShortcut("Alt+Left");
  EXPECT_TRUE(two->IsShortCut(TUIKeyMessage{0x25, 0x20000000u}));
}

TEST_F(UICommands, ElementCommandsAskTheDeclaringElement) {
  auto toggle = Command("commands/Toggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->GetParam("UIElement").AsIntf<IUIElement>(), FElement);
  auto listener = std::make_shared<TParamLog>();
  toggle->AddParamListener(listener);
  listener->Calls.clear();
  toggle->Update();
  EXPECT_FALSE(toggle->GetEnabled());
  ASSERT_EQ(listener->Calls.size(), 1u);  // three changes, one notification with the value before
  EXPECT_EQ(listener->Calls[0].first, "Enabled");
  EXPECT_EQ(listener->Calls[0].second, Variant(true));
  toggle->Execute();
  EXPECT_EQ(FElement->Seen.back(), "Toggle");
  toggle->RemoveParamListener(listener.get());
}

TEST_F(UICommands, GroupsFollowTheirMembers) {
  auto group = Command("commands/Group");
  group->Update();
  EXPECT_FALSE(group->GetEnabled());
  EXPECT_EQ(group->GetResult(), UI_RESULT_HANDLED);
  auto always = Command("commands/Always");
  always->Update();
  EXPECT_TRUE(always->GetEnabled());
  auto empty = Command("commands/Empty");
  empty->Update();
  EXPECT_TRUE(empty->GetEnabled());
  FElement->Seen.clear();
  group->Execute();  // every member, whatever its state
  EXPECT_EQ(group->GetResult(), UI_RESULT_HANDLED);
}

TEST_F(UICommands, LinksStandForOtherCommands) {
  auto link = Command("commands/Link");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->IsInitialized());
  auto two = Command("commands/Two");
  two->SetCaption("Target");
  two->SetEnabled(false);
  link->Update();
  EXPECT_FALSE(link->GetEnabled());
  EXPECT_EQ(link->GetCaption(), "own");
  auto sync = Command("commands/SyncLink");
  sync->Update();
  EXPECT_EQ(sync->GetCaption(), "Target");

  auto broken = Command("commands/Broken");
  EXPECT_FALSE(broken->IsInitialized());
  broken->Update();
  EXPECT_TRUE(broken->GetEnabled());
  auto dynamic = Command("commands/Dynamic");
  EXPECT_TRUE(dynamic->IsInitialized());
  dynamic->Update();
  EXPECT_TRUE(dynamic->GetEnabled());  // keeps its previous state
}

TEST_F(UICommands, UpdateCommandsWalksTheTree) {
  FElement->UpdateCommands();
  EXPECT_FALSE(Command("commands/Toggle")->GetEnabled());
  EXPECT_FALSE(Command("commands/Group")->GetEnabled());
}

// A command that counts its updates.
class TCountedCommand : public TUICommand {
 public:
  int Updates = 0;
  void Update() override {
    TUICommand::Update();
    ++Updates;
  }
};

std::shared_ptr<TCountedCommand> Counted(const std::string& name) {
  auto command = std::make_shared<TCountedCommand>();
  command->SetName(name);
  return command;
}

// An element whose command list holds the command.
std::shared_ptr<TUIElement> ItemWithCommand(const std::string& name, const std::shared_ptr<TCountedCommand>& command) {
  auto item = Item(name);
  std::dynamic_pointer_cast<TBOMObject>(item->CreateSubObject("bomuicommands", "commands"))->AddContentItem(command);
  return item;
}

// The walk skips what an earlier pass found without commands, so whatever brings a command there
// must make the next pass look again.
TEST_F(UIElement, ACommandArrivingWhereAPassFoundNoneIsUpdatedByTheNextPass) {
  struct TTree {
    std::shared_ptr<TCountedCommand> RootCommand = Counted("Root");
    std::shared_ptr<TUIElement> Root = ItemWithCommand("root", RootCommand);
    std::shared_ptr<TUIElement> Quiet = Item("quiet");  // an empty command list
    std::shared_ptr<TUIElement> Deep = Item("deep");
    std::function<void()> Pass = [this] { Root->UpdateCommands(); };
    TTree() {
      Quiet->CreateSubObject("bomuicommands", "commands");
      Quiet->GetContent()->Add(Deep);
      Root->GetContent()->Add(Quiet);
      Root->Initialize(nullptr);
    }
  };
  const struct {
    const char* what;
    std::function<void(TTree&, const std::shared_ptr<TCountedCommand>&)> arrive;
  } cases[] = {
      {"added to an empty command list",
       [](TTree& tree, const std::shared_ptr<TCountedCommand>& command) {
         std::dynamic_pointer_cast<TBOMObject>(tree.Quiet->GetCommands())->AddContentItem(command);
       }},
      {"on an element added below",
       [](TTree& tree, const std::shared_ptr<TCountedCommand>& command) {
         tree.Deep->AddContentItem(ItemWithCommand("new", command));
       }},
      {"on an element that takes up its command list when it is initialized",
       [](TTree& tree, const std::shared_ptr<TCountedCommand>& command) {
         auto late = ItemWithCommand("late", command);
         tree.Deep->GetContent()->Add(late);
         tree.Pass();
         EXPECT_EQ(command->Updates, 0) << "not this element's commands before it is initialized";
         late->Initialize(std::dynamic_pointer_cast<IBOMObjectOwner>(tree.Deep));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTree tree;
    tree.Pass();
    tree.Pass();
    EXPECT_EQ(tree.RootCommand->Updates, 2) << "a part with commands is walked on every pass";
    auto arriving = Counted("Arriving");
    c.arrive(tree, arriving);
    tree.Pass();
    EXPECT_EQ(arriving->Updates, 1);
    tree.Root->Finalize();
  }
}

}  // namespace

// ---- Application element ----

namespace {

class TTestApp : public TUIApplication {
 public:
  void WindowProc(TUIWindowMessage& message) override { message.Result = 1; }
  std::string GetWindowClassName() override { return "ZqTestApplicationWindow"; }
  std::string GetWindowTitle() override { return "Test application"; }
};

TEST_F(UIElement, ApplicationLoadsAndReloadsItsDocument) {
  const zqtest::TempFolder folder;
  const auto first = folder.File("app_first.xml");
  const auto second = folder.File("app_second.xml");
  std::ofstream(first) << R"(<App><One type="bomuielement" A="1"/></App>)";
  std::ofstream(second) << R"(<App><Two type="bomuielement" B="2"/></App>)";

  auto app = std::make_shared<TTestApp>();
  EXPECT_EQ(app->GetName(), "App");
  app->SetDocumentPath("");
  EXPECT_FALSE(app->IsDocumentLoaded());
  app->SetDocumentPath(first);
  EXPECT_TRUE(app->IsDocumentLoaded());
  app->Initialize(nullptr);
  auto one = app->FindObject("One");
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(one->IsInitialized());
  app->SetDocumentPath(second);  // a live application: old sub-objects go, new ones start
  EXPECT_FALSE(one->IsInitialized());
  EXPECT_EQ(app->FindObject("One"), nullptr);
  ASSERT_NE(app->FindObject("Two"), nullptr);
  EXPECT_TRUE(app->FindObject("Two")->IsInitialized());
  app->SetDocumentPath(folder.File("app_missing.xml"));
  EXPECT_FALSE(app->IsDocumentLoaded());
  EXPECT_TRUE(app->SubObjectsEmpty());
  app->Finalize();
}

#ifdef _WIN32
// Another program finds the application's window by class and title as soon as the window
// exists, though the application's procedure passes nothing on to the default one.
TEST_F(UIElement, ApplicationWindowHasItsTitleFromItsCreation) {
  auto app = std::make_shared<TTestApp>();
  ASSERT_TRUE(app->CreateHandle());
  EXPECT_EQ(::FindWindowA("ZqTestApplicationWindow", "Test application"), reinterpret_cast<HWND>(app->GetHandle()));
  app->DestroyHandle();
}
#endif

// A live application that loads another document takes the new document's commands, readers
// and writers, not those of the old one.
TEST_F(UIElement, ApplicationReloadTakesTheNewLists) {
  const zqtest::TempFolder folder;
  const auto first = folder.File("app_lists_first.xml");
  const auto second = folder.File("app_lists_second.xml");
  std::ofstream(first) << R"(<App><commands><content><command name="Old"/></content></commands></App>)";
  std::ofstream(second) << R"(<App><commands><content><command name="New"/></content></commands></App>)";

  auto app = std::make_shared<TTestApp>();
  app->SetDocumentPath(first);
  app->Initialize(nullptr);
  ASSERT_NE(app->GetCommands(), nullptr);
  EXPECT_NE(app->GetCommands()->FindObject("Old"), nullptr);
  app->SetDocumentPath(second);
  ASSERT_NE(app->GetCommands(), nullptr);
  EXPECT_EQ(app->GetCommands(), app->FindObject("commands"));
  EXPECT_NE(app->GetCommands()->FindObject("New"), nullptr);
  app->SetDocumentPath(folder.File("app_lists_missing.xml"));
  EXPECT_EQ(app->GetCommands(), nullptr);
  app->Finalize();
}

#ifdef _WIN32
TEST_F(UIElement, ApplicationHandlerWindowIsAHiddenTopLevelWindow) {
  auto app = std::make_shared<TTestApp>();
  ASSERT_TRUE(app->CreateHandle());
  HWND found = FindWindowA("ZqTestApplicationWindow", nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(found), app->GetHandle());
  EXPECT_FALSE(IsWindowVisible(found));
  EXPECT_EQ(SendMessageA(found, WM_USER + 7, 0, 0), 1);
  app->DestroyHandle();
  EXPECT_EQ(app->GetHandle(), 0u);
}
#endif

}  // namespace
