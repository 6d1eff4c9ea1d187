// The monitor-data mapping between processes, and the system's own topology.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "support/Handles.h"
#include "support/MonitorDataMapping.h"
#include "support/MonitorTopology.h"
#include "support/uMultiMonRoutines.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

std::string UniqueName(const char* what) {
  return "Local\\ZqTest_" + std::string(what) + "_" + std::to_string(::GetCurrentProcessId());
}

const TMonitorDataRecords kTwo = {
    {L"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true, false},
    {L"\\\\.\\DISPLAY2", {1920, 0, 3840, 1080}, true, false},
};

// A mapping made by hand, for blocks no publisher writes.
TUniqueHandle MakeBlock(const std::string& name, const std::vector<uint8_t>& bytes, DWORD objectSize) {
  TUniqueHandle mapping(
      ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, objectSize, name.c_str()));
  if (!mapping) return mapping;
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0));
  if (view) std::memcpy(view.get(), bytes.data(), std::min<size_t>(bytes.size(), objectSize));
  return mapping;
}

// Where this system differs from Windows, one place says so.
struct TKnownDifferences {
  // Wine sizes pagefile-backed mappings in whole pages: a view may reach past the size the
  // object was created with, and the object reports the page-rounded size.
  bool PageSizedMappings = [] {
    TUniqueHandle mapping(
        ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, nullptr));
    TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 200));
    return static_cast<bool>(view);
  }();
};

}  // namespace

// Prints what it read as "N;desktop-count" for the parent to compare.
ZQ_TEST_CHILD(read_monitor_data) {
  TMonitorDataRecords records;
  if (!ReadMonitorDataMapping(records, args.at(0))) return 100;
  int desktop = 0;
  for (const auto& r : records) desktop += IsDesktopMonitorRecord(r) ? 1 : 0;
  return static_cast<int>(records.size()) * 10 + desktop;
}

TEST(MonitorDataMapping, ASecondProcessReadsThePublishedBlock) {
  const std::string name = UniqueName("read");
  auto publisher = CreateMonitorDataMappingPublisher(name);
  ASSERT_TRUE(publisher->Publish(EncodeMonitorData(kTwo)));
  ChildProcess child("read_monitor_data", {name});
  EXPECT_EQ(child.Wait(), 22u);
  publisher.reset();
  ChildProcess after("read_monitor_data", {name});
  EXPECT_EQ(after.Wait(), 100u) << "the block goes with its publisher";
}

TEST(MonitorDataMapping, AGrownListIsPublishedWhileTheEarlierBlockIsHeld) {
  const std::string name = UniqueName("grow");
  auto earlier = CreateMonitorDataMappingPublisher(name);
  ASSERT_TRUE(earlier->Publish(EncodeMonitorData(kTwo)));
  TMonitorDataRecords grown = kTwo;
  grown.push_back({L"\\\\.\\DISPLAY3", {-1280, 0, 0, 1024}, true, false});
  grown.push_back({L"\\\\.\\DISPLAY3", {-1280, 0, 0, 1024}, true, true});
  auto later = CreateMonitorDataMappingPublisher(name);
  ASSERT_TRUE(later->Publish(EncodeMonitorData(grown)));
  TMonitorDataRecords read;
  ASSERT_TRUE(ReadMonitorDataMapping(read, name));
  EXPECT_EQ(read, grown);
  earlier.reset();  // the earlier instance goes away after the new one published
  ASSERT_TRUE(ReadMonitorDataMapping(read, name));
  EXPECT_EQ(read.size(), 4u);

  // A shrinking list reuses the object as it is.
  auto smaller = CreateMonitorDataMappingPublisher(name);
  ASSERT_TRUE(smaller->Publish(EncodeMonitorData(kTwo)));
  later.reset();
  ChildProcess child("read_monitor_data", {name});
  EXPECT_EQ(child.Wait(), 22u);
}

TEST(MonitorDataMapping, OnePublisherGrowsItsOwnBlockPastAPage) {
  const std::string name = UniqueName("growown");
  auto publisher = CreateMonitorDataMappingPublisher(name);
  ASSERT_TRUE(publisher->Publish(EncodeMonitorData(kTwo)));
  // Enough records that the block outgrows the page the first object was rounded up to.
  TMonitorDataRecords many;
  for (int i = 0; i < 200; ++i)
    many.push_back({L"\\\\.\\DISPLAY" + std::to_wstring(i), {i, 0, i + 1, 1}, true, false});
  ASSERT_GT(EncodeMonitorData(many).size(), 2u * 4096);
  ASSERT_TRUE(publisher->Publish(EncodeMonitorData(many)));
  TMonitorDataRecords read;
  ASSERT_TRUE(ReadMonitorDataMapping(read, name));
  EXPECT_EQ(read, many);
}

