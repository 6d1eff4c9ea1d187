// Security of objects shared with other processes of the session, and of folders shared with
// the machine's other users.
//
// Kernel objects: each descriptor grants one narrow access (wait, wait and signal, read a mapping)
// to Everyone and, from Windows 8 on, to ALL APPLICATION PACKAGES, on top of the process's own
// access list. Only the wait-and-signal descriptor carries the Low integrity label, because a
// lower-integrity process must signal through it; waiting and reading are allowed to lower
// integrity levels under the default label, which keeps them from writing.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A security descriptor in absolute form that owns its parts.
class TOwnedSecurityDescriptor {
 public:
  TOwnedSecurityDescriptor();
  TOwnedSecurityDescriptor(const TOwnedSecurityDescriptor&) = delete;
  TOwnedSecurityDescriptor& operator=(const TOwnedSecurityDescriptor&) = delete;

  PSECURITY_DESCRIPTOR Get() noexcept { return &FDescriptor; }
  // Attributes for creating an object with this descriptor (not inheritable).
  SECURITY_ATTRIBUTES Attributes() noexcept;

  bool SetOwner(PSID sid);
  bool SetGroup(PSID sid);
  bool SetDacl(const ACL* acl);  // copied
  bool SetSacl(const ACL* acl);  // copied; a mandatory-label list

 private:
  SECURITY_DESCRIPTOR FDescriptor;
  std::vector<BYTE> FOwner, FGroup, FDacl, FSacl;
};

// The process-wide descriptors, built once on first use; an entry is null when it could not be
// built (its users then create their objects without one).
struct TSharedSecurityDescriptors {
  TOwnedSecurityDescriptor* LowIntegrityLabel;  // only the Low label (Vista and later)
  TOwnedSecurityDescriptor* Wait;               // SYNCHRONIZE
  TOwnedSecurityDescriptor* WaitAndSignal;      // only SYNCHRONIZE | EVENT_MODIFY_STATE, Low label
  TOwnedSecurityDescriptor* ReadMapping;        // FILE_MAP_READ
  // Only FILE_MAP_READ | READ_CONTROL, for everybody the owner included: whoever opens the mapping
  // by its name, our own programs too, can read it and no more; only the maker's handle writes.
  TOwnedSecurityDescriptor* ReadOnlyMapping;
};
const TSharedSecurityDescriptors& SharedSecurityDescriptors();

// Builds a descriptor from the current process's owner, group and access list with an allow entry
// of the access mask for each trustee; with the Low label when asked (Vista and later). With
// onlyThisAccess the access list holds those entries alone, and one for OWNER RIGHTS (Vista and
// later), so that not even the owner has more than the mask through it.
std::unique_ptr<TOwnedSecurityDescriptor> BuildSharedObjectDescriptor(DWORD access, bool lowIntegrityLabel,
                                                                      bool onlyThisAccess = false);

// A descriptor (freed with LocalFree) whose access list grants all access to the process's user
// alone, with a Medium mandatory label of the given policy ("NWNR", "NWNRNX") where the system
// knows labels; null when it cannot be built.
struct TLocalFreeDeleter {
  void operator()(void* p) const noexcept { ::LocalFree(p); }
};
std::unique_ptr<void, TLocalFreeDeleter> BuildUserOnlyDescriptor(const char* labelPolicy);

// Whether a kernel object that already held its name when we asked for it is one we may use as
// ours: its owner is the process's user (the token's default owner, or the administrators for an
// elevated maker), its access list grants
// that user alone (as BuildUserOnlyDescriptor makes it), and no label puts it below medium
// integrity. Anything else was made by somebody else, who may hold or steer it. False when the
// object's security cannot be read.
bool IsUserOnlyObject(HANDLE object);

// Folders and files shared with all users of the machine: administrators and SYSTEM get full
// control, the Users group modify rights (never Everyone full control). The access list replaces
// the inherited one. Each path is changed once per process (compared ignoring case).
class TFileSystemSecurity {
 public:
  static constexpr char kSddl[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";

  TFileSystemSecurity();
  ~TFileSystemSecurity();
  TFileSystemSecurity(const TFileSystemSecurity&) = delete;
  TFileSystemSecurity& operator=(const TFileSystemSecurity&) = delete;

  // True when the path's access list was set now; false when it was set before or setting failed
  // (a failed path is tried again at the next call).
  bool Apply(const std::string& path);
  bool HasDescriptor() const noexcept { return FDescriptor != nullptr; }

 private:
  PSECURITY_DESCRIPTOR FDescriptor = nullptr;
  std::mutex FLock;
  std::vector<std::string> FPaths;
};

// Opens a file or folder to all users of the machine (see TFileSystemSecurity); failures are
// ignored. Uses one process-wide instance.
void GrantEveryoneAccess(const std::string& path);
