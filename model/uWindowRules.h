// The window-rule subtree "/BL": the root (TVelmoraWindows), the rule list, the rules with their
// matching and priority, and the default rule whose action and trigger settings the other rules
// inherit. The center builds the same classes and adds its own operations by deriving from them
// (the virtual operations marked below are its extension points).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/uConditions.h"

namespace ModelPaths {
inline constexpr char kRuleList[] = "/BL/window_rules";
inline constexpr char kDefaultRule[] = "/BL/DefaultWindowRule";
inline constexpr char kExcludedWindows[] = "/BL/DefaultWindowRule/conditions";
inline constexpr char kSystemExclusions[] = "/BL/SystemExclusions/conditions";
inline constexpr char kRuleCriterions[] = "conditions/DefaultCondition/criterions";
inline constexpr char kPlugins[] = "plugins";
inline constexpr char kItemIndex[] = "item_index";
inline constexpr char kRootName[] = "BL";
inline constexpr char kDefaultRuleName[] = "DefaultWindowRule";
inline constexpr char kRulesFileName[] = "WindowRules.ini";
}  // namespace ModelPaths

class IWindowRule : public virtual IEnabledItem {
 public:
  virtual bool Matches(const TModelWindowInfo& info) = 0;
  virtual int GetWeight() = 0;
  // Negative when this rule takes precedence over the other.
  virtual int ComparePriority(const std::shared_ptr<IWindowRule>& other) = 0;
};
using IWindowRulePtr = std::shared_ptr<IWindowRule>;

class TWindowRule : public TEnabledItem, public virtual IWindowRule, public IRuleImageWriter {
 public:
  TWindowRule();
  // Rule content: its copies share the template's items until reached.
  bool SharesTemplateItems() const override { return true; }

  // ---- publishing (the center) ----
  // The rule image: the rule's block and the enabled criteria of its default condition.
  void WriteImage(TRuleImageStream& stream) override;
  int32_t GetImageSize() override;
  bool IsWrittenToImage() override { return IsEnabled(); }
  // The parameter string that the hook library builds the rule's triggers and actions from, in
  // the pieces the image writes (built once, then kept), and whole.
  const TRuleTextPieces& GetParameterPieces();
  std::string GetParameterString();
  // Caches the string, then lets go of the actions and triggers.
  void PrepareRule();
  // The template item that the rule's sub-object of that name still stands for (nothing reached
  // it, so no copy was made); null when the rule holds a copy of its own or none.
  IBOMObject* SharedTemplateList(const char* name);
  // The icons the rule's actions made in the center, by their image-source keys: the text written
  // beside the rule ("name=handle bytes;" each), and the objects that keep the handles alive.
  // Lists an icon of the rule's actions under the key: its pictures when there are any, else its
  // handle (8 hex digits).
  void AddSpecialIcon(const std::string& key, uint32_t handle, std::shared_ptr<void> keeper,
                      const std::string& pictures = {});
  // The text as one piece, shared with every rule that names the same icons while rules are
  // prepared together; null when the rule names none.
  const TRuleTextPiece& GetSpecialIconsPiece();
  // The center loads a rule's actions, triggers and conditions only when it publishes the rule:
  // a disabled rule keeps its parameters only.
  virtual bool NeedsSubObjects() { return IsEnabled(); }
  // The center: the stored element the rule was loaded from, as text, and whether a later load of
  // the same element may take this rule over as it stands (prepared, and no icon taken from a file,
  // which may have changed since; built-in and inline icons cannot).
  const std::string& GetStoredText() const { return FStoredText; }
  void SetStoredText(std::string text) { FStoredText = std::move(text); }
  void NoteIconFromFile() { FIconFromFile = true; }
  bool CanBeTakenOver() const { return FParamStringCached && !FIconFromFile && !FStoredText.empty(); }
  using TBOMObject::Initialize;
  // The factory's construction hook: every rule receives its template before stored data.
  void Initialize() override { ApplyPredefinedStructure(); }
  virtual void ApplyPredefinedStructure();

  bool Matches(const TModelWindowInfo& info) override;
  // Matches as a copy of the rule's prepared conditions, for use on any thread: it does not follow
  // later changes. Empty for the default rule (its conditions are the windows it leaves out) and
  // for a rule with a condition or criterion of another kind than class, caption and file name (a
  // live model object, which belongs to the rule's thread).
  std::function<bool(const TModelWindowInfo&)> WindowTest();
  int GetWeight() override;
  int ComparePriority(const IWindowRulePtr& other) override;
  int ComparePriorityWith(TWindowRule& other);

