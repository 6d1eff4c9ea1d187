#include "objectmodel/SingleAppInstance.h"

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "objectmodel/uCommandPipe.h"
#include "objectmodel/uCommandPipeServer.h"
#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uSenderCheck.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/SharedIdentifiers.h"

namespace {

constexpr uint32_t kTicketMagic = 0x5442435A;  // "ZCBT"
constexpr DWORD kTicketLifetimeMs = 10000;
// How long a sender tries to hand its ticket to the running instance.
constexpr DWORD kTicketSendMs = 3000;
// Tickets not yet matched by their broadcast; a few at most.
constexpr size_t kMaxPendingTickets = 8;

// What a sender of a delayed command hands the running instance through its ticket pipe before
// its broadcast. The pipe's server reads the sender's process from the system, not from here.
struct TDelayedCommandTicket {
  uint32_t Magic;
  int32_t CommandId;
  int32_t LParam;
  uint32_t Reserved;
};

struct TPendingTicket {
  int32_t CommandId;
  int32_t LParam;
  ULONGLONG Tick;
};

// The mapping this process created as the first instance (at most one), and the ticket pipe on
// which it takes delayed commands from our own programs.
std::mutex gMappingLock;
TUniqueHandle gMapping;
std::string gMappingName;
std::unique_ptr<TCommandPipeServer> gTicketServer;
std::deque<TPendingTicket> gTickets;

bool ReadStoredData(HANDLE mapping, TStoredData& data) {
  TUniqueView view(::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(TStoredData)));
  if (!view) return false;
  std::memcpy(&data, view.get(), sizeof(TStoredData));
  return true;
}

std::string TakeTicket(const std::string& packet) {
  TDelayedCommandTicket t{};
  int32_t id = 0;
  std::string body;
  if (!ReadReply(packet, id, body) || body.size() != sizeof(t)) return PackReply(kPipeAnswerRefused, {});
  std::memcpy(&t, body.data(), sizeof(t));
  if (t.Magic != kTicketMagic) return PackReply(kPipeAnswerRefused, {});
  std::lock_guard<std::mutex> guard(gMappingLock);
  if (gTickets.size() >= kMaxPendingTickets) gTickets.pop_front();
  gTickets.push_back({t.CommandId, t.LParam, ::GetTickCount64()});
  return PackReply(kPipeAnswerServed, {});
}

}  // namespace

std::wstring DelayedCommandPipeName(const std::string& mappingName) {
  std::string id = mappingName;
  if (const size_t slash = id.find('\\'); slash != std::string::npos) id = id.substr(slash + 1);
  return L"\\\\.\\pipe\\zql_" + AnsiToWide(id) + L"_Tickets_" + std::to_wstring(GetCurrentSessionId());
}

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
    std::lock_guard<std::mutex> guard(gMappingLock);
    gMapping = std::move(created);
    gMappingName = FAppID;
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

bool TSingleAppInstance::ActivateFirstApp(int32_t delayedCommandId) {
  LPARAM lParam = 0;
  if (delayedCommandId & kDelayedCommandActivate) {
    const auto window = reinterpret_cast<HWND>(static_cast<uintptr_t>(FStoredData.CurrentWnd));
    if (window) ::SetForegroundWindow(window);
    lParam = 1;
    delayedCommandId &= ~kDelayedCommandActivate;
  }

  // The ticket that lets the receiving instance tell our broadcast from anybody else's, handed
  // through its pipe: the system names us to it, and only the instance the mapping names, a copy
  // of one of our programs, is told anything.
  const TDelayedCommandTicket t{kTicketMagic, delayedCommandId, static_cast<int32_t>(lParam), 0};
  const DWORD first = FStoredData.ProcessID;
  const bool taken =
      SendPacketThroughPipe(
          DelayedCommandPipeName(FAppID), [first](DWORD server) { return server == first && IsOwnProgramProcess(server); },
          PackReply(0, std::string(reinterpret_cast<const char*>(&t), sizeof(t))), nullptr,
          kTicketSendMs) == TPipeSendResult::Served;

  DWORD recipients = BSM_APPLICATIONS;
  ::BroadcastSystemMessageA(BSF_POSTMESSAGE | BSF_IGNORECURRENTTASK, &recipients, DelayedCBCommandMessage(),
                            static_cast<WPARAM>(static_cast<uint32_t>(delayedCommandId)), lParam);
  return taken;
}

bool ListenForDelayedCommands(std::string& holder) {
  std::wstring name;
  {
    std::lock_guard<std::mutex> guard(gMappingLock);
    if (!gMapping) return false;
    if (gTicketServer) return true;
    name = DelayedCommandPipeName(gMappingName);
  }
  auto server = std::make_unique<TCommandPipeServer>(
      name, [](DWORD, const std::string& packet) { return TakeTicket(packet); }, "Configurator");
  if (!server->Start()) {
    holder = server->NameTaken() ? server->Holder() : server->Error();
    return false;
  }
  std::lock_guard<std::mutex> guard(gMappingLock);
  gTicketServer = std::move(server);
  return true;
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
  std::unique_ptr<TCommandPipeServer> server;
  {
    std::lock_guard<std::mutex> guard(gMappingLock);
    gMapping.reset();
    gMappingName.clear();
    gTickets.clear();
    server = std::move(gTicketServer);
  }
  // Stopped outside the lock: its thread may be taking a ticket.
  server.reset();
}

UINT DelayedCBCommandMessage() {
  return RegisterSharedMessages().DelayedCBCommand;
}

bool AcceptDelayedCommand(WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> guard(gMappingLock);
  const ULONGLONG now = ::GetTickCount64();
  std::erase_if(gTickets, [now](const TPendingTicket& t) { return now - t.Tick > kTicketLifetimeMs; });
  // One broadcast, one ticket.
  for (auto it = gTickets.begin(); it != gTickets.end(); ++it)
    if (it->CommandId == static_cast<int32_t>(static_cast<uint32_t>(wParam)) &&
        it->LParam == static_cast<int32_t>(lParam)) {
      gTickets.erase(it);
      return true;
    }
  return false;
}
