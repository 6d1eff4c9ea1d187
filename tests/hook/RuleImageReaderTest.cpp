// Reading rule images: which block decides for a window, the parameter string and check value it
// yields, and damaged images, which must give "no rule" without reading outside the image.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hook/core/RuleWindowInfo.h"
#include "support/Routines.h"
#include "support/RuleImageLayout.h"
#include "support/crc_32.h"

using namespace hook;
namespace ri = ruleimage;

namespace {

struct TCrit {
  int32_t Kind;
  std::string Text;
  int32_t Mode = -1;
};

struct TBlock {
  int32_t Kind;
  std::string Name;
  std::string Params;  // kinds 2 and 3
  std::vector<TCrit> Crits;
  std::string Icons;   // kind 2; empty writes no text
};

// Writes an image the way the center lays it out: one rule list with its blocks, then the end
// block, behind the mapping's size prefix. The mapping starts at an odd address so that every
// field is read unaligned.
struct TImage {
  std::vector<uint8_t> Buffer;  // one spare byte in front
  const uint8_t* Mapping() const { return Buffer.data() + 1; }
  size_t MappingSize() const { return Buffer.size() - 1; }
  TRuleImage Image() const { return TRuleImage::FromMapping(Mapping(), MappingSize()); }
  // Offset of a block in the image, for damaging it.
  std::vector<size_t> Blocks;
  uint8_t* At(size_t imageOffset) { return Buffer.data() + 1 + ri::kMappingPrefixSize + imageOffset; }
};

TImage Build(const std::vector<TBlock>& blocks, const std::string& common = "",
             const std::string& skin = "", const std::vector<int32_t>& before = {}) {
  TImage out;
  out.Buffer.assign(1 + 4 + 4096, 0);
  uint8_t* const image = out.Buffer.data() + 1 + ri::kMappingPrefixSize;
  uint8_t* pos = image;
  for (int32_t kind : before) {  // blocks of other kinds ahead of the list
    out.Blocks.push_back(pos - image);
    uint8_t* b = pos;
    ri::WriteInt32(b, kind);
    pos += ri::kListHeaderSize;
    ri::SetBlockSize(b, pos);
    ri::SetNextBlockOffset(b, pos);
  }
  uint8_t* list = pos;
  out.Blocks.push_back(pos - image);
  pos += ri::kListHeaderSize;
  ri::WriteInt32(list, ri::kRuleList);
  ri::WriteInt32(list + ri::kListSkinOffset, ri::WriteBlockString(list, skin, pos));
  ri::WriteInt32(list + ri::kListCommonOffset, ri::WriteBlockString(list, common, pos));
  ri::SetBlockSize(list, pos);
  for (const TBlock& block : blocks) {
    uint8_t* b = pos;
    out.Blocks.push_back(pos - image);
    pos += ri::kRuleHeaderSize;
    ri::WriteInt32(b, block.Kind);
    ri::WriteInt32(b + ri::kRuleNameOffset, ri::WriteBlockString(b, block.Name, pos));
    if (block.Kind != ri::kExclusion) {
      ri::WriteInt32(b + ri::kRuleParamsOffset, ri::WriteBlockString(b, block.Params, pos));
      ri::WriteInt32(b + ri::kRuleCrcOffset, static_cast<int32_t>(StrCrc32(block.Params)));
    }
    if (!block.Icons.empty())
      ri::WriteInt32(b + ri::kRuleSpecialIconsOffset, ri::WriteBlockString(b, block.Icons, pos));
    ri::SetBlockSize(b, pos);
    for (const TCrit& crit : block.Crits) {
      uint8_t* c = pos;
      const bool caption = crit.Kind == ri::kCaptionCriterion;
      pos += caption ? ri::kCaptionHeaderSize : ri::kCriterionHeaderSize;
      ri::WriteInt32(c, crit.Kind);
      ri::WriteInt32(c + ri::kCriterionTextOffset, ri::WriteBlockString(c, crit.Text, pos));
      ri::SetBlockSize(c, pos);
      ri::SetNextBlockOffset(c, pos);
      if (caption) ri::WriteInt32(c + ri::kCaptionModeOffset, crit.Mode);
    }
    ri::WriteInt32(b + ri::kRuleCriterionCountOffset, static_cast<int32_t>(block.Crits.size()));
    ri::SetNextBlockOffset(b, pos);
  }
  ri::WriteInt32(list + ri::kListCountOffset, static_cast<int32_t>(blocks.size()));
  ri::SetNextBlockOffset(list, pos);
  ri::WriteEndBlock(pos);
  const auto total = static_cast<int32_t>(pos - image) + ri::kMappingPrefixSize;
  ri::WriteInt32(out.Buffer.data() + 1, total);
  out.Buffer.resize(1 + static_cast<size_t>(total));
  return out;
}

// A window for the criteria: contains for class and file name, and caption by mode.
struct TTestWindow : IRuleWindowMatcher {
  std::string Class = "ZqlTestWindow", Caption = "Notes - Editor", File = "C:\\APPS\\EDIT.EXE";
  bool MatchCaption(const std::string& p, int mode) const override {
    if (p.empty()) return false;
    if (mode == 0) return Caption.find(p) != std::string::npos;
    if (mode == -1) return Caption == p;
    return false;
  }
  bool MatchFileName(const std::string& p) const override { return File.find(p) != std::string::npos; }
  bool MatchClassName(const std::string& p) const override { return Class.find(p) != std::string::npos; }
};

TCrit Cls(std::string t) { return {ri::kClassNameCriterion, std::move(t)}; }
TCrit Cap(std::string t, int32_t mode) { return {ri::kCaptionCriterion, std::move(t), mode}; }
TCrit File(std::string t) { return {ri::kFileNameCriterion, std::move(t)}; }
TBlock Rule(std::string name, std::vector<TCrit> crits, std::string params = "\\a=31") {
  return {ri::kRule, std::move(name), std::move(params), std::move(crits), ""};
}
TBlock Default(std::string params = "\\Enabled=31\\a=32") { return {ri::kDefaultRule, "Default", std::move(params), {}, ""}; }
TBlock Excl(std::string name, std::vector<TCrit> crits) { return {ri::kExclusion, std::move(name), "", std::move(crits), ""}; }

TEST(RuleImageReader, FirstMatchingBlockDecides) {
  struct Case {
    const char* what;
    std::vector<TBlock> blocks;
    const char* name;  // nullptr: no rule
    TRuleType type;
    bool enabled;
  };
  const Case cases[] = {
      {"empty list", {}, nullptr, rtNone, false},
      {"earlier rule wins", {Rule("A", {Cls("Test")}), Rule("B", {Cls("Zql")})}, "A", rtSpecific, true},
      {"failing rule passes on", {Rule("A", {Cls("Other")}), Rule("B", {Cls("Zql")})}, "B", rtSpecific, true},
      {"every criterion must match", {Rule("A", {Cls("Zql"), Cap("Nope", 0)}), Rule("B", {File("EDIT")})},
       "B", rtSpecific, true},
      {"caption modes", {Rule("A", {Cap("Notes", -1)}), Rule("B", {Cap("Notes", 0), Cap("Notes - Editor", -1)})},
       "B", rtSpecific, true},
      {"rule without criteria never matches", {Rule("A", {}), Default()}, "Default", rtDefault, true},
      {"default first hides the rest", {Default(), Rule("A", {Cls("Zql")})}, "Default", rtDefault, true},
      {"default not enabled by its text", {Default("\\Enabled=30")}, "Default", rtDefault, false},
      {"default with empty text", {Default("")}, "Default", rtDefault, false},
      {"exclusion decides", {Excl("System", {Cls("Zql")}), Rule("A", {Cls("Zql")})}, "System", rtExclusion, true},
      {"excluded windows after the rules keep only the default away",
       {Rule("A", {Cls("Zql")}), Excl("Excluded", {Cls("Zql")}), Default()}, "A", rtSpecific, true},
      {"excluded window gets no default", {Rule("A", {Cls("x")}), Excl("Excluded", {Cls("Zql")}), Default()},
       "Excluded", rtExclusion, true},
      {"unknown criterion kind never matches", {{ri::kRule, "A", "\\a=31", {{8, "Zql"}}, ""}}, nullptr, rtNone,
       false},
      {"nothing matches", {Rule("A", {Cls("x")}), Excl("E", {Cls("y")})}, nullptr, rtNone, false},
  };
  const TTestWindow window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TImage image = Build(c.blocks);
    TRuleInfo info;
    info.Name = "stale";
    const std::string params = GetRuleParams(image.Image(), window, info);
    if (!c.name) {
      EXPECT_EQ(info, TRuleInfo());
      EXPECT_EQ(params, "");
      continue;
    }
    ASSERT_TRUE(info.Name);
    EXPECT_EQ(*info.Name, c.name);
    EXPECT_EQ(info.RuleType, c.type);
    EXPECT_EQ(info.Enabled, c.enabled);
    if (c.type == rtExclusion) {
      EXPECT_EQ(params, "");
    }
  }
}

