// The UI controls on real windows in the virtual desktop: the tabular group box placing a dialog
// button row (native rectangles against the computed ones, after a resize and at 144 DPI), the
// group box drawn the classic way, flat splitters, splitter drags with real mouse input, drop
// targets that follow their windows, the checked reading of dropped file lists, and wheel
// scrolling of the window under the cursor.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_Containers.h"
#include "config/controls/BOM_UI_Tables.h"
#include "config/controls/UIControlWidgets.h"
#include "config/forms/Forms.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/FormsTestKit.h"
#include "tests/config/UIDescriptionForm.h"
#include "tests/testlib/WinTest.h"

using namespace formstest;
using zqtest::PumpPending;
using zqtest::PumpUntil;
using zqtest::TestWindow;

namespace {

TBounds ParamBounds(const IBOMObjectPtr& control) {
  auto get = [&](const char* name) { return control->GetParam(name, Variant(0)).ToIntegerDef(-1); };
  return {get("Left"), get("Top"), get("Width"), get("Height")};
}

HWND WindowOf(const IBOMObjectPtr& object) {
  auto control = std::dynamic_pointer_cast<TUIControl>(object);
  return control ? static_cast<HWND>(control->GetVCLControl()->NativeHandle()) : nullptr;
}

// A form that holds the root control of a description.
class TControlForm : public TDescriptionForm {
 public:
  TControlForm(const std::string& description, TBounds bounds)
      : TDescriptionForm(description, bounds, "UI controls") {}
  IBOMObjectPtr Find(const std::string& path) const { return Root->FindObject(path); }
};

class UIControlWidgets : public ::testing::Test {
 protected:
  TOleSession Ole;
  void SetUp() override {
    RegisterUITableClasses();
    InstallFormsWidgets();
    SetElementDPIProvider([](const IBOMObject*) { return 96; });
    TThemedGroupBox::SetVisualStylesAllowed(false);
  }
  void TearDown() override {
    SetControlWidgetFactory(nullptr);
    SetElementDPIProvider(nullptr);
    TThemedGroupBox::SetVisualStylesAllowed(true);
  }
};

const char kButtonGroup[] = R"(<control name="root"><content>
  <control name="buttons" type="tabulargroup" Caption="Buttons" Left="8" Top="8" Width="360" Height="60">
    <table halign="justify" halignmode="even_up" hspacing="10" lmargin="8" rmargin="8" bmargin="8"
           sync="MinWidth;MaxWidth;Width;MinHeight;Height">
      <tr><td name="okbutton"/><td name="cancelbutton"/><td name="applybutton"/></tr>
    </table>
    <content>
      <control name="okbutton" type="panel" Caption="OK" MinWidth="75" Height="23"/>
      <control name="cancelbutton" type="panel" Caption="Cancel" MinWidth="75" Height="23"/>
      <control name="applybutton" type="panel" Caption="Apply" MinWidth="75" Height="23"/>
    </content>
  </control>
</content></control>)";

TEST_F(UIControlWidgets, TheTabularGroupPlacesTheButtonRowWhereTheTableComputesIt) {
  for (int dpi : {96, 144}) {
    SetElementDPIProvider([dpi](const IBOMObject*) { return dpi; });
    TControlForm f(kButtonGroup, {40, 40, 560, 260});
    auto group = std::dynamic_pointer_cast<TUITabularGroupBoxControl>(f.Find("buttons"));
    ASSERT_TRUE(group);
    const int spacing = dpi == 144 ? 15 : 10;
    std::vector<TBounds> placed;
    for (const char* name : {"okbutton", "cancelbutton", "applybutton"}) {
      IBOMObjectPtr button = group->FindObject(name);
      ASSERT_TRUE(WindowOf(button)) << name;
      EXPECT_EQ(WindowBoundsInParent(WindowOf(button)), ParamBounds(button)) << name << " at " << dpi;
      placed.push_back(ParamBounds(button));
    }
    EXPECT_EQ(placed[0].Width, placed[1].Width);
    EXPECT_EQ(placed[1].Left - placed[0].Right(), spacing) << dpi;
    EXPECT_EQ(placed[2].Left - placed[1].Right(), spacing) << dpi;
    EXPECT_EQ(placed[0].Top, group->GetTopOffset()) << "the row starts below the caption";
    EXPECT_EQ(WindowBoundsInParent(WindowOf(group)), ParamBounds(group)) << dpi;
    // A wider button widens every column; the windows follow.
    group->FindObject("cancelbutton")->SetParam("MinWidth", Variant(dpi == 144 ? 150 : 100));
    Settle();
    for (const char* name : {"okbutton", "cancelbutton", "applybutton"}) {
      IBOMObjectPtr button = group->FindObject(name);
      EXPECT_EQ(WindowBoundsInParent(WindowOf(button)), ParamBounds(button)) << name << " after resize";
      EXPECT_EQ(ParamBounds(button).Width, dpi == 144 ? 150 : 100) << name;
    }
    EXPECT_EQ(WindowBoundsInParent(WindowOf(group)).Width, ParamBounds(group).Width);
  }
}

