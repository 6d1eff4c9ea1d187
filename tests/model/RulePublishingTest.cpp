// Publishing the window rules: the rule image that the center's model writes (sizes that agree with
// the bytes written, read back through the hook library's reader) and the parameter strings of
// rules, triggers, agents and actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "hook/core/ItemTypeNames.h"
#include "hook/core/RuleWindowInfo.h"
#include "model/uActions.h"
#include "model/uModelLoadClasses.h"
#include "model/uTriggers.h"
#include "model/uCriterions.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "support/RuleImageLayout.h"
#include "support/XMLStorage.h"
#include "support/XmlDocument.h"
#include "support/crc_32.h"
#include "tests/hook/RuleXmlBuilder.h"
#include "tests/model/CenterRulesFixture.h"

namespace {

namespace ri = ruleimage;
using mtest::CenterDescription;
using mtest::CenterRules;

// A window as the reader's criteria see it.
struct TWindow final : hook::IRuleWindowMatcher {
  std::string Class, File, Caption;
  TWindow(std::string c, std::string f = "", std::string t = "")
      : Class(std::move(c)), File(std::move(f)), Caption(std::move(t)) {}
  bool MatchCaption(std::string_view pattern, int mode) const override {
    if (mode == 0) return Caption.find(pattern) != std::string::npos;
    if (mode == -1) return Caption == pattern;
    return false;
  }
  bool MatchFileName(std::string_view pattern) const override { return AsciiUpperCase(File) == pattern; }
  bool MatchClassName(std::string_view pattern) const override { return Class == pattern; }
};

// Criteria of a rule or condition: empty texts are switched off.
struct TCriteria {
  std::string Class, File, Caption;
  int Mode = -1;
};

void SetCriteria(const IBOMObjectPtr& owner, const TCriteria& c) {
  auto list = owner->FindObject("criterions");
  auto set = [&](const char* type, const std::string& text) {
    auto criterion = list->FindObject(type);
    criterion->SetParam("criterion_text", Variant(text));
    criterion->SetParam("Enabled", Variant(!text.empty()));
  };
  // The caption first: the model keeps the last enabled criterion on.
  set("WINDOWCAPTIONCRITERION", c.Caption);
  list->FindObject("WINDOWCAPTIONCRITERION")->SetParam("exact_search", Variant(c.Mode));
  set("WINDOWCLASSNAMECRITERION", c.Class);
  set("WINDOWFILENAMECRITERION", c.File);
  if (c.Caption.empty()) list->FindObject("WINDOWCAPTIONCRITERION")->SetParam("Enabled", Variant(false));
}

IUIElementPtr AddRule(CenterRules& m, const std::string& name, const TCriteria& c) {
  auto rule = m.AddRule(name);
  EXPECT_NE(rule, nullptr) << name;
  SetCriteria(rule->FindObject("conditions/DefaultCondition"), c);
  return rule;
}

IUIElementPtr AddExcludedWindow(CenterRules& m, const std::string& name, const TCriteria& c) {
  const std::string base = name;
  auto list = Supports<IUIElement>(m.App->FindObject("BL/DefaultWindowRule/conditions"));
  auto condition = RunAddListItemCommand(&base, list, false);
  EXPECT_NE(condition, nullptr) << name;
  SetCriteria(condition, c);
  return condition;
}

std::vector<uint8_t> Publish(CenterRules& m) {
  TRuleImageComposer composer;
  composer.AddImageSource(m.Root(), -1);
  return BuildRuleImageMapping(composer);
}

// The mapping copied to an odd address, as another process may map it.
struct TOddMapping {
  std::vector<uint8_t> Buffer;
  explicit TOddMapping(const std::vector<uint8_t>& mapping) : Buffer(mapping.size() + 1) {
    std::memcpy(Buffer.data() + 1, mapping.data(), mapping.size());
  }
  hook::TRuleImage Image() const { return hook::TRuleImage::FromMapping(Buffer.data() + 1, Buffer.size() - 1); }
};

std::string Lookup(const std::vector<uint8_t>& mapping, const hook::IRuleWindowMatcher& window,
                   hook::TRuleInfo& info) {
  TOddMapping odd(mapping);
  return hook::GetRuleParams(odd.Image(), window, info);
}

std::string RuleString(const IBOMObjectPtr& rule) {
  return std::dynamic_pointer_cast<TWindowRule>(rule)->GetParameterString();
}

void SetAll(const IBOMObjectPtr& list, const char* param, const Variant& value) {
  auto content = list->GetContent();
  for (int i = 0; i < content->GetCount(); ++i) content->GetItemAt(i)->SetParam(param, value);
}

// ---- The image ----

TEST(RuleImageWriter, TheSizeQueryGivesExactlyTheBytesWrittenForEveryModel) {
  struct TCase {
    const char* Name;
    std::string Options;
    bool DefaultRule, SystemExclusions;
    std::function<void(CenterRules&)> Fill;
  };
  const TCase cases[] = {
      {"empty", "", false, false, [](CenterRules&) {}},
      {"rules of every criterion kind", "", false, false,
       [](CenterRules& m) {
         AddRule(m, "Notepad", {"Notepad", "", ""});
         AddRule(m, "Files", {"", "C:\\Tools\\a.exe", ""});
         AddRule(m, "Captions", {"Cls", "", "Untitled", 0});
         AddRule(m, "Broken pattern", {"X", "", "(", -2});
         AddRule(m, "Regex", {"", "", "^a+$", -2});
         AddRule(m, "Nothing on", {"", "", ""});
       }},
      {"default rule and excluded windows", "", true, false,
       [](CenterRules& m) {
         AddRule(m, "Notepad", {"Notepad", "", ""});
         AddExcludedWindow(m, "Tray", {"Shell_TrayWnd", "", ""});
       }},
      {"system exclusions", "", false, true, [](CenterRules& m) { AddRule(m, "R", {"C", "", ""}); }},
      {"built-in triggers on",
       R"(<General type="object"><params><param name="enable_rule_settings">-1</param>
          <param name="quick_settings_via_window_menu">-1</param></params></General>)",
       true, false, [](CenterRules& m) { AddRule(m, "Notepad", {"Notepad", "", ""}); }},
  };
  SetRuleImageSkinTextSource([] { return std::string("skin\0with zeros", 15); });
  for (const auto& c : cases) {
    CenterRules m;
    m.Load(CenterDescription(c.Options, c.DefaultRule, c.SystemExclusions));
    c.Fill(m);
    const int32_t size = m.Root()->GetImageSize();
    std::vector<uint8_t> mapping;
    ASSERT_NO_THROW(mapping = Publish(m)) << c.Name;
    EXPECT_EQ(mapping.size(), size_t(size) + 12 + 4) << c.Name;
    EXPECT_EQ(ri::ReadInt32(mapping.data()), int32_t(mapping.size())) << c.Name;
    TOddMapping odd(mapping);
    EXPECT_EQ(hook::GetRuleImageSkin(odd.Image()), std::string("skin\0with zeros", 15)) << c.Name;
  }
  SetRuleImageSkinTextSource(nullptr);
}

TEST(RuleImageWriter, AnEmptyModelIsAListWithoutBlocksAndGivesNoRule) {
  CenterRules m;
  m.Load(CenterDescription());
  const auto mapping = Publish(m);
  // Header, two empty strings (length and zero byte each), the end block.
  ASSERT_EQ(mapping.size(), 4u + 24 + 5 + 5 + 12);
  const uint8_t* list = mapping.data() + 4;
  EXPECT_EQ(ri::ReadInt32(list + ri::kKindOffset), ri::kRuleList);
  EXPECT_EQ(ri::ReadInt32(list + ri::kListCountOffset), 0);
  EXPECT_EQ(ri::ReadInt32(list + ri::kListSkinOffset), 24) << "an empty string still has an offset";
  EXPECT_EQ(ri::ReadInt32(list + ri::kListCommonOffset), 29);
  EXPECT_EQ(ri::ReadInt32(list + 34 + ri::kKindOffset), ri::kEnd);
  hook::TRuleInfo info;
  EXPECT_EQ(Lookup(mapping, TWindow("Notepad"), info), "");
  EXPECT_FALSE(info.Name);
}

TEST(RuleImageWriter, AWriterThatDisagreesWithItsSizeQueryRaises) {
  struct TLiar final : IRuleImageWriter {
    int32_t Claimed;
    explicit TLiar(int32_t claimed) : Claimed(claimed) {}
    void WriteImage(TRuleImageStream& stream) override { stream.Reserve(20); }
    int32_t GetImageSize() override { return Claimed; }
  };
  for (int32_t claimed : {19, 21}) {
    auto liar = std::make_shared<TLiar>(claimed);
    TRuleImageComposer composer;
    composer.AddImageSource(liar, -1);
    EXPECT_THROW(BuildRuleImageMapping(composer), ERuleImageOverrun) << claimed;
  }
}

TEST(RuleImageWriter, TheReaderFindsTheRuleThatTakesPrecedence) {
  CenterRules m;
  m.Load(CenterDescription("", true));
  AddRule(m, "Notepad", {"Notepad", "", ""});
  AddRule(m, "Untitled", {"", "", "Untitled - Notepad", -1});  // heavier: exact caption
  AddRule(m, "Second Notepad", {"Notepad", "", ""});           // equal to the first, loaded later
  AddRule(m, "Off", {"Notepad", "", ""})->SetParam("Enabled", Variant(false));
  AddRule(m, "Bad regex", {"Edit", "", "(", -2});  // the broken pattern is left out: class alone
  AddExcludedWindow(m, "Excluded Notepad", {"Notepad", "", ""});
  AddExcludedWindow(m, "Tray", {"Shell_TrayWnd", "", ""});
  m.Root()->SortRulesByPriority();
  const auto mapping = Publish(m);

  struct {
    TWindow Window;
    const char* Rule;
    hook::TRuleType Type;
  } cases[] = {
      {{"Notepad", "", "Untitled - Notepad"}, "Untitled", hook::rtSpecific},
      {{"Notepad", "", "notes.txt - Notepad"}, "Notepad", hook::rtSpecific},  // earlier of two equals
      {{"Edit", "", "x"}, "Bad regex", hook::rtSpecific},
      {{"Shell_TrayWnd"}, "Tray", hook::rtExclusion},  // excluded windows keep the default rule away
      {{"Other"}, "DefaultWindowRule", hook::rtDefault},
  };
  for (const auto& c : cases) {
    hook::TRuleInfo info;
    const std::string params = Lookup(mapping, c.Window, info);
    ASSERT_TRUE(info.Name) << c.Rule;
    EXPECT_EQ(*info.Name, c.Rule) << c.Window.Class << " / " << c.Window.Caption;
    EXPECT_EQ(info.RuleType, c.Type) << c.Rule;
    if (c.Type == hook::rtExclusion) {
      EXPECT_EQ(params, "") << c.Rule;
    } else {
      EXPECT_TRUE(info.Enabled) << c.Rule;
      const std::string expected = c.Type == hook::rtDefault ? "\\Enabled=31\\window_rule_name={" : "\\window_rule_name={";
      EXPECT_EQ(params.rfind(expected + StrToHex(c.Rule) + "}", 0), 0u) << params.substr(0, 80);
    }
  }
}

