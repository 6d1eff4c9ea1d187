#include "support/Win7ShellRoutines.h"

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>
#include <mutex>
#include <vector>

#include "support/AnsiCodePage.h"
#include "support/ProcAddress.h"
#include "support/PropSysApi.h"
#include "support/Version.h"
#include "support/WinFuncs.h"

namespace {

// The shell's application resolver: an interface without a public declaration, reached by the
// positions of its operations.
const CLSID kApplicationResolverClass = {
    0x660B90C8, 0x73A9, 0x4B58, {0x8C, 0xAE, 0x35, 0x5B, 0x7F, 0x55, 0x34, 0x1B}};
const IID kApplicationResolver7 = {
    0x46A6EEFF, 0x908E, 0x4DC6, {0x92, 0xA6, 0x64, 0xBE, 0x91, 0x77, 0xB4, 0x1C}};
const IID kApplicationResolver8 = {
    0xDE25675A, 0x72DE, 0x44B4, {0x93, 0x73, 0x05, 0x17, 0x04, 0x50, 0xC1, 0x40}};
const GUID kExtractIconHandler = {
    0x3981E225, 0xF559, 0x11D3, {0x8E, 0x3A, 0x00, 0xC0, 0x4F, 0x68, 0x37, 0xD5}};
const CLSID kShellWindowsClass = {
    0x9BA05972, 0xF6A8, 0x11CF, {0xA4, 0x42, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x39}};
const GUID kTopLevelBrowserService = {
    0x4C96BE40, 0x915C, 0x11CF, {0x99, 0xD3, 0x00, 0xAA, 0x00, 0x4A, 0xE8, 0x37}};

enum TResolverOperation { roAppIdOfWindow, roItemOfProcess, roItemOfAppId, roItemOfWindow };

struct TResolver {
  IUnknown* Interface = nullptr;
  bool Windows8 = false;
  int Slot(TResolverOperation op) const {
    static const int kWindows8[] = {5, 7, 8, 13};
    static const int kWindows7[] = {4, 6, 7, 11};
    return (Windows8 ? kWindows8 : kWindows7)[op];
  }
  template <typename Fn>
  Fn Operation(TResolverOperation op) const {
    void** table = *reinterpret_cast<void***>(Interface);
    return reinterpret_cast<Fn>(table[Slot(op)]);
  }
};

std::mutex gResolverLock;
bool gResolverTried[2] = {false, false};
IUnknown* gResolvers[2] = {nullptr, nullptr};  // Windows 8 version, Windows 7 version

IUnknown* CreateResolver(int which, const IID& iid) {
  std::lock_guard lock(gResolverLock);
  if (!gResolverTried[which]) {
    gResolverTried[which] = true;
    ::CoInitialize(nullptr);
    void* object = nullptr;
    if (SUCCEEDED(::CoCreateInstance(kApplicationResolverClass, nullptr,
                                     CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, iid, &object)))
      gResolvers[which] = static_cast<IUnknown*>(object);
  }
  return gResolvers[which];
}

// The resolver this system has; the Windows 8 version first.
bool GetResolver(TResolver& resolver) {
  const auto& v = GetOSVersionFlags();
  if (v.AtLeast8) {
    resolver.Interface = CreateResolver(0, kApplicationResolver8);
    resolver.Windows8 = true;
  } else if (v.IsWin7) {
    resolver.Interface = CreateResolver(1, kApplicationResolver7);
    resolver.Windows8 = false;
  }
  return resolver.Interface != nullptr;
}

bool ResolverAppIdOfWindow(HWND window, std::wstring& id) {
  TResolver resolver;
  if (!GetResolver(resolver)) return false;
  using Fn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, HWND, LPWSTR*, void*, void*, void*);
  LPWSTR text = nullptr;
  if (FAILED(resolver.Operation<Fn>(roAppIdOfWindow)(resolver.Interface, window, &text, nullptr, nullptr,
                                                     nullptr)) ||
      !text)
    return false;
  id = text;
  ::CoTaskMemFree(text);
  return !id.empty();
}

