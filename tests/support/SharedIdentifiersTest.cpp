// Registered messages, atoms and class-name identifiers agree across processes.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/SharedIdentifiers.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

// All identifiers of this process as one text.
std::string Describe() {
  std::ostringstream s;
  const auto& m = RegisterSharedMessages();
  for (UINT v : {m.ServiceMessage, m.WinEventMessage, m.DelayedCBCommand, m.TaskbarCreated, m.Handshake,
                 m.ConsolePatchMessage})
    s << v << ' ';
  const auto& a = AddSharedAtoms();
  for (uint32_t v : {a.GeometryState, a.InactivateScroll, a.DragToScrollDisabled, a.InactiveScrollSpeed,
                     a.Noninvasive, a.PinnedToDesktop, a.MessengerProcessId, a.ConsolePatchObserver})
    s << v << ' ';
  const auto& c = RegisterClassNameIds();
  for (UINT v :
       {c.TApplication, c.ObjApp, c.FloatingButtonWindow, c.ToggleButtonWindow, c.CoreWindow,
        c.ApplicationFrameWindow, c.ModernStickyTopWindow, c.MetroFrameWindow, c.Message, c.CabinetWClass,
        c.ExploreWClass, c.UtilWindow, c.UtilWindowW, c.CompatDesktopReplacement, c.HookMessengerClientWindow,
        c.ConfigMessengerClientWindow, c.MakerTaskbar, c.MakerSecondaryTaskbar, c.MakerFolderContainer})
    s << v << ' ';
  return s.str();
}

ZQ_TEST_CHILD(describe_identifiers) {
  InitSharedIdentifiers();
  std::ofstream(args.at(0), std::ios::binary) << Describe() << "\n" << GetCurrentSessionId();
  return 0;
}

TEST(SharedIdentifiers, TwoProcessesGetTheSameValues) {
  InitSharedIdentifiers();
  const auto& m = RegisterSharedMessages();
  EXPECT_GE(m.ServiceMessage, 0xC000u);
  EXPECT_NE(m.ServiceMessage, m.WinEventMessage);
  EXPECT_EQ(m.ServiceMessage,
            ::RegisterWindowMessageA("ServiceMessage_{0FB69C10-4AB2-45C6-BF5A-067655B0311A}"));
  const auto& a = AddSharedAtoms();
  EXPECT_NE(a.GeometryState, 0u);
  EXPECT_EQ(a.ConsolePatchObserver, 0u);  // only before Windows 7
  EXPECT_EQ(a.Noninvasive, ::GlobalFindAtomA("{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_Noninvasive"));

  const std::string out = ThisProgramFolder() + "SharedIdentifiersChild.txt";
  ::DeleteFileA(out.c_str());
  ChildProcess child("describe_identifiers", {out});
  ASSERT_EQ(child.Wait(), 0u);
  std::ifstream in(out, std::ios::binary);
  std::string childIds, childSession;
  std::getline(in, childIds);
  std::getline(in, childSession);
  EXPECT_EQ(childIds, Describe());
  EXPECT_EQ(childSession, std::to_string(GetCurrentSessionId()));
  ::DeleteFileA(out.c_str());
}

TEST(SharedIdentifiers, ClassIdentifierIsTheClassAtom) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ::DefWindowProcA;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "CabinetWClass";
  const ATOM atom = ::RegisterClassExA(&wc);
  ASSERT_NE(atom, 0);
  TUniqueWindow window(::CreateWindowExA(0, "CabinetWClass", "folder", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                         nullptr, nullptr, wc.hInstance, nullptr));
  ASSERT_TRUE(window);
  EXPECT_EQ(static_cast<UINT>(::GetClassLongPtrA(window.get(), GCW_ATOM)),
            RegisterClassNameIds().CabinetWClass);
  EXPECT_NE(RegisterClassNameIds().CabinetWClass, RegisterClassNameIds().ExploreWClass);
  window.reset();
  ::UnregisterClassA("CabinetWClass", wc.hInstance);
}

TEST(SharedIdentifiers, SessionIds) {
  EXPECT_GE(GetCurrentSessionId(), 0);
  EXPECT_EQ(GetProcessSessionId(::GetCurrentProcessId()), GetCurrentSessionId());
  EXPECT_EQ(GetProcessSessionId(0xFFFFFFF0u), -1);
}

}  // namespace