// Counts pixels of one colour in a rectangle.
int CountColour(const TPixels& p, RECT r, COLORREF colour) {
  const uint32_t rgb = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  int n = 0;
  for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(p.Height, r.bottom); ++y)
    for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(p.Width, r.right); ++x) n += p.At(x, y) == rgb;
  return n;
}

TEST_F(UIControlWidgets, TheClassicGroupBoxShowsItsCaptionWithBlanksAndGreysWhenDisabled) {
  TControlForm f(R"(<control name="root"><content>
      <control name="g" type="group" Caption="T" Left="10" Top="10" Width="120" Height="80"/>
    </content></control>)",
                 {40, 40, 300, 200});
  auto group = std::dynamic_pointer_cast<TUIGroupBoxControl>(f.Find("g"));
  ASSERT_TRUE(group);
  HWND window = WindowOf(group);
  EXPECT_EQ(group->GetVCLControl()->GetCaption(), " T ");
  const TExtent text = group->GetVCLControl()->MeasureText(" T ");
  EXPECT_EQ(group->GetParam("MinWidth", Variant()).AsInteger(), text.Width + 15);
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  Settle();
  const TPixels enabled = Capture(window, false);
  const RECT caption{8, 0, 8 + text.Width, text.Height};
  EXPECT_GT(CountColour(enabled, caption, ::GetSysColor(COLOR_BTNTEXT)), 0) << "the caption's glyph";
  EXPECT_EQ(CountColour(enabled, caption, ::GetSysColor(COLOR_BTNSHADOW)), 0) << "the frame stops at the caption";
  const int frameY = text.Height / 2 - 1;
  EXPECT_EQ(enabled.At(8 + text.Width + 4, frameY), ((GetRValue(::GetSysColor(COLOR_BTNSHADOW)) << 16) |
                                                     (GetGValue(::GetSysColor(COLOR_BTNSHADOW)) << 8) |
                                                     GetBValue(::GetSysColor(COLOR_BTNSHADOW))))
      << "the frame's top line right of the caption";
  group->SetParam("Enabled", Variant(false));
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  Settle();
  const TPixels disabled = Capture(window, false);
  if (::GetSysColor(COLOR_GRAYTEXT) != ::GetSysColor(COLOR_BTNTEXT)) {
    EXPECT_EQ(CountColour(disabled, caption, ::GetSysColor(COLOR_BTNTEXT)), 0);
    EXPECT_GT(CountColour(disabled, caption, ::GetSysColor(COLOR_GRAYTEXT)), 0);
  }
}

TEST_F(UIControlWidgets, FlatSplittersDrawTwoShadowLinesAlongTheBar) {
  TControlForm f(R"(<control name="root"><content>
      <control name="v" type="splitter" Align="alLeft" Width="5"/>
      <control name="h" type="splitter" Align="alTop" Height="5"/>
      <control name="rest" Align="alClient"/>
    </content></control>)",
                 {40, 40, 300, 200});
  const uint32_t shadow = [] {
    const COLORREF c = ::GetSysColor(COLOR_BTNSHADOW);
    return static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  }();
  for (auto [name, vertical] : {std::pair{"v", true}, std::pair{"h", false}}) {
    HWND bar = WindowOf(f.Find(name));
    ::RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Settle();
    const TPixels p = Capture(bar, false);
    for (int i = 0; i < 5; ++i) {
      const uint32_t got = vertical ? p.At(i, p.Height / 2) : p.At(p.Width / 2, i);
      EXPECT_EQ(got == shadow, i == 1 || i == 3) << name << " line " << i;
    }
  }
}

