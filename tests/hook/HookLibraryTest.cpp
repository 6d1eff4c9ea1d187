// The hook library in one process: what survives an unload and a new load (the per-process
// storage, the counter, the stubs that reach the new load), a squatted storage mapping, and an
// unload while its code still runs.
// Wine never unloads a hook library that it injected into another process, so these paths run
// here, with the library loaded and freed by the test itself (a known difference).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "center/uMessengerServer.h"
#include "objectmodel/uMessengerProtocol.h"
#include "hook/support/MessengerClient.h"
#include "support/Handles.h"
#include "support/SharedIdentifiers.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

constexpr char kLibraryName[] = "zqlemb64.dll";
constexpr uint32_t kServiceFreeThunk = 65;

std::string StorageName(DWORD pid) {
  char digits[9];
  std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(pid));
  return std::string("Local\\") + kProductGuid + "_EALocalStorageV8147_" + digits;
}

struct TStorage {
  uint64_t Counter = 0, Record = 0, Page = 0;
  uint64_t ThunkPool = 0, Reserved = 0;  // the window-stub pool's root
};

// The entry cell of the window-stub pool (after its 8-byte mark).
uint64_t ThunkPoolEntry(const TStorage& storage) {
  uint64_t entry = 0;
  std::memcpy(&entry, reinterpret_cast<const char*>(static_cast<uintptr_t>(storage.ThunkPool)) + 8, sizeof(entry));
  return entry;
}

bool ReadStorage(TStorage& storage) {
  TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_READ, FALSE, StorageName(::GetCurrentProcessId()).c_str()));
  if (!mapping) return false;
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 40));
  if (!view) return false;
  std::memcpy(&storage, view.get(), sizeof(storage));
  return true;
}

// The record the stubs read (layout fixed by the generated code).
struct TRecord {
  uint8_t Enabled;
  uint8_t Reserved[7];
  uint64_t CallNext, CallWndProcTarget, CallWndRetProcTarget, Stub1, Stub2;
};

bool InModule(HMODULE module, uint64_t address) {
  const auto base = reinterpret_cast<uintptr_t>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return address >= base && address < base + nt->OptionalHeader.SizeOfImage;
}

// Calls the window-procedure-return stub as the system would for WM_NCDESTROY of a window whose
// subclassing stub is still its window procedure; the library answers by queueing the stub's
// free as a thread message, which tells that the call reached a loaded library.
bool StubReachesLibrary(const TRecord& record) {
  TestWindow window(TestWindow::Options{.className = "ZqHookStubProbe", .show = false});
  // The window procedure as the library reads it: the wide query only for a Unicode window.
  void* proc = reinterpret_cast<void*>(::IsWindowUnicode(window.hwnd()) ? ::GetWindowLongPtrW(window.hwnd(), GWLP_WNDPROC)
                                                                         : ::GetWindowLongPtrA(window.hwnd(), GWLP_WNDPROC));
  const ATOM prop = static_cast<ATOM>(AddSharedAtoms().HookObjectInstance);
  ::SetPropA(window.hwnd(), MAKEINTATOM(prop), proc);
  CWPRETSTRUCT call{0, 0, 0, WM_NCDESTROY, window.hwnd()};
  const auto stub = reinterpret_cast<HOOKPROC>(static_cast<uintptr_t>(record.Stub2));
  stub(HC_ACTION, 0, reinterpret_cast<LPARAM>(&call));
  MSG msg{};
  const UINT service = RegisterSharedMessages().ServiceMessage;
  bool reached = false;
  while (::PeekMessageA(&msg, reinterpret_cast<HWND>(-1), service, service, PM_REMOVE))
    if (msg.wParam == kServiceFreeThunk && reinterpret_cast<void*>(msg.lParam) == proc) reached = true;
  ::RemovePropA(window.hwnd(), MAKEINTATOM(prop));
  return reached;
}

TEST(HookLibrary, ClassIdIsTheClassAtom) {
  // Checked first: class tests of the library are one comparison of this id with GCW_ATOM.
  TestWindow window(TestWindow::Options{.className = "CabinetWClass", .show = false});
  EXPECT_EQ(::GetClassWord(window.hwnd(), GCW_ATOM), RegisterClassNameIds().CabinetWClass);
}

