#include "model/uCenterWindowRules.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "model/uModelServices.h"
#include "model/uRuleParamStrings.h"
#include "objectmodel/core/BOMStorageFiles.h"
#include "support/RuleImageLayout.h"
#include "support/Routines.h"

using namespace ruleimage;

namespace {

constexpr char kSystemExclusionConditions[] = "SystemExclusions/conditions";
constexpr char kExcludedWindows[] = "DefaultWindowRule/conditions";

IBOMCollectionPtr ContentOf(const IBOMObjectPtr& object) {
  return object && !object->ContentEmpty() ? object->GetContent() : nullptr;
}

}  // namespace

TCenterVelmoraWindows::TCenterVelmoraWindows() = default;

std::shared_ptr<IRuleImageSourceList> TCenterVelmoraWindows::FindImageSourceList() {
  return std::dynamic_pointer_cast<IRuleImageSourceList>(FindObject("/" + std::string(ModelPaths::kPlugins) + "/RuleDispatcher"));
}

void TCenterVelmoraWindows::Init(const IBOMObjectOwnerPtr& owner) {
  TVelmoraWindows::Init(owner);
  FPrepared = false;
  FBlocksCached = false;
  FCachedBlocks.reset();
  FCachedSize = 0;
  FCachedKept.clear();
  FTriggerTextValid = false;
  FTriggerText.clear();
  auto general = FindObject("/Options/General");
  FRuleSettings = general && general->GetParamBool("enable_rule_settings", false);
  FQuickSettings = general && general->GetParamBool("quick_settings_via_window_menu", false);
  FReapplyHotKeyEnabled = false;
  FReapplyHotKey.clear();
  auto hotKeys = FindObject("/Options/HotKeys");
  if (hotKeys && hotKeys->GetParamBool("Enabled", false)) {
    if (auto reapply = FindObject("/Options/HotKeys/ReapplyRule")) {
      FReapplyHotKeyEnabled = reapply->GetParamBool("Enabled", false);
      FReapplyHotKey = reapply->GetParamStr("hotkey", "0");
    }
  }
  SortRulesByPriority();
  if (auto sources = FindImageSourceList()) {
    if (auto self = std::dynamic_pointer_cast<IRuleImageWriter>(Self())) sources->AddImageSource(self, -1);
  }
}

void TCenterVelmoraWindows::Done() {
  if (auto sources = FindImageSourceList()) sources->RemoveImageSource(this);
  FPrepared = FBlocksCached = false;
  FCachedBlocks.reset();
  FCachedSize = 0;
  FCachedKept.clear();
  TVelmoraWindows::Done();
}

void TCenterVelmoraWindows::SortRulesByPriority() {
  auto rules = FindObject("window_rules");
  auto content = ContentOf(rules);
  if (!content) return;
  for (int i = 0; i < content->GetCount(); ++i) {
    auto rule = content->GetItemAt(i);
    if (!rule) continue;
    if (!rule->ParamExists(ModelPaths::kItemIndex)) rule->AddParam(ModelPaths::kItemIndex, Variant(i), 0);
    rule->SetParam(ModelPaths::kItemIndex, Variant(i));
  }
  // Each item asked once what it is, not at each of the sort's comparisons.
  std::unordered_map<const IBOMObject*, TWindowRule*> kinds;
  kinds.reserve(static_cast<size_t>(content->GetCount()));
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto item = content->GetItemAt(i)) kinds.emplace(item.get(), dynamic_cast<TWindowRule*>(item.get()));
  const TWindowRule::TPriorityOrder order;
  content->Sort([&kinds](const IBOMObjectPtr& a, const IBOMObjectPtr& b) {
    const auto ra = kinds.find(a.get()), rb = kinds.find(b.get());
    if (ra == kinds.end() || rb == kinds.end() || !ra->second || !rb->second) return 0;
    return ra->second->ComparePriorityWith(*rb->second);
  });
}

