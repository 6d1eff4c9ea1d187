// The form library on real windows: layout through windows, wrapped system controls, text
// properties, the modal display, short-cuts by the real keyboard, size/move listeners in a real
// caption drag, and DPI rescaling compared pixel for pixel with a form built at the new DPI.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "config/forms/BaseModalForm.h"
#include "config/forms/ExtCtrls.h"
#include "config/forms/Menus.h"
#include "tests/config/FormsTestKit.h"
#include "tests/testlib/WinTest.h"

using namespace formstest;

namespace {

void BringForward(TForm& form) {
  ::SetForegroundWindow(form.Handle());
  PumpFormsUntil([&] { return ::GetForegroundWindow() == form.WindowHandle(); });
}

TEST(Forms, ChildWindowsFollowTheLayoutAndAResizeOfTheForm) {
  TForm form;
  form.SetBounds(40, 40, 420, 320);
  form.SetCaption("Layout");
  auto& header = form.Add<TPanel>();
  header.SetAlign(alTop);
  header.SetHeight(40);
  auto& button = header.Add<TButton>();
  button.SetBounds(header.Width() - 90, 8, 80, 24);
  button.SetAnchors(akTop | akRight);
  auto& body = form.Add<TPanel>();
  body.SetAlign(alClient);
  auto& label = body.Add<TLabel>();
  label.SetCaption("A label that sizes itself");
  form.Show();
  Settle();

  const int clientWidth = form.ClientWidth();
  EXPECT_EQ(WindowBoundsInParent(header.WindowHandle()), (TBounds{0, 0, clientWidth, 40}));
  EXPECT_EQ(WindowBoundsInParent(button.WindowHandle()), (TBounds{clientWidth - 90, 8, 80, 24}));
  EXPECT_EQ(WindowBoundsInParent(body.WindowHandle()), (TBounds{0, 40, clientWidth, form.ClientHeight() - 40}));
  EXPECT_GT(label.Width(), 50) << "the label measured its text";

  // The user makes the window wider: the system moves it, the children follow.
  ::SetWindowPos(form.WindowHandle(), nullptr, 0, 0, 520, 360, SWP_NOMOVE | SWP_NOZORDER);
  Settle();
  EXPECT_EQ(form.Width(), 520);
  EXPECT_EQ(WindowBoundsInParent(header.WindowHandle()).Width, clientWidth + 100);
  EXPECT_EQ(WindowBoundsInParent(button.WindowHandle()), (TBounds{clientWidth + 10, 8, 80, 24}));
  EXPECT_EQ(body.Height(), form.ClientHeight() - 40);
}

// The form's size limits are the system's tracking limits (what a drag of an edge stops at), and
// they grow with the form's scale (a window on a 144-DPI monitor).
TEST(Forms, SizeLimitsStopTheSystemsTrackingAndFollowTheScale) {
  TForm form;
  form.SetBounds(40, 40, 420, 320);
  form.SetConstraints({300, 200, 0, 0});
  form.Show();
  Settle();
  const auto limits = [&] {
    MINMAXINFO info{};
    info.ptMaxTrackSize = {5000, 5000};
    ::SendMessageA(form.WindowHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return std::pair{info.ptMinTrackSize.x, info.ptMinTrackSize.y};
  };
  EXPECT_EQ(limits(), (std::pair<LONG, LONG>{300, 200}));
  form.ChangeScale(3, 2);
  EXPECT_EQ(limits(), (std::pair<LONG, LONG>{450, 300}));
}

TEST(Forms, WrappedSystemControlsHearTheirOwnNotifications) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&icc);
  TForm form;
  auto& edit = form.Add<TSystemControl>("EDIT", WS_BORDER | ES_AUTOHSCROLL);
  edit.SetBounds(10, 10, 200, 24);
  std::vector<WORD> editCodes;
  edit.OnCommand = [&](TWinControl&, WORD code) {
    editCodes.push_back(code);
    return true;
  };
  auto& list = form.Add<TSystemControl>(WC_LISTVIEWA, LVS_REPORT);
  list.SetBounds(10, 40, 200, 100);
  std::vector<UINT> listCodes;
  list.OnNotify = [&](TWinControl&, NMHDR& header, LRESULT&) {
    listCodes.push_back(header.code);
    return false;
  };
  form.Handle();
  ::SetWindowTextA(edit.WindowHandle(), "text");
  EXPECT_NE(std::find(editCodes.begin(), editCodes.end(), EN_CHANGE), editCodes.end());
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<char*>("one");
  ::SendMessageA(list.WindowHandle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_NE(std::find(listCodes.begin(), listCodes.end(), static_cast<UINT>(LVN_INSERTITEM)), listCodes.end());
  EXPECT_EQ(FindControl(list.WindowHandle()), &list);
}

TEST(Forms, PropertiesTakeTheTextsOfTheDescription) {
  TForm form;
  form.Handle();
  auto& panel = form.Add<TPanel>();
  panel.SetPropertyText("Align", "alClient");
  panel.SetPropertyText("Anchors", "[akLeft,akBottom]");
  panel.SetPropertyText("Color", "clBlue");
  panel.SetPropertyText("Font.Style", "[fsBold,fsItalic]");
  panel.SetPropertyText("BevelOuter", "bvLowered");
  EXPECT_EQ(panel.Align(), alClient);
  EXPECT_EQ(panel.Anchors(), akLeft | akBottom);
  EXPECT_EQ(panel.Color(), clBlue);
  EXPECT_EQ(panel.Font().Style(), fsBold | fsItalic);
  EXPECT_EQ(panel.BevelOuter(), bvLowered);
  form.SetPropertyText("BorderStyle", "bsDialog");
  EXPECT_FALSE(::GetWindowLongA(form.WindowHandle(), GWL_STYLE) & WS_THICKFRAME);
  EXPECT_TRUE(::GetWindowLongA(form.WindowHandle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  form.SetPropertyText("Position", "poMainFormCenter");
  EXPECT_EQ(form.Position(), poMainFormCenter);
  EXPECT_THROW(panel.SetPropertyText("Align", "alMiddle"), EConvertError);
  EXPECT_THROW(panel.SetPropertyText("Colour", "clBlue"), EConvertError);
  EXPECT_THROW(form.SetPropertyText("WindowState", "wsHidden"), EConvertError);
}

// A modal form that records the messages of its modal display.
class TRecordingModalForm : public TBaseModalForm {
 public:
  using TBaseModalForm::TBaseModalForm;
  std::vector<UINT> Marks;

 protected:
  void WndProc(TWindowMessage& m) override {
    if (m.Msg == CM_ACTIVATE || m.Msg == CM_DEACTIVATE) Marks.push_back(m.Msg);
    TBaseModalForm::WndProc(m);
  }
};

TEST(BaseModalForm, NestedModalFormsDisableAndReactivateTheirOwners) {
  TForm main;
  main.SetBounds(20, 20, 300, 200);
  main.Show();
  BringForward(main);

  TRecordingModalForm first(main.Handle());
  first.SetBounds(340, 20, 300, 200);
  auto& firstButton = first.Add<TButton>();
  firstButton.SetBounds(20, 20, 120, 30);
  int firstClicks = 0;
  firstButton.OnClick = [&](TComponent&) { ++firstClicks; };
  std::optional<TModalResult> firstResult;
  first.OnModalResult = [&](TBaseModalForm&, TModalResult r) { firstResult = r; };

  EXPECT_EQ(first.ShowModal(), 0) << "returns at once, without a loop of its own";
  EXPECT_TRUE(first.IsModal());
  EXPECT_FALSE(::IsWindowEnabled(main.WindowHandle()));
  EXPECT_EQ(first.Marks, std::vector<UINT>{CM_ACTIVATE});

  TRecordingModalForm second(first.Handle());
  second.SetBounds(340, 400, 300, 200);
  std::optional<TModalResult> secondResult;
  second.OnModalResult = [&](TBaseModalForm&, TModalResult r) { secondResult = r; };
  // Hidden while its owner is still disabled, the system would activate another program's window.
  std::optional<bool> ownerEnabledAtHide;
  second.OnHide = [&](TComponent&) { ownerEnabledAtHide = ::IsWindowEnabled(first.WindowHandle()) != FALSE; };
  second.ShowModal();
  EXPECT_FALSE(::IsWindowEnabled(first.WindowHandle()));
  ASSERT_TRUE(PumpFormsUntil([&] { return ::GetActiveWindow() == second.WindowHandle(); }));

  // A real click on the disabled first form does nothing.
  Click(CenterOf(firstButton.WindowHandle()));
  Settle();
  EXPECT_EQ(firstClicks, 0);

  second.SetModalResult(mrOk);
  ASSERT_TRUE(PumpFormsUntil([&] { return secondResult.has_value(); }));
  EXPECT_EQ(*secondResult, mrOk);
  EXPECT_EQ(second.Marks, (std::vector<UINT>{CM_ACTIVATE, CM_DEACTIVATE}));
  EXPECT_FALSE(second.HandleAllocated()) << "released";
  EXPECT_EQ(ownerEnabledAtHide, std::optional<bool>(true)) << "the owner is enabled before the form hides";
  EXPECT_TRUE(::IsWindowEnabled(first.WindowHandle()));
  EXPECT_TRUE(PumpFormsUntil([&] { return ::GetActiveWindow() == first.WindowHandle(); }));

  Click(CenterOf(firstButton.WindowHandle()));
  EXPECT_TRUE(PumpFormsUntil([&] { return firstClicks == 1; }));

  // The close box of a modal form sets the cancel result; the display ends as for any result.
  ::SendMessageA(first.WindowHandle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpFormsUntil([&] { return firstResult.has_value(); }));
  EXPECT_EQ(*firstResult, mrCancel);
  EXPECT_TRUE(::IsWindowEnabled(main.WindowHandle()));
  EXPECT_TRUE(PumpFormsUntil([&] { return ::GetActiveWindow() == main.WindowHandle(); }));
}

TEST(BaseModalForm, OnlyAHiddenEnabledFormCanBeShownModally) {
  TForm owner;
  owner.Show();
  struct Case {
    const char* name;
    std::function<void(TBaseModalForm&)> prepare;
  } cases[] = {
      {"visible", [](TBaseModalForm& f) { f.Show(); }},
      {"disabled", [](TBaseModalForm& f) { f.SetEnabled(false); }},
      {"already modal", [](TBaseModalForm& f) { f.ShowModal(); }},
  };
  for (const Case& c : cases) {
    TBaseModalForm form(owner.Handle());
    c.prepare(form);
    try {
      form.ShowModal();
      ADD_FAILURE() << c.name;
    } catch (const EInvalidOperation& e) {
      EXPECT_STREQ(e.what(), "Cannot make a visible window modal") << c.name;
    }
    form.Hide();
  }
  EXPECT_TRUE(::IsWindowEnabled(owner.WindowHandle())) << "each modal form gave its owner back";
}

TEST(UIMainForm, ShortCutKeysByRealKeyboard) {
  TUIMainForm form;
  form.SetBounds(60, 60, 400, 260);
  auto& first = form.Add<TSystemControl>("EDIT", WS_BORDER | ES_AUTOHSCROLL);
  first.SetBounds(10, 10, 200, 24);
  first.SetTabStop(true);
  auto& second = form.Add<TSystemControl>("EDIT", WS_BORDER | ES_AUTOHSCROLL);
  second.SetBounds(10, 40, 200, 24);
  second.SetTabStop(true);
  auto& ok = form.Add<TButton>();
  ok.SetBounds(10, 80, 80, 25);
  ok.SetDefault(true);
  auto& cancel = form.Add<TButton>();
  cancel.SetBounds(100, 80, 80, 25);
  cancel.SetCancel(true);
  int saves = 0, previews = 0, menuClicks = 0, oks = 0, cancels = 0;
  ok.OnClick = [&](TComponent&) { ++oks; };
  cancel.OnClick = [&](TComponent&) { ++cancels; };
  form.OnShortCut = [&](TForm&, const MSG& msg, bool& handled) {
    if (ShortCutFromMessage(msg) == ShortCut('S', ssCtrl)) {
      ++saves;
      handled = true;
    }
  };
  form.KeyPreview = true;
  form.OnKeyDown = [&](TWinControl&, WORD& key, TShiftState) {
    if (key == VK_F5) {
      ++previews;
      key = 0;
    }
  };
  TPopupMenu menu;
  TMenuItem& item = menu.Items().Add("Kill");
  item.ShortCut = ShortCut('K', ssCtrl);
  item.OnClick = [&](TComponent&) { ++menuClicks; };
  form.SetPopupMenu(&menu);
  form.SetActiveControl(&first);
  form.Show();
  BringForward(form);
  ASSERT_TRUE(PumpFormsUntil([&] { return first.Focused(); }));

  SendKeys({VK_CONTROL, 'S'});
  EXPECT_TRUE(PumpFormsUntil([&] { return saves == 1; }));
  SendKeys({VK_F5});
  EXPECT_TRUE(PumpFormsUntil([&] { return previews == 1; }));
  SendKeys({VK_CONTROL, 'K'});
  EXPECT_TRUE(PumpFormsUntil([&] { return menuClicks == 1; }));
  SendKeys({'A'});
  ASSERT_TRUE(PumpFormsUntil([&] { return ::GetWindowTextLengthA(first.WindowHandle()) == 1; }));
  char text[8]{};
  ::GetWindowTextA(first.WindowHandle(), text, sizeof text);
  EXPECT_STREQ(text, "a") << "only the plain key reached the edit";

  SendKeys({VK_TAB});
  EXPECT_TRUE(PumpFormsUntil([&] { return second.Focused(); }));
  EXPECT_EQ(form.ActiveControl(), &second);
  second.SetTabOrder(0);
  first.SetFocus();
  SendKeys({VK_TAB});
  EXPECT_TRUE(PumpFormsUntil([&] { return ok.Focused(); })) << "the new tab order: second, first, ok";
  first.SetFocus();
  SendKeys({VK_RETURN});
  EXPECT_TRUE(PumpFormsUntil([&] { return oks == 1; }));
  SendKeys({VK_ESCAPE});
  EXPECT_TRUE(PumpFormsUntil([&] { return cancels == 1; }));
}

// Another program can post or send a form OK or Cancel naming no control; neither clicks the
// default (saving) or the cancel button. The user's Enter and Escape still do.
TEST(UIMainForm, AnOkOrCancelNoKeyMadeClicksNoButton) {
  TUIMainForm form;
  form.SetBounds(60, 60, 300, 160);
  auto& edit = form.Add<TSystemControl>("EDIT", WS_BORDER | ES_AUTOHSCROLL);
  edit.SetBounds(10, 10, 200, 24);
  edit.SetTabStop(true);
  auto& ok = form.Add<TButton>();
  ok.SetBounds(10, 80, 80, 25);
  ok.SetDefault(true);
  auto& cancel = form.Add<TButton>();
  cancel.SetBounds(100, 80, 80, 25);
  cancel.SetCancel(true);
  int oks = 0, cancels = 0;
  ok.OnClick = [&](TComponent&) { ++oks; };
  cancel.OnClick = [&](TComponent&) { ++cancels; };
  form.SetActiveControl(&edit);
  form.Show();
  BringForward(form);
  ASSERT_TRUE(PumpFormsUntil([&] { return edit.Focused(); }));

  const HWND wnd = form.WindowHandle();
  for (const WPARAM command : {WPARAM(IDOK), WPARAM(IDCANCEL), MAKEWPARAM(IDOK, 1), MAKEWPARAM(IDCANCEL, 1)}) {
    ::PostMessageW(wnd, WM_COMMAND, command, 0);
    std::atomic<bool> sent{false};
    std::thread([&] {
      DWORD_PTR result = 0;
      ::SendMessageTimeoutW(wnd, WM_COMMAND, command, 0, SMTO_ABORTIFHUNG, 5000, &result);
      sent = true;
    }).detach();
    ASSERT_TRUE(PumpFormsUntil([&] { return sent.load(); }));
  }
  // Every post was served before this mark.
  std::atomic<bool> marked{false};
  Application().QueueCall([&] { marked = true; });
  ASSERT_TRUE(PumpFormsUntil([&] { return marked.load(); }));
  EXPECT_EQ(oks, 0);
  EXPECT_EQ(cancels, 0);

  SendKeys({VK_RETURN});
  EXPECT_TRUE(PumpFormsUntil([&] { return oks == 1; }));
  SendKeys({VK_ESCAPE});
  EXPECT_TRUE(PumpFormsUntil([&] { return cancels == 1; }));
}

// The keys that edit text are the focused edit's, not the form's shortcuts (which still take them
// from a button), and Ctrl+A selects the edit's whole text; other shortcuts act from the edit.
TEST(UIMainForm, EditingKeysGoToTheFocusedEditBeforeTheShortCuts) {
  TUIMainForm form;
  form.SetBounds(60, 60, 400, 200);
  auto& edit = form.Add<TSystemControl>("EDIT", WS_BORDER | ES_AUTOHSCROLL);
  edit.SetBounds(10, 10, 200, 24);
  edit.SetTabStop(true);
  auto& button = form.Add<TButton>();
  button.SetBounds(10, 50, 80, 25);
  std::map<TShortCut, int> taken;
  for (const TShortCut key : {ShortCut(VK_DELETE, 0), ShortCut('A', ssCtrl), ShortCut(VK_HOME, 0), ShortCut('S', ssCtrl)})
    taken[key] = 0;
  form.OnShortCut = [&](TForm&, const MSG& msg, bool& handled) {
    if (auto it = taken.find(ShortCutFromMessage(msg)); it != taken.end()) {
      ++it->second;
      handled = true;
    }
  };
  form.SetActiveControl(&edit);
  form.Show();
  BringForward(form);
  ::SetWindowTextW(edit.WindowHandle(), L"abc");
  ASSERT_TRUE(PumpFormsUntil([&] { return edit.Focused(); }));
  const auto text = [&] {
    wchar_t buffer[16]{};
    ::GetWindowTextW(edit.WindowHandle(), buffer, 16);
    return std::wstring(buffer);
  };
  const auto selection = [&] {
    DWORD start = 0, end = 0;
    ::SendMessageW(edit.WindowHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return std::pair<DWORD, DWORD>{start, end};
  };

  SendKeys({VK_HOME});
  SendKeys({VK_DELETE});
  EXPECT_TRUE(PumpFormsUntil([&] { return text() == L"bc"; })) << "Home and Delete edit the text";
  SendKeys({VK_CONTROL, 'A'});
  EXPECT_TRUE(PumpFormsUntil([&] { return selection() == std::pair<DWORD, DWORD>{0, 2}; }))
      << selection().first << ".." << selection().second;
  SendKeys({VK_CONTROL, 'S'});
  EXPECT_TRUE(PumpFormsUntil([&] { return taken[ShortCut('S', ssCtrl)] == 1; })) << "Ctrl+S is no editing key";
  EXPECT_EQ(taken[ShortCut(VK_DELETE, 0)], 0);
  EXPECT_EQ(taken[ShortCut('A', ssCtrl)], 0);
  EXPECT_EQ(taken[ShortCut(VK_HOME, 0)], 0);

  // From the button the same keys are the form's.
  button.SetFocus();
  ASSERT_TRUE(PumpFormsUntil([&] { return button.Focused(); }));
  SendKeys({VK_DELETE});
  SendKeys({VK_CONTROL, 'A'});
  EXPECT_TRUE(PumpFormsUntil([&] { return taken[ShortCut(VK_DELETE, 0)] == 1 && taken[ShortCut('A', ssCtrl)] == 1; }));
  EXPECT_EQ(text(), L"bc");
}

// Records the size/move messages it is sent, into a log shared with other listeners.
class TListener : public TCustomControl {
 public:
  TListener(std::vector<std::pair<char, UINT>>& log, char name) : FLog(log), FName(name) {}

 protected:
  void WndProc(TWindowMessage& m) override {
    if (m.Msg == WM_ENTERSIZEMOVE || m.Msg == WM_EXITSIZEMOVE) FLog.emplace_back(FName, m.Msg);
    TCustomControl::WndProc(m);
  }

 private:
  std::vector<std::pair<char, UINT>>& FLog;
  char FName;
};

TEST(UIMainForm, SizeMoveListenersHearARealCaptionDrag) {
  TUIMainForm form;
  form.SetBounds(100, 120, 360, 240);
  form.SetCaption("Drag me");
  std::vector<std::pair<char, UINT>> log;
  auto& a = form.Add<TListener>(log, 'a');
  auto& b = form.Add<TListener>(log, 'b');
  a.SetBounds(0, 0, 20, 20);
  b.SetBounds(30, 0, 20, 20);
  AddSizeMoveListener(a);
  AddSizeMoveListener(b);
  int resizes = 0;
  form.OnResize = [&](TComponent&) { ++resizes; };
  form.Show();
  BringForward(form);
  Settle();
  resizes = 0;

  RECT window{}, client{};
  ::GetWindowRect(form.WindowHandle(), &window);
  POINT clientOrigin{0, 0};
  ::ClientToScreen(form.WindowHandle(), &clientOrigin);
  const POINT caption{window.left + 60, (window.top + clientOrigin.y) / 2};
  ASSERT_EQ(::SendMessageA(form.WindowHandle(), WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTCAPTION);
  MoveMouse(caption);
  SendMouse(MOUSEEVENTF_LEFTDOWN, caption);
  SendMouse(0, {caption.x + 20, caption.y + 10});
  SendMouse(0, {caption.x + 40, caption.y + 30});
  SendMouse(MOUSEEVENTF_LEFTUP, {caption.x + 40, caption.y + 30});
  ASSERT_TRUE(PumpFormsUntil([&] { return log.size() >= 4; }));
  const std::vector<std::pair<char, UINT>> expected{
      {'a', WM_ENTERSIZEMOVE}, {'b', WM_ENTERSIZEMOVE}, {'a', WM_EXITSIZEMOVE}, {'b', WM_EXITSIZEMOVE}};
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(PumpFormsUntil([&] { return form.Left() == window.left + 40; }));
  EXPECT_EQ(form.Top(), window.top + 30);
  EXPECT_GT(resizes, 0) << "a move is heard as a resize";
  (void)client;

  RemoveSizeMoveListener(a);
  EXPECT_EQ(form.SizeMoveListeners(), std::vector<TWinControl*>{&b});
}

// The window element's side of the DPI protocol.
class TOwner : public IUIMainFormOwner {
 public:
  bool Realizing = false;
  std::vector<std::tuple<int, int, int>> Notes;
  bool IsRealizingControl() const override { return Realizing; }
  void NotifyDPIChange(int kind, int newDpi, int oldDpi) override { Notes.emplace_back(kind, newDpi, oldDpi); }
  TWinControl* FirstActivationControl(TUIMainForm&) override { return nullptr; }
};

// A form of anchored and aligned children, designed at 96 DPI and built at the given one.
struct TDesignedForm {
  std::vector<TControl*> Children;
  TDesignedForm(TUIMainForm& form, int dpi) {
    auto s = [dpi](int v) { return MulDivInt(v, dpi, 96); };
    form.SetPixelsPerInch(dpi);
    form.Font().SetHeight(MulDivInt(-11, dpi, 96));
    form.SetClientSize(s(400), s(300));
    auto& header = form.Add<TPanel>();
    header.SetAlign(alTop);
    header.SetHeight(s(40));
    header.SetCaption("Header");
    auto& tag = header.Add<TSystemControl>("STATIC", SS_CENTER | WS_BORDER);
    tag.SetCaption("Right");
    tag.SetBounds(s(290), s(8), s(80), s(24));
    tag.SetAnchors(akTop | akRight);
    auto& body = form.Add<TPanel>();
    body.SetAlign(alClient);
    body.SetBevelOuter(bvLowered);
    auto& box = body.Add<TSystemControl>("STATIC", WS_BORDER);
    box.SetCaption("Anchored on every side");
    box.SetBounds(s(8), s(8), s(300), s(200));
    box.SetAnchors(akLeft | akTop | akRight | akBottom);
    auto& side = body.Add<TPanel>();
    side.SetAlign(alRight);
    side.SetWidth(s(60));
    side.SetCaption("Side");
    auto& label = body.Add<TLabel>();
    label.SetAutoSize(false);
    label.SetCaption("Label");
    label.SetBounds(s(16), s(220), s(100), s(20));
    label.SetAnchors(akLeft | akBottom);
    Children = {&header, &tag, &body, &box, &side, &label};
  }
};

size_t CountColours(const TPixels& p) {
  return std::set<uint32_t>(p.Data.begin(), p.Data.end()).size();
}

size_t CountDifferences(const TPixels& a, const TPixels& b) {
  if (a.Width != b.Width || a.Height != b.Height) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 0; i < a.Data.size(); ++i) n += a.Data[i] != b.Data[i];
  return n;
}

TEST(UIMainForm, ADpiChangeGivesTheFormBuiltAtTheNewDpi) {
  TOwner owner;
  TUIMainForm scaled;
  scaled.SetWindowOwner(&owner);
  scaled.SetBounds(10, 10, 100, 100);
  TDesignedForm scaledDesign(scaled, 96);
  TUIMainForm native;
  native.SetBounds(10, 500, 100, 100);
  TDesignedForm nativeDesign(native, 144);
  scaled.Show();
  native.Show();

  RECT suggested{10, 10, 700, 500};
  ::SendMessageA(scaled.WindowHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(scaled.PixelsPerInch(), 144);
  EXPECT_EQ(owner.Notes, (std::vector<std::tuple<int, int, int>>{{11, 144, 96}, {12, 144, 96}, {13, 144, 96}}));
  for (size_t i = 0; i < scaledDesign.Children.size(); ++i)
    EXPECT_EQ(scaledDesign.Children[i]->Bounds(), nativeDesign.Children[i]->Bounds()) << "child " << i;
  Settle();
  scaled.Update();
  native.Update();
  const TPixels scaledPixels = Capture(scaled.WindowHandle(), false);
  EXPECT_EQ(scaledPixels.Width, MulDivInt(400, 144, 96));
  EXPECT_GT(CountColours(scaledPixels), 3u) << "the capture shows the children";
  EXPECT_EQ(CountDifferences(scaledPixels, Capture(native.WindowHandle(), false)), 0u);

  // Anchors work from the new size.
  scaled.SetClientSize(660, 450);
  native.SetClientSize(660, 450);
  Settle();
  for (size_t i = 0; i < scaledDesign.Children.size(); ++i)
    EXPECT_EQ(scaledDesign.Children[i]->Bounds(), nativeDesign.Children[i]->Bounds()) << "child " << i << " wider";
  EXPECT_EQ(CountDifferences(Capture(scaled.WindowHandle(), false), Capture(native.WindowHandle(), false)), 0u);

  // The same DPI again changes nothing.
  owner.Notes.clear();
  ::SendMessageA(scaled.WindowHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_TRUE(owner.Notes.empty());
}

TEST(UIMainForm, ADpiChangeDuringTheBuildEndsAtTheMonitorDpi) {
  TOwner owner;
  owner.Realizing = true;
  TUIMainForm form;  // made for a 144 DPI monitor, shown on this one
  form.SetWindowOwner(&owner);
  form.SetBounds(20, 20, 100, 100);
  TDesignedForm design(form, 144);
  form.Show();
  const int monitorDpi = Screen().MonitorDpi(::MonitorFromWindow(form.WindowHandle(), MONITOR_DEFAULTTONEAREST));
  ASSERT_NE(monitorDpi, 144) << "the test needs a monitor of another DPI";
  std::vector<TBounds> before;
  for (TControl* c : design.Children) before.push_back(c->Bounds());

  RECT suggested{20, 20, 500, 400};
  ::SendMessageA(form.WindowHandle(), WM_DPICHANGED, MAKEWPARAM(monitorDpi, monitorDpi),
                 reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(form.PixelsPerInch(), 144) << "dropped while the window is built";
  EXPECT_TRUE(owner.Notes.empty());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(design.Children[i]->Bounds(), before[i]);

  owner.Realizing = false;
  form.BuildFinished();
  EXPECT_EQ(form.PixelsPerInch(), monitorDpi);
  EXPECT_EQ(owner.Notes.size(), 3u);
  TUIMainForm reference;
  TDesignedForm referenceDesign(reference, monitorDpi);
  EXPECT_EQ(form.ClientWidth(), reference.ClientWidth());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(design.Children[i]->Bounds(), referenceDesign.Children[i]->Bounds()) << "child " << i;
}

// An owner that names the control the first activation focuses.
class TFocusOwner : public TOwner {
 public:
  TWinControl* Target = nullptr;
  int Asked = 0;
  TWinControl* FirstActivationControl(TUIMainForm&) override {
    ++Asked;
    return Target;
  }
};

TEST(UIMainForm, TheFirstActivationFocusesTheControlItsOwnerNamesOnce) {
  struct Case {
    bool guard;
    int expectedAsked;
  } cases[] = {{false, 1}, {true, 0}};
  for (const Case& c : cases) {
    TFocusOwner owner;
    TUIMainForm form;
    form.SetWindowOwner(&owner);
    form.SetBounds(120, 120, 300, 200);
    auto& first = form.Add<TSystemControl>("EDIT", WS_BORDER);
    first.SetBounds(10, 10, 100, 24);
    auto& target = form.Add<TSystemControl>("EDIT", WS_BORDER);
    target.SetBounds(10, 40, 100, 24);
    owner.Target = &target;
    form.FocusChangeGuard = c.guard;
    form.SetActiveControl(&first);
    form.Show();
    BringForward(form);
    Settle();
    EXPECT_EQ(owner.Asked, c.expectedAsked) << c.guard;
    EXPECT_EQ(target.Focused(), !c.guard) << c.guard;
    // A later activation leaves the focus to the form.
    TForm other;
    other.Show();
    BringForward(other);
    first.SetFocus();
    BringForward(form);
    Settle();
    EXPECT_EQ(owner.Asked, c.expectedAsked) << c.guard;
  }
}

TEST(Screen, TheActiveControlEventFollowsTheFocus) {
  TForm form;
  auto& first = form.Add<TSystemControl>("EDIT", WS_BORDER);
  first.SetBounds(10, 10, 100, 24);
  auto& second = form.Add<TSystemControl>("EDIT", WS_BORDER);
  second.SetBounds(10, 40, 100, 24);
  form.SetActiveControl(&first);
  form.Show();
  BringForward(form);
  ASSERT_TRUE(PumpFormsUntil([&] { return Screen().ActiveControl() == &first; }));
  std::vector<TWinControl*> seen;
  Screen().OnActiveControlChange = [&] { seen.push_back(Screen().ActiveControl()); };
  second.SetFocus();
  EXPECT_TRUE(PumpFormsUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<TWinControl*>{&second});
  EXPECT_EQ(Screen().ActiveForm(), &form);
  EXPECT_EQ(form.ActiveControl(), &second);
  Screen().OnActiveControlChange = nullptr;
}

TEST(Application, TimersTickUntilDisabled) {
  TTimer timer;
  timer.SetInterval(10);
  int ticks = 0;
  timer.OnTimer = [&](TComponent&) { ++ticks; };
  EXPECT_TRUE(PumpFormsUntil([&] { return ticks >= 3; }));
  timer.SetEnabled(false);
  const int stopped = ticks;
  Settle();
  EXPECT_EQ(ticks, stopped);
}

TEST(Application, AHintShowsOverAWindowlessControlAndGoesOnAClick) {
  TForm form;
  form.SetBounds(80, 80, 300, 200);
  auto& label = form.Add<TLabel>();
  label.SetCaption("Hover here");
  label.SetBounds(20, 20, 120, 20);
  label.SetHint("A hint");
  label.SetShowHint(true);
  form.Show();
  BringForward(form);
  Application().HintPause = 10;
  Settle();
  const POINT over = label.ClientToScreen({10, 5});
  MoveMouse({over.x + 1, over.y});
  MoveMouse(over);
  HWND hint = nullptr;
  ASSERT_TRUE(PumpFormsUntil([&] {
    hint = zqtest::OwnShownWindow("THintWindow");
    return hint != nullptr;
  }));
  char text[32]{};
  ::GetWindowTextA(hint, text, sizeof text);
  EXPECT_STREQ(text, "A hint");
  EXPECT_FALSE(::GetWindowLongA(hint, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  // Owned by a hidden window: Wine's taskbar (as Windows') gives an owned window no button, where
  // an unowned one, tool window or not, left a button named after the last hint.
  const HWND owner = ::GetWindow(hint, GW_OWNER);
  EXPECT_TRUE(owner && !::IsWindowVisible(owner));
  Click(over);
  EXPECT_TRUE(PumpFormsUntil([&] { return !::IsWindowVisible(hint); }));
  Application().HintPause = 500;
}

// A hint beyond the code page (kept as character references) is sized to the letters it shows,
// not to its much longer reference form.
TEST(Application, AHintIsSizedToItsShownLetters) {
  auto widthOf = [](const std::string& text) {
    THintWindow hint;
    hint.ActivateHint({100, 100}, text);
    RECT r{};
    ::GetWindowRect(hint.WindowHandle(), &r);
    hint.ReleaseHint();
    return r.right - r.left;
  };
  std::string letters, sameLength;
  for (int i = 0; i < 6; ++i) letters += "&#1050;";
  sameLength.assign(letters.size(), '0');
  const int shown = widthOf(letters), asReferences = widthOf(sameLength);
  EXPECT_GT(shown, 8 + 6) << "each letter takes room";
  EXPECT_LT(3 * shown, asReferences);
}

TEST(Forms, AScrollingFrameMovesItsChildrenByTheIncrement) {
  TForm form;
  form.SetBounds(60, 60, 320, 260);
  auto& frame = form.Add<TFrame>();
  frame.SetBounds(0, 0, 200, 100);
  auto& distant = frame.Add<TPanel>();
  distant.SetBounds(10, 300, 50, 20);
  frame.SetAutoScroll(true);
  form.Show();
  Settle();
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  ASSERT_TRUE(::GetScrollInfo(frame.WindowHandle(), SB_VERT, &si));
  EXPECT_EQ(si.nMax, 319) << "the range covers the far child";
  ::SendMessageA(frame.WindowHandle(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(distant.Top(), 300 - frame.VertScrollBar().Increment);
  EXPECT_EQ(WindowBoundsInParent(distant.WindowHandle()).Top, distant.Top());
  ::SendMessageA(frame.WindowHandle(), WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(distant.Top(), 300);
}

// Runs last: the application's loop ends for good here.
TEST(Application, ClosingTheMainFormEndsTheLoopAndFreesItAfterTheMessage) {
  std::vector<int> order;
  TForm* main = &Application().CreateForm<TForm>();
  ASSERT_EQ(Application().MainForm(), main);
  main->Show();
  bool destroyed = false;
  main->OnDestroy = [&](TComponent&) { destroyed = true; };
  Application().QueueCall([&] {
    order.push_back(1);
    Application().QueueCall([&] { order.push_back(3); });
    main->Close();
  });
  Application().QueueCall([&] { order.push_back(2); });
  Application().Run();
  EXPECT_TRUE(Application().Terminated());
  PumpFormsUntil([&] { return destroyed && order.size() == 3; });
  EXPECT_TRUE(destroyed) << "freed by a call queued when it closed";
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Application().MainForm(), nullptr);
  EXPECT_EQ(Application().OwnsForm(*main), false);
}

}  // namespace
