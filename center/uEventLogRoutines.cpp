#include "center/uEventLogRoutines.h"

#include <cmath>
#include <cstdio>

TUploadScheduleDecision DecideUploadTimer(const TUploadScheduleInput& input) {
  TUploadScheduleDecision decision;
  // Never sent counts as overdue: the first upload does not wait a month.
  if (input.LastSend != 0) {
    const double dueDays = input.LastSend + 30.0 - input.Now;
    if (dueDays > 0) {
      // A clock set back never makes the wait longer than one period.
      const double ms = std::round(dueDays * 86400000.0);
      decision.DelayMs = ms > static_cast<double>(kUploadPeriodMs) ? kUploadPeriodMs : static_cast<int64_t>(ms);
      if (decision.DelayMs <= 0) decision.DelayMs = 1;
      return decision;
    }
  }
  if (input.FirstRound) {
    decision.DelayMs = kFirstRoundDelayMs;
    return decision;
  }
  decision.DelayMs = kUploadCheckMs;
  if (input.Online && input.LogSize > kMinUploadLogSize) {
    decision.StartUpload = true;
    decision.DelayMs = 0;
  }
  return decision;
}

bool ShouldDeleteLog(bool uploaded, uint64_t size) { return uploaded || size > kMaxKeptLogSize; }

std::string CleanClientLogLine(std::string_view line) {
  std::string result(line.substr(0, kMaxClientLineBytes));
  for (char& c : result) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return result;
}

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsPathChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7F && c != '#' && c != '?' && c != '\\' && c != '"' && c != '<' && c != '>';
}

}  // namespace

bool ParseUploadEndpoint(std::string_view text, TUploadEndpoint& endpoint) {
  endpoint = TUploadEndpoint();
  std::string_view rest;
  if (StartsWithNoCase(text, "https://")) {
    endpoint.Secure = true;
    rest = text.substr(8);
  } else if (StartsWithNoCase(text, "http://")) {
    rest = text.substr(7);
  } else {
    return false;
  }
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  std::string_view host;
  std::string_view port;
  if (authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
    }
    if (host != "[::1]") return false;  // the only address literal allowed (plain http to this machine)
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (host.empty()) return false;
    for (char c : host)
      if (!IsHostChar(c)) return false;
  }
  int portNumber = endpoint.Secure ? 443 : 80;
  if (!port.empty() || authority.back() == ':') {
    if (port.empty() || port.size() > 5) return false;
    portNumber = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      portNumber = portNumber * 10 + (c - '0');
    }
    if (portNumber < 1 || portNumber > 65535) return false;
  }
  for (char c : path)
    if (!IsPathChar(c)) return false;
  if (!endpoint.Secure && host != "127.0.0.1" && host != "[::1]") return false;
  endpoint.Host = std::string(host);
  endpoint.Port = portNumber;
  endpoint.Server = std::string(endpoint.Secure ? "https://" : "http://") + endpoint.Host;
  endpoint.BasePath = std::string(path);
  if (endpoint.BasePath.back() != '/') endpoint.BasePath += '/';
  return true;
}

std::string UploadRequestPath(const TUploadEndpoint& endpoint, std::string_view installationStamp,
                              std::string_view querySuffix) {
  std::string path = endpoint.BasePath + "upload_eventlog_data.php?its=";
  for (char c : installationStamp) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      path += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", byte);
      path += hex;
    }
  }
  path += querySuffix;
  return path;
}
