// The expose switcher: live thumbnails of windows laid out in screen areas, one switcher window
// per area, a highlight frame around the selected thumbnail, mouse and keyboard picking. The snap
// assist shows it over the free part of a monitor. Everything runs on the handler thread.
//
// Closing and picking are never done inside the procedure of a window that closing destroys: they
// go through the controller's own message-only window.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "objectmodel/uPreviewClient.h"
#include "support/uRectangleRoutines.h"

inline constexpr char kExposeSwitcherWindowClass[] = "VT_ExposeSwitcherWindow";

class TExposeSwitcher;

class TBaseSwitcherWnd {
 public:
  TBaseSwitcherWnd(TExposeSwitcher& controller, int index, const RECT& area);
  virtual ~TBaseSwitcherWnd();
  TBaseSwitcherWnd(const TBaseSwitcherWnd&) = delete;
  TBaseSwitcherWnd& operator=(const TBaseSwitcherWnd&) = delete;

  virtual void OnBackgroundClick() {}
  virtual void Paint(HDC) {}
  // The window rectangle of a thumbnail (frame included) placed in its thumbnail cell.
  virtual void GetThumbnailPlace(const RECT& cell, RECT& wndRc) = 0;
  virtual void AssignWindows(const std::vector<HWND>& windows);
  virtual void BuildThumbnailCells();
  virtual void CreateSwitcherWindow();
  virtual void SetupWindowClass();
  static bool IsAvailable() { return true; }
  virtual void SetWindows(const std::vector<HWND>& windows);

  HWND Window() const { return FWindow; }
  const RECT& Area() const { return FArea; }
  int Index() const { return FIndex; }
  int GroupCount() const { return static_cast<int>(FGroups.size()); }
  HWND GroupWindow(int group) const;
  TPreviewClientWindow* Thumbnail(int group) const;
  const TRects& Cells() const { return FCells; }
  bool OwnsThumbnailWindow(HWND window) const;

 protected:
  void WndProc(HWND window, struct TWindowMessage& message);

  TExposeSwitcher& FController;
  HWND FWindow = nullptr;
  RECT FArea;
  int FIndex;
  std::vector<std::vector<HWND>> FGroups;
  std::vector<std::vector<std::unique_ptr<TPreviewClientWindow>>> FThumbnails;
  TRects FCells;
  TRects FThumbnailCells;
};

class TAeroSwitcherWnd : public TBaseSwitcherWnd {
 public:
  using TBaseSwitcherWnd::TBaseSwitcherWnd;
  void OnBackgroundClick() override;
  void GetThumbnailPlace(const RECT& cell, RECT& wndRc) override;
  void SetupWindowClass() override;
};

using TSwitcherWindowFactory =
    std::function<std::unique_ptr<TBaseSwitcherWnd>(TExposeSwitcher& controller, int index, const RECT& area)>;

struct TExposeSelection {
  RECT Rect{};
  int Area = -1;
  int Group = -1;
  int Item = -1;
};

class TExposeSwitcher {
 public:
  explicit TExposeSwitcher(TSwitcherWindowFactory factory);
  virtual ~TExposeSwitcher();
  TExposeSwitcher(const TExposeSwitcher&) = delete;
  TExposeSwitcher& operator=(const TExposeSwitcher&) = delete;

  // The areas first, then one list of windows per area.
  virtual void Show(const std::vector<RECT>& areas);
  void SetWindows(const std::vector<std::vector<HWND>>& lists);
  void SetSelectHandler(std::function<void(HWND)> handler) { FSelectHandler = std::move(handler); }

  virtual void CloseWindows();
  virtual bool IsOwnWindow(HWND window) const;

  bool IsShown() const { return FShown; }
  const TExposeSelection& Selection() const { return FSelection; }
  HWND HighlightWindow() const { return FHighlightWnd; }
  const RECT& HighlightRect() const { return FHighlightRect; }
  int SwitcherCount() const { return static_cast<int>(FWindows.size()); }
  TBaseSwitcherWnd* Switcher(int index) const;

  // ---- what the switcher windows report
  virtual void OnThumbnailButtonDown(TBaseSwitcherWnd& switcher, int group, POINT pt);
  virtual void OnThumbnailButtonUp(TBaseSwitcherWnd& switcher, int group, POINT pt);
  virtual void OnThumbnailMouseMove(TBaseSwitcherWnd&, int, POINT) {}
  void OnHoverChange(const RECT& rect, int area, int group, int item);
  void OnKey(TBaseSwitcherWnd& switcher, WPARAM key);
  // Closing and picking later, from the controller's own window.
  void RequestClose();
  void RequestPick(HWND window);
  bool MayCloseOnDeactivation(HWND activated) const;

 private:
  void Select(HWND window);
  void SelectCell(int area, int group);
  void DrawHighlight();
  void HideHighlight();
  void NotifyWndProc(HWND window, struct TWindowMessage& message);

  TSwitcherWindowFactory FFactory;
  HWND FHighlightWnd = nullptr;
  RECT FHighlightRect{};
  bool FShown = false;
  bool FClosing = false;
  std::vector<std::unique_ptr<TBaseSwitcherWnd>> FWindows;
  TExposeSelection FSelection;
  bool FMouseDown = false;
  POINT FMouseDownPoint{};
  int FMouseDownArea = -1;
  int FMouseDownGroup = -1;
  std::function<void(HWND)> FSelectHandler;
  HWND FNotifyWnd = nullptr;
  // The windows given to SetWindows since the last Show: the only ones a pick may hand on.
  std::vector<HWND> FGivenWindows;
};

// A switcher whose windows are TAeroSwitcherWnd.
std::unique_ptr<TExposeSwitcher> CreateAeroExposeSwitcher();
