#include "center/uLogConsoleWindowPlugin.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "center/uEventLoggerPlugin.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/WindowInfoRoutines.h"
#include "objectmodel/uShellRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/InitLog.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

constexpr wchar_t kClassName[] = L"ConsoleWindow";
constexpr char kLogFileName[] = "EventLog.ini";
constexpr UINT kSaveDelayMs = 10000;
constexpr int kCheckBoxId = 1;
constexpr int kListId = 2;

constexpr const char* kColumnKeys[kConsoleColumns] = {
    "LCW_DateTimeColumn", "LCW_EventColumn",  "LCW_RuleNameColumn", "LCW_ClassColumn",   "LCW_CaptionColumn",
    "LCW_ProgramColumn",  "LCW_HandleColumn", "LCW_StylesColumn",   "LCW_ExStylesColumn"};
constexpr const char* kColumnTexts[kConsoleColumns] = {
    "Date/Time", "Event", "Rule/Exclusion Name", "Window Class", "Window Title", "Program", "Handle", "Styles",
    "Extended Styles"};

constexpr char kExclusionContext[] =
    "\\MainWindowUIContext={\\control={\\name=window_oneof\\context={\\params={\\CurrentChild=main_window_container}"
    "\\control={\\name=main_window_container/main_navigation_panel/navigation_panel\\context={\\params={\\CurrentPage="
    "window_rules_page}\\control={\\name=window_rules_page/navigation_tree\\context={\\params={\\CurrentPath="
    "conditions}}}}}\\control={\\name=main_window_container/main_oneof/excluded_windows_detail_panel/"
    "excluded_windows_list\\context={\\params={\\UIElementName=%s}}}}}\\control={\\name=/UI/main_wnd\\context={"
    "\\params={\\ActiveControl=main_control/main_oneof/excluded_windows_detail_panel/excluded_window_bottom_panel/"
    "excluded_window_rule_panel/name_criterions_wrapper/enabled_item_wrapper/item_name}}}}";
constexpr char kDefaultRuleContext[] =
    "\\MainWindowUIContext={\\control={\\name=window_oneof\\context={\\params={\\CurrentChild=main_window_container}"
    "\\control={\\name=main_window_container/main_navigation_panel/navigation_panel\\context={\\params={\\CurrentPage="
    "window_rules_page}\\control={\\name=window_rules_page/navigation_tree\\context={\\params={\\CurrentPath="
    "DefaultWindowRule}}}}}}}}";
constexpr char kRuleContext[] =
    "\\MainWindowUIContext={\\control={\\name=window_oneof\\context={\\params={\\CurrentChild=main_window_container}"
    "\\control={\\name=main_window_container/main_navigation_panel/navigation_panel\\context={\\params={\\CurrentPage="
    "window_rules_page}\\control={\\name=window_rules_page/navigation_tree\\context={\\params={\\CurrentPath="
    "window_rules}}}}}\\control={\\name=main_window_container/main_oneof/window_rules_detail_panel/rules_list"
    "\\context={\\params={\\UIElementName=%s}}}}}\\control={\\name=/UI/main_wnd\\context={\\params={\\ActiveControl="
    "main_control/main_oneof/window_rules_detail_panel/rules_list}}}}";

std::string Lang(const char* key, const char* english) {
  return ExpandLanguageText(GetLanguageString(key, english), false);
}

std::string WideToAnsi(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length =
      ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(std::max(length, 0)), '\0');
  if (length > 0)
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                          nullptr);
  return result;
}

std::string FormatDateTime(double value) {
  // Days since 30 December 1899 back to a system time.
  const double ticks = (value + 109205.0) * 864000000000.0;
  if (!(ticks > 0) || ticks > 9.2e18) return std::string();
  const auto whole = static_cast<uint64_t>(ticks);
  FILETIME file{static_cast<DWORD>(whole), static_cast<DWORD>(whole >> 32)};
  SYSTEMTIME time{};
  if (!::FileTimeToSystemTime(&file, &time)) return std::string();
  char date[64] = {};
  ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, sizeof(date));
  char clock[32];
  std::snprintf(clock, sizeof(clock), " %02u:%02u:%02u.%03u", time.wHour, time.wMinute, time.wSecond,
                time.wMilliseconds);
  return std::string(date) + clock;
}

