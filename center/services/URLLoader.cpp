#include "center/services/URLLoader.h"

#include <wininet.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "center/services/UpdateRules.h"
#include "objectmodel/MultiLanguages.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/InitLog.h"
#include "support/Routines.h"
#include "support/Version.h"

namespace {

// ---- WinInet binding

struct TWinInet {
  HMODULE Module = nullptr;
  decltype(&::InternetOpenA) InternetOpenA = nullptr;
  decltype(&::InternetConnectA) InternetConnectA = nullptr;
  decltype(&::InternetOpenUrlA) InternetOpenUrlA = nullptr;
  decltype(&::InternetReadFile) InternetReadFile = nullptr;
  decltype(&::InternetGetConnectedState) InternetGetConnectedState = nullptr;
  decltype(&::InternetSetStatusCallbackA) InternetSetStatusCallbackA = nullptr;
  decltype(&::InternetCloseHandle) InternetCloseHandle = nullptr;
  decltype(&::HttpQueryInfoA) HttpQueryInfoA = nullptr;
  decltype(&::HttpOpenRequestA) HttpOpenRequestA = nullptr;
  decltype(&::HttpSendRequestA) HttpSendRequestA = nullptr;
};

TWinInet gWinInet;
std::once_flag gWinInetOnce;

template <typename T>
void Bind(T& pointer, const char* name) {
  pointer = reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(gWinInet.Module, name)));
}

// Every caller waits for the one binding: a second first caller never sees half-bound pointers.
const TWinInet& WinInet() {
  std::call_once(gWinInetOnce, [] {
    char system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryA(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH - 16) return;
    const std::string path = std::string(system, length) + "\\wininet.dll";
    gWinInet.Module = ::LoadLibraryExW(AnsiTextToWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!gWinInet.Module) return;
    Bind(gWinInet.InternetOpenA, "InternetOpenA");
    Bind(gWinInet.InternetConnectA, "InternetConnectA");
    Bind(gWinInet.InternetOpenUrlA, "InternetOpenUrlA");
    Bind(gWinInet.InternetReadFile, "InternetReadFile");
    Bind(gWinInet.InternetGetConnectedState, "InternetGetConnectedState");
    Bind(gWinInet.InternetSetStatusCallbackA, "InternetSetStatusCallbackA");
    Bind(gWinInet.InternetCloseHandle, "InternetCloseHandle");
    Bind(gWinInet.HttpQueryInfoA, "HttpQueryInfoA");
    Bind(gWinInet.HttpOpenRequestA, "HttpOpenRequestA");
    Bind(gWinInet.HttpSendRequestA, "HttpSendRequestA");
  });
  return gWinInet;
}

// Fails with ERROR_PROC_NOT_FOUND when the function is missing.
#define ZQ_CALL(fn, fail, ...)                                 \
  (WinInet().fn ? WinInet().fn(__VA_ARGS__) : (::SetLastError(ERROR_PROC_NOT_FOUND), (fail)))

void CloseInternetHandle(HINTERNET handle) {
  if (handle) ZQ_CALL(InternetCloseHandle, FALSE, handle);
}

struct TInternetHandle {
  HINTERNET Handle = nullptr;
  TInternetHandle() = default;
  explicit TInternetHandle(HINTERNET handle) : Handle(handle) {}
  TInternetHandle(const TInternetHandle&) = delete;
  TInternetHandle& operator=(const TInternetHandle&) = delete;
  ~TInternetHandle() { CloseInternetHandle(Handle); }
};

std::string Text(const char* key, const char* def) { return GetLanguageString(key, def); }

std::string Format(std::string text, const std::string& value) {
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

std::string RefusedText(const std::string& url) {
  return Format(Text("ICS_AddressRefused", "Refused to connect to %s: only secure addresses are used."), url);
}

bool QueryText(HINTERNET request, DWORD info, std::string& text) {
  char buffer[1000] = {};
  DWORD length = sizeof(buffer) - 1;
  DWORD index = 0;
  if (!ZQ_CALL(HttpQueryInfoA, FALSE, request, info, buffer, &length, &index)) return false;
  text.assign(buffer, std::min<DWORD>(length, sizeof(buffer) - 1));
  return true;
}

// ---- OnDone on the starting thread

constexpr UINT kMsgLoaderDone = WM_APP + 1;
constexpr char kDoneWindowClass[] = "ZqURLLoaderDoneWindow";

LRESULT CALLBACK DoneWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

HWND DoneWindowOfThisThread() {
  thread_local TUniqueWindow window;
  if (window && ::IsWindow(window.get())) return window.get();
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DoneWindowProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kDoneWindowClass;
    ::RegisterClassA(&wc);
  });
  window.reset(::CreateWindowExA(0, kDoneWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 ::GetModuleHandleA(nullptr), nullptr));
  return window.get();
}

}  // namespace

