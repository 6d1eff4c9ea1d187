// The table objects and the tabular containers over stand-in widgets: inherited alignments and
// margins, sync texts, the grid built from a description, the dialog button row laid out, the
// size readers, and the group-box variant's room for its caption.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "config/controls/BOM_UI_Containers.h"
#include "config/controls/BOM_UI_Tables.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "uicore/BOM_UI_EventLog.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/UIFakeWidgets.h"

namespace {

// A widget whose text is 6 pixels a character and 13 high, with a 2-pixel frame.
class TFakeWidget : public uitest::TFakeControlWidget {
 public:
  TFakeWidget() : TFakeControlWidget({0, 0, 40, 20}, true) {}
  std::string Caption;
  void SetCaption(const std::string& c) override { Caption = c; }
  std::string GetCaption() const override { return Caption; }
  TExtent MeasureText(const std::string& t) const override { return {6 * static_cast<int>(t.size()), 13}; }
};

std::shared_ptr<TUIControl> Load(const std::string& text) {
  auto root = std::make_shared<TUIControl>();
  LoadObjectFromString(root, text);
  root->Initialize(nullptr);
  return root;
}

class UITable : public ::testing::Test {
 protected:
  std::vector<std::string> Log;
  void SetUp() override {
    RegisterUITableClasses();
    RegisterUIDataflowClasses();
    SetControlWidgetFactory([](TUIControl&) { return std::make_unique<TFakeWidget>(); });
    SetUIEventLogSink([this](const std::vector<std::string>& fields) {
      std::string line;
      for (const auto& f : fields) line += f + ";";
      Log.push_back(line);
    });
  }
  void TearDown() override {
    SetUIEventLogSink(nullptr);
    SetControlWidgetFactory(nullptr);
    SetElementDPIProvider(nullptr);
  }
  static TFakeWidget& WidgetOf(const IBOMObjectPtr& object) {
    auto control = std::dynamic_pointer_cast<TUIControl>(object);
    return *static_cast<TFakeWidget*>(control->GetVCLControl());
  }
};

const char kItems[] = R"(<UI><content><control name="panel" type="tabular">
  <table lmargin="4" tmargin="3" valign="bottom" sync="MinWidth;Height">
    <tr name="0" valign="middle" lmargin="10">
      <td name="a"/>
      <td name="b" halign="right" lmargin="2"/>
    </tr>
    <tr name="1"><td name="c"/></tr>
  </table>
  <content><control name="a"/><control name="b"/><control name="c"/></content>
</control></content></UI>)";

TEST_F(UITable, AlignmentsAndMarginsComeFromTheNearestItemThatHasThem) {
  auto root = Load(kItems);
  auto table = std::dynamic_pointer_cast<TUITable>(root->FindObject("panel/table"));
  ASSERT_TRUE(table);
  auto a = std::dynamic_pointer_cast<TUITableData>(root->FindObject("panel/table/0/a"));
  auto b = std::dynamic_pointer_cast<TUITableData>(root->FindObject("panel/table/0/b"));
  auto c = std::dynamic_pointer_cast<TUITableData>(root->FindObject("panel/table/1/c"));
  ASSERT_TRUE(a && b && c);
  struct Case {
    const char* what;
    int got, expected;
  } cases[] = {
      {"table halign without a param", table->GetHAlign(), tlStart},
      {"table valign", table->GetVAlign(), tlEnd},
      {"cell halign from the table", a->GetHAlign(), tlStart},
      {"cell valign from its row", a->GetVAlign(), tlCenter},
      {"own halign", b->GetHAlign(), tlEnd},
      {"row 1 valign from the table", c->GetVAlign(), tlEnd},
      {"cell lmargin from its row", a->GetLMargin(), 10},
      {"own lmargin", b->GetLMargin(), 2},
      {"never the table's lmargin", c->GetLMargin(), 0},
      {"table's own tmargin", table->GetTMargin(), 3},
      {"sync flags", table->GetSyncFlags(), tsMinWidth | tsHeight},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.expected) << k.what;
  // Margins follow the DPI: 10 at 144 and at 120 pixels per inch.
  for (auto [dpi, expected] : {std::pair{144, 15}, std::pair{120, 13}}) {
    SetElementDPIProvider([dpi](const IBOMObject*) { return dpi; });
    EXPECT_EQ(a->GetLMargin(), expected) << dpi;
  }
  SetElementDPIProvider(nullptr);
  root->Finalize();
}

