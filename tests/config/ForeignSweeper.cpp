// Another program of the user at every door of ours: it posts and sends one block of messages to
// every window (top-level, message-only, children) and posts it to every thread of the processes
// it is given. It links nothing of ours and knows only what any program can learn: the process
// ids, the windows and threads the system lists, and the message numbers it is handed.
//
// Arguments, each "name=value":
//   block=service|registered|tray|command|timer|private|thread|quit|close
//                       (quit: WM_QUIT to every thread of ours; close: WM_CLOSE to the top-level
//                       windows of ours of the class named by class=)
//   from=, to=, step=   the range of the block's codes (service codes, command ids, messages)
//   ours=pid,pid,...    our programs' processes: every block reaches them
//   hooked=pid,...      a program with the hook library in it: only the service, registered and
//                       timer blocks reach it (its own commands and private messages are its own)
//   service=N           the hook library's service message
//   registered=N,N,...  registered messages; tray=N,N: the tray icons' callback messages
//   ownregistered=N,... registered messages only our programs take (a hooked program's own
//                       handler of a shared name, the find dialog's, is its own affair)
//   timers=N,N,...      timer ids beside the range
//   hwnd=N, atom=N      a window handle and a hot key's atom, used as lParam
//   out=PATH            where it writes how many posts and sends it made and how many sends found
//                       no answer (one line)
//
// Blocks at our names rather than our windows (each holds until the event stop=NAME is set, or
// for seconds=N at most):
//   block=pipeloop pipe=NAME   three threads connect to the pipe again and again
//   block=takepipe pipe=NAME   makes the pipe first (unlimited instances) and listens; writes how
//                              many bytes our programs wrote to it
//   block=takename mapping=NAME  makes the mapping first, naming its own process in it
//   block=ticket pipe=NAME delayed=N  hands a ticket for command 3 ("end") through the
//                              configuration program's ticket pipe and broadcasts the command
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

std::map<std::string, std::string> gArgs;

std::vector<uint64_t> Numbers(const std::string& name) {
  std::vector<uint64_t> out;
  const std::string text = gArgs.count(name) ? gArgs[name] : std::string();
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find(',', at);
    const std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!piece.empty()) out.push_back(std::strtoull(piece.c_str(), nullptr, 0));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

uint64_t Number(const std::string& name, uint64_t fallback) {
  const auto n = Numbers(name);
  return n.empty() ? fallback : n[0];
}

struct TTarget {
  DWORD Pid = 0;
  bool Ours = true;
  std::vector<HWND> TopWindows;  // top-level and message-only
  std::vector<HWND> Children;
  std::vector<DWORD> Threads;
};

struct TCollect {
  TTarget* Target;
  std::vector<HWND>* Into;
};

BOOL CALLBACK AddChild(HWND wnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(wnd);
  return TRUE;
}

// Windows the system makes in every program (input method, tooltips, COM): their procedures are
// the system's, not a road of ours.
bool SystemWindow(HWND wnd) {
  char cls[64] = {};
  ::GetClassNameA(wnd, cls, sizeof cls);
  for (const char* name : {"IME", "tooltips_class32", "OleMainThreadWndClass", "#32768"})
    if (_stricmp(cls, name) == 0) return true;
  return false;
}

BOOL CALLBACK AddTop(HWND wnd, LPARAM param) {
  auto& c = *reinterpret_cast<TCollect*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(wnd, &pid);
  if (pid != c.Target->Pid || SystemWindow(wnd)) return TRUE;
  c.Into->push_back(wnd);
  ::EnumChildWindows(wnd, AddChild, reinterpret_cast<LPARAM>(&c.Target->Children));
  return TRUE;
}

void Collect(TTarget& t) {
  TCollect c{&t, &t.TopWindows};
  ::EnumWindows(AddTop, reinterpret_cast<LPARAM>(&c));
  for (HWND w = ::FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
       w = ::FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr))
    AddTop(w, reinterpret_cast<LPARAM>(&c));
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == t.Pid) t.Threads.push_back(entry.th32ThreadID);
  ::CloseHandle(snapshot);
}

std::atomic<uint64_t> gPosts{0}, gSends{0}, gUnanswered{0};

// Sends are what costs (each waits for the receiver): top-level and message-only windows get every
// message posted and sent, children (served by the same window procedures' threads) posted.
// Each send bounded: a window that is busy or hung costs the sweep this much at most.
constexpr UINT kSendBoundMs = 300;

void PostAndSend(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, bool post, bool send) {
  if (post && ::PostMessageW(wnd, msg, wParam, lParam)) ++gPosts;
  if (send) {
    DWORD_PTR result = 0;
    ++gSends;
    if (!::SendMessageTimeoutW(wnd, msg, wParam, lParam, SMTO_ABORTIFHUNG, kSendBoundMs, &result)) ++gUnanswered;
  }
}

