#include "model/uCriterions.h"

#include <mutex>

#include "uicore/BOM_UI_Commands.h"
#include "objectmodel/MultiLanguages.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"

namespace {

int OrdinalCompare(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Longer patterns first, then the ordinal order.
int LengthThenOrdinal(const std::string& own, const std::string& other) {
  const int d = static_cast<int>(other.size()) - static_cast<int>(own.size());
  return d != 0 ? d : OrdinalCompare(own, other);
}

TModelWindowInfo WindowOfCommand(const IUICommandPtr& command) {
  // Only a live record counts; a number or text in the param names no window.
  if (auto record = command->GetParam("WindowHandle").AsIntf<TWindowInfoObject>()) return record->Info;
  return TModelWindowInfo();
}

// A text param as text: wide text stays whole.
Variant TextParam(const IBOMObject& object, const std::string& name) {
  const Variant value = object.GetParam(name, Variant());
  return value.VarType() == varOleStr ? value : Variant(object.GetParamStr(name));
}

bool HasFolderPart(const std::string& path) {
  return path.find_first_of("\\/:") != std::string::npos;
}

}  // namespace

// ---- TCriterions ----

TCriterions::TCriterions() {
  FTypeName = "criterions";
  FElementName = "criterions";
  FContentType.clear();
  FContentElementName = "criterion";
  FName = "criterions";
}

void TCriterions::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIElement::HandleCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  const std::string name = command->GetName();
  if (name == "CheckForActiveCritertions") {
    bool another = false;
    for (int i = 0; i < GetItemCount() && !another; ++i) {
      auto item = Supports<ICriterion>(TUIElement::GetItem(Variant(i)));
      if (item && item.get() != Supports<ICriterion>(target).get() && item->IsEnabled()) another = true;
    }
    command->SetResult(another ? UI_RESULT_HANDLED : UI_RESULT_CANCELLED);
    return;
  }
  if (name != "UpdateCriterions" && name != "StoreContext" && name != "RestoreContext") return;
  // A settings window sends the command through its own copy of the list: the copy's criteria are
  // the ones to fill and to read back, so that the window shows the pick and its Cancel drops it.
  IUIListPtr list = Supports<IUIList>(target);
  if (!list) list = Supports<IUIList>(SelfElement());
  if (!list) return;
  std::string hint;
  for (int i = 0; i < list->GetItemCount(); ++i) {
    const IUIElementPtr item = list->GetItem(Variant(i));
    if (!item) continue;
    item->HandleCommand(command, item);
    if (!hint.empty()) hint += "\r\n";
    hint += GetLanguageString(item->GetParamStr("Caption"), item->GetParamStr("Caption")) + ": " +
            item->GetParamStr("criterion_text");
  }
  if (command->GetParamBool("ShowHint", false)) {
    command->SetHint(hint);
    command->SetResult(UI_RESULT_HANDLED);
  }
}

// ---- TPreparedCriterion ----

bool TPreparedCriterion::Matches(const TModelWindowInfo& info) const {
  const auto& match = ModelServices().Match;
  switch (Kind) {
    case ClassName:
      return match.ClassName && match.ClassName(info, Text);
    case Caption:
      if (Utf8)
        return match.CaptionUtf8 &&
               match.CaptionUtf8(WideToUtf8(info.WideCaption.empty() ? AnsiToWide(info.WindowCaption) : info.WideCaption),
                                 Text, Mode);
      // A title the code page cannot hold is compared in Unicode: its ANSI form has "?" for
      // every lost character and would match another title.
      if (!info.WideCaption.empty() && !IsAnsiRepresentable(info.WideCaption))
        return match.CaptionUtf8 && match.CaptionUtf8(WideToUtf8(info.WideCaption), WideToUtf8(AnsiToWide(Text)), Mode);
      if (RegexPrepared) return Regex && Regex(info.WindowCaption);
      return match.Caption && match.Caption(info, Text, Mode);
    case FileName:
      return match.FileName && match.FileName(info, Text);
    case Other:
      break;
  }
  return Object && Object->Matches(info);
}

int TPreparedCriterion::CompareText(const std::string& other) const {
  if (Kind == Other && Object) return Object->CompareTexts(StoredText, other);
  return LongerFirst ? LengthThenOrdinal(StoredText, other) : OrdinalCompare(StoredText, other);
}

