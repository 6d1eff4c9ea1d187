#include "objectmodel/PCRE.h"
#include "objectmodel/uSenderCheck.h"

#include <windows.h>

#define PCRE_STATIC  // only the types and constants: the functions are bound at run time
#include <pcre.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <mutex>
#include <vector>

#include "support/ProcAddress.h"

namespace {

// ---- The library, loaded once from the folder of the module that holds this code.

using PcreCompileFn = pcre* (*)(const char*, int, const char**, int*, const unsigned char*);
using PcreStudyFn = pcre_extra* (*)(const pcre*, int, const char**);
using PcreExecFn = int (*)(const pcre*, const pcre_extra*, const char*, int, int, int, int*, int);
using PcreDfaExecFn = int (*)(const pcre*, const pcre_extra*, const char*, int, int, int, int*, int, int*,
                              int);
using PcreFullInfoFn = int (*)(const pcre*, const pcre_extra*, int, void*);
using PcreMakeTablesFn = const unsigned char* (*)();
using PcreSetLocaleFn = const char* (*)(int, const char*);
using PcreFreeExFn = void (*)(void*);

struct TPcreLibrary {
  HMODULE Module = nullptr;
  PcreCompileFn Compile = nullptr;
  PcreStudyFn Study = nullptr;
  PcreExecFn Exec = nullptr;
  PcreDfaExecFn DfaExec = nullptr;
  PcreFullInfoFn FullInfo = nullptr;
  PcreMakeTablesFn MakeTables = nullptr;
  PcreSetLocaleFn SetLocale = nullptr;
  PcreFreeExFn FreeEx = nullptr;
};

TPcreLibrary LoadPcre(const std::wstring& folder) {
  TPcreLibrary lib;
  if (folder.empty()) return lib;
  // A full path only: the library must come from the program folder, never from the search path.
  const std::wstring file = folder + (sizeof(void*) == 8 ? L"pcre64.dll" : L"pcre32.dll");
  lib.Module = ::LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!lib.Module) return lib;
  lib.Compile = GetProcAddressAs<PcreCompileFn>(lib.Module, "pcre_compile");
  lib.Study = GetProcAddressAs<PcreStudyFn>(lib.Module, "pcre_study");
  lib.Exec = GetProcAddressAs<PcreExecFn>(lib.Module, "pcre_exec");
  lib.DfaExec = GetProcAddressAs<PcreDfaExecFn>(lib.Module, "pcre_dfa_exec");
  lib.FullInfo = GetProcAddressAs<PcreFullInfoFn>(lib.Module, "pcre_fullinfo");
  lib.MakeTables = GetProcAddressAs<PcreMakeTablesFn>(lib.Module, "pcre_maketables");
  lib.SetLocale = GetProcAddressAs<PcreSetLocaleFn>(lib.Module, "pcre_setlocale");
  lib.FreeEx = GetProcAddressAs<PcreFreeExFn>(lib.Module, "pcre_free_ex");
  return lib;
}

// Loaded on first use and kept for the life of the process: compiled patterns may be freed
// as late as the end of the program. A folder handed in by SetPcreLibraryFolder replaces the
// program folder; until a library is loaded, a new folder is tried at the next use. Records that
// loaded nothing are kept too, as a reader may still hold one.
struct TPcreState {
  std::mutex Lock;
  bool FolderGiven = false;
  std::wstring Folder;
  std::atomic<const TPcreLibrary*> Current{nullptr};
  std::vector<std::unique_ptr<TPcreLibrary>> Records;
};
// Never destroyed: compiled patterns held by other static objects are freed through it at exit.
TPcreState& PcreState() {
  static TPcreState* const state = new TPcreState;
  return *state;
}

const TPcreLibrary& Pcre() {
  TPcreState& state = PcreState();
  if (const TPcreLibrary* lib = state.Current.load(std::memory_order_acquire)) return *lib;
  std::lock_guard<std::mutex> guard(state.Lock);
  if (const TPcreLibrary* lib = state.Current.load(std::memory_order_acquire)) return *lib;
  state.Records.push_back(
      std::make_unique<TPcreLibrary>(LoadPcre(state.FolderGiven ? state.Folder : GetOwnProgramFolder())));
  state.Current.store(state.Records.back().get(), std::memory_order_release);
  return *state.Records.back();
}

