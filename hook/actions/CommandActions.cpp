#include "hook/actions/CommandActions.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "hook/actions/ActionRoutines.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/support/Timers.h"
#include "hook/support/HostProcess.h"
#include "support/KeyboardRoutines.h"
#include "support/Variants.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

std::string TextParam(const std::shared_ptr<IEAAgent>& context, const char* name, const std::string& def = {}) {
  return GetAgentParamValue(context, name, Variant(def)).AsString();
}

int IntParam(const std::shared_ptr<IEAAgent>& context, const char* name, int def) {
  const std::string text = TextParam(context, name);
  if (text.empty()) return def;
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  return end && *end == 0 ? static_cast<int>(number) : def;
}

std::wstring AnsiToWide(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

std::string WideToAnsi(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  std::string result(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
  return result;
}

std::string Hex8(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof(buffer), "%08llX", static_cast<unsigned long long>(value));
  return buffer;
}

std::string OperationItem(const std::shared_ptr<IOperation>& op, bool checked = false) {
  std::string caption = op->GetCaption();
  if (op->GetHotKeyInfo()) caption += "\t" + ShortCutToText(op->GetHotKeyInfo());
  return "\\item={" + FormatMenuItem(op->GetName(), caption, true, checked, false) + "}";
}

}  // namespace

// ---- shell execute ----------------------------------------------------------------------------

std::vector<TShellPlaceholder> WindowShellPlaceholders(HWND wnd, const std::string& className) {
  const auto handle = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(wnd));
  const DWORD pid = ::GetCurrentProcessId(), tid = ::GetCurrentThreadId();
  return {
      {"hwnd", std::to_string(handle)},
      {"hwndx", Hex8(handle)},
      {"class", className},
      {"caption", GetWindowCaption(wnd, 100)},
      {"filename", GetWindowFileName(wnd, true)},
      {"pid", std::to_string(pid)},
      {"tid", std::to_string(tid)},
      {"pidx", Hex8(pid)},
      {"tidx", Hex8(tid)},
  };
}

void TShellExecuteAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("SHELLEXECUTE", "SHELLEXECUTE", "", "", 0));
  SetCurrentOperation(ops.GetItems(0));
  SetNextOperation(ops.GetItems(0));
}

void TShellExecuteAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "predefined") {
    FPredefinedTokens.clear();
    SplitToNameValuePairs(value.AsString(), FPredefinedTokens, '\\', '=');
    std::erase_if(FPredefinedTokens, [](const auto& pair) { return pair[0].empty() && pair[1].empty(); });
  } else {
    TAction::SetParam(key, value);
  }
}

std::string TShellExecuteAction::ExpandParams(const std::string& params) const {
  const auto handler = GetWindowHandler();
  return ExpandShellPlaceholders(params, WindowShellPlaceholders(GetWnd(), handler ? handler->GetWndClassName() : ""));
}