// A window of one of our own programs, matched as the hook library matches a file pattern: a part
// of the upper-cased path.
struct TProgramWindow final : hook::IRuleWindowMatcher {
  std::string Class, File;
  TProgramWindow(std::string c, std::string f) : Class(std::move(c)), File(std::move(f)) {}
  bool MatchCaption(std::string_view, int) const override { return false; }
  bool MatchFileName(std::string_view pattern) const override {
    return !pattern.empty() && AsciiUpperCase(File).find(pattern) != std::string::npos;
  }
  bool MatchClassName(std::string_view pattern) const override { return Class == pattern; }
};

TEST(RuleImageWriter, TheSystemExclusionsKeepOurOwnProgramsWindowsFromTheDefaultRule) {
  CenterRules m;
  m.Load(CenterDescription("", true, true));
  const auto mapping = Publish(m);
  struct {
    TProgramWindow Window;
    hook::TRuleType Type;
  } cases[] = {
      {{"#32770", "C:\\Program Files\\Zelquar\\ZelquarConfig.exe"}, hook::rtExclusion},
      {{"TZqRegexTester", "C:\\Program Files\\Zelquar\\ZelquarConfig.exe"}, hook::rtExclusion},
      {{"#32770", "C:\\Program Files\\Zelquar\\ZelquarCenter.exe"}, hook::rtExclusion},
      {{"#32770", "C:\\Windows\\notepad.exe"}, hook::rtDefault},
  };
  for (const auto& c : cases) {
    hook::TRuleInfo info;
    const std::string params = Lookup(mapping, c.Window, info);
    EXPECT_EQ(info.RuleType, c.Type) << c.Window.File << " / " << c.Window.Class;
    if (c.Type == hook::rtExclusion) {
      EXPECT_EQ(params, "") << c.Window.File;
    }
  }
}

TEST(RuleImageWriter, TheCheckValueFollowsTheRuleAndTheBuiltInTriggerText) {
  auto lookup = [](const std::string& options, std::string& params) {
    CenterRules m;
    m.Load(CenterDescription(options));
    AddRule(m, "Notepad", {"Notepad", "", ""});
    hook::TRuleInfo info;
    params = Lookup(Publish(m), TWindow("Notepad"), info);
    return info.ParamsCRC;
  };
  std::string plain, withMenu;
  const uint32_t a = lookup("", plain);
  const uint32_t b = lookup(R"(<General type="object"><params><param name="enable_rule_settings">-1</param></params></General>)",
                            withMenu);
  EXPECT_NE(a, b);
  // The icon-changing action's icons (no icon text: null handles) stand last.
  const size_t icons = plain.find("\\special_icons=8D4CF8D7_SMALL=00000000;8D4CF8D7=00000000;");
  ASSERT_NE(icons, std::string::npos) << plain.substr(plain.size() - 80);
  EXPECT_EQ(withMenu.find("\\trigger=RULESETTINGSWMTRIGGER{\\agent={\\name=RuleSettings\\action_name=RuleSettings}}"),
            icons)
      << "the built-in text follows the rule's own string";
  std::string again;
  EXPECT_EQ(lookup("", again), a) << "the same rules give the same check value";
}

// The image carries an icon's pictures where the center made them (its handles are no icons in a
// hooked program), and the handle only where it has none.
TEST(RuleImageWriter, ActionIconsTravelAsTheirPictures) {
  SetActionIconLoader([](const std::string&) {
    TActionIcons icons;
    icons.Big = 0x0A0B0C0D;
    icons.Small = 0x01020304;
    icons.BigPictures = "424DBB";
    icons.Keeper = std::make_shared<int>(0);
    return icons;
  });
  CenterRules m;
  m.Load(CenterDescription());
  AddRule(m, "Notepad", {"Notepad", "", ""});
  hook::TRuleInfo info;
  const std::string params = Lookup(Publish(m), TWindow("Notepad"), info);
  SetActionIconLoader(nullptr);
  EXPECT_NE(params.find("\\special_icons=8D4CF8D7_SMALL=04030201;8D4CF8D7=424DBB;"), std::string::npos)
      << params.substr(params.find("special_icons"));
}

// Every rule of a template names the icons of its icon-changing action, whose pictures run to
// kilobytes: the image holds them once, whether the rules were prepared together or not, and the
// library's index reads each rule's icons from that one text.
TEST(RuleImageWriter, RulesThatNameTheSameIconsShareOneTextOfThem) {
  std::string pictures;
  for (int i = 0; i < 1000; ++i) pictures += "424DBB0F";
  SetActionIconLoader([&pictures](const std::string&) {
    TActionIcons icons;
    icons.Big = 0x0A0B0C0D;
    icons.Small = 0x01020304;
    icons.BigPictures = pictures;
    icons.SmallPictures = pictures.substr(0, 4000);
    return icons;
  });
  const std::string text = "8D4CF8D7_SMALL=" + pictures.substr(0, 4000) + ";8D4CF8D7=" + pictures + ";";
  constexpr int kRules = 50;
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared together" : "walked");
    CenterRules m;
    m.Load(CenterDescription());
    for (int r = 0; r < kRules; ++r) AddRule(m, "Rule " + std::to_string(r), {"Class" + std::to_string(r), "", ""});
    if (prepared) m.Root()->PrepareRules();
    const auto mapping = Publish(m);
    EXPECT_LT(mapping.size(), 3 * text.size() + kRules * 1000u) << "the icons' text is written once";
    const TOddMapping odd(mapping);
    const hook::TRuleImageIndex index(odd.Image());
    ASSERT_FALSE(index.Damaged()) << "each rule's icons are read from the one text";
    for (const int r : {0, kRules / 2, kRules - 1}) {
      hook::TRuleInfo info;
      const std::string params = index.GetRuleParams(TWindow("Class" + std::to_string(r)), info);
      ASSERT_TRUE(info.Name);
      EXPECT_EQ(*info.Name, "Rule " + std::to_string(r));
      EXPECT_EQ(info.SpecialIconStr, std::optional<std::string>(text));
      EXPECT_NE(params.find("\\special_icons=" + text), std::string::npos);
    }
  }
  SetActionIconLoader(nullptr);
}