bool LoadWinInet() { return WinInet().Module != nullptr; }
bool IsWinInetLoaded() { return LoadWinInet(); }

std::string GetWinInetErrorText(DWORD code) {
  if (!LoadWinInet()) return Text("CUF_InitFailed", "The Internet functions of Windows could not be loaded.");
  char buffer[1001] = {};
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, WinInet().Module,
                                  code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 1000, nullptr);
  if (length == 0)
    length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                              MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 1000, nullptr);
  std::string text(buffer, std::min<DWORD>(length, 1000));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.empty()) text = "Error " + std::to_string(code);
  return text;
}

// ---- TURLLoaderThread

namespace {

void CALLBACK URLLoaderStatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID information,
                                      DWORD informationLength) noexcept {
  try {
    if (context) reinterpret_cast<TURLLoaderThread*>(context)->StatusCallback(handle, status, information,
                                                                              informationLength);
  } catch (...) {
    // A progress text is not worth ending the download for.
  }
}

LRESULT CALLBACK DoneWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message != kMsgLoaderDone) return ::DefWindowProcA(window, message, wParam, lParam);
  // The worker handed its own reference over with the message; it ends here.
  std::unique_ptr<TURLLoaderThreadPtr> holder(reinterpret_cast<TURLLoaderThreadPtr*>(lParam));
  try {
    if (holder && *holder) (*holder)->DeliverDone();
  } catch (...) {
    // The owner's handler failed; the loader is finished either way.
  }
  return 0;
}

}  // namespace

TURLLoaderThreadPtr TURLLoaderThread::Create() { return TURLLoaderThreadPtr(new TURLLoaderThread()); }

TURLLoaderThread::~TURLLoaderThread() = default;

void TURLLoaderThread::SetOnStatus(TStatusHandler handler) {
  std::lock_guard<std::mutex> guard(FLock);
  FOnStatus = std::move(handler);
}

void TURLLoaderThread::SetOnDone(TDoneHandler handler) {
  std::lock_guard<std::mutex> guard(FLock);
  FOnDone = std::move(handler);
}

void TURLLoaderThread::Start(const std::string& url) {
  FURL = url;
  FDoneWindow = DoneWindowOfThisThread();
  std::thread([self = shared_from_this()] {
    try {
      self->Execute();
    } catch (const std::exception& e) {
      self->FSucceeded = false;
      self->FData = e.what();
    } catch (...) {
      self->FSucceeded = false;
      self->FData = "Unknown error";
    }
    self->Finish(self);
  }).detach();
}

void TURLLoaderThread::Abort() {
  HINTERNET request = nullptr;
  {
    std::lock_guard<std::mutex> guard(FLock);
    FAborted = true;
    request = std::exchange(FRequest, nullptr);
    FAbortClosed = request;
  }
  // Outside the lock: closing reports statuses through the callback, which takes it.
  CloseInternetHandle(request);
}

void TURLLoaderThread::ReportStatus(const std::string& text) {
  TStatusHandler handler;
  {
    std::lock_guard<std::mutex> guard(FLock);
    handler = FOnStatus;
  }
  if (handler) handler(*this, text);
}

