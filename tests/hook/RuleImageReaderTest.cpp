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
#include "tests/hook/RuleImageBuilder.h"

using namespace hook;
using namespace ruletest;
namespace ri = ruleimage;

namespace {

// A window for the criteria: contains for class and file name, and caption by mode.
struct TTestWindow : IRuleWindowMatcher {
  std::string Class = "ZqlTestWindow", Caption = "Notes - Editor", File = "C:\\APPS\\EDIT.EXE";
  bool MatchCaption(std::string_view p, int mode) const override {
    if (p.empty()) return false;
    if (mode == 0) return Caption.find(p) != std::string::npos;
    if (mode == -1) return Caption == p;
    return false;
  }
  bool MatchFileName(std::string_view p) const override { return File.find(p) != std::string::npos; }
  bool MatchClassName(std::string_view p) const override { return Class.find(p) != std::string::npos; }
};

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

// Several rule lists: the walk goes on past a list whose decision has no parameter string (an
// exclusion), and a later list's matching rule then decides; its first matching rule, even after
// rules that do not match. The exclusion's info stays when no later list matches.
TEST(RuleImageReader, AnExclusionLeavesTheDecisionToLaterLists) {
  struct Case {
    const char* what;
    std::vector<TBlock> first;
    std::vector<std::vector<TBlock>> later;
    const char* name;
    TRuleType type;
    const char* params;
  };
  const Case cases[] = {
      {"a later list's rule decides", {Excl("System", {Cls("Zql")})}, {{Rule("A", {Cls("Zql")})}}, "A", rtSpecific,
       "\\a=31"},
      {"its first matching rule, after others",
       {Excl("System", {Cls("Zql")})},
       {{Rule("No", {Cls("x")}), Rule("B", {Cls("Zql")}, "\\b=32")}},
       "B",
       rtSpecific,
       "\\b=32"},
      {"no later match keeps the exclusion", {Excl("System", {Cls("Zql")})}, {{Rule("No", {Cls("x")})}}, "System",
       rtExclusion, ""},
      {"a rule of the first list ends the walk", {Rule("A", {Cls("Zql")})}, {{Rule("B", {Cls("Zql")}, "\\b=32")}},
       "A", rtSpecific, "\\a=31"},
      {"nothing first, an exclusion later", {Rule("No", {Cls("x")})}, {{Excl("Later", {Cls("Zql")})}}, "Later",
       rtExclusion, ""},
  };
  const TTestWindow window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TImage image = Build(c.first, "", "", {}, c.later);
    TRuleInfo info;
    EXPECT_EQ(GetRuleParams(image.Image(), window, info), c.params);
    ASSERT_TRUE(info.Name);
    EXPECT_EQ(*info.Name, c.name);
    EXPECT_EQ(info.RuleType, c.type);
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