bool ResolverItem(TResolverOperation op, const void* argument, TComPtr<IShellItem>& item) {
  TResolver resolver;
  if (!GetResolver(resolver)) return false;
  HRESULT hr = E_FAIL;
  if (op == roItemOfProcess) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, DWORD, IShellItem**);
    hr = resolver.Operation<Fn>(op)(resolver.Interface, *static_cast<const DWORD*>(argument), item.put());
  } else if (op == roItemOfAppId) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, LPCWSTR, IShellItem**);
    hr = resolver.Operation<Fn>(op)(resolver.Interface, static_cast<const wchar_t*>(argument), item.put());
  } else if (op == roItemOfWindow) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, HWND, IShellItem**);
    hr = resolver.Operation<Fn>(op)(resolver.Interface, static_cast<HWND>(const_cast<void*>(argument)),
                                    item.put());
  }
  return SUCCEEDED(hr) && item;
}

// What the kernel reports about a token's security attributes; every pointer in it points into
// the same buffer and is checked to do so.
struct TUnicodeString {
  USHORT Length;
  USHORT MaximumLength;
  PWSTR Buffer;
};
struct TTokenSecurityAttribute {
  TUnicodeString Name;
  USHORT ValueType;
  USHORT Reserved;
  ULONG Flags;
  ULONG ValueCount;
  TUnicodeString* Strings;
};
struct TTokenSecurityAttributes {
  USHORT Version;
  USHORT Reserved;
  ULONG AttributeCount;
  TTokenSecurityAttribute* Attributes;
};
constexpr USHORT kAttributeTypeString = 3;

class TBufferView {
 public:
  TBufferView(const std::vector<BYTE>& buffer) : FBegin(buffer.data()), FEnd(buffer.data() + buffer.size()) {}
  bool Holds(const void* p, size_t size) const {
    const BYTE* b = static_cast<const BYTE*>(p);
    return b >= FBegin && b <= FEnd && size <= static_cast<size_t>(FEnd - b);
  }
  bool Text(const TUnicodeString& s, std::wstring& out) const {
    if ((s.Length & 1) || !Holds(s.Buffer, s.Length)) return false;
    out.assign(s.Buffer, s.Length / 2);
    return true;
  }

 private:
  const BYTE* FBegin;
  const BYTE* FEnd;
};

bool SystemAppIdOfToken(HANDLE token, std::wstring& fullName, std::wstring& relativeId) {
  using NtQueryInformationTokenFn = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
  static const auto query =
      GetProcAddressAs<NtQueryInformationTokenFn>(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationToken");
  if (!query) return false;
  constexpr int kTokenSecurityAttributes = 39;
  ULONG size = 0;
  query(token, kTokenSecurityAttributes, nullptr, 0, &size);
  if (size < sizeof(TTokenSecurityAttributes) || size > (1u << 20)) return false;
  std::vector<BYTE> buffer(size);
  if (query(token, kTokenSecurityAttributes, buffer.data(), size, &size) < 0) return false;
  const TBufferView view(buffer);
  const auto* info = reinterpret_cast<const TTokenSecurityAttributes*>(buffer.data());
  if (info->AttributeCount == 0 || !view.Holds(info->Attributes, sizeof(TTokenSecurityAttribute)))
    return false;
  const TTokenSecurityAttribute& first = info->Attributes[0];
  std::wstring name;
  if (!view.Text(first.Name, name) || ::lstrcmpiW(name.c_str(), L"WIN://SYSAPPID") != 0) return false;
  if (first.ValueType != kAttributeTypeString || first.ValueCount < 2 ||
      !view.Holds(first.Strings, 2 * sizeof(TUnicodeString)))
    return false;
  return view.Text(first.Strings[0], fullName) && view.Text(first.Strings[1], relativeId);
}

bool IsShellLinkItem(IShellItem* item) {
  SFGAOF attributes = 0;
  return SUCCEEDED(item->GetAttributes(SFGAO_LINK, &attributes)) && (attributes & SFGAO_LINK);
}

}  // namespace

