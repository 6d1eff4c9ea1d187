#include "hook/actions/PlacementDialogs.h"

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <vector>

#include "hook/actions/PlacementGeometry.h"
#include "hook/actions/PlacementSystem.h"
#include "hook/support/HookWinFuncs.h"
#include "support/AnsiCodePage.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

std::wstring Wide(const std::string& text) {
  return AnsiToWide(text);
}

int TextWidth(HWND dialog, const std::string& text) {
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
  return GetTextWidthWithMargin(text, font);
}

int RawTextWidth(HWND dialog, const std::string& text) {
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
  SIZE size{};
  GetTextExtent(text, font, size);
  return size.cx;
}

RECT ChildRect(HWND dialog, int id) {
  RECT rc{};
  HWND child = ::GetDlgItem(dialog, id);
  ::GetWindowRect(child, &rc);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

void MoveChild(HWND dialog, int id, int x, int width) {
  const RECT rc = ChildRect(dialog, id);
  ::SetWindowPos(::GetDlgItem(dialog, id), nullptr, x, rc.top, width < 0 ? rc.right - rc.left : width,
                 rc.bottom - rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring EditText(HWND edit) {
  const int length = ::GetWindowTextLengthW(edit);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

bool DesktopIsRightToLeft() {
  return (::GetWindowLongPtrW(::GetDesktopWindow(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
}

// The unit columns of a dialog: both dimensions' edits, up-downs and radio buttons side by side.
int LayoutUnitColumns(HWND dialog, const std::array<std::string, 3>& captions, int x, int editGap) {
  for (int u = 0; u < 3; ++u) {
    int editWidth = 0;
    for (int d = 0; d < 2; ++d) {
      const RECT rc = ChildRect(dialog, kDialogEditId(d, u));
      editWidth = rc.right - rc.left;
      MoveChild(dialog, kDialogEditId(d, u), x, -1);
      ::SendDlgItemMessageW(dialog, kDialogUpDownId(d, u), UDM_SETBUDDY,
                            reinterpret_cast<WPARAM>(::GetDlgItem(dialog, kDialogEditId(d, u))), 0);
    }
    x += editWidth + editGap;
    const int width = TextWidth(dialog, captions[u]);
    for (int d = 0; d < 2; ++d) {
      ::SetDlgItemTextW(dialog, kDialogRadioId(d, u), Wide(captions[u]).c_str());
      MoveChild(dialog, kDialogRadioId(d, u), x, width);
    }
    x += width + 10;
  }
  return x;
}

void FinishLayout(HWND dialog, HWND owner, const std::string& ok, const std::string& cancel, int x) {
  ::SetDlgItemTextW(dialog, IDOK, Wide(ok).c_str());
  ::SetDlgItemTextW(dialog, IDCANCEL, Wide(cancel).c_str());
  RECT window{}, client{};
  ::GetWindowRect(dialog, &window);
  ::GetClientRect(dialog, &client);
  const int frame = (window.right - window.left) - (client.right - client.left);
  CenterWindowInParent(dialog, x + 10 + frame, owner);
  ::GetClientRect(dialog, &client);
  const RECT cancelRc = ChildRect(dialog, IDCANCEL), okRc = ChildRect(dialog, IDOK);
  const int bw = cancelRc.right - cancelRc.left, bh = cancelRc.bottom - cancelRc.top;
  const int top = client.bottom - 10 - bh;
  ::SetWindowPos(::GetDlgItem(dialog, IDCANCEL), nullptr, client.right - 20 - bw, top, bw, bh, SWP_NOZORDER);
  ::SetWindowPos(::GetDlgItem(dialog, IDOK), nullptr, client.right - 20 - bw - 20 - (okRc.right - okRc.left), top,
                 okRc.right - okRc.left, bh, SWP_NOZORDER);
}

int SelectedUnit(HWND dialog, int d) {
  for (int u = 0; u < 3; ++u)
    if (::IsDlgButtonChecked(dialog, kDialogRadioId(d, u)) == BST_CHECKED) return u;
  return -1;
}

void SelectUnit(HWND dialog, int d, int unit) {
  for (int u = 0; u < 3; ++u) ::CheckDlgButton(dialog, kDialogRadioId(d, u), u == unit ? BST_CHECKED : BST_UNCHECKED);
}

int EditValue(HWND dialog, int d, int u, int oldValue) {
  return ReadShiftText(EditText(::GetDlgItem(dialog, kDialogEditId(d, u))), oldValue);
}

void SetUpDown(HWND dialog, int d, int u, int value) {
  ::SendDlgItemMessageW(dialog, kDialogUpDownId(d, u), UDM_SETPOS32, 0, value);
  // Up-downs do not write negative values into a buddy everywhere: the edit gets the text too.
  ::SetDlgItemTextW(dialog, kDialogEditId(d, u), std::to_wstring(value).c_str());
}

// An edit of one dimension changed: the two other units of that dimension follow it. True when
// the edit was one of the unit edits (its change is then taken).
bool FollowUnitEdit(HWND dialog, int id, int code, bool& changing, const std::array<int32_t, 2>& monitorSize,
                    const std::array<int32_t, 2>& desktopSize) {
  for (int d = 0; d < 2; ++d)
    for (int u = 0; u < 3; ++u)
      if (id == kDialogEditId(d, u) && code == EN_CHANGE && !changing) {
        changing = true;
        const int value = EditValue(dialog, d, u, 0);
        for (int other = 0; other < 3; ++other)
          if (other != u) SetUpDown(dialog, d, other, ConvertDimension(value, u, other, monitorSize[d], desktopSize[d]));
        changing = false;
        return true;
      }
  return false;
}

// The dialog procedure of both dialogs: the dialog object lives from WM_INITDIALOG to WM_DESTROY,
// owned through the dialog's user pointer.
template <class TDialog, class TParams>
INT_PTR CALLBACK PlacementDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    auto* self = reinterpret_cast<TDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
      case WM_INITDIALOG: {
        auto made = std::make_unique<TDialog>(*reinterpret_cast<TParams*>(lParam));
        ::SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(made.get()));
        made.release()->Init(dialog);
        return FALSE;  // the focus is set
      }
      case WM_COMMAND:
        return self && self->Command(wParam);
      case WM_CLOSE:
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      case WM_DESTROY: {
        ::SetWindowLongPtrW(dialog, DWLP_USER, 0);
        const std::unique_ptr<TDialog> owned(self);
        return FALSE;
      }
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

// ---- the size dialog -------------------------------------------------------------------------

class TResizeDialog {
 public:
  explicit TResizeDialog(TResizeWindowDialogParams& params) : FParams(params) {}

  void Init(HWND dialog) {
    FDialog = dialog;
    const TRect vs = PlacementVirtualScreen();
    if (FParams.IsMDIWindow) {
      FMonitorSize = FDesktopSize = {FParams.MDIOwnerSize.cx, FParams.MDIOwnerSize.cy};
    } else {
      FMonitorSize = {RectWidth(FParams.MonitorRect), RectHeight(FParams.MonitorRect)};
      FDesktopSize = {RectWidth(vs), RectHeight(vs)};
    }
    if (DesktopIsRightToLeft())
      ::SetWindowLongPtrW(dialog, GWL_EXSTYLE, ::GetWindowLongPtrW(dialog, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
    ::SetWindowPos(dialog, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::SetWindowTextW(dialog, Wide(FParams.Caption).c_str());
    ::SetForegroundWindow(dialog);
    int x = 0;
    for (int d = 0; d < 2; ++d) {
      const int id = kDialogCheckOrLabelId(d);
      ::SetDlgItemTextW(dialog, id, Wide(FParams.DimCaption[d]).c_str());
      const int width = TextWidth(dialog, FParams.DimCaption[d]);
      MoveChild(dialog, id, ChildRect(dialog, id).left, width);
      x = std::max<int>(x, ChildRect(dialog, id).right);
    }
    x = LayoutUnitColumns(dialog, FParams.MeasureCaption, x + 5, 5);
    FinishLayout(dialog, ::GetWindow(dialog, GW_OWNER), FParams.OkCommand, FParams.CancelCommand, x);
    ::SetFocus(::GetDlgItem(dialog, kDialogCheckOrLabelId(0)));
    for (int d = 0; d < 2; ++d)
      for (int u = 0; u < 3; ++u) ::SendDlgItemMessageW(dialog, kDialogUpDownId(d, u), UDM_SETRANGE32, 0, 32767);
    Parse(FParams.WindowSize);
  }

  void Parse(const std::string& text) {
    FChanging = true;
    const TSizeDialogState state = ParseSizeDialogText(text, FMonitorSize, FDesktopSize);
    for (int d = 0; d < 2; ++d) {
      if (state[d].Unit < 0) break;
      ::CheckDlgButton(FDialog, kDialogCheckOrLabelId(d), state[d].Checked ? BST_CHECKED : BST_UNCHECKED);
      for (int u = 0; u < 3; ++u) SetUpDown(FDialog, d, u, state[d].Values[u]);
      SelectUnit(FDialog, d, state[d].Unit);
    }
    FChanging = false;
    for (int d = 0; d < 2; ++d) UpdateEnabledState(d);
  }

  std::string Compose() const {
    TSizeDialogState state;
    for (int d = 0; d < 2; ++d) {
      state[d].Checked = ::IsDlgButtonChecked(FDialog, kDialogCheckOrLabelId(d)) == BST_CHECKED;
      state[d].Unit = SelectedUnit(FDialog, d);
      if (state[d].Unit >= 0) state[d].Values[state[d].Unit] = EditValue(FDialog, d, state[d].Unit, 0);
    }
    return ComposeSizeDialogText(state);
  }

  void UpdateEnabledState(int d) {
    const bool checked = ::IsDlgButtonChecked(FDialog, kDialogCheckOrLabelId(d)) == BST_CHECKED;
    const int unit = SelectedUnit(FDialog, d);
    for (int u = 0; u < 3; ++u) {
      ::EnableWindow(::GetDlgItem(FDialog, kDialogRadioId(d, u)), checked);
      ::EnableWindow(::GetDlgItem(FDialog, kDialogEditId(d, u)), checked && u == unit);
      ::EnableWindow(::GetDlgItem(FDialog, kDialogUpDownId(d, u)), checked && u == unit);
    }
  }

  bool Command(WPARAM wParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDOK) {
      FParams.WindowSize = Compose();
      ::EndDialog(FDialog, IDOK);
      return true;
    }
    if (id == IDCANCEL) {
      FParams.WindowSize.clear();
      ::EndDialog(FDialog, IDCANCEL);
      return true;
    }
    for (int d = 0; d < 2; ++d)
      if (id == kDialogCheckOrLabelId(d) || id == kDialogRadioId(d, 0) || id == kDialogRadioId(d, 1) ||
          id == kDialogRadioId(d, 2)) {
        UpdateEnabledState(d);
        return true;
      }
    return FollowUnitEdit(FDialog, id, code, FChanging, FMonitorSize, FDesktopSize);
  }

 private:
  TResizeWindowDialogParams& FParams;
  HWND FDialog = nullptr;
  std::array<int32_t, 2> FMonitorSize{}, FDesktopSize{};
  bool FChanging = false;
};


// ---- the position dialog ---------------------------------------------------------------------

LRESULT CALLBACK ShiftEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  const auto previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(edit, GWLP_USERDATA));
  if (message == WM_CHAR) {
    DWORD start = 0, end = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    try {
      if (!IsAcceptedShiftChar(EditText(edit), start, end, static_cast<wchar_t>(wParam))) return 0;
    } catch (...) {
      return 0;
    }
  }
  return previous ? ::CallWindowProcW(previous, edit, message, wParam, lParam)
                  : ::DefWindowProcW(edit, message, wParam, lParam);
}

class TAlignDialog {
 public:
  explicit TAlignDialog(TAlignWindowDialogParams& params) : FParams(params) {}

  void Init(HWND dialog) {
    FDialog = dialog;
    const TRect vs = PlacementVirtualScreen();
    const TRect work = PlacementWorkRectOfWindow(dialog);
    FMonitorSize = {RectWidth(work), RectHeight(work)};
    FDesktopSize = {RectWidth(vs), RectHeight(vs)};
    if (DesktopIsRightToLeft())
      ::SetWindowLongPtrW(dialog, GWL_EXSTYLE, ::GetWindowLongPtrW(dialog, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
    ::SetWindowPos(dialog, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::SetWindowTextW(dialog, Wide(FParams.Caption).c_str());
    ::SetForegroundWindow(dialog);

    ::SetDlgItemTextW(dialog, kAlignLabelId, Wide(FParams.AlignTo).c_str());
    const int labelWidth = RawTextWidth(dialog, FParams.AlignTo);
    const RECT label = ChildRect(dialog, kAlignLabelId);
    MoveChild(dialog, kAlignLabelId, label.left, labelWidth);
    HWND combo = ::GetDlgItem(dialog, kAlignListId);
    int widest = 0;
    std::string list = FParams.AlignList;
    size_t start = 0;
    while (start <= list.size()) {
      const size_t end = list.find(';', start);
      const std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (end == std::string::npos && item.empty()) break;
      ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
      widest = std::max(widest, RawTextWidth(dialog, item));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    int extra = ::GetSystemMetrics(SM_CXVSCROLL) + 8;
    if (::GetComboBoxInfo(combo, &info))
      extra = (info.rcButton.right - info.rcButton.left) + 2 * (info.rcItem.left + 2);
    MoveChild(dialog, kAlignListId, label.left + labelWidth + 10, widest + extra);

    int x = 0;
    for (int d = 0; d < 2; ++d) {
      const int id = kDialogCheckOrLabelId(d);
      ::SetDlgItemTextW(dialog, id, Wide(FParams.ShiftCaption[d]).c_str());
      const int width = RawTextWidth(dialog, FParams.ShiftCaption[d]);
      MoveChild(dialog, id, ChildRect(dialog, id).left, width);
      x = std::max<int>(x, ChildRect(dialog, id).right);
      for (int u = 0; u < 3; ++u) {
        HWND edit = ::GetDlgItem(dialog, kDialogEditId(d, u));
        ::SetWindowLongPtrW(edit, GWLP_USERDATA, ::GetWindowLongPtrW(edit, GWLP_WNDPROC));
        ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ShiftEditProc));
      }
    }
    x = LayoutUnitColumns(dialog, FParams.MeasureCaption, x + 5, 10);
    x = std::max<int>(x, ChildRect(dialog, kAlignListId).right + 10);
    FinishLayout(dialog, ::GetWindow(dialog, GW_OWNER), FParams.OkCommand, FParams.CancelCommand, x);
    ::SetFocus(combo);
    for (int d = 0; d < 2; ++d)
      for (int u = 0; u < 3; ++u) ::SendDlgItemMessageW(dialog, kDialogUpDownId(d, u), UDM_SETRANGE32, -32767, 32767);
    WriteParams();
  }

  void WriteParams() {
    ::SendDlgItemMessageW(FDialog, kAlignListId, CB_SETCURSEL, static_cast<WPARAM>(FParams.Alignment), 0);
    FChanging = true;
    for (int d = 0; d < 2; ++d) {
      const int unit = FParams.Units[d] >= 0 && FParams.Units[d] <= 2 ? FParams.Units[d] : 0;
      for (int u = 0; u < 3; ++u)
        SetUpDown(FDialog, d, u, ConvertDimension(FParams.Shifts[d], unit, u, FMonitorSize[d], FDesktopSize[d]));
      SelectUnit(FDialog, d, unit);
      UpdateEnabledState(d);
    }
    FChanging = false;
  }

  void ReadParams() {
    const LRESULT selection = ::SendDlgItemMessageW(FDialog, kAlignListId, CB_GETCURSEL, 0, 0);
    // A code without a list item (the edges) stays as it came.
    if (selection != CB_ERR) FParams.Alignment = static_cast<int>(selection);
    for (int d = 0; d < 2; ++d) {
      const int unit = SelectedUnit(FDialog, d);
      if (unit < 0) continue;
      const int old = FParams.Units[d] == unit ? FParams.Shifts[d] : 0;
      FParams.Units[d] = unit;
      FParams.Shifts[d] = EditValue(FDialog, d, unit, old);
    }
  }

  void UpdateEnabledState(int d) {
    const int unit = SelectedUnit(FDialog, d);
    for (int u = 0; u < 3; ++u) {
      ::EnableWindow(::GetDlgItem(FDialog, kDialogEditId(d, u)), u == unit);
      ::EnableWindow(::GetDlgItem(FDialog, kDialogUpDownId(d, u)), u == unit);
    }
  }

  bool Command(WPARAM wParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDOK) {
      ReadParams();
      ::EndDialog(FDialog, IDOK);
      return true;
    }
    if (id == IDCANCEL) {
      ::EndDialog(FDialog, IDCANCEL);
      return true;
    }
    for (int d = 0; d < 2; ++d)
      if (id == kDialogRadioId(d, 0) || id == kDialogRadioId(d, 1) || id == kDialogRadioId(d, 2)) {
        UpdateEnabledState(d);
        return true;
      }
    return FollowUnitEdit(FDialog, id, code, FChanging, FMonitorSize, FDesktopSize);
  }

 private:
  TAlignWindowDialogParams& FParams;
  HWND FDialog = nullptr;
  std::array<int32_t, 2> FMonitorSize{}, FDesktopSize{};
  bool FChanging = false;
};


HMODULE ResourceModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ResourceModule), &module);
  return module;
}

}  // namespace

INT_PTR ShowResizeDialog(HWND owner, TResizeWindowDialogParams& params) {
  InitAllCommonControls();
  return ::DialogBoxParamW(ResourceModule(), L"RESIZE_WINDOW_DIALOG", owner,
                           &PlacementDialogProc<TResizeDialog, TResizeWindowDialogParams>,
                           reinterpret_cast<LPARAM>(&params));
}

INT_PTR ShowAlignDialog(HWND owner, TAlignWindowDialogParams& params) {
  InitAllCommonControls();
  return ::DialogBoxParamW(ResourceModule(), L"ALIGN_WINDOW_DIALOG", owner,
                           &PlacementDialogProc<TAlignDialog, TAlignWindowDialogParams>,
                           reinterpret_cast<LPARAM>(&params));
}

}  // namespace hook