// A list above a bar and an editing area below it.
const char kSplitPanes[] = R"(<control name="root"><content>
  <control name="list" type="panel" Align="alTop" Height="100"/>
  <control name="bar" type="%s" Align="alTop" Height="7" ResizeStyle="%s"/>
  <control name="editor" type="panel" Align="alClient"/>
</content></control>)";

std::string Panes(const char* type, const char* style) {
  char text[1024];
  std::snprintf(text, sizeof(text), kSplitPanes, type, style);
  return text;
}

void ReleaseButton() {
  POINT p{};
  ::GetCursorPos(&p);
  SendMouse(MOUSEEVENTF_LEFTUP, p);
  Settle();
}

// Presses on the bar, moves by dy (repeating the move until the bar reports it), releases.
void DragBar(HWND bar, int dy, bool release = true) {
  if (::GetAsyncKeyState(VK_LBUTTON) < 0) ReleaseButton();
  const POINT at = CenterOf(bar);
  MoveMouse(at);
  SendMouse(MOUSEEVENTF_LEFTDOWN, at);
  auto* splitter = dynamic_cast<TSplitterBar*>(FindControl(bar));
  ASSERT_TRUE(splitter);
  ASSERT_TRUE(PumpFormsUntil([&] { return splitter->Sizing(); }));
  const POINT to{at.x, at.y + dy};
  for (int attempt = 0; attempt < 10; ++attempt) {
    SendMouse(0, to);
    POINT now{};
    if (PumpFormsUntil([&] { return ::GetCursorPos(&now) && now.y == to.y; }, std::chrono::milliseconds(300))) break;
  }
  Settle();
  if (release) {
    SendMouse(MOUSEEVENTF_LEFTUP, to);
    PumpFormsUntil([&] { return !splitter->Sizing(); });
    Settle();
  }
}

TEST_F(UIControlWidgets, ASplitterDragWritesTheNextControlsBounds) {
  TControlForm f(Panes("splitter", "rsUpdate"), {40, 40, 320, 360});
  IBOMObjectPtr list = f.Find("list"), editor = f.Find("editor");
  const TBounds before = ParamBounds(editor);
  DragBar(WindowOf(f.Find("bar")), 40);
  EXPECT_EQ(WindowBoundsInParent(WindowOf(list)).Height, 140);
  EXPECT_EQ(ParamBounds(editor), WindowBoundsInParent(WindowOf(editor))) << "written by its resize handler";
  EXPECT_EQ(ParamBounds(editor).Top, before.Top + 40);
  EXPECT_EQ(ParamBounds(editor).Height, before.Height - 40);
  // The platform's bar stops before the editing area goes below its minimum.
  DragBar(WindowOf(f.Find("bar")), 600);
  const int client = WindowBoundsInParent(WindowOf(f.Root)).Height;
  EXPECT_EQ(WindowBoundsInParent(WindowOf(list)).Height, client - 7 - 30);
}

TEST_F(UIControlWidgets, TheUnlimitedSplitterGrowsPastItsParentAndStopsAt30) {
  TControlForm f(Panes("unlimited_splitter", "rsUpdate"), {40, 40, 320, 300});
  HWND list = WindowOf(f.Find("list"));
  const int client = WindowBoundsInParent(WindowOf(f.Root)).Height;
  DragBar(WindowOf(f.Find("bar")), -200);
  EXPECT_EQ(WindowBoundsInParent(list).Height, 30) << "the minimum size, and no snapping to 0";
  EXPECT_EQ(ParamBounds(f.Find("editor")), WindowBoundsInParent(WindowOf(f.Find("editor"))));
  // Last, since the bar leaves the form: the list grows past its parent.
  DragBar(WindowOf(f.Find("bar")), client + 100);
  EXPECT_GT(WindowBoundsInParent(list).Height, client) << "no upper limit";
}

