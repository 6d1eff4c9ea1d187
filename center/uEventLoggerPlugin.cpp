#include "center/uEventLoggerPlugin.h"

#include <commctrl.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "center/uEventLogRoutines.h"
#include "center/uEventLogUploadServices.h"
#include "center/uMessengerServer.h"
#include "model/uRegistryOptions.h"
#include "objectmodel/uShellRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/InitLog.h"
#include "support/RegistryRoutines.h"
#include "support/Version.h"
#include "support/WinFuncs.h"

namespace {

constexpr char kReceiverName[] = "EventLogger";
constexpr char kCenterLog[] = "CenterEvents.log";
constexpr char kConfigLog[] = "ConfigEvents.log";

std::mutex gServicesLock;
TEventLogUploadServices gServices;

std::string TempFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH, buffer);
  return length && length <= MAX_PATH ? WideToAnsiText(std::wstring_view(buffer, length)) : std::string();
}

bool FileSize(const std::string& path, uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(AnsiTextToWide(path).c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Removes the first sent bytes of a log: lines appended while the upload ran stay.
void DropSentPart(const std::string& path, uint64_t sent) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return;
  if (sent >= bytes.size()) {
    ::DeleteFileW(AnsiTextToWide(path).c_str());
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data() + sent, static_cast<std::streamsize>(bytes.size() - sent));
}

void ClearLogFile(bool uploaded, const std::string& fileName, const std::string& path, uint64_t sent) {
  uint64_t size = 0;
  if (!FileSize(path, size)) return;
  if (uploaded) {
    DropSentPart(path, sent);
  } else if (ShouldDeleteLog(false, size)) {
    ::DeleteFileW(AnsiTextToWide(path).c_str());
    WriteInitLog("ControlCenter;TEventLoggerPlugin;LogFileCleared;" + fileName + ";" + std::to_string(size));
  }
}

std::string RegistryString(HKEY root, const char* key, const char* name) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return std::string();
  char buffer[512] = {};
  DWORD type = 0, size = sizeof(buffer) - 1;
  std::string result;
  if (::RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size < sizeof(buffer))
    result.assign(buffer, strnlen(buffer, size));
  ::RegCloseKey(handle);
  return result;
}

bool RegistryDword(const char* key, const char* name, DWORD& value) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = sizeof(value);
  const bool ok = ::RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_DWORD && size == sizeof(value);
  ::RegCloseKey(handle);
  return ok;
}

std::string InstallationTimeStamp() {
  constexpr char kKey[] = "SOFTWARE\\Velmora Tools\\Zelquar";
  std::string stamp = RegistryString(HKEY_CURRENT_USER, kKey, "InstallationTimeStamp");
  if (stamp.empty()) stamp = RegistryString(HKEY_LOCAL_MACHINE, kKey, "InstallationTimeStamp");
  return stamp;
}

std::string UserAgent() {
  std::string name, version;
  GetOSNames(name, version);
  return "Zelquar/8.15 (Windows NT " + version + ")";
}

bool IsInternetConnected() {
  using TGetState = BOOL(WINAPI*)(LPDWORD, DWORD);
  static HMODULE module = ::LoadLibraryA("wininet.dll");
  const auto getState =
      module ? reinterpret_cast<TGetState>(reinterpret_cast<void*>(::GetProcAddress(module, "InternetGetConnectedState")))
             : nullptr;
  DWORD flags = 0;
  return getState && getState(&flags, 0) && !(flags & 0x20);
}

