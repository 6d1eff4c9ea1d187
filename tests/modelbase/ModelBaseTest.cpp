#include "modelbase/uModelGeneralClasses.h"

#include <gtest/gtest.h>

#include <vector>

#include "modelbase/uAgents.h"
#include "support/XMLStorage.h"
#include "tests/objectmodel/ObjectModelTestFiles.h"

#ifdef _WIN32
#include <windows.h>

#include "support/InitLog.h"
#endif
#include "tests/objectmodel/ModelStandIns.h"
#include "tests/objectmodel/ModelTestElements.h"

namespace {

using omtest::TRecordingEngine;
using omtest::TTestRoot;

class TWatcher : public TModelBaseObject {
 public:
  struct TReport {
    std::string Observed;
    std::string Name;
    std::string NewValue;
    std::string OldValue;
  };
  void SubscribedParamChanged(const IUIElementPtr& observed, const std::string& name, const Variant& newValue,
                              const Variant& oldValue) override {
    Reports.push_back({observed->GetName(), name, newValue.ToStringDef("?"), oldValue.ToStringDef("?")});
  }
  std::vector<TReport> Reports;
};

class ModelBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    omtest::RegisterModelStandIns();
    FRoot = std::make_shared<TTestRoot>();
    FRoot->SetName("root");
    FList = std::make_shared<TModelBaseObject>();
    FList->SetName("list");
    FRoot->AddContentItem(FList);
  }
  void Start() { FRoot->Initialize(nullptr); }
  std::shared_ptr<TModelBaseObject> AddItem(const std::string& name) {
    auto item = std::make_shared<TEnabledItem>();
    item->SetName(name);
    FList->AddContentItem(item);
    return item;
  }

  std::shared_ptr<TTestRoot> FRoot;
  std::shared_ptr<TModelBaseObject> FList;
};

TEST_F(ModelBaseTest, ParameterChangesAreRecordedByTheirFlags) {
  auto item = AddItem("item");
  item->AddParam("plain", Variant(std::string("a")), 0);
  item->AddParam("undo_only", Variant(std::string("a")), BOM_PARAM_UNDO);
  item->AddParam("stored", Variant(std::string("a")), BOM_PARAM_STORED);
  Start();
  TRecordingEngine& engine = *FRoot->Engine;
  for (const char* name : {"plain", "undo_only", "stored", "name"})
    item->SetParam(name, Variant(std::string("b")));
  ASSERT_EQ(engine.Steps.size(), 3u);
  EXPECT_EQ(engine.Steps[0], "param item undo_only a>b");
  EXPECT_EQ(engine.Steps[1], "param item stored a>b");
  EXPECT_EQ(engine.Steps[2], "param b name item>b") << "\"name\" carries the undo flag alone";

  // Nothing is recorded for objects that are not persistable.
  item->SetPersistable(false);
  item->SetParam("stored", Variant(std::string("c")));
  EXPECT_EQ(engine.Steps.size(), 3u);
}

