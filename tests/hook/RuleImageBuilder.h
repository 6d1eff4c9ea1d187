// Rule images for tests, laid out the way the center writes them (support/RuleImageLayout.h's
// writer helpers): one rule list with its blocks and the texts of their parameter pieces, then the
// end block, behind the mapping's size prefix.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hook/core/RuleWindowInfo.h"
#include "support/RuleImageLayout.h"
#include "support/crc_32.h"

namespace ruletest {

namespace ri = ruleimage;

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
  // The pieces the parameter string is written in (their texts make Params); none: Params whole.
  std::vector<std::string> Pieces = {};
};

// Writes an image the way the center lays it out: one rule list with its blocks, then the end
// block, behind the mapping's size prefix. The mapping starts at an odd address so that every
// field is read unaligned.
struct TImage {
  std::vector<uint8_t> Buffer;  // one spare byte in front
  const uint8_t* Mapping() const { return Buffer.data() + 1; }
  size_t MappingSize() const { return Buffer.size() - 1; }
  hook::TRuleImage Image() const { return hook::TRuleImage::FromMapping(Mapping(), MappingSize()); }
  // Offset of a block in the image, for damaging it.
  std::vector<size_t> Blocks;
  uint8_t* At(size_t imageOffset) { return Buffer.data() + 1 + ri::kMappingPrefixSize + imageOffset; }
};

// laterLists: further rule lists (with the same common text, no skin) after the first.
inline TImage Build(const std::vector<TBlock>& firstList, const std::string& common = "",
                    const std::string& skin = "", const std::vector<int32_t>& before = {},
                    const std::vector<std::vector<TBlock>>& laterLists = {}) {
  TImage out;
  std::vector<std::vector<TBlock>> lists{firstList};
  lists.insert(lists.end(), laterLists.begin(), laterLists.end());
  size_t bound = 4096 + skin.size();
  for (const auto& blocks : lists) {
    bound += 64 + common.size();
    std::map<std::string_view, bool> texts;
    for (const TBlock& block : blocks) {
      bound += 64 + block.Name.size() + 2 * block.Params.size() + block.Icons.size() + 4 * block.Pieces.size();
      for (const std::string& piece : block.Pieces)
        if (texts.emplace(piece, true).second) bound += 8 + piece.size();
      for (const TCrit& crit : block.Crits) bound += 32 + crit.Text.size();
    }
  }
  out.Buffer.assign(1 + 4 + bound, 0);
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
  for (size_t listIndex = 0; listIndex < lists.size(); ++listIndex) {
    const std::vector<TBlock>& blocks = lists[listIndex];
    uint8_t* list = pos;
    out.Blocks.push_back(pos - image);
    pos += ri::kListHeaderSize;
    ri::WriteInt32(list, ri::kRuleList);
    ri::WriteInt32(list + ri::kListSkinOffset,
                   ri::WriteBlockString(list, listIndex == 0 ? skin : std::string(), pos));
    ri::WriteInt32(list + ri::kListCommonOffset, ri::WriteBlockString(list, common, pos));
    ri::SetBlockSize(list, pos);
    // Piece texts, each once for the list, and the fields that name them (block, field).
    std::map<std::string, std::vector<std::pair<uint8_t*, uint8_t*>>> texts;
    for (const TBlock& block : blocks) {
      uint8_t* b = pos;
      out.Blocks.push_back(pos - image);
      pos += ri::kRuleHeaderSize;
      ri::WriteInt32(b, block.Kind);
      ri::WriteInt32(b + ri::kRuleNameOffset, ri::WriteBlockString(b, block.Name, pos));
      if (block.Kind != ri::kExclusion) {
        std::vector<std::string> pieces = block.Pieces;
        if (pieces.empty() && !block.Params.empty()) pieces.push_back(block.Params);
        ri::WriteInt32(b + ri::kRuleParamsOffset, static_cast<int32_t>(pos - b));
        ri::WriteInt32(pos, static_cast<int32_t>(pieces.size()));
        pos += 4;
        for (const std::string& piece : pieces) {
          texts[piece].emplace_back(b, pos);
          pos += 4;
        }
        ri::WriteInt32(b + ri::kRuleCrcOffset, static_cast<int32_t>(StrCrc32(block.Params)));
      }
      if (!block.Icons.empty())
        ri::WriteInt32(b + ri::kRuleSpecialIconsOffset, ri::WriteBlockString(b, block.Icons, pos));
      ri::SetBlockSize(b, pos);
      for (const TCrit& crit : block.Crits) {
        uint8_t* c = pos;
        const bool caption = ri::AnsiCriterionKind(crit.Kind) == ri::kCaptionCriterion;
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
    if (!texts.empty()) {
      uint8_t* t = pos;
      pos += ri::kTextsHeaderSize;
      ri::WriteInt32(t, ri::kTexts);
      for (const auto& [text, fields] : texts) {
        for (const auto& [b, field] : fields) ri::WriteInt32(field, static_cast<int32_t>(pos - b));
        ri::WriteBlockString(t, text, pos);
      }
      ri::SetBlockSize(t, pos);
      ri::SetNextBlockOffset(t, pos);
    }
    ri::WriteInt32(list + ri::kListCountOffset, static_cast<int32_t>(blocks.size()));
    ri::SetNextBlockOffset(list, pos);
  }
  ri::WriteEndBlock(pos);
  const auto total = static_cast<int32_t>(pos - image) + ri::kMappingPrefixSize;
  ri::WriteInt32(out.Buffer.data() + 1, total);
  out.Buffer.resize(1 + static_cast<size_t>(total));
  return out;
}

inline TCrit Cls(std::string t) {
  return {ri::kClassNameCriterion, std::move(t)};
}
inline TCrit Cap(std::string t, int32_t mode) {
  return {ri::kCaptionCriterion, std::move(t), mode};
}
inline TCrit File(std::string t) {
  return {ri::kFileNameCriterion, std::move(t)};
}
inline TBlock Rule(std::string name, std::vector<TCrit> crits, std::string params = "\\a=31") {
  return {ri::kRule, std::move(name), std::move(params), std::move(crits), ""};
}
inline TBlock Default(std::string params = "\\Enabled=31\\a=32") {
  return {ri::kDefaultRule, "Default", std::move(params), {}, ""};
}
inline TBlock Excl(std::string name, std::vector<TCrit> crits) {
  return {ri::kExclusion, std::move(name), "", std::move(crits), ""};
}

}  // namespace ruletest