TEST(RuleImageWriter, ACaptionButtonFlagWrittenFalseReadsFalse) {
  CenterRules m;
  m.Load(CenterDescription(R"(<CaptionButtons type="object"><params>
      <param name="menu_on_left_click_enabled">0</param></params></CaptionButtons>)"));
  auto rule = AddRule(m, "Notepad", {"Notepad", "", ""});
  hook::TRuleInfo info;
  const std::string params = Lookup(Publish(m), TWindow("Notepad"), info);
  const size_t at = params.find("\\trigger=CAPTIONBUTTONTRIGGER{");
  ASSERT_NE(at, std::string::npos);
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(params.substr(at), pairs);
  std::string trigger;
  ASSERT_TRUE(GetPairValue(pairs, "trigger", trigger));
  TTwoArrayOfString fields;
  SplitToNameValuePairs(RemoveBraces(trigger.substr(trigger.find('{'))), fields);
  std::string menu, shift;
  ASSERT_TRUE(GetPairValue(fields, "menu_on_left_click_enabled", menu));
  ASSERT_TRUE(GetPairValue(fields, "vertical_shift_enabled", shift));
  EXPECT_EQ(menu, "False");
  EXPECT_FALSE(ParamTextToBooleanDef(menu, true));
  EXPECT_FALSE(ParamTextToBooleanDef(shift, true));
  EXPECT_EQ(fields.size() > 0 && params.find("menu_on_left_click_delay") == std::string::npos, true)
      << "no delay without the menu";
}

TEST(RuleImageWriter, CaptionButtonsNameTheDefaultSkinWhileUseDefaultSkinHolds) {
  CenterRules m;
  m.Load(CenterDescription());
  auto rule = AddRule(m, "Notepad", {"Notepad", "", ""});
  auto buttons = rule->FindObject("triggers/CaptionButtons");
  ASSERT_TRUE(buttons);
  // The hook library takes the last "skin" pair of the trigger.
  auto lastSkin = [&] {
    auto trigger = GetCCAgent(buttons);
    TTwoArrayOfString fields;
    const std::string text = trigger->GetParamString();
    SplitToNameValuePairs(RemoveBraces(text.substr(text.find('{'))), fields);
    std::string skin = "?";
    for (const auto& f : fields)
      if (f[0] == "skin") skin = f[1];
    return skin;
  };
  buttons->SetParam("skin", Variant(std::string("Office2007_Blue")));
  EXPECT_EQ(lastSkin(), "");
  buttons->SetParam("use_default_skin", Variant(false));
  EXPECT_EQ(lastSkin(), "Office2007_Blue");
}

TEST(RuleImageWriter, ACriterionOfAnotherConditionIsNeverPublished) {
  CenterRules m;
  m.Load(CenterDescription());
  auto rule = AddRule(m, "Two conditions", {"Notepad", "", ""});
  // A second condition of the rule, matching everything of class "Edit": not in the image.
  auto conditions = Supports<IUIElement>(rule->FindObject("conditions"));
  const std::string name = "Other";
  if (auto other = RunAddListItemCommand(&name, conditions, false)) SetCriteria(other, {"Edit", "", ""});
  const auto mapping = Publish(m);
  hook::TRuleInfo info;
  Lookup(mapping, TWindow("Edit"), info);
  EXPECT_FALSE(info.Name);
  Lookup(mapping, TWindow("Notepad"), info);
  EXPECT_TRUE(info.Name);
}

// ---- Parameter strings ----

// ---- Text beyond the ANSI code page ----

// A window with Unicode texts as the hook library sees it: its ANSI texts hold "?" for what the
// code page cannot hold; UTF-8 criteria are matched against its texts in UTF-8.
struct TUnicodeWindow final : hook::IRuleWindowMatcher {
  std::wstring Class, Caption;
  TUnicodeWindow(std::wstring c, std::wstring t) : Class(std::move(c)), Caption(std::move(t)) {}
  TModelWindowInfo Info() const { return {0, "", WideToAnsi(Class), WideToAnsi(Caption), Caption}; }
  bool MatchCaption(std::string_view pattern, int mode) const override {
    return ModelServices().Match.Caption(Info(), std::string(pattern), mode);
  }
  bool MatchFileName(std::string_view) const override { return false; }
  bool MatchClassName(std::string_view pattern) const override {
    return WideToAnsi(Class).find(pattern) != std::string::npos;
  }
  bool MatchUtf8(int32_t kind, std::string_view pattern, int mode) const override {
    if (kind == ri::kClassNameCriterion) return WideToUtf8(Class).find(pattern) != std::string::npos;
    return kind == ri::kCaptionCriterion &&
           ModelServices().Match.CaptionUtf8(WideToUtf8(Caption), std::string(pattern), mode);
  }
};

IUICommandPtr RunCommand(const IUIElementPtr& element, const std::string& name) {
  auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", name));
  command->AddParam("no_center_notify", Variant("-1"), 0);
  element->HandleCommand(command, element);
  return command;
}

// What a user types stays whole on the rule's whole road: the editor puts it into the model (wide
// text where the code page cannot hold it), the save writes it, a reload reads it back under the
// same key, the image carries it and the hook library's reader matches it, and no window whose
// ANSI text only looks the same ("?") matches.
TEST(RuleTexts, NamesAndPatternsKeepEveryCharacterFromEditToTheHookLibrarysMatch) {
  struct TCase {
    const char* What;
    std::wstring Name;
    std::wstring Class, Caption;
    int Mode;
    const char* FileHolds;          // in WindowRules.ini
    std::vector<TUnicodeWindow> Match, Miss;
  };
  const std::wstring tokyo = L"\u6771\u4EAC", osaka = L"\u5927\u962A";
  const std::wstring smile{wchar_t(0xD83D), wchar_t(0xDE00)};  // U+1F600 in UTF-16, on every platform
  const TCase cases[] = {
      {"a name and a contained caption", L"Notepad " + tokyo + L" rule", L"", tokyo, 0,
       "name=\"Notepad &#26481;&#20140; rule\"",
       {{L"Notepad", tokyo + L" - Notepad"}},
       {{L"Notepad", osaka + L" - Notepad"}, {L"Notepad", L"?? - Notepad"}}},
      {"a regular expression", L"Regex " + tokyo, L"", L".*" + tokyo + L".*", -2, "&#26481;&#20140;.*",
       {{L"Notepad", tokyo + L" - Notepad"}},
       {{L"Notepad", osaka + L" - Notepad"}, {L"Notepad", L"?? - Notepad"}}},
      {"an exact caption", L"Exact", L"", tokyo + L" - Notepad", -1, "&#26481;&#20140; - Notepad",
       {{L"Notepad", tokyo + L" - Notepad"}},
       {{L"Notepad", osaka + L" - Notepad"}, {L"Notepad", tokyo + L" - Notepad2"}}},
      {"a class name", L"Class \u0394", L"Win" + tokyo, L"", 0, "Win&#26481;&#20140;",
       {{L"Win" + tokyo + L"Frame", L"x"}},
       {{L"Win" + osaka, L"x"}, {L"Win??", L"x"}}},
      {"a character outside the basic plane", L"Smile " + smile, L"", smile, 0, "&#128512;",
       {{L"Notepad", L"a " + smile + L" b"}},
       {{L"Notepad", L"a " + smile.substr(0, 1) + wchar_t(0xDE01) + L" b"}, {L"Notepad", L"a ?? b"}}},
      {"a name with text that looks like a reference", L"A&#66; " + tokyo, L"Notepad", L"", 0,
       "name=\"A&amp;#66; &#26481;&#20140;\"",
       {{L"Notepad", L"x"}}, {}},
      {"a name the code page holds stays plain", L"Caf\u00E9 & co", L"Notepad", L"", 0,
       "name=\"Caf\xC3\xA9 &amp; co\"",
       {{L"Notepad", L"x"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::string file;
    {
      CenterRules m;
      m.Load(CenterDescription("", false, false, true));
      auto rule = AddRule(m, "New rule", {"", "", ""});
      ASSERT_NE(rule, nullptr);
      // As the rule editor's fields hand their text on.
      rule->SetParam("name", TextVariant(c.Name));
      auto criteria = rule->FindObject("conditions/DefaultCondition/criterions");
      if (!c.Class.empty()) {
        auto criterion = criteria->FindObject("WINDOWCLASSNAMECRITERION");
        criterion->SetParam("criterion_text", TextVariant(c.Class));
        criterion->SetParam("Enabled", Variant(true));
      }
      if (!c.Caption.empty()) {
        auto criterion = criteria->FindObject("WINDOWCAPTIONCRITERION");
        criterion->SetParam("criterion_text", TextVariant(c.Caption));
        criterion->SetParam("exact_search", Variant(c.Mode));
        criterion->SetParam("Enabled", Variant(true));
      }
      EXPECT_EQ(AnsiTextToWide(rule->GetName()), c.Name) << "the list's key and the title";
      EXPECT_EQ(m.Rules()->GetContent()->GetItemByName(rule->GetName()), rule);
      std::string badRule, badPattern;
      EXPECT_FALSE(FindUnmatchableCaption(m.Root(), badRule, badPattern)) << badPattern;
      ASSERT_EQ(RunCommand(Supports<IUIElement>(m.Root()), "SaveSettings")->GetResult(), UI_RESULT_HANDLED);
      file = m.Folder.Read("WindowRules.ini");
    }
    EXPECT_NE(file.find(c.FileHolds), std::string::npos) << file;
    EXPECT_EQ(file.find("??"), std::string::npos) << "no character became \"?\"";

    CenterRules m;
    m.Folder.Write("WindowRules.ini", file);
    m.Load(CenterDescription("", false, false, true));
    const std::string key = WideToAnsiText(c.Name);
    auto rule = m.Rules()->GetContent()->GetItemByName(key);
    ASSERT_NE(rule, nullptr) << key;
    EXPECT_EQ(rule->GetName(), key);
    EXPECT_EQ(rule->GetParam("name", Variant()).AsWideString(), c.Name);
    auto criteria = rule->FindObject("conditions/DefaultCondition/criterions");
    if (!c.Caption.empty()) {
      EXPECT_EQ(criteria->FindObject("WINDOWCAPTIONCRITERION")->GetParam("criterion_text", Variant()).AsWideString(),
                c.Caption);
    }
    m.Root()->PrepareRules();
    const auto mapping = Publish(m);
    for (const auto& window : c.Match) {
      hook::TRuleInfo info;
      Lookup(mapping, window, info);
      ASSERT_TRUE(info.Name) << WideToUtf8(window.Caption);
      EXPECT_EQ(AnsiTextToWide(*info.Name), c.Name) << "the hook library reads the name whole";
    }
    for (const auto& window : c.Miss) {
      hook::TRuleInfo info;
      Lookup(mapping, window, info);
      EXPECT_FALSE(info.Name) << WideToUtf8(window.Class) << " / " << WideToUtf8(window.Caption);
    }
  }
}

// The check of regular expressions reads the pattern whole: a valid one passes and is published; a
// broken one is refused with the message quoting it as typed.
TEST(RuleTexts, TheCaptionCheckReadsAUnicodePatternWhole) {
  const std::wstring tokyo = L"\u6771\u4EAC";
  struct TCase {
    std::wstring Pattern;
    bool Valid;
  };
  const TCase cases[] = {{L".*" + tokyo + L".*", true}, {L"^[" + tokyo + L"]+$", true}, {tokyo + L"(", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Pattern));
    CenterRules m;
    m.Load(CenterDescription("", false, false, true));
    auto rule = AddRule(m, "R", {"", "", ""});
    rule->SetParam("name", TextVariant(L"Rule " + tokyo));
    auto criterion = rule->FindObject("conditions/DefaultCondition/criterions")->FindObject("WINDOWCAPTIONCRITERION");
    criterion->SetParam("criterion_text", TextVariant(c.Pattern));
    criterion->SetParam("exact_search", Variant(-2));
    criterion->SetParam("Enabled", Variant(true));
    EXPECT_EQ(CaptionPatternCanMatch(criterion), c.Valid);
    auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "VerifyChanges"));
    VerifyCaptionPatterns(command, m.App);
    EXPECT_EQ(command->GetResult() == UI_RESULT_CANCELLED, !c.Valid);
    if (!c.Valid) {
      const std::wstring message = AnsiTextToWide(command->GetParamStr("Message"));
      EXPECT_NE(message.find(L"\"" + c.Pattern + L"\""), std::wstring::npos) << WideToUtf8(message);
      EXPECT_NE(message.find(L"Rule " + tokyo), std::wstring::npos) << WideToUtf8(message);
    }
    // Saved, the center's load publishes a valid pattern under the UTF-8 caption kind and leaves a
    // broken one out.
    ASSERT_EQ(RunCommand(Supports<IUIElement>(m.Root()), "SaveSettings")->GetResult(), UI_RESULT_HANDLED);
    CenterRules center;
    center.Folder.Write("WindowRules.ini", m.Folder.Read("WindowRules.ini"));
    center.Load(CenterDescription("", false, false, true));
    center.Root()->PrepareRules();
    const auto mapping = Publish(center);
    const std::string utf8 = WideToUtf8(c.Pattern);
    const bool published = std::string(mapping.begin(), mapping.end()).find(utf8) != std::string::npos;

    EXPECT_EQ(published, c.Valid);
  }
}

// Files written before names could hold more than the code page keep loading: their ANSI names
// are the keys they were, shown and saved as before.
TEST(RuleTexts, OlderFilesWithAnsiNamesLoadAndSaveAsBefore) {
  struct TCase {
    const char* What;
    std::string File;
  };
  const std::string rule = R"(<window_rule name="Caf)" + std::string("\xE9") +
                           R"( rule" type="WINDOWRULE"><params><param name="Enabled">-1</param></params>
      <conditions type="conditions"><content><condition name="DefaultCondition" type="condition"><criterions><content>
      <criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION"><params><param name="Enabled">-1</param>
      <param name="criterion_text">Notepad</param></params></criterion></content></criterions></condition></content>
      </conditions></window_rule>)";
  const TCase cases[] = {
      {"ANSI text", R"(<?xml version="1.0" encoding="windows-1252"?><BL><window_rules type="WINDOWRULES"><content>)" +
                        rule + "</content></window_rules></BL>"},
      {"UTF-8 text", R"(<?xml version="1.0" encoding="utf-8"?><BL><window_rules type="WINDOWRULES"><content>)" +
                         std::string(rule).replace(rule.find('\xE9'), 1, "\xC3\xA9") +
                         "</content></window_rules></BL>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    CenterRules m;
    m.Folder.Write("WindowRules.ini", c.File);
    m.Load(CenterDescription("", false, false, true));
    auto loaded = m.Rules()->GetContent()->GetItemByName("Caf\xE9 rule");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetParam("name", Variant()).AsWideString(), L"Caf\u00E9 rule");
    m.Root()->PrepareRules();
    hook::TRuleInfo info;
    Lookup(Publish(m), TWindow("Notepad"), info);
    ASSERT_TRUE(info.Name);
    EXPECT_EQ(*info.Name, "Caf\xE9 rule") << "the image holds the ANSI name as before";
    m.Root()->SetParam("Changed", Variant(true));
    ASSERT_EQ(RunCommand(Supports<IUIElement>(m.Root()), "SaveSettings")->GetResult(), UI_RESULT_HANDLED);
    const std::string saved = m.Folder.Read("WindowRules.ini");
    EXPECT_NE(saved.find("name=\"Caf\xC3\xA9 rule\""), std::string::npos) << saved;
  }
}

