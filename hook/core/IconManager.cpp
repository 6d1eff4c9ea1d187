#include "hook/core/IconManager.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

#include "hook/support/NeverFreed.h"
#include "skins/GdiPlus.h"
#include "skins/IconRoutines.h"
#include "skins/SkinText.h"
#include "support/WinFuncsPlacement.h"

// The lean Windows headers leave out the COM types the GDI+ declarations use.
#include <objidl.h>
#include <gdiplus.h>

namespace hook {

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

const char* const kStateSuffix[] = {"", "_DOWN", "_HOT", "_INACTIVE", "_INACTIVE_HOT", "_GLOW"};
const char* const kSizeSuffix[] = {"", "_SMALL", "_TIGHT"};
const char* const kPartSuffix[] = {"", "_LEFT", "_RIGHT", "_SINGLE"};

std::mutex& PoolLock() {
  static std::mutex lock;
  return lock;
}
std::shared_ptr<TIconManagerPool>& PoolSlot() {
  // Never freed: the pool's end tells the buttons and stops GDI+, not for a process that ends.
  static TNeverFreed<std::shared_ptr<TIconManagerPool>> pool;
  return *pool;
}
std::mutex& DpiLock() {
  static std::mutex lock;
  return lock;
}
std::function<int()>& DpiSource() {
  static std::function<int()> source;
  return source;
}

bool Valid(const TIconRef& icon) { return icon && icon->IsValid(); }

// Whether this process can draw the center's icon handles: the system shares them between the
// processes of a session, but Wine draws no icon handle made in another process.
bool IconUsable(uintptr_t handle) {
  ICONINFO info{};
  if (!::GetIconInfo(reinterpret_cast<HICON>(handle), &info)) return false;
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  return true;
}

}  // namespace

uintptr_t TIconManager::AddLocalIcon(const skins::TSkinIconPixels& size, const std::vector<uint32_t>& pixels) {
  TUniqueIcon icon(skins::IconFromArgb(size.Width, size.Height, pixels));
  if (!icon) return 0;
  const uintptr_t handle = reinterpret_cast<uintptr_t>(icon.get());
  FLocalIcons.push_back(std::move(icon));
  return handle;
}

std::string BackgroundIconName(TBackgroundIconIndex state, TBackgroundIconSize size) {
  return std::string("CAPTIONBUTTONBACKGROUND") + kStateSuffix[state] + kSizeSuffix[size];
}

std::string DWMBackgroundIconName(TBackgroundIconIndex state, TBackgroundIconSize size, TDWMIconPart part) {
  return BackgroundIconName(state, size) + "_DWM" + kPartSuffix[std::clamp(part, 0, 3)];
}

// ---------------------------------------------------------------------------------------------

void TIcon::Fill(uintptr_t main, uintptr_t inverted, int width, int height, int margins) {
  FHandles[iiMain] = 0;  // readers see no handle while the sizes change
  FWidth = width;
  FHeight = height;
  FMargins = margins;
  FHandles[iiInverted] = inverted;
  FHandles[iiMain] = main;
}

HICON TIcon::GetGlyph(TIconIndex index) const {
  const uintptr_t handle = FHandles[index].load();
  return reinterpret_cast<HICON>(handle ? handle : FHandles[iiMain].load());
}

// ---------------------------------------------------------------------------------------------

TIconManager::TIconManager(TIconManagerPool* pool, std::string name)
    : FPool(pool), FName(std::move(name)), FCurrentDPI(TIconManagerPool::CenterDpi()) {}

void TIconManager::AddIcon(const std::string& name, uintptr_t main, uintptr_t inverted, int width, int height,
                           int margins) {
  std::string key = Upper(name);
  auto it = FIconIndex.find(key);
  if (it != FIconIndex.end()) {
    it->second->Fill(main, inverted, width, height, margins);  // the same object stays in the list
    return;
  }
  auto icon = std::make_shared<TIcon>(main, inverted, width, height, margins);
  FIconIndex.emplace(key, icon);
  FIconList.emplace_back(std::move(key), std::move(icon));
}

