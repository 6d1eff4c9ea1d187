// The parts of actions that need no window: operations and their image names, the publisher's
// notification (also when observers detach during it), menu-structure texts and their reader,
// and the accessibility walk over a fake element tree.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/Observers.h"
#include "hook/core/Operations.h"
#include "hook/support/AccessibleWalk.h"
#include "support/Routines.h"

using namespace hook;

namespace {

// ---- operations --------------------------------------------------------------------------

TEST(Operations, CreateOperationDerivesDownAndSmallImageNames) {
  const struct {
    const char *image, *down, *expImage, *expDown, *expSmall, *expDownSmall;
  } cases[] = {
      {"STAYONTOPOFF", "", "STAYONTOPOFF", "STAYONTOPOFF", "STAYONTOPOFF_SMALL", "STAYONTOPOFF_SMALL"},
      {"ROLLUP", "ROLLUPDOWN", "ROLLUP", "ROLLUPDOWN", "ROLLUP_SMALL", "ROLLUPDOWN_SMALL"},
      {"", "PRESSED", "", "PRESSED", "", "PRESSED_SMALL"},
      {"", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.image) + "/" + c.down);
    const auto op = CreateOperation("STAYONTOPON", c.image, c.down, "On top", 0x00020041);
    EXPECT_EQ(op->GetName(), "STAYONTOPON");
    EXPECT_EQ(op->GetImage(), c.expImage);
    EXPECT_EQ(op->GetDownImage(), c.expDown);
    EXPECT_EQ(op->GetImageSmall(), c.expSmall);
    EXPECT_EQ(op->GetDownImageSmall(), c.expDownSmall);
    EXPECT_EQ(op->GetCaption(), "On top");
    EXPECT_EQ(op->GetHotKeyInfo(), 0x00020041u);
  }
  // Set directly to the empty text, an image's small name is the bare suffix.
  const auto op = CreateOperation("A", "X", "", "", 0);
  op->SetImage("");
  EXPECT_EQ(op->GetImageSmall(), "_SMALL");
  EXPECT_EQ(op->GetDownImageSmall(), "X_SMALL");
}