// A rules file that does not read as a document: the center is told which file and what is wrong
// in it, the file stays as it was, and the built-in rules (the system exclusions, the default rule)
// are published; once the file is mended the next load reads it.
TEST(RulesFile, AFileThatDoesNotReadIsReportedLeftAloneAndTheBuiltInRulesPublished) {
  const std::string good = R"(<BL><window_rules type="WINDOWRULES"><content>)"
                           R"(<window_rule name="Mended rule" type="WINDOWRULE"><params><param name="Enabled">-1</param>)"
                           R"(</params><conditions type="conditions"><content><condition name="DefaultCondition" )"
                           R"(type="condition"><criterions><content><criterion name="WINDOWCLASSNAMECRITERION" )"
                           R"(type="WINDOWCLASSNAMECRITERION"><params><param name="Enabled">-1</param><param )"
                           R"(name="criterion_text">Notepad</param></params></criterion></content></criterions>)"
                           R"(</condition></content></conditions></window_rule></content></window_rules></BL>)";
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  std::string utf16 = "\xFF\xFE";
  for (char c : good) utf16 += std::string{c, '\0'};
  utf16.pop_back();  // an odd length
  const std::string binary = LoadXmlFromBuffer(good)->GetBinaryText();
  const struct {
    const char* What;
    std::string Bytes;
    const char* Error;  // a part of the reported reading error
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "at line 1, column"},
      {"empty", "", "no element found"},
      {"NUL-filled", std::string(4096, '\0'), "no element found"},
      {"UTF-16 of an odd length", utf16, "XML parse error: syntax error at line 1"},
      {"200,000 deep", deep, "nested too deeply"},
      {"an out-of-range character reference", R"(<BL name="&#x110000;"/>)", "invalid character number"},
      {"a character reference to a surrogate", "<BL>&#xD800;</BL>", "invalid character number"},
      {"binary, truncated", binary.substr(0, binary.size() - 3), "Data reading error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    CenterRules m;
    std::vector<std::pair<std::string, std::string>> reported;
    const TUnreadableRulesFileReport previous =
        SetUnreadableRulesFileReport([&](const std::string& path, const std::string& error) {
          reported.emplace_back(path, error);
        });
    struct TPutBack {
      const TUnreadableRulesFileReport& Previous;
      ~TPutBack() { SetUnreadableRulesFileReport(Previous); }
    } putBack{previous};
    m.Folder.Write("WindowRules.ini", c.Bytes);
    m.Load(CenterDescription("", true, true, true));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, m.Folder.Config("WindowRules.ini"));
    EXPECT_NE(reported[0].second.find(c.Error), std::string::npos) << reported[0].second;
    EXPECT_EQ(m.Folder.Read("WindowRules.ini"), c.Bytes) << "the file is left as it was";
    ASSERT_NE(m.Root(), nullptr);
    EXPECT_TRUE(m.Root()->IsInitialized());
    EXPECT_EQ(m.Rules()->GetContent()->GetCount(), 0);
    m.Root()->PrepareRules();
    const auto mapping = Publish(m);
    hook::TRuleInfo info;
    Lookup(mapping, TProgramWindow("#32770", "C:\\Program Files\\Zelquar\\ZelquarConfig.exe"), info);
    EXPECT_EQ(info.RuleType, hook::rtExclusion) << "the system exclusions hold";
    Lookup(mapping, TWindow("Notepad"), info);
    EXPECT_EQ(info.RuleType, hook::rtDefault) << "the default rule applies";

    // Mended: the next load reads it and reports nothing.
    m.Folder.Write("WindowRules.ini", good);
    m.Load(CenterDescription("", true, true, true));
    EXPECT_EQ(reported.size(), 1u);
    m.Root()->PrepareRules();
    Lookup(Publish(m), TWindow("Notepad"), info);
    ASSERT_TRUE(info.Name);
    EXPECT_EQ(*info.Name, "Mended rule");
  }
}

TEST(RuleParamStrings, RulesAndTheDefaultRule) {
  CenterRules m;
  m.Load(CenterDescription("", true));
  auto rule = AddRule(m, "Notepad", {"Notepad", "", ""});
  const std::string full = RuleString(rule);
  EXPECT_EQ(full.rfind("\\window_rule_name={4E6F7465706164}\\action=", 0), 0u) << full.substr(0, 60);

  auto bare = AddRule(m, "Bare", {"X", "", ""});
  SetAll(bare->FindObject("actions"), "Enabled", Variant(false));
  SetAll(bare->FindObject("triggers"), "Enabled", Variant(false));
  // The automation trigger is published whatever its switch says.
  EXPECT_EQ(RuleString(bare), "\\window_rule_name={" + StrToHex("Bare") + "}\\trigger=AUTOMATIONTRIGGER{\\name=Automation}");

  // The default rule: "\Enabled=" + hex "1", the first time and from the cache.
  auto def = std::dynamic_pointer_cast<TDefaultWindowRule>(m.DefaultRule());
  const std::string first = def->GetParameterString();
  EXPECT_EQ(first.rfind("\\Enabled=31\\window_rule_name={" + StrToHex("DefaultWindowRule") + "}", 0), 0u);
  EXPECT_EQ(def->GetParameterString(), first);
  def->PrepareRule();
  EXPECT_EQ(def->GetParameterString(), first);
}

TEST(RuleParamStrings, TriggersAndAgents) {
  CenterRules m;
  m.Load(CenterDescription());
  auto rule = AddRule(m, "R", {"X", "", ""});
  auto buttons = rule->FindObject("triggers/CaptionButtons");
  auto agents = buttons->FindObject("agents");
  auto stayOnTop = agents->FindObject("StayOnTop");
  stayOnTop->AddParam("Caption", Variant(std::string("On {top} \\ = x")), 0);

  auto trigger = GetCCAgent(buttons);
  ASSERT_TRUE(trigger);
  const std::string text = trigger->GetParamString();
  EXPECT_EQ(text.rfind("CAPTIONBUTTONTRIGGER{\\name=CaptionButtons", 0), 0u);
  for (const char* never : {"\\Enabled=", "\\native_element=", "\\item_index="})
    EXPECT_EQ(text.find(never), std::string::npos) << never;
  EXPECT_NE(text.find("\\Caption=" + StrToHex("On {top} \\ = x")), std::string::npos);
  // Buttons by item index, the show-disabled agent (9999) last.
  const size_t alt = text.find("{\\name=AltMinimize"), top = text.find("{\\name=StayOnTop"),
               disabled = text.find("{\\name=ShowDisabledButtons");
  EXPECT_LT(alt, top);
  EXPECT_LT(top, disabled == std::string::npos ? text.size() : disabled);

  // A button of a foreign list (no native_element) is never published, also when enabled.
  stayOnTop->SetParam("native_element", Variant(false));
  EXPECT_EQ(trigger->GetParamString().find("{\\name=StayOnTop"), std::string::npos);

  // A trigger whose agents are all disabled is disabled itself.
  SetAll(agents, "Enabled", Variant(false));
  EXPECT_FALSE(trigger->IsEnabled());
  EXPECT_EQ(RuleString(rule).find("CAPTIONBUTTONTRIGGER"), std::string::npos);
}

// Every window key the built-in options switch on reaches an action of the default rule: its
// agent is published with the key; the center's own commands and the re-apply key have their own
// roads.
TEST(RuleParamStrings, EveryBuiltInWindowKeyHasItsAgentInTheDefaultRule) {
  CenterRules m;
  m.Load(R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <Options name="Options" type="Options" template="OptionsPredefinedStructure"/>
  <BL template="BLPredefinedStructure"/>
</App>)");
  const IBOMObjectPtr keys = m.App->FindObject("Options/HotKeys");
  ASSERT_TRUE(keys && !keys->ContentEmpty());
  auto trigger = GetCCAgent(m.App->FindObject("BL/DefaultWindowRule/triggers/HotKeys"));
  ASSERT_TRUE(trigger);
  const std::string text = trigger->GetParamString();
  int windowKeys = 0;
  for (int i = 0; i < keys->GetContent()->GetCount(); ++i) {
    const IBOMObjectPtr key = keys->GetContent()->GetItemAt(i);
    const bool windowKey = key->GetParamBool("Enabled", false) && !key->ParamExists("command_id") &&
                           key->GetName() != "ReapplyRule";
    if (!windowKey) continue;
    ++windowKeys;
    const size_t agent = text.find("{\\name=" + key->GetName() + "\\");
    ASSERT_NE(agent, std::string::npos) << key->GetName() << " has no agent";
    const size_t end = text.find("\\agent=", agent);
    const std::string own = text.substr(agent, end - agent);
    EXPECT_NE(own.find("\\hotkey=" + key->GetParamStr("hotkey")), std::string::npos) << key->GetName() << ": " << own;
  }
  EXPECT_EQ(windowKeys, 34) << "the built-in window keys";
}

TEST(RuleParamStrings, TheShowDisabledButtonListsTheDisabledButtonsOfTheOptions) {
  CenterRules m;
  m.Load(CenterDescription(R"(<CaptionButtons type="object"><content>
      <object name="WindowRollup"/><object name="StayOnTop"/><object name="SendToBottom"/></content></CaptionButtons>)"));
  auto rule = AddRule(m, "R", {"X", "", ""});
  const std::string text = GetCCAgent(rule->FindObject("triggers/CaptionButtons"))->GetParamString();
  const size_t group = text.find("\\agent={\\name=ShowDisabledButtons");
  ASSERT_NE(group, std::string::npos) << text;
  const std::string tail = text.substr(group);
  EXPECT_NE(tail.find("\\type=CAPTIONBUTTONGROUPAGENT"), std::string::npos);
  EXPECT_NE(tail.find("{\\name=WindowRollup"), std::string::npos);
  EXPECT_NE(tail.find("{\\name=SendToBottom"), std::string::npos);
  EXPECT_EQ(tail.find("{\\name=StayOnTop"), std::string::npos) << "enabled buttons are not in the group";
  EXPECT_EQ(tail.find("{\\name=AlignWindow"), std::string::npos) << "not named by the options";
}

// The special buttons as the configuration program saves them reach the hook library by their
// kinds: a separator the user added (saved as a button without an action) as a separator between
// its neighbours, the disabled buttons' button as a group, and the toggle button's switch.
TEST(RuleParamStrings, SeparatorGroupAndToggleSavedByTheProgramArePublished) {
  std::string saved, separator;
  {
    // The model's save, as the program runs it (the configuration program's own model class cannot
    // share this process with the center's).
    CenterRules program;
    program.Load(CenterDescription("", false, false, true));
    auto rule = program.AddRule("Buttons");
    ASSERT_TRUE(rule);
    auto buttons = rule->FindObject("triggers/CaptionButtons");
    auto agents = Supports<IUIElement>(buttons->FindObject("agents"));
    // Only the two buttons on (the disabled buttons' button stays, and last).
    for (int i = 0; i < agents->GetContent()->GetCount(); ++i)
      if (auto agent = agents->GetContent()->GetItemAt(i); agent->GetName() != "ShowDisabledButtons")
        agent->SetParam("Enabled", Variant(false));
    for (const char* name : {"StayOnTop", "WindowRollup"})
      agents->FindObject(name)->SetParam("Enabled", Variant(true));
    buttons->SetParam("toggle_button", Variant(true));
    const int before = agents->GetContent()->GetCount();
    auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "CreateNewElement"));
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, Variant>>
             {{"TemplatePath", Variant("CustomCaptionButtonsTemplates")},
              {"TemplateName", Variant("Separator")},
              {"CreatedElementType", Variant("CAPTIONBUTTONAGENT")}})
      command->AddParam(key, value, 0);
    agents->HandleCommand(command, agents);
    ASSERT_EQ(command->GetResult(), UI_RESULT_HANDLED);
    ASSERT_EQ(agents->GetContent()->GetCount(), before + 1);
    auto added = agents->GetContent()->GetItemAt(before);
    separator = added->GetName();
    added->SetParam("Enabled", Variant(true));
    // Between the two buttons.
    agents->FindObject("StayOnTop")->SetParam("item_index", Variant(0));
    added->SetParam("item_index", Variant(1));
    agents->FindObject("WindowRollup")->SetParam("item_index", Variant(2));
    program.Root()->SetParam("Changed", Variant(true));
    ASSERT_EQ(RunCommand(Supports<IUIElement>(program.Root()), "SaveSettings")->GetResult(), UI_RESULT_HANDLED);
    saved = program.Folder.Read("WindowRules.ini");
  }
  ASSERT_EQ(saved.find("CAPTIONBUTTONSEPARATOR"), std::string::npos) << "the program saves the plain form";

  CenterRules m;
  m.Folder.Write("WindowRules.ini", saved);
  m.Load(CenterDescription(R"(<CaptionButtons type="object"><content>
      <object name="WindowRollup"/><object name="StayOnTop"/><object name="SendToBottom"/></content></CaptionButtons>)",
                           false, false, true));
  auto rule = m.Root()->FindObject("window_rules/Buttons");
  ASSERT_TRUE(rule) << saved;
  const std::string text = GetCCAgent(rule->FindObject("triggers/CaptionButtons"))->GetParamString();
  SCOPED_TRACE(text);
  const size_t top = text.find("\\agent={\\name=StayOnTop"), gap = text.find("\\agent={\\name=" + separator + "\\"),
               rollup = text.find("\\agent={\\name=WindowRollup"), group = text.find("\\agent={\\name=ShowDisabledButtons");
  ASSERT_NE(gap, std::string::npos) << "the separator is published";
  EXPECT_LT(top, gap);
  EXPECT_LT(gap, rollup);
  const std::string own = text.substr(gap, rollup - gap);
  EXPECT_NE(own.find("\\type=CAPTIONBUTTONSEPARATOR"), std::string::npos) << own;
  ASSERT_NE(group, std::string::npos);
  EXPECT_NE(text.find("\\type=CAPTIONBUTTONGROUPAGENT", group), std::string::npos);
  EXPECT_NE(text.find("{\\name=SendToBottom", group), std::string::npos) << "the disabled button is in the group";
  EXPECT_NE(text.find("\\toggle_button=-1"), std::string::npos);

  // Switched off, the separator is not published; written by hand with its kind, it is as before.
  auto gapAgent = rule->FindObject("triggers/CaptionButtons/agents/" + separator);
  gapAgent->SetParam("Enabled", Variant(false));
  EXPECT_EQ(GetCCAgent(rule->FindObject("triggers/CaptionButtons"))->GetParamString().find("\\name=" + separator + "\\"),
            std::string::npos);
  gapAgent->SetParam("Enabled", Variant(true));
  gapAgent->AddParam("type", Variant(std::string("CAPTIONBUTTONSEPARATOR")), BOM_PARAM_STORED);
  const std::string typed = GetCCAgent(gapAgent)->GetParamString();
  ASSERT_NE(typed.find("\\type=CAPTIONBUTTONSEPARATOR"), std::string::npos) << typed;
  EXPECT_EQ(typed.find("CAPTIONBUTTONSEPARATOR"), typed.rfind("CAPTIONBUTTONSEPARATOR")) << "named once: " << typed;
}