// The system description; false when it could not be written.
bool WriteSystemInfo(const std::string& path) {
  std::ostringstream text;
  std::string name, version;
  GetOSNames(name, version);
  text << "OS Name: " << name << "\r\nOS Version: " << version << "\r\n";
  if (HWND list = GetDesktopListView()) {
    DWORD_PTR count = 0;
    if (::SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 1000, &count))
      text << "Desktop Icon Count: " << static_cast<long long>(count) << "\r\n";
  }
  text << "Taskbar Position: " << GetTaskbarPosition() << "\r\n";
  if (HWND taskbar = ::FindWindowA("Shell_TrayWnd", nullptr)) {
    // The taskbar is another process: never wait on it without a bound.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(taskbar, WM_TIMER, 17, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  }
  constexpr char kAdvanced[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
  DWORD grouping = 0, smallIcons = 0;
  if (IsWindowsVersionAtLeast(6, 1)) {
    if (!RegistryDword(kAdvanced, "TaskbarSmallIcons", smallIcons)) smallIcons = 0;
    if (!RegistryDword(kAdvanced, "TaskbarGlomLevel", grouping)) grouping = 0;
  } else if (!RegistryDword(kAdvanced, "TaskbarGlomming", grouping)) {
    grouping = 0;
  }
  text << "Grouping Type: " << grouping << "\r\nUse Small Icons: " << smallIcons << "\r\n";
  if (HWND band = GetTaskbandWindow()) {
    RECT client{};
    if (::GetClientRect(band, &client))
      text << "Tasklist Width: " << client.right - client.left << "\r\nTasklist Height: " << client.bottom - client.top
           << "\r\n";
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text.str();
  return static_cast<bool>(out);
}

ICCPluginPtr EventLoggerOptions() {
  auto application = GetCCApplication();
  return application ? application->GetPlugin(kReceiverName) : nullptr;
}

// Removes a file on every way out.
struct TTempFile {
  std::string Path;
  ~TTempFile() {
    if (!Path.empty()) ::DeleteFileW(AnsiTextToWide(Path).c_str());
  }
};

}  // namespace

void SetEventLogUploadServices(const TEventLogUploadServices& services) {
  std::lock_guard lock(gServicesLock);
  gServices = services;
}

TEventLogUploadServices GetEventLogUploadServices() {
  std::lock_guard lock(gServicesLock);
  return gServices;
}

double NowDateTime() {
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  FILETIME file;
  ::SystemTimeToFileTime(&local, &file);
  return static_cast<double>((uint64_t{file.dwHighDateTime} << 32) | file.dwLowDateTime) / 864000000000.0 - 109205.0;
}

std::string EventLoggerOptionsKey() { return std::string(kPluginsRegKey) + kReceiverName; }

namespace {

// The opt-in as the plugin's registry options hold it; missing values keep the defaults (off).
void ReadUploadOptIn(const std::string& key, bool& enabled, std::string& endpoint) {
  enabled = false;
  endpoint.clear();
  if (!RegistryReadBool(HKEY_CURRENT_USER, key, "UploadEnabled", enabled)) enabled = false;
  if (!RegistryReadString(HKEY_CURRENT_USER, key, "UploadEndpoint", endpoint)) endpoint.clear();
}

}  // namespace

bool UploadEventLogs(const std::vector<std::string>& extraFiles, const std::string& querySuffix, std::string& error,
                     std::string& response) {
  bool enabled = false;
  std::string endpoint;
  if (auto options = EventLoggerOptions()) {
    enabled = options->GetOption("UploadEnabled", false).ToBooleanDef(false);
    endpoint = options->GetOption("UploadEndpoint", std::string()).ToStringDef(std::string());
  } else {
    ReadUploadOptIn(EventLoggerOptionsKey(), enabled, endpoint);
  }
  return UploadEventLogsTo(enabled, endpoint, extraFiles, querySuffix, error, response);
}

bool UploadUninstallReport(const std::string& optionsKey) {
  try {
    bool enabled = false;
    std::string endpoint;
    ReadUploadOptIn(optionsKey, enabled, endpoint);
    TUploadEndpoint parsed;
    // Without the opt-in nothing is gathered either (the report reads the machine's records).
    if (!enabled || !ParseUploadEndpoint(endpoint, parsed) || !IsEventLoggerEnabled()) return false;
    const auto services = GetEventLogUploadServices();
    if (!services.IsOnline || !services.IsOnline()) return false;
    std::vector<std::string> extra;
    // The report waits for the upload in a folder of this upload's own, removed with it: the
    // configuration folder may be one that every user of the machine can read and change.
    TPrivateTempFolder reports(kProductAbbreviation);
    if (services.WriteReliabilityReport && !reports.Path().empty()) {
      // The records of the last 30 days: what led up to the uninstall.
      SYSTEMTIME now{};
      ::GetLocalTime(&now);
      FILETIME file{};
      ::SystemTimeToFileTime(&now, &file);
      ULARGE_INTEGER value{};
      value.LowPart = file.dwLowDateTime;
      value.HighPart = file.dwHighDateTime;
      value.QuadPart -= 30ull * 24 * 3600 * 10000000ull;
      file.dwLowDateTime = value.LowPart;
      file.dwHighDateTime = value.HighPart;
      SYSTEMTIME start{};
      ::FileTimeToSystemTime(&file, &start);
      const std::string report = reports.Path() + "ReliabilityReport.log";
      if (services.WriteReliabilityReport(report, start.wYear, start.wMonth, start.wDay)) extra.push_back(report);
    }
    std::string error, response;
    return UploadEventLogsTo(enabled, endpoint, extra, "&uninstall=1", error, response);
  } catch (...) {
    return false;
  }
}

bool UploadEventLogsTo(bool uploadEnabled, const std::string& endpointText, const std::vector<std::string>& extraFiles,
                       const std::string& querySuffix, std::string& error, std::string& response) {
  error.clear();
  response.clear();
  try {
    if (!uploadEnabled) {
      error = "upload not enabled;0";
      return false;
    }
    TUploadEndpoint endpoint;
    if (!ParseUploadEndpoint(endpointText, endpoint)) {
      error = "upload endpoint refused;0";
      return false;
    }
    const auto services = GetEventLogUploadServices();
    if (!services.BackupConfiguration || !services.UploadFileHttp) {
      error = "upload not available;0";
      return false;
    }
    std::vector<std::string> files = extraFiles;
    const std::string temp = TempFolder();
    // The report keeps its name in the archive; its own folder keeps it apart from the one a
    // configuration program sending its settings writes at the same time.
    TPrivateTempFolder reports(kProductAbbreviation);
    const std::string systemInfo = reports.Path() + "systeminfo.log";
    if (!reports.Path().empty() && WriteSystemInfo(systemInfo)) files.push_back(systemInfo);

    wchar_t archiveName[MAX_PATH + 1] = {};
    TTempFile archive;
    if (temp.empty() || !::GetTempFileNameW(AnsiTextToWide(temp).c_str(),
                                            AnsiTextToWide(kProductAbbreviation).c_str(), 0, archiveName)) {
      error = "no temporary file;" + std::to_string(::GetLastError());
      return false;
    }
    archive.Path = WideToAnsiText(archiveName);

    // The archive is the copy: the logs are locked only while it is written, not while it travels.
    const std::string folder = GetProcessConfigFolder();
    const std::string centerLog = folder + kCenterLog, configLog = folder + kConfigLog;
    uint64_t centerSent = 0, configSent = 0;
    {
      TFileAccessMutex centerLock(centerLog);
      TFileAccessMutex configLock(configLog);
      FileSize(centerLog, centerSent);
      FileSize(configLog, configSent);
      if (!services.BackupConfiguration(archive.Path, error, 0, files, true)) return false;
    }
    std::string bytes;
    if (!ReadWholeFile(archive.Path, bytes)) {
      error = "archive not readable;" + std::to_string(::GetLastError());
      return false;
    }
    const bool ok = services.UploadFileHttp(UserAgent(), endpoint.Server, endpoint.Port, response, error, bytes,
                                            UploadRequestPath(endpoint, InstallationTimeStamp(), querySuffix));
    {
      TFileAccessMutex lock(centerLog);
      ClearLogFile(ok, kCenterLog, centerLog, centerSent);
    }
    {
      TFileAccessMutex lock(configLog);
      ClearLogFile(ok, kConfigLog, configLog, configSent);
    }
    return ok;
  } catch (const std::exception& e) {
    if (error.empty()) error = std::string(e.what()) + ";0";
    return false;
  } catch (...) {
    return false;
  }
}

TEventLoggerPlugin::TEventLoggerPlugin() { FTypeName = "EventLoggerPlugin"; }

TEventLoggerPlugin::~TEventLoggerPlugin() { WaitForUpload(); }

void TEventLoggerPlugin::Init(const IBOMObjectOwnerPtr& owner) {
  TPlugin::Init(owner);
  if (!IsInitialized()) return;
  if (auto* server = GetMessengerServer()) {
    server->RegisterReceiver(kReceiverName, ReceiverRef());
    FReceiverRegistered = true;
  }
  if (FApplication)
    if (auto self = std::dynamic_pointer_cast<ICCWindowMessageListener>(Self())) {
      FApplication->AddWindowMessageListener(self);
      FListening = true;
    }
  UpdateEnabled();
}

void TEventLoggerPlugin::Done() {
  if (FApplication) {
    FApplication->KillHandlerTimer(kUploadTimerId);
    if (FListening) FApplication->RemoveWindowMessageListener(this);
  }
  FListening = false;
  FArmed = false;
  if (FReceiverRegistered)
    if (auto* server = GetMessengerServer()) server->UnregisterReceiver(this);
  FReceiverRegistered = false;
  WaitForUpload();
  TPlugin::Done();
}

void TEventLoggerPlugin::BindOptions(bool optionsToo) {
  TPlugin::BindOptions(optionsToo);
  UpdateEnabled();
}

bool TEventLoggerPlugin::UploadAllowed() {
  TUploadEndpoint endpoint;
  return GetOption("UploadEnabled", false).ToBooleanDef(false) &&
         ParseUploadEndpoint(GetOption("UploadEndpoint", std::string()).ToStringDef(std::string()), endpoint);
}

void TEventLoggerPlugin::UpdateEnabled() {
  FEnabled = GetOption("Enabled", true).ToBooleanDef(true);
  // The timer runs only while lines are logged and the user opted in to sending them.
  const bool arm = FEnabled && UploadAllowed();
  if (arm == FArmed) return;
  FArmed = arm;
  if (!FApplication) return;
  if (arm) {
    FFirstRound = true;
    FApplication->SetHandlerTimer(kUploadTimerId, 5000, true);
  } else {
    FApplication->KillHandlerTimer(kUploadTimerId);
  }
}

int TEventLoggerPlugin::HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) {
  reply.clear();
  if (commandCode == kEventLogLineCode && FEnabled) {
    // Lines come only from registered clients (the messenger admits no other), and cannot carry
    // a line end of their own.
    WriteInitLog(CleanClientLogLine(commandData));
  }
  return 1;
}

