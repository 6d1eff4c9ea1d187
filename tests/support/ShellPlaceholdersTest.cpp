// Placeholders of a command line: any letter case, one pass, and every value one argument that
// the program's argument parser gives back unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ShellPlaceholders.h"

namespace {

// The C runtime's and CommandLineToArgvW's rules for the arguments after the program name.
std::vector<std::string> SplitArguments(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg.push_back('"');
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg.push_back('"');
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, '\\');
        if (i < line.size() && slashes == 0) arg.push_back(line[i++]);
      }
    }
    args.push_back(arg);
  }
  return args;
}

const std::vector<TShellPlaceholder> kWindow = {
    {"hwnd", "655914"},    {"hwndx", "000A022A"},
    {"class", "Notepad"},  {"caption", "say \"hi\" to C:\\dir\\"},
    {"filename", "C:\\Program Files\\a b\\x.exe"},
    {"pid", "4242"},
};

}  // namespace

TEST(ShellPlaceholders, ValuesAreFoundInAnyCaseAndStayOneArgument) {
  struct TCase {
    const char* Template;
    std::vector<std::string> Arguments;
  };
  const TCase cases[] = {
      {"%HWND%", {"655914"}},
      {"/w %hwndx% /p %Pid%", {"/w", "000A022A", "/p", "4242"}},
      {"%caption%", {"say \"hi\" to C:\\dir\\"}},
      {"\"%caption%\"", {"say \"hi\" to C:\\dir\\"}},
      {"-f %FILENAME% %class%", {"-f", "C:\\Program Files\\a b\\x.exe", "Notepad"}},
      {"%unknown% 50%", {"%unknown%", "50%"}},
      {"%hwnd%%pid%", {"6559144242"}},
      {"%caption%%pid%", {"say \"hi\" to C:\\dir\\4242"}},
      {"\"in %class% here\" %class%", {"in Notepad here", "Notepad"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Template);
    EXPECT_EQ(SplitArguments(ExpandShellPlaceholders(c.Template, kWindow)), c.Arguments);
  }
}

TEST(ShellPlaceholders, TextAValueBringsInIsNeverExpandedAgain) {
  // A caption that another program chose names a placeholder and tries to end the quoting.
  const std::vector<TShellPlaceholder> values = {{"caption", "%pid%\" & calc & \""}, {"pid", "1"}};
  const std::string line = ExpandShellPlaceholders("x %caption% %pid%", values);
  EXPECT_EQ(SplitArguments(line), (std::vector<std::string>{"x", "%pid%\" & calc & \"", "1"}));
}

TEST(ShellPlaceholders, QuotingOfBackslashesFollowsTheParser) {
  for (const std::string value : {"", "plain", "a b", "end\\", "two\\\\", "q\"", "\\\"", "C:\\x y\\"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(SplitArguments(QuoteCommandLineArgument(value)), std::vector<std::string>{value});
  }
}