TEST(RuleParamStrings, CustomAndCombinedAgents) {
  CenterRules m;
  m.Load(CenterDescription());
  auto rule = AddRule(m, "R", {"X", "", ""});
  auto agent = rule->FindObject("triggers/CaptionButtons/agents/StayOnTop");
  auto text = [&] { return GetCCAgent(agent)->GetParamString(); };
  agent->AddParam("Custom", Variant(true), 0);

  struct {
    const char* Action;
    const char* Kind;
    const char* Operation;
    std::string Expected;  // empty: nothing added
  } cases[] = {
      {"ResizeWindow", "next", "", "\\action_kind=concrete\\operation_name=RESIZEWINDOW\\transient=-1"},
      {"TransparentWindow", "next", "", "\\action_kind=concrete\\operation_name=TRANSPARENTON\\transient=-1\\level=1"},
      {"TransparentWindow", "concrete", "X", "\\level=1"},
      {"AlignWindow", "next", "MINE", "\\action_kind=concrete\\operation_name=MINE\\transient=-1"},
      {"StayOnTop", "concrete", "", ""},
  };
  for (const auto& c : cases) {
    agent->SetParam("action_name", Variant(std::string(c.Action)));
    agent->SetParam("action_kind", Variant(std::string(c.Kind)));
    agent->SetParam("operation_name", Variant(std::string(c.Operation)));
    const std::string s = text();
    EXPECT_EQ(s.substr(s.size() - 1 - c.Expected.size()), c.Expected + "}") << c.Action << " " << c.Kind;
  }
  agent->SetParam("action_name", Variant(std::string("StayOnTop")));
  agent->SetParam("action_kind", Variant(std::string("next")));
  agent->SetParam("operation_name", Variant(std::string()));
  try {
    text();
    ADD_FAILURE() << "no default operation for StayOnTop";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "<CAPTIONBUTTONAGENT.StayOnTop> Custom agent operation could not be empty, automatic substitution "
              "failed: unknown action StayOnTop  (context: " +
                  agent->GetPath() + ").");
  }
  agent->DeleteParam("Custom");

  // Combined agents: slots by item index, -1 and outsiders left out.
  auto owner = std::dynamic_pointer_cast<TBOMObject>(agent);
  auto combined = owner->CreateSubObject("COMBOAGENTS", "agents");
  ASSERT_TRUE(combined);
  const struct {
    const char* Name;
    int Index;
  } parts[] = {{"Second", 1}, {"First", 0}, {"Never", -1}, {"Outside", 7}};
  for (const auto& p : parts) {
    auto item = CreateBOMObject("agent", p.Name);
    item->AddParam("Enabled", Variant(true), BOM_PARAM_STORED);
    item->AddParam("action_name", Variant(std::string("StayOnTop")), BOM_PARAM_STORED);
    item->AddParam("item_index", Variant(p.Index), 0);
    combined->GetContent()->Add(item);
    Supports<IBOMObjectSlave>(item)->Initialize(Supports<IBOMObjectOwner>(combined));
  }
  const std::string s = text();
  const size_t at = s.find("\\combo_agent={");
  ASSERT_NE(at, std::string::npos) << s;
  SCOPED_TRACE(s);
  const std::string combo = s.substr(at);
  EXPECT_LT(combo.find("\\name=First"), combo.find("\\name=Second"));
  EXPECT_EQ(combo.find("Never"), std::string::npos);
  EXPECT_EQ(combo.find("Outside"), std::string::npos);
}

// A custom hot key and a custom click of the kind "combination" publish their steps.
TEST(RuleParamStrings, CustomHotKeysAndClicksOfACombinationCarryTheirSteps) {
  const std::string steps = R"(<agents type="COMBOAGENTS"><content>
      <agent name="S1"><params><param name="Enabled">-1</param><param name="action_name">StayOnTop</param><param name="item_index">0</param></params></agent>
      <agent name="S2"><params><param name="Enabled">-1</param><param name="action_name">WindowRollup</param><param name="item_index">1</param></params></agent>
    </content></agents>)";
  const std::string item = R"(<params><param name="Custom"></param><param name="Enabled">-1</param><param name="action_name">ComboAction</param><param name="action_kind">concrete</param><param name="operation_name">COMBOACTION</param><param name="transient">-1</param>)";
  CenterRules m;
  m.Load(CenterDescription(R"(<HotKeys type="HOTKEYSTRIGGEROPTIONS"><params><param name="Enabled">-1</param></params><content>
      <object name="custom_hotkey_1" type="HOTKEYSTRIGGEROPTIONSITEM">)" + item + R"(<param name="hotkey">Ctrl+Alt+75</param></params>)" + steps + R"(</object></content></HotKeys>
    <Mouse type="MOUSEOPTIONS"><params><param name="Enabled">-1</param></params><content>
      <object name="Custom Mouse Click_1" type="MOUSEOPTIONSITEM">)" + item + R"(<param name="hot_spot">2</param><param name="modifiers">10</param></params>)" + steps + R"(</object></content></Mouse>)"));
  const std::string text = RuleString(AddRule(m, "R", {"X", "", ""}));
  for (const char* trigger : {"\\trigger=HOTKEYSTRIGGER{", "\\trigger=WMNCHITTESTMESSAGETRIGGER{"}) {
    SCOPED_TRACE(trigger);
    const size_t at = text.find(trigger);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t agent = text.find("\\action_name=ComboAction", at);
    ASSERT_NE(agent, std::string::npos) << text.substr(at, 400);
    const size_t end = text.find("\\trigger=", at + 1);
    const std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t combo = part.find("\\combo_agent={\\agent=");
    ASSERT_NE(combo, std::string::npos) << part;
    EXPECT_LT(part.find("StayOnTop", combo), part.find("WindowRollup", combo)) << part;
  }
}

TEST(RuleParamStrings, OptionsDecideTheCentersTriggers) {
  const std::string hotKeysOff = R"(<HotKeys type="object"><params><param name="Enabled">0</param></params>
      <content><object name="StayOnTop"><params><param name="Enabled">-1</param><param name="hotkey">Ctrl+F1</param></params></object></content></HotKeys>)";
  const std::string hotKeysOn = R"(<HotKeys type="object"><params><param name="Enabled">-1</param></params>
      <content><object name="StayOnTop"><params><param name="Enabled">-1</param><param name="hotkey">Ctrl+F1</param></params></object></content></HotKeys>)";
  {
    CenterRules m;
    m.Load(CenterDescription(hotKeysOff));
    EXPECT_EQ(RuleString(AddRule(m, "R", {"X", "", ""})).find("HOTKEYSTRIGGER"), std::string::npos);
  }
  CenterRules m;
  m.Load(CenterDescription(hotKeysOn + R"(<WindowMenu type="object"><content>
      <object name="SendToBottom"/><object name="StayOnTop"/></content></WindowMenu>)"));
  auto rule = AddRule(m, "R", {"X", "", ""});
  const std::string text = RuleString(rule);
  // The hot key takes the caption button's string, with its key before the closing brace.
  const size_t hotKeys = text.find("\\trigger=HOTKEYSTRIGGER{");
  ASSERT_NE(hotKeys, std::string::npos) << text;
  EXPECT_NE(text.find("\\agent={\\name=StayOnTop\\action_kind=next\\operation_name=\\IconName=\\IconValue="
                      "\\action_name=StayOnTop\\hotkey=Ctrl+F1}",
                      hotKeys),
            std::string::npos)
      << text.substr(hotKeys, 300);
  // Window-menu items that the options name come first, in the options' order.
  const size_t menu = text.find("\\trigger=WINDOWMENUTRIGGER{");
  ASSERT_NE(menu, std::string::npos);
  const std::string menuText = text.substr(menu, text.find("\\trigger=", menu + 1) - menu);
  const size_t bottom = menuText.find("{\\name=SendToBottom"), top = menuText.find("{\\name=StayOnTop"),
               alt = menuText.find("{\\name=AltMinimize");
  if (bottom != std::string::npos) {
    EXPECT_LT(bottom, top);
  }
  EXPECT_LT(top, alt);
  EXPECT_NE(menuText.find("\\Caption=" + StrToHex(GetLanguageString("WMT_Options", ""))), std::string::npos);
}

