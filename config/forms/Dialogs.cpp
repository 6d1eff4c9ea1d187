#include "config/forms/Dialogs.h"

#include <algorithm>

#include "support/AnsiCodePage.h"
#include "support/WinFuncsPlacement.h"

namespace {

struct TOptionFlag {
  TOpenOption Option;
  DWORD Flag;
};
// ofOldStyleDialog has no flag here: these dialogs are always the system's modern one.
constexpr TOptionFlag kOpenFlags[] = {
    {ofReadOnly, OFN_READONLY},
    {ofOverwritePrompt, OFN_OVERWRITEPROMPT},
    {ofHideReadOnly, OFN_HIDEREADONLY},
    {ofNoChangeDir, OFN_NOCHANGEDIR},
    {ofShowHelp, OFN_SHOWHELP},
    {ofNoValidate, OFN_NOVALIDATE},
    {ofAllowMultiSelect, OFN_ALLOWMULTISELECT},
    {ofExtensionDifferent, OFN_EXTENSIONDIFFERENT},
    {ofPathMustExist, OFN_PATHMUSTEXIST},
    {ofFileMustExist, OFN_FILEMUSTEXIST},
    {ofCreatePrompt, OFN_CREATEPROMPT},
    {ofShareAware, OFN_SHAREAWARE},
    {ofNoReadOnlyReturn, OFN_NOREADONLYRETURN},
    {ofNoTestFileCreate, OFN_NOTESTFILECREATE},
    {ofNoNetworkButton, OFN_NONETWORKBUTTON},
    {ofNoLongNames, OFN_NOLONGNAMES},
    {ofNoDereferenceLinks, OFN_NODEREFERENCELINKS},
    {ofEnableIncludeNotify, OFN_ENABLEINCLUDENOTIFY},
    {ofEnableSizing, OFN_ENABLESIZING},
    {ofDontAddToRecent, OFN_DONTADDTORECENT},
    {ofForceShowHidden, OFN_FORCESHOWHIDDEN},
};

constexpr size_t kFileBufferSize = 32768;

UINT_PTR CALLBACK CenteringHook(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    HWND owner = ::GetWindow(dialog, GW_OWNER);
    CenterWindowInParent(dialog, 0, owner ? owner : ::GetDesktopWindow());
  }
  return 0;
}

}  // namespace

// --- Open and save -----------------------------------------------------------------------------

void TOpenDialogEx::BuildStructure(OPENFILENAMEW& ofn, TBuffers& buffers) const {
  ofn = OPENFILENAMEW{};
  ofn.lStructSize = sizeof(OPENFILENAMEW);
  ofn.hwndOwner = FOwnerWindow;
  ofn.hInstance = nullptr;
  buffers.Filter = AnsiTextToWide(Filter);
  std::replace(buffers.Filter.begin(), buffers.Filter.end(), L'|', L'\0');
  buffers.Filter.append(2, L'\0');
  ofn.lpstrFilter = Filter.empty() ? nullptr : buffers.Filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(std::max(0, FilterIndex));
  const std::wstring fileName = AnsiTextToWide(FileName);
  buffers.File.assign(kFileBufferSize, L'\0');
  std::copy_n(fileName.begin(), std::min(fileName.size(), kFileBufferSize - 1), buffers.File.begin());
  ofn.lpstrFile = buffers.File.data();
  ofn.nMaxFile = static_cast<DWORD>(buffers.File.size());
  buffers.InitialDir = AnsiTextToWide(InitialDir);
  buffers.Title = AnsiTextToWide(Title);
  buffers.DefaultExt = AnsiTextToWide(DefaultExt);
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : buffers.InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : buffers.Title.c_str();
  ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : buffers.DefaultExt.c_str();
  DWORD flags = OFN_EXPLORER;
  for (const TOptionFlag& f : kOpenFlags)
    if (Options & OptionBit(f.Option)) flags |= f.Flag;
  ofn.Flags = flags & ~(OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE | OFN_ENABLEHOOK);
  ofn.lCustData = IsSaveDialog() ? 1 : 0;
  ofn.pvReserved = nullptr;
  ofn.dwReserved = 0;
  ofn.FlagsEx = 0;
}