void TURLLoaderThread::StatusCallback(HINTERNET, DWORD status, void* information, DWORD informationLength) {
  if (status == INTERNET_STATUS_HANDLE_CLOSING) return;
  if (status == INTERNET_STATUS_HANDLE_CREATED) {
    if (information && informationLength >= sizeof(INTERNET_ASYNC_RESULT)) {
      std::lock_guard<std::mutex> guard(FLock);
      if (!FRequest && !FAborted)
        FRequest = reinterpret_cast<HINTERNET>(static_cast<INTERNET_ASYNC_RESULT*>(information)->dwResult);
    }
    return;
  }
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (!FOnStatus) return;
  }
  auto infoText = [&] {
    if (!information || informationLength == 0) return std::string();
    const char* text = static_cast<const char*>(information);
    return std::string(text, strnlen(text, informationLength));
  };
  std::string text;
  switch (status) {
    case INTERNET_STATUS_RESOLVING_NAME:
      text = Text("ICS_ResolvingName", "Resolving name") + " " + infoText();
      break;
    case INTERNET_STATUS_NAME_RESOLVED:
      text = Text("ICS_NameResolved", "Name resolved") + " " + infoText();
      break;
    case INTERNET_STATUS_CONNECTING_TO_SERVER:
      text = Text("ICS_Connecting", "Connecting");
      break;
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
      text = Text("ICS_Connected", "Connected");
      break;
    case INTERNET_STATUS_SENDING_REQUEST:
      text = Text("ICS_Requesting", "Sending request");
      break;
    case INTERNET_STATUS_REQUEST_SENT:
      text = Text("ICS_RequestSent", "Request sent");
      break;
    case INTERNET_STATUS_RESPONSE_RECEIVED: {
      const DWORD now = ::GetTickCount();
      if (now - FLastReportTick <= 1000) return;
      FLastReportTick = now;
      text = Format(Text("ICS_ReceivingData", "Receiving data: %s bytes"), std::to_string(FReceived));
      if (FExpectedSize != 0) text += " (" + std::to_string(ReceivedPercent(FReceived, FExpectedSize)) + "%)";
      break;
    }
    case INTERNET_STATUS_CLOSING_CONNECTION:
      text = Text("ICS_ClosingConnection", "Closing connection");
      break;
    case INTERNET_STATUS_CONNECTION_CLOSED:
      text = Text("ICS_ConnectionClosed", "Connection closed");
      break;
    case INTERNET_STATUS_REQUEST_COMPLETE:
      text = Text("ICS_RequestComplete", "Request complete");
      break;
    case INTERNET_STATUS_REDIRECT:
      text = Text("ICS_Redirected", "Redirected");
      break;
    default:
      return;
  }
  ReportStatus(text);
}

void TURLLoaderThread::Execute() {
  FSucceeded = false;
  FData.clear();
  if (!IsAllowedAddress(FURL)) {
    FData = RefusedText(FURL);
    return;
  }
  TInternetHandle internet(ZQ_CALL(InternetOpenA, nullptr, UserAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                                   nullptr, nullptr, 0));
  if (!internet.Handle) {
    FData = GetWinInetErrorText(::GetLastError());
    return;
  }
  FLastReportTick = ::GetTickCount();
  ZQ_CALL(InternetSetStatusCallbackA, INTERNET_INVALID_STATUS_CALLBACK, internet.Handle, URLLoaderStatusCallback);
  std::string url = FURL;
  for (int redirects = 0;; ++redirects) {
    std::string next;
    if (Fetch(internet.Handle, url, next)) break;
    // A redirect: every target passes the address rule before anything connects to it.
    if (redirects >= kMaxRedirects) {
      FData = Text("ICS_TooManyRedirects", "The server redirected too many times.");
      break;
    }
    if (!IsAllowedAddress(next)) {
      FData = RefusedText(next);
      break;
    }
    url = next;
  }
  ZQ_CALL(InternetSetStatusCallbackA, INTERNET_INVALID_STATUS_CALLBACK, internet.Handle, nullptr);
}

