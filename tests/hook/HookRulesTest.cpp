// The hook library's decisions that need no window: routing of center messages, items made by
// name, host classification, the per-thread stub bytes and the messenger client's limits.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "hook/core/HookStubTemplates.h"
#include "hook/core/ItemBase.h"
#include "hook/core/ItemTypeNames.h"
#include "hook/core/ServerRouting.h"
#include "hook/support/HitTestGeometry.h"
#include "hook/support/HookRoutines.h"
#include "hook/support/HostProcessFlags.h"
#include "hook/support/MessengerPolicy.h"
#include "support/Routines.h"

using namespace hook;

namespace {

TEST(HookRouting, ReceiverSelectsPluginAndSubReceiver) {
  struct Case {
    const char* receiver;
    bool toPlugin;
    const char* plugin;
    bool hasSub;
    const char* sub;
  };
  const Case cases[] = {
      {"plugins/DragWindow", true, "DragWindow", false, ""},
      {"xyz/plugins/DragWindow", true, "DragWindow", false, ""},  // the prefix is searched anywhere
      {"plugins/RuleDispatcher/AUTOMATION/x", true, "RuleDispatcher", true, "AUTOMATION/x"},
      {"plugins/RuleDispatcher/", true, "RuleDispatcher", true, ""},
      {"plugins/", true, "", false, ""},
      {"Plugins/DragWindow", false, "", false, ""},  // the prefix is matched exactly
      {"", false, "", false, ""},
      {"ScrollWindow", false, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver);
    const TServerRoute route = RouteServerMessage(c.receiver);
    EXPECT_EQ(route.ToPlugin, c.toPlugin);
    EXPECT_EQ(route.PluginName, c.plugin);
    EXPECT_EQ(route.HasSub, c.hasSub);
    EXPECT_EQ(route.Sub, c.sub);
  }
  EXPECT_EQ(RegistrationBroadcastCode(0), 33);
  EXPECT_EQ(UnregistrationBroadcastCode(0), 3);
  EXPECT_EQ(RegistrationBroadcastCode(1), 89);
  EXPECT_EQ(UnregistrationBroadcastCode(1), 90);
}

class TProbeItem : public TAbstractItem {
 public:
  void SetParam(const std::string& key, const Variant& value) override {
    Keys += key + ";";
    TAbstractItem::SetParam(key, value);
  }
  std::string Keys;
};

TEST(HookItems, CreatedByRegisteredNameWithTheirParameters) {
  RegisterItemClass<TProbeItem>("HOOKTESTPROBEITEM");
  EXPECT_THROW(RegisterItemClass<TProbeItem>("hooktestprobeitem"), EDuplicateClassName);

  struct Case {
    const char* text;
    bool created;
    const char* name;
    const char* keys;
  };
  const Case cases[] = {
      {"HOOKTESTPROBEITEM", true, "", ""},  // bare name: an empty parameter string
      {"hooktestprobeitem{\\name=Caption Buttons}", true, "Caption Buttons", "name;"},
      {"HOOKTESTPROBEITEM{\\Name=Caption Buttons}", true, "", "Name;"},  // the key compares case-sensitively
      {"HOOKTESTPROBEITEM{\\=x\\a=1\\name=n}", true, "n", "a;name;"},   // empty keys are skipped
      {"NOSUCHHOOKITEM{\\name=x}", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto object = CreateItemFromString(c.text);
    ASSERT_EQ(object != nullptr, c.created);
    if (!object) continue;
    const auto item = std::dynamic_pointer_cast<TProbeItem>(object);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetName(), c.name);
    EXPECT_EQ(item->Keys, c.keys);
    EXPECT_TRUE(item->IsObjectOfClass<TAbstractItem>());
  }
  const auto byName = std::dynamic_pointer_cast<TProbeItem>(CreateItemByClassName("\\name=w", "HookTestProbeItem"));
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->GetName(), "w");
  EXPECT_EQ(CreateItemByClassName("\\name=w", "NoSuchHookItem"), nullptr);
  EXPECT_EQ(CriterionClasses().GetCriterionCount(), 0);
  EXPECT_EQ(CriterionClasses().GetCriterion(TCollectionKey(0)), nullptr);
}

TEST(HookItems, PluginKnowsItsOwnerOnlyBetweenInitAndDone) {
  auto owner = std::make_shared<TProbeItem>();
  auto plugin = std::make_shared<TAbstractPlugin>("DragWindow");
  EXPECT_EQ(plugin->GetName(), "DragWindow");
  EXPECT_EQ(plugin->GetOwner(), nullptr);
  plugin->Init(owner);
  EXPECT_EQ(plugin->GetOwner(), std::static_pointer_cast<IItem>(owner));
  plugin->Done();
  EXPECT_EQ(plugin->GetOwner(), nullptr);
}