bool AppIdFromPackagedId(const std::wstring& reported, std::wstring& id, bool& isDefaultBrowser) {
  isDefaultBrowser = false;
  id = reported;
  if (reported.starts_with(kDefaultBrowserPrefix)) {
    // The prefix and one separator.
    const size_t skip = std::wcslen(kDefaultBrowserPrefix) + 1;
    id = reported.size() > skip ? reported.substr(skip) : std::wstring();
    isDefaultBrowser = true;
  }
  return !id.empty();
}

bool AppIdFromSystemAppId(const std::wstring& fullName, const std::wstring& relativeId, std::wstring& id,
                          bool& isDefaultBrowser) {
  isDefaultBrowser = false;
  id.clear();
  const size_t underscore = fullName.find(L'_');
  if (underscore == std::wstring::npos || fullName.size() < 13) return false;
  const std::wstring family = fullName.substr(0, underscore + 1) + fullName.substr(fullName.size() - 13);
  if (family != kDefaultBrowserPrefix) {
    id = family + L"!" + relativeId;
  } else {
    id = relativeId;
    isDefaultBrowser = true;
  }
  return !id.empty();
}

bool GetPackagedAppUserModelId(DWORD processId, std::wstring& id, bool& isDefaultBrowser) {
  id.clear();
  isDefaultBrowser = false;
  TUniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return false;
  UINT32 length = 0;
  if (CallGetApplicationUserModelId(process.get(), &length, nullptr) == ERROR_INSUFFICIENT_BUFFER &&
      length > 0 && length < 4096) {
    std::vector<wchar_t> buffer(length + 1, L'\0');
    UINT32 capacity = length;
    if (CallGetApplicationUserModelId(process.get(), &capacity, buffer.data()) == ERROR_SUCCESS &&
        AppIdFromPackagedId(std::wstring(buffer.data(), wcsnlen(buffer.data(), length)), id,
                            isDefaultBrowser))
      return true;
  }
  TUniqueHandle token;
  if (!::OpenProcessToken(process.get(), TOKEN_QUERY, token.put())) return false;
  std::wstring fullName, relativeId;
  if (!SystemAppIdOfToken(token.get(), fullName, relativeId)) return false;
  return AppIdFromSystemAppId(fullName, relativeId, id, isDefaultBrowser);
}

bool GetWindowAppUserModelID(HWND window, std::wstring& id) {
  id.clear();
  if (IsApplicationFrameWindow(window)) {
    TComPtr<IPropertyStore> store;
    if (SUCCEEDED(DynSHGetPropertyStoreForWindow(window, IID_IPropertyStore, store.put_void())))
      GetPropertyStoreText(store.get(), kAppUserModelIdKey, id);
    return !id.empty();
  }
  if (IsModernAppWindow(window)) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    bool isDefaultBrowser = false;
    if (GetPackagedAppUserModelId(pid, id, isDefaultBrowser)) return true;
  }
  return ResolverAppIdOfWindow(window, id);
}

