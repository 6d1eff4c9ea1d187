// Windows version flags and texts: computed from the probed numbers (any release, portable), and
// probed for real under Wine with the prefix reporting Windows 10 and, for a helper program, Windows 7.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Version.h"
#include "support/VersionResource.h"

using namespace std::string_literals;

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

// A version resource as resource compilers write it: nodes of length, value length, type, key,
// value and children, each part on a 4-byte boundary.
class TVersionBlock {
 public:
  // Appends a node; children are added by the function given. Returns nothing: lengths are fixed
  // up when the node is done.
  template <typename Children>
  void Node(const std::u16string& key, const std::vector<uint8_t>& value, uint16_t valueLength, bool text,
            Children children) {
    Align();
    const size_t start = FBytes.size();
    Put16(0);
    Put16(valueLength);
    Put16(text ? 1 : 0);
    for (const char16_t c : key) Put16(c);
    Put16(0);
    Align();
    FBytes.insert(FBytes.end(), value.begin(), value.end());
    children();
    const auto length = static_cast<uint16_t>(FBytes.size() - start);
    FBytes[start] = static_cast<uint8_t>(length);
    FBytes[start + 1] = static_cast<uint8_t>(length >> 8);
  }
  void Leaf(const std::u16string& key, const std::vector<uint8_t>& value, uint16_t valueLength, bool text) {
    Node(key, value, valueLength, text, [] {});
  }
  static std::vector<uint8_t> Text(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (const char16_t c : text + u'\0') {
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
  }
  static std::vector<uint8_t> Words(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (const uint32_t v : values)
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return bytes;
  }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }

 private:
  void Put16(uint16_t v) {
    FBytes.push_back(static_cast<uint8_t>(v));
    FBytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Align() {
    while (FBytes.size() % 4) FBytes.push_back(0);
  }
  std::vector<uint8_t> FBytes;
};

std::vector<uint8_t> SampleBlock(uint32_t translation) {
  TVersionBlock b;
  const auto fixed = TVersionBlock::Words({0xFEEF04BD, 0x10000, 0x000A0002, 0x00030004, 0x00100001, 0x4A610000, 0x3F,
                                           0, 0x40004, 1, 0, 0, 0});
  b.Node(u"VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false, [&] {
    b.Node(u"StringFileInfo", {}, 0, true, [&] {
      b.Node(u"040904b0", {}, 0, true, [&] {
        b.Leaf(u"CompanyName", TVersionBlock::Text(u"Maker"), 6, true);
        b.Leaf(u"FileDescription", TVersionBlock::Text(u"  Notes and more\t"), 18, true);
      });
      b.Node(u"040704E4", {}, 0, true, [&] { b.Leaf(u"FileDescription", TVersionBlock::Text(u"Notizen"), 8, true); });
    });
    b.Node(u"VarFileInfo", {}, 0, true, [&] {
      b.Leaf(u"Translation", TVersionBlock::Words({translation}), 4, false);
    });
  });
  return b.Bytes();
}

TEST(VersionResource, FixedPartAndStringsOfTheFirstTranslation) {
  const std::vector<uint8_t> block = SampleBlock(0x04B00409);
  TFixedVersion fixed;
  ASSERT_TRUE(ReadFixedVersion(block.data(), block.size(), fixed));
  EXPECT_EQ(fixed.FileMS, 0x000A0002u);
  EXPECT_EQ(fixed.ProductMS, 0x00100001u);
  EXPECT_EQ(fixed.ProductLS, 0x4A610000u);
  // The table's key is compared in any case; the text comes as it stands.
  EXPECT_EQ(ReadVersionString(block.data(), block.size(), u"FileDescription"), u"  Notes and more\t");
  EXPECT_EQ(ReadVersionString(block.data(), block.size(), u"filedescription"), u"  Notes and more\t");
  EXPECT_EQ(ReadVersionString(block.data(), block.size(), u"ProductName"), u"");
  const std::vector<uint8_t> german = SampleBlock(0x04E40407);
  EXPECT_EQ(ReadVersionString(german.data(), german.size(), u"FileDescription"), u"Notizen");
  const std::vector<uint8_t> none = SampleBlock(0x04E4040C);
  EXPECT_EQ(ReadVersionString(none.data(), none.size(), u"FileDescription"), u"") << "no table of the translation";
}

TEST(VersionResource, CutOrDamagedBlocksAreNeverReadPastTheirEnd) {
  const std::vector<uint8_t> block = SampleBlock(0x04B00409);
  for (size_t size = 0; size < block.size(); ++size) {
    // Exactly the size given: a read past it is caught by the sanitizers of the native build.
    const std::vector<uint8_t> cut(block.begin(), block.begin() + static_cast<ptrdiff_t>(size));
    TFixedVersion fixed;
    ReadFixedVersion(cut.data(), cut.size(), fixed);
    const std::u16string text = ReadVersionString(cut.data(), cut.size(), u"FileDescription");
    EXPECT_TRUE(text.empty() || u"  Notes and more\t"s.rfind(text, 0) == 0) << size;
  }
  std::vector<uint8_t> damaged = block;
  damaged[0] = 0xFF;  // a root longer than the block
  damaged[1] = 0xFF;
  TFixedVersion fixed;
  EXPECT_FALSE(ReadFixedVersion(damaged.data(), damaged.size(), fixed));
  std::vector<uint8_t> unsigned_ = block;
  unsigned_[40] ^= 1;  // the fixed part's signature
  EXPECT_FALSE(ReadFixedVersion(unsigned_.data(), unsigned_.size(), fixed));
  EXPECT_FALSE(ReadFixedVersion(nullptr, 0, fixed));
}

}  // namespace