TEST_F(UITable, SyncTextsAndAlignmentsDecideWhatTheTableWrites) {
  struct Case {
    const char* attributes;
    uint8_t flags;
  } cases[] = {
      {R"(sync="MinWidth;Height")", tsMinWidth | tsHeight},
      {R"(sync="width")", 0},
      {R"(sync="Width; Height")", tsWidth},
      {R"(halign="center" sync="Width;Height")", tsHeight},
      {R"(halign="right" sync="Width")", tsWidth},
      {R"(valign="fill" halign="justify" sync="Width;Height;MaxHeight")", tsMaxHeight},
  };
  for (const Case& k : cases) {
    auto root = Load(std::string(R"(<UI><content><control name="p" type="tabular"><table )") + k.attributes +
                     R"(><tr><td name="x"/></tr></table><content><control name="x"/></content></control></content></UI>)");
    auto table = std::dynamic_pointer_cast<TUITable>(root->FindObject("p/table"));
    ASSERT_TRUE(table) << k.attributes;
    EXPECT_EQ(table->GetSyncFlags(), k.flags) << k.attributes;
    root->Finalize();
  }
}

TEST_F(UITable, TheGridFollowsRowspansAndSkipsWhatIsNoRow) {
  auto root = Load(R"(<UI><content><control name="p" type="tabular"><table>
      <tr name="0"><td name="tall" rowspan="2"/><td name="right"/></tr>
      <tr name="1"><td name="below"/></tr>
      <td name="stray"/>
    </table>
    <content><control name="tall"/><control name="right"/><control name="below"/></content>
  </control></content></UI>)");
  auto panel = std::dynamic_pointer_cast<TUITabularContainerControl>(root->FindObject("p"));
  ASSERT_TRUE(panel);
  const TTableLayout& layout = panel->Layout();
  ASSERT_EQ(layout.RowCount(), 3) << "the skipped sub-object keeps its place as an empty row";
  ASSERT_EQ(layout.ColCount(), 2);
  EXPECT_EQ(layout.Slot(1, 0).Control, panel->FindControl("tall"));
  EXPECT_EQ(layout.Slot(1, 1).Control, panel->FindControl("below")) << "pushed right by the rowspan";
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_NE(Log[0].find("no row;stray"), std::string::npos) << Log[0];
  root->Finalize();
}

// The button row of a dialog: three buttons spread over the row, all as wide as the widest.
const char kButtonRow[] = R"(<UI><content><control name="buttons" type="tabular" Width="400">
  <table halign="justify" halignmode="even_up" hspacing="10" sync="MinWidth;MaxWidth;Width;MinHeight;Height">
    <tr><td name="okbutton"/><td name="cancelbutton"/><td name="applybutton"/></tr>
  </table>
  <content>
    <control name="okbutton" MinWidth="75" Height="23"/>
    <control name="cancelbutton" MinWidth="75" Height="23"/>
    <control name="applybutton" MinWidth="90" Height="23"/>
  </content>
</control></content></UI>)";

