// A free text as one field of the program's event log: it can neither add fields nor start a line,
// and a rule name's character references reach the log whole, for it to write their characters.
#include "uicore/BOM_UI_EventLog.h"

#include <gtest/gtest.h>

namespace {

TEST(UIEventLogField, KeepsCharacterReferencesWholeAndBreaksEverythingElse) {
  const struct {
    const char* Text;
    const char* Field;
  } cases[] = {
      {"plain", "plain"},
      {"a;b", "a_b"},
      {"line\r\nbreak\ttab\x7F", "line__break_tab_"},
      // "Правило 規則" as the ANSI text forms hold it.
      {"single_settings_window_&#1055;&#1088; &#35215;&#21063;", "single_settings_window_&#1055;&#1088; &#35215;&#21063;"},
      {"&#128512;;", "&#128512;_"},
      // Only what the log reads as a reference keeps its ";".
      {"&#;", "&#_"},
      {"&#x41;", "&#x41_"},
      {"&#0;", "&#0_"},
      {"&#55296;", "&#55296_"},
      {"&#1114112;", "&#1114112_"},
      {"&#12345678901;", "&#12345678901_"},
      {"&#38;#1055;", "&#38;#1055_"},  // a typed "&#1055;" stays text
      {"&#10", "&#10"},
      {"&#1055\n;", "&#1055__"},
      // A reference to ";" or a line break would add a field or a line once written as its character.
      {"a&#59;b", "a&#59_b"},
      {"a&#13;&#10;b", "a&#13_&#10_b"},
      {"&#127;", "&#127_"},
  };
  for (const auto& c : cases) EXPECT_EQ(UIEventLogField(c.Text), c.Field) << c.Text;
}

}  // namespace
