#include "center/uQuickSettingsDialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "center/res/QuickSettingsIds.h"
#include "center/uMoveToMonitor.h"
#include "center/uQuickSettingsRoutines.h"
#include "center/uWindowRegistryPlugin.h"
#include "model/uRuleParamStrings.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/WinSizeRoutines.h"
#include "objectmodel/uMultiMonitorCenter.h"
#include "skins/SkinImages.h"
#include "skins/SkinManager.h"
#include "support/Handles.h"
#include "support/MultiMonitorCenterIntf.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

// ---- texts the dialog shows

struct TTextRow {
  int Id;
  const char* Key;
};
constexpr TTextRow kControlTexts[] = {
    {IDC_QS_PLACEMENT_GROUP, "QSD_PlacementGroup_Caption"},
    {IDC_QS_ALIGNMENT_GROUP, "QSD_AlignmentGroup_Caption"},
    {IDC_QS_STRETCH_GROUP, "QSD_StretchGroup_Caption"},
    {IDC_QS_LEFT_LABEL, "QSD_LeftLabel_Caption"},
    {IDC_QS_TOP_LABEL, "QSD_TopLabel_Caption"},
    {IDC_QS_WIDTH_LABEL, "QSD_WidthLabel_Caption"},
    {IDC_QS_HEIGHT_LABEL, "QSD_HeightLabel_Caption"},
    {IDC_QS_SIZE_GROUP, "QSD_SizeGroup_Caption"},
    {IDC_QS_MONITOR_GROUP, "QSD_MonitorGroup_Caption"},
    {IDC_QS_DESKTOP_GROUP, "QSD_VirtualDesktopGroup_Caption"},
    {IDC_QS_ADVANCED_GROUP, "QSD_AdvancedPropertiesGroup_Caption"},
    {IDC_QS_TRANSPARENCY_GROUP, "QSD_TransparencyGroup_Caption"},
    {IDC_QS_INVISIBLE_LABEL, "QSD_InvisibleLabel_Caption"},
    {IDC_QS_OPAQUE_LABEL, "QSD_OpaqueLabel_Caption"},
    {IDC_QS_ICON_LABEL, "QSD_IconLabel_Caption"},
    {IDC_QS_CAPTION_LABEL, "QSD_CaptionLabel_Caption"},
    {IDC_QS_PRIORITY_LABEL, "QSD_PriorityLabel_Caption"},
    {IDC_QS_AFFINITY, "QSD_AffinityButton_Caption"},
    {IDC_QS_STATE_LABEL, "QSD_WindowStateLabel_Caption"},
    {IDC_QS_RESET, "QSD_ResetButton_Caption"},
    {IDCANCEL, "QSD_CloseButton_Caption"},
};

struct TAlignButton {
  int Code;
  const char* Key;
};
constexpr TAlignButton kAlignButtons[9] = {
    {0, "AWA_Alignment_TopLeft"},    {11, "AWA_Alignment_Top"},          {2, "AWA_Alignment_TopRight"},
    {9, "AWA_Alignment_Left"},       {4, "AWA_Alignment_MiddleCenter"},  {10, "AWA_Alignment_Right"},
    {6, "AWA_Alignment_BottomLeft"}, {12, "AWA_Alignment_Bottom"},       {8, "AWA_Alignment_BottomRight"},
};
constexpr int kStretchKinds[9] = {13, 12, 14, 10, 9, 11, 16, 15, 17};
constexpr const char* kAdvancedImages[5] = {"WINDOWROLLUP", "GHOSTON", "STAYONTOPOFF", "STAYONTOPON", "SENDTOBOTTOM"};
constexpr const char* kAdvancedDefaults[5] = {"Roll up", "Ghost", "Stay always-on-top", "Pin to desktop",
                                              "Send to bottom"};
constexpr bool kAdvancedNeedsRule[5] = {true, false, false, true, false};
constexpr bool kAdvancedCheck[5] = {true, true, true, true, false};
struct TPriorityRow {
  const char* Key;
  const char* Default;
  DWORD Class;
};
constexpr TPriorityRow kPriorities[6] = {
    {"CPPA_Priority_Low", "Low", IDLE_PRIORITY_CLASS},
    {"CPPA_Priority_BelowNormal", "Below normal", BELOW_NORMAL_PRIORITY_CLASS},
    {"CPPA_Priority_Normal", "Normal", NORMAL_PRIORITY_CLASS},
    {"CPPA_Priority_AboveNormal", "Above normal", ABOVE_NORMAL_PRIORITY_CLASS},
    {"CPPA_Priority_High", "High", HIGH_PRIORITY_CLASS},
    {"CPPA_Priority_RealTime", "Realtime", REALTIME_PRIORITY_CLASS},
};
constexpr int kStateShowCommands[3] = {SW_SHOWNOACTIVATE, SW_SHOWMINNOACTIVE, SW_SHOWMAXIMIZED};
constexpr UINT kSetTextTimeoutMs = 1000;

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// ---- the changes that must be given back when the center stops

struct TOriginalLook {
  LONG_PTR ExStyleBits = 0;  // WS_EX_LAYERED | WS_EX_TRANSPARENT as they were
  BYTE Alpha = 255;
  DWORD LayeredFlags = 0;
  COLORREF Key = 0;
};
std::mutex gChangesLock;
std::map<HWND, TOriginalLook> gChanges;

// A console window's extended style belongs to the console host: it is changed through the
// console patch message (code 9) there, asked with a time-out like any foreign window.
void SetTargetExStyle(HWND window, LONG_PTR exStyle) {
  if (IsConsoleWindow(window)) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, RegisterSharedMessages().ConsolePatchMessage, 9, static_cast<LPARAM>(exStyle),
                          SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &ignored);
  } else {
    ::SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle);
  }
}

void RecordOriginalLook(HWND window) {
  std::lock_guard lock(gChangesLock);
  if (gChanges.count(window)) return;
  TOriginalLook look;
  const LONG_PTR ex = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
  look.ExStyleBits = ex & (WS_EX_LAYERED | WS_EX_TRANSPARENT);
  if (ex & WS_EX_LAYERED) ::GetLayeredWindowAttributes(window, &look.Key, &look.Alpha, &look.LayeredFlags);
  gChanges[window] = look;
}

void RestoreLook(HWND window, const TOriginalLook& look) {
  if (!::IsWindow(window)) return;
  if (look.ExStyleBits & WS_EX_LAYERED) {
    ::SetLayeredWindowAttributes(window, look.Key, look.Alpha, look.LayeredFlags);
  }
  const LONG_PTR ex = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
  const LONG_PTR restored = (ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED | WS_EX_TRANSPARENT)) | look.ExStyleBits;
  if (restored != ex) SetTargetExStyle(window, restored);
  ::RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}

// ---- dialog state (one dialog per process)

struct TDialogState {
  const TQuickSettingsSnapshot* Snapshot = nullptr;
  HWND Target = nullptr;
  HWND Dialog = nullptr;
  int Dpi = 96;
  bool Closing = false;
  bool Ready = false;
  bool OwnChange = false;
  int Transparency = 0;
  std::wstring Caption;
  HIMAGELIST AlignImages = nullptr, StretchImages = nullptr, AdvancedImages = nullptr, IconImages = nullptr;
  HICON Icon = nullptr;
  int TopmostChecks = 0;  // the stay-on-top timer's remaining looks at the target
  HWND AffinityTip = nullptr;
  bool Filling = false;
};

std::atomic<HWND> gDialog{nullptr};
std::mutex gShowLock;
TDialogState gState;
// Kept for the process, across dialogs and windows.
TStretchMemory gStretchMemory;
std::wstring gIconFile;
int gIconIndex = 0;

std::string Text(const char* key, const std::string& def = std::string()) {
  if (!gState.Snapshot) return def;
  auto found = gState.Snapshot->Texts.find(key);
  return found == gState.Snapshot->Texts.end() || found->second.empty() ? def : found->second;
}