// A stored rectangle outside every monitor comes back inside the virtual screen.
RECT PlaceInsideVirtualScreen(RECT rect) {
  const RECT screen{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                    ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  RECT overlap;
  if (rect.right <= rect.left || rect.bottom <= rect.top) rect = RECT{100, 100, 700, 500};
  if (::IntersectRect(&overlap, &rect, &screen)) return rect;
  const LONG width = std::min(rect.right - rect.left, screen.right - screen.left);
  const LONG height = std::min(rect.bottom - rect.top, screen.bottom - screen.top);
  const LONG left = std::clamp(rect.left, screen.left, screen.right - width);
  const LONG top = std::clamp(rect.top, screen.top, screen.bottom - height);
  return RECT{left, top, left + width, top + height};
}

std::string JoinInts(const int* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    text += std::to_string(values[i]);
  }
  return text;
}

}  // namespace

TLogConsoleWindowPlugin::TLogConsoleWindowPlugin() { FTypeName = "LogConsoleWindowPlugin"; }

TLogConsoleWindowPlugin::~TLogConsoleWindowPlugin() = default;

void TLogConsoleWindowPlugin::Init(const IBOMObjectOwnerPtr& owner) {
  TPlugin::Init(owner);
  if (!IsInitialized()) return;
  if (FApplication) {
    if (auto list = std::dynamic_pointer_cast<ICCSecondListenerList>(FApplication)) {
      list->Add(ICCMenuOwnerPtr(Self(), static_cast<ICCMenuOwner*>(this)));
      FContributing = true;
    }
    if (auto self = std::dynamic_pointer_cast<ICCWindowMessageListener>(Self())) {
      FApplication->AddWindowMessageListener(self);
      FListening = true;
    }
  }
  FMenuManager = std::dynamic_pointer_cast<ICCMenuManager>(FindObject("../MenuManager"));
  LoadEvents();
}

void TLogConsoleWindowPlugin::Done() {
  DestroyConsole();
  if (FFindDialog) {
    ::DestroyWindow(FFindDialog);
    if (FApplication) FApplication->SetModelessDialog(nullptr);
  }
  FFindDialog = nullptr;
  if (FApplication) {
    if (FContributing)
      if (auto list = std::dynamic_pointer_cast<ICCSecondListenerList>(FApplication)) list->Remove(this);
    if (FListening) FApplication->RemoveWindowMessageListener(this);
    FApplication->KillHandlerTimer(kSaveEventsTimerId);
  }
  FContributing = FListening = false;
  FMenuManager.reset();
  FContextEvent.reset();
  if (FSavePending) SaveEvents();
  {
    std::lock_guard lock(FEventsLock);
    FEvents.clear();
    FBySequence.clear();
  }
  TPlugin::Done();
}

void TLogConsoleWindowPlugin::BindOptions(bool optionsToo) {
  TPlugin::BindOptions(optionsToo);
  if (!optionsToo || !FConsole) return;
  for (int i = 0, position = 0; i < kConsoleColumns; ++i) {
    if (!FShown[static_cast<size_t>(i)]) continue;
    std::string caption = Lang(kColumnKeys[i], kColumnTexts[i]);
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = caption.data();
    ::SendMessageA(FList, LVM_SETCOLUMNA, static_cast<WPARAM>(position++), reinterpret_cast<LPARAM>(&column));
  }
  UpdateConsoleCaption();
  ::PostMessageA(FConsole, kMsgRefillList, 0, 0);
}

// ---- Events

void TLogConsoleWindowPlugin::LogRuleEvent(HWND window, int32_t kind, const std::string& program,
                                           const std::string& caption, const std::string& windowClass,
                                           const std::string& ruleName, int32_t ruleType) {
  if (!GetOption("Enabled", false).ToBooleanDef(false) || !IsActive()) return;
  auto event = std::make_shared<TEvent>();
  if (!windowClass.empty() && !program.empty()) {
    event->Caption = caption;
    event->WindowClass = windowClass;
    event->Program = program;
  } else {
    if (!::IsWindow(window)) return;
    std::wstring text;
    event->Caption = GetWindowTextInternal(window, text) ? WideToAnsi(text) : "???";
    event->WindowClass = GetNormalizedWindowClassName(window);
    event->Program = GetWindowFileName(window, true);
  }
  event->Time = NowDateTime();
  event->Kind = kind;
  event->RuleType = ruleType;
  event->RuleName = ruleName;
  event->Window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
  event->Style = static_cast<uint32_t>(::GetWindowLongA(window, GWL_STYLE));
  event->ExStyle = static_cast<uint32_t>(::GetWindowLongA(window, GWL_EXSTYLE));
  AddEvent(std::move(event));
}

