// What the event-log upload needs of the maintenance services (which sit above the center): the
// services fill these routines at program start; until then every upload answers false.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TEventLogUploadServices {
  // Writes the configuration backup archive with the extra files (and a monitors report when asked);
  // false with the reason in error.
  std::function<bool(const std::string& archivePath, std::string& error, uint32_t flags,
                     const std::vector<std::string>& extraFiles, bool monitorsReport)>
      BackupConfiguration;
  // HTTP POST of fileBytes as the multipart field "uploadedfile" (file name "temp.dat") to
  // server ("https://host" or "http://127.0.0.1"/"http://[::1]") at port and requestPath.
  // The error text ends with ";" and the last error code.
  std::function<bool(const std::string& userAgent, const std::string& server, int port, std::string& response,
                     std::string& error, const std::string& fileBytes, const std::string& requestPath)>
      UploadFileHttp;
  // Connected and not working off-line.
  std::function<bool()> IsOnline;
  // Windows' reliability records since the date, as text in the file; false when not written.
  std::function<bool(const std::string& path, int year, int month, int day)> WriteReliabilityReport;
};

// Installs the routines (an empty one keeps answering false); safe from any thread.
void SetEventLogUploadServices(const TEventLogUploadServices& services);
TEventLogUploadServices GetEventLogUploadServices();