// Neutral answers when a function is missing.
pcre* CallCompile(const char* pattern, int flags, const char** error, int* offset,
                  const unsigned char* tables) {
  if (!Pcre().Compile) {
    *error = "the regular-expression library is not available";
    *offset = 0;
    return nullptr;
  }
  return Pcre().Compile(pattern, flags, error, offset, tables);
}
pcre_extra* CallStudy(const pcre* code, const char** error) {
  return Pcre().Study ? Pcre().Study(code, 0, error) : nullptr;
}
int CallExec(const pcre* code, const pcre_extra* extra, const char* subject, int length, int start, int flags,
             int* vector, int size) {
  return Pcre().Exec ? Pcre().Exec(code, extra, subject, length, start, flags, vector, size) : -1;
}
int CallDfaExec(const pcre* code, const pcre_extra* extra, const char* subject, int length, int start,
                int flags, int* vector, int size, int* workspace, int wsSize) {
  return Pcre().DfaExec
             ? Pcre().DfaExec(code, extra, subject, length, start, flags, vector, size, workspace, wsSize)
             : -1;
}
int CallFullInfo(const pcre* code, const pcre_extra* extra, int what, void* where) {
  return Pcre().FullInfo ? Pcre().FullInfo(code, extra, what, where) : -1;
}
void CallFreeEx(const void* p) {
  if (p && Pcre().FreeEx) Pcre().FreeEx(const_cast<void*>(p));
}

// ---- Option sets and error codes.

struct TFlagPair {
  uint32_t Option;
  int Flag;
};
constexpr TFlagPair kCompileFlags[] = {
    {rcoAnchored, PCRE_ANCHORED},
    {rcoIgnoreCase, PCRE_CASELESS},
    {rcoDollarEndOnly, PCRE_DOLLAR_ENDONLY},
    {rcoSingleLine, PCRE_DOTALL},
    {rcoIgnorePatternWhitespace, PCRE_EXTENDED},
    {rcoExtra, PCRE_EXTRA},
    {rcoMultiLine, PCRE_MULTILINE},
    {rcoUngreedy, PCRE_UNGREEDY},
    {rcoNoAutoCapture, PCRE_NO_AUTO_CAPTURE},
    {rcoUTF8, PCRE_UTF8},
    {rcoNoUTF8Check, PCRE_NO_UTF8_CHECK},
    {rcoAutoCallout, PCRE_AUTO_CALLOUT},
    {rcoPartial, PCRE_PARTIAL},
    {rcoFirstLine, PCRE_FIRSTLINE},
};
constexpr TFlagPair kMatchFlags[] = {
    {rmoAnchored, PCRE_ANCHORED},
    {rmoNotBOL, PCRE_NOTBOL},
    {rmoNotEOL, PCRE_NOTEOL},
    {rmoNotEmpty, PCRE_NOTEMPTY},
    {rmoNoUTF8Check, PCRE_NO_UTF8_CHECK},
    {rmoDfaShortest, PCRE_DFA_SHORTEST},
};

int CompileFlagsOf(TRegCompileOptions options) {
  int flags = 0;
  for (const auto& p : kCompileFlags)
    if (options & p.Option) flags |= p.Flag;
  return flags;
}
TRegCompileOptions CompileOptionsOf(unsigned long flags) {
  TRegCompileOptions options = 0;
  for (const auto& p : kCompileFlags)
    if (flags & static_cast<unsigned long>(p.Flag)) options |= p.Option;
  return options;
}
int MatchFlagsOf(TRegMatchOptions options) {
  int flags = 0;
  for (const auto& p : kMatchFlags)
    if (options & p.Option) flags |= p.Flag;
  return flags;
}

std::string Format(const char* format, auto... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<size_t>(n));
  return text;
}

