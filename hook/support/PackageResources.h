// The resource manager of app packages, as far as the packaged-app icons use it. The system
// publishes no header for these interfaces to this compiler, so they are declared here by their
// identifiers and slot order; only the slots named with real parameters are called. Every
// string a method hands out is task memory (CoTaskMemFree).
#pragma once

#include <windows.h>

#include <objbase.h>
#include <unknwn.h>

#include <string>

namespace hook {

// The manager's class (an in-process server).
extern const CLSID CLSID_PackageResourceManager;  // {DBCE7E40-7345-439D-B12C-114A11819A09}
extern const IID IID_IPackageResourceManager;     // {130A2F65-2BE7-4309-9A58-A9052FF2B61C}
extern const IID IID_IPackageResourceContext;     // {E3C22B30-8502-4B2F-9133-559674587E51}
extern const IID IID_IPackageResourceMap;         // {6E21E72B-B9B0-42AE-A686-983CF784EDCD}
extern const IID IID_IPackageResourceCandidates;  // {2FE6EC6E-DA7E-4B2A-A8F9-90B289061F20}
extern const IID IID_IPackageResourceCandidate;   // {F98CE1CB-901B-41F4-BF42-83D51895E1E2}

struct IPackageResourceContext;
struct IPackageResourceMap;

// Slots after IUnknown's three. The one slot after GetReference is not called and not declared.
struct IPackageResourceManager : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Initialize() = 0;
  virtual HRESULT STDMETHODCALLTYPE InitializeForCurrentApplication() = 0;
  virtual HRESULT STDMETHODCALLTYPE InitializeForPackage(LPCWSTR packageFullName) = 0;
  virtual HRESULT STDMETHODCALLTYPE InitializeForFile(LPCWSTR resourceFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMainResourceMap(REFIID iid, void** map) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResourceMap(LPCWSTR name, REFIID iid, void** map) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultContext(REFIID iid, void** context) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetReference(REFIID iid, void** reference) = 0;
};

// The qualifiers a lookup is made for. Contrast: 0 standard, 3 white.
struct IPackageResourceContext : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetLanguage(LPWSTR* language) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHomeRegion(LPWSTR* region) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLayoutDirection(int* direction) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTargetSize(WORD* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetScale(int* scale) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContrast(int* contrast) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAlternateForm(LPWSTR* form) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetQualifierValue(LPCWSTR name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLanguage(LPCWSTR language) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHomeRegion(LPCWSTR region) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLayoutDirection(int direction) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTargetSize(WORD size) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetScale(int scale) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetContrast(int contrast) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAlternateForm(LPCWSTR form) = 0;
};

struct IPackageResourceMap : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetUri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubtree(LPCWSTR name, IPackageResourceMap** subtree) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetString(LPCWSTR name, LPWSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStringForContext(IPackageResourceContext* context, LPCWSTR name,
                                                        LPWSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFilePath(LPCWSTR name, LPWSTR* path) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFilePathForContext(IPackageResourceContext* context, LPCWSTR name,
                                                          LPWSTR* path) = 0;
};

// The map's second interface: the candidate a context picks. The first three slots are not
// called; their parameters only hold the places.
struct IPackageResourceCandidates : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetStream(LPCWSTR name, IUnknown** stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamForContext(IPackageResourceContext* context, LPCWSTR name,
                                                        IUnknown** stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCandidateWithQuery(LPCWSTR name, LPCWSTR query, IUnknown** candidate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCandidateForContext(IPackageResourceContext* context, LPCWSTR name,
                                                           IUnknown** candidate) = 0;
};

// One value of a resource with the qualifiers it was made for. Slots not called here hold their
// places with plain parameters.
struct IPackageResourceCandidate : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ToString(LPWSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE ToFilePath(LPWSTR* path) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetType(int* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetQualifierCount(int* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetQualifier(int index, IUnknown** qualifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetQualifierValue(LPCWSTR name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsDefault(BOOL* isDefault) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsMatchAsDefault(BOOL* isMatch) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsMatch(BOOL* isMatch) = 0;
};

// A string in task memory, freed with the object.
class TTaskString {
 public:
  TTaskString() = default;
  TTaskString(const TTaskString&) = delete;
  TTaskString& operator=(const TTaskString&) = delete;
  ~TTaskString() { reset(); }
  LPWSTR* put() {
    reset();
    return &FText;
  }
  void reset() {
    if (FText) ::CoTaskMemFree(FText);
    FText = nullptr;
  }
  std::wstring str() const { return FText ? std::wstring(FText) : std::wstring(); }
  explicit operator bool() const { return FText != nullptr; }

 private:
  LPWSTR FText = nullptr;
};

}  // namespace hook
