#include "config/forms/StdCtrls.h"

#include "config/forms/Forms.h"
#include "support/AnsiCodePage.h"

// --- TSystemControl ----------------------------------------------------------------------------

TSystemControl::TSystemControl(std::string className, DWORD style, DWORD exStyle)
    : FClassName(std::move(className)), FStyle(style), FExStyle(exStyle) {}

void TSystemControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.SystemClassName = FClassName;
  params.Style |= FStyle;
  params.ExStyle |= FExStyle;
}

// --- TButton -----------------------------------------------------------------------------------

TButton::TButton() : TSystemControl("BUTTON") {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::SetDefault(bool value) {
  FDefault = value;
  if (HandleAllocated()) ::SendMessageA(WindowHandle(), BM_SETSTYLE, value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::CreateParams(TCreateParams& params) {
  TSystemControl::CreateParams(params);
  params.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

bool TButton::CommandNotify(WORD code) {
  if (TSystemControl::CommandNotify(code)) return true;
  if (code != BN_CLICKED) return false;
  Click();
  return true;
}

void TButton::Click() {
  if (FModalResult != mrNone)
    if (TForm* form = GetParentForm(*this)) form->SetModalResult(FModalResult);
  TSystemControl::Click();
}

// --- TLabel ------------------------------------------------------------------------------------

TLabel::TLabel() {
  SetBounds(0, 0, 65, 13);
}

void TLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustBounds();
}
void TLabel::SetWordWrap(bool value) {
  FWordWrap = value;
  AdjustBounds();
  Invalidate();
}
void TLabel::SetAlignment(TAlignment value) {
  FAlignment = value;
  Invalidate();
}
void TLabel::SetTransparent(bool value) {
  FTransparent = value;
  Invalidate();
}

UINT TLabel::TextFlags() const {
  UINT flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE);
  if (FAlignment == taCenter) flags |= DT_CENTER;
  else if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  return flags;
}

void TLabel::AdjustBounds() {
  if (!FAutoSize || Loading()) return;
  HDC dc = ::GetDC(nullptr);
  if (!dc) return;
  const HGDIOBJ old = ::SelectObject(dc, Font().Handle());
  RECT r{0, 0, FWordWrap ? Width() : 0, 0};
  const std::string text = Caption().empty() ? std::string(" ") : Caption();
  ::DrawTextW(dc, AnsiTextToWide(text).c_str(), -1, &r, TextFlags() | DT_CALCRECT);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  int left = Left();
  if (FAlignment == taRightJustify) left = Bounds().Right() - r.right;
  SetBounds(left, Top(), r.right, r.bottom);
}

void TLabel::TextChanged() {
  AdjustBounds();
  Invalidate();
}
void TLabel::FontChanged() {
  AdjustBounds();
  Invalidate();
}
void TLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

void TLabel::Paint(HDC dc) {
  RECT r{0, 0, Width(), Height()};
  if (!FTransparent) {
    HBRUSH brush = ::CreateSolidBrush(ColorToRGB(Color()));
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
  }
  ::SetBkMode(dc, TRANSPARENT);
  ::SelectObject(dc, Font().Handle());
  if (Enabled()) {
    ::SetTextColor(dc, ColorToRGB(Font().Color()));
    ::DrawTextW(dc, AnsiTextToWide(Caption()).c_str(), -1, &r, TextFlags());
  } else {
    RECT shifted = r;
    ::OffsetRect(&shifted, 1, 1);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    ::DrawTextW(dc, AnsiTextToWide(Caption()).c_str(), -1, &shifted, TextFlags());
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
    ::DrawTextW(dc, AnsiTextToWide(Caption()).c_str(), -1, &r, TextFlags());
  }
}

void TLabel::SetPropertyText(const std::string& name, const std::string& text) {
  if (name == "Alignment") SetAlignment(static_cast<TAlignment>(EnumFromText(kAlignmentNames, text)));
  else TGraphicControl::SetPropertyText(name, text);
}

// --- TPanel ------------------------------------------------------------------------------------

TPanel::TPanel() {
  SetBounds(0, 0, 185, 41);
}

int TPanel::Inset() const {
  return FBorderWidth + (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
}

void TPanel::Changed() {
  Realign();
  Invalidate();
}
void TPanel::SetBevelOuter(TBevelCut value) {
  FBevelOuter = value;
  Changed();
}
void TPanel::SetBevelInner(TBevelCut value) {
  FBevelInner = value;
  Changed();
}
void TPanel::SetBevelWidth(int value) {
  FBevelWidth = std::max(1, value);
  Changed();
}
void TPanel::SetBorderWidth(int value) {
  FBorderWidth = std::max(0, value);
  Changed();
}
void TPanel::SetAlignment(TAlignment value) {
  FAlignment = value;
  Invalidate();
}

TBounds TPanel::ClientRect() const {
  TBounds r = TCustomControl::ClientRect();
  const int inset = Inset();
  return {r.Left + inset, r.Top + inset, std::max(0, r.Width - 2 * inset), std::max(0, r.Height - 2 * inset)};
}

void TPanel::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.WinClassName = "TZqPanel";
  params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TPanel::ScaleOwnBounds(int numerator, int denominator) {
  TCustomControl::ScaleOwnBounds(numerator, denominator);
  if (FBorderWidth > 0) FBorderWidth = MulDivInt(FBorderWidth, numerator, denominator);
}

void TPanel::Paint(HDC dc, const RECT& client) {
  RECT r = client;
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    for (int i = 0; i < FBevelWidth; ++i) {
      if (cut == bvRaised) ::DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
      else if (cut == bvLowered) ::DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
      ::InflateRect(&r, -1, -1);
    }
  };
  bevel(FBevelOuter);
  ::InflateRect(&r, -FBorderWidth, -FBorderWidth);
  bevel(FBevelInner);
  if (!Caption().empty()) {
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
    flags |= FAlignment == taCenter ? DT_CENTER : FAlignment == taRightJustify ? DT_RIGHT : DT_LEFT;
    ::DrawTextW(dc, AnsiTextToWide(Caption()).c_str(), -1, &r, flags);
  }
}

void TPanel::SetPropertyText(const std::string& name, const std::string& text) {
  if (name == "BevelOuter") SetBevelOuter(static_cast<TBevelCut>(EnumFromText(kBevelCutNames, text)));
  else if (name == "BevelInner") SetBevelInner(static_cast<TBevelCut>(EnumFromText(kBevelCutNames, text)));
  else if (name == "Alignment") SetAlignment(static_cast<TAlignment>(EnumFromText(kAlignmentNames, text)));
  else TCustomControl::SetPropertyText(name, text);
}
