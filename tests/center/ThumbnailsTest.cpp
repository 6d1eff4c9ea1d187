// Window thumbnails without composition (the preview service paints PrintWindow captures into
// client windows), the expose switcher and snap assist, with the plugins in this process and the
// source windows in child processes.
//
// Known difference: Wine reports desktop composition on but does not compose, so these tests
// switch composition off through the DwmApi seam; the composited thumbnails (DWM) and window bands
// are left to real Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "center/uAeroSnapPlugin.h"
#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "center/uHookLibrary.h"
#include "center/uMessengerServer.h"
#include "center/uPreviewPlugin.h"
#include "center/uWindowRegistryPlugin.h"
#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uMessengerRoutines.h"
#include "objectmodel/uMultiMonitorCenter.h"
#include "objectmodel/uPreviewClient.h"
#include "support/GeneralClasses.h"
#include "support/MultiMonitorCenterIntf.h"
#include "support/DwmApi.h"
#include "support/Routines.h"
#include "support/uAeroSnapWindows.h"
#include "tests/center/CenterAppHarness.h"
#include "tests/center/HookClientWindow.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace std::chrono_literals;
using zqtest::ChildProcess;
using zqtest::PumpUntil;
using zqtest::TempFolder;
using zqtest::TestWindow;

constexpr COLORREF kSourceColour = RGB(200, 30, 60);
constexpr COLORREF kThirdColour = RGB(20, 160, 40);

std::string Unique() {
  return std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(::GetTickCount());
}

bool NearColour(COLORREF a, COLORREF b) {
  const auto close = [](int x, int y) { return std::abs(x - y) <= 12; };
  return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) && close(GetBValue(a), GetBValue(b));
}

COLORREF PixelOf(HWND window, int x, int y) {
  HDC dc = ::GetDC(window);
  const COLORREF colour = ::GetPixel(dc, x, y);
  ::ReleaseDC(window, dc);
  return colour;
}

// A solid window of one colour, for PrintWindow and for the screen.
LRESULT CALLBACK SolidProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto colour = static_cast<COLORREF>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = ::BeginPaint(window, &paint);
      RECT client{};
      ::GetClientRect(window, &client);
      HBRUSH brush = ::CreateSolidBrush(colour);
      ::FillRect(dc, &client, brush);
      ::DeleteObject(brush);
      ::EndPaint(window, &paint);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client{};
      ::GetClientRect(window, &client);
      HBRUSH brush = ::CreateSolidBrush(colour);
      ::FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      ::DeleteObject(brush);
      return 0;
    }
    default:
      return ::DefWindowProcA(window, message, wParam, lParam);
  }
}

HWND CreateSolidWindow(const std::string& className, COLORREF colour, DWORD style, DWORD exStyle, RECT rect) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = SolidProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = className.c_str();
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  ::RegisterClassA(&wc);
  HWND window = ::CreateWindowExA(exStyle, className.c_str(), "solid", style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, wc.hInstance, nullptr);
  ::SetWindowLongPtrA(window, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  ::ShowWindow(window, SW_SHOWNOACTIVATE);
  ::UpdateWindow(window);
  return window;
}

// A source window with a 300 x 200 client area; stops pumping when "<tag>_stop" is set.
ZQ_TEST_CHILD(ColourSource) {
  const std::string tag = args.at(0);
  RECT rect{700, 300, 1000, 500};
  ::AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND window = CreateSolidWindow("ZqColourSource_" + tag, kSourceColour, WS_OVERLAPPEDWINDOW, 0, rect);
  if (!window) return 2;
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, (tag + "_ready").c_str()));
  TUniqueHandle stop(::CreateEventA(nullptr, TRUE, FALSE, (tag + "_stop").c_str()));
  ::SetEvent(ready.get());
  HANDLE handles[] = {stop.get()};
  for (;;) {
    const DWORD wait = ::MsgWaitForMultipleObjects(1, handles, FALSE, 60000, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) break;
    if (wait == WAIT_TIMEOUT) return 3;
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
  }
  // Hung: the parent ends this process.
  ::Sleep(60000);
  return 0;
}

// Another process asks the service to paint the source into a window of its own: refused, and
// its window keeps its colour. Exit code: 10 x the answer + 1 when the colour changed.
ZQ_TEST_CHILD(ThirdParty) {
  HWND source = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args.at(0))));
  HWND own = CreateSolidWindow("ZqThirdParty_" + Unique(), kThirdColour, WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
                               RECT{60, 600, 210, 700});
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
  HWND service = FindPreviewServiceWindow();
  if (!service) return 50;
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(service, kPreviewPaintMsg, reinterpret_cast<WPARAM>(source), reinterpret_cast<LPARAM>(own),
                        SMTO_ABORTIFHUNG, 2000, &answer);
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
  const bool changed = !NearColour(PixelOf(own, 75, 50), kThirdColour);
  return static_cast<int>(answer) * 10 + (changed ? 1 : 0);
}

