// The update check's decisions without a window: the query address, what an answer means, the
// setup program's switches, which addresses may be fetched at all, and the upload's form body.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Flags of one check.
constexpr uint8_t kUpdateManual = 0x02;        // the dialog shows every step
constexpr uint8_t kUpdateAutoInstall = 0x04;   // an automatic check downloads without asking
constexpr uint8_t kUpdateBetas = 0x10;         // betas are considered
constexpr uint8_t kUpdateConfirmBeta = 0x20;   // ask before switching to a beta
constexpr uint8_t kUpdateRunsAtStartup = 0x40; // the center starts with Windows: no RunOnce entry

// The query: server + "/checkupdates2.php?product=zql&version=" + the version (blanks as "+"),
// "&aff=" when an affiliate is known, and with a mode "&mode=" and "&installtimestamp=" when
// known. The affiliate and the time stamp come from the registry: characters outside letters,
// digits and "-._~" are percent-encoded so that they cannot add parameters. An empty server
// gives an empty query (no check).
std::string BuildUpdateQuery(std::string_view server, std::string_view version, std::string_view affiliate,
                             std::string_view mode, std::string_view installTimeStamp);

// What one answer of the update server means for a check with these flags.
struct TUpdateDecision {
  bool Failed = false;      // nothing to split: a network error with an empty text
  bool Found = false;       // a newer release (or beta) exists
  bool Beta = false;
  bool Prompt = false;      // an automatic check must ask the user first
  bool Described = false;   // the answer names a release or a beta version at all
  std::string Version;      // the found version text as the server wrote it
  std::string Link;         // the product or beta page; empty when none or not an allowed address
  std::string SetupURL;     // the setup to download
  std::string AdditionalInfo;
};
TUpdateDecision DecideUpdate(std::string_view answer, std::string_view currentVersion, uint8_t flags);

// The setup program's switches: "/SP- /noicons ", "/verysilent" or "/silent", " /AlwaysRunCC"
// when asked, then " \"/dir=<folder>\"" when the folder is known and no debugger is attached. The
// folder's trailing "\" is dropped so that the closing quote is not read as escaped; a folder
// holding a double quote is left out.
std::string GetSetupSwitches(bool verySilent, bool alwaysRunCenter, std::string_view programFolder,
                             bool debuggerAttached);

// Whether an address may be fetched: "https://" with a host, or plain "http://" only to 127.0.0.1
// or [::1] (the local test server). Anything else (other http hosts, file:, UNC paths, user
// names before the host, blanks, control characters and backslashes) is refused.
bool IsAllowedAddress(std::string_view url);

// Whether a version text from the server may name a folder: 1 to 64 letters, digits, dots, blanks,
// hyphens and underscores, not starting or ending with a dot or blank.
bool IsSafeVersionFolderName(std::string_view version);

// Removes a last line feed and then a last carriage return: answers are single lines.
void TrimAnswerEnd(std::string& data);

// The received share in percent, rounded to the nearest integer with a half to the even one.
int64_t ReceivedPercent(uint64_t received, uint64_t expected);

// The upload's multipart form body (field "uploadedfile", file "temp.dat").
std::string BuildMultipartBody(std::string_view boundary, std::string_view content);
// Draws boundaries until one does not occur inside the content.
std::string ChooseBoundary(std::string_view content, const std::function<std::string()>& draw);

// A URL's parts as the loader needs them; false for an address without "scheme://host".
struct TUrlParts {
  std::string Scheme;  // lower case
  std::string Host;    // as written (brackets kept for IPv6)
  std::string Port;    // empty when none
};
bool SplitUrl(std::string_view url, TUrlParts& parts);
// A redirect's Location resolved against the address it came from (absolute, "//host/...",
// "/path" and relative forms).
std::string ResolveRedirect(std::string_view from, std::string_view location);

// The update dialog's layout in client pixels: the controls grow so that the status text (word
// wrapped) and the link (one line) fit, the buttons move down and Cancel right by the growth, and
// the default and Settings buttons are placed right to left, each as wide as its caption.
struct TLayoutRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TLayoutRect&) const = default;
};
struct TUpdateDialogLayout {
  TLayoutRect Status, Link, OK, Cancel, Settings;
  int ClientWidth = 0;
  bool OKVisible = false, SettingsVisible = false;
  int OKWidth = 0, SettingsWidth = 0;  // caption widths with their margin
  // Results: how much the dialog grows.
  int GrowWidth = 0, GrowHeight = 0;
};
// Sizes of the measured texts: the status text wrapped in its control's width, the link on one line.
void LayoutUpdateDialogRects(TUpdateDialogLayout& layout, int statusTextWidth, int statusTextHeight,
                             int linkTextWidth);
