#include "center/services/uReliabilityReport.h"

#include <windows.h>
#include <wbemcli.h>

#include <vector>

#include "center/services/uReliabilityReportText.h"
#include "support/AnsiCodePage.h"
#include "support/ComPtr.h"
#include "support/Handles.h"
#include "support/Version.h"

namespace {

// WMI answers within this time or the report ends there.
constexpr long kNextTimeoutMs = 30000;

std::string Ansi(const wchar_t* text, int length = -1) {
  if (!text) return {};
  const int count = ::WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return {};
  std::string bytes(static_cast<size_t>(count), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, length, bytes.data(), count, nullptr, nullptr);
  if (length < 0) bytes.pop_back();
  return bytes;
}

struct TVariant : VARIANT {
  TVariant() { ::VariantInit(this); }
  ~TVariant() { ::VariantClear(this); }
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
};

std::string StringProperty(IWbemClassObject* item, const wchar_t* name) {
  TVariant value;
  if (FAILED(item->Get(name, 0, &value, nullptr, nullptr)) || value.vt != VT_BSTR) return {};
  return Ansi(value.bstrVal, static_cast<int>(::SysStringLen(value.bstrVal)));
}

class TReportFile {
 public:
  explicit TReportFile(const std::string& path)
      : FFile(::CreateFileW(AnsiTextToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  bool IsOpen() const { return static_cast<bool>(FFile); }
  bool Line(const std::string& text) {
    const std::string bytes = text + "\r\n";
    DWORD written = 0;
    FOk = FOk && ::WriteFile(FFile.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
          written == bytes.size();
    return FOk;
  }
  bool Ok() const { return FOk; }

 private:
  TUniqueFile FFile;
  bool FOk = true;
};

// Runs the query and hands each item to the routine; stops quietly on any failure.
template <typename F>
void ForEachItem(IWbemServices* services, const std::wstring& query, F&& each) {
  TComPtr<IEnumWbemClassObject> items;
  BSTR language = ::SysAllocString(L"WQL");
  BSTR text = ::SysAllocString(query.c_str());
  const HRESULT result = services->ExecQuery(language, text, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                             nullptr, items.put());
  ::SysFreeString(language);
  ::SysFreeString(text);
  if (FAILED(result) || !items) return;
  for (;;) {
    TComPtr<IWbemClassObject> item;
    ULONG returned = 0;
    if (items->Next(kNextTimeoutMs, 1, item.put(), &returned) != WBEM_S_NO_ERROR || returned != 1) return;
    if (!each(item.get())) return;
  }
}

void WriteWmiPart(TReportFile& file, const std::string& date) {
  TComPtr<IWbemLocator> locator;
  if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                locator.put_void())))
    return;
  TComPtr<IWbemServices> services;
  BSTR space = ::SysAllocString(L"root\\cimv2");
  const HRESULT connected = locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.put());
  ::SysFreeString(space);
  if (FAILED(connected) || !services) return;
  ::CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (!file.Line("Indexes:")) return;
  const std::wstring wideDate(date.begin(), date.end());
  std::string previousDay;
  ForEachItem(services.get(),
              L"select * from Win32_ReliabilityStabilityMetrics where EndMeasurementDate >= \"" + wideDate + L"\"",
              [&](IWbemClassObject* item) {
                const std::string time = StringProperty(item, L"TimeGenerated");
                const std::string day = time.substr(0, 8);
                if (day == previousDay) return true;
                previousDay = day;
                TVariant index;
                if (FAILED(item->Get(L"SystemStabilityIndex", 0, &index, nullptr, nullptr)) ||
                    FAILED(::VariantChangeType(&index, &index, 0, VT_R8)))
                  return true;
                return file.Line(FormatIndexLine(time, index.dblVal));
              });
  if (!file.Line("Log records:")) return;
  ForEachItem(services.get(),
              L"select * from Win32_ReliabilityRecords where TimeGenerated >= \"" + wideDate +
                  L"\" and EventIdentifier <> 1035",
              [&](IWbemClassObject* item) {
                TVariant id;
                long long eventId = 0;
                if (SUCCEEDED(item->Get(L"EventIdentifier", 0, &id, nullptr, nullptr)) &&
                    SUCCEEDED(::VariantChangeType(&id, &id, 0, VT_I8)))
                  eventId = id.llVal;
                std::vector<std::string> strings;
                TVariant inserted;
                if (SUCCEEDED(item->Get(L"InsertionStrings", 0, &inserted, nullptr, nullptr)) &&
                    (inserted.vt & VT_ARRAY) && (inserted.vt & VT_TYPEMASK) == VT_BSTR && inserted.parray &&
                    ::SafeArrayGetDim(inserted.parray) == 1) {
                  LONG low = 0, high = -1;
                  ::SafeArrayGetLBound(inserted.parray, 1, &low);
                  ::SafeArrayGetUBound(inserted.parray, 1, &high);
                  for (LONG i = low; i <= high; ++i) {
                    BSTR text = nullptr;
                    if (SUCCEEDED(::SafeArrayGetElement(inserted.parray, &i, &text))) {
                      strings.push_back(Ansi(text, static_cast<int>(::SysStringLen(text))));
                      ::SysFreeString(text);
                    }
                  }
                }
                return file.Line(FormatRecordLine(StringProperty(item, L"TimeGenerated"),
                                                  StringProperty(item, L"SourceName"), eventId, strings));
              });
}

}  // namespace

bool WriteReliabilityReport(const std::string& path, int year, int month, int day) {
  // COM is left as it was found: uninitialised only when this call initialised it.
  const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool ok = false;
  {
    TReportFile file(path);
    if (file.IsOpen()) {
      std::string name, version;
      GetOSNames(name, version);
      if (file.Line("OS version: " + version)) {
        try {
          WriteWmiPart(file, FormatWmiDate(year, month, day));
        } catch (...) {
        }
      }
      ok = file.Ok();
    }
  }
  if (SUCCEEDED(initialised)) ::CoUninitialize();
  return ok;
}