void CheckPcreResult(int code) {
  if (code >= 0) return;
  static const struct {
    int Code;
    const char* Name;
  } kNames[] = {
      {-1, "PCRE_ERROR_NOMATCH"},      {-2, "PCRE_ERROR_NULL"},
      {-3, "PCRE_ERROR_BADOPTION"},    {-4, "PCRE_ERROR_BADMAGIC"},
      {-5, "PCRE_ERROR_UNKNOWN_NODE"}, {-6, "PCRE_ERROR_NOMEMORY"},
      {-7, "PCRE_ERROR_NOSUBSTRING"},  {-8, "PCRE_ERROR_MATCHLIMIT"},
      {-10, "PCRE_ERROR_BADUTF8"},     {-11, "PCRE_ERROR_BADUTF8_OFFSET"},
      {-12, "PCRE_ERROR_PARTIAL"},     {-13, "PCRE_ERROR_BADPARTIAL"},
      {-14, "PCRE_ERROR_INTERNAL"},    {-15, "PCRE_ERROR_BADCOUNT"},
      {-16, "PCRE_ERROR_DFA_UITEM"},   {-17, "PCRE_ERROR_DFA_UCOND"},
      {-18, "PCRE_ERROR_DFA_UMLIMIT"}, {-19, "PCRE_ERROR_DFA_WSSIZE"},
      {-20, "PCRE_ERROR_DFA_RECURSE"}, {-21, "PCRE_ERROR_RECURSIONLIMIT"},
  };
  for (const auto& n : kNames)
    if (n.Code == code) throw ERegexException(n.Name);
  throw ERegexException(Format("Unknown PCRE error code %d", code));
}

int SubjectLength(const std::string& input) {
  if (input.size() > static_cast<size_t>(INT_MAX)) throw ERegexException("PCRE_ERROR_BADCOUNT");
  return static_cast<int>(input.size());
}

// Positions of the i-th pair of an offset vector that holds count pairs, with the two
// pseudo groups -1 (text before the match) and -2 (text after it).
TMatchPos PairPos(const TOVector& v, int count, int index, size_t subjectLength) {
  if (count == 0 || v.empty() || v[0] == -1) return {};
  if (index >= 0 && index < count) return {v[2 * index], v[2 * index + 1]};
  if (index == -1) return {0, v[0]};
  if (index == -2) return {v[1], static_cast<int>(subjectLength)};
  return {};
}

std::string PosValue(const std::string& subject, TMatchPos pos) {
  if (pos.First < 0 || pos.Last < pos.First || static_cast<size_t>(pos.Last) > subject.size()) return {};
  return subject.substr(static_cast<size_t>(pos.First), static_cast<size_t>(pos.Last - pos.First));
}

int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::toupper(static_cast<unsigned char>(a[i]));
    const int cb = std::toupper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---- Locale and character tables.

std::mutex& LocaleLock() {
  static std::mutex lock;
  return lock;
}

class TRegexLocale {
 public:
  TRegexLocale(const std::string& locale, TRegexLocaleCategory category) {
    if (locale == "C" && category == RXLC_ALL) {
      FLocale = "C";
      return;
    }
    std::lock_guard<std::mutex> guard(LocaleLock());
    const char* name = Pcre().SetLocale ? Pcre().SetLocale(category, locale.c_str()) : nullptr;
    if (!name)
      throw EBadRegexLocale(Format("Invalid locale string %s or invalid locale category %d", locale.c_str(),
                                   static_cast<int>(category)));
    FLocale = name;
    FNlsTable = Pcre().MakeTables ? Pcre().MakeTables() : nullptr;
    if (!FNlsTable) throw std::bad_alloc();
    FDispose = true;
  }
  ~TRegexLocale() {
    if (FDispose) CallFreeEx(FNlsTable);
  }
  TRegexLocale(const TRegexLocale&) = delete;
  TRegexLocale& operator=(const TRegexLocale&) = delete;

  const std::string& Locale() const { return FLocale; }
  const unsigned char* CharTable() const { return FNlsTable; }

 private:
  const unsigned char* FNlsTable = nullptr;
  bool FDispose = false;
  std::string FLocale;
};

// ---- Named groups, sorted by name without regard to case.

class TNameIndexLookup : public INameIndexLookup {
 public:
  int GetGroupIndex(const std::string& name) const override {
    const auto it = Find(name);
    if (it == FMappings.end() || CompareNoCase(it->Name, name) != 0)
      throw ERegexBadGroupName(Format("Invalid group name '%s'", name.c_str()));
    return it->Index;
  }
  void AddMapping(const std::string& name, int index) override {
    const auto it = Find(name);
    if (it != FMappings.end() && CompareNoCase(it->Name, name) == 0)
      throw ERegexException(Format("Duplicate group name '%s'", name.c_str()));
    FMappings.insert(it, TNamedGroupInfo{name, index});
  }
  int GetMappingCount() const override { return static_cast<int>(FMappings.size()); }
  TNamedGroupInfo GetMappingAt(int index) const override {
    if (index < 0 || index >= GetMappingCount()) throw std::out_of_range("group name index out of range");
    return FMappings[static_cast<size_t>(index)];
  }

