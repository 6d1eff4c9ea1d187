// The criteria of a rule's condition: each tests one fact of a window (class name, caption,
// program file) against the pattern in "criterion_text", weighs itself for the rule priority and
// orders its pattern against another rule's. TCriterions is the criterion list of a condition.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/uModelServices.h"
#include "model/uRuleImage.h"
#include "modelbase/uModelGeneralClasses.h"

class ICriterion : public virtual IEnabledItem {
 public:
  virtual bool Matches(const TModelWindowInfo& info) = 0;
  virtual int GetWeight() = 0;
  virtual int CompareText(const std::shared_ptr<ICriterion>& other) = 0;
};
using ICriterionPtr = std::shared_ptr<ICriterion>;

class TCriterion;

// A criterion as matching reads it, taken from it once and kept until its params change: the
// kind (dispatched without asking the object), the pattern as the test reads it (a file name in
// upper case), the caption mode with its compiled regular expression, the weight, and how the
// pattern orders against another rule's. Another kind of criterion is asked itself.
struct TPreparedCriterion {
  enum TKind { ClassName, Caption, FileName, Other };
  TKind Kind = Other;
  bool Enabled = false;
  int Weight = 0;
  int Mode = -1;
  bool LongerFirst = false;
  std::string Text;
  // The stored pattern, as the priority compares it.
  std::string StoredText;
  std::function<bool(const std::string& caption)> Regex;
  bool RegexPrepared = false;
  // A caption pattern that the ANSI code page cannot hold: Text is its UTF-8, matched against the
  // window's Unicode caption.
  bool Utf8 = false;
  // The criterion itself (asked for another kind).
  TCriterion* Object = nullptr;

  bool Matches(const TModelWindowInfo& info) const;
  // Negative when this pattern sorts first (the own side decides the order).
  int CompareText(const std::string& other) const;
};

class TCriterions : public TUIElement {
 public:
  TCriterions();
  // Rule content: its copies share the template's items until reached.
  bool SharesTemplateItems() const override { return true; }
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
};

class TCriterion : public TEnabledItem, public virtual ICriterion, public IRuleImageWriter {
 public:
  TCriterion();
  // Rule content: its copies share the template's items until reached.
  bool SharesTemplateItems() const override { return true; }

  // The rule image: the block of the criterion (kind and header by class).
  void WriteImage(TRuleImageStream& stream) override;
  int32_t GetImageSize() override;
  // Whether the image carries the criterion: enabled, a pattern, and a regular expression that
  // compiles.
  bool IsWrittenToImage() override;

  // ---- new virtual operations ----
  // Negative when the own pattern sorts first.
  virtual int CompareTexts(const std::string& own, const std::string& other);
  bool Matches(const TModelWindowInfo& info) override = 0;
  int GetWeight() override { return 0; }
  // The key under which the center writes the criterion into the rule image.
  virtual std::string GetImageKey() const = 0;
  // The window's fact that "UpdateCriterions" copies into the pattern.
  virtual std::string TextFromWindow(const TModelWindowInfo& info) = 0;
  // The text as the criterion stores it from a picked window.
  virtual Variant TextValueFromWindow(const TModelWindowInfo& info) { return Variant(TextFromWindow(info)); }

  int CompareText(const ICriterionPtr& other) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;

  std::string GetText() const { return GetParamStr("criterion_text"); }

  // What matching reads of the criterion, made again after a change of its params or of the
  // model's routines.
  const TPreparedCriterion& Prepared();
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void DeleteParam(std::string_view name) override;
  void ClearParams() override;

 protected:
  // The kind, pattern and mode of the criterion (enabled, weight and stored text are filled in).
  virtual void Prepare(TPreparedCriterion& prepared);
  void ForgetPrepared() { FPrepared.reset(); }

 private:
  bool FVerifying = false;
  std::unique_ptr<TPreparedCriterion> FPrepared;
  uint64_t FPreparedFor = 0;
};

class TWindowClassNameCriterion : public TCriterion {
 public:
  TWindowClassNameCriterion();
  bool Matches(const TModelWindowInfo& info) override;
  int GetWeight() override;
  std::string GetImageKey() const override { return "window_class_name"; }
  std::string TextFromWindow(const TModelWindowInfo& info) override { return info.WindowClass; }

 protected:
  void Prepare(TPreparedCriterion& prepared) override;
};

class TWindowCaptionCriterion : public TCriterion {
 public:
  TWindowCaptionCriterion();
  int CompareTexts(const std::string& own, const std::string& other) override;
  bool Matches(const TModelWindowInfo& info) override;
  int GetWeight() override;
  std::string GetImageKey() const override { return "window_caption"; }
  std::string TextFromWindow(const TModelWindowInfo& info) override { return info.WindowCaption; }
  // A title beyond the code page is kept exactly.
  Variant TextValueFromWindow(const TModelWindowInfo& info) override {
    return info.WideCaption.empty() ? Variant(info.WindowCaption) : TextVariant(info.WideCaption);
  }
  // Resolves a "dllres:" reference in the pattern.
  void LoadCustom(const IHierStoragePtr& node) override;
  int GetMode() const { return GetParamInt("exact_search", -1); }

 protected:
  void Prepare(TPreparedCriterion& prepared) override;
};

class TWindowFileNameCriterion : public TCriterion {
 public:
  TWindowFileNameCriterion();
  int CompareTexts(const std::string& own, const std::string& other) override;
  bool Matches(const TModelWindowInfo& info) override;
  int GetWeight() override;
  std::string GetImageKey() const override { return "window_file_name"; }
  std::string TextFromWindow(const TModelWindowInfo& info) override;
  void Init(const IBOMObjectOwnerPtr& owner) override;

 protected:
  void Prepare(TPreparedCriterion& prepared) override;
};

// The "dllres:" part of a caption pattern: module file and string id ("$" hexadecimal accepted);
// false when the text holds no reference or the id is 0.
bool ParseCaptionResourceReference(const std::string& text, std::string& module, uint32_t& id);

// Whether a caption criterion (or a window's copy of one) can match what it says: anything but an
// enabled regular-expression pattern that does not compile can.
bool CaptionPatternCanMatch(const IBOMObjectPtr& criterion);

// The first rule under the element (a rule, the rule list, the rules root "BL" or the application,
// or a window's copy of any of them) whose switched-on caption criterion holds a regular
// expression that does not compile: the rule's name and the pattern. False when there is none.
bool FindUnmatchableCaption(const IBOMObjectPtr& element, std::string& rule, std::string& pattern);

// "VerifyChanges": cancels the command with a message in its "Message" param when the element
// holds a caption pattern that cannot match (the window then keeps its edits uncommitted).
void VerifyCaptionPatterns(const IUICommandPtr& command, const IBOMObjectPtr& element);

// Registers "criterions" and the three criteria (once per process).
void RegisterCriterionClasses();