TEST(HookItems, TypeNameTableIsCompleteAndUnambiguous) {
  std::set<std::string> upper;
  for (const auto name : kItemTypeNames) upper.insert(AsciiUpperCase(std::string(name)));
  EXPECT_EQ(upper.size(), 48u);  // no two names differ in case only
  EXPECT_EQ(kItemTypeNames[27], "agent");
  EXPECT_EQ(kItemTypeNames[47], "AUTOMATIONTRIGGER");
  for (const auto& alias : kItemTypeAliases) EXPECT_TRUE(upper.count(std::string(alias.Name))) << alias.Alias;
}

TEST(HookHost, FlagsFromExecutableAndSystem) {
  struct Case {
    const char* path;
    bool vista, seven, ten, mso;
    THostProcessFlags expected;
  };
  THostProcessFlags kingsoft;
  kingsoft.IsKingsoftOffice = true;
  THostProcessFlags conhost;
  conhost.IsConhost = true;
  THostProcessFlags dwm;
  dwm.IsDwm = true;
  THostProcessFlags frameHost;
  frameHost.IsApplicationFrameHost = true;
  THostProcessFlags outlook;
  outlook.IsOutlook = true;
  outlook.HasMsoDll = true;
  THostProcessFlags none;
  const Case cases[] = {
      {"c:\\program files\\kingsoft\\office\\wps.exe", true, true, true, false, kingsoft},
      {"c:\\tools\\wps.exe", true, true, true, false, none},
      {"c:\\windows\\system32\\conhost.exe", true, true, false, false, conhost},
      {"c:\\windows\\system32\\conhost.exe", true, false, false, false, none},  // before Windows 7
      {"c:\\windows\\system32\\dwm.exe", true, true, true, false, dwm},
      {"c:\\windows\\system32\\dwm.exe", false, false, false, false, none},
      {"c:\\windows\\system32\\applicationframehost.exe", true, true, true, false, frameHost},
      {"c:\\windows\\system32\\applicationframehost.exe", true, true, false, false, none},  // Windows 8.1
      {"c:\\office\\outlook.exe", true, true, true, true, outlook},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    THostFacts facts;
    facts.PathLower = c.path;
    facts.NameLower = HostExeNameOfPath(c.path);
    facts.AtLeastVista = c.vista;
    facts.AtLeast7 = c.seven;
    facts.AtLeast10 = c.ten;
    facts.MsoLoaded = c.mso;
    const THostProcessFlags f = ComputeHostProcessFlags(facts);
    EXPECT_EQ(std::memcmp(&f, &c.expected, sizeof(f)), 0);
  }
}