TEST(MonitorDataMapping, ReadersCheckTheCountAgainstTheObject) {
  const TMonitorDataRecords previous = {{L"kept", {0, 0, 1, 1}, true, false}};
  auto block = EncodeMonitorData(kTwo);
  struct Case {
    const char* what;
    int32_t count;
    DWORD objectSize;
  } cases[] = {
      {"no records", 0, 4},
      {"negative count", -3, static_cast<DWORD>(block.size())},
      {"count beyond the object's page", 47, static_cast<DWORD>(block.size())},
      {"count far beyond the object", 1000, static_cast<DWORD>(block.size())},
      {"count whose size wraps in 32 bits", 0x2E8BA2E9, static_cast<DWORD>(block.size())},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = UniqueName("bad") + "_" + std::to_string(n++);
    auto bytes = block;
    std::memcpy(bytes.data(), &c.count, 4);
    TUniqueHandle mapping = MakeBlock(name, bytes, c.objectSize);
    ASSERT_TRUE(mapping) << c.what;
    TMonitorDataRecords read = previous;
    EXPECT_FALSE(ReadMonitorDataMapping(read, name)) << c.what;
    EXPECT_EQ(read, previous) << c.what;
  }
  TMonitorDataRecords read = previous;
  EXPECT_FALSE(ReadMonitorDataMapping(read, UniqueName("missing")));
  EXPECT_EQ(read, previous);

  // One record more than the object holds, within its page.
  auto bytes = block;
  const int32_t three = 3;
  std::memcpy(bytes.data(), &three, 4);
  TUniqueHandle mapping = MakeBlock(UniqueName("bad_3"), bytes, static_cast<DWORD>(block.size()));
  if (TKnownDifferences{}.PageSizedMappings) {
    // The object is a page long: the third record reads as zeros, never past the object.
    ASSERT_TRUE(ReadMonitorDataMapping(read, UniqueName("bad_3")));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[2], TMonitorDataRecord{});
  } else {
    EXPECT_FALSE(ReadMonitorDataMapping(read, UniqueName("bad_3")));
  }
}

// The system's topology as Wine reports it: one monitor inside the virtual desktop. The
// routines must agree with the plain system calls.
TEST(SystemMonitorTopology, AgreesWithTheSystemCalls) {
  auto topology = GetMonitorTopology();
  ASSERT_TRUE(topology);
  EXPECT_EQ(GetSystemMonitorCount(), ::GetSystemMetrics(SM_CMONITORS));
  TDesktopMonitorInfos infos;
  GetDesktopMonitorInfos(infos);
  ASSERT_EQ(static_cast<int>(infos.size()), ::GetSystemMetrics(SM_CMONITORS));
  const HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  TRect r;
  ASSERT_TRUE(GetMonitorRect(primary, r));
  EXPECT_EQ(r, MakeRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));
  TRect virtualScreen;
  GetVirtualScreenRect(virtualScreen);
  EXPECT_EQ(RectWidth(virtualScreen), ::GetSystemMetrics(SM_CXVIRTUALSCREEN));

  TestWindow window;
  TRect work;
  GetWindowWorkArea(window.hwnd(), work);
  RECT systemWork;
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &systemWork, 0));
  EXPECT_EQ(work, ToTRect(systemWork));

  TMonitors monitors;
  GetMonitorsInDeviceOrder(monitors);
  ASSERT_FALSE(monitors.empty());
  EXPECT_EQ(monitors[0], static_cast<TMonitorHandle>(primary));
  TRects rects;
  GetMonitorRects(true, cfmSkip, rects);
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(IndexOfMonitorRect(primary, {}), 0);
}

TEST(SystemMonitorTopology, DisplayConfigurationOfTheVirtualDesktop) {
  TDisplayConfigInfo info;
  // A display query can fail for a moment while the display server is busy (other tests run
  // beside this one), or answer without paths while the desktop process is still writing its
  // display devices (the first tests of a run): ask again until it answers, within a bound.
  const DWORD until = GetTickCount() + 5000;
  int32_t result = QueryDisplayConfigInfo(info);
  while ((result == ERROR_GEN_FAILURE || result == ERROR_INVALID_DATA) && GetTickCount() < until) {
    Sleep(20);
    info = TDisplayConfigInfo();
    result = QueryDisplayConfigInfo(info);
  }
  if (result == kErrorOldWinVersion) GTEST_SKIP() << "no display-configuration functions here";
  ASSERT_EQ(result, kErrorSuccess);
  ASSERT_FALSE(info.UsedTargets.empty());
  const auto& path = info.Paths[info.UsedTargets[0]];
  EXPECT_TRUE(IsPathActive(path));
  std::wstring source;
  GetDisplayConfigSourceName(path.sourceInfo, source);
  TDesktopMonitorInfos infos;
  GetDesktopMonitorInfos(infos);
  EXPECT_GE(IndexOfMonitorDevice(infos, source), 0) << "the source names a desktop monitor";
  // The rectangles come from a display query of their own, which can meet the same moment.
  TRects rects;
  GetDisplayConfigSourceRects(false, cfmSkip, rects);
  while (rects.empty() && GetTickCount() < until) {
    Sleep(20);
    GetDisplayConfigSourceRects(false, cfmSkip, rects);
  }
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects[0], MakeRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));
}