bool TURLLoaderThread::Fetch(HINTERNET internet, const std::string& url, std::string& next) {
  if (FAborted) {
    FData = GetWinInetErrorText(ERROR_INTERNET_OPERATION_CANCELLED);
    return true;
  }
  // Reload, no cache write, no-cache pragma, no user interface, and redirects left to us.
  // Certificate errors are never ignored.
  const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                      INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES;
  HINTERNET opened = ZQ_CALL(InternetOpenUrlA, nullptr, internet, url.c_str(), nullptr, 0, flags,
                             reinterpret_cast<DWORD_PTR>(this));
  const DWORD openError = ::GetLastError();
  bool aborted = false;
  {
    std::lock_guard<std::mutex> guard(FLock);
    aborted = FAborted;
    // The handle may be the one Abort already closed (recorded when WinInet created it).
    if (aborted && opened == FAbortClosed) opened = nullptr;
    FRequest = aborted ? nullptr : opened;
  }
  if (aborted) {
    CloseInternetHandle(opened);
    FData = GetWinInetErrorText(ERROR_INTERNET_OPERATION_CANCELLED);
    return true;
  }
  if (!opened) {
    FData = GetWinInetErrorText(openError);
    return true;
  }
  bool ended = true;
  std::string status;
  if (QueryText(opened, HTTP_QUERY_STATUS_CODE, status) && status.compare(0, 3, "200") == 0) {
    ReadBody(opened);
  } else if (status == "301" || status == "302" || status == "303" || status == "307" || status == "308") {
    std::string location;
    if (QueryText(opened, HTTP_QUERY_LOCATION, location) && !location.empty()) {
      next = ResolveRedirect(url, location);
      ended = false;
    } else {
      FData = Format(Text("ICS_StatusCode", "The server answered %s"), status);
    }
  } else {
    std::string data = status, statusText;
    if (QueryText(opened, HTTP_QUERY_STATUS_TEXT, statusText)) data += " (" + statusText + ")";
    FData = Format(Text("ICS_StatusCode", "The server answered %s"), data);
  }
  HINTERNET request = nullptr;
  {
    std::lock_guard<std::mutex> guard(FLock);
    request = std::exchange(FRequest, nullptr);
  }
  CloseInternetHandle(request);
  return ended;
}

bool TURLLoaderThread::ReadBody(HINTERNET request) {
  const size_t limit = Download ? kMaxDownloadBytes : kMaxAnswerBytes;
  std::string length;
  FExpectedSize = 0;
  if (QueryText(request, HTTP_QUERY_CONTENT_LENGTH, length)) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(length.c_str(), &end, 10);
    if (end && end != length.c_str() && *end == '\0') FExpectedSize = value;
  }
  auto tooLarge = [&] {
    FData = Format(Text("ICS_TooLarge", "The answer is larger than %s bytes."), std::to_string(limit));
    return false;
  };
  if (FExpectedSize > limit) return tooLarge();
  std::string body;
  if (FExpectedSize) body.reserve(static_cast<size_t>(FExpectedSize));
  std::vector<char> block(16384);
  FReceived = 0;
  for (;;) {
    DWORD read = 0;
    if (!ZQ_CALL(InternetReadFile, FALSE, request, block.data(), static_cast<DWORD>(block.size()), &read)) {
      FData = GetWinInetErrorText(FAborted ? ERROR_INTERNET_OPERATION_CANCELLED : ::GetLastError());
      return false;
    }
    if (read == 0) break;
    if (read > block.size() || body.size() + read > limit) return tooLarge();
    body.append(block.data(), read);
    FReceived = body.size();
  }
  // A body cut short is no body: the connection ended before the announced length.
  if (FExpectedSize != 0 && body.size() != FExpectedSize) {
    FData = Format(Text("ICS_Truncated", "The connection ended after %s bytes, before the whole answer arrived."), std::to_string(body.size()));
    return false;
  }
  FData = std::move(body);
  FSucceeded = true;
  return true;
}

void TURLLoaderThread::Finish(const std::shared_ptr<TURLLoaderThread>& self) {
  // Answers and error texts are single lines; a downloaded file keeps every byte.
  if (!(Download && FSucceeded)) TrimAnswerEnd(FData);
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (!FOnDone) return;
  }
  auto holder = std::make_unique<TURLLoaderThreadPtr>(self);
  if (FDoneWindow && ::PostMessageA(FDoneWindow, kMsgLoaderDone, 0, reinterpret_cast<LPARAM>(holder.get())))
    (void)holder.release();
}

void TURLLoaderThread::DeliverDone() {
  TDoneHandler handler;
  {
    std::lock_guard<std::mutex> guard(FLock);
    handler = FOnDone;
  }
  if (handler) handler(*this);
}

// ---- Other operations

std::string GetUserAgent() {
  std::string name, version;
  GetOSNames(name, version);
  return "Zelquar/8.15 (Windows NT " + version + ")";
}

bool IsInternetConnected() {
  DWORD flags = 0;
  return ZQ_CALL(InternetGetConnectedState, FALSE, &flags, 0) && !(flags & INTERNET_CONNECTION_OFFLINE);
}

