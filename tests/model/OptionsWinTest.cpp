// The options against the real system: the program's start-up entry under the Run key, and hot
// keys that another process holds.
#include <gtest/gtest.h>
#include <windows.h>

#include "model/uHotKeysOptions.h"
#include "model/uModelWinServices.h"
#include "support/KeyboardRoutines.h"
#include "support/ResourceReader.h"
#include "support/SharedIdentifiers.h"
#include "tests/model/RuleModelFixture.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

namespace {

using mtest::RuleModel;
using zqtest::ChildProcess;
using zqtest::PumpUntil;

constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Hot keys no desktop binds: Ctrl+Shift+Alt with F9 and F10.
std::string KeyText(uint32_t key) {
  return HotKeyToText(key | ((2u | 4u | 8u) << 16));
}

bool Register(int id, const std::string& text) {
  const uint32_t value = TextToHotKey(text);
  return ::RegisterHotKey(nullptr, id, HotKeyModifiersToFlags(static_cast<uint8_t>(value >> 16)), value & 0xFFFF);
}

ZQ_TEST_CHILD(HoldHotKey) {
  if (!Register(1, args.at(0))) return 2;
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args.at(1).c_str()));
  if (ready) ::SetEvent(ready.get());
  ::Sleep(60000);  // the parent ends us
  return 0;
}

std::string HotKeysDescription(const std::string& held, const std::string& free) {
  return R"(<App><Options name="Options" type="Options"><content>
    <Options name="HotKeys" type="HOTKEYSTRIGGEROPTIONS" Enabled="-1"><content>
      <object name="Held" type="HOTKEYSTRIGGEROPTIONSITEM" hotkey=")" + held + R"("/>
      <object name="Free" type="HOTKEYSTRIGGEROPTIONSITEM" hotkey=")" + free + R"("/>
    </content></Options></content></Options></App>)";
}

TEST(OptionsWin, AKeyAnotherProcessHoldsIsTakenUnlessOurCenterHoldsIt) {
  const std::string held = KeyText(VK_F9);
  const std::string free = KeyText(VK_F10);
  const std::string readyName = "ZqTestHotKeyHeld" + std::to_string(::GetCurrentProcessId());
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
  ChildProcess holder("HoldHotKey", {held, readyName});
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }));

  RuleModel model;
  InstallWindowsModelServices(false);
  model.Load(HotKeysDescription(held, free));
  EXPECT_EQ(model.App->FindObject("Options/HotKeys/Held")->GetParamInt("status", -1), 2);
  EXPECT_EQ(model.App->FindObject("Options/HotKeys/Free")->GetParamInt("status", -1), 0);
  // The probe let go of the free key before it answered.
  ASSERT_TRUE(Register(7, free));
  ::UnregisterHotKey(nullptr, 7);

  // With the center's atom for the key, the registration failure is ours, not another program's.
  const std::string atomName = std::string("VTHotkey_") + kProductGuid + held;
  const ATOM atom = ::GlobalAddAtomA(atomName.c_str());
  ASSERT_NE(atom, 0);
  model.Load(HotKeysDescription(held, free));
  EXPECT_EQ(model.App->FindObject("Options/HotKeys/Held")->GetParamInt("status", -1), 0);
  ::GlobalDeleteAtom(atom);
  holder.Terminate();
}

std::string RunValue() {
  char buffer[1024] = {};
  DWORD size = sizeof(buffer) - 1;
  if (::RegGetValueA(HKEY_CURRENT_USER, kRunKey, "Zelquar", RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return "<missing>";
  return buffer;
}

TEST(OptionsWin, TheRunValueFollowsRunAtStartup) {
  RuleModel model;
  InstallWindowsModelServices(false);
  model.Load(R"(<App><Options name="Options" type="Options" ownstorage="\file=options.ini"><content>
    <Options name="General" type="GENERALOPTIONS"/>
  </content></Options></App>)");
  auto root = Supports<IUIElement>(model.App->FindObject("Options"));
  auto general = model.App->FindObject("Options/General");
  general->SetParam("run_at_startup", Variant(true));
  RuleModel::Run(root, root, "SaveOptions");
  EXPECT_EQ(RunValue(), "\"" + GetProgramFolder() + "ZelquarCenter.exe\"");
  // Read back at the next load.
  model.Load(R"(<App><Options name="Options" type="Options" ownstorage="\file=other.ini"><content>
    <Options name="General" type="GENERALOPTIONS" run_at_startup="0"/>
  </content></Options></App>)");
  EXPECT_TRUE(model.App->FindObject("Options/General")->GetParamBool("run_at_startup", false));

  general = model.App->FindObject("Options/General");
  general->SetParam("run_at_startup", Variant(false));
  root = Supports<IUIElement>(model.App->FindObject("Options"));
  RuleModel::Run(root, root, "SaveOptions");
  EXPECT_EQ(RunValue(), "<missing>");
}

}  // namespace
