#include "center/uPreviewPlugin.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "objectmodel/uPreviewClient.h"
#include "support/GeneralClasses.h"
#include "support/DwmApi.h"
#include "support/SharedIdentifiers.h"
#include "support/UtilityWindows.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

// The plugin the WinEvent callback reaches, while the application runs.
std::mutex gItemServiceLock;
std::weak_ptr<TPreviewServicePlugin> gItemService;

std::shared_ptr<TPreviewServicePlugin> ItemService() {
  std::lock_guard lock(gItemServiceLock);
  return gItemService.lock();
}
void SetItemService(const std::shared_ptr<TPreviewServicePlugin>& plugin) {
  std::lock_guard lock(gItemServiceLock);
  gItemService = plugin;
}

// A capture that takes longer than this leaves its thread behind.
constexpr ULONGLONG kStuckCaptureMs = 1000;
constexpr UINT kNewWindowCaptureDelay = 2000;
constexpr UINT kClientCaptureDelay = 50;

uint32_t WindowHash(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// Sizes of a capture: at most the virtual screen, and at most what a signed 16-bit half holds.
LONG ClampCaptureLength(LONG length, int metric) {
  LONG limit = ::GetSystemMetrics(metric);
  if (limit <= 0 || limit > 0x7FFF) limit = 0x7FFF;
  return length > limit ? limit : length;
}

}  // namespace

// ---- The capture threads

// Windows whose capture is stuck on a thread left behind; shared by all capture threads.
struct TStuckSources {
  std::mutex Lock;
  std::set<HWND> Windows;
  bool Has(HWND window) {
    std::lock_guard lock(Lock);
    return Windows.count(window) != 0;
  }
};

class TCaptureThread {
 public:
  explicit TCaptureThread(std::shared_ptr<TStuckSources> stuck) : FState(std::make_shared<TState>()) {
    FState->Stuck = std::move(stuck);
    FState->Exited.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    FThread = std::thread([state = FState] { Run(state); });
  }
  ~TCaptureThread() { Stop(2000); }

  void Queue(const TWindowPreviewItemPtr& item) {
    {
      std::lock_guard lock(FState->Lock);
      for (const auto& queued : FState->Items)
        if (queued == item) return;
      FState->Items.push_back(item);
    }
    FState->Wake.notify_one();
  }
  // The window whose capture has run for longer than the limit, else null.
  HWND StuckWindow() {
    std::lock_guard lock(FState->Lock);
    if (!FState->Busy || ::GetTickCount64() - FState->BusySince < kStuckCaptureMs) return nullptr;
    return FState->Busy;
  }
  // Ends the thread; one that does not end within the time is left to end by itself.
  void Stop(DWORD waitMs) {
    if (!FThread.joinable()) return;
    {
      std::lock_guard lock(FState->Lock);
      FState->Stopping = true;
      FState->Items.clear();
    }
    FState->Wake.notify_one();
    if (::WaitForSingleObject(FState->Exited.get(), waitMs) == WAIT_OBJECT_0)
      FThread.join();
    else
      FThread.detach();
  }

 private:
  struct TState {
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<TWindowPreviewItemPtr> Items;
    bool Stopping = false;
    HWND Busy = nullptr;
    ULONGLONG BusySince = 0;
    std::shared_ptr<TStuckSources> Stuck;
    TUniqueHandle Exited;
  };

  static void Run(std::shared_ptr<TState> state) noexcept {
    try {
      for (;;) {
        TWindowPreviewItemPtr item;
        {
          std::unique_lock lock(state->Lock);
          state->Wake.wait(lock, [&] { return state->Stopping || !state->Items.empty(); });
          if (state->Stopping) break;
          item = std::move(state->Items.front());
          state->Items.pop_front();
          state->Busy = item->GetHandle();
          state->BusySince = ::GetTickCount64();
        }
        const HWND source = item->GetHandle();
        if (!state->Stuck->Has(source)) {
          {
            std::lock_guard lock(state->Stuck->Lock);
            state->Stuck->Windows.insert(source);
          }
          item->Capture();
          std::lock_guard lock(state->Stuck->Lock);
          state->Stuck->Windows.erase(source);
        }
        std::lock_guard lock(state->Lock);
        state->Busy = nullptr;
      }
    } catch (...) {
      // A failed capture ends the thread; the service starts another when it needs one.
    }
    ::SetEvent(state->Exited.get());
  }