HWND Item(int id) { return ::GetDlgItem(gState.Dialog, id); }

void SetInt(int id, int value) { ::SetDlgItemInt(gState.Dialog, id, static_cast<UINT>(value), TRUE); }

void Fail() {
  const DWORD error = ::GetLastError();
  throw std::runtime_error("quick settings set-up failed: " + std::to_string(error));
}

// Position and size edits from the target's normal placement; enabled only for a normal window.
void RefreshPlacement(bool position, bool size) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!::GetWindowPlacement(gState.Target, &placement)) return;
  const RECT& r = placement.rcNormalPosition;
  gState.Filling = true;
  if (position) {
    SetInt(IDC_QS_LEFT, r.left);
    SetInt(IDC_QS_TOP, r.top);
    ::SendMessageW(Item(IDC_QS_LEFT_UPDOWN), UDM_SETPOS32, 0, r.left);
    ::SendMessageW(Item(IDC_QS_TOP_UPDOWN), UDM_SETPOS32, 0, r.top);
  }
  if (size) {
    SetInt(IDC_QS_WIDTH, r.right - r.left);
    SetInt(IDC_QS_HEIGHT, r.bottom - r.top);
    ::SendMessageW(Item(IDC_QS_WIDTH_UPDOWN), UDM_SETPOS32, 0, r.right - r.left);
    ::SendMessageW(Item(IDC_QS_HEIGHT_UPDOWN), UDM_SETPOS32, 0, r.bottom - r.top);
  }
  gState.Filling = false;
  const bool normal = GetWindowShowState(gState.Target) == wsNormal;
  for (int id : {IDC_QS_LEFT, IDC_QS_TOP, IDC_QS_WIDTH, IDC_QS_HEIGHT, IDC_QS_LEFT_UPDOWN, IDC_QS_TOP_UPDOWN,
                 IDC_QS_WIDTH_UPDOWN, IDC_QS_HEIGHT_UPDOWN})
    ::EnableWindow(Item(id), normal);
  WINDOWPLACEMENT now{};
  now.length = sizeof now;
  if (::GetWindowPlacement(gState.Target, &now)) {
    const int state = now.showCmd == SW_SHOWMINIMIZED ? 1 : now.showCmd == SW_SHOWMAXIMIZED ? 2 : 0;
    ::SendMessageW(Item(IDC_QS_STATE), CB_SETCURSEL, static_cast<WPARAM>(state), 0);
  }
}

// A foreign window's thread does the move; a hung one is left alone rather than holding the dialog.
bool PlaceTarget(const RECT& r, UINT flags) {
  if (IsWindowHung(gState.Target)) return false;
  return ::SetWindowPos(gState.Target, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        flags | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

void ApplyPlacementEdit(int id, int value) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!::GetWindowPlacement(gState.Target, &placement)) return;
  RECT& r = placement.rcNormalPosition;
  switch (id) {
    case IDC_QS_LEFT: ::OffsetRect(&r, value - r.left, 0); break;
    case IDC_QS_TOP: ::OffsetRect(&r, 0, value - r.top); break;
    case IDC_QS_WIDTH: r.right = r.left + std::max(value, 0); break;
    case IDC_QS_HEIGHT: r.bottom = r.top + std::max(value, 0); break;
    default: return;
  }
  placement.flags = 0;
  placement.showCmd = SW_SHOWNOACTIVATE;
  if (!IsWindowHung(gState.Target)) ::SetWindowPlacement(gState.Target, &placement);
  // What the window really took (a refused change shows the old value).
  RefreshPlacement(true, true);
}

void SetTransparency(int percent, int sourceId) {
  percent = std::clamp(percent, 0, 100);
  RecordOriginalLook(gState.Target);
  SetWindowTransparency(gState.Target, percent);
  gState.Transparency = percent;
  gState.Filling = true;
  if (sourceId != IDC_QS_TRANSPARENCY_BAR)
    ::SendMessageW(Item(IDC_QS_TRANSPARENCY_BAR), TBM_SETPOS, TRUE, percent);
  if (sourceId != IDC_QS_TRANSPARENCY) SetInt(IDC_QS_TRANSPARENCY, percent);
  if (sourceId != IDC_QS_TRANSPARENCY_UPDOWN)
    ::SendMessageW(Item(IDC_QS_TRANSPARENCY_UPDOWN), UDM_SETPOS32, 0, percent);
  gState.Filling = false;
}