HRESULT WINAPI CompositionOff(BOOL* enabled) {
  *enabled = FALSE;
  return S_OK;
}

constexpr char kDescription[] = R"(<App>
  <Options name="Options" type="Options"><content>
    <Options name="Registry" type="REGISTRYOPTIONS"><content>
      <object name="PluginsOptions" type="PLUGINSOPTIONS"><content>
        <object name="PreviewService" type="PLUGINSOPTIONS"><content>
          <object name="Enabled" type="PLUGINOPTIONS" ParamType="Bool" ParamValue="-1"/>
        </content></object>
      </content></object>
    </content></Options>
  </content></Options>
  <plugins type="plugins"><content>
    <plugin name="WindowRegistry" type="WindowRegistryPlugin"/>
    <plugin name="PreviewService" type="PreviewServicePlugin" has_registry_options="-1" need_broadcasts="-1"/>
    <plugin name="AeroSnap" type="AeroSnapPlugin"/>
  </content></plugins>
  <BL type="object"/>
</App>)";

class ThumbnailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TDwmApiBindings bindings = DwmApiBindings();
    bindings.DwmIsCompositionEnabled = CompositionOff;
    FPreviousDwm = ReplaceDwmApiBindingsForTesting(bindings);
    ASSERT_TRUE(Center.Start());
    App = Center.App;
    FObject = Center.Object;
    if (auto* server = GetMessengerServer()) server->SetActive(true);
    App->SetRunning(true);
    Preview = std::dynamic_pointer_cast<TPreviewServicePlugin>(App->GetPlugin("PreviewService"));
    Snap = std::dynamic_pointer_cast<TAeroSnapPlugin>(App->GetPlugin("AeroSnap"));
    ASSERT_NE(Preview, nullptr);
    ASSERT_NE(Snap, nullptr);
    std::string reply;
    EXPECT_EQ(Preview->HandleMessage(kAppEventStarted, "", reply), 1);
    ASSERT_TRUE(Preview->IsRunning());
    ASSERT_NE(Preview->ServiceWindow(), nullptr);
  }
  void TearDown() override {
    Preview.reset();
    Snap.reset();
    App.reset();
    FObject.reset();
    Center.Stop();
    ReplaceDwmApiBindingsForTesting(FPreviousDwm);
  }

  LRESULT Ask(UINT message, HWND source, LPARAM lParam = 0) {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(Preview->ServiceWindow(), message, reinterpret_cast<WPARAM>(source), lParam, SMTO_NORMAL,
                          2000, &answer);
    return static_cast<LRESULT>(answer);
  }

  zqtest::TCenterAppHarness Center{"zq_th", kDescription};
  TDwmApiBindings FPreviousDwm;
  IBOMObjectPtr FObject;
  std::shared_ptr<TCCApp> App;
  std::shared_ptr<TPreviewServicePlugin> Preview;
  std::shared_ptr<TAeroSnapPlugin> Snap;
};