TEST(RuleImageReader, ParamsCommonTextSpecialIconsAndCheckValue) {
  const TTestWindow window;
  TBlock rule = Rule("A", {Cls("Zql")}, "\\a=31");
  rule.Icons = "0A0B0C0D=01020304;";
  TRuleInfo info;
  const TImage image = Build({rule}, "\\t=32");
  EXPECT_EQ(GetRuleParams(image.Image(), window, info), "\\a=31\\t=32\\special_icons=0A0B0C0D=01020304;");
  EXPECT_EQ(info.SpecialIconStr, std::optional<std::string>("0A0B0C0D=01020304;"));
  EXPECT_EQ(info.ParamsCRC, BufCrc32("\\t=32", 5, StrCrc32("\\a=31")));

  // Only the common text changes: every window's check value changes; the same image gives the same.
  TRuleInfo same, changed;
  GetRuleParams(Build({rule}, "\\t=32").Image(), window, same);
  GetRuleParams(Build({rule}, "\\t=33").Image(), window, changed);
  EXPECT_EQ(same.ParamsCRC, info.ParamsCRC);
  EXPECT_NE(changed.ParamsCRC, info.ParamsCRC);

  // No special icons: no pair appended. The names are copies that outlive the image.
  TRuleInfo plain;
  std::string params;
  {
    const TImage other = Build({Rule("Copied", {Cls("Zql")})}, "\\t=32");
    params = GetRuleParams(other.Image(), window, plain);
  }
  EXPECT_EQ(params, "\\a=31\\t=32");
  EXPECT_EQ(plain.Name, std::optional<std::string>("Copied"));
  EXPECT_FALSE(plain.SpecialIconStr);
}