  std::shared_ptr<TState> FState;
  std::thread FThread;
};

// ---- TWindowPreviewItem

TWindowPreviewItem::TWindowPreviewItem(HWND window, HBRUSH background)
    : TSimpleWindowItem(window), FBackground(background) {}

TWindowPreviewItem::~TWindowPreviewItem() = default;

bool TWindowPreviewItem::HasImage() {
  std::lock_guard lock(FLock);
  return FCaptured && FWidth > 0 && FHeight > 0;
}

SIZE TWindowPreviewItem::GetSize() {
  std::lock_guard lock(FLock);
  return SIZE{FWidth, FHeight};
}

bool TWindowPreviewItem::Capture() {
  const HWND source = GetHandle();
  if (!IsPreviewableWindow(source)) return false;
  DWORD_PTR ignored = 0;
  if (!::SendMessageTimeoutA(source, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 100, &ignored)) return false;
  const bool clientOnly = IsWindowsVersionAtLeast(6, 0);
  RECT rect{};
  if (clientOnly ? !::GetClientRect(source, &rect) : !::GetWindowRect(source, &rect)) return false;
  const LONG width = ClampCaptureLength(rect.right - rect.left, SM_CXVIRTUALSCREEN);
  const LONG height = ClampCaptureLength(rect.bottom - rect.top, SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0) return false;

  HDC screen = ::GetDC(nullptr);
  if (!screen) return false;
  HDC memory = ::CreateCompatibleDC(screen);
  TUniqueGdiObject bitmap(::CreateCompatibleBitmap(screen, width, height));
  ::ReleaseDC(nullptr, screen);
  if (!memory) return false;
  if (!bitmap) {
    ::DeleteDC(memory);
    return false;
  }
  HGDIOBJ old = ::SelectObject(memory, bitmap.get());
  if (::GetWindowLongPtrA(source, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) ::SetLayout(memory, LAYOUT_RTL);
  const bool captured = DynPrintWindow(source, memory, clientOnly ? PW_CLIENTONLY : 0) != FALSE;
  if (captured) {
    // Outside a window region the image holds whatever lay behind: the gradient instead.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    const int kind = ::GetWindowRgn(source, region);
    if (kind == SIMPLEREGION || kind == COMPLEXREGION) {
      if (clientOnly) {
        RECT window{};
        POINT origin{0, 0};
        ::GetWindowRect(source, &window);
        ::ClientToScreen(source, &origin);
        ::OffsetRgn(region, window.left - origin.x, window.top - origin.y);
      }
      HRGN outside = ::CreateRectRgn(0, 0, width, height);
      ::CombineRgn(outside, outside, region, RGN_DIFF);
      ::SelectClipRgn(memory, outside);
      FillGradientRect(memory, RECT{0, 0, width, height}, 176, 255);
      ::SelectClipRgn(memory, nullptr);
      ::DeleteObject(outside);
    }
    ::DeleteObject(region);
  }
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  if (!captured) return false;
  {
    std::lock_guard lock(FLock);
    FBitmap = std::move(bitmap);
    FWidth = width;
    FHeight = height;
    FCaptured = true;
  }
  if (HWND client = FClientWnd.load(); client && ::IsWindow(client)) ::InvalidateRect(client, nullptr, FALSE);
  ::RedrawWindow(source, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return true;
}

void TWindowPreviewItem::Draw(HDC dc, const RECT& rect) {
  std::lock_guard lock(FLock);
  if (!FCaptured || !FBitmap || FWidth <= 0 || FHeight <= 0) return;
  FillGradientRect(dc, rect, 176, 255);
  RECT dest = rect;
  const LONG dw = rect.right - rect.left, dh = rect.bottom - rect.top;
  if (dw <= 0 || dh <= 0) return;
  if (int64_t{dw} * FHeight > int64_t{dh} * FWidth) {
    const LONG narrowed = static_cast<LONG>(int64_t{dh} * FWidth / FHeight);
    dest.left += (dw - narrowed) / 2;
    dest.right = dest.left + narrowed;
  }
  HDC memory = ::CreateCompatibleDC(dc);
  if (!memory) return;
  if (::GetLayout(dc) & LAYOUT_RTL) ::SetLayout(memory, LAYOUT_RTL);
  HGDIOBJ old = ::SelectObject(memory, FBitmap.get());
  const int oldMode = ::SetStretchBltMode(dc, HALFTONE);
  ::SetBrushOrgEx(dc, 0, 0, nullptr);
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  const HWND source = GetHandle();
  if ((::GetWindowLongPtrA(source, GWL_EXSTYLE) & WS_EX_LAYERED) &&
      CallGetLayeredWindowAttributes(source, &key, &alpha, &flags) && (flags & LWA_COLORKEY)) {
    ::TransparentBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, memory, 0, 0, FWidth,
                     FHeight, key);
  } else {
    ::StretchBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, memory, 0, 0, FWidth,
                 FHeight, SRCCOPY);
  }
  ::SetStretchBltMode(dc, oldMode);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

// ---- TPreviewServicePlugin

bool IsAllowedPreviewClient(HWND source, HWND client) {
  if (!client || !::IsWindow(client) || !source || !::IsWindow(source)) return false;
  DWORD clientProcess = 0, sourceProcess = 0;
  ::GetWindowThreadProcessId(client, &clientProcess);
  ::GetWindowThreadProcessId(source, &sourceProcess);
  return clientProcess != 0 && (clientProcess == sourceProcess || clientProcess == ::GetCurrentProcessId());
}

TPreviewServicePlugin::TPreviewServicePlugin() {
  FTypeName = "PreviewServicePlugin";
}

TPreviewServicePlugin::~TPreviewServicePlugin() {
  StopPreviewService();
}

void TPreviewServicePlugin::Init(const IBOMObjectOwnerPtr& owner) {
  TPlugin::Init(owner);
  if (!IsInitialized() || !FApplication) return;
  if (auto self = std::dynamic_pointer_cast<ICCWindowMessageListener>(Self())) {
    FApplication->AddWindowMessageListener(self);
    FListening = true;
  }
}

void TPreviewServicePlugin::Done() {
  if (FListening && FApplication) FApplication->RemoveWindowMessageListener(this);
  FListening = false;
  {
    std::lock_guard lock(gItemServiceLock);
    if (gItemService.lock().get() == this) gItemService.reset();
  }
  StopPreviewService();
  TPlugin::Done();
}

void TPreviewServicePlugin::OptionsChanged(bool flag) {
  TPlugin::OptionsChanged(flag);
  if (!flag)
    if (HWND handler = GetHandlerWindow()) ::PostMessageA(handler, kPreviewServiceStateMsg, 0, 0);
}

int TPreviewServicePlugin::HandleMessage(int32_t commandCode, const std::string&, std::string&) {
  switch (commandCode) {
    case kAppEventConfigurationReloaded:
    case kAppEventClosing:
    case kAppEventSuspended:
    case kAppEventResumed:
    case kAppEventStarted:
      break;
    default:
      return 0;
  }
  if (commandCode == kAppEventResumed || commandCode == kAppEventStarted)
    SetItemService(std::dynamic_pointer_cast<TPreviewServicePlugin>(Self()));
  else if (commandCode == kAppEventClosing || commandCode == kAppEventSuspended)
    SetItemService(nullptr);
  auto application = FApplication;
  if (application && application->IsHandlerThread())
    UpdateServiceState();
  else if (HWND handler = GetHandlerWindow())
    ::PostMessageA(handler, kPreviewServiceStateMsg, 0, 0);
  return 1;
}

void TPreviewServicePlugin::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
  if (message == RegisterSharedMessages().WinEventMessage) {
    if (wParam != EVENT_OBJECT_CREATE && wParam != EVENT_OBJECT_SHOW) return;
    HWND window = reinterpret_cast<HWND>(lParam);
    if (FRunning && IsPreviewableWindow(window)) SchedulePreviewCapture(window, kNewWindowCaptureDelay);
    return;
  }
  if ((message == kPreviewServiceStateMsg || message == WM_DWMCOMPOSITIONCHANGED) && FOptions) UpdateServiceState();
}