TEST_F(ThumbnailsTest, TheServiceCapturesAnotherProcessesWindowAndPaintsItOnlyWhereAllowed) {
  EXPECT_TRUE(TPreviewClientWindow::IsPreviewServiceActive());
  EXPECT_EQ(FindPreviewServiceWindow(), Preview->ServiceWindow());

  const std::string tag = "ZqThumb_" + Unique();
  TUniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, (tag + "_ready").c_str()));
  TUniqueHandle stop(::CreateEventA(nullptr, TRUE, FALSE, (tag + "_stop").c_str()));
  ChildProcess child("ColourSource", {tag});
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0; }));
  HWND source = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (source = ::FindWindowA(("ZqColourSource_" + tag).c_str(), nullptr)) != nullptr; }));

  // Our client window, in the center's process: allowed.
  HWND client = CreateSolidWindow("ZqThumbClient_" + Unique(), RGB(0, 0, 0), WS_POPUP,
                                  WS_EX_TOPMOST | WS_EX_TOOLWINDOW, RECT{50, 50, 200, 150});
  Ask(kPreviewSetClientMsg, source, reinterpret_cast<LPARAM>(client));
  // The size answers the client area once the capture (2 s after the item is made) is in.
  ASSERT_TRUE(PumpUntil([&] { return Ask(kPreviewSizeMsg, source) == MAKELONG(300, 200); }))
      << std::hex << Ask(kPreviewSizeMsg, source);
  EXPECT_EQ(Ask(kPreviewIsSizeNormalMsg, source), 1);
  EXPECT_EQ(Ask(kPreviewPaintMsg, source, reinterpret_cast<LPARAM>(client)), 1);
  // Known difference: Wine's PrintWindow hands our device context to the source's process, where
  // it names nothing, so another process's capture stays black there. The pixels are checked with
  // a source of this process; on Windows the child's colour arrives the same way.
  HWND ownSource = CreateSolidWindow("ZqThumbOwnSource_" + Unique(), kSourceColour, WS_OVERLAPPEDWINDOW, 0,
                                     RECT{300, 300, 700, 600});
  RECT ownClient{};
  ::GetClientRect(ownSource, &ownClient);
  Ask(kPreviewSetClientMsg, ownSource, reinterpret_cast<LPARAM>(client));
  ASSERT_TRUE(PumpUntil([&] { return Ask(kPreviewSizeMsg, ownSource) == MAKELONG(ownClient.right, ownClient.bottom); }));
  EXPECT_EQ(Ask(kPreviewPaintMsg, ownSource, reinterpret_cast<LPARAM>(client)), 1);
  EXPECT_TRUE(NearColour(PixelOf(client, 75, 50), kSourceColour)) << std::hex << PixelOf(client, 75, 50);
  ::DestroyWindow(ownSource);

  // A third process gets nothing painted into its window.
  ChildProcess third("ThirdParty", {std::to_string(reinterpret_cast<uintptr_t>(source))});
  EXPECT_EQ(third.Wait(), 0u);

  // Unknown windows: no item, the default size.
  EXPECT_EQ(Ask(kPreviewSizeMsg, nullptr), MAKELONG(50, 40));

  // The source stops pumping: captures of it are asked for, and while one runs (it waits for the
  // source on the capture thread) the handler thread still answers the size and paint questions.
  ::SetEvent(stop.get());
  std::atomic<bool> done{false};
  std::atomic<int> answers{0}, capturing{0}, answeredDuringCapture{0};
  HWND service = Preview->ServiceWindow();
  TPreviewServicePlugin* preview = Preview.get();
  std::thread asker([&] {
    for (int i = 0; i < 6; ++i) {
      DWORD_PTR answer = 0;
      ::SendMessageTimeoutA(service, kPreviewCaptureSoonMsg, reinterpret_cast<WPARAM>(source), 1, SMTO_NORMAL, 1000,
                            &answer);
      // Asked once the capture runs (the service starts it after a short delay of its own).
      const ULONGLONG deadline = ::GetTickCount64() + 5000;
      while (!preview->IsCapturing(source) && ::GetTickCount64() < deadline) ::Sleep(1);
      if (!preview->IsCapturing(source)) continue;
      ++capturing;
      const bool sized = ::SendMessageTimeoutA(service, kPreviewSizeMsg, reinterpret_cast<WPARAM>(source), 0,
                                               SMTO_NORMAL, 1000, &answer) &&
                         answer == static_cast<DWORD_PTR>(MAKELONG(300, 200));
      const bool painted = ::SendMessageTimeoutA(service, kPreviewPaintMsg, reinterpret_cast<WPARAM>(source),
                                                 reinterpret_cast<LPARAM>(client), SMTO_NORMAL, 1000, &answer) != 0;
      if (sized && painted) ++answers;
      if (sized && painted && preview->IsCapturing(source)) ++answeredDuringCapture;
      // The capture ends (the source does not answer) before the next one is asked for.
      while (preview->IsCapturing(source) && ::GetTickCount64() < deadline) ::Sleep(1);
    }
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 60s));
  asker.join();
  EXPECT_EQ(capturing.load(), 6) << "a capture of the hung source runs each time";
  EXPECT_EQ(answers.load(), 6);
  // The capture gives the source 100 ms: an answer that came back while it still ran did not wait
  // for it (the machine may be slow enough for some answers to come later).
  EXPECT_GE(answeredDuringCapture.load(), 1);
  ::DestroyWindow(client);
  child.Terminate();
}

TEST_F(ThumbnailsTest, WindowsThatAreNeverPreviewed) {
  TestWindow normal;
  TestWindow::Options shadow;
  shadow.className = "SysShadow";
  TestWindow shadowWindow(shadow);
  TestWindow::Options hidden;
  hidden.className = "ZqThumbHidden";
  hidden.show = false;
  TestWindow hiddenWindow(hidden);
  TestWindow::Options minimized;
  minimized.className = "ZqThumbMinimized";
  TestWindow minimizedWindow(minimized);
  ::ShowWindow(minimizedWindow.hwnd(), SW_MINIMIZE);
  EXPECT_TRUE(IsPreviewableWindow(normal.hwnd()));
  EXPECT_FALSE(IsPreviewableWindow(shadowWindow.hwnd()));
  EXPECT_FALSE(IsPreviewableWindow(hiddenWindow.hwnd()));
  EXPECT_FALSE(IsPreviewableWindow(minimizedWindow.hwnd()));
  EXPECT_FALSE(IsPreviewableWindow(nullptr));
  // A minimized window: no image, so its size is that of its normal placement.
  EXPECT_EQ(Ask(kPreviewSizeMsg, minimizedWindow.hwnd()), MAKELONG(400, 300));
}