TIconRef TIconManager::GetIcon(const std::string& name) const {
  const std::string key = Upper(name);
  std::shared_lock guard(FLock);
  const auto it = FIconIndex.find(key);
  return it == FIconIndex.end() ? nullptr : it->second;
}

void TIconManager::SetIconList(std::string_view text) {
  const int dpi = TIconManagerPool::CenterDpi();
  {
    std::unique_lock guard(FLock);
    if (FLoaded && text == FCurrentIconString && dpi == FCurrentDPI) return;
    FCurrentIconString.assign(text);
    FCurrentDPI = dpi;
    FLoaded = true;
  }
  LoadFromString(text);
  if (FPool) {
    if (FDesaturatedIcons) FPool->StartupGdiPlus();
    FPool->NotifySkinChanged(FName);
  }
}

void TIconManager::LoadFromString(std::string_view text) {
  std::unique_lock guard(FLock);
  for (auto& row : FBackgroundIconList)
    for (auto& icon : row) icon.reset();
  for (auto& a : FDWMBackgroundIconList)
    for (auto& b : a)
      for (auto& icon : b) icon.reset();
  for (auto& [k, icon] : FIconList) icon->Invalidate();
  FDesaturatedIcons = false;
  // Our own copies of the last text but one go now: a drawing that still holds one of the last
  // text's has had a whole load to finish.
  FRetiredLocalIcons = std::move(FLocalIcons);
  FLocalIcons.clear();
  if (text.empty()) return;

  const skins::TTextPairs pairs = skins::ReadTextPairs(text);
  std::unordered_map<std::string, std::string_view> pixels;
  const std::string_view suffix = skins::kSkinPixelsSuffix;
  for (const auto& [name, value] : pairs)
    if (name.size() > suffix.size() && Upper(std::string_view(name).substr(name.size() - suffix.size())) == suffix)
      pixels.emplace(Upper(std::string_view(name).substr(0, name.size() - suffix.size())), value);
  std::optional<bool> centerIconsUsable;
  for (const auto& [name, value] : pairs) {
    if (Upper(name) == Upper(skins::kSkinOptionsName)) {
      FDesaturatedIcons = value.find(skins::kDesaturatedIconsOption) != std::string::npos;
      continue;
    }
    // Five 4-byte fields or nothing: a record of another shape is skipped.
    const auto record = skins::ReadSkinIconRecord(value);
    if (!record) continue;
    uintptr_t main = record->Handle, inverted = record->Inverted;
    if (main && !centerIconsUsable) centerIconsUsable = IconUsable(main);
    if (centerIconsUsable == false) {
      // Our own copies where the text has the pixels (else the center's handles, all there is).
      const auto it = pixels.find(Upper(name));
      if (const auto own = it == pixels.end() ? std::nullopt : skins::ReadSkinIconPixels(it->second))
        if (const uintptr_t copy = AddLocalIcon(*own, own->Main)) {
          main = copy;
          inverted = own->Inverted.empty() ? 0 : AddLocalIcon(*own, own->Inverted);
        }
    }
    AddIcon(name, main, inverted, record->Width, record->Height, record->Margins);
  }
  auto find = [&](const std::string& key) -> TIconRef {
    const auto it = FIconIndex.find(key);
    return it == FIconIndex.end() ? nullptr : it->second;
  };
  for (int state = bgiMain; state < kButtonColorCount; ++state)
    for (int size = bgsNormal; size <= bgsTight; ++size)
      FBackgroundIconList[state][size] =
          find(BackgroundIconName(TBackgroundIconIndex(state), TBackgroundIconSize(size)));
  // Desktop composition exists from Windows Vista on: every system this library runs on.
  for (int state = bgiMain; state < kButtonColorCount; ++state)
    for (int size = bgsNormal; size <= bgsTight; ++size)
      for (int part = 0; part < 4; ++part)
        FDWMBackgroundIconList[state][size][part] =
            find(DWMBackgroundIconName(TBackgroundIconIndex(state), TBackgroundIconSize(size), part));
  for (int part = 0; part < 4; ++part) {
    TIconRef glow = find(std::string("CAPTIONBUTTONBACKGROUND_GLOW_DWM") + kPartSuffix[part]);
    FDWMBackgroundIconList[bgiGlow][bgsNormal][part] = glow;
    const int screenDpi = GetScreenDpi();
    if (Valid(glow) && FCurrentDPI > 0 && screenDpi != FCurrentDPI)
      glow->SetSize(MulDiv(glow->Width(), screenDpi, FCurrentDPI), MulDiv(glow->Height(), screenDpi, FCurrentDPI));
  }
}