// ---- TCriterion ----

TCriterion::TCriterion() {
  FElementName = "criterion";
  FTypeName.clear();
  AddParam("criterion_text", Variant(std::string()), BOM_PARAM_STORED);
}

int TCriterion::CompareTexts(const std::string& own, const std::string& other) {
  return OrdinalCompare(own, other);
}

const TPreparedCriterion& TCriterion::Prepared() {
  const uint64_t services = ModelServices().Generation;
  if (!FPrepared || FPreparedFor != services) {
    auto prepared = std::make_unique<TPreparedCriterion>();
    prepared->Enabled = IsEnabled();
    prepared->Weight = GetWeight();
    prepared->StoredText = GetText();
    prepared->Object = this;
    Prepare(*prepared);
    FPrepared = std::move(prepared);
    FPreparedFor = services;
  }
  return *FPrepared;
}

void TCriterion::Prepare(TPreparedCriterion& prepared) {
  prepared.Kind = TPreparedCriterion::Other;
}

void TCriterion::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  ForgetPrepared();
  TEnabledItem::ParamChanged(name, oldValue, newValue);
}

void TCriterion::DeleteParam(std::string_view name) {
  ForgetPrepared();
  TEnabledItem::DeleteParam(name);
}

void TCriterion::ClearParams() {
  ForgetPrepared();
  TEnabledItem::ClearParams();
}

int TCriterion::CompareText(const ICriterionPtr& other) {
  auto criterion = std::dynamic_pointer_cast<TCriterion>(other);
  return CompareTexts(GetText(), criterion ? criterion->GetText() : std::string());
}

bool TCriterion::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                   const Variant& newValue) {
  const bool answer = TEnabledItem::VerifyParamChange(name, oldValue, object, newValue);
  if (!answer || FVerifying || !IsInitialized() || name != "Enabled" || newValue.ToBooleanDef(true)) return answer;
  // The last enabled criterion of a condition stays on: a condition without one would never match.
  auto list = Supports<IUIElement>(FindObject(".."));
  if (!list) return answer;
  auto command = CreateAndRunCommand(list, SelfElement(), "CheckForActiveCritertions", "bomuicommand");
  if (!command || command->GetResult() != UI_RESULT_CANCELLED) return answer;
  FVerifying = true;
  try {
    SetParam(name, Variant(true));
  } catch (...) {
    FVerifying = false;
    throw;
  }
  FVerifying = false;
  return false;
}

void TCriterion::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TEnabledItem::HandleCommand(command, target);
  if (!command || !target || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  const std::string name = command->GetName();
  if (name == "UpdateCriterions") {
    // The target may be a window's copy of this criterion, which is no criterion itself: this one
    // reads the text from the window.
    target->SetParam("criterion_text", TextValueFromWindow(WindowOfCommand(command)));
  } else if (name == "StoreContext") {
    command->AddParam(target->GetTypeName(), TextParam(*target, "criterion_text"), 0);
  } else if (name == "RestoreContext") {
    target->SetParam("criterion_text", TextParam(*command, target->GetTypeName()));
  }
}

// ---- The three criteria ----

TWindowClassNameCriterion::TWindowClassNameCriterion() {
  FTypeName = "WINDOWCLASSNAMECRITERION";
  FName = FTypeName;
  AddParam("Caption", Variant(std::string("WClCDP_Caption")), 0);
}

bool TWindowClassNameCriterion::Matches(const TModelWindowInfo& info) {
  return Prepared().Matches(info);
}

void TWindowClassNameCriterion::Prepare(TPreparedCriterion& prepared) {
  prepared.Kind = TPreparedCriterion::ClassName;
  prepared.Text = prepared.StoredText;
}

int TWindowClassNameCriterion::GetWeight() {
  return IsEnabled() && !GetText().empty() ? 8 : 0;
}

TWindowCaptionCriterion::TWindowCaptionCriterion() {
  FTypeName = "WINDOWCAPTIONCRITERION";
  FName = FTypeName;
  AddParam("Caption", Variant(std::string("WCCDP_Caption")), 0);
  AddParam("exact_search", Variant(-1), BOM_PARAM_STORED);
  // A new caption criterion starts off.
  FParams.SetValue("Enabled", Variant(false));
}

