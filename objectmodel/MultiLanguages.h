// Language texts: the strings of the current language by key, the installed languages found in the
// "Languages" folder of the program, and the program's text variables. A text may refer to other
// strings, to variables and to system error messages by a name between percent signs; the built-in
// English strings always lie under the chosen language.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/QRVCollection.h"
#include "support/Variants.h"

class IHierStorage;

class TLanguage {
 public:
  TLanguage(std::string id, std::string name, std::string nativeName, std::string filePath)
      : FId(std::move(id)),
        FName(std::move(name)),
        FNativeName(std::move(nativeName)),
        FFilePath(std::move(filePath)) {}

  const std::string& GetId() const { return FId; }
  const std::string& GetName() const { return FName; }
  const std::string& GetNativeName() const { return FNativeName; }
  const std::string& GetFilePath() const { return FFilePath; }
  // The display name, followed by " - " and the native name when there is one.
  std::string GetDisplayName() const;

 private:
  std::string FId;
  std::string FName;
  std::string FNativeName;
  std::string FFilePath;
};

// The installed languages, keyed by identifier (case-insensitive); the list owns them.
class TLanguages {
 public:
  // The new language, or null when the identifier is listed already.
  TLanguage* Add(const std::string& id, const std::string& name, const std::string& filePath,
                 const std::string& nativeName);
  int GetCount() const { return FItems.GetCount(); }
  // By position (an integer key) or identifier (a text key); null when absent.
  TLanguage* GetItems(const Variant& key) const;
  TLanguage* GetItems(const TCollectionKey& key) const { return FItems.GetItems(key); }
  void Clear() { FItems.Clear(); }

 private:
  TObjectCollection<TLanguage> FItems;
};

// The strings of the current language, keyed by string name.
class TMLStrings : public TStringCollection {
 public:
  // Sets the text of a key, adding the key when it is new.
  void SetString(std::string_view key, std::string text);
};

// Decides for one ".lng" file found while scanning: a non-zero answer has the file read in full;
// zero means the filter dealt with it (it may have listed the language itself).
using TLanguageFileFilter = std::function<int(const std::string& filePath, TLanguages& languages)>;

class TMultiLanguages {
 public:
  // Texts may refer to each other; references deeper than this insert nothing, and so does a
  // reference to a string that is already being expanded further out.
  static constexpr int kMaxExpansionDepth = 16;
  // Language files are outside input: one expansion produces at most this many characters and
  // replaces at most this many names; past either the text stays unexpanded and a line is logged.
  static constexpr size_t kMaxExpandedLength = 64 * 1024;
  static constexpr int kMaxExpansions = 4096;

  const std::string& GetCurrentLanguage() const { return FCurrentLanguage; }
  const std::string& GetCurrentLanguageName() const { return FCurrentLanguageName; }

  // Clears the strings, lays the built-in English strings (outside translation mode) and then the
  // language (an installed identifier, or a file name in the "Languages" folder) over them.
  // True when any file was read.
  bool LoadLanguage(const std::string& idOrName);
  // Reads one language file over the current strings; false when it cannot be read or holds no
  // strings. Loading errors pass to the caller.
  bool LoadStrings(const std::string& filePath);
  // The same from a storage already read.
  bool ReadStrings(IHierStorage& root);
  // Lists the ".lng" files of the "Languages" folder (the list is not cleared first).
  void ScanLanguages(const TLanguageFileFilter& filter);
  // Clears the list and scans again.
  void UpdateLanguageList(const TLanguageFileFilter& filter);

  // The text of a key, or the default (in translation mode: the key) when it is missing.
  std::string GetRawString(std::string_view key, const std::string& def) const;
  // GetRawString expanded without trimming.
  std::string GetString(std::string_view key, const std::string& def) const;
  bool StringExists(std::string_view key) const { return FStrings.KeyExist(key); }
  void SetString(std::string_view key, std::string text) { FStrings.SetString(key, std::move(text)); }
  void ClearStrings() { FStrings.Clear(); }
  int GetStringCount() const { return FStrings.GetCount(); }

  // Replaces every name between percent signs: "%%" is "%"; "%0x<decimal>%" the system message of
  // that error code (nothing for 0 or a non-number); a text variable (exact case) its value; any
  // other name the expanded string of that key, trimmed when asked. A "%" without a closing one is
  // kept with the rest of the text. An expansion past the bounds above gives the text unexpanded.
  std::string ExpandText(std::string_view text, bool trim) const;

  // Replaces the value of a variable (names ignoring case) or appends a new one.
  void SetVariable(const std::string& name, const std::string& value);
  // The value of a variable whose name matches exactly; false when there is none.
  bool FindVariable(std::string_view name, std::string& value) const;

  TLanguages& GetLanguages() { return FLanguages; }
  const TLanguages& GetLanguages() const { return FLanguages; }

  // The folder that holds the installed language files: the program folder's "Languages".
  std::string GetLanguagesFolder() const;
  // Another folder for the installed languages (tests); empty restores the default.
  void SetLanguagesFolder(std::string folder) { FLanguagesFolder = std::move(folder); }

 private:
  struct TExpansion {
    std::vector<std::string> Active;  // the strings being expanded further out
    int Expansions = 0;
    bool Exceeded = false;
  };
  std::string ExpandBounded(std::string_view text, bool trim) const;
  std::string ExpandLevel(std::string_view text, bool trim, int depth, TExpansion& expansion) const;
  std::string ExpandString(std::string_view key, int depth, TExpansion& expansion) const;

  std::string FCurrentLanguage;
  std::string FCurrentLanguageName;
  TMLStrings FStrings;
  TLanguages FLanguages;
  std::vector<std::string> FVariableNames;
  std::vector<std::string> FVariableValues;
  std::string FLanguagesFolder;
};

// The path of the built-in language file.
inline constexpr const char* kDefaultLanguageFile = "res:iniresource/default.lng";

// Translation mode: a missing string reads as its own key, and the built-in strings are not loaded.
void SetTranslationMode(bool enabled);
bool IsTranslationMode();

// The process-wide instance (null before the unit starts and after it ends). The routines below
// use it and do nothing, or give their default, without it.
TMultiLanguages* GetMultiLanguages();

std::string GetCurrentLanguage();
std::string ExpandLanguageText(std::string_view text, bool trim);
bool LanguageStringExists(std::string_view key);
std::string GetLanguageString(std::string_view key, const std::string& def);
bool LoadLanguage(const std::string& idOrName);
// The list of installed languages; an empty list without the instance.
TLanguages& GetLanguages();
void UpdateLanguageList(const TLanguageFileFilter& filter);
void SetLanguageVariable(const std::string& name, const std::string& value);
