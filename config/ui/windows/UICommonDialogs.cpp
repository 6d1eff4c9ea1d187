#include "config/ui/windows/UICommonDialogs.h"

#include <windows.h>

#include "config/forms/Dialogs.h"
#include "config/forms/FormsText.h"
#include "config/ui/windows/BOM_UI_CommandTypes.h"
#include "config/ui/windows/UIFolderPicker.h"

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

}  // namespace

void InstallUICommonDialogs() {
  SetUIFileDialog(ShowFileDialog);
  SetUIColorDialog(ShowColorDialog);
  SetUIFontDialog(ShowFontDialog);
  InstallFolderBrowser();
}