  // While one lives on this thread, rules outside an initialized tree keep the matcher they build,
  // so that a sort prepares each rule once instead of at every comparison. Nothing may change the
  // rules meanwhile: outside an initialized tree no change would reach the kept matcher.
  class TPriorityOrder {
   public:
    TPriorityOrder();
    ~TPriorityOrder();
    TPriorityOrder(const TPriorityOrder&) = delete;
    TPriorityOrder& operator=(const TPriorityOrder&) = delete;

   private:
    uint64_t FPrevious;
  };
  // How many matchers have been built in this process.
  static uint64_t MatcherBuilds();
  // An exact copy: template items the source no longer has stay away.
  IBOMObjectPtr Clone(std::string_view prefix) override;
  // Whether the rule may go back to the default settings or take another rule's is the rule
  // list's answer, as for a rule chosen in the list.
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  std::string GetMultiSelectionCaption() override;

  // Copies the actions and triggers of the source rule into the target; conditions, params and
  // the name of the target stay.
  static void CopySettingsFrom(const IUIElementPtr& target, const IBOMObjectPtr& sourceRule);
  static void CopySettingsFromPath(const IUIElementPtr& target, const std::string& path);

  // Any change in the rule forgets what matching prepared of it.
  void NotifyChanged(const std::string& path, IBOMObject* source, const Variant& value, IBOMObject* sender,
                     const std::string& senderName) override;

 protected:
  void AfterInit() override;
  void Done() override;
  void LoadSubObjects(const IHierStoragePtr& node) override;
  void ApplyTemplateNamed(const char* templateName);
  // The rule's name, then a piece per action and trigger; prefix goes before the name.
  TRuleTextPieces BuildRuleString(std::string_view prefix = {});
  virtual TRuleTextPieces BuildParameterPieces();
  TRuleTextPieces FParamPieces;
  uint32_t FParamCrc = 0;  // of the whole string
  bool FParamStringCached = false;
  // The text is the piece's followed by what was named since the piece was made.
  TRuleTextPiece FSpecialIconsPiece;
  std::string FSpecialIcons;
  std::vector<std::shared_ptr<void>> FSpecialIconKeepers;
  std::string FStoredText;
  bool FIconFromFile = false;
  virtual void UpdateCriterions(const IUICommandPtr& command, const IUIElementPtr& target);
  virtual void EditRule(const IUICommandPtr& command, const IUIElementPtr& target);
  // Opens the rule's name, switch and notes in a window of their own.
  void ShowDetails(const IUICommandPtr& command, const IUIElementPtr& target);
  IBOMObjectPtr Criterions();

 private:
  // The criteria list as the rule was prepared (the center changes a prepared rule no more): the
  // image writers ask for it in every size query and write without the path lookup.
  std::weak_ptr<IBOMObject> FPreparedCriterions;
  // The criteria the prepared rule writes, resolved at its first size query and forgotten with
  // the list above; unprepared, they are resolved into scratch at every query.
  TWrittenChildren FWrittenCriteria;
  bool FWrittenCriteriaKept = false;
  const TWrittenChildren& WrittenCriteria(TWrittenChildren& scratch);
  void ForgetPreparedCriterions();
  friend class TWindowRules;
  // What matching and the priority read of the rule, prepared once and kept while the rule is
  // part of an initialized tree (whose changes reach it) and the model's routines stay the same.
  struct TMatcher;
  const TMatcher& Matcher();
  static bool MatchesPrepared(const TMatcher& rule, const TModelWindowInfo& info);
  static int ComparePrepared(const TMatcher& mine, const TMatcher& theirs);
  std::shared_ptr<const TMatcher> FMatcher;
};

// "VerifyChanges" over the rules under the element (the rule list, the rules root or the
// application, or a window's copy of one): cancels the command with a message in "Message" when a
// rule has no name or a caption pattern cannot match.
void VerifyRules(const IUICommandPtr& command, const IBOMObjectPtr& element);

class TDefaultWindowRule : public TWindowRule {
 public:
  TDefaultWindowRule();
  bool CanChangeName(std::string_view newName) override;
  void ApplyPredefinedStructure() override;
  void WriteImage(TRuleImageStream& stream) override;
  int32_t GetImageSize() override;
  void DescendantParamChanged(const IUIElementPtr& element, const std::string& path, IBOMObject* source,
                              const std::string& forwarderName, IBOMObject* forwarder,
                              const Variant& oldValue) override;

