// Skin managers: each loads one skin chain (the skin of the active visual style, then the named
// skin over it), turns every image into an icon handle and writes the skin text the hook
// libraries draw from. The pool holds every manager the center uses and writes their texts
// together. The pictures themselves are made through ISkinImages (icons under Windows; a
// recording fake in tests), so the chain, the names and the text are checked without windows.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "skins/SkinTable.h"

class TResourceReader;

namespace skins {

// What a load needs to know of the running system, read afresh at every LoadSkin.
struct TSkinSystem {
  TSkinEnvironment Environment;  // for ResolveSkinPath (its IsSkinPackage may be left empty)
  bool StylesActive = false;     // visual styles available and switched on
  bool Windows10 = true;         // Windows 10 or later
  TSizeI CaptionButton;          // inner size of the system caption buttons
  TSizeI SmallCaptionButton;     // SM_CXSMSIZE and SM_CYSMSIZE, less 4 each
  int SmallWidth = 0;            // SM_CXSMSIZE
  uint32_t ButtonText = 0;       // COLOR_BTNTEXT, the colour monochrome pictures draw in
};

// A picture as the hook libraries get it: an icon handle, session-wide, 0 when none.
using TIconHandle = uintptr_t;

struct TLoadedImage {
  TIconHandle Handle = 0;
  int Width = 0, Height = 0;
  bool Silhouette = false;  // made by LoadSilhouette
};

class ISkinImages {
 public:
  virtual ~ISkinImages() = default;
  virtual TSkinSystem System() = 0;
  // The image a skin names for an entry: a member of the package (BMP, or an icon when the
  // lower-cased file contains ".ico"), or "res:" a resource of the program. fitTo, when set,
  // is the size a background is drawn at; whole: stretched in one piece instead of by its frame.
  virtual TLoadedImage LoadImage(TResourceReader* package, const std::string& file, const TSizeI* fitTo,
                                 bool whole) = 0;
  // The five system backgrounds drawn from the visual style at the normal, small and tight
  // sizes, in that order (15 images), or nothing when the style has no such picture.
  virtual std::vector<TLoadedImage> SystemBackgrounds(const TSkinSystem& system) = 0;
  virtual TIconHandle Copy(TIconHandle icon) = 0;
  virtual TIconHandle Invert(TIconHandle icon) = 0;
  virtual TIconHandle Desaturate(TIconHandle icon, int width, int height) = 0;
  // The silhouette (Desaturate) of what LoadImage makes of a file without fitting, made from the
  // file at once; nothing when only the two steps can make it.
  virtual TLoadedImage LoadSilhouette(TResourceReader*, const std::string&) { return {}; }
  virtual void Destroy(TIconHandle icon) = 0;
  // The picture's pixels (top-down 0xAARRGGBB, straight alpha) and its size; none when they
  // cannot be read.
  virtual std::vector<uint32_t> Pixels(TIconHandle icon, int& width, int& height) = 0;
};

// One skin image; owns both handles.
class TSkinIcon {
 public:
  TSkinIcon(std::shared_ptr<ISkinImages> images, TIconHandle handle, int width, int height, int margins);
  ~TSkinIcon();
  TSkinIcon(const TSkinIcon&) = delete;
  TSkinIcon& operator=(const TSkinIcon&) = delete;

  TIconHandle Handle() const { return FHandle; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Margins() const { return FMargins; }
  TIconHandle InvertedHandle() const { return FInvertedHandle; }
  // Copies of both handles.
  std::unique_ptr<TSkinIcon> Clone(int margins) const;
  // Handle, width, height, margins, inverted handle: five 4-byte fields, 40 bytes.
  std::string GetText() const;
  // The pixels of both pictures (TSkinIconPixels); empty when the main one cannot be read.
  std::string GetPixelsText() const;

 private:
  friend class TSkinManager;
  std::shared_ptr<ISkinImages> FImages;
  TIconHandle FHandle = 0;
  int FWidth = 0, FHeight = 0, FMargins = 2;
  TIconHandle FInvertedHandle = 0;
  uint64_t FSerial = 0;  // the registration it was loaded for
  uint32_t FPicture = 0;       // counts changes of the main picture
  uint32_t FInvertedFrom = 0;  // the picture the inverted copy was made from
  bool FSilhouette = false;       // already desaturated
};

class TSkinManager {
 public:
  explicit TSkinManager(std::shared_ptr<ISkinImages> images);
  ~TSkinManager();
  TSkinManager(const TSkinManager&) = delete;
  TSkinManager& operator=(const TSkinManager&) = delete;