TIconRef TIconManager::GetBackgroundIcon(TBackgroundIconIndex state, TBackgroundIconSize size) const {
  if (state < bgiMain || state > bgiInactiveHot) return nullptr;
  TIconRef icon;
  {
    std::shared_lock guard(FLock);
    icon = FBackgroundIconList[state][size];
    if (!Valid(icon) && state == bgiInactiveHot) icon = FBackgroundIconList[bgiHot][size];
  }
  if (!Valid(icon) && size != bgsNormal) {
    const TIconRef normal = GetBackgroundIcon(state, bgsNormal);
    if (normal) icon = normal;
  }
  return icon;
}

TIconRef TIconManager::GetDWMBackgroundIcon(TBackgroundIconIndex state, TBackgroundIconSize size,
                                            TDWMIconPart part) const {
  part = std::clamp(part, 0, 3);
  TIconRef icon;
  {
    std::shared_lock guard(FLock);
    icon = FDWMBackgroundIconList[state][size][part];
    if (!Valid(icon) && state == bgiInactiveHot) icon = FDWMBackgroundIconList[bgiHot][size][part];
  }
  if (!Valid(icon) && size != bgsNormal) {
    const TIconRef normal = GetDWMBackgroundIcon(state, bgsNormal, part);
    if (normal) icon = normal;
  }
  return icon;
}

TBackgroundIconSet TIconManager::GetBackgroundIconSetForAgent(bool composited, TBackgroundIconSize size,
                                                              TDWMIconPart part) const {
  if (composited && size == bgsSmall) part = 0;
  TBackgroundIconSet set;
  for (int state = bgiMain; state < kButtonColorCount; ++state) {
    TIconRef icon;
    if (composited) icon = GetDWMBackgroundIcon(TBackgroundIconIndex(state), size, part);
    if (!Valid(icon)) icon = GetBackgroundIcon(TBackgroundIconIndex(state), size);
    set[state] = icon;
  }
  if (composited) {
    std::shared_lock guard(FLock);
    set[bgiGlow] = FDWMBackgroundIconList[bgiGlow][bgsNormal][0];
  }
  return set;
}

// ---------------------------------------------------------------------------------------------

TIconManagerPool::TIconManagerPool() = default;

TIconManagerPool::~TIconManagerPool() {
  std::vector<std::shared_ptr<ISkinChangeSubscriber>> subscribers;
  {
    std::lock_guard guard(FSubscriberLock);
    subscribers = LiveSubscribers();
    FSubscribers.clear();
  }
  for (auto it = subscribers.rbegin(); it != subscribers.rend(); ++it) (*it)->OnDestroy();
  subscribers.clear();
  std::vector<TIconManagerRef> managers;
  {
    std::unique_lock guard(FLock);
    managers.swap(FIconManagers);
  }
  // Images that buttons still hold read as invalid from now on.
  for (auto& manager : managers) manager->LoadFromString({});
  ShutdownGdiPlus();
}

std::vector<std::shared_ptr<ISkinChangeSubscriber>> TIconManagerPool::LiveSubscribers() {
  std::vector<std::shared_ptr<ISkinChangeSubscriber>> live;
  live.reserve(FSubscribers.size());
  std::erase_if(FSubscribers, [&](const std::weak_ptr<ISkinChangeSubscriber>& weak) {
    auto subscriber = weak.lock();
    if (!subscriber) return true;
    live.push_back(std::move(subscriber));
    return false;
  });
  return live;
}

