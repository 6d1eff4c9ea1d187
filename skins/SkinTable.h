// The parts of skin loading that need no window: where a skin is found, what a skin document
// says, the image table a skin chain builds up (with its derived small and tight background
// entries), the sizes backgrounds are fitted to, and the records of the skin text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace skins {

// What ResolveSkinPath needs to know of the running system.
struct TSkinEnvironment {
  bool StyleActive = false;
  std::string StyleFile;  // visual style file name without folder and extension ("Aero")
  std::string ColorName;  // "NormalColor"
  int Major = 10, Minor = 0;
  std::string ProgramFolder;  // with its trailing backslash
  std::function<bool(const std::string&)> IsSkinPackage;
};

// The style file name as skin names spell it: "(", ")" and "-" dropped, spaces to "_", "__" to "_".
std::string CleanStyleName(std::string name);
// A relative path taken against the program folder (the current folder is never changed for it);
// "res:" names and absolute paths stay as they are.
std::string InProgramFolder(const std::string& path, const std::string& programFolder);
// The location text of a skin: "res:DefaultSkin" unless a candidate is a package.
std::string ResolveSkinPath(const std::string& name, const TSkinEnvironment& env);

struct TSkinButton {
  std::string Name;
  std::string File;
  int Margins = 2;
};

struct TSkinDocument {
  std::string DisplayName;  // "skininfo": the name shown where skins are listed
  std::vector<std::string> Includes;
  std::vector<std::string> Options;
  std::vector<TSkinButton> Buttons;
};

// The skins every program carries as resources, in the order they are offered.
const std::vector<std::string>& BuiltInSkinNames();

// A skin.xml in text or binary form; nullopt when it cannot be read.
std::optional<TSkinDocument> ParseSkinDocument(const std::string& text);

// The margins a skin may give: fitted sizes stay small and positive.
constexpr int kMinMargins = -8;
constexpr int kMaxMargins = 8;

struct TSizeI {
  int cx = 0, cy = 0;
  bool operator==(const TSizeI&) const = default;
};

// "CaptionButtonBackground_Hot" -> "..._Hot_TIGHT"; "..._Down_DWM_Left" -> "..._Down_TIGHT_DWM_Left";
// empty for names that get no tight form.
std::string TightName(const std::string& name);
// The size a background of the name is drawn at. caption and small are the caption-button sizes,
// smallWidth is SM_CXSMSIZE.
TSizeI FitBackgroundSize(const std::string& name, int margins, TSizeI caption, TSizeI small, int smallWidth);

// One registered name of a skin chain, in registration order.
struct TSkinEntry {
  std::string Name;
  std::string File;
  int Margins = 2;
  // New for every registration: an image loaded for an older registration of the name (maybe
  // the same file name in another package) is stale.
  uint64_t Serial = 0;
};

// The image table of a skin chain. Reads skin documents through the reader (location text of a
// skin name -> its skin.xml text); a skin already being loaded further up the chain is skipped.
class TSkinTable {
 public:
  using TReader = std::function<std::optional<std::string>(const std::string& skinName)>;
  // Called once after each skin file of a chain whose reader was asked (includes first).
  using TFileDone = std::function<void(const std::string& skinName)>;
  // systemBackgrounds: whether the five system-drawn backgrounds exist (visual styles active).
  TSkinTable(TReader reader, bool systemBackgrounds);

  void LoadSkin(const std::string& name);
  const std::vector<TSkinEntry>& Entries() const { return FEntries; }
  const TSkinEntry* Find(const std::string& name) const;
  bool UseInvertedIcons() const { return FFlags & 1; }
  bool Desaturate() const { return FFlags & 2; }
  void SetWindows10(bool value) { FWindows10 = value; }
  void SetFileDone(TFileDone done) { FFileDone = std::move(done); }

 private:
  void LoadSkinFile(const std::string& name);
  void Register(const std::string& name, const std::string& file, int margins);
  void Remove(const std::string& name);
  TReader FReader;
  TFileDone FFileDone;
  uint64_t FSerial = 0;
  bool FSystemBackgrounds;
  bool FWindows10 = true;
  uint8_t FFlags = 0;
  std::vector<TSkinEntry> FEntries;
  std::vector<std::string> FLoading;
};

bool IsSystemBackgroundName(const std::string& name);

// The 40-byte record of one image: handle, width, height, margins, inverted handle.
std::string SkinIconText(uint32_t handle, int32_t width, int32_t height, int32_t margins, uint32_t inverted);

}  // namespace skins