void TPreviewServicePlugin::UpdateServiceState() {
  const bool running = IsActive() && ItemService().get() == this &&
                       GetOption("Enabled", Variant(false)).ToBooleanDef(false) && !IsCompositionEnabled();
  if (running)
    StartPreviewService();
  else
    StopPreviewService();
}

BOOL CALLBACK TPreviewServicePlugin::AddPreviewableWindow(HWND window, LPARAM param) noexcept {
  try {
    if (IsPreviewableWindow(window)) reinterpret_cast<TPreviewServicePlugin*>(param)->GetOrCreatePreviewItem(window);
  } catch (...) {
    // One window less in the first round; its events bring it later.
  }
  return TRUE;
}

void TPreviewServicePlugin::StartPreviewService() {
  FRunning = true;
  if (FServiceWnd) return;
  static std::once_flag filter;
  std::call_once(filter, [] {
    for (UINT message = kPreviewSetClientMsg; message <= kPreviewSizeMsg; ++message)
      CallChangeWindowMessageFilter(message, MSGFLT_ADD);
  });
  FBackground = ::GetSysColorBrush(COLOR_BACKGROUND);
  if (!FItems) {
    FItems = std::make_shared<TGCObjectCollection>();
    FItems->SetNotificationReceiver(std::dynamic_pointer_cast<IGCNotificationReceiver>(Self()));
  }
  if (!FStuck) FStuck = std::make_shared<TStuckSources>();
  if (!FCapture) FCapture = std::make_shared<TCaptureThread>(FStuck);
  FServiceWnd = CreateUtilityWindow(HWND_MESSAGE, kPreviewServiceWindowClass, WS_POPUP,
                                    MakeWindowMethod<&TPreviewServicePlugin::ServiceWndProc>(this), WS_EX_TOOLWINDOW);
  ::EnumWindows(AddPreviewableWindow, reinterpret_cast<LPARAM>(this));
  FMoveSizeHook.reset(::SetWinEventHook(EVENT_SYSTEM_MOVESIZEEND, EVENT_SYSTEM_MOVESIZEEND, nullptr, WinEventProc, 0,
                                        0, WINEVENT_OUTOFCONTEXT));
  FMinimizeHook.reset(::SetWinEventHook(EVENT_SYSTEM_MINIMIZEEND, EVENT_SYSTEM_MINIMIZEEND, nullptr, WinEventProc, 0,
                                        0, WINEVENT_OUTOFCONTEXT));
}