// The snapped window on the left half, candidates elsewhere; others that are not offered.
struct SnapScene {
  SnapScene() {
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
    const LONG half = Work.left + (Work.right - Work.left) / 2;
    const std::string u = Unique();
    Left = CreateSolidWindow("ZqSnapLeft_" + u, RGB(200, 0, 0), WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST,
                             RECT{Work.left, Work.top, half, Work.bottom});
    B = CreateSolidWindow("ZqSnapB_" + u, RGB(0, 200, 0), WS_OVERLAPPEDWINDOW, 0,
                          RECT{half + 40, Work.top + 40, half + 300, Work.top + 240});
    C = CreateSolidWindow("ZqSnapC_" + u, RGB(0, 0, 200), WS_OVERLAPPEDWINDOW, 0,
                          RECT{half + 40, Work.top + 300, half + 300, Work.top + 500});
    ::ShowWindow(C, SW_MAXIMIZE);
    Tool = CreateSolidWindow("ZqSnapTool_" + u, RGB(9, 9, 9), WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW,
                             RECT{half + 320, Work.top + 40, half + 400, Work.top + 100});
    Fixed = CreateSolidWindow("ZqSnapFixed_" + u, RGB(9, 9, 9), WS_POPUP | WS_CAPTION, 0,
                              RECT{half + 420, Work.top + 40, half + 500, Work.top + 100});
    Right = RECT{half, Work.top, Work.right, Work.bottom};
  }
  ~SnapScene() {
    for (HWND w : {Left, B, C, Tool, Fixed}) ::DestroyWindow(w);
  }
  RECT Work{};
  RECT Right{};
  HWND Left, B, C, Tool, Fixed;
};

bool Offered(TExposeSwitcher& switcher, HWND window) {
  TBaseSwitcherWnd* area = switcher.Switcher(0);
  for (int g = 0; area && g < area->GroupCount(); ++g)
    if (area->GroupWindow(g) == window) return true;
  return false;
}

