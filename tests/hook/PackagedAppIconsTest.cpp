// Packaged-app icons through the package resource manager: a stand-in manager, map, context and
// candidate (COM objects of this test) record every call and answer from a table of logo files
// on disk, as the system's manager does: the best candidate for the context, a plated default
// one when nothing matches. A stand-in property store holds the package's facts.
// Known difference: Wine registers no package resource manager class, so the system's road ends
// at the manager's creation there (the last test).
#include <gtest/gtest.h>


#include <cstring>
#include <cwctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hook/support/ImmersiveAppIcons.h"
#include "hook/support/PackageResources.h"
#include "support/ComPtr.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace hook;
using namespace zqtest;

namespace {

// ---- stand-in COM objects: owned by the test, counting their references ----

template <typename... Interfaces>
class TFakeCom : public Interfaces... {
 public:
  virtual ~TFakeCom() = default;
  // References handed out and not yet released (the objects are never deleted by Release).
  long Outstanding() const { return FRefs; }

 protected:
  ULONG AddRefImpl() { return static_cast<ULONG>(++FRefs); }
  ULONG ReleaseImpl() { return static_cast<ULONG>(--FRefs); }
  long FRefs = 0;
};

#define ZQ_FAKE_IUNKNOWN(...)                                                    \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {      \
    if (!out) return E_POINTER;                                                    \
    *out = nullptr;                                                                \
    __VA_ARGS__ return E_NOINTERFACE;                                              \
  }                                                                                \
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }               \
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

LPWSTR TaskCopy(const std::wstring& text) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (copy) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

// What the package holds: one file per form, target size and contrast. The entry marked as the
// default is what the manager answers when nothing matches (a plated logo).
struct TLogoFile {
  std::wstring Form;  // "lightunplated", "unplated" or empty
  int Size;
  int Contrast;  // 0 standard, 3 white
  std::wstring Path;
  bool Default = false;
};

struct TPackage {
  std::vector<TLogoFile> Files;
  std::vector<std::wstring> Log;  // every call, in order
};