TEST_F(UIControlWidgets, EscapeDuringAPatternDragLeavesSizeAndScreenAsBefore) {
  TControlForm f(Panes("unlimited_splitter", "rsPattern"), {40, 40, 320, 300});
  HWND list = WindowOf(f.Find("list"));
  HWND frame = WindowOf(f.Root);
  const TPixels before = Capture(frame, false);
  DragBar(WindowOf(f.Find("bar")), 50, false);
  EXPECT_NE(Capture(frame, false), before) << "the pattern line shows while dragging";
  SendKeys({VK_ESCAPE});
  auto* splitter = dynamic_cast<TSplitterBar*>(FindControl(WindowOf(f.Find("bar"))));
  ASSERT_TRUE(PumpFormsUntil([&] { return !splitter->Sizing(); }));
  ReleaseButton();
  EXPECT_EQ(WindowBoundsInParent(list).Height, 100);
  EXPECT_EQ(Capture(frame, false), before);
}

// Three bands in a bar wide enough for one row.
const char kBandBar[] = R"(<control name="root"><content>
  <control name="bar" type="controlbar" Align="alTop" Height="80" RowSize="26">
    <content>
      <control name="one" type="panel" Width="60" Height="20"/>
      <control name="two" type="panel" Width="60" Height="20"/>
      <control name="three" type="panel" Width="60" Height="20"/>
    </content>
  </control>
</content></control>)";

// Presses on a band's grip, moves the mouse to a point of the bar's client area, releases.
void DragBand(TControlBarControl& bar, HWND band, POINT to) {
  if (::GetAsyncKeyState(VK_LBUTTON) < 0) ReleaseButton();
  const TBounds b = WindowBoundsInParent(band);
  POINT at{b.Left - TControlBarControl::kGripWidth / 2, b.Top + b.Height / 2};
  ::ClientToScreen(bar.WindowHandle(), &at);
  ::ClientToScreen(bar.WindowHandle(), &to);
  MoveMouse(at);
  SendMouse(MOUSEEVENTF_LEFTDOWN, at);
  ASSERT_TRUE(PumpFormsUntil([&] { return bar.Dragging(); }));
  for (int attempt = 0; attempt < 10; ++attempt) {
    SendMouse(0, to);
    POINT now{};
    if (PumpFormsUntil([&] { return ::GetCursorPos(&now) && now.x == to.x && now.y == to.y; },
                       std::chrono::milliseconds(300)))
      break;
  }
  SendMouse(MOUSEEVENTF_LEFTUP, to);
  ASSERT_TRUE(PumpFormsUntil([&] { return !bar.Dragging(); }));
  Settle();
}

TEST_F(UIControlWidgets, ABandDraggedByItsGripMovesAlongItsRowOrIntoANewOneAndTheBarStoresIt) {
  RegisterUIContainerClasses();
  TControlForm f(kBandBar, {40, 40, 400, 200});
  auto* bar = dynamic_cast<TControlBarControl*>(FindControl(WindowOf(f.Find("bar"))));
  ASSERT_TRUE(bar);
  IBOMObjectPtr one = f.Find("bar/one"), two = f.Find("bar/two"), three = f.Find("bar/three");
  ASSERT_TRUE(one && two && three);
  const int grip = TControlBarControl::kGripWidth;
  EXPECT_EQ(WindowBoundsInParent(WindowOf(one)).Left, grip);
  EXPECT_EQ(WindowBoundsInParent(WindowOf(two)).Left, grip + 60 + TControlBarControl::kBandGap + grip);
  EXPECT_EQ(bar->BandAtGrip({grip / 2, 10}), FindControl(WindowOf(one)));
  EXPECT_EQ(bar->BandAtGrip({grip + 10, 10}), nullptr) << "the band itself is no grip";

  // The last band dragged to the front of the row: the others make room, nothing overlaps.
  DragBand(*bar, WindowOf(three), {grip / 2, 12});
  std::vector<TBounds> row;
  for (const IBOMObjectPtr& band : {three, one, two}) row.push_back(WindowBoundsInParent(WindowOf(band)));
  EXPECT_EQ(row[0].Left, grip);
  for (size_t i = 1; i < row.size(); ++i) {
    EXPECT_GE(row[i].Left, row[i - 1].Right() + grip) << i;
    EXPECT_EQ(row[i].Top, row[0].Top) << "one row";
  }
  for (const IBOMObjectPtr& band : {one, two, three})
    EXPECT_EQ(ParamBounds(band), WindowBoundsInParent(WindowOf(band))) << "stored at the release";

  // The first band dragged below the row opens a second one; the first row closes up behind it.
  DragBand(*bar, WindowOf(three), {grip / 2, 26 + 13});
  EXPECT_GE(WindowBoundsInParent(WindowOf(three)).Top, 26);
  EXPECT_EQ(ParamBounds(three).Top, WindowBoundsInParent(WindowOf(three)).Top);
  EXPECT_LT(WindowBoundsInParent(WindowOf(one)).Top, 26);
  EXPECT_LT(WindowBoundsInParent(WindowOf(one)).Left, WindowBoundsInParent(WindowOf(two)).Left);
  // A drag far below the rows makes one new row, not an empty one between.
  DragBand(*bar, WindowOf(two), {grip / 2, 79});
  EXPECT_EQ(WindowBoundsInParent(WindowOf(two)).Top / 26, 2);

  // The menu keeps the last visible band: the bar hides two bands, the third cannot go.
  auto control = std::dynamic_pointer_cast<TUIControlBar>(f.Find("bar"));
  control->ToggleBand("one");
  control->ToggleBand("two");
  const auto items = control->BandMenuItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FALSE(items[2].Enabled) << "the only visible band";
  EXPECT_TRUE(items[0].Enabled && !items[0].Checked);
  EXPECT_EQ(WindowBoundsInParent(WindowOf(three)).Top / 26, 0) << "the rows close up behind hidden bands";
}