TEST_F(ThumbnailsTest, SnapAssistOffersTheOtherWindowsOverTheFreeHalfAndEnterSnapsThePick) {
  SnapScene scene;
  zqtest::PumpPending();
  // An index past the monitor list: nothing.
  Snap->ShowSnapAssist(1);
  EXPECT_TRUE(!Snap->Switcher() || !Snap->Switcher()->IsShown());

  Snap->ShowSnapAssist(0);
  TExposeSwitcher* switcher = Snap->Switcher();
  ASSERT_NE(switcher, nullptr);
  ASSERT_TRUE(switcher->IsShown());
  EXPECT_EQ(Snap->FreeKind(), skRight);
  EXPECT_TRUE(::EqualRect(&Snap->FreeRect(), &scene.Right));
  ASSERT_EQ(switcher->SwitcherCount(), 1);
  TBaseSwitcherWnd* area = switcher->Switcher(0);
  RECT windowRect{};
  ::GetWindowRect(area->Window(), &windowRect);
  EXPECT_TRUE(::EqualRect(&windowRect, &scene.Right));
  EXPECT_TRUE(Offered(*switcher, scene.B));
  EXPECT_TRUE(Offered(*switcher, scene.C));
  EXPECT_FALSE(Offered(*switcher, scene.Left));
  EXPECT_FALSE(Offered(*switcher, scene.Tool));
  EXPECT_FALSE(Offered(*switcher, scene.Fixed));
  for (int g = 0; g < area->GroupCount(); ++g) {
    TPreviewClientWindow* thumbnail = area->Thumbnail(g);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_TRUE(thumbnail->IsVisible()) << g;
    EXPECT_TRUE(switcher->IsOwnWindow(thumbnail->PreviewWnd()));
    RECT r{};
    ::GetWindowRect(thumbnail->PreviewWnd(), &r);
    RECT inside{};
    EXPECT_TRUE(::IntersectRect(&inside, &r, &scene.Right) && ::EqualRect(&inside, &r)) << g;
  }

  // The first arrow selects the first thumbnail and shows the highlight around it.
  ::SendMessageA(area->Window(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(switcher->Selection().Group, 0);
  EXPECT_TRUE(::IsWindowVisible(switcher->HighlightWindow()));
  // Arrows until C (maximized, so it comes back normal first) is selected, then Enter.
  for (int i = 0; i < 8 && area->GroupWindow(switcher->Selection().Group) != scene.C; ++i)
    ::SendMessageA(area->Window(), WM_KEYDOWN, i < 4 ? VK_RIGHT : VK_DOWN, 0);
  ASSERT_EQ(area->GroupWindow(switcher->Selection().Group), scene.C);
  ::SendMessageA(area->Window(), WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(PumpUntil([&] { return !switcher->IsShown(); }));
  RECT placed{};
  ::GetWindowRect(scene.C, &placed);
  EXPECT_TRUE(::EqualRect(&placed, &scene.Right));
  EXPECT_FALSE(::IsZoomed(scene.C));
  EXPECT_TRUE(::IsWindowVisible(scene.C));
  EXPECT_EQ(::FindWindowA(kExposeSwitcherWindowClass, nullptr), nullptr);
}

// A window above the one just snapped (a topmost one, or one raised as the drag ended) leaves the
// snapped window obscured: only the asking program's own snapped window still counts, so its user
// gets the offer for the snap just made, and nobody else's obscured window does.
TEST_F(ThumbnailsTest, SnapAssistCountsTheAskingProgramsSnappedWindowUnderAnotherWindow) {
  SnapScene scene;
  const HWND cover = CreateSolidWindow("ZqSnapCover_" + Unique(), RGB(9, 9, 90), WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST,
                                       RECT{scene.Work.left + 40, scene.Work.top + 40, scene.Work.left + 300,
                                            scene.Work.top + 240});
  zqtest::PumpPending();
  struct Case {
    const char* name;
    DWORD asker;
    bool offered;
  } const cases[] = {
      {"no asking program", 0, false},
      {"another program asks", ::GetCurrentProcessId() + 4, false},
      {"the snapped window's program asks", ::GetCurrentProcessId(), true},
  };
  for (const Case& c : cases) {
    Snap->ShowSnapAssist(0, c.asker);
    TExposeSwitcher* switcher = Snap->Switcher();
    const bool shown = switcher && switcher->IsShown();
    EXPECT_EQ(shown, c.offered) << c.name;
    if (!shown) continue;
    EXPECT_EQ(Snap->FreeKind(), skRight) << c.name;
    EXPECT_TRUE(::EqualRect(&Snap->FreeRect(), &scene.Right)) << c.name;
    EXPECT_TRUE(Offered(*switcher, scene.B)) << c.name;
    ::SendMessageA(switcher->Switcher(0)->Window(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(PumpUntil([&] { return !switcher->IsShown(); })) << c.name;
  }
  ::DestroyWindow(cover);
}

TEST_F(ThumbnailsTest, EscapeBackgroundClicksAndActivatingAnotherWindowCloseWithoutAPick) {
  SnapScene scene;
  RECT before{};
  ::GetWindowRect(scene.B, &before);
  struct Case {
    const char* name;
    std::function<void(TBaseSwitcherWnd&)> act;
  };
  TestWindow other;
  const Case cases[] = {
      {"Escape", [](TBaseSwitcherWnd& w) { ::SendMessageA(w.Window(), WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"a click on the background", [](TBaseSwitcherWnd& w) { ::SendMessageA(w.Window(), WM_LBUTTONDOWN, 0, 0); }},
      {"another window activated",
       [&](TBaseSwitcherWnd& w) {
         ::SendMessageA(w.Window(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(other.hwnd()));
       }},
  };
  for (const Case& c : cases) {
    Snap->ShowSnapAssist(0);
    TExposeSwitcher* switcher = Snap->Switcher();
    ASSERT_TRUE(switcher && switcher->IsShown()) << c.name;
    TBaseSwitcherWnd* area = switcher->Switcher(0);
    ASSERT_GT(area->GroupCount(), 0);
    // Activating one of its own thumbnails keeps it open.
    ::SendMessageA(area->Window(), WM_ACTIVATE, WA_INACTIVE,
                   reinterpret_cast<LPARAM>(area->Thumbnail(0)->PreviewWnd()));
    zqtest::PumpPending();
    EXPECT_TRUE(switcher->IsShown()) << c.name;
    ::SendMessageA(area->Window(), WM_KEYDOWN, VK_RIGHT, 0);
    c.act(*area);
    EXPECT_TRUE(PumpUntil([&] { return !switcher->IsShown(); })) << c.name;
    EXPECT_EQ(switcher->HighlightWindow(), nullptr) << c.name;
    RECT after{};
    ::GetWindowRect(scene.B, &after);
    EXPECT_TRUE(::EqualRect(&before, &after)) << c.name;
  }
}

TEST_F(ThumbnailsTest, ARegisteredClientsCodeShowsTheOfferAndARuleWindowIsSnappedByItsHookLibrary) {
  SnapScene scene;
  TMessengerServer* server = GetMessengerServer();
  ASSERT_NE(server, nullptr);
  zqtest::THookClientWindow client;
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(server->GetServerWindow(), MessengerHandshakeMessage(), MAKEWPARAM(hcRegister, siMain),
                        reinterpret_cast<LPARAM>(client.hwnd()), SMTO_NORMAL, 5000, &answer);
  ASSERT_EQ(static_cast<int>(answer), kRegisterAccepted);
  ASSERT_TRUE(PumpUntil([&] { return !client.Token.empty(); }));

  // B is handled by a rule: its hook library snaps it.
  auto registry = FindWindowRegistry(FObject);
  ASSERT_NE(registry, nullptr);
  registry->GetOrCreateEntry(scene.B)->SetParam(kWindowRuleNameParam, "Snapped");
  RECT before{};
  ::GetWindowRect(scene.B, &before);

  const auto ask = [&](HWND snapped) {
    const std::string packet = client.Request(
        kAeroSnapReceiver, kAeroSnapCode,
        PackMessageFields({0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(snapped))}));
    COPYDATASTRUCT data{kRequestPacketCode, static_cast<DWORD>(packet.size()), const_cast<char*>(packet.data())};
    return ::SendMessageTimeoutA(server->GetServerWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                 SMTO_NORMAL, 5000, &answer) != 0;
  };
  // The offer follows a snap of the asking client's own window: one that names another process's
  // window, or none, shows nothing.
  const uint64_t refused = server->RefusedRequestCount();
  ASSERT_TRUE(ask(::GetShellWindow() ? ::GetShellWindow() : ::FindWindowA("Shell_TrayWnd", nullptr)));
  ASSERT_TRUE(ask(nullptr));
  EXPECT_EQ(server->RefusedRequestCount(), refused + 2);
  zqtest::PumpPending();
  EXPECT_TRUE(!Snap->Switcher() || !Snap->Switcher()->IsShown());
  ASSERT_TRUE(ask(scene.Left));
  ASSERT_TRUE(PumpUntil([&] { return Snap->Switcher() && Snap->Switcher()->IsShown(); }));
  TBaseSwitcherWnd* area = Snap->Switcher()->Switcher(0);
  ::SendMessageA(area->Window(), WM_KEYDOWN, VK_RIGHT, 0);
  for (int i = 0; i < 8 && area->GroupWindow(Snap->Switcher()->Selection().Group) != scene.B; ++i)
    ::SendMessageA(area->Window(), WM_KEYDOWN, i < 4 ? VK_RIGHT : VK_DOWN, 0);
  ASSERT_EQ(area->GroupWindow(Snap->Switcher()->Selection().Group), scene.B);
  ::SendMessageA(area->Window(), WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(PumpUntil([&] { return !client.Messages().empty(); }));
  const TMessengerServerMessage m = client.Messages().front();
  EXPECT_EQ(m.TargetWindow, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(scene.B)));
  EXPECT_EQ(m.CommandCode, 32);
  EXPECT_NE(m.CommandData.find("AeroSnap"), std::string::npos) << m.CommandData;
  EXPECT_NE(m.CommandData.find("SNAPTORECT"), std::string::npos) << m.CommandData;
  EXPECT_NE(m.CommandData.find("\\snap_kind=3"), std::string::npos) << m.CommandData;
  EXPECT_NE(m.CommandData.find("\\monitor_index=0"), std::string::npos) << m.CommandData;
  // The center leaves the move to the hook library.
  RECT after{};
  ::GetWindowRect(scene.B, &after);
  EXPECT_TRUE(::EqualRect(&before, &after));
}

TEST_F(ThumbnailsTest, MouseReportsCountOnlyFromTheSwitchersOwnThumbnails) {
  SnapScene scene;
  Snap->ShowSnapAssist(0);
  TExposeSwitcher* switcher = Snap->Switcher();
  ASSERT_TRUE(switcher && switcher->IsShown());
  TBaseSwitcherWnd* area = switcher->Switcher(0);
  int groupB = -1;
  for (int g = 0; g < area->GroupCount(); ++g)
    if (area->GroupWindow(g) == scene.B) groupB = g;
  ASSERT_GE(groupB, 0);
  HWND preview = area->Thumbnail(groupB)->PreviewWnd();
  // A report that no thumbnail sent (any window can send this message) changes nothing.
  ::SendMessageA(area->Window(), kPreviewMouseReportMsg, WM_MOUSEHOVER, MAKELONG(groupB, 0));
  ::SendMessageA(area->Window(), kPreviewMouseReportMsg, WM_LBUTTONDOWN, MAKELONG(groupB, 0));
  ::SendMessageA(area->Window(), kPreviewMouseReportMsg, WM_LBUTTONUP, MAKELONG(groupB, 0));
  zqtest::PumpPending();
  EXPECT_TRUE(switcher->IsShown());
  EXPECT_EQ(switcher->Selection().Group, -1);
  // The thumbnail's own reports: hover highlights it, a click picks its window.
  ::SendMessageA(preview, WM_MOUSEHOVER, 0, 0);
  EXPECT_EQ(switcher->Selection().Group, groupB);
  RECT thumb{};
  ::GetWindowRect(preview, &thumb);
  ::InflateRect(&thumb, 5, 5);
  EXPECT_TRUE(::EqualRect(&switcher->HighlightRect(), &thumb));
  EXPECT_TRUE(::IsWindowVisible(switcher->HighlightWindow()));
  ::SendMessageA(preview, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(switcher->Selection().Group, -1);
  EXPECT_FALSE(::IsWindowVisible(switcher->HighlightWindow()));
  ::SendMessageA(preview, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  ::SendMessageA(preview, WM_LBUTTONUP, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !switcher->IsShown(); }));
  RECT placed{};
  ::GetWindowRect(scene.B, &placed);
  EXPECT_TRUE(::EqualRect(&placed, &scene.Right));
}

// ---- Composited thumbnails, through fake window-manager bindings

struct TFakeDwm {
  SIZE SourceSize{400, 300};
  HWND Destination = nullptr;
  HWND Source = nullptr;
  DWM_THUMBNAIL_PROPERTIES Last{};
  int Registered = 0;
  int Unregistered = 0;
} gDwm;

HRESULT WINAPI CompositionOn(BOOL* enabled) {
  *enabled = TRUE;
  return S_OK;
}
HRESULT WINAPI FakeRegister(HWND destination, HWND source, PHTHUMBNAIL id) {
  gDwm.Destination = destination;
  gDwm.Source = source;
  ++gDwm.Registered;
  *id = reinterpret_cast<HTHUMBNAIL>(static_cast<uintptr_t>(0x1234));
  return S_OK;
}
HRESULT WINAPI FakeUpdate(HTHUMBNAIL, const DWM_THUMBNAIL_PROPERTIES* properties) {
  if (properties->dwFlags & DWM_TNP_RECTDESTINATION) gDwm.Last = *properties;
  return S_OK;
}
HRESULT WINAPI FakeUnregister(HTHUMBNAIL) {
  ++gDwm.Unregistered;
  return S_OK;
}
HRESULT WINAPI FakeSourceSize(HTHUMBNAIL, PSIZE size) {
  *size = gDwm.SourceSize;
  return S_OK;
}
HRESULT WINAPI FakeSetAttribute(HWND, DWORD, LPCVOID, DWORD) {
  return S_OK;
}

class ComposedThumbnailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gDwm = TFakeDwm{};
    TDwmApiBindings bindings = DwmApiBindings();
    bindings.DwmIsCompositionEnabled = CompositionOn;
    bindings.DwmRegisterThumbnail = FakeRegister;
    bindings.DwmUpdateThumbnailProperties = FakeUpdate;
    bindings.DwmUnregisterThumbnail = FakeUnregister;
    bindings.DwmQueryThumbnailSourceSize = FakeSourceSize;
    bindings.DwmSetWindowAttribute = FakeSetAttribute;
    bindings.DwmGetThumbnailState = nullptr;
    FPrevious = ReplaceDwmApiBindingsForTesting(bindings);
  }
  void TearDown() override { ReplaceDwmApiBindingsForTesting(FPrevious); }
  TDwmApiBindings FPrevious;
};

TEST_F(ComposedThumbnailsTest, ATopLevelThumbnailIsFittedIntoItsBox) {
  // With composition, no service window is needed.
  EXPECT_EQ(FindPreviewServiceWindow(), nullptr);
  EXPECT_TRUE(TPreviewClientWindow::IsPreviewServiceActive());
  TestWindow source;
  {
    TPreviewClientWindow thumbnail;
    thumbnail.SetWnd(source.hwnd());
    const POINT at{100, 100};
    thumbnail.Show(200, 200, {}, 0, &at);
    EXPECT_EQ(gDwm.Source, source.hwnd());
    EXPECT_EQ(gDwm.Destination, thumbnail.PreviewWnd());
    EXPECT_EQ(thumbnail.PreviewSize().cx, 200);
    EXPECT_EQ(thumbnail.PreviewSize().cy, 150);
    RECT client{};
    ::GetClientRect(thumbnail.PreviewWnd(), &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
    EXPECT_TRUE(gDwm.Last.fVisible);
    EXPECT_TRUE(::EqualRect(&gDwm.Last.rcDestination, &client));

    // A source smaller than the box keeps its size.
    gDwm.SourceSize = SIZE{100, 80};
    thumbnail.Show(200, 200, {}, 0, &at);
    EXPECT_EQ(thumbnail.PreviewSize().cx, 100);
    EXPECT_EQ(thumbnail.PreviewSize().cy, 80);
    // No source size: nothing shown, and the size says so.
    gDwm.SourceSize = SIZE{0, 0};
    thumbnail.Show(200, 200, {}, 0, &at);
    EXPECT_EQ(thumbnail.PreviewSize().cx, 0);
    const int before = gDwm.Unregistered;
    thumbnail.Hide();
    EXPECT_FALSE(thumbnail.IsVisible());
    EXPECT_EQ(gDwm.Unregistered, before + 1);
  }
}

TEST_F(ComposedThumbnailsTest, AChildThumbnailDrawsIntoItsParentNarrowedToTheSourcesShape) {
  TestWindow source;
  TestWindow::Options parentOptions;
  parentOptions.className = "ZqThumbParent";
  parentOptions.rect = RECT{0, 0, 600, 400};
  TestWindow parent(parentOptions);
  TPreviewClientWindow thumbnail(parent.hwnd());
  thumbnail.SetWnd(source.hwnd());
  thumbnail.Show(300, 150);
  EXPECT_EQ(gDwm.Destination, parent.hwnd());
  // The caller places a child thumbnail: a 300 x 150 box for a 4:3 source becomes 200 x 150, centred.
  POINT origin{0, 0};
  ::ClientToScreen(parent.hwnd(), &origin);
  thumbnail.RepositionWindow(RECT{10, 10, 310, 160});
  EXPECT_EQ(gDwm.Last.rcDestination.left, 60);
  EXPECT_EQ(gDwm.Last.rcDestination.top, 10);
  EXPECT_EQ(gDwm.Last.rcDestination.right, 260);
  EXPECT_EQ(gDwm.Last.rcDestination.bottom, 160);
  // A child thumbnail lets the mouse through to its parent.
  EXPECT_EQ(::SendMessageA(thumbnail.PreviewWnd(), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

TEST_F(ThumbnailsTest, TheServiceFollowsCompositionAndTheApplicationEvents) {
  std::string reply;
  // Composition comes on: the service stops; it goes off again: the service starts.
  TDwmApiBindings on = DwmApiBindings();
  on.DwmIsCompositionEnabled = CompositionOn;
  ReplaceDwmApiBindingsForTesting(on);
  ::SendMessageA(App->GetHandlerWindow(), WM_DWMCOMPOSITIONCHANGED, 0, 0);
  EXPECT_FALSE(Preview->IsRunning());
  EXPECT_EQ(Preview->ServiceWindow(), nullptr);
  TDwmApiBindings off = DwmApiBindings();
  off.DwmIsCompositionEnabled = CompositionOff;
  ReplaceDwmApiBindingsForTesting(off);
  ::SendMessageA(App->GetHandlerWindow(), WM_DWMCOMPOSITIONCHANGED, 0, 0);
  EXPECT_TRUE(Preview->IsRunning());
  // Suspended: stopped; resumed: running; a configuration reload leaves it as it is.
  EXPECT_EQ(Preview->HandleMessage(kAppEventSuspended, "", reply), 1);
  EXPECT_FALSE(Preview->IsRunning());
  EXPECT_EQ(Preview->HandleMessage(kAppEventConfigurationReloaded, "", reply), 1);
  EXPECT_FALSE(Preview->IsRunning());
  EXPECT_EQ(Preview->HandleMessage(kAppEventResumed, "", reply), 1);
  EXPECT_TRUE(Preview->IsRunning());
  EXPECT_EQ(Preview->HandleMessage(1, "", reply), 0);
}

TEST(SnappedWindows, TheLeftOutWindowComesFirstAndLosesItsMarkAgain) {
  TestWindow window;
  TMonitors monitors;
  GetMonitors(monitors);
  TRects works;
  GetWorkAreasFromCenter(works);
  TDesktopSnapLayout layout;
  CollectSnappedWindows(monitors, works, window.hwnd(), layout);
  ASSERT_FALSE(layout.ResizableWindows.empty());
  EXPECT_EQ(layout.ResizableWindows.front(), window.hwnd());
  EXPECT_EQ(std::count(layout.ResizableWindows.begin(), layout.ResizableWindows.end(), window.hwnd()), 1);
  EXPECT_EQ(::GetPropA(window.hwnd(), kAeroSnapExcludeProp), nullptr);
}

// A taskbar drawn as an ordinary window across the bottom of the work area (so Wine draws its
// own) is no window the snapped ones are hidden under.
TEST(SnappedWindows, ATaskbarOverASnappedWindowDoesNotHideIt) {
  TMonitors monitors;
  GetMonitors(monitors);
  TRects works;
  GetWorkAreasFromCenter(works);
  ASSERT_FALSE(works.empty());
  const RECT work = FromTRect<RECT>(works[0]);
  const LONG half = work.left + (work.right - work.left) / 2;
  HWND left = CreateSolidWindow("ZqSnapUnderTray_" + Unique(), RGB(200, 0, 0), WS_OVERLAPPEDWINDOW,
                                WS_EX_TOPMOST, RECT{work.left, work.top, half, work.bottom});
  HWND tray = CreateSolidWindow("Shell_SecondaryTrayWnd", RGB(9, 9, 9), WS_POPUP, WS_EX_TOPMOST,
                                RECT{work.left, work.bottom - 30, work.right, work.bottom});
  ::SetWindowPos(tray, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  TDesktopSnapLayout layout;
  CollectSnappedWindows(monitors, works, nullptr, layout);
  ASSERT_FALSE(layout.SnappedWindows.empty());
  EXPECT_NE(std::find(layout.SnappedWindows[0].begin(), layout.SnappedWindows[0].end(), left),
            layout.SnappedWindows[0].end());
  EXPECT_EQ(std::find(layout.ResizableWindows.begin(), layout.ResizableWindows.end(), tray),
            layout.ResizableWindows.end());
  TRect free;
  EXPECT_EQ(FindFreeSnapZone(layout.SnapRects[0], works[0], free), skRight);
  ::DestroyWindow(tray);
  ::DestroyWindow(left);
}

}  // namespace