void TLogConsoleWindowPlugin::AddEvent(std::shared_ptr<TEvent> event) {
  std::lock_guard lock(FEventsLock);
  event->Sequence = FNextSequence++;
  FBySequence[event->Sequence] = event;
  FEvents.push_back(event);
  while (FEvents.size() > static_cast<size_t>(kMaxEvents)) {
    FBySequence.erase(FEvents.front()->Sequence);
    FEvents.pop_front();
  }
  MarkSavePending(true);
  // The row is added on the console's thread; the message names the event, it carries no pointer.
  if (HWND console = FConsole) ::PostMessageA(console, kMsgAddEventRow, static_cast<WPARAM>(event->Sequence), 0);
}

int TLogConsoleWindowPlugin::EventCount() {
  std::lock_guard lock(FEventsLock);
  return static_cast<int>(FEvents.size());
}

void TLogConsoleWindowPlugin::MarkSavePending(bool value) {
  // From the messenger thread too: the application sets it on the handler window's thread.
  if (value && !FSavePending && FApplication) FApplication->SetHandlerTimer(kSaveEventsTimerId, kSaveDelayMs, true);
  FSavePending = value;
}

void TLogConsoleWindowPlugin::OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
  if (message != WM_TIMER || wParam != kSaveEventsTimerId || !FApplication) return;
  SaveEvents();
}