int TWindowCaptionCriterion::CompareTexts(const std::string& own, const std::string& other) {
  return GetMode() == -1 ? TCriterion::CompareTexts(own, other) : LengthThenOrdinal(own, other);
}

bool TWindowCaptionCriterion::Matches(const TModelWindowInfo& info) {
  return Prepared().Matches(info);
}

void TWindowCaptionCriterion::Prepare(TPreparedCriterion& prepared) {
  prepared.Kind = TPreparedCriterion::Caption;
  prepared.Text = prepared.StoredText;
  prepared.Mode = GetMode();
  prepared.LongerFirst = prepared.Mode != -1;
  if (HasCharReference(prepared.StoredText)) {
    prepared.Utf8 = true;
    prepared.Text = WideToUtf8(AnsiTextToWide(prepared.StoredText));
    return;
  }
  const auto& compile = ModelServices().Match.CompileCaptionRegex;
  if (prepared.Mode == -2 && compile) {
    prepared.Regex = compile(prepared.Text);
    prepared.RegexPrepared = true;
  }
}

int TWindowCaptionCriterion::GetWeight() {
  if (!IsEnabled() || GetText().empty()) return 0;
  switch (GetMode()) {
    case -1: return 16;
    case 0: return 15;
    case -2: return 14;
    default: return 0;
  }
}

bool ParseCaptionResourceReference(const std::string& text, std::string& module, uint32_t& id) {
  static constexpr std::string_view kPrefix = "dllres:";
  const size_t at = text.find(kPrefix);
  if (at == std::string::npos) return false;
  const std::string rest = text.substr(at + kPrefix.size());
  const size_t comma = rest.find(',');
  module = rest.substr(0, comma);
  const std::string number(TrimText(comma == std::string::npos ? std::string() : rest.substr(comma + 1)));
  id = 0;
  try {
    size_t used = 0;
    long long value = 0;
    if (!number.empty() && number[0] == '$')
      value = std::stoll(number.substr(1), &used, 16), ++used;
    else
      value = std::stoll(number, &used, 10);
    if (used == number.size() && value > 0 && value <= 0xFFFF) id = static_cast<uint32_t>(value);
  } catch (const std::exception&) {
    id = 0;
  }
  return id != 0 && !module.empty();
}

void TWindowCaptionCriterion::LoadCustom(const IHierStoragePtr& node) {
  TCriterion::LoadCustom(node);
  std::string module;
  uint32_t id = 0;
  if (!ParseCaptionResourceReference(GetText(), module, id)) return;
  const auto& services = ModelServices();
  if (module.find('%') != std::string::npos && services.ExpandEnvironment)
    module = services.ExpandEnvironment(module);
  if (!services.LoadModuleString) return;
  std::wstring text = services.LoadModuleString(module, id);
  if (text.size() > 1000) text.resize(1000);
  if (!text.empty()) SetParam("criterion_text", Variant(text));
}

TWindowFileNameCriterion::TWindowFileNameCriterion() {
  FTypeName = "WINDOWFILENAMECRITERION";
  FName = FTypeName;
  AddParam("Caption", Variant(std::string("WFLCDP_Caption")), 0);
}

int TWindowFileNameCriterion::CompareTexts(const std::string& own, const std::string& other) {
  return LengthThenOrdinal(own, other);
}

bool TWindowFileNameCriterion::Matches(const TModelWindowInfo& info) {
  return Prepared().Matches(info);
}

void TWindowFileNameCriterion::Prepare(TPreparedCriterion& prepared) {
  prepared.Kind = TPreparedCriterion::FileName;
  // Folded once: the routine compares with an upper-case pattern.
  prepared.Text = AsciiUpperCase(prepared.StoredText);
  prepared.LongerFirst = true;
}

int TWindowFileNameCriterion::GetWeight() {
  return IsEnabled() && !GetText().empty() ? 4 : 0;
}

std::string TWindowFileNameCriterion::TextFromWindow(const TModelWindowInfo& info) {
  const std::string& file = info.FileName;
  if (!file.empty() && !HasFolderPart(file) && file.find_first_of("?*") == std::string::npos) return "\\" + file;
  return file;
}

