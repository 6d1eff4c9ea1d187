// The few concrete controls of the layer: a generic wrapper of any system window class (the
// controls of the UI description build on it), a push button, a label and a panel.
#pragma once

#include <string>

#include "config/forms/Controls.h"

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL, mrAbort = IDABORT, mrRetry = IDRETRY,
                       mrIgnore = IDIGNORE, mrYes = IDYES, mrNo = IDNO, mrClose = 8, mrAll = 12;

// A window of a system class ("BUTTON", "EDIT", "SysListView32", ...) subclassed as a control.
// WM_COMMAND and WM_NOTIFY that it sends its parent come back to it (OnCommand, OnNotify).
class TSystemControl : public TWinControl {
 public:
  explicit TSystemControl(std::string className, DWORD style = 0, DWORD exStyle = 0);
  const std::string& SystemClassName() const { return FClassName; }
  DWORD ExtraStyle() const { return FStyle; }
  // Takes effect at the next window creation (RecreateWnd for a live one).
  void SetExtraStyle(DWORD style, DWORD exStyle) {
    FStyle = style;
    FExStyle = exStyle;
  }

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  std::string FClassName;
  DWORD FStyle;
  DWORD FExStyle;
};

class TButton : public TSystemControl {
 public:
  TButton();
  // Enter on the form clicks the default button, Escape the cancel button.
  bool Default() const { return FDefault; }
  void SetDefault(bool value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  // A click sets the form's modal result to this value (when not mrNone).
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }
  void Click() override;

 protected:
  void CreateParams(TCreateParams& params) override;
  bool CommandNotify(WORD code) override;

 private:
  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = mrNone;
};

// Text painted by its parent; sizes itself to the text unless AutoSize is off.
class TLabel : public TGraphicControl {
 public:
  TLabel();
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  void Paint(HDC dc) override;
  void SetPropertyText(const std::string& name, const std::string& text) override;

 protected:
  void TextChanged() override;
  void FontChanged() override;
  void Loaded() override;

 private:
  UINT TextFlags() const;
  void AdjustBounds();
  bool FAutoSize = true;
  bool FWordWrap = false;
  TAlignment FAlignment = taLeftJustify;
  bool FTransparent = true;
};

// A container with a bevel and a centred caption.
class TPanel : public TCustomControl {
 public:
  TPanel();
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  // The children's area: inside the bevels and the border.
  TBounds ClientRect() const override;
  void SetPropertyText(const std::string& name, const std::string& text) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint(HDC dc, const RECT& client) override;
  void ScaleOwnBounds(int numerator, int denominator) override;

 private:
  int Inset() const;
  void Changed();
  TBevelCut FBevelOuter = bvRaised;
  TBevelCut FBevelInner = bvNone;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  TAlignment FAlignment = taCenter;
};