 protected:
  // Begins with "\Enabled=31" when the default rule is enabled; empty when it is not.
  TRuleTextPieces BuildParameterPieces() override;
};

class TWindowRules : public TModelBaseObject {
 public:
  TWindowRules();
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  std::string GetNewItemBaseName() override;
  void GetSearchableItemInfo(const IUIListPtr& list, int index, TSearchableItemInfo& info) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  std::string GetMultiSelectionCaption() override;

  // The best enabled rule for the window: in list order, a later match replaces the best when the
  // best's ComparePriority with it is above 0. Null when none matches.
  virtual IWindowRulePtr FindBestRule(const TModelWindowInfo& info);

 protected:
  virtual void AddRuleInOwnWindow(const IUICommandPtr& command);

  // The list's rules as rules, taken once per change of the list: matching asks no object for its
  // interface. The items are held, so that an address in the list is never another object's.
  struct TRuleRef {
    IBOMObjectPtr Item;
    TWindowRule* Rule = nullptr;
  };
  std::vector<TRuleRef> FRuleRefs;
  void RefreshRuleRefs();

  // The center remembers each rule's stored element and takes unchanged rules over from the pool
  // offered to the load (TPreparedRuleOffer).
  void LoadContent(const IHierStoragePtr& node) override;
};

// Rules that an earlier load prepared for publishing, by the stored element each was loaded from.
// The center's reload of the rules file offers them to the new load: a rule whose element reads
// exactly as before is taken over with its parameter string instead of being built again from its
// template (the cost of a reload grows with the rules that changed, not with all of them). Valid
// only while the options the strings were built from stay as they were.
class TPreparedRulePool {
 public:
  // Takes the rules that can be taken over out of the finalized root's rule list.
  void TakeFrom(const IBOMObjectPtr& rulesRoot);
  // The rule loaded from exactly this element, handed out once; null when there is none.
  IBOMObjectPtr Take(const std::string& storedText);
  size_t Size() const { return FRules.size(); }

 private:
  std::map<std::string, IBOMObjectPtr> FRules;
};

// While it lives, the rule lists loaded on this thread take unchanged rules from the pool.
class TPreparedRuleOffer {
 public:
  explicit TPreparedRuleOffer(TPreparedRulePool& pool);
  ~TPreparedRuleOffer();
  TPreparedRuleOffer(const TPreparedRuleOffer&) = delete;
  TPreparedRuleOffer& operator=(const TPreparedRuleOffer&) = delete;
  static TPreparedRulePool* Current();

 private:
  TPreparedRulePool* FPrevious;
};

class TVelmoraWindows : public TModelBaseObject {
 public:
  TVelmoraWindows();
  void ClearChanged() override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;

  bool GetNotifyCenter() const { return FNotifyCenter; }

 protected:
  // Writes the rules file; false when it could not be written.
  virtual bool SaveRules();

  bool FNotifyCenter = false;
  // Set when the file was written during the save under way.
  bool FWritten = false;
};

// Copies the settings of one element into another (params, list items by name, sub-objects). shape,
// when given, names the sub-objects to take from the source (a window's copy makes its parts only
// when they are asked for by name): an element of the same structure, such as a clone.
void CopyElementSettings(const IBOMObjectPtr& source, const IBOMObjectPtr& target,
                         const IBOMObjectPtr& shape = nullptr);

// The rule-list root ("BL") above an object of the subtree, or the object at "/BL".
IBOMObjectPtr FindRulesRoot(const IBOMObjectPtr& object);
// The settings windows of the user interface ("/UI"), when the program has them.
IRuleSettingsUIPtr FindRuleSettingsUI(const IBOMObjectPtr& object);

// Copies the program folder's default configuration files that the configuration folder lacks;
// nothing when the two are the same folder. Existing files are never overwritten.
void PrepareConfigurationFolder(const std::string& programFolder, const std::string& configFolder);

// Registers "WINDOWRULE", "WINDOWRULES" and "DEFAULTWINDOWRULE" (once per process).
void RegisterWindowRuleClasses();
// Registers TVelmoraWindows as "BL" (once per process). The center registers its own root, derived
// from it, under that name instead.
void RegisterVelmoraWindowsClass();