void TEventLoggerPlugin::OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
  if (message == WM_TIMER && wParam == kUploadTimerId) OnUploadTimer();
}

void TEventLoggerPlugin::OnUploadTimer() {
  UpdateEnabled();
  if (!FArmed || FUploading) return;
  TUploadScheduleInput input;
  input.Now = NowDateTime();
  input.LastSend = GetOption("LastSendDateTime", 0.0).ToDoubleDef(0.0);
  input.FirstRound = FFirstRound;
  if (!FFirstRound && (input.LastSend == 0 || input.Now - input.LastSend >= 30.0)) {
    input.Online = IsInternetConnected();
    const std::string log = GetProcessConfigFolder() + kCenterLog;
    try {
      TFileAccessMutex lock(log);
      FileSize(log, input.LogSize);
    } catch (...) {
      input.LogSize = 0;
    }
  }
  const auto decision = DecideUploadTimer(input);
  FFirstRound = false;
  if (decision.StartUpload) StartUploadThread();
  if (decision.DelayMs > 0 && FApplication)
    FApplication->SetHandlerTimer(kUploadTimerId,
                                  static_cast<UINT>(std::min<int64_t>(decision.DelayMs, USER_TIMER_MAXIMUM)), true);
}

void TEventLoggerPlugin::StartUploadThread() {
  std::lock_guard lock(FThreadLock);
  if (FUploading) return;
  if (FUploadThread.joinable()) FUploadThread.join();
  FUploading = true;
  auto self = Self();  // the plugin lives while its upload runs
  FUploadThread = std::thread([this, self] { UploadThread(); });
}

