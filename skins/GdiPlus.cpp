#include "skins/GdiPlus.h"

// The lean Windows headers leave out the COM types the GDI+ declarations use.
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "support/DibInfo.h"

namespace skins {

namespace G = Gdiplus::DllExports;

namespace {

// The native handle registry: one per module, guarded by a lock of this module only. (A named
// lock would let any process of the session that opens it hold every wrapper here forever.)
struct HandleNode {
  void* handle;
  size_t count;
};

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::vector<HandleNode>& Registry() {
  static std::vector<HandleNode> nodes;
  return nodes;
}

// Counts the handle down; true when this was its last reference.
bool Release(void* handle) {
  std::lock_guard guard(RegistryLock());
  auto& nodes = Registry();
  auto it = std::find_if(nodes.begin(), nodes.end(), [&](const HandleNode& n) { return n.handle == handle; });
  if (it == nodes.end()) return false;
  if (--it->count > 0) return false;
  nodes.erase(it);
  return true;
}

void AddRef(void* handle) {
  std::lock_guard guard(RegistryLock());
  auto& nodes = Registry();
  auto it = std::find_if(nodes.begin(), nodes.end(), [&](const HandleNode& n) { return n.handle == handle; });
  if (it != nodes.end())
    ++it->count;
  else
    nodes.push_back({handle, 1});
}

template <typename T>
T* Native(const TGdiplusBase* object) {
  return object ? static_cast<T*>(object->GetHandle()) : nullptr;
}

}  // namespace

size_t GdiplusHandleCount() {
  std::lock_guard guard(RegistryLock());
  return Registry().size();
}

TRectI MakeRectI(int x, int y, int width, int height) { return TRectI{x, y, width, height}; }

TGpColor ColorToARGB(int32_t color) {
  uint32_t value = color < 0 ? ::GetSysColor(color & 0xFF) : static_cast<uint32_t>(color);
  return 0xFF000000u | ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

// ---------------------------------------------------------------------------------------------

TGdiplusBase::TGdiplusBase(Status status, void* handle) : FLastResult(status) {
  if (handle) AddRef(handle);
  FHandle = handle;
}

TGdiplusBase::~TGdiplusBase() {
  // Derived parts are gone here, so each class disposes in its own destructor; this only drops
  // a reference that a class without one left behind.
  if (FHandle) Release(FHandle);
}

void TGdiplusBase::SetHandle(void* handle) {
  if (handle == FHandle) return;
  if (FHandle && Release(FHandle)) DisposeHandle(FHandle);
  if (handle) AddRef(handle);
  FHandle = handle;
}

// ---------------------------------------------------------------------------------------------

namespace {
void* CreateAttributes(int& status) {
  Gdiplus::GpImageAttributes* handle = nullptr;
  status = G::GdipCreateImageAttributes(&handle);
  return status == Ok ? handle : nullptr;
}
}  // namespace

TImageAttributes::TImageAttributes() : TGdiplusBase(Ok, nullptr) {
  int status = 0;
  void* handle = CreateAttributes(status);
  Track(status);
  SetHandle(handle);
}

void TImageAttributes::DisposeHandle(void* handle) const {
  G::GdipDisposeImageAttributes(static_cast<Gdiplus::GpImageAttributes*>(handle));
}

std::shared_ptr<TImageAttributes> TImageAttributes::Clone() {
  Gdiplus::GpImageAttributes* copy = nullptr;
  const int status = Track(G::GdipCloneImageAttributes(Native<Gdiplus::GpImageAttributes>(this), &copy));
  auto result = std::make_shared<TImageAttributes>(static_cast<Status>(status), nullptr);
  result->SetHandle(status == Ok ? copy : nullptr);
  return result;
}

Status TImageAttributes::SetColorMatrix(const ColorMatrix& matrix, int flags, int adjustType) {
  Gdiplus::ColorMatrix native;
  static_assert(sizeof(native) == sizeof(matrix));
  std::memcpy(&native, &matrix, sizeof(native));
  return Track(G::GdipSetImageAttributesColorMatrix(Native<Gdiplus::GpImageAttributes>(this),
                                                    static_cast<Gdiplus::ColorAdjustType>(adjustType), TRUE, &native,
                                                    nullptr, static_cast<Gdiplus::ColorMatrixFlags>(flags)));
}

Status TImageAttributes::SetColorKey(TGpColor low, TGpColor high, int adjustType) {
  return Track(G::GdipSetImageAttributesColorKeys(Native<Gdiplus::GpImageAttributes>(this),
                                                  static_cast<Gdiplus::ColorAdjustType>(adjustType), TRUE, low, high));
}

Status TImageAttributes::SetGamma(float gamma, int adjustType) {
  return Track(G::GdipSetImageAttributesGamma(Native<Gdiplus::GpImageAttributes>(this),
                                              static_cast<Gdiplus::ColorAdjustType>(adjustType), TRUE, gamma));
}

Status TImageAttributes::ClearGamma(int adjustType) {
  return Track(G::GdipSetImageAttributesGamma(Native<Gdiplus::GpImageAttributes>(this),
                                              static_cast<Gdiplus::ColorAdjustType>(adjustType), FALSE, 0.0f));
}

// ---------------------------------------------------------------------------------------------

void TImage::DisposeHandle(void* handle) const { G::GdipDisposeImage(static_cast<Gdiplus::GpImage*>(handle)); }

ImageType TImage::GetImageType() {
  Gdiplus::ImageType type = Gdiplus::ImageTypeUnknown;
  Track(G::GdipGetImageType(Native<Gdiplus::GpImage>(this), &type));
  return static_cast<ImageType>(type);
}

UINT TImage::GetWidth() {
  UINT value = 0;
  return Track(G::GdipGetImageWidth(Native<Gdiplus::GpImage>(this), &value)) == Ok ? value : 0;
}

UINT TImage::GetHeight() {
  UINT value = 0;
  return Track(G::GdipGetImageHeight(Native<Gdiplus::GpImage>(this), &value)) == Ok ? value : 0;
}

int TImage::GetPixelFormat() {
  Gdiplus::PixelFormat format = 0;
  Track(G::GdipGetImagePixelFormat(Native<Gdiplus::GpImage>(this), &format));
  return static_cast<int>(format);
}

std::shared_ptr<TImage> TImage::WrapNative(int status, void* handle) {
  if (status != Ok || !handle) return nullptr;
  Gdiplus::ImageType type = Gdiplus::ImageTypeUnknown;
  const int typeStatus = G::GdipGetImageType(static_cast<Gdiplus::GpImage*>(handle), &type);
  if (typeStatus == Ok && type == Gdiplus::ImageTypeBitmap) return std::make_shared<TBitmap>(Ok, handle);
  if (typeStatus == Ok && type == Gdiplus::ImageTypeMetafile) return std::make_shared<TMetafile>(Ok, handle);
  G::GdipDisposeImage(static_cast<Gdiplus::GpImage*>(handle));
  return nullptr;
}

std::shared_ptr<TImage> TImage::FromFile(const std::wstring& fileName, bool icm) {
  Gdiplus::GpImage* image = nullptr;
  const int status = icm ? G::GdipLoadImageFromFileICM(fileName.c_str(), &image)
                         : G::GdipLoadImageFromFile(fileName.c_str(), &image);
  return WrapNative(status, image);
}

std::shared_ptr<TImage> TImage::Clone() {
  Gdiplus::GpImage* copy = nullptr;
  const int status = Track(G::GdipCloneImage(Native<Gdiplus::GpImage>(this), &copy));
  return WrapNative(status, copy);
}

// ---------------------------------------------------------------------------------------------

namespace {
void* CreateBitmap(int width, int height, int format, int& status) {
  Gdiplus::GpBitmap* handle = nullptr;
  status = G::GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &handle);
  return status == Ok ? handle : nullptr;
}
}  // namespace

TBitmap::TBitmap(int width, int height, int format) : TImage(Ok, nullptr) {
  int status = 0;
  void* handle = CreateBitmap(width, height, format, status);
  Track(status);
  SetHandle(handle);
}

TGpColor TBitmap::GetPixel(int x, int y) {
  Gdiplus::ARGB value = 0;
  Track(G::GdipBitmapGetPixel(Native<Gdiplus::GpBitmap>(this), x, y, &value));
  return value;
}

Status TBitmap::SetPixel(int x, int y, TGpColor value) {
  return Track(G::GdipBitmapSetPixel(Native<Gdiplus::GpBitmap>(this), x, y, value));
}

Status TBitmap::LockBits(const TRectI& rect, UINT flags, int format, BitmapData& data) {
  const Gdiplus::GpRect native(rect.X, rect.Y, rect.Width, rect.Height);
  static_assert(sizeof(Gdiplus::BitmapData) == sizeof(BitmapData));
  return Track(G::GdipBitmapLockBits(Native<Gdiplus::GpBitmap>(this), &native, flags, format,
                                     reinterpret_cast<Gdiplus::BitmapData*>(&data)));
}

Status TBitmap::UnlockBits(BitmapData& data) {
  return Track(G::GdipBitmapUnlockBits(Native<Gdiplus::GpBitmap>(this), reinterpret_cast<Gdiplus::BitmapData*>(&data)));
}

std::shared_ptr<TBitmap> TBitmap::Clone(const TRectI& rect, int format) {
  Gdiplus::GpBitmap* copy = nullptr;
  const int status = Track(G::GdipCloneBitmapAreaI(rect.X, rect.Y, rect.Width, rect.Height, format,
                                                   Native<Gdiplus::GpBitmap>(this), &copy));
  auto wrapped = WrapNative(status, copy);
  return std::dynamic_pointer_cast<TBitmap>(wrapped);
}

Status TBitmap::SetResolution(float dpiX, float dpiY) {
  return Track(G::GdipBitmapSetResolution(Native<Gdiplus::GpBitmap>(this), dpiX, dpiY));
}

HICON TBitmap::CreateHICON() {
  const UINT width = GetWidth();
  const UINT height = GetHeight();
  const std::vector<uint32_t> pixels = ReadArgb();
  if (pixels.empty()) return nullptr;
  const BITMAPINFO info = TopDown32BitDibInfo(static_cast<int>(width), static_cast<int>(height));
  void* bits = nullptr;
  HBITMAP dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) return nullptr;
  std::memcpy(bits, pixels.data(), pixels.size() * sizeof(uint32_t));
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = dib;
  ii.hbmMask = dib;
  HICON icon = ::CreateIconIndirect(&ii);
  ::DeleteObject(dib);
  return icon;
}