 private:
  std::vector<TNamedGroupInfo>::const_iterator Find(const std::string& name) const {
    return std::lower_bound(
        FMappings.begin(), FMappings.end(), name,
        [](const TNamedGroupInfo& e, const std::string& n) { return CompareNoCase(e.Name, n) < 0; });
  }
  std::vector<TNamedGroupInfo> FMappings;
};

// ---- Matches and their groups.

class TRegexMatch;

class TRegexCaptureGroup : public ICaptureGroup {
 public:
  TRegexCaptureGroup(std::shared_ptr<const TRegexMatch> match, int index)
      : FMatch(std::move(match)), FIndex(index) {}
  bool GetMatched() const override;
  std::string GetValue() const override;
  int GetIndex() const override;
  int GetLength() const override;

 private:
  std::shared_ptr<const TRegexMatch> FMatch;
  int FIndex;
};

class TRegexMatch : public IMatch,
                    public ICaptureGroupCollection,
                    public std::enable_shared_from_this<TRegexMatch> {
 public:
  TRegexMatch(std::string subject, TOVector matches, std::shared_ptr<const INameIndexLookup> names)
      : FSubject(std::move(subject)),
        FCount(static_cast<int>(matches.size() / 3)),
        FMatches(std::move(matches)),
        FNames(std::move(names)) {}

  TMatchPos InternalGetMatchPos(int index) const { return PairPos(FMatches, FCount, index, FSubject.size()); }
  bool InternalGetMatched(int index) const { return InternalGetMatchPos(index).First != -1; }
  int InternalGetIndex(int index) const { return InternalGetMatchPos(index).First; }
  int InternalGetLength(int index) const {
    const auto pos = InternalGetMatchPos(index);
    return pos.Last - pos.First;
  }
  std::string InternalGetValue(int index) const { return PosValue(FSubject, InternalGetMatchPos(index)); }

  bool GetMatched() const override { return InternalGetMatched(0); }
  std::string GetValue() const override { return InternalGetValue(0); }
  int GetIndex() const override { return InternalGetIndex(0); }
  int GetLength() const override { return InternalGetLength(0); }
  std::shared_ptr<ICaptureGroupCollection> GetGroups() const override {
    return std::const_pointer_cast<TRegexMatch>(shared_from_this());
  }

  int GetCount() const override { return FCount; }
  std::shared_ptr<ICaptureGroup> GetItem(int index) const override {
    return std::make_shared<TRegexCaptureGroup>(shared_from_this(), index);
  }
  std::shared_ptr<ICaptureGroup> GetItemByName(const std::string& name) const override {
    return GetItem(FNames->GetGroupIndex(name));
  }

 private:
  std::string FSubject;
  int FCount;
  TOVector FMatches;
  std::shared_ptr<const INameIndexLookup> FNames;
};

bool TRegexCaptureGroup::GetMatched() const {
  return FMatch->InternalGetMatched(FIndex);
}
std::string TRegexCaptureGroup::GetValue() const {
  return FMatch->InternalGetValue(FIndex);
}
int TRegexCaptureGroup::GetIndex() const {
  return FMatch->InternalGetIndex(FIndex);
}
int TRegexCaptureGroup::GetLength() const {
  return FMatch->InternalGetLength(FIndex);
}

class TRegexMatchCollection : public IMatchCollection {
 public:
  int GetCount() const override { return static_cast<int>(FList.size()); }
  std::shared_ptr<IMatch> GetItem(int index) const override {
    if (index < 0 || index >= GetCount()) throw std::out_of_range("match index out of range");
    return FList[static_cast<size_t>(index)];
  }
  void Add(std::shared_ptr<IMatch> match) { FList.push_back(std::move(match)); }

 private:
  std::vector<std::shared_ptr<IMatch>> FList;
};

class TRegexStringCollection : public IStringCollection {
 public:
  int GetCount() const override { return static_cast<int>(FStrings.size()); }
  std::string GetString(int index) const override {
    if (index < 0 || index >= GetCount()) throw std::out_of_range("string index out of range");
    return FStrings[static_cast<size_t>(index)];
  }
  void Add(std::string text) { FStrings.push_back(std::move(text)); }

 private:
  std::vector<std::string> FStrings;
};

