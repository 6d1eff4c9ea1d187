// The list of application windows open on the desktop, from which the user picks a window to
// fill a rule's criteria: each entry records the window's handle, caption, program file and
// class name once, when it is first listed.
#pragma once

#include <windows.h>

#include <string>

#include "support/QRVCollection.h"

// Whether a user would call the window an application window: a top-level window with a style,
// a tool window that is not an ordinary child in the window tree, or an MDI child; never one of
// the system's own messenger client windows.
bool IsAppWindow(HWND window);

class TWindowData {
 public:
  explicit TWindowData(HWND window);
  HWND Window;
  std::wstring Caption;  // as the window has it: titles beyond the code page stay whole
  std::string FileName;
  std::string ClassName;
};

// Entries under "wnd_" and the handle as a signed 32-bit decimal, in enumeration order.
class TWindowDataList : public TObjectCollection<TWindowData> {
 public:
  // By position (an integer) or by key ("wnd_" and the handle, any case); nullptr when none.
  TWindowData* FindItem(const TCollectionKey& key) const { return GetItems(key); }
};

std::string WindowDataKey(HWND window);
// The window's entry; a new one at the end when the list has none.
TWindowData* AddWindowData(TWindowDataList& list, HWND window);
// Adds every visible application window whose class is not excluded; windows already listed
// keep their entries. Nothing without a list.
void EnumTopLevelWindows(TWindowDataList* list);
