#include "center/services/uBackupRestoreConfig.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "center/services/UtfRegistry.h"
#include "center/services/uBackupNames.h"
#include "center/services/uMonitorsReport.h"
#include "center/services/uZipRoutines.h"
#include "objectmodel/uCommandPipe.h"
#include "objectmodel/uCommandPipeServer.h"
#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uSenderCheck.h"
#include "objectmodel/uShellRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/InitLog.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/SharedSecurity.h"
#include "support/crc_32.h"

namespace {

TBackupEnvironment gEnvironment;

std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A configuration file that another program reads at that moment (a virus scanner, an editor, a
// backup tool) cannot be renamed: the move is tried again for a few seconds before it fails.
constexpr DWORD kBusyFileWaitMs = 5000;
constexpr DWORD kBusyFileRetryMs = 50;

void Step(const char* name) {
  if (gEnvironment.StepHook) gEnvironment.StepHook(name);
}

bool MoveFileWhenFree(const std::string& from, const std::string& to, DWORD flags) {
  for (DWORD waited = 0;; waited += kBusyFileRetryMs) {
    if (::MoveFileExW(AnsiTextToWide(from).c_str(), AnsiTextToWide(to).c_str(), flags)) return true;
    const DWORD error = ::GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) ||
        waited >= kBusyFileWaitMs)
      return false;
    Step("file busy");
    ::Sleep(kBusyFileRetryMs);
  }
}

std::string FileNameOf(const std::string& path) {
  return path.substr(path.find_last_of("\\/") + 1);
}

std::string StagingKeyOf(const std::string& productKey) {
  return productKey + kRestoredSuffix;
}
std::string SavedKeyOf(const std::string& productKey) {
  return productKey + kReplacedSuffix;
}