void TIconManagerPool::SetCenterDpiSource(std::function<int()> source) {
  std::lock_guard guard(DpiLock());
  DpiSource() = std::move(source);
}

int TIconManagerPool::CenterDpi() {
  std::function<int()> source;
  {
    std::lock_guard guard(DpiLock());
    source = DpiSource();
  }
  const int dpi = source ? source() : 0;
  return dpi > 0 ? dpi : GetScreenDpi();
}

void TIconManagerPool::SetIconManagerParamsString(std::string_view text) {
  std::vector<TIconManagerRef> managers;
  {
    std::shared_lock guard(FLock);
    managers = FIconManagers;
  }
  for (auto& manager : managers) manager->SetProcessed(false);
  for (const auto& [name, managerText] : skins::ReadTextPairs(text)) {
    TIconManagerRef manager = GetIconManager(name);
    if (!manager) {
      manager = std::make_shared<TIconManager>(this, name);
      std::unique_lock guard(FLock);
      FIconManagers.push_back(manager);
    }
    manager->SetIconList(managerText);
    manager->SetProcessed(true);
  }
  std::vector<std::string> dropped;
  {
    std::unique_lock guard(FLock);
    for (size_t i = FIconManagers.size(); i-- > 0;)
      if (!FIconManagers[i]->Processed()) {
        dropped.push_back(FIconManagers[i]->Name());
        // Images that buttons still hold stay alive with them; they read as invalid.
        FIconManagers[i]->LoadFromString({});
        FIconManagers.erase(FIconManagers.begin() + static_cast<ptrdiff_t>(i));
      }
  }
  for (const auto& name : dropped) NotifySkinChanged(name);
}

TIconManagerRef TIconManagerPool::GetIconManager(const std::string& name) const {
  std::shared_lock guard(FLock);
  for (const auto& manager : FIconManagers)
    if (manager->Name() == name) return manager;
  return nullptr;
}

void TIconManagerPool::NotifySkinChanged(const std::string& name) {
  std::vector<std::shared_ptr<ISkinChangeSubscriber>> subscribers;
  {
    std::lock_guard guard(FSubscriberLock);
    subscribers = LiveSubscribers();
  }
  for (auto& s : subscribers) s->OnSkinChanged(name);
}

void TIconManagerPool::Subscribe(const std::shared_ptr<ISkinChangeSubscriber>& subscriber) {
  if (!subscriber) return;
  {
    std::lock_guard guard(FSubscriberLock);
    LiveSubscribers();
    FSubscribers.push_back(subscriber);
  }
  std::vector<std::string> names;
  {
    std::shared_lock guard(FLock);
    for (const auto& manager : FIconManagers) names.push_back(manager->Name());
  }
  for (const auto& name : names) subscriber->OnSkinChanged(name);
}

void TIconManagerPool::Unsubscribe(const std::shared_ptr<ISkinChangeSubscriber>& subscriber) {
  std::lock_guard guard(FSubscriberLock);
  for (size_t i = FSubscribers.size(); i-- > 0;) {
    const auto stored = FSubscribers[i].lock();
    if (!stored || stored == subscriber) FSubscribers.erase(FSubscribers.begin() + static_cast<ptrdiff_t>(i));
  }
}

void TIconManagerPool::StartupGdiPlus() {
  int expected = 0;
  if (!FGdiplusTokenSpinLock.compare_exchange_strong(expected, 1)) return;
  if (FGdiplusToken.load() == 0) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok && token) {
      FGdiplusToken = token;
    } else {
      FGdiplusTokenSpinLock = 0;
    }
  } else {
    // A shutdown is under way: GDI+ stays off until it is done.
    FGdiplusTokenSpinLock = 0;
  }
}