void TPreviewServicePlugin::StopPreviewService() {
  FRunning = false;
  FMoveSizeHook.reset();
  FMinimizeHook.reset();
  DestroyUtilityWindow(FServiceWnd);
  if (FCapture) {
    FCapture->Stop(1000);
    FCapture.reset();
  }
  if (FItems) {
    FItems->Done();
    FItems->Clear();
    FItems.reset();
  }
}

void CALLBACK TPreviewServicePlugin::WinEventProc(HWINEVENTHOOK, DWORD, HWND window, LONG objectId, LONG childId,
                                                  DWORD, DWORD) noexcept {
  try {
    if (objectId != 0 || childId != 0) return;
    auto service = ItemService();
    if (service && service->FRunning && IsPreviewableWindow(window))
      service->SchedulePreviewCapture(window, kNewWindowCaptureDelay);
  } catch (...) {
  }
}

bool TPreviewServicePlugin::IsCapturing(HWND window) const {
  return FStuck && FStuck->Has(window);
}

int TPreviewServicePlugin::ItemCount() {
  return FItems ? FItems->GetCount() : 0;
}

TWindowPreviewItemPtr TPreviewServicePlugin::FindPreviewItem(HWND window) {
  if (!FItems || !window) return nullptr;
  FItems->Lock();
  TWindowPreviewItemPtr found;
  for (int i = 0, n = FItems->GetCount(); i < n && !found; ++i)
    if (auto item = std::dynamic_pointer_cast<TWindowPreviewItem>(FItems->GetItem(i)); item && item->GetHandle() == window)
      found = item;
  FItems->Unlock();
  return found && found->HasImage() ? found : nullptr;
}

