// A thin object layer over the GDI+ flat functions. Each wrapper holds one native GDI+ object;
// wrappers that take over the same native handle share it through a module-local registry, so
// the native object is disposed exactly once, with the last wrapper that holds it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skins {

enum Status : int {
  Ok = 0, GenericError, InvalidParameter, OutOfMemory, ObjectBusy, InsufficientBuffer, NotImplemented,
  Win32Error, WrongState, Aborted, FileNotFound, ValueOverflow, AccessDenied, UnknownImageFormat,
  FontFamilyNotFound, FontStyleNotFound, NotTrueTypeFont, UnsupportedGdiplusVersion, GdiplusNotInitialized,
  PropertyNotFound, PropertyNotSupported
};

enum ImageType : int { ImageTypeUnknown = 0, ImageTypeBitmap = 1, ImageTypeMetafile = 2 };
enum Unit_ : int { UnitWorld = 0, UnitDisplay, UnitPixel, UnitPoint, UnitInch, UnitDocument, UnitMillimeter };

using TGpColor = uint32_t;  // ARGB
constexpr int PixelFormat32bppARGB = 0x26200A;

struct TRectI {
  int X = 0, Y = 0, Width = 0, Height = 0;
};
TRectI MakeRectI(int x, int y, int width, int height);
struct TRectF {
  float X = 0, Y = 0, Width = 0, Height = 0;
};
struct TPointI {
  int X = 0, Y = 0;
};
struct TPointF {
  float X = 0, Y = 0;
};
// Asked now and then while GDI+ draws; true stops the drawing.
using TDrawImageAbort = BOOL(CALLBACK*)(void* data);

struct BitmapData {
  UINT Width = 0, Height = 0;
  INT Stride = 0;
  INT PixelFormat = 0;
  void* Scan0 = nullptr;
  UINT_PTR Reserved = 0;
};

// 5 x 5 colour matrix, rows: red, green, blue, alpha, translation.
struct ColorMatrix {
  float m[5][5] = {};
};

class TGdiplusBase {
 public:
  TGdiplusBase(const TGdiplusBase&) = delete;
  TGdiplusBase& operator=(const TGdiplusBase&) = delete;
  virtual ~TGdiplusBase();

  void Dispose() { SetHandle(nullptr); }
  void* GetHandle() const { return FHandle; }
  // Takes a reference on the new handle and drops the one on the current handle.
  void SetHandle(void* handle);
  Status GetLastResult() const { return FLastResult; }

 protected:
  explicit TGdiplusBase(Status status, void* handle);
  // Disposes a native handle of this class.
  virtual void DisposeHandle(void* handle) const = 0;
  Status Track(int status) {
    FLastResult = static_cast<Status>(status);
    return FLastResult;
  }
  Status FLastResult = Ok;

 private:
  void* FHandle = nullptr;
};

class TImage;
class TBitmap;

class TImageAttributes : public TGdiplusBase {
 public:
  TImageAttributes();
  TImageAttributes(Status status, void* handle) : TGdiplusBase(status, handle) {}
  ~TImageAttributes() override { SetHandle(nullptr); }
  std::shared_ptr<TImageAttributes> Clone();
  Status SetColorMatrix(const ColorMatrix& matrix, int flags = 0, int adjustType = 0);
  // Colours from low to high (ARGB) become transparent.
  Status SetColorKey(TGpColor low, TGpColor high, int adjustType = 0);
  Status SetGamma(float gamma, int adjustType = 0);
  Status ClearGamma(int adjustType = 0);

 private:
  void DisposeHandle(void* handle) const override;
};

class TImage : public TGdiplusBase {
 public:
  ~TImage() override { SetHandle(nullptr); }
  ImageType GetImageType();
  UINT GetWidth();
  UINT GetHeight();
  int GetPixelFormat();
  // The copy is wrapped by its image type; anything else is disposed and gives none.
  std::shared_ptr<TImage> Clone();
  // Wraps a native image handed out by GDI+ by its type (nullptr on failure or unknown type).
  static std::shared_ptr<TImage> WrapNative(int status, void* handle);
  // An image file (with colour management when icm is set), wrapped by its type; nullptr when
  // it cannot be read.
  static std::shared_ptr<TImage> FromFile(const std::wstring& fileName, bool icm = false);

 protected:
  using TGdiplusBase::TGdiplusBase;
  void DisposeHandle(void* handle) const override;
};

class TMetafile : public TImage {
 public:
  TMetafile(Status status, void* handle) : TImage(status, handle) {}
};

class TBitmap : public TImage {
 public:
  TBitmap(int width, int height, int format = PixelFormat32bppARGB);
  TBitmap(Status status, void* handle) : TImage(status, handle) {}
  TGpColor GetPixel(int x, int y);
  Status SetPixel(int x, int y, TGpColor value);
  Status LockBits(const TRectI& rect, UINT flags, int format, BitmapData& data);
  Status UnlockBits(BitmapData& data);
  std::shared_ptr<TBitmap> Clone(const TRectI& rect, int format);
  Status SetResolution(float dpiX, float dpiY);
  // A 32-bit icon of the bitmap's pixels, alpha kept; owned by the caller (nullptr on failure).
  HICON CreateHICON();
  // The pixels as top-down 0xAARRGGBB rows, alpha straight; none when they cannot be read.
  std::vector<uint32_t> ReadArgb();
};