bool TShellExecuteAction::DoExecute(const std::string&, const std::shared_ptr<IEAAgent>& context) {
  const std::string fileHex = TextParam(context, "filename");
  if (fileHex.empty()) return false;
  std::string verb = TextParam(context, "verb", "open");
  if (verb.empty()) verb = "open";
  if (GetOSVersionFlags().AtLeast7 && _stricmp(verb.c_str(), "runas") == 0) verb = "runasuser";
  const int show = IntParam(context, "show_command", 1);
  const std::string file = HexToStr(fileHex);
  const std::string path = HexToStr(TextParam(context, "path"));
  std::string params = HexToStr(TextParam(context, "params"));
  if (!params.empty()) params = ExpandParams(params);
  const std::wstring wVerb = AnsiToWide(verb), wFile = AnsiToWide(file), wParams = AnsiToWide(params),
                     wPath = AnsiToWide(path);
  const HINSTANCE result = ::ShellExecuteW(nullptr, wVerb.c_str(), wFile.c_str(),
                                           wParams.empty() ? nullptr : wParams.c_str(),
                                           wPath.empty() ? nullptr : wPath.c_str(), show);
  // Values up to 32 are errors.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

std::string TShellExecuteAction::DisplayForm(const std::shared_ptr<IEAAgent>& context) const {
  const std::string file = HexToStr(TextParam(context, "filename"));
  if (file.empty()) return {};
  return WideToAnsi(EllipsizeText(GetWnd(), AnsiToWide(file), 30, true));
}

void TShellExecuteAction::UpdateOperationInfo(const std::shared_ptr<IOperation>& op,
                                              const std::shared_ptr<IEAAgent>& context) {
  if (!op || op->GetName() != "SHELLEXECUTE") return;
  const auto ctx = ResolveOperationContext(context, op);
  std::string name = TextParam(ctx, "Caption");
  if (name.empty()) name = DisplayForm(ctx);
  std::string caption = GetLocalizedParam("SHELLEXECUTE_Caption", "");
  if (!name.empty()) caption += " (" + name + ")";
  op->SetCaption(caption);
}

std::string TShellExecuteAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) {
  if (kind == TMenuKind::mkOptions) return {};
  std::string items;
  const std::string display = DisplayForm(context);
  if (!display.empty()) {
    std::string caption = display;
    const auto op = GetOperations().GetItems("SHELLEXECUTE");
    if (op && op->GetHotKeyInfo()) caption += "\t" + ShortCutToText(op->GetHotKeyInfo());
    items += "\\item={" + FormatMenuItem("SHELLEXECUTE", caption, true, false, true) + "}";
  }
  if (!FPredefinedTokens.empty()) {
    if (!items.empty()) items += "\\item={" + FormatMenuSeparator("ShellExecuteAction_Separator") + "}";
    for (size_t i = 0; i < FPredefinedTokens.size(); ++i)
      items += "\\item={" +
               FormatMenuItem("ShellExecuteAction_Predefined_" + std::to_string(i), HexToStr(FPredefinedTokens[i][0]),
                              true, false, true) +
               "}";
  }
  if (kind == TMenuKind::mkCaptionButton) return items;
  const std::string caption = GetLocalizedParam("SHELLEXECUTE_Caption", "");
  if (items.empty()) return "\\item={" + FormatMenuItem("ShellExecuteAction_SubMenu", caption, false, false, false) + "}";
  return "\\item={" + FormatSubmenu("ShellExecuteAction_SubMenu", caption, items) + "}";
}

bool TShellExecuteAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                             TMenuKind kind) {
  TAction::ExecuteMenuCommand(name, context, kind);
  static const std::string kPrefix = "ShellExecuteAction_Predefined_";
  std::string params;
  if (name.rfind(kPrefix, 0) == 0) {
    const std::string rest = name.substr(kPrefix.size());
    if (rest.empty() || rest.size() > 6 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
    const size_t index = std::stoul(rest);
    if (index >= FPredefinedTokens.size()) return false;
    params = FPredefinedTokens[index][1] + "\\Caption=" + FPredefinedTokens[index][0];
  } else if (name != "SHELLEXECUTE") {
    return false;
  }
  params += "\\overridable_context=0";
  return ExecuteOperation("SHELLEXECUTE", MakeContextAgent(context, params));
}

// ---- copy / paste -----------------------------------------------------------------------------

bool PutTextOnClipboard(HWND owner, const std::wstring& text) {
  if (!::OpenClipboard(owner)) return false;
  bool done = false;
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* target = ::GlobalLock(memory)) {
      std::memcpy(target, text.c_str(), bytes);
      ::GlobalUnlock(memory);
      ::EmptyClipboard();
      done = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    if (!done) ::GlobalFree(memory);
  }
  ::CloseClipboard();
  return done;
}

bool WindowHasKeyboardFocus(HWND wnd) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!::GetGUIThreadInfo(0, &info) || !info.hwndFocus) return false;
  return info.hwndFocus == wnd || ::IsChild(wnd, info.hwndFocus);
}

void TCopyPasteAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("COPY", "COPY", "", "", TextToHotKey("Ctrl+C")));
  ops.Add(CreateOperation("PASTE", "PASTE", "", "", TextToHotKey("Ctrl+V")));
  ops.Add(CreateOperation("CUT", "CUT", "", "", TextToHotKey("Ctrl+X")));
  SetNextOperation(ops.GetItems("COPY"));
  SetCurrentOperation(ops.GetItems("PASTE"));
}