TWindowPreviewItemPtr TPreviewServicePlugin::FindPreviewItemForSource(HWND source) {
  if (!FItems || !source) return nullptr;
  HWND window = source;
  if (HWND main = GetSdiMainWindow(source)) window = main;
  if (HWND popup = ::GetLastActivePopup(window); popup && popup != window)
    if (auto item = FindPreviewItem(popup)) return item;
  if (auto item = FindPreviewItem(window)) return item;
  FItems->Lock();
  TWindowPreviewItemPtr found;
  for (int i = 0, n = FItems->GetCount(); i < n && !found; ++i) {
    auto item = std::dynamic_pointer_cast<TWindowPreviewItem>(FItems->GetItem(i));
    if (!item) continue;
    HWND owned = item->GetHandle();
    if (::IsWindowVisible(owned) && !(::GetWindowLongPtrA(owned, GWL_STYLE) & WS_CHILD) && IsOwnedBy(owned, window) &&
        item->HasImage())
      found = item;
  }
  FItems->Unlock();
  return found;
}

TWindowPreviewItemPtr TPreviewServicePlugin::GetOrCreatePreviewItem(HWND window) {
  if (!FItems || !window || !::IsWindow(window)) return nullptr;
  FItems->Lock();
  TWindowPreviewItemPtr item;
  try {
    for (int i = 0, n = FItems->GetCount(); i < n && !item; ++i)
      if (auto existing = std::dynamic_pointer_cast<TWindowPreviewItem>(FItems->GetItem(i));
          existing && existing->GetHandle() == window)
        item = existing;
    if (item) {
      QueueCapture(item);
    } else {
      item = std::make_shared<TWindowPreviewItem>(window, FBackground);
      IGCCollectionItemPtr added;
      FItems->Add(item, WindowHash(window), added);
      if (IsPreviewableWindow(window)) SchedulePreviewCapture(window, kNewWindowCaptureDelay);
    }
  } catch (...) {
    FItems->Unlock();
    throw;
  }
  FItems->Unlock();
  return item;
}

void TPreviewServicePlugin::QueueCapture(const TWindowPreviewItemPtr& item) {
  if (!FCapture) return;
  // A capture thread stuck on one source is left to finish by itself; that source stays marked
  // as stuck (and is skipped) until then, and a fresh thread takes the other captures.
  if (FCapture->StuckWindow()) {
    FCapture->Stop(0);
    FCapture = std::make_shared<TCaptureThread>(FStuck);
  }
  FCapture->Queue(item);
}

void TPreviewServicePlugin::SchedulePreviewCapture(HWND window, UINT delay) {
  if (!FServiceWnd) return;
  if (delay == 0)
    ::PostMessageA(FServiceWnd, WM_TIMER, reinterpret_cast<WPARAM>(window), 0);
  else
    ::SetTimer(FServiceWnd, reinterpret_cast<UINT_PTR>(window), delay, nullptr);
}