std::string TCenterVelmoraWindows::GetBuiltInTriggerText() {
  if (!FTriggerTextValid) {
    FTriggerText = BuildBuiltInTriggerText(FRuleSettings, FQuickSettings, FReapplyHotKeyEnabled, FReapplyHotKey);
    FTriggerTextValid = true;
  }
  return FTriggerText;
}

void TCenterVelmoraWindows::AddBlockTexts(TBlocksPlan& plan) {
  for (const auto& child : plan.Rules)
    if (auto* rule = dynamic_cast<TWindowRule*>(child.Writer)) AddRuleTexts(*rule, plan.Texts);
  if (plan.Default) plan.Texts.Add(plan.Default->GetParameterPieces());
}

int64_t TCenterVelmoraWindows::GetListedBlocksSize(const TBlocksPlan& plan) {
  int64_t size = int64_t(GetWrittenChildrenSize(plan.Exclusions)) + GetWrittenChildrenSize(plan.Rules);
  if (plan.Default) size += GetWrittenChildrenSize(plan.Excluded) + plan.Default->GetImageSize();
  return size;
}

TCenterVelmoraWindows::TBlocksPlan TCenterVelmoraWindows::PlanBlocks() {
  TBlocksPlan plan;
  plan.Exclusions = GetWrittenChildren(FindObject(kSystemExclusionConditions));
  plan.Rules = GetWrittenChildren(FindObject("window_rules"));
  plan.DefaultItem = FindObject(ModelPaths::kDefaultRuleName);
  auto* defaultRule = dynamic_cast<TDefaultWindowRule*>(plan.DefaultItem.get());
  if (defaultRule && defaultRule->IsEnabled()) {
    plan.Default = defaultRule;
    plan.Excluded = GetWrittenChildren(FindObject(kExcludedWindows));
  }
  // The rules' sizes first: sizing a rule builds its strings.
  plan.Listed = GetListedBlocksSize(plan);
  AddBlockTexts(plan);
  const int64_t size = plan.Size();
  if (size > INT32_MAX / 2) throw ERuleImageOverrun("rule image: the rule list is too large");
  return plan;
}

int TCenterVelmoraWindows::WriteBlocks(TRuleImageStream& stream, TBlocksPlan& plan) {
  TRuleImageTexts& texts = plan.Texts;
  texts.SetBlockStart(stream.Position() + plan.Listed);
  stream.SetTexts(&texts);
  int count = WriteWrittenChildren(plan.Exclusions, stream);
  count += WriteWrittenChildren(plan.Rules, stream);
  if (plan.Default) {
    count += WriteWrittenChildren(plan.Excluded, stream);
    plan.Default->WriteImage(stream);
    ++count;
  }
  stream.SetTexts(nullptr);
  texts.WriteBlock(stream);
  return count;
}

// Every block holds only offsets relative to itself (the texts its rules name are among the same
// bytes), so the bytes written once can be copied to any position of later images.
void TCenterVelmoraWindows::BuildCachedBlocks() {
  TBlocksPlan plan = PlanBlocks();
  const int64_t size = plan.Size();
  auto blocks = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  TRuleImageStream stream(blocks.get(), static_cast<size_t>(size));
  const int count = WriteBlocks(stream, plan);
  if (stream.Written() != static_cast<size_t>(size))
    throw ERuleImageOverrun("rule image: the rules wrote " + std::to_string(stream.Written()) + " bytes of " +
                            std::to_string(size));
  FCachedBlocks = std::move(blocks);
  FCachedSize = static_cast<size_t>(size);
  FCachedBlockCount = count;
  FCachedKept = stream.TakeKept();
  FBlocksCached = true;
}

int32_t TCenterVelmoraWindows::GetImageSize() {
  if (FPrepared && !FBlocksCached) BuildCachedBlocks();
  int64_t size = int64_t(kListHeaderSize) + GetBlockStringSize(GetRuleImageSkinText()) +
                 GetBlockStringSize(GetBuiltInTriggerText()) +
                 (FBlocksCached ? static_cast<int64_t>(FCachedSize) : PlanBlocks().Size());
  if (size > INT32_MAX / 2) throw ERuleImageOverrun("rule image: the rule list is too large");
  return static_cast<int32_t>(size);
}