void TOpenDialogEx::TakeResults(const OPENFILENAMEW& ofn, const std::vector<wchar_t>& buffer) {
  Files.clear();
  FilterIndex = static_cast<int>(ofn.nFilterIndex);
  if (ofn.Flags & OFN_READONLY) Options |= OptionBit(ofReadOnly);
  else Options &= ~OptionBit(ofReadOnly);
  if (ofn.Flags & OFN_EXTENSIONDIFFERENT) Options |= OptionBit(ofExtensionDifferent);
  else Options &= ~OptionBit(ofExtensionDifferent);
  // Several files: the folder, then each name, each ended by a zero, the list by two.
  const wchar_t* p = buffer.data();
  const wchar_t* end = buffer.data() + buffer.size();
  std::vector<std::wstring> parts;
  while (p < end && *p) {
    const wchar_t* stop = std::find(p, end, L'\0');
    parts.emplace_back(p, stop);
    p = stop + 1;
  }
  if (parts.size() > 1 && (Options & OptionBit(ofAllowMultiSelect))) {
    std::wstring folder = parts.front();
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    for (size_t i = 1; i < parts.size(); ++i) Files.push_back(WideToAnsiText(folder + parts[i]));
  } else if (!parts.empty()) {
    Files.push_back(WideToAnsiText(parts.front()));
  }
  FileName = Files.empty() ? std::string() : Files.front();
}

bool TOpenDialogEx::Execute() {
  OPENFILENAMEW ofn;
  TBuffers buffers;
  BuildStructure(ofn, buffers);
  const BOOL chosen = IsSaveDialog() ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn);
  if (!chosen) return false;
  TakeResults(ofn, buffers.File);
  return true;
}

// --- Colour and font ---------------------------------------------------------------------------

bool TColorDialogEx::Execute() {
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = FOwnerWindow;
  cc.rgbResult = ColorToRGB(Color);
  cc.lpCustColors = CustomColors.data();
  cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
  if (Options & OptionBit(cdFullOpen)) cc.Flags |= CC_FULLOPEN;
  if (Options & OptionBit(cdPreventFullOpen)) cc.Flags |= CC_PREVENTFULLOPEN;
  if (Options & OptionBit(cdShowHelp)) cc.Flags |= CC_SHOWHELP;
  if (Options & OptionBit(cdSolidColor)) cc.Flags |= CC_SOLIDCOLOR;
  if (Options & OptionBit(cdAnyColor)) cc.Flags |= CC_ANYCOLOR;
  cc.lpfnHook = &CenteringHook;
  if (!::ChooseColorA(&cc)) return false;
  Color = static_cast<TColor>(cc.rgbResult & 0xFFFFFF);
  return true;
}

bool TFontDialogEx::Execute() {
  LOGFONTA lf{};
  ::GetObjectA(Font.Handle(), sizeof(lf), &lf);
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = FOwnerWindow;
  cf.lpLogFont = &lf;
  cf.rgbColors = ColorToRGB(Font.Color());
  cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS | CF_ENABLEHOOK;
  struct {
    TFontDialogOption Option;
    DWORD Flag;
  } const map[] = {{fdAnsiOnly, CF_SCRIPTSONLY},         {fdTrueTypeOnly, CF_TTONLY},
                   {fdEffects, CF_EFFECTS},              {fdFixedPitchOnly, CF_FIXEDPITCHONLY},
                   {fdForceFontExist, CF_FORCEFONTEXIST}, {fdNoFaceSel, CF_NOFACESEL},
                   {fdNoOEMFonts, CF_NOOEMFONTS},         {fdNoSimulations, CF_NOSIMULATIONS},
                   {fdNoSizeSel, CF_NOSIZESEL},           {fdNoStyleSel, CF_NOSTYLESEL},
                   {fdNoVectorFonts, CF_NOVECTORFONTS},   {fdShowHelp, CF_SHOWHELP},
                   {fdWysiwyg, CF_WYSIWYG},               {fdLimitSize, CF_LIMITSIZE},
                   {fdScalableOnly, CF_SCALABLEONLY},     {fdApplyButton, CF_APPLY}};
  for (const auto& m : map)
    if (Options & OptionBit(m.Option)) cf.Flags |= m.Flag;
  cf.nSizeMin = MinFontSize;
  cf.nSizeMax = MaxFontSize;
  cf.lpfnHook = &CenteringHook;
  if (!::ChooseFontA(&cf)) return false;
  Font.SetName(lf.lfFaceName);
  Font.SetHeight(lf.lfHeight);
  TFontStyles style = 0;
  if (lf.lfWeight >= FW_BOLD) style |= fsBold;
  if (lf.lfItalic) style |= fsItalic;
  if (lf.lfUnderline) style |= fsUnderline;
  if (lf.lfStrikeOut) style |= fsStrikeOut;
  Font.SetStyle(style);
  Font.SetColor(static_cast<TColor>(cf.rgbColors & 0xFFFFFF));
  return true;
}