class TSolidBrush : public TGdiplusBase {
 public:
  explicit TSolidBrush(TGpColor color);
  ~TSolidBrush() override { SetHandle(nullptr); }
  Status SetColor(TGpColor color);
  TGpColor GetColor();

 private:
  void DisposeHandle(void* handle) const override;
};

class TGraphics : public TGdiplusBase {
 public:
  explicit TGraphics(TImage* image);
  explicit TGraphics(HDC dc);
  ~TGraphics() override { SetHandle(nullptr); }
  HDC GetHDC();
  void ReleaseHDC(HDC dc);
  Status Clear(TGpColor color);
  // Leaves the last status Ok even when GDI+ refuses the mode.
  void SetInterpolationMode(int mode);
  Status SetSmoothingMode(int mode);
  int GetInterpolationMode();
  int GetSmoothingMode();
  Status SetPixelOffsetMode(int mode);
  int GetPixelOffsetMode();
  Status SetCompositingMode(int mode);
  int GetCompositingMode();
  Status SetRenderingOrigin(int x, int y);
  Status GetRenderingOrigin(int& x, int& y);
  Status SetClipRect(int x, int y, int width, int height, int combineMode);
  Status ResetClip();
  // The image at its own size, at a point or into a rectangle; a missing image or attributes
  // object passes no native handle (GDI+ then answers InvalidParameter itself).
  Status DrawImage(TImage* image, const TPointF& point);
  Status DrawImage(TImage* image, float x, float y);
  Status DrawImage(TImage* image, const TRectF& rect);
  Status DrawImage(TImage* image, float x, float y, float width, float height);
  Status DrawImage(TImage* image, const TPointI& point);
  Status DrawImage(TImage* image, int x, int y);
  Status DrawImage(TImage* image, const TRectI& rect);
  Status DrawImage(TImage* image, int x, int y, int width, int height);
  // Three points: the destination's upper-left, upper-right and lower-left corners (a
  // parallelogram); GDI+ takes no other count.
  Status DrawImage(TImage* image, const TPointF* points, int count);
  Status DrawImage(TImage* image, const TPointI* points, int count);
  // A part of the image, unscaled, at a point.
  Status DrawImage(TImage* image, float x, float y, float srcX, float srcY, float srcWidth, float srcHeight,
                   Unit_ srcUnit);
  Status DrawImage(TImage* image, int x, int y, int srcX, int srcY, int srcWidth, int srcHeight, Unit_ srcUnit);
  // A part of the image into a rectangle or a parallelogram.
  Status DrawImage(TImage* image, const TRectF& dest, float srcX, float srcY, float srcWidth, float srcHeight,
                   Unit_ srcUnit, TImageAttributes* attributes = nullptr, TDrawImageAbort callback = nullptr,
                   void* callbackData = nullptr);
  Status DrawImage(TImage* image, const TRectI& dest, int srcX, int srcY, int srcWidth, int srcHeight, Unit_ srcUnit,
                   TImageAttributes* attributes = nullptr, TDrawImageAbort callback = nullptr,
                   void* callbackData = nullptr);
  Status DrawImage(TImage* image, const TPointF* destPoints, int count, float srcX, float srcY, float srcWidth,
                   float srcHeight, Unit_ srcUnit, TImageAttributes* attributes = nullptr,
                   TDrawImageAbort callback = nullptr, void* callbackData = nullptr);
  Status DrawImage(TImage* image, const TPointI* destPoints, int count, int srcX, int srcY, int srcWidth,
                   int srcHeight, Unit_ srcUnit, TImageAttributes* attributes = nullptr,
                   TDrawImageAbort callback = nullptr, void* callbackData = nullptr);
  // The caller must pass a brush.
  Status FillRectangle(TSolidBrush* brush, int x, int y, int width, int height);

 private:
  void DisposeHandle(void* handle) const override;
};

std::shared_ptr<TBitmap> NewGdiplusBitmap(int width, int height, int format = PixelFormat32bppARGB);
std::shared_ptr<TGraphics> NewGraphicsForImage(TImage* image);
std::shared_ptr<TImageAttributes> NewImageAttributes();
std::shared_ptr<TSolidBrush> NewSolidBrush(TGpColor color);
std::shared_ptr<TGraphics> NewGraphicsForDC(HDC dc);

// A negative colour names a system colour (its low byte is the COLOR_ index).
TGpColor ColorToARGB(int32_t color);

// Starts GDI+ for as long as the object lives (programs hold one for their run; libraries start
// it on demand).
class TGdiplusStartup {
 public:
  TGdiplusStartup();
  ~TGdiplusStartup();
  TGdiplusStartup(const TGdiplusStartup&) = delete;
  TGdiplusStartup& operator=(const TGdiplusStartup&) = delete;
  bool Started() const { return FStarted; }

 private:
  ULONG_PTR FToken = 0;
  bool FStarted = false;
};

// How many native handles the registry holds now (for leak checks).
size_t GdiplusHandleCount();

}  // namespace skins
