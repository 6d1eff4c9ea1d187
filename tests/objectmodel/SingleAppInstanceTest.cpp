// One instance per program: the mapping, a second start, and delayed commands that reach the
// first instance only from our own programs.
#include "objectmodel/SingleAppInstance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "objectmodel/uSenderCheck.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

std::string UniqueAppId(const char* tag) {
  return std::string("{ZqTest-") + tag + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(::GetTickCount()) + "}";
}

}  // namespace

ZQ_TEST_CHILD(InstanceCheck) {
  TSingleAppInstance probe(args.at(0));
  const bool check = probe.CheckApp();
  TSingleAppInstance instance(args.at(0));
  const bool exists = instance.AppAlreadyExist();
  // 100, plus 20 when CheckApp found another instance, plus 1 when AppAlreadyExist did.
  return (check ? 20 : 0) + (exists ? 1 : 0) + 100;
}

ZQ_TEST_CHILD(HoldInstance) {
  TSingleAppInstance instance(args.at(0));
  if (instance.AppAlreadyExist()) return 2;
  TUniqueHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args.at(1).c_str()));
  if (ready) ::SetEvent(ready.get());
  ::Sleep(60000);  // the parent ends us

  return 0;
}

ZQ_TEST_CHILD(ActivateFirst) {
  TSingleAppInstance instance(args.at(0));
  if (!instance.CheckApp()) return 2;
  // 0 when the first instance took the ticket.
  return instance.ActivateFirstApp(static_cast<int32_t>(std::stoul(args.at(1), nullptr, 16))) ? 0 : 3;
}

ZQ_TEST_CHILD(ForgeDelayedCommand) {
  DWORD recipients = BSM_APPLICATIONS;
  ::BroadcastSystemMessageA(BSF_POSTMESSAGE | BSF_IGNORECURRENTTASK, &recipients, DelayedCBCommandMessage(),
                            3, 1);
  return 0;
}

TEST(SingleAppInstance, FirstAndSecondStart) {
  const std::string id = UniqueAppId("first");
  TSingleAppInstance first(id);
  EXPECT_FALSE(first.CheckApp());  // nothing yet, and CheckApp creates nothing
  EXPECT_FALSE(first.CheckApp());
  EXPECT_FALSE(first.AppAlreadyExist());
  EXPECT_EQ(first.StoredData().ProcessID, ::GetCurrentProcessId());
  EXPECT_FALSE(first.AppAlreadyExist());  // the stored id is our own
  EXPECT_FALSE(TSingleAppInstance(id).CheckApp());

  // A second process finds us with both tests and leaves the mapping as it was.
  ChildProcess second("InstanceCheck", {id});
  EXPECT_EQ(second.Wait(), 100u + 20u + 1u);
  TSingleAppInstance again(id);
  EXPECT_FALSE(again.CheckApp());
  EXPECT_EQ(again.StoredData().ProcessID, ::GetCurrentProcessId());
  CloseSingleInstanceMapping();
}

TEST(SingleAppInstance, NextStartAfterTheFirstEndedBecomesFirst) {
  const std::string id = UniqueAppId("ended");
  const std::string readyName = "ZqTestReady-" + id;
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
  {
    ChildProcess holder("HoldInstance", {id, readyName});
    ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }));
    TSingleAppInstance probe(id);
    EXPECT_TRUE(probe.CheckApp());
    EXPECT_EQ(probe.StoredData().ProcessID, holder.pid());
    EXPECT_EQ(probe.StoredData().CurrentWnd, 0u);
    holder.Terminate();
  }
  TSingleAppInstance next(id);
  EXPECT_FALSE(next.AppAlreadyExist());
  EXPECT_EQ(next.StoredData().ProcessID, ::GetCurrentProcessId());
  CloseSingleInstanceMapping();
}

namespace {
struct Received {
  std::atomic<int> count{0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool accepted = false;
};

TestWindow::Handler DelayedCommandHandler(Received& r) {
  return [&r](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != DelayedCBCommandMessage()) return false;
    r.wParam = wParam;
    r.lParam = lParam;
    r.accepted = AcceptDelayedCommand(wParam, lParam);
    ++r.count;
    result = 0;
    return true;
  };
}
}  // namespace

