// The list of open top-level windows from which the user picks the target window of a rule or an
// option: title, program file, program folder and class in sortable columns, a flash that shows
// which window a row is, and a refresh. Size, position, column widths and sort order persist in
// the user preferences.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "config/forms/BaseModalForm.h"
#include "config/forms/StdCtrls.h"
#include "config/forms/WindowList.h"
#include "config/controls/BOM_UI_Controls.h"
#include "uicore/BOM_UI_Objects.h"

// The sort of the list: clicking the current column reverses it, another column sorts by that
// column ascending. Direction 0 counts as ascending.
struct TWindowListSort {
  int Column = 0;
  int Direction = 1;
  void HeaderClicked(int column);
  // The ordering of two rows' texts in the clicked column (the user locale's, case ignored), times
  // the direction.
  int Compare(const std::wstring& a, const std::wstring& b) const;
};

// The texts of one row, as shown: title, file name, program folder (no trailing backslash), class
// name.
struct TWindowListRow {
  std::wstring Title, File, Folder, ClassName;
  const std::wstring& Column(int index) const;
};
TWindowListRow WindowListRowOf(const TWindowData& data);

class TSelectWindowFromListForm : public TBaseModalForm {
 public:
  static constexpr int kColumnCount = 4;
  // The target element whose "WindowHandle" the command fills (may be null).
  explicit TSelectWindowFromListForm(HWND parentWindow, IUIElementPtr target = nullptr);
  ~TSelectWindowFromListForm() override;

  // Fills the list, restores the preferences and shows the form modally.
  void Execute();
  // Lists the open top-level windows again; the selection is cleared.
  void Populate();
  HWND SelectedWindow() const { return FSelected; }
  // Whether the list holds a row for the window.
  bool Lists(HWND window) const;
  // The row's window at a position of the list view (null outside the rows).
  HWND WindowAtRow(int row);
  const TWindowListSort& Sort() const { return FSort; }
  void SortByColumn(int column);
  // Flashes the selected window on a thread of its own; a window gone meanwhile is skipped.
  void FlashSelectedWindow();
  // Waits for a flash under way (the form never goes while its thread runs).
  void JoinFlash();
  int FlashesDone() const { return FFlashes.load(); }

  TSystemControl& ListView() { return *FListView; }
  TButton& OkButton() { return *FOkButton; }
  TButton& FlashButton() { return *FFlashButton; }
  TButton& RefreshButton() { return *FRefreshButton; }
  TButton& CancelButton() { return *FCancelButton; }

 protected:
  void HandleCreated() override;
  void HandleDestroying() override;

 private:
  void FillListView();
  void EnsureColumns();
  void UpdateActions();
  bool ListNotify(NMHDR& header, LRESULT& result);
  void RestorePreferences();
  void StorePreferences();
  static int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM form);

  IUIElementPtr FTarget;
  std::shared_ptr<TUIControl> FPreferences;
  TWindowDataList FWindows;
  HWND FSelected = nullptr;
  TWindowListSort FSort;
  int FFormDPI = 96;
  int FFontSize = 8;  // the interface font size the form was scaled for
  TSystemControl* FListView = nullptr;
  TPanel* FCommandPanel = nullptr;
  TButton* FFlashButton = nullptr;
  TButton* FRefreshButton = nullptr;
  TButton* FOkButton = nullptr;
  TButton* FCancelButton = nullptr;
  std::thread FFlashThread;
  std::atomic<int> FFlashes{0};
  bool FPreferencesStored = false;
  bool FColumnsMade = false;
};