void SetGhost(bool on) {
  HWND target = gState.Target;
  RecordOriginalLook(target);
  const LONG_PTR ex = ::GetWindowLongPtrW(target, GWL_EXSTYLE);
  if (on) {
    SetTargetExStyle(target, ex | WS_EX_LAYERED | WS_EX_TRANSPARENT);
    if (gState.Transparency == 0) {
      // A layered window shows nothing until its opacity is set once.
      if (GetNormalizedWindowClassName(target) == "DV2ControlHost")
        SetWindowTransparencyAnyState(target, 100);
      else
        SetWindowTransparency(target, 100);
      ::RedrawWindow(target, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
      SetWindowTransparency(target, 0);
    }
  } else {
    SetTargetExStyle(target, ex & ~static_cast<LONG_PTR>(WS_EX_TRANSPARENT));
    SetWindowTransparency(target, gState.Transparency);
  }
}

bool IsButtonChecked(int bar, int command) {
  return (::SendMessageW(Item(bar), TB_GETSTATE, static_cast<WPARAM>(command), 0) & TBSTATE_CHECKED) != 0;
}

void Advanced(int command) {
  HWND target = gState.Target;
  const bool checked = IsButtonChecked(IDC_QS_ADVANCED_BAR, command);
  switch (command) {
    case 1300:
      SendAutomationRequest(target, "WindowRollup", checked ? "WINDOWROLLUP" : "WINDOWUNROLL", {});
      break;
    case 1301: SetGhost(checked); break;
    case 1302:
      ::SetWindowPos(target, checked ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
      if (checked) {
        ::SetWindowPos(gState.Dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // The target's thread takes the change later and would come above the dialog: once it is
        // top-most the dialog is placed above it again (looked for at most two seconds).
        gState.TopmostChecks = 20;
        ::SetTimer(gState.Dialog, 3, 100, nullptr);
      }
      break;
    case 1303:
      SendAutomationRequest(target, "PinToDesktop", checked ? "PINTODESKTOP" : "UNPINFROMDESKTOP", {});
      break;
    case 1304:
      ::SetWindowPos(target, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
      ::SendMessageW(Item(IDC_QS_ADVANCED_BAR), TB_CHECKBUTTON, 1302, FALSE);
      break;
    default: break;
  }
}

void Align(int index) {
  int left = 0, top = 0;
  AlignWindowRect(kAlignButtons[index].Code, TRect{}, gState.Target, 0, 0, 0, 0, false, 0, 0, left, top);
  RECT r{};
  if (!::GetWindowRect(gState.Target, &r)) return;
  ::OffsetRect(&r, left - r.left, top - r.top);
  PlaceTarget(r, SWP_NOSIZE);
  RefreshPlacement(true, false);
}

void Stretch(int kind) {
  RECT window{};
  if (!::GetWindowRect(gState.Target, &window)) return;
  TRect work;
  GetWindowMonitorWorkRect(gState.Target, work);
  RECT area{work.left, work.top, work.right, work.bottom};
  AdjustRectForFrameBounds(gState.Target, area, -1);
  const TStretchResult result =
      ApplyStretch(kind, TRect{window.left, window.top, window.right, window.bottom},
                   TRect{area.left, area.top, area.right, area.bottom}, gStretchMemory);
  if (!result.Changed) return;
  const RECT r{result.Rect.left, result.Rect.top, result.Rect.right, result.Rect.bottom};
  PlaceTarget(r, result.Moved ? 0 : SWP_NOMOVE);
  RefreshPlacement(kind != 11 && kind != 15 && kind != 17, true);
}

void ApplySize(int index) {
  if (!gState.Snapshot || index < 0 || index >= static_cast<int>(gState.Snapshot->Sizes.size())) return;
  const std::string& text = gState.Snapshot->Sizes[static_cast<size_t>(index)];
  HWND target = gState.Target;
  gState.OwnChange = true;
  if (::IsZoomed(target)) ::ShowWindow(target, SW_RESTORE);
  RECT r{};
  if (!::GetWindowRect(target, &r)) return;
  int width = r.right - r.left, height = r.bottom - r.top;
  WindowSizeTextToPixels(target, text, false, false, width, height);
  TRect rect{r.left, r.top, r.left + width, r.top + height};
  bool moved = false;
  if (gState.Snapshot->MakeVisible) {
    TRect area;
    if (GetMonitorCount() < 2) {
      RECT work{};
      ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      area = {work.left, work.top, work.right, work.bottom};
    } else {
      GetWindowMonitorWorkRect(target, area);
      bool spanWidth = false, spanHeight = false;
      SizeTextSpansDesktop(text, spanWidth, spanHeight);
      const TRect screen{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                         ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                         ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
      if (spanWidth) area.left = screen.left, area.right = screen.right;
      if (spanHeight) area.top = screen.top, area.bottom = screen.bottom;
    }
    moved = FitRectIntoArea(rect, area);
  }
  const bool putty = GetNormalizedWindowClassName(target) == "PuTTY";
  if (putty) ::SendMessageTimeoutW(target, WM_ENTERSIZEMOVE, 0, 0, SMTO_ABORTIFHUNG, 500, nullptr);
  PlaceTarget(RECT{rect.left, rect.top, rect.right, rect.bottom}, moved ? 0 : SWP_NOMOVE);
  if (putty) ::SendMessageTimeoutW(target, WM_EXITSIZEMOVE, 0, 0, SMTO_ABORTIFHUNG, 500, nullptr);
  RefreshPlacement(moved, true);
}

void PickIcon() {
  using TPickIconDlg = int(WINAPI*)(HWND, PWSTR, UINT, int*);
  HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
  if (!shell) shell = ::LoadLibraryW(L"shell32.dll");
  auto pick = shell ? reinterpret_cast<TPickIconDlg>(reinterpret_cast<void*>(::GetProcAddress(shell, MAKEINTRESOURCEA(62))))
                    : nullptr;
  if (!pick) return;
  wchar_t file[MAX_PATH] = {};
  gIconFile.copy(file, MAX_PATH - 1);
  int index = gIconIndex;
  if (!pick(gState.Dialog, file, MAX_PATH, &index)) return;
  gIconFile = file;
  gIconIndex = index;
  HICON large = nullptr;
  if (::ExtractIconExW(file, index, &large, nullptr, 1) == 0 || !large) return;
  if (gState.IconImages) ::ImageList_ReplaceIcon(gState.IconImages, 0, large);
  ::InvalidateRect(Item(IDC_QS_ICON_BAR), nullptr, TRUE);
  ::DestroyIcon(large);
  // The file name travels inside the request's parameter string: braced when its braces balance,
  // never otherwise (an unbalanced brace would end the value early and start new parameters).
  char narrow[MAX_PATH * 3] = {};
  ::WideCharToMultiByte(CP_ACP, 0, file, -1, narrow, sizeof narrow, nullptr, nullptr);
  const std::string name = narrow;
  if (!BracesBalance(name)) return;
  SendAutomationRequest(gState.Target, "ChangeWindowIcon", "CHANGEWINDOWICON",
                        {{"res_name", "{" + name + "}"}, {"image_index", std::to_string(index)}});
}

// ---- affinity dialog

struct TAffinityState {
  DWORD_PTR ProcessMask = 0, SystemMask = 0;
  uint32_t Checked = 0;
};

void LayoutAffinityBoxes(HWND dialog, int dpi) {
  const int a = ::MulDiv(8, dpi, 96), b = ::MulDiv(64, dpi, 96), c = ::MulDiv(22, dpi, 96);
  for (int n = 0; n < 32; ++n)
    ::SetWindowPos(::GetDlgItem(dialog, IDC_AFFINITY_FIRST + n), nullptr, a + b * (n / 8), a + c * (n % 8), b - 4,
                   c - 4, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK AffinityProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  auto* state = reinterpret_cast<TAffinityState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<TAffinityState*>(lParam);
      ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      ::SetWindowTextW(dialog, Wide(Text("QSD_AffinityButton_Caption", "Program CPU affinity...")).c_str());
      LayoutAffinityBoxes(dialog, GetMonitorDpi(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), 0));
      for (int n = 0; n < 32; ++n) {
        const DWORD_PTR bit = static_cast<DWORD_PTR>(1) << n;
        HWND box = ::GetDlgItem(dialog, IDC_AFFINITY_FIRST + n);
        ::EnableWindow(box, (state->SystemMask & bit) != 0);
        ::SendMessageW(box, BM_SETCHECK, (state->ProcessMask & bit) ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      return TRUE;
    }
    case WM_DPICHANGED:
      LayoutAffinityBoxes(dialog, HIWORD(wParam));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (state && id >= IDC_AFFINITY_FIRST && id < IDC_AFFINITY_FIRST + 32 && HIWORD(wParam) == BN_CLICKED) {
        const int box = id - IDC_AFFINITY_FIRST;
        const bool checked = ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
        state->Checked = ToggleAffinityBox(state->Checked, box, checked);
        if (!checked && (state->Checked & (1u << box))) ::CheckDlgButton(dialog, id, BST_CHECKED);
        return TRUE;
      }
      if (id == IDOK || id == IDCANCEL) {
        ::EndDialog(dialog, id);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

void EditAffinity() {
  TAffinityState state;
  if (!GetWindowProcessAffinity(gState.Target, state.ProcessMask, state.SystemMask)) return;
  state.Checked = static_cast<uint32_t>(state.ProcessMask & state.SystemMask & 0xFFFFFFFFu);
  if (::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_AFFINITY), gState.Dialog, AffinityProc,
                        reinterpret_cast<LPARAM>(&state)) != IDOK)
    return;
  const uint64_t mask = ApplyAffinityBoxes(state.ProcessMask, state.SystemMask, state.Checked);
  SetWindowProcessAffinity(gState.Target, static_cast<DWORD_PTR>(mask));
}

// ---- set-up

// Whether the target already is in the state of a check button (what its window shows: top-most,
// ghosted, pinned), so that the button starts checked and its first click undoes the state.
bool AdvancedStateOn(HWND target, int index) {
  const LONG_PTR ex = ::GetWindowLongPtrW(target, GWL_EXSTYLE);
  switch (index) {
    case 1: return (ex & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT);
    case 2: return (ex & WS_EX_TOPMOST) != 0;
    case 3: {
      const uint32_t atom = AddSharedAtoms().PinnedToDesktop;
      return atom && ::GetPropW(target, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom))) != nullptr;
    }
    default: return false;
  }
}

// A picture drawn for dark title bars (white silhouettes) vanishes on the dialog's light toolbar:
// such a picture comes back in the button-text colour, its shape (alpha and mask) kept. Null for a
// picture that is not light, which is shown as it is.
HICON TintedIfLight(HICON icon, COLORREF colour) {
  ICONINFO ii{};
  if (!icon || !::GetIconInfo(icon, &ii)) return nullptr;
  TUniqueGdiObject colourBits(ii.hbmColor), maskBits(ii.hbmMask);
  BITMAP bm{};
  if (!ii.hbmColor || !::GetObjectW(ii.hbmColor, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
      bm.bmWidth > 256 || bm.bmHeight > 256)
    return nullptr;
  const int w = bm.bmWidth, h = bm.bmHeight;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h), mask(pixels.size());
  HDC screen = ::GetDC(nullptr);
  const bool read = ::GetDIBits(screen, ii.hbmColor, 0, h, pixels.data(), &info, DIB_RGB_COLORS) == h &&
                    ::GetDIBits(screen, ii.hbmMask, 0, h, mask.data(), &info, DIB_RGB_COLORS) == h;
  ::ReleaseDC(nullptr, screen);
  if (!read) return nullptr;
  const bool alpha = std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
  const auto shown = [&](size_t i) { return alpha ? (pixels[i] >> 24) != 0 : (mask[i] & 0xFFFFFF) == 0; };
  uint64_t sum = 0, count = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (shown(i)) {
      const uint32_t p = pixels[i];
      sum += ((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11;
      ++count;
    }
  if (count == 0 || sum / count < 200 * 100) return nullptr;
  const uint32_t rgb =
      (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
  for (size_t i = 0; i < pixels.size(); ++i)
    if (shown(i)) pixels[i] = (pixels[i] & 0xFF000000u) | rgb;
  void* bits = nullptr;
  TUniqueGdiObject tinted(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!tinted || !bits) return nullptr;
  std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
  ICONINFO out{};
  out.fIcon = TRUE;
  out.hbmColor = static_cast<HBITMAP>(tinted.get());
  out.hbmMask = ii.hbmMask;
  return ::CreateIconIndirect(&out);
}

HIMAGELIST MakeImageList(int width, int height, int count) {
  HIMAGELIST list = ::ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, count, 1);
  if (!list) Fail();
  return list;
}

void FillToolbar(HWND bar, HIMAGELIST images, int count, const int* commands, int buttonSize, int perRow, BYTE style) {
  ::SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  ::SendMessageW(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  std::vector<TBBUTTON> buttons(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TBBUTTON& b = buttons[static_cast<size_t>(i)];
    b.iBitmap = i;
    b.idCommand = commands[i];
    b.fsState = TBSTATE_ENABLED | ((perRow > 0 && (i + 1) % perRow == 0) ? TBSTATE_WRAP : 0);
    b.fsStyle = style;
    b.iString = -1;
  }
  if (!::SendMessageW(bar, TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons.data())))
    Fail();
  ::SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELPARAM(buttonSize, buttonSize));
  // The bar holds exactly its grid of buttons.
  if (perRow > 0) {
    const int rows = (count + perRow - 1) / perRow;
    ::SetWindowPos(bar, nullptr, 0, 0, perRow * buttonSize, rows * buttonSize, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The alignment pictures: 18 x 16 cells cut from the middle rows of the 18 x 18 strip the hook
// library's menus use (one source for both), white as the mask colour.
HIMAGELIST LoadAlignImages(HINSTANCE instance) {
  constexpr int kStripSide = 18, kWidth = 18, kHeight = 16, kCount = 9;
  TUniqueGdiObject strip(::LoadImageW(instance, L"WindowAlignImages", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!strip) Fail();
  BITMAP info{};
  ::GetObjectW(strip.get(), sizeof info, &info);
  if (info.bmWidth < kStripSide * kCount || info.bmHeight < kStripSide) Fail();
  HIMAGELIST list = MakeImageList(kWidth, kHeight, kCount);
  HDC screen = ::GetDC(nullptr);
  HDC from = ::CreateCompatibleDC(screen), to = ::CreateCompatibleDC(screen);
  TUniqueGdiObject cells(::CreateCompatibleBitmap(screen, kWidth * kCount, kHeight));
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ oldFrom = ::SelectObject(from, strip.get()), oldTo = ::SelectObject(to, cells.get());
  const int top = (info.bmHeight - kHeight) / 2;
  for (int i = 0; i < kCount; ++i)
    ::BitBlt(to, i * kWidth, 0, kWidth, kHeight, from, i * kStripSide + (kStripSide - kWidth) / 2, top, SRCCOPY);
  ::SelectObject(from, oldFrom);
  ::SelectObject(to, oldTo);
  ::DeleteDC(from);
  ::DeleteDC(to);
  if (::ImageList_AddMasked(list, static_cast<HBITMAP>(cells.get()), RGB(255, 255, 255)) < 0) {
    ::ImageList_Destroy(list);
    Fail();
  }
  return list;
}

// The advanced pictures each drawn on the skin's caption-button background (null when the skin
// has no background or the row is too low).
HIMAGELIST ComposeOnBackground(int rowHeight) {
  const TQuickSettingsSnapshot& snapshot = *gState.Snapshot;
  if (!snapshot.AdvancedBackground) return nullptr;
  int imageWidth = 0, imageHeight = 0;
  const TButtonOnBackground cell = PlaceButtonOnBackground(
      snapshot.AdvancedBackgroundWidth, snapshot.AdvancedBackgroundHeight, rowHeight, imageWidth, imageHeight);
  if (cell.Width <= 0 || cell.Height <= 0) return nullptr;
  HIMAGELIST list = ::ImageList_Create(cell.Width, cell.Height, ILC_COLOR32, 5, 1);
  if (!list) Fail();
  const bool lightFace =
      static_cast<bool>(TUniqueIcon(TintedIfLight(snapshot.AdvancedBackground, RGB(0, 0, 0))));
  for (HICON icon : snapshot.AdvancedIcons) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), cell.Width, -cell.Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    TUniqueGdiObject picture(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!picture || !bits) continue;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, picture.get());
    ::DrawIconEx(dc, 0, 0, snapshot.AdvancedBackground, cell.Width, cell.Height, 0, nullptr, DI_NORMAL);
    if (icon) {
      ICONINFO ii{};
      BITMAP bm{};
      int w = 0, h = 0;
      if (::GetIconInfo(icon, &ii)) {
        TUniqueGdiObject colour(ii.hbmColor), mask(ii.hbmMask);
        if (::GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm)) {
          w = bm.bmWidth;
          h = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
        }
      }
      const TButtonOnBackground placed = PlaceButtonOnBackground(
          snapshot.AdvancedBackgroundWidth, snapshot.AdvancedBackgroundHeight, rowHeight, w, h);
      // A light picture on a light face (a skin for dark title bars) in the button-text colour.
      TUniqueIcon tinted(lightFace ? TintedIfLight(icon, ::GetSysColor(COLOR_BTNTEXT)) : nullptr);
      ::DrawIconEx(dc, placed.ImageLeft, placed.ImageTop, tinted ? tinted.get() : icon, w, h, 0, nullptr,
                   DI_NORMAL);
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::GdiFlush();
    ::ImageList_Add(list, static_cast<HBITMAP>(picture.get()), nullptr);
  }
  return list;
}

// The alignment and stretch bars at the dialog's current DPI.
void BuildPlacementBars() {
  TDialogState& s = gState;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const int buttonSize = ::MulDiv(32, s.Dpi, 96);
  s.AlignImages = LoadAlignImages(instance);
  int alignCommands[9];
  for (int i = 0; i < 9; ++i) alignCommands[i] = 1100 + i;
  FillToolbar(Item(IDC_QS_ALIGNMENT_BAR), s.AlignImages, 9, alignCommands, buttonSize, 3, BTNS_BUTTON);

  s.StretchImages = MakeImageList(13, 13, 9);
  for (int i = 0; i < 9; ++i) {
    const std::wstring name = L"STRETCH_" + std::to_wstring(i);
    HBITMAP bitmap = static_cast<HBITMAP>(::LoadImageW(instance, name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap) Fail();
    ::ImageList_AddMasked(s.StretchImages, bitmap, RGB(255, 0, 255));
    ::DeleteObject(bitmap);
  }
  int stretchCommands[9];
  for (int i = 0; i < 9; ++i) stretchCommands[i] = 1200 + kStretchKinds[i];
  FillToolbar(Item(IDC_QS_STRETCH_BAR), s.StretchImages, 9, stretchCommands, buttonSize, 3, BTNS_BUTTON);
}

// Empties a bar and destroys its image list.
void ClearBar(int id, HIMAGELIST& images) {
  HWND bar = Item(id);
  while (::SendMessageW(bar, TB_BUTTONCOUNT, 0, 0) > 0)
    if (!::SendMessageW(bar, TB_DELETEBUTTON, 0, 0)) break;
  ::SendMessageW(bar, TB_SETIMAGELIST, 0, 0);
  if (images) ::ImageList_Destroy(images);
  images = nullptr;
}

// After a DPI change (timer 2): the placement bars rebuilt at the new button size, the icon
// button and the advanced bar's rows sized again.
void RebuildForDpi() {
  ClearBar(IDC_QS_ALIGNMENT_BAR, gState.AlignImages);
  ClearBar(IDC_QS_STRETCH_BAR, gState.StretchImages);
  BuildPlacementBars();
  for (int id : {IDC_QS_ALIGNMENT_BAR, IDC_QS_STRETCH_BAR}) ::ShowWindow(Item(id), SW_SHOWNA);
  ::SendMessageW(Item(IDC_QS_ICON_BAR), TB_SETBUTTONSIZE, 0, MAKELPARAM(48, 48));
  HWND advanced = Item(IDC_QS_ADVANCED_BAR);
  RECT client{};
  ::GetClientRect(advanced, &client);
  const int rowHeight = std::max<int>(1, (client.bottom - client.top) / 5);
  ::SendMessageW(advanced, TB_SETBUTTONSIZE, 0, MAKELPARAM(client.right - client.left, rowHeight));
}

// The dialog opens centred on the work area of the target's monitor (the resource's own place is
// the screen's corner).
void PlaceDialogByTarget(HWND dialog, HWND target) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(::MonitorFromWindow(target, MONITOR_DEFAULTTONEAREST), &info)) return;
  RECT r{};
  if (!::GetWindowRect(dialog, &r)) return;
  const RECT& area = info.rcWork;
  const int width = r.right - r.left, height = r.bottom - r.top;
  const int left = std::max<int>(area.left, area.left + (area.right - area.left - width) / 2);
  const int top = std::max<int>(area.top, area.top + (area.bottom - area.top - height) / 2);
  ::SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A control's place in the dialog's client area, left to right whatever the reading order.
RECT ClientRectOf(HWND dialog, HWND control) {
  RECT rect{};
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  return rect;
}

// The texts beside the transparency slider come from the language data ("fully transparent"): a
// label whose text is wider than its box takes the room from the slider, which keeps a third of
// its width at least.
void FitSliderLabels(HWND dialog) {
  HWND bar = Item(IDC_QS_TRANSPARENCY_BAR);
  HWND opaque = Item(IDC_QS_OPAQUE_LABEL);
  HWND invisible = Item(IDC_QS_INVISIBLE_LABEL);
  if (!bar || !opaque || !invisible) return;
  HDC dc = ::GetDC(dialog);
  if (!dc) return;
  const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)));
  const auto textWidth = [dc](HWND label) {
    wchar_t text[256] = {};
    const int length = ::GetWindowTextW(label, text, 255);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text, length, &extent);
    return static_cast<int>(extent.cx);
  };
  const int opaqueNeed = textWidth(opaque);
  const int invisibleNeed = textWidth(invisible);
  ::SelectObject(dc, old);
  ::ReleaseDC(dialog, dc);

  RECT barRect = ClientRectOf(dialog, bar);
  RECT opaqueRect = ClientRectOf(dialog, opaque);
  RECT invisibleRect = ClientRectOf(dialog, invisible);
  const int opaqueGrow = std::max(0, opaqueNeed - static_cast<int>(opaqueRect.right - opaqueRect.left));
  const int invisibleGrow = std::max(0, invisibleNeed - static_cast<int>(invisibleRect.right - invisibleRect.left));
  if (opaqueGrow == 0 && invisibleGrow == 0) return;
  const int barWidth = barRect.right - barRect.left;
  const int room = barWidth - barWidth / 3;
  const int total = std::min(room, opaqueGrow + invisibleGrow);
  const int fromLeft = opaqueGrow + invisibleGrow == 0 ? 0 : total * opaqueGrow / (opaqueGrow + invisibleGrow);
  const int fromRight = total - fromLeft;
  opaqueRect.right += fromLeft;
  barRect.left += fromLeft;
  barRect.right -= fromRight;
  invisibleRect.left -= fromRight;
  const auto place = [](HWND control, const RECT& rect) {
    ::SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(opaque, opaqueRect);
  place(bar, barRect);
  place(invisible, invisibleRect);
}

void InitDialog(HWND dialog) {
  TDialogState& s = gState;
  s.Dialog = dialog;
  s.Target = s.Snapshot->Target;
  // Invisible while it is filled.
  ::SetWindowRgn(dialog, ::CreateRectRgn(0, 0, 0, 0), FALSE);
  PlaceDialogByTarget(dialog, s.Target);
  s.Dpi = GetMonitorDpi(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), 0);
  if (s.Dpi <= 0) s.Dpi = 96;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (HICON icon = ::LoadIconW(instance, L"MAINICON")) {
    ::SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  // The placement pictures read the same in every language: their bars stay left-to-right.
  for (int id : {IDC_QS_ALIGNMENT_BAR, IDC_QS_STRETCH_BAR}) {
    HWND bar = Item(id);
    ::SetWindowLongPtrW(bar, GWL_EXSTYLE,
                        ::GetWindowLongPtrW(bar, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL));
  }
  BuildPlacementBars();

  // Position and size.
  for (int id : {IDC_QS_LEFT_UPDOWN, IDC_QS_TOP_UPDOWN})
    ::SendMessageW(Item(id), UDM_SETRANGE32, static_cast<WPARAM>(-32767), 32767);
  for (int id : {IDC_QS_WIDTH_UPDOWN, IDC_QS_HEIGHT_UPDOWN}) ::SendMessageW(Item(id), UDM_SETRANGE32, 0, 32767);
  RefreshPlacement(true, true);

  // Standard sizes.
  HWND list = Item(IDC_QS_SIZES);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_ONECLICKACTIVATE |
                                              LVS_EX_FLATSB);
  const std::wstring widthCaption = Wide(Text("SWSADP_Width", "Width"));
  const std::wstring heightCaption = Wide(Text("SWSADP_Height", "Height"));
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = LVCFMT_CENTER;
  column.cx = ::MulDiv(62, s.Dpi, 96);
  column.pszText = const_cast<wchar_t*>(widthCaption.c_str());
  if (::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)) < 0) Fail();
  column.pszText = const_cast<wchar_t*>(heightCaption.c_str());
  ::SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
  const std::string placeholder = Text("RWA_Unchanged", "-");
  for (size_t i = 0; i < s.Snapshot->Sizes.size(); ++i) {
    const std::string display = WindowSizeToDisplayText(s.Snapshot->Sizes[i], placeholder);
    const size_t x = display.find('x');
    const std::wstring w = Wide(display.substr(0, x)), h = Wide(x == std::string::npos ? "" : display.substr(x + 1));
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(i);
    item.pszText = const_cast<wchar_t*>(w.c_str());
    const int at = static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    item.iItem = at;
    item.iSubItem = 1;
    item.pszText = const_cast<wchar_t*>(h.c_str());
    ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
  }

  // Monitors.
  TMonitors monitors;
  GetMonitors(monitors);
  TRects rects;
  GetMonitorRectsFromCenter(false, TCloneFilteringMode{}, rects);
  HWND monitorList = Item(IDC_QS_MONITORS);
  for (TMonitorHandle monitor : monitors) {
    const int n = IndexOfMonitorRectFromCenter(monitor, rects) + 1;
    ::SendMessageW(monitorList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((L"Monitor " + std::to_wstring(n)).c_str()));
  }
  if (monitors.size() > 1) {
    const int index = IndexOfMonitor(monitors, ::MonitorFromWindow(s.Target, MONITOR_DEFAULTTONEAREST));
    ::SendMessageW(monitorList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  ::EnableWindow(monitorList, monitors.size() > 1);
  ::SendMessageW(Item(IDC_QS_DESKTOPS), LB_RESETCONTENT, 0, 0);
  ::EnableWindow(Item(IDC_QS_DESKTOPS), FALSE);

  // Advanced buttons: the skin's pictures on its caption-button background when it has one, else
  // each as it is, in cells of the largest one.
  HWND advanced = Item(IDC_QS_ADVANCED_BAR);
  RECT advancedClient{};
  ::GetClientRect(advanced, &advancedClient);
  s.AdvancedImages = ComposeOnBackground(std::max<int>(1, (advancedClient.bottom - advancedClient.top) / 5));
  int imageWidth = 16, imageHeight = 16;
  for (HICON icon : s.Snapshot->AdvancedIcons) {
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) continue;
    BITMAP bm{};
    if (info.hbmColor && ::GetObjectW(info.hbmColor, sizeof bm, &bm)) {
      imageWidth = std::max<int>(imageWidth, bm.bmWidth);
      imageHeight = std::max<int>(imageHeight, bm.bmHeight);
    }
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
  }
  if (!s.AdvancedImages) {
    s.AdvancedImages = MakeImageList(imageWidth, imageHeight, 5);
    const COLORREF text = ::GetSysColor(COLOR_BTNTEXT);
    for (HICON icon : s.Snapshot->AdvancedIcons) {
      TUniqueIcon tinted(TintedIfLight(icon, text));
      const HICON shown = tinted ? tinted.get() : icon ? icon : ::LoadIconA(nullptr, IDI_APPLICATION);
      ::ImageList_ReplaceIcon(s.AdvancedImages, -1, shown);
    }
  }
  ::SendMessageW(advanced, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  ::SendMessageW(advanced, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(s.AdvancedImages));
  std::vector<std::wstring> advancedTexts;
  for (int i = 0; i < 5; ++i) advancedTexts.push_back(Wide(Text(kQuickSettingsAdvancedKeys[i], kAdvancedDefaults[i])));
  for (int i = 0; i < 5; ++i) {
    TBBUTTON b{};
    b.iBitmap = i;
    b.idCommand = 1300 + i;
    b.fsState = TBSTATE_WRAP | ((!kAdvancedNeedsRule[i] || s.Snapshot->RuleWindow) ? TBSTATE_ENABLED : 0) |
                (AdvancedStateOn(s.Target, i) ? TBSTATE_CHECKED : 0);
    b.fsStyle = static_cast<BYTE>((kAdvancedCheck[i] ? BTNS_CHECK : BTNS_BUTTON) | BTNS_AUTOSIZE | BTNS_SHOWTEXT);
    b.iString = reinterpret_cast<INT_PTR>(advancedTexts[static_cast<size_t>(i)].c_str());
    if (!::SendMessageW(advanced, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b))) Fail();
  }
  RECT client{};
  ::GetClientRect(advanced, &client);
  const int rowHeight = std::max<int>(1, (client.bottom - client.top) / 5);
  ::SendMessageW(advanced, TB_SETBUTTONSIZE, 0, MAKELPARAM(client.right - client.left, rowHeight));

  // Transparency.
  GetLayeredTransparency(s.Target, s.Transparency);
  s.Transparency = std::clamp(s.Transparency, 0, 100);
  HWND bar = Item(IDC_QS_TRANSPARENCY_BAR);
  ::SendMessageW(bar, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
  ::SendMessageW(bar, TBM_SETTICFREQ, 10, 0);
  ::SendMessageW(bar, TBM_SETPAGESIZE, 0, 10);
  ::SendMessageW(Item(IDC_QS_TRANSPARENCY_UPDOWN), UDM_SETRANGE32, 0, 100);
  s.Filling = true;
  ::SendMessageW(bar, TBM_SETPOS, TRUE, s.Transparency);
  SetInt(IDC_QS_TRANSPARENCY, s.Transparency);
  ::SendMessageW(Item(IDC_QS_TRANSPARENCY_UPDOWN), UDM_SETPOS32, 0, s.Transparency);

  // Caption.
  s.Caption = GetWindowCaptionW(s.Target, 100);
  ::SetDlgItemTextW(dialog, IDC_QS_CAPTION, s.Caption.c_str());
  s.Filling = false;

  // Icon.
  s.IconImages = MakeImageList(32, 32, 1);
  s.Icon = GetWindowBigIcon(s.Target, true);
  ::ImageList_ReplaceIcon(s.IconImages, -1, s.Icon ? s.Icon : ::LoadIconA(nullptr, IDI_APPLICATION));
  HWND iconBar = Item(IDC_QS_ICON_BAR);
  const int iconCommand = 1400;
  FillToolbar(iconBar, s.IconImages, 1, &iconCommand, 48, 0, BTNS_BUTTON);
  ::SendMessageW(iconBar, TB_ENABLEBUTTON, 1400, s.Snapshot->RuleWindow);

  // Priority.
  HWND priority = Item(IDC_QS_PRIORITY);
  const DWORD current = GetWindowProcessPriority(s.Target);
  for (int i = 0; i < 6; ++i) {
    ::SendMessageW(priority, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(Wide(Text(kPriorities[i].Key, kPriorities[i].Default)).c_str()));
    if (kPriorities[i].Class == current) ::SendMessageW(priority, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  }

  // Affinity: only with more than one processor.
  DWORD_PTR processMask = 0, systemMask = 0;
  ::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask);
  ::EnableWindow(Item(IDC_QS_AFFINITY), systemMask > 1);

  // Window state.
  HWND state = Item(IDC_QS_STATE);
  for (const wchar_t* text : {L"Normal", L"Minimized", L"Maximized"})
    ::SendMessageW(state, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  RefreshPlacement(false, false);

  // Texts.
  if (!s.Caption.empty())
    ::SetWindowTextW(dialog, (Wide(Text("QSD_Window_Caption", "Quick window settings")) + L": " + s.Caption).c_str());
  for (const auto& row : kControlTexts) {
    const std::string text = Text(row.Key);
    if (!text.empty()) ::SetDlgItemTextW(dialog, row.Id, Wide(text).c_str());
  }
  FitSliderLabels(dialog);
  // The affinity button's text, shortened with a tooltip when it does not fit.
  HWND affinity = Item(IDC_QS_AFFINITY);
  wchar_t buffer[256] = {};
  ::GetWindowTextW(affinity, buffer, 255);
  RECT buttonRect{};
  ::GetClientRect(affinity, &buttonRect);
  HDC dc = ::GetDC(affinity);
  if (dc) {
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)));
    SIZE extent{};
    std::wstring full = buffer;
    ::GetTextExtentPoint32W(dc, full.c_str(), static_cast<int>(full.size()), &extent);
    if (extent.cx > buttonRect.right - 10) {
      std::wstring shortened = full;
      while (shortened.size() > 1) {
        shortened.pop_back();
        const std::wstring candidate = shortened + L"...";
        ::GetTextExtentPoint32W(dc, candidate.c_str(), static_cast<int>(candidate.size()), &extent);
        if (extent.cx <= buttonRect.right - 10) break;
      }
      ::SetWindowTextW(affinity, (shortened + L"...").c_str());
      s.AffinityTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                        0, 0, 0, 0, dialog, nullptr, instance, nullptr);
      if (s.AffinityTip) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = dialog;
        tool.uId = reinterpret_cast<UINT_PTR>(affinity);
        tool.lpszText = full.data();
        ::SendMessageW(s.AffinityTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      }
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(affinity, dc);
  }
  s.Ready = false;
  ::PostMessageW(dialog, WM_APP, 0, 0);
}