std::vector<uint32_t> TBitmap::ReadArgb() {
  const UINT width = GetWidth();
  const UINT height = GetHeight();
  if (width == 0 || height == 0) return {};
  BitmapData data;
  if (LockBits(MakeRectI(0, 0, static_cast<int>(width), static_cast<int>(height)), Gdiplus::ImageLockModeRead,
               PixelFormat32bppARGB, data) != Ok)
    return {};
  std::vector<uint32_t> pixels(size_t(width) * height);
  for (UINT y = 0; y < height; ++y)
    std::memcpy(pixels.data() + size_t(y) * width, static_cast<const uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride,
                size_t(width) * sizeof(uint32_t));
  UnlockBits(data);
  return pixels;
}

// ---------------------------------------------------------------------------------------------

TGraphics::TGraphics(TImage* image) : TGdiplusBase(Ok, nullptr) {
  Gdiplus::GpGraphics* handle = nullptr;
  const int status = Track(G::GdipGetImageGraphicsContext(Native<Gdiplus::GpImage>(image), &handle));
  SetHandle(status == Ok ? handle : nullptr);
}

TGraphics::TGraphics(HDC dc) : TGdiplusBase(Ok, nullptr) {
  Gdiplus::GpGraphics* handle = nullptr;
  const int status = Track(G::GdipCreateFromHDC(dc, &handle));
  SetHandle(status == Ok ? handle : nullptr);
}

