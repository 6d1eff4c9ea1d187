// Every modal form of the configuration program by keyboard alone, the keys typed through the X
// server: the form opens over its owner with the focus on its first control, Tab and Shift+Tab
// walk every enabled control in reading order and come round, Enter takes the button a dialog's
// Enter takes, Escape cancels and gives the owner back. And the form can never be put out of sight
// while its owner waits disabled for it: it has no minimize box, and a minimize from outside is
// undone.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/app/uMailForms.h"
#include "config/app/uRegexpTestForm.h"
#include "config/app/uSelectWindowFromListForm.h"
#include "config/forms/BaseModalForm.h"
#include "config/windows/BOM_UI_FormRegistry.h"
#include "tests/config/FormsTestKit.h"
#include "tests/testlib/WinTest.h"
#include "tests/testlib/XInput.h"
#include "uicore/BOM_UI_Objects.h"

namespace {

using namespace formstest;
using namespace std::chrono_literals;

std::string TextOf(HWND window) {
  wchar_t text[256] = {};
  ::GetWindowTextW(window, text, 256);
  std::string out;
  for (const wchar_t* c = text; *c; ++c) out += *c < 128 ? static_cast<char>(*c) : '?';
  return out;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  ::GetClassNameA(window, name, 64);
  return name;
}

std::string Describe(HWND window) {
  if (!window) return "(none)";
  return ClassOf(window) + " '" + TextOf(window) + "'";
}

struct TFind {
  std::string Text;
  HWND Found = nullptr;
};

BOOL CALLBACK FindByText(HWND child, LPARAM data) {
  auto* find = reinterpret_cast<TFind*>(data);
  if (TextOf(child) == find->Text && ClassOf(child) == "Button") {
    find->Found = child;
    return FALSE;
  }
  return TRUE;
}

HWND ButtonWithText(HWND form, const std::string& text) {
  TFind find{text};
  ::EnumChildWindows(form, &FindByText, reinterpret_cast<LPARAM>(&find));
  return find.Found;
}

// The owner the forms open over: the program's window that opened them.
class TOwnerForm : public TForm {
 public:
  TOwnerForm() {
    SetCaption("Modal form owner");
    SetBounds(60, 60, 640, 480);
  }
};

// One form of the table: how it opens over the owner, the controls Tab reaches in reading order
// (the first is the one that has the focus when it opens), what makes Enter's button enabled where
// it starts disabled, and what Enter then does.
struct TFormCase {
  const char* Name;
  std::function<TBaseModalForm*(HWND owner, std::function<void(int)> onResult)> Open;
  std::function<std::vector<HWND>(TBaseModalForm&)> TabStops;
  // Keys that make the default usable (the window list's OK needs a row), typed before Enter.
  const wchar_t* BeforeEnter;
  // Enter closes the form with OK (the mail forms hand the mail program their message);
  // otherwise the default button acts and the form stays.
  bool EnterCloses;
  // Whether the keys before Enter, or Enter on a form that stays, have acted.
  std::function<bool(TBaseModalForm&)> EnterActed;
};

template <class T>
T* OpenedForm() {
  for (int i = 0; i < Screen().FormCount(); ++i)
    if (auto* form = dynamic_cast<T*>(Screen().Forms(i)); form && form->IsModal()) return form;
  return nullptr;
}

template <class T>
TBaseModalForm* OpenByClassName(const char* className, HWND owner, std::function<void(int)> onResult,
                                IUIElementPtr target = nullptr) {
  auto run = FindUIFormClass(className);
  if (!run || !run(owner, target, std::move(onResult))) return nullptr;
  return OpenedForm<T>();
}

std::vector<std::string> gMailOpened;

// Types the keys through the X server. xdotool runs on a thread of its own: the wait for it pumps
// that thread's queue, while this one handles the keys through the form library's loop (where the
// dialog keys are taken), as the program's own loop does.
bool Keys(const wchar_t* keys) {
  std::atomic<int> done{0};
  std::thread typing([&] { done = zqtest::x::Key(keys) ? 1 : 2; });
  PumpFormsUntil([&] { return done != 0; }, 20000ms);
  typing.join();
  Settle();
  return done == 1;
}

std::vector<TFormCase> Cases() {
  return {
      {"window list",
       [](HWND owner, std::function<void(int)> onResult) -> TBaseModalForm* {
         auto form = std::make_unique<TSelectWindowFromListForm>(owner);
         TSelectWindowFromListForm& ref = *form;
         Application().AdoptForm(std::move(form));
         ref.OnModalResult = [onResult](TBaseModalForm&, TModalResult r) { onResult(static_cast<int>(r)); };
         ref.Execute();
         return &ref;
       },
       [](TBaseModalForm& base) {
         auto& form = static_cast<TSelectWindowFromListForm&>(base);
         // Flash and OK wait for a row.
         return std::vector<HWND>{form.ListView().Handle(), form.RefreshButton().Handle(),
                                  form.CancelButton().Handle()};
       },
       L"Home", true, [](TBaseModalForm& base) {
         return static_cast<TSelectWindowFromListForm&>(base).SelectedWindow() != nullptr;
       }},
      {"regular expression test",
       [](HWND owner, std::function<void(int)> onResult) {
         auto element = std::make_shared<TUIElement>();
         element->AddParam("InputRegexp", Variant("b(.)"), BOM_PARAM_STORED);
         return OpenByClassName<TRegexpTestForm>("TRegexpTestForm", owner, std::move(onResult), element);
       },
       [](TBaseModalForm& base) {
         auto& form = static_cast<TRegexpTestForm&>(base);
         return std::vector<HWND>{form.PatternEdit().Handle(), form.TextEdit().Handle(), form.TestButton().Handle(),
                                  form.MatchesListView().Handle(), ButtonWithText(form.Handle(), "Help"),
                                  form.OkButton().Handle(), form.CancelButton().Handle()};
       },
       // Enter in the pattern takes Test, the form's default: the rows of the match show.
       nullptr, false, [](TBaseModalForm& base) { return !static_cast<TRegexpTestForm&>(base).Rows().empty(); }},
      {"e-mail notifications",
       [](HWND owner, std::function<void(int)> onResult) {
         return OpenByClassName<TEmailNotificationsForm>("TEmailNotificationsForm", owner, std::move(onResult));
       },
       [](TBaseModalForm& base) {
         auto& form = static_cast<TEmailNotificationsForm&>(base);
         // One stop for the two choices (the arrows move between them), then the buttons.
         return std::vector<HWND>{ButtonWithText(form.Handle(), "Subscribe"), form.OkButton().Handle(),
                                  ButtonWithText(form.Handle(), "Cancel")};
       },
       nullptr, true, nullptr},
      {"tell a friend",
       [](HWND owner, std::function<void(int)> onResult) {
         return OpenByClassName<TTellAFriendForm>("TTellAFriendForm", owner, std::move(onResult));
       },
       [](TBaseModalForm& base) {
         auto& form = static_cast<TTellAFriendForm&>(base);
         return std::vector<HWND>{form.OkButton().Handle(), ButtonWithText(form.Handle(), "Later")};
       },
       nullptr, true, nullptr},
  };
}

class ModalFormKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zqtest::x::Available()) GTEST_SKIP() << "no X display with xdotool";
    RegisterUICommandFormClass<TRegexpTestForm>("TRegexpTestForm");
    RegisterUICommandFormClass<TEmailNotificationsForm>("TEmailNotificationsForm");
    RegisterUICommandFormClass<TTellAFriendForm>("TTellAFriendForm");
    SetMailFormsUrlOpener([](HWND, const std::string& url) { gMailOpened.push_back(url); });
    gMailOpened.clear();
    FOwner = std::make_unique<TOwnerForm>();
    FOwner->Show();
    ASSERT_TRUE(PumpFormsUntil([&] {
      if (::GetForegroundWindow() != FOwner->Handle()) ::SetForegroundWindow(FOwner->Handle());
      return ::GetForegroundWindow() == FOwner->Handle();
    }, 10000ms));
  }
  void TearDown() override {
    SetMailFormsUrlOpener(nullptr);
    FOwner.reset();
    Settle();
  }

  // Opens the form and waits until it is in front; the result arrives in FResult.
  TBaseModalForm* Open(const TFormCase& c) {
    FResult = 0;
    TBaseModalForm* form = c.Open(FOwner->Handle(), [this](int result) { FResult = result; });
    if (!form) return nullptr;
    PumpFormsUntil([&] { return ::GetForegroundWindow() == form->WindowHandle(); }, 10000ms);
    return form;
  }

  // Types the key and waits until the focus has moved off the window that had it.
  static HWND FocusAfter(const wchar_t* key, HWND before) {
    EXPECT_TRUE(Keys(key));
    PumpFormsUntil([&] { return ::GetFocus() != before; }, 3000ms);
    return ::GetFocus();
  }

  // The form's window is gone with the result (it arrives as the window is destroyed).
  bool ClosedWith(TBaseModalForm*, int result) {
    return PumpFormsUntil([&] { return FResult == result && !OpenedForm<TBaseModalForm>(); }, 10000ms);
  }

  std::unique_ptr<TOwnerForm> FOwner;
  int FResult = 0;
};