void TCopyPasteAction::SetParam(const std::string& key, const Variant& value) {
  TAction::SetParam(key, value);
  if (key == "operation_name")
    if (const auto op = GetOperations().GetItems(value.AsString())) {
      SetCurrentOperation(op);
      SetNextOperation(op);
    }
}

bool TCopyPasteAction::HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) {
  if (kind == TMenuKind::mkNormal) return true;
  return context && context->GetOperationName() == "COPY";
}

bool TCopyPasteAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>&) {
  char letter = 0;
  if (operationName == "COPY") letter = 'C';
  if (operationName == "PASTE") letter = 'V';
  if (operationName == "CUT") letter = 'X';
  if (!letter) return false;
  const HWND wnd = GetWnd();
  const auto handler = GetWindowHandler();
  if (!wnd) return false;
  if (handler && handler->IsMDI()) ::SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The keys go to whatever has the focus: only to this window.
  if (!WindowHasKeyboardFocus(wnd)) return false;
  ::keybd_event(VK_CONTROL, 0, 0, 0);
  ::keybd_event(static_cast<BYTE>(letter), 0, 0, 0);
  ::keybd_event(static_cast<BYTE>(letter), 0, KEYEVENTF_KEYUP, 0);
  ::keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  return true;
}

std::string TCopyPasteAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) {
  std::string items;
  const auto current = GetCurrentOperation();
  if (kind != TMenuKind::mkOptions && current) {
    items += OperationItem(current);
    if (kind == TMenuKind::mkCaptionButton)
      items += "\\item={" + FormatMenuSeparator("COPYPASTEACTION_Separator") + "}";
  }
  if (kind != TMenuKind::mkNormal) {
    static const char* const kItems[][2] = {
        {"COPYPASTEACTIONwindow_caption", "COPY_WindowCaption_Caption"},
        {"COPYPASTEACTIONwindow_file_name", "COPY_WindowExe_Caption"},
        {"COPYPASTEACTIONpath", "COPY_WindowExePath_Caption"},
        {"COPYPASTEACTIONwindow_class_name", "COPY_WindowClass_Caption"},
    };
    for (const auto& item : kItems)
      items += "\\item={" + FormatMenuItem(item[0], GetLocalizedParam(item[1], ""), true, false, false) + "}";
  }
  if (kind == TMenuKind::mkOptions)
    return "\\item={" + FormatSubmenu("COPYPASTEACTION_SubMenu", current ? current->GetCaption() : "", items) + "}";
  return items;
}

bool TCopyPasteAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                          TMenuKind kind) {
  TAction::ExecuteMenuCommand(name, context, kind);
  const HWND wnd = GetWnd();
  if (kind != TMenuKind::mkNormal) {
    std::wstring text;
    bool clip = true;
    if (name == "COPYPASTEACTIONwindow_caption")
      text = GetWindowCaptionW(wnd, 100);
    else if (name == "COPYPASTEACTIONwindow_file_name")
      text = AnsiToWide(GetHostExeFileName());
    else if (name == "COPYPASTEACTIONpath")
      text = AnsiToWide(GetHostExePath());
    else if (name == "COPYPASTEACTIONwindow_class_name") {
      wchar_t cls[256] = {};
      ::GetClassNameW(wnd, cls, 256);
      text = cls;
    } else {
      clip = false;
    }
    if (clip) return PutTextOnClipboard(wnd, text);
  }
  const auto current = GetCurrentOperation();
  if (current && name == current->GetName()) return ExecuteOperation(name, context);
  return false;
}

// ---- program priority -------------------------------------------------------------------------

void TChangeProgramPriorityAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("CHANGEPROGRAMPRIORITY", "PRIORITYNORMAL", "", "", 0));
  SetCurrentOperation(ops.GetItems(0));
  SetNextOperation(ops.GetItems(0));
}

void TChangeProgramPriorityAction::UpdatePriorityImage(uint32_t priorityClass) {
  if (const auto op = GetOperations().GetItems("CHANGEPROGRAMPRIORITY")) {
    const std::string image = PriorityImageName(priorityClass);
    op->SetImage(image);
    op->SetDownImage(image);
  }
  if (priorityClass != FLastIconPriority) NotifyObservers();
  FLastIconPriority = priorityClass;
}