void TGraphics::DisposeHandle(void* handle) const { G::GdipDeleteGraphics(static_cast<Gdiplus::GpGraphics*>(handle)); }

HDC TGraphics::GetHDC() {
  HDC dc = nullptr;
  Track(G::GdipGetDC(Native<Gdiplus::GpGraphics>(this), &dc));
  return dc;
}

void TGraphics::ReleaseHDC(HDC dc) { Track(G::GdipReleaseDC(Native<Gdiplus::GpGraphics>(this), dc)); }

Status TGraphics::Clear(TGpColor color) { return Track(G::GdipGraphicsClear(Native<Gdiplus::GpGraphics>(this), color)); }

void TGraphics::SetInterpolationMode(int mode) {
  G::GdipSetInterpolationMode(Native<Gdiplus::GpGraphics>(this), static_cast<Gdiplus::InterpolationMode>(mode));
  Track(Ok);
}

int TGraphics::GetInterpolationMode() {
  Gdiplus::InterpolationMode mode = Gdiplus::InterpolationModeInvalid;
  Track(G::GdipGetInterpolationMode(Native<Gdiplus::GpGraphics>(this), &mode));
  return mode;
}

int TGraphics::GetSmoothingMode() {
  Gdiplus::SmoothingMode mode = Gdiplus::SmoothingModeInvalid;
  Track(G::GdipGetSmoothingMode(Native<Gdiplus::GpGraphics>(this), &mode));
  return mode;
}