bool IsOwnedByDialog(HWND window) {
  for (HWND w = window; w; w = ::GetWindow(w, GW_OWNER))
    if (w == gState.Dialog) return true;
  return window && ::IsChild(gState.Dialog, window);
}

void CloseOnce(HWND dialog) {
  if (gState.Closing) return;
  gState.Closing = true;
  // Leave the foreground to a sensible window rather than to the desktop. The window the user
  // was in comes first: left to the system, the foreground went to the topmost window left, which
  // may be a no-activate window (the hook library's floating buttons) that takes no keys.
  if (::GetForegroundWindow() == dialog) {
    HWND back = gState.Target ? ::GetAncestor(gState.Target, GA_ROOT) : nullptr;
    if (back && ::IsWindowVisible(back) && !::IsIconic(back) && ::IsWindowEnabled(back) &&
        ::SetForegroundWindow(back)) {
      ::EndDialog(dialog, 0);
      return;
    }
    HWND below = ::GetWindow(GetRootOwner(gState.Target), GW_HWNDNEXT);
    char cls[64] = {};
    if (below) ::GetClassNameA(below, cls, sizeof cls);
    if (!below || lstrcmpA(cls, "Progman") == 0) {
      HWND next = GetNextVisibleWindow(dialog);
      if (!next) next = GetDesktopListView();
      if (next) ::SwitchToThisWindow(next, TRUE);
    }
  }
  ::EndDialog(dialog, 0);
}