void TLogConsoleWindowPlugin::SaveEvents() {
  try {
    std::lock_guard lock(FEventsLock);
    std::string text;
    for (const auto& event : FEvents) text += EventToLine(*event) + "\r\n";
    const std::string path = GetProcessConfigFolder() + kLogFileName;
    if (GetProcessConfigFolder().empty()) {
      FSavePending = false;
      return;
    }
    TFileAccessMutex fileLock(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  } catch (...) {
  }
  FSavePending = false;
}

void TLogConsoleWindowPlugin::LoadEvents() {
  try {
    if (GetProcessConfigFolder().empty()) return;
    const std::string path = GetProcessConfigFolder() + kLogFileName;
    std::string text;
    {
      TFileAccessMutex fileLock(path);
      std::ifstream in(path, std::ios::binary);
      if (!in) return;
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::lock_guard lock(FEventsLock);
    for (auto& event : ParseEventLog(text)) {
      auto shared = std::make_shared<TEvent>(std::move(event));
      shared->Sequence = FNextSequence++;
      FBySequence[shared->Sequence] = shared;
      FEvents.push_back(std::move(shared));
    }
  } catch (...) {
  }
}

std::string TLogConsoleWindowPlugin::EventFieldText(const TEvent& event, int field, bool display) {
  if (!display) return EventFieldFileText(event, field);
  switch (field) {
    case kFieldTime: return FormatDateTime(event.Time);
    case kFieldKind:
      if (event.Kind == kEventCaptionChanged) return Lang("LCW_CaptionChanged", "Caption changed");
      if (event.Kind == kEventVDActivation) return Lang("LCW_VDActivation", "VD activated");
      return Lang("LCW_NewWindow", "New window");
    case kFieldStyle: return WindowStyleToText(event.Style, " | ");
    case kFieldExStyle: return WindowExStyleToText(event.ExStyle, " | ");
    case kFieldRuleName:
      return event.RuleType == kRuleTypeDefault ? Lang("LCW_DefaultWindowRule", "Default window rule") : event.RuleName;
    default: return EventFieldFileText(event, field);
  }
}

// ---- Console window

std::string TLogConsoleWindowPlugin::GetConsoleCaption() {
  std::string caption = Lang("LCW_ConsoleWindowCaption", "%appname% Log (%%s)");
  const std::string state = GetOption("Enabled", false).ToBooleanDef(false) ? Lang("LCW_LoggingOn", "logging on")
                                                                           : Lang("LCW_LoggingOff", "logging off");
  if (const size_t at = caption.find("%s"); at != std::string::npos) caption.replace(at, 2, state);
  return caption;
}

void TLogConsoleWindowPlugin::UpdateConsoleCaption() {
  if (FConsole) ::SetWindowTextW(FConsole, AnsiTextToWide(GetConsoleCaption()).c_str());
}

void TLogConsoleWindowPlugin::InsertColumn(int index, int position) {
  std::string caption = Lang(kColumnKeys[index], kColumnTexts[index]);
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = LVCFMT_LEFT;
  column.cx = FWidths[static_cast<size_t>(index)];
  column.pszText = caption.data();
  ::SendMessageA(FList, LVM_INSERTCOLUMNA, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&column));
}

void TLogConsoleWindowPlugin::ShowConsole() {
  if (FConsole) {
    ::ShowWindow(FConsole, SW_SHOWNORMAL);
    return;
  }
  static const ATOM atom = [] {
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&init);
    // A Unicode class: the caption is a language text that may lie beyond the code page.
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TLogConsoleWindowPlugin::StaticConsoleProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hIcon = ::LoadIconA(wc.hInstance, "MAINICON");
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return ::RegisterClassW(&wc);
  }();
  (void)atom;
  const TConsoleRect stored = ParseWindowPosition(GetOption("window_position", std::string()).ToStringDef(""));
  const RECT rect = PlaceInsideVirtualScreen(RECT{stored.Left, stored.Top, stored.Right, stored.Bottom});
  FWidths = ParseColumnWidths(GetOption("column_widths", std::string()).ToStringDef(""));
  FShown = ParseColumnsShown(GetOption("columns_enabled", std::string()).ToStringDef(""));
  FConsole = ::CreateWindowExW(0, kClassName, AnsiTextToWide(GetConsoleCaption()).c_str(),
                               WS_OVERLAPPEDWINDOW | WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                               ::GetModuleHandleA(nullptr), this);
  if (!FConsole) return;
  if (IsWindowsVersionAtLeast(10, 0)) DynEnableChildWindowDpiMessage(FConsole, TRUE);
  RECT client{};
  ::GetClientRect(FConsole, &client);
  const std::wstring checkBoxCaption = AnsiTextToWide(Lang("GOP_EnableLogging_Caption", "Enable logging"));
  FCheckBox = ::CreateWindowExW(0, L"Button", checkBoxCaption.c_str(), WS_CHILD | BS_AUTOCHECKBOX, 10, 3,
                                client.right, 25, FConsole, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCheckBoxId)), nullptr, nullptr);
  ::SendMessageA(FCheckBox, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), 0);
  ::SendMessageA(FCheckBox, BM_SETCHECK, GetOption("Enabled", false).ToBooleanDef(false) ? BST_CHECKED : BST_UNCHECKED,
                 0);
  FList = ::CreateWindowExA(0, WC_LISTVIEWA, "",
                            WS_CHILD | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                                LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                            0, 30, client.right, std::max<LONG>(client.bottom - 30, 0), FConsole,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), nullptr, nullptr);
  ::SendMessageA(FList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (int i = 0, position = 0; i < kConsoleColumns; ++i)
    if (FShown[static_cast<size_t>(i)]) InsertColumn(i, position++);
  RefillList(false);
  ::ShowWindow(FCheckBox, SW_SHOW);
  ::ShowWindow(FList, SW_SHOW);
  ::ShowWindow(FConsole, SW_SHOWNORMAL);
}

void TLogConsoleWindowPlugin::DestroyConsole() {
  if (!FConsole) return;
  SaveWindowSettings();
  HWND console = FConsole;
  FConsole = FList = FCheckBox = nullptr;
  ::DestroyWindow(console);
}

void TLogConsoleWindowPlugin::SaveWindowSettings() {
  if (!FConsole) return;
  RECT rect{};
  ::GetWindowRect(FConsole, &rect);
  const int position[4] = {rect.left, rect.top, rect.right, rect.bottom};
  SetOption("window_position", JoinInts(position, 4));
  int widths[kConsoleColumns];
  int shown[kConsoleColumns];
  for (int i = 0, listColumn = 0; i < kConsoleColumns; ++i) {
    shown[i] = FShown[static_cast<size_t>(i)] ? 1 : 0;
    if (FShown[static_cast<size_t>(i)]) {
      const auto width = ::SendMessageA(FList, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(listColumn++), 0);
      widths[i] = width > 0 ? static_cast<int>(width) : -1;
      if (width > 0) FWidths[static_cast<size_t>(i)] = static_cast<int>(width);
    } else {
      widths[i] = FWidths[static_cast<size_t>(i)];
    }
  }
  SetOption("column_widths", JoinInts(widths, kConsoleColumns));
  SetOption("columns_enabled", JoinInts(shown, kConsoleColumns));
}