TEST(HookHost, PerMonitorContextOnlyInOfficeHostsThatNeedIt) {
  struct Case {
    const char* what;
    TDpiFacts facts;
    bool expected;
  };
  const Case cases[] = {
      {"office 16, per-monitor aware", {true, 14393, true, 16, 0, true, false}, true},
      {"office 16, not aware", {true, 14393, true, 16, 0, false, false}, false},
      {"outlook 16.0.6400", {true, 14393, true, 16, 6400, false, true}, false},
      {"outlook 16.0.6500", {true, 14393, true, 16, 6500, false, true}, true},
      {"outlook 17", {true, 14393, true, 17, 0, false, true}, true},
      {"no mso.dll", {true, 19041, false, 16, 6500, true, true}, false},
      {"build 14392", {true, 14392, true, 16, 0, true, false}, false},
      {"windows 8.1", {false, 9600, true, 16, 0, true, false}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideUsePerMonitorV2Context(c.facts), c.expected) << c.what;
}

TEST(HookHost, HostsWithoutWindowProcedureHooksAndWithLateRegistration) {
  EXPECT_TRUE(IsNoCallWndProcHost("zelquarconfig.exe", "", false));
  EXPECT_TRUE(IsNoCallWndProcHost("mmc.exe", "", false));
  EXPECT_TRUE(IsNoCallWndProcHost("flashplayerplugin_32_0.exe", "", false));
  EXPECT_TRUE(IsNoCallWndProcHost("any.exe", "MAGIX Video", false));
  EXPECT_TRUE(IsNoCallWndProcHost("workspace.exe", "", true));
  EXPECT_FALSE(IsNoCallWndProcHost("workspace.exe", "", false));
  EXPECT_FALSE(IsNoCallWndProcHost("mmc", "", false));  // whole names only
  EXPECT_FALSE(IsNoCallWndProcHost("", "", false));
  EXPECT_TRUE(IsDeferredRegistrationHost("apf.exe", false));
  EXPECT_TRUE(IsDeferredRegistrationHost("notepad.exe", true));
  EXPECT_FALSE(IsDeferredRegistrationHost("eterra.exe", false));
}

TEST(HookStubs, PlaceholdersCarryTheRecordAddressPerMachine) {
  uint8_t bytes[2 * kStubSize];
  const uint64_t record = 0x00007FF612345000ull;
  ASSERT_TRUE(BuildStubBytes(TStubMachine::X64, record, bytes));
  uint64_t first = 0, second = 0;
  std::memcpy(&first, bytes + 2, 8);  // mov rax, imm64
  std::memcpy(&second, bytes + kStubSize + 2, 8);
  EXPECT_EQ(first, record);
  EXPECT_EQ(second, record);
  EXPECT_EQ(bytes[17], 0x10);              // stub 1 jumps through the first target
  EXPECT_EQ(bytes[kStubSize + 17], 0x18);  // stub 2 through the second
  EXPECT_EQ(bytes[31], 0x08);              // both pass on through CallNextHookEx
  EXPECT_EQ(bytes[63], 0xCC);

  const uint64_t record32 = 0x01234560;
  ASSERT_TRUE(BuildStubBytes(TStubMachine::X86, record32, bytes));
  uint32_t first32 = 0, second32 = 0;
  std::memcpy(&first32, bytes + 1, 4);  // mov eax, imm32
  std::memcpy(&second32, bytes + kStubSize + 1, 4);
  EXPECT_EQ(first32, record32);
  EXPECT_EQ(second32, record32);
  // The 32-bit immediate is patched with 4 bytes: the next instruction stays intact.
  EXPECT_EQ(bytes[5], 0x80);
  EXPECT_EQ(bytes[kStubSize + 5], 0x80);
}

TEST(HookMessenger, WaitMaskAndDeliveryBudget) {
  constexpr uint32_t kTouch = 0x0800, kPointer = 0x1000, kPost = 0x0008, kSend = 0x0040;
  EXPECT_EQ(MessengerWaitMask(false) & (kTouch | kPointer), 0u);  // Windows 7 rejects them
  EXPECT_EQ(MessengerWaitMask(true) & (kTouch | kPointer), kTouch | kPointer);
  EXPECT_EQ(MessengerWaitMask(false) & (kPost | kSend), kPost | kSend);

  // Attempts of one second each, with pauses, until about ten seconds are spent.
  uint32_t elapsed = 0;
  int attempts = 1;
  while (MayRetryDelivery(elapsed)) {
    elapsed += kDeliveryAttemptMs + kDeliveryPauseMs;
    ++attempts;
  }
  EXPECT_GE(attempts, 9);
  EXPECT_LE(elapsed + kDeliveryAttemptMs, kDeliveryBudgetMs + kDeliveryAttemptMs);

  for (const int code : {3, 33, 44, 89, 90}) EXPECT_TRUE(IsSelfRaisedCommand(code)) << code;
  for (const int code : {0, 2, 4, 32, 39, 45, 82}) EXPECT_FALSE(IsSelfRaisedCommand(code)) << code;
}

// A minimal loaded-module image: headers, an import table with one descriptor and a
// delay-load table with one descriptor, for 32-bit (pe32Plus false) or 64-bit images.
std::vector<uint8_t> ModuleImage(bool pe32Plus, uint64_t imported, uint64_t delayImported) {
  std::vector<uint8_t> image(0x1000, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
  auto putSlot = [&](size_t at, uint64_t v) { std::memcpy(&image[at], &v, pe32Plus ? 8 : 4); };
  image[0] = 'M';
  image[1] = 'Z';
  put32(0x3C, 0x80);
  put32(0x80, 0x00004550);
  const uint16_t magic = pe32Plus ? 0x20B : 0x10B;
  std::memcpy(&image[0x80 + 24], &magic, 2);
  const size_t directories = 0x80 + 24 + (pe32Plus ? 112 : 96);
  put32(directories + 8, 0x400);       // imports
  put32(directories + 13 * 8, 0x600);  // delay imports
  put32(0x400 + 16, 0x800);            // descriptor: FirstThunk; the next descriptor is zero
  const size_t slot = pe32Plus ? 8 : 4;
  putSlot(0x800, 0x1111);
  putSlot(0x800 + slot, imported);
  put32(0x600 + 12, 0xA00);  // delay descriptor: its address table
  putSlot(0xA00, delayImported);
  return image;
}

TEST(HookRoutines, ImportSlotsOfBothImageKinds) {
  for (const bool pe32Plus : {false, true}) {
    SCOPED_TRACE(pe32Plus ? "64-bit image" : "32-bit image");
    const std::vector<uint8_t> image = ModuleImage(pe32Plus, 0x7654321, 0x5555);
    const size_t slot = pe32Plus ? 8 : 4;
    EXPECT_EQ(FindImportSlot(image.data(), image.size(), 0x7654321), image.data() + 0x800 + slot);
    EXPECT_EQ(FindImportSlot(image.data(), image.size(), 0x5555), image.data() + 0xA00);
    EXPECT_EQ(FindImportSlot(image.data(), image.size(), 0x9999), nullptr);  // not imported
    // Headers that point outside the image are not followed.
    std::vector<uint8_t> broken = image;
    const uint32_t far = 0x7FFFFFF0;
    std::memcpy(&broken[0x3C], &far, 4);
    EXPECT_EQ(FindImportSlot(broken.data(), broken.size(), 0x7654321), nullptr);
  }
}

TEST(HookRoutines, ColoursPairsAndSearch) {
  EXPECT_EQ(NamedColorCount(), 141u);
  struct Case {
    const char* name;
    bool found;
    uint32_t argb;
  };
  const Case cases[] = {{"AliceBlue", true, 0xFFF0F8FF}, {"azure", true, 0xFFF0FFFF},  {"darkseagreen", true, 0xFF8FBC8B},
                        {"DARK", true, 0xFF2A2A2A},      {"light", true, 0xFFFFFFFF},  {"yellowgreen", false, 0},
                        {"transparent", false, 0},       {"grey", false, 0},           {"", false, 0}};
  for (const Case& c : cases) {
    uint32_t value = 0x12345678;
    EXPECT_EQ(ColorNameToArgb(c.name, value), c.found) << c.name;
    EXPECT_EQ(value, c.found ? c.argb : 0x12345678u) << c.name;
  }

  std::vector<std::array<std::string, 2>> pairs;
  EXPECT_EQ(MessageFieldsToAnsiPairs("", pairs), 0);
  EXPECT_EQ(MessageFieldsToAnsiPairs(PackMessageFields({std::string("a"), std::string("1"), std::string("b")}), pairs), 1);
  EXPECT_EQ(pairs[0][0], "a");
  EXPECT_EQ(pairs[0][1], "1");
  EXPECT_EQ(IndexOfInteger({4, 7, 7}, 7), 1);
  EXPECT_EQ(IndexOfInteger({}, 7), -1);

  uint8_t block[16] = {};
  const uint32_t marker = 0x12345678;
  std::memcpy(block + 5, &marker, 4);  // unaligned
  EXPECT_EQ(FindInt32(block, sizeof(block), marker), block + 5);
  EXPECT_EQ(FindInt32(block, 8, marker), nullptr);  // runs past the block
}

// A 400 x 300 window at (100, 100) with a frame of 8 x 8 and 30 x 20 caption buttons.
constexpr TGeoRect kWindow{100, 100, 500, 400};

TEST(HookHitTests, FrameZonesFromMetrics) {
  struct Case {
    TGeoPoint point;
    bool appFrame, rtl;
    int code;
  };
  const Case cases[] = {
      {{300, 300}, false, false, kHtClient},   {{100, 100}, false, false, kHtTopLeft},
      {{499, 100}, false, false, kHtTopRight}, {{100, 399}, false, false, kHtBottomLeft},
      {{499, 399}, false, false, kHtBottomRight}, {{103, 200}, false, false, kHtLeft},
      {{103, 200}, false, true, kHtRight},     // right to left: the left border sizes the right side
      {{300, 103}, false, true, kHtTop},       // top stays top
      {{100, 100}, false, true, kHtTopRight},  {{496, 200}, false, false, kHtRight},
      {{300, 396}, false, false, kHtBottom},   {{300, 110}, false, false, kHtClient},
      {{300, 110}, true, false, kHtTop},       // store-app frame: a double top band
      {{300, 116}, true, false, kHtClient},    {{600, 600}, false, false, kHtNowhere},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameHitTest(kWindow, c.point, 8, 8, c.appFrame, c.rtl), c.code)
        << c.point.X << "," << c.point.Y << (c.appFrame ? " app" : "") << (c.rtl ? " rtl" : "");
}

TEST(HookHitTests, CaptionButtonCountFromStyles) {
  constexpr uint32_t kSysMenu = 0x00080000, kMin = 0x00020000, kMax = 0x00010000;
  constexpr uint32_t kTool = 0x80, kHelp = 0x400;
  struct Case {
    uint32_t style, exStyle;
    const char* cls;
    int count;
  };
  const Case cases[] = {
      {0, 0, "NUIDialog", 1},
      {kMin, 0, "NUIDialog", 3},
      {0, 0, "xChrome_WidgetWin_1", 1},
      {0, 0, "chrome_widgetwin_1", 0},  // the class test is case-sensitive
      {kSysMenu | kMax, kTool, "EXCEL7", 3},
      {kSysMenu | kMax, kTool, "Other", 1},
      {kSysMenu, kHelp, "Any", 2},
      {0, kHelp, "Any", 0},
      {kSysMenu | kMin | kMax, 0, "Any", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemCaptionButtonCount(c.style, c.exStyle, c.cls), c.count) << c.cls;
}

TEST(HookHitTests, CaptionButtonsFromMetrics) {
  TCaptionGeometry g{8, 8, 30, 20, 38, 3, false, false};
  struct Case {
    TGeoPoint point;
    int buttons;
    bool rtl;
    int code;
  };
  const Case cases[] = {
      {{480, 115}, 3, false, kHtClose},   {{450, 115}, 3, false, kHtMaxButton}, {{420, 115}, 3, false, kHtMinButton},
      {{115, 115}, 3, false, kHtSysMenu}, {{300, 115}, 3, false, kHtCaption},   {{300, 300}, 3, false, kHtNowhere},
      {{450, 115}, 2, false, kHtHelp},    {{120, 115}, 3, true, kHtClose},      {{480, 115}, 3, true, kHtSysMenu},
      {{150, 115}, 3, true, kHtMaxButton}, {{300, 115}, 3, true, kHtCaption},
      {{300, 115}, 0, false, kHtCaption},  {{300, 104}, 0, false, kHtNowhere},  // no buttons: the frame above is not caption
  };
  for (const Case& c : cases) {
    g.ButtonCount = c.buttons;
    g.RightToLeft = c.rtl;
    EXPECT_EQ(CaptionButtonHitTest(kWindow, c.point, g), c.code)
        << c.point.X << "," << c.point.Y << " n=" << c.buttons << (c.rtl ? " rtl" : "");
  }
  EXPECT_TRUE(PointInCaptionStrip(kWindow, {300, 110}, 30, 8, 8));
  EXPECT_FALSE(PointInCaptionStrip(kWindow, {300, 130}, 30, 8, 8));
  EXPECT_FALSE(PointInCaptionStrip(kWindow, {104, 110}, 30, 8, 8));
  // At 144 DPI on a 96-DPI system every metric is one and a half times as large.
  EXPECT_EQ(ScaleToDpi(8, 144, 96), 12);
  EXPECT_EQ(ScaleToDpi(5, 144, 96), 8);  // 7.5 rounds up
  EXPECT_EQ(ScaleToDpi(5, 96, 96), 5);
}

TEST(HookHitTests, MouseMessagesAndColours) {
  struct Case {
    uint32_t message, flags;
    bool dbl;
  };
  const Case cases[] = {{0x201, 1, false}, {0xA3, 1, true}, {0x204, 2, false}, {0x209, 16, true}, {0x200, 77, false}};
  for (const Case& c : cases) {
    uint32_t flags = 77;
    bool dbl = !c.dbl;
    MouseMessageToButtonFlags(c.message, flags, dbl);
    EXPECT_EQ(flags, c.flags) << c.message;
    EXPECT_EQ(dbl, c.dbl) << c.message;
  }
  EXPECT_EQ(ClientMouseMessageToNc(0x201), 0xA1u);
  EXPECT_EQ(BlendColors(0x00102030, 0x00FFFFFF, 0.0f), 0xFF102030u);
  EXPECT_EQ(BlendColors(0x00102030, 0x00FFFFFF, 1.0f), 0xFFFFFFFFu);
  EXPECT_EQ(BlendColors(0x00000000, 0x00FFFFFF, 0.5f), 0xFF808080u);  // 127.5 rounds to 128
  EXPECT_EQ(BlendColorsByAlpha(0x00102030, 0x00FFFFFF), 0xFF102030u);
  EXPECT_EQ(ArgbToAbgr(0x80112233u), 0x80332211u);
  EXPECT_EQ(ArgbToAbgr(ArgbToAbgr(0x12345678u)), 0x12345678u);
}

}  // namespace
