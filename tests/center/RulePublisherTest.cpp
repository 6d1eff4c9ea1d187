// Publishing the rules through real mappings: generations, the service mapping's fields, the image
// read back by the hook library's reader, failures that leave the published state alone, objects
// the images name kept one publication longer; the window registry and the rule reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include <cstring>

#include "center/uRulePublisher.h"
#include "center/uWindowRegistryPlugin.h"
#include "hook/core/RuleWindowInfo.h"
#include "support/Routines.h"
#include "support/RuleImageLayout.h"
#include "tests/model/CenterRulesFixture.h"
#include "tests/testlib/WinTest.h"

namespace {

namespace sm = servicemapping;
namespace ri = ruleimage;

// Names of this test process, so that parallel runs never meet.
std::string ServiceName() {
  return "Local\\ZqTest_ServiceMapping_" + std::to_string(::GetCurrentProcessId());
}
std::string ImagePrefix() {
  return "Local\\ZqTest_ParamStrings_" + std::to_string(::GetCurrentProcessId()) + "_";
}

std::vector<uint32_t> gTicks;
size_t gTickAt = 0;
uint32_t ScriptedTick() {
  return gTickAt < gTicks.size() ? gTicks[gTickAt++] : 4242;
}

TEST(RuleGeneration, ZeroIsNeverPublishedNorThePreviousTakenAgain) {
  struct {
    uint32_t Previous;
    std::vector<uint32_t> Ticks;
    uint32_t Expected;
  } cases[] = {
      {0, {1000}, 1000},             // the first publication takes the tick count
      {0, {0, 0, 77}, 77},           // a tick count of 0 is taken again
      {5, {}, 6},                    // later ones count up, however quickly they follow
      {0xFFFFFFFF, {99}, 99},        // the wrap to 0 takes the tick count
      {0xFFFFFFFF, {0xFFFFFFFF, 3}, 3},  // never the previous one
  };
  for (const auto& c : cases) {
    gTicks = c.Ticks;
    gTickAt = 0;
    EXPECT_EQ(NextRuleGeneration(c.Previous, ScriptedTick), c.Expected) << c.Previous;
  }
}

// A read-only view of a mapping, as a hook library opens it.
struct TReadView {
  TUniqueHandle Mapping;
  TUniqueView View;
  explicit TReadView(const std::string& name, size_t size = 0) {
    Mapping.reset(::OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
    if (!Mapping) return;
    if (size == 0) {
      TUniqueView head(::MapViewOfFile(Mapping.get(), FILE_MAP_READ, 0, 0, 4));
      if (!head) return;
      size = static_cast<size_t>(ri::ReadInt32(head.get()));
    }
    View.reset(::MapViewOfFile(Mapping.get(), FILE_MAP_READ, 0, 0, size));
    Size = size;
  }
  const uint8_t* Bytes() const { return static_cast<const uint8_t*>(View.get()); }
  size_t Size = 0;
};

struct TWindow final : hook::IRuleWindowMatcher {
  std::string Class;
  explicit TWindow(std::string c) : Class(std::move(c)) {}
  bool MatchCaption(std::string_view, int) const override { return false; }
  bool MatchFileName(std::string_view) const override { return false; }
  bool MatchClassName(std::string_view pattern) const override { return Class == pattern; }
};

class RulePublisher : public ::testing::Test {
 protected:
  void SetUp() override {
    FModel.Load(mtest::CenterDescription());
    auto rule = FModel.AddRule("Notepad");
    auto criterion = rule->FindObject("conditions/DefaultCondition/criterions/WINDOWCLASSNAMECRITERION");
    criterion->SetParam("criterion_text", Variant(std::string("Notepad")));
    FComposer.AddImageSource(FModel.Root(), -1);
  }
  int32_t ServiceInt(size_t offset) {
    TReadView service(ServiceName(), sm::kServiceMappingSize);
    return service.View ? ri::ReadInt32(service.Bytes() + offset) : -12345;
  }

