#include "config/windows/BOM_UI_CommandTypes.h"

#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#endif

#include "config/controls/BOM_UI_Context.h"
#include "config/controls/BOM_UI_Controls.h"
#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_Window.h"
#include "objectmodel/uShellRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/GeneralClasses.h"
#include "support/Routines.h"
#include "support/Version.h"

namespace {

// 1 an existing file, 2 an existing folder, 0 neither.
int ProbePath(const std::string& path) {
  if (path.empty()) return 0;
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 1;
#else
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) return 0;
  if (std::filesystem::is_directory(status)) return 2;
  return std::filesystem::exists(status) ? 1 : 0;
#endif
}

// The folder of a file path, without the last separator.
std::string ExtractFileDir(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

TUIMessageBox& MessageBoxSeam() {
  static TUIMessageBox box;
  return box;
}

void SetOrAdd(IBOMObject& object, std::string_view name, const Variant& value, uint8_t flags) {
  if (object.ParamExists(name)) object.SetParam(name, value);
  else object.AddParam(name, value, flags);
}

TUIFolderBrowser& FolderBrowser() {
  static TUIFolderBrowser browser;
  return browser;
}

}  // namespace

void SetUIFolderBrowser(TUIFolderBrowser browser) { FolderBrowser() = std::move(browser); }