TEST_F(UITable, TheDialogButtonRowHasEqualColumnsThatFollowTheWidestButton) {
  auto root = Load(kButtonRow);
  auto panel = std::dynamic_pointer_cast<TUITabularContainerControl>(root->FindObject("buttons"));
  ASSERT_TRUE(panel);
  panel->ShowTree();
  const TBounds ok = WidgetOf(panel->FindObject("okbutton")).Bounds;
  const TBounds cancel = WidgetOf(panel->FindObject("cancelbutton")).Bounds;
  const TBounds apply = WidgetOf(panel->FindObject("applybutton")).Bounds;
  // even_up: every column as wide as the widest minimum, and no wider.
  EXPECT_EQ(ok, (TBounds{0, 0, 90, 23}));
  EXPECT_EQ(cancel, (TBounds{100, 0, 90, 23}));
  EXPECT_EQ(apply, (TBounds{200, 0, 90, 23}));
  EXPECT_EQ(panel->GetParam("MinWidth", Variant()).AsInteger(), 3 * 90 + 20);
  EXPECT_EQ(panel->GetParam("MaxWidth", Variant()).AsInteger(), 3 * 90 + 20);
  EXPECT_EQ(panel->GetParam("Height", Variant()).AsInteger(), 23);
  // A button that needs more room widens every column through its container.
  panel->FindObject("cancelbutton")->SetParam("MinWidth", Variant(120));
  EXPECT_EQ(WidgetOf(panel->FindObject("okbutton")).Bounds, (TBounds{0, 0, 120, 23}));
  EXPECT_EQ(WidgetOf(panel->FindObject("applybutton")).Bounds, (TBounds{260, 0, 120, 23}));
  EXPECT_EQ(panel->GetParam("MinWidth", Variant()).AsInteger(), 3 * 120 + 20);
  root->Finalize();
}

TEST_F(UITable, SizeReadersFromTheOwnerRunBeforeTheArrangePass) {
  auto root = Load(R"(<UI Width="300"><content><control name="p" type="tabular">
      <table halign="justify"><tr><td name="x"/></tr></table>
      <readers>
        <content>
          <dataflow name="w" type="reader" SourceObject=".." SourceParam="Width" TargetParam="Width"/>
        </content>
      </readers>
      <content><control name="x" Height="20"/></content>
    </control></content></UI>)");
  auto panel = std::dynamic_pointer_cast<TUITabularContainerControl>(root->FindObject("p"));
  ASSERT_TRUE(panel);
  panel->ShowTree();
  root->SetParam("Width", Variant(360));
  panel->RefreshSizeReaders(true, false);
  EXPECT_EQ(panel->GetParam("Width", Variant()).AsInteger(), 360);
  EXPECT_EQ(panel->GetFlags() & cfSizingItself, 0) << "the flag is cleared again";
  root->Finalize();
}

TEST_F(UITable, AGroupBoxKeepsRoomForItsCaption) {
  auto root = Load(R"(<UI><content><control name="g" type="tabulargroup" Caption="  T " Width="10" Height="5">
      <table><tr><td name="x"/></tr></table><content><control name="x"/></content>
    </control></content></UI>)");
  auto group = std::dynamic_pointer_cast<TUITabularGroupBoxControl>(root->FindObject("g"));
  ASSERT_TRUE(group);
  group->ShowTree();
  EXPECT_EQ(WidgetOf(group).Caption, " T ");
  const int room = 3 * 6 + 15;
  EXPECT_EQ(group->GetParam("MinWidth", Variant()).AsInteger(), room);
  EXPECT_EQ(group->GetParam("Width", Variant()).AsInteger(), room);
  EXPECT_EQ(group->GetParam("Height", Variant()).AsInteger(), 13 + 5);
  EXPECT_EQ(group->GetTopOffset(), 13 + 5) << "the first row starts below the caption";
  // A narrower width is raised to the caption's room; a wider one passes; the raised value
  // equal to the current one changes nothing.
  group->SetParam("Width", Variant(100));
  EXPECT_EQ(group->GetParam("Width", Variant()).AsInteger(), 100);
  group->SetParam("Width", Variant(5));
  EXPECT_EQ(group->GetParam("Width", Variant()).AsInteger(), room);
  group->SetParam("Width", Variant(7));
  EXPECT_EQ(group->GetParam("Width", Variant()).AsInteger(), room);
  // No maximum stays no maximum.
  group->SetParam("MaxWidth", Variant(0));
  EXPECT_EQ(group->GetParam("MaxWidth", Variant()).AsInteger(), 0);
  root->Finalize();
}

}  // namespace