  mtest::CenterRules FModel;
  TRuleImageComposer FComposer;
  TRulePublisher FPublisher{ServiceName(), ImagePrefix()};
};

TEST_F(RulePublisher, TheServiceMappingNamesTheImageThatReadersMatchWindowsIn) {
  ASSERT_TRUE(FPublisher.HasServiceMapping()) << FPublisher.GetLastError();
  EXPECT_EQ(ServiceInt(sm::kGenerationOffset), 0) << "nothing published yet";
  {
    TReadView service(ServiceName(), sm::kServiceMappingSize);
    ASSERT_TRUE(service.View);
    std::wstring folder(reinterpret_cast<const wchar_t*>(service.Bytes()));
    std::string expected = zqtest::ThisProgramPath();
    expected.resize(expected.find_last_of('\\') + 1);
    EXPECT_EQ(std::string(folder.begin(), folder.end()), expected);
    for (size_t i = sm::kReservedOffset; i < sm::kReservedOffset + sm::kReservedSize; ++i)
      EXPECT_EQ(service.Bytes()[i], 0) << i;
    EXPECT_GT(ri::ReadInt32(service.Bytes() + sm::kDpiOffset), 0);
  }
  ASSERT_EQ(FPublisher.Publish(FComposer, true, true), TRulePublisher::kDone) << FPublisher.GetLastError();
  const uint32_t generation = FPublisher.GetGeneration();
  EXPECT_NE(generation, 0u);
  EXPECT_EQ(static_cast<uint32_t>(ServiceInt(sm::kGenerationOffset)), generation);
  EXPECT_EQ(ServiceInt(sm::kEventLogOffset), -1);

  // The image's name: the generation and the name key the service mapping gives beside it.
  uint64_t key = 0;
  {
    TReadView service(ServiceName(), sm::kServiceMappingSize);
    key = sm::ReadImageKey(service.Bytes());
  }
  EXPECT_NE(key, 0u);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%08X_%016llX", generation, static_cast<unsigned long long>(key));
  TReadView image(ImagePrefix() + hex);
  ASSERT_TRUE(image.View) << hex;
  hook::TRuleInfo info;
  const std::string params =
      hook::GetRuleParams(hook::TRuleImage::FromMapping(image.Bytes(), image.Size), TWindow("Notepad"), info);
  EXPECT_EQ(params.rfind("\\window_rule_name={4E6F7465706164}", 0), 0u);
  EXPECT_NE(params.find("CAPTIONBUTTONTRIGGER{"), std::string::npos);

  // A second publication: the next generation, the previous image closed by the center.
  ASSERT_EQ(FPublisher.Publish(FComposer, true, false), TRulePublisher::kDone);
  EXPECT_EQ(FPublisher.GetGeneration(), generation + 1);
  EXPECT_EQ(ServiceInt(sm::kEventLogOffset), 0);
}

TEST_F(RulePublisher, SuspendResumeCloseAndAnInactiveCenter) {
  ASSERT_EQ(FPublisher.Publish(FComposer, false, false), TRulePublisher::kDone);
  EXPECT_EQ(ServiceInt(sm::kGenerationOffset), 0) << "an inactive center writes the image only";
  EXPECT_FALSE(FPublisher.GetImageMappingName().empty());
  ASSERT_EQ(FPublisher.Publish(FComposer, true, false), TRulePublisher::kDone);
  const auto generation = static_cast<int32_t>(FPublisher.GetGeneration());
  FPublisher.Suspend();
  EXPECT_EQ(ServiceInt(sm::kGenerationOffset), 0);
  FPublisher.Resume();
  EXPECT_EQ(ServiceInt(sm::kGenerationOffset), generation);
  EXPECT_EQ(FPublisher.Close(), TRulePublisher::kDone);
  EXPECT_EQ(ServiceInt(sm::kGenerationOffset), 0);
  EXPECT_TRUE(FPublisher.GetImageMappingName().empty());
  EXPECT_TRUE(FPublisher.SetEventLogFlag(true));
  EXPECT_FALSE(FPublisher.SetEventLogFlag(true)) << "no change, no notice";
}

TEST_F(RulePublisher, NamesTakenAheadKeepNoPublicationOutAndAFailedImageLeavesTheGenerationAlone) {
  // Another program reads the generation and makes the names of the next ones, with every key it
  // can know (the one published now, none): the next names have a key drawn afresh, so the
  // publication takes the next generation and writes none of those.
  FPublisher.SetGenerationForTest(0x100);
  ASSERT_EQ(FPublisher.Publish(FComposer, true, false), TRulePublisher::kDone);
  uint64_t published = 0;
  {
    TReadView service(ServiceName(), sm::kServiceMappingSize);
    published = sm::ReadImageKey(service.Bytes());
  }
  std::vector<TUniqueHandle> squatters;
  for (uint32_t generation = 0x102; generation < 0x112; ++generation)
    for (uint64_t key : {published, uint64_t{0}}) {
      squatters.emplace_back(::CreateFileMappingA(
          INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64,
          (ImagePrefix() + sm::ParamStringsMappingName(generation, key).substr(std::strlen(sm::kParamStringsMappingPrefix)))
              .c_str()));
      ASSERT_TRUE(squatters.back());
    }
  ASSERT_EQ(FPublisher.Publish(FComposer, true, false), TRulePublisher::kDone) << FPublisher.GetLastError();
  EXPECT_EQ(FPublisher.GetGeneration(), 0x102u);
  {
    TReadView service(ServiceName(), sm::kServiceMappingSize);
    const uint64_t now = sm::ReadImageKey(service.Bytes());
    EXPECT_NE(now, published) << "a fresh key for every publication";
    EXPECT_NE(now, 0u);
  }
  for (const auto& squatter : squatters) {
    TUniqueView view(::MapViewOfFile(squatter.get(), FILE_MAP_READ, 0, 0, 64));
    EXPECT_EQ(ri::ReadInt32(view.get()), 0) << "a foreign mapping was written";
  }

  // A writer that disagrees with its size query: answer 4, the published generation stays.
  struct TLiar final : IRuleImageWriter {
    void WriteImage(TRuleImageStream& stream) override { stream.Reserve(40); }
    int32_t GetImageSize() override { return 30; }
  };
  auto liar = std::make_shared<TLiar>();
  TRuleImageComposer broken;
  broken.AddImageSource(liar, -1);
  EXPECT_EQ(FPublisher.Publish(broken, true, false), TRulePublisher::kNoMapping);
  EXPECT_NE(FPublisher.GetLastError().find("size"), std::string::npos) << FPublisher.GetLastError();
  EXPECT_EQ(ServiceInt(sm::kGenerationOffset), 0x102);
  EXPECT_EQ(FPublisher.GetGeneration(), 0x102u);
}

// The hook libraries find the service mapping by its name: whoever holds the name first (another
// program, or a center that has not let go of its own) is refused, and nothing is written to it.
// The mappings the publisher makes open by name for reading only, for this process too.
TEST_F(RulePublisher, AServiceMappingNameHeldBeforeIsRefusedAndOnlyTheMakersHandleWrites) {
  ASSERT_TRUE(FPublisher.HasServiceMapping()) << FPublisher.GetLastError();
  ASSERT_EQ(FPublisher.Publish(FComposer, true, false), TRulePublisher::kDone);
  const uint32_t generation = FPublisher.GetGeneration();
  TReadView service(ServiceName(), sm::kServiceMappingSize);
  ASSERT_TRUE(service.View);
  const uint64_t key = sm::ReadImageKey(service.Bytes());
  for (const std::string& name : {ServiceName(), ImagePrefix() + sm::ParamStringsMappingName(generation, key).substr(
                                                     std::strlen(sm::kParamStringsMappingPrefix))}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(TUniqueHandle(::OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str())));
    EXPECT_TRUE(TUniqueHandle(::OpenFileMappingA(FILE_MAP_READ | READ_CONTROL, FALSE, name.c_str())));
  }

