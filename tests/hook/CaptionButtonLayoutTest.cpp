// The title-bar button geometry without windows: frame kinds, the corner offset, the room of the
// window's own buttons, the right-to-left placement with squeezing into the toggle window, the
// block corners, and the programs whose caption-less windows get buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hook/buttons/CaptionButtonLayout.h"

namespace {

using namespace hook;
using enum TFormBorderStyle;
namespace sb = hook::style_bits;

std::vector<TLayoutButton> Buttons(std::initializer_list<int> widths) {
  std::vector<TLayoutButton> out;
  for (int w : widths) out.push_back(TLayoutButton{.Width = w});
  return out;
}

std::vector<bool> Squeezed(const std::vector<TLayoutButton>& buttons) {
  std::vector<bool> out;
  for (const auto& b : buttons) out.push_back(b.IsSqueezed);
  return out;
}

std::vector<int> Corners(const std::vector<TLayoutButton>& buttons) {
  std::vector<int> out;
  for (const auto& b : buttons) out.push_back(b.Corner);
  return out;
}

// A 400-pixel window with a 4-pixel frame, unthemed: the buttons' right edge is 390, the three
// system buttons of 30 leave 300 for ours.
TLayoutFacts Window400() {
  TLayoutFacts f;
  f.WindowWidth = 400;
  f.Offset = {4, 4};
  f.StandardWidth = 30;
  f.SystemButtonsWidth = 90;
  return f;
}

TEST(CaptionButtonLayout, ButtonsThatDoNotFitGoToTheToggleWindowAndStayThere) {
  struct Case {
    const char* Name;
    std::vector<TLayoutButton> Buttons;
    bool Toggle;
    std::vector<bool> Expected;
  } cases[] = {
      // The third does not fit: it and every later one are squeezed, even the narrow fifth.
      {"third of five", Buttons({100, 100, 120, 100, 50}), true, {false, false, true, true, true}},
      {"third of five, no toggle agent", Buttons({100, 100, 120, 100, 50}), false, {false, false, true, true, true}},
      // 20 px are left, the toggle needs 30: the last placed button makes room for it.
      {"back-squeeze for the toggle", Buttons({140, 140, 50}), true, {false, true, true}},
      {"back-squeeze needs a toggle agent", Buttons({140, 140, 50}), false, {false, false, true}},
      {"nothing placed, nothing moved back", Buttons({400, 10}), true, {true, true}},
      {"everything fits", Buttons({100, 100, 100}), true, {false, false, false}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutToggle toggle{.Exists = c.Toggle, .Width = 30};
    const TLayoutResult r = LayoutButtonRow(Window400(), c.Buttons, toggle);
    EXPECT_EQ(Squeezed(c.Buttons), c.Expected);
    const bool some = std::count(c.Expected.begin(), c.Expected.end(), true) > 0;
    EXPECT_EQ(r.SomeSqueezed, some);
    EXPECT_EQ(toggle.Visible, c.Toggle && some);
    EXPECT_EQ(r.CreateToggleWindow, c.Toggle && some);
  }
}

TEST(CaptionButtonLayout, PlacementFromTheRightEdgeAndTheToggleButton) {
  auto buttons = Buttons({100, 100, 120, 100, 50});
  TLayoutToggle toggle{.Exists = true, .Width = 30};
  TLayoutFacts f = Window400();
  f.ToggleWindowExists = true;
  const TLayoutResult r = LayoutButtonRow(f, buttons, toggle);
  EXPECT_EQ(buttons[0].Left, 200);
  EXPECT_EQ(buttons[1].Left, 100);
  // Squeezed buttons run from the unshifted edge in the toggle window's row.
  EXPECT_EQ(buttons[2].Left, 180);
  EXPECT_EQ(buttons[3].Left, 80);
  EXPECT_EQ(buttons[4].Left, 30);
  // The toggle button closes the title-bar row on the left; the block holds all of them.
  EXPECT_EQ(toggle.Left, 70);
  EXPECT_EQ(r.ButtonsBlockWidth, 400 - 70);
  EXPECT_EQ(r.SqueezedButtonsBlockWidth, 400 - 30);
  EXPECT_FALSE(r.DestroyToggleWindow);

  // Nothing squeezed with a toggle window still there: it is destroyed.
  auto fit = Buttons({100});
  TLayoutToggle again{.Exists = true, .Width = 30};
  EXPECT_TRUE(LayoutButtonRow(f, fit, again).DestroyToggleWindow);
  EXPECT_FALSE(again.Visible);

  // A hidden button is parked and takes no room.
  auto hidden = Buttons({100, 100});
  hidden[0].Visible = false;
  TLayoutToggle none;
  LayoutButtonRow(Window400(), hidden, none);
  EXPECT_EQ(hidden[0].Left, -32767);
  EXPECT_EQ(hidden[1].Left, 200);
}

TEST(CaptionButtonLayout, ToggleButtonModeSqueezesEveryVisibleButtonOnEveryLayout) {
  TLayoutFacts f = Window400();
  f.ToggleButtonEnabled = true;
  for (int round = 0; round < 2; ++round) {
    auto buttons = Buttons({10, 10});
    buttons[1].Visible = false;
    TLayoutToggle toggle{.Exists = true, .Width = 30};
    const TLayoutResult r = LayoutButtonRow(f, buttons, toggle);
    EXPECT_EQ(Squeezed(buttons), (std::vector<bool>{true, false}));
    EXPECT_TRUE(toggle.Visible);
    EXPECT_TRUE(r.CreateToggleWindow);
  }
}

TEST(CaptionButtonLayout, CompositionOverlapsNeighboursByOnePixel) {
  for (bool composition : {false, true}) {
    auto buttons = Buttons({30, 30});
    TLayoutFacts f = Window400();
    f.Composition = composition;
    TLayoutToggle toggle;
    LayoutButtonRow(f, buttons, toggle);
    EXPECT_EQ(buttons[0].Left - buttons[1].Left, composition ? 29 : 30);
    // The title-bar edge moves one pixel left under composition.
    EXPECT_EQ(buttons[0].Left, composition ? 269 : 270);
  }
}

TEST(CaptionButtonLayout, ButtonsShiftKeepsStandardWidthsFreeButNotForSqueezedButtons) {
  for (int shift : {0, 1}) {
    auto buttons = Buttons({100, 100, 120});
    TLayoutFacts f = Window400();
    f.ButtonsShift = shift;
    TLayoutToggle toggle{.Exists = true, .Width = 30};
    const TLayoutResult r = LayoutButtonRow(f, buttons, toggle);
    EXPECT_EQ(buttons[0].Left, 200 - 30 * shift);
    EXPECT_EQ(buttons[2].IsSqueezed, true);
    EXPECT_EQ(buttons[2].Left, 180) << "squeezed buttons count from the unshifted edge";
    EXPECT_EQ(r.SqueezedButtonsBlockWidth, 220);
  }
}

TEST(CaptionButtonLayout, BlockCorners) {
  auto separator = [](int width) { return TLayoutButton{.Width = width, .IsSeparator = true}; };
  struct Case {
    const char* Name;
    std::vector<TLayoutButton> Buttons;
    std::vector<int> Expected;
    int ToggleCorner;
  } cases[] = {
      {"one button", Buttons({20}), {3}, 3},
      {"three plain buttons", Buttons({20, 20, 20}), {2, 0, 1}, 3},
      {"button, separator, button", {TLayoutButton{.Width = 20}, separator(6), TLayoutButton{.Width = 20}}, {3, 0, 3}, 3},
      // The toggle button closes the title-bar block on the left.
      {"squeezed too", {TLayoutButton{.Width = 20}, separator(6), TLayoutButton{.Width = 20}, TLayoutButton{.Width = 400}},
       {3, 0, 2, 3}, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutToggle toggle{.Exists = true, .Width = 30};
    LayoutButtonRow(Window400(), c.Buttons, toggle);
    EXPECT_EQ(Corners(c.Buttons), c.Expected);
    EXPECT_EQ(toggle.Corner, c.ToggleCorner);
  }
}

TEST(CaptionButtonLayout, BorderStylesOffsetsAndSystemButtons) {
  struct Style {
    uint32_t Style, ExStyle;
    const char* Class;
    TFormBorderStyle Expected;
  } styles[] = {
      {sb::kCaption | sb::kThickFrame, 0, "A", bsSizeable},
      {sb::kCaption, 0, "A", bsSingle},
      {sb::kThickFrame, sb::kExToolWindow, "A", bsSizeToolWin},
      {sb::kCaption, sb::kExToolWindow, "A", bsToolWindow},
      {sb::kThickFrame, sb::kExToolWindow, "EXCEL7", bsSizeable},
      {sb::kThickFrame, sb::kExToolWindow, "excel7", bsSizeable},
      {0, sb::kExDlgModalFrame, "A", bsDialog},
      {0, 0, "A", bsNone},
  };
  for (const auto& s : styles) EXPECT_EQ(BorderStyleOf(s.Style, s.ExStyle, s.Class), s.Expected) << s.Class << s.Style;

  TOffsetFacts f{.Border = bsSizeable, .PaddedBorder = 4, .CxFrame = 4, .CyFrame = 4, .CxDlgFrame = 3, .CyDlgFrame = 3,
                 .CyEdge = 2};
  EXPECT_EQ(CalcButtonsOffset(f), (TPointI{8, 8}));
  f.Border = bsSingle;
  f.PaddedBorder = 0;
  EXPECT_EQ(CalcButtonsOffset(f), (TPointI{3, 3}));
  f.Border = bsSizeable;
  f.Composition = true;
  EXPECT_EQ(CalcButtonsOffset(f), (TPointI{4, 0})) << "composited frames start at the top";
  f.Maximized = true;
  EXPECT_EQ(CalcButtonsOffset(f), (TPointI{8, 2}));
  f = TOffsetFacts{.Border = bsSizeable, .CxFrame = 4, .CyFrame = 4, .CyEdge = 2, .Windows10 = true};
  EXPECT_EQ(CalcButtonsOffset(f), (TPointI{4 - 4 - 2, 4}));
  f.FloatingShift = 100;
  EXPECT_EQ(CalcButtonsOffset(f).X, -102);

  struct Width {
    int Count;
    bool Composition, Tool;
    int Expected;
  } widths[] = {{3, false, false, 90}, {1, true, false, 39}, {2, true, false, 65}, {3, true, false, 91},
                {4, true, false, 30}, {3, true, true, 90}, {0, false, false, 0}};
  for (const auto& w : widths)
    EXPECT_EQ(SystemButtonsWidth(w.Count, 30, w.Composition, w.Tool), w.Expected) << w.Count << w.Composition;
}

TEST(CaptionButtonLayout, WindowsWithoutCaptionInKnownPrograms) {
  const uint32_t caption = sb::kCaption | sb::kSysMenu;
  enum Flag { kNone = 0, kForce = 1, kExplorer = 2, kOwned = 4, kGomVideo = 8 };
  struct Case {
    const char* Path;
    const char* Class;
    uint32_t Style, ExStyle;
    int Flags;
    bool Proper, Fullscreen;
  } cases[] = {
      {"C:\\Apps\\Any.exe", "", caption, 0, kNone, true, false},
      {"C:\\Apps\\Any.exe", "", sb::kSysMenu, 0, kNone, false, true},
      {"C:\\Apps\\Any.exe", "", 0, 0, kForce, true, true},
      // Remote desktop's shell window with a system menu only.
      {"C:\\Windows\\System32\\MSTSC.EXE", "TSSHELLWND", sb::kSysMenu, 0, kNone, true, true},
      {"C:\\Apps\\other.exe", "TSSHELLWND", sb::kSysMenu, 0, kNone, false, true},
      {"C:\\Windows\\System32\\mstsc.exe", "TSSHELLWND", 0, 0, kNone, false, true},
      {"C:\\Games\\Steam.exe", "", sb::kSysMenu, 0, kNone, true, false},
      {"C:\\Games\\Steam.exe", "", 0, 0, kNone, false, false},
      {"C:\\Music\\Spotify.exe", "", 0, 0, kNone, true, false},
      {"C:\\Program Files\\Kingsoft\\office\\wps.exe", "", 0, 0, kNone, true, false},
      {"C:\\Other\\wps.exe", "", 0, 0, kNone, false, true},
      {"C:\\MC\\Media Center 27.exe", "", 0, 0, kNone, true, false},
      {"C:\\MC\\Media Center .exe", "", 0, 0, kNone, false, true},
      {"C:\\Revu\\Revu.exe", "", caption, 0, kNone, false, false},
      {"C:\\Revu\\Revu.exe", "", 0, sb::kExAppWindow, kNone, true, false},
      {"C:\\Revu\\Revu.exe", "", 0, 0, kNone, false, true},
      {"C:\\Windows\\explorer.exe", "", 0, 0, kExplorer, true, true},
      {"C:\\Windows\\explorer.exe", "", 0, 0, kExplorer | kOwned, false, true},
      {"C:\\GOMPlayer\\GOM.exe", "", caption, 0, kGomVideo, true, true},
      {"C:\\GOMPlayer\\GOM.exe", "", caption, 0, kNone, true, false},
  };
  for (const auto& c : cases) {
    THostWindowFacts facts;
    facts.HostPath = c.Path;
    facts.ClassName = c.Class;
    facts.Style = c.Style;
    facts.ExStyle = c.ExStyle;
    facts.ForceCaptionButtons = c.Flags & kForce;
    facts.IsExplorerWindow = c.Flags & kExplorer;
    facts.HasOwner = c.Flags & kOwned;
    facts.GomVideoCoversWindow = c.Flags & kGomVideo;
    EXPECT_EQ(IsProperCaptionButtonWindow(facts), c.Proper) << c.Path << " " << c.Style;
    EXPECT_EQ(IsFullscreenCaptionWindow(facts), c.Fullscreen) << c.Path << " " << c.Style;
  }
}


TEST(CaptionButtonLayout, FloatingWindowLiesOverTheBlockWithItsMarginAndStaysInsideTheWindow) {
  // A 500-wide window at (100, 50), a block of 150, a caption of 23 plus both margins.
  TFloatingFacts f;
  f.Window = TRectI{100, 50, 600, 350};
  f.BlockWidth = 150;
  f.Height = 23 + 14;
  f.DrawShift = TPointI{7, 7};
  struct Case {
    const char* Name;
    TPointI Shift;
    bool Maximized, RightToLeft;
    TRectI Expected;
  } cases[] = {
      {"plain", {0, 0}, false, false, {443, 43, 593, 80}},
      {"frame shift", {0, -1}, false, false, {443, 42, 593, 79}},
      {"maximized ignores the shift", {0, -1}, true, false, {443, 43, 593, 80}},
      {"right to left: the mirrored end", {0, 0}, false, true, {107, 43, 257, 80}},
  };
  for (const auto& c : cases) {
    f.Shift = c.Shift;
    f.Maximized = c.Maximized;
    f.RightToLeft = c.RightToLeft;
    const TRectI r = FloatingWindowRect(f);
    EXPECT_EQ(r, c.Expected) << c.Name << ": " << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
  }
  // Clipped to the window's horizontal extent, from the popup's top to its height.
  EXPECT_EQ(FloatingWindowRegion(TRectI{443, 43, 593, 80}, f.Window, 37), (TRectI{0, 0, 150, 37}));
  EXPECT_EQ(FloatingWindowRegion(TRectI{80, 43, 230, 80}, f.Window, 37), (TRectI{20, 0, 150, 37}))
      << "a block wider than the window shows nothing left of it";
  EXPECT_EQ(FloatingWindowRegion(TRectI{0, 0, 90, 37}, f.Window, 37), TRectI{}) << "wholly outside";
}

TEST(CaptionButtonLayout, FloatingWindowWaitsLongerWhereProgramsLayOutLate) {
  struct Case {
    const char* Path;
    const char* Class;
    int Delay;
  } cases[] = {
      {"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", "IEFrame", 1000},
      {"c:\\windows\\ieuser.exe", "X", 1000},
      {"C:\\Windows\\System32\\mmc.exe", "WindowsForms10.Window.8.app.0.1", 1000},
      {"C:\\Windows\\System32\\mmc.exe", "MMCMainFrame", 100},
      {"C:\\Windows\\notepad.exe", "#32770", 300},
      {"C:\\Windows\\notepad.exe", "Notepad", 100},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatingWindowCreateDelay(c.Path, c.Class), c.Delay) << c.Path << " " << c.Class;
}

}  // namespace

TEST(CaptionButtonLayout, ToggleWindowSlidesInStepsOfFifty) {
  struct Case {
    bool Opening;
    int StartWidth, Max;
    std::vector<int> Widths;
  } cases[] = {
      {true, 0, 120, {50, 100, 120}},
      {false, 120, 120, {70, 20, 0}},
      {true, 0, 40, {40}},
      // A click during the slide turns it round from the width reached.
      {false, 50, 120, {0}},
  };
  for (const auto& c : cases) {
    int width = c.StartWidth, x = 1000 + c.StartWidth;
    std::vector<int> seen;
    TToggleSlide s;
    do {
      s = NextToggleSlide(c.Opening, width, x, c.Max);
      if (!s.Finished) {
        EXPECT_EQ(s.X - s.Width, 1000) << "the right edge stays where it is";
      }
      width = s.Width;
      x = s.X;
      seen.push_back(width);
    } while (!s.Finished && seen.size() < 10);
    EXPECT_EQ(seen, c.Widths);
    EXPECT_EQ(s.Hidden, !c.Opening) << "closing ends hidden";
  }
}

// Button heights on a composited Windows 10 frame, from 32 with 2-pixel edges.
TEST(CaptionButtonLayout, Windows10ButtonHeights) {
  struct {
    const char* What;
    TButtonHeightFacts Facts;
    int Height;
  } cases[] = {
      {"sizing frame", {}, 32},
      {"no sizing frame", {.ThickFrame = false}, 27},
      {"maximized", {.Maximized = true}, 25},
      {"maximized store app", {.Maximized = true, .StoreAppFrame = true}, 32},
      {"maximized browser", {.Maximized = true, .ChromiumType = true, .HostExe = "chrome.exe"}, 32},
      {"maximized messenger on the browser engine", {.Maximized = true, .ChromiumType = true, .HostExe = "skype.exe"}, 25},
      {"colours from the window", {.PickColor = true}, 34},
      {"colours from the window, maximized", {.Maximized = true, .PickColor = true}, 35},
      {"colours from the window, no sizing frame", {.ThickFrame = false, .PickColor = true}, 29},
      {"revu", {.HostExe = "revu.exe"}, 27},
      {"revu, colours from the window", {.PickColor = true, .HostExe = "revu.exe"}, 27},
      {"revu maximized", {.Maximized = true, .HostExe = "revu.exe"}, 25},
      {"revu maximized, colours from the window", {.Maximized = true, .PickColor = true, .HostExe = "revu.exe"}, 27},
      {"new-engine browser", {.PickColor = true, .MozillaQuantum = true, .HostExe = "firefox.exe"}, 36},
      {"new-engine browser, maximized", {.Maximized = true, .PickColor = true, .MozillaQuantum = true}, 36},
  };
  for (const auto& c : cases) EXPECT_EQ(Windows10ButtonHeight(32, c.Facts), c.Height) << c.What;
}