void Command(HWND dialog, int id, int code) {
  if (id >= 1100 && id <= 1108) return Align(id - 1100);
  if (id >= 1209 && id <= 1217) return Stretch(id - 1200);
  if (id >= 1300 && id <= 1304) return Advanced(id);
  switch (id) {
    case 1400: PickIcon(); return;
    case IDCANCEL: ::PostMessageW(dialog, WM_CLOSE, 0, 0); return;
    case IDC_QS_AFFINITY:
      if (code == BN_CLICKED) EditAffinity();
      return;
    case IDC_QS_LEFT:
    case IDC_QS_TOP:
    case IDC_QS_WIDTH:
    case IDC_QS_HEIGHT:
      if (code == EN_KILLFOCUS && !gState.Closing && ::IsWindowEnabled(Item(id))) {
        BOOL ok = FALSE;
        const bool isSigned = id == IDC_QS_LEFT || id == IDC_QS_TOP;
        const int value = static_cast<int>(::GetDlgItemInt(dialog, id, &ok, isSigned));
        if (ok) ApplyPlacementEdit(id, value);
      }
      return;
    case IDC_QS_TRANSPARENCY:
      if (code == EN_KILLFOCUS && !gState.Closing) {
        BOOL ok = FALSE;
        const int value = static_cast<int>(::GetDlgItemInt(dialog, id, &ok, TRUE));
        if (ok) SetTransparency(value, id);
      }
      return;
    case IDC_QS_CAPTION:
      if (code == EN_KILLFOCUS && !gState.Closing) {
        const int length = ::GetWindowTextLengthW(Item(id));
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        ::GetDlgItemTextW(dialog, id, text.data(), length + 1);
        text.resize(static_cast<size_t>(length));
        if (text != gState.Caption) {
          DWORD_PTR result = 0;
          ::SendMessageTimeoutW(gState.Target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                SMTO_ABORTIFHUNG | SMTO_BLOCK, kSetTextTimeoutMs, &result);
          gState.Caption = text;
        }
      }
      return;
    case IDC_QS_PRIORITY:
      if (code == CBN_SELCHANGE) {
        const int index = static_cast<int>(::SendMessageW(Item(id), CB_GETCURSEL, 0, 0));
        if (index >= 0 && index < 6) SetWindowProcessPriority(gState.Target, kPriorities[index].Class);
        // What the process really runs at.
        const DWORD now = GetWindowProcessPriority(gState.Target);
        int shown = -1;
        for (int i = 0; i < 6; ++i)
          if (kPriorities[i].Class == now) shown = i;
        ::SendMessageW(Item(id), CB_SETCURSEL, static_cast<WPARAM>(shown), 0);
      }
      return;
    case IDC_QS_STATE:
      if (code == CBN_SELCHANGE && ::IsWindowVisible(gState.Target)) {
        const int index = static_cast<int>(::SendMessageW(Item(id), CB_GETCURSEL, 0, 0));
        if (index < 0 || index > 2) return;
        gState.OwnChange = true;
        WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
        if (::GetWindowPlacement(gState.Target, &placement)) {
          placement.flags = 0;
          placement.showCmd = static_cast<UINT>(kStateShowCommands[index]);
          if (!IsWindowHung(gState.Target)) ::SetWindowPlacement(gState.Target, &placement);
        }
        RefreshPlacement(true, true);
      }
      return;
    case IDC_QS_MONITORS:
      if (code == LBN_SELCHANGE) {
        const int index = static_cast<int>(::SendMessageW(Item(id), LB_GETCURSEL, 0, 0));
        if (index >= 0 && gState.Snapshot && gState.Snapshot->Handler)
          ::PostMessageW(gState.Snapshot->Handler, kQuickSettingsMoveToMonitorMsg,
                         reinterpret_cast<WPARAM>(gState.Target), index);
      }
      return;
    default: return;
  }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    switch (message) {
      case WM_INITDIALOG:
        gDialog = dialog;
        InitDialog(dialog);
        return FALSE;
      case WM_SETFONT:
        // Sent before the controls are made: they follow the dialog's layout.
        if (IsRTLDesktop())
          ::SetWindowLongPtrW(dialog, GWL_EXSTYLE, ::GetWindowLongPtrW(dialog, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
        return FALSE;
      case WM_DPICHANGED: {
        gState.Dpi = HIWORD(wParam) ? HIWORD(wParam) : gState.Dpi;
        if (const auto* suggested = reinterpret_cast<const RECT*>(lParam))
          ::SetWindowPos(dialog, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        for (int id : {IDC_QS_ALIGNMENT_BAR, IDC_QS_STRETCH_BAR}) ::ShowWindow(Item(id), SW_HIDE);
        ::SetTimer(dialog, 2, 50, nullptr);
        return TRUE;
      }
      case WM_APP:
        ::SetWindowRgn(dialog, nullptr, TRUE);
        ::SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        ForceForegroundWindow(dialog, false);
        ::SetFocus(Item(IDC_QS_LEFT));
        gState.Ready = true;
        return TRUE;
      case WM_COMMAND:
        Command(dialog, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
      case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) == Item(IDC_QS_TRANSPARENCY_BAR) && !gState.Filling)
          SetTransparency(static_cast<int>(::SendMessageW(Item(IDC_QS_TRANSPARENCY_BAR), TBM_GETPOS, 0, 0)),
                          IDC_QS_TRANSPARENCY_BAR);
        return TRUE;
      case WM_VSCROLL: {
        HWND from = reinterpret_cast<HWND>(lParam);
        const int position = static_cast<int>(::SendMessageW(from, UDM_GETPOS32, 0, 0));
        const int id = ::GetDlgCtrlID(from);
        if (id == IDC_QS_TRANSPARENCY_UPDOWN) {
          SetTransparency(position, id);
        } else if (id >= IDC_QS_LEFT_UPDOWN && id <= IDC_QS_HEIGHT_UPDOWN && !gState.Filling) {
          const int edit = IDC_QS_LEFT + 2 * (id - IDC_QS_LEFT_UPDOWN);
          SetInt(edit, position);
          ApplyPlacementEdit(edit, position);
        }
        return TRUE;
      }
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_QS_SIZES && header->code == LVN_ITEMACTIVATE) {
          ApplySize(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
          return TRUE;
        }
        if (header->code == TTN_GETDISPINFOW) {
          auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
          static std::wstring tip;
          const int command = static_cast<int>(header->idFrom);
          tip.clear();
          if (command >= 1100 && command <= 1108) tip = Wide(Text(kAlignButtons[command - 1100].Key));
          if (command >= 1300 && command <= 1304)
            tip = Wide(Text(kQuickSettingsAdvancedKeys[command - 1300], kAdvancedDefaults[command - 1300]));
          info->lpszText = tip.data();
          return TRUE;
        }
        return FALSE;
      }
      case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE && gState.Ready && !gState.Closing) {
          HWND other = reinterpret_cast<HWND>(lParam);
          if (!IsOwnedByDialog(other)) {
            if (gState.OwnChange)
              ::SetTimer(dialog, 1, 100, nullptr);
            else
              ::PostMessageW(dialog, WM_CLOSE, 0, 0);
          }
        }
        return FALSE;
      case WM_TIMER:
        if (wParam == 1) {
          ::KillTimer(dialog, 1);
          ::SetForegroundWindow(dialog);
          gState.OwnChange = false;
        } else if (wParam == 2) {
          ::KillTimer(dialog, 2);
          RebuildForDpi();
        } else if (wParam == 3) {
          const bool topmost = (::GetWindowLongPtrW(gState.Target, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
          if (topmost || --gState.TopmostChecks <= 0 || !::IsWindow(gState.Target)) {
            ::KillTimer(dialog, 3);
            if (topmost)
              ::SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
          }
        }
        return TRUE;
      case WM_CLOSE:
        CloseOnce(dialog);
        return TRUE;
      case WM_DESTROY:
        if (gState.AffinityTip) ::DestroyWindow(gState.AffinityTip);
        gState.AffinityTip = nullptr;
        return FALSE;
      case WM_NCDESTROY:
        for (HIMAGELIST* list : {&gState.AlignImages, &gState.StretchImages, &gState.AdvancedImages, &gState.IconImages})
          if (*list) ::ImageList_Destroy(*list), *list = nullptr;
        if (gState.Icon) ::DestroyIcon(gState.Icon);
        gState.Icon = nullptr;
        return FALSE;
      default: return FALSE;
    }
  } catch (...) {
    // A failed set-up ends the dialog; later failures leave it as it is.
    if (message == WM_INITDIALOG) ::EndDialog(dialog, -1);
    return FALSE;
  }
}

}  // namespace

