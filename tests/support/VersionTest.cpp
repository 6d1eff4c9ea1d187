// Windows version flags and texts: computed from the probed numbers (any release, portable), and
// probed for real under Wine with the prefix reporting Windows 10 and, for a helper program, Windows 7.
#include <gtest/gtest.h>

#include <string>

#include "support/Version.h"

namespace {

TOSVersionData Data(uint32_t major, uint32_t minor, uint32_t build, bool x64 = true, uint32_t ubr = 0) {
  TOSVersionData d;
  d.Major = major;
  d.Minor = minor;
  d.Build = build;
  d.Is64BitSystem = x64;
  d.UpdateBuildRevision = ubr;
  return d;
}

TEST(VersionTexts, NamesAndVersionTexts) {
  struct Case {
    TOSVersionData data;
    const char* name;
    const char* version;
  };
  TOSVersionData win7 = Data(6, 1, 7601, false);
  win7.ServicePackMajor = 1;
  win7.ProductType = 1;
  TOSVersionData server = Data(6, 0, 6002);
  server.ProductType = 3;
  server.ServicePackMajor = 2;
  server.ServicePackMinor = 1;
  const Case cases[] = {
      {win7, "Microsoft Windows 7 (x86)", "6.1.7601 Service Pack 1, station (x86)"},
      {server, "Microsoft Windows Vista (x64)", "6.0.6002 Service Pack 2.1, server (x64)"},
      {Data(10, 0, 22631), "Microsoft Windows 11 (x64)", "10.0.22631, station (x64)"},
      {Data(10, 0, 19045, true, 3930), "Microsoft Windows 10 (x64)", "10.0.19045.3930, station (x64)"},
      {Data(10, 0, 0x10001), "Microsoft Windows 11 (x64)", "10.0.1, station (x64)"},
      {Data(6, 4, 9841), "Microsoft Windows 10 (x64)", "6.4.9841, station (x64)"},
      {Data(6, 3, 9600, false), "Microsoft Windows 8.1 (x86)", "6.3.9600, station (x86)"},
      {Data(5, 1, 2600), "Microsoft Windows XP (x64)", "5.1.2600, station (x64)"},
      {Data(5, 2, 3790), "Microsoft Windows 2003 (x64)", "5.2.3790, station (x64)"},
      {Data(5, 3, 1), "Microsoft Windows Unknown NT5 (x64)", "5.3.1, station (x64)"},
      {Data(6, 5, 1), "Microsoft Windows Unknown NT6 (x64)", "6.5.1, station (x64)"},
      {Data(10, 1, 100), "Microsoft Windows Unknown NT10 (x64)", "10.1.100, station (x64)"},
      {Data(10, 1, 22000), "Microsoft Windows Unknown NT11 (x64)", "10.1.22000, station (x64)"},
      {Data(4, 0, 1381), "Microsoft Windows NT (x64)", "4.0.1381, station (x64)"},
      {Data(12, 0, 1), "Microsoft Windows Unknown NT (x64)", "12.0.1, station (x64)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatOSName(c.data), c.name);
    EXPECT_EQ(FormatOSVersionText(c.data), c.version);
  }
}

TEST(VersionTexts, Flags) {
  const auto w11 = ComputeOSVersionFlags(Data(10, 0, 22631));
  EXPECT_TRUE(w11.IsWin11 && w11.IsWin11Above22621 && w11.IsWin11Above22621Or22621Ubr2860 &&
              w11.IsWin11Above22630);
  EXPECT_FALSE(w11.IsWin10);
  EXPECT_TRUE(w11.AtLeast10 && w11.AtLeast81 && w11.AtLeast7 && w11.AtLeastXP && w11.Known);

  const auto w22h2 = ComputeOSVersionFlags(Data(10, 0, 22621, true, 3000));
  EXPECT_TRUE(w22h2.IsWin11Above22621Or22621Ubr2860);
  EXPECT_FALSE(w22h2.IsWin11Above22621);
  EXPECT_FALSE(w22h2.IsWin11Above22630);
  EXPECT_FALSE(ComputeOSVersionFlags(Data(10, 0, 22621, true, 2860)).IsWin11Above22621Or22621Ubr2860);

  const auto w10 = ComputeOSVersionFlags(Data(10, 0, 21999));
  EXPECT_TRUE(w10.IsWin10 && w10.AtLeast10);
  EXPECT_FALSE(w10.IsWin11);
  const auto threshold = ComputeOSVersionFlags(Data(6, 4, 9841));
  EXPECT_TRUE(threshold.IsWin10 && threshold.AtLeast10 && threshold.AtLeast81);

  const auto w7 = ComputeOSVersionFlags(Data(6, 1, 7601));
  EXPECT_TRUE(w7.IsWin7 && w7.AtLeast7 && w7.AtLeastVista);
  EXPECT_FALSE(w7.AtLeast8 || w7.AtLeast10 || w7.IsWin8);
  const auto xp = ComputeOSVersionFlags(Data(5, 1, 2600));
  EXPECT_TRUE(xp.IsWinXP && xp.AtLeastXP);
  EXPECT_FALSE(xp.AtLeastVista);
  EXPECT_TRUE(ComputeOSVersionFlags(Data(5, 0, 2195)).IsWin2000);
  EXPECT_FALSE(ComputeOSVersionFlags(Data(0, 0, 0)).Known);
}

}  // namespace
