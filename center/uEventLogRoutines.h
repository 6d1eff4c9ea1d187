// The event logger's decisions that need no window: the upload schedule, the clean-up of an
// uploaded or oversized log, the lines clients send, and the upload address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr uint32_t kUploadTimerId = 22;
constexpr int64_t kUploadPeriodMs = 30LL * 24 * 3600 * 1000;
constexpr int64_t kUploadRetryMs = 24LL * 3600 * 1000;
constexpr int64_t kUploadCheckMs = 3600000;
constexpr int64_t kFirstRoundDelayMs = 5000;
constexpr uint64_t kMinUploadLogSize = 1000;       // a log of this size or less is not worth sending
constexpr uint64_t kMaxKeptLogSize = 52428800;     // 50 MiB: a larger log that was not sent is dropped
constexpr size_t kMaxClientLineBytes = 4096;

// Date-times are days since 30 December 1899 (fraction: time of day).
struct TUploadScheduleInput {
  double Now = 0;
  double LastSend = 0;       // 0: never sent
  double BaseTime = 0;       // counted from when LastSend is 0
  bool FirstRound = false;
  bool Online = false;
  uint64_t LogSize = 0;      // 0 when the log is missing
};
struct TUploadScheduleDecision {
  int64_t DelayMs = 0;       // 0: do not arm the timer
  bool StartUpload = false;
};
// One run of the upload timer.
TUploadScheduleDecision DecideUploadTimer(const TUploadScheduleInput& input);

// What the log file becomes after an upload attempt: deleted when it was sent or has grown
// beyond kMaxKeptLogSize.
bool ShouldDeleteLog(bool uploaded, uint64_t size);

// A client's line as it goes into the log: control characters become blanks, so that no line
// can end early and forge another, and the line is cut at kMaxClientLineBytes.
std::string CleanClientLogLine(std::string_view line);

// The upload address "UploadEndpoint": https to any host, plain http only to 127.0.0.1 or [::1];
// user names, fragments and anything unparsable are refused. server is scheme + "://" + host.
struct TUploadEndpoint {
  std::string Server;
  std::string Host;
  int Port = 0;
  std::string BasePath;  // ends with "/"
  bool Secure = false;
};
bool ParseUploadEndpoint(std::string_view text, TUploadEndpoint& endpoint);

// The request path: base path + "upload_eventlog_data.php?its=" + the installation time stamp
// (URL-encoded) + the query suffix.
std::string UploadRequestPath(const TUploadEndpoint& endpoint, std::string_view installationStamp,
                              std::string_view querySuffix);
