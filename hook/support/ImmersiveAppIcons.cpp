#include "hook/support/ImmersiveAppIcons.h"

#include <algorithm>
#include <cwctype>

#include "hook/support/ImmersiveRoutines.h"
#include "hook/support/PackageResources.h"
#include "skins/GdiPlus.h"
#include "support/ComPtr.h"
#include "support/Version.h"

namespace hook {

const CLSID CLSID_PackageResourceManager = {
    0xDBCE7E40, 0x7345, 0x439D, {0xB1, 0x2C, 0x11, 0x4A, 0x11, 0x81, 0x9A, 0x09}};
const IID IID_IPackageResourceManager = {
    0x130A2F65, 0x2BE7, 0x4309, {0x9A, 0x58, 0xA9, 0x05, 0x2F, 0xF2, 0xB6, 0x1C}};
const IID IID_IPackageResourceContext = {
    0xE3C22B30, 0x8502, 0x4B2F, {0x91, 0x33, 0x55, 0x96, 0x74, 0x58, 0x7E, 0x51}};
const IID IID_IPackageResourceMap = {0x6E21E72B, 0xB9B0, 0x42AE, {0xA6, 0x86, 0x98, 0x3C, 0xF7, 0x84, 0xED, 0xCD}};
const IID IID_IPackageResourceCandidates = {
    0x2FE6EC6E, 0xDA7E, 0x4B2A, {0xA8, 0xF9, 0x90, 0xB2, 0x89, 0x06, 0x1F, 0x20}};
const IID IID_IPackageResourceCandidate = {
    0xF98CE1CB, 0x901B, 0x41F4, {0xBF, 0x42, 0x83, 0xD5, 0x18, 0x95, 0xE1, 0xE2}};

namespace {

// The package's facts in the property store of the app's item.
constexpr GUID kPackageFormat = {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};
constexpr GUID kTileFormat = {0x86D40B4D, 0x9069, 0x443C, {0x81, 0x9A, 0x2A, 0x54, 0x09, 0x0D, 0xCC, 0xEC}};
const PROPERTYKEY kPackageFullNameKey = {kPackageFormat, 21};
const PROPERTYKEY kPackageInstallPathKey = {kPackageFormat, 15};
const PROPERTYKEY kSmallLogoPathKey = {kTileFormat, 2};
const PROPERTYKEY kTileBackgroundKey = {kTileFormat, 4};

uint32_t ArgbFromBgr(uint32_t bgr) {
  // 0x00BBGGRR as stored to 0xAARRGGBB, opaque.
  return 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// A text or a 32-bit number of the store, read from the value itself: the conversion routines of
// the property system are not everywhere (Wine's variant conversion is a stub that raises).
HRESULT ReadStoreValue(IPropertyStore* store, const PROPERTYKEY& key, std::wstring* text, uint32_t* number) {
  PROPVARIANT value;
  ::PropVariantInit(&value);
  HRESULT hr = store->GetValue(key, &value);
  if (FAILED(hr)) return hr;
  hr = E_FAIL;
  if (text && value.vt == VT_LPWSTR && value.pwszVal) {
    text->assign(value.pwszVal);
    hr = S_OK;
  } else if (text && value.vt == VT_BSTR && value.bstrVal) {
    text->assign(value.bstrVal, ::SysStringLen(value.bstrVal));
    hr = S_OK;
  } else if (number && (value.vt == VT_UI4 || value.vt == VT_UINT)) {
    *number = value.ulVal;
    hr = S_OK;
  } else if (number && (value.vt == VT_I4 || value.vt == VT_INT)) {
    *number = static_cast<uint32_t>(value.lVal);
    hr = S_OK;
  }
  ::PropVariantClear(&value);
  return hr;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The logo of one package through its resource manager's main map and default context.
class TPackageLogoResources : public IAppLogoResources {
 public:
  TPackageLogoResources(TComPtr<IPackageResourceMap> map, TComPtr<IPackageResourceCandidates> candidates,
                        TComPtr<IPackageResourceContext> context, std::wstring logoName, uint32_t tileColor)
      : FMap(std::move(map)),
        FCandidates(std::move(candidates)),
        FContext(std::move(context)),
        FLogoName(std::move(logoName)),
        FTileColor(tileColor) {}

  bool FindLogo(const std::wstring& form, int targetSize, int contrast, bool checkForm,
                const std::wstring& contrastName, std::wstring& file) override {
    try {
      if (targetSize <= 0 || targetSize > 0xFFFF) return false;
      if (FAILED(FContext->SetAlternateForm(form.c_str())) ||
          FAILED(FContext->SetTargetSize(static_cast<WORD>(targetSize))) || FAILED(FContext->SetContrast(contrast)))
        return false;
      std::wstring path;
      if (FCandidates) {
        TComPtr<IUnknown> found;
        if (FAILED(FCandidates->GetCandidateForContext(FContext.get(), FLogoName.c_str(), found.put())) || !found)
          return false;
        TComPtr<IPackageResourceCandidate> candidate;
        if (FAILED(found.As(IID_IPackageResourceCandidate, candidate)) || !candidate) return false;
        // Qualifier values are compared without regard to case, as the file names below are.
        if (checkForm && !QualifierIs(candidate.get(), L"AlternateForm", form)) return false;
        if (!contrastName.empty() && !QualifierIs(candidate.get(), L"Contrast", contrastName)) return false;
        TTaskString value;
        if (FAILED(candidate->ToFilePath(value.put())) || !value) return false;
        path = value.str();
        if (!FileExists(path)) return false;
      } else {
        TTaskString value;
        if (FAILED(FMap->GetFilePathForContext(FContext.get(), FLogoName.c_str(), value.put())) || !value)
          return false;
        path = value.str();
        if (!FileExists(path)) return false;
        const size_t slash = path.find_last_of(L"\\/");
        const std::wstring name = Lower(slash == std::wstring::npos ? path : path.substr(slash + 1));
        if (checkForm && name.find(L"altform-" + Lower(form)) == std::wstring::npos) return false;
        if (!contrastName.empty() && name.find(L"contrast-" + Lower(contrastName)) == std::wstring::npos) return false;
      }
      file = std::move(path);
      return true;
    } catch (...) {
      return false;
    }
  }

  uint32_t TileColor() const override { return FTileColor; }

 private:
  static bool QualifierIs(IPackageResourceCandidate* candidate, const wchar_t* name, const std::wstring& expected) {
    TTaskString value;
    if (FAILED(candidate->GetQualifierValue(name, value.put())) || !value) return false;
    return Lower(value.str()) == Lower(expected);
  }

  TComPtr<IPackageResourceMap> FMap;
  TComPtr<IPackageResourceCandidates> FCandidates;  // null when the map has no second interface
  TComPtr<IPackageResourceContext> FContext;
  std::wstring FLogoName;
  uint32_t FTileColor;
};

}  // namespace

HRESULT CreateSystemResourceManager(IPackageResourceManager** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  return ::CoCreateInstance(CLSID_PackageResourceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IPackageResourceManager,
                            reinterpret_cast<void**>(manager));
}

TAppLogoOpen OpenPackageLogoResources(IPropertyStore* store, const TResourceManagerFactory& create,
                                      std::unique_ptr<IAppLogoResources>& resources) {
  resources.reset();
  if (!store) return TAppLogoOpen::NoApp;
  TComPtr<IPackageResourceManager> manager;
  if (!create || FAILED(create(manager.put())) || !manager) return TAppLogoOpen::Failed;
  std::wstring text;
  if (SUCCEEDED(ReadStoreValue(store, kPackageFullNameKey, &text, nullptr)) && !text.empty()) {
    if (FAILED(manager->InitializeForPackage(text.c_str()))) return TAppLogoOpen::Failed;
  } else if (SUCCEEDED(ReadStoreValue(store, kPackageInstallPathKey, &text, nullptr)) && !text.empty()) {
    if (FAILED(manager->InitializeForFile((text + L"\\Resources.pri").c_str()))) return TAppLogoOpen::Failed;
  }
  std::wstring logo;
  uint32_t tile = 0;
  if (FAILED(ReadStoreValue(store, kSmallLogoPathKey, &logo, nullptr)) ||
      FAILED(ReadStoreValue(store, kTileBackgroundKey, nullptr, &tile)))
    return TAppLogoOpen::NoLogoInfo;
  TComPtr<IPackageResourceMap> map;
  TComPtr<IPackageResourceContext> context;
  if (FAILED(manager->GetMainResourceMap(IID_IPackageResourceMap, map.put_void())) || !map ||
      FAILED(manager->GetDefaultContext(IID_IPackageResourceContext, context.put_void())) || !context)
    return TAppLogoOpen::Failed;
  TComPtr<IPackageResourceCandidates> candidates;
  if (SUCCEEDED(map.As(IID_IPackageResourceCandidates, candidates)) && candidates)
    logo = L"Files\\" + logo;
  else
    candidates.reset();
  resources = std::make_unique<TPackageLogoResources>(std::move(map), std::move(candidates), std::move(context),
                                                      std::move(logo), tile);
  return TAppLogoOpen::Opened;
}

HICON ImmersiveDefaultIcon() {
  static const HICON icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32517));  // shared: never destroyed
  return icon;
}

HICON MakePlatedIcon(const std::wstring& file, int size, int used, uint32_t plateColor) {
  if (size <= 0 || used <= 0) return nullptr;
  skins::TGdiplusStartup startup;
  if (!startup.Started()) return nullptr;
  const auto image = skins::TImage::FromFile(file);
  if (!image) return nullptr;
  const auto bitmap = skins::NewGdiplusBitmap(size, size);
  if (!bitmap) return nullptr;
  HICON icon = nullptr;
  {
    skins::TGraphics graphics(bitmap.get());
    graphics.SetInterpolationMode(7);  // high-quality bicubic
    graphics.Clear(plateColor ? ArgbFromBgr(plateColor) : 0);
    const int offset = (size - used) / 2;
    graphics.DrawImage(image.get(), offset, offset, used, used);
  }
  icon = bitmap->CreateHICON();
  return icon;
}

std::vector<HICON> GetImmersiveAppIconsFrom(IAppLogoResources& resources, const std::vector<int>& sizes,
                                            const TImmersiveIconOptions* options, bool atLeast10,
                                            int smallIconWidth) {
  std::vector<HICON> icons(sizes.size(), nullptr);
  const bool light = options && options->Light;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int size = sizes[i];
    std::wstring file;
    int used = size;
    bool found = false;
    if (atLeast10) {
      const int reduced = size == smallIconWidth ? size * 3 / 4 : size * 2 / 3;
      if (light) found = resources.FindLogo(L"lightunplated", size, 0, true, L"", file);
      if (!found) found = resources.FindLogo(L"unplated", size, 0, true, L"", file);
      if (!found && (found = resources.FindLogo(L"unplated", reduced, 0, false, L"", file))) used = reduced;
      if (found && used == size && light && options->Accept && !options->Accept(file)) {
        if (resources.FindLogo(L"", size, 3, false, L"white", file)) {
          used = size;
        } else if (resources.FindLogo(L"", reduced, 3, false, L"", file)) {
          used = reduced;
        } else {
          found = false;
        }
      }
    } else {
      found = resources.FindLogo(L"unplated", size, 0, false, L"", file);
    }
    if (found) icons[i] = MakePlatedIcon(file, size, used, used == size ? 0 : resources.TileColor());
  }
  for (HICON& icon : icons)
    if (!icon) icon = ImmersiveDefaultIcon();
  return icons;
}