TUISelectFolderCommand::TUISelectFolderCommand() {
  FTypeName = "uiselectfoldercommand";
  AddParam("ParamName", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("Command", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("Title", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("LastUsedDir", Variant(std::string()), BOM_PARAM_STORED);
}

void TUISelectFolderCommand::ExecuteOn(const IUIElementPtr& element) {
  if (!element || !FolderBrowser()) return;
  std::string path, lastUsed;
  if (!FolderBrowser()(OwnerWindowHandleOf(Self()), GetParamStr("Title"), GetParamStr("LastUsedDir"),
                       ParamExists("Unicode"), path, lastUsed))
    return;
  SetParam("LastUsedDir", Variant(lastUsed));
  if (path.empty()) return;
  const std::string name = GetParamStr("ParamName");
  if (!name.empty()) SetOrAdd(*element, name, Variant(path), BOM_PARAM_STORED);
  const std::string follow = GetParamStr("Command", "-undefined-");
  if (follow.empty() || follow == "-undefined-") return;
  if (auto command = Supports<IUICommand>(FindObject(follow))) command->Execute();
}

TUIControlLinkCommand::TUIControlLinkCommand() {
  FTypeName = "uicontrollinkcommand";
  AddParam("ControlName", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("UIControl", Variant(), 0);
}

void TUIControlLinkCommand::Init(const IBOMObjectOwnerPtr& owner) {
  TUIElementCommand::Init(owner);
  if (!FInitialized || !FBoundElement) return;
  auto control = FBoundElement->FindElement(GetParamStr("ControlName", "-undefined-"));
  if (!std::dynamic_pointer_cast<TUIControl>(control)) return;
  FControl = control;
  SetParam("UIControl", Variant(FControl));
  RefreshTexts();
}

void TUIControlLinkCommand::Done() {
  if (FControl) SetParam("UIControl", Variant());
  FControl.reset();
  TUIElementCommand::Done();
}

void TUIControlLinkCommand::RefreshTexts() {
  if (!FControl) return;
  // Empty texts of the control never overwrite the command's own.
  const std::string caption = FControl->GetParamStr("Caption");
  if (!caption.empty() && caption != GetCaption()) SetCaption(caption);
  const std::string hint = FControl->GetParamStr("Hint");
  if (!hint.empty() && hint != GetHint()) SetHint(hint);
  const std::string icon = FControl->GetParamStr("Icon");
  if (!icon.empty()) SetOrAdd(*this, "Icon", Variant(icon), BOM_PARAM_STORED);
}

void TUIControlLinkCommand::Notify(int code, int value, const std::string& text) {
  if (code == 1 && value == 0) RefreshTexts();
  TUIElementCommand::Notify(code, value, text);
}

void TUIControlLinkCommand::Update() { SetEnabled(FControl != nullptr); }

void TUIControlLinkCommand::Execute() {
  auto control = std::dynamic_pointer_cast<TUIControl>(FControl);
  if (!control) return;
  IBOMObjectPtr window = control->GetWindow();
  auto history = window ? Supports<IUIBaseUndoRedo>(window->FindObject("navigation_history")) : nullptr;
  if (history) history->BeginGroup();
  control->BringIntoView();
  if (history) history->EndGroup();
}

void SetUIMessageBox(TUIMessageBox box) { MessageBoxSeam() = std::move(box); }

int ShowUIMessageBox(void* owner, const std::string& text, const std::string& caption, unsigned flags) {
  return MessageBoxSeam() ? MessageBoxSeam()(owner, text, caption, flags) : 0;
}

void* OwnerWindowHandleOf(const IBOMObjectPtr& object) {
  IBOMObjectPtr current = object;
  while (current) {
    if (auto window = std::dynamic_pointer_cast<TUIWindow>(current))
      return window->HasVCLControl() ? window->GetVCLControl()->NativeHandle() : nullptr;
    auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(current);
    current = slave ? std::dynamic_pointer_cast<IBOMObject>(slave->GetOwner()) : nullptr;
  }
  return nullptr;
}

void* ControlWindowHandleOf(const IBOMObjectPtr& object) {
  auto control = std::dynamic_pointer_cast<TUIControl>(object);
  return control && control->HasVCLControl() ? control->GetVCLControl()->NativeHandle() : nullptr;
}

TUIQueryCommand::TUIQueryCommand() {
  FTypeName = "uiquerycommand";
  AddParam("Query", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("QueryCaption", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIQueryCommand::Execute() {
  TUICommand::Execute();
  const unsigned flags = static_cast<unsigned>(GetParamInt("QueryFlags", 0));
  SetResult(ShowUIMessageBox(OwnerWindowHandleOf(Self()), GetParamStr("Query"), GetParamStr("QueryCaption"), flags));
}

TUISelectorCommand::TUISelectorCommand() {
  FTypeName = "uiselectorcommand";
  AddParam("ModalResult", Variant(0), 0);
}

void TUISelectorCommand::Init(const IBOMObjectOwnerPtr& owner) {
  TUIElementCommandGroup::Init(owner);
  if (!FInitialized) return;
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(GetParamStr("ValuesMapping"), pairs, ';', '=');
  FMapping.clear();
  for (const auto& pair : pairs)
    if (!pair[0].empty()) FMapping.push_back(pair);
}

void TUISelectorCommand::Done() {
  FMapping.clear();
  TUIElementCommandGroup::Done();
}

void TUISelectorCommand::Execute() {
  TUIElementCommandGroup::Execute();
  const std::string path = GetParamStr("Command", "-undefined-");
  if (path.empty() || path == "-undefined-") return;
  auto command = Supports<IUICommand>(FindObject(path));
  if (!command) return;
  command->Execute();
  auto target = std::dynamic_pointer_cast<IBOMObject>(command);
  if (!target || !SameTextAscii(target->GetTypeName(), "uirunuiwindowcommand")) {
    ApplyResult(command->GetResult());
    return;
  }
  // The window answers when the user closes it.
  auto window = std::dynamic_pointer_cast<TUIWindow>(
      FindObject("/UI/" + target->GetParamStr("ControlName", "-undefined-")));
  if (!window || !window->HasVCLControl()) return;
  std::weak_ptr<IBOMObject> self = Self();
  window->AddModalResultListener([self](int modalResult) {
    if (auto selector = std::dynamic_pointer_cast<TUISelectorCommand>(self.lock())) selector->ApplyResult(modalResult);
  });
}

void TUISelectorCommand::ApplyResult(int32_t result) {
  SetOrAdd(*this, "ModalResult", Variant(result), 0);
  const std::string key = std::to_string(result);
  for (const auto& pair : FMapping) {
    if (pair[0] != key) continue;
    if (auto command = Supports<IUICommand>(FindObject(pair[1]))) {
      command->Execute();
      SetResult(command->GetResult());
    }
    return;
  }
}

TUISetParamCommand::TUISetParamCommand() {
  FTypeName = "uisetparamcommand";
  AddParam("ParamName", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("ParamValue", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("AllowCreate", Variant(false), BOM_PARAM_STORED);
}

void TUISetParamCommand::ExecuteOn(const IUIElementPtr& element) {
  const std::string name = GetParamStr("ParamName", "-undefined-");
  if (!element || name.empty() || name == "-undefined-") return;
  const Variant value = GetParam("ParamValue");
  if (element->ParamExists(name)) element->SetParam(name, value);
  else if (GetParamBool("AllowCreate", false)) element->AddParam(name, value, BOM_PARAM_STORED);
}

// ---- windows and params ---------------------------------------------------------------------------

TUIRunUIWindowCommand::TUIRunUIWindowCommand() {
  FTypeName = "uirunuiwindowcommand";
  AddParam("ControlName", Variant("-undefined-"), BOM_PARAM_STORED);
}

void TUIRunUIWindowCommand::Execute() {
  auto ui = std::dynamic_pointer_cast<TUI>(FindObject("/UI"));
  if (!ui) return;
  const std::string windowName = GetParamStr("ControlName", "-undefined-");
  if (windowName.empty() || windowName == "-undefined-") return;
  IUIElementPtr edited = FindElement(GetParamStr("UIElementName", "-undefined-"));
  IUIElementPtr self = Supports<IUIElement>(Self());
  ui->ShowWindow(windowName, edited, self, GetParamStr("Context"), OwnerWindowHandleOf(Self()));
}

TUICopyParamsCommand::TUICopyParamsCommand() {
  FTypeName = "uicopyparamscommand";
  AddParam("SourceObject", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("ParamValue", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("SourceParam", Variant(std::string()), BOM_PARAM_STORED);
}

void TUICopyParamsCommand::ExecuteOn(const IUIElementPtr& element) {
  if (!element) return;
  IUIElementPtr source =
      FindElement(GetParamStr("SourceObject", "-undefined-") + "/" + GetParamStr("ParamValue", "-undefined-"));
  if (!source) return;
  TOneArrayOfString pieces;
  if (SplitOutsideBraces(GetParamStr("SourceParam"), pieces, ';', false) <= 0) return;
  for (const std::string& piece : pieces) {
    std::string from(TrimText(piece)), to = from;
    if (const auto arrow = piece.find("=>"); arrow != std::string::npos) {
      from = std::string(TrimText(std::string_view(piece).substr(0, arrow)));
      to = std::string(TrimText(std::string_view(piece).substr(arrow + 2)));
    }
    if (from.empty() || to.empty()) continue;
    Variant value;
    if (!source->FindParam(from, value)) continue;
    element->SetParam(to, value);
  }
}

// ---- pickers -------------------------------------------------------------------------------------

namespace {

TUIFileDialog& FileDialog() {
  static TUIFileDialog dialog;
  return dialog;
}
TUIColorDialog& ColorDialog() {
  static TUIColorDialog dialog;
  return dialog;
}
TUIFontDialog& FontDialog() {
  static TUIFontDialog dialog;
  return dialog;
}
TUIPathProbe& PathProbe() {
  static TUIPathProbe probe = [](const std::string& path) { return ProbePath(path); };
  return probe;
}

bool IsUndefined(const std::string& text) { return text.empty() || text == "-undefined-"; }

void RunFollowUp(TBOMObject& command, const std::string& path) {
  if (IsUndefined(path)) return;
  if (auto follow = Supports<IUICommand>(command.FindObject(path))) follow->Execute();
}

}  // namespace

void SetUIFileDialog(TUIFileDialog dialog) { FileDialog() = std::move(dialog); }
void SetUIColorDialog(TUIColorDialog dialog) { ColorDialog() = std::move(dialog); }
void SetUIFontDialog(TUIFontDialog dialog) { FontDialog() = std::move(dialog); }
void SetUIPathProbe(TUIPathProbe probe) {
  PathProbe() = probe ? std::move(probe) : TUIPathProbe([](const std::string& path) { return ProbePath(path); });
}

TUISelectFileCommand::TUISelectFileCommand() {
  FTypeName = "uiselectfilecommand";
  AddParam("DialogType", Variant("Open"), BOM_PARAM_STORED);
  AddParam("ParamName", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("DefaultExt", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("Filter", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("Options", Variant("[]"), BOM_PARAM_STORED);
  AddParam("Title", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("OutputParamName", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("Command", Variant("-undefined-"), BOM_PARAM_STORED);
}

void TUISelectFileCommand::ExecuteOn(const IUIElementPtr& element) {
  if (!element || !FileDialog()) return;
  const std::string input = GetParamStr("ParamName", "-undefined-");
  std::string output = GetParamStr("OutputParamName", "-undefined-");
  if (IsUndefined(output)) output = input;
  TUIFileDialogRequest request;
  request.Save = !SameTextAscii(GetParamStr("DialogType", "Open"), "Open");
  std::string current = element->GetParamStr(input);
  if (!current.empty() && PathProbe()(current) == 0) current.clear();
  request.FileName = current;
  if (request.FileName.empty()) request.InitialDir = ExpandProgramPathMacro(GetParamStr("InitialDir"));
  // A folder in the param opens the dialog there with no file name.
  if (PathProbe()(request.FileName) == 2) {
    request.InitialDir = request.FileName;
    request.FileName.clear();
  }
  request.DefaultExt = GetParamStr("DefaultExt");
  request.Filter = GetParamStr("Filter");
  request.Title = GetParamStr("Title");
  request.Options = GetParamStr("Options", "[]");
  std::vector<std::string> files;
  if (!FileDialog()(OwnerWindowHandleOf(Self()), request, files) || files.empty()) return;
  if (ParamExists("LastUsedDir")) SetParam("LastUsedDir", Variant(ExtractFileDir(files.front())));
  if (IsUndefined(output)) return;
  if (output != input) SetOrAdd(*element, output, Variant(current), BOM_PARAM_STORED);
  const std::string follow = GetParamStr("Command", "-undefined-");
  for (const std::string& file : files) {
    SetOrAdd(*element, output, Variant(file), BOM_PARAM_STORED);
    RunFollowUp(*this, follow);
  }
}

TUISelectColorCommand::TUISelectColorCommand() {
  FTypeName = "uiselectcolorcommand";
  AddParam("ParamName", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("Options", Variant("[]"), BOM_PARAM_STORED);
}

void TUISelectColorCommand::ExecuteOn(const IUIElementPtr& element) {
  if (!element || !ColorDialog()) return;
  const std::string input = GetParamStr("ParamName", "-undefined-");
  std::string output = GetParamStr("OutputParamName", "-undefined-");
  if (IsUndefined(output)) output = input;
  if (IsUndefined(output)) return;
  // 0x1FFFFFFF: no colour.
  int32_t color = element->GetParamInt(input, 0x1FFFFFFF);
  if (!ColorDialog()(OwnerWindowHandleOf(Self()), color, GetParamStr("Options", "[]"))) return;
  SetOrAdd(*element, output, Variant(color), BOM_PARAM_STORED);
}

TUISelectFontCommand::TUISelectFontCommand() {
  FTypeName = "uiselectfontcommand";
  // Where the element keeps the font: a control's own "FontName" and "FontSize" are the font it
  // shows itself in, so a control that only carries a font for others names other params.
  AddParam("NameParam", Variant("FontName"), BOM_PARAM_STORED);
  AddParam("SizeParam", Variant("FontSize"), BOM_PARAM_STORED);
}

void TUISelectFontCommand::ExecuteOn(const IUIElementPtr& element) {
  if (!element || !FontDialog()) return;
  const std::string nameParam = GetParamStr("NameParam", "FontName"), sizeParam = GetParamStr("SizeParam", "FontSize");
  std::string name = element->GetParamStr(nameParam, "MS Sans Serif");
  int32_t size = element->GetParamInt(sizeParam, 0);
  if (!FontDialog()(OwnerWindowHandleOf(Self()), name, size, GetParamStr("Options", "[]"))) return;
  SetOrAdd(*element, nameParam, Variant(name), BOM_PARAM_STORED);
  SetOrAdd(*element, sizeParam, Variant(size), BOM_PARAM_STORED);
}

// ---- icon picker ---------------------------------------------------------------------------------

namespace {

TUIIconPicker& IconPicker() {
  static TUIIconPicker picker;
  return picker;
}
TUIIconExtractor& IconExtractor() {
  static TUIIconExtractor extractor;
  return extractor;
}
TUIIconReferenceParser& IconReferenceParser() {
  static TUIIconReferenceParser parser;
  return parser;
}
std::string& DefaultIconFile() {
  static std::string file = [] {
#ifdef _WIN32
    char folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) return std::string(folder, length) + "\\shell32.dll";
#endif
    return std::string("shell32.dll");
  }();
  return file;
}

bool ExtractIconTexts(const std::string& file, int32_t index, std::string& value) {
  std::string smallText, largeText;
  if (file.empty() || !IconExtractor() || !IconExtractor()(file, index, smallText, largeText)) return false;
  value = smallText + largeText;
  return !value.empty();
}

}  // namespace

void SetUIIconPicker(TUIIconPicker picker) { IconPicker() = std::move(picker); }
void SetUIIconExtractor(TUIIconExtractor extractor) { IconExtractor() = std::move(extractor); }
void SetUIIconReferenceParser(TUIIconReferenceParser parser) { IconReferenceParser() = std::move(parser); }
void SetUIDefaultIconFile(std::string file) { DefaultIconFile() = std::move(file); }

TUIChangeIconCommand::TUIChangeIconCommand() {
  FTypeName = "uichangeiconcommand";
  AddParam("IconFileName", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIChangeIconCommand::ExecuteOn(const IUIElementPtr& element) {
  if (!element || !IconPicker()) return;
  const std::string current = element->GetParamStr("IconValue");
  std::string file;
  int32_t index = 0;
  std::string remembered;
  int32_t rememberedIndex = 0;
  if (IconReferenceParser() && IconReferenceParser()(current, remembered, rememberedIndex) &&
      PathProbe()(remembered) == 1) {
    file = remembered;
    index = rememberedIndex;
  } else {
    file = DefaultIconFile();
  }
  if (!IconPicker()(OwnerWindowHandleOf(Self()), file, index)) return;
  std::string value;
  if (ExtractIconTexts(file, index, value)) SetOrAdd(*element, "IconValue", Variant(value), BOM_PARAM_STORED);
}

void TUIChangeIconCommand::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIElementActiveCommand::ParamChanged(name, oldValue, newValue);
  if (!FBoundElement) return;
  if (SameTextAscii(name, "UIElement")) {
    FSkipFileChange = true;
    return;
  }
  if (!SameTextAscii(name, "IconFileName")) return;
  // The first file name after binding is the element's own, pushed by the data flow: nothing to do.
  if (FSkipFileChange) {
    FSkipFileChange = false;
    return;
  }
  auto element = FBoundElement->FindElement(GetParamStr("ObjectName"));
  if (!element) return;
  std::string value;
  if (ExtractIconTexts(newValue.ToStringDef(), 0, value)) {
    SetOrAdd(*element, "IconValue", Variant(value), BOM_PARAM_STORED);
    return;
  }
  // No icon in the file: the icons stay, and nothing says where they came from any more.
  TOneArrayOfString pieces;
  SplitOutsideBraces(element->GetParamStr("IconValue"), pieces, '\\', false);
  value.clear();
  for (const auto& piece : pieces)
    if (piece.compare(0, 5, "icon=") == 0) value += "\\" + piece;
  value += "\\storage={\\name={}\\index=0}";
  SetOrAdd(*element, "IconValue", Variant(value), BOM_PARAM_STORED);
}

// ---- text, click, data flow, version, view -------------------------------------------------------

TUIAddTextCommand::TUIAddTextCommand() {
  FTypeName = "uiaddtextcommand";
  AddParam("Value", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIAddTextCommand::ExecuteOn(const IUIElementPtr& element) {
  if (element) element->HandleCommand(Supports<IUICommand>(Self()), nullptr);
}

TUIControlClickCommand::TUIControlClickCommand() { FTypeName = "uicontrolclickcommand"; }

void TUIControlClickCommand::ExecuteOn(const IUIElementPtr& element) {
  if (element) element->HandleCommand(Supports<IUICommand>(Self()), nullptr);
}

TUIForceFlowCommand::TUIForceFlowCommand() {
  FTypeName = "uiforceflowcommand";
  AddParam("ObjectName", Variant("-undefined-"), BOM_PARAM_STORED);
}

void TUIForceFlowCommand::Init(const IBOMObjectOwnerPtr& owner) {
  TUICommand::Init(owner);
  if (!FInitialized) return;
  FFlow = Supports<IUIDataflow>(FindObject(GetParamStr("ObjectName", "-undefined-")));
  FInitialized = FFlow != nullptr;
}

void TUIForceFlowCommand::Done() {
  FFlow.reset();
  TUICommand::Done();
}

void TUIForceFlowCommand::Update() { SetEnabled(FInitialized); }

void TUIForceFlowCommand::Execute() {
  if (FFlow) FFlow->Transfer();
}

void TUIGetWin32MajorVersion::Execute() {
  TUICommand::Execute();
  SetResult(static_cast<int32_t>(GetOSMajorVersion()));
}

TUISetVisualContextCommand::TUISetVisualContextCommand() { FTypeName = "uisetvisualcontextcommand"; }

std::shared_ptr<TUIWindow> TUISetVisualContextCommand::FindTargetWindow(bool open) {
  const std::string name = GetParamStr("WindowName", "-undefined-");
  if (ParamExists("WindowName") && name != "-undefined-") {
    auto ui = std::dynamic_pointer_cast<TUI>(FindObject("/UI"));
    if (!ui) return nullptr;
    if (auto window = ui->FindWindow(name)) return window;
    if (!open) return nullptr;
    ui->ShowWindow(name, Supports<IUIElement>(FindObject("/")), nullptr, std::string(), nullptr);
    return ui->FindWindow(name);
  }
  // The window of the nearest owner that is a control.
  IBOMObjectPtr current = Self();
  while (current) {
    if (auto control = std::dynamic_pointer_cast<TUIControl>(current))
      return std::dynamic_pointer_cast<TUIWindow>(control->GetWindow());
    auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(current);
    current = slave ? std::dynamic_pointer_cast<IBOMObject>(slave->GetOwner()) : nullptr;
  }
  return nullptr;
}

void TUISetVisualContextCommand::Init(const IBOMObjectOwnerPtr& owner) {
  TUICommand::Init(owner);
  if (!FInitialized) return;
  if (ParamExists("WindowName")) {
    SetEnabled(true);
    return;
  }
  auto window = FindTargetWindow(false);
  SetEnabled(window && CanApplyUIContext(window, GetParamStr("Context")));
}

void TUISetVisualContextCommand::Execute() {
  auto window = FindTargetWindow(true);
  if (!window) return;
  IBOMObjectPtr self = Self();
  bool own = false;
  for (IBOMObjectPtr current = self; current;) {
    if (current == window) own = true;
    auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(current);
    current = slave ? std::dynamic_pointer_cast<IBOMObject>(slave->GetOwner()) : nullptr;
  }
  if (!own) window->BringToFront();
  auto history = Supports<IUIBaseUndoRedo>(window->FindObject("navigation_history"));
  if (!history) return;
  history->BeginGroup();
  ApplyUIContext(window, GetParamStr("Context"));
  history->EndGroup();
}

void RegisterUICommandTypeClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUICommandClasses();
    RegisterObjectClass<TUIQueryCommand>("uiquerycommand");
    RegisterObjectClass<TUISelectorCommand>("uiselectorcommand");
    RegisterObjectClass<TUISetParamCommand>("uisetparamcommand");
    RegisterObjectClass<TUISelectFolderCommand>("uiselectfoldercommand");
    RegisterObjectClass<TUIControlLinkCommand>("uicontrollinkcommand");
    RegisterObjectClass<TUIRunUIWindowCommand>("uirunuiwindowcommand");
    RegisterObjectClass<TUICopyParamsCommand>("uicopyparamscommand");
    RegisterObjectClass<TUISelectFileCommand>("uiselectfilecommand");
    RegisterObjectClass<TUISelectFontCommand>("uiselectfontcommand");
    RegisterObjectClass<TUIAddTextCommand>("uiaddtextcommand");
    RegisterObjectClass<TUIControlClickCommand>("uicontrolclickcommand");
    RegisterObjectClass<TUIForceFlowCommand>("uiforceflowcommand");
    RegisterObjectClass<TUIGetWin32MajorVersion>("uigetwin32majorversion");
    RegisterObjectClass<TUISelectColorCommand>("uiselectcolorcommand");
    RegisterObjectClass<TUISetVisualContextCommand>("uisetvisualcontextcommand");
    RegisterObjectClass<TUIChangeIconCommand>("uichangeiconcommand");
  });
}
