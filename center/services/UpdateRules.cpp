#include "center/services/UpdateRules.h"

#include <algorithm>
#include <cctype>

#include "support/Routines.h"

namespace {

bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string PercentEncode(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

int32_t VersionNumber(const std::string& text) { return text.empty() ? 0 : VersionToNumber(text, 0); }

}  // namespace

std::string BuildUpdateQuery(std::string_view server, std::string_view version, std::string_view affiliate,
                             std::string_view mode, std::string_view installTimeStamp) {
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  if (server.empty()) return {};
  std::string query(server);
  query += "/checkupdates2.php?product=zql&version=";
  for (const char c : version) query += c == ' ' ? '+' : c;
  if (!affiliate.empty()) query += "&aff=" + PercentEncode(affiliate);
  if (!mode.empty()) {
    query += "&mode=" + PercentEncode(mode);
    if (!installTimeStamp.empty()) query += "&installtimestamp=" + PercentEncode(installTimeStamp);
  }
  return query;
}

TUpdateDecision DecideUpdate(std::string_view answer, std::string_view currentVersion, uint8_t flags) {
  TUpdateDecision decision;
  TTwoArrayOfString pairs;
  // Only blanks and separators: no piece at all.
  const bool nothing = answer.find_first_not_of(std::string_view(" \t\r\n\\", 5)) == std::string_view::npos;
  if (nothing || SplitToNameValuePairs(answer, pairs, '\\', '=') <= 0) {
    decision.Failed = true;
    return decision;
  }
  auto value = [&](std::string_view name) {
    std::string text;
    GetPairValue(pairs, name, text);
    return text;
  };
  const std::string release = value("version"), beta = value("latest_beta");
  decision.Described = !TrimText(release).empty() || !TrimText(beta).empty();
  const int32_t current = VersionNumber(std::string(currentVersion));
  const int32_t releaseNumber = VersionNumber(release), betaNumber = VersionNumber(beta);
  if (current < releaseNumber) {
    decision.Found = true;
    decision.Version = release;
    decision.Link = value("product_page");
    decision.SetupURL = value("release_setup_url");
  }
  if ((flags & kUpdateBetas) && current < betaNumber && releaseNumber < betaNumber) {
    decision.Found = true;
    decision.Beta = true;
    decision.Version = beta;
    decision.Link = value("beta_page");
    decision.SetupURL = value("beta_setup_url");
  }
  // An empty version text finds nothing, whatever the numbers say.
  if (decision.Version.empty()) {
    decision.Found = decision.Beta = false;
    decision.Link.clear();
    decision.SetupURL.clear();
  }
  // The link is opened in the browser when clicked: only addresses the loader would fetch too.
  if (!IsAllowedAddress(decision.Link)) decision.Link.clear();
  decision.Prompt = decision.Found && !(flags & kUpdateManual) &&
                    ((decision.Beta && (flags & kUpdateConfirmBeta)) || !(flags & kUpdateAutoInstall));
  decision.AdditionalInfo = value("additional_info");
  return decision;
}

std::string GetSetupSwitches(bool verySilent, bool alwaysRunCenter, std::string_view programFolder,
                             bool debuggerAttached) {
  std::string switches = "/SP- /noicons ";
  switches += verySilent ? "/verysilent" : "/silent";
  if (alwaysRunCenter) switches += " /AlwaysRunCC";
  while (!programFolder.empty() && programFolder.back() == '\\') programFolder.remove_suffix(1);
  if (!programFolder.empty() && !debuggerAttached && programFolder.find('"') == std::string_view::npos)
    switches += " \"/dir=" + std::string(programFolder) + "\"";
  return switches;
}

bool SplitUrl(std::string_view url, TUrlParts& parts) {
  parts = {};
  const size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  parts.Scheme = AsciiLowerCase(std::string(url.substr(0, colon)));
  std::string_view rest = url.substr(colon + 3);
  const size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority, port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
    }
  } else if (const size_t p = authority.find(':'); p != std::string_view::npos) {
    host = authority.substr(0, p);
    port = authority.substr(p + 1);
  }
  for (const char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  if (host.empty()) return false;
  parts.Host = std::string(host);
  parts.Port = std::string(port);
  return true;
}

bool IsAllowedAddress(std::string_view url) {
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u == 127 || c == '\\') return false;
  }
  TUrlParts parts;
  if (!SplitUrl(url, parts)) return false;
  if (parts.Scheme == "https") return true;
  return parts.Scheme == "http" && (parts.Host == "127.0.0.1" || parts.Host == "[::1]");
}