void PostToThreads(const TTarget& t, UINT msg, WPARAM wParam, LPARAM lParam) {
  for (DWORD thread : t.Threads)
    if (::PostThreadMessageW(thread, msg, wParam, lParam)) ++gPosts;
}

// The messages of one block to one process, in order.
void Sweep(const TTarget& t, const std::string& block) {
  const uint64_t from = Number("from", 0), to = Number("to", 0), step = Number("step", 1);
  const auto hwnd = static_cast<LPARAM>(Number("hwnd", 0));
  const auto atom = static_cast<LPARAM>(Number("atom", 0));
  const std::vector<LPARAM> lParams{0, 1, -1, hwnd, atom};
  std::vector<HWND> all = t.TopWindows;
  all.insert(all.end(), t.Children.begin(), t.Children.end());

  if (block == "service") {
    const auto msg = static_cast<UINT>(Number("service", 0));
    for (uint64_t code = from; code <= to; code += step)
      for (LPARAM lp : lParams) {
        for (HWND w : t.TopWindows) PostAndSend(w, msg, code, lp, true, true);
        if (lp == 0)
          for (HWND w : t.Children) PostAndSend(w, msg, code, lp, true, false);
        PostToThreads(t, msg, code, lp);
      }
  } else if (block == "registered") {
    std::vector<uint64_t> messages = Numbers("registered");
    if (t.Ours)
      for (uint64_t msg : Numbers("ownregistered")) messages.push_back(msg);
    for (uint64_t msg : messages)
      for (WPARAM wp : {WPARAM(0), WPARAM(1), WPARAM(2), WPARAM(15), WPARAM(-1)})
        for (LPARAM lp : lParams) {
          for (HWND w : t.TopWindows) PostAndSend(w, static_cast<UINT>(msg), wp, lp, true, true);
          if (lp == 0)
            for (HWND w : t.Children) PostAndSend(w, static_cast<UINT>(msg), wp, lp, true, false);
          PostToThreads(t, static_cast<UINT>(msg), wp, lp);
        }
  } else if (block == "tray") {
    // Every mouse message and every NIN_ value, in the old form (lParam the message) and in the
    // form of version 4 (LOWORD the message, HIWORD the icon's id).
    std::vector<UINT> events{WM_CONTEXTMENU};
    for (UINT m = WM_MOUSEFIRST; m <= WM_MOUSELAST; ++m) events.push_back(m);
    for (UINT n = WM_USER; n <= WM_USER + 7; ++n) events.push_back(n);
    if (!t.Ours) return;
    for (uint64_t msg : Numbers("tray"))
      for (WPARAM id = 0; id <= 1; ++id)
        for (UINT e : events)
          for (LPARAM lp : {LPARAM(e), LPARAM(MAKELPARAM(e, id))})
            for (HWND w : t.TopWindows) PostAndSend(w, static_cast<UINT>(msg), id, lp, true, true);
  } else if (block == "command") {
    if (!t.Ours) return;
    // Menu (0) and accelerator (1) commands with no control, to the windows that own menus and
    // dialogs: the lowest ids (the system's and the controls') sent, the others posted; a child
    // gets the lowest ids, posted.
    for (uint64_t id = from; id <= to; id += step)
      for (WORD code : {WORD(0), WORD(1)}) {
        const bool low = id < 0x100;
        if (code == 1 && !low) continue;
        const auto wp = static_cast<WPARAM>(MAKEWPARAM(static_cast<WORD>(id), code));
        for (HWND w : t.TopWindows) PostAndSend(w, WM_COMMAND, wp, 0, !low, low);
        if (id < 0x40)
          for (HWND w : t.Children) PostAndSend(w, WM_COMMAND, wp, 0, true, false);
        if (low) PostToThreads(t, WM_COMMAND, wp, 0);
      }
  } else if (block == "timer") {
    // The range, the ids beside it and each window's own handle (a timer id some windows use),
    // each with its neighbours; posted, as the system delivers a timer.
    std::vector<uint64_t> ids;
    for (uint64_t id = from; id <= to; id += id < 0x100 ? 1 : step) ids.push_back(id);
    for (uint64_t id : Numbers("timers"))
      for (uint64_t n : {id - 1, id, id + 1}) ids.push_back(n);
    for (uint64_t id : ids) {
      for (HWND w : all) PostAndSend(w, WM_TIMER, static_cast<WPARAM>(id), 0, true, false);
      PostToThreads(t, WM_TIMER, static_cast<WPARAM>(id), 0);
    }
    for (HWND w : all) {
      const auto own = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(w));
      for (uint64_t n : {own - 1, own, own + 1}) PostAndSend(w, WM_TIMER, static_cast<WPARAM>(n), 0, true, false);
    }
  } else if (block == "private") {
    if (!t.Ours) return;
    // WM_USER and WM_APP ranges, which our windows and threads use for their own messages.
    for (uint64_t msg = from; msg <= to; msg += step) {
      for (HWND w : t.TopWindows) PostAndSend(w, static_cast<UINT>(msg), 0, 0, true, false);
      PostToThreads(t, static_cast<UINT>(msg), 0, 0);
    }
  } else if (block == "quit") {
    // WM_QUIT to every thread: no loop of ours ends on another's.
    if (t.Ours) PostToThreads(t, WM_QUIT, 0, 0);
  } else if (block == "close") {
    // The close request Windows' own tools send (taskkill without /F).
    const std::string wanted = gArgs.count("class") ? gArgs["class"] : std::string();
    if (!t.Ours) return;
    for (HWND w : t.TopWindows) {
      char cls[128] = {};
      ::GetClassNameA(w, cls, sizeof cls);
      if (wanted == cls) PostAndSend(w, WM_CLOSE, 0, 0, true, false);
    }
  } else if (block == "thread") {
    if (!t.Ours) return;
    // The system's message numbers as thread messages (no window), WM_QUIT left out: any program
    // can end any thread's message loop with it, and that is no road of ours.
    for (uint64_t msg = from; msg <= to; msg += step) {
      if (msg != WM_QUIT) PostToThreads(t, static_cast<UINT>(msg), 0, 0);
    }
  }
}

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// Waits for the stop event (or the time); true when it was set.
bool WaitForStop() {
  HANDLE stop = gArgs.count("stop") ? ::OpenEventA(SYNCHRONIZE, FALSE, gArgs["stop"].c_str()) : nullptr;
  const DWORD ms = static_cast<DWORD>(Number("seconds", 60) * 1000);
  const bool set = stop && ::WaitForSingleObject(stop, ms) == WAIT_OBJECT_0;
  if (stop) ::CloseHandle(stop);
  if (!stop) ::Sleep(ms);
  return set;
}