// The cursor the parent window shows for the pointer at a point of its client area. The window
// reads the pointer's place itself, so a reading counts only when the pointer is there before and
// after it: under Wine a warp that the display refuses (another program holds the pointer in a
// menu or a move loop) shows the new place for a moment and then the old one again.
HCURSOR CursorShownAt(HWND parent, POINT client) {
  POINT screen = client;
  ::ClientToScreen(parent, &screen);
  const auto there = [&] {
    POINT now{};
    return ::GetCursorPos(&now) && now.x == screen.x && now.y == screen.y;
  };
  HCURSOR shown = nullptr;
  const bool held = PumpFormsUntil([&] {
    if (!there()) {
      ::SetCursorPos(screen.x, screen.y);
      return false;
    }
    ::SetCursor(nullptr);
    ::SendMessageA(parent, WM_SETCURSOR, reinterpret_cast<WPARAM>(parent), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    shown = ::GetCursor();
    return there();
  }, std::chrono::milliseconds(10000));
  EXPECT_TRUE(held) << "the pointer stays at " << screen.x << "," << screen.y;
  return shown;
}

TEST_F(UIControlWidgets, AClickableImageShowsTheSystemHandAndOtherControlsTheClassCursor) {
  RegisterUIContainerClasses();
  TControlForm f(R"(<control name="root"><content>
    <control name="picture" type="image" Left="10" Top="10" Width="40" Height="40"/>
    <control name="line" type="bevel" Left="100" Top="10" Width="40" Height="40"/>
  </content></control>)", {40, 40, 300, 200});
  HWND root = WindowOf(f.Root);
  ASSERT_TRUE(root);
  EXPECT_EQ(CursorShownAt(root, {30, 30}), ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
  EXPECT_EQ(CursorShownAt(root, {120, 30}), ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  // The names of the form library map to the system's own cursors.
  struct Case {
    const char* name;
    int id;
  } cases[] = {{"crHandPoint", 32649}, {"crHSplit", 32644}, {"crVSplit", 32645}, {"crNo", 32648},
               {"crNoDrop", 32648},    {"crDefault", 0}};
  for (const Case& c : cases) EXPECT_EQ(CursorFromText(c.name), c.id) << c.name;
  EXPECT_THROW(CursorFromText("crNothing"), EConvertError);
}

TEST_F(UIControlWidgets, DropTargetsExistOnlyWithAllowDragDropAndGoWithTheirWindow) {
  ASSERT_TRUE(Ole.Initialized());
  TControlForm f(R"(<control name="root"><content>
      <control name="box" type="panel" Width="100" Height="50">
        <content><control name="target" AllowDragDrop="" Width="40" Height="20"/></content>
      </control>
      <control name="plain" Top="60" Width="40" Height="20"/>
    </content></control>)",
                 {40, 40, 300, 200});
  auto target = std::dynamic_pointer_cast<TUIControl>(f.Find("box/target"));
  auto plain = std::dynamic_pointer_cast<TUIControl>(f.Find("plain"));
  EXPECT_TRUE(target->IsDropRegistered());
  EXPECT_FALSE(plain->IsDropRegistered());
  // The system holds a registration: a second one on the same window is refused.
  EXPECT_EQ(::RevokeDragDrop(WindowOf(plain)), DRAGDROP_E_NOTREGISTERED);
  // The parent's window goes: the child's registration goes with its window and comes back when
  // the control is shown again on a new window.
  auto* box = static_cast<TWinControl*>(FormsControlOf(std::dynamic_pointer_cast<TUIControl>(f.Find("box"))->GetVCLControl()));
  box->DestroyHandle();
  EXPECT_FALSE(target->IsDropRegistered());
  box->HandleNeeded();
  target->ShowTree();
  EXPECT_TRUE(target->IsDropRegistered());
  // Destroying the control revokes its registration before the window goes.
  HWND window = WindowOf(target);
  target->DestroyVCLControl();
  EXPECT_FALSE(::IsWindow(window) && ::RevokeDragDrop(window) == S_OK);
}

TEST(UIDropData, FileListsAreReadOnlyInsideTheirBlock) {
  auto block = [](DWORD offset, bool wide, const std::u16string& list, size_t cut = 0) {
    std::vector<unsigned char> bytes(sizeof(DROPFILES));
    DROPFILES header{};
    header.pFiles = offset;
    header.fWide = wide;
    std::memcpy(bytes.data(), &header, sizeof(header));
    if (wide) {
      const size_t at = bytes.size();
      bytes.resize(at + list.size() * 2);
      std::memcpy(bytes.data() + at, list.data(), list.size() * 2);
    } else {
      for (char16_t c : list) bytes.push_back(static_cast<unsigned char>(c));
    }
    bytes.resize(bytes.size() - cut);
    return bytes;
  };
  const std::u16string two(u"C:\\a.txt\0C:\\b.txt\0\0", 20);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    std::vector<std::string> files;
  } cases[] = {
      {"two wide names", block(sizeof(DROPFILES), true, two), {"C:\\a.txt", "C:\\b.txt"}},
      {"ANSI names", block(sizeof(DROPFILES), false, two), {"C:\\a.txt", "C:\\b.txt"}},
      {"list offset past the block", block(4096, true, two), {}},
      {"list offset inside the header", block(4, true, two), {}},
      {"last name without its zero", block(sizeof(DROPFILES), true, two, 6), {}},
      {"header cut short", std::vector<unsigned char>(8, 0), {}},
      {"empty list", block(sizeof(DROPFILES), true, std::u16string(u"\0\0", 2)), {}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> files;
    ReadFileDropBlock(k.bytes.data(), k.bytes.size(), files);
    EXPECT_EQ(files, k.files) << k.what;
  }
}

TEST(UIWheel, TheWheelScrollsTheNearestAncestorThatShowsAScrollBar) {
  int vertical = 0, horizontal = 0;
  TestWindow::Options o;
  o.className = "ZqWheelParent";
  o.style = WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE;
  o.rect = {60, 60, 360, 300};
  TestWindow parent(o, [&](HWND, UINT msg, WPARAM w, LPARAM, LRESULT&) {
    if (msg == WM_VSCROLL && LOWORD(w) == SB_LINEDOWN) ++vertical;
    if (msg == WM_HSCROLL) ++horizontal;
    return false;
  });
  ::SetScrollRange(parent.hwnd(), SB_VERT, 0, 100, TRUE);
  ::ShowScrollBar(parent.hwnd(), SB_VERT, TRUE);
  TestWindow::Options c;
  c.className = "ZqWheelChild";
  c.style = WS_CHILD | WS_VISIBLE;
  c.rect = {10, 10, 110, 70};
  c.parentOrOwner = parent.hwnd();
  TestWindow childWindow(c);
  HWND child = childWindow.hwnd();
  PumpPending();
  POINT inside{50, 30};
  ::ClientToScreen(child, &inside);
  ASSERT_EQ(::WindowFromPoint(inside), child);
  EXPECT_TRUE(ScrollWindowAtPoint(inside, SB_LINEDOWN));
  EXPECT_TRUE(PumpUntil([&] { return vertical == 1; }));
  EXPECT_EQ(horizontal, 0);
}

}  // namespace
