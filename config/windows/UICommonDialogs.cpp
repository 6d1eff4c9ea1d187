#include "config/windows/UICommonDialogs.h"

#include <windows.h>
#include <shellapi.h>

#include "config/forms/Dialogs.h"
#include "config/forms/FormsText.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/UIFolderPicker.h"
#include "skins/ImageSources.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"

namespace {

// Options the description names that the dialog does not know keep the dialog's defaults, as a
// stored text from an older version must not stop the dialog.
uint32_t OptionsOr(const TNameTable& table, const std::string& text, uint32_t fallback) {
  try {
    return SetFromText(table, text);
  } catch (const std::exception&) {
    return fallback;
  }
}

bool ShowFileDialog(void* owner, const TUIFileDialogRequest& request, std::vector<std::string>& files) {
  std::unique_ptr<TOpenDialogEx> dialog = request.Save ? std::make_unique<TSaveDialogEx>(static_cast<HWND>(owner))
                                                       : std::make_unique<TOpenDialogEx>(static_cast<HWND>(owner));
  dialog->FileName = request.FileName;
  dialog->InitialDir = request.InitialDir;
  dialog->DefaultExt = request.DefaultExt;
  dialog->Filter = request.Filter;
  dialog->Title = request.Title;
  dialog->Options = OptionsOr(kOpenOptionNames, request.Options, dialog->Options);
  if (!dialog->Execute()) return false;
  files = dialog->Files;
  if (files.empty() && !dialog->FileName.empty()) files.push_back(dialog->FileName);
  return true;
}

bool ShowColorDialog(void* owner, int32_t& color, const std::string& options) {
  TColorDialogEx dialog(static_cast<HWND>(owner));
  dialog.Color = static_cast<TColor>(color);
  dialog.Options = OptionsOr(kColorDialogOptionNames, options, dialog.Options);
  if (!dialog.Execute()) return false;
  color = static_cast<int32_t>(dialog.Color);
  return true;
}

bool ShowFontDialog(void* owner, std::string& fontName, int32_t& fontSize, const std::string& options) {
  TFontDialogEx dialog(static_cast<HWND>(owner));
  dialog.Font.SetName(fontName);
  // 0: the form library's default font size.
  if (fontSize > 0) dialog.Font.SetSize(fontSize);
  dialog.Options = OptionsOr(kFontDialogOptionNames, options, dialog.Options);
  if (!dialog.Execute()) return false;
  fontName = dialog.Font.Name();
  fontSize = dialog.Font.Size();
  return true;
}

// The shell's icon picker has no name to import it by: ordinal 62 of shell32.
bool ShowIconPicker(void* owner, std::string& file, int32_t& index) {
  using TPickIconDlg = int(WINAPI*)(HWND, PWSTR, UINT, int*);
  HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
  auto pick = shell ? reinterpret_cast<TPickIconDlg>(reinterpret_cast<void*>(::GetProcAddress(shell, MAKEINTRESOURCEA(62))))
                    : nullptr;
  if (!pick) return false;
  // 520 characters: room for the long names the picker itself may choose.
  std::wstring buffer = AnsiTextToWide(file);
  buffer.resize(520, L'\0');
  buffer.back() = L'\0';
  int chosen = index;
  // 1 is a choice, 0 a cancel; anything else is none either (Wine's stand-in answers -1 and shows
  // nothing, which would otherwise set the file's first icon unasked).
  if (pick(static_cast<HWND>(owner), buffer.data(), static_cast<UINT>(buffer.size()), &chosen) != 1) return false;
  buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
  file = WideToAnsiText(buffer);
  index = chosen;
  return true;
}

bool ExtractIconTexts(const std::string& file, int32_t index, std::string& smallText, std::string& largeText) {
  HICON large = nullptr, small = nullptr;
  if (::ExtractIconExW(AnsiTextToWide(file).c_str(), index, &large, &small, 1) == 0) return false;
  TUniqueIcon largeIcon(large), smallIcon(small);
  if (!large && !small) return false;
  skins::IconToImageSource(small ? small : large, "", file, smallText, index);
  skins::IconToImageSource(large ? large : small, "big", file, largeText, index);
  return !smallText.empty() || !largeText.empty();
}

}  // namespace

void InstallUICommonDialogs() {
  SetUIIconPicker(ShowIconPicker);
  SetUIIconExtractor(ExtractIconTexts);
  SetUIFileDialog(ShowFileDialog);
  SetUIColorDialog(ShowColorDialog);
  SetUIFontDialog(ShowFontDialog);
  InstallFolderBrowser();
}
