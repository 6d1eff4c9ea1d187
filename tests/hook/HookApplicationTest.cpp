// The application object in this program: routing of center messages to plugins, the codes it
// raises itself, and the per-thread event hooks it asks for.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "hook/core/EmbeddedApplication.h"
#include "hook/core/HookProcedures.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/ThreadHooks.h"

using namespace hook;

namespace {

struct THeard {
  std::string Plugin;
  int Code;
  std::string Sub;
  int Enabled;  // the hook record's Enabled byte when the plugin heard it
};

class TRecordingPlugin : public TAbstractPlugin, public IServerMessageRedirector {
 public:
  TRecordingPlugin(const std::string& name, std::vector<THeard>& heard) : TAbstractPlugin(name), FHeard(heard) {}
  void OnMessageFromServer(int32_t code, const std::string&) override {
    FHeard.push_back({GetName(), code, "", HookRecord() ? HookRecord()->Enabled : -1});
  }
  void OnRedirectedMessage(uintptr_t, const std::string& sub, int32_t code, const std::string&) override {
    FHeard.push_back({GetName(), code, sub, -1});
  }

 private:
  std::vector<THeard>& FHeard;
};

class TPlainPlugin : public TAbstractPlugin {
 public:
  TPlainPlugin(const std::string& name, std::vector<THeard>& heard) : TAbstractPlugin(name), FHeard(heard) {}
  void OnMessageFromServer(int32_t code, const std::string&) override { FHeard.push_back({GetName(), code, "", -1}); }

 private:
  std::vector<THeard>& FHeard;
};

class HookApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenProcessLocalStorage());
    ClassifyHostForHooks();
    FApplication = std::make_shared<TEmbeddedApplication>();
    FApplication->AddPlugin(std::make_shared<TRecordingPlugin>("RuleDispatcher", FHeard));
    FApplication->AddPlugin(std::make_shared<TPlainPlugin>("DragWindow", FHeard));
    FApplication->AddPlugin(std::make_shared<TPlainPlugin>("QuickSettings", FHeard));
    FApplication->AddPlugin(std::make_shared<TPlainPlugin>("ScrollWindow", FHeard));
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const THeard& h : FHeard) names.push_back(h.Plugin + ":" + std::to_string(h.Code) + (h.Sub.empty() ? "" : ":" + h.Sub));
    return names;
  }
  std::vector<THeard> FHeard;
  std::shared_ptr<TEmbeddedApplication> FApplication;
};

TEST_F(HookApplication, RoutesCenterMessagesByReceiver) {
  struct Case {
    const char* receiver;
    int code;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"plugins/DragWindow", 39, {"DragWindow:39"}},
      {"center/plugins/DragWindow", 45, {"DragWindow:45"}},  // the prefix anywhere
      {"plugins/NoSuchPlugin", 2, {}},
      {"plugins/RuleDispatcher/AUTOMATION", 32, {"RuleDispatcher:32:AUTOMATION"}},
      {"plugins/ScrollWindow/sub", 39, {}},  // a plugin without redirection drops sub-receivers
      {"", 82, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver);
    FHeard.clear();
    FApplication->OnMessageFromServer(nullptr, c.receiver, c.code, std::string());
    EXPECT_EQ(Names(), c.heard);
  }
}

TEST_F(HookApplication, RaisesRegistrationAndUnloadCodesToAllPluginsInOrder) {
  FApplication->OnClientRegistered(nullptr, siShell);
  FApplication->OnClientUnregistered(siShell);
  FApplication->OnClientRegistered(nullptr, siMain);
  FApplication->OnClientUnregistered(siMain);
  const std::vector<std::string> order = {"RuleDispatcher", "DragWindow", "QuickSettings", "ScrollWindow"};
  std::vector<std::string> expected;
  for (const int code : {89, 90, 33, 3})
    for (const std::string& name : order) expected.push_back(name + ":" + std::to_string(code));
  EXPECT_EQ(Names(), expected);

  FHeard.clear();
  ASSERT_TRUE(HookRecord());
  ASSERT_EQ(HookRecord()->Enabled, 1);
  FApplication->OnUnloading();
  EXPECT_TRUE(FApplication->IsUnloading());
  ASSERT_EQ(FHeard.size(), 4u);
  EXPECT_EQ(FHeard[0].Plugin, "RuleDispatcher");
  EXPECT_EQ(FHeard[0].Code, 44);
  EXPECT_EQ(FHeard[0].Enabled, 0) << "the stubs must pass calls on before the plugins hear the unload";
  FApplication->OnReloading();
  EXPECT_FALSE(FApplication->IsUnloading());
  EXPECT_EQ(HookRecord()->Enabled, 1);
}

TEST_F(HookApplication, EventHooksItAsksFor) {
  EXPECT_FALSE(FApplication->NeedWinEventHook(0x8000));
  EXPECT_FALSE(FApplication->NeedWinEventHook(0x8001));
  EXPECT_TRUE(FApplication->NeedWinEventHook(0x800C));
  EXPECT_FALSE(FApplication->NeedWinEventHook(0x800B));  // none of the plugins that want it exists
  EXPECT_EQ(FApplication->NeedWinEventHook(0x8002), NoCallWndProcHooks());
}

// The window and event hooks a thread gets call back into the library while they are being set
// (the unhook window's creation passes the thread's hooks): such a nested call must not set a
// second set. A CBT hook stands for the re-entering hook procedure.
int gUnhookWindowsMade = 0;

LRESULT CALLBACK ReenteringCbtProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  if (code == HCBT_CREATEWND) {
    char name[64] = {};
    ::GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof(name));
    if (std::string(name) == "zql_LocalUnhookWnd") ++gUnhookWindowsMade;
    EnsureThreadHooked();
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(ThreadHooks, ACallReenteringWhileTheThreadIsHookedSetsNoSecondSet) {
  ASSERT_TRUE(OpenProcessLocalStorage());
  ClassifyHostForHooks();
  CreateEmbeddedApplication();
  CreateThreadHookList();
  ASSERT_TRUE(ApplicationNeedsWinEventHook(0x800C));  // so the thread gets its unhook window
  bool hooked = false, hookedAfterwards = false;
  std::thread([&] {
    HHOOK cbt = ::SetWindowsHookExW(WH_CBT, &ReenteringCbtProc, nullptr, ::GetCurrentThreadId());
    hooked = EnsureThreadHooked();
    hookedAfterwards = IsCurrentThreadHooked();
    UnhookCurrentThread();
    if (cbt) ::UnhookWindowsHookEx(cbt);
  }).join();
  FreeThreadHookList();
  DestroyEmbeddedApplication();
  EXPECT_TRUE(hooked);
  EXPECT_TRUE(hookedAfterwards);
  EXPECT_EQ(gUnhookWindowsMade, 1);
}

}  // namespace