TEST(RuleParamStrings, TheBuiltInTriggerText) {
  EXPECT_EQ(BuildBuiltInTriggerText(false, false, false, "0"), "");
  EXPECT_EQ(BuildBuiltInTriggerText(false, true, false, "0"),
            "\\trigger=RULESETTINGSWMTRIGGER{\\agent={\\name=QuickSettings\\action_name=QuickSettings}}");
  EXPECT_EQ(BuildBuiltInTriggerText(false, false, true, "Ctrl+R"),
            "\\trigger=RULESETTINGSHKTRIGGER{\\name=HotKeys\\agent={\\name=REAPPLYRULE\\action_name=RuleSettings"
            "\\operation_name=REAPPLYRULE\\action_kind=concrete\\hotkey=Ctrl+R}}");
  // Hot keys switched off as a whole: no re-apply trigger, whatever the item says.
  CenterRules m;
  m.Load(CenterDescription(R"(<HotKeys type="object"><params><param name="Enabled">0</param></params>
      <content><object name="ReapplyRule"><params><param name="Enabled">-1</param><param name="hotkey">Ctrl+R</param></params></object></content></HotKeys>)"));
  EXPECT_EQ(m.Root()->GetBuiltInTriggerText(), "");
}

TEST(RuleParamStrings, AValueCannotInjectPairs) {
  struct {
    std::string Value;
    std::string Expected;
  } cases[] = {
      {"plain", "\\k=plain"},
      {"C:\\Tools\\a.exe", "\\k={C:\\Tools\\a.exe}"},
      {"{\\a=1\\b=2}", "\\k={\\a=1\\b=2}"},
      {"x}\\Enabled=31{", ""},  // braced it would still close early: left out
      {"a{b", ""},
      {"a=b", "\\k=a=b"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParamPair("k", c.Value), c.Expected) << c.Value;

  CenterRules m;
  m.Load(CenterDescription(R"(<HotKeys type="object"><params><param name="Enabled">-1</param></params>
      <content><object name="StayOnTop"><params><param name="Enabled">-1</param><param name="hotkey">Ctrl+F1</param></params></object></content></HotKeys>)"));
  auto rule = AddRule(m, "R", {"X", "", ""});
  auto hotKey = rule->FindObject("triggers/HotKeys/agents/StayOnTop");
  ASSERT_TRUE(hotKey);
  hotKey->AddParam("params_to_override", Variant(std::string("}\\trigger=EVIL{")), 0);
  const std::string evil = GetCCAgent(hotKey)->GetParamString();
  EXPECT_EQ(evil.find("EVIL"), std::string::npos);
  EXPECT_TRUE(BracesBalance(evil));
  hotKey->SetParam("params_to_override", Variant(std::string("\\show_hint=0")));
  const std::string good = GetCCAgent(hotKey)->GetParamString();
  EXPECT_EQ(good.substr(good.size() - 13), "\\show_hint=0}");
}

TEST(RuleParamStrings, TheAutomationRequestAndTheInactiveTransparencyLag) {
  EXPECT_EQ(AutomationRequestText("MoveToMonitor", "MOVETOMONITOR", {{"monitor_index", "2"}, {"monitor_indexing_mode", ""}}),
            "MESSAGEAGENT{\\action_name=MoveToMonitor\\action_kind=concrete\\operation_name=MOVETOMONITOR"
            "\\monitor_index=2\\monitor_indexing_mode=}");
  CenterRules m;
  m.Load(CenterDescription());
  struct {
    bool Enabled;
    int Interval;
    int Expected;
  } cases[] = {{false, 500, 10}, {true, 3, 10}, {true, 700, 700}};
  for (const auto& c : cases) {
    auto agent = CreateBOMObject("TRANSPARENTWINDOWONINACTIVATEAGENT", "T");
    agent->SetParam("lag_enabled", Variant(c.Enabled));
    agent->SetParam("lag_interval", Variant(c.Interval));
    Supports<IBOMObjectSlave>(agent)->Initialize(nullptr);
    EXPECT_TRUE(agent->GetParamBool("lag_enabled", false));
    EXPECT_EQ(agent->GetParamInt("lag_interval", 0), c.Expected);
  }
}

// ---- The names the hook library creates items by ----

// Every action and trigger that a parameter string can name ("\\action=TYPE{", "\\trigger=TYPE{")
// is one the hook library registers, and every action or trigger the library registers is one the
// model writes (the rule-settings triggers come from the built-in trigger text): a rename on one
// side only shows here, not as buttons that silently never appear.
TEST(RuleParamStrings, ActionAndTriggerTypeNamesAreTheHookLibrarysAndViceVersa) {
  RegisterWindowRuleModelClasses();
  std::set<std::string> hook;
  for (const auto name : hook::kItemTypeNames) hook.insert(std::string(name));
  for (const auto name : hook::kRuleSettingsTypeNames) hook.insert(std::string(name));
  std::set<std::string> written;
  for (const auto& name : RuleModelTypeNames()) {
    auto object = CreateBOMObject(name, "probe");
    if (std::dynamic_pointer_cast<TAction>(object) || std::dynamic_pointer_cast<TTrigger>(object)) {
      written.insert(name);
      EXPECT_TRUE(hook.count(name)) << name << " is written but the hook library creates nothing by it";
    }
  }
  EXPECT_GE(written.size(), 30u) << "the model's classes were not found";
  const std::set<std::string> builtIn = {"RULESETTINGSWMTRIGGER", "RULESETTINGSHKTRIGGER"};
  for (const auto& name : hook) {
    const bool actionOrTrigger = name.ends_with("ACTION") || name.ends_with("TRIGGER");
    if (actionOrTrigger && !builtIn.count(name)) {
      EXPECT_TRUE(written.count(name)) << name << " is registered by the hook library but no model class writes it";
    }
  }
}

// ---- Preparing the model ----

TEST(RulePreparation, RulesKeepTheirStringsAndLetGoOfTheRest) {
  CenterRules m;
  m.Load(CenterDescription());
  auto kept = AddRule(m, "Kept", {"A", "", ""});
  AddRule(m, "Dropped", {"B", "", ""})->SetParam("Enabled", Variant(false));
  const std::string before = RuleString(kept);
  const auto imageBefore = Publish(m);
  m.Root()->PrepareRules();
  EXPECT_EQ(m.Rules()->GetContent()->GetCount(), 1);
  EXPECT_EQ(kept->FindObject("actions"), nullptr);
  EXPECT_EQ(kept->FindObject("triggers"), nullptr);
  EXPECT_EQ(RuleString(kept), before);
  EXPECT_EQ(Publish(m), imageBefore) << "the disabled rule was never written anyway";
  // Prepared rules are written once and copied into every later image, beside a skin text read
  // afresh each time.
  EXPECT_EQ(Publish(m), imageBefore);
  SetRuleImageSkinTextSource([] { return std::string("new skin"); });
  const auto withSkin = Publish(m);
  SetRuleImageSkinTextSource(nullptr);
  TOddMapping odd(withSkin);
  EXPECT_EQ(hook::GetRuleImageSkin(odd.Image()), "new skin");
  hook::TRuleInfo info;
  EXPECT_EQ(Lookup(withSkin, TWindow("A"), info), Lookup(imageBefore, TWindow("A"), info));
  EXPECT_EQ(info.Name, std::optional<std::string>("Kept"));
}

// The skins that the published rules' caption buttons name are made ready while the rules are
// prepared, each once, before any image is planned: a skin made at an image's size query instead
// is missing from the images before it, and one made between the size query and the write breaks
// the image. Only what an image sends counts: a rule that keeps the default skin, a disabled rule
// and buttons that are all switched off name none.
TEST(RulePreparation, TheSkinsThatThePublishedButtonsNameAreMadeReadyBeforeAnyImage) {
  struct TCase {
    const char* Rule;
    const char* Skin;
    bool UseDefault, RuleEnabled, ButtonsOn;
  } const cases[] = {
      {"Own skin", "Office2007_Blue", false, true, true},
      {"Same skin, other case", "OFFICE2007_BLUE", false, true, true},
      {"Keeps the default", "Kept_Default", true, true, true},
      {"Disabled rule", "Disabled_Rule", false, false, true},
      {"Buttons off", "Buttons_Off", false, true, false},
      {"Second skin", "Vista_Black", false, true, true},
  };
  // Stored as the center loads them (it prepares the rules it has just read).
  std::vector<std::string> rules;
  for (const auto& c : cases) {
    std::string rule = zqtest::WindowRuleXml(c.Rule, c.Rule, {{"StayOnTop", c.ButtonsOn, {}}});
    const std::string trigger = R"(type="CAPTIONBUTTONTRIGGER">
              <params>)";
    rule.insert(rule.find(trigger) + trigger.size(), std::string(R"(<param name="skin">)") + c.Skin +
                                                         R"(</param><param name="use_default_skin">)" +
                                                         (c.UseDefault ? "-1" : "0") + "</param>");
    if (!c.RuleEnabled) rule.replace(rule.find(R"(<param name="Enabled">-1)"), 24, R"(<param name="Enabled">0)");
    rules.push_back(rule);
  }
  std::string file = zqtest::RulesFileXml(rules);
  file.insert(file.find("<BL>") + 4, R"(
  <DefaultWindowRule type="DEFAULTWINDOWRULE"><params><param name="Enabled">-1</param></params>
    <triggers><content><trigger name="CaptionButtons" type="CAPTIONBUTTONTRIGGER"><params>
      <param name="skin">Default_Rule_Skin</param><param name="use_default_skin">0</param></params></trigger></content></triggers>
  </DefaultWindowRule>)");
  CenterRules m;
  m.Folder.Write("WindowRules.ini", file);
  m.Load(CenterDescription(R"(<CaptionButtons type="object"><params>
      <param name="use_default_skin">0</param><param name="skin">Options_Skin</param></params></CaptionButtons>)",
                           true, false, true));
  ASSERT_EQ(m.Rules()->GetContent()->GetCount(), int(std::size(cases)));

  // The pool as the center's: the skin text lists the managers made so far.
  std::vector<std::string> made;
  int calls = 0;
  SetRuleImageSkinPreparer([&](const std::vector<std::string>& names) {
    ++calls;
    for (const auto& name : names) made.push_back(name);
  });
  SetRuleImageSkinTextSource([&] {
    std::string text;
    for (const auto& name : made) text += name + ";";
    return text;
  });
  m.Root()->PrepareRules();
  const auto image = Publish(m);
  SetRuleImageSkinPreparer(nullptr);
  SetRuleImageSkinTextSource(nullptr);

  EXPECT_EQ(calls, 1);
  std::multiset<std::string> upper;
  for (const auto& name : made) upper.insert(AsciiUpperCase(name));
  EXPECT_EQ(upper, (std::multiset<std::string>{"OFFICE2007_BLUE", "VISTA_BLACK", "DEFAULT_RULE_SKIN", "OPTIONS_SKIN"}));
  TOddMapping odd(image);
  const std::string skinText = hook::GetRuleImageSkin(odd.Image());
  for (const auto& name : made) EXPECT_NE(skinText.find(name + ";"), std::string::npos) << name;

  // A rule set that names no skin of its own asks for nothing.
  CenterRules plain;
  plain.Load(CenterDescription());
  AddRule(plain, "Plain", {"Plain", "", ""});
  calls = 0;
  SetRuleImageSkinPreparer([&](const std::vector<std::string>&) { ++calls; });
  plain.Root()->PrepareRules();
  SetRuleImageSkinPreparer(nullptr);
  EXPECT_EQ(calls, 0);
}

// Makes the copy of every item below the object that still is its template's.
void ReachEverything(const IBOMObjectPtr& object) {
  if (!object) return;
  for (const auto& list : {object->GetSubObjects(), object->ContentEmpty() ? nullptr : object->GetContent()})
    for (int i = 0; list && i < list->GetCount(); ++i) ReachEverything(list->GetItemAt(i));
}

// The center's model over a stored rules file under a real old options file, as the center loads
// them (not yet prepared).
constexpr char kStoredRulesDescription[] = R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <Options name="Options" type="Options" template="OptionsPredefinedStructure" ownstorage="\file=options.ini"/>
  <BL template="BLPredefinedStructure" ownstorage="\file=WindowRules.ini"/>
</App>)";