void TEventLoggerPlugin::UploadThread() {
  try {
    std::string error, response;
    const bool ok = UploadEventLogs({}, std::string(), error, response);
    OnUploadDone(ok, error, response);
  } catch (...) {
  }
  FUploading = false;
}

void TEventLoggerPlugin::WaitForUpload() {
  std::lock_guard lock(FThreadLock);
  if (FUploadThread.joinable()) {
    if (FUploadThread.get_id() == std::this_thread::get_id())
      FUploadThread.detach();
    else
      FUploadThread.join();
  }
}

namespace {
// After an upload: the round that plans the next one, once this thread has let go of its flag.
constexpr UINT kUploadRearmMs = 1000;
}  // namespace

void TEventLoggerPlugin::OnUploadDone(bool success, const std::string& error, const std::string& response) {
  // One day early after a failure: the next try comes one day later; 30 days after a success.
  SetOption("LastSendDateTime", success ? NowDateTime() : NowDateTime() - 29.0);
  if (success)
    WriteInitLog("ControlCenter;TEventLoggerPlugin;SendDataSucceeded;" + CleanClientLogLine(response));
  else
    WriteInitLog("ControlCenter;TEventLoggerPlugin;SendDataFailed;" + CleanClientLogLine(error) + ";" +
                 CleanClientLogLine(response));
  // Timers belong to the handler window's thread: a timer set for a moment from now makes it re-arm
  // from the new date (a posted WM_TIMER would be no timer of ours, and refused).
  if (FApplication) FApplication->SetHandlerTimer(kUploadTimerId, kUploadRearmMs, true);
}

void RegisterEventLoggerPluginClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TEventLoggerPlugin>("EventLoggerPlugin"); });
}
