// Icons of store (packaged) apps: their windows carry no usable icon, the logo lives in the
// package as image files picked by size, contrast and form ("unplated" logos have no tile
// plate). For each requested size the best logo is loaded and drawn into an icon, centred on the
// app's tile colour when only a smaller image exists. Runs on a thread with COM initialized.
#pragma once

#include <windows.h>

#include <propsys.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hook {

struct IPackageResourceManager;

struct TImmersiveIconOptions {
  bool Light = false;                                       // prefer the light-theme unplated logo
  std::function<bool(const std::wstring& file)> Accept;     // may reject a light logo
};

// The logo resources of one app package, as the package's resource manager answers.
class IAppLogoResources {
 public:
  virtual ~IAppLogoResources() = default;
  // The existing logo file for the form ("lightunplated", "unplated" or empty), the target size
  // and the contrast (0 standard, 3 white). With checkForm the file must carry the form; a
  // non-empty contrast name must match the file's contrast.
  virtual bool FindLogo(const std::wstring& form, int targetSize, int contrast, bool checkForm,
                        const std::wstring& contrastName, std::wstring& file) = 0;
  // The tile colour (0x00BBGGRR as the package stores it).
  virtual uint32_t TileColor() const = 0;
};

enum class TAppLogoOpen {
  NoApp,         // no property store: every slot gets the default icon
  Failed,        // the resource manager could not be made or set up: every slot stays empty
  NoLogoInfo,    // logo path or tile colour unreadable: default icons
  Opened,
};

// Makes a package resource manager (the system's class; a test hands out its own).
using TResourceManagerFactory = std::function<HRESULT(IPackageResourceManager** manager)>;
// The system's manager, created in process; fails where the class is not registered.
HRESULT CreateSystemResourceManager(IPackageResourceManager** manager);

// The logo resources of the app whose property store is given (null: not an app): the manager
// is set up for the package (or for the resource file of its install folder), and the logo's
// name and tile colour are read from the store.
TAppLogoOpen OpenPackageLogoResources(IPropertyStore* store, const TResourceManagerFactory& create,
                                      std::unique_ptr<IAppLogoResources>& resources);

// The library's default icon (never destroy it).
HICON ImmersiveDefaultIcon();

// One icon per size, in order; the caller owns them except the default icon. Slots stay empty
// (null) when the app's resource manager cannot be made or set up.
std::vector<HICON> GetImmersiveAppIcons(HWND window, const std::vector<int>& sizes,
                                        const TImmersiveIconOptions* options);
// The same for an app's property store (null: not an app) and a manager factory.
std::vector<HICON> GetImmersiveAppIconsForStore(IPropertyStore* store, const std::vector<int>& sizes,
                                                const TImmersiveIconOptions* options,
                                                const TResourceManagerFactory& create, bool atLeast10,
                                                int smallIconWidth);
// The same over given resources: atLeast10 selects the lookup order, smallIconWidth is the
// system's small-icon width.
std::vector<HICON> GetImmersiveAppIconsFrom(IAppLogoResources& resources, const std::vector<int>& sizes,
                                            const TImmersiveIconOptions* options, bool atLeast10,
                                            int smallIconWidth);

// A size × size icon with the image file drawn at used × used in the middle, on the plate
// colour (0 = transparent; else 0x00BBGGRR, drawn opaque). Null when the file cannot be read.
HICON MakePlatedIcon(const std::wstring& file, int size, int used, uint32_t plateColor);

}  // namespace hook