TEST_F(ModalFormKeysTest, EveryFormOpensOnItsFirstControlTabsInReadingOrderAndTakesEnterAndEscape) {
  for (const TFormCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TBaseModalForm* form = Open(c);
    ASSERT_TRUE(form);
    ASSERT_EQ(::GetForegroundWindow(), form->WindowHandle()) << Describe(::GetForegroundWindow());
    EXPECT_FALSE(::IsWindowEnabled(FOwner->Handle())) << "the owner waits for the form";
    const std::vector<HWND> stops = c.TabStops(*form);
    for (HWND stop : stops) ASSERT_TRUE(stop);

    // Opened: the focus on the first control, not on the form itself.
    EXPECT_TRUE(PumpFormsUntil([&] { return ::GetFocus() == stops.front(); }, 3000ms))
        << "focus on " << Describe(::GetFocus()) << ", not " << Describe(stops.front());

    // Tab forward through every stop and round to the first; Shift+Tab the same way back.
    HWND at = ::GetFocus();
    for (size_t i = 1; i <= stops.size(); ++i) {
      at = FocusAfter(L"Tab", at);
      EXPECT_EQ(at, stops[i % stops.size()]) << "Tab " << i << " reached " << Describe(at);
    }
    for (size_t i = 1; i <= stops.size(); ++i) {
      at = FocusAfter(L"shift+Tab", at);
      EXPECT_EQ(at, stops[(stops.size() - i) % stops.size()]) << "Shift+Tab " << i << " reached " << Describe(at);
    }
    ASSERT_EQ(::GetFocus(), stops.front());

    // Enter: the form's default, as the dialog's Enter.
    if (c.BeforeEnter) {
      ASSERT_TRUE(Keys(c.BeforeEnter));
      ASSERT_TRUE(PumpFormsUntil([&] { return c.EnterActed(*form); }, 5000ms)) << "a row is chosen";
      ASSERT_TRUE(Keys(L"Return"));
      EXPECT_TRUE(ClosedWith(form, mrOk)) << "Enter takes OK, result " << FResult;
    } else {
      ASSERT_TRUE(Keys(L"Return"));
      if (c.EnterCloses) {
        EXPECT_TRUE(ClosedWith(form, mrOk)) << "Enter takes OK, result " << FResult;
        EXPECT_EQ(gMailOpened.size(), 1u) << "OK handed the mail program its message";
      } else {
        EXPECT_TRUE(PumpFormsUntil([&] { return c.EnterActed(*form); }, 5000ms)) << "Enter takes the default";
        EXPECT_TRUE(::IsWindowVisible(form->WindowHandle())) << "and the form stays";
        ASSERT_TRUE(Keys(L"Escape"));
        EXPECT_TRUE(ClosedWith(form, mrCancel)) << "result " << FResult;
      }
    }
    EXPECT_TRUE(PumpFormsUntil([&] { return ::IsWindowEnabled(FOwner->Handle()) != FALSE; }, 5000ms));
    EXPECT_TRUE(PumpFormsUntil([&] { return ::GetForegroundWindow() == FOwner->Handle(); }, 5000ms))
        << "the owner is in front again: " << Describe(::GetForegroundWindow());

    // Escape cancels, wherever the focus is: here on the last stop.
    gMailOpened.clear();
    form = Open(c);
    ASSERT_TRUE(form);
    const std::vector<HWND> again = c.TabStops(*form);
    PumpFormsUntil([&] { return ::GetFocus() == again.front(); }, 3000ms);
    FocusAfter(L"shift+Tab", ::GetFocus());
    ASSERT_TRUE(Keys(L"Escape"));
    EXPECT_TRUE(ClosedWith(form, mrCancel)) << "result " << FResult;
    EXPECT_TRUE(gMailOpened.empty()) << "nothing sent";
    EXPECT_TRUE(PumpFormsUntil([&] { return ::IsWindowEnabled(FOwner->Handle()) != FALSE; }, 5000ms));
  }
}