bool IsSafeVersionFolderName(std::string_view version) {
  if (version.empty() || version.size() > 64) return false;
  for (const char c : version) {
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '.' || c == ' ' || c == '-' || c == '_')) return false;
  }
  const char first = version.front(), last = version.back();
  return first != '.' && first != ' ' && last != '.' && last != ' ';
}

void TrimAnswerEnd(std::string& data) {
  if (!data.empty() && data.back() == '\n') data.pop_back();
  if (!data.empty() && data.back() == '\r') data.pop_back();
}

int64_t ReceivedPercent(uint64_t received, uint64_t expected) {
  if (expected == 0) return 0;
  // Sizes this large only lose bits they never had in practice; the share stays the same.
  while (received > UINT64_MAX / 100) {
    received >>= 1;
    expected >>= 1;
  }
  if (expected == 0) return 0;
  const uint64_t scaled = received * 100;
  const uint64_t whole = scaled / expected;
  const uint64_t remainder = scaled % expected;
  // Compare twice the remainder with the divisor without overflowing.
  const bool above = remainder > expected - remainder;
  const bool half = remainder == expected - remainder;
  return static_cast<int64_t>(whole + ((above || (half && (whole & 1))) ? 1 : 0));
}

std::string BuildMultipartBody(std::string_view boundary, std::string_view content) {
  std::string body;
  body.reserve(content.size() + 2 * boundary.size() + 200);
  body += "--";
  body += boundary;
  body += "\r\n";
  body += "Content-Disposition: form-data; name=\"uploadedfile\"; filename=\"temp.dat\"\r\n";
  body += "Content-Type: application/octet-stream\r\n";
  body += "Content-Transfer-Encoding: binary\r\n";
  body += "\r\n";
  body += content;
  body += "\r\n--";
  body += boundary;
  body += "--";
  return body;
}

std::string ChooseBoundary(std::string_view content, const std::function<std::string()>& draw) {
  std::string boundary = draw();
  while (boundary.empty() || content.find(boundary) != std::string_view::npos) boundary = draw();
  return boundary;
}

std::string ResolveRedirect(std::string_view from, std::string_view location) {
  if (location.find("://") != std::string_view::npos) return std::string(location);
  const size_t schemeEnd = from.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(location);
  if (location.substr(0, 2) == "//") return std::string(from.substr(0, schemeEnd + 1)) + std::string(location);
  const size_t pathStart = from.find_first_of("/?#", schemeEnd + 3);
  const std::string origin(from.substr(0, pathStart));
  if (!location.empty() && location.front() == '/') return origin + std::string(location);
  // Relative: beside the last "/" of the path (query and fragment dropped).
  std::string_view path = pathStart == std::string_view::npos ? std::string_view() : from.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash + 1));
  return origin + base + std::string(location);
}

void LayoutUpdateDialogRects(TUpdateDialogLayout& layout, int statusTextWidth, int statusTextHeight,
                             int linkTextWidth) {
  auto width = [](const TLayoutRect& r) { return r.Right - r.Left; };
  auto shift = [](TLayoutRect& r, int dx, int dy) {
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
  };
  const int extraWidth =
      std::max({0, statusTextWidth - width(layout.Status), linkTextWidth - width(layout.Link)});
  const int extraHeight = std::max(0, statusTextHeight - (layout.Status.Bottom - layout.Status.Top));
  layout.GrowWidth = extraWidth;
  layout.GrowHeight = extraHeight;
  if (extraWidth > 0 || extraHeight > 0) {
    layout.Status.Right += extraWidth;
    layout.Status.Bottom += extraHeight;
    layout.Link.Right += extraWidth;
    shift(layout.Link, 0, extraHeight);
    shift(layout.Cancel, extraWidth, 0);
    for (TLayoutRect* button : {&layout.OK, &layout.Cancel, &layout.Settings}) shift(*button, 0, extraHeight);
    layout.ClientWidth += extraWidth;
  }
  const int margin = layout.ClientWidth - layout.Cancel.Right;
  int rightEdge = layout.Cancel.Left;
  const struct {
    TLayoutRect* Rect;
    bool Visible;
    int Width;
  } buttons[] = {{&layout.OK, layout.OKVisible, layout.OKWidth},
                 {&layout.Settings, layout.SettingsVisible, layout.SettingsWidth}};
  for (const auto& b : buttons) {
    if (!b.Visible) continue;
    b.Rect->Right = rightEdge - margin;
    b.Rect->Left = b.Rect->Right - b.Width;
    rightEdge = b.Rect->Left;
  }
}