std::vector<HICON> GetImmersiveAppIconsForStore(IPropertyStore* store, const std::vector<int>& sizes,
                                                const TImmersiveIconOptions* options,
                                                const TResourceManagerFactory& create, bool atLeast10,
                                                int smallIconWidth) {
  std::vector<HICON> icons(sizes.size(), nullptr);
  try {
    std::unique_ptr<IAppLogoResources> resources;
    switch (OpenPackageLogoResources(store, create, resources)) {
      case TAppLogoOpen::NoApp:
      case TAppLogoOpen::NoLogoInfo:
        for (HICON& icon : icons) icon = ImmersiveDefaultIcon();
        return icons;
      case TAppLogoOpen::Failed:
        return icons;
      case TAppLogoOpen::Opened:
        break;
    }
    if (!resources) return icons;
    return GetImmersiveAppIconsFrom(*resources, sizes, options, atLeast10, smallIconWidth);
  } catch (...) {
    return std::vector<HICON>(sizes.size(), nullptr);
  }
}

std::vector<HICON> GetImmersiveAppIcons(HWND window, const std::vector<int>& sizes,
                                        const TImmersiveIconOptions* options) {
  try {
    const TComPtr<IPropertyStore> store = GetWindowAppShellItem(window);
    return GetImmersiveAppIconsForStore(store.get(), sizes, options, &CreateSystemResourceManager,
                                        GetOSVersionFlags().AtLeast10, ::GetSystemMetrics(SM_CXSMICON));
  } catch (...) {
    return std::vector<HICON>(sizes.size(), nullptr);
  }
}

}  // namespace hook
