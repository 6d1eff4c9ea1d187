// A timer on a hidden window of its own, and an image list over the common controls' one.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "config/forms/Controls.h"

class TTimer : public TComponent {
 public:
  TTimer();
  ~TTimer() override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  UINT Interval() const { return FInterval; }
  void SetInterval(UINT value);
  TNotifyEvent OnTimer;

 private:
  void Update();
  void WindowMethod(HWND window, TWindowMessage& message);
  HWND FWindow = nullptr;
  bool FEnabled = true;
  UINT FInterval = 1000;
};

class TImageList : public TComponent {
 public:
  TImageList(int width = 16, int height = 16);
  ~TImageList() override;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Sets a new size; the images are dropped.
  void SetSize(int width, int height);
  HIMAGELIST Handle() const { return FHandle; }
  int Count() const;
  // The index of the added image; -1 on failure. The list copies the bitmaps and the icon.
  int Add(HBITMAP image, HBITMAP mask);
  int AddMasked(HBITMAP image, TColor maskColor);
  int AddIcon(HICON icon);
  void Clear();
  bool Draw(HDC dc, int x, int y, int index, bool enabled = true) const;

 private:
  void Create();
  int FWidth;
  int FHeight;
  HIMAGELIST FHandle = nullptr;
};
