// The rules of the configuration backup archive that need no Windows: which files belong to the
// configuration, how archive members are named and checked, and how registry values are written
// into and read back from the registry dump.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The configuration files of a folder, in this order. A mask with a folder part looks in that
// subfolder only.
extern const std::vector<std::string> kConfigFileMasks;

// Archives are outside input: a restore refuses more members or more bytes than these.
inline constexpr size_t kMaxArchiveMembers = 10000;
inline constexpr uint64_t kMaxArchiveBytes = uint64_t{256} << 20;

inline constexpr char kRegistryDumpName[] = "regdump.bxml";
inline constexpr char kRestoredSuffix[] = " Restored";
inline constexpr char kReplacedSuffix[] = " Replaced";

// "*" and "?" wildcards, ASCII letters compared without case.
bool MatchesFileMask(std::string_view name, std::string_view mask);
// Whether the file name (folder part in "\" form, at most one level) is a configuration file.
// Side copies of a restore (" Restored" or " Replaced" in the extension) never are.
bool IsConfigFileName(std::string_view relativeName);
// A side copy of a restore: its extension holds " Restored" or " Replaced".
bool IsRestoreSideCopy(std::string_view name);

// What a restore does with an archive member (its name with "\" separators).
enum class TMemberVerdict {
  Take,    // a configuration file, "regdump.bxml" or a top-level log
  Skip,    // a folder entry or a file that is not part of the configuration
  Omit,    // a file of a pinned-items folder that is not a shortcut of its kind: left out, reported
  Refuse,  // a name that could reach outside the configuration folder: the whole archive is refused
};
TMemberVerdict CheckArchiveMember(std::string_view name);

// The member name of a file when link renaming is asked: "Link.lnk" is stored as "Link_lnk".
std::string BackupStoredName(const std::string& name, bool renameLinks);
// The live file name of a member: a trailing "_lnk" becomes ".lnk".
std::string RestoredFileName(const std::string& member);

// Registry value kinds as the registry numbers them.
inline constexpr uint32_t kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4, kRegMultiSz = 7,
                          kRegQword = 11;

// One registry value as the dump holds it: Data is the UTF-8 text for the string kinds (for a
// multi-string every string followed by a zero byte, as the registry keeps it), the bytes for
// binary, and the number for the integer kinds (Number).
struct TDumpValue {
  uint32_t Type = 0;
  std::string Data;
  int64_t Number = 0;
  bool operator==(const TDumpValue&) const = default;
};
// The attribute text: "str:", "exp:", "int:", "bin:", "mul:" (hex), "qwd:"; none for other kinds.
std::optional<std::string> EncodeDumpValue(const TDumpValue& value);
// None for an unknown prefix or data that does not read as its kind.
std::optional<TDumpValue> DecodeDumpValue(std::string_view text);
// The attribute name of a value: the default value is "@".
std::string DumpAttributeName(const std::string& valueName);
std::string DumpValueName(const std::string& attributeName);

// The element name of a key in the dump: the key path with the product key removed.
std::string DumpElementName(const std::string& keyPath, const std::string& productKey);
// The key below the product key that a dump element names ("" the product key itself), with
// empty segments dropped; none for any other name (a full path, another root).
std::optional<std::string> DumpElementSubkey(std::string_view elementName);
// A registry path with empty segments dropped ("a\\\b\" is "a\b").
std::string TidyRegistryPath(std::string_view path);

// What in a configuration document can start programs: every item with a program to run (its
// "filename") or a macro to type ("macro_text"), as "<item path>: <program>" lines. The item path
// is the names of the items from the document's root down.
class IHierStorage;
std::vector<std::string> FindProgramStarters(IHierStorage& root);

// The restore's journal: what a restore that stopped half-way needs to be put back or finished.
// It is written before anything is moved aside and rewritten at every phase.
enum class TRestorePhase : int {
  Staged = 1,     // Restored copies are being made and live files moved aside or replaced
  KeySaving = 2,  // the product key is being copied to the saved key
  KeySaved = 3,   // the saved key is a checked copy; the product key may be gone or part-written
  Committed = 4,  // the restored key is the product key: only clean-up is left
};
struct TRestoreJournal {
  TRestorePhase Phase = TRestorePhase::Staged;
  std::string ProductKey, StagingKey, SavedKey;
  std::string ConfigFolder, StagingFolder;  // with a trailing "\"; no folder yet: nothing moved
  std::vector<std::string> Members;         // relative member names (their Restored copies)
  std::vector<std::string> LiveNames;       // relative live names, one per member
  std::vector<std::string> AsideFiles;      // relative names moved to their Replaced copies
  std::vector<std::string> CreatedFolders;  // relative subfolders the restore made
};
std::string JournalToText(const TRestoreJournal& journal);
// None when the text is not a whole journal.
std::optional<TRestoreJournal> JournalFromText(std::string_view text);