  const struct {
    const char* Case;
    bool OwnOfBefore;  // else a mapping made with no descriptor at all, which anybody may write
  } cases[] = {{"another program's", false}, {"a center's that still holds it", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const std::string name = ServiceName() + "_held";
    TUniqueHandle squatter;
    std::unique_ptr<TRulePublisher> before;
    if (c.OwnOfBefore) {
      before = std::make_unique<TRulePublisher>(name, ImagePrefix());
      ASSERT_TRUE(before->HasServiceMapping());
    } else {
      squatter.reset(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          static_cast<DWORD>(sm::kServiceMappingSize), name.c_str()));
      ASSERT_TRUE(squatter);
    }
    TRulePublisher publisher(name, ImagePrefix());
    EXPECT_FALSE(publisher.HasServiceMapping());
    EXPECT_TRUE(publisher.IsServiceMappingTaken());
    EXPECT_NE(publisher.GetLastError().find("exists already"), std::string::npos) << publisher.GetLastError();
    EXPECT_EQ(publisher.GetLastError().find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(publisher.Publish(FComposer, true, false), TRulePublisher::kNoMapping);
    if (squatter) {
      TUniqueView view(::MapViewOfFile(squatter.get(), FILE_MAP_READ, 0, 0, sm::kServiceMappingSize));
      ASSERT_TRUE(view);
      const auto* bytes = static_cast<const uint8_t*>(view.get());
      EXPECT_EQ(std::count(bytes, bytes + sm::kServiceMappingSize, 0), static_cast<long>(sm::kServiceMappingSize))
          << "not a byte written";
    }
  }
  EXPECT_EQ(ServiceInt(sm::kGenerationOffset), static_cast<int32_t>(generation)) << "the running one is untouched";
}

// A center started right after another meets that one's mapping while its host and the hooked
// programs let go: one that goes within the wait is no other program's, one that stays is.
TEST_F(RulePublisher, AnEarlierMappingIsWaitedForWithinItsBound) {
  const struct {
    const char* Case;
    DWORD HeldMs;  // how long the earlier one lives on after the new publisher starts
    unsigned WaitMs;
    bool Taken;
  } cases[] = {{"let go within the wait", 300, 10000, false}, {"held beyond the wait", 5000, 400, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const std::string name = ServiceName() + "_earlier";
    auto before = std::make_unique<TRulePublisher>(name, ImagePrefix());
    ASSERT_TRUE(before->HasServiceMapping());
    TUniqueHandle letGo(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread holder([&] {
      ::WaitForSingleObject(letGo.get(), c.HeldMs);
      before.reset();
    });
    const ULONGLONG started = ::GetTickCount64();
    const TRulePublisher publisher(name, ImagePrefix(), c.WaitMs);
    const ULONGLONG took = ::GetTickCount64() - started;
    ::SetEvent(letGo.get());
    holder.join();
    EXPECT_EQ(publisher.IsServiceMappingTaken(), c.Taken) << publisher.GetLastError();
    EXPECT_EQ(publisher.HasServiceMapping(), !c.Taken) << publisher.GetLastError();
    EXPECT_GT(publisher.WaitedForFreeMs(), 0u);
    if (c.Taken) EXPECT_GE(took, c.WaitMs) << "given up before its bound";
    else EXPECT_LT(took, c.WaitMs) << "waited on after the name was free";
  }
}

TEST_F(RulePublisher, ObjectsNamedByAnImageLiveUntilTheNextPublicationReplacedIt) {
  std::atomic<int> destroyed{0};
  struct TIconSource final : IRuleImageWriter {
    std::shared_ptr<void> Icon;
    void WriteImage(TRuleImageStream& stream) override {
      if (Icon) stream.KeepAlive(std::exchange(Icon, nullptr));
    }
    int32_t GetImageSize() override { return 0; }
  };
  auto source = std::make_shared<TIconSource>();
  source->Icon = std::shared_ptr<void>(new int(1), [&destroyed](void* p) {
    delete static_cast<int*>(p);
    ++destroyed;
  });
  TRuleImageComposer composer;
  composer.AddImageSource(source, -1);
  ASSERT_EQ(FPublisher.Publish(composer, true, false), TRulePublisher::kDone);
  ASSERT_EQ(FPublisher.Publish(composer, true, false), TRulePublisher::kDone);
  EXPECT_EQ(destroyed, 0) << "a reader may still hold the image before";
  ASSERT_EQ(FPublisher.Publish(composer, true, false), TRulePublisher::kDone);
  EXPECT_EQ(destroyed, 1);
}

// ---- The window registry ----

class Listener final : public IGCNotificationReceiver {
 public:
  std::atomic<int> Added{0}, Removed{0};
  void ItemAdded(const IGCCollectionItemPtr&) override { ++Added; }
  void ItemRemoved(const IGCCollectionItemPtr&) override { ++Removed; }
};

IBOMObjectPtr LoadCenterWithRegistry() {
  RegisterBOMObjectClasses();
  RegisterWindowRegistryPluginClass();
  auto app = CreateBOMObject("object", "App");
  LoadObjectFromString(app, R"(<App><plugins type="object"><WindowRegistry type="WindowRegistryPlugin"/></plugins></App>)");
  Supports<IBOMObjectSlave>(app)->Initialize(nullptr);
  return app;
}

std::string Report(HWND window, const std::string& rule, int32_t type) {
  TWindowInfo info;
  info.Wnd = window;
  info.WindowClass = "ZqTestWindow";
  return PackWindowInfo(info) + PackMessageFields({rule, type});
}

TEST(WindowRegistry, RuleReportsNameTheRuleOfLiveWindowsOnly) {
  auto app = LoadCenterWithRegistry();
  auto registry = FindWindowRegistry(app);
  ASSERT_TRUE(registry);
  zqtest::TestWindow a, b;
  EXPECT_EQ(registry->GetOrCreateEntry(a.hwnd()), registry->GetOrCreateEntry(a.hwnd()));
  registry->RemoveEntry(a.hwnd());

  struct {
    std::string Text;
    bool HandledA, HandledB;
  } steps[] = {
      {Report(a.hwnd(), "Notepad", 2), true, false},
      {Report(b.hwnd(), "DefaultWindowRule", 1), true, true},
      {Report(b.hwnd(), "Excluded", 3), true, false},
      {Report(b.hwnd(), "Excluded", 3), true, false},  // no entry: nothing to remove
      {Report(a.hwnd(), "Virtual desktop", 4), true, false},
      {Report(a.hwnd(), "", 2), false, false},  // an empty name is no rule
      {Report(b.hwnd(), "Notepad", 2).substr(0, 20), false, false},  // cut short: ignored
      {"junk", false, false},
  };
  int n = 0;
  for (const auto& s : steps) {
    TRuleReport report;
    if (ParseRuleReport(s.Text, report)) ApplyRuleReport(report, *registry);
    EXPECT_EQ(IsWindowHandledByRule(a.hwnd(), app), s.HandledA) << n;
    EXPECT_EQ(IsWindowHandledByRule(b.hwnd(), app), s.HandledB) << n;
    ++n;
  }
  // A report for a window that is gone leaves no entry.
  const HWND gone = b.hwnd();
  b.Destroy();
  TRuleReport report;
  ASSERT_TRUE(ParseRuleReport(Report(gone, "Notepad", 2), report));
  const int before = registry->GetCount();
  ApplyRuleReport(report, *registry);
  EXPECT_EQ(registry->GetCount(), before);
  Supports<IBOMObjectSlave>(app)->Finalize();
}

TEST(WindowRegistry, AnEntryGoesWithItsWindowAndEveryListenerHearsItOnce) {
  auto app = LoadCenterWithRegistry();
  auto registry = FindWindowRegistry(app);
  auto first = std::make_shared<Listener>(), second = std::make_shared<Listener>();
  registry->AddListener(first);
  registry->AddListener(second);
  auto window = std::make_unique<zqtest::TestWindow>();
  registry->GetOrCreateEntry(window->hwnd())->SetParam(kWindowRuleNameParam, "Notepad");
  EXPECT_EQ(first->Added, 1);
  window.reset();
  ASSERT_TRUE(zqtest::PumpUntil([&] { return registry->GetCount() == 0; }));
  const uint64_t sweeps = GetGCSweepCount();
  ASSERT_TRUE(zqtest::PumpUntil([&] { return GetGCSweepCount() >= sweeps + 2; }));
  EXPECT_EQ(first->Removed, 1);
  EXPECT_EQ(second->Removed, 1);
  registry->RemoveListener(second.get());
  Supports<IBOMObjectSlave>(app)->Finalize();
}

}  // namespace

// ---- Moving windows between monitors ----

#include "center/uMoveToMonitor.h"

namespace {

TEST(MoveToMonitor, PositionsMapProportionallyAndSizesStay) {
  struct {
    RECT Window, Source, Target, Expected;
  } cases[] = {
      {{0, 100, 400, 400}, {0, 0, 1920, 1040}, {1920, 0, 3200, 984}, {1920, 95, 2320, 395}},  // left edge stays left
      {{960, 520, 1060, 620}, {0, 0, 1920, 1040}, {-1280, 0, 0, 1024}, {-640, 512, -540, 612}},
      {{5, 5, 105, 105}, {0, 0, 10, 10}, {0, 0, 3, 3}, {2, 2, 102, 102}},  // 1.5 rounds to 2
  };
  for (const auto& c : cases) {
    const RECT r = MapRectToMonitor(c.Window, c.Source, c.Target);
    EXPECT_EQ(r.left, c.Expected.left);
    EXPECT_EQ(r.top, c.Expected.top);
    EXPECT_EQ(r.right - r.left, c.Window.right - c.Window.left);
    EXPECT_EQ(r.bottom - r.top, c.Window.bottom - c.Window.top);
  }
}

TEST(MoveToMonitor, OneMonitorLeavesTheWindowWhereItIs) {
  // Known difference: the Wine virtual desktop has one monitor, so only the refusal runs here.
  zqtest::TestWindow window;
  RECT before{}, after{};
  ::GetWindowRect(window.hwnd(), &before);
  EXPECT_FALSE(MoveWindowToMonitorByCenter(window.hwnd(), 2, false));
  EXPECT_FALSE(MoveWindowToMonitor(window.hwnd(), -1, nullptr));
  ::GetWindowRect(window.hwnd(), &after);
  EXPECT_TRUE(::EqualRect(&before, &after));
}

}  // namespace

// ---- Icons made by actions ----

#include "center/uActionIcons.h"
#include "skins/ImageSources.h"

namespace {

TEST(ActionIcons, EntriesAreChosenByNameAndTheKeeperDestroysThem) {
  char system[MAX_PATH] = {};
  ::GetSystemDirectoryA(system, MAX_PATH);
  const std::string shell = std::string(system) + "\\shell32.dll";
  const std::string text = "\\icon={\\name=big\\type=file\\storage={\\name={" + shell + "}\\index=3}}" +
                           "\\icon={\\type=file\\storage={\\name={" + shell + "}\\index=4}}";
  TActionIcons icons = MakeActionIcons(text);
  ASSERT_NE(icons.Small, 0u);
  ASSERT_NE(icons.Big, 0u);
  const HICON small = reinterpret_cast<HICON>(static_cast<uintptr_t>(icons.Small));
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(small, &info));
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  icons.Keeper.reset();
  EXPECT_FALSE(::GetIconInfo(small, &info)) << "destroyed with its keeper";

  // An icon carried in the text itself (as the configuration program takes it from a window): both
  // sizes are made from it, each a handle of its own.
  HICON source = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  ASSERT_NE(source, nullptr);
  const std::string hex = skins::IconToHex(source);
  ASSERT_FALSE(hex.empty());
  const std::string inlineText = "\\icon={\\type=inline\\value=" + hex + "}";
  TActionIcons inlined = MakeActionIcons(inlineText);
  ASSERT_NE(inlined.Small, 0u);
  ASSERT_NE(inlined.Big, 0u);
  EXPECT_NE(inlined.Small, inlined.Big);
  {
    // Every rule of the same text shares them while one keeps them; a file's icons are made anew
    // (the file may have changed).
    const TActionIcons again = MakeActionIcons(inlineText);
    EXPECT_EQ(again.Small, inlined.Small);
    EXPECT_EQ(again.Big, inlined.Big);
    EXPECT_EQ(again.Keeper, inlined.Keeper);
    const TActionIcons fromFile = MakeActionIcons(text), fromFileAgain = MakeActionIcons(text);
    EXPECT_NE(fromFile.Small, 0u);
    EXPECT_NE(fromFileAgain.Small, fromFile.Small);
  }
  const HICON inlineSmall = reinterpret_cast<HICON>(static_cast<uintptr_t>(inlined.Small));
  ASSERT_TRUE(::GetIconInfo(inlineSmall, &info));
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  inlined.Keeper.reset();
  EXPECT_FALSE(::GetIconInfo(inlineSmall, &info)) << "destroyed with its keeper";

  // Nothing that loads: null handles and nothing to keep.
  const TActionIcons none = MakeActionIcons("\\icon={\\type=inline\\value=00}");
  EXPECT_EQ(none.Small, 0u);
  EXPECT_EQ(none.Big, 0u);
  EXPECT_FALSE(none.Keeper);
}

}  // namespace