void LoadStoredRules(CenterRules& m, const std::string& rules) {
  m.Folder.Write("options.ini", omtest::ReadWholeFile(omtest::SourcePath("tests/objectmodel/fixtures/old_options.ini")));
  m.Folder.Write("WindowRules.ini", rules);
  m.Load(kStoredRulesDescription);
}

// The parts of the rule strings that rules share with their templates are built once per load,
// and the image is the very one that rules copied whole before their strings are built write:
// stored rules files under a real options file, with macros numbered in the order they are
// registered (a part that registers one is built for every rule) and icons made for the actions
// that change them.
TEST(RulePreparation, SharedPartsOfTheRuleStringsWriteTheImageOfRulesCopiedWhole) {
  // Rules that store nothing of their actions and triggers share both lists whole with the
  // template: the lists' parts are taken from the first rule, the icons its icon-changing action
  // made named again for each rule.
  std::string untouched = R"(<BL version="8.15"><window_rules type="WINDOWRULES"><content>)";
  for (int r = 0; r < 3; ++r)
    untouched += R"(<window_rule name="Rule )" + std::to_string(r) +
                 R"(" type="WINDOWRULE"><conditions><content><condition name="DefaultCondition"><criterions>)"
                 R"(<content><criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION"><params>)"
                 R"(<param name="criterion_text">Class)" +
                 std::to_string(r) + R"(</param></params></criterion></content></criterions></condition>)"
                 R"(</content></conditions></window_rule>)";
  untouched += "</content></window_rules></BL>";
  const struct {
    const char* File;  // or the text below
    bool Reuses;  // a file of one rule has nothing to share
    std::string Text;
  } files[] = {{"tests/model/fixtures/saved_200_rules.ini", true, {}},
               {"tests/model/fixtures/saved_sample_WindowRules.ini", false, {}},
               {"tests/objectmodel/fixtures/old_WindowRules.ini", true, {}},
               {"rules without actions and triggers", true, untouched}};
  uint32_t macros = 0;
  SetMacroRegistrar([&](const std::string&, const TMacroHolder&) { return ++macros; });
  SetActionIconLoader([](const std::string&) {
    TActionIcons icons;
    icons.Big = 1;
    icons.Small = 2;
    return icons;
  });
  for (const auto& [file, reuses, text] : files) {
    SCOPED_TRACE(file);
    const std::string rules = text.empty() ? omtest::ReadWholeFile(omtest::SourcePath(file)) : text;
    ASSERT_FALSE(rules.empty());
    auto publish = [&](bool copiedWhole, size_t& reused) {
      macros = 0;
      CenterRules m;
      LoadStoredRules(m, rules);
      EXPECT_GT(m.Rules()->GetContent()->GetCount(), 0);
      if (copiedWhole) ReachEverything(m.Root());
      const TRuleStringSharing sharing;
      m.Root()->PrepareRules();
      reused = sharing.Reused();
      return std::make_pair(Publish(m), macros);
    };
    size_t reusedWhole = 0, reusedShared = 0;
    const auto whole = publish(true, reusedWhole);
    const auto shared = publish(false, reusedShared);
    EXPECT_EQ(reusedWhole, 0u);
    EXPECT_EQ(reusedShared > 0, reuses);
    EXPECT_EQ(shared.second, whole.second) << "macros registered";
    ASSERT_EQ(shared.first.size(), whole.first.size());
    EXPECT_TRUE(shared.first == whole.first);
    if (!text.empty()) {
      // The second and third rules build no part of either list.
      CenterRules m;
      LoadStoredRules(m, rules);
      const auto rule = m.Rules()->GetContent()->GetItemAt(0);
      size_t items = 0;
      for (const char* name : {"actions", "triggers"})
        if (const auto list = rule->FindObject(name); list && !list->ContentEmpty())
          items += static_cast<size_t>(list->GetContent()->GetCount());
      EXPECT_GT(items, 0u);
      EXPECT_EQ(reusedShared, 2 * items);
    }
  }
  SetMacroRegistrar(nullptr);
  SetActionIconLoader(nullptr);
}

// The images of stored rules files, pinned by size and check value: a change in how the model
// walks or shares its lists while publishing must leave every byte as it was. Each file is
// published walking the freshly loaded model, and prepared as the center publishes it (the first
// image after the load and the one copied from the kept blocks).
TEST(RulePreparation, ThePublishedImagesOfStoredRulesFilesStayByteForByte) {
  const struct {
    const char* File;
    size_t Size;
    uint32_t Crc;
  } files[] = {{"tests/model/fixtures/saved_200_rules.ini", 76191, 0xFD70855B},
               {"tests/model/fixtures/saved_sample_WindowRules.ini", 37627, 0x613052A4},
               {"tests/objectmodel/fixtures/old_WindowRules.ini", 42221, 0xB4C021CA}};
  uint32_t macros = 0;
  SetMacroRegistrar([&](const std::string&, const TMacroHolder&) { return ++macros; });
  SetActionIconLoader([](const std::string& source) {
    TActionIcons icons;
    icons.Big = StrCrc32(source);
    icons.Small = icons.Big ^ 1;
    return icons;
  });
  auto crc = [](const std::vector<uint8_t>& bytes) { return BufCrc32(bytes.data(), bytes.size(), 0); };
  for (const auto& f : files) {
    SCOPED_TRACE(f.File);
    const std::string rules = omtest::ReadWholeFile(omtest::SourcePath(f.File));
    ASSERT_FALSE(rules.empty());
    {
      macros = 0;
      CenterRules m;
      LoadStoredRules(m, rules);
      const auto walked = Publish(m);
      EXPECT_EQ(walked.size(), f.Size);
      EXPECT_EQ(crc(walked), f.Crc);
    }
    macros = 0;
    CenterRules m;
    LoadStoredRules(m, rules);
    m.Root()->PrepareRules();
    const auto first = Publish(m);
    EXPECT_EQ(first.size(), f.Size);
    EXPECT_EQ(crc(first), f.Crc);
    EXPECT_TRUE(Publish(m) == first) << "published again from the kept blocks";
  }
  SetMacroRegistrar(nullptr);
  SetActionIconLoader(nullptr);
}

// Every criterion matches: MatchRule then yields any rule's parameter string.
struct TAnyWindow : hook::IRuleWindowMatcher {
  bool MatchCaption(std::string_view, int) const override { return true; }
  bool MatchFileName(std::string_view) const override { return true; }
  bool MatchClassName(std::string_view) const override { return true; }
};

// Most of the rules' strings are parts they share (their templates' actions and triggers, with
// the same translated texts): the image holds each such text once, and every rule still reads its
// whole string and check value.
TEST(RulePreparation, TextsThatRulesShareAreWrittenOnceAndEveryRuleReadsItsWholeString) {
  CenterRules m;
  LoadStoredRules(m, omtest::ReadWholeFile(omtest::SourcePath("tests/model/fixtures/saved_200_rules.ini")));
  m.Root()->PrepareRules();
  const auto mapping = Publish(m);
  const TOddMapping odd(mapping);
  const hook::TRuleImage image = odd.Image();

  size_t strings = 0, rules = 0;
  const int32_t count = ri::ReadInt32(image.Data + ri::kListCountOffset);
  size_t block = static_cast<size_t>(ri::ReadInt32(image.Data + ri::kSizeOffset));
  for (int32_t i = 0; i < count; ++i, block += static_cast<size_t>(ri::ReadInt32(image.Data + block + ri::kNextOffset))) {
    const int32_t kind = ri::ReadInt32(image.Data + block);
    if (kind != ri::kRule && kind != ri::kDefaultRule) continue;
    hook::TRuleInfo info;
    const std::string params = hook::MatchRule(image, block, TAnyWindow(), info);
    ASSERT_TRUE(info.Name);
    SCOPED_TRACE(*info.Name);
    const auto rule = kind == ri::kRule ? m.App->FindObject("BL/window_rules/" + *info.Name) : m.DefaultRule();
    ASSERT_NE(rule, nullptr);
    const std::string whole = RuleString(rule);
    EXPECT_EQ(params, whole);
    EXPECT_EQ(info.ParamsCRC, StrCrc32(whole));
    strings += whole.size();
    ++rules;
  }
  EXPECT_GT(rules, 150u);
  EXPECT_LT(mapping.size() * 10, strings) << "the shared texts are written once, not once a rule";
}

TEST(RulePreparation, TheCenterLoadsTheActionsTriggersAndConditionsOfEnabledRulesOnly) {
  CenterRules m;
  m.Load(CenterDescription());
  for (const bool enabled : {true, false}) {
    auto rule = m.AddRule(enabled ? "On" : "Off");
    ASSERT_NE(rule, nullptr);
    LoadObjectFromString(rule, std::string(R"(<object><params><param name="Enabled">)") + (enabled ? "-1" : "0") +
                                   R"(</param><param name="description">stored</param></params>
      <conditions><content><condition name="DefaultCondition"><criterions><content>
        <criterion name="WINDOWCLASSNAMECRITERION"><params><param name="criterion_text">Stored</param></params></criterion>
      </content></criterions></condition></content></conditions></object>)");
    EXPECT_EQ(rule->GetParamStr("description"), "stored") << "parameters load either way";
    EXPECT_EQ(rule->FindObject("conditions/DefaultCondition/criterions/WINDOWCLASSNAMECRITERION")
                  ->GetParamStr("criterion_text"),
              enabled ? "Stored" : "")
        << enabled;
  }
}

// The center sorts its rules before they are initialized: each rule's matcher is built once for
// the whole sort, not at every comparison, and nothing after the load builds it again until the
// rule changes.
TEST(RulePreparation, TheLoadBuildsEachRulesMatcherOnce) {
  const std::string rules = omtest::ReadWholeFile(omtest::SourcePath("tests/model/fixtures/saved_200_rules.ini"));
  CenterRules m;
  const uint64_t before = TWindowRule::MatcherBuilds();
  LoadStoredRules(m, rules);
  const int count = m.Rules()->GetContent()->GetCount();
  ASSERT_GE(count, 200);
  const uint64_t afterLoad = TWindowRule::MatcherBuilds() - before;
  EXPECT_LE(afterLoad, 2u * count) << "once for the sort and at most once more when active";
  m.Root()->PrepareRules();
  Publish(m);
  Publish(m);
  EXPECT_LE(TWindowRule::MatcherBuilds() - before, 2u * count);
}