void TChangeProgramPriorityAction::AttachWindow() {
  TAction::AttachWindow();
  if (!FTimer)
    if (const auto handler = GetWindowHandler()) {
      FTimer = handler->CreateNewTimer();
      if (FTimer) FTimer->SetOnTimer([this](TTimer&) { UpdatePriorityImage(::GetPriorityClass(::GetCurrentProcess())); });
    }
  if (FTimer) {
    FTimer->SetEnabled(false);
    FTimer->SetInterval(500);
    FTimer->SetEnabled(true);
  }
}

void TChangeProgramPriorityAction::DetachWindow() {
  if (FTimer) FTimer->SetEnabled(false);
  FTimer = nullptr;
  TAction::DetachWindow();
}

void TChangeProgramPriorityAction::UpdateOperationInfo(const std::shared_ptr<IOperation>& op,
                                                       const std::shared_ptr<IEAAgent>& context) {
  if (!op || op->GetName() != "CHANGEPROGRAMPRIORITY") return;
  const auto ctx = ResolveOperationContext(context, op);
  const auto cls = static_cast<uint32_t>(
      IntParam(ctx, "new_priority", static_cast<int>(::GetPriorityClass(::GetCurrentProcess()))));
  const TPriorityRow* row = FindPriorityRow(cls);
  op->SetCaption(GetLocalizedParam("CPPA_ChangeTo", "") + " " + (row ? GetLocalizedParam(row->Key, "") : ""));
  UpdatePriorityImage(cls);
}

bool TChangeProgramPriorityAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  if (operationName != "CHANGEPROGRAMPRIORITY") return false;
  const auto cls = static_cast<uint32_t>(
      IntParam(context, "new_priority", static_cast<int>(::GetPriorityClass(::GetCurrentProcess()))));
  if (!FindPriorityRow(cls)) return false;
  return ::SetPriorityClass(::GetCurrentProcess(), cls) != FALSE;
}

std::string TChangeProgramPriorityAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) {
  if (kind == TMenuKind::mkOptions) return {};
  const DWORD current = ::GetPriorityClass(::GetCurrentProcess());
  std::string items;
  for (int i = 5; i >= 0; --i) {
    const auto& row = kPriorityRows[i];
    const std::string text = GetLocalizedParam(row.Key, row.Key);
    if (text.empty()) continue;
    items += "\\item={" +
             FormatMenuItem("ChangeProgramPriorityAction_ChangePriority_" + std::to_string(row.PriorityClass), text,
                            true, current == row.PriorityClass, false) +
             "}";
  }
  if (kind == TMenuKind::mkNormal)
    return "\\item={" +
           FormatSubmenu("ChangeProgramPriorityAction_SubMenu", GetLocalizedParam("CPPA_Priority", "CPPA_Priority"),
                         items) +
           "}";
  return items;
}

bool TChangeProgramPriorityAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                                      TMenuKind kind) {
  TAction::ExecuteMenuCommand(name, context, kind);
  static const std::string kPrefix = "ChangeProgramPriorityAction_ChangePriority_";
  if (name.rfind(kPrefix, 0) != 0) return false;
  const std::string rest = name.substr(kPrefix.size());
  if (rest.empty() || rest.size() > 6 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
  return ExecuteOperation("CHANGEPROGRAMPRIORITY",
                          MakeContextAgent(context, "\\new_priority=" + rest + "\\overridable_context=0"));
}

// ---- window icon ------------------------------------------------------------------------------

TChangeWindowIconAction::~TChangeWindowIconAction() {
  DestroyHeldIcons();
}

void TChangeWindowIconAction::DestroyHeldIcons() {
  if (FIconBig) ::DestroyIcon(FIconBig);
  if (FIconSmall) ::DestroyIcon(FIconSmall);
  FIconBig = FIconSmall = nullptr;
}

void TChangeWindowIconAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("CHANGEWINDOWICON", "", "", "", 0));
  SetCurrentOperation(ops.GetItems(0));
  SetNextOperation(ops.GetItems(0));
}

void TChangeWindowIconAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "new_window_icon")
    FIconBigStr = value.AsString();
  else if (key == "new_window_icon_small")
    FIconSmallStr = value.AsString();
  else
    TAction::SetParam(key, value);
}

void TChangeWindowIconAction::AttachWindow() {
  TMessageHandlerAction::AttachWindow();
  const HWND wnd = GetWnd();
  DWORD_PTR icon = 0;
  ::SendMessageTimeoutW(wnd, WM_GETICON, ICON_SMALL, 0, SMTO_ABORTIFHUNG, 1000, &icon);
  FOldIcons[0] = reinterpret_cast<HICON>(icon);
  icon = 0;
  ::SendMessageTimeoutW(wnd, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, 1000, &icon);
  FOldIcons[1] = reinterpret_cast<HICON>(icon);
  if (const auto handler = GetWindowHandler()) {
    DestroyHeldIcons();
    FIconBig = handler->GetSpecialIcon(FIconBigStr);
    FIconSmall = handler->GetSpecialIcon(FIconSmallStr);
  }
}

bool TChangeWindowIconAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  if (operationName != "CHANGEWINDOWICON") return false;
  const std::string file = GetAgentParamValue(context, "res_name", Variant(std::string())).AsString();
  const int index = IntParam(context, "image_index", -1);
  if (context && !file.empty() && index >= 0) {
    HICON large = nullptr, small = nullptr;
    const std::wstring wFile = AnsiToWide(file);
    if (::ExtractIconExW(wFile.c_str(), index, &large, &small, 1) > 0 && large && small) {
      DestroyHeldIcons();
      FIconBig = large;
      FIconSmall = small;
    } else {
      if (large) ::DestroyIcon(large);
      if (small) ::DestroyIcon(small);
    }
  }
  const HWND wnd = GetWnd();
  if (!wnd || !::IsWindow(wnd) || !FIconBig || !FIconSmall) return false;
  FInternalSetIcon = true;
  ::SendMessageW(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIconBig));
  ::SendMessageW(wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FIconSmall));
  FInternalSetIcon = false;
  if (const auto handler = GetWindowHandler()) handler->SetProp("IconChanged", 1);
  FActivated = true;
  return true;
}

bool TChangeWindowIconAction::BeforeMessage(TMessage& message) {
  if (TMessageHandlerAction::BeforeMessage(message)) return true;
  if (!FActivated) return false;
  if (message.Msg == WM_GETICON) {
    switch (message.WParam) {
      case ICON_SMALL:
        message.Result = reinterpret_cast<LRESULT>(GetOSVersionFlags().AtLeastVista ? FIconBig : FIconSmall);
        break;
      case ICON_BIG: message.Result = reinterpret_cast<LRESULT>(FIconBig); break;
      case ICON_SMALL2: message.Result = reinterpret_cast<LRESULT>(FIconSmall); break;
      default: message.Result = 0; break;
    }
    return true;
  }
  if (message.Msg == WM_SETICON && !FInternalSetIcon) {
    message.Result = message.WParam == ICON_SMALL ? reinterpret_cast<LRESULT>(FIconSmall)
                     : message.WParam == ICON_BIG ? reinterpret_cast<LRESULT>(FIconBig)
                                                  : 0;
    return true;
  }
  return false;
}

void TChangeWindowIconAction::DetachWindow() {
  const HWND wnd = GetWnd();
  if (FActivated) {
    FActivated = false;
    if (wnd && ::IsWindow(wnd)) {
      FInternalSetIcon = true;
      // Sent so that the window has its own icons back before ours are destroyed below.
      ::SendMessageTimeoutW(wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FOldIcons[0]), SMTO_ABORTIFHUNG,
                            1000, nullptr);
      ::SendMessageTimeoutW(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FOldIcons[1]), SMTO_ABORTIFHUNG, 1000,
                            nullptr);
      FInternalSetIcon = false;
    }
    SetContextFullName("DetachWindow");
    LogOperation("RESTOREWINDOWICON", nullptr);
  }
  DestroyHeldIcons();
  TMessageHandlerAction::DetachWindow();
}

}  // namespace hook