// ---- snapshot

TQuickSettingsSnapshot::TQuickSettingsSnapshot(TQuickSettingsSnapshot&& other) noexcept { *this = std::move(other); }

TQuickSettingsSnapshot& TQuickSettingsSnapshot::operator=(TQuickSettingsSnapshot&& other) noexcept {
  if (this == &other) return *this;
  for (HICON icon : AdvancedIcons)
    if (icon) ::DestroyIcon(icon);
  if (AdvancedBackground) ::DestroyIcon(AdvancedBackground);
  AdvancedBackground = other.AdvancedBackground;
  AdvancedBackgroundWidth = other.AdvancedBackgroundWidth;
  AdvancedBackgroundHeight = other.AdvancedBackgroundHeight;
  other.AdvancedBackground = nullptr;
  Target = other.Target;
  Handler = other.Handler;
  Sizes = std::move(other.Sizes);
  MakeVisible = other.MakeVisible;
  RuleWindow = other.RuleWindow;
  Texts = std::move(other.Texts);
  AdvancedIcons = std::move(other.AdvancedIcons);
  other.AdvancedIcons.clear();
  return *this;
}

TQuickSettingsSnapshot::~TQuickSettingsSnapshot() {
  for (HICON icon : AdvancedIcons)
    if (icon) ::DestroyIcon(icon);
  if (AdvancedBackground) ::DestroyIcon(AdvancedBackground);
}