void TCenterVelmoraWindows::WriteImage(TRuleImageStream& stream) {
  if (FPrepared && !FBlocksCached) BuildCachedBlocks();
  uint8_t* block = stream.Reserve(kListHeaderSize);
  WriteInt32(block + kKindOffset, kRuleList);
  WriteInt32(block + kListSkinOffset, stream.WriteString(block, GetRuleImageSkinText()));
  WriteInt32(block + kListCommonOffset, stream.WriteString(block, GetBuiltInTriggerText()));
  stream.SetBlockSize(block);
  int count = 0;
  if (FBlocksCached) {
    stream.WriteBytes(FCachedBlocks.get(), FCachedSize);
    for (const auto& kept : FCachedKept) stream.KeepAlive(kept);
    count = FCachedBlockCount;
  } else {
    TBlocksPlan plan = PlanBlocks();
    count = WriteBlocks(stream, plan);
  }
  WriteInt32(block + kListCountOffset, count);
  stream.SetNextBlockOffset(block);
}

void TCenterVelmoraWindows::PrepareRules() {
  // Most rules keep most of their template: its parts of the strings are built once.
  const TRuleStringSharing sharing;
  // The skins the published rules draw their buttons with, each once (names match without regard
  // to case, as the skin managers' do).
  std::vector<std::string> skins;
  const auto addSkin = [&skins](const std::string& name) {
    if (name.empty()) return;
    for (const auto& known : skins)
      if (AsciiUpperCase(known) == AsciiUpperCase(name)) return;
    skins.push_back(name);
  };
  const auto addRuleSkins = [&addSkin](TWindowRule& rule) {
    for (const auto& piece : rule.GetParameterPieces()) addSkin(piece->Skin);
  };
  auto rules = FindObject("window_rules");
  if (auto content = ContentOf(rules)) {
    for (int i = content->GetCount(); i-- > 0;) {
      auto item = content->GetItemAt(i);
      auto rule = std::dynamic_pointer_cast<TWindowRule>(item);
      if (!rule) continue;
      if (rule->IsEnabled()) {
        rule->PrepareRule();
        addRuleSkins(*rule);
      } else {
        if (rule->IsInitialized()) rule->Finalize();
        content->Delete(Variant(rule->GetName()));
      }
    }
  }
  if (auto defaultRule = std::dynamic_pointer_cast<TDefaultWindowRule>(FindObject(ModelPaths::kDefaultRuleName))) {
    defaultRule->PrepareRule();
    addRuleSkins(*defaultRule);
  }
  if (auto options = FindObject("/Options/CaptionButtons"); options && !options->GetParamBool("use_default_skin", true))
    addSkin(options->GetParamStr("skin"));
  // Made now, not on the first image's size query: a manager made between an image's size query
  // and its write would change the skin text between the two.
  PrepareRuleImageSkins(skins);
  FPrepared = true;
  FBlocksCached = false;
  FCachedBlocks.reset();
  FCachedSize = 0;
  FCachedKept.clear();
}

namespace {
std::mutex gReportLock;
TUnreadableRulesFileReport gReport;
}  // namespace

TUnreadableRulesFileReport SetUnreadableRulesFileReport(TUnreadableRulesFileReport report) {
  std::lock_guard<std::mutex> guard(gReportLock);
  std::swap(gReport, report);
  return report;
}

void RegisterCenterVelmoraWindowsClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TCenterVelmoraWindows>(ModelPaths::kRootName);
    // The center never writes the rules file, so the user's rules stay there to be mended.
    SetOwnStorageReadFailure([](IBOMObject& object, const std::string& path, const std::string& error) {
      if (!dynamic_cast<TCenterVelmoraWindows*>(&object)) return false;
      TUnreadableRulesFileReport report;
      {
        std::lock_guard<std::mutex> guard(gReportLock);
        report = gReport;
      }
      if (report)
        report(path, error);
      else
        ModelLog("Load", path + ": " + error);
      return true;
    });
  });
}
