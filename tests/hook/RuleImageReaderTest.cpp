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
  const std::string* ClassNameText() const override { return &Class; }
  const std::string* FileNameText() const override { return &File; }
};

// The walk's answer, checked against the index's: the same for a sound image; for a damaged one
// the index (which checks the whole image once) may find no rule where the walk stopped before the
// damage.
std::string ReadBoth(const TRuleImage& image, const IRuleWindowMatcher& window, TRuleInfo& info) {
  const std::string params = hook::GetRuleParams(image, window, info);
  const TRuleImageIndex index(image);
  TRuleInfo indexed, infoOnly;
  const std::string indexedParams = index.GetRuleParams(window, indexed);
  index.GetRuleInfo(window, infoOnly);
  EXPECT_EQ(indexed, infoOnly);
  if (index.Damaged()) {
    EXPECT_EQ(indexed, TRuleInfo());
    EXPECT_EQ(indexedParams, "");
  } else {
    EXPECT_EQ(indexed, info);
    EXPECT_EQ(indexedParams, params);
  }
  return params;
}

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
    const std::string params = ReadBoth(image.Image(), window, info);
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
    EXPECT_EQ(ReadBoth(image.Image(), window, info), c.params);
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
  EXPECT_EQ(ReadBoth(image.Image(), window, info), "\\a=31\\t=32\\special_icons=0A0B0C0D=01020304;");
  EXPECT_EQ(info.SpecialIconStr, std::optional<std::string>("0A0B0C0D=01020304;"));
  EXPECT_EQ(info.ParamsCRC, BufCrc32("\\t=32", 5, StrCrc32("\\a=31")));

  // Only the common text changes: every window's check value changes; the same image gives the same.
  TRuleInfo same, changed;
  ReadBoth(Build({rule}, "\\t=32").Image(), window, same);
  ReadBoth(Build({rule}, "\\t=33").Image(), window, changed);
  EXPECT_EQ(same.ParamsCRC, info.ParamsCRC);
  EXPECT_NE(changed.ParamsCRC, info.ParamsCRC);

  // No special icons: no pair appended. The names are copies that outlive the image.
  TRuleInfo plain;
  std::string params;
  {
    const TImage other = Build({Rule("Copied", {Cls("Zql")})}, "\\t=32");
    params = ReadBoth(other.Image(), window, plain);
  }
  EXPECT_EQ(params, "\\a=31\\t=32");
  EXPECT_EQ(plain.Name, std::optional<std::string>("Copied"));
  EXPECT_FALSE(plain.SpecialIconStr);
}

// The count (piece -1) or a piece's offset in the piece list of the block.
uint8_t* PieceField(TImage& image, size_t block, int piece) {
  uint8_t* rule = image.At(image.Blocks[block]);
  return rule + ri::ReadInt32(rule + ri::kRuleParamsOffset) + 4 + 4 * piece;
}