TEST(HookLibrary, ReloadKeepsStorageAndStubsReachTheNewLoad) {
  TMessengerServer server;
  server.SetApplicationRunningTest([] { return true; });
  ASSERT_TRUE(server.Resume());
  server.SetActive(true);

  TStorage first;
  HMODULE module = ::LoadLibraryA(kLibraryName);
  ASSERT_TRUE(module);
  ASSERT_TRUE(ReadStorage(first)) << "the library made no storage mapping";
  ASSERT_NE(first.Counter, 0u);
  auto* record = reinterpret_cast<TRecord*>(static_cast<uintptr_t>(first.Record));
  EXPECT_EQ(record->Enabled, 1);
  EXPECT_EQ(record->Stub1, first.Page);
  EXPECT_EQ(record->Stub2, first.Page + 64);
  EXPECT_TRUE(InModule(module, record->CallWndProcTarget));
  EXPECT_TRUE(InModule(module, record->CallWndRetProcTarget));
  const std::pair<uint64_t, uint64_t> targets{record->CallWndProcTarget, record->CallWndRetProcTarget};
  EXPECT_TRUE(StubReachesLibrary(*record));
  ASSERT_NE(first.ThunkPool, 0u) << "the window-stub pool was not recorded";
  EXPECT_TRUE(InModule(module, ThunkPoolEntry(first)));

  // No hook call reaches this process, so the client thread is woken through its watchdog's event;
  // it registers and is told to unload: then nothing holds the library any more.
  {
    TUniqueHandle wake(::OpenEventA(EVENT_MODIFY_STATE, FALSE,
                                    hook::MessengerWatchdogWakeName(::GetCurrentProcessId()).c_str()));
    ASSERT_TRUE(wake) << "the client made no watchdog wake event";
    ::SetEvent(wake.get());
  }
  // Bounded below the watchdog's own period: the wake, not the period, must start the thread.
  ASSERT_TRUE(PumpUntil([&] { return server.IsRegisteredClient(::GetCurrentProcessId()); }, 8s))
      << "the client thread did not wake";
  server.UnregisterAllClients(true);
  server.NotifyMessengerClientsShutdown();
  ::FreeLibrary(module);
  ASSERT_TRUE(PumpUntil([&] { return ::GetModuleHandleA(kLibraryName) == nullptr; }, 15s))
      << "the library stayed loaded";

  // Unloaded: the stubs only pass calls on. Only their flag went: a thread that read it set a
  // moment before still jumps where it was going, never to address 0.
  EXPECT_EQ(record->Enabled, 0);
  EXPECT_EQ(record->CallWndProcTarget, targets.first);
  EXPECT_EQ(record->CallWndRetProcTarget, targets.second);
  EXPECT_FALSE(StubReachesLibrary(*record));
  EXPECT_EQ(*reinterpret_cast<volatile LONG*>(static_cast<uintptr_t>(first.Counter)), 0);

  TUniqueModule again(::LoadLibraryA(kLibraryName));
  ASSERT_TRUE(again);
  TStorage second;
  ASSERT_TRUE(ReadStorage(second));
  EXPECT_EQ(second.Counter, first.Counter);
  EXPECT_EQ(second.Record, first.Record);
  EXPECT_EQ(second.Page, first.Page);
  EXPECT_EQ(record->Enabled, 1);
  EXPECT_TRUE(InModule(again.get(), record->CallWndRetProcTarget));
  EXPECT_TRUE(StubReachesLibrary(*record)) << "the old stub did not reach the new load";
  // Window stubs of the first load reach the new one through the same pool.
  EXPECT_EQ(second.ThunkPool, first.ThunkPool);
  EXPECT_TRUE(InModule(again.get(), ThunkPoolEntry(second)));

  server.UnregisterAllClients(true);
  server.NotifyMessengerClientsShutdown();
  server.Stop();
}

