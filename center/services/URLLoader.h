// Reaching the web server: WinInet bound at run time from the system folder, the loader thread
// that fetches a text or a file with progress texts, the form upload, the user agent and the
// online test. Only addresses that IsAllowedAddress accepts are ever contacted.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// ---- WinInet, bound once per process

// Loads wininet.dll from the system folder and binds its functions, once; false when missing.
bool LoadWinInet();
bool IsWinInetLoaded();
// The system message of a WinInet error code from wininet.dll's message table; "CUF_InitFailed"
// when WinInet is not loaded.
std::string GetWinInetErrorText(DWORD code);

// ---- The loader

// Largest bodies the loader accepts: a server answer and a downloaded file.
constexpr size_t kMaxAnswerBytes = 64 * 1024;
constexpr size_t kMaxDownloadBytes = 256u * 1024 * 1024;
// Redirects followed at most (each target checked against the address rule).
constexpr int kMaxRedirects = 5;

class TURLLoaderThread : public std::enable_shared_from_this<TURLLoaderThread> {
 public:
  using TStatusHandler = std::function<void(TURLLoaderThread& loader, const std::string& text)>;
  using TDoneHandler = std::function<void(TURLLoaderThread& loader)>;

  static std::shared_ptr<TURLLoaderThread> Create();
  ~TURLLoaderThread();

  // Set before Start.
  std::string UserAgent;
  // A download keeps its bytes exactly and may be large; an answer is one short text whose last
  // line end is removed.
  bool Download = false;

  // Replace a handler; an empty one disables it. Any thread.
  void SetOnStatus(TStatusHandler handler);
  void SetOnDone(TDoneHandler handler);
  // Starts the worker. OnDone runs on the thread that called Start, from its message loop.
  void Start(const std::string& url);
  // Closes the running request: the read fails and the worker ends by itself. Callers that abort
  // clear both handlers first, so that nothing is reported afterwards.
  void Abort();

  // Read after OnDone.
  bool Succeeded() const { return FSucceeded; }
  const std::string& Data() const { return FData; }
  uint64_t ExpectedSize() const { return FExpectedSize; }
  const std::string& URL() const { return FURL; }

  // The WinInet status callback (context = this loader) and the delivery of OnDone on the
  // starting thread; public for their callback shells only.
  void StatusCallback(void* handle, DWORD status, void* information, DWORD informationLength);
  void DeliverDone();

 private:
  TURLLoaderThread() = default;
  void Execute();
  // One request; true when it ended (done or failed), false with the next address on a redirect.
  bool Fetch(void* internet, const std::string& url, std::string& next);
  bool ReadBody(void* request);
  void ReportStatus(const std::string& text);
  void Finish(const std::shared_ptr<TURLLoaderThread>& self);

  std::mutex FLock;  // guards the handlers and the request handle
  TStatusHandler FOnStatus;
  TDoneHandler FOnDone;
  void* FRequest = nullptr;
  void* FAbortClosed = nullptr;
  std::atomic<bool> FAborted{false};
  std::string FURL;
  bool FSucceeded = false;
  std::string FData;
  uint64_t FExpectedSize = 0;
  uint64_t FReceived = 0;
  DWORD FLastReportTick = 0;
  HWND FDoneWindow = nullptr;
};
using TURLLoaderThreadPtr = std::shared_ptr<TURLLoaderThread>;

// ---- Other operations

// "Zelquar/8.15 (Windows NT <version text>)".
std::string GetUserAgent();
bool IsInternetConnected();

// Posts the content as the multipart field "uploadedfile" ("temp.dat") to the server and path.
// The address is the caller's: "https://host[:port]" (or plain http to the loopback address for
// tests); redirects are not followed. Response: "<code> <status text>"; error text: the failing
// step, ";" and the last error (";0" when none).
bool UploadFileHttp(const std::string& userAgent, const std::string& serverAddress, const std::string& objectPath,
                    const std::string& content, std::string& response, std::string& errorText);
// The same with the server's address and its port apart (0: the scheme's port), in the argument
// order of the event-log upload's routine.
bool UploadFileHttpToPort(const std::string& userAgent, const std::string& server, int port, std::string& response,
                          std::string& errorText, const std::string& content, const std::string& objectPath);
