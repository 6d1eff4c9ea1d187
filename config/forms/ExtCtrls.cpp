#include "config/forms/ExtCtrls.h"

// --- TTimer ------------------------------------------------------------------------------------

TTimer::TTimer() {
  FWindow = CreateUtilityWindow(GetMessageOnlyParent(), nullptr, 0, MakeWindowMethod<&TTimer::WindowMethod>(this));
  Update();
}

TTimer::~TTimer() {
  if (FWindow) ::KillTimer(FWindow, 1);
  DestroyUtilityWindow(FWindow);
}

void TTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Update();
}

void TTimer::SetInterval(UINT value) {
  if (value == FInterval) return;
  FInterval = value;
  Update();
}

void TTimer::Update() {
  if (!FWindow) return;
  ::KillTimer(FWindow, 1);
  if (FEnabled && FInterval > 0) ::SetTimer(FWindow, 1, FInterval, nullptr);
}

void TTimer::WindowMethod(HWND window, TWindowMessage& m) {
  if (m.Msg == WM_TIMER && m.WParam == 1) {
    if (OnTimer) OnTimer(*this);
    return;
  }
  m.Result = ::DefWindowProcA(window, m.Msg, m.WParam, m.LParam);
}

// --- TImageList --------------------------------------------------------------------------------

TImageList::TImageList(int width, int height) : FWidth(width), FHeight(height) {
  Create();
}

TImageList::~TImageList() {
  if (FHandle) ImageList_Destroy(FHandle);
}

void TImageList::Create() {
  if (FHandle) ImageList_Destroy(FHandle);
  FHandle = ImageList_Create(FWidth, FHeight, ILC_COLOR32 | ILC_MASK, 4, 4);
}

void TImageList::SetSize(int width, int height) {
  FWidth = width;
  FHeight = height;
  Create();
}

int TImageList::Count() const {
  return FHandle ? ImageList_GetImageCount(FHandle) : 0;
}

int TImageList::Add(HBITMAP image, HBITMAP mask) {
  return FHandle ? ImageList_Add(FHandle, image, mask) : -1;
}

int TImageList::AddMasked(HBITMAP image, TColor maskColor) {
  return FHandle ? ImageList_AddMasked(FHandle, image, ColorToRGB(maskColor)) : -1;
}

int TImageList::AddIcon(HICON icon) {
  return FHandle ? ImageList_ReplaceIcon(FHandle, -1, icon) : -1;
}

void TImageList::Clear() {
  if (FHandle) ImageList_Remove(FHandle, -1);
}

bool TImageList::Draw(HDC dc, int x, int y, int index, bool enabled) const {
  if (!FHandle || index < 0 || index >= Count()) return false;
  IMAGELISTDRAWPARAMS params{};
  params.cbSize = sizeof(params);
  params.himl = FHandle;
  params.i = index;
  params.hdcDst = dc;
  params.x = x;
  params.y = y;
  params.rgbBk = CLR_NONE;
  params.rgbFg = CLR_DEFAULT;
  params.fStyle = ILD_TRANSPARENT;
  params.fState = enabled ? ILS_NORMAL : ILS_SATURATE;
  return ImageList_DrawIndirect(&params) != FALSE;
}