class TFakeContext : public TFakeCom<IPackageResourceContext> {
 public:
  ZQ_FAKE_IUNKNOWN(if (iid == IID_IUnknown || iid == IID_IPackageResourceContext) {
    *out = static_cast<IPackageResourceContext*>(this);
    AddRef();
    return S_OK;
  })
  std::wstring Form;
  int Size = 0, Contrast = -1;
  HRESULT STDMETHODCALLTYPE GetLanguage(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHomeRegion(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLayoutDirection(int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTargetSize(WORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetScale(int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContrast(int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAlternateForm(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetQualifierValue(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetLanguage(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHomeRegion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetLayoutDirection(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTargetSize(WORD size) override {
    Size = size;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetScale(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetContrast(int contrast) override {
    Contrast = contrast;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAlternateForm(LPCWSTR form) override {
    Form = form ? form : L"";
    return S_OK;
  }
  // "form/size/contrast" as the context stands.
  std::wstring State() const { return Form + L"/" + std::to_wstring(Size) + L"/" + std::to_wstring(Contrast); }
};

class TFakeCandidate : public TFakeCom<IPackageResourceCandidate> {
 public:
  ZQ_FAKE_IUNKNOWN(if (iid == IID_IUnknown || iid == IID_IPackageResourceCandidate) {
    *out = static_cast<IPackageResourceCandidate*>(this);
    AddRef();
    return S_OK;
  })
  const TLogoFile* File = nullptr;
  HRESULT STDMETHODCALLTYPE ToString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ToFilePath(LPWSTR* path) override {
    *path = TaskCopy(File->Path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetType(int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetQualifierCount(int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetQualifier(int, IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetQualifierValue(LPCWSTR name, LPWSTR* value) override {
    // The system answers qualifier values in capitals.
    std::wstring text;
    if (std::wstring(name) == L"AlternateForm")
      text = File->Form;
    else if (std::wstring(name) == L"Contrast")
      text = File->Contrast == 3 ? L"WHITE" : L"STANDARD";
    else
      return E_INVALIDARG;
    for (wchar_t& c : text) c = static_cast<wchar_t>(::towupper(c));
    *value = TaskCopy(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDefault(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsMatchAsDefault(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsMatch(BOOL*) override { return E_NOTIMPL; }
};

class TFakeMap : public TFakeCom<IPackageResourceMap, IPackageResourceCandidates> {
 public:
  TFakeMap(TPackage& package, TFakeContext& context) : FPackage(package), FContext(context) {}
  bool HasCandidates = true;  // the second interface
  TFakeCandidate Candidate;
  ZQ_FAKE_IUNKNOWN(if (iid == IID_IUnknown || iid == IID_IPackageResourceMap) {
    *out = static_cast<IPackageResourceMap*>(this);
    AddRef();
    return S_OK;
  } if (iid == IID_IPackageResourceCandidates && HasCandidates) {
    *out = static_cast<IPackageResourceCandidates*>(this);
    AddRef();
    return S_OK;
  })
  HRESULT STDMETHODCALLTYPE GetUri(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSubtree(LPCWSTR, IPackageResourceMap**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetString(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetStringForContext(IPackageResourceContext*, LPCWSTR, LPWSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetFilePath(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFilePathForContext(IPackageResourceContext* context, LPCWSTR name,
                                                  LPWSTR* path) override {
    FPackage.Log.push_back(L"path " + std::wstring(name) + L" " + FContext.State());
    const TLogoFile* file = context == &FContext ? Pick() : nullptr;
    if (!file) return E_FAIL;
    *path = TaskCopy(file->Path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStream(LPCWSTR, IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetStreamForContext(IPackageResourceContext*, LPCWSTR, IUnknown**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetCandidateWithQuery(LPCWSTR, LPCWSTR, IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCandidateForContext(IPackageResourceContext* context, LPCWSTR name,
                                                   IUnknown** candidate) override {
    FPackage.Log.push_back(L"candidate " + std::wstring(name) + L" " + FContext.State());
    const TLogoFile* file = context == &FContext ? Pick() : nullptr;
    if (!file) return E_FAIL;
    Candidate.File = file;
    *candidate = static_cast<IPackageResourceCandidate*>(&Candidate);
    Candidate.AddRef();
    return S_OK;
  }

 private:
  // The file made for the context's qualifiers, else the default one.
  const TLogoFile* Pick() const {
    const TLogoFile* fallback = nullptr;
    for (const TLogoFile& f : FPackage.Files) {
      if (f.Form == FContext.Form && f.Size == FContext.Size && f.Contrast == FContext.Contrast) return &f;
      if (f.Default) fallback = &f;
    }
    return fallback;
  }
  TPackage& FPackage;
  TFakeContext& FContext;
};

class TFakeManager : public TFakeCom<IPackageResourceManager> {
 public:
  TFakeManager(TPackage& package, TFakeMap& map, TFakeContext& context)
      : FPackage(package), FMap(map), FContext(context) {}
  HRESULT InitializeResult = S_OK, MapResult = S_OK, ContextResult = S_OK;
  ZQ_FAKE_IUNKNOWN(if (iid == IID_IUnknown || iid == IID_IPackageResourceManager) {
    *out = static_cast<IPackageResourceManager*>(this);
    AddRef();
    return S_OK;
  })
  HRESULT STDMETHODCALLTYPE Initialize() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitializeForCurrentApplication() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitializeForPackage(LPCWSTR name) override {
    FPackage.Log.push_back(L"package " + std::wstring(name));
    return InitializeResult;
  }
  HRESULT STDMETHODCALLTYPE InitializeForFile(LPCWSTR path) override {
    FPackage.Log.push_back(L"file " + std::wstring(path));
    return InitializeResult;
  }
  HRESULT STDMETHODCALLTYPE GetMainResourceMap(REFIID iid, void** out) override {
    FPackage.Log.push_back(L"main map");
    if (FAILED(MapResult)) return MapResult;
    return FMap.QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE GetResourceMap(LPCWSTR, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDefaultContext(REFIID iid, void** out) override {
    FPackage.Log.push_back(L"default context");
    if (FAILED(ContextResult)) return ContextResult;
    return FContext.QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE GetReference(REFIID, void**) override { return E_NOTIMPL; }

 private:
  TPackage& FPackage;
  TFakeMap& FMap;
  TFakeContext& FContext;
};

// The property store of an app's item: texts and one number.
class TFakeStore : public TFakeCom<IPropertyStore> {
 public:
  std::map<DWORD, std::wstring> PackageTexts;  // package format: 21 full name, 15 install path
  std::optional<std::wstring> Logo;            // tile format 2
  std::optional<uint32_t> Tile;                // tile format 4
  ZQ_FAKE_IUNKNOWN(if (iid == IID_IUnknown || iid == IID_IPropertyStore) {
    *out = static_cast<IPropertyStore*>(this);
    AddRef();
    return S_OK;
  })
  HRESULT STDMETHODCALLTYPE GetCount(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    ::PropVariantInit(value);
    static const GUID package = {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};
    static const GUID tile = {0x86D40B4D, 0x9069, 0x443C, {0x81, 0x9A, 0x2A, 0x54, 0x09, 0x0D, 0xCC, 0xEC}};
    std::optional<std::wstring> text;
    if (key.fmtid == package && PackageTexts.count(key.pid)) text = PackageTexts[key.pid];
    if (key.fmtid == tile && key.pid == 2) text = Logo;
    if (text) {
      value->vt = VT_LPWSTR;
      value->pwszVal = TaskCopy(*text);
      return S_OK;
    }
    if (key.fmtid == tile && key.pid == 4 && Tile) {
      value->vt = VT_UI4;
      value->ulVal = *Tile;
    }
    return S_OK;  // an unknown key reads as empty, as the system's stores answer
  }
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }
};

// ---- pictures ----

// A 32-bit BMP file of one colour (0x00RRGGBB), n x n pixels.
void WriteSolidBmp(const std::filesystem::path& path, int n, uint32_t rgb) {
  std::string bytes;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&](uint16_t v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>(v >> 8);
  };
  const uint32_t pixels = static_cast<uint32_t>(n * n * 4);
  bytes += "BM";
  put32(54 + pixels);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<uint32_t>(n));
  put32(static_cast<uint32_t>(n));
  put16(1);
  put16(32);
  put32(0);
  put32(pixels);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int i = 0; i < n * n; ++i) put32(0xFF000000u | rgb);
  WriteWholeFile(path, bytes);
}

// The pixels (0xAARRGGBB) of a 32-bit icon, with its width.
std::vector<uint32_t> IconPixels(HICON icon, int& width) {
  ICONINFO info{};
  width = 0;
  if (!::GetIconInfo(icon, &info)) return {};
  BITMAP bm{};
  ::GetObjectW(info.hbmColor, sizeof(bm), &bm);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = bm.bmWidth;
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> pixels(static_cast<size_t>(bm.bmWidth * bm.bmHeight));
  HDC dc = ::GetDC(nullptr);
  ::GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  width = bm.bmWidth;
  return pixels;
}

constexpr uint32_t kTile = 0x00FF0000;        // blue, as the package stores it (0x00BBGGRR)
constexpr uint32_t kTileArgb = 0xFF0000FFu;  // the plate as drawn
constexpr uint32_t kLight = 0x111111, kUnplated = 0x00FF00, kPlated = 0xFF8000, kWhite = 0xFFFFFF;

struct TComScope {
  TComScope() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~TComScope() { ::CoUninitialize(); }
};

struct TLookupCase {
  const char* Name;
  std::vector<TLogoFile> Files;  // Path holds the colour as text; made on disk by the test
  int Size;
  bool Light = false;
  bool RejectLight = false;  // the Accept callback refuses the light logo
  bool AtLeast10 = true;
  std::vector<std::wstring> Lookups;
  // The result: the logo's colour and the size it was drawn at (0: the default icon).
  uint32_t Colour = 0;
  int Used = 0;
};

// One package of stand-ins with its logo files in a temporary folder.
class PackagedAppIcons : public ::testing::Test {
 protected:
  TComScope FCom;
  TempFolder FFolder;
  TPackage FPackage;
  TFakeContext FContext;
  TFakeMap FMap{FPackage, FContext};
  TFakeManager FManager{FPackage, FMap, FContext};
  TFakeStore FStore;
  int FCreated = 0;

  void SetUp() override {
    FStore.PackageTexts[21] = L"Zq.Sample_1.0.0.0_x64__8wekyb3d8bbwe";
    FStore.PackageTexts[15] = L"C:\\Apps\\Sample";
    FStore.Logo = L"Assets\\SmallLogo.png";
    FStore.Tile = kTile;
  }
  void TearDown() override {
    // Every reference handed out came back, on every path.
    EXPECT_EQ(FManager.Outstanding(), 0);
    EXPECT_EQ(FMap.Outstanding(), 0);
    EXPECT_EQ(FContext.Outstanding(), 0);
    EXPECT_EQ(FMap.Candidate.Outstanding(), 0);
    EXPECT_EQ(FStore.Outstanding(), 0);
  }
  TResourceManagerFactory Factory(HRESULT result = S_OK) {
    return [this, result](IPackageResourceManager** out) {
      ++FCreated;
      if (FAILED(result)) return result;
      *out = &FManager;
      FManager.AddRef();
      return S_OK;
    };
  }
  // A logo file of one colour and size; the name carries its qualifiers as packages name them.
  std::wstring Logo(const std::wstring& form, int size, int contrast, uint32_t rgb, bool isDefault = false,
                    bool create = true) {
    std::wstring name = L"SmallLogo.targetsize-" + std::to_wstring(size);
    if (!form.empty()) name += L"_altform-" + form;
    if (contrast == 3) name += L"_contrast-white";
    const auto path = FFolder.Path() / (name + L".bmp");
    if (create) WriteSolidBmp(path, size, rgb);
    FPackage.Files.push_back({form, size, contrast, path.wstring(), isDefault});
    return path.wstring();
  }
  std::vector<HICON> Icons(const std::vector<int>& sizes, const TImmersiveIconOptions* options = nullptr,
                           bool atLeast10 = true) {
    return GetImmersiveAppIconsForStore(&FStore, sizes, options, Factory(), atLeast10, 16);
  }
  static void Destroy(const std::vector<HICON>& icons) {
    for (HICON icon : icons)
      if (icon && icon != ImmersiveDefaultIcon()) ::DestroyIcon(icon);
  }
  // Each case makes its files (the name carries the qualifiers, as a package's file names do),
  // asks for one size and checks the lookups made and the icon drawn.
  void RunLookupCases(const std::vector<TLookupCase>& cases, bool candidates) {
    FMap.HasCandidates = candidates;
    int serial = 0;
    for (const TLookupCase& c : cases) {
      SCOPED_TRACE(c.Name);
      FPackage.Files.clear();
      for (TLogoFile file : c.Files) {
        std::wstring name = std::to_wstring(++serial) + L"_SmallLogo.targetsize-" + std::to_wstring(file.Size);
        if (!file.Form.empty()) name += L"_altform-" + file.Form;
        if (file.Contrast == 3) name += L"_contrast-white";
        const auto path = FFolder.Path() / (name + L".bmp");
        if (!file.Path.empty()) WriteSolidBmp(path, file.Size, std::stoul(file.Path, nullptr, 16));
        file.Path = path.wstring();
        FPackage.Files.push_back(file);
      }
      TImmersiveIconOptions options;
      options.Light = c.Light;
      if (c.RejectLight)
        options.Accept = [](const std::wstring& file) {
          return file.find(L"altform-lightunplated") == std::wstring::npos;
        };
      FPackage.Log.clear();
      const auto icons = GetImmersiveAppIconsForStore(&FStore, {c.Size}, &options, Factory(), c.AtLeast10, 16);
      ASSERT_EQ(icons.size(), 1u);
      EXPECT_EQ(Lookups(), c.Lookups);
      if (c.Used == 0) {
        EXPECT_EQ(icons[0], ImmersiveDefaultIcon());
        continue;
      }
      ASSERT_NE(icons[0], nullptr);
      ASSERT_NE(icons[0], ImmersiveDefaultIcon());
      int width = 0;
      const auto pixels = IconPixels(icons[0], width);
      ASSERT_EQ(width, c.Size);
      ASSERT_EQ(pixels.size(), size_t(c.Size * c.Size));
      EXPECT_EQ(pixels[size_t(c.Size / 2 * c.Size + c.Size / 2)], 0xFF000000u | c.Colour) << "the logo";
      // A logo of the full size covers the icon; a smaller one lies on the tile colour.
      EXPECT_EQ(pixels[0], c.Used == c.Size ? 0xFF000000u | c.Colour : kTileArgb) << "the corner";
      Destroy(icons);
    }
  }
  // The lookups the map was asked, as "form/size/contrast".
  std::vector<std::wstring> Lookups() const {
    std::vector<std::wstring> out;
    for (const auto& line : FPackage.Log)
      if (line.rfind(L"candidate ", 0) == 0 || line.rfind(L"path ", 0) == 0) out.push_back(line.substr(line.rfind(L' ') + 1));
    return out;
  }
};

// ---- set-up: the store, the manager, its initialization, the logo facts, map and context ----

TEST_F(PackagedAppIcons, SetUpStepsDecideBetweenEmptySlotsDefaultIconsAndLookups) {
  const HICON def = ImmersiveDefaultIcon();
  ASSERT_TRUE(def);
  Logo(L"unplated", 32, 0, kUnplated);
  enum TEnd { Empty, Defaults, Looked };
  struct Case {
    const char* Name;
    bool NoStore = false;
    HRESULT Create = S_OK;
    bool NoFullName = false, NoInstallPath = false, NoLogo = false, NoTile = false;
    HRESULT Initialize = S_OK, Map = S_OK, Context = S_OK;
    bool Candidates = true;
    TEnd End;
    std::vector<std::wstring> Log;
  };
  const std::wstring byName = L"package Zq.Sample_1.0.0.0_x64__8wekyb3d8bbwe";
  const std::wstring byFile = L"file C:\\Apps\\Sample\\Resources.pri";
  const Case cases[] = {
      {.Name = "not an app", .NoStore = true, .End = Defaults, .Log = {}},
      {.Name = "no manager", .Create = REGDB_E_CLASSNOTREG, .End = Empty, .Log = {}},
      {.Name = "by the package's full name",
       .End = Looked,
       .Log = {byName, L"main map", L"default context", L"candidate Files\\Assets\\SmallLogo.png unplated/32/0"}},
      {.Name = "by the install folder's resource file",
       .NoFullName = true,
       .End = Looked,
       .Log = {byFile, L"main map", L"default context", L"candidate Files\\Assets\\SmallLogo.png unplated/32/0"}},
      {.Name = "neither: not initialized",
       .NoFullName = true,
       .NoInstallPath = true,
       .End = Looked,
       .Log = {L"main map", L"default context", L"candidate Files\\Assets\\SmallLogo.png unplated/32/0"}},
      {.Name = "initialization fails", .Initialize = E_FAIL, .End = Empty, .Log = {byName}},
      {.Name = "no logo path", .NoLogo = true, .End = Defaults, .Log = {byName}},
      {.Name = "no tile colour", .NoTile = true, .End = Defaults, .Log = {byName}},
      {.Name = "no main map", .Map = E_FAIL, .End = Empty, .Log = {byName, L"main map"}},
      {.Name = "no default context", .Context = E_FAIL, .End = Empty, .Log = {byName, L"main map", L"default context"}},
      {.Name = "a map without the second interface takes the plain logo name",
       .Candidates = false,
       .End = Looked,
       .Log = {byName, L"main map", L"default context", L"path Assets\\SmallLogo.png unplated/32/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FPackage.Log.clear();
    FStore.PackageTexts.clear();
    if (!c.NoFullName) FStore.PackageTexts[21] = L"Zq.Sample_1.0.0.0_x64__8wekyb3d8bbwe";
    if (!c.NoInstallPath) FStore.PackageTexts[15] = L"C:\\Apps\\Sample";
    FStore.Logo = c.NoLogo ? std::nullopt : std::optional<std::wstring>(L"Assets\\SmallLogo.png");
    FStore.Tile = c.NoTile ? std::nullopt : std::optional<uint32_t>(kTile);
    FManager.InitializeResult = c.Initialize;
    FManager.MapResult = c.Map;
    FManager.ContextResult = c.Context;
    FMap.HasCandidates = c.Candidates;
    FCreated = 0;
    const auto icons =
        GetImmersiveAppIconsForStore(c.NoStore ? nullptr : &FStore, {32, 32}, nullptr, Factory(c.Create), true, 16);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(FCreated, c.NoStore ? 0 : 1) << "the manager is made only for an app";
    EXPECT_EQ(FPackage.Log.size() >= c.Log.size() ? std::vector<std::wstring>(FPackage.Log.begin(),
                                                                             FPackage.Log.begin() + c.Log.size())
                                                  : FPackage.Log,
              c.Log);
    switch (c.End) {
      case Empty:
        EXPECT_EQ(icons, (std::vector<HICON>{nullptr, nullptr}));
        break;
      case Defaults:
        EXPECT_EQ(icons, (std::vector<HICON>{def, def}));
        break;
      case Looked:
        for (HICON icon : icons) {
          EXPECT_NE(icon, nullptr);
          EXPECT_NE(icon, def);
        }
        break;
    }
    Destroy(icons);
  }
  // An empty request gives an empty result, and N sizes N slots.
  EXPECT_TRUE(Icons({}).empty());
  const auto three = Icons({32, 7, 32});
  EXPECT_EQ(three.size(), 3u);
  EXPECT_EQ(three[1], ImmersiveDefaultIcon());
  Destroy(three);
}

// ---- the lookups of one size, through the map's candidates ----

TEST_F(PackagedAppIcons, EveryLookupStepThroughTheCandidates) {
  const std::vector<TLookupCase> cases = {
      {.Name = "the light unplated logo first",
       .Files = {{L"lightunplated", 32, 0, L"111111"}, {L"unplated", 32, 0, L"00FF00"}},
       .Size = 32,
       .Light = true,
       .Lookups = {L"lightunplated/32/0"},
       .Colour = kLight,
       .Used = 32},
      {.Name = "no light logo: the unplated one; the plated default is refused by its form",
       .Files = {{L"", 32, 0, L"FF8000", true}, {L"unplated", 32, 0, L"00FF00"}},
       .Size = 32,
       .Light = true,
       .Lookups = {L"lightunplated/32/0", L"unplated/32/0"},
       .Colour = kUnplated,
       .Used = 32},
      {.Name = "without Light no light lookup",
       .Files = {{L"lightunplated", 32, 0, L"111111"}, {L"unplated", 32, 0, L"00FF00"}},
       .Size = 32,
       .Lookups = {L"unplated/32/0"},
       .Colour = kUnplated,
       .Used = 32},
      {.Name = "only smaller: R = 2/3 of 48 with no form check, on the tile",
       .Files = {{L"unplated", 32, 0, L"00FF00"}},
       .Size = 48,
       .Lookups = {L"unplated/48/0", L"unplated/32/0"},
       .Colour = kUnplated,
       .Used = 32},
      {.Name = "the small-icon width: R = 3/4 of 16",
       .Files = {{L"unplated", 12, 0, L"00FF00"}},
       .Size = 16,
       .Lookups = {L"unplated/16/0", L"unplated/12/0"},
       .Colour = kUnplated,
       .Used = 12},
      {.Name = "at R even the plated default is taken",
       .Files = {{L"", 24, 0, L"FF8000", true}},
       .Size = 32,
       .Lookups = {L"unplated/32/0", L"unplated/21/0"},
       .Colour = kPlated,
       .Used = 21},
      {.Name = "a rejected light logo gives way to the white-contrast one",
       .Files = {{L"lightunplated", 32, 0, L"111111"}, {L"", 32, 3, L"FFFFFF"}},
       .Size = 32,
       .Light = true,
       .RejectLight = true,
       .Lookups = {L"lightunplated/32/0", L"/32/3"},
       .Colour = kWhite,
       .Used = 32},
      {.Name = "the white-contrast logo at R, on the tile",
       .Files = {{L"lightunplated", 32, 0, L"111111"}, {L"", 21, 3, L"FFFFFF"}},
       .Size = 32,
       .Light = true,
       .RejectLight = true,
       .Lookups = {L"lightunplated/32/0", L"/32/3", L"/21/3"},
       .Colour = kWhite,
       .Used = 21},
      {.Name = "a standard-contrast answer to the white lookup is refused",
       .Files = {{L"lightunplated", 32, 0, L"111111", true}},
       .Size = 32,
       .Light = true,
       .RejectLight = true,
       .Lookups = {L"lightunplated/32/0", L"/32/3", L"/21/3"},
       .Colour = kLight,  // R asks for no contrast name: the light default at 21 counts
       .Used = 21},
      {.Name = "rejected and no white logo at all: the default icon",
       .Files = {{L"lightunplated", 32, 0, L"111111"}},
       .Size = 32,
       .Light = true,
       .RejectLight = true,
       .Lookups = {L"lightunplated/32/0", L"/32/3", L"/21/3"}},
      {.Name = "a file that is not on disk counts as not found",
       .Files = {{L"unplated", 32, 0, L""}},
       .Size = 32,
       .Lookups = {L"unplated/32/0", L"unplated/21/0"}},
      {.Name = "before Windows 10: the unplated logo at full size, form unchecked",
       .Files = {{L"", 32, 0, L"FF8000", true}, {L"lightunplated", 32, 0, L"111111"}},
       .Size = 32,
       .Light = true,
       .AtLeast10 = false,
       .Lookups = {L"unplated/32/0"},
       .Colour = kPlated,
       .Used = 32},
  };
  RunLookupCases(cases, true);
}

TEST_F(PackagedAppIcons, WithoutCandidatesTheFileNameCarriesFormAndContrast) {
  const std::vector<TLookupCase> cases = {
      {.Name = "the unplated file by its name",
       .Files = {{L"unplated", 32, 0, L"00FF00"}},
       .Size = 32,
       .Lookups = {L"unplated/32/0"},
       .Colour = kUnplated,
       .Used = 32},
      {.Name = "a plated file answered for the unplated form is refused by its name",
       .Files = {{L"", 32, 0, L"FF8000", true}},
       .Size = 32,
       .Lookups = {L"unplated/32/0", L"unplated/21/0"},
       .Colour = kPlated,
       .Used = 21},
      {.Name = "the white-contrast file by its name",
       .Files = {{L"lightunplated", 32, 0, L"111111"}, {L"", 32, 3, L"FFFFFF"}},
       .Size = 32,
       .Light = true,
       .RejectLight = true,
       .Lookups = {L"lightunplated/32/0", L"/32/3"},
       .Colour = kWhite,
       .Used = 32},
  };
  RunLookupCases(cases, false);
}

// ---- the system's road under Wine ----

TEST(PackagedAppIconsUnderWine, WithoutTheManagerClassTheSlotsStayEmptyAndClassicWindowsGetTheDefaultIcon) {
  TComScope com;
  TComPtr<IPackageResourceManager> manager;
  // Known difference: Wine registers no package resource manager class.
  EXPECT_EQ(CreateSystemResourceManager(manager.put()), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(manager);
  TFakeStore store;
  store.PackageTexts[21] = L"Zq.Sample_1.0.0.0_x64__8wekyb3d8bbwe";
  store.Logo = L"Assets\\SmallLogo.png";
  store.Tile = kTile;
  // An app whose manager cannot be made: empty slots, so its window keeps the icons it has.
  EXPECT_EQ(GetImmersiveAppIconsForStore(&store, {32, 16}, nullptr, &CreateSystemResourceManager, true, 16),
            (std::vector<HICON>{nullptr, nullptr}));
  EXPECT_EQ(store.Outstanding(), 0);
  // Every window here is a classic one (no app item): the default icon in every slot.
  TestWindow window(TestWindow::Options{.className = "ZqPackagedAppIcons", .show = false});
  const HICON def = ImmersiveDefaultIcon();
  EXPECT_EQ(GetImmersiveAppIcons(window.hwnd(), {32, 16}, nullptr), (std::vector<HICON>{def, def}));
}

}  // namespace
