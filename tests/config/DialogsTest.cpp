// The common dialogs with an owner window, and the registry of resource-based dialogs.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "config/forms/Dialogs.h"
#include "config/forms/Forms.h"

namespace {

TEST(Dialogs, TheFileDialogGetsTheSystemsFullStructureWithoutTemplateOrHook) {
  struct Case {
    std::unique_ptr<TOpenDialogEx> dialog;
    LPARAM customData;
  };
  HWND owner = reinterpret_cast<HWND>(0x1234);
  Case cases[] = {{std::make_unique<TOpenDialogEx>(owner), 0}, {std::make_unique<TSaveDialogEx>(owner), 1}};
  for (Case& c : cases) {
    c.dialog->Filter = "Text|*.txt|All|*.*";
    // Names outside the code page travel as character references and reach the system whole.
    c.dialog->FileName = "&#1050;&#1086;&#1087;&#1080;&#1103; &#35215;&#21063;.zip";
    c.dialog->InitialDir = "C:\\&#1055;&#1072;&#1087;&#1082;&#1072;";
    c.dialog->Options = OptionBit(ofOverwritePrompt) | OptionBit(ofOldStyleDialog) | OptionBit(ofAllowMultiSelect);
    OPENFILENAMEW ofn;
    TOpenDialogEx::TBuffers buffers;
    c.dialog->BuildStructure(ofn, buffers);
    EXPECT_EQ(ofn.lStructSize, sizeof(OPENFILENAMEW));
    EXPECT_EQ(ofn.hwndOwner, owner);
    EXPECT_EQ(ofn.lCustData, c.customData);
    EXPECT_EQ(ofn.Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE | OFN_ENABLEHOOK), 0u);
    EXPECT_TRUE(ofn.Flags & OFN_EXPLORER) << "always the modern dialog";
    EXPECT_TRUE(ofn.Flags & OFN_OVERWRITEPROMPT);
    EXPECT_TRUE(ofn.Flags & OFN_ALLOWMULTISELECT);
    EXPECT_EQ(ofn.FlagsEx, 0u);
    EXPECT_EQ(ofn.dwReserved, 0u);
    EXPECT_EQ(ofn.pvReserved, nullptr);
    EXPECT_EQ(std::wstring(ofn.lpstrFilter, 21), std::wstring(L"Text\0*.txt\0All\0*.*\0\0", 21));
    EXPECT_STREQ(ofn.lpstrFile, L"\u041A\u043E\u043F\u0438\u044F \u898F\u5247.zip");
    EXPECT_STREQ(ofn.lpstrInitialDir, L"C:\\\u041F\u0430\u043F\u043A\u0430");
    EXPECT_GE(ofn.nMaxFile, static_cast<DWORD>(MAX_PATH));
  }
}

BOOL CALLBACK FindDialog(HWND w, LPARAM data) {
  char name[16]{};
  ::GetClassNameA(w, name, sizeof name);
  if (std::string(name) == "#32770" && ::IsWindowVisible(w)) {
    *reinterpret_cast<HWND*>(data) = w;
    return FALSE;
  }
  return TRUE;
}

// Finds the dialog this thread shows, notes it and closes it as Cancel would.
struct TDialogWatcher {
  static inline std::optional<HWND> Owner;
  static inline RECT Rect{};
  static inline HWND Seen = nullptr;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&found));
    if (!found) return;
    ::KillTimer(nullptr, id);
    Seen = found;
    Owner = ::GetWindow(found, GW_OWNER);
    ::GetWindowRect(found, &Rect);
    ::PostMessageA(found, WM_COMMAND, IDCANCEL, 0);
  }
  TDialogWatcher() {
    Owner.reset();
    Seen = nullptr;
    ::SetTimer(nullptr, 0, 50, &Tick);
  }
};

TEST(Dialogs, EachDialogBelongsToItsOwnerWindow) {
  TForm form;
  form.SetBounds(100, 100, 700, 600);
  form.Show();
  const HWND owner = form.WindowHandle();
  RECT ownerRect{};
  ::GetWindowRect(owner, &ownerRect);
  struct Case {
    const char* name;
    std::function<bool()> execute;
    bool centred;
  } cases[] = {
      {"save", [&] { return TSaveDialogEx(owner).Execute(); }, false},
      {"open", [&] { return TOpenDialogEx(owner).Execute(); }, false},
      {"colour", [&] { return TColorDialogEx(owner).Execute(); }, true},
      {"font", [&] { return TFontDialogEx(owner).Execute(); }, true},
  };
  for (const Case& c : cases) {
    TDialogWatcher watcher;
    EXPECT_FALSE(c.execute()) << c.name << ": cancelled";
    ASSERT_TRUE(TDialogWatcher::Owner.has_value()) << c.name;
    EXPECT_EQ(*TDialogWatcher::Owner, owner) << c.name;
    if (c.centred) {
      const RECT& r = TDialogWatcher::Rect;
      EXPECT_NEAR((r.left + r.right) / 2, (ownerRect.left + ownerRect.right) / 2, 1) << c.name;
      EXPECT_NEAR((r.top + r.bottom) / 2, (ownerRect.top + ownerRect.bottom) / 2, 1) << c.name;
    }
  }
}

}  // namespace
