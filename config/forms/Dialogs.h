// The common dialogs with an explicit owner window (open, save, colour, font). Resource-based
// dialogs that a command opens by class name are registered with the windows' form registry.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <array>
#include <string>
#include <vector>

#include "config/forms/Controls.h"

class TOpenDialogEx : public TComponent {
 public:
  explicit TOpenDialogEx(HWND ownerWindow = nullptr) : FOwnerWindow(ownerWindow) {}
  HWND OwnerWindow() const { return FOwnerWindow; }
  void SetOwnerWindow(HWND window) { FOwnerWindow = window; }

  std::string FileName;
  // After Execute with ofAllowMultiSelect: every chosen file with its folder.
  std::vector<std::string> Files;
  // "Text files|*.txt|All files|*.*"
  std::string Filter;
  int FilterIndex = 1;
  std::string InitialDir;
  std::string DefaultExt;
  std::string Title;
  TOpenOptions Options = OptionBit(ofHideReadOnly) | OptionBit(ofEnableSizing);

  // Shows the system's own dialog; true when the user chose a file.
  virtual bool Execute();

  // The texts handed to the system, in Unicode: a folder or a file name outside the code page
  // (a profile in Cyrillic, a backup named in Japanese) must pass whole.
  struct TBuffers {
    std::vector<wchar_t> File;
    std::wstring Filter, InitialDir, Title, DefaultExt;
  };
  // The structure handed to the system: the system's full size, no template and no hook, the
  // open/save choice in the custom-data field (0 open, 1 save). The buffers must outlive it.
  // FileName and the other texts are ANSI text (character references for what the code page
  // cannot hold), as the chosen names come back.
  void BuildStructure(OPENFILENAMEW& ofn, TBuffers& buffers) const;

 protected:
  virtual bool IsSaveDialog() const { return false; }

 private:
  void TakeResults(const OPENFILENAMEW& ofn, const std::vector<wchar_t>& fileBuffer);
  HWND FOwnerWindow;
};

class TSaveDialogEx : public TOpenDialogEx {
 public:
  using TOpenDialogEx::TOpenDialogEx;

 protected:
  bool IsSaveDialog() const override { return true; }
};

class TColorDialogEx : public TComponent {
 public:
  explicit TColorDialogEx(HWND ownerWindow = nullptr) : FOwnerWindow(ownerWindow) { CustomColors.fill(0xFFFFFF); }
  HWND OwnerWindow() const { return FOwnerWindow; }
  TColor Color = clBlack;
  std::array<COLORREF, 16> CustomColors;
  TColorDialogOptions Options = 0;
  // Centred on the owner window (the desktop without one).
  bool Execute();

 private:
  HWND FOwnerWindow;
};

class TFontDialogEx : public TComponent {
 public:
  explicit TFontDialogEx(HWND ownerWindow = nullptr) : FOwnerWindow(ownerWindow) {}
  HWND OwnerWindow() const { return FOwnerWindow; }
  TFont Font;
  TFontDialogOptions Options = OptionBit(fdEffects);
  int MinFontSize = 0;
  int MaxFontSize = 0;
  bool Execute();

 private:
  HWND FOwnerWindow;
};