#ifdef _WIN32
// Changes of stored parameters are logged while event logging is on (also when its switch is
// missing from the registry).
TEST_F(ModelBaseTest, StoredChangesAreLoggedWhileEventLoggingIsOn) {
  constexpr char kLoggerKey[] = "SOFTWARE\\Velmora Tools\\Zelquar\\Command Center\\Plugins\\EventLogger";
  RegDeleteKeyValueA(HKEY_CURRENT_USER, kLoggerKey, "Enabled");
  omtest::TempFolder folder;
  SetProcessConfigFolder(folder.Config() + "\\");
  auto item = AddItem("item");
  item->AddParam("stored", Variant(std::string("a")), BOM_PARAM_STORED);
  item->AddParam("undo_only", Variant(std::string("a")), BOM_PARAM_UNDO);
  Start();
  item->SetParam("stored", Variant(std::string("b")));
  item->SetParam("undo_only", Variant(std::string("b")));
  const std::string log = omtest::ReadWholeFile(GetInitLogPath());
  EXPECT_NE(log.find(";TEnabledItem;/list/item;ParamChanged;stored;a;b\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("undo_only"), std::string::npos) << "only stored parameters are logged";

  DWORD off = 0;
  RegSetKeyValueA(HKEY_CURRENT_USER, kLoggerKey, "Enabled", REG_DWORD, &off, sizeof(off));
  item->SetParam("stored", Variant(std::string("c")));
  EXPECT_EQ(omtest::ReadWholeFile(GetInitLogPath()), log) << "event logging switched off";
  RegDeleteKeyValueA(HKEY_CURRENT_USER, kLoggerKey, "Enabled");
  EXPECT_EQ(FRoot->Engine->Steps.size(), 3u) << "recording for undo does not depend on the log";
  SetProcessConfigFolder(std::string());
}
#endif

TEST_F(ModelBaseTest, NothingIsRecordedBeforeInitialization) {
  auto item = AddItem("item");
  item->AddParam("stored", Variant(std::string("a")), BOM_PARAM_STORED);
  item->SetParam("stored", Variant(std::string("b")));
  EXPECT_EQ(item->GetUndoRedoEngine(), nullptr);
  Start();
  EXPECT_TRUE(FRoot->Engine->Steps.empty());
  EXPECT_EQ(item->GetUndoRedoEngine(), FRoot->Engine);
}

TEST_F(ModelBaseTest, ListEditsRecordTheirNeighbour) {
  auto a = AddItem("a");
  auto b = AddItem("b");
  auto c = AddItem("c");
  Start();
  TRecordingEngine& engine = *FRoot->Engine;
  auto d = std::make_shared<TEnabledItem>();
  d->SetName("d");
  FList->AddItem(d);
  FList->MoveItem(a, c);
  FList->DeleteItem(d);  // the last item: its neighbour is the one before it
  FList->DeleteItem(b);  // any other: the one after it
  ASSERT_EQ(engine.Steps.size(), 4u);
  EXPECT_EQ(engine.Steps[0], "add list d");
  EXPECT_EQ(engine.Steps[1], "move list a next b to c");
  EXPECT_EQ(engine.Steps[2], "delete list d next a");
  EXPECT_EQ(engine.Steps[3], "delete list b next c");
  EXPECT_EQ(FList->GetItemCount(), 2);

  // Items that are not persistable are edited without records.
  auto e = std::make_shared<TEnabledItem>();
  e->SetName("e");
  e->SetPersistable(false);
  FList->AddItem(e);
  EXPECT_EQ(engine.Steps.size(), 4u);
  EXPECT_EQ(FList->GetItemCount(), 3);

  // An item whose name the list holds already is refused: no record, not initialized.
  auto twin = std::make_shared<TEnabledItem>();
  twin->SetName("a");
  EXPECT_EQ(FList->AddItem(twin), nullptr);
  EXPECT_FALSE(twin->IsInitialized());
  EXPECT_EQ(engine.Steps.size(), 4u);
  EXPECT_EQ(FList->GetItemCount(), 3);
}

TEST_F(ModelBaseTest, SessionsFollowOneParameter) {
  auto observed = AddItem("observed");
  auto watcher = std::make_shared<TWatcher>();
  watcher->SetName("watcher");
  FList->AddContentItem(watcher);
  Start();
  watcher->SubscribeToParam(observed, "Enabled");
  ASSERT_EQ(watcher->Reports.size(), 1u) << "starting a session reports the current value at once";
  EXPECT_EQ(watcher->Reports[0].Name, "Enabled");
  EXPECT_EQ(watcher->Reports[0].NewValue, "-1");
  EXPECT_EQ(watcher->Reports[0].OldValue, "");

  observed->SetParam("Enabled", Variant(false));
  ASSERT_EQ(watcher->Reports.size(), 2u);
  EXPECT_EQ(watcher->Reports[1].NewValue, "0");
  EXPECT_EQ(watcher->Reports[1].OldValue, "-1");

  observed->AddParam("other", Variant(1), BOM_PARAM_STORED);
  observed->SetParam("other", Variant(2));
  EXPECT_EQ(watcher->Reports.size(), 2u) << "other parameters are ignored";
  observed->NotifyParamListeners("", Variant());
  EXPECT_EQ(watcher->Reports.size(), 3u) << "a report without a name is forwarded";
  observed->NotifyParamListeners("enabled", Variant());
  EXPECT_EQ(watcher->Reports.size(), 3u) << "names compare case-sensitively";

  // Finalizing the owner stops its sessions.
  watcher->Finalize();
  observed->SetParam("Enabled", Variant(true));
  EXPECT_EQ(watcher->Reports.size(), 3u);
}

TEST_F(ModelBaseTest, EnabledItems) {
  auto item = AddItem("item");
  EXPECT_TRUE(item->IsParamStored("Enabled"));
  auto enabled = std::dynamic_pointer_cast<IEnabledItem>(item);
  ASSERT_TRUE(enabled);
  EXPECT_TRUE(enabled->IsEnabled());
  enabled->SetEnabled(false);
  EXPECT_FALSE(enabled->IsEnabled());
  EXPECT_EQ(item->GetParamStr("Enabled"), "0");
  item->DeleteParam("Enabled");
  EXPECT_TRUE(enabled->IsEnabled()) << "an item without the parameter is enabled";
}

TEST_F(ModelBaseTest, OwnStorageObjectsGetTheModelVersion) {
  const struct {
    const char* Stored;
    const char* Version;
  } cases[] = {
      {R"(<object ownstorage="\file=omtest_missing_file.ini"/>)", "8.15.1"},
      {R"(<object ownstorage="\file=omtest_missing_file.ini" version="7.4"/>)", "7.4"},
      {R"(<object/>)", "<none>"},
  };
  for (const auto& c : cases) {
    auto object = std::make_shared<TModelBaseObject>();
    object->Load(LoadStorageFromString(c.Stored));
    EXPECT_EQ(object->GetParamStr("version", "<none>"), c.Version) << c.Stored;
    if (object->ParamExists("version")) {
      EXPECT_EQ(object->GetParamFlags("version"), 3) << c.Stored;
    }
  }
}

}  // namespace
