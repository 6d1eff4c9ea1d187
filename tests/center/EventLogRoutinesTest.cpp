#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "center/uEventLogRoutines.h"
#include "center/uLogConsoleEvents.h"

namespace {

// ---- Upload schedule on a fake clock (days since 1899-12-30)

TEST(UploadSchedule, DecisionsTable) {
  constexpr double kNow = 46000.0;
  struct Case {
    const char* name;
    double lastSend;
    bool firstRound, online;
    uint64_t logSize;
    int64_t delay;
    bool upload;
  };
  const Case cases[] = {
      {"never sent, first round waits 5 s", 0, true, true, 5000, 5000, false},
      {"never sent counts as overdue", 0, false, true, 1001, 0, true},
      {"1000 bytes are not sent, checked again in an hour", 0, false, true, 1000, 3600000, false},
      {"1001 bytes are sent", kNow - 31, false, true, 1001, 0, true},
      {"off line: an hour later", kNow - 31, false, false, 5000, 3600000, false},
      {"missing log: an hour later", kNow - 31, false, true, 0, 3600000, false},
      {"after a failure (29 days back) one day later", kNow - 29, false, true, 5000, 86400000, false},
      {"after a success 30 days later", kNow, false, true, 5000, 30LL * 86400000, false},
      {"first round does not shorten a running wait", kNow - 10, true, true, 5000, 20LL * 86400000, false},
      {"a clock set back waits one period at most", kNow + 400, false, true, 5000, 30LL * 86400000, false},
  };
  for (const auto& c : cases) {
    TUploadScheduleInput input;
    input.Now = kNow;
    input.LastSend = c.lastSend;
    input.FirstRound = c.firstRound;
    input.Online = c.online;
    input.LogSize = c.logSize;
    const auto decision = DecideUploadTimer(input);
    EXPECT_EQ(decision.DelayMs, c.delay) << c.name;
    EXPECT_EQ(decision.StartUpload, c.upload) << c.name;
  }
}

TEST(UploadSchedule, LogKeptOnlyWhenUnsentAndAtMost50MiB) {
  EXPECT_TRUE(ShouldDeleteLog(true, 10));
  EXPECT_FALSE(ShouldDeleteLog(false, 52428800));
  EXPECT_TRUE(ShouldDeleteLog(false, 52428801));
}

TEST(ClientLogLine, ControlCharactersCannotForgeLinesAndLongLinesAreCut) {
  EXPECT_EQ(CleanClientLogLine("00000010;00000020;a\r\n2026-12-13 ControlCenter;forged\tx\x7f"),
            "00000010;00000020;a  2026-12-13 ControlCenter;forged x ");
  EXPECT_EQ(CleanClientLogLine(std::string(5000, 'x')).size(), 4096u);
  EXPECT_EQ(CleanClientLogLine("caf\xc3\xa9"), "caf\xc3\xa9");  // bytes above 0x7F are text
}

TEST(UploadEndpoint, OnlyHttpsOrPlainHttpToThisMachine) {
  struct Case {
    const char* text;
    bool ok;
    const char* server;
    int port;
    const char* base;
  };
  const Case cases[] = {
      {"https://support.example.com/logs/", true, "https://support.example.com", 443, "/logs/"},
      {"HTTPS://support.example.com", true, "https://support.example.com", 443, "/"},
      {"https://support.example.com:8443/a", true, "https://support.example.com", 8443, "/a/"},
      {"http://127.0.0.1:8080/", true, "http://127.0.0.1", 8080, "/"},
      {"http://[::1]:9/x/", true, "http://[::1]", 9, "/x/"},
      {"http://upload.example.invalid/", false, "", 0, ""},
      {"http://localhost/", false, "", 0, ""},
      {"https://user@host/", false, "", 0, ""},
      {"https://host:0/", false, "", 0, ""},
      {"https://host:65536/", false, "", 0, ""},
      {"https://host:/", false, "", 0, ""},
      {"https://ho st/", false, "", 0, ""},
      {"https://host/a#b", false, "", 0, ""},
      {"https://[2001:db8::1]/", false, "", 0, ""},
      {"ftp://host/", false, "", 0, ""},
      {"", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    TUploadEndpoint endpoint;
    EXPECT_EQ(ParseUploadEndpoint(c.text, endpoint), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(endpoint.Server, c.server) << c.text;
    EXPECT_EQ(endpoint.Port, c.port) << c.text;
    EXPECT_EQ(endpoint.BasePath, c.base) << c.text;
  }
  TUploadEndpoint endpoint;
  ASSERT_TRUE(ParseUploadEndpoint("http://127.0.0.1:80/up/", endpoint));
  EXPECT_EQ(UploadRequestPath(endpoint, "2026 12&x", "&u=1"), "/up/upload_eventlog_data.php?its=2026%2012%26x&u=1");
}

// ---- The console's events

TEvent SampleEvent() {
  TEvent e;
  e.Time = 46000.5;
  e.Kind = kEventCaptionChanged;
  e.RuleType = kRuleTypeExclusion;
  e.Window = 0x0001A2B3;
  e.Style = 0x14CF0000;
  e.ExStyle = 0x00000100;
  e.Caption = "Notes - x";
  e.WindowClass = "Notepad";
  e.Program = "C:\\Windows\\notepad.exe";
  e.RuleName = "My {rule}";
  return e;
}

void ExpectSameEvent(const TEvent& a, const TEvent& b) {
  EXPECT_EQ(a.Time, b.Time);
  EXPECT_EQ(a.Kind, b.Kind);
  EXPECT_EQ(a.RuleType, b.RuleType);
  EXPECT_EQ(a.Window, b.Window);
  EXPECT_EQ(a.Style, b.Style);
  EXPECT_EQ(a.ExStyle, b.ExStyle);
  EXPECT_EQ(a.Caption, b.Caption);
  EXPECT_EQ(a.WindowClass, b.WindowClass);
  EXPECT_EQ(a.Program, b.Program);
  EXPECT_EQ(a.RuleName, b.RuleName);
}

TEST(EventLogCodec, LineFormAndRoundTrip) {
  const TEvent e = SampleEvent();
  int64_t bits;
  std::memcpy(&bits, &e.Time, sizeof(bits));
  EXPECT_EQ(EventToLine(e), std::to_string(bits) +
                                "\tCaptionChanged\tExclusion\tMy {rule}\tNotes - x\tNotepad\tC:\\Windows\\notepad.exe"
                                "\t0001A2B3\t14CF0000\t00000100");
  TEvent back;
  ASSERT_TRUE(LineToEvent(EventToLine(e), back));
  ExpectSameEvent(e, back);
}

TEST(EventLogCodec, CaptionsThatOnceLostTheirEvent) {
  struct Case {
    const char* caption;
    const char* readBack;
  };
  const Case cases[] = {
      {"", ""},                     // written as " ", read back empty
      {"a\tb", "a b"},              // TAB would add a field
      {"line1\r\nline2", "line1  line2"},
      {"open { brace", "open { brace"},  // an unbalanced "{" once swallowed the rest of the line
      {"} close", "} close"},
  };
  for (const auto& c : cases) {
    TEvent e = SampleEvent();
    e.Caption = c.caption;
    const std::string line = EventToLine(e);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << c.caption;
    TEvent back;
    ASSERT_TRUE(LineToEvent(line, back)) << c.caption;
    EXPECT_EQ(back.Caption, c.readBack) << c.caption;
  }
}

TEST(EventLogCodec, LinesReadOrSkipped) {
  const std::string good = EventToLine(SampleEvent());
  struct Case {
    std::string line;
    bool ok;
    int32_t ruleType;
  };
  const Case cases[] = {
      {good, true, kRuleTypeExclusion},
      {good + "\r", true, kRuleTypeExclusion},
      {good.substr(0, good.rfind('\t')), false, 0},  // 9 fields
      {good + "\tmore", false, 0},                    // 11 fields
      {"4676862079905185792\tnewwindow\tExcusion\tr\tc\tk\tp\t1\t2\t3", true, kRuleTypeExclusion},
      {"4676862079905185792\tOther\tUnknown\tr\tc\tk\tp\t1\t2\t3", true, kRuleTypeNone},
      {"4676862079905185792\tNewWindow\tSpecific\tr\tc\tk\tp\tXYZ\t2\t3", false, 0},  // bad hex
      {"4676862079905185792\tNewWindow\tSpecific\tr\tc\tk\tp\t123456789\t2\t3", false, 0},
      {"12.5\tNewWindow\tSpecific\tr\tc\tk\tp\t1\t2\t3", false, 0},
      // An older writer's line (fields as they stand, braces balanced) reads unchanged.
      {"4676862079905185792\tNewWindow\tDefault\t \t{x}\tk\tp\t0000ABCD\t00000000\t00000000", true, kRuleTypeDefault},
  };
  for (const auto& c : cases) {
    TEvent e;
    EXPECT_EQ(LineToEvent(c.line, e), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(e.RuleType, c.ruleType) << c.line;
    }
  }
  TEvent old;
  ASSERT_TRUE(LineToEvent(cases[9].line, old));
  EXPECT_EQ(old.RuleName, "");
  EXPECT_EQ(old.Caption, "{x}");
  EXPECT_EQ(old.Window, 0xABCDu);
  EXPECT_EQ(old.Kind, kEventNewWindow);
}

TEST(EventLogCodec, LoadingKeepsTheLast1000ValidLines) {
  std::string text;
  for (int i = 0; i < 1005; ++i) {
    TEvent e = SampleEvent();
    e.Window = static_cast<uint32_t>(i);
    text += EventToLine(e) + "\r\n";
    if (i % 100 == 0) text += "broken line\r\n";
  }
  const auto events = ParseEventLog(text);
  ASSERT_EQ(events.size(), 1000u);
  EXPECT_EQ(events.front().Window, 5u);
  EXPECT_EQ(events.back().Window, 1004u);
}

TEST(ConsoleSettings, MalformedTextsGiveDefaults) {
  const auto r = ParseWindowPosition("10,20,30,40");
  EXPECT_EQ(r.Left + r.Top + r.Right + r.Bottom, 100);
  for (const char* bad : {"10,20,30", "10,20,30,40,50", "a,2,3,4", ""}) {
    const auto d = ParseWindowPosition(bad);
    EXPECT_EQ(d.Left, 100) << bad;
    EXPECT_EQ(d.Bottom, 500) << bad;
  }
  const auto widths = ParseColumnWidths("1,-1,x,4,5,6,7,8,9");
  EXPECT_EQ(widths[0], 1);
  EXPECT_EQ(widths[1], 85);   // -1: the column's default
  EXPECT_EQ(widths[2], 130);  // not a number: the default
  EXPECT_EQ(ParseColumnWidths("1,2,3"), kDefaultColumnWidths);
  EXPECT_EQ(ParseColumnsShown("0,1,1,1,1,1,1,yes,0")[7], true);
  EXPECT_EQ(ParseColumnsShown("0,1,1,1,1,1,1,yes,0")[0], false);
  EXPECT_EQ(ParseColumnsShown("0,1"), kDefaultColumnsShown);
}

TEST(ConsoleSettings, ColumnTogglePositions) {
  auto shown = kDefaultColumnsShown;
  // Hiding the first column and showing it again puts it back at position 0.
  shown[0] = false;
  EXPECT_EQ(ListPositionOfColumn(shown, 0), 0);
  EXPECT_EQ(ListPositionOfColumn(shown, 6), 5);
  shown[0] = true;
  EXPECT_EQ(ListPositionOfColumn(shown, 8), 6);
  EXPECT_EQ(ColumnField(2), kFieldRuleName);
  EXPECT_EQ(ColumnField(4), kFieldCaption);
}

TEST(ConsoleFind, DirectionsWrapAndMisses) {
  const std::vector<std::string> rows = {"alpha", "Beta", "gamma", "beta two"};
  auto text = [&](int row) { return rows[static_cast<size_t>(row)]; };
  struct Case {
    int selected;
    bool down;
    const char* needle;
    int expected;
  };
  const Case cases[] = {
      {-1, true, "BETA", 1},   // first row down, case ignored
      {1, true, "beta", 3},
      {3, true, "beta", 1},    // wraps to the top
      {-1, false, "beta", 3},  // up with no selection starts at the last row
      {1, false, "beta", 3},   // wraps to the bottom
      {0, true, "zeta", -1},
      {2, true, "gamma", 2},   // the selected row itself is visited last
  };
  for (const auto& c : cases) EXPECT_EQ(FindNextRow(4, c.selected, c.down, c.needle, text), c.expected) << c.needle;
  EXPECT_EQ(FindNextRow(0, -1, true, "a", text), -1);
}

TEST(ConsoleRuleName, OnlyPlainBalancedNamesReachTheCommandLine) {
  for (const char* ok : {"Notepad", "My {rule}", "a{b{c}}"}) EXPECT_TRUE(IsSafeRuleName(ok)) << ok;
  for (const char* bad : {"", "a\"b", "x}{", "open{", "tab\there", "nl\nx"}) EXPECT_FALSE(IsSafeRuleName(bad)) << bad;
}

TEST(ConsoleColours, ByRuleTypeAndKind) {
  EXPECT_EQ(EventTextColor(kRuleTypeSpecific), 0xFF0000);
  EXPECT_EQ(EventTextColor(kRuleTypeVD), -1);
  EXPECT_EQ(EventBackColor(kEventVDActivation), 0xCCFFFF);
  EXPECT_EQ(EventBackColor(kEventNewWindow), -1);
}

}  // namespace