bool GetShellItemInfo(IUnknown* itemOrLink, std::wstring& displayName, TUniqueIcon& smallIcon,
                      TUniqueIcon& largeIcon) {
  displayName.clear();
  smallIcon.reset();
  largeIcon.reset();
  if (!itemOrLink) return false;
  TComPtr<IExtractIconW> extractor;
  TComPtr<IShellItem> item;
  TComPtr<IShellLinkW> link;
  if (SUCCEEDED(itemOrLink->QueryInterface(IID_IShellItem, item.put_void()))) {
    LPWSTR name = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_NORMALDISPLAY, &name)) && name) {
      displayName = name;
      ::CoTaskMemFree(name);
    }
    item->BindToHandler(nullptr, kExtractIconHandler, IID_IExtractIconW, extractor.put_void());
  } else if (SUCCEEDED(itemOrLink->QueryInterface(IID_IShellLinkW, link.put_void()))) {
    if (FAILED(GetShellLinkTitle(link.get(), displayName))) {
      displayName.clear();
      return false;
    }
    wchar_t location[MAX_PATH] = {};
    int index = 0;
    if (SUCCEEDED(link->GetIconLocation(location, MAX_PATH, &index)) && location[0]) {
      wchar_t expanded[MAX_PATH] = {};
      const DWORD n = ::ExpandEnvironmentStringsW(location, expanded, MAX_PATH);
      const wchar_t* path = (n > 0 && n <= MAX_PATH) ? expanded : location;
      HICON large = nullptr, small = nullptr;
      if (::ExtractIconExW(path, index, &large, &small, 1) > 0) {
        largeIcon.reset(large);
        smallIcon.reset(small);
      }
    }
  }
  if (!smallIcon) {
    if (!extractor) itemOrLink->QueryInterface(IID_IExtractIconW, extractor.put_void());
    if (extractor) {
      wchar_t location[MAX_PATH] = {};
      int index = 0;
      UINT flags = 0;
      if (SUCCEEDED(extractor->GetIconLocation(0x202, location, MAX_PATH, &index, &flags))) {
        HICON large = nullptr, small = nullptr;
        const UINT sizes = MAKELONG(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CXSMICON));
        const HRESULT hr = extractor->Extract(location, static_cast<UINT>(index), &large, &small, sizes);
        if (hr != S_OK || !large) {
          if (large) ::DestroyIcon(large);
          if (small) ::DestroyIcon(small);
          large = small = nullptr;
          ::ExtractIconExW(location, index, &large, &small, 1);
        }
        largeIcon.reset(large);
        smallIcon.reset(small);
      }
    }
  }
  return !displayName.empty();
}

bool ShellItemExists(IShellItem* item) {
  if (!item) return false;
  if (!IsShellLinkItem(item)) return true;
  LPWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, &path)) || !path) return false;
  const bool exists = ::PathFileExistsW(path) != FALSE;
  ::CoTaskMemFree(path);
  return exists;
}

bool CreateShellItemFromPath(const std::wstring& path, TComPtr<IShellItem>& item) {
  item.reset();
  return SUCCEEDED(DynSHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.put_void())) &&
         item;
}

bool FindAppShellItem(const std::wstring& appId, HWND window, const std::wstring& filePath,
                      TComPtr<IShellItem>& item, bool& resolved) {
  resolved = false;
  item.reset();
  auto accept = [&](TComPtr<IShellItem>& candidate) {
    if (!candidate || !ShellItemExists(candidate.get())) return false;
    item = candidate;
    resolved = true;
    return true;
  };
  TComPtr<IShellItem> candidate;
  if (window && ::IsWindow(window)) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid && ResolverItem(roItemOfProcess, &pid, candidate) && accept(candidate)) return true;
  }
  if (!appId.empty() && ResolverItem(roItemOfAppId, appId.c_str(), candidate) && accept(candidate))
    return true;
  if (window && ::IsWindow(window) && ResolverItem(roItemOfWindow, window, candidate) && accept(candidate))
    return true;
  if (filePath.empty()) return false;
  return CreateShellItemFromPath(filePath, item);
}