TEST(Operations, ParametersAndCollection) {
  RegisterOperationClasses();
  const auto made = std::dynamic_pointer_cast<IOperation>(
      CreateItemFromString("OPERATION{\\name=ROLLUP\\Caption=Roll up\\caption=ignored\\image=R\\down_image=D}"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->GetName(), "ROLLUP");
  EXPECT_EQ(made->GetCaption(), "Roll up");  // only "Caption" so spelled
  EXPECT_EQ(made->GetImageSmall(), "R_SMALL");
  EXPECT_EQ(made->GetDownImageSmall(), "D_SMALL");

  TOperations ops;
  ops.Add(CreateOperation("STAYONTOPON", "", "", "", 0));
  ops.Add(CreateOperation("STAYONTOPOFF", "", "", "", 0));
  ops.Add(CreateOperation("stayontopon", "", "", "second", 0));  // same name: not added
  ops.Add(nullptr);
  ASSERT_EQ(ops.GetCount(), 2);
  EXPECT_EQ(ops.GetItems("StayOnTopOn")->GetName(), "STAYONTOPON");
  EXPECT_EQ(ops.GetItems(1)->GetName(), "STAYONTOPOFF");
  EXPECT_EQ(ops.GetItems("missing"), nullptr);
  EXPECT_EQ(ops.GetItems(2), nullptr);
}

// ---- publisher ---------------------------------------------------------------------------

struct TRecorder : IEAObserver {
  std::string Name;
  std::vector<std::string>* Log;
  std::function<void()> During;
  TRecorder(std::string name, std::vector<std::string>* log) : Name(std::move(name)), Log(log) {}
  void OnUpdate(const std::shared_ptr<IPublisher>& publisher) override {
    Log->push_back(Name + (publisher ? "" : "(no publisher)"));
    if (During) During();
  }
};

TEST(Publisher, NotifiesInAttachOrderWithDuplicates) {
  const auto publisher = TAbstractObject::Create<TPublisher>();
  EXPECT_EQ(publisher->GetName(), "Publisher");
  publisher->OnUpdate();  // nobody attached: nothing happens
  std::vector<std::string> log;
  auto a = std::make_shared<TRecorder>("a", &log);
  auto b = std::make_shared<TRecorder>("b", &log);
  publisher->Attach(a);
  publisher->Attach(b);
  publisher->Attach(a);
  publisher->Attach(nullptr);
  publisher->OnUpdate();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a"}));
  log.clear();
  publisher->Detach(a);  // the first entry only
  publisher->OnUpdate();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
  publisher->Done();
  log.clear();
  publisher->OnUpdate();
  EXPECT_TRUE(log.empty());
}

TEST(Publisher, ObserversMayDetachDuringANotification) {
  const struct {
    const char* name;
    int detacher;                 // whose OnUpdate detaches
    std::vector<int> detached;    // whom it detaches
    std::vector<std::string> expected;
  } cases[] = {
      {"itself", 0, {0}, {"0", "1", "2"}},
      {"a later one", 0, {2}, {"0", "1"}},
      {"an earlier one", 2, {0}, {"0", "1", "2"}},
      {"everyone", 1, {0, 1, 2}, {"0", "1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto publisher = TAbstractObject::Create<TPublisher>();
    std::vector<std::string> log;
    std::vector<std::shared_ptr<TRecorder>> observers;
    for (int i = 0; i < 3; ++i) observers.push_back(std::make_shared<TRecorder>(std::to_string(i), &log));
    for (auto& o : observers) publisher->Attach(o);
    observers[static_cast<size_t>(c.detacher)]->During = [&] {
      for (int d : c.detached) publisher->Detach(observers[static_cast<size_t>(d)]);
    };
    publisher->OnUpdate();
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(publisher->GetObservers().GetCount(), 3 - static_cast<int>(c.detached.size()));
  }
}

// ---- menu-structure texts ----------------------------------------------------------------

std::string Item(const std::string& description) {
  return "\\item={" + description + "}";
}

TEST(MenuStructure, WritersProduceTheItemTexts) {
  EXPECT_EQ(FormatMenuItem("A", "One", true, false, false),
            "\\name=A\\type=item\\Enabled=True\\checked=False\\Caption=One");
  EXPECT_EQ(FormatMenuItem("B", "a\\b=c", false, true, true),
            "\\name=B\\type=item\\Enabled=False\\checked=True\\hex_caption=615C623D63");
  EXPECT_EQ(FormatMenuSeparator("S"), "\\name=S\\type=separator");
  EXPECT_EQ(FormatSubmenu("M", "More", Item("\\name=C")), "\\name=M\\type=menu\\Caption=More\\items={\\item={\\name=C}}");
}

TEST(MenuStructure, ReaderBuildsItemsInOrder) {
  TMenuItem root;
  std::vector<std::string> clicks;
  const TMenuClick click = [&](TMenuItem& item) { clicks.push_back(item.Name); };
  const std::string text =
      Item("\\name=A\\Caption=One") + Item("\\name=B\\type=separator") + "\\unknown={x}" +
      Item(FormatMenuItem("H", "back\\slash=eq", true, true, true)) +
      Item("\\name=D\\Checked=True\\Enabled=false\\image_index=x") + Item("\\name=E\\image_index=3\\type=menubreak") +
      Item("\\name=F\\type=menubarbreak\\res_name=WINDOWALIGNIMAGES") +
      Item(FormatSubmenu("M", "More", Item(FormatMenuItem("M1", "First", true, false, false)) +
                                          Item(FormatMenuItem("M2", "Second", true, false, false))));
  FillMenuFromStructure(&root, text, click, 2);
  ASSERT_EQ(root.Count(), 7);
  EXPECT_EQ(root[0].Name, "A");
  EXPECT_EQ(root[0].Caption, "One");
  EXPECT_EQ(root[0].Kind, TMenuItemKind::Item);
  EXPECT_EQ(root[1].Kind, TMenuItemKind::Separator);
  EXPECT_EQ(root[1].Caption, "-");
  EXPECT_EQ(root[2].Caption, "back\\slash=eq");
  EXPECT_TRUE(root[2].Checked);
  EXPECT_FALSE(root[3].Checked) << "only \"checked\" sets the check mark";
  EXPECT_FALSE(root[3].Enabled);
  EXPECT_EQ(root[3].ImageIndex, -1);
  EXPECT_EQ(root[4].ImageIndex, 3);
  EXPECT_EQ(root[4].Kind, TMenuItemKind::MenuBreak);
  EXPECT_EQ(root[5].Kind, TMenuItemKind::MenuBarBreak);
  EXPECT_EQ(root[5].ResName, "WINDOWALIGNIMAGES");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(root[i].Tag, 2);

  TMenuItem& sub = root[6];
  EXPECT_EQ(sub.Caption, "More");
  ASSERT_EQ(sub.Count(), 2);
  EXPECT_FALSE(sub.OnClick) << "a submenu item has no click handler";
  ASSERT_TRUE(sub[1].OnClick);
  sub[1].OnClick(sub[1]);
  root[0].OnClick(root[0]);
  EXPECT_EQ(clicks, (std::vector<std::string>{"M2", "A"}));
  EXPECT_EQ(root.Find("M1"), &sub[0]);
}

TEST(MenuStructure, ImageListsTakeTheValuesInForceWhenLoaded) {
  TMenuItem root;
  FillMenuFromStructure(&root,
                        "\\image_list={\\res_name=FIRST\\mask_color=16777215\\width=18\\res_name=SECOND\\height=x}" +
                            Item("\\name=A\\image_index=1"),
                        nullptr, 0);
  ASSERT_TRUE(root.SubImages);
  const auto& list = *root.SubImages;
  ASSERT_EQ(list.Loads.size(), 2u);
  EXPECT_EQ(list.Loads[0].ResName, "FIRST");
  EXPECT_EQ(list.Loads[0].Width, 0);
  EXPECT_EQ(list.Loads[0].MaskColor, kNoMaskColor);
  EXPECT_EQ(list.Loads[1].Width, 18);
  EXPECT_EQ(list.Loads[1].MaskColor, 0xFFFFFFu);
  EXPECT_EQ(list.Height, 0);

  // A mask colour that is no number gives the default.
  TMenuItem other;
  FillMenuFromStructure(&other, "\\image_list={\\mask_color=white\\res_name=X}", nullptr, 0);
  EXPECT_EQ(other.SubImages->Loads.at(0).MaskColor, kNoMaskColor);
}

TEST(MenuStructure, EmptyTextOrNoParentAddsNothing) {
  TMenuItem root;
  FillMenuFromStructure(&root, "", nullptr, 0);
  FillMenuFromStructure(nullptr, Item("\\name=A"), nullptr, 0);
  EXPECT_EQ(root.Count(), 0);
}

// ---- accessibility walk ------------------------------------------------------------------

// A fake element: its own properties (id 0) and simple children by id, or child elements.
struct TFakeElement : IAccNode, std::enable_shared_from_this<TFakeElement> {
  struct Props {
    std::wstring Name;
    int32_t Role = 0;
    bool RoleIsText = false;
    uint32_t State = 0;
    TAccRect Rect{0, 0, 10, 10};
  };
  Props Self;
  std::vector<Props> Simple;                          // children addressed by id 1..n
  std::vector<std::shared_ptr<TFakeElement>> Objects;  // children of their own, after the simple ones
  uintptr_t Window = 1;

  const Props& Of(const TAccChild& child) const {
    return child.Id == 0 ? Self : Simple.at(static_cast<size_t>(child.Id - 1));
  }
  bool GetRole(const TAccChild& child, int32_t& role) override {
    if (Of(child).RoleIsText) return false;
    role = Of(child).Role;
    return true;
  }
  bool GetState(const TAccChild& child, uint32_t& state) override {
    state = Of(child).State;
    return true;
  }
  bool GetName(const TAccChild& child, std::wstring& name) override {
    name = Of(child).Name;
    return true;
  }
  bool GetLocation(const TAccChild& child, int32_t& l, int32_t& t, int32_t& w, int32_t& h) override {
    const auto& r = Of(child).Rect;
    l = r.Left, t = r.Top, w = r.Right - r.Left, h = r.Bottom - r.Top;
    return true;
  }
  bool GetWindow(uintptr_t& wnd) override {
    wnd = Window;
    return true;
  }
  int GetChildCount() override { return static_cast<int>(Simple.size() + Objects.size()); }
  std::vector<TAccChild> GetChildren(int count) override {
    std::vector<TAccChild> out;
    for (size_t i = 0; i < Simple.size(); ++i) out.push_back(TAccChild{nullptr, static_cast<int64_t>(i + 1), nullptr});
    for (auto& o : Objects) out.push_back(TAccChild{o, 0, nullptr});
    out.resize(std::min(out.size(), static_cast<size_t>(count)));
    return out;
  }
  std::shared_ptr<IAccNode> GetChildObject(const TAccChild&) override { return nullptr; }
};

std::shared_ptr<TFakeElement> Element(const std::wstring& name, int32_t role, uint32_t state = 0,
                                      TAccRect rect = {0, 0, 10, 10}) {
  auto e = std::make_shared<TFakeElement>();
  e->Self = {name, role, false, state, rect};
  return e;
}

struct TReport {
  std::string Name;
  int32_t Role, ParentRole;
  int Depth;
  bool operator==(const TReport&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TReport& r) {
  return out << r.Name << "/" << r.Role << "/" << r.ParentRole << "/" << r.Depth;
}

std::vector<TReport> Walk(const std::shared_ptr<TFakeElement>& root, TAccWalkOptions options) {
  std::vector<TReport> reports;
  WalkAccessibleNodes(root, 1, options,
                      [&](const std::wstring& name, int32_t role, int32_t parentRole, const TAccRect&, IAccNode&,
                          int depth) { reports.push_back({std::string(name.begin(), name.end()), role, parentRole, depth}); });
  return reports;
}

// client (10) > [button "Go" (43) by id, pane (16) > [text (41)], zero-size group (20) > [item (34)],
//                offscreen pane (16) > [hidden (41)], invisible pane (16) > [never (41)],
//                document (15) > [link (30)], other window (9) > [foreign (43)], string role]
std::shared_ptr<TFakeElement> FakeTree() {
  auto root = Element(L"client", 10);
  root->Simple.push_back({L"Go", 43, false, 0, {5, 5, 25, 15}});
  auto pane = Element(L"pane", 16);
  pane->Objects.push_back(Element(L"text", 41));
  auto group = Element(L"group", 20, 0, {0, 0, 0, 10});
  group->Objects.push_back(Element(L"item", 34));
  auto offscreen = Element(L"offscreen", 16, kStateOffscreen);
  offscreen->Objects.push_back(Element(L"hidden", 41));
  auto invisible = Element(L"invisible", 16, kStateInvisible);
  invisible->Objects.push_back(Element(L"never", 41));
  auto document = Element(L"document", kRoleDocument);
  document->Objects.push_back(Element(L"link", 30));
  auto foreign = Element(L"other window", 9);
  foreign->Window = 2;
  foreign->Objects.push_back(Element(L"foreign", 43));
  auto textRole = Element(L"string role", 0);
  textRole->Self.RoleIsText = true;
  root->Objects = {pane, group, offscreen, invisible, document, foreign, textRole};
  return root;
}

TEST(AccessibleWalk, ReportsVisibleElementsWithTheirParentsRoles) {
  TAccWalkOptions options;
  options.Depth = 1;
  options.ReportRoot = true;
  EXPECT_EQ(Walk(FakeTree(), options),
            (std::vector<TReport>{{"client", 10, -1, 1},
                                  {"Go", 43, 0, 1},
                                  {"pane", 16, 0, 1},
                                  {"text", 41, 16, 0},
                                  {"item", 34, 20, 0},  // the zero-width group is not reported; its item is
                                  {"document", 15, 0, 1},
                                  {"link", 30, 15, 0},
                                  {"other window", 9, 0, 1},
                                  {"string role", 0, 0, 1}}));
}

TEST(AccessibleWalk, OptionsTable) {
  auto names = [](const std::vector<TReport>& reports) {
    std::vector<std::string> out;
    for (const auto& r : reports) out.push_back(r.Name);
    return out;
  };
  const struct {
    const char* name;
    int depth;
    bool stopAtDocuments, includeOffscreen;
    std::vector<std::string> expected;
  } cases[] = {
      {"depth 0 reports only the direct children", 0, false, false,
       {"Go", "pane", "document", "other window", "string role"}},
      {"documents stop the walk", 1, true, false,
       {"Go", "pane", "text", "item", "document", "other window", "string role"}},
      {"offscreen containers on request", 1, true, true,
       {"Go", "pane", "text", "item", "hidden", "document", "other window", "string role"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAccWalkOptions options;
    options.Depth = c.depth;
    options.StopAtDocuments = c.stopAtDocuments;
    options.IncludeOffscreen = c.includeOffscreen;
    EXPECT_EQ(names(Walk(FakeTree(), options)), c.expected);
  }
}

}  // namespace
