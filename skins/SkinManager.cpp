#include "skins/SkinManager.h"

#include <algorithm>
#include <cctype>

#include "skins/SkinText.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"

namespace skins {

namespace {

bool Contains(const std::string& text, const char* part) { return AsciiUpperCase(text).find(part) != std::string::npos; }

// A button's picture, as against one of its backgrounds: only these become silhouettes.
bool IsGlyph(const std::string& name) { return !Contains(name, "CAPTIONBUTTONBACKGROUND"); }

const char* const kSystemNames[] = {"CAPTIONBUTTONBACKGROUND", "CAPTIONBUTTONBACKGROUND_HOT",
                                    "CAPTIONBUTTONBACKGROUND_DOWN", "CAPTIONBUTTONBACKGROUND_INACTIVE",
                                    "CAPTIONBUTTONBACKGROUND_INACTIVE_HOT"};
const char* const kSizeSuffixes[] = {"", "_SMALL", "_TIGHT"};

// Old pictures beyond this many loads are freed even if no publication was reported.
constexpr size_t kMaxRetiredLoads = 4;

bool FileExists(const std::string& path) { return !IsDirectory(path) && TBufferedFileStream::Open(path) != nullptr; }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TSkinIcon::TSkinIcon(std::shared_ptr<ISkinImages> images, TIconHandle handle, int width, int height, int margins)
    : FImages(std::move(images)), FHandle(handle), FWidth(width), FHeight(height), FMargins(margins) {}

TSkinIcon::~TSkinIcon() {
  if (FHandle) FImages->Destroy(FHandle);
  if (FInvertedHandle) FImages->Destroy(FInvertedHandle);
}

std::unique_ptr<TSkinIcon> TSkinIcon::Clone(int margins) const {
  auto copy = std::make_unique<TSkinIcon>(FImages, FHandle ? FImages->Copy(FHandle) : 0, FWidth, FHeight, margins);
  if (FInvertedHandle) copy->FInvertedHandle = FImages->Copy(FInvertedHandle);
  return copy;
}

std::string TSkinIcon::GetText() const {
  return WriteSkinIconRecord({static_cast<uint32_t>(FHandle), FWidth, FHeight, FMargins,
                              static_cast<uint32_t>(FInvertedHandle)});
}

std::string TSkinIcon::GetPixelsText() const {
  TSkinIconPixels pixels;
  if (!FHandle) return {};
  pixels.Main = FImages->Pixels(FHandle, pixels.Width, pixels.Height);
  if (pixels.Main.empty()) return {};
  if (FInvertedHandle) {
    int width = 0, height = 0;
    pixels.Inverted = FImages->Pixels(FInvertedHandle, width, height);
    if (width != pixels.Width || height != pixels.Height) pixels.Inverted.clear();
  }
  return WriteSkinIconPixels(pixels);
}

// ---------------------------------------------------------------------------------------------

struct TSkinManager::TOpenSkin {
  std::unique_ptr<TResourceReader> Reader;
};

TSkinManager::TSkinManager(std::shared_ptr<ISkinImages> images) : FImages(std::move(images)) {}

TSkinManager::~TSkinManager() = default;

bool TSkinManager::IsSkinPackage(const std::string& path) {
  try {
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("skin.xml") != std::string::npos && FileExists(path)) return true;
    TResourceReader reader(path);
    return reader.Mode() != TResourceReader::rmNone && reader.GetFileSize("skin.xml") > 0;
  } catch (...) {
    return false;
  }
}

bool TSkinManager::IsSkinAvailable(const std::string& name, const TSkinEnvironment& environment) {
  const std::string upper = AsciiUpperCase(name);
  if (upper.empty() || upper == "DEFAULTSKIN" || upper == "RES:DEFAULTSKIN") return true;
  TSkinEnvironment env = environment;
  if (!env.IsSkinPackage) env.IsSkinPackage = &TSkinManager::IsSkinPackage;
  return ResolveSkinPath(name, env) != "res:DefaultSkin";
}

void TSkinManager::Retire() {
  TRetired retired{FPublication, {}};
  for (auto& entry : FIcons) retired.Icons.push_back(std::move(entry.second));
  for (auto& icon : FSystemBackgrounds) retired.Icons.push_back(std::move(icon));
  FIcons.clear();
  FSystemBackgrounds.clear();
  if (!FKeepRetired || retired.Icons.empty()) return;
  FRetired.push_back(std::move(retired));
  if (FRetired.size() > kMaxRetiredLoads) FRetired.erase(FRetired.begin());
}

void TSkinManager::ReleaseRetired(uint64_t publication) {
  std::lock_guard guard(FLock);
  FPublication = publication;
  std::erase_if(FRetired, [&](const TRetired& r) { return r.Publication + 2 <= publication; });
}

namespace {
bool SameSkinSystem(const TSkinSystem& a, const TSkinSystem& b) {
  const TSkinEnvironment& x = a.Environment;
  const TSkinEnvironment& y = b.Environment;
  return x.StyleActive == y.StyleActive && x.StyleFile == y.StyleFile && x.ColorName == y.ColorName &&
         x.Major == y.Major && x.Minor == y.Minor && x.ProgramFolder == y.ProgramFolder &&
         a.StylesActive == b.StylesActive && a.Windows10 == b.Windows10 &&
         a.CaptionButton.cx == b.CaptionButton.cx && a.CaptionButton.cy == b.CaptionButton.cy &&
         a.SmallCaptionButton.cx == b.SmallCaptionButton.cx && a.SmallCaptionButton.cy == b.SmallCaptionButton.cy &&
         a.SmallWidth == b.SmallWidth && a.ButtonText == b.ButtonText;
}
}  // namespace

void TSkinManager::Reload() { LoadSkin(FSkinName); }

void TSkinManager::LoadSkin(const std::string& name) { LoadSkin(name, FImages->System()); }

void TSkinManager::LoadSkinUnlessCurrent(const std::string& name) {
  TSkinSystem system = FImages->System();
  {
    std::lock_guard guard(FBegunLock);
    if (FBegun && FBegunName == name && SameSkinSystem(FBegunSystem, system)) return;
  }
  LoadSkin(name, system);
}

void TSkinManager::NoteLoadBegun(const std::string& name, const TSkinSystem& system) {
  std::lock_guard guard(FBegunLock);
  FBegun = true;
  FBegunName = name;
  FBegunSystem = system;
}

void TSkinManager::LoadSkin(const std::string& name, const TSkinSystem& current) {
  NoteLoadBegun(name, current);
  std::lock_guard guard(FLock);
  Retire();
  FSkinText.clear();
  FFlags = 0;
  FOpen.clear();
  FSkinName = name;
  FSystem = current;
  if (!FSystem.Environment.IsSkinPackage) FSystem.Environment.IsSkinPackage = &TSkinManager::IsSkinPackage;

  // The style's own button pictures, for skins that take them over ("-system-").
  std::vector<TLoadedImage> system;
  if (FSystem.StylesActive) system = FImages->SystemBackgrounds(FSystem);
  const bool haveSystem = system.size() == 15;
  if (!haveSystem)
    for (const auto& image : system)
      if (image.Handle) FImages->Destroy(image.Handle);

  FTable = std::make_unique<TSkinTable>(
      [this](const std::string& skin) -> std::optional<std::string> {
        const std::string path = ResolveSkinPath(skin, FSystem.Environment);
        auto open = std::make_unique<TOpenSkin>();
        open->Reader = std::make_unique<TResourceReader>(path);
        std::string member = "skin.xml";
        // The path of a skin.xml itself: its folder holds the images.
        if (open->Reader->Mode() == TResourceReader::rmNone && FileExists(path)) {
          open->Reader = std::make_unique<TResourceReader>(FolderOf(path));
          member = path.substr(FolderOf(path).size());
        }
        std::string text = open->Reader->ReadText(member);
        FOpen.push_back(std::move(open));
        return text;
      },
      haveSystem);
  FTable->SetWindows10(FSystem.Windows10);
  FTable->SetFileDone([this](const std::string& skin) { FileDone(skin); });

  if (haveSystem)
    for (const auto& image : system)
      FSystemBackgrounds.push_back(std::make_unique<TSkinIcon>(FImages, image.Handle, image.Width, image.Height, 2));
  FTable->LoadSkin(name);
  FOpen.clear();
}

int TSkinManager::SystemSlot(const std::string& name) {
  const std::string upper = AsciiUpperCase(name);
  int slot = 0;
  for (const char* suffix : kSizeSuffixes)
    for (const char* base : kSystemNames) {
      if (upper == std::string(base) + suffix) return slot;
      ++slot;
    }
  return -1;
}

TSkinIcon* TSkinManager::Find(const std::string& name) const {
  const std::string upper = AsciiUpperCase(name);
  for (const auto& [key, icon] : FIcons)
    if (key == upper) return icon.get();
  return nullptr;
}

TSkinIcon* TSkinManager::LoadIcon(const TSkinEntry& entry, TResourceReader* package) {
  const std::string upper = AsciiUpperCase(entry.Name);
  auto it = std::find_if(FIcons.begin(), FIcons.end(), [&](const auto& p) { return p.first == upper; });
  if (it != FIcons.end()) {
    if (it->second->FSerial == entry.Serial) return it->second.get();
    FIcons.erase(it);  // made for an earlier registration of the name
  }
  std::unique_ptr<TSkinIcon> icon;
  const int slot = SystemSlot(entry.Name);
  if (entry.File.empty()) {
    // Only the style's own backgrounds are registered without a file and still have a picture.
    if (slot >= 0 && size_t(slot) < FSystemBackgrounds.size()) icon = FSystemBackgrounds[slot]->Clone(2);
  } else if (AsciiUpperCase(entry.File) == "-SYSTEM-") {
    if (slot >= 0 && slot < 10 && size_t(slot) < FSystemBackgrounds.size())
      icon = FSystemBackgrounds[slot]->Clone(entry.Margins);
  } else {
    try {
      const bool background = AsciiUpperCase(entry.Name).rfind("CAPTIONBUTTONBACKGROUND", 0) == 0;
      TSizeI fitted;
      if (background)
        fitted = FitBackgroundSize(entry.Name, entry.Margins, FSystem.CaptionButton, FSystem.SmallCaptionButton,
                                   FSystem.SmallWidth);
      const bool whole = Contains(entry.Name, "_DWM") && !Contains(entry.Name, "_TIGHT");
      // A glyph the skin text carries as a silhouette is made as one (see BuildSkinText).
      const bool silhouette = (FFlags & 2) && IsGlyph(entry.Name);
      TLoadedImage image;
      if (silhouette) image = FImages->LoadSilhouette(package, entry.File);
      if (!image.Handle) image = FImages->LoadImage(package, entry.File, background ? &fitted : nullptr, whole);
      icon = std::make_unique<TSkinIcon>(FImages, image.Handle, image.Handle ? image.Width : 0,
                                         image.Handle ? image.Height : 0, entry.Margins);
      icon->FSilhouette = silhouette && image.Silhouette;
    } catch (...) {
      icon.reset();  // the picture is missing
    }
  }
  if (!icon) return nullptr;
  icon->FSerial = entry.Serial;
  FIcons.emplace_back(upper, std::move(icon));
  return FIcons.back().second.get();
}

void TSkinManager::FileDone(const std::string&) {
  BuildSkinText(FOpen.empty() ? nullptr : FOpen.back()->Reader.get());
  if (!FOpen.empty()) FOpen.pop_back();
}

void TSkinManager::BuildSkinText(TResourceReader* package) {
  FFlags = static_cast<uint8_t>((FTable->UseInvertedIcons() ? 1 : 0) | (FTable->Desaturate() ? 2 : 0));
  TTextPairs pairs;
  if ((FFlags & 2) && FSystem.Windows10) pairs.emplace_back(kSkinOptionsName, kDesaturatedIconsOption);
  for (const TSkinEntry& entry : FTable->Entries()) {
    TSkinIcon* icon = LoadIcon(entry, package);
    if (!icon || !icon->FHandle) continue;
    if (IsGlyph(entry.Name)) {
      // Rebuilt after every skin file of a chain: a silhouette made again stays the same, and
      // an inverted copy made now is the inverse of what the glyph shows now.
      // (A copy made from the same picture before is the same copy: it is kept.)
      if ((FFlags & 2) && !icon->FSilhouette) {
        if (const TIconHandle silhouette = FImages->Desaturate(icon->FHandle, icon->FWidth, icon->FHeight)) {
          FImages->Destroy(icon->FHandle);
          icon->FHandle = silhouette;
          icon->FSilhouette = true;
          ++icon->FPicture;
        }
      }
      // A silhouette has no inverted copy: its drawer tints it in each state's colour, and the
      // inverse of a white mask is a black one, which tints to nothing on a hot or pressed face.
      const bool invert = (FFlags & 1) && !icon->FSilhouette;
      if (!invert || !icon->FInvertedHandle || icon->FInvertedFrom != icon->FPicture) {
        if (icon->FInvertedHandle) FImages->Destroy(icon->FInvertedHandle);
        icon->FInvertedHandle = invert ? FImages->Invert(icon->FHandle) : 0;
        icon->FInvertedFrom = icon->FPicture;
      }
    }
    pairs.emplace_back(AsciiUpperCase(entry.Name), icon->GetText());
    if (std::string pixels = icon->GetPixelsText(); !pixels.empty())
      pairs.emplace_back(AsciiUpperCase(entry.Name) + kSkinPixelsSuffix, std::move(pixels));
  }
  FSkinText = WriteTextPairs(pairs);
}

const TSkinIcon* TSkinManager::GetIcon(const std::string& name) {
  std::lock_guard guard(FLock);
  if (!FTable) return nullptr;
  const TSkinEntry* entry = FTable->Find(name);
  if (!entry) return nullptr;
  // Without a package at hand only cached pictures and "res:" images are found.
  const TSkinIcon* icon = LoadIcon(*entry, FOpen.empty() ? nullptr : FOpen.back()->Reader.get());
  return icon && icon->Handle() ? icon : nullptr;
}

std::string TSkinManager::GetSkinText() const {
  std::lock_guard guard(FLock);
  return FSkinText;
}

std::vector<std::pair<std::string, std::string>> TSkinManager::Names() const {
  std::lock_guard guard(FLock);
  std::vector<std::pair<std::string, std::string>> names;
  if (FTable)
    for (const auto& e : FTable->Entries()) names.emplace_back(e.Name, e.File);
  return names;
}

// ---------------------------------------------------------------------------------------------

TSkinManagerPool::TSkinManagerPool(std::shared_ptr<ISkinImages> images) : FImages(std::move(images)) {}

TSkinManager& TSkinManagerPool::GetManager(const std::string& name) {
  std::lock_guard guard(FLock);
  const std::string upper = AsciiUpperCase(name);
  for (auto& [key, manager] : FManagers)
    if (key == upper) return *manager;
  auto manager = std::make_unique<TSkinManager>(FImages);
  manager->SetKeepRetired(true);
  manager->ReleaseRetired(FPublication);
  const TSkinSystem system = FImages->System();
  if (upper.empty()) {
    // Marked begun before it is shown, so that LoadDefaultUnlessCurrent finds the load it would
    // make under way.
    manager->NoteLoadBegun(name, system);
    std::lock_guard shown(FBegunDefaultLock);
    FBegunDefault = manager.get();
  }
  try {
    manager->LoadSkin(name, system);
  } catch (...) {
    std::lock_guard shown(FBegunDefaultLock);
    if (FBegunDefault == manager.get()) FBegunDefault = nullptr;
    throw;
  }
  FManagers.emplace_back(upper, std::move(manager));
  return *FManagers.back().second;
}

void TSkinManagerPool::LoadDefaultUnlessCurrent(const std::string& name) {
  TSkinManager* begun = nullptr;
  {
    std::lock_guard shown(FBegunDefaultLock);
    begun = FBegunDefault;
  }
  // Only the manager's own locks: a different skin waits for the load under way, then loads.
  if (begun) return begun->LoadSkinUnlessCurrent(name);
  DefaultManager().LoadSkinUnlessCurrent(name);
}

std::string TSkinManagerPool::GetSkinsText() const {
  std::lock_guard guard(FLock);
  TTextPairs pairs;
  // The default manager is written under the empty name whatever skin the options gave it.
  for (const auto& [key, manager] : FManagers)
    pairs.emplace_back(key.empty() ? std::string() : manager->SkinName(), manager->GetSkinText());
  return WriteTextPairs(pairs);
}

void TSkinManagerPool::ReloadAll() {
  std::lock_guard guard(FLock);
  for (auto& [key, manager] : FManagers) manager->Reload();
}

void TSkinManagerPool::ReloadManager(const std::string& name) {
  std::lock_guard guard(FLock);
  const std::string upper = AsciiUpperCase(name);
  for (auto& [key, manager] : FManagers)
    if (key == upper) manager->Reload();
}

void TSkinManagerPool::SkinTextPublished() {
  std::lock_guard guard(FLock);
  ++FPublication;
  for (auto& [key, manager] : FManagers) manager->ReleaseRetired(FPublication);
}

}  // namespace skins