TEST(SingleAppInstance, DelayedCommandsReachTheFirstInstance) {
  const std::string id = UniqueAppId("delayed");
  TSingleAppInstance first(id);
  ASSERT_FALSE(first.AppAlreadyExist());
  std::string holder;
  ASSERT_TRUE(ListenForDelayedCommands(holder)) << holder;
  Received r;
  TestWindow window(TestWindow::Options{.caption = "first instance"}, DelayedCommandHandler(r));
  SetSingleInstanceWindow(window.hwnd());
  TSingleAppInstance probe(id);
  ASSERT_FALSE(probe.CheckApp());
  EXPECT_EQ(probe.StoredData().CurrentWnd, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window.hwnd())));

  struct Case {
    const char* id;
    WPARAM wParam;
    LPARAM lParam;
  } cases[] = {{"08000003", 3, 1}, {"0", 0, 0}, {"6", 6, 0}};
  for (const auto& c : cases) {
    r.count = 0;
    ChildProcess second("ActivateFirst", {id, c.id});
    EXPECT_EQ(second.Wait(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return r.count > 0; })) << c.id;
    EXPECT_EQ(r.wParam, c.wParam) << c.id;
    EXPECT_EQ(r.lParam, c.lParam) << c.id;
    EXPECT_TRUE(r.accepted) << c.id;
  }

  // Anybody else's broadcast of the same message finds no ticket, and a ticket is used once.
  r.count = 0;
  ChildProcess forger("ForgeDelayedCommand");
  EXPECT_EQ(forger.Wait(), 0u);
  ASSERT_TRUE(PumpUntil([&] { return r.count > 0; }));
  EXPECT_EQ(r.wParam, 3u);
  EXPECT_FALSE(r.accepted);
  CloseSingleInstanceMapping();
}

// A later start ends right after passing its command on. Its ticket is still accepted when the
// first instance looks at the broadcast only after the sender has ended and every handle to it is
// closed: the ticket was taken through the pipe, while the system could still name the sender.
TEST(SingleAppInstance, DelayedCommandIsCheckedWhileTheSenderWaits) {
  const std::string id = UniqueAppId("ended-sender");
  TSingleAppInstance first(id);
  ASSERT_FALSE(first.AppAlreadyExist());
  std::string holder;
  ASSERT_TRUE(ListenForDelayedCommands(holder)) << holder;
  Received r;
  TestWindow window(TestWindow::Options{.caption = "first instance"}, DelayedCommandHandler(r));

  ChildProcess second("ActivateFirst", {id, "5"});
  // The command is queued here without being handled yet; the sender is given a second to end
  // (which it does at once when it does not wait), then our last handle to it goes.
  MSG queued;
  const auto until = ::GetTickCount() + 30000;
  while (!::PeekMessageA(&queued, nullptr, DelayedCBCommandMessage(), DelayedCBCommandMessage(), PM_NOREMOVE) &&
         static_cast<LONG>(until - ::GetTickCount()) > 0)
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_POSTMESSAGE);
  ::WaitForSingleObject(second.process(), 1000);
  second.Detach();
  ASSERT_TRUE(PumpUntil([&] { return r.count > 0; }));
  EXPECT_EQ(r.wParam, 5u);
  EXPECT_TRUE(r.accepted);
  CloseSingleInstanceMapping();
}

// A copy of this program in another folder is not one of our programs: its tickets are refused.
TEST(SingleAppInstance, DelayedCommandFromAProgramOutsideOurFolderIsRefused) {
  namespace fs = std::filesystem;
  const zqtest::TempFolder folder("zq_other_");
  const fs::path copy = folder.Path() / "Other.exe";
  fs::copy_file(ThisProgramPath(), copy, fs::copy_options::overwrite_existing);

  const std::string id = UniqueAppId("foreign");
  TSingleAppInstance first(id);
  ASSERT_FALSE(first.AppAlreadyExist());
  std::string holder;
  ASSERT_TRUE(ListenForDelayedCommands(holder)) << holder;
  Received r;
  TestWindow window(TestWindow::Options{.caption = "first instance"}, DelayedCommandHandler(r));

  ChildProcess other("ActivateFirst", {id, "4"}, copy.string());
  EXPECT_FALSE(IsOwnProgramProcess(other.pid()));
  ASSERT_TRUE(PumpUntil([&] { return r.count > 0; }));
  EXPECT_EQ(r.wParam, 4u);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(other.Wait(), 3u) << "the pipe took a ticket from outside our folder";
  CloseSingleInstanceMapping();
}

TEST(SenderCheck, ProgramFolderAndPaths) {
  const std::wstring folder = GetOwnProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'\\');
  EXPECT_TRUE(IsOwnProgramProcess(::GetCurrentProcessId()));
  EXPECT_FALSE(IsOwnProgramProcess(0));

  struct Case {
    const wchar_t* path;
    const wchar_t* folder;
    bool inside;
  } cases[] = {
      {L"C:\\Programs\\Zq\\ZelquarCenter.exe", L"C:\\Programs\\Zq\\", true},
      {L"c:\\programs\\ZQ\\x.exe", L"C:\\Programs\\Zq", true},
      {L"C:\\Programs\\Zq\\sub\\x.exe", L"C:\\Programs\\Zq\\", false},
      {L"C:\\Programs\\Zq2\\x.exe", L"C:\\Programs\\Zq\\", false},
      {L"C:\\Programs\\x.exe", L"C:\\Programs\\Zq\\", false},
      {L"x.exe", L"C:\\Programs\\Zq\\", false},
      {L"", L"C:\\Programs\\Zq\\", false},
      {L"C:\\Programs\\Zq\\x.exe", L"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPathInFolder(c.path, c.folder), c.inside) << static_cast<int>(&c - cases);
}