TQuickSettingsSnapshot TakeQuickSettingsSnapshot(const IBOMObjectPtr& root, HWND handler, HWND target) {
  TQuickSettingsSnapshot snapshot;
  snapshot.Target = target;
  snapshot.Handler = handler;
  if (auto resize = root ? root->FindObject("/Options/ResizeAction") : nullptr) {
    snapshot.MakeVisible = resize->GetParamBool("make_visible", true);
    if (auto content = resize->GetContent())
      for (int i = 0; i < content->GetCount() && snapshot.Sizes.size() < 10; ++i)
        if (auto item = content->GetItemAt(i)) snapshot.Sizes.push_back(item->GetParamStr("window_size", "0_100%x0_100%"));
  }
  snapshot.RuleWindow = IsWindowHandledByRule(target, root);
  std::vector<const char*> keys = {"QSD_Window_Caption", "SWSADP_Width", "SWSADP_Height", "RWA_Unchanged"};
  for (const auto& row : kControlTexts) keys.push_back(row.Key);
  for (const auto& button : kAlignButtons) keys.push_back(button.Key);
  for (const char* key : kQuickSettingsAdvancedKeys) keys.push_back(key);
  for (const auto& row : kPriorities) keys.push_back(row.Key);
  for (const char* key : keys)
    if (LanguageStringExists(key)) snapshot.Texts[key] = ExpandLanguageText(GetLanguageString(key, std::string()), false);
  for (const char* name : kAdvancedImages) {
    HICON copy = nullptr;
    if (const skins::TSkinIcon* icon = skins::DefaultSkinManager().GetIcon(name))
      if (icon->Handle()) copy = ::CopyIcon(reinterpret_cast<HICON>(icon->Handle()));
    snapshot.AdvancedIcons.push_back(copy);
  }
  if (const skins::TSkinIcon* background = skins::DefaultSkinManager().GetIcon("CAPTIONBUTTONBACKGROUND"))
    if (background->Handle() && background->Width() > 0 && background->Height() > 0) {
      snapshot.AdvancedBackground = ::CopyIcon(reinterpret_cast<HICON>(background->Handle()));
      snapshot.AdvancedBackgroundWidth = background->Width();
      snapshot.AdvancedBackgroundHeight = background->Height();
    }
  return snapshot;
}