TEST(RuleImageReader, SkippedTopLevelKindsAndSkin) {
  const TTestWindow window;
  const std::string skin("Skin\0with zeros", 15);
  // A reserved built-in block (kind 8) and an unknown kind ahead of the list are skipped.
  const TImage image = Build({Rule("A", {Cls("Zql")})}, "", skin, {8, 77});
  TRuleInfo info;
  EXPECT_EQ(GetRuleParams(image.Image(), window, info), "\\a=31");
  EXPECT_EQ(info.Name, std::optional<std::string>("A"));
  EXPECT_EQ(GetRuleImageSkin(image.Image()), skin);
  EXPECT_EQ(GetRuleImageSkin(TRuleImage()), "");
}

// Every prefix of an image, copied to memory of exactly that size (the sanitizers see any read
// past it), gives either no rule or the full image's decision.
TEST(RuleImageReader, TruncatedImagesGiveNoRuleOrTheSameRule) {
  const TTestWindow window;
  TBlock rule = Rule("B", {Cls("Zql"), Cap("Notes", 0)});
  rule.Icons = "X=1;";
  const TImage full = Build({Excl("E", {Cls("x")}), rule, Default()}, "\\t=32", "skin");
  TRuleInfo expected;
  const std::string expectedParams = GetRuleParams(full.Image(), window, expected);
  const uint8_t* image = full.Mapping() + ri::kMappingPrefixSize;
  const size_t size = full.MappingSize() - ri::kMappingPrefixSize;
  for (size_t n = 0; n < size; ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> copy(image, image + n);
    TRuleInfo info;
    const std::string params = GetRuleParams({copy.data(), copy.size()}, window, info);
    if (info.Name) {
      EXPECT_EQ(info, expected);
      EXPECT_EQ(params, expectedParams);
    } else {
      EXPECT_EQ(params, "");
    }
    const std::string skin = GetRuleImageSkin({copy.data(), copy.size()});
    EXPECT_TRUE(skin.empty() || skin == "skin");
  }
}