void TIconManagerPool::ShutdownGdiPlus() {
  // Off first, so a drawing that checks from now on draws nothing; then the drawings already
  // under way are waited for, and only then does GDI+ end.
  int expected = 1;
  if (!FGdiplusTokenSpinLock.compare_exchange_strong(expected, 0)) return;
  while (FGdiplusUsage.load() > 0) ::Sleep(1);
  const uintptr_t token = FGdiplusToken.exchange(0);
  if (token) Gdiplus::GdiplusShutdown(token);
}

bool TIconManagerPool::IsGdiplusAvailable() const {
  return FGdiplusTokenSpinLock.load() == 1 && FGdiplusToken.load() != 0;
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<TIconManagerPool> GetIconManagerPool() {
  std::lock_guard guard(PoolLock());
  return PoolSlot();
}

void SetIconManagerPool(std::shared_ptr<TIconManagerPool> pool) {
  std::shared_ptr<TIconManagerPool> old;
  {
    std::lock_guard guard(PoolLock());
    old = std::move(PoolSlot());
    PoolSlot() = std::move(pool);
  }
  old.reset();  // outside the lock: its end tells the subscribers
}

bool DrawIconTinted(HDC dc, const RECT& rect, HICON icon, SIZE source, SIZE drawing, uint32_t fill, uint32_t tint) {
  const auto pool = GetIconManagerPool();
  if (!pool || !dc || !icon || source.cx <= 0 || source.cy <= 0) return false;
  // Counted before the check, so a shutdown between the two cannot stop GDI+ under the drawing.
  pool->AcquireGdiPlus();
  struct TRelease {
    TIconManagerPool* Pool;
    ~TRelease() { Pool->ReleaseGdiPlus(); }
  } release{pool.get()};
  if (!pool->IsGdiplusAvailable()) return false;

  // Alpha stays within 1..254.
  const uint32_t alpha = fill >> 24;
  if (alpha == 0) fill += 0x01000000u;
  if (alpha == 255) fill -= 0x01000000u;

  skins::TBitmap bitmap(source.cx, source.cy);  // 32-bit ARGB
  {
    skins::TGraphics into(&bitmap);
    HDC bitmapDc = into.GetHDC();
    if (!bitmapDc) return false;
    ::DrawIconEx(bitmapDc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    into.ReleaseHDC(bitmapDc);
  }
  // The glyph's red, green and blue scaled by the tint's channels / 255, alpha kept. Done on the
  // pixels in integers: through a colour matrix GDI+ builds round differently (single-precision
  // 51 / 255 times 255 comes out as 50), and a white glyph must show exactly the tint.
  skins::BitmapData data;
  if (bitmap.LockBits(skins::MakeRectI(0, 0, source.cx, source.cy), 3 /* read and write */,
                      0x26200A /* 32-bit ARGB */, data) != skins::Ok)
    return false;
  const uint32_t tr = (tint >> 16) & 0xFF, tg = (tint >> 8) & 0xFF, tb = tint & 0xFF;
  for (int y = 0; y < source.cy; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride);
    for (int x = 0; x < source.cx; ++x) {
      const uint32_t p = row[x];
      const uint32_t r = (((p >> 16) & 0xFF) * tr + 127) / 255, g = (((p >> 8) & 0xFF) * tg + 127) / 255,
                     b = ((p & 0xFF) * tb + 127) / 255;
      row[x] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
  }
  bitmap.UnlockBits(data);

  skins::TGraphics graphics(dc);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  skins::TSolidBrush brush(fill);
  graphics.FillRectangle(&brush, rect.left, rect.top, width, height);
  const int left = rect.left + (std::max<int>(width, drawing.cx) - drawing.cx) / 2;
  const int top = rect.top + (std::max<int>(height, drawing.cy) - drawing.cy) / 2;
  graphics.DrawImage(&bitmap, skins::MakeRectI(left, top, drawing.cx, drawing.cy), 0, 0, source.cx, source.cy,
                     skins::UnitPixel, nullptr);
  return true;
}

}  // namespace hook