Status TGraphics::SetPixelOffsetMode(int mode) {
  return Track(
      G::GdipSetPixelOffsetMode(Native<Gdiplus::GpGraphics>(this), static_cast<Gdiplus::PixelOffsetMode>(mode)));
}

int TGraphics::GetPixelOffsetMode() {
  Gdiplus::PixelOffsetMode mode = Gdiplus::PixelOffsetModeInvalid;
  Track(G::GdipGetPixelOffsetMode(Native<Gdiplus::GpGraphics>(this), &mode));
  return mode;
}

Status TGraphics::SetCompositingMode(int mode) {
  return Track(
      G::GdipSetCompositingMode(Native<Gdiplus::GpGraphics>(this), static_cast<Gdiplus::CompositingMode>(mode)));
}

int TGraphics::GetCompositingMode() {
  Gdiplus::CompositingMode mode = Gdiplus::CompositingModeSourceOver;
  Track(G::GdipGetCompositingMode(Native<Gdiplus::GpGraphics>(this), &mode));
  return mode;
}

Status TGraphics::SetRenderingOrigin(int x, int y) {
  return Track(G::GdipSetRenderingOrigin(Native<Gdiplus::GpGraphics>(this), x, y));
}

Status TGraphics::GetRenderingOrigin(int& x, int& y) {
  INT nativeX = 0, nativeY = 0;
  const Status status = Track(G::GdipGetRenderingOrigin(Native<Gdiplus::GpGraphics>(this), &nativeX, &nativeY));
  x = nativeX;
  y = nativeY;
  return status;
}

Status TGraphics::SetClipRect(int x, int y, int width, int height, int combineMode) {
  return Track(G::GdipSetClipRectI(Native<Gdiplus::GpGraphics>(this), x, y, width, height,
                                   static_cast<Gdiplus::CombineMode>(combineMode)));
}

Status TGraphics::ResetClip() { return Track(G::GdipResetClip(Native<Gdiplus::GpGraphics>(this))); }

Status TGraphics::SetSmoothingMode(int mode) {
  return Track(G::GdipSetSmoothingMode(Native<Gdiplus::GpGraphics>(this), static_cast<Gdiplus::SmoothingMode>(mode)));
}

