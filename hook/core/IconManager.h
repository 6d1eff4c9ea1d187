// The images the caption buttons draw: the center's skin text read into one manager per skin.
// The icon handles belong to the center (session-wide user objects); this side only draws them,
// except where the system cannot draw another process's icons: there the manager makes its own
// from the pixels the text carries beside each record, and keeps them for one more load.
// Managers and their images are shared: a caption button that holds an image keeps it (and its
// manager) alive while a new skin text is applied or the manager is dropped on another thread;
// an image of a reloaded skin is refilled in place, one that went away reads as invalid.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hook/core/ColorScheme.h"
#include "support/Handles.h"

namespace skins {
struct TSkinIconPixels;
}

namespace hook {

enum TIconIndex { iiMain = 0, iiInverted = 1 };
enum TBackgroundIconIndex { bgiMain = 0, bgiPressed, bgiHot, bgiInactive, bgiInactiveHot, bgiGlow };
constexpr int kButtonColorCount = 5;  // bgiMain..bgiInactiveHot
enum TBackgroundIconSize { bgsNormal = 0, bgsSmall, bgsTight };
// 0 a button inside a group, 1 "_LEFT", 2 "_RIGHT", 3 "_SINGLE".
using TDWMIconPart = int;

// One image of a skin text. Never owns its handles.
class TIcon {
 public:
  TIcon() = default;
  TIcon(uintptr_t main, uintptr_t inverted, int width, int height, int margins) { Fill(main, inverted, width, height, margins); }
  void Fill(uintptr_t main, uintptr_t inverted, int width, int height, int margins);
  void Invalidate() { Fill(0, 0, 0, 0, 0); }
  bool IsValid() const { return FHandles[iiMain].load() != 0; }
  HICON Handle(TIconIndex index) const { return reinterpret_cast<HICON>(FHandles[index].load()); }
  // The handle of that index, or the main handle when that one is 0.
  HICON GetGlyph(TIconIndex index) const;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Margins() const { return FMargins; }
  void SetSize(int width, int height) { FWidth = width; FHeight = height; }

 private:
  std::atomic<uintptr_t> FHandles[2] = {0, 0};
  std::atomic<int> FWidth = 0, FHeight = 0, FMargins = 0;
};
using TIconRef = std::shared_ptr<TIcon>;

// bgiMain..bgiGlow; entries may be null or invalid.
using TBackgroundIconSet = std::array<TIconRef, 6>;

class ISkinChangeSubscriber {
 public:
  virtual ~ISkinChangeSubscriber() = default;
  virtual void OnSkinChanged(const std::string& name) = 0;
  virtual void OnDestroy() = 0;
};

class TIconManagerPool;

// The images of one skin ("" the center's default skin).
class TIconManager {
 public:
  TIconManager(TIconManagerPool* pool, std::string name);
  const std::string& Name() const { return FName; }

  // Applies a manager text; nothing happens for the text applied last at the same center DPI.
  void SetIconList(std::string_view text);
  // Reads the text: every image is invalidated first (the objects stay), then refilled.
  void LoadFromString(std::string_view text);
  void AddIcon(const std::string& name, uintptr_t main, uintptr_t inverted, int width, int height, int margins);
  TIconRef GetIcon(const std::string& name) const;
  TIconRef GetMainBackgroundIcon(TBackgroundIconSize size) const { return GetBackgroundIcon(bgiMain, size); }
  TIconRef GetBackgroundIcon(TBackgroundIconIndex state, TBackgroundIconSize size) const;
  TIconRef GetDWMBackgroundIcon(TBackgroundIconIndex state, TBackgroundIconSize size, TDWMIconPart part) const;
  TBackgroundIconSet GetBackgroundIconSetForAgent(bool composited, TBackgroundIconSize size, TDWMIconPart part) const;
  bool DesaturatedIcons() const { return FDesaturatedIcons; }
  // Marks used while the pool applies a text.
  bool Processed() const { return FProcessed; }
  void SetProcessed(bool value) { FProcessed = value; }

