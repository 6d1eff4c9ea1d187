// The update check: asks the update server for a newer release, shows the update dialog,
// downloads the setup into a private per-user folder, accepts it only when it is signed by the
// pinned signer, and starts it. One check runs at a time.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "center/services/URLLoader.h"
#include "objectmodel/core/BOMInterfaces.h"
#include "support/Handles.h"

// The update server's address: the value "UpdateServerURL" of the user's product key, or, when
// that is missing or empty, of the machine's; empty means no check.
constexpr char kUpdateServerValue[] = "UpdateServerURL";
std::string GetUpdateServer();
constexpr char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr char kUpdateRunOnceValue[] = "Zelquar Update";
constexpr char kSetupFileName[] = "zqlsetup.exe";

// ---- Settings (tests may replace them)

// SHA-256 of the signer certificate's public key (DER SubjectPublicKeyInfo, lower-case hex) that
// a setup must be signed with; the build's list by default (ZQ_SETUP_SIGNER_PINS, ";"-separated).
void SetPinnedSetupSigners(std::vector<std::string> pins);
std::vector<std::string> GetPinnedSetupSigners();
// The signature and chain check (VerifyFileSignature by default).
void SetSetupTrustCheck(std::function<bool(const std::wstring& path)> check);
// The folder below which "Velmora Tools\Zelquar\Updates" lives (local application data by
// default); tests may point it elsewhere. Empty restores the default.
void SetUpdatesFolderBase(const std::string& folder);

// ---- Setups

// The private "Updates" folder with a trailing "\" (created for the owner, SYSTEM and the
// administrators only; a folder that is a reparse point is refused): empty when not available.
std::string GetUpdatesFolder();
// Updates\<version>\zqlsetup.exe (folders created); empty for a version text that may not name a
// folder or when the folder is not available.
std::string GetUpdateSetupPath(const std::string& version);
// The SHA-256 (lower-case hex) of the public key of the certificate that signed the file; empty
// when it carries no embedded signature.
std::string GetSetupSignerKeyHash(const std::wstring& path);
// Opens the file so that nobody can write, rename or delete it while the handle lives, and checks
// it: signature and chain, the pinned signer, and the version strings "CompanyName" "Velmora
// Tools" and "ProductName" "Zelquar". An invalid handle when it is not our setup.
TUniqueFile OpenProductSetup(const std::string& path);
bool IsProductSetup(const std::string& path);

// ---- The center's routines

// (version, setup path) of the update waiting to be installed; empty at start.
void GetPendingUpdate(std::string& version, std::string& setupPath);
void SetPendingUpdate(const std::string& version, const std::string& setupPath);
bool FindPendingUpdate();
// Starts the pending setup with the switches; true when the shell started it. The file is checked
// and started through one handle that denies writing until the shell returns.
bool RunUpdateInstaller(bool verySilent, bool alwaysRunCenter);
void RemoveUpdateRunOnce();
bool GetInstallationTimeStamp(std::string& timeStamp);
// The program folder for "/dir=" (the running program's folder by default).
void SetSetupProgramFolder(const std::string& folder);

// ---- The checker

using TUpdateFailedHandler = std::function<void()>;

class TUpdateChecker : public std::enable_shared_from_this<TUpdateChecker> {
 public:
  TUpdateChecker(uint8_t flags, HWND owner, IBOMObjectPtr application, TUpdateFailedHandler onFailed);
  ~TUpdateChecker();

  void AfterConstruction();
  void Cancel();
  void Accept();
  int ShowDialog();
  void StartQuery();
  void StartDownload();

  // What the dialog shows.
  uint8_t Flags;
  HWND OwnerWindow;
  bool PromptOpen = false;
  bool UseExistingSetup = false;
  IBOMObjectPtr Application;
  std::string StatusText, LinkText, CancelCaption, OKCaption;
  bool OKVisible = false;
  std::string NewVersion, SetupURL;
  // The address to ask; empty: the saved one (GetUpdateServer).
  std::string Server;
  TUpdateFailedHandler OnFailed;

  bool IsManual() const;
  // The dialog's side: refresh, the status text posted from the loader's thread.
  void UpdateDialog();
  void DialogShown();
  void TakePostedStatus();

 private:
  void StartLoader(const std::string& url, bool download, void (TUpdateChecker::*done)(TURLLoaderThread&));
  void LoaderStatus(const std::string& text);
  void QueryDone(TURLLoaderThread& loader);
  void DownloadDone(TURLLoaderThread& loader);
  void Failed();
  void ReleaseIfIdle();

  TURLLoaderThreadPtr FLoader;
  std::mutex FStatusLock;
  std::string FPostedStatus;
};
using TUpdateCheckerPtr = std::shared_ptr<TUpdateChecker>;

// Computes the flags from the options below "/Options/Registry" and "/Options/General" of the
// application's model and starts a checker (manual: with the dialog). A check already running is
// not started twice; a manual request then brings its dialog to the front. A server address given
// (the one a settings page shows, saved or not) is asked instead of the saved one.
void StartUpdateCheck(bool automatic, HWND owner, const IBOMObjectPtr& application, TUpdateFailedHandler onFailed,
                      const std::string& server = {});
uint8_t ComputeUpdateFlags(bool automatic, const IBOMObjectPtr& application);
// The running checker (null when none) and the open update dialog (null when closed).
TUpdateCheckerPtr GetActiveUpdateChecker();
HWND GetUpdateDialog();