// A process in which our code never finishes (the in-flight counter stays up, as when a thread
// that was asked to end its hooks never pumps again): told to unload, the library's client thread
// waits a while, then ends and leaves the library loaded instead of polling for ever.
ZQ_TEST_CHILD(stuck_in_flight) {
  TMessengerServer server;
  server.SetApplicationRunningTest([] { return true; });
  if (!server.Resume()) return 2;
  server.SetActive(true);
  HMODULE module = ::LoadLibraryA(kLibraryName);
  if (!module) return 3;
  TStorage storage;
  if (!ReadStorage(storage) || storage.Counter == 0) return 4;
  if (!PumpUntil([&] { return server.IsRegisteredClient(::GetCurrentProcessId()); }, 25s)) return 5;
  HWND client = nullptr;
  while ((client = ::FindWindowExA(HWND_MESSAGE, client, kHookMessengerClientWindowClass, nullptr)) != nullptr) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(client, &owner);
    if (owner == ::GetCurrentProcessId()) break;
  }
  if (!client) return 6;
  TUniqueHandle thread(::OpenThread(SYNCHRONIZE, FALSE, ::GetWindowThreadProcessId(client, nullptr)));
  if (!thread) return 7;
  auto* counter = reinterpret_cast<volatile LONG*>(static_cast<uintptr_t>(storage.Counter));
  ::InterlockedIncrement(counter);
  server.UnregisterAllClients(true);
  server.NotifyMessengerClientsShutdown();
  ::FreeLibrary(module);
  HANDLE handle = thread.get();
  if (!PumpUntil([&] { return ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }, 60s)) return 8;
  if (::GetModuleHandleA(kLibraryName) == nullptr) return 9;  // let go while its code "runs"
  ::InterlockedDecrement(counter);
  server.Stop();
  return 0;
}

TEST(HookLibrary, UnloadingWithCodeInFlightEndsTheClientAndKeepsTheLibrary) {
  ChildProcess child("stuck_in_flight");
  EXPECT_EQ(child.Wait(120s), 0u) << "8: the client thread never ended; 9: the library was let go";
}

// A process in which someone made the storage mapping first, naming addresses of their choice.
ZQ_TEST_CHILD(squatted_storage) {
  static char notABlock[64];
  const uint64_t bogus[5] = {reinterpret_cast<uintptr_t>(notABlock), 0x10000, reinterpret_cast<uintptr_t>(&bogus),
                             0, 0};
  TUniqueHandle mapping(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 40,
                                             StorageName(::GetCurrentProcessId()).c_str()));
  if (!mapping) return 2;
  {
    TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 40));
    if (!view) return 3;
    std::memcpy(view.get(), bogus, sizeof(bogus));
  }
  HMODULE module = ::LoadLibraryA(kLibraryName);
  if (!module) return 4;
  TestWindow window(TestWindow::Options{.className = "ZqHookSquatted", .show = false});
  ::SendMessageA(window.hwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("still here"));
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 40));
  if (!view || std::memcmp(view.get(), bogus, sizeof(bogus)) != 0) return 5;  // nothing written there
  return 0;
}

TEST(HookLibrary, SquattedStorageMappingIsNotTrusted) {
  ChildProcess child("squatted_storage");
  EXPECT_EQ(child.Wait(30s), 0u);
}

}  // namespace

// The library binds the DLLs that only some windows need (GDI+, OLE, the shell, the common
// controls) at their first call. Its start and its unload run under the loader lock, where no
// DLL may be loaded: a process that imports none of them still has none after both.
TEST(HookLibraryImports, AnIdleProcessGetsNoneOfTheDllsBoundAtFirstCall) {
  const std::string folder = ThisProgramFolder();
  std::string output;
  ASSERT_TRUE(RunAndCapture("\"" + folder + "ZqIdleHost.exe\" \"" + folder + kLibraryName + "\"", output)) << output;
  EXPECT_NE(output.find("before-load: none"), std::string::npos) << output;
  EXPECT_NE(output.find("loaded 1"), std::string::npos) << output;
  EXPECT_NE(output.find("bound-at-load: none"), std::string::npos) << output;
  EXPECT_NE(output.find("bound-at-unload: none"), std::string::npos) << output;
}
