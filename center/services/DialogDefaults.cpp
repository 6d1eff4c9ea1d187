#include "center/services/DialogDefaults.h"

void SetDialogDefaultButton(HWND dialog, int id) {
  HWND button = ::GetDlgItem(dialog, id);
  if (!button) return;
  const LRESULT current = ::SendMessageW(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(current) == DC_HASDEFID && LOWORD(current) != id)
    if (HWND previous = ::GetDlgItem(dialog, LOWORD(current)))
      ::SendMessageW(previous, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  ::SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(id), 0);
  ::SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  // Through the dialog manager, so that the default keeps following the focus as the user tabs.
  ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
}
