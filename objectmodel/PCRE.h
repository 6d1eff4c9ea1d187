// Regular expressions over the PCRE library (first interface, 8-bit), which is loaded at run time
// from the program folder (pcre32.dll / pcre64.dll). A pattern is compiled once into a TRegex;
// matches, groups and collections keep their own copy of the subject, so they outlive the regex.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Compile options; each member sets one PCRE compile flag.
enum TRegCompileOption : uint32_t {
  rcoAnchored = 1u << 0,
  rcoIgnoreCase = 1u << 1,
  rcoDollarEndOnly = 1u << 2,
  rcoSingleLine = 1u << 3,
  rcoIgnorePatternWhitespace = 1u << 4,
  rcoExtra = 1u << 5,
  rcoMultiLine = 1u << 6,
  rcoUngreedy = 1u << 7,
  rcoNoAutoCapture = 1u << 8,
  rcoUTF8 = 1u << 9,
  rcoNoUTF8Check = 1u << 10,
  rcoAutoCallout = 1u << 11,
  rcoPartial = 1u << 12,
  rcoFirstLine = 1u << 13,
};
using TRegCompileOptions = uint32_t;

// Execution options; each member sets one PCRE execution flag.
enum TRegMatchOption : uint32_t {
  rmoAnchored = 1u << 0,
  rmoNotBOL = 1u << 1,
  rmoNotEOL = 1u << 2,
  rmoNotEmpty = 1u << 3,
  rmoNoUTF8Check = 1u << 4,
  rmoDfaShortest = 1u << 5,
};
using TRegMatchOptions = uint32_t;

enum TRegSplitOption : uint32_t {
  rsoIncludeSeparators = 1u << 0,
};
using TRegSplitOptions = uint32_t;

// C locale categories as the library's run time numbers them.
enum TRegexLocaleCategory : int {
  RXLC_ALL = 0,
  RXLC_COLLATE = 1,
  RXLC_CTYPE = 2,
  RXLC_MONETARY = 3,
  RXLC_NUMERIC = 4,
  RXLC_TIME = 5,
};

// 0-based start and end offsets; both -1 when not set.
struct TMatchPos {
  int First = -1;
  int Last = -1;
};

struct TNamedGroupInfo {
  std::string Name;
  int Index = 0;
};

using TOVector = std::vector<int>;

class ERegexException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EBadRegexLocale : public ERegexException {
 public:
  using ERegexException::ERegexException;
};
class ERegexInvalidSubstitutionGroup : public ERegexException {
 public:
  using ERegexException::ERegexException;
};
class ERegexBadGroupName : public ERegexException {
 public:
  using ERegexException::ERegexException;
};

class ICaptureGroup {
 public:
  virtual ~ICaptureGroup() = default;
  virtual bool GetMatched() const = 0;
  virtual std::string GetValue() const = 0;
  virtual int GetIndex() const = 0;
  virtual int GetLength() const = 0;
};

class ICaptureGroupCollection;

// A match; its ICaptureGroup methods describe group 0.
class IMatch : public ICaptureGroup {
 public:
  virtual std::shared_ptr<ICaptureGroupCollection> GetGroups() const = 0;
};

class ICaptureGroupCollection {
 public:
  virtual ~ICaptureGroupCollection() = default;
  virtual int GetCount() const = 0;
  virtual std::shared_ptr<ICaptureGroup> GetItem(int index) const = 0;
  virtual std::shared_ptr<ICaptureGroup> GetItemByName(const std::string& name) const = 0;
};

class IMatchCollection {
 public:
  virtual ~IMatchCollection() = default;
  virtual int GetCount() const = 0;
  virtual std::shared_ptr<IMatch> GetItem(int index) const = 0;
};

class IStringCollection {
 public:
  virtual ~IStringCollection() = default;
  virtual int GetCount() const = 0;
  virtual std::string GetString(int index) const = 0;
};

class IDfaMatch {
 public:
  virtual ~IDfaMatch() = default;
  virtual std::string GetValue() const = 0;
  virtual int GetIndex() const = 0;
  virtual int GetLength() const = 0;
};

class IDfaMatchCollection {
 public:
  virtual ~IDfaMatchCollection() = default;
  virtual int GetCount() const = 0;
  virtual std::shared_ptr<IDfaMatch> GetItem(int index) const = 0;
};

class INameIndexLookup {
 public:
  virtual ~INameIndexLookup() = default;
  virtual int GetGroupIndex(const std::string& name) const = 0;
  virtual void AddMapping(const std::string& name, int index) = 0;
  virtual int GetMappingCount() const = 0;
  virtual TNamedGroupInfo GetMappingAt(int index) const = 0;
};

