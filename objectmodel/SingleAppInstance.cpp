#include "objectmodel/SingleAppInstance.h"

#include <cstring>
#include <mutex>

#include "objectmodel/uSenderCheck.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/SharedIdentifiers.h"

namespace {

constexpr char kTicketSuffix[] = "_DelayedCBCommandTicket";
constexpr char kTicketTakenSuffix[] = "_DelayedCBCommandTaken";
constexpr uint32_t kTicketMagic = 0x5442435A;  // "ZCBT"
constexpr DWORD kTicketLifetimeMs = 10000;
// How long a sender waits for the running instance to take its ticket.
constexpr DWORD kTicketTakenWaitMs = 2000;

// What a sender of a delayed command leaves beside its broadcast.
struct TDelayedCommandTicket {
  uint32_t Magic;
  uint32_t SenderProcessId;
  int32_t CommandId;
  int32_t LParam;
  uint32_t Tick;
  uint32_t Reserved[3];
};

// The mapping this process created as the first instance (at most one), and beside it the
// mapping where senders of delayed commands leave their tickets for this instance.
std::mutex gMappingLock;
TUniqueHandle gMapping;
TUniqueHandle gTicket;
TUniqueHandle gTicketTaken;  // set once the ticket was looked at

bool ReadStoredData(HANDLE mapping, TStoredData& data) {
  TUniqueView view(::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(TStoredData)));
  if (!view) return false;
  std::memcpy(&data, view.get(), sizeof(TStoredData));
  return true;
}

}  // namespace

TSingleAppInstance::TSingleAppInstance(const std::string& appId) : FAppID("Local\\" + appId) {}

bool TSingleAppInstance::ReadExisting(HANDLE mapping) {
  if (!ReadStoredData(mapping, FStoredData)) return false;
  return FStoredData.ProcessID != ::GetCurrentProcessId();
}

bool TSingleAppInstance::AppAlreadyExist() {
  try {
    if (TUniqueHandle existing(::OpenFileMappingA(FILE_MAP_READ, FALSE, FAppID.c_str())); existing)
      return ReadExisting(existing.get());

    TUniqueHandle created(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                               sizeof(TStoredData), FAppID.c_str()));
    if (!created) return false;
    // Another instance created it between our open and our creation: it is the first one.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return ReadExisting(created.get());

    TUniqueView view(::MapViewOfFile(created.get(), FILE_MAP_WRITE, 0, 0, sizeof(TStoredData)));
    if (!view) return false;
    FStoredData = TStoredData{};
    FStoredData.ProcessID = ::GetCurrentProcessId();
    std::memcpy(view.get(), &FStoredData, sizeof(TStoredData));
    TUniqueHandle ticket(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              sizeof(TDelayedCommandTicket),
                                              (FAppID + kTicketSuffix).c_str()));
    TUniqueHandle taken(::CreateEventA(nullptr, TRUE, FALSE, (FAppID + kTicketTakenSuffix).c_str()));
    std::lock_guard<std::mutex> guard(gMappingLock);
    gMapping = std::move(created);
    gTicket = std::move(ticket);
    gTicketTaken = std::move(taken);
    return false;
  } catch (...) {
    return false;
  }
}

bool TSingleAppInstance::FirstInstanceIsThisProgram(std::string& why) const {
  try {
    const DWORD id = FStoredData.ProcessID;
    const std::string process = "process " + std::to_string(id);
    if (id == 0) {
      why = "it names no process";
      return false;
    }
    TUniqueHandle holder(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!holder || ::WaitForSingleObject(holder.get(), 0) != WAIT_TIMEOUT) {
      why = process + " does not run";
      return false;
    }
    // Our handle keeps the id from going to another process while its program file is read.
    const std::wstring image = GetProcessImagePath(id);
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const auto fileName = [](const std::wstring& path) {
      const size_t slash = path.find_last_of(L"\\/");
      return slash == std::wstring::npos ? path : path.substr(slash + 1);
    };
    const std::wstring a = fileName(image), b = fileName(self);
    if (!image.empty() && !b.empty() && IsPathInFolder(image, self.substr(0, self.size() - b.size())) &&
        ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
            CSTR_EQUAL)
      return true;
    why = image.empty() ? process + ", whose program file cannot be read" : process + ", " + WideToAnsi(image);
    return false;
  } catch (...) {
    why = "it cannot be checked";
    return false;
  }
}