class TDfaMatchCollection : public IDfaMatchCollection,
                            public std::enable_shared_from_this<TDfaMatchCollection> {
 public:
  TDfaMatchCollection(std::string subject, TOVector matches)
      : FSubject(std::move(subject)),
        FCount(static_cast<int>(matches.size() / 2)),
        FMatches(std::move(matches)) {}
  int GetCount() const override { return FCount; }
  std::shared_ptr<IDfaMatch> GetItem(int index) const override;
  TMatchPos Pos(int index) const { return PairPos(FMatches, FCount, index, FSubject.size()); }
  const std::string& Subject() const { return FSubject; }

 private:
  std::string FSubject;
  int FCount;
  TOVector FMatches;
};

class TDfaMatch : public IDfaMatch {
 public:
  TDfaMatch(std::shared_ptr<const TDfaMatchCollection> collection, int index)
      : FMatchCollection(std::move(collection)), FIndex(index) {}
  std::string GetValue() const override {
    return PosValue(FMatchCollection->Subject(), FMatchCollection->Pos(FIndex));
  }
  int GetIndex() const override { return FMatchCollection->Pos(FIndex).First; }
  int GetLength() const override {
    const auto pos = FMatchCollection->Pos(FIndex);
    return pos.Last - pos.First;
  }

 private:
  std::shared_ptr<const TDfaMatchCollection> FMatchCollection;
  int FIndex;
};

std::shared_ptr<IDfaMatch> TDfaMatchCollection::GetItem(int index) const {
  return std::make_shared<TDfaMatch>(shared_from_this(), index);
}

int MatchEnd(const IMatch& m) {
  return m.GetIndex() + m.GetLength();
}
int NextStart(const IMatch& m) {
  return std::max(MatchEnd(m), m.GetIndex() + 1);
}