void TLogConsoleWindowPlugin::AddEventRow(const TEvent& event) {
  if (!FList) return;
  std::string cells[kConsoleColumns];
  int count = 0;
  for (int i = 0; i < kConsoleColumns; ++i)
    if (FShown[static_cast<size_t>(i)]) cells[count++] = EventFieldText(event, ColumnField(i), true);
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = 0;
  item.lParam = static_cast<LPARAM>(event.Sequence);
  item.pszText = count ? cells[0].data() : const_cast<char*>("");
  const auto row = ::SendMessageA(FList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  if (row < 0) return;
  for (int c = 1; c < count; ++c) {
    LVITEMA sub{};
    sub.iSubItem = c;
    sub.pszText = cells[c].data();
    ::SendMessageA(FList, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
  }
  while (::SendMessageA(FList, LVM_GETITEMCOUNT, 0, 0) > kMaxEvents)
    ::SendMessageA(FList, LVM_DELETEITEM, static_cast<WPARAM>(kMaxEvents), 0);
}

void TLogConsoleWindowPlugin::RefillList(bool clear) {
  std::vector<std::shared_ptr<TEvent>> events;
  {
    std::lock_guard lock(FEventsLock);
    if (clear) {
      FEvents.clear();
      FBySequence.clear();
      MarkSavePending(true);
    }
    events.assign(FEvents.begin(), FEvents.end());
  }
  if (!FList) return;
  ::SendMessageA(FList, WM_SETREDRAW, FALSE, 0);
  ::SendMessageA(FList, LVM_DELETEALLITEMS, 0, 0);
  for (const auto& event : events) AddEventRow(*event);
  ::SendMessageA(FList, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(FList, nullptr, TRUE);
}

std::shared_ptr<TEvent> TLogConsoleWindowPlugin::EventOfRow(int row) {
  if (!FList || row < 0) return nullptr;
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!::SendMessageA(FList, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  std::lock_guard lock(FEventsLock);
  const auto found = FBySequence.find(static_cast<uint64_t>(static_cast<ULONG_PTR>(item.lParam)));
  return found == FBySequence.end() ? nullptr : found->second;
}

std::string TLogConsoleWindowPlugin::GetRowText(int row) {
  std::string line;
  const int columns = static_cast<int>(std::count(FShown.begin(), FShown.end(), true));
  for (int c = 0; c < columns; ++c) {
    char buffer[256] = {};
    LVITEMA item{};
    item.iSubItem = c;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    ::SendMessageA(FList, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    if (c) line += '\t';
    line += buffer;
  }
  return line;
}

void TLogConsoleWindowPlugin::FindNext() {
  if (!FList) return;
  const int count = static_cast<int>(::SendMessageA(FList, LVM_GETITEMCOUNT, 0, 0));
  const int selected = static_cast<int>(::SendMessageA(FList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  const int row = FindNextRow(count, selected, FSearchDown, FFindText, [this](int r) { return GetRowText(r); });
  if (row < 0) {
    ::MessageBeep(MB_ICONASTERISK);
    return;
  }
  ::SendMessageA(FList, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
  LVITEMA state{};
  state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  state.state = LVIS_FOCUSED | LVIS_SELECTED;
  ::SendMessageA(FList, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

void TLogConsoleWindowPlugin::ShowFindDialog() {
  if (FFindDialog) {
    ::SetFocus(FFindDialog);
    return;
  }
  std::snprintf(FFindBuffer, sizeof(FFindBuffer), "%s", FFindText.c_str());
  FFindRecord = FINDREPLACEA{};
  FFindRecord.lStructSize = sizeof(FFindRecord);
  FFindRecord.hwndOwner = FConsole;
  FFindRecord.Flags = FR_HIDEWHOLEWORD | FR_HIDEMATCHCASE | (FSearchDown ? FR_DOWN : 0);
  FFindRecord.lpstrFindWhat = FFindBuffer;
  FFindRecord.wFindWhatLen = sizeof(FFindBuffer) - 1;
  FFindDialog = ::FindTextA(&FFindRecord);
  if (FApplication) FApplication->SetModelessDialog(FFindDialog);
}

void TLogConsoleWindowPlugin::HandleConsoleKey(WPARAM key) {
  if (::GetKeyState(VK_CONTROL) < 0 || ::GetAsyncKeyState(VK_CONTROL) < 0) {
    if (key == 'C') {
      // Copies the selected row (the line captured by a context menu is older).
      const int selected =
          static_cast<int>(::SendMessageA(FList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      if (selected >= 0) FLineText = GetRowText(selected);
      ExecuteMenuItem(2, 2, 1);
    } else if (key == 'F') {
      ExecuteMenuItem(2, 2, 3);
    }
  } else if (key == VK_F3) {
    ExecuteMenuItem(2, 2, 4);
  }
}

bool TLogConsoleWindowPlugin::IsLoadedRuleName(const std::string& name) {
  // A name counts when a loaded rule or exclusion carries it: walk the rule model.
  std::vector<IBOMObjectPtr> pending;
  if (auto root = FindObject("/BL")) pending.push_back(root);
  int visited = 0;
  while (!pending.empty() && visited < 100000) {
    auto object = pending.back();
    pending.pop_back();
    ++visited;
    if (object->GetName() == name || object->GetParamStr("Caption", std::string()) == name) return true;
    if (auto content = object->GetContent())
      for (int i = 0; i < content->GetCount(); ++i)
        if (auto child = content->GetItemAt(i)) pending.push_back(child);
  }
  return false;
}

std::string TLogConsoleWindowPlugin::RuleContextOfRow(int row) {
  auto event = EventOfRow(row);
  if (!event) return std::string();
  if (event->RuleType == kRuleTypeDefault) return kDefaultRuleContext;
  std::string context = event->RuleType == kRuleTypeExclusion ? kExclusionContext : kRuleContext;
  // Any process can report a name: it reaches the command line only when it is a loaded rule's.
  std::string name;
  if (IsSafeRuleName(event->RuleName) && IsLoadedRuleName(event->RuleName)) name = "{" + event->RuleName + "}";
  if (const size_t at = context.find("%s"); at != std::string::npos) context.replace(at, 2, name);
  return context;
}

void TLogConsoleWindowPlugin::OpenRuleOfRow() {
  if (!FList || !FApplication) return;
  const DWORD pos = ::GetMessagePos();
  LVHITTESTINFO hit{};
  hit.pt = POINT{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
  ::ScreenToClient(FList, &hit.pt);
  const int row = static_cast<int>(::SendMessageA(FList, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (row < 0) return;
  const std::string context = RuleContextOfRow(row);
  if (!context.empty()) FApplication->RunConfiguratorCommand(kConfiguratorOpenMainWindow, std::string(), context);
}

// ---- Menus

bool TLogConsoleWindowPlugin::FillMenu(int context1, int context2, TCCMenuItemRef parent, ICCMenuManager& manager) {
  if (context1 == 1) return false;
  ICCMenuOwner* owner = this;
  switch (context2) {
    case 0:
      if (FConsole && ::IsWindowVisible(FConsole))
        manager.AddMenuItem(parent, Lang("AppCCMenu_HideConsoleWindow", "Hide log window"), owner, 2);
      else
        manager.AddMenuItem(parent, Lang("AppCCMenu_ShowConsoleWindow", "Show log window"), owner, 1);
      return true;
    case 1:
      for (int i = 0; i < kConsoleColumns; ++i) {
        auto item = manager.AddMenuItem(parent, Lang(kColumnKeys[i], kColumnTexts[i]), owner, i);
        manager.SetMenuItemState(item, kMenuStateChecked, FShown[static_cast<size_t>(i)]);
      }
      return true;
    case 2: {
      manager.AddMenuItem(parent, Lang("LCW_CopyCellToClipboard", "Copy"), owner, 2);
      auto line = manager.AddMenuItem(parent, Lang("LCW_CopyLineToClipboard", "Copy line to Clipboard"), owner, 1);
      manager.SetMenuItemShortCut(line, "Ctrl+C");
      manager.AddMenuItem(parent, "-", nullptr, 0);
      auto find = manager.AddMenuItem(parent, Lang("LCW_Find", "Find..."), owner, 3);
      manager.SetMenuItemShortCut(find, "Ctrl+F");
      auto next = manager.AddMenuItem(parent, Lang("LCW_FindNext", "Find next"), owner, 4);
      manager.SetMenuItemShortCut(next, "F3");
      manager.SetMenuItemState(next, kMenuStateEnabled, !FFindText.empty());
      manager.AddMenuItem(parent, "-", nullptr, 0);
      manager.AddMenuItem(parent, Lang("LCW_ModifyRule", "Modify rule..."), owner, 6);
      manager.AddMenuItem(parent, Lang("LCW_CreateRule", "New rule..."), owner, 7);
      manager.AddMenuItem(parent, Lang("LCW_CreateExclusion", "New exclusion..."), owner, 8);
      manager.AddMenuItem(parent, "-", nullptr, 0);
      manager.AddMenuItem(parent, Lang("LCW_ClearLog", "Clear log"), owner, 5);
      return true;
    }
    default: return false;
  }
}

void TLogConsoleWindowPlugin::ExecuteMenuItem(int, int context2, intptr_t value) {
  if (context2 == 0) {
    if (value == 1)
      ShowConsole();
    else
      DestroyConsole();
    LogEvent(value == 1 ? "ShowLogWindow" : "HideLogWindow", {"ContextMenu"});
  } else if (context2 == 1) {
    if (value < 0 || value >= kConsoleColumns || !FList) return;
    const int index = static_cast<int>(value);
    const int position = ListPositionOfColumn(FShown, index + 1);
    ::SendMessageA(FList, WM_SETREDRAW, FALSE, 0);
    if (!FShown[static_cast<size_t>(index)]) {
      FShown[static_cast<size_t>(index)] = true;
      InsertColumn(index, position);
      RefillList(false);
    } else {
      const auto width = ::SendMessageA(FList, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(position - 1), 0);
      if (width > 0) FWidths[static_cast<size_t>(index)] = static_cast<int>(width);
      FShown[static_cast<size_t>(index)] = false;
      ::SendMessageA(FList, LVM_DELETECOLUMN, static_cast<WPARAM>(position - 1), 0);
    }
    ::SendMessageA(FList, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(FList, nullptr, TRUE);
    SaveWindowSettings();
  } else if (context2 == 2) {
    switch (value) {
      case 1: CopyTextToClipboard(FLineText); break;
      case 2: CopyTextToClipboard(FCellText); break;
      case 3: ShowFindDialog(); break;
      case 4:
        if (FFindText.empty())
          ShowFindDialog();
        else
          FindNext();
        break;
      case 5: RefillList(true); break;
      case 6:
      case 7:
      case 8: {
        if (!FApplication || !FContextEvent) break;
        const uint32_t command = kConfiguratorBringToFront + (value == 6 ? 2u : value == 7 ? 1u : 4u);
        TWindowInfo info;
        if (value == 6 && FContextEvent->RuleType == kRuleTypeDefault) {
          info.Wnd = nullptr;
        } else {
          info.Wnd = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
          info.FileName = FContextEvent->Program;
          info.WindowClass = FContextEvent->WindowClass;
          info.WindowCaption = FContextEvent->Caption;
        }
        FApplication->RunConfiguratorCommand(command, PackWindowInfo(info),
                                             "\\MainWindowName=-undefined-\\MainWindowUIElementName=-undefined-");
        LogEvent(value == 6 ? "ModifySpecific" : value == 7 ? "CreateSpecific" : "CreateExclusion",
                 {"LogItemContextMenu", FormatWindowInfo(info)});
        break;
      }
      default: break;
    }
  }
}

// ---- Window procedure

LRESULT CALLBACK TLogConsoleWindowPlugin::StaticConsoleProc(HWND window, UINT message, WPARAM wParam,
                                                             LPARAM lParam) noexcept {
  try {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TLogConsoleWindowPlugin*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message != WM_NCCREATE) return self->ConsoleProc(window, message, wParam, lParam);
  } catch (const std::exception& e) {
    WriteInitLogException("ControlCenter", "TLogConsoleWindowPlugin", e.what(), "ConsoleWindowProc",
                          std::to_string(message));
  } catch (...) {
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TLogConsoleWindowPlugin::ConsoleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static const UINT findMessage = ::RegisterWindowMessageA(FINDMSGSTRINGA);
  if (message == findMessage && findMessage) {
    const auto* record = reinterpret_cast<const FINDREPLACEA*>(lParam);
    if (record && (record->Flags & FR_FINDNEXT)) {
      FSearchDown = (record->Flags & FR_DOWN) != 0;
      FFindText = FFindBuffer;
      FindNext();
    } else if (record && (record->Flags & FR_DIALOGTERM)) {
      FFindDialog = nullptr;
      if (FApplication) FApplication->SetModelessDialog(nullptr);
    }
    return 0;
  }
  switch (message) {
    case WM_SIZE:
      if (FList) {
        RECT client{};
        ::GetClientRect(window, &client);
        ::SetWindowPos(FList, nullptr, 0, 0, client.right, std::max<LONG>(client.bottom - 30, 0),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_SETFOCUS:
      if (FList) ::SetFocus(FList);
      return 0;
    case WM_CLOSE:
      DestroyConsole();
      LogEvent("HideLogWindow", {"LogWindow"});
      return 0;
    case WM_KEYDOWN:
      HandleConsoleKey(wParam);
      return 0;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) == FCheckBox && FCheckBox) {
        const bool value = ::SendMessageA(FCheckBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
        LogEvent(value ? "Enable" : "Disable", {"LogWindow"});
        SetOption("Enabled", value);
        UpdateConsoleCaption();
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == FCheckBox) {
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      }
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->hwndFrom != FList) break;
      if (header->code == LVN_KEYDOWN) {
        HandleConsoleKey(reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey);
        return 0;
      }
      if (header->code == NM_CUSTOMDRAW) {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
          std::lock_guard lock(FEventsLock);
          const auto found = FBySequence.find(static_cast<uint64_t>(static_cast<ULONG_PTR>(draw->nmcd.lItemlParam)));
          if (found != FBySequence.end()) {
            if (const int32_t text = EventTextColor(found->second->RuleType); text != -1)
              draw->clrText = static_cast<COLORREF>(text);
            if (const int32_t back = EventBackColor(found->second->Kind); back != -1)
              draw->clrTextBk = static_cast<COLORREF>(back);
          }
          return CDRF_NEWFONT;
        }
        return CDRF_DODEFAULT;
      }
      if (header->code == NM_DBLCLK) {
        OpenRuleOfRow();
        return 0;
      }
      break;
    }
    case WM_CONTEXTMENU: {
      const HWND from = reinterpret_cast<HWND>(wParam);
      if (!FList || (from != FList && ::GetParent(from) != FList)) break;
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const ICCMenuOwnerPtr owner(Self(), static_cast<ICCMenuOwner*>(this));
      // On the column headers: the column menu.
      POINT client = at;
      ::ScreenToClient(FList, &client);
      HWND header = reinterpret_cast<HWND>(::SendMessageA(FList, LVM_GETHEADER, 0, 0));
      RECT headerRect{};
      if (header && ::GetWindowRect(header, &headerRect) && ::PtInRect(&headerRect, at)) {
        if (FMenuManager) FMenuManager->ShowMenu(at, true, nullptr, 2, 1, owner);
        return 0;
      }
      LVHITTESTINFO hit{};
      hit.pt = client;
      const int row = static_cast<int>(::SendMessageA(FList, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      if (row < 0) return 0;
      FLineText = GetRowText(row);
      char cell[256] = {};
      LVITEMA item{};
      item.iSubItem = hit.iSubItem;
      item.pszText = cell;
      item.cchTextMax = sizeof(cell);
      ::SendMessageA(FList, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
      FCellText = cell;
      if (auto event = EventOfRow(row)) FContextEvent = std::make_shared<TEvent>(*event);
      if (FMenuManager) FMenuManager->ShowMenu(at, true, nullptr, 2, 2, owner);
      return 0;
    }
    case kMsgAddEventRow: {
      std::shared_ptr<TEvent> event;
      {
        std::lock_guard lock(FEventsLock);
        const auto found = FBySequence.find(static_cast<uint64_t>(wParam));
        if (found != FBySequence.end()) event = found->second;
      }
      // An event dropped before its message came is skipped.
      if (event) AddEventRow(*event);
      return 0;
    }
    case kMsgRefillList:
      RefillList(wParam != 0);
      return 0;
    default: break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void RegisterLogConsoleWindowPluginClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TLogConsoleWindowPlugin>("LogConsoleWindowPlugin"); });
}