 private:
  TIconManagerPool* FPool;  // the pool outlives its managers' use through it
  std::string FName;
  mutable std::shared_mutex FLock;
  std::vector<std::pair<std::string, TIconRef>> FIconList;  // by upper-case name
  std::unordered_map<std::string, TIconRef> FIconIndex;     // the same images by name
  std::string FCurrentIconString;
  int FCurrentDPI = 0;
  bool FLoaded = false;
  bool FProcessed = false;
  std::atomic<bool> FDesaturatedIcons = false;
  TIconRef FBackgroundIconList[kButtonColorCount][3];
  // Our own icons made from the text's pixels (this load's and the one's before).
  std::vector<TUniqueIcon> FLocalIcons, FRetiredLocalIcons;
  uintptr_t AddLocalIcon(const skins::TSkinIconPixels& size, const std::vector<uint32_t>& pixels);
  TIconRef FDWMBackgroundIconList[6][3][4];
};
using TIconManagerRef = std::shared_ptr<TIconManager>;

class TIconManagerPool {
 public:
  TIconManagerPool();
  ~TIconManagerPool();
  TIconManagerPool(const TIconManagerPool&) = delete;
  TIconManagerPool& operator=(const TIconManagerPool&) = delete;

  // The whole skin text of the center: (skin name, manager text) pairs.
  void SetIconManagerParamsString(std::string_view text);
  TIconManagerRef GetIconManager(const std::string& name) const;
  void NotifySkinChanged(const std::string& name);
  void Subscribe(const std::shared_ptr<ISkinChangeSubscriber>& subscriber);
  void Unsubscribe(const std::shared_ptr<ISkinChangeSubscriber>& subscriber);

  // GDI+ is started once, on demand; drawings count themselves, and shutdown waits for them.
  void StartupGdiPlus();
  void ShutdownGdiPlus();
  bool IsGdiplusAvailable() const;
  void AcquireGdiPlus() { FGdiplusUsage.fetch_add(1); }
  void ReleaseGdiPlus() { FGdiplusUsage.fetch_sub(1); }

  // The center's screen DPI when it wrote the text (from the service mapping); the screen's own
  // DPI until a source is set.
  static void SetCenterDpiSource(std::function<int()> source);
  static int CenterDpi();

 private:
  mutable std::shared_mutex FLock;
  std::vector<TIconManagerRef> FIconManagers;
  // Held weakly: a subscriber (a caption-button trigger) lives with its window's extender, on its
  // window's thread; the pool, dropped on the messenger thread, must neither keep it alive nor be
  // the one that destroys it there.
  std::vector<std::weak_ptr<ISkinChangeSubscriber>> FSubscribers;
  std::mutex FSubscriberLock;
  // The live subscribers, expired ones dropped (the lock is held).
  std::vector<std::shared_ptr<ISkinChangeSubscriber>> LiveSubscribers();
  std::atomic<int> FGdiplusTokenSpinLock = 0;
  std::atomic<uintptr_t> FGdiplusToken = 0;
  std::atomic<int> FGdiplusUsage = 0;
};

// The process's pool (set by the rule dispatcher); null before it is made and after the end.
std::shared_ptr<TIconManagerPool> GetIconManagerPool();
void SetIconManagerPool(std::shared_ptr<TIconManagerPool> pool);

// The names the skin text gives the backgrounds.
std::string BackgroundIconName(TBackgroundIconIndex state, TBackgroundIconSize size);
std::string DWMBackgroundIconName(TBackgroundIconIndex state, TBackgroundIconSize size, TDWMIconPart part);

// Draws the glyph in the tint colour (RGB, red in bits 16-23) over the rectangle filled with the
// fill colour (ARGB, alpha kept within 1..254), centred when the rectangle is larger. Nothing is
// drawn (false) without the process's pool or GDI+.
bool DrawIconTinted(HDC dc, const RECT& rect, HICON icon, SIZE source, SIZE drawing, uint32_t fill, uint32_t tint);

}  // namespace hook