// A folder of the staging area with its files and one level of subfolders.
void RemoveFolderTree(const std::string& folder) {
  if (folder.empty() || !FolderExists(folder)) return;
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileW(AnsiTextToWide(WithBackslash(folder) + "*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = WideToAnsiText(data.cFileName);
      if (name == "." || name == "..") continue;
      const std::string path = WithBackslash(folder) + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) RemoveFolderTree(path);
        ::RemoveDirectoryW(AnsiTextToWide(path).c_str());
      } else {
        ::SetFileAttributesW(AnsiTextToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(AnsiTextToWide(path).c_str());
      }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(AnsiTextToWide(folder).c_str());
}

// ---- Registry trees, for the check of the saved copy

struct TKeyTree {
  std::map<std::wstring, std::pair<DWORD, std::string>> Values;
  std::map<std::wstring, TKeyTree> Subkeys;
  bool operator==(const TKeyTree&) const = default;
};

bool ReadKeyTree(HKEY parent, const std::wstring& path, TKeyTree& tree) {
  HKEY raw = nullptr;
  if (::RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) return false;
  TUniqueRegKey key(raw);
  DWORD subkeys = 0, longestSubkey = 0, values = 0, longestValue = 0, longestData = 0;
  if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                         &longestValue, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  std::wstring name(longestValue + 2, L'\0');
  std::string data(longestData + 2, '\0');
  for (DWORD i = 0; i < values; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size()), dataLength = static_cast<DWORD>(data.size()), type = 0;
    if (::RegEnumValueW(key.get(), i, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                        &dataLength) != ERROR_SUCCESS)
      return false;
    tree.Values[std::wstring(name.data(), nameLength)] = {type, data.substr(0, dataLength)};
  }
  std::wstring keyName(longestSubkey + 2, L'\0');
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD length = static_cast<DWORD>(keyName.size());
    if (::RegEnumKeyExW(key.get(), i, keyName.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return false;
    const std::wstring child(keyName.data(), length);
    if (!ReadKeyTree(key.get(), child, tree.Subkeys[child])) return false;
  }
  return true;
}

bool SameKeyTrees(const std::string& a, const std::string& b) {
  TKeyTree first, second;
  return ReadKeyTree(HKEY_CURRENT_USER, Utf8ToWide(a), first) &&
         ReadKeyTree(HKEY_CURRENT_USER, Utf8ToWide(b), second) && first == second;
}

bool KeyExists(const std::string& path) {
  TUTFRegistry registry;
  return registry.KeyExists("\\" + path);
}

void DeleteKeyTree(const std::string& path) {
  TUTFRegistry registry;
  if (registry.KeyExists("\\" + path)) registry.DeleteKey("\\" + path);
}

// Copies a key tree over a fresh target and checks the copy; false when the source is missing.
bool CopyKeyChecked(const std::string& from, const std::string& to, const char* failure) {
  if (!KeyExists(from)) return false;
  DeleteKeyTree(to);
  TUTFRegistry registry;
  registry.MoveKey("\\" + from, "\\" + to, true, false);
  if (!SameKeyTrees(from, to)) throw std::runtime_error(failure);
  return true;
}

// ---- The journal

void WriteJournal(const std::string& path, const TRestoreJournal& journal) {
  const std::string text = JournalToText(journal);
  const std::string temporary = path + ".new";
  {
    TUniqueFile file(::CreateFileW(AnsiTextToWide(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !::FlushFileBuffers(file.get()))
      throw std::runtime_error("Cannot write the restore journal " + path);
  }
  if (!::MoveFileExW(AnsiTextToWide(temporary).c_str(), AnsiTextToWide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw std::runtime_error("Cannot write the restore journal " + path);
}

void SetPhase(const std::string& path, TRestoreJournal& journal, TRestorePhase phase) {
  journal.Phase = phase;
  WriteJournal(path, journal);
}

// Puts the folder and the product key back as they were before the restore began.
void RollBack(const TRestoreJournal& journal) {
  if (journal.Phase == TRestorePhase::KeySaving) {
    DeleteKeyTree(journal.SavedKey);  // a part-made copy; the product key is untouched
  } else if (journal.Phase == TRestorePhase::KeySaved) {
    DeleteKeyTree(journal.ProductKey);
    if (KeyExists(journal.SavedKey)) {
      TUTFRegistry registry;
      registry.MoveKey("\\" + journal.SavedKey, "\\" + journal.ProductKey, true, false);
      if (!SameKeyTrees(journal.SavedKey, journal.ProductKey))
        throw std::runtime_error("Cannot put the old registry settings back");
      DeleteKeyTree(journal.SavedKey);
    }
  }
  const std::string& folder = journal.ConfigFolder;
  for (size_t i = 0; i < journal.Members.size(); ++i) {
    const std::string restored = folder + journal.Members[i] + kRestoredSuffix;
    if (FileExists(restored)) ::DeleteFileW(AnsiTextToWide(restored).c_str());
    // A live name that held no file before the restore holds one only if the restore put it there;
    // a live name that held one gets its Replaced copy back below.
    const std::string& liveName = journal.LiveNames[i];
    const bool heldAFile = std::any_of(journal.AsideFiles.begin(), journal.AsideFiles.end(),
                                       [&](const std::string& n) { return SameTextAscii(n, liveName); });
    const std::string live = folder + liveName;
    if (!heldAFile && FileExists(live) && !::DeleteFileW(AnsiTextToWide(live).c_str()))
      throw std::runtime_error("Cannot remove restored file " + live);
  }
  for (const std::string& name : journal.AsideFiles) {
    const std::string live = folder + name;
    const std::string replaced = live + kReplacedSuffix;
    if (!FileExists(replaced)) continue;
    if (!MoveFileWhenFree(replaced, live, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw std::runtime_error("Cannot put back file " + live);
  }
  for (auto it = journal.CreatedFolders.rbegin(); it != journal.CreatedFolders.rend(); ++it)
    ::RemoveDirectoryW(AnsiTextToWide(folder + *it).c_str());
  DeleteKeyTree(journal.StagingKey);
  RemoveFolderTree(journal.StagingFolder);
}

// Past the commit point: the restored configuration is live; only side copies remain.
void FinishCleanUp(const TRestoreJournal& journal) {
  DeleteKeyTree(journal.SavedKey);
  DeleteKeyTree(journal.StagingKey);
  for (const std::string& name : journal.AsideFiles)
    ::DeleteFileW(AnsiTextToWide(journal.ConfigFolder + name + kReplacedSuffix).c_str());
  for (const std::string& name : journal.Members)
    ::DeleteFileW(AnsiTextToWide(journal.ConfigFolder + name + kRestoredSuffix).c_str());
  RemoveFolderTree(journal.StagingFolder);
}

void SettleJournal(const std::string& path, const TRestoreJournal& journal) {
  if (journal.Phase == TRestorePhase::Committed)
    FinishCleanUp(journal);
  else
    RollBack(journal);
  ::DeleteFileW(AnsiTextToWide(path).c_str());
}

std::string CurrentLocation(const std::string& productKey) {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    TUTFRegistry registry;
    registry.SetRootKey(root);
    if (registry.OpenKeyReadOnly("\\" + productKey) && registry.ValueExists("ConfigFilesLocation")) try {
        return registry.ReadString("ConfigFilesLocation");
      } catch (const ERegistryException&) {
      }
  }
  return {};
}

// ---- The dump

TDumpValue DumpValueOf(DWORD type, const std::string& bytes, bool& known) {
  TDumpValue value;
  value.Type = type;
  known = true;
  auto wide = [&] {
    std::wstring text(bytes.size() / 2, L'\0');
    if (!text.empty()) memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
  };
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::wstring text = wide();
      const size_t zero = text.find(L'\0');
      if (zero != std::wstring::npos) text.resize(zero);
      value.Data = WideToUtf8(text);
      break;
    }
    case REG_MULTI_SZ:
      value.Data = WideToUtf8(wide());
      break;
    case REG_DWORD:
      if (bytes.size() != 4) {
        known = false;
        break;
      }
      int32_t number32;
      memcpy(&number32, bytes.data(), 4);
      value.Number = number32;
      break;
    case REG_QWORD:
      if (bytes.size() != 8) {
        known = false;
        break;
      }
      int64_t number64;
      memcpy(&number64, bytes.data(), 8);
      value.Number = number64;
      break;
    case REG_BINARY:
      value.Data = bytes;
      break;
    default:
      known = false;
  }
  return value;
}

void WriteDumpValue(TUTFRegistry& registry, const std::string& name, const TDumpValue& value) {
  switch (value.Type) {
    case kRegSz:
      registry.WriteString(name, value.Data);
      break;
    case kRegExpandSz:
      registry.WriteExpandString(name, value.Data);
      break;
    case kRegMultiSz: {
      const std::wstring wide = Utf8ToWide(value.Data);
      registry.WriteRawValue(name, REG_MULTI_SZ, std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
      break;
    }
    case kRegDword:
      registry.WriteInteger(name, static_cast<int32_t>(value.Number));
      break;
    case kRegQword:
      registry.WriteRawValue(name, REG_QWORD, std::string(reinterpret_cast<const char*>(&value.Number), 8));
      break;
    case kRegBinary:
      registry.WriteRawValue(name, REG_BINARY, value.Data);
      break;
  }
}

// The elements of a dump with the keys they name, checked as a whole first.
std::vector<std::pair<IHierStoragePtr, std::string>> DumpElements(IHierStorage& root) {
  std::vector<std::pair<IHierStoragePtr, std::string>> elements;
  const int count = root.GetChildCount("");
  for (int i = 0; i < count; ++i) {
    IHierStoragePtr element = root.GetChild("", i);
    if (!element) continue;
    const std::string name = element->GetName();
    const auto subkey = DumpElementSubkey(name);
    if (!subkey)
      throw std::runtime_error("The archive's registry settings name a key outside the program's key: " + name);
    elements.emplace_back(element, *subkey);
  }
  return elements;
}

}  // namespace

TBackupEnvironment& BackupEnvironment() {
  return gEnvironment;
}

std::string RestoreJournalPath(const std::string& namePrefix) {
  std::string folder = gEnvironment.JournalFolder.empty() ? GetUserDataFolder() : gEnvironment.JournalFolder;
  return WithBackslash(folder) + namePrefix + "Restore.journal";
}

std::string ResolveConfigFolder(const std::string& location) {
  const std::string text(TrimText(location));
  const std::string program =
      gEnvironment.ProgramFolder.empty() ? GetProgramFolder() : WithBackslash(gEnvironment.ProgramFolder);
  std::string folder;
  if (text == "1")
    folder = program;
  else if (text == "2")
    folder = GetCommonDataFolder();
  else if (!text.empty() && text != "3" && FolderExists(text))
    folder = text;
  else
    folder = GetUserDataFolder();
  if (folder.empty() || !FolderExists(folder)) folder = program;
  return WithBackslash(folder);
}

std::string CurrentConfigFolder() {
  return ResolveConfigFolder(CurrentLocation(gEnvironment.ProductKey));
}

std::vector<std::string> ListConfigFiles(const std::string& folder) {
  std::vector<std::string> names;
  const std::string base = WithBackslash(folder);
  for (const std::string& mask : kConfigFileMasks) {
    const size_t slash = mask.find('\\');
    const std::string sub = slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileW(AnsiTextToWide(base + mask).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::string name = sub + WideToAnsiText(data.cFileName);
      // The system also matches short names: the whole name must fit the mask itself.
      if (!IsConfigFileName(name)) continue;
      if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameTextAscii(n, name); }))
        names.push_back(name);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  return names;
}

// ---- The dump

void DumpRegistryKey(const std::string& keyPath, IHierStorage& root) {
  TUTFRegistry registry;
  if (!registry.OpenKeyReadOnly("\\" + keyPath)) return;
  IHierStoragePtr element = root.AddChild(DumpElementName(keyPath, gEnvironment.ProductKey));
  for (const std::string& name : registry.GetValueNames()) {
    DWORD type = 0;
    std::string bytes;
    if (!registry.ReadRawValue(name, type, bytes)) continue;
    bool known = false;
    const TDumpValue value = DumpValueOf(type, bytes, known);
    if (!known) continue;
    if (auto text = EncodeDumpValue(value)) element->SetParamValue(DumpAttributeName(name), TXmlValue(*text));
  }
  const std::vector<std::string> subkeys = registry.GetKeyNames();
  registry.CloseKey();
  for (const std::string& subkey : subkeys) DumpRegistryKey(keyPath + "\\" + subkey, root);
}

std::shared_ptr<TXMLStorage> DumpRegistry(const std::vector<std::string>& furtherKeys) {
  auto storage = std::make_shared<TXMLStorage>();
  if (!storage->CreateNew("root")) throw std::runtime_error("Cannot create the registry dump");
  DumpRegistryKey(gEnvironment.ProductKey, *storage);
  for (const std::string& key : furtherKeys) DumpRegistryKey(key, *storage);
  return storage;
}

bool DumpRegistryToFile(const std::string& file, const std::vector<std::string>& furtherKeys) {
  return DumpRegistry(furtherKeys)->SaveToFile(file, true);
}

void RestoreRegistryDump(IHierStorage& root, const std::string& targetKey) {
  for (const auto& [element, subkey] : DumpElements(root)) {
    TUTFRegistry registry;
    if (!registry.OpenKey("\\" + targetKey + (subkey.empty() ? "" : "\\" + subkey), true))
      throw std::runtime_error("Cannot create registry key " + targetKey + "\\" + subkey);
    const int count = element->GetParamCount();
    for (int i = 0; i < count; ++i) {
      const auto value = DecodeDumpValue(element->GetParamValueByIndex(i, TXmlValue()));
      if (value) WriteDumpValue(registry, DumpValueName(element->GetParamName(i)), *value);
    }
  }
}

// ---- Backup

bool BackupConfiguration(const std::string& namePrefix, const std::string& archivePath, std::string& error,
                         bool renameLinks, const std::vector<std::string>& extraFiles, bool withMonitorsReport) {
  error.clear();
  TZipWriterPtr zip;
  std::string dumpFile;
  try {
    std::vector<std::string> extras = extraFiles;
    // Its name is the one it has in the archive; the folder keeps it apart from the report of
    // another backup running at the same time.
    std::optional<TPrivateTempFolder> reports;
    if (withMonitorsReport && !reports.emplace(namePrefix).Path().empty()) {
      const std::string target = reports->Path() + "monitors.log";
      const std::string written =
          gEnvironment.WriteMonitorsReport ? gEnvironment.WriteMonitorsReport(target) : WriteMonitorsReport(target);
      if (!written.empty()) extras.push_back(written);
    }
    // The archive takes the target's place only when it is whole.
    zip = CreateZipOnStream(std::make_unique<TShareAwareFileWriteStream>(archivePath));
    if (!zip) throw std::runtime_error("Cannot create archive " + archivePath);

    const std::string folder = CurrentConfigFolder();
    std::vector<std::string> files = ListConfigFiles(folder);
    std::erase_if(files, [&](const std::string& name) {
      return std::any_of(extras.begin(), extras.end(),
                         [&](const std::string& extra) { return SameTextAscii(FileNameOf(extra), name); });
    });
    for (const std::string& name : files) {
      const std::string path = folder + name;
      TFileAccessMutex lock(path);
      if (!AddFileToZip(zip.get(), path, BackupStoredName(name, renameLinks)))
        throw std::runtime_error("Cannot add file to the archive: " + path);
    }
    for (const std::string& path : extras) {
      if (!FileExists(path)) continue;
      TFileAccessMutex lock(path);
      if (!AddFileToZip(zip.get(), path, BackupStoredName(FileNameOf(path), renameLinks)))
        throw std::runtime_error("Cannot add file to the archive: " + path);
    }
    dumpFile = GetTempFileNameWithPrefix(namePrefix);
    if (dumpFile.empty()) throw std::runtime_error("Cannot create a temporary file");
    if (!DumpRegistryToFile(dumpFile)) throw std::runtime_error("Cannot write the registry settings");
    if (!AddFileToZip(zip.get(), dumpFile, kRegistryDumpName))
      throw std::runtime_error("Cannot add the registry settings to the archive");
    ::DeleteFileW(AnsiTextToWide(dumpFile).c_str());
    dumpFile.clear();
    if (!CloseZip(zip)) throw std::runtime_error("Cannot write archive " + archivePath);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "Unknown error";
  }
  AbandonZip(zip);
  if (!dumpFile.empty()) ::DeleteFileW(AnsiTextToWide(dumpFile).c_str());
  return false;
}

// ---- Restore

namespace {

// Only the process's user may open the lock, and no process below medium integrity may wait on
// it (a wait takes it): nobody else can hold every restore and the start's recovery off.
std::unique_ptr<void, TLocalFreeDeleter> RestoreLockDescriptor() { return BuildUserOnlyDescriptor("NWNRNX"); }

// How long a held part of the lock may go without a restore of ours named as its holder before it
// is passed over: a holder names itself right after it takes the lock.
constexpr ULONGLONG kHolderShowsMs = 2000;
constexpr DWORD kLockPollMs = 100;
// How long a waiter gives the holder's proof pipe to answer.
constexpr DWORD kProofAnswerMs = 500;

std::wstring RestoreProofPipeName(const std::string& lockName) {
  std::string id = lockName;
  if (const size_t slash = id.find('\\'); slash != std::string::npos) id = id.substr(slash + 1);
  return L"\\\\.\\pipe\\" + AnsiToWide(id) + L"_Holder_" + std::to_wstring(GetCurrentSessionId());
}

void LogLock(const char* event, const std::string& object, const std::string& why) {
  WriteInitLogFields({"ConfigRestore", "TRestoreLock", event, object, why});
}

// The lock of one journal's restores: per session (its name is local to the session) and per
// journal folder, so restores of other users or of tests with a folder of their own do not meet.
//
// Windows keeps no name for us, and it does not separate two programs of one user: any program of
// the session can take the mutex's name first (with our own access list, too) or hold the lock
// file open, and the goal is not a wall against it but that such a program neither holds every
// start for its whole wait nor makes it report a restore that does not run. So the lock has two
// parts, the mutex and a file in the journal folder (which belongs to the user), and its holder
// names itself in a third file ("<journal>.owner", its process id). A part that is held while no
// running program of ours is named as the holder is passed over, and logged; a mutex that another
// program made is not used at all. The holder's name is a claim too: a program may name one of
// ours, and then it is waited for as a restore would be (as far as this design can tell).
class TRestoreLock {
 public:
  explicit TRestoreLock(const std::string& journalPath, DWORD waitMs = 0)
      : FName(RestoreLockName(journalPath)),
        FFilePath(journalPath + ".lock"),
        FOwnerPath(journalPath + ".owner"),
        FProofPipe(RestoreProofPipeName(FName)),
        FDeadline(::GetTickCount64() + waitMs) {
    const TPart mutex = TakeMutex();
    if (mutex == TPart::Busy) return;
    const TPart file = TakeFile();
    if (file == TPart::Busy) {
      if (FMutexHeld) ::ReleaseMutex(FMutex.get());
      FMutexHeld = false;
      return;
    }
    FHeld = true;
    NameOwner();
  }
  ~TRestoreLock() {
    FProof.reset();
    FOwner.reset();  // the holder's name goes first, with its handle
    FFile.reset();
    if (FMutexHeld) ::ReleaseMutex(FMutex.get());
  }
  TRestoreLock(const TRestoreLock&) = delete;
  TRestoreLock& operator=(const TRestoreLock&) = delete;
  bool Held() const { return FHeld; }

 private:
  enum class TPart { Held, Busy, PassedOver };

  // Whether a restore of ours holds the lock, as the system says: the holder serves a pipe named
  // after the lock, and the pipe's server process (which the system names to its client) is a
  // program of our folder (this process included: another thread's restore). The owner file is
  // only a claim, read for the log line; a program that holds the lock file and names one of our
  // programs there is passed over like any other holder.
  bool HolderIsProvenRestore(std::string& who) const {
    std::string text;
    if (TUniqueFile owner(::CreateFileW(AnsiTextToWide(FOwnerPath).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        owner) {
      char bytes[16] = {};
      DWORD read = 0;
      if (::ReadFile(owner.get(), bytes, sizeof(bytes), &read, nullptr)) text.assign(bytes, read);
    }
    DWORD server = 0;
    const bool proven =
        SendPacketThroughPipe(
            FProofPipe,
            [&server](DWORD process) {
              server = process;
              return IsOwnProgramProcess(process);
            },
            PackReply(0, "restore"), nullptr, kProofAnswerMs) == TPipeSendResult::Served;
    if (proven) {
      who = "process " + std::to_string(server) + ", " + WideToAnsiText(GetProcessImagePath(server));
      return true;
    }
    // Outside input: shown only when it is a short decimal number.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
      who = text.empty() ? "no holder is named" : "the holder's name does not read";
    else
      who = "the owner file names process " + text + ", but no restore of ours serves its proof";
    if (server != 0 && !IsOwnProgramProcess(server))
      who += "; the proof's name is held by process " + std::to_string(server) + ", no program of ours";
    return false;
  }

  // One held part, looked at until it is ours, until the wait is over while a restore of ours is
  // named (Busy), or until none has been named for kHolderShowsMs (PassedOver).
  template <typename Try>
  TPart WaitForPart(const std::string& object, Try tryTake) {
    ULONGLONG lastNamed = ::GetTickCount64();
    for (DWORD slice = 0;; slice = kLockPollMs) {
      if (tryTake(slice)) return TPart::Held;
      const ULONGLONG now = ::GetTickCount64();
      std::string who;
      if (HolderIsProvenRestore(who)) {
        lastNamed = now;
        if (now >= FDeadline) {
          LogLock("RestoreRunning", object, who);
          return TPart::Busy;
        }
      } else if (now - lastNamed >= kHolderShowsMs) {
        LogLock("HeldByNoRestore", object, who + "; passed over");
        return TPart::PassedOver;
      }
    }
  }

  TPart TakeMutex() {
    const auto descriptor = RestoreLockDescriptor();
    if (!descriptor) {
      LogLock("NoMutex", FName, "its access list cannot be built");
      return TPart::PassedOver;  // never a lock that anybody may take
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
    ::SetLastError(ERROR_SUCCESS);
    FMutex.reset(::CreateMutexA(&attributes, FALSE, FName.c_str()));
    const DWORD created = ::GetLastError();
    if (!FMutex) {
      // The name holds an object of another kind, or one we may not open.
      LogLock("NoMutex", FName, FormatLastError(created) + "; passed over");
      return TPart::PassedOver;
    }
    if (created == ERROR_ALREADY_EXISTS && !IsUserOnlyObject(FMutex.get())) {
      // Another program made it, with an access list that lets others in (or none at all).
      FMutex.reset();
      LogLock("ForeignMutex", FName, "made by another program, open to others; not used");
      return TPart::PassedOver;
    }
    const TPart part = WaitForPart(FName, [this](DWORD slice) {
      // An abandoned lock: its restore's process ended; its journal is settled by the new holder.
      const DWORD wait = ::WaitForSingleObject(FMutex.get(), slice);
      return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    });
    FMutexHeld = part == TPart::Held;
    return part;
  }

  // Held while the file is open with no sharing; it goes with its handle (also when the process
  // ends), so an abandoned lock frees itself as the mutex does.
  TPart TakeFile() {
    DWORD error = ERROR_SUCCESS;
    const auto open = [&] {
      FFile.reset(::CreateFileW(AnsiTextToWide(FFilePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
      error = FFile ? ERROR_SUCCESS : ::GetLastError();
      return static_cast<bool>(FFile);
    };
    if (open()) return TPart::Held;
    // Open elsewhere (or being deleted by its last holder) is held by another; anything else
    // means the file cannot serve as a lock here.
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
      LogLock("NoLockFile", FFilePath, FormatLastError(error) + "; passed over");
      return TPart::PassedOver;
    }
    return WaitForPart(FFilePath, [&](DWORD slice) {
      if (slice) ::Sleep(slice);
      return open();
    });
  }

  // The holder names itself; the file goes when its handle does. The last holder's file may be
  // on its way out while a waiter still reads it: a few more tries.
  void NameOwner() {
    // The proof that the system names: a pipe only this holder serves while it holds the lock.
    FProof = std::make_unique<TCommandPipeServer>(
        FProofPipe, [](DWORD, const std::string&) { return PackReply(kPipeAnswerServed, {}); }, "ConfigRestore");
    if (!FProof->Start()) {
      LogLock("ProofNotServed", WideToUtf8(FProofPipe), FProof->NameTaken() ? FProof->Holder() : FProof->Error());
      FProof.reset();
    }
    const std::string id = std::to_string(::GetCurrentProcessId());
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (attempt) ::Sleep(50);
      FOwner.reset(::CreateFileW(AnsiTextToWide(FOwnerPath).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
      DWORD written = 0;
      if (FOwner && ::WriteFile(FOwner.get(), id.data(), static_cast<DWORD>(id.size()), &written, nullptr) &&
          written == id.size())
        return;
    }
    FOwner.reset();
    LogLock("OwnerNotNamed", FOwnerPath, FormatLastError());
  }

  const std::string FName, FFilePath, FOwnerPath;
  const std::wstring FProofPipe;
  const ULONGLONG FDeadline;
  std::unique_ptr<TCommandPipeServer> FProof;
  TUniqueHandle FMutex;
  TUniqueFile FFile;
  TUniqueFile FOwner;
  bool FMutexHeld = false;
  bool FHeld = false;
};

bool SameFolder(std::string a, std::string b) {
  return SameTextAscii(WithBackslash(std::move(a)), WithBackslash(std::move(b)));
}

// A relative name with at most one folder and no part that leads elsewhere (as archive members).
bool IsPlainRelativeName(const std::string& name) {
  return !name.empty() && name.back() != '\\' && name.back() != '/' &&
         CheckArchiveMember(name) != TMemberVerdict::Refuse;
}

// The configuration folder a journal of this machine names: the one the saved copy of the product
// key selects, or the product key's own.
std::string JournalConfigFolder(const TRestoreJournal& journal) {
  TUTFRegistry saved;
  saved.SetAccess(KEY_READ);
  if (saved.OpenKeyReadOnly("\\" + journal.SavedKey) && saved.ValueExists("ConfigFilesLocation")) try {
      return ResolveConfigFolder(saved.ReadString("ConfigFilesLocation"));
    } catch (const ERegistryException&) {
    }
  return ResolveConfigFolder(CurrentLocation(journal.ProductKey));
}

// Whether a journal names only what a restore of ours touches; the reason when it does not.
std::string RefusedJournalReason(const TRestoreJournal& journal, const std::string& namePrefix) {
  const std::string& product = gEnvironment.ProductKey;
  if (!SameTextAscii(journal.ProductKey, product) || !SameTextAscii(journal.StagingKey, StagingKeyOf(product)) ||
      !SameTextAscii(journal.SavedKey, SavedKeyOf(product)))
    return "it names registry keys other than the program's";
  // The staging folder: a folder of GetTempFileName's making for the prefix, in the temporary folder.
  const std::string staging = journal.StagingFolder;
  const size_t slash = staging.size() > 1 ? staging.find_last_of("\\/", staging.size() - 2) : std::string::npos;
  const std::string stagingName =
      slash == std::string::npos ? std::string() : staging.substr(slash + 1, staging.size() - slash - 2);
  if (slash == std::string::npos || staging.back() != '\\' || !SameFolder(staging.substr(0, slash), GetTempFolder()) ||
      !IsPlainRelativeName(stagingName) || stagingName.find('\\') != std::string::npos ||
      !SameTextAscii(stagingName.substr(0, 3), namePrefix.substr(0, 3)))
    return "its staging folder is not in the temporary folder";
  const bool movesFiles = !journal.Members.empty() || !journal.AsideFiles.empty() || !journal.CreatedFolders.empty();
  if (movesFiles && (journal.ConfigFolder.empty() || !SameFolder(journal.ConfigFolder, JournalConfigFolder(journal))))
    return "it names a folder other than the configuration folder";
  for (size_t i = 0; i < journal.Members.size(); ++i)
    if (CheckArchiveMember(journal.Members[i]) != TMemberVerdict::Take ||
        journal.LiveNames[i] != RestoredFileName(journal.Members[i]))
      return "it names a file that is not a configuration file: " + journal.Members[i];
  for (const std::string& name : journal.AsideFiles)
    if (!IsPlainRelativeName(name) ||
        (!IsConfigFileName(name) &&
         std::none_of(journal.LiveNames.begin(), journal.LiveNames.end(),
                      [&](const std::string& live) { return SameTextAscii(live, name); })))
      return "it names a file that is not a configuration file: " + name;
  for (const std::string& name : journal.CreatedFolders)
    if (!IsPlainRelativeName(name) || name.find('\\') != std::string::npos || name.find('/') != std::string::npos)
      return "it names a folder outside the configuration folder: " + name;
  return {};
}

// With the lock held.
bool SettleInterruptedRestore(const std::string& path, const std::string& namePrefix, std::string* error) {
  if (!FileExists(path)) return true;
  const auto fail = [&](const std::string& reason) {
    if (error) *error = "An interrupted restore of the configuration could not be put right (" + path + "): " + reason;
    return false;
  };
  try {
    const auto journal = JournalFromText(ReadFileToString(path));
    // Written only whole (through a renamed temporary file): an unreadable one is not ours.
    if (!journal) return fail("its journal cannot be read");
    if (const std::string reason = RefusedJournalReason(*journal, namePrefix); !reason.empty()) return fail(reason);
    SettleJournal(path, *journal);
    return true;
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("unknown error");
  }
}

// The configuration documents of the archive (its ".ini" files beside the registry dump) are read
// as the center reads them: one that does not read would replace a live file with one the center
// cannot load, so it refuses the whole restore. The files of the subfolders are texts of their own
// and are only searched where they read as documents. Every document is searched for what can start
// programs.
std::vector<std::string> CheckArchiveDocuments(TResourceReader& reader,
                                               const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<std::string> found;
  for (const auto& [archived, name] : members) {
    if (!MatchesFileMask(name, "*.ini")) continue;
    auto stream = reader.OpenStream(archived);
    if (!stream) throw std::runtime_error("Cannot read archived file " + name);
    const std::string bytes = ReadStreamToString(*stream);
    IHierStoragePtr root;
    try {
      root = LoadStorageFromString(bytes);
    } catch (const std::exception& error) {
      if (name.find('\\') == std::string::npos)
        throw std::runtime_error("Cannot read archived file " + name + ": " + error.what());
    }
    if (root)
      for (std::string& line : FindProgramStarters(*root)) found.push_back(name + ": " + line);
  }
  return found;
}

// Values the machine keeps through a restore, whatever the archive says: its identity, the folder
// its configuration lives in (an archive must not move it into a folder others may change), and
// whether and where its event log is uploaded (only the user of this machine switches that on).
enum class TWhenMissing {
  ArchiveValue,  // a value the machine lacks keeps the archive's
  NoValue,       // the archive's is removed
  Off,           // written switched off: it holds whatever defaults load later
};
struct TCarriedValue {
  const char* Subkey;
  const char* Name;
  TWhenMissing Missing;
};
constexpr TCarriedValue kCarriedValues[] = {
    {"", "Affiliate", TWhenMissing::ArchiveValue},
    {"", "InstallationTimeStamp", TWhenMissing::ArchiveValue},
    {"", "ConfigFilesLocation", TWhenMissing::NoValue},
    {"Command Center\\Plugins\\EventLogger", "UploadEnabled", TWhenMissing::Off},
    {"Command Center\\Plugins\\EventLogger", "UploadEndpoint", TWhenMissing::Off},
};

void CarryOverMachineValues(const std::string& productKey, const std::string& stagingKey) {
  for (const TCarriedValue& carried : kCarriedValues) {
    const std::string suffix = *carried.Subkey ? std::string("\\") + carried.Subkey : std::string();
    TUTFRegistry current;
    current.SetAccess(KEY_READ);
    DWORD type = 0;
    std::string bytes;
    const bool present = current.OpenKeyReadOnly("\\" + productKey + suffix) &&
                         current.ReadRawValue(carried.Name, type, bytes) &&
                         (carried.Missing != TWhenMissing::ArchiveValue || type == REG_SZ || type == REG_DWORD);
    TUTFRegistry staging;
    if (present || carried.Missing == TWhenMissing::Off) {
      if (!staging.OpenKey("\\" + stagingKey + suffix, true))
        throw std::runtime_error("Cannot create registry key " + stagingKey + suffix);
      if (present)
        staging.WriteRawValue(carried.Name, type, bytes);
      else if (std::string_view(carried.Name) == "UploadEnabled")
        staging.WriteInteger(carried.Name, 0);
      else
        staging.WriteString(carried.Name, "");
    } else if (carried.Missing == TWhenMissing::NoValue && staging.OpenKey("\\" + stagingKey + suffix, false)) {
      ::RegDeleteValueW(staging.CurrentKey(), Utf8ToWide(carried.Name).c_str());
    }
  }
}

}  // namespace

TRestoreDialog AskingRestoreDialog(std::function<bool(const std::string& question)> ask) {
  TRestoreDialog dialog;
  dialog.Confirm = [ask = std::move(ask)](const std::vector<std::string>& starters) {
    return starters.empty() || !ask || ask(ProgramStartersQuestion(starters));
  };
  return dialog;
}

std::string ProgramStartersQuestion(const std::vector<std::string>& programStarters) {
  constexpr size_t kShown = 15;
  std::string text = "The backup holds settings that can start programs or type macros:\r\n";
  for (size_t i = 0; i < programStarters.size() && i < kShown; ++i) text += "\r\n" + programStarters[i];
  if (programStarters.size() > kShown)
    text += "\r\n... and " + std::to_string(programStarters.size() - kShown) + " more";
  return text + "\r\n\r\nRestore this backup?";
}

std::string RestoreReportText(const std::vector<std::string>& report) {
  if (report.empty()) return {};
  std::string text = "The configuration was restored, except:";
  for (const std::string& line : report) text += "\r\n" + line;
  return text;
}

std::string RestoreLockName(const std::string& journalPath) {
  return std::string("Local\\") + kProductGuid + "_ConfigRestore_" + std::to_string(StrCrc32NoCase(journalPath));
}

bool RecoverInterruptedRestore(const std::string& namePrefix, unsigned waitMs, std::string* error) {
  const std::string path = RestoreJournalPath(namePrefix);
  // A restore that runs now is not interrupted, and may not have written its journal yet: it is
  // waited for, and settles its own journal.
  TRestoreLock lock(path, waitMs);
  if (!lock.Held()) {
    if (error) *error = kRestoreStillRunning;
    return false;
  }
  return SettleInterruptedRestore(path, namePrefix, error);
}

bool RestoreConfiguration(const std::string& namePrefix, const std::string& archivePath, std::string& error,
                          TRestoreDialog* dialog) {
  error.clear();
  const std::string journalPath = RestoreJournalPath(namePrefix);
  TRestoreJournal journal;
  bool journalWritten = false;
  std::string stagingFolder;
  const std::string productKey = gEnvironment.ProductKey;
  TRestoreLock lock(journalPath);
  if (!lock.Held()) {
    error = "Another restore of the configuration is running.";
    return false;
  }
  try {
    if (std::string reason; FileExists(journalPath) && !SettleInterruptedRestore(journalPath, namePrefix, &reason))
      throw std::runtime_error(reason);
    if (!FileExists(archivePath)) throw std::runtime_error("File does not exists: " + archivePath);

    // Read and check the whole archive before anything changes.
    TResourceReader reader(archivePath);
    const auto list = reader.Mode() == TResourceReader::rmArchive ? reader.GetFileList() : std::nullopt;
    if (!list || list->empty()) throw std::runtime_error("Cannot read archive contents");
    if (list->size() > kMaxArchiveMembers) throw std::runtime_error("The archive holds too many files");
    std::vector<std::pair<std::string, std::string>> members;  // archive name, name with "\"
    bool hasDump = false;
    std::string dumpArchiveName;
    uint64_t total = 0;
    for (const std::string& archived : *list) {
      std::string name = archived;
      std::replace(name.begin(), name.end(), '/', '\\');
      const TMemberVerdict verdict = CheckArchiveMember(name);
      if (verdict == TMemberVerdict::Refuse)
        throw std::runtime_error("The archive holds a file name that is not allowed: " + archived);
      if (verdict == TMemberVerdict::Skip) continue;
      if (verdict == TMemberVerdict::Omit) {
        if (dialog) dialog->Report.push_back("Not restored (not a shortcut): " + name);
        continue;
      }
      const int64_t size = reader.GetFileSize(archived);
      total += size > 0 ? static_cast<uint64_t>(size) : 0;
      if (total > kMaxArchiveBytes) throw std::runtime_error("The archive is too large");
      if (SameTextAscii(name, kRegistryDumpName)) {
        hasDump = true;
        dumpArchiveName = archived;
      } else {
        members.emplace_back(archived, name);
      }
    }
    std::shared_ptr<TXMLStorage> dump;
    if (hasDump) {
      auto stream = reader.OpenStream(dumpArchiveName);
      if (!stream) throw std::runtime_error("Cannot read archived file " + dumpArchiveName);
      const std::string bytes = ReadStreamToString(*stream);
      if (!bytes.empty()) {
        dump = std::make_shared<TXMLStorage>();
        if (!dump->LoadFromString(bytes)) throw std::runtime_error("Cannot read archived file " + dumpArchiveName);
        DumpElements(*dump);  // refuses foreign keys now
      }
    }
    const std::vector<std::string> programStarters = CheckArchiveDocuments(reader, members);
    if (dialog && dialog->Confirm && !dialog->Confirm(programStarters)) throw std::runtime_error(kRestoreCancelled);
    Step("checked");

    // Staging folder, and a first journal naming it and the staging key: from here on a stopped
    // restore leaves nothing behind that the next start does not remove.
    // The reserved name is a file: it becomes the folder at once, and another program that took
    // the name in between (its own temporary file) only sends us to the next name.
    for (int attempt = 0;; ++attempt) {
      stagingFolder = GetTempFileNameWithPrefix(namePrefix);
      if (stagingFolder.empty()) throw std::runtime_error("Cannot create a temporary file");
      ::DeleteFileW(AnsiTextToWide(stagingFolder).c_str());
      if (::CreateDirectoryW(AnsiTextToWide(stagingFolder).c_str(), nullptr)) break;
      if (attempt == 9) throw std::runtime_error("Cannot create folder " + stagingFolder);
    }
    stagingFolder = WithBackslash(stagingFolder);
    journal.ProductKey = productKey;
    journal.StagingKey = StagingKeyOf(productKey);
    journal.SavedKey = SavedKeyOf(productKey);
    journal.StagingFolder = stagingFolder;
    SetPhase(journalPath, journal, TRestorePhase::Staged);
    journalWritten = true;
    std::vector<std::string> staged;
    for (const auto& [archived, name] : members) {
      auto stream = reader.OpenStream(archived);
      if (!stream) throw std::runtime_error("Cannot read archived file " + name);
      const std::string bytes = ReadStreamToString(*stream);
      if (bytes.empty()) continue;
      const size_t slash = name.find('\\');
      if (slash != std::string::npos)
        ::CreateDirectoryW(AnsiTextToWide(stagingFolder + name.substr(0, slash)).c_str(), nullptr);
      TUniqueFile file(::CreateFileW(AnsiTextToWide(stagingFolder + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      DWORD written = 0;
      if (!file || !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
          written != bytes.size())
        throw std::runtime_error("Cannot read archived file " + name);
      staged.push_back(name);
    }
    Step("extracted");

    // The staging key: the dump, the machine's own values and a checked configuration folder.
    const std::string stagingKey = StagingKeyOf(productKey);
    DeleteKeyTree(stagingKey);
    if (dump) RestoreRegistryDump(*dump, stagingKey);
    {
      TUTFRegistry staging;
      if (!staging.OpenKey("\\" + stagingKey, true))
        throw std::runtime_error("Cannot create registry key " + stagingKey);
    }
    CarryOverMachineValues(productKey, stagingKey);
    const std::string location = CurrentLocation(productKey);
    const std::string folder = ResolveConfigFolder(location);
    Step("staging key");

    // What will move: the current configuration files and any file in the way of a member.
    journal.ConfigFolder = folder;
    journal.AsideFiles = ListConfigFiles(folder);
    for (const std::string& name : staged) {
      journal.Members.push_back(name);
      journal.LiveNames.push_back(RestoredFileName(name));
      const std::string& live = journal.LiveNames.back();
      if (FileExists(folder + live) &&
          std::none_of(journal.AsideFiles.begin(), journal.AsideFiles.end(),
                       [&](const std::string& n) { return SameTextAscii(n, live); }))
        journal.AsideFiles.push_back(live);
    }
    // Old side copies go first, so that every side copy the journal finds was made by this restore.
    for (const std::string& name : journal.AsideFiles) {
      const std::string replaced = folder + name + kReplacedSuffix;
      if (FileExists(replaced) && !::DeleteFileW(AnsiTextToWide(replaced).c_str()))
        throw std::runtime_error("Cannot replace file " + folder + name);
    }
    for (const std::string& name : journal.Members) {
      const std::string restored = folder + name + kRestoredSuffix;
      if (FileExists(restored) && !::DeleteFileW(AnsiTextToWide(restored).c_str()))
        throw std::runtime_error("Cannot copy restored files to " + folder);
    }
    for (const std::string& name : journal.Members) {
      const size_t slash = name.find('\\');
      if (slash == std::string::npos) continue;
      const std::string sub = name.substr(0, slash);
      if (FolderExists(folder + sub) ||
          std::any_of(journal.CreatedFolders.begin(), journal.CreatedFolders.end(),
                      [&](const std::string& n) { return SameTextAscii(n, sub); }))
        continue;
      journal.CreatedFolders.push_back(sub);
    }
    SetPhase(journalPath, journal, TRestorePhase::Staged);
    Step("journal");

    // Stage in.
    for (const std::string& sub : journal.CreatedFolders)
      if (!::CreateDirectoryW(AnsiTextToWide(folder + sub).c_str(), nullptr) && !FolderExists(folder + sub))
        throw std::runtime_error("Cannot copy restored files to " + folder);
    for (const std::string& name : journal.Members) {
      if (!::CopyFileW(AnsiTextToWide(stagingFolder + name).c_str(),
                       AnsiTextToWide(folder + name + kRestoredSuffix).c_str(), FALSE))
        throw std::runtime_error("Cannot copy restored files to " + folder);
      Step("stage in");
    }
    // Move aside.
    for (const std::string& name : journal.AsideFiles) {
      const std::string live = folder + name;
      if (!MoveFileWhenFree(live, live + kReplacedSuffix, MOVEFILE_WRITE_THROUGH))
        throw std::runtime_error("Cannot replace file " + live);
      Step("move aside");
    }
    // Put in place.
    for (size_t i = 0; i < journal.Members.size(); ++i) {
      const std::string restored = folder + journal.Members[i] + kRestoredSuffix;
      if (!MoveFileWhenFree(restored, folder + journal.LiveNames[i], MOVEFILE_WRITE_THROUGH))
        throw std::runtime_error("Cannot replace file " + journal.Members[i]);
      Step("put in place");
    }

    // Registry: a checked copy of the product key first, then the swap.
    SetPhase(journalPath, journal, TRestorePhase::KeySaving);
    Step("key saving");
    CopyKeyChecked(productKey, journal.SavedKey, "Could not save old registry settings");
    SetPhase(journalPath, journal, TRestorePhase::KeySaved);
    Step("key saved");
    DeleteKeyTree(productKey);
    if (KeyExists(productKey)) throw std::runtime_error("Could not delete old registry settings");
    Step("key deleted");
    // The staging key is gone only if something else removed it: nothing may then take the
    // product key's place, and the restore is undone.
    if (!CopyKeyChecked(stagingKey, productKey, "Could not write the restored registry settings"))
      throw std::runtime_error("Could not write the restored registry settings");
    Step("key restored");
    SetPhase(journalPath, journal, TRestorePhase::Committed);
    Step("committed");
    FinishCleanUp(journal);
    Step("cleaned up");
    ::DeleteFileW(AnsiTextToWide(journalPath).c_str());
    return true;
  } catch (const ERestoreInterrupted&) {
    error = "Interrupted";
    return false;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "Unknown error";
  }
  // A failure: put everything back (or, past the commit point, finish: the restore stands).
  try {
    // The staging folder is made just before the journal that names it: still empty here.
    if (!journalWritten && !stagingFolder.empty()) ::RemoveDirectoryW(AnsiTextToWide(stagingFolder).c_str());
    if (journalWritten) {
      SettleJournal(journalPath, journal);
      if (journal.Phase == TRestorePhase::Committed) {
        error.clear();
        return true;
      }
    }
  } catch (const std::exception& e) {
    error += std::string("\r\n") + e.what();
  }
  return false;
}