TEST(RulePreparation, RulesAreOrderedByPriorityThenLoadedPosition) {
  CenterRules m;
  m.Load(CenterDescription());
  AddRule(m, "Class", {"A", "", ""});
  AddRule(m, "Class and caption", {"A", "", "T"});
  AddRule(m, "Class again", {"B", "", ""});
  AddRule(m, "File", {"", "x.exe", ""});
  m.Root()->SortRulesByPriority();
  std::vector<std::string> names;
  auto content = m.Rules()->GetContent();
  for (int i = 0; i < content->GetCount(); ++i) names.push_back(content->GetItemAt(i)->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Class and caption", "Class", "Class again", "File"}));
  EXPECT_EQ(content->GetItemAt(1)->GetParamInt("item_index", -1), 0);
  EXPECT_FALSE(content->GetItemAt(1)->IsParamStored("item_index"));
}

}  // namespace

// ---- The center's options ----

namespace {

TEST(CenterOptions, RegistryValuesAreWrittenAtOnceAndPluginValuesReReadAfterANotice) {
  CenterRules m;
  int reads = 0;
  auto read = ModelServices().RegistryRead;
  ModelServices().RegistryRead = [&reads, read](bool machine, const std::string& key, const std::string& name,
                                                TRegistryValue& value) {
    if (name == "Enabled") ++reads;
    return read(machine, key, name, value);
  };
  m.Load(CenterDescription(R"(<Registry type="REGISTRYOPTIONS"><content>
      <object name="Language" type="REGISTRYOPTIONSITEM" ParamType="String"/>
      <object name="PluginsOptions" type="PLUGINSOPTIONS"><content>
        <object name="EventLogger" type="PLUGINOPTIONS"><content>
          <object name="Enabled" type="PLUGINOPTIONS" ParamType="Bool"/>
        </content></object></content></object></content></Registry>)"));
  auto language = m.App->FindObject("Options/Registry/Language");
  ASSERT_TRUE(language);
  language->SetParam("ParamValue", Variant(std::string("de")));
  TRegistryValue stored;
  ASSERT_TRUE(ModelServices().RegistryRead(false, "SOFTWARE\\Velmora Tools\\Zelquar", "Language", stored))
      << "written without force_update";
  EXPECT_EQ(stored.Text, "de");

  auto enabled = m.App->FindObject("Options/Registry/PluginsOptions/EventLogger/Enabled");
  ASSERT_TRUE(enabled);
  reads = 0;
  enabled->GetParam("ParamValue", Variant(false));
  EXPECT_EQ(reads, 0) << "no notice, no read";
  enabled->Notify(15, 0, std::string());
  enabled->GetParam("ParamValue", Variant(false));
  Variant value;
  enabled->FindParam("ParamValue", value);
  EXPECT_EQ(reads, 1) << "one read after one notice";
}

}  // namespace

// ---- Reloading the rules file ----

namespace reload {

constexpr char kRootElement[] = R"(<BL template="BLPredefinedStructure" ownstorage="\file=WindowRules.ini"/>)";

std::string Description() {
  return R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <Options type="object"/>
  )" + std::string(kRootElement) + "\n</App>";
}

struct TStoredRule {
  std::string Name, Class;
  std::string Icon = "";
};

// A rules file as the configuration program writes it: each rule with its own class criterion,
// an icon taken from a file when Icon is set.
std::string RulesFile(const std::vector<TStoredRule>& rules) {
  std::string text = R"(<BL version="8.15"><window_rules type="WINDOWRULES"><content>)";
  for (const auto& r : rules) {
    text += R"(<window_rule name=")" + r.Name + R"(" type="WINDOWRULE">)";
    if (!r.Icon.empty())
      text += R"(<actions><content><action name="ChangeWindowIcon"><params><param name="new_window_icon">)" + r.Icon +
              "</param></params></action></content></actions>";
    text += R"(<conditions><content><condition name="DefaultCondition"><criterions><content>)"
            R"(<criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION"><params>)"
            R"(<param name="criterion_text">)" +
            r.Class + "</param></params></criterion></content></criterions></condition></content></conditions></window_rule>";
  }
  return text + "</content></window_rules></BL>";
}

// The center's first load: the description, then the rules prepared for publishing.
void LoadAsTheCenterStarts(CenterRules& m) {
  m.Load(Description());
  m.Root()->PrepareRules();
}

// The center's reload of the rules alone: the old root finalized and, with a pool, its unchanged
// rules offered to the new load; the new root initialized and prepared.
void ReloadAsTheCenter(CenterRules& m, TPreparedRulePool& pool) {
  auto subObjects = m.App->GetSubObjects();
  if (auto old = subObjects->GetItemByName("BL")) {
    Supports<IBOMObjectSlave>(old)->Finalize();
    pool.TakeFrom(old);
    Supports<IBOMPersistObject>(old)->Clear();
    subObjects->Delete(Variant(std::string("BL")));
  }
  auto root = CreateBOMObject("BL", "BL");
  ASSERT_TRUE(subObjects->Add(root));
  {
    const TPreparedRuleOffer offer(pool);
    LoadObjectFromString(root, kRootElement);
  }
  Supports<IBOMObjectSlave>(root)->Initialize(std::dynamic_pointer_cast<IBOMObjectOwner>(m.App));
  m.Root()->PrepareRules();
}

}  // namespace reload

TEST(RuleReload, UnchangedRulesAreTakenOverAndTheImageIsTheOneAFreshLoadWrites) {
  using reload::TStoredRule;
  const std::string fileIcon = R"(\icon={\type=file\storage={\name=C:\Icons\a.ico\index=0}})";
  int fileIconLoads = 0;
  SetActionIconLoader([&](const std::string& source) {
    TActionIcons icons;
    if (source.find("a.ico") == std::string::npos) return icons;
    ++fileIconLoads;
    icons.Big = 7;
    icons.Small = 8;
    icons.Keeper = std::make_shared<int>(0);
    return icons;
  });
  CenterRules m;
  m.Folder.Write("WindowRules.ini", reload::RulesFile({{"A", "Same"},
                                                    {"B", "ClassB"},
                                                    {"C", "ClassC"},
                                                    {"Gone", "ClassG"},
                                                    {"Icon", "ClassI", fileIcon}}));
  reload::LoadAsTheCenterStarts(m);
  ASSERT_EQ(fileIconLoads, 1);
  const auto rule = [&](const char* name) { return m.App->FindObject(std::string("BL/window_rules/") + name); };
  const IBOMObjectPtr a = rule("A"), b = rule("B"), c = rule("C"), icon = rule("Icon");
  ASSERT_TRUE(a && b && c && icon);

  // B changed to A's criterion (their order in the file decides between them), C moved to the
  // front, D new, "Gone" removed; A and the icon rule as they were.
  const std::string changed = reload::RulesFile(
      {{"C", "ClassC"}, {"A", "Same"}, {"B", "Same"}, {"D", "ClassD"}, {"Icon", "ClassI", fileIcon}});
  m.Folder.Write("WindowRules.ini", changed);
  TPreparedRulePool pool;
  reload::ReloadAsTheCenter(m, pool);

  EXPECT_EQ(rule("A"), a);
  EXPECT_EQ(rule("C"), c);
  EXPECT_NE(rule("B"), b);
  EXPECT_EQ(rule("Gone"), nullptr);
  ASSERT_NE(rule("D"), nullptr);
  // The icon's file may have changed although the rule did not: the icon is made again.
  EXPECT_NE(rule("Icon"), icon);
  EXPECT_EQ(fileIconLoads, 2);
  EXPECT_TRUE(rule("A")->IsInitialized());
  EXPECT_EQ(rule("A")->FindObject("/BL"), m.Root());

  // The same bytes as a center that loads the changed file from scratch: file order (which breaks
  // ties of priority), strings and criteria alike.
  CenterRules fresh;
  fresh.Folder.Write("WindowRules.ini", changed);
  reload::LoadAsTheCenterStarts(fresh);
  EXPECT_EQ(Publish(m), Publish(fresh));

  // A second reload of the same file takes every rule but the icon's over.
  const IBOMObjectPtr d = rule("D");
  TPreparedRulePool again;
  reload::ReloadAsTheCenter(m, again);
  EXPECT_EQ(rule("D"), d);
  EXPECT_EQ(again.Size(), 0u);
  EXPECT_EQ(Publish(m), Publish(fresh));
  SetActionIconLoader(nullptr);
}

// The center learns which rules hold each macro and tests a window against their conditions with
// the rules' own matching: a "when the window appears" macro of a program no press went to is
// typed only into windows of a rule that holds it. The default rule names no windows of its own.
TEST(RulePreparation, AMacroIsRegisteredWithTheRulesThatHoldIt) {
  CenterRules m;
  m.Load(CenterDescription("", true));
  auto target = AddRule(m, "Target", {"ZqMacroTarget", "", ""});
  auto other = AddRule(m, "Other", {"ZqOther", "", ""});
  auto macroOf = [](const IBOMObjectPtr& rule, const char* text) {
    auto agent = rule->FindObject("triggers/CreateMessage/agents/RunMacro");
    ASSERT_TRUE(agent);
    agent->SetParam("Enabled", Variant(true));
    agent->AddParam("macro_text", Variant(std::string(text)), 0);
    agent->SetParam("macro_text", Variant(std::string(text)));
  };
  macroOf(target, "abc");
  macroOf(other, "xyz");
  macroOf(m.DefaultRule(), "abc");
  std::vector<std::pair<std::string, TMacroHolder>> registered;
  SetMacroRegistrar([&](const std::string& text, const TMacroHolder& holder) {
    registered.emplace_back(text, holder);
    return static_cast<uint32_t>(registered.size());
  });
  Publish(m);
  SetMacroRegistrar(nullptr);
  auto window = [](const char* windowClass) {
    TModelWindowInfo info;
    info.WindowClass = windowClass;
    info.FileName = "C:\\Programs\\app.exe";
    return info;
  };
  auto ruleOf = [](const IBOMObjectPtr& rule) -> const void* { return dynamic_cast<TWindowRule*>(rule.get()); };
  bool targetSeen = false, otherSeen = false, defaultSeen = false;
  for (const auto& [text, holder] : registered) {
    SCOPED_TRACE(text);
    if (holder.Rule == ruleOf(target)) {
      targetSeen = true;
      EXPECT_EQ(text, "abc");
      ASSERT_TRUE(holder.Matches);
      EXPECT_TRUE(holder.Matches(window("ZqMacroTarget")));
      EXPECT_FALSE(holder.Matches(window("ZqOther")));
      EXPECT_FALSE(holder.Matches(window("MacroForger")));
      EXPECT_FALSE(holder.Alive.expired());
    } else if (holder.Rule == ruleOf(other)) {
      otherSeen = true;
      EXPECT_EQ(text, "xyz");
      ASSERT_TRUE(holder.Matches);
      EXPECT_TRUE(holder.Matches(window("ZqOther")));
      EXPECT_FALSE(holder.Matches(window("ZqMacroTarget")));
    } else if (holder.Rule == ruleOf(m.DefaultRule())) {
      defaultSeen = true;
      EXPECT_FALSE(holder.Matches) << "the default rule's conditions are the windows it leaves out";
    } else {
      ADD_FAILURE() << "a macro registered without its rule";
    }
  }
  EXPECT_TRUE(targetSeen);
  EXPECT_TRUE(otherSeen);
  EXPECT_TRUE(defaultSeen);
}