// Enter takes the button that has the focus, as in every dialog, not the form's default behind it.
TEST_F(ModalFormKeysTest, EnterOnAFocusedButtonTakesThatButton) {
  const TFormCase c = Cases()[1];  // the regular-expression test: Test is its default
  TBaseModalForm* form = Open(c);
  ASSERT_TRUE(form);
  auto& regex = static_cast<TRegexpTestForm&>(*form);
  ASSERT_TRUE(PumpFormsUntil([&] { return ::GetFocus() == regex.PatternEdit().Handle(); }, 3000ms));
  EXPECT_EQ(::SendMessageW(regex.TestButton().Handle(), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON)
      << "in the pattern the form's default shows the frame";
  // Shift+Tab from the first control: Cancel.
  ASSERT_EQ(FocusAfter(L"shift+Tab", ::GetFocus()), regex.CancelButton().Handle());
  EXPECT_EQ(::SendMessageW(regex.CancelButton().Handle(), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON,
            DLGC_DEFPUSHBUTTON)
      << "the focused button shows the default frame";
  EXPECT_EQ(::SendMessageW(regex.TestButton().Handle(), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0)
      << "the form's default gives it up meanwhile";
  ASSERT_TRUE(Keys(L"Return"));
  EXPECT_TRUE(ClosedWith(form, mrCancel)) << "result " << FResult;
}

// A modal form has no minimize box, the Minimize command (the system menu's, Win+Down's) does
// nothing, and minimized from outside (ShowWindow by another program) it comes back: its owner is
// never left disabled with no form in sight.
TEST_F(ModalFormKeysTest, AModalFormCannotBeMinimizedAwayFromItsDisabledOwner) {
  for (const TFormCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TBaseModalForm* form = Open(c);
    ASSERT_TRUE(form);
    const HWND h = form->WindowHandle();
    EXPECT_FALSE(::GetWindowLongW(h, GWL_STYLE) & WS_MINIMIZEBOX) << "no minimize box";
    ::SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Settle();
    EXPECT_FALSE(::IsIconic(h));
    ::ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(PumpFormsUntil([&] { return !::IsIconic(h) && ::IsWindowVisible(h); }, 5000ms))
        << "the form comes back in sight";
    EXPECT_FALSE(::IsWindowEnabled(FOwner->Handle()));
    // The owner minimized (its taskbar button) and restored: the form is in sight with it again.
    ::ShowWindow(FOwner->Handle(), SW_MINIMIZE);
    Settle();
    ::ShowWindow(FOwner->Handle(), SW_RESTORE);
    EXPECT_TRUE(PumpFormsUntil([&] { return !::IsIconic(h) && ::IsWindowVisible(h); }, 5000ms))
        << "the form comes back with its owner";
    ::SetForegroundWindow(h);
    PumpFormsUntil([&] { return ::GetForegroundWindow() == h; }, 5000ms);
    ASSERT_TRUE(Keys(L"Escape"));
    EXPECT_TRUE(ClosedWith(form, mrCancel)) << "result " << FResult;
    EXPECT_TRUE(PumpFormsUntil([&] { return ::IsWindowEnabled(FOwner->Handle()) != FALSE; }, 5000ms));
  }
}

}  // namespace