// ---- the dialog

void ShowQuickSettingsDialog(const TQuickSettingsSnapshot& snapshot) {
  if (!snapshot.Target) return;
  if (BringQuickSettingsDialogToFront()) return;
  std::unique_lock lock(gShowLock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  static const bool controls = [] {
    INITCOMMONCONTROLSEX init{sizeof init, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS | ICC_WIN95_CLASSES};
    return ::InitCommonControlsEx(&init) != FALSE;
  }();
  (void)controls;
  if (gIconFile.empty()) {
    wchar_t system[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
    gIconFile = (n > 0 && n < MAX_PATH) ? std::wstring(system) + L"\\shell32.dll" : L"shell32.dll";
  }
  gState = TDialogState{};
  gState.Snapshot = &snapshot;
  try {
    if (::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_QUICK_SETTINGS), nullptr, DialogProc, 0) ==
        -1)
      throw std::runtime_error("no dialog");
  } catch (...) {
    // The dialog could not be made; nothing to show.
  }
  gDialog = nullptr;
  gState.OwnChange = false;
  gState.Snapshot = nullptr;
}

HWND GetQuickSettingsDialogWindow() { return gDialog.load(); }

bool BringQuickSettingsDialogToFront() {
  HWND dialog = gDialog.load();
  if (!dialog || !::IsWindow(dialog)) return false;
  ForceForegroundWindow(dialog, false);
  return true;
}

void CloseQuickSettingsDialog() {
  if (HWND dialog = gDialog.load()) ::PostMessageW(dialog, WM_CLOSE, 0, 0);
}

void RestoreQuickSettingsChanges() {
  std::map<HWND, TOriginalLook> changes;
  {
    std::lock_guard lock(gChangesLock);
    changes.swap(gChanges);
  }
  for (const auto& [window, look] : changes) RestoreLook(window, look);
}

size_t QuickSettingsChangedWindowCount() {
  std::lock_guard lock(gChangesLock);
  return gChanges.size();
}