// A parameter string in pieces, the texts that rules share written once: each rule reads its own
// pieces in order, a piece may stand twice, and the default rule's enabled text may span pieces.
TEST(RuleImageReader, ParameterPiecesSharedByRules) {
  TTestWindow window;
  TBlock a = Rule("A", {Cls("Alpha")}, "\\name=A\\action={x}\\trigger={y}");
  a.Pieces = {"\\name=A", "\\action={x}", "\\trigger={y}"};
  TBlock b = Rule("B", {Cls("Beta")}, "\\name=B\\action={x}\\action={x}");
  b.Pieces = {"\\name=B", "\\action={x}", "\\action={x}"};
  TBlock def = Default("\\Enabled=31\\action={x}");
  def.Pieces = {"\\Ena", "bled=31", "\\action={x}"};
  const TImage image = Build({a, b, def}, "\\t=1");
  const struct {
    const char* Class;
    const char* Name;
    const char* Params;
  } cases[] = {{"Alpha", "A", "\\name=A\\action={x}\\trigger={y}\\t=1"},
               {"Beta", "B", "\\name=B\\action={x}\\action={x}\\t=1"},
               {"Other", "Default", "\\Enabled=31\\action={x}\\t=1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Class);
    window.Class = c.Class;
    TRuleInfo info;
    EXPECT_EQ(ReadBoth(image.Image(), window, info), c.Params);
    EXPECT_EQ(info.Name, std::optional<std::string>(c.Name));
    EXPECT_TRUE(info.Enabled);
  }
  // "\action={x}" once for three rules that name it four times.
  const std::string_view bytes(reinterpret_cast<const char*>(image.Mapping()), image.MappingSize());
  size_t found = 0;
  for (size_t at = bytes.find("\\action={x}"); at != std::string_view::npos; at = bytes.find("\\action={x}", at + 1))
    ++found;
  EXPECT_EQ(found, 1u);

  // One long text named more often than any rule could: no rule rather than a string of gigabytes.
  TBlock huge = Rule("Huge", {Cls("Alpha")}, "");
  huge.Pieces.assign(65, "y");
  huge.Pieces[0].assign(size_t(1) << 20, 'x');
  TImage named = Build({huge});
  for (int piece = 1; piece < 65; ++piece) ri::WriteInt32(PieceField(named, 1, piece), ri::ReadInt32(PieceField(named, 1, 0)));
  window.Class = "Alpha";
  TRuleInfo info;
  EXPECT_EQ(ReadBoth(named.Image(), window, info), "");
  EXPECT_EQ(info, TRuleInfo());
}

TEST(RuleImageReader, SkippedTopLevelKindsAndSkin) {
  const TTestWindow window;
  const std::string skin("Skin\0with zeros", 15);
  // A reserved built-in block (kind 8) and an unknown kind ahead of the list are skipped.
  const TImage image = Build({Rule("A", {Cls("Zql")})}, "", skin, {8, 77});
  TRuleInfo info;
  EXPECT_EQ(ReadBoth(image.Image(), window, info), "\\a=31");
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
  const std::string expectedParams = ReadBoth(full.Image(), window, expected);
  const uint8_t* image = full.Mapping() + ri::kMappingPrefixSize;
  const size_t size = full.MappingSize() - ri::kMappingPrefixSize;
  for (size_t n = 0; n < size; ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> copy(image, image + n);
    TRuleInfo info;
    const std::string params = ReadBoth({copy.data(), copy.size()}, window, info);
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
  const auto setPiece = [](int piece, int32_t value) {
    return [=](TImage& image) { ri::WriteInt32(PieceField(image, 2, piece), value); };
  };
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
      {"piece count beyond the image", setPiece(-1, 0x3fffffff)},
      {"a piece outside", setPiece(0, 1 << 30)},
      {"a piece backwards", setPiece(0, -8)},
      {"a piece at its rule", setPiece(0, 0x7ffffff0)},
      {"a piece without a zero inside the image",
       [](TImage& image) {
         const size_t end = image.MappingSize() - ri::kMappingPrefixSize;
         for (size_t i = end - ri::kEndBlockSize; i < end; ++i) *image.At(i) = 'x';
         ri::WriteInt32(PieceField(image, 2, 0), static_cast<int32_t>(end - ri::kEndBlockSize - 4 - image.Blocks[2]));
       }},
      {"count beyond the blocks: the walk reaches the end block and past the image",
       [](TImage& image) {
         ri::WriteInt32(image.At(image.Blocks[2]) + ri::kRuleCriterionCountOffset, 0);  // nothing matches
         ri::WriteInt32(image.At(image.Blocks[0]) + ri::kListCountOffset, 1000000);
       }},
  };
  {
    TRuleInfo sound;
    EXPECT_EQ(ReadBoth(Build({Rule("A", {Cls("x")}), Rule("B", {Cls("Zql")})}).Image(), window, sound), "\\a=31");
    EXPECT_EQ(sound.Name, std::optional<std::string>("B"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImage image = Build({Rule("A", {Cls("x")}), Rule("B", {Cls("Zql")})});
    c.damage(image);
    TRuleInfo info;
    EXPECT_EQ(ReadBoth(image.Image(), window, info), "");
    EXPECT_EQ(info, TRuleInfo());
  }

  // The skin's length beyond the image.
  TImage skin = Build({}, "", "skin");
  const int32_t skinField = ri::ReadInt32(skin.At(0) + ri::kListSkinOffset);
  ri::WriteInt32(skin.At(static_cast<size_t>(skinField)), 1 << 20);
  EXPECT_EQ(GetRuleImageSkin(skin.Image()), "");
}

// The window tests as the library runs them: a class pattern occurs in the class name or both are
// MFC names; a file pattern occurs in the upper-cased file name or matches all of it as a
// wildcard list, whatever the case.
struct TLiveWindow : IRuleWindowMatcher {
  std::string Class, File;
  static std::string Upper(std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  }
  static bool Wildcard(std::string_view p, std::string_view t) {
    if (p.empty()) return t.empty();
    if (p[0] == '*') return Wildcard(p.substr(1), t) || (!t.empty() && Wildcard(p, t.substr(1)));
    return !t.empty() && (p[0] == '?' || p[0] == t[0]) && Wildcard(p.substr(1), t.substr(1));
  }
  bool MatchCaption(std::string_view, int) const override { return false; }
  bool MatchFileName(std::string_view p) const override {
    const std::string file = Upper(File);
    if (p.empty()) return false;
    if (file.find(p) != std::string::npos) return true;
    const std::string list = Upper(std::string(p));
    for (size_t start = 0;;) {
      const size_t end = list.find(';', start);
      if (Wildcard(std::string_view(list).substr(start, end - start), file)) return true;
      if (end == std::string::npos) return false;
      start = end + 1;
    }
  }
  bool MatchClassName(std::string_view p) const override {
    return !p.empty() && (Class.find(p) != std::string::npos || (p.starts_with("Afx:") && Class.starts_with("Afx:")));
  }
  const std::string* ClassNameText() const override { return &Class; }
  const std::string* FileNameText() const override { return &File; }
};

// The index files each block under one piece of one pattern: whatever a window is, the first
// block it finds is the walk's; patterns the pieces cannot speak for (short ones, MFC names,
// wildcards, lists, text beyond ASCII) are tested for every window.
TEST(RuleImageReader, IndexFindsTheWalksRule) {
  const std::vector<TBlock> blocks = {
      Excl("Sys", {Cls("Shell_TrayWnd")}),
      Rule("Sub", {Cls("Edit")}, "\\a=1"),
      Rule("Two", {Cls("Notepad"), File("NOTEPAD.EXE")}, "\\a=2"),
      Rule("Lower file", {File("calc.exe")}, "\\a=3"),
      Rule("Wild", {File("*\\GAME?.EXE")}, "\\a=4"),
      Rule("List", {File("WORD.EXE;EXCEL.EXE")}, "\\a=5"),
      Rule("Mfc", {Cls("Afx:00400000:8")}, "\\a=6"),
      Rule("Short", {Cls("Ab")}, "\\a=7"),
      Rule("Caption only", {Cap("x", 0)}, "\\a=8"),
      Rule("Wide", {File("\xC9" "DIT.EXE")}, "\\a=9"),
      Rule("Tail", {Cls("Class123")}, "\\a=10"),
      Excl("Excluded", {Cls("Console")}),
      Default(),
  };
  const TImage image = Build(blocks, "\\t=1");
  const TRuleImageIndex index(image.Image());
  ASSERT_FALSE(index.Damaged());
  EXPECT_EQ(index.BlockCount(), blocks.size());
  struct Case {
    const char* cls;
    const char* file;
  };
  const Case windows[] = {
      {"Shell_TrayWnd", "C:\\WINDOWS\\EXPLORER.EXE"}, {"RichEdit20W", "c:\\apps\\x.exe"},
      {"Notepad", "C:\\Windows\\notepad.exe"},       {"Notepad", "C:\\NOTEPAD2.EXE"},
      {"Other", "C:\\Windows\\CALC.EXE"},           {"Other", "D:\\Games\\game7.exe"},
      {"Other", "D:\\Games\\game77.exe"},            {"Other", "excel.exe"},
      {"Afx:00400000:8:10003", "C:\\MFC.EXE"},       {"xAby", "C:\\Q.EXE"},
      {"Class1234", "C:\\Q.EXE"},                   {"Console", "C:\\\xE9" "DIT.EXE"},
      {"", ""},                                     {"ConsoleWindowClass", "C:\\A.EXE"},
  };
  for (const Case& w : windows) {
    SCOPED_TRACE(std::string(w.cls) + " " + w.file);
    TLiveWindow window;
    window.Class = w.cls;
    window.File = w.file;
    TRuleInfo walked, indexed;
    const std::string params = hook::GetRuleParams(image.Image(), window, walked);
    EXPECT_EQ(index.GetRuleParams(window, indexed), params);
    EXPECT_EQ(indexed, walked);
  }
  // Only the blocks that can match are tested for a window.
  struct TCounting : TLiveWindow {
    mutable int Tests = 0;
    bool MatchClassName(std::string_view p) const override { return ++Tests, TLiveWindow::MatchClassName(p); }
    bool MatchFileName(std::string_view p) const override { return ++Tests, TLiveWindow::MatchFileName(p); }
  } counting;
  counting.Class = "Class123";
  counting.File = "C:\\Z.EXE";
  TRuleInfo info;
  index.GetRuleInfo(counting, info);
  EXPECT_EQ(info.Name, std::optional<std::string>("Tail"));
  EXPECT_LT(counting.Tests, 8);
  // A matcher that does not give its texts is asked for every block.
  TTestWindow plain;
  plain.Class = "Class123";
  TRuleInfo walked, indexed;
  EXPECT_EQ(index.GetRuleParams(plain, indexed), hook::GetRuleParams(image.Image(), plain, walked));
  EXPECT_EQ(indexed, walked);
}

// More candidates than a window usually meets: still tested in the image's order.
TEST(RuleImageReader, IndexWithManyCandidates) {
  std::vector<TBlock> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(Rule("Miss" + std::to_string(i), {Cls("Zql"), File("EDITOR")}));
  blocks.push_back(Rule("Hit", {Cls("TestW"), File("EDIT")}));
  blocks.push_back(Rule("Later", {Cls("Zql")}));
  const TImage image = Build(blocks);
  const TTestWindow window;
  TRuleInfo info;
  ReadBoth(image.Image(), window, info);
  EXPECT_EQ(info.Name, std::optional<std::string>("Hit"));
}

// A damaged image is found damaged once, when its index is built: the index then gives no rule,
// also for a window whose rule stands before the damage.
TEST(RuleImageReader, IndexOfADamagedImageFindsNoRule) {
  TImage image = Build({Rule("A", {Cls("Zql")}), Rule("B", {Cls("x")})});
  ri::WriteInt32(image.At(image.Blocks[2]) + ri::kRuleNameOffset, 1 << 30);
  const TTestWindow window;
  TRuleInfo walked, indexed;
  EXPECT_EQ(hook::GetRuleParams(image.Image(), window, walked), "\\a=31");
  const TRuleImageIndex index(image.Image());
  EXPECT_TRUE(index.Damaged());
  EXPECT_EQ(index.GetRuleParams(window, indexed), "");
  EXPECT_EQ(indexed, TRuleInfo());
  EXPECT_TRUE(TRuleImageIndex().Damaged());
}

// The center writes every block and text once: an image whose rules, criteria or texts are named
// by many referrers would cost every hooked program time and memory that grow with the square of
// its size. Its index counts it as damaged; a sound image of as many rules is indexed.
TEST(RuleImageReader, IndexReadsAnImageInAboutItsSize) {
  constexpr int kRules = 1500;
  // The field of a block that leads to its first child or text (relative to the block).
  const auto target = [](TImage& image, size_t block, int32_t field) {
    return image.Blocks[block] + static_cast<size_t>(ri::ReadInt32(image.At(image.Blocks[block]) + field));
  };
  const auto pointTo = [](TImage& image, size_t from, int32_t field, size_t to) {
    ri::WriteInt32(image.At(from) + field, static_cast<int32_t>(to - from));
  };
  const auto rules = [](int count, std::vector<TCrit> crits) {
    std::vector<TBlock> blocks;
    for (int i = 0; i < count; ++i) {
      blocks.push_back(Rule("R" + std::to_string(i), crits, ""));
      blocks.back().Pieces = {"\\name=R" + std::to_string(i), "\\action={shared}", "\\trigger={shared}"};
    }
    return blocks;
  };
  const TTestWindow window;
  {
    TImage sound = Build(rules(kRules, {Cls("Nothing" + std::string(40, 'x')), File("NOWHERE.EXE")}));
    EXPECT_FALSE(TRuleImageIndex(sound.Image()).Damaged());
  }
  {
    // Every rule names the last rule's criteria.
    std::vector<TBlock> blocks = rules(kRules - 1, {Cls("Nothing")});
    blocks.push_back(Rule("Last", std::vector<TCrit>(kRules, Cls("Nothing"))));
    TImage image = Build(blocks);
    const size_t criteria = target(image, kRules, ri::kSizeOffset);
    for (size_t rule = 1; rule < kRules; ++rule) {
      pointTo(image, image.Blocks[rule], ri::kSizeOffset, criteria);
      ri::WriteInt32(image.At(image.Blocks[rule]) + ri::kRuleCriterionCountOffset, kRules);
    }
    EXPECT_TRUE(TRuleImageIndex(image.Image()).Damaged()) << "shared criteria";
  }
  {
    // Every criterion's pattern is the last one's 1 KB text.
    std::vector<TBlock> blocks = rules(kRules - 1, {Cls("Nothing")});
    blocks.push_back(Rule("Last", {Cls(std::string(1024, 'n'))}));
    TImage image = Build(blocks);
    std::vector<size_t> criteria;
    for (size_t rule = 1; rule <= kRules; ++rule) criteria.push_back(target(image, rule, ri::kSizeOffset));
    const size_t text =
        criteria.back() + static_cast<size_t>(ri::ReadInt32(image.At(criteria.back()) + ri::kCriterionTextOffset));
    for (size_t criterion : criteria) pointTo(image, criterion, ri::kCriterionTextOffset, text);
    EXPECT_TRUE(TRuleImageIndex(image.Image()).Damaged()) << "a shared pattern";
  }
  {
    // Every list but the last names the last list's rules.
    std::vector<std::vector<TBlock>> later(kRules - 1, rules(1, {Cls("Nothing")}));
    later.push_back(rules(kRules, {Cls("Nothing")}));
    TImage image = Build(rules(1, {Cls("Nothing")}), "", "", {}, later);
    const size_t lastList = image.Blocks[2 * kRules];
    const size_t firstRule = image.Blocks[2 * kRules + 1];
    for (size_t list = 0; list < 2 * kRules; list += 2) {
      pointTo(image, image.Blocks[list], ri::kSizeOffset, firstRule);
      ri::WriteInt32(image.At(image.Blocks[list]) + ri::kListCountOffset, kRules);
    }
    ASSERT_EQ(ri::ReadInt32(image.At(lastList)), ri::kRuleList);
    EXPECT_TRUE(TRuleImageIndex(image.Image()).Damaged()) << "shared rules";
  }
  {
    // A rule that names its 1 KB text 40 times: a parameter string longer than the whole image.
    TBlock named = Rule("Named", {Cls("Zql")}, "");
    named.Pieces.assign(40, "y");
    named.Pieces[0].assign(1024, 'x');
    TImage image = Build({named});
    for (int piece = 1; piece < 40; ++piece)
      ri::WriteInt32(PieceField(image, 1, piece), ri::ReadInt32(PieceField(image, 1, 0)));
    TRuleInfo info;
    EXPECT_EQ(ReadBoth(image.Image(), window, info), "");
    EXPECT_EQ(info, TRuleInfo());
    EXPECT_TRUE(TRuleImageIndex(image.Image()).Damaged()) << "a joined string";
  }
}

// Patterns the ANSI code page cannot hold come as UTF-8 criteria. The image is outside input: a
// pattern that is no well-formed UTF-8 reaches no matcher, and a matcher without the window's
// Unicode texts matches none, so such a rule never matches more windows than its pattern says.
TEST(RuleImageReader, Utf8CriteriaMatchOnlyWellFormedPatternsAgainstUnicodeTexts) {
  struct TUnicodeWindow : TTestWindow {
    std::string Caption8 = "\xE6\x9D\xB1\xE4\xBA\xAC - Editor", Class8 = "ZqlTestWindow";  // "東京 - Editor"
    mutable std::vector<std::string> Asked;
    bool MatchUtf8(int32_t kind, std::string_view p, int mode) const override {
      Asked.emplace_back(p);
      if (kind == ri::kCaptionCriterion) return mode == 0 ? Caption8.find(p) != std::string::npos : Caption8 == p;
      return kind == ri::kClassNameCriterion && Class8.find(p) != std::string::npos;
    }
  };
  const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC", osaka = "\xE5\xA4\xA7\xE9\x98\xAA";
  struct Case {
    const char* what;
    std::vector<TCrit> crits;
    bool matches;
    size_t asked;  // patterns handed to the matcher
  };
  const Case cases[] = {
      {"caption contains", {{ri::kCaptionCriterionUtf8, tokyo, 0}}, true, 1},
      {"caption equals", {{ri::kCaptionCriterionUtf8, tokyo + " - Editor", -1}}, true, 1},
      {"another caption", {{ri::kCaptionCriterionUtf8, osaka, 0}}, false, 1},
      {"with an ANSI class criterion", {Cls("Zql"), {ri::kCaptionCriterionUtf8, tokyo, 0}}, true, 1},
      {"class name", {{ri::kClassNameCriterionUtf8, "Zql", 0}}, true, 1},
      {"a file pattern the window cannot answer", {{ri::kFileNameCriterionUtf8, tokyo, 0}}, false, 1},
      {"cut sequence", {{ri::kCaptionCriterionUtf8, tokyo.substr(0, 4), 0}}, false, 0},
      {"overlong form", {{ri::kCaptionCriterionUtf8, "\xC0\xAF", 0}}, false, 0},
      {"surrogate", {{ri::kCaptionCriterionUtf8, "\xED\xA0\x80", 0}}, false, 0},
      {"past U+10FFFF", {{ri::kCaptionCriterionUtf8, "\xF4\x90\x80\x80", 0}}, false, 0},
      {"empty pattern", {{ri::kCaptionCriterionUtf8, "", 0}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TImage image = Build({Rule("A", c.crits)});
    TUnicodeWindow window;
    TRuleInfo info;
    ReadBoth(image.Image(), window, info);
    EXPECT_EQ(info.Name.has_value(), c.matches);
    // The walk and the index's two lookups each ask once.
    EXPECT_EQ(window.Asked.size(), 3 * c.asked);
    // A reader's window without Unicode texts never matches a UTF-8 criterion.
    TTestWindow ansiOnly;
    ansiOnly.Caption = "?? - Editor";
    EXPECT_EQ(ReadBoth(image.Image(), ansiOnly, info), "");
    EXPECT_FALSE(info.Name);
  }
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
    ReadBoth(image.Image(), window, info);
    EXPECT_EQ(info.Name.has_value(), c.rule);
  }
  EXPECT_EQ(TRuleImage::FromMapping(nullptr, 100).Size, 0u);
  EXPECT_EQ(TRuleImage::FromMapping(image.Mapping(), 2).Size, 0u);
}

}  // namespace
