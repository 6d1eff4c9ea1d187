// The converter operators of the configuration upgrade.
#include <gtest/gtest.h>

#include <cstdint>

#include "uicore/BOM_UI_Classes.h"
#include "uicore/uConverterOperators.h"

namespace {

IUIDataConverterPtr Make(const char* type) {
  return Supports<IUIDataConverter>(CreateBOMObject(type, ""));
}

Variant Args(std::initializer_list<Variant> items) {
  return Variant(Variant::Array(items));
}

class ConverterOperators : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUIFrameworkClasses();
    RegisterConverterOperatorClasses();
  }
};

TEST_F(ConverterOperators, SimpleOperators) {
  struct Case {
    const char* type;
    Variant source;
    Variant current;
    Variant expected;
  };
  const Case cases[] = {
      {"YesNoToBoolean", Variant("YES"), Variant(), Variant(true)},
      {"YesNoToBoolean", Variant("no"), Variant(), Variant(false)},
      {"OrOperator", Args({Variant("no"), Variant("YES")}), Variant(), Variant(true)},
      {"AndOperator", Args({Variant("no"), Variant("YES")}), Variant(), Variant(false)},
      {"AndOperator", Args({Variant("yes"), Variant("Yes")}), Variant(), Variant(true)},
      {"OrOperator", Variant("yes"), Variant("x"), Variant()},
      {"AndOperator", Variant("yes"), Variant("x"), Variant()},
      {"WinSizeOperator", Args({Variant(800), Variant(600), Variant(1)}), Variant(), Variant("800x600")},
      {"NegAndShift", Variant(30), Variant(), Variant(70)},
      {"NegAndShift", Variant(100), Variant(), Variant(0)},
      // A source that is no number leaves the value as it was.
      {"NegAndShift", Variant("abc"), Variant(5), Variant(5)},
      {"NegAndShift", Variant(), Variant(5), Variant(5)},
      {"NegAndShift", Variant(INT64_MIN), Variant(5), Variant(5)},
      {"ValueMapper{\\ValuesMapping={0=native;1=single;2=multi}}", Variant(1), Variant(), Variant("single")},
      {"ValueMapper{\\ValuesMapping={0=native;1=single;2=multi}}", Variant(5), Variant("same"),
       Variant("same")},
      {"OldHotkeyConverter{\\ConvertMode=exclude_disabled}", Variant("alt+ctrl+65"), Variant(),
       Variant("Ctrl+Alt+65")},
      {"OldHotkeyConverter{\\ConvertMode=IS_ENABLED}", Variant("Ctrl+65"), Variant(), Variant(true)},
      {"OldHotkeyConverter{\\ConvertMode=other}", Variant("Ctrl+65"), Variant("kept"), Variant("kept")},
      // A disabled key, in the old form and in the stored form, stays disabled.
      {"OldHotkeyConverter{\\ConvertMode=exclude_disabled}", Variant("Off+Ctrl+65"), Variant(),
       Variant("Ctrl+65")},
      {"OldHotkeyConverter{\\ConvertMode=is_enabled}", Variant("Off+Ctrl+65"), Variant(), Variant(false)},
      {"OldHotkeyConverter{\\ConvertMode=is_enabled}", Variant("Ctrl+1048641"), Variant(), Variant(false)},
      {"OldHotkeyConverter{\\ConvertMode=exclude_disabled}", Variant("Ctrl+1048641"), Variant(),
       Variant("Ctrl+65")},
      {"RecentFoldersUTFToHex", Variant("A"), Variant(), Variant("4100")},
      {"RecentFoldersUTFToHex", Variant("\xC3\xA9"), Variant(), Variant("E900")},
      {"RecentFoldersUTFToHex", Variant("{x}"), Variant(), Variant("{x}")},
      // A folder name that is no valid UTF-8 is ANSI text (an e acute in code page 1252).
      {"RecentFoldersUTFToHex", Variant("C:\\Caf\xE9"), Variant(), Variant("43003A005C00430061006600E900")},
      {"RecentFoldersUTFToHex", Variant("-------------------------"), Variant(),
       Variant("-------------------------")},
  };
  for (const auto& c : cases) {
    auto converter = Make(c.type);
    ASSERT_NE(converter, nullptr) << c.type;
    Variant result = c.current;
    converter->Convert(c.source, result);
    EXPECT_EQ(result, c.expected) << c.type << " gave " << result.ToStringDef();
  }
}

const char kExpression[] =
    R"xml(<converter type="PrefixOperator" Expression="(not (and (empty param1) (enabled param2)))">
  <content>
    <converter name="not" type="alter_source" Operation="not"/>
    <converter name="and" type="AndOperator" ValueToCheck="-1"/>
    <converter name="empty" type="if_equal" ValueToCheck="" ValueToSet="-1" ValueToSetElse="0" AcceptUndefined=""/>
    <converter name="enabled" type="YesNoToBoolean" ValueToCheck="on"/>
    <converter name="blank" type="direct_copy"/>
  </content>
</converter>)xml";

TEST_F(ConverterOperators, PrefixExpressions) {
  auto prefix = std::make_shared<TPrefixOperator>();
  LoadObjectFromString(prefix, kExpression);
  ASSERT_EQ(prefix->GetContent()->GetCount(), 5);
  Variant result;
  prefix->Convert(Args({Variant(""), Variant("on")}), result);
  EXPECT_EQ(result, Variant(false));  // not (empty and enabled)
  prefix->Convert(Args({Variant("x"), Variant("on")}), result);
  EXPECT_EQ(result, Variant(true));

  // An inner converter whose result stays empty does not call the outer one.
  prefix->SetParam("Expression", Variant("(not (blank param3))"));
  result = Variant("before");
  prefix->Convert(Args({Variant("x")}), result);
  EXPECT_EQ(result, Variant("before"));
  // Unknown converters and parameters leave the result alone; deep nesting is cut off.
  prefix->SetParam("Expression", Variant("(nosuch param1)"));
  prefix->Convert(Args({Variant("x")}), result);
  EXPECT_EQ(result, Variant("before"));
  prefix->SetParam("Expression", Variant("paramx"));
  prefix->Convert(Args({Variant("x")}), result);
  EXPECT_EQ(result, Variant("before"));
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "(not ";
  prefix->SetParam("Expression", Variant(deep + "param1"));
  prefix->Convert(Args({Variant(true)}), result);
}

TEST_F(ConverterOperators, CaseAndSequence) {
  auto caseOperator = std::make_shared<TCaseOperator>();
  LoadObjectFromString(caseOperator, R"(<converter><content>
      <converter name="a" type="if_equal" ValueToCheck="1" ValueToSet="one"/>
      <converter name="b" type="if_equal" ValueToCheck="2" ValueToSet="two"/>
    </content></converter>)");
  Variant result;
  caseOperator->Convert(Variant("2"), result);
  EXPECT_EQ(result, Variant("two"));
  caseOperator->Convert(Variant("1"), result);
  EXPECT_EQ(result, Variant("one"));

  auto sequence = std::make_shared<TSequenceOperator>();
  LoadObjectFromString(sequence, R"(<converter><content>
      <converter name="a" type="NegAndShift"/>
      <converter name="b" type="scale"/>
    </content></converter>)");
  sequence->Convert(Variant(98), result);
  EXPECT_EQ(result, Variant("x2"));
}

}  // namespace