class IRegexInfo {
 public:
  virtual ~IRegexInfo() = default;
  virtual unsigned GetCompiledSize() const = 0;
  virtual int GetCaptureCount() const = 0;
  virtual int GetBackRefMax() const = 0;
  virtual int GetFirstChar() const = 0;
  virtual const void* GetFirstTable() const = 0;
  virtual int GetLastLiteral() const = 0;
  virtual std::string GetLocale() const = 0;
  virtual TRegCompileOptions GetOptions() const = 0;
  virtual std::string GetPattern() const = 0;
  virtual int GetNamedGroupCount() const = 0;
  virtual TNamedGroupInfo GetNamedGroup(int index) const = 0;
};

using TRegexMatchEvent = std::function<void(const std::shared_ptr<IMatch>& theMatch)>;
using TRegexMatchEvaluator = std::function<std::string(const std::shared_ptr<IMatch>& theMatch)>;

class IRegex {
 public:
  virtual ~IRegex() = default;
  virtual bool IsMatch(const std::string& input) const = 0;
  virtual bool IsMatch(const std::string& input, TRegMatchOptions options) const = 0;
  virtual bool IsMatch(const std::string& input, int start) const = 0;
  virtual bool IsMatch(const std::string& input, int start, TRegMatchOptions options) const = 0;
  virtual std::shared_ptr<IMatch> Match(const std::string& input) const = 0;
  virtual std::shared_ptr<IMatch> Match(const std::string& input, TRegMatchOptions options) const = 0;
  virtual std::shared_ptr<IMatch> Match(const std::string& input, int start) const = 0;
  virtual std::shared_ptr<IMatch> Match(const std::string& input, int start,
                                        TRegMatchOptions options) const = 0;
  virtual std::shared_ptr<IDfaMatchCollection> DfaMatch(const std::string& input) const = 0;
  virtual std::shared_ptr<IDfaMatchCollection> DfaMatch(const std::string& input,
                                                        TRegMatchOptions options) const = 0;
  virtual std::shared_ptr<IDfaMatchCollection> DfaMatch(const std::string& input, int start) const = 0;
  virtual std::shared_ptr<IDfaMatchCollection> DfaMatch(const std::string& input, int start,
                                                        TRegMatchOptions options) const = 0;
  virtual std::shared_ptr<IMatchCollection> Matches(const std::string& input) const = 0;
  virtual std::shared_ptr<IMatchCollection> Matches(const std::string& input,
                                                    TRegMatchOptions options) const = 0;
  virtual void Grep(const std::string& input, const TRegexMatchEvent& onMatch) const = 0;
  virtual void Grep(const std::string& input, TRegMatchOptions options,
                    const TRegexMatchEvent& onMatch) const = 0;
  virtual std::shared_ptr<IStringCollection> Split(const std::string& input) const = 0;
  virtual std::shared_ptr<IStringCollection> Split(const std::string& input,
                                                   TRegSplitOptions splitOptions) const = 0;
  virtual std::shared_ptr<IStringCollection> Split(const std::string& input, TRegSplitOptions splitOptions,
                                                   TRegMatchOptions matchOptions) const = 0;
  virtual std::string Replace(const std::string& input, const std::string& replacement) const = 0;
  virtual std::string Replace(const std::string& input, const TRegexMatchEvaluator& evaluator) const = 0;
  virtual std::string Replace(const std::string& input, const std::string& replacement,
                              TRegMatchOptions options) const = 0;
  virtual std::string Replace_(const std::string& input, const TRegexMatchEvaluator& evaluator,
                               TRegMatchOptions options) const = 0;
  virtual TRegCompileOptions GetOptions() const = 0;
  virtual std::string GetPattern() const = 0;
};

// No options, locale "C", all categories.
std::shared_ptr<IRegex> NewRegex(const std::string& pattern);
std::shared_ptr<IRegex> NewRegexEx(const std::string& pattern, TRegCompileOptions options,
                                   const std::string& locale, TRegexLocaleCategory category);

// The information side of a regex made by the factories (null for anything else).
std::shared_ptr<IRegexInfo> GetRegexInfo(const std::shared_ptr<IRegex>& regex);

// Compiles the pattern with the given options only to check it: false with the offset and text of
// the first error when it does not compile.
bool CheckRegexPattern(const std::string& pattern, TRegCompileOptions options, int& errorOffset,
                       std::string& errorText);

// Whether the PCRE library could be loaded from the program folder.
bool IsPcreAvailable();
// Loads the library from this folder instead of the program folder (the hook library lives in
// other programs and is told the folder); an empty folder loads none. Ignored once loaded.
void SetPcreLibraryFolder(const std::wstring& folder);

// Work limits of one match: a pattern that backtracks without end fails with an error instead
// of holding the thread (the hook library runs inside other programs).
constexpr unsigned long kRegexMatchLimit = 1000000;
constexpr unsigned long kRegexRecursionLimit = 20000;