std::string Substring(const std::string& s, int from, int to) {
  from = std::clamp(from, 0, static_cast<int>(s.size()));
  to = std::clamp(to, from, static_cast<int>(s.size()));
  return s.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

std::string ExpandReplacement(const std::string& replacement, const std::shared_ptr<IMatch>& m);

// ---- The compiled pattern.

class TRegex : public IRegex, public IRegexInfo {
 public:
  TRegex(const std::string& pattern, TRegCompileOptions options, const std::string& locale,
         TRegexLocaleCategory category)
      : FPattern(pattern), FLocaleInfo(std::make_unique<TRegexLocale>(locale, category)) {
    const char* error = nullptr;
    int offset = 0;
    FRegex = CallCompile(pattern.c_str(), CompileFlagsOf(options), &error, &offset, FLocaleInfo->CharTable());
    if (!FRegex)
      throw ERegexException(Format("Invalid Pattern '%s': error at position %d: %s", pattern.c_str(), offset,
                                   error ? error : ""));
    // The destructor does not run for a constructor that throws.
    try {
      if (!(GetOptions() & rcoAnchored) && GetFirstChar() < 0) {
        error = nullptr;
        FRegExtra = CallStudy(FRegex, &error);
        if (error) throw ERegexException(Format("Failed to study pattern'%s' : %s", pattern.c_str(), error));
      }
      // The work limits travel with every match: a pattern that backtracks without end then
      // fails with an error instead of holding the calling thread.
      if (FRegExtra) FExecExtra = *FRegExtra;
      FExecExtra.flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
      FExecExtra.match_limit = kRegexMatchLimit;
      FExecExtra.match_limit_recursion = kRegexRecursionLimit;
      FCaptureCount = GetCaptureCount();
      ReadNames();
    } catch (...) {
      Free();
      throw;
    }
  }
  ~TRegex() override { Free(); }
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;

  // IRegexInfo
  unsigned GetCompiledSize() const override {
    size_t size = 0;
    Info(PCRE_INFO_SIZE, &size);
    return static_cast<unsigned>(size);
  }
  int GetCaptureCount() const override { return IntInfo(PCRE_INFO_CAPTURECOUNT, 0); }
  int GetBackRefMax() const override { return IntInfo(PCRE_INFO_BACKREFMAX, 0); }
  int GetFirstChar() const override { return IntInfo(PCRE_INFO_FIRSTBYTE, 0); }
  const void* GetFirstTable() const override {
    const unsigned char* table = nullptr;
    Info(PCRE_INFO_FIRSTTABLE, &table);
    return table;
  }
  int GetLastLiteral() const override { return IntInfo(PCRE_INFO_LASTLITERAL, -1); }
  std::string GetLocale() const override { return FLocaleInfo->Locale(); }
  TRegCompileOptions GetOptions() const override {
    unsigned long flags = 0;
    Info(PCRE_INFO_OPTIONS, &flags);
    return CompileOptionsOf(flags);
  }
  std::string GetPattern() const override { return FPattern; }
  int GetNamedGroupCount() const override { return FNames->GetMappingCount(); }
  TNamedGroupInfo GetNamedGroup(int index) const override { return FNames->GetMappingAt(index); }

  // IRegex
  bool IsMatch(const std::string& input) const override { return IsMatch(input, 0, 0); }
  bool IsMatch(const std::string& input, TRegMatchOptions options) const override {
    return IsMatch(input, 0, options);
  }
  bool IsMatch(const std::string& input, int start) const override { return IsMatch(input, start, 0); }
  bool IsMatch(const std::string& input, int start, TRegMatchOptions options) const override {
    TOVector vector;
    return Exec(input, start, options, vector);
  }
  std::shared_ptr<IMatch> Match(const std::string& input) const override { return Match(input, 0, 0); }
  std::shared_ptr<IMatch> Match(const std::string& input, TRegMatchOptions options) const override {
    return Match(input, 0, options);
  }
  std::shared_ptr<IMatch> Match(const std::string& input, int start) const override {
    return Match(input, start, 0);
  }
  std::shared_ptr<IMatch> Match(const std::string& input, int start,
                                TRegMatchOptions options) const override {
    TOVector vector;
    Exec(input, start, options, vector);
    return std::make_shared<TRegexMatch>(input, std::move(vector), FNames);
  }

  std::shared_ptr<IDfaMatchCollection> DfaMatch(const std::string& input) const override {
    return DfaMatch(input, 0, 0);
  }
  std::shared_ptr<IDfaMatchCollection> DfaMatch(const std::string& input,
                                                TRegMatchOptions options) const override {
    return DfaMatch(input, 0, options);
  }
  std::shared_ptr<IDfaMatchCollection> DfaMatch(const std::string& input, int start) const override {
    return DfaMatch(input, start, 0);
  }
  std::shared_ptr<IDfaMatchCollection> DfaMatch(const std::string& input, int start,
                                                TRegMatchOptions options) const override {
    TOVector vector;
    const int length = SubjectLength(input);
    if (start >= 0 && start <= length) {
      const int size = std::max(10, 2 * (length - start) + 2);
      vector.assign(static_cast<size_t>(size), -1);
      std::vector<int> workspace(static_cast<size_t>(std::max(100, size)));
      const int rc = CallDfaExec(FRegex, FRegExtra, input.data(), length, start, MatchFlagsOf(options),
                                 vector.data(), size, workspace.data(), static_cast<int>(workspace.size()));
      if (rc > 0) {
        vector.resize(static_cast<size_t>(2 * rc));
      } else if (rc == PCRE_ERROR_NOMATCH) {
        vector.clear();
      } else {
        CheckPcreResult(rc);
      }
    }
    return std::make_shared<TDfaMatchCollection>(input, std::move(vector));
  }

  std::shared_ptr<IMatchCollection> Matches(const std::string& input) const override {
    return Matches(input, 0);
  }
  std::shared_ptr<IMatchCollection> Matches(const std::string& input,
                                            TRegMatchOptions options) const override {
    auto result = std::make_shared<TRegexMatchCollection>();
    Grep(input, options, [&](const std::shared_ptr<IMatch>& m) { result->Add(m); });
    return result;
  }
  void Grep(const std::string& input, const TRegexMatchEvent& onMatch) const override {
    Grep(input, 0, onMatch);
  }
  void Grep(const std::string& input, TRegMatchOptions options,
            const TRegexMatchEvent& onMatch) const override {
    if (!onMatch) return;
    for (auto m = Match(input, 0, options); m->GetMatched(); m = Match(input, NextStart(*m), options))
      onMatch(m);
  }

  std::shared_ptr<IStringCollection> Split(const std::string& input) const override {
    return Split(input, 0, 0);
  }
  std::shared_ptr<IStringCollection> Split(const std::string& input,
                                           TRegSplitOptions splitOptions) const override {
    return Split(input, splitOptions, 0);
  }
  std::shared_ptr<IStringCollection> Split(const std::string& input, TRegSplitOptions splitOptions,
                                           TRegMatchOptions matchOptions) const override {
    auto result = std::make_shared<TRegexStringCollection>();
    const bool groups = FCaptureCount > 0;
    int last = 0;
    for (auto m = Match(input, 0, matchOptions); m->GetMatched();) {
      result->Add(Substring(input, last, m->GetIndex()));
      if (splitOptions & rsoIncludeSeparators) result->Add(m->GetValue());
      if (groups) {
        const auto all = m->GetGroups();
        for (int i = 1; i < all->GetCount(); ++i) {
          const auto g = all->GetItem(i);
          if (g->GetMatched()) result->Add(g->GetValue());
        }
      }
      last = MatchEnd(*m);
      m = Match(input, std::max(last, m->GetIndex() + 1), matchOptions);
    }
    result->Add(Substring(input, last, static_cast<int>(input.size())));
    return result;
  }

  std::string Replace(const std::string& input, const std::string& replacement) const override {
    return Replace(input, replacement, 0);
  }
  std::string Replace(const std::string& input, const TRegexMatchEvaluator& evaluator) const override {
    return Replace_(input, evaluator, 0);
  }
  std::string Replace(const std::string& input, const std::string& replacement,
                      TRegMatchOptions options) const override {
    return ReplaceWith(input, options,
                       [&](const std::shared_ptr<IMatch>& m) { return ExpandReplacement(replacement, m); });
  }
  std::string Replace_(const std::string& input, const TRegexMatchEvaluator& evaluator,
                       TRegMatchOptions options) const override {
    if (!evaluator) return input;
    return ReplaceWith(input, options, evaluator);
  }

 private:
  // One match from the start offset; the offsets of every group go to the vector, which stays
  // empty when nothing matched or the start lies outside the input.
  bool Exec(const std::string& input, int start, TRegMatchOptions options, TOVector& vector) const {
    const int length = SubjectLength(input);
    if (start < 0 || start > length) return false;
    const int pairs = FCaptureCount + 1;
    vector.assign(static_cast<size_t>(3 * pairs), -1);
    const int rc = CallExec(FRegex, &FExecExtra, input.data(), length, start, MatchFlagsOf(options),
                            vector.data(), static_cast<int>(vector.size()));
    if (rc == PCRE_ERROR_NOMATCH) {
      vector.clear();
      return false;
    }
    CheckPcreResult(rc);
    // Groups beyond the last one set took no part.
    for (int i = std::max(rc, 1); i < pairs; ++i) vector[2 * i] = vector[2 * i + 1] = -1;
    return true;
  }

  std::string ReplaceWith(const std::string& input, TRegMatchOptions options,
                          const TRegexMatchEvaluator& evaluator) const {
    std::string result;
    int last = 0;
    for (auto m = Match(input, 0, options); m->GetMatched();) {
      result += Substring(input, last, m->GetIndex());
      result += evaluator(m);
      last = MatchEnd(*m);
      m = Match(input, std::max(last, m->GetIndex() + 1), options);
    }
    result += Substring(input, last, static_cast<int>(input.size()));
    return result;
  }

  void Info(int what, void* where) const { CheckPcreResult(CallFullInfo(FRegex, FRegExtra, what, where)); }
  int IntInfo(int what, int initial) const {
    int value = initial;
    Info(what, &value);
    return value;
  }

  void ReadNames() {
    auto names = std::make_shared<TNameIndexLookup>();
    const int count = IntInfo(PCRE_INFO_NAMECOUNT, 0);
    if (count > 0) {
      const int entrySize = IntInfo(PCRE_INFO_NAMEENTRYSIZE, 0);
      const unsigned char* table = nullptr;
      Info(PCRE_INFO_NAMETABLE, &table);
      if (table && entrySize > 2) {
        for (int i = 0; i < count; ++i) {
          const unsigned char* entry = table + static_cast<size_t>(i) * static_cast<size_t>(entrySize);
          const int group = (entry[0] << 8) | entry[1];
          const char* name = reinterpret_cast<const char*>(entry + 2);
          names->AddMapping(std::string(name, strnlen(name, static_cast<size_t>(entrySize - 2))), group);
        }
      }
    }
    FNames = std::move(names);
  }

  void Free() {
    CallFreeEx(FRegExtra);
    CallFreeEx(FRegex);
    FRegExtra = nullptr;
    FRegex = nullptr;
  }

  std::string FPattern;
  pcre* FRegex = nullptr;
  pcre_extra* FRegExtra = nullptr;
  pcre_extra FExecExtra{};  // the study data and the work limits, for pcre_exec
  int FCaptureCount = 0;
  std::unique_ptr<TRegexLocale> FLocaleInfo;
  std::shared_ptr<const INameIndexLookup> FNames;
};

// ---- Replacement texts: $n, $$, $&, $`, $'', $+, $_ and ${name}.

class TSubstitute {
 public:
  explicit TSubstitute(std::shared_ptr<IMatch> match) : FMatch(std::move(match)) {}

  std::string RegexSubstitute(const std::shared_ptr<IMatch>& theMatch) const {
    const auto groups = theMatch->GetGroups();
    const std::string spec = groups->GetItem(1)->GetValue();
    if (spec.empty()) return theMatch->GetValue();
    const auto own = FMatch->GetGroups();
    switch (spec[0]) {
      case '$':
        return "$";
      case '&':
        return FMatch->GetValue();
      case '\'':
        return own->GetItem(-2)->GetValue();
      case '+':
        return own->GetItem(std::max(own->GetCount() - 1, 0))->GetValue();
      case '_':
        return own->GetItem(-1)->GetValue() + FMatch->GetValue() + own->GetItem(-2)->GetValue();
      case '`':
        return own->GetItem(-1)->GetValue();
      case '{':
        return own->GetItemByName(groups->GetItem(2)->GetValue())->GetValue();
      default: {
        // Digits: a number too large for an int is out of range like any other.
        long long n = 0;
        for (const char c : spec) {
          n = n * 10 + (c - '0');
          if (n > INT_MAX) break;
        }
        if (n >= own->GetCount())
          throw ERegexInvalidSubstitutionGroup(
              Format("Invalid substitution variable $%d", static_cast<int>(std::min<long long>(n, INT_MAX))));
        return own->GetItem(static_cast<int>(n))->GetValue();
      }
    }
  }

 private:
  std::shared_ptr<IMatch> FMatch;
};

const IRegex& SubstitutionPattern() {
  static const std::shared_ptr<IRegex> pattern = NewRegex("\\$([0-9]+|\\$|&|`|''|\\+|_|\\{([^}]*)\\})");
  return *pattern;
}

std::string ExpandReplacement(const std::string& replacement, const std::shared_ptr<IMatch>& m) {
  if (replacement.find('$') == std::string::npos) return replacement;
  const TSubstitute substitute(m);
  return SubstitutionPattern().Replace(
      replacement, [&](const std::shared_ptr<IMatch>& s) { return substitute.RegexSubstitute(s); });
}

}  // namespace