// The blocks at our names; what they did, as one line.
std::string Names(const std::string& block) {
  char line[256] = {};
  if (block == "pipeloop") {
    const std::wstring pipe = Wide(gArgs["pipe"]);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> connections{0};
    std::vector<std::thread> loops;
    for (int i = 0; i < 3; ++i)
      loops.emplace_back([&] {
        while (!done) {
          HANDLE h = ::CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
          if (h == INVALID_HANDLE_VALUE) continue;
          ++connections;
          ::CloseHandle(h);
        }
      });
    WaitForStop();
    done = true;
    for (auto& t : loops) t.join();
    std::snprintf(line, sizeof line, "pipeloop: %llu connections", static_cast<unsigned long long>(connections.load()));
  } else if (block == "takepipe") {
    HANDLE pipe = ::CreateNamedPipeW(Wide(gArgs["pipe"]).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, PIPE_UNLIMITED_INSTANCES, 4096, 4096,
                                     0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return "takepipe: not made " + std::to_string(::GetLastError());
    HANDLE stop = ::OpenEventA(SYNCHRONIZE, FALSE, gArgs["stop"].c_str());
    HANDLE connected = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    uint64_t heard = 0, clients = 0;
    const ULONGLONG until = ::GetTickCount64() + Number("seconds", 60) * 1000;
    while (stop && ::GetTickCount64() < until) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = connected;
      ::ResetEvent(connected);
      if (!::ConnectNamedPipe(pipe, &overlapped) && ::GetLastError() == ERROR_IO_PENDING) {
        const HANDLE waits[] = {stop, connected};
        if (::WaitForMultipleObjects(2, waits, FALSE, 1000) != WAIT_OBJECT_0 + 1) {
          ::CancelIoEx(pipe, &overlapped);
          DWORD bytes = 0;
          ::GetOverlappedResult(pipe, &overlapped, &bytes, TRUE);
          if (::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) break;
          continue;
        }
      }
      ++clients;
      char buffer[4096];
      DWORD read = 0;
      OVERLAPPED io{};
      io.hEvent = connected;
      ::ResetEvent(connected);
      if (::ReadFile(pipe, buffer, sizeof buffer, nullptr, &io) || ::GetLastError() == ERROR_IO_PENDING) {
        if (::WaitForSingleObject(connected, 2000) != WAIT_OBJECT_0) ::CancelIoEx(pipe, &io);
        if (::GetOverlappedResult(pipe, &io, &read, TRUE)) heard += read;
      }
      ::DisconnectNamedPipe(pipe);
    }
    if (stop) ::CloseHandle(stop);
    ::CloseHandle(connected);
    ::CloseHandle(pipe);
    std::snprintf(line, sizeof line, "takepipe: %llu clients, %llu bytes heard", static_cast<unsigned long long>(clients),
                  static_cast<unsigned long long>(heard));
  } else if (block == "takename") {
    HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, gArgs["mapping"].c_str());
    if (!mapping) return "takename: not made " + std::to_string(::GetLastError());
    const DWORD existed = ::GetLastError();
    if (void* view = ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 16)) {
      const DWORD self = ::GetCurrentProcessId();
      std::memcpy(view, &self, sizeof self);
      ::UnmapViewOfFile(view);
    }
    WaitForStop();
    ::CloseHandle(mapping);
    std::snprintf(line, sizeof line, "takename: held%s", existed == ERROR_ALREADY_EXISTS ? " (it existed)" : "");
  } else if (block == "ticket") {
    // A ticket as our programs hand it, "end" (command 3) with and without the window brought
    // forward, then the broadcast that would redeem it.
    const std::wstring pipe = Wide(gArgs["pipe"]);
    int answered = 0;
    for (int32_t lParam : {0, 1}) {
      HANDLE h = ::CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      const uint32_t ticket[4] = {0x5442435A, 3, static_cast<uint32_t>(lParam), 0};
      std::string packet(12, '\0');
      packet += std::string(reinterpret_cast<const char*>(ticket), sizeof ticket);
      DWORD written = 0, read = 0;
      char answer[64];
      ::WriteFile(h, packet.data(), static_cast<DWORD>(packet.size()), &written, nullptr);
      if (::ReadFile(h, answer, sizeof answer, &read, nullptr) && read > 0) ++answered;
      ::CloseHandle(h);
    }
    const auto delayed = static_cast<UINT>(Number("delayed", 0));
    for (LPARAM lParam : {LPARAM(0), LPARAM(1)}) {
      DWORD recipients = BSM_APPLICATIONS;
      ::BroadcastSystemMessageA(BSF_POSTMESSAGE | BSF_IGNORECURRENTTASK, &recipients, delayed, 3, lParam);
      ++gPosts;
    }
    std::snprintf(line, sizeof line, "ticket: %d answers from the ticket pipe, 2 broadcasts", answered);
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) gArgs[arg.substr(0, eq)] = arg.substr(eq + 1);
  }
  const std::string block = gArgs["block"];
  if (block == "pipeloop" || block == "takepipe" || block == "takename" || block == "ticket") {
    const std::string line = Names(block);
    std::FILE* out = std::fopen(gArgs["out"].c_str(), "w");
    if (!out) return 1;
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
    return 0;
  }
  std::vector<TTarget> targets;
  for (uint64_t pid : Numbers("ours")) targets.push_back({static_cast<DWORD>(pid), true, {}, {}, {}});
  for (uint64_t pid : Numbers("hooked")) targets.push_back({static_cast<DWORD>(pid), false, {}, {}, {}});
  size_t windows = 0, threads = 0;
  for (TTarget& t : targets) {
    Collect(t);
    windows += t.TopWindows.size() + t.Children.size();
    threads += t.Threads.size();
  }
  // One worker a thread of theirs that owns windows (a window's messages are served by its thread
  // alone, so a busy thread holds up only its own windows); the first also posts to the threads.
  const ULONGLONG started = ::GetTickCount64();
  std::vector<TTarget> parts;
  for (const TTarget& t : targets) {
    std::map<DWORD, TTarget> byThread;
    for (HWND w : t.TopWindows) byThread[::GetWindowThreadProcessId(w, nullptr)].TopWindows.push_back(w);
    for (HWND w : t.Children) byThread[::GetWindowThreadProcessId(w, nullptr)].Children.push_back(w);
    bool first = true;
    for (auto& [thread, part] : byThread) {
      part.Pid = t.Pid;
      part.Ours = t.Ours;
      if (first) part.Threads = t.Threads;
      first = false;
      parts.push_back(std::move(part));
    }
    if (byThread.empty()) parts.push_back(t);
  }
  std::vector<std::thread> workers;
  for (const TTarget& t : parts) workers.emplace_back([&t, &block] { Sweep(t, block); });
  for (auto& w : workers) w.join();
  std::FILE* out = std::fopen(gArgs["out"].c_str(), "w");
  if (!out) return 1;
  if (block == "list")
    for (const TTarget& t : targets)
      for (HWND w : t.TopWindows) {
        char cls[128] = {};
        ::GetClassNameA(w, cls, sizeof cls);
        std::fprintf(out, "%lu %s %lu\n", t.Pid, cls, ::GetWindowThreadProcessId(w, nullptr));
      }
  std::fprintf(out, "%s: %zu windows, %zu threads, %llu posts, %llu sends, %llu unanswered, %.1f s\n", block.c_str(), windows,
              threads, static_cast<unsigned long long>(gPosts.load()), static_cast<unsigned long long>(gSends.load()),
              static_cast<unsigned long long>(gUnanswered.load()), (::GetTickCount64() - started) / 1000.0);
  std::fclose(out);
  return 0;
}