namespace {

bool RunThroughExplorer(const std::string& programFile, const std::string& parameters,
                        const std::string& folder) {
  TComPtr<IShellWindows> windows;
  if (FAILED(::CoCreateInstance(kShellWindowsClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                windows.put_void())))
    return false;
  VARIANT empty;
  ::VariantInit(&empty);
  long desktopWindow = 0;
  TComPtr<IDispatch> desktop;
  if (windows->FindWindowSW(&empty, &empty, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH, desktop.put()) !=
          S_OK ||
      !desktop)
    return false;
  TComPtr<IServiceProvider> provider;
  if (FAILED(desktop.As(IID_IServiceProvider, provider))) return false;
  TComPtr<IShellBrowser> browser;
  if (FAILED(provider->QueryService(kTopLevelBrowserService, IID_IShellBrowser, browser.put_void())))
    return false;
  TComPtr<IShellView> view;
  if (FAILED(browser->QueryActiveShellView(view.put()))) return false;
  TComPtr<IDispatch> background;
  if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.put_void()))) return false;
  TComPtr<IShellFolderViewDual> folderView;
  if (FAILED(background.As(IID_IShellFolderViewDual, folderView))) return false;
  TComPtr<IDispatch> application;
  if (FAILED(folderView->get_Application(application.put()))) return false;
  TComPtr<IShellDispatch2> shell;
  if (FAILED(application.As(IID_IShellDispatch2, shell))) return false;

  BSTR file = ::SysAllocString(AnsiToWide(programFile).c_str());
  VARIANT args, dir, operation, show;
  ::VariantInit(&args);
  ::VariantInit(&dir);
  ::VariantInit(&operation);
  ::VariantInit(&show);
  args.vt = VT_BSTR;
  args.bstrVal = ::SysAllocString(AnsiToWide(parameters).c_str());
  dir.vt = VT_BSTR;
  dir.bstrVal = ::SysAllocString(AnsiToWide(folder).c_str());
  operation.vt = VT_BSTR;
  operation.bstrVal = ::SysAllocString(L"");
  show.vt = VT_BSTR;
  show.bstrVal = ::SysAllocString(L"");
  const HRESULT hr = shell->ShellExecute(file, args, dir, operation, show);
  ::SysFreeString(file);
  ::VariantClear(&args);
  ::VariantClear(&dir);
  ::VariantClear(&operation);
  ::VariantClear(&show);
  return SUCCEEDED(hr);
}

// Whether the token's integrity level is at most medium.
bool IsAtMostMediumIntegrity(HANDLE token) {
  DWORD size = 0;
  ::GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<BYTE> buffer(size);
  if (!::GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) return false;
  const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  const DWORD count = *::GetSidSubAuthorityCount(sid);
  return count > 0 && *::GetSidSubAuthority(sid, count - 1) <= SECURITY_MANDATORY_MEDIUM_RID;
}

}  // namespace

bool RunProgramWithRestrictedToken(const std::string& programFile, const std::string& parameters,
                            const std::string& folder) {
  TUniqueHandle own;
  if (!::OpenProcessToken(::GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_ADJUST_DEFAULT | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY,
                          own.put()))
    return false;
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                  0, 0, 0, 0, &administrators))
    return false;
  SID_AND_ATTRIBUTES disable{administrators, 0};
  TUniqueHandle token;
  const BOOL restricted =
      ::CreateRestrictedToken(own.get(), DISABLE_MAX_PRIVILEGE, 1, &disable, 0, nullptr, 0, nullptr, token.put());
  ::FreeSid(administrators);
  if (!restricted) return false;
  SID_IDENTIFIER_AUTHORITY labelAuthority = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID medium = nullptr;
  if (!::AllocateAndInitializeSid(&labelAuthority, 1, SECURITY_MANDATORY_MEDIUM_RID, 0, 0, 0, 0, 0, 0, 0,
                                  &medium))
    return false;
  TOKEN_MANDATORY_LABEL label{};
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  label.Label.Sid = medium;
  const BOOL labelled =
      ::SetTokenInformation(token.get(), TokenIntegrityLevel, &label, sizeof(label) + ::GetLengthSid(medium));
  ::FreeSid(medium);
  // A label cannot be raised: a token below medium is fine as it is.
  if (!labelled && !IsAtMostMediumIntegrity(token.get())) return false;
  std::wstring commandLine = AnsiTextToWide("\"" + programFile + "\" " + parameters);
  const std::wstring wideFolder = AnsiTextToWide(folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessAsUserW(token.get(), nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.empty() ? nullptr : wideFolder.c_str(), &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}


bool RunProgramUnelevated(const std::string& programFile, const std::string& parameters,
                          const std::string& folder) {
  if (!GetOSVersionFlags().AtLeastVista) return false;
  if (RunThroughExplorer(programFile, parameters, folder)) return true;
  return RunProgramWithRestrictedToken(programFile, parameters, folder);
}

void StopWin7ShellRoutinesUnit() {
  {
    std::lock_guard lock(gResolverLock);
    for (int i = 0; i < 2; ++i) {
      if (gResolvers[i]) gResolvers[i]->Release();
      gResolvers[i] = nullptr;
      gResolverTried[i] = false;
    }
  }
  StopPropSysApiUnit();
}