LRESULT TPreviewServicePlugin::Paint(HWND source, HWND client) {
  if (!IsAllowedPreviewClient(source, client)) return 0;
  RECT rect{};
  ::GetClientRect(client, &rect);
  HWND target = client;
  HWND parent = ::GetAncestor(client, GA_PARENT);
  const bool intoParent = (::GetWindowLongPtrA(client, GWL_STYLE) & WS_CHILD) && parent && parent != ::GetDesktopWindow();
  if (intoParent) {
    // The parent must be the client's own too: it is what gets painted.
    if (!IsAllowedPreviewClient(source, parent)) return 0;
    ::MapWindowPoints(client, parent, reinterpret_cast<POINT*>(&rect), 2);
    target = parent;
  }
  const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return 1;
  HDC dc = ::GetDC(target);
  if (!dc) return 0;
  if (intoParent) ::IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
  // Drawn off-screen first so that the thumbnail never flickers through the gradient.
  HDC memory = ::CreateCompatibleDC(dc);
  HBITMAP buffer = memory ? ::CreateCompatibleBitmap(dc, width, height) : nullptr;
  HDC drawDc = buffer ? memory : dc;
  HGDIOBJ old = buffer ? ::SelectObject(memory, buffer) : nullptr;
  const RECT local = buffer ? RECT{0, 0, width, height} : rect;
  if (auto item = FindPreviewItemForSource(source)) {
    item->Draw(drawDc, local);
  } else {
    FillGradientRect(drawDc, local, 176, 255);
    DWORD_PTR ignored = 0;
    const bool answers =
        ::IsWindow(source) && !IsWindowHung(source) &&
        ::SendMessageTimeoutA(source, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 100, &ignored) != 0;
    if (HICON icon = GetWindowBigIcon(source, answers)) {
      int size = ::GetSystemMetrics(SM_CXICON);
      while (size > 1 && (size > width || size > height)) size /= 2;
      ::DrawIconEx(drawDc, local.left + (width - size) / 2, local.top + (height - size) / 2, icon, size, size, 0,
                   nullptr, DI_NORMAL);
    }
  }
  if (buffer) {
    ::BitBlt(dc, rect.left, rect.top, width, height, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteObject(buffer);
  }
  if (memory) ::DeleteDC(memory);
  ::ReleaseDC(target, dc);
  return 1;
}

LRESULT TPreviewServicePlugin::SourceSize(HWND source) {
  LONG width = 0, height = 0;
  if (auto item = FindPreviewItemForSource(source)) {
    const SIZE size = item->GetSize();
    width = size.cx;
    height = size.cy;
  } else if (source && ::IsWindow(source)) {
    HWND popup = ::GetLastActivePopup(source);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (::GetWindowPlacement(popup ? popup : source, &placement)) {
      if (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED)) {
        width = ::GetSystemMetrics(SM_CXMAXIMIZED);
        height = ::GetSystemMetrics(SM_CYMAXIMIZED);
      } else {
        width = placement.rcNormalPosition.right - placement.rcNormalPosition.left;
        height = placement.rcNormalPosition.bottom - placement.rcNormalPosition.top;
      }
    }
  }
  if (width <= 0 || height <= 0) {
    width = 50;
    height = 40;
  }
  width = width > 0x7FFF ? 0x7FFF : width;
  height = height > 0x7FFF ? 0x7FFF : height;
  return static_cast<LRESULT>(MAKELONG(width, height));
}

LRESULT TPreviewServicePlugin::IsSizeNormal(HWND source) {
  if (FindPreviewItemForSource(source)) return 1;
  WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
  if (!source || !::GetWindowPlacement(source, &placement)) return 0;
  const RECT& r = placement.rcNormalPosition;
  return r.right > r.left && r.bottom > r.top ? 1 : 0;
}

void TPreviewServicePlugin::ServiceWndProc(HWND window, TWindowMessage& message) {
  const HWND source = reinterpret_cast<HWND>(message.WParam);
  switch (message.Msg) {
    case WM_TIMER:
      ::KillTimer(window, message.WParam);
      if (::IsWindow(source)) GetOrCreatePreviewItem(source);
      return;
    case kPreviewSetClientMsg: {
      const HWND client = reinterpret_cast<HWND>(message.LParam);
      if (!IsAllowedPreviewClient(source, client)) return;
      if (auto item = GetOrCreatePreviewItem(source)) item->SetClientWindow(client);
      return;
    }
    case kPreviewForgetClientMsg:
      if (auto item = GetOrCreatePreviewItem(source)) item->SetClientWindow(nullptr);
      return;
    case kPreviewCaptureSoonMsg: {
      if (!::IsWindow(source)) return;
      HWND target = source;
      if (message.LParam) {
        if (auto item = FindPreviewItemForSource(source))
          target = item->GetHandle();
        else if (HWND popup = ::GetLastActivePopup(source))
          target = popup;
      }
      SchedulePreviewCapture(target, kClientCaptureDelay);
      return;
    }
    case kPreviewPaintMsg:
      message.Result = Paint(source, reinterpret_cast<HWND>(message.LParam));
      return;
    case kPreviewSizeMsg:
      message.Result = SourceSize(source);
      return;
    case kPreviewIsSizeNormalMsg:
      message.Result = IsSizeNormal(source);
      return;
    default:
      message.Result = ::DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
  }
}

void RegisterPreviewServicePluginClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TPreviewServicePlugin>("PreviewServicePlugin"); });
}