std::shared_ptr<IRegex> NewRegex(const std::string& pattern) {
  return NewRegexEx(pattern, 0, "C", RXLC_ALL);
}

std::shared_ptr<IRegex> NewRegexEx(const std::string& pattern, TRegCompileOptions options,
                                   const std::string& locale, TRegexLocaleCategory category) {
  return std::make_shared<TRegex>(pattern, options, locale, category);
}

std::shared_ptr<IRegexInfo> GetRegexInfo(const std::shared_ptr<IRegex>& regex) {
  return std::dynamic_pointer_cast<IRegexInfo>(regex);
}

bool IsPcreAvailable() {
  return Pcre().Compile && Pcre().Exec && Pcre().FullInfo && Pcre().FreeEx;
}

void SetPcreLibraryFolder(const std::wstring& folder) {
  TPcreState& state = PcreState();
  std::lock_guard<std::mutex> guard(state.Lock);
  const TPcreLibrary* current = state.Current.load(std::memory_order_acquire);
  if (current && current->Module) return;  // loaded: it stays for the process
  std::wstring text = folder;
  if (!text.empty() && text.back() != L'\\') text.push_back(L'\\');
  if (state.FolderGiven && text == state.Folder) return;
  state.FolderGiven = true;
  state.Folder = std::move(text);
  state.Current.store(nullptr, std::memory_order_release);
}

bool CheckRegexPattern(const std::string& pattern, TRegCompileOptions options, int& errorOffset,
                       std::string& errorText) {
  const char* error = nullptr;
  int offset = 0;
  pcre* code = CallCompile(pattern.c_str(), CompileFlagsOf(options), &error, &offset, nullptr);
  if (!code) {
    errorOffset = offset;
    errorText = error ? error : "";
    return false;
  }
  CallFreeEx(code);
  errorOffset = 0;
  errorText.clear();
  return true;
}