namespace {

Gdiplus::GpGraphics* NativeGraphics(const TGraphics* graphics) { return Native<Gdiplus::GpGraphics>(graphics); }
Gdiplus::GpImage* NativeImage(const TImage* image) { return Native<Gdiplus::GpImage>(image); }
Gdiplus::GpImageAttributes* NativeAttributes(const TImageAttributes* attributes) {
  return Native<Gdiplus::GpImageAttributes>(attributes);
}
Gdiplus::GpUnit NativeUnit(Unit_ unit) { return static_cast<Gdiplus::GpUnit>(unit); }
// The flat declarations type the callback loosely; GDI+ calls it as the abort function it is.
Gdiplus::DrawImageAbort NativeAbort(TDrawImageAbort callback) {
  return reinterpret_cast<Gdiplus::DrawImageAbort>(callback);
}

std::vector<Gdiplus::PointF> NativePoints(const TPointF* points, int count) {
  std::vector<Gdiplus::PointF> result;
  for (int i = 0; points && i < count; ++i) result.emplace_back(points[i].X, points[i].Y);
  return result;
}

std::vector<Gdiplus::Point> NativePoints(const TPointI* points, int count) {
  std::vector<Gdiplus::Point> result;
  for (int i = 0; points && i < count; ++i) result.emplace_back(points[i].X, points[i].Y);
  return result;
}

template <typename T>
const T* DataOrNull(const std::vector<T>& items) {
  return items.empty() ? nullptr : items.data();
}

}  // namespace

Status TGraphics::DrawImage(TImage* image, const TPointF& point) { return DrawImage(image, point.X, point.Y); }

Status TGraphics::DrawImage(TImage* image, float x, float y) {
  return Track(G::GdipDrawImage(NativeGraphics(this), NativeImage(image), x, y));
}

Status TGraphics::DrawImage(TImage* image, const TRectF& rect) {
  return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}

Status TGraphics::DrawImage(TImage* image, float x, float y, float width, float height) {
  return Track(G::GdipDrawImageRect(NativeGraphics(this), NativeImage(image), x, y, width, height));
}

Status TGraphics::DrawImage(TImage* image, const TPointI& point) { return DrawImage(image, point.X, point.Y); }

Status TGraphics::DrawImage(TImage* image, int x, int y) {
  return Track(G::GdipDrawImageI(NativeGraphics(this), NativeImage(image), x, y));
}

Status TGraphics::DrawImage(TImage* image, const TRectI& rect) {
  return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}

Status TGraphics::DrawImage(TImage* image, int x, int y, int width, int height) {
  return Track(G::GdipDrawImageRectI(NativeGraphics(this), NativeImage(image), x, y, width, height));
}

Status TGraphics::DrawImage(TImage* image, const TPointF* points, int count) {
  const auto native = NativePoints(points, count);
  return Track(G::GdipDrawImagePoints(NativeGraphics(this), NativeImage(image), DataOrNull(native), count));
}

Status TGraphics::DrawImage(TImage* image, const TPointI* points, int count) {
  const auto native = NativePoints(points, count);
  return Track(G::GdipDrawImagePointsI(NativeGraphics(this), NativeImage(image), DataOrNull(native), count));
}

Status TGraphics::DrawImage(TImage* image, float x, float y, float srcX, float srcY, float srcWidth, float srcHeight,
                            Unit_ srcUnit) {
  return Track(G::GdipDrawImagePointRect(NativeGraphics(this), NativeImage(image), x, y, srcX, srcY, srcWidth,
                                         srcHeight, NativeUnit(srcUnit)));
}

Status TGraphics::DrawImage(TImage* image, int x, int y, int srcX, int srcY, int srcWidth, int srcHeight,
                            Unit_ srcUnit) {
  return Track(G::GdipDrawImagePointRectI(NativeGraphics(this), NativeImage(image), x, y, srcX, srcY, srcWidth,
                                          srcHeight, NativeUnit(srcUnit)));
}

Status TGraphics::DrawImage(TImage* image, const TRectF& dest, float srcX, float srcY, float srcWidth,
                            float srcHeight, Unit_ srcUnit, TImageAttributes* attributes, TDrawImageAbort callback,
                            void* callbackData) {
  return Track(G::GdipDrawImageRectRect(NativeGraphics(this), NativeImage(image), dest.X, dest.Y, dest.Width,
                                        dest.Height, srcX, srcY, srcWidth, srcHeight, NativeUnit(srcUnit),
                                        NativeAttributes(attributes), NativeAbort(callback), callbackData));
}

