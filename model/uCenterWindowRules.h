// The center's root of the window rules ("BL"): the same model as the configuration program's, with
// the center's duties: it registers itself as the rule dispatcher's image source, writes the rule
// list of the rule image, composes the built-in trigger text that brings the rule-settings menu
// items and the re-apply hot key to every ruled window, orders the rules for matching and prepares
// them for publishing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/uRuleImage.h"
#include "model/uWindowRules.h"

class TCenterVelmoraWindows : public TVelmoraWindows, public IRuleImageWriter, public IRuleModelPreparer {
 public:
  TCenterVelmoraWindows();

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;

  void WriteImage(TRuleImageStream& stream) override;
  int32_t GetImageSize() override;
  // Also the moment from which the rule list's blocks are built once and copied into every
  // publication (until the next Init): the prepared rules no longer change.
  void PrepareRules() override;

  // Computed once after each Init from the options, then served from the cache.
  std::string GetBuiltInTriggerText();

  // Gives every rule its loaded position as "item_index" and sorts the list so that the rule that
  // takes precedence comes first (the matching order of the published rules).
  void SortRulesByPriority();

 private:
  std::shared_ptr<IRuleImageSourceList> FindImageSourceList();
  // The blocks below the rule list header: those it counts (exclusions, rules, excluded windows,
  // default rule), then the texts block of the rules' parameter pieces.
  // The lists' written children are resolved once for the plan's sizes, texts and writing.
  struct TBlocksPlan {
    TWrittenChildren Exclusions, Rules, Excluded;
    TDefaultWindowRule* Default = nullptr;  // enabled
    IBOMObjectPtr DefaultItem;
    int64_t Listed = 0;  // the counted blocks
    TRuleImageTexts Texts;
    int64_t Size() const { return Listed + Texts.GetBlockSize(); }
  };
  TBlocksPlan PlanBlocks();
  int64_t GetListedBlocksSize(const TBlocksPlan& plan);
  void AddBlockTexts(TBlocksPlan& plan);
  int WriteBlocks(TRuleImageStream& stream, TBlocksPlan& plan);
  void BuildCachedBlocks();

  bool FPrepared = false;
  bool FBlocksCached = false;
  // Filled by the stream alone (it zeroes what it does not write), so not zeroed before.
  std::unique_ptr<uint8_t[]> FCachedBlocks;
  size_t FCachedSize = 0;
  int FCachedBlockCount = 0;
  std::vector<std::shared_ptr<void>> FCachedKept;

  std::string FTriggerText;
  bool FTriggerTextValid = false;
  bool FRuleSettings = false;
  bool FQuickSettings = false;
  bool FReapplyHotKeyEnabled = false;
  std::string FReapplyHotKey;
};

// Registers the center's root under "BL" (once per process; instead of RegisterVelmoraWindowsClass).
// A rules file that does not read as a document is then reported (below) and left as it is: the
// root loads as if it did not exist, so the center runs on the built-in rules until a later load
// reads the file.
void RegisterCenterVelmoraWindowsClass();
// The report of such a file: its full path and the reading error (none: nothing is reported).
using TUnreadableRulesFileReport = std::function<void(const std::string& path, const std::string& error)>;
TUnreadableRulesFileReport SetUnreadableRulesFileReport(TUnreadableRulesFileReport report);