  // Loads the chain: the active visual style's skin, then, with a name, that skin over it.
  void LoadSkin(const std::string& name);
  // The same, unless a load of that name under the same system (style, sizes, button-text colour)
  // was already begun here, by any thread: that one's pictures are what this load would make.
  // Does not wait for it.
  void LoadSkinUnlessCurrent(const std::string& name);
  void Reload();
  // The image of a name, or none; owned by the manager (valid until the next load, and, in a
  // pool, until the publication after the one that carried the next load's text).
  const TSkinIcon* GetIcon(const std::string& name);
  // ("skin_options", "desaturated_icons") first when asked for, then per registered name with
  // an image, in registration order, (upper-case name, icon record).
  std::string GetSkinText() const;
  const std::string& SkinName() const { return FSkinName; }
  // The registered (name, file) pairs in registration order.
  std::vector<std::pair<std::string, std::string>> Names() const;
  bool UseInvertedIcons() const { return FFlags & 1; }
  bool DesaturatedIcons() const { return FFlags & 2; }

  // Whether a skin name finds a package of its own (not the built-in default skin); the
  // default names themselves are always available.
  static bool IsSkinAvailable(const std::string& name, const TSkinEnvironment& environment);
  // A folder, archive, resource or skin.xml path that holds a non-empty "skin.xml".
  static bool IsSkinPackage(const std::string& path);

  // Old pictures stay alive after a load until ReleaseRetired is told that two publications
  // have passed (the pool does this); a manager outside a pool frees them at once.
  void SetKeepRetired(bool keep) { FKeepRetired = keep; }
  void ReleaseRetired(uint64_t publication);

 private:
  struct TOpenSkin;
  void FileDone(const std::string& name);
  void BuildSkinText(TResourceReader* package);
  TSkinIcon* LoadIcon(const TSkinEntry& entry, TResourceReader* package);
  TSkinIcon* Find(const std::string& name) const;
  static int SystemSlot(const std::string& name);
  void Retire();
  void LoadSkin(const std::string& name, const TSkinSystem& current);
  void NoteLoadBegun(const std::string& name, const TSkinSystem& system);
  friend class TSkinManagerPool;

  std::shared_ptr<ISkinImages> FImages;
  mutable std::recursive_mutex FLock;
  TSkinSystem FSystem;
  std::unique_ptr<TSkinTable> FTable;
  std::vector<std::pair<std::string, std::unique_ptr<TSkinIcon>>> FIcons;  // by upper-case name
  // The style's backgrounds: normal sizes 0-4, small 5-9, tight 10-14 ("-system-" entries take
  // copies of 0-9).
  std::vector<std::unique_ptr<TSkinIcon>> FSystemBackgrounds;
  std::vector<std::unique_ptr<TOpenSkin>> FOpen;  // the packages of the chain being loaded
  std::string FSkinName;
  // The last load begun: its name and system (under a lock of its own, read without waiting for
  // the load).
  std::mutex FBegunLock;
  bool FBegun = false;
  std::string FBegunName;
  TSkinSystem FBegunSystem;
  std::string FSkinText;
  uint8_t FFlags = 0;
  bool FKeepRetired = false;
  uint64_t FPublication = 0;
  struct TRetired {
    uint64_t Publication;
    std::vector<std::unique_ptr<TSkinIcon>> Icons;
  };
  std::vector<TRetired> FRetired;
};

// Every manager of the center (creation order), keyed by skin name without regard to case.
// Safe to use from several threads (the publication runs on the reload thread while the theme
// timer reloads on the main one). Managers are never removed, so a returned reference stays valid
// for the pool's life; each manager locks itself.
class TSkinManagerPool {
 public:
  explicit TSkinManagerPool(std::shared_ptr<ISkinImages> images);
  // The manager of a skin name, created and loaded on first use; "" is the default manager.
  TSkinManager& GetManager(const std::string& name);
  TSkinManager& DefaultManager() { return GetManager(""); }
  // The default manager's LoadSkinUnlessCurrent, without waiting for a first load of the default
  // manager that another thread has begun: when that load is of the same skin under the same
  // system, nothing is to be done.
  void LoadDefaultUnlessCurrent(const std::string& name);
  // Per manager, in creation order, the pair (skin name, empty for the default; manager text).
  std::string GetSkinsText() const;
  void ReloadAll();
  // Reads the named manager's skin again if the manager has been made; one not made yet reads it
  // at its first use anyway, so it is not made here.
  void ReloadManager(const std::string& name);
  // Call after every publication of the skin text: pictures replaced by a load are destroyed at
  // the second publication after it, so hook libraries that still draw the old text's handles
  // have had one publication to read the new one.
  void SkinTextPublished();

 private:
  std::shared_ptr<ISkinImages> FImages;
  // Taken before any manager's own lock, never after it. Recursive: loading a skin may look up
  // a picture through the program's pool.
  mutable std::recursive_mutex FLock;
  std::vector<std::pair<std::string, std::unique_ptr<TSkinManager>>> FManagers;
  uint64_t FPublication = 0;
  // The default manager from the moment its first load has begun (FManagers holds it only once
  // the load is done); the pointer stays valid as long as the pool.
  std::mutex FBegunDefaultLock;
  TSkinManager* FBegunDefault = nullptr;
};

}  // namespace skins