Status TGraphics::DrawImage(TImage* image, const TRectI& dest, int srcX, int srcY, int srcWidth, int srcHeight,
                            Unit_ srcUnit, TImageAttributes* attributes, TDrawImageAbort callback,
                            void* callbackData) {
  return Track(G::GdipDrawImageRectRectI(NativeGraphics(this), NativeImage(image), dest.X, dest.Y, dest.Width,
                                         dest.Height, srcX, srcY, srcWidth, srcHeight, NativeUnit(srcUnit),
                                         NativeAttributes(attributes), NativeAbort(callback), callbackData));
}

Status TGraphics::DrawImage(TImage* image, const TPointF* destPoints, int count, float srcX, float srcY,
                            float srcWidth, float srcHeight, Unit_ srcUnit, TImageAttributes* attributes,
                            TDrawImageAbort callback, void* callbackData) {
  const auto native = NativePoints(destPoints, count);
  return Track(G::GdipDrawImagePointsRect(NativeGraphics(this), NativeImage(image), DataOrNull(native), count, srcX,
                                          srcY, srcWidth, srcHeight, NativeUnit(srcUnit),
                                          NativeAttributes(attributes), NativeAbort(callback), callbackData));
}

Status TGraphics::DrawImage(TImage* image, const TPointI* destPoints, int count, int srcX, int srcY, int srcWidth,
                            int srcHeight, Unit_ srcUnit, TImageAttributes* attributes, TDrawImageAbort callback,
                            void* callbackData) {
  const auto native = NativePoints(destPoints, count);
  return Track(G::GdipDrawImagePointsRectI(NativeGraphics(this), NativeImage(image), DataOrNull(native), count, srcX,
                                           srcY, srcWidth, srcHeight, NativeUnit(srcUnit),
                                           NativeAttributes(attributes), NativeAbort(callback), callbackData));
}

Status TGraphics::FillRectangle(TSolidBrush* brush, int x, int y, int width, int height) {
  return Track(G::GdipFillRectangleI(Native<Gdiplus::GpGraphics>(this), Native<Gdiplus::GpBrush>(brush), x, y, width,
                                     height));
}

// ---------------------------------------------------------------------------------------------

TSolidBrush::TSolidBrush(TGpColor color) : TGdiplusBase(Ok, nullptr) {
  Gdiplus::GpSolidFill* handle = nullptr;
  const int status = Track(G::GdipCreateSolidFill(color, &handle));
  SetHandle(status == Ok ? handle : nullptr);
}

void TSolidBrush::DisposeHandle(void* handle) const { G::GdipDeleteBrush(static_cast<Gdiplus::GpBrush*>(handle)); }

Status TSolidBrush::SetColor(TGpColor color) {
  return Track(G::GdipSetSolidFillColor(Native<Gdiplus::GpSolidFill>(this), color));
}

TGpColor TSolidBrush::GetColor() {
  Gdiplus::ARGB color = 0;
  Track(G::GdipGetSolidFillColor(Native<Gdiplus::GpSolidFill>(this), &color));
  return color;
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<TSolidBrush> NewSolidBrush(TGpColor color) { return std::make_shared<TSolidBrush>(color); }
std::shared_ptr<TGraphics> NewGraphicsForDC(HDC dc) { return std::make_shared<TGraphics>(dc); }

std::shared_ptr<TBitmap> NewGdiplusBitmap(int width, int height, int format) {
  return std::make_shared<TBitmap>(width, height, format);
}

std::shared_ptr<TGraphics> NewGraphicsForImage(TImage* image) { return std::make_shared<TGraphics>(image); }

std::shared_ptr<TImageAttributes> NewImageAttributes() { return std::make_shared<TImageAttributes>(); }

TGdiplusStartup::TGdiplusStartup() {
  Gdiplus::GdiplusStartupInput input;
  FStarted = Gdiplus::GdiplusStartup(&FToken, &input, nullptr) == Gdiplus::Ok;
}

TGdiplusStartup::~TGdiplusStartup() {
  if (FStarted) Gdiplus::GdiplusShutdown(FToken);
}

}  // namespace skins
