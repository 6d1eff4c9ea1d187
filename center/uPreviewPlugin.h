// The preview service: without desktop composition the center captures windows into bitmaps
// (PrintWindow) and paints them into the thumbnail windows of its clients on request, through the
// private messages of its message-only window "zql_PreviewServiceWindow" (see uPreviewClient).
//
// Captures run on a capture thread of the service, never on the handler thread: a source that
// answers WM_NULL and then hangs inside PrintWindow would otherwise freeze the center. A capture
// thread stuck on one source is left behind (it ends when the source answers) and that source is
// skipped until then. A source is painted only into a client window of its own process or of the
// center, since the service window takes these messages from lower integrity levels too.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "center/ControlCenterInterfaces.h"
#include "center/uPlugins.h"
#include "support/GCCollection.h"
#include "support/Handles.h"

class TCaptureThread;
struct TStuckSources;

// One captured window.
class TWindowPreviewItem : public TSimpleWindowItem {
 public:
  explicit TWindowPreviewItem(HWND window, HBRUSH background);
  ~TWindowPreviewItem() override;

  // Draws the image fitted into the rectangle (nothing until captured).
  void Draw(HDC dc, const RECT& rect);
  void SetClientWindow(HWND window) { FClientWnd.store(window); }
  HWND GetClientWindow() const { return FClientWnd.load(); }
  // Captured and both sizes above 0.
  bool HasImage();
  SIZE GetSize();

  // Capture-thread side: reads the source now. False (and the old image kept) when the source is
  // not previewable or does not answer WM_NULL within 100 ms.
  bool Capture();

 private:
  std::mutex FLock;
  TUniqueGdiObject FBitmap;  // never selected into a context outside FLock
  LONG FWidth = 0;
  LONG FHeight = 0;
  bool FCaptured = false;
  std::atomic<HWND> FClientWnd{nullptr};
  HBRUSH FBackground;
};
using TWindowPreviewItemPtr = std::shared_ptr<TWindowPreviewItem>;

class TPreviewServicePlugin : public TPlugin, public ICCWindowMessageListener, public IGCNotificationReceiver {
 public:
  TPreviewServicePlugin();
  ~TPreviewServicePlugin() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void OptionsChanged(bool flag) override;
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  // The item service.
  TWindowPreviewItemPtr GetOrCreatePreviewItem(HWND window);
  // The item of the window when it has an image.
  TWindowPreviewItemPtr FindPreviewItem(HWND window);
  // The item shown for a source: its SDI main window, last active popup, itself or an owned window.
  TWindowPreviewItemPtr FindPreviewItemForSource(HWND source);
  void SchedulePreviewCapture(HWND window, UINT delay);

  bool IsRunning() const { return FRunning; }
  HWND ServiceWindow() const { return FServiceWnd; }
  // How many items the service holds (for tests and the memory figure).
  int ItemCount();
  // Whether a capture of the window runs now; any thread may ask once the service has started.
  bool IsCapturing(HWND window) const;

  // IGCNotificationReceiver: nothing to do when an item comes or goes.
  void ItemAdded(const IGCCollectionItemPtr&) override {}
  void ItemRemoved(const IGCCollectionItemPtr&) override {}

  // Updates the service state on the handler thread (message 34168 from other threads).
  void UpdateServiceState();

 private:
  void StartPreviewService();
  void StopPreviewService();
  void ServiceWndProc(HWND window, struct TWindowMessage& message);
  LRESULT Paint(HWND source, HWND client);
  LRESULT SourceSize(HWND source);
  LRESULT IsSizeNormal(HWND source);
  void QueueCapture(const TWindowPreviewItemPtr& item);
  static BOOL CALLBACK AddPreviewableWindow(HWND window, LPARAM param) noexcept;
  static void CALLBACK WinEventProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId,
                                    DWORD thread, DWORD time) noexcept;

  bool FListening = false;
  bool FRunning = false;
  HWND FServiceWnd = nullptr;
  HBRUSH FBackground = nullptr;
  std::shared_ptr<TGCObjectCollection> FItems;
  TUniqueWinEventHook FMoveSizeHook;
  TUniqueWinEventHook FMinimizeHook;
  std::shared_ptr<TCaptureThread> FCapture;
  std::shared_ptr<TStuckSources> FStuck;
};

// Message posted to the handler window to update the service state there.
constexpr UINT kPreviewServiceStateMsg = 34168;

// Whether the client window may receive the source's image: it belongs to the source's process
// or to this process.
bool IsAllowedPreviewClient(HWND source, HWND client);

void RegisterPreviewServicePluginClass();
