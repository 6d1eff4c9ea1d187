// The configuration program's own services on the running system: the taskbar plugin's value in
// the user's registry, the message filter of a system that has only the process-wide one, and
// the default skin loaded again by the start routine, and hints in the font of their form's DPI.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "config/app/uCBApp.h"
#include "config/app/uConfigProgram.h"
#include "config/app/uConfigStartup.h"
#include "config/forms/Forms.h"
#include "config/forms/StdCtrls.h"
#include "config/windows/BOM_UI_ProgramCommands.h"
#include "objectmodel/SingleAppInstance.h"
#include "skins/SkinImages.h"
#include "support/RegistryRoutines.h"

namespace {

constexpr char kPluginKey[] = "SOFTWARE\\Velmora Tools\\Zelquar\\Command Center\\Plugins\\ZevezeveRadudaz";

// The user's value as it was, put back at the end.
class TSavedValue {
 public:
  TSavedValue() { FHad = RegistryReadString(HKEY_CURRENT_USER, kPluginKey, "enabled_taskbars", FValue); }
  ~TSavedValue() {
    if (FHad) RegistryWriteString(HKEY_CURRENT_USER, kPluginKey, "enabled_taskbars", FValue);
    else RegistryDeleteValue(HKEY_CURRENT_USER, kPluginKey, "enabled_taskbars");
  }

 private:
  bool FHad = false;
  std::string FValue;
};

TEST(ConfigProgramServices, TheTaskbarValueIsReadAndWrittenInTheUsersPluginKey) {
  TSavedValue saved;
  InstallConfigProgramServices();
  const TUIProgramServices& services = UIProgramServices();

  RegistryDeleteValue(HKEY_CURRENT_USER, kPluginKey, "enabled_taskbars");
  EXPECT_EQ(services.ReadEnabledTaskbars(), "") << "missing reads as empty";

  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, kPluginKey, "enabled_taskbars", "65537=0,131074=1"));
  EXPECT_EQ(services.ReadEnabledTaskbars(), "65537=0,131074=1");
  services.WriteEnabledTaskbars(EnableAllTaskbars(services.ReadEnabledTaskbars()));
  std::string stored;
  ASSERT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kPluginKey, "enabled_taskbars", stored));
  EXPECT_EQ(stored, "65537=1,131074=1");
  // Nothing else in the product key is touched: the value lives in the plugin's key only.
  std::string elsewhere;
  EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, "SOFTWARE\\Velmora Tools\\Zelquar", "enabled_taskbars",
                                  elsewhere));
}

// ---- the process-wide message filter --------------------------------------------------------------

struct TFilterCall {
  UINT Message;
  DWORD Action;
};
std::vector<TFilterCall> gFilterCalls;

BOOL WINAPI RecordingFilter(UINT message, DWORD action) {
  gFilterCalls.push_back({message, action});
  return TRUE;
}

BOOL WINAPI RecordingFilterEx(HWND, UINT, DWORD, void*) { return TRUE; }

TEST(ConfigProgramServices, OnlyASystemWithoutThePerWindowFilterChangesTheProcessFilter) {
  struct Case {
    const char* system;
    bool hasEx, hasPlain;
    bool changed;
  } cases[] = {
      {"Windows 7 and later", true, true, false},  // the handler window is let through by Run
      {"Vista", false, true, true},
      {"before Vista", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    gFilterCalls.clear();
    const bool changed = AllowDelayedCommandThroughProcessFilter([&](const char* name) -> void* {
      if (std::string(name) == "ChangeWindowMessageFilterEx")
        return c.hasEx ? reinterpret_cast<void*>(&RecordingFilterEx) : nullptr;
      if (std::string(name) == "ChangeWindowMessageFilter")
        return c.hasPlain ? reinterpret_cast<void*>(&RecordingFilter) : nullptr;
      return nullptr;
    });
    EXPECT_EQ(changed, c.changed);
    if (c.changed) {
      ASSERT_EQ(gFilterCalls.size(), 1u);
      EXPECT_EQ(gFilterCalls[0].Message, DelayedCBCommandMessage());
      EXPECT_EQ(gFilterCalls[0].Action, 1u) << "MSGFLT_ADD";
    } else {
      EXPECT_TRUE(gFilterCalls.empty());
    }
  }
  // The running system (Wine has the per-window filter): nothing process-wide.
  EXPECT_FALSE(AllowDelayedCommandThroughProcessFilter(nullptr));
}

TEST(ConfigProgramServices, TheStartLoadsTheDefaultSkinAgain) {
  InstallConfigProgramServices();
  const TConfigStartServices& start = ConfigStartServices();
  ASSERT_TRUE(start.ReloadSkin) << "filled by the program";
  start.ReloadSkin();
  EXPECT_NE(skins::DefaultSkinManager().GetIcon("GhostOn"), nullptr) << "the default skin's pictures are there";
  skins::FreeSkinManagers();
}

TEST(ConfigProgramServices, HintsTakeTheScreensHintFontAtTheirFormsDpi) {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof(metrics);
  ASSERT_TRUE(::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
  HDC screen = ::GetDC(nullptr);
  const int systemDpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  const int plain = metrics.lfStatusFont.lfHeight;

  THintWindow hint;
  for (int dpi : {systemDpi * 3 / 2, systemDpi, systemDpi * 2}) {
    SCOPED_TRACE(dpi);
    TForm form;
    form.SetPixelsPerInch(dpi);
    auto& button = form.Add<TButton>();
    ScaleHintFontToForm(hint, button);
    EXPECT_EQ(hint.Font().Name(), metrics.lfStatusFont.lfFaceName);
    // One hint window serves every form: a form at the system DPI gets the plain size back.
    EXPECT_EQ(hint.Font().Height(), dpi == systemDpi ? plain : ::MulDiv(plain, dpi, systemDpi));
  }
  InstallConfigProgramServices();
  EXPECT_TRUE(Application().OnShowHint) << "the program installs it";
}

}  // namespace