TEST(RuleImageReader, DamagedFieldsGiveNoRule) {
  const TTestWindow window;
  // Blocks[0] is the list, [1] a rule that does not match, [2] the one that does: the walk needs
  // the list's fields, the first rule's next offset and the matching rule's strings.
  const auto set = [](size_t block, int32_t offset, int32_t value) {
    return [=](TImage& image) { ri::WriteInt32(image.At(image.Blocks[block]) + offset, value); };
  };
  const auto toLastBytes = [](size_t block, int32_t offset, int32_t back) {
    return [=](TImage& image) {
      const size_t end = image.MappingSize() - ri::kMappingPrefixSize;
      ri::WriteInt32(image.At(image.Blocks[block]) + offset, static_cast<int32_t>(end - back - image.Blocks[block]));
    };
  };
  struct Case {
    const char* what;
    std::function<void(TImage&)> damage;
  };
  const Case cases[] = {
      {"first child outside", set(0, ri::kSizeOffset, 1 << 30)},
      {"first child backwards", set(0, ri::kSizeOffset, -24)},
      {"first child at itself", set(0, ri::kSizeOffset, 0)},
      {"next offset at itself", set(1, ri::kNextOffset, 0)},
      {"next offset into the last bytes", toLastBytes(1, ri::kNextOffset, 8)},
      {"criterion count beyond the criteria", set(2, ri::kRuleCriterionCountOffset, 0x7fffffff)},
      {"name outside", set(2, ri::kRuleNameOffset, 1 << 30)},
      {"name backwards", set(2, ri::kRuleNameOffset, -8)},
      {"params length at the last bytes", toLastBytes(2, ri::kRuleParamsOffset, 2)},
      {"params without a zero inside the image",
       [](TImage& image) {
         const size_t end = image.MappingSize() - ri::kMappingPrefixSize;
         for (size_t i = end - ri::kEndBlockSize; i < end; ++i) *image.At(i) = 'x';
         ri::WriteInt32(image.At(image.Blocks[2]) + ri::kRuleParamsOffset,
                        static_cast<int32_t>(end - ri::kEndBlockSize - 4 - image.Blocks[2]));
       }},
      {"count beyond the blocks: the walk reaches the end block and past the image",
       [](TImage& image) {
         ri::WriteInt32(image.At(image.Blocks[2]) + ri::kRuleCriterionCountOffset, 0);  // nothing matches
         ri::WriteInt32(image.At(image.Blocks[0]) + ri::kListCountOffset, 1000000);
       }},
  };
  {
    TRuleInfo sound;
    EXPECT_EQ(GetRuleParams(Build({Rule("A", {Cls("x")}), Rule("B", {Cls("Zql")})}).Image(), window, sound), "\\a=31");
    EXPECT_EQ(sound.Name, std::optional<std::string>("B"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImage image = Build({Rule("A", {Cls("x")}), Rule("B", {Cls("Zql")})});
    c.damage(image);
    TRuleInfo info;
    EXPECT_EQ(GetRuleParams(image.Image(), window, info), "");
    EXPECT_EQ(info, TRuleInfo());
  }

  // The skin's length beyond the image.
  TImage skin = Build({}, "", "skin");
  const int32_t skinField = ri::ReadInt32(skin.At(0) + ri::kListSkinOffset);
  ri::WriteInt32(skin.At(static_cast<size_t>(skinField)), 1 << 20);
  EXPECT_EQ(GetRuleImageSkin(skin.Image()), "");
}

TEST(RuleImageReader, MappingSizePrefix) {
  const TTestWindow window;
  TImage image = Build({Rule("A", {Cls("Zql")})});
  TRuleInfo info;
  struct Case {
    int32_t prefix;
    bool rule;
  };
  const int32_t total = static_cast<int32_t>(image.MappingSize());
  const Case cases[] = {{total, true}, {total + 1, false}, {3, false}, {-1, false}, {0, false}, {4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    ri::WriteInt32(image.Buffer.data() + 1, c.prefix);
    GetRuleParams(image.Image(), window, info);
    EXPECT_EQ(info.Name.has_value(), c.rule);
  }
  EXPECT_EQ(TRuleImage::FromMapping(nullptr, 100).Size, 0u);
  EXPECT_EQ(TRuleImage::FromMapping(image.Mapping(), 2).Size, 0u);
}

}  // namespace