void TWindowFileNameCriterion::Init(const IBOMObjectOwnerPtr& owner) {
  TCriterion::Init(owner);
  if (!IsInitialized()) return;
  const auto& longName = ModelServices().LongFileName;
  if (!longName) return;
  const std::string text = GetText();
  std::string converted = longName(text);
  // The center publishes file names in the form the hook library compares them: upper case.
  if (TBOMObject::IsCenterBuild()) converted = AsciiUpperCase(std::move(converted));
  if (converted != text) {
    FParams.SetValue("criterion_text", Variant(converted));
    ForgetPrepared();
  }
}

// ---- Patterns that cannot match ----

namespace {

IUIListPtr ListAt(const IBOMObjectPtr& element, const char* path) {
  return element ? Supports<IUIList>(element->FindObject(path)) : nullptr;
}

bool RuleHasUnmatchableCaption(const IBOMObjectPtr& rule, std::string& pattern) {
  const IUIListPtr conditions = ListAt(rule, "conditions");
  for (int c = 0; conditions && c < conditions->GetItemCount(); ++c) {
    const IUIListPtr criteria = ListAt(conditions->GetItem(Variant(c)), "criterions");
    for (int i = 0; criteria && i < criteria->GetItemCount(); ++i) {
      const IUIElementPtr criterion = criteria->GetItem(Variant(i));
      if (criterion && !CaptionPatternCanMatch(criterion)) {
        pattern = criterion->GetParamStr("criterion_text");
        return true;
      }
    }
  }
  return false;
}

bool IsRuleType(const std::string& type) { return type == "WINDOWRULE" || type == "DEFAULTWINDOWRULE"; }

}  // namespace

bool CaptionPatternCanMatch(const IBOMObjectPtr& criterion) {
  if (!criterion || criterion->GetTypeName() != "WINDOWCAPTIONCRITERION") return true;
  if (!criterion->GetParamBool("Enabled", false) || criterion->GetParamInt("exact_search", -1) != -2) return true;
  const std::string text = criterion->GetParamStr("criterion_text");
  if (text.empty()) return true;
  const auto& compiles = ModelServices().RegexCompiles;
  try {
    return compiles && compiles(text);
  } catch (...) {
    return false;
  }
}

bool FindUnmatchableCaption(const IBOMObjectPtr& element, std::string& rule, std::string& pattern) {
  if (!element) return false;
  const std::string type = element->GetTypeName();
  if (IsRuleType(type)) {
    if (!RuleHasUnmatchableCaption(element, pattern)) return false;
    rule = element->GetName();
    return true;
  }
  if (type == "WINDOWRULES") {
    const IUIListPtr rules = Supports<IUIList>(element);
    for (int i = 0; rules && i < rules->GetItemCount(); ++i)
      if (FindUnmatchableCaption(rules->GetItem(Variant(i)), rule, pattern)) return true;
    return false;
  }
  // The rules root, or the application above it.
  for (const char* path : {"window_rules", "DefaultWindowRule", "BL/window_rules", "BL/DefaultWindowRule"})
    if (auto child = element->FindObject(path); child && FindUnmatchableCaption(child, rule, pattern)) return true;
  return false;
}

void VerifyCaptionPatterns(const IUICommandPtr& command, const IBOMObjectPtr& element) {
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  std::string rule, pattern;
  if (!FindUnmatchableCaption(element, rule, pattern)) return;
  // One placeholder per language text: the texts' own "%name%" references would pair two of them.
  std::string head = GetLanguageString("WRL_RuleMessage", "Window rule \"%s\":");
  std::string text = GetLanguageString("WRL_InvalidCaptionRegexp", "\"%s\" is not a valid regular expression.");
  if (const size_t at = head.find("%s"); at != std::string::npos) head.replace(at, 2, rule);
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, pattern);
  text = head + " " + text;
  command->AddParam("Message", Variant(text), 0);
  command->SetResult(UI_RESULT_CANCELLED);
}

void RegisterCriterionClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TCriterions>("criterions");
    RegisterObjectClass<TWindowClassNameCriterion>("WINDOWCLASSNAMECRITERION");
    RegisterObjectClass<TWindowCaptionCriterion>("WINDOWCAPTIONCRITERION");
    RegisterObjectClass<TWindowFileNameCriterion>("WINDOWFILENAMECRITERION");
  });
}