bool TSingleAppInstance::CheckApp() {
  try {
    TUniqueHandle existing(::OpenFileMappingA(FILE_MAP_READ, FALSE, FAppID.c_str()));
    return existing && ReadExisting(existing.get());
  } catch (...) {
    return false;
  }
}

void TSingleAppInstance::ActivateFirstApp(int32_t delayedCommandId) {
  LPARAM lParam = 0;
  if (delayedCommandId & kDelayedCommandActivate) {
    const auto window = reinterpret_cast<HWND>(static_cast<uintptr_t>(FStoredData.CurrentWnd));
    if (window) ::SetForegroundWindow(window);
    lParam = 1;
    delayedCommandId &= ~kDelayedCommandActivate;
  }

  // The ticket that lets the receiving instance tell our broadcast from anybody else's. That
  // instance checks our program file while we run, so we wait (a little) until it has looked.
  TUniqueHandle taken(
      ::OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (FAppID + kTicketTakenSuffix).c_str()));
  if (taken) ::ResetEvent(taken.get());
  if (TUniqueHandle ticket(::OpenFileMappingA(FILE_MAP_WRITE, FALSE, (FAppID + kTicketSuffix).c_str()));
      ticket) {
    if (TUniqueView view(::MapViewOfFile(ticket.get(), FILE_MAP_WRITE, 0, 0, sizeof(TDelayedCommandTicket)));
        view) {
      const TDelayedCommandTicket t{kTicketMagic,     ::GetCurrentProcessId(),
                                    delayedCommandId, static_cast<int32_t>(lParam),
                                    ::GetTickCount(), {}};
      std::memcpy(view.get(), &t, sizeof(t));
    }
  }

  DWORD recipients = BSM_APPLICATIONS;
  ::BroadcastSystemMessageA(BSF_POSTMESSAGE | BSF_IGNORECURRENTTASK, &recipients, DelayedCBCommandMessage(),
                            static_cast<WPARAM>(static_cast<uint32_t>(delayedCommandId)), lParam);
  if (taken) ::WaitForSingleObject(taken.get(), kTicketTakenWaitMs);
}

void SetSingleInstanceWindow(HWND window) {
  std::lock_guard<std::mutex> guard(gMappingLock);
  if (!gMapping || !window) return;
  TUniqueView view(::MapViewOfFile(gMapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(TStoredData)));
  if (!view) return;
  const uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window));
  std::memcpy(static_cast<char*>(view.get()) + offsetof(TStoredData, CurrentWnd), &value, sizeof(value));
}

void CloseSingleInstanceMapping() {
  std::lock_guard<std::mutex> guard(gMappingLock);
  gMapping.reset();
  gTicket.reset();
  gTicketTaken.reset();
}

UINT DelayedCBCommandMessage() {
  return RegisterSharedMessages().DelayedCBCommand;
}

bool AcceptDelayedCommand(WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> guard(gMappingLock);
  if (!gTicket) return false;
  TUniqueView view(::MapViewOfFile(gTicket.get(), FILE_MAP_WRITE, 0, 0, sizeof(TDelayedCommandTicket)));
  if (!view) return false;
  TDelayedCommandTicket t{};
  std::memcpy(&t, view.get(), sizeof(t));
  if (t.Magic != kTicketMagic || t.CommandId != static_cast<int32_t>(static_cast<uint32_t>(wParam)) ||
      t.LParam != static_cast<int32_t>(lParam))
    return false;
  // The sender waits for us, so it still runs: its id names it and no later process that got the
  // id again (our handle keeps the id taken while its program file is read).
  TUniqueHandle sender(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, t.SenderProcessId));
  const bool accepted = ::GetTickCount() - t.Tick <= kTicketLifetimeMs && sender &&
                        ::WaitForSingleObject(sender.get(), 0) == WAIT_TIMEOUT &&
                        IsOwnProgramProcess(t.SenderProcessId);
  std::memset(view.get(), 0, sizeof(t));  // one broadcast, one ticket
  if (gTicketTaken) ::SetEvent(gTicketTaken.get());
  return accepted;
}