bool UploadFileHttp(const std::string& userAgent, const std::string& serverAddress, const std::string& objectPath,
                    const std::string& content, std::string& response, std::string& errorText) {
  response.clear();
  errorText.clear();
  std::string step;
  DWORD error = 0;
  bool ok = false;
  auto fail = [&](const char* name) {
    step = name;
    error = ::GetLastError();
  };
  TUrlParts parts;
  if (!IsAllowedAddress(serverAddress) || !SplitUrl(serverAddress, parts)) {
    errorText = "Address;" + std::to_string(ERROR_INVALID_PARAMETER);
    return false;
  }
  const bool secure = parts.Scheme == "https";
  INTERNET_PORT port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (!parts.Port.empty()) {
    const unsigned long value = std::strtoul(parts.Port.c_str(), nullptr, 10);
    if (value == 0 || value > 65535) {
      errorText = "Address;" + std::to_string(ERROR_INVALID_PARAMETER);
      return false;
    }
    port = static_cast<INTERNET_PORT>(value);
  }
  std::string host = parts.Host;
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  {
    TInternetHandle internet(
        ZQ_CALL(InternetOpenA, nullptr, userAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!internet.Handle) {
      fail("InternetOpen");
    } else {
      TInternetHandle connection(ZQ_CALL(InternetConnectA, nullptr, internet.Handle, host.c_str(), port, nullptr,
                                         nullptr, INTERNET_SERVICE_HTTP, 0, 0));
      if (!connection.Handle) {
        fail("InternetConnect");
      } else {
        // The upload follows no redirect; certificate errors are never ignored.
        const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_UI | INTERNET_FLAG_RELOAD |
                            INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                            (secure ? INTERNET_FLAG_SECURE : 0);
        TInternetHandle request(ZQ_CALL(HttpOpenRequestA, nullptr, connection.Handle, "POST", objectPath.c_str(),
                                        nullptr, nullptr, nullptr, flags, 0));
        if (!request.Handle) {
          fail("HttpOpenRequest");
        } else {
          const std::string boundary = ChooseBoundary(content, [] { return NewGuidString(); });
          const std::string header = "Content-Type: multipart/form-data; boundary=" + boundary;
          std::string body = BuildMultipartBody(boundary, content);
          if (body.size() > 0xFFFFFFFFu) {
            ::SetLastError(ERROR_ARITHMETIC_OVERFLOW);
            fail("HttpSendRequest");
          } else if (!ZQ_CALL(HttpSendRequestA, FALSE, request.Handle, header.c_str(), static_cast<DWORD>(-1),
                              body.data(), static_cast<DWORD>(body.size()))) {
            fail("HttpSendRequest");
          } else {
            DWORD code = 0, size = sizeof(code), index = 0;
            if (ZQ_CALL(HttpQueryInfoA, FALSE, request.Handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                        &code, &size, &index) &&
                code == 200) {
              ok = true;
            } else {
              fail("HttpQueryInfo");
            }
            DWORD textSize = 0;
            index = 0;
            std::string statusText;
            if (!ZQ_CALL(HttpQueryInfoA, FALSE, request.Handle, HTTP_QUERY_STATUS_TEXT, nullptr, &textSize, &index) &&
                ::GetLastError() == ERROR_INSUFFICIENT_BUFFER && textSize > 0 && textSize < 65536) {
              std::vector<char> buffer(textSize + 1, '\0');
              index = 0;
              if (ZQ_CALL(HttpQueryInfoA, FALSE, request.Handle, HTTP_QUERY_STATUS_TEXT, buffer.data(), &textSize,
                          &index))
                statusText.assign(buffer.data(), std::min<size_t>(textSize, buffer.size() - 1));
            }
            response = std::to_string(code) + " " + statusText;
          }
        }
      }
    }
  }
  errorText = step + ";" + std::to_string(error);
  return ok;
}

bool UploadFileHttpToPort(const std::string& userAgent, const std::string& server, int port, std::string& response,
                          std::string& errorText, const std::string& content, const std::string& objectPath) {
  std::string address = server;
  while (!address.empty() && address.back() == '/') address.pop_back();
  if (port > 0) address += ":" + std::to_string(port);
  return UploadFileHttp(userAgent, address, objectPath, content, response, errorText);
}
